/*
 * Exercises a binary heap of pointers whose items carry their own priority node, so a node knows
 * its queue and its index. CheckHeap verifies those links and the heap order after random changes.
 * The other tests cover wrapped clock values, ties, clearing and the checks that stop misuse.
 */
#include "base/rtl/priq.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CItem
{
    explicit CItem(uint32_t due = 0, int tag = 0) : m_tag(tag) { m_priority.m_value = due; }
    int m_tag;
    TPriority<uint32_t> m_priority;
};

typedef PRIQ_DECLARE(CItem, m_priority) CQueue;

// The parent of index i is (i - 1) / 2, so index 5 is compared with index 2; a child may equal its
// parent but not come before it.
template <class Q>
void CheckHeap(const Q& queue)
{
    for (unsigned i = 0; i < queue.Count(); ++i) {
        auto* priority = queue.GetPriority(queue.At(i));
        ASSERT_EQ(priority->m_index, i);
        ASSERT_EQ(priority->m_queue, &queue);
        if (i) {
            ASSERT_FALSE(
                PriqBefore(priority->m_value, queue.GetPriority(queue.At((i - 1) / 2))->m_value));
        }
    }
}

TEST(PriorityQueue, OrderAcrossTheClockWrap)
{
    CQueue queue;
    // 0xFFFFFFF0 is 0x20 steps before 0x10 once the 32-bit value wraps, so the larger number must
    // come out first.
    CItem late(0x00000010, 2), early(0xFFFFFFF0, 1);
    queue.Insert(&late);
    queue.Insert(&early);
    EXPECT_EQ(queue.Top(), &early);
    EXPECT_EQ(queue.Dequeue(), &early);
    EXPECT_FALSE(early.m_priority.IsLinked());
    EXPECT_EQ(queue.Dequeue(), &late);
    EXPECT_EQ(queue.Dequeue(), nullptr);
}

TEST(PriorityQueue, RandomInsertRemoveAndReprioritise)
{
    CQueue queue;
    // The queue holds pointers into this vector, so it must not be resized while items are queued.
    std::vector<CItem> items(200);
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    for (unsigned i = 0; i < items.size(); ++i) {
        items[i] = CItem(next() % 1000, int(i));
        queue.Insert(&items[i]);
    }
    CheckHeap(queue);
    // Remove from the middle, change priorities up and down.
    for (unsigned i = 0; i < items.size(); i += 7)
        queue.Remove(&items[i]);
    // Indices such as 21 were removed just above, so for them only the stored value changes.
    for (unsigned i = 1; i < items.size(); i += 5)
        queue.SetPriority(&items[i], next() % 1000);
    CheckHeap(queue);
    // A node outside the queue only takes its new value.
    queue.SetPriority(&items[0], 3);
    EXPECT_FALSE(items[0].m_priority.IsLinked());
    EXPECT_EQ(items[0].m_priority.m_value, 3u);

    uint32_t last = 0;
    unsigned count = 0;
    while (CItem* item = queue.Dequeue()) {
        EXPECT_GE(item->m_priority.m_value, last);
        last = item->m_priority.m_value;
        ++count;
    }
    // Indices 0, 7 and so on up to 196 were removed: 196 / 7 + 1 = 29, leaving 171.
    EXPECT_EQ(count, 200u - 29u);
}

TEST(PriorityQueue, EqualPrioritiesStayInPlaceAndTieBreaksOrder)
{
    // An equal priority never rises above an equal one.
    CQueue queue;
    CItem a(5, 1), b(5, 2), c(5, 3);
    queue.Insert(&a);
    queue.Insert(&b);
    queue.Insert(&c);
    EXPECT_EQ(queue.At(0), &a);
    EXPECT_EQ(queue.At(1), &b);
    EXPECT_EQ(queue.At(2), &c);

    struct CEvent
    {
        TPriority<CPriqPair> m_priority;
    };
    PRIQ_DECLARE(CEvent, m_priority) events;
    CEvent e[3];
    // The first number decides and the second breaks ties: 99 leads, then {100, 1}, then {100, 3}.
    e[0].m_priority.m_value = {100, 3};
    e[1].m_priority.m_value = {100, 1};
    e[2].m_priority.m_value = {99, 7};
    for (CEvent& ev : e)
        events.Insert(&ev);
    EXPECT_EQ(events.Dequeue(), &e[2]);
    EXPECT_EQ(events.Dequeue(), &e[1]);
    EXPECT_EQ(events.Dequeue(), &e[0]);

    // Clear marks every node unqueued.
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_FALSE(b.m_priority.IsLinked());
    EXPECT_EQ(b.m_priority.m_index, 0u);
    queue.Insert(&b);
    PriqRemoveAt(&queue, 0);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(PriorityQueueDeathTest, Misuse)
{
    CQueue queue;
    CItem a(1);
    queue.Insert(&a);
    // Each death check runs in a child process, so the parent's queue still holds one item and
    // index 1 is the first one out of range.
    EXPECT_EXIT(queue.Insert(&a), testing::ExitedWithCode(1), "!priority->IsLinked\\(\\)");
    EXPECT_EXIT(queue.RemoveAt(1), testing::ExitedWithCode(1), "index < m_count");
    TPriorityQueue<CItem> unset;
    EXPECT_EXIT(unset.Insert(&a), testing::ExitedWithCode(1), "m_linkOffset != LINK_OFFSET_UNINIT");
}

} // namespace
