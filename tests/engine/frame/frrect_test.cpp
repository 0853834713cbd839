// Frame rectangles, anchors, lazy placement, the UI scale and layouts.
#include "engine/frame/frhooks.h"
#include "tests/engine/frame/frtestutil.h"

using FrTest::g_handlers;
using FrTest::g_log;

namespace {

// The frame answers FRAME_MSG_MEASURE with a fixed size.
void AnswerMeasure(uint32_t frameId, float w, float h)
{
    // Captures the size by value because the handler outlives this call. It replaces any earlier
    // handler of the frame, and returns before the base call so that no class below can alter the
    // answer.
    g_handlers[frameId] = [w, h](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_MEASURE) {
            *static_cast<FrameMeasureRec*>(msg)->size = FramePoint{w, h};
            return 0;
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
}

// Takes left, bottom, right, top, in the member order of FrameRect, with y growing upwards.
void ExpectRect(const FrameRect& r, float l, float b, float rt, float t)
{
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.bottom, b);
    EXPECT_FLOAT_EQ(r.right, rt);
    EXPECT_FLOAT_EQ(r.top, t);
}

// Gap between layout items, handed out by Spacing for whichever text style is asked about. Tests
// set it before installing the hook.
float s_spacing;

float Spacing(int32_t)
{
    return s_spacing;
}

class FrameRectTest : public FrameTest {
protected:
    void TearDown() override
    {
        // The hook table is global; a hook left in place would change the gaps in later tests.
        FrGetPartHooks()->textStyleHeight = nullptr;
        FrameTest::TearDown();
    }
};

} // namespace

TEST_F(FrameRectTest, RightAnchoredChildKeepsItsDistanceWhenTheParentGrows)
{
    uint32_t parent = CreateAt(0, 100, 100, 400, 300);
    // The parent's size must be known before the child is anchored, since the distances below are
    // taken from its 400 units of width.
    Step();
    uint32_t child = Create(parent);
    FrameSetRectFlags(child, FramePoint{10, 20}, FramePoint{100, 50},
                      FRAME_PLACE_RIGHT | FRAME_PLACE_BOTTOM);
    FramePosition pos;
    FrameGetPosition(child, &pos);
    // With a right anchor both values count from the parent's right edge: 400 - 10 = 390 and 400 -
    // 110 = 290.
    EXPECT_FLOAT_EQ(pos.left, 390);
    EXPECT_FLOAT_EQ(pos.right, 290);
    Step();
    ExpectRect(Rect(child), 110, 120, 210, 170);

    FrameSetRect(parent, FramePoint{100, 100}, FramePoint{600, 300});
    Step();
    // In a parent 600 wide the child runs from 600 - 390 = 210 to 600 - 290 = 310, plus the
    // parent's own 100 on the screen. The vertical values count from the bottom and stay.
    ExpectRect(Rect(child), 310, 120, 410, 170);
    FramePoint at, size, parentSize;
    FrameGetGeometry(child, &at, &size, &parentSize, nullptr);
    EXPECT_FLOAT_EQ(at.x, 210);
    EXPECT_FLOAT_EQ(size.x, 100);
    EXPECT_FLOAT_EQ(parentSize.x, 600);
}

TEST_F(FrameRectTest, AnchorKeepsTheNamedSidesOnly)
{
    uint32_t parent = CreateAt(0, 100, 100, 400, 300);
    Step();
    uint32_t child = Create(parent);
    FrameSetAnchor(child, FramePoint{10, 20}, FramePoint{100, 50},
                   FRAME_PLACE_FORM | FRAME_PLACE_RIGHT | FRAME_PLACE_TOP);
    FramePosition pos;
    FrameGetPosition(child, &pos);
    // FRAME_PLACE_FORM is not stored; only the side flags remain in the position.
    EXPECT_EQ(pos.flags, FRAME_PLACE_RIGHT | FRAME_PLACE_TOP);
    Step();
    ExpectRect(Rect(child), 110, 120, 210, 170);
    FrameSetRect(parent, FramePoint{100, 100}, FramePoint{500, 400});
    Step();
    // The parent grew by 100 both ways. Being anchored to the right and top, the child moves by
    // 100 on each axis and keeps its size.
    ExpectRect(Rect(child), 210, 220, 310, 270);
}

