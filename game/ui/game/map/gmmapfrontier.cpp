// Frontier lines of the divided world: the influence field of the control
// points, its zero line traced with marching squares, and the band strips.
#include "game/ui/game/map/gmmapfrontier.h"
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmaphelp.h"

#include <algorithm>
#include <cmath>

namespace {

// The field as the map shows it: influence 1 at a control point, 1/26 at 500
// map pixels, none from 1,000 on; sampled every 25 pixels; a band is drawn
// where the other factions' influence passes 0.17, fully from 0.18.
const float FRONTIER_FALLOFF_A = 20.0f;
const float FRONTIER_FALLOFF_START = 500.0f;
// From here on a control point counts for nothing, which is why the raster needs to reach no
// further than this beyond the outermost points.
const float FRONTIER_FALLOFF_END = 1000.0f;
const float FRONTIER_RASTER_STEP = 25.0f;
const float FRONTIER_ALPHA_LOW = 0.17f;
const float FRONTIER_ALPHA_HIGH = 0.18f;
const float FRONTIER_TEXTURE_SCALE = 0.5f;
// Strips restart before their texture coordinate leaves +-1000.
const float FRONTIER_U_LIMIT = 1000.0f;
// A control point that moved by no more than this on both axes counts as unmoved, and the built
// models stay valid.
const float FRONTIER_POINT_EPSILON = 0.001f;

// The band material: the faction's texture by the vertex alpha in one pass,
// or a single layer where the device cannot draw that.
// The bit 0x100 of the stage flags has no name in the graphics layer.
const unsigned FRONTIER_BUFFER_OP = GR_TEXOP_BLEND_ALPHA;
const uint32_t FRONTIER_STAGE_INPUTS[2] = {35, 8};
const unsigned FRONTIER_COLOR_OPS[2] = {GR_TEXOP_LOAD, GR_TEXOP_KEEP};
const unsigned FRONTIER_ALPHA_OPS[2] = {GR_TEXOP_MODULATE, GR_TEXOP_MODULATE};
const uint32_t FRONTIER_STAGE_FLAGS[2] = {0x100, 0};
// One entry per stage: the first stage reads texture set 0, the second has no texture and so no
// set.
const int FRONTIER_TEX_SETS[2] = {0, -1};
const int FRONTIER_TEX_TRANSFORMS[2] = {-1, -1};
const uint32_t FRONTIER_MATERIAL_FLAGS = 0x10003E0;
const unsigned FRONTIER_SIMPLE_OP = GR_TEXOP_BLEND_ALPHA;
const uint32_t FRONTIER_SIMPLE_FLAGS =
    0x100 | GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_ALPHA_VERTEX;

// Colours of factions without a texture of their own.
RandLcg s_frontierColors;

// The factions of a world, in drawing order.
const uint32_t s_frontierFactions[2] = {0, 1};

// Other worlds get 0, so creation makes no faction records for them and MapFrontierFillModels
// returns no models. The count must not exceed the size of s_frontierFactions.
unsigned FrontierFactionCount(uint32_t world)
{
    return world == MAP_FACTION_WORLD ? 2 : 0;
}

uint32_t FrontierFactionFile(uint32_t faction)
{
    switch (faction) {
    case 0:
        return MAP_FILE_FRONTIER_FACTION0;
    case 1:
        return MAP_FILE_FRONTIER_FACTION1;
    default:
        ASSERT_MSG(false, "faction < 2");
        return 0;
    }
}

// A control point is its own faction's influence and the other influence for the rest, so a change
// to the field concerns each faction's line.
void FrontierMarkDirty(CMapFrontier* frontier)
{
    for (MapFrontierFaction* f = frontier->factions.Head(); f; f = frontier->factions.Next(f))
        f->dirty = 1;
}

// Finds the record or adds a new one. The table's records are freed in MapFrontierDestroy, so
// callers must not delete the result.
MapFrontierFaction* FrontierGetFaction(CMapFrontier* frontier, uint32_t faction)
{
    const THashKeyVal<uint32_t> key(faction);
    if (MapFrontierFaction* found = frontier->factions.Find(key))
        return found;
    auto* record = new MapFrontierFaction;
    record->faction = faction;
    frontier->factions.Add(record, key.GetHash());
    return record;
}

// Returns a material the caller has to close. The texture handle stays with the caller too.
HGrMaterial FrontierMakeMaterial(HGrTexture texture)
{
    const HGrTexture textures[2] = {texture, nullptr};
    const unsigned stageCount = 2;
    HGrMaterial material = GrMaterialCreateMultiPass(
        1, &FRONTIER_BUFFER_OP, &stageCount, 2, FRONTIER_STAGE_INPUTS, textures,
        FRONTIER_COLOR_OPS, FRONTIER_ALPHA_OPS, FRONTIER_STAGE_FLAGS, FRONTIER_TEX_SETS,
        FRONTIER_TEX_TRANSFORMS, FRONTIER_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    if (material && GrDeviceValidateMaterial(nullptr, material))
        return material;
    // The material may exist and still be refused by the device, so it is closed before the simple
    // one takes its place.
    HandleCloseSafe(material);
    const int texSet = 0, transform = -1;
    return GrMaterialCreate(1, &texture, &FRONTIER_SIMPLE_OP, &FRONTIER_SIMPLE_FLAGS, &texSet,
                            &transform, GR_MATERIAL_FLAGS_SCREEN, GR_SORT_DEFAULT);
}

// Makes the crossing at share t of the way from sample a to sample b: 0 is a, 1 is b. Direction
// and foreign influence are interpolated with the same t. The node belongs to
// frontier->intercepts; the chains merely link it, so dropping a chain does not free it.
MapIntercept* FrontierNewIntercept(CMapFrontier* frontier, float x, float y,
                                   const MapFrontierSample& a, const MapFrontierSample& b,
                                   float t)
{
    auto* node = new MapIntercept;
    node->x = x;
    node->y = y;
    node->dx = a.dx + (b.dx - a.dx) * t;
    node->dy = a.dy + (b.dy - a.dy) * t;
    node->other = a.other + (b.other - a.other) * t;
    frontier->intercepts.push_back(node);
    return node;
}

// Sets just the two links between the nodes. `after` must be a tail and `node` a head, or a
// neighbour would keep a link to a node that no longer points back.
void FrontierLinkAfter(MapIntercept* node, MapIntercept* after)
{
    after->next = node;
    node->prev = after;
}

// Moves B's chain node by node, starting at B, to the far side of `anchor`:
// walked backwards and appended after it (B a tail), or walked forwards and
// prepended before it (B a head); the chain ends up reversed.
void FrontierMoveReversed(MapIntercept* b, MapIntercept* anchor, bool after)
{
    for (MapIntercept* node = b; node;) {
        // The next step has to be read before the links are cleared. Example with `after`: the
        // chain p, q, b moved behind the tail l gives l, b, q, p.
        MapIntercept* step = after ? node->prev : node->next;
        node->next = nullptr;
        node->prev = nullptr;
        if (after)
            FrontierLinkAfter(node, anchor);
        else
            FrontierLinkAfter(anchor, node);
        anchor = node;
        node = step;
    }
}

// Joins the chains ending at the cell's bottom (B) and left (L) crossings.
void FrontierJoin(MapIntercept* b, MapIntercept* l)
{
    // Two tails cannot be linked directly, so one chain has to be reversed. They belong to
    // different chains, since a chain has one tail.
    if (b->IsTail() && l->IsTail()) {
        FrontierMoveReversed(b, l, true);
    } else if (b->IsTail()) {
        // A tail meets a head. If both are ends of the same chain, this link closes it into a
        // ring, which the later walks have to recognize.
        ASSERT_MSG(l->IsHead(), "targetHead->IsHead()");
        FrontierLinkAfter(l, b);
    } else if (l->IsTail()) {
        ASSERT_MSG(b->IsHead(), "targetHead->IsHead()");
        FrontierLinkAfter(b, l);
    } else {
        // Two heads: B's chain is reversed in front of L, and its former tail becomes the new
        // head. A hook stored earlier may therefore no longer be a head.
        FrontierMoveReversed(b, l, false);
    }
}

// Links one cell; *left and *bottom hold the pending ends on entry and the
// cell's right and top outputs on return.
void FrontierLinkCell(MapIntercept* right, MapIntercept* top, MapIntercept** left,
                      MapIntercept** bottom, std::vector<MapIntercept*>* chainHooks)
{
    // Linking overwrites links without looking at them, so the cell's new crossings have to arrive
    // free.
    ASSERT_MSG(!right || !right->IsLinked(), "!rightIntercept || !rightIntercept->IsLinked()");
    ASSERT_MSG(!top || !top->IsLinked(), "!topIntercept || !topIntercept->IsLinked()");
    MapIntercept* b = *bottom;
    MapIntercept* l = *left;
    MapIntercept* rightOut = nullptr;
    MapIntercept* topOut = nullptr;
    // A line that enters from below and from the left ends in this cell, so the two chains become
    // one. New crossings on the right and top then belong to another line and are linked further
    // down.
    if (b && l) {
        FrontierJoin(b, l);
    } else if (b || l) {
        MapIntercept* end = b ? b : l;
        // One line enters and leaves through the right edge if that is crossed, otherwise through
        // the top. With no crossing on either edge the chain stays open here.
        MapIntercept* n = right ? right : top;
        if (n) {
            if (end->IsTail())
                FrontierLinkAfter(n, end);
            else
                FrontierLinkAfter(end, n);
            (n == right ? rightOut : topOut) = n;
            (n == right ? right : top) = nullptr;
        }
    }
    // What is left starts a new chain. With both edges crossed the top one becomes the head, and
    // the hook remembers it so that the chain can be found after later joins.
    if (right || top) {
        if (right && top)
            FrontierLinkAfter(right, top);
        if (right)
            rightOut = right;
        if (top)
            topOut = top;
        chainHooks->push_back(top ? top : right);
    }
    *left = rightOut;
    *bottom = topOut;
}

// The node standing for a chain: its head, or the lowest-addressed member
// of a closed loop.
MapIntercept* FrontierChainRepresentative(MapIntercept* node)
{
    // Hooks of chains that were joined later lead to the same result, so duplicates can be
    // removed. In a ring there is no head, and the lowest address is a choice that does not depend
    // on the starting node.
    MapIntercept* lowest = node;
    for (MapIntercept* n = node->prev; n; n = n->prev) {
        // Back at the start, so the chain is a ring and each member has been compared.
        if (n == node)
            return lowest;
        lowest = std::min(lowest, n);
        if (n->IsHead())
            return n;
    }
    return node->IsHead() ? node : lowest;
}

// A crossing prepared for drawing: the point on the line, the offset to the band's outer edge, and
// the opacity from 0 to 255.
struct FrontierStripPoint
{
    float x, y, ox, oy;
    uint32_t alpha;
};

} // namespace

float MapFrontierInfluence(const CMapFrontier* frontier, float distance)
{
    // Compares squares with the cached endSquared, as FrontierEvaluatePoints does, so both cut off
    // at the same distance.
    if (distance * distance >= frontier->endSquared)
        return 0.0f;
    if (distance < frontier->falloffStartDistance)
        return 1.0f / (frontier->k * distance + 1.0f);
    // The straight part meets the curve without a step. With the map's values the slope is (1/26)
    // / 500, so at 750 pixels half of 1/26 is left, about 0.019.
    return frontier->endTimesSlope - distance * frontier->slope;
}

// Stores the settings together with the values derived from them. An unchanged call returns early
// and keeps the models; a real change marks each faction for rebuilding.
void MapFrontierSetFalloff(CMapFrontier* frontier, float a, float start, float end, float offset)
{
    // The slope below divides by end minus start, so the two must not be equal.
    ASSERT_MSG(start < end, "falloffStartDistance < falloffEndDistance");
    // This equals 1 / a: an a of 20 gives 0.05, and the influence at 500 pixels is 1 / (0.05 * 500
    // + 1) = 1/26.
    const float k = 0.5f / (a * 0.5f);
    if (std::fabs(k - frontier->k) <= 0.01f &&
        std::fabs(start - frontier->falloffStartDistance) <= 0.01f &&
        std::fabs(end - frontier->falloffEndDistance) <= 0.01f &&
        std::fabs(offset - frontier->d) <= 0.0001f)
        return;
    frontier->k = k;
    frontier->falloffStartDistance = start;
    frontier->falloffEndDistance = end;
    frontier->d = offset;
    frontier->endSquared = end * end;
    frontier->startInfluence = 1.0f / (start * k + 1.0f);
    frontier->slope = frontier->startInfluence / (end - start);
    frontier->endTimesSlope = end * frontier->slope;
    FrontierMarkDirty(frontier);
}

void MapFrontierSetRaster(CMapFrontier* frontier, float step, float alphaLow, float alphaHigh)
{
    // The step divides the raster's size in MapFrontierCalculateRasterBounds, so it has to be
    // positive. Halving it makes about four times as many samples.
    if (std::fabs(frontier->rasterStep - step) > 0.01f) {
        frontier->rasterStep = step;
        FrontierMarkDirty(frontier);
    }
    // The thresholds are stored as a pair. They change just the opacity of the strips, but that is
    // baked into the vertices, so the models have to be rebuilt as well.
    if (std::fabs(frontier->alphaLow - alphaLow) > 0.01f ||
        std::fabs(frontier->alphaHigh - alphaHigh) > 0.01f) {
        frontier->alphaLow = alphaLow;
        frontier->alphaHigh = alphaHigh;
        FrontierMarkDirty(frontier);
    }
}

// Sets up a complete frontier with starting values first, then the faction records, then the map's
// own settings and control points. The models are built later, on request.
CMapFrontier* MapFrontierCreate(uint32_t world)
{
    auto* frontier = new CMapFrontier;
    frontier->world = world;
    frontier->rasterStep = 100.0f;
    frontier->k = 0.0f; // so that the first falloff is stored
    MapFrontierSetFalloff(frontier, 1.0f, 0.0f, 1000.0f, 0.0f);
    for (unsigned i = 0; i < FrontierFactionCount(world); ++i) {
        const uint32_t faction = s_frontierFactions[i];
        HGrTexture texture = UiCtlArtTexture(FrontierFactionFile(faction));
        HGrMaterial material = FrontierMakeMaterial(texture);
        // The local handle was needed to build the material and is released whether or not that
        // succeeded.
        HandleCloseSafe(texture);
        MapFrontierFaction* record = FrontierGetFaction(frontier, faction);
        HandleCloseSafe(record->material);
        record->material = material;
        record->textureScale = FRONTIER_TEXTURE_SCALE;
        if (record->model)
            GrModelSetMaterialAll(record->model, material);
    }
    // Comes after the records exist: the change of k from 1 to 0.05 marks them dirty, so their
    // first model gets built.
    MapFrontierSetFalloff(frontier, FRONTIER_FALLOFF_A, FRONTIER_FALLOFF_START,
                          FRONTIER_FALLOFF_END, 0.0f);
    MapFrontierSetRaster(frontier, FRONTIER_RASTER_STEP, FRONTIER_ALPHA_LOW, FRONTIER_ALPHA_HIGH);
    MapFrontierRefreshControlPoints(frontier);
    return frontier;
}

// Accepts null. Handles are closed before their record is deleted, and each record leaves its
// table before it is freed, so the loops can keep asking for the head.
void MapFrontierDestroy(CMapFrontier* frontier)
{
    if (!frontier)
        return;
    MapFrontierFreeIntercepts(frontier);
    while (MapFrontierFaction* f = frontier->factions.Head()) {
        HandleCloseSafe(f->material);
        HandleCloseSafe(f->model);
        frontier->factions.Remove(f);
        delete f;
    }
    while (MapFrontierPoint* p = frontier->points.Head()) {
        frontier->points.Remove(p);
        delete p;
    }
    frontier->factions.Destroy();
    frontier->points.Destroy();
    delete frontier;
}

// Rereads the owners of the control points and nothing else. Materials and settings stay, and
// models are rebuilt only if a point changed.
void MapFrontierReset(CMapFrontier* frontier)
{
    MapFrontierRefreshControlPoints(frontier);
}

void MapFrontierRefreshControlPoints(CMapFrontier* frontier)
{
    if (frontier->world >= 6)
        return; // worlds without a mission list
    unsigned count = 0;
    const uint32_t* missions = ConstMissionGetWorldMissions(frontier->world, &count);
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t mission = missions[i];
        const ConstMissionClientData* row = ConstMissionGetClientData(mission);
        // A zero in either coordinate means the mission has no place on the map. It is skipped
        // without touching a point that may already be stored.
        if (!row->position[0] || !row->position[1])
            continue;
        // A location without a faction must lose its point, or its former owner would go on
        // pushing the line.
        const uint32_t faction = MapGetLocationFaction(mission);
        if (faction == MAP_FACTION_NONE)
            MapFrontierRemoveControlPoint(frontier, mission);
        else
            MapFrontierSetControlPoint(frontier, mission, faction, float(row->position[0]),
                                       -float(row->position[1]));
    }
}

