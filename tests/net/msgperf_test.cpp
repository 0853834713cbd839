// Traffic counters over a clock the test sets.
#include "net/msg/msgperf.h"

#include <gtest/gtest.h>

namespace {

uint32_t s_now;

uint32_t Clock()
{
    return s_now;
}

class MsgPerfTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        MsgPerfReset();
        MsgPerfSetClock(Clock);
        s_now = 1000000 & MSG_PERF_BUCKET_MASK;
    }
    void TearDown() override
    {
        MsgPerfSetClock(nullptr);
        MsgPerfReset();
    }
};

} // namespace

TEST_F(MsgPerfTest, RateOverTheWindow)
{
    const uint32_t start = s_now;
    MsgPerfAdd(MSG_PERF_RECEIVED, 1000);
    // Only the current bucket: no rate yet.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 0u);
    s_now = start + 512;
    MsgPerfAdd(MSG_PERF_RECEIVED, 512);
    // 512 bytes since the first bucket, 512 ms ago.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 1000u);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), 0u);
    s_now = start + 1024;
    MsgPerfAdd(MSG_PERF_RECEIVED, 1024);
    // The oldest slot in the window gives the rate: 1,536 bytes in 1,024 ms.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 1500u);

    // After a gap of more than 4,096 ms the older slots fall out.
    s_now = start + 1024 + 5120;
    MsgPerfAdd(MSG_PERF_RECEIVED, 100);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 0u);
    s_now += 512;
    MsgPerfAdd(MSG_PERF_RECEIVED, 50);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 50u * 1000 / 512);

    // More buckets than slots: the ring wraps and keeps the newest.
    for (unsigned i = 0; i < 20; ++i) {
        s_now += 512;
        MsgPerfAdd(MSG_PERF_SENT, 512);
    }
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), 1000u);
}

TEST_F(MsgPerfTest, OnlyTwoCounters)
{
    EXPECT_DEATH(MsgPerfGetRate(2), "counter < arrsize\\(s_tables\\)");
}
