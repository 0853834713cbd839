/*
 * Reads game controllers through SDL and turns one pad's state into stick values, trigger values
 * and button bits. A read starts the subsystem if needed, brings the shared pad table up to date,
 * then converts whatever pad holds the requested index. A pad keeps its index while it stays
 * attached. The table has no lock here, so reads must not overlap between threads.
 */
#include "base/os/win32/osgamepad.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlmath.h"
#include "platform/sdl/sdlsubsys.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace {

// Opened controllers by pad index; the subsystem is started by the first
// call and stopped at exit.
struct Pads
{
    bool tried = false;
    bool ready = false;
    SDL_GameController* pad[OS_INPUT_MAX_GAMEPADS] = {};
    ~Pads()
    {
        // SDL may have been shut down as a whole already.
        if (!ready || !SDL_WasInit(SDL_INIT_GAMECONTROLLER))
            return;
        for (SDL_GameController*& p : pad) {
            if (p)
                SDL_GameControllerClose(p);
            p = nullptr;
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
};

Pads s_pads;

bool Start()
{
    if (!s_pads.tried) {
        // Set before the attempt, so a failed start is not repeated: later reads just return
        // false.
        s_pads.tried = true;
        // Must precede the start, during which SDL would otherwise install its own SIGINT and
        // SIGTERM handlers.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        s_pads.ready = SdlInitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    return s_pads.ready;
}

// Compares instance ids because device indexes shift as controllers come and go. Without this test
// Refresh would give one controller a second index.
bool IsOpen(SDL_JoystickID id)
{
    for (SDL_GameController* p : s_pads.pad) {
        if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id)
            return true;
    }
    return false;
}

// Drops pads that went away and gives free indexes to new ones.
void Refresh()
{
    bool free = false;
    for (SDL_GameController*& p : s_pads.pad) {
        if (p && !SDL_GameControllerGetAttached(p)) {
            SDL_GameControllerClose(p);
            p = nullptr;
        }
        // Tested after the detach check, so an index freed just now counts; with a full table the
        // device scan is skipped.
        free = free || !p;
    }
    if (!free)
        return;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i) || IsOpen(SDL_JoystickGetDeviceInstanceID(i)))
            continue;
        // The lowest free index wins: with 0 and 2 taken, a new pad gets 1. If opening fails the
        // entry stays null and the next read tries again.
        for (SDL_GameController*& p : s_pads.pad) {
            if (!p) {
                p = SDL_GameControllerOpen(i);
                break;
            }
        }
    }
}

int16_t Up(int16_t sdlY)
{
    // SDL's vertical axes grow downwards: -32768..32767 becomes 32767..-32768.
    return int16_t(-int32_t(sdlY) - 1);
}

} // namespace

// The half-step offset makes the range symmetric: -32768 gives -1 and 32767 gives 1. The dead zone
// is a circle of radius 0.24 (0.0576 squared), and the rest is stretched to start at 0: a length
// of 0.62 becomes about 0.5, direction kept.
void OsGamepadConvertStick(int16_t x, int16_t y, float* outX, float* outY)
{
    const float u = float((double(x) + 0.5) / 32767.5);
    const float v = float((double(y) + 0.5) / 32767.5);
    const float m2 = u * u + v * v;
    // Leaving here also keeps the divisions by m below away from zero.
    if (m2 > -0.0576f && m2 < 0.0576f) {
        *outX = *outY = 0.0f;
        return;
    }
    const float m = MathFastSqrt(m2);
    // Corners can be longer than 1; the cap turns u = v = 1 into about 0.707 on each axis.
    const float magnitude = (std::fmin(m, 1.0f) - 0.24f) / 0.76f;
    *outX = std::fmax(-1.0f, std::fmin(1.0f, u / m * magnitude));
    *outY = std::fmax(-1.0f, std::fmin(1.0f, v / m * magnitude));
}

// Rounds to the nearest of 0..255: an axis of 64 still gives 0, 65 gives 1 and 32767 gives 255.
unsigned OsGamepadTriggerByte(int16_t axis)
{
    if (axis <= 0)
        return 0;
    return (unsigned(axis) * 255u + 16383u) / 32767u;
}

// On false the state is left untouched. A caller that skips index 0 gets no controller update from
// this function.
bool OsGetGamepadState(unsigned index, OsGamepadState* state)
{
    ASSERT(state);
    if (index >= OS_INPUT_MAX_GAMEPADS || !Start())
        return false;
    // Pads are polled in index order: the first read of a round takes the
    // new state of all of them.
    if (index == 0)
        SDL_GameControllerUpdate();
    Refresh();
    SDL_GameController* p = s_pads.pad[index];
    if (!p)
        return false;

    auto axis = [p](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(p, a); };
    OsGamepadConvertStick(axis(SDL_CONTROLLER_AXIS_LEFTX), Up(axis(SDL_CONTROLLER_AXIS_LEFTY)),
                          &state->leftX, &state->leftY);
    OsGamepadConvertStick(axis(SDL_CONTROLLER_AXIS_RIGHTX), Up(axis(SDL_CONTROLLER_AXIS_RIGHTY)),
                          &state->rightX, &state->rightY);
    const unsigned lt = OsGamepadTriggerByte(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    const unsigned rt = OsGamepadTriggerByte(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    state->leftTrigger = float(lt) / 255.0f;
    state->rightTrigger = float(rt) / 255.0f;

    static const struct
    {
        SDL_GameControllerButton button;
        uint32_t bit;
    } s_buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, OS_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, OS_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, OS_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, OS_GAMEPAD_Y},
        {SDL_CONTROLLER_BUTTON_START, OS_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, OS_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, OS_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, OS_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, OS_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, OS_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, OS_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, OS_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, OS_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, OS_GAMEPAD_DPAD_RIGHT},
    };
    uint32_t buttons = 0;
    for (const auto& b : s_buttons) {
        if (SDL_GameControllerGetButton(p, b.button))
            buttons |= b.bit;
    }
    // Tests the rounded byte, so the bit is set exactly when the trigger value is above zero.
    if (lt)
        buttons |= OS_GAMEPAD_LEFT_TRIGGER;
    if (rt)
        buttons |= OS_GAMEPAD_RIGHT_TRIGGER;
    state->buttons = buttons;
    return true;
}
