// Device contexts' windows and devices: creation, the mode update that
// applies the layer's metrics, device creation and reset, loss and recovery,
// destruction, and the device window's procedure.
#include <cmath>

#include "base/os/win32/osfpu.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// True while a mode update or a device's destruction runs. It catches nested updates, and it tells
// the window procedure that moves and sizes come from this code rather than from the player.
bool s_updating;
// Counts the contexts whose mode is not hidden. Whoever changes devMode to or from hidden must
// adjust it, because the window procedure posts the quit message when it reaches zero.
int s_windowCount;

const uint32_t GAMMA_NO_CALIBRATION = 0;
// For a key-menu command, lParam holds the character pressed together with Alt.
const uintptr_t KEY_ENTER = 13;

// For paths that cannot go on without a window layer. Window creation and device destruction ask
// for the layer directly, since they may run when there is none.
ID3d9WindowSystem* Windows()
{
    ID3d9WindowSystem* windows = D3d9GetWindowSystem();
    ASSERT_MSG(windows, "windows");
    return windows;
}

uint32_t GetMetricOr(DxContext* context, unsigned metric, uint32_t fallback)
{
    uint32_t value;
    return IDxDeviceGetMetric(context, metric, &value) ? value : fallback;
}

// Writes to the metric set of the current devMode, so a mode change has to be stored in the
// context first. The window procedure passes dirty as true for changes made from outside; values
// the back end has applied itself go in as false.
void SetMetric(DxContext* context, unsigned metric, uint32_t value, bool dirty)
{
    DxCallbacks().deviceSetMetric(context->deviceIndex, context->devMode, metric, value, dirty);
}

// Formats with eight bits per colour channel. They decide the default colour depth in full screen
// and whether dithering is needed.
bool IsWideFormat(uint32_t format)
{
    return format == D3D9_FMT_R8G8B8 || format == D3D9_FMT_A8R8G8B8 || format == D3D9_FMT_X8R8G8B8;
}

// Needs the adapter already copied into the context, since window creation calls this from within
// its create message.
void QueryDesktopMode(DxContext* context)
{
    ID3d9* d3d = IDxBindGetDirect3D();
    ASSERT_MSG(d3d, "d3d");
    D3d9DisplayMode mode = {};
    D3d9Result result = d3d->GetAdapterDisplayMode(context->adapter.ordinal, &mode);
    // A lost device is no reason to stop: a 1024 by 768 desktop with refresh rate 0 stands in
    // until the next query.
    if (result == D3D9_ERR_DEVICE_LOST)
        mode = {1024, 768, 0, D3D9_FMT_X8R8G8B8};
    else
        DX_CHECK(result);
    context->desktopMode = {mode.width, mode.height, mode.refreshRate, mode.format};
    Windows()->GetWorkArea(&context->workArea);
    SetMetric(context, GR_METRIC_DISPLAY_REFRESH_RATE, mode.refreshRate, false);
}

// The create message reaches the window procedure before the layer's call returns, so devWindow is
// still null while that message is handled. On failure the cursor stays with the context, and
// device destruction frees it.
bool CreateDeviceWindow(DxContext* context)
{
    // Without a window layer there is no device window to create.
    ID3d9WindowSystem* windows = D3d9GetWindowSystem();
    if (!windows)
        return false;
    context->cursor = windows->CreateTransparentCursor();
    windows->GetWorkArea(&context->workArea);
    windows->ImeInit();
    const char* title = DxCallbacks().deviceGetTitle(context->deviceIndex);
    D3d9Window window = windows->CreateDeviceWindow(
        title, D3D9_WS_OVERLAPPEDWINDOW, context->workArea, IDxDeviceWindowProc, context);
    if (!window)
        return false;
    context->devWindow = window;
    windows->ImeAttachWindow(window);
    D3d9Rect client, outer;
    windows->GetClientScreenRect(window, &client);
    windows->GetWindowRect(window, &outer);
    // The margins turn a client rectangle into a window rectangle later. With the outer corner at
    // (100, 100) and the client corner at (108, 130), left is 8 and top is 30.
    context->frameMargins = {client.left - outer.left, client.top - outer.top,
                             outer.right - client.right, outer.bottom - client.bottom};
    return true;
}

