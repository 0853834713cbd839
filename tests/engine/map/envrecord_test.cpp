// The environment chunk: both minor versions, the stored scales, local
// circles and polygons, tags, and the payloads that are rejected.
#include "engine/map/env/environment.h"
#include "tools/mapfile/mapenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds environment payloads in memory, imports them and checks the decoded records. Each test
// starts from a MapFileEnv, changes single fields, lets MapFileEnvPayload turn it into bytes and
// hands these to EnvDataImport, which returns an environment or null. A successful import must be
// released with EnvDestroy, since the names it uses are counted in a pool outside the environment
// and the tests expect that count to return to zero. The string list gives indexes 0 to 2; the
// literal's own terminator adds the empty string that ends the list.
const char16_t s_envRecDeps[] = u"sky0.dds\0clouds.dds\0pattern.dds\0";

// The payload buffer dies when this returns, while the tests go on reading the environment, so the
// import must not keep pointers into the bytes. The caller owns the result.
CEnvironment* EnvRecImport(const MapFileEnv& env, const char16_t* deps = s_envRecDeps)
{
    MapBytes bytes = MapFileEnvPayload(env);
    return EnvDataImport(unsigned(bytes.size()), bytes.data(), deps);
}

// The sample with a second entry in every table and two local records.
MapFileEnv EnvRecRich()
{
    // The first local record uses index 1 in all eight tables and so reads the entries added here;
    // the second uses index 0 throughout and so falls back to the global values. Tag 7 names local
    // record 0, and tag 9 names the global record through MAP_ENV_NONE. Other tests spoil single
    // entries, so changing a table's length here also changes which indexes count as out of range.
    MapFileEnv env = MapFileEnvSample();
    env.clouds.push_back({128, 64, 2000, 16, 64, 1});
    env.bloom.push_back({100, 200, 50, {1, 2, 3}});
    env.fog.push_back({{10, 20, 30}, 100, 900, {-5, 7}});
    env.lights.push_back({{1, 2, 3}, 128, {4, 5, 6}, 64});
    env.names.push_back(0);
    env.sky.push_back({128, {0, MAP_ENV_NONE, MAP_ENV_NONE}, MAP_ENV_NONE, 64, {0, 65535}, 32, 128});
    MapFileEnvWater water = env.water[0];
    water.type = 3;
    water.flags = 0xFF;
    water.height = -25;
    water.pattern = 2;
    env.water.push_back(water);
    env.wind.push_back({64, 65, 128, 255});
    env.locals.push_back({{1, 1, 1, 1, 1, 1, 1, 1}, 100, -200, 100, 300});
    env.locals.push_back({{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 10, 20});
    env.tags.push_back({7, 0, 0});
    env.tags.push_back({9, MAP_ENV_NONE, 0});
    return env;
}

} // namespace

