// The observer browser in the game view's test world: the dialog lists the
// mission client's observable games by category, shows the selected one on
// the card, observes it, and lets auto-observe pick games by itself.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "game/mission/missionconfig.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/observe/obauto.h"
#include "game/ui/game/observe/obgamelist.h"
#include "game/ui/game/observe/obselect.h"
#include "game/ui/uitabard.h"
#include "game/ui/uicolor.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The keys of the observe requests sent (0x8c).
std::vector<uint32_t>& ObselectSent()
{
    static std::vector<uint32_t> s_sent;
    return s_sent;
}

// The list requests sent (0x8d).
unsigned s_obselectListRequests = 0;

void ObselectOnSend(uint32_t msgId, const void* data, unsigned bytes)
{
    if (msgId == 0x8c && bytes >= 8)
        ObselectSent().push_back(static_cast<const uint32_t*>(data)[1]);
    if (msgId == 0x8d)
        ++s_obselectListRequests;
}

uint32_t s_obselectDraw = 0;
uint32_t ObselectRandom()
{
    s_obselectDraw = s_obselectDraw * 1103515245u + 12345u;
    return s_obselectDraw >> 8;
}

struct ObselectGame
{
    uint32_t key, minutes, type, event, teams;
};

} // namespace

class ObSelectTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        ObAutoObserve().Clear();
        ObAutoObserve().SetRandom(ObselectRandom);
        s_obselectDraw = 5;
        for (unsigned pref = 24; pref <= 35; ++pref)
            PrefSetFlag(pref, 0);
        ObselectSent().clear();
        MissionCliSetSendObserver(ObselectOnSend);
        Create();
    }

    void TearDown() override
    {
        MissionCliSetSendObserver(nullptr);
        ObAutoObserve().SetRandom(nullptr);
        ObAutoObserve().Clear();
        GmMsgTest::TearDown();
    }

    // The server's list: each game with its teams' names "A<key>" and
    // "B<key>", the first team coloured 2 with a tabard.
    void ServeGames(const std::vector<ObselectGame>& games)
    {
        for (const ObselectGame& g : games) {
            const uint32_t bytes[3] = {g.type, g.event, 0};
            std::u16string a = u"A" + std::u16string(1, char16_t(u'0' + g.key % 10));
            std::u16string b = u"B" + std::u16string(1, char16_t(u'0' + g.key % 10));
            MissionCliObserveTeamIn teams[2] = {};
            teams[0] = {0x2, 2, {1, 2, 3, 4, 5, 6, 0}, a.c_str()};
            teams[1] = {0, 0, {}, b.c_str()};
            MissionCliObserveOnGame(g.key, 1, g.minutes, bytes, g.teams, teams);
        }
        MissionCliObserveOnComplete();
        Step();
    }

    uint32_t Open()
    {
        const uint32_t dialog = DialogShow(m_view, GM_DLG_OBSERVE_SELECT, 1, nullptr);
        Step();
        return dialog;
    }

    uint32_t List(uint32_t dialog) { return FrameGetChild(dialog, OB_SELECT_LIST); }

    // The category items' codes, in the list's order.
    std::vector<uint32_t> Categories(uint32_t dialog)
    {
        std::vector<uint32_t> codes;
        const uint32_t list = ObGameListCategories(List(dialog));
        uint32_t code = 0;
        for (uint32_t item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code))
            codes.push_back(code);
        return codes;
    }

    uint32_t Category(uint32_t dialog, uint32_t category)
    {
        return CtlFrameListGetItemFrameId(ObGameListCategories(List(dialog)), category);
    }

    uint32_t Entries(uint32_t dialog, uint32_t category)
    {
        return FrameGetChild(Category(dialog, category), OB_CATEGORY_CHILD_ENTRIES);
    }

    std::vector<uint32_t> EntryKeys(uint32_t dialog, uint32_t category)
    {
        std::vector<uint32_t> keys;
        const uint32_t entries = Entries(dialog, category);
        uint32_t code = 0;
        for (uint32_t item = CtlFrameListGetRelativeItem(entries, CTLFRAMELIST_FIRST, 0, &code);
             item; item = CtlFrameListGetRelativeItem(entries, CTLFRAMELIST_AFTER, code, &code))
            keys.push_back(code);
        return keys;
    }

    // A left click (or double click) on a game's entry.
    void ClickEntry(uint32_t dialog, uint32_t category, uint32_t key, bool twice = false)
    {
        const uint32_t entry = CtlFrameListGetItemFrameId(Entries(dialog, category), key);
        ASSERT_TRUE(entry);
        FramePoint size;
        FrameGetGeometry(entry, nullptr, &size, nullptr, nullptr);
        const FramePoint at = FrameConvertPoint(entry, FramePoint{size.x / 2, size.y / 2}, 0);
        const FramePoint screen = FrameGetScreenSize();
        const float x = at.x / screen.x, y = at.y / screen.y;
        FrameOnMouseMove(FrameMouseEvent{0, 0, x, y, 0, 0});
        for (uint32_t flags : {0u, twice ? 1u : 2u}) {
            if (flags == 2)
                break;
            FrameOnMouseDown(FrameMouseEvent{0, flags, x, y, 1, 0});
            FrameOnMouseUp(FrameMouseEvent{0, 0, x, y, 0, 0});
        }
        Step();
    }

    bool ObserveEnabled(uint32_t dialog)
    {
        return FrameIsEnabled(FrameGetChild(dialog, OB_SELECT_OBSERVE));
    }

    uint32_t Card(uint32_t dialog) { return FrameGetChild(List(dialog), OB_GAME_LIST_CHILD_CARD); }

    static std::u16string Coded(uint32_t frame)
    {
        TArray<char16_t> text;
        CtlTextGetCoded(frame, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    // The auto-observe countdown runs out.
    void RunCountdown()
    {
        for (int i = 0; i < 16; ++i)
            Step(1.0f);
    }
};

TEST_F(ObSelectTest, ListsGamesByCategoryAndMinutes)
{
    const uint32_t dialog = Open();
    ASSERT_TRUE(dialog);
    // No games yet: the no-games text shows, the list does not, and the
    // list was asked of the server.
    EXPECT_FALSE(FrameIsShown(List(dialog)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, OB_SELECT_NO_GAMES)));
    EXPECT_FALSE(ObserveEnabled(dialog));

    ServeGames({{41, 30, 4, 0, 2},
                {21, 50, 2, 0, 2},
                {22, 10, 2, 0, 2},
                {31, 5, 3, 0, 1},
                {51, 7, 0, 5, 2},
                {61, 1, 12, 0, 2},   // no such game type
                {62, 1, 2, 0, 0},    // no teams
                {63, 1, 0, 40, 2}}); // no such event
    EXPECT_TRUE(FrameIsShown(List(dialog)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dialog, OB_SELECT_NO_GAMES)));
    // Types 2, 3 and 4 under categories 3, 4 and 5; the special event under
    // category 0; the three bad games nowhere.
    EXPECT_EQ(Categories(dialog), (std::vector<uint32_t>{0, 3, 4, 5}));
    EXPECT_EQ(EntryKeys(dialog, 3), (std::vector<uint32_t>{22, 21})); // by minutes
    const uint32_t special = CtlFrameListGetItemFrameId(Entries(dialog, 0), 51);
    ASSERT_TRUE(special);
    EXPECT_TRUE(FrameGetChild(special, OB_ENTRY_EVENT));
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(Entries(dialog, 3), 21), OB_ENTRY_EVENT));
    // Titles: two teams by name, one team against the opponents.
    const uint32_t solo = CtlFrameListGetItemFrameId(Entries(dialog, 4), 31);
    EXPECT_EQ(Coded(FrameGetChild(solo, OB_ENTRY_TITLE)),
              std::u16string(ObGameEntryTitle(*ObGameFind(31))));
    EXPECT_NE(Coded(FrameGetChild(solo, OB_ENTRY_TITLE)),
              Coded(FrameGetChild(CtlFrameListGetItemFrameId(Entries(dialog, 3), 21),
                                  OB_ENTRY_TITLE)));

    // A game leaves, another arrives: the list follows the table and an
    // emptied category goes.
    ServeGames({{21, 50, 2, 0, 2}, {22, 10, 2, 0, 2}, {71, 3, 9, 0, 2}});
    EXPECT_EQ(Categories(dialog), (std::vector<uint32_t>{1, 3}));
}

