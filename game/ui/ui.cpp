// The UI's start and end: the log-in record it keeps, the display device
// and the frame system on it, the frame-rate cap, and the tables of the
// mapped preference values.
#include "game/ui/ui.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlproduct.h"
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtltime.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "base/rtl/file.h"
#include "engine/controls/ctltextmlicons.h"
#include "engine/map/map.h"
#include "engine/model/mdlimpostor.h"
#include "engine/services/postproc/ppcontrol.h"
#include "engine/sound/sndapi.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avui.h"
#include "game/alert/alert.h"
#include "game/const/consttext.h"
#include "game/const/consttxtemb.h"
#include "game/const/programmer/constkey.h"
#include "game/param/param.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmpref.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uienv.h"
#include "game/ui/uilang.h"
#include "game/ui/account/actscreens.h"
#include "game/ui/dialog/dlgopt.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/uiroot.h"
#include "game/ui/uiservices.h"
#include "game/ui/uiskillenv.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiitemenv.h"
#include "game/ui/game/map/gmmapview.h"
#include "game/ui/uimissionimage.h"

namespace {

const unsigned LOGIN_RECORD_BYTES = MAIN_LOGIN_RECORD_BYTES;

// Raw bytes, so the record can be copied in and wiped as one block; the alignment is what lets
// LoginRecord read the same bytes as a MainLoginRecord.
alignas(MainLoginRecord) uint8_t s_loginRecord[LOGIN_RECORD_BYTES];
// Set as the last step of UiInitialize. UiDestroy does nothing without it, and UiSetFrameRate does
// not read the preferences before it.
bool s_initialized;
// Tells UiDestroy that the driver-error handler was registered and has to be cleared.
bool s_deviceReady;
// The reference kept for the whole run; UiDestroy gives it up after the frame system has ended.
HGrDevice s_device;

// Windowed and full-screen settings are stored apart, so a shared setting is written to both and
// holds whichever mode validates in the end.
void SetBothModes(HGrDevice device, unsigned metric, uint32_t value)
{
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, metric, value);
}

// Stores the values for full screen only; nothing is tried until the device is validated.
void SetFullScreen(HGrDevice device, uint32_t width, uint32_t height, uint32_t bits,
                   uint32_t refresh)
{
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, bits);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
}

// The mode stays selected afterwards, also on failure, so a plain GrDeviceValidate that follows
// tests the same mode.
bool ValidateIn(HGrDevice device, unsigned mode)
{
    GrDeviceSetMode(device, mode);
    return GrDeviceValidate(device);
}

} // namespace

