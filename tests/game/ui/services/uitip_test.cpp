// The tip procedures on the real frame system: the width a tip may take by
// its styles, and a factory tip whose text object follows UI messages and
// lives as long as the tip.
#include "game/ui/uitip.h"

#include "engine/controls/ctltext.h"
#include "tests/engine/controls/ctltestutil.h"

#include <string>

namespace {

const uint32_t UITIPTEST_MSG = 0x10000050;
// Kept outside the object because the object is already deleted when the test reads the count.
unsigned s_tipTestDestroyed;

class CUiTipTestText final : public IUiTipText
{
  public:
    // The object frees itself, so it must come from new, as the factory below provides, and must
    // not be touched after this call.
    void Destroy(uint32_t flags) override
    {
        EXPECT_EQ(flags, 1u);
        ++s_tipTestDestroyed;
        delete this;
    }
    // The pointer leads into m_text, so it holds only until a message changes the text or the
    // object ends.
    const char16_t* GetCodedText() override { return m_text.c_str(); }
    // Returns true only when the text was replaced. The message's string is copied into m_text, so
    // the sender's buffer need not outlive the call.
    bool OnMessage(const FrameMsgHdr* hdr, void* msg, void*) override
    {
        if (hdr->msgId != UITIPTEST_MSG)
            return false;
        m_text = static_cast<const char16_t*>(msg);
        return true;
    }
    void GetMessages(TArray<uint32_t>* msgIds) override { msgIds->Push(UITIPTEST_MSG); }

    std::u16string m_text = u"First";
};

IUiTipText* UiTipTestFactory(uintptr_t, uintptr_t)
{
    // The caller takes over the object and ends it through Destroy; the test checks that this
    // happens once, with the tip.
    return new CUiTipTestText;
}

class UiTipTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_tipTestDestroyed = 0;
        m_parent = Parent();
    }
    std::u16string Text(uint32_t tip)
    {
        TArray<char16_t> text;
        CtlTextGetText(tip, &text);
        // The return value copies the characters before the local array goes away.
        return text.Ptr();
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiTipTest, ATipIsAtMostAsWideAsItsStylesAllow)
{
    // 80 characters of 10 units: 800 wide on one line.
    const std::u16string longText(80, u'x');
    struct Case
    {
        uint32_t styles;
        float offered, widest;
    };
    // The styles cap the text at 200, 400 or 600 units. In the last case the 150 offered is below
    // the narrow cap of 200, so the offer decides.
    const Case cases[] = {
        {UI_TIP_STYLE_NARROW, 400, 200},
        {0, 1000, 400},
        {UI_TIP_STYLE_WIDE, 1000, 600},
        {UI_TIP_STYLE_NARROW, 150, 150},
    };
    for (const Case& c : cases) {
        const uint32_t tip = Make(m_parent, UiTipTextProc, c.styles, 0, 0, 100, 100, 0,
                                  const_cast<char16_t*>(longText.c_str()));
        Step();
        // The text inside the tip frame's border.
        const FrameRect border = FrameGetMargins(tip);
        // FrameMeasure answers for the whole tip, so both side borders come off before comparing
        // with the text's limit.
        const float text =
            FrameMeasure(tip, FramePoint{c.offered, 768}).x - border.left - border.right;
        EXPECT_LE(text, c.widest) << c.styles;
        // The lower bound catches a tip that wraps too early: with a limit of 200 the text must be
        // wider than 150.
        EXPECT_GT(text, c.widest - 50) << c.styles;
        FrameDestroy(tip);
    }
}

TEST_F(UiTipTest, AFactoryTipFollowsItsMessagesAndEndsItsObject)
{
    UiTipFactoryRec rec{UiTipTestFactory, {0, 0}};
    const uint32_t tip = Make(m_parent, UiTipFactoryProc, 0, 10, 10, 200, 40, 0, &rec);
    Step();
    EXPECT_EQ(Text(tip), u"First");
    const char16_t* second = u"Second";
    FrameBroadcastMessage(UITIPTEST_MSG, const_cast<char16_t*>(second), nullptr);
    Step();
    EXPECT_EQ(Text(tip), u"Second");
    // A new text must reuse the same object; it may only end with the tip.
    EXPECT_EQ(s_tipTestDestroyed, 0u);
    FrameDestroy(tip);
    EXPECT_EQ(s_tipTestDestroyed, 1u);
}
