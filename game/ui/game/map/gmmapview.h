// The layered map of one world: a parchment background, the satellite
// layer, streamed chunk tiles with fog, the frontier lines, texture
// overlays, the player's footprints, a fade border at the world's edge and
// two position markers, drawn into an orthographic view of map pixels. The
// world map window makes one with animated overlays, the local map
// window's tiles layer one without; they set its rectangles, zoom amount,
// transparency and markers, call MapViewUpdate once per update and
// MapViewRender then MapViewRenderMarker once per draw. Models are built in
// a flipped space where the map point (x, y) lies at (x, -y, 0).
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "game/ui/game/map/gmmaphelp.h"

#include <cstdint>

struct CMapView;

// Creation flags.
const uint32_t MAP_VIEW_ANIMATED_OVERLAYS = 0x1;

// A world's satellite files are DXT3 images of S x S texels, S = chunkCX x
// 64 / satelliteCX (one texel 8 map pixels); others are refused (logged).
// Chunk files are images of 512 x 512 pixels in any format the image
// library reads.
//
// Content files of the view's fixed textures.
const uint32_t MAP_FILE_OVERLAY_A0 = 593921;
const uint32_t MAP_FILE_OVERLAY_A1 = 593922;
const uint32_t MAP_FILE_OVERLAY_B = 593923;
const uint32_t MAP_FILE_OVERLAY_C = 593924;
const uint32_t MAP_FILE_FOOTPRINT = 593925;
const uint32_t MAP_FILE_MARKERS = 593926; // marker 1 left half, marker 0 right half

// Within this distance of the player a marker fades out (at zoom amount 1).
const float MAP_MARKER_FADE_PIXELS = 36.0f;

CMapView* MapViewCreate(uint32_t world, uint32_t flags);
void MapViewDestroy(CMapView* view);
void MapViewUpdate(CMapView* view, float seconds);
void MapViewRender(CMapView* view);
void MapViewRenderMarker(CMapView* view);

// Rectangles in map pixels (x0, y0, x1, y1; y grows south).
void MapViewSetVisibleRect(CMapView* view, float x0, float y0, float x1, float y1);
void MapViewSetViewRect(CMapView* view, float x0, float y0, float x1, float y1);
void MapViewSetWorldBounds(CMapView* view, float x0, float y0, float x1, float y1);
// Where the map the player is in lies on the world map.
void MapViewSetMapRect(CMapView* view, const MapRect& rect);
void MapViewSetTransparency(CMapView* view, float transparency); // 0..1
void MapViewSetZoomAmount(CMapView* view, float amount);         // 0 satellite .. 1 tiles
void MapViewSetMarkerScale(CMapView* view, float scale);
void MapViewSetFootprintsShown(CMapView* view, uint32_t shown);
void MapViewSetPlayerPos(CMapView* view, float x, float y);
// Marker 0 (aimed away from the current map) and marker 1 (spinning);
// MapPointNone() leaves one unset. The id is kept for the callers.
void MapViewSetMarkers(CMapView* view, int32_t id, const MapPoint& marker0,
                       const MapPoint& marker1);
void MapViewClearMarkers(CMapView* view);
int32_t MapViewGetMarkerId(const CMapView* view);
void MapViewRebuildFrontier(CMapView* view);
// Refreshes the fog around a change of the accumulated map (map pixels).
void MapViewUpdateArea(CMapView* view, float x0, float y0, float x1, float y1);
// The accumulated map grew where the player is: the area of 5,000 game
// units around the player's point (map pixels).
void MapViewUpdateAround(CMapView* view, const MapPoint& player);

// Where the footprint dots come from: the agent view's visited-spot grid
// (cells of 1,152 game units from the map's lower-left corner, row by row;
// 0 empty, else the spot's offset in the cell in 63rds, x in bits 0-5, y in
// bits 6-11). Without a source no dots are drawn; the UI installs the agent
// view's with MapViewUseAgentFootprints.
typedef const uint16_t* (*MapFootprintGridFunc)(unsigned* width, unsigned* height);
void MapViewSetFootprintGridFunc(MapFootprintGridFunc func);
void MapViewUseAgentFootprints();

// Model builders shared with the local map's image layer. Rectangles are
// in flipped space: minimum x, minimum flipped y, maximum x, maximum
// flipped y.
//
// One quad per texture of a columns x rows grid laid out from the top-left
// corner; with edge 1 neighbours share their border texels.
HGrModel MapBuildGridModel(const GrRect& rect, unsigned columns, unsigned rows, unsigned texWidth,
                           unsigned texHeight, unsigned edge, const HGrMaterial* materials);
// A border that is opaque between `outer` and `inner` and fades out over a
// band of `band` inside `inner`.
HGrModel MapBuildBorderModel(const GrRect& inner, float band, const GrRect& outer);
void MapUpdateBorderModel(HGrModel model, const GrRect& inner, float band, const GrRect& outer);
