/*
 * Does the arithmetic behind the connection handshake, the stream cipher and the account
 * credentials. A parameter block feeds MsgDhCompute, MsgDhGetConnKey cuts the shared value down to
 * a fixed-size key, and MsgCipherInit turns a key into RC4 state. The password functions stand
 * apart: PasswordHashCompute makes the kind of hash that PasswordProofCompute binds to two nonces.
 * Between calls, the parameter block in use and the random pool carry changing state; ciphers
 * belong to the caller.
 */
#include "net/msg/msgutil.h"

#include "base/crypt/crypt.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"

#include <cstring>

namespace {

// The default group: a 512-bit safe prime with generator 2, and the test
// realm's public value. Made by tools/realm/make-test-keys.py; a deployment
// sets its own block with MsgDhSetParams.
const uint32_t DEFAULT_PRIME[16] = {
    0xefe9f837, 0x2317829c, 0x4f317ddc, 0x27eb4abd, //
    0xe7edadb5, 0xb65db90b, 0x06473217, 0xd3571d2c, //
    0x5efaea43, 0x8b875b25, 0xc660a836, 0xac426a65, //
    0x2b5b3465, 0x0c54a1cd, 0x495d4469, 0xbea0eeca,
};
const uint32_t DEFAULT_SERVER_PUBLIC[16] = {
    0xdbecc5c8, 0x5db76eec, 0xac692069, 0x919b4095, //
    0x56bb8ce0, 0x599ec7df, 0x3f939a13, 0x3d8e293c, //
    0x482ab58e, 0xee04413b, 0xed7a6057, 0x91d0e417, //
    0x7609f225, 0x898491ea, 0xec42e822, 0x83273535,
};

// Block layout, little-endian: format at 0, generator at 4, prime at 8, server's public value at
// 72. The numbers are stored lowest word first, so the odd 0xefe9f837 is the prime's low word.
struct CDefaultParams
{
    uint8_t m_block[MSG_DH_PARAM_BYTES];
    CDefaultParams()
    {
        ByteStoreLe32(m_block, MSG_DH_FORMAT);
        ByteStoreLe32(m_block + 4, 2);
        for (unsigned i = 0; i < 16; ++i) {
            ByteStoreLe32(m_block + 8 + 4 * i, DEFAULT_PRIME[i]);
            ByteStoreLe32(m_block + 72 + 4 * i, DEFAULT_SERVER_PUBLIC[i]);
        }
    }
};

// Built on first use, so it is filled even for a caller that runs during static initialization.
// MsgDhSetParams overwrites this same buffer, so a pointer from MsgDhGetParams sees the new
// contents.
uint8_t* Params()
{
    static CDefaultParams s_params;
    return s_params.m_block;
}

uint8_t s_pool[20];

uint32_t Rotl(uint32_t v, unsigned bits)
{
    return v << bits | v >> (32 - bits);
}

} // namespace

const uint8_t* MsgDhGetParams(unsigned* bytes)
{
    if (bytes)
        *bytes = MSG_DH_PARAM_BYTES;
    return Params();
}

bool MsgDhIsBuiltInParams()
{
    // Compares contents, so setting a block equal to the default still counts as built in.
    static const CDefaultParams s_builtIn;
    return std::memcmp(Params(), s_builtIn.m_block, MSG_DH_PARAM_BYTES) == 0;
}

bool MsgDhCheckParams(unsigned bytes, const void* params)
{
    if (bytes != MSG_DH_PARAM_BYTES || !params)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(params);
    if (ByteLoadLe32(p) != MSG_DH_FORMAT || ByteLoadLe32(p + 4) < 2)
        return false;
    Bignum prime, value, two, primeLess1;
    BignumInit(&prime);
    BignumInit(&value);
    BignumInit(&two);
    BignumInit(&primeLess1);
    BignumSetBytes(&prime, MSG_DH_VALUE_BYTES, p + 8);
    BignumSetBytes(&value, MSG_DH_VALUE_BYTES, p + 72);
    BignumFromInt(&two, 2);
    // An odd modulus of at least 256 bits; 2 <= value < modulus - 1.
    bool ok = prime.Count() >= 8 && (prime[0] & 1);
    // Word 0 is touched only once the modulus is known to have words. In small numbers, modulus 23
    // becomes 22, and values 2 to 21 pass; 22 is refused because its powers are just 1 and 22.
    if (ok) {
        BignumCopy(&primeLess1, prime);
        primeLess1[0] &= ~1u; // odd: clearing bit 0 subtracts one
        ok = BignumCompare(value, two) >= 0 && BignumCompare(value, primeLess1) < 0;
    }
    BignumDestroy(&prime);
    BignumDestroy(&value);
    BignumDestroy(&two);
    BignumDestroy(&primeLess1);
    return ok;
}

