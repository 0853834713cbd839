// Standalone files: whole-file reads and writes of operating-system files,
// through the archive file manager's lock, registry, buffers and
// completions. A queue keeps at most one platform write in flight.
#include "base/rtl/exe/arcmgrint.h"
#include "base/rtl/rtllog.h"

namespace {

// A write (with its buffer) or a size request (without one) that waits for
// the file's outstanding request.
struct CStandaloneRec
{
    // For a size request this is the new file length, not a position.
    uint64_t offset;
    uint32_t bytes;
    // The record may go only after a flush that follows the writes before it.
    bool flushBeforeIssue;
    CDataBuffer* buffer;
};

} // namespace

class CStandaloneFile : public CFileObj
{
  public:
    CStandaloneFile() : CFileObj(FILE_KIND_STANDALONE) {}
    ~CStandaloneFile() override;

    void OnNotify(unsigned operation, ExeIoCompletion* completion) override;
    void OnWriteDone(CDataBuffer* buffer, unsigned result) override;

    bool Busy() const { return m_writeCount || m_flushCount || m_queueHead < m_queue.Count(); }
    void Queue(const CStandaloneRec& rec);
    void Issue(const CStandaloneRec& rec);
    void IssueFlush();
    void Completion(unsigned code);

    CDataBuffer* m_buffer = nullptr;
    TArray<CStandaloneRec> m_queue;
    // Index of the next record to issue; those before it have gone. Equal to the count when
    // nothing waits.
    unsigned m_queueHead = 0;
    // Length of the platform file as the issued requests leave it, whereas m_writtenSize is the
    // length of the content last written.
    uint64_t m_fileSize = 0;
    uint64_t m_writtenSize = 0;
    unsigned m_writeCount = 0;
    unsigned m_flushCount = 0;
};

CStandaloneFile::~CStandaloneFile()
{
    if (m_buffer)
        MgrBufferRelease(m_buffer);
    // A plain write of 100 bytes over a 300-byte file leaves m_fileSize at 300 and m_writtenSize
    // at 100, so the close cuts the file to 100.
    if (m_conn)
        ExeFileClose(m_conn, m_writtenSize < m_fileSize ? m_writtenSize : IO_FILE_DONT_TRUNCATE);
}

// Sends one request and raises its counters first, so that its completion finds them raised. A
// write can only raise m_fileSize; a size request sets it outright.
void CStandaloneFile::Issue(const CStandaloneRec& rec)
{
    IoCountAdd();
    if (rec.buffer) {
        ++m_writeCount;
        if (rec.offset + rec.bytes > m_fileSize)
            m_fileSize = rec.offset + rec.bytes;
        MgrIssueWrite(this, rec.buffer, rec.offset, rec.bytes, this);
    } else {
        ++m_flushCount;
        m_fileSize = rec.offset;
        ExeFileSetSize(m_conn, 1, rec.offset, nullptr);
    }
}

// Uses a size request that leaves the length alone, so m_fileSize stays as it is and the
// completion arrives as EXE_IO_OP_SET_SIZE.
void CStandaloneFile::IssueFlush()
{
    IoCountAdd();
    ++m_flushCount;
    ExeFileSetSize(m_conn, 1, IO_FILE_DONT_TRUNCATE, nullptr);
}

// Issues the record at once when the file is idle and no flush is needed; otherwise the record
// waits and Completion sends it in order.
void CStandaloneFile::Queue(const CStandaloneRec& rec)
{
    bool busy = Busy();
    if (!busy && !rec.flushBeforeIssue) {
        Issue(rec);
        return;
    }
    if (m_queueHead == m_queue.Count()) {
        m_queue.Truncate(0);
        m_queueHead = 0;
        AddRef(); // the queue's own reference
    }
    // A waiting record needs its own reference, since the caller may release the buffer or replace
    // it with a later write. Completion drops it after issuing the record.
    if (rec.buffer)
        MgrBufferAddRef(rec.buffer);
    m_queue.Push(rec);
    // On an idle file no completion is due that would move the queue on, so the flush has to start
    // here, after the record is in place.
    if (rec.flushBeforeIssue && !busy)
        IssueFlush();
}

