// The world map's tile cache and the fog of the explored blocks.
#include "game/ui/game/map/gmmaptile.h"
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"
#include "game/char/charcliexplore.h"
#include "game/const/constmission.h"
#include "game/download/dnapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmapviewint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Chunks are asked of the file servers at the priority of on-screen content.
const uint32_t MAP_TILE_DOWNLOAD_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY;
// The tile material: tile colour with the fog texture sampled at the
// revealed share.
const unsigned MAP_TILE_BUFFER_OP = GR_TEXOP_BLEND_ALPHA;
// Index 0 of these per-stage arrays is the tile image and index 1 the fog, the same order as the
// textures array in MapChunkBuild; reorder one and all must follow.
const uint32_t MAP_TILE_STAGE_INPUTS[2] = {9, 0x202};
const unsigned MAP_TILE_COLOR_OPS[2] = {GR_TEXOP_LOAD, GR_TEXOP_LOAD};
const unsigned MAP_TILE_ALPHA_OPS[2] = {GR_TEXOP_KEEP, GR_TEXOP_MODULATE};
const uint32_t MAP_TILE_STAGE_FLAGS[2] = {UI_CTL_LAYER_FLAGS_PLAIN, UI_CTL_LAYER_FLAGS_PLAIN};
const int MAP_TILE_TEX_SETS[2] = {0, 1};
const int MAP_TILE_TEX_TRANSFORMS[2] = {-1, -1};
// Refreshing an area reaches this far around it.
const float MAP_AREA_TILE_MARGIN = 128.0f;
// Counted in satellite texels, not map pixels: MapViewUpdateArea adds it after dividing by the
// layer's scale.
const float MAP_AREA_TEXEL_MARGIN = 16.0f;
// 5,000 game units in map pixels.
const float MAP_AREA_AROUND_PLAYER = 52.083332f;

void MapTileDownload(uint32_t fileId)
{
    DownloadRequest(1, &fileId, MAP_TILE_DOWNLOAD_FLAGS);
}

// Never null: MapTileSetDownloadFunc puts the default back when given null, so callers need no
// test.
MapTileDownloadFunc s_mapTileDownload = MapTileDownload;

// A tile is held by the table and, through m_listLink, by at most one of the load queue and the
// fade list. Both holds must go before the delete, or the lists would keep a dangling pointer.
void MapChunkRelease(CMapTileCache* cache, MapChunk* tile)
{
    HandleCloseSafe(tile->file);
    HandleCloseSafe(tile->model);
    cache->tiles.Remove(tile);
    tile->m_listLink.Unlink();
    delete tile;
}

// The chunk's content file, opened for reading; none when the world has no
// file there or it is not in the archive yet.
HFile MapChunkOpen(uint32_t fileId)
{
    if (!fileId)
        return nullptr;
    unsigned error = 0;
    return FileOpenById(fileId, FILE_OPEN_READ, &error);
}

uint32_t MapChunkFileId(const CMapTileCache* cache, uint32_t x, uint32_t y)
{
    return ConstWorldMapGetChunkFile(cache->world, ConstWorldChunk{x, y});
}

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0 and passes, 96 &
// 95 is 64 and fails. Sizes below 4 are refused too.
bool MapIsPowerOfTwo(uint32_t value)
{
    return value >= 4 && !(value & (value - 1));
}

} // namespace

void MapTileSetDownloadFunc(MapTileDownloadFunc func)
{
    s_mapTileDownload = func ? func : MapTileDownload;
}

bool MapImageFitsDevice(GrDims dims, const char* what)
{
    uint32_t maxX = GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_MAX_CX);
    uint32_t maxY = GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_MAX_CY);
    // If either limit reads as zero, both are replaced by the default.
    if (!maxX || !maxY)
        maxX = maxY = MAP_TEXTURE_LIMIT_DEFAULT;
    if (dims.x <= maxX && dims.y <= maxY && MapIsPowerOfTwo(dims.x) && MapIsPowerOfTwo(dims.y))
        return true;
    LOG_AT(2, "Map: %s of %u x %u refused (the device takes powers of two up to %u x %u)", what,
           dims.x, dims.y, maxX, maxY);
    return false;
}

