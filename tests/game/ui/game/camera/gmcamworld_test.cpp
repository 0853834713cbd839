/*
 * Answers the camera's service calls from a single in-memory world and records there what the
 * camera changes. Tests fill and inspect that same object through GmCamTestGetWorld. The fixture's
 * SetUp assigns it a fresh value before installing the table, so no state carries over between
 * tests.
 */
#include "tests/game/ui/game/camera/gmcamtest.h"

#include <algorithm>

namespace {

GmCamTestWorld s_gmCamTestWorld;

const GmCamTestAgent* GmCamTestFind(uint32_t agent)
{
    auto it = s_gmCamTestWorld.agents.find(agent);
    return it == s_gmCamTestWorld.agents.end() ? nullptr : &it->second;
}

// Entries are positional and must keep the member order of GmCamServices. The position, facing and
// height entries need an agent that is in the world.
const GmCamServices s_gmCamTestServices = {
    [](uint32_t agent) { return GmCamTestFind(agent) != nullptr; },
    [](uint32_t agent, CVec3* out) { *out = GmCamTestFind(agent)->position; },
    [](uint32_t agent, CVec2* out) { *out = GmCamTestFind(agent)->facing; },
    [](uint32_t agent) { return GmCamTestFind(agent)->height; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t agent) {
        const GmCamTestAgent* a = GmCamTestFind(agent);
        return a ? a->team : 0u;
    },
    []() { return s_gmCamTestWorld.controlled; },
    [](uint32_t agent, uint8_t alpha) { s_gmCamTestWorld.opacity[agent] = alpha; },
    [](bool hidden) { s_gmCamTestWorld.cameraHidden = hidden; },
    [](CVec2* out) { *out = s_gmCamTestWorld.charFacing; },
    [](const CVec2& facing) {
        s_gmCamTestWorld.setFacings.push_back(facing);
        // Written back so that the next facing query returns it; setFacings keeps the history.
        s_gmCamTestWorld.charFacing = facing;
    },
    []() { return s_gmCamTestWorld.acted; },
    [](uint32_t, CVec2*) { return false; },
    [](float, CVec3*, CVec3*, float*, uint32_t*) { return false; },
    []() { return s_gmCamTestWorld.mapId; },
    [](unsigned id) { return s_gmCamTestWorld.prefs.count(id) != 0; },
    [](const float* rect, uint32_t mask, uint32_t* out, unsigned max) {
        unsigned n = 0;
        for (const auto& [id, a] : s_gmCamTestWorld.agents) {
            if (!(a.typeMask & mask))
                continue;
            // Edges count as inside, height is ignored, and a null rect means no area limit.
            if (rect && (a.position.x < rect[0] || a.position.y < rect[1] ||
                         a.position.x > rect[2] || a.position.y > rect[3]))
                continue;
            if (n < max)
                out[n] = id;
            // Counts past max too: three matches with max 2 store the two lowest ids and return 3.
            ++n;
        }
        return n;
    },
    [](const char16_t* text) { s_gmCamTestWorld.texts.push_back(text); },
};

} // namespace

GmCamTestWorld& GmCamTestGetWorld()
{
    return s_gmCamTestWorld;
}

const GmCamServices* GmCamTestServices()
{
    return &s_gmCamTestServices;
}
