// The frame list and the selectable frame list.
#include "engine/controls/ctlframelist.h"

#include <algorithm>
#include <vector>

#include "engine/controls/ctlinstance.h"

namespace {

// Implements a container that stacks child frames as items, and a second control that derives from
// it and adds a single selection. Callers use the forwarders at the end, which pack their
// arguments into messages; the two procedures unpack them and call the helpers in the anonymous
// namespace. The child order kept by the frame system is the item order, so sorting and moving
// rewrite sibling links, and no separate item list is stored. The selecting procedure sees a
// message first and passes what it does not finish to the plain one, before or after its own work
// as selection requires.
const uint32_t ITEM_STYLES = FRAME_STYLE_PARENT_RELAYOUT;

// Per-list handlers, each independent of the others. While one is null, the list stacks its items
// itself, sums their sizes itself, or leaves their order alone.
class CFrameList : public CtlInstance<CFrameList>
{
  public:
    // Takes over positioning completely: when set, the built-in stacking is skipped and the
    // handler gets the collected items and the new size.
    CtlFrameListArrangeFunc m_arrange = nullptr;
    // Takes over measuring, and then has to supply the answer through the record, because the
    // built-in answer is skipped.
    CtlFrameListMeasureFunc m_measure = nullptr;
    // Returns true when its first argument belongs strictly after its second. It must return false
    // for equal items, or the sort would lose its stability.
    CtlFrameListSortFunc m_sortHandler = nullptr;
};

// Selection state, held as an item code and not a frame id, so the frame is looked up again
// whenever it is needed.
class CFrameListSel : public CtlInstance<CFrameListSel>
{
  public:
    // A separate flag, so that no code value has to be reserved for "nothing selected".
    bool m_has = false;
    // Meaningful only while m_has is true; clearing the selection leaves the old code here.
    uint32_t m_code = 0;
};

uint32_t Item(uint32_t list, uint32_t code)
{
    return FrameGetChild(list, code);
}

// Appends children in sibling order, which becomes the top-to-bottom order of the layout. With
// keepHidden, hidden items are included and so go on taking up space.
void Collect(uint32_t list, bool keepHidden, TArray<uint32_t>* items)
{
    items->Reserve(50);
    for (uint32_t c = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, c)) {
        if (keepHidden || FrameIsShown(c))
            items->Push(c);
    }
}

// Finds an item by relation and returns its frame id, or 0 when there is none. siblingCode matters
// only for the after and before relations.
uint32_t Relative(uint32_t list, uint32_t relation, uint32_t siblingCode, bool shownOnly)
{
    uint32_t item = 0;
    unsigned step = FRAME_REL_NEXT_SIBLING;
    switch (relation) {
        case CTLFRAMELIST_AFTER:
        case CTLFRAMELIST_BEFORE: {
            const uint32_t sibling = Item(list, siblingCode);
            ASSERT_MSG(sibling, "siblingFrameId");
            step = relation == CTLFRAMELIST_AFTER ? FRAME_REL_NEXT_SIBLING : FRAME_REL_PREV_SIBLING;
            item = FrameGetRelative(list, step, sibling);
            break;
        }
        case CTLFRAMELIST_FIRST:
            item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0);
            break;
        case CTLFRAMELIST_LAST:
            item = FrameGetRelative(list, FRAME_REL_LAST_CHILD, 0);
            // Searching from the end has to go backwards, since the last child has no next sibling
            // to step to.
            step = FRAME_REL_PREV_SIBLING;
            break;
        default:
            ErrAssert("No valid case for switch variable 'msg.relation'", __FILE__, __LINE__);
    }
    // Skips hidden items in the direction of the search. With items A, B, C and C hidden, asking
    // for the last shown one starts at C, steps back and returns B.
    while (shownOnly && item && !FrameIsShown(item))
        item = FrameGetRelative(list, step, item);
    return item;
}