// The entries' titles and the card's versus line have a soft shadow, a
// render flag: their text style is the one their frame gives its texts.
TEST_F(ObSelectTest, TitlesAndVersusKeepTheTextStyleOfTheirFrame)
{
    const CUiTestTextStyles styles(10);
    const uint32_t dialog = Open();
    ServeGames({{21, 50, 2, 0, 2}});
    const uint32_t entry = CtlFrameListGetItemFrameId(Entries(dialog, 3), 21);
    ASSERT_TRUE(entry);
    EXPECT_EQ(FrameGetFontHeight(FrameGetChild(entry, OB_ENTRY_TITLE)), FrameGetFontHeight(entry));
    EXPECT_EQ(FrameGetFontHeight(FrameGetChild(Card(dialog), OB_CARD_VERSUS)),
              FrameGetFontHeight(FrameGetChild(Card(dialog), OB_CARD_TIME)));
}

TEST_F(ObSelectTest, SelectsShowsAndObservesAGame)
{
    const uint32_t dialog = Open();
    ServeGames({{21, 50, 2, 0, 2}, {31, 5, 3, 0, 1}});
    // The card stays empty until a game is selected.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Card(dialog), OB_CARD_TEAM_1)));
    ClickEntry(dialog, 3, 21);
    EXPECT_EQ(ObserveSelectGetGame(dialog), 21u);
    EXPECT_TRUE(ObserveEnabled(dialog));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Card(dialog), OB_CARD_TEAM_1)));
    EXPECT_NE(UiTabardGetId(FrameGetChild(Card(dialog), OB_CARD_TABARD_1)), 0u);
    const uint32_t entry = CtlFrameListGetItemFrameId(Entries(dialog, 3), 21);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(entry, OB_ENTRY_TITLE)), UI_COLOR_LABEL);

    // Selecting in another category moves the one selection there.
    ClickEntry(dialog, 4, 31);
    EXPECT_EQ(ObserveSelectGetGame(dialog), 31u);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(entry, OB_ENTRY_TITLE)), UI_COLOR_TEXT);
    EXPECT_EQ(Coded(FrameGetChild(Card(dialog), OB_CARD_TEAM_2)),
              std::u16string(TextEncodeId(834)));

    // A double click observes; Observe waits for the answer.
    ClickEntry(dialog, 3, 21, true);
    EXPECT_EQ(ObselectSent(), (std::vector<uint32_t>{21}));
    EXPECT_TRUE(ObserveSelectIsPending(dialog));
    EXPECT_FALSE(ObserveEnabled(dialog));
    FrameBroadcastMessage(MISSION_UI_MSG_OBSERVE_ANSWERED, nullptr, nullptr);
    Step();
    EXPECT_FALSE(ObserveSelectIsPending(dialog));
    EXPECT_TRUE(ObserveEnabled(dialog));

    // The selected game leaves the table: the card empties and the
    // selection goes.
    ServeGames({{31, 5, 3, 0, 1}});
    EXPECT_EQ(ObserveSelectGetGame(dialog), 0u);
    EXPECT_FALSE(ObserveEnabled(dialog));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Card(dialog), OB_CARD_TEAM_1)));
    EXPECT_EQ(Categories(dialog), (std::vector<uint32_t>{4}));
}