TEST_F(FrameRectTest, AxesResolveAnchoredStretchedAndCentred)
{
    uint32_t parent = CreateAt(0, 0, 0, 200, 100);
    uint32_t stretched = Create(parent);
    // The four numbers after the flags are left, bottom, right and top, each counted from the side
    // its flag names. In the 200 x 100 parent, right is 200 - 20 = 180 and top 100 - 30 = 70.
    FrameSetPosition(stretched, FramePosition{FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT |
                                                  FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP,
                                              10, 10, 20, 30});
    uint32_t tooWide = Create(parent);
    // Left at 150 and right at 200 - 150 = 50 cross over, which would give a width of -100.
    FrameSetPosition(tooWide, FramePosition{FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT |
                                                FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP,
                                            150, 0, 150, 0});
    uint32_t centred = Create(parent);
    // With no flags the distances count outwards from the parent's centre (100, 50): 100 - 30 = 70
    // to 100 + 20 = 120, and 50 - 10 = 40 to 50 + 10 = 60.
    FrameSetPosition(centred, FramePosition{0, 30, 10, 20, 10});
    Step();
    ExpectRect(Rect(stretched), 10, 10, 180, 70);
    EXPECT_FLOAT_EQ(Rect(tooWide).right - Rect(tooWide).left, 0) << "never a negative width";
    ExpectRect(Rect(centred), 70, 40, 120, 60);

    // One dimension at a time keeps the anchoring.
    FrameSetWidth(centred, 20);
    // A stretched axis takes its width from the parent, so this request has no effect and 170
    // remains.
    FrameSetWidth(stretched, 5);
    Step();
    // The new width is spread around the frame's own middle, (70 + 120) / 2 = 95, not around the
    // parent's centre at 100.
    ExpectRect(Rect(centred), 85, 40, 105, 60);
    EXPECT_FLOAT_EQ(Rect(stretched).right - Rect(stretched).left, 170);
    FrameSetWidth(centred, -5);
    Step();
    // A width set directly is held at 1 or more, unlike the stretched case above, which may shrink
    // to 0.
    EXPECT_FLOAT_EQ(Rect(centred).right - Rect(centred).left, 1);
}

TEST_F(FrameRectTest, ChildWithoutSizeIsMeasured)
{
    uint32_t parent = CreateAt(0, 0, 0, 300, 200);
    uint32_t child = Create(parent);
    // Left equals right and bottom equals top, so the size is zero, and that is what makes the
    // frame ask for a measurement.
    FrameSetPosition(child, FramePosition{FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM, 5, 5, 5, 5});
    g_handlers[child] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_GET_MARGINS) {
            *static_cast<FrameRect*>(out) = FrameRect{2, 3, 4, 5};
            return 0;
        }
        if (hdr->msgId == FRAME_MSG_MEASURE) {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            // The offer is the screen's 1024, not the parent's 300, less the left and right
            // margins 2 + 4.
            EXPECT_FLOAT_EQ(rec->maxWidth, 1024 - 6);
            FrameAnswerMeasure(msg, FramePoint{40, 30});
            return 0;
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
    g_log.clear();
    Step();
    // The measured 40 x 30 is the client size. Margins add 2 + 4 across and 3 + 5 up, giving 46 x
    // 38 from (5, 5).
    ExpectRect(Rect(child), 5, 5, 51, 43);
    // The client area starts after the left and bottom margins: 5 + 2 = 7 and 5 + 3 = 8.
    ExpectRect(Client(child), 7, 8, 47, 38);
    // Its centre on the screen is its rectangle's, margins and all.
    const FramePoint centre = FrameGetScreenCentre(child);
    EXPECT_FLOAT_EQ(centre.x, 28);
    EXPECT_FLOAT_EQ(centre.y, 24);
    std::vector<uint32_t> seq;
    for (const LoggedMsg& m : g_log) {
        if (m.frameId == child)
            seq.push_back(m.msgId);
    }
    ASSERT_GE(seq.size(), 2u);
    // Margins have to be known first, because they are taken off the size offered in the measure
    // message.
    EXPECT_EQ(seq[0], uint32_t(FRAME_MSG_GET_MARGINS));
    EXPECT_EQ(seq[1], uint32_t(FRAME_MSG_MEASURE));

    // A row takes the width it is offered.
    g_handlers[child] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId != FRAME_MSG_MEASURE)
            return FrameCallBaseProc(hdr, msg, out);
        FrameAnswerMeasureRow(msg, 12);
        return 0;
    };
    // The new handler no longer answers the margins question, so the full 90 is offered and comes
    // back as the row's width.
    const FramePoint row = FrameMeasure(child, FramePoint{90, 60});
    EXPECT_FLOAT_EQ(row.x, 90);
    EXPECT_FLOAT_EQ(row.y, 12);
    FrameMeasureRec noSize{90, 60, nullptr};
    FrameAnswerMeasureRow(&noSize, 12); // asks for no size: left alone

    // Unbounded measuring passes the large maximum; (0, 0) falls back to the
    // layout, which is empty.
    g_handlers.erase(child);
    FramePoint size = FrameMeasureUnbounded(child);
    EXPECT_FLOAT_EQ(size.x, 0);
    EXPECT_FLOAT_EQ(size.y, 0);
}

