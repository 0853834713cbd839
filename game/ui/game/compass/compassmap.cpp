// The terrain under the compass disc: a wrap-around DXT1 texture of
// 128 x 128 texels (one texel 96 x 96 world units) around the compass
// centre, cut from the world's chunk images. Only the 32-texel strips that
// come newly into range as the centre moves are copied, block by block; at
// most four chunk images stay in memory. The disc's texture coordinates
// follow the centre and the view each frame.
#include "game/ui/game/compass/compassint.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/game/map/gmmaplayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float COMPASSMAP_TEXEL = 96.0f;
const unsigned COMPASSMAP_SORT_GROUP = 5;
// Fill windows snap to this step. It has to stay a multiple of 4, because FillRect walks whole 4 x
// 4 texel blocks from the snapped edges.
const int32_t COMPASSMAP_ALIGN = 32;
const unsigned COMPASSMAP_BLOCK_BYTES = 8;
const uint32_t COMPASSMAP_TEXTURE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS;
const unsigned COMPASSMAP_WORLDS = 7; // worlds 0..6 have chunk files
// Where no image lies: an opaque dark block (both colours 0x2104, every
// texel colour 0).
const uint8_t COMPASSMAP_FALLBACK[COMPASSMAP_BLOCK_BYTES] = {0x04, 0x21, 0x04, 0x21, 0, 0, 0, 0};

// Integer division truncates toward zero, so negatives take their own branch to round down: with
// step 32, 33 gives 32, -1 gives -32 and -32 stays -32.
int32_t CompassmapFloorTo(float value, int32_t step)
{
    const int32_t v = int32_t(std::floor(value));
    return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step;
}

// Rounds up by flooring the negated value: 33.2 with step 32 becomes 34, then -34 floors to -64,
// giving 64. An exact multiple stays as it is.
int32_t CompassmapCeilTo(float value, int32_t step)
{
    return -CompassmapFloorTo(-std::ceil(value), step);
}

// The remainder of a negative number is negative in C++, hence the second step: -4 at size 128
// gives -4, then 124.
int32_t CompassmapWrap(int32_t value, int32_t size)
{
    return ((value % size) + size) % size;
}

} // namespace

CCompassMap::CCompassMap() : m_blocks(size_t(SIZE / 4) * (SIZE / 4) * COMPASSMAP_BLOCK_BYTES)
{
    m_disc = GrDynasetCreate(MAP_LAYER_FVF, 0);
    m_world = MissionCliGetMapRegionType();
}

CCompassMap::~CCompassMap()
{
    UiCtlRelease(&m_model);
    HandleCloseSafe(m_disc);
    HandleCloseSafe(m_texture);
}

void CCompassMap::Fill(uint32_t frame)
{
    if (m_model)
        CompassLayerPut(frame, &m_model, COMPASS_LAYER_MINIMAP);
}

// Takes a map texel position, which may be negative or past the texture, and stores the block
// where it wraps to. Texel 132 lands in block column 1, replacing what texel 4 had there, so a
// window wider than SIZE would overwrite itself.
void CCompassMap::CopyBlock(int32_t tx, int32_t ty, const uint8_t* block)
{
    const int32_t bx = CompassmapWrap(tx, int32_t(SIZE)) / 4;
    const int32_t by = CompassmapWrap(ty, int32_t(SIZE)) / 4;
    std::memcpy(&m_blocks[(size_t(by) * (SIZE / 4) + size_t(bx)) * COMPASSMAP_BLOCK_BYTES], block,
                COMPASSMAP_BLOCK_BYTES);
}

