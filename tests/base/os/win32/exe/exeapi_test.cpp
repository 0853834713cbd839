/*
 * Exercises the layer's run loop, its start and shutdown, and the table of functions through which
 * calls such as ExeSleep are made. ExeQuit leaves a lasting signal that lets ExeRun return, and
 * ExeInitialize clears it, so the order of these calls decides whether a test blocks. Tests
 * replace table slots with recording functions, inside CExeApiOverride when the process lives on.
 * Cases that need an untouched process, or that end it, run in a child and are judged by exit code
 * and stderr.
 */
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exeio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// ExeRun returns within this time when nothing holds it.
const auto PROMPT = std::chrono::seconds(5);

// The time is judged only after f returns, so a call that blocks for good hangs the test instead
// of giving false.
template <class F>
bool ReturnsPromptly(F f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::steady_clock::now() - start < PROMPT;
}

} // namespace

TEST(ExeRun, ReturnsAtOnceWhenTheLayerWasNeverStarted)
{
    // A fresh process: nothing has called ExeInitialize, so no event exists.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The "threadsafe" style starts the test program anew for the child, so it does not inherit an
    // ExeInitialize made by an earlier test, as a plain fork would.
    EXPECT_EXIT(
        {
            ExeQuit(); // does nothing
            ExeRun();
            std::fprintf(stderr, "returned");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "returned");
}

TEST(ExeRun, AQuitBeforeRunMakesItReturnAtOnceAndTwoQuitsActAsOne)
{
    ExeInitialize();
    ExeQuit();
    ExeQuit();
    EXPECT_TRUE(ReturnsPromptly(ExeRun));
    // ExeRun does not use up the quit: a second run returns at once as well.
    EXPECT_TRUE(ReturnsPromptly(ExeRun));
}

TEST(ExeRun, InitializeAfterAQuitClearsItAndRunWaitsForTheNextQuit)
{
    ExeInitialize();
    ExeQuit();
    ExeInitialize(); // for example by opening a file

    // Set just before the real quit. If ExeRun returned on account of the stale quit, it would
    // still be false, and the 50 ms delay leaves time for that to show.
    std::atomic<bool> quitCalled{false};
    std::thread quitter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        quitCalled = true;
        ExeQuit();
    });
    ExeRun();
    EXPECT_TRUE(quitCalled);
    quitter.join();
}

namespace {

std::atomic<int> s_destroyCalls{0};
// Taken from the table before CountingDestroy replaces it, so that the wrapper can pass the call
// on.
void (*s_realDestroy)(unsigned ms);

// Counts the calls, then stops the layer for real so that the workers the
// test started end at once instead of at the shutdown time-out.
void CountingDestroy(unsigned ms)
{
    std::fprintf(stderr, "destroy %d ms=%#x\n", ++s_destroyCalls, ms);
    s_realDestroy(ms);
}

} // namespace

