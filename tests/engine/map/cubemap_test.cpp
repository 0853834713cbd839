// Cube maps: import with decoded and undecodable samples, the nearest-sample
// look-up and the grey default.
#include "engine/gr/grtexture.h"
#include "engine/map/cubemap/cubemap.h"
#include "tools/mapfile/mapfilelib.h"

#include <gtest/gtest.h>

namespace {

MapCubeMaps* Import(const MapBytes& bytes)
{
    return CubeMapImport(unsigned(bytes.size()), bytes.data(), nullptr);
}

} // namespace

TEST(CubeMap, NearestSampleWinsAndTiesKeepTheEarlier)
{
    MapCubeMaps* set = Import(MapFileCubeMapPayload({{0, 0, 0, 0, MapFileDdsCube(0xFF0000FF)},
                                                     {10, 0, 0, 1, MapFileDdsCube(0xFF00FF00)},
                                                     {100, 0, 0, 0, MapFileDdsCube(0xFFFF0000)}}));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->samples.Count(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(set->samples[i].texture);
    const float nearFirst[3] = {1, 0, 0}, tie[3] = {5, 0, 0}, nearLast[3] = {90, 0, 0};
    EXPECT_EQ(CubeMapFind(set, nearFirst), set->samples[0].texture);
    EXPECT_EQ(CubeMapFind(set, tie), set->samples[0].texture);
    EXPECT_EQ(CubeMapFind(set, nearLast), set->samples[2].texture);
    // The first sample is not marked for composites.
    EXPECT_FALSE(CubeMapGetFirst(set, 1));
    CubeMapDestroy(set);
}

TEST(CubeMap, GreyDefaultAndMarkedFirstSample)
{
    MapCubeMaps* empty = CubeMapCreate();
    const float a[3] = {0, 0, 0}, b[3] = {5000, 0, 0};
    HGrTextureCube grey = CubeMapFind(empty, a);
    EXPECT_TRUE(grey);
    EXPECT_EQ(CubeMapFind(empty, b), grey);
    EXPECT_FALSE(CubeMapGetFirst(empty, 1));
    CubeMapDestroy(empty);

    MapCubeMaps* marked = Import(MapFileCubeMapPayload({{0, 0, 0, 1, MapFileDdsCube(0)}}));
    ASSERT_TRUE(marked);
    EXPECT_FALSE(CubeMapGetFirst(marked, 0));
    HGrTextureCube first = CubeMapGetFirst(marked, 1);
    ASSERT_TRUE(first);
    HandleClose(first);
    CubeMapDestroy(marked);
}

TEST(CubeMap, BadPayloadsAndUndecodableSamples)
{
    MapBytes good = MapFileCubeMapPayload({{0, 0, 0, 0, MapFileDdsCube(0)}});
    EXPECT_FALSE(Import(MapBytes(good.begin(), good.end() - 1)));  // no end tag
    EXPECT_FALSE(Import(MapBytes(good.begin(), good.end() - 10))); // data past the end
    MapBytes badVersion = good;
    badVersion[4] = 1;
    EXPECT_FALSE(Import(badVersion));

    // A cube whose faces are no power of two of at least 4 x 4 (here 2 x 4,
    // which the DDS reader takes) keeps the sample with the broken colour.
    MapBytes narrow = MapFileDdsCube(0);
    narrow[16] = 2; // width
    MapCubeMaps* refused = Import(MapFileCubeMapPayload({{0, 0, 0, 0, narrow}}));
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->samples.Count(), 1u);
    EXPECT_TRUE(refused->samples[0].texture);
    CubeMapDestroy(refused);

    // Data that is no cube keeps the sample with a white cube.
    MapCubeMaps* set = Import(MapFileCubeMapPayload({{0, 0, 0, 0, {1, 2, 3, 4}}}));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->samples.Count(), 1u);
    EXPECT_TRUE(set->samples[0].texture);
    CubeMapDestroy(set);
}
