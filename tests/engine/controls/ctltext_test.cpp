// The static text control.
#include "engine/controls/ctltext.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

class CtlTextTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    // The coded string travels as the create parameter and is shown only once a Step has decoded
    // it; without one the control starts empty.
    uint32_t Text(uint32_t styles = 0, const char16_t* coded = nullptr)
    {
        const uint32_t id =
            Make(m_parent, CtlTextProc, styles, 0, 0, 200, 100, 0, const_cast<char16_t*>(coded));
        // Subclassed after creation, so builds are counted from here on.
        FrameSubclass(id, CtlTest::CountingProc, 0);
        return id;
    }
    std::u16string Shown(uint32_t id)
    {
        TArray<char16_t> text;
        CtlTextGetText(id, &text);
        return std::u16string(text.Ptr());
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(CtlTextTest, PlainTextShowsAtOnceCodedTextAfterItsDecode)
{
    const uint32_t plain = Text();
    CtlTextSetText(plain, u"Hello");
    EXPECT_EQ(Shown(plain), u"Hello");
    // 5 characters of 10 units.
    EXPECT_EQ(FrameMeasure(plain, FramePoint{0, 0}).x, 50.0f);

    const uint32_t coded = Text(0, u"Greeting");
    EXPECT_EQ(Shown(coded), u"");
    EXPECT_EQ(FrameMeasure(coded, FramePoint{0, 0}).y, 0.0f) << "nothing shown, nothing measured";
    const uint32_t line = Text(CTLTEXT_STYLE_SINGLE_LINE);
    EXPECT_EQ(FrameMeasure(line, FramePoint{0, 0}).y, 20.0f) << "one line high while empty";
    Step();
    EXPECT_EQ(Shown(coded), u"Greeting");
    // The decode is what sends 6: the coded text gets one per decode, so the language change below
    // makes it two.
    EXPECT_EQ(CtlTest::NoticesOf(coded), "6");
    TArray<char16_t> held;
    CtlTextGetCoded(coded, &held);
    EXPECT_EQ(std::u16string(held.Ptr()), u"Greeting");

    // A language change decodes coded text again and leaves plain text alone.
    FrameSetFontSet(0, FRAME_FONTS_NO_CHANGE);
    // The old text goes at once, not with the next Step, so there is a gap in which nothing is
    // shown.
    EXPECT_EQ(Shown(coded), u"");
    EXPECT_EQ(Shown(plain), u"Hello");
    Step();
    EXPECT_EQ(Shown(coded), u"Greeting");
    EXPECT_EQ(CtlTest::NoticesOf(coded), "6 6");
}

TEST_F(CtlTextTest, ColoursInvalidateOnlyOnChangeAndModelsRecolourInPlace)
{
    const uint32_t text = Text();
    CtlTextSetText(text, u"abc");
    Step();
    // Taken after a Step, so the build caused by the text itself is not counted as one caused by
    // the colour.
    const unsigned builds = CtlTest::Builds(text);
    CtlTextSetColor(text, 0xff112233);
    Step();
    EXPECT_EQ(CtlTest::Builds(text), builds + 1);
    CtlTextSetColor(text, 0xff112233);
    Step();
    EXPECT_EQ(CtlTest::Builds(text), builds + 1) << "the same colour again";
    EXPECT_EQ(CtlTextGetColor(text), 0xff112233u);
    // The pattern is a regular expression, hence the escaped parentheses. The call runs in a child
    // process, so the control here keeps its state.
    EXPECT_DEATH(CtlTextSetModelColor(text, 0xff00ff00),
                 "FrameTestStyles\\(hdr.frameId, CTLTEXT_STYLE_MODEL\\)");

    const uint32_t model = Text(CTLTEXT_STYLE_MODEL);
    CtlTextSetText(model, u"two words");
    Step();
    const std::vector<HGrModel> lines = Layer(model, FRAME_TEXT_LAYER);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(GrRecord::GetModel(lines[0])->color, 0xffffffffu);
    const unsigned modelBuilds = CtlTest::Builds(model);
    CtlTextSetModelColor(model, 0x80ff0000);
    Step();
    // Asks the handle fetched before the colour change: recolouring in place means the same model
    // now reports the new colour.
    EXPECT_EQ(GrRecord::GetModel(lines[0])->color, 0x80ff0000u);
    EXPECT_EQ(CtlTest::Builds(model), modelBuilds) << "no new layout";
    CtlTextSetText(model, u"again");
    Step();
    // New text makes a new layout, so the models are fetched again instead of using the old
    // handles.
    const std::vector<HGrModel> relaid = Layer(model, FRAME_TEXT_LAYER);
    ASSERT_EQ(relaid.size(), 1u);
    EXPECT_EQ(GrRecord::GetModel(relaid[0])->color, 0x80ff0000u) << "a new layout keeps it";
}
