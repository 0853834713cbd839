// The map view: parchment, satellite, chunk tiles with fog, frontier lines,
// overlays, footprints, the fade border and the two position markers.
#include "game/ui/game/map/gmmapview.h"
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmapviewint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Kept as a float so that divisions by it keep their fraction until an explicit floor or ceil.
const float CHUNK = float(MAP_CHUNK_PIXELS);
// Layer materials: (texture op, layer flags).
const unsigned MAPVIEW_GRID_OP = GR_TEXOP_BLEND_ALPHA;
const uint32_t MAPVIEW_GRID_FLAGS = UI_CTL_LAYER_FLAGS_TINTED;
const unsigned MAPVIEW_OVERLAY_A_OP = GR_TEXOP_BLEND_ALPHA;
// The overlays and the border carry bits the graphics layer leaves unnamed
// (0x200 and 0x400, 0x80).
const uint32_t MAPVIEW_OVERLAY_A_FLAGS = GR_TEXFLAG_TRANSFORM | 0x600 | UI_CTL_IMAGE_FLAGS_TINTED;
const unsigned MAPVIEW_OVERLAY_OP = GR_TEXOP_MODULATE_INV;
const uint32_t MAPVIEW_OVERLAY_FLAGS = MAPVIEW_OVERLAY_A_FLAGS;
const unsigned MAPVIEW_BORDER_OP = GR_TEXOP_MODULATE_INV;
const uint32_t MAPVIEW_BORDER_FLAGS = 0x80 | UI_CTL_IMAGE_FLAGS_TINTED;
const unsigned MAPVIEW_FOOTPRINT_OP = GR_TEXOP_BLEND_ALPHA;
const uint32_t MAPVIEW_FOOTPRINT_FLAGS = UI_CTL_LAYER_FLAGS;
const unsigned MAPVIEW_MARKER_OP = GR_TEXOP_BLEND_ALPHA;
const uint32_t MAPVIEW_MARKER_FLAGS = GR_TEXFLAG_TRANSFORM | UI_CTL_LAYER_FLAGS_TINTED;
const unsigned MAPVIEW_SORT_ORDER_TOP = 15;
const unsigned MAPVIEW_SORT_GROUP_MARKS = 6;
// The border's gradient texture and its texel-centre rows.
const uint32_t MAPVIEW_BORDER_TEXELS = 32;
const float MAPVIEW_BORDER_FIRST_ROW = 0.5f / 32;
const float MAPVIEW_BORDER_LAST_ROW = 31.5f / 32;
// Width of the gradient band along the border's inner edge. MapViewBuildBorder takes the wide one
// when the bounds overlap the world's own rectangle and the narrow one otherwise.
const float MAPVIEW_BORDER_BAND_INSIDE = 85.0f;
const float MAPVIEW_BORDER_BAND_OUTSIDE = 16.0f;
// Overlay C's texture repeats every 192 map pixels; the animated overlays
// drift with the clock.
const float MAPVIEW_OVERLAY_C_PIXELS = 192.0f;
// Divides the shorter map side to give the animated overlays' base repeat count: 12 chunks are
// 6144 pixels, so one repeat.
const float MAPVIEW_OVERLAY_DRIFT_PIXELS = 6144.0f;
const float MAPVIEW_MARKER_PIXELS = 24.0f;
// Radians per second, so a full turn takes 16 seconds.
const float MAPVIEW_MARKER_SPIN = std::numbers::pi_v<float> / 8;
// Footprint dots: cells of the agent view's visited grid, quads 8 pixels wide.
const float MAPVIEW_FOOTPRINT_CELL = 1152.0f;
const float MAPVIEW_FOOTPRINT_HALF = 4.0f;
const float MAPVIEW_FOOTPRINT_OFFSET_MAX = 63.0f;
const unsigned MAPVIEW_FOOTPRINTS_MAX = 65536 / 4; // what 16-bit indices reach

// These two hooks are shared by all map views, not held per view.
MapViewDrawObserver s_mapViewDrawObserver;
MapFootprintGridFunc s_mapFootprintGrid;

