// Stateless helpers shared by the map windows: where a mission lies on the
// world map, whether the player may see or travel to it, which faction
// holds it, which ports lead from a world, and conversions between the
// current map's game coordinates and map pixels.
//
// Map pixels are the world map's coordinates: x grows east, y south, 96
// game units to the pixel. Game coordinates are the map's own (y grows
// north). A world-map chunk is 512 x 512 map pixels and one block of the
// accumulated map (one bit) 32 x 32.
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctlbase.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtypes.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

const float MAP_GAME_UNITS_PER_PIXEL = 96.0f;
const uint32_t MAP_CHUNK_PIXELS = 512;
const uint32_t MAP_BLOCK_PIXELS = 32;

// Art both map windows show: the player's arrow (UI_ART_PLAYER_ARROW) is
// loaded with these texture flags; the cursor while the map is dragged, with
// its hot spot.
const uint32_t MAP_ARROW_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
const uint32_t MAP_ART_GRAB = 89821;
const GrPos MAP_GRAB_HOT_SPOT = {6, 6};
// The world map's cursors over its overview and over its detail view (which
// the tags of the places the player may travel to show too), with their hot
// spot.
const uint32_t MAP_ART_CURSOR_OVERVIEW = 52793;
const uint32_t MAP_ART_CURSOR_DETAIL = 52795;
const GrPos MAP_CURSOR_HOT_SPOT = {11, 11};
// The text style of the map windows' titles and headings.
const uint32_t MAP_TEXT_STYLE_TITLE = 8;

// Mission row flags read by the map windows.
const uint32_t MAP_ROW_FLAG_HIDDEN = 0x20;         // not shown on the world map
const uint32_t MAP_ROW_FLAG_PORTS_ONLY = 0x10000;  // reached through ports only, never locked
const uint32_t MAP_ROW_FLAG_REVEALED = 0x40000;    // no footprints; with an image, fully revealed
const uint32_t MAP_ROW_FLAG_SUCCESSOR = 0x8000000; // the successor's row stands for this one
// The modifiers of a game master's move to the point under the mouse.
const uint32_t MAP_MOD_CTRL_SHIFT = CTL_MOD_CONTROL | CTL_MOD_SHIFT;

// Availability bits of MapGetMissionAvailability.
const uint32_t MAP_AVAIL_TRAVEL = 0x1;
const uint32_t MAP_AVAIL_TAG = 0x2;
const uint32_t MAP_AVAIL_NAME = 0x4;

// Factions of world 2; MAP_FACTION_NONE elsewhere and for neutral rows.
const uint32_t MAP_FACTION_NONE = 4;
const uint32_t MAP_FACTION_WORLD = 2; // the world divided between two factions

// Unsigned rectangle in map pixels; empty unless x0 < x1 and y0 < y1.
struct MapRect
{
    uint32_t x0, y0, x1, y1;
};

// A point in map pixels; (+inf, +inf) stands for none.
struct MapPoint
{
    float x, y;
};

bool MapRectIsEmpty(const MapRect& rect);
MapPoint MapPointNone();
bool MapPointIsNone(const MapPoint& point);

// The fields of a mission row the map windows read, by their meaning.
uint32_t MapRowGetFaction(uint32_t mission);          // 0, 1 or 4 (decided by the threshold)
uint32_t MapRowGetFactionThreshold(uint32_t mission); // world 2 only
MapRect MapRowGetOutpostRect(uint32_t mission);
MapRect MapRowGetGameRect(uint32_t mission);

// In a game map the game-map rectangle (the outpost rectangle when that is
// all zero), in an outpost the other way round.
MapRect MapGetMissionRect(uint32_t mission);
// A game point (x, y) of the current map in map pixels, the current map
// lying at `rect` on the world map; an empty rect gives its corner.
MapPoint MapGamePointToMap(const MapRect& rect, float x, float y);
// The inverse: a map point of the current map in game coordinates.
void MapMapPointToGame(const MapRect& rect, const MapPoint& point, float* x, float* y);
// Where a mission's marker stands on the world map of the current map
// (`mapRect` its rectangle), or none (+inf) for no mission, an empty rect,
// another world or a mission without point or rectangle.
MapPoint MapGetMissionMarkerPoint(const MapRect& mapRect, uint32_t mission);
bool MapShowsFootprints(uint32_t mapKind, uint32_t rowFlags);
// The mission of the active challenge's marker, MISSIONS when none.
uint32_t MapGetChallengeMission();
// Whether the accumulated-map block under a map point is explored: true
// without an accumulated map; a block outside its dimensions is unexplored.
bool MapIsBlockExplored(const MapPoint& point);
// Observing, or the current game map shows its own image fully revealed.
bool MapIsFullyRevealed();
// MAP_AVAIL_* bits of a mission (its successor's when flagged), and whether
// it is locked.
uint32_t MapGetMissionAvailability(uint32_t mission, bool* locked);
// The faction holding a mission: 0, 1 or MAP_FACTION_NONE.
uint32_t MapGetLocationFaction(uint32_t mission);
// Team colour id of a faction: 0 -> 1, 1 -> 2, else 5.
uint32_t MapFactionToTeamColor(uint32_t faction);
// The ports that lead from a world, as mission ids (emptied first).
void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* portList);
// The way the camera looks across the map, as a unit vector (ux, uy) in
// game coordinates ((0, 1) when it looks straight down); `observing` takes
// the observer's camera. It turns the player's arrow.
void MapGetCameraHeading(bool observing, float* ux, float* uy);

// The opening of a map's procedure: a map draws in its own projection, and
// the bound procedure alone answers until the object is bound. The bound
// object, or null with the answer in *result.
template <class T>
T* MapProcBound(const FrameMsgHdr* hdr, void* msg, void* out, int32_t* result)
{
    *result = 0;
    if (hdr->msgId == FRAME_MSG_GET_BASE) {
        FrameGetBaseAddStyles(msg, FRAME_STYLE_OWN_PROJECTION);
        return nullptr;
    }
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param) {
        *result = UiCtlBoundProc<T>(hdr, msg, out);
        return nullptr;
    }
    return UiCtlInstanceOf<T>(hdr);
}
