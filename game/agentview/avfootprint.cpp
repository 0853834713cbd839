// Footprints and visited spots. A footprint is a textured quad at the foot,
// turned along the facing and cut along the terrain's cells and diagonals so
// that every piece lies flat on one triangle. Footprints live per map chunk
// in a vertex ring; the least recently used chunk goes when too many exist.
#include "game/agentview/avfootprint.h"

#include "base/rtl/file.h"
#include "base/rtl/rtlrandom.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avmgr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

namespace {

// BuildPlanes divides by this to find the terrain cells under a footprint and multiplies by it to
// place the cutting planes, so it must equal the terrain's own grid pitch.
const float CELL = 96.0f;
// A vertex this close to a plane counts as lying on it and goes to both pieces of the cut.
const float EPSILON = 1e-8f;
// Up is negative z here, so Ground subtracts this to raise the print above the terrain.
const float LIFT = 1.0f;
const float HALF_LENGTH = 7.0f;
const float HALF_WIDTH = 3.5f;
// This is compared with a squared distance, so the spacing is 3 units.
const float MIN_SPACING_SQ = 9.0f;
// One over the square root of two makes the normal of a diagonal plane unit length, so its
// distances compare with EPSILON like those of the axis planes.
const float DIAGONAL = 0.70710677f;
const uint32_t TEXTURE_PLAIN = 87548;
const uint32_t TEXTURE_FLAGS = 16;
const unsigned MATERIAL_TEXOP = 14;
const uint32_t MATERIAL_TEXFLAGS = 384;
const uint32_t MATERIAL_FLAGS = 64;
const unsigned MATERIAL_SORT = 4;
const unsigned MODEL_SORT = 2;
const unsigned VERTEX_FLOATS = 5;
// The top bit keeps a mark non-zero even when both of its packed offsets are 0, because 0 means an
// unvisited cell.
const uint32_t VISITED_MARKED = 0x8000;
const float VISITED_SPACING_SQ = VISITED_CELL_SIZE * VISITED_CELL_SIZE;

// ChunkUpload copies vertices as a flat run of VERTEX_FLOATS floats each, so a field added here
// must change that count and the vertex format too.
struct Vertex
{
    float x, y, z, u, v;
};

// The footprints of one map chunk.
struct Chunk
{
    int32_t x = 0, y = 0;
    HGrDynaset dynaset = nullptr;
    HGrModel model = nullptr;
    std::deque<std::pair<unsigned, unsigned>> ages; // (indices, vertices), oldest first
    // This is used only in ring mode, where freeSlots plus the vertices counted in ages equals
    // vertexCount. The free slots start at writePos.
    unsigned freeSlots = 0;
    float zMin = 0, zMax = 0;
    // It grows until the chunk turns into a ring and stays fixed from then on, as the length at
    // which writePos wraps.
    unsigned vertexCount = 0;
    unsigned writePos = 0;
    bool ring = false;
    Vertex vertices[FOOTPRINT_CHUNK_VERTICES];
    // Triangles are stored in the order of ages, so the oldest footprint's indices are at the
    // front.
    std::vector<uint16_t> indices;
    // The chunk's own position in s_fp.lru lets Touch and ChunkDestroy work without a search.
    std::list<Chunk*>::iterator lru;
};

// A convex loop of indices into s_fp.vertices. AvFootprintAdd's fan triangulation relies on the
// convexity, which cutting by planes preserves.
struct Polygon
{
    std::vector<unsigned> vertices;
};

struct AvFootprintState
{
    bool ready = false;
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    float rect[4] = {};
    // The map and the lru list hold the same set of chunks, and ChunkDestroy removes a chunk from
    // both before deleting it.
    std::unordered_map<uint64_t, Chunk*> chunks;
    std::list<Chunk*> lru; // least recently used first
    // The last accepted foot position is one value for the whole view, not one for each agent.
    float last[2] = {1e30f, 1e30f};
    // Scratch of the footprint being built.
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<std::array<float, 4>> planes;
    std::vector<Polygon> polygons, cut;
    std::vector<uint16_t> slots;
    // Visited spots.
    std::vector<uint16_t> visited;
    unsigned visitedWidth = 0, visitedHeight = 0;
    float visitedOrigin[2] = {};
    float visitedEnd[2] = {};
};

AvFootprintState s_fp;

// Both halves go through uint32_t because a negative y would otherwise sign-extend over the x
// half. For example, x = 1 and y = -1 give 0x00000001FFFFFFFF.
uint64_t ChunkKey(int32_t x, int32_t y)
{
    return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
}

float Ground(float x, float y)
{
    return MapGetAltitude({x, y, 0, nullptr}, 0) - LIFT;
}

// The list and map entries are erased while the chunk's iterator and coordinates can still be
// read. Any pointer to the chunk is dead afterwards.
void ChunkDestroy(Chunk* chunk)
{
    HandleCloseSafe(chunk->model);
    HandleCloseSafe(chunk->dynaset);
    s_fp.lru.erase(chunk->lru);
    s_fp.chunks.erase(ChunkKey(chunk->x, chunk->y));
    delete chunk;
}

// Returns the chunk at these chunk coordinates, creating it if needed. At the limit, the front of
// the lru list is destroyed first, so a call may invalidate another chunk's pointer. A chunk that
// is found keeps its place in the list, so the caller has to Touch it.
Chunk* ChunkObtain(int32_t x, int32_t y)
{
    auto it = s_fp.chunks.find(ChunkKey(x, y));
    if (it != s_fp.chunks.end())
        return it->second;
    if (s_fp.chunks.size() >= FOOTPRINT_CHUNKS_MAX)
        ChunkDestroy(s_fp.lru.front());
    Chunk* chunk = new Chunk;
    chunk->x = x;
    chunk->y = y;
    // The inverted range lets the first footprint's min and max set both bounds.
    chunk->zMin = 1e30f;
    chunk->zMax = -1e30f;
    chunk->dynaset = GrDynasetCreate(GR_FVF_POSITION_TEX1, 0);
    // A chunk without a dynaset or model is still registered. ChunkUpload and AvFootprintCollect
    // test for the null handles.
    if (chunk->dynaset && s_fp.material) {
        HGrGeoset geoset = IGrGeometryHandle(chunk->dynaset);
        chunk->model = GrModelCreate(1, &geoset, &s_fp.material, nullptr, nullptr);
        if (chunk->model) {
            GrModelSetSort(chunk->model, MODEL_SORT);
            // The vertices are already in world coordinates, so the model gets an identity
            // transform. The push and pop preserve the caller's world matrix.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(chunk->model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    chunk->lru = s_fp.lru.insert(s_fp.lru.end(), chunk);
    s_fp.chunks.emplace(ChunkKey(x, y), chunk);
    return chunk;
}

// Moves the chunk to the most recently used end. Splicing within the list keeps chunk->lru valid.
void Touch(Chunk* chunk)
{
    s_fp.lru.splice(s_fp.lru.end(), s_fp.lru, chunk->lru);
}

// Cuts every polygon of the list by the plane a x + b y + d = 0; new vertices
// at the crossings sit on the ground.
void CutByPlane(const std::array<float, 4>& plane)
{
    s_fp.cut.clear();
    for (Polygon& polygon : s_fp.polygons) {
        const unsigned n = unsigned(polygon.vertices.size());
        bool front = false, back = false;
        float distances[64];
        // The distances array has 64 entries, so a larger polygon is passed on uncut.
        if (n > 64) {
            s_fp.cut.push_back(std::move(polygon));
            continue;
        }
        for (unsigned i = 0; i < n; ++i) {
            const Vertex& v = s_fp.vertices[polygon.vertices[i]];
            distances[i] = plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3];
            front |= distances[i] > EPSILON;
            back |= distances[i] < -EPSILON;
        }
        // A polygon that lies on one side, or only touches the plane, passes through whole, so
        // planes that miss the footprint do no harm.
        if (!front || !back) {
            s_fp.cut.push_back(std::move(polygon));
            continue;
        }
        Polygon a, b;
        for (unsigned i = 0; i < n; ++i) {
            const unsigned j = (i + 1) % n;
            const float d0 = distances[i], d1 = distances[j];
            const unsigned vi = polygon.vertices[i];
            if (d0 > EPSILON) {
                a.vertices.push_back(vi);
            } else if (d0 < -EPSILON) {
                b.vertices.push_back(vi);
            } else {
                a.vertices.push_back(vi);
                b.vertices.push_back(vi);
            }
            // Only a strict change of side needs a new vertex, since one on the plane has already
            // gone to both pieces.
            if ((d0 > EPSILON && d1 < -EPSILON) || (d0 < -EPSILON && d1 > EPSILON)) {
                // The fraction of the edge at which the distance reaches zero: d0 = 3 and d1 = -1
                // give t = 0.75.
                const float t = d0 / (d0 - d1);
                const Vertex p = s_fp.vertices[vi], q = s_fp.vertices[polygon.vertices[j]];
                Vertex m;
                m.x = p.x + t * (q.x - p.x);
                m.y = p.y + t * (q.y - p.y);
                // The height is sampled rather than interpolated, so the print bends with the
                // terrain along the cut. The texture coordinates are interpolated to keep the
                // picture continuous.
                m.z = Ground(m.x, m.y);
                m.u = p.u + t * (q.u - p.u);
                m.v = p.v + t * (q.v - p.v);
                const unsigned index = unsigned(s_fp.vertices.size());
                s_fp.vertices.push_back(m);
                a.vertices.push_back(index);
                b.vertices.push_back(index);
            }
        }
        s_fp.cut.push_back(std::move(a));
        s_fp.cut.push_back(std::move(b));
    }
    // The result becomes the input of the next plane, and the old list is kept as scratch to be
    // cleared by the next call.
    s_fp.polygons.swap(s_fp.cut);
}

// Collects the planes that can separate terrain triangles under the corners' bounding box. For a
// box from (90, 10) to (100, 20), x0 = 0, x1 = 2, y0 = 0 and y1 = 1, which gives three x lines,
// two y lines and the diagonals -2 to 1, nine planes in all.
void BuildPlanes(const Vertex corners[4])
{
    float lo[2] = {corners[0].x, corners[0].y}, hi[2] = {lo[0], lo[1]};
    for (unsigned i = 1; i < 4; ++i) {
        lo[0] = std::min(lo[0], corners[i].x);
        lo[1] = std::min(lo[1], corners[i].y);
        hi[0] = std::max(hi[0], corners[i].x);
        hi[1] = std::max(hi[1], corners[i].y);
    }
    const int32_t x0 = int32_t(std::floor(lo[0] / CELL)), x1 = int32_t(std::ceil(hi[0] / CELL));
    const int32_t y0 = int32_t(std::floor(lo[1] / CELL)), y1 = int32_t(std::ceil(hi[1] / CELL));
    s_fp.planes.clear();
    auto diagonal = [](int32_t m) {
        // y - x = m cells.
        s_fp.planes.push_back({-DIAGONAL, DIAGONAL, 0, -DIAGONAL * float(m) * CELL});
    };
    // A box inside a single cell crosses no grid line, so that cell's own diagonal is enough.
    if (x1 - x0 > 1 || y1 - y0 > 1) {
        for (int32_t k = x0; k <= x1; ++k)
            s_fp.planes.push_back({1, 0, 0, -float(k) * CELL});
        for (int32_t j = y0; j <= y1; ++j)
            s_fp.planes.push_back({0, 1, 0, -float(j) * CELL});
        for (int32_t m = y0 - x1; m <= y1 - x0; ++m)
            diagonal(m);
    } else {
        diagonal(y0 - x0);
    }
}

// Writes the footprint's vertices and indices into the chunk.
void ChunkWrite(Chunk* chunk)
{
    const unsigned count = unsigned(s_fp.vertices.size());
    const unsigned indexCount = unsigned(s_fp.indices.size());
    // The first footprint that would overflow the array switches the chunk to a ring for good.
    // With writePos at the end and no free slots, the write below must drop the oldest footprints
    // and then wrap to slot 0.
    if (!chunk->ring && chunk->vertexCount + count > FOOTPRINT_CHUNK_VERTICES) {
        chunk->ring = true;
        chunk->writePos = chunk->vertexCount;
        chunk->freeSlots = 0;
    }
    // Maps each vertex of the footprint to its place in the chunk. Slots are 16 bits wide, so
    // FOOTPRINT_CHUNK_VERTICES may not exceed 65536.
    s_fp.slots.resize(count);
    if (!chunk->ring) {
        for (unsigned i = 0; i < count; ++i) {
            chunk->vertices[chunk->vertexCount + i] = s_fp.vertices[i];
            s_fp.slots[i] = uint16_t(chunk->vertexCount + i);
        }
        chunk->vertexCount += count;
    } else {
        unsigned dropIndices = 0;
        // Whole footprints are dropped, oldest first, until the new one fits. If 6 slots are
        // needed and the oldest two hold 4 and 5 vertices, both go and 3 slots stay free.
        while (chunk->freeSlots < count && !chunk->ages.empty()) {
            dropIndices += chunk->ages.front().first;
            chunk->freeSlots += chunk->ages.front().second;
            chunk->ages.pop_front();
        }
        // The ring's length may be less than FOOTPRINT_CHUNK_VERTICES, so a footprint can pass the
        // caller's size check and still not fit. By now ages is empty, so the remaining indices
        // all belong to dropped footprints and are cleared.
        if (chunk->freeSlots < count) {
            AvLog(2, "footprint of %u vertices does not fit its chunk", count);
            chunk->indices.clear();
            return;
        }
        for (unsigned i = 0; i < count; ++i) {
            if (chunk->writePos >= chunk->vertexCount)
                chunk->writePos = 0;
            chunk->vertices[chunk->writePos] = s_fp.vertices[i];
            s_fp.slots[i] = uint16_t(chunk->writePos++);
        }
        // The dropped footprints' triangles must go because their slots are being reused. They
        // form the front of the list, as indices are appended in the order of ages.
        chunk->indices.erase(chunk->indices.begin(), chunk->indices.begin() + dropIndices);
        chunk->freeSlots -= count;
    }
    for (uint16_t index : s_fp.indices)
        chunk->indices.push_back(s_fp.slots[index]);
    // These counts are what a later call uses to drop this footprint, so they must match exactly
    // what was written above.
    chunk->ages.emplace_back(indexCount, count);
}

// Sends the whole chunk to the dynaset after each change. The bounds are the chunk's square in x
// and y with the gathered z range, so zMin and zMax must be updated before this call.
void ChunkUpload(Chunk* chunk)
{
    if (!chunk->dynaset)
        return;
    if (void* out = GrDynasetLockVertices(chunk->dynaset, chunk->vertexCount))
        std::copy_n(&chunk->vertices[0].x, chunk->vertexCount * VERTEX_FLOATS,
                    static_cast<float*>(out));
    const float x = float(chunk->x) * FOOTPRINT_CHUNK_SIZE, y = float(chunk->y) * FOOTPRINT_CHUNK_SIZE;
    GrDynasetUnlockVertices(chunk->dynaset, GrVec3{x, y, chunk->zMin},
                            GrVec3{x + FOOTPRINT_CHUNK_SIZE, y + FOOTPRINT_CHUNK_SIZE, chunk->zMax});
    GrDynasetSetIndices(chunk->dynaset, unsigned(chunk->indices.size()), chunk->indices.data());
}

// A pure lookup, which neither creates a chunk nor changes the eviction order.
const Chunk* FindChunk(int32_t x, int32_t y)
{
    auto it = s_fp.chunks.find(ChunkKey(x, y));
    return it == s_fp.chunks.end() ? nullptr : it->second;
}

} // namespace

// Loads the material and sizes the visited grid from the map's rectangle, so the map has to exist
// first; without one, ready stays false and no footprints are added. The handles are overwritten,
// so a repeated call belongs after AvFootprintShutdown.
void AvFootprintInit()
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(TEXTURE_PLAIN, name);
    // Footprints use the plain one-layer material on every device.
    s_fp.texture = GrTextureCreateFromFile(name, TEXTURE_FLAGS);
    const unsigned op = MATERIAL_TEXOP;
    const uint32_t flags = MATERIAL_TEXFLAGS;
    const int array = -1, transform = -1;
    // Without a texture there is no material, and AvFootprintAdd then returns early.
    if (s_fp.texture)
        s_fp.material = GrMaterialCreate(1, &s_fp.texture, &op, &flags, &array, &transform,
                                         MATERIAL_FLAGS, MATERIAL_SORT);
    s_fp.planes.reserve(16);
    s_fp.polygons.reserve(16);
    s_fp.cut.reserve(16);
    // A position this far away makes the first footprint pass the spacing test.
    s_fp.last[0] = s_fp.last[1] = 1e30f;
    s_fp.visited.clear();
    s_fp.visitedWidth = s_fp.visitedHeight = 0;
    if (MapIsCreated()) {
        MapGetRect(s_fp.rect);
        const float w = (s_fp.rect[2] - s_fp.rect[0]) / VISITED_CELL_SIZE;
        const float h = (s_fp.rect[3] - s_fp.rect[1]) / VISITED_CELL_SIZE;
        // The range is checked before the conversion to unsigned and also bounds the size of the
        // grid.
        if (w >= 0 && h >= 0 && w < 65536 && h < 65536) {
            // The extra column covers a partial cell at the far edge: a width of 10.5 cells gives
            // 11 columns.
            s_fp.visitedWidth = unsigned(w) + 1;
            s_fp.visitedHeight = unsigned(h) + 1;
            s_fp.visited.assign(size_t(s_fp.visitedWidth) * s_fp.visitedHeight, 0);
            s_fp.visitedOrigin[0] = s_fp.rect[0];
            s_fp.visitedOrigin[1] = s_fp.rect[1];
            s_fp.visitedEnd[0] = s_fp.rect[2];
            s_fp.visitedEnd[1] = s_fp.rect[3];
        }
    }
    s_fp.ready = MapIsCreated();
}

