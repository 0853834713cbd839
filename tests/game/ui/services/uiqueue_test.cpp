// The frame queues on the real frame system: one item shown across all
// queues, highest priority first, first come first served otherwise; the
// messages items receive; removal; queues that end with their last item;
// and the placement container's anchoring of its items.
#include "game/ui/uiqueue.h"

#include "tests/engine/controls/ctltestutil.h"

#include <string>

namespace {

std::string s_queueItemLog;

// An item of 100 x 40 that logs the queue's messages it receives and
// answers the removal question with 0 when its create parameter is 1.
int32_t UiQueueTestItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE:
            *hdr->param = msg ? *static_cast<void**>(msg) : nullptr;
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            if (rec->size)
                *rec->size = FramePoint{100, 40};
            return 0;
        }
        case UI_QUEUE_ITEM_MSG_ACTIVATED:
        case UI_QUEUE_ITEM_MSG_REMOVE:
        case UI_QUEUE_ITEM_MSG_WAITING:
            s_queueItemLog +=
                std::to_string(FrameGetCode(hdr->frameId)) + ":" + std::to_string(hdr->msgId) + " ";
            if (hdr->msgId == UI_QUEUE_ITEM_MSG_REMOVE && *hdr->param)
                *static_cast<uint32_t*>(out) = 0;
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

class UiQueueTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_queueItemLog.clear();
        m_parent = Parent();
    }
    uint32_t Queue(uint32_t priority, uint32_t styles = 0, uint32_t code = 0)
    {
        return Make(m_parent, UiFrameQueueProc, styles, 0, 0, 400, 300, code,
                    reinterpret_cast<void*>(uintptr_t(priority)));
    }
    uint32_t Enqueue(uint32_t queue, uint32_t code, uintptr_t keepShown = 0)
    {
        return UiFrameQueueEnqueue(queue, 0, code, UiQueueTestItemProc,
                                   reinterpret_cast<void*>(keepShown));
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiQueueTest, TheHighestPriorityWaitingItemIsShownNext)
{
    const uint32_t low = Queue(3);
    const uint32_t high = Queue(5);
    const uint32_t first = Enqueue(low, 1);
    EXPECT_EQ(UiFrameQueueGetActive(), first);
    EXPECT_TRUE(FrameIsShown(first));
    const uint32_t waitingLow = Enqueue(low, 2);
    const uint32_t waitingHigh = Enqueue(high, 3);
    EXPECT_FALSE(FrameIsShown(waitingLow));
    EXPECT_FALSE(FrameIsShown(waitingHigh));
    // Only the shown item's own queue tells it of an item waiting behind.
    EXPECT_EQ(s_queueItemLog, "1:70 1:72 ");

    FrameNotifyParent(first, UI_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_FALSE(FrameIsShown(first));
    EXPECT_EQ(UiFrameQueueGetActive(), waitingHigh);
    EXPECT_TRUE(FrameIsShown(waitingHigh));
    FrameNotifyParent(waitingHigh, UI_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(UiFrameQueueGetActive(), waitingLow);
    EXPECT_EQ(s_queueItemLog, "1:70 1:72 3:70 2:70 ");
    // A released item stays shown but is no longer the active one.
    FrameNotifyParent(waitingLow, UI_QUEUE_NOTIFY_RELEASE, 0, 0);
    EXPECT_TRUE(FrameIsShown(waitingLow));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

TEST_F(UiQueueTest, QueuesOfOnePriorityShowTheirItemsInArrivalOrder)
{
    const uint32_t a = Queue(2);
    const uint32_t b = Queue(2);
    const uint32_t shown = Enqueue(a, 1);
    const uint32_t second = Enqueue(b, 2);
    const uint32_t third = Enqueue(a, 3);
    uint32_t answer = 7;
    FrameNotifyParent(shown, UI_QUEUE_NOTIFY_IS_ACTIVE, uintptr_t(&answer), 0);
    EXPECT_EQ(answer, 1u);
    EXPECT_TRUE(UiQueueItemIsActive(shown));
    EXPECT_FALSE(UiQueueItemIsActive(second));
    FrameNotifyParent(shown, UI_QUEUE_NOTIFY_IS_SIBLING_QUEUED, uintptr_t(&answer), 0);
    EXPECT_EQ(answer, 1u);
    FrameNotifyParent(shown, UI_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(UiFrameQueueGetActive(), second);
    FrameNotifyParent(second, UI_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(UiFrameQueueGetActive(), third);
    // A requeued item waits behind: it is shown again once the active goes.
    FrameNotifyParent(shown, UI_QUEUE_NOTIFY_REQUEUE, 0, 0);
    EXPECT_EQ(UiFrameQueueGetActive(), third);
    FrameNotifyParent(third, UI_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(UiFrameQueueGetActive(), shown);
}

TEST_F(UiQueueTest, RemovingAsksTheShownItemAndDestroysWaitingOnes)
{
    const uint32_t queue = Queue(1);
    const uint32_t keeps = Enqueue(queue, 1, 1);
    Enqueue(queue, 2);
    FrameSendMessage(queue, UI_QUEUE_MSG_REMOVE_ITEM, reinterpret_cast<void*>(uintptr_t(2)),
                     nullptr);
    EXPECT_EQ(FrameGetChild(queue, 2), 0u);
    FrameSendMessage(queue, UI_QUEUE_MSG_REMOVE_ITEM, reinterpret_cast<void*>(uintptr_t(1)),
                     nullptr);
    // It answered 0: dequeued but left shown.
    EXPECT_NE(s_queueItemLog.find("1:71"), std::string::npos);
    EXPECT_TRUE(FrameIsShown(keeps));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    FrameSendMessage(queue, UI_QUEUE_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(queue, 1), 0u);
}

TEST_F(UiQueueTest, AnAutoDestroyQueueEndsWithItsLastItem)
{
    const uint32_t queue = Queue(1, UI_QUEUE_STYLE_AUTO_DESTROY, 9);
    const uint32_t other = Queue(1);
    const uint32_t item = Enqueue(queue, 1);
    const uint32_t waiting = Enqueue(other, 2);
    FrameDestroy(item);
    EXPECT_EQ(UiFrameQueueGetActive(), waiting);
    Step();
    EXPECT_EQ(FrameGetChild(m_parent, 9), 0u);
    // Destroying a queue with the shown item shows the next queue's.
    FrameDestroy(other);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

TEST_F(UiQueueTest, TheContainerPlacesItemsAtItsNearestSides)
{
    struct Case
    {
        float x, y;
        FrameRect expected;
    };
    // A 400 x 300 container in a 1024 x 768 parent.
    const Case cases[] = {
        {0, 0, {0, 0, 100, 40}},
        {624, 468, {300, 260, 400, 300}},
        {312, 234, {150, 130, 250, 170}},
    };
    for (const Case& c : cases) {
        const uint32_t container = Make(m_parent, UiPlacementContainerProc, 0, c.x, c.y, 400, 300);
        const uint32_t item =
            UiPlacementContainerAddItem(container, 0, 4, UiQueueTestItemProc, nullptr);
        EXPECT_EQ(UiPlacementContainerGetItem(container, 4), item);
        Step();
        Step();
        const FrameRect r = Rect(item);
        const FrameRect base = Rect(container);
        EXPECT_EQ(r.left - base.left, c.expected.left) << c.x;
        EXPECT_EQ(r.bottom - base.bottom, c.expected.bottom) << c.x;
        EXPECT_EQ(r.right - base.left, c.expected.right) << c.x;
        EXPECT_EQ(r.top - base.bottom, c.expected.top) << c.x;
        FrameDestroy(container);
    }
}
