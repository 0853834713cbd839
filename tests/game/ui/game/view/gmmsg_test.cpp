// The game view's UI messages, driven by a scripted broadcaster: each case
// broadcasts what a client-state module would and checks what the view made
// of it.
#include "base/rtl/file.h"
#include "engine/map/map.h"
#include "engine/services/postproc/ppcontrol.h"
#include "game/agentview/avselect.h"
#include "game/ui/dialog/dlgdev.h"
#include "game/ui/game/dev/gmanimmonitor.h"
#include "game/ui/game/dev/gmdev.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/game/dialogue/gmnpcdialogue.h"
#include "game/ui/uiqueue.h"
#include "game/ui/uitext.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "tools/content/contentenglish.h"
#include "engine/controls/ctltextmlctl.h"
#include "game/char/charclibuff.h"
#include "game/ui/game/camera/gmcamint.h"
#include "tests/game/char/charcliplay.h"
#include "game/char/charclitext.h"
#include "game/char/cli/charclichallengeint.h"
#include "game/char/cli/charcliint.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/comm/commcli.h"
#include "game/friend/friendtable.h"
#include "game/guild/guildcli.h"
#include "game/party/partycli.h"
#include "game/party/partysearch.h"
#include "game/char/charclihero.h"
#include "game/char/charcliexplore.h"
#include "game/chat/ctchatlog.h"
#include "game/ui/game/chat/gmfriendnotice.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/camera/gmcamint.h"
#include "game/ui/game/hud/gmunlockblurb.h"
#include "game/account/accountunlock.h"
#include "engine/controls/ctltextmlctl.h"
#include "game/ui/uiqueue.h"
#include "game/ui/game/score/score.h"
#include "game/account/accountcli.h"
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinematiccli.h"
#include "game/pref/pref.h"
#include "game/trade/tradecli.h"
#include "game/agentview/agentview.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <cmath>
#include <functional>

namespace {

// One broadcast of the script.
struct GmMsgStep
{
    uint32_t id;
    std::function<void*()> record;
};

} // namespace

class GmMsgUiTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        Create();
    }

    void Play(const std::vector<GmMsgStep>& script)
    {
        for (const GmMsgStep& step : script)
            FrameBroadcastMessage(step.id, step.record ? step.record() : nullptr, nullptr);
        Step();
    }

    bool Bubble(uint32_t agent) { return FrameGetChild(m_view, GM_RANGE_MONOLOGUE + agent) != 0; }
};

TEST(GmMsgShake, MagnitudeFallsOffWithDistance)
{
    struct Case
    {
        float magnitude, distance, left;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f},   {1.0f, 100.0f, 0.68f},
        {2.0f, 500.0f, 0.4f}, {1.0f, 312.5f, 0.0f}, // exactly magnitude / 0.0032: nothing
        {1.0f, 400.0f, 0.0f}, {0.001f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GmMsgShakeMagnitude(c.magnitude, c.distance), c.left, 1e-5f)
            << c.magnitude << " at " << c.distance;
}

