// A recording Direct3D 9 layer and window layer for the back end's tests and
// benchmark. It records every call with its arguments as one line of text,
// answers from scripted adapters (capabilities, identifiers, modes,
// multisample support, video memory) and scripted failures (a lost device, a
// driver internal error, out of video memory, out of memory, a refused
// creation), keeps real memory behind buffers so that locks can be written,
// and counts live objects so that a test sees leaks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9wnd.h"

namespace D3d9Record {

struct Adapter
{
    D3d9Caps caps;
    D3d9AdapterIdentifier id;
    std::vector<D3d9DisplayMode> modes; // X8R8G8B8 modes
    D3d9DisplayMode desktop;
    uint32_t multisampleMask;    // bit n: n samples available (n = 2 .. 16)
    bool nonMaskable;            // the non-maskable kind is available
    uint32_t nonMaskableQuality; // its quality-level count
};

// What the factory does when the back end loads Direct3D.
enum FactoryMode
{
    FACTORY_OK,
    FACTORY_NONE,
    FACTORY_NULL,
    FACTORY_THROWS
};

// Makes the recorder the Direct3D layer and the window layer, and resets it.
void Install();
// Back to one hardware adapter with ordinary capabilities, no failures, no
// recorded calls, an NT-family version word and one monitor.
void Reset();

std::vector<Adapter>& Adapters();
Adapter MakeAdapter(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion);
void SetFactoryMode(FactoryMode mode);
void SetDisplayMemoryMegabytes(uint32_t megabytes);
// The available-video-memory query; `ok` false makes it fail.
void SetAvailableVideoMemory(uint32_t bytes, bool ok);

// A scripted result that makes the call throw instead of answering
// (CreateDevice and the factory's driver faults).
const D3d9Result RESULT_THROW = 0x7FFF0001;

// Every later call named `call` (the method name, e.g. "Reset") answers
// `result`: `times` times, or until cleared when negative.
void Fail(const std::string& call, D3d9Result result, int times = -1);
void ClearFailures();
// Shader creation answers what `check` returns for the tokens (D3D9_OK
// accepts); no check accepts every program.
void SetShaderCheck(std::function<D3d9Result(const uint32_t* tokens)> check);

// Texture formats default to supported both as textures and render targets.
void SetFormatSupport(uint32_t format, bool texture, bool renderTarget);
// The memory behind a recorded texture's level (4 bytes a texel).
const uint8_t* TextureLevel(ID3d9Texture* texture, unsigned level);

// Recorded calls, one line each: "Name(arg, arg, ...)".
const std::vector<std::string>& Calls();
void ClearCalls();
// Calls whose line starts with `prefix`.
unsigned CountCalls(const std::string& prefix);
std::vector<std::string> CallsStartingWith(const std::string& prefix);
// Off: nothing is recorded (the benchmark).
void SetRecording(bool on);
// Objects created and not yet released (Direct3D, devices, buffers,
// declarations, surfaces).
int LiveObjects();

// The last presentation parameters given to CreateDevice or Reset.
const D3d9PresentParams& LastPresentParams();
// The gamma ramp the device holds.
const D3d9GammaRamp& DeviceGammaRamp();

// ---- the window layer
struct InputMsg
{
    D3d9Window window;
    unsigned msg;
    uintptr_t wParam;
    intptr_t lParam;
};

void SetVersion(uint32_t version);
void SetWorkArea(const D3d9Rect& rect);
// A null monitor: the multi-monitor functions are missing.
void SetMonitor(bool present, const D3d9Rect& rect, const D3d9Rect& workArea);
// The window frame around the client area.
void SetFrame(int32_t left, int32_t top, int32_t right, int32_t bottom);
void SetIconic(D3d9Window window, bool iconic);
// Messages the back end queued as input (its own and the window's).
const std::vector<InputMsg>& Inputs();
unsigned CountInputs(unsigned msg);
bool QuitPosted();
bool NormalPriority();
unsigned LiveWindows();
D3d9Window LastWindow();
uint32_t WindowStyle(D3d9Window window);
bool WindowTopmost(D3d9Window window);
bool WindowVisible(D3d9Window window);
D3d9Rect WindowRect(D3d9Window window);
bool ImeFocus();
// What IsShiftHeld answers.
void SetShiftHeld(bool held);
// Runs inside every MoveWindow (to deliver messages while the back end
// updates the mode); an empty function removes it.
void SetMoveHook(std::function<void(D3d9Window)> hook);
// Delivers a message to a window's procedure as the window system would.
intptr_t Send(D3d9Window window, unsigned msg, uintptr_t wParam, intptr_t lParam);

} // namespace D3d9Record
