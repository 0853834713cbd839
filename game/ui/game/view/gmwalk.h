// Walking input: turns keys, mouse buttons, clicks on the ground and the
// gamepad's stick into movement of the controlled character: walking and
// strafing, turning, auto-run, about-face, click-to-walk, following the
// cursor while the left button is held, running with both buttons and
// analog walking. The character client predicts each walk and sends it;
// this module decides when, throttling by time and by how much the
// direction changed. The game view starts it for the player when it is
// created, advances it each frame and ends it when it goes; nothing here
// runs while the player observes.
#pragma once

#include "base/rtl/rtlmath.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"

#include <cstdint>

// Key actions of the walking input.
const uint32_t GM_WALK_KEY_STRAFE_LEFT = 145;
const uint32_t GM_WALK_KEY_STRAFE_RIGHT = 146;
const uint32_t GM_WALK_KEY_TURN_LEFT = 162;
const uint32_t GM_WALK_KEY_TURN_RIGHT = 163;
const uint32_t GM_WALK_KEY_BACKWARD = 172;
const uint32_t GM_WALK_KEY_FORWARD = 173;
const uint32_t GM_WALK_KEY_ABOUT_FACE = 177;
const uint32_t GM_WALK_KEY_AUTO_RUN = 183;

// Distance of a walk in a direction, seconds of the double-tap window, and
// the turn speed (radians a second at rate 1).
const float GM_WALK_DISTANCE = 768;
const float GM_WALK_DOUBLE_TAP_SECONDS = 0.2f;
const float GM_WALK_TURN_SPEED = 2.0943952f;

void GmWalkBegin(uint32_t playerId);
void GmWalkEnd();
void GmWalkSetDoubleTap(bool on);
void GmWalkBindKeys(uint32_t view);
// handled: the action is one of the walking keys (then it is taken).
void GmWalkOnKeyDown(uint32_t action, bool* handled);
void GmWalkOnKeyUp(uint32_t action, bool* handled);
void GmWalkUpdate(float seconds);
// Mouse points are the view's, -1..1 across it.
void GmWalkClickGround(float x, float y);
void GmWalkBeginBothButtons();
void GmWalkMouseMove(float x, float y);
// Button bits 1 left, 2 middle, 4 right; fromClick: a button went down.
void GmWalkMouseUpdate(uint32_t buttonState, uint32_t fromClick);
// The left button was released.
void GmWalkMouseButton(const FrameMouseRec& rec);
void GmWalkSetAnalog(const float stick[2]);
// Keyboard walking is suspended until the next input, auto-run ends.
void GmWalkSuspendKeys();
void GmWalkCancelAutoRun();
// Walks to a point chosen by another module (suspending keyboard walking).
void GmWalkToPoint(const AgentPoint& point);
// Developer moves: to the ground under a view point, and to a marker of
// the map's developer marker list (nothing for an index past its end).
const unsigned GM_WALK_DEV_MARKER_LIST = 1;
void GmWalkDevMoveToCursor(float x, float y);
void GmWalkDevMoveToMapPoint(unsigned index);

// The player the walking input moves; 0 when none.
uint32_t GmWalkGetPlayer();
// Whether the walking key of an action is held (auto-run for its key).
bool GmWalkIsKeyOn(uint32_t action);

// What the walking input reads and asks of the character, the map, the
// camera and the keyboard. The program's table calls the character client,
// the agent view, the map and the camera; tests install their own.
struct GmWalkServices
{
    // The agent of the player when it has a valid view, else 0.
    uint32_t (*playerAgent)(uint32_t player);
    AgentPoint (*agentPoint)(uint32_t agent);
    bool (*agentStanding)(uint32_t agent);
    void (*getFacing)(float out[2]);
    void (*setFacing)(const float direction[2]);
    bool (*isMoveLocked)();
    void (*walkDirection)(const float direction[2], float distance, float forward, float strafe,
                          bool send);
    void (*walkToPoint)(const AgentPoint& goal);
    void (*setTurnRate)(float rate);
    void (*walkStop)();
    void (*moveToPoint)(const AgentPoint& point);
    // The ground under a view point: false when the ray hits nothing.
    bool (*groundUnder)(float x, float y, CVec3* hit, uint32_t* plane);
    void (*showTargetCursor)(float x, float y, uint32_t plane);
    // The camera: target - eye of its view, the look key, camera requests.
    void (*cameraOffset)(float out[3]);
    bool (*isLookKeyHeld)();
    void (*onTurnStart)();
    void (*setCameraMode)(unsigned mode, bool on);
    unsigned (*getCameraMode)(unsigned mode);
    // Whether a key bound to the action is down.
    bool (*isActionHeld)(uint32_t action);
    // The clock the throttling reads (milliseconds).
    uint32_t (*nowMs)();
};
// Installs a table (null: the program's); answers the previous one.
const GmWalkServices* GmWalkSetServices(const GmWalkServices* services);
// The table in use.
const GmWalkServices* GmWalkGetServices();
