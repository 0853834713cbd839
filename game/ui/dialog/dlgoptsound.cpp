// The sound page of the options dialog.
#include "game/ui/dialog/dlgoptsound.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndoptions.h"
#include "engine/text/text.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/dialog/dlgoptlayout.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Shows the sound settings and applies each change at once, both to the sound system and to the
// preferences. OnCreate makes the controls with neutral values and Refresh then fills them, mostly
// from the sound system's current state. OnControl works from two tables, one for the check boxes
// and one for the volume sliders, so a notification finds its setter and preference by child code.
// RestoreDefaults resets the sound system, copies the result to the preferences and refreshes the
// controls. A separate small frame procedure shows the plug-in's state as an icon with a tooltip.
const uint32_t DLGOPTSND_TEXT_HEADER = 1410;
const uint32_t DLGOPTSND_TEXT_1 = 1414;
const uint32_t DLGOPTSND_TEXT_2 = 50541;
const uint32_t DLGOPTSND_TEXT_QUALITY = 50542;
const uint32_t DLGOPTSND_TEXT_OUTPUT = 83470;
const uint32_t DLGOPTSND_TEXT_DEFAULTS = 22;
const uint32_t DLGOPTSND_LABEL_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t DLGOPTSND_ICON_STYLES = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_UPDATE;
const uint32_t DLGOPTSND_ICON_MOUSE_FLAGS = FRAME_MOUSE_HOVER;
const uint32_t DLGOPTSND_ART_PLUGIN = 153578;
const unsigned DLGOPTSND_PLUGIN_IMAGES = 4;
const float DLGOPTSND_PLUGIN_SIZE = 64;
const int32_t DLGOPTSND_VOLUME_STEPS = 100;
const int32_t DLGOPTSND_QUALITY_MAX = 4;
// Written by RestoreDefaults directly, because the page reads no master volume back from the sound
// system.
const uint32_t DLGOPTSND_MASTER_DEFAULT = 100;
const float DLGOPTSND_INDENT = 20;

// The output kinds' strings: kinds 0 to 4, anything else as kind 0.
const uint32_t DLGOPTSND_OUTPUT_TEXTS[] = {83471, 83472, 83473, 83474, 83475};

// The volume sliders: master (type none) and the five sound types.
const unsigned DLGOPTSND_MASTER = SND_NUM_TYPES;
// One row serves creation, refresh, defaults and notifications. A new slider also needs a row in
// DlgoptsndLayout, or it is never placed.
struct DlgoptsndVolume
{
    uint32_t label, slider, text;
    unsigned type;
    // The index of the preference that keeps the volume, not the volume itself.
    unsigned value;
};
const DlgoptsndVolume DLGOPTSND_VOLUMES[] = {
    {DLG_OPT_SND_MASTER_LABEL, DLG_OPT_SND_MASTER_SLIDER, 78870, DLGOPTSND_MASTER,
     PREF_VALUE_VOL_MASTER},
    {DLG_OPT_SND_MUSIC_LABEL, DLG_OPT_SND_MUSIC_SLIDER, 1413, SND_TYPE_MUSIC, PREF_VALUE_VOL_MUSIC},
    {DLG_OPT_SND_BACKGROUND_LABEL, DLG_OPT_SND_BACKGROUND_SLIDER, 1411, SND_TYPE_BACKGROUND,
     PREF_VALUE_VOL_BACKGROUND},
    {DLG_OPT_SND_EFFECT_LABEL, DLG_OPT_SND_EFFECT_SLIDER, 1412, SND_TYPE_EFFECT,
     PREF_VALUE_VOL_EFFECT},
    {DLG_OPT_SND_DIALOG_LABEL, DLG_OPT_SND_DIALOG_SLIDER, 38705, SND_TYPE_DIALOG,
     PREF_VALUE_VOL_DIALOG},
    {DLG_OPT_SND_UI_LABEL, DLG_OPT_SND_UI_SLIDER, 38706, SND_TYPE_UI, PREF_VALUE_VOL_UI},
};

// The plug-in icon by state: {state, image, tooltip}.
struct DlgoptsndPluginRow
{
    int state;
    int32_t image;
    uint32_t tooltip;
};
// States without a row show no icon.
const DlgoptsndPluginRow DLGOPTSND_PLUGIN[] = {{1, 1, 481}, {2, 3, 482}, {3, 0, 483}};

