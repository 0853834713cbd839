// The game view's input: the order in which a pressed key action is
// refused or handled, target and dialog keys, click-to-walk, selection in
// the world, dropping an item after a trade, leaving an observed match and
// the key a bar's slot names for its action.
#include "engine/controls/ctlbutton.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/cli/charcliint.h"
#include "game/const/programmer/constkey.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"
#include "game/party/partycliint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/compass/compass.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/trade/gmtrade.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/uiqueue.h"
#include "game/pref/pref.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <utility>
#include <vector>

class GmKeyTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        PrefSetFlag(23, 1); // click-to-walk
        PrefSetFlag(21, 1); // single clicks act
        for (unsigned pref : {54u, 62u, 79u})
            PrefSetWindowVisible(pref, false);
        Create();
    }

    void Click(float x, float y, bool doubleClick = false)
    {
        FrameOnMouseMove(FrameMouseEvent{0, 0, x, y, 0, 0});
        FrameOnMouseDown(FrameMouseEvent{0, doubleClick ? 1u : 0u, x, y, 1, 0});
        FrameOnMouseUp(FrameMouseEvent{0, 0, x, y, 0, 0});
    }

    // The other character is of another team: an enemy.
    static void MakeEnemy() { CharCliContextGet()->playerTeamToken = 0x74657374; }

    static unsigned CalledPrefix(const std::string& prefix)
    {
        unsigned n = 0;
        for (const std::string& call : GmSvcRecordGet())
            n += call.rfind(prefix, 0) == 0;
        return n;
    }

    void Select(uint32_t flags, uint32_t agent = AGENT + 1)
    {
        GmMsgSelectRec rec{flags, agent};
        FrameBroadcastMessage(GM_MSG_SELECT_AGENT, &rec, nullptr);
    }
};

TEST_F(GmKeyTest, AKeyPassesStartMenuCinematicAndWorldMapBeforeWalkingAndActions)
{
    // A start-menu item bound to the key that is not available stops it:
    // the score chart on a game map without scores.
    MissionCliGetContext()->mapId = FindMap([](const ConstMissionClientData& row) {
        return !(row.flags & 0x40000) && row.gameKind != 5;
    });
    Press(189);
    EXPECT_FALSE(Dialog(GM_DLG_SCORE_CHART));
    // The inventory's item is available.
    Press(139);
    EXPECT_TRUE(Dialog(GM_DLG_INVENTORY));
    Press(139);
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_INVENTORY));

    // A cinematic takes every key.
    AvCinematicBegin();
    Press(138);
    Press(145, 0, false);
    EXPECT_FALSE(Dialog(GM_DLG_ATTRIBUTES));
    EXPECT_FALSE(GmWalkIsKeyOn(145));
    ReleaseKey();
    AvCinematicEnd();

    // The walking input comes first and closes the transient dialogs.
    DialogShow(m_view, GM_DLG_NPC_INTERACT, 1);
    Press(145, 0, false);
    Step();
    EXPECT_TRUE(GmWalkIsKeyOn(145));
    EXPECT_FALSE(Dialog(GM_DLG_NPC_INTERACT));
    // Releases reach the walking input.
    ReleaseKey();
    EXPECT_FALSE(GmWalkIsKeyOn(145));

    // Over the fully open world map only its own key acts.
    Press(140);
    ASSERT_TRUE(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP));
    Step(0.35f);
    EXPECT_TRUE(s_gmView.flags & GM_VIEW_FLAG_WORLD_MAP_OPEN);
    EXPECT_FALSE(Shown(GM_CONTROL_CHAT));
    Press(138);
    Press(145, 0, false);
    EXPECT_FALSE(Dialog(GM_DLG_ATTRIBUTES));
    EXPECT_FALSE(GmWalkIsKeyOn(145));
    ReleaseKey();
    Press(140);
    EXPECT_FALSE(s_gmView.flags & GM_VIEW_FLAG_WORLD_MAP_OPEN);
    EXPECT_TRUE(Shown(GM_CONTROL_CHAT));
    // Opened again while it fades out: the same map goes back to opening.
    const uint32_t map = FrameGetChild(m_view, GM_CONTROL_WORLD_MAP);
    Press(140);
    EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP) != 0, true);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP)), GM_WORLD_MAP_OPENING);
    (void)map;
}

