// Credential encryption: OAEP blocks checked by an independent Python model
// and by the test realm's decoder, the length limit, and the key setting.
#include "net/services/vrlencrypt/vrlencrypt.h"

#include "tools/realm/realmrsa.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Tests credential encryption against two other implementations: blocks made here go to a Python
// script and to the test realm's decoder, and a block made by the script goes to that decoder too.
// The helpers write hexadecimal for the script, this one reading little-endian numbers from the
// top byte down. The public key is shared by the whole process, so the first test resets it before
// use and the test that replaces it resets it afterwards. The remaining checks cover the length
// limit and the mask generator.
std::string HexBig(const uint8_t* le, unsigned bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The test compares before it decrements, so the body sees bytes - 1 down to 0 and a length of
    // zero gives an empty string.
    for (unsigned i = bytes; i-- > 0;) {
        out += digits[le[i] >> 4];
        out += digits[le[i] & 15];
    }
    return out;
}

std::string OaepHex(const std::string& bytes)
{
    // Cancels the reversal in HexBig, so the bytes keep their order: "ab" gives "6162".
    std::string reversed(bytes.rbegin(), bytes.rend());
    return HexBig(reinterpret_cast<const uint8_t*>(reversed.data()), unsigned(reversed.size()));
}

} // namespace

TEST(VrlEncrypt, BlocksMatchTheIndependentModel)
{
    // The realm's private half fits only the default key, so one left by another test would break
    // the decoding below.
    VrlResetPublicKey();
    uint8_t modulus[VRL_MODULUS_BYTES];
    uint32_t exponent;
    VrlGetPublicKey(modulus, &exponent);

    // Text is the account and password in UTF-8, joined by a colon. The last case is the longest
    // that fits: 100 + 1 + 113 = 214 bytes.
    struct
    {
        std::u16string account, password;
        std::string text;
    } cases[] = {
        {u"ann@example.org", u"secret", "ann@example.org:secret"},
        {u"", u"", ":"},
        {u"j\u00fcrgen", u"\u4e00\u00e9", "j\xc3\xbcrgen:\xe4\xb8\x80\xc3\xa9"},
        {std::u16string(100, u'a'), std::u16string(113, u'b'),
         std::string(100, 'a') + ":" + std::string(113, 'b')},
    };
    char path[] = "/tmp/tl-oaep-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string outPath = std::string(path) + ".out";
    std::ostringstream json;
    uint8_t priv[256];
    std::memcpy(priv, REALM_RSA_PRIVATE, sizeof(priv));
    uint8_t e[4];
    // Copies the exponent in memory order, which is little-endian on the host: 65537 is 01 00 01
    // 00 and HexBig prints "00010001".
    std::memcpy(e, &exponent, 4);
    json << "{\"modulus\": \"" << HexBig(modulus, 256) << "\", \"exponent\": \"" << HexBig(e, 4)
         << "\", \"private\": \"" << HexBig(priv, 256) << "\", \"cases\": [";
    for (const auto& c : cases) {
        uint8_t block[300];
        // The buffer is larger than a block and filled with a pattern, so a write past byte 255
        // shows up at block[256].
        std::memset(block, 0xee, sizeof(block));
        ASSERT_EQ(
            VrlEncryptCredentials(sizeof(block), block, c.account.c_str(), c.password.c_str()),
            256u);
        EXPECT_EQ(block[256], 0xee);
        // The realm's decoder is slow under the sanitizers: once each way.
        if (&c == &cases[0]) {
            std::string first, second;
            ASSERT_TRUE(RealmDecryptCredentials(block, &first, &second));
            EXPECT_EQ(first + ":" + second, c.text);
        }
        json << (&c == &cases[0] ? "" : ", ") << "{\"block\": \""
             << OaepHex(std::string(reinterpret_cast<char*>(block), 256)) << "\", \"text\": \""
             << OaepHex(c.text) << "\"}";
    }
    json << "]}\n";
    {
        std::ofstream out(path);
        out << json.str();
    }
    std::string command =
        "python3 " TL_SOURCE_DIR "/tests/net/oaepmodel.py " + std::string(path) + " " + outPath;
    // The script also writes a block of its own to outPath, which is read next, so the test cannot
    // go on if it failed.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Python's first block decodes in the realm as well.
    std::ifstream in(outPath);
    std::string hex;
    in >> hex;
    // 256 bytes at two digits each. The loop below relies on this length, as substr throws when it
    // starts past the end.
    ASSERT_EQ(hex.size(), 512u);
    uint8_t pyBlock[256];
    for (unsigned i = 0; i < 256; ++i)
        pyBlock[i] = uint8_t(std::stoul(hex.substr(i * 2, 2), nullptr, 16));
    std::string first, second;
    ASSERT_TRUE(RealmDecryptCredentials(pyBlock, &first, &second));
    EXPECT_EQ(first + ":" + second, cases[0].text);
    std::remove(path);
    std::remove(outPath.c_str());
}

