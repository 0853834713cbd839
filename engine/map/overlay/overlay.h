// Map overlays: textured decals laid on the ground under a point of the map
// (selection rings, shadows, area markers), on the terrain or on the
// collision surface of a prop's walkable layer. Each has up to several
// texture layers with an alpha pulse, a zoom pulse and a rotation, a colour
// and a position its owner updates. The map keeps them in one list and
// MapRender rebuilds the geometry of those that moved and draws them.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

struct CMap;

HANDLE_DECLARE(HMapOverlay);

const unsigned MAP_OVERLAY_PARAMS = 7;

// Layer parameters.
const unsigned MAP_OVERLAY_ALPHA_AMPLITUDE = 0;
const unsigned MAP_OVERLAY_ALPHA_PHASE = 1;
const unsigned MAP_OVERLAY_ALPHA_FREQUENCY = 2;
const unsigned MAP_OVERLAY_ZOOM_AMPLITUDE = 3;
const unsigned MAP_OVERLAY_ZOOM_PHASE = 4;
const unsigned MAP_OVERLAY_ZOOM_FREQUENCY = 5;
const unsigned MAP_OVERLAY_ROTATION_SPEED = 6;

// Layer flags.
const uint32_t MAP_OVERLAY_LAYER_ALPHA_PULSE = 0x01;
const uint32_t MAP_OVERLAY_LAYER_TINT = 0x02; // the texture is tinted by the overlay's colour
const uint32_t MAP_OVERLAY_LAYER_ZOOM_PULSE = 0x04;
const uint32_t MAP_OVERLAY_LAYER_STAGE = 0x08; // handed to the material stage
const uint32_t MAP_OVERLAY_LAYER_SPIN = 0x10;  // rotates by time, not by direction

// Overlay flags.
const uint32_t MAP_OVERLAY_CIRCLE = 0x1;
const uint32_t MAP_OVERLAY_REBUILD = 0x2;
const uint32_t MAP_OVERLAY_HIDDEN = 0x4;

struct MapOverlayParam
{
    unsigned layerIndex;
    unsigned param;
    float value;
};

// Where an overlay lies: x, y, the path plane (0 the terrain, else a prop
// layer's path map) and a value of the owner's, stored but not used.
struct MapOverlayPosition
{
    float x, y;
    uint32_t plane;
    uint32_t user;
};

// A circular overlay of at least radius 1.
HMapOverlay MapOverlayCreate(float radius, unsigned layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags);
// A rect overlay (x0, y0, x1, y1 about the position); an empty rect is a
// caller error; a side shorter than 1 is widened to 1.
HMapOverlay MapOverlayCreateRect(const float rect[4], unsigned layerCount,
                                 const HGrTexture* textures, const uint32_t* layerFlags);
void MapOverlayUpdate(HMapOverlay overlay, const MapOverlayPosition& position,
                      const float direction[2]);
void MapOverlaySetParams(HMapOverlay overlay, unsigned count, const MapOverlayParam* params);
void MapOverlaySetLayer(HMapOverlay overlay, unsigned layerIndex, HGrTexture texture);
// A new reference to a layer's texture (the caller closes it).
HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, unsigned layerIndex);
// The colour as the graphics layer's word: blue in the low byte, alpha on top.
void MapOverlaySetColor(HMapOverlay overlay, uint32_t color);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
// scale <= 1: the texture is drawn 1 / scale times larger.
void MapOverlaySetScale(HMapOverlay overlay, float scale);
void MapOverlaySetRect(HMapOverlay overlay, const float rect[4]);
void MapOverlaySetRadius(HMapOverlay overlay, float radius);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);

// Whether the layers' pulse parameters are usable: amplitudes in (0, 1],
// frequencies >= 0, and every alpha-pulse layer pulsing alike.
bool MapOverlayParamsValid(HMapOverlay overlay);

// What tests and tools read of an overlay.
struct MapOverlayInfo
{
    uint32_t flags;
    float radius;
    float rect[4];
    float inverseSize[2];
    float textureScale;
    uint32_t color;
    HGrModel model;    // null without ground
    unsigned rebuilds; // geometry rebuilds so far
};
void MapOverlayGetInfo(HMapOverlay overlay, MapOverlayInfo* info);

// The map's side: the camera moved (every shown overlay rebuilds once), the
// render pass, and the release of the list when the map goes.
void MapOverlaysCameraMoved(CMap* map);
void MapOverlaysRender(CMap* map, float elapsed, TArray<HGrModel>* models);
void MapOverlaysRelease(CMap* map);

// The collision triangles of a prop's walkable layer under a point, as
// TrnQueryOverlayCircle gives the terrain's: `plane` is the layer's path
// map. The default finds the prop through the path maps and asks its model.
typedef void (*MapOverlayPropGeometryProc)(CMap* map, uint32_t plane, float x, float y,
                                           float radius, HGrGeoset* geoset, uint32_t* checksum,
                                           bool* changed);
// Replaces the prop geometry query (null restores the default); the old one
// is returned.
MapOverlayPropGeometryProc MapOverlaySetPropGeometryProc(MapOverlayPropGeometryProc proc);
