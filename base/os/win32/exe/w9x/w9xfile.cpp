// Queued file I/O: file objects whose reads, writes, size changes and
// completion markers run as tasks on the worker threads, or at once on the
// calling thread when asked. Writers hold an exclusive lock on the file and
// the read-only fallback a shared one, so one process at a time writes.
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/os/win32/exe/w9x/w9xtask.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlcore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One queued or immediate operation. W9xFileMakeRequest fills it, the task layer carries it as a
// plain pointer, and FreeRequest deletes it. The completion holds the inputs (buffer, offset,
// bytes) as well as the result, so the notify procedure sees both.
struct W9xFileRequest {
    unsigned m_operation;
    unsigned m_notify;
    ExeIoCompletion m_completion;
};

struct W9xFile final : ExeFile {
    // Held while a queued request is performed, so that two workers do not work on the same file
    // at once.
    CritSect m_lock;
    int m_fd = -1;
    ExeFileNotifyProc m_notifyProc = nullptr;
    // The notify procedure gets the address of this field, not its value, and so can replace it.
    void* m_userData = nullptr;

    void Destroy() override;
    // Entered with taskLock held and returns with it released.
    void Execute(void* request, CritSect* taskLock, unsigned key) override;
    void FreeRequest(void* request) override;
    void Perform(W9xFileRequest* request);
    void Notify(W9xFileRequest* request, unsigned key);
};

} // namespace

// The system time of a file time stamp.
static uint64_t W9xFileTimeFromTimespec(const timespec& ts)
{
    // The start of 1970 in 100 ns units since 1601: 11644473600 seconds times 10000000.
    const uint64_t UNIX_EPOCH = 116444736000000000ull;
    return UNIX_EPOCH + uint64_t(ts.tv_sec) * 10000000u + uint64_t(ts.tv_nsec) / 100u;
}

// Several errno values share one code, so callers cannot tell, for example, an existing file
// (EEXIST) from missing rights (EACCES). A value without a case is logged and reported as a path
// that was not found.
unsigned ExeIoErrorFromErrno(int error)
{
    switch (error) {
        case 0:
            return EXE_IO_OK;
        case ENOENT:
            return EXE_IO_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ENETUNREACH:
        case EHOSTUNREACH:
            return EXE_IO_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EEXIST:
        case EROFS:
        case EISDIR:
            return EXE_IO_ACCESS_DENIED;
        case EWOULDBLOCK:
        case ETXTBSY:
            return EXE_IO_SHARING_VIOLATION;
        default:
            LogMsg(1, "Unexpected Win32 error [%#x]", unsigned(error));
            return EXE_IO_PATH_NOT_FOUND;
    }
}

unsigned ExeGetLastIoError()
{
    // Call this straight after the failing call, since any library call in between may change
    // errno.
    return ExeIoErrorFromErrno(errno);
}

// Reads the whole count where the file has it; the rest of the buffer is
// zero. Returns the I/O result code.
static unsigned W9xFileReadAt(int fd, void* buffer, uint64_t offset, unsigned bytes)
{
    uint8_t* dest = static_cast<uint8_t*>(buffer);
    unsigned done = 0;
    unsigned result = EXE_IO_OK;
    while (done < bytes) {
        // pread takes its own offset and leaves the descriptor's file position alone, so no seek
        // has to be kept in step with the read. It may deliver less than asked, hence the loop.
        ssize_t got = pread(fd, dest + done, bytes - done, off_t(offset + done));
        if (got < 0) {
            // A signal came before any data was read: the same range is asked for again.
            if (errno == EINTR)
                continue;
            result = ExeGetLastIoError();
            break;
        }
        if (!got)
            break; // the end of the file
        done += unsigned(got);
    }
    // Runs after errors too, so the buffer holds no stale bytes. Example: 100 bytes asked at
    // offset 4060 of a 4096-byte file read 36, clear the other 64 and still give EXE_IO_OK.
    std::memset(dest + done, 0, bytes - done);
    return result;
}

// The disk is full: the player is told in a system-modal box, then the
// process ends (nothing more can be written safely).
[[noreturn]] static void W9xFileDiskFull()
{
    LogMsg(3, "Disk full!");
    ExeDropTopmost();
    ErrMessageBox("Disk full!", "Error", ERR_MB_OK | ERR_MB_ICONERROR | ERR_MB_SYSTEMMODAL);
    HeapCliSetExiting();
    // _exit runs no exit handlers or static destructors and flushes no stdio buffers.
    _exit(1);
}

