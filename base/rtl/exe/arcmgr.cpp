// The archive file manager: archive file objects, their open streams,
// reading and decoding, encoding and writing, and the container's I/O.
#include "base/compress/cmpapi.h"
#include "base/os/win32/osstr.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/exe/arcmgrint.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

class CArcFileObj;

// An open stream: shared by every opener of the same stored stream.
struct CArcStream : public CMgrObj
{
    // Starts with m_set false, so a new record is in no table until OpenForReading or WriteStored
    // gives it an id and adds it.
    CArcStream(CArcFileObj* archive, uint32_t fileId, unsigned stream);
    ~CArcStream() override;

    // The table's match test: records are told apart by the unique stream id alone, so two file
    // ids linked to one stored stream find the same record.
    bool operator==(const THashKeyVal<uint32_t>& key) const { return m_uid == key.GetValue(); }

    CHashLink m_hashLink;
    bool m_set = false; // m_uid is valid and the record is in its archive's table
    uint32_t m_uid = 0; // the unique stream id (MFT index)
    // The record holds a reference on the archive, so this pointer stays valid as long as the
    // record does.
    CArcFileObj* m_archive;
    // The id under which the record was made. Other ids may name the same stream; nothing is
    // looked up by this one, it only goes into the log at shutdown.
    uint32_t m_fileId;
    uint8_t m_stream;
    // One reference is held here. The buffer has the stored bytes, trailer included, until
    // ArchiveMgrReadFile swaps in the decoded content or an empty error buffer.
    CDataBuffer* m_buffer = nullptr;
};

namespace {

// A flush or marker of an archive, completed in the order issued and only
// after every write issued before it has been reported.
struct CArcBarrier
{
    // The step handed to ArchiveCommitStep once the barrier completes: ARCHIVE_STEP_FLUSHED or
    // ARCHIVE_STEP_MARKER.
    unsigned code;
    unsigned result;
    bool done;
    // The value of m_writesIssued when the barrier was issued. With 3 here, writes 0, 1 and 2 must
    // have been reported before the barrier counts as complete.
    uint64_t writesBefore;
};

// The limit given to MgrThrottleSet while ArchiveMgrCopyFiles runs: 64 MiB.
const uint32_t COPY_THROTTLE_BYTES = 0x4000000;
// Set in a file's highest id to form the id its copy is built under: file 9 is written as
// 0x80000009 until CopyFinishFile moves the names.
const uint32_t TEMP_ID_BIT = 0x80000000;
// Done flags at the front of the write window are dropped only when at least this many have
// gathered.
const unsigned WINDOW_COMPACT = 1024;
// Stored streams up to this size are read on the opener's thread.
const uint32_t READ_AT_ONCE_MAX = 0x10000;

} // namespace

// Lifetime goes by references: an opener of the archive holds one, a stream record holds one, an
// opener of a stream holds another, and outstanding barriers share one. The destructor therefore
// runs only when streams and barriers are finished with.
class CArcFileObj : public CFileObj
{
  public:
    CArcFileObj() : CFileObj(FILE_KIND_ARCHIVE) {}
    ~CArcFileObj() override;

    // Completion of a barrier's request; completion->param is the CArcBarrier itself.
    void OnNotify(unsigned operation, ExeIoCompletion* completion) override;
    void OnWriteDone(CDataBuffer* buffer, unsigned result) override;

    void IssueWrite(CDataBuffer* buffer, uint64_t offset, uint32_t bytes, CMgrObj* owner);
    void IssueBarrier(unsigned code);
    void DrainBarriers();
    // The number of the oldest write not yet reported, or m_writesIssued when there is none. It
    // also moves the window forward, so it is not a plain query.
    uint64_t LowestOutstandingWrite();
    bool Idle();

    // Records whose stored stream went away (deleted or relinked) leave the
    // table; their holders get a clean failure.
    void DetachStale();

    ArchiveContext* m_archiveMgr = nullptr;
    bool m_writable = false;
    bool m_changed = false;
    // Set only around the calls of ArchiveReadStream and ArchiveWriteStream. The container's
    // callbacks receive bare memory pointers, and this is how they get from those to the buffer
    // and its record.
    CArcStream* m_activeFile = nullptr;
    // The active stream's read, to be performed at once (OpenForReading).
    bool m_readNow = false;
    uint64_t m_readNowOffset = 0;
    // Keyed by unique stream id. The table owns no reference: a record takes itself out in its
    // destructor, or DetachStale takes it out earlier.
    HASHTABLE_DECLARE(CArcStream, THashKeyVal<uint32_t>, m_hashLink) m_hashTable;

    // Write ordering: writes are numbered as issued; m_writeWindow holds a
    // done flag for each number from m_windowBase on (from m_windowHead).
    uint64_t m_writesIssued = 0;
    // The number of the write whose flag stands at m_windowHead; the two advance together.
    uint64_t m_windowBase = 0;
    unsigned m_windowHead = 0;
    // One byte a write: 0 when issued, 1 when reported, whether it succeeded or failed.
    TArray<uint8_t> m_writeWindow;
    TArray<CArcBarrier*> m_barriers;
    // Barriers before this index are complete and freed; their pointers must not be touched.
    unsigned m_barrierHead = 0;
};

//===========================================================================
// Streams.
//===========================================================================

CArcStream::CArcStream(CArcFileObj* archive, uint32_t fileId, unsigned stream)
    : m_archive(archive), m_fileId(fileId), m_stream(uint8_t(stream))
{
    archive->AddRef();
}

CArcStream::~CArcStream()
{
    // The table is a member of the archive, so this comes before the Release below, which may
    // destroy the archive. A record DetachStale already removed has m_set false and is not removed
    // twice.
    if (m_set)
        m_archive->m_hashTable.Remove(this);
    if (m_buffer)
        MgrBufferRelease(m_buffer);
    m_archive->Release();
}

// Goes from file id to unique id through the container, then to the table. Null means either that
// the stream does not exist or that nobody has it open.
static CArcStream* FindRecord(CArcFileObj* archive, uint32_t fileId, unsigned stream)
{
    uint32_t uid;
    if (!ArchiveQueryStream(archive->m_archiveMgr, fileId, stream, &uid))
        return nullptr;
    return archive->m_hashTable.Find(THashKeyVal<uint32_t>(uid));
}

