/*
 * Does unsigned arithmetic on numbers of varying length, held as 32-bit words with the lowest
 * first, up to modular powers and the making of random numbers. Functions make room with Reserve
 * or Resize, write the words and call Trim where the top may be 0, because comparison goes by word
 * count. BignumDivide and BignumMod share DivideCore; BignumModExp scales its modulus once and
 * then chains products with BignumMod. Intermediate values live in CBignumTemp, which wipes them.
 * A number must be initialised before other calls and ends with BignumDestroy.
 */
#include "base/crypt/bignum.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace {

const unsigned VAL_BITS = 8 * sizeof(Val);
const unsigned GROW_WORDS = 64;

// Mixed into the seed words during the first pass of BignumRandom.
const uint32_t RANDOM_FIRST_PASS_MASK = 0x5a3c96e1;
// The word an empty seed starts from.
const uint32_t RANDOM_EMPTY_SEED = 0x2f6b1d47;

// Temporaries of the division and the exponentiation: numbers of up to
// TEMP_WORDS words (products of 2,048-bit values with room to spare) stay on
// the stack; larger ones move to the heap.
const unsigned TEMP_WORDS = 160;

class CBignumTemp
{
  public:
    CBignumTemp() { BignumInitBuffer(&m_num, m_buffer, TEMP_WORDS); }
    // The numbers of the credential encryption and the key exchange are
    // secrets: their storage is wiped, never merely freed.
    ~CBignumTemp()
    {
        BignumDestroy(&m_num);
        // The buffer is wiped even if the number has moved to the heap, since Reserve leaves the
        // old words behind in it.
        MemWipe(m_buffer, sizeof(m_buffer));
    }
    CBignumTemp(const CBignumTemp&) = delete;
    CBignumTemp& operator=(const CBignumTemp&) = delete;

    Bignum* operator->() { return &m_num; }
    Bignum* Get() { return &m_num; }
    const Bignum& operator*() const { return m_num; }

  private:
    Bignum m_num;
    Val m_buffer[TEMP_WORDS];
};

// Grows the storage and keeps the value; m_count does not change. Growth replaces m_data, so a raw
// pointer taken earlier no longer refers to the number.
void Reserve(Bignum* num, unsigned words)
{
    if (words <= num->m_alloc)
        return;
    unsigned growStep = GROW_WORDS;
    const unsigned alloc = ArrayCalcAlloc(words, num->m_alloc, &growStep);
    if (num->m_borrowed) {
        // Borrowed storage is left as it is; the number moves to its own.
        Val* data = (Val*)MEM_ALLOC(alloc * sizeof(Val));
        if (num->m_count)
            memcpy(data, num->m_data, num->m_count * sizeof(Val));
        num->m_data = data;
        num->m_borrowed = false;
    } else {
        // A move, not a reallocation: the old block is wiped before it goes.
        Val* data = (Val*)MEM_ALLOC(alloc * sizeof(Val));
        if (num->m_count)
            memcpy(data, num->m_data, num->m_count * sizeof(Val));
        if (num->m_data) {
            MemWipe(num->m_data, num->m_alloc * sizeof(Val));
            MEM_FREE(num->m_data);
        }
        num->m_data = data;
    }
    num->m_alloc = alloc;
}

// Sets the word count; new words are not initialised.
void Resize(Bignum* num, unsigned words)
{
    Reserve(num, words);
    num->m_count = words;
}

// Restores the invariant that other functions assert: the top word is not 0, and the number zero
// has no words.
void Trim(Bignum* num)
{
    while (num->m_count && !num->m_data[num->m_count - 1])
        --num->m_count;
}

void AssertTrimmed(const Bignum& a, const Bignum& b)
{
    const unsigned thisCount = a.m_count;
    const unsigned compCount = b.m_count;
    ASSERT_MSG(!thisCount || a.m_data[thisCount - 1], "!thisCount || (*this)[thisCount - 1]");
    ASSERT_MSG(!compCount || b.m_data[compCount - 1], "!compCount || a[compCount - 1]");
}

