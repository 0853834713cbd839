// The archive file manager's shared machinery: the manager lock, data
// buffers, the open-file registry, queued I/O from buffers, the completion
// procedure and the throttle.
#include "base/rtl/exe/arcmgrint.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlmem.h"

#include <pthread.h>

namespace {

const unsigned CLOSED_FILES = 8;

// A file closed lately, with the requests whose workers may still hold it.
struct CClosedFile
{
    char16_t path[MAX_PATH];
    CFileObj::CLastDone lastDone[CFileObj::LAST_DONE_SLOTS];
};

struct CMgrState
{
    CMgrState() { CritSectInit(&lock); }
    ~CMgrState() { CritSectDestroy(&lock); }
    CritSect lock;
    // Paths are file-system names: two that differ only in case name two
    // files, so they are compared and hashed exactly.
    HASHTABLE_DECLARE(CFileObj, CHashKeyStr, m_registryLink) registry;
    uint32_t bytesInFlight = 0;
    uint32_t throttleLimit = 0;
    CClosedFile closed[CLOSED_FILES] = {};
    unsigned closedNext = 0;
};

CMgrState& State()
{
    static CMgrState s_state;
    return s_state;
}

// How deep this thread holds the manager lock: waits leave it, so they must
// hold it exactly once.
thread_local unsigned s_lockDepth = 0;

// The data follows the header at a 16-byte boundary, and four zero bytes
// follow the data, so that text of any length ends with a wide NUL.
const size_t BUFFER_HEADER_BYTES = (sizeof(CDataBuffer) + 15) & ~size_t(15);
const uint32_t BUFFER_ZERO_BYTES = 4;

void MgrLeaveForWait()
{
    ASSERT_MSG(s_lockDepth == 1, "the manager lock is held once when waiting");
    MgrUnlock();
}

// The completion of a read into or a write from a buffer (lock held).
void BufferDone(CFileObj* file, unsigned operation, const ExeIoCompletion* completion)
{
    CDataBuffer* buffer = static_cast<CDataBuffer*>(completion->param);
    if (operation == EXE_IO_OP_WRITE)
        file->OnWriteDone(buffer, completion->result);
    ASSERT(buffer->m_op == (operation == EXE_IO_OP_READ ? OP_READING : OP_WRITING));
    buffer->m_ioFile = nullptr;
    buffer->m_ioId = 0;
    buffer->m_op = OP_READY;
    State().bytesInFlight -= completion->bytes;
    if (operation == EXE_IO_OP_READ) {
        if (completion->result ||
            (buffer->m_crc && CrcCompute(0, buffer->Data(), buffer->m_totalBytes) != buffer->m_crc))
            MgrBufferEmpty(buffer);
        buffer->m_crc = 0;
    }
    CMgrObj* owner = buffer->m_owner;
    buffer->m_owner = nullptr;
    owner->Release();
    MgrBufferRelease(buffer);
}

void MgrNotify(ExeFile*, unsigned operation, ExeIoCompletion* completion, void** userData)
{
    CMgrLock lock;
    CFileObj* file = static_cast<CFileObj*>(*userData);
    file->NoteCompletion(completion->key);
    if (operation == EXE_IO_OP_SET_SIZE || operation == EXE_IO_OP_MARKER) {
        file->OnNotify(operation, completion);
        return;
    }
    BufferDone(file, operation, completion);
}

} // namespace

void MgrLock()
{
    CritSectEnter(&State().lock);
    ++s_lockDepth;
}

void MgrUnlock()
{
    --s_lockDepth;
    CritSectLeave(&State().lock);
}

//===========================================================================
// Objects.
//===========================================================================

void* CMgrObj::operator new(size_t bytes)
{
    return MEM_ALLOC(bytes);
}

void CMgrObj::operator delete(void* block)
{
    MEM_FREE(block);
}

void CMgrObj::Release()
{
    if (m_refCount.fetch_sub(1) == 1)
        delete this;
}

CFileObj::CFileObj(unsigned kind) : m_kind(kind) {}

CFileObj::~CFileObj()
{
    if (m_registered) {
        State().registry.Remove(this);
        // Remembered, so that opening the path again waits until the worker
        // threads have let go of the platform file.
        CClosedFile& closed = State().closed[State().closedNext++ % CLOSED_FILES];
        StrCopy(closed.path, m_path, MAX_PATH);
        MemCopy(closed.lastDone, m_lastDone, sizeof(m_lastDone));
    }
    MEM_FREE(m_path);
}

