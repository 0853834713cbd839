#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using std::u16string;

namespace {

uint32_t s_tick = 0x10000;

uint32_t FakeTick()
{
    return s_tick;
}

std::vector<std::pair<int, u16string>> s_received;
std::mutex s_receivedLock; // sinks are called from any thread at once

void RtllogCaptureSink(int severity, const char16_t* text)
{
    std::lock_guard<std::mutex> lock(s_receivedLock);
    s_received.emplace_back(severity, text);
}

// A hand-driven clock, a sink that keeps what it receives, and an empty
// repeat filter.
class LogTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ExeApi api = ExeApiGet();
        api.timeGetMs = FakeTick;
        m_override = std::make_unique<CExeApiOverride>(api);
        ExeTimeResetOffset();
        LogRepeatClear();
        s_received.clear();
        ASSERT_GE(LogAddSink(RtllogCaptureSink), 0);
    }
    void TearDown() override
    {
        LogRemoveSink(RtllogCaptureSink);
        LogRepeatClear();
        m_override.reset();
        ExeTimeResetOffset();
    }
    std::unique_ptr<CExeApiOverride> m_override;
};

u16string Repeat(char16_t ch, size_t count)
{
    return u16string(count, ch);
}

} // namespace

TEST_F(LogTest, FormatsBothWidthsForEverySink)
{
    // Called through a plain pointer: the compiler's C printf check does not
    // know the engine's narrow %S (wide text).
    void (*logNarrow)(int, const char*, ...) = LogMsg;
    logNarrow(2, "(%u) %S", 7u, u"wide \u00E9");
    LogMsg(1, "%s", "narrow \xE2\x82\xAC");
    LogMsgW(0, u"%s=%d", u"value", -3);
    ASSERT_EQ(s_received.size(), 3u);
    EXPECT_EQ(s_received[0], std::make_pair(2, u16string(u"(7) wide \u00E9")));
    EXPECT_EQ(s_received[1], std::make_pair(1, u16string(u"narrow \u20AC")));
    EXPECT_EQ(s_received[2], std::make_pair(0, u16string(u"value=-3")));

    // Text longer than the message buffer is cut to 1,023 characters.
    std::string longNarrow(2000, 'n');
    u16string longWide = Repeat(u'w', 2000);
    LogMsg(3, "%s", longNarrow.c_str());
    LogMsgW(3, u"%s", longWide.c_str());
    LogMsgAtW(3, __FILE__, __LINE__, u"%s", longWide.c_str());
    ASSERT_EQ(s_received.size(), 6u);
    EXPECT_EQ(s_received[3].second, Repeat(u'n', 1023));
    EXPECT_EQ(s_received[4].second, Repeat(u'w', 1023));
    EXPECT_EQ(s_received[5].second, Repeat(u'w', 1023));
}

