/*
 * Keeps an RC4 permutation and its two indices: set-up shuffles it with the key, and processing
 * XORs stream bytes onto data while shuffling on, so successive calls continue one stream.
 */
#include "base/crypt/cryptrc4.h"

void CryptRc4Init(CryptRc4* rc4, const void* key, unsigned bytes)
{
    ASSERT(bytes);
    ASSERT(key);
    const uint8_t* k = (const uint8_t*)key;
    for (unsigned n = 0; n < 256; ++n)
        rc4->s[n] = uint8_t(n);
    uint8_t j = 0;
    for (unsigned n = 0; n < 256; ++n) {
        j = uint8_t(j + rc4->s[n] + k[n % bytes]);
        const uint8_t t = rc4->s[n];
        rc4->s[n] = rc4->s[j];
        rc4->s[j] = t;
    }
    rc4->i = 0;
    rc4->j = 0;
}

void CryptRc4Process(CryptRc4* rc4, void* output, const void* input, size_t bytes)
{
    ASSERT(output || !bytes);
    ASSERT(input || !bytes);
    const uint8_t* in = (const uint8_t*)input;
    uint8_t* out = (uint8_t*)output;
    uint8_t i = rc4->i;
    uint8_t j = rc4->j;
    uint8_t* s = rc4->s;
    for (size_t n = 0; n < bytes; ++n) {
        i = uint8_t(i + 1);
        const uint8_t si = s[i];
        j = uint8_t(j + si);
        const uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        // The swap leaves the sum si + sj unchanged, so the values saved before it still pick the
        // stream byte.
        out[n] = in[n] ^ s[uint8_t(si + sj)];
    }
    rc4->i = i;
    rc4->j = j;
}
