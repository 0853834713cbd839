#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtint.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the steps did, in order.
std::vector<std::string> s_trace;
std::vector<uint32_t> s_elapsed;
int s_steps;
bool s_quitAfterUpdate;

void Trace(const std::string& what)
{
    s_trace.push_back(what);
}

void OnUpdate(const EventHdr* header, const void* data)
{
    uint32_t elapsed;
    std::memcpy(&elapsed, data, 4);
    s_elapsed.push_back(elapsed);
    Trace("update" + std::string(header->flags & EVENT_HDR_SOURCE ? "+" : ""));
    if (s_quitAfterUpdate)
        EventContextPostQuit();
}

void OnTimer(const EventHdr*, const void* data)
{
    Trace("timer" + std::to_string(static_cast<const EventTimerData*>(data)->param));
}

void OnFrame(const EventHdr* header, const void*)
{
    ++s_steps;
    Trace("frame");
    // The step result is the out record of event 2.
    uint32_t* result = static_cast<uint32_t*>(header->out);
    result[0] = 0x1234;
    result[1] = uint32_t(s_steps);
    EventTimerSet(0.0f, OnTimer, uint32_t(s_steps));
}

void OnMessage(const EventHdr*, const void* data)
{
    const uint32_t* words = static_cast<const uint32_t*>(data);
    Trace("message" + std::to_string(words[1]));
}

void OnQuit(const EventHdr*, const void*)
{
    Trace("quit");
}

std::string s_createText;
void OnStart(const EventHdr* header, const void* data)
{
    Trace("start");
    EXPECT_EQ(header->bytes, 16u + 6u);
    s_createText.assign(static_cast<const char*>(data) + 16, 6);
    EventSetHandler(EVENT_UPDATE, OnUpdate, 0);
    EventSetHandler(EVENT_FRAME, OnFrame, 0);
    EventSetHandler(EVENT_MESSAGE, OnMessage, 0);
    EventSetHandler(EVENT_QUIT, OnQuit, 0);
}

void HookInput(EventContext* context)
{
    Trace("input");
    if (context->m_flags & EVENT_CONTEXT_STARTED)
        EventPostMessage(context, 1, uint32_t(s_steps), "m", 1);
}

void HookRecord(EventContext*, unsigned id, unsigned, const void* data, bool)
{
    if (id == EVENT_STEP_RESULT) {
        const uint32_t* result = static_cast<const uint32_t*>(data);
        Trace("result" + std::to_string(result[1]));
    }
}

class EventContextTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_trace.clear();
        s_elapsed.clear();
        s_steps = 0;
        s_quitAfterUpdate = false;
        EventContextHooks hooks = {};
        hooks.readInput = HookInput;
        hooks.record = HookRecord;
        EventSetContextHooks(hooks);
    }
    void TearDown() override
    {
        PropContextSet(nullptr);
        EventSetContextHooks(EventContextHooks{});
    }

    // A context stepped by hand on the test thread; the scheduler never
    // sees it because it is not queued.
    EventContext* MakeContext(uint32_t flags = EVENT_CONTEXT_INTERACTIVE)
    {
        return EventContextInit(flags, OnStart, 6, "create", nullptr, u"record.bin");
    }
};

} // namespace

