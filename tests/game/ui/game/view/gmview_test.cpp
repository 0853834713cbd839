// The game view frame on the recording back end: the HUD it builds, hide
// reasons, per-agent codes, the per-frame order of its services and the
// view volume check.
#include "game/ui/game/view/gmview.h"

#include "engine/event/evtinput.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "game/chat/ctchatlog.h"
#include "game/const/constmission.h"
#include "game/guild/guildclihall.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avrecord.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionclock.h"
#include "game/mission/missionmatch.h"
#include "game/mission/missiontravel.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/camera/gmcamint.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/missions/gmmatch.h"
#include "game/ui/game/view/gmviewint.h"
#include "game/ui/game/view/gmwalk.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uigame.h"
#include "game/ui/uigamescreen.h"
#include "game/char/charclihero.h"
#include "tests/game/ui/uitest.h"

#include <cmath>

namespace {

const uint32_t GMVIEW_TEST_PLAYER = 7;

} // namespace

class GmViewTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        GmContextCreate();
        AvRecordReset();
        AvRecordClear();
        MissionCliContext* mission = MissionCliGetContext();
        mission->playerId = GMVIEW_TEST_PLAYER;
        mission->map = MISSION_MAP_GAME;
        mission->mapId = 1;
    }

    void TearDown() override
    {
        if (m_view)
            FrameDestroy(m_view);
        Step();
        // The view's download status stays tracking after it goes, and the
        // view's leaving asks for a disconnect: neither reaches other tests.
        DnStatSetEnabled(false);
        DnStatSetEnabled(true);
        MissionCliTakeRequests();
        *MissionCliGetContext() = MissionCliContext();
        AvRecordReset();
        GmContextDestroy();
        UiTest::TearDown();
    }

    void Create(uint32_t connectFlags = 0)
    {
        m_connectFlags = connectFlags;
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_GAME_VIEW, GmViewProc,
                             &m_connectFlags, u"GameView");
        ASSERT_TRUE(m_view);
        Step();
    }

    bool Shown(uint32_t code)
    {
        const uint32_t child = FrameGetChild(m_view, code);
        return child && FrameIsShown(child);
    }

    // The first map id whose mission row has all the flags, or MISSIONS.
    static uint32_t MapWithFlags(uint32_t flags)
    {
        for (uint32_t id = 0; id < MISSIONS; ++id) {
            const ConstMissionClientData* row = ConstMissionGetClientData(id);
            if (row && (row->flags & flags) == flags)
                return id;
        }
        return MISSIONS;
    }

    unsigned Recorded(const std::string& name)
    {
        unsigned n = 0;
        for (const std::string& call : AvRecordGet())
            n += call.rfind(name, 0) == 0;
        return n;
    }

    uint32_t m_view = 0;
    uint32_t m_connectFlags = 0;
};

TEST_F(GmViewTest, PlayedMapsGetTheWholeHudAndObserversTheirOwn)
{
    Create();
    for (uint32_t code : {11u, 12u, 13u, 14u,  15u,  75u,  77u,  79u,  84u,  85u,  92u,  93u,
                          94u, 95u, 96u, 101u, 102u, 103u, 104u, 108u, 109u, 110u, 111u, 112u})
        EXPECT_TRUE(FrameGetChild(m_view, code)) << code;
    // No weapon bar on PvP maps.
    EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_WEAPON_BAR) != 0, !MissionCliIsMapPvp());
    EXPECT_FALSE(FrameGetChild(m_view, GM_CONTROL_OBSERVE_AUTO));
    // The trade button starts hidden by the view's own state.
    EXPECT_FALSE(Shown(GM_CONTROL_BTN_TRADE));
    EXPECT_TRUE(Shown(GM_CONTROL_BUNDLE));
    // Each carries its title (the options' customize page names it by it).
    Step();
    EXPECT_EQ(std::u16string(FrameGetTitleText(FrameGetChild(m_view, GM_CONTROL_SKILL_MONITOR))),
              std::u16string(TextEncodeId(746)));
    FrameDestroy(m_view);
    Step();
    EXPECT_EQ(GmViewGetSize().width, 0.0f);

    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
    Create();
    for (uint32_t code : {86u, 88u, 94u, 12u, 14u, 77u, 15u, 85u, 96u, 102u, 110u, 111u})
        EXPECT_TRUE(FrameGetChild(m_view, code)) << code;
    for (uint32_t code : {11u, 13u, 101u, 108u, 112u, 113u})
        EXPECT_FALSE(FrameGetChild(m_view, code)) << code;
    EXPECT_EQ(GmWalkGetPlayer(), 0u); // observers do not walk
}

