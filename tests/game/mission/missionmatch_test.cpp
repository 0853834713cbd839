// The match state the game server drives: the mission clock, progress bars,
// server texts and match notices; the match teams and score lines; and the
// tournament tables with their batches, instance lists and HUD notice. Time
// is the context clock, moved by the tests.
#include "base/rtl/rtltime.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmsg.h"
#include "tests/game/const/codedread.h"
#include "tests/game/ui/uiprefenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One ui message, copied out of its record so that tests can look at it after the call has
// returned. The id decides which fields are filled: chat lines use the texts and the colour, a
// text box only plain, a tournament notice text and words, and the rest just words.
struct CMatchUi
{
    uint32_t id = 0;
    std::vector<uint32_t> words;
    CodedRead text, text2; // of a chat line or a notice
    bool hasText2 = false;
    uint32_t colour = 0;
    std::u16string plain; // a chat line's or text box's text as it stands
};
std::vector<CMatchUi> s_matchUi;
std::vector<std::vector<uint32_t>> s_matchSent;

void MatchTestOnUi(uint32_t msgId, const void* data, unsigned bytes)
{
    CMatchUi ui;
    ui.id = msgId;
    if (msgId == MISSION_UI_MSG_CHAT_LINE) {
        const auto* rec = static_cast<const MissionCliChatLineRec*>(data);
        // Notices are coded texts, the server's own lines plain ones.
        ui.plain = rec->text;
        // The check comes before the parse because the server's own lines are free text. For
        // those, and for an empty line, text stays as constructed and only plain tells what was
        // shown.
        if (rec->text[0] && TextValidateCoded(rec->text))
            ui.text = CodedParse(rec->text);
        ui.hasText2 = rec->text2 != nullptr;
        if (rec->text2)
            ui.text2 = CodedParse(rec->text2);
        ui.colour = rec->colour;
    } else if (msgId == MISSION_UI_MSG_TEXT_BOX) {
        // The data of a text box message points to a string pointer, not to the characters, hence
        // the double step.
        ui.plain = *static_cast<const char16_t* const*>(data);
    } else if (msgId == MISSION_UI_MSG_TOURN_NOTICE) {
        const auto* rec = static_cast<const MissionCliTournNoticeRec*>(data);
        if (rec->text)
            ui.text = CodedParse(rec->text);
        // The order matters to the tests, which compare the words as a list: kind, tournament id,
        // seconds remaining.
        ui.words = {rec->kind, rec->tournamentId, rec->remaining};
    } else if (bytes >= 4) {
        // Rounds down to whole words; data shorter than four bytes leaves words empty.
        ui.words.resize(bytes / 4);
        std::memcpy(ui.words.data(), data, ui.words.size() * 4);
    }
    s_matchUi.push_back(ui);
}

// The message id argument is ignored because the record's first word carries it, as the comparison
// with MISSION_MSG_TOURN_INSTANCE shows.
void MatchTestOnSend(uint32_t, const void* record, unsigned bytes)
{
    std::vector<uint32_t> words(bytes / 4);
    std::memcpy(words.data(), record, words.size() * 4);
    s_matchSent.push_back(words);
}

// Answers that MATCH_PARTY hands to the client. They are globals since its functions take no
// context; SetUp puts them back to zero and false.
uint32_t s_matchParty;
bool s_matchBusy, s_matchGameState, s_matchLeader;
// Filled by position, so the order has to follow the fields of MissionCliPartyQueries.
const MissionCliPartyQueries MATCH_PARTY = {
    [] { return s_matchParty; },
    [] { return s_matchBusy; },
    [] { return s_matchGameState; },
    [] { return s_matchLeader; },
};

// Takes the lowest mission id whose client data has this map type. MISSIONS, one past the last id,
// means that there is none, and EnterMapOfType checks for it.
uint32_t MatchMissionOfType(uint32_t type)
{
    for (uint32_t id = 0; id < MISSIONS; ++id)
        if (ConstMissionGetClientData(id)->mapType == type)
            return id;
    return MISSIONS;
}

class MissionMatchTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        // From here on time moves only through TimeAdvance, which lets the tests expect exact
        // milliseconds.
        TimeUseContextClock();
        s_matchUi.clear();
        s_matchSent.clear();
        s_matchParty = 0;
        s_matchBusy = s_matchGameState = s_matchLeader = false;
        MissionCliSetUiObserver(MatchTestOnUi);
        MissionCliSetSendObserver(MatchTestOnSend);
        MissionCliSetPartyQueries(&MATCH_PARTY);
        MissionCliResetContext();
        m_context = MissionCliGetContext();
        // Set after the reset, which starts the context afresh. A test that resets in between has
        // to set the map again.
        m_context->map = MISSION_MAP_GAME;
    }
    void TearDown() override
    {
        // The context is reset while the hooks are still in place, then everything is taken down
        // in the reverse order of SetUp.
        MissionCliResetContext();
        MissionCliSetPartyQueries(nullptr);
        MissionCliSetSendObserver(nullptr);
        MissionCliSetUiObserver(nullptr);
        TimeUseRealClock();
        m_env.TearDown();
    }

    unsigned Count(uint32_t id) const
    {
        unsigned n = 0;
        for (const CMatchUi& ui : s_matchUi)
            n += ui.id == id;
        return n;
    }
    // Walks from the newest message back. The pointer leads into s_matchUi, so it holds only until
    // the next message is recorded or the list is cleared.
    const CMatchUi* Last(uint32_t id) const
    {
        for (auto it = s_matchUi.rbegin(); it != s_matchUi.rend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }
    // Returns nothing because a fatal gtest assertion can only stand in a void function.
    void EnterMapOfType(uint32_t type)
    {
        m_context->mapId = MatchMissionOfType(type);
        ASSERT_LT(m_context->mapId, MISSIONS) << "no mission of type " << type;
    }

    CUiPrefEnv m_env;
    MissionCliContext* m_context = nullptr;
};

