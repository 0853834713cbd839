// Bit arrays: a growable array of 32-bit words; bit n is bit (n mod 32) of
// word n / 32. Operations that change the array leave no zero word at its
// end, and a bit beyond the stored words reads as clear.
#pragma once

#include "base/rtl/array.h"

class CBitArray : public TArray<uint32_t>
{
  public:
    unsigned Words() const { return Count(); }
    bool Test(unsigned bit) const;
    void Set(unsigned bit);
    void ClearBit(unsigned bit);
};

// Sets the capacity in words (the words beyond it are dropped).
void BitArrayRealloc(CBitArray* bits, unsigned wordCapacity);
// Grows to cover `byteCount` bytes (new words zero), copies the bytes over the
// start of the array and trims.
void BitArraySetBytes(CBitArray* bits, const void* bytes, unsigned byteCount);
// ORs `other` into `bits` word by word, growing to its word count, and trims.
void BitArrayOr(CBitArray* bits, const CBitArray& other);
// The position of the next set / clear bit at or after `start`, or -1 when
// none lies within the stored words.
int BitArrayFindSet(const CBitArray& bits, unsigned start);
int BitArrayFindClear(const CBitArray& bits, unsigned start);
// Writes the low `count` bits (1-32) of `value` from `position` on, growing
// the array as needed; trims when the write reached the last word.
void BitArraySetBits(CBitArray* bits, unsigned position, unsigned count, uint32_t value);
// Drops the zero words at the end.
void BitArrayTrim(CBitArray* bits);
void BitArraySet(CBitArray* bits, unsigned bit);
void BitArrayClearBit(CBitArray* bits, unsigned bit);
bool BitArrayTest(const CBitArray& bits, unsigned bit);