// Finds a chunk image in the small cache or loads it over a slot. The reference stays good only
// until the next call, which may reuse that slot.
const CCompassMap::CChunk& CCompassMap::Chunk(int32_t x, int32_t y)
{
    for (const CChunk& chunk : m_chunks)
        if (chunk.used && chunk.x == x && chunk.y == y)
            return chunk;
    CChunk* slot = &m_chunks[0];
    for (CChunk& chunk : m_chunks) {
        if (!chunk.used) {
            slot = &chunk;
            break;
        }
        // Stamps are set at loading and not renewed on a hit, so the slot loaded in the earliest
        // refill gives way; on a tie the lower slot does.
        if (chunk.stamp < slot->stamp)
            slot = &chunk;
    }
    *slot = CChunk{x, y, {}, m_refills, true};
    ++m_chunkLoads;
    const ConstWorldData* world = m_world < COMPASSMAP_WORLDS ? ConstWorldGet(m_world) : nullptr;
    const bool inWorld = world && x >= 0 && y >= 0 && uint32_t(x) < world->chunkCX &&
                         uint32_t(y) < world->chunkCY;
    const uint32_t fileId =
        inWorld ? ConstWorldMapGetChunkFile(m_world, ConstWorldChunk{uint32_t(x), uint32_t(y)})
                : 0;
    // The slot is already marked used, so a chunk with no file, or one that fails to load below,
    // is remembered as empty and not tried again for each of its blocks.
    if (!fileId)
        return *slot;
    GrDims dims = {0, 0};
    slot->blocks = LoadBlocks(fileId, &dims, true);
    return *slot;
}

// Returns the top level as tightly packed DXT1 blocks, row by row, or an empty vector on failure,
// which FillRect shows as the dark block.
std::vector<uint8_t> CCompassMap::LoadBlocks(uint32_t fileId, GrDims* dims, bool wantChunk)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    GrImageBits bits = nullptr;
    unsigned format = 0, levels = 0;
    if (!GrImageLoadFromFile(name, &bits, nullptr, &format, dims, &levels) || !bits) {
        LOG_AT(2, "Compass: the minimap image %u cannot be read; its terrain stays dark", fileId);
        return {};
    }
    // Chunks must have the exact size because FillRect indexes them with CHUNK rather than with
    // their own dimensions. A map's own image may have any size up to 4096 made of whole blocks.
    const bool fits = wantChunk ? dims->x == CHUNK && dims->y == CHUNK
                                : dims->x >= 4 && dims->y >= 4 && dims->x % 4 == 0 &&
                                      dims->y % 4 == 0 && dims->x <= 4096 && dims->y <= 4096;
    if (!fits) {
        LOG_AT(2, "Compass: the minimap image %u is %ux%u, which the compass cannot use", fileId,
               dims->x, dims->y);
        GrImageFree(bits);
        return {};
    }
    if (format != GR_FORMAT_DXT1) {
        LOG_AT(3, "Converting world minimap texture to DXT1.\n");
        GrImageBits dxt = GrImageAlloc(GR_FORMAT_DXT1, *dims, 1, nullptr);
        GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, bits, nullptr, format, *dims, 1, 0);
        GrImageFree(bits);
        bits = dxt;
    }
    const uint8_t* data = static_cast<const uint8_t*>(bits[0]);
    std::vector<uint8_t> blocks(data, data + size_t(dims->x / 4) * (dims->y / 4) *
                                                COMPASSMAP_BLOCK_BYTES);
    GrImageFree(bits);
    return blocks;
}

// Fills a half-open rectangle of map texels. Empty rectangles are normal input: Update passes them
// for sides on which the window did not grow.
void CCompassMap::FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    const int32_t mapW = int32_t(std::lround((m_mapRect[2] - m_mapRect[0]) / COMPASSMAP_TEXEL));
    const int32_t mapH = int32_t(std::lround((m_mapRect[3] - m_mapRect[1]) / COMPASSMAP_TEXEL));
    const bool worldEmpty = !(m_worldRect[0] < m_worldRect[2] && m_worldRect[1] < m_worldRect[3]);
    for (int32_t ty = y0; ty < y1; ty += 4) {
        for (int32_t tx = x0; tx < x1; tx += 4) {
            const uint8_t* block = COMPASSMAP_FALLBACK;
            // Besides bounding the map, this keeps tx and ty from being negative, which the
            // remainders and the casts to size_t below depend on.
            const bool onMap = tx >= 0 && ty >= 0 && tx < mapW && ty < mapH;
            // A map with its own image does not fall back to the world chunks: if that image fails
            // to load, the blocks stay dark.
            if (onMap && m_ownFile) {
                // The map's own image, wrapped at its size.
                if (!m_ownLoaded) {
                    // Set before the load so that a failing file is tried once per Start, not once
                    // per block.
                    m_ownLoaded = true;
                    m_own = LoadBlocks(m_ownFile, &m_ownDims, false);
                }
                if (!m_own.empty()) {
                    const size_t row = size_t(ty % int32_t(m_ownDims.y)) / 4;
                    const size_t column = size_t(tx % int32_t(m_ownDims.x)) / 4;
                    block = &m_own[(row * (m_ownDims.x / 4) + column) * COMPASSMAP_BLOCK_BYTES];
                }
            } else if (!worldEmpty && onMap) {
                // The world rectangle is in texels of the same scale, so an offset is enough: with
                // a left edge of 1024, map texel 8 is world texel 1032. The quotient by CHUNK then
                // picks the image and the remainder the block in it.
                const int32_t wx = tx + int32_t(m_worldRect[0]);
                const int32_t wy = ty + int32_t(m_worldRect[1]);
                const CChunk& chunk = Chunk(wx / int32_t(CHUNK), wy / int32_t(CHUNK));
                if (!chunk.blocks.empty()) {
                    const size_t row = size_t(wy % int32_t(CHUNK)) / 4;
                    const size_t column = size_t(wx % int32_t(CHUNK)) / 4;
                    block = &chunk.blocks[(row * (CHUNK / 4) + column) * COMPASSMAP_BLOCK_BYTES];
                }
            }
            CopyBlock(tx, ty, block);
        }
    }
}

