// The dialog, tip and hint frame looks, the tip button, the question box and the art helpers.
#include "game/ui/controls/uictldlg.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiservices.h"
#include "game/ui/uitext.h"

#include <cstdio>

namespace {

// Supplies frame procedures that draw a look, answer its margins and hit tests, and pass what is
// left to a base procedure. Image lists are shared by a whole class: they open on the class init
// message and are released on class shutdown, and the drawing code skips a list that is null.
// Content is redrawn by layer, with bits 0x1, 0x2, 0x4 and 0x8 of the invalid mask standing for
// the backdrop, the rim, the close button and the title. Coordinates grow upwards, so a
// rectangle's top is its larger y. A tint lives in an object bound to the frame and reaches the
// screen on the next content build.
HFrameImageList s_imgList;              // dialog close button: normal, hot, pressed
HFrameImageList s_closeImgList;         // tip close button: normal, hot, pressed
HFrameImageList s_closeStandardImgList; // hint close button: normal, hot
HFrameImageList s_closeSecondImgList;   // hint close button of the second colouring
HFrameImageList s_closeWarningImgList;  // hint close button of the warning colouring

// The dialog look reads only the low eight bits of the flags word; higher bits are masked off
// before any test.
const uint32_t UICTLDLG_CLASS_FLAGS = 0xFF;
const uint32_t UICTLDLG_TITLE_COLOR = 0xFFDCDCDC;
const uint32_t UICTLDLG_FADED_COLOR = 0x50FFFFFF;
const unsigned UICTLDLG_TITLE_CHARS = 64;

// The close buttons' art: three images (normal, hot, pressed) or two.
UiCtlImageArt CloseArt(uint32_t fileId, unsigned count)
{
    // Three 16 wide images need 48, so they sit in a sheet 64 wide; two fill a sheet of 32
    // exactly.
    const GrDims artDims{count == 3 ? 64u : 32u, 16};
    return UiCtlBlendedArt(GR_FORMAT_ARGB8888, GrDims{16, 16}, artDims, fileId, count);
}

// The tint of a dialog, tip or pane (alpha 0: none), kept by the look's
// bound object.
class CUictldlgTint : public UiCtlInstance
{
  public:
    // Starts at 0, whose alpha is 0, so a frame has no tint until one is set.
    uint32_t m_tint = 0;
};

// Gives 0 while the frame has no bound object, so drawing code may ask at any time.
uint32_t Tint(const FrameMsgHdr* hdr)
{
    return hdr->param && *hdr->param ? UiCtlInstanceOf<CUictldlgTint>(hdr)->m_tint : 0;
}

// Only the top byte decides: 0x00FFFFFF counts as no tint, 0x01000000 as one.
bool Tinted(const FrameMsgHdr* hdr)
{
    return (Tint(hdr) >> 24) != 0;
}

// Setting the tint already held returns before the redraw. For any other value the bound object
// must exist, because the store goes through it.
void SetTint(const FrameMsgHdr* hdr, const void* msg)
{
    ASSERT(msg);
    const uint32_t tint = *static_cast<const uint32_t*>(msg);
    if (tint == Tint(hdr))
        return;
    UiCtlInstanceOf<CUictldlgTint>(hdr)->m_tint = tint;
    FrameInvalidateContent(hdr->frameId);
}

// The looks that keep a tint end in its binding, which also takes the tint.
int32_t TintBoundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The tint is stored first and the message still travels on to the bound procedure.
    if (hdr->msgId == UI_CTL_DLG_MSG_SET_TINT)
        SetTint(hdr, msg);
    return UiCtlBoundProc<CUictldlgTint>(hdr, msg, out);
}

// The close image for the frame system's non-client state: 1 hot, 2 also
// pressed (with three images), else 0.
unsigned CloseImage(uint32_t frameId, bool threeStates)
{
    uint32_t pressed = 0, hot = 0;
    FrameGetNonClientElements(frameId, &pressed, &hot);
    // With three images the pointer must be over the button: pressed but no longer hot gives 0.
    // With two images, pressed alone still gives 1.
    if (threeStates)
        return hot == UI_CTL_PART_CLOSE ? (pressed == UI_CTL_PART_CLOSE ? 2 : 1) : 0;
    return hot == UI_CTL_PART_CLOSE || pressed == UI_CTL_PART_CLOSE ? 1 : 0;
}

bool Inside(float v, float low, float high)
{
    // The upper bound is excluded, so two areas that share an edge never both claim a point on it.
    return low <= v && v < high;
}

