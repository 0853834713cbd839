// The chat edit line state: history browsing, whisper names, fragments,
// name trimming and the completion candidates with their broadcast.
#include "game/chat/ctapi.h"
#include "game/chat/ctchatedit.h"
#include "game/chat/ctchatlog.h"
#include "game/chat/ctsocial.h"
#include "game/friend/friendtable.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/party/partyclireset.h"
#include "game/party/partymsg.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/chat/chattest.h"
#include "tools/realm/realmchar.h"

#include "base/rtl/rtlstr.h"
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> s_chateditSets; // every broadcast candidate set

// Other messages are skipped. The words are copied by their count, because the set holds zero
// units between its candidates and a copy up to the first zero would keep just one.
void ChateditOnUi(uint32_t msgId, const void* data)
{
    if (msgId != CHAT_EDIT_UI_MSG_CANDIDATES)
        return;
    const auto* set = static_cast<const ChatEditCandidates*>(data);
    s_chateditSets.emplace_back(set->words, set->count);
}

// Builds the flat form that is broadcast: each name encoded as a candidate text and closed with a
// zero unit. Comparing with it checks the names and their order together.
std::u16string ChateditSet(std::initializer_list<const char16_t*> names)
{
    std::u16string set;
    for (const char16_t* name : names) {
        set += TextEncode(CHAT_EDIT_CANDIDATE_TEXT, TEXT_PARAM_LITERAL_1, name, TEXT_PARAM_END);
        set.push_back(0);
    }
    return set;
}

// A null result becomes readable text, so a failed comparison reports it. Building the string
// straight from a null pointer would be undefined.
std::u16string ChateditText(const char16_t* text)
{
    return text ? text : u"(null)";
}

struct ChateditMember
{
    const char16_t* name;
    bool online;
};
// Kept outside the fixture so that the capture-free guild source below can reach it.
std::vector<ChateditMember> s_chateditGuild;

// Gives every test an empty friend table, an empty guild, a fixed player name and an active edit
// line. The observer is installed before the log is created and the edit line activated, so no
// broadcast is missed.
class ChatEditTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        FriendClear();
        s_chateditSets.clear();
        s_chateditGuild.clear();
        ChatSetUiObserver(ChateditOnUi);
        ChatSetSocialSources({[]() -> const char16_t* { return u"Me Myself"; },
                              [](unsigned* index, const char16_t** name, bool* online) {
                                  // The caller holds the position. Each successful call hands out
                                  // one member and moves the index on, and false ends the list.
                                  if (*index >= s_chateditGuild.size())
                                      return false;
                                  *name = s_chateditGuild[*index].name;
                                  *online = s_chateditGuild[*index].online;
                                  ++*index;
                                  return true;
                              },
                              nullptr});
        ChatLogCreate();
        // Whisper names are recorded only while the edit line is active, so the tests rely on this
        // call.
        ChatEditActivate();
    }
    // The observer, the sources and the friend table outlive a fixture, so they are cleared here
    // to keep one test from reaching into the next.
    void TearDown() override
    {
        ChatEditDeactivate();
        ChatLogDestroy();
        ChatSetSocialSources({});
        ChatSetUiObserver(nullptr);
        FriendClear();
        m_env.TearDown();
    }

    CChatTestEnv m_env;
};

} // namespace

TEST_F(ChatEditTest, HistoryBrowsesOlderAndNewer)
{
    // An empty history gives null in both directions, and resetting it is allowed.
    EXPECT_EQ(ChatEditHistoryOlder(), nullptr);
    EXPECT_EQ(ChatEditHistoryNewer(), nullptr);
    ChatEditHistoryReset();

    ChatEditHistoryAdd(u"one");
    ChatEditHistoryAdd(u"two");
    ChatEditHistoryAdd(u"two"); // without browsing: recorded twice
    ChatEditHistoryAdd(u"three");
    // The first step back gives the newest line. The four lines come back as three, two, two, one,
    // and the equal pair takes two steps.
    EXPECT_EQ(ChateditText(ChatEditHistoryOlder()), u"three");
    EXPECT_EQ(ChateditText(ChatEditHistoryOlder()), u"two");
    EXPECT_EQ(ChateditText(ChatEditHistoryOlder()), u"two");
    EXPECT_EQ(ChateditText(ChatEditHistoryOlder()), u"one");
    EXPECT_EQ(ChateditText(ChatEditHistoryOlder()), u"one"); // stays at the oldest
    // One step forward from the oldest line reaches the older of the two equal lines. That is
    // where the cursor stands when the line is sent again.
    EXPECT_EQ(ChateditText(ChatEditHistoryNewer()), u"two");

    // The recalled line sent unchanged is not recorded again, and browsing
    // starts from it next time.
    ChatEditHistoryAdd(u"two");
    // After the reset the first step back returns the recalled line itself. Going forward then
    // passes its twin and "three", which shows that no fifth line was added.
    ChatEditHistoryReset();
    EXPECT_EQ(ChateditText(ChatEditHistoryOlder()), u"two");
    EXPECT_EQ(ChateditText(ChatEditHistoryNewer()), u"two");
    EXPECT_EQ(ChateditText(ChatEditHistoryNewer()), u"three");
    // Stepping past the newest line gives null, unlike the oldest end, where the line is repeated.
    EXPECT_EQ(ChatEditHistoryNewer(), nullptr);
}

