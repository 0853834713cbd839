// The shared run of the control sandboxes.
#include "tools/ctlsandbox/sandbox.h"

#include "base/os/win32/osansi.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"

#ifdef CTLSANDBOX_GL
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtinput.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#include "tools/shotimage/shotimage.h"

#include <algorithm>
#include <ctime>
#include <vector>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace Sandbox {

// Replay sets this to zero and counts the steps it has finished here; the other runs leave it
// alone.
unsigned g_step;
// Null until OpenDevice succeeds and again after CloseDevice. Builds without the GL layer never
// open one, and StartFrames copes with that.
HGrDevice g_device;

namespace {

// Points at the caller's Program, which is not copied and so has to outlive the run. Main and
// TimedOpen set it before anything else reads it.
const Program* s_program;
// The image file the next drawn frame goes to, and whether it was written.
const char* s_shotPath;
// Set by TakeShot alone. The callers turn a false value into exit code 2, whether the file could
// not be written or no frame was captured.
bool s_shotTaken;
#ifdef CTLSANDBOX_GL
// A GL build recording its run: no screenshot hook.
bool s_recordingGl;
#endif

#ifdef CTLSANDBOX_GL
const uint32_t SANDBOX_SCREEN_COLOR = 0xFF1C2838;

// Writes the back buffer as drawn so far to the screenshot file.
void TakeShot()
{
    const GrDims dims{uint32_t(SCREEN_W), uint32_t(SCREEN_H)};
    std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
    // The buffer holds exactly dims.x by dims.y pixels, which is why OpenDevice accepts a device
    // of the screen's size only.
    GrDeviceReadBack(g_device, GR_FORMAT_ARGB8888, dims, pixels.data());
    // A frame of nothing but the clear colour drew no control: no shot.
    unsigned drawn = 0;
    // Alpha is masked off on both sides, so a cleared pixel read back as 0x001C2838 still counts
    // as background.
    for (const uint32_t pixel : pixels)
        drawn += (pixel & 0xFFFFFF) != (SANDBOX_SCREEN_COLOR & 0xFFFFFF);
    if (!drawn) {
        std::fprintf(stderr, "%s: the frame shows nothing but the background\n", s_program->name);
        return;
    }
    // The file's extension picks its type (.png, .bmp, .ppm, .tga).
    const std::string why = ShotImageWrite(s_shotPath, dims.x, dims.y, pixels);
    if (!why.empty())
        std::fprintf(stderr, "%s: %s\n", s_program->name, why.c_str());
    s_shotTaken = why.empty();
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
        // Sent at once, so that a cursor set after the render broadcast
        // finds no drawing under way.
        GrDeviceClear(g_device, 1 | 2, &SANDBOX_SCREEN_COLOR);
        GrDeviceFlush(g_device);
    } else if (hdr->msgId == FRAME_MSG_POST_RENDER && s_shotPath) {
        // The path is dropped after the first attempt, successful or not, so one request gives at
        // most one image and later frames are not read back.
        TakeShot();
        s_shotPath = nullptr;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
#endif

} // namespace

void StartFrames()
{
    // Without a device the frame layer still gets a non-null handle, the value 1. It stands for no
    // real device and must not be used as one.
    FrameInitialize(g_device ? g_device : reinterpret_cast<HGrDevice>(uintptr_t(1)));
#ifdef CTLSANDBOX_GL
    // The hook needs a real device to clear and read. Runs that set s_recordingGl go without it,
    // so ShotProc neither clears nor captures anything there. The flag therefore has to be settled
    // before the program's onStart calls this.
    if (g_device && !s_recordingGl) {
        const uint32_t hook = FrameCreate(0, 0, 0, ShotProc, nullptr, nullptr);
        FrameRegisterMessage(hook, FRAME_MSG_RENDER);
        FrameRegisterMessage(hook, FRAME_MSG_POST_RENDER);
    }
#endif
}

// Queues the press and the release together, so both are waiting when the next step runs.
void Key(EventQueue* queue, uint32_t key, uint32_t modifiers)
{
    const FrameKeyRec rec{key, 0, modifiers};
    EventQueueAppend(queue, EVENT_KEY_DOWN, sizeof(rec), &rec);
    EventQueueAppend(queue, EVENT_KEY_UP, sizeof(rec), &rec);
}

void Mouse(EventQueue* queue, unsigned id, int32_t button, float x, float y, uint32_t held)
{
    // Events carry positions as fractions of the screen, so half of SCREEN_W becomes 0.5. Scripts
    // can go on using pixels.
    const FrameMouseEvent evt{button, 0, x / SCREEN_W, y / SCREEN_H, held, 0};
    EventQueueAppend(queue, id, sizeof(evt), &evt);
}

// Moves the pointer to the spot before pressing. The held mask is 1 for the press and back to 0
// for the release, as no button is down after it.
void Click(EventQueue* queue, float x, float y)
{
    Mouse(queue, EVENT_MOUSE_MOVE, 0, x, y, 0);
    Mouse(queue, EVENT_MOUSE_DOWN, 0, x, y, 1);
    Mouse(queue, EVENT_MOUSE_UP, 0, x, y, 0);
}

// Appends one line for each descendant, a parent before its children and siblings in frame order.
// The given frame itself is not printed. Each level indents by two spaces, so a call with depth 1
// puts direct children at two spaces and grandchildren at four.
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

namespace {

// The destination must have room for MAX_PATH characters, the limit passed on here.
void ToSystemPath(char16_t* dest, const char* path)
{
    OsPathFromPosix(dest, path, MAX_PATH);
}

// Runs the script against a fresh context that writes its events to the file at `path`. Time is
// made up, 16 ms a step from the context's own start, so the run does not depend on the machine's
// speed.
int Record(const char* path)
{
    char16_t name[MAX_PATH];
    ToSystemPath(name, path);
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, s_program->onStart, 0, nullptr, nullptr, name);
    uint32_t t = context->m_now;
    for (unsigned i = 0; i < s_program->steps; ++i) {
        // The step's input is queued first, so that the step right after it finds it.
        s_program->script(&context->m_queue, i);
        EventContextStep(context, t += 16);
    }
    // EventContextPostQuit takes no context, so this one's properties are made current first. The
    // extra step then lets the quit be handled, and only after that are the frames shut down.
    PropContextSet(context->m_property);
    EventContextPostQuit();
    EventContextStep(context, t + 16);
    FrameShutdown();
    PropContextSet(nullptr);
    return 0;
}

// Plays a record through a playback context at the same 16 ms pace that Record uses, and returns
// the trace. When `shot` is given, the screenshot hook must already have its device, since this
// function opens none.
std::string Replay(const char* path, const char* shot)
{
    char16_t name[MAX_PATH];
    ToSystemPath(name, path);
    EventContext* context = EventContextInit(EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK |
                                                 EVENT_CONTEXT_END_QUITS,
                                             s_program->onStart, 0, nullptr, EventPlaybackOpen(name),
                                             nullptr);
    uint32_t t = context->m_now;
    std::string trace;
    g_step = 0;
    while (EventContextStep(context, t += 16)) {
        // The trace is taken right after the script's last step and not at the end of the loop,
        // because the record goes on to the quit. With 45 steps, the shot is armed after step 44,
        // step 45 draws it, and the trace follows that step.
        if (++g_step == s_program->steps)
            trace = s_program->trace();
        // The frame after the script's last step is drawn into the file.
        if (g_step == s_program->steps - 1)
            s_shotPath = shot;
    }
    // A record that stops early still gives a trace, headed by the number of steps reached, so a
    // comparison shows where it ended. It has to be read before FrameShutdown, while the frames
    // exist.
    if (g_step < s_program->steps)
        trace = "the record ended after " + std::to_string(g_step) + " steps\n" +
                s_program->trace();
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
    // Narrows the text for the terminal: characters from 128 up become question marks.
    std::string line;
    for (const char16_t* p = text; *p; ++p)
        line += *p < 128 ? char(*p) : '?';
    std::fprintf(stderr, "[%d] %s\n", severity, line.c_str());
}

// Brings the layers up from the bottom: windows, the OpenGL check, the Direct3D layer, the back
// end, then the device. Each failure undoes what was done before it: nothing for a missing
// display, the window layer alone for missing OpenGL, and everything through CloseDevice later on.
// `why` is filled in by each failing path.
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
    g_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (g_device) {
        GrDeviceSetModeMetric(g_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, uint32_t(SCREEN_W));
        GrDeviceSetModeMetric(g_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, uint32_t(SCREEN_H));
        std::u16string title;
        for (const char* p = s_program->name; *p; ++p)
            title += char16_t(*p);
        GrDeviceSetTitle(g_device, title.c_str());
        GrDeviceSetMode(g_device, GR_MODE_WINDOWED);
        // Both sizes must match exactly, since mouse positions and the screenshot buffer are
        // worked out from SCREEN_W and SCREEN_H.
        if (GrDeviceValidate(g_device) &&
            GrDeviceGetMetric(g_device, GR_METRIC_WIDTH) == uint32_t(SCREEN_W) &&
            GrDeviceGetMetric(g_device, GR_METRIC_HEIGHT) == uint32_t(SCREEN_H)) {
            // The frames draw on the default device.
            GrDeviceSetDefault(g_device);
            return true;
        }
        *why = "no windowed device of " + std::to_string(int(SCREEN_W)) + "x" +
               std::to_string(int(SCREEN_H));
    } else {
        *why = "no hardware device";
    }
    CloseDevice();
    return false;
}

