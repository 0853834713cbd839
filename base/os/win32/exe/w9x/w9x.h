// This platform's implementation of the operation table's slots. Only the
// table (exeapi.cpp) and the layer's own parts use these directly.
#pragma once

#include "base/os/win32/exe/exeapi.h"

// Run loop and task system events (w9xthread).
void W9xQuit();
void W9xRun();
void W9xInitialize();
void W9xDestroy(unsigned ms);
void W9xSleep(unsigned ms);
void W9xNotImplemented();
unsigned W9xProgramId();
void W9xDoNothing();
int W9xReturnZero();

// I/O buffers and queued file I/O (w9xfile).
void* W9xIoBufferAlloc(size_t bytes);
void W9xIoBufferFree(void* buffer);
// The result can be a file even when *error is not EXE_IO_OK: it is then open for reading only.
// The size and time outputs may be null.
ExeFile* W9xFileOpen(const char16_t* fullPath, ExeFileNotifyProc notifyProc, unsigned* error,
                     unsigned flags, void* userData, uint64_t* size, uint64_t* lastWriteTime);
// The attributes argument is ignored, and a failed open is not tried again for reading.
ExeFile* W9xFileOpenEx(const char16_t* path, ExeFileNotifyProc notifyProc, unsigned* error,
                       unsigned access, unsigned creation, unsigned share, unsigned attributes,
                       void* userData, uint64_t* size, uint64_t* lastWriteTime);
// IO_FILE_DONT_TRUNCATE as the size keeps the file's length; another value cuts or extends the
// file to it.
void W9xFileClose(ExeFile* file, uint64_t size);
// With EXE_FILE_IO_NOW the transfer and its notification are over on return, and the result is 0.
// Without it the buffer must stay valid until the queued task has run.
unsigned W9xFileRead(ExeFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                     void* param);
unsigned W9xFileWrite(ExeFile* file, const void* buffer, uint64_t offset, unsigned bytes,
                      unsigned flags, void* param);
// Also forces the file to disk; IO_FILE_DONT_TRUNCATE does only that.
unsigned W9xFileSetSize(ExeFile* file, unsigned notify, uint64_t size, void* param);
bool W9xWaitTask(ExeFile* file, unsigned key, unsigned ms);
// Queues a marker that does no I/O of its own and serves for its notification.
unsigned W9xFileFlush(ExeFile* file, unsigned notify, void* param);
// Returns false for times before 1970 and when the system refuses.
bool W9xFileSetTime(ExeFile* file, uint64_t lastWriteTime);

// Sockets (w9xsocket).
int W9xSocketConnect(unsigned* socketId, const ExeAddr* address, ExeSocketNotifyProc notifyProc,
                     unsigned flags, void* param, const void* initialData, unsigned initialBytes,
                     unsigned reserved1, unsigned reserved2, unsigned sendBufferBytes,
                     unsigned receiveBufferBytes);
void W9xSocketCancel(ExeSocketNotifyProc notifyProc, unsigned socketId);
bool W9xSocketSend(ExeSocket* socket, const void* data, unsigned bytes);
bool W9xSocketSendCommand(ExeSocket* socket, const void* data, unsigned bytes, void* param);
void W9xSocketShutdown(ExeSocket* socket, bool post);
void W9xSocketRelease(ExeSocket* socket);
void W9xSocketSetNotifyProc(ExeSocket* socket, ExeSocketNotifyProc notifyProc);
void W9xSocketSetNoDelay(ExeSocket* socket, bool delay);

// Clocks and host-name resolution (w9xclock, w9xlookup).
uint32_t W9xTimeGetMs();
uint64_t W9xTimeGetSystemTime();
bool W9xPerfCounterGet(uint64_t* count);
bool W9xPerfFrequencyGet(uint64_t* frequency);
unsigned W9xHostResolve(const char* name, uint32_t* addrs, unsigned maxAddrs);