// Creates the device, loads it with the saved settings and tries modes until one validates. The
// handle is handed out even on failure, and the caller tells the cases apart by it: false with
// null means no device at all, false with a handle means a device without a working mode, which
// the caller must close.
bool UiCreateDevice(HGrDevice* out, bool safeStart)
{
    HGrDevice device = GrDeviceCreate(0, nullptr, nullptr);
    *out = device;
    if (!device)
        return false;
    // The full-screen modes the adapter offers, with their refresh rates.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> modes;
    const unsigned interfaceId = GrDeviceGetInterface(device);
    uint32_t width, height, bits, refresh;
    // Counts the index up until the enumeration answers false. The set sorts by width, height,
    // bits and rate and drops repeats.
    for (unsigned i = 0; GrDeviceEnumModes(interfaceId, 0, i, &width, &height, &bits, &refresh);
         ++i)
        modes.insert({width, height, bits, refresh});
    width = PrefGetValue(PREF_VALUE_SCREEN_SIZE_X);
    height = PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y);
    refresh = PrefGetValue(PREF_VALUE_REFRESH);
    // With a rate of 0 the search lands on the first 24-bit entry of the saved size. If 1280 by
    // 1024 is offered at 60 and 75, it finds the 60 entry. If the size has no such entry it lands
    // on some later mode or the end, which the comparison below catches.
    const auto row = modes.lower_bound({width, height, 24, 0});
    const bool rowFound = row != modes.end() && std::get<0>(*row) == width &&
                          std::get<1>(*row) == height && std::get<2>(*row) == 24;
    // A saved size the adapter does not offer in 24 bits, or a requested safe start, gives 800 by
    // 600 with rate 0.
    if (!rowFound || safeStart) {
        width = 800;
        height = 600;
        refresh = 0;
    } else if (!modes.count({width, height, 24, refresh})) {
        // The size is offered but not at the saved rate, so the size is kept and only the rate is
        // dropped.
        refresh = 0;
    }

    // The window's position and size are taken as saved; the list of modes is checked for full
    // screen only.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X,
                          PrefGetValue(PREF_VALUE_WINDOW_POS_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y,
                          PrefGetValue(PREF_VALUE_WINDOW_POS_Y));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH,
                          PrefGetValue(PREF_VALUE_WINDOW_SIZE_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT,
                          PrefGetValue(PREF_VALUE_WINDOW_SIZE_Y));
    SetFullScreen(device, width, height, 24, refresh);
    SetBothModes(device, GR_METRIC_GAMMA, PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA));
    SetBothModes(device, GR_METRIC_VERTICAL_SYNC, uint32_t(PrefGetFlag(PREF_FLAG_VERTICAL_SYNC)));
    SetBothModes(device, GR_METRIC_MULTISAMPLE, uint32_t(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE)));
    SetBothModes(device, GR_METRIC_SHADER_QUALITY, uint32_t(PrefGetEnum(PREF_ENUM_SHADER_QUALITY)));
    SetBothModes(device, GR_METRIC_TEXTURE_FILTER, PrefGetValue(PREF_VALUE_TEX_FILTER_MODE));
    GrDeviceSetTitle(device, ProductGetName());

    // The MCE parameter forces full screen whatever the rest says. Otherwise either the preference
    // or the command parameter is enough for a window.
    if (ParamGetFlag(PARAM_FLAG_MCE) ||
        (!PrefGetFlag(PREF_FLAG_WINDOWED) && !ParamGetFlag(PARAM_FLAG_WINDOWED))) {
        if (ValidateIn(device, GR_MODE_FULLSCREEN))
            return true;
    } else {
        // The flag is turned into borderless value 2 and cleared. This has to come before the
        // value is read for the device below, or this start would still use the old one.
        if (PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN)) {
            PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, 2);
            PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 0);
        }
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS,
                              PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS));
        if (ValidateIn(device, GR_MODE_WINDOWED))
            return true;
    }
    // Fall-backs, each validated: no multi-sampling, then ever smaller full
    // screens.
    SetBothModes(device, GR_METRIC_MULTISAMPLE, 0);
    // Full screen is tried even if a window was asked for. It stays selected, so the plain
    // validations below all test full screen.
    if (ValidateIn(device, GR_MODE_FULLSCREEN))
        return true;
    // Same size once more, with the rate given up.
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
    if (GrDeviceValidate(device))
        return true;
    // Width, height and colour bits, tried from top to bottom: a size is tried in 32 bits before
    // 16, and the smallest in 16 bits only.
    static const uint32_t s_fallbacks[][3] = {
        {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16}};
    for (const auto& mode : s_fallbacks) {
        SetFullScreen(device, mode[0], mode[1], mode[2], 0);
        if (GrDeviceValidate(device))
            return true;
    }
    return false;
}

namespace {

// The adapter rows: (PCI vendor, first device, last device).
struct UiAdapterRow
{
    // Both ends of the device range belong to it; a single device has the same number twice.
    uint32_t vendor, first, last;
};

// These warn at every start, whether or not the device was seen before.
const UiAdapterRow s_alwaysWarn[] = {
    {0x10DE, 0x0020, 0x0020}, {0x10DE, 0x0028, 0x002D}, {0x10DE, 0x002E, 0x002F},
    {0x10DE, 0x00A0, 0x00A0}, {0x5333, 0x8A26, 0x8A26}, {0x5333, 0x8D04, 0x8D04},
};
// An adapter of any other vendor warns when its device id is new.
const uint32_t s_knownVendors[] = {0x1002, 0x10DE, 0x8086};
// Asked only for a device id that differs from the remembered one, so accepting such an adapter
// once is enough until the id changes.
const UiAdapterRow s_newAdapterWarn[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4c59, 0x4c5a}, {0x1002, 0x4c57, 0x4c57},
    {0x1002, 0x5159, 0x515A}, {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157},
    {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712A}, {0x8086, 0x1132, 0x1132},
    {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10DE, 0x0100, 0x010F}, {0x10DE, 0x0110, 0x011F}, {0x10DE, 0x0150, 0x015F},
};