// Closes the device before taking away the layers it was created through, with the window layer
// last. It copes with a null device, because OpenDevice also calls it when none could be created.
void CloseDevice()
{
    if (g_device)
        HandleClose(g_device);
    g_device = nullptr;
    GrDdiSetHardwareEntry(nullptr);
    D3d9SetFactory(nullptr);
    D3d9SetWindowSystem(nullptr);
    OsWndQuit();
}

// The scene on the window's own input until the window closes or the time
// is up; the status line goes to standard output whenever it changes.
int Live(double seconds)
{
    EventInputInstallHooks();
    EventContext* context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, s_program->onStart, 0,
                                             nullptr, nullptr, nullptr);
    // The loop tests the signed difference to this time, which survives the millisecond counter
    // wrapping: with an end of 5 and a clock of 0xFFFFFFFB, ten milliseconds are left. This holds
    // for spans below 2^31 ms.
    const uint32_t end = ExeTimeGetMs() + uint32_t(seconds * 1000);
    // The window's size reaches the input layer with its first messages;
    // the frames take the screen's.
    const uint32_t size[2] = {uint32_t(SCREEN_W), uint32_t(SCREEN_H)};
    EventQueueAppend(&context->m_queue, EVENT_WINDOW_SIZE, sizeof(size), size);
    std::string shown;
    bool running = true;
    while (running && int32_t(end - ExeTimeGetMs()) > 0) {
        running = EventContextStep(context, ExeTimeGetMs());
        if (running && s_program->status) {
            // The status is asked for after each step but printed only when it differs from the
            // last line shown, and flushed so that a reader on a pipe sees it at once.
            const std::string line = s_program->status();
            if (line != shown) {
                shown = line;
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running here means the time ran out, so the quit has to be posted. If the context
    // ended by itself, it is not stepped again.
    if (running) {
        PropContextSet(context->m_property);
        EventContextPostQuit();
        EventContextStep(context, ExeTimeGetMs());
    }
    FrameShutdown();
    PropContextSet(nullptr);
    return 0;
}

double SandboxMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The run shared by TimedBegin, TimedFrame and TimedEnd: its context, its made-up clock and
// whether the context still accepts steps. There is one set, so only one such run can be open at a
// time.
EventContext* s_timed;
uint32_t s_timedNow;
bool s_timedRunning;

// The script's steps as warm-up, then `frames` frames of the scene it leaves
// drawn and timed one by one: wall time, the CPU time of the whole process
// (the GL driver's threads too) and of the calling thread, and the GL
// layer's draws and fragments a frame. The figures go to standard output.
int TimeFrames(unsigned frames)
{
    TimedBegin(s_program->steps);
    // Switched on before the first reading of the counters, so that the difference covers the
    // timed frames alone. If it reports false, the fragment line is left out below.
    const bool fragments = D3d9GlSetFragmentCounting(true);
    std::vector<double> wall;
    double process = 0, thread = 0;
    D3d9GlCounters before{}, after{};
    D3d9GlGetCounters(&before);
    for (unsigned i = 0; i < frames; ++i) {
        const double w0 = SandboxMs(CLOCK_MONOTONIC), p0 = SandboxMs(CLOCK_PROCESS_CPUTIME_ID),
                     t0 = SandboxMs(CLOCK_THREAD_CPUTIME_ID);
        // A frame in which the scene ends is not added to any of the sums, so the averages cover
        // completed frames only.
        if (!TimedFrame())
            break;
        wall.push_back(SandboxMs(CLOCK_MONOTONIC) - w0);
        process += SandboxMs(CLOCK_PROCESS_CPUTIME_ID) - p0;
        thread += SandboxMs(CLOCK_THREAD_CPUTIME_ID) - t0;
    }
    D3d9GlGetCounters(&after);
    D3d9GlSetFragmentCounting(false);
    TimedEnd();
    if (wall.empty()) {
        std::fprintf(stderr, "%s: the scene ended before its first timed frame\n", s_program->name);
        return 2;
    }
    const double n = double(wall.size());
    double sum = 0;
    for (const double w : wall)
        sum += w;
    // Sorted in a copy, as `wall` must keep its order for the first frame's figure. The median is
    // the element at half the count: of four frames, the third fastest.
    std::vector<double> sorted = wall;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%s: %zu frames of %gx%g: wall %.2f ms a frame (median %.2f, first %.2f, worst "
                "%.2f); CPU %.2f ms a frame in the process, %.2f on the calling thread; %.1f draws, "
                "%.1f program switches, %.1f state changes a frame\n",
                s_program->name, wall.size(), double(SCREEN_W), double(SCREEN_H),
                sum / n,
                sorted[sorted.size() / 2], wall.front(), sorted.back(), process / n, thread / n,
                double(after.draws - before.draws) / n,
                double(after.programSwitches - before.programSwitches) / n,
                double(after.stateChanges - before.stateChanges) / n);
    if (fragments)
        std::printf("%s: %.0f fragments a frame\n", s_program->name,
                    double(after.fragments - before.fragments) / n);
    return 0;
}

// The script run straight on the device, without a record, and its last
// step drawn into `shot`; the trace goes to standard output.
int ScriptShot(const char* shot)
{
    std::string why;
    if (!OpenDevice(&why)) {
        std::fprintf(stderr, "%s: %s\n", s_program->name, why.c_str());
        return 3;
    }
    // Cleared before the context starts, so that StartFrames installs the screenshot hook.
    s_recordingGl = false;
    if (s_program->openGl && !s_program->openGl(s_program->name, &why)) {
        std::fprintf(stderr, "%s: %s\n", s_program->name, why.c_str());
        CloseDevice();
        return 2;
    }
    const unsigned steps = s_program->steps;
    // Runs all but the last step with no shot armed; of 45 steps, 0 to 43 run here and 44 below.
    // The test for zero keeps the unsigned subtraction from wrapping.
    TimedBegin(steps ? steps - 1 : 0);
    std::string trace;
    if (s_timedRunning && steps) {
        s_shotPath = shot;
        s_program->script(&s_timed->m_queue, steps - 1);
        s_timedRunning = EventContextStep(s_timed, s_timedNow += 16);
        trace = s_program->trace();
    }
    // Disarmed before TimedEnd, whose quit step could otherwise be the frame that lands in the
    // file.
    s_shotPath = nullptr;
    TimedEnd();
    if (s_program->closeGl)
        s_program->closeGl();
    CloseDevice();
    std::fputs(trace.c_str(), stdout);
    if (!s_shotTaken) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", s_program->name, shot);
        return 2;
    }
    return 0;
}
#endif

} // namespace

