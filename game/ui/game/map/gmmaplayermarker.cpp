// The character's map markers on the map window: icons copied into atlas
// pages of 16 cells, one geoset per page rebuilt only when one of its
// markers changed (or after a zoom change), and a highlight on the marker
// the player has targeted.
#include "game/ui/game/map/gmmaplayer.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "game/agentview/agentview.h"
#include "game/char/charcliexplore.h"
#include "game/char/charclimarkeract.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/uiart.h"

#include <cmath>

namespace {

const uint32_t MAPLAYERMARKER_HIGHLIGHT_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
const unsigned MAPLAYERMARKER_SORT_GROUP = 6;
const uint32_t MAPLAYERMARKER_PAGE_TEXTURE_FLAGS =
    GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL;
const uint32_t MAPLAYERMARKER_PAGE_LAYER_FLAGS =
    GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_ALPHA_VERTEX;
const uint32_t MAPLAYERMARKER_ICON_TEXTURE_FLAGS =
    GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL;
const unsigned MAPLAYERMARKER_PAGE_PIXELS = 128;
const unsigned MAPLAYERMARKER_CELL_PIXELS = 32;
const unsigned MAPLAYERMARKER_CELLS_ACROSS = 4;
const float MAPLAYERMARKER_HALF = 16.0f;
const float MAPLAYERMARKER_HIGHLIGHT_SIZE = 32.0f;
const float MAPLAYERMARKER_CLICK_RADIUS = 13.0f;
const uint32_t MAPLAYERMARKER_SHOWN = 0xFFFFFFFF;
// White like the shown colour but with alpha 0, so a hidden marker's quad stays in the page and
// shows nothing.
const uint32_t MAPLAYERMARKER_HIDDEN = 0x00FFFFFF;

// The pixel corner of a slot's cell, four to a row; the second modulo brings slots of later pages
// back into their own page. Slot 6 gives (64, 32), and so does slot 22 on page 1.
GrPos MaplayermarkerCell(uint32_t slot)
{
    return GrPos{(slot % MAPLAYERMARKER_CELLS_ACROSS) * MAPLAYERMARKER_CELL_PIXELS,
                 ((slot / MAPLAYERMARKER_CELLS_ACROSS) % MAPLAYERMARKER_CELLS_ACROSS) *
                     MAPLAYERMARKER_CELL_PIXELS};
}

} // namespace

CMapMarkerLayer::CMapMarkerLayer(CMapWindowCamera* camera) : CMapLayer(camera)
{
    m_highlight = MapLayerModel(MapLayerUnitQuadGeoset(),
                                MapLayerMaterialFromFile(UI_ART_TARGET_HIGHLIGHT,
                                                         MAPLAYERMARKER_HIGHLIGHT_TEXTURE_FLAGS,
                                                         GR_TEXOP_ADD_ALPHA, 0));
    if (m_highlight)
        GrModelSetSort(m_highlight, MAPLAYERMARKER_SORT_GROUP);
    unsigned iter = 0;
    CharCliMarker marker;
    // Markers known already are taken in here; later ones come through UiMessage.
    while (CharCliMarkerEnum(&iter, &marker))
        MarkerChanged(marker.markerId);
    if (camera->m_frame)
        FrameRegisterMessage(camera->m_frame, CHAR_UI_MSG_MARKER_CHANGED);
}

CMapMarkerLayer::~CMapMarkerLayer()
{
    HandleCloseSafe(m_model);
    HandleCloseSafe(m_highlight);
    for (CPage& page : m_pages) {
        HandleCloseSafe(page.geoset);
        HandleCloseSafe(page.material);
        HandleCloseSafe(page.texture);
    }
}

// A null geoset is the mark that a page is out of date: Update rebuilds just those pages. Several
// changes to one page between two updates thus cost one rebuild.
void CMapMarkerLayer::ReleaseGeoset(unsigned page)
{
    UiCtlRelease(&m_pages[page].geoset);
}