// True if a row has this vendor and a range around the device: 0x10DE with 0x0029 falls into
// 0x0028 to 0x002D of the first table.
bool UiAdapterMatches(const UiAdapterRow* rows, size_t count, uint32_t vendor, uint32_t device)
{
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].vendor == vendor && device >= rows[i].first && device <= rows[i].last)
            return true;
    }
    return false;
}

// The gamepad's key actions by button, for no modifier and modifiers 9
// and 10.
const uint32_t s_gamepadButtons[3][GAMEPAD_BUTTON_COUNT] = {
    {0, 128, 302, 304, 205, 303, 0, 0, 134, 0, 0, 183, 301, 202, 306, 203, 305},
    {0, 167, 166, 165, 164, 136, 161, 0, 0, 160, 0, 183, 0, 196, 0, 197, 0},
    {0, 171, 170, 169, 168, 139, 140, 0, 0, 159, 0, 183, 0, 132, 130, 129, 131},
};
// Entry i is the modifier that row i of s_gamepadButtons belongs to; the two tables must keep the
// same order and length.
const uint32_t s_gamepadModifiers[3] = {0, 9, 10};

// Embedded texts of the start: the adapter warning and its question, the
// driver failure and the failed device.
const int UI_TEXT_ADAPTER_QUESTION = 56;
const int UI_TEXT_ADAPTER_WARNING = 57;
const int UI_TEXT_DRIVER_ERROR = 58;
const int UI_TEXT_NO_DEVICE = 59;

// The one context lives here. s_context points at it between create and destroy, and a null
// pointer is the sign that there is none.
UiContext s_contextStorage;
// Set once ImpostorInit has run, which needs a device.
bool s_impostors;
UiContext* s_context;
// True while the frame system runs. It stays false without a display, and the calls that need
// frames are made behind it.
bool s_frameSystem;
// Keeps UiGetLoginRecord from handing out the buffer before a record was copied in or after it was
// wiped.
bool s_loginRecordKept;
// Set when a device exists but no mode validates. A player who declines the adapter leaves it
// unchanged.
const char* s_initError = "";

// Tells the player first, then logs and asks the event layer to quit.
void OnDriverError(const EventHdr*, const void*)
{
    AlertShow(ConstTxtEmbGet(UI_TEXT_DRIVER_ERROR), 0);
    LogMsg(2, "Driver internal error encountered.");
    EventQuit();
}

MainLoginRecord* LoginRecord()
{
    return reinterpret_cast<MainLoginRecord*>(s_loginRecord);
}

