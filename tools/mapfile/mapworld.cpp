// The small world: a sloped terrain, box models and the map that places them.
#include "tools/mapfile/mapworld.h"

#include "base/rtl/file.h"
#include "tools/mapfile/mapenv.h"
#include "tools/mapfile/maptile.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/map/mapdata.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapprops.h"
#include "tools/modeltool/modelwriter.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// World units between two terrain samples.
const float MAPWORLD_SAMPLE_UNITS = 96;

std::u16string MapworldName(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return name;
}

} // namespace

float MapFileSlopeAltitude(float x, float x0, float x1, float rise)
{
    if (x <= x0)
        return 0;
    if (x >= x1)
        return -rise;
    return -rise * (x - x0) / (x1 - x0);
}

MapFileTerrain MapFileTerrainSlope(uint32_t dimsX, uint32_t dimsY, float left, float x0, float x1,
                                   float rise)
{
    MapFileTerrain t;
    t.dimsX = dimsX;
    t.dimsY = dimsY;
    const size_t n = size_t(dimsX) * dimsY;
    t.heights.resize(n);
    t.tileIds.resize(n);
    for (uint32_t y = 0; y < dimsY; ++y)
        for (uint32_t x = 0; x < dimsX; ++x) {
            const size_t i = size_t(y) * dimsX + x;
            const float wx = left + float(x) * MAPWORLD_SAMPLE_UNITS;
            t.heights[i] = MapFileSlopeAltitude(wx, x0, x1, rise);
            // The slope and the plateau wear the second tile.
            t.tileIds[i] = wx > x0 ? 1 : 0;
        }
    t.tileTypes = {0, 1};
    t.tileValues = {4 << 2, 2 << 2};
    return t;
}

