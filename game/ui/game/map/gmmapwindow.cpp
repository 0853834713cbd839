/*
 * Runs a map window: it works out where the current map lies, keeps a camera over it, and draws a
 * stack of layers with an arrow on top. MapWindowProc takes the frame's messages; on creation Init
 * builds the camera and layers, and then Create, which needs that camera, sets the title and
 * builds the arrow. An update reads the focus point, steps the camera's smoother, updates the
 * layers and places the arrow. Positions pass through three spaces: window coordinates from -1 to
 * 1, map pixels with y growing south, and game units with y growing north. The zoom lives in the
 * game-UI context, not in the camera, so cameras share it. A change of zoom or size must recentre
 * the camera, because the allowed centre depends on both.
 */
#include "game/ui/game/map/gmmapwindow.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grfvf.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/charcliexplore.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/game/map/gmmaplayer.h"
#include "game/char/charclichallenge.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

const float MAPWINDOW_SMOOTH_SECONDS = 1.0f;
const float MAPWINDOW_IMAGE_ZOOM = 2.5f;
// A squared distance in map pixels, compared without a square root: 0.0004 is 0.02 x 0.02, so a
// focus that shifts less than 0.02 pixels between two updates counts as standing still.
const float MAPWINDOW_MOVED_SQUARED = 0.0004f;
const uint32_t MAPWINDOW_TEXT_TITLE = 699;
const uint32_t MAPWINDOW_TEXT_TITLE_NAMED = 55784;
// Black with alpha 0x60, which is 96 of 255 or about 38 percent.
const uint32_t MAPWINDOW_WEDGE_COLOR = 0x60000000;
// Mouse flags added to the window's own: the middle button and wheel turns (zoom).
const uint32_t MAPWINDOW_MOUSE_FLAGS = FRAME_MOUSE_MIDDLE | FRAME_MOUSE_WHEEL;
const uint32_t MAPWINDOW_MOUSE_DROP = FRAME_MOUSE_DROP;
// Modifier bits of Ctrl and Shift.
const uint32_t MAPWINDOW_UI_MSG_LAST = 0x10000166;
// Create registers these for the frame. An id added here must lie between FRAME_UI_MSG_FIRST and
// MAPWINDOW_UI_MSG_LAST, or MapWindowProc hands it to the base procedure and the layers do not see
// it.
const uint32_t MAPWINDOW_UI_MESSAGES[] = {CHAR_UI_MSG_CELLS_EXPLORED,
                                          CHAR_UI_MSG_HERO_FLAG,
                                          CHAR_UI_MSG_MAP_POINT,
                                          GUILD_UI_MSG_LOCATIONS,
                                          CHAR_UI_MSG_CHALLENGE_ADDED,
                                          CHAR_UI_MSG_CHALLENGE_NONE_SELECTED,
                                          CHAR_UI_MSG_CHALLENGE_SELECTED_MOVED,
                                          CHAR_UI_MSG_CHALLENGE_REMOVED,
                                          CHAR_UI_MSG_CHALLENGE_SELECTED,
                                          CHAR_UI_MSG_CHALLENGE_LOCATION};
// The arrow's material and vertex words.
const uint32_t MAPWINDOW_ARROW_LAYER_FLAGS = UI_CTL_LAYER_FLAGS;
const float MAPWINDOW_ARROW_UV_INSET = 1.0f / 64;

struct MapwindowVertexUv
{
    float x, y, z;
    float u, v;
};

// Windows by frame id, entered in OnCreate and removed in OnDestroy. The pointers do not own their
// windows.
std::unordered_map<uint32_t, CMapWindow*>& MapwindowInstances()
{
    static std::unordered_map<uint32_t, CMapWindow*> s_instances;
    return s_instances;
}

