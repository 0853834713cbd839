// The dialog, tip and hint frame looks: border sizes, hit tests, art per
// state, the tint, the close hot key with preference 69, the tip button, the
// shared image lists and the art helpers.
#include "game/ui/controls/uictldlg.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlbutton.h"
#include "engine/gr/grtexture.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiservices.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictltest.h"

#include <array>
#include <string>

using UiCtlTest::ArtName;
using UiCtlTest::ArtOf;

namespace {

// The value the looks read for the close key preference. It outlives each test, so SetUp puts it
// back to 0.
int s_dlgPref69;

// Any other preference reads as off, so nothing but the close key setting can affect these tests.
int DlgTestPrefFlag(unsigned pref)
{
    return pref == UI_CTL_DLG_PREF_NO_CLOSE_KEY ? s_dlgPref69 : 0;
}

// Calls the look directly with a hand-made header, without creating a frame. That is why the
// border tests need no fixture and why the flags travel in the header. The four floats come back
// as left, bottom, right, top.
std::array<float, 4> DlgBorderOf(FrameProc proc, uint32_t flags)
{
    std::array<float, 4> out{};
    const FrameMsgHdr hdr{0, FRAME_MSG_GET_MARGINS, nullptr, 0, flags, 0};
    proc(&hdr, nullptr, out.data());
    return out;
}

// Asks the look which part lies under a point of a frame of size w by h. The result starts at 1,
// so a look that claims no part leaves 1, and that is what the cases expect for a miss.
uint32_t DlgHitOf(FrameProc proc, uint32_t flags, float x, float y, float w, float h)
{
    uint32_t result = 1;
    FrameHitRec hit{x, y, w, h, &result};
    const FrameMsgHdr hdr{0, FRAME_MSG_HIT_FRAME, nullptr, 0, flags, 0};
    proc(&hdr, &hit, nullptr);
    return result;
}

// A window under the look that draws nothing itself.
int32_t DlgTestWindowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0;
    return CtlTest::ParentProc(hdr, msg, out);
}

// A window whose content is the sliced test art in layer 2.
const uint32_t DLG_TEST_SLICED_ART = 134699;
int32_t DlgTestSlicedArtProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The art is drawn once the content is built, because the client rectangle it has to fill
    // comes with this message. It goes into layer 2, which the draw handling below leaves alone.
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        UiCtlDrawSlicedArt(hdr->frameId, built->clientRect, FrameRect{4, 4, 4, 4},
                           DLG_TEST_SLICED_ART, GrDims{32, 32}, 2, nullptr);
        return 0;
    }
    return DlgTestWindowProc(hdr, msg, out);
}

class UiCtlDlgTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_dlgPref69 = 0;
        UiSetPrefFlagFunc(DlgTestPrefFlag);
        m_parent = Parent();
    }
    void TearDown() override
    {
        // Takes the function out again so that later tests of other fixtures do not read this
        // file's preference.
        UiSetPrefFlagFunc(nullptr);
        CtlFixture::TearDown();
    }
    // Makes a bare window, puts the look on it with the given flags and steps once, so the caller
    // can inspect the layers straight away.
    uint32_t Look(FrameProc proc, uint32_t flags)
    {
        const uint32_t frame = Make(m_parent, DlgTestWindowProc, 0, 100, 100, 300, 200);
        FrameSubclass(frame, proc, flags);
        Step();
        return frame;
    }
    // Keeps the order of the models in the layer, so comparing whole lists also checks which art
    // comes first and that there is no extra one.
    std::vector<std::u16string> Arts(uint32_t frame, unsigned layer)
    {
        std::vector<std::u16string> names;
        for (HGrModel model : Layer(frame, layer))
            names.push_back(ArtOf(model));
        return names;
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST(UiCtlDlgBorder, BordersOfTheThreeLooks)
{
    struct Case
    {
        FrameProc proc;
        uint32_t flags;
        std::array<float, 4> border;
    };
    // A title raises the top border of a normal dialog from 10 to 30, but of a thin one just from
    // 16 to 23. The close button of a tip raises its top from 9 to 20, and that of a hint from 12
    // to 26.
    const Case cases[] = {
        {UiCtlDlgProc, 0x21, {9, 10, 9, 16}},   // untitled, close, thin
        {UiCtlDlgProc, 0x61, {9, 10, 9, 23}},   // titled, close, thin
        {UiCtlDlgProc, 0x40, {14, 16, 14, 30}}, // titled
        {UiCtlDlgProc, 0x08, {14, 16, 14, 30}}, // sizing forces the title
        {UiCtlDlgProc, 0x00, {14, 16, 14, 10}},
        {UiCtlTipProc, 0x00, {7, 9, 7, 9}},
        {UiCtlTipProc, 0x01, {7, 9, 7, 20}},
        {UiCtlHintProc, 0x00, {10, 12, 10, 12}},
        {UiCtlHintProc, 0x03, {10, 12, 10, 26}},
        {UiCtlPanelArtProc, 0x00, {6, 4, 6, 4}},
        {UiCtlPanelArtProc, UI_CTL_PANEL_FLAG_WIDE, {4, 9, 4, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DlgBorderOf(c.proc, c.flags), c.border) << "flags " << c.flags;
}

TEST(UiCtlDlgHitTest, GripCloseAndCaption)
{
    const float w = 200, h = 30;
    struct Case
    {
        FrameProc proc;
        uint32_t flags;
        float x, y;
        uint32_t part;
    };
    // With w 200 and h 30 the caption is the upper 20 units: y 10 hits part 12 and y 9 misses. The
    // titled close button spans x 176 to 192, so x 188 hits it, while x 192 already belongs to the
    // caption because the right edge is excluded. The grip reaches 28 units in from the right, so
    // x 172 hits and x 171 does not. It answers 9, 10 or 6 for flags 0x08, 0x10 or both.
    const Case cases[] = {
        {UiCtlDlgProc, 0x08, w - 1, 0, 9},
        {UiCtlDlgProc, 0x10, w - 28, 23, 10},
        {UiCtlDlgProc, 0x18, w - 10, 10, 6},
        {UiCtlDlgProc, 0x18, w - 29, 5, 1},    // left of the grip, below the caption
        {UiCtlDlgProc, 0x19, w - 12, 20, 6},   // in the grip and the close button: grip
        {UiCtlDlgProc, 0x41, w - 12, h - 4, 2}, // titled close: {w - 24, h - 18} to {w - 8, h - 2}
        {UiCtlDlgProc, 0x41, w - 8, h - 4, 12}, // right of it: caption
        {UiCtlDlgProc, 0x40, 0, h - 20, 12},
        {UiCtlDlgProc, 0x40, 0, h - 21, 1},
        {UiCtlDlgProc, 0x01, w - 26, h + 1, 2}, // untitled close: {w - 26, h - 14} to {w - 10, h + 2}
        {UiCtlDlgProc, 0x01, 5, h - 5, 1},      // untitled: no caption
        {UiCtlTipProc, 0x01, w - 20, h - 20, 2},
        {UiCtlTipProc, 0x01, w - 4, h - 20, 1},
        {UiCtlTipProc, 0x00, w - 10, h - 10, 1},
        {UiCtlHintProc, 0x01, w - 18, h - 26, 2},
        {UiCtlHintProc, 0x01, w - 18, h - 10, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DlgHitOf(c.proc, c.flags, c.x, c.y, w, h), c.part)
            << "flags " << c.flags << " at " << c.x << ", " << c.y;
}

TEST_F(UiCtlDlgTest, DialogArtPerState)
{
    struct Case
    {
        uint32_t flags;
        uint32_t tint;
        std::vector<uint32_t> layer1;
        uint32_t fill; // colour of the layer 0 fill, 0 for none
    };
    // Art 134731 comes first whenever the dialog has a title, and flags 0x08 and 0x10 bring it
    // without 0x40. A tint with some alpha adds a fill in layer 0, and it changes the border of a
    // 0x08 dialog from 293020 to 158484 but leaves that of a plain titled one at 134712.
    const Case cases[] = {
        {0x00, 0, {134710}, 0},
        {0x40, 0, {134731, 134712}, 0},
        {0x48, 0, {134731, 293020}, 0},
        {0x10, 0, {134731, 293021}, 0},
        {0x18, 0, {134731, 134711}, 0},
        {0x08, 0x00FFFFFF, {134731, 293020}, 0}, // alpha 0: no tint
        {0x08, 0x80102030, {134731, 158484}, 0x80102030},
        {0x40, 0x80102030, {134731, 134712}, 0x80102030},
    };
    for (const Case& c : cases) {
        const uint32_t frame = Look(UiCtlDlgProc, c.flags);
        // A tint of 0 stands for sending no message at all, so those rows check a dialog that was
        // never tinted.
        if (c.tint) {
            FrameSendMessage(frame, UI_CTL_DLG_MSG_SET_TINT, const_cast<uint32_t*>(&c.tint),
                             nullptr);
            Step();
        }
        std::vector<std::u16string> expected;
        for (uint32_t id : c.layer1)
            expected.push_back(ArtName(id));
        EXPECT_EQ(Arts(frame, 1), expected) << "flags " << c.flags;
        const std::vector<HGrModel> fill = Layer(frame, 0);
        if (c.fill) {
            // The count is asserted before the first fill is read, since an empty layer has no
            // element 0.
            ASSERT_EQ(fill.size(), 1u) << "flags " << c.flags;
            EXPECT_EQ(UiCtlTest::SolidColorOf(fill[0]), c.fill);
        } else {
            EXPECT_TRUE(fill.empty()) << "flags " << c.flags;
        }
        FrameDestroy(frame);
    }
}

TEST_F(UiCtlDlgTest, FadedBorderCloseButtonAndUnchangedTint)
{
    const uint32_t faded = Look(UiCtlDlgProc, UI_CTL_DLG_FLAG_FADED | UI_CTL_DLG_FLAG_CLOSE);
    const std::vector<HGrModel> border = Layer(faded, 1);
    ASSERT_EQ(border.size(), 1u);
    // Fading keeps the border's art and lowers its alpha to 0x50, which is 80 of 255 or a bit
    // under a third.
    EXPECT_EQ(GrRecord::GetModel(border[0])->color, 0x50FFFFFFu);
    EXPECT_EQ(Layer(faded, 2).size(), 1u) << "the close button";
    EXPECT_TRUE(Layer(Look(UiCtlDlgProc, 0), 2).empty());

    // A counting proc is put on the dialog so that the test can see how often its content is
    // built.
    FrameSubclass(faded, CtlTest::CountingProc, 0);
    uint32_t tint = 0x80FFFFFF;
    FrameSendMessage(faded, UI_CTL_DLG_MSG_SET_TINT, &tint, nullptr);
    Step();
    const unsigned builds = CtlTest::Builds(faded);
    // Proves that the first tint did cause a build; otherwise the equal counts below could both be
    // zero and show nothing.
    EXPECT_GT(builds, 0u);
    FrameSendMessage(faded, UI_CTL_DLG_MSG_SET_TINT, &tint, nullptr);
    Step();
    EXPECT_EQ(CtlTest::Builds(faded), builds) << "the same tint again rebuilds nothing";
}

TEST_F(UiCtlDlgTest, TipAndHintArt)
{
    const uint32_t tip = Look(UiCtlTipProc, UI_CTL_TIP_FLAG_CLOSE);
    EXPECT_EQ(Arts(tip, 1), std::vector<std::u16string>{ArtName(143005)});
    EXPECT_EQ(Layer(tip, 2).size(), 1u);
    uint32_t tint = 0xFF204060;
    FrameSendMessage(tip, UI_CTL_DLG_MSG_SET_TINT, &tint, nullptr);
    Step();
    // A tinted tip swaps its border art from 143005 to 284000, and the tint itself becomes a solid
    // fill beneath it in layer 0.
    EXPECT_EQ(Arts(tip, 1), std::vector<std::u16string>{ArtName(284000)});
    ASSERT_EQ(Layer(tip, 0).size(), 1u);
    EXPECT_EQ(UiCtlTest::SolidColorOf(Layer(tip, 0)[0]), tint);

    const struct
    {
        uint32_t flags;
        uint32_t art;
    } hints[] = {{0x0, 151817}, {0x2, 151819}, {0x4, 344369}, {0x6, 151819}};
    // Flags 0x6 combine 0x2 and 0x4 and still give 151819, so 0x2 decides when both are set.
    for (const auto& h : hints) {
        const uint32_t hint = Look(UiCtlHintProc, h.flags | UI_CTL_HINT_FLAG_CLOSE);
        EXPECT_EQ(Arts(hint, 1), std::vector<std::u16string>{ArtName(h.art)}) << h.flags;
        EXPECT_EQ(Layer(hint, 2).size(), 1u);
        FrameDestroy(hint);
    }
}

// The pane's art by its flags: the pane, the sunk pane, the rim alone on
// clear or over the tint, or nothing; faded while the frame is disabled.
// Without insets the window's own margins stand.
TEST_F(UiCtlDlgTest, PaneArtByFlagsTintAndState)
{
    const uint32_t tint = 0xC0304050;
    // The tint flag changes nothing by itself: until a tint is sent the pane keeps its full art.
    // Once one arrives, the rim replaces that art and the tint fills the space behind it.
    const struct
    {
        uint32_t flags;
        bool setTint;
        std::vector<uint32_t> arts;
        uint32_t solid; // the backdrop's colour, 0: none drawn
    } cases[] = {
        {0, false, {UI_CTL_PANEL_ART}, 0},
        {UI_CTL_PANEL_FLAG_RECESSED, false, {UI_CTL_PANEL_ART_RECESSED}, 0},
        {UI_CTL_PANEL_FLAG_NO_BACKDROP, false, {UI_CTL_PANEL_ART_RIM}, 0},
        {UI_CTL_PANEL_FLAG_NO_BORDER, false, {}, UI_CTL_PANEL_BACKDROP_COLOR},
        {UI_CTL_PANEL_FLAG_TINT, false, {UI_CTL_PANEL_ART}, 0},
        {UI_CTL_PANEL_FLAG_TINT, true, {UI_CTL_PANEL_ART_RIM}, tint},
        {UI_CTL_PANEL_FLAG_TINT | UI_CTL_PANEL_FLAG_NO_BORDER, true, {}, tint},
        {0, true, {UI_CTL_PANEL_ART}, 0}, // a tint it was not made for
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const uint32_t pane = Look(UiCtlPanelArtProc, c.flags);
        if (c.setTint) {
            // The message takes a pointer to a colour that is not const, so a local copy is sent.
            uint32_t color = tint;
            FrameSendMessage(pane, UI_CTL_DLG_MSG_SET_TINT, &color, nullptr);
            Step();
        }
        std::vector<std::u16string> expected;
        for (uint32_t id : c.arts)
            expected.push_back(ArtName(id));
        EXPECT_EQ(Arts(pane, 1), expected);
        const std::vector<HGrModel> fill = Layer(pane, 0);
        ASSERT_EQ(fill.size(), c.solid ? 1u : 0u);
        if (c.solid) {
            EXPECT_EQ(UiCtlTest::SolidColorOf(fill[0]), c.solid);
        }
        FrameDestroy(pane);
    }

    const uint32_t pane = Look(UiCtlPanelArtProc, 0);
    FrameEnable(pane, 0);
    Step();
    std::vector<HGrModel> border = Layer(pane, 1);
    ASSERT_EQ(border.size(), 1u);
    EXPECT_EQ(GrRecord::GetModel(border[0])->color, UI_COLOR_FADED);
    // Enabling the pane again has to rebuild the border as well, or it would stay faded.
    FrameEnable(pane, 1);
    Step();
    border = Layer(pane, 1);
    ASSERT_EQ(border.size(), 1u);
    EXPECT_NE(GrRecord::GetModel(border[0])->color, UI_COLOR_FADED);

    // A bare window of the same size gives the margins to expect, so the test does not depend on
    // what they are.
    const FrameRect own =
        FrameGetMargins(Make(m_parent, DlgTestWindowProc, 0, 100, 100, 300, 200));
    const FrameRect none = FrameGetMargins(Look(UiCtlPanelArtProc, UI_CTL_PANEL_FLAG_NO_INSETS));
    EXPECT_EQ(none.left, own.left);
    EXPECT_EQ(none.top, own.top);
}

TEST_F(UiCtlDlgTest, CloseHotKeyFollowsTheFlagsAndPreference69)
{
    // The three differ in one respect each: a close button that takes the key, a close button that
    // declines it, and no close button at all.
    const uint32_t closable = Look(UiCtlDlgProc, UI_CTL_DLG_FLAG_CLOSE);
    const uint32_t keyless =
        Look(UiCtlDlgProc, UI_CTL_DLG_FLAG_CLOSE | UI_CTL_DLG_FLAG_NO_CLOSE_KEY);
    const uint32_t plain = Look(UiCtlDlgProc, 0);

    // Preference 69 on: no dialog takes the key.
    s_dlgPref69 = 1;
    struct
    {
        uint32_t id;
        uintptr_t value;
    } change{UI_CTL_DLG_PREF_NO_CLOSE_KEY, 1};
    // The stub's value is changed first and the change is broadcast after it, so a dialog that
    // reads the preference again and one that takes the value from the message both see the same
    // state.
    FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, &change, nullptr);
    Key(UI_CTL_DLG_CLOSE_KEY);
    Step();
    EXPECT_TRUE(FrameIsValid(closable));

    // Off again: the dialog with a close button that takes the key closes.
    s_dlgPref69 = 0;
    change.value = 0;
    FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, &change, nullptr);
    Key(UI_CTL_DLG_CLOSE_KEY);
    Step();
    EXPECT_FALSE(FrameIsValid(closable));
    EXPECT_TRUE(FrameIsValid(keyless));
    EXPECT_TRUE(FrameIsValid(plain));
    // The first key press may have stopped at the dialog it closed. With that one gone, a second
    // press checks that the other two do not take the key when it can reach them.
    Key(UI_CTL_DLG_CLOSE_KEY);
    Step();
    EXPECT_TRUE(FrameIsValid(keyless));
    EXPECT_TRUE(FrameIsValid(plain));
}

TEST_F(UiCtlDlgTest, DialogsCreatedWithPreference69OnIgnoreTheKey)
{
    // Nothing is broadcast here, so the dialog can learn of the preference just by reading it when
    // the look is put on.
    s_dlgPref69 = 1;
    const uint32_t dlg = Look(UiCtlDlgProc, UI_CTL_DLG_FLAG_CLOSE);
    Key(UI_CTL_DLG_CLOSE_KEY);
    Step();
    EXPECT_TRUE(FrameIsValid(dlg));
}

TEST_F(UiCtlDlgTest, TipButtonHoldsACheckLookButton)
{
    const uint32_t frame = Make(m_parent, UiCtlTipBtnProc, 0x20000, 100, 100, 120, 40);
    Step();
    const uint32_t button = FrameGetChild(frame, 0);
    ASSERT_NE(button, 0u);
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    // Testing against all bits returns the whole style word. 0x20280 is the 0x20000 passed to the
    // tip button plus 0x200 and 0x80, which it adds for its child.
    EXPECT_EQ(FrameTestStyles(button, 0xFFFFFFFF), 0x20280u);
    EXPECT_EQ(DlgBorderOf(UiCtlTipProc, 0), (std::array<float, 4>{7, 9, 7, 9}));
    // The tip button's margins are two less than the plain tip's border on each side: 7 becomes 5
    // and 9 becomes 7.
    const FrameRect m = FrameGetMargins(frame);
    EXPECT_EQ(m.left, 5);
    EXPECT_EQ(m.bottom, 7);
    EXPECT_EQ(m.right, 5);
    EXPECT_EQ(m.top, 7);

    // Control messages go to the button; its clicks reach the tip button's parent.
    CtlBtnSetChecked(frame, true);
    EXPECT_TRUE(CtlBtnGetChecked(button));
    CtlBtnClick(button);
    // The click is made on the inner button, yet the notice is recorded for the tip button, so the
    // outer frame passes it on as its own.
    EXPECT_NE(CtlTest::NoticesOf(frame).find("6"), std::string::npos);

    // Disabling the outer frame must reach the child, or the button inside would still count as
    // enabled.
    FrameEnable(frame, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
}

TEST_F(UiCtlDlgTest, SharedImagesStandWhileAnyUserHoldsThem)
{
    UiCtlSharedImages images = {UiCtlBlendedArt(GR_FORMAT_DXT3, {21, 21}, {128, 32}, 134699, 6)};
    const HFrameImageList first = UiCtlSharedImagesAcquire(&images);
    ASSERT_NE(first, nullptr);
    // The second user gets the same list and raises the count to 2, so it takes two releases to
    // clear the pointer.
    EXPECT_EQ(UiCtlSharedImagesAcquire(&images), first);
    UiCtlSharedImagesRelease(&images);
    EXPECT_EQ(images.list, first) << "one user still holds the list";
    UiCtlSharedImagesRelease(&images);
    EXPECT_EQ(images.list, nullptr) << "the last user gave it back";
    EXPECT_NE(UiCtlSharedImagesAcquire(&images), nullptr) << "a later user makes it again";
    // Each acquire needs its own release; this one pairs with the acquire inside the check above
    // and brings the count back to 0.
    UiCtlSharedImagesRelease(&images);
    EXPECT_EQ(images.users, 0u);
}

TEST_F(UiCtlDlgTest, ArtTextureIsMadeFromTheArtFile)
{
    HGrTexture texture = UiCtlArtTexture(134699, GR_TEXTURE_NO_MIP_LEVELS);
    ASSERT_NE(texture, nullptr);
    const GrRecord::TextureInfo* info = GrRecord::GetTexture(texture);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->fileName, ArtName(134699));
    // The caller owns the texture it was given and has to close it.
    HandleClose(texture);
}

TEST_F(UiCtlDlgTest, SlicedArtDrawsTheArtFileInItsLayer)
{
    const uint32_t frame = Make(m_parent, DlgTestSlicedArtProc, 0, 100, 100, 300, 200);
    Step();
    const std::vector<std::u16string> arts = Arts(frame, 2);
    // An empty list would pass the loop below without checking anything.
    ASSERT_FALSE(arts.empty());
    for (const std::u16string& art : arts)
        EXPECT_EQ(art, ArtName(DLG_TEST_SLICED_ART));
    EXPECT_TRUE(Arts(frame, 0).empty());
}

TEST_F(UiCtlDlgTest, FitChildTakesTheSizeOfTheRectChange)
{
    const uint32_t frame = Make(m_parent, DlgTestWindowProc, 0, 100, 100, 300, 200);
    const uint32_t child = Make(frame, DlgTestWindowProc, 0, 20, 30, 10, 10, 3);
    const uint32_t other = Make(frame, DlgTestWindowProc, 0, 20, 30, 10, 10, 4);
    Step();
    // Just the first two floats, 250 and 120, show in the result. The child ends at its parent's
    // lower left corner, not at its old place of 20, 30 and not shifted by the -4 and -6 that
    // follow.
    const float rectChanged[6] = {250, 120, -4, -6, 254, 126}; // client size first
    UiCtlFitChild(frame, 3, rectChanged);
    Step();
    const FrameRect parent = Rect(frame), fitted = Rect(child), left = Rect(other);
    EXPECT_EQ(fitted.left, parent.left);
    EXPECT_EQ(fitted.bottom, parent.bottom);
    EXPECT_EQ(fitted.right - fitted.left, 250);
    EXPECT_EQ(fitted.top - fitted.bottom, 120);
    EXPECT_EQ(left.right - left.left, 10); // only the named child moves
}