// Reorders without consulting the sort handler, so a later sort can undo the move. In
// FrameSetSiblingOrder, 0 places the item after the given sibling and 1 before it; with no sibling
// given, 0 means first and 1 means last.
void Move(uint32_t list, uint32_t item, uint32_t relation, uint32_t siblingCode)
{
    switch (relation) {
        case CTLFRAMELIST_AFTER:
        case CTLFRAMELIST_BEFORE: {
            const uint32_t sibling = Item(list, siblingCode);
            ASSERT_MSG(sibling, "siblingFrameId");
            // An item named as its own neighbour keeps its place, as it cannot be ordered relative
            // to itself.
            if (sibling != item)
                FrameSetSiblingOrder(item, relation == CTLFRAMELIST_AFTER ? 0 : 1, sibling);
            break;
        }
        case CTLFRAMELIST_FIRST:
            FrameSetSiblingOrder(item, 0, 0);
            break;
        case CTLFRAMELIST_LAST:
            FrameSetSiblingOrder(item, 1, 0);
            break;
        default:
            ErrAssert("No valid case for switch variable 'msg.relation'", __FILE__, __LINE__);
    }
    FrameInvalidate(list);
}

// Re-places one item among its sorted siblings; true when it moved.
bool PlaceOne(uint32_t list, CtlFrameListSortFunc after, uint32_t item)
{
    uint32_t next = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item);
    // Moves forward past the run of siblings the item belongs after. For keys 1 5 3 4 7 and the
    // item 5, the walk passes 3 and 4, stops at 7 and yields 1 3 4 5 7.
    if (next && after(item, next)) {
        uint32_t last = next;
        for (uint32_t s = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, next); s && after(item, s);
             s = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, s))
            last = s;
        FrameSetSiblingOrder(item, 0, last);
        return true;
    }
    // Reached when the item need not go forward, so at most one direction applies. An equal
    // sibling ends this walk, which leaves the item behind its equals.
    uint32_t prev = FrameGetRelative(list, FRAME_REL_PREV_SIBLING, item);
    if (prev && after(prev, item)) {
        uint32_t first = prev;
        for (uint32_t s = FrameGetRelative(list, FRAME_REL_PREV_SIBLING, prev); s && after(s, item);
             s = FrameGetRelative(list, FRAME_REL_PREV_SIBLING, s))
            first = s;
        FrameSetSiblingOrder(item, 1, first);
        return true;
    }
    return false;
}

// Tries both ends before walking, so an item that belongs at either end costs at most two
// comparisons. With 10 20 30 present, 5 goes before the first, 30 goes after the last, and 15 is
// left to PlaceOne.
void PlaceNew(uint32_t list, CtlFrameListSortFunc after, uint32_t item)
{
    const uint32_t first = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0);
    const uint32_t last = FrameGetRelative(list, FRAME_REL_LAST_CHILD, 0);
    // An item equal to the first goes after it, like every other equal item.
    if (first && first != item && after(first, item)) {
        FrameSetSiblingOrder(item, 1, first);
        FrameInvalidate(list);
    } else if (last && last != item && !after(last, item)) {
        FrameSetSiblingOrder(item, 0, last);
        FrameInvalidate(list);
    } else if (PlaceOne(list, after, item)) {
        FrameInvalidate(list);
    }
}

// A stable bottom-up merge sort of the children.
void SortAll(uint32_t list, CtlFrameListSortFunc after)
{
    std::vector<uint32_t> items, merged;
    for (uint32_t c = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, c))
        items.push_back(c);
    const size_t n = items.size();
    const std::vector<uint32_t> original = items;
    merged.resize(n);
    // Merges neighbouring sorted runs of doubling length. Five items take three passes, with runs
    // of 1, 2 and 4.
    for (size_t run = 1; run < n; run *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * run) {
            // Clamping to n handles a short tail. With n = 5 and run = 2, the block at lo = 4 gets
            // mid = hi = 5, so its one item is copied across unchanged.
            const size_t mid = std::min(lo + run, n), hi = std::min(lo + 2 * run, n);
            size_t a = lo, b = mid, o = lo;
            // The right-hand item is taken only when the left one belongs strictly after it; on a
            // tie the left one goes first, which keeps equal items in their earlier order.
            while (a < mid && b < hi)
                merged[o++] = after(items[a], items[b]) ? items[b++] : items[a++];
            while (a < mid)
                merged[o++] = items[a++];
            while (b < hi)
                merged[o++] = items[b++];
        }
        // After the swap the result of the pass is in items, whatever the number of passes.
        items.swap(merged);
    }
    // An order that was already right, or an empty list, causes no relinking and no new layout.
    if (items == original)
        return;
    // Rebuilds the order front to back: the first item goes to the front and each later one goes
    // behind the item just placed.
    for (size_t i = 0; i < n; ++i)
        FrameSetSiblingOrder(items[i], 0, i ? items[i - 1] : 0);
    FrameInvalidate(list);
}

