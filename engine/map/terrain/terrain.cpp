/*
 * Creates and destroys a map's terrain, either from a Bloated payload or as flat ground without
 * data. Both ways end by applying the preferences to the finished object. TrnComputeDims fits the
 * map rectangle to whole chunks, and the blank terrain sizes its chunk, height and light grids
 * from the result. Destruction runs the queued tasks before it releases what they may use.
 */
#include "engine/map/terrain/terrain.h"

#include "base/rtl/rtllog.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trntex.h"

#include <cmath>

void CUpdateMgr::SetViewRange(float distance)
{
    // A chunk is 32 samples of 96 units, so 3072 units. A distance of 20000 gives 7 chunks; small
    // values and NaN give 3, and the upper cap keeps the cast in range.
    float chunks = std::round(distance / 3072.0f);
    m_viewRange = chunks > 3 ? (chunks < 1e6f ? uint32_t(chunks) : 1000000u) : 3;
}

CTerrain* TrnCreate(const TrnWorldRect& mapRect, uint32_t mapFlags, unsigned bloatDataLength,
                    const void* bloatData, const char16_t* deps, Progress* progress, bool dataOnly)
{
    ASSERT_MSG(bloatDataLength, "bloatDataLength");
    ASSERT_MSG(bloatData, "bloatData");
    ASSERT_MSG(deps, "deps");
    ASSERT_MSG(progress, "progress");
    CTerrain* terrain =
        TrnDataImport(mapRect, mapFlags, bloatDataLength, bloatData, deps, progress, dataOnly);
    if (!terrain)
        LogMsg(2, "Terrain: Failed to import data.");
    else
        TrnApplyPrefs(terrain);
    return terrain;
}

void TrnComputeDims(const TrnWorldRect& mapRect, TrnDims* adjDims, TrnWorldRect* worldRect)
{
    ASSERT_MSG(mapRect.x1 - mapRect.x0 >= 0, "mapRect.x1 - mapRect.x0 >= 0");
    ASSERT_MSG(mapRect.y1 - mapRect.y0 >= 0, "mapRect.y1 - mapRect.y0 >= 0");
    auto axis = [](float extent) {
        double n = std::round(double(extent) / 96.0);
        ASSERT_MSG(n <= 4096, "adjDims <= 4096");
        unsigned samples = unsigned(n);
        if (!samples)
            return 64u;
        // Rounds up to whole chunks of 32 samples: an extent of 5000 is 52 samples and becomes 64.
        return (samples + 31) & ~31u;
    };
    adjDims->x = axis(mapRect.x1 - mapRect.x0);
    adjDims->y = axis(mapRect.y1 - mapRect.y0);
    ASSERT_MSG(adjDims->x <= TRN_MAX_DIMS, "adjDims->x <= 4096");
    ASSERT_MSG(adjDims->y <= TRN_MAX_DIMS, "adjDims->y <= 4096");
    // The x0 and y1 edges stay fixed and the other two move to fit the rounded dimensions, so the
    // world rectangle can differ from the map's.
    worldRect->x0 = mapRect.x0;
    worldRect->y1 = mapRect.y1;
    worldRect->x1 = mapRect.x0 + XY_DIST * float(adjDims->x);
    worldRect->y0 = mapRect.y1 - XY_DIST * float(adjDims->y);
}

CTerrain* TrnCreateBlank(const TrnWorldRect& mapRect, uint32_t mapFlags)
{
    CTerrain* terrain = new CTerrain;
    TrnComputeDims(mapRect, &terrain->dims, &terrain->worldRect);
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->m_gridDims = {terrain->dims.x / 32, terrain->dims.y / 32};
    terrain->mapFlags = mapFlags;
    terrain->chunkMgr.Init(terrain->m_gridDims);
    terrain->texMgr.alternateMaterials = (mapFlags & 0x20) != 0;
    CMapMgr& map = terrain->mapMgr;
    map.Init(terrain->dims);
    // The bounds are inclusive because the grid has one more sample than dims on each axis,
    // closing the last cells.
    for (unsigned y = 0; y <= terrain->dims.y; ++y)
        for (unsigned x = 0; x <= terrain->dims.x; ++x)
            map.heights.Cell(x, y) = -100.0f;
    map.ComputeAllRanges();
    const uint8_t type = 0;
    const uint32_t value = 0;
    map.SetTileTypes(1, &type);
    map.SetTileValues(1, &value);
    // Flat ground under the default light: ambient plus diffuse times the sine of the elevation,
    // about 0.99995 here, which rounds to 255.
    float lit = 0.55f + 0.7f * std::sin(0.6981317f);
    uint8_t intensity = uint8_t(std::round(255.0f * (lit < 1 ? lit : 1)));
    for (unsigned y = 0; y <= terrain->dims.y; ++y)
        for (unsigned x = 0; x <= terrain->dims.x; ++x)
            map.intensities.Cell(x, y) = intensity;
    map.InitBlankShadows();
    TrnTexInit(terrain);
    TrnTexSetBuild(&terrain->texMgr, 0, u"");
    TrnApplyPrefs(terrain);
    return terrain;
}

void TrnDestroy(CTerrain* terrain)
{
    ASSERT_MSG(terrain, "terrain");
    // Queued tasks work on the terrain, so they have to finish while its materials and textures
    // still exist.
    terrain->updateMgr.Flush(terrain);
    // The chunks hold their own references to the shared material.
    if (terrain->texMgr.flatMaterial)
        HandleClose(terrain->texMgr.flatMaterial);
    terrain->texMgr.flatMaterial = nullptr;
    TrnTexDestroy(terrain);
    delete terrain;
}
