// The game-UI context: what the game view's windows keep for the whole run
// (one per client context, created with the UI context and reset when
// another account logs in), and the camera's program-wide settings that the
// start-up and the options pages hand over.
#pragma once

#include <cstdint>

struct GmContext
{
    uint32_t resets; // account changes seen since the context was made
};

void GmContextCreate();
void GmContextDestroy();
// Forgets what belonged to the previous account.
void GmContextReset();
// Null when there is no context.
GmContext* GmContextGet();

// The camera's field of view in degrees (75 until set) and its rotation
// speed (1 until set; at least 0.001).
void GmSetCameraFov(float degrees);
void GmSetCameraRotationSpeed(float speed);
// The field of view in radians.
float GmCamGetFov();
float GmCamGetRotationSpeed();

// The camera's start place: behind the target along the yaw (radians) and
// above it (z grows downward).
void GmCamPlaceForTarget(const float target[3], float yaw, float eye[3]);
