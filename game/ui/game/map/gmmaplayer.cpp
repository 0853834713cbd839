// The layers' shared drawing and the map image layer.
#include "game/ui/game/map/gmmaplayer.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/frame/frame.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/charcliexplore.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/game/map/gmmapview.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const uint32_t MAPLAYER_IMAGE_TEXTURE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS;
const uint32_t MAPLAYER_IMAGE_LAYER_FLAGS = UI_CTL_LAYER_FLAGS_TINTED;
const float MAPLAYER_IMAGE_BORDER = 32;
// The tooltip's placement flags and its offset from the pointer.
const uint32_t MAPLAYER_TIP_FLAGS = 10;
const float MAPLAYER_TIP_OFFSET = 32;

} // namespace

// A failed texture load passes through as null: no texture gives a null material, and
// MapLayerModel turns that into a null model, so callers need to test only the final handle.
HGrMaterial MapLayerMaterial(HGrTexture texture, unsigned op, uint32_t layerFlags)
{
    if (!texture)
        return nullptr;
    return GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr,
                            GR_MATERIAL_FLAGS_SCREEN, 0);
}

HGrMaterial MapLayerMaterialFromFile(uint32_t fileId, uint32_t textureFlags, unsigned op,
                                     uint32_t layerFlags)
{
    HGrTexture texture = UiCtlArtTexture(fileId, textureFlags);
    HGrMaterial material = MapLayerMaterial(texture, op, layerFlags);
    // The local handle is closed whether or not a material came of it, so the material has to keep
    // the texture alive by itself.
    HandleCloseSafe(texture);
    return material;
}

// Takes over both handles on every path, even when one is null and no model is made. That lets
// callers nest the creating calls as arguments without leaking; they must not use the handles
// afterwards.
HGrModel MapLayerModel(HGrGeoset geoset, HGrMaterial material)
{
    HGrModel model =
        geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    return model;
}

HGrGeoset MapLayerQuadGeoset(const MapLayerVertex vertices[4])
{
    return GrGeosetCreate(4, MAP_LAYER_FVF, vertices, 6, MAP_LAYER_QUAD_INDICES, 0);
}

void MapLayerDot(MapLayerVertex out[4], float x, float y, float half, uint32_t color,
                 const MapLayerTexRect& tex)
{
    // Up is the larger y in the layers' space, so y + half pairs with v0. Around (10, -20) with
    // half 2 the first corner is (8, -18) and the last (12, -22).
    out[0] = {x - half, y + half, 0, color, tex.u0, tex.v0};
    out[1] = {x + half, y + half, 0, color, tex.u1, tex.v0};
    out[2] = {x - half, y - half, 0, color, tex.u0, tex.v1};
    out[3] = {x + half, y - half, 0, color, tex.u1, tex.v1};
}

void MapLayerAgentDot(MapLayerVertex out[4], uint32_t agent, uint32_t style, float x, float y,
                      float half)
{
    // The dot sheet's rows end short of its height.
    const float v1 = 0.484375f;
    uint32_t color = 0xFFFFFFFF;
    // Only characters are asked for a colour; for other types the white set above stays.
    if (AvGetType(agent) == AV_TYPE_CHAR)
        AvCharGetColor(&color, agent, 0);
    // Halves the three colour channels in one shift and keeps alpha. The mask drops the bit each
    // channel receives from its neighbour: 0xFFFF8040 becomes 0xFF7F4020.
    if (style & 1)
        color = (color & 0xFF000000) | ((color >> 1) & 0x7F7F7F);
    const float u0 = (style & 2) ? 0.5f : 0.0f;
    MapLayerDot(out, x, y, half, color, MapLayerTexRect{u0, 0, u0 + 0.5f, v1});
}

HGrGeoset MapLayerUnitQuadGeoset()
{
    MapLayerVertex vertices[4];
    MapLayerDot(vertices, 0, 0, 0.5f, 0xFFFFFFFF, MAP_LAYER_WHOLE_TEXTURE);
    return MapLayerQuadGeoset(vertices);
}