TEST_F(EventContextTest, AStepRunsInputUpdateQueuedEventsTimersFrameAndResult)
{
    EventContext* context = MakeContext();
    uint32_t t = context->m_now;
    ASSERT_EQ(EventContextStep(context, t + 16), 1); // start: only the queue
    EXPECT_EQ(s_createText, "create");
    EXPECT_EQ(s_trace, (std::vector<std::string>{"input", "start"}));
    EXPECT_EQ(TimeGetMs(), t); // the context clock starts at the creation time

    s_trace.clear();
    ASSERT_EQ(EventContextStep(context, t + 32), 1);
    ASSERT_EQ(EventContextStep(context, t + 48), 1);
    EXPECT_EQ(s_trace, (std::vector<std::string>{
                           "input", "update+", "message0", "frame", "result1",             //
                           "input", "update+", "message1", "timer1", "frame", "result2"}));
    EXPECT_EQ(s_elapsed, (std::vector<uint32_t>{16, 16}));
    EXPECT_EQ(TimeGetMs(), t + 32);
    EXPECT_EQ(context->m_stepResult[0], 0x1234u);

    // The quit event ends the context in the step that handles it; no timer
    // fires and no frame is drawn after event 1 asked for it.
    s_trace.clear();
    s_quitAfterUpdate = true;
    EXPECT_EQ(EventContextStep(context, t + 64), 0);
    EXPECT_EQ(s_trace, (std::vector<std::string>{"input", "update+", "message2", "quit"}));
}

TEST_F(EventContextTest, ElapsedTimeIsClampedBetweenZeroAndTenMinutes)
{
    EventContext* context = MakeContext();
    uint32_t t = context->m_now;
    EventContextStep(context, t);
    EventContextStep(context, t - 5);             // the clock went backwards
    EventContextStep(context, t - 5 + 700000);    // a stall of more than ten minutes
    EventContextStep(context, t - 5 + 700000 + 1);
    EXPECT_EQ(s_elapsed, (std::vector<uint32_t>{0, 600000, 1}));
    s_quitAfterUpdate = true;
    EXPECT_EQ(EventContextStep(context, t + 700000), 0);
}

namespace {
bool s_holding;
int s_holdAsked;
bool HoldProc()
{
    ++s_holdAsked;
    return s_holding;
}
} // namespace

TEST_F(EventContextTest, AFixedStepIsEachFrameGameTimeAndAHeldStepDoesNothing)
{
    EventContext* context = MakeContext();
    EventSetFixedStep(100);
    EventSetHoldProc(HoldProc);
    s_holding = true;
    s_holdAsked = 0;
    uint32_t t = context->m_now;
    // The start step is never held.
    EventContextStep(context, t + 7);
    EXPECT_EQ(s_holdAsked, 0);
    PropContextSet(context->m_property);
    const uint32_t start = TimeGetMs();

    // Held: no input read, no update, no timer, no frame, the clock stands,
    // however much platform time passes.
    s_trace.clear();
    EventContextStep(context, t + 5000);
    EventContextStep(context, t + 9000);
    EXPECT_EQ(s_holdAsked, 2);
    EXPECT_TRUE(s_trace.empty());
    PropContextSet(context->m_property);
    EXPECT_EQ(TimeGetMs(), start);

    // Going on, each frame is the fixed step whatever the platform clock
    // says (a frame that took 1 ms or 3 s).
    s_holding = false;
    EventContextStep(context, t + 9001);
    EventContextStep(context, t + 12001);
    EXPECT_EQ(s_elapsed, (std::vector<uint32_t>{100, 100}));
    EXPECT_EQ(s_steps, 2);
    PropContextSet(context->m_property);
    EXPECT_EQ(TimeGetMs(), start + 200);

    // Back on the platform clock.
    EventSetFixedStep(0);
    EventSetHoldProc(nullptr);
    EventContextStep(context, t + 12017);
    EXPECT_EQ(s_elapsed.back(), 16u);
    s_quitAfterUpdate = true;
    EXPECT_EQ(EventContextStep(context, t + 12033), 0);
}

TEST_F(EventContextTest, PostsAfterTheQuitEventAreRefused)
{
    EventContext* context = MakeContext();
    EventContextStep(context, context->m_now);
    EXPECT_EQ(EventPostMessage(context, 1, 2, "x", 1), 1);
    EXPECT_EQ(EventPostMessage(nullptr, 1, 2, "x", 1), 0);
    std::string huge(70000, 'h');
    EXPECT_EQ(EventPostMessage(context, 1, 2, huge.data(), unsigned(huge.size())), 0);
    PropContextSet(context->m_property);
    EventContextPostQuit();
    PropContextSet(nullptr);
    EXPECT_EQ(EventPostMessage(context, 1, 2, "x", 1), 0);
    EXPECT_EQ(EventContextStep(context, context->m_now + 1), 0);
}

