// trnshot: draws a generated terrain through the graphics layer, the
// Direct3D 9 back end and the OpenGL layer, and writes the frame as an image
// (format by the file's extension). The terrain has hills, three tiles of
// the map tool's generator blended across it (red, green and blue with
// their blend shapes), a low sun, and a band of shadow with soft edges. With
// --zones the camera stands low in a zone of the map tool's writer: ground
// cover drawn in batches and scattered textured boxes (models of the model
// writer) over the textured terrain; it prints the number of zone models
// and of clusters drawn with the light-mapped material.
//
// Usage: trnshot OUT [--size W H] [--zones]
// OUT names a .png, .bmp, .ppm (binary) or .tga file. Without a display
// SDL's offscreen driver is used. Exit
// code 0 on success, 2 for bad arguments, 3 when no OpenGL 3.3 device can
// be made, 1 when the image cannot be written.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnshadow.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/zones/zones.h"
#include "engine/map/zones/zonesint.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/model.h"
#include "tools/shotimage/shotimage.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#include "tools/mapfile/maptile.h"
#include "tools/mapfile/mapzones.h"
#include "tools/modeltool/modelwriter.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Usage()
{
    fprintf(stderr, "usage: trnshot OUT [--size W H] [--zones]\n");
    return 2;
}

// An 8 x 8-chunk terrain with its tile files in `dir`.
CTerrain* MakeTerrain(const std::filesystem::path& dir)
{
    CTerrain* terrain = TrnCreateBlank({0, -24576, 24576, 0}, 0);
    const uint16_t colors[3] = {0xC5A0, 0x3CE6, 0x2A7F}; // sand, grass, water blue
    const uint8_t types[3] = {0, 1, 2};
    const uint32_t values[3] = {0, 0, 0};
    std::u16string paths;
    for (unsigned i = 0; i < 3; ++i) {
        MapFileTile tile;
        tile.shapedAlpha = true;
        tile.softShapes = true;
        for (unsigned q = 0; q < 4; ++q)
            tile.colors[q] = uint16_t(colors[i] ^ (q * 0x0821));
        MapBytes bytes = MapFileTileDds(tile);
        std::filesystem::path p = dir / ("tile" + std::to_string(i) + ".dds");
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        paths += p.u16string() + u'\0';
    }
    CMapMgr& map = terrain->mapMgr;
    map.SetTileTypes(3, types);
    map.SetTileValues(3, values);
    for (unsigned y = 0; y <= terrain->dims.y; ++y)
        for (unsigned x = 0; x <= terrain->dims.x; ++x) {
            const float h = 900 * std::sin(float(x) * 0.045f) * std::cos(float(y) * 0.06f);
            map.heights.Cell(x, y) = -300 - h;
            map.tileIds.Cell(x, y) = h > 350 ? 2 : h > -250 ? 1 : 0;
        }
    map.ComputeAllRanges();
    TrnSetLightElevation(terrain, 0.45f);
    TrnRelightRect(terrain, {0, 0, terrain->dims.x + 1, terrain->dims.y + 1});
    // A band of shadow across the chunks of the third row, as a map's shadow
    // masks hold one: its shadow texels with a penumbra of 12 texels on each
    // side (ordered dither, which the light texture's filter smooths), and
    // the quads wholly inside it in the quad mask.
    static std::vector<uint8_t> s_shadowRuns(TRN_SHADOW_MASK_BYTES);
    std::vector<uint8_t> mask(TRN_SHADOW_MASK_BYTES, 0);
    static const uint8_t s_bayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (unsigned row = 0; row < TRN_SHADOW_BITS; ++row) {
        const float t = float(row) - 8; // texel row of the chunk
        const float shade =
            std::clamp((t - 90) / 12, 0.0f, 1.0f) * std::clamp((166 - t) / 12, 0.0f, 1.0f);
        for (unsigned bit = 0; bit < TRN_SHADOW_BITS; ++bit)
            if (shade * 16 > float(s_bayer[row % 4][bit % 4]) + 0.5f)
                mask[row * TRN_SHADOW_ROW_BYTES + bit / 8] |= uint8_t(0x80 >> (bit % 8));
    }
    const unsigned runs =
        TrnShadowEncode(mask.data(), TRN_SHADOW_BITS, TRN_SHADOW_BITS, TRN_SHADOW_ROW_BYTES,
                        s_shadowRuns.data(), s_shadowRuns.data() + s_shadowRuns.size());
    for (unsigned cx = 0; cx < terrain->m_gridDims.x; ++cx) {
        TrnShadowRecord& record = map.m_shadows[2 * terrain->m_gridDims.x + cx];
        record.data = s_shadowRuns.data();
        record.length = runs;
        for (unsigned q = 13 * 32; q < 19 * 32; ++q)
            record.quadMask[q / 8] |= uint8_t(0x80 >> (q % 8));
    }
    // Ground in full shadow takes this shadow colour: a dusky grey-blue.
    TrnSetShadowColor(terrain, 0x31A8);
    TrnTexSetBuild(&terrain->texMgr, 3, paths.c_str());
    return terrain;
}