TEST(EnvRecordImport, BothMinorVersionsDecodeEveryGroup)
{
    // The payload is the same for both minor versions except for the number itself; of the values
    // checked, only the sky's haze offset depends on it.
    for (uint16_t minor : {0, 1}) {
        MapFileEnv stored = EnvRecRich();
        stored.minor = minor;
        stored.sunAngle = 64;
        CEnvironment* env = EnvRecImport(stored);
        ASSERT_TRUE(env) << minor;
        ASSERT_EQ(env->envArray.Count(), 2u);
        const CEnvProps& g = env->global.p;
        EXPECT_EQ(g.override, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(g.light.sunAngle, 64 * ENV_ANGLE_SCALE);
        EXPECT_FLOAT_EQ(g.cloud.height, 1600);
        EXPECT_FLOAT_EQ(g.cloud.scale, 1 + 51 * 0.05859375f);
        EXPECT_FLOAT_EQ(g.fog.range[0], -1000);

        const CEnvRecord& a = *env->envArray[0];
        // Eight tables with a nonzero index set eight bits: 0x1EF is bits 0 to 3 and 5 to 8, with
        // bit 4 left clear.
        EXPECT_EQ(a.p.override, 0x1EFu);
        EXPECT_FLOAT_EQ(a.p.x, 100);
        EXPECT_FLOAT_EQ(a.p.y, -200);
        EXPECT_FLOAT_EQ(a.p.inner2, 10000); // radii are kept squared
        EXPECT_FLOAT_EQ(a.p.outer2, 90000);
        EXPECT_FLOAT_EQ(a.p.light.sunAngle, g.light.sunAngle);
        EXPECT_EQ(std::u16string(a.p.cloud.texture), u"clouds.dds");
        EXPECT_EQ(std::u16string(a.p.name), u"sky0.dds");
        EXPECT_EQ(std::u16string(a.p.sky.textures[0]), u"sky0.dds");
        EXPECT_EQ(std::u16string(a.p.water.pattern), u"pattern.dds");
        EXPECT_EQ(a.p.water.type, 3u);
        EXPECT_EQ(a.p.water.flags, 7u); // bits 0..2 only
        EXPECT_FLOAT_EQ(a.p.water.height, -25);
        EXPECT_FLOAT_EQ(a.p.fog.range[1], 7);
        EXPECT_FLOAT_EQ(a.p.sky.scroll[0], -1);
        // The stored 16-bit scroll maps to -1 up to just below 1: 0 gives -1, and 65535 gives
        // about 0.99997.
        EXPECT_FLOAT_EQ(a.p.sky.scroll[1], 65535 / 32768.0f - 1);
        EXPECT_FLOAT_EQ(a.p.sky.hazeOffset, minor ? 0.5f : 0.0f);
        // Elevation byte 64 stays +pi/2, 65 turns negative.
        EXPECT_FLOAT_EQ(a.p.wind.elevation, 65 * ENV_ANGLE_SCALE - 2 * 3.14159265f);
        EXPECT_FLOAT_EQ(a.p.wind.azimuth, 64 * ENV_ANGLE_SCALE);
        EXPECT_FLOAT_EQ(a.p.wind.speed, 255 * 3.90625f);
        EXPECT_EQ(a.tag, env->tagTable[7]);

        // All-zero indexes: no override bit, the global values.
        const CEnvRecord& b = *env->envArray[1];
        EXPECT_EQ(b.p.override, 0u);
        EXPECT_FLOAT_EQ(b.p.fog.end, g.fog.end);
        ASSERT_TRUE(EnvFindTag(env, 9));
        EXPECT_EQ(EnvFindTag(env, 9)->index, ENV_TAG_GLOBAL);
        EXPECT_EQ(env->global.tag, EnvFindTag(env, 9));
        // The look-up ignores case, and the count must fall back to 0 once the environment is
        // destroyed.
        EXPECT_EQ(EnvNameRefCount(u"CLOUDS.DDS"), 1u);
        EnvDestroy(env);
        EXPECT_EQ(EnvNameRefCount(u"clouds.dds"), 0u);
    }
}

TEST(EnvRecordImport, WindElevationByte64StaysPositive)
{
    MapFileEnv stored = MapFileEnvSample();
    stored.wind.push_back({0, 64, 0, 0});
    stored.locals.push_back({{0, 0, 0, 0, 0, 0, 0, 1}, 0, 0, 0, 10});
    CEnvironment* env = EnvRecImport(stored);
    ASSERT_TRUE(env);
    // 64 steps are a quarter turn, about 1.5708. The full turn is subtracted only above 64, so
    // this is the largest byte that stays positive.
    EXPECT_FLOAT_EQ(env->envArray[0]->p.wind.elevation, 64 * ENV_ANGLE_SCALE);
    EXPECT_GT(env->envArray[0]->p.wind.elevation, 0);
    EnvDestroy(env);
}

TEST(EnvRecordImport, PolygonsAndEmptyTables)
{
    MapFileEnv stored = EnvRecRich();
    stored.tags.clear(); // a tag table of count 0 is valid
    stored.polygons.push_back({1, {0, 0, 40, 0, 40, 20, 0, 20}});
    CEnvironment* env = EnvRecImport(stored);
    ASSERT_TRUE(env);
    const CEnvRecord& poly = *env->envArray[1];
    // The count is of single coordinates: four corners make 8.
    EXPECT_EQ(poly.polygon.Count(), 8u);
    EXPECT_FLOAT_EQ(poly.p.x, 20);
    EXPECT_FLOAT_EQ(poly.p.y, 10);
    // The polygon replaces the stored circle. Its centre is (20, 10), and the squared distance to
    // a corner is 20 * 20 + 10 * 10 = 500, not the 400 of the stored radius 20.
    EXPECT_FLOAT_EQ(poly.p.outer2, 500);
    EXPECT_FLOAT_EQ(env->envArray[0]->polygon.Count(), 0u);
    EXPECT_TRUE(env->tagTable.empty());
    EnvDestroy(env);

    // Without tag 12 the records keep their circles.
    stored.writePolygons = false;
    env = EnvRecImport(stored);
    ASSERT_TRUE(env);
    EXPECT_EQ(env->envArray[1]->polygon.Count(), 0u);
    EnvDestroy(env);
}

TEST(EnvRecordImport, BadPayloadsAreRejected)
{
    typedef void (*SpoilRecord)(MapFileEnv*);
    typedef void (*SpoilBytes)(MapBytes*);
    // A case spoils either the record before it is turned into bytes or the finished bytes, and
    // leaves the other pointer null. The index cases use the first value past the end where two
    // entries or three strings exist: 2 for a table, tag or polygon, 3 for a string.
    struct Case
    {
        const char* what;
        SpoilRecord record;
        SpoilBytes bytes;
    };
    const Case cases[] = {
        {"signature", nullptr, [](MapBytes* b) { (*b)[0] ^= 1; }},
        {"version", nullptr, [](MapBytes* b) { (*b)[4] = 15; }},
        {"truncated", nullptr, [](MapBytes* b) { b->resize(b->size() - 2); }},
        {"end tag", nullptr, [](MapBytes* b) { b->back() = 254; }},
        {"water type", [](MapFileEnv* e) { e->water[1].type = 4; }, nullptr},
        {"table index", [](MapFileEnv* e) { e->locals[0].index[2] = 2; }, nullptr},
        {"global index", [](MapFileEnv* e) { e->global[7] = 5; }, nullptr},
        {"tag record", [](MapFileEnv* e) { e->tags[0].index = 2; }, nullptr},
        {"polygon record", [](MapFileEnv* e) { e->polygons.push_back({2, {0, 0}}); }, nullptr},
        {"string index", [](MapFileEnv* e) { e->clouds[1].texture = 3; }, nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh record, so a failure comes from its own change alone.
        MapFileEnv stored = EnvRecRich();
        if (c.record)
            c.record(&stored);
        MapBytes bytes = MapFileEnvPayload(stored);
        if (c.bytes)
            c.bytes(&bytes);
        EXPECT_FALSE(EnvDataImport(unsigned(bytes.size()), bytes.data(), s_envRecDeps)) << c.what;
    }
    // Nothing of the rejected payloads stays in the name pool.
    EXPECT_EQ(EnvNameRefCount(u"clouds.dds"), 0u);
    EXPECT_FALSE(EnvDataImport(0, nullptr, nullptr));
}