TEST_F(GmMsgUiTest, CameraShakesAndJittersReachTheCamera)
{
    GmMsgShakeRec shake{3.0f, 0.25f, 2.0f};
    GmMsgJitterRec jitter{1.5f, 0.5f};
    Play({{CINE_UI_SHAKE, [&] { return &shake; }}});
    EXPECT_FLOAT_EQ(GmCamGetState()->shakeMagnitude, 3.0f);
    Play({{CINE_UI_JITTER, [&] { return &jitter; }}});
    EXPECT_FLOAT_EQ(GmCamGetState()->jitterMagnitude, 1.5f);

    // Shakes at an agent (3-D distance) and at a point (2-D) fall off with
    // the distance from the controlled character at the origin.
    struct Case
    {
        uint32_t id;
        GmMsgShakeAgentRec atAgent;
        GmMsgShakePointRec atPoint;
        float jitter; // 0: none
    };
    const Case cases[] = {
        {AV_MSG_SHAKE, {1.0f, 1.0f, AGENT + 1}, {}, 0.68f},
        {AV_MSG_SHAKE, {0.3f, 1.0f, AGENT + 1}, {}, 0.0f},
        {AV_MSG_SHAKE, {1.0f, 1.0f, AGENT + 9}, {}, 0.0f}, // unknown agent
        {GM_MSG_SHAKE_AT_POINT, {}, {1.0f, 1.0f, 0.0f, 200.0f}, 0.36f},
        {GM_MSG_SHAKE_AT_POINT, {}, {1.0f, 1.0f, 312.5f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        GmCamJitter(0, 0);
        Case rec = c;
        FrameBroadcastMessage(c.id,
                              c.id == AV_MSG_SHAKE ? static_cast<void*>(&rec.atAgent)
                                                   : static_cast<void*>(&rec.atPoint),
                              nullptr);
        EXPECT_NEAR(GmCamGetState()->jitterMagnitude, c.jitter, 1e-4f) << std::hex << c.id;
    }
    FrameBroadcastMessage(AV_MSG_SHAKE, nullptr, nullptr);
    EXPECT_EQ(Logged("without its record (shake at agent)"), 1u);
}

TEST_F(GmMsgUiTest, ABuffOnTheControlledAgentIsHeldAsACameraActionUntilItEnds)
{
    const auto held = [] { return GmCamGetState()->heldActions.size(); };
    const size_t before = held();
    // The character client's record: the agent and its buff entry.
    CharCliBuffTarget buff = {2310, 4, 77, 0, 0.0f, 0};
    struct
    {
        uint32_t agent;
        const CharCliBuffTarget* entry;
    } added = {AvGetControlledAgent() + 1, &buff};
    FrameBroadcastMessage(CHAR_UI_MSG_BUFF_ADDED, &added, nullptr);
    EXPECT_EQ(held(), before) << "another agent's buff";
    added.agent = AvGetControlledAgent();
    FrameBroadcastMessage(CHAR_UI_MSG_BUFF_ADDED, &added, nullptr);
    ASSERT_EQ(held(), before + 1);
    EXPECT_EQ(GmCamGetState()->heldActions.back().actionId, 2310u);
    EXPECT_EQ(GmCamGetState()->heldActions.back().key, 77u);
    uint32_t other = 78, ended = 77;
    FrameBroadcastMessage(CHAR_UI_MSG_BUFF_REMOVED, &other, nullptr);
    EXPECT_EQ(held(), before + 1);
    FrameBroadcastMessage(CHAR_UI_MSG_BUFF_REMOVED, &ended, nullptr);
    EXPECT_EQ(held(), before);
    added.entry = nullptr;
    FrameBroadcastMessage(CHAR_UI_MSG_BUFF_ADDED, &added, nullptr);
    EXPECT_EQ(held(), before);
    EXPECT_EQ(Logged("without its buff"), 1u);
}

TEST_F(GmMsgUiTest, ScreenEffectRowsSetThePostProcessing)
{
    PostProcInitialize();
    GmMsgScreenEffectRec effect{2, 0.5f};
    Play({{GM_MSG_SCREEN_EFFECT, [&] { return &effect; }}});
    PostProcUpdate(30);
    PostProcOutputs outputs;
    PostProcGetOutputs(&outputs);
    // Kind 2: t = 0.25; tint colour 67, 149, 0.
    EXPECT_NEAR(outputs.tintColor[0], 67 / 255.0f, 1e-3f);
    EXPECT_NEAR(outputs.tintColor[1], 149 / 255.0f, 1e-3f);
    EXPECT_NEAR(outputs.tintColor[2], 0.0f, 1e-3f);

    // An unknown kind is dropped with a log line.
    GmMsgScreenEffectRec unknown{9, 1.0f};
    Play({{GM_MSG_SCREEN_EFFECT, [&] { return &unknown; }}});
    EXPECT_EQ(Logged("Screen effect of kind 9"), 1u);
    PostProcShutdown();
}

TEST_F(GmMsgUiTest, ACinematicHidesTheHudAndSilencesSpeechUntilItEnds)
{
    GmViewMonologueRec speech{AGENT + 1, u"hi", 3000, 0};
    ASSERT_TRUE(Shown(GM_CONTROL_CHAT));
    const std::u16string title = TextEncodeId(100);
    GmLabelRec label{title.c_str(), nullptr, 0, 0, 0};
    ASSERT_TRUE(GmLabelShow(m_view, GM_LABEL_CODE_MAP_NAME, &label));
    // A streamed cut-scene: the start's word is 1.
    Play({{CINEMATIC_UI_START, [] { return reinterpret_cast<void*>(1); }},
          {GM_MSG_AGENT_SPEAKS, [&] { return &speech; }}});
    EXPECT_FALSE(Shown(GM_CONTROL_CHAT));
    EXPECT_TRUE(GmCamGetMode(GMCAM_MODE_CINEMATIC));
    EXPECT_FALSE(Bubble(AGENT + 1));
    EXPECT_EQ(GmLabelGetCount(), 0u);

    Play({{CINEMATIC_UI_END, nullptr}, {GM_MSG_AGENT_SPEAKS, [&] { return &speech; }}});
    EXPECT_TRUE(Shown(GM_CONTROL_CHAT));
    EXPECT_FALSE(GmCamGetMode(GMCAM_MODE_CINEMATIC));
    EXPECT_TRUE(Bubble(AGENT + 1));
}

TEST_F(GmMsgUiTest, AnNpcLineGoesToChatWhenItsQueueIsCustomisedAway)
{
    Listen(CHAR_UI_MSG_CHAT_AGENT);
    GmMsgNpcLineRec line{AGENT + 1, u"", u"line", 0};
    Play({{GM_MSG_NPC_LINE, [&] { return &line; }}});
    EXPECT_EQ(Heard(CHAR_UI_MSG_CHAT_AGENT), 0u); // the queue took it

    GmViewSetChildHidden(m_view, GM_CONTROL_NPC_DIALOGUE_2, 0, SHOW_TYPE_CUSTOMIZE);
    Play({{GM_MSG_NPC_LINE, [&] { return &line; }}});
    EXPECT_EQ(Heard(CHAR_UI_MSG_CHAT_AGENT), 1u);
    EXPECT_TRUE(Bubble(AGENT + 1)); // channel 11 speaks over the agent too
}

// The server's NPC line (0x9d): its byte picks the queue; the entry shows
// the speaker's name and line.
TEST_F(GmMsgUiTest, TheServersNpcLineBecomesAnEntryOfTheQueueItsBytePicks)
{
    CharCliPlay("send 0x9d 21 \"\\u09c3\" 0 \"\\u09c4\"\n"
                "send 0x9d 22 \"\\u09c3\" 1 \"\\u09c5\"\n");
    const uint32_t second = UiPlacementContainerGetItem(
        FrameGetChild(m_view, GM_CONTROL_NPC_DIALOGUE_2), AGENT);
    const uint32_t first = UiPlacementContainerGetItem(
        FrameGetChild(m_view, GM_CONTROL_NPC_DIALOGUE_1), AGENT + 1);
    ASSERT_TRUE(second && first);
    EXPECT_TRUE(FrameTestStyles(second, GM_NPC_DIALOGUE_STYLE_RIGHT));
    EXPECT_FALSE(FrameTestStyles(first, GM_NPC_DIALOGUE_STYLE_RIGHT));
    const TArray<char16_t> name = FrameAsk<TArray<char16_t>>(
        FrameGetChild(first, GM_NPC_DIALOGUE_CHILD_NAME), CTLTEXTML_MSG_GET_CODED);
    const TArray<char16_t> text = FrameAsk<TArray<char16_t>>(
        FrameGetChild(first, GM_NPC_DIALOGUE_CHILD_TEXT), CTLTEXTML_MSG_GET_CODED);
    ASSERT_TRUE(name.Count() && text.Count());
    EXPECT_EQ(std::u16string(name.Ptr()), u"\u09c3");
    EXPECT_EQ(std::u16string(text.Ptr()), u"\u09c5");
}

// The first animation report opens the monitor; a second one for the agent
// updates its row; the agent view going away removes it and hides the
// monitor once empty.
TEST_F(GmMsgUiTest, TheAnimationMonitorFollowsTheAgentsReports)
{
    const std::u16string name = TextEncodeId(100), sequence = TextEncodeId(101);
    GmAnimMonitorRec rec{AGENT, name.c_str(), sequence.c_str(), sequence.c_str()};
    Play({{GM_ANIM_MONITOR_UI_REPORT, [&] { return &rec; }}});
    const uint32_t monitor = FrameGetChild(m_view, GM_CONTROL_ANIM_MONITOR);
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(FrameIsShown(monitor));
    const uint32_t row = GmAnimMonitorGetRow(monitor, AGENT);
    ASSERT_TRUE(row);
    // The title and the agent's number are shown as they are: texts whose
    // English is only their parameter.
    Step();
    EXPECT_EQ(UiTestCoded(FrameGetTitleText(monitor)),
              UiTestCoded(TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"Animation Monitor",
                                     TEXT_PARAM_END)));
    EXPECT_STREQ(ContentEnglishText(UI_TEXT_LITERAL), "%str1%");
    const TArray<char16_t> agent =
        FrameAsk<TArray<char16_t>>(FrameGetChild(row, 0), CTLTEXT_MSG_GET_CODED);
    ASSERT_TRUE(agent.Count());
    EXPECT_EQ(std::u16string(agent.Ptr()),
              UiTestCoded(TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, AGENT, TEXT_PARAM_END)));
    EXPECT_STREQ(ContentEnglishText(UI_TEXT_NUMBER), "%num1%");
    Play({{GM_ANIM_MONITOR_UI_REPORT, [&] { return &rec; }}});
    EXPECT_EQ(GmAnimMonitorGetRow(monitor, AGENT), row);
    uint32_t gone = AGENT;
    Play({{AV_MSG_VIEW_GONE, [&] { return &gone; }}});
    EXPECT_FALSE(GmAnimMonitorGetRow(monitor, AGENT));
    EXPECT_FALSE(FrameIsShown(monitor));
}

