// The guild client fed decoded records through its receive rows: guild
// records and their resets, the own guild, invitations, members with their
// staged updates, events, the alliance and the location owner list, the
// requests with their rank rules, and server messages that do not fit what
// the client knows, which are dropped with the connection's handler
// answering 1.
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildclihooks.h"
#include "game/mission/missioncli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One broadcast as its id and its words. Comparing both at once also checks how many words were
// sent.
struct CGuildUi
{
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const CGuildUi&) const = default;
};
std::vector<CGuildUi> s_guildUi;
std::vector<std::vector<uint8_t>> s_guildSent;
std::vector<std::u16string> s_guildChat;
unsigned s_guildAuthOpened;

// The words are copied, so the recorded message stays valid after the observer returns, whatever
// the sender does with its array.
void GuildTestOnUi(uint32_t msgId, const uint32_t* values, unsigned count)
{
    s_guildUi.push_back({msgId, std::vector<uint32_t>(values, values + count)});
}

// The message id is ignored and the data is read as a coded text record, so this observer fits
// just those tests in which the chat sends nothing else.
void GuildTestOnChat(uint32_t, const void* data)
{
    s_guildChat.emplace_back(static_cast<const CommCliCodedTextRec*>(data)->codedText);
}

// A decoded record: the id, a word per integer, a text its field width, a
// key its 16 bytes.
class CGuildRecord
{
  public:
    // The id goes in first because GuildRecv picks the row by the first four bytes. Fields carry
    // no names or tags: the calls chained after this must follow the order in the record exactly.
    explicit CGuildRecord(uint32_t id) { W(id); }
    CGuildRecord& W(uint32_t word)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&word);
        m_bytes.insert(m_bytes.end(), p, p + 4);
        return *this;
    }
    CGuildRecord& T(const std::u16string& text, unsigned chars)
    {
        std::u16string field = text;
        // Resizing pads a short text with zeros and cuts a long one, so the field has its fixed
        // width either way. "TG" in 6 units gives 12 bytes, 8 of them zero. A text that fills its
        // field has no terminator.
        field.resize(chars);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(field.data());
        m_bytes.insert(m_bytes.end(), p, p + chars * 2);
        return *this;
    }
    CGuildRecord& K(uint8_t first)
    {
        // The bytes after the first two are zero, so keys made from different first bytes differ
        // in that byte alone, and the same argument yields the same key again.
        uint8_t key[GUILD_KEY_BYTES] = {first, 0x5a};
        m_bytes.insert(m_bytes.end(), key, key + GUILD_KEY_BYTES);
        return *this;
    }
    CGuildRecord& Cape(uint32_t trim = 3)
    {
        // Seven words. The sixth, 12, is read back by the tests as the emblem, and the last is the
        // trim, which a test can set out of range.
        return W(0x12).W(0x34).W(0x56).W(1).W(1).W(12).W(trim);
    }
    // The pointer is into the vector, so it holds as long as the record lives and nothing more is
    // appended.
    const void* Data() const { return m_bytes.data(); }

  private:
    std::vector<uint8_t> m_bytes;
};

void GuildRecv(const CGuildRecord& record)
{
    uint32_t id;
    std::memcpy(&id, record.Data(), 4);
    for (const MsgRecvRow& row : GUILD_RECV_ROWS)
        if (row.cmds[0] == id) {
            // The handler has to answer 1 whether the message is used or dropped. What became of
            // it shows in the recorded broadcasts and the getters.
            EXPECT_EQ(row.dispatch(record.Data(), nullptr), 1);
            return;
        }
    // A wrong id in a test is reported here, as the test would otherwise pass a check that expects
    // nothing to happen.
    ADD_FAILURE() << "no row for 0x" << std::hex << id;
}

// Short (0x11f) and full (0x120) guild updates.
void GuildShort(uint32_t id, uint8_t key, const std::u16string& name, uint32_t status,
                uint32_t faction = 1, uint32_t points = 10, uint32_t flags = 0)
{
    // The cape and the tag are the same for each guild made here; the parameters are what the
    // tests tell guilds apart by. The key decides whether an update is for the guild already
    // stored under the id.
    GuildRecv(CGuildRecord(0x11f)
                  .W(id)
                  .K(key)
                  .T(name, 32)
                  .T(u"TG", 6)
                  .W(status)
                  .Cape()
                  .W(faction)
                  .W(points)
                  .W(flags));
}

void GuildFull(uint32_t id, uint8_t key, uint32_t status, uint32_t territory, uint32_t flags)
{
    // The values 124, 112 and 40 equal the numbers in the names of their getters, so two swapped
    // fields show at once. The tag of five letters is one longer than the client keeps, which
    // tests its bound.
    GuildRecv(CGuildRecord(0x120)
                  .W(id)
                  .K(key)
                  .T(u"Full Guild", 32)
                  .T(u"FULL5", 6)
                  .W(status)
                  .W(territory)
                  .Cape()
                  .W(2)
                  .W(77)
                  .W(124)
                  .W(112)
                  .W(40)
                  .W(flags));
}