// Brings one marker's record, slot and icon cell in line with the client's data. It may be called
// repeatedly for the same id: without a change it neither rebuilds geometry nor copies an icon.
void CMapMarkerLayer::MarkerChanged(uint32_t id)
{
    CharCliMarker marker;
    const bool present = CharCliMarkerGet(id, &marker);
    auto found = m_records.find(id);
    if (!present) {
        // The marker keeps its slot, hidden, for its return.
        if (found != m_records.end() && found->second.shown) {
            found->second.shown = false;
            ReleaseGeoset(found->second.slot / MARKER_PAGE_IMAGE_COUNT);
        }
        return;
    }
    if (found == m_records.end()) {
        // Slots are handed out in order and not given back, so a slot is also the index of its id
        // in m_slotIds and fixes both page and cell for good.
        const uint32_t slot = uint32_t(m_slotIds.size());
        // Slots 0, 16, 32 and so on open a new page. Its geoset starts null, so the next update
        // builds it.
        if (slot % MARKER_PAGE_IMAGE_COUNT == 0) {
            CPage page;
            page.texture = GrTextureCreateEmpty(
                GR_FORMAT_ARGB8888, GrDims{MAPLAYERMARKER_PAGE_PIXELS, MAPLAYERMARKER_PAGE_PIXELS},
                0, MAPLAYERMARKER_PAGE_TEXTURE_FLAGS);
            page.material = MapLayerMaterial(page.texture, GR_TEXOP_BLEND_ALPHA,
                                             MAPLAYERMARKER_PAGE_LAYER_FLAGS);
            m_pages.push_back(page);
            // A new page changes the number of the model's parts, so the whole model has to be
            // made again, not just one geoset swapped.
            m_pagesChanged = true;
        }
        m_slotIds.push_back(id);
        // NaN is unequal to every number, so the comparison below always fails for a new record
        // and fills in its position.
        found = m_records.emplace(id, CRecord{slot, false, NAN, NAN, 0, 0}).first;
    }
    CRecord& record = found->second;
    const bool shown = MapLayerMarkerShown(*m_camera, marker);
    float x, y;
    m_camera->GameToMap(marker.x, marker.y, &x, &y);
    const unsigned page = record.slot / MARKER_PAGE_IMAGE_COUNT;
    // Only a change of visibility or place touches the geometry; a new icon alone changes pixels
    // in the page's texture.
    if (shown != record.shown || x != record.x || y != record.y) {
        record.shown = shown;
        record.x = x;
        record.y = y;
        ReleaseGeoset(page);
    }
    // Moving a marker or exploring its block ends here, without loading the icon again.
    if (record.icon == marker.value2 && record.color == marker.byteValue)
        return;
    // The icon, tinted with the team colour, into the marker's cell (again
    // when the server changes the icon or the colour).
    record.icon = marker.value2;
    record.color = marker.byteValue;
    // Files share one texture per name: the tint goes on a copy of its own.
    HGrTexture shared = UiCtlArtTexture(marker.value2, MAPLAYERMARKER_ICON_TEXTURE_FLAGS);
    // The record already holds the new icon and colour, so a failed load is not tried again until
    // one of them changes.
    if (!shared)
        return;
    HGrTexture icon = GrTextureDuplicate(shared);
    HandleClose(shared);
    if (!icon)
        return;
    // A value of 0 means no tint; the icon is copied as it is.
    if (marker.byteValue) {
        const float* adjust = ConstColorTeamGetAdjust(marker.byteValue);
        GrTextureAdjust(icon, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    }
    // Written in place. The cell depends on the slot alone, so the page's texture coordinates stay
    // valid and its geoset can remain.
    if (m_pages[page].texture)
        GrTextureCopy(m_pages[page].texture, MaplayermarkerCell(record.slot), icon, 0);
    HandleClose(icon);
}

// Builds one geoset with a quad for every slot in use on the page, hidden markers included. It
// relies on the records being up to date and does not ask the client's data again.
void CMapMarkerLayer::BuildPage(unsigned page)
{
    // The zoom goes into the vertices, which is why ZoomChanged has to drop every page.
    const float s = MAPLAYERMARKER_HALF / m_camera->GetZoom();
    const uint32_t first = page * MARKER_PAGE_IMAGE_COUNT;
    // The last page may be partly filled: with 20 slots, page 1 runs from 16 to 19.
    const uint32_t end =
        std::min<uint32_t>(first + MARKER_PAGE_IMAGE_COUNT, uint32_t(m_slotIds.size()));
    std::vector<MapLayerVertex> vertices;
    std::vector<uint16_t> indices;
    for (uint32_t slot = first; slot < end; ++slot) {
        ASSERT_MSG(vertices.size() <= 4 * (MARKER_PAGE_IMAGE_COUNT - 1),
                   "vertices->Count() <= 4 * (MARKER_PAGE_IMAGE_COUNT - 1)");
        // The lookup cannot miss: an id enters m_slotIds and m_records together, and neither entry
        // is removed.
        const CRecord& record = m_records.at(m_slotIds[slot]);
        const uint32_t color = record.shown ? MAPLAYERMARKER_SHOWN : MAPLAYERMARKER_HIDDEN;
        const GrPos cell = MaplayermarkerCell(slot);
        const float u0 = float(cell.x) / MAPLAYERMARKER_PAGE_PIXELS;
        const float v0 = float(cell.y) / MAPLAYERMARKER_PAGE_PIXELS;
        // Taken before the resize, as the index of this quad's first vertex. Slot 17, the second
        // on page 1, has base 4 and the indices 4, 5, 6, 6, 5, 7.
        const uint16_t base = uint16_t(vertices.size());
        vertices.resize(vertices.size() + 4);
        // A cell is 32 of 128 pixels, so it spans 0.25 of the page each way.
        MapLayerDot(&vertices[base], record.x, -record.y, s, color,
                    MapLayerTexRect{u0, v0, u0 + 0.25f, v0 + 0.25f});
        for (uint16_t index : MAP_LAYER_QUAD_INDICES)
            indices.push_back(uint16_t(base + index));
    }
    ASSERT_MSG(!vertices.empty(), "vertices->Count()");
    ASSERT_MSG(vertices.size() % 4 == 0, "0 == (vertices->Count() % 4)");
    m_pages[page].geoset = GrGeosetCreate(unsigned(vertices.size()), MAP_LAYER_FVF, vertices.data(),
                                          unsigned(indices.size()), indices.data(), 0);
    // The page number is also the geoset's place in the model. With a page added the old model has
    // no such place, and Update is about to replace it anyway.
    if (m_model && !m_pagesChanged && m_pages[page].geoset)
        GrModelSetGeoset(m_model, page, m_pages[page].geoset);
}

void CMapMarkerLayer::Update(float)
{
    // Has to come before the model is made, since the model needs a geoset from every page.
    for (unsigned page = 0; page < m_pages.size(); ++page)
        if (!m_pages[page].geoset)
            BuildPage(page);
    if (m_pagesChanged) {
        std::vector<HGrGeoset> geosets;
        std::vector<HGrMaterial> materials;
        for (const CPage& page : m_pages) {
            ASSERT_MSG(page.geoset, "page->geoset");
            ASSERT_MSG(page.material, "page->material");
            // Page order is kept, because BuildPage later swaps a geoset by its page number.
            geosets.push_back(page.geoset);
            materials.push_back(page.material);
        }
        HandleCloseSafe(m_model);
        m_model = GrModelCreate(unsigned(geosets.size()), geosets.data(), materials.data(), nullptr,
                                nullptr);
        GrModelSetSort(m_model, MAPLAYERMARKER_SORT_GROUP);
        // The pages' geometry is in the layers' space already.
        MapLayerPlaceModel(m_model, 0, 0, 1);
        m_pagesChanged = false;
    }
    CharCliMarker marker;
    const uint32_t target = AvGetMarker();
    // Placed again on each update, since the target, its position and the zoom can all change. The
    // size of 32 matches an icon's full width of twice 16.
    if (m_highlight && target && CharCliMarkerGet(target, &marker)) {
        float x, y;
        m_camera->GameToMap(marker.x, marker.y, &x, &y);
        MapLayerPlaceModel(m_highlight, x, y, MAPLAYERMARKER_HIGHLIGHT_SIZE / m_camera->GetZoom());
    }
}

uint32_t CMapMarkerLayer::Find(float a, float b) const
{
    CMapLayerPick pick(*m_camera, a, b, MAPLAYERMARKER_CLICK_RADIUS);
    CharCliMarker marker;
    // Hidden markers cannot be picked, and neither can one that has gone from the client's data.
    // The hash map has no fixed order, so which of two markers at the same distance wins is not
    // defined.
    for (const auto& [id, record] : m_records)
        if (record.shown && CharCliMarkerGet(id, &marker))
            pick.Offer(id, record.x, record.y);
    return pick.Found();
}

bool CMapMarkerLayer::Click(const FrameMouseRec&, float a, float b)
{
    const uint32_t id = Find(a, b);
    if (!id)
        return false;
    // A hit consumes the click in either case; the marker is activated only when this check holds.
    if (MissionCliIsObserver())
        CharCliMarkerActivate(id);
    return true;
}

void CMapMarkerLayer::Hover(const FrameMouseRec&, float a, float b)
{
    const uint32_t id = Find(a, b);
    // Moving about on the same marker does not set the tooltip again.
    if (id == m_hovered)
        return;
    m_hovered = id;
    CharCliMarker marker;
    // The order matters: the name is read only after the marker was fetched, and its first
    // character only after the pointer was tested. A marker without a name clears the tooltip like
    // an empty spot.
    const bool named = id && CharCliMarkerGet(id, &marker) && marker.name && *marker.name;
    MapLayerSetTooltip(m_camera->m_frame, named ? marker.name : nullptr, a, b, &m_tooltip);
}

void CMapMarkerLayer::UiMessage(uint32_t msgId, const void* record)
{
    if (msgId == CHAR_UI_MSG_CELLS_EXPLORED) {
        // The ids are gathered first because MarkerChanged may add to m_records, and a rehash
        // would invalidate a loop running over it.
        std::vector<uint32_t> ids;
        for (const auto& entry : m_records)
            ids.push_back(entry.first);
        // The second pass adds markers that have no record yet, so that each id is handled once.
        unsigned iter = 0;
        CharCliMarker marker;
        while (CharCliMarkerEnum(&iter, &marker))
            if (!m_records.count(marker.markerId))
                ids.push_back(marker.markerId);
        for (uint32_t id : ids)
            MarkerChanged(id);
    } else if (msgId == CHAR_UI_MSG_MARKER_CHANGED && record) {
        // The message's record is read as the marker's id; the marker itself is then fetched from
        // the client's data.
        MarkerChanged(*static_cast<const uint32_t*>(record));
    }
}

// Every quad was sized for the old zoom. The pages are only marked here, and the next update
// rebuilds them.
void CMapMarkerLayer::ZoomChanged()
{
    for (unsigned page = 0; page < m_pages.size(); ++page)
        ReleaseGeoset(page);
}

void CMapMarkerLayer::DrawPass1()
{
    HGrModel models[2];
    unsigned count = 0;
    CharCliMarker marker;
    const uint32_t target = AvGetMarker();
    // The lookup serves only to check that the targeted marker still exists; the highlight keeps
    // the place Update gave it. It goes in ahead of the icons.
    if (m_highlight && target && CharCliMarkerGet(target, &marker))
        models[count++] = m_highlight;
    if (m_model)
        models[count++] = m_model;
    MapLayerRender(m_camera, count, models);
}
