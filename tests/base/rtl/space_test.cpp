/*
 * Tests a buffer manager that keeps freed buffers up to a size limit and hands them out again. Its
 * state is shared by the whole process, so the tests compare counts taken before and after a step
 * instead of absolute numbers, except in a child process that starts with an empty manager. Each
 * buffer must be given back exactly once, before the process exits.
 */
#include "base/rtl/space.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Counts
{
    unsigned buffers, kept;
    size_t keptBytes;
};

Counts GetCounts()
{
    Counts c;
    SpaceGetCounts(&c.buffers, &c.kept, &c.keptBytes);
    return c;
}

// The manager lives for the whole process: tests leave every buffer given
// back, and the sizes they use for a fresh start are larger than any kept.
void* AllocFresh(unsigned bytes)
{
    // Serving the request from a kept buffer would lower the kept count by one, so an unchanged
    // count proves a new buffer. The caller must free it.
    Counts before = GetCounts();
    void* data = SpaceAlloc(bytes, false);
    EXPECT_EQ(GetCounts().kept, before.kept) << "took a kept buffer";
    return data;
}

} // namespace

TEST(Space, AKeptBufferServesAnySmallerRequestAsItIs)
{
    void* big = SpaceAlloc(60000, false);
    SpaceFree(big);
    // The second argument asks for zeroed bytes, which a reused buffer does not have by itself;
    // byte 9 is the last one requested.
    void* small = SpaceAlloc(10, true);
    EXPECT_EQ(small, big);
    EXPECT_EQ(static_cast<uint8_t*>(small)[9], 0);
    SpaceFree(small);
}

TEST(Space, LargeBuffersAreNeverKept)
{
    Counts before = GetCounts();
    void* large = SpaceAlloc(70000, true);
    EXPECT_EQ(GetCounts().kept, before.kept);
    EXPECT_EQ(GetCounts().buffers, before.buffers + 1);
    std::memset(large, 1, 70000);
    SpaceFree(large);
    // The total falls back as well, so the buffer was released and not just left out of the kept
    // count.
    EXPECT_EQ(GetCounts().buffers, before.buffers);
    EXPECT_EQ(GetCounts().kept, before.kept);
}

TEST(Space, WhenAllKeptBuffersAreTooSmallTheLargestGrows)
{
    // A re-executed child process: a fresh manager with nothing kept.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With 100 and 200 kept, the request for 300 grows the 200 and leaves 100 kept. Freeing it
    // makes 100 + 300 = 400 kept bytes.
    EXPECT_EXIT(
        {
            void* a = SpaceAlloc(100, false);
            void* b = SpaceAlloc(200, false);
            SpaceFree(a);
            SpaceFree(b);
            void* c = SpaceAlloc(300, true);
            Counts counts = GetCounts();
            bool ok = counts.buffers == 2 && counts.kept == 1 && counts.keptBytes == 100;
            for (int i = 0; i < 300; ++i)
                ok = ok && static_cast<uint8_t*>(c)[i] == 0;
            SpaceFree(c);
            ok = ok && GetCounts().keptBytes == 400;
            // The next 300-byte request takes the grown buffer.
            ok = ok && SpaceAlloc(300, false) == c;
            SpaceFree(c);
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Space, ManyThreadsAllocateAndGiveBack)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (unsigned i = 0; i < 500; ++i) {
                // Sizes run from 1 to 5000 and differ between threads; thread 1 starts at 1 + 13 =
                // 14. Writing the last byte touches the end of the buffer.
                unsigned bytes = 1 + (i * 97 + unsigned(t) * 13) % 5000;
                auto* data = static_cast<uint8_t*>(SpaceAlloc(bytes, true));
                data[bytes - 1] = 1;
                SpaceFree(data);
            }
        });
    }
    // All threads must be done before AllocFresh compares its two counts, or their frees could
    // change the kept number in between.
    for (auto& thread : threads)
        thread.join();
    void* data = AllocFresh(SPACE_KEEP_BYTES + 1);
    SpaceFree(data);
}

TEST(Space, MisuseFailsItsChecks)
{
    int local = 0;
    EXPECT_DEATH(SpaceFree(&local), "space");
    EXPECT_DEATH(SpaceAlloc(0, false), "bytes > 0");
    EXPECT_DEATH(
        {
            void* data = SpaceAlloc(8, false);
            SpaceFree(data);
            SpaceFree(data);
        },
        "spaceReleased");
    // A buffer still in use when the process ends is reported.
    EXPECT_DEATH(
        {
            SpaceAlloc(16, false);
            std::exit(0);
        },
        "spaceReleased");
}
