// ctlsandbox: a dialog of the engine's controls (buttons, a check box, a
// radio group, tab pages, a scrolling view whose long page is a selectable
// frame list) driven by an event record file through a playback context, over
// the recording graphics layer. Prints the focus, the checked states, the
// current tab, the scroll position, the list selection and the frame tree,
// and compares that trace with a golden file. --record writes the record file
// of a scripted run (Tab, Shift+Tab, clicks, the wheel) with the program's
// own recorder.
//
// ctlsandboxgl is the same program drawing through the real graphics layer:
// the Direct3D 9 back end over the OpenGL layer, in an SDL window. With
// --screenshot it writes what the last step of the replay drew as an image
// file (BMP or TGA by the name's extension).
//
//   ctlsandbox FILE [--golden TRACE] [--write-golden TRACE]
//   ctlsandbox --record FILE
//   ctlsandboxgl FILE --screenshot IMAGE
//
// Exit codes: 0 the trace matched (or was written), 1 it differs from the
// golden file, 2 usage or file errors, 3 no window or OpenGL device here.
#include "base/os/win32/osansi.h"
#include "base/rtl/rtlprop.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"
#include "engine/frame/frame.h"

#ifdef CTLSANDBOX_GL
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const float SCREEN_W = 1024, SCREEN_H = 768;
const char16_t* const SANDBOX_FONT_FILE[] = {u"font"};
const uint32_t SANDBOX_FONT_RANGE[][2] = {{33, 127}};

enum : uint32_t
{
    CODE_OK = 1,
    CODE_CHECK = 2,
    CODE_RADIO = 3, // 3, 4, 5
    CODE_TABS = 6,
    CODE_VIEW = 7,
};

uint32_t s_dialog;
// The real device, when the scene is drawn through the graphics layer.
HGrDevice s_device;
// The image file the next drawn frame goes to, and whether it was written.
const char* s_shotPath;
bool s_shotTaken;

uint32_t Child(uint32_t code)
{
    return FrameGetChild(s_dialog, code);
}

uint32_t Make(uint32_t parent, FrameProc proc, uint32_t styles, uint32_t code, float x, float y,
              float w, float h, void* param = nullptr)
{
    const uint32_t id = FrameCreate(parent, styles, code, proc, param, nullptr);
    FrameSetRect(id, FramePoint{x, y}, FramePoint{w, h});
    return id;
}

#ifdef CTLSANDBOX_GL
const uint32_t SANDBOX_SCREEN_COLOR = 0xFF1C2838;

// Writes the back buffer as drawn so far to the screenshot file.
void TakeShot()
{
    const GrDims dims{uint32_t(SCREEN_W), uint32_t(SCREEN_H)};
    GrImageBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    GrImageBits rgb = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    GrDeviceReadBack(s_device, GR_FORMAT_ARGB8888, dims, argb[0]);
    // A frame of nothing but the clear colour drew no control: no shot.
    const auto* pixels = static_cast<const uint32_t*>(argb[0]);
    unsigned drawn = 0;
    for (unsigned i = 0; i < dims.x * dims.y; ++i)
        drawn += (pixels[i] & 0xFFFFFF) != (SANDBOX_SCREEN_COLOR & 0xFFFFFF);
    if (!drawn) {
        std::fprintf(stderr, "ctlsandbox: the frame shows nothing but the background\n");
        GrImageFree(argb);
        return;
    }
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    char16_t path[MAX_PATH];
    OsPathFromPosix(path, s_shotPath, MAX_PATH);
    s_shotTaken = GrImageSave(path, rgb, nullptr, GR_FORMAT_RGB888, dims, 1);
    GrImageFree(rgb);
    GrImageFree(argb);
}
#endif