uint32_t MatchClock()
{
    // Starts at 1 so that a getter which left it alone could not pass for a clock at 0. The check
    // below is an EXPECT because this function returns a value.
    uint32_t ms = 1;
    EXPECT_TRUE(MissionCliGetClock(&ms));
    return ms;
}

} // namespace

// ---- Mission clock, progress bars and server texts ----

TEST_F(MissionMatchTest, ClockCountsDownAndUpAndOnlyMovesBackOnACorrection)
{
    uint32_t ms = 1;
    EXPECT_FALSE(MissionCliGetClock(&ms));
    // Without a clock the getter fails but still writes 0 over the 1.
    EXPECT_EQ(ms, 0u);
    MissionCliOnClockCorrect(5); // no clock: nothing
    EXPECT_TRUE(s_matchUi.empty());

    // With flag 0x2 the clock counts down: 4000 of 10000 ms are used up, so 6000 remain.
    MissionCliOnClockStart(u"Time left", 0x2, 4000, 10000);
    EXPECT_EQ(MatchClock(), 6000u);
    const CMatchUi* shown = Last(MISSION_UI_MSG_CLOCK);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->words[0], 0u);
    EXPECT_EQ(shown->words[1], 1u);
    TimeAdvance(10000);
    EXPECT_EQ(MatchClock(), 0u) << "a countdown never goes below 0";

    // A new clock replaces the old one after its removal message.
    MissionCliOnClockStart(u"Up", 0, 1000, 0);
    // The start with flags 0 counts up from the 1000 ms it was given.
    EXPECT_EQ(Count(MISSION_UI_MSG_CLOCK_REMOVED), 1u);
    EXPECT_EQ(MatchClock(), 1000u);
    const unsigned before = Count(MISSION_UI_MSG_CLOCK);
    // The clock stands at 1000 here. A correction to 1500 changes nothing and posts nothing, while
    // the one to 400 is taken and posts one clock message.
    MissionCliOnClockCorrect(1500); // further on than shown: ignored
    EXPECT_EQ(MatchClock(), 1000u);
    EXPECT_EQ(Count(MISSION_UI_MSG_CLOCK), before);
    MissionCliOnClockCorrect(400); // back
    EXPECT_EQ(MatchClock(), 400u);
    EXPECT_EQ(Count(MISSION_UI_MSG_CLOCK), before + 1);

    MissionCliOnClockStop(12345);
    // Stopping sets the value it was given, 12345, and passing time no longer moves it.
    TimeAdvance(5000);
    EXPECT_EQ(MatchClock(), 12345u);
    MissionCliOnClockCaption(u"New", 1);
    EXPECT_EQ(Last(MISSION_UI_MSG_CLOCK)->words[0], 1u);
    EXPECT_EQ(m_context->hud.clock->caption, u"New");

    MissionCliOnClockRemove();
    EXPECT_FALSE(MissionCliGetClock(&ms));
    // One removal came from replacing the countdown, the other from the explicit remove.
    EXPECT_EQ(Count(MISSION_UI_MSG_CLOCK_REMOVED), 2u);
}

TEST_F(MissionMatchTest, BarsMoveByTheirRateWithinTheRange)
{
    // Bar 3 falls by 0.5 a second from 0.2, bar 4 rises by 2.0 a second from 0.9, so each runs
    // into one end of the range.
    MissionCliOnBarCreate(3, u"", u"Sub", 0xff, -0.5f, 0.2f, 7, 8);
    MissionCliOnBarCreate(4, u"Up", u"", 1, 2.0f, 0.9f, 0, 0);
    EXPECT_EQ(Count(MISSION_UI_MSG_BAR_ADDED), 2u);
    MissionCliProgressBarRec bar;
    ASSERT_TRUE(MissionCliGetProgressBar(3, &bar));
    EXPECT_EQ(bar.title, nullptr) << "an empty caption is none";
    EXPECT_EQ(std::u16string(bar.subtitle), u"Sub");
    // The style byte is read as signed, which turns 0xff into -1.
    EXPECT_EQ(bar.style, -1);
    EXPECT_EQ(bar.valueA, 7u);

    // Each step takes 0.5 * 0.2 = 0.1 off bar 3, so two bring it from 0.2 to about 0. Float
    // rounding is why the check allows a small error.
    MissionCliAdvanceProgress(0.2f);
    MissionCliAdvanceProgress(0.2f);
    ASSERT_TRUE(MissionCliGetProgressBar(3, &bar));
    EXPECT_NEAR(bar.position, 0.0f, 1e-6f);
    // Another second would put bar 3 near -0.5 and bar 4 at 0.9 + 2.0 * 1.4 = 3.7; they are held
    // at 0 and 1.
    MissionCliAdvanceProgress(1.0f);
    ASSERT_TRUE(MissionCliGetProgressBar(3, &bar));
    EXPECT_FLOAT_EQ(bar.position, 0.0f);
    ASSERT_TRUE(MissionCliGetProgressBar(4, &bar));
    EXPECT_FLOAT_EQ(bar.position, 1.0f);

    MissionCliOnBarUpdate(3, 2, 0.0f, 0.5f, 1, 2);
    MissionCliOnBarCaptions(3, u"T", u"");
    // The update and the new captions post one message each.
    EXPECT_EQ(Count(MISSION_UI_MSG_BAR_CHANGED), 2u);
    ASSERT_TRUE(MissionCliGetProgressBar(3, &bar));
    EXPECT_FLOAT_EQ(bar.position, 0.5f);
    EXPECT_EQ(bar.subtitle, nullptr);

    MissionCliOnBarRemove(3);
    EXPECT_EQ(Last(MISSION_UI_MSG_BAR_REMOVING)->words, std::vector<uint32_t>{3});
    EXPECT_FALSE(MissionCliGetProgressBar(3, &bar));
    // A failed lookup also clears the caller's record, so nothing of the bar read before stays in
    // it.
    EXPECT_EQ(bar.id, 0u);
    MissionCliAdvanceProgress(1.0f); // the removed bar is gone from the list too
}

