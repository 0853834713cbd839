// The mission progress panel, its items (a bar and a caption) and their
// bars over the game's colour progress control.
#include "game/ui/game/missions/gmmissionprogress.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionclock.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/missions/gmmissionframes.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows the mission client's progress bars as nested frames: a panel holds one item per bar id,
// and an item holds a bar and a caption. The id is the item's child code and is passed down as the
// create parameter, so item and bar each fetch the record from the client themselves and refresh
// when a changed message carries their id. The panel's shape decides the orientation, which
// travels from panel to item to bar before anything is measured. Placement and smoothing are plain
// functions without frames. On one map the bar moves its own shown value every frame instead of
// giving the control a rate.
const float MISSIONPROGRESS_STACK_GAP = 3;
const float MISSIONPROGRESS_ROW_GAP = 2;
const float MISSIONPROGRESS_BAR_THICKNESS = 16;
const float MISSIONPROGRESS_BAR_LENGTH = 150;
const uint32_t MISSIONPROGRESS_ITEM_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t MISSIONPROGRESS_BAR_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t MISSIONPROGRESS_TEXT_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t MISSIONPROGRESS_CONTROL_STYLES = FRAME_STYLE_FILL_PARENT;
// Drawn behind the whole item, caption and bar alike.
const uint32_t MISSIONPROGRESS_ITEM_BACK = 0x80101010;
const unsigned MISSIONPROGRESS_FRAME_TEXOP = GR_TEXOP_BLEND_ALPHA;
const uint32_t MISSIONPROGRESS_FRAME_FLAGS = UI_CTL_IMAGE_FLAGS_TINTED;
enum : uint32_t
{
    MISSIONPROGRESS_ITEM_BAR = 0,
    MISSIONPROGRESS_ITEM_TEXT = 1,
};

// Owns the stacking of the items. The half flags pick the corner the stack grows from; until a
// move message sets them, both are false and the stack starts at the top right.
class CMissionProgressPanel : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMove(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void AddBar(const uint32_t* rec);

    bool m_lowerHalf = false, m_leftHalf = false;
};

// One bar with its caption and tooltip. It handles the text itself, while the bar child listens
// for the same changed message on its own.
class CMissionProgressItem : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnBuildContent(void* msg) override;
    void OnMove(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_id = 0;
    // Must start equal to the bar's own default. Only changes are passed down, so with different
    // defaults the bar would keep the wrong direction until the next change.
    uint32_t m_orientation = MISSION_PROGRESS_HORIZONTAL;
    bool m_lowerHalf = false, m_leftHalf = false;
};

// Wraps the colour progress control and feeds it position, rate, arrows and colours from the
// client's record.
class CMissionProgressBar : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_id = 0;
    uint32_t m_orientation = MISSION_PROGRESS_HORIZONTAL;
    bool m_smooth = false;
    // Used only when m_smooth is set; otherwise the control is given the record's position
    // directly.
    MissionProgressSmooth m_value = {0, 0, 0};
};

// Without a create record the id becomes 0xFFFFFFFF, which cannot pass the range test that AddBar
// applies to ids.
uint32_t MissionprogressRecId(const void* msg)
{
    const auto* rec = FrameCreateParam<uint32_t>(msg);
    return rec ? *rec : uint32_t(-1);
}

// Takes the half flags of a frame from its message 48 record; true when
// either changed.
bool MissionprogressHalves(const float* moved, bool* lower, bool* left)
{
    // The floats are position x and y, width, height, then the container's width and height. The
    // item's centre is compared with the container's: y 100 and height 50 in a container 600 high
    // gives 125 < 300, the lower half. A centre exactly in the middle counts as upper or right.
    // The old flags are saved first because the outputs overwrite them.
    const bool wasLower = *lower, wasLeft = *left;
    *lower = moved[1] + moved[3] / 2 < moved[5] / 2;
    *left = moved[0] + moved[2] / 2 < moved[4] / 2;
    return *lower != wasLower || *left != wasLeft;
}

