// The advanced graphics panel of the graphics page: the single quality
// settings, the frame-rate limit, gamma and the switches.
#include "game/ui/dialog/dlgoptgfx.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/pref/prefrecommend.h"
#include "game/ui/dialog/dlgopt.h"
#include "game/ui/dialog/dlgoptlayout.h"
#include "game/ui/ui.h"
#include "game/ui/uicolor.h"

#include <algorithm>
#include <iterator>

namespace {

// Builds the advanced panel from static tables and carries values between its controls, the engine
// and the stored preferences. Synchronize goes from engine and preferences to the controls; Apply
// goes the other way. A user's change reaches OnControl, which marks it in m_changed where the
// setting needs a mark and then applies at once, so there is no separate confirm step. AutoDetect
// fills controls from the recommended settings and ends in the same Apply. DlgOptAdvancedProc is
// the entry point and lets the owner request a fresh Synchronize by message.
const uint32_t DLGOPTADV_TEXT_HEADER = 1366;
const uint32_t DLGOPTADV_TEXT_INTERFACE = 1370;
const uint32_t DLGOPTADV_TEXT_INTERFACE_KIND = 1372;
const uint32_t DLGOPTADV_TEXT_AUTO_DETECT = 1367;
const unsigned DLGOPTADV_INTERFACE_KIND = 1;
// Has to equal the highest value in DLGOPTADV_FPS, because Synchronize cuts the stored limit down
// to it before looking the value up.
const uint32_t DLGOPTADV_MAX_FPS_LIMIT = 3;
const float DLGOPTADV_ROW_GAP = 4;

// What changed since the last apply.
const uint32_t DLGOPTADV_CHANGED_GAMMA = 0x1;
const uint32_t DLGOPTADV_CHANGED_SHADER = 0x2;
const uint32_t DLGOPTADV_CHANGED_TEXTURE = 0x4;
const uint32_t DLGOPTADV_CHANGED_VSYNC = 0x8;
// The union of the four bits above (1 + 2 + 4 + 8 = 15); a new bit has to be added here too, or
// AutoDetect will not apply its setting.
const uint32_t DLGOPTADV_CHANGED_ALL = 0xF;

// One choice of a list: the id of its text, and the value that Apply writes to the engine and the
// preferences when it is selected.
struct DlgoptadvItem
{
    uint32_t text, value;
};
// A labelled list and its items.
struct DlgoptadvList : DlgOptListRow
{
    // Points into one of the static tables below and owns nothing; count must match that table's
    // length, since OnCreate indexes the items up to it.
    const DlgoptadvItem* items;
    unsigned count;
};

const DlgoptadvItem DLGOPTADV_TERRAIN[] = {{1389, 1}, {1390, 2}, {1391, 3}};
const DlgoptadvItem DLGOPTADV_REFLECT[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// The values descend here, unlike in the other tables: the first choice stores texture LOD 2 and
// the last stores 0.
const DlgoptadvItem DLGOPTADV_TEXTURE[] = {{1407, 2}, {1408, 1}, {1409, 0}};
const DlgoptadvItem DLGOPTADV_SHADOW[] = {
    {1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
const DlgoptadvItem DLGOPTADV_SHADER[] = {{44169, 1}, {44170, 2}, {44171, 3}};
const DlgoptadvItem DLGOPTADV_FPS[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};

// Drives creation, layout and the test in OnControl for what counts as a list, so a new row
// appears in all three by itself. Its value still has to be read in Synchronize and written in
// Apply.
const DlgoptadvList DLGOPTADV_LISTS[] = {
    {{DLG_OPT_ADV_TERRAIN_TEXT, DLG_OPT_ADV_TERRAIN_LIST, u"TxtTerrainQlty", u"CboTerrainQlty",
      1388},
     DLGOPTADV_TERRAIN,
     uint32_t(std::size(DLGOPTADV_TERRAIN))},
    {{DLG_OPT_ADV_REFLECT_TEXT, DLG_OPT_ADV_REFLECT_LIST, u"TxtReflectQlty", u"CboReflectQlty",
      1383},
     DLGOPTADV_REFLECT,
     uint32_t(std::size(DLGOPTADV_REFLECT))},
    {{DLG_OPT_ADV_TEXTURE_TEXT, DLG_OPT_ADV_TEXTURE_LIST, u"TxtTextureQlty", u"CboTextureQlty",
      1406},
     DLGOPTADV_TEXTURE,
     uint32_t(std::size(DLGOPTADV_TEXTURE))},
    {{DLG_OPT_ADV_SHADOW_TEXT, DLG_OPT_ADV_SHADOW_LIST, u"TxtShadowQlty", u"CboShadowQlty", 1400},
     DLGOPTADV_SHADOW,
     uint32_t(std::size(DLGOPTADV_SHADOW))},
    {{DLG_OPT_ADV_SHADER_TEXT, DLG_OPT_ADV_SHADER_LIST, u"TxtShaderQlty", u"CboShaderQlty", 44168},
     DLGOPTADV_SHADER,
     uint32_t(std::size(DLGOPTADV_SHADER))},
    {{DLG_OPT_ADV_FPS_TEXT, DLG_OPT_ADV_FPS_LIST, u"TxtFps", u"CboFpsLimit", 78865},
     DLGOPTADV_FPS,
     uint32_t(std::size(DLGOPTADV_FPS))},
};

// A check box by child code, control name and text id. OnCreate and the layout walk the table, but
// OnControl, Synchronize and Apply name each code themselves and must be extended along with it.
struct DlgoptadvCheck
{
    uint32_t code;
    const char16_t* name;
    uint32_t text;
};
const DlgoptadvCheck DLGOPTADV_CHECKS[] = {
    {DLG_OPT_ADV_CHECK_FILTERING, u"ChkForceFiltering", 73189},
    {DLG_OPT_ADV_CHECK_POST_PROCESS, u"ChkPostProcess", 1365},
    {DLG_OPT_ADV_CHECK_VSYNC, u"ChkVsync", 1369},
    {DLG_OPT_ADV_CHECK_PLAYER_RESOLUTION, u"ChkPlayerResolution", 94122},
    {DLG_OPT_ADV_CHECK_NO_LOD, u"ChkNoLod", 78869},
};

// Writes the full-screen and the windowed value together. Synchronize reads back the full-screen
// one alone, which stands for both as long as they are set as a pair.
void DlgoptadvSetBothModes(unsigned metric, uint32_t value)
{
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
}

// Declared ahead because the constructor below hands it to CDlgOptPage.
FramePoint DlgoptadvLayout(uint32_t panel, FramePoint client, bool place);

// The panel's page object. Apart from the change bits it keeps no copy of a setting: the controls
// hold the choices, and the engine and preferences hold what is in force.
class CDlgOptAdvanced : public CDlgOptPage
{
  public:
    CDlgOptAdvanced() : CDlgOptPage(DlgoptadvLayout) {}
    void OnCreate(void* msg) override;
    void OnControl(const FrameNotifyRec& rec) override;
    void Synchronize();
    void Apply();
    void AutoDetect();
    // The fallback is chosen by the caller to suit the setting: terrain uses 1, the lowest value
    // its list offers, where shadows and reflections use 0.
    uint32_t Value(uint32_t list, uint32_t fallback) const
    {
        return DlgOptSelectedValue(Child(list), fallback);
    }
    bool Checked(uint32_t code) const { return CtlBtnGetChecked(Child(code)); }

    // DLGOPTADV_CHANGED bits, raised just before Apply and cleared by it. Settings without a bit
    // are written on each Apply.
    uint32_t m_changed = 0;
};

// Creates the children with neutral starting values; the real ones arrive with the Synchronize at
// the end.
void CDlgOptAdvanced::OnCreate(void*)
{
    const uint32_t panel = m_frameId;
    FrameSetTitle(panel, TextEncodeId(DLG_OPT_TEXT_GRAPHICS));
    DlgOptMakeHeader(panel, DLG_OPT_ADV_HEADER, DLGOPTADV_TEXT_HEADER, u"TxtHeader");
    for (const DlgoptadvList& row : DLGOPTADV_LISTS) {
        const uint32_t list = DlgOptMakeListRow(panel, row, 0);
        CtlTextSetColor(Child(row.label), UI_COLOR_LABEL);
        for (unsigned i = 0; i < row.count; ++i)
            DlgOptAddItem(list, row.items[i].text, row.items[i].value);
    }
    // A frame rate given as a program parameter greys out the list. The list is still filled and
    // synchronised, and Apply still stores its value.
    if (ParamGetValue(PARAM_VALUE_FPS))
        FrameEnable(Child(DLG_OPT_ADV_FPS_LIST), 0);
    const uint32_t gammaLabel = DlgOptMakeText(panel, DLG_OPT_ADV_GAMMA_TEXT, 0,
                                               TextEncodeId(1368), u"TxtGamma");
    CtlTextSetColor(gammaLabel, UI_COLOR_LABEL);
    DlgOptMakeSlider(panel, DLG_OPT_ADV_GAMMA_SLIDER, 0, DLG_OPT_GFX_GAMMA_STEPS, 0,
                     u"SliderGamma");
    for (const DlgoptadvCheck& check : DLGOPTADV_CHECKS)
        DlgOptMakeCheck(panel, check.code, check.text, false, check.name);
    DlgOptMakeButton(panel, DLG_OPT_ADV_AUTO_DETECT, DLGOPTADV_TEXT_AUTO_DETECT,
                     u"BtnAutoDetect");
    // The text exists for this one interface value alone, so code that uses the child must allow
    // for its absence.
    if (GrDeviceGetInterface(nullptr) == DLGOPTADV_INTERFACE_KIND)
        DlgOptMakeText(panel, DLG_OPT_ADV_INTERFACE_TEXT, 0,
                       TextEncode(DLGOPTADV_TEXT_INTERFACE, TEXT_PARAM_CODED_1,
                                  TextEncodeId(DLGOPTADV_TEXT_INTERFACE_KIND), TEXT_PARAM_END),
                       u"TxtInterface");
    // Has to come last: selecting a value needs the lists with their items, the boxes and the
    // slider to exist.
    Synchronize();
}

// Takes shader, texture, filtering, vertical sync and gamma from the device's full-screen metrics,
// shadows from the agent view, terrain and reflections from the map, and the rest from the
// preferences. It raises no change bits itself.
void CDlgOptAdvanced::Synchronize()
{
    // The stored limit is forced into the list's range first: -1 becomes 0 and 7 becomes 3, so the
    // lookup gets a value that the list contains.
    DlgOptSelectValue(Child(DLG_OPT_ADV_FPS_LIST),
                      std::min(uint32_t(std::max(PrefGetEnum(PREF_ENUM_FPS_LIMIT), 0)),
                               DLGOPTADV_MAX_FPS_LIMIT));
    // The stored levels reach further than the lists (terrain 0 to 4 against
    // 1 to 3, shader 0 against 1 to 3): each list shows its nearest choice.
    DlgOptSelectNearest(
        Child(DLG_OPT_ADV_SHADER_LIST),
        GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_SHADER_QUALITY));
    DlgOptSelectNearest(Child(DLG_OPT_ADV_SHADOW_LIST), AvGetPref(0));
    DlgOptSelectNearest(Child(DLG_OPT_ADV_TERRAIN_LIST), MapGetPref(MAP_PREF_TEXTURE_QUALITY));
    DlgOptSelectNearest(Child(DLG_OPT_ADV_REFLECT_LIST), MapGetPref(MAP_PREF_REFLECTIONS));
    DlgOptSelectNearest(Child(DLG_OPT_ADV_TEXTURE_LIST),
                        GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_LOD));
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_FILTERING),
                     GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_FILTER) !=
                         0);
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_POST_PROCESS),
                     DlgOptGfxPostProcessAvailable() && PrefGetFlag(PREF_FLAG_POST_PROCESS));
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_PLAYER_RESOLUTION),
                     PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION) != 0);
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_VSYNC),
                     GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_VERTICAL_SYNC) !=
                         0);
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_NO_LOD), PrefGetFlag(PREF_FLAG_NO_LOD) != 0);
    // A metric of 65536 (gamma 1.0) puts the slider at 166.
    CtlSliderSetValue(Child(DLG_OPT_ADV_GAMMA_SLIDER),
                      DlgOptGfxSliderFromGamma(
                          GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA)));
}