static void ReplaceBuffer(CArcStream* record, CDataBuffer* buffer)
{
    // Takes over a reference the caller owns and adds none, so a caller that also keeps the buffer
    // must add one first. The old buffer is released last, when the record no longer points to it.
    CDataBuffer* old = record->m_buffer;
    record->m_buffer = buffer;
    if (old)
        MgrBufferRelease(old);
}

void CArcFileObj::DetachStale()
{
    for (CArcStream* record = m_hashTable.Head(); record;) {
        // Fetched before the record may be removed, since removal breaks its link to the next one.
        CArcStream* next = m_hashTable.Next(record);
        if (!ArchiveIsStreamUsed(m_archiveMgr, record->m_uid)) {
            m_hashTable.Remove(record);
            // Holders still have their references; the cleared flag makes ReadRecord refuse the
            // record and WriteStored replace it.
            record->m_set = false;
        }
        record = next;
    }
}

//===========================================================================
// The container's I/O.
//===========================================================================

void CArcFileObj::IssueWrite(CDataBuffer* buffer, uint64_t offset, uint32_t bytes, CMgrObj* owner)
{
    // The number and the flag pushed below must advance together, because OnWriteDone finds the
    // flag from the number. Both are in place before the write is handed over.
    buffer->m_ioSeq = m_writesIssued++;
    m_writeWindow.Push(0);
    MgrIssueWrite(this, buffer, offset, bytes, owner);
}

uint64_t CArcFileObj::LowestOutstandingWrite()
{
    // Writes may be reported out of order. With 0, 1 and 2 issued and 0 and 2 reported, the head
    // stops at 1; when 1 is reported it passes over both 1 and 2.
    while (m_windowHead < m_writeWindow.Count() && m_writeWindow[m_windowHead]) {
        ++m_windowHead;
        ++m_windowBase;
    }
    // The move waits until at least half the window is done, so it copies no more flags than it
    // drops. With the head at 1024 of 1500 flags, 476 are moved. m_windowBase stays as it is,
    // since the same write is still at the head.
    if (m_windowHead >= WINDOW_COMPACT && m_windowHead * 2 >= m_writeWindow.Count()) {
        unsigned left = m_writeWindow.Count() - m_windowHead;
        MemMove(m_writeWindow.Ptr(), m_writeWindow.Ptr() + m_windowHead, left);
        m_writeWindow.Truncate(left);
        m_windowHead = 0;
    }
    return m_windowHead < m_writeWindow.Count() ? m_windowBase : m_writesIssued;
}

void CArcFileObj::OnWriteDone(CDataBuffer* buffer, unsigned result)
{
    ASSERT(buffer->m_ioSeq >= m_windowBase);
    // The base passes only reported writes, so an outstanding one is at or above it. With base 1
    // at head 1, write 2 has its flag at index 2 - 1 + 1 = 2.
    m_writeWindow[unsigned(buffer->m_ioSeq - m_windowBase) + m_windowHead] = 1;
    if (result) {
        LOG_AT(2, "Archive write of %u bytes failed [%u]", buffer->m_totalBytes, result);
        // The container learns of the failure before DrainBarriers below can hand it a commit step
        // that waited for this write.
        ArchiveIoFailed(m_archiveMgr);
    }
    // This may have been the last write that an already completed barrier was waiting for.
    DrainBarriers();
}

void CArcFileObj::IssueBarrier(unsigned code)
{
    CArcBarrier* barrier = static_cast<CArcBarrier*>(MEM_ALLOC(sizeof(CArcBarrier)));
    barrier->code = code;
    barrier->result = 0;
    barrier->done = false;
    // Writes issued after this point do not hold the barrier up.
    barrier->writesBefore = m_writesIssued;
    m_barriers.Push(barrier);
    IoCountAdd();
    // The barrier travels as the request's parameter and comes back through OnNotify. Which
    // request is used depends on the step: the first flush goes through the set-size call with the
    // size left alone, the marker through the flush call.
    if (code == ARCHIVE_STEP_FLUSHED)
        ExeFileSetSize(m_conn, 1, IO_FILE_DONT_TRUNCATE, barrier);
    else
        ExeFileFlush(m_conn, 1, barrier);
}

void CArcFileObj::OnNotify(unsigned, ExeIoCompletion* completion)
{
    CArcBarrier* barrier = static_cast<CArcBarrier*>(completion->param);
    // Only noted here: an earlier barrier or a write issued before this one may still be open, and
    // DrainBarriers decides when the step may go on.
    barrier->done = true;
    barrier->result = completion->result;
    DrainBarriers();
}

void CArcFileObj::DrainBarriers()
{
    bool finished = false;
    while (m_barrierHead < m_barriers.Count()) {
        CArcBarrier* barrier = m_barriers[m_barrierHead];
        // Only the barrier at the head is looked at, so a later one that is done still waits its
        // turn. Commit steps thus reach the container in the order issued.
        if (!barrier->done || LowestOutstandingWrite() < barrier->writesBefore)
            break;
        // The barrier leaves the list before the container is called, because the commit step may
        // issue writes and a further barrier through the callbacks. The loop reads Count() afresh
        // for the same reason.
        ++m_barrierHead;
        if (barrier->result) {
            LOG_AT(2, "Archive flush failed [%u]", barrier->result);
            // Reported ahead of ArchiveCommitStep, so that the step runs with the failure already
            // known.
            ArchiveIoFailed(m_archiveMgr);
        }
        unsigned code = barrier->code;
        MEM_FREE(barrier);
        ArchiveCommitStep(m_archiveMgr, code);
        ASSERT(m_ioCount);
        // Lowered only after the step: a barrier issued inside it has then already raised the
        // count, which does not touch zero between the two.
        --m_ioCount;
        finished = true;
    }
    // With no barrier left the list starts over, so it does not grow with the number of commits.
    if (m_barrierHead == m_barriers.Count()) {
        m_barriers.Truncate(0);
        m_barrierHead = 0;
    }
    // The last outstanding request gives back the reference the first took.
    if (finished && !m_ioCount)
        Release();
}

