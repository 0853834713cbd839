// The party client fed decoded records through its receive stubs: party
// descriptions and their display lists, marks, the own party and its
// requests with their local refusals, battle entries, lists, the state
// messages and the membership lock, party search, and the server messages
// that do not fit what the client knows, which are dropped.
#include "engine/text/text.h"
#include "game/agentview/avrecord.h"
#include "game/char/cli/charcliapi.h"
#include "game/comm/commcli.h"
#include "game/mission/missiontourn.h"
#include "game/party/partycli.h"
#include "game/party/partyclireset.h"
#include "game/party/partymsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct CPartyUi
{
    uint32_t id;
    std::vector<uint8_t> data;
    uint32_t Word(unsigned i) const
    {
        uint32_t w = 0;
        if (data.size() >= (i + 1) * 4)
            std::memcpy(&w, data.data() + i * 4, 4);
        return w;
    }
};
std::vector<CPartyUi> s_partyUi;
std::vector<std::vector<uint32_t>> s_partySent; // the sent records' leading words
std::vector<std::u16string> s_partyChat;

void PartyTestOnUi(uint32_t msgId, const void* data, unsigned bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_partyUi.push_back({msgId, std::vector<uint8_t>(p, p + (data ? bytes : 0))});
}

void PartyTestOnSend(const void* record, unsigned bytes)
{
    std::vector<uint32_t> words(bytes / 4);
    std::memcpy(words.data(), record, words.size() * 4);
    s_partySent.push_back(words);
}

void PartyTestOnChat(uint32_t, const void* data)
{
    s_partyChat.emplace_back(static_cast<const CommCliCodedTextRec*>(data)->codedText);
}

// A decoded record: the message id, then the fields as the decoder leaves
// them (a word per scalar, a text its field width).
class CPartyRecord
{
  public:
    explicit CPartyRecord(uint32_t id) { W(id); }
    CPartyRecord& W(uint32_t word)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&word);
        m_bytes.insert(m_bytes.end(), p, p + 4);
        return *this;
    }
    CPartyRecord& T(const std::u16string& text, unsigned chars)
    {
        std::u16string field = text;
        field.resize(chars);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(field.data());
        m_bytes.insert(m_bytes.end(), p, p + chars * 2);
        return *this;
    }
    const void* Data() const { return m_bytes.data(); }

  private:
    std::vector<uint8_t> m_bytes;
};

typedef int (*PartyStub)(const void*, void*);

void PartyRecv(PartyStub stub, const CPartyRecord& record)
{
    EXPECT_EQ(stub(record.Data(), nullptr), 1);
}

void PartyRecv(PartyStub stub, uint32_t id, std::initializer_list<uint32_t> words = {})
{
    CPartyRecord record(id);
    for (uint32_t w : words)
        record.W(w);
    PartyRecv(stub, record);
}

std::u16string PartyStatusText(uint32_t code)
{
    return PartyCliStatusText(code);
}

class PartyCliTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PartyTestClear();
        s_partyUi.clear();
        s_partySent.clear();
        s_partyChat.clear();
        AvRecordClear();
        CharCliSetUiObserver(PartyTestOnUi);
        CommCliSetUiObserver(PartyTestOnChat);
        PartyCliSetSendObserver(PartyTestOnSend);
    }
    void TearDown() override
    {
        PartyCliSetSendObserver(nullptr);
        CommCliSetUiObserver(nullptr);
        CharCliSetUiObserver(nullptr);
        PartyTestClear();
    }
    // Every test starts from the state of a new connection.
    static void PartyTestClear()
    {
        PartyCliReset();
        PartyCliContext* context = PartyCliGetContext();
        context->search.ownId = 0;
        context->search.asked.clear();
        context->search.asking.clear();
        context->party.flags2 = 0;
        MissionCliTournReset();
    }

    // A tournament the mission client knows, with the player registered for
    // its first instance or not.
    static void Tournament(uint32_t id, bool registered)
    {
        MissionCliTournFields fields = {};
        fields.tournamentId = id;
        fields.instanceCount = 1;
        MissionCliOnTournAdd(fields);
        if (registered)
            MissionCliOnTournRegAdd(id, 1, 0, u"Team");
    }

    // Party id with the given players, described in one bracket.
    void Describe(uint32_t partyId, std::initializer_list<uint32_t> players)
    {
        PartyRecv(PartyMsgRecv1D1, 0x1d1, {partyId});
        for (uint32_t player : players)
            PartyRecv(PartyMsgRecv1CA, 0x1ca, {partyId, player, 0});
        PartyRecv(PartyMsgRecv1D2, 0x1d2, {partyId});
    }
    // Party 3 with players 40 and 41 is the own party; the local player
    // leads it when leader is set.
    void OwnParty(bool leader)
    {
        Describe(3, {40, 41});
        PartyRecv(PartyMsgRecv1B1, 0x1b1, {3, leader});
        s_partyUi.clear();
        s_partySent.clear();
        AvRecordClear();
    }
    unsigned UiCount(uint32_t id) const
    {
        unsigned n = 0;
        for (const CPartyUi& ui : s_partyUi)
            n += ui.id == id;
        return n;
    }
    const CPartyUi* LastUi(uint32_t id) const
    {
        for (auto it = s_partyUi.rbegin(); it != s_partyUi.rend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }
    std::vector<uint32_t> SentIds() const
    {
        std::vector<uint32_t> ids;
        for (const auto& s : s_partySent)
            ids.push_back(s[0]);
        return ids;
    }
};

