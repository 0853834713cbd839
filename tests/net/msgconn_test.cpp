// Message connections in memory: a client connection and the test realm's
// server end exchange the handshake and messages of every field type; the
// stream is cut at every byte, and malformed input closes the connection.
#include "net/msg/msgconn.h"

#include "base/crypt/crypt.h"
#include "tools/realm/realmnet.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t KEY = 0x21;
// Its address is what counts, not its value. It keeps the server end's channel apart from the
// client's, which uses the same KEY with a null owner.
const char s_server = 0; // the server end's owner

// Every field type in one message, with a struct array at the end.
const uint32_t DEF_ALL[] = {
    1,
    MSG_FIELD(MSG_FIELD_DWORD, 0, 0),
    MSG_FIELD(MSG_FIELD_DWORD2, 0, 0),
    MSG_FIELD(MSG_FIELD_DWORD3, 0, 0),
    MSG_FIELD(MSG_FIELD_INT, 0, 2),
    MSG_FIELD(MSG_FIELD_BYTES, 0, 3),
    MSG_FIELD(MSG_FIELD_VAR_COUNT, 1, 4),
    MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0),
    MSG_FIELD(MSG_FIELD_STRING, 1, 8),
    MSG_FIELD(MSG_FIELD_INT_B, 0, 3),
    MSG_FIELD(MSG_FIELD_BYTES_B, 0, 5),
    MSG_FIELD(MSG_FIELD_DWORD1, 0, 0),
    MSG_FIELD(MSG_FIELD_VAR_COUNT, 0, 6),
    MSG_FIELD(MSG_FIELD_VAR_BYTES_B, 0, 0),
    MSG_FIELD(MSG_FIELD_STRUCT, 0, 3),
    MSG_FIELD(MSG_FIELD_INT, 0, 1),
    MSG_FIELD(MSG_FIELD_STRING, 1, 4),
};
const uint32_t DEF_EMPTY[] = {2};
// The length is chosen for the segment test: 2 bytes of id and 485 of data make 487 on the wire,
// so three messages overrun a send segment by one byte. The unpacked record is 489 bytes, as its
// id takes 4.
const uint32_t DEF_BULK[] = {3, MSG_FIELD(MSG_FIELD_BYTES, 0, 485)};
const uint32_t DEF_INT[] = {4, MSG_FIELD(MSG_FIELD_INT, 0, 4)};

struct CReceived
{
    std::vector<std::string> records;
    // What the message handler returns to the connection. A test sets it to 0 to make the handler
    // fail.
    int result = 1;
};

// The handler is given no length, so it works out from the id how much to copy. For DEF_ALL that
// is the validated maximum of 138 bytes: 90 up to and including the struct count, then 4 elements
// of 12. A record with 2 elements fills just 114, which is why tests compare a prefix.
int MsgconnOnMessage(const void* record, void* param)
{
    CReceived* received = static_cast<CReceived*>(param);
    uint32_t id;
    // The id is 4 bytes in a record, although it travels as 2 bytes on the wire.
    std::memcpy(&id, record, 4);
    unsigned bytes = 4;
    for (const uint32_t* def : {DEF_ALL, DEF_EMPTY, DEF_BULK, DEF_INT})
        if (def[0] == id)
            bytes = id == 1   ? MsgDefValidate(DEF_ALL, arrsize(DEF_ALL), 4096)
                    : id == 3 ? 489
                    : id == 4 ? 8
                              : 4;
    // The bytes are copied with an explicit length, because records contain zeros and tests look
    // at them after the handler has returned.
    received->records.emplace_back(static_cast<const char*>(record), bytes);
    return received->result;
}

void Register()
{
    // SetUp calls this for each test, but the channels last for the whole process, and registering
    // the same ids again would stop the program.
    static bool s_done;
    if (s_done)
        return;
    s_done = true;
    // The row tables are local and gone after this call. The DEF_ arrays they point to have static
    // lifetime, which the channels need because they keep pointers to them.
    const MsgSendRow send[] = {
        {DEF_ALL, arrsize(DEF_ALL)}, {DEF_EMPTY, 1}, {DEF_BULK, 2}, {DEF_INT, 2}};
    const MsgRecvRow recv[] = {{DEF_ALL, arrsize(DEF_ALL), MsgconnOnMessage},
                               {DEF_EMPTY, 1, MsgconnOnMessage},
                               {DEF_BULK, 2, MsgconnOnMessage},
                               {DEF_INT, 2, MsgconnOnMessage}};
    MsgChannelRegister(KEY, nullptr, send, 4, recv, 4);
    // The server's channel gets the same four messages in both directions, so either end can send
    // what the other one reads.
    MsgChannelRegister(KEY, &s_server, send, 4, recv, 4);
}