TEST_F(GmViewTest, WalkingKeepsThePlayerSetAtCreation)
{
    Create();
    EXPECT_EQ(GmWalkGetPlayer(), GMVIEW_TEST_PLAYER);
    FrameDestroy(m_view);
    m_view = 0;
    Step();
    EXPECT_EQ(GmWalkGetPlayer(), 0u);
}

TEST_F(GmViewTest, AChildShowsOnlyWhenEveryHideReasonIsCleared)
{
    Create();
    const uint32_t chat = GM_CONTROL_CHAT;
    ASSERT_TRUE(Shown(chat));
    EXPECT_EQ(GmViewSetChildHidden(m_view, chat, 0, SHOW_TYPE_CINEMATIC), 1u);
    GmViewSetChildHidden(m_view, chat, 0, SHOW_TYPE_WORLD_MAP);
    EXPECT_FALSE(Shown(chat));
    GmViewSetChildHidden(m_view, chat, 1, SHOW_TYPE_CINEMATIC);
    EXPECT_FALSE(Shown(chat));
    GmViewSetChildHidden(m_view, chat, 1, SHOW_TYPE_STATE); // already clear
    EXPECT_FALSE(Shown(chat));
    EXPECT_TRUE(GmViewIsHiddenFor(chat, SHOW_TYPE_WORLD_MAP));
    GmViewSetChildHidden(m_view, chat, 1, SHOW_TYPE_WORLD_MAP);
    EXPECT_TRUE(Shown(chat));

    // A missing child keeps its reason for later.
    EXPECT_EQ(GmViewSetChildHidden(m_view, GM_CONTROL_BOOK, 0, SHOW_TYPE_STATE), 0u);
    EXPECT_TRUE(GmViewIsHiddenFor(GM_CONTROL_BOOK, SHOW_TYPE_STATE));

    // The world map's reason covers 11..131; the cinematic's 10..133.
    GmViewHideAllChildren(m_view, SHOW_TYPE_WORLD_MAP, 0);
    EXPECT_TRUE(GmViewIsHiddenFor(11, SHOW_TYPE_WORLD_MAP));
    EXPECT_TRUE(GmViewIsHiddenFor(131, SHOW_TYPE_WORLD_MAP));
    EXPECT_FALSE(GmViewIsHiddenFor(10, SHOW_TYPE_WORLD_MAP));
    EXPECT_FALSE(GmViewIsHiddenFor(132, SHOW_TYPE_WORLD_MAP));
    GmViewHideAllChildren(m_view, SHOW_TYPE_WORLD_MAP, 1);
    EXPECT_TRUE(Shown(chat));

    EXPECT_DEATH(GmViewSetChildHidden(m_view, CONTROL_DIRECTLY_MAPPED_TERM, 0, 0),
                 "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    EXPECT_DEATH(GmViewSetChildHidden(m_view, chat, 0, SHOW_TYPES), "showType < SHOW_TYPES");
    EXPECT_DEATH(GmViewHideAllChildren(m_view, SHOW_TYPE_STATE, 0), "No valid case");
}

TEST_F(GmViewTest, AMapOpeningWithACinematicStartsWithTheHudHidden)
{
    Create(GM_VIEW_CREATE_CINEMATIC);
    for (uint32_t code : {11u, 12u, 101u, 110u, 113u})
        EXPECT_FALSE(Shown(code)) << code;
    EXPECT_TRUE(GmViewIsHiddenFor(133, SHOW_TYPE_CINEMATIC));
    GmViewHideAllChildren(m_view, SHOW_TYPE_CINEMATIC, 1);
    EXPECT_TRUE(Shown(GM_CONTROL_CHAT));
}

TEST_F(GmViewTest, AlwaysShownHudElementsMoveButNeverHide)
{
    Create();
    GmViewCustomizeList list;
    GmViewGetCustomizeList(m_view, &list);
    ASSERT_EQ(list.codeCount, GM_VIEW_CUSTOMIZE_PLAYED);
    // Every saved window closed: only the bundle, mission status and start
    // menu bar stay.
    for (unsigned i = 0; i < list.codeCount; ++i) {
        PrefWindow window{0x2 | 0x4, 10, 20, 110, 220};
        PrefSetWindow(list.windowPrefs[i], window);
        GmViewApplyCustomize(m_view, i);
        EXPECT_EQ(Shown(list.codes[i]), list.alwaysShown[i] != 0) << list.codes[i];
    }
    EXPECT_TRUE(Shown(GM_CONTROL_BUNDLE));
    EXPECT_TRUE(Shown(GM_CONTROL_MISSION_STATUS));
    EXPECT_TRUE(Shown(GM_CONTROL_START_MENU_BAR));
    EXPECT_DEATH(GmViewApplyCustomize(m_view, list.codeCount), "customizeIndex < create.codeCount");
}

TEST_F(GmViewTest, PerAgentChildrenTakeOnlyAgentIdsOfTheirRange)
{
    Create();
    EXPECT_EQ(GmViewMakeCode(GM_RANGE_MONOLOGUE, 5), GM_RANGE_MONOLOGUE + 5);
    EXPECT_EQ(GmViewMakeCode(GM_RANGE_PARTY_MARKER, 0xffffff), 0x4ffffffu);
    EXPECT_DEATH(GmViewMakeCode(GM_RANGE_NAME_LABEL, 0x1000000), "code >= rangeBegin");

    GmViewMonologueRec rec{5, u"Hello", 2000, 0};
    GmViewShowMonologue(m_view, rec);
    const uint32_t bubble = FrameGetChild(m_view, GM_RANGE_MONOLOGUE + 5);
    EXPECT_TRUE(bubble);
    GmViewShowMonologue(m_view, rec); // replaces it
    Step();
    EXPECT_TRUE(FrameGetChild(m_view, GM_RANGE_MONOLOGUE + 5));

    rec.agent = GM_AGENT_ID_LIMIT;
    GmViewShowMonologue(m_view, rec);
    EXPECT_EQ(Logged("out of range) was dropped"), 1u);

    GmViewRemoveChildren(m_view, GM_RANGE_MONOLOGUE + 5);
    EXPECT_FALSE(FrameGetChild(m_view, GM_RANGE_MONOLOGUE + 5));
    EXPECT_EQ(GmViewDestroyChild(m_view, GM_RANGE_MONOLOGUE + 5), 0u);
}

TEST_F(GmViewTest, TimeMovesTheAgentsAndUpdateAppliesTheCamera)
{
    Create();
    // 61: the agent views advance (their queued callbacks run).
    static unsigned s_ran;
    s_ran = 0;
    AvCharQueueCallback([](void*) { ++s_ran; }, nullptr);
    AvCharQueueCallback([](void*) { ++s_ran; }, nullptr);
    const unsigned queued = s_ran;
    float time[2] = {0.5f, 0.5f};
    FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
    EXPECT_EQ(queued, 0u);
    EXPECT_EQ(s_ran, 2u);

    // 60: the camera's view (its last one: no agent to follow) is applied to
    // the view, the target straight ahead at its distance, and the seed
    // record is filled.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    uint32_t seed[2] = {0, 1};
    FrameUpdateRec update{0.5f, 0.5f, seed};
    FrMsgBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    EXPECT_EQ(seed[1], 0u);
    float eye[3], target[3], fov = 0;
    GmCamGetView(eye, target, &fov);
    EXPECT_NE(fov, 0.0f);
    EXPECT_EQ(s_gmView.fov, fov);
    const GrVec3 ahead = GrMatrixTransformPoint(*GrTransformGetTop(GR_TRANSFORM_VIEW),
                                                {target[0], target[1], target[2]});
    const float distance = std::hypot(target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]);
    ASSERT_GT(distance, 0.0f);
    EXPECT_NEAR(ahead.x, 0, 1e-3);
    EXPECT_NEAR(ahead.y, 0, 1e-3);
    EXPECT_NEAR(std::fabs(ahead.z), distance, 1e-3);
}

