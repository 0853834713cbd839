// The agent status bars: the numbers, reachable maximum and arrows of a
// stat, the arrows' art, the HUD bars' clicks and size, and the target frame.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/game/hud/gmbars.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgtga.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tools/content/contenthudart.h"

// Checks the status bars at three levels: the bar computation alone against a table, the arrow art
// decoded to texels, and live frames built over the fixture's agents. For the frames, Status
// creates a bar for an agent id, ClickOn plays the mouse over it, and a selector frame collects
// the selection messages that result. Tests about targets change the manual target first, then
// broadcast 0x10000020, and check the frames only after that.
TEST(GmBarsCompute, NumbersReachableMaximumAndArrows)
{
    // One row: a stat, the three tuning arguments and the four results. As the rows show, the stat
    // holds the filled fraction, the maximum, a rate, the share of the maximum that can be
    // reached, and flags.
    struct Case
    {
        const char* what;
        AvCharStat stat;
        // rateUnit is the number of points one arrow stands for: a rate of 0.01 of 400 is 4
        // points, so 2 arrows at 2 and 12 at 0.33. minShown is the least number a living agent
        // shows: 0.001 of 500 is 0.5, shown as 1 or as 0. scale counts in the row with flag 0x20,
        // where 2048 * 0.8 gives 1638.
        float rateUnit, minShown, scale;
        // value and reachable run to 2048 for a full bar: 0.004 * 2048 is 8.19, kept as 8. With a
        // reachable share of 0.5, a fraction of 0.9 is held to 1024 and the number to 50.
        uint32_t number, value, reachable;
        int32_t arrows;
    };
    // Not-a-number input must not spread: the last row expects an empty fill, no arrows, and
    // minShown as the number.
    const float nan = std::nanf("");
    const Case cases[] = {
        {"0.004 of 500", {0.004f, 500, 0, 1, 0}, 2, 1, 0, 2, 8, 2048, 0},
        {"living at 0.001 of 500", {0.001f, 500, 0, 1, 0}, 2, 1, 0, 1, 2, 2048, 0},
        {"energy may show 0", {0.001f, 500, 0, 1, 0}, 0.33f, 0, 0, 0, 2, 2048, 0},
        {"dead (hidden)", {0, 500, 0, 1, 0x10}, 2, 1, 0, 0, 0, 2048, 0},
        {"health arrows", {1, 400, 0.01f, 1, 0}, 2, 1, 0, 400, 2048, 2048, 2},
        {"energy arrows", {1, 400, 0.01f, 1, 0}, 0.33f, 0, 0, 400, 2048, 2048, 12},
        {"degeneration", {1, 400, -0.01f, 1, 0}, 2, 1, 0, 400, 2048, 2048, -2},
        {"lowered maximum", {0.9f, 100, 0, 0.5f, 0}, 2, 1, 0, 50, 1024, 1024, 0},
        {"drawn at 80 %", {1, 100, 0, 1, 0x20}, 2, 1, 0.8f, 100, 1638, 1638, 0},
        {"a value of no number", {nan, nan, nan, 1, 0}, 2, 1, 0, 1, 0, 2048, 0},
    };
    for (const Case& c : cases) {
        const GmAgentStatusBarValues v =
            GmAgentStatusComputeBar(c.stat, true, c.rateUnit, c.minShown, c.scale);
        EXPECT_EQ(v.number, c.number) << c.what;
        EXPECT_EQ(v.value, c.value) << c.what;
        EXPECT_EQ(v.reachable, c.reachable) << c.what;
        EXPECT_EQ(v.arrows, c.arrows) << c.what;
    }
    // Without the HUD style there are neither numbers nor arrows.
    const GmAgentStatusBarValues plain =
        GmAgentStatusComputeBar({0.5f, 400, 0.01f, 1, 0}, false, 2, 1, 0);
    EXPECT_EQ(plain.number, 0u);
    EXPECT_EQ(plain.arrows, 0);
    // Half of 2048: the fill is computed without the HUD style too.
    EXPECT_EQ(plain.value, 1024u);
}