// Gives the map's extent in game units, or four zeros while no map is created, so callers need no
// check of their own.
void MapwindowExtent(float extent[4])
{
    if (MapIsCreated()) {
        MapGetRect(extent);
        return;
    }
    extent[0] = extent[1] = extent[2] = extent[3] = 0;
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap, while a
// zero-size rectangle strictly inside the other does. MapWindowGetCurrentPlace depends on the
// latter for maps known only by a point.
bool MapwindowOverlaps(const uint32_t a[4], const uint32_t b[4])
{
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// The game-UI context's stored zoom, when the context exists.
float* MapwindowZoomSlot()
{
    // Callers must test for null: reads then fall back to MAP_WINDOW_ZOOM_MIN and writes are
    // dropped.
    return GmContextExists() ? &GmContextGet()->mapZoom : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Place and camera

CMapWindowPlace MapWindowGetCurrentPlace()
{
    CMapWindowPlace place;
    MapwindowExtent(place.extent);
    const uint32_t mapId = MissionCliGetMapId();
    const ConstMissionClientData* row =
        mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    // An unknown map or a world index out of range falls back to world 0, which keeps the later
    // ConstWorldGet within the table.
    place.world = row && row->world < WORLDS ? row->world : 0;
    place.ownImage = MapIsFullyRevealed();
    // A map drawn from its own image, or one without a row, has no place on the world map. Its
    // rectangle is sized from the extent alone, and the camera may roam exactly that rectangle.
    if (place.ownImage || !row) {
        const float w = place.extent[2] - place.extent[0];
        const float h = place.extent[3] - place.extent[1];
        // The maximum with 0 comes before the conversion because turning a negative float into an
        // unsigned integer is undefined.
        place.mapRect[2] = uint32_t(std::max(0.0f, std::floor(w / MAP_GAME_UNITS_PER_PIXEL)));
        place.mapRect[3] = uint32_t(std::max(0.0f, std::floor(h / MAP_GAME_UNITS_PER_PIXEL)));
        std::copy_n(place.mapRect, 4, place.bounds);
        return place;
    }
    const MapRect rect = MapGetMissionRect(mapId);
    place.mapRect[0] = rect.x0;
    place.mapRect[1] = rect.y0;
    place.mapRect[2] = rect.x1;
    place.mapRect[3] = rect.y1;
    // Four zeros mean the map has no rectangle on the world map, so it shrinks to the single point
    // stored in its row. Width and height are then 0.
    if (!place.mapRect[0] && !place.mapRect[1] && !place.mapRect[2] && !place.mapRect[3]) {
        place.mapRect[0] = place.mapRect[2] = row->position[0];
        place.mapRect[1] = place.mapRect[3] = row->position[1];
    }
    const ConstWorldData* world = ConstWorldGet(place.world);
    const uint32_t worldBounds[4] = {world->left, world->top, world->right, world->bottom};
    // The camera is normally bounded by the whole world. When the map lies outside the world's
    // bounds, its own rectangle is used instead; otherwise the clamp would pull the view away from
    // the map.
    if (MapwindowOverlaps(worldBounds, place.mapRect))
        std::copy_n(worldBounds, 4, place.bounds);
    else
        std::copy_n(place.mapRect, 4, place.bounds);
    return place;
}

// Value and target both start at the middle of the map's rectangle, so there is no glide before
// the first real focus is known. The corners are converted to float before they are added, which
// avoids unsigned overflow.
CMapWindowCamera::CMapWindowCamera(uint32_t frame, const CMapWindowPlace& place)
    : m_frame(frame), m_world(place.world)
{
    std::copy_n(place.bounds, 4, m_bounds);
    std::copy_n(place.mapRect, 4, m_mapRect);
    std::copy_n(place.extent, 4, m_extent);
    m_smoother.smoothTime = MAPWINDOW_SMOOTH_SECONDS;
    m_lastFocus[0] = (float(m_mapRect[0]) + float(m_mapRect[2])) / 2;
    m_lastFocus[1] = (float(m_mapRect[1]) + float(m_mapRect[3])) / 2;
    m_smoother.value[0] = m_smoother.target[0] = m_lastFocus[0];
    m_smoother.value[1] = m_smoother.target[1] = m_lastFocus[1];
}

// The plain camera shows exactly what was asked for. VisibleArea calls this hook, and the inset
// camera overrides it to fit the part of its frame that is visible.
void CMapWindowCamera::Adjust(float*, float*) const {}

// Clamps on reading as well, since the stored value belongs to the context and may have been set
// elsewhere. Many callers divide by the result.
float CMapWindowCamera::GetZoom() const
{
    const float* zoom = MapwindowZoomSlot();
    return zoom ? std::clamp(*zoom, MAP_WINDOW_ZOOM_MIN, MAP_WINDOW_ZOOM_MAX) : MAP_WINDOW_ZOOM_MIN;
}

// With this answer MapWindowBuildPointer returns at once and no wedge is built.
bool CMapWindowCamera::WithoutPointer() const
{
    return true;
}

// The point is clamped before it is stored. Without a jump only the target moves and the smoother
// glides there over later updates; with a jump the value follows at once and the velocity is
// cleared, so no remainder of an earlier glide carries on.
void CMapWindowCamera::SetCentre(float x, float y, bool jump)
{
    MapWindowCameraClamp(*this, &x, &y);
    m_smoother.target[0] = x;
    m_smoother.target[1] = y;
    if (jump) {
        m_smoother.value[0] = x;
        m_smoother.value[1] = y;
        m_smoother.velocity[0] = m_smoother.velocity[1] = 0;
    }
}

// Keeps the view inside the bounds on each axis. With bounds 0 to 1000, a window 400 wide and zoom
// 2, the view spans 200 map pixels and the centre may lie from 100 to 900. If the view is as wide
// as the bounds or wider, the centre is fixed at their middle, which also covers zero-size bounds
// and keeps std::clamp from getting a low limit above its high one.
void MapWindowCameraClamp(const CMapWindowCamera& camera, float* x, float* y)
{
    const float zoom = camera.GetZoom();
    float* centre[2] = {x, y};
    for (unsigned axis = 0; axis < 2; ++axis) {
        const float e = camera.m_size[axis] / zoom;
        const float lo = float(camera.m_bounds[axis]), hi = float(camera.m_bounds[axis + 2]);
        if (e < hi - lo)
            *centre[axis] = std::clamp(*centre[axis], lo + e / 2, hi - e / 2);
        else
            *centre[axis] = (lo + hi) / 2;
    }
}

// Turns window coordinates into map pixels around the smoothed centre, not the target, so the
// answer follows a glide in progress. In a window 400 wide at zoom 2, a = 1 lies 100 map pixels
// east of the centre. The sign of b flips because b grows upward and map y grows south.
void MapWindowCameraToMap(const CMapWindowCamera& camera, float a, float b, float* x, float* y)
{
    const float zoom = camera.GetZoom();
    *x = a * (camera.m_size[0] / zoom / 2) + camera.m_smoother.value[0];
    *y = -b * (camera.m_size[1] / zoom / 2) + camera.m_smoother.value[1];
}

// The map rectangle's top-left corner matches the extent's minimum x and maximum y, hence the
// subtraction for y. GameToMap is the inverse, and the two must be changed together.
void MapWindowCameraToGame(const CMapWindowCamera& camera, float x, float y, float* gx, float* gy)
{
    *gx = (x - float(camera.m_mapRect[0])) * MAP_GAME_UNITS_PER_PIXEL + camera.m_extent[0];
    *gy = camera.m_extent[3] - (y - float(camera.m_mapRect[1])) * MAP_GAME_UNITS_PER_PIXEL;
}

void CMapWindowCamera::GameToMap(float gx, float gy, float* x, float* y) const
{
    // Without a map rectangle there is no scale to place a point by, so any game position lands on
    // the rectangle's first corner.
    if (!HasMapRect()) {
        *x = float(m_mapRect[0]);
        *y = float(m_mapRect[1]);
        return;
    }
    *x = (gx - m_extent[0]) / MAP_GAME_UNITS_PER_PIXEL + float(m_mapRect[0]);
    *y = (m_extent[3] - gy) / MAP_GAME_UNITS_PER_PIXEL + float(m_mapRect[1]);
}

// Minimum edges belong to the extent and maximum edges do not. The all-zero extent used when no
// map is created therefore contains no point.
bool CMapWindowCamera::InExtent(float gx, float gy) const
{
    return m_extent[0] <= gx && gx < m_extent[2] && m_extent[1] <= gy && gy < m_extent[3];
}

void CMapWindowCamera::VisibleArea(float size[2], float centre[2]) const
{
    const float zoom = GetZoom();
    size[0] = m_size[0] / zoom;
    size[1] = m_size[1] / zoom;
    centre[0] = m_smoother.value[0];
    centre[1] = m_smoother.value[1];
    Adjust(size, centre);
}

// Sets the view up in flipped space so that the lower-left corner of the visible area falls on the
// origin. With centre (500, 300) and size 200 x 100 the translation is (-400, 350): map point
// (400, 350), stored as (400, -350), lands on (0, 0), and (600, 250) lands on (200, 100).
void CMapWindowCamera::LoadTransforms() const
{
    float size[2], centre[2];
    VisibleArea(size, centre);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW,
                         GrVec3{-(centre[0] - size[0] / 2), centre[1] + size[1] / 2, 0});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, size[0], size[1]}, 1);
}

