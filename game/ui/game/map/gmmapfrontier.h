// Frontier lines between the factions of the divided world (world 2). The
// territories are not stored: each control point (a mission location of
// the world held by a faction) spreads an influence that falls off with
// distance, and a faction holds where its own influence outweighs the
// others'. The field is sampled on a raster, its zero line traced with
// marching squares into chains of intercepts, and each chain becomes a
// strip of quads 32 map pixels wide on the faction's own side, visible only
// where another faction's influence reaches. Positions are in the map
// view's flipped space (map point (x, y) at (x, -y)).
//
// A faction's model is rebuilt only when a control point, the falloff or
// the thresholds changed (its dirty flag); otherwise its existing model is
// handed out again.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"

#include <cstdint>
#include <vector>

// Content files of the two factions' band textures.
const uint32_t MAP_FILE_FRONTIER_FACTION0 = 593927;
const uint32_t MAP_FILE_FRONTIER_FACTION1 = 593928;

// A strip's vertices: position, colour, one texture pair (x, y, z, c, u, v).
const uint32_t MAP_FRONTIER_VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
// Strips are split before a geoset would pass what 16-bit indices reach.
const unsigned MAP_FRONTIER_VERTICES_MAX = 65535;
const float MAP_FRONTIER_BAND_WIDTH = 32.0f;

struct MapFrontierVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};

struct MapFrontierPoint
{
    uint32_t mission = 0;
    uint32_t faction = 0;
    float x = 0.0f, y = 0.0f;
    CHashLink m_hashLink;
    bool operator==(const THashKeyVal<uint32_t>& key) const { return mission == key.GetValue(); }
};

struct MapFrontierFaction
{
    uint32_t faction = 0;
    HGrMaterial material = nullptr;
    float textureScale = 1.0f;
    HGrModel model = nullptr;
    uint32_t dirty = 1;
    CHashLink m_hashLink;
    bool operator==(const THashKeyVal<uint32_t>& key) const { return faction == key.GetValue(); }
};

// One node of a traced chain.
struct MapIntercept
{
    MapIntercept* prev = nullptr;
    MapIntercept* next = nullptr;
    float x = 0.0f, y = 0.0f;
    float dx = 0.0f, dy = 0.0f; // the field's interpolated steepest-descent vector
    float other = 0.0f;         // the other factions' influence
    bool IsHead() const { return !prev; }
    bool IsTail() const { return !next; }
    bool IsLinked() const { return prev || next; }
};

struct MapFrontierSample
{
    float value;
    float dx, dy;
    float other;
};

struct MapRasterBounds
{
    float x0, y0, x1, y1;
    unsigned columns, rows;
};

struct CMapFrontier
{
    uint32_t world = 0;
    HASHTABLE_DECLARE(MapFrontierPoint, THashKeyVal<uint32_t>, m_hashLink) points;
    HASHTABLE_DECLARE(MapFrontierFaction, THashKeyVal<uint32_t>, m_hashLink) factions;
    // Influence: 1 / (k r + 1) up to s, then linear to 0 at e; d offsets the value.
    float k = 1.0f, falloffStartDistance = 0.0f, falloffEndDistance = 1000.0f, d = 0.0f;
    float endSquared = 1.0e6f, startInfluence = 1.0f, slope = 0.0f, endTimesSlope = 0.0f;
    float rasterStep = 100.0f;
    float alphaLow = 0.0f, alphaHigh = 0.0f;
    // Every intercept of the last trace, freed after the geoset is built.
    std::vector<MapIntercept*> intercepts;
};

CMapFrontier* MapFrontierCreate(uint32_t world);
void MapFrontierDestroy(CMapFrontier* frontier);
void MapFrontierReset(CMapFrontier* frontier);
void MapFrontierSetFalloff(CMapFrontier* frontier, float a, float start, float end, float offset);
void MapFrontierSetRaster(CMapFrontier* frontier, float step, float alphaLow, float alphaHigh);
void MapFrontierRefreshControlPoints(CMapFrontier* frontier);
void MapFrontierSetControlPoint(CMapFrontier* frontier, uint32_t mission, uint32_t faction, float x,
                                float y);
void MapFrontierRemoveControlPoint(CMapFrontier* frontier, uint32_t mission);
// Appends the model of every faction of the world (new references).
void MapFrontierFillModels(CMapFrontier* frontier, TArray<HGrModel>* frontierModels);
// A new reference to the faction's model (rebuilt when dirty), or none.
HGrModel MapFrontierBuildFaction(CMapFrontier* frontier, uint32_t faction);
// The influence of one control point at a distance (the parameters in use).
float MapFrontierInfluence(const CMapFrontier* frontier, float distance);
MapFrontierSample MapFrontierEvaluate(const CMapFrontier* frontier, uint32_t faction, float x,
                                      float y);
// False with an empty rectangle and a 0 x 0 raster when there is nothing to trace.
bool MapFrontierCalculateRasterBounds(const CMapFrontier* frontier, MapRasterBounds* bounds);
// Traces the faction's zero line; appends one node of each distinct chain
// (its head, or one member of a closed loop).
void MapFrontierTraceChains(CMapFrontier* frontier, uint32_t faction, const MapRasterBounds& bounds,
                            std::vector<MapIntercept*>* chainHooks);
// The strip vertices and indices of the chains, split into geosets below
// MAP_FRONTIER_VERTICES_MAX vertices each.
void MapFrontierBuildStrips(const CMapFrontier* frontier, const MapFrontierFaction& faction,
                            const std::vector<MapIntercept*>& chainHeads,
                            std::vector<std::vector<MapFrontierVertex>>* vertexSets,
                            std::vector<std::vector<uint16_t>>* indexSets);
void MapFrontierFreeIntercepts(CMapFrontier* frontier);
