// The RC4 key stream.
#pragma once

#include "base/rtl/rtlcore.h"

struct CryptRc4
{
    uint8_t i;
    uint8_t j;
    uint8_t s[256];
};

// Key set-up: S = identity, then j += S[n] + key[n mod length], swap S[n], S[j].
void CryptRc4Init(CryptRc4* rc4, const void* key, unsigned bytes);
// output = input XOR the next bytes of the stream (output may be input).
void CryptRc4Process(CryptRc4* rc4, void* output, const void* input, size_t bytes);