// A record built field by field.
struct CRec
{
    std::string b;
    // Appends the value in the machine's byte order and without alignment. Returning the record
    // itself lets calls be chained in field order.
    CRec& W(uint32_t v)
    {
        b.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    // Appends raw bytes with no padding, so the caller has to supply the full area of a field,
    // including its unused end.
    CRec& B(const std::string& s)
    {
        b += s;
        return *this;
    }
    // Writes a fixed area of chars characters: shorter text is filled up with zeros, longer text
    // is cut. S(u"abc", 4) gives 8 bytes, the last two being the terminator.
    CRec& S(const std::u16string& s, unsigned chars)
    {
        std::u16string t = s;
        t.resize(chars, u'\0');
        b.append(reinterpret_cast<const char*>(t.data()), chars * 2);
        return *this;
    }
};

// The record of DEF_ALL as sent (struct area at its maximum of 3) and as the
// receiver decodes it (2 elements back to back).
std::string AllRecord(bool received, const std::u16string& text = u"hello")
{
    // Offsets that other tests rely on: the first string starts at 47 and the struct count at 86.
    // Elements follow from 90 at 12 bytes each, so the sent form is 126 bytes and the received
    // form 114.
    CRec r;
    r.W(1).W(0x11111111).W(0x22222222).W(0x33333333).W(0x44444444).W(0x55555555).W(0x66666666);
    // The count of 3 stands for elements of 2 bytes, so 6 bytes are data. The two zeros after them
    // fill the area up to its maximum of 4 elements, or the string behind it would be misplaced.
    r.W(0x1234).B("abc").W(3).B(std::string("\x01\x02\x03\x04\x05\x06\0\0", 8)).S(text, 8);
    r.W(0xABCDEF).B("12345").W(7).W(2).B(std::string("xy\0\0\0\0", 6));
    r.W(2).W(9).S(u"abc", 4).W(10).S(u"", 4);
    // The unused third element. A record handed to the send call has room for the maximum number
    // of elements, even though the count says 2.
    if (!received)
        r.W(0).S(u"", 4);
    return r.b;
}

struct CWire
{
    std::string bytes;
    // The size of each write on its own, so that a test can tell one segment of 1,460 bytes from
    // several smaller writes, which the joined bytes would not show.
    std::vector<unsigned> writes;
};

// The send callback given to the connections. It gets the bytes as they would go to the network,
// enciphered once the handshake is over.
void Capture(void* param, const void* data, unsigned bytes)
{
    CWire* wire = static_cast<CWire*>(param);
    wire->bytes.append(static_cast<const char*>(data), bytes);
    wire->writes.push_back(bytes);
}

struct CHandshake
{
    std::vector<unsigned> codes;
    // Returned by the handshake procedure; 0 refuses the connection, even after a well-formed key
    // record.
    int result = 1;
};

int OnHandshake(void* param, unsigned code)
{
    CHandshake* handshake = static_cast<CHandshake*>(param);
    handshake->codes.push_back(code);
    return handshake->result;
}

void Tap(void* param, const void* data, unsigned bytes)
{
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
}

// A fixed key for connections that skip the handshake. Two ends created with it start at the same
// cipher position, and a test can run its own cipher beside them to make or read the wire bytes.
const uint8_t STREAM_KEY[MSG_CONN_KEY_BYTES] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

class MsgConnTest : public testing::Test
{
  protected:
    void SetUp() override { Register(); }
    // Tests that create just their own connections leave both members null, and the calls here
    // then get null pointers.
    void TearDown() override
    {
        MsgConnDestroy(m_client, 0, 0);
        MsgConnDestroy(m_server, 0, 0);
    }

    // A client through the whole handshake with the realm's server end; with
    // a tap, what the client's tap sees goes there.
    void Connect(const std::string& after = "", std::string* tap = nullptr)
    {
        unsigned paramBytes = 0;
        const uint8_t* params = MsgDhGetParams(&paramBytes);
        m_client = MsgConnCreateProc(Capture, &m_clientWire, KEY, OnHandshake, paramBytes, params,
                                     0, nullptr);
        ASSERT_TRUE(m_client);
        // The tap is set before a server byte arrives, so it also sees the key record.
        if (tap)
            MsgConnSetRecvTap(m_client, Tap, tap);
        // This is a reference into the captured wire, not a copy. It becomes empty when the wire
        // is cleared below, so the public value has to be used before that.
        const std::string& hello = m_clientWire.bytes;
        ASSERT_GE(hello.size(), 2u);
        EXPECT_EQ(hello[0], 0);
        // The second byte gives the length of the whole record, including the two header bytes;
        // what follows them is the client's public value.
        EXPECT_EQ(uint8_t(hello[1]), hello.size());
        uint8_t connKey[MSG_CONN_KEY_BYTES];
        ASSERT_TRUE(RealmComputeConnKey(reinterpret_cast<const uint8_t*>(hello.data()) + 2,
                                        unsigned(hello.size() - 2), connKey));
        // Drops the greeting, so that the wire later holds enciphered messages alone and can be
        // fed to the server end as it is.
        m_clientWire = {};
        uint8_t serverKey[MSG_CONN_KEY_BYTES];
        // Gives the bytes A0 to B3. The tap test builds the same pattern again to search for it,
        // so the two loops have to agree.
        for (unsigned i = 0; i < MSG_CONN_KEY_BYTES; ++i)
            serverKey[i] = uint8_t(0xA0 + i);
        uint8_t streamKey[MSG_CONN_KEY_BYTES];
        MsgConnMakeStreamKey(connKey, serverKey, streamKey);
        // The server end skips the handshake and starts with the finished stream key. The client
        // has to reach the same key from its own secret and the record below, or nothing sent
        // afterwards would decode.
        m_server = MsgConnCreateKeyed(Capture, &m_serverWire, KEY, &s_server, streamKey);
        // Type 1 and length 0x16 = 22, that is 2 header bytes and 20 key bytes.
        std::string record =
            std::string("\x01\x16", 2) + std::string(reinterpret_cast<const char*>(serverKey), 20);
        ASSERT_EQ(Feed(m_client, record + after, &m_clientGot), 1);
        EXPECT_EQ(m_handshake.codes, std::vector<unsigned>{0});
        EXPECT_EQ(m_client->m_mode, MSGCONN_MODE_ENCRYPTED);
    }