// The bars cut the rate arrow sheet into two images 10 x 16 from a 32 x 16
// page: the realm's art is that sheet, a light arrow pointing left in the
// first cell and one pointing right in the second, nothing beyond.
TEST(GmBarsArt, TheRateArrowSheetHoldsALeftAndARightArrow)
{
    const unsigned w = CONTENT_HUD_RATE_ARROW_WIDTH, h = CONTENT_HUD_RATE_ARROW_HEIGHT;
    // Stays empty when no built file has the wanted id, which the check after the loop turns into
    // a failure.
    std::vector<uint8_t> argb;
    ImgDims dims{};
    for (const ContentArtFile& file : ContentArtBuild()) {
        if (file.fileId != CONTENT_HUD_RATE_ARROWS)
            continue;
        uint32_t format = 0, levels = 0;
        // Probed before reading because the size found here sets the buffer's length, and the 4
        // bytes per texel hold only for the format checked next.
        ASSERT_TRUE(
            ImgTgaProbe(file.bytes.data(), uint32_t(file.bytes.size()), &format, &dims, &levels));
        ASSERT_EQ(format, uint32_t(GR_FORMAT_ARGB8888));
        argb.resize(size_t(dims.x) * dims.y * 4);
        uint8_t* bits[1] = {argb.data()};
        ImgTgaRead(file.bytes.data(), uint32_t(file.bytes.size()), format, dims, 1, bits, nullptr);
    }
    ASSERT_FALSE(argb.empty());
    ASSERT_EQ(dims.x, 32u);
    ASSERT_EQ(dims.y, h);
    // Light, opaque texels: the arrow's body.
    auto light = [&](unsigned x, unsigned y) {
        const uint8_t* p = &argb[(size_t(y) * dims.x + x) * 4]; // B, G, R, A
        // Red alone stands for brightness. A texel that is dark or partly clear does not count, so
        // an outline or a soft edge would not shift the mean.
        return p[3] == 0xFF && p[2] > 200;
    };
    // The mean column of the body on a row of a cell (-1: none there).
    auto column = [&](unsigned cell, unsigned y) {
        float sum = 0;
        unsigned n = 0;
        for (unsigned x = cell * w; x < cell * w + w; ++x)
            if (light(x, y)) {
                // Counted from the cell's own left edge, so both cells give columns 0 to 9 and can
                // be judged by the same distances.
                sum += float(x - cell * w);
                ++n;
            }
        // The -1 of an empty row fails the ASSERT_GE checks below; a mean of 0 would pass for a
        // real column.
        return n ? sum / float(n) : -1.0f;
    };
    for (unsigned cell = 0; cell < 2; ++cell) {
        SCOPED_TRACE(cell);
        // Rows 8, 2 and 13 of the 16: the middle, and one row near each end that still lies inside
        // the arrow.
        const float middle = column(cell, h / 2), top = column(cell, 2),
                    bottom = column(cell, h - 3);
        ASSERT_GE(middle, 0.0f);
        ASSERT_GE(top, 0.0f);
        ASSERT_GE(bottom, 0.0f);
        // The tip in the middle row, towards the arrow's side.
        if (cell == 0) {
            // The gap must exceed 3 of the cell's 10 columns, so an upright bar, whose means are
            // equal on all three rows, fails.
            EXPECT_LT(middle + 3, top);
            EXPECT_LT(middle + 3, bottom);
        } else {
            EXPECT_GT(middle, top + 3);
            EXPECT_GT(middle, bottom + 3);
        }
    }
    // Columns 20 to 31 belong to neither cell; byte 3 of a texel is its alpha.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 2 * w; x < dims.x; ++x)
            EXPECT_EQ(argb[(size_t(y) * dims.x + x) * 4 + 3], 0) << x << "," << y;
}

