// The frame system: every screen, window and control of the program is a
// frame, a node of one tree rooted in the root frame (id 0). Frames are named
// by frame ids and talk to each other only through messages handed to their
// chain of message procedures. Everything here runs on the interactive event
// context's thread, without locks.
//
// Coordinates are floats in frame units with the origin at the bottom-left of
// the screen and y growing upwards; a rectangle is (left, bottom, right, top).
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/rtl/array.h"
#include "engine/frame/frmsgids.h"
#include "engine/gr/gr.h"

// ---------------------------------------------------------------------------
// Messages and classes

struct FrameMsgHdr {
    uint32_t frameId;  // the receiving frame (0 in messages 4, 5 and 6)
    uint32_t msgId;
    void** param;      // the receiving class's instance slot (null in messages 4, 5 and 6)
    uint32_t styles;   // the frame's style word at the time of the call
    uint32_t flags;    // the receiving class's flags
    uint32_t reserved; // the receiving class's index in the frame's class array
};

typedef int32_t (*FrameProc)(const FrameMsgHdr* hdr, void* msg, void* out);

// Bit 31 of a class entry's flags: the class has received FRAME_MSG_CREATE and
// not yet finished FRAME_MSG_DESTROY; bits 0 to 30 belong to the class.
const uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

// The msg of FRAME_MSG_GET_BASE: a procedure that has a base class answers it.
struct FrameGetBaseRec {
    uintptr_t parentId;      // the new frame's parent, 0 without one
    uint32_t* styles;        // the new frame's style word; may be changed
    void* createParam;       // the creation parameter meant for this class
    FrameProc* baseProc;     // answer: the base procedure (null on entry)
    uint32_t* baseFlags;     // answer: the flags of the base's class entry (0 on entry)
    void** baseCreateParam;  // answer: the base's creation parameter (preset to createParam)
};

// The creation parameter that FRAME_MSG_CREATE's msg points at, as the record
// it names: null without a message or without a parameter.
template <class T>
const T* FrameCreateParam(const void* msg)
{
    return msg ? *static_cast<const T* const*>(msg) : nullptr;
}

// A 32-bit value carried in a message's pointer word (msg or out), and the
// value read back from the word.
inline void* FrameWord(uint32_t value)
{
    return reinterpret_cast<void*>(uintptr_t(value));
}
inline uint32_t FrameWordOf(const void* word)
{
    return uint32_t(reinterpret_cast<uintptr_t>(word));
}

// A procedure's answer to FRAME_MSG_GET_BASE: names base as the procedure of
// its base class and returns the message's result, 0.
inline int32_t FrameAnswerBase(void* msg, FrameProc base)
{
    *static_cast<FrameGetBaseRec*>(msg)->baseProc = base;
    return 0;
}
// Adds styles to the new frame's style word while FRAME_MSG_GET_BASE is
// answered.
inline void FrameGetBaseAddStyles(void* msg, uint32_t styles)
{
    if (uint32_t* word = static_cast<FrameGetBaseRec*>(msg)->styles)
        *word |= styles;
}
// The answer naming base that also adds styles to the new frame.
inline int32_t FrameAnswerBase(void* msg, FrameProc base, uint32_t styles)
{
    FrameGetBaseAddStyles(msg, styles);
    return FrameAnswerBase(msg, base);
}

// Writes a query's answer into out when the sender asked for it (out
// non-null). The caller names the type written, FrameAnswerValue<uint32_t>(out,
// flag), so that the answer keeps the width the sender reads.
template <class T>
inline void FrameAnswerValue(void* out, std::type_identity_t<T> value)
{
    if (out)
        *static_cast<T*>(out) = value;
}

// The msg of FRAME_MSG_NOTIFY and FRAME_MSG_NOTIFY_SELF.
struct FrameNotifyRec {
    uint32_t childId;   // the notifying frame
    uint32_t childCode; // its child code
    uint32_t notifyId;
    uintptr_t param;
    uintptr_t data;
    uint32_t handled;   // set non-zero by the notifying frame to stop the notification
};

bool FrameIsValid(uint32_t frameId);
int32_t FrameSendMessage(uint32_t frameId, uint32_t msgId, void* msg, void* out);
int32_t FrameCallBaseProc(const FrameMsgHdr* hdr, void* msg, void* out);
void FrameNotifyParent(uint32_t childId, uint32_t notifyId, uintptr_t param, uintptr_t data);
void FrameBroadcastMessage(uint32_t msgId, void* msg, void* out);

// A question to a frame: sends msgId with msg and returns what the frame wrote
// to out, or value where it wrote nothing.
template <typename T>
T FrameAsk(uint32_t frameId, uint32_t msgId, T value = T{}, void* msg = nullptr)
{
    FrameSendMessage(frameId, msgId, msg, &value);
    return value;
}
// The same question to every frame registered for msgId; each may overwrite
// what the frames before it answered.
template <typename T>
T FrameBroadcastAsk(uint32_t msgId, T value = T{}, void* msg = nullptr)
{
    FrameBroadcastMessage(msgId, msg, &value);
    return value;
}
void FrameRegisterMessage(uint32_t frameId, uint32_t msgId);
void FrameUnregisterMessage(uint32_t frameId, uint32_t msgId);
unsigned FrameSubclass(uint32_t frameId, FrameProc proc, uint32_t flags);
void FrameSetClass(uint32_t frameId, unsigned index, FrameProc proc, uint32_t flags);
void FrameUnsubclass(uint32_t frameId, unsigned index);
void FrameSetSubclassFlags(uint32_t frameId, FrameProc proc, uint32_t setFlags,
                           uint32_t clearFlags);
