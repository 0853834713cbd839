/*
 * Seals a game token on the service's side and opens it on the library's side. PortalBoxSeal and
 * PortalBoxOpen each derive the same three X25519 secrets from opposite key halves; PortalboxKeys
 * turns these through HKDF into one key for the stream and one for the tag. The token is XORed
 * with the stream, and the tag covers both public keys, the context and the ciphertext. The order
 * of secrets, salt and tagged parts is therefore part of the format: both sides must change
 * together. The code keeps no state between calls.
 */
#include "platform/portal/portalbox.h"

#include "base/crypt/cryptsha.h"

#include <cstring>

// PortalRequestGameToken passes this to PortalBoxOpen as serviceKeyPublic, so a token opens only
// if PortalBoxSeal was given the matching secret as serviceKey.
const uint8_t PORTAL_BOX_SERVICE_KEY[PORTAL_BOX_KEY_BYTES] = {
    0xe7, 0xd0, 0x46, 0x5c, 0xd0, 0x5b, 0xa7, 0x52, 0x37, 0x29, 0xba, 0x83, 0x09, 0x3d, 0x2f, 0xf0,
    0x99, 0x3c, 0x21, 0x76, 0xea, 0xe8, 0xd4, 0x8b, 0x76, 0x02, 0x1a, 0x75, 0x98, 0x85, 0x79, 0x36,
};

namespace {

const char PORTALBOX_INFO[] = "portal game token";

// Field elements of GF(2^255 - 19): sixteen limbs of 16 bits, carried
// lazily in 64-bit words.
typedef int64_t CPortalboxField[16];

// Moves each limb's excess over 16 bits into the next. Limb 15 wraps to limb 0 times 38, because
// 2^256 is 38 modulo 2^255 - 19: a limb 15 of 65536 becomes 0 and adds 38 to limb 0. The 2^16
// added first is taken back as c - 1. One pass can leave a limb slightly out of range, so callers
// repeat it.
void PortalboxCarry(CPortalboxField o)
{
    for (int i = 0; i < 16; ++i) {
        o[i] += int64_t(1) << 16;
        const int64_t c = o[i] >> 16;
        o[(i + 1) * (i < 15)] += c - 1 + 37 * (c - 1) * (i == 15);
        o[i] -= c * 65536;
    }
}

// Swaps p and q when b is 1, in constant time.
void PortalboxSelect(CPortalboxField p, CPortalboxField q, int64_t b)
{
    // The mask is all ones for b = 1 and zero for b = 0; any other b would mix the two values.
    const int64_t c = ~(b - 1);
    for (int i = 0; i < 16; ++i) {
        const int64_t t = c & (p[i] ^ q[i]);
        p[i] ^= t;
        q[i] ^= t;
    }
}

void PortalboxPack(uint8_t out[32], const CPortalboxField n)
{
    CPortalboxField m, t;
    std::memcpy(t, n, sizeof(t));
    PortalboxCarry(t);
    PortalboxCarry(t);
    PortalboxCarry(t);
    // After the carries the value is below 2^256, which is 2p + 38, so subtracting p at most twice
    // gives the unique smallest form. Each round keeps the difference only if it did not borrow.
    for (int j = 0; j < 2; ++j) {
        m[0] = t[0] - 0xffed;
        for (int i = 1; i < 15; ++i) {
            m[i] = t[i] - 0xffff - ((m[i - 1] >> 16) & 1);
            m[i - 1] &= 0xffff;
        }
        m[15] = t[15] - 0x7fff - ((m[14] >> 16) & 1);
        const int64_t b = (m[15] >> 16) & 1;
        m[14] &= 0xffff;
        PortalboxSelect(t, m, 1 - b);
    }
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = uint8_t(t[i] & 0xff);
        out[2 * i + 1] = uint8_t(t[i] >> 8);
    }
}

void PortalboxUnpack(CPortalboxField o, const uint8_t n[32])
{
    for (int i = 0; i < 16; ++i)
        o[i] = n[2 * i] + (int64_t(n[2 * i + 1]) << 8);
    // Bit 255 of a point is ignored, as X25519 requires.
    o[15] &= 0x7fff;
}

