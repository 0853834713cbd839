/*
 * Runs real timers and watches what the timer layer's thread calls; the last test covers the idle
 * procedures. Most timer procedures record an id and a clock reading through Note, and the tests
 * wait on that shared, mutex-guarded list with WaitForCalls before they compare it. The fixture
 * empties the list before a test and afterwards deletes the timers still in m_timers, waiting for
 * their procedures. A test that deletes a timer itself must therefore take it out of m_timers, or
 * it would be deleted twice.
 */
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The system clock moved so that the platform clock starts about 190 ms
// below 2^32.
uint32_t s_tickBias;

uint32_t BiasedTick()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u) + s_tickBias;
}

std::unique_ptr<CExeApiOverride> StartClockBelowWrap()
{
    // With bit 7 of the tick clear, the first reading is 0xffff0000 plus the
    // tick's low 16 bits (made odd).
    ExeApi api = ExeApiGet();
    s_tickBias = 0;
    uint32_t tick = BiasedTick();
    // Gives the tick the low 16 bits 0xff40 whatever the uptime: a tick of 0x12345678 yields a
    // bias of 0xa8c8 and a biased tick of 0x1234ff40. Bit 7 of 0xff40 is clear, so the clock
    // starts at about 0xffffff41, 191 ms before the wrap. The bias is set to 0 before the reading,
    // because an old bias would falsify this sum.
    s_tickBias = 0xff40u - (tick & 0xffffu);
    api.timeGetMs = BiasedTick;
    auto override = std::make_unique<CExeApiOverride>(api);
    // Comes after the override so that the offset is taken from the biased tick and not from the
    // real one.
    ExeTimeResetOffset();
    return override;
}

std::mutex s_exetimerMutex;
std::vector<int> s_calls;
std::vector<uint32_t> s_callTimes;

void Note(int id)
{
    std::lock_guard<std::mutex> lock(s_exetimerMutex);
    s_calls.push_back(id);
    s_callTimes.push_back(ExeTimeGetMs());
}

std::vector<int> Calls()
{
    std::lock_guard<std::mutex> lock(s_exetimerMutex);
    return s_calls;
}

// Polls until at least count calls are recorded, so extra calls pass as well. A test that must
// rule them out sleeps a little afterwards and compares the exact size or list.
bool WaitForCalls(size_t count, std::chrono::milliseconds limit = 3000ms)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (Calls().size() < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

int32_t OnceProc(void* param)
{
    Note(int(intptr_t(param)));
    return EXE_TIMER_STOP;
}

class ExeTimerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ExeInitialize(); // as the program does: the layer stops at exit
        std::lock_guard<std::mutex> lock(s_exetimerMutex);
        s_calls.clear();
        s_callTimes.clear();
    }
    // Waits for running procedures, so that none of these timers can add to s_calls once the next
    // test has begun. Clearing the list makes a second call harmless, which the clock wrap test
    // relies on.
    void TearDown() override
    {
        for (ExeTimer* timer : m_timers)
            ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
        m_timers.clear();
    }
    ExeTimer* Make(ExeTimerProc proc, int32_t delay, intptr_t id, PropContext* context = nullptr)
    {
        ExeTimer* timer = nullptr;
        ExeTimerCreate(&timer, proc, delay, reinterpret_cast<void*>(id), context);
        m_timers.push_back(timer);
        return timer;
    }
    std::vector<ExeTimer*> m_timers;
};

} // namespace

TEST_F(ExeTimerTest, TimersAcrossTheClockWrapFireInDueOrder)
{
    auto clock = StartClockBelowWrap();
    uint32_t start = ExeTimeGetMs();
    ASSERT_GT(start, 0xffffff00u);
    // The creation order 3, 1, 2 differs from the due order, so firing in creation order would
    // fail. With the wrap about 190 ms away, the timers at 250 and 400 ms have due times that are
    // smaller numbers than the one at 100 ms.
    Make(OnceProc, 400, 3);
    Make(OnceProc, 100, 1); // before the wrap
    Make(OnceProc, 250, 2); // after it
    ASSERT_TRUE(WaitForCalls(3));
    EXPECT_EQ(Calls(), (std::vector<int>{1, 2, 3}));
    EXPECT_LT(s_callTimes[2], 0x1000u); // the clock did wrap
    // A plain comparison fails across the wrap: 0x10 is 32 ms later than 0xfffffff0 but the
    // smaller number.
    for (size_t i = 1; i < s_callTimes.size(); ++i)
        EXPECT_GE(ExeTimeDiff(s_callTimes[i], s_callTimes[i - 1]), 0);
    // The timers must go while the clock they were scheduled on is still installed; then the
    // override ends and the offset is taken again.
    TearDown();
    clock.reset();
    ExeTimeResetOffset();
}

