// The game button and the skinned engine controls: art per state, margins,
// metrics and the looks' own answers.
#include "game/ui/controls/uictlbtn.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlsmall.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictltest.h"

#include <algorithm>
#include <array>

using UiCtlTest::ArtName;
using UiCtlTest::ArtOf;

namespace {

// A window under a panel look that draws nothing itself.
int32_t BtnTestWindowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Swallowing the draw message keeps ParentProc from adding models, so whatever the layers hold
    // comes from the look put on top.
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0;
    return CtlTest::ParentProc(hdr, msg, out);
}

class UiCtlBtnTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    // Names the art of one model in a layer. A missing model gives "none" instead of an index out
    // of range, so a test with an empty layer fails with a readable mismatch.
    std::u16string ArtIn(uint32_t frame, unsigned layer, unsigned index = 0)
    {
        const std::vector<HGrModel> models = Layer(frame, layer);
        return index < models.size() ? ArtOf(models[index]) : u"none";
    }
    // The order is left, bottom, right, top, and each expected margin array in these tests is
    // written that way.
    std::array<float, 4> Margins(uint32_t frame)
    {
        const FrameRect m = FrameGetMargins(frame);
        return {m.left, m.bottom, m.right, m.top};
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiCtlBtnTest, ButtonBackgroundArtPerState)
{
    struct Case
    {
        uint32_t styles;
        uint32_t flags;
        bool enabled, checked;
        uint32_t art;
    };
    // The same state maps to different art by style and flag: enabled and checked gives 134704
    // plain, 195338 with style 0x400000 and 134708 with flag 1.
    const Case cases[] = {
        {0x20000, 0, true, false, 134705},          {0x20000, 0, true, true, 134704},
        {0x20000, 0, false, true, 134703},          {0x20000 | 0x4000, 0, true, false, 134702},
        {0x20000 | 0x400000, 0, true, true, 195338}, {0x20000, 1, true, false, 134709},
        {0x20000, 1, true, true, 134708},           {0x20000, 1, false, false, 134707},
    };
    for (const Case& c : cases) {
        const uint32_t btn = Make(m_parent, UiCtlBtnProc, c.styles, 10, 10, 120, 30);
        // The flags belong to the button's look, not to the frame's styles, so they are set
        // separately. Flags, check and enabled state are all in place before the Step whose art is
        // compared.
        FrameSetSubclassFlags(btn, UiCtlBtnProc, c.flags, 0);
        CtlBtnSetChecked(btn, c.checked);
        FrameEnable(btn, c.enabled);
        Step();
        EXPECT_EQ(ArtIn(btn, 0), ArtName(c.art)) << "styles " << c.styles << " flags " << c.flags;
        FrameDestroy(btn);
    }
}

TEST_F(UiCtlBtnTest, HoverAddsTheHighlightAndPressingShiftsTheMargins)
{
    const uint32_t btn = Make(m_parent, UiCtlBtnProc, 0x20000, 10, 10, 120, 30);
    Step();
    EXPECT_EQ(Layer(btn, 0).size(), 1u);
    // At rest the margins are 10, 11, 10, 9; pressed they become 11, 10, 9, 10. Left and top grow
    // by one while right and bottom shrink by one, so the content moves one unit right and one
    // down and keeps its size: both pairs still add up to 20.
    EXPECT_EQ(Margins(btn), (std::array<float, 4>{10, 11, 10, 9}));
    // The point lies inside the button, which spans 10 to 130 across and 10 to 40 up, so this one
    // call makes it both hovered and pressed. The background changes to 134704, the art of a
    // checked button, and the highlight 134700 is drawn as a second model over it.
    Press(50, 25);
    Step();
    ASSERT_EQ(Layer(btn, 0).size(), 2u);
    EXPECT_EQ(ArtIn(btn, 0, 0), ArtName(134704));
    EXPECT_EQ(ArtIn(btn, 0, 1), ArtName(134700));
    EXPECT_EQ(Margins(btn), (std::array<float, 4>{11, 10, 9, 10}));
    // Ends the press before the next button is made, so that one starts with no mouse button held.
    Release(50, 25);
    Step();

    const uint32_t check = Make(m_parent, UiCtlBtnProc, 0x20000, 200, 10, 120, 30);
    FrameSetSubclassFlags(check, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK, 0);
    // The check look has uneven margins of its own. Checking moves the content down by one: bottom
    // goes from 5 to 4 and top from 6 to 7, and their sum stays 11.
    EXPECT_EQ(Margins(check), (std::array<float, 4>{6, 5, 8, 6}));
    CtlBtnSetChecked(check, true);
    EXPECT_EQ(Margins(check), (std::array<float, 4>{6, 4, 8, 7}));
}