std::u16string IdName(uint32_t id)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(id, name);
    return name;
}

void Store(HArchive archive, uint32_t id, unsigned stream, const uint8_t* data, size_t bytes)
{
    unsigned error = 0;
    HFile out = FileOpenStream(archive, id, stream, FILE_OPEN_WRITE, &error);
    if (!out)
        return;
    FileWrite(out, data, uint32_t(bytes));
    HandleClose(out);
}

// A model file of one geoset drawn with one layer of a tile texture: a box
// of `size` units (or, flat, a tuft of two crossed upright quads).
MwFile ShotModel(uint32_t textureId, float size, bool tuft)
{
    MwFile file = MwMakeCharacter(1, 2, 1);
    MwMakeStill(&file.m_skeleton);
    MwGeoset& g = file.m_geometry.m_geosets[0];
    MwGeoset shape = MwMakeCube(true);
    if (tuft) {
        shape = MwGeoset();
        const float quads[2][4][3] = {{{-1, 0, 0}, {1, 0, 0}, {1, 0, -2}, {-1, 0, -2}},
                                      {{0, -1, 0}, {0, 1, 0}, {0, 1, -2}, {0, -1, -2}}};
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (unsigned q = 0; q < 2; ++q) {
            const uint16_t base = uint16_t(shape.m_positions.size() / 3);
            for (unsigned k = 0; k < 4; ++k) {
                shape.m_positions.insert(shape.m_positions.end(),
                                         {quads[q][k][0], quads[q][k][1], quads[q][k][2]});
                shape.m_normals.insert(shape.m_normals.end(), {0, 0, -1});
                shape.m_uvs.insert(shape.m_uvs.end(), {uv[k][0], uv[k][1]});
            }
            shape.m_indices.insert(shape.m_indices.end(),
                                   {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                    uint16_t(base + 2), uint16_t(base + 3)});
        }
    }
    for (float& v : shape.m_positions)
        v *= size;
    shape.m_material = 0;
    shape.m_groupSizes = {uint16_t(shape.m_positions.size() / 3)};
    shape.m_groupTransforms = g.m_groupTransforms;
    shape.m_transforms = g.m_transforms;
    g = shape;
    MwLayeredMaterial material;
    material.m_flags = uint8_t(GR_MATERIAL_DISABLE_CULLING);
    material.m_shader = 2;
    MwLayer layer;
    layer.m_op = uint8_t(tuft ? GR_TEXOP_BLEND_ALPHA : GR_TEXOP_LOAD);
    material.m_layers.push_back(layer);
    file.m_geometry.m_layeredMaterials = {material};
    file.m_textures = {IdName(textureId)};
    return file;
}