// Pushes the controls' state to the engine and stores the same values as preferences. Shader,
// texture, vertical sync and gamma are written only when marked in m_changed; the others are
// written each time, whichever control was touched.
void CDlgOptAdvanced::Apply()
{
    // The limit is not passed to UiSetFrameRate, so the preference is stored before that call.
    const uint32_t fps = Value(DLG_OPT_ADV_FPS_LIST, 0);
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, int32_t(fps));
    UiSetFrameRate(0);

    // The bit protects a stored level that the list cannot show. Level 0 appears as 1, and without
    // this test a change to some other control would overwrite the 0 with 1.
    if (m_changed & DLGOPTADV_CHANGED_SHADER) {
        const uint32_t shader = Value(DLG_OPT_ADV_SHADER_LIST, 3);
        DlgoptadvSetBothModes(GR_METRIC_SHADER_QUALITY, shader);
        PrefSetEnum(PREF_ENUM_SHADER_QUALITY, int32_t(shader));
    }
    const uint32_t shadows = Value(DLG_OPT_ADV_SHADOW_LIST, 0);
    AvSetPref(0, shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, int32_t(shadows));
    const uint32_t terrain = Value(DLG_OPT_ADV_TERRAIN_LIST, 1);
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, terrain);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, int32_t(terrain));
    const uint32_t reflections = Value(DLG_OPT_ADV_REFLECT_LIST, 0);
    MapSetPref(MAP_PREF_REFLECTIONS, reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, int32_t(reflections));
    const bool noLod = Checked(DLG_OPT_ADV_CHECK_NO_LOD);
    MapSetPref(MAP_PREF_HIGH_DETAIL, noLod ? 1 : 0);
    PrefSetFlag(PREF_FLAG_NO_LOD, noLod ? 1 : 0);

    if (m_changed & DLGOPTADV_CHANGED_TEXTURE) {
        const uint32_t texture = Value(DLG_OPT_ADV_TEXTURE_LIST, 0);
        DlgoptadvSetBothModes(GR_METRIC_TEXTURE_LOD, texture);
        PrefSetValue(PREF_VALUE_TEXTURE_LOD, texture);
    }
    const uint32_t filtering = Checked(DLG_OPT_ADV_CHECK_FILTERING) ? 1 : 0;
    DlgoptadvSetBothModes(GR_METRIC_TEXTURE_FILTER, filtering);
    PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, filtering);
    // Without a device Synchronize shows this box unchecked whatever the stored flag says.
    // DlgOptGfxSetPostProcess stores the flag even then, so calling it here would wipe the user's
    // choice.
    if (DlgOptGfxPostProcessAvailable())
        DlgOptGfxSetPostProcess(Checked(DLG_OPT_ADV_CHECK_POST_PROCESS));
    // Follows the MapSetPref calls for terrain, reflections and high detail, so that one call
    // covers the three of them.
    MapApplyTerrainPrefs();

    if (m_changed & DLGOPTADV_CHANGED_VSYNC) {
        const bool vsync = Checked(DLG_OPT_ADV_CHECK_VSYNC);
        DlgoptadvSetBothModes(GR_METRIC_VERTICAL_SYNC, vsync ? 1 : 0);
        PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, vsync ? 1 : 0);
    }
    if (m_changed & DLGOPTADV_CHANGED_GAMMA) {
        const uint32_t gamma =
            DlgOptGfxGammaFromSlider(CtlSliderGetValue(Child(DLG_OPT_ADV_GAMMA_SLIDER)));
        DlgoptadvSetBothModes(GR_METRIC_GAMMA, gamma);
        PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, gamma);
    }
    PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, Checked(DLG_OPT_ADV_CHECK_PLAYER_RESOLUTION) ? 1 : 0);
    // Cleared before the parent is told, so that an Apply reached from the notification would not
    // write the marked settings again.
    m_changed = 0;
    FrameNotifyParent(m_frameId, DLG_OPT_ADV_NOTIFY_APPLIED, 0, 0);
}