TEST_F(FrameRectTest, PopupsAreKeptOnTheScreen)
{
    uint32_t popup = CreateAt(0, 1000, 10, 100, 50, FRAME_STYLE_POPUP_ROOT);
    uint32_t wide = CreateAt(0, -10, 10, 2000, 50, FRAME_STYLE_POPUP_ROOT);
    Step();
    // The popup would end at 1100, 76 past the screen's 1024, so it is moved left by 76 at full
    // size.
    ExpectRect(Rect(popup), 924, 10, 1024, 60);
    // At 2000 units no shift can make it fit, so it is cut to the screen's width.
    ExpectRect(Rect(wide), 0, 10, 1024, 60);
}

TEST_F(FrameRectTest, MessagesOnlyWhenSomethingChanged)
{
    uint32_t frame = CreateAt(0, 10, 10, 100, 50);
    g_log.clear();
    Step();
    // The first placement counts as both a move and a change of rectangle.
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_MOVED), 1u);
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_RECT_CHANGED), 1u);

    // A move below the tolerance sends nothing and rebuilds nothing.
    const unsigned builds = FrCacheGetBuildCount();
    g_log.clear();
    FrameSetRect(frame, FramePoint{10.05f, 10}, FramePoint{100, 50});
    Step();
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_MOVED), 0u);
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_RECT_CHANGED), 0u);
    EXPECT_EQ(FrCacheGetBuildCount(), builds);

    // Invalidating an unchanged frame gives message 51 and no message 48.
    g_log.clear();
    FrameInvalidate(frame);
    Step();
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_RECT_CHANGED), 1u);
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_MOVED), 0u);

    // A real move: message 48 only, the size being the same.
    g_log.clear();
    // Going by the rectangle expected below, the point given to FrameSetSize is the new lower-left
    // corner, and the 100 x 50 size is kept.
    FrameSetSize(frame, FramePoint{30, 10});
    Step();
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_MOVED), 1u);
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_RECT_CHANGED), 0u);
    ExpectRect(Rect(frame), 30, 10, 130, 60);
}