TEST_F(PartyCliTest, ADescriptionIsQuietAndItsDisplayListFollowsTheMembers)
{
    PartyRecv(PartyMsgRecv1D1, 0x1d1, {5});
    PartyRecv(PartyMsgRecv1CA, 0x1ca, {5, 1, 0xff});
    PartyRecv(PartyMsgRecv1CA, 0x1ca, {5, 2, 0});
    PartyRecv(PartyMsgRecv1C1, 0x1c1, {5, 2, 700, 1, 2});
    PartyRecv(PartyMsgRecv1BE, CPartyRecord(0x1be).W(5).W(800).T(u"Merc", 20).W(3).W(4));
    EXPECT_EQ(PartyCliGetPlayerCount(5), 0u); // not there before the end
    PartyRecv(PartyMsgRecv1D2, 0x1d2, {5});
    EXPECT_TRUE(s_partyUi.empty()) << std::hex << s_partyUi[0].id;
    PartyCliMinionAdd(5, 900);

    ASSERT_EQ(PartyCliGetPlayerCount(5), 2u);
    EXPECT_EQ(PartyCliGetPlayer(5, 0)->flags, 3u); // flags kept to bits 0x1 and 0x2
    EXPECT_EQ(std::u16string(PartyCliGetHenchman(5, 0)->name), u"Merc");
    const struct
    {
        uint32_t kind, id;
    } expected[] = {{0, 1}, {0, 2}, {1, 700}, {1, 800}, {1, 900}};
    ASSERT_EQ(PartyCliGetDisplayCount(5), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        const PartyCliDisplayEntry* e = PartyCliGetDisplayEntry(5, i);
        EXPECT_EQ(e->displayIndex, i);
        EXPECT_EQ(e->kind, expected[i].kind) << i;
        EXPECT_EQ(e->id, expected[i].id) << i;
    }
    EXPECT_EQ(PartyCliGetDisplayEntryOfAgent(5, 800)->displayIndex, 3u);
    EXPECT_EQ(PartyCliGetDisplayEntryOfPlayer(5, 2)->displayIndex, 1u);
    EXPECT_EQ(PartyCliGetDisplayEntryOfAgent(5, 2), nullptr);

    // Described again: new members, the minion stays.
    Describe(5, {9});
    ASSERT_EQ(PartyCliGetDisplayCount(5), 2u);
    EXPECT_EQ(PartyCliGetDisplayEntry(5, 0)->id, 9u);
    EXPECT_EQ(PartyCliGetDisplayEntry(5, 1)->id, 900u);
    EXPECT_EQ(PartyCliGetHeroCount(5), 0u);
    EXPECT_EQ(PartyCliGetHenchmanCount(5), 0u);

    // Outside a description each member message is broadcast.
    PartyRecv(PartyMsgRecv1CA, 0x1ca, {5, 10, 0});
    ASSERT_EQ(UiCount(PARTY_UI_MSG_PLAYER_ADD), 1u);
    EXPECT_EQ(LastUi(PARTY_UI_MSG_PLAYER_ADD)->Word(0), 5u);
    EXPECT_EQ(PartyCliGetDisplayCount(5), 3u);
}

// A player, hero or henchman sent again is dropped, and a party takes at
// most PARTY_MEMBERS_MAX of each; the display list holds each member once.
TEST_F(PartyCliTest, MembersAreListedOnceAndUpToTheLimit)
{
    Describe(5, {});
    const struct
    {
        const char* kind;
        void (*add)(uint32_t id);
        unsigned (*count)(uint32_t party);
    } kinds[] = {
        {"player", [](uint32_t id) { PartyRecv(PartyMsgRecv1CA, 0x1ca, {5, id, 0}); },
         PartyCliGetPlayerCount},
        {"hero", [](uint32_t id) { PartyRecv(PartyMsgRecv1C1, 0x1c1, {5, 1, 1000 + id, 1, 2}); },
         PartyCliGetHeroCount},
        {"henchman",
         [](uint32_t id) {
             PartyRecv(PartyMsgRecv1BE,
                       CPartyRecord(0x1be).W(5).W(2000 + id).T(u"Merc", 20).W(0).W(0));
         },
         PartyCliGetHenchmanCount},
    };
    for (const auto& k : kinds) {
        for (uint32_t id = 1; id <= PARTY_MEMBERS_MAX + 3; ++id) {
            k.add(id);
            k.add(id);
        }
        EXPECT_EQ(k.count(5), PARTY_MEMBERS_MAX) << k.kind;
    }
    // Player 1 owns every hero: each member shows once.
    EXPECT_EQ(PartyCliGetDisplayCount(5), 3 * PARTY_MEMBERS_MAX);
    EXPECT_EQ(PartyCliGetDisplayEntryOfAgent(5, 1000 + PARTY_MEMBERS_MAX)->displayIndex,
              PARTY_MEMBERS_MAX);
    EXPECT_EQ(PartyCliGetDisplayEntryOfAgent(5, 1001 + PARTY_MEMBERS_MAX), nullptr);
}