TEST_F(EventContextTest, APlaybackContextDropsLiveMessagesOfSenderZero)
{
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK, OnStart, 0, nullptr,
                         nullptr, nullptr);
    EXPECT_EQ(EventPostMessage(context, 0, 2, "x", 1), 1);
    EXPECT_TRUE(EventQueueIsEmpty(&context->m_queue));
    EXPECT_EQ(EventPostMessage(context, 5, 2, "x", 1), 1);
    EXPECT_FALSE(EventQueueIsEmpty(&context->m_queue));

    // Signals of a playback context go to its token set, not the queue.
    unsigned bytes = EventQueueBytes(&context->m_queue);
    EventSignal(context, 77);
    EXPECT_EQ(EventQueueBytes(&context->m_queue), bytes);
    EXPECT_TRUE(context->m_signalled.Test(77));

    // EventQuit from the playback context's thread is ignored.
    PropContextSet(context->m_property);
    EXPECT_TRUE(EventContextIsPlayback());
    EventQuit();
    PropContextSet(nullptr);
    EXPECT_FALSE(EventContextIsPlayback());
    context->m_flags |= EVENT_CONTEXT_END_QUITS; // its data has run out
    EXPECT_EQ(EventContextStep(context, context->m_now), 0);
}

TEST_F(EventContextTest, SignalsOfALiveContextAreQueuedButReachNoHandler)
{
    EventContext* context = MakeContext();
    EventContextStep(context, context->m_now);
    EventSignal(context, 5);
    EXPECT_FALSE(EventQueueIsEmpty(&context->m_queue));
    s_trace.clear();
    EventContextStep(context, context->m_now + 1);
    EXPECT_EQ(s_trace[2], "message0"); // the input hook's post; the token is silent
    EXPECT_EQ(s_trace[3], "frame");
    s_quitAfterUpdate = true;
    EventContextStep(context, context->m_now + 1);
}

namespace {
std::string s_order;
void StartA(const EventHdr*, const void*)
{
    s_order += 'A';
}
void StartB(const EventHdr*, const void*)
{
    s_order += 'B';
}
uint32_t s_deliveredBytes;
void Deliver(const EventHdr* header, const void*)
{
    s_deliveredBytes = header->bytes;
}
} // namespace

