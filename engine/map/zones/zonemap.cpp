// Zone map: each level keeps a window of populated cells around the camera.
// When the camera moves, the cells that leave a window are released and
// the cells that enter it populated, coarsest level first so that the
// clearance test finds the coarser placements. Placements fade with
// distance, and tall ones that hide the camera's target fade for occlusion.
#include "engine/map/zones/zonesint.h"

#include "engine/gr/grgeom.h"
#include "engine/map/mapvis.h"

#include <algorithm>
#include <cmath>

namespace {

// Side of a level-0 cell in world units. The side doubles with each level, which is why a camera
// cell is shifted right by the level to find its cell there.
const float ZONE_CELL0 = 96.0f;
const int32_t ZONE_JUMP_CELLS = 32;
// Cameras beyond this many units are held here (cells stay within int range).
const float ZONE_CAMERA_LIMIT = 1.0e8f;
const float ZONE_FADE_MIN_HEIGHT = 36.0f;
const float ZONE_FADE_FLOOR = 0.2f;
// Timer value set once a placement is fully opaque again. It must run down before the next
// occlusion fade begins, so a brief block has no visible effect.
const float ZONE_FADE_DELAY = 1.5f;
const float ZONE_FADE_RETURN = 0.5f;

// Rounds towards minus infinity, where plain division would merge the blocks on both sides of
// zero: -1 / 4 gives -1 and -5 / 4 gives -2. The divisor must be positive.
int32_t FloorDiv(int32_t v, int32_t d)
{
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

// A NaN or infinite coordinate counts as 0. The clamp comes before the cast because converting an
// out-of-range float to int32_t is undefined.
int32_t CameraCell(float v)
{
    if (!std::isfinite(v))
        v = 0;
    v = std::clamp(v, -ZONE_CAMERA_LIMIT, ZONE_CAMERA_LIMIT);
    return int32_t(std::floor(v / ZONE_CELL0));
}

// Rectangles are {x0, y0, x1, y1} with the upper edges excluded, so an all-zero one contains no
// cell.
bool Inside(const int32_t r[4], int32_t x, int32_t y)
{
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// Measured on the ground plane; height differences do not affect fading.
float DistanceToCamera(const CZones* zones, const ZonePlacement* p)
{
    float dx = p->position[0] - zones->m_camera[0], dy = p->position[1] - zones->m_camera[1];
    return std::sqrt(dx * dx + dy * dy);
}

// Fade start of a placement: the layer's, raised to the model's fade
// distance when that is finite and larger.
float FadeStart(const ZonePlacement* p)
{
    float f = p->layer->fadeStart;
    float model = p->layer->fadeDistances[p->modelIndex];
    if (std::isfinite(model) && model > f)
        f = model;
    return f;
}

// Testing r first keeps the division valid even if f is not below r: reaching it means f < d < r.
// With f = 5000 and r = 7000, a distance of 6500 gives 500 / 2000 = 0.25.
float DistanceOpacity(float d, float f, float r)
{
    if (d >= r)
        return 0;
    if (d > f)
        return std::clamp((r - d) / (r - f), 0.0f, 1.0f);
    return 1;
}

// Whether a cell of the visibility grid's level is set in each pass.
struct ZoneVisLevel
{
    // Indexed by pass, 0 for direct view and 1 for the water. ZoneVisTest reads a null pointer as
    // nothing seen, and end marks the first word that must not be read.
    const uint32_t* bits[2];
    const uint32_t* end[2];
    unsigned rowWords;
    int32_t cells, ox, oy;
};

ZoneVisLevel ZoneVisGet(unsigned visLevel, int originX, int originY)
{
    ZoneVisLevel v;
    ASSERT_MSG(visLevel < MAP_VIS_MIP_LEVELS, "visLevel < MAP_VIS_MIP_LEVELS");
    v.bits[0] = MapVisGetLevel(MAP_VIS_NORMAL, visLevel, &v.end[0]);
    v.bits[1] = MapVisGetLevel(MAP_VIS_REFLECT, visLevel, &v.end[1]);
    v.rowWords = MapVisLevelRowWords(visLevel);
    v.cells = int32_t(MAP_CX >> visLevel);
    // The grid's origin is in 96-unit cells (a multiple of 32, so the shift
    // is exact); a bit of the grid's level k covers 2^(k + 1) of them.
    v.ox = originX >> (visLevel + 1);
    v.oy = originY >> (visLevel + 1);
    return v;
}

// Bit 0: seen directly; bit 1: seen in the water.
unsigned ZoneVisTest(const ZoneVisLevel& v, int32_t gx, int32_t gy)
{
    gx -= v.ox;
    gy -= v.oy;
    if (gx < 0 || gy < 0 || gx >= v.cells || gy >= v.cells)
        return 0;
    // Rows are packed into 32-bit words with the lowest bit first: column 37 is bit 5 of the row's
    // second word.
    const size_t word = size_t(gy) * v.rowWords + size_t(gx) / 32;
    const uint32_t mask = 1u << (gx % 32);
    unsigned out = 0;
    for (unsigned pass = 0; pass < 2; ++pass)
        if (v.bits[pass] && v.bits[pass] + word < v.end[pass] && (v.bits[pass][word] & mask))
            out |= 1u << pass;
    return out;
}

// The visible lists from the visibility grid: zone level L reads the grid's
// level L - 1, whose cells have the same side; level-0 clusters (blocks of
// 384 units) read the grid's level 1.
void BuildVisibleLists(CZones* zones)
{
    // The lists hold raw pointers to placements and clusters, so they are rebuilt from nothing
    // rather than patched.
    for (unsigned pass = 0; pass < 2; ++pass) {
        zones->m_visible[pass].clear();
        zones->m_visibleClusters[pass].clear();
    }
    int originX = 0, originY = 0;
    MapVisGetWindowOrigin(&originX, &originY);
    // Starts at 1 because level 0 is drawn as clusters, handled after this loop.
    for (unsigned level = 1; level < ZONE_LEVEL_COUNT; ++level) {
        const ZoneLevelInfo& info = zones->m_levels[level];
        const ZoneVisLevel vis = ZoneVisGet(level - 1, originX, originY);
        const int32_t* w = info.window;
        for (int32_t cy = w[1]; cy < w[3]; ++cy)
            for (int32_t cx = w[0]; cx < w[2]; ++cx) {
                const ZoneCellRef cell = ZoneMapGetCell(zones, level, cx, cy);
                if (!cell.count)
                    continue;
                // Grid rows run opposite to zone rows: the zone's top row, bounds[3] - 1, is grid
                // row 0.
                const unsigned seen =
                    ZoneVisTest(vis, cx - info.bounds[0], info.bounds[3] - 1 - cy);
                for (unsigned pass = 0; pass < 2; ++pass)
                    if (seen & (1u << pass))
                        for (unsigned i = 0; i < cell.count; ++i)
                            zones->m_visible[pass].push_back(&cell.placements[i]);
            }
    }
    const int32_t* w = zones->m_levels[0].window;
    if (!zones->m_cover.atlas || w[0] >= w[2] || w[1] >= w[3])
        return;
    const ZoneVisLevel vis = ZoneVisGet(1, originX, originY);
    // A level-0 cluster block is 4 cells wide, the same as a level-2 cell, so the level-2 bounds
    // convert block coordinates to grid ones.
    const int32_t* b2 = zones->m_levels[2].bounds;
    // Converts the cell window to the blocks it touches. Cells -4 up to but excluding 6 give
    // blocks -1 up to but excluding 2; taking the last cell before dividing avoids an extra block
    // when the edge is a multiple of 4.
    const int32_t bx0 = FloorDiv(w[0], 4), by0 = FloorDiv(w[1], 4);
    const int32_t bx1 = FloorDiv(w[2] - 1, 4) + 1, by1 = FloorDiv(w[3] - 1, 4) + 1;
    for (int32_t by = by0; by < by1; ++by)
        for (int32_t bx = bx0; bx < bx1; ++bx) {
            ZoneCluster* cluster = ZoneMapGetCluster(zones, bx, by);
            if (!cluster || !cluster->model)
                continue;
            const unsigned seen = ZoneVisTest(vis, bx - b2[0], b2[3] - 1 - by);
            for (unsigned pass = 0; pass < 2; ++pass)
                if (seen & (1u << pass))
                    zones->m_visibleClusters[pass].push_back(cluster);
        }
}

} // namespace

// Starts with empty windows and the camera one map size outside the map, beyond its low x and high
// y edges. The side, radius and bounds of the levels and m_rect must be set beforehand.
void ZoneMapInit(CZones* zones)
{
    const float* m = zones->m_rect;
    zones->m_camera[0] = m[0] - (m[2] - m[0]);
    zones->m_camera[1] = m[3] + (m[3] - m[1]);
    zones->m_camera[2] = 0;
    for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        ZoneLevelInfo& info = zones->m_levels[level];
        // One cell less than the window's radius, since the camera can stand anywhere in its cell.
        // With radius 8 the window runs from x - 8 to x + 7, so at the right edge of cell x only 7
        // cells lie ahead.
        info.visibleRadius = info.side * float(info.radius - 1);
        for (int32_t& v : info.window)
            v = 0;
    }
    ZoneMapInitStore(zones);
}

// Moves a level's window to centre on cell (x, y), clipped to the level's bounds. Cells in both
// the old and new windows keep their placements.
void ZoneMapMoveWindow(CZones* zones, unsigned level, int32_t x, int32_t y)
{
    ZoneLevelInfo& info = zones->m_levels[level];
    const int32_t r = info.radius;
    int32_t next[4] = {std::max(x - r, info.bounds[0]), std::max(y - r, info.bounds[1]),
                       std::min(x + r, info.bounds[2]), std::min(y + r, info.bounds[3])};
    // Empty windows are stored as zeros, so two of them compare equal and the cell loops skip
    // them.
    if (next[0] >= next[2] || next[1] >= next[3])
        next[0] = next[1] = next[2] = next[3] = 0;
    int32_t* old = info.window;
    if (std::equal(next, next + 4, old))
        return;
    // Cells leaving the window, then cells entering it, row by row from
    // the lowest.
    for (int32_t cy = old[1]; cy < old[3]; ++cy)
        for (int32_t cx = old[0]; cx < old[2]; ++cx)
            if (!Inside(next, cx, cy)) {
                const int32_t cell[4] = {cx, cy, cx + 1, cy + 1};
                ZoneMapReleaseRect(zones, level, cell);
            }
    for (int32_t cy = next[1]; cy < next[3]; ++cy)
        for (int32_t cx = next[0]; cx < next[2]; ++cx)
            if (!Inside(old, cx, cy))
                ZonesPopulateCell(zones, level, cx, cy);
    // This and the loops above need the former window, and old points at info.window itself, so
    // the copy below has to come last.
    if (level == 0)
        ZoneMapMoveClusters(zones, old, next);
    std::copy(next, next + 4, old);
    // The visible lists may still point at released placements. This flag makes ZonesRender draw
    // nothing until ZonesUpdate has rebuilt them.
    zones->m_propsInvalid = true;
}

void ZonesUpdate(CZones* zones, const float camera[3], const float target[3])
{
    ASSERT_MSG(zones, "zones");
    bool dirty = false;
    if (camera[0] != zones->m_camera[0] || camera[1] != zones->m_camera[1]) {
        // The previous camera cells must be read before the new camera is copied over them.
        const int32_t ox = CameraCell(zones->m_camera[0]), oy = CameraCell(zones->m_camera[1]);
        const int32_t cx = CameraCell(camera[0]), cy = CameraCell(camera[1]);
        std::copy(camera, camera + 3, zones->m_camera);
        dirty = true;
        const bool jump = std::abs(int64_t(cx) - ox) > ZONE_JUMP_CELLS ||
                          std::abs(int64_t(cy) - oy) > ZONE_JUMP_CELLS;
        // Level 0 is left for last. A level moves when the camera enters another of its cells:
        // going from cell 5 to 6 changes level 1 (2 to 3) but not level 2 (1 and 1). A jump moves
        // them all.
        for (unsigned level = ZONE_LEVEL_COUNT - 1; level >= 1; --level)
            if (jump || (cx >> level) != (ox >> level) || (cy >> level) != (oy >> level))
                ZoneMapMoveWindow(zones, level, cx >> level, cy >> level);
        // Level 0 moves in steps of 4 cells, matching the cluster blocks: cell 7 centres it on 4,
        // and cell -1 on -4.
        if (jump || FloorDiv(cx, 4) != FloorDiv(ox, 4) || FloorDiv(cy, 4) != FloorDiv(oy, 4))
            ZoneMapMoveWindow(zones, 0, FloorDiv(cx, 4) * 4, FloorDiv(cy, 4) * 4);
    }
    // The target is taken whether or not the camera moved: a camera that
    // moves every frame would otherwise keep a stale target.
    if (target[0] != zones->m_target[0] || target[1] != zones->m_target[1] ||
        target[2] != zones->m_target[2]) {
        std::copy(target, target + 3, zones->m_target);
        dirty = true;
    }
    // Runs after the window moves, so that the lists point at current placements. The flag covers
    // changes made while camera and target stood still.
    if (dirty || zones->m_propsInvalid) {
        BuildVisibleLists(zones);
        zones->m_propsInvalid = false;
    }
    if (dirty) {
        float d[3] = {zones->m_target[0] - zones->m_camera[0],
                      zones->m_target[1] - zones->m_camera[1],
                      zones->m_target[2] - zones->m_camera[2]};
        float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        zones->m_targetDistance = length;
        // With the camera exactly on the target the direction becomes zero instead of dividing by
        // zero.
        for (unsigned i = 0; i < 3; ++i)
            zones->m_direction[i] = length > 0 ? d[i] / length : 0;
    }
}

void ZonesEnableFade(CZones* zones, bool on)
{
    // Switches occlusion fading alone; distance fading goes on. Once off, placements already faded
    // for occlusion return to full opacity through ZoneMapUpdateOpacity.
    zones->m_fadeEnabled = on;
}

// Gives a placement the opacity its distance calls for, without regard to occlusion, so one
// entering at the far edge starts near 0 rather than popping in.
float ZoneMapInitialOpacity(CZones* zones, const ZonePlacement* placement)
{
    ASSERT_MSG(placement->mipLevel > 0, "level > 0");
    const float r = zones->m_levels[placement->mipLevel].visibleRadius;
    return DistanceOpacity(DistanceToCamera(zones, placement), FadeStart(placement), r);
}

// Cheap test made before the costly model sweep: does the ground line from camera to target cross
// the circle of the layer's radius around the placement? Levels below 2, unresolved records,
// noFade models and heights up to 36 are ruled out first.
bool ZoneMapMayBlock(CZones* zones, const ZonePlacement* placement)
{
    if (!zones->m_fadeEnabled || placement->mipLevel < 2)
        return false;
    const auto* model =
        static_cast<const ZoneModel*>(placement->layer->records[placement->modelIndex]);
    if (!model || model->noFade || !(model->height > ZONE_FADE_MIN_HEIGHT))
        return false;
    CCircle circle = {{placement->position[0], placement->position[1]}, placement->layer->radius};
    CVec2 origin = {zones->m_camera[0], zones->m_camera[1]};
    CVec2 dir = {zones->m_target[0] - zones->m_camera[0], zones->m_target[1] - zones->m_camera[1]};
    float t1, t2;
    return MathIntersectSegmentCircle(circle, origin, dir, &t1, &t2);
}

// Beyond the fade start the distance alone sets the opacity and the timer is left as it is.
// Nearer, levels 0 and 1 are opaque and coarser levels follow the occlusion timer.
void ZoneMapUpdateOpacity(CZones* zones, ZonePlacement* placement, float elapsed, bool blocked)
{
    const float before = placement->opacity;
    const float r = zones->m_levels[placement->mipLevel].visibleRadius;
    const float f = FadeStart(placement);
    const float d = DistanceToCamera(zones, placement);
    if (d > f) {
        placement->opacity = DistanceOpacity(d, f, r);
    } else if (placement->mipLevel <= 1) {
        placement->opacity = 1;
    } else {
        blocked = blocked && ZoneMapMayBlock(zones, placement);
        if (blocked) {
            // While blocked, the timer runs out first, then opacity falls by 2 per unit of elapsed
            // to the floor: 1 to 0.2 takes 0.4.
            if (placement->fadeTimer > 0)
                placement->fadeTimer = std::max(placement->fadeTimer - elapsed, 0.0f);
            else if (placement->opacity > ZONE_FADE_FLOOR)
                placement->opacity = std::max(placement->opacity - 2 * elapsed, ZONE_FADE_FLOOR);
        } else if (placement->fadeTimer < ZONE_FADE_RETURN) {
            // Once unblocked, the timer must climb back to 0.5 before opacity recovers, so a short
            // gap in the blocking does not make the placement flicker.
            placement->fadeTimer = std::min(placement->fadeTimer + elapsed, ZONE_FADE_RETURN);
        } else if (placement->opacity < 1) {
            // Returns twice as fast as it fades: from 0.2 to 1 takes 0.2 of elapsed.
            placement->opacity += 4 * elapsed;
            if (placement->opacity >= 1) {
                placement->opacity = 1;
                placement->fadeTimer = ZONE_FADE_DELAY;
            }
        }
    }
    ASSERT_MSG(placement->opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERT_MSG(placement->opacity >= 0.0f, "prop->opacity >= 0.0f");
    // The model is told only of changes, as a byte: the floor of 0.2 becomes 51.
    if (placement->opacity != before && placement->model)
        ModelSetTargetAlpha(placement->model, uint8_t(MathRoundToInt(placement->opacity * 255)));
}

void ZonesRender(CZones* zones, unsigned pass, float elapsed, float wind, uint32_t frameStamp,
                 TArray<HGrModel>* models)
{
    ASSERT_MSG(zones, "zones");
    ASSERT_MSG(models, "models");
    if (zones->m_propsInvalid || pass > 1)
        return; // no update since the windows changed
    // Multipliers that let models advance by slightly different amounts in a frame. The starting
    // entry shifts with the frame stamp, so one placement does not keep the same multiplier.
    static const float s_steps[4] = {1.0f, 1.01f, 0.99f, 1.005f};
    unsigned stepIndex = (frameStamp + 1) % 4;
    for (ZonePlacement* p : zones->m_visible[pass]) {
        ASSERT_MSG(p->mipLevel > 0, "prop->mipLevel > 0");
        // The lists work by whole cells, so the direct pass still drops placements beyond the
        // visible radius. Skipping here leaves lastFrame alone, and the water pass can still
        // advance the animation.
        if (pass == 0) {
            float dx = p->position[0] - zones->m_camera[0];
            float dy = p->position[1] - zones->m_camera[1];
            if (std::sqrt(dx * dx + dy * dy) >= zones->m_levels[p->mipLevel].visibleRadius)
                continue;
        }
        float step = 0;
        // A placement drawn in both passes of a frame advances once; the second pass gets a step
        // of 0.
        if (p->lastFrame != frameStamp) {
            step = elapsed * s_steps[stepIndex];
            stepIndex = (stepIndex + 1) % 4;
        }
        if (p->model) {
            // ModelRender appends to the shared list, so entries from this index on belong to this
            // placement and are the ones swept.
            const unsigned first = models->Count();
            ModelRender(p->model, step, models, pass == 1 ? MODEL_DRAW_KEEP_DETAIL : 0);
            if (pass == 0) {
                bool blocked = false;
                if (ZoneMapMayBlock(zones, p)) {
                    const GrVec3 origin = {zones->m_camera[0], zones->m_camera[1],
                                           zones->m_camera[2]};
                    const GrVec3 dir = {zones->m_direction[0], zones->m_direction[1],
                                        zones->m_direction[2]};
                    for (unsigned i = first; i < models->Count() && !blocked; ++i) {
                        // Reset for each sweep because it is passed by pointer; it limits the test
                        // to the stretch between camera and target.
                        float distance = zones->m_targetDistance;
                        blocked = GrModelSweep((*models)[i], origin, dir, 0, &distance, 0);
                    }
                }
                // Uses the plain elapsed time, not the varied step, so fades last equally long for
                // all placements.
                ZoneMapUpdateOpacity(zones, p, elapsed, blocked);
            }
        }
        p->lastFrame = frameStamp;
    }
    for (ZoneCluster* cluster : zones->m_visibleClusters[pass]) {
        ZonesClusterUpdateOpacity(zones, cluster);
        if (cluster->flags & ZONE_CLUSTER_MULTITEXTURED)
            ZonesClusterSetLightTransform(cluster);
        // The opacity is refreshed just above, so a cluster that has faded out completely is
        // dropped in the same frame.
        if (cluster->opacity && cluster->model)
            models->Push(cluster->model);
    }
    ZonesAdvanceSway(zones, elapsed, wind);
}