// The close button's 16 x 16 square ending at {width + dx, height + dy}.
bool InCloseSquare(const FrameHitRec* hit, float dx, float dy)
{
    // In a 200 x 100 frame with offsets -10 and 2, the square runs from 174 to 190 across and from
    // 86 to 102 up, so it may reach past the frame's top edge.
    const float x1 = hit->width + dx, y1 = hit->height + dy;
    return Inside(hit->x, x1 - 16, x1) && Inside(hit->y, y1 - 16, y1);
}

void InvalidateCloseOnChange(const FrameMsgHdr* hdr, const void* msg)
{
    // The second word of the record is read as a bit set indexed by part number. Changes to other
    // parts cause no redraw.
    const uint32_t* rec = static_cast<const uint32_t*>(msg);
    if (rec[1] & (1u << UI_CTL_PART_CLOSE))
        FrameInvalidateLayers(hdr->frameId, 0x4);
}

// ---------------------------------------------------------------------------
// Dialog frame

struct DlgGeometry
{
    bool titled;
    // Offsets from the frame's top right corner to the button's top right corner; negative is left
    // or down. Drawing and hit testing both take them from here, which keeps the picture and the
    // clickable square together.
    float closeX, closeY;
};

// A sizing flag alone makes a dialog titled, even without the title flag, since the sizable looks
// are drawn with the title strip.
DlgGeometry DlgGeometryOf(uint32_t flags)
{
    const bool titled =
        (flags & (UI_CTL_DLG_FLAG_TITLE | UI_CTL_DLG_FLAG_SIZE_X | UI_CTL_DLG_FLAG_SIZE_Y)) != 0;
    return titled ? DlgGeometry{true, -8, -2} : DlgGeometry{false, -10, 2};
}

// With no flags the margins come to 14, 16, 14 and 10 for left, bottom, right and top. A title
// raises the top to 30. An untitled dialog with a close button gets a top of exactly 16, thin or
// not, because that case assigns instead of adding.
void DlgBorder(uint32_t flags, void* out)
{
    float b[4] = {9, 10, 9, 3};
    if (!(flags & UI_CTL_DLG_FLAG_THIN)) {
        b[0] += 5;
        b[1] += 6;
        b[2] += 5;
        b[3] += 7;
    }
    if (DlgGeometryOf(flags).titled)
        b[3] += 20;
    else if (flags & UI_CTL_DLG_FLAG_CLOSE)
        b[3] = 16;
    UiCtlSetBorder(out, b[0], b[1], b[2], b[3]);
}

// The tint matters only for sizable dialogs, where one art serves both axes. With no sizing flag
// the fixed art is used whether tinted or not.
uint32_t DlgBodyArt(uint32_t flags, bool tinted)
{
    const uint32_t sizing = flags & (UI_CTL_DLG_FLAG_SIZE_X | UI_CTL_DLG_FLAG_SIZE_Y);
    if (!sizing)
        return 134712;
    if (tinted)
        return 158484;
    if (sizing == UI_CTL_DLG_FLAG_SIZE_X)
        return 293020;
    if (sizing == UI_CTL_DLG_FLAG_SIZE_Y)
        return 293021;
    return 134711;
}

void DlgTitle(uint32_t frameId, const FrameRect& r, uint32_t flags)
{
    const char16_t* title = FrameGetTitleText(frameId);
    const char16_t* key = FrameGetHotkeyText(frameId);
    char16_t text[UICTLDLG_TITLE_CHARS + 1] = {};
    // Title "Map" with key "M" gives "Map  [M]"; with no title the key part stands alone. Each
    // call gets the full buffer size, 64 characters and the terminator, so a long title uses up
    // the room of the key that follows it.
    if (key && *key) {
        // "%s  [%s]", cut to the title's width.
        StrCopy(text, title ? title : u"", UICTLDLG_TITLE_CHARS + 1);
        StrCat(text, u"  [", UICTLDLG_TITLE_CHARS + 1);
        StrCat(text, key, UICTLDLG_TITLE_CHARS + 1);
        StrCat(text, u"]", UICTLDLG_TITLE_CHARS + 1);
    } else if (title) {
        StrCopy(text, title, UICTLDLG_TITLE_CHARS + 1);
    }
    if (!text[0])
        return;
    // A strip 20 high hanging from the frame's top edge, the same strip that DlgHitTest reports as
    // the caption.
    FrameRect rect{r.left + 16, r.top - 20, r.right - 16, r.top};
    // The close button starts 24 left of the right edge. Ending the text at 28 leaves 4 clear
    // between them.
    if (flags & UI_CTL_DLG_FLAG_CLOSE)
        rect.right -= 12;
    FrameSetLayerText(frameId, text, StrLen(text), rect, 20, 1, 64, UICTLDLG_TITLE_COLOR,
                      nullptr, nullptr, 3);
}

