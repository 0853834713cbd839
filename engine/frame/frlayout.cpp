// Frame layout: an ordered list of items, each placing one child (found by its
// child code) at an edge or corner of the client area or next to a child
// placed before it. The solver keeps nine anchor regions (three columns by
// three rows) that grow as children are placed, so that centred rows and
// columns are measured symmetrically.
#include <algorithm>
#include <cmath>

#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

namespace {

// Anchor regions: 0 bottom centre, 1 bottom left, 2 bottom right, 3 centre,
// 4 centre left, 5 centre right, 6 top centre, 7 top left, 8 top right.
const unsigned REGIONS = 9;

// Collects the result of one layout pass: the nine regions and, for each child placed so far, its
// code, rectangle and anchor flags. Each item's Apply reads the earlier entries to find its
// sibling, appends its own and grows one region. FrLayoutApply runs this against the real client
// size and moves the children, while FrLayoutMeasure runs it against the largest allowed size and
// derives the needed size from the regions. The three arrays share one index, so they must grow
// together. Coordinates start at the bottom left, with y rising.
struct CLayoutState {
    CLayoutState(float w, float h);

    TArray<uint32_t> m_anchorFlags{64};
    FrameRect m_regions[REGIONS];
    float m_width;
    float m_height;
    TArray<uint32_t> m_codes{64};
    TArray<FrameRect> m_rects{16};
};

unsigned RegionRow(unsigned region)
{
    return region / 3;
}

unsigned RegionColumn(unsigned region)
{
    return region % 3; // 0 centre, 1 left, 2 right
}

// Maps anchor flags to a region. Bottom wins over top and left over right, and with neither the
// middle is used: top and left give 2 * 3 + 1 = 7, no flags give 3.
unsigned RegionOf(uint32_t anchorFlags)
{
    const unsigned row = (anchorFlags & FRAME_LAYOUT_BOTTOM) ? 0
                         : (anchorFlags & FRAME_LAYOUT_TOP)  ? 2
                                                             : 1;
    const unsigned column = (anchorFlags & FRAME_LAYOUT_LEFT)    ? 1
                            : (anchorFlags & FRAME_LAYOUT_RIGHT) ? 2
                                                                 : 0;
    return row * 3 + column;
}

// Each region starts as an empty rectangle at its anchor point, so that the later min and max
// calls grow it from there. For 200 by 100, region 8 starts at (200, 100) and region 3 at (100,
// 50).
CLayoutState::CLayoutState(float w, float h) : m_width(w), m_height(h)
{
    for (unsigned region = 0; region < REGIONS; ++region) {
        const unsigned column = RegionColumn(region);
        const unsigned row = RegionRow(region);
        const float x = column == 1 ? 0 : column == 2 ? w : w * 0.5f;
        const float y = row == 0 ? 0 : row == 2 ? h : h * 0.5f;
        m_regions[region] = FrameRect{x, y, x, y};
    }
}

// The rectangle that a region spans across its column and row.
FrameRect RegionSpan(const CLayoutState& state, unsigned region)
{
    const FrameRect* r = state.m_regions;
    FrameRect e;
    switch (RegionColumn(region)) {
    case 1:
        e.left = 0;
        e.right = std::max({r[1].right, r[4].right, r[7].right});
        break;
    case 2:
        e.left = std::min({r[2].left, r[5].left, r[8].left});
        e.right = state.m_width;
        break;
    default:
        e.left = std::min({r[0].left, r[3].left, r[6].left});
        e.right = std::max({r[0].right, r[3].right, r[6].right});
        break;
    }
    switch (RegionRow(region)) {
    case 0:
        e.bottom = 0;
        e.top = std::max({r[0].top, r[1].top, r[2].top});
        break;
    case 2:
        e.bottom = std::min({r[6].bottom, r[7].bottom, r[8].bottom});
        e.top = state.m_height;
        break;
    default:
        e.bottom = std::min({r[3].bottom, r[4].bottom, r[5].bottom});
        e.top = std::max({r[3].top, r[4].top, r[5].top});
        break;
    }
    return e;
}

// A centre region is measured as twice its farthest reach from the middle, so that it stays
// centred in the final size. With a width of 200, a region from 90 to 130 counts as 2 * 30 = 60,
// not 40.
float RegionWidth(const CLayoutState& state, unsigned region)
{
    const FrameRect& r = state.m_regions[region];
    if (RegionColumn(region) == 0) {
        const float c = state.m_width * 0.5f;
        return 2 * std::max(std::fabs(r.left - c), std::fabs(r.right - c));
    }
    return r.right - r.left;
}

float RegionHeight(const CLayoutState& state, unsigned region)
{
    const FrameRect& r = state.m_regions[region];
    if (RegionRow(region) == 1) {
        const float c = state.m_height * 0.5f;
        return 2 * std::max(std::fabs(r.bottom - c), std::fabs(r.top - c));
    }
    return r.top - r.bottom;
}

// A region needs extent in both directions to count, so one that holds only zero-sized children at
// its anchor point takes no space or gap.
bool RegionNonEmpty(const CLayoutState& state, unsigned region)
{
    const FrameRect& r = state.m_regions[region];
    return r.left < r.right && r.bottom < r.top;
}

// The extent a row (or column) of outer regions a, c and middle region b needs.
float LineExtent(const CLayoutState& state, unsigned a, unsigned b, unsigned c, bool widths,
                 float spacing)
{
    auto extent = [&](unsigned region) {
        return widths ? RegionWidth(state, region) : RegionHeight(state, region);
    };
    const unsigned outer = unsigned(RegionNonEmpty(state, a)) + unsigned(RegionNonEmpty(state, c));
    float total;
    unsigned n;
    if (!RegionNonEmpty(state, b)) {
        // Returning here also keeps n - 1 below from wrapping around.
        if (!outer)
            return 0;
        total = extent(a) + extent(c);
        n = outer;
    } else {
        // Both sides reserve the larger outer extent, or the middle would move off centre. Outer
        // regions of 20 and 30 around a middle of 60 need 60 + 2 * 30 = 120, plus two gaps.
        total = extent(b) + 2 * std::max(extent(a), extent(c));
        n = outer + 1;
    }
    return float(n - 1) * spacing + total;
}

// The gap between children is the height of text style 0, or nothing when no hook supplies it.
float SpacingUnit()
{
    const FrPartHooks* hooks = FrGetPartHooks();
    return hooks->textStyleHeight ? hooks->textStyleHeight(0) : 0.0f;
}

bool IsTopLevelChild(const Frame* child)
{
    return child && (child->styles & FRAME_STYLE_TOP_LEVEL);
}

} // namespace

