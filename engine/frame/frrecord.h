// The frame record: the parts every frame is built from, in record order, and
// the record-level operations that the frame parts share.
#pragma once

#include <cstddef>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"

struct Frame;
class CFrLayoutItem;
class CFrBackdrop;
struct CFrBroadcastNode;

// ---------------------------------------------------------------------------
// Message part: the class chain, the child code, the frame id and the
// frame's broadcast registrations.

struct FrameClass {
    FrameProc proc;   // null for an empty slot
    void* param;      // the class's instance slot
    uint32_t flags;   // CLASS_FLAG_DISPATCHABLE and the class's own bits
};

class CMsg {
public:
    // Takes a new frame id for the frame.
    CMsg(Frame* frame, uint32_t childCode);
    ~CMsg() = default;
    CMsg(const CMsg&) = delete;
    CMsg& operator=(const CMsg&) = delete;

    // Builds the class chain of a new frame from its most derived procedure.
    void AddClass(Frame* frame, FrameProc proc, void* createParam);
    // Sends a message below FRAME_MSG_EX (or a control's own) to the most
    // derived dispatchable class; 0 when there is none.
    int32_t Send(uint32_t msgId, void* msg, void* out);
    int32_t CallClass(unsigned index, uint32_t msgId, void* msg, void* out);
    void Notify(uint32_t notifyId, uintptr_t param, uintptr_t data);
    void RegisterMessage(uint32_t msgId);
    void UnregisterMessage(uint32_t msgId);
    // FRAME_MSG_DESTROY to every class, most derived first, then frees the array.
    void DestroyClasses();
    // Late in the teardown: the id goes to the pending list, the registrations
    // are dropped; the last message part shuts the procedures down.
    void Destroy();

    TArray<FrameClass> m_classes{21};
    uint32_t m_childCode;
    uint32_t m_frameId = 0;
    CBaseList m_registrations;
};

// Sends to every frame registered for the id (no id check).
void FrMsgBroadcast(uint32_t msgId, void* msg, void* out);
// Empties the entries of the frames destroyed since the last call and makes
// their ids free again, in the order in which they were released. Runs once
// per time step whose smoothed elapsed time is positive.
void FrMsgRecycleIds();
// The number of frame message parts in existence.
unsigned FrMsgGetLiveCount();

// ---------------------------------------------------------------------------
// Relation part: parent, child code and name, children in sibling and in
// depth order. A relation whose m_frame is null is an iteration marker.

class CFrRelation {
public:
    struct Key {
        CFrRelation* m_parent;
        uint32_t m_value; // the child code, or the name hash
    };

    CFrRelation(); // a marker
    CFrRelation(Frame* frame, CFrRelation* parent, uint32_t childCode, const char16_t* name);
    ~CFrRelation();
    CFrRelation(const CFrRelation&) = delete;
    CFrRelation& operator=(const CFrRelation&) = delete;

    CFrRelation* GetParent() const { return m_keyCode.m_parent; }
    bool IsMarker() const { return !m_frame; }

    // A walk over the children reads the parent, the sibling link, the frame
    // and the first child: they share the first 64 bytes. The drawing order's
    // walk reads the next 64; the keys and hash links come last.
    Key m_keyCode;
    TLink<CFrRelation> m_childLink;
    Frame* m_frame = nullptr;
    TList<CFrRelation> m_childList;
    TLink<CFrRelation> m_depthLink;
    TList<CFrRelation> m_depthList;
    int32_t m_order = 0;
    bool m_named = false;
    Key m_keyName;
    CHashLink m_codeLink;
    CHashLink m_nameLink;
};

// ---------------------------------------------------------------------------
// Rectangle part: the position record and the three resolved rectangles.

struct CFrRect {
    explicit CFrRect(Frame* frame);
    ~CFrRect();
    CFrRect(const CFrRect&) = delete;
    CFrRect& operator=(const CFrRect&) = delete;

