// The shared look of the pre-game, account, creation, loading and in-game
// windows.
#include "game/ui/uiart.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbutton.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/ui/controls/uictldlg.h"

#include <algorithm>

namespace {

// Width of each end piece of the banner. With UIART_BANNER_CAP_U it sets the scale of a full end
// piece: 384 units cover 0.75 of the texture's width, so a whole width would cover 512 units.
const float UIART_BANNER_CAP = 384;
const float UIART_BANNER_CAP_U = 0.75f;
// Height of the banner strip, measured down from the top edge of the size given to
// UiArtBuildBanner.
const float UIART_BANNER_BAND = 128;
const uint32_t UIART_BANNER_TEXTURE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS;
const unsigned UIART_BANNER_BLEND = GR_TEXOP_BLEND_ALPHA;
const uint32_t UIART_BANNER_MATERIAL_FLAGS = 18;

// Equal to the 32 x 16 cell that UiArtSmallButtonProc passes for its images, so a button of the
// measured size shows its image unscaled. Change both together.
const FramePoint UIART_SMALL_BUTTON_SIZE = {32, 16};

// The small buttons' images, made when the first small button's class
// starts and closed when the last one ends.
HFrameImageList s_smallButtonImages;

// msg must be the record of a FRAME_MSG_CONTENT_BUILT message, as the cast is unchecked. Bit 0 of
// invalidLayers stands for layer 0, so the callers rebuild their art only when that layer has to
// be drawn again.
bool UiArtDrawsLayer0(const void* msg)
{
    return (static_cast<const FrameContentBuiltRec*>(msg)->invalidLayers & 1) != 0;
}

} // namespace

// Returns 1 when a border was drawn and 0 when the item is neither selected nor hot; in that case
// modelOut is left untouched.
int32_t UiArtDrawHighlight(uint32_t frameId, const FrameRect& rect, unsigned layer, bool selected,
                           bool hot, HGrModel* modelOut)
{
    if (!selected && !hot)
        return 0;
    const uint32_t art = selected && hot ? UI_ART_HIGHLIGHT_BOTH
                         : selected      ? UI_ART_HIGHLIGHT_SELECTED
                                         : UI_ART_HIGHLIGHT;
    // The offsets run left, bottom, right, top, so the border lies 2 units outside the item on
    // each side: {10, 10, 42, 42} becomes {8, 8, 44, 44}.
    UiCtlDrawBorderArt(frameId, UiCtlRectAdd(rect, -2, -2, 2, 2), art, GrDims{16, 16}, layer,
                       modelOut);
    return 1;
}

