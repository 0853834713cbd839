// Shore cells: the window of cells around the camera, the per-cell build of
// the strips, the visibility test against the vis grid, and the geometry of
// one strip.
#include "engine/map/shore/shore.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/map/mapvis.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const unsigned SHORE_DEFAULT_TEXTURE = 128;
const uint32_t SHORE_TEXTURE_FLAGS = 64;
// The stage takes its texture transform.
const uint32_t SHORE_STAGE_WORD = 0x980;
const unsigned SHORE_SORT = 6;
const unsigned SHORE_VIS_LEVEL = 4;
// These two give the texture scale on the ground: 112 texels cover 96 units, so 128 texels cover
// about 109.7 units.
const float SHORE_TILE_UNITS = 96.0f;
const float SHORE_TEXELS_PER_TILE = 112.0f;

// A ShoreCell has no destructor, so its models have to be closed here before the slot is reused or
// the map is deleted. The frequencies go with them because they are indexed by the models' strips.
void ShoreCellRelease(ShoreCell* cell)
{
    HandleCloseSafe(cell->modelA);
    HandleCloseSafe(cell->modelB);
    cell->modelA = cell->modelB = nullptr;
    cell->frequencies.clear();
}

// Slots are counted from the window's lower corner, so map->window and map->cells have to change
// together. With the window starting at column 7 and row 3, the cell at row 5, column 9 is slot 2
// * 11 + 2 = 24. The asserts check the grid's size, not the window's upper bounds; ShoreMapGetCell
// checks those.
ShoreCell* ShoreCellAt(ShoreMap* map, int row, int column)
{
    const int ox = column - map->window[0], oy = row - map->window[1];
    ASSERT_MSG(ox >= 0 && unsigned(ox) < SHORE_GRID_DIMS, "offset.x < m_gridDims.x");
    ASSERT_MSG(oy >= 0 && unsigned(oy) < SHORE_GRID_DIMS, "offset.y < m_gridDims.y");
    return &map->cells[unsigned(oy) * SHORE_GRID_DIMS + unsigned(ox)];
}

// Fills in the chain's texture size once. The default is stored on failure too, so an unreadable
// file is tried and logged once per chain and not at each cell build.
void ShoreTextureSize(ShoreChain* chain)
{
    if (chain->texWidth)
        return;
    ASSERT_MSG(!chain->texture.empty(), "m_texture");
    GrDims dims = {};
    if (GrImageLoadFromFile(chain->texture.c_str(), nullptr, nullptr, nullptr, &dims, nullptr) &&
        dims.x && dims.y) {
        chain->texWidth = dims.x;
        chain->texHeight = dims.y;
    } else {
        LogMsg(2, "Could not get texture dimensions for shore texture.\n");
        chain->texWidth = chain->texHeight = SHORE_DEFAULT_TEXTURE;
    }
}

// Makes the material of one strip. The strip number becomes the texture transform index, and
// ShoreUpdate animates the strip under that same number, so the two must agree.
HGrMaterial ShoreMaterial(ShoreMap* map, const ShoreChain& chain, unsigned strip)
{
    HGrTexture texture = GrTextureCreateFromFile(chain.texture.c_str(), SHORE_TEXTURE_FLAGS);
    HGrMaterial material = nullptr;
    if (map->materialState) {
        // The texture modulated by the vertex colour, in one pass.
        const unsigned bufferOp = 7, stages = 2;
        const uint32_t inputs[2] = {0x23, 8};
        const HGrTexture textures[2] = {texture, nullptr};
        const unsigned colorOp[2] = {0x0D, 0x10};
        const unsigned alphaOp[2] = {0x0D, 0x0D};
        const uint32_t flags[2] = {SHORE_STAGE_WORD, 0};
        const int arrays[2] = {0, 0};
        const int coords[2] = {int(strip), -1};
        material =
            GrMaterialCreateMultiPass(1, &bufferOp, &stages, 2, inputs, textures, colorOp, alphaOp,
                                      flags, arrays, coords, SHORE_TEXTURE_FLAGS, SHORE_SORT);
        // The first call settles the choice for the whole map. The state starts at 1; it becomes 2
        // if the device accepts the material, and later calls go straight to the two-stage form.
        // Otherwise it becomes 0, and this same call goes on to the one-stage form below.
        if (map->materialState & 1) {
            map->materialState &= ~1u;
            if (material && GrDeviceValidateMaterial(nullptr, material)) {
                map->materialState |= 2;
            } else {
                HandleCloseSafe(material);
                material = nullptr;
                map->materialState &= ~2u;
            }
        }
    }
    if (!map->materialState) {
        const unsigned op = GR_TEXOP_BLEND_ALPHA;
        const uint32_t flags = SHORE_STAGE_WORD;
        const int array = 0, transform = int(strip);
        material = GrMaterialCreate(1, &texture, &op, &flags, &array, &transform,
                                    SHORE_TEXTURE_FLAGS, SHORE_SORT);
    }
    // Closed only here because either form of the material may need the texture.
    HandleCloseSafe(texture);
    return material;
}

