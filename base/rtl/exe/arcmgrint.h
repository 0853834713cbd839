// Inside the archive file manager: the objects that the archive files
// (arcmgr.cpp) and standalone files (standalone.cpp) share. Everything here
// is used with the manager lock held.
#pragma once

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/exe/standalone.h"
#include "base/rtl/hash.h"

#include <atomic>

// Operation states of a data buffer.
const unsigned OP_READY = 0;
const unsigned OP_READING = 1;
const unsigned OP_WRITING = 2;

const unsigned FILE_KIND_ARCHIVE = 1;
const unsigned FILE_KIND_STANDALONE = 2;

// The most data one buffer holds (the allocator's limit, less the header).
const uint32_t MGR_BUFFER_MAX = 0x7FFF0000;

void MgrLock();
void MgrUnlock();

class CMgrLock
{
  public:
    CMgrLock() { MgrLock(); }
    ~CMgrLock() { MgrUnlock(); }
    CMgrLock(const CMgrLock&) = delete;
    CMgrLock& operator=(const CMgrLock&) = delete;
};

// A reference-counted object of the manager; the last release destroys it
// (always with the manager lock held).
class CMgrObj
{
  public:
    CMgrObj() = default;
    virtual ~CMgrObj() = default;
    CMgrObj(const CMgrObj&) = delete;
    CMgrObj& operator=(const CMgrObj&) = delete;

    void AddRef() { m_refCount.fetch_add(1); }
    void Release();

    static void* operator new(size_t bytes);
    static void operator delete(void* block);

  protected:
    std::atomic<uint32_t> m_refCount{1};
};

// The unit in which data moves between the platform and readers: a header
// followed by the data and zero bytes, so that text in a buffer always ends
// with a wide NUL.
struct CDataBuffer
{
    std::atomic<uint32_t> m_refCount;
    bool m_error;          // the data failed its CRC or was found corrupt
    uint32_t m_crc;        // nonzero: verify when the read completes
    uint32_t m_extraBytes; // trailer at the end of the data
    ExeFile* m_ioFile;     // the request in progress
    unsigned m_ioId;
    uint64_t m_ioSeq;     // archive writes: the write's number on its file
    uint32_t m_lockCount; // readers holding the data
    CMgrObj* m_owner;     // kept alive while I/O runs
    uint32_t m_totalBytes;
    unsigned m_op;

    uint8_t* Data();
};

CDataBuffer* MgrBufferNew(uint32_t bytes, const void* copy);
void MgrBufferAddRef(CDataBuffer* buffer);
void MgrBufferRelease(CDataBuffer* buffer);
CDataBuffer* MgrBufferFromData(const void* data);
// Lock count + 1 (the first lock takes a reference); waits for a running
// read with the manager lock left.
void MgrBufferLock(CDataBuffer* buffer);
void MgrBufferUnlock(CDataBuffer* buffer);
// Locks the buffer a holder keeps in *slot; when a write replaces it while
// its read is waited for, the new one is locked instead. Returns it.
CDataBuffer* MgrBufferLockCurrent(CDataBuffer* const* slot);
// No data any more (total and extra bytes 0), with the error flag.
void MgrBufferEmpty(CDataBuffer* buffer);

// Common part of archive and standalone file objects.
class CFileObj : public CMgrObj
{
  public:
    explicit CFileObj(unsigned kind);
    ~CFileObj() override;

    bool operator==(const CHashKeyStr& key) const;

    // Requests that carry this object as notify object: the first takes a
    // reference, the last gives it back.
    void IoCountAdd();
    void IoCountDone();

    // The completion of a size request, flush or marker of this file.
    virtual void OnNotify(unsigned operation, ExeIoCompletion* completion) = 0;
    // A write from a buffer has been performed (before the buffer's own
    // completion).
    virtual void OnWriteDone(CDataBuffer* buffer, unsigned result) = 0;

    CHashLink m_registryLink;
    char16_t* m_path = nullptr;
    ExeFile* m_conn = nullptr;
    uint64_t m_osSize = 0;
    int m_mapFd = -1; // while the container opens: see ProcMap
    uint64_t m_lastWriteTime = 0;
    unsigned m_openError = 0; // nonzero: opened for reading only, and why
    unsigned m_kind;
    unsigned m_ioCount = 0;
    // The request of this file each worker thread completed last. A worker
    // lets go of the file only after a request's completion has run, and
    // finishes that before it takes the next request; so these are the only
    // requests a worker may still hold the file for.
    static const unsigned LAST_DONE_SLOTS = 4;
    struct CLastDone
    {
        uintptr_t thread;
        unsigned key;
    };
    CLastDone m_lastDone[LAST_DONE_SLOTS] = {};
    void NoteCompletion(unsigned key);
    bool m_registered = false;
};

// The open-file registry: every open archive and standalone file by path.
CFileObj* MgrRegistryFind(const char16_t* fullPath);
void MgrRegistryAdd(CFileObj* file, const char16_t* fullPath);

// Opens the platform file for `flags` (FILE_OPEN_WRITE, FILE_OPEN_SHARED_READ)
// with the manager's completion procedure and the object as user value.
ExeFile* MgrFileOpen(const char16_t* fullPath, unsigned flags, unsigned* error, CFileObj* object,
                     uint64_t* size, uint64_t* lastWriteTime);

// Queued I/O from and into buffers.
void MgrIssueRead(CFileObj* file, CDataBuffer* buffer, uint64_t offset, CMgrObj* owner);
// The same read performed at once on the calling thread and completed (the
// CRC check, bytes in flight and references exactly as for a queued read)
// before it returns.
void MgrIssueReadNow(CFileObj* file, CDataBuffer* buffer, uint64_t offset, CMgrObj* owner);
void MgrIssueWrite(CFileObj* file, CDataBuffer* buffer, uint64_t offset, uint32_t bytes,
                   CMgrObj* owner);

// With a throttle limit set, waits (lock left) until the bytes in flight are
// below it.
void MgrThrottleWait();
void MgrThrottleSet(uint32_t limit);