bool FrameHasClass(uint32_t frameId, FrameProc proc);

// The base of every class chain. It answers the draw request with a quad in
// the layer's default colour and passes every other message on.
int32_t FrameDefProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---------------------------------------------------------------------------
// Lifetime

// Styles given to FrameCreate.
const uint32_t FRAME_STYLE_HIDDEN = 0x1;
const uint32_t FRAME_STYLE_DISABLED = 0x2;
const uint32_t FRAME_STYLE_POPUP = 0x8;
const uint32_t FRAME_STYLE_MODAL = 0x10;
const uint32_t FRAME_STYLE_POPUP_ROOT = 0x20;
const uint32_t FRAME_STYLE_OWN_PROJECTION = 0x40;
const uint32_t FRAME_STYLE_FILL_PARENT = 0x80;
const uint32_t FRAME_STYLE_PARENT_QUEUE = 0x100;
const uint32_t FRAME_STYLE_PARENT_UPDATE = 0x200;
// Both: a change of the frame's size reaches its parent, whose rect is
// updated and whose layout is queued (what the layout gives a child it
// measures for its content).
const uint32_t FRAME_STYLE_PARENT_RELAYOUT = FRAME_STYLE_PARENT_QUEUE | FRAME_STYLE_PARENT_UPDATE;
const uint32_t FRAME_STYLE_OVERLAY_ROOT = 0x400;
const uint32_t FRAME_STYLE_TOP_LEVEL = 0x420;
const uint32_t FRAME_STYLE_CONTROL_FIRST = 0x1000;

// parentId 0 is the root; name may be null.
uint32_t FrameCreate(uint32_t parentId, uint32_t styles, uint32_t childCode, FrameProc proc,
                     void* createParam, const char16_t* name);
void FrameDestroy(uint32_t frameId);
void FrameDestroyChildren(uint32_t frameId);
void FrameClose(uint32_t frameId);

// ---------------------------------------------------------------------------
// State and timers

// State word bits.
const uint32_t FRAME_STATE_SCROLL_ORIGIN = 0x1;
const uint32_t FRAME_STATE_OUTSIDE = 0x2;
const uint32_t FRAME_STATE_CREATED = 0x4;
const uint32_t FRAME_STATE_DESTROYING = 0x8;
const uint32_t FRAME_STATE_DISABLED = 0x10;
const uint32_t FRAME_STATE_FOCUS = 0x20;
const uint32_t FRAME_STATE_MOUSE_FOCUS = 0x40;
const uint32_t FRAME_STATE_DROP_TARGET = 0x80;
const uint32_t FRAME_STATE_HIDDEN = 0x200;
const uint32_t FRAME_STATE_DRAWS_OPACITY = 0x400;
const uint32_t FRAME_STATE_RESOLVED = 0x800;
const uint32_t FRAME_STATE_NO_DRAW = 0x1000;
const uint32_t FRAME_STATE_FORCE_UPDATE = 0x2000;
const uint32_t FRAME_STATE_HIDEABLE = 0x4000;
const uint32_t FRAME_STATE_NC_MOVING = 0x8000;
const uint32_t FRAME_STATE_NC_SIZING = 0x10000;
const uint32_t FRAME_STATE_TRANSPARENT = 0x20000;
const uint32_t FRAME_STATE_INVISIBLE = 0x20202;

// The msg of FRAME_MSG_TIMER.
struct FrameTimerRec {
    uint32_t timerId;
    float elapsed; // seconds, including the overshoot beyond the period
};

void FrameSetTimer(uint32_t frameId, uint32_t timerId, float seconds);
void FrameKillTimer(uint32_t frameId, uint32_t timerId);

int32_t FrameShow(uint32_t frameId, uint32_t show);
int32_t FrameEnable(uint32_t frameId, uint32_t enable);
bool FrameIsShown(uint32_t frameId);
bool FrameIsVisible(uint32_t frameId);
bool FrameIsEnabled(uint32_t frameId);
bool FrameIsEnabledEffective(uint32_t frameId);
bool FrameIsDestroying(uint32_t frameId);
void FrameSetNoDraw(uint32_t frameId, bool on);
void FrameSetDrawsOpacity(uint32_t frameId, bool on);
// While enabled, a change of the frame's content opacity reaches the frame as
// FRAME_MSG_OPACITY and the frame sets the alpha of its content models itself.
void FrameSetCustomOpacity(uint32_t frameId, bool enable);
void FrameSetStateFlag4000(uint32_t frameId, uint32_t on);
uint32_t FrameTestStyles(uint32_t frameId, uint32_t mask);

// ---------------------------------------------------------------------------
// Tree

const uint32_t FRAME_CODE_TOOLTIP = 0xFFFFFFFF;
const uint32_t FRAME_CODE_DRAG = 0xFFFFFFFE;

// Relations of FrameGetRelative.
enum : unsigned {
    FRAME_REL_FIRST_DEPTH = 0,
    FRAME_REL_FIRST_CHILD = 1,
    FRAME_REL_NEXT_DEPTH = 2,
    FRAME_REL_LAST_CHILD = 3,
    FRAME_REL_PREV_DEPTH = 4,
    FRAME_REL_NEXT_SIBLING = 5,
    FRAME_REL_PREV_SIBLING = 6,
    FRAME_REL_LAST_DEPTH = 7,
};

