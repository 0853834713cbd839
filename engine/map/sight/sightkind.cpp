// The sight kind's rows of the map's chunk table.
#include "base/rtl/rtllog.h"
#include "engine/map/mapkind.h"
#include "engine/map/sight/sight.h"

namespace {

// Create, import and bloat take the rectangle from here, so the corner order x0, y0, x1, y1 has to
// stay the same for all three.
void SightKindBounds(const MapParams& params, float bounds[4])
{
    bounds[0] = params.x0;
    bounds[1] = params.y0;
    bounds[2] = params.x1;
    bounds[3] = params.y1;
}

} // namespace

void MapSightCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->sight, "!map->sight");
    float bounds[4];
    SightKindBounds(map->params, bounds);
    map->sight = SightCreate(map->params.identity, bounds);
}

bool MapSightLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                  const void* data, const char16_t*, Progress* progress, CMap* map)
{
    ASSERT_MSG(!map->sight, "!map->sight");
    // At another stage the payload is ignored and the sight is built from the map's parameters
    // alone, as for a new map.
    if (stage != MAP_STAGE_BLOAT) {
        // Only the Bloated stage carries the tree.
        MapSightCreate(nullptr, 0, stage, progress, map);
        return true;
    }
    float bounds[4];
    SightKindBounds(map->params, bounds);
    // Null data goes in with a length of 0, whatever the byte count says. A failed import leaves
    // map->sight null, so MapSightDestroy, which asserts on it, must not follow a false return.
    map->sight = SightImport(map->params.identity, bounds, data, data ? bytes : 0);
    return map->sight != nullptr;
}

void MapSightDestroy(unsigned, CMap* map)
{
    ASSERT_MSG(map->sight, "map->sight");
    SightDestroy(map->sight);
    map->sight = nullptr;
}

bool MapSightBloat(unsigned targetStage, unsigned, unsigned bytes, const void* data,
                   const char16_t*, MapBloatState* state, Progress*, TArray<uint8_t>* out)
{
    // Other target stages succeed with `out` left as it was.
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    float bounds[4];
    SightKindBounds(state->params, bounds);
    // The zones keep no placements in this client's conversions.
    return SightBloat(data, data ? bytes : 0, bounds, state->props, {}, out);
}
