// The world map's detailed chunk tiles and the fog of where the character
// has been. A map view shows a world at two levels: a satellite layer of
// DXT3 textures that always covers the whole world, and chunk tiles of
// 512 x 512 map pixels streamed in from content only where the view looks.
// Each chunk tile blends a fog texture by the revealed share of each corner
// of its 32-pixel blocks; the satellite layer's alpha follows the same
// shares, written into its DXT3 blocks as alpha-only blits.
//
// The tile cache keys tiles by chunk (x, y), loads the tiles visible when a
// view first shows at once and streams later ones (at most one a step) with
// a 0.25-second fade, and drops tiles 10 seconds after they were last in
// view. Everything runs on the event context's thread.
#pragma once

#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "game/ui/game/map/gmmaphelp.h"

#include <cstdint>

struct CMapView;

const float MAP_TILE_FADE_SECONDS = 0.25f;
const float MAP_TILE_EVICT_SECONDS = 10.0f;
const uint32_t MAP_BLOCKS_PER_CHUNK = MAP_CHUNK_PIXELS / MAP_BLOCK_PIXELS; // 16
const uint32_t MAP_SATELLITE_TEXEL_PIXELS = 8;
const uint32_t MAP_DXT_BLOCK_SIZE = 4;
// The fog geometry of one chunk: one quad of four vertices per block.
const unsigned MAP_FOG_VERTICES = MAP_BLOCKS_PER_CHUNK * MAP_BLOCKS_PER_CHUNK * 4;
const unsigned MAP_FOG_INDICES = MAP_BLOCKS_PER_CHUNK * MAP_BLOCKS_PER_CHUNK * 6;
// Fog vertices: position, then two texture-coordinate pairs (x, y, z, u, v, f, f).
const uint32_t MAP_FOG_VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);

// m_materialFlags of the cache.
const uint32_t MAP_MATERIAL_REFUSED = 0;
const uint32_t MAP_MATERIAL_UNTESTED = 1;
const uint32_t MAP_MATERIAL_VALID = 2;

// Content file of the fog texture every tile material blends in.
const uint32_t MAP_FILE_FOG = 593920;

// Largest texture side when the device names none.
const uint32_t MAP_TEXTURE_LIMIT_DEFAULT = 4096;
// Whether an image from content can become a texture on this device (sides
// powers of two of at least 4 within the device's limit); logs a refusal.
bool MapImageFitsDevice(GrDims dims, const char* what);

// The 8-byte key of a tile: chunk column and row.
struct MapChunkKey
{
    uint32_t x, y;
    uint32_t GetHash() const;
};

// One cached tile.
struct MapChunk
{
    uint32_t x = 0, y = 0;
    HFile file = nullptr;    // open from creation until eviction or a failed decode
    HGrModel model = nullptr; // built once
    float fadeTime = MAP_TILE_FADE_SECONDS;
    float lastUse = 0.0f;
    CHashLink m_hashLink;
    TLink<MapChunk> m_listLink; // the load queue or the fade list, never both

    bool operator==(const MapChunkKey& key) const { return x == key.x && y == key.y; }
};

struct CMapTileCache
{
    HGrTexture fogTexture = nullptr;
    HASHTABLE_DECLARE(MapChunk, MapChunkKey, m_hashLink) tiles;
    LIST_DECLARE(MapChunk, m_listLink) loadQueue;
    LIST_DECLARE(MapChunk, m_listLink) fadeList;
    uint32_t m_materialFlags = MAP_MATERIAL_UNTESTED;
    uint32_t world = 0;
};

void MapTileCacheCreate(CMapTileCache* cache, uint32_t world);
void MapTileCacheDestroy(CMapTileCache* cache);
MapChunk* MapTileCacheFind(const CMapTileCache* cache, uint32_t x, uint32_t y);
// Builds at most one queued tile whose content is in, then advances the fades.
void MapTileCacheProcess(CMapTileCache* cache, float seconds);
// Releases every tile last used at least MAP_TILE_EVICT_SECONDS before now.
void MapTileCacheEvict(CMapTileCache* cache, float now);
// True when the tile's load is over (built or failed), false to wait.
bool MapChunkBuild(CMapTileCache* cache, MapChunk* tile, bool force);

// Bit k (0..8) is block (bx - 1 + k % 3, by - 1 + k / 3); blocks outside the
// grid are unrevealed; no bits give 0.
uint32_t MapAccumNeighbourBits(const uint32_t* bits, unsigned wordCount, uint32_t dimsX,
                               uint32_t dimsY, int32_t bx, int32_t by);
// The revealed share of the four blocks meeting at each corner of a block
// whose neighbourhood mask is `mask`: top-left, top-right, bottom-left,
// bottom-right.
void MapFogCorners(uint32_t mask, float corners[4]);
// The 64-bit explicit-alpha half of a DXT3 block for a neighbourhood mask.
uint64_t MapFogBlockAlpha(uint32_t mask);
// The fog geoset of chunk (x, y) over the accumulated map.
HGrGeoset MapChunkBuildFogGeoset(uint32_t chunkX, uint32_t chunkY, const uint32_t* bits,
                                 unsigned wordCount, uint32_t dimsX, uint32_t dimsY);

// Requests the view's visible tiles (each update and visible-rect change).
void MapViewRequestTiles(CMapView* view);
// Writes the fog alpha of a satellite texel rectangle (right and bottom
// exclusive) into the satellite textures.
void MapViewUpdateSatelliteAlpha(CMapView* view, uint32_t x0, uint32_t y0, uint32_t x1,
                                 uint32_t y1);
