// The character doll over the placeholder player model of the model writer:
// zoom bounds, view requests that wait for the model, views over other
// views, weapons-only plain models and the background spring.
#include "game/ui/game/appearance/gmdoll.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "tests/base/rtl/logcapture.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "game/item/itemcli.h"
#include "game/item/itemclireset.h"
#include "tests/game/composite/compositetest.h"
#include "tests/game/ui/uitest.h"
#include "tools/modeltool/modelpregame.h"

#include <cmath>

namespace {

const uint32_t GMDOLL_TEST_SWORD = 101;
const uint32_t GMDOLL_TEST_ARMOUR = 102;
const uint32_t GMDOLL_TEST_VIEW_HEAD = 2; // framed on the model's second keyed point
const uint32_t GMDOLL_TEST_VIEW_FITTED = 3; // its field of view fitted to the model

} // namespace

class GmDollTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        DefineItem(GMDOLL_TEST_SWORD, 2);
        DefineItem(GMDOLL_TEST_ARMOUR, 4);
    }
    void TearDown() override
    {
        if (m_doll)
            FrameDestroy(m_doll);
        Step();
        ItemCliReset();
        CompositeDataClear();
        UiTest::TearDown();
    }

    static void DefineItem(uint32_t id, uint8_t type)
    {
        ItemCliDefinition def;
        def.itemId = id;
        def.fileId = 0x100 + id;
        def.type = type;
        ItemCliDetails details;
        details.baseName = TextEncodeId(5000);
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
    }

    static void PutPlayerModel()
    {
        const MwFile player = MwMakePregamePlayer();
        for (const MwContentFile& file : MwMakePregameContent()) {
            if (file.fileId != MW_PREGAME_PLAYER_FILE)
                continue;
            unsigned error = 0;
            HFile out = FileOpenStream(nullptr, file.fileId, 0, FILE_OPEN_WRITE, &error);
            ASSERT_TRUE(out) << error;
            FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
            HandleClose(out);
        }
        (void)player;
    }

    void Create(uint32_t styles = 0)
    {
        m_doll = FrameCreate(0, styles, 3, GmDollProc, nullptr, u"Doll");
        ASSERT_TRUE(m_doll);
        FrameSetRect(m_doll, FramePoint{100, 100}, FramePoint{300, 400});
    }

    void Dress(uint32_t appearance = 0)
    {
        FrameSendMessage(m_doll, GM_DOLL_MSG_APPEARANCE, &appearance, nullptr);
    }

    void View(uint32_t kind, bool immediate)
    {
        GmDollViewRequest rec = {kind, immediate ? 1u : 0u};
        FrameSendMessage(m_doll, GM_DOLL_MSG_VIEW, &rec, nullptr);
    }

    // Turning and the wheel are allowed as a window asks for them.
    void AllowMouse(uint32_t view)
    {
        GmDollRotate rec = {1, 0, view};
        FrameSendMessage(m_doll, GM_DOLL_MSG_ROTATE, &rec, nullptr);
    }

    // The mouse over the middle of the doll (fractions of the screen).
    static FrameMouseEvent Over()
    {
        FrameMouseEvent evt = {};
        evt.x = 250.0f / 1024;
        evt.y = 300.0f / 768;
        return evt;
    }

    void Wheel(int32_t steps)
    {
        FrameMouseEvent evt = Over();
        FrameOnMouseMove(evt);
        evt.button = steps;
        FrameOnMouseWheel(evt);
    }

    // A drag by (dx, dy) frame units with the button held.
    void Drag(float dx, float dy, int32_t button = 0)
    {
        FrameMouseEvent evt = Over();
        FrameOnMouseMove(evt);
        evt.button = button;
        evt.buttonState = 1u << button;
        FrameOnMouseDown(evt);
        FrameMouseEvent delta = evt;
        const FramePoint screen = FrameGetScreenSize();
        delta.x = dx / screen.x;
        delta.y = dy / screen.y;
        FrameOnMouseDelta(delta);
        evt.buttonState = 0;
        FrameOnMouseUp(evt);
    }

    void Equip(unsigned slot, uint32_t item)
    {
        GmDollEquip rec = {item, 0, 0};
        FrameSendMessage(m_doll, GM_DOLL_MSG_EQUIP, &rec, reinterpret_cast<void*>(uintptr_t(slot)));
    }

    GmDollState State() const
    {
        GmDollState state;
        EXPECT_TRUE(GmDollGetState(m_doll, &state));
        return state;
    }

    uint32_t m_doll = 0;
};

