/*
 * Shows a world as a map that can be dragged, zoomed out to an overview and zoomed into again, and
 * from which the player travels to a mission. The view turns a smoothed centre and a blend between
 * overview (0) and detail (1) into a rectangle in map pixels, and labels, player arrow, inset and
 * map view are placed from that rectangle. Mouse messages change the state and the smoother's
 * target; the frame time message steps the smoother and the zooms. The rectangle is cached, so a
 * change of centre, size or blend takes effect once rectValid is cleared. Travel requests leave as
 * broadcasts, and a timer then closes the window.
 */
#include "game/ui/game/map/gmmapworld.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/charclichallenge.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/charcliexplore.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/game/map/gmmapinfo.h"
#include "game/ui/game/map/gmmaplayer.h"
#include "game/ui/game/map/gmmaptag.h"
#include "game/ui/game/map/gmmapview.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/uiart.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uigame.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// Marks a mouse position that is not known yet; std::isinf on m_lastMouse[0] is the test for it.
const float MAPWORLD_INF = std::numeric_limits<float>::infinity();
const uint32_t MAPWORLD_TEXT_INSET = 699;
const uint32_t MAPWORLD_TEXT_TITLE = 688;
const uint32_t MAPWORLD_TEXT_OBSERVING = 689;
const uint32_t MAPWORLD_TEXT_HINT = 698;
const uint32_t MAPWORLD_STYLES_CLOSE =
    UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL | FRAME_STYLE_PARENT_QUEUE;
const uint32_t MAPWORLD_STYLES_BUTTON = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const uint32_t MAPWORLD_STYLES_INSET = MAP_WINDOW_STYLE_INSET | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t MAPWORLD_STYLES_LABEL = FRAME_STYLE_PARENT_QUEUE;
const float MAPWORLD_ARROW_SIZE = 32;
const uint32_t MAPWORLD_WORLD_HALLS_ONLY = 3;
const uint32_t MAPWORLD_TIMER_CLOSE = 0;
const uint32_t MAPWORLD_TIMER_CLICK = 1;
// Used for the labels at both ends of the overview: their fade-out when a zoom in starts and their
// fade-in near the end of a zoom out. The shorter time below serves the detail end.
const float MAPWORLD_FADE_IN_SECONDS = 0.16f;
const float MAPWORLD_FADE_SECONDS = 0.08f;
// The square of 3 window pixels, compared with the squared distance from the press so that no root
// is needed.
const float MAPWORLD_DRAG_SQUARED = 9;
// A player coordinate smaller than this counts as zero, which MapworldPlayerPoint returns when it
// has no place for the player.
const float MAPWORLD_PLACED = 0.0001f;
// Margins in window pixels around the view within which labels are kept; MapWorldUpdateTags scales
// them to map pixels.
const float MAPWORLD_LABEL_MARGIN_X = 200;
const float MAPWORLD_LABEL_MARGIN_Y = 100;
const uint32_t MAPWORLD_KEY_INSET = 182;
const uint32_t MAPWORLD_KEY_MOVE = 84;
// The UI messages MapworldCreate registers for. A new one needs an entry here and a case in
// MapworldOnUiMessage.
const uint32_t MAPWORLD_UI_MESSAGES[] = {CHAR_UI_MSG_CELLS_EXPLORED,
                                         GUILD_UI_MSG_OWN_GUILD,
                                         GUILD_UI_MSG_OWN_GUILD_CLEARED,
                                         GUILD_UI_MSG_HALL_MAP,
                                         GUILD_UI_MSG_LOCATIONS,
                                         CHAR_UI_MSG_CHALLENGE_ADDED,
                                         CHAR_UI_MSG_CHALLENGE_SELECTED_MOVED,
                                         CHAR_UI_MSG_CHALLENGE_SELECTED,
                                         CHAR_UI_MSG_CHALLENGE_NONE_SELECTED,
                                         CHAR_UI_MSG_CHALLENGE_REMOVED};
// The last remembered point of the player, kept across windows.
MapPoint s_lastPlayer = {0, 0};

std::unordered_map<uint32_t, CMapWorld*>& MapworldInstances()
{
    // Filled by OnCreate and emptied by OnDestroy, so an entry lives as long as its window and
    // MapWorldGet finds no destroyed object.
    static std::unordered_map<uint32_t, CMapWorld*> s_instances;
    return s_instances;
}

void MapworldDetailCursor(CMapWorld* map)
{
    // The cursor promises a zoom out, which a world that is not zoomable does not offer, so there
    // the frame's cursor is cleared instead.
    if (map->m_zoomable)
        GmCursorArt(map->m_frameId, MAP_ART_CURSOR_DETAIL, MAP_CURSOR_HOT_SPOT);
    else
        FrameClearCursor(map->m_frameId);
}

// Each label of the window, by mission.
template <class F>
void MapworldForLabels(CMapWorld* map, F&& f)
{
    unsigned count = 0;
    const uint32_t* missions = ConstMissionGetWorldMissions(map->m_world, &count);
    // A label's child code is the first label code plus its mission, so the frame can be looked up
    // without a list of its own. Missions without a label frame are skipped, which is normal after
    // MapWorldUpdateTags has left some out.
    for (unsigned i = 0; i < count; ++i)
        if (const uint32_t label =
                FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_LABEL_FIRST + missions[i]))
            f(label, missions[i]);
}

// Tells which look the labels have. A zoom in counts its phase down 2, 1, 0 and keeps the overview
// look during phase 2; a zoom out counts up 0, 1, 2 and takes it from phase 1. The look thus
// changes after the fade-out has begun and before the fade-in starts.
bool MapworldOverviewStyle(const CMapWorld* map)
{
    return map->m_state == MAP_WORLD_STATE_OVERVIEW ||
           (map->m_state == MAP_WORLD_STATE_ZOOM_IN && map->m_phase == 2) ||
           (map->m_state == MAP_WORLD_STATE_ZOOM_OUT && (map->m_phase == 1 || map->m_phase == 2));
}

// Labels are disabled while the map is zooming or being dragged, so that none is clicked while it
// moves.
bool MapworldLabelsEnabled(const CMapWorld* map)
{
    return map->m_state == MAP_WORLD_STATE_DETAIL || map->m_state == MAP_WORLD_STATE_OVERVIEW ||
           map->m_state == MAP_WORLD_STATE_BUILDING;
}

// Derives look and enabling from the map's state and phase, so callers must set both before they
// restyle.
void MapworldStyleLabel(CMapWorld* map, uint32_t label)
{
    uint32_t style = MapworldOverviewStyle(map) ? 1 : 0;
    FrameSendMessage(label, MAP_TAG_MSG_SET_STATE, &style, nullptr);
    FrameEnable(label, MapworldLabelsEnabled(map));
}

void MapworldRestyleLabels(CMapWorld* map)
{
    MapworldForLabels(map, [map](uint32_t label, uint32_t) { MapworldStyleLabel(map, label); });
}

void MapworldFadeLabels(CMapWorld* map, float from, float to, float seconds)
{
    MapworldForLabels(map, [=](uint32_t label, uint32_t) {
        FrameFadeOpacity(label, from, to, seconds, 0);
    });
}

void MapworldPlaceTag(CMapWorld* map, uint32_t label, uint32_t mission)
{
    const MapPoint point = MapWorldGetMissionPoint(mission);
    const MapPoint pixel = MapWorldMapToPixel(&map->m_view, point.x, point.y);
    // The label is measured with the view's size as its limit and centred on the mission's point.
    // The corner is rounded down to whole pixels: a point at x 100.4 and a width of 31 give 84.9,
    // hence 84.
    const FramePoint size =
        FrameMeasure(label, FramePoint{map->m_view.size[0], map->m_view.size[1]});
    FrameSetRect(label, FramePoint{std::floor(pixel.x - size.x / 2), std::floor(pixel.y - size.y / 2)},
                 size);
}

void MapworldPlaceTags(CMapWorld* map)
{
    MapworldForLabels(map, [map](uint32_t label, uint32_t mission) {
        MapworldPlaceTag(map, label, mission);
    });
}

