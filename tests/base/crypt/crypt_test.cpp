/*
 * Checks the hash functions, the RC4 stream cipher, the key derivation and the key handles built
 * on them. Expected values come from published vectors, from Python's hashlib, or from doing the
 * same work a second way, such as hashing in pieces or deriving from a seed expanded by hand.
 * SHA-1 digests are words in host order and go through Sha1Hex to be compared with published text,
 * while SHA-256 digests are plain bytes. An RC4 key carries its position in the stream, so
 * deciphering takes a new key made from the same bytes.
 */
#include "base/crypt/crypt.h"
#include "base/crypt/cryptrc4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes two digits for each byte, high half first, and keeps leading zeros, so the text length is
// fixed by the byte count.
std::string Hex(const uint8_t* data, size_t bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < bytes; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

// The standard byte order of a SHA-1 digest held as host-order words.
std::string Sha1Hex(const CryptSha1Digest& digest)
{
    uint8_t bytes[20];
    // Shifting takes the high byte of each word first, whatever the host's byte order: 0xa9993e36
    // becomes a9 99 3e 36. Copying the memory would give 36 first on a little-endian machine.
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned b = 0; b < 4; ++b)
            bytes[4 * i + b] = uint8_t(digest.h[i] >> (24 - 8 * b));
    return Hex(bytes, 20);
}

// The length is passed explicitly, so zero bytes inside the text are hashed like the others.
std::string Sha1Of(const std::string& text)
{
    CryptSha1Digest digest;
    CryptHash(CRYPT_SHA1, &digest, unsigned(text.size()), text.data());
    return Sha1Hex(digest);
}

// The digest is already in the standard byte order, so it goes to Hex without the reordering that
// SHA-1 needs.
std::string Sha256Of(const std::string& text)
{
    uint8_t digest[32];
    CryptHash(CRYPT_SHA256, digest, unsigned(text.size()), text.data());
    return Hex(digest, 32);
}

// These 56 bytes fit in one 64-byte block, but the padding does not: one marker byte and an 8-byte
// length bring the total to 65, which forces a second block.
const char* const TWO_BLOCKS = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

} // namespace