// Developer keys: only for game masters, only with control and shift; they
// open the developer windows, and the preset key cycles the nine screen
// effects, the tenth press restoring normal post-processing.
TEST_F(GmMsgTest, GameMasterKeysOpenTheDeveloperWindowsAndCyclePresets)
{
    const FrameKeyRec sound{36, 0, GM_DEV_MODIFIERS}, text{37, 0, GM_DEV_MODIFIERS};
    const FrameKeyRec plain{36, 0, 0}, preset{GM_DEV_KEY_PRESET, 0, GM_DEV_MODIFIERS};
    auto press = [](const FrameKeyRec& key) {
        FrameOnKeyDown(key);
        FrameOnKeyUp(key);
    };
    AddAgents();
    Create();
    press(sound);
    EXPECT_FALSE(FrameGetChild(m_view, GM_DEV_CHILD_SOUND)); // not a game master
    FrameDestroy(m_view);
    Step();

    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    Create();
    press(plain);
    EXPECT_FALSE(FrameGetChild(m_view, GM_DEV_CHILD_SOUND));
    press(sound);
    press(text);
    EXPECT_TRUE(FrameGetChild(m_view, GM_DEV_CHILD_SOUND));
    EXPECT_TRUE(FrameGetChild(m_view, GM_DEV_CHILD_TEXT));
    // Both stand inside the view, side by side.
    FramePoint viewSize, soundPos, soundSize, textPos, textSize;
    FrameGetGeometry(m_view, nullptr, &viewSize, nullptr, nullptr);
    FrameGetGeometry(FrameGetChild(m_view, GM_DEV_CHILD_SOUND), &soundPos, &soundSize, nullptr,
                     nullptr);
    FrameGetGeometry(FrameGetChild(m_view, GM_DEV_CHILD_TEXT), &textPos, &textSize, nullptr,
                     nullptr);
    for (const auto& [pos, size] : {std::pair{soundPos, soundSize}, std::pair{textPos, textSize}}) {
        EXPECT_GE(pos.y, 0.0f);
        EXPECT_LE(pos.y + size.y, viewSize.y);
        EXPECT_LE(pos.x + size.x, viewSize.x);
    }
    EXPECT_LE(soundPos.x + soundSize.x, textPos.x);
    press(sound);
    Step();
    EXPECT_FALSE(FrameGetChild(m_view, GM_DEV_CHILD_SOUND));

    EXPECT_EQ(GmViewDevGetPreset(), -1);
    for (int i = 0; i < 9; ++i)
        press(preset);
    EXPECT_EQ(GmViewDevGetPreset(), 8);
    press(preset);
    EXPECT_EQ(GmViewDevGetPreset(), -1);
    press(preset);
    EXPECT_EQ(GmViewDevGetPreset(), 0);
    for (int i = 0; i < 9; ++i)
        press(preset);
    EXPECT_EQ(GmViewDevGetPreset(), -1);
}

// The text style window takes its place from the view's dialog form, which
// keeps it right of the view's middle on any screen; the map statistics
// key logs them.
TEST_F(GmMsgTest, TheTextWindowStandsByTheDialogFormAndKey86LogsTheMap)
{
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    AddAgents();
    FrRectComputeScale(1600, 900);
    FrRectResolveAll();
    Create();
    const FrameKeyRec text{37, 0, GM_DEV_MODIFIERS}, stats{86, 0, GM_DEV_MODIFIERS};
    FrameOnKeyDown(text);
    FrameOnKeyUp(text);
    Step();
    const uint32_t window = FrameGetChild(m_view, GM_DEV_CHILD_TEXT);
    ASSERT_TRUE(window);
    FramePoint viewSize, pos, size;
    FrameGetGeometry(m_view, nullptr, &viewSize, nullptr, nullptr);
    FrameGetGeometry(window, &pos, &size, nullptr, nullptr);
    EXPECT_NE(viewSize.x, 1024.0f);
    // Its middle 210 right of and 60 above the view's (y grows upward).
    EXPECT_NEAR(pos.x + size.x / 2, viewSize.x / 2 + 210, 1.0f);
    EXPECT_NEAR(pos.y + size.y / 2, viewSize.y / 2 + 60, 1.0f);
    EXPECT_NEAR(size.x, 404, 1.0f);

    FrameOnKeyDown(stats);
    FrameOnKeyUp(stats);
    EXPECT_EQ(Logged("Map statistics"), 1u);
    EXPECT_EQ(MapGetPref(0), 1u);
    FrameOnKeyDown(stats); // the map's switch back off
    FrameOnKeyUp(stats);
    EXPECT_EQ(MapGetPref(0), 0u);
    FrRectComputeScale(1024, 768);
    FrRectResolveAll();
}