// Takes y as a plain map coordinate and negates it here, so a caller holding an already negated y
// must turn it back first. The scale is in map pixels per model unit, which is why callers divide
// screen sizes by the zoom.
void MapLayerPlaceModel(HGrModel model, float x, float y, float scale)
{
    // The push and pop leave the caller's world transform as it was, and the identity keeps it out
    // of this model's placement.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{x, -y, 0});
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void MapLayerRender(const CMapWindowCamera* camera, unsigned count, const HGrModel* models)
{
    // Layers may arrive with nothing to draw and an array they never filled, so neither the camera
    // nor the array is touched for a count of 0.
    if (!count)
        return;
    // The camera's transforms have to be in place before the models capture them; the other way
    // round they would be drawn with whatever was loaded before.
    camera->LoadTransforms();
    GrModelsCaptureTransforms(count, models);
    GrDeviceRenderModels(nullptr, count, models, 0);
}

// Brings both the pointer and the radius into map pixels, so that points can be offered without
// converting them. A radius of 13 at zoom 0.5 reaches 26 map pixels, and m_best starts at 676;
// distances stay squared to spare the roots.
CMapLayerPick::CMapLayerPick(const CMapWindowCamera& camera, float a, float b, float radius)
{
    MapWindowCameraToMap(camera, a, b, &m_x, &m_y);
    const float reach = radius / camera.GetZoom();
    m_best = reach * reach;
}

// Expects plain map coordinates, with y not negated. An id of 0 would look the same as no hit.
void CMapLayerPick::Offer(uint32_t id, float x, float y)
{
    const float dx = x - m_x, dy = y - m_y;
    const float d = dx * dx + dy * dy;
    // The equality admits a point exactly on the radius and lets a later point replace an earlier
    // one at the same distance. Layers that offer in drawing order thus pick the one drawn on top.
    if (d <= m_best) {
        m_best = d;
        m_found = id;
    }
}

void MapLayerSetTooltip(uint32_t frame, const char16_t* name, float a, float b, bool* open)
{
    // Checked before the text is handed to the tooltip. A name that fails is treated like a null
    // one, so a tooltip left open from the previous target is cleared as well.
    if (name && !TextValidateCoded(name)) {
        LOG_AT(2, "Map: a name from the server is no valid coded text; shown without a tooltip");
        name = nullptr;
    }
    if (!name) {
        // The flag belongs to the calling layer: one that has no tooltip open does not clear the
        // frame's.
        if (*open)
            FrameClearTooltip(frame);
        *open = false;
        return;
    }
    FramePoint size;
    FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    // Maps the normalised range -1 to 1 onto 0 to the frame's size: a = 0 in a frame 400 wide
    // gives px = 200.
    const float px = (a + 1) / 2 * size.x, py = (b + 1) / 2 * size.y;
    // The size is in bytes and includes the terminating zero: five characters make 12 bytes.
    FrameSetTooltip(frame, 0, UiTipTextProc, const_cast<char16_t*>(name),
                    unsigned((std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t)));
    // The vertical offset counts down from the frame's top edge: in a frame 300 high, b = 1 gives
    // -32 and b = 0 gives 150 - 300 - 32 = -182.
    FrameSetTooltipPlacement(
        frame, MAPLAYER_TIP_FLAGS, MAPLAYER_TIP_FLAGS,
        FramePoint{px + MAPLAYER_TIP_OFFSET, py - size.y - MAPLAYER_TIP_OFFSET});
    *open = true;
}

bool MapLayerImageFits(GrDims dims, const char* what, uint32_t fileId)
{
    HGrDevice device = FrameGetDevice();
    // Without a device, or when it reports 0, the limit counts as unknown and that axis is not
    // checked.
    const uint32_t maxX = device ? GrDeviceGetMetric(device, GR_METRIC_TEXTURE_MAX_CX) : 0;
    const uint32_t maxY = device ? GrDeviceGetMetric(device, GR_METRIC_TEXTURE_MAX_CY) : 0;
    if ((maxX && dims.x > maxX) || (maxY && dims.y > maxY)) {
        LOG_AT(2, "Map: %s %u of %ux%u passes the device's texture limit %ux%u; left empty", what,
               fileId, dims.x, dims.y, maxX, maxY);
        return false;
    }
    return true;
}

bool MapLayerMarkerShown(const CMapWindowCamera& camera, const CharCliMarker& marker)
{
    // The flag and the revealed map decide without a position; the explored blocks are looked up
    // only when neither applies.
    if ((marker.value1 & MAP_MARKER_FLAG_ALWAYS) || MapIsFullyRevealed())
        return true;
    MapPoint point;
    // Markers carry game coordinates, while the explored blocks are looked up by map point.
    camera.GameToMap(marker.x, marker.y, &point.x, &point.y);
    return MapIsBlockExplored(point);
}

// ---------------------------------------------------------------------------
// The map image

unsigned MapImageTileCount(unsigned pixels)
{
    // Rounds up, so a partly filled tile counts: 256 pixels need one tile, 257 need two, and 0
    // need none.
    return (pixels + MAP_IMAGE_TILE_PIXELS - 1) / MAP_IMAGE_TILE_PIXELS;
}

void MapImageCutTile(const uint8_t* image, unsigned width, unsigned height, unsigned column,
                     unsigned row, uint8_t* tile)
{
    // Works in whole 4 x 4 blocks, so no pixel is decoded. In an image 512 wide a row has 128
    // blocks, and the first block of column 1, row 0 is source block 64, at byte 512.
    const unsigned stride = width / 4, blockRows = (height + 3) / 4;
    for (unsigned by = 0; by < MAP_IMAGE_TILE_BLOCKS; ++by) {
        const unsigned sy = row * MAP_IMAGE_TILE_BLOCKS + by;
        uint8_t* dst = tile + size_t(by) * MAP_IMAGE_TILE_BLOCKS * MAP_IMAGE_BLOCK_BYTES;
        for (unsigned bx = 0; bx < MAP_IMAGE_TILE_BLOCKS; ++bx) {
            const unsigned sx = column * MAP_IMAGE_TILE_BLOCKS + bx;
            uint8_t* block = dst + size_t(bx) * MAP_IMAGE_BLOCK_BYTES;
            // Both tests are needed: past the right edge the offset would run into the next block
            // row, past the bottom it would leave the image. A zero DXT1 block decodes to black.
            if (sx < stride && sy < blockRows)
                std::memcpy(block, image + (size_t(sy) * stride + sx) * MAP_IMAGE_BLOCK_BYTES,
                            MAP_IMAGE_BLOCK_BYTES);
            else
                std::memset(block, 0, MAP_IMAGE_BLOCK_BYTES);
        }
    }
}

CMapImageLayer::CMapImageLayer(CMapWindowCamera* camera, uint32_t imageFile) : CMapLayer(camera)
{
    // File id 0 means a map without an image; the layer then has no tiles.
    if (imageFile) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(imageFile, name);
        // Starts null so that the one release below serves every outcome, including a failed load.
        GrImageBits bits = nullptr;
        unsigned format = 0, levels = 0;
        GrDims dims = {0, 0};
        if (!GrImageLoadFromFile(name, &bits, nullptr, &format, &dims, &levels)) {
            LOG_AT(2, "Map: the map image %u cannot be read; the map shows none", imageFile);
        } else if (format != GR_FORMAT_DXT1) {
            // The tiles are cut by copying raw DXT1 blocks of 8 bytes, so another format cannot be
            // used even if it loads.
            LOG_AT(2, "Map: the map image %u is not DXT1 (format %u); the map shows none",
                   imageFile, format);
        } else if (MapLayerImageFits(dims, "map image", imageFile)) {
            BuildTiles(static_cast<const uint8_t*>(bits[0]), dims);
        }
        // Only after BuildTiles, which reads these bits while it cuts the tiles.
        if (bits)
            GrImageFree(bits);
    }
    // Builds the border before the first draw. The camera must therefore already have its size,
    // centre, bounds and a zoom other than 0 when the layer is constructed.
    Update(0);
}

