// The placement container and the frame queues.
#include "game/ui/uiqueue.h"

#include "base/os/win32/exe/errassert.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <vector>

namespace {

// Places child frames by an anchor, and lets frame queues share one display slot across the whole
// UI. A queue registers itself by priority when created; its items are created hidden, numbered,
// and shown one at a time. Items drive the rest through notifications to their parent queue: done,
// release, requeue or destruction. When the active item leaves, the next is searched for over all
// the queues, not just its own. A frame's user data holds its waiting number or the mark for not
// queued, so that value and the active item must change together with the item's visibility.
const uint32_t UIQUEUE_ITEM_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t UIQUEUE_MOUSE_ALL = 0xFFFFFFFF;
const uint32_t UIQUEUE_SEQUENCE_LAST = 0xFFFFFFFE;
// The timer that ends a queue whose last item went.
const uint32_t UIQUEUE_TIMER_DESTROY = 1;

struct UiQueueEntry
{
    uint32_t queue;
    // Priority 0 is stored as 0xFFFFFFFF and priority 5 as 0xFFFFFFFA, so 5 sorts ahead of 0.
    uint32_t notPriority; // ~priority: ascending order is highest priority first
};

// Every queue of the UI in priority order; the one item shown by all of
// them; the sequence numbers of the waiting items.
std::vector<UiQueueEntry> s_uiQueues;
// Zero when nothing is active. The active item keeps its waiting number until it is dequeued, so a
// search for the next item is only valid while this is zero.
uint32_t s_uiQueueActive;
uint32_t s_uiQueueSequence;

uint32_t UiQueueCreateItem(uint32_t container, const UiQueueItemCreate& rec)
{
    return FrameCreate(container, rec.styles | UIQUEUE_ITEM_STYLES, rec.childCode, rec.proc,
                       rec.createParam, nullptr);
}

void UiQueueBroadcastShown(uint32_t shown)
{
    FrameBroadcastMessage(UI_MSG_QUEUE_ITEM_SHOWN, &shown, nullptr);
}

bool UiQueueIsQueued(uint32_t item)
{
    return FrameGetUserData(item) != UI_QUEUE_NOT_QUEUED;
}

// Numbers run from 0 to 0xFFFFFFFE and then start at 0 again, so 0xFFFFFFFF is never handed out.
uint32_t UiQueueNextSequence()
{
    const uint32_t sequence = s_uiQueueSequence;
    s_uiQueueSequence = sequence >= UIQUEUE_SEQUENCE_LAST ? 0 : sequence + 1;
    return sequence;
}

void UiQueueActivate(uint32_t item, uint32_t queue)
{
    // Recorded before the item is shown or messaged, so an item that asks whether it is active
    // while handling the activation message gets yes.
    s_uiQueueActive = item;
    FrameShow(item, 1);
    FrameSendMessage(item, UI_QUEUE_ITEM_MSG_ACTIVATED, nullptr, nullptr);
    UiQueueBroadcastShown(1);
    FrameUpdateRect(queue);
    FrameInvalidate(queue);
}

// The first waiting item of the queue in sibling order (its waiting order).
uint32_t UiQueueFirstWaiting(uint32_t queue)
{
    for (uint32_t child = FrameGetRelative(queue, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(queue, FRAME_REL_NEXT_SIBLING, child))
        if (UiQueueIsQueued(child) && !FrameIsDestroying(child))
            return child;
    return 0;
}

// Takes the lowest number among the queues of the highest priority that has anything waiting. With
// two queues of priority 5 whose first items are 9 and 4, and one of priority 2 holding 1, item 4
// wins: the loop stops at the change of priority before it sees 1. If both priority 5 queues were
// empty it would go on to the third. Since chosen is only set after a first pass, the index i - 1
// is valid.
void UiQueueActivateNext()
{
    uint32_t chosen = 0, chosenQueue = 0;
    for (size_t i = 0; i < s_uiQueues.size(); ++i) {
        if (chosen && s_uiQueues[i].notPriority != s_uiQueues[i - 1].notPriority)
            break;
        const uint32_t queue = s_uiQueues[i].queue;
        if (FrameIsDestroying(queue))
            continue;
        const uint32_t item = UiQueueFirstWaiting(queue);
        if (item && (!chosen || FrameGetUserData(item) < FrameGetUserData(chosen))) {
            chosen = item;
            chosenQueue = queue;
        }
    }
    if (chosen)
        UiQueueActivate(chosen, chosenQueue);
}

void UiQueueDequeue(uint32_t item, bool hide)
{
    // Marked first, so the search further down cannot pick the same item again. Hiding also comes
    // before the next activation, so listeners hear of the item going before they hear of the new
    // one.
    FrameSetUserData(item, UI_QUEUE_NOT_QUEUED);
    if (!FrameIsDestroying(item)) {
        FrameSetSiblingOrder(item, 1, 0);
        if (hide) {
            FrameShow(item, 0);
            UiQueueBroadcastShown(0);
        }
    }
    // Dequeuing an item that was only waiting leaves the active one alone; only the active item's
    // departure starts a search.
    if (s_uiQueueActive == item) {
        s_uiQueueActive = 0;
        UiQueueActivateNext();
    }
}

// Any child that is not being destroyed counts, queued or not. Passing 0 as the item excludes
// nothing and so asks whether the queue has any live child.
bool UiQueueHasOtherItem(uint32_t queue, uint32_t item)
{
    for (uint32_t child = FrameGetRelative(queue, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(queue, FRAME_REL_NEXT_SIBLING, child))
        if (child != item && !FrameIsDestroying(child))
            return true;
    return false;
}

void UiQueueOnItemNotify(uint32_t queue, uint32_t styles, const FrameNotifyRec& rec)
{
    const uint32_t item = rec.childId;
    switch (rec.notifyId) {
        case UI_QUEUE_NOTIFY_DESTROYED:
            UiQueueDequeue(item, true);
            // The queue goes once its item is gone (not from inside the
            // item's destruction).
            if ((styles & UI_QUEUE_STYLE_AUTO_DESTROY) && !FrameIsDestroying(queue) &&
                !UiQueueHasOtherItem(queue, item))
                FrameSetTimer(queue, UIQUEUE_TIMER_DESTROY, 0);
            break;
        // Done and release both give up the turn, but release leaves the item visible while
        // another one becomes active.
        case UI_QUEUE_NOTIFY_DONE:
            UiQueueDequeue(item, true);
            break;
        case UI_QUEUE_NOTIFY_RELEASE:
            UiQueueDequeue(item, false);
            break;
        // The item is only made invisible: it stays active and keeps its number, so no other item
        // gets its turn until it is dequeued.
        case UI_QUEUE_NOTIFY_HIDE:
            FrameShow(item, 0);
            UiQueueBroadcastShown(0);
            break;
        case UI_QUEUE_NOTIFY_REQUEUE:
            // An item that is active or already waiting keeps its place. Another gets a new number
            // and is reordered among its siblings, because the search within a queue goes by
            // sibling order and not by number.
            if (s_uiQueueActive != item && !UiQueueIsQueued(item)) {
                FrameSetUserData(item, UiQueueNextSequence());
                FrameSetSiblingOrder(item, 1, 0);
            }
            // Runs even if the item was waiting already. The search covers all queues, so the item
            // that becomes active need not be the one that asked.
            if (!s_uiQueueActive)
                UiQueueActivateNext();
            break;
        case UI_QUEUE_NOTIFY_IS_ACTIVE:
            // The param carries the address of the asker's variable, which is filled in before the
            // notification returns; zero means there is nowhere to write.
            if (rec.param)
                *reinterpret_cast<uint32_t*>(rec.param) = s_uiQueueActive == item ? 1 : 0;
            break;
        case UI_QUEUE_NOTIFY_IS_SIBLING_QUEUED: {
            uint32_t queued = 0;
            // Looks only at siblings after the item and stops at the first queued one.
            for (uint32_t next = FrameGetRelative(queue, FRAME_REL_NEXT_SIBLING, item);
                 next && !queued; next = FrameGetRelative(queue, FRAME_REL_NEXT_SIBLING, next))
                queued = UiQueueIsQueued(next) ? 1 : 0;
            if (rec.param)
                *reinterpret_cast<uint32_t*>(rec.param) = queued;
            break;
        }
        default:
            break;
    }
}

void UiQueueRemoveItem(uint32_t queue, uint32_t childCode)
{
    const uint32_t item = FrameGetChild(queue, childCode);
    if (!item)
        return;
    // A hidden item is destroyed outright. A visible one that is neither queued nor active is left
    // as it is. Any other visible item is asked first: without an answer it is hidden, and an
    // answer of 0 leaves it on screen. In both cases it gives up its turn but is not destroyed
    // here.
    if (!FrameIsShown(item)) {
        FrameDestroy(item);
        return;
    }
    if (!UiQueueIsQueued(item) && s_uiQueueActive != item)
        return;
    const uint32_t hide = FrameAsk<uint32_t>(item, UI_QUEUE_ITEM_MSG_REMOVE, 1);
    UiQueueDequeue(item, hide != 0);
}

uint32_t UiQueueEnqueue(uint32_t queue, const UiQueueItemCreate& rec)
{
    UiQueueItemCreate hidden = rec;
    // Created hidden whatever the caller's styles say, so it does not appear before its turn.
    hidden.styles |= FRAME_STYLE_HIDDEN;
    const uint32_t item = UiQueueCreateItem(queue, hidden);
    if (!item)
        return 0;
    // An item can opt out while it is being created by setting its user data to the mark for not
    // queued. It then gets no number and stays hidden until it asks to be requeued.
    if (UiQueueIsQueued(item))
        FrameSetUserData(item, UiQueueNextSequence());
    // Only an active item in this same queue is told that another one has arrived; one active in a
    // different queue hears nothing.
    if (s_uiQueueActive && FrameGetParent(s_uiQueueActive) == queue)
        FrameSendMessage(s_uiQueueActive, UI_QUEUE_ITEM_MSG_WAITING, nullptr, nullptr);
    // An active item is never displaced, even by one of higher priority; priority only counts when
    // the next item is chosen.
    if (!s_uiQueueActive && UiQueueIsQueued(item))
        UiQueueActivate(item, queue);
    return item;
}

} // namespace

namespace {

// The placement container: its children placed by the anchor its own
// position in its parent gives.
class CUiPlacementContainer : public UiCtlInstance
{
  public:
    void OnCreate(void*) override { FrameSetMouseFlags(m_frameId, 0, UIQUEUE_MOUSE_ALL); }

    void OnMove(void* msg) override
    {
        // Read as six floats: two points, then the width and height of a rectangle that starts at
        // 0, 0. Only the anchor is updated here; the children are positioned in OnSize.
        const float* f = static_cast<const float*>(msg);
        const uint32_t anchor = UiComputeAnchorFlags(
            FramePoint{f[0], f[1]}, FramePoint{f[2], f[3]}, FrameRect{0, 0, f[4], f[5]}, false);
        if (anchor != m_anchor) {
            m_anchor = anchor;
            FrameInvalidate(m_frameId);
        }
    }

    void OnSize(void* msg) override
    {
        const FramePoint client = FrameRectChangedSize(msg);
        const float width = client.x, height = client.y;
        for (uint32_t child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child)) {
            // Each child is placed on its own, without regard to the others, so several may
            // overlap. In a width of 800, a child 200 wide gets x = 0 at the left, 600 at the
            // right and 300 with neither bit. Vertically y grows upwards, so the bottom anchor is
            // 0 and the top is the height left over. Left wins over right and bottom over top if
            // both bits are set.
            const FramePoint size = FrameMeasure(child, FramePoint{width, height});
            const float x = (m_anchor & FRAME_PLACE_LEFT)    ? 0
                            : (m_anchor & FRAME_PLACE_RIGHT) ? width - size.x
                                                             : (width - size.x) / 2;
            const float y = (m_anchor & FRAME_PLACE_BOTTOM) ? 0
                            : (m_anchor & FRAME_PLACE_TOP)  ? height - size.y
                                                            : (height - size.y) / 2;
            FrameSetRect(child, FramePoint{x, y}, size);
        }
    }

    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasureAll(msg);
        KeepFromBase();
    }

  private:
    // With no bits set, children are centred both ways until a move gives an anchor.
    uint32_t m_anchor = 0;
};

} // namespace

