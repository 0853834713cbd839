// The colour picker: a grid of swatch buttons, each a tinted copy of one
// mask image that eases between its resting and its full size and wears the
// animated selection frame while checked or pushed.
#include "game/ui/controls/uictlcolorpick.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctllayout.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlease.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlselframe.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds a picker out of two message procedures and the classes bound to their frames. The picker
// makes one child per colour, stores tinted copies of a mask in its own image list, and sends each
// child a record pointing at that list and at the class-wide art. A child's content build picks
// the target scale, and time messages ease towards it and ask for the next build. Clicks come up
// from a child as notifications, and the picker records the index before telling its parent. Class
// init has to run first, since the mask is copied from the art it loads.
const unsigned COLORPICK_IMAGE_FORMAT = GR_FORMAT_DXT3;
const unsigned COLORPICK_IMAGE_STAGE = GR_TEXOP_BLEND_ALPHA;
const uint32_t COLORPICK_IMAGE_FLAGS = UI_CTL_LAYER_FLAGS;
const GrDims COLORPICK_IMAGE_DIMS = {32, 32};
const unsigned COLORPICK_ART_IMAGES = 4;
const unsigned COLORPICK_MASK_FORMAT = GR_FORMAT_DXT3;
const uint32_t COLORPICK_DYE_FLAGS = 0x20000000;
const uint32_t COLORPICK_CLASS_FLAGS = 0x70000;
const unsigned COLORPICK_LAYER_COLOR = 0;
const unsigned COLORPICK_LAYER_FRAME = 1;
// A scale this close to its target, moving this slowly, has come to rest.
const float COLORPICK_SCALE_REST = 1e-4f;

// Shared by all pickers: class init fills it and class shutdown releases it. Swatches hold its
// address and do not own it.
HFrameImageList s_colorPickArt;

// Cuts the 128 by 32 art into 32 by 32 images, 128 / 32 = 4 of them, which has to agree with
// COLORPICK_ART_IMAGES.
HFrameImageList ColorPickArtList()
{
    return UiCtlImageListFromArt(COLORPICK_IMAGE_FORMAT, COLORPICK_IMAGE_STAGE,
                                 COLORPICK_IMAGE_FLAGS, COLORPICK_IMAGE_DIMS, GrDims{128, 32},
                                 UI_CTL_COLOR_PICK_ART, COLORPICK_ART_IMAGES);
}

// The five texture adjustments of a colour code; false for the "no dye"
// colour, which leaves the mask as it is.
bool ColorPickAdjust(uint32_t kind, uint32_t code, float values[5])
{
    // Outside the dye kind just the low byte of the code counts, so 0x1203 and 0x03 give the same
    // tint, and there is no code that leaves the mask alone.
    if (kind != UI_CTL_COLOR_PICK_KIND_DYE) {
        ConstColorGuildUnpackAdjust(code & 0xFF, values);
        return true;
    }
    // On false, values is left unwritten, so the caller has to skip the adjustment rather than
    // apply what the array holds.
    if (ConstItemColorIsIdentity(code, COLORPICK_DYE_FLAGS))
        return false;
    ConstItemColorDecode(code, COLORPICK_DYE_FLAGS, 0, values);
    return true;
}

class CColorPick : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;

    void Select(uint32_t index);
    void SetColors(const uint32_t* colors, int32_t selected);

    Ui::CLayout m_layout;
    // Index of the chosen colour, or -1 for none. It is kept apart from the swatches' checked
    // state, and the two can differ after a click.
    int32_t m_selected = -1;
    // Fixed when the picker is created. Later colour changes reuse the same swatches, so a new
    // colour array must hold at least this many entries.
    uint32_t m_colorCount = 0;
    HFrameImageList m_imageList = nullptr;
    // Nonzero makes swatch 0 draw its frame without a colour image.
    uint32_t m_firstBlank = 0;
    uint32_t m_kind = UI_CTL_COLOR_PICK_KIND_DYE;
    uint32_t m_rowCount = 1;
};