// Chunks go first, so their models and dynasets are closed before the material and texture. Each
// ChunkDestroy removes the front entry, which ends the loop.
void AvFootprintShutdown()
{
    while (!s_fp.lru.empty())
        ChunkDestroy(s_fp.lru.front());
    HandleCloseSafe(s_fp.material);
    HandleCloseSafe(s_fp.texture);
    s_fp.material = nullptr;
    s_fp.texture = nullptr;
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<Vertex>().swap(s_fp.vertices);
    std::vector<uint16_t>().swap(s_fp.indices);
    std::vector<std::array<float, 4>>().swap(s_fp.planes);
    std::vector<Polygon>().swap(s_fp.polygons);
    std::vector<Polygon>().swap(s_fp.cut);
    std::vector<uint16_t>().swap(s_fp.visited);
    s_fp.visitedWidth = s_fp.visitedHeight = 0;
    s_fp.ready = false;
}

// Pushes the models of the eye's chunk and its eight neighbours as duplicated handles, one
// reference for each entry. Touching them keeps the chunks near the eye from being evicted first,
// even when models is null.
void AvFootprintCollect(TArray<HGrModel>* models)
{
    const float* eye = ManagerGetEye();
    // Rounding down matters for negative coordinates: a plain cast would put -0.1 in chunk 0
    // instead of chunk -1.
    const int32_t cx = int32_t(std::floor(eye[0] / FOOTPRINT_CHUNK_SIZE));
    const int32_t cy = int32_t(std::floor(eye[1] / FOOTPRINT_CHUNK_SIZE));
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            auto it = s_fp.chunks.find(ChunkKey(cx + dx, cy + dy));
            if (it == s_fp.chunks.end())
                continue;
            Touch(it->second);
            if (it->second->model && models)
                models->Push(HandleDuplicate(it->second->model));
        }
}