TEST_F(GmViewTest, ABrokenViewVolumeIsLoggedAndTheViewKeepsRunning)
{
    Create();
    const float eye[3] = {0, 0, -100};
    const float target[3] = {100, 0, -100};
    EXPECT_TRUE(GmViewCheckFrustum(m_view, eye, target, 1.3f));
    EXPECT_EQ(Logged("Invalid frustum"), 0u);
    const float far[3] = {5e7f, 0, 0};
    const float farTarget[3] = {5e7f + 1, 0, 0};
    EXPECT_FALSE(GmViewCheckFrustum(m_view, far, farTarget, 1.3f));
    EXPECT_EQ(Logged("Invalid frustum"), 1u);
    EXPECT_EQ(Logged("Point 7:"), 1u);
    EXPECT_DEATH(GmViewCheckFrustum(m_view, eye, target, 0), "fov != 0.0f");
    // A camera whose eye is its target is not applied by the prologue.
    Step();
}

TEST_F(GmViewTest, TheHoverPickRunsOnEveryFourthRenderOutsideCinematics)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    Create();
    s_gmView.flags |= GM_VIEW_FLAG_CURSOR_INSIDE | GM_VIEW_FLAG_CURSOR_MOVED;
    AvRecordClear();
    float render = 1.0f / 60;
    for (unsigned i = 0; i < 8; ++i)
        FrMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
    EXPECT_EQ(Recorded("AvSetHighlight"), 2u);

    // Not while a mouse button is down, nor with the highlight forced.
    s_gmView.mouseButtons = FRAME_MOUSE_RIGHT;
    for (unsigned i = 0; i < 8; ++i)
        FrMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
    s_gmView.mouseButtons = 0;
    s_gmView.flags |= GM_VIEW_FLAG_HIGHLIGHT_FORCED;
    for (unsigned i = 0; i < 8; ++i)
        FrMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
    EXPECT_EQ(Recorded("AvSetHighlight"), 2u);

    // During a cinematic the cursor is forgotten each frame.
    s_gmView.flags &= ~GM_VIEW_FLAG_HIGHLIGHT_FORCED;
    AvCinematicBegin();
    for (unsigned i = 0; i < 8; ++i)
        FrMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
    EXPECT_FALSE(s_gmView.flags & GM_VIEW_FLAG_CURSOR_INSIDE);
    AvCinematicEnd();
    EXPECT_EQ(Recorded("AvSetHighlight"), 2u);
    FrameDestroy(m_view);
    m_view = 0;
    MapDestroy();
}

