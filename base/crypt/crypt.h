// Hashes and RC4 keys behind one small interface chosen by algorithm number.
#pragma once

#include "base/crypt/cryptrc4.h"
#include "base/crypt/cryptsha.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"

// Algorithm numbers.
const unsigned CRYPT_SHA1 = 0;   // CryptHash, CryptHashBuffers
const unsigned CRYPT_SHA256 = 1; // CryptHash, CryptHashBuffers
const unsigned CRYPT_RC4 = 2;    // CryptKeyCreate, CryptKeyDerive

// Digest of one buffer: a CryptSha1Digest (five host-order words) for
// CRYPT_SHA1, 32 standard bytes for CRYPT_SHA256.
void CryptHash(unsigned algorithm, void* digest, unsigned bytes, const void* data);
// Digest of the concatenation of count buffers, in order.
void CryptHashBuffers(unsigned algorithm, void* digest, unsigned count, const unsigned* bytes,
                      const void* const* data);

// A key stream behind a handle of type "HCryptKey" (access key "cryp").
HANDLE_DECLARE(HCryptKey);

class CCryptKey : public CRefObj
{
  public:
    // output = input XOR the next bytes of the key stream; the output's
    // count becomes bytes.
    virtual void Process(TArray<uint8_t>* output, unsigned bytes, const void* input) = 0;
};

// A new key whose stream starts at its first byte (CRYPT_RC4; a key of at
// least one byte). Closing the handle (HandleClose) destroys the key.
HCryptKey CryptKeyCreate(unsigned algorithm, unsigned bytes, const void* data);
// Sets output to bytes bytes of input XOR the key stream, which continues
// where the previous call on this key stopped. Input and output do not
// overlap unless they are the same bytes.
void CryptKeyApply(HCryptKey key, TArray<uint8_t>* output, unsigned bytes, const void* input);
// Sets output to the 20 bytes of key material derived from a seed (CRYPT_RC4).
void CryptKeyDerive(unsigned algorithm, unsigned bytes, const void* seed, TArray<uint8_t>* output);

// The constants of the key-mixing steps of CryptKeyDerive. They must match
// wherever the derived keys are used (the enciphered text records), so they
// are a setting: start-up may load other values before any key is derived.
struct CryptDeriveConstants
{
    uint32_t addends[5];
    uint32_t masks[5];
};
void CryptSetDeriveConstants(const CryptDeriveConstants& constants);
const CryptDeriveConstants& CryptGetDeriveConstants();

// The 20 bytes of key material CryptKeyDerive makes from a seed.
const unsigned CRYPT_DERIVED_KEY_BYTES = 20;
void CryptDeriveKeyBytes(unsigned bytes, const void* seed, uint8_t key[CRYPT_DERIVED_KEY_BYTES]);