// Adds or updates the point of one mission. Repeating the same values is cheap, because it returns
// before marking anything dirty.
void MapFrontierSetControlPoint(CMapFrontier* frontier, uint32_t mission, uint32_t faction, float x,
                                float y)
{
    const THashKeyVal<uint32_t> key(mission);
    MapFrontierPoint* point = frontier->points.Find(key);
    if (!point) {
        point = new MapFrontierPoint;
        point->mission = mission;
        point->faction = faction;
        point->x = x;
        point->y = y;
        frontier->points.Add(point, key.GetHash());
        FrontierMarkDirty(frontier);
        return;
    }
    if (point->faction == faction && std::fabs(point->x - x) <= FRONTIER_POINT_EPSILON &&
        std::fabs(point->y - y) <= FRONTIER_POINT_EPSILON)
        return;
    point->faction = faction;
    point->x = x;
    point->y = y;
    FrontierMarkDirty(frontier);
}

void MapFrontierRemoveControlPoint(CMapFrontier* frontier, uint32_t mission)
{
    MapFrontierPoint* point = frontier->points.Find(THashKeyVal<uint32_t>(mission));
    // A mission without a point is normal here, as the refresh calls this for each location that
    // has no faction.
    if (!point)
        return;
    frontier->points.Remove(point);
    delete point;
    FrontierMarkDirty(frontier);
}

