// The heap client over the C runtime's heap. It keeps no per-block record:
// the calling site is used only when a request fails.
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/exe/errassert.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <pthread.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

struct CHeapClient {
    std::atomic<bool> m_exiting{false};

    void* Alloc(size_t bytes, unsigned flags)
    {
        return (flags & MEM_FLAG_ZERO) ? std::calloc(1, bytes ? bytes : 1)
                                       : std::malloc(bytes ? bytes : 1);
    }

    void* Resize(void* block, size_t bytes, unsigned flags)
    {
        if (flags & MEM_FLAG_INPLACE) {
            // The C runtime cannot resize in place on request; a block whose
            // usable size already covers the request is "resized" in place.
            return malloc_usable_size(block) >= bytes ? block : nullptr;
        }
        return std::realloc(block, bytes ? bytes : 1);
    }

    size_t Size(void* block) { return malloc_usable_size(block); }
};

CHeapClient s_heapClient;
std::atomic<uint32_t> s_outOfMemory{0};

} // namespace

void HeapCliSetExiting()
{
    s_heapClient.m_exiting = true;
}

bool HeapCliIsExiting()
{
    return s_heapClient.m_exiting;
}

[[noreturn]] void MemFatalOutOfMemory(const char* path, unsigned line)
{
    // One report: a second thread running out at the same time ends itself.
    if (s_outOfMemory.exchange(1) != 0) {
        for (;;)
            pthread_exit(nullptr);
    }
    // This heap client cannot walk its blocks, so no block list is written.
    ErrAssert("Out of memory", path, line);
}

void* MemAlloc(size_t bytes, unsigned flags, const char* path, unsigned line)
{
    if (bytes >= MAX_ALLOC)
        ErrAssert("bytes < MAX_ALLOC", __FILE__, __LINE__);
    void* block = s_heapClient.Alloc(bytes, flags);
    if (!block)
        MemFatalOutOfMemory(path, line);
    return block;
}

void* MemAllocCopy(const void* source, size_t bytes, unsigned flags, const char* path,
                   unsigned line)
{
    void* block = MemAlloc(bytes, flags, path, line);
    if (bytes)
        std::memcpy(block, source, bytes);
    return block;
}

void MemFree(void* block)
{
    std::free(block);
}

void MemFreeSimple(void* block)
{
    std::free(block);
}

void* MemRealloc(void* block, size_t bytes, unsigned flags, const char* path, unsigned line)
{
    if (bytes >= MAX_ALLOC)
        ErrAssert("bytes < MAX_ALLOC", __FILE__, __LINE__);
    if (!block)
        return MemAlloc(bytes, flags, path, line);
    void* result = s_heapClient.Resize(block, bytes, flags);
    if (!result && !(flags & MEM_FLAG_INPLACE))
        MemFatalOutOfMemory(path, line);
    return result;
}

size_t MemSize(void* block)
{
    return block ? s_heapClient.Size(block) : 0;
}

void MemGetStatus(MemStatus* status)
{
    ASSERT(status);
    std::memset(status, 0, sizeof(*status));
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return;
    uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    uint64_t total = uint64_t(info.totalram) * unit;
    uint64_t avail = (uint64_t(info.freeram) + uint64_t(info.bufferram)) * unit;
    uint64_t swapTotal = uint64_t(info.totalswap) * unit;
    uint64_t swapFree = uint64_t(info.freeswap) * unit;
    status->totalPhysMb = uint32_t(total >> 20);
    status->availPhysMb = uint32_t(avail >> 20);
    status->totalPageFileMb = uint32_t((total + swapTotal) >> 20);
    status->availPageFileMb = uint32_t((avail + swapFree) >> 20);
    // A 47-bit user address space on x86-64.
    status->totalVirtualMb = uint32_t(std::min<uint64_t>((uint64_t(1) << 47) >> 20, 0xffffffffu));
    status->availVirtualMb = status->totalVirtualMb;
    status->memoryLoad = total ? uint32_t(100 - (avail * 100) / total) : 0;
}