// Builds a ground quad around the foot, cuts it with BuildPlanes and CutByPlane, turns the pieces
// into triangles and hands them to ChunkWrite and ChunkUpload through the s_fp scratch. A
// footprint that fails one of the early tests is silently skipped.
void AvFootprintAdd(const float agentPoint[3], uint32_t plane, const float foot[3],
                    const float facing[2], float scale, uint32_t kind)
{
    if (!s_fp.ready || kind > 3)
        return;
    const float length = HALF_LENGTH * scale, width = HALF_WIDTH * scale;
    const float px = foot[0], py = foot[1];
    // The negated form also rejects a NaN position or scale, since comparisons with NaN are false.
    if (!(px - s_fp.rect[0] >= length && s_fp.rect[2] - px >= length &&
          py - s_fp.rect[1] >= length && s_fp.rect[3] - py >= length))
        return;
    if (!s_fp.material)
        return;
    const float dx = px - s_fp.last[0], dy = py - s_fp.last[1];
    if (dx * dx + dy * dy < MIN_SPACING_SQ)
        return;
    // The position is stored before the plane and surface tests, so a step rejected by those still
    // counts for the spacing.
    s_fp.last[0] = px;
    s_fp.last[1] = py;
    if (plane != 0)
        return;
    const PathPoint at = {agentPoint[0], agentPoint[1], 0, nullptr};
    const unsigned surface = MapGetSurfaceType(at);
    if (surface == 8 || surface == 12 || surface == 28 || surface == 40)
        return;
    // Selects the upper (0) or lower (1) half of the texture by surface type.
    const unsigned row = (surface == 24 || surface == 44 || surface == 48) ? 0 : 1;

    Chunk* chunk = ChunkObtain(int32_t(std::floor(px / FOOTPRINT_CHUNK_SIZE)),
                               int32_t(std::floor(py / FOOTPRINT_CHUNK_SIZE)));
    // ChunkObtain leaves an existing chunk where it was in the list, so it is marked as recently
    // used here.
    Touch(chunk);

    // The tangent frame on the ground.
    CVec3 n = {0, 0, -1};
    MapGetGroundNormal(at, 0, &n);
    const float fx = facing[0], fy = facing[1];
    // f = n x (facing x n)
    const float cx = fy * n.z, cy = -fx * n.z, cz = fx * n.y - fy * n.x;
    CVec3 f = {n.y * cz - n.z * cy, n.z * cx - n.x * cz, n.x * cy - n.y * cx};
    float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    // The projected facing vanishes when the facing is zero or parallel to the normal, and the x
    // axis then stands in to avoid dividing by zero.
    if (!(fl > 0)) {
        f = {1, 0, 0};
        fl = 1;
    }
    f = {f.x / fl, f.y / fl, f.z / fl};
    // The sideways half-axis is n x f. On flat ground with facing (1, 0) and scale 1 it is (0,
    // -3.5, 0), which puts corner 0 at (+7, +3.5) from the foot.
    CVec3 s = {(n.y * f.z - n.z * f.y) * width, (n.z * f.x - n.x * f.z) * width,
               (n.x * f.y - n.y * f.x) * width};
    const CVec3 g = {f.x * length, f.y * length, f.z * length};

    // Kinds 0 and 1 use the right half of the texture and 2 and 3 the left, with a random pick of
    // two quarter-width images. Odd kinds are mirrored by the swap: kind 1 with the random bit set
    // runs from 1.0 to 0.75.
    float u0 = (kind < 2 ? 0.5f : 0.0f) + ((RandGet() & 1) ? 0.25f : 0.0f);
    float u1 = u0 + 0.25f;
    if (kind == 1 || kind == 3)
        std::swap(u0, u1);
    const float vl = row == 0 ? 0.0f : 0.5f, vh = row == 0 ? 0.5f : 1.0f;

    s_fp.vertices.clear();
    s_fp.indices.clear();
    const float sx[4] = {-1, 1, 1, -1}, gx[4] = {1, 1, -1, -1};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {vl, vl, vh, vh};
    Vertex corners[4];
    for (unsigned i = 0; i < 4; ++i) {
        Vertex& c = corners[i];
        c.x = px + sx[i] * s.x + gx[i] * g.x;
        c.y = py + sx[i] * s.y + gx[i] * g.y;
        c.z = Ground(c.x, c.y);
        c.u = us[i];
        c.v = vs[i];
        s_fp.vertices.push_back(c);
    }
    s_fp.polygons.clear();
    s_fp.polygons.push_back(Polygon{{0, 1, 2, 3}});
    BuildPlanes(corners);
    for (const auto& p : s_fp.planes)
        CutByPlane(p);

    // Keep only the vertices the pieces use, in order of first use.
    std::vector<int32_t> remap(s_fp.vertices.size(), -1);
    std::vector<Vertex> used;
    for (const Polygon& polygon : s_fp.polygons) {
        if (polygon.vertices.size() < 3)
            continue;
        for (unsigned v : polygon.vertices)
            if (remap[v] < 0) {
                remap[v] = int32_t(used.size());
                used.push_back(s_fp.vertices[v]);
            }
        // A fan around the first vertex: five corners give the triangles 0-1-2, 0-2-3 and 0-3-4.
        for (unsigned i = 1; i + 1 < polygon.vertices.size(); ++i)
            for (unsigned v : {polygon.vertices[0], polygon.vertices[i], polygon.vertices[i + 1]})
                s_fp.indices.push_back(uint16_t(remap[v]));
    }
    if (used.empty() || used.size() > FOOTPRINT_CHUNK_VERTICES)
        return;
    s_fp.vertices.swap(used);
    ChunkWrite(chunk);
    // The range only widens and does not shrink when old footprints are dropped, so the bounds may
    // be larger than what is drawn.
    chunk->zMin = std::min(chunk->zMin, foot[2] - 7.0f);
    chunk->zMax = std::max(chunk->zMax, foot[2] + 7.0f);
    ChunkUpload(chunk);
}