void DlgContent(const FrameMsgHdr* hdr, const FrameContentBuiltRec* built)
{
    const uint32_t frameId = hdr->frameId;
    const uint32_t flags = hdr->flags & UICTLDLG_CLASS_FLAGS;
    const uint32_t mask = built->invalidLayers;
    const FrameRect& r = built->frameRect;
    const DlgGeometry g = DlgGeometryOf(flags);
    // The art is drawn on a rectangle moved out from the frame's own by the fixed outset. The
    // title and the close button are still placed from the frame's rectangle.
    const FrameRect b = UiCtlRectAdd(r, UI_CTL_DLG_ART_OUTSET.left, UI_CTL_DLG_ART_OUTSET.bottom,
                                     UI_CTL_DLG_ART_OUTSET.right, UI_CTL_DLG_ART_OUTSET.top);
    if (!g.titled) {
        // A colour of 0 leaves the art as it is. Untitled dialogs take this branch, which draws no
        // tint.
        if (mask & 0x2)
            UiCtlDrawBorderArtColored(frameId, b, 134710, GrDims{128, 128}, 1,
                                      (flags & UI_CTL_DLG_FLAG_FADED) ? UICTLDLG_FADED_COLOR : 0);
    } else {
        // The top 32 units of the art rectangle are the title band; the body below starts where
        // the band ends, so the two must change together.
        if (mask & 0x2)
            UiCtlDrawBorderArt(frameId, FrameRect{b.left, b.top - 32, b.right, b.top}, 134731,
                               GrDims{128, 32}, 1, nullptr);
        const FrameRect body{b.left, b.bottom, b.right, b.top - 32};
        // The fill stops short of the body's sides and bottom so that it stays inside the rim, and
        // its top meets the title band. It goes on layer 0, beneath the rim art.
        if ((mask & 0x1) && Tinted(hdr))
            CtlDrawSolid(frameId, UiCtlRectAdd(body, 10, 14, -10, 0), Tint(hdr), 0, nullptr);
        if (mask & 0x2)
            UiCtlDrawBorderArt(frameId, body, DlgBodyArt(flags, Tinted(hdr)), GrDims{128, 128}, 1,
                               nullptr);
        if (mask & 0x8)
            DlgTitle(frameId, r, flags);
    }
    if ((mask & 0x4) && (flags & UI_CTL_DLG_FLAG_CLOSE) && s_imgList) {
        const float x = r.right + g.closeX, y = r.top + g.closeY;
        FrameSetLayerImage(frameId, FrameRect{x - 16, y - 16, x, y}, s_imgList,
                           CloseImage(frameId, true), 2, nullptr);
    }
}

// The first match wins. The close square of a titled dialog, from 18 to 2 below the top, lies
// inside the 20 high caption strip, so testing the caption first would turn a click on the button
// into a drag. Where nothing matches, the result keeps the value the caller gave it.
void DlgHitTest(uint32_t flags, const FrameHitRec* hit)
{
    const DlgGeometry g = DlgGeometryOf(flags);
    const float w = hit->width, h = hit->height;
    const uint32_t sizing = flags & (UI_CTL_DLG_FLAG_SIZE_X | UI_CTL_DLG_FLAG_SIZE_Y);
    // The grip is the bottom right corner, 28 wide and 24 high, and one sizing flag alone limits
    // it to that axis.
    if (sizing && Inside(hit->x, w - 28, w) && Inside(hit->y, 0, 24)) {
        *hit->result = sizing == UI_CTL_DLG_FLAG_SIZE_X   ? UI_CTL_PART_GRIP_RIGHT
                       : sizing == UI_CTL_DLG_FLAG_SIZE_Y ? UI_CTL_PART_GRIP_BOTTOM
                                                          : UI_CTL_PART_GRIP_CORNER;
        return;
    }
    if ((flags & UI_CTL_DLG_FLAG_CLOSE) && InCloseSquare(hit, g.closeX, g.closeY)) {
        *hit->result = UI_CTL_PART_CLOSE;
        return;
    }
    if (g.titled && Inside(hit->x, 0, w) && Inside(hit->y, h - 20, h))
        *hit->result = UI_CTL_PART_CAPTION;
}

// ---------------------------------------------------------------------------
// Tip frame and hint box

// A box with a close button at its top right corner: its rim's margins
// (the top wider with the button) and where the button sits from the
// corner.
struct UictldlgCloseLook
{
    // Here topWithClose equals 16 minus closeDy, so the margin reaches just to the button's lower
    // edge: 16 + 4 = 20 for the tip and 16 + 10 = 26 for the hint. The content builders repeat
    // these positions as plain numbers and must be changed along with them.
    float side, bottom, top, topWithClose;
    float closeDx, closeDy;
};
const UictldlgCloseLook UICTLDLG_TIP_LOOK{7, 9, 9, 20, -4, -4};
const UictldlgCloseLook UICTLDLG_HINT_LOOK{10, 12, 12, 26, -2, -10};

