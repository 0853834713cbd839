// envshot: draws the default map under an environment with a sky, a sun and
// two cloud layers through the program's graphics layer (the Direct3D 9 back
// end over the OpenGL layer) and writes a screenshot by day, one at night
// with fireworks and one of the water risen over the ground, mirroring the
// sky. Exit code 3 when there is no display or OpenGL here.
//   envshot OUTPUT_DIR [--fixed] [--clear RRGGBB]
// --fixed draws with the fixed-function stages of devices without shaders;
// --clear clears each frame with that colour instead of the haze colour, so
// that whatever neither the sky nor the ground covers stands out.
// ENVSHOT_AIM=x,y,z points the camera at another target.
#include "base/os/win32/osansi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/water/water.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#include "tools/mapfile/mapenv.h"
#include "tools/mapfile/maptile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const uint32_t SHOT_W = 1024, SHOT_H = 768;
HGrDevice s_device = nullptr;
// The frame's clear colour (0xRRGGBB), or none for the haze colour.
int64_t s_clear = -1;

void LogToStderr(int severity, const char16_t* text)
{
    std::string line;
    for (const char16_t* p = text; *p; ++p)
        line += *p < 128 ? char(*p) : '?';
    std::fprintf(stderr, "[%d] %s\n", severity, line.c_str());
}

std::u16string Wide(const std::string& path)
{
    std::vector<char16_t> out(path.size() + 8);
    OsPathFromPosix(out.data(), path.c_str(), unsigned(out.size()));
    return out.data();
}

// Writes a 256 x 256 ARGB image made by `texel(u, v)` as a TGA file.
template <typename F>
std::u16string WriteImage(const std::string& path, F texel)
{
    const GrDims dims{256, 256};
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto* p = static_cast<uint32_t*>(bits[0]);
    for (uint32_t v = 0; v < dims.y; ++v)
        for (uint32_t u = 0; u < dims.x; ++u)
            p[v * dims.x + u] = texel(float(u) / 256.0f, float(v) / 256.0f);
    const std::u16string name = Wide(path);
    GrImageSave(name.c_str(), bits, nullptr, GR_FORMAT_ARGB8888, dims, 1);
    GrImageFree(bits);
    return name;
}

uint32_t Argb(float a, float r, float g, float b)
{
    auto c = [](float x) { return uint32_t(std::fmin(1.0f, std::fmax(0.0f, x)) * 255); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Octaves of waves whose every term repeats over a whole unit in u and in
// v, so that the textures made from it tile without a seam (around the sky
// dome, where u runs from 1 back to 0, and across the cloud disc's repeats).
float Noise(float u, float v)
{
    const float twoPi = 6.2831853f;
    float n = 0, amp = 0.5f;
    for (int o = 1; o <= 4; ++o, amp *= 0.5f)
        n += amp * std::sin(twoPi * (u * o * 2 + 0.25f * std::cos(twoPi * v * o))) *
             std::cos(twoPi * (v * o * 2 + 0.25f * std::sin(twoPi * u * o)));
    return n;
}

bool OpenDevice(std::string* why)
{
    if (!OsWndInit()) {
        *why = "no display for SDL windows here";
        return false;
    }
    if (!D3d9GlHeadlessAvailable(why))
        return false;
    D3d9GlInstall();
    Dx9Install();
    s_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (!s_device) {
        *why = "no hardware device";
        return false;
    }
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, SHOT_W);
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, SHOT_H);
    GrDeviceSetTitle(s_device, u"envshot");
    GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
    if (!GrDeviceValidate(s_device)) {
        *why = "no windowed device";
        return false;
    }
    GrDeviceSetDefault(s_device);
    return true;
}