TEST_F(MissionMatchTest, BadBarIdsAndMissingBarsAreDropped)
{
    MissionCliOnBarCreate(1, u"a", u"b", 0, 0.0f, 0.3f, 0, 0);
    // Drops the message of the one valid create, so that whatever is found at the end comes from
    // the bad calls.
    s_matchUi.clear();
    MissionCliOnBarCreate(40, u"a", u"b", 0, 0.0f, 0.0f, 0, 0);
    // A create for an id in use does not replace the bar: its position is still 0.3 at the end,
    // not 0.9.
    MissionCliOnBarCreate(1, u"again", u"b", 0, 0.0f, 0.9f, 0, 0);
    MissionCliOnBarUpdate(2, 0, 0.0f, 0.0f, 0, 0);
    MissionCliOnBarUpdate(40, 0, 0.0f, 0.0f, 0, 0);
    MissionCliOnBarCaptions(255, u"x", u"y");
    MissionCliOnBarRemove(2);
    MissionCliOnBarRemove(40);
    EXPECT_TRUE(s_matchUi.empty());
    MissionCliProgressBarRec bar;
    EXPECT_FALSE(MissionCliGetProgressBar(40, &bar));
    ASSERT_TRUE(MissionCliGetProgressBar(1, &bar));
    EXPECT_FLOAT_EQ(bar.position, 0.3f);
}

TEST_F(MissionMatchTest, ServerTextGoesOutOnceAsALineOrABoxAndIsCapped)
{
    MissionCliOnServerTextChat(1);
    ASSERT_TRUE(Last(MISSION_UI_MSG_CHAT_LINE));
    EXPECT_EQ(Last(MISSION_UI_MSG_CHAT_LINE)->plain, u"") << "an empty buffer, an empty line";

    // Pieces gather in one buffer until a chat line or a box takes them out. The argument of the
    // chat call picks the colour, 0 for red and 1 for green.
    MissionCliOnServerText(u"Capture ");
    MissionCliOnServerText(u"the flag");
    MissionCliOnServerTextChat(0);
    EXPECT_EQ(Last(MISSION_UI_MSG_CHAT_LINE)->plain, u"Capture the flag");
    EXPECT_EQ(Last(MISSION_UI_MSG_CHAT_LINE)->colour, MISSION_COLOUR_RED);

    MissionCliOnServerText(u"Boxed");
    MissionCliOnServerTextBox();
    // Only the new text appears, so the chat line before it had emptied the buffer that both
    // share.
    EXPECT_EQ(Last(MISSION_UI_MSG_TEXT_BOX)->plain, u"Boxed");

    // Forty pieces of 121 characters offer 4840, more than the buffer takes; the line comes out at
    // exactly MISSION_TEXT_BUFFER_MAX.
    const std::u16string chunk(121, u'x');
    for (int i = 0; i < 40; ++i)
        MissionCliOnServerText(chunk.c_str());
    MissionCliOnServerTextChat(1);
    EXPECT_EQ(Last(MISSION_UI_MSG_CHAT_LINE)->plain.size(), MISSION_TEXT_BUFFER_MAX);
    EXPECT_EQ(Last(MISSION_UI_MSG_CHAT_LINE)->colour, MISSION_COLOUR_GREEN);
    MissionCliOnServerTextBox();
    EXPECT_EQ(Last(MISSION_UI_MSG_TEXT_BOX)->plain, u"") << "the buffer starts again";
}

// ---- Match notices ----