// Shared by the frames of DlgOptSoundPluginProc, which must have it filled before its create
// message uses it.
HFrameImageList s_pluginImages;

// Turns a level from 0 to 1 into a slider step, rounded to the nearest: 0.456 gives 46, and 1.2 is
// clamped to 100.
uint32_t DlgoptsndPercent(float volume)
{
    return uint32_t(std::lround(std::clamp(volume, 0.0f, 1.0f) * DLGOPTSND_VOLUME_STEPS));
}

FramePoint DlgoptsndLayout(uint32_t page, FramePoint client, bool place);

// Holds no settings of its own; the sound system and the preferences do, so Refresh can rebuild
// the display at any time after OnCreate.
class CDlgOptSound : public CDlgOptPage
{
  public:
    CDlgOptSound() : CDlgOptPage(DlgoptsndLayout) {}
    void OnCreate(void* msg) override;
    void OnControl(const FrameNotifyRec& rec) override;
    void Refresh();
    void RestoreDefaults();
};

void CDlgOptSound::OnCreate(void*)
{
    const uint32_t page = m_frameId;
    DlgOptMakeHeader(page, DLG_OPT_SND_HEADER, DLGOPTSND_TEXT_HEADER, u"HeaderText");
    for (const DlgoptsndVolume& volume : DLGOPTSND_VOLUMES) {
        DlgOptMakeText(page, volume.label, DLGOPTSND_LABEL_STYLES, TextEncodeId(volume.text),
                       u"VolumeText");
        // The 0 is a placeholder until Refresh runs; so are the unchecked boxes below.
        DlgOptMakeSlider(page, volume.slider, 0, DLGOPTSND_VOLUME_STEPS, 0, u"VolumeSlider");
    }
    DlgOptMakeCheck(page, DLG_OPT_SND_CHECK_BACKGROUND, 50543, false, u"CheckBackground");
    DlgOptMakeText(page, DLG_OPT_SND_TEXT_1, 0, TextEncodeId(DLGOPTSND_TEXT_1), u"Text1");
    DlgOptMakeText(page, DLG_OPT_SND_TEXT_2, 0, TextEncodeId(DLGOPTSND_TEXT_2), u"Text2");
    DlgOptMakeText(page, DLG_OPT_SND_QUALITY_LABEL, DLGOPTSND_LABEL_STYLES,
                   TextEncodeId(DLGOPTSND_TEXT_QUALITY), u"QualityText");
    DlgOptMakeSlider(page, DLG_OPT_SND_QUALITY_SLIDER, 0, DLGOPTSND_QUALITY_MAX, 0,
                     u"QualitySlider");
    DlgOptMakeCheck(page, DLG_OPT_SND_CHECK_HARDWARE_3D, 38707, false, u"CheckHardware3d");
    DlgOptMakeCheck(page, DLG_OPT_SND_CHECK_EAX, 38708, false, u"CheckEax");
    DlgOptMakeCheck(page, DLG_OPT_SND_CHECK_STEREO, 83476, false, u"CheckOptimizeStereo");
    // Read once, at creation; Refresh does not renew this text.
    const unsigned kind = SndGetSpeakerMode();
    DlgOptMakeText(page, DLG_OPT_SND_OUTPUT_TEXT, 0,
                   TextEncode(DLGOPTSND_TEXT_OUTPUT, TEXT_PARAM_CODED_1,
                              TextEncodeId(DLGOPTSND_OUTPUT_TEXTS[kind < std::size(
                                                                      DLGOPTSND_OUTPUT_TEXTS)
                                                                      ? kind
                                                                      : 0]),
                              TEXT_PARAM_END),
                   u"OutputText");
    DlgOptMakeButton(page, DLG_OPT_SND_DEFAULTS, DLGOPTSND_TEXT_DEFAULTS, u"BtnDefaults");
    const uint32_t status = FrameCreate(page, 0, DLG_OPT_SND_PLUGIN_STATUS, DlgOptSoundPluginProc,
                                        nullptr, u"EmbervaleStatus");
    FrameSetDepth(status, 1);
    // Comes last, since it looks up the sliders and boxes made above.
    Refresh();
}