// The controlled agent comes first, then the marker. If neither can be read, the camera's last
// focus is returned unchanged, so the view does not jump while the agent is missing.
void MapWindowGetFocus(CMapWindowCamera* camera, float* x, float* y)
{
    float* last = camera->m_lastFocus;
    const uint32_t agent = AvGetControlledAgent();
    CharCliMarker marker;
    if (agent && AvValidate(agent)) {
        AvPoint3 point;
        AvGetPosition(&point, agent);
        camera->GameToMap(point.x, point.y, &last[0], &last[1]);
    } else if (const uint32_t id = AvGetMarker(); id && CharCliMarkerGet(id, &marker)) {
        camera->GameToMap(marker.x, marker.y, &last[0], &last[1]);
    }
    *x = last[0];
    *y = last[1];
}

void MapWindowInsetAdjust(const FrameRect& visible, float size[2], float centre[2])
{
    // The requested width and height are copied first because size is overwritten with the visible
    // rectangle's before the centre is worked out from both.
    const float w = size[0], h = size[1];
    const float w2 = visible.right - visible.left, h2 = visible.top - visible.bottom;
    const float requestedX = centre[0];
    size[0] = w2;
    size[1] = h2;
    if (visible.left < 1)
        centre[0] += w - w2;
    if (visible.bottom < 1)
        centre[1] -= h - h2;
    if (w > w2)
        centre[0] += requestedX > centre[0] ? (w2 - w) * -1.5f : (w2 - w) * 0.5f;
    if (h > h2)
        centre[1] += (h2 - h) * -0.5f;
}

