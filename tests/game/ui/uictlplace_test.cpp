// The placement editor over the real preference store: it waits for a
// window without a size, follows drags of its body and handles with the
// window (keeping the opposite edges of a window that cannot shrink so far),
// anchors to the nearer sides or the centre, nudges with the arrow keys and
// saves the window's place, which the tests read back; the layout page's
// broadcasts and the handle boxes.
#include "game/ui/controls/uictlplace.h"

#include "engine/controls/ctlbase.h"
#include "tests/game/ui/uitest.h"

#include <algorithm>

namespace {

const unsigned PLACE_TEST_PREF = 7;
const uint32_t PLACE_TEST_TARGET = 5;
// The narrowest the test's window can be.
const float PLACE_TEST_MIN_WIDTH = 180;

int32_t PlaceTestParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return FrameCallBaseProc(hdr, msg, out);
}

// A window that is never narrower than PLACE_TEST_MIN_WIDTH.
int32_t PlaceTestWindowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        *rec->size = FramePoint{std::max(rec->maxWidth, PLACE_TEST_MIN_WIDTH), rec->maxHeight};
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class UiCtlPlaceTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        m_parent =
            FrameCreate(0, FRAME_STYLE_FILL_PARENT, 1, PlaceTestParentProc, nullptr, nullptr);
    }
    void TearDown() override
    {
        if (m_buttons)
            Mouse(FrameOnMouseUp, 0, 0, 0);
        FrameSetFocus(0);
        if (m_parent)
            FrameDestroy(m_parent);
        UiTest::TearDown();
    }
    void MakeWindow(uint32_t styles, bool placed)
    {
        m_window =
            FrameCreate(m_parent, styles, PLACE_TEST_TARGET, PlaceTestWindowProc, nullptr, nullptr);
        if (placed)
            FrameSetRect(m_window, FramePoint{100, 100}, FramePoint{200, 150});
    }
    void MakeEditor()
    {
        UiCtlPlaceCreate create{PLACE_TEST_TARGET, PLACE_TEST_PREF};
        m_editor = FrameCreate(m_parent, 0, 6, UiCtlPlaceProc, &create, nullptr);
        Step();
        Step();
    }
    static FrameRect RectOf(uint32_t frameId)
    {
        FramePoint pos, size;
        FrameGetGeometry(frameId, &pos, &size, nullptr, nullptr);
        return FrameRect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    void Mouse(void (*event)(const FrameMouseEvent&), float x, float y, uint32_t buttons)
    {
        m_buttons = buttons;
        event(FrameMouseEvent{0, 0, x / 1024, y / 768, buttons, 0});
    }
    // A drag with the left button from one screen point to another.
    void Drag(float x0, float y0, float x1, float y1)
    {
        Mouse(FrameOnMouseMove, x0, y0, 0);
        Mouse(FrameOnMouseDown, x0, y0, 1);
        Step();
        Mouse(FrameOnMouseMove, (x0 + x1) / 2, (y0 + y1) / 2, 1);
        Mouse(FrameOnMouseMove, x1, y1, 1);
        Step();
        Mouse(FrameOnMouseUp, x1, y1, 0);
        Step();
        Step();
    }
    static PrefWindow Saved()
    {
        PrefWindow window;
        PrefGetWindow(PLACE_TEST_PREF, &window);
        return window;
    }
    // The window record of the window's place now.
    PrefWindow Expected() const
    {
        FramePosition position;
        FrameGetPosition(m_window, &position);
        PrefWindow window;
        PrefWindowFromPosition(PLACE_TEST_PREF, position, &window);
        return window;
    }
    uint32_t AnchorOf() const
    {
        FramePosition position;
        FrameGetPosition(m_window, &position);
        return position.flags &
               (FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT | FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP);
    }

    uint32_t m_parent = 0;
    uint32_t m_window = 0;
    uint32_t m_editor = 0;
    uint32_t m_buttons = 0;
};

void ExpectRect(const FrameRect& a, const FrameRect& b)
{
    EXPECT_FLOAT_EQ(a.left, b.left);
    EXPECT_FLOAT_EQ(a.bottom, b.bottom);
    EXPECT_FLOAT_EQ(a.right, b.right);
    EXPECT_FLOAT_EQ(a.top, b.top);
}

} // namespace