TEST_F(FrameRectTest, RectChangedCarriesTheClientSizeFirst)
{
    // The client size and rectangle read back from the message a frame gets.
    uint32_t frame = CreateAt(0, 10, 10, 100, 50);
    // Negative seeds cannot pass for real sizes, so the checks fail if the message never arrives.
    FramePoint size{-1, -1};
    FrameRect client{-1, -1, -1, -1};
    g_handlers[frame] = [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_RECT_CHANGED) {
            size = FrameRectChangedSize(msg);
            client = FrameRectChangedClient(msg);
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
    Step();
    EXPECT_FLOAT_EQ(size.x, 100);
    EXPECT_FLOAT_EQ(size.y, 50);
    ExpectRect(client, 0, 0, 100, 50);

    // The frame rectangle that follows (here wider than the client) is not read.
    const float msg[6] = {80, 40, -6, -4, 86, 44};
    size = FrameRectChangedSize(msg);
    EXPECT_FLOAT_EQ(size.x, 80);
    EXPECT_FLOAT_EQ(size.y, 40);
    ExpectRect(FrameRectChangedClient(msg), 0, 0, 80, 40);
}

TEST_F(FrameRectTest, FrameOutsideItsParentsClipIsInvisible)
{
    // With this style the parent clips its children to its own 100 x 100. The second child begins
    // at 150, entirely beyond that.
    uint32_t parent = CreateAt(0, 0, 0, 100, 100, FRAME_STYLE_OWN_PROJECTION);
    uint32_t inside = CreateAt(parent, 10, 10, 20, 20);
    uint32_t outside = CreateAt(parent, 150, 10, 20, 20);
    Step();
    EXPECT_TRUE(FrameIsVisible(inside));
    EXPECT_FALSE(FrameIsVisible(outside));
    EXPECT_TRUE(FrameLookup(outside)->state.Test(FRAME_STATE_OUTSIDE));
    ExpectRect(FrameGetClipRect(parent), 0, 0, 100, 100);
}

TEST_F(FrameRectTest, ParentsAreResolvedBeforeChildren)
{
    // The parent has no place of its own yet when its child is queued, so resolving strictly in
    // queue order would put the child against a stale parent.
    uint32_t parent = Create(0);
    uint32_t child = CreateAt(parent, 5, 5, 10, 10);
    // The parent is placed after its child was queued.
    FrameSetRect(parent, FramePoint{100, 100}, FramePoint{50, 50});
    g_log.clear();
    Step();
    std::vector<uint32_t> moved = FrTest::FramesThatGot(FRAME_MSG_MOVED);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], parent);
    EXPECT_EQ(moved[1], child);
    ExpectRect(Rect(child), 105, 105, 115, 115);
    // Both frames are placed by now; the child's offset of (5, 5) is added to the point, giving
    // (6, 7).
    FramePoint p = FrameConvertPoint(child, FramePoint{1, 2}, parent);
    EXPECT_FLOAT_EQ(p.x, 6);
    EXPECT_FLOAT_EQ(p.y, 7);
}

TEST_F(FrameRectTest, ScreenSizeChangePlacesEveryFrameOnceLevelByLevel)
{
    // Two windows anchored to the screen's right and top, each with two rows, each
    // row with a control; one control was queued before the change.
    std::vector<uint32_t> levels[3];
    for (int w = 0; w < 2; ++w) {
        const uint32_t window = Create(0);
        FrameSetAnchor(window, FramePoint{float(w) * 200 + 10, 10}, FramePoint{150, 100},
                       FRAME_PLACE_RIGHT | FRAME_PLACE_TOP);
        levels[0].push_back(window);
        for (int r = 0; r < 2; ++r) {
            levels[1].push_back(CreateAt(window, 5, float(r) * 40 + 5, 140, 30));
            levels[2].push_back(CreateAt(levels[1].back(), 2, 2, 20, 20));
        }
    }
    Step();
    // The last control is now waiting on its own before the screen changes; it must still be
    // placed once only, and after its row and window.
    FrameSetRect(levels[2][3], FramePoint{4, 4}, FramePoint{20, 20});

    g_log.clear();
    // The new scale has to be in force before everything is marked for resolving, and the step
    // then does the placing.
    FrRectComputeScale(1920, 1080);
    FrRectResolveAll();
    Step();
    std::vector<uint32_t> expected;
    for (const std::vector<uint32_t>& level : levels)
        expected.insert(expected.end(), level.begin(), level.end());
    // An exact comparison, so a frame placed twice or ahead of its parent's level fails the test.
    EXPECT_EQ(FrTest::FramesThatGot(FRAME_MSG_MOVED), expected);
    // The window keeps its distances to the right and top edges of 1024 x 768.
    ExpectRect(Rect(levels[0][1]), 1920 - 814, 1080 - 758, 1920 - 664, 1080 - 658);
    // Window corner plus row offset plus control offset: 1920 - 814 = 1106 and 1080 - 758 = 322,
    // the second row at (5, 45), the control at (4, 4) and 20 units in size.
    ExpectRect(Rect(levels[2][3]), 1106 + 5 + 4, 322 + 45 + 4, 1106 + 5 + 24, 322 + 45 + 24);
    for (const std::vector<uint32_t>& level : levels) {
        for (uint32_t frame : level)
            EXPECT_TRUE(FrameLookup(frame)->state.Test(FRAME_STATE_RESOLVED)) << frame;
    }
}

