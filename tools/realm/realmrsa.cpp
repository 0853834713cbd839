/*
 * Undoes the encryption of a credential block: a modular power with the private exponent, then the
 * removal of the OAEP padding. Both byte orders are in play, since the block has its highest byte
 * first while Bignum works from the lowest.
 */
#include "tools/realm/realmrsa.h"

#include "base/crypt/bignum.h"
#include "net/services/vrlencrypt/vrlencrypt.h"

#include <cstring>

// Handed to BignumFromBytes as plain bytes, so the word order is right only on a little-endian
// host.
const uint32_t REALM_RSA_PRIVATE[64] = {
    0x96c455f1, 0x61ddadf9, 0x56dad4ea, 0xf338874e, 0xab7ded73, 0xfc29c76e, 0x766015db, 0x71fc4886,
    0xebd6eb02, 0x6eab9bc1, 0x5958748f, 0xc4445bd8, 0xd03bf1bd, 0x9abb9528, 0x1b72e2d7, 0xda237982,
    0x95a1d710, 0x22e1df2a, 0x7647f122, 0x27663ea7, 0x8fd345d8, 0xc41e3c83, 0xc9708fec, 0x2327124a,
    0xc1a2b628, 0xca5d3f7f, 0x9631be29, 0x9ea1c8e3, 0xbe66e553, 0xed741bcb, 0xe137d4f0, 0x056e7980,
    0xbe1eb0ec, 0x22929bd9, 0x592dd4c9, 0x58da56ee, 0xac26dcc1, 0x5d65d5c7, 0xbeed0a89, 0x686b28a6,
    0x7bc1f200, 0x59951e8e, 0xcbeb705f, 0xa7714271, 0xcf073fe2, 0xfba61227, 0x1d86e949, 0x7aa0a572,
    0xf3068eb7, 0x29bf855c, 0xbd11b19f, 0xffda5757, 0x4cda3364, 0x14439085, 0x3e78788d, 0x52dae9b9,
    0xb031e4a5, 0xf1fcbdda, 0xf797307c, 0x96a7f82f, 0x5071929c, 0x986394f5, 0x99b451af, 0x02719de1,
};

bool RealmDecryptCredentials(const uint8_t block[256], std::string* first, std::string* second)
{
    uint8_t modulus[VRL_MODULUS_BYTES];
    uint32_t exponent;
    VrlGetPublicKey(modulus, &exponent);
    uint8_t le[256];
    for (unsigned i = 0; i < 256; ++i)
        le[i] = block[255 - i];
    Bignum c, d, n, m;
    BignumFromBytes(&c, sizeof(le), le);
    BignumFromBytes(&d, sizeof(REALM_RSA_PRIVATE), REALM_RSA_PRIVATE);
    BignumFromBytes(&n, sizeof(modulus), modulus);
    BignumInit(&m);
    BignumModExp(&m, c, d, n);
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(BignumGetData(m, &bytes));
    // Bignum may return fewer than 256 bytes when the top ones are zero; the zeroed buffer
    // supplies them. 255 bytes fill em[1] to em[255].
    uint8_t em[256] = {};
    for (unsigned i = 0; i < bytes && i < 256; ++i)
        em[255 - i] = data[i];
    BignumDestroy(&c);
    BignumDestroy(&d);
    BignumDestroy(&n);
    BignumDestroy(&m);

    const unsigned h = VRL_HASH_BYTES;
    uint8_t* seed = em + 1;
    uint8_t* db = em + 1 + h;
    const unsigned dbBytes = 256 - 1 - h;
    // The seed was masked last, from the masked db, so it is recovered first; only then can it
    // unmask db.
    Mgf1Sha1Mask(db, dbBytes, seed, h);
    Mgf1Sha1Mask(seed, h, db, dbBytes);
    static const uint8_t EMPTY_SHA1[20] = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b,
                                           0x0d, 0x32, 0x55, 0xbf, 0xef, 0x95, 0x60,
                                           0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};
    if (em[0] != 0 || std::memcmp(db, EMPTY_SHA1, h) != 0)
        return false;
    // Zeros up to a single 1 byte separate hash and text. With a db of 235 bytes and "ab:cd", the
    // 1 is at 229 and 235 - 229 - 1 = 5 bytes follow.
    unsigned i = h;
    while (i < dbBytes && db[i] == 0)
        ++i;
    if (i == dbBytes || db[i] != 1)
        return false;
    std::string text(reinterpret_cast<const char*>(db + i + 1), dbBytes - i - 1);
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    *first = text.substr(0, colon);
    *second = text.substr(colon + 1);
    return true;
}
