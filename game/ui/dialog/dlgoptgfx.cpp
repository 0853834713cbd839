// The graphics page of the options dialog: screen mode, refresh rate,
// multisampling, interface scale and the overall quality slider.
#include "game/ui/dialog/dlgoptgfx.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/alert/alert.h"
#include "game/const/consttxtemb.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/dialog/dlgopt.h"
#include "game/ui/dialog/dlgoptlayout.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Offers the available display modes as list entries and applies a choice to the graphics device
// as soon as it is made. OnCreate builds the entries and Synchronize sets the controls from the
// device. A new resolution, refresh rate or multisampling level goes through ApplyAndFollow, which
// calls ApplyMode and then accepts the result, asks for confirmation or goes back. Remember
// records the last accepted entry and rate, and Revert returns to them. The quality slider and the
// interface scale bypass this path and take effect directly.
const uint32_t DLGOPTGFX_TEXT_RESOLUTION = 1350;
const uint32_t DLGOPTGFX_TEXT_REFRESH = 1353;
const uint32_t DLGOPTGFX_TEXT_MULTISAMPLE = 1364;
const uint32_t DLGOPTGFX_TEXT_SCALE = 1395;
const uint32_t DLGOPTGFX_TEXT_QUALITY = 1357;
const uint32_t DLGOPTGFX_TEXT_LOW = 1358;
const uint32_t DLGOPTGFX_TEXT_HIGH = 1359;
const uint32_t DLGOPTGFX_TEXT_FULLSCREEN = 1352;
const uint32_t DLGOPTGFX_TEXT_RATE = 1354;
const uint32_t DLGOPTGFX_TEXT_RATE_DEFAULT = 1355;
const uint32_t DLGOPTGFX_TEXT_REFUSED = 1356;
const uint32_t DLGOPTGFX_TEXT_CONFIRM = 1373;
const uint32_t DLGOPTGFX_TEXT_KEEP = 30;
const uint32_t DLGOPTGFX_TEXT_UNDO = 1374;
// An index for ConstTxtEmbGet, not a text id for TextEncodeId like the constants above.
const int DLGOPTGFX_TEXT_NO_MODE = 60;
const uint32_t DLGOPTGFX_WINDOWED_TEXTS[DLG_OPT_GFX_WINDOWED_ENTRIES] = {1351, 78864, 100267};
const uint32_t DLGOPTGFX_RIGHT_STYLES = CTLTEXT_STYLE_RIGHT;
// The page sits in the dialog's scrolling view: its boxes stand on their
// own, centred on the screen, so that the view neither clips nor hides them.
const uint32_t DLGOPTGFX_BOX_STYLES = FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL;
// Both sizes have to be exceeded, not just reached: at exactly 800 x 600 the scale list is locked.
const uint32_t DLGOPTGFX_MIN_SCALED_WIDTH = 800;
const uint32_t DLGOPTGFX_MIN_SCALED_HEIGHT = 600;
// The slider's highest position, which gives four positions from 0 to 3.
const unsigned DLGOPTGFX_QUALITY_STEPS = 3;
const float DLGOPTGFX_ROW_GAP = 6;

// The level is both the list item's value and what is stored in the preference. The capability is
// a bit looked up in the device's caps, with 0 for a row that needs none.
struct DlgoptgfxMultisample
{
    uint32_t level, capability, text;
};
const DlgoptgfxMultisample DLGOPTGFX_MULTISAMPLE[] = {
    {0, 0, 1360}, {1, 1024, 1361}, {2, 2048, 1362}, {3, 4096, 1363}, {4, 8192, 100268},
};

// The interface scale list: its strings by item, the values are item - 1.
const uint32_t DLGOPTGFX_SCALE_TEXTS[] = {1397, 1396, 1398, 1399};

// Reads a setting of the given mode, which need not be the mode the device is in; windowed and
// fullscreen keep separate values.
uint32_t Metric(unsigned mode, unsigned metric)
{
    return GrDeviceGetModeMetric(nullptr, mode, metric);
}

FramePoint DlgoptgfxLayout(uint32_t page, FramePoint client, bool place);