void CColorPick::OnCreate(void* msg)
{
    const auto* rec = FrameCreateParam<UiCtlColorPickCreate>(msg);
    ASSERT_MSG(rec, "createParam");
    m_layout.SetFrame(m_frameId);
    m_colorCount = rec->colorCount;
    m_kind = rec->kind;
    m_firstBlank = rec->firstBlank;
    // The column count divides by the row count: a picker of no rows has one.
    m_rowCount = rec->rowCount ? rec->rowCount : 1;
    m_imageList = FrameImageListCreate(COLORPICK_IMAGE_FORMAT, COLORPICK_IMAGE_STAGE,
                                       COLORPICK_IMAGE_FLAGS, COLORPICK_IMAGE_DIMS);
    for (uint32_t i = 0; i < m_colorCount; ++i) {
        // The swatch keeps the index allocated here, while SetColors writes the image of swatch i
        // at index i. The two have to match, so allocation must stay in step with this loop.
        const unsigned image = FrameImageListAllocIndex(m_imageList);
        // The image index travels as the create parameter itself, packed into the pointer value,
        // and the child code is the colour index that later comes back in click notifications.
        FrameCreate(m_frameId, 0, i, UiCtlColorSwatchProc,
                    reinterpret_cast<void*>(uintptr_t(image)), nullptr);
    }
    // Has to follow the loop above: SetColors fills the images allocated there and sends each
    // swatch its look, so the children must already exist.
    if (m_colorCount)
        SetColors(rec->colors, rec->selected);
    else
        m_selected = -1;
    m_layout.Apply(FrameRect{0, 0, 0, 0});
}

void CColorPick::OnDestroy()
{
    UiCtlRelease(&m_imageList);
    m_layout.Clear();
}

void CColorPick::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Child codes run from 0 to m_colorCount - 1, so this drops other notifications as well as
    // children that are not swatches.
    if (!rec || rec->notifyId != CTLBTN_NOTIFY_CLICKED || rec->childCode >= m_colorCount)
        return;
    // Stored before the parent is told, so a parent that asks for the selection while handling the
    // notification gets the new index.
    m_selected = int32_t(rec->childCode);
    FrameNotifyParent(m_frameId, UI_CTL_COLOR_PICK_NOTIFY_SELECTED, uintptr_t(m_selected), 0);
}

void CColorPick::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float width = size.x, height = size.y;
    // An empty size would give cells with no side, so the swatches keep their former rectangles
    // until a real size arrives.
    if (width <= 0 || height <= 0)
        return;
    for (uint32_t i = 0; i < m_colorCount; ++i) {
        const uint32_t swatch = FrameGetChild(m_frameId, i);
        if (!swatch)
            continue;
        const UiCtlColorPickCell cell =
            UiCtlColorPickGridCell(i, m_colorCount, m_rowCount, width, height);
        FrameSetRect(swatch, FramePoint{cell.x, cell.y}, FramePoint{cell.side, cell.side});
    }
}

void CColorPick::Select(uint32_t index)
{
    ASSERT_MSG(index < m_colorCount, "colorIndex < m_colorCount");
    // Goes through the swatch's own click message, so the button reacts as it does to a click. The
    // index is set afterwards as well, which makes it hold even when the child is not found.
    if (const uint32_t swatch = FrameGetChild(m_frameId, index))
        FrameSendMessage(swatch, CTLBTN_MSG_CLICK, nullptr, nullptr);
    m_selected = int32_t(index);
}

// Retints every image from one fresh copy of the mask, then moves the check mark. The selected
// value is not range checked: -1 checks no swatch and is stored as it is.
void CColorPick::SetColors(const uint32_t* colors, int32_t selected)
{
    ASSERT_MSG(colors || !m_colorCount, "colors");
    // A private copy of the mask, needed because the art image is shared by all pickers and must
    // not be tinted. Without loaded art it stays as created.
    HGrTexture mask = GrTextureCreateEmpty(COLORPICK_MASK_FORMAT, COLORPICK_IMAGE_DIMS, 0, 0);
    if (s_colorPickArt) {
        FramePoint dims, pos;
        HGrTexture image =
            FrameImageListGetImageArgb(s_colorPickArt, UI_CTL_COLOR_PICK_IMAGE_MASK, &dims, &pos);
        GrTextureBlt(mask, GrPos{0, 0}, image,
                     GrTexRect{0, 0, COLORPICK_IMAGE_DIMS.x, COLORPICK_IMAGE_DIMS.y}, 0, 0);
        HandleClose(image);
    }
    // A click moves the selected index without checking its swatch, so the
    // checked swatch may be another than the selected one: uncheck them all.
    for (uint32_t i = 0; i < m_colorCount; ++i) {
        const uint32_t swatch = FrameGetChild(m_frameId, i);
        if (swatch && int32_t(i) != selected && CtlBtnGetChecked(swatch))
            CtlBtnSetChecked(swatch, false);
    }
    for (uint32_t i = 0; i < m_colorCount; ++i) {
        // Each colour starts again from the untinted mask, since adjusting one texture in turn
        // would pile the tints on top of each other.
        HGrTexture tinted = GrTextureDuplicate(mask);
        float values[5] = {};
        if (ColorPickAdjust(m_kind, colors[i], values))
            GrTextureAdjust(tinted, values[0], values[1], values[2], values[3], values[4]);
        FrameImageListSetImage(m_imageList, i, tinted, GrPos{0, 0}, 0, 0);
        // Closes this loop's own handle once the list has been given the texture; otherwise one
        // handle per colour would leak on each call.
        HandleClose(tinted);
        const uint32_t swatch = FrameGetChild(m_frameId, i);
        if (!swatch)
            continue;
        // Passes the addresses of the two list handles, not the handles, so the swatch reads the
        // current handle at each build. The record itself is a local: the swatch copies its fields
        // while handling the message.
        UiCtlColorSwatchLook look{&s_colorPickArt, &m_imageList,
                                  (i == 0 && m_firstBlank) ? 1u : 0u};
        FrameSendMessage(swatch, UI_CTL_COLOR_SWATCH_MSG_SET_LOOK, &look, nullptr);
        if (int32_t(i) == selected && !CtlBtnGetChecked(swatch))
            CtlBtnSetChecked(swatch, true);
    }
    m_selected = selected;
    HandleClose(mask);
}

