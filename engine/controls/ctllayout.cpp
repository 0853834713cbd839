// Layout of child frames in nested rows and columns.
#include "engine/controls/ctllayout.h"

#include <algorithm>
#include <new>

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/blockpool.h"

namespace Ui {

namespace {

// Stands in for "no limit" on an axis: SetDims puts it in place of a zero maximum, and Measure in
// place of a maximum that is zero or negative, so the arithmetic needs no special case for an open
// axis.
const float UNBOUNDED = 100000.0f;
const uint32_t CONSUME = CLayout::CONSUME_H | CLayout::CONSUME_V;

// Shared by every CLayout. Nodes are constructed in its blocks by Push and handed back by Clear,
// so they must never be freed with delete.
CBlockPool s_nodePool;

// The y axis points up, so top is the larger value. A rectangle of zero width or height still
// counts as valid, which lets a used-up remainder pass the asserts.
bool RectIsValid(const FrameRect& r)
{
    return r.left <= r.right && r.bottom <= r.top;
}

// Turns the place codes into flags: 0 is left or top, 1 centred, 2 right or bottom, 3 fill. One
// CENTER bit serves both axes, so it means "centred on whichever axis has no other flag". For
// example (0, 1, true) gives LEFT | CENTER | CONSUME_H: at the left, centred vertically, using up
// width only.
uint32_t PlaceFlags(unsigned hPlace, unsigned vPlace, bool consume)
{
    uint32_t flags = 0;
    switch (hPlace) {
        case 0:
            flags |= CLayout::LEFT;
            break;
        case 1:
            flags |= CLayout::CENTER;
            break;
        case 2:
            flags |= CLayout::RIGHT;
            break;
        case 3:
            flags |= CLayout::FILL_H;
            break;
            DEFAULT_FATAL(hPlace);
    }
    switch (vPlace) {
        case 0:
            flags |= CLayout::TOP;
            break;
        case 1:
            flags |= CLayout::CENTER;
            break;
        case 2:
            flags |= CLayout::BOTTOM;
            break;
        case 3:
            flags |= CLayout::FILL_V;
            break;
        default:
            ErrAssert("No valid case for switch variable 'hPlace'", __FILE__, __LINE__);
    }
    // A centred axis gets no consume bit, because a node in the middle leaves no single remaining
    // rectangle for its siblings.
    if (consume) {
        if (hPlace != 1)
            flags |= CLayout::CONSUME_H;
        if (vPlace != 1)
            flags |= CLayout::CONSUME_V;
    }
    return flags;
}

// Each axis needs a placement, and an axis can't have two opposite edges or an edge together with
// fill. CENTER is allowed beside an edge or a fill, since it then speaks for the other axis.
void CheckFlags(uint32_t marginFlags)
{
    using L = CLayout;
    ASSERT_MSG(marginFlags & L::HORIZONTAL_MASK, "marginFlags & HORIZONTAL_MASK");
    ASSERT_MSG(marginFlags & L::VERTICAL_MASK, "marginFlags & VERTICAL_MASK");
    ASSERT_MSG(!((marginFlags & L::LEFT) && (marginFlags & L::RIGHT)),
               "!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
    ASSERT_MSG(!((marginFlags & L::BOTTOM) && (marginFlags & L::TOP)),
               "!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))");
    ASSERT_MSG(!((marginFlags & L::FILL_H) && (marginFlags & (L::LEFT | L::RIGHT))),
               "!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))");
    ASSERT_MSG(!((marginFlags & L::FILL_V) && (marginFlags & (L::BOTTOM | L::TOP))),
               "!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))");
}

// The node's flags as its parent allows them.
uint32_t EffectiveFlags(uint32_t flags, uint32_t allowance)
{
    // A node centred on both axes consumes nothing, whatever its parent allows.
    if ((flags & ~CONSUME) == CLayout::CENTER)
        return CLayout::CENTER;
    // Only the consume bit of the parent's own direction survives. In a row, LEFT | TOP |
    // CONSUME_H | CONSUME_V becomes LEFT | TOP | CONSUME_H, so the child uses up width but leaves
    // the full height to its siblings.
    return flags & ~(CONSUME & ~allowance);
}

} // namespace

// Each call replaces the previous limit, so a node has a maximum, a minimum or an exact size, not
// a mix. The keep-space bit shares the same byte and is carried over.
CLayout::SizeNode* CLayout::SizeNode::SetDims(FramePoint dims, unsigned dimsType)
{
    switch (dimsType) {
        case DIMS_MAX:
            // A zero maximum means no limit on that axis. For the minimum and exact types the zero
            // is stored as it is and later read as "not set".
            m_dims = FramePoint{dims.x == 0 ? UNBOUNDED : dims.x, dims.y == 0 ? UNBOUNDED : dims.y};
            m_dimsFlags = uint8_t((m_dimsFlags & DIMS_FLAG_KEEP_SPACE) | DIMS_FLAG_MAX);
            break;
        case DIMS_MIN:
            m_dims = dims;
            m_dimsFlags = uint8_t((m_dimsFlags & DIMS_FLAG_KEEP_SPACE) | DIMS_FLAG_MIN);
            break;
        case DIMS_EXACT:
            m_dims = dims;
            m_dimsFlags = uint8_t((m_dimsFlags & DIMS_FLAG_KEEP_SPACE) | DIMS_FLAG_EXACT);
            break;
            DEFAULT_FATAL(dimsType);
    }
    return this;
}

CLayout::SizeNode* CLayout::SizeNode::SetPadding(float left, float bottom, float right, float top)
{
    m_padding = FrameRect{left, bottom, right, top};
    return this;
}

// With the bit set, IsVisible accepts a hidden frame, so it is still measured and placed and its
// siblings don't move when it is hidden.
CLayout::SizeNode* CLayout::SizeNode::SetKeepSpace(bool keep)
{
    if (keep)
        m_dimsFlags |= DIMS_FLAG_KEEP_SPACE;
    else
        m_dimsFlags &= uint8_t(~DIMS_FLAG_KEEP_SPACE);
    return this;
}

CLayout::CLayout() = default;

CLayout::~CLayout()
{
    Clear();
    m_nodes.Clear();
}

void CLayout::Clear()
{
    for (unsigned i = 0; i < m_nodes.Count(); ++i) {
        // Null entries are the group ends pushed by End and own no block. The destructor is called
        // by hand because the node was built with placement new.
        if (SizeNode* node = m_nodes[i]) {
            node->~SizeNode();
            BlockPoolFree(&s_nodePool, node);
        }
    }
    m_nodes.SetCount(0);
}

// Appends to a flat list in which a group is followed by its children and then by a null. The
// layout owns the node; the returned pointer is for setting limits and padding, and dangles after
// Clear.
CLayout::SizeNode* CLayout::Push(uint32_t nodeType, uint32_t flags)
{
    // Only the first node may come without flags: it is the root, which then spreads over the
    // whole rectangle given to Apply. Any later node must say where it sits in its parent.
    if (flags || m_nodes.Count())
        CheckFlags(flags);
    void* block = BlockPoolAlloc(&s_nodePool, sizeof(SizeNode), "Ui::CLayout::SizeNode");
    SizeNode* node = new (block) SizeNode;
    node->m_nodeType = nodeType;
    node->m_marginFlags = flags;
    node->SetDims(FramePoint{0, 0}, DIMS_MAX);
    m_nodes.Push(node);
    return node;
}

CLayout::SizeNode* CLayout::BeginColumn(unsigned hPlace, unsigned vPlace, bool consume)
{
    return Push(CODE_COLUMN, PlaceFlags(hPlace, vPlace, consume));
}

CLayout::SizeNode* CLayout::BeginRow(unsigned hPlace, unsigned vPlace, bool consume)
{
    return Push(CODE_ROW, PlaceFlags(hPlace, vPlace, consume));
}

// For the root only; once the list holds a node, the empty flags fail the checks in Push. The same
// goes for the row version.
CLayout::SizeNode* CLayout::BeginColumn()
{
    return Push(CODE_COLUMN, 0);
}

CLayout::SizeNode* CLayout::BeginRow()
{
    return Push(CODE_ROW, 0);
}

CLayout::SizeNode* CLayout::AddFrame(uint32_t childCode, unsigned hPlace, unsigned vPlace,
                                     bool consume)
{
    // A frame can't be the root, because the walk has to finish on the null that closes a group.
    ASSERT_MSG(m_nodes.Count() != 0, "m_nodes.Count() != 0");
    SizeNode* node = Push(CODE_FRAME, PlaceFlags(hPlace, vPlace, consume));
    node->m_code = childCode;
    return node;
}

// The same spacer works in either direction, as the parent's allowance later picks the axis.
// AddFixed(8, 0, 0) is 8 wide in a row and 8 high in a column. Filling is refused because a spacer
// has a fixed amount.
CLayout::SizeNode* CLayout::AddFixed(float amount, unsigned hPlace, unsigned vPlace)
{
    uint32_t flags = PlaceFlags(hPlace, vPlace, true);
    if (flags & (LEFT | RIGHT))
        flags |= CONSUME_H;
    if (flags & (BOTTOM | TOP))
        flags |= CONSUME_V;
    ASSERT_MSG(flags, "marginFlags");
    ASSERT_MSG(!(flags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    SizeNode* node = Push(CODE_SPACE, flags);
    node->m_amount = amount;
    return node;
}

// Closes the innermost open group. Each Begin call needs one End, the root included; a missing one
// makes the walk run off the list, and a surplus one is caught by CheckDone.
void CLayout::End()
{
    ASSERT_MSG(m_nodes.Count(), "m_nodes.Count()");
    m_nodes.Push(nullptr);
}

// Drops the placement on an axis the spacer doesn't consume, so that it takes space along its
// parent's direction only.
uint32_t CLayout::FilterSpacerFlags(uint32_t flags)
{
    if (!(flags & CONSUME_H))
        flags &= ~HORIZONTAL_MASK;
    if (!(flags & CONSUME_V))
        flags &= ~VERTICAL_MASK;
    return flags;
}

// Groups and spacers always count as visible, even a group whose frames are all hidden. A frame
// whose child doesn't exist counts as hidden, even with keep-space set.
bool CLayout::IsVisible(const SizeNode* node) const
{
    if (node->m_nodeType != CODE_FRAME)
        return true;
    const uint32_t child = FrameGetChild(m_frameId, node->m_code);
    return child && (FrameIsShown(child) || (node->m_dimsFlags & SizeNode::DIMS_FLAG_KEEP_SPACE));
}

// After a full walk the index must rest on the root's closing null, and that must be the last
// entry. Nodes added after the root was closed would otherwise be silently ignored.
void CLayout::CheckDone(unsigned index) const
{
    ASSERT_MSG(index == m_nodes.Count() - 1, "index == m_nodes.Count() - 1");
    ASSERT_MSG(m_nodes[m_nodes.Count() - 1] == nullptr, "*m_nodes.Top() == NULL");
}

// Walks a group's children from the group's index to its closing null (where
// the index is left) and adds up their sizes within `local`.
FramePoint CLayout::MeasureChildren(unsigned* index, const SizeNode* group, FramePoint local)
{
    const bool row = group->m_nodeType == CODE_ROW;
    const uint32_t allowance = row ? CONSUME_H : CONSUME_V;
    FramePoint result{0, 0};
    for (++*index;; ++*index) {
        ASSERT_MSG(*index < m_nodes.Count(), "node == NULL");
        const SizeNode* node = m_nodes[*index];
        if (!node)
            break;
        // For a nested group this moves the index on to that group's null, so the loop's increment
        // continues with the next sibling.
        FramePoint size = MeasureNode(index, local, allowance);
        // Clamping to what is left keeps the remainder from going negative. In a row 100 wide,
        // consuming children of 40 and 70 are offered 100 and then 60; the second is cut to 60 and
        // the total is 100.
        size.x = std::min(size.x, local.x);
        size.y = std::min(size.y, local.y);
        if (row) {
            ASSERT_MSG(node->m_marginFlags & HORIZONTAL_MASK,
                       "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
            if (node->m_marginFlags & CONSUME_H) {
                result.x += size.x;
                local.x -= size.x;
                ASSERT_MSG(local.x >= 0.0f, "localMaxDims.x >= 0.0f");
            } else {
                // A child that doesn't consume lies over its siblings, so it only raises the total
                // when it is larger than the sum so far.
                result.x = std::max(result.x, size.x);
            }
            result.y = std::max(result.y, size.y);
        } else {
            ASSERT_MSG(node->m_marginFlags & VERTICAL_MASK,
                       "node->m_marginFlags.TestBits(VERTICAL_MASK)");
            if (node->m_marginFlags & CONSUME_V) {
                result.y += size.y;
                local.y -= size.y;
                ASSERT_MSG(local.y >= 0.0f, "localMaxDims.y >= 0.0f");
            } else {
                result.y = std::max(result.y, size.y);
            }
            result.x = std::max(result.x, size.x);
        }
    }
    return result;
}

// Returns the node's size with padding, given the space its parent has left. For a group the index
// ends on the closing null; for other nodes it stays put. Nothing in the nodes is changed.
FramePoint CLayout::MeasureNode(unsigned* index, FramePoint maxDims, uint32_t allowance)
{
    const SizeNode* node = m_nodes[*index];
    FramePoint local = maxDims;
    const bool isMax = (node->m_dimsFlags & SizeNode::DIMS_FLAG_MAX) != 0;
    const bool isMin = (node->m_dimsFlags & SizeNode::DIMS_FLAG_MIN) != 0;
    const bool isExact = (node->m_dimsFlags & SizeNode::DIMS_FLAG_EXACT) != 0;
    if (isMax) {
        // A maximum includes the padding: it is applied before the padding is taken off, so a
        // maximum of 50 with 5 on either side leaves 40 for the content. Exact and minimum sizes
        // exclude it, and an exact 50 measures 60.
        local.x = std::min(local.x, node->m_dims.x);
        local.y = std::min(local.y, node->m_dims.y);
    }
    bool skipQuery = false;
    if (isExact) {
        const bool w = node->m_dims.x != 0;
        const bool h = node->m_dims.y != 0;
        // With both axes given there is nothing to ask the content. With only one, the content is
        // still measured, since its other side may depend on the given one.
        if (w && h)
            skipQuery = true;
        else if (w)
            local.x = node->m_dims.x;
        else if (h)
            local.y = node->m_dims.y;
    }
    const float padH = node->m_padding.left + node->m_padding.right;
    const float padV = node->m_padding.bottom + node->m_padding.top;
    local.x = std::max(local.x - padH, 0.0f);
    local.y = std::max(local.y - padV, 0.0f);
    const bool visible = IsVisible(node);
    FramePoint result{0, 0};
    switch (node->m_nodeType) {
        case CODE_COLUMN:
        case CODE_ROW:
            if (skipQuery) {
                // The size is given: the children are passed over.
                unsigned depth = 0;
                // The index must still reach this group's own null. The loop starts on the group
                // itself, which makes the depth 1. For column, frame, row, null, null the depth
                // runs 1, 1, 2, 1, 0 and the walk stops on the last null.
                for (;; ++*index) {
                    ASSERT_MSG(*index < m_nodes.Count(), "node == NULL");
                    const SizeNode* n = m_nodes[*index];
                    if (n && (n->m_nodeType == CODE_COLUMN || n->m_nodeType == CODE_ROW))
                        ++depth;
                    else if (!n && --depth == 0)
                        break;
                }
            } else {
                result = MeasureChildren(index, node, local);
            }
            break;
        case CODE_FRAME:
            // A hidden frame keeps a zero size here, and the block after the switch gives it
            // neither limits nor padding, so it leaves no gap.
            if (!skipQuery && visible)
                result = FrameMeasure(FrameGetChild(m_frameId, node->m_code), local);
            break;
        case CODE_SPACE: {
            ASSERT_MSG(!skipQuery, "!skipQuery");
            // For LEFT | TOP with both consume bits in a row, the allowance removes CONSUME_V and
            // the filter then removes TOP, which leaves the width. In a column the height is left
            // instead.
            const uint32_t flags = FilterSpacerFlags(node->m_marginFlags & (~CONSUME | allowance));
            if (flags & (LEFT | RIGHT))
                result.x = node->m_amount;
            else if (flags & (BOTTOM | TOP))
                result.y = node->m_amount;
            break;
        }
        default:
            break;
    }
    if (visible) {
        if (isExact) {
            if (node->m_dims.x != 0)
                result.x = node->m_dims.x;
            if (node->m_dims.y != 0)
                result.y = node->m_dims.y;
        } else if (isMin) {
            if (node->m_dims.x != 0)
                result.x = std::max(result.x, node->m_dims.x);
            if (node->m_dims.y != 0)
                result.y = std::max(result.y, node->m_dims.y);
        }
        result.x += padH;
        result.y += padV;
    }
    // Nothing remained for the content, so the node reports just what it was offered. With 10
    // offered and padding of 6 on either side the answer is 10, not 12.
    if (local.x == 0)
        result.x = maxDims.x;
    if (local.y == 0)
        result.y = maxDims.y;
    return result;
}

// Places one node inside the parent's free rectangle and writes back what is left of it for the
// next sibling. The order of the list is therefore the order in which space is handed out. The
// index moves as in MeasureNode.
void CLayout::ApplyNode(unsigned* index, FrameRect* margins, uint32_t allowance)
{
    const SizeNode* node = m_nodes[*index];
    ASSERT_MSG(RectIsValid(*margins), "MathRectIsValid(margins)");
    FrameRect local = *margins;
    FramePoint avail{local.right - local.left, local.top - local.bottom};
    const bool isMax = (node->m_dimsFlags & SizeNode::DIMS_FLAG_MAX) != 0;
    const bool isMin = (node->m_dimsFlags & SizeNode::DIMS_FLAG_MIN) != 0;
    const bool isExact = (node->m_dimsFlags & SizeNode::DIMS_FLAG_EXACT) != 0;
    if (isMax) {
        avail.x = std::min(avail.x, node->m_dims.x);
        avail.y = std::min(avail.y, node->m_dims.y);
    }
    const uint32_t flags = EffectiveFlags(node->m_marginFlags, allowance);
    const FrameRect& pad = node->m_padding;
    const float padH = pad.left + pad.right;
    const float padV = pad.bottom + pad.top;
    const bool visible = IsVisible(node);
    if (visible) {
        // For an edge placement only the padding next to that edge goes in now; the far side
        // follows after the node has consumed its space. With left 4, right 6 and a width of 20,
        // the node covers 4 to 24 and the next sibling starts at 30.
        if (flags & LEFT)
            FrameMarginsInset(pad.left, FRAME_MARGINS_LEFT, &local);
        else if (flags & RIGHT)
            FrameMarginsInset(pad.right, FRAME_MARGINS_RIGHT, &local);
        else if (flags & (CENTER | FILL_H)) {
            FrameMarginsInset(pad.left, FRAME_MARGINS_LEFT, &local);
            FrameMarginsInset(pad.right, FRAME_MARGINS_RIGHT, &local);
        }
        if (flags & BOTTOM)
            FrameMarginsInset(pad.bottom, FRAME_MARGINS_BOTTOM, &local);
        else if (flags & TOP)
            FrameMarginsInset(pad.top, FRAME_MARGINS_TOP, &local);
        else if (flags & (CENTER | FILL_V)) {
            FrameMarginsInset(pad.bottom, FRAME_MARGINS_BOTTOM, &local);
            FrameMarginsInset(pad.top, FRAME_MARGINS_TOP, &local);
        }
    }
    switch (node->m_nodeType) {
        case CODE_COLUMN:
        case CODE_ROW: {
            const bool row = node->m_nodeType == CODE_ROW;
            unsigned walk = *index;
            // A group has to know its children's total before it can be aligned. The walk uses a
            // copy of the index because the children are visited again below to be placed. Each
            // enclosing group repeats this, so deep nesting costs repeated frame measuring.
            const FramePoint size = MeasureChildren(
                &walk, node,
                FramePoint{std::max(avail.x - padH, 0.0f), std::max(avail.y - padV, 0.0f)});
            // On a filled axis, or for a root without flags, the group keeps all of the local
            // rectangle. On other axes it shrinks to its content, limited so that it can't stick
            // out.
            FrameRect fixed = local;
            const float w = std::min(size.x, local.right - local.left);
            const float h = std::min(size.y, local.top - local.bottom);
            if (flags & BOTTOM)
                fixed.top = fixed.bottom + h;
            else if (flags & TOP)
                fixed.bottom = fixed.top - h;
            else if ((flags & CENTER) && !(flags & VERTICAL_MASK & ~CENTER)) {
                fixed.bottom = (local.bottom + local.top - h) * 0.5f;
                fixed.top = fixed.bottom + h;
            }
            if (flags & LEFT)
                fixed.right = fixed.left + w;
            else if (flags & RIGHT)
                fixed.left = fixed.right - w;
            else if ((flags & CENTER) && !(flags & HORIZONTAL_MASK & ~CENTER)) {
                fixed.left = (local.left + local.right - w) * 0.5f;
                fixed.right = fixed.left + w;
            }
            ASSERT_MSG(RectIsValid(fixed), "MathRectIsValid(fixedRect)");
            const uint32_t childAllowance = row ? CONSUME_H : CONSUME_V;
            // Children eat into this copy. What they leave over isn't given to the group's
            // siblings, which lose the group's whole extent instead.
            FrameRect inner = fixed;
            for (++*index;; ++*index) {
                ASSERT_MSG(*index < m_nodes.Count(), "node == NULL");
                const SizeNode* child = m_nodes[*index];
                if (!child)
                    break;
                ASSERT_MSG(!row || (child->m_marginFlags & HORIZONTAL_MASK),
                           "thisNode->m_nodeType != CODE_ROW || "
                           "IS_TRUE(node->m_marginFlags & HORIZONTAL_MASK)");
                ASSERT_MSG(row || (child->m_marginFlags & VERTICAL_MASK),
                           "thisNode->m_nodeType != CODE_COLUMN || "
                           "IS_TRUE(node->m_marginFlags & VERTICAL_MASK)");
                ApplyNode(index, &inner, childAllowance);
            }
            // The allowance leaves at most one consume bit, so one branch is enough. A filling
            // group takes nothing off, so siblings listed after it are still given the area it
            // covers; it belongs after those placed at an edge.
            if ((flags & CONSUME_V) && (flags & (BOTTOM | TOP)))
                FrameMarginsInset(fixed.top - fixed.bottom,
                                  (flags & BOTTOM) ? FRAME_MARGINS_BOTTOM : FRAME_MARGINS_TOP,
                                  &local);
            else if ((flags & CONSUME_H) && (flags & (LEFT | RIGHT)))
                FrameMarginsInset(fixed.right - fixed.left,
                                  (flags & LEFT) ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT,
                                  &local);
            break;
        }
        case CODE_FRAME: {
            if (!visible)
                break;
            FrameMarginsParams params;
            if (node->m_dims.x != 0) {
                // Filling wins over an exact size: the frame then gets no constraint on that axis.
                if (isExact && !(flags & FILL_H)) {
                    params.inputMask |= FrameMarginsParams::WIDTH_EXACT;
                    params.width = node->m_dims.x;
                } else if (isMin) {
                    params.inputMask |= FrameMarginsParams::WIDTH_AT_LEAST;
                    params.width = node->m_dims.x;
                } else if (!isExact) {
                    params.inputMask |= FrameMarginsParams::WIDTH_AT_MOST;
                    // The maximum includes the padding, which is already outside the frame, so 50
                    // with 10 of padding allows the frame 40.
                    params.width = std::max(node->m_dims.x - padH, 0.0f);
                }
            }
            if (node->m_dims.y != 0) {
                if (isExact && !(flags & FILL_V)) {
                    params.inputMask |= FrameMarginsParams::HEIGHT_EXACT;
                    params.height = node->m_dims.y;
                } else if (isMin) {
                    params.inputMask |= FrameMarginsParams::HEIGHT_AT_LEAST;
                    params.height = node->m_dims.y;
                } else if (!isExact) {
                    params.inputMask |= FrameMarginsParams::HEIGHT_AT_MOST;
                    params.height = std::max(node->m_dims.y - padV, 0.0f);
                }
            }
            // The local rectangle is passed by address, and its state after the call is what the
            // siblings' remainder is built from.
            FramePlace(FrameGetChild(m_frameId, node->m_code), flags, &local, &params);
            break;
        }
        case CODE_SPACE: {
            const uint32_t edges = FilterSpacerFlags(flags) & FRAME_MARGINS_EDGE_FLAGS;
            if (edges)
                FrameMarginsInset(node->m_amount, edges, &local);
            break;
        }
        default:
            break;
    }
    if (visible) {
        if (flags & CONSUME_H) {
            if (flags & LEFT)
                FrameMarginsInset(pad.right, FRAME_MARGINS_LEFT, &local);
            else if (flags & RIGHT)
                FrameMarginsInset(pad.left, FRAME_MARGINS_RIGHT, &local);
        } else if (padH != 0) {
            // The node didn't consume this axis, so its padding must not narrow the space of the
            // siblings; the parent's original edges are put back.
            local.left = margins->left;
            local.right = margins->right;
        }
        if (flags & CONSUME_V) {
            if (flags & BOTTOM)
                FrameMarginsInset(pad.top, FRAME_MARGINS_BOTTOM, &local);
            else if (flags & TOP)
                FrameMarginsInset(pad.bottom, FRAME_MARGINS_TOP, &local);
        } else if (padV != 0) {
            local.bottom = margins->bottom;
            local.top = margins->top;
        }
    }
    ASSERT_MSG(RectIsValid(local), "MathRectIsValid(localMargins)");
    *margins = local;
}

// Places the frames inside the rectangle, which itself isn't changed. The frame id must be set and
// all groups closed before the call. The nodes are only read, so the same list can be applied
// again, for instance after a resize.
void CLayout::Apply(const FrameRect& rect)
{
    if (!m_nodes.Count())
        return;
    ASSERT_MSG(m_frameId, "m_frameId");
    FrameRect margins = rect;
    unsigned index = 0;
    // The root is treated like a child of a column, here and in Measure, so that both resolve its
    // flags alike.
    ApplyNode(&index, &margins, CONSUME_V);
    CheckDone(index);
}

FramePoint CLayout::Measure(FramePoint maxDims)
{
    if (!m_nodes.Count())
        return FramePoint{0, 0};
    ASSERT_MSG(m_frameId, "m_frameId");
    if (maxDims.x <= 0)
        maxDims.x = UNBOUNDED;
    if (maxDims.y <= 0)
        maxDims.y = UNBOUNDED;
    unsigned index = 0;
    const FramePoint size = MeasureNode(&index, maxDims, CONSUME_V);
    CheckDone(index);
    return size;
}

} // namespace Ui
