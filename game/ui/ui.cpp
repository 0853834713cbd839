// The UI root's start and end. Until the screens exist the UI keeps the
// log-in record it is given, opens the display device and shows an empty
// screen on it each frame, answers the frame-rate cap from the preferences
// and supplies the tables of the mapped preference values.
#include "game/ui/ui.h"

#include <set>
#include <tuple>

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlproduct.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "game/param/param.h"
#include "game/ui/uiservices.h"

namespace {

const unsigned LOGIN_RECORD_BYTES = 1140;

uint8_t s_loginRecord[LOGIN_RECORD_BYTES];
bool s_initialized;
bool s_rootCreated;
bool s_deviceReady;
unsigned s_refreshRate = 60;

// The log-in record's safe-start word (Alt, Control and Shift held at start).
const unsigned LOGIN_SAFE_START_OFFSET = 12 + 256 * 2;

void SetBothModes(HGrDevice device, unsigned metric, uint32_t value)
{
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, metric, value);
}

void SetFullScreen(HGrDevice device, uint32_t width, uint32_t height, uint32_t bits,
                   uint32_t refresh)
{
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, bits);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
}

// The colour of the screen until the screens draw on it.
const uint32_t SCREEN_COLOR = 0xFF1C2838;

void RenderFrame(const EventHdr*, const void*)
{
    if (!GrDeviceExists() || !GrDeviceValidate(nullptr))
        return;
    GrDeviceClear(nullptr, 1 | 2, &SCREEN_COLOR);
    GrDevicePresent(nullptr);
}

bool ValidateIn(HGrDevice device, unsigned mode)
{
    GrDeviceSetMode(device, mode);
    return GrDeviceValidate(device);
}

// Stored codes of the mapped values: the sort and view choices of the
// tournament and skill list windows.
const PrefMapping s_partySort[] = {{0, 0}, {1, 1}, {2, 2}};
const PrefMapping s_rarity[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
const PrefMapping s_sortMethod[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
const PrefMapping s_viewMode[] = {{0, 0}, {1, 1}, {2, 2}};

} // namespace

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
    for (unsigned i = 0; GrDeviceEnumModes(interfaceId, 0, i, &width, &height, &bits, &refresh);
         ++i)
        modes.insert({width, height, bits, refresh});
    width = PrefGetValue(PREF_VALUE_SCREEN_SIZE_X);
    height = PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y);
    refresh = PrefGetValue(PREF_VALUE_REFRESH);
    const auto row = modes.lower_bound({width, height, 24, 0});
    const bool rowFound = row != modes.end() && std::get<0>(*row) == width &&
                          std::get<1>(*row) == height && std::get<2>(*row) == 24;
    if (!rowFound || safeStart) {
        width = 800;
        height = 600;
        refresh = 0;
    } else if (!modes.count({width, height, 24, refresh})) {
        refresh = 0;
    }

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

    if (ParamGetFlag(PARAM_FLAG_MCE) ||
        (!PrefGetFlag(PREF_FLAG_WINDOWED) && !ParamGetFlag(PARAM_FLAG_WINDOWED))) {
        if (ValidateIn(device, GR_MODE_FULLSCREEN))
            return true;
    } else {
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
    if (ValidateIn(device, GR_MODE_FULLSCREEN))
        return true;
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
    if (GrDeviceValidate(device))
        return true;
    static const uint32_t s_fallbacks[][3] = {
        {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16}};
    for (const auto& mode : s_fallbacks) {
        SetFullScreen(device, mode[0], mode[1], mode[2], 0);
        if (GrDeviceValidate(device))
            return true;
    }
    return false;
}

bool UiInitialize(LogQueueReader** startupLog, const void* loginRecord)
{
    (void)startupLog;
    MemCopy(s_loginRecord, loginRecord, LOGIN_RECORD_BYTES);
    uint32_t safeStart = 0;
    MemCopy(&safeStart, s_loginRecord + LOGIN_SAFE_START_OFFSET, sizeof(safeStart));
    HGrDevice device = nullptr;
    if (UiCreateDevice(&device, safeStart != 0)) {
        GrDeviceSetDefault(device);
        // The event layer holds the device until the interactive context
        // ends.
        EventSetGrDevice(device);
        EventSetExitCallback(EventReleaseGrDevice);
        EventSetHandler(EVENT_FRAME, RenderFrame, 0);
        s_deviceReady = true;
        if (const uint32_t rate = GrDeviceGetMetric(device, GR_METRIC_DISPLAY_REFRESH_RATE))
            s_refreshRate = rate;
        LogMsg(0, "UI: display device ready (%ux%u)", GrDeviceGetMetric(device, GR_METRIC_WIDTH),
               GrDeviceGetMetric(device, GR_METRIC_HEIGHT));
    } else {
        // Until the screens exist the program runs on without a display
        // (tests, machines without a screen): the start-up goes on.
        LogMsg(1, "UI: no display device; running without a window");
    }
    if (device)
        HandleClose(device);
    s_initialized = true;
    LogMsg(0, "UI: initialised");
    return true;
}

const char* UiGetInitError()
{
    return "";
}

bool UiIsInitialized()
{
    return s_initialized;
}

void UiCreateRoot()
{
    // The game controls read the player's preference flags from here on.
    UiSetPrefFlagFunc(PrefGetFlag);
    s_rootCreated = true;
    LogMsg(0, "UI: root created");
}

void UiDestroy()
{
    if (!s_initialized)
        return;
    if (s_deviceReady) {
        EventClearHandler(EVENT_FRAME, RenderFrame);
        s_deviceReady = false;
    }
    MemZero(s_loginRecord, sizeof(s_loginRecord));
    s_initialized = false;
    s_rootCreated = false;
    UiSetPrefFlagFunc(nullptr);
    LogMsg(0, "UI: destroyed");
}

void UiSetFrameRateCap(unsigned rate)
{
    if (!rate)
        rate = 400;
    if (const uint32_t fps = ParamGetValue(PARAM_VALUE_FPS)) {
        if (fps < rate)
            rate = fps;
    } else if (s_initialized) {
        switch (PrefGetEnum(PREF_ENUM_FPS_LIMIT)) {
            case 1:
                rate = rate < 30 ? rate : 30;
                break;
            case 2:
                rate = rate < 60 ? rate : 60;
                break;
            case 3:
                rate = rate < s_refreshRate ? rate : s_refreshRate;
                break;
            default:
                break;
        }
    }
    if (rate < 15)
        rate = 15;
    if (rate > 400)
        rate = 400;
    if (s_initialized && rate >= s_refreshRate && PrefGetFlag(PREF_FLAG_VERTICAL_SYNC))
        rate = 0;
    EventSetFrameRate(rate);
}

bool UiPrefGetMapping(unsigned pref, const PrefMapping** table, unsigned* count)
{
    switch (pref) {
        case PREF_VALUE_AUTO_TOURN_PARTY_SORT:
            *table = s_partySort;
            *count = arrsize(s_partySort);
            return true;
        case PREF_VALUE_SKILL_LIST_FILTER_RARITY:
            *table = s_rarity;
            *count = arrsize(s_rarity);
            return true;
        case PREF_VALUE_SKILL_LIST_SORT_METHOD:
            *table = s_sortMethod;
            *count = arrsize(s_sortMethod);
            return true;
        case PREF_VALUE_SKILL_LIST_VIEW_MODE:
            *table = s_viewMode;
            *count = arrsize(s_viewMode);
            return true;
        default:
            *table = nullptr;
            *count = 0;
            return false;
    }
}