// Fixture for the live frames: it adds a selection recorder, bar styles and a click to the message
// fixture.
class GmBarsTest : public GmMsgTest
{
  protected:
    static constexpr uint32_t OTHER = AGENT + 1;
    // Each HUD style shows a single stat, so a frame made with it has one bar and lacks the child
    // of the other stat.
    static constexpr uint32_t HUD_HEALTH =
        AGENT_STATUS_STYLE_HUD | AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_HUD_GEOMETRY;
    static constexpr uint32_t HUD_ENERGY =
        AGENT_STATUS_STYLE_HUD | AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_HUD_GEOMETRY;

    // The recorded selections sit in a function static and outlast a test, so they are emptied
    // here. The selector registers for the selection message, which is how a click on a bar
    // reaches the recorder.
    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        Selections().clear();
        m_selector = FrameCreate(0, 0, 901, SelectorProc, nullptr, u"Selector");
        FrameRegisterMessage(m_selector, GM_MSG_SELECT_AGENT);
    }
    // Undoes SetUp in reverse: the selector goes while the base fixture still stands.
    void TearDown() override
    {
        FrameDestroy(m_selector);
        GmMsgTest::TearDown();
    }

    // The agent id itself travels in the pointer-sized create parameter, so 0 means no agent. Each
    // bar is placed at the same spot, and the caller destroys it.
    static uint32_t Status(uint32_t styles, uint32_t agent)
    {
        const uint32_t frame = FrameCreate(0, styles, 902, AgentStatusBarProc,
                                           reinterpret_cast<void*>(uintptr_t(agent)), u"Status");
        FrameSetRect(frame, FramePoint{100, 100}, FramePoint{248, 16});
        return frame;
    }

    // A click at the middle of the frame.
    void ClickOn(uint32_t frame, uint32_t modifiers)
    {
        FramePoint pos, size;
        FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
        const FramePoint screen = FrameGetScreenSize();
        // Mouse events carry positions as fractions of the screen. A bar at 100 with a width of
        // 248 has its centre at 224, which is then divided by the screen's width.
        const float x = (pos.x + size.x / 2) / screen.x, y = (pos.y + size.y / 2) / screen.y;
        // The move brings the pointer over the frame before the press and the release; the
        // modifiers go along with all three events.
        FrameOnMouseMove(FrameMouseEvent{0, 0, x, y, 0, modifiers});
        FrameOnMouseDown(FrameMouseEvent{0, 0, x, y, 1, modifiers});
        FrameOnMouseUp(FrameMouseEvent{0, 0, x, y, 0, modifiers});
    }

    // Static because SelectorProc is static and has no fixture object to write to.
    static std::vector<GmMsgSelectRec>& Selections()
    {
        static std::vector<GmMsgSelectRec> s_selections;
        return s_selections;
    }

    uint32_t m_selector = 0;

  private:
    static int32_t SelectorProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId == GM_MSG_SELECT_AGENT) {
            // Copied by value, so a test can read the record after the sender's own is gone.
            Selections().push_back(*static_cast<const GmMsgSelectRec*>(msg));
            return 0;
        }
        return FrameCallBaseProc(hdr, msg, out);
    }
};

TEST_F(GmBarsTest, HudBarsShowTheAgentsStatAndSelectOnClick)
{
    const uint32_t health = Status(HUD_HEALTH, AGENT);
    const uint32_t energy = Status(HUD_ENERGY, AGENT);
    // Status puts both bars in one place. Moved to 400, the energy bar lies past the health bar's
    // end at 348, and each click meets one bar.
    FrameSetRect(energy, FramePoint{400, 100}, FramePoint{248, 16});
    const uint32_t healthBar = FrameGetChild(health, AGENT_STATUS_CHILD_HEALTH);
    ASSERT_TRUE(healthBar);
    EXPECT_FALSE(FrameGetChild(health, AGENT_STATUS_CHILD_ENERGY));
    EXPECT_FALSE(FrameGetChild(health, AGENT_STATUS_CHILD_NAME));
    EXPECT_FALSE(FrameGetChild(health, AGENT_STATUS_CHILD_DOT));
    ASSERT_TRUE(FrameGetChild(energy, AGENT_STATUS_CHILD_ENERGY));
    Step();
    EXPECT_EQ(CtlProgressGetMax(healthBar), AGENT_STATUS_BAR_RANGE);
    EXPECT_EQ(CtlProgressGetCurrent(healthBar), AGENT_STATUS_BAR_RANGE);

    Step();
    ClickOn(health, 0);
    ClickOn(energy, 1);
    ASSERT_EQ(Selections().size(), 2u);
    // The plain click gives 6 and the one with modifier 1 gives 7, so the two differ in bit 0
    // alone.
    EXPECT_EQ(Selections()[0].flags, 6u);
    EXPECT_EQ(Selections()[0].id, AGENT);
    EXPECT_EQ(Selections()[1].flags, 7u);

    // Without an agent the bar is empty.
    FrameSendMessage(health, AGENT_STATUS_MSG_SET_AGENT, nullptr, nullptr);
    // Read without a step in between: the message itself must empty the bar.
    EXPECT_EQ(CtlProgressGetCurrent(healthBar), 0u);
    FrameDestroy(health);
    FrameDestroy(energy);
}