// Rebuilds one cell: picks the chains whose boxes overlap it, makes a geoset and material for each
// strip, and joins them in one model plus a duplicate for the second wave. The cell must lie in
// the current window, since its slot is worked out from that.
void ShoreCellBuild(CShore* shore, int row, int column)
{
    ShoreMap* map = &shore->map;
    ShoreCell* cell = ShoreCellAt(map, row, column);
    const float cellRect[4] = {map->rect[0] + SHORE_CELL_UNITS * float(column),
                               map->rect[1] + SHORE_CELL_UNITS * float(row),
                               map->rect[0] + SHORE_CELL_UNITS * float(column + 1),
                               map->rect[1] + SHORE_CELL_UNITS * float(row + 1)};
    map->scratch.clear();
    for (const ShoreChain& chain : shore->chains)
        if (std::max(chain.bounds[0], cellRect[0]) < std::min(chain.bounds[2], cellRect[2]) &&
            std::max(chain.bounds[1], cellRect[1]) < std::min(chain.bounds[3], cellRect[3]))
            map->scratch.push_back(&chain);
    ShoreCellRelease(cell);
    ++map->builds;
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    for (const ShoreChain* found : map->scratch) {
        // The scratch list holds const pointers, but ShoreTextureSize writes the size into the
        // chain. The chains belong to the non-const shore, so the cast is legal.
        ShoreChain* chain = const_cast<ShoreChain*>(found);
        ShoreTextureSize(chain);
        const unsigned size[2] = {chain->texWidth, chain->texHeight};
        HGrGeoset geoset =
            ShoreBuildStrip(cellRect, unsigned(chain->points.size()), chain->points.data(),
                            chain->height, chain->loop, size, chain->alpha);
        // A chain's box can overlap the cell although none of its segments starts there.
        if (!geoset)
            continue;
        // The strip number is the count of strips kept so far, not the chain's index. If the
        // second of three chains yields nothing, the third becomes strip 1 and its frequency lands
        // in frequencies[1].
        HGrMaterial material = ShoreMaterial(map, *chain, unsigned(geosets.size()));
        if (!material) {
            HandleClose(geoset);
            continue;
        }
        // The three lists grow together, so an index means the same strip in each of them.
        geosets.push_back(geoset);
        materials.push_back(material);
        cell->frequencies.push_back(chain->frequency);
    }
    if (!geosets.empty()) {
        cell->modelA = GrModelCreate(unsigned(geosets.size()), geosets.data(), materials.data(),
                                     nullptr, nullptr);
        if (cell->modelA) {
            cell->modelB = GrModelDuplicate(cell->modelA);
            GrTransformPush(GR_TRANSFORM_WORLD);
            // The vertices are already in map coordinates, so the identity places them;
            // ShoreUpdate later sets the transform again with the water's lift.
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(cell->modelA, 0);
            if (cell->modelB)
                GrModelSetTransform(cell->modelB, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        } else {
            // Without a model the cell has to look empty, with no frequencies left over.
            cell->frequencies.clear();
        }
    }
    for (HGrGeoset geoset : geosets)
        HandleClose(geoset);
    for (HGrMaterial material : materials)
        HandleClose(material);
}

bool ShoreWindowHas(const int window[4], int row, int column)
{
    return column >= window[0] && column < window[2] && row >= window[1] && row < window[3];
}

// The normal at point a: the normalised sum of the perpendiculars of the
// segments from a - r to a + r - 1.
CVec2 ShoreNormalAt(unsigned count, const CVec2* points, bool loop, int a)
{
    // The last segment of a loop asks for point number count, which is point 0 again.
    if (loop)
        a = int(unsigned(a) % count);
    ASSERT_MSG(loop || unsigned(a) < count, "loop || index < pointCount");
    // With r = 2 four segments count, with r = 1 only the two that meet at the point. In a loop of
    // four points, four segments would be the whole loop, whose perpendiculars add up to zero and
    // give no direction.
    const int r = loop && count < 8 ? 1 : 2;
    CVec2 sum = {0, 0};
    for (int s = a - r; s <= a + r - 1; ++s) {
        int i = s, j = s + 1;
        if (loop) {
            // The remainder of a negative number is negative in C++, so count is added before the
            // second remainder: for s = -1 and 10 points, -1 + 10 = 9.
            i = ((i % int(count)) + int(count)) % int(count);
            j = (i + 1) % int(count);
        } else if (i < 0 || j >= int(count)) {
            // Near the ends of an open chain the missing segments are left out; point 0 uses the
            // segments starting at 0 and 1.
            continue;
        }
        // The perpendicular is (-dy, dx), so a segment from (0, 0) to (10, 0) adds (0, 10). It is
        // not normalised before adding, so longer segments weigh more.
        sum.x += -(points[j].y - points[i].y);
        sum.y += points[j].x - points[i].x;
    }
    CVec2 out;
    MathNormalize2(&out, &sum);
    return out;
}

} // namespace