// ---------------------------------------------------------------------------
// Selection

void ClearSelection(CFrameListSel* sel)
{
    if (!sel->m_has)
        return;
    // Reset before any message goes out, so a handler that queries the selection meanwhile finds
    // none.
    sel->m_has = false;
    const uint32_t list = sel->m_frameId;
    if (const uint32_t item = Item(list, sel->m_code))
        FrameSendMessage(item, CTLFRAMELIST_ITEM_DESELECT, nullptr, nullptr);
    FrameNotifyParent(list, CTLFRAMELIST_NOTIFY_SELECTION_CLEARED, sel->m_code, 0);
}

// Selecting the current item again sends nothing. Otherwise the parent hears that the old
// selection was cleared before it hears of the new one. The item must exist and be shown.
void Select(CFrameListSel* sel, uint32_t code)
{
    if (sel->m_has && sel->m_code == code)
        return;
    ClearSelection(sel);
    const uint32_t list = sel->m_frameId;
    const uint32_t item = Item(list, code);
    ASSERT_MSG(item, "itemFrameId");
    ASSERT_MSG(FrameIsShown(item), "FrameIsShown(itemFrameId)");
    // Stored before the messages, so the item and the parent already see the new selection when
    // they are told.
    sel->m_has = true;
    sel->m_code = code;
    FrameSendMessage(item, CTLFRAMELIST_ITEM_SELECT, nullptr, nullptr);
    FrameNotifyParent(list, CTLFRAMELIST_NOTIFY_SELECTED, code, 0);
}

// Called when the selected item is leaving. It must still be a child of the list, because the
// search for a successor starts from its siblings; if it is not found, the selection is just
// cleared.
void MoveOn(CFrameListSel* sel, uint32_t styles)
{
    if (!sel->m_has)
        return;
    const uint32_t list = sel->m_frameId;
    const uint32_t item = Item(list, sel->m_code);
    uint32_t to = 0;
    if (item && (styles & CTLFRAMELIST_STYLE_SELECT_MOVES)) {
        // Looks for the next shown item, then for the previous one. With A, B, C, where B is
        // selected and C is hidden, the selection goes to A; with no shown neighbour it is
        // cleared.
        for (to = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item); to && !FrameIsShown(to);
             to = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, to)) {
        }
        if (!to) {
            for (to = FrameGetRelative(list, FRAME_REL_PREV_SIBLING, item); to && !FrameIsShown(to);
                 to = FrameGetRelative(list, FRAME_REL_PREV_SIBLING, to)) {
            }
        }
    }
    if (to)
        Select(sel, FrameGetCode(to));
    else
        ClearSelection(sel);
}

} // namespace