void GuildOwn(uint32_t id, uint8_t key, uint32_t rank)
{
    // The guild must already be in the table, or the message is dropped. The key need not equal
    // the stored one: it is the one handed out for travel to the hall.
    GuildRecv(CGuildRecord(0x117).W(id).K(key).W(rank));
}

void GuildMember(const std::u16string& name, uint32_t rank, uint32_t online = 1,
                 const std::u16string& shown = u"")
{
    // The online word comes before the rank in the record, the reverse of the parameters. An empty
    // shown name makes the client use the member's name instead.
    GuildRecv(CGuildRecord(0x126)
                  .T(name, 20)
                  .T(shown, 20)
                  .T(u"", 20)
                  .T(u"note", 64)
                  .W(0)
                  .W(30)
                  .W(5)
                  .W(online)
                  .W(rank));
}

void GuildInvite(uint8_t key, uint32_t kind)
{
    // The record holds no index. The client gives one out on arrival, and later removals name the
    // invitation by key and kind.
    GuildRecv(CGuildRecord(0x122)
                  .K(key)
                  .T(u"Inviting Guild", 32)
                  .T(u"INV", 6)
                  .T(u"Bob", 20)
                  .W(1)
                  .W(2)
                  .W(kind));
}

void GuildLocation(uint32_t mapId, uint32_t side)
{
    // Adds one entry to the running batch. It cannot be found until message 0x11a closes the
    // batch.
    GuildRecv(CGuildRecord(0x119)
                  .W(mapId)
                  .W(1)
                  .W(side)
                  .W(9)
                  .T(u"Holder", 32)
                  .T(u"HLD", 6)
                  .Cape());
}

std::vector<uint32_t> GuildUiIds()
{
    // For checks in which the order of the broadcasts matters but not their words.
    std::vector<uint32_t> ids;
    for (const CGuildUi& ui : s_guildUi)
        ids.push_back(ui.id);
    return ids;
}

class GuildCliTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The client state is global, so it is reset and then overwritten with a default context
        // before the observers go in. Nothing stored or staged by an earlier test remains.
        GuildCliReset();
        *GuildCliGetContext() = GuildCliContext();
        s_guildUi.clear();
        s_guildSent.clear();
        s_guildChat.clear();
        s_guildAuthOpened = 0;
        GuildCliSetUiObserver(GuildTestOnUi);
        CommCliSetUiObserver(GuildTestOnChat);
        GuildCliSetConnectionProc(nullptr);
        // Counts the requests to open the log-in connection, so a test can tell one from two
        // without making any.
        GuildCliSetAuthConnectProc([] { ++s_guildAuthOpened; });
        MissionCliSetCharName(u"Ann Bell");
    }
    void TearDown() override
    {
        // The observers are removed before the reset, so nothing it broadcasts reaches the lists
        // of the test.
        GuildCliSetUiObserver(nullptr);
        CommCliSetUiObserver(nullptr);
        GuildCliSetAuthConnectProc(nullptr);
        GuildCliReset();
    }
};

} // namespace