uint32_t MapChunkKey::GetHash() const
{
    // x fills the low half and y the high half, so no two chunks give the same 64-bit value: chunk
    // (1, 2) becomes 0x200000001.
    return HashKey64(uint64_t(x) | uint64_t(y) << 32);
}

// The fog texture is loaded once here and shared by the materials of the cache's tiles. The
// material stays untested until the first chunk is built.
void MapTileCacheCreate(CMapTileCache* cache, uint32_t world)
{
    cache->world = world;
    cache->m_materialFlags = MAP_MATERIAL_UNTESTED;
    cache->fogTexture = UiCtlArtTexture(MAP_FILE_FOG);
}

void MapTileCacheDestroy(CMapTileCache* cache)
{
    // Each release takes the head out of the table, so the loop ends when the table is empty.
    while (MapChunk* tile = cache->tiles.Head())
        MapChunkRelease(cache, tile);
    cache->tiles.Destroy();
    cache->loadQueue.UnlinkAll();
    cache->fadeList.UnlinkAll();
    UiCtlRelease(&cache->fogTexture);
}

MapChunk* MapTileCacheFind(const CMapTileCache* cache, uint32_t x, uint32_t y)
{
    return cache->tiles.Find(MapChunkKey{x, y});
}

// True means the tile is done with, whether built or given up, and may leave the load queue; false
// means try again later. Only tile->model tells whether there is something to draw. With force, an
// empty file no longer makes the tile wait.
bool MapChunkBuild(CMapTileCache* cache, MapChunk* tile, bool force)
{
    if (cache->m_materialFlags == MAP_MATERIAL_REFUSED)
        return false;
    if (!tile->file) {
        // Asked of the file servers: it waits until the archive has it.
        tile->file = MapChunkOpen(MapChunkFileId(cache, tile->x, tile->y));
        if (!tile->file)
            return false;
    }
    // Every false return lies above the read, so a tile that is still waiting costs no decoding.
    if (!FileGetSize(tile->file) && !force)
        return false;

    uint32_t bytes = 0;
    void* data = FileReadAll(tile->file, &bytes);
    GrImageBits bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    GrDims dims{};
    // The byte count is tested first, so an empty read never reaches the decoder.
    const bool decoded =
        bytes && GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &levels);
    FileRelease(tile->file, data);
    // A tile given up here stays in the table without file or model. MapTileCacheFind still finds
    // it, so it is not asked for again until it has been evicted.
    if (!decoded || !MapImageFitsDevice(dims, "chunk image")) {
        if (!decoded)
            LOG_AT(2, "Map: chunk %u, %u of world %u cannot be decoded", tile->x, tile->y,
                   cache->world);
        // An image that decoded but has refused dimensions still belongs to this function, as no
        // texture has taken it over yet.
        if (bits)
            GrImageFree(bits);
        HandleClose(tile->file);
        tile->file = nullptr;
        return true;
    }

    // The texture takes over the decoded bits, so they must not be freed after this call.
    HGrTexture texture =
        GrTextureCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
    const HGrTexture textures[2] = {texture, cache->fogTexture};
    const unsigned stageCount = 2;
    HGrMaterial material = GrMaterialCreateMultiPass(
        1, &MAP_TILE_BUFFER_OP, &stageCount, 2, MAP_TILE_STAGE_INPUTS, textures, MAP_TILE_COLOR_OPS,
        MAP_TILE_ALPHA_OPS, MAP_TILE_STAGE_FLAGS, MAP_TILE_TEX_SETS, MAP_TILE_TEX_TRANSFORMS,
        GR_MATERIAL_FLAGS_SCREEN, GR_SORT_DEFAULT);
    HandleClose(texture);
    // Tested once per cache, with the first material made. After a refusal, builds stop at the top
    // of this function and MapViewRequestTiles adds no new tiles.
    if (cache->m_materialFlags == MAP_MATERIAL_UNTESTED) {
        if (!GrDeviceValidateMaterial(nullptr, material)) {
            LOG_AT(2, "Map: the device cannot draw the tile material; tiles are off");
            cache->m_materialFlags = MAP_MATERIAL_REFUSED;
            HandleClose(material);
            return true;
        }
        cache->m_materialFlags = MAP_MATERIAL_VALID;
    }

    // The fog is taken from the explored bits as they are now; later changes reach a built tile
    // through MapViewUpdateArea.
    unsigned wordCount = 0;
    const uint32_t* mapBits = CharCliGetAccumMapBits(&wordCount);
    const CharCliMapDims mapDims = CharCliGetAccumMapDims();
    HGrGeoset geoset =
        MapChunkBuildFogGeoset(tile->x, tile->y, mapBits, wordCount, mapDims.x, mapDims.y);
    tile->model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The fog vertices already hold absolute map positions, so the model gets its transform while
    // the world matrix is identity. The push and pop leave the caller's matrix as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(tile->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    HandleClose(geoset);
    HandleClose(material);
    return true;
}