CColorPick* ColorPickOf(const FrameMsgHdr* hdr)
{
    return static_cast<CColorPick*>(UiCtlInstancePtr(hdr));
}

class CColorPickSwatch : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnSize(void* msg) override;

    Ui::CLayout m_layout;
    // Points at the picker class's shared art handle. Null until the first look message, so a
    // build before that draws no frame image.
    const HFrameImageList* m_classList = nullptr;
    unsigned m_imageIndex = 0;
    // Points into the owning picker's instance, so that instance has to outlive the swatch's use
    // of it.
    const HFrameImageList* m_pickerList = nullptr;
    uint32_t m_blank = 0;
    float m_smoothTime = UI_CTL_COLOR_SWATCH_SMOOTH_TIME;
    // Level and target start equal with no velocity, so a new swatch is at rest until a content
    // build moves the target.
    UiCtlSpring m_scale{UI_CTL_COLOR_SWATCH_REST_SCALE, UI_CTL_COLOR_SWATCH_REST_SCALE, 0};
};

void CColorPickSwatch::OnCreate(void* msg)
{
    m_layout.SetFrame(m_frameId);
    // msg points at the create parameter, and the parameter's pointer value is the image number
    // itself. It must not be dereferenced a second time.
    m_imageIndex = msg ? unsigned(uintptr_t(*static_cast<void* const*>(msg))) : 0;
    const uint32_t selection =
        FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, UI_CTL_COLOR_SWATCH_CHILD_SELECTION,
                    UiCtlAnimSelectionProc, nullptr, nullptr);
    FrameSetDepth(selection, 2);
    FrameSetMouseFlags(selection, 0, UI_CTL_MOUSE_ALL);
    // Subscribes the swatch to the time messages that drive OnFrameTime; without them the scale
    // would stay where it started.
    FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
    m_layout.Apply(FrameRect{0, 0, 0, 0});
}

void CColorPickSwatch::OnDestroy()
{
    m_layout.Clear();
}

void CColorPickSwatch::OnSize(void* msg)
{
    if (const uint32_t selection = FrameGetChild(m_frameId, UI_CTL_COLOR_SWATCH_CHILD_SELECTION))
        FrameSetRect(selection, FramePoint{0, 0}, FrameRectChangedSize(msg));
}

void CColorPickSwatch::OnFrameTime(void* msg)
{
    // At rest the swatch keeps the quads it built: only an easing scale
    // rebuilds them. The state changes that move the target (hover, focus,
    // push, check) invalidate the content themselves.
    if (m_scale.level == m_scale.target && m_scale.velocity == 0)
        return;
    const float dt = msg ? *static_cast<const float*>(msg) : 0;
    UiCtlSpringStep(&m_scale, m_smoothTime, dt);
    // Both tests are needed: a spring swinging through its target is close to it but still fast.
    // For a target of 1, level 0.99995 with velocity 0.00005 snaps to 1 and 0, and the next tick
    // returns early.
    if (std::fabs(m_scale.level - m_scale.target) < COLORPICK_SCALE_REST &&
        std::fabs(m_scale.velocity) < COLORPICK_SCALE_REST) {
        m_scale.level = m_scale.target;
        m_scale.velocity = 0;
    }
    // Also runs on the tick that snaps, so the last quads are built at the exact target size.
    FrameInvalidateContent(m_frameId);
}

