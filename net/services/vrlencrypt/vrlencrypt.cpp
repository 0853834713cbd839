/*
 * Encrypts an account and password pair under an RSA public key kept in file-wide state. Setting
 * or resetting the key fills that state, and each function that reads it first calls EnsureKey, so
 * no set-up call is needed. VrlEncryptCredentials lays out one 256-byte block, masks it through
 * Mgf1Sha1Mask, which hashes through Sha1Bytes, and raises the result to the public exponent with
 * Bignum. The key and the block's numbers are little-endian, while the block itself and the
 * ciphertext are big-endian.
 */
#include "net/services/vrlencrypt/vrlencrypt.h"

#include "base/crypt/bignum.h"
#include "base/crypt/cryptsha.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "net/msg/msgutil.h"

#include <cstring>

namespace {

// The built-in key is the test realm's (tools/realm/realmrsa.cpp holds the
// private half); a deployment sets the real server's key.
const uint32_t DEFAULT_MODULUS[VRL_MODULUS_BYTES / 4] = {
    0x978056e1, 0x20c1e9f4, 0x1c401c66, 0x3282d310, 0xafaaece2, 0x0cf1d556, 0xc35626fe, 0x69459b1c,
    0xae776b8b, 0x57d0d5fc, 0x6cd46913, 0xe5007570, 0xcd227d0a, 0x3f842c4d, 0xc7e8aabf, 0xd1bc6e4d,
    0x872c891d, 0x17293719, 0x9227f7fc, 0x01758c6b, 0xd2897776, 0x00b6ff4a, 0x21c928b8, 0x761d18b2,
    0xd50978c4, 0x6eb1f3b8, 0x5aabc805, 0xb73d8102, 0xf7b05971, 0x850f8134, 0x97e1e85f, 0x26aedcd0,
    0x9fa856ee, 0x237dc3d6, 0x9c832b0b, 0xd45f8638, 0xf843f0f7, 0x0580a158, 0xd670b959, 0x72de6637,
    0xa94dde6a, 0x1eb107ea, 0x10396b00, 0xcad520c6, 0x1893c69d, 0x62a7bd1d, 0xe3d574d5, 0x8b80dd9a,
    0x33ef1826, 0x845c91c8, 0x4f9bb523, 0x31789de8, 0xf591c223, 0x2069876e, 0xd79bc1fa, 0x209cc97c,
    0x2931e427, 0xce2e4bb3, 0x2fa54bc4, 0xd0d8a3f9, 0x563eb44b, 0x8811dffb, 0x7d789994, 0xbf1e0af9,
};

// Lowest byte first. This and s_exponent hold a key only once s_loaded is true.
uint8_t s_modulus[VRL_MODULUS_BYTES];
uint32_t s_exponent;
bool s_loaded;

void EnsureKey()
{
    // VrlSetPublicKey sets the flag too, so an installed key is not overwritten here.
    if (s_loaded)
        return;
    // Each word is stored low byte first: 0x11223344 would become 44 33 22 11.
    for (unsigned i = 0; i < arrsize(DEFAULT_MODULUS); ++i)
        for (unsigned b = 0; b < 4; ++b)
            s_modulus[i * 4 + b] = uint8_t(DEFAULT_MODULUS[i] >> (8 * b));
    s_exponent = VRL_DEFAULT_EXPONENT;
    s_loaded = true;
}

// Hashes a followed by b as one message, without joining them in memory; b may be null when bBytes
// is 0.
void Sha1Bytes(const void* a, unsigned aBytes, const void* b, unsigned bBytes,
               uint8_t out[VRL_HASH_BYTES])
{
    CryptSha1Digest digest;
    CryptSha1State state;
    CryptSha1Init(&state, &digest);
    CryptSha1Update(&state, a, aBytes);
    if (bBytes)
        CryptSha1Update(&state, b, bBytes);
    CryptSha1Final(&state);
    // The standard's byte order: each word big-endian.
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned k = 0; k < 4; ++k)
            out[i * 4 + k] = uint8_t(digest.h[i] >> (24 - 8 * k));
}

} // namespace

bool VrlSetPublicKey(const uint8_t modulus[VRL_MODULUS_BYTES], uint32_t exponent)
{
    // The top bit of the last byte makes the modulus a full 2,048 bits long, which keeps every
    // padded block, whose first byte is zero, below it.
    if (!(modulus[VRL_MODULUS_BYTES - 1] & 0x80) || !(modulus[0] & 1) || exponent < 3 ||
        !(exponent & 1)) {
        LogMsg(2, "Credential key refused: not a 2048-bit RSA public key");
        return false;
    }
    std::memcpy(s_modulus, modulus, VRL_MODULUS_BYTES);
    s_exponent = exponent;
    s_loaded = true;
    return true;
}

void VrlResetPublicKey()
{
    // With the flag cleared, EnsureKey copies the built-in key over the current one.
    s_loaded = false;
    EnsureKey();
}

bool VrlIsBuiltInKey()
{
    EnsureKey();
    // The modulus bytes decide, not how they were installed: setting the built-in modulus
    // explicitly still answers true.
    for (unsigned i = 0; i < arrsize(DEFAULT_MODULUS); ++i)
        for (unsigned b = 0; b < 4; ++b)
            if (s_modulus[i * 4 + b] != uint8_t(DEFAULT_MODULUS[i] >> (8 * b)))
                return false;
    return true;
}