// The prop probe names a model file by its id when its name is a file id's,
// else by the name itself; without a map nothing is hit.
TEST_F(GmMsgTest, ThePropProbeNamesTheModelFileItHits)
{
    char16_t idName[FILE_ID_NAME_CHARS];
    FileIdToName(0x1234, idName);
    EXPECT_EQ(GmViewDevDescribeProp(idName), "Intersection with prop file 0x1234 found");
    EXPECT_EQ(GmViewDevDescribeProp(u"props/tree.mdl"),
              "Intersection with prop file \"props/tree.mdl\" found");

    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    AddAgents();
    Create();
    const FrameKeyRec probe{42, 0, GM_DEV_MODIFIERS};
    FrameOnKeyDown(probe);
    FrameOnKeyUp(probe);
    EXPECT_EQ(Logged("No prop intersection found"), 1u);
}

TEST(DlgDevText, EffectsNameTheirKnownBits)
{
    EXPECT_EQ(DlgDevTextDescribeEffects(0), "    * Effects: 0\n");
    EXPECT_EQ(DlgDevTextDescribeEffects(0x201), "    * Effects: 0x201 (Bold, ?)\n");
    EXPECT_EQ(DlgDevTextDescribeEffects(0x110), "    * Effects: 0x110 (Shadow, Underline)\n");
    EXPECT_EQ(DlgDevTextDescribeEffects(0x400), "    * Effects: 0x400 (?)\n");
}

TEST_F(GmMsgUiTest, SpeechBubblesFollowChannelAndMap)
{
    struct Case
    {
        uint32_t channel;
        bool quietMap;
        bool bubble;
    };
    const uint32_t quiet =
        FindMap([](const ConstMissionClientData& row) { return (row.flags & 0x40000) != 0; });
    ASSERT_LT(quiet, MISSIONS);
    const Case cases[] = {{1, false, true},
                          {11, false, true},
                          {2, false, false},
                          {1, true, false},
                          {11, true, false}};
    for (const Case& c : cases) {
        GmViewRemoveChildren(m_view, GM_RANGE_MONOLOGUE + AGENT + 1);
        MissionCliGetContext()->mapId = c.quietMap ? quiet : 1;
        CharCliChatAgentUi chat{AGENT + 1, c.channel, u"", u"text"};
        Play({{CHAR_UI_MSG_CHAT_AGENT, [&] { return &chat; }}});
        EXPECT_EQ(Bubble(AGENT + 1), c.bubble) << c.channel << " " << c.quietMap;
    }
}

TEST_F(GmMsgUiTest, ATradeStartWhileATradeIsOpenReplacesIt)
{
    ItemCliReset();
    ASSERT_TRUE(ItemCliInventoryCreate(1, false)); // the trade view's gold edit reads it
    GmMsgTradeStartRec first{0, PLAYER + 1};
    Play({{TRADE_UI_MSG_OPENED, [&] { return &first; }}});
    const uint32_t trade = Dialog(GM_DLG_TRADE);
    ASSERT_TRUE(trade);
    EXPECT_TRUE(Dialog(GM_DLG_INVENTORY)); // the local player asked
    EXPECT_FALSE(Shown(GM_CONTROL_BTN_TRADE));

    GmMsgTradeStartRec second{1, PLAYER + 2};
    Play({{TRADE_UI_MSG_OPENED, [&] { return &second; }}});
    EXPECT_TRUE(Dialog(GM_DLG_TRADE));
    EXPECT_NE(Dialog(GM_DLG_TRADE), trade);
    EXPECT_EQ(Logged("while a trade window was open"), 1u);

    // Asking to trade with someone else closes the open trade first, and
    // the character client asks the server (for a living character).
    CharCliChar me(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
    CharCliContextGet()->playerControlledChar = &me;
    uint32_t other = AGENT + 1;
    Play({{GM_MSG_TRADE_WITH, [&] { return &other; }}});
    EXPECT_FALSE(Dialog(GM_DLG_TRADE));
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x47, AGENT + 1}}));
    AgentTimerCancel(&me);
    CharCliContextGet()->playerControlledChar = nullptr;
    ItemCliReset();
}

TEST_F(GmMsgUiTest, TheTradeButtonShowsForAnotherPlayersCharacterOutsideATrade)
{
    AvTargetMsg targets{AGENT + 1, 1, 0, 0, AGENT + 1, 1};
    Play({{AV_MSG_TARGETS, [&] { return &targets; }}});
    EXPECT_TRUE(Shown(GM_CONTROL_BTN_TRADE));
    EXPECT_EQ(AvCalled("AvSetHighlight 22"), 1u);
    targets.primary = AGENT; // oneself
    Play({{AV_MSG_TARGETS, [&] { return &targets; }}});
    EXPECT_FALSE(Shown(GM_CONTROL_BTN_TRADE));
}