uint32_t MapAlphaByte(float value)
{
    return uint32_t(std::floor(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Puts the same byte in alpha and all three colour channels, so that a layer's colour dims
// together with its alpha: 0x80 gives 0x80808080.
uint32_t MapAllBytes(uint32_t byte)
{
    return byte << 24 | byte << 16 | byte << 8 | byte;
}

// Makes a one-texture material on the screen flags. The texture handle stays the caller's, who
// closes it after this call or keeps it, as the satellite layer does.
HGrMaterial MapLayerMaterial(HGrTexture texture, unsigned op, uint32_t texFlags, unsigned sort)
{
    // Named locals because GrMaterialCreate takes arrays by pointer, here each of length one.
    const int texSet = 0, transform = 0;
    return GrMaterialCreate(1, &texture, &op, &texFlags, &texSet, &transform,
                            GR_MATERIAL_FLAGS_SCREEN, sort);
}

struct MapQuadVertex
{
    float x, y, z, u, v;
};
// Two triangles sharing the edge between vertices 1 and 2; the order relies on the top-left,
// top-right, bottom-left, bottom-right layout of MapQuadGeoset.
const uint16_t MAP_QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

// A quad from (x0, y0) to (x1, y1) in flipped space, top-left vertex first.
HGrGeoset MapQuadGeoset(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                        float v1)
{
    // Map y grows downwards while geometry y is its negative and grows upwards, so the texture's
    // first row v0 belongs to the larger y1.
    const MapQuadVertex vertices[4] = {{x0, y1, 0, u0, v0},
                                       {x1, y1, 0, u1, v0},
                                       {x0, y0, 0, u0, v1},
                                       {x1, y0, 0, u1, v1}};
    return GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, MAP_QUAD_INDICES, 0);
}

// Takes over both handles: they are closed here once the model is made, so a caller must not close
// or reuse them afterwards.
HGrModel MapQuadModel(HGrGeoset geoset, HGrMaterial material)
{
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(material);
    // The model's transform is taken from the current world matrix. Identity is pushed for that
    // moment so that the vertices stay in map pixels whatever the stack held before.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// Sets texture transform `index` of a model: translate, then scale.
void MapSetTextureTransform(HGrModel model, unsigned index, GrVec3 offset, GrVec3 scale)
{
    // Works on a pushed copy of the texture matrix, so the surrounding state comes back unchanged
    // after the pop.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
    GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    GrModelSetTextureTransform(model, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Builds the frame in two parts. Four trapezoids fill the space between outer and inner rectangle
// at the gradient's first value, and four bands run inwards from the inner edge, from the first
// row to the last. Each band spans the full length of its side, so neighbouring bands overlap in a
// square at every corner.
HGrGeoset MapBorderGeoset(const GrRect& inner, float band, const GrRect& outer)
{
    const float f = MAPVIEW_BORDER_FIRST_ROW, l = MAPVIEW_BORDER_LAST_ROW;
    const MapQuadVertex v[16] = {
        // 0-3 the outer corners, 4-7 the inner corners (bottom-left,
        // bottom-right, top-right, top-left), all at the gradient's first row.
        {outer.x0, outer.y0, 0, f, f},
        {outer.x1, outer.y0, 0, f, f},
        {outer.x1, outer.y1, 0, f, f},
        {outer.x0, outer.y1, 0, f, f},
        {inner.x0, inner.y0, 0, f, f},
        {inner.x1, inner.y0, 0, f, f},
        {inner.x1, inner.y1, 0, f, f},
        {inner.x0, inner.y1, 0, f, f},
        // 8-15 the inner sides of the four bands at the last row: bottom,
        // right, top, left.
        {inner.x0, inner.y0 + band, 0, l, l},
        {inner.x1, inner.y0 + band, 0, l, l},
        {inner.x1 - band, inner.y0, 0, l, l},
        {inner.x1 - band, inner.y1, 0, l, l},
        {inner.x1, inner.y1 - band, 0, l, l},
        {inner.x0, inner.y1 - band, 0, l, l},
        {inner.x0 + band, inner.y1, 0, l, l},
        {inner.x0 + band, inner.y0, 0, l, l},
    };
    // The numbers index the vertex array above, so reordering the vertices means rewriting this
    // table as well. Each side is one quad split into two triangles.
    const uint16_t indices[48] = {
        // trapezoids: bottom, right, top, left
        0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7,
        // bands: bottom, right, top, left
        4, 5, 9, 4, 9, 8, 5, 6, 11, 5, 11, 10, 6, 7, 13, 6, 13, 12, 7, 4, 15, 7, 15, 14};
    return GrGeosetCreate(16, GR_FVF_POSITION_TEX1, v, 48, indices, 0);
}

// Compares exactly, without a tolerance, so even a tiny move of an edge counts as a change and
// leads to a border rebuild.
bool MapRectChanged(const GrRect& a, const GrRect& b)
{
    return a.x0 != b.x0 || a.y0 != b.y0 || a.x1 != b.x1 || a.y1 != b.y1;
}

// Reads worldBounds, borderExtent and the parchment counts, which must all be set first. The inner
// edge lies inside the bounds by an inset that grows with the parchment grid, and the outer edge
// is borderExtent.
void MapViewBuildBorder(CMapView* view)
{
    // A parchment grid of 5 x 3 gives 4 * (5 - 1) = 16 pixels; a single parchment tile gives no
    // inset.
    const float inset = 4.0f * float(std::max(view->parchmentCX, view->parchmentCY) - 1);
    const GrRect& b = view->worldBounds;
    const GrRect inner{b.x0 + inset, b.y0 + inset, b.x1 - inset, b.y1 - inset};
    const ConstWorldData* row = ConstWorldGet(view->world);
    // Negating y swaps the ends: the map's bottom becomes the smaller y0 and its top the larger
    // y1, which the overlap test below needs.
    const GrRect worldRect{float(row->left), -float(row->bottom), float(row->right),
                           -float(row->top)};
    // The strict comparison makes rectangles that merely touch count as separate.
    const bool overlaps = std::min(b.x1, worldRect.x1) > std::max(b.x0, worldRect.x0) &&
                          std::min(b.y1, worldRect.y1) > std::max(b.y0, worldRect.y0);
    const float band = overlaps ? MAPVIEW_BORDER_BAND_INSIDE : MAPVIEW_BORDER_BAND_OUTSIDE;
    // A model that already exists only gets a new geoset, keeping its gradient texture and
    // material.
    if (view->borderModel)
        MapUpdateBorderModel(view->borderModel, inner, band, view->borderExtent);
    else
        view->borderModel = MapBuildBorderModel(inner, band, view->borderExtent);
}

// Keeps drawList and drawColors parallel, which the draw observer relies on when it reads both by
// one index. The colour goes onto the model at once while drawing happens later, so a model should
// be queued only once per frame.
void MapViewQueue(CMapView* view, HGrModel model, uint32_t color)
{
    GrModelSetColor(model, color);
    view->drawList.Push(model);
    view->drawColors.Push(color);
}

// Records the end of the current group. The list starts with a 0, so group g spans bounds g to g +
// 1, and closing without having queued anything makes an empty group.
void MapViewCloseGroup(CMapView* view)
{
    view->groupBounds.Push(view->drawList.Count());
}

// Turns the visited grid into one small quad per marked cell. The work is done only when the
// player's clamped cell differs from the last one built, so new marks in the grid appear once the
// player enters another cell.
void MapViewBuildFootprints(CMapView* view)
{
    if (!s_mapFootprintGrid)
        return;
    unsigned w = 0, h = 0;
    const uint16_t* grid = s_mapFootprintGrid(&w, &h);
    if (!grid || !w || !h)
        return;
    const MapRect& r = view->mapRect;
    // Converts map pixels to grid cells. Rows are counted upwards from the map rectangle's bottom
    // edge y1, hence the reversed subtraction for y.
    const float scale = MAP_GAME_UNITS_PER_PIXEL / MAPVIEW_FOOTPRINT_CELL;
    const float cx = std::clamp((view->playerPos.x - float(r.x0)) * scale, 0.0f, float(w - 1));
    const float cy = std::clamp((float(r.y1) - view->playerPos.y) * scale, 0.0f, float(h - 1));
    const uint32_t cell[2] = {uint32_t(std::floor(cx)), uint32_t(std::floor(cy))};
    if (cell[0] == view->lastFootprintCell[0] && cell[1] == view->lastFootprintCell[1])
        return;
    // Remembered before building, so the following frames return early until the cell changes.
    view->lastFootprintCell[0] = cell[0];
    view->lastFootprintCell[1] = cell[1];
    view->footprintPoints.clear();
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const uint16_t value = grid[y * w + x];
            // A zero value means an unvisited cell. Once the quad limit is reached the remaining
            // cells are dropped, because vertex 4 * 16383 + 3 = 65535 is the last one a 16-bit
            // index can name.
            if (!value || view->footprintPoints.size() >= MAPVIEW_FOOTPRINTS_MAX)
                continue;
            // The low six bits place the dot across its cell and the next six bits place it up the
            // cell. A value of 2080 is 32 + 32 * 64, so both offsets are 32 / 63, just past the
            // middle.
            const float ox = float(value & 63) / MAPVIEW_FOOTPRINT_OFFSET_MAX;
            const float oy = float(value >> 6 & 63) / MAPVIEW_FOOTPRINT_OFFSET_MAX;
            view->footprintPoints.push_back(MapPoint{
                float(r.x0) + (float(x) * MAPVIEW_FOOTPRINT_CELL + ox * MAPVIEW_FOOTPRINT_CELL) /
                                  MAP_GAME_UNITS_PER_PIXEL,
                float(r.y1) - (float(y) * MAPVIEW_FOOTPRINT_CELL + oy * MAPVIEW_FOOTPRINT_CELL) /
                                  MAP_GAME_UNITS_PER_PIXEL});
        }
    }
    const unsigned count = unsigned(view->footprintPoints.size());
    std::vector<uint16_t> indices(size_t(count) * 6);
    if (count) {
        auto* v = static_cast<MapQuadVertex*>(GrDynasetLockVertices(view->footprintDynaset, count * 4));
        const float d = MAPVIEW_FOOTPRINT_HALF;
        for (unsigned i = 0; i < count; ++i) {
            // Points are stored in map space and negated only here, on their way into flipped
            // space.
            const float x = view->footprintPoints[i].x, y = -view->footprintPoints[i].y;
            v[4 * i + 0] = MapQuadVertex{x - d, y - d, 0, 0, 0};
            v[4 * i + 1] = MapQuadVertex{x + d, y - d, 0, 1, 0};
            v[4 * i + 2] = MapQuadVertex{x - d, y + d, 0, 0, 1};
            v[4 * i + 3] = MapQuadVertex{x + d, y + d, 0, 1, 1};
            const uint16_t base = uint16_t(4 * i);
            const uint16_t quad[6] = {0, 3, 2, 0, 1, 3};
            for (unsigned k = 0; k < 6; ++k)
                indices[6 * i + k] = uint16_t(base + quad[k]);
        }
        // The two corners span the whole chunk grid instead of the dots, so they do not depend on
        // which cells are marked.
        GrDynasetUnlockVertices(view->footprintDynaset, GrVec3{0, -float(view->chunkCY) * CHUNK, 0},
                                GrVec3{float(view->chunkCX) * CHUNK, 0, 0});
    }
    // Also runs for a count of zero, so that dots from an earlier build are no longer drawn.
    GrDynasetSetIndices(view->footprintDynaset, count * 6, indices.data());
}

// Queues the ground layers from back to front, each in its own group, and picks the marker for
// MapViewRenderMarker. Zoom 0 shows only the satellite over the parchment, zoom 1 only the chunk
// tiles, and values between show both.
void MapViewBlend(CMapView* view)
{
    const float a = view->zoomAmount, t = view->m_transparency;
    MapViewQueue(view, view->parchmentModel, 0xFFFFFFFF);
    MapViewCloseGroup(view);
    if (a > 0) {
        // The fourth root brings the tiles in early: at zoom 0.5 with full transparency value they
        // have alpha 0.84 (byte 214) while the satellite still has 0.5 (byte 127).
        const float tileAlpha = t * std::pow(a, 0.25f);
        MapViewForEachVisibleChunk(view, [view, tileAlpha](uint32_t x, uint32_t y) {
            const MapChunk* tile = MapTileCacheFind(&view->tileCache, x, y);
            // A tile still loading or failed is skipped, which leaves the parchment, and below
            // zoom 1 the satellite, to show in its place.
            if (!tile || !tile->model)
                return;
            float alpha = tileAlpha;
            // The factor 4 is one over MAP_TILE_FADE_SECONDS and must change with it. A fadeTime
            // of 0.25 gives alpha 0, 0.125 gives half, and 0 leaves the tile at full alpha.
            if (tile->fadeTime > 0)
                alpha *= 1.0f - 4.0f * tile->fadeTime;
            MapViewQueue(view, tile->model, MapAlphaByte(alpha) << 24 | 0xFFFFFF);
        });
        MapViewCloseGroup(view);
        // Prefers marker 0 and falls back to marker 1 when it has no position. This choice lasts
        // only at zoom 1, since the satellite branch below overwrites it.
        view->drawMarker = MapPointIsNone(view->markers[0].position) ? 1 : 0;
        view->drawMarkerAlpha = MapAlphaByte(std::pow(a, 0.25f) * t);
    }
    // Runs after the tiles so that the satellite is drawn over them and fades out as they take
    // over. Here the marker is always marker 1, fading with the satellite.
    if (a < 1) {
        const uint32_t alpha = MapAlphaByte((1 - a) * t);
        MapViewQueue(view, view->satelliteModel, alpha << 24 | 0xFFFFFF);
        MapViewCloseGroup(view);
        view->drawMarker = 1;
        view->drawMarkerAlpha = alpha;
    }
}

// Sets the markers again with their own id and positions, so that marker 0's angle is worked out
// from the new player position.
void MapViewReaimMarkers(CMapView* view)
{
    const MapPoint m0 = view->markers[0].position, m1 = view->markers[1].position;
    MapViewSetMarkers(view, view->markerId, m0, m1);
}

} // namespace

// While no observer is set, rendering skips collecting the drawn models altogether.
void MapViewSetDrawObserver(MapViewDrawObserver observer)
{
    s_mapViewDrawObserver = observer;
}

// With no function set, or when it yields no grid, MapViewBuildFootprints returns early and the
// dots built before stay as they are.
void MapViewSetFootprintGridFunc(MapFootprintGridFunc func)
{
    s_mapFootprintGrid = func;
}

// Lays columns x rows quads from the rectangle's top-left corner, with one material per quad, row
// by row. The materials stay the caller's. The texel size comes from the width alone and serves
// both axes, so rect.y0 is not read.
HGrModel MapBuildGridModel(const GrRect& rect, unsigned columns, unsigned rows, unsigned texWidth,
                           unsigned texHeight, unsigned edge, const HGrMaterial* materials)
{
    ASSERT(columns && rows && texWidth && texHeight);
    const float p = (rect.x1 - rect.x0) / float(columns * texWidth);
    // With edge 1 neighbouring tiles share a texel column. A rectangle 4096 wide with 4 columns of
    // 256 texels gives p = 4 and quads of 255 * 4 = 1020, so the grid ends at 4080. With edge 0
    // the quads fill the whole width.
    const float w = float(texWidth - edge) * p, h = float(texHeight - edge) * p;
    // Sampling from texel centre to texel centre keeps filtering from reaching past the texture's
    // edge. With edge 1, the last centre of one tile falls exactly on the first centre of the
    // next.
    const float u0 = 0.5f / float(texWidth), v0 = 0.5f / float(texHeight);
    std::vector<HGrGeoset> geosets;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            // Row 0 is at the top, which is rect.y1 in flipped space, so each later row moves down
            // by h.
            const float x0 = rect.x0 + float(c) * w, top = rect.y1 - float(r) * h;
            geosets.push_back(MapQuadGeoset(x0, top - h, x0 + w, top, u0, v0, 1 - u0, 1 - v0));
        }
    }
    HGrModel model =
        GrModelCreate(unsigned(geosets.size()), geosets.data(), materials, nullptr, nullptr);
    for (HGrGeoset geoset : geosets)
        HandleClose(geoset);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// Creates the gradient texture and its material once; later changes of shape go through
// MapUpdateBorderModel.
HGrModel MapBuildBorderModel(const GrRect& inner, float band, const GrRect& outer)
{
    GrImageBits bits =
        GrImageAlloc(GR_FORMAT_L8, GrDims{MAPVIEW_BORDER_TEXELS, MAPVIEW_BORDER_TEXELS}, 1, nullptr);
    auto* texels = static_cast<uint8_t*>(bits[0]);
    for (uint32_t i = 0; i < MAPVIEW_BORDER_TEXELS; ++i) {
        // Row 0 is 255 and row 31 is 0. Integer division rounds the subtracted part down, so row
        // 15 is 255 - 123 = 132.
        const uint8_t value = uint8_t(255 - 255 * i / (MAPVIEW_BORDER_TEXELS - 1));
        std::fill_n(texels + i * MAPVIEW_BORDER_TEXELS, MAPVIEW_BORDER_TEXELS, value);
    }
    // Copied, so that the texture grows its mip chain from the one level.
    HGrTexture texture =
        GrTextureCreate(bits, GR_FORMAT_L8, GrDims{MAPVIEW_BORDER_TEXELS, MAPVIEW_BORDER_TEXELS}, 1, 0);
    GrImageFree(bits);
    HGrMaterial material =
        MapLayerMaterial(texture, MAPVIEW_BORDER_OP, MAPVIEW_BORDER_FLAGS, MAPVIEW_SORT_ORDER_TOP);
    HandleClose(texture);
    // MapQuadModel closes both the geoset and the material, so nothing is left to release here.
    return MapQuadModel(MapBorderGeoset(inner, band, outer), material);
}

// Swaps geoset 0 and closes the local handle; material, texture and transform are left alone,
// which keeps frequent resizing cheap.
void MapUpdateBorderModel(HGrModel model, const GrRect& inner, float band, const GrRect& outer)
{
    HGrGeoset geoset = MapBorderGeoset(inner, band, outer);
    GrModelSetGeoset(model, 0, geoset);
    HandleClose(geoset);
}

// Builds each layer once from the world's constant row and ends with a zero-second update. The
// order matters: sizes and bounds come before the border and grids, and the satellite images
// before their fog alpha. The caller releases the view with MapViewDestroy.
CMapView* MapViewCreate(uint32_t world, uint32_t flags)
{
    ASSERT_MSG(world < WORLDS, "world < WORLDS");
    auto* view = new CMapView;
    const ConstWorldData* row = ConstWorldGet(world);
    view->world = world;
    view->flags = flags;
    view->parchmentCX = row->parchmentCX;
    view->parchmentCY = row->parchmentCY;
    view->satelliteCX = row->satelliteCX;
    view->satelliteCY = row->satelliteCY;
    view->chunkCX = row->chunkCX;
    view->chunkCY = row->chunkCY;
    // Texels per satellite texture side, from the x axis only but used for both sides. With 16
    // chunks across and 2 textures, 16 * 512 / 8 / 2 gives 512.
    view->satelliteSize =
        row->chunkCX * MAP_CHUNK_PIXELS / MAP_SATELLITE_TEXEL_PIXELS / row->satelliteCX;
    MapTileCacheCreate(&view->tileCache, world);
    view->immediateLoad = true;
    view->worldBounds = GrRect{float(row->left), -float(row->bottom), float(row->right),
                               -float(row->top)};
    // Starts equal to the bounds; MapViewSetViewRect then widens it as views reach beyond them.
    view->borderExtent = view->worldBounds;
    view->markers[0].position = view->markers[1].position = MapPointNone();

    const float gridW = float(view->chunkCX) * CHUNK, gridH = float(view->chunkCY) * CHUNK;
    // Scales v by the map's aspect so that textures are not stretched: 16 x 12 chunks give 0.75.
    const float vMax = float(view->chunkCY) / float(view->chunkCX);
    if (flags & MAP_VIEW_ANIMATED_OVERLAYS) {
        const HGrTexture textures[2] = {UiCtlArtTexture(MAP_FILE_OVERLAY_A0),
                                        UiCtlArtTexture(MAP_FILE_OVERLAY_A1)};
        const unsigned ops[2] = {MAPVIEW_OVERLAY_A_OP, MAPVIEW_OVERLAY_A_OP};
        const uint32_t texFlags[2] = {MAPVIEW_OVERLAY_A_FLAGS, MAPVIEW_OVERLAY_A_FLAGS};
        // Both textures share one set of coordinates but use separate transforms, so MapViewUpdate
        // can drift them at different speeds and scales.
        const int sets[2] = {0, 0}, transforms[2] = {0, 1};
        HGrMaterial material = GrMaterialCreate(2, textures, ops, texFlags, sets, transforms,
                                                GR_MATERIAL_FLAGS_SCREEN, GR_SORT_DEFAULT);
        HandleClose(textures[0]);
        HandleClose(textures[1]);
        view->overlayA =
            MapQuadModel(MapQuadGeoset(0, -gridH, gridW, 0, 0, 0, 1, vMax), material);
        HGrTexture b = UiCtlArtTexture(MAP_FILE_OVERLAY_B);
        view->overlayB = MapQuadModel(MapQuadGeoset(0, -gridH, gridW, 0, 0, 0, 1, vMax),
                                      MapLayerMaterial(b, MAPVIEW_OVERLAY_OP,
                                                       MAPVIEW_OVERLAY_FLAGS, GR_SORT_DEFAULT));
        HandleClose(b);
    }
    HGrTexture c = UiCtlArtTexture(MAP_FILE_OVERLAY_C);
    view->overlayC = MapQuadModel(
        MapQuadGeoset(0, -gridH, gridW, 0, 0, 0, 1, vMax),
        MapLayerMaterial(c, MAPVIEW_OVERLAY_OP, MAPVIEW_OVERLAY_FLAGS, GR_SORT_DEFAULT));
    HandleClose(c);
    // Twelve chunks on the shorter side give 6144 / 192 = 32 repeats. Overlay C does not drift, so
    // its transform is set just once, here.
    const float repeat =
        float(std::min(view->chunkCX, view->chunkCY)) * CHUNK / MAPVIEW_OVERLAY_C_PIXELS;
    MapSetTextureTransform(view->overlayC, 0, GrVec3{0, 0, 0}, GrVec3{repeat, repeat, 1});

    MapViewBuildBorder(view);

    const GrRect grid{0, -gridH, gridW, 0};
    std::vector<HGrMaterial> materials;
    // Row by row, the order in which MapBuildGridModel pairs materials with quads.
    for (uint32_t y = 0; y < view->parchmentCY; ++y) {
        for (uint32_t x = 0; x < view->parchmentCX; ++x) {
            const uint32_t file = ConstWorldMapGetParchmentFile(world, ConstWorldChunk{x, y});
            // A cell without a parchment file gets an opaque black texture, so the material list
            // has no gaps.
            HGrTexture texture =
                file ? UiCtlArtTexture(file) : GrBuildColorTextureEx(0xFF000000, 0);
            materials.push_back(
                MapLayerMaterial(texture, MAPVIEW_GRID_OP, MAPVIEW_GRID_FLAGS, GR_SORT_DEFAULT));
            HandleClose(texture);
        }
    }
    view->parchmentModel = MapBuildGridModel(grid, view->parchmentCX, view->parchmentCY,
                                             row->value2, row->value2, 1, materials.data());
    for (HGrMaterial material : materials)
        HandleClose(material);
    materials.clear();

    // Each cell gets an empty texture first and the image is copied into it if it loads with the
    // right format and size. After a failure the empty texture stays, so grid positions and
    // satelliteTextures indices still match.
    const uint32_t S = view->satelliteSize;
    for (uint32_t y = 0; y < view->satelliteCY; ++y) {
        for (uint32_t x = 0; x < view->satelliteCX; ++x) {
            HGrTexture texture =
                GrTextureCreateEmpty(GR_FORMAT_DXT3, GrDims{S, S}, 0,
                                     GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL);
            if (const uint32_t file = ConstWorldMapGetSatelliteFile(world, ConstWorldChunk{x, y})) {
                char16_t name[FILE_ID_NAME_CHARS];
                FileIdToName(file, name);
                GrImageBits bits = nullptr;
                unsigned format = GR_FORMATS, levels = 0;
                GrDims dims{};
                if (GrImageLoadFromFile(name, &bits, nullptr, &format, &dims, &levels)) {
                    if (format != GR_FORMAT_DXT3) {
                        LOG_AT(2, "Map: satellite image %u of world %u is not DXT3", file, world);
                    } else if (dims.x == S && dims.y == S &&
                               MapImageFitsDevice(dims, "satellite image")) {
                        // Only the top level is copied: the source keeps a copy
                        // of that level alone (the decoded image may hold more).
                        HGrTexture source = GrTextureCreate(
                            bits, format, dims, 1,
                            GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_NO_MIP_LEVELS |
                                GR_TEXTURE_SINGLE_LEVEL);
                        GrTextureCopy(texture, GrPos{0, 0}, source, 0);
                        HandleClose(source);
                    } else if (dims.x != S || dims.y != S) {
                        LOG_AT(2, "Map: satellite image %u of world %u is %u x %u, not %u x %u",
                               file, world, dims.x, dims.y, S, S);
                    }
                    // Reached from every branch after a successful load, including the refused
                    // formats and sizes, so the decoded image is always freed.
                    if (bits)
                        GrImageFree(bits);
                }
            }
            // The handle is kept open, unlike the parchment textures', because the fog alpha is
            // written into these textures later; MapViewDestroy closes it.
            view->satelliteTextures.push_back(texture);
            materials.push_back(
                MapLayerMaterial(texture, MAPVIEW_GRID_OP, MAPVIEW_GRID_FLAGS, GR_SORT_DEFAULT));
        }
    }
    // Must follow the copies above: a DXT3 block holds its alpha next to its colour, so copying an
    // image afterwards would overwrite the fog.
    MapViewUpdateSatelliteAlpha(view, 0, 0, S * view->satelliteCX, S * view->satelliteCY);
    view->satelliteModel = MapBuildGridModel(grid, view->satelliteCX, view->satelliteCY, S, S, 0,
                                             materials.data());
    for (HGrMaterial material : materials)
        HandleClose(material);

    view->frontier = MapFrontierCreate(world);
    MapFrontierFillModels(view->frontier, &view->frontierModels);

    view->footprintDynaset = GrDynasetCreate(GR_FVF_POSITION_TEX1, 0);
    HGrTexture footprint = UiCtlArtTexture(MAP_FILE_FOOTPRINT);
    // Not closed here, unlike the material and texture handles; the view holds on to the dynaset
    // so that it can refill the dots, and closes it in MapViewDestroy.
    HGrGeoset dynaset = IGrGeometryHandle(view->footprintDynaset);
    HGrMaterial footprintMaterial = MapLayerMaterial(footprint, MAPVIEW_FOOTPRINT_OP,
                                                     MAPVIEW_FOOTPRINT_FLAGS, MAPVIEW_SORT_ORDER_TOP);
    view->footprintModel = GrModelCreate(1, &dynaset, &footprintMaterial, nullptr, nullptr);
    HandleClose(footprintMaterial);
    HandleClose(footprint);
    GrModelSetSort(view->footprintModel, MAPVIEW_SORT_GROUP_MARKS);

    HGrTexture markerTexture = UiCtlArtTexture(MAP_FILE_MARKERS);
    HGrMaterial markerMaterial =
        MapLayerMaterial(markerTexture, MAPVIEW_MARKER_OP, MAPVIEW_MARKER_FLAGS, GR_SORT_DEFAULT);
    HandleClose(markerTexture);
    for (MapViewMarker& marker : view->markers) {
        // A unit quad centred on the origin, so that MapViewRenderMarker can scale it to pixels
        // and turn it about its middle.
        HGrGeoset quad = MapQuadGeoset(-0.5f, -0.5f, 0.5f, 0.5f, 0, 0, 1, 1);
        marker.model = GrModelCreate(1, &quad, &markerMaterial, nullptr, nullptr);
        HandleClose(quad);
        GrModelSetSort(marker.model, MAPVIEW_SORT_GROUP_MARKS);
        // Hidden until MapViewSetMarkers gives the marker a position.
        GrModelSetSubmodelFlag(marker.model, 0);
        MapSetTextureTransform(marker.model, 0, GrVec3{0, 0, 0}, GrVec3{1, 1, 1});
    }
    HandleClose(markerMaterial);

    // The leading 0 that MapViewCloseGroup builds on; without it the first group would have no
    // start.
    view->groupBounds.Push(0);
    // Adds no time, but requests tiles and sets the drifting overlays' transforms before the first
    // frame is drawn.
    MapViewUpdate(view, 0);
    return view;
}

// Accepts null. Overlays A and B exist only with the animated flag, so models go through
// HandleCloseSafe, while the lists hold created handles and use HandleClose.
void MapViewDestroy(CMapView* view)
{
    if (!view)
        return;
    for (HGrModel model : {view->overlayA, view->overlayB, view->overlayC, view->borderModel,
                           view->footprintModel, view->parchmentModel, view->satelliteModel,
                           view->markers[0].model, view->markers[1].model})
        HandleCloseSafe(model);
    for (unsigned i = view->frontierModels.Count(); i--;)
        HandleClose(view->frontierModels[i]);
    view->frontierModels.Clear();
    MapFrontierDestroy(view->frontier);
    HandleCloseSafe(view->footprintDynaset);
    for (HGrTexture texture : view->satelliteTextures)
        HandleClose(texture);
    MapTileCacheDestroy(&view->tileCache);
    view->drawList.Clear();
    view->drawColors.Clear();
    view->groupBounds.Clear();
    delete view;
}

// Advances the clock first, since eviction and the overlay drift both measure against it. Visible
// tiles are requested before old ones are evicted, so what is in view is asked for again before
// any age is checked.
void MapViewUpdate(CMapView* view, float seconds)
{
    view->clock += seconds;
    MapTileCacheProcess(&view->tileCache, seconds);
    MapViewRequestTiles(view);
    MapTileCacheEvict(&view->tileCache, view->clock);
    if (view->flags & MAP_VIEW_ANIMATED_OVERLAYS) {
        const float g =
            float(std::min(view->chunkCX, view->chunkCY)) * CHUNK / MAPVIEW_OVERLAY_DRIFT_PIXELS;
        // The offsets are computed from the clock each time rather than added up. Overlay A's
        // second texture moves at half the speed and repeats 1.5 times as often as its first.
        const float T = view->clock;
        MapSetTextureTransform(view->overlayA, 0, GrVec3{-0.01f * T, 0.01f * T, 0},
                               GrVec3{g, g, 1});
        MapSetTextureTransform(view->overlayB, 0, GrVec3{-0.01f * T, 0.01f * T, 0},
                               GrVec3{3 * g, 3 * g, 1});
        MapSetTextureTransform(view->overlayA, 1, GrVec3{-0.005f * T, 0.005f * T, 0},
                               GrVec3{1.5f * g, 1.5f * g, 1});
    }
    MapViewMarker& spinner = view->markers[1];
    if (!MapPointIsNone(spinner.position)) {
        const float turn = 2 * std::numbers::pi_v<float>;
        // The angle runs downwards, and fmod keeps the sign of its input, so a negative result is
        // raised by a full turn. From 0.1, one second gives about -0.293, which becomes 5.99.
        spinner.angle = std::fmod(spinner.angle - seconds * MAPVIEW_MARKER_SPIN, turn);
        if (spinner.angle < 0)
            spinner.angle += turn;
    }
}

// Queues all layers in groups, captures their transforms together and draws group by group, which
// fixes the order from ground to border. It also leaves drawMarker and drawMarkerAlpha set for
// MapViewRenderMarker, which therefore has to be called afterwards.
void MapViewRender(CMapView* view)
{
    if (view->footprintsShown)
        MapViewBuildFootprints(view);
    const GrRect& r = view->viewRect;
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Moves the view's bottom-left corner to the origin. For a view from y 100 to 700, map y 700
    // is -700 in geometry and lands on 0, while map y 100 lands on 600, the top of the projection.
    GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{-r.x0, r.y1, 0});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, r.x1 - r.x0, r.y1 - r.y0}, 1);

    MapViewBlend(view);
    const float a = view->zoomAmount, t = view->m_transparency;
    const uint32_t frontierColor = MapAlphaByte(t) << 24 | 0xFFFFFF;
    for (unsigned i = 0; i < view->frontierModels.Count(); ++i)
        MapViewQueue(view, view->frontierModels[i], frontierColor);
    MapViewCloseGroup(view);
    // Scales with zoom, so overlays B and C and the footprints vanish at satellite level.
    const uint32_t overlay = MapAllBytes(MapAlphaByte(a * t));
    MapViewQueue(view, view->overlayC, overlay);
    MapViewCloseGroup(view);
    if (view->flags & MAP_VIEW_ANIMATED_OVERLAYS) {
        // Overlay A works the other way round: full up to zoom 0.75, half at 0.85 and gone from
        // 0.95 on.
        const float fade = std::clamp(1 - (a - 0.75f) / 0.2f, 0.0f, 1.0f);
        MapViewQueue(view, view->overlayB, overlay);
        MapViewQueue(view, view->overlayA, MapAlphaByte(fade * t) << 24 | 0xFFFFFF);
    }
    if (view->footprintsShown)
        MapViewQueue(view, view->footprintModel, overlay);
    MapViewQueue(view, view->borderModel, MapAllBytes(MapAlphaByte(t)));
    MapViewCloseGroup(view);

    // Has to come after the view and projection are set above and before any group is drawn.
    GrModelsCaptureTransforms(view->drawList.Count(), view->drawList.Ptr());
    std::vector<std::vector<MapViewDrawnModel>> observed;
    for (unsigned g = 0; g + 1 < view->groupBounds.Count(); ++g) {
        const uint32_t first = view->groupBounds[g], end = view->groupBounds[g + 1];
        // The observer gets one entry per group, empty ones included, so positions in its list
        // match the group order.
        if (s_mapViewDrawObserver) {
            observed.emplace_back();
            for (uint32_t i = first; i < end; ++i)
                observed.back().push_back(MapViewDrawnModel{view->drawList[i],
                                                            view->drawColors[i] >> 24});
        }
        if (end > first)
            GrDeviceRenderModels(nullptr, end - first, view->drawList.Ptr() + first, 0);
    }
    if (s_mapViewDrawObserver)
        s_mapViewDrawObserver(observed, false);
    // Empties the lists for the next frame and puts back the leading 0 of groupBounds. No closed
    // model handle can linger here between frames.
    view->drawList.SetCount(0);
    view->drawColors.SetCount(0);
    view->groupBounds.SetCount(0);
    view->groupBounds.Push(0);
}