// Finds the player's point in map pixels. An observer has none and gets (0, 0); on a map outside
// the world's area the mission's point stands in; otherwise the controlled agent's position is
// converted. m_offWorld and m_mapRect must therefore be set before the first call.
MapPoint MapworldPlayerPoint(CMapWorld* map)
{
    if (MissionCliIsObserver() || MissionCliGetMapId() >= MISSIONS)
        return {0, 0};
    if (map->m_offWorld)
        return MapWorldGetMissionPoint(MissionCliGetMapId());
    const uint32_t agent = AvGetControlledAgent();
    // Without a valid agent or a created map the remembered point is returned, so the arrow stays
    // where it was instead of jumping to the corner.
    if (agent && AvValidate(agent) && MapIsCreated()) {
        AvPoint3 position;
        AvGetPosition(&position, agent);
        s_lastPlayer = MapGamePointToMap(map->m_mapRect, position.x, position.y);
    }
    return s_lastPlayer;
}

void MapworldPlacePlayer(CMapWorld* map)
{
    const MapPoint p = MapworldPlayerPoint(map);
    // The map view gets the point even if there is no arrow to place or the map's rectangle is
    // empty.
    if (map->m_mapView)
        MapViewSetPlayerPos(map->m_mapView, p.x, p.y);
    const uint32_t arrow = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_PLAYER);
    if (!arrow || MapRectIsEmpty(map->m_mapRect))
        return;
    const MapPoint pixel = MapWorldMapToPixel(&map->m_view, p.x, p.y);
    FrameSetRect(arrow, FramePoint{pixel.x - MAPWORLD_ARROW_SIZE / 2, pixel.y - MAPWORLD_ARROW_SIZE / 2},
                 FramePoint{MAPWORLD_ARROW_SIZE, MAPWORLD_ARROW_SIZE});
    float ux, uy;
    MapGetCameraHeading(false, &ux, &uy);
    // Turns the arrow's image with the camera about its middle. The last column keeps (0.5, 0.5)
    // where it is: the first row gives (uy + ux) / 2 + (1 - ux - uy) / 2 = 0.5. A heading of (0,
    // 1) leaves the image as it is, and (1, 0) turns it by a quarter.
    const CtlImgTransform transform = {
        0,
        {{uy, ux, 0, (1 - ux - uy) / 2}, {-ux, uy, 0, (1 + ux - uy) / 2}, {0, 0, 1, 0}}};
    CtlImgSetTransforms(arrow, 1, &transform);
}

// The current map's rectangle on the world map (map pixels).
void MapworldLocalRect(CMapWorld* map, float out[4])
{
    const uint32_t mapId = MissionCliGetMapId();
    const MapPoint p = MapWorldGetMissionPoint(mapId);
    float extent[4] = {0, 0, 0, 0};
    // Without a created map the extent stays zero, and the result is a rectangle without area
    // beside the mission's point.
    if (MapIsCreated())
        MapGetRect(extent);
    // Game units to map pixels: at 96 units a pixel, an extent 9600 units wide becomes 100 pixels.
    const float w = (extent[2] - extent[0]) / MAP_GAME_UNITS_PER_PIXEL;
    const float h = (extent[3] - extent[1]) / MAP_GAME_UNITS_PER_PIXEL;
    const float ww = map->m_view.bounds[2] - map->m_view.bounds[0];
    const float wh = map->m_view.bounds[3] - map->m_view.bounds[1];
    // The rectangle is set beside the mission's point, not over it, so that the point stays
    // visible. With bounds 4000 wide and a map 300 wide, a point at x 1000 puts the left edge at
    // 1000 plus the offset, and one at 3000 puts it at 2700 minus the offset. Height works the
    // same way.
    const float x0 = ww / 2 > p.x ? p.x + MAP_WORLD_INFO_OFFSET : p.x - w - MAP_WORLD_INFO_OFFSET;
    const float y0 = wh / 2 > p.y ? p.y + MAP_WORLD_INFO_OFFSET : p.y - h - MAP_WORLD_INFO_OFFSET;
    out[0] = x0;
    out[1] = y0;
    out[2] = x0 + w;
    out[3] = y0 + h;
}

void MapworldPlaceLocalMap(CMapWorld* map)
{
    // Called on each detail or zoom update and during a drag, whether or not the inset is open;
    // without it there is nothing to place.
    const uint32_t inset = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_INSET);
    if (!inset)
        return;
    const MapPoint p = MapWorldGetMissionPoint(MissionCliGetMapId());
    const MapPoint anchor = MapWorldMapToPixel(&map->m_view, p.x, p.y);
    float anchorXY[2] = {anchor.x, anchor.y};
    // The inset's wedges aim at this point, given in this window's pixels, so it has to be sent
    // again whenever the view moves.
    FrameSendMessage(inset, MAP_WINDOW_MSG_ANCHOR, anchorXY, nullptr);
    float r[4];
    MapworldLocalRect(map, r);
    // Map y grows to the south but window y grows upwards, so the rectangle's left and bottom
    // edges (r[0], r[3]) give the lower left corner that FrameSetRect takes.
    const MapPoint a = MapWorldMapToPixel(&map->m_view, r[0], r[3]);
    const MapPoint b = MapWorldMapToPixel(&map->m_view, r[2], r[1]);
    FrameSetRect(inset, FramePoint{a.x, a.y}, FramePoint{b.x - a.x, b.y - a.y});
    // The wedges are built when the inset's content is rebuilt; without this they would keep
    // pointing from the old anchor.
    FrameInvalidateContent(inset);
}

void MapworldOpenLocalMap(CMapWorld* map)
{
    // The inset shows the current map with an arrow of its own, so the world map's arrow is hidden
    // while it is open.
    if (const uint32_t arrow = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_PLAYER))
        FrameShow(arrow, 0);
    const uint32_t inset = FrameCreate(map->m_frameId, MAPWORLD_STYLES_INSET, MAP_WORLD_CHILD_INSET,
                                       MapWindowProc, nullptr, u"Inset");
    if (!inset)
        return;
    FrameSetDepth(inset, 1);
    FrameSubclass(inset, UiCtlDlgProc, 7);
    MapworldPlaceLocalMap(map);
    // Remembered so that MapworldCreate opens the inset again with the next window.
    PrefSetFlag(MAP_WORLD_PREF_INSET, 1);
    float r[4], v[4];
    MapworldLocalRect(map, r);
    MapWorldViewGetRect(&map->m_view, v);
    const float mx = (r[0] + r[2]) / 2, my = (r[1] + r[3]) / 2;
    // Scrolls to the inset if its middle lies outside the view. The target alone is changed,
    // without a jump, so MapWorldUpdate glides there; an inset whose middle is in view leaves the
    // map at rest.
    const bool inside = mx >= v[0] && mx <= v[2] && my >= v[1] && my <= v[3];
    if (!inside && (mx != map->m_view.smoother.target[0] || my != map->m_view.smoother.target[1])) {
        map->m_view.smoother.target[0] = mx;
        map->m_view.smoother.target[1] = my;
        MapWorldViewClamp(&map->m_view, false);
    }
}

void MapworldToggleLocalMap(CMapWorld* map)
{
    // The child frame itself is the open or closed state. Closing undoes what opening did: the
    // arrow comes back and the preference is cleared.
    if (const uint32_t inset = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_INSET)) {
        FrameDestroy(inset);
        if (const uint32_t arrow = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_PLAYER))
            FrameShow(arrow, 1);
        PrefSetFlag(MAP_WORLD_PREF_INSET, 0);
        return;
    }
    MapworldOpenLocalMap(map);
}