TEST(CryptHash, Fips180Examples)
{
    EXPECT_EQ(Sha1Of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Of(TWO_BLOCKS), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // A million bytes are exactly 15625 blocks of 64, so the padding takes a block of its own.
    EXPECT_EQ(Sha1Of(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Of(TWO_BLOCKS),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Of(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(CryptHash, Sha1DigestIsFiveHostOrderWords)
{
    CryptSha1Digest digest;
    CryptHash(CRYPT_SHA1, &digest, 3, "abc");
    EXPECT_EQ(digest.h[0], 0xa9993e36u);
    EXPECT_EQ(digest.h[4], 0x9cd0d89du);
    // Fixes the layout in memory as well as the values: on a little-endian host 0xa9993e36 is
    // stored as 36 3e 99 a9. Code that reads the digest as raw bytes sees this order, not the
    // published one.
    const uint8_t* bytes = (const uint8_t*)&digest;
    EXPECT_EQ(bytes[0], 0x36); // the low byte of h0 comes first
    EXPECT_EQ(bytes[3], 0xa9);
}

TEST(CryptHash, EveryLengthAcrossBlockEdges)
{
    // Digests of the first n bytes of a pattern for n = 0..299, hashed
    // together with SHA-256; the constants come from Python's hashlib.
    uint8_t pattern[300];
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a skipped
    // or misplaced byte changes the digest.
    for (unsigned i = 0; i < 300; ++i)
        pattern[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> sha1s, sha256s;
    // Covers an empty input, lengths on both sides of each 64-byte edge up to 256, and the step
    // from 55 to 56 bytes where the padding spills into another block.
    for (unsigned n = 0; n < 300; ++n) {
        CryptSha1Digest digest1;
        CryptHash(CRYPT_SHA1, &digest1, n, pattern);
        // Stored high byte first, as hashlib emits them. The constant below depends on this order.
        for (unsigned i = 0; i < 5; ++i)
            for (unsigned b = 0; b < 4; ++b)
                sha1s.push_back(uint8_t(digest1.h[i] >> (24 - 8 * b)));
        uint8_t digest256[32];
        CryptHash(CRYPT_SHA256, digest256, n, pattern);
        sha256s.insert(sha256s.end(), digest256, digest256 + 32);
    }
    // One digest stands for 300: the SHA-1 list is 6000 bytes long and the SHA-256 list 9600. A
    // wrong result at one length changes the final value but does not say which length it was. The
    // outer hash is SHA-256 in both cases, so a fault there fails both checks.
    uint8_t all[32];
    CryptHash(CRYPT_SHA256, all, unsigned(sha1s.size()), sha1s.data());
    EXPECT_EQ(Hex(all, 32), "0da79a84a04dd3d58943db9075ffb578b9c9e0758c837bb7edf2fe6946907dc8");
    CryptHash(CRYPT_SHA256, all, unsigned(sha256s.size()), sha256s.data());
    EXPECT_EQ(Hex(all, 32), "7b074096cabb18dd0d1b468a173cb2f97f80e952525bca29542e606fd6d0753a");
}

TEST(CryptHash, BuffersHashAsTheirConcatenation)
{
    // A period of 23 has no factor in common with 64, so no two blocks of this text are equal and
    // blocks taken in the wrong order would show.
    std::string text(1000, 0);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 23);
    // Splits that land inside, on and across block edges.
    const unsigned splits[][3] = {{1, 2, 997}, {63, 1, 936}, {64, 64, 872}, {0, 130, 870}};
    for (unsigned algorithm : {CRYPT_SHA1, CRYPT_SHA256}) {
        uint8_t whole[32], parts[32];
        CryptHash(algorithm, whole, unsigned(text.size()), text.data());
        // Each row adds up to the 1000 bytes of the text. In {63, 1, 936} the second piece
        // completes a block left one byte short, and {0, 130, 870} begins with an empty buffer.
        for (const auto& split : splits) {
            const void* data[3] = {text.data(), text.data() + split[0],
                                   text.data() + split[0] + split[1]};
            CryptHashBuffers(algorithm, parts, 3, split, data);
            // SHA-1 fills only 20 of the 32 bytes. The rest of both arrays is uninitialized and
            // must stay out of the comparison.
            EXPECT_EQ(memcmp(whole, parts, algorithm == CRYPT_SHA1 ? 20 : 32), 0);
        }
    }
    CryptSha1Digest ab;
    // Sizes and pointers are parallel arrays. The sizes leave out the terminating zeros of the two
    // literals.
    const unsigned bytes[2] = {1, 2};
    const void* data[2] = {"a", "bc"};
    CryptHashBuffers(CRYPT_SHA1, &ab, 2, bytes, data);
    EXPECT_EQ(Sha1Hex(ab), Sha1Of("abc"));
}

TEST(CryptHash, MisuseIsFatal)
{
    uint8_t digest[32];
    // RC4 is a valid algorithm number but not a hash, so it must reach the default case of the
    // switch.
    EXPECT_DEATH(CryptHash(CRYPT_RC4, digest, 1, "a"),
                 "No valid case for switch variable 'algorithm'");
    // A null buffer is refused here because one byte is asked for; the condition lets it pass when
    // the size is zero.
    EXPECT_DEATH(CryptHash(CRYPT_SHA256, digest, 1, nullptr), "buffer \\|\\| !bytes");
    EXPECT_DEATH(CryptHash(CRYPT_SHA1, nullptr, 1, "a"), "digest");
}

// RFC 6229 test vectors: keys 01 02 03 ... of 5 to 32 bytes, 16 bytes of the
// key stream at each listed offset.
TEST(CryptRc4, Rfc6229Vectors)
{
    // The offset counts bytes from the start of the key stream, and the text is the 16 bytes found
    // there as 32 hex digits.
    struct Row
    {
        unsigned keyBytes;
        unsigned offset;
        const char* stream;
    };
    // Rows with the same key length must stay together, because the loop below rebuilds the stream
    // whenever the length changes. The largest offset, 4096, plus 16 bytes sets the stream length
    // of 4112, so a row further out needs a longer stream.
    static const Row rows[] = {
        // 5-byte key
        {5, 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {5, 16, "6982944f18fc82d589c403a47a0d0919"},
        {5, 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {5, 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {5, 496, "42b7d0cdd918a8a33dd51781c81f4041"},
        {5, 512, "6459844432a7da923cfb3eb4980661f6"},
        {5, 752, "ec10327bde2beefd18f9277680457e22"},
        {5, 768, "eb62638d4f0ba1fe9fca20e05bf8ff2b"},
        {5, 1008, "45129048e6a0ed0b56b490338f078da5"},
        {5, 1024, "30abbcc7c20b01609f23ee2d5f6bb7df"},
        {5, 1520, "3294f744d8f9790507e70f62e5bbceea"},
        {5, 1536, "d8729db41882259bee4f825325f5a130"},
        {5, 2032, "1eb14a0c13b3bf47fa2a0ba93ad45b8b"},
        {5, 2048, "cc582f8ba9f265e2b1be9112e975d2d7"},
        {5, 3056, "f2e30f9bd102ecbf75aaade9bc35c43c"},
        {5, 3072, "ec0e11c479dc329dc8da7968fe965681"},
        {5, 4080, "068326a2118416d21f9d04b2cd1ca050"},
        {5, 4096, "ff25b58995996707e51fbdf08b34d875"},
        // 7-byte key
        {7, 0, "293f02d47f37c9b633f2af5285feb46b"},
        {7, 16, "e620f1390d19bd84e2e0fd752031afc1"},
        {7, 240, "914f02531c9218810df60f67e338154c"},
        {7, 256, "d0fdb583073ce85ab83917740ec011d5"},
        {7, 496, "75f81411e871cffa70b90c74c592e454"},
        {7, 512, "0bb87202938dad609e87a5a1b079e5e4"},
        {7, 752, "c2911246b612e7e7b903dfeda1dad866"},
        {7, 768, "32828f91502b6291368de8081de36fc2"},
        {7, 1008, "f3b9a7e3b297bf9ad804512f9063eff1"},
        {7, 1024, "8ecb67a9ba1f55a5a067e2b026a3676f"},
        {7, 1520, "d2aa902bd42d0d7cfd340cd45810529f"},
        {7, 1536, "78b272c96e42eab4c60bd914e39d06e3"},
        {7, 2032, "f4332fd31a079396ee3cee3f2a4ff049"},
        {7, 2048, "05459781d41fda7f30c1be7e1246c623"},
        {7, 3056, "adfd3868b8e51485d5e610017e3dd609"},
        {7, 3072, "ad26581c0c5be45f4cea01db2f3805d5"},
        {7, 4080, "f3172ceffc3b3d997c85ccd5af1a950c"},
        {7, 4096, "e74b0b9731227fd37c0ec08a47ddd8b8"},
        // 8-byte key
        {8, 0, "97ab8a1bf0afb96132f2f67258da15a8"},
        {8, 16, "8263efdb45c4a18684ef87e6b19e5b09"},
        {8, 240, "9636ebc9841926f4f7d1f362bddf6e18"},
        {8, 256, "d0a990ff2c05fef5b90373c9ff4b870a"},
        {8, 496, "73239f1db7f41d80b643c0c52518ec63"},
        {8, 512, "163b319923a6bdb4527c626126703c0f"},
        {8, 752, "49d6c8af0f97144a87df21d91472f966"},
        {8, 768, "44173a103b6616c5d5ad1cee40c863d0"},
        {8, 1008, "273c9c4b27f322e4e716ef53a47de7a4"},
        {8, 1024, "c6d0e7b226259fa9023490b26167ad1d"},
        {8, 1520, "1fe8986713f07c3d9ae1c163ff8cf9d3"},
        {8, 1536, "8369e1a965610be887fbd0c79162aafb"},
        {8, 2032, "0a0127abb44484b9fbef5abcae1b579f"},
        {8, 2048, "c2cdadc6402e8ee866e1f37bdb47e42c"},
        {8, 3056, "26b51ea37df8e1d6f76fc3b66a7429b3"},
        {8, 3072, "bc7683205d4f443dc1f29dda3315c87b"},
        {8, 4080, "d5fa5a3469d29aaaf83d23589db8c85b"},
        {8, 4096, "3fb46e2c8f0f068edce8cdcd7dfc5862"},
        // 10-byte key
        {10, 0, "ede3b04643e586cc907dc21851709902"},
        {10, 16, "03516ba78f413beb223aa5d4d2df6711"},
        {10, 240, "3cfd6cb58ee0fdde640176ad0000044d"},
        {10, 256, "48532b21fb6079c9114c0ffd9c04a1ad"},
        {10, 496, "3e8cea98017109979084b1ef92f99d86"},
        {10, 512, "e20fb49bdb337ee48b8d8dc0f4afeffe"},
        {10, 752, "5c2521eacd7966f15e056544bea0d315"},
        {10, 768, "e067a7031931a246a6c3875d2f678acb"},
        {10, 1008, "a64f70af88ae56b6f87581c0e23e6b08"},
        {10, 1024, "f449031de312814ec6f319291f4a0516"},
        {10, 1520, "bdae85924b3cb1d0a2e33a30c6d79599"},
        {10, 1536, "8a0feddbac865a09bcd127fb562ed60a"},
        {10, 2032, "b55a0a5b51a12a8be34899c3e047511a"},
        {10, 2048, "d9a09cea3ce75fe39698070317a71339"},
        {10, 3056, "552225ed1177f44584ac8cfa6c4eb5fc"},
        {10, 3072, "7e82cbabfc95381b080998442129c2f8"},
        {10, 4080, "1f135ed14ce60a91369d2322bef25e3c"},
        {10, 4096, "08b6be45124a43e2eb77953f84dc8553"},
        // 16-byte key
        {16, 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {16, 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {16, 240, "065902e4b620f6cc36c8589f66432f2b"},
        {16, 256, "d39d566bc6bce3010768151549f3873f"},
        {16, 496, "b6d1e6c4a5e4771cad79538df295fb11"},
        {16, 512, "c68c1d5c559a974123df1dbc52a43b89"},
        {16, 752, "c5ecf88de897fd57fed301701b82a259"},
        {16, 768, "eccbe13de1fcc91c11a0b26c0bc8fa4d"},
        {16, 1008, "e7a72574f8782ae26aabcf9ebcd66065"},
        {16, 1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
        {16, 1520, "b40110c4190b5622a96116b0017ed297"},
        {16, 1536, "ffa0b514647ec04f6306b892ae661181"},
        {16, 2032, "d03d1bc03cd33d70dff9fa5d71963ebd"},
        {16, 2048, "8a44126411eaa78bd51e8d87a8879bf5"},
        {16, 3056, "fabeb76028ade2d0e48722e46c4615a3"},
        {16, 3072, "c05d88abd50357f935a63c59ee537623"},
        {16, 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
        {16, 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
        // 24-byte key
        {24, 0, "0595e57fe5f0bb3c706edac8a4b2db11"},
        {24, 16, "dfde31344a1af769c74f070aee9e2326"},
        {24, 240, "b06b9b1e195d13d8f4a7995c4553ac05"},
        {24, 256, "6bd2378ec341c9a42f37ba79f88a32ff"},
        {24, 496, "e70bce1df7645adb5d2c4130215c3522"},
        {24, 512, "9a5730c7fcb4c9af51ffda89c7f1ad22"},
        {24, 752, "0485055fd4f6f0d963ef5ab9a5476982"},
        {24, 768, "591fc66bcda10e452b03d4551f6b62ac"},
        {24, 1008, "2753cc83988afa3e1688a1d3b42c9a02"},
        {24, 1024, "93610d523d1d3f0062b3c2a3bbc7c7f0"},
        {24, 1520, "96c248610aadedfeaf8978c03de8205a"},
        {24, 1536, "0e317b3d1c73b9e9a4688f296d133a19"},
        {24, 2032, "bdf0e6c3cca5b5b9d533b69c56ada120"},
        {24, 2048, "88a218b6e2ece1e6246d44c759d19b10"},
        {24, 3056, "6866397e95c140534f94263421006e40"},
        {24, 3072, "32cb0a1e9542c6b3b8b398abc3b0f1d5"},
        {24, 4080, "29a0b8aed54a132324c62e423f54b4c8"},
        {24, 4096, "3cb0f3b5020a98b82af9fe154484a168"},
        // 32-byte key
        {32, 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
        {32, 16, "cfa45c9f7e714b54bdfa80027cb14380"},
        {32, 240, "114ae344ded71b35f2e60febad727fd8"},
        {32, 256, "02e1e7056b0f623900496422943e97b6"},
        {32, 496, "91cb93c787964e10d9527d999c6f936b"},
        {32, 512, "49b18b42f8e8367cbeb5ef104ba1c7cd"},
        {32, 752, "87084b3ba700bade955610672745b374"},
        {32, 768, "e7a7b9e9ec540d5ff43bdb12792d1b35"},
        {32, 1008, "c799b596738f6b018c76c74b1759bd90"},
        {32, 1024, "7fec5bfd9f9b89ce6548309092d7e958"},
        {32, 1520, "40f250b26d1f096a4afd4c340a588815"},
        {32, 1536, "3e34135c79db010200767651cf263073"},
        {32, 2032, "f656abccf88dd827027b2ce917d464ec"},
        {32, 2048, "18b62503bfbc077fbabb98f20d98ab34"},
        {32, 3056, "8aed95ee5b0dcbfbef4eb21d3a3f52f9"},
        {32, 3072, "625a1ab00ee39a5327346bddb01a9c18"},
        {32, 4080, "a13a7c79c7e119b5ab0296ab28c300b9"},
        {32, 4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"},
    };
    // One array serves all key lengths: a row uses its first keyBytes bytes.
    uint8_t key[32];
    for (unsigned i = 0; i < 32; ++i)
        key[i] = uint8_t(i + 1);
    std::vector<uint8_t> stream;
    // No row has a key of zero bytes, so the first row always builds a stream.
    unsigned streamKey = 0;
    for (const Row& row : rows) {
        if (row.keyBytes != streamKey) {
            CryptRc4 rc4;
            // The state is set up once for each key length and then carries the position from
            // piece to piece.
            CryptRc4Init(&rc4, key, row.keyBytes);
            // The stream in uneven pieces: it must not depend on them.
            stream.assign(4112, 0);
            // RC4 combines its stream with the data by XOR, so processing zeros leaves the stream
            // itself. Source and destination are the same memory, which covers work in place too.
            // Pieces run 1, 4, 13, 3, 10, 31 and so on, between 1 and 37 bytes; the new position
            // is computed before the next piece size, and the last piece is cut to what remains.
            for (unsigned at = 0, piece = 1; at < stream.size();
                 at += piece, piece = piece * 3 % 37 + 1)
                CryptRc4Process(&rc4, stream.data() + at, stream.data() + at,
                                std::min<size_t>(piece, stream.size() - at));
            streamKey = row.keyBytes;
        }
        // The left side is a std::string, so this compares the characters and not the pointers.
        EXPECT_EQ(Hex(stream.data() + row.offset, 16), row.stream)
            << row.keyBytes << "-byte key at " << row.offset;
    }
}

TEST(CryptDerive, RepeatsOrFoldsTheSeedThenMixes)
{
    // A 3-byte seed repeats over the 20 bytes; the same 20 bytes given
    // directly derive the same key.
    const uint8_t seed3[3] = {1, 2, 3};
    uint8_t repeated[20];
    // Gives 1 2 3 1 2 3 and so on, ending in 1 2, because 20 is not a multiple of 3.
    for (unsigned i = 0; i < 20; ++i)
        repeated[i] = seed3[i % 3];
    uint8_t a[20], b[20];
    CryptDeriveKeyBytes(3, seed3, a);
    CryptDeriveKeyBytes(20, repeated, b);
    EXPECT_EQ(memcmp(a, b, 20), 0);
    // Without this check and the loop below, a function that only repeated the seed and did no
    // mixing would pass.
    EXPECT_NE(memcmp(a, repeated, 20), 0);
    for (unsigned w = 0; w < 5; ++w) // every word changes
        EXPECT_NE(memcmp(a + 4 * w, repeated + 4 * w, 4), 0);

    // A 25-byte seed folds its last 5 bytes into the first 5.
    uint8_t seed25[25], folded[20];
    for (unsigned i = 0; i < 25; ++i)
        seed25[i] = uint8_t(i * 11 + 5);
    // The first 20 bytes have to be in place before the rest is folded in. Byte 20 of the seed is
    // 20 * 11 + 5 = 225, or 0xe1, and XOR with byte 0, which is 5, gives 0xe4.
    memcpy(folded, seed25, 20);
    for (unsigned i = 20; i < 25; ++i)
        folded[i - 20] ^= seed25[i];
    CryptDeriveKeyBytes(25, seed25, a);
    CryptDeriveKeyBytes(20, folded, b);
    EXPECT_EQ(memcmp(a, b, 20), 0);
}

TEST(CryptDerive, ConstantsAreASetting)
{
    const uint8_t seed[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    uint8_t before[20], changed[20], after[20];
    CryptDeriveKeyBytes(8, seed, before);
    // The constants are shared by later derivations in the process, so they are saved here and put
    // back before the checks. Otherwise the other derivation tests would run with altered values.
    const CryptDeriveConstants saved = CryptGetDeriveConstants();
    CryptDeriveConstants other = saved;
    // A single flipped bit in one addend must be enough to change the derived key.
    other.addends[2] ^= 1;
    CryptSetDeriveConstants(other);
    CryptDeriveKeyBytes(8, seed, changed);
    CryptSetDeriveConstants(saved);
    // Matching the first result shows that setting the constants back leaves no trace of the
    // change.
    CryptDeriveKeyBytes(8, seed, after);
    EXPECT_NE(memcmp(before, changed, 20), 0);
    EXPECT_EQ(memcmp(before, after, 20), 0);
}

TEST(CryptKey, StreamContinuesAcrossCalls)
{
    const uint8_t key[5] = {1, 2, 3, 4, 5};
    uint8_t input[12];
    for (unsigned i = 0; i < 12; ++i)
        input[i] = uint8_t(i * 19);

    TArray<uint8_t> whole, first, second;
    // Each handle made from the same key bytes starts at the beginning of the stream, so one and
    // split can be compared.
    HCryptKey one = CryptKeyCreate(CRYPT_RC4, 5, key);
    CryptKeyApply(one, &whole, 12, input);
    HandleClose(one);

    HCryptKey split = CryptKeyCreate(CRYPT_RC4, 5, key);
    CryptKeyApply(split, &first, 5, input);
    // Must go on at stream byte 5. A key that started over on each call would still get the first
    // part right and fail on this one.
    CryptKeyApply(split, &second, 7, input + 5);
    HandleClose(split);
    // ASSERT and not EXPECT, because the comparisons below read this many bytes from the arrays.
    ASSERT_EQ(first.Count(), 5u);
    ASSERT_EQ(second.Count(), 7u);
    EXPECT_EQ(memcmp(whole.Ptr(), first.Ptr(), 5), 0);
    EXPECT_EQ(memcmp(whole.Ptr() + 5, second.Ptr(), 7), 0);
    // The first key-stream bytes of RFC 6229 for this key.
    EXPECT_EQ(whole[0] ^ input[0], 0xb2);
    EXPECT_EQ(whole[1] ^ input[1], 0x39);

    // The same stream applied again restores the input, also in place.
    HCryptKey again = CryptKeyCreate(CRYPT_RC4, 5, key);
    // The handle has to be new, since the first one had already moved 12 bytes along. The array is
    // input and output at once, so the call must cope with a source that lies in its own
    // destination.
    CryptKeyApply(again, &whole, whole.Count(), whole.Ptr());
    HandleClose(again);
    EXPECT_EQ(memcmp(whole.Ptr(), input, 12), 0);
}

TEST(CryptKey, DeriveGivesTwentyBytes)
{
    const uint8_t seed[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
    TArray<uint8_t> derived;
    CryptKeyDerive(CRYPT_RC4, 8, seed, &derived);
    // The result has 20 bytes whatever the seed length, here 8, and equals what
    // CryptDeriveKeyBytes gives directly.
    ASSERT_EQ(derived.Count(), 20u);
    uint8_t direct[20];
    CryptDeriveKeyBytes(8, seed, direct);
    EXPECT_EQ(memcmp(derived.Ptr(), direct, 20), 0);

    // A text record's life: derive, create, decipher, close.
    HCryptKey key = CryptKeyCreate(CRYPT_RC4, derived.Count(), derived.Ptr());
    TArray<uint8_t> enciphered;
    // Six bytes, without the terminating zero of the literal.
    CryptKeyApply(key, &enciphered, 6, "coded!");
    HandleClose(key);
    // Enciphering moved the first key along its stream. Only a key created again from the same
    // bytes lines up with the start of the enciphered text.
    key = CryptKeyCreate(CRYPT_RC4, derived.Count(), derived.Ptr());
    TArray<uint8_t> plain;
    CryptKeyApply(key, &plain, enciphered.Count(), enciphered.Ptr());
    HandleClose(key);
    // The string is built with an explicit length, as the deciphered bytes have no terminator.
    EXPECT_EQ(std::string((const char*)plain.Ptr(), plain.Count()), "coded!");
}

namespace {
// Exists only to put an object of an unrelated type behind a handle for the misuse test below.
class CNotAKey : public CRefObj
{
};
HANDLE_DECLARE(HNotAKey);
} // namespace

TEST(CryptKey, MisuseIsFatal)
{
    const uint8_t key[1] = {7};
    TArray<uint8_t> out;
    // A key needs at least one byte.
    EXPECT_DEATH(CryptKeyCreate(CRYPT_RC4, 0, key), "bytes");
    // The hash algorithms share the numbering with RC4 but cannot make or derive a key.
    EXPECT_DEATH(CryptKeyCreate(CRYPT_SHA1, 1, key),
                 "No valid case for switch variable 'algorithm'");
    EXPECT_DEATH(CryptKeyDerive(CRYPT_SHA256, 1, key, &out),
                 "No valid case for switch variable 'algorithm'");
    // A handle of another type fails the handle layer's key check.
    HNotAKey other = HandleCreate<HNotAKey>(new CNotAKey, "HFile", HANDLE_KEY_FILE);
    // The cast gets past the compiler's type check, so the mismatch is left for the check at run
    // time to find.
    EXPECT_DEATH(CryptKeyApply(reinterpret_cast<HCryptKey>(other), &out, 1, key), "accessKey");
    // The failing call ran in a child process, so the handle is still open in this one.
    HandleClose(other);
}