TEST_F(MissionMatchTest, MatchNoticesPickTextAndColourByTheReader)
{
    const uint32_t OWN = 0x111, OTHER = 0x222;
    MissionCliOnTeamAdd(5, OWN, 0, 1, 0, u"Own");
    MissionCliOnTeamAdd(6, OTHER, 0, 2, 0, u"Other");
    // Party 5 owns the token OWN, which makes the reader a member of that team and an outsider to
    // OTHER.
    s_matchParty = 5;
    uint32_t otherAlt = 0;
    // OTHER was added with colour 2, so this is the colour an observer's notice about that team
    // should have.
    ConstColorTeamGetAlt(&otherAlt, 2);
    const uint32_t G = MISSION_COLOUR_GREEN, R = MISSION_COLOUR_RED, W = MISSION_COLOUR_WHITE;

    // Kind 2 shows the three readers side by side: the team itself gets 2630 in green, its
    // opponent 2631 in red, and an observer 2632 in the team's colour with its name. Some kinds
    // are silent for one side, and an unknown token such as 0x999 posts nothing.
    struct Case
    {
        uint32_t kind, token;
        bool observer;
        uint32_t text; // 0: nothing posted
        uint32_t colour;
        bool named;
    } cases[] = {
        {0, OWN, false, 2628, R, false},
        {0, OTHER, false, 0, 0, false},
        {2, OWN, false, 2630, G, false},
        {2, OTHER, false, 2631, R, false},
        {2, OTHER, true, 2632, otherAlt, true},
        {4, OTHER, true, 2638, otherAlt, true},
        {6, OTHER, false, 0, 0, false},
        {7, OWN, false, 2641, W, false},
        {7, OTHER, false, 2641, W, false},
        {7, OTHER, true, 2641, W, false},
        {11, OWN, false, 54746, R, false},
        {11, OTHER, true, 54747, W, true},
        {11, OTHER, false, 54745, G, false},
        {13, OWN, false, 0, 0, false},
        {2, 0x999, false, 0, 0, false},
        {18, OWN, false, 0, 0, false},
        {9, 0, true, 2645, G, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " token " << c.token
                                        << (c.observer ? " observer" : ""));
        // The flag is set or cleared for each case because they all share one context.
        if (c.observer)
            m_context->playerFlags |= PLAYER_FLAG_OBSERVER;
        else
            m_context->playerFlags &= ~PLAYER_FLAG_OBSERVER;
        s_matchUi.clear();
        MissionCliOnMatchNotice(c.kind, c.token);
        if (!c.text) {
            EXPECT_TRUE(s_matchUi.empty());
            continue;
        }
        ASSERT_EQ(s_matchUi.size(), 1u);
        EXPECT_EQ(s_matchUi[0].text.id, c.text);
        EXPECT_EQ(s_matchUi[0].colour, c.colour);
        EXPECT_EQ(s_matchUi[0].text.coded.count(TEXT_PARAM_CODED_1), c.named ? 1u : 0u);
        if (c.named) {
            // The name is the text of team colour 2. Token 0 has no team and falls back to text 3,
            // the one that an unknown party's name gives too.
            EXPECT_EQ(s_matchUi[0].text.coded.at(TEXT_PARAM_CODED_1),
                      c.token ? ConstColorTeamGetText(2) : 3u);
        }
        EXPECT_FALSE(s_matchUi[0].hasText2);
    }
}

TEST_F(MissionMatchTest, NoticeSecondTexts)
{
    MissionCliOnTeamAdd(5, 0x111, 0, 1, 0, u"Own");
    s_matchParty = 5;
    // This number has to come back as the numeric parameter of text 2652 below.
    m_context->config.word = 42;
    MissionCliOnMatchNotice(14, 0x111);
    ASSERT_TRUE(s_matchUi.back().hasText2);
    EXPECT_EQ(s_matchUi.back().text2.id, 2653u);

    // On a type 1 map kind 16 adds the second text with the 42. Kind 17 on a type 3 map has its
    // first text only.
    EnterMapOfType(1);
    MissionCliOnMatchNotice(16, 0x111);
    EXPECT_EQ(s_matchUi.back().text.id, 2648u);
    ASSERT_TRUE(s_matchUi.back().hasText2);
    EXPECT_EQ(s_matchUi.back().text2.id, 2652u);
    EXPECT_EQ(s_matchUi.back().text2.numbers.at(TEXT_PARAM_NUMBER_1), 42u);
    EnterMapOfType(3);
    MissionCliOnMatchNotice(17, 0x111);
    EXPECT_EQ(s_matchUi.back().text.id, 2650u);
    EXPECT_FALSE(s_matchUi.back().hasText2);
}

// ---- Teams and score lines ----