bool CFileObj::operator==(const CHashKeyStr& key) const
{
    return !StrCmp(m_path, key.GetString());
}

void CFileObj::IoCountAdd()
{
    if (!m_ioCount++)
        AddRef();
}

void CFileObj::IoCountDone()
{
    ASSERT(m_ioCount);
    if (!--m_ioCount)
        Release();
}

void CFileObj::NoteCompletion(unsigned key)
{
    if (!key)
        return;
    uintptr_t thread = uintptr_t(pthread_self());
    unsigned slot = 0;
    while (slot + 1 < LAST_DONE_SLOTS && m_lastDone[slot].thread &&
           m_lastDone[slot].thread != thread)
        ++slot;
    m_lastDone[slot].thread = thread;
    m_lastDone[slot].key = key;
}

CFileObj* MgrRegistryFind(const char16_t* fullPath)
{
    return State().registry.Find(CHashKeyStr(fullPath));
}

void MgrRegistryAdd(CFileObj* file, const char16_t* fullPath)
{
    ASSERT(!file->m_registered);
    file->m_path = StrDup(fullPath);
    State().registry.Add(file, StrHash(file->m_path));
    file->m_registered = true;
}

ExeFile* MgrFileOpen(const char16_t* fullPath, unsigned flags, unsigned* error, CFileObj* object,
                     uint64_t* size, uint64_t* lastWriteTime)
{
    // A worker lets go of a file only after its request's completion has
    // run, and finishes that before it takes another request: so the last
    // request each worker completed is the only one that can still hold a
    // file closed lately. The first wait ends when the worker signals it
    // done; the second passes the lock under which it lets go of the file.
    for (CClosedFile& closed : State().closed) {
        if (!closed.path[0] || StrCmp(closed.path, fullPath))
            continue;
        for (const CFileObj::CLastDone& done : closed.lastDone) {
            if (done.key) {
                ExeWaitTask(nullptr, done.key, EXE_INFINITE);
                ExeWaitTask(nullptr, done.key, 0);
            }
        }
        closed.path[0] = 0;
    }

    unsigned platformFlags = 0;
    if (flags & FILE_OPEN_WRITE)
        platformFlags |= EXE_FILE_OPEN_CREATE;
    if (flags & FILE_OPEN_SHARED_READ)
        platformFlags |= EXE_FILE_OPEN_READ_ONLY;
    return ExeFileOpen(fullPath, MgrNotify, error, platformFlags, object, size, lastWriteTime);
}

//===========================================================================
// Data buffers.
//===========================================================================

uint8_t* CDataBuffer::Data()
{
    return reinterpret_cast<uint8_t*>(this) + BUFFER_HEADER_BYTES;
}

CDataBuffer* MgrBufferNew(uint32_t bytes, const void* copy)
{
    ASSERT(bytes <= MGR_BUFFER_MAX);
    void* block = MEM_ALLOC(BUFFER_HEADER_BYTES + bytes + BUFFER_ZERO_BYTES);
    CDataBuffer* buffer = new (block) CDataBuffer;
    buffer->m_refCount.store(1);
    buffer->m_error = false;
    buffer->m_crc = 0;
    buffer->m_extraBytes = 0;
    buffer->m_ioFile = nullptr;
    buffer->m_ioId = 0;
    buffer->m_ioSeq = 0;
    buffer->m_lockCount = 0;
    buffer->m_owner = nullptr;
    buffer->m_totalBytes = bytes;
    buffer->m_op = OP_READY;
    if (copy && bytes)
        MemCopy(buffer->Data(), copy, bytes);
    MemZero(buffer->Data() + bytes, BUFFER_ZERO_BYTES);
    return buffer;
}

void MgrBufferAddRef(CDataBuffer* buffer)
{
    buffer->m_refCount.fetch_add(1);
}

void MgrBufferRelease(CDataBuffer* buffer)
{
    if (buffer->m_refCount.fetch_sub(1) != 1)
        return;
    ASSERT(!buffer->m_owner && !buffer->m_lockCount);
    buffer->~CDataBuffer();
    MEM_FREE(buffer);
}