TEST_F(PartyCliTest, TheOwnPartyLeaderAndMarks)
{
    Describe(3, {40, 41});
    AvRecordClear();
    EXPECT_FALSE(PartyCliIsInParty()); // described, not yet named the own party
    PartyRecv(PartyMsgRecv1B1, 0x1b1, {3, 1});
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 3u);
    EXPECT_TRUE(PartyCliIsLeader());
    EXPECT_TRUE(PartyCliIsInParty());
    EXPECT_TRUE(PartyCliIsLeaderFlag());
    EXPECT_TRUE(PartyCliIsWindowEnabled());
    ASSERT_TRUE(LastUi(PARTY_UI_MSG_OWN_PARTY));
    EXPECT_EQ(LastUi(PARTY_UI_MSG_OWN_PARTY)->Word(0), 3u);
    EXPECT_EQ(UiCount(PARTY_UI_MSG_LEADER), 1u);
    EXPECT_EQ(AvRecordGet(), std::vector<std::string>{"AvCharUpdateAllFlags"});
    EXPECT_EQ(PartyCliGetPlayerCount(0), 2u);

    // 41 marks B after 40 marked A; 41 clears: 40 is the newest remaining.
    PartyCliSetMark(40, 100);
    PartyCliSetMark(41, 200);
    EXPECT_EQ(PartyCliGetMark(0)->playerId, 41u);
    PartyCliSetMark(41, 0);
    const CPartyUi* mark = LastUi(PARTY_UI_MSG_MARK);
    EXPECT_EQ(mark->Word(0), 40u);
    EXPECT_EQ(mark->Word(1), 100u);
    EXPECT_EQ(mark->Word(2), 41u);
    EXPECT_EQ(PartyCliGetMark(0)->playerId, 40u);
    EXPECT_EQ(PartyCliGetMark(1), nullptr);
    // Clearing a mark that is not the newest reports no remaining marker.
    PartyCliSetMark(41, 300);
    PartyCliSetMark(40, 0);
    EXPECT_EQ(LastUi(PARTY_UI_MSG_MARK)->Word(0), 0u);
    EXPECT_EQ(LastUi(PARTY_UI_MSG_MARK)->Word(2), 40u);
    // A player who leaves takes the mark along; the others keep theirs.
    PartyRecv(PartyMsgRecv1CF, 0x1cf, {3, 40});
    EXPECT_EQ(PartyCliGetMark(0)->playerId, 41u);
    PartyCliSetMark(99, 5); // not in the party
    EXPECT_EQ(PartyCliGetMark(1), nullptr);
}

TEST_F(PartyCliTest, RequestsAreSentOrRefusedLocally)
{
    // Leader, idle: the requests go out and mark the wait.
    OwnParty(true);
    EXPECT_EQ(PartyCliRequestBattle(), PARTY_STATUS_ACCEPTED);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{0x96});
    // A second one waits for the answer: code 2, posted to the chat.
    s_partySent.clear();
    EXPECT_EQ(PartyCliRequestBattle(), PARTY_STATUS_WAITING);
    EXPECT_EQ(PartyCliTravel(100, 1, 2), PARTY_STATUS_WAITING);
    EXPECT_TRUE(s_partySent.empty());
    EXPECT_EQ(LastUi(PARTY_UI_MSG_REQUEST_STATUS)->Word(0), PARTY_STATUS_WAITING);
    EXPECT_EQ(LastUi(PARTY_UI_MSG_JOIN_STATUS)->Word(0), PARTY_STATUS_WAITING);
    EXPECT_EQ(LastUi(PARTY_UI_MSG_JOIN_STATUS)->Word(1), 8u);
    ASSERT_EQ(s_partyChat.size(), 1u); // the join family posts nothing
    EXPECT_EQ(s_partyChat[0], PartyStatusText(PARTY_STATUS_NOT_NOW));
    // The answer clears the wait; an active battle request refuses with 42.
    PartyRecv(PartyMsgRecv1B8, 0x1b8);
    EXPECT_EQ(PartyCliRequestBattle(), PARTY_STATUS_NOT_NOW);
    EXPECT_EQ(PartyCliCancelBattle(), PARTY_STATUS_ACCEPTED);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{0x97});

    // Not the leader: 55, nothing sent.
    PartyRecv(PartyMsgRecv1B9, 0x1b9);
    PartyRecv(PartyMsgRecv1C9, 0x1c9, {0});
    EXPECT_TRUE(PartyCliIsInParty());
    EXPECT_FALSE(PartyCliIsLeaderFlag());
    EXPECT_FALSE(PartyCliIsWindowEnabled());
    s_partySent.clear();
    EXPECT_EQ(PartyCliSendPartyRequest(), PARTY_STATUS_NOT_LEADER);
    EXPECT_EQ(PartyCliTravelAny(4), PARTY_STATUS_NOT_LEADER);
    EXPECT_FALSE(PartyCliInvitePlayer(7));
    EXPECT_FALSE(PartyCliAddHenchman(7));
    EXPECT_FALSE(PartyCliSearchRequest());
    EXPECT_TRUE(s_partySent.empty());

    // The leader travels: any district (0xa3) or a mission (0xa4).
    PartyRecv(PartyMsgRecv1C9, 0x1c9, {1});
    EXPECT_EQ(PartyCliTravelAny(4), PARTY_STATUS_ACCEPTED);
    PartyRecv(PartyMsgRecv1E1, 0x1e1, {5});
    EXPECT_EQ(PartyCliTravel(100, 7, 2), PARTY_STATUS_ACCEPTED);
    ASSERT_EQ(s_partySent.size(), 2u);
    EXPECT_EQ(s_partySent[0], (std::vector<uint32_t>{0xa3, 4}));
    EXPECT_EQ(s_partySent[1], (std::vector<uint32_t>{0xa4, 100, 7, 2}));

    // A1 while a join waits: 42 and no send.
    s_partySent.clear();
    EXPECT_FALSE(PartyCliRequestA1());
    EXPECT_EQ(LastUi(PARTY_UI_MSG_REQUEST_STATUS)->Word(0), PARTY_STATUS_NOT_NOW);
    EXPECT_TRUE(s_partySent.empty());
}