TEST_F(GmKeyTest, TargetKeysSelectAndCycleWithTheMasksOfTheMap)
{
    // The self and clear keys: the agent view's manual target.
    Press(160);
    EXPECT_EQ(AvGetManualTarget(), AGENT);
    Press(227);
    EXPECT_EQ(AvGetManualTarget(), 0u);
    // The cycling keys hand the agent view the map's masks (the recording
    // view holds no world to cycle through: the call is what shows).
    struct Case
    {
        uint32_t action;
        const char* call;
    };
    const Case cases[] = {
        {147, "AvTargetNearest 8200"},     {149, "AvTargetNext 8200"},
        {158, "AvTargetPrevious 8200"},    {188, "AvTargetNearest 167772307"},
        {195, "AvTargetNearest 16778752"}, {305, "AvTargetRight 8200"},
        {306, "AvTargetLeft 8200"},
    };
    for (const Case& c : cases) {
        AvRecordClear();
        Press(c.action);
        EXPECT_EQ(AvCalled(c.call), 1u) << c.action;
    }
    // On a town map the first mask is the town's.
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    AvRecordClear();
    Press(147);
    EXPECT_EQ(AvCalled("AvTargetNearest 33554433"), 1u);
}

TEST_F(GmKeyTest, HotkeysToggleTheirDialogs)
{
    // Attributes and quest log are not for PvP maps.
    MissionCliGetContext()->mapId = FindMap(
        [](const ConstMissionClientData& row) { return row.gameKind != 5 && row.mapType != 4; });
    const std::pair<uint32_t, unsigned> keys[] = {
        {138, GM_DLG_ATTRIBUTES}, {142, GM_DLG_QUEST},      {182, GM_DLG_MAP_WINDOW},
        {185, GM_DLG_FRIENDS},    {228, GM_DLG_HELP_GUIDE}, {253, GM_DLG_PARTY_MINIONS}};
    for (const auto& [action, dialog] : keys) {
        Press(action);
        EXPECT_TRUE(Dialog(dialog)) << action;
        Press(action);
        Step();
        EXPECT_FALSE(Dialog(dialog)) << action;
    }
}

// A marker key shows its markers the other way from the preference while it
// is held; the release goes back to the preference.
TEST_F(GmKeyTest, MarkerKeysTurnTheirPreferenceWhileHeld)
{
    const std::string none = "AvSetFilterA 0", a = "AvSetFilterA 167773843",
                      b = "AvSetFilterA 8200", both = "AvSetFilterA 167782043";
    struct Case
    {
        uint32_t action;
        bool prefA, prefB;
        const std::string &held, &released;
    };
    const Case cases[] = {
        {137, false, false, a, none}, {137, true, false, none, a}, {148, false, false, b, none},
        {148, false, true, none, b},  {137, false, true, both, b}, {304, false, false, both, none},
    };
    for (const Case& c : cases) {
        for (const auto& [pref, on] : {std::pair{89u, c.prefA}, std::pair{90u, c.prefB}}) {
            PrefSetFlag(pref, on);
            uint32_t rec[2] = {pref, uint32_t(on)};
            FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, rec, nullptr);
        }
        Press(c.action, 0, false);
        EXPECT_EQ(AvRecordGet().back(), c.held) << c.action;
        ReleaseKey();
        EXPECT_EQ(AvRecordGet().back(), c.released) << c.action;
    }
}