TEST_F(FrameRectTest, HitTestAsksTheFrame)
{
    uint32_t frame = CreateAt(0, 10, 10, 100, 50);
    Step();
    Frame* f = FrameLookup(frame);
    EXPECT_EQ(FrRectHitTest(f, FramePoint{20, 20}), 1u);
    // The frame covers 10 up to but not including 110, so two adjoining frames never both claim a
    // shared edge.
    EXPECT_EQ(FrRectHitTest(f, FramePoint{110, 20}), 0u) << "half-open on the right";
    // Two hit tests but one message: a point outside the rectangle is rejected without asking the
    // frame.
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_HIT_CLIENT), 1u);
    g_handlers[frame] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_HIT_FRAME)
            *static_cast<FrameHitRec*>(msg)->result = 5; // a non-client element
        return FrameCallBaseProc(hdr, msg, out);
    };
    EXPECT_EQ(FrRectHitTest(f, FramePoint{20, 20}), 5u);
    // Even a handler that always names an element gets no say about a point outside the rectangle.
    EXPECT_EQ(FrRectHitTest(f, FramePoint{2000, 20}), 0u);
}

TEST_F(FrameRectTest, ScreenSizeAndUiScale)
{
    uint32_t listener = Create(0);
    // FRAME_MSG_SCREEN_SIZE goes to registered frames only, so without this the counts below would
    // be 0.
    FrameRegisterMessage(listener, FRAME_MSG_SCREEN_SIZE);
    struct {
        unsigned pw, ph;
        float w, h;
    } cases[] = {
        {800, 600, 800 / 0.9f, 600 / 0.9f}, // diagonal 1000: 10% larger units
        {640, 480, 792, 594},               // small screen
        {1920, 1080, 1920, 1080},
        {1024, 768, 1024, 768},             // diagonal 1280: no enlargement
    };
    for (const auto& c : cases) {
        g_log.clear();
        FrRectComputeScale(c.pw, c.ph);
        FramePoint size = FrameGetScreenSize();
        EXPECT_NEAR(size.x, c.w, 0.01f) << c.pw;
        EXPECT_NEAR(size.y, c.h, 0.01f) << c.pw;
        EXPECT_EQ(FrTest::Count(listener, FRAME_MSG_SCREEN_SIZE), 1u);
    }
    g_log.clear();
    FrRectComputeScale(1024, 768);
    EXPECT_EQ(FrTest::Count(listener, FRAME_MSG_SCREEN_SIZE), 0u) << "unchanged size";
}

TEST_F(FrameRectTest, LayoutPlacesTheFirstItemByTheParentsEdges)
{
    uint32_t owner = CreateAt(0, 0, 0, 300, 200);
    uint32_t child = Create(owner, 0, 1);
    AnswerMeasure(child, 40, 20);
    FrameSetLayoutItem(owner, 1, FRAME_LAYOUT_RIGHT, 0);
    Step();
    // The right flag puts the item against the right edge, 300 - 40 = 260. No vertical side is
    // named, so it is centred: (200 - 20) / 2 = 90.
    ExpectRect(Rect(child), 260, 90, 300, 110);
    EXPECT_EQ(FrameTestStyles(child, 0x300), 0x300u);
}

