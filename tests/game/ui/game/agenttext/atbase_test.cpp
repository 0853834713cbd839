/*
 * Tests where texts over agents end up: the avoid pass that pushes overlapping texts upwards, the
 * clamping into the view's width, the side step of floaters, and the hiding of names whose agent
 * is behind the camera or gone. Test texts with fixed boxes are bound to real frames, so the pass
 * lays them out and moves them like others while the expected numbers stay simple. In these boxes
 * y grows upwards, so bottom is the smaller value.
 */
#include "tests/game/ui/game/agenttext/agenttexttest.h"

namespace {

// An avoid text with a fixed box in place of a projected one.
class AtbaseTestText : public AtAvoid
{
  public:
    AtbaseTestText(uint32_t frame, const AtRect& box) : AtAvoid(frame), m_box(box) {}
    // Starts each pass from m_box again, not from where the last pass pushed the text. The hidden
    // flag follows m_hide here, so a change of m_hide counts from the next pass on.
    void Layout() override
    {
        m_flags = m_hide ? (m_flags | AT_FLAG_HIDDEN) : (m_flags & ~AT_FLAG_HIDDEN);
        m_rect = m_box;
        m_pos = FramePoint{m_box.left, m_box.bottom};
    }
    AtRect m_box;
    bool m_hide = false;
};

int32_t AtbaseTestProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            // The create message points to the creation parameter, which is itself the address of
            // the box, hence the two dereferences. The text copies the box, so the caller's
            // temporary need not outlive FrameCreate.
            UiCtlBind<AtbaseTestText>(hdr, hdr->frameId,
                                      **static_cast<const AtRect* const*>(msg));
            return 0;
        case FRAME_MSG_DESTROY:
            UiCtlUnbind(hdr);
            return 0;
        default:
            return FrameDefProc(hdr, msg, out);
    }
}

// A floater with a fixed box, placed by hand.
class AtbaseTestFloat : public AtFloat
{
  public:
    // Frame id 0: this floater belongs to no frame, so the test appends it to the floater list
    // itself.
    AtbaseTestFloat(const AtRect& box) : AtFloat(0) { m_rect = box; }
    void Step(float) override {}
    void Create(const void*) override {}
    FramePoint Measure(FramePoint) override { return FramePoint{0, 0}; }
};

class AtBaseTest : public AgentTextTest
{
  protected:
    AtbaseTestText* Add(const AtRect& box)
    {
        const uint32_t frame =
            FrameCreate(m_parent, 0, ++m_code, AtbaseTestProc, const_cast<AtRect*>(&box), nullptr);
        // The cast holds because AtbaseTestProc binds nothing but AtbaseTestText to its frames.
        // The result is null if the avoid list has no text for the frame.
        return static_cast<AtbaseTestText*>(AtBaseGet(frame));
    }
    static AtBase* AtBaseGet(uint32_t frame)
    {
        for (AtAvoid* t = AtAvoidFirst(); t; t = AtAvoidNext(t))
            if (t->m_frameId == frame)
                return t;
        return nullptr;
    }
    uint32_t m_code = 0;
};

TEST_F(AtBaseTest, EqualCentresKeepCreationOrderAndSharedEdgesStay)
{
    // a and b have the same box, so the later one is pushed up by the height of the first, from
    // 0..10 to 10..20. d and e only touch at y = 10, which is no overlap, and neither moves.
    AtbaseTestText* a = Add({0, 0, 20, 10});
    AtbaseTestText* b = Add({0, 0, 20, 10});
    AtbaseTestText* d = Add({100, 0, 120, 10});
    AtbaseTestText* e = Add({100, 10, 120, 20});
    AgentTextAvoidUpdate();
    EXPECT_EQ(a->m_rect.bottom, 0);
    EXPECT_EQ(b->m_rect.bottom, 10);
    EXPECT_EQ(b->m_rect.top, 20);
    EXPECT_EQ(b->m_pos.y, 10);
    EXPECT_EQ(d->m_rect.bottom, 0);
    EXPECT_EQ(e->m_rect.bottom, 10);
    // The frame goes where the pass put it; the next pass starts afresh.
    Step();
    // Starting at -1 makes a geometry that was never written fail the checks below.
    FramePoint pos{-1, -1};
    FrameGetGeometry(b->m_frameId, &pos, nullptr, nullptr, nullptr);
    EXPECT_EQ(pos.x, 0);
    EXPECT_EQ(pos.y, 10);
    AgentTextAvoidUpdate();
    EXPECT_EQ(b->m_rect.bottom, 10);
    EXPECT_EQ(AtAvoidSortedFirst(), a);
}

TEST_F(AtBaseTest, PushedTextRescansEverythingBelow)
{
    // By centre, a and c (both 5) come before b (13). a stays and c goes to 10..20; b, at 8..18,
    // overlaps both and is clear of them only at 20..30.
    AtbaseTestText* a = Add({0, 0, 20, 10});
    AtbaseTestText* b = Add({0, 8, 20, 18});
    AtbaseTestText* c = Add({0, 0, 20, 10});
    AgentTextAvoidUpdate();
    EXPECT_EQ(a->m_rect.bottom, 0);
    EXPECT_EQ(c->m_rect.bottom, 10);
    EXPECT_EQ(b->m_rect.bottom, 20);
    EXPECT_EQ(b->m_rect.top, 30);
    // Hidden texts take no part and leave the sorted list.
    c->m_hide = true;
    AgentTextAvoidUpdate();
    // With c out of the way b meets only a, and moves from 8 to 10.
    EXPECT_EQ(b->m_rect.bottom, 10);
    unsigned sorted = 0;
    for (AtAvoid* t = AtAvoidSortedFirst(); t; t = AtAvoidSortedNext(t))
        ++sorted;
    EXPECT_EQ(sorted, 2u);
    // The hidden text is still counted here although the sorted list holds only two.
    EXPECT_EQ(AtAvoidCount(), 3u);
}