// Sums and differences are left uncarried, and limbs may turn negative; the 64-bit words have room
// for this until the next PortalboxMul carries.
void PortalboxAdd(CPortalboxField o, const CPortalboxField a, const CPortalboxField b)
{
    for (int i = 0; i < 16; ++i)
        o[i] = a[i] + b[i];
}

void PortalboxSub(CPortalboxField o, const CPortalboxField a, const CPortalboxField b)
{
    for (int i = 0; i < 16; ++i)
        o[i] = a[i] - b[i];
}

void PortalboxMul(CPortalboxField o, const CPortalboxField a, const CPortalboxField b)
{
    int64_t t[31] = {};
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            t[i + j] += a[i] * b[j];
    // Limbs 16 to 30 stand for multiples of 2^256 and fold down times 38. The product is built in
    // t, so o may be the same array as a or b.
    for (int i = 0; i < 15; ++i)
        t[i] += 38 * t[i + 16];
    std::memcpy(o, t, sizeof(CPortalboxField));
    PortalboxCarry(o);
    PortalboxCarry(o);
}

// Raises the input to p - 2, which is its inverse by Fermat. The exponent 2^255 - 21 has all of
// its 255 bits set except bits 2 and 4, hence the two skipped multiplications. Zero gives zero.
void PortalboxInvert(CPortalboxField o, const CPortalboxField in)
{
    CPortalboxField c;
    std::memcpy(c, in, sizeof(c));
    for (int a = 253; a >= 0; --a) {
        PortalboxMul(c, c, c);
        if (a != 2 && a != 4)
            PortalboxMul(c, c, in);
    }
    std::memcpy(o, c, sizeof(c));
}

const unsigned PORTALBOX_SECRETS = 3;

// HKDF with both public keys as salt, binding the keys to this exchange. The second output block
// takes in the first, so enc must be complete before mac is made.
void PortalboxHkdf(uint8_t enc[32], uint8_t mac[32], const uint8_t libraryPublic[32],
                   const uint8_t servicePublic[32], const uint8_t secrets[32 * PORTALBOX_SECRETS])
{
    uint8_t salt[64], prk[32];
    std::memcpy(salt, libraryPublic, 32);
    std::memcpy(salt + 32, servicePublic, 32);
    const void* ikm[] = {secrets};
    const size_t ikmBytes[] = {32 * PORTALBOX_SECRETS};
    PortalBoxHmac(prk, salt, sizeof(salt), 1, ikm, ikmBytes);
    const uint8_t one = 1, two = 2;
    const void* first[] = {PORTALBOX_INFO, &one};
    const size_t firstBytes[] = {sizeof(PORTALBOX_INFO) - 1, 1};
    PortalBoxHmac(enc, prk, sizeof(prk), 2, first, firstBytes);
    const void* second[] = {enc, PORTALBOX_INFO, &two};
    const size_t secondBytes[] = {32, sizeof(PORTALBOX_INFO) - 1, 1};
    PortalBoxHmac(mac, prk, sizeof(prk), 3, second, secondBytes);
    PortalBoxWipe(prk, sizeof(prk));
}

// The token's key stream and the tag over the exchange and the ciphertext.
void PortalboxStream(uint8_t stream[32], const uint8_t enc[32])
{
    static const char STREAM[] = "stream";
    const void* parts[] = {STREAM};
    const size_t bytes[] = {sizeof(STREAM) - 1};
    PortalBoxHmac(stream, enc, 32, 1, parts, bytes);
}

void PortalboxTag(uint8_t tag[32], const uint8_t mac[32], const uint8_t libraryPublic[32],
                  const uint8_t servicePublic[32], const uint8_t cipher[PORTAL_BOX_TOKEN_BYTES],
                  const PortalBoxContext& context)
{
    // Only the account varies in length, so the joined parts cannot be read in two ways.
    const void* parts[] = {libraryPublic, servicePublic, context.userId, context.account, cipher};
    const size_t bytes[] = {32, 32, 16, context.accountBytes, PORTAL_BOX_TOKEN_BYTES};
    PortalBoxHmac(tag, mac, 32, 5, parts, bytes);
}