void ShoreMapInit(ShoreMap* map, const float mapRect[4])
{
    std::copy(mapRect, mapRect + 4, map->rect);
    // The camera starts outside the map, one map width below x0 and one map height above y1.
    // ShoreMapSetCamera clamps the eye into the map, so its first call sees a new cell and builds
    // the window. For a map from 0 to 6144 on both axes the start is (-6144, 12288).
    map->camera[0] = 2 * mapRect[0] - mapRect[2];
    map->camera[1] = 2 * mapRect[3] - mapRect[1];
    map->camera[2] = 0;
    map->cellsX = MathRoundToInt((mapRect[2] - mapRect[0]) / SHORE_CELL_UNITS);
    map->cellsY = MathRoundToInt((mapRect[3] - mapRect[1]) / SHORE_CELL_UNITS);
    std::fill(map->window, map->window + 4, 0);
}

void ShoreMapRelease(ShoreMap* map)
{
    for (ShoreCell& cell : map->cells)
        ShoreCellRelease(&cell);
    std::fill(map->window, map->window + 4, 0);
}

ShoreCell* ShoreMapGetCell(ShoreMap* map, int row, int column)
{
    return ShoreWindowHas(map->window, row, column) ? ShoreCellAt(map, row, column) : nullptr;
}

// Moves the window in steps: leave early if the cell or the window is unchanged, carry over the
// cells in both windows, release those that drop out, then build those that are new.
void ShoreMapSetCamera(CShore* shore, const float eye[3])
{
    ShoreMap* map = &shore->map;
    const float x = std::clamp(eye[0], map->rect[0], map->rect[2]);
    const float y = std::clamp(eye[1], map->rect[1], map->rect[3]);
    if (x == map->camera[0] && y == map->camera[1])
        return;
    auto cellOf = [map](float cx, float cy, int* column, int* row) {
        *column = int(std::floor((cx - map->rect[0]) / SHORE_CELL_UNITS));
        *row = int(std::floor((cy - map->rect[1]) / SHORE_CELL_UNITS));
    };
    int oldColumn, oldRow, column, row;
    cellOf(map->camera[0], map->camera[1], &oldColumn, &oldRow);
    cellOf(x, y, &column, &row);
    map->camera[0] = x;
    map->camera[1] = y;
    map->camera[2] = eye[2];
    if (column == oldColumn && row == oldRow)
        return;
    // The upper bounds are exclusive, so away from the edges there are ten cells a side: column 12
    // gives 7 to 17, that is five cells before the camera's and four after. Column 2 is cut to 0
    // to 7.
    const int next[4] = {std::max(0, column - SHORE_WINDOW_REACH),
                         std::max(0, row - SHORE_WINDOW_REACH),
                         std::min(map->cellsX, column + SHORE_WINDOW_REACH),
                         std::min(map->cellsY, row + SHORE_WINDOW_REACH)};
    int* current = map->window;
    // On a map no more than five cells wide and high, the window stays the same wherever the
    // camera goes.
    if (std::equal(next, next + 4, current))
        return;
    // Cells of the current window that stay keep their models, moved to
    // their index in the new window; the others are released.
    ShoreCell kept[SHORE_GRID_DIMS * SHORE_GRID_DIMS];
    // This loop needs map->window to be the old one still, because ShoreCellAt counts from it,
    // while kept is indexed from the new corner. If the window's first column goes from 7 to 8, a
    // cell in column 9 moves from offset 2 to offset 1.
    for (int r = current[1]; r < current[3]; ++r)
        for (int c = current[0]; c < current[2]; ++c) {
            ShoreCell* cell = ShoreCellAt(map, r, c);
            if (ShoreWindowHas(next, r, c))
                kept[unsigned(r - next[1]) * SHORE_GRID_DIMS + unsigned(c - next[0])] =
                    std::move(*cell);
            else
                ShoreCellRelease(cell);
            *cell = ShoreCell();
        }
    // Saved before the window is overwritten, since the last loop needs it to tell new cells from
    // kept ones.
    const int old[4] = {current[0], current[1], current[2], current[3]};
    std::copy(next, next + 4, current);
    // Each slot is overwritten, so those that received no kept cell end up empty.
    for (unsigned i = 0; i < SHORE_GRID_DIMS * SHORE_GRID_DIMS; ++i)
        map->cells[i] = std::move(kept[i]);
    // Runs after the window and the slots are updated because ShoreCellBuild finds its slot
    // through them. A step of one column within a large map builds ten cells.
    for (int r = next[1]; r < next[3]; ++r)
        for (int c = next[0]; c < next[2]; ++c)
            if (!ShoreWindowHas(old, r, c))
                ShoreCellBuild(shore, r, c);
}