bool CArcFileObj::Idle()
{
    // Three things can be pending apart from each other: barriers (m_ioCount), numbered writes,
    // and a commit whose next step the container still waits for.
    return !m_ioCount && LowestOutstandingWrite() == m_writesIssued &&
           !ArchiveIsCommitting(m_archiveMgr);
}

static CArcFileObj* ArcUser(void* user)
{
    // The pointer is the one ArchiveMgrOpenArchive passed to ArchiveOpen, which must be a
    // CArcFileObj.
    return static_cast<CArcFileObj*>(user);
}

static void ProcReadNow(void* user, uint64_t offset, void* buffer, uint32_t bytes)
{
    ExeFileRead(ArcUser(user)->m_conn, buffer, offset, bytes, EXE_FILE_IO_NOW, nullptr);
}

// Called from within ArchiveReadStream, while OpenForReading has m_activeFile set. The container
// must ask for exactly the record's buffer, in one piece, since the read is tied to that buffer as
// a whole.
static void ProcReadStream(void* user, uint64_t offset, void* buffer, uint32_t bytes)
{
    CArcFileObj* archive = ArcUser(user);
    CArcStream* active = archive->m_activeFile;
    ASSERT(active && active->m_buffer && buffer == active->m_buffer->Data());
    ASSERT(bytes == active->m_buffer->m_totalBytes);
    // A small stream is read at once, once the opener has given the buffer
    // the CRC to check: a queued read costs two thread hand-offs (waking a
    // worker, then the reader waiting for it), which take longer than reading
    // a few blocks the system mostly has in memory.
    if (bytes <= READ_AT_ONCE_MAX) {
        // Only noted: the CRC is the return value of the call still in progress, so OpenForReading
        // performs the read once it has stored it.
        archive->m_readNow = true;
        archive->m_readNowOffset = offset;
    } else {
        MgrIssueRead(archive, active->m_buffer, offset, active);
    }
}

// Goes straight to the file and takes no number in the write window, so barriers do not wait for
// it.
static void ProcWriteNow(void* user, uint64_t offset, const void* buffer, uint32_t bytes)
{
    ExeFileWrite(ArcUser(user)->m_conn, buffer, offset, bytes, EXE_FILE_IO_NOW, nullptr);
}

static void ProcWrite(void* user, uint64_t offset, const void* bytes, uint32_t count)
{
    CArcFileObj* archive = ArcUser(user);
    CArcStream* active = archive->m_activeFile;
    // A stream being written by WriteStored is recognised by its address and goes out from the
    // record's own buffer, without a copy.
    if (active && active->m_buffer && bytes == active->m_buffer->Data()) {
        archive->IssueWrite(active->m_buffer, offset, count, active);
        return;
    }
    // Other bytes belong to the container, which may change or free them once this call returns,
    // so the queued write works from a copy. It is owned by the archive, as no stream record
    // stands behind it.
    CDataBuffer* copy = MgrBufferNew(count, bytes);
    archive->IssueWrite(copy, offset, count, archive);
    MgrBufferRelease(copy);
}

static void ProcFlush(void* user)
{
    ArcUser(user)->IssueBarrier(ARCHIVE_STEP_FLUSHED);
}

static void ProcMarker(void* user)
{
    ArcUser(user)->IssueBarrier(ARCHIVE_STEP_MARKER);
}

// The container's tables are mapped from a second descriptor of the file,
// open only while the container loads: the file's pages the system holds
// already cost a cold process nothing to read, where copies of them would
// cost fresh memory for every file the archive holds.
static uint64_t PageStart(uint64_t at)
{
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // Rounds down to a page boundary: with pages of 4096 bytes, 10000 gives 8192.
    return at / page * page;
}

static void* ProcMap(void* user, uint64_t offset, uint32_t bytes)
{
    const int fd = ArcUser(user)->m_mapFd;
    // Without a descriptor there is no mapping; null tells the container so.
    if (fd < 0)
        return nullptr;
    const uint64_t start = PageStart(offset);
    // mmap takes only page-aligned offsets, so the mapping starts at the page and the result is
    // moved forward. For 500 bytes at 10000 with 4096-byte pages it maps 2308 bytes from 8192 and
    // returns base + 1808. MAP_PRIVATE permits writing in memory although the descriptor is
    // read-only, and keeps such changes out of the file.
    void* base = mmap(nullptr, size_t(offset - start + bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE,
                      fd, off_t(start));
    return base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base) + (offset - start);
}

static void ProcUnmap(void*, void* address, uint32_t bytes)
{
    const uint64_t at = uint64_t(reinterpret_cast<uintptr_t>(address));
    // The base was page-aligned and the data began within its first page, so rounding the address
    // down gives the base back. `bytes` must be the count that was mapped, or the length comes out
    // different.
    const uint64_t start = PageStart(at);
    munmap(reinterpret_cast<void*>(uintptr_t(start)), size_t(at - start + bytes));
}

// A descriptor of the file just opened as `size` bytes, or -1.
static int OpenForMapping(const char16_t* fullPath, uint64_t size)
{
    const int fd = OsOpenFile(fullPath, O_RDONLY | O_CLOEXEC, 0);
    struct stat st;
    // The path is opened a second time and may by now lead to something else. A file of another
    // size is refused, as touching mapped pages past the end of a file raises SIGBUS.
    if (fd >= 0 && (fstat(fd, &st) || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != size)) {
        close(fd);
        return -1;
    }
    return fd;
}