TEST_F(GmDollTest, ZoomStaysWithinItsBoundsAndTheWholeBodyIgnoresIt)
{
    PutPlayerModel();
    Create();
    Dress();
    AllowMouse(GMDOLL_TEST_VIEW_HEAD);
    Step();
    ASSERT_TRUE(State().modelReady);
    // The whole-body view neither zooms by wheel nor by vertical drags.
    Wheel(300);
    Drag(0, 400);
    EXPECT_EQ(State().zoom, 0.0f);
    EXPECT_EQ(State().fov, GM_DOLL_FOV);

    View(GMDOLL_TEST_VIEW_HEAD, true);
    EXPECT_EQ(State().viewKind, GMDOLL_TEST_VIEW_HEAD);
    Wheel(200); // 2 * 200 * 0.001 = 0.4
    EXPECT_NEAR(State().zoom, 0.4f, 1e-5f);
    EXPECT_NEAR(State().fov, GM_DOLL_FOV + (0.53f - GM_DOLL_FOV) * 0.4f, 1e-5f);
    Wheel(5000);
    EXPECT_EQ(State().zoom, 1.0f);
    EXPECT_NEAR(State().fov, 0.53f, 1e-5f);
    Drag(0, -9000);
    EXPECT_EQ(State().zoom, 0.0f);

    // A horizontal drag turns the doll; with the right button it does not.
    const float yaw = State().yaw;
    Drag(100, 0);
    EXPECT_NEAR(State().yaw, yaw - 0.2f, 1e-5f);
    Drag(100, 0, 1);
    EXPECT_NEAR(State().yaw, yaw - 0.2f, 1e-5f);
}

TEST_F(GmDollTest, AViewRequestWaitsForTheModel)
{
    // The model's file is missing: nothing is drawn and the request waits.
    Create();
    Dress();
    View(GMDOLL_TEST_VIEW_HEAD, true);
    Step();
    Step();
    EXPECT_FALSE(State().modelReady);
    EXPECT_EQ(State().pendingKind, GMDOLL_TEST_VIEW_HEAD);
    EXPECT_EQ(State().viewKind, GM_DOLL_VIEW_NONE);
    FrameDestroy(m_doll);
    Step();

    // With the file the request made before the first frame is applied on
    // it.
    PutPlayerModel();
    Create();
    Dress();
    View(GMDOLL_TEST_VIEW_HEAD, true);
    EXPECT_EQ(State().viewKind, GM_DOLL_VIEW_NONE);
    Step();
    EXPECT_TRUE(State().modelReady);
    EXPECT_EQ(State().viewKind, GMDOLL_TEST_VIEW_HEAD);
    EXPECT_EQ(State().pendingKind, GM_DOLL_VIEW_NONE);
    EXPECT_EQ(State().zoom, 0.0f); // one request picks the view
    FrameDestroy(m_doll);
    Step();

    // The same view asked for twice before the load zooms in on it, as the
    // second request does on a loaded model.
    Create();
    Dress();
    View(GMDOLL_TEST_VIEW_HEAD, true);
    View(GMDOLL_TEST_VIEW_HEAD, true);
    Step();
    EXPECT_EQ(State().viewKind, GMDOLL_TEST_VIEW_HEAD);
    EXPECT_EQ(State().zoom, 1.0f);
}