// The drop lists double as the page's working state: ApplyMode and Remember read the wanted mode
// from their selections, so code that changes the mode has to set the lists first.
class CDlgOptGraphics : public CDlgOptPage
{
  public:
    CDlgOptGraphics() : CDlgOptPage(DlgoptgfxLayout) {}
    void OnCreate(void* msg) override;
    void OnControl(const FrameNotifyRec& rec) override;
    void Synchronize();
    void FillRefresh(unsigned entry);
    void SyncScale();
    uint32_t ApplyMode();
    void ApplyAndFollow();
    void Remember();
    void Revert();
    unsigned SelectedEntry() const;

    // The value of each item in the resolution list is an index into this array. Both arrays are
    // filled once, in OnCreate, which keeps these indices valid.
    TArray<DlgOptResolution> m_entries{10};
    // The refresh rates of all entries in one array; each entry owns a run given by firstRefresh
    // and refreshCount.
    TArray<uint32_t> m_refresh{64};
    // The last accepted choice, which Revert goes back to. The multisampling level is not part of
    // it.
    unsigned m_keptEntry = 0;
    uint32_t m_keptRefresh = 0;
};

void CDlgOptGraphics::OnCreate(void*)
{
    const uint32_t page = m_frameId;
    DlgOptMakeHeader(page, DLG_OPT_GFX_HEADER, DLG_OPT_TEXT_GRAPHICS, u"TxtHeader");
    const DlgOptListRow lists[] = {
        {DLG_OPT_GFX_RESOLUTION_TEXT, DLG_OPT_GFX_RESOLUTION_LIST, u"TxtResolution",
         u"DropResolution", DLGOPTGFX_TEXT_RESOLUTION},
        {DLG_OPT_GFX_REFRESH_TEXT, DLG_OPT_GFX_REFRESH_LIST, u"TxtRefresh", u"DropRefresh",
         DLGOPTGFX_TEXT_REFRESH},
        {DLG_OPT_GFX_MULTISAMPLE_TEXT, DLG_OPT_GFX_MULTISAMPLE_LIST, u"TxtMultiSample",
         u"DropMultiSample", DLGOPTGFX_TEXT_MULTISAMPLE},
        {DLG_OPT_GFX_SCALE_TEXT, DLG_OPT_GFX_SCALE_LIST, u"TxtScale", u"DropScale",
         DLGOPTGFX_TEXT_SCALE},
    };
    for (const DlgOptListRow& list : lists)
        DlgOptMakeListRow(page, list);
    DlgOptMakeText(page, DLG_OPT_GFX_QUALITY_LABEL, 0, TextEncodeId(DLGOPTGFX_TEXT_QUALITY),
                   u"TxtQualityLabel");
    DlgOptMakeText(page, DLG_OPT_GFX_QUALITY_LOW, 0, TextEncodeId(DLGOPTGFX_TEXT_LOW),
                   u"TxtQualityLow");
    DlgOptMakeText(page, DLG_OPT_GFX_QUALITY_HIGH, DLGOPTGFX_RIGHT_STYLES,
                   TextEncodeId(DLGOPTGFX_TEXT_HIGH), u"TxtQualityHigh");
    DlgOptMakeSlider(page, DLG_OPT_GFX_QUALITY_SLIDER, 0, DLGOPTGFX_QUALITY_STEPS, 0,
                     u"SliderQuality");
    // The advanced part is a child with its own procedure. It is told to refresh after a quality
    // change and reports back when it has applied something itself.
    FrameCreate(page, 0, DLG_OPT_GFX_ADVANCED, DlgOptAdvancedProc, nullptr, u"Advanced");

    TArray<DlgOptDisplayMode> modes;
    DlgOptGfxEnumModes(&modes);
    DlgOptGfxBuildResolutions(modes.Ptr(), modes.Count(), &m_entries, &m_refresh);
    const uint32_t resolution = Child(DLG_OPT_GFX_RESOLUTION_LIST);
    for (unsigned i = 0; i < m_entries.Count(); ++i) {
        const DlgOptResolution& entry = m_entries[i];
        if (entry.mode == GR_MODE_WINDOWED) {
            // The window style picks the text, but the item's value is still the entry index, as
            // it is for the fullscreen entries.
            DlgOptAddItem(resolution, DLGOPTGFX_WINDOWED_TEXTS[entry.windowStyle], i);
            continue;
        }
        char16_t size[32] = {};
        char narrow[32] = {};
        std::snprintf(narrow, sizeof(narrow), "%u x %u", entry.width, entry.height);
        // Widens the plain ASCII text character by character. The loop stops one short of the
        // array's end, so the zero from the initialisation remains as terminator.
        for (unsigned c = 0; narrow[c] && c + 1 < std::size(size); ++c)
            size[c] = char16_t(narrow[c]);
        CtlDropListAddItem(resolution,
                           TextEncode(DLGOPTGFX_TEXT_FULLSCREEN, TEXT_PARAM_LITERAL_1, size,
                                      TEXT_PARAM_END),
                           i);
    }

    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const uint32_t multisample = Child(DLG_OPT_GFX_MULTISAMPLE_LIST);
    for (const DlgoptgfxMultisample& row : DLGOPTGFX_MULTISAMPLE) {
        // The row without a capability is always listed, which guarantees an item at index 0 to
        // fall back on. With caps of 3072 (1024 + 2048) the list holds levels 0, 1 and 2.
        if (!row.capability || (caps & row.capability))
            DlgOptAddItem(multisample, row.text, row.level);
    }
    const uint32_t scale = Child(DLG_OPT_GFX_SCALE_LIST);
    for (uint32_t i = 0; i < std::size(DLGOPTGFX_SCALE_TEXTS); ++i)
        DlgOptAddItem(scale, DLGOPTGFX_SCALE_TEXTS[i], i);

    // Has to follow the filling of the lists, since it selects among their items.
    Synchronize();
    FrameRegisterMessage(page, FRAME_MSG_SCREEN_SIZE);
}