namespace {

// A square ARGB texture of `side` texels, each 0xRRGGBB of its row, as a
// DDS file.
template <typename RowColor>
MapBytes MapworldTexture(uint32_t side, RowColor rowColor)
{
    const GrDims dims = {side, side};
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto* pixels = static_cast<uint32_t*>(bits[0]);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            pixels[y * side + x] = 0xff000000u | rowColor(y);
    TArray<uint8_t> out;
    GrImageSaveToMemory(&out, u"texture.dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1);
    GrImageFree(bits);
    return MapBytes(out.Ptr(), out.Ptr() + out.Count());
}

// The sky dome's texture: deep blue overhead (the top row) to a pale haze
// at the rim (the bottom row).
MapBytes MapworldSkyTexture()
{
    return MapworldTexture(32, [](uint32_t y) {
        const float v = float(y) / 31;
        auto c = [](float x) { return uint32_t(std::fmin(1.0f, x) * 255 + 0.5f); };
        return c(0.25f + 0.6f * v * v) << 16 | c(0.4f + 0.5f * v * v) << 8 | c(0.8f + 0.2f * v);
    });
}

// A ground tile: grass, or dry earth for the slope and the plateau.
MapBytes MapworldGroundTile(unsigned tile)
{
    const uint16_t colors[2] = {0x3CE6, 0x9C8A};
    MapFileTile ground;
    ground.shapedAlpha = true;
    ground.softShapes = true;
    for (unsigned q = 0; q < 4; ++q)
        ground.colors[q] = uint16_t(colors[tile] ^ (q * 0x0821));
    return MapFileTileDds(ground);
}

} // namespace

MapBytes MapFileFlatTexture(uint32_t rgb)
{
    return MapworldTexture(8, [rgb](uint32_t) { return rgb; });
}

MapBytes MapFileBoxModel(float halfX, float halfY, float height, uint32_t textureFileId)
{
    MwFile file = MwMakeBlock(1.0f, height);
    const float half[3] = {halfX, halfY, height / 2};
    const float centre[3] = {0, 0, -height / 2};
    for (MwGeoset& g : file.m_geometry.m_geosets)
        for (size_t v = 0; v < g.m_positions.size(); v += 3)
            for (unsigned a = 0; a < 3; ++a)
                g.m_positions[v + a] = g.m_positions[v + a] * half[a] + centre[a];
    file.m_skeleton.m_cylinders = {{0.0f, std::hypot(halfX, halfY), height, 0.0f}};
    file.m_textures = {MapworldName(textureFileId)};
    file.m_geometry.m_layeredMaterials[0].m_layers[0].m_flags |=
        GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX;
    file.m_sounds.clear();
    file.m_skeleton.m_soundEvents.clear();
    file.m_skeleton.m_soundKeys.clear();
    // Its foot on the ground (collision layer 0, the outline closed by its
    // first corner again, marked last), which the path maps leave out.
    const float corners[5][2] = {
        {-halfX, -halfY}, {halfX, -halfY}, {halfX, halfY}, {-halfX, halfY}, {-halfX, -halfY}};
    for (unsigned i = 0; i < 5; ++i) {
        std::array<uint8_t, 16> point{0, uint8_t(i == 4 ? 2 : 0), 0, 0};
        const float at[3] = {corners[i][0], corners[i][1], 0};
        std::memcpy(point.data() + 4, at, sizeof(at));
        file.m_collision.push_back(point);
    }
    // Its solid for line of sight, in model space: the inside is where every
    // plane's a x + b y + c z + d is at most 0.
    file.m_planes.push_back({0,
                             {{1, 0, 0, -halfX},
                              {-1, 0, 0, -halfX},
                              {0, 1, 0, -halfY},
                              {0, -1, 0, -halfY},
                              {0, 0, 1, 0},
                              {0, 0, -1, -height}}});
    return MwBuildFile(file);
}

CMapFile MapFileWorld(const MapFileWorldDesc& desc, const std::u16string& fileName)
{
    const unsigned stage = MAP_STAGE_STRIP;
    const float half = desc.side / 2;
    // The small kinds of the sample map that a world needs: no collision
    // square, occluder or sound emitter of the sample stands in the way.
    CMapFile file;
    file.Add(MAP_KIND_HEADER, MAP_CHUNK_DATA, stage, MapFileHeaderPayload());
    const uint32_t identity[4] = {0x574f524c, 0x44000001, 0x33333333, 0x44444444};
    file.Add(MAP_KIND_PARAMS, MAP_CHUNK_DATA, stage,
             MapFileParamsPayload(-half, -half, half, half, 3u << 24, identity, fileName));
    const float eye[3] = {desc.start[0] - 400, desc.start[1], -300};
    const float target[3] = {desc.start[0], desc.start[1], 0};
    std::vector<MapFileStart> starts[2] = {{{int32_t(desc.start[0]), int32_t(desc.start[1]), 0, 0}},
                                           {}};
    file.Add(MAP_KIND_MISSION, MAP_CHUNK_DATA, stage,
             MapFileMissionPayload(eye, target, starts, nullptr));
    file.Add(MAP_KIND_LIGHT, MAP_CHUNK_DATA, stage,
             MapFileLightPayload({{0, 0, -2000, 100, 9000, {255, 244, 220}, 200}}));
    const uint32_t dims = uint32_t(desc.side / MAPWORLD_SAMPLE_UNITS);
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, stage,
             MapFileTerrainStripped(
                 MapFileTerrainSlope(dims, dims, -half, desc.slopeX0, desc.slopeX1, desc.rise)));
    if (desc.groundTextures) {
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DEPENDENCIES, stage,
                 MapFileDepsPayload(
                     {MapworldName(desc.groundTextures), MapworldName(desc.groundTextures + 1)}));
        // A clear day under a sky dome, with a light haze far off.
        MapFileEnv env = MapFileEnvSample();
        env.sky[0].textures[0] = 0;
        env.fog[0] = {{0xD8, 0xE0, 0xE8}, 8000, 30000, {-1000, -1000}};
        env.water[0].height = desc.waterHeight;
        file.Add(MAP_KIND_ENVIRONMENT, MAP_CHUNK_DATA, stage, MapFileEnvPayload(env));
        file.Add(MAP_KIND_ENVIRONMENT, MAP_CHUNK_DEPENDENCIES, stage,
                 MapFileDepsPayload({MapworldName(desc.groundTextures + 2)}));
    }

    // The wall and the prop, on flat ground (their models' feet are
    // obstacles for walking).
    MapFilePropsDesc props;
    MapFileProp wall;
    wall.name = 0;
    wall.position[0] = desc.wall[0];
    wall.position[1] = desc.wall[1];
    MapFileProp prop;
    prop.name = 1;
    prop.position[0] = desc.prop[0];
    prop.position[1] = desc.prop[1];
    prop.angles[2] = 32; // an eighth of a turn
    props.props = {wall, prop};
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DATA, stage, MapFilePropsStripPayload(props));
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DEPENDENCIES, stage,
             MapFileDepsPayload({MapworldName(desc.wallModel), MapworldName(desc.propModel)}));
    file.Add(MAP_KIND_SIGHT, MAP_CHUNK_DATA, stage, MapFileSightStripPayload());

    // The path maps are traced from the ground and the props when the map
    // is expanded, from the start.
    MapFilePathDesc path;
    path.starts = {desc.start[0], desc.start[1]};
    file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, stage, MapFilePathStripPayload(path));
    return file;
}

std::vector<std::pair<uint32_t, MapBytes>> MapFileWorldModels(const MapFileWorldDesc& desc,
                                                              uint32_t textureFileId)
{
    std::vector<std::pair<uint32_t, MapBytes>> files = {
        {textureFileId, MapFileFlatTexture(0xb0b0b8)},     // the wall's stone grey
        {textureFileId + 1, MapFileFlatTexture(0xc86432)}, // the prop's orange
        {desc.wallModel,
         MapFileBoxModel(desc.wallHalf[0], desc.wallHalf[1], desc.wallHeight, textureFileId)},
        {desc.propModel,
         MapFileBoxModel(desc.propHalf, desc.propHalf, desc.propHeight, textureFileId + 1)},
    };
    if (desc.groundTextures) {
        files.push_back({desc.groundTextures, MapworldGroundTile(0)});
        files.push_back({desc.groundTextures + 1, MapworldGroundTile(1)});
        files.push_back({desc.groundTextures + 2, MapworldSkyTexture()});
    }
    return files;
}