bool MsgDhSetParams(unsigned bytes, const void* params)
{
    if (!MsgDhCheckParams(bytes, params)) {
        LOG_AT(2, "Net: key-exchange parameters refused (%u bytes)", bytes);
        return false;
    }
    // Reached only after the check, so a refused block leaves the previous one in force.
    std::memcpy(Params(), params, MSG_DH_PARAM_BYTES);
    return true;
}

// Raises the server's public value and the generator to the same secret exponent. With prime 23,
// generator 5, server secret 6 (public 8) and exponent 15, publicValue is 19 and shared is 2; the
// server gets 2 as well from 19^6 mod 23. The caller initializes both outputs; they are zero when
// the block is refused.
bool MsgDhCompute(unsigned paramBytes, const void* params, unsigned seedBytes, const void* seed,
                  Bignum* shared, Bignum* publicValue)
{
    BignumFromInt(shared, 0);
    BignumFromInt(publicValue, 0);
    if (!MsgDhCheckParams(paramBytes, params))
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(params);
    Bignum generator, prime, serverPublic, seedNum, exponent;
    BignumInit(&generator);
    BignumInit(&prime);
    BignumInit(&serverPublic);
    BignumInit(&seedNum);
    BignumInit(&exponent);
    BignumFromInt(&generator, ByteLoadLe32(p + 4));
    BignumSetBytes(&prime, MSG_DH_VALUE_BYTES, p + 8);
    BignumSetBytes(&serverPublic, MSG_DH_VALUE_BYTES, p + 72);
    BignumSetBytes(&seedNum, seedBytes, seed);
    BignumRandom(&exponent, MSG_DH_EXPONENT_BITS, &seedNum);
    BignumModExp(shared, serverPublic, exponent, prime);
    BignumModExp(publicValue, generator, exponent, prime);
    // The exponent and its seed are secrets: wipe them before freeing.
    for (unsigned i = 0; i < exponent.Count(); ++i)
        exponent[i] = 0;
    for (unsigned i = 0; i < seedNum.Count(); ++i)
        seedNum[i] = 0;
    BignumDestroy(&generator);
    BignumDestroy(&prime);
    BignumDestroy(&serverPublic);
    BignumDestroy(&seedNum);
    BignumDestroy(&exponent);
    return true;
}

void MsgDhGetConnKey(const Bignum& shared, uint8_t key[MSG_CONN_KEY_BYTES])
{
    // A shared value shorter than the key leaves zeros behind it: 12 bytes of data leave the last
    // 8 zero.
    std::memset(key, 0, MSG_CONN_KEY_BYTES);
    unsigned bytes = 0;
    const void* data = BignumGetData(shared, &bytes);
    if (bytes)
        std::memcpy(key, data, bytes < MSG_CONN_KEY_BYTES ? bytes : MSG_CONN_KEY_BYTES);
}

// The key is cut or zero-padded to the derivation's block size, and RC4 is keyed with the derived
// bytes, not the key itself.
void MsgCipherInit(MsgCipher* cipher, unsigned keyBytes, const void* key)
{
    ASSERT(cipher);
    uint8_t block[CRYPT_DERIVED_KEY_BYTES] = {};
    if (keyBytes > CRYPT_DERIVED_KEY_BYTES)
        keyBytes = CRYPT_DERIVED_KEY_BYTES;
    const uint8_t* src = static_cast<const uint8_t*>(key);
    for (unsigned i = 0; i < keyBytes; ++i)
        block[i] ^= src[i];
    uint8_t mixed[CRYPT_DERIVED_KEY_BYTES];
    CryptDeriveKeyBytes(CRYPT_DERIVED_KEY_BYTES, block, mixed);
    CryptRc4Init(&cipher->m_rc4, mixed, CRYPT_DERIVED_KEY_BYTES);
    std::memset(block, 0, sizeof(block));
    std::memset(mixed, 0, sizeof(mixed));
}

// Advances the RC4 stream by the given bytes, so both ends must process the same bytes in the same
// order; how they are split into calls does not matter. Each direction needs its own cipher.
void MsgCipherProcess(MsgCipher* cipher, unsigned bytes, const void* in, void* out)
{
    CryptRc4Process(&cipher->m_rc4, out, in, bytes);
}