void CMapImageLayer::BuildTiles(const uint8_t* image, GrDims dims)
{
    m_columns = MapImageTileCount(dims.x);
    m_rows = MapImageTileCount(dims.y);
    const GrDims tileDims = {MAP_IMAGE_TILE_PIXELS, MAP_IMAGE_TILE_PIXELS};
    std::vector<HGrMaterial> materials;
    // Row by row, left to right: the grid model receives the materials in this order.
    for (unsigned row = 0; row < m_rows; ++row) {
        for (unsigned column = 0; column < m_columns; ++column) {
            GrImageBits tile = GrImageAlloc(GR_FORMAT_DXT1, tileDims, 1, nullptr);
            MapImageCutTile(image, dims.x, dims.y, column, row, static_cast<uint8_t*>(tile[0]));
            HGrTexture texture =
                GrTextureCreate(tile, GR_FORMAT_DXT1, tileDims, 1, MAPLAYER_IMAGE_TEXTURE_FLAGS);
            GrImageFree(tile);
            HGrMaterial material =
                MapLayerMaterial(texture, GR_TEXOP_BLEND_ALPHA, MAPLAYER_IMAGE_LAYER_FLAGS);
            HandleCloseSafe(texture);
            if (material)
                materials.push_back(material);
        }
    }
    // All tiles or none: a skipped material would move every later one into the wrong cell of the
    // grid.
    if (materials.size() == size_t(m_columns) * m_rows) {
        const float w = float(m_columns * MAP_IMAGE_TILE_PIXELS);
        const float h = float(m_rows * MAP_IMAGE_TILE_PIXELS);
        // The grid covers whole tiles, not the exact image, and hangs below y = 0. An image of 600
        // x 300 pixels gives 3 x 2 tiles and the rectangle (0, -512) to (768, 0).
        m_tiles = MapBuildGridModel(GrRect{0, -h, w, 0}, m_columns, m_rows, MAP_IMAGE_TILE_PIXELS,
                                    MAP_IMAGE_TILE_PIXELS, 0, materials.data());
    }
    // These handles are closed whether or not the grid was built.
    for (HGrMaterial material : materials)
        HandleClose(material);
}