    CBaseLink m_queueLink;
    Frame* m_owner;
    FramePosition m_position{FRAME_PLACE_FORM, 0, 0, 0, 0};
    FrameRect m_client{};
    FrameRect m_clip{};
    FrameRect m_frame{};
    int16_t m_maxWidth = 0, m_maxHeight = 0;
    int16_t m_minWidth = 0, m_minHeight = 0;
    int16_t m_scrollX = 0, m_scrollY = 0;
};

// ---------------------------------------------------------------------------
// Layout part: the frame's layout items, in the order they were added.

struct CFrLayout {
    CFrLayout() = default;
    ~CFrLayout();
    CFrLayout(const CFrLayout&) = delete;
    CFrLayout& operator=(const CFrLayout&) = delete;

    TArray<CFrLayoutItem*> m_items{64};
};

// ---------------------------------------------------------------------------
// Content part: the ten layers, the opacity with its fade, the backdrop of a
// modal frame.

struct CFrContent {
    explicit CFrContent(Frame* frame);
    ~CFrContent();
    CFrContent(const CFrContent&) = delete;
    CFrContent& operator=(const CFrContent&) = delete;

    // What placement and the command list read first; the fade after.
    uint32_t m_invalidLayers = 0xFFFFFFFF;
    float m_opacity = 1;
    CFrBackdrop* m_backdrop = nullptr;
    TArray<TArray<HGrModel>> m_layers{16};
    CBaseLink m_rebuildLink;
    Frame* m_owner;
    float m_fadeDuration = 0;
    float m_fadeElapsed = 0;
    uint32_t m_fadeFlags = 0;
    float m_fadeSource = 0;
    float m_fadeTarget = 0;
    CBaseLink m_fadeLink;
};

// ---------------------------------------------------------------------------
// Timer part.

namespace IFrame {

class CTimer {
public:
    struct Node {
        uint32_t m_timerId;
        float m_period; // infinite for an iteration marker
        float m_elapsed;
        TLink<Node> m_link;
    };

    explicit CTimer(Frame* frame);
    ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Returns every node to the pool and leaves the global list.
    void Release();

    CBaseLink m_globalLink;
    TList<Node> m_timers;
    Frame* m_owner;
};

} // namespace IFrame

// ---------------------------------------------------------------------------
// State word. Changed only through FrameStateChange.

class CFrState {
public:
    uint32_t Test(uint32_t mask) const { return m_bits & mask; }
    uint32_t Get() const { return m_bits; }

    uint32_t m_bits = FRAME_STATE_HIDEABLE;
};

// ---------------------------------------------------------------------------
// The frame record.

// Keyboard part: a registration (hotkey or any-key) or a press record, which
// share one shape.
struct FrKeyNode {
    uint32_t key;   // ~0u for an any-key registration
    uint32_t flags;
    Frame* frame;
    TLink<FrKeyNode> m_frameLink;  // in the frame's dispatch or register list
    TLink<FrKeyNode> m_globalLink; // in the hotkey, any-key or down-key list
};

typedef LIST_DECLARE(FrKeyNode, m_frameLink) FrKeyFrameList;
typedef LIST_DECLARE(FrKeyNode, m_globalLink) FrKeyGlobalList;

struct CFrKeyboard {
    FrKeyFrameList m_dispatchList; // keys pressed to this frame, not yet released
    FrKeyFrameList m_registerList; // its hotkey and any-key registrations
};

// Mouse part: a button whose press this frame received and still holds.
struct FrButtonNode {
    uint32_t button;
    Frame* frame;
    TLink<FrButtonNode> m_frameLink;
    TLink<FrButtonNode> m_globalLink;
};

typedef LIST_DECLARE(FrButtonNode, m_frameLink) FrButtonFrameList;
typedef LIST_DECLARE(FrButtonNode, m_globalLink) FrButtonGlobalList;

struct CFrMouse {
    uint32_t m_buttonState = 0;
    uint32_t m_flags = 0x11; // left-button presses and hover
    FrButtonFrameList m_dispatchList;
};