// Texts are cut to their fields (the message layer refuses a text that fills
// its field); the destination request takes its three forms.
TEST_F(PartyCliTest, OutgoingRecordsCutTextsToTheirFields)
{
    OwnParty(true);
    const std::u16string longName(40, u'n');
    EXPECT_TRUE(PartyCliInviteByName(longName.c_str()));
    EXPECT_TRUE(PartyCliInviteListing(3, longName.c_str(), 0));
    const uint32_t destination[PARTY_DESTINATION_WORDS] = {1, 2, 3, 4, 5, 0x1ff, 7, 8, 9};
    for (uint32_t kind : {0u, 1u, 2u, 3u})
        PartyMsgSendDestination(kind, destination, 6);
    ASSERT_EQ(s_partySent.size(), 5u);
    auto text = [](const std::vector<uint32_t>& words, unsigned firstWord, unsigned chars) {
        std::u16string field(chars, 0);
        std::memcpy(field.data(), words.data() + firstWord, chars * 2);
        return field;
    };
    EXPECT_EQ(s_partySent[0].size(), 1u + 10u);
    EXPECT_EQ(text(s_partySent[0], 1, 20), std::u16string(19, u'n') + u'\0');
    EXPECT_EQ(text(s_partySent[1], 2, 32), std::u16string(31, u'n') + u'\0');
    EXPECT_EQ(s_partySent[2], (std::vector<uint32_t>{0xae, 1, 2, 3, 4, 6}));
    EXPECT_EQ(s_partySent[3], (std::vector<uint32_t>{0xaf, 7, 8, 5, 0xff, 6}));
    EXPECT_EQ(s_partySent[4], (std::vector<uint32_t>{0xb0, 6}));
}