int32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case UI_PLACEMENT_MSG_ADD_ITEM: {
            const uint32_t item =
                UiQueueCreateItem(frameId, *static_cast<const UiQueueItemCreate*>(msg));
            FrameAnswerValue<uint32_t>(out, item);
            return 0;
        }
        case UI_PLACEMENT_MSG_REMOVE_ITEM: {
            const uint32_t itemFrame =
                FrameGetChild(frameId, uint32_t(reinterpret_cast<uintptr_t>(msg)));
            // Removal requires the child to exist, whereas a lookup just passes on what
            // FrameGetChild returns. In both messages the pointer is the child code itself.
            ASSERT_MSG(itemFrame, "itemFrame");
            FrameDestroy(itemFrame);
            return 0;
        }
        case UI_PLACEMENT_MSG_GET_ITEM:
            ASSERT_MSG(out, "itemFrame");
            *static_cast<uint32_t*>(out) =
                FrameGetChild(frameId, uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        default:
            return UiCtlBoundProc<CUiPlacementContainer>(hdr, msg, out);
    }
}

uint32_t UiPlacementContainerAddItem(uint32_t container, uint32_t styles, uint32_t childCode,
                                     FrameProc proc, void* createParam)
{
    // The record lives on this stack frame, so it is valid only while the message is being
    // handled. The result is 0 if the container does not answer.
    UiQueueItemCreate rec{styles, childCode, proc, createParam};
    return FrameAsk<uint32_t>(container, UI_PLACEMENT_MSG_ADD_ITEM, 0, &rec);
}