CMapImageLayer::~CMapImageLayer()
{
    HandleCloseSafe(m_tiles);
    HandleCloseSafe(m_border);
}

void CMapImageLayer::Update(float)
{
    const float zoom = m_camera->GetZoom();
    const float cx = m_camera->m_smoother.value[0], cy = m_camera->m_smoother.value[1];
    // Half of the visible extent in map pixels: a view 800 wide at zoom 2 gives hw = 200.
    const float hw = m_camera->m_size[0] / (2 * zoom), hh = m_camera->m_size[1] / (2 * zoom);
    const float rect[4] = {cx - hw, -cy - hh, cx + hw, -cy + hh};
    // The border reaches only to the cached view, so it is redone once the view passes one of its
    // edges. Panning or zooming in within that rectangle costs nothing.
    const bool beyond = !m_border || rect[0] < m_cachedRect[0] || rect[1] < m_cachedRect[1] ||
                        rect[2] > m_cachedRect[2] || rect[3] > m_cachedRect[3];
    if (!beyond)
        return;
    std::copy_n(rect, 4, m_cachedRect);
    const uint32_t* b = m_camera->m_bounds;
    // Negating y swaps the two vertical bounds: {0, 0, 512, 256} becomes (0, -256) to (512, 0).
    const GrRect inner = {float(b[0]), -float(b[3]), float(b[2]), -float(b[1])};
    const GrRect outer = {rect[0], rect[1], rect[2], rect[3]};
    if (!m_border)
        m_border = MapBuildBorderModel(inner, MAPLAYER_IMAGE_BORDER, outer);
    else
        MapUpdateBorderModel(m_border, inner, MAPLAYER_IMAGE_BORDER, outer);
}

void CMapImageLayer::DrawPass1()
{
    // Without tiles the border is not drawn either.
    if (!m_tiles)
        return;
    // The border stands last, so a count of 1 leaves it out when it could not be built.
    const HGrModel models[2] = {m_tiles, m_border};
    MapLayerRender(m_camera, m_border ? 2 : 1, models);
}
