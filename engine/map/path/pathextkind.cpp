// The PathEngine kind's rows of the map's chunk table: the outside path
// library's wrapper with the chunk's navigation mesh.
#include "base/rtl/rtllog.h"
#include "engine/map/mapkind.h"
#include "engine/map/path/pathext.h"

void MapPathExtCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->pathEngine, "!map->pathEngine");
    map->pathEngine = PeCreate();
}

bool MapPathExtLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                    const void* data, const char16_t*, Progress* progress, CMap* map)
{
    ASSERT_MSG(!map->pathEngine, "!map->pathEngine");
    if (stage != MAP_STAGE_BLOAT) {
        // Only the Bloated stage carries the mesh.
        MapPathExtCreate(nullptr, 0, stage, progress, map);
        return true;
    }
    map->pathEngine = PeImport(data, bytes);
    return map->pathEngine != nullptr;
}

void MapPathExtDestroy(unsigned, CMap* map)
{
    ASSERT_MSG(map->pathEngine, "map->pathEngine");
    PeDestroy(map->pathEngine);
    map->pathEngine = nullptr;
}