// The agent view takes its selection and skill-text options, the name-label
// mask and the suspension of a hidden interface at creation.
TEST_F(GmViewTest, CreationSetsTheAgentViewsOptionsAndNameLabels)
{
    PrefSetFlag(57, 1);
    PrefSetFlag(58, 0);
    PrefSetFlag(17, 1);
    PrefSetFlag(59, 1);
    Create();
    EXPECT_EQ(Recorded("AvSelectSetModeA 1"), 1u);
    EXPECT_EQ(Recorded("AvSelectSetModeB 0"), 1u);
    EXPECT_EQ(Recorded("AvSetSkillTextPref 1"), 1u);
    EXPECT_EQ(Recorded("AvSetFilterB 1028"), 1u); // 0x404: not a challenge map
    EXPECT_EQ(Recorded("AvSuspend"), 0u);
    FrameDestroy(m_view);
    m_view = 0;
    Step();

    // A game map of flag 0x40000 with preference 59 labels every kind; an
    // observer's mask leaves out the own party's bit; a hidden interface
    // suspends the new map's agent texts.
    const uint32_t challenge = MapWithFlags(0x40000);
    if (challenge == MISSIONS)
        GTEST_SKIP() << "no map of flag 0x40000 in the mission table";
    MissionCliGetContext()->mapId = challenge;
    AvRecordClear();
    FrameSetSuspended(0);
    Create();
    FrameSetSuspended(1);
    EXPECT_EQ(Recorded("AvSetFilterB " + std::to_string(0xa00249f)), 1u);
    EXPECT_EQ(Recorded("AvSuspend"), 1u);
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
    GmViewApplyLabelMask();
    EXPECT_EQ(Recorded("AvSetFilterB " + std::to_string(0x800249f)), 1u);
    PrefSetFlag(59, 0);
    GmViewApplyLabelMask();
    EXPECT_EQ(Recorded("AvSetFilterB 1028"), 1u);
    for (unsigned pref : {17u, 57u, 58u, 59u})
        PrefSetFlag(pref, 0);
}

