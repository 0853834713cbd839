// The cinematic camera: keyframes of the camera angle around the look-at
// point, of the field of view and of the look-at point itself, as a script's
// camera statements place them, and the game camera's view at the start.
#pragma once

#include <cstdint>

const float CINE_PI = 3.14159265358979f;
const float CINE_TWO_PI = 6.28318530717959f;
const float CINE_FOV_BASE = 1.3089970f;     // 75 degrees
const float CINE_FOV_MIN = 0.5235988f;      // 30 degrees
const float CINE_FOV_MAX = 3.1415927f;      // keyframes above 180 degrees fall back
const float CINE_FOV_VIEW_MAX = 2.3561945f; // 135 degrees: the widest view shown

// Keyframe flags.
const uint32_t CINE_KEY_EASE_IN = 0x1;  // t cubed (slow start)
const uint32_t CINE_KEY_YAW_DOWN = 0x2; // yaw decreases toward this keyframe
const uint32_t CINE_KEY_YAW_UP = 0x4;   // yaw increases toward this keyframe
const uint32_t CINE_KEY_EASE_OUT = 0x8; // t to the power 0.333 (fast start)
const uint32_t CINE_KEY_FOLLOW = 0x10;  // the look-at point follows the character
const uint32_t CINE_KEY_MOVE = 0x20;    // the camera moves from the previous keyframe
const uint32_t CINE_KEY_CHAR = 0x40;    // the look-at keyframe names a character
const uint32_t CINE_KEY_RESOLVED = 0x80;

struct CineAngle
{
    float distance = 0;
    float yaw = 0;    // radians
    float pitch = 0;  // radians
    uint32_t raw = 0; // the smoothing byte of the keyframe it came from
};

struct CineVec3
{
    float x = 0, y = 0, z = 0;
};

struct CineAngleKey
{
    float time;
    uint32_t type; // 23, or 24: back to the base angle
    uint32_t flags;
    CineAngle angle;
};

struct CineFovKey
{
    float time;
    uint32_t type; // 25, or 26: back to the base field of view
    uint32_t flags;
    float fov;
    uint32_t raw;
};

struct CineLookKey
{
    float time;
    uint32_t type; // 29 to 33
    uint32_t flags;
    uint32_t token;    // A1
    uint32_t smooth;   // A2
    uint32_t relative; // A3: the character whose height raises a position (31)
    CineVec3 point;
};

// The flags of a smoothing byte: 0 gives 0; otherwise CINE_KEY_MOVE plus the
// easing of bits 3 and 4 (01: ease in, 10 or 11: ease out).
uint32_t CineCameraFlags(uint32_t smoothing);
// The same for angle keyframes, with the yaw direction of bits 1 and 2
// (01: down, 10 or 11: up).
uint32_t CineCameraAngleFlags(uint32_t smoothing);
// An angle in radians into [-pi, pi].
float CineCameraNormalize(float radians);
// t eased by a keyframe's flags.
float CineCameraEase(float t, uint32_t flags);

// The game camera's current view (it answers UI message 0x1000006e) as an
// angle around its look-at point, its field of view and the point. A camera
// that does not answer, or looks straight down on its point, is logged and
// replaced by a view from (1, 1, 1) onto the origin.
void CineCameraGetInitial(CineAngle* angle, float* fov, CineVec3* lookAt);

// The record of UI message 0x1000006e: the game camera writes its eye, its
// look-at point and its field of view through the pointers.
struct CineCameraViewRec
{
    float* position;
    float* target;
    float* fov;
};
const uint32_t CINE_UI_CAMERA_VIEW = 0x1000006e;