namespace {
std::atomic<int> s_repeats{0};
// Calls 1 and 2 return 0 and call 3 returns EXE_TIMER_STOP, so a timer makes three calls once
// s_repeats is set to 0.
int32_t RepeatProc(void* param)
{
    Note(int(intptr_t(param)));
    return ++s_repeats < 3 ? 0 : EXE_TIMER_STOP;
}
int32_t NegativeProc(void* param)
{
    Note(int(intptr_t(param)));
    return -5;
}
std::u16string s_lastLog;
int s_negativeLogs = 0;
void CountNegative(int, const char16_t* text)
{
    std::lock_guard<std::mutex> lock(s_exetimerMutex);
    if (std::u16string(text).find(u"ExeTimer: negative sleep from") != std::u16string::npos)
        ++s_negativeLogs;
}
} // namespace

TEST_F(ExeTimerTest, ProcedureResultsDecideTheNextCall)
{
    s_repeats = 0;
    Make(RepeatProc, 0, 7); // 0: again on the next pass, -1: stopped
    ASSERT_TRUE(WaitForCalls(3));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(Calls().size(), 3u);

    // A negative delay is logged once per timer and becomes 120 seconds.
    LogAddSink(CountNegative);
    ExeTimer* negative = Make(NegativeProc, 0, 8);
    ASSERT_TRUE(WaitForCalls(4));
    // Neither this second negative delay nor the -5 returned by the fifth call may be logged
    // again. Setting the delay to 0 next replaces the long sleep and brings that fifth call.
    ExeTimerSet(negative, -7, 0);
    ExeTimerSet(negative, 0, 0);
    ASSERT_TRUE(WaitForCalls(5));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(Calls().size(), 5u);
    LogRemoveSink(CountNegative);
    EXPECT_EQ(s_negativeLogs, 1);
}

TEST_F(ExeTimerTest, SetMovesStopsAndKeepsAsAsked)
{
    ExeTimer* timer = Make(OnceProc, 1000, 1);
    ExeTimerSet(timer, 5000, EXE_TIMER_SET_ONLY_EARLIER); // later: stays at 1,000
    ExeTimerSet(timer, EXE_TIMER_STOP, EXE_TIMER_SET_ONLY_EARLIER); // changes nothing
    ExeTimerSet(timer, 20, EXE_TIMER_SET_ONLY_EARLIER); // earlier: moves
    // The 500 ms limit proves the move: a timer still due at 1,000 ms would fail here.
    ASSERT_TRUE(WaitForCalls(1, 500ms));

    ExeTimer* stopped = Make(OnceProc, 30, 2);
    ExeTimerSet(stopped, EXE_TIMER_STOP, 0);
    ExeTimer* unscheduled = Make(OnceProc, EXE_TIMER_STOP, 3);
    (void)unscheduled;
    ExeTimer* deleted = Make(OnceProc, 30, 4);
    m_timers.pop_back();
    ExeTimerDelete(deleted, 0); // never called
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Calls(), (std::vector<int>{1}));

    ExeTimerSet(unscheduled, 0, 0);
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Calls()[1], 3);
}

namespace {
std::atomic<bool> s_inSlowProc{false};
std::atomic<bool> s_slowProcDone{false};
PropContext* s_seenContext;
int32_t SlowProc(void*)
{
    s_seenContext = PropContextGet();
    // Set after s_seenContext is written: the test waits for this atomic flag, so it can then read
    // the context without a lock.
    s_inSlowProc = true;
    std::this_thread::sleep_for(100ms);
    s_slowProcDone = true;
    return EXE_TIMER_STOP;
}
} // namespace

TEST_F(ExeTimerTest, DeleteWithWaitReturnsOnlyAfterTheRunningProcedure)
{
    PropContext* context = PropContextCreate(PROP_CREATE_NO_SLOTS);
    ExeTimer* timer = Make(SlowProc, 0, 0, context);
    m_timers.clear();
    while (!s_inSlowProc)
        std::this_thread::sleep_for(1ms);
    ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    EXPECT_TRUE(s_slowProcDone);
    EXPECT_EQ(s_seenContext, context);
    PropContextDestroy(context);
}

TEST_F(ExeTimerTest, WaitingDeleteOnAThreadThatMustNotBlockIsAnAssertion)
{
    ExeTimer* timer = Make(OnceProc, EXE_TIMER_STOP, 1);
    m_timers.clear();
    // The block runs in a child process, so the ban on waiting and the exit do not reach this one.
    // The timer is still alive here and is deleted below without waiting.
    EXPECT_EXIT(
        {
            ExeSetFailWaitCall(1);
            ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
        },
        testing::ExitedWithCode(1), "AssertCanWait");
    ExeTimerDelete(timer, 0);
}

