// The character's map markers on the compass: an icon each (tinted with its
// team colour), shown only where the map is explored unless the marker is
// always visible or the map fully revealed. Markers beyond the disc sit on
// its rim. Entries are keyed by marker id, so a huge id costs one entry.
#include "game/ui/game/compass/compassint.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grmaterial.h"
#include "engine/map/map.h"
#include "engine/gr/grtexture.h"
#include "game/char/charcliexplore.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/game/map/gmmaplayer.h"

#include <cmath>

namespace {

const uint32_t COMPASSMARKER_FLAG_ALWAYS = 0x1;
const uint32_t COMPASSMARKER_FLAG_COMPASS = 0x2;
// Icons are tinted on a copy: their textures allow modification.
const uint32_t COMPASSMARKER_TEXTURE_FLAGS = 112;
// Hover distance: squared distance over the square's side squared.
const float COMPASSMARKER_HOVER = 0.002197265625f;

bool CompassmarkerVisible(const CharCliMarker& marker)
{
    if (!(marker.value1 & COMPASSMARKER_FLAG_COMPASS))
        return false;
    if ((marker.value1 & COMPASSMARKER_FLAG_ALWAYS) || MapIsFullyRevealed())
        return true;
    // Without exploration data every marker shows; one off the explored
    // bitmap counts as unexplored.
    if (!CharCliGetAccumMapDims().x || !MapGetCurrent())
        return true;
    return MapIsBlockExplored(MapGamePointToMap(CompassMissionRect(),
                                                marker.x, marker.y));
}

HGrModel CompassmarkerModel(const CharCliMarker& marker)
{
    if (!marker.value2) {
        LOG_AT(2, "Compass: map marker %u names no icon; it is not drawn", marker.markerId);
        return nullptr;
    }
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(marker.value2, name);
    HGrTexture shared = GrTextureCreateFromFile(name, COMPASSMARKER_TEXTURE_FLAGS);
    if (!shared)
        return nullptr;
    HGrTexture icon = GrTextureDuplicate(shared);
    HandleClose(shared);
    if (!icon)
        return nullptr;
    if (marker.byteValue) {
        const float* adjust = ConstColorTeamGetAdjust(marker.byteValue);
        GrTextureAdjust(icon, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    }
    HGrMaterial material = CompassMaterial(icon, false);
    HandleClose(icon);
    HGrModel model = CompassQuadModelOf(material);
    if (model)
        GrModelSetColor(model, 0);
    return model;
}

} // namespace

CCompassMarkers::CCompassMarkers()
{
    unsigned iter = 0;
    CharCliMarker marker;
    while (CharCliMarkerEnum(&iter, &marker))
        MarkerChanged(marker.markerId);
}

CCompassMarkers::~CCompassMarkers()
{
    for (auto& entry : m_entries)
        CompassCloseModel(&entry.second.model);
}

void CCompassMarkers::Fill(uint32_t frame)
{
    for (auto& entry : m_entries)
        if (entry.second.model)
            CompassLayerPut(frame, &entry.second.model, COMPASS_LAYER_MARKERS);
}

void CCompassMarkers::MarkerChanged(uint32_t id)
{
    CharCliMarker marker;
    if (!id || !CharCliMarkerGet(id, &marker))
        return;
    auto found = m_entries.find(id);
    if (found == m_entries.end()) {
        if (m_entries.size() >= MAX_MARKERS) {
            LOG_AT(2, "Compass: more than %u map markers; marker %u is not shown", MAX_MARKERS,
                   id);
            return;
        }
        found = m_entries.emplace(id, CEntry{}).first;
        found->second.x = found->second.y = INFINITY;
    }
    CEntry& entry = found->second;
    entry.visible = CompassmarkerVisible(marker);
    if (!entry.visible || entry.model)
        return;
    entry.model = CompassmarkerModel(marker);
}

void CCompassMarkers::Retest()
{
    std::vector<uint32_t> ids;
    for (const auto& entry : m_entries)
        ids.push_back(entry.first);
    for (uint32_t id : ids)
        MarkerChanged(id);
}

void CCompassMarkers::Update(const CompassView& view)
{
    const float size = m_square.side;
    for (auto& [id, entry] : m_entries) {
        CharCliMarker marker;
        if (!entry.visible || !CharCliMarkerGet(id, &marker)) {
            if (entry.model)
                GrModelSetColor(entry.model, 0);
            entry.x = entry.y = INFINITY;
            continue;
        }
        float u, v;
        CompassWorldToUnit(view, marker.x, marker.y, &u, &v);
        const float g = std::sqrt(u * u + v * v);
        CompassClampToRadius(&u, &v, COMPASS_DISC_RADIUS);
        CompassUnitToFrame(m_square, u, v, &entry.x, &entry.y);
        if (!entry.model)
            continue;
        CompassPlaceQuad(entry.model, entry.x, entry.y, size * 32 / 256, 0);
        GrModelSetColor(entry.model, CompassMarkerAlpha(g, id == m_hovered) << 24 | 0xFFFFFF);
    }
}

uint32_t CCompassMarkers::MarkerUnder(float x, float y) const
{
    const float side2 = m_square.side * m_square.side;
    float best = COMPASSMARKER_HOVER;
    uint32_t found = 0;
    for (const auto& [id, entry] : m_entries) {
        if (!entry.visible || !std::isfinite(entry.x))
            continue;
        const float dx = entry.x - x, dy = entry.y - y;
        const float d = side2 > 0 ? (dx * dx + dy * dy) / side2 : INFINITY;
        if (d < best || (d == best && found && id < found)) {
            best = d;
            found = id;
        }
    }
    return found;
}

uint32_t CCompassMarkers::MarkerAt(float x, float y) const
{
    float best = COMPASSMARKER_HOVER;
    uint32_t found = 0;
    for (const auto& [id, entry] : m_entries) {
        CharCliMarker marker;
        if (!entry.visible || !CharCliMarkerGet(id, &marker))
            continue;
        const float dx = (x - marker.x) * COMPASS_WORLD_SCALE, dy = (y - marker.y) * COMPASS_WORLD_SCALE;
        const float d = dx * dx + dy * dy;
        if (d <= best) {
            best = d;
            found = id;
        }
    }
    return found;
}