uint32_t FrameGetChild(uint32_t parentId, uint32_t childCode);
uint32_t FrameGetParent(uint32_t frameId);
uint32_t FrameGetCode(uint32_t frameId);
uint32_t FrameGetRelative(uint32_t frameId, unsigned relation, uint32_t fromId);
bool FrameIsAncestor(uint32_t ancestorId, uint32_t frameId);
void FrameSetDepth(uint32_t frameId, int32_t order);
void FrameSetSiblingOrder(uint32_t frameId, unsigned relation, uint32_t siblingId);
void FrameGetTopLevel(uint32_t frameId);

// ---------------------------------------------------------------------------
// Geometry

struct FramePoint {
    float x, y;
};

struct FrameRect {
    float left, bottom, right, top;
};

// How a frame hangs in its parent's client area: placement flags, then four
// values whose meaning depends on them.
struct FramePosition {
    uint32_t flags;
    float left, bottom, right, top;
};

// Placement flags of the position record.
const uint32_t FRAME_PLACE_FORM = 0x1;
const uint32_t FRAME_PLACE_LEFT = 0x2;
const uint32_t FRAME_PLACE_BOTTOM = 0x4;
const uint32_t FRAME_PLACE_RIGHT = 0x8;
const uint32_t FRAME_PLACE_TOP = 0x10;

// The msg of FRAME_MSG_MEASURE: the inner maximum and the answer, zero on entry.
struct FrameMeasureRec {
    float maxWidth, maxHeight;
    FramePoint* size;
};

// A procedure's answer to FRAME_MSG_MEASURE: the size it wants; a record
// that asks for no size is left alone.
inline void FrameAnswerMeasure(void* msg, FramePoint size)
{
    if (FramePoint* out = static_cast<FrameMeasureRec*>(msg)->size)
        *out = size;
}
// The answer of a row: as wide as it is offered, height high.
inline void FrameAnswerMeasureRow(void* msg, float height)
{
    FrameAnswerMeasure(msg, FramePoint{static_cast<FrameMeasureRec*>(msg)->maxWidth, height});
}
// The answer of a frame that takes all the room it is offered.
inline void FrameAnswerMeasureAll(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, FramePoint{rec->maxWidth, rec->maxHeight});
}

// The client size that FRAME_MSG_RECT_CHANGED carries (its first two floats),
// and the client rectangle of that size from the origin.
inline FramePoint FrameRectChangedSize(const void* msg)
{
    const auto* rect = static_cast<const float*>(msg);
    return FramePoint{rect[0], rect[1]};
}
inline FrameRect FrameRectChangedClient(const void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    return FrameRect{0, 0, size.x, size.y};
}

// The msg of FRAME_MSG_HIT_FRAME and FRAME_MSG_HIT_CLIENT.
struct FrameHitRec {
    float x, y, width, height;
    uint32_t* result; // 0 no hit, 1 client area, other values non-client elements
};

void FrameSetPosition(uint32_t frameId, const FramePosition& position);
void FrameGetPosition(uint32_t frameId, FramePosition* position);
void FrameSetRect(uint32_t frameId, FramePoint pos, FramePoint size);
void FrameSetRectFlags(uint32_t frameId, FramePoint pos, FramePoint size, uint32_t flags);
// Anchors the frame to the sides of its parent's client area that the flags
// name (FRAME_PLACE_LEFT, _BOTTOM, _RIGHT, _TOP), at the offset from the
// bottom-left corner and of the size.
void FrameSetAnchor(uint32_t frameId, FramePoint offset, FramePoint size, uint32_t anchorFlags);
void FrameSetSize(uint32_t frameId, FramePoint pos);
void FrameSetOffset(uint32_t frameId, FramePoint size);
void FrameSetWidth(uint32_t frameId, float width);
void FrameSetHeight(uint32_t frameId, float height);
void FrameSetDims16(uint32_t frameId, int16_t width, int16_t height);
void FrameSetMaxSize(uint32_t frameId, int16_t width, int16_t height);
void FrameSetScrollOrigin(uint32_t frameId, FramePoint origin);
void FrameSetPerspective(uint32_t frameId, float fov, float farDistance, unsigned type);
void FrameInvalidate(uint32_t frameId);
void FrameUpdateRect(uint32_t frameId);
FramePoint FrameMeasure(uint32_t frameId, FramePoint maxSize);
FramePoint FrameMeasureUnbounded(uint32_t frameId);
void FrameGetMinSize(uint32_t frameId, uint32_t* width, uint32_t* height);
FrameRect FrameGetMargins(uint32_t frameId);
FrameRect FrameGetClipRect(uint32_t frameId);
// Frame id 0 is the root; every out may be null.
void FrameGetGeometry(uint32_t frameId, FramePoint* pos, FramePoint* size,
                      FramePoint* parentSize, uint32_t* placeFlags);
FramePoint FrameGetScreenSize();
// The frame's rectangle in screen units cut to the screen: a left or bottom
// below 1 means the frame is cut at (or touches) that edge.
FrameRect FrameGetVisibleRect(uint32_t frameId);
FramePoint FrameConvertPoint(uint32_t srcFrameId, FramePoint point, uint32_t dstFrameId);
// The centre of the frame's rectangle in the root's client units.
FramePoint FrameGetScreenCentre(uint32_t frameId);
float FrameGetPixelUnit();
float FrameSnapToPixel(float value);
// Each coordinate rounded to the nearest whole UI pixel unit.
FramePoint FrameRoundPointToPixel(FramePoint point);
// A point in -1..1 across the frame's client rectangle (the positions a
// frame with FRAME_STYLE 0x40 receives) back in client units.
FramePoint FrameNormalizedToFrame(uint32_t frameId, FramePoint point);