TEST_F(GuildCliTest, UpdatesKeepGuildRecordsAndAnotherKeyReusesTheRecord)
{
    // Id 0 stands for the own guild. Without one it finds nothing and gives null, as an unknown id
    // would.
    EXPECT_EQ(GuildCliGetName(0), nullptr); // no own guild, no record 0
    // The points start at 9 so that the 0 expected below proves the call writes its outputs for an
    // unknown guild too.
    uint32_t faction = 0, points = 9;
    GuildCliGetFaction(3, &faction, &points);
    EXPECT_EQ(faction, GUILD_FACTION_NONE);
    EXPECT_EQ(points, 0u);
    EXPECT_EQ(GuildCliGetTerritory(3), GUILD_TERRITORY_UNKNOWN);

    // The flags 0x3 mark the guild as having a hall and as the flagged one. The broadcast below
    // shows them together with GUILD_FLAG_FULL.
    GuildFull(3, 0x30, 40, 2, 0x3);
    EXPECT_EQ(std::u16string(GuildCliGetName(3)), u"Full Guild");
    EXPECT_EQ(std::u16string(GuildCliGetTag(3)), u"FULL"); // bounded to its field
    EXPECT_EQ(GuildCliGetTerritory(3), 2u);
    EXPECT_EQ(GuildCliGetValue40(3), 40u);
    EXPECT_EQ(GuildCliGetValue112(3), 112u);
    EXPECT_EQ(GuildCliGetValue124(3), 124u);
    EXPECT_EQ(GuildCliHasHall(3), 1u);
    EXPECT_EQ(GuildCliGetFlaggedGuildId(), 3u);
    GuildCliGetFaction(3, &faction, &points);
    EXPECT_EQ(faction, 2u);
    EXPECT_EQ(points, 77u);
    EXPECT_EQ(s_guildUi.back(), (CGuildUi{GUILD_UI_MSG_GUILD_FULL,
                                          {3, 40, 2, GUILD_FLAG_FULL | GUILD_FLAG_HALL |
                                                         GUILD_FLAG_FLAGGED}}));

    // A short update of the same guild keeps the full update's values but
    // m_value124, and clears no flag.
    GuildShort(3, 0x30, u"Renamed", 40);
    EXPECT_EQ(std::u16string(GuildCliGetName(3)), u"Renamed");
    EXPECT_EQ(GuildCliGetValue40(3), 40u);
    EXPECT_EQ(GuildCliGetValue124(3), 0u);
    EXPECT_EQ(GuildCliGetTerritory(3), 2u);
    EXPECT_EQ(GuildCliHasHall(3), 1u);

    // Another guild takes id 3: flags, values and territory start over.
    GuildShort(3, 0x31, u"Newcomer", 19);
    // The id is the same but the key is 0x31, not 0x30, so this counts as a different guild.
    // Keeping the old values would credit the newcomer with the hall and territory of another
    // guild.
    EXPECT_EQ(GuildCliGetValue40(3), 0u);
    EXPECT_EQ(GuildCliGetValue112(3), 0u);
    EXPECT_EQ(GuildCliGetTerritory(3), GUILD_TERRITORY_UNKNOWN);
    EXPECT_EQ(GuildCliHasHall(3), 0u);
    EXPECT_EQ(s_guildUi.back().id, GUILD_UI_MSG_GUILD_SHORT);

    // The cape shows from status 20 on.
    EXPECT_EQ(GuildCliGetCape(3), nullptr);
    // This message carries a status and no cape. The emblem 12 read below came with the short
    // update at status 19, so a cape is stored even while it is hidden.
    GuildRecv(CGuildRecord(0x125).W(3).W(20));
    ASSERT_NE(GuildCliGetCape(3), nullptr);
    EXPECT_EQ(GuildCliGetCape(3)->emblem, 12u);
    EXPECT_EQ(s_guildUi.back(), (CGuildUi{GUILD_UI_MSG_STATUS, {3, 20}}));

    // The table empties when the map is left.
    GuildCliResetForMap();
    EXPECT_EQ(GuildCliGetName(3), nullptr);
    EXPECT_EQ(GuildCliGetFlaggedGuildId(), 0u);
}

TEST_F(GuildCliTest, OwnGuildValuesHallAndMessageOfTheDay)
{
    GuildShort(5, 0x50, u"Own Guild", 39);
    s_guildUi.clear();
    // The table holds key 0x50 for guild 5 while this message brings 0x51. The travel data below
    // shows the key of this message.
    GuildOwn(5, 0x51, 4);
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 5u);
    EXPECT_EQ(GuildCliGetPlayerRank(), 4u);
    EXPECT_EQ(std::u16string(GuildCliGetPlayerName()), u"Ann Bell");
    EXPECT_EQ(GuildCliGetHallTravelData()->bytes[0], 0x51);
    EXPECT_EQ(std::u16string(GuildCliGetName(0)), u"Own Guild");
    EXPECT_EQ(s_guildUi.back(), (CGuildUi{GUILD_UI_MSG_OWN_GUILD, {5, 4}}));

    // The hall counts from status 40 on; then its map names the own guild
    // (and no other map does), until the own guild is cleared.
    GuildRecv(CGuildRecord(0x12d).W(250));
    EXPECT_EQ(GuildCliGetHallMapId(), GUILD_HALL_MAP_NONE);
    EXPECT_EQ(GuildCliGetHallGuildId(250), 0u);
    // The map 250 is not sent again. It was stored while the status was 39 and just held back, so
    // raising the status to 40 is enough to make it count.
    GuildRecv(CGuildRecord(0x125).W(5).W(40));
    EXPECT_EQ(GuildCliGetHallMapId(), 250u);
    EXPECT_EQ(GuildCliGetHallGuildId(250), 5u);
    EXPECT_EQ(GuildCliGetHallGuildId(251), 0u);
    // The value for "no map" must not match a guild, or a map without a hall could be taken for
    // the own guild's.
    EXPECT_EQ(GuildCliGetHallGuildId(GUILD_HALL_MAP_NONE), 0u);

    // Values of the own guild are broadcast; those of another are not.
    GuildShort(6, 0x60, u"Other", 20);
    s_guildUi.clear();
    // These broadcasts carry no guild id, as they are about the own guild. Sending them for guild
    // 6 would let the UI show its value as the own one, so its 13 is stored without a message.
    GuildRecv(CGuildRecord(0x11d).W(5).W(11));
    GuildRecv(CGuildRecord(0x124).W(5).W(12));
    GuildRecv(CGuildRecord(0x12f).W(6).W(13));
    GuildRecv(CGuildRecord(0x121).W(5).W(3).W(900));
    EXPECT_EQ(s_guildUi, (std::vector<CGuildUi>{{GUILD_UI_MSG_VALUE124, {11}},
                                                {GUILD_UI_MSG_VALUE40, {12}},
                                                {GUILD_UI_MSG_FACTION, {3, 900}}}));
    EXPECT_EQ(GuildCliGetValue112(6), 13u);

    // The largest value since the last 0.
    for (uint32_t value : {9u, 5u})
        GuildRecv(CGuildRecord(0x132).W(value));
    EXPECT_EQ(GuildCliGetMaxValue(), 9u);
    GuildRecv(CGuildRecord(0x132).W(0));
    EXPECT_EQ(GuildCliGetMaxValue(), 0u);

    // A message of the day goes to chat with its author; an empty one adds
    // nothing and broadcasts an empty author.
    GuildRecv(CGuildRecord(0x12e).T(u"Raid at eight", 256).T(u"Cleo", 20));
    EXPECT_EQ(s_guildChat.size(), 1u);
    EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), u"Cleo");
    // The author is sent again but the text is empty, so the author kept from the first message
    // has to go as well.
    GuildRecv(CGuildRecord(0x12e).T(u"", 256).T(u"Cleo", 20));
    EXPECT_EQ(s_guildChat.size(), 1u);
    EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), u"");

    // Loaded: the log-in connection is opened the first time only.
    GuildRecv(CGuildRecord(0x11b));
    GuildRecv(CGuildRecord(0x11b));
    EXPECT_EQ(GuildCliIsLoaded(), 1u);
    EXPECT_EQ(s_guildAuthOpened, 1u);

    // 0x118 clears the own guild but keeps the largest value; 0x130 also
    // drops it and the invitations.
    GuildRecv(CGuildRecord(0x132).W(7));
    GuildInvite(0x70, 1);
    GuildRecv(CGuildRecord(0x118));
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
    EXPECT_EQ(GuildCliGetHallGuildId(250), 0u);
    EXPECT_EQ(GuildCliGetMotd()[0], u'\0');
    EXPECT_EQ(GuildCliGetMaxValue(), 7u);
    EXPECT_EQ(GuildCliGetInviteCount(1), 1u);
    GuildRecv(CGuildRecord(0x130));
    EXPECT_EQ(GuildCliGetMaxValue(), 0u);
    EXPECT_EQ(GuildCliGetInviteCount(1), 0u);
    EXPECT_EQ(s_guildUi.back().id, GUILD_UI_MSG_OWN_GUILD_CLEARED);
}

