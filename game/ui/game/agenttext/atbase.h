// The texts that float over agents in the game view: what every kind shares
// (the object bound to its frame, the projection of its agent, the box it
// takes), the texts that keep clear of each other (names, party texts,
// speech bubbles) and the list of rising floaters.
#pragma once

#include "base/rtl/list.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

const uint32_t AT_FLAG_BACKGROUND = 0x1;
const uint32_t AT_FLAG_DARK_BACKGROUND = 0x2;
const uint32_t AT_FLAG_HIDDEN = 0x4;
const uint32_t AT_FLAG_TRUNCATE = 0x8;
const uint32_t AT_FLAG_SELECTABLE = 0x10;
const uint32_t AT_FLAG_ANCHOR_HEAD = 0x20;
const uint32_t AT_FLAG_ANCHOR_BODY = 0x40;
const uint32_t AT_FLAG_MARKED = 0x80;

// Selection and hover reports to the game view.
const uint32_t AT_UI_MSG_HOVER = 0x10000185;

struct AtRect
{
    float left, bottom, right, top;
};

// Strict overlap: a shared edge is no overlap.
inline bool AtRectOverlap(const AtRect& a, const AtRect& b)
{
    return (a.left > b.left ? a.left : b.left) < (a.right < b.right ? a.right : b.right) &&
           (a.bottom > b.bottom ? a.bottom : b.bottom) < (a.top < b.top ? a.top : b.top);
}

// Bound to its frame with UiCtlBind; the kinds' procedures answer the frame
// messages themselves.
class AtBase : public UiCtlInstance
{
  public:
    explicit AtBase(uint32_t frameId) { m_frameId = frameId; }
    AtBase(const AtBase&) = delete;
    AtBase& operator=(const AtBase&) = delete;
    virtual void Layout();
    ~AtBase() override = default;

    uint32_t m_agent = 0;
    FramePoint m_pos{0, 0};
    AtRect m_rect{0, 0, 0, 0};
    FramePoint m_anchor{0, 0};
    uint32_t m_flags = 0;
    float m_offsetX = 0;
    float m_offsetY = 0;
    float m_scale = 1.0f;
    uint32_t m_kind = 2;
    int32_t m_value = 0;
};

// The texts that avoid each other join the registry for their lifetime.
class AtAvoid : public AtBase
{
  public:
    explicit AtAvoid(uint32_t frameId);
    ~AtAvoid() override;

    uint32_t m_key;
    TLink<AtAvoid> m_registryLink;
    TLink<AtAvoid> m_sortedLink;
};

// Floaters and model floaters: placed sideways once, at creation.
class AtFloat : public AtBase
{
  public:
    explicit AtFloat(uint32_t frameId) : AtBase(frameId) {}
    virtual void Step(float seconds) = 0;
    virtual void Create(const void* record) = 0;
    virtual FramePoint Measure(FramePoint limits) = 0;

    TLink<AtFloat> m_floaterLink;
};

// The object bound to a text's frame (its instance slot), or null.
AtBase* AtBaseGet(const FrameMsgHdr* hdr);
// The shared handling of content build, hit test, mouse press and hover.
int32_t AtBaseProc(const FrameMsgHdr* hdr, void* msg, void* out);
void AtBaseLayout(AtBase* text);
void AtBaseLayoutDims(AtBase* text, float width, float height);
// The box of width x height around the anchor plus offsets, kept inside the
// view horizontally; the frame position follows its lower left corner.
void AtBasePlace(AtBase* text, float width, float height, float viewWidth);
// 1 when the agent's anchor point is on screen (the anchor is then set).
int AtBaseProject(AtBase* text);
void AtBaseSetPosition(AtBase* text);
void AtBaseHide(AtBase* text);
void AtBaseShow(AtBase* text);

void AtFloatSideStep(AtFloat* text, float margin);
void AtFloatShift(AtFloat* text, bool toLeft, float amount);
bool AtFloatHasRect(const AtFloat* text);
// The floater list in creation order.
void AtFloaterAppend(AtFloat* text);
unsigned AtFloaterCount();
AtFloat* AtFloaterFirst();
// The side toggle of the sideways placement (0 or 1).
unsigned AtFloaterSide();

// The registry of avoid texts and the last pass's sorted list.
AtAvoid* AtAvoidFirst();
AtAvoid* AtAvoidNext(const AtAvoid* text);
AtAvoid* AtAvoidSortedFirst();
AtAvoid* AtAvoidSortedNext(const AtAvoid* text);
unsigned AtAvoidCount();

// Resources of the kinds, made by AgentTextInit and released by
// AgentTextDestroy.
void AtModelNumberInit();
void AtModelNumberDestroy();
void AtSplineInit();
void AtPartyInit();
void AtPartyDestroy();