// Makes a new texture from m_blocks and swaps it in. If the image or texture cannot be made, the
// previous texture and model stay in use.
void CCompassMap::Rebuild()
{
    const uint8_t* level = m_blocks.data();
    GrImageBits bits = GrImageAlloc(GR_FORMAT_DXT1, GrDims{SIZE, SIZE}, 1, nullptr);
    if (!bits)
        return;
    std::memcpy(bits[0], level, m_blocks.size());
    HGrTexture texture =
        GrTextureCreate(bits, GR_FORMAT_DXT1, GrDims{SIZE, SIZE}, 1, COMPASSMAP_TEXTURE_FLAGS);
    GrImageFree(bits);
    if (!texture)
        return;
    HGrMaterial material = CompassMaterial(texture, true);
    HandleCloseSafe(m_texture);
    m_texture = texture;
    if (!material)
        return;
    // Later refills only exchange the material; the model and its sort group are kept from the
    // first successful build.
    if (m_model)
        GrModelSetMaterial(m_model, 0, material);
    else if ((m_model = CompassDynamicModel(m_disc, material)))
        // Sorted by state within a group: the terrain's own group keeps it
        // under the dots and lines of its layer.
        GrModelSetSort(m_model, COMPASSMAP_SORT_GROUP);
    HandleClose(material);
}

// Switches to another map and drops all that was cached for the old one. Chunks are keyed by
// position alone, without the world, so they must be cleared here. The zeroed m_loaded overlaps no
// window, which makes the next Update fill everything.
void CCompassMap::Start(uint32_t world, const float mapRect[4], const uint32_t worldRect[4],
                        uint32_t ownFile)
{
    m_started = true;
    m_world = world;
    std::copy(mapRect, mapRect + 4, m_mapRect);
    std::copy(worldRect, worldRect + 4, m_worldRect);
    m_ownFile = ownFile;
    m_ownLoaded = false;
    m_own.clear();
    std::fill(m_loaded, m_loaded + 4, 0);
    for (CChunk& chunk : m_chunks)
        chunk = CChunk{};
}

