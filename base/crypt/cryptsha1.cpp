/*
 * Computes SHA-1 over data that arrives in pieces of any size. Init comes first and points the
 * state at the caller's digest, whose five words are the chaining value throughout, so the digest
 * must outlive the hashing and holds no finished result until Final returns. Update completes a
 * partly filled block, hashes whole blocks straight from the caller's data and keeps the tail in
 * the state. Final sends the padding through Update, which brings the message to a whole number of
 * blocks.
 */
#include "base/crypt/cryptsha.h"

#include <cstring>

namespace {

inline uint32_t Cryptsha1Rotl(uint32_t v, unsigned bits)
{
    return v << bits | v >> (32 - bits);
}

inline uint32_t LoadBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The message schedule is kept as a rolling window of 16 words: word t
// replaces word t - 16 in place, so each round needs only the words three,
// eight, fourteen and sixteen steps back. The rounds are unrolled with the
// five working variables renamed from round to round instead of moved.
inline uint32_t Choose(uint32_t b, uint32_t c, uint32_t d)
{
    return d ^ (b & (c ^ d)); // (b & c) | (~b & d)
}

inline uint32_t Parity(uint32_t b, uint32_t c, uint32_t d)
{
    return b ^ c ^ d;
}

inline uint32_t Majority(uint32_t b, uint32_t c, uint32_t d)
{
    return (b & c) | (d & (b | c)); // (b & c) | (b & d) | (c & d)
}

// Adding 13, 8 and 2 modulo 16 reaches 3, 8 and 14 words back without a negative index: for t = 16
// the slots are 13, 8, 2 and 0, and slot 0 is then overwritten. Calls must go through t in order,
// once per word.
inline uint32_t Next(uint32_t w[16], unsigned t)
{
    const uint32_t word =
        Cryptsha1Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = word;
    return word;
}

// The round's sum is left in e, which the next round calls a. The word argument is expanded once,
// because SHA1_NEXT changes the window.
#define SHA1_ROUND(f, k, word, a, b, c, d, e)                                                      \
    do {                                                                                           \
        e += Cryptsha1Rotl(a, 5) + f(b, c, d) + (k) + (word);                                      \
        b = Cryptsha1Rotl(b, 30);                                                                  \
    } while (0)

// Five rounds move the names through a full cycle, so the next use starts again from a, b, c, d,
// e.
#define SHA1_FIVE(f, k, word, t)                                                                \
    do {                                                                                       \
        SHA1_ROUND(f, k, word(t), a, b, c, d, e);                                              \
        SHA1_ROUND(f, k, word(t + 1), e, a, b, c, d);                                          \
        SHA1_ROUND(f, k, word(t + 2), d, e, a, b, c);                                          \
        SHA1_ROUND(f, k, word(t + 3), c, d, e, a, b);                                          \
        SHA1_ROUND(f, k, word(t + 4), b, c, d, e, a);                                          \
    } while (0)

void Sha1Block(uint32_t h[5], const uint8_t* block)
{
    uint32_t w[16];
    for (unsigned t = 0; t < 16; ++t)
        w[t] = LoadBe32(block + 4 * t);

    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
#define SHA1_LOADED(t) w[t]
#define SHA1_NEXT(t) Next(w, t)
    SHA1_FIVE(Choose, 0x5a827999, SHA1_LOADED, 0);
    SHA1_FIVE(Choose, 0x5a827999, SHA1_LOADED, 5);
    SHA1_FIVE(Choose, 0x5a827999, SHA1_LOADED, 10);
    // The first twenty rounds share one function and constant, but only sixteen words are loaded,
    // so this group of five is written out: word 15 from the block, 16 to 19 from the schedule.
    SHA1_ROUND(Choose, 0x5a827999, w[15], a, b, c, d, e);
    SHA1_ROUND(Choose, 0x5a827999, Next(w, 16), e, a, b, c, d);
    SHA1_ROUND(Choose, 0x5a827999, Next(w, 17), d, e, a, b, c);
    SHA1_ROUND(Choose, 0x5a827999, Next(w, 18), c, d, e, a, b);
    SHA1_ROUND(Choose, 0x5a827999, Next(w, 19), b, c, d, e, a);
    SHA1_FIVE(Parity, 0x6ed9eba1, SHA1_NEXT, 20);
    SHA1_FIVE(Parity, 0x6ed9eba1, SHA1_NEXT, 25);
    SHA1_FIVE(Parity, 0x6ed9eba1, SHA1_NEXT, 30);
    SHA1_FIVE(Parity, 0x6ed9eba1, SHA1_NEXT, 35);
    SHA1_FIVE(Majority, 0x8f1bbcdc, SHA1_NEXT, 40);
    SHA1_FIVE(Majority, 0x8f1bbcdc, SHA1_NEXT, 45);
    SHA1_FIVE(Majority, 0x8f1bbcdc, SHA1_NEXT, 50);
    SHA1_FIVE(Majority, 0x8f1bbcdc, SHA1_NEXT, 55);
    SHA1_FIVE(Parity, 0xca62c1d6, SHA1_NEXT, 60);
    SHA1_FIVE(Parity, 0xca62c1d6, SHA1_NEXT, 65);
    SHA1_FIVE(Parity, 0xca62c1d6, SHA1_NEXT, 70);
    SHA1_FIVE(Parity, 0xca62c1d6, SHA1_NEXT, 75);
#undef SHA1_LOADED
#undef SHA1_NEXT
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#undef SHA1_FIVE
#undef SHA1_ROUND

} // namespace

void CryptSha1Init(CryptSha1State* state, CryptSha1Digest* digest)
{
    ASSERT(digest);
    state->bitCount[0] = 0;
    state->bitCount[1] = 0;
    state->digest = digest;
    digest->h[0] = 0x67452301;
    digest->h[1] = 0xefcdab89;
    digest->h[2] = 0x98badcfe;
    digest->h[3] = 0x10325476;
    digest->h[4] = 0xc3d2e1f0;
}

void CryptSha1Update(CryptSha1State* state, const void* data, size_t bytes)
{
    ASSERT_MSG(data || !bytes, "buffer || !bytes");
    const uint8_t* src = (const uint8_t*)data;
    // The fill level comes from the old bit count, so it must be read before the count grows:
    // after 70 bytes the count is 560, and 560 >> 3 & 63 gives 6 waiting bytes.
    unsigned used = (state->bitCount[0] >> 3) & (CRYPT_SHA_BLOCK_BYTES - 1);
    const uint64_t bits =
        (uint64_t(state->bitCount[1]) << 32 | state->bitCount[0]) + uint64_t(bytes) * 8;
    state->bitCount[0] = uint32_t(bits);
    state->bitCount[1] = uint32_t(bits >> 32);

    if (used) {
        const size_t take =
            bytes < CRYPT_SHA_BLOCK_BYTES - used ? bytes : CRYPT_SHA_BLOCK_BYTES - used;
        memcpy(state->block + used, src, take);
        used += unsigned(take);
        src += take;
        bytes -= take;
        if (used < CRYPT_SHA_BLOCK_BYTES)
            return;
        Sha1Block(state->digest->h, state->block);
    }
    for (; bytes >= CRYPT_SHA_BLOCK_BYTES; bytes -= CRYPT_SHA_BLOCK_BYTES) {
        Sha1Block(state->digest->h, src);
        src += CRYPT_SHA_BLOCK_BYTES;
    }
    if (bytes)
        memcpy(state->block, src, bytes);
}

void CryptSha1Final(CryptSha1State* state)
{
    // The length is saved before padding, because the updates below add to bitCount; its high word
    // goes first, big-endian.
    uint8_t length[8];
    for (unsigned i = 0; i < 8; ++i)
        length[i] = uint8_t(state->bitCount[i < 4 ? 1 : 0] >> (8 * (3 - i % 4)));
    const uint8_t pad = 0x80;
    const uint8_t zeros[CRYPT_SHA_BLOCK_BYTES] = {};
    CryptSha1Update(state, &pad, 1);
    const unsigned used = (state->bitCount[0] >> 3) & (CRYPT_SHA_BLOCK_BYTES - 1);
    // Zeros run up to offset 56 so that the 8 length bytes end a block. A 3-byte message gives
    // used = 4 and fill = 52; a 60-byte one gives 61 and 59, which runs into a second block.
    const unsigned fill = used <= 56 ? 56 - used : 120 - used;
    CryptSha1Update(state, zeros, fill);
    CryptSha1Update(state, length, 8);
}