TEST_F(MissionMatchTest, TeamsByTokenAndPartyWithTheirAccountOrGuild)
{
    // Both teams share the token 0xAA on purpose: the token finds several teams, told apart by the
    // order they were added in, while the party number finds just one.
    MissionCliOnTeamAdd(10, 0xAA, TEAM_PARTY_FLAG_ACCOUNT, 3, 2, u"Red");
    MissionCliOnTeamAdd(11, 0xAA, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_EMBLEM, 4, 1, u"Blue");
    MissionCliOnTeamAdd(10, 0xBB, 0, 5, 0, u"Again"); // a second team for party 10: dropped
    EXPECT_EQ(MissionCliGetGameEntityCount(), 2u);
    EXPECT_EQ(MissionCliGetGameAgent(0xAA, 0), 10u);
    EXPECT_EQ(MissionCliGetGameAgent(0xAA, 1), 11u);
    EXPECT_EQ(MissionCliGetGameAgent(0xAA, 2), 0u);
    // The refused add left no trace, so its token is unknown.
    EXPECT_FALSE(MissionCliValidateTeam(0xBB));
    std::vector<uint32_t> tokens;
    MissionCliCollectEntities(&tokens);
    // The token is listed once for each team, not once for each different token.
    EXPECT_EQ(tokens, (std::vector<uint32_t>{0xAA, 0xAA}));
    EXPECT_EQ(MissionCliGetGameEntityValue(10), 3u);
    EXPECT_EQ(MissionCliGetGameEntityValue(12), 0u);
    EXPECT_EQ(MissionCliGetPartyTerritory(10), 2u);
    // An unknown party gives a value of its own here, where the other getters give 0.
    EXPECT_EQ(MissionCliGetPartyTerritory(12), MISSION_TEAM_NO_TERRITORY);

    // Before the server sent the account or guild record.
    EXPECT_EQ(MissionCliGetPartyInfo(10), 0u);
    EXPECT_EQ(MissionCliGetPartyInfo2(11), 0u);
    EXPECT_EQ(MissionCliGetGameEntityData(11), nullptr);
    EXPECT_EQ(CodedParse(MissionCliGetPartyName(10)).id, 2656u);

    const uint32_t emblem[MISSION_EMBLEM_WORDS] = {1, 2, 3, 4, 5, 6, 7};
    // A record is taken only if the party has a team and its kind matches the flag given when the
    // team was added.
    MissionCliOnTeamGuild(10, emblem, 9, 9, u"Wrong", u"W"); // an account team: dropped
    MissionCliOnTeamAccount(11, 9, 9, u"Wrong");             // a guild team: dropped
    MissionCliOnTeamAccount(12, 9, 9, u"None");              // no team: dropped
    EXPECT_EQ(MissionCliGetPartyInfo(10), 0u);
    EXPECT_EQ(MissionCliGetPartyInfo(11), 0u);

    MissionCliOnTeamAccount(10, 17, 1500, u"Ann Bell");
    MissionCliOnTeamGuild(11, emblem, 3, 1200, u"The Long Guild Name", u"TAGGED");
    EXPECT_EQ(MissionCliGetPartyInfo(10), 17u);
    EXPECT_EQ(MissionCliGetPartyInfo2(10), 1500u);
    EXPECT_EQ(MissionCliGetPartyInfo(11), 3u);
    EXPECT_EQ(MissionCliGetPartyInfo2(11), 1200u);
    ASSERT_TRUE(MissionCliGetGameEntityData(11));
    EXPECT_EQ(std::memcmp(MissionCliGetGameEntityData(11), emblem, sizeof(emblem)), 0);
    const CodedRead account = CodedParse(MissionCliGetPartyName(10));
    // An account's name is text 8 around the literal, a guild's is text 2654 with the tag as
    // second literal. The tag is cut to four characters, TAGGED to TAGG.
    EXPECT_EQ(account.id, 8u);
    EXPECT_EQ(account.literals.at(TEXT_PARAM_LITERAL_1), u"Ann Bell");
    const CodedRead guild = CodedParse(MissionCliGetPartyName(11));
    EXPECT_EQ(guild.id, 2654u);
    EXPECT_EQ(guild.literals.at(TEXT_PARAM_LITERAL_2), u"TAGG");
    EXPECT_EQ(CodedParse(MissionCliGetPartyName(99)).id, 3u);

    MissionCliResetContext();
    // The context pointer stays in use across the reset, but the map has to be set again.
    m_context->map = MISSION_MAP_GAME;
    EXPECT_EQ(MissionCliGetGameEntityCount(), 0u);
    EXPECT_FALSE(MissionCliValidateTeam(0xAA));
}

TEST_F(MissionMatchTest, ScoreTimersCountDownStopAndStart)
{
    // A timer with a start value counts down from it, here 30000 ms; further down, one that starts
    // at 0 counts up.
    MissionCliScoreValues values = {SCORE_FLAG_TIMER, 30000, u"Gate", 1, u"", 2, 18, 0};
    MissionCliOnScoreSet(2, values);
    const CMatchUi* set = Last(MISSION_UI_MSG_SCORE_SET);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->words[0], 2u);
    EXPECT_EQ(MissionCliGetScoreTime(2), 30000u);
    TimeAdvance(10000);
    EXPECT_EQ(MissionCliGetScoreTime(2), 20000u);
    MissionCliOnScoreStart(2); // running: left alone
    EXPECT_EQ(MissionCliGetScoreTime(2), 20000u);
    // The argument is the time already used, not the time left: 30000 - 10000 = 20000, which then
    // holds while the timer stands.
    MissionCliOnScoreStop(2, 10000);
    TimeAdvance(5000);
    EXPECT_EQ(MissionCliGetScoreTime(2), 20000u);
    // Goes on from where it stopped, so the five seconds spent standing are not counted: 20000 -
    // 5000 = 15000.
    MissionCliOnScoreStart(2);
    TimeAdvance(5000);
    EXPECT_EQ(MissionCliGetScoreTime(2), 15000u);
    TimeAdvance(30000);
    EXPECT_EQ(MissionCliGetScoreTime(2), 0u);

    // Without the timer flag the 7 is a plain value, so the line has no time and stopping it
    // leaves the timer at 0.
    MissionCliScoreValues plain = {0, 7, u"Kills", 1, u"7", 2, 3, 1};
    MissionCliOnScoreSet(0, plain);
    EXPECT_EQ(MissionCliGetScoreTime(0), 0u);
    MissionCliOnScoreStop(0, 5); // no timer: nothing
    EXPECT_EQ(MissionCliGetScoreLine(0)->timer, 0u);
    MissionCliScoreValues up = {SCORE_FLAG_TIMER, 0, u"Up", 1, u"", 2, 18, 0};
    MissionCliOnScoreSet(0, up); // replaces the line
    TimeAdvance(2500);
    EXPECT_EQ(MissionCliGetScoreTime(0), 2500u);

    MissionCliOnScoreRemove(200); // never set: still told
    EXPECT_EQ(Last(MISSION_UI_MSG_SCORE_REMOVE)->words, std::vector<uint32_t>{200});
    MissionCliOnScoreRemove(2);
    EXPECT_EQ(MissionCliGetScoreLine(2), nullptr);
    EXPECT_EQ(MissionCliGetScoreTime(2), 0u);
}