// The match overlay stands over game maps with teams, once per map, and
// not before an opening cinematic ends.
TEST_F(GmViewTest, TheMatchOverlayComesOncePerMapWithTeams)
{
    Create();
    EXPECT_FALSE(FrameGetChild(m_view, GM_CONTROL_MATCH)); // no teams
    FrameDestroy(m_view);
    m_view = 0;
    Step();

    // A match map (type 3, 12 or 16) with more than one team.
    for (uint32_t id = 0; id < MISSIONS; ++id) {
        const ConstMissionClientData* row = ConstMissionGetClientData(id);
        if (row && row->mapType == 3) {
            MissionCliGetContext()->mapId = id;
            break;
        }
    }
    ASSERT_EQ(MissionCliGetMapType(), 3u);
    MissionCliOnTeamAdd(1, 0x10, 0, 0xff0000ff, 0, u"Blue");
    MissionCliOnTeamAdd(2, 0x20, 0, 0xffff0000, 0, u"Red");
    ASSERT_EQ(MissionCliGetGameEntityCount(), 2u);
    Create(GM_VIEW_CREATE_CINEMATIC);
    EXPECT_FALSE(FrameGetChild(m_view, GM_CONTROL_MATCH));
    GmViewCreateMatchOverlay(m_view);
    const uint32_t overlay = FrameGetChild(m_view, GM_CONTROL_MATCH);
    EXPECT_TRUE(overlay);
    GmViewCreateMatchOverlay(m_view); // the flag keeps it to one
    EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_MATCH), overlay);
    MissionCliMatchReset();
}

// The sticks: the left one walks, the right one turns the camera; the error
// line's timer fades it out; time advances the mission's progress bars.
TEST_F(GmViewTest, SticksTimersAndTimeReachTheirServices)
{
    Create();
    EventPadAxesData axes{0, {0.25f, -0.5f, 0.75f, 0.1f, 0, 0}};
    const FrameMsgHdr stick{m_view, FRAME_MSG_GAMEPAD_FIRST + 1, nullptr, 0, 0, 0};
    GmViewProc(&stick, &axes, nullptr);
    EXPECT_EQ(GmCamGetState()->stickRate[0], 0.75f);
    EXPECT_EQ(GmCamGetState()->stickRate[1], 0.1f);

    const uint32_t line = UiScreenCreate(m_view, 0, GM_CONTROL_ERROR_TEXT, u"TxtError", nullptr);
    ASSERT_TRUE(line);
    FrameSetTimer(m_view, 0, 0.1f);
    for (unsigned i = 0; i < 4 && FrameGetOpacity(line) > 0; ++i)
        Step(1.0f);
    FrameKillTimer(m_view, 0);
    EXPECT_EQ(FrameGetOpacity(line), 0.0f);

    MissionCliOnBarCreate(3, nullptr, nullptr, 0, 0.5f, 0.25f, 0, 0);
    float time[2] = {0.1f, 0.5f}; // the raw seconds move the bars
    FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
    MissionCliProgressBarRec bar{};
    ASSERT_TRUE(MissionCliGetProgressBar(3, &bar));
    EXPECT_NEAR(bar.position, 0.5f, 1e-6);
    MissionCliOnBarRemove(3);
}

// A town prints the guild hall's texts that are present, kind 2 first, in
// the notice channel; a game map prints none.
TEST_F(GmViewTest, ATownPrintsTheGuildHallsTextsThatArePresent)
{
    const bool created = ChatLogIsCreated();
    if (!created)
        ChatLogCreate();
    auto notices = [] {
        std::vector<std::u16string> lines;
        unsigned position = 0;
        int32_t type = 0;
        while (const char16_t* text = ChatLogGetEntry(&position, &type, nullptr))
            if (type == 10)
                lines.emplace_back(text);
        return lines;
    };
    const std::vector<std::u16string> before = notices();
    GuildCliSetHallInfo(0, u"Hall of the Tallow");
    GuildCliSetHallInfo(2, u"Kept by the Wick");
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    Create();
    EXPECT_EQ(notices(), before);
    FrameDestroy(m_view);
    m_view = 0;
    Step();

    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    Create();
    std::vector<std::u16string> expected = before;
    expected.emplace_back(
        TextEncode(32923, TEXT_PARAM_LITERAL_1, u"Kept by the Wick", TEXT_PARAM_END));
    expected.emplace_back(
        TextEncode(32921, TEXT_PARAM_LITERAL_1, u"Hall of the Tallow", TEXT_PARAM_END));
    EXPECT_EQ(notices(), expected);

    GuildCliSetHallInfo(0, nullptr);
    GuildCliSetHallInfo(2, nullptr);
    EXPECT_EQ(GuildCliGetHallInfo(0), nullptr);
    EXPECT_EQ(GuildCliGetHallInfo(3), nullptr);
    if (!created)
        ChatLogDestroy();
}