// Draws at most one marker, the one chosen by the last MapViewRender, and nothing if that marker
// has no position.
void MapViewRenderMarker(CMapView* view)
{
    MapViewMarker& marker = view->markers[view->drawMarker];
    if (MapPointIsNone(marker.position))
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{marker.position.x, -marker.position.y, 0});
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, view->markerScale * MAPVIEW_MARKER_PIXELS);
    GrTransformRotate(GR_TRANSFORM_WORLD, GrVec3{0, 0, -1}, marker.angle);
    GrModelSetTransform(marker.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    uint32_t alpha = view->drawMarkerAlpha;
    // At full zoom the marker fades as it nears the player: at MAP_MARKER_FADE_PIXELS it keeps its
    // whole alpha, at half that distance half, and on the player none. The edge of the range has
    // no jump, and comparing squares spares the root for distant markers.
    if (view->zoomAmount == 1.0f) {
        const float dx = marker.position.x - view->playerPos.x;
        const float dy = marker.position.y - view->playerPos.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= MAP_MARKER_FADE_PIXELS * MAP_MARKER_FADE_PIXELS)
            alpha = uint32_t(std::floor(float(alpha) * std::sqrt(d2) / MAP_MARKER_FADE_PIXELS));
    }
    GrModelSetColor(marker.model, alpha << 24 | 0xFFFFFF);
    GrModelCaptureTransforms(marker.model);
    GrDeviceRenderModels(nullptr, 1, &marker.model, 0);
    if (s_mapViewDrawObserver)
        s_mapViewDrawObserver({{MapViewDrawnModel{marker.model, alpha}}}, true);
}