// Stops at the first tile that MapChunkBuild is done with, so one call decodes at most one image.
// Tiles that are still waiting are passed over and do not block those behind them.
void MapTileCacheProcess(CMapTileCache* cache, float seconds)
{
    for (MapChunk* tile = cache->loadQueue.Head(); tile;) {
        MapChunk* next = cache->loadQueue.Next(tile);
        if (MapChunkBuild(cache, tile, false)) {
            // The load queue and the fade list share m_listLink, so the tile must leave the one
            // before it joins the other.
            tile->m_listLink.Unlink();
            if (tile->model)
                cache->fadeList.LinkTail(tile);
            break;
        }
        tile = next;
    }
    // A tile that joined the list just above already loses this call's seconds.
    for (MapChunk* tile = cache->fadeList.Head(); tile;) {
        MapChunk* next = cache->fadeList.Next(tile);
        tile->fadeTime -= seconds;
        if (tile->fadeTime <= 0.0f)
            tile->m_listLink.Unlink();
        tile = next;
    }
}

// The time passed in must come from the clock that stamps lastUse, which is the view's. Tiles
// still waiting for their content are evicted as well.
void MapTileCacheEvict(CMapTileCache* cache, float now)
{
    for (MapChunk* tile = cache->tiles.Head(); tile;) {
        // Fetched before the release, which deletes the tile and its links.
        MapChunk* next = cache->tiles.Next(tile);
        if (now - tile->lastUse >= MAP_TILE_EVICT_SECONDS)
            MapChunkRelease(cache, tile);
        tile = next;
    }
}

void MapViewRequestTiles(CMapView* view)
{
    CMapTileCache* cache = &view->tileCache;
    MapViewForEachVisibleChunk(view, [view, cache](uint32_t x, uint32_t y) {
        if (MapChunk* found = MapTileCacheFind(cache, x, y)) {
            // The stamp keeps a visible tile from eviction; one out of view keeps its old stamp
            // and ages.
            found->lastUse = view->clock;
            return;
        }
        if (cache->m_materialFlags == MAP_MATERIAL_REFUSED)
            return;
        auto* tile = new MapChunk;
        tile->x = x;
        tile->y = y;
        tile->lastUse = view->clock;
        // Added before the file is looked up, so a chunk without a file leaves an empty entry and
        // the lookup is not repeated on each pass.
        cache->tiles.Add(tile, MapChunkKey{x, y}.GetHash());
        const uint32_t fileId = MapChunkFileId(cache, x, y);
        if (!fileId)
            return;
        tile->file = MapChunkOpen(fileId);
        // Asked for once per entry, since later passes find the tile and return early.
        // MapChunkBuild keeps trying to open the file until it is there.
        if (!tile->file)
            s_mapTileDownload(fileId);
        cache->loadQueue.LinkTail(tile);
        // The tiles of a view's first look whose content is at hand show at
        // once; the rest stream in.
        if (view->immediateLoad && tile->file) {
            // Built at once instead of at the pace of MapTileCacheProcess. The tile then skips the
            // fade list, so its fade time has to be cleared here.
            MapChunkBuild(cache, tile, true);
            tile->m_listLink.Unlink();
            tile->fadeTime = 0.0f;
        }
    });
    // The first look is the first pass over a visible range (a view made
    // before its rectangle is known keeps the flag until then).
    if (view->visibleRows && view->visibleCols)
        view->immediateLoad = false;
}