void CMapWindowCameraInset::Adjust(float size[2], float centre[2]) const
{
    MapWindowInsetAdjust(FrameGetVisibleRect(m_frame), size, centre);
}

// Ignores the requested point and stays on the middle of the map's rectangle, still clamped.
// Following the player, dragging and resizing all end here, so none of them can move an inset off
// its map. It also jumps in every case.
void CMapWindowCameraInset::SetCentre(float, float, bool)
{
    float x = (float(m_mapRect[0]) + float(m_mapRect[2])) / 2;
    float y = (float(m_mapRect[1]) + float(m_mapRect[3])) / 2;
    MapWindowCameraClamp(*this, &x, &y);
    m_smoother.target[0] = m_smoother.value[0] = x;
    m_smoother.target[1] = m_smoother.value[1] = y;
    m_smoother.velocity[0] = m_smoother.velocity[1] = 0;
}

// Returns the stored value as it is, whereas GetZoom clamps it.
float MapWindowGetStoredZoom()
{
    const float* zoom = MapwindowZoomSlot();
    return zoom ? *zoom : MAP_WINDOW_ZOOM_MIN;
}

// Writes the shared slot and then recentres on the current target, because a new zoom changes the
// range the clamp allows. The jump ends any glide at its target. Layers are not told here: callers
// that need that call ZoomChanged afterwards.
void MapWindowCameraSetZoom(CMapWindowCamera* camera, float zoom)
{
    if (float* slot = MapwindowZoomSlot())
        *slot = std::clamp(zoom, MAP_WINDOW_ZOOM_MIN, MAP_WINDOW_ZOOM_MAX);
    camera->SetCentre(camera->m_smoother.target[0], camera->m_smoother.target[1], true);
}

// ---------------------------------------------------------------------------
// The window

void CMapWindow::Init(uint32_t frame, bool inset, const CMapWindowPlace& place)
{
    m_frameId = frame;
    m_camera = inset ? new CMapWindowCameraInset(frame, place) : new CMapWindowCamera(frame, place);
    std::copy_n(m_camera->m_lastFocus, 2, m_lastFocus);
    m_layers.reserve(64);
    const bool game = MissionCliGetMap() == MISSION_MAP_GAME;
    if (place.ownImage) {
        // This replaces the stored zoom in the shared context, so the value the player had set
        // before is lost.
        MapWindowCameraSetZoom(m_camera, MAPWINDOW_IMAGE_ZOOM);
        const uint32_t mapId = MissionCliGetMapId();
        const ConstMissionClientData* row =
            mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
        m_layers.push_back(new CMapImageLayer(m_camera, row ? row->file : 0));
    } else {
        m_layers.push_back(new CMapTilesLayer(m_camera));
    }
    const uint32_t party = PartyCliGetPlayerPartyId();
    if (game &&
        ((PartyCliIsWindowEnabled() && PartyCliGetHenchmanCount(party)) || CharCliHeroGetCount()))
        m_layers.push_back(new CMapFlagLayer(m_camera));
    // The order of insertion is the drawing order within a pass, and ButtonDown walks it
    // backwards. A layer added later thus lies over the earlier ones and is offered clicks before
    // them.
    m_layers.push_back(new CMapMarkerLayer(m_camera));
    if (MissionCliIsObserver())
        m_layers.push_back(new CMapAgentLayer(m_camera));
    FrameSetMouseFlags(frame, MAPWINDOW_MOUSE_FLAGS, 0);
}

// The layers were built with a pointer to the camera, so they are deleted before it.
CMapWindow::~CMapWindow()
{
    HandleCloseSafe(m_arrow);
    HandleCloseSafe(m_pointer);
    for (CMapLayer* layer : m_layers)
        delete layer;
    delete m_camera;
}