void MapworldSetChallengeMarker(CMapWorld* map, uint32_t id, uint32_t mission, float x, float y)
{
    if (!map->m_mapView)
        return;
    // An infinite x means the challenge has no location. Then, or without a created map, the point
    // stays none and is passed on as such.
    MapPoint point = MapPointNone();
    if (!std::isinf(x) && MapIsCreated())
        point = MapGamePointToMap(map->m_mapRect, x, y);
    // MISSIONS stands for no mission and is treated like the current map: the location is passed
    // as the last point. For another mission the last point is that mission's marker, and the
    // location on the current map goes in front of it.
    if (mission >= MISSIONS || mission == MissionCliGetMapId())
        MapViewSetMarkers(map->m_mapView, int32_t(id), MapPointNone(), point);
    else
        MapViewSetMarkers(map->m_mapView, int32_t(id), point,
                          MapGetMissionMarkerPoint(map->m_mapRect, mission));
    MapWorldUpdateTags(map, false);
}

// Carries a moved view to the map view and the labels, after a drag or a smoothing step. Labels
// are brought up to date before they are placed, so none is placed that has just left the view.
void MapworldApplyView(CMapWorld* map)
{
    float r[4];
    MapWorldViewGetRect(&map->m_view, r);
    if (map->m_mapView) {
        MapViewSetVisibleRect(map->m_mapView, r[0], r[1], r[2], r[3]);
        MapViewSetViewRect(map->m_mapView, r[0], r[1], r[2], r[3]);
    }
    MapWorldUpdateTags(map, true);
    MapworldPlaceTags(map);
}

// Applies one step of a zoom after its blend has been set: the map view, labels, arrow and inset
// take their new places from one and the same rectangle.
void MapworldStep(CMapWorld* map)
{
    if (map->m_mapView)
        MapViewSetZoomAmount(map->m_mapView, map->m_view.blend);
    // The blend was written directly, not through MapWorldViewClamp, so the cached rectangle has
    // to be dropped here or the zoom would not show.
    map->m_view.rectValid = false;
    float r[4];
    MapWorldViewGetRect(&map->m_view, r);
    // The scale is map pixels per window pixel, held to 1 at most: 600 map pixels over 1200 window
    // pixels give 0.5, while 4800 over 1200 would give 4 and are cut to 1.
    if (map->m_mapView)
        MapViewSetMarkerScale(map->m_mapView, std::min(1.0f, (r[2] - r[0]) / map->m_view.size[0]));
    MapworldPlaceTags(map);
    MapworldPlacePlayer(map);
    MapworldPlaceLocalMap(map);
    if (map->m_mapView)
        MapViewSetViewRect(map->m_mapView, r[0], r[1], r[2], r[3]);
}

// The local map's inset and its button show in the detail view only.
void MapworldShowInset(CMapWorld* map, bool show)
{
    // The frames are hidden, not destroyed, so an open inset is there again after the next zoom
    // in.
    for (uint32_t code : {MAP_WORLD_CHILD_INSET, MAP_WORLD_CHILD_INSET_BUTTON})
        if (const uint32_t child = FrameGetChild(map->m_frameId, code))
            FrameShow(child, show ? 1 : 0);
}

// Runs the way from overview to detail as progress from 0 to 1. The labels fade out at the start,
// change their look at 0.4 and fade in with the arrow at 0.8.
void MapworldZoomInStep(CMapWorld* map, float seconds)
{
    map->m_progress += seconds / MAP_WORLD_ZOOM_SECONDS;
    if (map->m_phase == 2 && map->m_progress >= 0.4f) {
        map->m_phase = 1;
        MapworldRestyleLabels(map);
    }
    // A separate test, not an else, because one long frame can pass several marks: a step from 0.3
    // to 0.9 changes the look and starts the fade-in in the same call.
    if (map->m_phase == 1 && map->m_progress >= 0.8f) {
        map->m_phase = 0;
        MapworldFadeLabels(map, 0, 1, MAPWORLD_FADE_SECONDS);
        if (const uint32_t arrow = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_PLAYER))
            FrameFadeOpacity(arrow, 0, 1, MAPWORLD_FADE_SECONDS, 0);
    }
    if (map->m_progress >= 1) {
        // The state comes first because the labels made or restyled below read it to choose their
        // look and to take clicks again.
        map->m_state = MAP_WORLD_STATE_DETAIL;
        MapworldShowInset(map, true);
        map->m_view.blend = 1;
        MapWorldUpdateTags(map, true);
        MapworldRestyleLabels(map);
        MapworldDetailCursor(map);
    } else {
        map->m_view.blend = MapWorldSmoothStep(map->m_progress);
    }
    MapworldStep(map);
}

// The way back: look changed at 0.2, labels faded in at 0.6. The arrow, faded out by
// MapworldZoomOut, is not brought back here; the next zoom in does that.
void MapworldZoomOutStep(CMapWorld* map, float seconds)
{
    map->m_progress += seconds / MAP_WORLD_ZOOM_SECONDS;
    if (map->m_phase == 0 && map->m_progress >= 0.2f) {
        map->m_phase = 1;
        MapworldRestyleLabels(map);
    }
    if (map->m_phase == 1 && map->m_progress >= 0.6f) {
        map->m_phase = 2;
        MapworldFadeLabels(map, 0, 1, MAPWORLD_FADE_IN_SECONDS);
    }
    if (map->m_progress >= 1) {
        map->m_state = MAP_WORLD_STATE_OVERVIEW;
        map->m_view.blend = 0;
        MapworldRestyleLabels(map);
        GmCursorArt(map->m_frameId, MAP_ART_CURSOR_OVERVIEW, MAP_CURSOR_HOT_SPOT);
    } else {
        // Progress runs up while the blend runs down from 1 to 0, so the curve is read from its
        // other end.
        map->m_view.blend = MapWorldSmoothStep(1 - map->m_progress);
    }
    MapworldStep(map);
}

void MapworldZoomOut(CMapWorld* map)
{
    map->m_state = MAP_WORLD_STATE_ZOOM_OUT;
    MapworldShowInset(map, false);
    map->m_progress = 0;
    map->m_phase = 0;
    // The overview shows the whole world, so labels are made for wanted missions outside the
    // present view too. This happens before the restyling and the fade so that the new labels take
    // part in both.
    MapWorldUpdateTags(map, false);
    MapworldRestyleLabels(map);
    MapworldFadeLabels(map, 1, 0, MAPWORLD_FADE_SECONDS);
    if (const uint32_t arrow = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_PLAYER))
        FrameFadeOpacity(arrow, 1, 0, MAPWORLD_FADE_SECONDS, 0);
    if (const uint32_t info = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_INFO)) {
        FrameFadeOpacity(info, 1, 0, MAPWORLD_FADE_SECONDS, 1);
        // Disabled at once, so that the panel takes no click while it fades.
        FrameEnable(info, 0);
    }
}

void MapworldStartDrag(CMapWorld* map)
{
    map->m_state = MAP_WORLD_STATE_DRAGGING;
    // The panel is placed once, at the window pixel its mission had when it was opened, and would
    // stay behind while the map moves under it.
    if (const uint32_t info = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_INFO))
        FrameDestroy(info);
    // With the dragging state set above, this disables the labels until MapWorldOnButtonUp
    // restyles them.
    MapworldRestyleLabels(map);
    GmCursorArt(map->m_frameId, MAP_ART_GRAB, MAP_GRAB_HOT_SPOT);
}

void MapworldOnKey(CMapWorld* map, const FrameKeyRec& rec)
{
    if (rec.key == MAPWORLD_KEY_INSET && map->m_state == MAP_WORLD_STATE_DETAIL) {
        MapworldToggleLocalMap(map);
        return;
    }
    // A game master's move to the point under the mouse (Ctrl+Shift+T).
    if (rec.key != MAPWORLD_KEY_MOVE ||
        (rec.modifiers & MAP_MOD_CTRL_SHIFT) != MAP_MOD_CTRL_SHIFT ||
        !MissionCliIsGameMaster() || !MissionCliHasExtendedAccess() || MissionCliIsObserver() ||
        std::isinf(map->m_lastMouse[0]) || MapRectIsEmpty(map->m_mapRect))
        return;
    // Reverses the conversion from game points to map pixels. Map y grows to the south and game y
    // to the north, so y is counted down from the extent's far edge: at 96 units a pixel, a point
    // 10 pixels right of and 20 below the rectangle's corner lies at extent[0] + 960 and extent[3]
    // - 1920.
    float extent[4] = {0, 0, 0, 0};
    if (MapIsCreated())
        MapGetRect(extent);
    const MapPoint p = MapWorldPixelToMap(&map->m_view, map->m_lastMouse[0], map->m_lastMouse[1]);
    const float x = (p.x - float(map->m_mapRect.x0)) * MAP_GAME_UNITS_PER_PIXEL + extent[0];
    const float y = extent[3] - (p.y - float(map->m_mapRect.y0)) * MAP_GAME_UNITS_PER_PIXEL;
    CharCliMoveToPoint(AgentPoint{x, y, 0, 0});
}