// Records a spot in its grid cell unless the cell already has one or another mark lies within one
// cell size. The first mark in a cell is kept.
void AvVisitedMark(float x, float y)
{
    if (s_fp.visited.empty())
        return;
    if (!(x >= s_fp.visitedOrigin[0] && x < s_fp.visitedEnd[0] && y >= s_fp.visitedOrigin[1] &&
          y < s_fp.visitedEnd[1]))
        return;
    const float fx = (x - s_fp.visitedOrigin[0]) / VISITED_CELL_SIZE;
    const float fy = (y - s_fp.visitedOrigin[1]) / VISITED_CELL_SIZE;
    const unsigned column = unsigned(fx), row = unsigned(fy);
    if (column >= s_fp.visitedWidth || row >= s_fp.visitedHeight)
        return;
    uint16_t& cell = s_fp.visited[size_t(row) * s_fp.visitedWidth + column];
    if (cell)
        return;
    // The position inside the cell is stored in steps of 1/63, six bits for each axis. With fx =
    // 4.5 and fy = 2.25, ox is 31 and oy is 15, so the cell becomes 0x8000 + 15 * 64 + 31 = 33759.
    const unsigned ox = unsigned(63.0f * (fx - float(column)));
    const unsigned oy = unsigned(63.0f * (fy - float(row)));
    // Adjacent cells are enough, because a mark two cells away is at least the required spacing
    // off. The conditional start keeps the unsigned index from wrapping below zero.
    for (unsigned r = row ? row - 1 : 0; r <= row + 1 && r < s_fp.visitedHeight; ++r)
        for (unsigned c = column ? column - 1 : 0; c <= column + 1 && c < s_fp.visitedWidth; ++c) {
            const uint16_t mark = s_fp.visited[size_t(r) * s_fp.visitedWidth + c];
            if (!mark)
                continue;
            const float mx = s_fp.visitedOrigin[0] +
                             (float(c) + float(mark & 63) / 63.0f) * VISITED_CELL_SIZE;
            const float my = s_fp.visitedOrigin[1] +
                             (float(r) + float((mark >> 6) & 63) / 63.0f) * VISITED_CELL_SIZE;
            if ((mx - x) * (mx - x) + (my - y) * (my - y) < VISITED_SPACING_SQ)
                return;
        }
    cell = uint16_t(VISITED_MARKED + oy * 64 + ox);
}

