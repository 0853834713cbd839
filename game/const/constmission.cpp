// Maps, worlds and the image files of the world maps.
#include "game/const/constmission.h"
#include "base/rtl/rtlmem.h"
#include "game/const/constint.h"

#include "game/const/data/mission.inc"

// Holds the fixed data of maps, chapters and worlds, and finds the image file of one tile of a
// world map. For a tile, the world number selects a row of s_worldData, whose grid width turns the
// x and y position into an offset into that world's file list. The chunk, parchment and satellite
// lookups share this scheme and differ in grid and list. Map rows can be replaced through the
// loader hook, while the world and chapter tables are constant.
static const ConstWorldMissions s_worldMissions[6] = {
    {arrsize(s_worldMissions0), s_worldMissions0}, {arrsize(s_worldMissions1), s_worldMissions1},
    {arrsize(s_worldMissions2), s_worldMissions2}, {arrsize(s_worldMissions3), s_worldMissions3},
    {arrsize(s_worldMissions4), s_worldMissions4}, {arrsize(s_worldMissions5), s_worldMissions5},
};
// Pins the length of each list, so an id lost from or added to the data include stops the build.
// The ids are four bytes wide, which makes size divided by 4 the number of entries.
static_assert(sizeof(s_worldMissions0) / 4 == 362 && sizeof(s_worldMissions1) / 4 == 15 &&
              sizeof(s_worldMissions2) / 4 == 168 && sizeof(s_worldMissions3) / 4 == 183 &&
              sizeof(s_worldMissions4) / 4 == 123 && sizeof(s_worldMissions5) / 4 == 24);

static const uint32_t s_chapterWorlds0[] = {3, 0};
static const uint32_t s_chapterWorlds1[] = {0, 1};
static const uint32_t s_chapterWorlds2[] = {2};
static const uint32_t s_chapterWorlds3[] = {4, 5};
static const uint32_t s_chapterWorlds4[] = {0, 2, 4};

// A row has three map ids, the number of worlds and the world list. The number is written by hand
// and must match the array beside it, as readers have nothing else to tell them its length.
// MISSIONS stands for no map, and the last two rows share one world list.
static const ConstMissionChapterData s_missionChapterData[CHAPTERS] = {
    {{248, 315, 280}, 2, s_chapterWorlds0},
    {{55, 316, 148}, 2, s_chapterWorlds1},
    {{194, 317, 416}, 1, s_chapterWorlds2},
    {{449, 498, 514}, 2, s_chapterWorlds3},
    {{MISSIONS, MISSIONS, MISSIONS}, 3, s_chapterWorlds4},
    {{MISSIONS, MISSIONS, MISSIONS}, 3, s_chapterWorlds4},
};