TEST_F(GuildCliTest, MessagesThatDoNotFitAreDropped)
{
    // A known guild, a rank and one member are set up first. Each message below then fails for the
    // one reason it is sent for, and the final checks can show that this state did not change.
    GuildShort(5, 0x50, u"Own Guild", 20);
    GuildOwn(5, 0x50, 3);
    GuildMember(u"Cleo", 2);
    s_guildUi.clear();
    // Guilds that are not in the table.
    GuildOwn(9, 0x90, 1);
    GuildRecv(CGuildRecord(0x11d).W(9).W(1));
    GuildRecv(CGuildRecord(0x121).W(9).W(1).W(1));
    GuildRecv(CGuildRecord(0x124).W(9).W(1));
    GuildRecv(CGuildRecord(0x125).W(9).W(1));
    GuildRecv(CGuildRecord(0x12f).W(9).W(1));
    GuildRecv(CGuildRecord(0x115).W(9).K(0x90).W(3).W(0));
    // Ranks past the ranks, a location side other than 0 or 1.
    GuildOwn(5, 0x50, 6);
    GuildRecv(CGuildRecord(0x11c).W(6));
    GuildMember(u"Dave", 6);
    // Rank 9 is refused when it is staged, so nothing waits when the apply for Cleo arrives below,
    // although she is a known member.
    GuildRecv(CGuildRecord(0x12c).W(9));
    GuildLocation(100, 2);
    // An apply without staged parts.
    GuildRecv(CGuildRecord(0x129).T(u"Cleo", 20));
    // An invitation of a type past the types (they index the invitation
    // table).
    GuildInvite(0x80, GUILD_INVITE_KINDS);
    // One check covers the whole series, since nothing is cleared in between. A location is an
    // exception: it causes no broadcast until its batch is closed, so the lookup below tests it.
    EXPECT_TRUE(s_guildUi.empty());
    for (uint32_t index = 0; index < 4; ++index)
        EXPECT_EQ(GuildCliGetInvite(index), nullptr) << index;
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 5u);
    EXPECT_EQ(GuildCliGetPlayerRank(), 3u);
    EXPECT_EQ(GuildCliGetMemberCount(), 1u);
    GuildRecv(CGuildRecord(0x11a).W(0).W(0));
    EXPECT_EQ(GuildCliFindLocation(100), nullptr);

    // A cape with a trim past the trims is stored with no trim.
    GuildRecv(CGuildRecord(0x11f)
                  .W(7)
                  .K(0x70)
                  .T(u"Bad Cape", 32)
                  .T(u"BC", 6)
                  .W(20)
                  .Cape(14)
                  .W(0)
                  .W(0)
                  .W(0));
    // The status is 20, so the cape is visible. The bad trim 14 costs just the trim: the emblem 12
    // from the same record is kept.
    ASSERT_NE(GuildCliGetCape(7), nullptr);
    EXPECT_EQ(GuildCliGetCape(7)->trim, 0u);
    EXPECT_EQ(GuildCliGetCape(7)->emblem, 12u);
}