// The three shared secrets (each a scalar and a point) and the keys from
// them; false when any secret is all zeros.
bool PortalboxKeys(uint8_t enc[32], uint8_t mac[32], const uint8_t* const scalars[PORTALBOX_SECRETS],
                   const uint8_t* const points[PORTALBOX_SECRETS], const uint8_t libraryPublic[32],
                   const uint8_t servicePublic[32])
{
    uint8_t shared[32 * PORTALBOX_SECRETS];
    bool ok = true;
    // The call stands before "&& ok" so that all three secrets are computed even after one fails.
    for (unsigned i = 0; i < PORTALBOX_SECRETS; ++i)
        ok = PortalBoxX25519(shared + 32 * i, scalars[i], points[i]) && ok;
    if (ok)
        PortalboxHkdf(enc, mac, libraryPublic, servicePublic, shared);
    PortalBoxWipe(shared, sizeof(shared));
    return ok;
}

} // namespace

void PortalBoxWipe(void* data, size_t bytes)
{
    // The volatile pointer keeps the compiler from dropping writes to memory that is about to die.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = 0;
}

// Montgomery ladder over x coordinates: a/c and b/d hold neighbouring multiples of the point, and
// each scalar bit only decides a swap, so the steps are the same for every scalar. Returns false
// for an all-zero result, which a point of small order gives.
bool PortalBoxX25519(uint8_t out[32], const uint8_t scalar[32], const uint8_t point[32])
{
    static const CPortalboxField A24 = {0xdb41, 1};
    uint8_t z[32];
    std::memcpy(z, scalar, 32);
    // Clamping clears bit 255, sets bit 254 and clears the low three bits: a top byte of 0xff
    // becomes 0x7f, and 0x00 becomes 0x40. The multiple of 8 cancels small-order parts of the
    // point.
    z[31] = uint8_t((z[31] & 127) | 64);
    z[0] &= 248;
    CPortalboxField x, a = {1}, b, c = {}, d = {1}, e, f;
    PortalboxUnpack(x, point);
    std::memcpy(b, x, sizeof(b));
    for (int i = 254; i >= 0; --i) {
        const int64_t r = (z[i >> 3] >> (i & 7)) & 1;
        PortalboxSelect(a, b, r);
        PortalboxSelect(c, d, r);
        PortalboxAdd(e, a, c);
        PortalboxSub(a, a, c);
        PortalboxAdd(c, b, d);
        PortalboxSub(b, b, d);
        // The order of these steps matters, since the variables are reused: a, for example, is
        // read for c before it is overwritten.
        PortalboxMul(d, e, e);
        PortalboxMul(f, a, a);
        PortalboxMul(a, c, a);
        PortalboxMul(c, b, e);
        PortalboxAdd(e, a, c);
        PortalboxSub(a, a, c);
        PortalboxMul(b, a, a);
        PortalboxSub(c, d, f);
        PortalboxMul(a, c, A24);
        PortalboxAdd(a, a, d);
        PortalboxMul(c, c, a);
        PortalboxMul(a, d, f);
        PortalboxMul(d, b, x);
        PortalboxMul(b, e, e);
        PortalboxSelect(a, b, r);
        PortalboxSelect(c, d, r);
    }
    PortalboxInvert(c, c);
    PortalboxMul(a, a, c);
    PortalboxPack(out, a);
    uint8_t any = 0;
    for (int i = 0; i < 32; ++i)
        any |= out[i];
    PortalBoxWipe(z, sizeof(z));
    for (CPortalboxField* v : {&x, &a, &b, &c, &d, &e, &f})
        PortalBoxWipe(*v, sizeof(*v));
    return any != 0;
}

void PortalBoxPublic(uint8_t out[32], const uint8_t secret[32])
{
    static const uint8_t BASE[32] = {9};
    // The result can be ignored: no clamped scalar takes the base point to zero.
    PortalBoxX25519(out, secret, BASE);
}

