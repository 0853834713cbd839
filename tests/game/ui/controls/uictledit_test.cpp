// The game edit box look, the auto-complete list look and the input-method
// indicator.
#include "game/ui/controls/uictledit.h"

#include "base/os/win32/ime/ime.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctledit.h"
#include "game/ui/controls/uictlbtn.h"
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

} // namespace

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
