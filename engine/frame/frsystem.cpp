// The frame system inside the interactive event context: start-up, the
// smoothed frame time of event 1, the update and render of event 2, the
// screen size and the forwarding of input and message events.
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <cstring>

namespace {

bool s_initialized;
// Borrowed from the caller of FrameInitialize: FrameShutdown forgets the handle but does not close
// it.
HGrDevice s_device;
float s_smoothed;
float s_raw;
float s_average;
// Real time not yet handed out: the sum of the raw times less the sum of the smoothed ones since
// start-up. It can carry either sign.
float s_carry;
bool s_screenKnown;
// Smoothed time of updates that could not be drawn because no usable screen size was known.
float s_renderAccum;
bool s_clearPending;
GrImageBits s_captureBits;
GrImageBits s_bufferBits;
uint32_t s_captureCount;
bool s_cursorLowered; // a playback run hides the cursor until shutdown

const GrDims CAPTURE_SIZE = {640, 480};
const char16_t CAPTURE_FOLDER[] = u"Capture";

const unsigned DEFAULT_WIDTH = 1024;
const unsigned DEFAULT_HEIGHT = 768;

// A record that is too short reads as zeros, and the handler still runs with it; extra bytes are
// ignored. The copy also means that data need not be aligned for T, which has to be trivially
// copyable.
template <typename T>
T Read(const EventHdr* hdr, const void* data)
{
    T value{};
    if (hdr->bytes >= sizeof(T))
        std::memcpy(&value, data, sizeof(T));
    return value;
}

void OnKeyDown(const EventHdr* hdr, const void* data)
{
    FrameOnKeyDown(Read<FrameKeyRec>(hdr, data));
}
void OnKeyUp(const EventHdr* hdr, const void* data)
{
    FrameOnKeyUp(Read<FrameKeyRec>(hdr, data));
}
void OnChar(const EventHdr* hdr, const void* data)
{
    FrameOnChar(Read<FrameKeyRec>(hdr, data));
}
void OnImeChar(const EventHdr* hdr, const void* data)
{
    FrameOnImeChar(Read<FrameKeyRec>(hdr, data));
}
void OnMouseDown(const EventHdr* hdr, const void* data)
{
    FrameOnMouseDown(Read<FrameMouseEvent>(hdr, data));
}
void OnMouseUp(const EventHdr* hdr, const void* data)
{
    FrameOnMouseUp(Read<FrameMouseEvent>(hdr, data));
}
void OnMouseMove(const EventHdr* hdr, const void* data)
{
    FrameOnMouseMove(Read<FrameMouseEvent>(hdr, data));
}
void OnMouseDelta(const EventHdr* hdr, const void* data)
{
    FrameOnMouseDelta(Read<FrameMouseEvent>(hdr, data));
}
void OnMouseWheel(const EventHdr* hdr, const void* data)
{
    FrameOnMouseWheel(Read<FrameMouseEvent>(hdr, data));
}
void OnMouseLeave(const EventHdr*, const void*)
{
    FrameOnMouseLeave();
}

void OnCursorShown(const EventHdr* hdr, const void* data)
{
    FrameShowCursor(Read<uint32_t>(hdr, data));
}
void OnIme(const EventHdr* hdr, const void* data)
{
    FrKeyboardOnImeEvent(hdr->id, hdr->bytes, data);
}
// Serves both pad events: the id alone tells a connect from a disconnect.
void OnPadConnect(const EventHdr* hdr, const void* data)
{
    FrameOnGamepadConnect(Read<uint32_t>(hdr, data), hdr->id == EVENT_PAD_CONNECT);
}
void OnPadAxes(const EventHdr* hdr, const void* data)
{
    FrameOnGamepadAxes(data, hdr->bytes);
}
void OnPadButton(const EventHdr* hdr, const void* data)
{
    const EventPadButtonData rec = Read<EventPadButtonData>(hdr, data);
    FrameOnGamepadButton(rec.index, rec.bit, hdr->id == EVENT_PAD_BUTTON_DOWN);
}

// Raised while a window shows secrets: no frame is captured meanwhile.
unsigned s_captureBlocked = 0;

// In a playback run, each drawn frame goes to the capture folder.
void CaptureFrame()
{
    ASSERT_MSG(s_bufferBits, "s_bufferBits");
    // Room for the widest name: a 32-bit count has at most ten digits, then come ".bmp" and the
    // terminator, 15 in all. Count 7 gives 00000007.bmp.
    char16_t name[16];
    StrPrintf(name, arrsize(name), u"%08u.bmp", s_captureCount++);
    char16_t path[260];
    PathAddFilename(path, CAPTURE_FOLDER, name, arrsize(path));
    GrDeviceReadBack(s_device, GR_FORMAT_ARGB8888, CAPTURE_SIZE, s_captureBits[0]);
    GrImageBlt(s_bufferBits, nullptr, GR_FORMAT_RGB888, s_captureBits, nullptr, GR_FORMAT_ARGB8888,
               CAPTURE_SIZE, 1, 0);
    GrImageSave(path, s_bufferBits, nullptr, GR_FORMAT_RGB888, CAPTURE_SIZE, 1);
}

void StartCapture()
{
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, CAPTURE_FOLDER, PATH_FIND_FOLDER);
    // The folder is the switch for capturing. Without it no buffers are allocated, and the null
    // s_captureBits keeps FrameUpdateAndRender from calling CaptureFrame.
    if (!entries.Count())
        return;
    // The device takes on the capture size because CaptureFrame reads back exactly that many
    // pixels into buffers allocated for it.
    GrDeviceSetModeMetric(s_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, CAPTURE_SIZE.x);
    GrDeviceSetModeMetric(s_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, CAPTURE_SIZE.y);
    GrDeviceSetMode(s_device, GR_MODE_HIDDEN);
    ASSERT_MSG(!s_captureBits, "!s_captureBits");
    ASSERT_MSG(!s_bufferBits, "!s_bufferBits");
    s_captureBits = GrImageAlloc(GR_FORMAT_ARGB8888, CAPTURE_SIZE, 1, nullptr);
    s_bufferBits = GrImageAlloc(GR_FORMAT_RGB888, CAPTURE_SIZE, 1, nullptr);
    s_captureCount = 0;
}

