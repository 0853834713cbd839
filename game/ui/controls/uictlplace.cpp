// The placement editor of the interface layout options.
#include "game/ui/controls/uictlplace.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbase.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiurl.h"

namespace {

// Windows with this style are never centred on an axis.
const uint32_t PLACE_STYLE_NO_CENTRE = 0x800;
// The editor's own style: its frame is moved and sized by the frame system.
const uint32_t PLACE_STYLE = FRAME_STYLE_POPUP_ROOT;
const uint32_t PLACE_PATTERN_SOLID = 0xFFFFFFFF;
const uint32_t PLACE_PATTERN_DASHED = 0x0F0F0F0F;
const uint32_t PLACE_TITLE_COLOR = 0xFFFFFF00;
const uint32_t PLACE_TITLE_FLAGS = 64;
const unsigned PLACE_LAYER_OUTLINE = 0;
const unsigned PLACE_LAYER_TITLE = 3;
const uint32_t PLACE_MASK_OUTLINE = 0x1;
const uint32_t PLACE_MASK_TITLE = 0x8;
// The squared size difference above which the editor's own rect is shown.
const float PLACE_SIZE_SLACK = 64;

struct CPlaceGeometry
{
    FramePoint pos;
    FramePoint size;
    FrameRect parent;
};

CPlaceGeometry PlaceGeometryOf(uint32_t frameId)
{
    CPlaceGeometry g{};
    FramePoint parentSize{0, 0};
    FrameGetGeometry(frameId, &g.pos, &g.size, &parentSize, nullptr);
    g.parent = FrameRect{0, 0, parentSize.x, parentSize.y};
    return g;
}

bool PlaceIsLeftPart(uint32_t part)
{
    return part == 4 || part == 7 || part == 11;
}

bool PlaceIsTopPart(uint32_t part)
{
    return part == 4 || part == 5 || part == 8;
}

class CUiCtlPlace : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnBuildContent(void* msg) override;
    void OnHotkey(void* msg) override;
    void OnMove(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnNonClient(const uint32_t* rec);
    void OnWindowChanged(uint32_t pref);
    void Sync();
    void Save();

  private:
    uint32_t Target() const { return FrameGetChild(FrameGetParent(m_frameId), m_targetCode); }
    void SetWaiting(bool waiting);
    uint32_t AnchorFlags(uint32_t target, FramePoint pos, FramePoint size,
                         const FrameRect& parent) const
    {
        return UiComputeAnchorFlags(pos, size, parent,
                                    FrameTestStyles(target, PLACE_STYLE_NO_CENTRE) != 0);
    }

    bool m_waitingForClientPosition = false;
    uint32_t m_targetCode = 0;
    uint32_t m_part = UI_CTL_PLACE_PART_NONE;
    uint32_t m_windowPref = 0;
    PrefWindow m_saved{};
};

void CUiCtlPlace::OnCreate(void* msg)
{
    const auto* createParam = FrameCreateParam<UiCtlPlaceCreate>(msg);
    ASSERT_MSG(createParam, "createParam");
    const auto& create = *createParam;
    ASSERT_MSG(create.windowPref < PREF_WINDOWS, "windowPref < PREF_WINDOWS");
    m_targetCode = create.targetCode;
    m_windowPref = create.windowPref;
    PrefGetWindow(m_windowPref, &m_saved);
    Sync();
    FrameRegisterMessage(m_frameId, UI_MSG_PLACE_DESTROY);
    FrameRegisterMessage(m_frameId, UI_MSG_PLACE_SHOW);
    FrameRegisterMessage(m_frameId, PREF_MSG_WINDOW_CHANGED);
    KeepFromBase();
}

void CUiCtlPlace::SetWaiting(bool waiting)
{
    if (waiting == m_waitingForClientPosition)
        return;
    m_waitingForClientPosition = waiting;
    if (waiting)
        FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
    else
        FrameUnregisterMessage(m_frameId, FRAME_MSG_TIME);
}

void CUiCtlPlace::Sync()
{
    const uint32_t target = Target();
    bool placed = false;
    if (target) {
        const CPlaceGeometry g = PlaceGeometryOf(target);
        if (g.size.x != 0 || g.size.y != 0) {
            FrameSetAnchor(m_frameId, g.pos, g.size, AnchorFlags(target, g.pos, g.size, g.parent));
            placed = true;
        }
    }
    SetWaiting(!placed);
}

void CUiCtlPlace::Save()
{
    const uint32_t target = Target();
    if (!target)
        return;
    FramePosition position;
    FrameGetPosition(target, &position);
    PrefWindow window;
    PrefWindowFromPosition(m_windowPref, position, &window);
    PrefSetWindow(m_windowPref, window);
}

void CUiCtlPlace::OnNonClient(const uint32_t* rec)
{
    if (!Target())
        return;
    const uint32_t part = rec[2];
    if (part != UI_CTL_PLACE_PART_NONE)
        FrameSetFocus(m_frameId);
    if ((rec[0] & 1) && part == UI_CTL_PLACE_PART_MOVE) {
        // Back where the window was when the editor was made, shown or not
        // as it is now.
        const bool shown = PrefGetWindowVisible(m_windowPref);
        PrefSetWindow(m_windowPref, m_saved);
        PrefSetWindowVisible(m_windowPref, shown);
    }
    m_part = part;
    FrameInvalidateLayers(m_frameId, PLACE_MASK_OUTLINE);
}

void CUiCtlPlace::OnMove(void* msg)
{
    const auto* rec = static_cast<const float*>(msg);
    const uint32_t target = Target();
    if (m_waitingForClientPosition || !target)
        return;
    const FramePoint pos{rec[0], rec[1]};
    const FramePoint size{rec[2], rec[3]};
    const FrameRect parent{0, 0, rec[4], rec[5]};
    FramePoint measured = FrameMeasure(target, size);
    if (measured.x == 0)
        measured.x = size.x;
    if (measured.y == 0)
        measured.y = size.y;
    // A window that cannot be as small as dragged keeps the dragged handle's
    // opposite edges where they were.
    const float x = PlaceIsLeftPart(m_part) ? pos.x + size.x - measured.x : pos.x;
    const float y = PlaceIsTopPart(m_part) ? pos.y : pos.y + size.y - measured.y;
    const FramePoint at{x, y};
    FrameSetAnchor(target, at, measured, AnchorFlags(target, at, measured, parent));
    FrameInvalidateLayers(m_frameId, PLACE_MASK_OUTLINE);
}

void CUiCtlPlace::OnHotkey(void* msg)
{
    const uint32_t key = static_cast<const FrameKeyRec*>(msg)->key;
    const uint32_t target = Target();
    const float unit = FrameGetPixelUnit();
    FramePoint delta{0, 0};
    switch (key) {
        case CTL_KEY_DOWN:
            delta.y = -unit;
            break;
        case CTL_KEY_LEFT:
            delta.x = -unit;
            break;
        case CTL_KEY_RIGHT:
            delta.x = unit;
            break;
        case CTL_KEY_UP:
            delta.y = unit;
            break;
        default:
            return;
    }
    KeepFromBase();
    if (!target)
        return;
    CPlaceGeometry g = PlaceGeometryOf(target);
    g.pos = FramePoint{g.pos.x + delta.x, g.pos.y + delta.y};
    const uint32_t flags = AnchorFlags(target, g.pos, g.size, g.parent);
    FrameSetAnchor(target, g.pos, g.size, flags);
    FrameSetAnchor(m_frameId, g.pos, g.size, flags);
    Save();
}

void CUiCtlPlace::OnWindowChanged(uint32_t pref)
{
    if (pref == m_windowPref && !m_waitingForClientPosition)
        SetWaiting(true);
}

void CUiCtlPlace::OnFrameTime(void* /*msg*/)
{
    KeepFromBase();
    ASSERT_MSG(m_waitingForClientPosition, "m_waitingForClientPosition");
    Sync();
}

void CUiCtlPlace::OnBuildContent(void* msg)
{
    const auto& built = *static_cast<const FrameContentBuiltRec*>(msg);
    const uint32_t target = Target();
    if (!target)
        return;
    const FrameRect& r = built.frameRect;
    const bool focus = FrameGetFocus() == m_frameId;
    if (built.invalidLayers & PLACE_MASK_OUTLINE) {
        const uint32_t color = focus                              ? UI_CTL_PLACE_COLOR_FOCUS
                               : m_part != UI_CTL_PLACE_PART_NONE ? UI_CTL_PLACE_COLOR_HOT
                                                                  : UI_CTL_PLACE_COLOR;
        const CPlaceGeometry g = PlaceGeometryOf(target);
        const FramePoint at = FrameConvertPoint(FrameGetParent(target), g.pos, m_frameId);
        const FrameRect targetRect{at.x, at.y, at.x + g.size.x, at.y + g.size.y};
        FrameSetLayerRect(m_frameId, targetRect, color, PLACE_PATTERN_SOLID, PLACE_LAYER_OUTLINE,
                          nullptr);
        const float dw = g.size.x - (r.right - r.left);
        const float dh = g.size.y - (r.top - r.bottom);
        if (dw * dw + dh * dh > PLACE_SIZE_SLACK)
            FrameSetLayerRect(m_frameId, r, color, PLACE_PATTERN_DASHED, PLACE_LAYER_OUTLINE,
                              nullptr);
        if (focus) {
            for (uint32_t part = UI_CTL_PLACE_PART_FIRST_HANDLE;
                 part <= UI_CTL_PLACE_PART_LAST_HANDLE; ++part)
                FrameSetLayerRect(m_frameId, UiCtlPlaceGetHandleRect(r, part), color,
                                  PLACE_PATTERN_SOLID, PLACE_LAYER_OUTLINE, nullptr);
        }
    }
    const char16_t* title = FrameGetTitleText(target);
    if ((built.invalidLayers & PLACE_MASK_TITLE) && title && *title) {
        const FrameRect at{r.left + 1, r.bottom + 1, r.right + 1, r.top + 1};
        FrameSetLayerText(m_frameId, title, unsigned(-1), at, 0, -1, PLACE_TITLE_FLAGS,
                          PLACE_TITLE_COLOR, nullptr, nullptr, PLACE_LAYER_TITLE);
    }
}

} // namespace

