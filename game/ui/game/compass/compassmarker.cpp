// The character's map markers on the compass: an icon each (tinted with its
// team colour), shown only where the map is explored unless the marker is
// always visible or the map fully revealed. Markers beyond the disc sit on
// its rim. Entries are keyed by marker id, so a huge id costs one entry.
// Icons are copied into shared atlases of 4 x 4 cells; each atlas draws all
// its markers with one model from one dynamic buffer. A removed marker's
// slot is taken by the next new one.
#include "game/ui/game/compass/compassint.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grmaterial.h"
#include "engine/map/map.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "game/char/charcliexplore.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/game/map/gmmaplayer.h"

#include <cmath>
#include <cstring>

namespace {

const uint32_t COMPASSMARKER_FLAG_ALWAYS = 0x1;
const uint32_t COMPASSMARKER_FLAG_COMPASS = 0x2;
// Icons are tinted on a copy: their textures allow modification.
const uint32_t COMPASSMARKER_TEXTURE_FLAGS =
    GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL;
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

// The marker's icon, tinted with its team colour, on a texture of its own;
// null when the marker names none.
HGrTexture CompassmarkerIcon(const CharCliMarker& marker)
{
    if (!marker.value2) {
        LOG_AT(2, "Compass: map marker %u names no icon; it is not drawn", marker.markerId);
        return nullptr;
    }
    // Files share one texture per name: the tint goes on a copy of its own.
    HGrTexture shared = UiCtlArtTexture(marker.value2, COMPASSMARKER_TEXTURE_FLAGS);
    if (!shared)
        return nullptr;
    HGrTexture icon = GrTextureDuplicate(shared);
    HandleClose(shared);
    if (icon && marker.byteValue) {
        const float* adjust = ConstColorTeamGetAdjust(marker.byteValue);
        GrTextureAdjust(icon, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    }
    return icon;
}

} // namespace

CCompassMarkers::CCompassMarkers()
{
    // Six indices a quad, for as many quads as an atlas holds.
    for (uint16_t q = 0; q < ATLAS_ICONS; ++q)
        for (uint16_t k : MAP_LAYER_QUAD_INDICES)
            m_indices.push_back(uint16_t(q * 4 + k));
    unsigned iter = 0;
    CharCliMarker marker;
    while (CharCliMarkerEnum(&iter, &marker))
        MarkerChanged(marker.markerId);
}

CCompassMarkers::~CCompassMarkers()
{
    for (CAtlas& atlas : m_atlases) {
        UiCtlRelease(&atlas.model);
        HandleCloseSafe(atlas.buffer);
        HandleCloseSafe(atlas.texture);
    }
}

void CCompassMarkers::Fill(uint32_t frame)
{
    for (CAtlas& atlas : m_atlases)
        if (atlas.model)
            CompassLayerPut(frame, &atlas.model, COMPASS_LAYER_MARKERS);
}

uint32_t CCompassMarkers::TakeSlot()
{
    if (!m_freeSlots.empty()) {
        const uint32_t slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    const uint32_t slot = m_nextSlot++;
    if (slot / ATLAS_ICONS >= m_atlases.size()) {
        CAtlas atlas;
        atlas.texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, GrDims{ATLAS_PIXELS, ATLAS_PIXELS},
                                             0, COMPASSMARKER_TEXTURE_FLAGS);
        atlas.buffer = GrDynasetCreate(COMPASS_VERTEX_FORMAT, 0);
        HGrMaterial material = CompassMaterial(atlas.texture, true);
        atlas.model = CompassDynamicModel(atlas.buffer, material);
        HandleCloseSafe(material);
        atlas.vertices.reserve(4 * ATLAS_ICONS);
        m_atlases.push_back(std::move(atlas));
    }
    return slot;
}

void CCompassMarkers::FreeEntry(uint32_t id)
{
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    if (found->second.slot != NO_SLOT)
        m_freeSlots.push_back(found->second.slot);
    m_entries.erase(found);
}

void CCompassMarkers::MarkerChanged(uint32_t id)
{
    CharCliMarker marker;
    if (!id)
        return;
    if (!CharCliMarkerGet(id, &marker)) {
        FreeEntry(id);
        return;
    }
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
    if (!(marker.value1 & COMPASSMARKER_FLAG_COMPASS) || !marker.value2)
        return;
    if (entry.slot == NO_SLOT)
        entry.slot = TakeSlot();
    // The icon into the slot's cell, again when the server changes the icon
    // or the colour.
    if (entry.icon == marker.value2 && entry.color == marker.byteValue)
        return;
    HGrTexture icon = CompassmarkerIcon(marker);
    if (!icon)
        return;
    entry.icon = marker.value2;
    entry.color = marker.byteValue;
    const uint32_t cell = entry.slot % ATLAS_ICONS;
    HGrTexture atlas = m_atlases[entry.slot / ATLAS_ICONS].texture;
    if (atlas)
        GrTextureCopy(atlas, GrPos{(cell % 4) * ICON_PIXELS, (cell / 4) * ICON_PIXELS}, icon, 0);
    HandleClose(icon);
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
    const float half = size * 16 / 256;
    for (CAtlas& atlas : m_atlases)
        atlas.vertices.clear();
    for (auto& [id, entry] : m_entries) {
        CharCliMarker marker;
        if (!entry.visible || !CharCliMarkerGet(id, &marker)) {
            entry.x = entry.y = INFINITY;
            continue;
        }
        float u, v;
        CompassWorldToUnit(view, marker.x, marker.y, &u, &v);
        const float g = std::sqrt(u * u + v * v);
        CompassClampToRadius(&u, &v, COMPASS_DISC_RADIUS);
        CompassUnitToFrame(m_square, u, v, &entry.x, &entry.y);
        if (entry.slot == NO_SLOT)
            continue;
        const uint32_t cell = entry.slot % ATLAS_ICONS;
        const float s0 = float(cell % 4) / 4, t0 = float(cell / 4) / 4;
        auto& vertices = m_atlases[entry.slot / ATLAS_ICONS].vertices;
        vertices.resize(vertices.size() + 4);
        MapLayerDot(&vertices[vertices.size() - 4], entry.x, entry.y, half,
                    CompassMarkerAlpha(g, id == m_hovered) << 24 | 0xFFFFFF,
                    MapLayerTexRect{s0, t0, s0 + 0.25f, t0 + 0.25f});
    }
    for (CAtlas& atlas : m_atlases) {
        const unsigned count = unsigned(atlas.vertices.size());
        atlas.quads = count / 4;
        if (!atlas.buffer)
            continue;
        void* vertices = GrDynasetLockVertices(atlas.buffer, count);
        if (count)
            std::memcpy(vertices, atlas.vertices.data(), count * sizeof(MapLayerVertex));
        const GrVec3 lo = {0, 0, 0};
        const GrVec3 hi = count ? GrVec3{256, 256, 256} : GrVec3{0, 0, 0};
        GrDynasetUnlockVertices(atlas.buffer, lo, hi);
        GrDynasetSetIndices(atlas.buffer, atlas.quads * 6, m_indices.data());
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