// The device checked and made current, and the frame system started on it;
// false when the player declined a troublesome adapter.
bool UiStartFrames(HGrDevice device)
{
    uint32_t lastDevice = PrefGetValue(PREF_VALUE_LAST_DEVICE);
    const uint32_t vendorId = GrDeviceGetMetric(device, GR_METRIC_VENDOR_ID);
    const uint32_t deviceId = GrDeviceGetMetric(device, GR_METRIC_DEVICE_ID);
    const bool warn = UiAdapterNeedsWarning(vendorId, deviceId, &lastDevice);
    // Stored before the question, so a new device counts as seen even if the player declines it.
    PrefSetValue(PREF_VALUE_LAST_DEVICE, lastDevice);
    if (warn) {
        LogMsg(1, "UI: display adapter %04x:%04x may cause trouble", vendorId, deviceId);
        // A yes alone does not suffice: the device has to validate once more after the dialog. No
        // handler or default device has been set yet, so the caller can simply close the handle on
        // false.
        if (!AlertAsk(ConstTxtEmbGet(UI_TEXT_ADAPTER_WARNING),
                      ConstTxtEmbGet(UI_TEXT_ADAPTER_QUESTION), 0) ||
            !GrDeviceValidate(device))
            return false;
    }
    EventSetHandler(EVENT_DEVICE_LOST, OnDriverError, 0);
    GrDeviceSetDefault(device);
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS))
        GrDeviceDisableCaps(device, 0xC08000);
    // The event layer holds the device until the interactive context ends.
    EventSetGrDevice(device);
    EventSetExitCallback(EventReleaseGrDevice);
    // This flag and s_frameSystem are set straight after their step, so that UiDestroy undoes just
    // what was done.
    s_deviceReady = true;
    FrameInitialize(device);
    s_frameSystem = true;
    // Preference changes reach the frames from here on.
    static const PrefFrameProcs s_prefFrameProcs = {FrameBroadcastMessage, FrameSetKeyRemapTable};
    PrefSetFrameProcs(&s_prefFrameProcs);
    // The window was sized before the frame system listened: it learns the
    // size from the device.
    const EventScreenSize screen = EventGetScreenSize();
    // Used when the event layer has no size yet. A size event is made up from the device's width
    // and height and handed straight to the frame system, so a device of 1024 by 768 reports
    // exactly that pair.
    if (screen.width <= 0 || screen.height <= 0) {
        const uint32_t size[2] = {GrDeviceGetMetric(device, GR_METRIC_WIDTH),
                                  GrDeviceGetMetric(device, GR_METRIC_HEIGHT)};
        EventHdr header = {0, EVENT_WINDOW_SIZE, sizeof(size), nullptr, nullptr};
        FrameOnScreenSize(&header, size);
    }
    LogMsg(0, "UI: display device ready (%ux%u)", GrDeviceGetMetric(device, GR_METRIC_WIDTH),
           GrDeviceGetMetric(device, GR_METRIC_HEIGHT));
    return true;
}

// A hidden interface, the default key bindings and the gamepad's buttons.
void UiApplyInputPrefs()
{
    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        FrameSetSuspended(0);
        AvSuspend();
    }
    // The loop below reads one default per key code, so the two counts must match or it would run
    // past the defaults or leave keys out.
    static_assert(FRAME_KEY_CODES == CONST_INPUT_KEYS, "one binding per input key");
    // The defaults are signed and the remap table unsigned, so they are converted through a local
    // array.
    uint32_t bindings[FRAME_KEY_CODES];
    const int32_t* defaults = ConstKeyGetDefaultBindings();
    for (unsigned i = 0; i < FRAME_KEY_CODES; ++i)
        bindings[i] = uint32_t(defaults[i]);
    FrameSetKeyRemapTable(FRAME_KEY_CODES, bindings);
    if (PrefGetFlag(PREF_FLAG_ENABLE_GAMEPAD)) {
        // One full row of buttons is set for each modifier, starting with 0 for none.
        for (unsigned i = 0; i < arrsize(s_gamepadModifiers); ++i)
            FrameSetGamepadButtonMap(s_gamepadModifiers[i], GAMEPAD_BUTTON_COUNT,
                                     s_gamepadButtons[i]);
    }
}

// The saved preferences pushed into the post-processing, the map, the
// camera, the agent views, the sound, the device and the impostors.
void UiApplySubsystemPrefs(const MainLoginRecord& record, HGrDevice device)
{
    // Post-processing needs both the preference and a device.
    if (record.postProcess && device)
        PostProcInitialize();
    MapSetPref(MAP_PREF_REFLECTIONS, record.reflections);
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, record.terrainQuality);
    MapSetPref(MAP_PREF_HIGH_DETAIL, record.noLod ? 1 : 0);
    // Comes after the three map preferences, so that it applies the values just set.
    MapApplyTerrainPrefs();
    GmSetCameraFov(float(PrefGetValue(PREF_VALUE_CAMERA_FOV)));
    // The preference holds hundredths: 150 becomes a speed of 1.5.
    GmSetCameraRotationSpeed(float(PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED)) / 100);
    AvSetPref(0, record.shadowQuality);
    SndSetMasterVolume(float(record.volMaster) / 100);
    // Pairs a sound type with its volume. The type is written out in each row, so the order of the
    // rows does not matter.
    const struct
    {
        unsigned type;
        uint32_t volume;
    } volumes[] = {{3, record.volMusic},
                   {0, record.volBackground},
                   {1, record.volEffect},
                   {4, record.volDialog},
                   {2, record.volUi}};
    for (const auto& v : volumes)
        SndSetVolume(v.type, float(v.volume) / 100);
    SndSetQuality(int(record.soundQuality));
    SndSetOptimizeStereo(record.soundOptimizeStereo != 0);
    SndEnableHardware3d(record.soundHardware3d != 0);
    SndEnableEax(record.soundEax != 0);
    SndSetGlobalFocus(record.soundGlobalFocus != 0);
    // Without a device the map, camera and sound settings above still apply; what follows needs
    // one.
    if (!device)
        return;
    SetBothModes(device, GR_METRIC_TEXTURE_LOD, record.textureLod);
    ImpostorInit();
    s_impostors = true;
}

