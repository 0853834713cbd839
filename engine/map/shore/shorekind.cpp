// The shore kind's rows of the map's chunk table.
#include "engine/map/mapkind.h"
#include "engine/map/shore/shore.h"

#include "base/rtl/rtlcore.h"

namespace {

void ShoreKindRect(const CMap* map, float rect[4])
{
    rect[0] = map->params.x0;
    rect[1] = map->params.y0;
    rect[2] = map->params.x1;
    rect[3] = map->params.y1;
}

} // namespace

void MapShoreCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->shore, "!map->shore");
    float rect[4];
    ShoreKindRect(map, rect);
    map->shore = ShoreCreate(rect);
}

bool MapShoreLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                  const void* data, const char16_t* deps, Progress* progress, CMap* map)
{
    ASSERT_MSG(!map->shore, "!map->shore");
    // An absent payload or another stage still leaves an empty shore in the map and counts as
    // success; only a payload that fails to import makes the load fail.
    if (stage != MAP_STAGE_BLOAT || !bytes || !data) {
        // Only the Bloated stage holds shores the client draws.
        MapShoreCreate(nullptr, 0, stage, progress, map);
        return true;
    }
    float rect[4];
    ShoreKindRect(map, rect);
    map->shore = ShoreImport(rect, bytes, data, deps);
    // After a failed import map->shore is null, which ShoreDestroy accepts and which the assert
    // above requires of the next load.
    return map->shore != nullptr;
}

void MapShoreDestroy(unsigned, CMap* map)
{
    ShoreDestroy(map->shore);
    // Cleared so that a later create or load passes its assert.
    map->shore = nullptr;
}