// Placement inside margins {left, bottom, right, top}.
const uint32_t FRAME_MARGINS_BOTTOM = 0x1;
const uint32_t FRAME_MARGINS_CENTER = 0x2;
const uint32_t FRAME_MARGINS_LEFT = 0x4;
const uint32_t FRAME_MARGINS_RIGHT = 0x8;
const uint32_t FRAME_MARGINS_TOP = 0x10;
const uint32_t FRAME_MARGINS_FILL_WIDTH = 0x20;
const uint32_t FRAME_MARGINS_FILL_HEIGHT = 0x40;
const uint32_t FRAME_MARGINS_CONSUME_WIDTH = 0x80;
const uint32_t FRAME_MARGINS_CONSUME_HEIGHT = 0x100;
const uint32_t FRAME_MARGINS_EDGE_FLAGS = 0x1d;

struct FrameMarginsParams {
    static const uint32_t WIDTH_EXACT = 0x1;
    static const uint32_t WIDTH_AT_MOST = 0x2;
    static const uint32_t WIDTH_AT_LEAST = 0x4;
    static const uint32_t HEIGHT_EXACT = 0x8;
    static const uint32_t HEIGHT_AT_MOST = 0x10;
    static const uint32_t HEIGHT_AT_LEAST = 0x20;
    static const uint32_t INPUT_ILLEGAL_BIT_FIRST = 0x40;

    uint32_t inputMask = 0;
    float width = 0, height = 0;
    // Out: the placement computed.
    float x = 0, y = 0, outWidth = 0, outHeight = 0;
};

// Places and moves the frame inside the margins (its bottom-left corner
// anchored to its parent's client area); consuming flags shrink the margins.
void FramePlace(uint32_t frameId, uint32_t flags, FrameRect* margins,
                FrameMarginsParams* params = nullptr);
// The same without moving the frame; adds the placement to *occupied.
void FrameMeasurePlace(uint32_t frameId, uint32_t flags, FrameRect* margins, FramePoint* occupied,
                       FrameMarginsParams* params = nullptr);
// Removes the distance from the margins at the given edges; no edge crosses
// the opposite one.
void FrameMarginsInset(float distance, uint32_t edges, FrameRect* margins);
void FrameMarginsInsetMeasure(float distance, uint32_t edges, FrameRect* margins,
                              FramePoint* occupied);

// Keyboard focus, hotkeys and key remapping.
const uint32_t FRAME_KEY_PRIORITY = 0x01;
const uint32_t FRAME_KEY_ALT = 0x02;
const uint32_t FRAME_KEY_ANY_MODIFIERS = 0x04;
const uint32_t FRAME_KEY_CONTROL = 0x08;
const uint32_t FRAME_KEY_REPEAT = 0x10;
const uint32_t FRAME_KEY_SHIFT = 0x20;
const uint32_t FRAME_KEY_HOTKEY = 0x40;
const unsigned FRAME_KEY_CODES = 117;

// The msg of FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP and FRAME_MSG_CHAR.
struct FrameKeyRec {
    uint32_t key; // the delivered key, or the character in the low 16 bits
    uint32_t repeat;
    uint32_t modifiers;
};

// 0 when the focus did not change as asked.
int FrameSetFocus(uint32_t frameId);
uint32_t FrameGetFocus();
void FrameRegisterHotkey(uint32_t frameId, uint32_t key, uint32_t flags);
void FrameUnregisterHotkey(uint32_t frameId, uint32_t key, uint32_t flags);
void FrameClearHotkeys(uint32_t frameId);
void FrameRegisterAnyKey(uint32_t frameId, uint32_t flags);
void FrameUnregisterAnyKey(uint32_t frameId);
void FrameSetKeyRemapTable(unsigned count, const uint32_t* table);
void FrameGetKeyRemapTable(unsigned count, uint32_t* table);
int FrameEnumKeyRemap(uint32_t key, unsigned* enumIndex, uint32_t* osKey);

// The keyboard events of the interactive context (key down and up,
// characters, input-method characters) delivered to the frames.
void FrameOnKeyDown(const FrameKeyRec& rec);
void FrameOnKeyUp(const FrameKeyRec& rec);
void FrameOnChar(const FrameKeyRec& rec);
void FrameOnImeChar(const FrameKeyRec& rec);
// Key 9 (Escape) goes here first; true when it was consumed (a drag was
// cancelled or the open pop-up closed).
void FrameSetEscapeHandler(bool (*handler)());

// Mouse flags: what a frame takes part in.
const uint32_t FRAME_MOUSE_LEFT = 0x01;
const uint32_t FRAME_MOUSE_MIDDLE = 0x02;
const uint32_t FRAME_MOUSE_RIGHT = 0x04;
const uint32_t FRAME_MOUSE_DROP = 0x08;
const uint32_t FRAME_MOUSE_HOVER = 0x10;
const uint32_t FRAME_MOUSE_WHEEL = 0x20;

// A mouse event: x and y are fractions of the window (0 to 1, y upward;
// positive infinity when unknown).
struct FrameMouseEvent {
    int32_t button; // the wheel delta for a wheel turn
    uint32_t flags; // 0x1 double click
    float x, y;
    uint32_t buttonState;
    uint32_t modifiers;
};

// The msg of messages 34 and 42 to 45.
struct FrameMouseRec {
    int32_t button;
    uint32_t doubleClick;
    float x, y; // in the frame's client coordinates (message 43: the movement)
    uint32_t over;
    uint32_t buttonState;
    uint32_t modifiers;
};