// The box's margins and hit test; true when the message is answered in full.
bool UictldlgCloseBoxMessage(const FrameMsgHdr* hdr, void* msg, void* out, bool close,
                             const UictldlgCloseLook& look)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, look.side, look.bottom, look.side,
                           close ? look.topWithClose : look.top);
            return true;
        case FRAME_MSG_HIT_FRAME: {
            const auto* hit = static_cast<const FrameHitRec*>(msg);
            if (close && InCloseSquare(hit, look.closeDx, look.closeDy))
                *hit->result = UI_CTL_PART_CLOSE;
            // Counts as answered even when the point misses the button; the result is then left as
            // it was.
            return true;
        }
        case FRAME_MSG_NONCLIENT_ELEMENT:
            // The message is not used up here: false lets the caller pass it on after the button's
            // redraw is asked for.
            InvalidateCloseOnChange(hdr, msg);
            return false;
        default:
            return false;
    }
}

void TipContent(const FrameMsgHdr* hdr, const FrameContentBuiltRec* built)
{
    const uint32_t frameId = hdr->frameId;
    const uint32_t mask = built->invalidLayers;
    const FrameRect& r = built->frameRect;
    if ((mask & 0x1) && Tinted(hdr)) {
        // A one-colour texture in an alpha blended material gives the see-through fill, laid 2
        // inside the rim.
        HGrTexture texture = GrBuildColorTextureEx(Tint(hdr), 0);
        const unsigned texOp = GR_TEXOP_BLEND_ALPHA;
        const uint32_t opFlags = UI_CTL_IMAGE_FLAGS;
        HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &opFlags, nullptr, nullptr,
                                                GR_MATERIAL_FLAGS_SCREEN, 0);
        FrameSetLayerMaterial(frameId, UiCtlRectAdd(r, 2, 2, -2, -2), material, FramePoint{1, 1},
                              FramePoint{0, 0}, 0, nullptr);
        // Both handles belong to this call. Without these closes each rebuild of a tinted tip
        // would leave a material and a texture behind.
        HandleClose(material);
        HandleClose(texture);
    }
    // A tinted tip takes a different rim art, so a change of tint has to redraw this layer as well
    // as the fill; SetTint invalidates the whole content.
    if (mask & 0x2)
        UiCtlDrawBorderArt(frameId, r, Tinted(hdr) ? 284000 : 143005, GrDims{32, 32}, 1, nullptr);
    if ((mask & 0x4) && (hdr->flags & UI_CTL_TIP_FLAG_CLOSE) && s_closeImgList)
        FrameSetLayerImage(frameId, FrameRect{r.right - 20, r.top - 20, r.right - 4, r.top - 4},
                           s_closeImgList, CloseImage(frameId, true), 2, nullptr);
}

// ---------------------------------------------------------------------------
// Pane border

void UictldlgPanelContent(const FrameMsgHdr* hdr, const FrameContentBuiltRec* built)
{
    const uint32_t frameId = hdr->frameId;
    const uint32_t flags = hdr->flags;
    const uint32_t mask = built->invalidLayers;
    const FrameRect& r = built->frameRect;
    // The pane needs both the flag and a tint with alpha; a stored tint without the flag is
    // ignored.
    const bool tinted = (flags & UI_CTL_PANEL_FLAG_TINT) && Tinted(hdr);
    const bool disabled = !FrameIsEnabled(frameId);
    // A tint or a pane without its rim fills the backdrop itself; the rim
    // then goes on clear.
    const bool rimless = (flags & UI_CTL_PANEL_FLAG_NO_BORDER) != 0;
    // The no-backdrop flag wins over a tint and over a missing rim, so with it this layer stays
    // empty.
    if ((mask & 0x1) && (tinted || rimless) && !(flags & UI_CTL_PANEL_FLAG_NO_BACKDROP))
        CtlDrawSolid(frameId, UiCtlRectAdd(r, 2, 2, -2, -2),
                     tinted ? Tint(hdr) : UI_CTL_PANEL_BACKDROP_COLOR, 0, nullptr);
    if (!(mask & 0x2) || rimless)
        return;
    // The first match decides: a tinted or backdropless pane gets the bare rim even when the
    // recessed flag is set.
    const uint32_t art = tinted || (flags & UI_CTL_PANEL_FLAG_NO_BACKDROP) ? UI_CTL_PANEL_ART_RIM
                         : (flags & UI_CTL_PANEL_FLAG_RECESSED) ? UI_CTL_PANEL_ART_RECESSED
                                                                : UI_CTL_PANEL_ART;
    UiCtlDrawBorderArtColored(frameId, r, art, GrDims{32, 32}, 1, disabled ? UI_COLOR_FADED : 0);
}

