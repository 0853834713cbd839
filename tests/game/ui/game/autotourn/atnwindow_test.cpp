// The automated-tournament window in the game view against the mission
// client's tournaments: the list by start time with registration marks, the
// instance a tournament opens on, the five-second requests, the parties
// paired with their opponents and their standings, and the window leaving
// when its tournament goes.
#include "game/ui/game/autotourn/atnmain.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/mission/missiontourn.h"
#include "game/pref/pref.h"
#include "game/ui/game/autotourn/atnint.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/autotourn/atnpairs.h"
#include "game/const/const.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint32_t>> s_atnTestSent;

void AtnTestObserve(uint32_t msgId, const void* data, unsigned bytes)
{
    if (msgId != MISSION_MSG_TOURN_INSTANCE)
        return;
    const auto* words = static_cast<const uint32_t*>(data);
    s_atnTestSent.push_back(std::vector<uint32_t>(words, words + bytes / 4));
}

// The item codes of a frame list in order.
std::vector<uint32_t> AtnTestCodes(uint32_t list)
{
    std::vector<uint32_t> codes;
    uint32_t code = 0;
    for (uint32_t item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code))
        codes.push_back(code);
    return codes;
}

// Moves the mouse to the middle of a frame.
void AtnTestHover(uint32_t frame)
{
    const FrameRect r = FrameGetVisibleRect(frame);
    const FramePoint screen = FrameGetScreenSize();
    FrameOnMouseMove(FrameMouseEvent{0, 0, (r.left + r.right) / 2 / screen.x,
                                     (r.bottom + r.top) / 2 / screen.y, 0, 0});
}

std::u16string AtnTestCodedOf(uint32_t text)
{
    TArray<char16_t> coded;
    CtlTextGetCoded(text, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

} // namespace

class AtnWindowTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        Create();
        s_atnTestSent.clear();
        MissionCliSetSendObserver(AtnTestObserve);
        PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 0);
    }
    void TearDown() override
    {
        MissionCliSetSendObserver(nullptr);
        MissionCliTournReset();
        GmMsgTest::TearDown();
    }

    static void Add(uint32_t id, uint32_t type, uint32_t period, uint32_t start, uint32_t instances,
                    uint32_t countA = 3, uint32_t countB = 0)
    {
        MissionCliTournFields f{};
        f.tournamentId = id;
        f.type = type;
        f.nameTextId = 100 + id;
        f.infoTextId = CONST_TEXT_NONE;
        f.startTime = start;
        f.endTime = start + 3600;
        f.nextTime = start;
        f.param1 = countA;
        f.param2 = countB;
        f.instanceCount = instances;
        f.period = period;
        MissionCliOnTournAdd(f);
    }

    static void Party(const char16_t* name, int32_t opponent, uint32_t status, uint32_t flagG,
                      uint32_t s5 = 0)
    {
        MissionCliTournMatch m;
        m.opponent = opponent;
        m.status = status;
        m.uiValues[1] = flagG;
        m.uiBytes2[0] = 1;
        m.uiBytes2[1] = 2;
        m.uiBytes2[2] = 3;
        m.uiBytes2[3] = 4;
        m.uiWords2[0] = s5;
        m.uiWords2[1] = 6;
        MissionCliOnTournMatch(m, name, u"");
    }

    uint32_t Open()
    {
        const uint32_t window = DialogShow(m_view, GM_DLG_AUTO_TOURN, 1);
        EXPECT_TRUE(window);
        FrameSetRect(window, FramePoint{100, 100}, FramePoint{600, 500});
        Step();
        return window;
    }

    // The window opened straight on a tournament's parties.
    uint32_t OpenOn(uint32_t tournId)
    {
        const uint32_t window = Open();
        FrameSendMessage(window, AUTO_TOURN_MSG_SHOW, &tournId, nullptr);
        Step();
        return window;
    }

    static uint32_t ListControl(uint32_t window)
    {
        return FrameGetChild(FrameGetChild(window, ATN_CHILD_LIST), 3);
    }
    static uint32_t Rows(uint32_t window)
    {
        return CtlViewGetPage(FrameGetChild(ListControl(window), 0));
    }
    static uint32_t Parties(uint32_t window) { return FrameGetChild(window, ATN_CHILD_PARTIES); }
    static uint32_t Groups(uint32_t window)
    {
        return CtlViewGetPage(FrameGetChild(FrameGetChild(Parties(window), 6), 0));
    }
    static uint32_t GroupRows(uint32_t window, uint32_t group)
    {
        return FrameGetChild(CtlFrameListGetItemFrameId(Groups(window), group), 1);
    }
    static void Choose(uint32_t window, uint32_t tournId)
    {
        CtlFrameListSelect(Rows(window), tournId);
        CtlBtnClick(FrameGetChild(FrameGetChild(window, ATN_CHILD_LIST), 1));
    }
    static void Back(uint32_t window) { CtlBtnClick(FrameGetChild(Parties(window), 1)); }
};