TEST(AtBasePlace, ClampsIntoTheView)
{
    // A text 20 wide is centred on anchor plus offset and then kept within 1..99 of a view 100
    // wide. Anchor 95 would give 85..105 and moves left to 79..99; anchor 2 would give -8..12 and
    // moves right to 1..21; 50 + 45 is 95 again and ends like the second case.
    struct Case
    {
        float anchorX, offsetX, left, right;
    } cases[] = {
        {50, 0, 40, 60},  // inside
        {95, 0, 79, 99},  // right edge at width - 1
        {2, 0, 1, 21},    // left edge at 1
        {50, 45, 79, 99}, // pushed by its offset
    };
    for (const Case& c : cases) {
        AtBase text(0);
        text.m_anchor = FramePoint{c.anchorX, 30};
        text.m_offsetX = c.offsetX;
        // The bottom is expected at the anchor's 30, so the vertical offset takes no part in this
        // placement.
        text.m_offsetY = 5;
        AtBasePlace(&text, 20, 10, 100);
        EXPECT_EQ(text.m_rect.left, c.left) << c.anchorX;
        EXPECT_EQ(text.m_rect.right, c.right) << c.anchorX;
        EXPECT_EQ(text.m_rect.bottom, 30);
        EXPECT_EQ(text.m_pos.x, c.left);
        EXPECT_EQ(text.m_pos.y, 30);
    }
}

TEST_F(AtBaseTest, SideStepAlternatesRightAndLeft)
{
    for (float margin : {4.0f, 10.0f}) {
        // The side and the floater list are module state; making the module anew gives both
        // margins the same start.
        AgentTextDestroy();
        AgentTextInit();
        AtbaseTestFloat first({0, 0, 20, 10}), second({0, 0, 20, 10}), third({0, 0, 20, 10});
        AtFloatSideStep(&first, margin);
        EXPECT_EQ(first.m_offsetX, 0);
        EXPECT_EQ(AtFloaterSide(), 1u);
        AtFloaterAppend(&first);
        AtFloatSideStep(&second, margin);
        // The second lands against the first's right edge at 20, the third against its left edge
        // at 0. The margin goes into m_offsetX only, not into the rectangle.
        EXPECT_EQ(second.m_rect.left, 20);
        EXPECT_EQ(second.m_pos.x, 20);
        EXPECT_EQ(second.m_offsetX, 20 + margin);
        AtFloaterAppend(&second);
        AtFloatSideStep(&third, margin);
        EXPECT_EQ(third.m_rect.right, 0);
        EXPECT_EQ(third.m_offsetX, -20 - margin);
        EXPECT_EQ(AtFloaterSide(), 1u);
        // Stepping aside does not add a floater to the list: the third was never appended.
        EXPECT_EQ(AtFloaterCount(), 2u);
    }
}

TEST_F(AtBaseTest, BehindTheCameraHidesAndComesBack)
{
    AddAgent(AGENT, PLAYER, 1, 0);
    AtNameRec rec{AGENT, 1, 1, u"Name", -2, 0, 0, 0, nullptr, 0, 0};
    const uint32_t code = 0x3000000 + AGENT;
    const uint32_t name =
        FrameCreate(m_parent, FRAME_STYLE_PARENT_QUEUE, code, AtNameProc, &rec, nullptr);
    ASSERT_TRUE(name);
    Step();
    // A new name stays hidden until an avoid pass has projected it.
    EXPECT_FALSE(FrameIsShown(name));
    Avoid();
    EXPECT_TRUE(FrameIsShown(name));
    // The name hangs from the agent's point (x / 2 across the view).
    AtAvoid* text = AtAvoidFirst();
    ASSERT_TRUE(text);
    AvPoint3 p;
    AvGetPosition(&p, AGENT);
    const FramePoint anchor = FrameNormalizedToFrame(m_parent, FramePoint{p.x / 2, p.y / 2});
    EXPECT_FLOAT_EQ(text->m_anchor.x, anchor.x);
    EXPECT_FLOAT_EQ(text->m_anchor.y, anchor.y);
    // The agent stands at x = 1, so its anchor must lie right of the view's centre.
    EXPECT_GT(anchor.x, FrameNormalizedToFrame(m_parent, FramePoint{0, 0}).x);
    EXPECT_EQ(text->m_flags & (AT_FLAG_BACKGROUND | AT_FLAG_SELECTABLE | AT_FLAG_DARK_BACKGROUND),
              AT_FLAG_BACKGROUND | AT_FLAG_SELECTABLE | AT_FLAG_DARK_BACKGROUND);

    Look(-10);
    Avoid();
    EXPECT_FALSE(FrameIsShown(name));
    EXPECT_TRUE(text->m_flags & AT_FLAG_HIDDEN);
    EXPECT_EQ(AtAvoidSortedFirst(), nullptr);
    Look(0);
    Avoid();
    EXPECT_TRUE(FrameIsShown(name));
    // The name was only hidden, not destroyed, so the same frame is still found under its code.
    EXPECT_EQ(FrameGetChild(m_parent, code), name);
    // An agent that goes hides its name too.
    AgentClearAll(true);
    Avoid();
    EXPECT_FALSE(FrameIsShown(name));
}

} // namespace