TEST_F(GuildCliTest, InvitationsReuseFreedIndexesAndFollowTheOwnGuildAndAlliance)
{
    // The three invitations take indexes 1, 2 and 3 in order of arrival; 0 is not given out. The
    // keys differ so that a later holder of an index can be recognised.
    GuildInvite(0x10, 0);
    GuildInvite(0x20, 1);
    GuildInvite(0x30, 2);
    GuildRecv(CGuildRecord(0x123).K(0x20).W(0)); // wrong kind: kept
    EXPECT_EQ(GuildCliGetInviteCount(1), 1u);
    GuildRecv(CGuildRecord(0x123).K(0x20).W(1));
    EXPECT_EQ(s_guildUi.back(), (CGuildUi{GUILD_UI_MSG_INVITE_REMOVED, {2}}));
    EXPECT_EQ(GuildCliGetInvite(2), nullptr);
    // Index 2 was freed above and is used again before a fourth one is taken. Code that keeps an
    // index must expect it to name another invitation later, which the key 0x40 shows here.
    GuildInvite(0x40, 1);
    EXPECT_EQ(s_guildUi.back(), (CGuildUi{GUILD_UI_MSG_INVITE_ADDED, {2, 1}}));
    ASSERT_NE(GuildCliGetInvite(2), nullptr);
    EXPECT_EQ(GuildCliGetInviteKey(2)->bytes[0], 0x40);
    EXPECT_EQ(std::u16string(GuildCliGetInvite(2)->inviter), u"Bob");

    std::vector<uint32_t> walked;
    uint32_t index = 0;
    // The call moves the index forward itself. Starting at 0 gives the first invitation and null
    // ends the walk. The order is that of the indexes, so the newest one comes second.
    while (const GuildCliInvitation* invite = GuildCliNextInvite(&index))
        walked.push_back(invite->index);
    EXPECT_EQ(walked, (std::vector<uint32_t>{1, 2, 3}));

    // The own guild drops kind 2 silently; an alliance role 2 drops kind 0
    // each with a UI message.
    GuildShort(5, 0x50, u"Own Guild", 20);
    GuildShort(6, 0x60, u"Ally", 20);
    s_guildUi.clear();
    GuildOwn(5, 0x50, 5);
    EXPECT_EQ(GuildCliGetInviteCount(2), 0u);
    EXPECT_EQ(GuildUiIds(), (std::vector<uint32_t>{GUILD_UI_MSG_OWN_GUILD}));
    s_guildUi.clear();
    // The words around the key are the guild, its role and a further value. Role 2 ends the kind 0
    // invitation, which had index 1, while kind 1 is left alone.
    GuildRecv(CGuildRecord(0x115).W(6).K(0x60).W(2).W(0));
    EXPECT_EQ(s_guildUi.front(), (CGuildUi{GUILD_UI_MSG_INVITE_REMOVED, {1}}));
    EXPECT_EQ(GuildCliGetInviteCount(0), 0u);
    EXPECT_EQ(GuildCliGetInviteCount(1), 1u);
}