TEST_F(PartyCliTest, JoinLeaveFormationsAndListedParties)
{
    OwnParty(true);
    // Joining needs an active battle request and an existing entry.
    EXPECT_EQ(PartyCliJoinBattle(0, u""), PARTY_STATUS_NOT_NOW);
    PartyRecv(PartyMsgRecv1B8, 0x1b8);
    EXPECT_EQ(PartyCliJoinBattle(0, u""), PARTY_STATUS_NOT_NOW);
    PartyRecv(PartyMsgRecv1B4, CPartyRecord(0x1b4).W(2).W(1).T(u"Arena", 32).W(0).W(0).W(77));
    Tournament(77, false);
    EXPECT_EQ(PartyCliJoinBattleOfTournament(77), PARTY_STATUS_ACCEPTED);
    ASSERT_EQ(s_partySent.size(), 1u);
    EXPECT_EQ(s_partySent[0][0], 0xa2u);
    EXPECT_EQ(s_partySent[0][1], 2u);

    // Leaving needs two members; the own party has two players.
    s_partySent.clear();
    EXPECT_TRUE(PartyCliLeave());
    PartyRecv(PartyMsgRecv1CF, 0x1cf, {3, 41});
    EXPECT_FALSE(PartyCliLeave());
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{0xa0});

    // Formations: asked once, then answered from the stored lists.
    s_partySent.clear();
    PartyCliRequestFormations();
    CPartyRecord formations(0x1d6);
    formations.W(2).W(0x00080007); // two 16-bit values, 7 and 8
    for (unsigned i = 1; i < 8; ++i)
        formations.W(0);
    formations.W(1).W(1).W(2).W(3);
    for (unsigned i = 3; i < 48; ++i)
        formations.W(0);
    PartyRecv(PartyMsgRecv1D6, formations);
    PartyCliRequestFormations();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{0x98});
    ASSERT_EQ(UiCount(PARTY_UI_MSG_FORMATIONS), 2u);
    EXPECT_EQ(PartyCliGetContext()->formationValues, (std::vector<uint32_t>{7, 8}));
    ASSERT_EQ(PartyCliGetContext()->formationTriples.size(), 1u);
    EXPECT_EQ(PartyCliGetContext()->formationTriples[0].c, 3u);

    // Parties asking to join, and asked.
    Describe(8, {80});
    Describe(9, {90});
    PartyRecv(PartyMsgRecv1C4, 0x1c4, {8});
    PartyRecv(PartyMsgRecv1C3, 0x1c3, {9});
    EXPECT_EQ(LastUi(PARTY_UI_MSG_INCOMING_ADD)->Word(0), 8u);
    EXPECT_TRUE(PartyCliIsInOutgoing(90));
    EXPECT_FALSE(PartyCliIsInOutgoing(80));
    s_partySent.clear();
    EXPECT_TRUE(PartyCliAcceptIncoming(8));
    EXPECT_FALSE(PartyCliAcceptIncoming(9));
    EXPECT_TRUE(PartyCliCancelOutgoing(9));
    EXPECT_EQ(s_partySent, (std::vector<std::vector<uint32_t>>{{0x9a, 8}, {0x9b, 9}}));
    PartyRecv(PartyMsgRecv1C7, 0x1c7, {8});
    EXPECT_EQ(LastUi(PARTY_UI_MSG_UNLINK)->Word(1), PARTY_UNLINK_INCOMING_2);
    std::vector<uint32_t> incoming, outgoing;
    PartyCliCollectIncoming(&incoming);
    PartyCliCollectOutgoing(&outgoing);
    EXPECT_TRUE(incoming.empty());
    EXPECT_EQ(outgoing, std::vector<uint32_t>{9});
}

TEST_F(PartyCliTest, TournamentBattlesShowByTheMissionClientsRegistrations)
{
    auto entry = [](uint32_t index, uint32_t kind, uint32_t tournament) {
        return CPartyRecord(0x1b2).W(index).W(kind).T(u"Battle", 32).W(0).W(0).W(tournament);
    };
    auto shown = [] {
        std::vector<uint32_t> indexes;
        unsigned at = 0;
        while (const PartyCliBattle* battle = PartyCliEnumBattles(&at))
            indexes.push_back(battle->index);
        return indexes;
    };
    PartyRecv(PartyMsgRecv1B2, entry(0, 1, 0)); // no tournament
    PartyRecv(PartyMsgRecv1B2, entry(1, 1, 5)); // an unknown tournament
    PartyRecv(PartyMsgRecv1B2, entry(2, 6, 7)); // to players not registered
    PartyRecv(PartyMsgRecv1B2, entry(3, 7, 7)); // to registered players
    PartyRecv(PartyMsgRecv1B2, entry(4, 8, 8));
    PartyRecv(PartyMsgRecv1B2, entry(5, 1, 8));
    EXPECT_EQ(shown(), std::vector<uint32_t>{0});
    Tournament(7, false);
    Tournament(8, true);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 2, 4, 5}));
    MissionCliOnTournRegAdd(7, 1, 0, u"Team");
    EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 3, 4, 5}));
}

TEST_F(PartyCliTest, BattleEntriesStopAtTwentySlots)
{
    auto entry = [](uint32_t index, uint32_t kind) {
        return CPartyRecord(0x1b2).W(index).W(kind).T(u"Battle", 32).W(0).W(0).W(0);
    };
    PartyRecv(PartyMsgRecv1B2, entry(2, 1));
    PartyRecv(PartyMsgRecv1B2, entry(1, 6)); // shown to registered players: no notice
    EXPECT_EQ(UiCount(PARTY_UI_MSG_BATTLES), 1u);
    PartyRecv(PartyMsgRecv1B2, entry(30, 1));
    EXPECT_EQ(PartyCliGetContext()->party.battles.size(), 31u);
    PartyRecv(PartyMsgRecv1B2, entry(4, 1));
    EXPECT_EQ(PartyCliGetBattle(4), nullptr);
    unsigned at = 0, shown = 0;
    while (PartyCliEnumBattles(&at))
        ++shown;
    EXPECT_EQ(shown, 3u);
    PartyRecv(PartyMsgRecv1B6, 0x1b6, {2});
    EXPECT_EQ(PartyCliGetBattle(2), nullptr);
    PartyRecv(PartyMsgRecv1B6, 0x1b6, {200}); // past the list: dropped
    PartyRecv(PartyMsgRecv1B3, 0x1b3);
    EXPECT_EQ(PartyCliGetBattle(30), nullptr);
    for (uint32_t i = 0; i < 21; ++i)
        PartyRecv(PartyMsgRecv1B4, entry(i, 1));
    EXPECT_TRUE(PartyCliGetBattle(19));
    EXPECT_EQ(PartyCliGetBattle(20), nullptr);
}