// Compares the n + 1 words at window (top word possibly 0) with the n words of d.
bool WindowAtLeast(const Val* window, const Val* d, unsigned n)
{
    if (window[n])
        return true;
    for (unsigned i = n; i-- > 0;) {
        if (window[i] != d[i])
            return window[i] > d[i];
    }
    return true;
}

// A negative difference wraps in 64 bits and sets bit 63: 0 - 1 leaves the word 0xffffffff and a
// borrow of 1. The window must be at least d, so that its top word can absorb the last borrow.
void WindowSubtract(Val* window, const Val* d, unsigned n)
{
    uint64_t borrow = 0;
    for (unsigned i = 0; i < n; ++i) {
        const uint64_t diff = uint64_t(window[i]) - d[i] - borrow;
        window[i] = Val(diff);
        borrow = diff >> 63;
    }
    const uint64_t diff = uint64_t(window[n]) - borrow;
    window[n] = Val(diff);
}

// Schoolbook division of r (words, the top one 0) by the normalised d (n
// words); leaves the remainder in r's low n words and, when q is given,
// the words - n quotient words in q.
void DivideCore(Val* r, unsigned words, const Val* d, unsigned n, Val* q)
{
    ASSERT(MathHighBitPos(d[n - 1]) == 8 * sizeof(Val) - 1);
    const uint64_t t = uint64_t(d[n - 1]) + 1; // 33 bits when the top word is all ones
    for (unsigned j = words - n; j-- > 0;) {
        Val* window = r + j;
        const uint64_t high = window[n];
        const uint64_t value = high << 32 | window[n - 1];
        // Holds for the first window because its top word is 0, and later because the step before
        // leaves a remainder below d. It keeps the estimate within 32 bits.
        ASSERT(high < t);
        // Dividing by the top word plus one can err only on the low side, so the subtraction does
        // not go negative; the correction loop adds the few missing units. For d = 0x80000000 and
        // a window of 2^32 the estimate is 1, the rest equals d, and one correction gives 2.
        uint64_t estimate = value / t;

        // window -= estimate * d
        uint64_t carry = 0;
        uint64_t borrow = 0;
        for (unsigned i = 0; i < n; ++i) {
            const uint64_t product = estimate * d[i] + carry;
            carry = product >> 32;
            const uint64_t diff = uint64_t(window[i]) - Val(product) - borrow;
            window[i] = Val(diff);
            borrow = diff >> 63;
        }
        const uint64_t top = uint64_t(window[n]) - carry - borrow;
        borrow = top >> 63;
        ASSERT(!borrow);
        window[n] = Val(top);

        while (WindowAtLeast(window, d, n)) {
            WindowSubtract(window, d, n);
            ++estimate;
        }
        ASSERT(!window[n]);
        if (q)
            q[j] = Val(estimate);
    }
}

// to = from << bits into raw words (count + 1 words written).
void ShiftWordsLeft(Val* to, const Val* from, unsigned count, unsigned bits)
{
    // Without this case the code below would shift a 32-bit word by 32, which C++ leaves
    // undefined.
    if (!bits) {
        if (count)
            memmove(to, from, count * sizeof(Val));
        to[count] = 0;
        return;
    }
    to[count] = count ? from[count - 1] >> (VAL_BITS - bits) : 0;
    for (unsigned k = count; k-- > 1;)
        to[k] = from[k] << bits | from[k - 1] >> (VAL_BITS - bits);
    if (count)
        to[0] = from[0] << bits;
}

void ShiftWordsRight(Val* to, const Val* from, unsigned count, unsigned bits)
{
    if (!bits) {
        if (count)
            memmove(to, from, count * sizeof(Val));
        return;
    }
    for (unsigned k = 0; k + 1 < count; ++k)
        to[k] = from[k] >> bits | from[k + 1] << (VAL_BITS - bits);
    if (count)
        to[count - 1] = from[count - 1] >> bits;
}

} // namespace

