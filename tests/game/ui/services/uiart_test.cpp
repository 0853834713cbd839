// The shared art: the highlight's art by state (none without a state), the
// panel's margins and the load screen's banner geometry at the width where
// its caps start to shrink.
#include "game/ui/uiart.h"

#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictltest.h"

#include <algorithm>
#include <string>
#include <vector>

using UiCtlTest::ArtName;
using UiCtlTest::ArtOf;

namespace {

// Draws the highlight of the state its create parameter names (bit 0
// selected, bit 1 hot) and keeps the answer; with bit 2 the banner instead.
int32_t s_artTestResult;

int32_t UiArtTestHighlightProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        // The message carries a pointer to the create parameter, not the parameter itself, hence
        // the extra dereference. What lands in the frame's parameter slot is the state number that
        // the content message reads back.
        case FRAME_MSG_CREATE:
            *hdr->param = msg ? *static_cast<void**>(msg) : nullptr;
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // The slot holds a small number cast to a pointer, so it is turned back into an
            // integer and never dereferenced.
            const uintptr_t state = reinterpret_cast<uintptr_t>(*hdr->param);
            // invalidLayers has one bit per layer: bit 0 here is the layer 0 that the highlight
            // test inspects. The 4 tested in state is the banner switch and has nothing to do with
            // layers.
            if ((rec->invalidLayers & 1) && !(state & 4))
                s_artTestResult = UiArtDrawHighlight(hdr->frameId, rec->clientRect, 0, state & 1,
                                                     state & 2, nullptr);
            // Bit 2 of invalidLayers stands for layer 2, where the last test looks for the banner.
            if ((rec->invalidLayers & 4) && (state & 4))
                UiArtCreateBanner(hdr->frameId, FramePoint{rec->clientWidth, rec->clientHeight}, 2);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

class UiArtTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiArtTest, TheHighlightShowsTheArtOfItsState)
{
    // Indexed by state, so 1 is selected, 2 is hot and 3 is both. Entry 0 only fills the place of
    // the state without art and is not looked up.
    const uint32_t arts[4] = {0, UI_ART_HIGHLIGHT_SELECTED, UI_ART_HIGHLIGHT,
                              UI_ART_HIGHLIGHT_BOTH};
    for (uintptr_t state = 0; state < 4; ++state) {
        // Neither branch below expects -1, so a highlight that was not drawn at all fails the
        // check instead of passing on the previous round's answer.
        s_artTestResult = -1;
        const uint32_t frame = Make(m_parent, UiArtTestHighlightProc, 0, 100, 100, 80, 30, 0,
                                    reinterpret_cast<void*>(state));
        // The answer and the models are read only after this step, which gives the frame system
        // the chance to build the frame's content.
        Step();
        std::vector<std::u16string> shown;
        for (HGrModel model : Layer(frame, 0))
            shown.push_back(ArtOf(model));
        // State 0 must answer 0 and show none of the three arts; the others must answer 1 and show
        // their own art exactly once. Counting by name leaves room for other models in the layer.
        if (!state) {
            EXPECT_EQ(s_artTestResult, 0);
            for (uint32_t art : {arts[1], arts[2], arts[3]})
                EXPECT_EQ(std::count(shown.begin(), shown.end(), ArtName(art)), 0);
        } else {
            EXPECT_EQ(s_artTestResult, 1);
            EXPECT_EQ(std::count(shown.begin(), shown.end(), ArtName(arts[state])), 1) << state;
        }
        FrameDestroy(frame);
    }
}

TEST_F(UiArtTest, ThePanelAnswersItsMargins)
{
    const uint32_t panel = Make(m_parent, UiArtPanelProc, 0, 100, 100, 300, 200);
    Step();
    const FrameRect margins = FrameGetMargins(panel);
    EXPECT_EQ(margins.left, UI_ART_PANEL_MARGIN_LEFT);
    EXPECT_EQ(margins.top, UI_ART_PANEL_MARGIN_TOP);
    EXPECT_EQ(margins.right, UI_ART_PANEL_MARGIN_RIGHT);
    EXPECT_EQ(margins.bottom, UI_ART_PANEL_MARGIN_BOTTOM);
    // This has to stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_FALSE(Layer(panel, 0).empty());
    EXPECT_EQ(ArtOf(Layer(panel, 0).back()), ArtName(UI_ART_PANEL));
}

TEST_F(UiArtTest, BannerCapsShrinkBelowTwiceTheirWidth)
{
    struct Case
    {
        // capX is where the left cap ends and rightX where the right cap begins; capU is the
        // texture coordinate expected at both places.
        float width, capU, capX, rightX;
    };
    // A full cap is 384 wide. At 1024 the right one begins at 1024 - 384 = 640; at 768 the two
    // just meet at 384; at 767 each gets half the width, 383.5.
    const Case cases[] = {
        {1024, 0.75f, 384, 640},
        {768, 0.75f, 384, 384},
        {767, 383.5f / 384, 383.5f, 383.5f},
    };
    for (const Case& c : cases) {
        UiArtBannerVertex v[UI_ART_BANNER_VERTICES];
        uint16_t indices[UI_ART_BANNER_INDICES];
        UiArtBuildBanner(FramePoint{c.width, 600}, v, indices);
        EXPECT_FLOAT_EQ(v[2].u, c.capU) << c.width;
        EXPECT_FLOAT_EQ(v[4].u, c.capU) << c.width;
        // Positions are snapped to whole pixels.
        EXPECT_NEAR(v[2].x, c.capX, 0.5f) << c.width;
        // At width 767 the unsnapped edge is 383.5, so both 383 and 384 pass with this tolerance.
        EXPECT_NEAR(v[4].x, c.rightX, 0.5f) << c.width;
        EXPECT_EQ(v[6].x, c.width);
        EXPECT_EQ(v[6].u, 0.0f);
        // The band lies along the upper edge.
        EXPECT_EQ(v[0].y, 600.0f);
        // y grows upwards: the band runs from 600 down to 472, which makes it 128 high.
        EXPECT_EQ(v[1].y, 472.0f);
        EXPECT_FLOAT_EQ(v[1].v, 255.0f / 256);
    }
    // The banner becomes one model of the banner art in the layer.
    const uint32_t frame = Make(m_parent, UiArtTestHighlightProc, 0, 0, 0, 767, 600, 0,
                                reinterpret_cast<void*>(uintptr_t(4)));
    Step();
    const std::vector<HGrModel> banner = Layer(frame, 2);
    // The size is asserted first because the next line indexes the vector.
    ASSERT_EQ(banner.size(), 1u);
    EXPECT_EQ(ArtOf(banner[0]), ArtName(UI_ART_BANNER));
}