TEST_F(PartyCliTest, StatesNoticesAndTheMembershipLock)
{
    auto state = [](uint32_t s, uint32_t flag, const std::u16string& text) {
        return CPartyRecord(0x1d8).W(s).W(flag).T(text, 122);
    };
    const std::u16string notice = TextEncodeId(1234);
    PartyRecv(PartyMsgRecv1D8, state(2, 1, notice));
    EXPECT_TRUE(PartyCliHasGameState());
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    EXPECT_EQ(LastUi(PARTY_UI_MSG_GAME_STATE)->Word(0), 1u);
    EXPECT_EQ(UiCount(PARTY_UI_MSG_NOTICE), 1u);
    EXPECT_EQ(PartyCliGetContext()->party.flags & PARTY_FLAG_NOTICE, PARTY_FLAG_NOTICE);
    // The same state again: only the flag bits change.
    s_partyUi.clear();
    PartyRecv(PartyMsgRecv1D8, state(2, 0, u""));
    EXPECT_TRUE(s_partyUi.empty());
    EXPECT_EQ(PartyCliGetContext()->party.flags & PARTY_FLAG_NOTICE, 0u);
    // A battle request takes a second hold; the lock opens with the last.
    PartyRecv(PartyMsgRecv1B8, 0x1b8);
    PartyRecv(PartyMsgRecv1D8, state(0, 0, u""));
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    PartyRecv(PartyMsgRecv1B9, 0x1b9);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(UiCount(PARTY_UI_MSG_MEMBERSHIP_LOCK), 1u);
    // A release without a hold (0x1b9 without 0x1b8) is ignored.
    PartyRecv(PartyMsgRecv1B9, 0x1b9);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(UiCount(PARTY_UI_MSG_MEMBERSHIP_LOCK), 1u);
    PartyRecv(PartyMsgRecv1B8, 0x1b8);
    EXPECT_TRUE(PartyCliIsMembershipLocked());
}

TEST_F(PartyCliTest, StatusCodesPastTheTableReadAsCodeFortyTwo)
{
    const std::u16string notNow = PartyStatusText(PARTY_STATUS_NOT_NOW);
    EXPECT_EQ(notNow, std::u16string(TextEncodeId(2599)));
    EXPECT_EQ(PartyStatusText(2), notNow); // a row without a text of its own
    EXPECT_EQ(PartyStatusText(0), std::u16string(TextEncodeId(59896)));
    EXPECT_EQ(PartyStatusText(87), std::u16string(TextEncodeId(51804)));
    for (uint32_t code : {88u, 200u, 0xffffffffu})
        EXPECT_EQ(PartyStatusText(code), notNow) << code;

    // Server codes: 0x1b7, 0x1bb, 0x1d5 post to the chat; 0x1e1 does not.
    const struct
    {
        PartyStub stub;
        uint32_t id, uiMsg;
        bool chat;
    } cases[] = {
        {PartyMsgRecv1B7, 0x1b7, PARTY_UI_MSG_BATTLE_STATUS, true},
        {PartyMsgRecv1BB, 0x1bb, PARTY_UI_MSG_REQUEST_STATUS, true},
        {PartyMsgRecv1D5, 0x1d5, PARTY_UI_MSG_A1_STATUS, true},
        {PartyMsgRecv1E1, 0x1e1, PARTY_UI_MSG_JOIN_STATUS, false},
    };
    for (const auto& c : cases) {
        for (uint32_t code : {88u, 200u}) {
            s_partyUi.clear();
            s_partyChat.clear();
            PartyRecv(c.stub, c.id, {code});
            ASSERT_EQ(s_partyUi.size(), 1u) << std::hex << c.id;
            EXPECT_EQ(s_partyUi[0].id, c.uiMsg);
            EXPECT_EQ(s_partyUi[0].Word(0), code);
            EXPECT_EQ(s_partyChat.size(), c.chat ? 1u : 0u) << std::hex << c.id;
            if (c.chat) {
                EXPECT_EQ(s_partyChat[0], notNow);
            }
        }
    }

    // Results index rows 80 to 87; past them, code 42's text.
    auto resultText = [] {
        const CPartyUi& ui = s_partyUi.back();
        const char16_t** text = reinterpret_cast<const char16_t**>(
            const_cast<uint8_t*>(ui.data.data()) + ui.data.size() - sizeof(char16_t*));
        return std::u16string(*text);
    };
    PartyRecv(PartyMsgRecv1E3, 0x1e3, {0});
    EXPECT_EQ(s_partyUi.back().Word(0), PARTY_STATUS_ACCEPTED);
    EXPECT_EQ(resultText(), PartyStatusText(80));
    PartyRecv(PartyMsgRecv1E3, 0x1e3, {9});
    EXPECT_EQ(s_partyUi.back().Word(1), 9u);
    EXPECT_EQ(resultText(), notNow);
    PartyRecv(PartyMsgRecv1E4, 0x1e4, {200});
    EXPECT_EQ(s_partyUi.back().id, PARTY_UI_MSG_RESULT);
    EXPECT_EQ(resultText(), notNow);
    PartyRecv(PartyMsgRecv1E4, 0x1e4, {7});
    EXPECT_EQ(resultText(), PartyStatusText(87));
}