TEST_F(ObSelectTest, CollapsedCategoryIsRememberedAndLeftOutOfAutoObserve)
{
    uint32_t dialog = Open();
    ServeGames({{21, 50, 2, 0, 2}, {31, 5, 3, 0, 2}, {32, 6, 3, 0, 2}});
    const uint32_t header = FrameGetChild(Category(dialog, 4), OB_CATEGORY_CHILD_HEADER);
    CtlBtnClick(FrameGetChild(header, UI_CTL_GROUP_HEADER_CHECK_OPEN));
    Step();
    EXPECT_FALSE(FrameIsShown(Entries(dialog, 4)));
    EXPECT_EQ(PrefGetFlag(27 + 4), 1);
    EXPECT_EQ(ObAutoObserve().m_excluded, (std::vector<uint32_t>{31, 32}));

    // Reopened, the category is still collapsed.
    DialogShow(m_view, GM_DLG_OBSERVE_SELECT, 0, nullptr);
    Step();
    dialog = Open();
    EXPECT_FALSE(FrameIsShown(Entries(dialog, 4)));
    EXPECT_TRUE(FrameIsShown(Entries(dialog, 3)));

    // Auto-observe only ever picks the expanded category's game.
    CtlBtnClick(FrameGetChild(FrameGetChild(dialog, OB_SELECT_COUNTDOWN), OB_COUNTDOWN_CHECK));
    EXPECT_EQ(PrefGetFlag(OB_PREF_AUTO_OBSERVE), 1);
    RunCountdown();
    EXPECT_EQ(ObselectSent(), (std::vector<uint32_t>{21}));
}

