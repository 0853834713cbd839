// The map tool's sample cube map: a DDS cube with its whole chain of levels,
// which a cube texture takes over as it is (no copy, no warning).
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "tools/mapfile/mapfilelib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

unsigned s_mapSampleCubeRejects = 0;

void MapSampleCubeSink(int, const char16_t* text)
{
    const std::u16string line = text;
    s_mapSampleCubeRejects += line.find(u"ownership rejected") != std::u16string::npos ? 1 : 0;
}

} // namespace

TEST(MapSampleCube, HoldsEveryLevelAndIsTakenOverAsItIs)
{
    const MapBytes dds = MapFileDdsCube(0xFF336699);
    void*** faces = nullptr;
    unsigned format = 0, levels = 0;
    GrDims dims = {};
    ASSERT_TRUE(
        GrImageLoadCubeDds(uint32_t(dds.size()), dds.data(), &faces, &format, &dims, &levels));
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(levels, GrImageCalcLevelCount(dims));
    s_mapSampleCubeRejects = 0;
    LogAddSink(MapSampleCubeSink);
    HGrTextureCube cube =
        GrTextureCubeCreate(faces, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
    LogRemoveSink(MapSampleCubeSink);
    ASSERT_TRUE(cube);
    EXPECT_EQ(s_mapSampleCubeRejects, 0u);
    HandleClose(cube);
}