#ifdef CTLSANDBOX_GL
// A frame outside the dialog that hears the render broadcasts on a real
// device: it clears the screen before the frames draw and takes the
// screenshot once they have drawn (the back buffer is read before it is
// presented).
int32_t ShotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_RENDER) {
        GrDeviceClear(s_device, 1 | 2, &SANDBOX_SCREEN_COLOR);
    } else if (hdr->msgId == FRAME_MSG_POST_RENDER && s_shotPath) {
        TakeShot();
        s_shotPath = nullptr;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
#endif

void BuildScene()
{
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, SANDBOX_FONT_FILE, SANDBOX_FONT_RANGE);
    s_dialog = Make(0, CtlDefDlgProc, 0, 1, 0, 0, SCREEN_W, SCREEN_H);
#ifdef CTLSANDBOX_GL
    if (s_device) {
        const uint32_t hook = Make(0, ShotProc, 0, 0, 0, 0, 0, 0);
        FrameRegisterMessage(hook, FRAME_MSG_RENDER);
        FrameRegisterMessage(hook, FRAME_MSG_POST_RENDER);
    }
#endif
    const uint32_t focusable = CTL_STYLE_FOCUSABLE;
    CtlBtnSetText(
        Make(s_dialog, CtlBtnProc, focusable | CTLBTN_STYLE_DEFAULT, CODE_OK, 20, 700, 100, 30),
        u"OK");
    CtlBtnSetText(Make(s_dialog, CtlBtnProc, focusable | CTLBTN_STYLE_CHECKBOX, CODE_CHECK, 140,
                       700, 120, 30),
                  u"Check");
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t styles = focusable | CTLBTN_STYLE_RADIO | (i ? 0 : CTLBTN_STYLE_RADIO_FIRST);
        const uint32_t radio =
            Make(s_dialog, CtlBtnProc, styles, CODE_RADIO + i, 20 + 110 * float(i), 650, 100, 30);
        const char16_t* names[3] = {u"Low", u"Mid", u"High"};
        CtlBtnSetText(radio, names[i]);
    }
    CtlBtnSetChecked(Child(CODE_RADIO), true);

    const uint32_t tabs = Make(s_dialog, CtlPageProc, 0, CODE_TABS, 20, 400, 400, 200);
    CtlPageAdd(tabs, u"General", 0, 0, CtlTextProc, const_cast<char16_t*>(u"First page"));
    CtlPageAdd(tabs, u"Sound", 0, 1, CtlTextProc, const_cast<char16_t*>(u"Second page"));

    CtlViewCreateRec page{CTLFRAMELIST_STYLE_SELECT_MOVES, CtlFrameListSelProc, nullptr};
    const uint32_t view = Make(s_dialog, CtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, CODE_VIEW,
                               500, 300, 300, 200, &page);
    const uint32_t list = CtlViewGetPage(view);
    FrameSetFocus(s_dialog); // hands the focus to the OK button
    for (uint32_t i = 1; i <= 30; ++i) {
        const std::string name = "Item " + std::to_string(i);
        const std::u16string text(name.begin(), name.end());
        const uint32_t item = CtlFrameListAddItem(list, 0, i, CtlTextSelectableProc, nullptr);
        CtlTextSelectableSetText(item, text.c_str());
    }
}

void OnStart(const EventHdr*, const void*)
{
    FrameInitialize(s_device ? s_device : reinterpret_cast<HGrDevice>(uintptr_t(1)));
    BuildScene();
}

// ---------------------------------------------------------------------------
// The scripted run

void Key(EventQueue* queue, uint32_t key, uint32_t modifiers)
{
    const FrameKeyRec rec{key, 0, modifiers};
    EventQueueAppend(queue, EVENT_KEY_DOWN, sizeof(rec), &rec);
    EventQueueAppend(queue, EVENT_KEY_UP, sizeof(rec), &rec);
}

void Mouse(EventQueue* queue, unsigned id, int32_t button, float x, float y, uint32_t held)
{
    const FrameMouseEvent evt{button, 0, x / SCREEN_W, y / SCREEN_H, held, 0};
    EventQueueAppend(queue, id, sizeof(evt), &evt);
}

void Click(EventQueue* queue, float x, float y)
{
    Mouse(queue, EVENT_MOUSE_MOVE, 0, x, y, 0);
    Mouse(queue, EVENT_MOUSE_DOWN, 0, x, y, 1);
    Mouse(queue, EVENT_MOUSE_UP, 0, x, y, 0);
}