// The msg of messages 36, 37, 38 and 40.
struct FrameDragRec {
    float x, y;
    uint32_t kind;
    const void* data;
    int32_t* result; // messages 38 and 40: the target writes non-zero to accept
    int32_t resultValue;
    uint32_t modifiers;
    uint32_t doubleClick;
};

const uint32_t FRAME_DRAG_DROP_ON_PRESS = 0x1;

uint32_t FrameSetMouseFlags(uint32_t frameId, uint32_t set, uint32_t clear);
uint32_t FrameGetMouseFocus();
void FrameDragBegin(uint32_t sourceFrameId, uint32_t button, uint32_t flags, uint32_t kind,
                    const void* data, unsigned bytes);
void FrameCancelDrag();
// The frame under a window position taking part in all of `flags`, and the
// element hit (1 the client area); 0 when none.
uint32_t FrameHitTest(float x, float y, uint32_t flags, uint32_t* element);

// The mouse events of the interactive context.
void FrameOnMouseDown(const FrameMouseEvent& evt);
void FrameOnMouseUp(const FrameMouseEvent& evt);
void FrameOnMouseMove(const FrameMouseEvent& evt);
void FrameOnMouseDelta(const FrameMouseEvent& evt);
void FrameOnMouseWheel(const FrameMouseEvent& evt);
void FrameOnMouseLeave();
// Once per rendered frame: re-evaluates the hover after changes under a
// still mouse.
void FrameMouseUpdate();

// The frame system in the interactive context: start-up registers its
// event handlers and makes the root frame; event 1 smooths the frame time,
// event 2 updates and renders the frames.
struct FrameUpdateRec {
    float smoothed, raw;
    void* stepResult; // the out record of event 2
};
struct FrameEventMessageRec {
    uint32_t senderId, messageCode, bytes;
    const void* data;
};
struct EventHdr;
void FrameInitialize(HGrDevice device);
// The graphics device the frame system draws with (null before start-up); the
// controls queue their input-method commands on it.
HGrDevice FrameGetDevice();
void FrameShutdown();
void FrameUpdateTime(const EventHdr* hdr, const void* data);
void FrameUpdateAndRender(const EventHdr* hdr, const void* data);
void FrameOnScreenSize(const EventHdr* hdr, const void* data);
void FrameOnMessage(const EventHdr* hdr, const void* data);
void FrameOnImeState(const EventHdr* hdr, const void* data);

uint32_t FrameGetUserData(uint32_t frameId);
void FrameSetUserData(uint32_t frameId, uint32_t value);
bool FrameHasFocus(uint32_t frameId);
bool FrameHasMouseFocus(uint32_t frameId);
// The frame under the mouse (the one FRAME_MSG_MOUSE_FOCUS_CHANGED last
// named), or 0.
uint32_t FrameGetHover();

// Flags of a layout item.
const uint32_t FRAME_LAYOUT_ABOVE = 0x1;
const uint32_t FRAME_LAYOUT_RIGHT_OF = 0x2;
const uint32_t FRAME_LAYOUT_LEFT_OF = 0x4;
const uint32_t FRAME_LAYOUT_BELOW = 0x8;
const uint32_t FRAME_LAYOUT_EXTEND_SIBLING = 0x10;
const uint32_t FRAME_LAYOUT_GAP = 0x20;
const uint32_t FRAME_LAYOUT_BOTTOM = 0x40;
const uint32_t FRAME_LAYOUT_CENTER = 0x80;
const uint32_t FRAME_LAYOUT_LEFT = 0x100;
const uint32_t FRAME_LAYOUT_RIGHT = 0x200;
const uint32_t FRAME_LAYOUT_TOP = 0x400;
const uint32_t FRAME_LAYOUT_PARENT = 0x800;
const uint32_t FRAME_LAYOUT_FILL_WIDTH = 0x10000;
const uint32_t FRAME_LAYOUT_FILL_HEIGHT = 0x20000;
const uint32_t FRAME_LAYOUT_NO_HEIGHT = 0x40000;
const uint32_t FRAME_LAYOUT_NO_WIDTH = 0x80000;
const uint32_t FRAME_LAYOUT_SAME_SIZE = 0x100000;
const uint32_t FRAME_LAYOUT_AT_MOST_SIBLING = 0x200000;
const uint32_t FRAME_LAYOUT_AT_LEAST_SIBLING = 0x400000;
const uint32_t FRAME_LAYOUT_AT_MOST_PAIR = 0x800000;
const uint32_t FRAME_LAYOUT_AT_LEAST_PAIR = 0x1000000;
const uint32_t FRAME_LAYOUT_OFFSET = 0x2000000;
const uint32_t FRAME_LAYOUT_SKIP_INVISIBLE = 0x4000000;
const uint32_t FRAME_LAYOUT_PREVIOUS = 0xFFFFFFFF; // sibling code: the item placed just before

void FrameSetLayoutItem(uint32_t frameId, uint32_t childCode, uint32_t flags,
                        uint32_t siblingCode);

// ---------------------------------------------------------------------------
// Content

const unsigned FRAME_CONTENT_LAYERS = 10;

// The msg of FRAME_MSG_DRAW.
struct FrameDrawRec {
    uint32_t element;
    uint32_t value;
    FrameRect rect;
    uint32_t layer;
    HGrModel* modelOut; // receives the model made; null: the layer owns it
};

// The msg of FRAME_MSG_CONTENT_BUILT.
struct FrameContentBuiltRec {
    uint32_t invalidLayers;
    float clientWidth, clientHeight;
    FrameRect clientRect; // (0, 0, width, height)
    FrameRect frameRect;  // in client coordinates
};