// Zones over the terrain: a meadow of grass tufts (ground cover) and boxes
// (level-2 models), written to the archive with their textures.
CZones* MakeZones(HArchive archive, CTerrain* terrain, const float rect[4])
{
    const uint32_t grassTexture = 0x61001, boxTexture = 0x61002;
    const uint32_t grassModel = 0x61010, boxModel = 0x61011;
    MapFileTile grass;
    grass.flatColor = true;
    for (uint16_t& c : grass.colors)
        c = 0xF7E0; // yellow-green
    MapFileTile box;
    box.flatColor = true;
    for (uint16_t& c : box.colors)
        c = 0xF81F; // magenta
    const MapBytes grassDds = MapFileTileDds(grass), boxDds = MapFileTileDds(box);
    Store(archive, grassTexture, 0, grassDds.data(), grassDds.size());
    Store(archive, boxTexture, 0, boxDds.data(), boxDds.size());
    const MwBytes grassBytes = MwBuildFile(ShotModel(grassTexture, 14, true));
    const MwBytes boxBytes = MwBuildFile(ShotModel(boxTexture, 40, false));
    Store(archive, grassModel, MDL_STREAM_STORED, grassBytes.data(), grassBytes.size());
    Store(archive, boxModel, MDL_STREAM_STORED, boxBytes.data(), boxBytes.size());

    MapFileZonesDesc desc;
    MapFileZoneDef def;
    MapFileZoneLayer cover;
    cover.radius = 5;
    cover.scale = 0.3f;
    cover.models = {IdName(grassModel)};
    cover.probability = {1};
    cover.flags = {0x201};
    MapFileZoneLayer boxes;
    boxes.radius = 60;
    boxes.density = 0.6f;
    boxes.scale = 0.3f;
    boxes.models = {IdName(boxModel)};
    boxes.probability = {1};
    boxes.flags = {0x201};
    def.layers = {cover, boxes};
    desc.defs = {def};
    desc.groundCover = {{0, 10}}; // 256 x 256, the tile texture's size
    MapFileZone zone;
    zone.def = 1;
    zone.vertices = {rect[0], rect[1], rect[0], rect[3], rect[2], rect[3], rect[2], rect[1]};
    desc.zones = {zone};
    const float mapRect[4] = {0, -24576, 24576, 0};
    const MapBytes bloated = MapFileZonesBloatPayload(desc, mapRect);
    std::u16string names;
    for (const std::u16string& name : MapFileZonesNames(desc))
        names += name + u'\0';
    names.push_back(0);
    CZones* zones =
        ZonesImport(mapRect, 0, unsigned(bloated.size()), bloated.data(), names.c_str(), false);
    if (zones)
        ZonesSetTerrain(zones, terrain);
    return zones;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-')
        return Usage();
    uint32_t width = 480, height = 320;
    bool withZones = false;
    for (int i = 2; i < argc; ++i) {
        if (!strcmp(argv[i], "--zones")) {
            withZones = true;
        } else if (!strcmp(argv[i], "--size") && i + 2 < argc) {
            width = uint32_t(atoi(argv[++i]));
            height = uint32_t(atoi(argv[++i]));
            if (width < 16 || height < 16 || width > 4096 || height > 4096)
                return Usage();
        } else {
            return Usage();
        }
    }
    const char* x11 = getenv("DISPLAY");
    if (!x11 || !*x11)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    std::string why;
    if (!OsWndInit() || !D3d9GlHeadlessAvailable(&why)) {
        fprintf(stderr, "trnshot: no OpenGL 3.3 device: %s\n", why.c_str());
        return 3;
    }
    D3d9GlInstall();
    Dx9Install();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (!device) {
        fprintf(stderr, "trnshot: no device\n");
        return 3;
    }
    GrDeviceSetDefault(device);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("trnshot-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    CTerrain* terrain = MakeTerrain(dir);
    TrnSetBudget(terrain, 2);
    float eye[3] = {9000, -2500, -5200}, target[3] = {12000, -11000, -300};
    HArchive archive = nullptr;
    PropContext* props = nullptr;
    CZones* zones = nullptr;
    if (withZones) {
        unsigned error = 0;
        archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                  FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(archive);
        props = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(props);
        TimeUseContextClock();
        TimeSetContextTime(TimeFromSeconds(100), 1000);
        // Low over the grass, looking along the slope.
        float ground = 0, far = 0;
        TrnQueryAltitude(terrain, {12000, -12000, 0}, &ground);
        TrnQueryAltitude(terrain, {12000, -12900, 0}, &far);
        const float at[3] = {12000, -12000, ground - 130};
        const float look[3] = {12000, -12900, far - 20};
        std::copy(at, at + 3, eye);
        std::copy(look, look + 3, target);
        const float rect[4] = {10500, -14500, 13500, -11000};
        zones = MakeZones(archive, terrain, rect);
    }
    TrnUpdate(terrain, eye, target, 1);
    TrnUpdate(terrain, eye, target, 1);

    std::vector<HGrModel> models;
    const TrnRect& r = terrain->updateMgr.m_activeRect;
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x)
            if (CChunk* c = terrain->chunkMgr.GetChunk({x, y}); c && c->m_model)
                models.push_back(c->m_model);
    size_t zoneModels = 0, lightMapped = 0;
    if (zones) {
        MapVisReset();
        MapVisSetAllVisible();
        ZonesUpdate(zones, eye, target);
        TArray<HGrModel> list;
        ZonesRender(zones, 0, 0.02f, 1, 1, &list);
        for (unsigned i = 0; i < list.Count(); ++i)
            models.push_back(list[i]);
        zoneModels = list.Count();
        for (const ZoneCluster* cluster : zones->m_visibleClusters[0])
            lightMapped += (cluster->flags & ZONE_CLUSTER_MULTITEXTURED) != 0;
    }

    const uint32_t sky = 0xFF8098C0;
    GrDeviceSetViewport(device, GrRect{0, 0, 1, 1});
    GrDeviceClear(device, 1 | 2, &sky);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.1f, withZones ? 20000 : 40000,
                              float(width) / float(height), GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]},
                      {target[0], target[1], target[2]}, {0, 0, -1});
    GrModelsCaptureTransforms(unsigned(models.size()), models.data());
    GrDeviceRenderModels(device, unsigned(models.size()), models.data(), 1);
    std::vector<uint32_t> pixels(size_t(width) * height);
    GrDeviceReadBack(device, GR_FORMAT_ARGB8888, GrDims{width, height}, pixels.data());

    const std::string saveError = ShotImageWrite(argv[1], width, height, pixels);
    printf("chunks %zu\n", models.size() - zoneModels);
    if (withZones)
        printf("zone models %zu\nlight-mapped clusters %zu\n", zoneModels, lightMapped);

    if (zones)
        ZonesDestroy(zones);
    MapVisReset();
    TrnDestroy(terrain);
    if (props) {
        ModelFlushUnused();
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(props);
    }
    if (archive) {
        FileSetDefaultArchive(nullptr);
        HandleClose(archive);
    }
    std::filesystem::remove_all(dir);
    HandleClose(device);
    GrDdiSetHardwareEntry(nullptr);
    D3d9SetFactory(nullptr);
    D3d9SetWindowSystem(nullptr);
    OsWndQuit();
    if (!saveError.empty()) {
        fprintf(stderr, "trnshot: %s\n", saveError.c_str());
        return 1;
    }
    return 0;
}
