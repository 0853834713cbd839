// The Environment chunk kind: the map's environment from its chunk, or the
// built-in one when the map has none.
#include "base/rtl/rtllog.h"
#include "engine/map/env/environment.h"
#include "engine/map/mapkind.h"

namespace {

// The map's own rectangle counts only if it has a positive size on both axes. Otherwise dims is
// centred on the origin, so 100 by 200 gives -50, -100, 50, 100.
void MapRect(const CMap* map, const float dims[2], float rect[4])
{
    const MapParams& p = map->params;
    if (p.x1 > p.x0 && p.y1 > p.y0) {
        rect[0] = p.x0;
        rect[1] = p.y0;
        rect[2] = p.x1;
        rect[3] = p.y1;
        return;
    }
    rect[0] = -dims[0] / 2;
    rect[1] = -dims[1] / 2;
    rect[2] = dims[0] / 2;
    rect[3] = dims[1] / 2;
}

} // namespace

void MapEnvironmentCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->environment, "!map->environment");
    float rect[4];
    MapRect(map, dims, rect);
    map->environment = EnvCreateDefault(rect);
    EnvSetWater(map->environment, map->water);
}

bool MapEnvironmentLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes,
                        const void* data, const char16_t* deps, Progress*, CMap* map)
{
    ASSERT_MSG(!map->environment, "!map->environment");
    const float dims[2] = {map->params.x1 - map->params.x0, map->params.y1 - map->params.y0};
    float rect[4];
    MapRect(map, dims, rect);
    map->environment = EnvCreate(rect, bytes, data, deps, map->terrain);
    // EnvCreate can return null, and EnvSetWater writes to the environment without checking it.
    if (map->environment)
        EnvSetWater(map->environment, map->water);
    return map->environment != nullptr;
}

// EnvDestroy accepts null, so a map without an environment may come here. Clearing the pointer
// lets a later create or load pass its assert.
void MapEnvironmentDestroy(unsigned, CMap* map)
{
    EnvDestroy(map->environment);
    map->environment = nullptr;
}