TEST_F(AtnWindowTest, ListsByStartTimeAndOpensTheRememberedOrRegisteredInstance)
{
    Add(5, 0, 0, 300, 4);
    Add(3, 0, 0, 100, 4);
    Add(4, 1, 2, 100, 4);
    Add(9, 2, 0, 50, 4); // a type the window does not word: left out
    MissionCliOnTournRegAdd(4, 2, 1, u"Team");
    Listen(AUTO_TOURN_UI_MSG_OPENED);
    const uint32_t window = Open();
    EXPECT_EQ(Heard(AUTO_TOURN_UI_MSG_OPENED), 1u);
    const uint32_t open = FrameBroadcastAsk<uint32_t>(AUTO_TOURN_UI_MSG_IS_OPEN);
    EXPECT_EQ(open, 1u);

    const uint32_t rows = Rows(window);
    EXPECT_EQ(AtnTestCodes(rows), (std::vector<uint32_t>{3, 4, 5}));
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(rows, &selected));
    EXPECT_EQ(selected, 3u);
    // The registration mark (child 2 of a row) follows the registrations.
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(rows, 3), 2));
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(rows, 4), 2));
    MissionCliOnTournRegAdd(5, 1, 1, u"Team");
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(rows, 5), 2));
    // A tournament that goes loses its row, a new one gains one; the
    // selection stays.
    MissionCliOnTournRemove(5);
    Add(6, 1, 5, 200, 1);
    EXPECT_EQ(AtnTestCodes(rows), (std::vector<uint32_t>{3, 4, 6}));
    EXPECT_TRUE(CtlFrameListGetSelection(rows, &selected));
    EXPECT_EQ(selected, 3u);
    // The list view asks for nothing.
    Step(6);
    EXPECT_TRUE(s_atnTestSent.empty());

    struct Case
    {
        uint32_t tourn, choose, shown;
    } cases[] = {
        {3, 0, 1}, // never seen, not registered: 1
        {4, 0, 2}, // never seen, registered in 2
        {4, 3, 3}, // instance 3 chosen ...
        {4, 0, 3}, // ... is shown again
    };
    for (const Case& c : cases) {
        Choose(window, c.tourn);
        if (c.choose)
            FrameNotifyParent(Parties(window), ATN_PARTIES_NOTIFY_INSTANCE, c.choose, 0);
        const AutoTournShown shown = AutoTournGetShown(window);
        EXPECT_EQ(shown.view, 0u) << c.tourn;
        EXPECT_EQ(shown.tournId, c.tourn);
        EXPECT_EQ(shown.instance, c.shown) << c.tourn << " " << c.choose;
        ASSERT_FALSE(s_atnTestSent.empty());
        EXPECT_EQ(s_atnTestSent.back()[1], c.tourn);
        EXPECT_EQ(s_atnTestSent.back()[2], c.shown);
        Back(window);
        EXPECT_EQ(AutoTournGetShown(window).view, 1u);
    }
    // A reset of the game UI's context forgets the choice.
    GmContextReset();
    Choose(window, 4);
    EXPECT_EQ(AutoTournGetShown(window).instance, 2u);
    // Every five seconds the shown instance is asked for again.
    s_atnTestSent.clear();
    Step(4.9f);
    EXPECT_TRUE(s_atnTestSent.empty());
    Step(0.2f);
    EXPECT_EQ(s_atnTestSent.size(), 1u);
}