// ---- Tournaments ----

namespace {

// Times are in seconds beside a server clock of 1000, so a nextTime of 1600 lies 600 seconds
// ahead. The 8 in param2 reappears as a number in the match period notice.
MissionCliTournFields MatchTourn(uint32_t id, uint32_t type, uint32_t nextTime, uint32_t period)
{
    MissionCliTournFields f = {};
    f.tournamentId = id;
    f.type = type;
    f.nameTextId = 500 + (id & 0xff);
    f.serverTime = 1000;
    f.nextTime = nextTime;
    f.format = 1;
    f.param1 = 4;
    f.param2 = 8;
    f.instanceCount = 2;
    f.period = period;
    return f;
}

} // namespace

TEST_F(MissionMatchTest, ABatchSwapsTheTablesAtOnce)
{
    MissionCliOnTournAdd(MatchTourn(1, 0, 0, 0));
    EXPECT_EQ(Count(MISSION_UI_MSG_TOURN_LIST), 1u);
    MissionCliOnTournRegAdd(1, 1, 4, u"Ann");

    MissionCliOnTournBatchBegin();
    EXPECT_EQ(MissionCliGetRegisteredInstance(1), 0u) << "registrations go with a batch";
    // The highest possible id, used to see that the walk over the table ends behind it.
    MissionCliOnTournAdd(MatchTourn(0xFFFFFFFF, 0, 0, 0));
    MissionCliOnTournAdd(MatchTourn(7, 0, 0, 0));
    // Changes during a batch go to a table still being built: 7 comes and goes there, while
    // readers still find tournament 1.
    MissionCliOnTournRemove(7);
    EXPECT_EQ(Count(MISSION_UI_MSG_TOURN_LIST), 1u) << "quiet during a batch";
    EXPECT_TRUE(MissionCliGetTournament(1));
    EXPECT_FALSE(MissionCliGetTournament(0xFFFFFFFF));
    // If this began a new batch, the entry gathered above would be lost and missing after the end.
    MissionCliOnTournBatchBegin(); // nested: dropped

    MissionCliOnTournBatchEnd();
    // One list message stands for all the changes of the batch.
    EXPECT_EQ(Count(MISSION_UI_MSG_TOURN_LIST), 2u);
    EXPECT_EQ(Count(MISSION_UI_MSG_TOURN_REGISTRATIONS), 2u);
    EXPECT_FALSE(MissionCliGetTournament(1));
    ASSERT_TRUE(MissionCliGetTournament(0xFFFFFFFF));
    EXPECT_EQ(MissionCliGetTournamentCount(), 1u);
    // Wider than the ids, so that it can stand past 0xFFFFFFFF, where 32 bits would wrap to 0 and
    // start the walk again.
    uint64_t index = 0;
    EXPECT_EQ(MissionCliNextTournament(&index)->tournamentId, 0xFFFFFFFFu);
    EXPECT_EQ(MissionCliNextTournament(&index), nullptr) << "the walk ends after the last id";

    // Unbalanced ends and changes of unknown ids are dropped.
    s_matchUi.clear();
    MissionCliOnTournBatchEnd();
    // Replacing changes a known tournament only; it does not add one.
    MissionCliOnTournReplace(MatchTourn(2, 0, 0, 0));
    MissionCliOnTournRemove(2);
    MissionCliOnTournClear(2);
    EXPECT_TRUE(s_matchUi.empty());
    EXPECT_EQ(MissionCliGetTournamentCount(), 1u);

    MissionCliTournFields changed = MatchTourn(0xFFFFFFFF, 1, 0, 0);
    MissionCliOnTournReplace(changed);
    EXPECT_EQ(MissionCliGetTournament(0xFFFFFFFF)->type, 1u);
    EXPECT_EQ(MissionCliGetTournamentCount(), 1u);
}

TEST_F(MissionMatchTest, RegistrationsAreFoundByTournamentAndInstance)
{
    MissionCliOnTournRegAdd(3, 2, 1, u"A");
    MissionCliOnTournRegAdd(4, 1, 1, u"B");
    MissionCliOnTournRegAdd(3, 5, 1, u"C");
    // Tournament 3 holds instances 2 and 5. Naming 5 removes just that one and leaves 2 to be
    // found.
    MissionCliOnTournRegRemove(3, 5);
    EXPECT_EQ(MissionCliGetRegisteredInstance(3), 2u);
    // The registration is found by its tournament alone and takes the new instance, 2 becoming 9.
    MissionCliOnTournRegChange(3, 9, 4, u"D");
    EXPECT_EQ(MissionCliGetRegisteredInstance(3), 9u);
    // Instance 0 stands for whichever instance is registered, here 9.
    MissionCliOnTournRegRemove(3, 0);
    EXPECT_EQ(MissionCliGetRegisteredInstance(3), 0u);
    EXPECT_EQ(MissionCliGetRegisteredInstance(4), 1u);
    const unsigned told = Count(MISSION_UI_MSG_TOURN_REGISTRATIONS);
    MissionCliOnTournRegRemove(8, 0);
    MissionCliOnTournRegChange(8, 1, 1, u"x");
    EXPECT_EQ(Count(MISSION_UI_MSG_TOURN_REGISTRATIONS), told);
}