void CMapWindow::Create()
{
    const uint32_t mapId = MissionCliGetMapId();
    const ConstMissionClientData* row =
        mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    if (row && row->name != CONST_TEXT_NONE)
        FrameSetTitle(m_frameId, TextEncode(MAPWINDOW_TEXT_TITLE_NAMED, TEXT_PARAM_CODED_1,
                                            TextEncodeId(MAPWINDOW_TEXT_TITLE), TEXT_PARAM_CODED_2,
                                            TextEncodeId(row->name), TEXT_PARAM_END));
    else
        FrameSetTitle(m_frameId, TextEncodeId(MAPWINDOW_TEXT_TITLE));
    FrameSetMouseFlags(m_frameId, MAPWINDOW_MOUSE_DROP, 0);
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    FrameRegisterMessage(m_frameId, FRAME_MSG_CACHE_LAYER);
    for (uint32_t id : MAPWINDOW_UI_MESSAGES)
        FrameRegisterMessage(m_frameId, id);

    HGrTexture texture =
        UiCtlArtTexture(MissionCliIsObserver() ? UI_ART_OBSERVER_ARROW : UI_ART_PLAYER_ARROW,
                        MAP_ARROW_TEXTURE_FLAGS);
    HGrMaterial material =
        MapLayerMaterial(texture, GR_TEXOP_BLEND_ALPHA, MAPWINDOW_ARROW_LAYER_FLAGS);
    const float lo = MAPWINDOW_ARROW_UV_INSET, hi = 1 - MAPWINDOW_ARROW_UV_INSET;
    // A 32 x 32 quad whose origin, the pivot for turning in MapWindowPlaceArrow, is centred
    // sideways but sits 11.5 above the lower edge, that is 4.5 below the middle. The texture's v
    // grows downward while y grows upward, so the low v goes with y 20.5.
    const MapwindowVertexUv vertices[4] = {{-16, 20.5f, 0, lo, lo},
                                           {16, 20.5f, 0, hi, lo},
                                           {-16, -11.5f, 0, lo, hi},
                                           {16, -11.5f, 0, hi, hi}};
    HandleCloseSafe(texture);
    m_arrow = MapLayerModel(GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6,
                                           MAP_LAYER_QUAD_INDICES, 0),
                            material);
    if (m_arrow)
        GrModelCaptureTransforms(m_arrow);
    MapWindowPlaceArrow(this);
    float x, y;
    MapWindowGetFocus(m_camera, &x, &y);
    // Jumps, so the window opens on the focus instead of gliding there from the middle of the map.
    m_camera->SetCentre(x, y, true);
}

// Maps 0 to the window's size onto -1 to 1: 300 in a width of 400 gives 0.5. Before the first
// Resize the size may still be 0, and the result is then the centre.
void CMapWindow::Normalise(float x, float y, float* a, float* b) const
{
    *a = m_size[0] > 0 ? x / m_size[0] * 2 - 1 : 0;
    *b = m_size[1] > 0 ? y / m_size[1] * 2 - 1 : 0;
}

void CMapWindow::ZoomChanged()
{
    for (CMapLayer* layer : m_layers)
        layer->ZoomChanged();
}

// The smoother is stepped before a new target is set, so a target chosen here starts to act in the
// next update. The layers and the arrow come last and see the centre already moved for this one.
void MapWindowUpdate(CMapWindow* window, float seconds)
{
    CMapWindowCamera* camera = window->m_camera;
    float* last = window->m_lastFocus;
    float& hold = window->m_holdTimer;
    float focus[2];
    MapWindowGetFocus(camera, &focus[0], &focus[1]);
    const float dx = focus[0] - last[0], dy = focus[1] - last[1];
    const bool moved = dx * dx + dy * dy > MAPWINDOW_MOVED_SQUARED;
    last[0] = focus[0];
    last[1] = focus[1];
    // The maximum makes the timer end on exactly 0, which the equality tests below rely on.
    if (hold != 0)
        hold = std::max(0.0f, hold - seconds);
    SmoothCdStep2(&camera->m_smoother, seconds);
    const bool observing = MissionCliIsObserver();
    // Dragging rearms the hold when the focus moves, and at each update for an observer, so
    // following does not pull the map back right after release. A player who stands still gets no
    // hold, but the view stays put anyway until the focus moves.
    if (window->m_dragging) {
        if (moved)
            hold = observing ? MAP_WINDOW_HOLD_OBSERVING_SECONDS : MAP_WINDOW_HOLD_SECONDS;
        else if (observing)
            hold = MAP_WINDOW_HOLD_OBSERVING_SECONDS;
    } else if (observing) {
        const float zoom = camera->GetZoom();
        const float ex = camera->m_size[0] / zoom, ey = camera->m_size[1] / zoom;
        // An observer's view follows only when the focus nears the edge. With a visible area of
        // 800 x 400 the margin is 50, so the focus may stray 350 sideways and 150 up or down
        // before the camera recentres.
        const float margin = std::min(ex, ey) / 8;
        const float cx = camera->m_smoother.value[0], cy = camera->m_smoother.value[1];
        const bool outside = std::fabs(focus[0] - cx) > ex / 2 - margin ||
                             std::fabs(focus[1] - cy) > ey / 2 - margin;
        if (outside && hold == 0)
            camera->SetCentre(focus[0], focus[1], false);
    } else if (moved && hold == 0) {
        camera->SetCentre(focus[0], focus[1], false);
    }
    for (CMapLayer* layer : window->m_layers)
        layer->Update(seconds);
    MapWindowPlaceArrow(window);
}