TEST_F(PartyCliTest, MessagesThatDoNotFitTheClientsStateAreDropped)
{
    OwnParty(true);
    Describe(8, {80});
    const auto before = [] {
        return std::vector<unsigned>{PartyCliGetPlayerCount(0), PartyCliGetPlayerCount(8),
                                     PartyCliGetHeroCount(8), PartyCliGetHenchmanCount(8)};
    };
    const std::vector<unsigned> counts = before();
    const struct
    {
        PartyStub stub;
        uint32_t id;
        std::vector<uint32_t> words;
    } cases[] = {
        {PartyMsgRecv1B1, 0x1b1, {44, 1}},           // own party not described
        {PartyMsgRecv1CA, 0x1ca, {44, 1, 0}},        // player of an unknown party
        {PartyMsgRecv1CD, 0x1cd, {8, 81}},           // unknown player
        {PartyMsgRecv1CB, 0x1cb, {44, 80}},          // unknown party
        {PartyMsgRecv1CF, 0x1cf, {8, 81}},           // removal of an unknown player
        {PartyMsgRecv1C2, 0x1c2, {8, 0, 555}},       // unknown hero
        {PartyMsgRecv1C1, 0x1c1, {44, 80, 1, 0, 0}}, // hero of an unknown party
        {PartyMsgRecv1C5, 0x1c5, {8}},               // unlink of an unlinked party
        {PartyMsgRecv1C3, 0x1c3, {44}},              // link of an unknown party
        {PartyMsgRecv1D2, 0x1d2, {8}},               // end without a start
        {PartyMsgRecv1DE, 0x1de, {12}},              // unknown listing
    };
    for (const auto& c : cases) {
        s_partyUi.clear();
        CPartyRecord record(c.id);
        for (uint32_t w : c.words)
            record.W(w);
        PartyRecv(c.stub, record);
        EXPECT_TRUE(s_partyUi.empty()) << std::hex << c.id;
        EXPECT_EQ(before(), counts) << std::hex << c.id;
    }
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 3u);

    // A linked party cannot be linked again, nor unlinked from the other list.
    PartyRecv(PartyMsgRecv1C4, 0x1c4, {8});
    s_partyUi.clear();
    PartyRecv(PartyMsgRecv1C3, 0x1c3, {8});
    PartyRecv(PartyMsgRecv1C5, 0x1c5, {8});
    EXPECT_TRUE(s_partyUi.empty());
    std::vector<uint32_t> incoming;
    PartyCliCollectIncoming(&incoming);
    EXPECT_EQ(incoming, std::vector<uint32_t>{8});

    // A description started while another is open is dropped; the open
    // one goes on.
    PartyRecv(PartyMsgRecv1D1, 0x1d1, {20});
    PartyRecv(PartyMsgRecv1D1, 0x1d1, {21});
    PartyRecv(PartyMsgRecv1CA, 0x1ca, {20, 200, 0});
    PartyRecv(PartyMsgRecv1D2, 0x1d2, {21});
    PartyRecv(PartyMsgRecv1D2, 0x1d2, {20});
    EXPECT_EQ(PartyCliGetPlayerCount(20), 1u);
    EXPECT_EQ(PartyCliGetPlayerCount(21), 0u);
}

TEST_F(PartyCliTest, ResetForgetsThePartiesAndKeepsTheOwnListing)
{
    OwnParty(true);
    PartyRecv(PartyMsgRecv1B8, 0x1b8);
    PartyRecv(PartyMsgRecv1DD, 0x1dd, {7});
    PartyRecv(PartyMsgRecv1DC, CPartyRecord(0x1dc)
                                   .W(7)
                                   .W(0)
                                   .W(0)
                                   .W(0)
                                   .W(0)
                                   .W(0)
                                   .W(0)
                                   .T(u"Own", 32)
                                   .T(u"", 20)
                                   .W(0)
                                   .W(0)
                                   .W(0)
                                   .W(0));
    PartyCliReset();
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 0u);
    EXPECT_EQ(PartyCliGetPlayerCount(3), 0u);
    EXPECT_FALSE(PartyCliIsLeader());
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(PartyCliGetListing(7), nullptr);
    EXPECT_EQ(PartyCliGetSearchId(), 7u);
    // Without an own party the requests send nothing.
    s_partySent.clear();
    EXPECT_FALSE(PartyCliLeave());
    EXPECT_FALSE(PartyCliPlayerRequest(1));
    EXPECT_NE(PartyCliRequestBattle(), PARTY_STATUS_ACCEPTED);
    EXPECT_TRUE(s_partySent.empty());
}