// The grid sizes must agree with the file lists: world 0 has 16 by 32 chunks and so needs 512
// chunk files, 4 by 8 or 32 parchment files, and 2 by 4 or 8 satellite files. Rows 7 and 8 repeat
// rows 0 and 3.
static const ConstWorldData s_worldData[WORLDS] = {
    {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
    {1, 4, 8, 1, 2, 512, 1, 2, 286, 190, 1536, 1440},
    {2, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
    {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
    {3, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
    {3, 4, 8, 2, 4, 512, 1, 2, 384, 0, 1664, 960},
    {4, 8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 3072},
    {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
    {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
};

// Keeps a list together with its length, so that the lookups can check an offset before reading.
struct ConstWorldFiles
{
    uint32_t count;
    const uint32_t* files;
};

// Builds the array name by token pasting: kind Chunk and world 3 give s_worldChunkFiles3, once for
// its length and once as the pointer. The arrays in the data include must keep to this naming.
#define WORLD_FILES(kind, w)                                                                       \
    {                                                                                              \
        arrsize(s_world##kind##Files##w), s_world##kind##Files##w                                  \
    }
#define WORLD_FILE_LISTS(kind)                                                                     \
    {                                                                                              \
        WORLD_FILES(kind, 0), WORLD_FILES(kind, 1), WORLD_FILES(kind, 2), WORLD_FILES(kind, 3),    \
            WORLD_FILES(kind, 4), WORLD_FILES(kind, 5), WORLD_FILES(kind, 6)                       \
    }
// Seven lists stand against nine worlds, and this difference is why the lookups test the world
// number twice.
static const ConstWorldFiles s_chunkFiles[7] = WORLD_FILE_LISTS(Chunk);
static const ConstWorldFiles s_parchmentFiles[7] = WORLD_FILE_LISTS(Parchment);
static const ConstWorldFiles s_satelliteFiles[7] = WORLD_FILE_LISTS(Satellite);
#undef WORLD_FILE_LISTS
#undef WORLD_FILES

// Gives null instead of asserting because MISSIONS, one past the last row, is in use as the id for
// no map and may well be passed in. Callers have to test the result.
const ConstMissionClientData* ConstMissionGetClientData(unsigned index)
{
    return index < arrsize(s_missionClientData) ? &s_missionClientData[index] : nullptr;
}

// The view points at the live table, so rows replaced later show through it.
TConstView<ConstMissionClientData> ConstMissionGetClientTable()
{
    return {s_missionClientData, arrsize(s_missionClientData)};
}

const uint32_t* ConstMissionGetWorldMissions(unsigned index, unsigned* count)
{
    ASSERT_MSG(index < arrsize(s_worldMissions), "index < arrsize(s_worldMissions)");
    ASSERT(count);
    *count = s_worldMissions[index].count;
    return s_worldMissions[index].missions;
}

const ConstMissionChapterData* ConstMissionGetChapterData(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_missionChapterData), "index < arrsize(s_missionChapterData)");
    return &s_missionChapterData[index];
}

const ConstWorldData* ConstWorldGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_worldData), "index < arrsize(s_worldData)");
    return &s_worldData[index];
}

uint32_t ConstWorldMapGetChunkFile(unsigned world, ConstWorldChunk chunk)
{
    ASSERT_MSG(world < WORLDS, "world < WORLDS");
    // Worlds 7 and 8 pass the assertion above and end here, having no images.
    if (world >= arrsize(s_chunkFiles))
        return 0;
    const ConstWorldData& worldData = s_worldData[world];
    // Each axis needs its own check, as the offset alone cannot reveal a bad x: in a grid 16 wide,
    // x 16 with y 0 gives offset 16, which is the valid tile x 0, y 1.
    ASSERT_MSG(chunk.x < worldData.chunkCX, "chunk.x < worldData.chunkCX");
    ASSERT_MSG(chunk.y < worldData.chunkCY, "chunk.y < worldData.chunkCY");
    const ConstWorldFiles& files = s_chunkFiles[world];
    // Files are stored row by row. In world 2, with 16 chunks to a row, x 3 and y 2 give 2 * 16 +
    // 3 = 35.
    const unsigned offset = chunk.y * worldData.chunkCX + chunk.x;
    ASSERT_MSG(offset < files.count, "offset < files.count");
    return files.files[offset];
}

uint32_t ConstWorldMapGetParchmentFile(unsigned world, ConstWorldChunk chunk)
{
    ASSERT_MSG(world < WORLDS, "world < WORLDS");
    if (world >= arrsize(s_parchmentFiles))
        return 0;
    const ConstWorldData& worldData = s_worldData[world];
    ASSERT_MSG(chunk.x < worldData.parchmentCX, "chunk.x < worldData.parchmentCX");
    ASSERT_MSG(chunk.y < worldData.parchmentCY, "chunk.y < worldData.parchmentCY");
    const ConstWorldFiles& files = s_parchmentFiles[world];
    // The same layout with the parchment width: in world 0, 4 wide, x 1 and y 2 give offset 9.
    const unsigned offset = chunk.y * worldData.parchmentCX + chunk.x;
    ASSERT_MSG(offset < files.count, "offset < files.count");
    return files.files[offset];
}

uint32_t ConstWorldMapGetSatelliteFile(unsigned world, ConstWorldChunk chunk)
{
    ASSERT_MSG(world < WORLDS, "world < WORLDS");
    if (world >= arrsize(s_satelliteFiles))
        return 0;
    const ConstWorldData& worldData = s_worldData[world];
    ASSERT_MSG(chunk.x < worldData.satelliteCX, "chunk.x < worldData.satelliteCX");
    ASSERT_MSG(chunk.y < worldData.satelliteCY, "chunk.y < worldData.satelliteCY");
    const ConstWorldFiles& files = s_satelliteFiles[world];
    // World 1 is a single satellite image wide, so there the offset is simply y.
    const unsigned offset = chunk.y * worldData.satelliteCX + chunk.x;
    ASSERT_MSG(offset < files.count, "offset < files.count");
    return files.files[offset];
}

// Map rows hold no id of their own, so the loader hook cannot confirm their position; the supplier
// must deliver them in map id order, beginning with `first`.
void ConstMissionLoadRows(unsigned first, unsigned count, const void* rows)
{
    MemCopy(&s_missionClientData[first], rows, size_t(count) * sizeof(ConstMissionClientData));
}