TEST_F(AtnWindowTest, PartiesPairWithMutualOpponentsAndShowTheirStandings)
{
    Add(7, 1, 2, 100, 2); // count B 0: stage 1, group 1
    Party(u"Alder", 3, 1, 1, 7);
    Party(u"Birch", 2, 1, 1);
    Party(u"Cedar", 1, 1, 1);
    Party(u"Dogwood", 0, 1, 1);
    Party(u"Elm", 0, 1, 1);   // one-sided: unpaired
    Party(u"Fir", -1, 1, 0);  // flag G clear: never in group 1
    Party(u"Gorse", 8, 5, 1); // opponent and its partner both out
    Party(u"Hazel", 6, 5, 1);
    Party(u"Ivy", 40, 1, 1); // an opponent outside the list: unpaired
    MissionCliOnTournMatches(7, 1, 1);
    Party(u"Other", -1, 1, 1);
    MissionCliOnTournMatches(7, 2, 1);

    const uint32_t window = OpenOn(7);
    // Opened directly on the tournament: no way back.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Parties(window), 1)));
    EXPECT_EQ(AtnTestCodes(Groups(window)), std::vector<uint32_t>{1});
    const uint32_t rows = GroupRows(window, 1);
    const auto pairs = [rows] {
        std::vector<uint32_t> values;
        for (uint32_t code : AtnTestCodes(rows))
            values.push_back(FrameGetUserData(CtlFrameListGetItemFrameId(rows, code)));
        return values;
    };
    const auto name = [rows](uint32_t code) {
        return AtnTestCodedOf(FrameGetChild(CtlFrameListGetItemFrameId(rows, code), 0));
    };
    const auto named = [](const char16_t* party) {
        return UiTestCoded(
            TextEncode(64873, TEXT_PARAM_CODED_1,
                       TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, party, TEXT_PARAM_END),
                       TEXT_PARAM_END));
    };
    EXPECT_EQ(pairs(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 4, 4, 4}));
    const char16_t* order[] = {u"Alder", u"Dogwood", u"Birch", u"Cedar",
                               u"Elm",   u"Gorse",   u"Hazel", u"Ivy"};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(name(i), named(order[i])) << i;
    // Group 1 shows the second block: points 6 with the fraction "007".
    const uint32_t first = CtlFrameListGetItemFrameId(rows, 0);
    EXPECT_EQ(AtnTestCodedOf(FrameGetChild(first, 3)),
              UiTestCoded(TextEncode(59855, TEXT_PARAM_NUMBER_1, 6u, TEXT_PARAM_LITERAL_1, u"007",
                                     TEXT_PARAM_END)));
    EXPECT_EQ(AtnTestCodedOf(FrameGetChild(first, 2)),
              UiTestCoded(TextEncode(59857, TEXT_PARAM_NUMBER_1, 5u, TEXT_PARAM_NUMBER_2, 2u,
                                     TEXT_PARAM_NUMBER_3, 3u, TEXT_PARAM_END)));

    // The sort menu opens on its button with "one by one" (1) over "pairs"
    // (0); choosing the first lists the parties one by one, in index order,
    // nobody paired, and keeps the mode.
    const uint32_t menu = FrameGetChild(Parties(window), 5);
    ASSERT_TRUE(FrameHasClass(menu, UiCtlDropMenuProc));
    EXPECT_TRUE(FrameIsShown(menu));
    CtlBtnClick(UiCtlDropMenuGetButton(menu));
    const uint32_t entries = FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST);
    ASSERT_TRUE(entries);
    std::vector<uint32_t> items;
    for (uint32_t item = FrameGetRelative(entries, FRAME_REL_FIRST_CHILD, 0); item;
         item = FrameGetRelative(entries, FRAME_REL_NEXT_SIBLING, item))
        items.push_back(item);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(FrameGetUserData(items[0]), 1u);
    EXPECT_EQ(FrameGetUserData(items[1]), 0u);
    EXPECT_EQ(AtnTestCodedOf(FrameGetChild(items[0], 1)), UiTestCoded(TextEncodeId(64053)));
    FrameNotifyParent(items[0], 6, 0, 0);
    EXPECT_FALSE(FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST));
    const uint32_t single = GroupRows(window, 1);
    std::vector<uint32_t> values;
    for (uint32_t code : AtnTestCodes(single))
        values.push_back(FrameGetUserData(CtlFrameListGetItemFrameId(single, code)));
    EXPECT_EQ(values, std::vector<uint32_t>(8, ATN_PAIR_NONE));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 1u);

    // The tournament goes: the window opened on it closes.
    MissionCliOnTournRemove(7);
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_AUTO_TOURN));
}