TEST_F(GmKeyTest, ClickingTheGroundWalksThereUnlessClickWalkingIsOff)
{
    // The ground under every point is (300, 400) on plane 0; the goals the
    // walking input sets are counted.
    static unsigned s_goals;
    s_goals = 0;
    GmWalkServices walk = *GmWalkGetServices();
    walk.groundUnder = [](float, float, CVec3* hit, uint32_t* plane) {
        *hit = {300, 400, 0};
        *plane = 0;
        return true;
    };
    walk.walkToPoint = [](const AgentPoint& goal) { s_goals += goal.x == 300 && goal.y == 400; };
    GmWalkSetServices(&walk);
    Click(0.5f, 0.5f);
    EXPECT_EQ(s_goals, 1u);
    EXPECT_EQ(AvCalled("AvSetTargetCursor 300.000 400.000 0"), 1u);
    const uint32_t off[2] = {23, 0};
    FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, const_cast<uint32_t*>(off), nullptr);
    Click(0.5f, 0.5f);
    EXPECT_EQ(AvCalled("AvSetTargetCursor 300.000 400.000 0"), 1u);
    GmWalkSetServices(nullptr);
}

TEST_F(GmKeyTest, WorldSelectionFollowsClicksKeysAndThePreference)
{
    struct Case
    {
        bool singleClickActs; // preference flag 21
        uint32_t flags;
        uint32_t defaultAction;
        const char* run; // null: no core action
    };
    const uint32_t click = GM_SELECT_FLAG_DUE_TO_CLICK, dbl = click | GM_SELECT_FLAG_DBL_CLICK;
    // A single click on a character of one's own side only selects it.
    GmSvcSetDefaultAction(3);
    Select(click);
    EXPECT_EQ(AvGetManualTarget(), AGENT + 1);
    EXPECT_EQ(CalledPrefix("GmCoreActionRunWorld"), 0u);
    Select(dbl);
    EXPECT_EQ(Called("GmCoreActionRunWorld 3 22 0"), 1u);

    MakeEnemy();
    const Case cases[] = {
        {true, click, 3, "GmCoreActionRunWorld 3 22 1"},
        {false, click, 3, nullptr},
        {false, dbl, 3, "GmCoreActionRunWorld 3 22 0"},
        {true, 0, 2, "GmCoreActionRunWorld 2 22 0"}, // the select key
        {true, GM_SELECT_FLAG_NO_INTERACT, 2, nullptr},
        {true, click, GM_CORE_ACTION_NONE, nullptr},
    };
    for (const Case& c : cases) {
        GmSvcRecordClear();
        const uint32_t pref[2] = {21, c.singleClickActs};
        FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, const_cast<uint32_t*>(pref), nullptr);
        GmSvcSetDefaultAction(c.defaultAction);
        Select(c.flags);
        EXPECT_EQ(Called(c.run ? c.run : "GmCoreActionRunWorld"), c.run ? 1u : 0u)
            << c.singleClickActs << " " << c.flags;
    }
    // The secondary select key turns a default attack into the other action.
    GmSvcRecordClear();
    GmSvcSetDefaultAction(0);
    AvSetManualTarget(AGENT + 1);
    Press(204);
    EXPECT_EQ(Called("GmCoreActionRunWorld 1 22 0"), 1u);
}

TEST_F(GmKeyTest, ClickingAgainAndAgainOnRegionMapsShowsTheHintOnce)
{
    const uint32_t map = FindMap([](const ConstMissionClientData& row) {
        return (row.region == 7 || row.region == 11) && !(row.flags & 0x40000);
    });
    ASSERT_LT(map, MISSIONS);
    MissionCliGetContext()->mapId = map;
    Listen(GM_MSG_HINT);
    MakeEnemy();
    GmSvcSetDefaultAction(0);
    for (unsigned i = 0; i < 4; ++i)
        Select(GM_SELECT_FLAG_DUE_TO_CLICK);
    EXPECT_EQ(Heard(GM_MSG_HINT), 0u);
    Select(GM_SELECT_FLAG_DUE_TO_CLICK);
    EXPECT_EQ(Heard(GM_MSG_HINT), 1u);
    EXPECT_EQ(s_gmView.selectPressure, 0.0f);
    Select(GM_SELECT_FLAG_DUE_TO_CLICK);
    EXPECT_EQ(Heard(GM_MSG_HINT), 1u);
    // The pressure decays by one a second.
    Step(0.5f);
    EXPECT_NEAR(s_gmView.selectPressure, 0.5f, 1e-3f);
}

