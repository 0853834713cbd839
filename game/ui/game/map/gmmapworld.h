// The world map window: one world of the game as a full-screen child of the
// game view, with a label for every location the player may see, the
// player's arrow, the active challenge's marker and, for a map outside the
// world's drawn area, an inset of the current map. A large world opens in
// the overview and zooms into the detail view at a click (and out again at
// a short click); dragging pans the detail view. Picking a location opens
// its info panel; its Travel button or a double click on the location asks
// the UI root for the travel, and the window closes itself half a second
// later.
//
// Map pixels are the world map's coordinates (x east, y south); frame
// pixels grow to the right and upward.
#pragma once

#include "base/rtl/rtlmath.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/map/gmmaphelp.h"

#include <cstdint>

struct CMapView;

enum : uint32_t
{
    MAP_WORLD_CHILD_CLOSE = 0,
    MAP_WORLD_CHILD_RETURN = 1,
    MAP_WORLD_CHILD_INSET_BUTTON = 2,
    MAP_WORLD_CHILD_TRAVEL_DIALOG = 3,
    MAP_WORLD_CHILD_PLAYER = 4,
    MAP_WORLD_CHILD_INFO = 5,
    MAP_WORLD_CHILD_INSET = 6,
    MAP_WORLD_CHILD_TITLE = 7,
    MAP_WORLD_CHILD_LABEL_FIRST = 8, // + mission
};

enum : uint32_t
{
    MAP_WORLD_STATE_DRAGGING = 0,
    MAP_WORLD_STATE_DETAIL = 2,
    MAP_WORLD_STATE_OVERVIEW = 3,
    MAP_WORLD_STATE_ZOOM_IN = 4,
    MAP_WORLD_STATE_ZOOM_OUT = 5,
    MAP_WORLD_STATE_BUILDING = 6,
};

// The game view's message on opening and closing (msg: const uint32_t*, 1 opened, 0 closed).
const uint32_t MAP_WORLD_MSG_OPENED = 70;
// To the game view: the close button was clicked.
const uint32_t MAP_WORLD_NOTIFY_CLOSE = 6;

// A world at most this wide and tall never zooms out.
const float MAP_WORLD_ZOOMABLE_PIXELS = 2048;
const float MAP_WORLD_ZOOM_SECONDS = 0.4f;
const float MAP_WORLD_CLOSE_SECONDS = 0.5f;
const float MAP_WORLD_CLICK_SECONDS = 0.2f;
const float MAP_WORLD_SMOOTH_SECONDS = 0.25f;
const float MAP_WORLD_INFO_OFFSET = 28;
// The inset's preference flag.
const unsigned MAP_WORLD_PREF_INSET = 70;

// The view: smoothed centre, size in frame pixels, blend (0 overview .. 1
// detail) and the world's bounds in map pixels.
struct CMapWorldView
{
    CSmoothValue2 smoother = {};
    float size[2] = {1, 1};
    float blend = 1;
    float bounds[4] = {};
    float rect[4] = {};
    bool rectValid = false;
};

// The visible rectangle (x0, y0, x1, y1 in map pixels).
void MapWorldViewGetRect(CMapWorldView* view, float rect[4]);
// Keeps the target centre inside the bounds (the middle where the view is
// wider); with jump the current centre follows at once.
void MapWorldViewClamp(CMapWorldView* view, bool jump);
// Frame pixels and map pixels through the visible rectangle.
MapPoint MapWorldPixelToMap(CMapWorldView* view, float px, float py);
MapPoint MapWorldMapToPixel(CMapWorldView* view, float x, float y);
// Smoothstep of the zoom transitions.
float MapWorldSmoothStep(float t);
// Where the info panel goes beside a location's pixel point in a frame of
// (w, h): right of and above it in the lower-left quadrant, and so on.
FramePoint MapWorldInfoOrigin(FramePoint point, FramePoint panel, float w, float h);
// The point of a mission on the world map: its row's point, else the centre
// of its rectangle.
MapPoint MapWorldGetMissionPoint(uint32_t mission);
// Whether a location of the world gets a label (without the visibility
// test): its point or a rectangle, the port rule, world 3's guild-hall-only
// rule, the own guild hall only, and a tag or a name to show.
bool MapWorldWantsLabel(uint32_t world, uint32_t mission, bool portsKnown);

class CMapWorld : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnHotkey(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnMouseMove(void* msg) override;
    void OnMouseUp(void* msg) override;
    void OnRender(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnFrameTime(void* msg) override;

    uint32_t m_world = 0;
    bool m_zoomable = false;
    float m_pressPoint[2] = {};
    CMapWorldView m_view;
    float m_lastMouse[2] = {};
    CMapView* m_mapView = nullptr;
    uint32_t m_state = MAP_WORLD_STATE_BUILDING;
    float m_progress = 1;
    uint32_t m_phase = 3;
    MapRect m_mapRect = {};
    bool m_offWorld = false;
    bool m_hasPoint = false;
};

// The window's instance (null for another frame).
CMapWorld* MapWorldGet(uint32_t frame);
// Labels wanted now: created, restyled and placed; unwanted ones destroyed.
void MapWorldUpdateTags(CMapWorld* map, bool visibleOnly);
// Asks for a travel (ignored for a ports-only mission) and closes the
// window half a second later.
void MapWorldRequestTravel(CMapWorld* map, uint32_t mission, int32_t territory,
                           uint32_t language, uint32_t district);
void MapWorldOpenInfo(CMapWorld* map, uint32_t mission);
// Mouse messages (client points, pixels growing upward) and child
// notifications.
void MapWorldOnButtonDown(CMapWorld* map, const FrameMouseRec& rec);
void MapWorldOnMouseMove(CMapWorld* map, const FrameMouseRec& rec);
void MapWorldOnButtonUp(CMapWorld* map, const FrameMouseRec& rec);
void MapWorldOnChildNotify(CMapWorld* map, const FrameNotifyRec& rec);
// One update step (message 61).
void MapWorldUpdate(CMapWorld* map, float seconds);

// Create parameter: the world index as a value.
int32_t MapWorldProc(const FrameMsgHdr* hdr, void* msg, void* out);