TEST(ExeInitialize, RegistersTheShutdownAtExitOnceAcrossThreads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Four threads race through ExeInitialize and a fifth call follows, then exit runs the
    // registered shutdown. The anchors make the pattern cover all of stderr, so a second "destroy"
    // line would fail the test.
    EXPECT_EXIT(
        {
            ExeApi api = ExeApiGet();
            s_realDestroy = api.destroy;
            api.destroy = CountingDestroy;
            ExeApiReplace(api);
            std::thread threads[4];
            for (auto& t : threads)
                t = std::thread(ExeInitialize);
            for (auto& t : threads)
                t.join();
            ExeInitialize();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^destroy 1 ms=0xffffffff\n$");
}

namespace {

std::vector<std::string> s_steps;

void RecordInit()
{
    // The quit lets the real run loop return at once; otherwise ExeEntryRun would block. It must
    // follow ExeInitialize, which would clear an earlier one.
    s_steps.push_back("init");
    ExeInitialize();
    ExeQuit();
}

void RecordShutdown()
{
    s_steps.push_back("shutdown");
}

void RecordRun()
{
    s_steps.push_back("run");
}

} // namespace

TEST(ExeEntryRun, RunsStartUpTheRunLoopAndShutdownInOrder)
{
    // This pass uses the table's own run function, which records nothing, so only two steps
    // appear.
    s_steps.clear();
    EXPECT_EQ(ExeEntryRun(RecordInit, RecordShutdown), 0);
    EXPECT_EQ(s_steps, (std::vector<std::string>{"init", "shutdown"}));

    // The run loop between the two is the table's run slot.
    ExeApi api = ExeApiGet();
    api.run = RecordRun;
    CExeApiOverride over(api);
    s_steps.clear();
    EXPECT_EQ(ExeEntryRun(RecordInit, RecordShutdown), 0);
    EXPECT_EQ(s_steps, (std::vector<std::string>{"init", "run", "shutdown"}));
}

namespace {

unsigned s_sleptMs;

void FakeSleep(unsigned ms)
{
    s_sleptMs = ms;
}

} // namespace

TEST(ExeApi, ReplacedSlotsAreCalledAndPutBackAfterTheScope)
{
    ExeApi api = ExeApiGet();
    api.sleep = FakeSleep;
    {
        CExeApiOverride over(api);
        s_sleptMs = 0;
        // Without the replaced slot this would really sleep for about two minutes.
        ExeSleep(123456);
        EXPECT_EQ(s_sleptMs, 123456u);
    }
    EXPECT_NE(ExeApiGet().sleep, FakeSleep);
    // Reset so that a call still reaching FakeSleep would leave 5 here instead of 0.
    s_sleptMs = 0;
    EXPECT_TRUE(ReturnsPromptly([] { ExeSleep(5); }));
    EXPECT_EQ(s_sleptMs, 0u);
}

TEST(ExeApi, FixedSlotsOfTheTable)
{
    const ExeApi& api = ExeApiGet();
    EXPECT_EQ(EXE_API_SLOTS, 35u);
    EXPECT_EQ(api.programId(), 1u);
    EXPECT_EQ(api.reserved27(), 0);
    // These slots give nothing to compare; the test only needs the calls to return.
    api.reserved25();
    api.reserved28();
    api.reserved29();

    void* buffer = api.ioBufferAlloc(100);
    ASSERT_NE(buffer, nullptr);
    api.ioBufferFree(buffer);

    EXPECT_DEATH(api.notImplemented(), "Not implemented");
    EXPECT_DEATH(api.socketSetNotifyProc(nullptr, nullptr), "SocketSetNotifyProc");
}

TEST(ExeApi, ResolverSlotResolvesThroughTheSystem)
{
    uint32_t addrs[8] = {};
    unsigned count = ExeApiGet().hostResolve("localhost", addrs, 8);
    ASSERT_GE(count, 1u);
    // Looking at the first byte in memory finds the 127 on a machine of either byte order.
    const uint8_t* first = reinterpret_cast<const uint8_t*>(&addrs[0]); // network order
    EXPECT_EQ(first[0], 127);
    // With room for no address the count is 0, even for a name that resolves.
    EXPECT_EQ(ExeApiGet().hostResolve("localhost", addrs, 0), 0u);
    EXPECT_EQ(ExeApiGet().hostResolve("", addrs, 8), 0u);
}

TEST(ExeApi, ThinFunctionsCheckTheirArguments)
{
    int marker = 0;
    // Not a real file: each check has to fail before the pointer is used.
    auto* file = reinterpret_cast<ExeFile*>(&marker);
    EXPECT_DEATH(ExeFileRead(file, &marker, 0, 0, 0, nullptr), "Assertion failed: bytes");
    EXPECT_DEATH(ExeFileWrite(file, nullptr, 0, 4, 0, nullptr), "Assertion failed: buffer");
    EXPECT_DEATH(ExeFileClose(nullptr, IO_FILE_DONT_TRUNCATE), "Assertion failed: file");
}

TEST(ExeApi, SystemClocks)
{
    const ExeApi& api = ExeApiGet();
    uint32_t before = api.timeGetMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The unsigned 32-bit difference stays right when the clock wraps: from 0xFFFFFFF8 to 0x10
    // gives 24.
    EXPECT_GE(uint32_t(api.timeGetMs() - before), 20u);

    // 2001-01-01 in 100-nanosecond units since 1601; the clock is later.
    EXPECT_GT(api.timeGetSystemTime(), 126227808000000000ull);

    uint64_t frequency = 0, first = 0, second = 0;
    ASSERT_TRUE(api.perfFrequencyGet(&frequency));
    ASSERT_TRUE(api.perfCounterGet(&first));
    ASSERT_TRUE(api.perfCounterGet(&second));
    EXPECT_GT(frequency, 0u);
    // Two readings in a row may be equal, so the counter only must not run backwards.
    EXPECT_GE(second, first);
}

TEST(ExeFatal, RaisesTheTextWithoutPlaceAndLineZero)
{
    // The pattern wants the formatted text on the first line and a line number of 0 in parentheses
    // after it.
    EXPECT_EXIT(ExeFatal("CreateEvent %#x", 0x57u), testing::ExitedWithCode(1),
                "Assertion failed: CreateEvent 0x57\n.*\\(0\\)");
}

TEST(ExeIoPerf, CountersAndTheirRange)
{
    // Ids run from 0 to 16; 17 is the first one refused.
    EXPECT_EQ(ExeIoPerfGet(16), 0);
    int32_t before = ExeIoPerfGet(EXE_IOPERF_LOOKUPS_STARTED);
    ExeIoPerfIncrement(EXE_IOPERF_LOOKUPS_STARTED);
    ExeIoPerfIncrement(EXE_IOPERF_LOOKUPS_STARTED);
    ExeIoPerfDecrement(EXE_IOPERF_LOOKUPS_STARTED);
    EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_LOOKUPS_STARTED), before + 1);
    EXPECT_DEATH(ExeIoPerfGet(17), "id < NUM_IOPERF_COUNTERS");
}

