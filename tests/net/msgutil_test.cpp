// The key exchange, stream cipher, random pool and password computations;
// the handshake and cipher are checked against an independent Python model.
#include "net/msg/msgconn.h"

#include "base/crypt/crypt.h"
#include "tools/realm/realmkeys.h"
#include "tools/realm/realmnet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Checks the connection's cryptography from both ends: the stream cipher, the key agreement
// between client and realm, and whole enciphered records in each direction. Small helpers turn
// bytes into hexadecimal, run a cipher over a string and collect what a connection sends. The
// largest test builds a client and a server connection in one process, carries the key material
// between them by hand, then writes the captured bytes and the expected plain text to a temporary
// JSON file for a Python script to judge. The random pool and password tests stand alone.
std::string Hex(const void* data, size_t bytes)
{
    static const char* DIGITS = "0123456789abcdef";
    std::string out;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        out += DIGITS[p[i] >> 4];
        out += DIGITS[p[i] & 15];
    }
    return out;
}

std::string Hex(const std::string& s)
{
    return Hex(s.data(), s.size());
}

// A little-endian byte string as a big-endian hexadecimal number.
std::string HexNumber(const void* data, size_t bytes)
{
    // Reversing puts the most significant byte first: the bytes 01 02 come out as "0201".
    std::string le(static_cast<const char*>(data), bytes);
    return Hex(std::string(le.rbegin(), le.rend()));
}

// The cipher is taken by value, so processing advances the copy and the caller's object stays at
// the start of its keystream.
std::string Stream(MsgCipher cipher, const std::string& in)
{
    std::string out(in.size(), '\0');
    MsgCipherProcess(&cipher, unsigned(in.size()), in.data(), out.data());
    return out;
}

// The send callback of both connections. param is the string that collects the bytes, and it must
// live as long as the connection can send. Appending lets several calls build up one stream.
void UtilCapture(void* param, const void* data, unsigned bytes)
{
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
}

// Fills the handler slot of the receive rows and ignores the message.
int Keep(const void*, void*)
{
    return 1;
}

// Describes message 1 as an integer of 4 bytes and a string of 16 units, matching the record
// struct sent below. The 3 beside it in the send and receive rows is its number of entries.
const uint32_t DEF_TEXT[] = {1, MSG_FIELD(MSG_FIELD_INT, 0, 4), MSG_FIELD(MSG_FIELD_STRING, 1, 16)};
// Only its address is used: it tells the server's registration under 0x22 from the client's, which
// passes null.
const char s_utilServer = 0;

} // namespace

TEST(MsgCipher, KeysThroughTheMixingStepsAndRunsRc4)
{
    // A key of 24 bytes uses its first 20.
    std::string key24 = "0123456789abcdefghijKLMN";
    MsgCipher a, b;
    MsgCipherInit(&a, 24, key24.data());
    MsgCipherInit(&b, 20, key24.data());
    // 300 bytes run past RC4's 256-entry state, so the comparison covers more than one pass
    // through it.
    const std::string text(300, 'x');
    EXPECT_EQ(Stream(a, text), Stream(b, text));

    // A short key is zero-filled to 20 bytes before mixing.
    MsgCipher c, d;
    MsgCipherInit(&c, 3, "abc");
    MsgCipherInit(&d, 20, std::string("abc", 3).append(17, '\0').data());
    EXPECT_EQ(Stream(c, text), Stream(d, text));

    // Without the mixing, the stream is published RC4 ("Key", "Plaintext").
    MsgCipher rc4;
    CryptRc4Init(&rc4.m_rc4, "Key", 3);
    EXPECT_EQ(Hex(Stream(rc4, "Plaintext")), "bbf316e8d940af0ad3");
    // In place.
    std::string inPlace = "Plaintext";
    // Keyed afresh because the in-place call below must start at the first keystream byte.
    CryptRc4Init(&rc4.m_rc4, "Key", 3);
    MsgCipherProcess(&rc4, 9, inPlace.data(), inPlace.data());
    EXPECT_EQ(Hex(inPlace), "bbf316e8d940af0ad3");
}