// The character ranges of a UI font's 13 files, in file order.
const uint32_t s_uiFontRanges[CONST_FONT_FILES][2] = {
    {33, 127},      {161, 255},     {256, 384},     {913, 1120},    {8208, 9835},
    {12288, 12320}, {12353, 12544}, {12549, 12586}, {12593, 12687}, {44032, 55204},
    {19968, 40870}, {63744, 64107}, {65281, 65511},
};

} // namespace

uint32_t UiFontGetFile(unsigned row, unsigned range)
{
    return ConstFontGetFile(row, range);
}

// Works in two passes: the first collects the usable rows and the extent of each set, the second
// walks every level and index within that extent and registers a font for each. A set with rows at
// (level 0, index 0), (0, 1) and (1, 0) spans two by two, so (1, 1) is a hole that has to be
// filled.
void UiRegisterFrameContent()
{
    // Every font row under its set (group), scale level (style) and index
    // (size step). A hole in a set's levels or indexes would leave the frame
    // system without a font to fall back to: it takes the set's nearest row,
    // the same level first.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, unsigned> rows;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> setSizes; // levels, indexes
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        const ConstFont* font = ConstFontGet(i);
        // The first row of a repeated key wins. The height is tested first, so a row without one
        // never takes up a key, and skipped rows do not widen their set.
        if (!font->cellHeight ||
            !rows.insert({{font->group, font->style, font->sizeStep}, i}).second) {
            LogMsg(1, "UI: font row %u repeats a font or has no height; left out", i);
            continue;
        }
        auto& size = setSizes[font->group];
        // The extent is the highest number plus one, so gaps below it count as part of the set.
        size.first = std::max(size.first, uint32_t(font->style) + 1);
        size.second = std::max(size.second, uint32_t(font->sizeStep) + 1);
    }
    unsigned holes = 0, borrowed = 0;
    for (const auto& [set, size] : setSizes) {
        for (uint32_t level = 0; level < size.first; ++level) {
            for (uint32_t index = 0; index < size.second; ++index) {
                // A set gets into setSizes with its first accepted row, so the search below finds
                // at least one and this starting value is replaced.
                unsigned row = CONST_FONTS;
                uint32_t best = UINT32_MAX;
                for (const auto& [key, i] : rows) {
                    if (std::get<0>(key) != set)
                        continue;
                    const uint32_t levelGap =
                        uint32_t(std::abs(int(std::get<1>(key)) - int(level)));
                    const uint32_t indexGap =
                        uint32_t(std::abs(int(std::get<2>(key)) - int(index)));
                    // A step of level weighs as much as 64 steps of index. For a hole at (1, 1),
                    // the row at (1, 0) has distance 1 and the one at (0, 1) has 64, so the same
                    // level wins.
                    const uint32_t distance = levelGap * 64 + indexGap;
                    // On equal distance the earlier row stays, which in the map's order is the
                    // lower level, then the lower index.
                    if (distance < best) {
                        best = distance;
                        row = i;
                    }
                }
                // Distance 0 means the place has a row of its own.
                holes += best ? 1 : 0;
                const ConstFont* font = ConstFontGet(row);
                char16_t names[CONST_FONT_FILES][FILE_ID_NAME_CHARS];
                const char16_t* pointers[CONST_FONT_FILES];
                for (unsigned k = 0; k < CONST_FONT_FILES; ++k) {
                    // A range without a file keeps an empty name, so the list still has one entry
                    // per range and stays in step with s_uiFontRanges.
                    names[k][0] = 0;
                    if (const uint32_t file = UiFontGetFile(row, k)) {
                        // A file was found although the row has none of its own for this range.
                        // The count runs per registered place, so a row that also fills holes is
                        // counted again there.
                        borrowed += font->files[k].file ? 0 : 1;
                        FileIdToName(file, names[k]);
                    }
                    pointers[k] = names[k];
                }
                // Registered under the place's own level and index, but with the cell size and
                // files of the row that was found.
                FrFontAdd(set, int32_t(level), index, font->zero,
                          GrDims{font->cellWidth, font->cellHeight}, CONST_FONT_FILES, pointers,
                          s_uiFontRanges);
            }
        }
    }
    if (holes)
        LogMsg(1, "UI: %u holes of the font table take the nearest font of their set", holes);
    if (borrowed)
        LogMsg(1,
               "UI: %u character ranges missing from fonts come from the nearest font of their set",
               borrowed);
    for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTextStyle* style = ConstTextStyleGet(i);
        // Packs the colour with full alpha: red 255, green 186 and blue 0 give 0xFFFFBA00.
        const uint32_t color = 0xFF000000 | (style->red & 0xFF) << 16 | (style->green & 0xFF) << 8 |
                               (style->blue & 0xFF);
        FrTextStyleRegister(int32_t(style->id), style->font, style->flags, color, style->name);
    }
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(UI_ICON_SHEET_FILE_ID, name);
    CtlTextMlSetIconSheet(name, GrDims{16, 16}, GrPos{0, 0}, GrDims{16, 16}, FramePoint{0, 3});
    FileIdToName(UI_FORMS_FILE_ID, name);
    FrameLoadFormFile(name);
}