// The head-and-shoulders view sizes its field to the stretch from the
// model's head point up to its top (up is -z): the placeholder player's
// point stands 2 units above its feet (the view aims 0.1 lower), 68 below
// its top.
TEST_F(GmDollTest, TheFittedViewSpansFromThePointToTheTop)
{
    PutPlayerModel();
    Create();
    Dress();
    Step();
    ASSERT_TRUE(State().modelReady);
    View(GMDOLL_TEST_VIEW_FITTED, true);
    View(GMDOLL_TEST_VIEW_FITTED, true);
    EXPECT_EQ(State().zoom, 1.0f);
    Step();
    EXPECT_NEAR(State().fov, 2 * std::atan(0.7f * (70 - 2.1f) / 110), 1e-3f);
}

TEST_F(GmDollTest, TheBodyViewOverAZoomedViewDropsTheZoom)
{
    PutPlayerModel();
    Create();
    Dress();
    AllowMouse(GMDOLL_TEST_VIEW_HEAD);
    Step();
    View(GMDOLL_TEST_VIEW_HEAD, true);
    View(GMDOLL_TEST_VIEW_HEAD, true); // the same view again zooms in
    EXPECT_EQ(State().zoom, 1.0f);
    View(GM_DOLL_VIEW_BODY, false);
    EXPECT_EQ(State().wantedZoom, 0.0f);
    EXPECT_EQ(State().viewKind, GMDOLL_TEST_VIEW_HEAD);
    // Below 0.9 the zoom is kept.
    Wheel(-100);
    const float zoom = State().zoom;
    ASSERT_LT(zoom, 0.9f);
    View(GM_DOLL_VIEW_BODY, false);
    EXPECT_EQ(State().wantedZoom, zoom);
}

TEST_F(GmDollTest, APlainModelCarriesWeaponsOnly)
{
    PutPlayerModel();
    const float origin[3] = {0, 0, 0};
    HModel source = CompositeLoadModelFile(MW_PREGAME_PLAYER_FILE, origin, 0);
    ASSERT_TRUE(source);
    Create();
    GmDollModel rec = {source};
    FrameSendMessage(m_doll, GM_DOLL_MSG_SET_MODEL, &rec, nullptr);
    HandleClose(source);
    Equip(0, GMDOLL_TEST_SWORD);
    Equip(2, GMDOLL_TEST_ARMOUR);
    GmDollState state = State();
    ASSERT_TRUE(state.hasBasic);
    EXPECT_FALSE(state.hasComposite);
    EXPECT_EQ(CompositeGetSlotItem(state.compositeBasic, 0), GMDOLL_TEST_SWORD);
    EXPECT_EQ(CompositeGetSlotItem(state.compositeBasic, 2), 0u);
    EXPECT_EQ(state.items[2], GMDOLL_TEST_ARMOUR); // kept for a player composite
    // The appearance is not a plain model's.
    Dress(5);
    EXPECT_FALSE(State().hasComposite);

    // Without the model the doll dresses a player composite again, armour
    // and all.
    FrameSendMessage(m_doll, GM_DOLL_MSG_SET_MODEL, nullptr, nullptr);
    Dress();
    state = State();
    ASSERT_TRUE(state.hasComposite);
    EXPECT_EQ(CompositeGetSlotItem(state.compositeBasic, 2), GMDOLL_TEST_ARMOUR);
    EXPECT_EQ(CompositeGetSlotItem(state.compositeBasic, 0), GMDOLL_TEST_SWORD);
}

// Over content with player assets the doll shows a full player composite
// with only the parts of its stored parts mask; a mask of 0 keeps them all.
TEST_F(GmDollTest, APlayerCompositeShowsThePartsMask)
{
    CompositeTestWriteContent(nullptr);
    CompositeTestWriteLate(nullptr);
    Create();
    const auto mask = [this](uintptr_t parts) {
        CompositeTestGetTrace()->Start();
        FrameSendMessage(m_doll, GM_DOLL_MSG_PART_MASK, reinterpret_cast<void*>(parts), nullptr);
    };
    const auto pieces = []() {
        CompositeProcessPending();
        CompositeTestGetTrace()->Stop();
        const auto geometry = CompositeTestGetTrace()->Of(COMPOSITE_TRACE_GEOMETRY);
        return geometry.empty() ? 0u : geometry.back().a;
    };
    mask(0xF0); // stored before there is a composite
    Dress(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION));
    CompositeSummary summary = {};
    EXPECT_TRUE(CompositeGetSummary(State().compositeBasic, &summary));
    EXPECT_EQ(pieces(), 3u); // components 4, 5 and 6 of the six
    mask(0xFF);
    EXPECT_EQ(pieces(), 6u);
    // No mask (the agent doll's plain view) shows the whole body.
    mask(0xF0);
    EXPECT_EQ(pieces(), 3u);
    mask(0);
    EXPECT_EQ(pieces(), 6u);
}

