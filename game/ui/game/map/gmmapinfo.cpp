/*
 * Builds the panel that describes one map location and holds the travel destination chosen there.
 * MapInfoProc answers the frame messages and hands creation, notices and rebuilds to a CMapInfo
 * object, whose mission, territory, language and district are the destination the parent reads
 * back. OnCreate makes the child controls first and defines one of three forms, then SelectPort
 * fills them through Refresh. Picking a port runs SelectPort again, while a change of guild
 * locations runs Refresh alone. Travel itself is left to the parent, which is notified and then
 * asks for the destination by message.
 */
#include "game/ui/game/map/gmmapinfo.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grfvf.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/game/map/gmmaplayer.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uimissionimage.h"
#include "game/ui/uitabard.h"
#include "game/ui/uitext.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

// Text 692 takes the encoded guild name as its coded parameter, 693 stands alone when nobody holds
// the place, and 694 takes a number from the holder's record.
const uint32_t MAPINFO_TEXT_HELD_BY = 692;
const uint32_t MAPINFO_TEXT_UNHELD = 693;
const uint32_t MAPINFO_TEXT_FACTION = 694;
const uint32_t MAPINFO_BUTTON_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL;
// BuildPointer tests this layer as the literal bit 1 (1 << 0), so the two must change together.
const unsigned MAPINFO_POINTER_LAYER = 0;
// Heading above the list of ports.
const uint32_t MAPINFO_TEXT_PORTS = 697;
// The picture's frame: a thin line round it.
const uint32_t MAPINFO_THUMB_BORDER_COLOR = 0xFF9C8658;
// Matches the form below: the frame's row starts at 8, 34 and is 124 wide, the picture's at 10, 36
// and 120 wide, which leaves 2 on every side. A thicker line needs a larger row, or it covers the
// picture.
const float MAPINFO_THUMB_BORDER_WIDTH = 2;
// The holder's tabard's border.
const uint32_t MAPINFO_BORDER_ART = 143005;
const GrDims MAPINFO_BORDER_ART_DIMS = {32, 32};
// Tested as a bit of the invalid layers, 1 << 7 = 0x80, and passed as the layer to draw in.
const unsigned MAPINFO_TABARD_BORDER_LAYER = 7;
// Depths over the picture: the tabard, then the picture's frame.
const int32_t MAPINFO_DEPTH_TABARD = 1, MAPINFO_DEPTH_BORDER = 2;