    int Feed(MsgConn* conn, const std::string& bytes, CReceived* received)
    {
        m_receivedFor[conn == m_client] = received;
        // The connection passes this pointer on to its callbacks, which cast it without a check:
        // the handshake procedure expects a CHandshake, the message handler a CReceived. The mode
        // is read before the call and decides which one goes in.
        return MsgConnReceive(conn, bytes.data(), unsigned(bytes.size()),
                              conn == m_client && conn->m_mode == MSGCONN_MODE_HANDSHAKE
                                  ? static_cast<void*>(&m_handshake)
                                  : static_cast<void*>(received));
    }

    // The server's stream for records, enciphered.
    std::string ServerSends(const std::vector<std::string>& records)
    {
        for (const std::string& r : records)
            MsgConnSend(m_server, unsigned(r.size()), r.data());
        // Sending just fills the buffer until a segment is full, so without the flush short
        // messages would be missing from the result.
        MsgConnFlush(m_server);
        std::string out = m_serverWire.bytes;
        // Cleared so that a call returns its own bytes alone. The cipher runs on from call to
        // call, so results have to reach the client in the order they were made, with none left
        // out.
        m_serverWire = {};
        return out;
    }

    MsgConn* m_client = nullptr;
    MsgConn* m_server = nullptr;
    CWire m_clientWire, m_serverWire;
    CHandshake m_handshake;
    CReceived m_clientGot, m_serverGot;
    CReceived* m_receivedFor[2] = {};
};

// DEF_ALL's id and its 29 bytes of fixed fields.
std::string Id1()
{
    // The 29 bytes are 4 + 8 + 12 for the dword fields, 2 for the INT and 3 for the BYTES. On the
    // wire the id takes 2 bytes and the INT its real width, so these offsets differ from those in
    // a record.
    return std::string("\x01\x00", 2) + std::string(29, '\0');
}

// Cuts a received record to the part the message filled, as the handler copies the maximum size.
std::string Prefix(const std::string& record, size_t bytes)
{
    return record.substr(0, bytes);
}

} // namespace

TEST_F(MsgConnTest, EveryFieldTypeRoundTripsBothWays)
{
    Connect();
    const std::string sent = AllRecord(false);
    const std::string expect = AllRecord(true);

    MsgConnSend(m_client, unsigned(sent.size()), sent.data());
    MsgConnFlush(m_client);
    ASSERT_EQ(Feed(m_server, m_clientWire.bytes, &m_serverGot), 1);
    ASSERT_EQ(m_serverGot.records.size(), 1u);
    EXPECT_EQ(Prefix(m_serverGot.records[0], expect.size()), expect);

    // The same record in the other direction, through the server's send table and the client's
    // receive table.
    ASSERT_EQ(Feed(m_client, ServerSends({sent}), &m_clientGot), 1);
    ASSERT_EQ(m_clientGot.records.size(), 1u);
    EXPECT_EQ(Prefix(m_clientGot.records[0], expect.size()), expect);

    // The argument form packs the same bytes: one word per value, pointers
    // for byte areas and strings, struct elements once each.
    m_clientWire = {};
    MsgConnSend(m_client, unsigned(sent.size()), sent.data());
    MsgConnFlush(m_client);
    // The two forms cannot be compared as wire bytes, because the cipher has moved on between
    // them. Both are kept and compared after the server has decoded them.
    const std::string fromRecord = m_clientWire.bytes;
    m_clientWire = {};
    // Named variables, because the argument list below holds plain addresses and the text must
    // still exist when the send call reads it.
    const std::u16string hello = u"hello", abc = u"abc", none = u"";
    // There are 22 words: the 12-byte field takes three, a counted array takes its count and a
    // pointer, and the 2 struct elements take two words each. No word stands for the unused third
    // element.
    const uintptr_t exact[] = {1,
                               0x11111111,
                               0x22222222,
                               0x33333333,
                               0x44444444,
                               0x55555555,
                               0x66666666,
                               0x1234,
                               uintptr_t("abc"),
                               3,
                               uintptr_t("\x01\x02\x03\x04\x05\x06"),
                               uintptr_t(hello.c_str()),
                               0xABCDEF,
                               uintptr_t("12345"),
                               7,
                               2,
                               uintptr_t("xy"),
                               2,
                               9,
                               uintptr_t(abc.c_str()),
                               10,
                               uintptr_t(none.c_str())};
    MsgConnSendArgs(m_client, exact, arrsize(exact));
    MsgConnFlush(m_client);
    // The bytes of the record form have to come first, as they were enciphered first.
    ASSERT_EQ(Feed(m_server, fromRecord + m_clientWire.bytes, &m_serverGot), 1);
    // One record from the start of the test and two from this call, so index 2 is the argument
    // form.
    ASSERT_EQ(m_serverGot.records.size(), 3u);
    EXPECT_EQ(Prefix(m_serverGot.records[2], expect.size()), expect);
}

