// trnfly: flies a camera over a generated terrain through the OpenGL layer,
// the chunks built around it frame by frame within the terrain's budget and
// lit by one directional light, and writes screenshots from a low and a high
// camera (PREFIX-low.bmp, PREFIX-high.bmp). Prints per frame the camera, the
// chunks drawn and the work still queued, and per screenshot the share of
// the picture that shows ground.
//
//   trnfly PREFIX [--frames N] [--size W H] [--chunks N] [--seed N] [--check]
//
// With --check it fails unless both pictures show ground and sky (between
// 20 % and 99 % ground), the ground shaded by the light (at least 24 levels
// of green between its darkest and brightest pixels) and every chunk of the
// window drawn.
//
// Without a display it draws into an offscreen window. Exits with 77 when no
// OpenGL 3.3 core context can be made here.
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeom.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/sdl/sdlwnd.h"
#include "tools/trnmesh/trngen.h"
#include "tools/trnmesh/trnmeshbmp.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

void TrnFlyInstallGl();
void TrnFlyRemoveGl();

namespace {

const uint32_t TRNFLY_SKY = 0xFF8CB4E6;
const int TRNFLY_SKIP = 77;

int Usage()
{
    std::fprintf(stderr, "usage: trnfly PREFIX [--frames N] [--size W H] [--chunks N] [--seed N] "
                         "[--check]\n");
    return 2;
}

bool ParseUnsigned(const char* text, unsigned long* out)
{
    char* end;
    *out = std::strtoul(text, &end, 0);
    return *text && *text != '-' && !*end;
}

struct TrnFly
{
    HGrDevice device = nullptr;
    CTerrain* terrain = nullptr;
    unsigned width = 320, height = 240;
    TArray<HGrModel> models;

    // The ground height under (x, y), clamped to the terrain.
    float Ground(float x, float y) const
    {
        const CTerrain* t = terrain;
        float i = (x - t->worldRect.x0) / XY_DIST, j = (t->worldRect.y1 - y) / XY_DIST;
        i = std::fmin(std::fmax(i, 0.0f), float(t->dims.x));
        j = std::fmin(std::fmax(j, 0.0f), float(t->dims.y));
        return t->mapMgr.heights.Cell(unsigned(i), unsigned(j));
    }