// Sets the view up and makes the child frames. The order counts: bounds and map rectangle come
// first, then the player's point, which needs them, then the starting state and blend, and last
// the map view and children, which are placed from the finished view.
void MapworldCreate(CMapWorld* map)
{
    const uint32_t frame = map->m_frameId;
    FrameSetStateFlag4000(frame, 0);
    const ConstWorldData* world = ConstWorldGet(map->m_world);
    map->m_view.bounds[0] = float(world->left);
    map->m_view.bounds[1] = float(world->top);
    map->m_view.bounds[2] = float(world->right);
    map->m_view.bounds[3] = float(world->bottom);
    map->m_view.smoother.smoothTime = MAP_WORLD_SMOOTH_SECONDS;
    CTextBuffer title;
    const uint32_t mapId = MissionCliGetMapId();
    if (MissionCliIsObserver() || mapId >= MISSIONS) {
        TextEncodeIdToBuffer(&title, MAPWORLD_TEXT_OBSERVING);
        map->m_mapRect = {};
    } else {
        const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
        map->m_mapRect = MapGetMissionRect(mapId);
        // A mission without a rectangle of its own gets one without area at its position on the
        // world map.
        if (!map->m_mapRect.x0 && !map->m_mapRect.y0 && !map->m_mapRect.x1 && !map->m_mapRect.y1)
            map->m_mapRect = {row->position[0], row->position[1], row->position[0],
                              row->position[1]};
        TextEncodeToBuffer(&title, MAPWORLD_TEXT_TITLE, TEXT_PARAM_CODED_1,
                           row->name != CONST_TEXT_NONE ? TextEncodeId(row->name)
                                                        : TextEncodeId(CONST_TEXT_NONE),
                           TEXT_PARAM_END);
        // True when the map's rectangle starts below the world's lower edge, for instance at y
        // 4200 with a bottom of 4000. Such a map has no place of its own in the picture, so its
        // mission's point stands for it and the inset is offered.
        map->m_offWorld = world->bottom < map->m_mapRect.y0;
        map->m_hasPoint = row->position[0] || row->position[1];
    }
    map->m_zoomable = float(world->right - world->left) > MAP_WORLD_ZOOMABLE_PIXELS ||
                      float(world->bottom - world->top) > MAP_WORLD_ZOOMABLE_PIXELS;
    const MapPoint p = MapworldPlayerPoint(map);
    const bool placed = std::fabs(p.x) >= MAPWORLD_PLACED && std::fabs(p.y) >= MAPWORLD_PLACED;
    // Detail is the start if the player has a point to centre on, or if the world is too small to
    // be zoomed. A world that fits without a known point is centred on its middle; a larger one
    // opens as an overview.
    if (!map->m_zoomable || placed) {
        map->m_state = MAP_WORLD_STATE_DETAIL;
        map->m_view.blend = 1;
        map->m_view.smoother.target[0] =
            placed ? p.x : (map->m_view.bounds[0] + map->m_view.bounds[2]) / 2;
        map->m_view.smoother.target[1] =
            placed ? p.y : (map->m_view.bounds[1] + map->m_view.bounds[3]) / 2;
        // Jumps, so that the window opens at its place instead of gliding there.
        MapWorldViewClamp(&map->m_view, true);
        if (map->m_zoomable)
            GmCursorArt(map->m_frameId, MAP_ART_CURSOR_DETAIL, MAP_CURSOR_HOT_SPOT);
    } else {
        map->m_state = MAP_WORLD_STATE_OVERVIEW;
        map->m_view.blend = 0;
        // Value and target are set alike, or MapWorldUpdate would take the difference for a
        // movement.
        map->m_view.smoother.target[0] = map->m_view.smoother.value[0] =
            (map->m_view.bounds[0] + map->m_view.bounds[2]) / 2;
        map->m_view.smoother.target[1] = map->m_view.smoother.value[1] =
            (map->m_view.bounds[1] + map->m_view.bounds[3]) / 2;
        GmCursorArt(map->m_frameId, MAP_ART_CURSOR_OVERVIEW, MAP_CURSOR_HOT_SPOT);
    }
    if (map->m_mapView) {
        MapViewSetWorldBounds(map->m_mapView, map->m_view.bounds[0], map->m_view.bounds[1],
                              map->m_view.bounds[2], map->m_view.bounds[3]);
        MapViewSetZoomAmount(map->m_mapView, map->m_view.blend);
        float r[4];
        MapWorldViewGetRect(&map->m_view, r);
        MapViewSetMarkerScale(map->m_mapView, std::min(1.0f, (r[2] - r[0]) / map->m_view.size[0]));
        MapViewSetMapRect(map->m_mapView, map->m_mapRect);
        // While observing, the map id may be outside the mission table, so its row is read only
        // for a valid id.
        const uint32_t rowFlags = mapId < MISSIONS ? ConstMissionGetClientData(mapId)->flags : 0;
        MapViewSetFootprintsShown(map->m_mapView, MapShowsFootprints(MissionCliGetMap(), rowFlags));
        // The messages report later changes only; a challenge selected before the window opened
        // has to be fetched here.
        uint32_t id = 0, mission = MISSIONS;
        CharCliChallengeLocation location;
        if (CharCliChallengeGetSelected(&id, &location, &mission))
            MapworldSetChallengeMarker(map, id, mission, location.x, location.y);
    }
    // The player's arrow.
    const uint32_t arrow =
        FrameCreate(frame, 0, MAP_WORLD_CHILD_PLAYER, CtlImgProc, nullptr, u"Player");
    if (arrow) {
        FrameSetDepth(arrow, 1);
        HGrMaterial material = MapLayerMaterialFromFile(
            UI_ART_PLAYER_ARROW, MAP_ARROW_TEXTURE_FLAGS, GR_TEXOP_BLEND_ALPHA, 0);
        CtlImgSetImage(arrow, material, FramePoint{MAPWORLD_ARROW_SIZE, MAPWORLD_ARROW_SIZE},
                       FramePoint{1, 1}, FramePoint{0, 0});
        HandleCloseSafe(material);
        FrameSetOffset(arrow, FramePoint{MAPWORLD_ARROW_SIZE, MAPWORLD_ARROW_SIZE});
        MapworldPlacePlayer(map);
        // Without a map rectangle, as when observing, the arrow exists but stays hidden.
        FrameShow(arrow, !MapRectIsEmpty(map->m_mapRect));
    }
    const uint32_t titleText =
        FrameCreate(frame, 0, MAP_WORLD_CHILD_TITLE, CtlTextProc, nullptr, u"Title");
    if (titleText) {
        FrameSetDepth(titleText, 2);
        FrameSetTextStyle(titleText, MAP_TEXT_STYLE_TITLE);
        TextBufferAppendId(&title, UI_TEXT_LINE_BREAK);
        TextBufferAppendId(&title, MAPWORLD_TEXT_HINT);
        // Set only after the line break and the hint have been added to the title's buffer, as the
        // text is passed on complete.
        CtlTextSetCoded(titleText, title.Ptr());
    }
    FrameCreate(frame, MAPWORLD_STYLES_CLOSE, MAP_WORLD_CHILD_CLOSE, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(UI_TEXT_CLOSE)), u"BtnClose");
    if (!MissionCliIsObserver() && MissionCliGetMapType() == MISSION_MAP_TYPE_GUILD_HALL)
        FrameCreate(frame, MAPWORLD_STYLES_BUTTON, MAP_WORLD_CHILD_RETURN, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(UI_TEXT_RETURN)), u"BtnReturn");
    // Only a game master gets the hotkey; MapworldOnKey checks the other conditions when it is
    // pressed.
    if (MissionCliIsGameMaster())
        FrameRegisterHotkey(frame, MAPWORLD_KEY_MOVE, 41);
    FrameRegisterMessage(frame, FRAME_MSG_TIME);
    FrameRegisterMessage(frame, FRAME_MSG_CACHE_LAYER);
    for (uint32_t id : MAPWORLD_UI_MESSAGES)
        FrameRegisterMessage(frame, id);
    // The inset, its button and its hotkey exist only for a map outside the world's area that has
    // a point for the wedges to aim at.
    if (map->m_offWorld && map->m_hasPoint) {
        FrameRegisterHotkey(frame, MAPWORLD_KEY_INSET, 4);
        FrameCreate(frame, MAPWORLD_STYLES_BUTTON, MAP_WORLD_CHILD_INSET_BUTTON, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(MAPWORLD_TEXT_INSET)), u"BtnInset");
        if (PrefGetFlag(MAP_WORLD_PREF_INSET))
            MapworldOpenLocalMap(map);
    }
}

