// The game camera: one camera state for the whole program, driven by the
// game view every frame and from its input and UI messages. Eleven on/off
// mode requests choose which controller moves the camera; every controller
// sets targets on one rig that smooths them, keeps the camera out of the
// terrain and the scenery and fades the controlled character when the
// camera comes too close. All operations run on the game context's thread.
//
// World coordinates: z grows downward; angles are radians, yaw 0 looks
// along +x, a positive pitch puts the camera above its look-at point.
#pragma once

#include <cstdint>

// Mode requests (GmCamSetMode / GmCamGetMode).
const unsigned GMCAM_MODE_CINEMATIC = 0;
const unsigned GMCAM_MODE_ORBIT = 1;
const unsigned GMCAM_MODE_FLY = 2;
const unsigned GMCAM_MODE_STEER = 3;
const unsigned GMCAM_MODE_TRAIL = 4;
const unsigned GMCAM_MODE_CAPTURE = 5; // stored only: the view holds the cursor
const unsigned GMCAM_MODE_SOFT_FOLLOW = 6;
const unsigned GMCAM_MODE_OBSERVE = 7;
const unsigned GMCAM_MODE_DIRECTOR = 8;
const unsigned GMCAM_MODE_OUTPOST = 9; // stored only
const unsigned GMCAM_MODE_PAIR = 10;
const unsigned GMCAM_MODES = 11;

// Controller kinds chosen from the requests (GmCamGetKind).
const unsigned GMCAM_KIND_FOLLOW = 0;
const unsigned GMCAM_KIND_CINEMATIC = 1;
const unsigned GMCAM_KIND_ORBIT = 2;
const unsigned GMCAM_KIND_FLY = 3;
const unsigned GMCAM_KIND_STEER = 4;
const unsigned GMCAM_KIND_TRAIL = 5;
const unsigned GMCAM_KIND_SOFT_FOLLOW = 6;
const unsigned GMCAM_KIND_OBSERVE = 7;
const unsigned GMCAM_KIND_DIRECTOR = 8;
const unsigned GMCAM_KIND_PAIR = 9;
const unsigned GMCAM_KINDS = 10;

// Mouse button state bits of GmCamOnMouseMove: 4 rotates, 2 zooms by drag.
const uint32_t GMCAM_BUTTON_ZOOM = 0x2;
const uint32_t GMCAM_BUTTON_ROTATE = 0x4;

// Key actions the camera reads while they are held.
const uint32_t GMCAM_ACTION_LOOK_FAR = 2504;
const uint32_t GMCAM_ACTION_LOOK_HIGH = 3401;

// Per frame: runs the camera. The outputs are written (and true returned)
// only when a controller produced a view; otherwise the last view stands.
bool GmCamUpdate(float seconds, float position[3], float target[3], float* fov);
// The current view (look-back eye when look-back is on). Right after a
// reset, or while the camera looks straight down, the last non-vertical view
// (at first position (1, 1, 1) looking at the origin).
void GmCamGetView(float position[3], float target[3], float* fov);
// target - position of the current view; the look-back eye only when
// useLookBack and look-back are both on.
void GmCamGetTargetOffset(float out[3], bool useLookBack);
// The start view over a ground point: 400 units behind the target along the
// yaw at pitch 0.224, the target 80 above the terrain. Touches no state.
void GmCamPlaceAt(float x, float y, float yaw, float position[3], float target[3]);

// Mode requests, agent and view control.
unsigned GmCamGetMode(unsigned mode);
void GmCamSetMode(unsigned mode, unsigned on);
// The controller kind now chosen.
unsigned GmCamGetKind();
// Clears every request and the camera state (on leaving or entering a map).
void GmCamReset();
void GmCamSetAgent(uint32_t agent);
void GmCamSetMarker(uint32_t marker);
// Sets the agent the follow cameras turn toward; 0, the followed agent or
// the present focus agent turn the focus off.
void GmCamSetFocusAgent(uint32_t agent);
uint32_t GmCamGetFocusAgent();
void GmCamOnAgentRemoved(uint32_t agent);
// Turning look-back on is ignored while the fly request is on.
void GmCamSetLookBack(bool on);
bool GmCamGetLookBack();

// A key action pressed by the controlled agent: the action id and two more
// words; the third word names the press when it is released.
struct GmCamPress
{
    uint32_t actionId;
    uint32_t param1;
    uint32_t key;
};
void GmCamOnActionDown(const GmCamPress* press);
void GmCamOnActionUp(uint32_t key);

// Input. The mouse delta is in screen units; the wheel in steps (wheel
// delta / 120); stick rates per second.
void GmCamOnMouseMove(uint32_t buttons, const float delta[2]);
void GmCamZoom(int steps);
void GmCamSetStickRate(const float rate[2]);
// Fly-camera keys (frame-system key codes); *handled becomes true for the
// camera's keys.
void GmCamOnKeyDown(uint32_t key, bool* handled);
void GmCamOnKeyUp(uint32_t key, bool* handled);
// Registers the fly-camera keys as hotkeys of the frame.
void GmCamRegisterKeys(uint32_t frameId);
void GmCamSetFreeLook(bool on);
bool GmCamIsFreeLook();
void GmCamSetInvertY(bool on);
// Restart the walk, select and click timers.
void GmCamMarkWalk();
void GmCamMarkSelect();
void GmCamMarkClick();

// Program-wide settings: the field of view in degrees and the rotation speed
// (at least 0.001). They are kept by the game-UI context's camera settings
// (GmSetCameraFov, GmSetCameraRotationSpeed store them; the camera only reads
// them), so these two hand over to those.
void GmCamSetFov(float degrees);
void GmCamSetRotationSpeed(float speed);

// Effects: a key-point shake (magnitude, seconds between key points,
// duration) and a random jitter (magnitude, duration).
void GmCamShake(float magnitude, float period, float seconds);
void GmCamJitter(float magnitude, float seconds);