// Works out the client rectangle on the screen from mode, metrics and monitor, then stores it in
// backBufferRect and in the metrics. A reset takes its back buffer size from that rectangle, so
// this must run first.
void Placement(DxContext* context, uint32_t flags)
{
    ID3d9WindowSystem* windows = Windows();
    int32_t width = 256, height = 256, x = 0, y = 0;
    uint32_t value;
    if (context->devMode == GR_MODE_WINDOWED) {
        D3d9Rect client;
        windows->GetClientScreenRect(context->devWindow, &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
        x = int32_t(GetMetricOr(context, GR_METRIC_WINDOW_X, 0));
        y = int32_t(GetMetricOr(context, GR_METRIC_WINDOW_Y, 0));
    } else if (context->devMode == GR_MODE_FULLSCREEN) {
        width = int32_t(context->desktopMode.width);
        height = int32_t(context->desktopMode.height);
    }
    // Metrics set by the layer override the mode's defaults, which are the present client size in
    // a window and the desktop size in full screen.
    if (IDxDeviceGetMetric(context, GR_METRIC_WIDTH, &value))
        width = int32_t(value);
    if (IDxDeviceGetMetric(context, GR_METRIC_HEIGHT, &value))
        height = int32_t(value);

    context->monitor = windows->MonitorFromWindow(context->devWindow);
    if (context->devMode == GR_MODE_WINDOWED) {
        D3d9Rect monitorRect, work;
        // Without monitor data, the desktop at origin zero and the saved work area take its place.
        if (!context->monitor || !windows->GetMonitorInfo(context->monitor, &monitorRect, &work)) {
            monitorRect = {0, 0, int32_t(context->desktopMode.width),
                           int32_t(context->desktopMode.height)};
            work = context->workArea;
        }
        uint32_t fit = GetMetricOr(context, GR_METRIC_BORDERLESS, 0);
        // A value of 1 fills the work area and 2 the whole monitor; both discard the position and
        // size found so far.
        if (fit == 1 || fit == 2) {
            const D3d9Rect& area = fit == 1 ? work : monitorRect;
            x = area.left;
            y = area.top;
            width = area.right - area.left;
            height = area.bottom - area.top;
        } else {
            bool parent = DxCallbacks().deviceGetParentWindow(context->deviceIndex) != nullptr;
            // A window inside a parent gets no caption, so no room is kept above it.
            int32_t top = parent ? 0 : context->frameMargins.top;
            int32_t savedWidth = context->workArea.right - context->workArea.left;
            int32_t workWidth = work.right - work.left;
            // The wider of the saved and the present work area is the limit. If the saved one is
            // 1920 wide and this monitor's is 1280, a width of 1600 is kept.
            int32_t maxWidth = savedWidth > workWidth ? savedWidth : workWidth;
            if (width > maxWidth)
                width = maxWidth;
            if (height > work.bottom - work.top - top)
                height = work.bottom - work.top - top;
            // This flag ignores the stored position and puts the window in the corner of the work
            // area, with the caption still visible above the client area.
            if (flags & 0x80000) {
                x = work.left;
                y = work.top + top;
            } else {
                if (context->monitor) {
                    // Lets the window hang off either side but keeps a strip as wide as the
                    // caption is high. For a work area from 0 to 1920, a top margin of 30 and a
                    // width of 800, x may run from -770 to 1890.
                    int32_t low = work.left + top - width, high = work.right - top;
                    x = x < low ? low : x > high ? high : x;
                }
                // The lower bound keeps the caption from sliding above the work area; the upper
                // one lets just the caption show at the bottom.
                int32_t low = work.top + top, high = work.bottom;
                y = y < low ? low : y > high ? high : y;
            }
        }
    }
    context->backBufferRect = {x, y, x + width, y + height};
    SetMetric(context, GR_METRIC_WINDOW_X, uint32_t(x), false);
    SetMetric(context, GR_METRIC_WINDOW_Y, uint32_t(y), false);
    SetMetric(context, GR_METRIC_WIDTH, uint32_t(width), false);
    SetMetric(context, GR_METRIC_HEIGHT, uint32_t(height), false);
}

// Reads the metrics rather than backBufferRect, because after a reset the mode update has replaced
// width and height with those of the real back buffer.
void MoveWindow(DxContext* context)
{
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    int32_t x = int32_t(GetMetricOr(context, GR_METRIC_WINDOW_X, 0));
    int32_t y = int32_t(GetMetricOr(context, GR_METRIC_WINDOW_Y, 0));
    int32_t width = int32_t(GetMetricOr(context, GR_METRIC_WIDTH, 0));
    int32_t height = int32_t(GetMetricOr(context, GR_METRIC_HEIGHT, 0));
    bool parent = DxCallbacks().deviceGetParentWindow(context->deviceIndex) != nullptr;
    uint32_t fit = GetMetricOr(context, GR_METRIC_BORDERLESS, 0);
    ID3d9WindowSystem* windows = Windows();
    // A full-screen window is not moved, only told its size, with width in the low word and height
    // in the high word: 1920 by 1080 becomes 0x04380780. The maximized code makes the window
    // procedure leave the size metrics alone.
    if (context->devMode == GR_MODE_FULLSCREEN) {
        ASSERT_MSG(!x, "!x");
        ASSERT_MSG(!y, "!y");
        windows->SendMessage(context->devWindow, D3D9_WM_SIZE, D3D9_SIZE_MAXIMIZED,
                             intptr_t(uint32_t(width & 0xFFFF) | uint32_t(height & 0xFFFF) << 16));
        return;
    }
    // Only a window with a frame needs the margins. With margins of 8, 30, 8 and 8, a client area
    // of 800 by 600 at (100, 130) becomes a window of 816 by 638 at (92, 100).
    if (!parent && !fit) {
        const D3d9Rect& m = context->frameMargins;
        x -= m.left;
        y -= m.top;
        width += m.left + m.right;
        height += m.top + m.bottom;
    }
    windows->MoveWindow(context->devWindow, x, y, width, height);
}

// Leaves the ramp untouched if the adapter lacks the capability or the layer has set no gamma. The
// device must exist.
void ApplyGamma(DxContext* context)
{
    uint32_t gamma;
    if (!(context->adapter.devCaps & DX_CAPS_GAMMA) ||
        !IDxDeviceGetMetric(context, GR_METRIC_GAMMA, &gamma))
        return;
    D3d9GammaRamp ramp, current;
    IDxDeviceComputeGammaRamp(gamma, &ramp);
    context->device->GetGammaRamp(0, &current);
    // An equal ramp is not applied by some drivers: make it differ.
    if (!MemCmp(&ramp, &current, sizeof(ramp))) {
        // Flipping the lowest bit of the brightest entry, 65535 to 65534, is enough to count as a
        // change and too small to see.
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, GAMMA_NO_CALIBRATION, &ramp);
}

// The stencil bit is added only in the reported value. It depends on the depth format the last
// reset obtained, so it is not kept in the adapter's own bits.
void StoreCapsMetric(DxContext* context)
{
    uint32_t caps = context->adapter.devCaps | (context->stencilPresent ? DX_CAPS_STENCIL : 0);
    SetMetric(context, GR_METRIC_CAPS, caps, false);
}

// An exception from the driver counts as a failed attempt, so that the caller can go on to its
// next choice. The context's device is written on success only.
bool TryCreate(ID3d9* d3d, DxContext* context, uint32_t flags, D3d9PresentParams* params)
{
    ID3d9Device* device = nullptr;
    D3d9Result result;
    try {
        result = d3d->CreateDevice(context->adapter.ordinal, context->adapter.deviceType,
                                   context->devWindow, flags, params, &device);
    } catch (...) {
        return false;
    }
    if (D3d9Failed(result) || !device)
        return false;
    context->device = device;
    return true;
}

// Tries the most demanding configuration first: a pure device, then the same vertex processing
// without that flag, then software processing. An adapter that is not a hardware device goes
// straight to the last one.
bool CreateDevice(DxContext* context, D3d9PresentParams* params)
{
    ID3d9* d3d = IDxBindGetDirect3D();
    ASSERT_MSG(d3d, "d3d");
    // Software processing is chosen when the compatibility flag asks for it or the adapter lacks
    // vertex shader 1.1.
    bool software = (context->adapter.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
                    !(context->adapter.devCaps & DX_CAPS_VS_11);
    uint32_t processing =
        software ? D3D9_CREATE_SOFTWARE_VERTEXPROCESSING : D3D9_CREATE_HARDWARE_VERTEXPROCESSING;
    if (context->adapter.deviceType == D3D9_DEVTYPE_HAL) {
        if (TryCreate(d3d, context, processing | D3D9_CREATE_PUREDEVICE, params) ||
            TryCreate(d3d, context, processing, params)) {
            context->softwareVertexProcessing = software;
            return true;
        }
    }
    if (TryCreate(d3d, context, D3D9_CREATE_SOFTWARE_VERTEXPROCESSING, params)) {
        context->softwareVertexProcessing = 1;
        return true;
    }
    return false;
}

// These values describe the adapter and do not depend on the mode, so they go into all modes'
// metric sets, and only when a device is first created.
void StoreDeviceMetrics(DxContext* context)
{
    const DxAdapterInfo& a = context->adapter;
    IDxDeviceSetMetricAllModes(context, GR_METRIC_DEVICE_ID, a.deviceId);
    IDxDeviceSetMetricAllModes(context, GR_METRIC_VENDOR_ID, a.vendorId);
    IDxDeviceSetMetricAllModes(context, GR_METRIC_VERTEX_LEVEL, a.classValues[0]);
    IDxDeviceSetMetricAllModes(context, GR_METRIC_PIXEL_LEVEL, a.classValues[1]);
    IDxDeviceSetMetricAllModes(context, GR_METRIC_VIDEO_MEMORY, a.videoMemory);
}

// The mode travels through the layer: it is stored there, and the update reads it back. After a
// failure the layer still holds the refused mode, so the caller has to switch back.
bool SwitchMode(DxContext* context, unsigned mode)
{
    DxCallbacks().deviceSetMode(context->deviceIndex, mode, false);
    return IDxDeviceModeUpdate(context, DX_UPDATE_BACK_END);
}

intptr_t SysCommand(DxContext* context, uintptr_t command, intptr_t lParam)
{
    ID3d9WindowSystem* windows = Windows();
    unsigned old = context->devMode;
    if (command == D3D9_SC_MAXIMIZE) {
        // A minimised window is restored first, because the mode update skips reconfiguration
        // while it is iconic.
        if (windows->IsIconic(context->devWindow))
            windows->ShowWindow(context->devWindow, true);
        if (!SwitchMode(context, GR_MODE_FULLSCREEN))
            SwitchMode(context, old);
        return 0;
    }
    // The key menu: no system menu; Alt+Enter toggles full screen.
    if (lParam != intptr_t(KEY_ENTER) || (old != GR_MODE_FULLSCREEN && old != GR_MODE_WINDOWED))
        return 0;
    unsigned other = old == GR_MODE_FULLSCREEN ? GR_MODE_WINDOWED : GR_MODE_FULLSCREEN;
    if (SwitchMode(context, other))
        return 0;
    if (other == GR_MODE_FULLSCREEN) {
        // The monitor may refuse the refresh rate: retry with its default.
        uint32_t refresh = 0;
        bool hadRefresh = false;
        {
            uint32_t value;
            unsigned mode;
            // Reading a metric takes no mode argument, so the value belongs to the full-screen set
            // only if the layer is in that mode now. Otherwise there is nothing to restore later.
            if (DxCallbacks().deviceGetMode(context->deviceIndex, &mode) && mode == other &&
                DxCallbacks().deviceGetMetric(context->deviceIndex, GR_METRIC_REFRESH_RATE,
                                              &value)) {
                refresh = value;
                hadRefresh = true;
            }
        }
        DxCallbacks().deviceSetMetric(context->deviceIndex, GR_MODE_FULLSCREEN,
                                      GR_METRIC_REFRESH_RATE, 0, false);
        // The layer still holds full-screen mode from the first attempt, so an update alone is
        // enough. If it succeeds, the refresh rate stays at zero.
        if (IDxDeviceModeUpdate(context, DX_UPDATE_BACK_END))
            return 0;
        if (hadRefresh)
            DxCallbacks().deviceSetMetric(context->deviceIndex, GR_MODE_FULLSCREEN,
                                          GR_METRIC_REFRESH_RATE, refresh, false);
    }
    // Both attempts failed, so the previous mode is stored and applied again.
    SwitchMode(context, old);
    return 0;
}

intptr_t WindowProc(D3d9Window window, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    ID3d9WindowSystem* windows = Windows();
    // The window layer passes the context itself in lParam. Binding it to the window here is what
    // lets later messages find it.
    if (msg == D3D9_WM_CREATE) {
        auto* created = static_cast<DxContext*>(reinterpret_cast<void*>(lParam));
        windows->SetUserData(window, created);
        QueryDesktopMode(created);
        return windows->DefWindowProc(window, msg, wParam, lParam);
    }
    auto* context = static_cast<DxContext*>(windows->GetUserData(window));
    bool handled = false;
    intptr_t result = 0;
    // Input sees the message first, but the switch below still runs when input has handled it.
    // Hidden windows take no input.
    if (context && context->devMode != GR_MODE_HIDDEN)
        handled = windows->InputHandleMsg(window, msg, wParam, lParam) != 0;
    if (!context)
        return windows->DefWindowProc(window, msg, wParam, lParam);

    switch (msg) {
        case D3D9_WM_DESTROY:
            // A hidden context is not in the window count. Marking it hidden here keeps the count
            // and the mode in step.
            if (context->devMode != GR_MODE_HIDDEN) {
                context->devMode = GR_MODE_HIDDEN;
                if (!--s_windowCount) {
                    windows->SetNormalPriority();
                    windows->PostQuitMessage();
                }
            }
            windows->ImeRestoreContext(window);
            // Messages that arrive after this one find no context and get the default handling.
            windows->SetUserData(window, nullptr);
            // The functions that destroy the window assert that this pointer is null afterwards.
            context->devWindow = nullptr;
            context->monitor = nullptr;
            windows->ClipCursor(nullptr);
            break;
        case D3D9_WM_MOVE:
            // Moves made by a mode update are already in the metrics, and a minimised window's
            // position is not one to remember.
            if (!s_updating && !windows->IsIconic(window)) {
                // The coordinates are signed 16-bit halves. A window 10 pixels left of the origin
                // sends 0xFFF6, which would read as 65526 without the cast.
                SetMetric(context, GR_METRIC_WINDOW_X, uint32_t(int32_t(int16_t(lParam & 0xFFFF))),
                          true);
                SetMetric(context, GR_METRIC_WINDOW_Y,
                          uint32_t(int32_t(int16_t((lParam >> 16) & 0xFFFF))), true);
                if (context->devMode == GR_MODE_WINDOWED &&
                    windows->MonitorFromWindow(window) != context->monitor) {
                    // Another monitor: force a reconfiguration.
                    SetMetric(context, GR_METRIC_WIDTH, GetMetricOr(context, GR_METRIC_WIDTH, 0),
                              true);
                }
            }
            break;
        case D3D9_WM_SIZE:
            // A minimised window has no useful size, and the maximized code is the one this back
            // end sends itself for full screen.
            if (wParam != D3D9_SIZE_MINIMIZED && wParam != D3D9_SIZE_MAXIMIZED && !s_updating) {
                SetMetric(context, GR_METRIC_WIDTH, uint32_t(lParam & 0xFFFF), true);
                SetMetric(context, GR_METRIC_HEIGHT, uint32_t((lParam >> 16) & 0xFFFF), true);
            }
            break;
        case D3D9_WM_ERASEBKGND:
            handled = true;
            // Reporting the background as erased keeps the system from painting over the rendered
            // picture.
            result = 1;
            break;
        case D3D9_WM_ACTIVATEAPP:
            // The system's sticky-keys setting is left as the player chose it.
            if (wParam && context->devMode == GR_MODE_FULLSCREEN) {
                // The pointer is confined to the picture while the application is active in full
                // screen, and released as soon as it is not.
                D3d9Rect client;
                windows->GetClientScreenRect(window, &client);
                windows->ClipCursor(&client);
            } else {
                windows->ClipCursor(nullptr);
            }
            break;
        case D3D9_WM_SETCURSOR:
            if (context->adapter.compatFlags & COMPAT_SWALLOW_SETCURSOR)
                handled = true;
            break;
        case D3D9_WM_DISPLAYCHANGE:
            if (context->devMode == GR_MODE_WINDOWED) {
                // A nested mode update would trip the assertion, so the flags are left for the
                // next one to pick up. Bit 0x2000 among them is in the masks for the cursor, clip
                // planes, gamma and viewport.
                if (s_updating)
                    context->pendingFlags = 0x2005;
                else
                    IDxDeviceModeUpdate(context, 0x2005);
            } else if (context->devMode == GR_MODE_FULLSCREEN) {
                QueryDesktopMode(context);
            }
            break;
        case D3D9_WM_NCHITTEST:
            // With the whole window reported as client area, the system finds no border or caption
            // to drag.
            if (context->devMode == GR_MODE_FULLSCREEN) {
                handled = true;
                result = D3D9_HT_CLIENT;
            }
            break;
        case D3D9_WM_SYSCOMMAND:
            if (wParam == D3D9_SC_MAXIMIZE || wParam == D3D9_SC_KEYMENU) {
                handled = true;
                result = SysCommand(context, wParam, lParam);
            }
            break;
        // Taking the message keeps the default procedure from destroying the window; that is left
        // to the destroy records.
        case D3D9_WM_CLOSE:
            handled = true;
            break;
        case D3D9_WM_CHAR:
            // Tab steps to the next graph, Shift+Tab to the previous one.
            if (wParam == '\t' && context->perfHud)
                IDxPerfHudSelect(context->perfHud, windows->IsShiftHeld());
            break;
        case D3D9_WM_SYSCHAR:
            if (context->perfHud)
                IDxPerfHudToggle(context->perfHud, unsigned(wParam));
            if (wParam == 't' && DxCallbacks().report)
                DxCallbacks().report("Alt+T");
            break;
        case D3D9_WM_MOUSEMOVE:
            if (context->cursor)
                windows->SetCursor(context->cursor);
            break;
        default:
            break;
    }
    if (handled)
        return result;
    return windows->DefWindowProc(window, msg, wParam, lParam);
}

} // namespace

bool IDx9::IDxDeviceGetMetric(DxContext* context, unsigned metric, uint32_t* value)
{
    return DxCallbacks().deviceGetMetric(context->deviceIndex, metric, value);
}

// Metrics are kept per mode, so one value has to be written once for each.
void IDx9::IDxDeviceSetMetricAllModes(DxContext* context, unsigned metric, uint32_t value)
{
    for (unsigned mode = 0; mode < GR_MODES; ++mode)
        DxCallbacks().deviceSetMetric(context->deviceIndex, mode, metric, value, false);
}

int IDx9::IDxDeviceWindowCount()
{
    return s_windowCount;
}

bool IDx9::IDxDeviceIsUpdating()
{
    return s_updating;
}

// While this is set, the dispatcher skips draw batches inside an open scene.
void IDx9::IDxDeviceRaiseInternalError(DxContext* context)
{
    context->devInternalError = 1;
}

void IDx9::IDxDeviceComputeGammaRamp(uint32_t gammaMetric, D3d9GammaRamp* ramp)
{
    // The metric is 16.16 fixed point: 65536 is gamma 1.0 and 131072 is 2.0. Zero is read as 1.0,
    // which also avoids a division by zero below.
    float gamma = gammaMetric ? float(gammaMetric) / 65536.0f : 1.0f;
    for (unsigned i = 0; i < 256; ++i) {
        // With gamma 2.0, entry 64 is the square root of 64/255 times 65535, rounded down to
        // 32831. Entry 255 is 65535 for any gamma.
        float value = std::floor(std::pow(float(i) / 255.0f, 1.0f / gamma) * 65535.0f);
        uint16_t entry = uint16_t(value < 0.0f ? 0.0f : value > 65535.0f ? 65535.0f : value);
        ramp->red[i] = ramp->green[i] = ramp->blue[i] = entry;
    }
}

// Messages can also arrive outside a command buffer, under whatever precision the caller uses.
// Saving and restoring the word lets calls nest.
intptr_t IDx9::IDxDeviceWindowProc(D3d9Window window, unsigned msg, uintptr_t wParam,
                                   intptr_t lParam)
{
    unsigned previous = OsSetFpuControlWord(OS_FPU_PRECISION_SINGLE);
    intptr_t result = WindowProc(window, msg, wParam, lParam);
    OsSetFpuControlWord(previous);
    return result;
}

// Prepares the Direct3D binding, the adapter and the window, but no device. That is made by the
// first mode update that reconfigures.
unsigned IDx9::DxCmdCreateDevice(DxContext* context, const DdiCmdCreateDevice&)
{
    // Hidden until the window exists and has been counted, so messages during its creation skip
    // input, and a failure leaves the state that device destruction asserts for a context without
    // a window.
    context->devMode = GR_MODE_HIDDEN;
    context->techniqueLevel = 3;
    if (!IDxBindAcquire())
        return DDI_RESULT_NO_DIRECT3D;
    // The layer's creation record names no adapter: devices run on the first.
    if (!IDxEnumCopyAdapter(0, &context->adapter))
        return DDI_RESULT_NO_DEVICE;
    if (!CreateDeviceWindow(context))
        return DDI_RESULT_NO_DEVICE;
    ++s_windowCount;
    context->viewport[0] = context->viewport[1] = 0.0f;
    context->viewport[2] = context->viewport[3] = 1.0f;
    context->frameNumber = 1;
    context->frustumId = DDI_INVALID_ID;
    context->cursorTexture = DDI_INVALID_ID;
    context->devRenderTarget = DDI_INVALID_ID;
    context->devMode = GR_MODE_WINDOWED;
    // Three constants make one matrix, after 53 are subtracted: 256 constants give 203 / 3 = 67
    // matrices.
    if (context->adapter.devCaps & DX_CAPS_VS_11)
        context->boneMatrixCount = (context->adapter.vsConstants - 53) / 3;
    return DDI_RESULT_OK;
}

// A call within an open scene changes nothing. On a lost device it is also the point of recovery,
// by way of a mode update that may reset the device.
unsigned IDx9::IDxDeviceBeginScene(DxContext* context)
{
    if (context->inScene)
        return DDI_RESULT_OK;
    if (context->devLost && !IDxDeviceModeUpdate(context, DX_UPDATE_BACK_END))
        return DDI_RESULT_DEVICE_LOST;
    // A minimised window postpones the reset: no scene on a device still lost.
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    if (!context->device || D3d9Failed(context->device->BeginScene()))
        return DDI_RESULT_DEVICE_LOST;
    context->inScene = 1;
    return DDI_RESULT_OK;
}

void IDx9::IDxDeviceEndScene(DxContext* context)
{
    if (!context->inScene)
        return;
    // Cleared even if the device is gone, so that a later begin starts afresh.
    context->inScene = 0;
    if (context->device)
        context->device->EndScene();
}

// Applies the layer's mode and metrics, as far as the flags ask. The order is fixed: mode,
// desktop, window style, placement, reset, window position, then the settings that need a working
// device. It returns false without a window or when the reset fails.
bool IDx9::IDxDeviceModeUpdate(DxContext* context, uint32_t flags)
{
    if (!context->devWindow)
        return false;
    // Flags left by a display change during an earlier update are merged in, then cleared so that
    // they apply once.
    flags |= context->pendingFlags;
    context->pendingFlags = 0;
    // Direct3D does not reset a device in the middle of a scene.
    IDxDeviceEndScene(context);

    ASSERT_MSG(!s_updating, "!s_updating");
    s_updating = true;
    ID3d9WindowSystem* windows = Windows();
    const DdiCallbacks& cb = DxCallbacks();
    // The context leaves the count under its old mode and joins it again under the new one, so any
    // change to or from hidden comes out right.
    if (context->devMode != GR_MODE_HIDDEN)
        --s_windowCount;
    unsigned mode = context->devMode;
    if (cb.deviceGetMode(context->deviceIndex, &mode))
        context->devMode = mode;
    if ((context->adapter.compatFlags & COMPAT_FORCE_FULLSCREEN) &&
        context->devMode == GR_MODE_WINDOWED)
        context->devMode = GR_MODE_FULLSCREEN;
    // Written back because the compatibility flag may have turned a windowed request into full
    // screen.
    cb.deviceSetMode(context->deviceIndex, context->devMode, false);
    if (context->devMode != GR_MODE_HIDDEN)
        ++s_windowCount;

    if (context->devMode == GR_MODE_WINDOWED || (flags & 0x880))
        QueryDesktopMode(context);
    if (flags & 0x10000)
        windows->SetWindowText(context->devWindow, cb.deviceGetTitle(context->deviceIndex));
    if (flags & 0x10) {
        uint32_t rate = GetMetricOr(context, GR_METRIC_MAX_FRAME_RATE, 0);
        // Milliseconds per frame, rounded down: a rate of 60 gives 16. A rate of zero means no
        // limit, and so does anything above 1000.
        context->minFramePeriod = rate ? 1000 / rate : 0;
    }

    // A minimised window is not reconfigured, so a lost device can remain lost although this
    // function returns true.
    if ((flags & DX_UPDATE_RECONFIGURE) && !windows->IsIconic(context->devWindow)) {
        ASSERT_MSG(context->devWindow, "context->devWindow");
        ASSERT_MSG(windows->IsWindow(context->devWindow), "IsWindow(context->devWindow)");
        // The new style replaces the old one completely, so the visible bit is carried over to
        // keep the window shown.
        uint32_t style = windows->IsWindowVisible(context->devWindow) ? D3D9_WS_VISIBLE : 0;
        bool topmost = false;
        void* parent = cb.deviceGetParentWindow(context->deviceIndex);
        // A parent outranks the mode: the window becomes its child, even in full screen.
        if (parent) {
            windows->SetParent(context->devWindow, parent);
            style |= D3D9_WS_CHILD;
        } else if (context->devMode == GR_MODE_FULLSCREEN) {
            style |= D3D9_WS_POPUP | D3D9_WS_SYSMENU;
            topmost = true;
        } else if (context->devMode == GR_MODE_WINDOWED) {
            if (!GetMetricOr(context, GR_METRIC_BORDERLESS, 0))
                style |= D3D9_WS_OVERLAPPEDWINDOW;
            windows->ClipCursor(nullptr);
        } else {
            style = windows->GetWindowStyle(context->devWindow);
        }
        windows->SetWindowStyle(context->devWindow, style, topmost);

        Placement(context, flags);
        bool reset = IDxDeviceReset(context);
        if (context->device) {
            ID3d9Surface* surface = nullptr;
            // The real back buffer can differ from the request, so its size is read back and
            // reported. The surface comes with a reference that has to be released.
            if (!D3d9Failed(context->device->GetBackBuffer(0, 0, &surface)) && surface) {
                surface->GetDesc(&context->backBufferDesc);
                surface->Release();
            }
            SetMetric(context, GR_METRIC_WIDTH, context->backBufferDesc.width, false);
            SetMetric(context, GR_METRIC_HEIGHT, context->backBufferDesc.height, false);
        } else {
            context->backBufferDesc.width = context->backBufferDesc.height = 0;
        }
        // The window is neither moved nor shown on failure. The update flag must be cleared on
        // this path too, or the next update would trip the assertion.
        if (!reset) {
            ASSERT_MSG(context->devLost, "context->devLost");
            s_updating = false;
            return false;
        }
        MoveWindow(context);
        windows->ShowWindow(context->devWindow, context->devMode != GR_MODE_HIDDEN);
    } else {
        // Moves and sizes the window without resetting the device.
        if (flags & 0x400) {
            Placement(context, flags);
            MoveWindow(context);
        }
        // Flags 0x1000 reload the shaders; shaders are not held yet.
    }

    if (!context->devLost && context->device) {
        if (flags & 0x2080)
            IDxFrameRebuildCursor(context);
        if (flags & 0x2082)
            IDxFrameApplyClipPlanes(context, nullptr);
        if (flags & 0x20A0)
            ApplyGamma(context);
        if (flags & 0x42080)
            IDxFrameApplyViewport(context);
    }
    // Needs both the player's option and the adapter's capability.
    if (flags & 0x24000)
        context->trilinear = GetMetricOr(context, GR_METRIC_SHADER_OPTION, 0) &&
                             (context->adapter.devCaps & DX_CAPS_TRILINEAR);
    if (flags & 0x1000)
        context->techniqueLevel = GetMetricOr(context, GR_METRIC_SHADER_QUALITY, 3);
    if (flags & 0x8000) {
        context->textureDetail = GetMetricOr(context, GR_METRIC_TEXTURE_LOD, 0);
        IDxTextureSetGlobalLod(context, context->textureDetail);
    }
    // Shader objects are made again, on first use, with the new options.
    if (flags & 0x25000) {
        IDxShaderDestroyAll(context);
        if (context->device)
            context->shaderCache = IDxShaderCacheCreate(context->device);
    }
    s_updating = false;
    return true;
}

// Before a reset the shaders are kept, as Direct3D 9 lets them survive it. Resources in the
// default memory pool must all be gone, or the reset fails.
void IDx9::IDxDeviceReleaseResources(DxContext* context, bool shaders)
{
    if (shaders)
        IDxShaderDestroyAll(context);
    IDxFvfFreeDeclarations(context);
    IDxBufferDestroyAllocator(context);
    IDxTextureReleaseAll(context, shaders);
    if (context->extraDepth) {
        context->extraDepth->Release();
        context->extraDepth = nullptr;
    }
    context->extraDepthWidth = context->extraDepthHeight = 0;
}

// With device false, only the surfaces go and the device stays for its reset. With true, the
// device is released last, after the objects made from it.
void IDx9::IDxDeviceReleaseSurfaces(DxContext* context, bool device)
{
    if (device) {
        IDxPerfHudDestroy(context->perfHud);
        context->perfHud = nullptr;
    }
    for (ID3d9Surface** held : {&context->backBuffer, &context->savedDepth, &context->readBack})
        if (*held) {
            (*held)->Release();
            *held = nullptr;
        }
    if (device && context->device) {
        context->device->Release();
        context->device = nullptr;
    }
}

// Resets the existing device or creates the first one, using the rectangle left by Placement.
// Either way the old resources are released first and the device state is set up again afterwards.
bool IDx9::IDxDeviceReset(DxContext* context)
{
    const DdiCallbacks& cb = DxCallbacks();
    ID3d9WindowSystem* windows = Windows();
    IDxDeviceReleaseResources(context, false);

    bool full = context->devMode == GR_MODE_FULLSCREEN;
    bool desktopWide = IsWideFormat(context->desktopMode.format);
    uint32_t format = context->desktopMode.format;
    uint32_t refresh = 0;
    if (full) {
        // The depth is rounded to one of two formats and written back: 24 bits becomes 32, and 16
        // or less becomes 16. In a window the desktop's format is used as it is.
        uint32_t bits = GetMetricOr(context, GR_METRIC_COLOR_BITS, desktopWide ? 32 : 16);
        format = bits > 16 ? D3D9_FMT_X8R8G8B8 : D3D9_FMT_R5G6B5;
        SetMetric(context, GR_METRIC_COLOR_BITS, bits > 16 ? 32 : 16, false);
        refresh = GetMetricOr(context, GR_METRIC_REFRESH_RATE, 0);
    }

    uint32_t interval = D3D9_PRESENT_INTERVAL_DEFAULT;
    uint32_t vsync;
    // Without a setting from the layer, the default interval is kept.
    if (IDxDeviceGetMetric(context, GR_METRIC_VERTICAL_SYNC, &vsync))
        interval = vsync ? D3D9_PRESENT_INTERVAL_ONE : D3D9_PRESENT_INTERVAL_IMMEDIATE;

    uint32_t msType = D3D9_MULTISAMPLE_NONE, msQuality = 0;
    if (!(context->adapter.compatFlags & COMPAT_NO_ANTIALIAS)) {
        uint32_t level = GetMetricOr(context, GR_METRIC_MULTISAMPLE, 0);
        if (level > 4)
            level = 4;
        if (level >= 1) {
            // Levels 1 to 4 stand for 2, 3, 4 and 8 samples. Where the adapter uses the
            // non-maskable type, the same level selects a quality from its table instead, at index
            // level - 1.
            static const uint32_t s_types[5] = {0, 2, 3, 4, 8};
            if (context->adapter.nonMaskableAa) {
                msType = D3D9_MULTISAMPLE_NONMASKABLE;
                msQuality = context->adapter.aaQualityTable[level - 1];
            } else {
                msType = s_types[level];
            }
        }
    }

    // The dialog-box mode only matters to systems of the 5.x generation and
    // older, which the version word tells apart.
    uint32_t version = windows->GetVersion();
    uint32_t dialogMode = 0;
    if ((version & 0x80000000) || (version & 0xFF) <= 5)
        dialogMode = GetMetricOr(context, GR_METRIC_LOCKABLE_BACK_BUFFER, 0);
    windows->ImeSetFocus(full);

    const D3d9Rect& r = context->backBufferRect;
    D3d9PresentParams params = {};
    // An empty rectangle becomes 1 by 1, because zero has a meaning of its own to Direct3D: in a
    // window it takes the size from the window.
    params.backBufferWidth = r.right > r.left ? uint32_t(r.right - r.left) : 1;
    params.backBufferHeight = r.bottom > r.top ? uint32_t(r.bottom - r.top) : 1;
    params.backBufferFormat = format;
    params.backBufferCount = 0;
    params.multiSampleType = msType;
    params.multiSampleQuality = msQuality;
    params.swapEffect = D3D9_SWAPEFFECT_DISCARD;
    params.deviceWindow = context->devWindow;
    params.windowed = !full;
    params.enableAutoDepthStencil = 1;
    params.flags = 0;
    // Direct3D requires zero here for a windowed device.
    params.fullScreenRefreshRate = full ? refresh : 0;
    params.presentationInterval = interval;

    uint32_t depths[2] = {D3D9_FMT_D24S8, D3D9_FMT_D16};
    unsigned first = 0;
    // Skips the first entry, so that 16-bit depth is the only one tried.
    if (!full && (context->adapter.compatFlags & COMPAT_WINDOWED_D16))
        first = 1;

    bool existing = context->device != nullptr;
    bool done = false;
    uint32_t depth = 0;
    // References to the device's own surfaces would make the reset fail.
    if (existing)
        IDxDeviceReleaseSurfaces(context, false);
    // Falls back from a depth buffer with stencil to plain 16-bit depth. After the loop, depth
    // holds the format that worked.
    for (unsigned i = first; i < 2 && !done; ++i) {
        depth = depths[i];
        params.autoDepthStencilFormat = depth;
        if (existing) {
            context->device->TestCooperativeLevel();
            done = !D3d9Failed(context->device->Reset(&params));
        } else {
            done = CreateDevice(context, &params);
            if (done) {
                StoreDeviceMetrics(context);
                IDxFrameWriteCrashSection(context);
            }
        }
    }
    if (!done) {
        // Also set when no device could be created. The next scene begin sees it and tries again.
        context->devLost = 1;
        return false;
    }

    // Has to be settled before the capability metric is stored further down, which reports it.
    context->stencilPresent = depth == D3D9_FMT_D24S8;
    context->devLost = 0;
    if (full)
        context->dialogBoxMode = dialogMode;
    D3d9DisplayMode mode = {};
    DX_CHECK(context->device->GetDisplayMode(0, &mode));
    context->deviceMode = {mode.width, mode.height, mode.refreshRate, mode.format};
    context->depthFormat = depth;
    context->multisampleType = msType;
    context->multisampleQuality = msQuality;
    context->textureBudget = context->adapter.videoMemory;
    ID3d9Device* device = context->device;
    // Normalising is turned on only with hardware transform, and dithering only for formats with
    // fewer than eight bits per channel.
    DX_CHECK(device->SetRenderState(D3D9_RS_NORMALIZENORMALS,
                                    (context->adapter.devCaps & DX_CAPS_HW_TNL) ? 1 : 0));
    DX_CHECK(device->SetRenderState(D3D9_RS_DITHERENABLE, IsWideFormat(format) ? 0 : 1));
    DX_CHECK(device->SetRenderState(D3D9_RS_LOCALVIEWER, 0));
    D3d9Material material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
    DX_CHECK(device->SetMaterial(&material));

    // A reset returns the device to its default state, so the state kept on this side is brought
    // into line before anything is drawn.
    IDxDrawResetState(context);
    IDxShaderResetState(context);
    IDxTextureRecreate(context);
    ApplyGamma(context);
    StoreCapsMetric(context);

    // Only a reset is announced; after a first creation there is nothing older to renew.
    if (existing) {
        windows->InputHandleMsg(context->devWindow, DX9_MSG_DEVICE_RESET, 0, 0);
        cb.deviceNotifyReset(context->deviceIndex);
    }
    return true;
}

// With no window there is nothing to update, which counts as success here although the mode update
// itself would return false.
unsigned IDx9::DxCmdValidate(DxContext* context, const DdiCmdValidate& cmd)
{
    if (!context->devWindow)
        return DDI_RESULT_OK;
    return IDxDeviceModeUpdate(context, cmd.changes) ? DDI_RESULT_OK : DDI_RESULT_MODE_FAILED;
}

unsigned IDx9::DxCmdReset(DxContext* context)
{
    ASSERT_MSG(context->device, "context->device");
    IDxDeviceEndScene(context);
    // A lost device is left to the next scene begin. The result is not needed, since a failed
    // reset marks the device as lost.
    if (!context->devLost && !(context->adapter.compatFlags & COMPAT_NO_RESET))
        IDxDeviceReset(context);
    return DDI_RESULT_OK;
}

void IDx9::DxCmdDestroyDevice(DxContext* context)
{
    ASSERT_MSG(!s_updating, "!s_updating");
    // Messages sent while the window goes away must not change the layer's metrics.
    s_updating = true;
    // Resources go first, then surfaces and device, then the window the device was drawing to.
    IDxDeviceReleaseResources(context, true);
    IDxDeviceReleaseSurfaces(context, true);
    // Not asserted, because creation may have failed for lack of a window layer. In that case
    // there is no window or cursor to destroy either.
    ID3d9WindowSystem* windows = D3d9GetWindowSystem();
    if (context->devWindow) {
        windows->DestroyWindow(context->devWindow);
        ASSERT_MSG(!context->devWindow, "!context->devWindow");
    } else {
        ASSERT_MSG(context->devMode == GR_MODE_HIDDEN, "context->devMode == GR_MODE_HIDDEN");
    }
    if (context->cursor) {
        windows->DestroyCursor(context->cursor);
        context->cursor = nullptr;
    }
    s_updating = false;
    // Gives back the binding taken at creation, after the last Direct3D object has been released.
    IDxBindRelease();
}

// Device and context outlive the window; from then on mode updates return false at once. A second
// call finds no window and succeeds.
unsigned IDx9::DxCmdDestroyWindow(DxContext* context)
{
    if (context->devWindow)
        Windows()->DestroyWindow(context->devWindow);
    ASSERT_MSG(!context->devWindow, "!context->devWindow");
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdDisableCaps(DxContext* context, const DdiCmdDisableCaps& cmd)
{
    ASSERT_MSG(cmd.caps & DDI_CAPS_DISABLE_ALLOWED, "cmd.disabledDevCaps & allowDisable");
    uint32_t bits = cmd.caps;
    // Vertex shaders cannot stay usable without version 1.1, so the dependent bit is switched off
    // along with it.
    if (bits & DX_CAPS_VS_11)
        bits |= DX_CAPS_VS_USABLE;
    // Changes this context's own copy of the adapter data, and the metric is stored again so that
    // the layer sees the reduced set.
    context->adapter.devCaps &= ~bits;
    StoreCapsMetric(context);
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdGetWindow(DxContext* context, const DdiCmdGetWindow& cmd)
{
    // The output pointer is optional; after the window's destruction it receives null.
    if (cmd.window)
        *cmd.window = context->devWindow;
    return DDI_RESULT_OK;
}