TEST_F(MissionMatchTest, MatchesArriveThroughTheMessageAndRequestsAreThrottled)
{
    MissionCliOnTournAdd(MatchTourn(9, 0, 0, 0));
    EXPECT_EQ(MissionCliTournamentRequestInstance(9, 1), 0u) << "no list yet: sent";
    ASSERT_EQ(s_matchSent.size(), 1u);
    // The last word is the value of the list the client already has, 0 for none.
    EXPECT_EQ(s_matchSent[0], (std::vector<uint32_t>{MISSION_MSG_TOURN_INSTANCE, 9, 1, 0}));

    // 0x177 as decoded: a word per number, the texts at their field width.
    std::vector<uint32_t> record = {0x177, 12};
    // Writes a fixed-width text field: zero-filled, cut to chars - 1 so that a terminator stays,
    // and two UTF-16 units to a word. A width of 64 takes 32 words, one of 6 takes 3.
    auto text = [&record](const std::u16string& s, unsigned chars) {
        std::vector<char16_t> units(chars);
        std::copy(s.begin(), s.begin() + std::min<size_t>(s.size(), chars - 1), units.begin());
        const size_t at = record.size();
        record.resize(at + chars / 2);
        std::memcpy(record.data() + at, units.data(), chars * 2);
    };
    text(std::u16string(40, u'n'), 64);
    text(u"LONGTAG", 6);
    for (uint32_t w :
         {0xffffu, 1u, 2u, 3u, 4u, 10u, 11u, 5u, 6u, 7u, 8u, 20u, 21u, 30u, 31u, 32u, 5u})
        record.push_back(w);
    // A match message does not say which tournament it belongs to. The match waits in
    // pendingMatches until 0x178 attaches all that are queued, here to instance 1 of tournament 9
    // with the value 77.
    MissionMsgRecv177(record.data(), nullptr);
    record[1] = 13;
    MissionMsgRecv177(record.data(), nullptr);
    const std::vector<uint32_t> attach = {0x178, 9, 1, 77};
    MissionMsgRecv178(attach.data(), nullptr);

    EXPECT_EQ(Last(MISSION_UI_MSG_TOURN_MATCHES)->words, (std::vector<uint32_t>{9, 1}));
    EXPECT_EQ(MissionCliGetInstanceValue(9, 1), 77u);
    const MissionCliTournMatch* first = MissionCliGetTournamentMatch(9, 1, 0);
    const MissionCliTournMatch* second = MissionCliGetTournamentMatch(9, 1, 1);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(MissionCliGetTournamentMatch(9, 1, 2));
    EXPECT_EQ(std::u16string(first->name), std::u16string(31, u'n'));
    // Cut twice: the six-unit field keeps LONGT and a terminator, and the stored tag only four
    // characters. The name's 40 characters fit their field and are cut to 31 when stored.
    EXPECT_EQ(std::u16string(first->tag), u"LONG");
    // The field is a signed 16-bit number, so 0xffff reads as -1.
    EXPECT_EQ(first->opponent, -1);
    // The message has 10 before 11; the pair is stored the other way round.
    EXPECT_EQ(first->uiWords1[0], 11u);
    EXPECT_EQ(first->uiWords1[1], 10u);
    EXPECT_EQ(first->uiValues[2], 32u);
    EXPECT_EQ(first->status, 5u);
    EXPECT_EQ(first->sequence, 1u);
    EXPECT_EQ(second->uiWord0, 13u);
    EXPECT_EQ(second->sequence, 2u);

    s_matchSent.clear();
    TimeAdvance(1999);
    // A request held back returns the milliseconds passed so far, not the one still missing from
    // 2000.
    EXPECT_EQ(MissionCliTournamentRequestInstance(9, 1), 1999u);
    EXPECT_TRUE(s_matchSent.empty());
    TimeAdvance(1);
    EXPECT_EQ(MissionCliTournamentRequestInstance(9, 1), 0u);
    ASSERT_EQ(s_matchSent.size(), 1u);
    EXPECT_EQ(s_matchSent[0][3], 77u) << "a fresh list is named by its value";
    // The list is now 2000 + 60001 = 62001 ms old, too old to be named by its 77.
    TimeAdvance(60001);
    EXPECT_EQ(MissionCliTournamentRequestInstance(9, 1), 0u);
    EXPECT_EQ(s_matchSent.back()[3], 0u) << "a stale list asks afresh";
    s_matchSent.clear();
    // The result is 0 here too, so 0 alone does not prove that a request was sent.
    EXPECT_EQ(MissionCliTournamentRequestInstance(10, 1), 0u);
    EXPECT_TRUE(s_matchSent.empty()) << "an unknown tournament is not asked for";

    // Matches for an unknown tournament are dropped with the queue.
    MissionMsgRecv177(record.data(), nullptr);
    const std::vector<uint32_t> stray = {0x178, 0xFFFFFFFF, 1, 1};
    const unsigned told = Count(MISSION_UI_MSG_TOURN_MATCHES);
    MissionMsgRecv178(stray.data(), nullptr);
    EXPECT_EQ(Count(MISSION_UI_MSG_TOURN_MATCHES), told);
    // The queue is emptied even when the target is unknown, or this match would turn up in the
    // next tournament's list.
    EXPECT_TRUE(m_context->tournaments.pendingMatches.empty());

    MissionCliOnTournClear(9);
    EXPECT_FALSE(MissionCliGetTournamentMatch(9, 1, 0));
}