// The msg of FRAME_MSG_CACHE_LAYER.
struct FrameCacheLayerRec {
    float elapsed;
    GrRect viewport;
};

// Fade flags.
const uint32_t FRAME_FADE_DESTROY = 0x1;
const uint32_t FRAME_FADE_FOCUS = 0x2;
const uint32_t FRAME_FADE_FROM_SOURCE = 0x4;

// Layer operations may only add models to a layer while it is being rebuilt
// (from FRAME_MSG_CONTENT_BUILT or a draw request made during it). With an out
// pointer the caller gets the model and the layer keeps a reference of its own.
void FrameSetLayerModels(uint32_t frameId, unsigned count, const HGrModel* models,
                         unsigned layer);
void FrameSetLayerMaterial(uint32_t frameId, const FrameRect& rect, HGrMaterial material,
                           FramePoint texExtent, FramePoint texOrigin, unsigned layer,
                           HGrModel* modelOut);
HANDLE_DECLARE(HFrameImageList);
void FrameSetLayerImage(uint32_t frameId, const FrameRect& rect, HFrameImageList imageList,
                        unsigned index, unsigned layer, HGrModel* modelOut);
void FrameSetLayerArt(uint32_t frameId, const FrameRect& rect, const char16_t* artFilename,
                      GrDims artDims, GrPos sourcePos, GrDims sourceSize, unsigned texOp,
                      uint32_t materialFlags, unsigned layer, HGrModel* modelOut);
void FrameContentAddArt(uint32_t frameId, const FrameRect& rect, const FrameRect& borders,
                        const char16_t* artFilename, GrDims artDims, unsigned texOp,
                        uint32_t materialFlags, unsigned layer, HGrModel* modelOut);
void FrameSetLayerBorderArt(uint32_t frameId, const FrameRect& rect,
                            const char16_t* artFilename, GrDims artDims, unsigned texOp,
                            uint32_t materialFlags, unsigned layer, HGrModel* modelOut);
int32_t FrameSendDraw(uint32_t frameId, uint32_t element, uint32_t value, const FrameRect& rect,
                      unsigned layer, HGrModel* modelOut);
void FrameInvalidateContent(uint32_t frameId);
void FrameInvalidateLayers(uint32_t frameId, uint32_t layerMask);
void FrameSetOpacity(uint32_t frameId, float opacity);
float FrameGetOpacity(uint32_t frameId);
void FrameFadeOpacity(uint32_t frameId, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t fadeFlags);

// The interface-hide counter: raise (1) or lower (0). While it is negative,
// frames with state bit 0x4000 are not drawn.
void FrameSetSuspended(uint32_t raise);
// Playback capture: raise (true) or lower (false) the block; no frame is
// captured while it is raised.
void FrameBlockCapture(bool block);
bool FrameIsInterfaceShown();

// Destroys every cached frame model (the art textures shared by file name).
void FrameFlushModelCache();

// ---------------------------------------------------------------------------
// Image lists: many small images of one size packed into texture pages.

HFrameImageList FrameImageListCreate(unsigned format, unsigned stageValue, uint32_t stageFlags,
                                     GrDims imgDims);
HFrameImageList FrameImageListCreateFromArt(unsigned format, unsigned stageValue,
                                            uint32_t stageFlags, GrDims imgDims,
                                            GrDims artDims, const char16_t* artFilename,
                                            unsigned imageCount);
void FrameImageListAdd(HFrameImageList imgList, unsigned format, unsigned stageValue,
                       uint32_t stageFlags);
void FrameImageListSetFlags(HFrameImageList imgList, uint32_t materialFlags,
                            uint32_t materialValue);
unsigned FrameImageListAllocIndex(HFrameImageList imgList);
void FrameImageListRemoveImage(HFrameImageList imgList, unsigned index);
FramePoint FrameImageListGetDims(HFrameImageList imgList);
void FrameImageListSetImage(HFrameImageList imgList, unsigned index, HGrTexture source,
                            GrPos sourcePos, unsigned bltParam, uint32_t flags);
void FrameImageListSetImageArt(HFrameImageList imgList, unsigned index, GrPos offset,
                               HGrTexture source, const GrTexRect& sourceRect,
                               unsigned sourceParam, uint32_t flags);
void FrameImageListCopyImage(HFrameImageList dstList, unsigned dstIndex,
                             HFrameImageList srcList, unsigned srcIndex, uint32_t flags);
// A new reference to the material of the image's page and the image's place
// in texture coordinates.
HGrMaterial FrameImageListGetImage(HFrameImageList imgList, unsigned index, FramePoint* texDims,
                                   FramePoint* texPos);
// A new ARGB 8888 texture holding the image with its layers combined.
HGrTexture FrameImageListGetImageArgb(HFrameImageList imgList, unsigned index,
                                      FramePoint* texDims, FramePoint* texPos);

// ---------------------------------------------------------------------------
// Coded text. The frame system turns coded strings into display text through
// the decoder installed here; until one is installed the coded string is
// taken as its own display text, answered at the next frame-system step.

typedef void (*FrameTextResultFunc)(void* param, const char16_t* text);
typedef void (*FrameTextDecodeFunc)(const char16_t* codedString, FrameTextResultFunc resultFunc,
                                    void* param);
typedef void (*FrameTextCancelFunc)(FrameTextResultFunc resultFunc, void* param);

// Both null restore the literal decoder.
void FrameSetTextDecoder(FrameTextDecodeFunc decode, FrameTextCancelFunc cancel);