// The field at (x, y) from the given control points (those out of reach
// add nothing, so any list that holds every point within reach, in table
// order, gives the same sums).
static MapFrontierSample FrontierEvaluatePoints(const CMapFrontier* frontier, uint32_t faction,
                                                float x, float y,
                                                const std::vector<const MapFrontierPoint*>& points)
{
    float ownSum = 0, otherSum = 0;
    float ownDx = 0, ownDy = 0, otherDx = 0, otherDy = 0;
    for (const MapFrontierPoint* c : points) {
        const float px = x - c->x, py = y - c->y;
        const float r2 = px * px + py * py;
        // Tested before the square root, which spares the costly part for points out of reach.
        if (r2 >= frontier->endSquared)
            continue;
        const float r = std::sqrt(r2);
        float w, g;
        if (r < frontier->falloffStartDistance) {
            w = 1.0f / (frontier->k * r + 1.0f);
            // The curve falls by k * w * w per pixel. Dividing by r as well lets g * px and g * py
            // give the two components directly.
            g = r > 0 ? frontier->k * w * w / r : 0.0f; // no direction at the point itself
        } else {
            w = frontier->endTimesSlope - r * frontier->slope;
            g = frontier->slope / r;
        }
        // Points of any faction but the given one add to the same foreign sum, so own and other
        // swap places when the line is computed for the opponent.
        if (c->faction == faction) {
            ownSum += w;
            ownDx += g * px;
            ownDy += g * py;
        } else {
            otherSum += w;
            otherDx += g * px;
            otherDy += g * py;
        }
    }
    // Squeezes each sum into the range from 0 to below 1, so many points cannot outgrow the scale.
    // Own 1 and other 0.25 give 0.5 - 0.2 = 0.3, less the offset d.
    const float ownScale = 1.0f / (ownSum + 1.0f), otherScale = 1.0f / (otherSum + 1.0f);
    MapFrontierSample sample;
    sample.value = (1.0f - ownScale) - (1.0f - otherScale) - frontier->d;
    // Points the way the value falls, away from the faction's own points. The strips normalize it,
    // so its length does not matter there.
    sample.dx = ownDx * ownScale - otherDx * otherScale;
    sample.dy = ownDy * ownScale - otherDy * otherScale;
    sample.other = otherSum;
    sample.own = ownSum;
    return sample;
}