void CCompassMap::Update(const CompassView& view)
{
    // Without an explicit Start, the first update takes the current mission's data. A map id out
    // of range leaves the own file at 0, so the terrain comes from the world chunks.
    if (!m_started) {
        float mapRect[4] = {0, 0, 0, 0};
        if (MapGetCurrent())
            MapGetRect(mapRect);
        const MapRect rect = CompassMissionRect();
        const uint32_t mapId = MissionCliGetMapId();
        const ConstMissionClientData* row =
            mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
        const uint32_t worldRect[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
        Start(m_world, mapRect, worldRect, row ? row->file : 0);
    }
    // Texel rows count down from the map's top edge while world y grows upward, hence the flipped
    // y: a centre 960 units below the top edge lies at row 10.
    const float mx = view.cx - m_mapRect[0], my = m_mapRect[3] - view.cy;
    // Converting NaN or a huge float to an integer is undefined, so such a centre skips the refill
    // and leaves the loaded terrain alone.
    if (std::isfinite(mx) && std::isfinite(my) && std::fabs(mx) < 1e7f && std::fabs(my) < 1e7f) {
        // The edges are rounded outward to 32 texels, so 37.5 to 90.2 becomes 32 to 96, and small
        // movements inside that window copy nothing.
        const int32_t want[4] = {
            CompassmapFloorTo((mx - COMPASS_WORLD_RANGE) / COMPASSMAP_TEXEL, COMPASSMAP_ALIGN),
            CompassmapFloorTo((my - COMPASS_WORLD_RANGE) / COMPASSMAP_TEXEL, COMPASSMAP_ALIGN),
            CompassmapCeilTo((mx + COMPASS_WORLD_RANGE) / COMPASSMAP_TEXEL, COMPASSMAP_ALIGN),
            CompassmapCeilTo((my + COMPASS_WORLD_RANGE) / COMPASSMAP_TEXEL, COMPASSMAP_ALIGN)};
        const int32_t* have = m_loaded;
        const bool inside = have[0] < have[2] && want[0] >= have[0] && want[1] >= have[1] &&
                            want[2] <= have[2] && want[3] <= have[3];
        if (!inside || !m_model) {
            // Counted before filling, so chunks loaded now carry a newer stamp than those from
            // earlier refills.
            ++m_refills;
            // The overlap of the old and new windows is kept. Going from 0..96 to 32..128 on both
            // axes keeps 32..96: the strip below covers rows 96..128 at full width, the right one
            // columns 96..128 for rows 32..96 only, and the other two are empty. No block is
            // copied twice.
            const int32_t ix0 = std::max(want[0], have[0]), iy0 = std::max(want[1], have[1]);
            const int32_t ix1 = std::min(want[2], have[2]), iy1 = std::min(want[3], have[3]);
            if (!m_model || ix0 >= ix1 || iy0 >= iy1) {
                FillRect(want[0], want[1], want[2], want[3]);
            } else {
                FillRect(want[0], want[1], want[2], iy0); // above
                FillRect(want[0], iy1, want[2], want[3]); // below
                FillRect(want[0], iy0, ix0, iy1);         // left
                FillRect(ix1, iy0, want[2], iy1);         // right
            }
            // Records the new window alone, not its union with the old one, since blocks outside
            // it may have been overwritten through wrapping.
            std::copy(want, want + 4, m_loaded);
            Rebuild();
        }
    }
    if (!m_disc)
        return;
    // The disc: a fan of 16 segments whose texture coordinates are the map
    // texels under each corner.
    auto* vertex = static_cast<MapLayerVertex*>(GrDynasetLockVertices(m_disc, SEGMENTS + 1));
    // Despite its name this is the world width of the whole texture, 96 * 128 = 12288 units. A
    // point 18432 units from the left edge gets coordinate 1.5, which is map texel 192 wrapped to
    // 64.
    const float texel = COMPASSMAP_TEXEL * float(SIZE);
    for (unsigned i = 0; i <= SEGMENTS; ++i) {
        float u = 0, v = 0;
        if (i) {
            const float a = float(i - 1) * COMPASS_TWO_PI / float(SEGMENTS);
            u = std::cos(a) * COMPASS_DISC_RADIUS;
            v = std::sin(a) * COMPASS_DISC_RADIUS;
        }
        float wx, wy, x, y;
        // The frame position ignores the view, so the disc's corners stay put and moving or
        // turning shows only in the texture coordinates.
        CompassUnitToWorld(view, u, v, &wx, &wy);
        CompassUnitToFrame(m_square, u, v, &x, &y);
        vertex[i] = MapLayerVertex{x, y, 0, 0xFFFFFFFF, (wx - m_mapRect[0]) / texel,
                                   (m_mapRect[3] - wy) / texel};
    }
    GrDynasetUnlockVertices(m_disc, GrVec3{0, 0, 0}, GrVec3{256, 256, 256});
    uint16_t* index = GrDynasetLockIndices(m_disc, SEGMENTS * 3);
    // Vertex 0 is the centre and 1 to 16 the rim. The remainder closes the fan: the last segment,
    // 15, uses vertices 0, 1 and 16.
    for (unsigned i = 0; i < SEGMENTS; ++i) {
        *index++ = 0;
        *index++ = uint16_t(1 + (i + 1) % SEGMENTS);
        *index++ = uint16_t(1 + i);
    }
    GrDynasetUnlockIndices(m_disc);
}