// Drops what the number held without freeing it, so it is for new or already released numbers.
// BignumFromInt and BignumFromBytes call it and need the same.
void BignumInit(Bignum* num)
{
    ASSERT(num);
    num->m_data = nullptr;
    num->m_alloc = 0;
    num->m_count = 0;
    num->m_borrowed = false;
}

// The buffer stays the caller's: it must outlive its use by the number, and BignumDestroy neither
// frees nor wipes it.
void BignumInitBuffer(Bignum* num, Val* buffer, unsigned words)
{
    ASSERT(num);
    ASSERT(buffer || !words);
    num->m_data = buffer;
    num->m_alloc = words;
    num->m_count = 0;
    num->m_borrowed = true;
}

void BignumFromInt(Bignum* num, uint32_t value)
{
    BignumInit(num);
    BignumSetWord(num, value);
}

void BignumFromBytes(Bignum* num, unsigned bytes, const void* data)
{
    BignumInit(num);
    BignumSetBytes(num, bytes, data);
}

void BignumDestroy(Bignum* num)
{
    if (!num->m_borrowed && num->m_data) {
        // The whole allocation is wiped, as words above m_count may still hold parts of earlier
        // values.
        MemWipe(num->m_data, num->m_alloc * sizeof(Val));
        MEM_FREE(num->m_data);
    }
    BignumInit(num);
}

// The first byte is the least significant: 01 02 03 04 05 gives the words 0x04030201 and
// 0x00000005. The words are cleared before data is read, so data must not point into num's
// storage.
void BignumSetBytes(Bignum* num, unsigned bytes, const void* data)
{
    ASSERT(data || !bytes);
    const unsigned words = bytes / 4 + (bytes % 4 != 0);
    Resize(num, words);
    if (words)
        memset(num->m_data, 0, words * sizeof(Val));
    const uint8_t* src = (const uint8_t*)data;
    for (unsigned i = 0; i < bytes; ++i)
        num->m_data[i / 4] |= Val(src[i]) << (8 * (i % 4));
    Trim(num);
}

// The pointer leads to the number's own words and lasts until the number grows or is destroyed.
// The size counts whole words, so a value of 5 bytes reports 8.
const void* BignumGetData(const Bignum& num, unsigned* bytesOut)
{
    ASSERT(bytesOut);
    *bytesOut = 4 * num.m_count;
    return num.m_data;
}

int BignumCompare(const Bignum& a, const Bignum& b)
{
    AssertTrimmed(a, b);
    if (a.m_count != b.m_count)
        return a.m_count > b.m_count ? 1 : -1;
    for (unsigned i = a.m_count; i-- > 0;) {
        if (a.m_data[i] != b.m_data[i])
            return a.m_data[i] > b.m_data[i] ? 1 : -1;
    }
    return 0;
}

void BignumCopy(Bignum* to, const Bignum& from)
{
    if (to == &from)
        return;
    Resize(to, from.m_count);
    if (from.m_count)
        memcpy(to->m_data, from.m_data, from.m_count * sizeof(Val));
}

void BignumSetWord(Bignum* num, Val value)
{
    Resize(num, value ? 1 : 0);
    if (value)
        num->m_data[0] = value;
}

void BignumSetBits(Bignum* num, unsigned first, unsigned count)
{
    if (!count) {
        num->m_count = 0;
        return;
    }
    const unsigned end = first + count;
    const unsigned words = (end + VAL_BITS - 1) / VAL_BITS;
    Resize(num, words);
    memset(num->m_data, 0, words * sizeof(Val));
    for (unsigned bit = first; bit < end; ++bit)
        num->m_data[bit / VAL_BITS] |= Val(1) << (bit % VAL_BITS);
}

void BignumShiftLeft(Bignum* to, const Bignum& from, unsigned bits)
{
    ASSERT_MSG(bits < 8 * sizeof(Val), "b < 8 * sizeof(Val)");
    const unsigned count = from.m_count;
    if (!count) {
        to->m_count = 0;
        return;
    }
    // Words are written from the top down, so to may be from.
    Reserve(to, count + 1);
    ShiftWordsLeft(to->m_data, from.m_data, count, bits);
    to->m_count = count + 1;
    Trim(to);
}

