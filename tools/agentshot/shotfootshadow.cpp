/*
 * Gives a test scene footprints and agent shadows, and prints their state so a run can be checked.
 * ShotFootShadowContent writes the two textures into an archive. ShotShadowsParse stores the
 * detail level in s_detail and ShotShadowsStart hands it to the shadow code, so parsing has to
 * come first. ShotFootprintsStep compares each character's position with the one remembered in
 * s_walkers and adds prints as it moves. ShotFootShadowTrace then lists what the footprint and
 * shadow code hold.
 */
#include "tools/agentshot/shotfootshadow.h"

#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/model/model.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avview.h"
#include "tools/mapfile/maptile.h"

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

const uint32_t SHOT_BLOB_TEXTURE = 9087;
const uint32_t SHOT_FOOTPRINT_TEXTURE = 87548;
uint32_t s_detail = 4;
struct Walker
{
    // Where the agent last left a print, or where it was first seen if it has left none.
    float x, y;
    // Flips between 0 and 1 with each print.
    unsigned foot;
};
std::map<uint32_t, Walker> s_walkers;

// The texels of a silhouette texture the model lit (red at least half), read
// back from the device; 0 for a blob.
unsigned LitTexels(int32_t number)
{
    const HGrTexture texture = AvShadowPoolTexture(number);
    if (!texture)
        return 0;
    GrDims dims = {};
    unsigned levels = 0, format = 0;
    GrTextureGetInfo(texture, &dims, &levels, &format);
    std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
    // The read back names no texture, so the silhouette must be bound as the render target first;
    // the binding is dropped again afterwards.
    GrDeviceSetRenderTarget(nullptr, texture, false);
    GrDeviceReadBack(nullptr, GR_FORMAT_ARGB8888, dims, pixels.data());
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    return unsigned(std::count_if(pixels.begin(), pixels.end(),
                                  [](uint32_t p) { return ((p >> 16) & 0xFF) >= 128; }));
}

} // namespace

bool ShotFootShadowContent(HArchive archive, ShotPutImageProc putImage)
{
    // Prints darken the ground in their own colour.
    MapFileTile dark;
    for (uint16_t& colour : dark.colors)
        colour = 0x2104;
    const MapBytes bytes = MapFileTileDds(dark);
    unsigned error = 0;
    HFile file = FileOpenStream(archive, SHOT_FOOTPRINT_TEXTURE, 0, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    // A shadow's texture says how much light it takes away: white in the
    // middle of the blob, fading to black (none) at its rim.
    const GrDims dims{64, 64};
    std::vector<uint32_t> blob(size_t(dims.x) * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            // 31.5 is the centre of texels 0 to 63, which keeps the blob symmetric.
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            const float d = std::sqrt(dx * dx + dy * dy) / 31.5f;
            // The factor 5 keeps the blob fully white out to d = 0.8, and the fade takes up the
            // last fifth. At x 59, y 31, d is about 0.873, so v is 162. Corners have d above 1,
            // and the clamp keeps them at 0 instead of going negative.
            const uint32_t v = uint32_t(std::lround(255 * std::clamp(5 * (1 - d), 0.0f, 1.0f)));
            blob[size_t(y) * dims.x + x] = v << 24 | v << 16 | v << 8 | v;
        }
    return putImage(archive, SHOT_BLOB_TEXTURE, dims, blob);
}

// Returns true when the argument was this option, even if its value is missing or out of range;
// only *bad tells that. On success *i is left on the value. For other arguments neither is
// touched.
bool ShotShadowsParse(int argc, char** argv, int* i, bool* bad)
{
    if (std::strcmp(argv[*i], "--shadows") != 0)
        return false;
    if (*i + 1 >= argc) {
        *bad = true;
        return true;
    }
    s_detail = uint32_t(std::strtoul(argv[++*i], nullptr, 10));
    *bad = s_detail >= SHADOW_DETAIL_LEVELS;
    return true;
}

void ShotShadowsStart(bool trace)
{
    AvShadowSetDetail(s_detail);
    if (trace)
        std::printf("caps 0x%x shadows %u\n", GrDeviceGetMetric(nullptr, GR_METRIC_CAPS),
                    AvShadowGetDetail());
}

void ShotFootprintsStep(const char16_t* blockModel)
{
    for (unsigned i = 0; i < ManagerTableCount(); ++i) {
        AvAgent* view = ManagerTableAt(i);
        if (!view || view->m_type != AV_TYPE_CHAR)
            continue;
        // A character whose model has not loaded gets the block model in its place, once that is
        // loaded itself; until then each step tries again.
        if (view->m_model && !ModelIsLoaded(view->m_model)) {
            HModel model = ModelLoad(blockModel, view->m_pos, 0x2, nullptr);
            if (model && ModelIsLoaded(model))
                view->SetModel(model);
            // The handle from ModelLoad is released whether or not the view was given the model.
            if (model)
                HandleClose(model);
        }
        // An agent seen for the first time only has its position recorded; it leaves no print
        // until it has moved.
        auto [it, added] =
            s_walkers.try_emplace(view->m_agentId, Walker{view->m_pos[0], view->m_pos[1], 0});
        Walker& w = it->second;
        const float dx = view->m_pos[0] - w.x, dy = view->m_pos[1] - w.y;
        // Squared distances save a root. A move of 18 by 24 gives exactly 900 and so leaves a
        // print.
        if (added || dx * dx + dy * dy < 30 * 30)
            continue;
        // The foot flips before it is used, so the values passed below run 3, 2, 3 and so on.
        w = {view->m_pos[0], view->m_pos[1], w.foot ^ 1};
        AvFootprintAdd(view->m_pos, view->m_plane, view->m_pos, view->m_dir, 3, w.foot + 2);
    }
}

void ShotFootShadowTrace()
{
    AvFootprintChunkInfo chunk;
    for (unsigned i = 0; AvFootprintGetChunk(i, &chunk); ++i)
        std::printf("  footprints chunk %d %d vertices %u indices %u prints %u\n", chunk.x, chunk.y,
                    chunk.vertices, chunk.indices, chunk.footprints);
    AvShadowInfo shadow;
    // A pending value of -2 means the shadow is not in transition.
    for (unsigned i = 0; AvShadowGetInfoAt(i, &shadow); ++i)
        std::printf("  shadow %u at %.0f %.0f group %d texture %d fade %.2f pending %d colour "
                    "0x%08x lit %u%s\n",
                    i, double(shadow.pos[0]), double(shadow.pos[1]), shadow.group, shadow.texture,
                    double(shadow.fade), shadow.inTransition ? shadow.pending : -2, shadow.colour,
                    LitTexels(shadow.texture), shadow.drawn ? " drawn" : "");
}