// There can be one context at a time; a second create without a destroy trips the assertion.
void UiContextCreate()
{
    ASSERT_MSG(!s_context, "!s_context");
    s_context = &s_contextStorage;
    MemZero(s_context, sizeof(*s_context));
    // Both times start at the same minute, so the first reminder counts from the start of play.
    s_context->playStart = s_context->lastReminder = TimeGetMinutes();
    DistrictCountsCreate();
    GmContextCreate();
}

// Does nothing without a context, so calling it twice is harmless.
void UiContextDestroy()
{
    if (!s_context)
        return;
    DistrictCountsDestroy();
    GmContextDestroy();
    MemZero(s_context, sizeof(*s_context));
    s_context = nullptr;
}

UiContext* UiContextGet()
{
    ASSERT_MSG(s_context, "s_context");
    return s_context;
}

// Setting the same account again keeps everything, including the play time. A different key clears
// the district counts, resets the game context and restarts both times, so nothing of the previous
// account carries over.
void UiContextSetAccount(const uint32_t key[UI_ACCOUNT_KEY_WORDS])
{
    ASSERT_MSG(s_context, "s_context");
    if (!MemCmp(s_context->accountKey, key, sizeof(s_context->accountKey)))
        return;
    DistrictCountsClear();
    GmContextReset();
    MemCopy(s_context->accountKey, key, sizeof(s_context->accountKey));
    s_context->playStart = s_context->lastReminder = TimeGetMinutes();
}

// The always-warn rows answer first and leave lastDevice alone. Next, a device already remembered
// passes without a warning. A new one is remembered and warns if its vendor is unknown or it is in
// the second table: 0x1002 with 0x5144 warns the first time and not at the next start.
bool UiAdapterNeedsWarning(uint32_t vendor, uint32_t device, uint32_t* lastDevice)
{
    if (UiAdapterMatches(s_alwaysWarn, arrsize(s_alwaysWarn), vendor, device))
        return true;
    if (*lastDevice == device)
        return false;
    *lastDevice = device;
    bool known = false;
    for (uint32_t v : s_knownVendors)
        known = known || v == vendor;
    if (!known)
        return true;
    return UiAdapterMatches(s_newAdapterWarn, arrsize(s_newAdapterWarn), vendor, device);
}

// Null before a record is kept and after UiDestroy.
const MainLoginRecord* UiGetLoginRecord()
{
    return s_loginRecordKept ? LoginRecord() : nullptr;
}