void PortalBoxHmac(uint8_t out[32], const uint8_t* key, size_t keyBytes, unsigned parts,
                   const void* const* data, const size_t* bytes)
{
    uint8_t block[CRYPT_SHA_BLOCK_BYTES] = {};
    CryptSha256State state;
    // A key longer than one block is replaced by its hash; a shorter one is padded with the zeros
    // already there.
    if (keyBytes > sizeof(block)) {
        CryptSha256Init(&state);
        CryptSha256Update(&state, key, keyBytes);
        CryptSha256Final(&state, block);
    } else if (keyBytes) {
        std::memcpy(block, key, keyBytes);
    }
    for (uint8_t& b : block)
        b ^= 0x36;
    CryptSha256Init(&state);
    CryptSha256Update(&state, block, sizeof(block));
    for (unsigned i = 0; i < parts; ++i)
        if (bytes[i])
            CryptSha256Update(&state, data[i], bytes[i]);
    uint8_t inner[32];
    CryptSha256Final(&state, inner);
    for (uint8_t& b : block)
        b ^= 0x36 ^ 0x5c;
    CryptSha256Init(&state);
    CryptSha256Update(&state, block, sizeof(block));
    CryptSha256Update(&state, inner, sizeof(inner));
    CryptSha256Final(&state, out);
    PortalBoxWipe(block, sizeof(block));
    PortalBoxWipe(inner, sizeof(inner));
    PortalBoxWipe(&state, sizeof(state));
}

bool PortalBoxSeal(uint8_t sealed[PORTAL_BOX_SEALED_BYTES], uint8_t servicePublic[32],
                   const uint8_t serviceKey[32], const uint8_t freshSecret[32],
                   const uint8_t libraryPublic[32], const uint8_t sessionPublic[32],
                   const uint8_t token[PORTAL_BOX_TOKEN_BYTES], const PortalBoxContext& context)
{
    PortalBoxPublic(servicePublic, freshSecret);
    uint8_t enc[32], mac[32], stream[32];
    // Pairs with the arrays in PortalBoxOpen, entry by entry: each secret here times a public key
    // equals the opposite halves multiplied there. The second entry proves the service's lasting
    // key, the third ties the token to the log-in's key.
    const uint8_t* const scalars[] = {freshSecret, serviceKey, freshSecret};
    const uint8_t* const points[] = {libraryPublic, libraryPublic, sessionPublic};
    if (!PortalboxKeys(enc, mac, scalars, points, libraryPublic, servicePublic))
        return false;
    PortalboxStream(stream, enc);
    for (unsigned i = 0; i < PORTAL_BOX_TOKEN_BYTES; ++i)
        sealed[i] = token[i] ^ stream[i];
    PortalboxTag(sealed + PORTAL_BOX_TOKEN_BYTES, mac, libraryPublic, servicePublic, sealed,
                 context);
    PortalBoxWipe(enc, sizeof(enc));
    PortalBoxWipe(mac, sizeof(mac));
    PortalBoxWipe(stream, sizeof(stream));
    return true;
}

bool PortalBoxOpen(uint8_t token[PORTAL_BOX_TOKEN_BYTES], const uint8_t sealed[PORTAL_BOX_SEALED_BYTES],
                   const uint8_t servicePublic[32], const uint8_t librarySecret[32],
                   const uint8_t sessionSecret[32], const uint8_t serviceKeyPublic[32],
                   const PortalBoxContext& context)
{
    // Cleared first, so that a failed open leaves zeros and not old bytes.
    std::memset(token, 0, PORTAL_BOX_TOKEN_BYTES);
    uint8_t libraryPublic[32], enc[32], mac[32], tag[32];
    PortalBoxPublic(libraryPublic, librarySecret);
    const uint8_t* const scalars[] = {librarySecret, librarySecret, sessionSecret};
    const uint8_t* const points[] = {servicePublic, serviceKeyPublic, servicePublic};
    if (!PortalboxKeys(enc, mac, scalars, points, libraryPublic, servicePublic))
        return false;
    PortalboxTag(tag, mac, libraryPublic, servicePublic, sealed, context);
    // Differences are gathered over the whole tag without an early exit, so timing does not tell
    // where the first mismatch is. The token is decrypted only after the tag matches.
    uint8_t differ = 0;
    for (unsigned i = 0; i < PORTAL_BOX_TAG_BYTES; ++i)
        differ |= tag[i] ^ sealed[PORTAL_BOX_TOKEN_BYTES + i];
    if (!differ) {
        uint8_t stream[32];
        PortalboxStream(stream, enc);
        for (unsigned i = 0; i < PORTAL_BOX_TOKEN_BYTES; ++i)
            token[i] = sealed[i] ^ stream[i];
        PortalBoxWipe(stream, sizeof(stream));
    }
    PortalBoxWipe(enc, sizeof(enc));
    PortalBoxWipe(mac, sizeof(mac));
    return !differ;
}