TEST_F(ChatEditTest, AFullHistoryDropsItsOldestLine)
{
    // Adds one line more than fits. Each has a different number of x's, so the text tells which
    // ones are left: "line x" is dropped and "line xx" becomes the oldest.
    for (unsigned i = 1; i <= CHAT_EDIT_HISTORY_MAX + 1; ++i)
        ChatEditHistoryAdd(std::u16string(u"line " + std::u16string(i, u'x')).c_str());
    ChatEditHistoryReset();
    const char16_t* oldest = nullptr;
    unsigned seen = 0;
    // At the oldest line the call keeps returning the same pointer, which ends the loop. The count
    // therefore covers each kept line once.
    for (const char16_t* text = ChatEditHistoryOlder(); text != oldest;
         text = ChatEditHistoryOlder(), ++seen)
        oldest = text;
    EXPECT_EQ(seen, CHAT_EDIT_HISTORY_MAX);
    EXPECT_EQ(std::u16string(oldest), u"line xx");

    // Browsing at the oldest line while it drops keeps the cursor sound.
    ChatEditHistoryAdd(u"newest");
    // The added line pushed out "line xx", on which the cursor stood. The next newer line is then
    // "line xxx", now the oldest in the history.
    EXPECT_EQ(ChateditText(ChatEditHistoryNewer()), u"line xxx");
}

TEST_F(ChatEditTest, WhisperNamesKeepTheEightMostRecent)
{
    EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr);
    const char16_t* names[] = {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H"};
    for (const char16_t* name : names)
        ChatEditAddWhisperName(name);
    // Eight new names give eight broadcasts, and the last one lists them with the most recent
    // first.
    EXPECT_EQ(s_chateditSets.size(), 8u);
    EXPECT_EQ(s_chateditSets.back(), ChateditSet({u"H", u"G", u"F", u"E", u"D", u"C", u"B", u"A"}));

    // A known name moves to the front without a rebuild.
    ChatEditAddWhisperName(u"C");
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"C");
    EXPECT_EQ(s_chateditSets.size(), 8u);

    // A ninth replaces the least recent (A).
    ChatEditAddWhisperName(u"I");
    // This broadcast is also the first to show the earlier move of C, which now stands right
    // behind the new name.
    EXPECT_EQ(s_chateditSets.back(), ChateditSet({u"I", u"C", u"H", u"G", u"F", u"E", u"D", u"B"}));

    // Not recorded while inactive.
    ChatEditDeactivate();
    ChatEditAddWhisperName(u"J");
    // The ignored name leaves the earlier one in place, which can still be read while inactive.
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"I");
}

TEST_F(ChatEditTest, CandidatesCollectWhisperNamesFriendsAndGuildMembers)
{
    // One member is online, one is offline and one is the player. Only the first may be offered.
    s_chateditGuild = {{u"Guildie", true}, {u"Sleeper", false}, {u"Me Myself", true}};
    // The second argument is the status, and 0 means offline. The last two are the friend name and
    // the character name, and the candidates use the character name.
    FriendTableAdd(FRIEND_CATEGORY_FRIEND, 1, nullptr, u"Pal", u"Pal Char");
    FriendTableAdd(FRIEND_CATEGORY_FRIEND, 0, nullptr, u"Gone", u"Gone Char");
    FriendTableAdd(FRIEND_CATEGORY_FRIEND, 2, nullptr, u"Self", u"Me Myself");
    ChatEditAddWhisperName(u"Me Myself");
    ChatEditAddWhisperName(u"Whisperer");
    // Whisper names come first, then friends, then guild members. The player's own name is left
    // out in all three groups, and so is the friend who is offline.
    EXPECT_EQ(s_chateditSets.back(), ChateditSet({u"Whisperer", u"Pal Char", u"Guildie"}));

    // Unchanged: nothing is broadcast.
    const size_t sets = s_chateditSets.size();
    ChatEditRebuild();
    EXPECT_EQ(s_chateditSets.size(), sets);

    // A friend status notification rebuilds it.
    FriendTableAdd(FRIEND_CATEGORY_FRIEND, 3, nullptr, u"New", u"New Pal");
    // Adding to the table broadcasts nothing by itself. The notification causes the rebuild, and
    // here it carries no data.
    ChatEditNotifyHandler(FRIEND_NOTIFY_STATUS, nullptr, 0);
    EXPECT_EQ(s_chateditSets.size(), sets + 1);
    TArray<char16_t> copy;
    ChatEditGetCandidates(&copy);
    // The copy has the same flat form as the broadcast, so it is compared by its count, zero units
    // included. The new friend comes after the one added earlier.
    EXPECT_EQ(std::u16string(copy.Ptr(), copy.Count()),
              ChateditSet({u"Whisperer", u"Pal Char", u"New Pal", u"Guildie"}));
}