TEST(EventScheduler, EqualDeadlinesRunOlderContextsFirstAndEachOncePerCall)
{
    // Background contexts, stepped here by hand: the workers do not run the
    // scheduler meanwhile.
    EventContext* a = EventContextInit(0, StartA, 0, nullptr, nullptr, nullptr);
    EventContext* b = EventContextInit(0, StartB, 0, nullptr, nullptr, nullptr);
    ExeIdleProcRemove(EventSchedulerRun);
    std::this_thread::sleep_for(20ms); // a pass already under way ends

    // Same deadline; b takes a's older sequence number.
    uint32_t now = ExeTimeGetMs();
    uint32_t older = a->m_schedLink.m_value.m_tieBreak;
    uint32_t newer = b->m_schedLink.m_value.m_tieBreak;
    ASSERT_LT(int32_t(older - newer), 0);
    a->m_schedLink.m_value = CPriqPair{now, newer};
    b->m_schedLink.m_value = CPriqPair{now, older};
    ASSERT_TRUE(EventContextSchedule(a));
    ASSERT_TRUE(EventContextSchedule(b));
    uint32_t wait = EventSchedulerRun(now, 1);
    EXPECT_EQ(s_order, "BA"); // each ran once, the older first
    EXPECT_EQ(wait, 0u);      // both are due again at once (no cap applies)
    EXPECT_EQ(PropContextGet(), nullptr);

    // A record whose size does not fit its id never reaches a handler.
    PropContextSet(a->m_property);
    EventSetHandler(EVENT_KEY_DOWN, Deliver, 0);
    PropContextSet(nullptr);
    s_deliveredBytes = 0;
    EventDispatchOne(a, EVENT_KEY_DOWN, 5, "12345", false, true);
    EXPECT_EQ(s_deliveredBytes, 0u);
    EventDispatchOne(a, EVENT_START, 8, "12345678", false, true); // shorter than its head
    EventDispatchOne(a, EVENT_KEY_DOWN, 12, "123456789012", false, true);
    EXPECT_EQ(s_deliveredBytes, 12u);
    PropContextSet(nullptr);

    // Quitting ends both at their next step; the last one ends the run loop.
    EventQuit();
    EventSchedulerRun(ExeTimeGetMs(), 1);
    EventSchedulerRun(ExeTimeGetMs(), 1);
    auto start = std::chrono::steady_clock::now();
    ExeRun();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Runs the program's loop: the context is stepped by the worker threads
// until it quits, which ends ExeRun.
namespace {
std::set<pthread_t> s_stepThreads;
std::atomic<int> s_liveSteps{0};
std::vector<uint32_t> s_liveElapsed;
char s_threadName[16];
int s_quitAt;

void LiveFrame(const EventHdr*, const void* data)
{
    s_stepThreads.insert(pthread_self());
    pthread_getname_np(pthread_self(), s_threadName, sizeof(s_threadName));
    uint32_t elapsed;
    std::memcpy(&elapsed, data, 4);
    s_liveElapsed.push_back(elapsed);
    if (++s_liveSteps == s_quitAt)
        EventQuit();
}

void LiveStart(const EventHdr*, const void*)
{
    EventSetHandler(EVENT_FRAME, LiveFrame, 0);
}
} // namespace

TEST(EventScheduler, TheInteractiveContextStaysOnOneWorkerUntilItQuits)
{
    s_quitAt = 20;
    EventSetFrameRate(60);
    EventContextCreate(LiveStart, 0, nullptr, nullptr);
    EXPECT_EQ(PropContextGet(), nullptr); // the caller keeps the default context

    // Another worker is told to idle a millisecond while it heads the queue.
    std::atomic<uint32_t> answer{EXE_IDLE_NOTHING};
    std::thread probe([&] {
        while (!s_liveSteps)
            std::this_thread::sleep_for(1ms);
        TestWaitUntil(
            [&] {
                answer = EventSchedulerRun(ExeTimeGetMs(), 3);
                return answer != EXE_IDLE_NOTHING;
            },
            1ms);
    });

    // As at start-up: the run loop wakes the workers once and waits.
    auto start = std::chrono::steady_clock::now();
    ExeRun(); // returns when the last context has ended
    probe.join();
    EXPECT_EQ(answer, 1u);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(s_liveSteps, s_quitAt);
    EXPECT_EQ(s_stepThreads.size(), 1u);
    EXPECT_STREQ(s_threadName, "W9xWorker");
    // 20 steps at 60 a second take about a third of a second.
    EXPECT_GT(took, 200ms);
    EXPECT_LT(took, 5s);
    // Back on the platform clock once no context is left: read after it, the
    // program's clock is not behind it.
    const uint32_t platform = TimeGetMs();
    const uint32_t program = ExeTimeGetMs();
    EXPECT_LE(ExeTimeDiff(platform, program), 0);
}

TEST(EventScheduler, WithoutACapTheContextStepsBackToBack)
{
    s_quitAt = 300;
    s_liveSteps = 0;
    EventSetFrameRate(0);
    EventContextCreate(LiveStart, 0, nullptr, nullptr);
    auto start = std::chrono::steady_clock::now();
    ExeRun();
    EXPECT_EQ(s_liveSteps, 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// Last: the quit request outlives this test in its process.
TEST(EventScheduler, QuitWithNoContextEndsTheRunLoopAtOnce)
{
    ExeInitialize();
    EventQuit();
    auto start = std::chrono::steady_clock::now();
    ExeRun();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}