TEST_F(GuildCliTest, MembersAreReplacedByNameAndStagedUpdatesWaitForAKnownMember)
{
    GuildMember(u"Cleo", 1, 1);
    // The same name again is a removal followed by an addition, not a change. The freed index 1
    // goes straight back to her, and the count for her old rank falls to 0.
    GuildMember(u"Cleo", 4, 0, u"Cleo Shown");
    EXPECT_EQ(s_guildUi, (std::vector<CGuildUi>{{GUILD_UI_MSG_MEMBER_ADDED, {1, 1, 1}},
                                                {GUILD_UI_MSG_MEMBER_REMOVED, {1}},
                                                {GUILD_UI_MSG_MEMBER_ADDED, {1, 4, 0}}}));
    EXPECT_EQ(GuildCliGetMemberCount(), 1u);
    EXPECT_EQ(GuildCliGetRankCount(1), 0u);
    EXPECT_EQ(std::u16string(GuildCliGetMember(1)->secondName), u"Cleo Shown");
    GuildMember(u"Dave", 2);
    EXPECT_EQ(std::u16string(GuildCliGetMember(2)->secondName), u"Dave"); // empty: the name
    GuildMember(u"Erin", 5);
    EXPECT_EQ(GuildCliGetOfficerCount(), 2u); // Cleo 4 and Erin 5, not Dave 2

    // Parts staged before an unknown name stay for the next known one.
    s_guildUi.clear();
    // Staged parts name no member; the apply message does. The note waits here, and applying it to
    // an unknown name neither uses it up nor broadcasts.
    GuildRecv(CGuildRecord(0x12a).W(0).T(u"new note", 64));
    GuildRecv(CGuildRecord(0x129).T(u"Nobody", 20));
    EXPECT_TRUE(s_guildUi.empty());
    GuildRecv(CGuildRecord(0x12b).W(0).W(1));
    GuildRecv(CGuildRecord(0x12c).W(3));
    // Applies the note, the online state and the rank in one go, so the UI gets a single change
    // message. The note is the one staged before the failed apply.
    GuildRecv(CGuildRecord(0x129).T(u"Dave", 20));
    const GuildCliMember* dave = GuildCliGetMember(2);
    EXPECT_EQ(std::u16string(dave->note), u"new note");
    EXPECT_EQ(dave->online, 1u);
    EXPECT_EQ(dave->rank, 3u);
    EXPECT_EQ(s_guildUi, (std::vector<CGuildUi>{{GUILD_UI_MSG_MEMBER_CHANGED, {2, 3, 1, 1}}}));
    // The counts follow the rank change.
    EXPECT_EQ(GuildCliGetRankCount(2), 0u);
    // Dave went from rank 2 to 3 and now counts as an officer next to Cleo and Erin, so rank 3 is
    // already enough.
    EXPECT_EQ(GuildCliGetOfficerCount(), 3u);
    // Removing a member of rank 3 must lower the officer count along with the member count: both
    // go from 3 to 2. The repeat below finds nobody and must not lower them again.
    GuildRecv(CGuildRecord(0x127).T(u"Dave", 20));
    EXPECT_EQ(GuildCliGetOfficerCount(), 2u);
    EXPECT_EQ(GuildCliGetMemberCount(), 2u);
    GuildRecv(CGuildRecord(0x127).T(u"Dave", 20)); // nothing happens
    EXPECT_EQ(GuildCliGetMemberCount(), 2u);

    std::vector<std::u16string> names;
    uint32_t index = 0;
    while (const GuildCliMember* member = GuildCliNextMember(&index))
        names.emplace_back(member->name);
    // Index 2 is empty since Dave left. The walk skips the gap and goes on to Erin at index 3, not
    // stopping at the first free slot.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Cleo", u"Erin"}));
}

TEST_F(GuildCliTest, EventsAreKeptInOrderUpToTheirCap)
{
    // Five more than fit are sent, with the value equal to the order of arrival. Event 7 still
    // holding 7 shows that the late ones were dropped and the early ones not pushed out.
    for (unsigned i = 0; i < GUILD_EVENTS_MAX + 5; ++i)
        GuildRecv(CGuildRecord(0x11e).W(i).T(u"joined", 64));
    EXPECT_EQ(GuildCliGetEvent(7)->value, 7u);
    EXPECT_EQ(GuildCliGetEvent(GUILD_EVENTS_MAX - 1)->index, GUILD_EVENTS_MAX - 1);
    EXPECT_EQ(GuildCliGetEvent(GUILD_EVENTS_MAX), nullptr);
    GuildRecv(CGuildRecord(0x118));
    EXPECT_EQ(GuildCliGetEvent(0), nullptr);
}