void MapViewSetVisibleRect(CMapView* view, float x0, float y0, float x1, float y1)
{
    const float w = x1 - x0, h = y1 - y0;
    // The counts are worked out again only on a real size change, so rounding noise while panning
    // cannot make ceil flip between two values.
    if (std::fabs(w - view->lastVisibleWidth) > 0.01f ||
        std::fabs(h - view->lastVisibleHeight) > 0.01f) {
        view->lastVisibleWidth = w;
        view->lastVisibleHeight = h;
        // One chunk more than the width needs, because the rectangle may start inside a chunk. A
        // width of 1024 starting at x 100 ends at 1124 and touches chunks 0, 1 and 2.
        view->visibleCols = uint32_t(std::max(0.0f, std::ceil(w / CHUNK))) + 1;
        view->visibleRows = uint32_t(std::max(0.0f, std::ceil(h / CHUNK))) + 1;
    }
    // Floor rather than a plain cast, since a view can start left of or above the map: x0 = -10
    // must give chunk -1, not 0.
    view->firstChunkX = int32_t(std::floor(x0 / CHUNK));
    view->firstChunkY = int32_t(std::floor(y0 / CHUNK));
    view->visibleX0 = x0;
    view->visibleY0 = y0;
    MapViewRequestTiles(view);
}