TEST(MsgDh, ClientAndRealmAgreeOnTheConnectionKey)
{
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    ASSERT_EQ(paramBytes, MSG_DH_PARAM_BYTES);
    EXPECT_TRUE(MsgDhCheckParams(paramBytes, params));
    for (uint8_t s : {1, 2, 3}) {
        uint8_t seed[64];
        std::memset(seed, s, sizeof(seed));
        Bignum shared, publicValue;
        BignumInit(&shared);
        BignumInit(&publicValue);
        ASSERT_TRUE(MsgDhCompute(paramBytes, params, sizeof(seed), seed, &shared, &publicValue));
        unsigned bytes = 0;
        const void* data = BignumGetData(publicValue, &bytes);
        uint8_t clientKey[MSG_CONN_KEY_BYTES], realmKey[MSG_CONN_KEY_BYTES];
        MsgDhGetConnKey(shared, clientKey);
        // The realm gets only the client's public value and uses its own private one, so equal
        // keys show that both sides reached the same shared secret.
        ASSERT_TRUE(RealmComputeConnKey(static_cast<const uint8_t*>(data), bytes, realmKey));
        EXPECT_EQ(Hex(clientKey, 20), Hex(realmKey, 20));
        BignumDestroy(&shared);
        BignumDestroy(&publicValue);
    }

    // A block of another length or format computes nothing.
    std::string bad(reinterpret_cast<const char*>(params), paramBytes);
    // The length stays right here, so only the format can cause the refusal; the second call keeps
    // the good block and gives a wrong length instead.
    bad[0] = 2;
    Bignum shared, publicValue;
    BignumInit(&shared);
    BignumInit(&publicValue);
    EXPECT_FALSE(MsgDhCompute(paramBytes, bad.data(), 4, "seed", &shared, &publicValue));
    EXPECT_FALSE(MsgDhCompute(135, params, 4, "seed", &shared, &publicValue));
    EXPECT_EQ(shared.Count(), 0u);
    EXPECT_EQ(publicValue.Count(), 0u);
    uint8_t zero[MSG_CONN_KEY_BYTES];
    // An empty shared value still gives a defined key: 20 zero bytes, or 40 hexadecimal digits.
    MsgDhGetConnKey(shared, zero);
    EXPECT_EQ(Hex(zero, 20), std::string(40, '0'));
    BignumDestroy(&shared);
    BignumDestroy(&publicValue);

    // The realm refuses public values outside 2 .. p - 2.
    uint8_t key[MSG_CONN_KEY_BYTES];
    // Little-endian, so this is the number 1, just below the accepted range.
    const uint8_t one[4] = {1};
    EXPECT_FALSE(RealmComputeConnKey(one, 4, key));
    std::string pLess1(reinterpret_cast<const char*>(params) + 8, 64);
    // The prime is odd, so taking 1 from its lowest byte needs no borrow and gives p - 1, just
    // above the range.
    pLess1[0] = char(pLess1[0] - 1);
    EXPECT_FALSE(RealmComputeConnKey(reinterpret_cast<const uint8_t*>(pLess1.data()), 64, key));
}

