// The party's flag and the flags of the first three heroes on the map
// window. A flag near a shown map marker takes the art's second row, so
// that the two stay apart.
#include "game/ui/game/map/gmmaplayer.h"

#include "base/rtl/handle.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/char/charcliexplore.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/uiart.h"

#include <cmath>
#include <cstring>

namespace {

const uint32_t MAPLAYERFLAG_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
const uint32_t MAPLAYERFLAG_LAYER_FLAGS = UI_CTL_LAYER_FLAGS;
// A marker within 384 game units makes a flag "near".
const float MAPLAYERFLAG_NEAR_SQUARED = 147456.0f;
const float MAPLAYERFLAG_HALF = 16.0f;

// Both coordinates must be positive infinity for a flag to count as not set; with only one
// infinite the point still counts as set.
bool MaplayerflagIsNone(float x, float y)
{
    return std::isinf(x) && x > 0 && std::isinf(y) && y > 0;
}

} // namespace

// The sheet has four columns, one per flag, and two rows. Index 2 near a marker takes u 0.5 to
// 0.75 and v 0.5 to 1. The quad is built around the origin in screen units; SetFlag places and
// scales it.
HGrGeoset MapFlagQuadGeoset(unsigned index, bool near)
{
    const float u0 = float(index) * 0.25f, u1 = u0 + 0.25f;
    const float v0 = near ? 0.5f : 0.0f, v1 = v0 + 0.5f;
    MapLayerVertex vertices[4];
    MapLayerDot(vertices, 0, 0, MAPLAYERFLAG_HALF, 0xFFFFFFFF, MapLayerTexRect{u0, v0, u1, v1});
    return MapLayerQuadGeoset(vertices);
}

CMapFlagLayer::CMapFlagLayer(CMapWindowCamera* camera) : CMapLayer(camera)
{
    for (unsigned i = 0; i < MAP_FLAGS; ++i) {
        HGrMaterial material =
            MapLayerMaterialFromFile(UI_ART_FLAG_ICONS, MAPLAYERFLAG_TEXTURE_FLAGS,
                                     GR_TEXOP_BLEND_ALPHA, MAPLAYERFLAG_LAYER_FLAGS);
        m_flags[i].model = MapLayerModel(MapFlagQuadGeoset(i, false), material);
        // Infinity is the hidden state, so ZoomChanged skips flags that were never set.
        m_flags[i].point[0] = m_flags[i].point[1] = INFINITY;
    }
    uint32_t words[4];
    CharCliGetMapPoint(words);
    float party[2];
    // The words hold the bits of floats, so they are copied, not converted; only the first two are
    // used.
    std::memcpy(party, words, sizeof(party));
    SetFlag(0, party[0], party[1]);
    // The cursor carries the enumeration from one flag to the next. When the heroes run out, the
    // remaining flags are set to infinity and hidden.
    unsigned cursor = 0;
    for (unsigned i = 1; i < MAP_FLAGS; ++i) {
        const CharCliHeroActive* hero = CharCliHeroEnum(&cursor);
        SetFlag(i, hero ? hero->flagX : INFINITY, hero ? hero->flagY : INFINITY);
    }
}

CMapFlagLayer::~CMapFlagLayer()
{
    for (CFlag& flag : m_flags)
        HandleCloseSafe(flag.model);
}

// Stores the point, then redoes visibility, art and placement. Nearness is judged only here, so a
// marker that changes later affects the flag at the next call.
void CMapFlagLayer::SetFlag(unsigned i, float x, float y)
{
    CFlag& flag = m_flags[i];
    flag.point[0] = x;
    flag.point[1] = y;
    if (!flag.model)
        return;
    const bool shown = !MaplayerflagIsNone(x, y);
    GrModelSetSubmodelFlag(flag.model, shown ? 1 : 0);
    if (!shown)
        return;
    bool near = false;
    unsigned iter = 0;
    CharCliMarker marker;
    // Stops at the first shown marker close enough. With dx = 300 and dy = 200 the sum is 130000,
    // below the limit of 147456, so the flag is near. The cheap distance test runs before the
    // exploration lookup.
    while (!near && CharCliMarkerEnum(&iter, &marker)) {
        const float dx = marker.x - x, dy = marker.y - y;
        near =
            dx * dx + dy * dy < MAPLAYERFLAG_NEAR_SQUARED && MapLayerMarkerShown(*m_camera, marker);
    }
    flag.near = near;
    // If no geoset can be made, the model keeps its former one. The handle is closed once the
    // model has taken the geoset.
    if (HGrGeoset geoset = MapFlagQuadGeoset(i, near)) {
        GrModelSetGeoset(flag.model, 0, geoset);
        HandleClose(geoset);
    }
    MapPoint at;
    m_camera->GameToMap(x, y, &at.x, &at.y);
    // The inverse zoom keeps the flag's square of 32 units the same size on the screen.
    MapLayerPlaceModel(flag.model, at.x, at.y, 1 / m_camera->GetZoom());
}

void CMapFlagLayer::UiMessage(uint32_t msgId, const void* record)
{
    if (!record)
        return;
    if (msgId == CHAR_UI_MSG_MAP_POINT) {
        float point[2];
        std::memcpy(point, record, sizeof(point));
        SetFlag(0, point[0], point[1]);
    } else if (msgId == CHAR_UI_MSG_HERO_FLAG) {
        struct
        {
            uint32_t agent;
            float x, y;
        } rec;
        std::memcpy(&rec, record, sizeof(rec));
        // Heroes are numbered as in the constructor, the first being flag 1. The fourth hero
        // yields 4 and is ignored, since only three have flags.
        unsigned i = 1, cursor = 0;
        while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor)) {
            if (hero->agent == rec.agent)
                break;
            ++i;
        }
        if (i < MAP_FLAGS)
            SetFlag(i, rec.x, rec.y);
    }
}

// The scale is part of each model's transform, so shown flags are set again at their own point;
// hidden ones get theirs when they are next set.
void CMapFlagLayer::ZoomChanged()
{
    for (unsigned i = 0; i < MAP_FLAGS; ++i)
        if (!MaplayerflagIsNone(m_flags[i].point[0], m_flags[i].point[1]))
            SetFlag(i, m_flags[i].point[0], m_flags[i].point[1]);
}

void CMapFlagLayer::DrawPass1()
{
    HGrModel models[MAP_FLAGS];
    unsigned count = 0;
    // Hidden flags are passed too; their submodel flag of 0 keeps them from showing.
    for (const CFlag& flag : m_flags)
        if (flag.model)
            models[count++] = flag.model;
    MapLayerRender(m_camera, count, models);
}