TEST_F(GmMsgUiTest, ServerDataOutOfRangeIsLoggedAndDropped)
{
    GmMsgAccountFeatureRec feature{132, 1};
    uint32_t badAgent = GM_AGENT_ID_LIMIT;
    GmMsgSelectRec badSelect{GM_SELECT_FLAG_DBL_CLICK, AGENT + 1}; // double without click
    struct Case
    {
        uint32_t id;
        std::function<void*()> record;
        const char* logged;
    };
    const Case cases[] = {
        {ACCOUNT_UI_MSG_FEATURE, [&] { return &feature; }, "Account feature 132"},
        {GM_MSG_NPC_LINE, nullptr, "without its record (NPC line)"},
        {TRADE_UI_MSG_OPENED, nullptr, "without its record (trade started)"},
        {0x1000000d, [&] { return &badAgent; }, "out of range"},
        {GM_MSG_SELECT_AGENT, [&] { return &badSelect; }, "World selection with flags 0x1"},
    };
    for (const Case& c : cases) {
        const unsigned before = Logged(c.logged);
        FrameBroadcastMessage(c.id, c.record ? c.record() : nullptr, nullptr);
        EXPECT_EQ(Logged(c.logged), before + 1) << std::hex << c.id;
    }
    Step();
    EXPECT_EQ(Called("GmCoreActionRunWorld"), 0u);
}

// A hero's AI mode (the character client's active-hero record) and a search
// listing's request to join (the party search's pair of listings) are no
// notices of the view's: neither puts a line in the chat nor is logged as one.
TEST_F(GmMsgUiTest, AHerosAiModeAndAListingsRequestPutNoLineInTheChat)
{
    const bool created = ChatLogIsCreated();
    if (!created)
        ChatLogCreate();
    auto lines = [] {
        unsigned n = 0, position = 0;
        int32_t type = 0;
        while (ChatLogGetEntry(&position, &type, nullptr))
            ++n;
        return n;
    };
    const unsigned before = lines();
    // Hero 1 as agent 2 in AI mode 1; listing 77 asks the own listing 3.
    CharCliHeroActive hero{1, 2, 0, 1, 0, 0, 0, 0, 0};
    PartySearchPairRec asking{77, 3};
    Play({{CHAR_UI_MSG_HERO_AI_MODE, [&] { return &hero; }},
          {PARTY_UI_MSG_LISTING_ASKING, [&] { return &asking; }}});
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(Logged("Relation notice"), 0u);
    EXPECT_EQ(Logged("disbanded"), 0u);
    if (!created)
        ChatLogDestroy();
}

TEST_F(GmMsgUiTest, PreferenceChangesSetTheViewFlags)
{
    const uint32_t noDouble[2] = {21, 0};
    const uint32_t markers[2] = {90, 1};
    Play({{PREF_MSG_FLAG_CHANGED, [&] { return const_cast<uint32_t*>(noDouble); }},
          {PREF_MSG_FLAG_CHANGED, [&] { return const_cast<uint32_t*>(markers); }}});
    EXPECT_TRUE(s_gmView.flags & GM_VIEW_FLAG_NO_DOUBLE_CLICK_ACTION);
    EXPECT_TRUE(s_gmView.flags & GM_VIEW_FLAG_TARGET_MARKERS_B);
    EXPECT_EQ(AvCalled("AvSetFilterA 8200"), 1u); // M1 of a played map
}