// The local party's players whose ready bit is set are offered, named by the
// character client without their trailing parts; the player is not.
TEST_F(ChatEditTest, CandidatesOfferTheLocalPartysReadyPlayersButNotThePlayer)
{
    CharCliInit();
    CharCliReset();
    PartyCliReset();
    // Feeds one record straight to a message handler, which must return 1. The first word repeats
    // the message number.
    const auto party = [](int (*stub)(const void*, void*), std::initializer_list<uint32_t> words) {
        std::vector<uint32_t> record(words);
        // The record is filled up with zeros to 64 words, so a handler that reads past the few
        // words given still finds defined values.
        record.resize(64);
        ASSERT_EQ(stub(record.data(), nullptr), 1);
    };
    CharCliPlaySteps({RealmStepCharPlayerName(40, u"Me Myself"),
                      RealmStepCharPlayerName(41, u"Ready Pal (Healer)"),
                      RealmStepCharPlayerName(42, u"Idle Pal")});
    // Makes player 40 the local one, so that its own entry can be told apart from the others.
    MissionCliGetContext()->playerId = 40;
    party(PartyMsgRecv1D1, {0x1d1, 3});
    party(PartyMsgRecv1CA, {0x1ca, 3, 40, PARTY_PLAYER_READY});
    party(PartyMsgRecv1CA, {0x1ca, 3, 41, PARTY_PLAYER_READY});
    party(PartyMsgRecv1CA, {0x1ca, 3, 42, 0});
    party(PartyMsgRecv1D2, {0x1d2, 3});
    party(PartyMsgRecv1B1, {0x1b1, 3, 0});
    // Makes sure that all three players are in the party, so a name missing below was left out by
    // the candidate rules.
    ASSERT_EQ(PartyCliGetPlayerCount(0), 3u);

    ChatEditRebuild();
    // Player 40 is the local player and 42 is not ready. That leaves 41, whose name loses the part
    // in parentheses and the space before it.
    EXPECT_EQ(s_chateditSets.back(), ChateditSet({u"Ready Pal"}));

    // The fixture does not reset the party, the characters or the player id, so the test has to do
    // it.
    PartyCliReset();
    CharCliReset();
    MissionCliGetContext()->playerId = 0;
}

TEST_F(ChatEditTest, FragmentsKeepTextAndFocusUntilTheLogIsMadeAgain)
{
    TArray<char16_t> text;
    // Starts at 7, so the 0 expected below must have been written by the call.
    uint32_t focus = 7;
    ChatEditGetMessageFragment(&text, &focus);
    // An empty fragment still counts its closing zero unit, which makes one.
    EXPECT_EQ(text.Count(), 1u);
    EXPECT_EQ(focus, 0u);
    ChatEditSaveMessageFragment(u"half a line", 1);
    ChatEditSaveWhisperFragment(u"Ann", 0);
    ChatEditGetMessageFragment(&text, &focus);
    EXPECT_EQ(std::u16string(text.Ptr()), u"half a line");
    // Eleven characters and the closing zero.
    EXPECT_EQ(text.Count(), 12u);
    EXPECT_EQ(focus, 1u);
    ChatEditGetWhisperFragment(&text, &focus);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Ann");
    EXPECT_EQ(focus, 0u);
    // Creating the log while one exists starts it afresh and clears the saved fragments.
    ChatLogCreate();
    ChatEditGetMessageFragment(&text, &focus);
    EXPECT_EQ(std::u16string(text.Ptr()), u"");
}

TEST(ChatTrimNameTest, TrailingPartsInParenthesesOrBracketsGo)
{
    struct Case
    {
        const char16_t* source;
        unsigned chars;
        const char16_t* expected;
    };
    // A part is cut when its opening sign follows a space, along with whatever comes after it; a
    // parenthesis inside a word stays. Spaces at the end go, while leading spaces and inner tabs
    // are kept. The size includes the closing zero, so 5 leaves room for "Ann " with its space.
    const Case cases[] = {
        {u"Ann Bell (2)", 32, u"Ann Bell"},
        {u"Ann Bell [GUILD] more", 32, u"Ann Bell"},
        {u"Ann B(e)ll x", 32, u"Ann B(e)ll x"},
        {u"  Ann\tBell  ", 32, u"  Ann\tBell"},
        {u"Ann Bell", 5, u"Ann "},
        {u"(only)", 32, u""},
    };
    for (const Case& c : cases) {
        char16_t dest[32];
        ChatTrimName(dest, c.source, c.chars);
        EXPECT_EQ(std::u16string(dest), c.expected) << std::string(c.source, c.source + StrLen(c.source));
    }
}
