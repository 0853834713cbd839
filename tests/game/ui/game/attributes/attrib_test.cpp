// The character sheet against the realm's character-sheet script played into
// the character client: the experience bar and its tooltip, the faction and
// title pages, the title order, the attribute buttons and their tooltips.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/char/charcliexplore.h"
#include "game/char/cli/charcliattribint.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/char/cli/charmsg.h"
#include "game/const/constattrib.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/attributes/attribframe.h"
#include "game/ui/game/attributes/attriblist.h"
#include "game/ui/game/attributes/attribpages.h"
#include "game/ui/game/tips/gmtipcharattrib.h"
#include "game/ui/uitext.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/game/chat/gmchantest.h"
#include "tests/game/ui/uitest.h"

namespace {

// The statistic values and level bounds of the script.
const uint32_t ATTRIBTEST_XP = 134000;
const uint32_t ATTRIBTEST_LEVEL_START = 127800;
const uint32_t ATTRIBTEST_LEVEL_TERM = 140600;
const uint32_t ATTRIBTEST_AGENT = 1;

// A map of the constant table whose row is an explorable area.
uint32_t AttribTestExplorableMap()
{
    for (uint32_t id = 0; id < MISSIONS; ++id)
        if (ConstMissionGetClientData(id)->mapType == 2)
            return id;
    return MISSIONS;
}

// The list's items in their order, by code.
std::vector<uint32_t> AttribTestOrder(uint32_t list)
{
    std::vector<uint32_t> codes;
    for (uint32_t item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
         item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
        if (FrameIsShown(item))
            codes.push_back(FrameGetCode(item));
    return codes;
}

} // namespace

class AttribTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        Forget();
        m_channel.Open();
    }
    void TearDown() override
    {
        if (m_window)
            FrameDestroy(m_window);
        Step();
        m_channel.Close();
        Forget();
        UiTest::TearDown();
    }
    static void Forget()
    {
        CharCliReset();
        CharCliExploreReset();
        CharCliAttribReset();
        *MissionCliGetContext() = MissionCliContext();
    }

    void Open()
    {
        m_window = FrameCreate(0, 0, 1, AttributesProc, nullptr, u"Attributes");
        ASSERT_TRUE(m_window);
        FrameSetRect(m_window, FramePoint{100, 100}, FramePoint{400, 500});
        Step();
        Step();
    }

    // The attribute list of the script's agent.
    void OpenList()
    {
        m_window = FrameCreate(0, 0, 1, AttribListProc, nullptr, u"AttribList");
        ASSERT_TRUE(m_window);
        FrameSetRect(m_window, FramePoint{100, 100}, FramePoint{300, 200});
        FrameSendMessage(m_window, ATTRIB_LIST_MSG_SET_AGENT,
                         reinterpret_cast<void*>(uintptr_t(ATTRIBTEST_AGENT)), nullptr);
        Step();
    }

    uint32_t Page(uint32_t page) const
    {
        return CtlPageGetPageFrame(FrameGetChild(m_window, ATTRIB_CHILD_TABS), page);
    }
    uint32_t PageList(uint32_t page) const
    {
        const uint32_t view = FrameGetChild(Page(page), ATTRIB_PAGE_CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }

    uint32_t m_window = 0;
    GmChanTest m_channel; // the character client's requests
};