TEST_F(GmMsgUiTest, MessagesForChildrenMakeThemOnDemandAndPassTheRecordOn)
{
    // As long as the longest record here, the feat board's {agent, board}.
    uint32_t word[2] = {5, 5};
    // A completion: the quest-complete window.
    CharCliCompletionUi completion = {nullptr, 0, nullptr, {1}, 0};
    // The score summary's record as the character client passes it on.
    ScoreSummaryRec summary = {0xbf, 1, 2, 0, {u'A'}, {u'B'}};
    struct Case
    {
        uint32_t id;
        uint32_t code; // the child that exists afterwards
        void* record = nullptr; // null: word
    };
    const Case cases[] = {
        {0x10000097, 2},               // credits
        {0x10000152, 8, &completion},  // the quest-complete window
        {0x10000158, GM_CONTROL_SCORE_SUMMARY, &summary},
        {0x10000187, GM_CONTROL_DIALOG_FIRST + uint32_t(GM_DLG_AUTO_TOURN)},
        {CHAR_UI_MSG_OFFER_FEAT_BOARD, GM_CONTROL_DIALOG_FIRST + uint32_t(GM_DLG_FEAT_BOARD)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(FrameGetChild(m_view, c.code)) << std::hex << c.id;
        void* record = c.record ? c.record : word;
        Play({{c.id, [&] { return record; }}, {c.id, [&] { return record; }}});
        EXPECT_TRUE(FrameGetChild(m_view, c.code)) << std::hex << c.id;
    }
    // The party battle window needs the party window.
    Play({{0x100001a3, [&] { return word; }}});
    EXPECT_FALSE(Dialog(GM_DLG_PARTY_BATTLE));
}

TEST_F(GmMsgUiTest, AnErrorLineShowsOverTheViewAndFadesAway)
{
    CommCliCodedTextRec notice{10, TextEncodeId(100)};
    Play({{COMM_UI_MSG_CODED_TEXT, [&] { return &notice; }}});
    EXPECT_FALSE(FrameGetChild(m_view, GM_CONTROL_ERROR_TEXT)); // only errors show

    CommCliCodedTextRec error{7, TextEncodeId(100)};
    Play({{COMM_UI_MSG_CODED_TEXT, [&] { return &error; }}});
    const uint32_t line = FrameGetChild(m_view, GM_CONTROL_ERROR_TEXT);
    ASSERT_TRUE(line);
    // After 1.5 s it fades out over 1.5 s and goes.
    Step(1.4f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(line), 1.0f);
    Step(0.2f);
    Step(0.75f);
    ASSERT_EQ(FrameGetChild(m_view, GM_CONTROL_ERROR_TEXT), line);
    EXPECT_LT(FrameGetOpacity(line), 0.9f);
    Step(1.0f);
    Step();
    EXPECT_FALSE(FrameGetChild(m_view, GM_CONTROL_ERROR_TEXT));

    // A line that is no coded text is dropped.
    const char16_t raw[] = u"plain";
    CommCliCodedTextRec bad{7, raw};
    Play({{COMM_UI_MSG_CODED_TEXT, [&] { return &bad; }}});
    EXPECT_FALSE(FrameGetChild(m_view, GM_CONTROL_ERROR_TEXT));
    EXPECT_EQ(Logged("Error line that is no coded text"), 1u);

    // A refused party request shows its status text there too.
    PartyCliStatusRec party{0, TextEncodeId(100)};
    Play({{PARTY_UI_MSG_REQUEST_STATUS, [&] { return &party; }}});
    EXPECT_TRUE(FrameGetChild(m_view, GM_CONTROL_ERROR_TEXT));
}

TEST_F(GmMsgUiTest, FriendAndGuildPresenceMergeIntoOneNoticeForACharacter)
{
    FriendRecord friendRec = {};
    friendRec.category = FRIEND_CATEGORY_FRIEND;
    friendRec.status = 1;
    std::memcpy(friendRec.friendName, u"Bo", sizeof(u"Bo"));
    std::memcpy(friendRec.characterName, u"Ann Bell", sizeof(u"Ann Bell"));
    FriendUiChanged online{&friendRec, FRIEND_CATEGORY_FRIEND, 0};
    GuildCliMember member = {};
    std::memcpy(member.name, u"ANN BELL", sizeof(u"ANN BELL"));
    member.online = 1;
    GuildCliMemberChangeRec joined{&member, 0, 0};
    Play({{0x10000089, [&] { return &online; }}, {0x100000d8, [&] { return &joined; }}});
    EXPECT_EQ(PersonGetPendingCount(), 1u); // one character, one kind

    // Logging out is a notice of its own; an unknown status is no change.
    friendRec.status = 0;
    FriendUiChanged offline{&friendRec, FRIEND_CATEGORY_FRIEND, 1};
    FriendUiChanged unknown{&friendRec, FRIEND_CATEGORY_FRIEND, FRIEND_STATUS_UNKNOWN};
    Play({{0x10000089, [&] { return &offline; }}, {0x10000089, [&] { return &unknown; }}});
    EXPECT_EQ(PersonGetPendingCount(), 2u);
    PersonUpdate(1.0f);
    EXPECT_EQ(PersonGetPendingCount(), 2u);
    PersonUpdate(1.0f);
    EXPECT_EQ(PersonGetPendingCount(), 0u);

    // A record missing is the sender's fault: logged.
    Play({{0x10000089, nullptr}});
    EXPECT_EQ(Logged("Friend status without its record"), 1u);
}

TEST_F(GmMsgUiTest, UnlockBlurbsShowTheUnlockWithItsPictureAndRepeatItInChat)
{
    Listen(COMM_UI_MSG_CODED_TEXT);
    uint32_t hero[4] = {1, 0, 301100, 0};
    AccountCliPvpSet item = {5, nullptr, nullptr, 1};
    uint32_t mission[2] = {1, 1};
    uint32_t skill[2] = {1, 0};
    struct Case
    {
        uint32_t msgId, kind;
        void* record;
        uint32_t picture; // child code
    };
    const Case cases[] = {
        {0x100000bc, GM_UNLOCK_HERO, hero, GM_UNLOCK_CHILD_DOLL},
        {0x100000be, GM_UNLOCK_ITEM, &item, GM_UNLOCK_CHILD_ITEM_IMAGE},
        {CHAR_UI_MSG_MAP_REACHED, GM_UNLOCK_MISSION, mission, GM_UNLOCK_CHILD_MISSION_IMAGE},
        {0x100000c1, GM_UNLOCK_SKILL, skill, GM_UNLOCK_CHILD_SKILL_IMAGE},
    };
    for (const Case& c : cases) {
        const unsigned chat = Heard(COMM_UI_MSG_CODED_TEXT);
        // Coded texts live until the next step, as the account client's do.
        item.name = TextEncodeId(4100);
        item.description = TextEncodeId(4101);
        Play({{c.msgId, [&] { return c.record; }}});
        Step();
        const uint32_t blurb = UiFrameQueueGetActive();
        ASSERT_TRUE(blurb) << c.kind;
        EXPECT_EQ(FrameGetParent(blurb), FrameGetChild(m_view, 97));
        TArray<char16_t> title;
        CtlTextMlGetCoded(FrameGetChild(blurb, GM_UNLOCK_CHILD_TITLE), &title);
        title.Push(0);
        EXPECT_EQ(std::u16string(title.Ptr()),
                  std::u16string(TextEncodeId(GM_UNLOCK_TITLES[c.kind])));
        EXPECT_EQ(FrameGetUserData(FrameGetChild(blurb, GM_UNLOCK_CHILD_NAME)), c.kind);
        EXPECT_TRUE(FrameGetChild(blurb, GM_UNLOCK_CHILD_DESCRIPTION));
        EXPECT_TRUE(FrameGetChild(blurb, c.picture)) << c.kind;
        EXPECT_GE(GmUnlockBlurbGetLifetime(blurb), GM_UNLOCK_MIN_SECONDS);
        // Shown: the news goes to the chat log once.
        EXPECT_EQ(Heard(COMM_UI_MSG_CODED_TEXT), chat + 1) << c.kind;
        // Fade in, its lifetime and a second more, then the fade out.
        Step(GmUnlockBlurbGetLifetime(blurb) + 1.1f);
        EXPECT_TRUE(FrameGetChild(m_view, 97)) << c.kind;
        Step(1.1f);
        Step();
        EXPECT_FALSE(FrameGetChild(m_view, 97)) << c.kind;
    }
}

TEST_F(GmMsgUiTest, UnlockBlurbsDropWhatTheyCannotShow)
{
    uint32_t mission[2] = {1, 0}; // word 1 zero: no news
    uint32_t hero[4] = {99, 0, 0, 0};
    uint32_t skill[2] = {SKILLS, 0};
    AccountCliPvpSet nameless = {5, nullptr, nullptr, 0};
    Play({{CHAR_UI_MSG_MAP_REACHED, [&] { return mission; }},
          {0x100000bc, [&] { return hero; }},
          {0x100000c1, [&] { return skill; }},
          {0x100000be, [&] { return &nameless; }},
          {0x100000c1, nullptr}});
    EXPECT_FALSE(FrameGetChild(m_view, 97));
    EXPECT_EQ(Logged("for unknown id"), 3u);
    EXPECT_EQ(Logged("without its record"), 1u);
}

TEST_F(GmMsgUiTest, AnUnlockedItemWithoutDescriptionStaysSixSecondsAndADoubleClickEndsIt)
{
    AccountCliPvpSet item = {5, nullptr, nullptr, 1};
    Play({{0x100000be, [&] {
               item.name = TextEncodeId(4100);
               return &item;
           }}});
    const uint32_t blurb = UiFrameQueueGetActive();
    ASSERT_TRUE(blurb);
    EXPECT_FLOAT_EQ(GmUnlockBlurbGetLifetime(blurb), GM_UNLOCK_MIN_SECONDS);
    Step();
    FramePoint size;
    FrameGetGeometry(blurb, nullptr, &size, nullptr, nullptr);
    const FramePoint screen = FrameGetScreenSize();
    FramePoint at = FrameConvertPoint(blurb, FramePoint{size.x / 2, size.y / 2}, 0);
    at = FramePoint{at.x / screen.x, at.y / screen.y}; // mouse events are window fractions
    auto click = [&](uint32_t doubleClick) {
        FrameOnMouseMove(FrameMouseEvent{0, 0, at.x, at.y, 0, 0});
        FrameOnMouseDown(FrameMouseEvent{0, doubleClick, at.x, at.y, 1, 0});
        FrameOnMouseUp(FrameMouseEvent{0, 0, at.x, at.y, 0, 0});
        Step();
    };
    click(0);
    EXPECT_EQ(UiFrameQueueGetActive(), blurb); // a single click leaves it
    click(1);
    EXPECT_FALSE(FrameGetChild(m_view, 97)); // gone without the fade
}

TEST_F(GmMsgUiTest, UsingAnItemAsksWhereItWouldBeDestroyedAndRefusesWhatCannotBeUsed)
{
    struct Case
    {
        uint32_t flags, value;
        std::vector<uint32_t> sent; // item requests at once
        uint32_t confirm;           // 0, 98 or 99
        bool salvage;
    };
    const Case cases[] = {
        {0, 0, {0x78}, 0, false},     // usable: used at once
        {0x800000, 0, {}, 99, false}, // destroys: asks first
        {0x10000, 1498, {}, 0, true}, // not usable: the salvage window
        {0, 1498, {0x76}, 0, false},  // cannot be used: cancelled
    };
    // The salvage kit of the pending salvage.
    const uint32_t kit = 60;
    ItemCliDefinition kitDef;
    kitDef.itemId = kit;
    kitDef.fileId = 0x100 + kit;
    kitDef.type = 29;
    ItemCliDetails kitDetails;
    kitDetails.modifiers = {ItemCodeMake(606, 2)};
    kitDetails.baseName = TextEncodeId(5000);
    kitDetails.quantity = 1;
    ASSERT_TRUE(ItemCliDefine(kitDef, &kitDetails, false));
    uint32_t itemId = 40;
    for (const Case& c : cases) {
        ItemCliDefinition def;
        def.itemId = ++itemId;
        def.fileId = 0x100 + itemId;
        def.type = 2;
        def.flags = c.flags;
        ItemCliDetails details;
        details.baseName = TextEncodeId(5000);
        details.value = c.value;
        details.quantity = 1;
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
        uint32_t pair[2] = {itemId, kit};
        uint32_t use[5] = {1, itemId, 0, 0, 0};
        Play({{0x10000100, [&] { return pair; }}, {0x100000fb, [&] { return use; }}});
        std::vector<uint32_t> ids;
        for (const auto& record : Sent())
            ids.push_back(record[0]);
        EXPECT_EQ(ids, c.sent) << c.flags;
        EXPECT_EQ(FrameGetChild(m_view, 99) != 0, c.confirm == 99) << c.flags;
        EXPECT_EQ(Dialog(GM_DLG_SALVAGE) != 0, c.salvage) << c.flags;
        // What cannot be used says so in the error line.
        EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_ERROR_TEXT) != 0,
                  c.sent == std::vector<uint32_t>{0x76})
            << c.flags;
        if (const uint32_t box = FrameGetChild(m_view, 99)) {
            FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, 0, 0); // confirmed
            ids.clear();
            for (const auto& record : Sent())
                ids.push_back(record[0]);
            EXPECT_EQ(ids, std::vector<uint32_t>{0x77});
            FrameDestroy(box);
        }
        DialogShow(m_view, GM_DLG_SALVAGE, 0);
    }
    // An item the client does not know: logged, the use cancelled.
    uint32_t unknown[5] = {1, 999, 0, 0, 0};
    Play({{0x100000fb, [&] { return unknown; }}});
    EXPECT_EQ(Logged("Use of item 999"), 1u);
    EXPECT_EQ(Sent().size(), 1u);
    ItemCliReset();
}

