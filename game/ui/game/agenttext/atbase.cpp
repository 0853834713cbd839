// What every text over an agent shares, the pass that keeps names, party
// texts and speech bubbles from covering each other, and the sideways
// placement of new floaters.
#include "game/ui/game/agenttext/atbase.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "engine/gr/gr.h"
#include "game/agentview/agentview.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/agenttext.h"
#include "game/ui/game/view/gmmsg.h"

namespace {

// Index 1 is used with AT_FLAG_DARK_BACKGROUND, index 0 without it; AgentTextInit builds one
// material from each.
const uint32_t ATBASE_BACKGROUND_COLORS[2] = {0x40000000, 0x80000000};
// Added once to the measured width and once to the height, so a centred box gains 1.5 on each
// side.
const float ATBASE_PAD = 3.0f;

struct AtbaseSelectRec
{
    // 3 for a double click, 2 for a single one.
    uint32_t kind;
    uint32_t agent;
};

struct AtbaseState
{
    HGrMaterial background[2] = {nullptr, nullptr};
    unsigned avoidCount = 0;
    // Index of the s_sorted list that the latest pass filled; AgentTextAvoidUpdate flips it.
    unsigned current = 0;
    // Direction of the latest side step, flipped by each AtFloatSideStep: 1 is left, 0 is right.
    unsigned side = 0;
};

AtbaseState s_atbase;
LIST_DECLARE(AtAvoid, m_registryLink) s_registry;
// Both lists run through the same link, so a text is in at most one of them and linking it into
// the new list takes it off the old.
LIST_DECLARE(AtAvoid, m_sortedLink) s_sorted[2];
LIST_DECLARE(AtFloat, m_floaterLink) s_floaters;

// The width of the text's parent (the game view), from its client rectangle.
float AtbaseViewWidth(const AtBase* text)
{
    const uint32_t parent = FrameGetParent(text->m_frameId);
    // The normalized point 1, 1 is the corner opposite the origin, so its x in frame units is the
    // width.
    return parent ? FrameNormalizedToFrame(parent, FramePoint{1, 1}).x : 0.0f;
}

void AtbaseDrawBackground(const AtBase* text, const FrameContentBuiltRec& rec)
{
    if (!(text->m_flags & AT_FLAG_BACKGROUND) || !(rec.invalidLayers & 1))
        return;
    HGrMaterial material = s_atbase.background[(text->m_flags & AT_FLAG_DARK_BACKGROUND) ? 1 : 0];
    if (!material)
        return;
    FrameSetLayerMaterial(text->m_frameId, FrameRect{0, 0, rec.clientWidth, rec.clientHeight},
                          material, FramePoint{1, 1}, FramePoint{0, 0}, 0, nullptr);
}

// With a description shown only the name line reacts to the pointer.
uint32_t AtbaseHit(const AtBase* text, const FrameHitRec& rec)
{
    if (!(text->m_flags & AT_FLAG_SELECTABLE))
        return 0;
    const uint32_t desc = FrameGetChild(text->m_frameId, 1);
    if (desc && FrameIsShown(desc)) {
        const FramePoint name = FrameMeasureUnbounded(FrameGetChild(text->m_frameId, 0));
        // y grows upward and the name is the top line. With a height of 60 and a name 80 wide and
        // 20 high, the pointer hits where y is above 30 and x is below 90.
        return rec.height - (name.y + 10) < rec.y && rec.x < name.x + 10 ? 1 : 0;
    }
    return 1;
}

} // namespace

void AtBase::Layout()
{
    AtBaseLayout(this);
}

AtAvoid::AtAvoid(uint32_t frameId) : AtBase(frameId), m_key(frameId)
{
    s_registry.LinkTail(this);
    ++s_atbase.avoidCount;
}

AtAvoid::~AtAvoid()
{
    ASSERT_MSG(s_atbase.avoidCount, "s_avoidCount");
    // Both links go before the memory does, or the next pass would walk into a freed text.
    m_registryLink.Unlink();
    m_sortedLink.Unlink();
    --s_atbase.avoidCount;
}

AtBase* AtBaseGet(const FrameMsgHdr* hdr)
{
    return static_cast<AtBase*>(UiCtlBoundOrNull(hdr));
}