// ---------------------------------------------------------------------------
// Items

class CFrLayoutItem {
public:
    // Virtual because FrLayoutDestroy deletes items through pointers to this base class.
    virtual ~CFrLayoutItem() = default;
    // Raises the measured size; the base item does nothing.
    virtual void MeasureStep(const CLayoutState&, int, FramePoint*) {}
    // Places the item's child; returns the index of the entry it appended, or
    // -1 when it was skipped. The base item must not be applied.
    virtual int Apply(CLayoutState*, Frame*, bool) { FATAL("CFrLayoutItem::Apply"); }
    virtual bool Matches(uint32_t) const { return false; }
};

namespace {

// Places one child against the client area or an earlier sibling. Its first pair serves as an
// explicit size, an offset or a size limit depending on the flags, and a zero in an explicit size
// means that the dimension is to be measured.
class CSiblingAnchorItem : public CFrLayoutItem {
public:
    CSiblingAnchorItem(uint32_t childCode, uint32_t flags, uint32_t siblingCode)
        : m_childCode(childCode), m_flags(flags), m_siblingCode(siblingCode)
    {
    }

    void MeasureStep(const CLayoutState& state, int ownIndex, FramePoint* size) override;
    int Apply(CLayoutState* state, Frame* owner, bool applyMode) override;
    bool Matches(uint32_t childCode) const override { return childCode == m_childCode; }

    // The entry of the sibling this item is placed against, or -1.
    int FindSibling(const CLayoutState& state, int ownIndex) const;