// The realm's scripts write a message's fields in definition order: the line
// gives the record the message layer packs, areas at their largest.
TEST_F(MsgConnTest, AScriptLineGivesTheRecordOfEveryFieldType)
{
    // Byte fields are written in hex, and a variable array has no count of its own: 010203040506
    // is 6 bytes, hence 3 elements of 2, and 7879 is "xy", 2 elements of 1. The struct count comes
    // later, as the first word of the tail.
    const std::string fields = "0x11111111 0x22222222 0x33333333 0x44444444 0x55555555 "
                               "0x66666666 0x1234 616263 010203040506 \"hello\" 0xABCDEF "
                               "3132333435 7 7879 ";
    std::vector<RealmStep> steps;
    std::string error;
    ASSERT_TRUE(RealmScriptParse("send 1 " + fields + "2 9 \"abc\" 10 \"\"", &steps, &error,
                                 KEY, &s_server))
        << error;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].bytes, AllRecord(false));

    struct Case
    {
        std::string tail;
        // The field numbers in these texts are positions in DEF_ALL with the id as 0: the struct
        // is 14, its INT 15 and its string 16. The string has room for 4 characters including the
        // terminator, so "abcd" is one too long.
        const char* error;
    } cases[] = {
        {"4 1 \"\" 2 \"\" 3 \"\" 4 \"\"", "field 14: an element count of at most 3"},
        {"1 256 \"\"", "field 15: 256 does not fit in 1 byte"},
        {"1 1 \"abcd\"", "field 16: at most 3 characters"},
        {"1 1", "field 16 is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_FALSE(
            RealmScriptParse("send 1 " + fields + c.tail, &steps, &error, KEY, &s_server));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // 0102030405 is 5 bytes, which is no whole number of 2-byte elements. The error names field 6,
    // the count that sets the element size, and not field 7, which holds the bytes.
    const std::string odd = "send 1 0 0 0 0 0 0 0 00 0102030405 \"\" 0 00 0 - 0";
    EXPECT_FALSE(RealmScriptParse(odd, &steps, &error, KEY, &s_server));
    EXPECT_NE(error.find("field 6: at most 4 elements of 2 bytes"), std::string::npos) << error;
}