TEST(MsgDh, APythonModelDeciphersBothDirections)
{
    static bool s_registered;
    // The static flag keeps registration to once per process, even when the test is repeated.
    if (!s_registered) {
        s_registered = true;
        const MsgSendRow send[] = {{DEF_TEXT, 3}};
        const MsgRecvRow recv[] = {{DEF_TEXT, 3, Keep}};
        MsgChannelRegister(0x22, nullptr, send, 1, recv, 1);
        MsgChannelRegister(0x22, &s_utilServer, send, 1, recv, 1);
    }
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    std::string c2s, s2c;
    MsgConn* client =
        MsgConnCreateProc(UtilCapture, &c2s, 0x22, nullptr, paramBytes, params, 0, nullptr);
    ASSERT_TRUE(client);
    // Creating the client has already sent its hello. It is set aside and the buffer emptied, so
    // that c2s later holds only the enciphered record.
    const std::string hello = c2s;
    c2s.clear();
    uint8_t connKey[MSG_CONN_KEY_BYTES], streamKey[MSG_CONN_KEY_BYTES];
    // The hello's first 2 bytes are a header; the rest is the client's public value.
    ASSERT_TRUE(RealmComputeConnKey(reinterpret_cast<const uint8_t*>(hello.data()) + 2,
                                    unsigned(hello.size() - 2), connKey));
    uint8_t serverKey[MSG_CONN_KEY_BYTES];
    RandPoolFill(sizeof(serverKey), serverKey);
    MsgConnMakeStreamKey(connKey, serverKey, streamKey);
    // This end is given the finished stream key, so it takes no part in the handshake itself.
    MsgConn* server = MsgConnCreateKeyed(UtilCapture, &s2c, 0x22, &s_utilServer, streamKey);
    std::string keyRecord =
        std::string("\x01\x16", 2) + std::string(reinterpret_cast<const char*>(serverKey), 20);
    // The client needs the server's key to reach the same stream key, so this must come before its
    // first send.
    ASSERT_EQ(MsgConnReceive(client, keyRecord.data(), unsigned(keyRecord.size()), nullptr), 1);

    // In memory the id takes 4 bytes and the text its full 16 units; on the wire they shrink to a
    // 16-bit id and the 5 units in use.
    struct
    {
        uint32_t id = 1;
        uint32_t value = 0x01020304;
        char16_t text[16] = u"model";
    } record;
    MsgConnSend(client, sizeof(record), &record);
    MsgConnFlush(client);
    MsgConnSend(server, sizeof(record), &record);
    MsgConnFlush(server);
    // id with the client's marker, 4 bytes, 16-bit length, UTF-16 text.
    const std::string c2sPlain = "018004030201"
                                 "0500"
                                 "6d006f00640065006c00";
    // The server's id goes out as 0100, without the top bit that turns the client's into 0180.
    const std::string s2cPlain = "010004030201"
                                 "0500"
                                 "6d006f00640065006c00";

    const CryptDeriveConstants& k = CryptGetDeriveConstants();
    char path[] = "/tmp/tl-msgmodel-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is wanted only for a unique name; the stream below reopens the file by path.
    close(fd);
    {
        // The inner scope closes the stream, so the JSON is complete on disk before the script
        // reads it.
        std::ofstream out(path);
        out << "{\"prime\": \"" << HexNumber(params + 8, 64) << "\", \"generator\": \"2\""
            << ", \"server_public\": \"" << Hex(params + 72, 64) << "\""
            << ", \"private\": \"" << HexNumber(REALM_DH_PRIVATE, 64) << "\""
            << ", \"client_public\": \"" << Hex(hello.substr(2)) << "\""
            << ", \"server_key\": \"" << Hex(serverKey, 20) << "\""
            << ", \"c2s\": \"" << Hex(c2s) << "\", \"c2s_plain\": \"" << c2sPlain << "\""
            << ", \"s2c\": \"" << Hex(s2c) << "\", \"s2c_plain\": \"" << s2cPlain << "\""
            << ", \"addends\": [";
        for (unsigned i = 0; i < 5; ++i)
            out << (i ? ", " : "") << k.addends[i];
        out << "], \"masks\": [";
        for (unsigned i = 0; i < 5; ++i)
            out << (i ? ", " : "") << k.masks[i];
        out << "]}\n";
    }
    std::string command = "python3 " TL_SOURCE_DIR "/tests/net/msgmodel.py " + std::string(path);
    // Zero means that the script ran and exited with success, so a missing python3 fails the test
    // too.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::remove(path);
    MsgConnDestroy(client, 0, 0);
    MsgConnDestroy(server, 0, 0);
}

TEST(RandPool, XorsFreshBytesIntoTheBuffer)
{
    // Equal inputs give different outputs; all 20 output positions of a
    // 4-byte buffer are folded in, so the result is not the input.
    uint8_t a[4] = {}, b[4] = {};
    RandPoolFill(4, a);
    RandPoolFill(4, b);
    EXPECT_NE(std::memcmp(a, b, 4), 0);
    uint32_t v1 = 0, v2 = 0;
    RandPoolDword(&v1);
    RandPoolDword(&v2);
    EXPECT_NE(v1, v2);
    uint8_t big[64] = {};
    RandPoolFill(sizeof(big), big);
    // Had nothing been written, both halves would still be zero and compare equal.
    EXPECT_NE(std::memcmp(big, big + 32, 32), 0);
}

TEST(Password, HashAndProof)
{
    // SHA-1("secret" "user@example.com") in UTF-16LE, the account name
    // lower-cased; values from Python's hashlib.
    uint8_t hash[20], again[20];
    PasswordHashCompute(u"User@Example.COM", u"secret", hash);
    PasswordHashCompute(u"user@example.com", u"secret", again);
    EXPECT_EQ(Hex(hash, 20), Hex(again, 20));
    EXPECT_EQ(Hex(hash, 20), "7dc559eb30061848ae8f78b0b7ea82f70c7ae51b");
    uint8_t proof[20];
    // The proof takes the hash and not the password, so the hash checked above fixes its value.
    PasswordProofCompute(1, 2, hash, proof);
    EXPECT_EQ(Hex(proof, 20), "004c581a07bb4263d18a797bfce3bdbe89e1e2cf");
}