// Bit k stands for the block at column k % 3 and row k / 3 of the 3 x 3 square around (bx, by);
// bit 4 is the block itself. Blocks outside the map count as unexplored, so at (0, 0) only bits 4,
// 5, 7 and 8 can be set.
uint32_t MapAccumNeighbourBits(const uint32_t* bits, unsigned wordCount, uint32_t dimsX,
                               uint32_t dimsY, int32_t bx, int32_t by)
{
    if (!bits || !wordCount)
        return 0;
    uint32_t mask = 0;
    for (unsigned k = 0; k < 9; ++k) {
        // Signed 64-bit, so that the block left of column 0 is -1 and compares correctly with the
        // unsigned dimensions.
        const int64_t x = int64_t(bx) - 1 + k % 3;
        const int64_t y = int64_t(by) - 1 + k / 3;
        if (x < 0 || y < 0 || x >= dimsX || y >= dimsY)
            continue;
        // Rows follow one another, 32 blocks to a word from the low bit up. In a map 64 blocks
        // wide, block (5, 1) has index 69: word 2, bit 5. An index past the last word reads as
        // unexplored.
        const uint64_t index = uint64_t(x) + uint64_t(y) * dimsX;
        if (index / 32 < wordCount && (bits[index / 32] >> (index % 32) & 1))
            mask |= 1u << k;
    }
    return mask;
}

// Each corner is the explored share of the four blocks that meet there, ordered top left, top
// right, bottom left, bottom right. Adjacent blocks get the same value at a shared corner, so the
// fog has no seams. With only the block itself explored (mask 0x10), all four are 0.25.
void MapFogCorners(uint32_t mask, float corners[4])
{
    auto m = [mask](unsigned k) { return float(mask >> k & 1); };
    corners[0] = (m(0) + m(1) + m(3) + m(4)) / 4;
    corners[1] = (m(1) + m(2) + m(4) + m(5)) / 4;
    corners[2] = (m(3) + m(4) + m(6) + m(7)) / 4;
    corners[3] = (m(4) + m(5) + m(7) + m(8)) / 4;
}

// Packs the alpha half of a DXT3 block: 16 values of four bits, with row i, column j at bit 4 * (4
// * i + j). Mask 0x1FF gives all ones; mask 0x10 gives 0.25 * 15 = 3.75, rounded down to 3 in each
// texel.
uint64_t MapFogBlockAlpha(uint32_t mask)
{
    if (!mask)
        return 0;
    float corners[4];
    MapFogCorners(mask, corners);
    // The samples start on the top and left edges and stop short of the far ones, where the next
    // block's first sample takes over. From 0 at the left to 1 at the right, a row reads 0, 3, 7,
    // 11.
    const float t[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    uint64_t alpha = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const float a = corners[0] * (1 - t[i]) + corners[2] * t[i];
        const float b = corners[1] * (1 - t[i]) + corners[3] * t[i];
        for (unsigned j = 0; j < 4; ++j) {
            const float value = a + (b - a) * t[j];
            const uint64_t nibble = uint64_t(std::floor(value * 15.0f));
            alpha |= nibble << (4 * (4 * i + j));
        }
    }
    return alpha;
}

