// The game edit box look, the auto-complete list look and the input-method
// indicator.
#include "game/ui/controls/uictledit.h"

#include "base/os/win32/ime/ime.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimecand.h"
#include "game/ui/controls/uictlbtn.h"
#include "tests/engine/controls/ctlimeflow.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictltest.h"

namespace {

class UiCtlEditTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    // The background art: the one model of layer 0 made from an art file.
    std::u16string BackgroundArt(uint32_t box)
    {
        std::u16string art;
        for (HGrModel model : Layer(box, 0)) {
            const std::u16string name = UiCtlTest::ArtOf(model);
            if (!name.empty())
                art = name;
        }
        return art;
    }
    uint32_t m_parent = 0;
};

class UiCtlEditImeFlowTest : public CtlImeFlowFixture
{
  protected:
    void SetUp() override
    {
        CtlImeFlowFixture::SetUp();
        m_box = Make(Parent(), UiCtlEditProc, CTL_STYLE_FOCUSABLE | CTL_EDIT_STYLE_ENABLE_IME, 100,
                     100, 200, 30);
        Step();
    }
    // The image the indicator layer shows (-1 none): images of 17 x 17 in
    // rows of seven on the 128 x 128 art.
    int IndicatorImage()
    {
        const std::vector<HGrModel> models = Layer(m_box, 9);
        if (models.empty())
            return -1;
        EXPECT_EQ(models.size(), 1u);
        const FrameRect uv = Bounds(models[0], true);
        const int column = int(uv.left * 128 / 17 + 0.5f);
        const int row = int(std::min(uv.bottom, uv.top) * 128 / 17 + 0.5f);
        return row * 7 + column;
    }
    uint32_t m_box = 0;
};

} // namespace

// The input method's language and number as the scripted input method
// reports them, through the focused game edit box to its indicator.
TEST_F(UiCtlEditImeFlowTest, IndicatorFollowsTheInputMethod)
{
    FrameSetFocus(m_box);
    Pump();
    struct Case
    {
        uint32_t layout;
        int image;
    } cases[] = {
        {0xe0030404, 7},  // traditional Chinese, input method 3
        {0xe0030804, 18}, // simplified Chinese, input method 3
        {0xe00e0804, 21}, // simplified, method 14 numbered 6
        {0x04110411, IME_LANG_JPN},
        {0x04090409, -1}, // no input-method language
    };
    for (const Case& c : cases) {
        ImeScriptSetOpen(true, IME_LAYER_CMODE_NATIVE);
        ImeScriptSetLayout(c.layout);
        Pump();
        Step();
        EXPECT_EQ(IndicatorImage(), c.image) << std::hex << c.layout;
    }
    // Without the focus: none.
    ImeScriptSetLayout(0xe0030404);
    Pump();
    FrameSetFocus(0);
    Pump();
    Step();
    EXPECT_EQ(IndicatorImage(), -1);
}

// The engine's input-method windows in the game's look.
TEST_F(UiCtlEditImeFlowTest, CandidateAndReadingWindowsWearTheGameLook)
{
    FrameSetFocus(m_box);
    Pump();
    ImeScriptSetOpen(true, IME_LAYER_CMODE_NATIVE);
    ImeScriptSetLayout(0x04110411);
    Pump();
    ImeScriptShowReading(u"ka", -1, false);
    Pump();
    const uint32_t reading = FrameGetChild(m_box, CTL_EDIT_CHILD_IME_READING);
    ASSERT_NE(reading, 0u);
    EXPECT_TRUE(FrameHasClass(reading, UiCtlImeReadingProc));
    EXPECT_TRUE(FrameHasClass(reading, UiCtlPanelProc));
    ImeScriptCloseReading();
    Pump();

    const char16_t* const candidates[] = {u"\u4eee", u"\u8377", u"\u79d1"};
    ImeScriptShowCandidates(candidates, 3, 0, 0, 3);
    Pump();
    Step();
    const uint32_t list = FrameGetChild(m_box, CTL_EDIT_CHILD_IME_CANDIDATES);
    ASSERT_NE(list, 0u);
    EXPECT_TRUE(FrameHasClass(list, UiCtlImeCandProc));
    EXPECT_TRUE(FrameHasClass(list, UiCtlPanelProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(list, CTL_IMECAND_CHILD_NEXT), UiCtlImeNextProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(list, CTL_IMECAND_CHILD_PREV), UiCtlImePrevProc));
    const uint32_t entry = FrameGetChild(list, CTL_IMECAND_CHILD_CANDIDATE_FIRST);
    ASSERT_NE(entry, 0u);
    EXPECT_TRUE(FrameHasClass(entry, UiCtlImeEntryProc));
    const FrameRect border = FrameGetMargins(entry);
    EXPECT_EQ(border.left, 1.0f);
    EXPECT_EQ(border.top, 2.0f);
    ImeScriptCloseCandidates();
    Pump();
}