uint32_t UiPlacementContainerGetItem(uint32_t container, uint32_t childCode)
{
    return FrameAsk<uint32_t>(container, UI_PLACEMENT_MSG_GET_ITEM, 0,
                              reinterpret_cast<void*>(uintptr_t(childCode)));
}

int32_t UiFrameQueueProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiPlacementContainerProc);
        case FRAME_MSG_CREATE: {
            // The message points at the creation parameter, whose pointer value is the priority
            // itself. Without a message the priority is 0, the lowest.
            const uint32_t priority =
                msg ? uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void**>(msg))) : 0;
            // Numbering restarts only when no queue exists, so no number still in use can be
            // repeated by it.
            if (s_uiQueues.empty())
                s_uiQueueSequence = 0;
            const UiQueueEntry entry{frameId, ~priority};
            // Lands before queues of equal priority. That order has no effect on fairness, because
            // equal queues are compared by their items' numbers.
            auto at = std::lower_bound(s_uiQueues.begin(), s_uiQueues.end(), entry,
                                       [](const UiQueueEntry& a, const UiQueueEntry& b) {
                                           return a.notPriority < b.notPriority;
                                       });
            s_uiQueues.insert(at, entry);
            FrameSetMouseFlags(frameId, 0, UIQUEUE_MOUSE_ALL);
            return 0;
        }
        case FRAME_MSG_DESTROY: {
            auto ptr =
                std::find_if(s_uiQueues.begin(), s_uiQueues.end(),
                             [frameId](const UiQueueEntry& e) { return e.queue == frameId; });
            ASSERT_MSG(ptr != s_uiQueues.end(), "ptr != term");
            // The entry goes before the search below, so the dying queue cannot supply the next
            // item.
            s_uiQueues.erase(ptr);
            // Its items go with it: another queue shows its waiting item.
            if (s_uiQueueActive && FrameIsAncestor(frameId, s_uiQueueActive)) {
                s_uiQueueActive = 0;
                UiQueueActivateNext();
            }
            return 0;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerRec*>(msg)->timerId == UIQUEUE_TIMER_DESTROY) {
                FrameKillTimer(frameId, UIQUEUE_TIMER_DESTROY);
                // Checked again because an item may have been added between setting the timer and
                // its firing; the queue then stays.
                if (!UiQueueHasOtherItem(frameId, 0))
                    FrameDestroy(frameId);
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Notifications from frames that are not direct children are dropped, and none are
            // passed to the base procedure.
            if (rec->childId && FrameGetParent(rec->childId) == frameId)
                UiQueueOnItemNotify(frameId, hdr->styles, *rec);
            return 0;
        }
        case UI_QUEUE_MSG_CLEAR:
            FrameDestroyChildren(frameId);
            return 0;
        case UI_QUEUE_MSG_REMOVE_ITEM:
            UiQueueRemoveItem(frameId, uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        case UI_QUEUE_MSG_ENQUEUE: {
            const uint32_t item =
                UiQueueEnqueue(frameId, *static_cast<const UiQueueItemCreate*>(msg));
            FrameAnswerValue<uint32_t>(out, item);
            return 0;
        }
        case UI_QUEUE_MSG_GET_ITEM:
            ASSERT_MSG(out, "childFrame");
            *static_cast<uint32_t*>(out) =
                FrameGetChild(frameId, uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t UiFrameQueueEnqueue(uint32_t queue, uint32_t styles, uint32_t childCode, FrameProc proc,
                             void* createParam)
{
    UiQueueItemCreate rec{styles, childCode, proc, createParam};
    return FrameAsk<uint32_t>(queue, UI_QUEUE_MSG_ENQUEUE, 0, &rec);
}

uint32_t UiFrameQueueGetActive()
{
    return s_uiQueueActive;
}

bool UiQueueItemIsActive(uint32_t item)
{
    // Stays 0 if the parent does not answer, so an item outside a queue counts as not active.
    uint32_t active = 0;
    FrameNotifyParent(item, UI_QUEUE_NOTIFY_IS_ACTIVE, reinterpret_cast<uintptr_t>(&active), 0);
    return active != 0;
}