// Makes one quad per map block with four vertices of its own. u and v run from 0 to 1 over the
// chunk for the tile image; f0 and f1 both hold the corner's explored share, which is where the
// fog texture is sampled.
HGrGeoset MapChunkBuildFogGeoset(uint32_t chunkX, uint32_t chunkY, const uint32_t* bits,
                                 unsigned wordCount, uint32_t dimsX, uint32_t dimsY)
{
    struct FogVertex
    {
        float x, y, z, u, v, f0, f1;
    };
    std::vector<FogVertex> vertices(MAP_FOG_VERTICES);
    std::vector<uint16_t> indices(MAP_FOG_INDICES);
    const float x0 = float(chunkX * MAP_CHUNK_PIXELS);
    const float y0 = float(chunkY * MAP_CHUNK_PIXELS);
    const float cell = float(MAP_BLOCK_PIXELS);
    const float step = 1.0f / MAP_BLOCKS_PER_CHUNK;
    unsigned v = 0, n = 0;
    for (uint32_t i = 0; i < MAP_BLOCKS_PER_CHUNK; ++i) {
        for (uint32_t j = 0; j < MAP_BLOCKS_PER_CHUNK; ++j) {
            const uint32_t mask =
                MapAccumNeighbourBits(bits, wordCount, dimsX, dimsY,
                                      int32_t(chunkX * MAP_BLOCKS_PER_CHUNK + j),
                                      int32_t(chunkY * MAP_BLOCKS_PER_CHUNK + i));
            float corners[4];
            MapFogCorners(mask, corners);
            for (unsigned c = 0; c < 4; ++c) {
                const float dx = float(c & 1), dy = float(c >> 1);
                // Map rows grow downwards, so y is negated for the world; the texture's v is not.
                vertices[v + c] = FogVertex{x0 + cell * (j + dx),
                                            -(y0 + cell * (i + dy)),
                                            0.0f,
                                            step * (j + dx),
                                            step * (i + dy),
                                            corners[c],
                                            corners[c]};
            }
            // Indices are 16 bits wide, so a chunk may have at most 65,536 vertices, at four per
            // block.
            const uint16_t base = uint16_t(v);
            // With corners numbered as in MapFogCorners, the two triangles share the diagonal from
            // top left to bottom right and wind the same way.
            const uint16_t quad[6] = {0, 3, 2, 0, 1, 3};
            for (unsigned q = 0; q < 6; ++q)
                indices[n++] = uint16_t(base + quad[q]);
            v += 4;
        }
    }
    return GrGeosetCreate(MAP_FOG_VERTICES, MAP_FOG_VERTEX_FORMAT, vertices.data(),
                          MAP_FOG_INDICES, indices.data(), 0);
}