// ---------------------------------------------------------------------------
// UI fonts and scale

void FrFontAdd(uint32_t fontSet, int32_t scaleLevel, uint32_t fontIndex, uint32_t renderFlags,
               GrDims extents, unsigned fileCount, const char16_t* const* fileNames,
               const uint32_t (*charRanges)[2]);
// The font for the index in the current set and scale level. The reference is
// a duplicate the caller closes; the height is in frame units.
void FrFontGet(uint32_t fontIndex, HGrFont* fontOut, float* heightOut, uint32_t* renderFlagsOut);
// Closes every cached font; they are made again on demand.
void FrFontFlush();

const uint32_t FRAME_FONTS_NO_CHANGE = 0x1;
const uint32_t FRAME_FONTS_FLAG = 0x2;

void FrameSetFontSet(uint32_t fontSet, uint32_t flags);
uint32_t FrameGetFontSet();
void FrameSetUiScale(int32_t level);
int32_t FrameRefreshUiScale();
bool FrameIsAutoUiScale();
float FrameGetUiScaleFactor();

// ---------------------------------------------------------------------------
// Text styles and text layout

// Layout flags.
const uint32_t FRAME_TEXT_CENTER = 0x01;
const uint32_t FRAME_TEXT_RIGHT = 0x02;
const uint32_t FRAME_TEXT_VCENTER = 0x04;
const uint32_t FRAME_TEXT_BOTTOM = 0x08;
const uint32_t FRAME_TEXT_SINGLE_LINE = 0x10;

// Flags of the layout parameters.
const uint32_t FRAME_TEXT_WANT_BOUNDS = 0x1;
const uint32_t FRAME_TEXT_WANT_CHARS = 0x2;
const uint32_t FRAME_TEXT_WANT_LINES = 0x4;
const uint32_t FRAME_TEXT_FLOW = 0x8;

struct FrameTextLine {
    const char16_t* text;
    uint32_t drawn;    // characters drawn
    uint32_t consumed; // characters consumed, the break included
    float x0, y0, x1, y1;
};

struct FrameTextParams {
    uint32_t flags;
    FrameRect* bounds;
    uint32_t* chars;
    TArray<FrameTextLine>* lines;
    FramePoint* flow; // x offset of the next run, y offset of its line (read and updated)
};

// The msg of FrameSendTextMessage and the input of FrameSetTextRecord.
struct FrameTextRec {
    const char16_t* text;
    uint32_t count;
    FrameRect rect;
    uint32_t layoutFlags;
    uint32_t renderFlags;
    uint32_t color;
    FrameTextParams* params;
    TArray<HGrModel>* models;
};

// The msg of FRAME_MSG_TEXT_DECODED.
struct FrameTextDecodedRec {
    uint32_t key;
    const char16_t* text;
};

const unsigned FRAME_TEXT_LAYER = 6;

void FrTextStyleRegister(int32_t style, uint32_t fontIndex, uint32_t renderFlags, uint32_t color,
                         const char16_t* tag);
int32_t FrTextStyleFindByTag(const char16_t* tag);
void FrameSetTextStyle(uint32_t frameId, int32_t style);
float FrameGetFontHeight(uint32_t frameId);
float FrameTextStyleGetHeight(int32_t style);
// Lays the text out in the rectangle; models (one per line) are appended to
// the list when one is given. At least one of params and models is needed.
void FrameLayoutText(uint32_t frameId, const char16_t* text, unsigned count, const FrameRect& rect,
                     uint32_t layoutFlags, int32_t style, uint32_t renderFlags, uint32_t color,
                     FrameTextParams* params, TArray<HGrModel>* models);
// The text laid out in the frame's text style as models (one per line),
// appended to the list, for drawing outside the frame's content layers.
void FrameTextToModels(uint32_t frameId, const char16_t* text, unsigned count,
                       const FrameRect& rect, uint32_t layoutFlags, uint32_t renderFlags,
                       uint32_t color, TArray<HGrModel>* models);
void FrameSetLayerText(uint32_t frameId, const char16_t* text, unsigned count,
                       const FrameRect& rect, uint32_t layoutFlags, int32_t style,
                       uint32_t renderFlags, uint32_t color, FrameTextParams* params,
                       TArray<HGrModel>* models, unsigned layer);
void FrameSetTextRecord(uint32_t frameId, const FrameTextRec& rec);
FramePoint FrameMeasureText(uint32_t frameId, const char16_t* text, unsigned count,
                            const FrameRect& rect, uint32_t layoutFlags, int32_t style,
                            uint32_t renderFlags, FrameTextParams* params);
int32_t FrameSendTextMessage(uint32_t frameId, uint32_t msgId, const char16_t* text,
                             unsigned count, const FrameRect& rect, uint32_t layoutFlags,
                             uint32_t renderFlags, uint32_t color, FrameTextParams* params,
                             TArray<HGrModel>* models);
// Decodes a coded string for the frame, which later gets FRAME_MSG_TEXT_DECODED
// with the key; a pending request of the same frame and key is replaced.
void FrTextDecodeCoded(uint32_t frameId, const char16_t* codedString, uint32_t key);

// A content layer filled with a 32 x 32 repeating pattern: texel i of every
// row is the colour when bit i of the pattern is set.
void FrameSetLayerPattern(uint32_t frameId, const FrameRect& rect, uint32_t color,
                          uint32_t pattern, unsigned layer, HGrModel* modelOut);
// The rectangle's outline in a content layer, stippled by the pattern as
// FrameSetLayerPattern's rows (0xFFFFFFFF solid).
void FrameSetLayerRect(uint32_t frameId, const FrameRect& rect, uint32_t color, uint32_t pattern,
                       unsigned layer, HGrModel* modelOut);