    uint32_t m_childCode;
    uint32_t m_flags;
    uint32_t m_siblingCode;
    FramePoint m_pair1{0, 0};
    FramePoint m_pair2{0, 0};
};

int CSiblingAnchorItem::FindSibling(const CLayoutState& state, int limit) const
{
    // Gives -1 when nothing has been placed yet, the same result as a failed search.
    if (m_siblingCode == FRAME_LAYOUT_PREVIOUS)
        return limit - 1;
    // Searching backwards picks the latest entry when a child code has been placed more than once.
    for (int i = limit; i--;) {
        if (state.m_codes[unsigned(i)] == m_siblingCode)
            return i;
    }
    return -1;
}

// Works out the child's size first, then its position, then records both. In apply mode it also
// moves the child; otherwise it only fills the state for measuring. A missing or skipped invisible
// child still gets an entry of zero size, so that later items can be placed against it.
int CSiblingAnchorItem::Apply(CLayoutState* state, Frame* owner, bool applyMode)
{
    const uint32_t f = m_flags;
    const float W = state->m_width;
    const float H = state->m_height;
    const float s = (f & FRAME_LAYOUT_GAP) ? SpacingUnit() : 0.0f;
    const bool parentRelative = (f & FRAME_LAYOUT_PARENT) != 0;

    Frame* child = FrRelationFindChild(owner, m_childCode);
    // A top-level child does not add to its parent's measured size, so it leaves no entry and
    // MeasureStep later ignores its -1.
    if (!applyMode && IsTopLevelChild(child))
        return -1;

    const FramePoint offset = (f & FRAME_LAYOUT_OFFSET) ? m_pair1 : FramePoint{0, 0};
    const float ox = offset.x, oy = offset.y;

    // The limit is the current count, so only children placed before this one can be found.
    const int siblingIndex = FindSibling(*state, int(state->m_codes.Count()));
    FrameRect S{0, 0, 0, 0};
    uint32_t F = 0;
    if (siblingIndex >= 0) {
        S = state->m_rects[unsigned(siblingIndex)];
        F = state->m_anchorFlags[unsigned(siblingIndex)];
        // Stretches the sibling's edge to that of its whole column or row, so the child clears
        // everything placed there and not just the sibling.
        if (f & FRAME_LAYOUT_EXTEND_SIBLING) {
            const FrameRect E = RegionSpan(*state, RegionOf(F));
            if (f & FRAME_LAYOUT_RIGHT_OF)
                S.right = E.right;
            if (f & FRAME_LAYOUT_LEFT_OF)
                S.left = E.left;
            if (f & FRAME_LAYOUT_ABOVE)
                S.top = E.top;
            if (f & FRAME_LAYOUT_BELOW)
                S.bottom = E.bottom;
        }
    }
    const bool beside = (f & (FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_LEFT_OF)) != 0;
    const bool aboveBelow = (f & (FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_BELOW)) != 0;
    const float SW = S.right - S.left;
    const float SH = S.top - S.bottom;

    // When the pair holds a limit or an offset, it must not also be taken as the size, so both
    // dimensions start as unknown.
    const bool pairIsLimit =
        (f & (FRAME_LAYOUT_AT_MOST_PAIR | FRAME_LAYOUT_AT_LEAST_PAIR | FRAME_LAYOUT_OFFSET)) != 0;
    float w = pairIsLimit ? 0 : m_pair1.x;
    float h = pairIsLimit ? 0 : m_pair1.y;

    const bool sized = child && (FrIsVisible(child) || !(f & FRAME_LAYOUT_SKIP_INVISIBLE));
    if (!sized) {
        w = h = 0;
    } else {
        float aw, ah;
        if (IsTopLevelChild(child)) {
            aw = ah = 1;
        } else if (parentRelative) {
            aw = W;
            ah = H;
        } else {
            // The available size is what remains between the child's fixed edge and the client's
            // border. When centred on the sibling, it is twice the shorter side: with W = 200 and
            // a sibling from 40 to 80, the centre is 60 and the width at most 2 * 60 = 120.
            const float cx = (S.left + S.right) * 0.5f;
            const float cy = (S.bottom + S.top) * 0.5f;
            if (f & FRAME_LAYOUT_RIGHT_OF)
                aw = W - S.right - ox - s;
            else if (f & FRAME_LAYOUT_LEFT_OF)
                aw = ox + S.left - s;
            else if (f & FRAME_LAYOUT_LEFT)
                aw = W - S.left - ox;
            else if (f & FRAME_LAYOUT_CENTER)
                aw = 2 * std::min(cx + ox, W - cx - ox);
            else if (f & FRAME_LAYOUT_RIGHT)
                aw = ox + S.right;
            else
                aw = W;
            if (f & FRAME_LAYOUT_ABOVE)
                ah = H - S.top - oy - s;
            else if (f & FRAME_LAYOUT_BELOW)
                ah = oy + S.bottom - s;
            else if (f & FRAME_LAYOUT_BOTTOM)
                ah = H - S.bottom - oy;
            else if (f & FRAME_LAYOUT_CENTER)
                ah = 2 * std::min(cy + oy, H - cy - oy);
            else if (f & FRAME_LAYOUT_TOP)
                ah = oy + S.top;
            else
                ah = H;
        }
        aw = std::min(aw, W);
        ah = std::min(ah, H);

        // Filling is left out when measuring, since a child that took all the space on offer would
        // make the parent report the maximum size.
        if (applyMode) {
            if (f & FRAME_LAYOUT_FILL_WIDTH)
                w = aw;
            if (f & FRAME_LAYOUT_FILL_HEIGHT)
                h = ah;
        }

        // Applied twice: to the space offered and, below, to the measured result, which may come
        // back smaller than the minimum.
        auto atLeast = [&](float* x, float* y) {
            if (f & FRAME_LAYOUT_AT_LEAST_PAIR) {
                *x = std::max(*x, m_pair1.x);
                *y = std::max(*y, m_pair1.y);
            }
            if (f & FRAME_LAYOUT_AT_LEAST_SIBLING) {
                if (beside)
                    *y = std::max(*y, SH);
                if (aboveBelow)
                    *x = std::max(*x, SW);
            }
        };
        // With both limits set, the first pair is the minimum and the second the maximum. A zero
        // leaves that dimension unlimited.
        if (f & FRAME_LAYOUT_AT_MOST_PAIR) {
            const FramePoint& limit = (f & FRAME_LAYOUT_AT_LEAST_PAIR) ? m_pair2 : m_pair1;
            if (limit.x)
                aw = std::min(aw, limit.x);
            if (limit.y)
                ah = std::min(ah, limit.y);
        }
        if (f & FRAME_LAYOUT_AT_MOST_SIBLING) {
            if (beside)
                ah = std::min(ah, SH);
            if (aboveBelow)
                aw = std::min(aw, SW);
        }
        // Comes after the maximums, so a minimum wins a conflict: a maximum of 50 and a minimum of
        // 80 offer 80.
        atLeast(&aw, &ah);
        // Only the dimension across the direction of placement is copied: height for a child
        // beside the sibling, width for one above or below it.
        if (f & FRAME_LAYOUT_SAME_SIZE) {
            if (beside)
                h = SH;
            if (aboveBelow)
                w = SW;
        }

        // Only unknown dimensions are taken from the child. A known one is passed on as the
        // constraint, so a child of fixed width can report the height it needs at that width.
        if (!w || !h) {
            const uint32_t childId = child->msg.m_frameId;
            const FramePoint measured =
                FrameMeasure(childId, FramePoint{w ? w : aw, h ? h : ah});
            // Measuring may destroy the child, so the id is tested and the pointer dropped. The
            // entry is still added below, with the size already measured.
            if (!FrameIsValid(childId))
                child = nullptr;
            if (!w)
                w = measured.x;
            if (!h)
                h = measured.y;
            // Marks the child as one whose own measurement decided its size here.
            if (child)
                child->styles |= FRAME_STYLE_PARENT_RELAYOUT;
        }
        atLeast(&w, &h);

        if (!applyMode) {
            if (f & FRAME_LAYOUT_NO_WIDTH)
                w = 0;
            if (f & FRAME_LAYOUT_NO_HEIGHT)
                h = 0;
        }
        // The available space is negative when a sibling leaves no room, and a filling child would
        // take that over as its size.
        w = std::max(w, 0.0f);
        h = std::max(h, 0.0f);
    }

    float x, y;
    if (parentRelative) {
        x = (f & FRAME_LAYOUT_LEFT) ? 0 : (f & FRAME_LAYOUT_RIGHT) ? W - w : (W - w) * 0.5f;
        y = (f & FRAME_LAYOUT_BOTTOM) ? 0 : (f & FRAME_LAYOUT_TOP) ? H - h : (H - h) * 0.5f;
    } else {
        // Along each axis, being beside the sibling comes before aligning with it. With neither,
        // the child follows the sibling's own anchor in F, so one placed above a right-anchored
        // sibling also sits at the right border.
        if (f & FRAME_LAYOUT_RIGHT_OF)
            x = S.right + s;
        else if (f & FRAME_LAYOUT_LEFT_OF)
            x = S.left - w - s;
        else if (f & FRAME_LAYOUT_LEFT)
            x = S.left;
        else if (f & FRAME_LAYOUT_CENTER)
            x = (S.left + S.right) * 0.5f - w * 0.5f;
        else if (f & FRAME_LAYOUT_RIGHT)
            x = S.right - w;
        else
            x = (F & FRAME_LAYOUT_LEFT) ? 0 : (F & FRAME_LAYOUT_RIGHT) ? W - w : (W - w) * 0.5f;
        if (f & FRAME_LAYOUT_ABOVE)
            y = S.top + s;
        else if (f & FRAME_LAYOUT_BELOW)
            y = S.bottom - h - s;
        else if (f & FRAME_LAYOUT_BOTTOM)
            y = S.bottom;
        else if (f & FRAME_LAYOUT_CENTER)
            y = (S.bottom + S.top) * 0.5f - h * 0.5f;
        else if (f & FRAME_LAYOUT_TOP)
            y = S.top - h;
        else
            y = (F & FRAME_LAYOUT_BOTTOM) ? 0 : (F & FRAME_LAYOUT_TOP) ? H - h : (H - h) * 0.5f;
    }
    x += ox;
    y += oy;

    // Keeps the child inside the client area. The max with 0 is outermost, so an oversized child
    // starts at the left: W = 100 and w = 120 give min(x, -20) and then 0. Popup roots may reach
    // outside.
    if (child && !(child->styles & FRAME_STYLE_POPUP_ROOT)) {
        x = std::max(0.0f, std::min(x, W - w));
        y = std::max(0.0f, std::min(y, H - h));
    }

    // A child placed against a sibling inherits its anchor, so a whole chain grows the same
    // region. If the first is at the bottom left, those to its right also widen region 1.
    const uint32_t anchor = parentRelative ? f : F;
    FrameRect& region = state->m_regions[RegionOf(anchor)];
    region.left = std::min(region.left, x);
    region.bottom = std::min(region.bottom, y);
    region.right = std::max(region.right, x + w);
    region.top = std::max(region.top, y + h);

    state->m_codes.Push(m_childCode);
    state->m_rects.Push(FrameRect{x, y, x + w, y + h});
    // The position returned by this push serves for all three arrays, which therefore need a push
    // each on every path that reaches here.
    const int index = int(state->m_anchorFlags.Push(anchor));

    if (applyMode && child)
        FrameSetRectFlags(child->msg.m_frameId, FramePoint{x, y}, FramePoint{w, h},
                          FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
    return index;
}

// Covers items tied to the client area that also name a side of a sibling. The two may lie in
// different regions, which the row and column sums do not relate, so this raises the size until
// both fit with a gap between them.
void CSiblingAnchorItem::MeasureStep(const CLayoutState& state, int ownIndex, FramePoint* size)
{
    const uint32_t f = m_flags;
    if (ownIndex < 0 || !(f & FRAME_LAYOUT_PARENT))
        return;
    const bool beside = (f & (FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_LEFT_OF)) != 0;
    const bool aboveBelow = (f & (FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_BELOW)) != 0;
    if (!beside && !aboveBelow)
        return;
    const int siblingIndex = FindSibling(state, ownIndex);
    ASSERT_MSG(siblingIndex >= 0 && unsigned(siblingIndex) < state.m_anchorFlags.Count(),
               "siblingIndex < state.anchorFlags.Count()");
    const unsigned c = RegionOf(state.m_anchorFlags[unsigned(siblingIndex)]);
    const unsigned d = RegionOf(state.m_anchorFlags[unsigned(ownIndex)]);
    const float s = SpacingUnit();
    if (beside) {
        const float wc = RegionWidth(state, c);
        const float wd = RegionWidth(state, d);
        float total;
        // If either one is centred, the room beside it is needed on both sides. With wc = 30, wd =
        // 40 and a gap of 5, a centred d needs 2 * 35 + 40 = 110, while two outer regions need 30
        // + 40 + 5 = 75.
        if (RegionColumn(d) == 0)
            total = 2 * (wc + s) + wd;
        else if (RegionColumn(c) == 0)
            total = 2 * (wd + s) + wc;
        else
            total = wc + wd + s;
        size->x = std::max(size->x, total);
    }
    if (aboveBelow) {
        const float hc = RegionHeight(state, c);
        const float hd = RegionHeight(state, d);
        float total;
        if (RegionRow(d) == 1)
            total = 2 * (hc + s) + hd;
        else if (RegionRow(c) == 1)
            total = 2 * (hd + s) + hc;
        else
            total = hc + hd + s;
        size->y = std::max(size->y, total);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The layout part

CFrLayout::~CFrLayout()
{
    // The layout owns its items but does not free them here, so FrLayoutDestroy must have run
    // first.
    ASSERT(!m_items.Count());
}

void FrLayoutDestroy(Frame* frame)
{
    TArray<CFrLayoutItem*>& items = frame->layout.m_items;
    while (items.Count())
        MEM_DELETE(items.Pop());
    items.Clear();
}

// Appends an item to the frame's list, which owns it from then on. Order matters, because an item
// can refer only to children placed before it.
void FrameSetLayoutItem(uint32_t frameId, uint32_t childCode, uint32_t flags, uint32_t siblingCode)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    // The first item has no earlier sibling, so it is always tied to the client area.
    if (!frame->layout.m_items.Count())
        flags |= FRAME_LAYOUT_PARENT;
    CFrLayoutItem* item = MEM_NEW(CSiblingAnchorItem, childCode, flags, siblingCode);
    frame->layout.m_items.Push(item);
    FrameUpdateRect(frameId);
    // Updating the rectangle may destroy the frame, so it is queued only if its id is still valid.
    if (FrameIsValid(frameId))
        FrRectQueue(frame, false);
}

void FrLayoutApply(Frame* frame, FramePoint clientSize)
{
    const unsigned count = frame->layout.m_items.Count();
    if (!count)
        return;
    const uint32_t frameId = frame->msg.m_frameId;
    CLayoutState state(clientSize.x, clientSize.y);
    // The count is fixed at the start, so items added during the pass wait for the next one. The
    // frame and the current count are tested before each step, since placing a child can destroy
    // the frame or shorten its list.
    for (unsigned i = 0; i < count && FrameIsValid(frameId) && i < frame->layout.m_items.Count();
         ++i)
        frame->layout.m_items[i]->Apply(&state, frame, true);
}

// Returns the size the frame needs for its children, or zero without items or when the frame is
// destroyed on the way. Children are placed in an area of maxSize without being moved.
FramePoint FrLayoutMeasure(Frame* frame, FramePoint maxSize)
{
    const unsigned count = frame->layout.m_items.Count();
    if (!count)
        return FramePoint{0, 0};
    const uint32_t frameId = frame->msg.m_frameId;
    CLayoutState state(maxSize.x, maxSize.y);
    TArray<int> entries{16};
    for (unsigned i = 0; i < count && FrameIsValid(frameId); ++i)
        entries.Push(frame->layout.m_items[i]->Apply(&state, frame, false));
    if (!FrameIsValid(frameId))
        return FramePoint{0, 0};

    // Width is the largest need among the three rows and height the largest among the three
    // columns.
    const float s = SpacingUnit();
    FramePoint size;
    size.x = std::max({LineExtent(state, 1, 0, 2, true, s), LineExtent(state, 4, 3, 5, true, s),
                       LineExtent(state, 7, 6, 8, true, s)});
    size.y = std::max({LineExtent(state, 1, 4, 7, false, s), LineExtent(state, 0, 3, 6, false, s),
                       LineExtent(state, 2, 5, 8, false, s)});
    // A second loop is needed because MeasureStep reads region sizes, which are final only once
    // every item has been placed. The entries array maps each item to its index in the state, as
    // skipped items make the two differ.
    for (unsigned i = 0; i < entries.Count(); ++i)
        frame->layout.m_items[i]->MeasureStep(state, entries[i], &size);
    return size;
}