static uint32_t MapRoundUpPow2(uint32_t value)
{
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

// Rewrites the alpha of the satellite textures inside a rectangle given in texels of the whole
// layer, with x1 and y1 exclusive. One 4 x 4 DXT block stands for one block of the explored map.
void MapViewUpdateSatelliteAlpha(CMapView* view, uint32_t x0, uint32_t y0, uint32_t x1,
                                 uint32_t y1)
{
    if (view->satelliteTextures.empty())
        return;
    const uint32_t S = view->satelliteSize;
    const uint32_t width = S * view->satelliteCX, height = S * view->satelliteCY;
    const CharCliMapDims dims = CharCliGetAccumMapDims();
    // The layer must have one DXT block per explored block across: 128 blocks need 512 texels. A
    // map width of zero passes, and then all blocks read as unexplored.
    if (dims.x && uint64_t(dims.x) * MAP_DXT_BLOCK_SIZE != width) {
        // Logged only when the mismatch begins; a later match clears the flag, so a new mismatch
        // is logged again.
        if (!view->satelliteFogOff)
            LOG_AT(2, "Map: the satellite layer of world %u is %u texels wide, the explored map "
                      "%u blocks; its fog is left out",
                   view->world, width, dims.x);
        view->satelliteFogOff = true;
        return;
    }
    view->satelliteFogOff = false;
    unsigned wordCount = 0;
    const uint32_t* bits = CharCliGetAccumMapBits(&wordCount);
    // Rounded down to a block's edge, 13 to 12 for example, because DXT data can only be replaced
    // in whole blocks.
    x0 &= ~(MAP_DXT_BLOCK_SIZE - 1);
    y0 &= ~(MAP_DXT_BLOCK_SIZE - 1);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    for (uint32_t ty = 0; ty < view->satelliteCY; ++ty) {
        for (uint32_t tx = 0; tx < view->satelliteCX; ++tx) {
            const uint32_t texX0 = S * tx, texY0 = S * ty;
            const uint32_t texX1 = texX0 + S, texY1 = texY0 + S;
            if (x0 >= texX1 || y0 >= texY1 || x1 <= texX0 || y1 <= texY0)
                continue;
            uint32_t left = std::max(x0, texX0), top = std::max(y0, texY0);
            ASSERT_MSG(!(left % MAP_DXT_BLOCK_SIZE), "updateRect.x0 % DXT_BLOCK_SIZE == 0");
            ASSERT_MSG(!(top % MAP_DXT_BLOCK_SIZE), "updateRect.y0 % DXT_BLOCK_SIZE == 0");
            // The patch becomes a texture itself, so its sides are made powers of two: 20 texels
            // grow to 32. The limits below keep them between one block and the side of a satellite
            // texture.
            uint32_t w = MapRoundUpPow2(std::min(x1, texX1) - left);
            uint32_t h = MapRoundUpPow2(std::min(y1, texY1) - top);
            w = std::max(std::min(w, S), MAP_DXT_BLOCK_SIZE);
            h = std::max(std::min(h, S), MAP_DXT_BLOCK_SIZE);
            if (left + w > width)
                left = width - w;
            if (top + h > height)
                top = height - h;
            const GrDims blockDims{w, h};
            GrImageBits image = GrImageAlloc(GR_FORMAT_DXT3, blockDims, 1, nullptr);
            auto* blocks = static_cast<uint64_t*>(image[0]);
            const uint32_t columns = w / MAP_DXT_BLOCK_SIZE, rows = h / MAP_DXT_BLOCK_SIZE;
            for (uint32_t row = 0; row < rows; ++row) {
                for (uint32_t column = 0; column < columns; ++column) {
                    const int32_t bx = int32_t(left / MAP_DXT_BLOCK_SIZE + column);
                    const int32_t by = int32_t(top / MAP_DXT_BLOCK_SIZE + row);
                    const uint32_t mask =
                        MapAccumNeighbourBits(bits, wordCount, dims.x, dims.y, bx, by);
                    // A DXT3 block is two 64-bit words, first the alpha and then the colour.
                    uint64_t* block = blocks + 2 * (row * columns + column);
                    block[0] = MapFogBlockAlpha(mask);
                    // The colour can stay zero because the blit keeps the destination's RGB and
                    // brings over only the alpha.
                    block[1] = 0;
                }
            }
            HGrTexture source = GrTextureCreate(
                image, GR_FORMAT_DXT3, blockDims, 1,
                GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_NO_MIP_LEVELS |
                    GR_TEXTURE_SINGLE_LEVEL);
            const uint32_t destX = left >= texX0 ? left - texX0 : 0;
            const uint32_t destY = top >= texY0 ? top - texY0 : 0;
            GrTextureBlt(view->satelliteTextures[ty * view->satelliteCX + tx],
                         GrPos{destX, destY}, source, GrTexRect{0, 0, w, h}, 0,
                         GR_BLT_PRESERVE_DEST_RGB);
            HandleClose(source);
        }
    }
}

// Takes an area in map pixels and refreshes both forms of the fog: the geosets of the built tiles
// and the alpha of the satellite layer. Call it after the explored bits change, as it reads them
// afresh.
void MapViewUpdateArea(CMapView* view, float x0, float y0, float x1, float y1)
{
    const float chunk = float(MAP_CHUNK_PIXELS);
    // The margin is needed because a block's fog also depends on its neighbours, which may lie in
    // the next chunk. The lower bounds are inclusive, the upper ones exclusive.
    const int64_t cx0 = std::max<int64_t>(0, int64_t(std::floor((x0 - MAP_AREA_TILE_MARGIN) / chunk)));
    const int64_t cx1 = int64_t(std::ceil((x1 + MAP_AREA_TILE_MARGIN) / chunk));
    const int64_t cy0 = std::max<int64_t>(0, int64_t(std::floor((y0 - MAP_AREA_TILE_MARGIN) / chunk)));
    const int64_t cy1 = int64_t(std::ceil((y1 + MAP_AREA_TILE_MARGIN) / chunk));
    unsigned wordCount = 0;
    const uint32_t* bits = CharCliGetAccumMapBits(&wordCount);
    const CharCliMapDims dims = CharCliGetAccumMapDims();
    CMapTileCache* cache = &view->tileCache;
    for (MapChunk* tile = cache->tiles.Head(); tile; tile = cache->tiles.Next(tile)) {
        // Tiles without a model are skipped; they take up the current bits when they are built.
        if (!tile->model || tile->x < cx0 || tile->x >= cx1 || tile->y < cy0 || tile->y >= cy1)
            continue;
        HGrGeoset geoset = MapChunkBuildFogGeoset(tile->x, tile->y, bits, wordCount, dims.x, dims.y);
        // Only the geometry is replaced, so the tile keeps its material and decoded image.
        GrModelSetGeoset(tile->model, 0, geoset);
        HandleClose(geoset);
    }
    if (view->satelliteTextures.empty())
        return;
    // Map pixels per satellite texel, taken from the widths and used for both axes: 4,096 pixels
    // over 1,024 texels give 4.
    const float s = float(view->chunkCX * MAP_CHUNK_PIXELS) /
                    float(view->satelliteSize * view->satelliteCX);
    const float width = float(view->satelliteSize * view->satelliteCX);
    const float height = float(view->satelliteSize * view->satelliteCY);
    const float tx0 = std::floor(std::max(0.0f, x0 / s - MAP_AREA_TEXEL_MARGIN));
    const float ty0 = std::floor(std::max(0.0f, y0 / s - MAP_AREA_TEXEL_MARGIN));
    const float tx1 = std::ceil(std::min(width, x1 / s + MAP_AREA_TEXEL_MARGIN));
    const float ty1 = std::ceil(std::min(height, y1 / s + MAP_AREA_TEXEL_MARGIN));
    // An area off the layer comes out empty here. Its upper bounds may be negative, so the test
    // has to come before the conversion to unsigned.
    if (!(tx0 < tx1 && ty0 < ty1))
        return;
    MapViewUpdateSatelliteAlpha(view, uint32_t(tx0), uint32_t(ty0), uint32_t(tx1), uint32_t(ty1));
}

// The player's position is in map pixels. At x = 1000 the area runs from about 948 to 1052, before
// MapViewUpdateArea adds its margins.
void MapViewUpdateAround(CMapView* view, const MapPoint& player)
{
    MapViewUpdateArea(view, player.x - MAP_AREA_AROUND_PLAYER, player.y - MAP_AREA_AROUND_PLAYER,
                      player.x + MAP_AREA_AROUND_PLAYER, player.y + MAP_AREA_AROUND_PLAYER);
}
