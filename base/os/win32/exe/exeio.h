// Queued file I/O and sockets as the rest of the system calls them. Each
// function checks its arguments and calls its slot of the operation table.
#pragma once

#include "base/os/win32/exe/exeapi.h"

// The size value that leaves a file's size unchanged.
const uint64_t IO_FILE_DONT_TRUNCATE = ~uint64_t(0);

// ExeFileOpen flags. Without READ_ONLY the file is opened for reading and
// writing, locked against every other open; when that fails (and CREATE is
// not given) it is opened read-only, shared with other readers. CREATE makes
// a missing file unless NO_CREATE is given too.
const unsigned EXE_FILE_OPEN_CREATE = 0x1;
const unsigned EXE_FILE_OPEN_NO_CREATE = 0x4;
const unsigned EXE_FILE_OPEN_READ_ONLY = 0x8;

// The explicit values of the open that no part of the system uses (slot 9).
const unsigned EXE_FILE_ACCESS_READ = 0x80000000u;
const unsigned EXE_FILE_ACCESS_WRITE = 0x40000000u;
const unsigned EXE_FILE_SHARE_READ = 0x1;
const unsigned EXE_FILE_SHARE_WRITE = 0x2;
const unsigned EXE_FILE_CREATE_NEW = 1;
const unsigned EXE_FILE_CREATE_ALWAYS = 2;
const unsigned EXE_FILE_OPEN_EXISTING = 3;
const unsigned EXE_FILE_OPEN_ALWAYS = 4;
const unsigned EXE_FILE_TRUNCATE_EXISTING = 5;

// I/O result codes, in error outputs and completion records.
const unsigned EXE_IO_OK = 0;
const unsigned EXE_IO_NOT_FOUND = 2;
const unsigned EXE_IO_PATH_NOT_FOUND = 3; // also every unexpected system error
const unsigned EXE_IO_ACCESS_DENIED = 4;  // also "exists"
const unsigned EXE_IO_SHARING_VIOLATION = 5;

// The system's last error (errno) as an I/O result code; unexpected errors
// are logged.
unsigned ExeGetLastIoError();
unsigned ExeIoErrorFromErrno(int error);

// Operations of a request, handed to the notification procedure.
const unsigned EXE_IO_OP_SET_SIZE = 0;
const unsigned EXE_IO_OP_READ = 1;
const unsigned EXE_IO_OP_MARKER = 2;
const unsigned EXE_IO_OP_WRITE = 3;

// What the notification procedure receives of a finished request.
struct ExeIoCompletion {
    void* param;     // the caller's value
    unsigned key;    // the task key; 0 for a request performed at once
    unsigned result; // the I/O result code of the operation
    uint64_t offset; // read, write: the file offset; set size: the size
    void* buffer;    // read, write
    unsigned bytes;  // read, write: the byte count
};

// ExeFileRead / ExeFileWrite flags: call the notification procedure when
// done; perform at once on the calling thread (the result is then 0).
const unsigned EXE_FILE_IO_NOTIFY = 0x1;
const unsigned EXE_FILE_IO_NOW = 0x2;

// Reads and writes report a failure in the completion's result: a read that
// failed leaves the unread part of the buffer zero and a non-zero result; a
// read past the end of the file is not a failure. The file must be given as
// a normalised full path.

ExeFile* ExeFileOpen(const char16_t* fullPath, ExeFileNotifyProc notifyProc, unsigned* error,
                     unsigned flags, void* userData, uint64_t* size, uint64_t* lastWriteTime);
void ExeFileClose(ExeFile* file, uint64_t size);
bool ExeFileDelete(const char16_t* path); // at once; true on success
unsigned ExeFileRead(ExeFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                     void* param);
unsigned ExeFileWrite(ExeFile* file, const void* buffer, uint64_t offset, unsigned bytes,
                      unsigned flags, void* param);
unsigned ExeFileSetSize(ExeFile* file, unsigned notify, uint64_t size, void* param);
unsigned ExeFileFlush(ExeFile* file, unsigned notify, void* param);
bool ExeWaitTask(ExeFile* file, unsigned key, unsigned ms);

int ExeSocketConnect(unsigned* socketId, const ExeAddr* address, ExeSocketNotifyProc notifyProc,
                     unsigned flags, void* param, const void* initialData, unsigned initialBytes,
                     unsigned reserved1, unsigned reserved2, unsigned sendBufferBytes,
                     unsigned receiveBufferBytes);
void ExeSocketCancel(ExeSocketNotifyProc notifyProc, unsigned socketId);
bool ExeSocketSend(ExeSocket* socket, const void* data, unsigned bytes);
void ExeSocketShutdown(ExeSocket* socket, bool post);
void ExeSocketRelease(ExeSocket* socket);
void ExeSocketSetNoDelay(ExeSocket* socket, bool delay);