#ifdef CTLSANDBOX_GL
// Opens the device and the program's own GL resources for a timed run. On failure the device is
// closed again and `why` holds the reason; on success the caller ends with TimedClose.
bool TimedOpen(const Program& program, std::string* why)
{
    s_program = &program;
    if (!OpenDevice(why))
        return false;
    s_recordingGl = true; // no screenshot
    if (program.openGl && !program.openGl(program.name, why)) {
        CloseDevice();
        return false;
    }
    return true;
}

// Starts the scene and plays up to `steps` script steps, never more than the script has, stopping
// early if the scene ends. The program and device must be set up first, as TimedOpen does. Each
// step advances the clock by 16 ms however long it really takes.
void TimedBegin(unsigned steps)
{
    s_timed = EventContextInit(EVENT_CONTEXT_INTERACTIVE, s_program->onStart, 0, nullptr, nullptr,
                               nullptr);
    s_timedNow = s_timed->m_now;
    s_timedRunning = true;
    for (unsigned i = 0; i < steps && i < s_program->steps && s_timedRunning; ++i) {
        s_program->script(&s_timed->m_queue, i);
        s_timedRunning = EventContextStep(s_timed, s_timedNow += 16);
    }
}

// Steps the scene once with no script input. After the scene has ended it returns false on each
// call without touching the context again.
bool TimedFrame()
{
    if (s_timedRunning)
        s_timedRunning = EventContextStep(s_timed, s_timedNow += 16);
    return s_timedRunning;
}

