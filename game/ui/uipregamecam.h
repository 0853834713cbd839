// The pre-game scene's camera: presets and their permissions, mouse orbit,
// tilt and zoom, the per-frame smoothing and the framing of the character
// on show.
#pragma once

#include "base/rtl/rtlmath.h"

#include <cstdint>

// Camera presets.
enum : uint32_t
{
    UI_PREGAME_PRESET_LOGIN = 0,    // log-in page, start of creation: no control
    UI_PREGAME_PRESET_CREATE_1 = 1, // creation view 1: yaw
    UI_PREGAME_PRESET_CREATE_2 = 2, // creation view 2: pitch, yaw, zoom
    UI_PREGAME_PRESET_SELECT = 3,   // character select, creation view 3: pitch, yaw, zoom
    UI_PREGAME_PRESETS = 4,
};

// Permission bits of a preset.
const uint32_t UI_PREGAME_ALLOW_PITCH = 0x1;
const uint32_t UI_PREGAME_ALLOW_YAW = 0x2;
const uint32_t UI_PREGAME_ALLOW_ZOOM = 0x4;

const float UI_PREGAME_FOV = 1.3089970f;
const float UI_PREGAME_PITCH_MIN = -0.24504423f;
const float UI_PREGAME_PITCH_MAX = 0.9424779f;
const float UI_PREGAME_ZOOM_MIN = 85;
const float UI_PREGAME_ZOOM_MAX = 250;
const float UI_PREGAME_DRAG_RADIANS = 0.0013962634f;
const float UI_PREGAME_WHEEL_STEP = 13.75f;
const float UI_PREGAME_FAR = 48000;
const float UI_PREGAME_DEFAULT_HEIGHT = 70;

struct CUiPregameCamera
{
    CSmoothValue pitch{1, 0, 0, 0};
    CSmoothValue2 lookOffset{1, {-50, 75}, {-50, 75}, {0, 0}};
    CSmoothValue distance{1, 100, 100, 0};
    CSmoothValue fov{1, UI_PREGAME_FOV, UI_PREGAME_FOV, 0};
    CSmoothValue yaw{1, 0, 0, 0};
    CSmoothValue blend{1, 1, 1, 0};
    uint32_t preset = 0;
    float charHeight = UI_PREGAME_DEFAULT_HEIGHT;
    float refHeights[2] = {UI_PREGAME_DEFAULT_HEIGHT, UI_PREGAME_DEFAULT_HEIGHT};
    CVec3 stand = {0, 0, 0};
    CVec3 eye = {0, 0, 0};
    CVec3 lookAt = {0, 0, 0};
    // The band of the view the page on show leaves to the character, as
    // shares of the view's height from its top ({0, 1}: the whole view).
    float band[2] = {0, 1};
};

uint32_t UiPregameCamPermissions(uint32_t preset);
// Eye and look-at from the targets or the current values.
void UiPregameComputeCamera(const CUiPregameCamera& cam, bool useTargets, CVec3* eye,
                            CVec3* lookAt);
// The preset's targets (no framing; the scene frames after it).
void UiPregameCamSetPreset(CUiPregameCamera* cam, uint32_t preset);
// The slow turn on preset 0 and the six smoother steps.
void UiPregameCamStep(CUiPregameCamera* cam, float seconds);
// A left-button drag of (dx, dy): yaw and pitch as the preset allows.
void UiPregameCamDrag(CUiPregameCamera* cam, float dx, float dy);
// Immediate zoom by x as the preset allows, within 85..250.
void UiPregameZoom(CUiPregameCamera* cam, float x);
// A wheel delta (120 a notch).
void UiPregameCamWheel(CUiPregameCamera* cam, int32_t delta);
// The look-offset target for the view's span at the stand point and the
// character's heights (both reference heights 0: 70 units tall), framing the
// character in the camera's band; a band narrower than the view also draws
// the camera back (within the zoom's limits) until the character fits in it.
void UiPregameCamFrame(CUiPregameCamera* cam, float span);
// The height the view covers at the stand point, from the eye and the two
// unprojected points at the top and bottom of the screen's centre line.
float UiPregameCamSpan(const CUiPregameCamera& cam, const CVec3& eye, const CVec3& top,
                       const CVec3& bottom);
// The heights of the character on show (zeroes: 70 units tall).
void UiPregameCamSetHeights(CUiPregameCamera* cam, const float refHeights[2], float height);
