// SHA-1 and SHA-256 (FIPS 180) as running hashes.
//
// The SHA-1 digest is kept as five 32-bit words h0..h4 in the machine's own
// byte order (not the standard's big-endian bytes); whoever sends or
// compares it as bytes uses that layout. The SHA-256 digest is the
// standard's 32 bytes.
#pragma once

#include "base/rtl/rtlcore.h"

const unsigned CRYPT_SHA1_DIGEST_BYTES = 20;
const unsigned CRYPT_SHA256_DIGEST_BYTES = 32;
const unsigned CRYPT_SHA_BLOCK_BYTES = 64;

struct CryptSha1Digest
{
    uint32_t h[5];
};

// The caller's digest words serve as the chaining state while hashing.
struct CryptSha1State
{
    uint32_t bitCount[2]; // message length in bits, low word first
    uint8_t block[CRYPT_SHA_BLOCK_BYTES];
    CryptSha1Digest* digest;
};

void CryptSha1Init(CryptSha1State* state, CryptSha1Digest* digest);
void CryptSha1Update(CryptSha1State* state, const void* data, size_t bytes);
void CryptSha1Final(CryptSha1State* state);

struct CryptSha256State
{
    uint64_t bitCount;
    unsigned blockBytes; // bytes waiting in block
    uint32_t h[8];
    uint8_t block[CRYPT_SHA_BLOCK_BYTES];
};

void CryptSha256Init(CryptSha256State* state);
void CryptSha256Update(CryptSha256State* state, const void* data, size_t bytes);
void CryptSha256Final(CryptSha256State* state, uint8_t digest[CRYPT_SHA256_DIGEST_BYTES]);