// Tries three uses in order: the move command, then the layers, and last the start of a drag. The
// first layer that accepts the click ends the search, so a drag begins only where no layer wanted
// the click.
void CMapWindow::ButtonDown(const FrameMouseRec& rec)
{
    float a, b;
    Normalise(rec.x, rec.y, &a, &b);
    // Comparing with the full mask demands both keys; a plain test for non-zero would accept
    // either one.
    if (MissionCliHasExtendedAccess() &&
        (rec.modifiers & MAP_MOD_CTRL_SHIFT) == MAP_MOD_CTRL_SHIFT) {
        float x, y, gx, gy;
        MapWindowCameraToMap(*m_camera, a, b, &x, &y);
        MapWindowCameraToGame(*m_camera, x, y, &gx, &gy);
        CharCliMoveToPoint(AgentPoint{gx, gy, 0, 0});
        return;
    }
    for (auto layer = m_layers.rbegin(); layer != m_layers.rend(); ++layer) {
        if ((*layer)->Click(rec, a, b))
            return;
    }
    m_dragging = true;
    m_lastMouse[0] = a;
    m_lastMouse[1] = b;
    GmCursorArt(m_frameId, MAP_ART_GRAB, MAP_GRAB_HOT_SPOT);
}

void CMapWindow::ButtonUp()
{
    // A press that a layer took never started a drag, and its release must not clear a cursor this
    // window did not set.
    if (!m_dragging)
        return;
    m_dragging = false;
    FrameClearCursor(m_frameId);
}

void CMapWindow::MouseMove(const FrameMouseRec& rec)
{
    float a, b;
    Normalise(rec.x, rec.y, &a, &b);
    if (!m_dragging) {
        // Unlike a click, hovering is passed to all layers, so one that is no longer under the
        // mouse can notice that too.
        for (CMapLayer* layer : m_layers)
            layer->Hover(rec, a, b);
        return;
    }
    if (rec.buttonState & 0x1) {
        // Both points are taken with the same centre, so their difference is pure mouse travel and
        // the spot grabbed stays under the pointer. At width 400 and zoom 2, a move from a = 0 to
        // 0.5 is 50 map pixels, and the centre shifts 50 west. It jumps because a glide would lag
        // behind the hand.
        float x0, y0, x1, y1;
        MapWindowCameraToMap(*m_camera, m_lastMouse[0], m_lastMouse[1], &x0, &y0);
        MapWindowCameraToMap(*m_camera, a, b, &x1, &y1);
        m_camera->SetCentre(m_camera->m_smoother.value[0] + (x0 - x1),
                            m_camera->m_smoother.value[1] + (y0 - y1), true);
    } else if (rec.buttonState & 0x2) {
        // The window's full height spans 2 in b, so dragging from bottom to top adds 0.5 to the
        // zoom before clamping.
        MapWindowCameraSetZoom(m_camera, m_camera->GetZoom() + (b - m_lastMouse[1]) * 0.25f);
        ZoomChanged();
    }
    m_lastMouse[0] = a;
    m_lastMouse[1] = b;
}

// A delta of 120 changes the zoom by 0.5, and a negative one zooms out.
void CMapWindow::OnWheel(int32_t delta)
{
    MapWindowCameraSetZoom(m_camera, m_camera->GetZoom() + float(delta) / 240);
    ZoomChanged();
}

void CMapWindow::OnDrag(uint32_t msgId, const FrameDragRec& rec)
{
    float a, b, x, y, gx, gy;
    Normalise(rec.x, rec.y, &a, &b);
    MapWindowCameraToMap(*m_camera, a, b, &x, &y);
    MapWindowCameraToGame(*m_camera, x, y, &gx, &gy);
    const bool inside = m_camera->InExtent(gx, gy);
    // While something is dragged over the window only the verdict is written back, 1 inside the
    // map's extent and 0 outside; the parent is not notified until the drop.
    if (msgId == FRAME_MSG_DRAG_OVER) {
        if (rec.kind == 0 && rec.result)
            *rec.result = inside ? 1 : 0;
        return;
    }
    if (inside) {
        // Game x and y, passed by address. The array is local, so whoever receives the pointer
        // must copy the values and not keep it.
        float point[2] = {gx, gy};
        FrameNotifyParent(m_frameId, MAP_WINDOW_NOTIFY_DROP, uintptr_t(point), 0);
    }
}

// The floor of 1 keeps the view from having no area. Window and camera each hold a copy of the
// size, and both must change together or mouse positions and drawing would disagree. Recentring on
// the target applies the clamp for the new size.
void CMapWindow::Resize(float width, float height)
{
    m_size[0] = m_camera->m_size[0] = std::max(width, 1.0f);
    m_size[1] = m_camera->m_size[1] = std::max(height, 1.0f);
    m_camera->SetCentre(m_camera->m_smoother.target[0], m_camera->m_smoother.target[1], true);
}