// Each bar shows the agent's stat; without an agent, or while the status is
// disabled, it is empty, but for the health bar of a status styled to be
// full without one.
TEST_F(GmBarsTest, BarsAreEmptyWithoutALiveAgentOrWhileDisabled)
{
    const uint32_t BOTH = AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY;
    const uint32_t FULL = BOTH | AGENT_STATUS_STYLE_FULL_WITHOUT_AGENT;
    const uint32_t RANGE = AGENT_STATUS_BAR_RANGE;
    struct Case
    {
        const char* what;
        uint32_t styles, agent;
        bool enabled;
        uint32_t health, energy;
    };
    // AGENT + 7 is an id with no agent behind it. The full style fills health but not energy, and
    // the last row settles the clash of the two rules: disabling wins, so health is 0 there as
    // well.
    const Case cases[] = {
        {"live agent", BOTH, AGENT, true, RANGE, RANGE},
        {"no agent", BOTH, 0, true, 0, 0},
        {"agent gone", BOTH, AGENT + 7, true, 0, 0},
        {"no agent, full style", FULL, 0, true, RANGE, 0},
        {"disabled", BOTH, AGENT, false, 0, 0},
        {"disabled, full style", FULL, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t frame = Status(c.styles, c.agent);
        // The flag travels as 0 or 1 in the message pointer itself, not as an address.
        FrameSendMessage(frame, AGENT_STATUS_MSG_ENABLE,
                         reinterpret_cast<void*>(uintptr_t(c.enabled)), nullptr);
        Step();
        const uint32_t health = FrameGetChild(frame, AGENT_STATUS_CHILD_HEALTH);
        const uint32_t energy = FrameGetChild(frame, AGENT_STATUS_CHILD_ENERGY);
        ASSERT_TRUE(health && energy);
        EXPECT_EQ(CtlProgressGetCurrent(health), c.health);
        EXPECT_EQ(CtlProgressGetCurrent(energy), c.energy);
        FrameDestroy(frame);
    }
}

TEST_F(GmBarsTest, SizeFollowsTheHudGeometryAndTheBars)
{
    struct Case
    {
        uint32_t styles;
        FramePoint proposed, answer;
    };
    // In the HUD rows the short side gets at most 2/25 of the long one: 250 allows 20 and 300
    // allows 24, while 20 beside 300 is kept and 2 is raised to 4. Without the HUD geometry the
    // height depends on the bars: 22 for one, and 12 more for the second.
    const Case cases[] = {
        {HUD_HEALTH, {250, 40}, {250, 20}},
        {HUD_HEALTH, {250, 2}, {250, 4}},
        {HUD_HEALTH, {20, 300}, {20, 300}},
        {HUD_HEALTH, {30, 300}, {24, 300}},
        {AGENT_STATUS_STYLE_SHOW_HEALTH, {250, 40}, {250, 22}},
        {AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY, {250, 40}, {250, 34}},
    };
    for (const Case& c : cases) {
        const uint32_t frame = Status(c.styles, AGENT);
        const FramePoint size = FrameMeasure(frame, c.proposed);
        EXPECT_EQ(size.x, c.answer.x) << std::hex << c.styles;
        EXPECT_EQ(size.y, c.answer.y) << std::hex << c.styles;
        FrameDestroy(frame);
    }
}

TEST_F(GmBarsTest, TargetFrameShowsTheManualTargetAndClearsIt)
{
    const uint32_t target = FrameCreate(0, 0, 903, TargetProc, nullptr, u"Target");
    const uint32_t status = FrameGetChild(target, GM_TARGET_CHILD_STATUS);
    const uint32_t clear = FrameGetChild(target, GM_TARGET_CHILD_CLEAR);
    ASSERT_TRUE(status && clear);
    // The status child exists from the start and is merely hidden while there is no target.
    EXPECT_FALSE(FrameIsShown(status));

    AvSetManualTarget(OTHER);
    const uint32_t selection[4] = {OTHER, 0, 0, 0};
    FrameBroadcastMessage(0x10000020, const_cast<uint32_t*>(selection), nullptr);
    EXPECT_TRUE(FrameIsShown(status));
    EXPECT_TRUE(FrameIsShown(clear));
    // Drawn: the lock button asks whether it is pushed.
    FrameSetRect(target, FramePoint{100, 100}, FramePoint{248, 40});
    Step();

    // Forgets the calls made so far, so the count of 1 below belongs to the clear button alone.
    AvRecordClear();
    // Notifies the parent as the button would, without going through the mouse.
    FrameNotifyParent(clear, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(AvCalled("AvSetManualTarget 0"), 1u);
    // The record still names OTHER, yet the status hides: the frame goes by the manual target,
    // which the click has set to 0.
    FrameBroadcastMessage(0x10000020, const_cast<uint32_t*>(selection), nullptr);
    EXPECT_FALSE(FrameIsShown(status));
    FrameDestroy(target);
}

TEST_F(GmBarsTest, TargetFrameNamesTheSelectedAgent)
{
    // A guard whose name the server gave as coded text.
    CharCliContext* chars = CharCliContextGet();
    // The records are indexed by agent id, so the array needs OTHER + 1 entries for OTHER to have
    // one.
    chars->agentRecs.resize(OTHER + 1);
    chars->agentRecs[OTHER].name = TextEncode(5, TEXT_PARAM_LITERAL_1, u"Ward", TEXT_PARAM_END);
    chars->agentRecs[OTHER].named = true;
    const uint32_t target = FrameCreate(0, 0, 903, TargetProc, nullptr, u"Target");
    FrameSetRect(target, FramePoint{100, 100}, FramePoint{248, 40});
    AvSetManualTarget(OTHER);
    const uint32_t selection[4] = {OTHER, 0, 0, 0};
    FrameBroadcastMessage(0x10000020, const_cast<uint32_t*>(selection), nullptr);
    // Several steps, so that the name can be decoded and the bar can lay itself out around it.
    for (int i = 0; i < 4; ++i)
        Step();

    // The name reads in full inside the bar once its text is decoded.
    const uint32_t status = FrameGetChild(target, GM_TARGET_CHILD_STATUS);
    const uint32_t name = FrameGetChild(status, AGENT_STATUS_CHILD_NAME);
    ASSERT_TRUE(name);
    const uint32_t text = FrameGetChild(name, 0);
    // (The tests' decoder hands the coded text back as it is.)
    TArray<char16_t> decoded;
    CtlTextMlGetText(text, &decoded);
    EXPECT_EQ(std::u16string(decoded.Ptr()), std::u16string(CharCliAgentGetName(OTHER)));
    FramePoint pos, size, statusPos, statusSize;
    FrameGetGeometry(name, &pos, &size, nullptr, nullptr);
    FrameGetGeometry(status, &statusPos, &statusSize, nullptr, nullptr);
    // The size the text needs when nothing limits it. A label smaller than this would cut the
    // name; one reaching past the status's left or right edge would leave the bar.
    const FramePoint wanted = FrameMeasureUnbounded(text);
    EXPECT_GT(wanted.x, 0.0f);
    EXPECT_GE(size.x, wanted.x);
    EXPECT_GE(size.y, wanted.y);
    EXPECT_GE(pos.x, statusPos.x);
    EXPECT_LE(pos.x + size.x, statusPos.x + statusSize.x);

    // A longer name gets a wider place.
    chars->agentRecs[OTHER].name =
        TextEncode(5, TEXT_PARAM_LITERAL_1, u"Ward Captain", TEXT_PARAM_END);
    // Goes to no agent and back to OTHER so that the status takes up the changed name; nothing
    // else here tells it of the change.
    FrameSendMessage(status, AGENT_STATUS_MSG_SET_AGENT, nullptr, nullptr);
    FrameSendMessage(status, AGENT_STATUS_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(OTHER)),
                     nullptr);
    for (int i = 0; i < 4; ++i)
        Step();
    FramePoint longer;
    FrameGetGeometry(name, &pos, &longer, nullptr, nullptr);
    EXPECT_GT(longer.x, size.x);
    FrameDestroy(target);
    // The records belong to the character client's context and not to the fixture, so the test
    // removes its own.
    chars->agentRecs.clear();
}

TEST_F(GmBarsTest, InAnOutpostAnotherSelectionKeepsTheHighlight)
{
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    const uint32_t first =
        Status(AGENT_STATUS_STYLE_TARGET_LOOK | AGENT_STATUS_STYLE_SHOW_HEALTH, AGENT);
    const uint32_t second =
        Status(AGENT_STATUS_STYLE_TARGET_LOOK | AGENT_STATUS_STYLE_SHOW_HEALTH, OTHER);
    // An empty record will do, since the manual target set before each broadcast decides the
    // highlight.
    const uint32_t none[4] = {};
    AvSetManualTarget(AGENT);
    FrameBroadcastMessage(0x10000020, const_cast<uint32_t*>(none), nullptr);
    // AGENT was highlighted by the first broadcast; this second target is what would take the
    // highlight away outside an outpost.
    AvSetManualTarget(OTHER);
    FrameBroadcastMessage(0x10000020, const_cast<uint32_t*>(none), nullptr);
    // Both names keep the targeted colour.
    for (uint32_t frame : {first, second}) {
        EXPECT_EQ(AgentLabelGetColor(FrameGetChild(frame, AGENT_STATUS_CHILD_NAME)), 0xFFFFEB46u);
    }
    // In a game map the highlight follows the selection.
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    FrameBroadcastMessage(0x10000020, const_cast<uint32_t*>(none), nullptr);
    // The manual target is still OTHER, so the bar of AGENT falls back to white.
    EXPECT_EQ(AgentLabelGetColor(FrameGetChild(first, AGENT_STATUS_CHILD_NAME)), 0xFFFFFFFFu);
    FrameDestroy(first);
    FrameDestroy(second);
}

// A name text sent to the bar reaches its name label whole: the pointer is
// not cut to 32 bits on the way.
TEST_F(GmBarsTest, ANameTextSentToTheBarReachesItsLabel)
{
    // Style 0 asks for neither stat, yet the name label is there.
    const uint32_t status = Status(0, AGENT);
    Step();
    const uint32_t label = FrameGetChild(status, AGENT_STATUS_CHILD_NAME);
    ASSERT_TRUE(label);
    const std::u16string coded = TextEncode(50496, TEXT_PARAM_LITERAL_1, u"Koss", TEXT_PARAM_END);
    FrameSendMessage(status, AGENT_STATUS_MSG_SET_NAME_TEXT, const_cast<char16_t*>(coded.c_str()),
                     nullptr);
    TArray<char16_t> shown;
    CtlTextMlGetCoded(FrameGetChild(label, 0), &shown);
    // Checked before the pointer is used, as an empty array holds no text to build a string from.
    ASSERT_TRUE(shown.Count());
    EXPECT_EQ(std::u16string(shown.Ptr()), coded);
    FrameDestroy(status);
}