int32_t AtBaseProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The texts over agents draw their own backgrounds: the frame system's
    // placeholder for a frame's background (an opaque quad) is never wanted.
    if (hdr->msgId == FRAME_MSG_DRAW && static_cast<const FrameDrawRec*>(msg)->element == 0)
        return 0;
    // Null while no text is bound to the frame; such messages fall through to FrameDefProc.
    AtBase* text = AtBaseGet(hdr);
    if (text) {
        switch (hdr->msgId) {
            case FRAME_MSG_CONTENT_BUILT:
                if (msg)
                    AtbaseDrawBackground(text, *static_cast<const FrameContentBuiltRec*>(msg));
                return 0;
            case FRAME_MSG_HIT_CLIENT: {
                const auto* rec = static_cast<const FrameHitRec*>(msg);
                if (rec && rec->result)
                    *rec->result = AtbaseHit(text, *rec);
                return 0;
            }
            case FRAME_MSG_BUTTON_DOWN: {
                const auto* rec = static_cast<const FrameMouseRec*>(msg);
                if (rec && (text->m_flags & AT_FLAG_SELECTABLE) && AvValidate(text->m_agent) &&
                    rec->over && rec->button == 0) {
                    AtbaseSelectRec select{(rec->doubleClick & 1) ? 3u : 2u, text->m_agent};
                    FrameBroadcastMessage(GM_MSG_SELECT_AGENT, &select, nullptr);
                }
                return 0;
            }
            case FRAME_MSG_MOUSE_FOCUS:
                if ((text->m_flags & AT_FLAG_SELECTABLE) && AvValidate(text->m_agent)) {
                    // A null msg means that the pointer has left, which is announced as agent 0.
                    uint32_t agent = msg ? text->m_agent : 0;
                    FrameBroadcastMessage(AT_UI_MSG_HOVER, &agent, nullptr);
                }
                return 0;
            default:
                break;
        }
    }
    return FrameDefProc(hdr, msg, out);
}

// Returns 1 with m_anchor set in the parent's coordinates, or 0 with the text hidden and m_anchor,
// m_rect and m_pos left as they were.
int AtBaseProject(AtBase* text)
{
    if (!AvValidate(text->m_agent)) {
        AtBaseHide(text);
        return 0;
    }
    AvPoint3 p;
    AvGetPosition(&p, text->m_agent);
    const float height = AvGetHeight(text->m_agent);
    // Smaller z is higher up. For an agent 80 tall standing at z 0, the head anchor is at -92, the
    // body anchor at -72 and the default one at 2, just under the feet.
    float z = p.z + 2;
    if (text->m_flags & AT_FLAG_ANCHOR_HEAD)
        z = p.z - (height + 12);
    else if (text->m_flags & AT_FLAG_ANCHOR_BODY)
        z = p.z - (0.75f * height + 12);
    GrVec3 v{p.x, p.y, z};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &v);
    const float d = v.z;
    // Tested before the division: a point at or behind the eye has no usable projection.
    if (d > 0) {
        const float u = v.x / d, w = v.y / d;
        // Only the anchor point counts: once it leaves the view the whole text is hidden, even if
        // part of its box would still fit.
        if (u >= -1 && u <= 1 && w >= -1 && w <= 1) {
            if (text->m_flags & AT_FLAG_HIDDEN)
                AtBaseShow(text);
            text->m_anchor =
                FrameNormalizedToFrame(FrameGetParent(text->m_frameId), FramePoint{u, w});
            return 1;
        }
    }
    if (!(text->m_flags & AT_FLAG_HIDDEN))
        AtBaseHide(text);
    return 0;
}

void AtBasePlace(AtBase* text, float width, float height, float viewWidth)
{
    AtRect& r = text->m_rect;
    r.left = text->m_anchor.x - width / 2 + text->m_offsetX;
    r.right = text->m_anchor.x + width / 2 + text->m_offsetX;
    r.bottom = text->m_anchor.y - height / 2 + text->m_offsetY;
    r.top = text->m_anchor.y + height / 2 + text->m_offsetY;
    // Keeps one unit free at the sides of the view; height is not limited. In a view 800 wide, a
    // box 100 wide anchored at x 780 spans 730 to 830 and is moved by 31 to 699 to 799.
    if (r.right > viewWidth - 1) {
        const float d = r.right - (viewWidth - 1);
        r.left -= d;
        r.right -= d;
    } else if (r.left < 1) {
        const float d = 1 - r.left;
        r.left += d;
        r.right += d;
    }
    text->m_pos = FramePoint{r.left, r.bottom};
}