TEST_F(AtnWindowTest, ATournamentGoneFromUnderItsPartiesTurnsBackToTheListAndClosingIsHeard)
{
    Add(3, 0, 0, 100, 2);
    Add(4, 0, 0, 200, 2);
    const uint32_t window = Open();
    Choose(window, 3);
    EXPECT_EQ(AutoTournGetShown(window).view, 0u);
    // Opened from the list: the parties go back to it when their tournament goes.
    MissionCliOnTournRemove(3);
    Step();
    ASSERT_EQ(Dialog(GM_DLG_AUTO_TOURN), window);
    EXPECT_EQ(AutoTournGetShown(window).view, 1u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, ATN_CHILD_LIST)));
    EXPECT_FALSE(FrameIsShown(Parties(window)));
    EXPECT_EQ(AtnTestCodes(Rows(window)), std::vector<uint32_t>{4});

    // The list's close button closes the window, and the game hears it.
    Listen(AUTO_TOURN_UI_MSG_OPENED);
    CtlBtnClick(FrameGetChild(FrameGetChild(window, ATN_CHILD_LIST), 0));
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_AUTO_TOURN));
    EXPECT_EQ(Heard(AUTO_TOURN_UI_MSG_OPENED), 1u);
    const uint32_t open = FrameBroadcastAsk<uint32_t>(AUTO_TOURN_UI_MSG_IS_OPEN);
    EXPECT_EQ(open, 0u);
}

TEST_F(AtnWindowTest, AGroupCollapsesToItsTitleAndRemembersIt)
{
    Add(7, 1, 2, 100, 1); // stage 1: the parties under group 1's title
    Party(u"Alder", -1, 1, 1);
    Party(u"Birch", -1, 1, 1);
    MissionCliOnTournMatches(7, 1, 1);
    const uint32_t window = OpenOn(7);
    const uint32_t group = CtlFrameListGetItemFrameId(Groups(window), 1);
    ASSERT_TRUE(group);
    const uint32_t expand = FrameGetChild(group, 0);
    const FramePoint open = FrameMeasure(group, FramePoint{500, 100000});
    EXPECT_TRUE(FrameIsShown(GroupRows(window, 1)));
    EXPECT_GT(open.y, 2 * 32.0f);

    CtlBtnClick(expand);
    Step();
    EXPECT_FALSE(FrameIsShown(GroupRows(window, 1)));
    EXPECT_EQ(PrefGetFlag(0), 1);
    const FramePoint closed = FrameMeasure(group, FramePoint{500, 100000});
    EXPECT_EQ(closed.x, 500.0f);
    EXPECT_GT(closed.y, 0.0f);
    EXPECT_LT(closed.y, 32.0f);
    // The parties shown again (their groups made anew) keep the group collapsed.
    FrameSendMessage(Parties(window), ATN_PARTIES_MSG_REFRESH, nullptr, nullptr);
    const uint32_t again = CtlFrameListGetItemFrameId(Groups(window), 1);
    ASSERT_TRUE(again);
    EXPECT_FALSE(FrameIsShown(GroupRows(window, 1)));

    CtlBtnClick(FrameGetChild(again, 0));
    Step();
    EXPECT_TRUE(FrameIsShown(GroupRows(window, 1)));
    EXPECT_EQ(PrefGetFlag(0), 0);
    EXPECT_EQ(FrameMeasure(again, FramePoint{500, 100000}).y, open.y);
}