// Runs in two stages: create and destroy come first, as they begin and end the life of the
// instance that the remaining messages use. Cases that break go on to the base procedure, while
// those that return end here.
int32_t CtlFrameListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param)
        return 0; // no base; the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            CFrameList::Create(hdr, msg);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            ASSERT_MSG(*hdr->param, "ptr");
            CFrameList::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    CFrameList* list = CFrameList::Ptr(hdr);
    const bool keepHidden = (hdr->styles & CTLFRAMELIST_STYLE_KEEP_HIDDEN) != 0;
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Extended notifications from items are passed up wrapped in one list notification.
            // The record is a local copy, so the receiver may use the pointer only during the
            // call.
            if (rec->notifyId >= FRAME_NOTIFY_EX) {
                FrameNotifyRec copy = *rec;
                FrameNotifyParent(frameId, CTLFRAMELIST_NOTIFY_ITEM, uintptr_t(&copy), 0);
                return 0;
            }
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* rec = static_cast<const float*>(msg);
            TArray<uint32_t> items;
            Collect(frameId, keepHidden, &items);
            if (list->m_arrange) {
                list->m_arrange(items, rec);
                break;
            }
            // Stacks downwards from the top edge, with y starting at the height. For a height of
            // 100 and items 20 and 30 high, they are placed at y = 80 and y = 50. Nothing stops y
            // from going below zero when the items do not fit.
            float y = rec[1];
            for (unsigned i = 0; i < items.Count(); ++i) {
                const FramePoint size = FrameMeasure(items[i], FramePoint{rec[0], 0});
                y -= size.y;
                FrameSetRect(items[i], FramePoint{0, y}, FramePoint{rec[0], size.y});
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            TArray<uint32_t> items;
            Collect(frameId, keepHidden, &items);
            if (list->m_measure) {
                list->m_measure(items, rec);
                break;
            }
            // Width is the widest item and height is the sum. Items of 50x20 and 80x30 give 80x50,
            // or 200x50 for a maximum width of 200 without the fit style.
            FramePoint size{0, 0};
            for (unsigned i = 0; i < items.Count(); ++i) {
                const FramePoint item = FrameMeasure(items[i], FramePoint{rec->maxWidth, 0});
                size.x = std::max(size.x, item.x);
                size.y += item.y;
            }
            if (!(hdr->styles & CTLFRAMELIST_STYLE_FIT_WIDTH))
                size.x = rec->maxWidth;
            FrameAnswerMeasure(msg, size);
            break;
        }
        case CTLFRAMELIST_MSG_CLEAR:
            FrameDestroyChildren(frameId);
            return 0;
        // Creates the item, puts it in sorted place if there is a handler, and reports its id both
        // through out and as the result.
        case CTLFRAMELIST_MSG_ADD_ITEM: {
            const auto* rec = static_cast<const CtlFrameListItemRec*>(msg);
            const uint32_t item = FrameCreate(frameId, rec->styles | ITEM_STYLES, rec->childCode,
                                              rec->proc, rec->createParam, nullptr);
            // The id is checked first because ordering needs a live frame; an invalid id is still
            // reported to the caller.
            if (list->m_sortHandler && FrameIsValid(item))
                PlaceNew(frameId, list->m_sortHandler, item);
            if (out)
                *static_cast<uint32_t*>(out) = item;
            return int32_t(item);
        }
        case CTLFRAMELIST_MSG_REMOVE_ITEM: {
            // For messages about a single item, msg often holds the item code itself, cast to a
            // pointer, and must not be dereferenced.
            const uint32_t item = Item(frameId, uint32_t(uintptr_t(msg)));
            ASSERT_MSG(item, "itemFrameId");
            FrameDestroy(item);
            return 0;
        }
        case CTLFRAMELIST_MSG_GET_RELATIVE:
        case CTLFRAMELIST_MSG_GET_RELATIVE_SHOWN: {
            auto* rec = static_cast<CtlFrameListRelativeRec*>(msg);
            const uint32_t item = Relative(frameId, rec->relation, rec->siblingCode,
                                           hdr->msgId == CTLFRAMELIST_MSG_GET_RELATIVE_SHOWN);
            // Both outputs are optional. A code of 0 can mean that there is no item, so the frame
            // id is the sure way to tell.
            if (rec->frameOut)
                *rec->frameOut = item;
            if (rec->codeOut)
                *rec->codeOut = item ? FrameGetCode(item) : 0;
            return 0;
        }
        case CTLFRAMELIST_MSG_GET_ITEM_FRAME:
            ASSERT_MSG(out, "itemFrameId");
            *static_cast<uint32_t*>(out) = Item(frameId, uint32_t(uintptr_t(msg)));
            return 0;
        case CTLFRAMELIST_MSG_GET_ITEM_RECT: {
            ASSERT_MSG(out, "itemRect");
            const uint32_t item = Item(frameId, uint32_t(uintptr_t(msg)));
            ASSERT_MSG(item, "itemFrameId");
            FramePoint pos{0, 0}, size{0, 0};
            FrameGetGeometry(item, &pos, &size, nullptr, nullptr);
            // The item's position is relative to the list, so it is converted first; adding the
            // size then gives the opposite corner. A converted point of 10,20 and a size of 30x5
            // give 10,20,40,25.
            const FramePoint p = FrameConvertPoint(frameId, pos, 0);
            *static_cast<FrameRect*>(out) = FrameRect{p.x, p.y, p.x + size.x, p.y + size.y};
            return 0;
        }
        case CTLFRAMELIST_MSG_IS_EMPTY:
            ASSERT_MSG(out, "isEmpty");
            *static_cast<uint32_t*>(out) = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0) == 0;
            return 0;
        case CTLFRAMELIST_MSG_IS_ITEM_SHOWN: {
            ASSERT_MSG(out, "isShown");
            const uint32_t item = Item(frameId, uint32_t(uintptr_t(msg)));
            ASSERT_MSG(item, "itemFrameId");
            *static_cast<uint32_t*>(out) = FrameIsShown(item);
            return 0;
        }
        case CTLFRAMELIST_MSG_MOVE_ITEM: {
            const auto* rec = static_cast<const CtlFrameListMoveRec*>(msg);
            const uint32_t item = Item(frameId, rec->code);
            ASSERT_MSG(item, "itemFrameId");
            Move(frameId, item, rec->relation, rec->siblingCode);
            return 0;
        }
        case CTLFRAMELIST_MSG_SORT:
            if (list->m_sortHandler)
                SortAll(frameId, list->m_sortHandler);
            return 0;
        // Cheaper than a full sort after one item's key has changed, but right only if the rest of
        // the list is in order.
        case CTLFRAMELIST_MSG_SORT_ITEM: {
            const uint32_t item = Item(frameId, uint32_t(uintptr_t(msg)));
            ASSERT_MSG(item, "itemFrameId");
            if (list->m_sortHandler && PlaceOne(frameId, list->m_sortHandler, item))
                FrameInvalidate(frameId);
            return 0;
        }
        // The function pointer travels in msg. Setting the handler already in use is ignored and
        // so causes no new layout.
        case CTLFRAMELIST_MSG_SET_ARRANGE: {
            auto func = reinterpret_cast<CtlFrameListArrangeFunc>(msg);
            if (func != list->m_arrange) {
                list->m_arrange = func;
                FrameInvalidate(frameId);
            }
            return 0;
        }
        case CTLFRAMELIST_MSG_SET_LAYOUT: {
            auto func = reinterpret_cast<CtlFrameListMeasureFunc>(msg);
            if (func != list->m_measure) {
                list->m_measure = func;
                // The measure handler decides the size the list asks for, so the list's own
                // rectangle is updated here, not just its contents.
                FrameUpdateRect(frameId);
            }
            return 0;
        }
        case CTLFRAMELIST_MSG_SET_SORT: {
            auto func = reinterpret_cast<CtlFrameListSortFunc>(msg);
            if (func != list->m_sortHandler) {
                list->m_sortHandler = func;
                // A new handler sorts the existing items at once, so later additions meet an
                // ordered list. Setting null keeps the current order and ends sorting.
                if (func)
                    SortAll(frameId, func);
            }
            return 0;
        }
        case CTLFRAMELIST_MSG_SHOW_ITEM: {
            const auto* rec = static_cast<const CtlFrameListShowRec*>(msg);
            const uint32_t item = Item(frameId, rec->code);
            ASSERT_MSG(item, "itemFrameId");
            // Read before FrameShow changes it, to detect a real change. With the keep-hidden
            // style the item holds its space either way, so no refresh is needed.
            const bool was = FrameIsShown(item);
            FrameShow(item, rec->shown ? 1 : 0);
            if (!keepHidden && was != (rec->shown != 0)) {
                FrameUpdateRect(frameId);
                FrameInvalidate(frameId);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Adds selection on top of CtlFrameListProc, which it names as its base. Where the base call
// stands relative to the selection work matters in each case below.
int32_t CtlFrameListSelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlFrameListProc);
        case FRAME_MSG_CREATE:
            CFrameListSel::Create(hdr, msg);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            ASSERT_MSG(*hdr->param, "ptr");
            CFrameListSel::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    CFrameListSel* sel = CFrameListSel::Ptr(hdr);
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Items ask to be selected through this notification, and it ends here. Others that
            // are not handled go to the base, which may pass them to the parent.
            if (rec->notifyId == CTLFRAMELIST_ITEM_NOTIFY_SELECT) {
                Select(sel, rec->childCode);
                return 0;
            }
            if (rec->notifyId == CTLFRAMELIST_ITEM_NOTIFY_MOVE_ON) {
                // A request from an item that is not selected is dropped, so it cannot shift the
                // selection of another.
                if (sel->m_has && sel->m_code == rec->childCode)
                    MoveOn(sel, hdr->styles);
                return 0;
            }
            break;
        }
        case CTLFRAMELIST_MSG_CLEAR:
            // Comes before the base destroys the children, so the selected item can still receive
            // its deselect message.
            ClearSelection(sel);
            break;
        case CTLFRAMELIST_MSG_ADD_ITEM: {
            // The base runs first because the item has to exist before it can be selected.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // Creating the item can run other code, so the list is checked before its selection
            // state is touched again.
            if (FrameIsValid(frameId) && (hdr->styles & CTLFRAMELIST_STYLE_SELECT_FIRST)) {
                const uint32_t first = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0);
                // A first child with no next sibling means the list holds exactly one item. Adding
                // to a list that already has items selects nothing, even when there is no
                // selection.
                if (first && !FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, first))
                    Select(sel, FrameGetCode(first));
            }
            return result;
        }
        case CTLFRAMELIST_MSG_REMOVE_ITEM:
            // Moves the selection while the item is still linked to its siblings; the base
            // destroys it afterwards.
            if (sel->m_has && sel->m_code == uint32_t(uintptr_t(msg)))
                MoveOn(sel, hdr->styles);
            break;
        case CTLFRAMELIST_MSG_SHOW_ITEM: {
            const auto* rec = static_cast<const CtlFrameListShowRec*>(msg);
            // Only hiding the selected item affects the selection; other show requests go straight
            // to the base.
            if (!rec->shown && sel->m_has && sel->m_code == rec->code) {
                // Hide first so the selection cannot move onto the item itself.
                const int32_t result = FrameCallBaseProc(hdr, msg, out);
                MoveOn(sel, hdr->styles);
                return result;
            }
            break;
        }
        case CTLFRAMELIST_MSG_CLEAR_SELECTION:
            ClearSelection(sel);
            return 0;
        case CTLFRAMELIST_MSG_GET_SELECTION:
            ASSERT_MSG(out, "selection");
            *static_cast<CtlFrameListSelection*>(out) =
                CtlFrameListSelection{sel->m_has, sel->m_code};
            return 0;
        case CTLFRAMELIST_MSG_SELECT:
            Select(sel, uint32_t(uintptr_t(msg)));
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Forwarders