TEST_F(GuildCliTest, AllianceHeadReplacementRemovalAndFactionStanding)
{
    // The points all differ, so the sum checked further down tells which guilds were counted.
    // Guild 8 is of another faction, and guild 9 gets a role that is too low.
    GuildShort(5, 0x50, u"Own", 20, 1, 100);
    GuildShort(6, 0x60, u"Head", 20, 1, 200);
    GuildShort(7, 0x70, u"Member", 20, 1, 30);
    GuildShort(8, 0x80, u"Other Faction", 20, 2, 40);
    GuildShort(9, 0x90, u"Low Role", 20, 1, 50);
    GuildOwn(5, 0x50, 5);
    // No alliance message has arrived yet. Being told its own guild is enough for the client to
    // enter it as head of an alliance of one.
    EXPECT_EQ(GuildCliGetAllianceHeadId(), 5u);
    EXPECT_TRUE(GuildCliIsAllianceLeader());
    uint32_t faction = 0, points = 0;
    GuildCliGetPlayerInfo(&faction, &points);
    EXPECT_EQ(faction, 1u);
    EXPECT_EQ(points, 100u);

    s_guildUi.clear();
    // Role 3 is the head, and there is one at a time. The present head, guild 5, is therefore
    // removed before guild 6 is entered, in that order.
    GuildRecv(CGuildRecord(0x115).W(6).K(0x60).W(3).W(0));
    EXPECT_EQ(s_guildUi, (std::vector<CGuildUi>{{GUILD_UI_MSG_ALLIANCE_REMOVED, {5}},
                                                {GUILD_UI_MSG_ALLIANCE_ENTRY, {6, 3, 0}}}));
    EXPECT_EQ(GuildCliGetAllianceHeadId(), 6u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    EXPECT_EQ(GuildCliIsAllied(6), 1u);
    GuildRecv(CGuildRecord(0x115).W(7).K(0x70).W(2).W(0));
    GuildRecv(CGuildRecord(0x115).W(8).K(0x80).W(2).W(0));
    GuildRecv(CGuildRecord(0x115).W(9).K(0x90).W(1).W(0));
    // A second entry for a key replaces the first.
    s_guildUi.clear();
    // The old entry is removed and the new one put at the end. That is why the walk below gives 6,
    // 8, 9, 7, with guild 7 last although it joined second.
    GuildRecv(CGuildRecord(0x115).W(7).K(0x70).W(2).W(4));
    EXPECT_EQ(s_guildUi, (std::vector<CGuildUi>{{GUILD_UI_MSG_ALLIANCE_REMOVED, {7}},
                                                {GUILD_UI_MSG_ALLIANCE_ENTRY, {7, 2, 4}}}));
    // The head's faction; points of roles 2 and up of that faction.
    GuildCliGetPlayerInfo(&faction, &points);
    EXPECT_EQ(faction, 1u);
    // 200 of the head and 30 of guild 7. Guild 8 is left out for its faction, guild 9 for role 1,
    // and the own guild's 100 because its entry made way for the new head.
    EXPECT_EQ(points, 230u);
    EXPECT_EQ(GuildCliGetAllianceRole(7), 2u);
    // Index 0 gives the key of the own guild, though it has no entry in the list at this point.
    EXPECT_EQ(GuildCliGetAllianceGuid(0)->bytes[0], 0x50);

    std::vector<uint32_t> walked;
    // Null asks for the first entry, and passing an entry gives the one after it, until null ends
    // the walk.
    for (const GuildCliAllianceEntry* entry = GuildCliAllianceNext(nullptr); entry;
         entry = GuildCliAllianceNext(entry))
        walked.push_back(entry->guildId);
    EXPECT_EQ(walked, (std::vector<uint32_t>{6, 8, 9, 7}));

    // Removing the head makes the own entry the head again.
    s_guildUi.clear();
    // The message holds just a key; the client finds the entry and reports its guild id. An
    // alliance is not left without a head, so the own guild returns with role 3.
    GuildRecv(CGuildRecord(0x116).K(0x60));
    EXPECT_EQ(s_guildUi, (std::vector<CGuildUi>{{GUILD_UI_MSG_ALLIANCE_REMOVED, {6}},
                                                {GUILD_UI_MSG_ALLIANCE_ENTRY, {5, 3, 0}}}));
    EXPECT_EQ(GuildCliGetAllianceHeadId(), 5u);
    EXPECT_EQ(GuildCliIsAllied(6), 0u);

    // The own guild leaving empties the list.
    s_guildUi.clear();
    // The own key means the alliance is over for this client. Guilds 8, 9 and 7 go with one
    // message for the whole list, not one each, and the own guild is then entered alone again.
    GuildRecv(CGuildRecord(0x116).K(0x50));
    EXPECT_EQ(GuildUiIds(),
              (std::vector<uint32_t>{GUILD_UI_MSG_ALLIANCE_EMPTIED, GUILD_UI_MSG_ALLIANCE_ENTRY}));
    EXPECT_EQ(GuildCliAllianceNext(nullptr)->guildId, 5u);
    EXPECT_EQ(GuildCliAllianceNext(GuildCliAllianceNext(nullptr)), nullptr);
}

TEST_F(GuildCliTest, LocationBatchesReplaceTheListAndAreFoundOnceSorted)
{
    // Sent out of order on purpose, with map 20 alone on side 1, so that a lookup landing on a
    // neighbour after the sort is noticed.
    for (uint32_t map : {30u, 10u, 20u})
        GuildLocation(map, map == 20 ? 1 : 0);
    GuildRecv(CGuildRecord(0x11a).W(5).W(6));
    EXPECT_EQ(s_guildUi.back().id, GUILD_UI_MSG_LOCATIONS);
    EXPECT_EQ(GuildCliGetLocationListValue(), 6u);
    ASSERT_NE(GuildCliFindLocation(20), nullptr);
    EXPECT_EQ(GuildCliFindLocation(20)->side, 1u);
    EXPECT_EQ(std::u16string(GuildCliFindLocation(10)->tag), u"HLD");
    // 15 lies between two maps that are listed, so a search that settles for the nearest entry
    // would fail here.
    EXPECT_EQ(GuildCliFindLocation(15), nullptr);

    // The next batch replaces the list; until its 0x11a nothing is found.
    GuildLocation(40, 0);
    // The old list is already given up and the new one is not yet sorted, so callers must accept
    // null for a listed map while a batch is arriving.
    EXPECT_EQ(GuildCliFindLocation(40), nullptr);
    GuildRecv(CGuildRecord(0x11a).W(0).W(1));
    EXPECT_NE(GuildCliFindLocation(40), nullptr);
    EXPECT_EQ(GuildCliFindLocation(10), nullptr);

    // Map ids equal their place in the batch, so the last one that fits is the limit minus 1. The
    // three sent after it are dropped and do not replace earlier ones.
    for (uint32_t map = 0; map < GUILD_LOCATIONS_MAX + 3; ++map)
        GuildLocation(map, 0);
    GuildRecv(CGuildRecord(0x11a).W(0).W(1));
    EXPECT_NE(GuildCliFindLocation(GUILD_LOCATIONS_MAX - 1), nullptr);
    EXPECT_EQ(GuildCliFindLocation(GUILD_LOCATIONS_MAX), nullptr);
}

TEST_F(GuildCliTest, RequestsFollowTheRankRules)
{
    // Requests go on a connection the test does not have: the local
    // refusals are what shows here (the realm test sees what is sent).
    GuildShort(5, 0x50, u"Own", 20);
    // This invitation gets index 1, which the accept case needs; index 2 stays empty for the
    // decline case. It is of kind 1 because being told the own guild, as the loop does each time,
    // drops kind 2.
    GuildInvite(0x10, 1);
    // One row is one request at one rank: sent is the expected return value, and code is the
    // reason expected when it is refused. The rank rule is the default reason, so just the missing
    // invitation names another.
    struct
    {
        uint32_t rank;
        bool (*request)(uint32_t cookie);
        bool sent;
        uint32_t code = GUILD_RESULT_RANK_TOO_LOW;
    } cases[] = {
        {4, [](uint32_t c) { return GuildCliInvite(u"Some Guild", 0, c); }, false},
        {5, [](uint32_t c) { return GuildCliInvite(u"Some Guild", 0, c); }, true},
        {4, [](uint32_t c) { return GuildCliInvite(u"Player", 1, c); }, true},
        {3, [](uint32_t c) { return GuildCliInvite(u"Player", 2, c); }, false},
        {4, [](uint32_t c) { return GuildCliRequestB1(u"Cleo", c); }, false},
        {5, [](uint32_t c) { return GuildCliRequestB2(u"Cleo", c); }, true},
        {3, [](uint32_t c) { return GuildCliRequestB6(u"Cleo", c); }, false},
        {4, [](uint32_t c) { return GuildCliRequestB7(9, c); }, false},
        {4, [](uint32_t c) { return GuildCliRequestB8(u"Cleo", c); }, true},
        {0, [](uint32_t c) { return GuildCliRequestB9(c); }, true},
        {3, [](uint32_t c) { return GuildCliRequestBB(u"Cleo", c); }, false},
        {3, [](uint32_t c) { return GuildCliSetMotd(u"Hello", c); }, false},
        {4, [](uint32_t c) { return GuildCliSetMotd(u"Hello", c); }, true},
        {3, [](uint32_t c) { return GuildCliRequestBD(2, u"Name", c); }, false},
        {0, [](uint32_t c) { return GuildCliAcceptInvite(1, c); }, true},
        {0, [](uint32_t c) { return GuildCliDeclineInvite(2, c); }, false, GUILD_RESULT_NO_INVITE},
    };
    uint32_t cookie = 100;
    for (const auto& c : cases) {
        GuildOwn(5, 0x50, c.rank);
        // Setting the rank broadcasts the own guild, so the list is cleared after it and holds
        // nothing but what the request itself causes.
        s_guildUi.clear();
        // The cookie is raised first, so the cases use 101 and up. Each has its own, so a refusal
        // that echoes an earlier one is caught.
        EXPECT_EQ(c.request(++cookie), c.sent) << cookie;
        const std::vector<CGuildUi> refusal = {{GUILD_UI_MSG_RESULT, {cookie, c.code}}};
        // A request that is sent reports nothing yet, as the result is for the server to give. A
        // refused one reports once, at once, with the caller's cookie, so the caller gets an
        // answer either way.
        EXPECT_EQ(s_guildUi, c.sent ? std::vector<CGuildUi>{} : refusal) << cookie;
    }
    // 0xba is not sent, and nothing answers, while the own guild heads the
    // alliance.
    s_guildUi.clear();
    // Unlike the refusals above this returns false without a result message, so a caller that
    // waits for its cookie would wait in vain.
    EXPECT_FALSE(GuildCliRequestBA(1));
    EXPECT_TRUE(s_guildUi.empty());
    // The server's answer.
    s_guildUi.clear();
    // The server's result comes out as the same UI message as a local refusal, cookie first and
    // code second. The UI needs no separate path for the two.
    GuildRecv(CGuildRecord(0x131).W(77).W(0));
    EXPECT_EQ(s_guildUi, (std::vector<CGuildUi>{{GUILD_UI_MSG_RESULT, {77, 0}}}));
}