void ApplyScreenSize(unsigned width, unsigned height)
{
    FrRectComputeScale(width, height);
    FrRectResolveAll();
}

} // namespace

// Blocks nest: after two calls with true, capturing resumes at the second call with false. A
// surplus false is ignored, so the unsigned count cannot wrap below 0.
void FrameBlockCapture(bool block)
{
    if (block)
        ++s_captureBlocked;
    else if (s_captureBlocked)
        --s_captureBlocked;
}


void FrameUpdateTime(const EventHdr* hdr, const void* data)
{
    ASSERT_MSG(hdr->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    uint32_t ms;
    std::memcpy(&ms, data, sizeof(ms));
    const float raw = float(ms) / 1000.0f;
    float smoothed;
    // Short frames go through a low-pass filter, and an eighth of the carry is paid back each
    // time. From a fresh start, two frames of 16 ms give 2 ms and then 5.5 ms, leaving a carry of
    // 24.5 ms, so the smoothed time catches up with real time without a jump.
    if (raw < 0.25f) {
        s_average += (raw - s_average) * 0.125f;
        smoothed = s_average + s_carry * 0.125f;
        s_carry += raw - smoothed;
    } else {
        // A long frame is passed on whole together with the carry, which settles the account. The
        // average is left alone, so one hitch does not distort the frames after it.
        smoothed = raw + s_carry;
        s_carry = 0;
    }
    s_smoothed = smoothed;
    s_raw = raw;
    // When no time has passed nothing is sent, and FrameUpdateAndRender makes the same test, so
    // such a frame is skipped in both events.
    if (smoothed > 0) {
        FrMsgRecycleIds();
        FrTextDeliverLiteral();
        float rec[2] = {smoothed, raw};
        FrMsgBroadcast(FRAME_MSG_TIME, rec, nullptr);
    }
}

void FrameUpdateAndRender(const EventHdr* hdr, const void*)
{
    // Uses the times that FrameUpdateTime stored, so the time event has to come before the frame
    // event. Written as a negation, the test also stops on a NaN.
    if (!(s_smoothed > 0))
        return;
    ASSERT_MSG(hdr->out, "param");
    FrameUpdateRec update{s_smoothed, s_raw, hdr->out};
    FrMsgBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    // Timers run on the raw time, not the smoothed one. They run before the drawing below, so what
    // their handlers change can show in the same frame.
    FrTimersAdvance(s_raw);
    // Updates and timers go on without a usable screen; just the drawing stops, and its time is
    // saved up.
    if (!s_screenKnown) {
        s_renderAccum += s_smoothed;
        return;
    }
    float render = s_smoothed;
    if (s_renderAccum != 0) {
        render = s_renderAccum;
        s_renderAccum = 0;
    }
    ASSERT_MSG(render >= 0, "renderElapsed >= 0");
    // After five seconds without a screen the drawing side is told 1, not 5, so that animations do
    // not leap.
    if (render >= 1)
        render = 1;
    FrRectUpdatePass();
    FrameMouseUpdate();
    GrDeviceValidate(s_device);
    FrMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
    FrContentUpdate(render);
    FrCursorUpdate();
    // Once after each accepted screen size the target is cleared, before the frames are drawn over
    // it.
    if (s_clearPending) {
        const uint32_t black = 0;
        GrDeviceClear(s_device, 2, &black);
        s_clearPending = false;
    }
    FrCacheRender(render);
    FrCursorDraw();
    // The read-back has to stand after the last drawing, the cursor included, and before the
    // present.
    if (s_captureBits && !s_captureBlocked)
        CaptureFrame();
    FrMsgBroadcast(FRAME_MSG_POST_RENDER, nullptr, nullptr);
    GrDevicePresent(s_device);
}

void FrameOnScreenSize(const EventHdr* hdr, const void* data)
{
    ASSERT_MSG(hdr->bytes == 2 * sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    uint32_t size[2];
    std::memcpy(size, data, sizeof(size));
    // The zero tests come first and keep the division from a zero divisor. The integer quotient is
    // 0 when the width is below the height, so 1280 by 720 is accepted while 720 by 1280 counts as
    // no usable screen.
    const bool valid = size[0] && size[1] && size[0] / size[1] > 0;
    // Time saved up before this point is dropped when the screen is lost, so the new gap is
    // counted from 0.
    if (s_screenKnown && !valid)
        s_renderAccum = 0;
    s_screenKnown = valid;
    if (valid) {
        ApplyScreenSize(size[0], size[1]);
        FrCursorScreenChanged();
        s_clearPending = true;
    }
}

void FrameOnMessage(const EventHdr* hdr, const void* data)
{
    // The count must match the bytes behind the head; a damaged record is
    // dropped.
    if (!EventCheckData(EVENT_MESSAGE, hdr->bytes, data))
        return;
    uint32_t words[3];
    std::memcpy(words, data, sizeof(words));
    // The payload pointer leads into the event's own data, past the three head words. A receiver
    // that needs the bytes after the broadcast has to copy them.
    FrameEventMessageRec rec{words[0], words[1], words[2],
                             static_cast<const uint8_t*>(data) + sizeof(words)};
    FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, &rec, nullptr);
}

void FrameOnImeState(const EventHdr* hdr, const void* data)
{
    if (hdr->bytes < sizeof(EventImeStateData))
        return;
    EventImeStateData rec;
    std::memcpy(&rec, data, sizeof(rec));
    if (rec.language == 3 && rec.source == 0 &&
        !GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACK_BUFFER)) {
        GrDeviceSetModeMetric(s_device, GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACK_BUFFER, 1);
        GrDeviceSetModeMetric(s_device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 0);
    }
    // The keyboard part decides what the event does to the input mode; comparing before and after
    // limits the broadcast to real changes.
    const int32_t previous = FrKeyboardGetInputMode();
    FrKeyboardOnImeEvent(EVENT_IME_STATE, hdr->bytes, data);
    const int32_t current = FrKeyboardGetInputMode();
    if (current != previous) {
        int32_t rec2[2] = {previous, current};
        FrMsgBroadcast(FRAME_MSG_INPUT_MODE, rec2, nullptr);
    }
}