// A missing or out-of-range selection counts as entry 0. ApplyMode indexes m_entries with the
// result, so the array must not be empty.
unsigned CDlgOptGraphics::SelectedEntry() const
{
    const uint32_t value = DlgOptSelectedValue(Child(DLG_OPT_GFX_RESOLUTION_LIST));
    return value < m_entries.Count() ? value : 0;
}

// Replaces the rates with those of the given entry, which must be a valid index, and selects the
// first. A caller that wants another rate has to select it afterwards.
void CDlgOptGraphics::FillRefresh(unsigned index)
{
    const uint32_t list = Child(DLG_OPT_GFX_REFRESH_LIST);
    CtlDropListClear(list);
    const DlgOptResolution& entry = m_entries[index];
    for (uint32_t i = 0; i < entry.refreshCount; ++i) {
        // An entry with firstRefresh 4 and refreshCount 3 reads elements 4, 5 and 6. A rate of 0
        // stands for the default and gets its own text.
        const uint32_t rate = m_refresh[entry.firstRefresh + i];
        CtlDropListAddItem(list,
                           rate ? TextEncode(DLGOPTGFX_TEXT_RATE, TEXT_PARAM_NUMBER_1, rate,
                                             TEXT_PARAM_END)
                                : TextEncodeId(DLGOPTGFX_TEXT_RATE_DEFAULT),
                           rate);
    }
    CtlDropListSetSelection(list, 0);
    // The rate can be chosen for fullscreen entries; in a window the list is shown but disabled.
    FrameEnable(list, entry.mode == GR_MODE_FULLSCREEN ? 1 : 0);
}

void CDlgOptGraphics::SyncScale()
{
    const uint32_t list = Child(DLG_OPT_GFX_SCALE_LIST);
    const unsigned mode = GrDeviceGetMode(nullptr);
    // The device can report a value that is no real mode; the windowed size is then used.
    const unsigned sized = mode < GR_MODES ? mode : GR_MODE_WINDOWED;
    const bool scalable = Metric(sized, GR_METRIC_WIDTH) > DLGOPTGFX_MIN_SCALED_WIDTH &&
                          Metric(sized, GR_METRIC_HEIGHT) > DLGOPTGFX_MIN_SCALED_HEIGHT;
    if (!scalable) {
        // Shows the first item without touching the preference, so the user's scale reappears once
        // the screen is large enough.
        CtlDropListSetSelection(list, 0);
        FrameEnable(list, 0);
        return;
    }
    FrameEnable(list, 1);
    // The stored scale runs from -1 to 2 and the list index from 0 to 3, so scale 2 is item 3. A
    // value outside the range is pulled to the nearest end.
    const int32_t scale = std::clamp(PrefGetEnum(PREF_ENUM_UI_SCALE), -1, 2);
    CtlDropListSetSelection(list, uint32_t(scale + 1));
}

