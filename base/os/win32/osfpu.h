// x87 precision control. The renderer runs its command buffers with single
// precision and restores the caller's setting afterwards. On x86-64 all float
// work uses SSE, whose precision is fixed by the type, so these calls change
// nothing in the hardware; they keep the per-thread setting so that a caller
// gets back what it set.
#pragma once

// Precision bits: 0 single (24-bit mantissa), 2 double (53-bit), 3 extended.
const unsigned OS_FPU_PRECISION_SINGLE = 0;
const unsigned OS_FPU_PRECISION_DOUBLE = 2;
const unsigned OS_FPU_PRECISION_EXTENDED = 3;

// Sets the calling thread's precision and returns the previous bits.
unsigned OsSetFpuControlWord(unsigned precisionBits);
// The calling thread's precision bits (a new thread starts with double).
unsigned OsGetFpuPrecision();