TEST_F(UiCtlPlaceTest, WaitsForAWindowWithoutASizeThenStopsFollowingTheTick)
{
    // A window made in the same frame as its editor is not laid out yet:
    // the editor waits for the tick after its layout.
    MakeWindow(0, true);
    UiCtlPlaceCreate create{PLACE_TEST_TARGET, PLACE_TEST_PREF};
    m_editor = FrameCreate(m_parent, 0, 6, UiCtlPlaceProc, &create, nullptr);
    Step();
    EXPECT_NE(RectOf(m_editor).right, 300.0f);
    Step();
    ExpectRect(RectOf(m_editor), FrameRect{100, 100, 300, 250});
    // Synced: later changes of the window alone no longer move the editor.
    FrameSetRect(m_window, FramePoint{10, 10}, FramePoint{220, 100});
    Step();
    Step();
    ExpectRect(RectOf(m_editor), FrameRect{100, 100, 300, 250});
}

TEST_F(UiCtlPlaceTest, DragsMoveTheWindowAnchorItAndSaveItsPlace)
{
    struct Case
    {
        const char* name;
        uint32_t styles;
        uint32_t anchor;
    };
    // Dragged to the middle: centred across, unless the window never is.
    for (const Case& c : {Case{"centred", 0, FRAME_PLACE_BOTTOM},
                          Case{"never centred", 0x800, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM}}) {
        SCOPED_TRACE(c.name);
        MakeWindow(c.styles, true);
        MakeEditor();
        ExpectRect(RectOf(m_editor), FrameRect{100, 100, 300, 250});
        Drag(200, 175, 500, 200);
        ExpectRect(RectOf(m_window), FrameRect{400, 125, 600, 275});
        ExpectRect(RectOf(m_editor), FrameRect{400, 125, 600, 275});
        EXPECT_EQ(AnchorOf(), c.anchor);
        EXPECT_TRUE(PrefWindowEqual(Saved(), Expected()));
        EXPECT_EQ(FrameGetFocus(), m_editor);
        FrameDestroy(m_editor);
        FrameDestroy(m_window);
        Step();
    }
}

TEST_F(UiCtlPlaceTest, ANarrowedWindowKeepsItsRightEdgeAndNudgesMoveByOneUnit)
{
    MakeWindow(0, true);
    MakeEditor();
    // The left handle dragged 100 to the right: the window can only lose
    // 20, and its right edge stays.
    Drag(100, 175, 200, 175);
    ExpectRect(RectOf(m_window), FrameRect{120, 100, 300, 250});
    EXPECT_TRUE(PrefWindowEqual(Saved(), Expected()));

    // The arrow keys nudge window and editor by one pixel unit and save.
    ASSERT_EQ(FrameGetFocus(), m_editor);
    const float unit = FrameGetPixelUnit();
    for (const uint32_t key : {CTL_KEY_RIGHT, CTL_KEY_RIGHT, CTL_KEY_UP, CTL_KEY_LEFT}) {
        FrameOnKeyDown(FrameKeyRec{key, 0, 0});
        FrameOnKeyUp(FrameKeyRec{key, 0, 0});
        Step();
    }
    ExpectRect(RectOf(m_window), FrameRect{120 + unit, 100 + unit, 300 + unit, 250 + unit});
    ExpectRect(RectOf(m_editor), RectOf(m_window));
    EXPECT_TRUE(PrefWindowEqual(Saved(), Expected()));
}

TEST_F(UiCtlPlaceTest, TheLayoutPageDestroysAndHidesTheEditors)
{
    MakeWindow(0, true);
    MakeEditor();
    FrameBroadcastMessage(UI_MSG_PLACE_SHOW, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    EXPECT_FALSE(FrameIsShown(m_editor));
    FrameBroadcastMessage(UI_MSG_PLACE_SHOW, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_TRUE(FrameIsShown(m_editor));
    FrameBroadcastMessage(UI_MSG_PLACE_DESTROY, nullptr, nullptr);
    Step();
    EXPECT_FALSE(FrameIsValid(m_editor));
    EXPECT_TRUE(FrameIsValid(m_window));

    ExpectRect(UiCtlPlaceGetHandleRect(FrameRect{0, 0, 100, 50}, 9), FrameRect{96, 21, 104, 29});
    ExpectRect(UiCtlPlaceGetHandleRect(FrameRect{0, 0, 100, 50}, UI_CTL_PLACE_PART_MOVE),
               FrameRect{0, 0, 100, 50});
    ExpectRect(UiCtlPlaceGetHandleRect(FrameRect{0, 0, 100, 50}, 3), FrameRect{0, 0, 0, 0});
}