void BignumShiftRight(Bignum* to, const Bignum& from, unsigned bits)
{
    ASSERT_MSG(bits < 8 * sizeof(Val), "b < 8 * sizeof(Val)");
    const unsigned count = from.m_count;
    Reserve(to, count);
    ShiftWordsRight(to->m_data, from.m_data, count, bits);
    to->m_count = count;
    Trim(to);
}

void BignumMultiply(Bignum* to, const Bignum& a, const Bignum& b)
{
    AssertTrimmed(a, b);
    // The result is cleared before the factors are read, so a result that is also a factor goes
    // through a temporary.
    if (to == &a || to == &b) {
        CBignumTemp product;
        BignumMultiply(product.Get(), a, b);
        BignumCopy(to, *product);
        return;
    }
    const unsigned an = a.m_count;
    const unsigned bn = b.m_count;
    if (!an || !bn) {
        to->m_count = 0;
        return;
    }
    Resize(to, an + bn);
    Val* r = to->m_data;
    memset(r, 0, (an + bn) * sizeof(Val));
    for (unsigned i = 0; i < an; ++i) {
        const uint64_t ai = a.m_data[i];
        uint64_t carry = 0;
        for (unsigned j = 0; j < bn; ++j) {
            // The sum cannot overflow: (2^32 - 1)^2 plus twice 2^32 - 1 is exactly 2^64 - 1.
            const uint64_t t = ai * b.m_data[j] + r[i + j] + carry;
            r[i + j] = Val(t);
            carry = t >> 32;
        }
        // Earlier rows end at least one word lower, so this word is still 0 and the carry can
        // simply be stored.
        r[i + bn] = Val(carry);
    }
    Trim(to);
}

// Saves nearly half the word products of BignumMultiply. For the words 3 and 2, the cross product
// 6 is doubled to 12 and the squares 9 and 4 go on either side: 9, 12, 4.
void BignumSquare(Bignum* to, const Bignum& a)
{
    AssertTrimmed(a, a);
    if (to == &a) {
        CBignumTemp square;
        BignumSquare(square.Get(), a);
        BignumCopy(to, *square);
        return;
    }
    const unsigned n = a.m_count;
    if (!n) {
        to->m_count = 0;
        return;
    }
    Resize(to, 2 * n);
    Val* r = to->m_data;
    memset(r, 0, 2 * n * sizeof(Val));

    // The products a[i] * a[j] with i < j, once each...
    for (unsigned i = 0; i < n; ++i) {
        const uint64_t ai = a.m_data[i];
        uint64_t carry = 0;
        for (unsigned j = i + 1; j < n; ++j) {
            const uint64_t t = ai * a.m_data[j] + r[i + j] + carry;
            r[i + j] = Val(t);
            carry = t >> 32;
        }
        // The last row has no products and stores 0 in the top word. The cross products thus fill
        // 2n - 1 words, and the doubling, which writes one word more, stays inside r.
        r[i + n] = Val(carry);
    }
    // ...doubled, plus the squares a[i] * a[i].
    ShiftWordsLeft(r, r, 2 * n - 1, 1);
    uint64_t carry = 0;
    for (unsigned i = 0; i < n; ++i) {
        const uint64_t square = uint64_t(a.m_data[i]) * a.m_data[i];
        uint64_t t = uint64_t(r[2 * i]) + Val(square) + carry;
        r[2 * i] = Val(t);
        t = uint64_t(r[2 * i + 1]) + (square >> 32) + (t >> 32);
        r[2 * i + 1] = Val(t);
        carry = t >> 32;
    }
    ASSERT(!carry);
    Trim(to);
}