// Drives the queue: each finished request lets at most one more go. A head that needs a flush
// stays in place when a write ends, and is issued when the flush ends.
void CStandaloneFile::Completion(unsigned code)
{
    if (code == EXE_IO_OP_SET_SIZE)
        --m_flushCount;
    else
        --m_writeCount;
    if (m_queueHead == m_queue.Count())
        return;
    CStandaloneRec head = m_queue[m_queueHead];
    if (code == EXE_IO_OP_WRITE && head.flushBeforeIssue) {
        IssueFlush(); // the record goes once the flush has completed
        return;
    }
    if (code == EXE_IO_OP_SET_SIZE && m_flushCount)
        return;
    ++m_queueHead;
    Issue(head);
    if (head.buffer)
        MgrBufferRelease(head.buffer);
    if (m_queueHead == m_queue.Count())
        Release(); // never the last reference: the issued request holds one
}

void CStandaloneFile::OnNotify(unsigned operation, ExeIoCompletion* completion)
{
    if (completion->result)
        LOG_AT(2, "Writing the file failed [%u]", completion->result);
    // A failure is only logged, and the queue still moves on. Completion comes before IoCountDone
    // so that a follow-up request is counted before this one is discounted.
    Completion(operation);
    IoCountDone();
}

void CStandaloneFile::OnWriteDone(CDataBuffer*, unsigned result)
{
    if (result)
        LOG_AT(2, "Writing the file failed [%u]", result);
    Completion(EXE_IO_OP_WRITE);
    IoCountDone();
}

// The kind tag is what makes the downcast valid; a null or any other kind of file gives null.
CStandaloneFile* StandaloneFromFileObj(CFileObj* file)
{
    return file && file->m_kind == FILE_KIND_STANDALONE ? static_cast<CStandaloneFile*>(file)
                                                        : nullptr;
}

CFileObj* StandaloneToFileObj(CStandaloneFile* file)
{
    return file;
}