// Posts the quit only to a scene that still runs, then shuts the frames down in either case. It
// must come before TimedClose, while the device is still there.
void TimedEnd()
{
    if (s_timedRunning) {
        PropContextSet(s_timed->m_property);
        EventContextPostQuit();
        EventContextStep(s_timed, s_timedNow + 16);
    }
    s_timed = nullptr;
    FrameShutdown();
    PropContextSet(nullptr);
}

void TimedClose()
{
    // The program's resources go first, while the device they may belong to is still open.
    if (s_program->closeGl)
        s_program->closeGl();
    CloseDevice();
}
#endif

// Reads the arguments and picks one kind of run. In a GL build the order is timed frames, live,
// record, a scripted screenshot when no file is named, and then replay, so the earlier option wins
// when several are given. Other builds only record and replay.
int Main(int argc, char** argv, const Program& program)
{
    s_program = &program;
    // Done before any context exists, so that recording and playback are both available to
    // whichever run is chosen.
    EventRecordInstallHooks();
    const char* file = nullptr;
    const char* golden = nullptr;
    const char* writeGolden = nullptr;
    const char* record = nullptr;
    const char* shot = nullptr;
    double live = 0;
    unsigned frames = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option matches only when its value follows, so a trailing --golden ends up as an
        // unknown argument. So do --frames with a count of zero or less and a second file name.
        if (arg == "--golden" && i + 1 < argc)
            golden = argv[++i];
        else if (arg == "--write-golden" && i + 1 < argc)
            writeGolden = argv[++i];
        else if (arg == "--record" && i + 1 < argc)
            record = argv[++i];
        else if (arg == "--screenshot" && i + 1 < argc)
            shot = argv[++i];
        else if (arg == "--live" && i + 1 < argc)
            live = std::atof(argv[++i]);
        else if (arg == "--frames" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            frames = unsigned(std::atoi(argv[++i]));
        else if (!file && arg[0] != '-')
            file = argv[i];
        else {
            std::fprintf(stderr, "%s: unknown argument '%s'\n", program.name, argv[i]);
            return 2;
        }
    }
#ifdef CTLSANDBOX_GL
    if (frames) {
        std::string why;
        if (!TimedOpen(program, &why)) {
            std::fprintf(stderr, "%s: %s\n", program.name, why.c_str());
            return g_device ? 2 : 3;
        }
        const int result = TimeFrames(frames);
        TimedClose();
        return result;
    }
    if (live > 0) {
        std::string why;
        if (!OpenDevice(&why)) {
            std::fprintf(stderr, "%s: %s\n", program.name, why.c_str());
            return 3;
        }
        s_recordingGl = false;
        // The program's openGl wants a name even when no file was given; the program's own name
        // serves then.
        const char* scratch = file ? file : program.name;
        const int result = program.openGl && !program.openGl(scratch, &why) ? 2 : Live(live);
        if (program.closeGl)
            program.closeGl();
        CloseDevice();
        return result;
    }
    if (record) {
        // The GL builds record on the real device, for scenes that draw with
        // more of the graphics layer than the recording layer has.
        std::string why;
        if (!OpenDevice(&why)) {
            std::fprintf(stderr, "%s: %s\n", program.name, why.c_str());
            return 3;
        }
        // Keeps the screenshot hook out of the recorded run.
        s_recordingGl = true;
        const int result = program.openGl && !program.openGl(record, &why) ? 2 : Record(record);
        CloseDevice();
        return result;
    }
#else
    if (record)
        return Record(record);
    if (live > 0 || frames) {
        std::fprintf(stderr, "%s: live and timed runs are made by %sgl\n", program.name,
                     program.name);
        return 2;
    }
#endif
#ifdef CTLSANDBOX_GL
    // With no record named, the script itself is run for the picture; with one, the picture comes
    // from the replay further down.
    if (shot && !file)
        return ScriptShot(shot);
#endif
    if (!file) {
        std::fprintf(stderr,
                     "usage: %s FILE [--golden TRACE] [--write-golden TRACE]\n"
                     "       %s --record FILE\n"
                     "       %sgl [FILE] --screenshot IMAGE\n"
                     "       %sgl [FILE] --live SECONDS\n"
                     "       %sgl --frames N\n",
                     program.name, program.name, program.name, program.name, program.name);
        return 2;
    }
    // A record that cannot be read replays nothing.
    if (std::FILE* in = std::fopen(file, "rb"))
        std::fclose(in);
    else {
        std::fprintf(stderr, "%s: cannot read the record '%s'\n", program.name, file);
        return 2;
    }
#ifdef CTLSANDBOX_GL
    if (shot) {
        std::string why;
        if (!OpenDevice(&why)) {
            std::fprintf(stderr, "%s: %s\n", program.name, why.c_str());
            return 3;
        }
        if (program.openGl && !program.openGl(file, &why)) {
            std::fprintf(stderr, "%s: %s\n", program.name, why.c_str());
            CloseDevice();
            return 2;
        }
    }
#else
    if (shot) {
        std::fprintf(stderr, "%s: screenshots are taken by %sgl\n", program.name, program.name);
        return 2;
    }
#endif
    // Only a screenshot opens a device for the replay. Otherwise the frames run on the placeholder
    // handle from StartFrames, in GL builds too.
    const std::string trace = Replay(file, shot);
    std::fputs(trace.c_str(), stdout);
#ifdef CTLSANDBOX_GL
    if (g_device)
        CloseDevice();
#endif
    if (shot && !s_shotTaken) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", program.name, shot);
        return 2;
    }
    // Writing takes precedence: when both golden options are given, the new file is written and
    // nothing is compared.
    if (writeGolden) {
        std::ofstream out(writeGolden, std::ios::binary);
        out << trace;
        return out ? 0 : 2;
    }
    if (golden) {
        std::ifstream in(golden, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read '%s'\n", program.name, golden);
            return 2;
        }
        // Read in binary and compared byte for byte, so a golden file with converted line endings
        // counts as different. A difference returns 1, while a file that cannot be opened returns
        // 2.
        const std::string expected((std::istreambuf_iterator<char>(in)), {});
        if (expected != trace) {
            std::fprintf(stderr, "%s: the trace differs from '%s'\n", program.name, golden);
            return 1;
        }
    }
    return 0;
}

} // namespace Sandbox