// Measures all items, then places them. A square panel counts as vertical, and
// MissionProgressLayout makes the same test on the same sizes; the two must stay alike, or items
// would be measured for one direction and placed for the other.
void MissionprogressPanelLayout(const CMissionProgressPanel& panel, uint32_t frame, float width,
                                float height)
{
    const std::vector<uint32_t> items = MissionFrameChildren(frame);
    const uint32_t orientation =
        height < width ? MISSION_PROGRESS_HORIZONTAL : MISSION_PROGRESS_VERTICAL;
    std::vector<FramePoint> sizes;
    for (uint32_t item : items) {
        // The orientation goes out before the measuring because the item's answer depends on it.
        FrameSendMessage(item, MISSION_PROGRESS_MSG_ORIENTATION,
                         reinterpret_cast<void*>(uintptr_t(orientation)), nullptr);
        sizes.push_back(orientation == MISSION_PROGRESS_HORIZONTAL
                            ? FrameMeasure(item, FramePoint{width, 0})
                            : FrameMeasure(item, FramePoint{0, height}));
    }
    // The result has one place per size in the same order, so items, sizes and places share one
    // index.
    const std::vector<MissionProgressPlace> places =
        MissionProgressLayout(width, height, panel.m_lowerHalf, panel.m_leftHalf, sizes);
    for (size_t i = 0; i < items.size(); ++i)
        FrameSetRect(items[i], places[i].pos, sizes[i]);
}

// Takes caption and tooltip from the client's record. When the client has no such bar, both keep
// what they last showed.
void MissionprogressItemRefresh(CMissionProgressItem* item)
{
    MissionCliProgressBarRec rec = {};
    if (!MissionCliGetProgressBar(item->m_id, &rec))
        return;
    // A null, empty or invalid title clears the caption instead of leaving the old one.
    const char16_t* content = rec.title && rec.title[0] && TextValidateCoded(rec.title)
                                  ? rec.title
                                  : nullptr;
    CtlTextSetCoded(FrameGetChild(item->m_frameId, MISSIONPROGRESS_ITEM_TEXT),
                    content ? content : u"");
    const char16_t* tip = rec.subtitle;
    if (tip && tip[0] && TextValidateCoded(tip)) {
        size_t chars = 0;
        while (tip[chars])
            ++chars;
        // The size is in bytes and includes the terminator: a tip of 5 characters passes 12.
        FrameSetTooltip(item->m_frameId, 0, UiTipTextProc, const_cast<char16_t*>(tip),
                        unsigned((chars + 1) * sizeof(char16_t)));
    } else {
        FrameClearTooltip(item->m_frameId);
    }
}

// Ignores unknown values and repeats, so the panel can send the orientation on every layout
// without causing more work. The new value is stored before the rect update is requested, so a
// later measure already uses it.
void MissionprogressItemSetOrientation(CMissionProgressItem* item, uint32_t orientation)
{
    if (orientation >= MISSION_PROGRESS_ORIENTATIONS || orientation == item->m_orientation)
        return;
    item->m_orientation = orientation;
    FrameSendMessage(FrameGetChild(item->m_frameId, MISSIONPROGRESS_ITEM_BAR),
                     MISSION_PROGRESS_MSG_ORIENTATION,
                     reinterpret_cast<void*>(uintptr_t(orientation)), nullptr);
    // The vertical form has no room for a caption; its text frame is hidden but kept, and still
    // receives refreshed text.
    FrameShow(FrameGetChild(item->m_frameId, MISSIONPROGRESS_ITEM_TEXT),
              orientation == MISSION_PROGRESS_HORIZONTAL);
    FrameInvalidate(item->m_frameId);
    FrameUpdateRect(item->m_frameId);
}

