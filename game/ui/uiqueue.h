// The placement container: a frame that places each child inside itself by
// its anchor sides and creates, finds and destroys items by child code. The
// frame queue: a placement container whose items are shown one at a time
// across all queues of the UI, the waiting item of the queue of highest
// priority first, first come first served among queues of one priority.
// The HUD shows its blurbs, notices, dialogue boxes and hints through them.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The create record of an item.
struct UiQueueItemCreate
{
    uint32_t styles;
    uint32_t childCode;
    FrameProc proc;
    void* createParam;
};

// Placement container messages.
enum : uint32_t
{
    UI_PLACEMENT_MSG_ADD_ITEM = 70,    // msg: const UiQueueItemCreate*; out: uint32_t item
    UI_PLACEMENT_MSG_REMOVE_ITEM = 71, // msg: child code
    UI_PLACEMENT_MSG_GET_ITEM = 72,    // msg: child code; out: uint32_t item
};

// Frame queue messages.
enum : uint32_t
{
    UI_QUEUE_MSG_CLEAR = 73,       // destroys every item
    UI_QUEUE_MSG_REMOVE_ITEM = 74, // msg: child code
    UI_QUEUE_MSG_ENQUEUE = 75,     // msg: const UiQueueItemCreate*; out: uint32_t item
    UI_QUEUE_MSG_GET_ITEM = 77,    // msg: child code; out: uint32_t item
};

// Messages a queued item receives.
enum : uint32_t
{
    UI_QUEUE_ITEM_MSG_ACTIVATED = 70, // it is shown now
    UI_QUEUE_ITEM_MSG_REMOVE = 71,    // asked to go; out: uint32_t, 1 preset: hide it now
    UI_QUEUE_ITEM_MSG_WAITING = 72,   // another item of its queue waits behind it
};

// Notifications of an item to its queue (data: the item).
enum : uint32_t
{
    UI_QUEUE_NOTIFY_DESTROYED =
        3,                    // gone; a queue with UI_QUEUE_STYLE_AUTO_DESTROY left empty goes too
    UI_QUEUE_NOTIFY_DONE = 6, // dequeued and hidden
    UI_QUEUE_NOTIFY_RELEASE = 7,            // dequeued, left shown
    UI_QUEUE_NOTIFY_HIDE = 8,               // hidden
    UI_QUEUE_NOTIFY_REQUEUE = 9,            // queued again at the end
    UI_QUEUE_NOTIFY_IS_ACTIVE = 10,         // param: uint32_t* answer
    UI_QUEUE_NOTIFY_IS_SIBLING_QUEUED = 11, // param: uint32_t* answer
};

// The answer to UI_QUEUE_ITEM_MSG_REMOVE of an item that fades out by
// itself: it stays shown until it notifies UI_QUEUE_NOTIFY_RELEASE.
inline void UiQueueItemKeepShown(void* out)
{
    FrameAnswerValue<uint32_t>(out, 0);
}

// A queue that destroys itself when its last item is gone.
const uint32_t UI_QUEUE_STYLE_AUTO_DESTROY = 0x1000;
// An item's user value while it waits in no queue.
const uint32_t UI_QUEUE_NOT_QUEUED = 0xFFFFFFFF;
// Broadcast when an item is shown (1) or hidden (0); msg: pointer to the word.
const uint32_t UI_MSG_QUEUE_ITEM_SHOWN = 0x1000009a;

int32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, void* msg, void* out);
uint32_t UiPlacementContainerAddItem(uint32_t container, uint32_t styles, uint32_t childCode,
                                     FrameProc proc, void* createParam);
uint32_t UiPlacementContainerGetItem(uint32_t container, uint32_t childCode);

// The create parameter is the priority word itself (as the pointer value).
int32_t UiFrameQueueProc(const FrameMsgHdr* hdr, void* msg, void* out);
uint32_t UiFrameQueueEnqueue(uint32_t queue, uint32_t styles, uint32_t childCode, FrameProc proc,
                             void* createParam);
// The item shown by all queues together (0 when none).
uint32_t UiFrameQueueGetActive();
// Whether the item's queue (its parent) shows the item now; false for a
// frame in no queue.
bool UiQueueItemIsActive(uint32_t item);
