#include "base/crypt/cryptsha.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t v, unsigned bits)
{
    return v << bits | v >> (32 - bits);
}

inline uint32_t LoadBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void Sha1Block(uint32_t h[5], const uint8_t* block)
{
    uint32_t w[80];
    for (unsigned t = 0; t < 16; ++t)
        w[t] = LoadBe32(block + 4 * t);
    for (unsigned t = 16; t < 80; ++t)
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
        const uint32_t temp = Rotl(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    };
    for (unsigned t = 0; t < 20; ++t)
        step((b & c) | (~b & d), 0x5a827999, w[t]);
    for (unsigned t = 20; t < 40; ++t)
        step(b ^ c ^ d, 0x6ed9eba1, w[t]);
    for (unsigned t = 40; t < 60; ++t)
        step((b & c) | (b & d) | (c & d), 0x8f1bbcdc, w[t]);
    for (unsigned t = 60; t < 80; ++t)
        step(b ^ c ^ d, 0xca62c1d6, w[t]);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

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
    uint8_t length[8];
    for (unsigned i = 0; i < 8; ++i)
        length[i] = uint8_t(state->bitCount[i < 4 ? 1 : 0] >> (8 * (3 - i % 4)));
    const uint8_t pad = 0x80;
    const uint8_t zeros[CRYPT_SHA_BLOCK_BYTES] = {};
    CryptSha1Update(state, &pad, 1);
    const unsigned used = (state->bitCount[0] >> 3) & (CRYPT_SHA_BLOCK_BYTES - 1);
    const unsigned fill = used <= 56 ? 56 - used : 120 - used;
    CryptSha1Update(state, zeros, fill);
    CryptSha1Update(state, length, 8);
}
