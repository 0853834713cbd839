// Drawing the terrain: the installed chunk models of the active window that
// the visibility grid lets through, and the material they share until the
// chunk textures exist.
#include "base/rtl/rtllog.h"
#include "engine/gr/grmaterial.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"

#include <algorithm>

HGrMaterial TrnFlatMaterial(CTerrain* terrain)
{
    if (!terrain->texMgr.flatMaterial) {
        // The colour times the lit vertex colour: the scene's lights shade
        // the untextured ground by its normals.
        HGrTexture texture = GrBuildColorTextureEx(TRN_FLAT_COLOR, 0);
        const unsigned op = GR_TEXOP_LOAD;
        const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX;
        terrain->texMgr.flatMaterial =
            GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
        HandleClose(texture);
    }
    return terrain->texMgr.flatMaterial;
}

void TrnCollectRenderModels(CTerrain* terrain, unsigned viewIndex, TArray<HGrModel>* models)
{
    ASSERT_MSG(models, "models");
    ASSERT_MSG(viewIndex < MAP_VIS_TYPES, "viewIndex < MAP_VIS_TYPES");
    const CUpdateMgr& u = terrain->updateMgr;
    const TrnRect& rect = u.m_activeRect;
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    models->Reserve(models->Count() + 2 * (rect.x1 - rect.x0) * (rect.y1 - rect.y0));
    // One row per chunk row and one bit per chunk, the camera chunk at
    // row and bit 12.
    // The grid's window follows the eye clamped into the map: a camera beyond
    // an edge stands in the edge chunk there, and so it does here.
    const int64_t cameraX =
        std::clamp<int64_t>(u.m_cameraChunk[0], 0, std::max<int64_t>((terrain->dims.x + 31) / 32 - 1, 0));
    const int64_t cameraY =
        std::clamp<int64_t>(u.m_cameraChunk[1], 0, std::max<int64_t>((terrain->dims.y + 31) / 32 - 1, 0));
    const uint32_t* end;
    const uint32_t* rows = MapVisGetLevel(viewIndex, 4, &end);
    const unsigned rowWords = MapVisLevelRowWords(4);
    const unsigned rowCount = unsigned(end - rows) / rowWords;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        int64_t row = int64_t(y) - cameraY + int64_t(CAMERA_CHUNK_Y);
        if (row < 0 || row >= int64_t(rowCount))
            continue;
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            int64_t bit = int64_t(x) - cameraX + int64_t(CAMERA_CHUNK_X);
            if (bit < 0 || bit >= int64_t(32 * rowWords))
                continue;
            uint32_t word = rows[row * rowWords + bit / 32];
            if (!(word >> (bit % 32) & 1))
                continue;
            CChunk* chunk = terrain->chunkMgr.GetChunk({x, y});
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            chunk->UpdateDebugModel(terrain);
            if (chunk->m_model)
                models->Push(chunk->m_model);
            if (chunk->m_debugModel)
                models->Push(chunk->m_debugModel);
        }
    }
}