FrameRect UiCtlPlaceGetHandleRect(const FrameRect& rect, uint32_t part)
{
    const float cx = (rect.left + rect.right) / 2;
    const float cy = (rect.bottom + rect.top) / 2;
    FramePoint p;
    switch (part) {
        case 4:
            p = FramePoint{rect.left, rect.top};
            break;
        case 5:
            p = FramePoint{rect.right, rect.top};
            break;
        case 6:
            p = FramePoint{rect.right, rect.bottom};
            break;
        case 7:
            p = FramePoint{rect.left, rect.bottom};
            break;
        case 8:
            p = FramePoint{cx, rect.top};
            break;
        case 9:
            p = FramePoint{rect.right, cy};
            break;
        case 10:
            p = FramePoint{cx, rect.bottom};
            break;
        case 11:
            p = FramePoint{rect.left, cy};
            break;
        case UI_CTL_PLACE_PART_MOVE:
            return rect;
        default:
            return FrameRect{0, 0, 0, 0};
    }
    const float d = UI_CTL_PLACE_HANDLE_SIZE;
    return FrameRect{p.x - d, p.y - d, p.x + d, p.y + d};
}

int32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            FrameGetBaseAddStyles(msg, PLACE_STYLE);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_HIT_FRAME: {
            const auto* hit = static_cast<const FrameHitRec*>(msg);
            const FrameRect all{0, 0, hit->width, hit->height};
            for (uint32_t part = UI_CTL_PLACE_PART_FIRST_HANDLE;
                 part <= UI_CTL_PLACE_PART_LAST_HANDLE; ++part) {
                const FrameRect box = UiCtlPlaceGetHandleRect(all, part);
                if (hit->x >= box.left && hit->x < box.right && hit->y >= box.bottom &&
                    hit->y < box.top) {
                    *hit->result = part;
                    return 0;
                }
            }
            if (hit->x >= 0 && hit->x < hit->width && hit->y >= 0 && hit->y < hit->height)
                *hit->result = UI_CTL_PLACE_PART_MOVE;
            return 0;
        }
        case FRAME_MSG_FOCUS:
            FrameInvalidateContent(hdr->frameId);
            break;
        case FRAME_MSG_NONCLIENT_ELEMENT:
            UiCtlInstanceOf<CUiCtlPlace>(hdr)->OnNonClient(static_cast<const uint32_t*>(msg));
            break;
        case FRAME_MSG_NONCLIENT_MOVE_END:
        case FRAME_MSG_NONCLIENT_SIZE_END: {
            CUiCtlPlace* place = UiCtlInstanceOf<CUiCtlPlace>(hdr);
            place->Sync();
            place->Save();
            break;
        }
        case PREF_MSG_WINDOW_CHANGED:
            if (msg)
                UiCtlInstanceOf<CUiCtlPlace>(hdr)->OnWindowChanged(
                    *static_cast<const uint32_t*>(msg));
            return 0;
        case UI_MSG_PLACE_DESTROY:
            FrameDestroy(hdr->frameId);
            return 0;
        case UI_MSG_PLACE_SHOW:
            FrameShow(hdr->frameId, uint32_t(uintptr_t(msg)));
            return 0;
        default:
            break;
    }
    return UiCtlBoundProc<CUiCtlPlace>(hdr, msg, out);
}