// A pinned doll says when its figure first shows, once; until then
// nothing moves, so that the figure's turn and background start on the
// frame it shows, however long its file took.
TEST_F(GmDollTest, APinnedDollSaysWhenItsFigureShows)
{
    CLogCapture log;
    Create(DOLL_STYLE_BACKGROUND);
    GmDollSetPin(m_doll, "test preview");
    Dress(); // the model's file is missing
    Step();
    Step();
    EXPECT_EQ(log.Count("Figure shown"), 0u);
    EXPECT_EQ(State().backAngle, 0.0f);
    FrameDestroy(m_doll);
    Step();

    PutPlayerModel();
    Create(DOLL_STYLE_BACKGROUND);
    GmDollSetPin(m_doll, "test preview");
    Dress();
    Step();
    Step();
    EXPECT_EQ(log.Count("Figure shown: test preview"), 1u);
    EXPECT_GT(State().backAngle, 0.0f);
}

TEST_F(GmDollTest, TheBackgroundColourFollowsItsTarget)
{
    PutPlayerModel();
    Create(DOLL_STYLE_BACKGROUND);
    Dress();
    GmDollColor red = {200, 0, 0, 255};
    FrameSendMessage(m_doll, GM_DOLL_MSG_BACK_COLOR, &red, nullptr);
    Step();
    const float first = State().backColor[0];
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 200.0f);
    for (int i = 0; i < 120; ++i)
        Step();
    EXPECT_NEAR(State().backColor[0], 200.0f, 1.0f);
    EXPECT_GT(State().backAngle, 0.0f);
    // Immediate: the colour jumps.
    GmDollColor blue = {0, 0, 90, 255};
    FrameSendMessage(m_doll, GM_DOLL_MSG_BACK_COLOR, &blue, &blue);
    EXPECT_EQ(State().backColor[2], 90.0f);
}

// A doll in a window stands over the world: before its model is drawn the
// depth buffer is cleared (within the doll's viewport), whatever its
// styles, or the world's depth left there hides the model; the colour is
// cleared to opaque black only with DOLL_STYLE_CLEAR.
TEST_F(GmDollTest, TheDepthIsClearedBeforeTheModel)
{
    PutPlayerModel();
    for (const uint32_t styles : {0x2100u, DOLL_STYLE_CLEAR}) {
        SCOPED_TRACE(styles);
        bool colorCleared = false;
        Create(styles);
        Dress();
        Step();
        ASSERT_TRUE(State().modelReady);
        DdiRecord::Reset();
        Step();
        bool cleared = false, drawnAfter = false;
        for (const DdiRecord::Call& call : DdiRecord::Calls()) {
            for (const DdiRecord::Record& record : call.records) {
                if (record.type == DDI_CMD_CLEAR && (record.Word(2) & 2) && !drawnAfter) {
                    cleared = true;
                    colorCleared = (record.Word(2) & 1) != 0;
                }
                if (record.type == DDI_CMD_DRAW_BATCH && cleared)
                    drawnAfter = true;
            }
        }
        EXPECT_TRUE(cleared);
        EXPECT_TRUE(drawnAfter);
        EXPECT_EQ(colorCleared, styles == DOLL_STYLE_CLEAR);
        FrameDestroy(m_doll);
        m_doll = 0;
        Step();
    }
}