// Brings the open window up to date with the game. The cases that reach into the map view test it
// first, since creating it may have failed.
void MapworldOnUiMessage(CMapWorld* map, uint32_t msgId, const void* record)
{
    switch (msgId) {
        case CHAR_UI_MSG_CELLS_EXPLORED: {
            const MapPoint p = MapworldPlayerPoint(map);
            if (map->m_mapView)
                MapViewUpdateAround(map->m_mapView, p);
            break;
        }
        // Which guild hall gets a label depends on the player's own hall, so a change in the guild
        // can add or remove one.
        case GUILD_UI_MSG_OWN_GUILD:
        case GUILD_UI_MSG_OWN_GUILD_CLEARED:
        case GUILD_UI_MSG_HALL_MAP:
            MapWorldUpdateTags(map, false);
            break;
        case GUILD_UI_MSG_LOCATIONS:
            if (map->m_mapView)
                MapViewRebuildFrontier(map->m_mapView);
            break;
        case CHAR_UI_MSG_CHALLENGE_ADDED:
        case CHAR_UI_MSG_CHALLENGE_SELECTED_MOVED:
        case CHAR_UI_MSG_CHALLENGE_SELECTED: {
            if (!record)
                break;
            const auto* rec = static_cast<const CharCliChallengeUi*>(record);
            // With a challenge selected, messages about another one are ignored; with none
            // selected, the reported one is shown.
            uint32_t active = 0;
            if (!CharCliChallengeGetSelected(&active, nullptr, nullptr) || active == rec->id) {
                // The mission of a challenge comes from the server: a bad one
                // places no location marker.
                uint32_t mission = rec->map;
                // MISSIONS itself passes, as it stands for no mission; larger numbers are brought
                // back to it.
                if (mission > MISSIONS) {
                    LOG_AT(2, "Challenge %u names mission %u; no marker", rec->id, mission);
                    mission = MISSIONS;
                }
                MapworldSetChallengeMarker(map, rec->id, mission, rec->location.x,
                                           rec->location.y);
            }
            break;
        }
        case CHAR_UI_MSG_CHALLENGE_NONE_SELECTED:
            if (map->m_mapView)
                MapViewClearMarkers(map->m_mapView);
            break;
        case CHAR_UI_MSG_CHALLENGE_REMOVED:
            // The marker is cleared only if it belongs to the removed challenge, so that removing
            // another one leaves it alone.
            if (record && map->m_mapView &&
                MapViewGetMarkerId(map->m_mapView) ==
                    int32_t(*static_cast<const uint32_t*>(record)))
                MapViewClearMarkers(map->m_mapView);
            break;
        default:
            break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The view

void MapWorldViewGetRect(CMapWorldView* view, float rect[4])
{
    // Mixes two views by the blend m. At 1 a window pixel is one map pixel around the smoothed
    // centre; at 0 the view is centred on the bounds and v map pixels fall on one window pixel,
    // fitted along the window's shorter side. Size must not be zero.
    if (!view->rectValid) {
        const float w = view->size[0], h = view->size[1], m = view->blend;
        const float* b = view->bounds;
        // For a window of 1200 by 800 and bounds of 4000 by 3200, v is 3200 / 800 = 4. A blend of
        // 0 then shows -400 to 4400 by 0 to 3200. A blend of 0.5 with a smoothed centre of (1000,
        // 1000) is centred on (1500, 1300) and shows 0 to 3000 by 300 to 2300.
        const float v = w < h ? (b[2] - b[0]) / w : (b[3] - b[1]) / h;
        const float cx = view->smoother.value[0] * m + (b[0] + b[2]) / 2 * (1 - m);
        const float cy = view->smoother.value[1] * m + (b[1] + b[3]) / 2 * (1 - m);
        const float hw = (w * v * (1 - m) + w * m) / 2;
        const float hh = (h * m + h * v * (1 - m)) / 2;
        view->rect[0] = cx - hw;
        view->rect[1] = cy - hh;
        view->rect[2] = cx + hw;
        view->rect[3] = cy + hh;
        view->rectValid = true;
    }
    std::copy_n(view->rect, 4, rect);
}

void MapWorldViewClamp(CMapWorldView* view, bool jump)
{
    // Keeps the target centre where the detail view stays inside the bounds: with bounds of 0 to
    // 4000 and a window 1200 wide it may lie from 600 to 3400, so 100 becomes 600.
    for (unsigned axis = 0; axis < 2; ++axis) {
        const float lo = view->bounds[axis], hi = view->bounds[axis + 2];
        const float size = view->size[axis];
        float& target = view->smoother.target[axis];
        // The test also guards std::clamp, whose lower limit must not exceed the upper one. An
        // axis on which the window is as large as the world or larger is centred.
        if (size < hi - lo)
            target = std::clamp(target, lo + size / 2, hi - size / 2);
        else
            target = (lo + hi) / 2;
        // A jump moves the value along and stops it; a velocity left over would carry the map on
        // past the new centre.
        if (jump) {
            view->smoother.value[axis] = target;
            view->smoother.velocity[axis] = 0;
        }
    }
    view->rectValid = false;
}

MapPoint MapWorldPixelToMap(CMapWorldView* view, float px, float py)
{
    // Window y grows upwards and map y downwards, hence the 1 minus. With a window of 1200 by 800
    // showing 0 to 3000 by 300 to 2300, pixel (600, 200) is the map point (1500, 1800).
    float r[4];
    MapWorldViewGetRect(view, r);
    return {r[0] + px / view->size[0] * (r[2] - r[0]),
            r[1] + (1 - py / view->size[1]) * (r[3] - r[1])};
}

MapPoint MapWorldMapToPixel(CMapWorldView* view, float x, float y)
{
    float r[4];
    MapWorldViewGetRect(view, r);
    // The reverse of MapWorldPixelToMap: the map point (1500, 1800) of its example comes back as
    // (600, 200). A rectangle without width or height gives 0 on that axis instead of a division
    // by zero.
    const float rw = r[2] - r[0], rh = r[3] - r[1];
    return {rw > 0 ? (x - r[0]) / rw * view->size[0] : 0,
            rh > 0 ? (1 - (y - r[1]) / rh) * view->size[1] : 0};
}

float MapWorldSmoothStep(float t)
{
    // Starts and ends with no slope, so a zoom sets off and stops softly: 0.25 gives 0.15625, 0.5
    // gives 0.5. It does not clamp; the zoom steps pass values from 0 to 1.
    return 3 * t * t - 2 * t * t * t;
}

FramePoint MapWorldInfoOrigin(FramePoint point, FramePoint panel, float w, float h)
{
    // Opens the panel towards the side with more room. In a window 1200 wide, a point at x 200
    // puts the panel's left edge at 200 plus the offset; a point at 900 with a panel 300 wide puts
    // it at 600 minus the offset.
    return {point.x < w / 2 ? point.x + MAP_WORLD_INFO_OFFSET
                            : point.x - panel.x - MAP_WORLD_INFO_OFFSET,
            point.y < h / 2 ? point.y + MAP_WORLD_INFO_OFFSET
                            : point.y - panel.y - MAP_WORLD_INFO_OFFSET};
}

MapPoint MapWorldGetMissionPoint(uint32_t mission)
{
    if (mission >= MISSIONS)
        return {0, 0};
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    // A position of (0, 0) in the row means that none is given; the middle of the mission's
    // rectangle is used then.
    if (row->position[0] || row->position[1])
        return {float(row->position[0]), float(row->position[1])};
    const MapRect r = MapGetMissionRect(mission);
    return {(float(r.x0) + float(r.x1)) / 2, (float(r.y0) + float(r.y1)) / 2};
}

bool MapWorldWantsLabel(uint32_t world, uint32_t mission, bool portsKnown)
{
    // Decides in steps, each of which can only rule a mission out: it must have a place on the
    // map, its port must be known if its row asks for that, and a guild hall must be the player's
    // own. What remains is labelled if its availability includes a tag or a name.
    if (mission >= MISSIONS)
        return false;
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    const auto zero = [](const uint32_t* r) { return !r[0] && !r[1] && !r[2] && !r[3]; };
    if (!row->position[0] && !row->position[1] && zero(row->rect1) && zero(row->rect2))
        return false;
    if ((row->flags & MAP_ROW_FLAG_PORTS_ONLY) && !portsKnown)
        return false;
    const bool hall = row->mapType == MISSION_MAP_TYPE_GUILD_HALL;
    // In this one world the other missions stay hidden until a port is known or the player's flag
    // is set; the hall is then the only label left.
    const bool hallsOnly =
        world == MAPWORLD_WORLD_HALLS_ONLY && !CharCliIsPlayerFlag11() && !portsKnown;
    if (hallsOnly && !hall)
        return false;
    if (hall && GuildCliGetHallMapId() != mission)
        return false;
    return MapGetMissionAvailability(mission, nullptr) & (MAP_AVAIL_TAG | MAP_AVAIL_NAME);
}

// ---------------------------------------------------------------------------
// The window

void MapWorldOnButtonDown(CMapWorld* map, const FrameMouseRec& rec)
{
    if (map->m_state == MAP_WORLD_STATE_OVERVIEW && rec.button == 0) {
        map->m_state = MAP_WORLD_STATE_ZOOM_IN;
        map->m_progress = 0;
        map->m_phase = 2;
        MapworldRestyleLabels(map);
        // The clicked point is read while the overview's rectangle still applies. The jump to it
        // does not show, because at blend 0 the rectangle does not depend on the smoothed centre;
        // the centre gains weight as the blend rises.
        const MapPoint point = MapWorldPixelToMap(&map->m_view, rec.x, rec.y);
        map->m_view.smoother.target[0] = point.x;
        map->m_view.smoother.target[1] = point.y;
        MapWorldViewClamp(&map->m_view, true);
        if (map->m_mapView) {
            // The map view is told the detail rectangle the zoom will end with, not the one on the
            // screen now.
            const float cx = map->m_view.smoother.value[0], cy = map->m_view.smoother.value[1];
            MapViewSetVisibleRect(map->m_mapView, cx - map->m_view.size[0] / 2,
                                  cy - map->m_view.size[1] / 2, cx + map->m_view.size[0] / 2,
                                  cy + map->m_view.size[1] / 2);
        }
        MapworldFadeLabels(map, 1, 0, MAPWORLD_FADE_IN_SECONDS);
        return;
    }
    if (map->m_state != MAP_WORLD_STATE_DETAIL)
        return;
    // This button has no click of its own in the detail view, so it drags from the press on.
    if (rec.button == 2) {
        MapworldStartDrag(map);
    } else if (rec.button == 0 && map->m_zoomable) {
        // A left press may be a click or the start of a drag. It becomes a zoom out when the timer
        // runs out, even with the button still held, unless the mouse has moved 3 pixels by then
        // and made it a drag.
        FrameSetTimer(map->m_frameId, MAPWORLD_TIMER_CLICK, MAP_WORLD_CLICK_SECONDS);
        map->m_pressPoint[0] = rec.x;
        map->m_pressPoint[1] = rec.y;
    }
}

void MapWorldOnMouseMove(CMapWorld* map, const FrameMouseRec& rec)
{
    // The first move has no earlier position to be compared with, so it supplies both and counts
    // as no movement.
    if (std::isinf(map->m_lastMouse[0])) {
        map->m_lastMouse[0] = map->m_pressPoint[0] = rec.x;
        map->m_lastMouse[1] = map->m_pressPoint[1] = rec.y;
    }
    if (map->m_state == MAP_WORLD_STATE_DETAIL && (rec.buttonState & 1)) {
        const float dx = rec.x - map->m_pressPoint[0], dy = rec.y - map->m_pressPoint[1];
        if (dx * dx + dy * dy >= MAPWORLD_DRAG_SQUARED) {
            // The press has become a drag; the pending click must not zoom the map out afterwards.
            FrameKillTimer(map->m_frameId, MAPWORLD_TIMER_CLICK);
            MapworldStartDrag(map);
        }
    }
    if (map->m_state == MAP_WORLD_STATE_DRAGGING) {
        // Both positions are converted with the same rectangle, and the centre moves against their
        // difference so that the map follows the hand: in detail, 10 pixels to the right take 10
        // from the centre's x. The jump avoids the lag of the smoothing.
        const MapPoint now = MapWorldPixelToMap(&map->m_view, rec.x, rec.y);
        const MapPoint last =
            MapWorldPixelToMap(&map->m_view, map->m_lastMouse[0], map->m_lastMouse[1]);
        map->m_view.smoother.target[0] = map->m_view.smoother.value[0] - (now.x - last.x);
        map->m_view.smoother.target[1] = map->m_view.smoother.value[1] - (now.y - last.y);
        MapWorldViewClamp(&map->m_view, true);
        map->m_view.rectValid = false;
        MapworldApplyView(map);
        MapworldPlacePlayer(map);
        MapworldPlaceLocalMap(map);
    }
    // Kept up to date outside a drag too: MapworldOnKey uses it, and a drag then starts from the
    // previous move instead of leaping from the press point.
    map->m_lastMouse[0] = rec.x;
    map->m_lastMouse[1] = rec.y;
}

void MapWorldOnButtonUp(CMapWorld* map, const FrameMouseRec& rec)
{
    // The bits are those of buttons 0 and 2, either of which can drag; with one of them still down
    // the drag goes on.
    if (map->m_state != MAP_WORLD_STATE_DRAGGING || (rec.buttonState & (1 | 4)))
        return;
    map->m_state = MAP_WORLD_STATE_DETAIL;
    MapworldRestyleLabels(map);
    MapworldDetailCursor(map);
}

void MapworldOnSize(CMapWorld* map, float w, float h)
{
    // The view's conversions divide by the size, so an empty one is refused and the previous one
    // stays.
    if (w <= 0 || h <= 0)
        return;
    // The children below are laid out even at an unchanged size; the view is recomputed only for a
    // new one.
    if (w != map->m_view.size[0] || h != map->m_view.size[1]) {
        map->m_view.size[0] = w;
        map->m_view.size[1] = h;
        map->m_view.rectValid = false;
        MapWorldViewClamp(&map->m_view, true);
        float r[4];
        MapWorldViewGetRect(&map->m_view, r);
        if (map->m_mapView) {
            MapViewSetViewRect(map->m_mapView, r[0], r[1], r[2], r[3]);
            MapViewSetMarkerScale(map->m_mapView, std::min(1.0f, (r[2] - r[0]) / w));
            // Left out in the other states, as a zoom in has already set its final rectangle. The
            // comparison relies on the order of the state values.
            if (map->m_state <= MAP_WORLD_STATE_DETAIL)
                MapViewSetVisibleRect(map->m_mapView, r[0], r[1], r[2], r[3]);
        }
        MapWorldUpdateTags(map, map->m_state <= MAP_WORLD_STATE_DETAIL);
        MapworldPlaceTags(map);
        MapworldPlacePlayer(map);
    }
    // The buttons in the lower corners, the title centred at the top.
    FrameRect margins = {0, 0, w, h};
    FrameMarginsInset(4, FRAME_MARGINS_EDGE_FLAGS, &margins);
    // Collects the upper edge of the tallest button in the bottom row, so that the inset's button
    // can stand 4 pixels above it.
    float buttonTop = 0;
    for (uint32_t code : {MAP_WORLD_CHILD_CLOSE, MAP_WORLD_CHILD_RETURN}) {
        const uint32_t button = FrameGetChild(map->m_frameId, code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, FramePoint{w, h});
        // Buttons are at least 120 wide: one measured at 90 in a window 1200 wide becomes 120 and,
        // as the close button, starts at 1200 - 4 - 120 = 1076.
        const float bw = std::max(size.x, 120.0f);
        const float x = code == MAP_WORLD_CHILD_CLOSE ? w - 4 - bw : 4;
        FrameSetRect(button, FramePoint{x, 4}, FramePoint{bw, size.y});
        buttonTop = std::max(buttonTop, 4 + size.y);
    }
    if (const uint32_t title = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_TITLE)) {
        const FramePoint size = FrameMeasure(title, FramePoint{w, h});
        FrameSetRect(title, FramePoint{(w - size.x) / 2, h - size.y - 4}, size);
    }
    if (const uint32_t inset = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_INSET_BUTTON)) {
        const FramePoint size = FrameMeasure(inset, FramePoint{w, h});
        FrameSetRect(inset, FramePoint{4, buttonTop + 4}, FramePoint{std::max(size.x, 120.0f), size.y});
    }
}