TEST_F(FrameRectTest, LayoutPlacesItemsAgainstTheirSiblings)
{
    s_spacing = 10;
    FrGetPartHooks()->textStyleHeight = Spacing;
    uint32_t owner = CreateAt(0, 0, 0, 300, 200);
    // The last argument is the child's id, by which layout items name both the child they place
    // and the sibling they refer to.
    uint32_t a = Create(owner, 0, 1), b = Create(owner, 0, 2), hidden = Create(owner, 0, 3);
    uint32_t c = Create(owner, 0, 4), d = Create(owner, 0, 5);
    AnswerMeasure(a, 40, 20);
    AnswerMeasure(b, 30, 20);
    AnswerMeasure(hidden, 50, 50);
    AnswerMeasure(c, 10, 10);
    AnswerMeasure(d, 10, 10);
    // Its measured 50 x 50 would push c to 90 if it were counted.
    FrameShow(hidden, 0);
    FrameSetLayoutItem(owner, 1, FRAME_LAYOUT_LEFT | FRAME_LAYOUT_BOTTOM, 0);
    FrameSetLayoutItem(owner, 2, FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_GAP, FRAME_LAYOUT_PREVIOUS);
    // A hidden child that asks for it takes no space...
    FrameSetLayoutItem(owner, 3, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_SKIP_INVISIBLE, 1);
    // Item 3 collapses to nothing at the right end of a, so c starts at 40.
    FrameSetLayoutItem(owner, 4, FRAME_LAYOUT_RIGHT_OF, 3);
    // ...and neither does a child that does not exist, which still anchors.
    FrameSetLayoutItem(owner, 9, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_GAP, 4);
    // Item 9 stands one gap to the right of c, 50 + 10 = 60, with no width, so d starts at 60.
    FrameSetLayoutItem(owner, 5, FRAME_LAYOUT_RIGHT_OF, 9);
    Step();
    ExpectRect(Rect(a), 0, 0, 40, 20);
    // Above with one gap, left-aligned by the sibling's anchor.
    ExpectRect(Rect(b), 0, 30, 30, 50);
    ExpectRect(Rect(c), 40, 0, 50, 10);
    ExpectRect(Rect(d), 60, 0, 70, 10);
}

TEST_F(FrameRectTest, LayoutMeasuresRowsSymmetrically)
{
    s_spacing = 5;
    FrGetPartHooks()->textStyleHeight = Spacing;
    uint32_t owner = Create(0);
    uint32_t left = Create(owner, 0, 1), right = Create(owner, 0, 2), centre = Create(owner, 0, 3);
    AnswerMeasure(left, 60, 10);
    AnswerMeasure(right, 40, 10);
    AnswerMeasure(centre, 30, 10);
    FrameSetLayoutItem(owner, 1, FRAME_LAYOUT_BOTTOM | FRAME_LAYOUT_LEFT, 0);
    FrameSetLayoutItem(owner, 2, FRAME_LAYOUT_PARENT | FRAME_LAYOUT_BOTTOM | FRAME_LAYOUT_RIGHT, 0);
    // Measures the layout directly, with no step and no size set on the owner; 1000 x 1000 is the
    // space on offer.
    FramePoint size = FrLayoutMeasure(FrameLookup(owner), FramePoint{1000, 1000});
    // Left and right items share one row: 60 + 40 and one gap of 5.
    EXPECT_FLOAT_EQ(size.x, 100 + 5);
    FrameSetLayoutItem(owner, 3, FRAME_LAYOUT_PARENT | FRAME_LAYOUT_BOTTOM, 0);
    size = FrLayoutMeasure(FrameLookup(owner), FramePoint{1000, 1000});
    // A centred item must stay in the middle, so both sides get the width of the larger one, 60,
    // although the right item needs only 40: 30 + 120 + 10 = 160.
    EXPECT_FLOAT_EQ(size.x, 30 + 2 * 60 + 2 * 5);
    // All three stand on the bottom edge side by side, so the height is that of one item, not the
    // sum.
    EXPECT_FLOAT_EQ(size.y, 10);
}