TEST_F(LogTest, BadSeverityOrFormatIsFatal)
{
    EXPECT_EXIT(LogMsg(4, "x"), testing::ExitedWithCode(1),
                "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_EXIT(LogMsgW(-1, u"x"), testing::ExitedWithCode(1),
                "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_EXIT(LogMsg(1, nullptr), testing::ExitedWithCode(1), "format");
    EXPECT_EXIT(LogQueueClose(nullptr), testing::ExitedWithCode(1), "logQ");
    int severity;
    EXPECT_EXIT(LogQueueRead(nullptr, &severity), testing::ExitedWithCode(1), "logQ");
}

TEST_F(LogTest, LocatedMessagesRepeatWithinTenSecondsOfTheFirst)
{
    const char* path = "game/chat/chat.cpp";
    LogMsgAtW(2, path, 10, u"%s", u"100% sure"); // the text is not formatted again
    s_tick += 9999;
    LogMsgAtW(2, path, 10, u"100%% sure");
    LogMsgAt(2, path, 11, "100%% sure");                  // another line
    LogMsgAt(2, "game/chat/chat2.cpp", 10, "100%% sure"); // another place
    LogMsgAtW(2, path, 10, u"99%% sure");                 // another text
    ASSERT_EQ(s_received.size(), 4u);
    EXPECT_EQ(s_received[0].second, u"100% sure");

    s_tick += 1; // 10,000 ms after the first
    LogMsgAtW(2, path, 10, u"100%% sure");
    EXPECT_EQ(s_received.size(), 5u);

    // Repeated every second, a message is let through once every 10 seconds.
    s_received.clear();
    for (int second = 0; second < 25; ++second, s_tick += 1000)
        LOG_AT(1, "tick");
    EXPECT_EQ(s_received.size(), 3u);

    EXPECT_FALSE(LogCheckRepeat(path, 99, u"direct"));
    EXPECT_TRUE(LogCheckRepeat(path, 99, u"direct"));
}

TEST_F(LogTest, RepeatFilterForgetsTheOldestBeyondItsLimit)
{
    const char* path = "storm.cpp";
    // A storm of different texts from one place: each gets through once, and
    // the filter keeps only its newest LOG_REPEAT_MAX_ENTRIES.
    for (unsigned i = 0; i < LOG_REPEAT_MAX_ENTRIES + 10; ++i)
        LogMsgAt(2, path, 1, "storm %u", i);
    EXPECT_EQ(s_received.size(), LOG_REPEAT_MAX_ENTRIES + 10);
    s_received.clear();
    LogMsgAt(2, path, 1, "storm %u", 5u);                     // forgotten early
    LogMsgAt(2, path, 1, "storm %u", LOG_REPEAT_MAX_ENTRIES); // still remembered
    ASSERT_EQ(s_received.size(), 1u);
    EXPECT_EQ(s_received[0].second, u"storm 5");
}

TEST_F(LogTest, QueueReaderSeesLaterMessagesInOrder)
{
    LogMsg(1, "before any reader"); // no queue sink yet: not queued
    EXPECT_EQ(LogQueueGetBytes(), 0u);

    LogQueueReader* reader = LogQueueOpen(0);
    LogMsg(1, "first");
    LogMsgW(2, u"second");
    int severity = -1;
    EXPECT_EQ(u16string(LogQueueRead(reader, &severity)), u"first");
    EXPECT_EQ(severity, 1);
    EXPECT_EQ(u16string(LogQueueRead(reader, &severity)), u"second");
    EXPECT_EQ(severity, 2);
    EXPECT_EQ(LogQueueRead(reader, &severity), nullptr);
    EXPECT_EQ(severity, LOG_QUEUE_MARKER);
    LogMsg(3, "third");
    EXPECT_EQ(u16string(LogQueueRead(reader, &severity)), u"third");
    EXPECT_EQ(severity, 3);
    EXPECT_EQ(LogQueueRead(reader, &severity), nullptr);
    LogQueueClose(reader);
    EXPECT_EQ(LogQueueGetBytes(), 0u);

    LogMsg(1, "after the last reader"); // the queue sink is gone again
    EXPECT_EQ(LogQueueGetBytes(), 0u);
}

TEST_F(LogTest, MessagesLiveUntilEveryReaderPassedThem)
{
    LogQueueReader* a = LogQueueOpen(0);
    LogMsg(1, "one");
    LogMsg(1, "two");
    size_t both = LogQueueGetBytes();
    ASSERT_GT(both, 0u);

    // A reader from the head sees what is still queued.
    LogQueueReader* b = LogQueueOpen(LOG_QUEUE_FROM_HEAD);
    int severity;
    EXPECT_EQ(u16string(LogQueueRead(a, &severity)), u"one");
    EXPECT_EQ(u16string(LogQueueRead(a, &severity)), u"two");
    EXPECT_EQ(LogQueueRead(a, &severity), nullptr);
    EXPECT_EQ(LogQueueGetBytes(), both); // b has read nothing yet

    EXPECT_EQ(u16string(LogQueueRead(b, &severity)), u"one");
    EXPECT_EQ(LogQueueGetBytes(), both); // "one" is still in b's hands
    EXPECT_EQ(u16string(LogQueueRead(b, &severity)), u"two");
    EXPECT_LT(LogQueueGetBytes(), both); // "one" is freed
    EXPECT_EQ(LogQueueRead(b, &severity), nullptr);
    EXPECT_EQ(LogQueueGetBytes(), 0u);
    LogQueueClose(b);
    LogQueueClose(a);
}

TEST_F(LogTest, QueueKeepsABoundedTailForAReaderThatNeverReads)
{
    LogQueueReader* idle = LogQueueOpen(0); // as start-up keeps one
    LogQueueReader* reader = LogQueueOpen(0);
    LogMsg(1, "held");
    int severity;
    const char16_t* held = LogQueueRead(reader, &severity);
    ASSERT_NE(held, nullptr);

    std::string filler(1000, 'f');
    const unsigned total = 3000; // about 6 MB of text
    for (unsigned i = 0; i < total; ++i)
        LogMsg(1, "%u %s", i, filler.c_str());
    EXPECT_LE(LogQueueGetBytes(), LOG_QUEUE_MAX_BYTES);
    EXPECT_GT(LogQueueGetBytes(), LOG_QUEUE_MAX_BYTES / 2);
    // The message a reader was handed stays valid while older ones go.
    EXPECT_EQ(u16string(held), u"held");

    // The reader goes on with the oldest message still kept, through to the
    // newest.
    const char16_t* text = LogQueueRead(reader, &severity);
    ASSERT_NE(text, nullptr);
    unsigned first = unsigned(std::stoul(std::string(text, text + 8)));
    EXPECT_GT(first, 0u);
    unsigned count = 1;
    unsigned last = first;
    while ((text = LogQueueRead(reader, &severity)) != nullptr) {
        last = unsigned(std::stoul(std::string(text, text + 8)));
        ++count;
    }
    EXPECT_EQ(last, total - 1);
    EXPECT_EQ(count, total - first);
    LogQueueClose(reader);
    LogQueueClose(idle);
    EXPECT_EQ(LogQueueGetBytes(), 0u);
}

TEST_F(LogTest, FourSinkSlots)
{
    // Three sinks with bodies of their own, so that no two share an address.
    static int s_calls[3];
    LogSinkProc sinkA = [](int, const char16_t*) { ++s_calls[0]; };
    LogSinkProc sinkB = [](int, const char16_t*) { s_calls[1] += 2; };
    LogSinkProc sinkC = [](int, const char16_t*) { s_calls[2] += 3; };
    EXPECT_EQ(LogAddSink(sinkA), 1);
    EXPECT_EQ(LogAddSink(sinkB), 2);
    EXPECT_EQ(LogAddSink(sinkC), 3);
    EXPECT_EQ(LogAddSink(sinkA), -1);

    // With every slot taken the queue sink is not installed.
    LogQueueReader* reader = LogQueueOpen(0);
    LogMsg(1, "not queued");
    int severity;
    EXPECT_EQ(LogQueueRead(reader, &severity), nullptr);
    LogQueueClose(reader);

    LogRemoveSink(sinkA);
    LogRemoveSink(sinkB);
    LogRemoveSink(sinkC);
    EXPECT_EQ(s_calls[0] + s_calls[1] + s_calls[2], 6);
    LogMsg(1, "only captured");
    EXPECT_EQ(s_received.back().second, u"only captured");
    EXPECT_EQ(s_calls[0] + s_calls[1] + s_calls[2], 6);
}

TEST_F(LogTest, ThreadsLogWhileAReaderReads)
{
    LogQueueReader* reader = LogQueueOpen(0);
    const unsigned threads = 4;
    const unsigned perThread = 500;
    std::vector<std::thread> loggers;
    for (unsigned t = 0; t < threads; ++t) {
        loggers.emplace_back([t] {
            for (unsigned i = 0; i < perThread; ++i)
                LogMsg(1, "%u %u", t, i);
        });
    }
    // Each thread's messages arrive in its own order, none lost (the queue
    // stays far below its budget here).
    unsigned next[threads] = {};
    unsigned read = 0;
    int severity;
    auto drain = [&] {
        while (const char16_t* text = LogQueueRead(reader, &severity)) {
            const char16_t* end = nullptr;
            unsigned t = StrToUnsigned(text, &end, 10);
            unsigned i = StrToUnsigned(end, nullptr, 10);
            ASSERT_LT(t, threads);
            EXPECT_EQ(i, next[t]++);
            ++read;
        }
    };
    while (read < threads * perThread && !testing::Test::HasFailure()) {
        drain();
        std::this_thread::yield();
    }
    for (std::thread& logger : loggers)
        logger.join();
    drain();
    EXPECT_EQ(read, threads * perThread);
    LogQueueClose(reader);
}
