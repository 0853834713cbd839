// propshot: a generated map (hills of the map tool's terrain generator) with
// a ring of placed props, loaded through the map facade from a temporary
// archive and drawn through the graphics layer (the Direct3D 9 back end over
// the OpenGL layer); writes the frame as an image. The ground is covered by
// three tile textures of the map tool; the props are cubes of the model
// writer, placed on the ground where they stand. Both scenes have an
// environment with a sky dome over them.
//   propshot OUTPUT [--size W H] [--coast] [--light]
// OUTPUT names a .png, .bmp, .ppm or .tga file.
// --coast: an island instead of the hills, its lower slopes under the sea
// (drawn with its reflection pass of the island and its props), surf along
// the coastline and a magenta selection overlay on the beach in front of the
// camera, seen from over the sea, whose waves are the map's 32 noise layers
// over the environment's wave pattern; it prints the water's technique and
// the shore cells built.
// --light: the map's light chunk holds an orange point light in front of the
// nearest prop, which lights the face turned to the camera.
// Exit code 0 on success, 2 for bad arguments, 3 when no OpenGL device can
// be made, 1 when the map or the image fails.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapkind.h"
#include "engine/map/overlay/overlay.h"
#include "engine/map/props/props.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/shore/shore.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/water/water.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#include "tools/mapfile/mapenv.h"
#include "tools/mapfile/mapprops.h"
#include "tools/mapfile/mapshore.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/maptile.h"
#include "tools/modeltool/modelwriter.h"
#include "tools/shotimage/shotimage.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t SHOT_MODEL = 0x68001;
const uint32_t SHOT_TEXTURE = 0x68002;
const uint32_t SHOT_MAP = 0x68100;
const uint32_t SHOT_SURF = 0x68003;
const uint32_t SHOT_TILES = 0x68010; // three tile textures
const uint32_t SHOT_SKY = 0x68020;
const uint32_t SHOT_PATTERN = 0x68021;
const uint32_t SHOT_NOISE = 0x68040; // the water's 32 noise layers
const unsigned SHOT_NOISE_LAYERS = 32;

// The coast scene: an island whose coastline is a circle of this radius
// about the map's middle, in a sea whose surface lies at z = -600 (up is -z).
const float COAST_RADIUS = 1800.0f;
const float COAST_WATER_HEIGHT = 600.0f;
// The selection ring: on the beach between the camera and the island.
const float COAST_RING[2] = {0, -1450};
const float COAST_RING_RADIUS = 220.0f;
const uint32_t COAST_RING_COLOR = 0xFFFF00FF;

int Usage()
{
    std::fprintf(stderr, "usage: propshot OUTPUT [--size W H] [--coast] [--light]\n");
    return 2;
}

void LogToStderr(int severity, const char16_t* text)
{
    std::string line;
    for (const char16_t* p = text; *p; ++p)
        line += *p < 128 ? char(*p) : '?';
    std::fprintf(stderr, "[%d] %s\n", severity, line.c_str());
}

std::u16string NameOf(uint32_t id)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(id, name);
    return name;
}

