// The Direct3D 9 layer over OpenGL 3.3 core. A device with a device window
// renders into that SDL window's GL context (the window must have been made
// with SDL_WINDOW_OPENGL; a D3d9Window of the SDL window layer is its SDL
// window id); a device without one renders headless through EGL (a
// surfaceless or pbuffer context). Either way frames are drawn into an
// offscreen back buffer that Present shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9/d3d9.h"

// Registers the OpenGL layer as the Direct3D factory and the SDL device
// window layer as the window layer.
void D3d9GlInstall();
// The device window layer over SDL2.
class ID3d9WindowSystem;
ID3d9WindowSystem* D3d9GlWindowSystem();
// The factory itself: the layer's Direct3D object for version 32, else null.
ID3d9* D3d9GlCreate(unsigned version);
// The video memory the layer reports, in megabytes (1 to 4095; 256 unless
// set). OpenGL has no portable query before a context exists, so the player
// or a test sets it; values outside the range are refused (false).
const unsigned D3D9GL_DEFAULT_VIDEO_MEMORY_MB = 256;
bool D3d9GlSetVideoMemoryMegabytes(unsigned megabytes);
// With state caching off, every draw applies every render state, sampler,
// texture binding and constant to GL anew instead of only what changed (to
// measure what the caches save); on unless set.
void D3d9GlSetStateCaching(bool on);
// What the layer's devices asked of GL since the process started, for
// benchmarks and timing tools: draw calls, changes of the GL program, GL
// render-state and sampler calls made, texture bindings, and (while
// fragment counting is on, where GL counts them) the fragment programs run,
// the fill work of the frames shown: a figure that a loaded machine leaves
// as it is, where its CPU time varies.
struct D3d9GlCounters
{
    uint64_t draws = 0;
    uint64_t programSwitches = 0;
    uint64_t stateChanges = 0;
    uint64_t textureBinds = 0;
    uint64_t fragments = 0;
};
void D3d9GlGetCounters(D3d9GlCounters* counters);
// Fragment counting: off unless set (each frame then waits for its drawing
// to finish when it is shown). False where GL has no pipeline statistics.
bool D3d9GlSetFragmentCounting(bool on);
// Whether a headless GL 3.3 core context can be made here; `why` says why
// not. It makes and drops a context of its own.
bool D3d9GlHeadlessAvailable(std::string* why);