// The caption must be placed first: it takes its height off the top of the margins, and the bar
// fills what is left. In the vertical form the caption is skipped and the bar gets the whole item.
void MissionprogressItemLayout(const CMissionProgressItem& item, float width, float height)
{
    FrameRect margins{0, 0, width, height};
    const uint32_t bar = FrameGetChild(item.m_frameId, MISSIONPROGRESS_ITEM_BAR);
    if (item.m_orientation == MISSION_PROGRESS_HORIZONTAL) {
        FramePlace(FrameGetChild(item.m_frameId, MISSIONPROGRESS_ITEM_TEXT),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_HEIGHT, &margins);
    }
    FramePlace(bar, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &margins);
}

// Must agree with the layout above. Horizontally the heights add up, so a bar of 16 and a caption
// of 14 need 30; vertically only the bar counts. The item never answers less than the extent it
// was offered along its length.
FramePoint MissionprogressItemMeasure(const CMissionProgressItem& item, float width, float height)
{
    const uint32_t bar = FrameGetChild(item.m_frameId, MISSIONPROGRESS_ITEM_BAR);
    if (item.m_orientation == MISSION_PROGRESS_VERTICAL) {
        const FramePoint b = FrameMeasure(bar, FramePoint{0, height});
        return FramePoint{b.x, std::max(height, b.y)};
    }
    const FramePoint b = FrameMeasure(bar, FramePoint{width, 0});
    const FramePoint t = FrameMeasure(FrameGetChild(item.m_frameId, MISSIONPROGRESS_ITEM_TEXT),
                                      FramePoint{width, 0});
    return FramePoint{std::max(width, b.x), b.y + t.y};
}

// Pushes the record into the control. It runs on creation, on a changed message and, for smooth
// bars, on every frame time.
void MissionprogressBarRefresh(CMissionProgressBar* bar)
{
    MissionCliProgressBarRec rec = {};
    if (!MissionCliGetProgressBar(bar->m_id, &rec))
        return;
    const uint32_t control = FrameGetChild(bar->m_frameId, 0);
    const float target = MissionProgressClamp(rec.position);
    float shown = target;
    if (bar->m_smooth) {
        // A smooth bar takes the new position only as its target and shows its own value, which
        // MissionProgressSmoothStep moves. The floor at 0 matters because the result is cast to
        // unsigned below.
        bar->m_value.target = target;
        shown = std::max(bar->m_value.shown, 0.0f);
    }
    // A position of 0.25 becomes 512 of 2048.
    CtlProgressSetCurrent(control,
                          uint32_t(std::lround(std::min(shown, 1.0f) * MISSION_PROGRESS_SCALE)));
    if (!bar->m_smooth) {
        // The rate is a fraction of the bar per second, limited to one full bar either way, with 0
        // for NaN or infinity; 0.1 becomes 204.8 increments. Smooth bars get none, since the
        // control would then move them a second time.
        float rate = std::isfinite(rec.rate) ? std::clamp(rec.rate, -1.0f, 1.0f) : 0.0f;
        rate *= float(MISSION_PROGRESS_SCALE);
        CtlProgressSetIncrementsPerSecond(control, rate);
    }
    // The style travels by value inside the pointer, whereas the two colours below are passed by
    // address and point into the local record.
    FrameSendMessage(control, UI_CTL_PROGRESS_COLOR_MSG_SET_ARROWS,
                     reinterpret_cast<void*>(intptr_t(rec.style)), nullptr);
    FrameSendMessage(control, UI_CTL_PROGRESS_COLOR_MSG_SET_FILL_COLOR, &rec.valueA, nullptr);
    FrameSendMessage(control, UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER_COLOR, &rec.valueB, nullptr);
}

// The start of the next item of a stack whose free side begins at edge,
// growing forward (up or right) or backward; edge moves past the item and
// the gap.
float MissionprogressStack(float* edge, float extent, bool forward, float gap)
{
    // Growing backward from edge 200 with extent 30 and gap 3, this returns 170 and leaves the
    // edge at 167.
    const float at = forward ? *edge : *edge - extent;
    *edge = forward ? at + extent + gap : at - gap;
    return at;
}

} // namespace

