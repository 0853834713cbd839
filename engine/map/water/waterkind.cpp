// The Water kind's rows of the map's chunk table.
#include "base/rtl/rtllog.h"
#include "engine/map/mapkind.h"
#include "engine/map/water/water.h"

// Fills the map's one water slot, with a new water or one imported from chunk data, and empties it
// again; filling needs a null slot, destroying a set one.
void MapWaterCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->water, "!map->water");
    map->water = WaterCreate();
}

bool MapWaterLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                  const char16_t* deps, Progress*, CMap* map)
{
    ASSERT_MSG(!map->water, "!map->water");
    map->water = WaterImport(bytes, data, deps);
    return true;
}

void MapWaterDestroy(unsigned, CMap* map)
{
    ASSERT_MSG(map->water, "map->water");
    WaterDestroy(map->water);
    // A later create or load asserts that this is null.
    map->water = nullptr;
}