// With both flags set the warning wins. HintContent picks the box art in the same order, which
// keeps the button and the box in matching colours.
HFrameImageList HintImages(uint32_t flags)
{
    if (flags & UI_CTL_HINT_FLAG_WARNING)
        return s_closeWarningImgList;
    if (flags & UI_CTL_HINT_FLAG_SECOND)
        return s_closeSecondImgList;
    return s_closeStandardImgList;
}

void HintContent(const FrameMsgHdr* hdr, const FrameContentBuiltRec* built)
{
    const uint32_t frameId = hdr->frameId;
    const uint32_t flags = hdr->flags;
    const uint32_t mask = built->invalidLayers;
    const FrameRect& r = built->frameRect;
    if (mask & 0x2) {
        const uint32_t art = (flags & UI_CTL_HINT_FLAG_WARNING)  ? 151819
                             : (flags & UI_CTL_HINT_FLAG_SECOND) ? 344369
                                                                 : 151817;
        UiCtlDrawBorderArt(frameId, r, art, GrDims{32, 32}, 1, nullptr);
    }
    HFrameImageList images = HintImages(flags);
    if ((mask & 0x4) && (flags & UI_CTL_HINT_FLAG_CLOSE) && images)
        FrameSetLayerImage(frameId, FrameRect{r.right - 18, r.top - 26, r.right - 2, r.top - 10},
                           images, CloseImage(frameId, false), 2, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Art helpers

void UiCtlArtName(uint32_t fileId, char16_t name[3])
{
    // The size in the parameter is not checked by the compiler, so the caller must really provide
    // room for three characters.
    FileIdToName(fileId, name);
}

HGrTexture UiCtlArtTexture(uint32_t fileId, uint32_t textureFlags)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return GrTextureCreateFromFile(name, textureFlags);
}

void UiCtlDrawBorderArt(uint32_t frameId, const FrameRect& rect, uint32_t fileId, GrDims dims,
                        unsigned layer, HGrModel* modelOut, unsigned mode, uint32_t materialFlags)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    FrameSetLayerBorderArt(frameId, rect, name, dims, mode, materialFlags, layer, modelOut);
}

void UiCtlDrawSlicedArt(uint32_t frameId, const FrameRect& rect, const FrameRect& borders,
                        uint32_t fileId, GrDims dims, unsigned layer, HGrModel* modelOut,
                        unsigned mode, uint32_t materialFlags)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    FrameContentAddArt(frameId, rect, borders, name, dims, mode, materialFlags, layer, modelOut);
}

void UiCtlDrawBorderArtColored(uint32_t frameId, const FrameRect& rect, uint32_t fileId,
                               GrDims dims, unsigned layer, uint32_t color, unsigned mode)
{
    HGrModel model = nullptr;
    // The model is requested only when there is a colour to apply, so 0 means the art's own
    // colours and cannot be used as a colour itself.
    UiCtlDrawBorderArt(frameId, rect, fileId, dims, layer, color ? &model : nullptr, mode);
    if (model) {
        GrModelSetColor(model, color);
        // The model handle handed out for colouring is this function's to close; the layer goes on
        // showing the coloured art.
        HandleClose(model);
    }
}

void UiCtlSetModelTransform(HGrModel model, const GrVec3& scale, const GrVec3& offset)
{
    // Works through the shared world transform: it is reset, given the scale and offset, and only
    // then is the model's transform set. The world transform still holds these values on return.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, scale, offset);
    GrModelSetTransform(model, 0);
}

HGrGeoset UiCtlQuadGeoset(const FrameRect& pos, const FrameRect& uv)
{
    struct CVertex
    {
        // Five floats, position then texture coordinates, in the layout that GR_FVF_POSITION_TEX1
        // names; an added or reordered member would shift what the geoset reads.
        float x, y, z, u, v;
    };
    // Bottom left, bottom right, top left, top right.
    const CVertex vertices[4] = {
        {pos.left, pos.bottom, 0, uv.left, uv.bottom},
        {pos.right, pos.bottom, 0, uv.right, uv.bottom},
        {pos.left, pos.top, 0, uv.left, uv.top},
        {pos.right, pos.top, 0, uv.right, uv.top},
    };
    // Two triangles that share the diagonal from bottom right to top left. Both run clockwise with
    // y upwards, so they face the same way.
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, INDICES, 0);
}