HGrDevice FrameGetDevice()
{
    return s_device;
}

void FrameInitialize(HGrDevice device)
{
    ASSERT_MSG(!s_initialized, "!s_initialized");
    ASSERT(device);
    s_device = device;
    // With the smoothed time at 0, a frame event that arrives before the first time event does
    // nothing.
    s_smoothed = s_raw = s_average = s_carry = s_renderAccum = 0;
    s_clearPending = false;
    FrCursorStart(device);
    if (EventContextGetCurrent() && EventContextIsPlayback()) {
        FrameShowCursor(0);
        s_cursorLowered = true;
        StartCapture();
    }
    // Without a current event context no handlers are registered, but the rest of the start-up
    // still runs.
    if (EventContextGetCurrent()) {
        static const struct
        {
            unsigned id;
            EventHandler handler;
        } s_handlers[] = {
            {EVENT_UPDATE, FrameUpdateTime},
            {EVENT_FRAME, FrameUpdateAndRender},
            {EVENT_CHAR, OnChar},
            {EVENT_CAPTURE, OnCursorShown},
            {EVENT_IME_CAND_CLOSE, OnIme},
            {EVENT_IME_CAND_REFRESH, OnIme},
            {EVENT_IME_CAND_SHOW, OnIme},
            {EVENT_IME_CHAR, OnImeChar},
            {EVENT_IME_STATE, FrameOnImeState},
            {EVENT_IME_READING, OnIme},
            {EVENT_IME_READING_CLOSE, OnIme},
            {EVENT_IME_SELECTION, OnIme},
            {EVENT_IME_COMPOSITION, OnIme},
            {EVENT_KEY_DOWN, OnKeyDown},
            {EVENT_KEY_UP, OnKeyUp},
            {EVENT_MOUSE_DOWN, OnMouseDown},
            {EVENT_MOUSE_LEAVE, OnMouseLeave},
            {EVENT_MOUSE_MOVE, OnMouseMove},
            {EVENT_MOUSE_MOVE_REL, OnMouseDelta},
            {EVENT_MOUSE_UP, OnMouseUp},
            {EVENT_MOUSE_WHEEL, OnMouseWheel},
            {EVENT_MESSAGE, FrameOnMessage},
            {EVENT_WINDOW_SIZE, FrameOnScreenSize},
            {EVENT_PAD_CONNECT, OnPadConnect},
            {EVENT_PAD_DISCONNECT, OnPadConnect},
            {EVENT_PAD_AXES, OnPadAxes},
            {EVENT_PAD_BUTTON_DOWN, OnPadButton},
            {EVENT_PAD_BUTTON_UP, OnPadButton},
        };
        for (const auto& h : s_handlers)
            EventSetHandler(h.id, h.handler, 0);
    }
    const EventScreenSize screen = EventGetScreenSize();
    // The root is created with a scale in place even if the screen size is not known yet: the
    // default size stands in, and drawing waits until FrameOnScreenSize accepts a real one.
    s_screenKnown = screen.width > 0 && screen.height > 0;
    if (s_screenKnown)
        FrRectComputeScale(unsigned(screen.width), unsigned(screen.height));
    else
        FrRectComputeScale(DEFAULT_WIDTH, DEFAULT_HEIGHT);
    FrRootCreate();
    s_initialized = true;
}

// A second call, or one without a start, does nothing. The frames go first, while the device,
// fonts and text styles they may use are still there.
void FrameShutdown()
{
    if (!s_initialized)
        return;
    FrRootDestroy();
    FrMsgRecycleIds();
    if (s_captureBits)
        GrImageFree(s_captureBits);
    if (s_bufferBits)
        GrImageFree(s_bufferBits);
    // The next start-up asserts that both are null before it allocates new buffers.
    s_captureBits = s_bufferBits = nullptr;
    FrGamepadReset();
    FrModelFlushCache();
    FrFontFlush();
    // The text styles (and their tags) were registered for this frame system.
    FrTextStyleReset();
    if (s_cursorLowered) {
        s_cursorLowered = false;
        FrameShowCursor(1);
    }
    // The device may be closed next: the cursor forgets it too.
    FrCursorStart(nullptr);
    s_device = nullptr;
    s_initialized = false;
}
