// I/O buffers and the queued file I/O slots. Queued file I/O runs on the
// worker threads, which this build does not start yet: until then every file
// slot ends the program with a text that names what is missing.
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/rtl/rtlcore.h"

static const char s_noFileIo[] = "Queued file I/O is not available";

void* W9xIoBufferAlloc(size_t bytes)
{
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void W9xIoBufferFree(void* buffer)
{
    MEM_FREE(buffer);
}

ExeFile* W9xFileOpen(const char16_t*, ExeFileNotifyProc, unsigned*, unsigned, void*, uint64_t*,
                     uint64_t*)
{
    FATAL(s_noFileIo);
}

ExeFile* W9xFileOpenEx(const char16_t*, ExeFileNotifyProc, unsigned*, unsigned, unsigned,
                       unsigned, unsigned, void*, uint64_t*, uint64_t*)
{
    FATAL(s_noFileIo);
}

void W9xFileClose(ExeFile*, uint64_t)
{
    FATAL(s_noFileIo);
}

unsigned W9xFileRead(ExeFile*, void*, uint64_t, unsigned, unsigned, void*)
{
    FATAL(s_noFileIo);
}

unsigned W9xFileWrite(ExeFile*, const void*, uint64_t, unsigned, unsigned, void*)
{
    FATAL(s_noFileIo);
}

unsigned W9xFileSetSize(ExeFile*, unsigned, uint64_t, void*)
{
    FATAL(s_noFileIo);
}

bool W9xWaitTask(ExeFile*, unsigned, unsigned)
{
    FATAL("Tasks are not available");
}

unsigned W9xFileFlush(ExeFile*, unsigned, void*)
{
    FATAL(s_noFileIo);
}

bool W9xFileSetTime(ExeFile*, uint64_t)
{
    FATAL(s_noFileIo);
}