void UiCtlDrawArt(uint32_t frameId, const FrameRect& rect, uint32_t fileId, GrDims dims,
                  GrPos pos, GrDims size, unsigned layer, HGrModel* modelOut, unsigned mode,
                  uint32_t materialFlags)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    FrameSetLayerArt(frameId, rect, name, dims, pos, size, mode, materialFlags, layer, modelOut);
}

HFrameImageList UiCtlImageListFromArt(unsigned format, unsigned stageValue, uint32_t stageFlags,
                                      GrDims imgDims, GrDims artDims, uint32_t fileId,
                                      unsigned count)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return FrameImageListCreateFromArt(format, stageValue, stageFlags, imgDims, artDims, name,
                                       count);
}

void UiCtlImageListOpen(HFrameImageList* list, const UiCtlImageArt& art)
{
    // An open list must be released before it is opened again, or its handle would be overwritten
    // and lost.
    ASSERT_MSG(!*list, "!*list");
    *list = UiCtlImageListFromArt(art.format, art.stageValue, art.stageFlags, art.imgDims,
                                  art.artDims, art.fileId, art.count);
}

HFrameImageList UiCtlSharedImagesAcquire(UiCtlSharedImages* images)
{
    // Only the step from 0 to 1 users opens the list; later callers get the same handle. Each
    // acquire needs one matching release.
    if (!images->users++)
        UiCtlImageListOpen(&images->list, images->art);
    return images->list;
}

void UiCtlSharedImagesRelease(UiCtlSharedImages* images)
{
    // A release too many would wrap the unsigned count from 0 to its largest value, and the list
    // would not be opened on the next acquire.
    ASSERT_MSG(images->users, "images->users");
    // The last user releases the list. The pointer has to be null afterwards, because the next
    // first acquire asserts that.
    if (!--images->users)
        UiCtlRelease(&images->list);
}

// True means the message was one of the two class messages and is finished, so a look returns at
// once. Every list opened in the init branch must also be named at shutdown, which holds because
// callers pass the same set for both.
bool UiCtlClassImageLists(const FrameMsgHdr* hdr, std::initializer_list<UiCtlClassImages> lists)
{
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        for (const UiCtlClassImages& images : lists)
            UiCtlImageListOpen(images.list, images.art);
        return true;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        for (const UiCtlClassImages& images : lists)
            UiCtlRelease(images.list);
        return true;
    }
    return false;
}

void UiCtlSetBorder(void* out, float left, float bottom, float right, float top)
{
    // The order is left, bottom, right, top, and the caller's buffer must hold four floats.
    float* b = static_cast<float*>(out);
    b[0] = left;
    b[1] = bottom;
    b[2] = right;
    b[3] = top;
}

void UiCtlFitChild(uint32_t frameId, uint32_t childCode, const void* rectChanged)
{
    // Lays the child from the parent's origin over the whole new size, so it is meant for the
    // parent's size change message.
    FrameSetRect(FrameGetChild(frameId, childCode), FramePoint{0, 0},
                 FrameRectChangedSize(rectChanged));
}

void UiCtlSetPanelBorder(void* out, bool inset)
{
    if (inset)
        UiCtlSetBorder(out, 4, 9, 4, 10);
    else
        UiCtlSetBorder(out, 6, 4, 6, 4);
}

void UiCtlDrawTextRec(uint32_t frameId, const FrameTextRec& rec, uint32_t addLayout, int32_t style,
                      uint32_t addRender, uint32_t color)
{
    // The extra flags are joined with those of the record; a caller can add flags this way but
    // cannot clear one.
    FrameSetLayerText(frameId, rec.text, rec.count, rec.rect, rec.layoutFlags | addLayout, style,
                      rec.renderFlags | addRender, color, rec.params, rec.models, FRAME_TEXT_LAYER);
}

FrameRect UiCtlRectAdd(const FrameRect& r, float left, float bottom, float right, float top)
{
    // The amounts are added to the edges, so shrinking takes negative right and top values: 2, 2,
    // -2, -2 turns {0, 0, 100, 50} into {2, 2, 98, 48}.
    return FrameRect{r.left + left, r.bottom + bottom, r.right + right, r.top + top};
}

// ---------------------------------------------------------------------------
// The looks

void UiCtlDlgSetCloseKey(uint32_t frameId, bool hasClose, bool allowKey)
{
    // Can be called again whenever the preference changes: each call either registers or
    // unregisters the key from the present state.
    if (hasClose && allowKey && !UiPrefGetFlag(UI_CTL_DLG_PREF_NO_CLOSE_KEY))
        FrameRegisterHotkey(frameId, UI_CTL_DLG_CLOSE_KEY, 0);
    else
        FrameUnregisterHotkey(frameId, UI_CTL_DLG_CLOSE_KEY, 0);
}