void MapWorldOnChildNotify(CMapWorld* map, const FrameNotifyRec& rec)
{
    const uint32_t code = rec.childCode;
    if (code == MAP_WORLD_CHILD_CLOSE && rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
        // The parent may destroy this window in answer, so nothing may touch the map after this
        // call.
        FrameNotifyParent(map->m_frameId, MAP_WORLD_NOTIFY_CLOSE, 0, 0);
    } else if (code == MAP_WORLD_CHILD_RETURN && rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
        FrameBroadcastMessage(UI_MSG_TRAVEL_RETURN, nullptr, nullptr);
    } else if (code == MAP_WORLD_CHILD_INSET_BUTTON && rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
        MapworldToggleLocalMap(map);
    } else if (code == MAP_WORLD_CHILD_INFO && rec.notifyId == MAP_INFO_NOTIFY_TRAVEL) {
        const MapInfoTravelDestination dest =
            FrameAsk<MapInfoTravelDestination>(rec.childId, MAP_INFO_MSG_GET_DESTINATION);
        if (dest.mission >= MISSIONS)
            return;
        // The travel broadcast can take the window down and the map with it. The frame id is
        // copied beforehand so that the checks below do not read the map object.
        const uint32_t frame = map->m_frameId;
        MapWorldRequestTravel(map, dest.mission, dest.territory, dest.language, dest.district);
        if (FrameIsValid(frame) && FrameIsValid(rec.childId))
            FrameDestroy(rec.childId);
    } else if (code == MAP_WORLD_CHILD_INSET && rec.notifyId == FRAME_NOTIFY_CLOSE) {
        // The inset was closed from its own frame, not through MapworldToggleLocalMap, so the
        // arrow and the preference are put right here as well.
        if (const uint32_t arrow = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_PLAYER))
            FrameShow(arrow, 1);
        PrefSetFlag(MAP_WORLD_PREF_INSET, 0);
    } else if (code >= MAP_WORLD_CHILD_LABEL_FIRST &&
               code < MAP_WORLD_CHILD_LABEL_FIRST + MISSIONS) {
        const uint32_t mission = code - MAP_WORLD_CHILD_LABEL_FIRST;
        if (rec.notifyId == MAP_TAG_NOTIFY_CLICK) {
            // A single click asks first, through the panel; a double click travels straight to the
            // preferred district.
            MapWorldOpenInfo(map, mission);
        } else if (rec.notifyId == MAP_TAG_NOTIFY_DOUBLE_CLICK &&
                   (MapGetMissionAvailability(mission, nullptr) & MAP_AVAIL_TRAVEL)) {
            int territory = 0;
            unsigned language = 0;
            UiGetPreferredDistrict(mission, &territory, &language);
            MapWorldRequestTravel(map, mission, territory, language, 0);
        }
    }
}