// The language, the conversion state and the image shown (-1 none).
TEST(UiCtlEditIme, IndicatorImages)
{
    struct Case
    {
        int32_t language;
        uint32_t state;
        int image;
    } cases[] = {
        {IME_LANG_CHT, 0x00030001, 7},
        {IME_LANG_CHS, 0x00030001, 18},
        {IME_LANG_CHS, 0x00080001, 23}, // the last image
        {IME_LANG_CHT, 0x00000001, IME_LANG_CHT},
        {IME_LANG_JPN, 0x00000001, IME_LANG_JPN},
        {IME_LANG_KOR, 0x00000000, 0},
        {IME_LANG_NONE, 0x00000001, -1},
        {5, 0x00000001, -1},
        // Numbers beyond the image list, and a number from an input method
        // that has none: no indicator.
        {IME_LANG_CHS, 0x00090001, -1},
        {IME_LANG_CHT, 0x00140001, -1},
        {IME_LANG_CHS, 0xFFFF0001, -1},
        {IME_LANG_JPN, 0x00020001, -1},
    };
    for (const Case& c : cases) {
        unsigned image = 99;
        const bool shown = UiCtlEditGetImeIndicator(c.language, c.state, &image);
        EXPECT_EQ(shown, c.image >= 0) << c.language << " " << std::hex << c.state;
        if (shown) {
            EXPECT_EQ(int(image), c.image) << c.language << " " << std::hex << c.state;
        }
    }
}

TEST_F(UiCtlEditTest, BorderArtByFocusAndReadOnly)
{
    const uint32_t box = Make(m_parent, UiCtlEditProc, CTL_STYLE_FOCUSABLE, 100, 100, 200, 30);
    const uint32_t other = Make(m_parent, UiCtlEditProc, CTL_STYLE_FOCUSABLE, 100, 200, 200, 30);
    CtlEditSetText(box, u"held text");
    Step();
    EXPECT_EQ(BackgroundArt(box), UiCtlTest::ArtName(134716)) << "no focus, even with text";
    FrameSetFocus(box);
    Step();
    EXPECT_EQ(BackgroundArt(box), UiCtlTest::ArtName(134717));
    FrameSendMessage(box, CTL_EDIT_MSG_SET_READ_ONLY, reinterpret_cast<void*>(uintptr_t(1)),
                     nullptr);
    FrameInvalidateContent(box);
    Step();
    EXPECT_EQ(BackgroundArt(box), UiCtlTest::ArtName(134716)) << "read-only";
    FrameSetFocus(other);
    Step();
    EXPECT_EQ(BackgroundArt(other), UiCtlTest::ArtName(134717));

    const FrameRect border = FrameGetMargins(box);
    EXPECT_EQ(border.left, 6.0f);
    EXPECT_EQ(border.bottom, 3.0f);
    EXPECT_EQ(border.right, 6.0f);
    EXPECT_EQ(border.top, 3.0f);

    // The text in the normal and in the disabled colour.
    auto textColor = [&](uint32_t frameId) {
        const std::vector<HGrModel> text = Layer(frameId, FRAME_TEXT_LAYER);
        return text.empty() ? 0u : UiCtlTest::SolidColorOf(text[0]);
    };
    EXPECT_EQ(textColor(box), 0xFFF0F0F0u);
    FrameEnable(box, 0);
    Step();
    EXPECT_EQ(textColor(box), 0xFFA0A0A0u);
}

// The list's thinner side always faces its edit box; above the box its art
// stands on its head.
TEST_F(UiCtlEditTest, AutoListBorderFacesItsEditBox)
{
    struct Case
    {
        float y;
        float bottom, top;
        bool mirrored;
    } cases[] = {{0, 4, 2, false}, {200, 2, 4, true}};
    for (const Case& c : cases) {
        // The list's parent stands for its edit box; its centre is at 150.
        const uint32_t edit = Make(m_parent, CtlTest::ParentProc, 0, 100, 200, 200, 300);
        const uint32_t list = Make(edit, UiCtlAutoListProc, 0, 0, c.y, 200, 70);
        Step();
        const FrameRect border = FrameGetMargins(list);
        EXPECT_EQ(border.left, 4.0f);
        EXPECT_EQ(border.bottom, c.bottom) << c.y;
        EXPECT_EQ(border.top, c.top) << c.y;
        HGrModel art = nullptr;
        for (HGrModel model : Layer(list, 0)) {
            if (UiCtlTest::ArtOf(model) == UiCtlTest::ArtName(142998))
                art = model;
        }
        ASSERT_TRUE(art) << c.y;
        EXPECT_EQ(GrRecord::GetModel(art)->world.m[1][1], c.mirrored ? -1.0f : 1.0f) << c.y;
        FrameDestroy(edit);
    }
}
