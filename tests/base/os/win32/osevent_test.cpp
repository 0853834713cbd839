/*
 * Checks when events stay set, which of several a wait reports and how a set reaches waiting
 * threads. A timeout of 0 makes a wait a mere look at the state, but on an auto-reset event a
 * successful look also uses up the set.
 */
#include "base/os/win32/osevent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(OsEvent, ManualResetStaysSetAutoResetWakesOnce)
{
    OsEvent* manual = OsEventCreate(true, false);
    OsEvent* autoReset = OsEventCreate(false, true);

    EXPECT_FALSE(OsEventWait(manual, 0));
    OsEventSet(manual);
    EXPECT_TRUE(OsEventWait(manual, 0));
    EXPECT_TRUE(OsEventWait(manual, 0));
    OsEventReset(manual);
    EXPECT_FALSE(OsEventWait(manual, 0));

    // Succeeds because the event was created set, and clears it, so the next look fails.
    EXPECT_TRUE(OsEventWait(autoReset, 0));
    EXPECT_FALSE(OsEventWait(autoReset, 0));

    OsEventClose(manual);
    OsEventClose(autoReset);
}

TEST(OsEvent, WaitAnyReportsTheLowestSetIndexAndConsumesOnlyIt)
{
    OsEvent* a = OsEventCreate(false, false);
    OsEvent* b = OsEventCreate(false, true);
    OsEvent* c = OsEventCreate(false, true);
    OsEvent* events[] = {a, b, c};

    // Both b and c are set. This call reports 1 and clears only b, the next finds c at 2, and the
    // third has nothing left and times out.
    EXPECT_EQ(OsEventWaitAny(events, 3, 0), 1);
    EXPECT_EQ(OsEventWaitAny(events, 3, 0), 2);
    EXPECT_EQ(OsEventWaitAny(events, 3, 10), OS_WAIT_TIMEOUT);

    for (OsEvent* event : events)
        OsEventClose(event);
}

TEST(OsEvent, SetFromAnotherThreadWakesAWaiter)
{
    OsEvent* event = OsEventCreate(false, false);
    std::atomic<bool> setCalled{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Stored before the set, so a wait that returned without it would be caught by the check
        // below.
        setCalled = true;
        OsEventSet(event);
    });
    EXPECT_TRUE(OsEventWait(event, OS_WAIT_INFINITE));
    EXPECT_TRUE(setCalled);
    setter.join();
    OsEventClose(event);
}

TEST(OsEvent, AnAutoResetEventWakesOneOfTwoWaiters)
{
    OsEvent* event = OsEventCreate(false, false);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        if (OsEventWait(event, OS_WAIT_INFINITE))
            ++woken;
    };
    std::thread first(waiter), second(waiter);
    OsEventSet(event);
    while (woken < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A second waiter woken by the same set would show within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken, 1);
    // Set only after the first waiter has got through: two sets in a row could count as one,
    // leaving a thread waiting and its join hanging.
    OsEventSet(event); // lets the other one go
    first.join();
    second.join();
    EXPECT_EQ(woken, 2);
    OsEventClose(event);
}