CMapWorld* MapWorldGet(uint32_t frame)
{
    const auto found = MapworldInstances().find(frame);
    return found != MapworldInstances().end() ? found->second : nullptr;
}

// Compares the labels wanted with the labels there, makes the missing ones and destroys the rest,
// leaving others untouched. With visibleOnly set, missions outside the view and its margin count
// as not wanted.
void MapWorldUpdateTags(CMapWorld* map, bool visibleOnly)
{
    // Before the window has a real size there is no view to place labels in; MapworldOnSize calls
    // again once it has.
    if (map->m_view.size[0] <= 1 && map->m_view.size[1] <= 1)
        return;
    TArray<uint32_t> ports;
    MapGetPortList(map->m_world, &ports);
    const bool portsKnown = ports.Count() != 0;
    float r[4];
    MapWorldViewGetRect(&map->m_view, r);
    // Map pixels per window pixel, so the margin keeps its width on the screen: at a scale of 4
    // the 200 pixels at the sides become 800 map pixels. It keeps labels whose point is just
    // outside but whose text still reaches in.
    const float sx = (r[2] - r[0]) / map->m_view.size[0], sy = (r[3] - r[1]) / map->m_view.size[1];
    const float x0 = r[0] - MAPWORLD_LABEL_MARGIN_X * sx, x1 = r[2] + MAPWORLD_LABEL_MARGIN_X * sx;
    const float y0 = r[1] - MAPWORLD_LABEL_MARGIN_Y * sy, y1 = r[3] + MAPWORLD_LABEL_MARGIN_Y * sy;
    unsigned count = 0;
    const uint32_t* missions = ConstMissionGetWorldMissions(map->m_world, &count);
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t mission = missions[i];
        bool wanted = MapWorldWantsLabel(map->m_world, mission, portsKnown);
        if (wanted && visibleOnly) {
            const MapPoint p = MapWorldGetMissionPoint(mission);
            wanted = p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
        }
        const uint32_t code = MAP_WORLD_CHILD_LABEL_FIRST + mission;
        const uint32_t label = FrameGetChild(map->m_frameId, code);
        if (wanted && !label) {
            uint32_t param = mission;
            const uint32_t made = FrameCreate(map->m_frameId, MAPWORLD_STYLES_LABEL, code,
                                              MapLocationLabelProc, &param, u"Label");
            if (made) {
                FrameSetDepth(made, 0);
                // A new label is styled and placed here because not every caller does so
                // afterwards.
                MapworldStyleLabel(map, made);
                MapworldPlaceTag(map, made, mission);
            }
        } else if (!wanted && label) {
            FrameDestroy(label);
        }
    }
}

