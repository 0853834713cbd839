// The tracked allocator: every allocation of the program goes through these
// functions with its calling site. Running out of memory is never returned to
// a caller; it ends the process with a report naming the site.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

const size_t MAX_ALLOC = 0x7fffffff;

// Allocation flags.
const unsigned MEM_FLAG_INPLACE = 1; // resize only: grow or shrink where it stands
const unsigned MEM_FLAG_ZERO = 2;    // zero-fill the new block

struct MemStatus {
    uint32_t totalPhysMb;
    uint32_t availPhysMb;
    uint32_t totalPageFileMb;
    uint32_t availPageFileMb;
    uint32_t totalVirtualMb;
    uint32_t availVirtualMb;
    uint32_t memoryLoad;
};

void* MemAlloc(size_t bytes, unsigned flags, const char* path, unsigned line);
void* MemAllocCopy(const void* source, size_t bytes, unsigned flags, const char* path,
                   unsigned line);
void MemFree(void* block);
void MemFreeSimple(void* block);
void* MemRealloc(void* block, size_t bytes, unsigned flags, const char* path, unsigned line);
size_t MemSize(void* block);
[[noreturn]] void MemFatalOutOfMemory(const char* path, unsigned line);
void MemGetStatus(MemStatus* status);
void HeapCliSetExiting();
bool HeapCliIsExiting();

#define MEM_ALLOC(bytes) MemAlloc((bytes), 0, __FILE__, __LINE__)
#define MEM_ALLOC_ZERO(bytes) MemAlloc((bytes), MEM_FLAG_ZERO, __FILE__, __LINE__)
#define MEM_ALLOC_COPY(src, bytes) MemAllocCopy((src), (bytes), 0, __FILE__, __LINE__)
#define MEM_REALLOC(block, bytes) MemRealloc((block), (bytes), 0, __FILE__, __LINE__)
#define MEM_FREE(block) MemFree(block)

// Objects with constructors: allocated through the tracked allocator.
template <class T, class... Args>
T* MemNew(const char* path, unsigned line, Args&&... args)
{
    void* p = MemAlloc(sizeof(T), 0, path, line);
    return new (p) T(std::forward<Args>(args)...);
}

template <class T>
void MemDelete(T* obj)
{
    if (!obj)
        return;
    obj->~T();
    MemFree(obj);
}

#define MEM_NEW(T, ...) MemNew<T>(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define MEM_DELETE(obj) MemDelete(obj)