// Puts the recommended levels into the controls, with fixed choices for vertical sync (on), player
// resolution and no-LOD (both off) and gamma, then applies them in a single pass.
void CDlgOptAdvanced::AutoDetect()
{
    PrefRecommendedGraphics recommended{};
    PrefGetRecommendedGraphics(true, &recommended);
    DlgOptSelectNearest(Child(DLG_OPT_ADV_SHADOW_LIST), uint32_t(recommended.shadows));
    DlgOptSelectNearest(Child(DLG_OPT_ADV_TERRAIN_LIST), uint32_t(recommended.terrain));
    DlgOptSelectNearest(Child(DLG_OPT_ADV_REFLECT_LIST), uint32_t(recommended.reflections));
    DlgOptSelectNearest(Child(DLG_OPT_ADV_TEXTURE_LIST), recommended.texture);
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_FILTERING), recommended.forcedFiltering != 0);
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_POST_PROCESS), recommended.postProcess != 0);
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_VSYNC), true);
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_PLAYER_RESOLUTION), false);
    CtlBtnSetChecked(Child(DLG_OPT_ADV_CHECK_NO_LOD), false);
    CtlSliderSetValue(Child(DLG_OPT_ADV_GAMMA_SLIDER), DLG_OPT_GFX_GAMMA_DEFAULT);
    // The controls were set here and not through OnControl's marking, so the bits are raised by
    // hand. This must stay directly before Apply, which clears them.
    m_changed = DLGOPTADV_CHANGED_ALL;
    Apply();
}