void CtlFrameListClear(uint32_t frameId)
{
    CtlSendValue(frameId, CTLFRAMELIST_MSG_CLEAR, 0);
}

// Returns the frame id of the new item. The record is on the stack, so it is valid only while the
// message is being handled.
uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t styles, uint32_t childCode, FrameProc proc,
                             void* createParam)
{
    ASSERT(frameId);
    CtlFrameListItemRec rec{styles, childCode, proc, createParam};
    return FrameAsk<uint32_t>(frameId, CTLFRAMELIST_MSG_ADD_ITEM, 0, &rec);
}

void CtlFrameListRemoveItem(uint32_t frameId, uint32_t childCode)
{
    CtlSendValue(frameId, CTLFRAMELIST_MSG_REMOVE_ITEM, childCode);
}

// Shared by the two lookups below, which differ only in whether hidden items are skipped. item
// starts at 0, so an unanswered message reads as "no item".
static uint32_t GetRelative(uint32_t frameId, uint32_t msgId, uint32_t relation,
                            uint32_t siblingCode, uint32_t* codeOut)
{
    ASSERT(frameId);
    uint32_t item = 0;
    CtlFrameListRelativeRec rec{relation, siblingCode, &item, codeOut};
    FrameSendMessage(frameId, msgId, &rec, nullptr);
    return item;
}

uint32_t CtlFrameListGetRelativeItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode,
                                     uint32_t* codeOut)
{
    return GetRelative(frameId, CTLFRAMELIST_MSG_GET_RELATIVE, relation, siblingCode, codeOut);
}

uint32_t CtlFrameListGetRelativeShownItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode,
                                          uint32_t* codeOut)
{
    return GetRelative(frameId, CTLFRAMELIST_MSG_GET_RELATIVE_SHOWN, relation, siblingCode,
                       codeOut);
}

uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t childCode)
{
    ASSERT(frameId);
    return FrameAsk<uint32_t>(frameId, CTLFRAMELIST_MSG_GET_ITEM_FRAME, 0,
                              reinterpret_cast<void*>(uintptr_t(childCode)));
}

FrameRect CtlFrameListGetItemRect(uint32_t frameId, uint32_t childCode)
{
    ASSERT(frameId);
    return FrameAsk<FrameRect>(frameId, CTLFRAMELIST_MSG_GET_ITEM_RECT, {},
                               reinterpret_cast<void*>(uintptr_t(childCode)));
}

bool CtlFrameListIsEmpty(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLFRAMELIST_MSG_IS_EMPTY) != 0;
}

bool CtlFrameListIsItemShown(uint32_t frameId, uint32_t childCode)
{
    ASSERT(frameId);
    return FrameAsk<uint32_t>(frameId, CTLFRAMELIST_MSG_IS_ITEM_SHOWN, 0,
                              reinterpret_cast<void*>(uintptr_t(childCode))) != 0;
}