// NaN needs its own test because every comparison with it is false, so std::clamp would hand it
// back unchanged. Infinities need none and end up at 0 or 1.
float MissionProgressClamp(float value)
{
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// Two items 30 high in a 300 by 200 panel land at y 0 and 33 in the lower half, and at 170 and 137
// in the upper. The first item is the one nearest the screen edge in both cases.
std::vector<MissionProgressPlace> MissionProgressLayout(float width, float height, bool lowerHalf,
                                                        bool leftHalf,
                                                        const std::vector<FramePoint>& sizes)
{
    std::vector<MissionProgressPlace> places;
    if (height < width) {
        // A column: from the bottom up in the lower half, else from the top
        // down; against the nearer side.
        float edge = lowerHalf ? 0 : height;
        for (const FramePoint& s : sizes) {
            const float x = leftHalf ? 0 : width - s.x;
            const float y = MissionprogressStack(&edge, s.y, lowerHalf, MISSIONPROGRESS_STACK_GAP);
            places.push_back({FramePoint{x, y}, MISSION_PROGRESS_HORIZONTAL});
        }
        return places;
    }
    // A row: from the nearer side inward, against the bottom in the lower
    // half, else against the top.
    float edge = leftHalf ? 0 : width;
    // Items 16 wide in a panel 100 wide get x 0, 18, 36 from the left, or 84, 66, 48 from the
    // right.
    for (const FramePoint& s : sizes) {
        const float x = MissionprogressStack(&edge, s.x, leftHalf, MISSIONPROGRESS_ROW_GAP);
        places.push_back({FramePoint{x, lowerHalf ? 0 : height - s.y}, MISSION_PROGRESS_VERTICAL});
    }
    return places;
}

void MissionProgressSmoothStep(MissionProgressSmooth* s, float dt)
{
    const float omega = 2 / MISSION_PROGRESS_SMOOTH_SECONDS;
    const float x = omega * dt;
    // Approximates exp(-x) by a cubic series in the denominator. For x from 0 up it stays between
    // 0 and 1, so a long frame damps the motion more strongly instead of making it blow up.
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float delta = s->shown - s->target;
    // Uses the velocity from before this step, so it must be computed before the velocity is
    // overwritten.
    const float t = dt * (s->velocity + omega * delta);
    s->shown = s->target + k * (delta + t);
    s->velocity = k * (s->velocity - omega * t);
}

// Registers for later bars first, then sends itself the added message for each bar already there,
// so both kinds pass through AddBar and its checks.
void CMissionProgressPanel::OnCreate(void*)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    FrameRegisterMessage(m_frameId, MISSION_UI_MSG_BAR_ADDED);
    FrameRegisterMessage(m_frameId, MISSION_UI_MSG_BAR_REMOVING);
    // Bars the mission client already keeps.
    for (uint32_t id = 0; id < MISSION_PROGRESS_BARS; ++id) {
        MissionCliProgressBarRec rec = {};
        if (MissionCliGetProgressBar(id, &rec))
            FrameSendMessage(m_frameId, MISSION_UI_MSG_BAR_ADDED, &id, nullptr);
    }
}

// Checks the id before using it as child code. A bar that already has an item is left alone, so a
// repeated message creates no second one.
void CMissionProgressPanel::AddBar(const uint32_t* rec)
{
    if (!rec || *rec >= MISSION_PROGRESS_BARS) {
        LOG_AT(2, "Progress bar added without a valid id; dropped");
        return;
    }
    if (FrameGetChild(m_frameId, *rec))
        return;
    const uint32_t item = FrameCreate(m_frameId, MISSIONPROGRESS_ITEM_STYLES, *rec,
                                      MissionProgressItemProc, const_cast<uint32_t*>(rec), nullptr);
    if (item) {
        LogMsg(0, "Mission progress: bar %u shows", *rec);
        // Opacity 0 comes before the fade so that the new item does not flash up at full strength.
        FrameSetOpacity(item, 0);
        FrameFadeOpacity(item, 0, 1, 0.2f, FRAME_FADE_FROM_SOURCE);
    }
    FrameUpdateRect(m_frameId);
}