void AtBaseLayout(AtBase* text)
{
    if (!AtBaseProject(text))
        return;
    const uint32_t child = FrameGetChild(text->m_frameId, 0);
    // Child 0 is the name line. When it exists it alone sizes the box, so the lines below it take
    // no part in the overlap test.
    const FramePoint s = FrameMeasureUnbounded(child ? child : text->m_frameId);
    const float height = s.y + ATBASE_PAD;
    AtBasePlace(text, s.x + ATBASE_PAD, height, AtbaseViewWidth(text));
    // A text with lines hangs below its anchor; its box stays centred on it.
    if (child) {
        const FramePoint whole = FrameMeasureUnbounded(text->m_frameId);
        // Only m_pos moves, not m_rect. With a box height of 20 and a padded whole of 50, m_pos.y
        // goes from 10 below the anchor to 50 below it, which puts the top of the whole text at
        // the anchor.
        text->m_pos.y -= whole.y + ATBASE_PAD - height / 2;
    }
}

void AtBaseLayoutDims(AtBase* text, float width, float height)
{
    if (AtBaseProject(text))
        AtBasePlace(text, width, height, AtbaseViewWidth(text));
}

void AtBaseSetPosition(AtBase* text)
{
    // Layout only stores m_pos; the frame follows it from this call on, so it comes after any
    // pushing.
    FrameSetSize(text->m_frameId, text->m_pos);
}

void AtBaseHide(AtBase* text)
{
    // The flag mirrors the frame's shown state; AtBaseProject and AgentTextAvoidUpdate rely on it,
    // so the two change together.
    text->m_flags |= AT_FLAG_HIDDEN;
    FrameShow(text->m_frameId, 0);
}

void AtBaseShow(AtBase* text)
{
    text->m_flags &= ~AT_FLAG_HIDDEN;
    FrameShow(text->m_frameId, 1);
}

void AtFloatSideStep(AtFloat* text, float margin)
{
    s_atbase.side ^= 1;
    const bool toLeft = s_atbase.side == 1;
    bool moved = false;
    for (AtFloat* e = s_floaters.Head(); e;) {
        if (e != text && AtRectOverlap(e->m_rect, text->m_rect)) {
            // To the left, one step puts the right edge on the other's left edge. To the right it
            // may take more: 100 to 150 against 120 to 170 moves by 30 to 130 to 180, then by 60
            // to 190 to 240.
            const float w = text->m_rect.right - e->m_rect.left;
            AtFloatShift(text, toLeft, w);
            moved = true;
            // The new place may cover a floater already passed, so the search starts over. The
            // direction stays the same within a call, so the text can't swing back and forth.
            e = s_floaters.Head();
            continue;
        }
        e = s_floaters.Next(e);
    }
    if (moved)
        text->m_offsetX += toLeft ? -margin : margin;
}

void AtFloatShift(AtFloat* text, bool toLeft, float amount)
{
    const float d = toLeft ? -amount : amount;
    // The offset keeps the shift for later layouts, while the rectangle and position apply it to
    // the current one.
    text->m_offsetX += d;
    text->m_rect.left += d;
    text->m_rect.right += d;
    text->m_pos.x = text->m_rect.left;
}

bool AtFloatHasRect(const AtFloat* text)
{
    const AtRect& r = text->m_rect;
    // Four zeros stand for a text without a rectangle.
    return r.left != 0 || r.right != 0 || r.bottom != 0 || r.top != 0;
}

void AtFloaterAppend(AtFloat* text)
{
    s_floaters.LinkTail(text);
}

unsigned AtFloaterCount()
{
    unsigned n = 0;
    for (AtFloat* e = s_floaters.Head(); e; e = s_floaters.Next(e))
        ++n;
    return n;
}

AtFloat* AtFloaterFirst()
{
    return s_floaters.Head();
}

unsigned AtFloaterSide()
{
    return s_atbase.side;
}

AtAvoid* AtAvoidFirst()
{
    return s_registry.Head();
}

AtAvoid* AtAvoidNext(const AtAvoid* text)
{
    return s_registry.Next(text);
}

AtAvoid* AtAvoidSortedFirst()
{
    // Runs from the lowest centre to the highest as they were before pushing, without hidden
    // texts.
    return s_sorted[s_atbase.current].Head();
}