// Sets the controls from the device's present state, without applying anything to its mode. It
// also makes that state the one Revert goes back to.
void CDlgOptGraphics::Synchronize()
{
    const unsigned mode = GrDeviceGetMode(nullptr);
    const uint32_t style = Metric(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS);
    const uint32_t width = Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH);
    const uint32_t height = Metric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT);
    // Stays 0 if no entry matches the device's state.
    unsigned chosen = 0;
    for (unsigned i = 0; i < m_entries.Count(); ++i) {
        const DlgOptResolution& entry = m_entries[i];
        if (entry.mode != mode)
            continue;
        // Windowed entries differ by border style and fullscreen ones by size, so each kind is
        // compared on its own terms.
        if (mode == GR_MODE_WINDOWED ? entry.windowStyle == style
                                     : entry.width == width && entry.height == height) {
            chosen = i;
            break;
        }
    }
    DlgOptSelectValue(Child(DLG_OPT_GFX_RESOLUTION_LIST), chosen);
    // Must come before the rate is selected, because it clears the list and resets it to the first
    // rate.
    FillRefresh(chosen);
    if (mode == GR_MODE_FULLSCREEN)
        DlgOptSelectValue(Child(DLG_OPT_GFX_REFRESH_LIST),
                          Metric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE));

    const uint32_t multisample = Child(DLG_OPT_GFX_MULTISAMPLE_LIST);
    const unsigned sampled = mode < GR_MODES ? mode : GR_MODE_WINDOWED;
    // The device's level may have no item, as unsupported levels are not listed; the first item is
    // selected then.
    if (!DlgOptSelectValue(multisample, Metric(sampled, GR_METRIC_MULTISAMPLE)))
        CtlDropListSetSelection(multisample, 0);
    // A lockable back buffer in fullscreen rules out a choice here. ApplyMode has the matching
    // test and leaves the fullscreen level alone.
    FrameEnable(multisample,
                mode == GR_MODE_FULLSCREEN &&
                        Metric(GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACK_BUFFER)
                    ? 0
                    : 1);

    CtlSliderSetValue(Child(DLG_OPT_GFX_QUALITY_SLIDER), int32_t(DlgOptGfxQualityPosition()));
    SyncScale();
    // Comes last because it reads the selections made above.
    Remember();
}

// Takes the values from the lists and not from the device, so it must run when the lists show an
// accepted mode.
void CDlgOptGraphics::Remember()
{
    m_keptEntry = SelectedEntry();
    m_keptRefresh = DlgOptSelectedValue(Child(DLG_OPT_GFX_REFRESH_LIST), 0);
}

// Compares the selections with the device and writes just the differences. The returned bits say
// whether the user has to confirm the result and whether the device refused it; 0 means that
// neither applies.
uint32_t CDlgOptGraphics::ApplyMode()
{
    uint32_t bits = 0;
    const DlgOptResolution& entry = m_entries[SelectedEntry()];
    if (entry.mode == GR_MODE_WINDOWED) {
        // A change of window style asks for no confirmation.
        if (Metric(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS) != entry.windowStyle) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS,
                                  entry.windowStyle);
            PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, entry.windowStyle);
        }
    } else {
        // Size and rate are written before the mode is switched below, so that the device enters
        // fullscreen with the wanted values already set.
        if (Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH) != entry.width ||
            Metric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT) != entry.height) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, entry.width);
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, entry.height);
            bits |= DLG_OPT_GFX_APPLY_CONFIRM;
        }
        const uint32_t rate = DlgOptSelectedValue(Child(DLG_OPT_GFX_REFRESH_LIST), 0);
        if (Metric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE) != rate) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
            PrefSetValue(PREF_VALUE_REFRESH, rate);
            bits |= DLG_OPT_GFX_APPLY_CONFIRM;
        }
    }
    if (GrDeviceGetMode(nullptr) != entry.mode) {
        GrDeviceSetMode(nullptr, entry.mode);
        PrefSetFlag(PREF_FLAG_WINDOWED, entry.mode == GR_MODE_WINDOWED ? 1 : 0);
        // Going to fullscreen needs confirmation even if size and rate are unchanged; going to a
        // window does not.
        if (entry.mode == GR_MODE_FULLSCREEN)
            bits |= DLG_OPT_GFX_APPLY_CONFIRM;
    }
    const uint32_t level = DlgOptSelectedValue(Child(DLG_OPT_GFX_MULTISAMPLE_LIST), 0);
    // Compared for the chosen mode but written for both, so the level survives a later switch. The
    // exception is fullscreen with a lockable back buffer.
    if (level != Metric(entry.mode, GR_METRIC_MULTISAMPLE)) {
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, level);
        if (!Metric(GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACK_BUFFER))
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, level);
        PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, int32_t(level));
    }
    // Checked after all settings are in. The refused bit can therefore be returned together with
    // the confirm bit, and callers have to test it first.
    if (!GrDeviceValidate(nullptr))
        bits |= DLG_OPT_GFX_APPLY_REFUSED;
    return bits;
}

