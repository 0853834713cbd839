// Frame relations: parent, child code and name, the sibling and depth orders
// of the children, the tables that find a child by code or by name, and the
// popups and overlays that are drawn above the ordinary tree.
#include "base/rtl/rtlstr.h"
#include "engine/frame/frparts.h"

namespace {

// A frame of the popup or the overlay table.
struct CFrTopLevelNode {
    // Not owned. The node only points at the relation inside a Frame, so it must be deleted before
    // that frame goes away; FrRelationDestroy asserts that neither table still holds one.
    CFrRelation* m_relation;
    CHashLink m_hashLink;
};

// These tables link the relations themselves through m_codeLink and m_nameLink, so one frame can
// sit in both at once. Popups and overlays use separately allocated nodes instead.
typedef THashTable<CFrRelation, CFrRelation::Key> CRelationTable;
typedef THashTable<CFrTopLevelNode, CFrRelation::Key> CTopLevelTable;

// Every frame by (parent, child code); equal keys stay in creation order.
CRelationTable s_codeTable(LINK_OFFSET(CFrRelation, m_codeLink));
// Named frames by (parent, name hash); one frame per key.
CRelationTable s_nameTable(LINK_OFFSET(CFrRelation, m_nameLink));
// The popup order: bottom popup first, the top (active) one last.
CTopLevelTable s_popupTable(LINK_OFFSET(CFrTopLevelNode, m_hashLink));
// Nothing in this file reorders the overlays, unlike the popups.
CTopLevelTable s_overlayTable(LINK_OFFSET(CFrTopLevelNode, m_hashLink));

uint32_t HashKey(const CFrRelation::Key& key)
{
    // The two fields cover 12 bytes, but alignment usually pads the struct to 16. Hashing
    // sizeof(bytes) would take in the padding, whose content is not fixed, and equal keys could
    // then hash differently.
    struct {
        uint64_t parent;
        uint32_t value;
    } bytes{uint64_t(uintptr_t(key.m_parent)), key.m_value};
    return HashBuffer(&bytes, sizeof(bytes.parent) + sizeof(bytes.value));
}

uint32_t HashPointer(const CFrRelation* relation)
{
    // Hashes the address itself, not the relation behind it, so the hash stays valid while the
    // frame's order, name or children change.
    uint64_t value = uint64_t(uintptr_t(relation));
    return HashBuffer(&value, sizeof(value));
}

// The flag must match the table: true for s_nameTable, false for s_codeTable. The hash only
// narrows the search, as different keys can share one, so parent and value are both compared.
CFrRelation* FindByKey(const CRelationTable& table, const CFrRelation::Key& key, bool byName)
{
    return table.FindIf(HashKey(key), [&](const CFrRelation* rel) {
        const CFrRelation::Key& k = byName ? rel->m_keyName : rel->m_keyCode;
        return k.m_parent == key.m_parent && k.m_value == key.m_value;
    });
}

CFrTopLevelNode* FindTopLevel(const CTopLevelTable& table, const CFrRelation* relation)
{
    return table.FindIf(HashPointer(relation), [&](const CFrTopLevelNode* node) {
        return node->m_relation == relation;
    });
}

void AddTopLevel(CTopLevelTable* table, CFrRelation* relation)
{
    auto* node = MEM_NEW(CFrTopLevelNode);
    node->m_relation = relation;
    table->Add(node, HashPointer(relation));
}

// The node has to leave the table before it is freed, because the table is linked through the
// node's own m_hashLink.
void DeleteTopLevel(CTopLevelTable* table, CFrTopLevelNode* node)
{
    table->Remove(node);
    MEM_DELETE(node);
}

// Moves a popup node within the popup order.
void MovePopup(CFrTopLevelNode* node, unsigned linkType, CFrTopLevelNode* existing)
{
    // Only the full list, which carries the popup order, is relinked. The hash depends on the
    // relation's address alone, so the node needs no rehash after a move.
    ListLinkBase(&s_popupTable.m_fullList, node, linkType, existing);
}

bool IsSpecialChild(const CFrRelation* relation, uint32_t code)
{
    // The code alone is not enough: the frame must also be a direct child of a parentless frame. A
    // deeper frame that happens to use the same child code is treated as an ordinary popup.
    return relation->m_keyCode.m_value == code && relation->GetParent() &&
           !relation->GetParent()->GetParent();
}

bool IsTooltip(const CFrTopLevelNode* node)
{
    return IsSpecialChild(node->m_relation, FRAME_CODE_TOOLTIP);
}

bool IsDrag(const CFrTopLevelNode* node)
{
    return IsSpecialChild(node->m_relation, FRAME_CODE_DRAG);
}

// The flag, 0 or 1, travels in the message's pointer argument. The receiver must read it as a
// number and never dereference it.
void SendActivate(CFrTopLevelNode* node, uintptr_t active)
{
    Frame* frame = node->m_relation->m_frame;
    frame->msg.Send(FRAME_MSG_POPUP_ACTIVATE, reinterpret_cast<void*>(active), nullptr);
}

// The first real frame from `rel` on in a list, walking forward or backward.
CFrRelation* SkipMarkers(const TList<CFrRelation>& list, CFrRelation* rel, bool forward)
{
    // Markers are placeholders linked among the real frames by FrRelationStepMarker. A list that
    // holds nothing but markers in the chosen direction yields null, just like an empty one.
    while (rel && rel->IsMarker())
        rel = forward ? list.Next(rel) : list.Prev(rel);
    return rel;
}

bool ReadsDepthList(unsigned relation)
{
    switch (relation) {
    case FRAME_REL_FIRST_DEPTH:
    case FRAME_REL_NEXT_DEPTH:
    case FRAME_REL_PREV_DEPTH:
    case FRAME_REL_LAST_DEPTH:
        return true;
    case FRAME_REL_FIRST_CHILD:
    case FRAME_REL_LAST_CHILD:
    case FRAME_REL_NEXT_SIBLING:
    case FRAME_REL_PREV_SIBLING:
        return false;
    default:
        FATAL("No valid case for switch variable 'relation'");
    }
}

// The four first and last relations ignore `from`; the four next and previous ones require it.
// `from` must be linked in this parent's list and may itself be a marker.
CFrRelation* GetRelative(CFrRelation* parent, unsigned relation, CFrRelation* from)
{
    TList<CFrRelation>& depth = parent->m_depthList;
    TList<CFrRelation>& child = parent->m_childList;
    switch (relation) {
    case FRAME_REL_FIRST_DEPTH:
        return SkipMarkers(depth, depth.Head(), true);
    case FRAME_REL_FIRST_CHILD:
        return SkipMarkers(child, child.Head(), true);
    case FRAME_REL_NEXT_DEPTH:
        ASSERT_MSG(from, "node");
        // Stepping happens before the marker skip, so `from` itself is not returned even when it
        // is a real frame.
        return SkipMarkers(depth, depth.Next(from), true);
    case FRAME_REL_LAST_CHILD:
        return SkipMarkers(child, child.Tail(), false);
    case FRAME_REL_PREV_DEPTH:
        ASSERT_MSG(from, "node");
        return SkipMarkers(depth, depth.Prev(from), false);
    case FRAME_REL_NEXT_SIBLING:
        ASSERT_MSG(from, "node");
        return SkipMarkers(child, child.Next(from), true);
    case FRAME_REL_PREV_SIBLING:
        ASSERT_MSG(from, "node");
        return SkipMarkers(child, child.Prev(from), false);
    case FRAME_REL_LAST_DEPTH:
        return SkipMarkers(depth, depth.Tail(), false);
    default:
        FATAL("No valid case for switch variable 'relation'");
    }
}

// Places a frame in its parent's depth order: before the first frame whose
// order value is strictly greater, else at the end.
void InsertDepth(CFrRelation* relation)
{
    // With orders 0, 0, 5, a new frame of order 0 goes in front of the 5 and so behind both zeros,
    // while one of order 5 goes to the end. Equal orders therefore keep their order of insertion.
    // Markers are passed over because their m_order says nothing about the frames around them.
    TList<CFrRelation>& depth = relation->GetParent()->m_depthList;
    for (CFrRelation* rel = depth.Head(); rel; rel = depth.Next(rel)) {
        if (rel != relation && !rel->IsMarker() && rel->m_order > relation->m_order) {
            depth.Link(relation, LIST_LINK_BEFORE, rel);
            return;
        }
    }
    depth.Link(relation, LIST_LINK_BEFORE, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

CFrRelation::CFrRelation()
    : m_keyCode{nullptr, 0},
      m_childList(LINK_OFFSET(CFrRelation, m_childLink)),
      m_depthList(LINK_OFFSET(CFrRelation, m_depthLink)),
      m_keyName{nullptr, 0}
{
}

CFrRelation::CFrRelation(Frame* frame, CFrRelation* parent, uint32_t childCode,
                         const char16_t* name)
    : m_keyCode{parent, childCode},
      m_frame(frame),
      m_childList(LINK_OFFSET(CFrRelation, m_childLink)),
      m_depthList(LINK_OFFSET(CFrRelation, m_depthLink)),
      m_keyName{parent, name ? StrHashI(name) : 0u}
{
    // Only a frame built while the code table is empty may lack a parent. FrRelationGetRoot relies
    // on this when it takes the head of the table as the root.
    ASSERT_MSG(m_keyCode.m_parent || !s_codeTable.Head(),
               "m_keyCode.m_parent || !s_codeTable.Head()");
    if (parent) {
        parent->m_childList.LinkTail(this);
        InsertDepth(this);
    }
    s_codeTable.Add(this, HashKey(m_keyCode));
    // The first frame to claim a parent and name hash keeps it. A later sibling with the same hash
    // is still linked and found by code, but it stays out of the name table and m_named is not
    // set.
    if (name && !FindByKey(s_nameTable, m_keyName, true)) {
        s_nameTable.Add(this, HashKey(m_keyName));
        m_named = true;
    }
}

CFrRelation::~CFrRelation() = default;

// FrRelationRemoveTopLevel has to run first for a popup or overlay, since the asserts reject a
// frame that still has a node in either table.
void FrRelationDestroy(Frame* frame)
{
    CFrRelation* rel = &frame->relation;
    ASSERT_MSG(!FindTopLevel(s_overlayTable, rel), "!s_overlayTable.Find(this)");
    ASSERT_MSG(!FindTopLevel(s_popupTable, rel), "!s_popupTable.Find(this)");
    CFrRelation* parent = rel->GetParent();
    ASSERT_MSG(!parent || rel->m_childLink.IsLinked(),
               "!m_keyCode.m_parent || m_keyCode.m_parent->m_childList.IsLinked(this)");
    ASSERT_MSG(!parent || rel->m_depthLink.IsLinked(),
               "!m_keyCode.m_parent || m_keyCode.m_parent->m_depthList.IsLinked(this)");
    rel->m_childLink.Unlink();
    rel->m_depthLink.Unlink();
    s_codeTable.Remove(rel);
    // Frames without a name, or whose name was already taken, were not added to the name table, so
    // only m_named tells whether there is an entry to remove.
    if (rel->m_named)
        s_nameTable.Remove(rel);
    rel->m_named = false;
    // Remaining children are detached from the lists, not destroyed. Their keys and their entries
    // in the code and name tables are not touched here.
    rel->m_childList.UnlinkAll();
    rel->m_depthList.UnlinkAll();
}

// ---------------------------------------------------------------------------
// Popups and overlays

void FrRelationRegisterTopLevel(Frame* frame)
{
    const uint32_t styles = frame->styles;
    // Comparing with the whole mask lets a frame with one of the styles, or neither, pass.
    ASSERT_MSG((styles & FRAME_STYLE_TOP_LEVEL) != FRAME_STYLE_TOP_LEVEL,
               "A frame cannot be both a popup and an overlay.");
    if (styles & FRAME_STYLE_POPUP_ROOT) {
        // The popup on top hears that it is no longer active before the new
        // one joins the order (the order step would address the new one).
        if (CFrTopLevelNode* top = s_popupTable.Tail())
            SendActivate(top, 0);
        // With A on top and B being registered, A has just received 0. B joins at the tail, so the
        // call below sends B a 0 first, finds its place in the order, then sends it a 1.
        AddTopLevel(&s_popupTable, &frame->relation);
        FrRelationActivatePopup(frame);
    } else if (styles & FRAME_STYLE_OVERLAY_ROOT) {
        AddTopLevel(&s_overlayTable, &frame->relation);
    }
}

void FrRelationRemoveTopLevel(Frame* frame)
{
    if (frame->styles & FRAME_STYLE_POPUP_ROOT) {
        CFrTopLevelNode* node = FindTopLevel(s_popupTable, &frame->relation);
        ASSERT_MSG(node, "thisNode");
        // The next popup is activated while this node is still in the table, so that the tail,
        // which is this node, receives the 0. With A, B and B leaving, B gets 0, A moves above B
        // and gets 1, and only then is B deleted. Removing a popup that is not on top sends no
        // messages.
        if (node == s_popupTable.Tail()) {
            CFrTopLevelNode* below = s_popupTable.Prev(node);
            FrRelationActivatePopup(below ? below->m_relation->m_frame : nullptr);
        }
        DeleteTopLevel(&s_popupTable, node);
    }
    if (frame->styles & FRAME_STYLE_OVERLAY_ROOT) {
        CFrTopLevelNode* node = FindTopLevel(s_overlayTable, &frame->relation);
        ASSERT_MSG(node, "thisNode");
        DeleteTopLevel(&s_overlayTable, node);
    }
}

// Tells the current top popup that it is inactive, moves the given one to its place and tells it
// that it is active. Null does only the first step. A non-null popup must already be in the popup
// table.
void FrRelationActivatePopup(Frame* popup)
{
    if (CFrTopLevelNode* top = s_popupTable.Tail())
        SendActivate(top, 0);
    if (!popup)
        return;
    CFrTopLevelNode* node = FindTopLevel(s_popupTable, &popup->relation);
    ASSERT_MSG(node, "thisNode");

    bool moved = false;
    if (IsTooltip(node)) {
        if (node != s_popupTable.Tail()) {
            MovePopup(node, LIST_LINK_BEFORE, nullptr);
            moved = true;
        }
    } else if (IsDrag(node)) {
        CFrTopLevelNode* last = s_popupTable.Tail();
        CFrTopLevelNode* below = last ? s_popupTable.Prev(last) : nullptr;
        if (below && below != node) {
            MovePopup(below, LIST_LINK_AFTER, last);
            moved = true;
        }
    } else {
        ASSERT_MSG(s_popupTable.Head(), "testNode");
        // Walks down from the top to the highest other popup that is neither tooltip nor drag, and
        // puts the node directly above it. With A, B and tooltip T, activating A skips T, stops at
        // B and gives B, A, T, so the tooltip stays on top.
        for (CFrTopLevelNode* test = s_popupTable.Tail(); test; test = s_popupTable.Prev(test)) {
            if (test == node || IsTooltip(test) || IsDrag(test))
                continue;
            // A node already directly above that popup stays put, which also spares the
            // FrCacheOrderChanged call below.
            if (s_popupTable.Next(test) != node) {
                MovePopup(node, LIST_LINK_AFTER, test);
                moved = true;
            }
            break;
        }
    }
    // Sent after the move, so the popup already has its final place in the order when its handler
    // runs.
    SendActivate(node, 1);
    if (moved)
        FrCacheOrderChanged();
}

// Returns nothing: it activates the nearest popup at or above the given frame. If there is none,
// the top popup is merely told that it is inactive.
void FrameGetTopLevel(uint32_t frameId)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    while (frame && !(frame->styles & FRAME_STYLE_POPUP_ROOT))
        frame = FrGetParent(frame);
    // The style bit alone does not prove that the popup is registered, and FrRelationActivatePopup
    // asserts on one that is not in the table.
    if (frame && FindTopLevel(s_popupTable, &frame->relation))
        FrRelationActivatePopup(frame);
    else
        FrRelationActivatePopup(nullptr);
}

// Appends from bottom to top without clearing the array, so the last entry added is the top popup.
void FrRelationGetPopups(TArray<Frame*>* array)
{
    ASSERT(array);
    for (CFrTopLevelNode* node = s_popupTable.Head(); node; node = s_popupTable.Next(node))
        array->Push(node->m_relation->m_frame);
}

void FrRelationGetOverlays(TArray<Frame*>* array)
{
    ASSERT(array);
    for (CFrTopLevelNode* node = s_overlayTable.Head(); node; node = s_overlayTable.Next(node))
        array->Push(node->m_relation->m_frame);
}

// ---------------------------------------------------------------------------
// Queries

Frame* FrRelationGetRelative(Frame* parent, unsigned relation, Frame* from)
{
    return FrFromRelation(
        GetRelative(&parent->relation, relation, from ? &from->relation : nullptr));
}

// Reports whether the step crossed into a different order value. From a frame of order 0 to one of
// order 5 the flag is true; between equal orders, or when there is no further frame, it is false.
Frame* FrRelationGetRelativeLayer(Frame* parent, unsigned relation, Frame* sibling,
                                  bool* layerChanged)
{
    ASSERT(sibling);
    ASSERT(layerChanged);
    Frame* result = FrRelationGetRelative(parent, relation, sibling);
    *layerChanged = result && result->relation.m_order != sibling->relation.m_order;
    return result;
}

// Walks a list with the position held by a marker instead of by a frame, so the returned frame may
// be unlinked before the next step. With M, a, b, a step to the next frame finds a, relinks the
// list as a, M, b and returns a; the following step returns b. At the end it returns null and
// leaves the marker where it was.
Frame* FrRelationStepMarker(Frame* parent, unsigned relation, CFrRelation* marker)
{
    ASSERT(marker);
    CFrRelation* rel = GetRelative(&parent->relation, relation, marker);
    if (!rel)
        return nullptr;
    // The marker must be relinked in the same list that GetRelative has just read.
    TList<CFrRelation>& list =
        ReadsDepthList(relation) ? parent->relation.m_depthList : parent->relation.m_childList;
    // Forward steps put the marker behind the frame found, backward steps in front of it. On the
    // wrong side, the next step would return the same frame again.
    switch (relation) {
    case FRAME_REL_FIRST_DEPTH:
    case FRAME_REL_FIRST_CHILD:
    case FRAME_REL_NEXT_DEPTH:
    case FRAME_REL_NEXT_SIBLING:
        list.Link(marker, LIST_LINK_AFTER, rel);
        break;
    default:
        list.Link(marker, LIST_LINK_BEFORE, rel);
        break;
    }
    return rel->m_frame;
}

Frame* FrRelationFindChild(Frame* parent, uint32_t childCode)
{
    return FrFromRelation(FindByKey(s_codeTable, {&parent->relation, childCode}, false));
}

Frame* FrRelationFindByName(Frame* parent, uint32_t nameHash)
{
    return FrFromRelation(FindByKey(s_nameTable, {&parent->relation, nameHash}, true));
}

Frame* FrRelationGetRoot()
{
    // The head is the first frame created that is still in the table, which is the root as long as
    // the root outlives the others.
    ASSERT_MSG(s_codeTable.Head(), "s_codeTable.Head()");
    return s_codeTable.Head()->m_frame;
}

int32_t FrRelationGetOrder(const Frame* frame)
{
    return frame->relation.m_order;
}

Frame* FrRelationLastChild(Frame* parent)
{
    return FrRelationGetRelative(parent, FRAME_REL_LAST_CHILD, nullptr);
}

uint32_t FrameGetChild(uint32_t parentId, uint32_t childCode)
{
    Frame* child = FrRelationFindChild(FrameLookup(parentId), childCode);
    return child ? child->msg.m_frameId : 0;
}

uint32_t FrameGetParent(uint32_t frameId)
{
    ASSERT(frameId);
    Frame* parent = FrGetParent(FrameLookup(frameId));
    return parent ? parent->msg.m_frameId : 0;
}

uint32_t FrameGetCode(uint32_t frameId)
{
    ASSERT(frameId);
    return FrameLookup(frameId)->relation.m_keyCode.m_value;
}

// A fromId of 0 means no starting frame and suits only the first and last relations; the next and
// previous ones assert on it. A result of 0 means that there is no such frame.
uint32_t FrameGetRelative(uint32_t frameId, unsigned relation, uint32_t fromId)
{
    ASSERT(frameId);
    Frame* parent = FrameLookup(frameId);
    Frame* from = fromId ? FrameLookup(fromId) : nullptr;
    Frame* result = FrRelationGetRelative(parent, relation, from);
    return result ? result->msg.m_frameId : 0;
}

// The walk starts at the frame itself, so a frame counts as its own ancestor. A frameId of 0 gives
// false, but an ancestorId of 0 asserts.
bool FrameIsAncestor(uint32_t ancestorId, uint32_t frameId)
{
    ASSERT_MSG(ancestorId, "frameId");
    if (!frameId)
        return false;
    Frame* ancestor = FrameLookup(ancestorId);
    for (Frame* f = FrameLookup(frameId); f; f = FrGetParent(f)) {
        if (f == ancestor)
            return true;
    }
    return false;
}

void FrameSetDepth(uint32_t frameId, int32_t order)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    // Setting the same value again keeps the frame's place among siblings of equal order;
    // relinking would move it behind them.
    if (frame->relation.m_order == order)
        return;
    // The new value has to be stored before InsertDepth, which reads it to find the place. A frame
    // going from 1 to 3 lands behind siblings that already have 3.
    frame->relation.m_order = order;
    // A frame without a parent is in no depth list, so only its value changes.
    if (frame->relation.GetParent()) {
        frame->relation.m_depthLink.Unlink();
        InsertDepth(&frame->relation);
    }
    FrCacheOrderChanged();
}

// Relation 0 places the frame after the sibling and 1 before it; other values change nothing. Only
// the child list is affected, not the depth order. With relation 1 and a siblingId of 0 the frame
// goes to the end of the list.
void FrameSetSiblingOrder(uint32_t frameId, unsigned relation, uint32_t siblingId)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    CFrRelation* parent = frame->relation.GetParent();
    ASSERT(parent);
    CFrRelation* sibling = siblingId ? &FrameLookup(siblingId)->relation : nullptr;
    ASSERT_MSG(!sibling || sibling->GetParent() == parent,
               "!sibling || sibling->relation.GetParent() == parent");
    if (relation == 0)
        parent->m_childList.Link(&frame->relation, LIST_LINK_AFTER, sibling);
    else if (relation == 1)
        parent->m_childList.Link(&frame->relation, LIST_LINK_BEFORE, sibling);
}