// The parts that placement, the drawing order and the command list read for
// every frame come first, from the rectangle part to the relation part's
// sibling links (FR_RECORD_HOT_BYTES); the parts that input, timers and
// forms use now and then follow. Records start on a cache line.
struct alignas(64) Frame {
    Frame(Frame* parent, uint32_t styles, uint32_t childCode, const char16_t* name);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    CFrRect rect;
    CFrState state;
    uint32_t styles;
    int32_t cacheZLevel = 0;    // z-level in the frame cache's drawing order
    // Form part: the frame's control entry and the form applied to it.
    int32_t formControl = -1;
    CMsg msg;
    CFrLayout layout;
    CFrContent content;
    CFrRelation relation;

    void* cursor = nullptr;     // the frame's own mouse cursor
    CFrKeyboard keyboard;
    CFrMouse mouse;
    uint32_t nonClientKey = 0;  // its address names the frame's non-client entry
    int32_t textStyle;
    IFrame::CTimer timers;
    void* tooltip = nullptr;
    uint32_t userData = 0;
    uint32_t formHash = 0xFFFFFFFF;
    // Gamepad part.
    TLink<Frame> gamepadLink;
    FramePoint gamepadAnchor{-1, -1};
    uint32_t gamepadFlags = 0;
    // Teardown of the parts has begun: a nested FrameFree leaves the frame
    // to the call that began it.
    bool tearingDown = false;
    // A FrameFree met a child in teardown: the child finishes this frame's
    // destruction when it is gone.
    bool destroyPending = false;
};

// The bytes at the front of a record that the walks over the tree read. The
// records are not of standard layout, but every member offset is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline constexpr size_t FR_RECORD_HOT_BYTES =
    offsetof(Frame, relation) + offsetof(CFrRelation, m_order) + sizeof(int32_t);
#pragma GCC diagnostic pop

const int32_t FRAME_TEXT_STYLE_DEFAULT = -1;

// Asks the processor for a frame record ahead of its use. The records lie
// apart in memory and a walk over the tree (placement, drawing order, command
// list) reads the front of each one, so a walk that knows the next record
// asks for it while it works on the current one. A stale or null pointer is
// harmless.
inline void FrPrefetchRecord(const Frame* frame)
{
    const char* base = reinterpret_cast<const char*>(frame);
    for (size_t at = 0; at < FR_RECORD_HOT_BYTES; at += 64)
        __builtin_prefetch(base + at);
}

// The same for the lines of bytes `from` to `to` only, for a walk that reads
// part of the front.
inline void FrPrefetchRecordBytes(const Frame* frame, size_t from, size_t to)
{
    const char* base = reinterpret_cast<const char*>(frame);
    for (size_t at = from & ~size_t(63); at < to; at += 64)
        __builtin_prefetch(base + at);
}

// The record of a valid frame id; asserts "Validate(id)".
Frame* FrameLookup(uint32_t frameId);
// The frame of a relation, rectangle, content or timer part.
inline Frame* FrFromRelation(CFrRelation* relation)
{
    return relation ? relation->m_frame : nullptr;
}
inline Frame* FrGetParent(Frame* frame)
{
    return frame ? FrFromRelation(frame->relation.GetParent()) : nullptr;
}
Frame* FrGetRoot();

// Record-level creation and destruction (drag and tooltip frames use them too).
uint32_t FrameCreateInternal(Frame* parent, uint32_t styles, uint32_t childCode, FrameProc proc,
                             void* createParam, const char16_t* name);
void FrameFree(Frame* frame);

// The root frame: made first (frame id 0, no class, created at once) and
// destroyed last; destroying it takes the whole tree down.
Frame* FrRootCreate();
void FrRootDestroy();

// Changes the state word and tells the parts; FrameStateTest reads it.
void FrameStateChange(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle);
uint32_t FrameStateTest(const Frame* frame, uint32_t mask);
// True when the frame's own invisibility differs between the old and new state.
inline bool FrStateVisibilityChanged(uint32_t newState, uint32_t changed)
{
    return (changed & FRAME_STATE_INVISIBLE) != 0 &&
           ((newState & FRAME_STATE_INVISIBLE) != 0) !=
               (((newState ^ changed) & FRAME_STATE_INVISIBLE) != 0);
}
bool FrIsVisible(const Frame* frame);