// Repeats after short writes until the whole count is out. After an error the part already written
// stays in the file, and the caller learns only the error code, not how far the write got.
static unsigned W9xFileWriteAt(int fd, const void* buffer, uint64_t offset, unsigned bytes)
{
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    unsigned done = 0;
    while (done < bytes) {
        ssize_t put = pwrite(fd, source + done, bytes - done, off_t(offset + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // Does not return: a full disk ends the process here instead of becoming a result
            // code.
            if (errno == ENOSPC)
                W9xFileDiskFull();
            return ExeGetLastIoError();
        }
        done += unsigned(put);
    }
    return EXE_IO_OK;
}

static unsigned W9xFileSetSizeNow(int fd, uint64_t size)
{
    // IO_FILE_DONT_TRUNCATE skips the resize but not the fsync below, so such a request is a plain
    // flush to disk. A size beyond the end extends the file with zeros.
    if (size != IO_FILE_DONT_TRUNCATE && ftruncate(fd, off_t(size)))
        return ExeGetLastIoError();
    if (fsync(fd))
        return ExeGetLastIoError();
    return EXE_IO_OK;
}

// Does the operation on the calling thread and leaves the outcome in the completion's result. It
// takes no lock and sends no notification; both are up to the caller.
void W9xFile::Perform(W9xFileRequest* request)
{
    ExeIoCompletion& c = request->m_completion;
    switch (request->m_operation) {
        case EXE_IO_OP_SET_SIZE:
            // For this operation the offset field carries the new size.
            c.result = W9xFileSetSizeNow(m_fd, c.offset);
            break;
        case EXE_IO_OP_READ:
            c.result = W9xFileReadAt(m_fd, c.buffer, c.offset, c.bytes);
            break;
        case EXE_IO_OP_MARKER:
            // A marker touches nothing on disk; it exists for the notification that follows.
            c.result = EXE_IO_OK;
            break;
        case EXE_IO_OP_WRITE:
            c.result = W9xFileWriteAt(m_fd, c.buffer, c.offset, c.bytes);
            break;
        DEFAULT_FATAL(request->m_operation);
    }
}

void W9xFile::Notify(W9xFileRequest* request, unsigned key)
{
    if (!request->m_notify)
        return;
    // The key is known only when the request runs, so it is filled in here; immediate requests
    // pass 0.
    request->m_completion.key = key;
    m_notifyProc(this, request->m_operation, &request->m_completion, &m_userData);
}

void W9xFile::Execute(void* request, CritSect* taskLock, unsigned key)
{
    W9xFileRequest* r = static_cast<W9xFileRequest*>(request);
    // The file lock is taken before the task lock is let go. In the other order a second worker
    // could slip in between and perform a later request of this file first.
    CritSectEnter(&m_lock);
    CritSectLeave(taskLock);
    Perform(r);
    CritSectLeave(&m_lock);
    // Called with both locks released, so a slow notify procedure does not hold up other work on
    // the file.
    Notify(r, key);
}

void W9xFile::FreeRequest(void* request)
{
    // The cast back to the real type is needed for the delete, as the task layer knows requests
    // only as void pointers.
    MEM_DELETE(static_cast<W9xFileRequest*>(request));
}

// Ends the object's life, so it may run only when no reference is left. Closing the descriptor
// also gives up the flock taken at the open, which lets other processes open the file for writing.
void W9xFile::Destroy()
{
    ASSERT_MSG(!m_refCount, "!m_refCount");
    close(m_fd);
    CritSectDestroy(&m_lock);
    MEM_DELETE(this);
}

static W9xFile* W9xFileGet(ExeFile* file)
{
    ASSERT(file);
    // The cast is unchecked: the file must be one that W9xFileMake made.
    return static_cast<W9xFile*>(file);
}

// Takes the lock that stands for the share mode: exclusive for a writer,
// shared for a reader. A lock held by another open of the file is a sharing
// violation (EWOULDBLOCK).
static int W9xFileOpenLocked(const char16_t* path, int posixFlags, int lockMode)
{
    // O_CLOEXEC keeps the descriptor out of programs started later; an inherited copy would keep
    // the flock alive after this process has closed the file.
    int fd = OsOpenFile(path, posixFlags | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    // LOCK_NB makes a conflict fail at once instead of blocking the caller until the other holder
    // closes.
    while (flock(fd, lockMode | LOCK_NB)) {
        if (errno == EINTR)
            continue;
        // close may overwrite errno, and the callers still read the reason of the failure from it.
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Steps common to both opens once a descriptor exists.
static ExeFile* W9xFileMake(int fd, ExeFileNotifyProc notifyProc, unsigned* error,
                            void* userData, uint64_t* size, uint64_t* lastWriteTime)
{
    // Takes over the descriptor: it is closed on each failure here, and by Destroy once the file
    // object exists. On success *error is left alone, which is how the read-only fallback keeps
    // its reason.
    struct stat st;
    if (fstat(fd, &st)) {
        *error = ExeGetLastIoError();
        close(fd);
        return nullptr;
    }
    // Directories, devices and pipes are reported as not found, since offsets and sizes are meant
    // for regular files.
    if (!S_ISREG(st.st_mode)) {
        *error = EXE_IO_NOT_FOUND;
        close(fd);
        return nullptr;
    }
    if (size)
        *size = uint64_t(st.st_size);
    if (lastWriteTime)
        *lastWriteTime = W9xFileTimeFromTimespec(st.st_mtim);

    W9xFile* file = MEM_NEW(W9xFile);
    CritSectInit(&file->m_lock);
    file->m_fd = fd;
    file->m_notifyProc = notifyProc;
    file->m_userData = userData;
    return file;
}

ExeFile* W9xFileOpen(const char16_t* fullPath, ExeFileNotifyProc notifyProc, unsigned* error,
                     unsigned flags, void* userData, uint64_t* size, uint64_t* lastWriteTime)
{
    const unsigned FLAGS = EXE_FILE_OPEN_CREATE | EXE_FILE_OPEN_READ_ONLY;
    // Creating needs write access, so the two flags exclude each other.
    ASSERT_MSG((flags & FLAGS) != FLAGS, "(flags & FLAGS) != FLAGS");

    int fd = -1;
    if (!(flags & EXE_FILE_OPEN_READ_ONLY)) {
        // EXE_FILE_OPEN_NO_CREATE overrides the creation but not the check below: with both flags
        // a missing file is not made, and there is no read-only attempt either.
        bool create = (flags & EXE_FILE_OPEN_CREATE) && !(flags & EXE_FILE_OPEN_NO_CREATE);
        fd = W9xFileOpenLocked(fullPath, O_RDWR | (create ? O_CREAT : 0), LOCK_EX);
        *error = fd < 0 ? ExeGetLastIoError() : EXE_IO_OK;
    } else {
        *error = EXE_IO_SHARING_VIOLATION;
    }

    if (fd < 0) {
        // A caller that asked for creation wants to write, so a read-only file would be no use to
        // it.
        if (flags & EXE_FILE_OPEN_CREATE)
            return nullptr;
        // Read-only: the error output keeps the reason of the first attempt.
        fd = W9xFileOpenLocked(fullPath, O_RDONLY, LOCK_SH);
        // Both attempts failed: the reason of the second replaces that of the first.
        if (fd < 0) {
            *error = ExeGetLastIoError();
            return nullptr;
        }
    }
    // *error stays set after a fallback. A file locked by another writer at the first attempt but
    // free at the second is returned with EXE_IO_SHARING_VIOLATION, as is one opened with
    // EXE_FILE_OPEN_READ_ONLY.
    return W9xFileMake(fd, notifyProc, error, userData, size, lastWriteTime);
}

ExeFile* W9xFileOpenEx(const char16_t* path, ExeFileNotifyProc notifyProc, unsigned* error,
                       unsigned access, unsigned creation, unsigned share, unsigned,
                       void* userData, uint64_t* size, uint64_t* lastWriteTime)
{
    ASSERT(path && notifyProc && error);
    bool read = access & EXE_FILE_ACCESS_READ;
    bool write = access & EXE_FILE_ACCESS_WRITE;
    // With neither access bit set the file is opened for reading.
    int posixFlags = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (creation) {
        case EXE_FILE_CREATE_NEW:
            // O_EXCL makes the open fail with EEXIST when the file is there, which reaches the
            // caller as EXE_IO_ACCESS_DENIED.
            posixFlags |= O_CREAT | O_EXCL;
            break;
        case EXE_FILE_CREATE_ALWAYS:
            posixFlags |= O_CREAT | O_TRUNC;
            break;
        case EXE_FILE_OPEN_EXISTING:
            break;
        case EXE_FILE_OPEN_ALWAYS:
            posixFlags |= O_CREAT;
            break;
        case EXE_FILE_TRUNCATE_EXISTING:
            posixFlags |= O_TRUNC;
            break;
        DEFAULT_FATAL(creation);
    }
    // Letting others write admits no lock; letting others read admits
    // readers only; sharing nothing keeps everyone else out.
    int lockMode = (share & EXE_FILE_SHARE_WRITE) ? 0
                   : ((share & EXE_FILE_SHARE_READ) && !write) ? LOCK_SH
                                                               : LOCK_EX;
    // Sharing for reading gives LOCK_SH to a reader but LOCK_EX to a writer. Mode 0 must bypass
    // W9xFileOpenLocked, because flock needs a lock operation.
    int fd = lockMode ? W9xFileOpenLocked(path, posixFlags, lockMode)
                      : OsOpenFile(path, posixFlags | O_CLOEXEC, 0666);
    *error = fd < 0 ? ExeGetLastIoError() : EXE_IO_OK;
    if (fd < 0)
        return nullptr;
    return W9xFileMake(fd, notifyProc, error, userData, size, lastWriteTime);
}

void W9xFileClose(ExeFile* file, uint64_t size)
{
    W9xFile* f = W9xFileGet(file);
    // A failed cut is only logged; the file is released either way, and the caller must not use it
    // afterwards.
    if (size != IO_FILE_DONT_TRUNCATE && ftruncate(f->m_fd, off_t(size)))
        LogMsg(2, "ExeFileClose: cutting the file failed [%u]", ExeGetLastIoError());
    W9xTaskFileRelease(file);
}

static W9xFileRequest* W9xFileMakeRequest(unsigned operation, unsigned notify, void* param,
                                          uint64_t offset, void* buffer, unsigned bytes)
{
    W9xFileRequest* request = MEM_NEW(W9xFileRequest);
    request->m_operation = operation;
    request->m_notify = notify;
    request->m_completion.param = param;
    // Stays 0 until Notify puts in the real key.
    request->m_completion.key = 0;
    request->m_completion.result = EXE_IO_OK;
    request->m_completion.offset = offset;
    request->m_completion.buffer = buffer;
    request->m_completion.bytes = bytes;
    return request;
}

// Reads and writes at once on the calling thread, or queued.
static unsigned W9xFileTransfer(ExeFile* file, unsigned operation, void* buffer,
                                uint64_t offset, unsigned bytes, unsigned flags, void* param)
{
    W9xFile* f = W9xFileGet(file);
    // The mask leaves only the notify bit, so other flags cannot turn the notification on.
    W9xFileRequest* request = W9xFileMakeRequest(operation, flags & EXE_FILE_IO_NOTIFY, param,
                                                 offset, buffer, bytes);
    // Queuing hands the request over to the task layer, which must not find it freed here.
    if (!(flags & EXE_FILE_IO_NOW))
        return W9xTaskQueue(file, request);
    // The immediate path goes through the same steps as a queued one and frees the request itself.
    // The I/O result is passed on only by the notification; the return value is 0 even when the
    // transfer failed.
    f->Perform(request);
    f->Notify(request, 0);
    f->FreeRequest(request);
    return 0;
}

unsigned W9xFileRead(ExeFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                     void* param)
{
    return W9xFileTransfer(file, EXE_IO_OP_READ, buffer, offset, bytes, flags, param);
}

unsigned W9xFileWrite(ExeFile* file, const void* buffer, uint64_t offset, unsigned bytes,
                      unsigned flags, void* param)
{
    // The request has one buffer field for both directions; a write only reads from it, so
    // dropping the const is harmless.
    return W9xFileTransfer(file, EXE_IO_OP_WRITE, const_cast<void*>(buffer), offset, bytes,
                           flags, param);
}

unsigned W9xFileSetSize(ExeFile* file, unsigned notify, uint64_t size, void* param)
{
    // Called only for its assertion that the file is not null.
    W9xFileGet(file);
    return W9xTaskQueue(file,
                        W9xFileMakeRequest(EXE_IO_OP_SET_SIZE, notify, param, size, nullptr, 0));
}

unsigned W9xFileFlush(ExeFile* file, unsigned notify, void* param)
{
    W9xFileGet(file);
    return W9xTaskQueue(file,
                        W9xFileMakeRequest(EXE_IO_OP_MARKER, notify, param, 0, nullptr, 0));
}

bool W9xFileSetTime(ExeFile* file, uint64_t lastWriteTime)
{
    W9xFile* f = W9xFileGet(file);
    const uint64_t UNIX_EPOCH = 116444736000000000ull;
    // Without this check the unsigned subtraction below would wrap to a time far in the future.
    if (lastWriteTime < UNIX_EPOCH)
        return false;
    uint64_t units = lastWriteTime - UNIX_EPOCH;
    timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; the seconds beside it are then ignored.
    times[0].tv_nsec = UTIME_OMIT;
    // Example: 15000000 units after the start of 1970 become 1 second and 500000000 nanoseconds.
    times[1].tv_sec = time_t(units / 10000000u);
    times[1].tv_nsec = long(units % 10000000u) * 100;
    return futimens(f->m_fd, times) == 0;
}

void* W9xIoBufferAlloc(size_t bytes)
{
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void W9xIoBufferFree(void* buffer)
{
    MEM_FREE(buffer);
}
