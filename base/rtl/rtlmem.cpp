/*
 * Puts argument checks in front of the C memory functions. A size of 0 returns before the pointers
 * are checked, so they may be null then; with any other size a null pointer fails an assertion.
 */
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlcore.h"

#include <cstring>

void* MemAllocSimple(size_t bytes)
{
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

int MemCmp(const void* a, const void* b, size_t bytes)
{
    if (!bytes)
        return 0;
    ASSERT(a && b);
    int result = std::memcmp(a, b, bytes);
    // memcmp promises only the sign of its result, so it is folded to the three fixed values.
    return result > 0 ? 1 : (result < 0 ? -1 : 0);
}

void MemCopy(void* dst, const void* src, size_t bytes)
{
    if (!bytes)
        return;
    ASSERT(dst && src);
    uintptr_t dest = reinterpret_cast<uintptr_t>(dst);
    uintptr_t source = reinterpret_cast<uintptr_t>(src);
    size_t count = bytes;
    // Ranges that only touch end to end pass; copying a block onto itself fails.
    ASSERT_MSG((dest + count <= source) || (source + count <= dest),
               "(dest + count <= source) || (source + count <= dest)");
    std::memcpy(dst, src, bytes);
}

void MemMove(void* dst, const void* src, size_t bytes)
{
    if (!bytes)
        return;
    ASSERT(dst && src);
    std::memmove(dst, src, bytes);
}

void MemSet(void* dst, int value, size_t bytes)
{
    if (!bytes)
        return;
    ASSERT(dst);
    std::memset(dst, value, bytes);
}

void MemZero(void* dst, size_t bytes)
{
    MemSet(dst, 0, bytes);
}

void MemWipe(void* dst, size_t bytes)
{
    if (!bytes)
        return;
    ASSERT(dst);
    std::memset(dst, 0, bytes);
    // The memory counts as read afterwards: the store cannot be left out.
    __asm__ __volatile__("" : : "r"(dst) : "memory");
}