TEST_F(MsgConnTest, AStreamCutAtAnyByteDecodesAsTheWhole)
{
    Connect();
    // Two long messages with an empty one and a short one between them, so that cuts also fall on
    // and next to message borders.
    std::vector<std::string> records = {AllRecord(false), CRec().W(2).b, CRec().W(4).W(77).b,
                                        AllRecord(false, u"x")};
    // One stream, deciphered by every fresh keyed client alike.
    MsgConn* server = MsgConnCreateKeyed(Capture, &m_serverWire, KEY, &s_server, STREAM_KEY);
    for (const std::string& r : records)
        MsgConnSend(server, unsigned(r.size()), r.data());
    MsgConnFlush(server);
    const std::string stream = m_serverWire.bytes;
    MsgConnDestroy(server, 0, 0);

    // The cuts are offsets into the stream in rising order. A fresh client gets the pieces between
    // them and then the rest; with no cuts the whole stream goes in as one piece. The client has
    // to be new each time, as its cipher must start where the stream starts.
    auto decode = [&](const std::vector<size_t>& cuts) {
        CReceived got;
        MsgConn* client = MsgConnCreateKeyed(Capture, &m_clientWire, KEY, nullptr, STREAM_KEY);
        size_t at = 0;
        for (size_t cut : cuts) {
            EXPECT_EQ(MsgConnReceive(client, stream.data() + at, unsigned(cut - at), &got), 1);
            at = cut;
        }
        EXPECT_EQ(MsgConnReceive(client, stream.data() + at, unsigned(stream.size() - at), &got),
                  1);
        MsgConnDestroy(client, 0, 0);
        return got.records;
    };
    const std::vector<std::string> whole = decode({});
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(Prefix(whole[0], AllRecord(true).size()), AllRecord(true));
    EXPECT_EQ(Prefix(whole[2], 8), CRec().W(4).W(77).b);
    // One cut per run, at each inner position, so it also falls inside ids, counts, strings and
    // struct elements. The uncut result was checked first and serves as the reference.
    for (size_t cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(decode({cut}), whole) << "cut at " << cut;
    // The extreme case: each receive call but none at the ends differs, as all of them deliver a
    // single byte and a field has to be gathered over many calls.
    std::vector<size_t> everyByte;
    for (size_t cut = 1; cut < stream.size(); ++cut)
        everyByte.push_back(cut);
    EXPECT_EQ(decode(everyByte), whole);
}

TEST_F(MsgConnTest, MalformedServerDataClosesTheConnection)
{
    struct Case
    {
        const char* what;
        // The message bytes before enciphering. In the first row the cut record happens to be a
        // valid wire message: 04 00 is the id and the next 4 bytes are the INT, so one message is
        // handled before id 7 fails.
        std::string plain;
        size_t dispatched; // messages handled before the failure
    } cases[] = {
        {"unknown id", CRec().W(4).W(1).b.substr(0, 6) + std::string("\x07\x00", 2), 1},
        {"marked id", std::string("\x04\x80\x01\x00\x00\x00", 6), 0},
        // DEF_ALL: 29 bytes of fixed fields after the id, then the counts.
        {"string at its count",
         Id1() + std::string("\x03\x00", 2) + std::string(6, 'v') + std::string("\x08\x00", 2) +
             std::string(16, 'h'),
         0},
        {"variable count above its maximum", Id1() + std::string("\x05\x00", 2), 0},
        {"struct count above its maximum",
         Id1() + std::string(4, '\0') + std::string(12, 'f') + std::string("\x00\x00\x04", 3), 0},
    };
    for (const Case& c : cases) {
        // A new client for each row, because a failure is lasting.
        MsgConn* client = MsgConnCreateKeyed(Capture, &m_clientWire, KEY, nullptr, STREAM_KEY);
        MsgCipher cipher;
        // Enciphers by hand with the client's key from its first position, as the send call would
        // refuse to build such messages.
        MsgCipherInit(&cipher, sizeof(STREAM_KEY), STREAM_KEY);
        std::string wire(c.plain.size(), '\0');
        MsgCipherProcess(&cipher, unsigned(wire.size()), c.plain.data(), wire.data());
        CReceived got;
        EXPECT_EQ(MsgConnReceive(client, wire.data(), unsigned(wire.size()), &got), 0) << c.what;
        // Messages completed before the bad bytes have already been handed over; the failure does
        // not take them back.
        EXPECT_EQ(got.records.size(), c.dispatched) << c.what;
        // Nothing more is received after a failure.
        EXPECT_EQ(MsgConnReceive(client, wire.data(), 1, &got), 0) << c.what;
        MsgConnDestroy(client, 0, 0);
    }
}

TEST_F(MsgConnTest, CountsAtTheirLimits)
{
    Connect();
    // A string of count - 1 characters arrives NUL-terminated.
    std::string full = AllRecord(false, u"1234567");
    ASSERT_EQ(Feed(m_client, ServerSends({full}), &m_clientGot), 1);
    std::u16string text(8, u'?'); // the first string field
    // Offset 47 is 4 for the id, 24 for the dword fields, 4 for the INT, 3 for the BYTES, 4 for
    // the count and 8 for its array. The 16 bytes are the string's 8 characters.
    std::memcpy(text.data(), m_clientGot.records[0].data() + 47, 16);
    EXPECT_EQ(text, std::u16string(u"1234567\0", 8));

    // A struct count of 0 completes the message at once.
    std::string empty = AllRecord(false);
    // Only the count changes; the element data behind it stays in the record and must not be sent.
    empty.replace(86, 4, std::string(4, '\0')); // the struct count
    ASSERT_EQ(Feed(m_client, ServerSends({empty, CRec().W(2).b}), &m_clientGot), 1);
    ASSERT_EQ(m_clientGot.records.size(), 3u);
    uint32_t count;
    std::memcpy(&count, m_clientGot.records[1].data() + 86, 4);
    EXPECT_EQ(count, 0u);
    // The next message decodes correctly, which shows that nothing was read or left over after the
    // count of 0.
    EXPECT_EQ(m_clientGot.records[2].substr(0, 4), CRec().W(2).b);

    // A handler that fails stops the connection.
    m_clientGot.result = 0;
    // The handler's 0 comes back as the result of the receive call.
    EXPECT_EQ(Feed(m_client, ServerSends({CRec().W(2).b}), &m_clientGot), 0);
}

TEST_F(MsgConnTest, SendingPacksTheMarkerAndFillsWholeSegments)
{
    MsgConn* client = MsgConnCreateKeyed(Capture, &m_clientWire, KEY, nullptr, STREAM_KEY);
    const std::string bulk = CRec().W(3).B(std::string(485, 'b')).b;
    MsgConnSend(client, unsigned(bulk.size()), bulk.data());
    // The flag shares the argument with the byte count, so it is combined with OR and the size
    // itself stays as it was.
    MsgConnSend(client, unsigned(bulk.size()) | MSG_SEND_NO_MARKER, bulk.data());
    MsgConnSend(client, unsigned(bulk.size()), bulk.data());
    // 3 x 487 = 1,461 bytes: one full segment went out, one byte waits.
    EXPECT_EQ(m_clientWire.writes, std::vector<unsigned>{MSG_SEND_BUFFER_BYTES});
    EXPECT_EQ(client->m_sendBytes, 1u);
    MsgConnFlushPending(client);
    // The second call has nothing left to send and must not produce an empty write.
    MsgConnFlushPending(client);
    EXPECT_EQ(m_clientWire.writes, (std::vector<unsigned>{MSG_SEND_BUFFER_BYTES, 1}));

    MsgCipher cipher;
    MsgCipherInit(&cipher, sizeof(STREAM_KEY), STREAM_KEY);
    std::string plain(m_clientWire.bytes.size(), '\0');
    MsgCipherProcess(&cipher, unsigned(plain.size()), m_clientWire.bytes.data(), plain.data());
    // The marker is the high bit of the 2-byte id: 0x8003 is sent low byte first as 03 80.
    // Messages start at 0, 487 and 974, and the middle one was sent without it.
    EXPECT_EQ(plain.substr(0, 2), std::string("\x03\x80", 2));
    EXPECT_EQ(plain.substr(487, 2), std::string("\x03\x00", 2));
    EXPECT_EQ(plain.substr(974, 2), std::string("\x03\x80", 2));
    MsgConnDestroy(client, 0, 0);

    // Sending an id without a send row stops the program.
    MsgConn* other = MsgConnCreateKeyed(Capture, &m_clientWire, KEY, nullptr, STREAM_KEY);
    const std::string unknown = CRec().W(9).b;
    EXPECT_DEATH(MsgConnSend(other, 4, unknown.data()), "messageId < channel->m_sendMsgs");
    // Four bytes hold the id alone, while the record of id 4 needs 8. The size given has to match
    // the definition.
    const std::string shortRecord = CRec().W(4).b;
    EXPECT_DEATH(MsgConnSend(other, 4, shortRecord.data()), "MsgDefErr: 4");
    MsgConnDestroy(other, 0, 0);
}

TEST_F(MsgConnTest, TheClearCopyIsWipedAfterSending)
{
    // A record with a secret in its bytes field: once flushed, the send
    // buffer keeps nothing of it, and the peer still reads it whole.
    MsgConn* client = MsgConnCreateKeyed(Capture, &m_clientWire, KEY, nullptr, STREAM_KEY);
    const std::string secret = "4111111111111111-737";
    const std::string bulk = CRec().W(3).B(secret + std::string(485 - secret.size(), 's')).b;
    // Searches the entire send buffer and not just the bytes waiting in it, as old text could
    // remain beyond the current fill.
    const auto holdsSecret = [&] {
        const std::string kept(reinterpret_cast<const char*>(client->m_sendBuf),
                               sizeof(client->m_sendBuf));
        return kept.find(secret) != std::string::npos;
    };
    MsgConnSend(client, unsigned(bulk.size()), bulk.data());
    // Confirms that the search finds the text while it is there; without this the checks after the
    // flush would prove nothing.
    EXPECT_TRUE(holdsSecret()) << "waiting to go out";
    MsgConnFlush(client);
    EXPECT_FALSE(holdsSecret());
    // A full segment goes out on its own, mid-record.
    for (unsigned i = 0; i < 3; ++i)
        MsgConnSend(client, unsigned(bulk.size()), bulk.data());
    // The third send filled a segment and left one byte behind; this sends that byte, so the check
    // covers the automatic write and the rest.
    MsgConnFlushPending(client);
    EXPECT_FALSE(holdsSecret());

    MsgCipher cipher;
    MsgCipherInit(&cipher, sizeof(STREAM_KEY), STREAM_KEY);
    std::string plain(m_clientWire.bytes.size(), '\0');
    MsgCipherProcess(&cipher, unsigned(plain.size()), m_clientWire.bytes.data(), plain.data());
    // The record has a 4-byte id and the wire a 2-byte one, so the 485 data bytes start at 4 in
    // one and at 2 in the other.
    EXPECT_EQ(plain.substr(2, bulk.size() - 4), bulk.substr(4));
    MsgConnDestroy(client, 0, 0);
}

TEST_F(MsgConnTest, TheKeyRecordAndTheFirstMessagesMayShareAChunk)
{
    // The first server message travels in the same chunk as the key record;
    // the stream key is only known after the client's public value, so the
    // server end is keyed first and its message appended.
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    m_client =
        MsgConnCreateProc(Capture, &m_clientWire, KEY, OnHandshake, paramBytes, params, 0, nullptr);
    uint8_t connKey[MSG_CONN_KEY_BYTES];
    const std::string& hello = m_clientWire.bytes;
    ASSERT_TRUE(RealmComputeConnKey(reinterpret_cast<const uint8_t*>(hello.data()) + 2,
                                    unsigned(hello.size() - 2), connKey));
    uint8_t serverKey[MSG_CONN_KEY_BYTES] = {9};
    uint8_t streamKey[MSG_CONN_KEY_BYTES];
    MsgConnMakeStreamKey(connKey, serverKey, streamKey);
    // Created before the client has seen the key record, so its first message can be enciphered
    // and joined to that record.
    m_server = MsgConnCreateKeyed(Capture, &m_serverWire, KEY, &s_server, streamKey);
    const std::string chunk = std::string("\x01\x16", 2) +
                              std::string(reinterpret_cast<const char*>(serverKey), 20) +
                              ServerSends({CRec().W(4).W(5).b});
    // Handshake records may arrive cut anywhere: fed a byte at a time.
    for (size_t i = 0; i < chunk.size(); ++i) {
        // Chosen again for each byte: the first 22 bytes belong to the handshake and the 6 after
        // them to a message, and the two callbacks expect different objects.
        void* param = m_client->m_mode == MSGCONN_MODE_HANDSHAKE ? static_cast<void*>(&m_handshake)
                                                                 : static_cast<void*>(&m_clientGot);
        ASSERT_EQ(MsgConnReceive(m_client, chunk.data() + i, 1, param), 1) << i;
    }
    EXPECT_EQ(m_handshake.codes, std::vector<unsigned>{0});
    ASSERT_EQ(m_clientGot.records.size(), 1u);
    EXPECT_EQ(m_clientGot.records[0].substr(0, 8), CRec().W(4).W(5).b);
}

TEST_F(MsgConnTest, HandshakeFailures)
{
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    struct Case
    {
        const char* what;
        std::string record;
        // The codes the handshake procedure must have been given. Malformed records fail without
        // calling it; a complete error record passes on its 4-byte code, here 2a 00 00 00 = 42.
        std::vector<unsigned> codes;
    } cases[] = {
        {"key record of 21 bytes", std::string("\x01\x15", 2) + std::string(19, 'k'), {}},
        {"key record of 23 bytes", std::string("\x01\x17", 2) + std::string(21, 'k'), {}},
        {"client record", std::string("\x00\x02", 2), {}},
        {"unknown type", std::string("\x03\x02", 2), {}},
        {"length 0", std::string("\x01\x00", 2), {}},
        {"short error record", std::string("\x02\x05\x01\x02\x03", 5), {}},
        {"server error", std::string("\x02\x07\x2a\x00\x00\x00\x09", 7), {42}},
    };
    for (const Case& c : cases) {
        CWire wire;
        CHandshake handshake;
        MsgConn* conn =
            MsgConnCreateProc(Capture, &wire, KEY, OnHandshake, paramBytes, params, 0, nullptr);
        EXPECT_EQ(MsgConnReceive(conn, c.record.data(), unsigned(c.record.size()), &handshake), 0)
            << c.what;
        EXPECT_EQ(handshake.codes, c.codes) << c.what;
        MsgConnDestroy(conn, 0, 0);
    }

    // A handshake procedure that refuses fails the key record.
    CWire wire;
    CHandshake refuse;
    refuse.result = 0;
    MsgConn* conn =
        MsgConnCreateProc(Capture, &wire, KEY, OnHandshake, paramBytes, params, 0, nullptr);
    // The record has the right type and length, so the failure can come from the procedure's
    // answer.
    const std::string key = std::string("\x01\x16", 2) + std::string(20, 'k');
    EXPECT_EQ(MsgConnReceive(conn, key.data(), unsigned(key.size()), &refuse), 0);
    MsgConnDestroy(conn, 0, 0);
}

TEST_F(MsgConnTest, NothingIsSentDuringTheHandshake)
{
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    m_client =
        MsgConnCreateProc(Capture, &m_clientWire, KEY, OnHandshake, paramBytes, params, 0, nullptr);
    const size_t hello = m_clientWire.bytes.size();
    const std::string record = CRec().W(4).W(1).b;
    MsgConnSend(m_client, unsigned(record.size()), record.data());
    // The message is dropped: it is neither written now nor kept in the buffer for the time after
    // the handshake.
    EXPECT_EQ(m_clientWire.bytes.size(), hello);
    EXPECT_EQ(m_client->m_sendBytes, 0u);
}

TEST_F(MsgConnTest, AnUnusableParameterBlockMakesNoConnection)
{
    unsigned paramBytes = 0;
    const uint8_t* block = MsgDhGetParams(&paramBytes);
    // A copy, because the cases below change bytes and the block itself must stay usable for other
    // tests.
    std::string params(reinterpret_cast<const char*>(block), paramBytes);
    std::string badFormat = params;
    badFormat[0] = 2;
    std::string badPublic = params;
    // The 64 bytes from offset 72 become a 1 followed by 63 zeros.
    std::memset(badPublic.data() + 72, 0, 64);
    badPublic[72] = 1;
    for (const std::string& bad : {params.substr(0, 135), badFormat, badPublic}) {
        EXPECT_EQ(MsgConnCreateProc(Capture, &m_clientWire, KEY, OnHandshake, unsigned(bad.size()),
                                    bad.data(), 0, nullptr),
                  nullptr);
        // The setter has to refuse the same blocks as the connection does.
        EXPECT_FALSE(MsgDhSetParams(unsigned(bad.size()), bad.data()));
    }
    // A refused block must be noticed before the greeting is written.
    EXPECT_TRUE(m_clientWire.bytes.empty());
    // No channel, no connection.
    EXPECT_EQ(MsgConnCreateProc(Capture, &m_clientWire, 0x7e, OnHandshake, paramBytes,
                                params.data(), 0, nullptr),
              nullptr);
}

TEST_F(MsgConnTest, TheQueueFlushesItsConnections)
{
    MsgQueue* queue = MsgQueueCreate(16);
    // With nothing waiting to be sent there is no time at which the queue has to run.
    EXPECT_EQ(MsgQueueGetWaitSeconds(queue), INFINITY);
    CWire wireA, wireB;
    MsgConn* a = MsgConnCreateKeyed(Capture, &wireA, KEY, nullptr, STREAM_KEY);
    MsgConn* b = MsgConnCreateKeyed(Capture, &wireB, KEY, nullptr, STREAM_KEY);
    MsgConnSetQueue(a, queue);
    MsgConnSetQueue(b, queue);
    const std::string record = CRec().W(4).W(1).b;
    MsgConnSend(a, 8, record.data());
    MsgConnSend(b, 8, record.data());
    // Created overdue: the first wait is already due.
    EXPECT_LT(MsgQueueGetWaitSeconds(queue), 0.0f);
    // Taken before the flush: the next wait counts from the flush or from
    // the send, both after this.
    const auto sent = std::chrono::steady_clock::now();
    MsgQueueFlush(queue);
    // An 8-byte record is 6 bytes on the wire, 2 for the id and 4 for the INT. Neither connection
    // was flushed directly, so these bytes came through the queue.
    EXPECT_EQ(wireA.bytes.size(), 6u);
    EXPECT_EQ(wireB.bytes.size(), 6u);
    EXPECT_EQ(MsgQueueGetWaitSeconds(queue), INFINITY);
    // The next flush is due a frame (16 ms) later, less whatever time passed
    // before the question (a loaded machine may stop this thread for longer
    // than that).
    MsgConnSend(a, 8, record.data());
    float wait = MsgQueueGetWaitSeconds(queue);
    // Measured after the wait was read and from a point before the flush, so it is at least as
    // long as the time the queue has counted. That makes the lower bound below hold on a slow
    // machine too.
    const float passed = std::chrono::duration<float>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_LE(wait, 0.016f);
    EXPECT_GE(wait, 0.016f - passed - 0.002f); // the clock counts whole milliseconds
    // This connection still has a message waiting. The wait goes back to infinity because its
    // entry leaves the queue with it.
    MsgConnDestroy(a, 0, 0); // leaves the queue
    EXPECT_EQ(MsgQueueGetWaitSeconds(queue), INFINITY);
    // The queue goes first while b is still attached to it; the send after this must work without
    // touching it.
    MsgQueueDestroy(queue);
    MsgConnSend(b, 8, record.data()); // no queue any more
    MsgConnDestroy(b, 0, 0);
}

bool Holds(const std::string& text, const uint8_t* part, size_t bytes)
{
    // The part is given with its length, so zero bytes inside a key are searched for like others
    // and do not end the text.
    return text.find(std::string(reinterpret_cast<const char*>(part), bytes)) != std::string::npos;
}

// What a connection's tap saw is its stream in plain form, without key
// material; a plain connection fed with it, cut anywhere, runs the same
// handshake procedure and decodes the same messages.
TEST_F(MsgConnTest, WhatTheTapSawReplaysOnAPlainConnection)
{
    std::string tapped;
    Connect("", &tapped);
    ASSERT_EQ(Feed(m_client, ServerSends({AllRecord(false), CRec().W(4).W(5).b}), &m_clientGot), 1);
    ASSERT_EQ(m_clientGot.records.size(), 2u);
    uint8_t serverKey[MSG_CONN_KEY_BYTES];
    for (unsigned i = 0; i < MSG_CONN_KEY_BYTES; ++i)
        serverKey[i] = uint8_t(0xA0 + i);
    // Points into the connection, so it is valid as long as m_client exists.
    const uint8_t* connKey = m_client->m_connKey;
    uint8_t streamKey[MSG_CONN_KEY_BYTES];
    MsgConnMakeStreamKey(connKey, serverKey, streamKey);

    // The tap gets the key record with its header and length unchanged and zeros for the key, so a
    // replay still finds 22 bytes in the right form.
    EXPECT_EQ(tapped.substr(0, 22), std::string("\x01\x16", 2) + std::string(20, '\0'));
    EXPECT_FALSE(Holds(tapped, connKey, MSG_CONN_KEY_BYTES));
    EXPECT_FALSE(Holds(tapped, serverKey, sizeof(serverKey)));
    EXPECT_FALSE(Holds(tapped, streamKey, sizeof(streamKey)));

    CHandshake handshake;
    CReceived got;
    // Takes no send callback and no key; it reads the handshake and the messages as plain bytes.
    MsgConn* plain = MsgConnCreatePlain(KEY, OnHandshake);
    ASSERT_TRUE(plain);
    for (size_t i = 0; i < tapped.size(); ++i) {
        void* param = plain->m_mode == MSGCONN_MODE_HANDSHAKE ? static_cast<void*>(&handshake)
                                                              : static_cast<void*>(&got);
        ASSERT_EQ(MsgConnReceive(plain, tapped.data() + i, 1, param), 1) << i;
    }
    EXPECT_EQ(handshake.codes, std::vector<unsigned>{0});
    EXPECT_EQ(got.records, m_clientGot.records);
    // It sends nothing and needs no key to do so.
    const std::string record = CRec().W(4).W(1).b;
    MsgConnSend(plain, unsigned(record.size()), record.data());
    MsgConnFlush(plain);
    // As during the handshake, the message is dropped and does not wait in the buffer.
    EXPECT_EQ(plain->m_sendBytes, 0u);
    MsgConnDestroy(plain, 0, 0);

    // A server's error record reaches the replay's handshake procedure too.
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    const std::string error("\x02\x07\x2a\x00\x00\x00\x09", 7);
    CWire errorWire;
    std::string errorTapped;
    CHandshake live, replayed;
    MsgConn* refused =
        MsgConnCreateProc(Capture, &errorWire, KEY, OnHandshake, paramBytes, params, 0, nullptr);
    MsgConnSetRecvTap(refused, Tap, &errorTapped);
    EXPECT_EQ(MsgConnReceive(refused, error.data(), unsigned(error.size()), &live), 0);
    MsgConnDestroy(refused, 0, 0);
    // An error record carries no key, so it passes through the tap unchanged.
    EXPECT_EQ(errorTapped, error);
    plain = MsgConnCreatePlain(KEY, OnHandshake);
    // The replay ends with the same failure result as the live connection.
    EXPECT_EQ(MsgConnReceive(plain, errorTapped.data(), unsigned(errorTapped.size()), &replayed), 0);
    EXPECT_EQ(replayed.codes, live.codes);
    MsgConnDestroy(plain, 0, 0);
}

// A key the server sends in the clear stays out of what the tap sees, cut
// wherever the stream is; the connection itself gets it, and a replay of the
// tap gets zero in its place.
TEST_F(MsgConnTest, TheTapSeesTheSecretFieldZeroed)
{
    std::string tapped;
    Connect("", &tapped);
    MsgConnSetRecvSecret(m_client, 4, 0);
    // Marks where the handshake ends in the tapped bytes. The replay needs it to feed the two
    // parts with different callback objects.
    const size_t handshakeBytes = tapped.size();
    const std::string first = CRec().W(4).W(0xA1B2C3D4).b, second = CRec().W(4).W(0x0badf00d).b;
    const std::string stream = ServerSends({first, AllRecord(false), second});
    // Byte by byte, so the four bytes of the secret arrive in separate calls and the zeroing has
    // to keep its place between them.
    for (size_t i = 0; i < stream.size(); ++i)
        ASSERT_EQ(Feed(m_client, stream.substr(i, 1), &m_clientGot), 1) << i;
    ASSERT_EQ(m_clientGot.records.size(), 3u);
    EXPECT_EQ(m_clientGot.records[0], first);
    EXPECT_EQ(m_clientGot.records[2], second);

    // The field is overwritten and not removed; otherwise the messages after it would shift in a
    // replay.
    ASSERT_EQ(tapped.size(), handshakeBytes + stream.size());
    for (uint32_t secret : {0xA1B2C3D4u, 0x0badf00du})
        EXPECT_FALSE(Holds(tapped, reinterpret_cast<const uint8_t*>(&secret), 4));
    CHandshake handshake;
    CReceived got;
    MsgConn* plain = MsgConnCreatePlain(KEY, OnHandshake);
    ASSERT_TRUE(plain);
    ASSERT_EQ(MsgConnReceive(plain, tapped.data(), unsigned(handshakeBytes), &handshake), 1);
    ASSERT_EQ(MsgConnReceive(plain, tapped.data() + handshakeBytes, unsigned(stream.size()), &got),
              1);
    MsgConnDestroy(plain, 0, 0);
    ASSERT_EQ(got.records.size(), 3u);
    EXPECT_EQ(got.records[0], CRec().W(4).W(0).b);
    // The message between the two secrets is untouched, which shows that the zeroing stops at the
    // end of the field.
    EXPECT_EQ(got.records[1], m_clientGot.records[1]);
    EXPECT_EQ(got.records[2], CRec().W(4).W(0).b);
}
