// The shared run of the control sandboxes: a scene built on the event
// context's start, a script of input events recorded with the program's own
// recorder, its replay through a playback context with a trace compared with
// a golden file, and (in the GL builds, CTLSANDBOX_GL) the scene drawn through
// the real graphics layer with a screenshot of the replay's last step. The GL
// builds also run the scene live (--live SECONDS) on the window's own mouse
// and keyboard, for driving it from outside under an X server.
#pragma once

#include "engine/event/event.h"
#include "engine/frame/frame.h"

#include <string>

struct EventQueue;

namespace Sandbox {

// The screen's size; a timed run may set another before TimedOpen.
inline float SCREEN_W = 1024, SCREEN_H = 768;

struct Program
{
    const char* name;                               // in messages and the window title
    EventHandler onStart;                           // builds the scene
    void (*script)(EventQueue* queue, unsigned step); // input of a step, before it runs
    unsigned steps;                                 // the script's steps; the trace is taken at the last
    std::string (*trace)();
    // GL builds: made ready after the device opened, undone before it closes
    // (either may be null).
    bool (*openGl)(const char* recordPath, std::string* why);
    void (*closeGl)();
    // Live runs: a line of what the scene shows, printed whenever it
    // changes (may be null).
    std::string (*status)() = nullptr;
};

// The step of the replay being run (from 1).
extern unsigned g_step;
// The real device of the GL builds (null otherwise).
extern HGrDevice g_device;

// Starts the frame system for the scene: on the real device or the
// recording layer, with a frame that takes the screenshot in the GL builds.
void StartFrames();

void Key(EventQueue* queue, uint32_t key, uint32_t modifiers);
void Mouse(EventQueue* queue, unsigned id, int32_t button, float x, float y, uint32_t held);
void Click(EventQueue* queue, float x, float y);

// The frame tree below a frame, one child a line.
void Tree(std::string* out, uint32_t frame, unsigned depth);

// Parses the arguments, records, replays, draws and compares; the exit code.
int Main(int argc, char** argv, const Program& program);

// GL builds, for timing the scene frame by frame (--frames and the
// benchmarks): TimedOpen installs the graphics layer and opens the device
// (false, with the reason, where that cannot be done); TimedBegin starts the
// event context and runs the first `steps` of the script's steps (the
// scene is built in the first); TimedFrame runs one more frame
// (false once the scene has ended); TimedEnd quits the context; TimedClose
// closes the device.
bool TimedOpen(const Program& program, std::string* why);
void TimedBegin(unsigned steps);
bool TimedFrame();
void TimedEnd();
void TimedClose();

} // namespace Sandbox