TEST_F(MissionMatchTest, TheNoticeShowsTheNearestEvent)
{
    EnterMapOfType(15);
    // Server clock 1000 s at arrival: next times are relative to it.
    MissionCliOnTournAdd(MatchTourn(1, 0, 1000 + 600, 1)); // in 10 minutes
    MissionCliOnTournAdd(MatchTourn(2, 0, 1000 - 50, 3));  // passed
    MissionCliOnTournAdd(MatchTourn(3, 1, 1000 + 5, 1));   // type 1: not in this map
    MissionCliOnTournAdd(MatchTourn(4, 0, 1000 + 1, 0));   // a period without a notice
    EXPECT_EQ(Count(MISSION_UI_MSG_TOURN_NOTICE), 0u) << "no registrations yet";
    // Only registered tournaments count for the notice. 3 and 4 are due sooner, in 5 and 1
    // seconds, but stay out for their type and their period.
    MissionCliOnTournRegAdd(1, 1, 4, u"Ann");
    MissionCliOnTournRegAdd(3, 1, 4, u"Ann");
    MissionCliOnTournRegAdd(4, 1, 4, u"Ann");
    const CMatchUi* notice = Last(MISSION_UI_MSG_TOURN_NOTICE);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text.id, 59884u);
    // Kind, tournament and seconds left: 1600 - 1000 = 600.
    EXPECT_EQ(notice->words, (std::vector<uint32_t>{4, 1, 600}));

    MissionCliOnTournRegAdd(2, 1, 2, u"Ann"); // status 2 does not count
    EXPECT_EQ(Last(MISSION_UI_MSG_TOURN_NOTICE)->words[1], 1u);
    MissionCliOnTournRegChange(2, 1, 6, u"Ann");
    notice = Last(MISSION_UI_MSG_TOURN_NOTICE);
    EXPECT_EQ(notice->text.id, 59901u);
    // Tournament 2 was due 50 seconds ago, which makes it the nearest once its status counts; the
    // time left is held at 0 instead of going negative.
    EXPECT_EQ(notice->words, (std::vector<uint32_t>{4, 2, 0}));
    EXPECT_EQ(notice->text.coded.at(TEXT_PARAM_CODED_3), 73499u);

    // Every registration gone: the notice is cleared once.
    for (uint32_t id : {1u, 2u, 3u, 4u})
        MissionCliOnTournRegRemove(id, 0);
    EXPECT_EQ(Last(MISSION_UI_MSG_TOURN_NOTICE)->words, (std::vector<uint32_t>{0, 0, 0}));
    // With nothing on show, a refresh must not post the clearing message again.
    const unsigned told = Count(MISSION_UI_MSG_TOURN_NOTICE);
    MissionCliTournamentRefreshNotice();
    EXPECT_EQ(Count(MISSION_UI_MSG_TOURN_NOTICE), told);
}

TEST_F(MissionMatchTest, TheMatchPeriodNoticeFollowsThePartyState)
{
    EnterMapOfType(15);
    MissionCliOnTournAdd(MatchTourn(5, 0, 1000 + 30, 2));
    // Only a party that is busy, in the game state and led by the reader gets kind 6 at status 4.
    // Without one of the last two the text stays and the kind drops to 4, and a party that is not
    // busy gets another text with kind 5.
    struct Case
    {
        uint32_t status;
        bool busy, gameState, leader;
        uint32_t text, kind;
    } cases[] = {
        {1, true, true, true, 63053, 4},    {4, true, true, true, 59885, 6},
        {4, true, false, true, 59885, 4},   {4, true, true, false, 59885, 4},
        {4, false, false, false, 61782, 5},
    };
    // Registered once up front, so that each case can go through a change of status.
    MissionCliOnTournRegAdd(5, 1, 1, u"Ann");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " busy " << c.busy);
        // The party's answers are set before the change, because the change is what works out the
        // notice anew.
        s_matchBusy = c.busy;
        s_matchGameState = c.gameState;
        s_matchLeader = c.leader;
        MissionCliOnTournRegChange(5, 1, c.status, u"Ann");
        const CMatchUi* notice = Last(MISSION_UI_MSG_TOURN_NOTICE);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text.id, c.text);
        EXPECT_EQ(notice->words[0], c.kind);
        EXPECT_EQ(notice->text.literals.at(TEXT_PARAM_LITERAL_2), u"Ann");
        // This is param2 of MatchTourn.
        EXPECT_EQ(notice->text.numbers.at(TEXT_PARAM_NUMBER_2), 8u);
    }

    // Outside the tournament maps nothing changes.
    EnterMapOfType(1);
    s_matchUi.clear();
    // Away from a type 15 map the refresh leaves the last notice alone and does not even clear it.
    MissionCliTournamentRefreshNotice();
    EXPECT_TRUE(s_matchUi.empty());
}