// The source must hold at least LOGIN_RECORD_BYTES bytes. The record is copied, so the caller's
// block is not needed afterwards.
void UiKeepLoginRecord(const void* loginRecord)
{
    MemCopy(s_loginRecord, loginRecord, LOGIN_RECORD_BYTES);
    s_loginRecordKept = true;
}

// Wipes two fields and leaves the rest readable for UiGetLoginRecord; the whole record goes in
// UiDestroy.
void UiWipeLoginSecrets()
{
    MainLoginRecord* record = LoginRecord();
    MemWipe(record->password, sizeof(record->password));
    MemWipe(record->securityCharacterName, sizeof(record->securityCharacterName));
}

// Brings the interface up in dependent steps: context and log-in record, device, frame system,
// services and language, then the saved preferences. UiDestroy does nothing until s_initialized is
// set, so the two failure paths close the device and the context themselves.
bool UiInitialize(LogQueueReader** startupLog, const void* loginRecord)
{
    (void)startupLog;
    UiContextCreate();
    UiKeepLoginRecord(loginRecord);
    const MainLoginRecord& record = *LoginRecord();
    HGrDevice device = nullptr;
    // Modifier keys noted in the record ask for the safe start at 800 by 600.
    if (!UiCreateDevice(&device, record.modifierKeys != 0)) {
        if (device) {
            // A device without a mode that validates: the game cannot show.
            s_initError = ConstTxtEmbGet(UI_TEXT_NO_DEVICE);
            HandleClose(device);
            UiContextDestroy();
            return false;
        }
        // Without a display at all the program runs on (tests, machines
        // without a screen): the start-up goes on without a window.
        LogMsg(1, "UI: no display device; running without a window");
    } else if (!UiStartFrames(device)) {
        HandleClose(device);
        UiContextDestroy();
        return false;
    }
    // The services are told whether there are frames to serve.
    UiConnectServices(s_frameSystem);
    // The language is settled before the text files are registered.
    UiLanguageChooseAtStart();
    UiLanguageRegisterTextFiles();
    if (s_frameSystem)
        FrameSetUiScale(int32_t(PrefGetEnum(PREF_ENUM_UI_SCALE)));
    SndSetWindow(device ? GrDeviceGetWindow(device) : nullptr);
    if (s_frameSystem)
        UiApplyInputPrefs();
    UiApplySubsystemPrefs(record, device);
    if (s_frameSystem)
        UiRegisterFrameContent();
    // The frame system draws with this handle: it is closed after the frame
    // system at shut-down.
    s_device = device;
    s_initialized = true;
    LogMsg(0, "UI: initialised");
    return true;
}

const char* UiGetInitError()
{
    return s_initError;
}

bool UiIsInitialized()
{
    return s_initialized;
}

void UiCreateRoot()
{
    // The game controls read the player's preference flags from here on.
    UiSetPrefFlagFunc(PrefGetFlag);
    // The skill controls read the client's agents, heroes and items; the
    // item slots the item client; the district selector the district
    // counts, the mission and log-in clients; mission pictures come from
    // the downloader.
    UiSkillInstallClientEnv();
    UiItemImageInstallClientEnv();
    UiCtlDistrictUseClient();
    UiMissionImageUseDownloader();
    MapViewUseAgentFootprints();
    // The account screens, whichever way the linker arranged their file.
    ActRegisterScreens();
    DlgOptionsRegister();
    // The root comes last, after the sources its controls read and the screens have been set up.
    // Without a frame system the rest is still installed.
    if (s_frameSystem)
        UiRootCreate();
    LogMsg(0, "UI: root created");
}