void VrlGetPublicKey(uint8_t modulus[VRL_MODULUS_BYTES], uint32_t* exponent)
{
    EnsureKey();
    std::memcpy(modulus, s_modulus, VRL_MODULUS_BYTES);
    *exponent = s_exponent;
}

void Mgf1Sha1Mask(const void* seed, unsigned seedBytes, void* target, unsigned targetBytes)
{
    uint8_t* out = static_cast<uint8_t*>(target);
    // Block number counter of the mask is SHA-1 of the seed and the big-endian counter. A 235-byte
    // target takes eleven whole digests (220 bytes) and 15 bytes of a twelfth.
    for (uint32_t counter = 0; targetBytes; ++counter) {
        const uint8_t c[4] = {uint8_t(counter >> 24), uint8_t(counter >> 16), uint8_t(counter >> 8),
                              uint8_t(counter)};
        uint8_t digest[VRL_HASH_BYTES];
        Sha1Bytes(seed, seedBytes, c, sizeof(c), digest);
        const unsigned n = targetBytes < VRL_HASH_BYTES ? targetBytes : VRL_HASH_BYTES;
        for (unsigned i = 0; i < n; ++i)
            out[i] ^= digest[i];
        out += n;
        targetBytes -= n;
    }
}

unsigned VrlEncryptCredentials(unsigned dstBytes, void* dst, const char16_t* account,
                               const char16_t* password)
{
    EnsureKey();
    const unsigned k = VRL_MODULUS_BYTES;
    if (dstBytes < k)
        return 0;
    const unsigned accountBytes = StrUtf8Bytes(account) - 1;
    const unsigned passwordBytes = StrUtf8Bytes(password) - 1;
    // The one is the colon: "bob" and "secret" give 3 + 1 + 6 = 10 bytes.
    const unsigned textBytes = accountBytes + 1 + passwordBytes;
    if (textBytes > VRL_MAX_TEXT_BYTES)
        return 0;

    // EM = 0x00 || seed || DB, DB = lHash || zeros || 0x01 || text.
    uint8_t em[k] = {};
    uint8_t* seed = em + 1;
    uint8_t* db = em + 1 + VRL_HASH_BYTES;
    const unsigned dbBytes = k - 1 - VRL_HASH_BYTES;
    Sha1Bytes("", 0, nullptr, 0, db);
    // The text ends flush with the block. Ten bytes start at em[246], with the 0x01 marker at
    // em[245] and zeros from em[41] to em[244]; at the full 214 bytes the marker sits at em[41]
    // and no zeros remain.
    uint8_t* text = em + k - textBytes;
    text[-1] = 0x01;
    char utf8[VRL_MAX_TEXT_BYTES + 4];
    StrToUtf8(utf8, account, accountBytes + 1);
    // Written after the account's copy, whose extra byte of room falls on this position.
    utf8[accountBytes] = ':';
    StrToUtf8(utf8 + accountBytes + 1, password, passwordBytes + 1);
    std::memcpy(text, utf8, textBytes);
    std::memset(utf8, 0, sizeof(utf8));
    // The seed bytes are still zero, so the XOR leaves the pool's output itself. A fresh seed
    // makes equal credentials encrypt differently each time.
    RandPoolFill(VRL_HASH_BYTES, seed);
    // The order matters: db is masked with the plain seed, then the seed with the masked db. The
    // receiver undoes the two steps in reverse.
    Mgf1Sha1Mask(seed, VRL_HASH_BYTES, db, dbBytes);
    Mgf1Sha1Mask(db, dbBytes, seed, VRL_HASH_BYTES);

    // c = m ^ e mod n, all numbers little-endian inside.
    uint8_t le[k];
    for (unsigned i = 0; i < k; ++i)
        le[i] = em[k - 1 - i];
    std::memset(em, 0, sizeof(em));
    Bignum m, e, n, c;
    BignumInit(&m);
    BignumInit(&e);
    BignumInit(&n);
    BignumInit(&c);
    BignumSetBytes(&m, k, le);
    std::memset(le, 0, sizeof(le));
    BignumFromInt(&e, s_exponent);
    BignumSetBytes(&n, k, s_modulus);
    BignumModExp(&c, m, e, n);
    unsigned cBytes = 0;
    const uint8_t* cData = static_cast<const uint8_t*>(BignumGetData(c, &cBytes));
    uint8_t* out = static_cast<uint8_t*>(dst);
    // The number may have fewer than 256 bytes; those it lacks stay zero at the front. With 255
    // bytes, out[0] remains 0.
    std::memset(out, 0, k);
    for (unsigned i = 0; i < cBytes && i < k; ++i)
        out[k - 1 - i] = cData[i];
    // Wipe the message's number before its storage goes back.
    if (m.Count())
        std::memset(const_cast<void*>(BignumGetData(m, &cBytes)), 0, cBytes);
    BignumDestroy(&m);
    BignumDestroy(&e);
    BignumDestroy(&n);
    BignumDestroy(&c);
    return k;
}