void Script(EventQueue* queue, unsigned step)
{
    switch (step) {
        case 0: {
            const uint32_t size[2] = {uint32_t(SCREEN_W), uint32_t(SCREEN_H)};
            EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
            break;
        }
        case 3:
            Key(queue, CTL_KEY_TAB, 0);
            break;
        case 4:
            Key(queue, CTL_KEY_TAB, 0);
            break;
        case 5:
            Key(queue, CTL_KEY_TAB, CTL_MOD_SHIFT);
            break;
        case 6:
            Click(queue, 200, 715);
            break; // the check box
        case 7:
            Click(queue, 240, 665);
            break; // the third radio button
        case 8:
            Click(queue, 100, 590);
            break; // the second tab
        case 9:
            Mouse(queue, EVENT_MOUSE_MOVE, 0, 600, 400, 0);
            Mouse(queue, EVENT_MOUSE_WHEEL, -1, 600, 400, 0);
            break;
        case 40:
            Click(queue, 600, 480);
            break; // an item of the scrolled list
        case 41:
            Key(queue, CTL_KEY_TAB, 0);
            break;
        default:
            break;
    }
}

const unsigned SCRIPT_STEPS = 45;

// ---------------------------------------------------------------------------
// The trace

void Tree(std::string* out, uint32_t frame, unsigned depth)
{
    for (uint32_t c = FrameGetRelative(frame, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(frame, FRAME_REL_NEXT_SIBLING, c)) {
        FramePoint pos{0, 0}, size{0, 0};
        FrameGetGeometry(c, &pos, &size, nullptr, nullptr);
        char line[128];
        std::snprintf(line, sizeof(line), "%*scode %d at %g,%g size %gx%g%s%s\n", int(depth * 2),
                      "", int32_t(FrameGetCode(c)), pos.x, pos.y, size.x, size.y,
                      FrameIsShown(c) ? "" : " hidden", FrameHasFocus(c) ? " focus" : "");
        *out += line;
        Tree(out, c, depth + 1);
    }
}

std::string Trace()
{
    std::string out;
    char line[128];
    const uint32_t focus = FrameGetFocus();
    std::snprintf(line, sizeof(line), "focus code %d\n", focus ? int32_t(FrameGetCode(focus)) : -1);
    out += line;
    std::snprintf(line, sizeof(line), "checked: check %d radios %d %d %d\n",
                  CtlBtnGetChecked(Child(CODE_CHECK)), CtlBtnGetChecked(Child(CODE_RADIO)),
                  CtlBtnGetChecked(Child(CODE_RADIO + 1)), CtlBtnGetChecked(Child(CODE_RADIO + 2)));
    out += line;
    std::snprintf(line, sizeof(line), "tab %d\n", CtlPageGetCurrent(Child(CODE_TABS)));
    out += line;
    CtlViewScrollData data{};
    CtlViewQueryElement3(Child(CODE_VIEW), &data);
    std::snprintf(line, sizeof(line), "scroll pos %u page %u range %u..%u\n", data.pos,
                  data.pageSize, data.rangeMin, data.rangeMax);
    out += line;
    uint32_t selected = 0;
    const bool has = CtlFrameListGetSelection(CtlViewGetPage(Child(CODE_VIEW)), &selected);
    std::snprintf(line, sizeof(line), "selection %d\n", has ? int32_t(selected) : -1);
    out += line;
    out += "tree\n";
    Tree(&out, s_dialog, 1);
    return out;
}

void ToSystemPath(char16_t* dest, const char* path)
{
    OsPathFromPosix(dest, path, MAX_PATH);
}

int Record(const char* path)
{
    char16_t name[MAX_PATH];
    ToSystemPath(name, path);
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, name);
    uint32_t t = context->m_now;
    for (unsigned i = 0; i < SCRIPT_STEPS; ++i) {
        Script(&context->m_queue, i);
        EventContextStep(context, t += 16);
    }
    PropContextSet(context->m_property);
    EventContextPostQuit();
    EventContextStep(context, t + 16);
    FrameShutdown();
    PropContextSet(nullptr);
    return 0;
}

std::string Replay(const char* path, const char* shot)
{
    char16_t name[MAX_PATH];
    ToSystemPath(name, path);
    EventContext* context = EventContextInit(EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK |
                                                 EVENT_CONTEXT_END_QUITS,
                                             OnStart, 0, nullptr, EventPlaybackOpen(name), nullptr);
    uint32_t t = context->m_now;
    std::string trace;
    unsigned steps = 0;
    while (EventContextStep(context, t += 16)) {
        if (++steps == SCRIPT_STEPS)
            trace = Trace();
        // The frame after the script's last step is drawn into the file.
        if (steps == SCRIPT_STEPS - 1)
            s_shotPath = shot;
    }
    if (steps < SCRIPT_STEPS)
        trace = "the record ended after " + std::to_string(steps) + " steps\n" + Trace();
    FrameShutdown();
    PropContextSet(nullptr);
    return trace;
}

