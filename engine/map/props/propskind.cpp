// The props kind's rows of the map's chunk table.
#include "base/rtl/rtllog.h"
#include "engine/map/mapkind.h"
#include "engine/map/props/props.h"

// Gives the map empty props spanning its own rectangle. The map must hold none yet: overwriting
// the pointer would lose the object it owned.
void MapPropsCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->props, "!map->props");
    const float rect[4] = {map->params.x0, map->params.y0, map->params.x1, map->params.y1};
    map->props = PropsCreate(rect);
    map->props->map = map;
}

// Whenever it returns true the map holds props, even for an empty chunk, so MapPropsDestroy can
// rely on finding an object. A failed import returns false and leaves the pointer null.
bool MapPropsLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                  const void* data, const char16_t* deps, Progress* progress, CMap* map)
{
    ASSERT_MSG(!map->props, "!map->props");
    if (stage != MAP_STAGE_BLOAT || !bytes || !data) {
        // Only the Bloated stage is imported; other stages keep no props.
        MapPropsCreate(nullptr, 0, stage, progress, map);
        return true;
    }
    const float rect[4] = {map->params.x0, map->params.y0, map->params.x1, map->params.y1};
    map->props = PropsImport(rect, bytes, data, deps, false);
    if (!map->props)
        return false;
    map->props->map = map;
    return true;
}

void MapPropsDestroy(unsigned, CMap* map)
{
    ASSERT_MSG(map->props, "map->props");
    PropsDestroy(map->props);
    map->props = nullptr;
}

// Other target stages succeed without touching out or state.
bool MapPropsBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                   const char16_t* deps, MapBloatState* state, Progress* progress,
                   TArray<uint8_t>* out)
{
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (mapType == MAP_TYPE_SERVER) {
        LogMsg(2, "Only servers can bloat server maps");
        return false;
    }
    if (!bytes || !data)
        return false;
    // The two tasks share out the caller's current one: over a range of 0 to 1, the conversion
    // moves from 0 to 0.9 and the import from there to 1.
    progress->PushTask(0.9f);
    const bool ok = PropsBloat(bytes, data, deps, progress, out);
    progress->PopTask();
    if (!ok)
        return false;
    // The collision data stays in the conversion's state for the path and
    // sight builds that follow.
    progress->PushTask(0.1f);
    const float rect[4] = {state->params.x0, state->params.y0, state->params.x1, state->params.y1};
    ASSERT_MSG(!state->props, "!state->props");
    // Reads back the bytes just written to out, not the source data.
    state->props = PropsImport(rect, out->Count(), out->Ptr(), deps, true);
    progress->PopTask();
    return state->props != nullptr;
}