// Returns to the remembered mode by putting it back into the lists and applying them, as ApplyMode
// takes its input from there.
void CDlgOptGraphics::Revert()
{
    // The box is there when its time ran out, but usually not when the device refused the mode, so
    // its absence is allowed for.
    if (const uint32_t confirm = Child(DLG_OPT_GFX_CONFIRM))
        FrameDestroy(confirm);
    DlgOptSelectValue(Child(DLG_OPT_GFX_RESOLUTION_LIST), m_keptEntry);
    FillRefresh(m_keptEntry);
    // The rate follows FillRefresh, which would otherwise leave the first rate selected.
    DlgOptSelectValue(Child(DLG_OPT_GFX_REFRESH_LIST), m_keptRefresh);
    // Multisampling drops to the first item, level 0, and not to an earlier level.
    CtlDropListSetSelection(Child(DLG_OPT_GFX_MULTISAMPLE_LIST), 0);
    // If even the previous mode is refused, nothing usable is left, and the program ends after
    // telling the user.
    if (ApplyMode() & DLG_OPT_GFX_APPLY_REFUSED) {
        LogMsg(2, "Options: neither the new nor the previous display mode can be used");
        AlertShow(ConstTxtEmbGet(DLGOPTGFX_TEXT_NO_MODE), 0);
        EventQuit();
    }
}

// Applies the lists and settles the outcome: a refused mode is reverted and reported, a risky one
// is put to the user, and any other is remembered at once.
void CDlgOptGraphics::ApplyAndFollow()
{
    const uint32_t bits = ApplyMode();
    if (bits & DLG_OPT_GFX_APPLY_REFUSED) {
        Revert();
        // A box left from an earlier attempt is removed first, so that two never share the same
        // child code.
        if (const uint32_t old = Child(DLG_OPT_GFX_REFUSED))
            FrameDestroy(old);
        const uint32_t box = UiCtlMsgBoxCreate(
            m_frameId, DLGOPTGFX_BOX_STYLES | DLG_MSG_STYLE_BTN_5, DLG_OPT_GFX_REFUSED,
            TextEncodeId(DLGOPTGFX_TEXT_REFUSED), u"ModeRefused");
        if (box)
            DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_5, TextEncodeId(UI_TEXT_OK));
        return;
    }
    // The new mode is already active while the box is open, but it has not been remembered, so the
    // previous one is still there to go back to.
    if (bits & DLG_OPT_GFX_APPLY_CONFIRM) {
        if (const uint32_t old = Child(DLG_OPT_GFX_CONFIRM))
            FrameDestroy(old);
        const uint32_t box =
            FrameCreate(m_frameId, DLGOPTGFX_BOX_STYLES, DLG_OPT_GFX_CONFIRM, DlgTimeoutProc,
                        const_cast<char16_t*>(TextEncodeId(DLGOPTGFX_TEXT_CONFIRM)),
                        u"ModeConfirm");
        FrameSubclass(box, UiCtlDlgProc, 0);
        DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(DLGOPTGFX_TEXT_KEEP));
        DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(DLGOPTGFX_TEXT_UNDO));
        // The countdown starts once the box has its procedure and captions.
        DlgTimeoutStart(box, DLG_OPT_GFX_CONFIRM_SECONDS);
        return;
    }
    Remember();
}