// Either result may be null. The division works on temporaries and writes its results at the end,
// so a result may also be one of the inputs.
void BignumDivide(const Bignum& numerator, const Bignum& denominator, Bignum* remainder,
                  Bignum* quotient)
{
    ASSERT_MSG(!remainder || remainder != quotient, "instance != remainder");
    const Bignum& b = denominator;
    ASSERT(b.Count() && b[b.Count() - 1]);
    AssertTrimmed(numerator, denominator);

    if (BignumCompare(denominator, numerator) > 0) {
        // The remainder is copied before the quotient is cleared, as quotient may be the
        // numerator.
        if (remainder)
            BignumCopy(remainder, numerator);
        if (quotient)
            quotient->m_count = 0;
        return;
    }

    // Normalise: shift both so that the denominator's top word has bit 31 set.
    const unsigned n = denominator.m_count;
    const unsigned shift = VAL_BITS - 1 - MathHighBitPos(denominator.m_data[n - 1]);
    CBignumTemp r, d, q;
    const unsigned words = numerator.m_count + 2; // shifted numerator + a zero top word
    Resize(r.Get(), words);
    ShiftWordsLeft(r->m_data, numerator.m_data, numerator.m_count, shift);
    r->m_data[words - 1] = 0;
    Resize(d.Get(), n + 1);
    ShiftWordsLeft(d->m_data, denominator.m_data, n, shift);
    Resize(q.Get(), words - n);

    DivideCore(r->m_data, words, d->m_data, n, q->m_data);

    if (remainder) {
        Resize(remainder, n);
        // Scaling both numbers leaves the quotient alone but scales the remainder: 17 by 5 uses a
        // shift of 29 and leaves 2 << 29, shifted back to 2.
        ShiftWordsRight(remainder->m_data, r->m_data, n, shift);
        Trim(remainder);
    }
    if (quotient) {
        q->m_count = words - n;
        Trim(q.Get());
        BignumCopy(quotient, *q);
    }
}

// For a denominator that is already normalised, which saves the shifts on repeated use. A
// numerator with fewer words is below the denominator and is copied as it is.
void BignumMod(Bignum* to, const Bignum& numerator, const Bignum& denominator)
{
    const Bignum& b = denominator;
    ASSERT(b.Count() && b[b.Count() - 1]);
    ASSERT(MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1);
    AssertTrimmed(numerator, denominator);
    const unsigned n = denominator.m_count;
    if (numerator.m_count < n) {
        BignumCopy(to, numerator);
        return;
    }
    CBignumTemp r;
    const unsigned words = numerator.m_count + 1;
    Resize(r.Get(), words);
    memcpy(r->m_data, numerator.m_data, numerator.m_count * sizeof(Val));
    r->m_data[words - 1] = 0;
    DivideCore(r->m_data, words, denominator.m_data, n, nullptr);
    r->m_count = n;
    Trim(r.Get());
    BignumCopy(to, *r);
}

// Takes the exponent two bits at a time from the top: two squarings, then a product with the
// window's table entry. For exponent 13, binary 11 01, window 3 gives base^3, the squarings
// base^12 and window 1 base^13. The result is written last, so it may be one of the inputs.
void BignumModExp(Bignum* result, const Bignum& base, const Bignum& exponent, const Bignum& modulus)
{
    AssertTrimmed(base, modulus);
    AssertTrimmed(exponent, exponent);
    if (!exponent.m_count) {
        BignumSetWord(result, 1);
        return;
    }

    // The window table: base, base^2 and base^3 (the last two reduced).
    CBignumTemp t1, t2, t3, product;
    BignumCopy(t1.Get(), base);
    BignumSquare(product.Get(), base);
    BignumDivide(*product, modulus, t2.Get(), nullptr);
    BignumMultiply(product.Get(), *t2, base);
    BignumDivide(*product, modulus, t3.Get(), nullptr);
    const Bignum* table[4] = {nullptr, t1.Get(), t2.Get(), t3.Get()};

    // r holds its true value times 2^shift, reduced against the shifted modulus.
    const unsigned n = modulus.m_count;
    const unsigned shift = VAL_BITS - 1 - MathHighBitPos(modulus.m_data[n - 1]);
    CBignumTemp m, r;
    // Normalised once here, so that the loop can use BignumMod. A scaled value modulo the scaled
    // modulus is the scaled remainder.
    BignumShiftLeft(m.Get(), modulus, shift);
    BignumSetBits(r.Get(), shift, 1);

    bool started = false;
    for (unsigned w = exponent.m_count; w-- > 0;) {
        const Val word = exponent.m_data[w];
        for (int bit = VAL_BITS - 2; bit >= 0; bit -= 2) {
            if (started) {
                for (int i = 0; i < 2; ++i) {
                    BignumSquare(product.Get(), *r);
                    // Squaring doubles the scale to 2^(2 * shift); this takes the extra factor out
                    // again without losing bits. The window product needs no such shift, as the
                    // table entries are not scaled.
                    BignumShiftRight(product.Get(), *product, shift);
                    BignumMod(r.Get(), *product, *m);
                }
            }
            const unsigned window = (word >> bit) & 3;
            if (window) {
                BignumMultiply(product.Get(), *r, *table[window]);
                BignumMod(r.Get(), *product, *m);
                started = true;
            }
        }
    }
    BignumShiftRight(result, *r, shift);
}