AtAvoid* AtAvoidSortedNext(const AtAvoid* text)
{
    return s_sorted[s_atbase.current].Next(text);
}

unsigned AtAvoidCount()
{
    return s_atbase.avoidCount;
}

void AgentTextInit()
{
    // The handles must be null here, so a second start needs AgentTextDestroy in between.
    ASSERT_MSG(!s_atbase.background[0], "!s_backgroundMaterial[0]");
    ASSERT_MSG(!s_atbase.background[1], "!s_backgroundMaterial[1]");
    for (unsigned i = 0; i < 2; ++i)
        s_atbase.background[i] =
            GrBuildColorMaterialEx(ATBASE_BACKGROUND_COLORS[i], GR_MATERIAL_FLAGS_SCREEN, 0);
    ASSERT_MSG(!s_atbase.avoidCount, "!s_avoidCount");
    s_sorted[0].UnlinkAll();
    s_sorted[1].UnlinkAll();
    s_floaters.UnlinkAll();
    s_atbase.side = 0;
    AtModelNumberInit();
    AtSplineInit();
    AtPartyInit();
}

void AgentTextDestroy()
{
    for (unsigned i = 0; i < 2; ++i)
        UiCtlRelease(&s_atbase.background[i]);
    // The view's children go before the view; a text still here is taken
    // down through its frame, which frees it.
    while (AtAvoid* text = s_registry.Head()) {
        if (FrameIsValid(text->m_frameId) && !FrameIsDestroying(text->m_frameId))
            FrameDestroy(text->m_frameId);
        // Still the head if its frame was invalid or already being destroyed; unlinking it by hand
        // lets the loop end. The pointer is only compared, since the text may be freed by now.
        if (s_registry.Head() == text)
            text->m_registryLink.Unlink();
    }
    // Floaters are only taken off the list here, not destroyed.
    s_floaters.UnlinkAll();
    AtModelNumberDestroy();
    AtPartyDestroy();
}

void AgentTextAvoidUpdate()
{
    // The list switched to was emptied at the end of the previous pass, as the assertion checks.
    s_atbase.current ^= 1;
    auto& sorted = s_sorted[s_atbase.current];
    ASSERT_MSG(!sorted.Head(), "!s_sortedList->Head()");
    for (AtAvoid* text = s_registry.Head(); text; text = s_registry.Next(text)) {
        text->Layout();
        if (text->m_flags & AT_FLAG_HIDDEN) {
            // It may still be linked from the previous pass.
            text->m_sortedLink.Unlink();
            continue;
        }
        const float centre = text->m_rect.bottom + (text->m_rect.top - text->m_rect.bottom) * 0.5f;
        AtAvoid* before = sorted.Head();
        // Insertion sort by centre, lowest first. The walk stops at the first greater centre, so
        // equal ones keep their registry order: 50, 30, 50 becomes 30, first 50, second 50.
        while (
            before &&
            !(before->m_rect.bottom + (before->m_rect.top - before->m_rect.bottom) * 0.5f > centre))
            before = sorted.Next(before);
        ListLink<AtAvoid>(&sorted, text, LIST_LINK_BEFORE, before);
    }
    // Texts that were not laid out this pass (none normally) leave the old list.
    s_sorted[s_atbase.current ^ 1].UnlinkAll();

    AtAvoid* first = sorted.Head();
    if (!first)
        return;
    // The lowest text never moves; the others make way for it.
    AtBaseSetPosition(first);
    for (AtAvoid* t = sorted.Next(first); t; t = sorted.Next(t)) {
        // Everything before t already has its final place, so t alone is raised until it is clear
        // of them all.
        for (AtAvoid* a = sorted.Prev(t); a;) {
            if (AtRectOverlap(a->m_rect, t->m_rect)) {
                // Puts the bottom of t on the top of a: with a at 100 to 120 and t at 110 to 130,
                // d is 10 and t ends at 120 to 140.
                const float d = a->m_rect.top - t->m_rect.bottom;
                t->m_rect.bottom += d;
                t->m_rect.top += d;
                // m_pos moves by the same distance, which keeps the lines hanging under a name in
                // step with its box.
                t->m_pos.y += d;
                // Raised, t may now cover a text it was clear of before, so the check starts again
                // from its nearest neighbour in the list.
                a = sorted.Prev(t);
                continue;
            }
            a = sorted.Prev(a);
        }
        AtBaseSetPosition(t);
    }
}