// The master volume comes from its preference and the other settings from the sound system, so
// callers must have updated both first.
void CDlgOptSound::Refresh()
{
    // Limited while still unsigned, because a very large stored value could turn negative as an
    // int32_t and end up at the wrong end.
    CtlSliderSetValue(Child(DLG_OPT_SND_MASTER_SLIDER),
                      int32_t(std::min<uint32_t>(PrefGetValue(PREF_VALUE_VOL_MASTER),
                                                 DLGOPTSND_VOLUME_STEPS)));
    // The master row's type is SND_NUM_TYPES, one past the last sound type, so it must not be used
    // to ask for a volume.
    for (const DlgoptsndVolume& volume : DLGOPTSND_VOLUMES) {
        if (volume.type != DLGOPTSND_MASTER)
            CtlSliderSetValue(Child(volume.slider),
                              int32_t(DlgoptsndPercent(SndGetVolume(volume.type))));
    }
    // The box means sound in the background, the opposite of the setting, hence the negation;
    // DLGOPTSND_SWITCHES marks it as inverted for the way back.
    CtlBtnSetChecked(Child(DLG_OPT_SND_CHECK_BACKGROUND), !SndGetGlobalFocus());
    CtlSliderSetValue(Child(DLG_OPT_SND_QUALITY_SLIDER),
                      std::clamp(SndGetQuality(), 0, DLGOPTSND_QUALITY_MAX));
    const bool has3d = SndHasHardware3d();
    // The effects box builds on this: it is enabled and checked only while 3D is both present and
    // on.
    const bool on3d = has3d && SndIsHardware3dEnabled();
    const uint32_t box3d = Child(DLG_OPT_SND_CHECK_HARDWARE_3D);
    FrameEnable(box3d, has3d ? 1 : 0);
    CtlBtnSetChecked(box3d, on3d);
    const uint32_t eax = Child(DLG_OPT_SND_CHECK_EAX);
    FrameEnable(eax, on3d && SndHasEax() ? 1 : 0);
    CtlBtnSetChecked(eax, on3d && SndIsEaxEnabled());
    const uint32_t stereo = Child(DLG_OPT_SND_CHECK_STEREO);
    FrameEnable(stereo, 1);
    CtlBtnSetChecked(stereo, SndGetOptimizeStereo());
}

// The reset must come first, as the values stored afterwards are read back from the sound system.
// Refresh must come last, as it reads the master volume from the preference written here.
void CDlgOptSound::RestoreDefaults()
{
    SndResetDefaults();
    PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, SndGetOptimizeStereo() ? 1 : 0);
    PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, SndIsHardware3dEnabled() ? 1 : 0);
    PrefSetFlag(PREF_FLAG_SOUND_EAX, SndIsEaxEnabled() ? 1 : 0);
    PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, SndGetGlobalFocus() ? 1 : 0);
    PrefSetValue(PREF_VALUE_VOL_MASTER, DLGOPTSND_MASTER_DEFAULT);
    for (const DlgoptsndVolume& volume : DLGOPTSND_VOLUMES) {
        if (volume.type != DLGOPTSND_MASTER)
            PrefSetValue(volume.value, DlgoptsndPercent(SndGetVolume(volume.type)));
    }
    // Limited to the slider's range, so that the stored quality is one the slider can show.
    PrefSetValue(PREF_VALUE_SOUND_QUALITY,
                 uint32_t(std::clamp(SndGetQuality(), 0, DLGOPTSND_QUALITY_MAX)));
    Refresh();
}

// The check boxes that switch a sound setting and keep it in a preference
// flag; the background box is checked while its setting is off.
struct DlgoptsndSwitch
{
    uint32_t code;
    // Each setter takes the setting's own sense, after any inversion.
    void (*set)(bool on);
    unsigned pref;
    // True when a checked box means that the setting is off.
    bool inverted;
};
const DlgoptsndSwitch DLGOPTSND_SWITCHES[] = {
    {DLG_OPT_SND_CHECK_BACKGROUND, SndSetGlobalFocus, PREF_FLAG_SOUND_GLOBAL_FOCUS, true},
    {DLG_OPT_SND_CHECK_STEREO, SndSetOptimizeStereo, PREF_FLAG_SOUND_OPTIMIZE_STEREO, false},
    {DLG_OPT_SND_CHECK_HARDWARE_3D, SndSetHardware3d, PREF_FLAG_SOUND_HARDWARE_3D, false},
    {DLG_OPT_SND_CHECK_EAX, SndEnableEax, PREF_FLAG_SOUND_EAX, false},
};