TEST(AttribTitleSort, MaxedFirstThenClassRankAndProgress)
{
    struct Case
    {
        AttribTitleKey p, q;
        bool after;
    } cases[] = {
        // Exactly one maxed: the maxed one goes first.
        {{true, 2, 0, 1}, {false, 0, 5, 0.9f}, false},
        {{false, 0, 5, 0.9f}, {true, 2, 0, 1}, true},
        // Both maxed: class, rank and progress as for others.
        {{true, 2, 0, 1}, {true, 0, 3, 1}, true},
        {{true, 0, 3, 1}, {true, 0, 4, 1}, true},
        // Class: ranked (0) before points-based (1) before no rank (2).
        {{false, 1, 0, 0.9f}, {false, 0, 1, 0.1f}, true},
        {{false, 0, 1, 0.1f}, {false, 2, 0, 0.9f}, false},
        // Same class: the higher rank first.
        {{false, 0, 1, 0.9f}, {false, 0, 2, 0.1f}, true},
        // Same rank: the greater fraction first; equal fractions keep P after.
        {{false, 0, 2, 0.3f}, {false, 0, 2, 0.6f}, true},
        {{false, 0, 2, 0.6f}, {false, 0, 2, 0.3f}, false},
        {{false, 0, 2, 0.5f}, {false, 0, 2, 0.5f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttribTitleSortsAfter(c.p, c.q), c.after)
            << c.p.maxed << c.p.cls << c.p.rank << c.p.fraction << " vs " << c.q.maxed << c.q.cls
            << c.q.rank << c.q.fraction;
}

TEST(AttribFaction, TheFirstFactionAlwaysAndTheOthersOnTheirWorldOrWithTotals)
{
    struct Case
    {
        bool world;
        uint32_t totals[CHAR_FACTIONS];
        std::vector<uint32_t> order;
    } cases[] = {
        {false, {0, 0, 7, 0}, {2}},
        {true, {0, 0, 0, 0}, {2, 0, 1, 3}},
        {false, {0, 1, 0, 0}, {2, 0, 1, 3}},
        {false, {0, 0, 0, 9}, {2, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        uint32_t order[CHAR_FACTIONS] = {};
        const unsigned count = AttribFactionArrange(c.world, c.totals, order);
        EXPECT_EQ(std::vector<uint32_t>(order, order + count), c.order);
    }
}

TEST(AttribExperience, BarAndTooltipByLevel)
{
    uint32_t value = 0, maximum = 0;
    ASSERT_TRUE(AttribExpBar(ATTRIBTEST_XP, ATTRIBTEST_LEVEL_START, ATTRIBTEST_LEVEL_TERM, &value,
                             &maximum));
    EXPECT_EQ(value, ATTRIBTEST_XP - ATTRIBTEST_LEVEL_START);
    EXPECT_EQ(maximum, ATTRIBTEST_LEVEL_TERM - ATTRIBTEST_LEVEL_START);
    // The last level is full.
    ASSERT_TRUE(AttribExpBar(200000, 140600, CHAR_LEVEL_TERM_LAST, &value, &maximum));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(maximum, 1u);
    // An experience outside its level changes nothing.
    value = maximum = 77;
    EXPECT_FALSE(
        AttribExpBar(100, ATTRIBTEST_LEVEL_START, ATTRIBTEST_LEVEL_TERM, &value, &maximum));
    EXPECT_EQ(value, 77u);

    const uint32_t needed = ATTRIBTEST_LEVEL_TERM - ATTRIBTEST_XP;
    EXPECT_EQ(UiTestCoded(AttribExpTipText(ATTRIBTEST_XP, 19, ATTRIBTEST_LEVEL_START,
                                           ATTRIBTEST_LEVEL_TERM)),
              UiTestCoded(TextEncode(774, TEXT_PARAM_NUMBER_1, needed, TEXT_PARAM_END)));
    EXPECT_EQ(UiTestCoded(AttribExpTipText(ATTRIBTEST_XP, 20, ATTRIBTEST_LEVEL_START,
                                           ATTRIBTEST_LEVEL_TERM)),
              UiTestCoded(TextEncode(775, TEXT_PARAM_NUMBER_1, needed, TEXT_PARAM_END)));
    // Outside the bounds (a server's value) and at the last level: the
    // level's line without a remainder.
    EXPECT_EQ(UiTestCoded(AttribExpTipText(100, 19, ATTRIBTEST_LEVEL_START, ATTRIBTEST_LEVEL_TERM)),
              UiTestCoded(TextEncodeId(769)));
    EXPECT_EQ(UiTestCoded(AttribExpTipText(200000, 20, 140600, CHAR_LEVEL_TERM_LAST)),
              UiTestCoded(TextEncodeId(769)));
}

TEST(AttribExperience, BoundsOfTheCharacterClient)
{
    uint32_t start = 0, term = 0;
    CharCliExperienceGetBounds(ATTRIBTEST_XP, &start, &term);
    EXPECT_EQ(start, ATTRIBTEST_LEVEL_START);
    EXPECT_EQ(term, ATTRIBTEST_LEVEL_TERM);
    CharCliExperienceGetBounds(0, &start, &term);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(term, 2000u);
    // Level 20 and everything past it is the last level.
    for (uint32_t x : {140600u, 182600u, 4000000000u}) {
        CharCliExperienceGetBounds(x, &start, &term);
        EXPECT_EQ(start, 140600u);
        EXPECT_EQ(term, CHAR_LEVEL_TERM_LAST);
    }
}

TEST(AttribButtons, EnablingMatrix)
{
    const CharCliAttrib top = {0, 12, 12, 20, CHAR_ATTRIB_NO_RAISE};
    const CharCliAttrib none = {1, 0, 0, 0, 1};
    const CharCliAttrib mid = {2, 5, 7, 5, 6};
    const AttribButtonMap outpost = {false, false, false};
    const AttribButtonMap field = {true, false, false};
    const AttribButtonMap fieldOpen = {true, true, false};
    const AttribButtonMap fieldNoRaise = {true, true, true};
    struct Case
    {
        unsigned direction;
        const CharCliAttrib* entry;
        uint32_t points;
        AttribButtonMap map;
        AttribButtonView view;
    } cases[] = {
        // At its top rank: no raise; it lowers in an outpost.
        {ATTRIB_BUTTON_INCREASE, &top, 100, outpost, {false, false, 0}},
        {ATTRIB_BUTTON_DECREASE, &top, 0, outpost, {true, true, 20}},
        // No rank bought: nothing to lower.
        {ATTRIB_BUTTON_DECREASE, &none, 0, outpost, {false, false, 0}},
        {ATTRIB_BUTTON_INCREASE, &none, 1, outpost, {true, true, 1}},
        // One point short.
        {ATTRIB_BUTTON_INCREASE, &mid, 5, outpost, {true, false, 6}},
        {ATTRIB_BUTTON_INCREASE, &mid, 6, outpost, {true, true, 6}},
        // Explorable: lowering only while the mission's state bit 0 is set;
        // raising unless the map forbids it.
        {ATTRIB_BUTTON_DECREASE, &mid, 0, field, {true, false, 5}},
        {ATTRIB_BUTTON_DECREASE, &mid, 0, fieldOpen, {true, true, 5}},
        {ATTRIB_BUTTON_INCREASE, &mid, 6, field, {true, true, 6}},
        {ATTRIB_BUTTON_INCREASE, &mid, 6, fieldNoRaise, {true, false, 6}},
        // An agent without attributes.
        {ATTRIB_BUTTON_INCREASE, nullptr, 6, outpost, {false, false, 0}},
    };
    for (const Case& c : cases) {
        const AttribButtonView view = AttribButtonEvaluate(c.direction, c.entry, c.points, c.map);
        EXPECT_EQ(view.shown, c.view.shown) << &c - cases;
        EXPECT_EQ(view.enabled, c.view.enabled) << &c - cases;
        EXPECT_EQ(view.caption, c.view.caption) << &c - cases;
    }
}

TEST_F(AttribTest, AttributeTooltipsTellRefundCostAndWhatIsMissing)
{
    CharCliPlay("send 0x37 1 5 0\n"
                "send 0x3b 1 2 4 6\n");
    const CharCliAttrib* entry = CharCliAttribGet(ATTRIBTEST_AGENT, 2);
    ASSERT_TRUE(entry);
    const char16_t* name = TextEncodeId(ConstAttribGetNameText(2));
    EXPECT_EQ(UiTestCoded(GmTipCharAttribText(ATTRIBTEST_AGENT, 2, GM_TIP_ATTRIB_RANK)),
              UiTestCoded(TextEncode(708, TEXT_PARAM_NUMBER_1, 4u, TEXT_PARAM_NUMBER_2, 6u,
                                     TEXT_PARAM_CODED_1, name, TEXT_PARAM_END)));
    // In an outpost, lowering tells only the refund.
    const std::u16string lower =
        UiTestCoded(GmTipCharAttribText(ATTRIBTEST_AGENT, 2, GM_TIP_ATTRIB_LOWER));
    EXPECT_EQ(lower, UiTestCoded(TextEncode(709, TEXT_PARAM_NUMBER_1, entry->refund,
                                            TEXT_PARAM_NUMBER_2, 4u, TEXT_PARAM_NUMBER_3, 3u,
                                            TEXT_PARAM_CODED_1, name, TEXT_PARAM_END)));
    // In an explorable area with state bit 0 clear it adds why it cannot.
    const uint32_t explorable = AttribTestExplorableMap();
    ASSERT_LT(explorable, MISSIONS);
    MissionCliGetContext()->mapId = explorable;
    const std::u16string blocked =
        UiTestCoded(GmTipCharAttribText(ATTRIBTEST_AGENT, 2, GM_TIP_ATTRIB_LOWER));
    EXPECT_EQ(blocked.rfind(lower, 0), 0u);
    EXPECT_NE(blocked.find(UiTestCoded(TextEncodeId(710))), std::u16string::npos);
    MissionCliGetContext()->stateFlags |= MISSION_STATE_ALT_ENTRY;
    EXPECT_EQ(UiTestCoded(GmTipCharAttribText(ATTRIBTEST_AGENT, 2, GM_TIP_ATTRIB_LOWER)), lower);

    // Raising with points one short of the cost adds the one missing; with
    // enough points it does not.
    const CharCliAttrib raisable = {2, 4, 6, 4, 5};
    const std::u16string missing = UiTestCoded(
        TextEncode(712, TEXT_PARAM_CODED_1, name, TEXT_PARAM_NUMBER_1, 1u, TEXT_PARAM_END));
    EXPECT_NE(
        UiTestCoded(GmTipCharAttribCompose(raisable, 4, false, GM_TIP_ATTRIB_RAISE)).find(missing),
        std::u16string::npos);
    EXPECT_EQ(
        UiTestCoded(GmTipCharAttribCompose(raisable, 5, false, GM_TIP_ATTRIB_RAISE)),
        UiTestCoded(TextEncode(711, TEXT_PARAM_NUMBER_1, 5u, TEXT_PARAM_NUMBER_2, 4u,
                               TEXT_PARAM_NUMBER_3, 5u, TEXT_PARAM_CODED_1, name, TEXT_PARAM_END)));
}

TEST_F(AttribTest, TheSheetShowsFactionsTitlesAndRemembersItsPage)
{
    CharCliPlayFile("character-sheet.txt");
    Open();
    const uint32_t stats = FrameGetChild(m_window, ATTRIB_CHILD_STATS);
    const uint32_t bar = FrameGetChild(stats, ATTRIB_STATS_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetCurrent(bar), ATTRIBTEST_XP - ATTRIBTEST_LEVEL_START);
    EXPECT_EQ(CtlProgressGetMax(bar), ATTRIBTEST_LEVEL_TERM - ATTRIBTEST_LEVEL_START);

    // Every faction has a total: all four, faction 2 first.
    const uint32_t factions = PageList(ATTRIB_PAGE_FACTIONS);
    ASSERT_TRUE(factions);
    EXPECT_EQ(AttribTestOrder(factions), (std::vector<uint32_t>{2, 0, 1, 3}));
    const uint32_t first = CtlFrameListGetItemFrameId(factions, 2);
    EXPECT_EQ(CtlProgressGetMax(FrameGetChild(first, ATTRIB_FACTION_CHILD_BAR)), 20000u);
    EXPECT_EQ(CtlProgressGetCurrent(FrameGetChild(first, ATTRIB_FACTION_CHILD_BAR)), 4500u);
    // Only the last has no separator.
    EXPECT_TRUE(FrameGetChild(first, ATTRIB_FACTION_CHILD_SEPARATOR));
    EXPECT_FALSE(
        FrameGetChild(CtlFrameListGetItemFrameId(factions, 3), ATTRIB_FACTION_CHILD_SEPARATOR));

    // Titles: maxed, then the ranked by rank, then the one without rank.
    const uint32_t titles = PageList(ATTRIB_PAGE_TITLES);
    ASSERT_TRUE(titles);
    EXPECT_EQ(AttribTestOrder(titles), (std::vector<uint32_t>{46, 45, 10, 0}));
    // The points-based title's 1,500 points fill its bar at 1,000.
    const uint32_t points = CtlFrameListGetItemFrameId(titles, 0);
    EXPECT_EQ(CtlProgressGetCurrent(FrameGetChild(points, ATTRIB_TITLE_CHILD_BAR)), 1000u);
    EXPECT_EQ(CtlProgressGetMax(FrameGetChild(points, ATTRIB_TITLE_CHILD_BAR)), 1000u);
    // The displayed tier's entry is checked; a tier below the lowest
    // displayable one has no button.
    const uint32_t shown =
        FrameGetChild(CtlFrameListGetItemFrameId(titles, 45), ATTRIB_TITLE_CHILD_BUTTON);
    EXPECT_TRUE(CtlBtnGetChecked(shown));
    EXPECT_FALSE(FrameIsShown(
        FrameGetChild(CtlFrameListGetItemFrameId(titles, 10), ATTRIB_TITLE_CHILD_BUTTON)));
    // New progress moves an entry: Sage reaches rank 2 with more progress
    // than Explorer and passes it, and its button appears.
    CharCliPlay("send 0xf5 10 2 390 6 100 6 400 6 0 \"\" \"\"");
    Step();
    EXPECT_EQ(AttribTestOrder(titles), (std::vector<uint32_t>{46, 10, 45, 0}));
    EXPECT_TRUE(FrameIsShown(
        FrameGetChild(CtlFrameListGetItemFrameId(titles, 10), ATTRIB_TITLE_CHILD_BUTTON)));

    // A left press on a title's row works its display button, and the
    // server hears the choice; a right press does nothing.
    CtlBtnClick(FrameGetChild(FrameGetChild(m_window, ATTRIB_CHILD_TABS), ~ATTRIB_PAGE_TITLES));
    m_channel.Sent();
    auto press = [&](int32_t button, uint32_t title = 45) {
        Step();
        const FrameRect r = FrameGetVisibleRect(CtlFrameListGetItemFrameId(titles, title));
        const FramePoint screen = FrameGetScreenSize();
        // The middle of the row: its name and bar, right of the button.
        const FrameMouseEvent at{button, 0, (r.left + r.right) / 2 / screen.x,
                                 (r.bottom + r.top) / 2 / screen.y, 1u << button, 0};
        FrameOnMouseDown(at);
        FrameOnMouseUp(FrameMouseEvent{button, 0, at.x, at.y, 0, 0});
        Step();
    };
    press(1);
    EXPECT_TRUE(CtlBtnGetChecked(shown));
    EXPECT_TRUE(m_channel.Sent().empty());
    press(0);
    EXPECT_FALSE(CtlBtnGetChecked(shown));
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x57}})); // hidden
    press(0);
    EXPECT_TRUE(CtlBtnGetChecked(shown));
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x56, 45}}));
    // Another title's row switches the display to it.
    press(0, 10);
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x56, 10}}));

    // The page shown when the window closes is the one it opens on.
    // The player picks the titles' tab.
    CtlBtnClick(FrameGetChild(FrameGetChild(m_window, ATTRIB_CHILD_TABS), ~ATTRIB_PAGE_TITLES));
    FrameDestroy(m_window);
    m_window = 0;
    Step();
    Open();
    EXPECT_EQ(CtlPageGetCurrent(FrameGetChild(m_window, ATTRIB_CHILD_TABS)),
              int32_t(ATTRIB_PAGE_TITLES));
    AttributesSetLastPage(ATTRIB_PAGE_SUMMARY);
}

