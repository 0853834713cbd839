// Gamepads in the shape of the classic pad state: two sticks after a radial
// dead zone, two triggers and a button word. Read through SDL's game
// controllers; up to four pads, in the order they were connected.
#pragma once

#include <cstdint>

const unsigned OS_INPUT_MAX_GAMEPADS = 4;

// Button bits (bit 0 is never set).
const uint32_t OS_GAMEPAD_A = 1u << 1;
const uint32_t OS_GAMEPAD_B = 1u << 2;
const uint32_t OS_GAMEPAD_X = 1u << 3;
const uint32_t OS_GAMEPAD_Y = 1u << 4;
const uint32_t OS_GAMEPAD_START = 1u << 5;
const uint32_t OS_GAMEPAD_BACK = 1u << 6;
const uint32_t OS_GAMEPAD_LEFT_SHOULDER = 1u << 7;
const uint32_t OS_GAMEPAD_RIGHT_SHOULDER = 1u << 8;
const uint32_t OS_GAMEPAD_LEFT_TRIGGER = 1u << 9;
const uint32_t OS_GAMEPAD_RIGHT_TRIGGER = 1u << 10;
const uint32_t OS_GAMEPAD_LEFT_THUMB = 1u << 11;
const uint32_t OS_GAMEPAD_RIGHT_THUMB = 1u << 12;
const uint32_t OS_GAMEPAD_DPAD_DOWN = 1u << 13;
const uint32_t OS_GAMEPAD_DPAD_LEFT = 1u << 14;
const uint32_t OS_GAMEPAD_DPAD_UP = 1u << 15;
const uint32_t OS_GAMEPAD_DPAD_RIGHT = 1u << 16;

struct OsGamepadState
{
    float leftX, leftY; // -1 to 1, up and right positive
    float rightX, rightY;
    float leftTrigger, rightTrigger; // 0 to 1
    uint32_t buttons;
};

// True and the state when pad `index` (below OS_INPUT_MAX_GAMEPADS) is
// connected; false when it is not or no game controller can be read.
bool OsGetGamepadState(unsigned index, OsGamepadState* state);

// One stick's raw pair (signed 16-bit, up positive) after the dead zone of
// radius 0.24, remapped to -1..1.
void OsGamepadConvertStick(int16_t x, int16_t y, float* outX, float* outY);
// A trigger's byte (0 to 255) from SDL's axis value (0 to 32767).
unsigned OsGamepadTriggerByte(int16_t axis);