// Draws a few frames of the map from the camera; the last is written.
bool Shoot(const std::string& path, unsigned frames, const float* lookAt = nullptr)
{
    const float eye[3] = {0, -1500, -400}, up[3] = {0, 0, -1};
    const char* aim = std::getenv("ENVSHOT_AIM");
    float target[3] = {-900, 0, -1000};
    if (lookAt)
        for (unsigned i = 0; i < 3; ++i)
            target[i] = lookAt[i];
    else if (aim)
        std::sscanf(aim, "%f,%f,%f", &target[0], &target[1], &target[2]);
    TArray<HGrModel> models;
    for (unsigned f = 0; f < frames; ++f) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspectiveForDevice(GR_TRANSFORM_PROJECTION, 1.4f, 100000.0f,
                                           GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]},
                          {target[0], target[1], target[2]}, {up[0], up[1], up[2]});
        float direction[3];
        MapUpdate(0.05f, eye, target, up, direction);
        MapPrepareRender(0.05f, 0, nullptr);
        models.SetCount(0);
        bool clear = false;
        uint32_t color = 0;
        MapRender(0.05f, &models, nullptr, &clear, &color);
        const uint32_t background =
            0xFF000000u | (s_clear >= 0 ? uint32_t(s_clear) : EnvGetFogColor(MapGetEnvironment()));
        GrDeviceClear(s_device, 3, &background);
        GrDeviceRenderModels(s_device, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(s_device);
        if (f + 1 < frames)
            GrDevicePresent(s_device);
    }
    const GrDims dims{SHOT_W, SHOT_H};
    GrImageBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    GrImageBits rgb = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    GrDeviceReadBack(s_device, GR_FORMAT_ARGB8888, dims, argb[0]);
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    const std::u16string name = Wide(path);
    const bool ok = GrImageSave(name.c_str(), rgb, nullptr, GR_FORMAT_RGB888, dims, 1);
    GrImageFree(rgb);
    GrImageFree(argb);
    GrDevicePresent(s_device);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : ".";
    bool fixed = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fixed") {
            fixed = true;
        } else if (arg == "--clear" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long colour = std::strtoul(argv[++i], &end, 16);
            if (*end || colour > 0xFFFFFF) {
                std::fprintf(stderr, "envshot: --clear takes a colour RRGGBB, not '%s'\n", argv[i]);
                return 2;
            }
            s_clear = int64_t(colour);
        } else {
            std::fprintf(stderr, "envshot: unknown option '%s'\n", arg.c_str());
            return 2;
        }
    }
    LogAddSink(LogToStderr);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeSetContextTime(1, 0);
    std::string why;
    if (!OpenDevice(&why)) {
        std::fprintf(stderr, "envshot: %s\n", why.c_str());
        return 3;
    }

    // The sky: a gradient from deep blue overhead to pale haze at the rim.
    const std::u16string sky = WriteImage(dir + "/envshot_sky.tga", [](float, float v) {
        return Argb(1, 0.1f + 0.55f * v * v, 0.25f + 0.55f * v * v, 0.7f + 0.25f * v);
    });
    const std::u16string bands = WriteImage(dir + "/envshot_bands.tga", [](float u, float v) {
        const float n = Noise(u, v * 0.5f);
        return Argb(std::fmax(0.0f, n * 1.6f) * v, 1, 1, 1);
    });
    const std::u16string clouds = WriteImage(dir + "/envshot_clouds.tga", [](float u, float v) {
        const float n = Noise(u * 2, v * 2) + 0.3f;
        return Argb(std::fmax(0.0f, n * 1.5f), 0.95f, 0.95f, 1);
    });
    const std::u16string sun = WriteImage(dir + "/envshot_sun.tga", [](float u, float v) {
        const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2;
        return Argb(std::fmax(0.0f, 1 - d * d), 1, 0.95f, 0.7f);
    });
    // The water's pattern: bright wave crests where the waves rise.
    const std::u16string waves = WriteImage(dir + "/envshot_waves.tga", [](float u, float v) {
        const float n = std::fmax(0.0f, Noise(u, v) + Noise(v * 2, u * 2) * 0.5f);
        return Argb(1, n, n, n);
    });
    const std::u16string spark = WriteImage(dir + "/envshot_spark.tga", [](float u, float v) {
        const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2;
        const float a = std::fmax(0.0f, 1 - d);
        return Argb(a * a, 1, 1, 1);
    });

    // --fixed: the fixed-function stages of devices without programs.
    if (fixed)
        GrDeviceDisableCaps(s_device, 0x800000);
    if (!MapCreate(u"(null)", 0, nullptr, nullptr))
        return 1;
    CMap* map = MapGetCurrent();
    // The default map's ground: a meadow tile (its blank texture set would
    // leave the ground white).
    {
        MapFileTile meadow;
        for (unsigned q = 0; q < 4; ++q)
            meadow.colors[q] = uint16_t(0x3CE6 ^ (q * 0x0821));
        const MapBytes bytes = MapFileTileDds(meadow);
        const std::string tile = dir + "/envshot_meadow.dds";
        if (FILE* f = std::fopen(tile.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        const std::u16string paths = Wide(tile) + u'\0';
        if (map->terrain)
            TrnTexSetBuild(&map->terrain->texMgr, 1, paths.c_str());
    }
    MapFileEnv stored = MapFileEnvSample();
    stored.clouds[0] = {230, 0, 1800, 10, 200, 1};
    stored.sky[0] = {200, {0, 2, MAP_ENV_NONE}, 3, 90, {40000, 30000}, 20, 60};
    stored.lights[0] = {{255, 210, 200}, 150, {200, 240, 255}, 230};
    // The haze closes in before the default map's edge (3072 units from its
    // middle), so that the ground fades into it rather than ending short of
    // the horizon.
    stored.fog[0] = {{0xE0, 0xC0, 0xA0}, 600, 3000, {-1000, -1000}};
    stored.wind[0] = {40, 0, 60, 120};
    stored.sunAngle = 40;
    std::u16string deps =
        sky + u'\0' + clouds + u'\0' + bands + u'\0' + sun + u'\0' + waves + u'\0' + u'\0';
    const float rect[4] = {map->params.x0, map->params.y0, map->params.x1, map->params.y1};
    auto makeEnvironment = [&] {
        MapBytes payload = MapFileEnvPayload(stored);
        EnvDestroy(map->environment);
        map->environment =
            EnvCreate(rect, unsigned(payload.size()), payload.data(), deps.c_str(), map->terrain);
        if (map->environment)
            EnvSetWater(map->environment, map->water);
        return map->environment != nullptr;
    };
    if (!makeEnvironment())
        return 1;

    bool ok = Shoot(dir + "/envshot_day.tga", 40);
    // The water 120 units over the ground, clear enough to show the sky,
    // under clearer air: the sea stretches past the map's edge, and the
    // haze closes in only far out over it.
    stored.water[0].height = 120;
    stored.fog[0].start = 2000;
    stored.fog[0].end = 12000;
    // Deep enough to hide most of the ground under it, reflecting more at
    // grazing angles, with wave crests in the surface colour scrolling
    // over it (its pattern repeats every 200 units).
    const uint8_t absorption[4] = {0x70, 0x50, 0x20, 0xC0}, surface[4] = {0x60, 0x50, 0x30, 0x50};
    stored.water[0].params[4] = 20;
    stored.water[0].params[6] = 1;
    stored.water[0].pattern = 4;
    for (unsigned i = 0; i < 4; ++i) {
        stored.water[0].absorption[i] = absorption[i];
        stored.water[0].surface[i] = surface[i];
    }
    if (!makeEnvironment())
        return 1;
    const float horizon[3] = {-600, 1500, -250}; // over the water towards the sky
    ok = Shoot(dir + "/envshot_water.tga", 40, horizon) && ok;
    std::fprintf(stderr, "envshot: water technique %u, reflection %ux%u\n", map->water->m_technique,
                 map->water->m_reflectionDims.x, map->water->m_reflectionDims.y);
    // The night under the day's haze: black, it hides the clouds far out.
    stored.fog[0].start = 600;
    stored.fog[0].end = 3000;
    if (!makeEnvironment())
        return 1;
    const char16_t* particles[4] = {spark.c_str(), spark.c_str(), spark.c_str(), spark.c_str()};
    MapFireworksStart(particles, sky.c_str(), nullptr, 0);
    // The fireworks rise in the southern half of the sky around the camera:
    // the night shot looks up that way.
    const float south[3] = {600, -5500, -2600};
    ok = Shoot(dir + "/envshot_night.tga", 60, south) && ok;
    MapFireworksStop();
    MapDestroy();
    HandleClose(s_device);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    std::printf("envshot: %s\n", ok ? "written" : "failed");
    return ok ? 0 : 1;
}