// The check boxes are tried first, then the quality slider and the defaults button, and what is
// left can only be a volume slider. Other notifications are ignored.
void CDlgOptSound::OnControl(const FrameNotifyRec& rec)
{
    const bool checked = rec.notifyId == CTLBTN_NOTIFY_CHECKED;
    const bool toggled = checked || rec.notifyId == CTLBTN_NOTIFY_UNCHECKED;
    for (const DlgoptsndSwitch& box : DLGOPTSND_SWITCHES) {
        if (box.code != rec.childCode)
            continue;
        // The child is a check box, so no later branch could apply to it.
        if (!toggled)
            return;
        if (box.code == DLG_OPT_SND_CHECK_HARDWARE_3D) {
            // The effects box follows the 3D box.
            const uint32_t eax = Child(DLG_OPT_SND_CHECK_EAX);
            // The same rule as in Refresh: effects are offered only while 3D is on and they are
            // available.
            FrameEnable(eax, checked && SndHasEax() ? 1 : 0);
            if (!checked)
                CtlBtnSetChecked(eax, false);
        }
        // Flips the state for an inverted box: checking the background box gives true != true, so
        // global focus is set to off.
        const bool on = checked != box.inverted;
        box.set(on);
        // Stores what the setter was given, not the box's look, so the preference has the
        // setting's sense too.
        PrefSetFlag(box.pref, on ? 1 : 0);
        return;
    }
    switch (rec.childCode) {
        case DLG_OPT_SND_QUALITY_SLIDER:
            if (rec.notifyId == CTLSLIDER_NOTIFY_CHANGED) {
                // The notification carries the slider's position in its pointer-sized param; the
                // clamp keeps it within the quality levels.
                const int32_t quality =
                    std::clamp(int32_t(intptr_t(rec.param)), 0, DLGOPTSND_QUALITY_MAX);
                SndSetQuality(quality);
                PrefSetValue(PREF_VALUE_SOUND_QUALITY, uint32_t(quality));
            }
            return;
        case DLG_OPT_SND_DEFAULTS:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                RestoreDefaults();
            return;
        default:
            break;
    }
    if (rec.notifyId != CTLSLIDER_NOTIFY_CHANGED)
        return;
    for (const DlgoptsndVolume& volume : DLGOPTSND_VOLUMES) {
        if (volume.slider != rec.childCode)
            continue;
        // A position of 45 becomes the level 0.45 for the sound system, while the preference keeps
        // the whole number 45.
        const int32_t v = std::clamp(int32_t(intptr_t(rec.param)), 0, DLGOPTSND_VOLUME_STEPS);
        const float level = float(v) / DLGOPTSND_VOLUME_STEPS;
        // Master has its own setter, because its type is not a valid sound type.
        if (volume.type == DLGOPTSND_MASTER)
            SndSetMasterVolume(level);
        else
            SndSetVolume(volume.type, level);
        PrefSetValue(volume.value, uint32_t(v));
    }
}

// Gives the rows from top to bottom; the height of 0 lets each take its children's measured
// height. It only describes the page, so measuring and placing are both left to DlgOptLayoutRows.
FramePoint DlgoptsndLayout(uint32_t page, FramePoint client, bool place)
{
    const uint32_t header = FrameGetChild(page, DLG_OPT_SND_HEADER);
    // The space between groups is half the header's font height: 16 gives 8, which is also the
    // value used without a header.
    const float half = header ? FrameGetFontHeight(header) / 2 : 8;
    const DlgOptRow rows[] = {
        {DLG_OPT_NONE, DLG_OPT_SND_HEADER, 0, 0, half},
        {DLG_OPT_SND_MASTER_LABEL, DLG_OPT_SND_MASTER_SLIDER, 0, 0, half},
        {DLG_OPT_SND_MUSIC_LABEL, DLG_OPT_SND_MUSIC_SLIDER, 0, 0, 0},
        {DLG_OPT_SND_BACKGROUND_LABEL, DLG_OPT_SND_BACKGROUND_SLIDER, 0, 0, 0},
        {DLG_OPT_SND_EFFECT_LABEL, DLG_OPT_SND_EFFECT_SLIDER, 0, 0, 0},
        {DLG_OPT_SND_DIALOG_LABEL, DLG_OPT_SND_DIALOG_SLIDER, 0, 0, 0},
        {DLG_OPT_SND_UI_LABEL, DLG_OPT_SND_UI_SLIDER, 0, 0, half},
        {DLG_OPT_NONE, DLG_OPT_SND_CHECK_BACKGROUND, 0, 0, half},
        {DLG_OPT_NONE, DLG_OPT_SND_TEXT_1, 0, 0, 0},
        {DLG_OPT_NONE, DLG_OPT_SND_TEXT_2, 0, 0, half},
        {DLG_OPT_SND_QUALITY_LABEL, DLG_OPT_SND_QUALITY_SLIDER, 0, 0, half},
        {DLG_OPT_NONE, DLG_OPT_SND_CHECK_HARDWARE_3D, 0, 0, 0},
        {DLG_OPT_NONE, DLG_OPT_SND_CHECK_EAX, DLGOPTSND_INDENT, 0, half},
        {DLG_OPT_NONE, DLG_OPT_SND_CHECK_STEREO, 0, 0, 0},
        {DLG_OPT_NONE, DLG_OPT_SND_OUTPUT_TEXT, 0, 0, half},
        {DLG_OPT_NONE, DLG_OPT_SND_DEFAULTS, 0, 0, half},
        {DLG_OPT_NONE, DLG_OPT_SND_PLUGIN_STATUS, 0, 0, 0},
    };
    return DlgOptLayoutRows(page, rows, uint32_t(std::size(rows)), client, place);
}

} // namespace