// The control points within reach of a raster row (all when `all`).
static void FrontierRowPoints(const CMapFrontier* frontier, float y, bool all,
                              std::vector<const MapFrontierPoint*>* points)
{
    points->clear();
    const float reach = frontier->falloffEndDistance;
    for (const MapFrontierPoint* c = frontier->points.Head(); c; c = frontier->points.Next(c)) {
        // A point this far away in y alone is out of reach for the whole row. Written as a negated
        // test, it keeps a point whose distance is not a number.
        if (all || !(std::fabs(c->y - y) >= reach))
            points->push_back(c);
    }
}

MapFrontierSample MapFrontierEvaluate(const CMapFrontier* frontier, uint32_t faction, float x,
                                      float y)
{
    // Takes the full list because there is no row to share it with; the tracer builds a shorter
    // one per row.
    std::vector<const MapFrontierPoint*> points;
    FrontierRowPoints(frontier, y, true, &points);
    return FrontierEvaluatePoints(frontier, faction, x, y, points);
}

// A sample exactly on the line (two equal influences meeting on the raster)
// counts to the faction's side, or the line would vanish there; where no
// influence reaches the value stays 0 and makes no line.
static MapFrontierSample FrontierTie(MapFrontierSample sample)
{
    // Crossings need a strictly negative product, and a zero sample would give a product of 0 with
    // both neighbours.
    if (sample.value == 0 && (sample.own > 0 || sample.other > 0))
        sample.value = MAP_FRONTIER_TIE;
    return sample;
}