// The challenge hero, activated on a map of challenges, gets one notice in
// the notice channel; another hero, or another map, none.
TEST_F(GmViewTest, TheChallengeHeroIsNoticedOnlyOnAChallengeMap)
{
    const uint32_t challenge = MapWithFlags(0x40000);
    if (challenge == MISSIONS)
        GTEST_SKIP() << "no map of flag 0x40000 in the mission table";
    const bool created = ChatLogIsCreated();
    if (!created)
        ChatLogCreate();
    const std::u16string notice =
        TextEncode(82876, TEXT_PARAM_CODED_1, TextEncodeId(82779), TEXT_PARAM_END);
    auto notices = [&] {
        unsigned n = 0, position = 0;
        int32_t type = 0;
        while (const char16_t* text = ChatLogGetEntry(&position, &type, nullptr))
            n += type == 10 && text == notice;
        return n;
    };
    Create();
    const unsigned before = notices();
    auto activate = [](uint32_t hero) {
        uint32_t rec[2] = {hero, 0};
        FrameBroadcastMessage(CHAR_UI_MSG_HERO_ACTIVATED, rec, nullptr);
    };
    activate(16);
    EXPECT_EQ(notices(), before); // not a challenge map
    MissionCliGetContext()->mapId = challenge;
    activate(5);
    EXPECT_EQ(notices(), before);
    activate(16);
    EXPECT_EQ(notices(), before + 1);
    if (!created)
        ChatLogDestroy();
}

// Each HUD element keeps its own saved window: the customisation lists pair
// every code with its window preference, as the options' customize page and
// the saved placements rely on.
TEST_F(GmViewTest, EveryCustomisedHudElementReadsItsOwnWindowPreference)
{
    struct Entry
    {
        uint32_t code, pref;
        bool always;
    };
    const std::vector<Entry> played = {
        {11, 3, true},   {12, 4, false},   {13, 7, false},   {14, 8, false},   {15, 6, false},
        {76, 10, false}, {77, 11, false},  {75, 12, false},  {79, 29, false},  {84, 14, false},
        {85, 15, true},  {92, 0, false},   {93, 1, false},   {94, 2, false},   {95, 13, false},
        {96, 17, false}, {101, 20, false}, {102, 21, false}, {103, 23, false}, {104, 24, false},
        {110, 26, true}, {108, 28, false}, {109, 30, false}, {111, 31, false}, {112, 33, false},
        {113, 34, false}};
    Create();
    GmViewCustomizeList list;
    GmViewGetCustomizeList(m_view, &list);
    ASSERT_EQ(list.codeCount, played.size());
    for (unsigned i = 0; i < list.codeCount; ++i) {
        EXPECT_EQ(list.codes[i], played[i].code) << i;
        EXPECT_EQ(list.windowPrefs[i], played[i].pref) << played[i].code;
        EXPECT_EQ(list.alwaysShown[i] != 0, played[i].always) << played[i].code;
    }

    // Closing the hint's saved window hides the hint and nothing beside it.
    PrefSetWindow(13, PrefWindow{0x2 | 0x4, 10, 20, 110, 220});
    for (unsigned i = 0; i < list.codeCount; ++i)
        GmViewApplyCustomize(m_view, i);
    EXPECT_FALSE(Shown(GM_CONTROL_HINT));
    EXPECT_TRUE(Shown(GM_CONTROL_NOTIFY_TEXT));
    EXPECT_TRUE(Shown(GM_CONTROL_NPC_DIALOGUE_2));
}