// Moving can change the corner the stack grows from without changing the panel's size, so a change
// of half asks for a rect update here.
void CMissionProgressPanel::OnMove(void* msg)
{
    if (MissionprogressHalves(static_cast<const float*>(msg), &m_lowerHalf, &m_leftHalf))
        FrameUpdateRect(m_frameId);
}

void CMissionProgressPanel::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    MissionprogressPanelLayout(*this, m_frameId, size.x, size.y);
}

void CMissionProgressPanel::OnMeasure(void* msg)
{
    FrameAnswerMeasureAll(msg);
    KeepFromBase();
}

int32_t MissionProgressProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case MISSION_UI_MSG_BAR_ADDED:
            UiCtlInstanceOf<CMissionProgressPanel>(hdr)->AddBar(static_cast<const uint32_t*>(msg));
            return 0;
        case MISSION_UI_MSG_BAR_REMOVING: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // A missing record or a bar without an item is ignored. The item stays a child while
            // it fades, and the fade's end destroys it.
            if (const uint32_t item = rec ? FrameGetChild(hdr->frameId, *rec) : 0)
                FrameFadeOpacity(item, 1, 0, 0.4f, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
            return 0;
        }
        default:
            return UiCtlBoundProc<CMissionProgressPanel>(hdr, msg, out);
    }
}

// The children must exist before the refresh, which looks up the caption by its code. The bar
// reads the id from this local variable during its own creation.
void CMissionProgressItem::OnCreate(void* msg)
{
    m_id = MissionprogressRecId(msg);
    uint32_t id = m_id;
    FrameCreate(m_frameId, MISSIONPROGRESS_BAR_STYLES, MISSIONPROGRESS_ITEM_BAR,
                MissionProgressBarProc, &id, nullptr);
    const uint32_t text = FrameCreate(m_frameId, MISSIONPROGRESS_TEXT_STYLES,
                                      MISSIONPROGRESS_ITEM_TEXT, CtlTextProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    MissionprogressItemRefresh(this);
    FrameRegisterMessage(m_frameId, MISSION_UI_MSG_BAR_CHANGED);
}

void CMissionProgressItem::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    // Only layer 0 has content here; when it is still valid there is nothing to redraw.
    if (!(rec->invalidLayers & 1))
        return;
    // A dim ground keeps the text readable over the world; the HUD's frame
    // art goes around it.
    FrameSetLayerPattern(m_frameId, rec->clientRect, MISSIONPROGRESS_ITEM_BACK, 0xFFFFFFFF, 0,
                         nullptr);
    UiCtlDrawBorderArt(m_frameId, rec->clientRect, UI_CTL_PROGRESS_HUD_FRAME_ART, GrDims{32, 32}, 0,
                       nullptr, MISSIONPROGRESS_FRAME_TEXOP, MISSIONPROGRESS_FRAME_FLAGS);
}

void CMissionProgressItem::OnMove(void* msg)
{
    // The item's place on the whole view sets where its tip opens.
    const auto* moved = static_cast<const float*>(msg);
    // The message gives the position within the panel, so it is converted from the parent's
    // coordinates to those of the whole view.
    const FramePoint screen =
        FrameConvertPoint(FrameGetParent(m_frameId), FramePoint{moved[0], moved[1]}, 0);
    const FramePoint size = FrameGetScreenSize();
    // Same order of floats as the move message, but with the view's size in place of the panel's,
    // so that the same test of halves serves both.
    const float rect[6] = {screen.x, screen.y, moved[2], moved[3], size.x, size.y};
    if (MissionprogressHalves(rect, &m_lowerHalf, &m_leftHalf))
        FrameInvalidate(m_frameId);
}

void CMissionProgressItem::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    MissionprogressItemLayout(*this, size.x, size.y);
}