    // One frame: the terrain's update, then its models drawn from the eye.
    void Frame(const float eye[3], const float target[3])
    {
        TrnUpdate(terrain, eye, target, 1);
        GrDeviceValidate(device);
        GrDeviceSetViewport(device, GrRect{0, 0, 1, 1});
        GrDeviceClear(device, 1 | 2, &TRNFLY_SKY);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 90000.0f,
                                  float(width) / float(height), GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye[0], eye[1], eye[2]},
                          GrVec3{target[0], target[1], target[2]}, GrVec3{0, 0, -1});
        models.SetCount(0);
        TrnCollectRenderModels(terrain, MAP_VIS_NORMAL, &models);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        for (unsigned i = 0; i < models.Count(); ++i)
            GrModelSetTransform(models[i], 0);
        if (models.Count()) {
            GrModelsCaptureTransforms(models.Count(), models.Ptr());
            GrDeviceRenderModels(device, models.Count(), models.Ptr(), 1);
        }
        GrDevicePresent(device);
        GrDeviceFlush(device);
    }

    // The back buffer, rows from the top; the share of pixels that are not
    // sky, and the range of their green levels (the light's shading).
    float Screenshot(const std::string& path, bool* written, unsigned* shades)
    {
        std::vector<uint32_t> pixels(size_t(width) * height, 0);
        GrDeviceReadBack(device, GR_FORMAT_ARGB8888, GrDims{width, height}, pixels.data());
        unsigned ground = 0, lo = 255, hi = 0;
        for (uint32_t p : pixels)
            if ((p & 0xFFFFFF) != (TRNFLY_SKY & 0xFFFFFF)) {
                ++ground;
                const unsigned g = (p >> 8) & 0xFF;
                lo = g < lo ? g : lo;
                hi = g > hi ? g : hi;
            }
        *shades = hi >= lo ? hi - lo : 0;
        *written = TrnToolWriteBmp(path, width, height, pixels);
        return float(ground) / float(pixels.size());
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string prefix = argv[1];
    unsigned long frames = 60, chunks = 24, seed = 7, width = 320, height = 240;
    bool check = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") {
            check = true;
        } else if (a == "--frames" && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], &frames) || frames < 2 || frames > 100000)
                return Usage();
        } else if (a == "--size" && i + 2 < argc) {
            if (!ParseUnsigned(argv[i + 1], &width) || !ParseUnsigned(argv[i + 2], &height) ||
                width < 16 || height < 16 || width > 4096 || height > 4096)
                return Usage();
            i += 2;
        } else if (a == "--chunks" && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], &chunks) || chunks < 4 || chunks > 128)
                return Usage();
        } else if (a == "--seed" && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], &seed))
                return Usage();
        } else {
            return Usage();
        }
    }

    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!OsWndInit()) {
        std::fprintf(stderr, "trnfly: no video driver here\n");
        return TRNFLY_SKIP;
    }
    std::string why;
    if (!D3d9GlHeadlessAvailable(&why)) {
        std::fprintf(stderr, "trnfly: no OpenGL 3.3 core here: %s\n", why.c_str());
        OsWndQuit();
        return TRNFLY_SKIP;
    }
    TrnFlyInstallGl();
    TrnFly fly;
    fly.width = unsigned(width);
    fly.height = unsigned(height);
    fly.device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    int status = 0;
    if (fly.device) {
        GrDeviceSetModeMetric(fly.device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, fly.width);
        GrDeviceSetModeMetric(fly.device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, fly.height);
        GrDeviceSetMode(fly.device, GR_MODE_WINDOWED);
    }
    if (!fly.device || !GrDeviceValidate(fly.device)) {
        std::fprintf(stderr, "trnfly: no graphics device\n");
        status = 1;
    } else {
        // One sun, low in the south-east, and the ground drawn wherever the
        // visibility grid would let it through.
        const uint8_t sunColor[4] = {235, 245, 255, 255};
        HGrLight sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, sunColor, 1.0f);
        GrLightSetDirection(sun, {0.6f, 0.5f, 0.62f}, true);
        GrLightEnable(sun);
        MapVisSetAllVisible();
        TrnSetPref(TRN_PREF_TEX_QUALITY, 1);
        fly.terrain = TrnGenCreate(unsigned(chunks), uint32_t(seed));
        TrnApplyPrefs(fly.terrain);
        TrnSetBudget(fly.terrain, 1);

        // Along the diagonal from a low start to a high end, looking ahead
        // and down.
        const float side = 3072.0f * float(chunks);
        bool ok = true;
        for (unsigned long f = 0; f < frames && ok; ++f) {
            const float s = float(f) / float(frames - 1);
            const float x = side * (0.25f + 0.5f * s), y = -side * (0.25f + 0.5f * s);
            const float above = 400.0f + 12000.0f * s * s;
            const float eye[3] = {x, y, fly.Ground(x, y) - above};
            const float ahead = 6000.0f;
            const float target[3] = {x + ahead * 0.7071f, y - ahead * 0.7071f,
                                     fly.Ground(x + ahead * 0.7071f, y - ahead * 0.7071f)};
            fly.Frame(eye, target);
            std::printf("frame %lu eye %.0f %.0f %.0f models %u queued %u\n", f, eye[0], eye[1],
                        eye[2], fly.models.Count(), fly.terrain->taskMgr.Total());
            const bool first = f == 0, last = f + 1 == frames;
            if (first || last) {
                // The camera stands still until every chunk is in (a frame
                // does only its share of the work).
                for (unsigned k = 0; k < 500 && (fly.terrain->taskMgr.Total() ||
                                                 fly.terrain->updateMgr.m_installList.Count());
                     ++k)
                    fly.Frame(eye, target);
                fly.Frame(eye, target);
                bool written = false;
                unsigned shades = 0;
                const char* name = first ? "low" : "high";
                const float ground =
                    fly.Screenshot(prefix + "-" + name + ".bmp", &written, &shades);
                const TrnRect& r = fly.terrain->updateMgr.m_activeRect;
                const unsigned window = (r.x1 - r.x0) * (r.y1 - r.y0);
                std::printf("%s camera: ground %.0f%% of the picture, %u shades, %u models of %u "
                            "chunks\n",
                            name, 100.0f * ground, shades, fly.models.Count(), window);
                ok = written;
                if (check && (ground < 0.2f || ground > 0.99f || shades < 24 ||
                              fly.models.Count() != window)) {
                    std::fprintf(stderr, "trnfly: the %s picture is not right\n", name);
                    status = 1;
                }
            }
        }
        if (!ok) {
            std::fprintf(stderr, "trnfly: cannot write the screenshots\n");
            status = 1;
        }
        TrnDestroy(fly.terrain);
        HandleClose(sun);
    }
    if (fly.device)
        HandleClose(fly.device);
    TrnFlyRemoveGl();
    OsWndQuit();
    return status;
}
