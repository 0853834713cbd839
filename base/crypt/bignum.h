// Unsigned integers of any size for the connection key exchange: bytes in
// and out, comparison, shifts, multiplication, division with remainder,
// modular exponentiation and a seeded random number of a given bit length.
//
// A number is a growable array of 32-bit words, least significant first,
// always trimmed (its top word in use is not zero; zero has no words). Its
// storage may be borrowed (a caller's buffer), which the number never frees
// or reallocates.
#pragma once

#include "base/rtl/rtlcore.h"

typedef uint32_t Val;

struct Bignum
{
    Val* m_data;
    unsigned m_alloc; // words of storage
    unsigned m_count; // words in use
    bool m_borrowed;  // storage belongs to someone else

    unsigned Count() const { return m_count; }
    Val& operator[](unsigned index)
    {
        ASSERT(index < m_count);
        return m_data[index];
    }
    Val operator[](unsigned index) const
    {
        ASSERT(index < m_count);
        return m_data[index];
    }
};

void BignumInit(Bignum* num);
// Starts a number on borrowed storage of the given size in words.
void BignumInitBuffer(Bignum* num, Val* buffer, unsigned words);
void BignumFromInt(Bignum* num, uint32_t value);
void BignumFromBytes(Bignum* num, unsigned bytes, const void* data);
void BignumDestroy(Bignum* num);

// Loads little-endian bytes (rounded up to whole words, then trimmed).
void BignumSetBytes(Bignum* num, unsigned bytes, const void* data);
// The words' storage, as little-endian bytes: 4 times the word count.
const void* BignumGetData(const Bignum& num, unsigned* bytesOut);

// 1 when a > b, -1 when a < b, 0 when equal.
int BignumCompare(const Bignum& a, const Bignum& b);
void BignumCopy(Bignum* to, const Bignum& from);
void BignumSetWord(Bignum* num, Val value);
// The number whose bits first to first + count - 1 are set, all others clear.
void BignumSetBits(Bignum* num, unsigned first, unsigned count);

// Shifts by fewer than 32 bits.
void BignumShiftLeft(Bignum* to, const Bignum& from, unsigned bits);
void BignumShiftRight(Bignum* to, const Bignum& from, unsigned bits);

void BignumMultiply(Bignum* to, const Bignum& a, const Bignum& b);
void BignumSquare(Bignum* to, const Bignum& a);

// Quotient and remainder of numerator / denominator (either output may be
// null; they must differ). The denominator must not be zero.
void BignumDivide(const Bignum& numerator, const Bignum& denominator, Bignum* remainder,
                  Bignum* quotient);
// numerator mod denominator, for a denominator whose top word has bit 31 set.
void BignumMod(Bignum* to, const Bignum& numerator, const Bignum& denominator);

// base ^ exponent mod modulus (1 for an exponent of 0).
void BignumModExp(Bignum* result, const Bignum& base, const Bignum& exponent,
                  const Bignum& modulus);

// A number of at most bitCount bits expanded from seed, which it advances:
// the same starting seed always gives the same numbers. The result is only
// as unpredictable as the seed.
void BignumRandom(Bignum* result, unsigned bitCount, Bignum* seed);

// Fills seed with fresh words from the operating system's random source,
// at least bitCount bits of them (its top word is never zero). Secrets such
// as a key-exchange exponent are drawn with BignumRandom from a seed made
// here with at least as many bits as the exponent.
void BignumSeedFromSystem(Bignum* seed, unsigned bitCount);