CStandaloneFile* StandaloneOpen(const char16_t* fullPath, unsigned flags, unsigned* error)
{
    ASSERT(fullPath);
    ASSERT(error);
    CMgrLock lock;
    MgrThrottleWait();
    *error = FILE_ERROR_NONE;
    CStandaloneFile* file;
    if (CFileObj* open = MgrRegistryFind(fullPath)) {
        if (open->m_kind != FILE_KIND_STANDALONE) {
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        // An object can be open and still carry an error, as when only reading was granted; such
        // an object can be shared for reading but not for writing.
        if ((flags & FILE_OPEN_WRITE) && open->m_openError) {
            *error = open->m_openError;
            return nullptr;
        }
        file = static_cast<CStandaloneFile*>(open);
        file->AddRef();
    } else {
        file = new CStandaloneFile;
        unsigned platformError = 0;
        uint64_t size = 0;
        file->m_conn =
            MgrFileOpen(fullPath, flags, &platformError, file, &size, &file->m_lastWriteTime);
        if (!file->m_conn) {
            *error = platformError;
            // With m_conn null, the destructor has nothing to close.
            file->Release();
            return nullptr;
        }
        file->m_openError = platformError;
        file->m_osSize = size;
        file->m_fileSize = size;
        file->m_writtenSize = size;
        MgrRegistryAdd(file, fullPath);
    }

    // An existing buffer already holds the content, either from an earlier read or from a write,
    // so it is not read again. Without one nothing has been written, and the size taken at open
    // still applies.
    if ((flags & FILE_OPEN_READ) && !file->m_buffer) {
        if (file->m_osSize > MGR_BUFFER_MAX) {
            // A file that no buffer can hold is refused, not read in part.
            LOG_AT(2, "File too large to read whole (%llu bytes)",
                   (unsigned long long)file->m_osSize);
            *error = FILE_ERROR_TOO_LARGE;
            file->Release();
            return nullptr;
        }
        file->m_buffer = MgrBufferNew(uint32_t(file->m_osSize), nullptr);
        // An empty file needs no read; its zero-byte buffer is complete as it stands.
        if (file->m_osSize)
            MgrIssueRead(file, file->m_buffer, 0, file);
    }
    return file;
}

// Drops only the caller's reference. Waiting records and issued requests hold their own, so the
// platform file closes after they are done.
void StandaloneClose(CStandaloneFile* file)
{
    ASSERT(file);
    CMgrLock lock;
    file->Release();
}

void* StandaloneReadAll(CStandaloneFile* file, uint32_t* bytes)
{
    ASSERT(file);
    ASSERT(bytes);
    CMgrLock lock;
    // A file opened without reading and not yet written has no buffer, so the caller gets an empty
    // one with 0 bytes.
    if (!file->m_buffer)
        file->m_buffer = MgrBufferNew(0, nullptr);
    CDataBuffer* buffer = MgrBufferLockCurrent(&file->m_buffer);
    *bytes = buffer->m_totalBytes;
    return buffer->Data();
}

bool StandaloneIsReady(CStandaloneFile* file)
{
    ASSERT(file);
    CMgrLock lock;
    return !file->m_buffer || file->m_buffer->m_op != OP_READING;
}

uint32_t StandaloneGetSize(CStandaloneFile* file)
{
    ASSERT(file);
    CMgrLock lock;
    return file->m_buffer ? file->m_buffer->m_totalBytes : uint32_t(file->m_writtenSize);
}

uint64_t StandaloneGetTime(CStandaloneFile* file)
{
    ASSERT(file);
    CMgrLock lock;
    return file->m_lastWriteTime;
}

// Swaps in the new content at once, so readers see it before it reaches the disk, then queues the
// platform requests. With growSafe, going from 100 to 300 bytes writes bytes 100 to 299, flushes,
// then writes bytes 0 to 99; going from 300 to 100 writes 100 bytes, then sets the length to 100.
void StandaloneWrite(CStandaloneFile* file, const void* data, uint32_t bytes, bool growSafe)
{
    ASSERT(file);
    ASSERT(data || !bytes);
    CMgrLock lock;
    MgrThrottleWait();
    CDataBuffer* buffer = MgrBufferNew(bytes, data);
    if (file->m_buffer)
        MgrBufferRelease(file->m_buffer);
    // The file takes over the reference from MgrBufferNew; a record that has to wait adds its own.
    file->m_buffer = buffer;

    const uint64_t written = file->m_writtenSize;
    if (growSafe && bytes != written) {
        if (bytes <= written) {
            if (bytes)
                file->Queue(CStandaloneRec{0, bytes, false, buffer});
            file->Queue(CStandaloneRec{bytes, 0, false, nullptr});
        } else {
            // The new tail first; the old part is rewritten only once the tail
            // is on the disk.
            uint32_t w = uint32_t(written);
            CDataBuffer* tail = MgrBufferNew(bytes - w, static_cast<const uint8_t*>(data) + w);
            file->Queue(CStandaloneRec{w, bytes - w, false, tail});
            MgrBufferRelease(tail);
            if (w)
                file->Queue(CStandaloneRec{0, w, true, buffer});
        }
    } else if (bytes) {
        file->Queue(CStandaloneRec{0, bytes, false, buffer});
    }
    file->m_writtenSize = bytes;
}

// The lock spans both the look-up and the deletion, so no StandaloneOpen can slip in between.
bool StandaloneDelete(const char16_t* fullPath, unsigned* error)
{
    ASSERT(fullPath);
    ASSERT(error);
    CMgrLock lock;
    *error = FILE_ERROR_NONE;
    if (MgrRegistryFind(fullPath)) {
        *error = FILE_ERROR_SHARING;
        return false;
    }
    if (!ExeFileDelete(fullPath)) {
        *error = FILE_ERROR_ACCESS;
        return false;
    }
    return true;
}