// childCode is the item to move, and siblingCode is the neighbour it is placed against; the latter
// is ignored for first and last.
void CtlFrameListMoveItem(uint32_t frameId, uint32_t childCode, uint32_t relation,
                          uint32_t siblingCode)
{
    ASSERT(frameId);
    CtlFrameListMoveRec rec{childCode, relation, siblingCode};
    FrameSendMessage(frameId, CTLFRAMELIST_MSG_MOVE_ITEM, &rec, nullptr);
}

void CtlFrameListSort(uint32_t frameId)
{
    CtlSendValue(frameId, CTLFRAMELIST_MSG_SORT, 0);
}

void CtlFrameListSortItem(uint32_t frameId, uint32_t childCode)
{
    CtlSendValue(frameId, CTLFRAMELIST_MSG_SORT_ITEM, childCode);
}

void CtlFrameListSetArrangeHandler(uint32_t frameId, CtlFrameListArrangeFunc func)
{
    CtlSendValue(frameId, CTLFRAMELIST_MSG_SET_ARRANGE, reinterpret_cast<uintptr_t>(func));
}

void CtlFrameListSetLayout(uint32_t frameId, CtlFrameListMeasureFunc func)
{
    CtlSendValue(frameId, CTLFRAMELIST_MSG_SET_LAYOUT, reinterpret_cast<uintptr_t>(func));
}

void CtlFrameListSetSortHandler(uint32_t frameId, CtlFrameListSortFunc func)
{
    CtlSendValue(frameId, CTLFRAMELIST_MSG_SET_SORT, reinterpret_cast<uintptr_t>(func));
}

void CtlFrameListShowItem(uint32_t frameId, uint32_t childCode, bool shown)
{
    ASSERT(frameId);
    CtlFrameListShowRec rec{childCode, shown ? 1u : 0u};
    FrameSendMessage(frameId, CTLFRAMELIST_MSG_SHOW_ITEM, &rec, nullptr);
}

void CtlFrameListClearSelection(uint32_t frameId)
{
    CtlSendValue(frameId, CTLFRAMELIST_MSG_CLEAR_SELECTION, 0);
}

// selectedCode is written even when the result is false, and may then hold the code of an earlier
// selection. Check the return value before using it.
bool CtlFrameListGetSelection(uint32_t frameId, uint32_t* selectedCode)
{
    ASSERT(frameId);
    ASSERT_MSG(selectedCode, "selectedCode");
    // Starts out as "no selection", which is what the caller gets if the frame does not answer
    // this message.
    CtlFrameListSelection sel{0, 0};
    FrameSendMessage(frameId, CTLFRAMELIST_MSG_GET_SELECTION, nullptr, &sel);
    *selectedCode = sel.code;
    return sel.hasSelection != 0;
}

void CtlFrameListSelect(uint32_t frameId, uint32_t childCode)
{
    CtlSendValue(frameId, CTLFRAMELIST_MSG_SELECT, childCode);
}