bool Put(HArchive archive, uint32_t id, unsigned stream, const uint8_t* data, size_t bytes)
{
    unsigned error = 0;
    HFile file = FileOpenStream(archive, id, stream, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    FileWrite(file, data, uint32_t(bytes));
    HandleClose(file);
    return true;
}

// An image of `dims` made by `texel(u, v)` (0..1 each), stored in the
// archive as a TGA file.
template <typename F>
bool PutImage(HArchive archive, uint32_t id, GrDims dims, F texel)
{
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto* p = static_cast<uint32_t*>(bits[0]);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            p[y * dims.x + x] = texel(float(x) / float(dims.x), float(y) / float(dims.y));
    TArray<uint8_t> bytes;
    const bool ok =
        GrImageSaveToMemory(&bytes, u"image.tga", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1) &&
        Put(archive, id, 0, bytes.Ptr(), bytes.Count());
    GrImageFree(bits);
    return ok;
}

uint32_t Grey(float level, float alpha = 1)
{
    auto c = [](float x) { return uint32_t(std::fmin(1.0f, std::fmax(0.0f, x)) * 255 + 0.5f); };
    const uint32_t g = c(level);
    return c(alpha) << 24 | g << 16 | g << 8 | g;
}

// The sky dome's texture: deep blue overhead (v = 0) to pale haze at the
// rim (v = 1).
bool PutSky(HArchive archive)
{
    return PutImage(archive, SHOT_SKY, {64, 64}, [](float, float v) {
        auto c = [](float x) { return uint32_t(std::fmin(1.0f, x) * 255 + 0.5f); };
        return 0xFF000000u | c(0.25f + 0.6f * v * v) << 16 | c(0.4f + 0.5f * v * v) << 8 |
               c(0.8f + 0.2f * v);
    });
}

// The sea's wave textures: a pattern of soft crests and 32 layers of
// ripples, each a step further along their cycle, which the water's
// technique plays in turn over the pattern.
bool PutWaves(HArchive archive, std::vector<std::u16string>* noiseNames)
{
    const float twoPi = 6.2831853f;
    if (!PutImage(archive, SHOT_PATTERN, {64, 64}, [&](float u, float v) {
            const float crest = std::sin(twoPi * (2 * u + std::sin(twoPi * v) * 0.25f)) *
                                std::sin(twoPi * (3 * v + 0.3f * u));
            return Grey(0.16f + 0.14f * crest);
        }))
        return false;
    for (unsigned layer = 0; layer < SHOT_NOISE_LAYERS; ++layer) {
        const float t = twoPi * float(layer) / float(SHOT_NOISE_LAYERS);
        if (!PutImage(archive, SHOT_NOISE + layer, {32, 32}, [&](float u, float v) {
                const float a = std::sin(twoPi * (u + v) * 2 + t);
                const float b = std::sin(twoPi * (u - 2 * v) * 3 - t);
                return Grey(0.5f + 0.25f * a + 0.25f * b);
            }))
            return false;
        noiseNames->push_back(NameOf(SHOT_NOISE + layer));
    }
    return true;
}

// The hills: the map tool's generator with its ridge sloping up over a few
// samples on each side rather than standing as a wall, and without the
// generator's test pattern of shadowed rectangles (nothing here casts them);
// its pit is a bowl rather than a shaft.
MapFileTerrain HillsTerrain()
{
    MapFileTerrain t = MapFileTerrainHills(64, 64);
    for (uint32_t y = 0; y < t.dimsY; ++y)
        for (uint32_t x = 0; x < t.dimsX; ++x) {
            const size_t i = size_t(y) * t.dimsX + x;
            float h = -600.0f - 400.0f * std::sin(float(x) / 11.0f) * std::cos(float(y) / 7.0f);
            // The ridge across the middle third, 2500 units high along its
            // crest, rising over six samples from each side and at its end.
            const float across = std::fmin(float(x) - float(t.dimsX) / 3.0f,
                                           float(t.dimsX) * 2.0f / 3.0f - 1.0f - float(x));
            const float along = float(y) - float(t.dimsY) / 4.0f;
            const float rise =
                std::fmin(1.0f, std::fmax(0.0f, std::fmin(across, along) / 6.0f + 0.5f));
            h -= 2500.0f * rise * rise * (3 - 2 * rise);
            const float px = float(x) - float(t.dimsX) * 0.25f,
                        py = float(y) - float(t.dimsY) * 0.7f;
            // A pit, a bowl 500 units deep.
            const float pit = 1.0f - (px * px + py * py) / (float(t.dimsX * t.dimsX) / 64.0f);
            if (pit > 0)
                h += 500.0f * pit * pit * (3 - 2 * pit);
            t.heights[i] = std::round(h);
            t.tileIds[i] = uint8_t(h < -2000 ? 2 : h > -500 ? 1 : 0);
        }
    // Ground in full shadow takes the terrain's shadow colour: a dusky grey-blue.
    t.shadowColor = 0x31A8;
    for (auto& mask : t.shadowMasks)
        mask.clear();
    return t;
}

// The island: a cone rising 900 units over the sea at its middle and
// sinking 600 under it at the map's rim, the coastline at COAST_RADIUS.
MapFileTerrain CoastTerrain()
{
    MapFileTerrain t = MapFileTerrainHills(64, 64);
    for (uint32_t y = 0; y < t.dimsY; ++y)
        for (uint32_t x = 0; x < t.dimsX; ++x) {
            const float px = -3072.0f + 96.0f * float(x), py = -3072.0f + 96.0f * float(y);
            const float r = std::sqrt(px * px + py * py);
            const float h = -COAST_WATER_HEIGHT + 0.5f * (r - COAST_RADIUS) +
                            40.0f * std::sin(px / 300.0f) * std::cos(py / 370.0f);
            const size_t i = size_t(y) * t.dimsX + x;
            t.heights[i] = std::round(std::fmin(h, 0.0f));
            t.tileIds[i] = uint8_t(h < -COAST_WATER_HEIGHT - 250 ? 0 : 1);
        }
    for (auto& mask : t.shadowMasks)
        mask.clear();
    return t;
}

// The prop model (a cube of half size 80 with a stone texture) and the map:
// hills covered by three tile textures, and 24 props on two rings around the
// middle, each standing on the ground under it. The coast scene has
// the island with 12 props on it, the sea in its environment and the surf
// along the coastline.
bool WriteContent(HArchive archive, bool coast, bool light)
{
    MapFileTile tile;
    for (unsigned q = 0; q < 4; ++q)
        tile.colors[q] = uint16_t(0x8C51 ^ (q * 0x1082));
    const MapBytes dds = MapFileTileDds(tile);
    MwFile model = MwMakeBlock(80, 160);
    model.m_textures = {NameOf(SHOT_TEXTURE)};
    // Lit blocks: the texture modulated by the vertex lighting.
    if (light)
        model.m_geometry.m_layeredMaterials[0].m_layers[0].m_flags |=
            GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX;
    const MwBytes mw = MwBuildFile(model);
    if (!Put(archive, SHOT_TEXTURE, 0, dds.data(), dds.size()) ||
        !Put(archive, SHOT_MODEL, 0, mw.data(), mw.size()))
        return false;

    // The terrain's tiles 0, 1 and 2. The hills: grass, dry earth on the low
    // ground and rock on the ridge, each blending into its neighbours. The
    // island: grass up the island, sand along the sea.
    const uint16_t hillColors[3] = {0x3CE6, 0x9C8A, 0x9388};
    const uint16_t coastColors[3] = {0x3CE6, 0xC5A0, 0xC5A0};
    std::vector<std::u16string> tileNames;
    for (unsigned i = 0; i < 3; ++i) {
        MapFileTile ground;
        ground.shapedAlpha = !coast;
        ground.softShapes = !coast;
        for (unsigned q = 0; q < 4; ++q)
            ground.colors[q] = uint16_t((coast ? coastColors : hillColors)[i] ^ (q * 0x0821));
        const MapBytes bytes = MapFileTileDds(ground);
        if (!Put(archive, SHOT_TILES + i, 0, bytes.data(), bytes.size()))
            return false;
        tileNames.push_back(NameOf(SHOT_TILES + i));
    }

    CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 0, NameOf(SHOT_MAP));
    const MapFileTerrain terrain = coast ? CoastTerrain() : HillsTerrain();
    // The ground under the props, from the terrain the map will hold.
    const MapBytes bloated = MapFileTerrainBloated(terrain);
    Progress progress;
    progress.Init(nullptr, nullptr);
    const char16_t noTiles[1] = {0};
    CTerrain* ground = TrnCreate({-3072, -3072, 3072, 3072}, 0, unsigned(bloated.size()),
                                 bloated.data(), noTiles, &progress, true);
    if (!ground)
        return false;
    MapFilePropsDesc desc;
    for (unsigned i = 0; i < (coast ? 12u : 24u); ++i) {
        const float a = float(i) * 6.2831853f / 12, r = i < 12 ? 1200.0f : 2400.0f;
        MapFileProp p;
        p.position[0] = r * std::cos(a);
        p.position[1] = r * std::sin(a);
        p.angles[2] = uint8_t(i * 11);
        p.scaleCode = uint8_t(100 + (i * 37) % 100);
        // The cube's centre is its origin and up is -z: its bottom face on
        // the highest ground under it.
        const float half = 80 * PropScaleFromCode(p.scaleCode);
        float altitude = 0;
        TrnQueryAltitude(ground, {p.position[0], p.position[1], half}, &altitude);
        p.position[2] = altitude - half;
        desc.props.push_back(p);
    }
    TrnDestroy(ground);
    if (light) {
        // Prop 9 stands nearest to the camera, on the -y side of the ring:
        // the torch hangs over its face turned to the camera. Point lights
        // fade as range / (32 x distance).
        const MapFileProp& front = desc.props[9];
        MapFileLight torch = {int32_t(front.position[0]), int32_t(front.position[1] - 200),
                              int32_t(front.position[2] - 300), 0, 4000, {0, 90, 255}, 150};
        file.Add(MAP_KIND_LIGHT, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileLightPayload({torch}));
    }
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePropsStripPayload(desc));
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload({NameOf(SHOT_MODEL)}));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileTerrainStripped(terrain));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload(tileNames));
    // The environment: a sky dome over both scenes; the coast's also holds
    // a clear sea mirroring what stands over it (props and terrain).
    if (!PutSky(archive))
        return false;
    MapFileEnv env = MapFileEnvSample();
    env.sky[0].textures[0] = 0;
    env.fog[0] = {{0xE0, 0xC0, 0xA0}, 8000, 30000, {-1000, -1000}};
    if (light && !coast) {
        // Dusk, so that the torch shows.
        env.lights[0].sunIntensity = 30;
        env.lights[0].ambientIntensity = 40;
    }
    std::vector<std::u16string> envNames = {NameOf(SHOT_SKY)};
    if (coast) {
        env.water[0].height = COAST_WATER_HEIGHT;
        env.water[0].flags = 7;
        // No detail perturbation and no fresnel term: the noise technique,
        // its pattern lit by the noise layers in turn.
        env.water[0].params[2] = 0;
        env.water[0].params[6] = 0;
        env.water[0].pattern = 1;
        envNames.push_back(NameOf(SHOT_PATTERN));
        const uint8_t absorption[4] = {0x70, 0x50, 0x20, 0x60};
        const uint8_t surface[4] = {0x60, 0x50, 0x30, 0x50};
        for (unsigned i = 0; i < 4; ++i) {
            env.water[0].absorption[i] = absorption[i];
            env.water[0].surface[i] = surface[i];
        }
    }
    file.Add(MAP_KIND_ENVIRONMENT, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileEnvPayload(env));
    file.Add(MAP_KIND_ENVIRONMENT, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload(envNames));
    if (coast) {
        // White surf (a tile of white and half-bright grey blocks).
        MapFileTile foam;
        for (uint16_t& c : foam.colors)
            c = 0xFFFF;
        const MapBytes surf = MapFileTileDds(foam);
        if (!Put(archive, SHOT_SURF, 0, surf.data(), surf.size()))
            return false;
        std::vector<std::u16string> noiseNames;
        if (!PutWaves(archive, &noiseNames))
            return false;
        file.Add(MAP_KIND_WATER, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileWaterPayload(1, 1));
        file.Add(MAP_KIND_WATER, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
                 MapFileDepsPayload(noiseNames));
        // The coastline, clockwise seen from above, so that the strips
        // reach out to sea.
        MapFileShoreChain chain;
        chain.flags = 1;
        chain.alpha = 1;
        chain.frequency = 0.5f;
        chain.height = -30;
        for (unsigned i = 0; i < 72; ++i) {
            const float a = -float(i) * 6.2831853f / 72;
            chain.points.insert(chain.points.end(),
                                {COAST_RADIUS * std::cos(a), COAST_RADIUS * std::sin(a)});
        }
        file.Add(MAP_KIND_SHORE, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileShorePayload({chain}));
        file.Add(MAP_KIND_SHORE, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
                 MapFileDepsPayload({NameOf(SHOT_SURF)}));
    }
    const MapBytes stripped = file.Serialize();
    TArray<uint8_t> out;
    if (!MapDataConvert(NameOf(SHOT_MAP).c_str(), unsigned(stripped.size()), stripped.data(),
                        MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out, nullptr, nullptr))
        return false;
    return Put(archive, SHOT_MAP, 1, out.Ptr(), out.Count());
}