int32_t UiCtlDlgProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(hdr, {{&s_imgList, CloseArt(134733, 3)}}))
        return 0;
    const uint32_t flags = hdr->flags & UICTLDLG_CLASS_FLAGS;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            UiCtlDlgSetCloseKey(hdr->frameId, flags & UI_CTL_DLG_FLAG_CLOSE,
                                !(flags & UI_CTL_DLG_FLAG_NO_CLOSE_KEY));
            // Without this registration the preference case below would not see changes made while
            // the dialog is open.
            FrameRegisterMessage(hdr->frameId, PREF_MSG_FLAG_CHANGED);
            break;
        case FRAME_MSG_CONTENT_BUILT:
            DlgContent(hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_GET_MARGINS:
            DlgBorder(flags, out);
            return 0;
        case FRAME_MSG_HIT_FRAME:
            DlgHitTest(flags, static_cast<const FrameHitRec*>(msg));
            return 0;
        case FRAME_MSG_KEY_DOWN:
            // Closing may take the frame and its object down: the base call
            // alone checks that the frame is still there.
            if (static_cast<const FrameKeyRec*>(msg)->key == UI_CTL_DLG_CLOSE_KEY)
                FrameClose(hdr->frameId);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_NONCLIENT_ELEMENT:
            InvalidateCloseOnChange(hdr, msg);
            break;
        case FRAME_MSG_NONCLIENT_MOVE_END:
        case FRAME_MSG_NONCLIENT_SIZE_END:
            // Reported at the end of a move or a resize, not during it, and the message carries
            // the address of the frame's id.
            if (!(flags & UI_CTL_DLG_FLAG_NO_MOVE_NOTIFY)) {
                uint32_t frameId = hdr->frameId;
                FrameBroadcastMessage(UI_CTL_DLG_MSG_MOVED, &frameId, nullptr);
            }
            break;
        case PREF_MSG_FLAG_CHANGED:
            // Other preference flags arrive here too; only the one that governs the close key
            // matters.
            if (msg && *static_cast<const uint32_t*>(msg) == UI_CTL_DLG_PREF_NO_CLOSE_KEY)
                UiCtlDlgSetCloseKey(hdr->frameId, flags & UI_CTL_DLG_FLAG_CLOSE,
                                    !(flags & UI_CTL_DLG_FLAG_NO_CLOSE_KEY));
            break;
        default:
            break;
    }
    return TintBoundProc(hdr, msg, out);
}