void CMapWindow::Draw()
{
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // All first passes finish before any second pass begins, so what the bottom layer draws in its
    // second pass still lies over the top layer's first.
    for (CMapLayer* layer : m_layers)
        layer->DrawPass1();
    for (CMapLayer* layer : m_layers)
        layer->DrawPass2();
    if (m_arrow && m_camera->HasMapRect()) {
        // The camera's transforms are loaded again so that the arrow does not depend on what the
        // layers left set. The pops below give the caller its own transforms back.
        m_camera->LoadTransforms();
        GrModelCaptureTransforms(m_arrow);
        GrDeviceRenderModels(nullptr, 1, &m_arrow, 0);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void CMapWindow::OnUiMessage(uint32_t msgId, const void* record)
{
    for (CMapLayer* layer : m_layers)
        layer->UiMessage(msgId, record);
}

void MapWindowPlaceArrow(CMapWindow* window)
{
    const HGrModel arrow = window->m_arrow;
    const CMapWindowCamera* camera = window->m_camera;
    if (!arrow)
        return;
    const bool observing = MissionCliIsObserver();
    float x, y;
    // An observer's arrow marks the game camera's position rather than the focus, which may be an
    // agent the camera is merely looking at.
    if (observing) {
        float position[3], target[3], fov;
        GmCamGetView(position, target, &fov);
        camera->GameToMap(position[0], position[1], &x, &y);
    } else {
        x = window->m_lastFocus[0];
        y = window->m_lastFocus[1];
    }
    float ux, uy;
    MapGetCameraHeading(observing, &ux, &uy);
    // Cancels the zoom so that the arrow keeps its size on screen: at zoom 2 it is built at half
    // size and then magnified twice.
    const float scale = 1 / camera->GetZoom();
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{x, -y, 0});
    // Turns the quad's upward axis onto the heading (ux, uy). Heading (0, 1) gives the identity,
    // and (1, 0) sends the point (0, 1) to (1, 0), so the arrow points east.
    const float row0[4] = {uy, ux, 0, 0}, row1[4] = {-ux, uy, 0, 0}, row2[4] = {0, 0, 1, 0};
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(arrow, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Opacity 0.5 with m_alpha 1 gives 127.5, floored to 127, and so the colour 0x7FFFFFFF: white
    // with the alpha in the top byte. The cap at 255 keeps a larger product from spilling out of
    // that byte.
    const uint32_t alpha =
        uint32_t(std::floor(FrameGetOpacity(window->m_frameId) * window->m_alpha * 255));
    const uint32_t color = std::min(alpha, 255u) << 24 | 0xFFFFFF;
    GrModelSetColor(arrow, color);
}

// Builds a wedge from the anchor to the near sides of the content, one triangle for each axis on
// which the anchor lies outside. It returns 0, 3 or 6 indices, 0 when the anchor is within. For
// content 0 to 200 by 0 to 100 the edges used are x 5 and 196, y 4 and 103; anchor (-50, 50) is
// outside in x only, giving the triangle (-50, 50), (5, 103), (5, 4).
unsigned MapWindowPointerGeometry(FramePoint anchor, const FrameRect& content, float vertices[4][3],
                                  uint16_t indices[6])
{
    const float xa = content.left + 5, ya = content.bottom + 4;
    const float xb = content.right - 4, yb = content.top + 3;
    const bool outY = anchor.y > yb || anchor.y < ya;
    const bool outX = anchor.x > xb || anchor.x < xa;
    const bool left = anchor.x < (content.left + content.right) / 2;
    const bool low = anchor.y < (content.bottom + content.top) / 2;
    const float c1 = left ? xb : xa, c2 = left ? xa : xb;
    const float r1 = low ? yb : ya, r2 = low ? ya : yb;
    // Vertex 0 is the anchor, 1 the corner nearest to it, 2 the other corner on the near
    // horizontal edge and 3 the other corner on the near vertical edge. The index triples below
    // depend on this order.
    const float corners[4][3] = {{anchor.x, anchor.y, 0}, {c2, r2, 0}, {c1, r2, 0}, {c2, r1, 0}};
    std::copy_n(&corners[0][0], 12, &vertices[0][0]);
    unsigned count = 0;
    if (outY) {
        const uint16_t tri[3] = {0, 2, 1};
        std::copy_n(tri, 3, indices + count);
        count += 3;
    }
    if (outX) {
        const uint16_t tri[3] = {0, 1, 3};
        std::copy_n(tri, 3, indices + count);
        count += 3;
    }
    return count;
}

void MapWindowBuildPointer(CMapWindow* window, const FrameContentBuiltRec& rec)
{
    if (window->m_camera->WithoutPointer() || !(rec.invalidLayers & 1))
        return;
    const uint32_t frame = window->m_frameId;
    // The anchor is kept in the parent frame's coordinates and converted at each build, so it
    // stays right when this frame has moved within its parent.
    const FramePoint anchor = FrameConvertPoint(
        FrameGetParent(frame), FramePoint{window->m_anchor[0], window->m_anchor[1]}, frame);
    float vertices[4][3];
    uint16_t indices[6];
    const unsigned count = MapWindowPointerGeometry(anchor, rec.clientRect, vertices, indices);
    MapWindowSetPointerModel(frame, &window->m_pointer, vertices, indices, count, 1);
}

void MapWindowSetPointerModel(uint32_t frame, HGrModel* model, const float vertices[4][3],
                              const uint16_t* indices, unsigned count, unsigned layer)
{
    // The old model goes first, even when there are no indices, so an anchor that has come inside
    // the content leaves no stale wedge.
    UiCtlRelease(model);
    if (!count)
        return;
    HGrTexture texture = GrBuildColorTexture(MAPWINDOW_WEDGE_COLOR);
    HGrMaterial material = MapLayerMaterial(texture, GR_TEXOP_BLEND_ALPHA, 0);
    HandleCloseSafe(texture);
    *model =
        MapLayerModel(GrGeosetCreate(4, GR_FVF_POSITION, vertices, count, indices, 0), material);
    if (*model) {
        // Its vertices are in the frame's space already: a model keeps the
        // world transform it is given, and one given none draws nowhere.
        MapLayerPlaceModel(*model, 0, 0, 1);
        FrameSetLayerModels(frame, 1, model, layer);
    }
}

// ---------------------------------------------------------------------------
// The procedure

CMapWindow* MapWindowGet(uint32_t frame)
{
    // Finds a window only between its OnCreate and OnDestroy; any other frame id gives null.
    const auto found = MapwindowInstances().find(frame);
    return found != MapwindowInstances().end() ? found->second : nullptr;
}

// Init must run before Create, which uses the camera for the arrow and the first centre. The inset
// style picks the camera and cannot be changed afterwards, since the camera is built once.
void CMapWindow::OnCreate(void*)
{
    Init(m_frameId, FrameTestStyles(m_frameId, MAP_WINDOW_STYLE_INSET) != 0,
         MapWindowGetCurrentPlace());
    MapwindowInstances()[m_frameId] = this;
    Create();
}

// Only the lookup entry goes here; the models, layers and camera are released by the destructor.
void CMapWindow::OnDestroy()
{
    MapwindowInstances().erase(m_frameId);
}

void CMapWindow::OnMouseDown(void* msg)
{
    ButtonDown(*static_cast<const FrameMouseRec*>(msg));
    KeepFromBase(1);
}

void CMapWindow::OnMouseUp(void*)
{
    ButtonUp();
    KeepFromBase(1);
}

void CMapWindow::OnMouseMove(void* msg)
{
    MouseMove(*static_cast<const FrameMouseRec*>(msg));
    KeepFromBase(1);
}

void CMapWindow::OnRender(void*)
{
    Draw();
    KeepFromBase();
}

void CMapWindow::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    Resize(size.x, size.y);
}

void CMapWindow::OnFrameRender(void* msg)
{
    // A message without a record counts as 0 seconds: timers and smoothing stand still, but focus,
    // layers and arrow are still refreshed.
    MapWindowUpdate(this, msg ? *static_cast<const float*>(msg) : 0);
    KeepFromBase();
}

int32_t MapWindowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    int32_t answer;
    auto* window = MapProcBound<CMapWindow>(hdr, msg, out, &answer);
    // With no window bound to the frame, the answer has already been filled in and the message
    // ends here.
    if (!window)
        return answer;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            // The base builds its layers first; the inset's pointer goes
            // over them.
            const int32_t result = UiCtlBoundProc<CMapWindow>(hdr, msg, out);
            MapWindowBuildPointer(window, *static_cast<const FrameContentBuiltRec*>(msg));
            return result;
        }
        case FRAME_MSG_WHEEL:
            // For wheel messages the record's button field carries the signed turn.
            window->OnWheel(static_cast<const FrameMouseRec*>(msg)->button);
            return 1;
        case FRAME_MSG_DROP:
        case FRAME_MSG_DRAG_OVER:
            window->OnDrag(hdr->msgId, *static_cast<const FrameDragRec*>(msg));
            return 1;
        // Only stores the point. The wedge is built from it at the next content build that
        // includes layer 0, so a caller that moves the anchor needs such a build to see the
        // change.
        case MAP_WINDOW_MSG_ANCHOR: {
            const float* anchor = static_cast<const float*>(msg);
            window->m_anchor[0] = anchor[0];
            window->m_anchor[1] = anchor[1];
            return 0;
        }
        default:
            break;
    }
    // The range takes in more than the registered list. Whatever falls inside it goes to the
    // layers and not to the base procedure.
    if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= MAPWINDOW_UI_MSG_LAST) {
        window->OnUiMessage(hdr->msgId, msg);
        return 0;
    }
    return UiCtlBoundProc<CMapWindow>(hdr, msg, out);
}