// The rows every form of the window starts with: the title, the picture and
// its frame, the holder's tabard and the description.
constexpr FrameFormControl MAPINFO_FORM_HEAD[] = {
    {MAP_INFO_CHILD_TITLE, 10, 8, 300, 22, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {MAP_INFO_CHILD_IMAGE, 10, 36, 120, 120, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {MAP_INFO_CHILD_BORDER_THUMB, 8, 34, 124, 124, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {MAP_INFO_CHILD_TABARD, 90, 40, 36, 60, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {MAP_INFO_CHILD_DESCRIPTION, 138, 36, 172, 120, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
};
// Counted from the array, so a row added to the head lengthens every form by itself.
constexpr size_t MAPINFO_FORM_HEAD_ROWS = std::size(MAPINFO_FORM_HEAD);

// A form: the common rows, then the N given ones, then the cancel and travel
// buttons at the height y.
template <size_t N = 0>
constexpr std::array<FrameFormControl, MAPINFO_FORM_HEAD_ROWS + N + 2>
MapInfoForm(int32_t y, const FrameFormControl* rows = nullptr)
{
    // The size is exact: five head rows, N and two buttons, so 7 rows for the hall, 8 with the
    // district and 11 with the ports. The braces give every element a value, which a constexpr
    // function may require before the rows are assigned.
    std::array<FrameFormControl, MAPINFO_FORM_HEAD_ROWS + N + 2> form{};
    size_t at = 0;
    for (const FrameFormControl& row : MAPINFO_FORM_HEAD)
        form[at++] = row;
    // With N = 0 the loop does not run, so the null default of rows is not read.
    for (size_t index = 0; index < N; ++index)
        form[at++] = rows[index];
    form[at++] = {MAP_INFO_CHILD_CANCEL, 10, y, 120, 28, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0};
    // The last row, so the index is not advanced: at stands at size - 1 here.
    form[at] = {MAP_INFO_CHILD_TRAVEL, 190, y, 120, 28, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0};
    return form;
}

// An array of one, so that the ports form can take the same row as its first element.
constexpr FrameFormControl MAPINFO_ROWS_DISTRICT[] = {
    {MAP_INFO_CHILD_DISTRICT, 10, 164, 300, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
};
// A location reached through ports: the list of ports under the district.
constexpr FrameFormControl MAPINFO_ROWS_PORTS[] = {
    MAPINFO_ROWS_DISTRICT[0],
    {MAP_INFO_CHILD_GAP_PORTS, 10, 188, 300, 6, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {MAP_INFO_CHILD_TEXT_PORTS, 10, 194, 300, 20, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {MAP_INFO_CHILD_LIST_PORTS, 10, 216, 300, 84, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
};
// N has to be given by hand, since the rows arrive as a bare pointer that carries no length. It
// must not exceed the array passed with it.
constexpr auto MAPINFO_FORM =
    MapInfoForm<std::size(MAPINFO_ROWS_DISTRICT)>(198, MAPINFO_ROWS_DISTRICT);
// The guild hall's form: no district selector.
constexpr auto MAPINFO_FORM_HALL = MapInfoForm(166);
constexpr auto MAPINFO_FORM_PORTS =
    MapInfoForm<std::size(MAPINFO_ROWS_PORTS)>(308, MAPINFO_ROWS_PORTS);
// Each height leaves 8 under the buttons, which are 28 high: 198 + 28 + 8 = 234, 308 + 28 + 8 =
// 344 and 166 + 28 + 8 = 202. Moving a form's buttons means changing its size here too.
const GrDims MAPINFO_SIZE = {320, 234};
const GrDims MAPINFO_SIZE_PORTS = {320, 344};
const GrDims MAPINFO_SIZE_HALL = {320, 202};

// A frame that draws nothing of its own: the spacer above the ports.
int32_t MapinfoBlankProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0;
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

// The frame around the picture: four thin edges, the picture seen inside.
int32_t MapinfoBorderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Answered without the base, so nothing is painted at draw time; the edges are made as content
    // in the message below.
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0;
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        // Bit 0x2 is layer 1, the layer the edges are drawn in. When that layer is still valid its
        // edges are kept and must not be added again.
        if (built->invalidLayers & 0x2) {
            const FrameRect& r = built->frameRect;
            const float w = MAPINFO_THUMB_BORDER_WIDTH;
            // In frame coordinates y grows upward, so bottom is the smaller value. The side edges
            // take the full height and the other two run between them, so no corner is covered
            // twice.
            const FrameRect edges[4] = {{r.left, r.bottom, r.left + w, r.top},
                                        {r.right - w, r.bottom, r.right, r.top},
                                        {r.left + w, r.bottom, r.right - w, r.bottom + w},
                                        {r.left + w, r.top - w, r.right - w, r.top}};
            for (const FrameRect& edge : edges)
                CtlDrawSolid(hdr->frameId, edge, MAPINFO_THUMB_BORDER_COLOR, 1, nullptr);
        }
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

bool MapinfoIsHall(uint32_t mission)
{
    return GmMissionGetDisplayType(mission) == MISSION_MAP_TYPE_GUILD_HALL;
}

// A location reached through ports lists them; a guild hall never does (a
// hall row that claims ports is taken as a hall, logged).
bool MapinfoUsesPorts(uint32_t mission)
{
    // The flag is tested first, so the log line below appears just for a hall that carries it.
    if (!(ConstMissionGetClientData(mission)->flags & MAP_ROW_FLAG_PORTS_ONLY))
        return false;
    if (MapinfoIsHall(mission)) {
        LOG_AT(2, "Map info: guild hall %u claims ports; shown as a hall", mission);
        return false;
    }
    return true;
}

GrDims MapinfoSize(uint32_t mission)
{
    // The range test must come first: the caller passes MISSIONS when there is no object yet, and
    // that value has no row to look up. It gets the ordinary size. Panels with a port list are
    // measured by MapInfoProc before it gets here.
    return mission < MISSIONS && MapinfoIsHall(mission) ? MAPINFO_SIZE_HALL : MAPINFO_SIZE;
}

// The object behind one panel. Its fields are the current choice, and the children are looked up
// by code whenever they are needed, so a control that was not created is simply passed over.
class CMapInfo : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    // Cancel and Travel may take the panel down: called from the procedure.
    void ChildNotify(void* msg);
    // After the dialog's own content: the wedge at the location.
    void BuildPointer(const FrameContentBuiltRec& rec);
    void OnDestroy() override;

    void Refresh();
    // The ports of the location's world that lead to another chapter, into
    // the list; the first is selected. False when there is none.
    bool FillPorts(uint32_t mission);
    void SelectPort(uint32_t port);

    // Language, district and territory belong to m_mission: SelectPort sets all four together, and
    // the district selector may then change the first three.
    uint32_t m_language = 0;
    uint32_t m_district = 0;
    // The location shown, or the port picked from the list. MISSIONS means none, and Refresh then
    // does nothing.
    uint32_t m_mission = MISSIONS;
    int32_t m_territory = 0;
    // Kept in the parent's coordinates, as given at creation; BuildPointer converts it.
    float m_anchor[2] = {};
    // Owned by the panel and released in OnDestroy.
    HGrModel m_pointer = nullptr;
};

void CMapInfo::OnCreate(void* msg)
{
    const auto* param = FrameCreateParam<MapInfoCreate>(msg);
    ASSERT_MSG(param, "msg.createParam");
    const uint32_t frame = m_frameId;
    // Leaves a panel without children or form and with m_mission at MISSIONS. It is not registered
    // for guild locations either.
    if (param->mission >= MISSIONS) {
        LOG_AT(2, "Map info for mission %u not shown", param->mission);
        return;
    }
    const bool hall = MapinfoIsHall(param->mission);
    const bool ports = MapinfoUsesPorts(param->mission);
    FrameCreate(frame, MAPINFO_BUTTON_STYLES, MAP_INFO_CHILD_CANCEL, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(UI_TEXT_CANCEL)), u"BtnCancel");
    FrameCreate(frame, MAPINFO_BUTTON_STYLES, MAP_INFO_CHILD_TRAVEL, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(UI_TEXT_TRAVEL)), u"BtnTravel");
    if (!hall)
        FrameCreate(frame, 0, MAP_INFO_CHILD_DISTRICT, UiCtlDistrictProc, nullptr, u"District");
    // The picture starts without a mission; Refresh sends it the real one.
    uint32_t none = UI_MISSION_IMAGE_NONE;
    FrameCreate(frame, 0, MAP_INFO_CHILD_IMAGE, UiMissionImageProc, &none, u"ImgThumb");
    // Created hidden because a location may have no holder; Refresh shows it once it finds one.
    const uint32_t tabard =
        FrameCreate(frame, FRAME_STYLE_HIDDEN, MAP_INFO_CHILD_TABARD, MapInfoTabardProc, nullptr,
                    u"TabardAlliance");
    if (tabard)
        FrameSetDepth(tabard, MAPINFO_DEPTH_TABARD);
    if (const uint32_t border = FrameCreate(frame, 0, MAP_INFO_CHILD_BORDER_THUMB,
                                            MapinfoBorderProc, nullptr, u"BorderThumb"))
        FrameSetDepth(border, MAPINFO_DEPTH_BORDER);
    FrameCreate(frame, 0, MAP_INFO_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, u"TxtDesc");
    const uint32_t title =
        FrameCreate(frame, 0, MAP_INFO_CHILD_TITLE, CtlTextProc, nullptr, u"TxtTitle");
    if (title)
        FrameSetTextStyle(title, MAP_TEXT_STYLE_TITLE);
    if (ports) {
        FrameCreate(frame, 0, MAP_INFO_CHILD_GAP_PORTS, MapinfoBlankProc, nullptr, u"GapPorts");
        const uint32_t text =
            FrameCreate(frame, 0, MAP_INFO_CHILD_TEXT_PORTS, CtlTextProc, nullptr, u"TxtPorts");
        if (text) {
            FrameSetTextStyle(text, MAP_TEXT_STYLE_TITLE);
            CtlTextSetCoded(text, TextEncodeId(MAPINFO_TEXT_PORTS));
        }
        FrameCreate(frame, 0, MAP_INFO_CHILD_LIST_PORTS, CtlFrameListSelProc, nullptr,
                    u"ListPorts");
    }
    // The branches must choose in the same order as MapInfoFormName, hall before ports, or a form
    // would be defined under another form's name.
    if (hall)
        FrameDefineForm(frame, MapInfoFormName(param->mission), MAPINFO_SIZE_HALL,
                        unsigned(MAPINFO_FORM_HALL.size()), MAPINFO_FORM_HALL.data());
    else if (ports)
        FrameDefineForm(frame, MapInfoFormName(param->mission), MAPINFO_SIZE_PORTS,
                        unsigned(MAPINFO_FORM_PORTS.size()), MAPINFO_FORM_PORTS.data());
    else
        FrameDefineForm(frame, MapInfoFormName(param->mission), MAPINFO_SIZE,
                        unsigned(MAPINFO_FORM.size()), MAPINFO_FORM.data());
    m_anchor[0] = param->anchorX;
    m_anchor[1] = param->anchorY;
    // Set before FillPorts, which replaces it on success and leaves it alone on failure, so
    // SelectPort below receives either the first port or the location itself.
    m_mission = param->mission;
    if (ports && !FillPorts(param->mission))
        LOG_AT(2, "Map info: no port leads from location %u; the location is shown",
               param->mission);
    // Needs the children in place, since Refresh sends each of them its content. It runs for
    // panels without ports too, to find the preferred district.
    SelectPort(m_mission);
    FrameRegisterMessage(frame, GUILD_UI_MSG_LOCATIONS);
}

// Fills the list by mission id and takes over the selected port as m_mission. Every way out with
// false leaves m_mission as it was, so the caller can go on with the location.
bool CMapInfo::FillPorts(uint32_t mission)
{
    const uint32_t list = FrameGetChild(m_frameId, MAP_INFO_CHILD_LIST_PORTS);
    if (!list)
        return false;
    const uint32_t chapter = ConstMissionGetClientData(mission)->world;
    if (chapter >= WORLDS)
        return false;
    TArray<uint32_t> portList;
    MapGetPortList(chapter, &portList);
    uint32_t first = MISSIONS;
    for (unsigned i = 0; i < portList.Count(); ++i) {
        const uint32_t port = portList[i];
        // A port's mission id is also its child code in the list, so finding a child under that
        // code means the port is already listed. Ports within the location's own world are dropped
        // as well.
        if (port >= MISSIONS || ConstMissionGetClientData(port)->world == chapter ||
            FrameGetChild(list, port))
            continue;
        // The mission id as code is what lets the selection be read back as a mission.
        const uint32_t item =
            CtlFrameListAddItem(list, CTLSELTEXT_STYLE_ONE_LINE, port, CtlTextSelectableProc, nullptr);
        if (!item)
            continue;
        const uint32_t name = ConstMissionGetClientData(port)->name;
        CtlTextSelectableSetCoded(item, TextEncodeId(name != CONST_TEXT_NONE ? name : 0));
        // Remembered after the item exists, so a port whose item could not be created is not
        // chosen as the first.
        if (first == MISSIONS)
            first = port;
    }
    if (first == MISSIONS)
        return false;
    CtlFrameListSelect(list, first);
    uint32_t selected = MISSIONS;
    // The list's own answer is used rather than first, so that the panel's mission agrees with
    // what the list reports as selected.
    if (!CtlFrameListGetSelection(list, &selected) || selected >= MISSIONS)
        return false;
    m_mission = selected;
    return true;
}

// Makes a mission the current choice and redraws the panel for it. An id out of range is ignored
// and the earlier choice stays.
void CMapInfo::SelectPort(uint32_t port)
{
    if (port >= MISSIONS)
        return;
    int territory = 0;
    unsigned language = 0;
    // Territory and language start at 0 and are passed by address for the preferred values of this
    // mission.
    UiGetPreferredDistrict(port, &territory, &language);
    m_mission = port;
    m_territory = territory;
    m_language = language;
    // A district number chosen for the previous port must not carry over to this one.
    m_district = 0;
    Refresh();
}

// Sends the current choice to every child that exists. It changes none of the fields, so it can be
// repeated whenever the guild locations change without losing the player's selection.
void CMapInfo::Refresh()
{
    if (m_mission >= MISSIONS)
        return;
    const uint32_t frame = m_frameId;
    const ConstMissionClientData* row = ConstMissionGetClientData(m_mission);
    uint32_t mission = m_mission;
    // The successor is used for the district selector alone; picture, title, description and
    // holder stay with m_mission. For example, if flagged row A names B, the selector gets B while
    // the title is still A's. A successor out of range falls back to the row itself.
    if (row->flags & MAP_ROW_FLAG_SUCCESSOR) {
        if (row->successor >= MISSIONS)
            LOG_AT(2, "Map info: mission %u names no successor", m_mission);
        else
            mission = row->successor;
    }
    // Absent in a guild hall's panel, which is created without a selector.
    if (const uint32_t district = FrameGetChild(frame, MAP_INFO_CHILD_DISTRICT)) {
        District d = {mission, m_territory, m_language, m_district};
        FrameSendMessage(district, UI_CTL_DISTRICT_MSG_SET, &d, nullptr);
    }
    if (const uint32_t image = FrameGetChild(frame, MAP_INFO_CHILD_IMAGE))
        FrameSendMessage(image, UI_MISSION_IMAGE_MSG_SET, reinterpret_cast<void*>(uintptr_t(m_mission)),
                         nullptr);
    if (const uint32_t title = FrameGetChild(frame, MAP_INFO_CHILD_TITLE))
        CtlTextSetCoded(title, row->name != CONST_TEXT_NONE ? TextEncodeId(row->name) : u"");
    if (const uint32_t text = FrameGetChild(frame, MAP_INFO_CHILD_DESCRIPTION))
        FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(MapInfoDescription(m_mission)), nullptr);
    if (const uint32_t tabard = FrameGetChild(frame, MAP_INFO_CHILD_TABARD)) {
        // A threshold of zero marks a location that is not contested, so no holder is looked up
        // and the tabard is hidden.
        const GuildCliLocation* holder = MapRowGetFactionThreshold(m_mission)
                                             ? GuildCliFindLocation(m_mission)
                                             : nullptr;
        if (holder) {
            UiTabardRecord record = {MapFactionToTeamColor(holder->side), &holder->cape};
            FrameSendMessage(tabard, UI_CTL_TABARD_MSG_SET, &record, nullptr);
        }
        // Comes after the record is sent, so the tabard does not appear with the previous holder's
        // cape.
        FrameShow(tabard, holder ? 1 : 0);
    }
}

// Handles the notices of the buttons, the port list and the district selector. Since two of them
// can end the panel, each of those branches returns at once without touching a member afterward.
void CMapInfo::ChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case MAP_INFO_CHILD_CANCEL:
            // Destroys the panel and this object with it.
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(m_frameId);
            return;
        case MAP_INFO_CHILD_TRAVEL:
            // The parent reads the destination through MAP_INFO_MSG_GET_DESTINATION; the notice
            // itself carries nothing.
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, MAP_INFO_NOTIFY_TRAVEL, 0, 0);
            return;
        case MAP_INFO_CHILD_LIST_PORTS:
            if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
                // The notice's parameter is the item's code, which FillPorts made the port's
                // mission id.
                SelectPort(uint32_t(rec.param));
            } else if (const FrameNotifyRec* item = CtlFrameListItemNotify(rec)) {
                // A double click on a port travels there.
                const auto* mouse = reinterpret_cast<const FrameMouseRec*>(item->param);
                // The parameter is read as a mouse record just for an activation with a non-null
                // pointer; the notice must be checked before the dereference, as other notices may
                // carry something else there.
                if (item->notifyId == CTLSELTEXT_NOTIFY_ACTIVATE && mouse &&
                    (mouse->doubleClick & 1))
                    FrameNotifyParent(m_frameId, MAP_INFO_NOTIFY_TRAVEL, 0, 0);
            }
            return;
        case MAP_INFO_CHILD_DISTRICT:
            // The choice is copied field by field because the record belongs to the sender. The
            // mission is left alone, and no Refresh follows, so the selector is not sent its own
            // choice back.
            if (rec.notifyId == UI_CTL_DISTRICT_NOTIFY_CHOSEN && rec.param) {
                const auto* d = reinterpret_cast<const District*>(rec.param);
                m_territory = d->territory;
                m_language = d->language;
                m_district = d->instance;
            }
            return;
        default:
            return;
    }
}

void CMapInfo::BuildPointer(const FrameContentBuiltRec& rec)
{
    // Bit 1 stands for layer 0, the wedge's layer; while it is valid the existing model is kept.
    if (!(rec.invalidLayers & 1))
        return;
    const uint32_t frame = m_frameId;
    // Converted at each rebuild rather than once, because the result depends on where the panel
    // stands within its parent.
    const FramePoint anchor =
        FrameConvertPoint(FrameGetParent(frame), FramePoint{m_anchor[0], m_anchor[1]}, frame);
    float vertices[4][3];
    // Room for two triangles in both windings: at most 6 indices from the geometry and as many
    // again from the loop below. The geometry must not return more than 6.
    uint16_t indices[12];
    unsigned count = MapWindowPointerGeometry(anchor, rec.clientRect, vertices, indices);
    // Both windings: the wedge shows whichever way the panel's corner turns.
    // It lies in a layer of its own under the panel's border (layer 1):
    // models of one layer draw in no set order, and the two overlap.
    for (unsigned i = 0; i < count; i += 3) {
        // Swapping the last two corners reverses a triangle. With count = 6, a triangle a, b, c at
        // 0 to 2 is repeated at 6 to 8 as a, c, b. With count = 0 nothing is copied.
        indices[count + i] = indices[i];
        indices[count + i + 1] = indices[i + 2];
        indices[count + i + 2] = indices[i + 1];
    }
    MapWindowSetPointerModel(frame, &m_pointer, vertices, indices, 2 * count,
                             MAPINFO_POINTER_LAYER);
}

void CMapInfo::OnDestroy()
{
    UiCtlRelease(&m_pointer);
}

} // namespace

