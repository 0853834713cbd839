// What every module of the runtime starts from: fixed-width types, the
// assertion entry and the tracked allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"

// Paths hold at most this many characters, terminator included.
const unsigned MAX_PATH = 260;

template <class T, size_t N>
constexpr unsigned ArraySize(const T (&)[N])
{
    return unsigned(N);
}
#define arrsize(a) ArraySize(a)
