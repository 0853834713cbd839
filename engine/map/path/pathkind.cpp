// The path kind's rows of the map's chunk table.
#include "engine/map/path/pathint.h"

#include "base/rtl/rtllog.h"
#include "engine/map/mapkind.h"

#include <cstring>

// Attaches a path state to a map and removes it again. Loading imports the chunk's data for the
// Bloated stage and otherwise falls back to an empty state built from the map's parameters.
// Creating and loading expect map->path to be null, and destroying nulls it again, so the pointer
// tells which call may come next.
void MapPathCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->path, "!map->path");
    const float start[2] = {0, 0};
    map->path = PathCreate(map->params.identity, 1, start);
    const float rect[4] = {map->params.x0, map->params.y0, map->params.x1, map->params.y1};
    PathSetMapInfo(map->path, rect, map->mapId);
}

bool MapPathLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                 const void* data, const char16_t*, Progress* progress, CMap* map)
{
    ASSERT_MSG(!map->path, "!map->path");
    if (stage != MAP_STAGE_BLOAT) {
        // Only the Bloated stage carries path maps; other stages keep none.
        MapPathCreate(nullptr, 0, stage, progress, map);
        return true;
    }
    // A failed import leaves map->path null.
    map->path = PathImport(data, bytes, progress);
    if (!map->path)
        return false;
    // The import leaves the identity zeroed, so it is copied from the map's parameters.
    std::memcpy(map->path->staticData.identity, map->params.identity,
                sizeof(map->path->staticData.identity));
    const float rect[4] = {map->params.x0, map->params.y0, map->params.x1, map->params.y1};
    PathSetMapInfo(map->path, rect, map->mapId);
    return true;
}

void MapPathDestroy(unsigned, CMap* map)
{
    ASSERT_MSG(map->path, "map->path");
    PathDestroy(map->path);
    map->path = nullptr;
}
