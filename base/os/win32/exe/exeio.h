// Queued file I/O and sockets as the rest of the system calls them. Each
// function checks its arguments and calls its slot of the operation table.
#pragma once

#include "base/os/win32/exe/exeapi.h"

// The size value that leaves a file's size unchanged.
const uint64_t IO_FILE_DONT_TRUNCATE = ~uint64_t(0);

// ExeFileOpen flags.
const unsigned EXE_FILE_OPEN_CREATE = 0x1;
const unsigned EXE_FILE_OPEN_READ_ONLY = 0x8;

// ExeFileRead / ExeFileWrite flags.
const unsigned EXE_FILE_IO_NOTIFY = 0x1;
const unsigned EXE_FILE_IO_NOW = 0x2;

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
