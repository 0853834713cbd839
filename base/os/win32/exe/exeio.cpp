/*
 * Forwards file and socket calls to the operation table after asserting selected arguments.
 * Opening a file or connecting a socket also starts the layer; the other calls do not, so they
 * rely on one of those two having run. The table is fetched anew on each call and nothing is kept
 * here, so a replaced table applies from the next call.
 */
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

ExeFile* ExeFileOpen(const char16_t* fullPath, ExeFileNotifyProc notifyProc, unsigned* error,
                     unsigned flags, void* userData, uint64_t* size, uint64_t* lastWriteTime)
{
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    // The path must already be a normalised full path.
    char16_t temp[MAX_PATH];
    ASSERT(PathFromString(temp, fullPath, arrsize(temp)));
    // The normalised copy serves only this comparison; the slot receives the caller's own string.
    ASSERT(!StrCmpI(fullPath, temp));
    ExeInitialize();
    return ExeApiGet().fileOpen(fullPath, notifyProc, error, flags, userData, size,
                                lastWriteTime);
}

bool ExeFileDelete(const char16_t* path)
{
    // Goes to the path layer, not a slot, so replacing the table does not intercept deletions.
    return PathDeleteFile(path);
}

void ExeFileClose(ExeFile* file, uint64_t size)
{
    ASSERT(file);
    ExeApiGet().fileClose(file, size);
}

unsigned ExeFileRead(ExeFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                     void* param)
{
    ASSERT(file);
    ASSERT(buffer);
    // An empty request fails here, so callers must skip zero-length reads.
    ASSERT(bytes);
    return ExeApiGet().fileRead(file, buffer, offset, bytes, flags, param);
}

unsigned ExeFileWrite(ExeFile* file, const void* buffer, uint64_t offset, unsigned bytes,
                      unsigned flags, void* param)
{
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    return ExeApiGet().fileWrite(file, buffer, offset, bytes, flags, param);
}

unsigned ExeFileSetSize(ExeFile* file, unsigned notify, uint64_t size, void* param)
{
    ASSERT(file);
    return ExeApiGet().fileSetSize(file, notify, size, param);
}

unsigned ExeFileFlush(ExeFile* file, unsigned notify, void* param)
{
    ASSERT(file);
    return ExeApiGet().fileFlush(file, notify, param);
}

bool ExeWaitTask(ExeFile* file, unsigned key, unsigned ms)
{
    // Unlike the calls above, a null file is not stopped here and reaches the slot.
    return ExeApiGet().waitTask(file, key, ms);
}

int ExeSocketConnect(unsigned* socketId, const ExeAddr* address, ExeSocketNotifyProc notifyProc,
                     unsigned flags, void* param, const void* initialData, unsigned initialBytes,
                     unsigned reserved1, unsigned reserved2, unsigned sendBufferBytes,
                     unsigned receiveBufferBytes)
{
    ASSERT(socketId);
    ASSERT(address);
    ASSERT(notifyProc);
    ExeInitialize();
    return ExeApiGet().socketConnect(socketId, address, notifyProc, flags, param, initialData,
                                     initialBytes, reserved1, reserved2, sendBufferBytes,
                                     receiveBufferBytes);
}

// Identified by procedure and id because the owner has no ExeSocket until EXE_SOCKET_CONNECTED
// delivers one.
void ExeSocketCancel(ExeSocketNotifyProc notifyProc, unsigned socketId)
{
    ExeApiGet().socketCancel(notifyProc, socketId);
}

bool ExeSocketSend(ExeSocket* socket, const void* data, unsigned bytes)
{
    ASSERT(socket);
    // Only the socket is checked; unlike ExeFileWrite, a zero count is passed on.
    return ExeApiGet().socketSend(socket, data, bytes);
}

void ExeSocketShutdown(ExeSocket* socket, bool post)
{
    ASSERT(socket);
    ExeApiGet().socketShutdown(socket, post);
}

void ExeSocketRelease(ExeSocket* socket)
{
    ASSERT(socket);
    ExeApiGet().socketRelease(socket);
}

void ExeSocketSetNoDelay(ExeSocket* socket, bool delay)
{
    ASSERT(socket);
    // The flag is passed on uninverted, so it carries the sense of the slot's delay parameter.
    ExeApiGet().socketSetNoDelay(socket, delay);
}
