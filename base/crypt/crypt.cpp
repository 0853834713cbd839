/*
 * Routes calls to the hash and RC4 code by algorithm number, and mixes seeds into RC4 key
 * material. CryptKeyDerive turns a seed into 20 bytes that can be handed to CryptKeyCreate; the
 * handle it returns goes to CryptKeyApply, and each apply advances the same stream. The hash
 * entries keep their running state on the stack, so nothing carries over between calls. The
 * derivation constants are shared by the whole program, and changing them changes the keys derived
 * afterwards. A number that a switch does not list ends the process.
 */
#include "base/crypt/crypt.h"

namespace {

CryptDeriveConstants s_deriveConstants = {
    {0x7d3a91c5, 0x2b8e4f06, 0xc1956ad3, 0x46f02b7e, 0x93d8c14a},
    {0x0f1e2d3c, 0xa5c3e187, 0x5b7d9f31, 0xe2c4a698, 0x3f6e8d2b},
};

inline uint32_t Rotl(uint32_t v, unsigned bits)
{
    return v << bits | v >> (32 - bits);
}

class CCryptKeyRc4 : public CCryptKey
{
  public:
    CCryptKeyRc4(unsigned bytes, const void* data) { CryptRc4Init(&m_rc4, data, bytes); }

    // Each call moves m_rc4 on by bytes, so data split over several calls gives the same result as
    // one call, provided the pieces come in stream order.
    void Process(TArray<uint8_t>* output, unsigned bytes, const void* input) override
    {
        ASSERT(output);
        output->SetCount(bytes);
        CryptRc4Process(&m_rc4, output->Ptr(), input, bytes);
    }

  private:
    CryptRc4 m_rc4;
};

} // namespace

HCryptKey CryptKeyCreate(unsigned algorithm, unsigned bytes, const void* data)
{
    switch (algorithm) {
        case CRYPT_RC4:
            ASSERT(bytes);
            ASSERT(data);
            return HandleCreate<HCryptKey>(new CCryptKeyRc4(bytes, data), "HCryptKey",
                                           HANDLE_KEY_CRYPT_KEY);
            // The macro supplies its own default label, so the return above ends the RC4 case and
            // only other numbers get here.
            DEFAULT_FATAL(algorithm);
    }
}

void CryptKeyApply(HCryptKey key, TArray<uint8_t>* output, unsigned bytes, const void* input)
{
    CCryptKey* object = static_cast<CCryptKey*>(HandleLookup(key, HANDLE_KEY_CRYPT_KEY));
    ASSERT(object);
    object->Process(output, bytes, input);
}

void CryptKeyDerive(unsigned algorithm, unsigned bytes, const void* seed, TArray<uint8_t>* output)
{
    ASSERT(output);
    switch (algorithm) {
        case CRYPT_RC4:
            output->SetCount(CRYPT_DERIVED_KEY_BYTES);
            CryptDeriveKeyBytes(bytes, seed, output->Ptr());
            break;
            DEFAULT_FATAL(algorithm);
    }
}

void CryptHash(unsigned algorithm, void* digest, unsigned bytes, const void* data)
{
    CryptHashBuffers(algorithm, digest, 1, &bytes, &data);
}

void CryptHashBuffers(unsigned algorithm, void* digest, unsigned count, const unsigned* bytes,
                      const void* const* data)
{
    ASSERT(digest);
    ASSERT(bytes || !count);
    ASSERT(data || !count);
    switch (algorithm) {
        case CRYPT_SHA1: {
            // The SHA-1 state works directly in the caller's digest words, so digest must be
            // aligned for uint32_t and must not overlap the input buffers.
            CryptSha1State state;
            CryptSha1Init(&state, (CryptSha1Digest*)digest);
            for (unsigned i = 0; i < count; ++i)
                CryptSha1Update(&state, data[i], bytes[i]);
            CryptSha1Final(&state);
            break;
        }
        case CRYPT_SHA256: {
            CryptSha256State state;
            CryptSha256Init(&state);
            for (unsigned i = 0; i < count; ++i)
                CryptSha256Update(&state, data[i], bytes[i]);
            CryptSha256Final(&state, (uint8_t*)digest);
            break;
        }
            DEFAULT_FATAL(algorithm);
    }
}

void CryptSetDeriveConstants(const CryptDeriveConstants& constants)
{
    s_deriveConstants = constants;
}

const CryptDeriveConstants& CryptGetDeriveConstants()
{
    return s_deriveConstants;
}

void CryptDeriveKeyBytes(unsigned bytes, const void* seed, uint8_t key[CRYPT_DERIVED_KEY_BYTES])
{
    ASSERT(bytes);
    ASSERT(seed);
    const uint8_t* src = (const uint8_t*)seed;

    // Repeat the seed over the 20 bytes; fold any longer seed in.
    for (unsigned n = 0; n < CRYPT_DERIVED_KEY_BYTES; ++n)
        key[n] = src[n % bytes];
    // A 22-byte seed XORs its bytes 20 and 21 into key[0] and key[1]; a 3-byte seed skips this
    // loop, already laid out as bytes 0, 1, 2, 0, 1 and so on.
    for (unsigned n = CRYPT_DERIVED_KEY_BYTES; n < bytes; ++n)
        key[n % CRYPT_DERIVED_KEY_BYTES] ^= src[n];

    uint32_t w[5];
    for (unsigned i = 0; i < 5; ++i)
        w[i] = uint32_t(key[4 * i]) | uint32_t(key[4 * i + 1]) << 8 |
               uint32_t(key[4 * i + 2]) << 16 | uint32_t(key[4 * i + 3]) << 24;

    // Five steps of the shape of a SHA-1 round: every word is replaced.
    const CryptDeriveConstants& k = s_deriveConstants;
    uint32_t a = w[0], b = w[1], c = w[2], d = w[3], e = w[4];
    for (unsigned step = 0; step < 5; ++step) {
        const uint32_t choice = (b & c) | (~b & d);
        // After the fifth step e holds the first t rotated by 30 and a holds the last t. Unlike in
        // a SHA-1 block, the starting words are not added back.
        const uint32_t t = Rotl(a, 5) + (choice ^ k.masks[step]) + e + k.addends[step];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    w[0] = a;
    w[1] = b;
    w[2] = c;
    w[3] = d;
    w[4] = e;

    for (unsigned i = 0; i < 5; ++i) {
        key[4 * i] = uint8_t(w[i]);
        key[4 * i + 1] = uint8_t(w[i] >> 8);
        key[4 * i + 2] = uint8_t(w[i] >> 16);
        key[4 * i + 3] = uint8_t(w[i] >> 24);
    }
}