CArcFileObj::~CArcFileObj()
{
    // A record holds a reference on its archive, so one still in the table here means that the
    // reference counts are out of step. The records are listed in the log before the program
    // stops.
    if (m_hashTable.Head()) {
        LogMsg(3, "Open files");
        for (CArcStream* record = m_hashTable.Head(); record; record = m_hashTable.Next(record))
            LogMsg(3, "File 0x%x:0x%x", record->m_fileId, unsigned(record->m_stream));
        FATAL("!m_hashTable.Head()");
    }
    uint64_t size = IO_FILE_DONT_TRUNCATE;
    if (m_archiveMgr) {
        // The container closes before the file does, since it supplies the size. The file is cut
        // to that size only if something was written, linked or deleted through this object.
        uint64_t top = ArchiveClose(m_archiveMgr);
        if (m_changed)
            size = top;
    }
    if (m_conn)
        ExeFileClose(m_conn, size);
    // Starts at the head, because DrainBarriers freed those before it.
    for (unsigned i = m_barrierHead; i < m_barriers.Count(); ++i)
        MEM_FREE(m_barriers[i]);
}

//===========================================================================
// Opening and closing archives.
//===========================================================================

CArcFileObj* ArchiveMgrOpenArchive(const char16_t* fullPath, unsigned flags, unsigned* error,
                                   ArchiveProgressProc progress)
{
    ASSERT(fullPath);
    ASSERT(error);
    CMgrLock lock;
    flags |= FILE_OPEN_READ;
    *error = FILE_ERROR_NONE;
    // One path has one object: a second open shares the tables, the records and the write order of
    // the first and just adds a reference.
    if (CFileObj* open = MgrRegistryFind(fullPath)) {
        if (open->m_kind != FILE_KIND_ARCHIVE) {
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        // The first open got a file but also an error, which was kept. A later request to write
        // gets that same error, while reading is still granted.
        if ((flags & FILE_OPEN_WRITE) && open->m_openError) {
            *error = open->m_openError;
            return nullptr;
        }
        open->AddRef();
        return static_cast<CArcFileObj*>(open);
    }

    CArcFileObj* archive = new CArcFileObj;
    unsigned platformError = 0;
    uint64_t size = 0;
    // Must be set before ArchiveOpen below, whose callbacks read and write through it.
    archive->m_conn =
        MgrFileOpen(fullPath, flags, &platformError, archive, &size, &archive->m_lastWriteTime);
    if (!archive->m_conn) {
        *error = platformError;
        archive->Release();
        return nullptr;
    }
    archive->m_osSize = size;
    archive->m_openError = platformError;
    MgrRegistryAdd(archive, fullPath);
    archive->m_writable = (flags & FILE_OPEN_WRITE) != 0;

    ArchiveProcs procs{};
    procs.readNow = ProcReadNow;
    procs.readStream = ProcReadStream;
    // When the open came with an error, the write callbacks stay null and the container gets only
    // the means to read.
    if (!platformError) {
        procs.writeNow = ProcWriteNow;
        procs.write = ProcWrite;
        procs.flush = ProcFlush;
        procs.marker = ProcMarker;
    }
    procs.map = ProcMap;
    procs.unmap = ProcUnmap;
    archive->m_mapFd = OpenForMapping(fullPath, size);
    archive->m_archiveMgr = ArchiveOpen(size, archive->m_writable, procs, archive, progress);
    // A mapping outlives the descriptor it was made from, so tables that are still mapped stay
    // readable after the close.
    if (archive->m_mapFd >= 0)
        close(archive->m_mapFd);
    archive->m_mapFd = -1;
    if (!archive->m_archiveMgr) {
        // Drops the only reference; the destructor copes with the missing container and closes the
        // file at its present size.
        archive->Release();
        *error = FILE_ERROR_NOT_ARCHIVE;
        return nullptr;
    }
    return archive;
}

void ArchiveMgrCloseArchive(CArcFileObj* archive)
{
    ASSERT(archive);
    CMgrLock lock;
    archive->Release();
}

void ArchiveMgrAddRef(CArcFileObj* archive)
{
    ASSERT(archive);
    CMgrLock lock;
    archive->AddRef();
}

void ArchiveMgrWaitIdle(CArcFileObj* archive)
{
    ASSERT(archive);
    MgrLock();
    // The lock is let go between looks, because completions need it to make progress. The archive
    // may become busy again as soon as this returns, unless the caller keeps others from changing
    // it.
    while (!archive->Idle()) {
        MgrUnlock();
        ExeSleep(1);
        MgrLock();
    }
    MgrUnlock();
}

uint64_t ArchiveMgrGetTime(CArcFileObj* archive)
{
    ASSERT(archive);
    CMgrLock lock;
    return archive->m_lastWriteTime;
}

CArcFileObj* ArchiveMgrFromFileObj(CFileObj* file)
{
    // The kind is checked before the cast; null or another kind of file gives null.
    return file && file->m_kind == FILE_KIND_ARCHIVE ? static_cast<CArcFileObj*>(file) : nullptr;
}

CFileObj* ArchiveMgrToFileObj(CArcFileObj* archive)
{
    return archive;
}

//===========================================================================
// Operations on files of an archive.
//===========================================================================

bool ArchiveMgrQueryStream(CArcFileObj* archive, uint32_t fileId, unsigned stream)
{
    ASSERT(archive);
    ASSERT_MSG(fileId, "fileId");
    CMgrLock lock;
    uint32_t uid;
    return ArchiveQueryStream(archive->m_archiveMgr, fileId, stream, &uid);
}

bool ArchiveMgrLinkFile(CArcFileObj* archive, uint32_t linkFileId, uint32_t existingFileId)
{
    ASSERT(archive);
    ASSERT_MSG(linkFileId && existingFileId, "fileId");
    CMgrLock lock;
    // Set whether or not the link succeeds; it only allows the destructor to set the file's size
    // from the container's top.
    archive->m_changed = true;
    bool linked = ArchiveLinkFile(archive->m_archiveMgr, linkFileId, existingFileId);
    // Relinking may take the last name from the stream linkFileId had before; its open records
    // must then leave the table.
    archive->DetachStale();
    return linked;
}

bool ArchiveMgrDeleteFile(CArcFileObj* archive, uint32_t fileId)
{
    ASSERT(archive);
    ASSERT_MSG(fileId, "fileId");
    CMgrLock lock;
    archive->m_changed = true;
    bool deleted = ArchiveDeleteFile(archive->m_archiveMgr, fileId);
    // Streams that another id still names stay in use, and their records are kept.
    archive->DetachStale();
    return deleted;
}

bool ArchiveMgrGetIdRange(CArcFileObj* archive, uint32_t fileId, uint32_t* lowest,
                          uint32_t* highest)
{
    ASSERT(archive);
    ASSERT_MSG(fileId, "fileId");
    CMgrLock lock;
    *lowest = 0;
    *highest = 0;
    return ArchiveGetIdRange(archive->m_archiveMgr, fileId, lowest, highest);
}

void ArchiveMgrSetOption(CArcFileObj* archive, bool on)
{
    ASSERT(archive);
    CMgrLock lock;
    ArchiveSetAutoCommit(archive->m_archiveMgr, on);
}

void ArchiveMgrListFiles(CArcFileObj* archive, TArray<ArchiveFileRec>* list)
{
    ASSERT(archive);
    CMgrLock lock;
    ArchiveListFiles(archive->m_archiveMgr, list);
}

// The open stream for reading (one more reference on it and on the archive),
// its read started when it is new; null when the stream is absent.
static CArcStream* OpenForReading(CArcFileObj* archive, uint32_t fileId, unsigned stream)
{
    uint32_t uid, size, extra;
    if (!ArchiveFindStream(archive->m_archiveMgr, fileId, stream, &uid, &size, &extra))
        return nullptr;
    // Already open under this or a linked id: the buffer is shared, even while its read is still
    // going on.
    if (CArcStream* record = archive->m_hashTable.Find(THashKeyVal<uint32_t>(uid))) {
        record->AddRef();
        archive->AddRef();
        return record;
    }
    CArcStream* record = new CArcStream(archive, fileId, stream);
    record->m_uid = uid;
    record->m_set = true;
    archive->m_hashTable.Add(record, uid);
    // The opener's own reference, given back by CloseRecord; the one taken in the record's
    // constructor is separate.
    archive->AddRef();
    if (size > MGR_BUFFER_MAX) {
        // Too large to hold: it reads as a corrupt stream.
        record->m_buffer = MgrBufferNew(0, nullptr);
        MgrBufferEmpty(record->m_buffer);
        return record;
    }
    record->m_buffer = MgrBufferNew(size, nullptr);
    record->m_buffer->m_extraBytes = extra;
    // An empty stream has nothing to read and keeps its buffer as created.
    if (size) {
        archive->m_activeFile = record;
        record->m_buffer->m_crc =
            ArchiveReadStream(archive->m_archiveMgr, uid, record->m_buffer->Data());
        archive->m_activeFile = nullptr;
        if (archive->m_readNow) {
            archive->m_readNow = false;
            // Runs after m_crc has been filled in above, so the bytes are checked against the
            // right value.
            MgrIssueReadNow(archive, record->m_buffer, archive->m_readNowOffset, record);
        }
    }
    return record;
}

static void CloseRecord(CArcFileObj* archive, CArcStream* record)
{
    // Gives back the pair of references OpenForReading or WriteStored took for one opener.
    record->Release();
    archive->Release();
}

bool ArchiveMgrOpenFile(CArcFileObj* archive, uint32_t fileId, unsigned stream, unsigned flags,
                        CArcStream** opened)
{
    ASSERT(archive);
    ASSERT_MSG(fileId, "fileId");
    ASSERT(opened && !*opened);
    CMgrLock lock;
    // With neither access asked for, the call only tests whether the stream exists and leaves
    // *opened null.
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE))) {
        uint32_t uid;
        return ArchiveQueryStream(archive->m_archiveMgr, fileId, stream, &uid);
    }
    // Opening for writing alone touches nothing; the record is made by the first
    // ArchiveMgrWriteFile.
    if (!(flags & FILE_OPEN_READ))
        return true;
    MgrThrottleWait();
    *opened = OpenForReading(archive, fileId, stream);
    // A missing stream is an error only for a pure reader. With write access too, the call
    // succeeds with *opened null.
    return *opened || (flags & FILE_OPEN_WRITE);
}