TEST_F(AttribTest, TheListShowsTheAgentsAttributesWithTheirButtons)
{
    CharCliPlayFile("character-sheet.txt");
    OpenList();
    const uint32_t rows = AttribListGetRows(m_window);
    ASSERT_TRUE(rows);
    // Attribute 0 at its top rank: no raise, but it lowers in an outpost.
    // Attribute 1, with no rank and no raise for this agent, is not listed.
    const uint32_t top = CtlFrameListGetItemFrameId(rows, 0);
    ASSERT_TRUE(top);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(rows, 1));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(top, ATTRIB_ROW_CHILD_INC)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(top, ATTRIB_ROW_CHILD_DEC)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(top, ATTRIB_ROW_CHILD_DEC)));
    // In an explorable area with state bit 0 clear it cannot be lowered.
    MissionCliGetContext()->mapId = AttribTestExplorableMap();
    CharCliPlay("send 0x38 1 14");
    Step();
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(top, ATTRIB_ROW_CHILD_DEC)));
    TArray<char16_t> rank;
    CtlTextGetCoded(FrameGetChild(top, ATTRIB_ROW_CHILD_LEVEL), &rank);
    EXPECT_EQ(std::u16string(rank.Ptr()),
              UiTestCoded(TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, 12u, TEXT_PARAM_END)));
    // Another agent's list is rebuilt empty.
    FrameSendMessage(m_window, ATTRIB_LIST_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(9)),
                     nullptr);
    EXPECT_TRUE(CtlFrameListIsEmpty(rows));
}