MapFrontierSample MapFrontierRasterSample(const CMapFrontier* frontier, uint32_t faction, float x,
                                          float y)
{
    // Gives the value the tracer uses at this place, with ties already decided;
    // MapFrontierEvaluate gives the plain field.
    return FrontierTie(MapFrontierEvaluate(frontier, faction, x, y));
}

// Fills the bounds with the box around the points, widened by the reach on each side. Without
// points, or with a size that is not finite, it returns false and the bounds stay zero.
bool MapFrontierCalculateRasterBounds(const CMapFrontier* frontier, MapRasterBounds* bounds)
{
    *bounds = MapRasterBounds{0, 0, 0, 0, 0, 0};
    const MapFrontierPoint* first = frontier->points.Head();
    if (!first)
        return false;
    float e = frontier->falloffEndDistance;
    if (std::isnan(e))
        e = 1000.0f;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const MapFrontierPoint* c = first; c; c = frontier->points.Next(c)) {
        ASSERT_MSG(!std::isnan(c->x) && !std::isnan(c->y), "!_isnan(position.x)");
        x0 = std::min(x0, c->x - e);
        y0 = std::min(y0, c->y - e);
        x1 = std::max(x1, c->x + e);
        y1 = std::max(y1, c->y + e);
    }
    const float width = x1 - x0, height = y1 - y0;
    if (!std::isfinite(width) || !std::isfinite(height)) {
        LOG_AT(2, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g", x0, x1, y0, y1, width,
               height);
        return false;
    }
    bounds->x0 = x0;
    bounds->y0 = y0;
    bounds->x1 = x1;
    bounds->y1 = y1;
    // Rounded up so that the raster covers the far edge. A single point with a reach of 1000 gives
    // a width of 2000, and at a step of 25 that makes 80 columns.
    bounds->columns = unsigned(std::ceil(width / frontier->rasterStep));
    bounds->rows = unsigned(std::ceil(height / frontier->rasterStep));
    return true;
}