// Chooses the look from the button state, sets the scale's target and draws at the current level.
// A state change therefore first draws at the old size, and OnFrameTime then eases and asks for
// further builds until the target is reached.
void CColorPickSwatch::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    // The shift binds tighter than the bitwise and. With layers 0 and 1, a mask of 1 rebuilds the
    // colour, 3 rebuilds both, and 2 alone returns here without touching the frame image.
    if (!(rec->invalidLayers & 1u << COLORPICK_LAYER_COLOR))
        return;
    const uint32_t selection = FrameGetChild(m_frameId, UI_CTL_COLOR_SWATCH_CHILD_SELECTION);
    unsigned frameImage = UI_CTL_COLOR_PICK_IMAGE_FRAME_HOT;
    // Checked or pushed comes before hover and focus because it alone shows the animated
    // selection. Both cases grow to full size and rise to depth 1, above resting neighbours that
    // the larger square may touch.
    if (CtlBtnGetChecked(m_frameId) || CtlBtnIsPushed(m_frameId)) {
        if (selection)
            FrameShow(selection, 1);
        m_scale.target = 1;
        FrameSetDepth(m_frameId, 1);
    } else {
        if (selection)
            FrameShow(selection, 0);
        if (FrameHasMouseFocus(m_frameId) || FrameHasFocus(m_frameId)) {
            m_scale.target = 1;
            FrameSetDepth(m_frameId, 1);
        } else {
            m_scale.target = UI_CTL_COLOR_SWATCH_REST_SCALE;
            FrameSetDepth(m_frameId, 0);
            frameImage = UI_CTL_COLOR_PICK_IMAGE_FRAME;
        }
    }
    const FrameRect& client = rec->clientRect;
    // Scales about the centre of the client area: a client from 0 to 40 at level 0.5 gives a width
    // of 20 and a square from 10 to 30.
    const float w = rec->clientWidth * m_scale.level, h = rec->clientHeight * m_scale.level;
    const float cx = (client.left + client.right) / 2, cy = (client.bottom + client.top) / 2;
    const FrameRect square{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    if (m_classList && *m_classList && (rec->invalidLayers & 1u << COLORPICK_LAYER_FRAME))
        FrameSetLayerImage(m_frameId, square, *m_classList, frameImage, COLORPICK_LAYER_FRAME,
                           nullptr);
    // A blank swatch skips just this image; its frame and selection still work as on the others.
    if (m_pickerList && *m_pickerList && !m_blank)
        FrameSetLayerImage(m_frameId, square, *m_pickerList, m_imageIndex, COLORPICK_LAYER_COLOR,
                           nullptr);
}

CColorPickSwatch* ColorPickSwatchOf(const FrameMsgHdr* hdr)
{
    return static_cast<CColorPickSwatch*>(UiCtlInstancePtr(hdr));
}

// The base query of the swatch classes: the base takes no create parameter.
int32_t ColorPickAnswerBase(void* msg, FrameProc base)
{
    // baseProc must be given, while the other two outputs are optional. The flags are added to
    // what the record already holds. Clearing the parameter keeps the swatch's packed image number
    // from reaching the button class as a pointer.
    auto* rec = static_cast<FrameGetBaseRec*>(msg);
    *rec->baseProc = base;
    if (rec->baseFlags)
        *rec->baseFlags |= COLORPICK_CLASS_FLAGS;
    if (rec->baseCreateParam)
        *rec->baseCreateParam = nullptr;
    return 0;
}

} // namespace

// Lays cells out row by row as squares. Ten colours in 3 rows make (10 + 2) / 3 = 4 columns; in
// 200 by 90 the side is min(50, 30) = 30, and index 9 falls in row 2, column 1, at x 30, y 90 - 3
// * 30 = 0. Row 0 has the largest y, and spare width stays at the right.
UiCtlColorPickCell UiCtlColorPickGridCell(unsigned index, unsigned count, unsigned rows,
                                          float width, float height)
{
    if (!rows)
        rows = 1;
    // With no colours the column count would be 0 and the divisions below would fail. From one
    // colour up, rounding up gives at least one column.
    if (!count)
        return UiCtlColorPickCell{0, 0, 0};
    const unsigned columns = (count + rows - 1) / rows;
    const float side = std::min(width / float(columns), height / float(rows));
    const unsigned row = index / columns, column = index % columns;
    return UiCtlColorPickCell{float(column) * side, height - float(row + 1) * side, side};
}