// Either output may be null when the caller does not need it. For a state without a row both are
// left untouched and the result is false.
bool DlgOptSoundPluginIcon(int state, int32_t* image, uint32_t* tooltip)
{
    for (const DlgoptsndPluginRow& row : DLGOPTSND_PLUGIN) {
        if (row.state != state)
            continue;
        if (image)
            *image = row.image;
        if (tooltip)
            *tooltip = row.tooltip;
        return true;
    }
    return false;
}

int32_t DlgOptSoundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return DlgOptPageProc<CDlgOptSound>(hdr, msg, out);
}

// Makes at most one child, under code 0, and the later messages test for that child instead of
// asking for the plug-in's state again.
int32_t DlgOptSoundPluginProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    // Runs ahead of the switch, so that the shared image list is dealt with before a create
    // message needs it; when the call reports the message as handled, nothing else is done.
    if (UiCtlClassImageLists(
            hdr,
            {{&s_pluginImages, UiCtlBlendedArt(GR_FORMAT_DXT3, {64, 64}, {128, 128},
                                               DLGOPTSND_ART_PLUGIN, DLGOPTSND_PLUGIN_IMAGES)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            int32_t image = 0;
            uint32_t tooltip = 0;
            // Without an icon the frame stays empty and reports 0 by 0 when measured, though the
            // page's row layout still gives a shown frame a row of 20.
            if (!DlgOptSoundPluginIcon(SndGetPluginState(), &image, &tooltip))
                break;
            CtlImageRecord record{s_pluginImages, image};
            const uint32_t icon = FrameCreate(frameId, DLGOPTSND_ICON_STYLES, 0, CtlImageListProc,
                                              &record, u"Icon");
            FrameSetMouseFlags(icon, DLGOPTSND_ICON_MOUSE_FLAGS, 0);
            const char16_t* coded = TextEncodeId(tooltip);
            UiTipSetText(icon, coded);
            break;
        }
        // Answered here in full, so the base procedure is not called for it.
        case FRAME_MSG_MEASURE: {
            FrameAnswerMeasure(msg, FrameGetChild(frameId, 0)
                                 ? FramePoint{DLGOPTSND_PLUGIN_SIZE, DLGOPTSND_PLUGIN_SIZE}
                                 : FramePoint{0, 0});
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // The icon sits in the lower left corner and shrinks with the frame, but never grows
            // past 64: a frame of 300 by 40 gives it 64 by 40.
            const FramePoint size = FrameRectChangedSize(msg);
            if (const uint32_t icon = FrameGetChild(frameId, 0))
                FrameSetRect(icon, FramePoint{0, 0},
                             FramePoint{std::min(size.x, DLGOPTSND_PLUGIN_SIZE),
                                        std::min(size.y, DLGOPTSND_PLUGIN_SIZE)});
            break;
        }
        default:
            break;
    }
    // Creation and size changes also go on to the base procedure, after the icon has been handled.
    return FrameCallBaseProc(hdr, msg, out);
}