TEST_F(ObSelectTest, AutoObserveVisitsEachGameOnceBeforeAnyRepeats)
{
    PrefSetFlag(OB_PREF_AUTO_OBSERVE, 1);
    uint32_t dialog = Open();
    ServeGames({{21, 50, 2, 0, 2}, {31, 5, 3, 0, 2}, {41, 6, 4, 0, 2}});
    // The toggle remembered on: the countdown runs at once.
    EXPECT_TRUE(
        CtlBtnGetChecked(FrameGetChild(FrameGetChild(dialog, OB_SELECT_COUNTDOWN),
                                       OB_COUNTDOWN_CHECK)));
    for (int i = 0; i < 3; ++i) {
        RunCountdown();
        // The observed game's map reopens the dialog.
        FrameBroadcastMessage(MISSION_UI_MSG_OBSERVE_ANSWERED, nullptr, nullptr);
        DialogShow(m_view, GM_DLG_OBSERVE_SELECT, 0, nullptr);
        Step();
        dialog = Open();
    }
    ASSERT_EQ(ObselectSent().size(), 3u);
    EXPECT_EQ(std::set<uint32_t>(ObselectSent().begin(), ObselectSent().end()),
              (std::set<uint32_t>{21, 31, 41}));

    // With no games the countdown starts again rather than observing.
    ServeGames({});
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, OB_SELECT_NO_GAMES)));
    RunCountdown();
    EXPECT_EQ(ObselectSent().size(), 3u);
    EXPECT_TRUE(FrameGetChild(FrameGetChild(dialog, OB_SELECT_COUNTDOWN), OB_COUNTDOWN_TEXT));
}

// The card's time follows the clock at its 30-second ticks; the list is
// asked of the server again every 15 seconds while the dialog is open.
TEST_F(ObSelectTest, CardClockAndListRefreshFollowTime)
{
    const unsigned before = s_obselectListRequests;
    const uint32_t dialog = Open();
    EXPECT_EQ(s_obselectListRequests, before + 1);
    ServeGames({{21, 50, 2, 0, 2}});
    ClickEntry(dialog, 3, 21);
    const uint32_t time = FrameGetChild(Card(dialog), OB_CARD_TIME);
    const std::u16string shown = Coded(time);
    EXPECT_FALSE(shown.empty());
    // A minute passes; the card looks again only at its tick.
    TimeAdvance(61000);
    Step(14.5f);
    EXPECT_EQ(Coded(time), shown);
    EXPECT_EQ(s_obselectListRequests, before + 1);
    Step(1);
    EXPECT_EQ(s_obselectListRequests, before + 2) << "the refresh at 15 s";
    Step(14);
    EXPECT_EQ(Coded(time), shown);
    Step(1);
    EXPECT_NE(Coded(time), shown) << "the tick at 30 s";
}