// The selection ring's texture: a white ring, clear inside and out, which
// the overlay tints with its colour.
HGrTexture RingTexture()
{
    const GrDims dims{64, 64};
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto* p = static_cast<uint32_t*>(bits[0]);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            p[y * dims.x + x] = d > 20 && d < 31 ? 0xFFFFFFFFu : 0;
        }
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
    GrImageFree(bits);
    return texture;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-')
        return Usage();
    uint32_t width = 640, height = 400;
    bool coast = false, light = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--coast")) {
            coast = true;
        } else if (!std::strcmp(argv[i], "--light")) {
            light = true;
        } else if (!std::strcmp(argv[i], "--size") && i + 2 < argc) {
            width = uint32_t(std::atoi(argv[++i]));
            height = uint32_t(std::atoi(argv[++i]));
            if (width < 16 || height < 16 || width > 4096 || height > 4096)
                return Usage();
        } else {
            return Usage();
        }
    }
    LogAddSink(LogToStderr);
    // The default archive is set from the default property context.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("propshot-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    unsigned error = 0;
    HArchive archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (archive)
        FileSetDefaultArchive(archive);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeSetContextTime(1, 0);
    const char* x11 = std::getenv("DISPLAY");
    if (!x11 || !*x11)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    std::string why;
    if (!OsWndInit() || !D3d9GlHeadlessAvailable(&why)) {
        std::fprintf(stderr, "propshot: no OpenGL 3.3 device: %s\n", why.c_str());
        return 3;
    }
    D3d9GlInstall();
    Dx9Install();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (!device) {
        std::fprintf(stderr, "propshot: no device\n");
        return 3;
    }
    GrDeviceSetDefault(device);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);

    bool ok = archive != nullptr;
    std::string saveError;
    if (ok) {
        ok = WriteContent(archive, coast, light) &&
             MapCreate(NameOf(SHOT_MAP).c_str(), 0, nullptr, nullptr);
    }
    unsigned drawn = 0, props = 0;
    HMapOverlay ring = nullptr;
    if (ok && coast) {
        CMap* map = MapGetCurrent();
        ok = map->environment && map->water && map->shore;
        if (ok) {
            HGrTexture texture = RingTexture();
            const uint32_t tinted = MAP_OVERLAY_LAYER_TINT;
            ring = MapOverlayCreate(COAST_RING_RADIUS, 1, &texture, &tinted);
            HandleClose(texture);
            MapOverlaySetColor(ring, COAST_RING_COLOR);
            const MapOverlayPosition at{COAST_RING[0], COAST_RING[1], 0, 0};
            const float facing[2] = {0, 1};
            MapOverlayUpdate(ring, at, facing);
        } else {
            std::fprintf(stderr, "propshot: the coast map lacks its water or shore\n");
            MapDestroy();
        }
    }
    if (ok) {
        CProps* placed = MapGetCurrent()->props;
        if (MapGetCurrent()->terrain)
            TrnSetBudget(MapGetCurrent()->terrain, 2);
        // Over the near edge of the map, looking along the ridge; low enough
        // that the bottom corners of the picture still fall on the map (the
        // ground ends at its sides, and nothing is drawn below the horizon
        // past them).
        const float hills[2][3] = {{0, -2900, -5800}, {0, 600, -2500}};
        // Over the sea, looking across the beach at the island.
        const float sea[2][3] = {{0, -3900, -1500}, {0, -600, -700}};
        const float* eye = coast ? sea[0] : hills[0];
        const float* target = coast ? sea[1] : hills[1];
        const float up[3] = {0, 0, -1};
        TArray<HGrModel> models{256};
        const uint32_t sky = 0xFF8098C0;
        for (unsigned frame = 0; frame < 20; ++frame) {
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 40000,
                                      float(width) / float(height), GR_PERSPECTIVE_HORIZONTAL);
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]},
                              {target[0], target[1], target[2]}, {up[0], up[1], up[2]});
            float direction[3];
            MapUpdate(0.05f, eye, target, up, direction);
            models.SetCount(0);
            MapPrepareRender(0.05f, 0, nullptr);
            MapRender(0.05f, &models, nullptr, nullptr, nullptr);
            GrDeviceClear(device, 3, &sky);
            GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
            GrDeviceFlush(device);
            drawn = models.Count();
            if (frame + 1 < 20)
                GrDevicePresent(device);
        }
        for (const auto& prop : placed->propArray)
            props += prop->model && ModelIsLoaded(prop->model) ? 1 : 0;
        std::vector<uint32_t> pixels(size_t(width) * height);
        GrDeviceReadBack(device, GR_FORMAT_ARGB8888, GrDims{width, height}, pixels.data());
        saveError = ShotImageWrite(argv[1], width, height, pixels);
        ok = saveError.empty();
        GrDevicePresent(device);
        if (coast) {
            const CMap* map = MapGetCurrent();
            std::printf("propshot: water technique %u, %u shore cells built\n",
                        map->water->m_technique, map->shore->map.builds);
        }
        if (ring)
            HandleClose(ring);
        MapDestroy();
    }
    std::printf("propshot: %u models drawn, %u props loaded\n", drawn, props);
    HandleClose(device);
    GrDdiSetHardwareEntry(nullptr);
    D3d9SetFactory(nullptr);
    D3d9SetWindowSystem(nullptr);
    OsWndQuit();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    FileSetDefaultArchive(nullptr);
    if (archive)
        HandleClose(archive);
    std::filesystem::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "propshot: %s\n",
                     saveError.empty() ? "the map could not be made" : saveError.c_str());
        return 1;
    }
    return 0;
}