#ifdef CTLSANDBOX_GL
void CloseDevice();

// Installs the program's graphics layer (the Direct3D 9 back end over the
// OpenGL layer, in SDL device windows) and opens a windowed device of the
// screen's size; false, with the reason, where that cannot be done.
void LogToStderr(int severity, const char16_t* text)
{
    std::string line;
    for (const char16_t* p = text; *p; ++p)
        line += *p < 128 ? char(*p) : '?';
    std::fprintf(stderr, "[%d] %s\n", severity, line.c_str());
}

bool OpenDevice(std::string* why)
{
    LogAddSink(LogToStderr);
    if (!OsWndInit()) {
        *why = "no display for SDL windows here";
        return false;
    }
    if (!D3d9GlHeadlessAvailable(why)) {
        OsWndQuit();
        return false;
    }
    D3d9GlInstall();
    Dx9Install();
    s_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (s_device) {
        GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, uint32_t(SCREEN_W));
        GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, uint32_t(SCREEN_H));
        GrDeviceSetTitle(s_device, u"ctlsandbox");
        GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
        if (GrDeviceValidate(s_device) &&
            GrDeviceGetMetric(s_device, GR_METRIC_WIDTH) == uint32_t(SCREEN_W) &&
            GrDeviceGetMetric(s_device, GR_METRIC_HEIGHT) == uint32_t(SCREEN_H)) {
            // The frames draw on the default device.
            GrDeviceSetDefault(s_device);
            return true;
        }
        *why = "no windowed device of 1024x768";
    } else {
        *why = "no hardware device";
    }
    CloseDevice();
    return false;
}

void CloseDevice()
{
    if (s_device)
        HandleClose(s_device);
    s_device = nullptr;
    GrDdiSetHardwareEntry(nullptr);
    D3d9SetFactory(nullptr);
    D3d9SetWindowSystem(nullptr);
    OsWndQuit();
}
#endif

} // namespace

int main(int argc, char** argv)
{
    EventRecordInstallHooks();
    const char* file = nullptr;
    const char* golden = nullptr;
    const char* writeGolden = nullptr;
    const char* record = nullptr;
    const char* shot = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--golden" && i + 1 < argc)
            golden = argv[++i];
        else if (arg == "--write-golden" && i + 1 < argc)
            writeGolden = argv[++i];
        else if (arg == "--record" && i + 1 < argc)
            record = argv[++i];
        else if (arg == "--screenshot" && i + 1 < argc)
            shot = argv[++i];
        else if (!file && arg[0] != '-')
            file = argv[i];
        else {
            std::fprintf(stderr, "ctlsandbox: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (record)
        return Record(record);
    if (!file) {
        std::fprintf(stderr, "usage: ctlsandbox FILE [--golden TRACE] [--write-golden TRACE]\n"
                             "       ctlsandbox --record FILE\n"
                             "       ctlsandboxgl FILE --screenshot IMAGE\n");
        return 2;
    }
#ifdef CTLSANDBOX_GL
    if (shot) {
        std::string why;
        if (!OpenDevice(&why)) {
            std::fprintf(stderr, "ctlsandbox: %s\n", why.c_str());
            return 3;
        }
    }
#else
    if (shot) {
        std::fprintf(stderr, "ctlsandbox: screenshots are taken by ctlsandboxgl\n");
        return 2;
    }
#endif
    const std::string trace = Replay(file, shot);
    std::fputs(trace.c_str(), stdout);
#ifdef CTLSANDBOX_GL
    if (s_device)
        CloseDevice();
#endif
    if (shot && !s_shotTaken) {
        std::fprintf(stderr, "ctlsandbox: cannot write '%s'\n", shot);
        return 2;
    }
    if (writeGolden) {
        std::ofstream out(writeGolden, std::ios::binary);
        out << trace;
        return out ? 0 : 2;
    }
    if (golden) {
        std::ifstream in(golden, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "ctlsandbox: cannot read '%s'\n", golden);
            return 2;
        }
        const std::string expected((std::istreambuf_iterator<char>(in)), {});
        if (expected != trace) {
            std::fprintf(stderr, "ctlsandbox: the trace differs from '%s'\n", golden);
            return 1;
        }
    }
    return 0;
}
