// The notification blurb on the frame system's clock: bullets, the 21-second
// cycle that every line restarts, the sound of a fresh list only, the width
// limit and the server's lines and clearing played through the character
// client.
#include "game/ui/game/hud/gmblurb.h"

#include "engine/controls/ctlframelist.h"
#include "engine/event/evtinput.h"
#include "game/ui/uiqueue.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/uitest.h"

#include <list>

class GmBlurbTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        CharCliPlay("send 0xb9\n"); // nothing held from an earlier test
        m_queue = FrameCreate(0, 0, 94, UiFrameQueueProc, nullptr, u"Blurb");
        FrameSetRect(m_queue, FramePoint{300, 600}, FramePoint{400, 40});
        m_entry = UiFrameQueueEnqueue(m_queue, 0, 0, BlurbEntryProc, nullptr);
        Step(0);
        m_sounds = GmBlurbGetSoundCount();
    }
    void TearDown() override
    {
        FrameDestroy(m_queue);
        Step();
        CharCliPlay("send 0xb9\n");
        UiTest::TearDown();
    }
    void Line(const char16_t* text, uint32_t flags)
    {
        m_texts.emplace_back(TextEncode(1, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END));
        GmBlurbLine line{m_texts.back().c_str(), flags};
        FrameBroadcastMessage(GM_BLURB_UI_LINE, &line, nullptr);
    }
    uint32_t Item(unsigned index)
    {
        const uint32_t list = FrameGetChild(m_entry, GM_BLURB_CHILD_LIST);
        uint32_t code = 0;
        uint32_t item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code);
        while (item && index--)
            item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code);
        return item;
    }
    bool Bullet(unsigned index)
    {
        const uint32_t bullet = FrameGetChild(Item(index), GM_BLURB_LINE_CHILD_BULLET);
        return bullet && FrameIsShown(bullet);
    }
    void StepFor(float seconds)
    {
        for (float t = 0; t + 0.125f < seconds; t += 0.25f)
            Step(0.25f);
    }
    uint32_t m_queue = 0, m_entry = 0;
    unsigned m_sounds = 0;
    std::list<std::u16string> m_texts;
};

TEST_F(GmBlurbTest, BulletsShowOnceThereAreTwoLinesAndHeadingsHaveNone)
{
    EXPECT_EQ(FrameGetOpacity(m_entry), 0.0f);
    Line(u"first", 0);
    EXPECT_FALSE(Bullet(0));
    Line(u"second", 0);
    EXPECT_TRUE(Bullet(0));
    EXPECT_TRUE(Bullet(1));
    // A heading starting a new blurb clears the list; it has no bullet.
    Line(u"heading", GM_BLURB_LINE_HEADING | GM_BLURB_LINE_NEW);
    EXPECT_TRUE(Item(0));
    EXPECT_FALSE(Item(1));
    EXPECT_FALSE(FrameGetChild(Item(0), GM_BLURB_LINE_CHILD_BULLET));
    // Never wider than 500 inside its border.
    const FramePoint wide = FrameMeasure(m_entry, FramePoint{2000, 0});
    const FrameRect border = FrameGetMargins(m_entry);
    EXPECT_LE(wide.x - border.left - border.right, GM_BLURB_MAX_WIDTH);
    EXPECT_GT(wide.x, 0.0f);
}

TEST_F(GmBlurbTest, ANewLineRestartsTheCycleAndOnlyAFreshListSounds)
{
    Line(u"first", 0);
    Step(0);
    EXPECT_EQ(GmBlurbGetSoundCount(), m_sounds + 1);
    StepFor(1.25f);
    EXPECT_EQ(FrameGetOpacity(m_entry), 1.0f);
    StepFor(15);
    Line(u"second", 0);
    EXPECT_EQ(GmBlurbGetSoundCount(), m_sounds + 1);
    // 21 s from the second line: still shown at 20, gone from view after 22.
    StepFor(20);
    EXPECT_EQ(FrameGetOpacity(m_entry), 1.0f);
    StepFor(2.5f);
    EXPECT_FALSE(FrameIsShown(m_entry));

    // The server clears the blurb: the next line starts a fresh list, with
    // its sound, though it does not ask for a new blurb.
    CharCliPlay("send 0xb9\n");
    CharCliPlay("send 0xb8 \"\\u09c3\" 0\n");
    Step(0);
    EXPECT_TRUE(Item(0));
    EXPECT_FALSE(Item(1));
    EXPECT_EQ(GmBlurbGetSoundCount(), m_sounds + 2);
    EXPECT_TRUE(FrameIsShown(m_entry));
}

TEST_F(GmBlurbTest, AClickWithAltDismissesTheBlurb)
{
    Line(u"first", 0);
    StepFor(1.25f);
    ASSERT_EQ(FrameGetOpacity(m_entry), 1.0f);
    auto click = [&](uint32_t modifiers) {
        const FrameRect r = FrameGetVisibleRect(m_entry);
        const FramePoint screen = FrameGetScreenSize();
        const FrameMouseEvent at{0, 0, (r.left + r.right) / 2 / screen.x,
                                 (r.bottom + r.top) / 2 / screen.y, 1, modifiers};
        FrameOnMouseDown(at);
        FrameOnMouseUp(FrameMouseEvent{at.button, 0, at.x, at.y, 0, modifiers});
        Step(0);
    };
    click(0);
    StepFor(1);
    EXPECT_EQ(FrameGetOpacity(m_entry), 1.0f); // a plain click leaves it
    click(EVENT_MOD_ALT);
    EXPECT_EQ(FrameGetOpacity(m_entry), 0.0f);
    // The next line starts the cycle again, appended to the list.
    Line(u"second", 0);
    StepFor(1.25f);
    EXPECT_EQ(FrameGetOpacity(m_entry), 1.0f);
    EXPECT_TRUE(Item(1));
}