// Steps the seed words in turn, two steps for each result word, and writes the new state back to
// seed. The same seed and bitCount give the same result.
void BignumRandom(Bignum* result, unsigned bitCount, Bignum* seed)
{
    ASSERT_MSG(seed != result, "seed != this");
    if (!seed->m_count)
        BignumSetWord(seed, RANDOM_EMPTY_SEED);

    const unsigned words = (bitCount + VAL_BITS - 1) / VAL_BITS;
    Resize(result, words);
    const unsigned seedWords = seed->m_count;
    unsigned index = 0;
    for (unsigned j = 0; j < words; ++j) {
        uint32_t c = seed->m_data[index];
        // index equals j until it first wraps, so a seed word meets the mask at most once per
        // call.
        if (index == j)
            c ^= RANDOM_FIRST_PASS_MASK;
        uint32_t halves[2];
        for (uint32_t& half : halves) {
            c = (c * 48271u + c / 44488u) & 0x7fffffff;
            half = c & 0xffff;
        }
        result->m_data[j] = halves[0] | halves[1] << 16;
        seed->m_data[index] = c;
        if (++index == seedWords)
            index = 0;
    }
    if (words) {
        // bitCount is an upper limit: 40 bits take two words and keep 8 bits of the top one. A
        // full top word is left alone, since a shift by 32 is undefined.
        const unsigned topBits = bitCount - VAL_BITS * (words - 1);
        if (topBits < VAL_BITS)
            result->m_data[words - 1] &= (Val(1) << topBits) - 1;
    }
    Trim(result);

    // The next call starts where this one stopped.
    if (index) {
        // With 4 seed words and 6 result words index ends at 2, and the seed becomes its words 2,
        // 3, 0, 1.
        CBignumTemp old;
        BignumCopy(old.Get(), *seed);
        for (unsigned k = 0; k < seedWords; ++k)
            seed->m_data[k] = old->m_data[(k + index) % seedWords];
    }
}

void BignumSeedFromSystem(Bignum* seed, unsigned bitCount)
{
    const unsigned words = bitCount ? (bitCount + VAL_BITS - 1) / VAL_BITS : 1;
    Resize(seed, words);
    uint8_t* bytes = (uint8_t*)seed->m_data;
    size_t filled = 0;
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on until the words are full.
    while (filled < words * sizeof(Val)) {
        const ssize_t got = getrandom(bytes + filled, words * sizeof(Val) - filled, 0);
        if (got < 0) {
            ASSERT_MSG(errno == EINTR, "getrandom");
            continue;
        }
        filled += size_t(got);
    }
    // The top word is drawn again while it is 0, so the seed is trimmed and still has the
    // requested length.
    while (!seed->m_data[words - 1]) {
        const ssize_t got = getrandom(&seed->m_data[words - 1], sizeof(Val), 0);
        ASSERT_MSG(got == sizeof(Val) || (got < 0 && errno == EINTR), "getrandom");
    }
}
