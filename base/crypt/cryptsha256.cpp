/*
 * Computes SHA-256 over a message given in pieces, with the running state held wholly in the
 * caller's CryptSha256State. Init sets the chaining words and empties the block; Update feeds
 * 64-byte blocks to Sha256Block, which adds each block's result into h; Final pads, then writes h
 * out as bytes. Between calls blockBytes stays below 64, since a block that fills is hashed at
 * once. Final leaves the padded state behind, so another message needs Init first.
 */
#include "base/crypt/cryptsha.h"

#include <cstring>

namespace {

const uint32_t s_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t Rotr(uint32_t v, unsigned bits)
{
    return v >> bits | v << (32 - bits);
}

// The message schedule is a rolling window of 16 words (word t replaces
// word t - 16), and the rounds are unrolled with the eight working
// variables renamed from round to round instead of moved.
inline uint32_t Cryptsha256Next(uint32_t w[16], unsigned t)
{
    // The slots used lie 15, 2, 7 and 16 words back: for t = 16 they are 1, 14, 9 and 0, and slot
    // 0 then takes the new word. Each t from 16 to 63 must be asked for once and in order.
    const uint32_t w15 = w[(t + 1) & 15];
    const uint32_t w2 = w[(t + 14) & 15];
    const uint32_t s0 = Rotr(w15, 7) ^ Rotr(w15, 18) ^ (w15 >> 3);
    const uint32_t s1 = Rotr(w2, 17) ^ Rotr(w2, 19) ^ (w2 >> 10);
    const uint32_t word = w[t & 15] + s0 + w[(t + 9) & 15] + s1;
    w[t & 15] = word;
    return word;
}

// Only d and h are assigned; the next round passes the names moved by one, so it reads h as its a
// and d as its e. The word argument is expanded once, as Cryptsha256Next overwrites a slot on each
// call. The term g ^ (e & (f ^ g)) takes the bit of f where e has a 1 and of g elsewhere, and the
// last term of temp2 is the bitwise majority of a, b and c.
#define SHA256_ROUND(t, word, a, b, c, d, e, f, g, h)                                           \
    do {                                                                                       \
        const uint32_t temp1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) +                  \
                               (g ^ (e & (f ^ g))) + s_k[t] + (word);                          \
        const uint32_t temp2 =                                                                 \
            (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) | (c & (a | b)));              \
        d += temp1;                                                                            \
        h = temp1 + temp2;                                                                     \
    } while (0)

// After eight rounds the names are back where they began, so uses can follow one another without
// moving any variable.
#define SHA256_EIGHT(t, word)                                                                   \
    do {                                                                                       \
        SHA256_ROUND(t, word(t), a, b, c, d, e, f, g, h);                                      \
        SHA256_ROUND(t + 1, word(t + 1), h, a, b, c, d, e, f, g);                              \
        SHA256_ROUND(t + 2, word(t + 2), g, h, a, b, c, d, e, f);                              \
        SHA256_ROUND(t + 3, word(t + 3), f, g, h, a, b, c, d, e);                              \
        SHA256_ROUND(t + 4, word(t + 4), e, f, g, h, a, b, c, d);                              \
        SHA256_ROUND(t + 5, word(t + 5), d, e, f, g, h, a, b, c);                              \
        SHA256_ROUND(t + 6, word(t + 6), c, d, e, f, g, h, a, b);                              \
        SHA256_ROUND(t + 7, word(t + 7), b, c, d, e, f, g, h, a);                              \
    } while (0)

void Sha256Block(uint32_t state[8], const uint8_t* block)
{
    uint32_t w[16];
    for (unsigned t = 0; t < 16; ++t) {
        const uint8_t* p = block + 4 * t;
        // Shifts read the word big-endian on any machine: bytes 0x61, 0x62, 0x63, 0x80 give
        // 0x61626380.
        w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#define SHA256_LOADED(t) w[t]
#define SHA256_NEXT(t) Cryptsha256Next(w, t)
    SHA256_EIGHT(0, SHA256_LOADED);
    SHA256_EIGHT(8, SHA256_LOADED);
    SHA256_EIGHT(16, SHA256_NEXT);
    SHA256_EIGHT(24, SHA256_NEXT);
    SHA256_EIGHT(32, SHA256_NEXT);
    SHA256_EIGHT(40, SHA256_NEXT);
    SHA256_EIGHT(48, SHA256_NEXT);
    SHA256_EIGHT(56, SHA256_NEXT);
#undef SHA256_LOADED
#undef SHA256_NEXT
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#undef SHA256_EIGHT
#undef SHA256_ROUND

} // namespace

void CryptSha256Init(CryptSha256State* state)
{
    static const uint32_t s_initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    state->bitCount = 0;
    state->blockBytes = 0;
    memcpy(state->h, s_initial, sizeof(s_initial));
}

void CryptSha256Update(CryptSha256State* state, const void* data, size_t bytes)
{
    ASSERT_MSG(data || !bytes, "buffer || !bytes");
    const uint8_t* src = (const uint8_t*)data;
    state->bitCount += uint64_t(bytes) * 8;

    // Whole blocks straight from the caller's data; only ragged edges are copied.
    if (state->blockBytes) {
        const size_t room = CRYPT_SHA_BLOCK_BYTES - state->blockBytes;
        const size_t take = bytes < room ? bytes : room;
        memcpy(state->block + state->blockBytes, src, take);
        state->blockBytes += unsigned(take);
        src += take;
        bytes -= take;
        // Without this return a partly filled block would be hashed: 10 waiting bytes and 20 new
        // ones make 30, which stay in block until more arrive.
        if (state->blockBytes < CRYPT_SHA_BLOCK_BYTES)
            return;
        Sha256Block(state->h, state->block);
        state->blockBytes = 0;
    }
    for (; bytes >= CRYPT_SHA_BLOCK_BYTES; bytes -= CRYPT_SHA_BLOCK_BYTES) {
        Sha256Block(state->h, src);
        src += CRYPT_SHA_BLOCK_BYTES;
    }
    // The block is empty here, never begun or just hashed above, so a tail of 1 to 63 bytes goes
    // to its start.
    if (bytes) {
        memcpy(state->block, src, bytes);
        state->blockBytes = unsigned(bytes);
    }
}

void CryptSha256Final(CryptSha256State* state, uint8_t digest[CRYPT_SHA256_DIGEST_BYTES])
{
    ASSERT(digest);
    // The length is taken before padding, since Update counts the pad bytes too.
    const uint64_t bits = state->bitCount;
    uint8_t length[8];
    for (unsigned i = 0; i < 8; ++i)
        length[i] = uint8_t(bits >> (56 - 8 * i));
    const uint8_t pad = 0x80;
    const uint8_t zeros[CRYPT_SHA_BLOCK_BYTES] = {};
    CryptSha256Update(state, &pad, 1);
    const unsigned used = state->blockBytes;
    // The count in used already includes the 0x80 byte. For used = 4, 52 zeros and the length
    // complete the block; for used = 61, 59 zeros finish it and fill 56 bytes of the next.
    CryptSha256Update(state, zeros, used <= 56 ? 56 - used : 120 - used);
    CryptSha256Update(state, length, 8);
    for (unsigned i = 0; i < 8; ++i) {
        digest[4 * i + 0] = uint8_t(state->h[i] >> 24);
        digest[4 * i + 1] = uint8_t(state->h[i] >> 16);
        digest[4 * i + 2] = uint8_t(state->h[i] >> 8);
        digest[4 * i + 3] = uint8_t(state->h[i]);
    }
}