void CDlgOptGraphics::OnControl(const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case DLG_OPT_GFX_RESOLUTION_LIST:
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                // Must come before the mode is applied: ApplyMode reads the rate list, which still
                // holds the rates of the previous entry.
                FillRefresh(SelectedEntry());
                ApplyAndFollow();
            }
            return;
        case DLG_OPT_GFX_REFRESH_LIST:
        case DLG_OPT_GFX_MULTISAMPLE_LIST:
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
                ApplyAndFollow();
            return;
        case DLG_OPT_GFX_QUALITY_SLIDER:
            // Unlike the sliders of the general page, this one acts on each change and not at the
            // end of the movement. The advanced part is then told to show the new settings.
            if (rec.notifyId == CTLSLIDER_NOTIFY_CHANGED) {
                const int32_t position = int32_t(intptr_t(rec.param));
                DlgOptGfxApplyQuality(unsigned(std::clamp<int32_t>(position, 0, DLGOPTGFX_QUALITY_STEPS)));
                FrameSendMessage(Child(DLG_OPT_GFX_ADVANCED), DLG_OPT_ADV_MSG_SYNC, nullptr,
                                 nullptr);
            }
            return;
        case DLG_OPT_GFX_SCALE_LIST:
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                const uint32_t item = DlgOptSelectedValue(rec.childId);
                // Values outside the list are ignored. Item 0 gives scale -1 and item 3 gives 2,
                // the reverse of the mapping in SyncScale.
                if (item < std::size(DLGOPTGFX_SCALE_TEXTS)) {
                    const int32_t scale = int32_t(item) - 1;
                    FrameSetUiScale(scale);
                    PrefSetEnum(PREF_ENUM_UI_SCALE, scale);
                }
            }
            return;
        case DLG_OPT_GFX_CONFIRM:
            // Keeping the mode makes the current selections the new point of return; running out
            // of time goes back to the old one.
            if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6)
                Remember();
            else if (rec.notifyId == DLG_TIMEOUT_NOTIFY_EXPIRED)
                Revert();
            return;
        case DLG_OPT_GFX_ADVANCED:
            // The advanced part may have changed settings shown here, so all controls are read
            // again from the device.
            if (rec.notifyId == DLG_OPT_ADV_NOTIFY_APPLIED)
                Synchronize();
            return;
        default:
            return;
    }
}

FramePoint DlgoptgfxLayout(uint32_t page, FramePoint client, bool place)
{
    // The low and high texts share one row, one in the label's place and one in the control's. The
    // gap of 0 above keeps them directly under the slider, and the double gap of 12 sets off the
    // advanced part.
    const DlgOptRow rows[] = {
        {DLG_OPT_NONE, DLG_OPT_GFX_HEADER, 0, 0, DLGOPTGFX_ROW_GAP},
        {DLG_OPT_GFX_RESOLUTION_TEXT, DLG_OPT_GFX_RESOLUTION_LIST, 0, 0, DLGOPTGFX_ROW_GAP},
        {DLG_OPT_GFX_REFRESH_TEXT, DLG_OPT_GFX_REFRESH_LIST, 0, 0, DLGOPTGFX_ROW_GAP},
        {DLG_OPT_GFX_MULTISAMPLE_TEXT, DLG_OPT_GFX_MULTISAMPLE_LIST, 0, 0, DLGOPTGFX_ROW_GAP},
        {DLG_OPT_GFX_SCALE_TEXT, DLG_OPT_GFX_SCALE_LIST, 0, 0, DLGOPTGFX_ROW_GAP},
        {DLG_OPT_GFX_QUALITY_LABEL, DLG_OPT_GFX_QUALITY_SLIDER, 0, 0, 0},
        {DLG_OPT_GFX_QUALITY_LOW, DLG_OPT_GFX_QUALITY_HIGH, 0, 0, DLGOPTGFX_ROW_GAP * 2},
        {DLG_OPT_NONE, DLG_OPT_GFX_ADVANCED, 0, 0, 0},
    };
    return DlgOptLayoutRows(page, rows, uint32_t(std::size(rows)), client, place);
}

} // namespace

int32_t DlgOptGraphicsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // A new screen size can cross the limit for scaling, so the scale list is brought up to date
    // once the base has handled the message. The other lists are left as they are.
    if (hdr->msgId == FRAME_MSG_SCREEN_SIZE)
        return DlgOptPageAfterBase<CDlgOptGraphics>(
            hdr, msg, out, [](CDlgOptGraphics& page) { page.SyncScale(); });
    return DlgOptPageProc<CDlgOptGraphics>(hdr, msg, out);
}