TEST_F(UiCtlBtnTest, WithoutTheBackgroundStyleNothingIsDrawnOrAnswered)
{
    // Style 0x20000, which the other background tests pass, is left out here. The look must then
    // leave the margins at zero as well as draw nothing.
    const uint32_t btn = Make(m_parent, UiCtlBtnProc, 0, 10, 10, 120, 30);
    Step();
    EXPECT_TRUE(Layer(btn, 0).empty());
    EXPECT_EQ(Margins(btn), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(UiCtlBtnTest, CheckImagesAndMinimumWidths)
{
    const uint32_t box = Make(m_parent, UiCtlBtnProc, CTLBTN_STYLE_CHECKBOX, 10, 10, 120, 30);
    // The images' places: the same art cut the same way.
    HFrameImageList images =
        UiCtlImageListFromArt(GR_FORMAT_DXT3, GR_TEXOP_BLEND_ALPHA, UI_CTL_IMAGE_FLAGS,
                              GrDims{21, 21}, GrDims{128, 32}, 134699, 6);
    // Gives the place of one image inside the art. The list also hands out a material handle,
    // which has to be closed even though just the position is wanted.
    auto placeOf = [&](unsigned index) {
        FramePoint dims{}, pos{};
        HGrMaterial material = FrameImageListGetImage(images, index, &dims, &pos);
        HandleClose(material);
        return pos;
    };
    struct Case
    {
        bool enabled, checked;
        unsigned image;
    };
    // The image numbers are not consecutive: enabled takes 0 or 2 by its check, while disabled
    // takes 4 when checked and 5 when not.
    const Case cases[] = {{true, false, 0}, {true, true, 2}, {false, true, 4}, {false, false, 5}};
    for (const Case& c : cases) {
        CtlBtnSetChecked(box, c.checked);
        FrameEnable(box, c.enabled);
        Step();
        const std::vector<HGrModel> models = Layer(box, 4);
        ASSERT_EQ(models.size(), 1u);
        // All the images are cut from one art file, so the file name cannot tell them apart. The
        // left and lower edges of the texture coordinates do, when compared with the place of the
        // expected image.
        const FrameRect uv = Bounds(models[0], true);
        const FramePoint pos = placeOf(c.image);
        EXPECT_FLOAT_EQ(uv.left, pos.x) << "image " << c.image;
        // The smaller of the two edges is taken because the texture's vertical direction may run
        // against the rectangle's.
        EXPECT_FLOAT_EQ(std::min(uv.bottom, uv.top), pos.y) << "image " << c.image;
    }
    HandleClose(images);

    // Flags 0x06 set both bits and still expect 100, so 0x02 wins over 0x04. The buttons are made
    // just 10 wide, so a result of 100 or more cannot come from their own width.
    const struct
    {
        uint32_t flags;
        float width;
    } widths[] = {{0x02, 100}, {0x04, 120}, {0x06, 100}};
    for (const auto& w : widths) {
        const uint32_t btn = Make(m_parent, UiCtlBtnProc, 0x20000, 10, 100, 10, 30);
        FrameSetSubclassFlags(btn, UiCtlBtnProc, w.flags, 0);
        // The measured width may exceed the minimum but by less than 30: for flags 0x02 it must
        // lie from 100 up to, but not including, 130.
        EXPECT_GE(FrameMeasure(btn, FramePoint{0, 0}).x, w.width) << w.flags;
        EXPECT_LT(FrameMeasure(btn, FramePoint{0, 0}).x, w.width + 30) << w.flags;
    }
}

TEST_F(UiCtlBtnTest, DropListArtAndPopup)
{
    const uint32_t drop = Make(m_parent, UiCtlDropListProc, 0, 10, 300, 200, 30);
    CtlDropListAddItem(drop, u"One", 1);
    CtlDropListAddItem(drop, u"Two", 2);
    Step();
    EXPECT_EQ(ArtIn(drop, 0), ArtName(134713));
    EXPECT_EQ(Margins(drop), (std::array<float, 4>{14, 9, 36, 11}));
    FrameEnable(drop, 0);
    Step();
    EXPECT_EQ(ArtIn(drop, 0), ArtName(300838));
    FrameEnable(drop, 1);
    // The list is opened while still enabled and disabled afterwards, so both states hold at once
    // and the art shows which one the look prefers.
    CtlDropListOpen(drop);
    FrameEnable(drop, 0);
    Step();
    EXPECT_EQ(ArtIn(drop, 0), ArtName(134715)) << "open wins over disabled";
    const uint32_t popup = FrameGetChild(drop, CTL_LIST);
    ASSERT_NE(popup, 0u);
    EXPECT_TRUE(FrameHasClass(popup, UiCtlDropListPopupProc));
    // The popup carries the general list look beneath its own, so it must answer to both classes.
    EXPECT_TRUE(FrameHasClass(popup, UiCtlListProc));
    EXPECT_EQ(ArtIn(popup, 0), ArtName(134714));
    EXPECT_EQ(Margins(popup), (std::array<float, 4>{4, 4, 4, 2}));
}

TEST_F(UiCtlBtnTest, ScrollBarAndSliderArt)
{
    const uint32_t bar = Make(m_parent, UiCtlScrollProc, 0, 10, 10, 16, 200);
    CtlScrollSetRange(bar, 0, 100);
    CtlScrollSetPageSize(bar, 10);
    Step();
    // The parts are collected from all layers because the test asks whether each art is drawn, not
    // in which layer it lies.
    std::vector<std::u16string> arts;
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        for (HGrModel m : Layer(bar, layer))
            arts.push_back(ArtOf(m));
    auto has = [&](uint32_t id) {
        return std::find(arts.begin(), arts.end(), ArtName(id)) != arts.end();
    };
    EXPECT_TRUE(has(134727)) << "track";
    EXPECT_TRUE(has(134725)) << "thumb";
    EXPECT_TRUE(has(134723)) << "arrows";
    const CtlScrollMetrics metrics = FrameAsk<CtlScrollMetrics>(bar, CTLSCROLL_MSG_GET_METRICS);
    EXPECT_EQ(metrics.thickness, 16);
    EXPECT_EQ(metrics.buttonLength, 16);

    const uint32_t slider = Make(m_parent, UiCtlSliderProc, 0, 100, 10, 200, 32);
    Step();
    // Collects the names afresh on each call, layer by layer from the lowest, so the comparison
    // also fixes the order of the two models and rules out a third.
    auto sliderArts = [&]() {
        std::vector<std::u16string> names;
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            for (HGrModel m : Layer(slider, layer))
                names.push_back(ArtOf(m));
        return names;
    };
    EXPECT_EQ(sliderArts(), (std::vector<std::u16string>{ArtName(134729), ArtName(134730)}));
    FrameEnable(slider, 0);
    Step();
    EXPECT_EQ(sliderArts(), (std::vector<std::u16string>{ArtName(205451), ArtName(205452)}));
}

TEST_F(UiCtlBtnTest, PanelsPickArtByFlags)
{
    // Each row sets a single flag bit, or none. Flag 0x01 is the odd one: its art lies in layer 9
    // instead of 0 and it adds no border.
    const struct
    {
        uint32_t flags;
        uint32_t art;
        unsigned layer;
        std::array<float, 4> border;
    } cases[] = {
        {0x00, 134698, 0, {6, 4, 6, 4}},  {0x02, 134696, 0, {6, 4, 6, 4}},
        {0x04, 134697, 0, {6, 4, 6, 4}},  {0x08, 156340, 0, {4, 9, 4, 10}},
        {0x10, 191395, 0, {6, 4, 6, 4}},  {0x01, 144524, 9, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const uint32_t panel = Make(m_parent, BtnTestWindowProc, 0, 10, 10, 200, 100);
        FrameSubclass(panel, UiCtlPanelProc, c.flags);
        // The look is put on a window that already exists, so its layers are marked for
        // rebuilding. The mask 0x3FF has the ten low bits set, one for each of layers 0 to 9.
        FrameInvalidateLayers(panel, 0x3FF);
        Step();
        EXPECT_EQ(ArtIn(panel, c.layer), ArtName(c.art)) << c.flags;
        EXPECT_EQ(Margins(panel), c.border) << c.flags;
        FrameDestroy(panel);
    }
    // The alternative art draws nothing in the other layers.
    const uint32_t alt = Make(m_parent, BtnTestWindowProc, 0, 10, 10, 200, 100);
    FrameSubclass(alt, UiCtlPanelProc, UI_CTL_PANEL_FLAG_ALT);
    FrameInvalidateLayers(alt, 0x3FF);
    Step();
    EXPECT_EQ(Layer(alt, 9).size(), 1u);
    for (unsigned layer = 0; layer < 9; ++layer)
        EXPECT_TRUE(Layer(alt, layer).empty()) << layer;

    const uint32_t faded = Make(m_parent, BtnTestWindowProc, 0, 10, 10, 200, 100);
    FrameSubclass(faded, UiCtlPanelThinProc, UI_CTL_PANEL_FLAG_FADED);
    Step();
    ASSERT_FALSE(Layer(faded, 0).empty());
    // Fading shows in the model's colour: white with alpha 0x80, which is 128 of 255 or about
    // half.
    EXPECT_EQ(GrRecord::GetModel(Layer(faded, 0).back())->color, 0x80FFFFFFu);
    EXPECT_EQ(Margins(faded), (std::array<float, 4>{6, 2, 6, 4}));
}

TEST_F(UiCtlBtnTest, LabelledEditAnswersWithItsLabelsSize)
{
    UiCtlEditLabelCreate create{0, TextEncodeId(1)};
    const uint32_t edit = Make(m_parent, UiCtlEditLabelProc, 0, 10, 10, 300, 30, 0, &create);
    Step();
    const uint32_t label = FrameGetChild(edit, 1);
    ASSERT_NE(label, 0u);
    ASSERT_NE(FrameGetChild(edit, 0), 0u);
    const FramePoint labelSize = FrameMeasureUnbounded(label);
    const FramePoint dims = UiCtlGetDesiredDims(edit);
    // The size asked for is the label's alone; the edit beside it adds nothing to either
    // dimension.
    EXPECT_EQ(dims.x, labelSize.x);
    EXPECT_EQ(dims.y, labelSize.y);
    EXPECT_GT(dims.x, 0);
    // A frame that knows no natural size answers nothing.
    EXPECT_EQ(UiCtlGetDesiredDims(m_parent).x, 0);
}

// The labelled box is a wrapper its owner treats as the edit: the edit's
// messages and its editing notifications pass through, the label sits left
// of the edit and the box is as high as the taller of the two.
TEST_F(UiCtlBtnTest, LabelledEditPassesTheEditsMessagesAndNotificationsThrough)
{
    UiCtlEditLabelCreate create{0, TextEncodeId(1)};
    const uint32_t box = Make(m_parent, UiCtlEditLabelProc, 0, 10, 10, 300, 30, 0, &create);
    Step();
    const uint32_t edit = FrameGetChild(box, 0);
    const uint32_t label = FrameGetChild(box, 1);
    ASSERT_NE(edit, 0u);
    ASSERT_NE(label, 0u);

    // Text set on the box must land in the edit, and the length read through either frame is the
    // same 10 characters.
    CtlEditSetText(box, u"Stonehaven");
    EXPECT_EQ(CtlEditGetTextLength(edit), 10u);
    EXPECT_EQ(CtlEditGetTextLength(box), 10u);

    // Setting the text may already have left notices, so the list is emptied before the ones under
    // test are sent.
    CtlTest::g_notices.clear();
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TAB, 0, 0);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TAB + 1, 0, 0); // not an editing notice
    // The enter and tab notices come out of the box under their own codes and in the order sent,
    // while the third, code 12, is held back.
    EXPECT_EQ(CtlTest::NoticesOf(box), "9 11");

    const FrameRect boxRect = Rect(box);
    EXPECT_LE(Rect(label).right, Rect(edit).left);
    EXPECT_EQ(Rect(edit).right, boxRect.right);
    // The box takes the whole width of 300 it is offered, but of the height of 100 just what its
    // taller child needs.
    const FramePoint measured = FrameMeasure(box, FramePoint{300, 100});
    EXPECT_EQ(measured.x, 300);
    EXPECT_EQ(measured.y, std::max(FrameMeasure(edit, FramePoint{300, 100}).y,
                                   FrameMeasure(label, FramePoint{300, 100}).y));
}

TEST_F(UiCtlBtnTest, MessageBoxButtonsBecomeGameButtons)
{
    const uint32_t box =
        Make(m_parent, UiCtlMsgBoxProc, DLG_MSG_STYLE_BTN_5, 100, 100, 400, 200, 0,
             const_cast<char16_t*>(TextEncodeId(1)));
    Step();
    const uint32_t button = FrameGetChild(box, DLG_MSG_CHILD_BTN_5);
    ASSERT_NE(button, 0u);
    // The engine's message box creates the button and the text itself, so the game's classes on
    // them show that the look reached the children.
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    const uint32_t text = FrameGetChild(box, DLG_MSG_CHILD_TEXT);
    ASSERT_NE(text, 0u);
    EXPECT_TRUE(FrameHasClass(text, UiCtlViewProc));
}
