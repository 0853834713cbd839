// The stat line: its name and value texts, negative numbers, its layout
// with the value on the right and its size.
#include "game/ui/controls/uictlstatline.h"

#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "tests/engine/controls/ctltestutil.h"
#include "game/ui/uitext.h"

#include <string>

namespace {

// Builds one stat line of 300 by 24 units for each test, sends it a name and a value by message,
// and checks its two child texts. Contents are compared in coded form through Coded, so no
// decoding is needed, while the layout test steps first and then compares the frames' rectangles.
class UiCtlStatLineTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_stat = Make(Parent(), UiCtlStatProc, 0, 100, 100, 300, 24);
    }
    // An empty array gives an empty string. Otherwise the string is built from the pointer alone
    // and so ends at the terminator.
    std::u16string Coded(uint32_t code)
    {
        TArray<char16_t> coded;
        CtlTextGetCoded(FrameGetChild(m_stat, code), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    uint32_t m_stat = 0;
};

} // namespace

TEST_F(UiCtlStatLineTest, ShowsNameAndNumbersWithNegativesAsTheirMagnitude)
{
    FrameSendMessage(m_stat, UI_CTL_STAT_MSG_SET_NAME, const_cast<char16_t*>(TextEncodeId(1200)),
                     nullptr);
    EXPECT_EQ(Coded(UI_CTL_STAT_CHILD_NAME), std::u16string(TextEncodeId(1200)));
    const uint32_t color =
        FrameAsk<uint32_t>(FrameGetChild(m_stat, UI_CTL_STAT_CHILD_NAME), CTLTEXT_MSG_GET_COLOR);
    EXPECT_EQ(color, 0xFFFFEAB8u);

    struct Case
    {
        int32_t number;
        uint32_t text;
        unsigned shown;
    };
    // The sign picks the text and the parameter carries the magnitude: -7 becomes the negative
    // text with 7, and 0 takes the plain one. INT32_MIN has no positive int32_t, so its magnitude
    // 0x80000000 only fits an unsigned.
    for (const Case& c :
         {Case{-7, UI_TEXT_NEGATIVE_NUMBER, 7}, Case{0, UI_TEXT_NUMBER, 0},
          Case{42, UI_TEXT_NUMBER, 42}, Case{INT32_MIN, UI_TEXT_NEGATIVE_NUMBER, 0x80000000u}}) {
        SCOPED_TRACE(c.number);
        FrameSendMessage(m_stat, UI_CTL_STAT_MSG_SET_NUMBER,
                         reinterpret_cast<void*>(intptr_t(c.number)), nullptr);
        EXPECT_EQ(Coded(UI_CTL_STAT_CHILD_VALUE),
                  std::u16string(TextEncode(c.text, TEXT_PARAM_NUMBER_1, c.shown, TEXT_PARAM_END)));
    }
    // A text replaces the last number in the same child.
    FrameSendMessage(m_stat, UI_CTL_STAT_MSG_SET_TEXT, const_cast<char16_t*>(TextEncodeId(1300)),
                     nullptr);
    EXPECT_EQ(Coded(UI_CTL_STAT_CHILD_VALUE), std::u16string(TextEncodeId(1300)));
}

TEST_F(UiCtlStatLineTest, TheValueSitsOnTheRightAndTheSizeLeavesItsGap)
{
    FrameSendMessage(m_stat, UI_CTL_STAT_MSG_SET_NAME, const_cast<char16_t*>(u"Health"), nullptr);
    FrameSendMessage(m_stat, UI_CTL_STAT_MSG_SET_TEXT, const_cast<char16_t*>(u"480"), nullptr);
    Step();
    Step();
    const FrameRect line = Rect(m_stat);
    const FrameRect name = Rect(FrameGetChild(m_stat, UI_CTL_STAT_CHILD_NAME));
    const FrameRect value = Rect(FrameGetChild(m_stat, UI_CTL_STAT_CHILD_VALUE));
    EXPECT_FLOAT_EQ(value.right, line.right);
    EXPECT_FLOAT_EQ(name.left, line.left);
    EXPECT_LT(name.right, value.left);
    // Both centred in the line.
    EXPECT_FLOAT_EQ(value.bottom + value.top, line.bottom + line.top);
    // Equal sums of bottom and top mean equal middles, whatever the heights.
    EXPECT_FLOAT_EQ(name.bottom + name.top, line.bottom + line.top);

    // The measured width is made of the two texts and the gap, not of the 300 units the line was
    // given.
    const FramePoint size = FrameMeasure(m_stat, FramePoint{0, 0});
    EXPECT_FLOAT_EQ(size.x,
                    (name.right - name.left) + UI_CTL_STAT_VALUE_GAP + (value.right - value.left));
}