// Samples the field row by row and links the crossings as it goes, holding one row of samples and
// one of pending ends. On return chainHooks has one node per chain, the head or a member of the
// ring; the nodes stay owned by the frontier.
void MapFrontierTraceChains(CMapFrontier* frontier, uint32_t faction, const MapRasterBounds& bounds,
                            std::vector<MapIntercept*>* chainHooks)
{
    ASSERT_MSG(chainHooks, "chainHooks");
    const float step = frontier->rasterStep;
    // Row j - 1 of the samples (entry 0 stands for column 0 and stays zero),
    // and the crossings each column's cell hands to the cell above.
    std::vector<MapFrontierSample> row(bounds.columns + 1, MapFrontierSample{});
    std::vector<MapIntercept*> pendingBottom(bounds.columns + 1, nullptr);
    std::vector<const MapFrontierPoint*> rowPoints;
    for (unsigned j = 1; j <= bounds.rows; ++j) {
        // Computed from the row number and not added up, so rounding errors do not grow along the
        // raster.
        const float y = bounds.y0 + float(j) * step;
        FrontierRowPoints(frontier, y, false, &rowPoints);
        // A row starts at the left border, so no chain may carry over from the end of the row
        // before.
        MapIntercept* pendingLeft = nullptr;
        for (unsigned i = 1; i <= bounds.columns; ++i) {
            const float x = bounds.x0 + float(i) * step;
            const MapFrontierSample p =
                FrontierTie(FrontierEvaluatePoints(frontier, faction, x, y, rowPoints));
            // row[i] still holds the row below, while row[i - 1] was replaced a moment ago and
            // belongs to this row. Both are references, so storing p has to wait until the cell is
            // finished.
            const MapFrontierSample& below = row[i];
            const MapFrontierSample& left = row[i - 1];
            MapIntercept* right = nullptr;
            MapIntercept* top = nullptr;
            if (below.value * p.value < 0) {
                // The share of the way from the lower sample to p where the value is 0. With -0.1
                // below and 0.3 at p, t is 0.1 / 0.4 = 0.25, and the crossing lies 0.75 * 25 =
                // 18.75 under p.
                const float t = -below.value / (p.value - below.value);
                right = FrontierNewIntercept(frontier, x, y - (1 - t) * step, below, p, t);
            }
            if (p.value * left.value < 0) {
                const float t = -left.value / (p.value - left.value);
                top = FrontierNewIntercept(frontier, x - (1 - t) * step, y, left, p, t);
            }
            // This cell's right crossing becomes the left one of the next column, and its top
            // crossing waits in pendingBottom[i] for the next row.
            FrontierLinkCell(right, top, &pendingLeft, &pendingBottom[i], chainHooks);
            row[i] = p;
        }
    }
    // Joins and reversals may have moved the heads since the hooks were taken, so each hook is
    // resolved now that linking is complete.
    for (MapIntercept*& hook : *chainHooks) {
        ASSERT_MSG(hook, "chainHook");
        hook = FrontierChainRepresentative(hook);
    }
    // Sorting by address brings equal hooks together for unique. Without it a chain made from two
    // joined ones would be drawn twice.
    std::sort(chainHooks->begin(), chainHooks->end());
    chainHooks->erase(std::unique(chainHooks->begin(), chainHooks->end()), chainHooks->end());
}

