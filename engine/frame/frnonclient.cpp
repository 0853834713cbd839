// The non-client area of window frames: the close button, the title bar by
// which a window is moved and the edges and corners by which it is resized;
// and each frame's title and hotkey texts, decoded from coded strings.
#include "base/rtl/rtlstr.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

#include <algorithm>
#include <cmath>

namespace {

// The resize elements run without a gap from 4 to 11, which IsResize relies on. The values also
// serve as bit positions in the change mask of FRAME_MSG_NONCLIENT_ELEMENT, so they must stay
// below 32.
enum : uint32_t
{
    NC_CLOSE = 2,
    NC_TOP_LEFT = 4,
    NC_TOP_RIGHT = 5,
    NC_BOTTOM_RIGHT = 6,
    NC_BOTTOM_LEFT = 7,
    NC_TOP = 8,
    NC_RIGHT = 9,
    NC_BOTTOM = 10,
    NC_LEFT = 11,
    NC_TITLE = 12,
};

// In the units of FrameGetScreenSize; a drag starts when the mouse is farther than this from the
// press point.
const float DRAG_THRESHOLD = 4;
// Lower bound for a dragged width or height, applied even where the frame sets no minimum of its
// own.
const float MIN_RESIZE = 10;

// The frame that s_click, s_track and the drag state below belong to; null when no frame has the
// non-client mouse focus.
Frame* s_frnonclientFocus;
// The element held down, 0 for none; s_track is the one under the mouse.
uint32_t s_click;
uint32_t s_track;
// Press point as a fraction of the screen, 0 to 1. Like s_topLeft and s_size it stays fixed during
// a drag, so each move is worked out from the start and rounding does not add up.
FramePoint s_press;
FramePoint s_topLeft; // the frame's left and top distances from its parent's client top-left
FramePoint s_size;
// Set once the threshold is passed, and from then on the threshold no longer applies, so the frame
// can be dragged back to where it started.
bool s_drag;
unsigned s_cursor;

bool IsResize(uint32_t e)
{
    return e >= NC_TOP_LEFT && e <= NC_LEFT;
}
bool MovesLeft(uint32_t e)
{
    return e == NC_TOP_LEFT || e == NC_BOTTOM_LEFT || e == NC_LEFT;
}
bool MovesRight(uint32_t e)
{
    return e == NC_TOP_RIGHT || e == NC_BOTTOM_RIGHT || e == NC_RIGHT;
}
bool MovesBottom(uint32_t e)
{
    return e == NC_BOTTOM_RIGHT || e == NC_BOTTOM_LEFT || e == NC_BOTTOM;
}
bool MovesTop(uint32_t e)
{
    return e == NC_TOP_LEFT || e == NC_TOP_RIGHT || e == NC_TOP;
}

unsigned CursorOf(uint32_t element)
{
    // Opposite corners and opposite edges share a cursor; the title, the close button and no
    // element get the default 0.
    switch (element) {
        case NC_TOP_LEFT:
        case NC_BOTTOM_RIGHT:
            return 5;
        case NC_TOP_RIGHT:
        case NC_BOTTOM_LEFT:
            return 4;
        case NC_TOP:
        case NC_BOTTOM:
            return 3;
        case NC_RIGHT:
        case NC_LEFT:
            return 2;
        default:
            return 0;
    }
}

void SetCursor(uint32_t element)
{
    const unsigned cursor = CursorOf(element);
    if (cursor == s_cursor)
        return;
    s_cursor = cursor;
    FrCursorSetDefault(cursor);
}

void ChangeElements(Frame* frame, uint32_t click, uint32_t track, uint32_t buttons)
{
    if (click == s_click && track == s_track)
        return;
    uint32_t changed = 0;
    if (click != s_click) {
        // Marks both the element left and the one entered, with bit 0 standing for none. A press
        // on the title with the mouse already over it takes click from 0 to 12 and gives 0x1001.
        changed |= (1u << (s_click & 31)) | (1u << (click & 31));
        s_click = click;
    }
    if (track != s_track) {
        changed |= (1u << (s_track & 31)) | (1u << (track & 31));
        s_track = track;
    }
    // The statics are already updated, so a handler calling FrameGetNonClientElements sees the new
    // state.
    uint32_t rec[4] = {buttons, changed, click, track};
    frame->msg.Send(FRAME_MSG_NONCLIENT_ELEMENT, rec, nullptr);
}

FramePoint Movement(const FrameMouseEvent& evt)
{
    const FramePoint screen = FrameGetScreenSize();
    // Clamped like the press point, so a mouse beyond the screen edge counts as being on it. From
    // 0.5 to 0.6 on a screen 1000 wide is a movement of 100. Positive y is upward.
    const float x = std::clamp(evt.x, 0.0f, 1.0f);
    const float y = std::clamp(evt.y, 0.0f, 1.0f);
    return FramePoint{(x - s_press.x) * screen.x, (y - s_press.y) * screen.y};
}

void Resize(Frame* frame, FramePoint d)
{
    const uint32_t c = s_click;
    if (!s_drag && std::sqrt(d.x * d.x + d.y * d.y) <= DRAG_THRESHOLD)
        return;
    const CFrRect& rect = frame->rect;
    auto limit = [](float v, int16_t lo, int16_t hi) {
        // A limit of 0 means none, and the maximum is applied last, so it wins over both minimums:
        // 5 with no minimum and a maximum of 300 gives 10.
        v = std::max(v, MIN_RESIZE);
        if (lo)
            v = std::max(v, float(lo));
        if (hi)
            v = std::min(v, float(hi));
        return v;
    };
    float w = s_size.x, h = s_size.y;
    // Pulling the left edge left makes d.x negative and the frame wider. An axis that the element
    // does not move keeps its size from the press.
    if (MovesLeft(c))
        w = limit(s_size.x - d.x, rect.m_minWidth, rect.m_maxWidth);
    else if (MovesRight(c))
        w = limit(s_size.x + d.x, rect.m_minWidth, rect.m_maxWidth);
    if (MovesBottom(c))
        h = limit(s_size.y - d.y, rect.m_minHeight, rect.m_maxHeight);
    else if (MovesTop(c))
        h = limit(s_size.y + d.y, rect.m_minHeight, rect.m_maxHeight);
    // The corner follows the limited size, not the mouse, which holds the opposite edge still.
    // With left 50 and width 200, a d.x of 250 stops at width 10 and left 240, and the right edge
    // stays at 250.
    FramePoint topLeft = s_topLeft;
    if (MovesLeft(c))
        topLeft.x = s_topLeft.x - (w - s_size.x);
    if (MovesTop(c))
        topLeft.y = s_topLeft.y - (h - s_size.y);
    const uint32_t frameId = frame->msg.m_frameId;
    if (!s_drag) {
        // Set before the calls below, so the state change and the message happen once per drag.
        // The handler may destroy the frame, hence the test of its id.
        s_drag = true;
        FrameStateChange(frame, FRAME_STATE_NC_SIZING, 0, 0);
        frame->msg.Send(FRAME_MSG_NONCLIENT_SIZE, nullptr, nullptr);
        if (!FrameIsValid(frameId))
            return;
    }
    Frame* parent = FrGetParent(frame);
    if (!parent)
        return;
    // Turns the distance from the parent's top into one from its bottom: in a client area 600
    // high, top 50 and height 100 give a y of 450.
    const float ph = parent->rect.m_client.top - parent->rect.m_client.bottom;
    FrameSetRectFlags(frameId, FramePoint{topLeft.x, ph - topLeft.y - h}, FramePoint{w, h},
                      FRAME_PLACE_LEFT | FRAME_PLACE_TOP);
}

// ---------------------------------------------------------------------------
// Title and hotkey texts

struct CTextRecord
{
    Frame* m_frame;
    TArray<char16_t> m_hotkey{128};
    // Each array holds the coded string with its 0 and, once decoded, the plain text with its own
    // 0 behind it. Keeping the coded part lets a title be decoded again.
    TArray<char16_t> m_title{128};
    unsigned m_hotkeyCoded = 0; // units of the coded string with its 0
    unsigned m_titleCoded = 0;
};

// Owns the records and is sorted by frame address for the binary search; a frame gets one when its
// first text is set.
TArray<CTextRecord*> s_texts;

unsigned FrnonclientLowerBound(const Frame* frame)
{
    unsigned lo = 0, hi = s_texts.Count();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (s_texts[mid]->m_frame < frame)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

CTextRecord* FindText(const Frame* frame)
{
    const unsigned i = FrnonclientLowerBound(frame);
    // The search may return Count(), so the range is tested before the entry is read.
    return i < s_texts.Count() && s_texts[i]->m_frame == frame ? s_texts[i] : nullptr;
}

void TitleDone(void* param, const char16_t* text)
{
    auto* rec = static_cast<CTextRecord*>(param);
    // Cuts off an earlier answer but keeps the coded part. With three coded units m_titleCoded is
    // 4, and a three-letter answer makes the array 8 long.
    rec->m_title.Truncate(rec->m_titleCoded);
    rec->m_title.Append(text, StrLen(text));
    rec->m_title.Push(0);
    FrameInvalidateContent(rec->m_frame->msg.m_frameId);
}

void HotkeyDone(void* param, const char16_t* text)
{
    auto* rec = static_cast<CTextRecord*>(param);
    rec->m_hotkey.Truncate(rec->m_hotkeyCoded);
    rec->m_hotkey.Append(text, StrLen(text));
    rec->m_hotkey.Push(0);
    FrameInvalidateContent(rec->m_frame->msg.m_frameId);
}

void SetText(uint32_t frameId, const char16_t* coded, bool title)
{
    ASSERT(frameId);
    ASSERT_MSG(coded, "text");
    Frame* frame = FrameLookup(frameId);
    CTextRecord* rec = FindText(frame);
    if (!rec) {
        rec = MEM_NEW(CTextRecord);
        rec->m_frame = frame;
        s_texts.Insert(FrnonclientLowerBound(frame), rec);
    }
    TArray<char16_t>& array = title ? rec->m_title : rec->m_hotkey;
    FrameTextResultFunc done = title ? TitleDone : HotkeyDone;
    // An answer still due for the old text must not land after the new one.
    FrTextDecodeCancel(done, rec);
    const unsigned len = StrLen(coded);
    // Drops the old decoded text as well, so the getters return an empty string until the answer
    // arrives. The coded length is stored before decoding starts because the callback cuts the
    // array at it.
    array.Assign(coded, len);
    array.Push(0);
    (title ? rec->m_titleCoded : rec->m_hotkeyCoded) = len + 1;
    FrTextDecode(array.Ptr(), done, rec);
}

const char16_t* Decoded(const TArray<char16_t>& array, unsigned coded)
{
    // An array no longer than its coded part has no answer yet. The pointer leads into the
    // record's array, so it must not be kept past the next change of the text or the frame's
    // release.
    return array.Count() > coded ? array.Ptr() + coded : u"";
}

void NonClientRelease(Frame* frame)
{
    // FrNonClientLeave has to come first, or the focus would point to a frame that is gone.
    ASSERT_MSG(frame != s_frnonclientFocus, "this != s_frnonclientFocus");
    if (CTextRecord* rec = FindText(frame)) {
        // Both requests carry the record as their parameter and must be cancelled before it is
        // deleted. The index search reads the record too, so removal also comes before deletion.
        FrTextDecodeCancel(TitleDone, rec);
        FrTextDecodeCancel(HotkeyDone, rec);
        s_texts.RemoveAt(FrnonclientLowerBound(frame));
        MEM_DELETE(rec);
    }
}

} // namespace

void FrNonClientInstallHooks()
{
    FrGetPartHooks()->nonClientRelease = NonClientRelease;
}

void FrNonClientPress(Frame* frame, const FrameMouseEvent& evt, uint32_t element)
{
    if (evt.buttonState != 1)
        return; // the left button alone
    s_frnonclientFocus = frame;
    s_press = FramePoint{std::clamp(evt.x, 0.0f, 1.0f), std::clamp(evt.y, 0.0f, 1.0f)};
    s_drag = false;
    if (IsResize(element)) {
        const FrameRect& r = frame->rect.m_frame;
        ASSERT_MSG(r.left <= r.right && r.bottom <= r.top, "MathRectIsValid(rect)");
        s_topLeft = FrRectGetTopLeftOffset(frame);
        s_size = FramePoint{r.right - r.left, r.top - r.bottom};
        const FramePosition& p = frame->rect.m_position;
        // When only the height is dragged and the left and right positions coincide, Resize passes
        // on a width of 0 instead of the measured one; the next test does the same for the height.
        if ((element == NC_TOP || element == NC_BOTTOM) && p.left == p.right)
            s_size.x = 0;
        if ((element == NC_RIGHT || element == NC_LEFT) && p.top == p.bottom)
            s_size.y = 0;
    } else if (element == NC_TITLE) {
        // A move needs only the starting corner, not the size.
        s_topLeft = FrRectGetTopLeftOffset(frame);
    } else if (element != NC_CLOSE) {
        return;
    }
    SetCursor(element);
    ChangeElements(frame, element, element, evt.buttonState);
}

void FrNonClientMove(Frame* frame, const FrameMouseEvent& evt, uint32_t element)
{
    if (s_frnonclientFocus != frame) {
        s_frnonclientFocus = frame;
        // The pressed element and the drag belonged to the previous frame and must not carry over
        // to this one.
        s_click = 0;
        s_drag = false;
    }
    const uint32_t frameId = frame->msg.m_frameId;
    // While an edge or corner is held, its cursor and elements stay as they are, wherever the
    // mouse goes.
    if (IsResize(s_click)) {
        Resize(frame, Movement(evt));
        return;
    }
    switch (s_click) {
        case NC_CLOSE:
            // The click stays on the button while the tracked element follows the mouse, so the
            // frame can tell whether a release would close it.
            ChangeElements(frame, NC_CLOSE, element, evt.buttonState);
            return;
        case NC_TITLE: {
            const FramePoint d = Movement(evt);
            if (!s_drag) {
                if (std::sqrt(d.x * d.x + d.y * d.y) <= DRAG_THRESHOLD) {
                    ChangeElements(frame, NC_TITLE, NC_TITLE, evt.buttonState);
                    return;
                }
                s_drag = true;
                FrameStateChange(frame, FRAME_STATE_NC_MOVING, 0, 0);
                frame->msg.Send(FRAME_MSG_NONCLIENT_MOVE, nullptr, nullptr);
                if (!FrameIsValid(frameId))
                    return;
            }
            // The offset counts down from the parent's top while y counts up, hence the minus:
            // from top 40, moving 25 down (d.y of -25) gives 65.
            FrRectSetTopLeftOffset(frame, FramePoint{s_topLeft.x + d.x, s_topLeft.y - d.y});
            ChangeElements(frame, NC_TITLE, NC_TITLE, evt.buttonState);
            return;
        }
        default:
            SetCursor(element);
            ChangeElements(frame, s_click, element, evt.buttonState);
            return;
    }
}

void FrNonClientRelease(Frame* frame, const FrameMouseEvent& evt, uint32_t element)
{
    if (s_frnonclientFocus != frame)
        return;
    const uint32_t frameId = frame->msg.m_frameId;
    // Click and drag are copied and the drag ended before any message goes out, so a handler that
    // leads to FrNonClientLeave finds no drag to cancel.
    const uint32_t click = s_click;
    const bool drag = s_drag;
    s_drag = false;
    if (IsResize(click) && drag) {
        FrameStateChange(frame, 0, FRAME_STATE_NC_SIZING, 0);
        frame->msg.Send(FRAME_MSG_NONCLIENT_SIZE_END, nullptr, nullptr);
    } else if (click == NC_CLOSE && element == NC_CLOSE) {
        // The frame has the element's focus no longer while it closes.
        s_click = 0;
        FrameClose(frameId);
        // The close may be vetoed; the frame then lives on and the release finishes as usual.
        if (!FrameIsValid(frameId) || s_frnonclientFocus != frame)
            return;
    } else if (click == NC_TITLE && drag) {
        FrameStateChange(frame, 0, FRAME_STATE_NC_MOVING, 0);
        frame->msg.Send(FRAME_MSG_NONCLIENT_MOVE_END, nullptr, nullptr);
    }
    if (!FrameIsValid(frameId) || s_frnonclientFocus != frame)
        return;
    SetCursor(element);
    ChangeElements(frame, 0, element, evt.buttonState);
}

void FrNonClientLeave(Frame* frame)
{
    if (!frame || frame != s_frnonclientFocus)
        return;
    // A drag cut short loses its state flags, but no move-end or size-end message is sent.
    if (s_drag) {
        s_drag = false;
        FrameStateChange(frame, 0, FRAME_STATE_NC_MOVING | FRAME_STATE_NC_SIZING, 0);
    }
    s_frnonclientFocus = nullptr;
    // Focus and elements are reset before the message, so a handler asking for them gets 0. The
    // mask names the elements left and bit 0 for the none that replaces them: 12 and 12 give
    // 0x1001.
    const uint32_t click = s_click, track = s_track;
    s_click = s_track = 0;
    if (click || track) {
        uint32_t rec[4] = {0, (1u << (click & 31)) | (1u << (track & 31)) | 1u, 0, 0};
        frame->msg.Send(FRAME_MSG_NONCLIENT_ELEMENT, rec, nullptr);
    }
}

void FrNonClientRedecodeTitles()
{
    for (unsigned i = 0; i < s_texts.Count(); ++i) {
        CTextRecord* rec = s_texts[i];
        // A record made for a hotkey alone has no title to decode.
        if (!rec->m_titleCoded)
            continue;
        FrTextDecodeCancel(TitleDone, rec);
        // The old text goes at once, so FrameGetTitleText returns an empty string until the new
        // answer is in.
        rec->m_title.Truncate(rec->m_titleCoded);
        FrTextDecode(rec->m_title.Ptr(), TitleDone, rec);
    }
}

void FrameSetTitle(uint32_t frameId, const char16_t* encodedTitle)
{
    ASSERT_MSG(encodedTitle, "encodedTitle");
    SetText(frameId, encodedTitle, true);
}

void FrameSetHotkeyText(uint32_t frameId, const char16_t* encodedHotkey)
{
    ASSERT_MSG(encodedHotkey, "encodedHotkey");
    SetText(frameId, encodedHotkey, false);
}

const char16_t* FrameGetTitleText(uint32_t frameId)
{
    ASSERT(frameId);
    const CTextRecord* rec = FindText(FrameLookup(frameId));
    // Never null: a frame without a record and a title still being decoded both give an empty
    // string.
    return rec ? Decoded(rec->m_title, rec->m_titleCoded) : u"";
}

const char16_t* FrameGetHotkeyText(uint32_t frameId)
{
    ASSERT(frameId);
    const CTextRecord* rec = FindText(FrameLookup(frameId));
    return rec ? Decoded(rec->m_hotkey, rec->m_hotkeyCoded) : u"";
}

void FrameGetNonClientElements(uint32_t frameId, uint32_t* clickElement, uint32_t* trackElement)
{
    ASSERT_MSG(clickElement, "clickElement");
    ASSERT_MSG(trackElement, "trackElement");
    // With no focus set, the frame id is not even looked up; a frame without the focus reports 0
    // for both elements.
    const bool focus = s_frnonclientFocus && FrameLookup(frameId) == s_frnonclientFocus;
    *clickElement = focus ? s_click : 0;
    *trackElement = focus ? s_track : 0;
}