// The buffer is input as well as output: its old contents stir the pool, then digest bytes are
// xored onto them, so the caller must have initialized it. With zero bytes only the pool is
// stirred.
void RandPoolFill(unsigned bytes, void* buffer)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const unsigned steps = bytes > 20 ? bytes : 20;
    if (bytes)
        for (unsigned step = 0; step < steps; ++step)
            s_pool[step % 20] ^= out[step % bytes];

    uint32_t w[5];
    for (unsigned i = 0; i < 5; ++i)
        w[i] = ByteLoadLe32(s_pool + 4 * i);
    w[0] ^= ExeTimeGetMs();
    w[1] ^= Rotl(w[0], 1);
    w[2] ^= uint32_t(ExeTimeGetSystemTime());
    w[3] ^= Rotl(w[0], 1);
    w[0] ^= uint32_t(ExeTimeGetCounter());
    w[1] ^= Rotl(w[0], 1);
    w[2] ^= uint32_t(ExeTimeGetCounter() >> 32);
    w[3] ^= Rotl(w[0], 1);
    // Clocks alone are guessable: the operating system's random source is
    // stirred in as well.
    Bignum fresh;
    BignumInit(&fresh);
    BignumSeedFromSystem(&fresh, 160);
    // 160 bits are five words; the count test covers a number that comes back with fewer.
    for (unsigned i = 0; i < 5 && i < fresh.Count(); ++i) {
        w[i] ^= fresh[i];
        fresh[i] = 0;
    }
    BignumDestroy(&fresh);
    for (unsigned i = 0; i < 5; ++i)
        ByteStoreLe32(s_pool + 4 * i, w[i]);

    CryptSha1Digest digest;
    CryptHash(CRYPT_SHA1, &digest, sizeof(s_pool), s_pool);
    uint8_t d[20];
    std::memcpy(d, &digest, sizeof(d));
    // At least 20 steps, so a short buffer still takes in the whole digest: with 4 bytes, byte 0
    // gets digest bytes 0, 4, 8, 12 and 16.
    if (bytes)
        for (unsigned step = 0; step < steps; ++step)
            out[step % bytes] ^= d[step % 20];
    // Folding the digest back in makes the next call start from a changed pool.
    for (unsigned i = 0; i < 20; ++i)
        s_pool[i] ^= d[i];
}

void RandPoolDword(uint32_t* value)
{
    RandPoolFill(sizeof(*value), value);
}

namespace {

// SHA-1 digest words are in host order; the standard byte order is
// big-endian per word.
void DigestToBytes(const CryptSha1Digest& digest, uint8_t out[20])
{
    uint32_t words[5];
    std::memcpy(words, &digest, sizeof(words));
    for (unsigned i = 0; i < 5; ++i) {
        // Shifts make the result independent of the host: 0x01020304 becomes 01 02 03 04.
        out[4 * i] = uint8_t(words[i] >> 24);
        out[4 * i + 1] = uint8_t(words[i] >> 16);
        out[4 * i + 2] = uint8_t(words[i] >> 8);
        out[4 * i + 3] = uint8_t(words[i]);
    }
}

// Returns the bytes written, without a terminator; null text gives 0. Only A to Z are lowered:
// "Ab" becomes 61 00 62 00 and returns 4. The output needs two bytes per allowed character.
unsigned Utf16Le(const char16_t* text, unsigned maxChars, bool lower, uint8_t* out)
{
    unsigned n = 0;
    for (; text && text[n] && n < maxChars; ++n) {
        char16_t c = text[n];
        if (lower && c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        out[2 * n] = uint8_t(c);
        out[2 * n + 1] = uint8_t(c >> 8);
    }
    return 2 * n;
}

} // namespace

// Hashes the password first and the lowered account name second, so the name's ASCII case does not
// matter but the password's does. The limits of 100 and 63 characters match the buffers; anything
// beyond them is ignored.
void PasswordHashCompute(const char16_t* accountName, const char16_t* password, uint8_t hash[20])
{
    uint8_t pass[200];
    uint8_t name[126];
    unsigned bytes[2] = {Utf16Le(password, 100, false, pass), Utf16Le(accountName, 63, true, name)};
    const void* data[2] = {pass, name};
    CryptSha1Digest digest;
    CryptHashBuffers(CRYPT_SHA1, &digest, 2, bytes, data);
    DigestToBytes(digest, hash);
    MemWipe(pass, sizeof(pass));
    MemWipe(&digest, sizeof(digest));
}

// SHA-1 over 28 bytes: nonceA, nonceB, then the password hash. Whoever checks the proof needs the
// same hash and the same nonce order.
void PasswordProofCompute(uint32_t nonceA, uint32_t nonceB, const uint8_t hash[20],
                          uint8_t proof[20])
{
    uint8_t block[28];
    ByteStoreLe32(block, nonceA);
    ByteStoreLe32(block + 4, nonceB);
    std::memcpy(block + 8, hash, 20);
    CryptSha1Digest digest;
    CryptHash(CRYPT_SHA1, &digest, sizeof(block), block);
    DigestToBytes(digest, proof);
}