namespace {
std::atomic<int> s_leftReports{0};
void CountLeft(int, const char16_t* text)
{
    if (std::u16string(text).find(u"left at exit") != std::u16string::npos)
        ++s_leftReports;
}
} // namespace

TEST_F(ExeTimerTest, StopReportsTimersLeftAndEnds)
{
    ExeTimer* left = Make(OnceProc, 60000, 1);
    ExeTimer* fired = Make(OnceProc, 1, 2); // fires: not left
    ASSERT_TRUE(WaitForCalls(1));
    m_timers.clear();
    LogAddSink(CountLeft);
    auto start = std::chrono::steady_clock::now();
    // The stop may wait without limit, so the 30 s bound shows that it wakes the thread instead of
    // sitting out the 60 s timer.
    ExeTimerStop(EXE_INFINITE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s); // not the 60 s timer
    LogRemoveSink(CountLeft);
    EXPECT_EQ(s_leftReports, 1);
    // Their owners may still delete them; the next stop frees them.
    ExeTimerDelete(left, 0);
    ExeTimerDelete(fired, 0);
    ExeTimerStop(0);
}

namespace {
std::atomic<bool> s_inHangingProc{false};
std::atomic<bool> s_releaseHangingProc{false};
int32_t HangingProc(void*)
{
    s_inHangingProc = true;
    while (!s_releaseHangingProc.load())
        std::this_thread::sleep_for(1ms);
    return 1000; // asks to run again: the thread still uses its timer
}

// Looks for the timer thread by name: Linux lists the threads of a process in this folder, with
// the name of each in its comm file.
bool TimerThreadRuns()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "ExeTimer")
            return true;
    }
    return false;
}
} // namespace

TEST_F(ExeTimerTest, AThreadThatDoesNotEndInTimeKeepsItsEventAndTimer)
{
    s_inHangingProc = false;
    s_releaseHangingProc = false;
    ExeTimer* timer = Make(HangingProc, 0, 0);
    m_timers.clear();
    while (!s_inHangingProc)
        std::this_thread::sleep_for(1ms);
    // Must not wait: the procedure is held until s_releaseHangingProc is set below, so a waiting
    // delete would never return.
    ExeTimerDelete(timer, 0);
    ExeTimerStop(10); // gives up on the thread
    s_releaseHangingProc = true;
    // The thread comes back to its timer and its wake event, and ends.
    auto end = std::chrono::steady_clock::now() + 30s;
    while (TimerThreadRuns() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(TimerThreadRuns());
    // The timers start again afterwards.
    Make(OnceProc, 1, 7);
    EXPECT_TRUE(WaitForCalls(1));
}

namespace {
std::atomic<unsigned> s_failWaitSeen{99};
uint32_t IdleFive(uint32_t, unsigned)
{
    s_failWaitSeen = ExeGetFailWaitCall();
    return 5;
}
uint32_t IdleNothing(uint32_t, unsigned)
{
    return EXE_IDLE_NOTHING;
}
uint32_t IdleThree(uint32_t, unsigned)
{
    return 3;
}
} // namespace

TEST(ExeIdleProc, PassReturnsTheSmallestAnswerAndMarksTheThread)
{
    unsigned base = ExeIdleProcCount();
    ExeIdleProcAdd(IdleFive);
    ExeIdleProcAdd(IdleThree);
    ExeIdleProcAdd(IdleThree);
    ExeIdleProcAdd(IdleNothing);
    EXPECT_EQ(ExeIdleProcCount(), base + 4);

    // Called here directly, as a worker would.
    ExeSetFailWaitCall(0);
    // The answers are 5, 3, 3 and EXE_IDLE_NOTHING, so the pass gives 3. s_failWaitSeen starts at
    // 99, so the 0 checked next shows that IdleFive really ran during the pass.
    EXPECT_EQ(ExeIdleProcsRun(1000, 1), 3u);
    EXPECT_EQ(s_failWaitSeen, 0u);  // procedures may block
    EXPECT_EQ(ExeGetFailWaitCall(), 1u); // outside the pass the worker must not

    ExeIdleProcRemove(IdleThree); // removes one of the two entries
    EXPECT_EQ(ExeIdleProcsRun(1000, 1), 3u);
    ExeIdleProcRemove(IdleThree);
    EXPECT_EQ(ExeIdleProcsRun(1000, 1), 5u);
    ExeIdleProcRemove(IdleFive);
    ExeIdleProcRemove(IdleFive); // absent: nothing happens
    ExeIdleProcRemove(IdleNothing);
    EXPECT_EQ(ExeIdleProcCount(), base);
    ExeSetFailWaitCall(0);
}