TEST_F(AtnWindowTest, RowsTakeTheMouseOverTheirHighlight)
{
    Add(3, 0, 0, 100, 4);
    Add(4, 0, 0, 200, 4);
    const uint32_t window = Open();
    const uint32_t row = CtlFrameListGetItemFrameId(Rows(window), 4);
    ASSERT_TRUE(row);
    // The mouse over a row is over the row itself, whose highlight lies
    // behind its text, 2 in from its top and bottom.
    AtnTestHover(row);
    Step();
    EXPECT_EQ(FrameGetMouseFocus(), row);
    const uint32_t highlight = FrameGetChild(row, 0);
    ASSERT_TRUE(highlight);
    FramePoint rowPos, rowSize, pos, size;
    FrameGetGeometry(row, &rowPos, &rowSize, nullptr, nullptr);
    FrameGetGeometry(highlight, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, rowSize.x);
    EXPECT_EQ(size.y, rowSize.y - 4);
    // Off the window, the row loses the mouse.
    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.01f, 0.01f, 0, 0});
    Step();
    EXPECT_NE(FrameGetMouseFocus(), row);
}

TEST_F(AtnWindowTest, ADoubleClickedRowOpensItsTournament)
{
    Add(3, 0, 0, 100, 4);
    Add(4, 0, 0, 200, 4);
    const uint32_t window = Open();
    CtlFrameListSelect(Rows(window), 4);
    // A single click only selects; a double click opens what is selected.
    FrameNotifyParent(CtlFrameListGetItemFrameId(Rows(window), 4), 7, 0, 0);
    EXPECT_EQ(AutoTournGetShown(window).view, 1u);
    FrameNotifyParent(CtlFrameListGetItemFrameId(Rows(window), 4), 9, 0, 0);
    Step();
    ASSERT_TRUE(FrameIsValid(window));
    EXPECT_EQ(AutoTournGetShown(window).view, 0u);
    EXPECT_EQ(AutoTournGetShown(window).tournId, 4u);
}

TEST(AtnDetail, TypeOneDescriptionTakesTheMonthOfItsEndOnTheServersClock)
{
    uint32_t texts[5];
    AtnMonthTexts(2, texts);
    EXPECT_EQ(std::vector<uint32_t>(texts, texts + 5),
              (std::vector<uint32_t>{39738, 22084, 22072, 22078, 10696}));
    AtnMonthTexts(13, texts);
    EXPECT_EQ(std::vector<uint32_t>(texts, texts + 5), std::vector<uint32_t>(5, 10666));

    // The last second of February 2001: already March 14 hours east.
    const char* zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    setenv("TZ", "XXX-14", 1);
    tzset();
    MissionCliTournament tourn{};
    tourn.type = 1;
    tourn.infoTextId = 5000;
    tourn.endTime = (31 + 28) * 86400 - 1;
    const std::u16string got = UiTestCoded(AtnTournamentDescription(tourn));
    const char16_t* inner =
        TextEncode(88057, TEXT_PARAM_CODED_1, TextEncodeId(22084), TEXT_PARAM_CODED_2,
                   TextEncodeId(22072), TEXT_PARAM_CODED_3, TextEncodeId(22078), TEXT_PARAM_END);
    EXPECT_EQ(got, UiTestCoded(TextEncode(5000, TEXT_PARAM_CODED_1, TextEncodeId(39738),
                                          TEXT_PARAM_CODED_2, inner, TEXT_PARAM_CODED_3,
                                          TextEncodeId(10696), TEXT_PARAM_END)));
    if (zone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
