/*
 * Reads, writes and searches bits kept in a growable array of 32-bit words. Writes first widen the
 * array with zero words through GrowZero, then change the words and trim zero words from the end.
 * Setting or clearing a single bit is a one-bit BitArraySetBits, and both searches run through
 * FindBit.
 */
#include "base/rtl/bitarray.h"

#include "base/rtl/rtlmem.h"

namespace {

// Grows the array to `words` words, zero-filling the new ones.
void GrowZero(CBitArray* bits, unsigned words)
{
    unsigned old = bits->Count();
    if (words <= old)
        return;
    bits->SetCount(words);
    MemZero(bits->Ptr() + old, size_t(words - old) * sizeof(uint32_t));
}

// A flip of 0 looks for set bits and one of all ones for clear bits, so either search becomes one
// for a nonzero word.
int FindBit(const CBitArray& bits, unsigned start, uint32_t flip)
{
    const unsigned words = bits.Count();
    unsigned index = start / 32;
    if (index >= words)
        return -1;
    // Bits below start are masked off in the first word only. With words 0 and 0x9 and start 35,
    // the mask removes bits 0 to 2 of word 1, bit 3 remains and the result is 35.
    uint32_t word = (bits.Ptr()[index] ^ flip) & (~0u << (start % 32));
    for (;;) {
        if (word) {
            uint64_t position = uint64_t(index) * 32 + unsigned(__builtin_ctz(word));
            ASSERT(position <= 0x7FFFFFFF);
            return int(position);
        }
        if (++index >= words)
            return -1;
        word = bits.Ptr()[index] ^ flip;
    }
}

} // namespace

bool CBitArray::Test(unsigned bit) const
{
    return BitArrayTest(*this, bit);
}

void CBitArray::Set(unsigned bit)
{
    BitArraySet(this, bit);
}

void CBitArray::ClearBit(unsigned bit)
{
    BitArrayClearBit(this, bit);
}

void BitArrayRealloc(CBitArray* bits, unsigned wordCapacity)
{
    ASSERT(bits);
    ArraySetCapacityBase(bits, sizeof(uint32_t), wordCapacity);
}

void BitArraySetBytes(CBitArray* bits, const void* bytes, unsigned byteCount)
{
    ASSERT(bits);
    ASSERT(bytes || !byteCount);
    // Five bytes need two words. Existing bits beyond the copied bytes keep their values.
    GrowZero(bits, unsigned((uint64_t(byteCount) + 3) / 4));
    ASSERT_MSG(bits->Bytes() >= byteCount, "Bytes() >= bytes");
    MemCopy(bits->Ptr(), bytes, byteCount);
    BitArrayTrim(bits);
}

void BitArrayOr(CBitArray* bits, const CBitArray& other)
{
    ASSERT(bits);
    GrowZero(bits, other.Count());
    for (unsigned i = 0; i < other.Count(); ++i)
        bits->Ptr()[i] |= other.Ptr()[i];
    BitArrayTrim(bits);
}

int BitArrayFindSet(const CBitArray& bits, unsigned start)
{
    return FindBit(bits, start, 0);
}

int BitArrayFindClear(const CBitArray& bits, unsigned start)
{
    return FindBit(bits, start, ~0u);
}

void BitArraySetBits(CBitArray* bits, unsigned position, unsigned count, uint32_t value)
{
    ASSERT(bits);
    ASSERT(count >= 1 && count <= 32);
    // The full width is tested first because shifting a 32-bit value by 32 is undefined.
    ASSERT_MSG((count == 8 * sizeof(value)) || !(value >> count),
               "(count == 8 * sizeof(value)) || !(value >> count)");
    const uint64_t last = uint64_t(position) + count - 1;
    ASSERT(last / 32 < 0xFFFFFFFFu);
    const unsigned lastWord = unsigned(last / 32);
    const unsigned firstWord = position / 32;
    // Clearing a bit beyond the stored words also grows the array, and the trim at the end takes
    // the zero words off again.
    GrowZero(bits, lastWord + 1);

    const unsigned shift = position % 32;
    // The 64-bit mask and data cover a field that crosses into the next word. Writing 0xD in 4
    // bits at position 30 puts 0x40000000 in the first word and 0x3 in the second.
    const uint64_t mask = ((uint64_t(1) << count) - 1) << shift;
    const uint64_t data = uint64_t(value) << shift;
    uint32_t* words = bits->Ptr();
    words[firstWord] = uint32_t((words[firstWord] & ~mask) | data);
    if (lastWord != firstWord)
        words[lastWord] = uint32_t((words[lastWord] & ~(mask >> 32)) | (data >> 32));
    // A write that stops short of the last word cannot have made that word zero, so no trim is
    // needed.
    if (lastWord + 1 == bits->Count())
        BitArrayTrim(bits);
}

void BitArrayTrim(CBitArray* bits)
{
    ASSERT(bits);
    unsigned count = bits->Count();
    while (count && !bits->Ptr()[count - 1])
        --count;
    bits->Truncate(count);
}

void BitArraySet(CBitArray* bits, unsigned bit)
{
    BitArraySetBits(bits, bit, 1, 1);
}

void BitArrayClearBit(CBitArray* bits, unsigned bit)
{
    BitArraySetBits(bits, bit, 1, 0);
}

bool BitArrayTest(const CBitArray& bits, unsigned bit)
{
    unsigned index = bit / 32;
    return index < bits.Count() && (bits.Ptr()[index] >> (bit % 32)) & 1;
}