class PartySearchTest : public PartyCliTest
{
  protected:
    void Listing(uint32_t id, uint32_t a = 0, uint32_t b = 0)
    {
        PartyRecv(PartyMsgRecv1DC, CPartyRecord(0x1dc)
                                       .W(id)
                                       .W(1)
                                       .W(2)
                                       .W(3)
                                       .W(4)
                                       .W(a)
                                       .W(b)
                                       .T(u"Name of the party looking for more", 32)
                                       .T(u"Text", 20)
                                       .W(5)
                                       .W(6)
                                       .W(7)
                                       .W(8));
    }
};

TEST_F(PartySearchTest, ListingsAndTheirChanges)
{
    Listing(4);
    const PartySearchListing* listing = PartyCliGetListing(4);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->kind, 1u);
    EXPECT_EQ(listing->valueE, 4u);
    EXPECT_EQ(listing->valueI, 8u);
    EXPECT_EQ(std::u16string(listing->name).size(), 31u);
    EXPECT_EQ(UiCount(PARTY_UI_MSG_LISTING_ADD), 1u);
    Listing(4);
    EXPECT_EQ(LastUi(PARTY_UI_MSG_LISTING_CHANGE)->Word(2), PARTY_LISTING_CHANGE_ALL);

    // Counts: a mask of what changed; nothing when nothing did.
    s_partyUi.clear();
    PartyRecv(PartyMsgRecv1E0, 0x1e0, {4, 0, 0});
    EXPECT_TRUE(s_partyUi.empty());
    PartyRecv(PartyMsgRecv1E0, 0x1e0, {4, 3, 0});
    EXPECT_EQ(LastUi(PARTY_UI_MSG_LISTING_CHANGE)->Word(2), PARTY_LISTING_CHANGE_COUNT_A);
    PartyRecv(PartyMsgRecv1DF, 0x1df, {4, 9, 9});
    EXPECT_EQ(listing->valueD, 9u);
    PartyRecv(PartyMsgRecv1DF, 0x1df, {5, 9, 9}); // absent: ignored
    PartyRecv(PartyMsgRecv1E0, 0x1e0, {5, 9, 9});

    unsigned at = 0;
    EXPECT_EQ(PartyCliEnumListings(&at), listing);
    EXPECT_EQ(PartyCliEnumListings(&at), nullptr);
    s_partySent.clear();
    EXPECT_TRUE(PartyCliListingRequest(4));
    EXPECT_FALSE(PartyCliListingAnswer(5));
    EXPECT_FALSE(PartyCliListingPost(1)); // no own listing
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{0xaa});
}

TEST_F(PartySearchTest, AskingMarksFollowTheOwnListing)
{
    for (uint32_t id : {3u, 4u, 5u, 7u, 9u})
        Listing(id);
    PartyRecv(PartyMsgRecv1DD, 0x1dd, {7});
    s_partyUi.clear();
    PartyRecv(PartyMsgRecv1DA, 0x1da, {7, 9});
    EXPECT_EQ(LastUi(PARTY_UI_MSG_LISTING_ASKED)->Word(0), 9u);
    EXPECT_TRUE(PartyCliListingIsAsked(9));
    PartyRecv(PartyMsgRecv1DA, 0x1da, {4, 9}); // neither is the own listing
    PartyRecv(PartyMsgRecv1DB, 0x1db, {3, 5});
    PartyRecv(PartyMsgRecv1DA, 0x1da, {7, 11}); // no listing 11
    EXPECT_EQ(s_partyUi.size(), 1u);
    EXPECT_FALSE(PartyCliListingIsAsked(11));
    EXPECT_FALSE(PartyCliListingIsAsking(4));

    PartyRecv(PartyMsgRecv1DA, 0x1da, {5, 7});
    EXPECT_TRUE(PartyCliListingIsAsking(5));
    // Removing an asking listing clears its mark before it goes.
    s_partyUi.clear();
    PartyRecv(PartyMsgRecv1DE, 0x1de, {5});
    ASSERT_EQ(s_partyUi.size(), 2u);
    EXPECT_EQ(s_partyUi[0].id, PARTY_UI_MSG_LISTING_UNASK);
    EXPECT_EQ(s_partyUi[1].id, PARTY_UI_MSG_LISTING_REMOVE);
    EXPECT_FALSE(PartyCliListingIsAsking(5));
    EXPECT_EQ(PartyCliGetListing(5), nullptr);

    PartyRecv(PartyMsgRecv1DB, 0x1db, {7, 9});
    EXPECT_FALSE(PartyCliListingIsAsked(9));
    // Inviting a listing names it only when it exists.
    OwnParty(true);
    EXPECT_TRUE(PartyCliInviteListing(1, u"Ann", 9));
    EXPECT_TRUE(PartyCliInviteListing(1, u"Ann", 5));
    ASSERT_EQ(s_partySent.size(), 2u);
    EXPECT_EQ(s_partySent[0].back(), 9u);
    EXPECT_EQ(s_partySent[1].back(), 0u);
}

} // namespace