TEST_F(GmKeyTest, DroppingAnItemSoonAfterATradeAsksFirst)
{
    const uint32_t item = 99;
    const GmChanTest::Records drop = {{0x2a, item, 1}};
    GmViewShowItemSplit(m_view, item);
    EXPECT_EQ(Sent(), drop); // no trade: dropped at once

    GmMsgTradeStartRec start{1, PLAYER + 1}; // the prompt: no gold edit yet
    const uint32_t trade = DialogShow(m_view, GM_DLG_TRADE, 1, &start);
    FrameNotifyParent(trade, TRADE_DLG_NOTIFY_ENDED, 0, 0); // the trade went through
    DialogShow(m_view, GM_DLG_TRADE, 0);
    // A question: "no" keeps the item, "yes" drops it.
    for (uint32_t button : {DLG_MSG_CHILD_BTN_4, DLG_MSG_CHILD_BTN_6}) {
        GmViewShowItemSplit(m_view, item);
        const uint32_t confirm = FrameGetChild(m_view, 91);
        ASSERT_TRUE(confirm);
        EXPECT_TRUE(FrameHasClass(confirm, UiCtlMsgBoxProc));
        EXPECT_EQ(FrameGetUserData(confirm), item);
        EXPECT_TRUE(Sent().empty());
        FrameNotifyParent(FrameGetChild(confirm, button), CTLBTN_NOTIFY_CLICKED, 0, 0);
        Step();
        EXPECT_FALSE(FrameIsValid(confirm));
    }
    EXPECT_EQ(Sent(), drop);

    // A minute later it drops at once again.
    s_gmView.lastTradeNotice = TimeGetMs() - GM_TRADE_NOTICE_MS - 1;
    GmViewShowItemSplit(m_view, item);
    EXPECT_EQ(Sent(), drop);
}

// An observer's key (and start-menu item) for leaving asks first; agreeing
// makes the view leave the match, refusing leaves it watching.
TEST_F(GmKeyTest, LeavingAnObservedMatchAsksFirst)
{
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
    Listen(0x10000178);
    for (uint32_t button : {DLG_MSG_CHILD_BTN_4, DLG_MSG_CHILD_BTN_6}) {
        Press(194);
        const uint32_t confirm = FrameGetChild(m_view, 87);
        ASSERT_TRUE(confirm);
        EXPECT_TRUE(FrameHasClass(confirm, UiCtlMsgBoxProc));
        EXPECT_EQ(Heard(0x10000178), 0u);
        FrameNotifyParent(FrameGetChild(confirm, button), CTLBTN_NOTIFY_CLICKED, 0, 0);
        Step();
        EXPECT_FALSE(FrameIsValid(confirm));
    }
    EXPECT_EQ(Heard(0x10000178), 1u);
}