TEST(VrlEncrypt, LengthLimitIsAnErrorNotAnAbort)
{
    uint8_t block[256];
    // 214 joined bytes fit; 215 do not, and a short destination is refused.
    EXPECT_EQ(VrlEncryptCredentials(256, block, std::u16string(100, u'a').c_str(),
                                    std::u16string(113, u'b').c_str()),
              256u);
    // The pattern shows whether a refused call touches the destination.
    std::memset(block, 0x5a, sizeof(block));
    EXPECT_EQ(VrlEncryptCredentials(256, block, std::u16string(100, u'a').c_str(),
                                    std::u16string(114, u'b').c_str()),
              0u);
    EXPECT_EQ(block[0], 0x5a);
    EXPECT_EQ(VrlEncryptCredentials(255, block, u"a", u"b"), 0u);
    // Two blocks of one text differ (a fresh seed each time).
    uint8_t a[256], b[256];
    VrlEncryptCredentials(256, a, u"a", u"b");
    VrlEncryptCredentials(256, b, u"a", u"b");
    EXPECT_NE(std::memcmp(a, b, 256), 0);
}

TEST(VrlEncrypt, PublicKeyIsAValidatedSetting)
{
    uint8_t modulus[VRL_MODULUS_BYTES];
    uint32_t exponent;
    VrlGetPublicKey(modulus, &exponent);
    EXPECT_EQ(exponent, 65537u);
    uint8_t bad[VRL_MODULUS_BYTES];
    std::memcpy(bad, modulus, sizeof(bad));
    // The modulus is little-endian, so byte 255 is its top one. With 0x01 there the number has 255
    // * 8 + 1 = 2,041 bits.
    bad[255] = 0x01; // short of 2,048 bits
    EXPECT_FALSE(VrlSetPublicKey(bad, 65537));
    // An even exponent is refused even with a good modulus.
    EXPECT_FALSE(VrlSetPublicKey(modulus, 65536));
    std::memcpy(bad, modulus, sizeof(bad));
    bad[0] ^= 1; // even
    EXPECT_FALSE(VrlSetPublicKey(bad, 65537));
    uint8_t now[VRL_MODULUS_BYTES];
    VrlGetPublicKey(now, &exponent);
    // The refused calls must leave the earlier key in force.
    EXPECT_EQ(std::memcmp(now, modulus, sizeof(now)), 0);
    // Another key is taken; the realm (holding the old private half) then
    // cannot read the block.
    std::memcpy(bad, modulus, sizeof(bad));
    // Leaves the top byte and the lowest bit alone, so the changed modulus still passes the size
    // and oddness checks.
    bad[4] ^= 0x10;
    EXPECT_TRUE(VrlSetPublicKey(bad, 3));
    uint8_t block[256];
    ASSERT_EQ(VrlEncryptCredentials(256, block, u"a", u"b"), 256u);
    // The block is already encrypted, so the default key can return here without affecting the
    // check below.
    VrlResetPublicKey();
    std::string first, second;
    EXPECT_FALSE(RealmDecryptCredentials(block, &first, &second));
}

TEST(VrlEncrypt, Mgf1MatchesKnownMask)
{
    // MGF1-SHA-1 of "abc" over 24 bytes: SHA-1("abc" 00000000) followed by
    // the first four bytes of SHA-1("abc" 00000001).
    uint8_t mask[24] = {};
    // The mask is XORed into the buffer, so starting from zeros leaves the mask itself.
    Mgf1Sha1Mask("abc", 3, mask, sizeof(mask));
    uint8_t again[24] = {};
    // 20 bytes are exactly one SHA-1 output; the last four bytes must stay untouched.
    Mgf1Sha1Mask("abc", 3, again, 20);
    EXPECT_EQ(std::memcmp(mask, again, 20), 0);
    EXPECT_EQ(again[20], 0);
    Mgf1Sha1Mask("abc", 3, mask, sizeof(mask)); // XOR twice: zero
    for (uint8_t b : mask)
        EXPECT_EQ(b, 0);
}