void ArchiveMgrCloseFile(CArcFileObj* archive, uint32_t, unsigned, CArcStream** opened)
{
    ASSERT(archive);
    ASSERT(opened);
    if (!*opened)
        return;
    CMgrLock lock;
    ASSERT((*opened)->m_archive == archive);
    CloseRecord(archive, *opened);
    *opened = nullptr;
}

// The record a read refers to, or null (with the message) when its stream
// was deleted or relinked while it was open.
static CArcStream* ReadRecord(CArcFileObj* archive, uint32_t fileId, unsigned stream,
                              CArcStream* opened)
{
    // A caller without a record of its own is served only if somebody else has the stream open;
    // nothing is read from the file here.
    CArcStream* record = opened ? opened : FindRecord(archive, fileId, stream);
    if (record && record->m_set)
        return record;
    LOG_AT(2, "File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
    return nullptr;
}

bool ArchiveMgrIsFileReady(CArcFileObj* archive, uint32_t fileId, unsigned stream,
                           CArcStream* opened)
{
    ASSERT(archive);
    CMgrLock lock;
    CArcStream* record = ReadRecord(archive, fileId, stream, opened);
    // A stream that has gone counts as ready, so that a caller polling for it moves on to the read
    // and gets the empty data instead of waiting for good.
    return !record || record->m_buffer->m_op != OP_READING;
}

// The content size of stored bytes: 0 when they are corrupt.
static uint32_t ContentBytes(const uint8_t* stored, uint32_t total, uint32_t extra)
{
    // Checked first, as the unsigned subtraction below would wrap.
    if (extra > total)
        return 0;
    uint32_t content;
    if (!ArcTrailerParse(stored + total - extra, extra, &content))
        return 0;
    // A trailer naming no content size means the bytes are not compressed, and what precedes the
    // trailer is the content.
    return content ? content : total - extra;
}

uint32_t ArchiveMgrGetFileSize(CArcFileObj* archive, uint32_t fileId, unsigned stream)
{
    ASSERT(archive);
    ASSERT_MSG(fileId, "fileId");
    CMgrLock lock;
    uint32_t uid, size, extra;
    if (!ArchiveFindStream(archive->m_archiveMgr, fileId, stream, &uid, &size, &extra))
        return 0;
    if (CArcStream* record = archive->m_hashTable.Find(THashKeyVal<uint32_t>(uid))) {
        CDataBuffer* buffer = record->m_buffer;
        // This call does not wait: it gives 0 while the read is still under way, just as for a
        // failed one.
        if (buffer->m_op == OP_READING || buffer->m_error)
            return 0;
        return ContentBytes(buffer->Data(), buffer->m_totalBytes, buffer->m_extraBytes);
    }
    // Without a trailer the stored size is the content size; a trailer longer than the stream is
    // corrupt and gives 0.
    if (!extra || extra > size)
        return extra ? 0 : size;
    uint8_t* trailer = static_cast<uint8_t*>(MEM_ALLOC(extra));
    // Only the trailer is read, from the stream's end: 1000 bytes stored at 4096 with a trailer of
    // 12 are read from 5084.
    uint64_t offset = ArchiveGetStreamOffset(archive->m_archiveMgr, uid) + size - extra;
    ExeFileRead(archive->m_conn, trailer, offset, extra, EXE_FILE_IO_NOW, nullptr);
    uint32_t content;
    uint32_t bytes =
        ArcTrailerParse(trailer, extra, &content) ? (content ? content : size - extra) : 0;
    MEM_FREE(trailer);
    return bytes;
}

// An empty buffer with the error flag, locked, standing for data that
// cannot be read.
static void* EmptyData(uint32_t* bytes)
{
    CDataBuffer* empty = MgrBufferNew(0, nullptr);
    MgrBufferEmpty(empty);
    MgrBufferLock(empty);
    // Drops the creator's reference only. The lock keeps the buffer until the caller passes the
    // data to ArchiveMgrReleaseData.
    MgrBufferRelease(empty);
    *bytes = 0;
    return empty->Data();
}

void* ArchiveMgrReadFile(CArcFileObj* archive, uint32_t fileId, unsigned stream, uint32_t* bytes,
                         CArcStream* opened)
{
    ASSERT(archive);
    ASSERT(bytes);
    CMgrLock lock;
    CArcStream* record = ReadRecord(archive, fileId, stream, opened);
    if (!record)
        return EmptyData(bytes);

    // Lock the buffer; a write may replace it while the read is waited for.
    record->AddRef();
    CDataBuffer* buffer = MgrBufferLockCurrent(&record->m_buffer);
    // Asked again after the wait, during which another thread may have deleted or relinked the
    // stream.
    bool detached = !record->m_set;

    uint32_t total = buffer->m_totalBytes;
    uint32_t extra = buffer->m_extraBytes;
    uint32_t content = 0;
    bool corrupt = detached || buffer->m_error || extra > total ||
                   !ArcTrailerParse(buffer->Data() + total - extra, extra, &content);
    // Not compressed: the caller gets the stored bytes themselves, with the trailer left out of
    // the count. The lock taken above passes to the caller.
    if (!corrupt && (!content || !extra)) {
        record->Release();
        *bytes = total - extra;
        return buffer->Data();
    }
    if (!corrupt && content <= MGR_BUFFER_MAX) {
        CDataBuffer* decoded = MgrBufferNew(content, nullptr);
        if (CmpDecompress(decoded->Data(), content, buffer->Data(), total - extra, nullptr, 0)) {
            MgrBufferLock(decoded);
            // The record takes over the reference from MgrBufferNew and the caller keeps the lock,
            // so later readers find the content already decoded. Anyone still holding the stored
            // buffer keeps it through a lock of their own.
            ReplaceBuffer(record, decoded);
            MgrBufferUnlock(buffer);
            record->Release();
            *bytes = content;
            return decoded->Data();
        }
        // A failed decoding ends below as a corrupt stream, as does a content size above
        // MGR_BUFFER_MAX.
        MgrBufferRelease(decoded);
    }
    MgrBufferUnlock(buffer);
    record->Release();
    if (detached) {
        LOG_AT(2, "File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
        // A detached stream is no sign of damage: the record is left as it is and no repair is
        // requested.
        return EmptyData(bytes);
    }
    LOG_AT(2, "File 0x%x stream 0x%x is corrupt", fileId, stream);
    void* data = EmptyData(bytes);
    CDataBuffer* empty = MgrBufferFromData(data);
    // The record needs a reference of its own beside the caller's lock. From now on its buffer
    // carries the error flag, so further reads fail without decoding again.
    MgrBufferAddRef(empty);
    ReplaceBuffer(record, empty);
    if (archive->m_writable)
        ArchiveRequestRepair(archive->m_archiveMgr);
    return data;
}

void* ArchiveMgrNoData(uint32_t* bytes)
{
    ASSERT(bytes);
    CMgrLock lock;
    return EmptyData(bytes);
}

void ArchiveMgrReleaseData(const void* data)
{
    ASSERT(data);
    CMgrLock lock;
    // `data` must be the very pointer a read or ArchiveMgrDataToText returned, since the buffer is
    // found from it. Each returned pointer is released once.
    MgrBufferUnlock(MgrBufferFromData(data));
}

// Stores a buffer of stored bytes (trailer included) as the stream; the
// stream's record, found or new, takes the buffer. *opened receives the
// record when it was null.
static void WriteStored(CArcFileObj* archive, uint32_t fileId, unsigned stream, CDataBuffer* stored,
                        CArcStream** opened)
{
    archive->m_changed = true;
    // Stays 0 when the id names no such stream yet.
    uint32_t current = 0;
    ArchiveQueryStream(archive->m_archiveMgr, fileId, stream, &current);

    // A record this caller holds for a stream that has since gone, or that
    // the id no longer names, is given up.
    CArcStream* record = *opened;
    // After a relink the held record may stand for a stream that other ids still use; writing
    // through it would put the new bytes under the wrong record.
    if (record && (!record->m_set || record->m_uid != current)) {
        CloseRecord(archive, record);
        *opened = record = nullptr;
    }
    bool isNew = false;
    if (!record && current)
        record = archive->m_hashTable.Find(THashKeyVal<uint32_t>(current));
    if (!record) {
        record = new CArcStream(archive, fileId, stream);
        isNew = true;
    }
    // A new record's first reference becomes the caller's, while one found in the table belongs to
    // others and needs one more.
    if (!*opened) {
        *opened = record;
        if (!isNew)
            record->AddRef();
        archive->AddRef();
    }

    MgrBufferAddRef(stored);
    // The buffer must be in the record, and the record active, before ArchiveWriteStream runs:
    // ProcWrite compares the address it is given with this buffer to avoid a copy.
    ReplaceBuffer(record, stored);
    archive->m_activeFile = record;
    uint32_t uid = ArchiveWriteStream(archive->m_archiveMgr, fileId, stream, stored->Data(),
                                      stored->m_totalBytes, stored->m_extraBytes);
    archive->m_activeFile = nullptr;
    if (isNew) {
        // The unique id is known only once the container has stored the stream, so a new record
        // enters the table this late.
        record->m_uid = uid;
        record->m_set = true;
        archive->m_hashTable.Add(record, uid);
    } else {
        // Rewriting an existing stream keeps its unique id; otherwise the record would sit in the
        // table under the wrong key.
        ASSERT_MSG(record->m_uid == uid, "file->GetUniqueStreamId() == uniqueStreamId");
    }
}

// The writer's encoding: compressed with its trailer when that saves at
// least 8 bytes, else the content itself.
static CDataBuffer* EncodeStream(const void* data, uint32_t bytes, bool raw)
{
    // So few bytes cannot shrink by the required 8, and the compressor is not tried.
    if (raw || bytes <= ARC_COMPRESS_MIN_SAVING)
        return MgrBufferNew(bytes, data);
    uint8_t* packed = static_cast<uint8_t*>(MEM_ALLOC(bytes));
    uint32_t packedBytes = bytes;
    CmpCompress(packed, &packedBytes, data, bytes, nullptr, 0, 0);
    CDataBuffer* buffer;
    // The first test keeps the subtraction from wrapping. Of 100 bytes, a packed size of 93 saves
    // 7 and is stored plain, while 92 saves 8 and is stored compressed. The trailer is not counted
    // in the saving.
    if (packedBytes >= bytes || bytes - packedBytes < ARC_COMPRESS_MIN_SAVING) {
        buffer = MgrBufferNew(bytes, data);
    } else {
        buffer = MgrBufferNew(packedBytes + ARC_TRAILER_COMPRESSED_BYTES, nullptr);
        MemCopy(buffer->Data(), packed, packedBytes);
        ArcTrailerEncodeCompressed(buffer->Data() + packedBytes, bytes);
        // Tells the container and later readers how many bytes at the end are trailer.
        buffer->m_extraBytes = ARC_TRAILER_COMPRESSED_BYTES;
    }
    MEM_FREE(packed);
    return buffer;
}

void ArchiveMgrWriteFile(CArcFileObj* archive, uint32_t fileId, unsigned stream, const void* data,
                         uint32_t bytes, bool raw, CArcStream** opened)
{
    ASSERT(archive);
    ASSERT_MSG(fileId, "fileId");
    ASSERT(opened);
    ASSERT(data || !bytes);
    ASSERT(archive->m_writable);
    CMgrLock lock;
    MgrThrottleWait();
    CDataBuffer* stored = EncodeStream(data, bytes, raw);
    WriteStored(archive, fileId, stream, stored, opened);
    // The record holds a reference of its own by now.
    MgrBufferRelease(stored);
}

//===========================================================================
// Copying between archives.
//===========================================================================

static bool LessByIdStream(const ArchiveFileRec& a, const ArchiveFileRec& b)
{
    // Both lists in ArchiveMgrCopyFiles are sorted this way, which lets them be compared in a
    // single pass.
    if (a.lowestId != b.lowestId)
        return a.lowestId < b.lowestId;
    return a.stream < b.stream;
}

static bool LessByOffset(const ArchiveFileRec& a, const ArchiveFileRec& b)
{
    // Copying in this order reads the source from front to back. Equal offsets fall back to the id
    // order, on which the choice of the last stream relies.
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return LessByIdStream(a, b);
}

// Copies one stream's stored bytes unchanged.
static void CopyStream(CArcFileObj* source, uint32_t sourceId, CArcFileObj* destination,
                       uint32_t destinationId, unsigned stream)
{
    MgrThrottleWait();
    CArcStream* record = OpenForReading(source, sourceId, stream);
    if (!record)
        return;
    CDataBuffer* buffer = MgrBufferLockCurrent(&record->m_buffer);
    // A stream that could not be read is left out of the copy.
    if (!buffer->m_error) {
        CDataBuffer* copy = MgrBufferNew(buffer->m_totalBytes, buffer->Data());
        copy->m_extraBytes = buffer->m_extraBytes;
        // Starts null so that WriteStored hands back an opener's references, which are given up
        // again at once.
        CArcStream* temporary = nullptr;
        WriteStored(destination, destinationId, stream, copy, &temporary);
        CloseRecord(destination, temporary);
        MgrBufferRelease(copy);
    }
    MgrBufferUnlock(buffer);
    CloseRecord(source, record);
}

// The file complete under its temporary id replaces the destination's
// names of its lowest id, never the temporary copy itself.
static void CopyFinishFile(CArcFileObj* destination, uint32_t lowest, uint32_t highest,
                           uint32_t temporary)
{
    ArchiveContext* context = destination->m_archiveMgr;
    uint32_t low, high;
    if (!ArchiveGetIdRange(context, temporary, &low, &high))
        return; // nothing was copied: the old names stay
    destination->m_changed = true;
    // Strips the old file of its names from the highest down, until the lowest id itself has gone.
    // If ids 5 and 9 name it, 9 goes first, then 5, and the loop ends.
    while (ArchiveGetIdRange(context, lowest, &low, &high)) {
        // When the range's upper end is the temporary copy, the lower id is taken instead; if that
        // is the copy as well, nothing old is left to delete.
        uint32_t victim = high != temporary ? high : low;
        if (victim == temporary)
            break;
        ArchiveDeleteFile(context, victim);
        // The name's own temporary id goes too, unless it is the copy being finished.
        uint32_t twin = victim | TEMP_ID_BIT;
        if (twin != victim && twin != temporary)
            ArchiveDeleteFile(context, twin);
        if (victim == lowest)
            break;
    }
    if (highest != temporary)
        ArchiveLinkFile(context, highest, temporary);
    if (lowest != temporary && lowest != highest)
        ArchiveLinkFile(context, lowest, temporary);
    // Last, because the copy must have its real names before this one goes. If the highest id
    // already had the bit set, the temporary id is a real name and stays.
    if (temporary != highest && temporary != lowest)
        ArchiveDeleteFile(context, temporary);
    destination->DetachStale();
}

void ArchiveMgrCopyFiles(CArcFileObj* source, CArcFileObj* destination,
                         TArray<ArchiveFileRec>* list, ArchiveMgrCopyProgressProc progress,
                         void* object, bool* canceled)
{
    ASSERT(source && destination && list);
    ASSERT(list->Count());
    ASSERT(destination->m_writable);
    CMgrLock lock;
    if (canceled)
        *canceled = false;

    TArray<ArchiveFileRec> present;
    ArchiveListFiles(destination->m_archiveMgr, &present);
    std::sort(present.Ptr(), present.Term(), LessByIdStream);
    std::sort(list->Ptr(), list->Term(), LessByIdStream);

    // A file is copied whole unless the destination holds every one of its
    // streams under its lowest id; a file copied in part would lose the
    // streams it already had when its names move to the copy.
    uint64_t total = 0;
    unsigned p = 0;
    for (unsigned first = 0; first < list->Count();) {
        unsigned end = first;
        bool missing = false;
        // A file's streams lie next to each other in this order; a run with the same lowest and
        // highest id is one file.
        while (end < list->Count() && (*list)[end].highestId == (*list)[first].highestId &&
               (*list)[end].lowestId == (*list)[first].lowestId) {
            ArchiveFileRec& rec = (*list)[end];
            rec.copyFlags = 0;
            // `p` moves only forward, which works because both lists are in the same order.
            while (p < present.Count() && LessByIdStream(present[p], rec))
                ++p;
            if (p >= present.Count() || present[p].lowestId != rec.lowestId ||
                present[p].stream != rec.stream)
                missing = true;
            ++end;
        }
        if (missing) {
            unsigned last = first;
            for (unsigned i = first; i < end; ++i) {
                (*list)[i].copyFlags = ARCHIVE_COPY_FLAG_COPY;
                total += (*list)[i].bytes;
                // With `>=` the later of two equal offsets wins, as in LessByOffset, so the marked
                // stream is the one copied last. For offsets 4096, 8192 and 8192 it is the third.
                if ((*list)[i].offset >= (*list)[last].offset)
                    last = i;
            }
            (*list)[last].copyFlags |= ARCHIVE_COPY_FLAG_LAST_STREAM;
        }
        first = end;
    }
    // The flags travel with their records. Streams of different files may now alternate, which is
    // why the last stream of each was marked beforehand.
    std::sort(list->Ptr(), list->Term(), LessByOffset);

    ArchiveSetAutoCommit(destination->m_archiveMgr, false);
    MgrThrottleSet(COPY_THROTTLE_BYTES);
    uint64_t done = 0;
    for (unsigned i = 0; i < list->Count(); ++i) {
        const ArchiveFileRec rec = (*list)[i];
        if (!(rec.copyFlags & ARCHIVE_COPY_FLAG_COPY))
            continue;
        uint32_t temporary = rec.highestId | TEMP_ID_BIT;
        CopyStream(source, rec.highestId, destination, temporary, rec.stream);
        done += rec.bytes;
        // Asked before the file is finished, so on a cancel the file in hand keeps the names it
        // had in the destination. Files finished earlier stay copied.
        if (progress && !progress(object, done, total)) {
            if (canceled)
                *canceled = true;
            break;
        }
        if (rec.copyFlags & ARCHIVE_COPY_FLAG_LAST_STREAM)
            CopyFinishFile(destination, rec.lowestId, rec.highestId, temporary);
    }
    MgrThrottleSet(0);
    // Turned on even after a cancel, and whatever the setting was before the copy.
    ArchiveSetAutoCommit(destination->m_archiveMgr, true);
}

//===========================================================================
// Text.
//===========================================================================

void* ArchiveMgrDataToText(void* data, uint32_t bytes, uint32_t* bytesOut)
{
    ASSERT(data);
    ASSERT(bytesOut);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Already little-endian UTF-16 with its mark: the same pointer goes back, still under the
    // caller's lock.
    if (bytes >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        *bytesOut = bytes;
        return data;
    }
    CMgrLock lock;
    CDataBuffer* text;
    if (bytes >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        text = MgrBufferNew(bytes, data);
        uint8_t* t = text->Data();
        // The mark is swapped along with the text, so the result begins with FF FE. An odd byte at
        // the end stays where it is.
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
            std::swap(t[i], t[i + 1]);
    } else {
        // Text from a file too long to widen into one buffer: refused as a
        // failed read is, with no data.
        if (bytes > (MGR_BUFFER_MAX - 2) / 2) {
            // The input is given up on this path too: whatever the outcome, the caller has only
            // the returned pointer left to release.
            MgrBufferUnlock(MgrBufferFromData(data));
            return EmptyData(bytesOut);
        }
        // Room for the mark and one 16-bit unit for each input byte: 3 bytes of text give a buffer
        // of 8.
        text = MgrBufferNew(2 * bytes + 2, nullptr);
        MemZero(text->Data(), text->m_totalBytes);
        char16_t* wide = reinterpret_cast<char16_t*>(text->Data());
        wide[0] = 0xFEFF;
        StrAnsiToWide(wide + 1, reinterpret_cast<const char*>(p), bytes + 1);
    }
    MgrBufferLock(text);
    MgrBufferRelease(text);
    // Done last, as the text was made from these bytes and the unlock may free them.
    MgrBufferUnlock(MgrBufferFromData(data));
    *bytesOut = text->m_totalBytes;
    return text->Data();
}