// Sorts notifications by child: the button, the slider and the boxes are handled in the switch,
// and what is left is tested for being a list. Notifications of other kinds are dropped.
void CDlgOptAdvanced::OnControl(const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case DLG_OPT_ADV_AUTO_DETECT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                AutoDetect();
            return;
        case DLG_OPT_ADV_GAMMA_SLIDER:
            // Gamma is applied when the slider reports the end of a movement; its other
            // notifications change nothing.
            if (rec.notifyId == CTLSLIDER_NOTIFY_ENDED) {
                m_changed |= DLGOPTADV_CHANGED_GAMMA;
                Apply();
            }
            return;
        case DLG_OPT_ADV_CHECK_FILTERING:
        case DLG_OPT_ADV_CHECK_POST_PROCESS:
        case DLG_OPT_ADV_CHECK_VSYNC:
        case DLG_OPT_ADV_CHECK_PLAYER_RESOLUTION:
        case DLG_OPT_ADV_CHECK_NO_LOD:
            if (rec.notifyId == CTLBTN_NOTIFY_CHECKED || rec.notifyId == CTLBTN_NOTIFY_UNCHECKED) {
                if (rec.childCode == DLG_OPT_ADV_CHECK_VSYNC)
                    m_changed |= DLGOPTADV_CHANGED_VSYNC;
                Apply();
            }
            return;
        default:
            break;
    }
    // Only the lists: the labels report their decoding with the same id.
    const bool list = std::any_of(std::begin(DLGOPTADV_LISTS), std::end(DLGOPTADV_LISTS),
                                  [&](const DlgoptadvList& row) { return row.list == rec.childCode; });
    if (!list || rec.notifyId != CTL_DROPLIST_NOTIFY_SELECTION)
        return;
    // Of the lists, just these two have a change bit; the remaining four are written by Apply
    // regardless.
    if (rec.childCode == DLG_OPT_ADV_SHADER_LIST)
        m_changed |= DLGOPTADV_CHANGED_SHADER;
    else if (rec.childCode == DLG_OPT_ADV_TEXTURE_LIST)
        m_changed |= DLGOPTADV_CHANGED_TEXTURE;
    Apply();
}

