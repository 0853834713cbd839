// Memory compare, copy and fill, and the one-argument allocation pair.
#pragma once

#include <cstddef>

#include "base/os/win32/exe/exeheap.h"

// The tracked allocator with this module as the calling site; blocks are
// freed with MemFreeSimple (or MEM_FREE).
void* MemAllocSimple(size_t bytes);

// -1, 0 or 1 by the first differing byte, bytes compared unsigned.
int MemCmp(const void* a, const void* b, size_t bytes);
// Copy of ranges that must not overlap (a fatal assertion when they do).
void MemCopy(void* dst, const void* src, size_t bytes);
// Copy of ranges that may overlap.
void MemMove(void* dst, const void* src, size_t bytes);
void MemSet(void* dst, int value, size_t bytes);
void MemZero(void* dst, size_t bytes);
// Zeroes memory that held a secret (a password, a key) before it is freed or
// reused: a store the compiler keeps even when nothing reads the memory again.
void MemWipe(void* dst, size_t bytes);