void MapWorldRequestTravel(CMapWorld* map, uint32_t mission, int32_t territory,
                           uint32_t language, uint32_t district)
{
    if (mission >= MISSIONS)
        return;
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    // A mission replaced by another is followed one step to its successor, and the checks below
    // then apply to the successor's row.
    if (row->flags & MAP_ROW_FLAG_SUCCESSOR) {
        if (row->successor >= MISSIONS) {
            LOG_AT(2, "Travel to mission %u: no successor", mission);
            return;
        }
        mission = row->successor;
        row = ConstMissionGetClientData(mission);
    }
    if (row->flags & MAP_ROW_FLAG_PORTS_ONLY)
        return;
    // A guild hall is reached by the hall's travel key, not by a district.
    if (row->mapType == MISSION_MAP_TYPE_GUILD_HALL) {
        const GuildCliKey* key = GuildCliGetHallTravelData();
        FrameBroadcastMessage(UI_MSG_TRAVEL_BY_KEY, const_cast<GuildCliKey*>(key), nullptr);
    } else {
        District rec = {mission, territory, language, district};
        FrameBroadcastMessage(UI_MSG_DISTRICT_TRAVEL, &rec, nullptr);
    }
    // Leaves the window open for a moment; the timer then presses the close button in
    // MapWorldProc.
    FrameSetTimer(map->m_frameId, MAPWORLD_TIMER_CLOSE, MAP_WORLD_CLOSE_SECONDS);
}

void MapWorldOpenInfo(CMapWorld* map, uint32_t mission)
{
    if (mission >= MISSIONS || !(MapGetMissionAvailability(mission, nullptr) & MAP_AVAIL_TRAVEL))
        return;
    // One panel at a time: they share a child code, so the old one goes before the new one is
    // made.
    if (const uint32_t info = FrameGetChild(map->m_frameId, MAP_WORLD_CHILD_INFO))
        FrameDestroy(info);
    const MapPoint p = MapWorldGetMissionPoint(mission);
    const MapPoint pixel = MapWorldMapToPixel(&map->m_view, p.x, p.y);
    MapInfoCreate param = {mission, pixel.x, pixel.y};
    const uint32_t info =
        FrameCreate(map->m_frameId, 0, MAP_WORLD_CHILD_INFO, MapInfoProc, &param, u"MapInfo");
    if (!info)
        return;
    FrameSetDepth(info, 3);
    const FramePoint size =
        FrameMeasure(info, FramePoint{map->m_view.size[0], map->m_view.size[1]});
    FrameSetRect(info,
                 MapWorldInfoOrigin(FramePoint{pixel.x, pixel.y}, size, map->m_view.size[0],
                                    map->m_view.size[1]),
                 size);
}

void MapWorldUpdate(CMapWorld* map, float seconds)
{
    // Compared before the step, because the step may bring the value onto the target and that last
    // movement still has to be applied.
    const bool moving = map->m_view.smoother.target[0] != map->m_view.smoother.value[0] ||
                        map->m_view.smoother.target[1] != map->m_view.smoother.value[1];
    if (moving)
        map->m_view.rectValid = false;
    SmoothCdStep2(&map->m_view.smoother, seconds);
    if (moving) {
        map->m_view.rectValid = false;
        MapworldApplyView(map);
    }
    // Dragging places the children from the mouse moves, and the overview has a fixed view, so
    // neither needs work here.
    switch (map->m_state) {
        case MAP_WORLD_STATE_DETAIL:
            MapworldPlacePlayer(map);
            MapworldPlaceLocalMap(map);
            break;
        case MAP_WORLD_STATE_ZOOM_IN:
            MapworldZoomInStep(map, seconds);
            break;
        case MAP_WORLD_STATE_ZOOM_OUT:
            MapworldZoomOutStep(map, seconds);
            break;
        default:
            break;
    }
    if (map->m_mapView) {
        MapViewUpdate(map->m_mapView, seconds);
        // The map view is drawn by OnRender itself, so the frame's opacity is handed to it for
        // fades of the window.
        MapViewSetTransparency(map->m_mapView, FrameGetOpacity(map->m_frameId));
    }
}

void CMapWorld::OnCreate(void* msg)
{
    const uint32_t world = FrameWordOf(FrameCreateParam<void>(msg));
    m_pressPoint[0] = m_pressPoint[1] = MAPWORLD_INF;
    m_lastMouse[0] = m_lastMouse[1] = MAPWORLD_INF;
    if (world >= WORLDS)
        LOG_AT(2, "World map of world %u shows world 0", world);
    m_world = world < WORLDS ? world : 0;
    // Made before MapworldCreate, which gives it the bounds, zoom and markers, and entered in the
    // table first so that MapWorldGet works while the children are being created.
    m_mapView = MapViewCreate(m_world, MAP_VIEW_ANIMATED_OVERLAYS);
    MapworldInstances()[m_frameId] = this;
    MapworldCreate(this);
}

void CMapWorld::OnDestroy()
{
    MapworldInstances().erase(m_frameId);
    if (m_mapView)
        MapViewDestroy(m_mapView);
    m_mapView = nullptr;
}

void CMapWorld::OnHotkey(void* msg)
{
    MapworldOnKey(this, *static_cast<const FrameKeyRec*>(msg));
    KeepFromBase(1);
}

void CMapWorld::OnMouseDown(void* msg)
{
    MapWorldOnButtonDown(this, *static_cast<const FrameMouseRec*>(msg));
    KeepFromBase(1);
}

void CMapWorld::OnMouseMove(void* msg)
{
    MapWorldOnMouseMove(this, *static_cast<const FrameMouseRec*>(msg));
    KeepFromBase(1);
}

void CMapWorld::OnMouseUp(void* msg)
{
    MapWorldOnButtonUp(this, *static_cast<const FrameMouseRec*>(msg));
    KeepFromBase(1);
}

void CMapWorld::OnRender(void*)
{
    if (m_mapView) {
        // Both transforms are saved so that whatever the map view loads is undone for what is
        // drawn afterwards; they are taken off in reverse order. The marker is drawn second and so
        // lies on top of the map.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        MapViewRender(m_mapView);
        MapViewRenderMarker(m_mapView);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    KeepFromBase();
}

void CMapWorld::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    MapworldOnSize(this, size.x, size.y);
}

void CMapWorld::OnMeasure(void* msg)
{
    FrameAnswerMeasureAll(msg);
    KeepFromBase(1);
}

void CMapWorld::OnFrameTime(void* msg)
{
    // A message without a time counts as 0 seconds: the view is refreshed but nothing advances.
    MapWorldUpdate(this, msg ? *static_cast<const float*>(msg) : 0);
    KeepFromBase();
}

int32_t MapWorldProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    int32_t answer;
    auto* map = MapProcBound<CMapWorld>(hdr, msg, out, &answer);
    if (!map)
        return answer;
    switch (hdr->msgId) {
        // The close button and its timer take the window down (and its
        // object with it), so notices and timers end here rather than in
        // operations.
        case FRAME_MSG_NOTIFY:
            MapWorldOnChildNotify(map, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case FRAME_MSG_TIMER: {
            // The state is checked again because it can have changed since the press, for example
            // by a drag with the other button, which does not stop this timer.
            const uint32_t timer = static_cast<const FrameTimerRec*>(msg)->timerId;
            if (timer == MAPWORLD_TIMER_CLICK && map->m_state == MAP_WORLD_STATE_DETAIL &&
                map->m_zoomable) {
                MapworldZoomOut(map);
            } else if (timer == MAPWORLD_TIMER_CLOSE) {
                // Closing through the button takes the same path as the player's own click,
                // including the notice to the parent.
                if (const uint32_t close = FrameGetChild(hdr->frameId, MAP_WORLD_CHILD_CLOSE))
                    FrameSendMessage(close, CTLBTN_MSG_CLICK, nullptr, nullptr);
            }
            return 0;
        }
        case MAP_WORLD_MSG_OPENED:
            // A word other than zero turns the mouse flags on; zero or no record turns them off,
            // so a closed map takes no clicks.
            if (msg && *static_cast<const uint32_t*>(msg))
                FrameSetMouseFlags(hdr->frameId,
                                   FRAME_MOUSE_LEFT | FRAME_MOUSE_RIGHT | FRAME_MOUSE_HOVER, 0);
            else
                FrameSetMouseFlags(hdr->frameId, 0,
                                   FRAME_MOUSE_LEFT | FRAME_MOUSE_RIGHT | FRAME_MOUSE_HOVER);
            return 0;
        default:
            break;
    }
    if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
        MapworldOnUiMessage(map, hdr->msgId, msg);
        return 0;
    }
    return UiCtlBoundProc<CMapWorld>(hdr, msg, out);
}