CDataBuffer* MgrBufferFromData(const void* data)
{
    ASSERT(data);
    return reinterpret_cast<CDataBuffer*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) -
                                          BUFFER_HEADER_BYTES);
}

void MgrBufferLock(CDataBuffer* buffer)
{
    if (!buffer->m_lockCount++)
        MgrBufferAddRef(buffer);
    while (buffer->m_op == OP_READING) {
        ExeFile* file = buffer->m_ioFile;
        unsigned id = buffer->m_ioId;
        MgrLeaveForWait();
        ExeWaitTask(file, id, EXE_INFINITE);
        MgrLock();
    }
}

CDataBuffer* MgrBufferLockCurrent(CDataBuffer* const* slot)
{
    for (;;) {
        CDataBuffer* buffer = *slot;
        MgrBufferLock(buffer);
        if (*slot == buffer)
            return buffer;
        MgrBufferUnlock(buffer);
    }
}

void MgrBufferUnlock(CDataBuffer* buffer)
{
    ASSERT_MSG(buffer->m_lockCount, "m_lockCount");
    if (!--buffer->m_lockCount)
        MgrBufferRelease(buffer);
}

void MgrBufferEmpty(CDataBuffer* buffer)
{
    buffer->m_totalBytes = 0;
    buffer->m_extraBytes = 0;
    buffer->m_error = true;
    MemZero(buffer->Data(), BUFFER_ZERO_BYTES);
}

//===========================================================================
// Queued I/O and the throttle.
//===========================================================================

void MgrIssueRead(CFileObj* file, CDataBuffer* buffer, uint64_t offset, CMgrObj* owner)
{
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(buffer->m_totalBytes);
    MgrBufferAddRef(buffer);
    owner->AddRef();
    buffer->m_owner = owner;
    State().bytesInFlight += buffer->m_totalBytes;
    buffer->m_error = false;
    buffer->m_ioFile = file->m_conn;
    buffer->m_op = OP_READING;
    buffer->m_ioId = ExeFileRead(file->m_conn, buffer->Data(), offset, buffer->m_totalBytes,
                                 EXE_FILE_IO_NOTIFY, buffer);
}

void MgrIssueReadNow(CFileObj* file, CDataBuffer* buffer, uint64_t offset, CMgrObj* owner)
{
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(buffer->m_totalBytes);
    MgrBufferAddRef(buffer);
    owner->AddRef();
    buffer->m_owner = owner;
    State().bytesInFlight += buffer->m_totalBytes;
    buffer->m_error = false;
    buffer->m_ioFile = file->m_conn;
    buffer->m_op = OP_READING;
    buffer->m_ioId = 0;
    ExeFileRead(file->m_conn, buffer->Data(), offset, buffer->m_totalBytes, EXE_FILE_IO_NOW,
                nullptr);
    // A read performed at once reports no result: a failed one leaves zeros,
    // which the CRC check finds.
    ExeIoCompletion completion{buffer, 0, EXE_IO_OK, offset, buffer->Data(), buffer->m_totalBytes};
    BufferDone(file, EXE_IO_OP_READ, &completion);
}

void MgrIssueWrite(CFileObj* file, CDataBuffer* buffer, uint64_t offset, uint32_t bytes,
                   CMgrObj* owner)
{
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(bytes && bytes <= buffer->m_totalBytes);
    ASSERT(!buffer->m_crc);
    MgrBufferAddRef(buffer);
    owner->AddRef();
    buffer->m_owner = owner;
    State().bytesInFlight += bytes;
    buffer->m_ioFile = file->m_conn;
    buffer->m_op = OP_WRITING;
    buffer->m_ioId =
        ExeFileWrite(file->m_conn, buffer->Data(), offset, bytes, EXE_FILE_IO_NOTIFY, buffer);
}

void MgrThrottleWait()
{
    unsigned ms = 0;
    while (State().throttleLimit && State().bytesInFlight >= State().throttleLimit) {
        MgrLeaveForWait();
        ExeSleep(ms);
        ms = 1;
        MgrLock();
    }
}

void MgrThrottleSet(uint32_t limit)
{
    State().throttleLimit = limit;
}

uint32_t ArchiveMgrGetBytesInFlight()
{
    CMgrLock lock;
    return State().bytesInFlight;
}