// ---------------------------------------------------------------------------
// Tooltips

const uint32_t FRAME_TIP_BOTTOM = 0x1;
const uint32_t FRAME_TIP_LEFT = 0x2;
const uint32_t FRAME_TIP_RIGHT = 0x4;
const uint32_t FRAME_TIP_TOP = 0x8;

void FrameSetTooltip(uint32_t frameId, uint32_t styles, FrameProc frameProc, void* createParam,
                     unsigned createBytes);
void FrameSetTooltipPlacement(uint32_t frameId, uint32_t anchorFlags, uint32_t alignFlags,
                              FramePoint offset);
void FrameClearTooltip(uint32_t frameId);
bool FrameHasTooltip(uint32_t frameId);

// ---------------------------------------------------------------------------
// Non-client area: window titles and hotkey texts from coded strings.

void FrameSetTitle(uint32_t frameId, const char16_t* encodedTitle);
void FrameSetHotkeyText(uint32_t frameId, const char16_t* encodedHotkey);
const char16_t* FrameGetTitleText(uint32_t frameId);
const char16_t* FrameGetHotkeyText(uint32_t frameId);
// The pressed and the highlighted element of a window frame (0, 0 unless the
// frame is the one the mouse is over or pressed).
void FrameGetNonClientElements(uint32_t frameId, uint32_t* clickElement, uint32_t* trackElement);

// ---------------------------------------------------------------------------
// Cursors

const unsigned FRAME_CURSORS = 6;

void FrameDefineSystemCursor(unsigned cursor, const char16_t* filename, GrPos hotSpot);
void FrameSetSystemCursor(uint32_t frameId, unsigned cursor);
void FrameSetCursorFile(uint32_t frameId, const char16_t* filename);
void FrameSetCursorTexture(uint32_t frameId, HGrTexture texture);
void FrameSetCursorArt(uint32_t frameId, const char16_t* filename, GrPos hotSpot);
void FrameClearCursor(uint32_t frameId);
void FrameShowCursor(uint32_t show);
uint32_t FrameCreateDragFrame(uint32_t styles, FrameProc frameProc, void* createParam,
                              FramePoint size, FramePoint hotOffset);
void FrameDestroyDragFrame();

// ---------------------------------------------------------------------------
// Forms

struct FrameFormControl {
    uint32_t childCode;
    int32_t x, y;
    uint32_t width, height;
    uint32_t anchors;
    uint32_t minWidth, minHeight;
};

const uint32_t FRAME_FORM_BOTTOM = 0x01;
const uint32_t FRAME_FORM_LEFT = 0x02;
const uint32_t FRAME_FORM_RIGHT = 0x04;
const uint32_t FRAME_FORM_TOP = 0x08;
const uint32_t FRAME_FORM_SCREEN = 0x10;

void FrameLoadFormFile(const char16_t* filename);
// Registers the form unless one of that name exists, then applies it.
void FrameDefineForm(uint32_t frameId, const char16_t* formName, GrDims designSize,
                     unsigned formControlCount, const FrameFormControl* formControls);
// Null when no form has the name; else the name.
const char16_t* FrameSetForm(uint32_t frameId, const char16_t* formName);

// ---------------------------------------------------------------------------
// Gamepad

const unsigned GAMEPAD_BUTTON_COUNT = 17;
const uint32_t FRAME_GAMEPAD_ACTIONS = 0x1;
const uint32_t FRAME_GAMEPAD_STICKS = 0x2;
const uint32_t FRAME_GAMEPAD_BUTTONS = 0x4;
const uint32_t FRAME_GAMEPAD_ENABLE_FOCUS = 0x8;

// The msg of messages 15, 17 and 18.
struct FrameGamepadRec {
    uint32_t index;
    uint32_t value; // the action (15) or the button (17, 18)
};

void FrameSetGamepadFlags(uint32_t frameId, uint32_t set, uint32_t clear);
void FrameGamepadPromote(uint32_t frameId);
void FrameSetGamepadAnchor(uint32_t frameId, FramePoint anchor);
void FrameSetGamepadFocus(uint32_t frameId);
uint32_t FrameGetGamepadFocus();
void FrameSetGamepadIndicator(const char16_t* artFilename, GrDims imageSize, GrPos hotSpot);
void FrameSetGamepadButtonMap(uint32_t modifier, unsigned buttonsCount, const uint32_t* keys);
void FrameSetGamepadMode(uint32_t on);
bool FrameIsGamepadMode();

// The gamepad events of the interactive context.
void FrameOnGamepadConnect(uint32_t index, bool connected);
void FrameOnGamepadAxes(const void* record, unsigned bytes);
void FrameOnGamepadButton(uint32_t index, uint32_t button, bool down);

// ---------------------------------------------------------------------------
// Input-method messages to the keyboard focus

// FRAME_MSG_IME_CAND_REFRESH and FRAME_MSG_IME_CAND_SHOW.
struct FrameImeCandidateRec {
    uint32_t head[8];
    const void* data; // the candidate data behind the head
};
// FRAME_MSG_IME_READING_STRING.
struct FrameImeReadingRec {
    uint32_t head[4];
    const void* data;
};
// FRAME_MSG_IME_COMPOSITION.
struct FrameImeCompositionRec {
    uint32_t fields[5];
    const char16_t* text;
    uint32_t textLength; // UTF-16 units
    const void* runs;    // null when runCount is 0
    uint32_t runCount;
};