TEST_F(GmMsgUiTest, TheSkillLogIsHeardOnlyWhileOn)
{
    const bool created = ChatLogIsCreated();
    if (!created)
        ChatLogCreate();
    GmMsgSkillLogRec used{AGENT, 1};
    unsigned position = 0;
    int32_t type = 0;
    uint64_t time = 0;
    auto lines = [&] {
        unsigned n = 0;
        position = 0;
        while (ChatLogGetEntry(&position, &type, &time))
            ++n;
        return n;
    };
    const unsigned before = lines();
    Play({{0x10000025, [&] { return &used; }}});
    EXPECT_EQ(lines(), before);
    GmViewSetSkillLog(m_view, true);
    Play({{0x10000025, [&] { return &used; }}});
    EXPECT_EQ(lines(), before + 1);
    GmViewSetSkillLog(m_view, false);
    Play({{0x10000025, [&] { return &used; }}});
    EXPECT_EQ(lines(), before + 1);
    if (!created)
        ChatLogDestroy();
}

// The game master's examine mode: the chat word toggles it and says so in
// the developer channel; nobody else can switch it; a rebinding of the keys
// keeps it for a game master and ends it for a player who no longer is one.
TEST_F(GmMsgUiTest, ExamineModeIsAGameMastersSwitch)
{
    const bool created = ChatLogIsCreated();
    if (!created)
        ChatLogCreate();
    auto lastLine = [] {
        unsigned position = 0;
        int32_t type = 0, lastType = -1;
        std::u16string last;
        while (const char16_t* text = ChatLogGetEntry(&position, &type, nullptr)) {
            last = text;
            lastType = type;
        }
        return std::make_pair(last, lastType);
    };
    auto examining = [] { return (s_gmView.flags & GM_VIEW_FLAG_EXAMINE) != 0; };
    Play({{0x10000192, nullptr}});
    EXPECT_FALSE(examining()); // not a game master

    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    Play({{0x10000192, nullptr}});
    EXPECT_TRUE(examining());
    auto [line, type] = lastLine();
    EXPECT_NE(line.find(u"Examine mode enabled."), std::u16string::npos);
    EXPECT_EQ(type, 8);
    GmViewOnKeysChanged(m_view);
    EXPECT_TRUE(examining());
    Play({{0x10000192, nullptr}});
    EXPECT_FALSE(examining());
    EXPECT_NE(lastLine().first.find(u"Examine mode disabled."), std::u16string::npos);

    Play({{0x10000192, nullptr}});
    MissionCliGetContext()->playerFlags &= ~PLAYER_FLAG_GAME_MASTER;
    GmViewOnKeysChanged(m_view);
    EXPECT_FALSE(examining());
    if (!created)
        ChatLogDestroy();
}

