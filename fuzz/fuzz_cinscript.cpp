// Cinematic scripts: the input's bytes are a streamed script. It is parsed,
// two character tokens are bound (one to a walking agent, one to none), and
// every scene is played for a few seconds of the script's clock in frames of
// 50 ms. The camera of every frame is finite with a field of view the game
// camera can show, or the script is reported unusable (distance 0); the
// timed list stays within its cap; the teardown runs.
#include "fuzz/fuzzcommon.h"
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinesvc.h"
#include "tools/cinscript/cinworld.h"

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"

#include <algorithm>
#include <cmath>

namespace {

const float FUZZCINE_FRAME = 0.05f;
const unsigned FUZZCINE_FRAMES = 80; // four seconds a scene
const unsigned FUZZCINE_SCENES = 8;
float s_fuzzCineTime = 0;

bool FuzzCineAgentAt(uint32_t agent, AvPoint3* point)
{
    if (agent != 70)
        return false;
    *point = {100.0f + 50.0f * s_fuzzCineTime, -20.0f, 5.0f};
    return true;
}

float FuzzCineAltitude(float x, float y)
{
    return 0.001f * (x - y);
}

void FuzzCineValue(uint32_t, uint32_t, float value)
{
    FUZZ_CHECK(std::isfinite(value));
}

// Handles that name nothing: the world's sound entries take any handle.
unsigned s_fuzzCineSounds = 0;
HSound FuzzCinePlay(const char16_t*, uint32_t, const float* position)
{
    if (position)
        FUZZ_CHECK(std::isfinite(position[0]) && std::isfinite(position[1]) &&
                   std::isfinite(position[2]));
    return reinterpret_cast<HSound>(uintptr_t(++s_fuzzCineSounds));
}

void FuzzCineSetVolume(unsigned type, float)
{
    FUZZ_CHECK(type < SND_NUM_TYPES);
}

// The sound engine asserts both.
void FuzzCineScale(unsigned type, float scale, uint32_t)
{
    FUZZ_CHECK(type < SND_NUM_TYPES);
    FUZZ_CHECK(scale >= 0.0f && scale <= 1.0f);
}

void FuzzCinePlay(const uint8_t* data, size_t size)
{
    s_fuzzCineTime = 0;
    CCineScript script(unsigned(size), data);
    script.BindToken(7, 70, u"Walker");
    script.BindToken(8, 71, u"Nobody");
    script.Begin();
    const unsigned scenes = std::min(script.GetSceneCount(), FUZZCINE_SCENES);
    for (unsigned scene = 0; scene < scenes; ++scene) {
        script.PlayScene(scene);
        for (unsigned frame = 0; frame < FUZZCINE_FRAMES; ++frame) {
            s_fuzzCineTime += FUZZCINE_FRAME;
            script.Advance(FUZZCINE_FRAME);
            FUZZ_CHECK(script.GetTimedCount() <= CINE_TIMED_MAX);
            float position[3], look[3], fov = 0;
            uint32_t flags = 0;
            if (!script.GetCamera(position, look, &fov, &flags)) {
                // Unusable: the client skips it, which gives the base camera.
                script.Skip();
                FUZZ_CHECK(script.GetCamera(position, look, &fov, &flags));
            }
            for (unsigned i = 0; i < 3; ++i)
                FUZZ_CHECK(std::isfinite(position[i]) && std::isfinite(look[i]));
            FUZZ_CHECK(fov >= CINE_FOV_MIN && fov <= CINE_FOV_VIEW_MAX);
            FUZZ_CHECK((flags & ~2u) == 0);
        }
    }
    script.End();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CineServices s_services = [] {
        CineServices services = *CinWorldServices();
        services.mapTerrainAltitude = FuzzCineAltitude;
        services.avSetSequenceValue = FuzzCineValue;
        services.sndPlay = FuzzCinePlay;
        services.sndSetVolume = FuzzCineSetVolume;
        services.sndScaleType = FuzzCineScale;
        return services;
    }();
    CinWorldSetAgents(FuzzCineAgentAt);
    CineSvcSet(&s_services);
    // Every input in a property context of its own.
    PropContext* outer = PropContextGet();
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    TimeSetContextTime(1, 0);
    FuzzCinePlay(data, size);
    PropContextDestroy(context);
    PropContextSet(outer);
    return 0;
}