// The grid is row by row, in the format AvVisitedMark writes. The pointer refers to live storage
// and is invalid after the next init or shutdown; it is null when there is no grid.
const uint16_t* AvFootprintGetVisitedGrid(unsigned* width, unsigned* height)
{
    *width = s_fp.visitedWidth;
    *height = s_fp.visitedHeight;
    return s_fp.visited.empty() ? nullptr : s_fp.visited.data();
}

unsigned AvFootprintChunkCount()
{
    return unsigned(s_fp.chunks.size());
}

// The index counts from the least recently used chunk, so the same index can mean another chunk
// after a footprint is added or AvFootprintCollect runs.
bool AvFootprintGetChunk(unsigned index, AvFootprintChunkInfo* info)
{
    if (index >= s_fp.lru.size())
        return false;
    auto it = s_fp.lru.begin();
    std::advance(it, index);
    const Chunk* chunk = *it;
    *info = {chunk->x, chunk->y, chunk->vertexCount, unsigned(chunk->indices.size()),
             unsigned(chunk->ages.size())};
    return true;
}

// Hands out pointers into the chunk itself, five floats for each vertex. They must not be kept
// across a later AvFootprintAdd, which may rewrite the data, grow the index list or evict the
// chunk.
bool AvFootprintGetChunkData(int32_t x, int32_t y, const float** vertices, unsigned* vertexCount,
                             const uint16_t** indices, unsigned* indexCount)
{
    const Chunk* chunk = FindChunk(x, y);
    if (!chunk)
        return false;
    *vertices = &chunk->vertices[0].x;
    *vertexCount = chunk->vertexCount;
    *indices = chunk->indices.data();
    *indexCount = unsigned(chunk->indices.size());
    return true;
}