TEST_F(GmMsgUiTest, HintPopupsSitInTheMiddleOrLowOnTheLeft)
{
    uint32_t hint = 5;
    Play({{0x10000144, [&] { return &hint; }}});
    const uint32_t middle = FrameGetChild(m_view, 270);
    ASSERT_TRUE(middle);
    FramePosition placed;
    FrameGetPosition(middle, &placed);
    FramePoint root;
    FrameGetGeometry(0, nullptr, &root, nullptr, nullptr);
    EXPECT_FLOAT_EQ(placed.left, (root.x - 350) / 2);
    EXPECT_FLOAT_EQ(placed.bottom, (root.y - 128) / 2);
    Play({{0x10000145, [&] { return &hint; }}});
    const uint32_t low = FrameGetChild(m_view, 270);
    ASSERT_TRUE(low);
    FrameGetPosition(low, &placed);
    EXPECT_FLOAT_EQ(placed.left, 25);
    EXPECT_FLOAT_EQ(placed.bottom, root.y - 198);
}

// A challenge the character client adds to the quest log shows its name as a
// notice; one without a name shows nothing, and an announcement of a
// challenge the log lacks, or without its record, is logged and dropped.
TEST_F(GmMsgUiTest, AnAddedChallengeShowsItsNameAsANotice)
{
    Listen(0x100000a0);
    struct
    {
        uint32_t msgId, flags, id;
        char16_t names[3][8];
        uint32_t value;
    } added = {0x4f, 0, 5, {}, 0};
    const std::u16string name = TextEncodeId(100);
    ASSERT_LT(name.size(), 8u);
    std::copy(name.begin(), name.end(), added.names[0]);
    CharCliOnChallengeAdd(&added, nullptr);
    Step();
    EXPECT_EQ(Heard(0x100000a0), 1u);

    added.id = 6;
    added.names[0][0] = 0;
    CharCliOnChallengeAdd(&added, nullptr);
    CharCliChallengeUi unknown = {99, {0, 0, 0, 0}, 877, 0};
    Play({{0x10000149, [&] { return &unknown; }}, {0x10000149, nullptr}});
    EXPECT_EQ(Heard(0x100000a0), 1u);
    EXPECT_EQ(Logged("Challenge 99 announced but not in the quest log"), 1u);
    EXPECT_EQ(Logged("UI message without its record (challenge added)"), 1u);
    CharCliChallengeReset();
}

namespace {

// A decoder that reads the coded string of string 5 with its slots left
// empty as nothing (as the realm's text of it does) and any other as its own
// text; it answers inside the call, as the real one does for cached strings.
void GmmsgTestEmptyNameDecode(const char16_t* coded, FrameTextResultFunc result, void* param)
{
    const std::u16string text = std::u16string(coded) == TextEncodeId(5) ? u"" : coded;
    result(param, text.c_str());
}
void GmmsgTestEmptyNameCancel(FrameTextResultFunc, void*) {}

} // namespace

// A coded name that reads as nothing shows no "Challenge added: " notice with
// a blank where the name belongs; a named one still shows.
TEST_F(GmMsgUiTest, AChallengeWhoseNameReadsAsNothingShowsNoNotice)
{
    FrameSetTextDecoder(GmmsgTestEmptyNameDecode, GmmsgTestEmptyNameCancel);
    struct Restore
    {
        ~Restore()
        {
            FrameSetTextDecoder(nullptr, nullptr);
            CharCliChallengeReset();
        }
    } restore;
    Listen(0x100000a0);
    struct
    {
        uint32_t msgId, flags, id;
        char16_t names[3][8];
        uint32_t value;
    } added = {0x4f, 0, 5, {}, 0};
    for (const auto& [string, notices] : {std::pair{5u, 0u}, std::pair{100u, 1u}}) {
        const std::u16string name = TextEncodeId(string);
        ASSERT_LT(name.size(), 8u);
        std::fill(std::begin(added.names[0]), std::end(added.names[0]), u'\0');
        std::copy(name.begin(), name.end(), added.names[0]);
        CharCliOnChallengeAdd(&added, nullptr);
        Step();
        EXPECT_EQ(Heard(0x100000a0), notices) << "name of string " << string;
        ++added.id;
    }
    EXPECT_EQ(Logged("Challenge 5 has a name that reads as nothing; no notice"), 1u);
}
