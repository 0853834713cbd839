// The realm's trace of client messages: fields in definition order, secrets
// never in the text, damaged records named as such.
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmtrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A message record in memory form: the id word, then the fields.
struct CRecord
{
    std::string bytes;

    explicit CRecord(uint32_t id) { Word(id); }
    CRecord& Word(uint32_t v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    CRecord& Bytes(const std::string& b, unsigned size)
    {
        std::string area = b;
        area.resize(size, '\0');
        bytes += area;
        return *this;
    }
    CRecord& Text(const std::u16string& t, unsigned chars)
    {
        std::u16string area = t;
        area.resize(chars, u'\0');
        bytes.append(reinterpret_cast<const char*>(area.data()), chars * 2);
        return *this;
    }
};

std::string Trace(bool clientSends, const CRecord& record)
{
    uint32_t id;
    std::memcpy(&id, record.bytes.data(), 4);
    const MsgSendRow* def = GcAuthFindDef(clientSends, id);
    EXPECT_NE(def, nullptr) << id;
    return def ? RealmTraceFields(*def, record.bytes.data(), unsigned(record.bytes.size())) : "";
}

TEST(RealmTrace, PrintsFieldsAndKeepsSecretsOut)
{
    const std::string secret = "hunter2-secret!!";
    struct Case
    {
        CRecord record;
        std::string expected;
    } cases[] = {
        // Portal log-in: serial, two 16-byte tickets, the account's name.
        {CRecord(56).Word(7).Bytes(secret, 16).Bytes(secret, 16).Text(u"Demo \"A\"\u00e9", 20),
         "{7, <16 bytes>, <16 bytes>, \"Demo \\\"A\\\"\\u00e9\"}"},
        // Password change: both password hashes hidden.
        {CRecord(25).Word(3).Word(1).Bytes(secret, 20).Bytes(secret, 20),
         "{3, 1, <hidden>, <hidden>}"},
        // Store log-in: a payment message's texts are hidden.
        {CRecord(36).Word(9).Text(u"hunter2-secret!!", 64).Text(u"4111", 16),
         "{9, <hidden>, <hidden>}"},
        // A purchase: the payment type and card dates as labels, every text
        // hidden.
        {CRecord(54)
             .Word(9).Word(0).Word(8).Word(3).Word(4).Word(21)
             .Bytes(secret, 256)
             .Text(u"4444", 32).Text(u"Fiona Fixture", 64).Text(u"1 Test Row", 64)
             .Text(u"Sampletown", 28).Text(u"Ot", 4).Text(u"GB", 4).Text(u"ZZ1 1ZZ", 12)
             .Text(u"01/2031", 8).Text(u"", 32).Text(u"", 28).Text(u"", 64).Text(u"", 64)
             .Text(u"", 10)
             .Word(1).Bytes("", 512).Word(1).Bytes("", 512),
         "{9, 0, <card type>, <issue number>, <start month>, <start year>, <256 bytes>, "
         "<hidden>, <hidden>, <hidden>, <hidden>, <hidden>, <hidden>, <hidden>, <hidden>, "
         "<hidden>, <hidden>, <hidden>, <hidden>, <hidden>, <4 bytes>, <4 bytes>}"},
        // The matrix card's answer is hidden.
        {CRecord(50).Word(7).Text(u"hunter2", 10), "{7, <hidden>}"},
        // A preference chunk: the size of what it carries.
        {CRecord(32).Word(2).Word(5).Bytes(secret, 512), "{2, <5 bytes>}"},
        // The machine's and the build's values read the same everywhere.
        {CRecord(1).Text(u"root", 32).Text(u"host", 32), "{<user name>, <computer name>}"},
        {CRecord(2).Word(4242).Bytes(secret, 16), "{<build>, <16 bytes>}"},
        // A message without fields.
        {CRecord(46), "{}"},
    };
    for (const Case& c : cases) {
        const std::string text = Trace(true, c.record);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    }
}

TEST(RealmTrace, PrintsStructArraysElementByElement)
{
    // The district answer: a serial, then up to 11 elements of two integers
    // (the record always holds the whole element area).
    CRecord record(26);
    record.Word(4).Word(2).Word(10).Word(100).Word(20).Word(200);
    for (unsigned i = 2; i < 11; ++i)
        record.Word(0).Word(0);
    EXPECT_EQ(Trace(false, record), "{4, [{10, 100}, {20, 200}]}");
    // More elements than the area holds.
    CRecord over(26);
    over.Word(4).Word(12);
    for (unsigned i = 0; i < 12; ++i)
        over.Word(0).Word(0);
    EXPECT_EQ(Trace(false, over), "{damaged record}");
}

TEST(RealmTrace, NamesADamagedRecord)
{
    const CRecord cases[] = {
        CRecord(56).Word(7),                            // cut short
        CRecord(32).Word(2).Word(513).Bytes("", 512),   // a count above its maximum
        CRecord(25).Word(3).Word(1).Bytes("", 40).Word(0), // one word too many
    };
    for (const CRecord& record : cases)
        EXPECT_EQ(Trace(true, record), "{damaged record}");
    // A record of another id than its definition.
    const MsgSendRow* def = GcAuthFindDef(true, 56);
    ASSERT_NE(def, nullptr);
    const CRecord other(25);
    EXPECT_EQ(RealmTraceFields(*def, other.bytes.data(), unsigned(other.bytes.size())),
              "{damaged record}");
}

TEST(RealmTrace, PrintsGameMessagesWithTheMachinesValuesNamed)
{
    // Through the game server's own channel, as the realm's log reads them.
    CMsgChannel* channel =
        MsgChannelAcquire(MSG_CHANNEL_GAME, RealmGameChannelOwner(), nullptr);
    ASSERT_NE(channel, nullptr);
    auto trace = [&](const CRecord& record) {
        uint32_t id;
        std::memcpy(&id, record.bytes.data(), 4);
        const MsgRecvRow* row = MsgChannelGetRecvDef(channel, id);
        EXPECT_NE(row, nullptr) << id;
        return row ? RealmTraceGameFields({row->cmds, row->count}, record.bytes.data(),
                                          unsigned(record.bytes.size()))
                   : "";
    };
    // The frame rate differs from machine to machine; leaving has no fields.
    EXPECT_EQ(trace(CRecord(GC_GAME_MSG_FPS).Word(57)), "{<frame rate>}");
    EXPECT_EQ(trace(CRecord(GC_GAME_MSG_LEAVE)), "{}");
    EXPECT_EQ(trace(CRecord(GC_GAME_MSG_FPS)), "{damaged record}");
    // A compass stroke holds as many points as the pointer moved between
    // two sends: the list is named, not sized.
    CRecord stroke(0x29);
    stroke.Word(0).Word(2);
    for (unsigned n = 0; n < 16; ++n)
        stroke.Word(n < 2 ? 7 + n : 0);
    EXPECT_EQ(trace(stroke), "{0, <stroke points>}");
    MsgChannelRelease(channel);
}

} // namespace