void ShoreMapGetVisible(ShoreMap* map, TArray<HGrModel>* models)
{
    map->visible.SetCount(0);
    const uint32_t* end = nullptr;
    const uint32_t* bits = MapVisGetLevel(MAP_VIS_NORMAL, SHORE_VIS_LEVEL, &end);
    const unsigned rowWords = MapVisLevelRowWords(SHORE_VIS_LEVEL);
    const int chunkTiles = int(MAP_CHUNK_SIZE);
    // Finds the camera's column and row in the vis grid's terms. The row counts down from the
    // map's upper y edge, the opposite way to the window's rows, hence the flip from i to cellsY -
    // 1 - i below.
    const int cc = int(std::floor((map->camera[0] - map->rect[0]) / SHORE_TILE_UNITS)) / chunkTiles;
    const int cr = int(std::floor((map->rect[3] - map->camera[1]) / SHORE_TILE_UNITS)) / chunkTiles;
    for (int i = map->window[3] - 1; i >= map->window[1]; --i) {
        const int bitRow = (map->cellsY - 1 - i) - (cr - int(CAMERA_CHUNK_Y));
        for (int j = map->window[0]; j < map->window[2]; ++j) {
            // The grid is laid out around the camera: the camera's own column falls on bit
            // CAMERA_CHUNK_X, and a cell two columns further on falls two bits later.
            const int bit = j - (cc - int(CAMERA_CHUNK_X));
            if (!bits || bitRow < 0 || bit < 0 || unsigned(bit) >= rowWords * 32)
                continue;
            // With two words a row, bit 37 is bit 5 of the row's second word. Columns are checked
            // against the row's width above, and rows past the bottom are caught by the comparison
            // with end.
            const uint32_t* word = bits + size_t(bitRow) * rowWords + unsigned(bit) / 32;
            if (word >= end || !(*word & (1u << (unsigned(bit) % 32))))
                continue;
            const ShoreCell* cell = ShoreCellAt(map, i, j);
            if (cell->modelA)
                map->visible.Push(cell->modelA);
            if (cell->modelB)
                map->visible.Push(cell->modelB);
        }
    }
    if (map->visible.Count())
        models->Append(map->visible.Ptr(), map->visible.Count());
}