void MapViewSetViewRect(CMapView* view, float x0, float y0, float x1, float y1)
{
    view->viewRect = GrRect{x0, y0, x1, y1};
    const GrRect old = view->borderExtent;
    GrRect& e = view->borderExtent;
    // A union with what was there before, so the border's outer edge only grows as the view moves,
    // and the geometry is rebuilt only when it does. MapViewSetWorldBounds is what shrinks it
    // again.
    e = GrRect{std::min(e.x0, x0), std::min(e.y0, -y1), std::max(e.x1, x1), std::max(e.y1, -y0)};
    if (MapRectChanged(old, e) && view->borderModel)
        MapViewBuildBorder(view);
}

void MapViewSetWorldBounds(CMapView* view, float x0, float y0, float x1, float y1)
{
    const GrRect bounds{x0, -y1, x1, -y0};
    // Both comparisons are needed: with unchanged bounds but an extent widened by earlier views,
    // the border is still rebuilt and the extent reset.
    if (!MapRectChanged(bounds, view->worldBounds) && !MapRectChanged(bounds, view->borderExtent))
        return;
    view->worldBounds = bounds;
    view->borderExtent = bounds;
    MapViewBuildBorder(view);
}

// Only stores the rectangle. Marker 0's angle and the footprints pick it up the next time they are
// computed.
void MapViewSetMapRect(CMapView* view, const MapRect& rect)
{
    view->mapRect = rect;
}