int32_t UiCtlTipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Margins and hit tests end here, so neither this look's own switch nor the base procedure
    // sees them.
    if (UictldlgCloseBoxMessage(hdr, msg, out, hdr->flags & UI_CTL_TIP_FLAG_CLOSE,
                                UICTLDLG_TIP_LOOK))
        return 0;
    if (UiCtlClassImageLists(hdr, {{&s_closeImgList, CloseArt(134733, 3)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            TipContent(hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        default:
            break;
    }
    return TintBoundProc(hdr, msg, out);
}

int32_t UiCtlHintProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UictldlgCloseBoxMessage(hdr, msg, out, hdr->flags & UI_CTL_HINT_FLAG_CLOSE,
                                UICTLDLG_HINT_LOOK))
        return 0;
    // The second and the warning list are made from the same art but stay separate handles, each
    // opened and released on its own.
    if (UiCtlClassImageLists(hdr, {{&s_closeStandardImgList, CloseArt(151818, 2)},
                                   {&s_closeSecondImgList, CloseArt(151820, 2)},
                                   {&s_closeWarningImgList, CloseArt(151820, 2)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            HintContent(hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        default:
            break;
    }
    // Hints go straight to the base procedure and not through the tint binding, so they keep no
    // tint.
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlFillProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        // The base builds its content first, and the fill is then set on layer 0 over the client
        // rectangle, which leaves the margins uncovered.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        if (built->invalidLayers & 1)
            FrameSetLayerPattern(hdr->frameId, built->clientRect, FrameGetUserData(hdr->frameId),
                                 0xFFFFFFFF, 0, nullptr);
        return result;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t UiCtlCreateFill(uint32_t parent, uint32_t code, uint32_t color, const char16_t* name)
{
    const uint32_t frame = FrameCreate(parent, 0, code, UiCtlFillProc, nullptr, name);
    // The colour is kept as the frame's user data, which can be set only once the frame exists.
    // The invalidation makes the fill get drawn with it.
    FrameSetUserData(frame, color);
    FrameInvalidateContent(frame);
    return frame;
}

int32_t UiCtlPanelArtProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            UictldlgPanelContent(hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_GET_MARGINS:
            // With this flag the base procedure answers the margins instead.
            if (hdr->flags & UI_CTL_PANEL_FLAG_NO_INSETS)
                break;
            UiCtlSetPanelBorder(out, hdr->flags & UI_CTL_PANEL_FLAG_WIDE);
            return 0;
        case FRAME_MSG_ENABLE:
            // The rim is drawn faded while the pane is disabled, so a change of state needs a
            // redraw.
            FrameInvalidateContent(hdr->frameId);
            break;
        default:
            break;
    }
    return TintBoundProc(hdr, msg, out);
}

int32_t UiCtlTipBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            // Naming the tip look as the base gives this frame the tip's rim and margins through
            // the base calls below.
            return FrameAnswerBase(msg, UiCtlTipProc);
        case FRAME_MSG_CREATE: {
            // Two steps of indirection: the message points to the creation parameter, whose first
            // pointer is the parameter meant for the button. A null at either step gives the
            // button none.
            void* param = msg ? *static_cast<void**>(msg) : nullptr;
            void* btnParam = param ? *static_cast<void**>(param) : nullptr;
            // The button is child 0, the code by which the other cases look it up. It takes over
            // this frame's styles apart from those below FRAME_STYLE_CONTROL_FIRST, and fills the
            // frame.
            const uint32_t child =
                FrameCreate(frameId,
                            (hdr->styles & ~(FRAME_STYLE_CONTROL_FIRST - 1)) |
                                FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_UPDATE,
                            0, UiCtlBtnProc, btnParam, nullptr);
            FrameSetSubclassFlags(child, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK, 0);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_ENABLE: {
            // The state is carried by the pointer itself: null means disable, and it is not read
            // through.
            const bool enabled = msg != nullptr;
            const uint32_t child = FrameGetChild(frameId, 0);
            if (child)
                FrameEnable(child, enabled);
            const uint32_t mouse = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
            // The same mouse flags are switched on the frame and on its button, so that the rim
            // around the button follows its state.
            FrameSetMouseFlags(frameId, enabled ? mouse : 0, enabled ? 0 : UI_CTL_MOUSE_ALL);
            if (child)
                FrameSetMouseFlags(child, enabled ? mouse : 0, enabled ? 0 : UI_CTL_MOUSE_ALL);
            break;
        }
        case FRAME_MSG_GET_MARGINS: {
            // The base has to fill in the margins before they can be reduced. A tip without a
            // close button gives 7, 9, 7, 9, which become 5, 7, 5, 7.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            float* b = static_cast<float*>(out);
            for (int i = 0; i < 4; ++i)
                b[i] -= 2;
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The button's notifications from FRAME_NOTIFY_EX upwards are sent on to this frame's
            // parent, which can then treat the pair as one control.
            if (rec->notifyId >= FRAME_NOTIFY_EX)
                FrameNotifyParent(frameId, rec->notifyId, rec->param, rec->data);
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            // The size is asked of the button within the same limits. With no child the record is
            // left unanswered.
            if (const uint32_t child = FrameGetChild(frameId, 0))
                FrameAnswerMeasure(msg,
                                   FrameMeasure(child, FramePoint{rec->maxWidth, rec->maxHeight}));
            return 0;
        }
        default:
            // Messages in the control range go to the button and its answer is returned, so
            // callers can address this frame as they would the button itself.
            if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < FRAME_UI_MSG_FIRST) {
                const uint32_t child = FrameGetChild(frameId, 0);
                return child ? FrameSendMessage(child, hdr->msgId, msg, out) : 0;
            }
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

FramePoint UiCtlGetDesiredDims(uint32_t frameId)
{
    return FrameAsk<FramePoint>(frameId, UI_CTL_MSG_GET_DESIRED_DIMS);
}

uint32_t UiCtlMsgBoxCreate(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                           const char16_t* name)
{
    const uint32_t box =
        FrameCreate(parent, styles, code, UiCtlMsgBoxProc, const_cast<char16_t*>(coded), name);
    // The dialog look is laid over the message box as a subclass, so its procedure adds the frame,
    // close key and title to the box.
    if (box)
        FrameSubclass(box, UiCtlDlgProc, 0);
    return box;
}

uint32_t UiCtlQuestionCreate(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                             const char16_t* name)
{
    const uint32_t box = UiCtlMsgBoxCreate(parent, styles, code, coded, name);
    // A failed creation returns 0 before any caption is set.
    if (!box)
        return 0;
    // Yes goes on button 6 and No on button 4, so a caller must tell the answers apart by these
    // two codes.
    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(UI_TEXT_YES));
    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(UI_TEXT_NO));
    return box;
}
