// The page layouts' stack: the shown children from the top down, and the one
// child each layout places its own way.
#include "game/ui/game/book/bkcontrols.h"
#include "tests/game/ui/game/book/booktest.h"

// A 200 x 100 page whose children 1 to 4 ask for 50 x 20 each; child 2 is
// hidden.
class BookStackTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_page = FrameCreate(0, 0, 900, BooktSizedProc<50, 20>, nullptr, u"Page");
        FrameSetRect(m_page, FramePoint{0, 0}, FramePoint{200, 100});
        for (uint32_t code = 1; code <= 4; ++code)
            FrameCreate(m_page, code == 2 ? FRAME_STYLE_HIDDEN : 0, code, BooktSizedProc<50, 20>,
                        nullptr, nullptr);
        Step();
    }
    FrameRect Rect(uint32_t code) const
    {
        FramePoint pos{}, size{};
        FrameGetGeometry(FrameGetChild(m_page, code), &pos, &size, nullptr, nullptr);
        return FrameRect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }

    uint32_t m_page = 0;
};

TEST_F(BookStackTest, RowsFromTheTopAndTheOwnChild)
{
    struct Case
    {
        const char* what;
        uint32_t ownFlags;
        FrameRect own, last;
        float leftTop;
    };
    const FramePoint size{200, 100};
    // Child 1 is a row at the top, 4 above child 3; the hidden child takes
    // no room; child 4 is a row 4 below what child 3 took.
    for (const Case& c : {
             Case{"row", BOOK_STACK_ROW, {0, 56, 200, 76}, {0, 32, 200, 52}, 28},
             Case{"fill", BOOK_STACK_FILL_REST, {0, 0, 200, 76}, {0, 52, 200, 72}, 48},
             Case{"centred",
                  FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT,
                  {75, 56, 125, 76},
                  {0, 32, 200, 52},
                  28},
         }) {
        const FrameRect left = BookStackChildren(m_page, size, {1, 2, 3, 4}, 3, c.ownFlags);
        Step();
        const FrameRect first = Rect(1), own = Rect(3), last = Rect(4);
        EXPECT_EQ(first.bottom, 80) << c.what;
        EXPECT_EQ(first.top, 100) << c.what;
        EXPECT_EQ(first.right, 200) << c.what;
        for (const auto& [got, want] : {std::pair{own, c.own}, std::pair{last, c.last}}) {
            EXPECT_EQ(got.left, want.left) << c.what;
            EXPECT_EQ(got.bottom, want.bottom) << c.what;
            EXPECT_EQ(got.right, want.right) << c.what;
            EXPECT_EQ(got.top, want.top) << c.what;
        }
        EXPECT_EQ(left.top, c.leftTop) << c.what;
        EXPECT_EQ(left.bottom, 0) << c.what;
    }
}