TEST(ExeFailWaitCall, IsPerThreadAndStartsAtZero)
{
    ExeSetFailWaitCall(1);
    // Starts at 99 so that the 0 checked below must have come from the new thread.
    unsigned other = 99;
    std::thread([&] { other = ExeGetFailWaitCall(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(ExeGetFailWaitCall(), 1u);
    // Puts this thread's value back, since later tests run on the same thread.
    ExeSetFailWaitCall(0);
}

namespace {

// Gives the open calls a procedure that is not null, so that they get as far as the path check.
void IgnoreFileNotify(ExeFile*, unsigned, ExeIoCompletion*, void**) {}

} // namespace

TEST(ExeFileOpen, TakesOnlyNormalisedFullPaths)
{
    unsigned error = 0;
    // The path must equal its own normalised full form. "relative\file" is not a full path, and
    // "\a\..\b" reduces to "\b".
    EXPECT_DEATH(
        ExeFileOpen(u"relative\\file", IgnoreFileNotify, &error, 0, nullptr, nullptr, nullptr),
        "!StrCmpI\\(fullPath, temp\\)");
    EXPECT_DEATH(ExeFileOpen(u"\\a\\..\\b", IgnoreFileNotify, &error, 0, nullptr, nullptr, nullptr),
                 "!StrCmpI\\(fullPath, temp\\)");
    EXPECT_DEATH(ExeFileOpen(u"\\a", nullptr, &error, 0, nullptr, nullptr, nullptr), "notifyProc");
    // A missing file is an ordinary failure, reported by the result and not by an assertion.
    EXPECT_FALSE(ExeFileDelete(u"\\no-such-folder\\no-such-file"));
}
