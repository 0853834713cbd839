// The world-map tiles under the map window: a map view of the camera's
// world without animated overlays.
#include "game/ui/game/map/gmmaplayer.h"

#include "game/char/charclichallenge.h"
#include "game/char/charcliexplore.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/map/gmmapview.h"
#include "game/ui/game/map/gmmapwindow.h"

#include <cmath>

CMapTilesLayer::CMapTilesLayer(CMapWindowCamera* camera) : CMapLayer(camera)
{
    m_view = MapViewCreate(camera->m_world, 0);
    const uint32_t* r = camera->m_mapRect;
    // The layer works on the camera's own rectangles, so positions converted by the camera and the
    // view's tiles share one coordinate system.
    MapViewSetMapRect(m_view, MapRect{r[0], r[1], r[2], r[3]});
    const uint32_t* b = camera->m_bounds;
    MapViewSetWorldBounds(m_view, float(b[0]), float(b[1]), float(b[2]), float(b[3]));
    const uint32_t mapId = MissionCliGetMapId();
    // Only an id below MISSIONS is looked up in the mission table; any other id counts as a row
    // with no flags.
    const uint32_t rowFlags = mapId < MISSIONS ? ConstMissionGetClientData(mapId)->flags : 0;
    MapViewSetFootprintsShown(m_view, MapShowsFootprints(MissionCliGetMap(), rowFlags));
    MapViewSetZoomAmount(m_view, 1.0f);
    MapViewSetTransparency(m_view, 1.0f);
    uint32_t id = 0;
    CharCliChallengeLocation location;
    // Shows the challenge that was already selected when the layer is made; later changes arrive
    // through UiMessage.
    if (CharCliChallengeGetSelected(&id, &location, nullptr))
        SetChallengeMarker(id, location.x, location.y);
}

CMapTilesLayer::~CMapTilesLayer()
{
    MapViewDestroy(m_view);
}

void CMapTilesLayer::SetChallengeMarker(uint32_t id, float x, float y)
{
    MapPoint point = MapPointNone();
    // An infinite x means the challenge has no position: the point stays MapPointNone and the
    // marker is set with the id alone.
    if (!std::isinf(x))
        m_camera->GameToMap(x, y, &point.x, &point.y);
    MapViewSetMarkers(m_view, int32_t(id), MapPointNone(), point);
}

void CMapTilesLayer::Update(float seconds)
{
    float size[2], centre[2];
    m_camera->VisibleArea(size, centre);
    // The camera gives a size and a centre, the view wants edges: centre 100 with size 40 gives 80
    // to 120.
    const float x0 = centre[0] - size[0] / 2, y0 = centre[1] - size[1] / 2;
    const float x1 = centre[0] + size[0] / 2, y1 = centre[1] + size[1] / 2;
    MapViewSetVisibleRect(m_view, x0, y0, x1, y1);
    MapViewSetViewRect(m_view, x0, y0, x1, y1);
    float fx, fy;
    MapWindowGetFocus(m_camera, &fx, &fy);
    MapViewSetPlayerPos(m_view, fx, fy);
    MapViewUpdate(m_view, seconds);
}

void CMapTilesLayer::UiMessage(uint32_t msgId, const void* record)
{
    switch (msgId) {
        case CHAR_UI_MSG_CELLS_EXPLORED: {
            float fx, fy;
            MapWindowGetFocus(m_camera, &fx, &fy);
            // Refreshes just the surroundings of the focus rather than the whole map.
            MapViewUpdateAround(m_view, MapPoint{fx, fy});
            break;
        }
        case GUILD_UI_MSG_LOCATIONS:
            MapViewRebuildFrontier(m_view);
            break;
        case CHAR_UI_MSG_CHALLENGE_ADDED:
        case CHAR_UI_MSG_CHALLENGE_SELECTED_MOVED:
        case CHAR_UI_MSG_CHALLENGE_SELECTED:
        case CHAR_UI_MSG_CHALLENGE_LOCATION: {
            if (!record)
                break;
            const auto* rec = static_cast<const CharCliChallengeUi*>(record);
            uint32_t active = 0;
            // With a selection present, only that challenge's record may move the marker: while 7
            // is selected, a record for 9 is ignored. With none selected, the record is taken as
            // it comes.
            if (!CharCliChallengeGetSelected(&active, nullptr, nullptr) || active == rec->id)
                SetChallengeMarker(rec->id, rec->location.x, rec->location.y);
            break;
        }
        case CHAR_UI_MSG_CHALLENGE_REMOVED:
            // The record of this message is a bare id, unlike the cases above. Removing a
            // challenge other than the marked one leaves the marker alone.
            if (record &&
                MapViewGetMarkerId(m_view) == int32_t(*static_cast<const uint32_t*>(record)))
                MapViewClearMarkers(m_view);
            break;
        case CHAR_UI_MSG_CHALLENGE_NONE_SELECTED:
            MapViewClearMarkers(m_view);
            break;
        default:
            break;
    }
}

void CMapTilesLayer::DrawPass1()
{
    MapViewRender(m_view);
}

void CMapTilesLayer::DrawPass2()
{
    MapViewRenderMarker(m_view);
}