// Names the form by the mission's row, testing for a hall first. The mission must be below
// MISSIONS, as its row is read without a check.
const char16_t* MapInfoFormName(uint32_t mission)
{
    if (MapinfoIsHall(mission))
        return u"GmMapInfo-GuildHall";
    return MapinfoUsesPorts(mission) ? u"GmMapInfo-UsingPortList" : u"GmMapInfo";
}

// Returns the location's own text directly unless it lies in the contested world and has a
// threshold. Otherwise it composes the holder's line, a paragraph break and that text. The mission
// must have a row.
const char16_t* MapInfoDescription(uint32_t mission)
{
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    const char16_t* about = row->description != CONST_TEXT_NONE ? TextEncodeId(row->description)
                                                                 : TextEncodeId(CONST_TEXT_NONE);
    if (row->world != MAP_FACTION_WORLD || !MapRowGetFactionThreshold(mission))
        return about;
    // Shared by all calls: a pointer returned for one contested location shows the text of the
    // next one after another such call. Use or copy it before calling again, as Refresh does by
    // sending it on at once.
    static CTextBuffer s_buffer;
    s_buffer.Clear();
    if (const GuildCliLocation* holder = GuildCliFindLocation(mission)) {
        // The guild's name and tag are encoded on their own first, because the line about the
        // holder takes them as a single coded parameter.
        CTextBuffer guild;
        TextEncodeToBuffer(&guild, UI_TEXT_GUILD_NAME, TEXT_PARAM_LITERAL_1, holder->name,
                           TEXT_PARAM_LITERAL_2, holder->tag, TEXT_PARAM_END);
        TextBufferAppend(&s_buffer, MAPINFO_TEXT_HELD_BY, TEXT_PARAM_CODED_1, guild.Ptr(),
                         TEXT_PARAM_END);
        TextBufferAppendId(&s_buffer, UI_TEXT_LINE_BREAK);
        TextBufferAppend(&s_buffer, MAPINFO_TEXT_FACTION, TEXT_PARAM_CODED_2,
                         TextEncodeId(UI_TEXT_NONE), TEXT_PARAM_NUMBER_1, holder->valueA,
                         TEXT_PARAM_END);
    } else {
        TextBufferAppendId(&s_buffer, MAPINFO_TEXT_UNHELD);
    }
    TextBufferAppendId(&s_buffer, UI_TEXT_PARAGRAPH);
    TextBufferAppendCoded(&s_buffer, about);
    return s_buffer.Ptr();
}