void MapFrontierBuildStrips(const CMapFrontier* frontier, const MapFrontierFaction& faction,
                            const std::vector<MapIntercept*>& chainHeads,
                            std::vector<std::vector<MapFrontierVertex>>* vertexSets,
                            std::vector<std::vector<uint16_t>>* indexSets)
{
    auto point = [frontier](const MapIntercept* n) {
        FrontierStripPoint p{n->x, n->y, 0, 0, 0};
        const float len = std::sqrt(n->dx * n->dx + n->dy * n->dy);
        // Without a direction the offsets stay 0 and the band has no width at this point.
        if (len > 0) {
            // The minus sign turns the falling direction around, so the band lies on the faction's
            // own side of the line.
            p.ox = -MAP_FRONTIER_BAND_WIDTH * n->dx / len;
            p.oy = -MAP_FRONTIER_BAND_WIDTH * n->dy / len;
        }
        // Opacity follows the foreign influence. A single foreign point reaches 0.18 at about 91
        // pixels and 0.17 at about 98, so the band fades out between them; 0.175 gives roughly
        // half, about 127.
        if (n->other <= frontier->alphaLow)
            p.alpha = 0;
        else if (n->other >= frontier->alphaHigh)
            p.alpha = 255;
        else
            p.alpha = uint32_t(
                std::floor((n->other - frontier->alphaLow) /
                           (frontier->alphaHigh - frontier->alphaLow) * 255.0f));
        return p;
    };
    std::vector<MapFrontierVertex>* vertices = nullptr;
    std::vector<uint16_t>* indices = nullptr;
    // Appends to the current vertex set, which must have been chosen before. The colour is white
    // with the opacity in the top byte; the second texture coordinate runs from 0 on the line to 1
    // at the outer edge.
    auto emit = [&vertices](const FrontierStripPoint& p, bool outer, float u) {
        const float x = outer ? p.x + p.ox : p.x, y = outer ? p.y + p.oy : p.y;
        vertices->push_back(
            MapFrontierVertex{x, y, 0.0f, p.alpha << 24 | 0xFFFFFF, u, outer ? 1.0f : 0.0f});
    };
    for (MapIntercept* head : chainHeads) {
        ASSERT_MSG(head, "*chainHeadPtr");
        float u = 0;
        bool newStrip = true;
        for (MapIntercept* a = head; a;) {
            MapIntercept* b = a->next;
            if (!b)
                break;
            // A u of 1010 continues as 10, a whole number of texture repeats lower, so the pattern
            // does not shift. The strip must restart, because the vertices already stored for this
            // point carry the old u.
            if (u > FRONTIER_U_LIMIT) {
                u -= FRONTIER_U_LIMIT;
                newStrip = true;
            } else if (u < -FRONTIER_U_LIMIT) {
                u += FRONTIER_U_LIMIT;
                newStrip = true;
            }
            const FrontierStripPoint pa = point(a), pb = point(b);
            // The average offset of both ends gives the band's width, and the distance between the
            // band's centres gives the segment's length.
            const float wx = (pa.ox + pb.ox) / 2, wy = (pa.oy + pb.oy) / 2;
            const float width = std::sqrt(wx * wx + wy * wy);
            const float mx = (pb.x + pb.ox / 2) - (pa.x + pa.ox / 2);
            const float my = (pb.y + pb.oy / 2) - (pa.y + pa.oy / 2);
            const float length = std::sqrt(mx * mx + my * my);
            // Length over width keeps the texture's proportions: a segment 25 long and 10 wide at
            // scale 0.5 advances u by 1.25. A band of zero width leaves u alone and avoids the
            // division.
            const float u2 = width > 0 ? u + length / width * faction.textureScale : u;
            // One visible end is enough, so that the fade to zero is drawn. When both ends are
            // invisible, u still advances and the pattern continues after the gap.
            if (pa.alpha || pb.alpha) {
                const size_t needed = newStrip ? 4 : 2;
                // Indices have 16 bits and count from the start of their set, so a full set is
                // closed and another begun.
                if (!vertices || vertices->size() + needed > MAP_FRONTIER_VERTICES_MAX) {
                    vertexSets->emplace_back();
                    indexSets->emplace_back();
                    // Taken anew after each emplace_back, because growing the outer vectors may
                    // move the sets that the old pointers led to.
                    vertices = &vertexSets->back();
                    indices = &indexSets->back();
                    // The new set is empty, so the segment's first two vertices have to be
                    // repeated in it.
                    newStrip = true;
                }
                if (newStrip) {
                    emit(pa, true, u);
                    emit(pa, false, u);
                    newStrip = false;
                }
                emit(pb, true, u2);
                emit(pb, false, u2);
                const size_t c = vertices->size();
                ASSERT_MSG(c >= 4, "vertices.Count() >= 4");
                // The last four vertices are the outer and line points of a, then those of b. With
                // 6 vertices the quad uses 2 to 5, and 2 and 3 are shared with the quad before it.
                const uint16_t tri[6] = {uint16_t(c - 4), uint16_t(c - 3), uint16_t(c - 2),
                                         uint16_t(c - 2), uint16_t(c - 3), uint16_t(c - 1)};
                indices->insert(indices->end(), tri, tri + 6);
            } else {
                newStrip = true;
            }
            // Ends a ring after its closing segment has been drawn; an open chain ends above,
            // where there is no next node.
            if (b == head)
                break;
            a = b;
            u = u2;
        }
    }
}

