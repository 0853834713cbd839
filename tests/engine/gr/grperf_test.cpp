// Performance counters, the frame history and performance graphs.
#include "engine/gr/grperf.h"
#include "tests/engine/gr/grtestutil.h"

// Tests the performance counters on a clock set by hand, the counters the back end may add to, and
// the life of a performance graph. SetUp resets the counters at time 1000 after the base fixture
// is ready, so each test starts from a known history. Added values collect in the current frame
// until IGrPerfFrameEndAt closes it at a given time, and GrPerfGetCounter then reads them over a
// chosen period. Graph tests follow a handle through to the commands recorded when the device is
// flushed.
class GrPerf : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        IGrPerfReset(1000);
    }
};

TEST_F(GrPerf, PeriodsOverTheFrameHistory)
{
    // One record at start-up: no last frame yet.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_LAST_FRAME), 0u);
    EXPECT_EQ(IGrPerfGetFrameRecordCount(), 1u);

    // Frame n adds n models, 10 ms apart.
    uint32_t now = 1000;
    // Giving each frame its own amount lets the sums below reveal exactly which frames were
    // included.
    for (unsigned n = 1; n <= 150; ++n) {
        IGrPerfAddCounter(GR_COUNTER_MODELS, n);
        now += 10;
        IGrPerfFrameEndAt(now);
    }
    // About one second of 10 ms frames: the newest record at least 1000 ms
    // old and everything after it.
    EXPECT_EQ(IGrPerfGetFrameRecordCount(), 101u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_LAST_FRAME), 150u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_TOTAL), 150u * 151 / 2);
    // Frames 51..150 in the window: their sum and rounded mean.
    uint32_t window = (150u * 151 - 50u * 51) / 2;
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_WINDOW), window);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_AVERAGE), (window + 50) / 100);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_WINDOW), 100u);
    IGrPerfAddCounter(GR_COUNTER_MODELS, 7);
    // The frame is still open, so these 7 are visible only as current.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_CURRENT), 7u);

    // A frame every two seconds keeps the previous and the newest.
    for (unsigned n = 0; n < 3; ++n) {
        // The previous record is now 2000 ms old and already covers the window, so all records
        // before it go at once.
        now += 2000;
        IGrPerfFrameEndAt(now);
        EXPECT_EQ(IGrPerfGetFrameRecordCount(), 2u);
    }
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_AVERAGE), 1u);

    EXPECT_DEATH(GrPerfGetCounter(GR_COUNTERS, 0), "counter < GR_COUNTERS");
    EXPECT_DEATH(GrPerfGetCounter(0, GR_PERIODS), "period < GR_PERIODS");
    // After a reset there is one record and no finished frame, so an average has nothing to divide
    // by and asserts.
    IGrPerfReset(0);
    EXPECT_DEATH(GrPerfGetCounter(0, GR_PERIOD_AVERAGE), "frames");
}

TEST_F(GrPerf, TheBackEndAddsOnlyToItsOwnCounters)
{
    const unsigned owned[] = {GR_COUNTER_DRAW_CALLS,
                              GR_COUNTER_MATERIALS,
                              GR_COUNTER_MATERIAL_PASSES,
                              GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                              GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM,
                              GR_COUNTER_VIDMEM_RESOURCES,
                              GR_COUNTER_VIDMEM_TOTAL};
    for (unsigned counter : owned) {
        // The fixture's reset left each counter at zero, so exactly 3 must be read back.
        DdiPerfAddCounter(counter, 3);
        EXPECT_EQ(GrPerfGetCounter(counter, GR_PERIOD_CURRENT), 3u);
    }
    // The triangle counter is not in the list above, so adding to it from the back end asserts.
    EXPECT_DEATH(DdiPerfAddCounter(GR_COUNTER_TRIANGLES, 1), "GR_COUNTER_DRAW_CALLS");
}

TEST_F(GrPerf, GraphsDescribeThemselvesToTheBackEnd)
{
    HGrDevice device = MakeDevice();
    const char16_t* series[] = {u"Draws", u"Passes"};
    const uint32_t colors[] = {0xFF00FF00, 0xFFFF00FF};
    const float range[2] = {0, 500};
    // One more than the limit: toggle states are kept as bits of a 32-bit mask. The successful
    // call further down passes the same vector with a count of 32.
    std::vector<const char16_t*> toggles(33, u"t");
    // Too many toggles, a missing title and zero series each return a null handle instead of
    // asserting.
    EXPECT_EQ(GrPerfGraphCreate(u"Load", 2, series, colors, range, 33, toggles.data()), nullptr);
    EXPECT_EQ(GrPerfGraphCreate(nullptr, 2, series, colors, range, 0, nullptr), nullptr);
    EXPECT_EQ(GrPerfGraphCreate(u"Load", 0, series, colors, range, 0, nullptr), nullptr);
    HGrPerfGraph graph = GrPerfGraphCreate(u"Load", 2, series, colors, range, 32, toggles.data());
    ASSERT_TRUE(graph);

    auto* object = static_cast<CGrPerfGraph*>(IGrIdFromHandle(
        reinterpret_cast<HandleRec*>(graph), HANDLE_KEY_GR_PERF_GRAPH, DDI_ID_PERF_GRAPH));
    // Copied out because the id is still queried after the close, when object may no longer be
    // used.
    uint32_t id = object->m_id;
    DdiPerfGraphInfo info;
    DdiPerfGraphGetInfo(id, &info);
    EXPECT_EQ(std::u16string(info.title), u"Load");
    ASSERT_EQ(info.seriesCount, 2u);
    EXPECT_EQ(std::u16string(info.seriesNames[1]), u"Passes");
    EXPECT_EQ(info.seriesColors[0], 0xFF00FF00u);
    EXPECT_EQ(info.range[1], 500.0f);
    EXPECT_EQ(info.toggleCount, 32u);
    // All 32 toggles start switched on, one bit each.
    EXPECT_EQ(info.toggleState, 0xFFFFFFFFu);
    // 0x5 leaves only toggles 0 and 2 on.
    DdiPerfGraphSetToggles(id, 0x5);
    DdiPerfGraphGetInfo(id, &info);
    EXPECT_EQ(info.toggleState, 0x5u);

    // A sample goes to the default device's frame queue with the values.
    DdiRecord::Reset();
    // One value for each series, in the order the graph was created with.
    const float samples[2] = {12.5f, 3};
    GrPerfGraphAddSample(graph, samples);
    GrDeviceFlush(device);
    std::vector<DdiRecord::Record> draws = DdiRecord::RecordsOfType(DDI_CMD_DRAW_PERF_GRAPH);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Word(2), id);
    EXPECT_EQ(object->m_samples[0], 12.5f);

    // The device built it: the last close frees it there; then no info.
    DdiRecord::Reset();
    HandleClose(graph);
    // The free command reaches the back end only with the flush, so the count must be taken after
    // it.
    GrDeviceFlush(device);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_FREE_ID), 1u);
    // Asking about a freed id is allowed and reports zero counts.
    DdiPerfGraphGetInfo(id, &info);
    EXPECT_EQ(info.seriesCount, 0u);
    EXPECT_EQ(info.toggleCount, 0u);
}