// Adds a border to the tabard control: it makes room through the margins and draws the art after
// the base has built its content.
int32_t MapInfoTabardProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiTabardProc);
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The base has already run by now, so the frame is checked before more is added to it.
            if (FrameIsValid(hdr->frameId) &&
                (built->invalidLayers & (1u << MAPINFO_TABARD_BORDER_LAYER)))
                UiCtlDrawBorderArt(hdr->frameId, built->frameRect, MAPINFO_BORDER_ART,
                                   MAPINFO_BORDER_ART_DIMS, MAPINFO_TABARD_BORDER_LAYER, nullptr);
            return result;
        }
        case FRAME_MSG_GET_MARGINS:
            // Left 8, top 5, right 8, bottom 8: the border's room.
            UiCtlSetBorder(out, 8, 8, 8, 5);
            return 1;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// The panel's procedure. It deals with the messages that need care over whether the object exists,
// and passes the rest to the bound procedure.
int32_t MapInfoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->baseProc = UiCtlDlgProc;
            *rec->baseFlags = 0;
            *rec->baseCreateParam = nullptr;
            *rec->styles |= FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_POPUP;
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The size may be asked for before the object is bound; the mission then counts as
            // MISSIONS.
            auto* info = hdr->param && *hdr->param ? UiCtlInstanceOf<CMapInfo>(hdr) : nullptr;
            // A port panel's mission is the port picked: its list decides.
            const GrDims size = FrameGetChild(hdr->frameId, MAP_INFO_CHILD_LIST_PORTS)
                                    ? MAPINFO_SIZE_PORTS
                                    : MapinfoSize(info ? info->m_mission : MISSIONS);
            FrameAnswerMeasure(msg, FramePoint{float(size.x), float(size.y)});
            return 1;
        }
        case MAP_INFO_MSG_GET_DESTINATION: {
            ASSERT_MSG(out, "out");
            // The record is filled by position: language, district, mission, territory. That is
            // not the order of District, so a change to either struct has to be matched here. The
            // panel must have its object when this is sent.
            auto* info = UiCtlInstanceOf<CMapInfo>(hdr);
            *static_cast<MapInfoTravelDestination*>(out) = {info->m_language, info->m_district,
                                                             info->m_mission, info->m_territory};
            return 1;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            // Runs first so that the dialog's content is built before the wedge; its result is
            // what the message returns.
            const int32_t result = UiCtlBoundProc<CMapInfo>(hdr, msg, out);
            if (hdr->param && *hdr->param)
                UiCtlInstanceOf<CMapInfo>(hdr)->BuildPointer(
                    *static_cast<const FrameContentBuiltRec*>(msg));
            return result;
        }
        case FRAME_MSG_NOTIFY:
            // Cancel (and the map on Travel) takes the panel down, and its
            // object with it: the notice ends here rather than in an
            // operation, and the base sees it only while the panel stands.
            if (hdr->param && *hdr->param)
                UiCtlInstanceOf<CMapInfo>(hdr)->ChildNotify(msg);
            return FrameCallBaseProc(hdr, msg, out);
        // A holder may have changed, so description and tabard are fetched again. The selected
        // port and district are kept.
        case GUILD_UI_MSG_LOCATIONS:
            if (hdr->param && *hdr->param)
                UiCtlInstanceOf<CMapInfo>(hdr)->Refresh();
            return 0;
        default:
            return UiCtlBoundProc<CMapInfo>(hdr, msg, out);
    }
}