// A point dropped on the map window goes to the compass, which places its
// armed flag there. The compass here only records what it is asked.
std::vector<std::pair<float, float>> s_gmkeyTestPlaced;
int32_t GmkeyTestCompassProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == COMPASS_MSG_PLACE_AT && msg) {
        const auto* point = static_cast<const float*>(msg);
        s_gmkeyTestPlaced.emplace_back(point[0], point[1]);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

TEST_F(GmKeyTest, APointDroppedOnTheMapWindowGoesToTheCompass)
{
    FrameDestroy(FrameGetChild(m_view, GM_CONTROL_COMPASS));
    Step();
    FrameCreate(m_view, 0, GM_CONTROL_COMPASS, GmkeyTestCompassProc, nullptr, u"Compass");
    const uint32_t map =
        FrameCreate(m_view, 0, GM_CONTROL_DIALOG_FIRST + uint32_t(GM_DLG_MAP_WINDOW), FrameDefProc,
                    nullptr, u"MapWindow");
    s_gmkeyTestPlaced.clear();
    float point[2] = {3840, -2400};
    FrameNotifyParent(map, MAP_WINDOW_NOTIFY_DROP, uintptr_t(point), 0);
    EXPECT_EQ(s_gmkeyTestPlaced, (std::vector<std::pair<float, float>>{{3840.0f, -2400.0f}}));
}

// While observing, the menu button of a party window's team switch opens a
// window of its own for another team, centred under the button, as long as
// fewer windows show than there are teams.
TEST_F(GmKeyTest, AnObserversTeamMenuOpensAPartyWindowUnderTheButton)
{
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
    MissionCliOnTeamAdd(1, 0x10, 0, 0xff0000ff, 0, u"Blue");
    MissionCliOnTeamAdd(2, 0x20, 0, 0xffff0000, 0, u"Red");
    MissionCliOnTeamAdd(3, 0x30, 0, 0xff00ff00, 0, u"Green");
    uint32_t source = FrameGetChild(m_view, CONTROL_PARTY_MAIN);
    if (!source)
        source = FrameCreate(m_view, 0, CONTROL_PARTY_MAIN, FrameDefProc, nullptr, u"Party");
    FrameSetRect(source, FramePoint{600, 300}, FramePoint{200, 120});
    Step();
    FramePoint sourceSize{};
    FrameGetGeometry(source, nullptr, &sourceSize, nullptr, nullptr);

    PtObserveMenuRec menu{300, 500, 340, 480, 2}; // left, top, right, bottom; the team
    FrameNotifyParent(source, PARTY_NOTIFY_OBSERVE_MENU, uintptr_t(&menu), 0);
    Step();
    const uint32_t spawned = FrameGetChild(m_view, CONTROL_PARTY_SPAWNED);
    ASSERT_TRUE(spawned);
    EXPECT_EQ(s_gmView.partyFrameCount, 1u);
    FramePoint pos{}, size{};
    FrameGetGeometry(spawned, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 320 - sourceSize.x / 2);
    EXPECT_FLOAT_EQ(pos.y, 480 - sourceSize.y);

    // Two windows for three teams: one more may open, then no further one.
    FrameNotifyParent(source, PARTY_NOTIFY_OBSERVE_MENU, uintptr_t(&menu), 0);
    Step();
    EXPECT_EQ(s_gmView.partyFrameCount, 2u);
    FrameNotifyParent(source, PARTY_NOTIFY_OBSERVE_MENU, uintptr_t(&menu), 0);
    Step();
    EXPECT_EQ(s_gmView.partyFrameCount, 2u);
    MissionCliMatchReset();
}

// The party's ready notice of a leader goes to the mission status's content
// (the party's wait, the value 1 as the message), not to the placement
// container round it, which would read the word as an item record to add
// (past the word's end, which the address sanitizer reports).
TEST_F(GmKeyTest, ThePartyReadyNoticeGoesToTheMissionStatusContent)
{
    const uint32_t status = FrameGetChild(m_view, GM_CONTROL_MISSION_STATUS);
    ASSERT_TRUE(status);
    const uint32_t content = UiPlacementContainerGetItem(status, 0);
    ASSERT_TRUE(content);
    PartyCliClient()->flags |= PARTY_FLAG_LEADER;
    const uint32_t ready = FrameCreate(m_view, 0, 6, FrameDefProc, nullptr, u"PartyReady");
    FrameNotifyParent(ready, 6, 0, 0);
    Step();
    EXPECT_EQ(UiPlacementContainerGetItem(status, 0), content);
    PartyCliClient()->flags &= ~PARTY_FLAG_LEADER;
}

TEST_F(GmKeyTest, TheFirstKeyBoundToAnActionIsTheLowestOfItsKeys)
{
    uint32_t saved[CONST_INPUT_KEYS];
    FrameGetKeyRemapTable(CONST_INPUT_KEYS, saved);
    uint32_t table[CONST_INPUT_KEYS] = {};
    table[40] = 129;
    table[12] = 129;
    table[7] = 130;
    FrameSetKeyRemapTable(CONST_INPUT_KEYS, table);
    EXPECT_EQ(GmKeyFirstBound(129), 12u);
    EXPECT_EQ(GmKeyFirstBound(130), 7u);
    EXPECT_EQ(GmKeyFirstBound(131), CONST_INPUT_KEYS);
    FrameSetKeyRemapTable(CONST_INPUT_KEYS, saved);
}