void CMissionProgressItem::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, MissionprogressItemMeasure(*this, rec->maxWidth, rec->maxHeight));
    KeepFromBase();
}

int32_t MissionProgressItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case MISSION_PROGRESS_MSG_ORIENTATION:
            MissionprogressItemSetOrientation(UiCtlInstanceOf<CMissionProgressItem>(hdr),
                                              uint32_t(uintptr_t(msg)));
            return 0;
        case MISSION_UI_MSG_BAR_CHANGED: {
            auto* item = UiCtlInstanceOf<CMissionProgressItem>(hdr);
            // The changed message is not addressed to one bar, so each item picks out its own id;
            // a null record is ignored.
            if (msg && *static_cast<const uint32_t*>(msg) == item->m_id)
                MissionprogressItemRefresh(item);
            return 0;
        }
        default:
            return UiCtlBoundProc<CMissionProgressItem>(hdr, msg, out);
    }
}

// Order matters: the maximum is set before the first position, and m_smooth before the refresh
// that depends on it.
void CMissionProgressBar::OnCreate(void* msg)
{
    m_id = MissionprogressRecId(msg);
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    const uint32_t control = FrameCreate(m_frameId, MISSIONPROGRESS_CONTROL_STYLES, 0,
                                         UiCtlProgressColorProc, nullptr, nullptr);
    CtlProgressSetMax(control, MISSION_PROGRESS_SCALE);
    m_smooth = MissionCliGetMapId() == MISSION_PROGRESS_SMOOTH_MAP;
    if (m_smooth) {
        MissionCliProgressBarRec rec = {};
        // Starting shown and target at the current position keeps a new bar from gliding up from
        // 0.
        if (MissionCliGetProgressBar(m_id, &rec))
            m_value.shown = m_value.target = MissionProgressClamp(rec.position);
        FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
    }
    MissionprogressBarRefresh(this);
    FrameRegisterMessage(m_frameId, MISSION_UI_MSG_BAR_CHANGED);
}

// Steps first, then refreshes, which displays the new value and reads the latest target for the
// next step. The message holds the elapsed time as a float.
void CMissionProgressBar::OnFrameTime(void* msg)
{
    if (m_smooth && msg) {
        MissionProgressSmoothStep(&m_value, *static_cast<const float*>(msg));
        MissionprogressBarRefresh(this);
    }
    KeepFromBase();
}

// The thickness is fixed at 16, while the length takes what is offered but at least 150: an offer
// of 0 gives 150, one of 300 gives 300.
void CMissionProgressBar::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, m_orientation == MISSION_PROGRESS_HORIZONTAL
                                ? FramePoint{std::max(rec->maxWidth, MISSIONPROGRESS_BAR_LENGTH),
                                             MISSIONPROGRESS_BAR_THICKNESS}
                                : FramePoint{MISSIONPROGRESS_BAR_THICKNESS,
                                             std::max(rec->maxHeight, MISSIONPROGRESS_BAR_LENGTH)});
    KeepFromBase();
}

int32_t MissionProgressBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case MISSION_PROGRESS_MSG_ORIENTATION: {
            auto* bar = UiCtlInstanceOf<CMissionProgressBar>(hdr);
            const uint32_t orientation = uint32_t(uintptr_t(msg));
            if (orientation < MISSION_PROGRESS_ORIENTATIONS && orientation != bar->m_orientation) {
                bar->m_orientation = orientation;
                // Turning the bar swaps its length and thickness, so its rect has to be worked out
                // again.
                FrameUpdateRect(hdr->frameId);
            }
            return 0;
        }
        case MISSION_UI_MSG_BAR_CHANGED: {
            auto* bar = UiCtlInstanceOf<CMissionProgressBar>(hdr);
            if (msg && *static_cast<const uint32_t*>(msg) == bar->m_id)
                MissionprogressBarRefresh(bar);
            return 0;
        }
        default:
            return UiCtlBoundProc<CMissionProgressBar>(hdr, msg, out);
    }
}