// Walks the chain and emits the quads of the segments that start in the cell. Points are shared as
// pairs of vertices, outer then inner, so an even index is an outer corner and the next one its
// inner partner.
bool ShoreBuildStripVertices(const float cellRect[4], unsigned count, const CVec2* points,
                             float height, bool loop, const unsigned textureSize[2], float alpha,
                             std::vector<ShoreVertex>* vertices, std::vector<uint16_t>* indices)
{
    ASSERT_MSG(points, "points");
    ASSERT_MSG(count >= 2, "pointCount >= 2");
    vertices->clear();
    indices->clear();
    // The strip's width follows from the texture's height: 128 texels give about 109.7 units.
    const float width = float(textureSize[1]) * SHORE_TILE_UNITS / SHORE_TEXELS_PER_TILE;
    const float inner = height - 1.0f, outer = inner * 0.5f;
    const uint32_t a = uint32_t(std::floor(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    const uint32_t white = 0x00FFFFFFu;
    auto inside = [cellRect](const CVec2& p) {
        return cellRect[0] <= p.x && p.x < cellRect[2] && cellRect[1] <= p.y && p.y < cellRect[3];
    };
    auto push = [&](unsigned index, const CVec2& n, float u) {
        const CVec2& p = points[index];
        // An open chain fades out at both ends, so its end points get alpha 0 on the inner edge as
        // well. The outer edge has alpha 0 everywhere.
        const bool end = !loop && (index == 0 || index == count - 1);
        vertices->push_back({p.x + width * n.x, p.y + width * n.y, outer, white, u, 1.0f});
        vertices->push_back({p.x, p.y, inner, white | (end ? 0 : a << 24), u, 0.0f});
    };
    const unsigned segments = loop ? count : count - 1;
    float u = 0;
    // The last quad waits for its far pair, pushed with the next point.
    bool open = false;
    for (unsigned i = 0; i < segments; ++i) {
        const CVec2& p = points[i];
        const unsigned next = (i + 1) % count;
        ASSERT_MSG(i + 1 < count || loop, "(i + 1 < pointCount) || loop");
        const CVec2& q = points[next];
        const float dx = q.x - p.x, dy = q.y - p.y;
        const float length = MathFastSqrt(dx * dx + dy * dy);
        // The test includes the lower edges and leaves out the upper ones, so a point on a border
        // belongs to one cell and its segment is not drawn twice. Segments passed over still
        // advance u, which keeps the texture continuous from cell to cell.
        if (!inside(p)) {
            u += length / SHORE_TILE_UNITS * SHORE_TEXELS_PER_TILE / float(textureSize[0]);
            continue;
        }
        // The normal is taken from the whole chain, not just the part in this cell, so strips on
        // both sides of a border meet at the same corners.
        const CVec2 n = ShoreNormalAt(count, points, loop, int(i));
        // A strip is a list of quads of 16-bit indices: where they run out,
        // the open quad is closed with this point's pair and the strip ends.
        if (vertices->size() + 4 > 0xFFFF) {
            if (open)
                push(i, n, u);
            break;
        }
        push(i, n, u);
        // A segment of 96 units on a texture 128 texels wide advances u by 112 / 128 = 0.875.
        u += length / SHORE_TILE_UNITS * SHORE_TEXELS_PER_TILE / float(textureSize[0]);
        const uint16_t b = uint16_t(vertices->size() - 2);
        // The near pair is b and b + 1, the far pair b + 2 and b + 3, so b = 4 gives 4, 7, 5 and
        // 4, 6, 7. The far pair does not exist yet: either the next point pushes it or the closing
        // step below does.
        indices->insert(indices->end(),
                        {b, uint16_t(b + 3), uint16_t(b + 1), b, uint16_t(b + 2), uint16_t(b + 3)});
        // The quad is closed here if no segment follows or the next one starts outside the cell.
        // At the end of a loop this pushes point 0 a second time, with the u reached by then, so
        // the texture does not run backwards to 0.
        open = !(i == segments - 1 || !inside(q));
        if (!open)
            push(next, ShoreNormalAt(count, points, loop, int(i + 1)), u);
    }
    if (vertices->empty())
        return false;
    // Where the normals of a quad's two points differ much (a sharp turn),
    // its outer corners can cross over: such a quad's second triangle turns
    // the other way round than a straight strip's (whose outer edge lies to
    // the left of the chain's way), and its outer corners are swapped.
    for (size_t q = 0; q + 6 <= indices->size(); q += 6) {
        const unsigned b = (*indices)[q];
        ShoreVertex* v = vertices->data();
        // Takes the cross product of the outer edge and the far edge, both from corner b + 2. For
        // a straight quad with outer corners (0, 5) and (10, 5) and far inner corner (10, 0) it is
        // (-10)(-5) - 0 = 50, so nothing changes; with the outer corners exchanged it is -50 and
        // they are swapped. Neighbouring quads share a pair, so the next quad is tested with the
        // swapped corners.
        const float ax = v[b].x - v[b + 2].x, ay = v[b].y - v[b + 2].y;
        const float bx = v[b + 3].x - v[b + 2].x, by = v[b + 3].y - v[b + 2].y;
        if (ax * by - ay * bx < 0)
            std::swap(v[b], v[b + 2]);
    }
    return true;
}

// Null means the chain has no segment starting in the cell, and ShoreCellBuild then passes over
// it. Otherwise the caller owns the geoset and has to close it.
HGrGeoset ShoreBuildStrip(const float cellRect[4], unsigned count, const CVec2* points,
                          float height, bool loop, const unsigned textureSize[2], float alpha)
{
    std::vector<ShoreVertex> vertices;
    std::vector<uint16_t> indices;
    if (!ShoreBuildStripVertices(cellRect, count, points, height, loop, textureSize, alpha,
                                 &vertices, &indices))
        return nullptr;
    return GrGeosetCreate(unsigned(vertices.size()), SHORE_VERTEX_FORMAT, vertices.data(),
                          unsigned(indices.size()), indices.data(), 0);
}