void MapViewSetTransparency(CMapView* view, float transparency)
{
    ASSERT_MSG(transparency >= 0 && transparency <= 1, "transparency >= 0 && transparency <= 1");
    view->m_transparency = transparency;
}

// An amount of 0 is the satellite level and 1 the tile level. Exactly 1 matters, since only then
// does MapViewRenderMarker fade the marker near the player.
void MapViewSetZoomAmount(CMapView* view, float amount)
{
    ASSERT_MSG(amount >= 0 && amount <= 1, "amount >= 0.0f && amount <= 1.0f");
    view->zoomAmount = amount;
}

void MapViewSetMarkerScale(CMapView* view, float scale)
{
    view->markerScale = scale;
}

void MapViewSetFootprintsShown(CMapView* view, uint32_t shown)
{
    view->footprintsShown = shown;
}

void MapViewSetPlayerPos(CMapView* view, float x, float y)
{
    // Must be read before the position is overwritten. A position of (0, 0) counts as not yet set,
    // so the markers are aimed again on leaving it, while later moves keep their angle.
    const bool first = view->playerPos.x == 0 && view->playerPos.y == 0;
    view->playerPos = MapPoint{x, y};
    if (first)
        MapViewReaimMarkers(view);
}

// Stores both positions, aims marker 0 and shows or hides each model. Without a position for
// marker 0, or with an empty map rectangle, its old angle stays; marker 1's angle is left to
// MapViewUpdate.
void MapViewSetMarkers(CMapView* view, int32_t id, const MapPoint& marker0,
                       const MapPoint& marker1)
{
    view->markerId = id;
    view->markers[0].position = marker0;
    view->markers[1].position = marker1;
    if (!MapPointIsNone(marker0) && !MapRectIsEmpty(view->mapRect)) {
        const MapRect& r = view->mapRect;
        const float cx = (float(r.x0) + float(r.x1)) / 2, cy = (float(r.y0) + float(r.y1)) / 2;
        const float ux = marker0.x - cx, uy = marker0.y - cy;
        const float wx = marker0.x - view->playerPos.x, wy = marker0.y - view->playerPos.y;
        // The arrow normally points from the map's centre to the marker. If that runs against the
        // direction from the player, the player's direction wins: centre (0, 0), marker (100, 0)
        // and player (300, 0) give a dot product of -20000, so it points left.
        const bool useW = ux * wx + uy * wy < 0;
        const float dx = useW ? wx : ux, dy = useW ? wy : uy;
        // Map y grows downwards, so dy is negated for the angle.
        view->markers[0].angle = std::atan2(-dy, dx);
    }
    for (unsigned i = 0; i < 2; ++i) {
        MapViewMarker& marker = view->markers[i];
        if (MapPointIsNone(marker.position)) {
            GrModelSetSubmodelFlag(marker.model, 0);
            continue;
        }
        GrModelSetSubmodelFlag(marker.model, 1);
        // Both markers share one texture: marker 0 shows its right half and marker 1 its left.
        MapSetTextureTransform(marker.model, 0, GrVec3{i == 0 ? 0.5f : 0.0f, 0, 0},
                               GrVec3{0.5f, 1, 1});
    }
}

// Goes through MapViewSetMarkers so that both models are hidden too; the id becomes -1.
void MapViewClearMarkers(CMapView* view)
{
    MapViewSetMarkers(view, -1, MapPointNone(), MapPointNone());
}

int32_t MapViewGetMarkerId(const CMapView* view)
{
    return view->markerId;
}

// Closes the old models before the frontier is reset and filled again. Call it between frames,
// when the draw list no longer holds these handles.
void MapViewRebuildFrontier(CMapView* view)
{
    for (unsigned i = view->frontierModels.Count(); i--;)
        HandleClose(view->frontierModels[i]);
    view->frontierModels.SetCount(0);
    MapFrontierReset(view->frontier);
    MapFrontierFillModels(view->frontier, &view->frontierModels);
}
