// The path build reading a real props payload: props of a model with a
// ground outline and two walkable layers, bloated with the model writer's
// files in a test archive, give one map index per layer.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/map/path/pathinputs.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mstag.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/mapfile/mapprops.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const uint32_t PATH_PROPS_MODEL = 0x65001;

// Packs one 16-byte collision point: layer in byte 0, flags in byte 1, two zero bytes, then x, y
// and z as floats at offsets 4, 8 and 12. The height follows from the layer, so layer 2 lies at z
// = -20.
std::array<uint8_t, 16> PathPropsPoint(uint8_t layer, uint8_t flags, float x, float y)
{
    std::array<uint8_t, 16> p{layer, flags, 0, 0};
    const float z = -10.0f * layer;
    std::memcpy(p.data() + 4, &x, 4);
    std::memcpy(p.data() + 8, &y, 4);
    std::memcpy(p.data() + 12, &z, 4);
    return p;
}

// A closed square of a layer with a seed in its middle.
void PathPropsSquare(std::vector<std::array<uint8_t, 16>>* out, uint8_t layer, float x0, float size)
{
    // Unit corners scaled by size and shifted by x0. The fifth repeats the first, so five points
    // close four edges.
    const float c[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // Only the closing corner carries flag 2. For x0 = -100 and size = 200 the corners run from
    // -100 to 100 on both axes.
    for (unsigned i = 0; i < 5; ++i)
        out->push_back(
            PathPropsPoint(layer, i == 4 ? 2 : 0, x0 + size * c[i][0], x0 + size * c[i][1]));
    // Flag 1 marks the seed, which lies outside the outline's run of points and adds no edge.
    out->push_back(PathPropsPoint(layer, 1, x0 + size / 2, x0 + size / 2));
}

TEST(PathPropsTest, PropsPayloadFeedsOneMapIndexPerLayer)
{
    CTestDir dir;
    unsigned error = 0;
    HArchive archive = FileOpenArchive(dir.Path(u"content.dat").c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive) << error;
    FileSetDefaultArchive(archive);
    MwFile model = MwMakeCharacter(1, 1, 1);
    PathPropsSquare(&model.m_collision, 0, -100, 200);
    PathPropsSquare(&model.m_collision, 1, -80, 160);
    PathPropsSquare(&model.m_collision, 2, -40, 80);
    const MwBytes bytes = MwBuildFile(model);
    // The model is stored under the id that FileIdToName turns into the prop's file name below,
    // and closed before the props are bloated.
    HFile file = FileOpenStream(archive, PATH_PROPS_MODEL, 0, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(PATH_PROPS_MODEL, name);
    // Each name ends with a zero and an empty name ends the list, hence two zeros after the single
    // entry.
    const std::u16string names = std::u16string(name) + u'\0' + u'\0';

    MapFilePropsDesc desc;
    for (float x : {1000.0f, 2000.0f}) {
        MapFileProp p;
        p.position[0] = x;
        p.position[1] = 1000;
        p.scaleCode = 128;
        desc.props.push_back(p);
    }
    const MapBytes strip = MapFilePropsStripPayload(desc);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(PropsBloat(unsigned(strip.size()), strip.data(), names.c_str(), nullptr, &bloated));
    const float rect[4] = {0, 0, 3072, 3072};
    CProps* props = PropsImport(rect, bloated.Count(), bloated.Ptr(), names.c_str(), true);
    ASSERT_TRUE(props);

    TArray<PropCollisionPoint> points;
    TArray<float> portalPoints;
    std::vector<uint16_t> mapProps;
    PathDataAddProps(props, &points, &portalPoints, &mapProps);
    // One entry per map index, holding a prop index. Two props with three layers would make six,
    // but both ground outlines share index 0, leaving 1 + 2 * 2 = 5.
    const std::vector<uint16_t> expectProps = {0, 0, 0, 1, 1};
    EXPECT_EQ(mapProps, expectProps);
    std::vector<IPath::IBuild::Segment> segments;
    std::vector<IPath::IBuild::PortalInput> portals;
    std::vector<IPath::IBuild::SeedRecord> seeds;
    PathDataConvertPoints(points.Ptr(), points.Count(), &segments, &portals, &seeds);
    // Seeds are not merged like the ground index: 2 props * 3 squares give 6, each with four
    // edges, so 24 segments.
    EXPECT_EQ(seeds.size(), 6u);
    EXPECT_EQ(segments.size(), 6u * 4);
    TArray<uint8_t> out;
    ASSERT_TRUE(PathDataBuildMaps(unsigned(mapProps.size()), segments, portals, seeds, &out));
    // The output opens with the number of maps, equal to the size of mapProps.
    EXPECT_EQ(MsGetU32(out.Ptr()), 5u);
    PropsDestroy(props);
    // The default archive is cleared before its handle closes, so it never refers to a closed one.
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
}

} // namespace