// Takes things down by the flags the start has set, so it also suits a run without a display.
// After a start that failed it returns at once.
void UiDestroy()
{
    if (!s_initialized)
        return;
    // The icon sheet is dropped while the frame system still runs.
    if (s_frameSystem)
        CtlTextMlSetIconSheet(nullptr, GrDims{0, 0}, GrPos{0, 0}, GrDims{0, 0}, FramePoint{0, 0});
    if (s_deviceReady) {
        EventClearHandler(EVENT_DEVICE_LOST, OnDriverError);
        s_deviceReady = false;
    }
    SndSetWindow(nullptr);
    // Post-processing and impostors end before the device handle is given up further down.
    if (PostProcIsInitialized())
        PostProcShutdown();
    if (s_impostors) {
        ImpostorShutdown();
        s_impostors = false;
    }
    if (s_frameSystem) {
        // Cut first, or a preference change during or after the shutdown would still call into the
        // frame system.
        PrefSetFrameProcs(nullptr);
        FrameShutdown();
        s_frameSystem = false;
    }
    UiCtlRelease(&s_device);
    UiDisconnectServices();
    UiLanguageShutdown();
    UiContextDestroy();
    // Covers the whole buffer, not just the fields UiWipeLoginSecrets clears.
    MemWipe(s_loginRecord, sizeof(s_loginRecord));
    s_loginRecordKept = false;
    s_initialized = false;
    UiSetPrefFlagFunc(nullptr);
    LogMsg(0, "UI: destroyed");
}

// Works out the cap in three steps: the requested rate (400 if 0) is lowered by the option or the
// limit preference, held between 15 and 400, and then dropped if the device's sync already does
// the job. A request of 10 without other limits gives 15.
unsigned UiComputeFrameRate(unsigned requested, unsigned fpsOption, unsigned fpsLimit,
                            unsigned refresh, bool deviceSyncs)
{
    unsigned rate = requested ? requested : 400;
    bool clamp = true;
    // An option given at the start replaces the limit preference altogether: option 100 with limit
    // 1 gives 100, not 30.
    if (fpsOption) {
        rate = rate < fpsOption ? rate : fpsOption;
    } else {
        switch (fpsLimit) {
            case 1:
            case 2: {
                const unsigned limit = fpsLimit == 1 ? 30 : 60;
                // A rate below the limit is left to the clamp, so a request of 10 under limit 2
                // still ends at 15.
                if (rate >= limit) {
                    rate = limit;
                    clamp = false;
                }
                break;
            }
            case 3:
                // Limit 3 follows the display: an open request at 75 Hz gives 75.
                rate = rate < refresh ? rate : refresh;
                break;
            default:
                break;
        }
    }
    if (clamp) {
        // A rate of 0, as a refresh of 0 would give, becomes 400 and not 15.
        if (!rate || rate > 400)
            rate = 400;
        else if (rate < 15)
            rate = 15;
    }
    // With sync on, a cap at or above the refresh rate is answered as 0: 400 on a synced 60 Hz
    // display gives 0, while 30 stays 30.
    if (deviceSyncs && rate >= refresh)
        rate = 0;
    return rate;
}

void UiSetFrameRate(unsigned requested)
{
    // Stands in when there is no device or it reports a rate of 0.
    unsigned refresh = 60;
    bool syncs = false;
    if (GrDeviceExists()) {
        if (const uint32_t rate = GrDeviceGetMetric(nullptr, GR_METRIC_DISPLAY_REFRESH_RATE))
            refresh = rate;
        syncs = GrDeviceGetMetric(nullptr, GR_METRIC_VERTICAL_SYNC) != 0;
    }
    // The limit preference is read once the UI is initialised; until then it counts as 0, no
    // limit.
    EventSetFrameRate(UiComputeFrameRate(requested, ParamGetValue(PARAM_VALUE_FPS),
                                         s_initialized ? PrefGetEnum(PREF_ENUM_FPS_LIMIT) : 0,
                                         refresh, syncs));
}

// Passes the question to the module that owns the preference's value pairs. For any other
// preference the table is null, the count 0 and the answer false.
bool UiPrefGetMapping(unsigned pref, const PrefMapping** table, unsigned* count)
{
    switch (pref) {
        case PREF_VALUE_AUTO_TOURN_PARTY_SORT:
            // The tournament window's parties view owns its sort mode's pairs.
            return GmPrefGetValueMap(pref, table, count);
        case PREF_VALUE_SKILL_LIST_FILTER_RARITY:
        case PREF_VALUE_SKILL_LIST_SORT_METHOD:
        case PREF_VALUE_SKILL_LIST_VIEW_MODE:
            // The skill lists own the value pairs of their three preferences.
            return SkillListPrefEnumValues(pref, table, count);
        default:
            *table = nullptr;
            *count = 0;
            return false;
    }
}