// A row's rank and name have a soft shadow, a render flag: their text style
// is the row's.
TEST_F(AttribTest, ARowsRankAndNameAreInTheRowsTextStyle)
{
    const CUiTestTextStyles styles(10);
    CharCliPlayFile("character-sheet.txt");
    OpenList();
    const uint32_t top = CtlFrameListGetItemFrameId(AttribListGetRows(m_window), 0);
    ASSERT_TRUE(top);
    for (uint32_t code : {ATTRIB_ROW_CHILD_LEVEL, ATTRIB_ROW_CHILD_NAME})
        EXPECT_EQ(FrameGetFontHeight(FrameGetChild(top, code)), FrameGetFontHeight(top)) << code;
}

TEST_F(AttribTest, ARowsLowerButtonAsksTheServer)
{
    CharCliPlayFile("character-sheet.txt");
    OpenList();
    const uint32_t top = CtlFrameListGetItemFrameId(AttribListGetRows(m_window), 0);
    ASSERT_TRUE(top);
    m_channel.Sent();
    // In the outpost attribute 0 lowers: the server hears {agent, sequence,
    // attribute}, once.
    CtlBtnClick(FrameGetChild(top, ATTRIB_ROW_CHILD_DEC));
    const GmChanTest::Records sent = m_channel.Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 4u);
    EXPECT_EQ(sent[0][0], CHAR_MSG_ATTRIB_DECREASE);
    EXPECT_EQ(sent[0][1], ATTRIBTEST_AGENT);
    EXPECT_EQ(sent[0][3], 0u);
}