// Leaves each chain head and hook dangling, so the strips have to be built first.
void MapFrontierFreeIntercepts(CMapFrontier* frontier)
{
    for (MapIntercept* node : frontier->intercepts)
        delete node;
    frontier->intercepts.clear();
}

// Rebuilds the faction's model if it is dirty and returns a handle of its own for the caller, who
// has to close it. Null means there is no visible line.
HGrModel MapFrontierBuildFaction(CMapFrontier* frontier, uint32_t faction)
{
    MapFrontierFaction* record = FrontierGetFaction(frontier, faction);
    if (record->dirty) {
        UiCtlRelease(&record->model);
        // The random colour is stored with the record, so the faction keeps it through later
        // rebuilds. The top byte 0x80 makes it half transparent.
        if (!record->material)
            record->material =
                GrBuildColorMaterialEx(0x80000000 | (RandLcgGet(&s_frontierColors) & 0xFFFFFF), 0, 0);
        MapRasterBounds bounds;
        // Without control points the old model is gone, none replaces it, and the record still
        // counts as up to date.
        if (MapFrontierCalculateRasterBounds(frontier, &bounds)) {
            std::vector<MapIntercept*> heads;
            MapFrontierTraceChains(frontier, faction, bounds, &heads);
            std::vector<std::vector<MapFrontierVertex>> vertexSets;
            std::vector<std::vector<uint16_t>> indexSets;
            MapFrontierBuildStrips(frontier, *record, heads, &vertexSets, &indexSets);
            MapFrontierFreeIntercepts(frontier);
            std::vector<HGrGeoset> geosets;
            for (size_t i = 0; i < vertexSets.size(); ++i) {
                if (indexSets[i].empty())
                    continue;
                HGrGeoset geoset = GrGeosetCreate(
                    unsigned(vertexSets[i].size()), MAP_FRONTIER_VERTEX_FORMAT,
                    vertexSets[i].data(), unsigned(indexSets[i].size()), indexSets[i].data(), 0);
                if (geoset)
                    geosets.push_back(geoset);
            }
            if (!geosets.empty()) {
                // The sets were split for the vertex limit alone, so each geoset gets the same
                // material.
                std::vector<HGrMaterial> materials(geosets.size(), record->material);
                record->model = GrModelCreate(unsigned(geosets.size()), geosets.data(),
                                              materials.data(), nullptr, nullptr);
                // The vertices are already in map coordinates, so the transform is set under an
                // identity matrix; the pop restores the caller's.
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(record->model, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                // The local geoset handles are released once the model has been made from them.
                for (HGrGeoset geoset : geosets)
                    HandleClose(geoset);
            }
        }
        record->dirty = 0;
    }
    // A duplicate lets the record keep its own handle for the next request, when nothing may have
    // changed.
    return record->model ? HandleDuplicate(record->model) : nullptr;
}

// Hands over one model handle per visible faction line, which the array's owner has to close. The
// array must be empty on entry.
void MapFrontierFillModels(CMapFrontier* frontier, TArray<HGrModel>* frontierModels)
{
    ASSERT_MSG(frontierModels, "frontierModels");
    ASSERT_MSG(!frontierModels->Count(), "!frontierModels->Count()");
    for (unsigned i = 0; i < FrontierFactionCount(frontier->world); ++i) {
        // A faction without a line is left out, so a position in the array does not tell the
        // faction.
        if (HGrModel model = MapFrontierBuildFaction(frontier, s_frontierFactions[i]))
            frontierModels->Push(model);
    }
}
