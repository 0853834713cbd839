/*
 * Tests the timer queue by passing it clock values directly, so nothing waits for real time, and
 * then the timer calls that work on the current context. Handlers log the parameter and the
 * elapsed seconds to a shared list, whose order shows the firing order. The queue and clock are
 * also kept in globals, because a handler that sets another timer is given neither.
 */
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Fired {
    uint32_t param;
    float seconds;
    bool operator==(const Fired&) const = default;
};

std::vector<Fired> s_fired;
EventTimerQueue* s_queue;
uint32_t s_clock;

void Record(const EventHdr* header, const void* data)
{
    EXPECT_EQ(header->id, EVENT_TIMER);
    EXPECT_EQ(header->bytes, 8u);
    EXPECT_EQ(header->stop, nullptr);
    const EventTimerData* timer = static_cast<const EventTimerData*>(data);
    s_fired.push_back({timer->param, timer->seconds});
}

void SetsAnotherAtOnce(const EventHdr* header, const void* data)
{
    Record(header, data);
    EventTimerAdd(s_queue, s_clock, 0, Record, 99);
}

class EventTimerTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_fired.clear();
        s_queue = &m_queue;
    }
    void TearDown() override { EventTimersFreeAll(&m_queue); }
    EventTimerQueue m_queue;
};

} // namespace

TEST_F(EventTimerTest, DueTimersFireInDueOrderAcrossTheClockWrap)
{
    // The clock wraps 16 ms after this value. The due times become 0x18, 0xfffffffa and 4, so
    // comparing them as plain unsigned numbers would fire the second one last.
    const uint32_t start = 0xfffffff0u;
    EventTimerAdd(&m_queue, start, 40, Record, 3);   // due after the wrap
    EventTimerAdd(&m_queue, start, 10, Record, 1);   // before it
    EventTimerAdd(&m_queue, start, 20, Record, 2);   // just after it
    EventTimerAdd(&m_queue, start, 5000, Record, 4); // not due

    EventTimersFire(&m_queue, start + 5);
    EXPECT_TRUE(s_fired.empty());
    EventTimersFire(&m_queue, start + 40);
    // The seconds run from setting to firing, not to the due time, so all three report 0.04
    // although their delays differ.
    EXPECT_EQ(s_fired, (std::vector<Fired>{{1, 0.04f}, {2, 0.04f}, {3, 0.04f}}));
    EXPECT_EQ(m_queue.Count(), 1u);
}

TEST_F(EventTimerTest, TimersSetByAHandlerWithNoDelayFireInTheSameLoop)
{
    s_clock = 1000;
    // Due at 900 but fired at 1000, 500 ms after it was set. The timer its handler adds is due at
    // 1000 at once, and the same call fires it with 0 seconds elapsed.
    EventTimerAdd(&m_queue, 500, 400, SetsAnotherAtOnce, 1);
    EventTimersFire(&m_queue, s_clock);
    EXPECT_EQ(s_fired, (std::vector<Fired>{{1, 0.5f}, {99, 0.0f}}));
    EXPECT_EQ(m_queue.Count(), 0u);
}

TEST_F(EventTimerTest, KillRemovesOneOfTwoMatchingTimers)
{
    EventTimerAdd(&m_queue, 0, 10, Record, 5);
    EventTimerAdd(&m_queue, 0, 20, Record, 5);
    EventTimerAdd(&m_queue, 0, 30, Record, 6);
    // A timer matches only if handler and parameter both agree, and one call removes one timer: of
    // the two with 5, one still fires.
    EXPECT_TRUE(EventTimerRemove(&m_queue, Record, 5));
    EXPECT_FALSE(EventTimerRemove(&m_queue, Record, 7));
    EXPECT_FALSE(EventTimerRemove(&m_queue, SetsAnotherAtOnce, 6));
    EventTimersFire(&m_queue, 100);
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(s_fired[0].param, 5u);
    EXPECT_EQ(s_fired[1].param, 6u);
}

TEST(EventTimerSet, DelayIsTruncatedToWholeMilliseconds)
{
    // A property context carries an event context record in slot 3.
    PropContext* property = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(property);
    EventContext* context = EventContextGetCurrent();
    ASSERT_NE(context, nullptr);
    context->m_clock = 0x7ffffff0u;

    struct Case {
        float seconds;
        uint32_t delay;
    } cases[] = {{0.0015f, 1}, {0.0009f, 0}, {0.7f, 700}, {2.5f, 2500}, {-0.5f, 0xfffffe0cu}};
    // 0.0015 s is 1.5 ms and gives 1. A negative delay wraps: -500 ms is 0xfffffe0c. Killing the
    // timer after each case keeps the count at 1 for the next.
    for (const Case& c : cases) {
        EventTimerSet(c.seconds, Record, 1);
        ASSERT_EQ(context->m_timers.Count(), 1u);
        EXPECT_EQ(context->m_timers.Top()->m_link.m_value - context->m_clock, c.delay)
            << c.seconds;
        EventTimerKill(Record, 1);
        EXPECT_EQ(context->m_timers.Count(), 0u);
    }
    // A timer left set is freed with its context, without being called.
    s_fired.clear();
    EventTimerSet(1.0f, Record, 2);
    PropContextSet(nullptr);
    PropContextDestroy(property);
    EXPECT_TRUE(s_fired.empty());
}