// The border goes on layer 0 and the message then still reaches the base procedure. The margins
// are answered here alone, which keeps the base from replacing them.
int32_t UiArtPanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            if (UiArtDrawsLayer0(msg)) {
                const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
                UiCtlDrawBorderArt(hdr->frameId, rec->frameRect, UI_ART_PANEL, GrDims{128, 128}, 0,
                                   nullptr);
            }
            break;
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, UI_ART_PANEL_MARGIN_LEFT, UI_ART_PANEL_MARGIN_BOTTOM,
                           UI_ART_PANEL_MARGIN_RIGHT, UI_ART_PANEL_MARGIN_TOP);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiArtSmallButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Runs ahead of the switch because the shared image list is made and closed on class messages;
    // when the call reports such a message as handled, nothing else here sees it.
    if (UiCtlClassImageLists(
            hdr, {{&s_smallButtonImages, UiCtlBlendedArt(GR_FORMAT_ARGB8888, {32, 16}, {64, 32},
                                                         UI_ART_SMALL_BUTTON, 3)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlBtnProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            // Only the button's box is replaced; its other elements are still drawn by the base
            // procedure.
            if (draw->element != CTLBTN_DRAW_BOX)
                break;
            const uint32_t frameId = hdr->frameId;
            // Picks one of the list's three images: 0 at rest, 1 under the mouse, checked or
            // pushed, 2 disabled. The disabled test comes first, so a checked button that is
            // disabled shows image 2.
            unsigned image = 0;
            if (!FrameIsEnabled(frameId))
                image = 2;
            else if (FrameHasMouseFocus(frameId) || CtlBtnGetChecked(frameId) ||
                     CtlBtnIsPushed(frameId))
                image = 1;
            // Without an image list the box stays undrawn, yet the message still counts as
            // answered and the base draws no box of its own.
            if (s_smallButtonImages)
                FrameSetLayerImage(frameId, draw->rect, s_smallButtonImages, image, draw->layer,
                                   draw->modelOut);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            FrameAnswerMeasure(msg, UIART_SMALL_BUTTON_SIZE);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiArtLinkMarkProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT && UiArtDrawsLayer0(msg)) {
        // Beside the link, on its line: the link's text is centred in its
        // frame, so the mark is too.
        const FrameRect& r = static_cast<const FrameContentBuiltRec*>(msg)->frameRect;
        // y grows upwards, so half the mark's 16 units is taken off the middle to get its lower
        // edge. A link from 100 to 120 has its middle at 110 and the mark spans 102 to 118, before
        // snapping to a pixel.
        const float bottom = FrameSnapToPixel((r.bottom + r.top) / 2 - 8);
        UiCtlDrawArt(hdr->frameId, FrameRect{r.left - 16, bottom, r.left, bottom + 16},
                     UI_ART_LINK_MARK, GrDims{16, 16}, GrPos{0, 0}, GrDims{16, 16}, 0, nullptr,
                     GR_TEXOP_ADD_ALPHA);
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The bar starts at the frame's lower left corner; as y grows upwards, the height constant is its
// top edge.
void UiArtSetBottomBar(uint32_t frameId, float width, unsigned layer)
{
    UiCtlDrawArt(frameId, FrameRect{0, 0, width, UI_ART_BOTTOM_BAR_HEIGHT}, UI_ART_BOTTOM_BAR, GrDims{256, 64},
                 GrPos{0, 0}, GrDims{256, 64}, layer, nullptr);
}

// Fills four columns of two vertices, top then bottom, which form a left end, a middle and a right
// end. For a size of 1000 x 600 the columns stand at 0, 384, 616 and 1000, and the strip runs from
// y 600 down to 472.
void UiArtBuildBanner(FramePoint size, UiArtBannerVertex vertices[UI_ART_BANNER_VERTICES],
                      uint16_t indices[UI_ART_BANNER_INDICES])
{
    const float width = size.x, height = size.y;
    float cap = UIART_BANNER_CAP;
    float rightStart = width - UIART_BANNER_CAP;
    float capU = UIART_BANNER_CAP_U;
    // Below a width of 768 two full ends would overlap, so both inner columns move to the centre
    // and the middle piece has no width. A width of 600 gives a rightStart of 216, and both
    // columns then stand at 300.
    if (rightStart < UIART_BANNER_CAP) {
        cap = rightStart = width / 2;
        capU = (width / 2) / UIART_BANNER_CAP;
    }
    const float xs[4] = {0, FrameSnapToPixel(cap), FrameSnapToPixel(rightStart),
                         FrameSnapToPixel(width)};
    // The inner columns share one u, so the middle piece repeats a single texture column at any
    // width. From there u runs back down, which makes the right end a mirror image of the left.
    const float us[4] = {1.0f / 1024, capU, capU, 0};
    const float top = FrameSnapToPixel(height);
    const float bottom = FrameSnapToPixel(height - UIART_BANNER_BAND);
    for (unsigned i = 0; i < 4; ++i) {
        vertices[2 * i] = UiArtBannerVertex{xs[i], top, 0, us[i], 1.0f / 256};
        vertices[2 * i + 1] = UiArtBannerVertex{xs[i], bottom, 0, us[i], 255.0f / 256};
    }
    // Two triangles for each piece, all wound the same way. Even indices are top vertices and odd
    // ones bottom vertices, matching the order of the loop above.
    static const uint16_t s_bannerIndices[UI_ART_BANNER_INDICES] = {0, 2, 3, 0, 3, 1, 2, 4, 5,
                                                                    2, 5, 3, 4, 6, 7, 4, 7, 5};
    std::copy(s_bannerIndices, s_bannerIndices + UI_ART_BANNER_INDICES, indices);
}

void UiArtCreateBanner(uint32_t frameId, FramePoint size, unsigned layer)
{
    UiArtBannerVertex vertices[UI_ART_BANNER_VERTICES];
    uint16_t indices[UI_ART_BANNER_INDICES];
    UiArtBuildBanner(size, vertices, indices);
    HGrTexture texture = UiCtlArtTexture(UI_ART_BANNER, UIART_BANNER_TEXTURE_FLAGS);
    const unsigned op = UIART_BANNER_BLEND;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr,
                                            UIART_BANNER_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // The local handle is given up as soon as the material has been created from the texture; the
    // geoset and material handles go the same way after the model is created, before the null
    // check, so the early return leaks none of them.
    HandleCloseSafe(texture);
    HGrGeoset geoset = GrGeosetCreate(UI_ART_BANNER_VERTICES, GR_FVF_POSITION_TEX1, vertices,
                                      UI_ART_BANNER_INDICES, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    if (!model)
        return;
    // The vertices are already in the frame's units, so the world transform must be identity
    // before the model's transform is set. This changes the shared graphics state and does not
    // restore it.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    FrameSetLayerModels(frameId, 1, &model, layer);
    HandleClose(model);
}

// Both UV arrays need one entry for each set: uvBases gives the coordinates at the top left
// corner, uvOffsets the change to the right and downwards. The caller owns the returned geoset.
HGrGeoset UiArtCreateQuadGeoset(FramePoint size, unsigned sets, const FramePoint* uvOffsets,
                                const FramePoint* uvBases)
{
    // The vertex buffer below is sized for UI_ART_QUAD_MAX_SETS, so a larger count would write
    // past its end.
    ASSERT_MSG(sets && sets <= UI_ART_QUAD_MAX_SETS, "sets && sets <= UI_ART_QUAD_MAX_SETS");
    // Vertices are packed by the sets in use, not by the maximum, to match the vertex format
    // passed at the end. With 2 sets each takes 7 floats and the fourth begins at float 21.
    const unsigned floats = 3 + 2 * sets;
    float vertices[4 * (3 + 2 * UI_ART_QUAD_MAX_SETS)];
    const float xs[4] = {0, size.x, 0, size.x};
    const float ys[4] = {size.y, size.y, 0, 0};
    for (unsigned v = 0; v < 4; ++v) {
        float* out = vertices + v * floats;
        out[0] = xs[v];
        out[1] = ys[v];
        out[2] = 0;
        for (unsigned s = 0; s < sets; ++s) {
            // Bit 0 of v marks the right-hand corners and bit 1 the lower ones, in step with xs
            // and ys. With base (0.25, 0) and offset (0.5, 1), vertex 3 gets (0.75, 1).
            out[3 + 2 * s] = uvBases[s].x + ((v & 1) ? uvOffsets[s].x : 0);
            out[4 + 2 * s] = uvBases[s].y + ((v & 2) ? uvOffsets[s].y : 0);
        }
    }
    static const uint16_t s_quadIndices[6] = {0, 1, 2, 1, 3, 2};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(sets), vertices, 6, s_quadIndices,
                          0);
}
