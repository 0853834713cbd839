// The Terrain row of the map's kind table.
#include "base/rtl/rtllog.h"
#include "engine/map/mapkind.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trndata.h"

#include <algorithm>

namespace {

TrnWorldRect RectOf(const MapParams& params)
{
    return {params.x0, params.y0, params.x1, params.y1};
}

// Passed to TrnCreate in place of null deps.
const char16_t s_noDeps[1] = {0};

} // namespace

void MapTerrainCreate(const float[2], unsigned mapType, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(mapType != MAP_TYPE_SERVER, "Client cannot create server maps");
    ASSERT_MSG(!map->terrain, "!map->terrain");
    // The rectangle comes from the map file: a terrain covers at most 4096
    // samples a side, the rest of a larger map has none.
    TrnWorldRect rect = RectOf(map->params);
    // With 4096 cells of 96 units a side may be 393216 long.
    const float limit = XY_DIST * float(TRN_MAX_DIMS);
    // Written as a negated <= so that a NaN side also counts as too large.
    if (!(rect.x1 - rect.x0 <= limit) || !(rect.y1 - rect.y0 <= limit)) {
        LogMsg(2, "Terrain: map rectangle too large, the blank terrain covers part of it");
        // The corner (x0, y1) stays, as sample (0, 0) lies there, and a side within the limit
        // keeps its length. For x from -200000 to 200000, x1 becomes 193216.
        rect.x1 = std::min(rect.x1, rect.x0 + limit);
        rect.y0 = std::max(rect.y0, rect.y1 - limit);
    }
    map->terrain = TrnCreateBlank(rect, map->params.flags);
}

bool MapTerrainLoad(unsigned stage, const char16_t*, unsigned mapType, unsigned flags,
                    unsigned bytes, const void* data, const char16_t* deps, Progress* progress,
                    CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(mapType != MAP_TYPE_SERVER, "Clients cannot create server maps");
    ASSERT_MSG(!map->terrain, "!map->terrain");
    (void)flags;
    if (mapType != MAP_TYPE_CLIENT && mapType != MAP_TYPE_FULL)
        return false;
    // Every early return leaves map->terrain null, as does a failed TrnCreate.
    if (!bytes || !data)
        return false;
    map->terrain = TrnCreate(RectOf(map->params), map->params.flags, bytes, data,
                             deps ? deps : s_noDeps, progress);
    return map->terrain != nullptr;
}

void MapTerrainDestroy(unsigned, CMap* map)
{
    ASSERT_MSG(map->terrain, "map->terrain");
    TrnDestroy(map->terrain);
    // Cleared so that a later create or load on this map passes its assertion.
    map->terrain = nullptr;
}

bool MapTerrainBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                     const char16_t* deps, MapBloatState* state, Progress* progress,
                     TArray<uint8_t>* out)
{
    // Other target stages count as success and leave out and state untouched.
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (mapType != MAP_TYPE_CLIENT && mapType != MAP_TYPE_FULL) {
        LogMsg(2, "Clients cannot bloat server maps");
        return false;
    }
    // The rectangle comes from the state, so the map's parameters have to be stored there before
    // this runs.
    if (!state->haveParams || !data) {
        LogMsg(2, "Terrain: no map parameters to bloat the terrain for");
        return false;
    }
    TrnWorldRect rect = RectOf(state->params);
    progress->PushTask(0.5f);
    bool ok = TrnDataBloat(rect, data, bytes, progress, out, &state->terrainHeights);
    // Popped before the result is checked, so that a failure also leaves the progress tasks
    // balanced. Conversion and creation each take half of the progress.
    progress->PopTask();
    if (!ok)
        return false;
    progress->PushTask(0.5f);
    // The conversion keeps a data-only terrain for the path and zone builds.
    ASSERT_MSG(!state->terrain, "!state->terrain");
    // Built from the converted bytes in out, not from the input, so the kept terrain matches what
    // the conversion produced. If this fails the function returns false although out is already
    // filled.
    state->terrain = TrnCreate(rect, state->params.flags, out->Count(), out->Ptr(),
                               deps ? deps : s_noDeps, progress, true);
    progress->PopTask();
    return state->terrain != nullptr;
}