// Describes the panel as rows from top to bottom and leaves measuring and placing to
// DlgOptLayoutRows. The order of pushes is the order on screen, and the last row has gap 0 so that
// nothing trails below the button.
FramePoint DlgoptadvLayout(uint32_t panel, FramePoint client, bool place)
{
    TArray<DlgOptRow> rows;
    rows.Push(DlgOptRow{DLG_OPT_NONE, DLG_OPT_ADV_HEADER, 0, 0, DLGOPTADV_ROW_GAP});
    for (const DlgoptadvList& row : DLGOPTADV_LISTS)
        rows.Push(DlgOptRow{row.label, row.list, 0, 0, DLGOPTADV_ROW_GAP});
    rows.Push(DlgOptRow{DLG_OPT_ADV_GAMMA_TEXT, DLG_OPT_ADV_GAMMA_SLIDER, 0, 0, DLGOPTADV_ROW_GAP});
    for (const DlgoptadvCheck& check : DLGOPTADV_CHECKS)
        rows.Push(DlgOptRow{DLG_OPT_NONE, check.code, 0, 0, DLGOPTADV_ROW_GAP});
    // Listed whether or not OnCreate made this text.
    rows.Push(DlgOptRow{DLG_OPT_NONE, DLG_OPT_ADV_INTERFACE_TEXT, 0, 0, DLGOPTADV_ROW_GAP});
    rows.Push(DlgOptRow{DLG_OPT_NONE, DLG_OPT_ADV_AUTO_DETECT, 0, 0, 0});
    return DlgOptLayoutRows(panel, rows.Ptr(), rows.Count(), client, place);
}

} // namespace

// The synchronise message is answered here only once a panel object is bound to the frame; before
// that it goes to the general page procedure like the other messages.
int32_t DlgOptAdvancedProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == DLG_OPT_ADV_MSG_SYNC && UiCtlBoundOrNull(hdr)) {
        UiCtlInstanceOf<CDlgOptAdvanced>(hdr)->Synchronize();
        return 0;
    }
    return DlgOptPageProc<CDlgOptAdvanced>(hdr, msg, out);
}