// Gives the current eased level, not the target, so the value changes from tick to tick while the
// swatch grows or shrinks.
float UiCtlColorSwatchGetScale(uint32_t swatchId)
{
    return FrameAsk<float>(swatchId, UI_CTL_COLOR_SWATCH_MSG_GET_SCALE);
}

int32_t UiCtlColorPickProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Class messages are handled before any instance is looked up, as they concern the art shared
    // by all pickers.
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_INIT:
            ASSERT_MSG(!s_colorPickArt, "!s_colorPickArt");
            s_colorPickArt = ColorPickArtList();
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            UiCtlRelease(&s_colorPickArt);
            return 0;
        default:
            break;
    }
    // Engine messages, and any message without an instance, go to the bound procedure. Past this
    // test the instance exists, which the picker's own messages below rely on.
    if (hdr->msgId < FRAME_MSG_EX || !hdr->param || !*hdr->param) {
        if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param) {
            // The bound procedure answers first, then the layout's size replaces that answer
            // unless it is zero in both directions.
            const int32_t result = UiCtlBoundProc<CColorPick>(hdr, msg, out);
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            const FramePoint size =
                ColorPickOf(hdr)->m_layout.Measure(FramePoint{rec->maxWidth, rec->maxHeight});
            if (size.x != 0 || size.y != 0)
                FrameAnswerMeasure(msg, size);
            return result;
        }
        return UiCtlBoundProc<CColorPick>(hdr, msg, out);
    }
    CColorPick* pick = ColorPickOf(hdr);
    switch (hdr->msgId) {
        case UI_CTL_COLOR_PICK_MSG_GET:
            FrameAnswerValue<int32_t>(out, pick->m_selected);
            return 0;
        case UI_CTL_COLOR_PICK_MSG_SELECT:
            // The index is the message pointer's own value, unlike the colours message, whose
            // pointer leads to a record.
            pick->Select(uint32_t(uintptr_t(msg)));
            return 0;
        case UI_CTL_COLOR_PICK_MSG_SET_COLORS: {
            ASSERT_MSG(msg, "msg");
            const auto* rec = static_cast<const UiCtlColorPickColors*>(msg);
            pick->SetColors(rec->colors, rec->selected);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t UiCtlColorSwatchProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Answered ahead of the instance test because it needs no instance. The chain runs from this
    // procedure to UiCtlColorSwatchBaseProc and from there to CtlBtnProc.
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return ColorPickAnswerBase(msg, UiCtlColorSwatchBaseProc);
    if (hdr->param && *hdr->param) {
        CColorPickSwatch* swatch = ColorPickSwatchOf(hdr);
        switch (hdr->msgId) {
            case FRAME_MSG_MEASURE: {
                const int32_t result = UiCtlBoundProc<CColorPickSwatch>(hdr, msg, out);
                const auto* rec = static_cast<const FrameMeasureRec*>(msg);
                const FramePoint size =
                    swatch->m_layout.Measure(FramePoint{rec->maxWidth, rec->maxHeight});
                if (size.x != 0 || size.y != 0)
                    FrameAnswerMeasure(msg, size);
                return result;
            }
            case UI_CTL_COLOR_SWATCH_MSG_SET_LOOK: {
                ASSERT_MSG(msg, "msg");
                const auto* look = static_cast<const UiCtlColorSwatchLook*>(msg);
                swatch->m_classList = look->classList;
                swatch->m_pickerList = look->pickerList;
                swatch->m_blank = look->blank;
                // The new look shows only after a build, so the content is marked stale here. The
                // same build also picks up the current button state.
                FrameInvalidateContent(hdr->frameId);
                return 0;
            }
            case UI_CTL_COLOR_SWATCH_MSG_GET_SCALE:
                FrameAnswerValue<float>(out, swatch->m_scale.level);
                return 0;
            default:
                break;
        }
    }
    return UiCtlBoundProc<CColorPickSwatch>(hdr, msg, out);
}

// Sits between the swatch and the engine button to stop two of the button's answers. Draw and
// margin messages end here with 0, so the button's own art and margins do not come in beside the
// swatch's layers, while clicks, checks and the rest pass through.
int32_t UiCtlColorSwatchBaseProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return ColorPickAnswerBase(msg, CtlBtnProc);
        case FRAME_MSG_DRAW:
        case FRAME_MSG_GET_MARGINS:
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
