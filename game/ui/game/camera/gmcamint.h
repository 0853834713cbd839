// The game camera's inside: the rig every controller drives, the controller
// objects, the one camera state, and the services of the world it reads (the
// agent views, the controlled character, the cinematic client), which tests
// replace.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "game/ui/game/camera/gmcam.h"

#include <cstdint>
#include <numbers>
#include <vector>

const float GMCAMINT_PI = std::numbers::pi_v<float>;
const float GMCAMINT_TWO_PI = 2 * GMCAMINT_PI;
const float GMCAMINT_INF = __builtin_huge_valf();

// Rig flags.
const uint32_t GMCAM_RIG_FREE_LOOK = 0x1;
const uint32_t GMCAM_RIG_INVERT_Y = 0x2;
const uint32_t GMCAM_RIG_NO_OBSTACLES = 0x4;
const uint32_t GMCAM_RIG_ABOVE_GROUND = 0x8;
const uint32_t GMCAM_RIG_NO_TERRAIN = 0x10;
const uint32_t GMCAM_RIG_PERSISTENT = 0x20;

const float GMCAMINT_MAX_PITCH = 0.9424779f; // 54 degrees
const float GMCAMINT_MOUSE_RADIANS = 0.0013962634f;
const float GMCAMINT_START_PITCH = 0.224f;
const float GMCAMINT_START_DISTANCE = 400.0f;

// A point moving toward its target: the current point and the last target.
struct GmCamSmoothed
{
    CVec3 cur;
    CVec3 last;
};

struct GmCamRig
{
    uint32_t pitchMode;
    float farPitch, nearPitch, farDistance, nearDistance;
    float yaw, pitch, distance, height;
    uint32_t flags;
    float m_persistentAngle;
    float persistentDistance;
    float tension;
    float walkTimer, cameraInputTimer, selectTimer, clickTimer, resetTimer, zoomTimer;
    float yawTarget, pitchTarget, distanceTarget;
    float maxDistance, minDistance;
    float heightTarget;
    GmCamSmoothed eye, lookBackEye, look;
    float fov, fovTarget;
    TArray<CVec3> m_lineList{21};
};

class GmCamController
{
  public:
    explicit GmCamController(unsigned kind) : m_kind(kind) {}
    virtual ~GmCamController() = default;
    GmCamController(const GmCamController&) = delete;
    GmCamController& operator=(const GmCamController&) = delete;

    virtual bool Update(GmCamRig* rig, float dt, uint32_t agent) = 0;
    virtual void OnActionDown(uint32_t) {}
    virtual void OnReplaced(GmCamRig*) {}
    virtual void OnMouseMove(GmCamRig* rig, uint32_t buttons, const float delta[2]);
    virtual void OnWheel(GmCamRig* rig, int steps);
    virtual void OnActionUp(uint32_t) {}

    const unsigned m_kind;
};

struct GmCamHeldAction
{
    uint32_t key;
    uint32_t actionId;
    uint32_t param1, param2;
};

struct GmCamState
{
    uint32_t followedAgent;
    GmCamRig rig;
    GmCamController* controller;
    float stickRate[2];
    uint32_t fadedAgent;
    uint8_t fadeAlpha;
    uint32_t focusAgent;
    CVec3 lastView[2];
    uint32_t markerId;
    uint32_t lookBack;
    float shakeTime;
    float jitterMagnitude;
    float shakePeriod;
    unsigned kind;
    float shakeMagnitude;
    float keyPeriod;
    float shakePhase;
    CVec3 shakeKeys[3];
    // Held camera actions in press order (few at a time; looked up by key).
    std::vector<GmCamHeldAction> heldActions;
    uint32_t flyKeys;
    uint32_t modes[GMCAM_MODES];
};

// The first-person state of the agent cameras (kept across resets).
struct GmCamFirstPerson
{
    bool on;
    float counter;
};

// What the camera reads and sets of the world. Every entry is set.
struct GmCamServices
{
    bool (*validate)(uint32_t agent);
    void (*getPosition)(uint32_t agent, CVec3* out);
    void (*getFacing)(uint32_t agent, CVec2* out);
    float (*getHeight)(uint32_t agent);
    uint32_t (*charFlags)(uint32_t agent);
    uint32_t (*statFlags)(uint32_t agent);
    uint32_t (*teamToken)(uint32_t agent);
    uint32_t (*controlledAgent)();
    void (*setOpacity)(uint32_t agent, uint8_t alpha);
    void (*setCameraHidden)(bool hidden);
    // The controlled character's facing, and turning it.
    void (*charGetFacing)(CVec2* out);
    void (*charSetFacing)(const CVec2& facing);
    bool (*actedRecently)();
    // A map marker's ground point; false when there is none.
    bool (*markerGet)(uint32_t marker, CVec2* out);
    // The running cinematic's camera; false when there is none.
    bool (*cinematicCamera)(float dt, CVec3* position, CVec3* target, float* fov, uint32_t* flags);
    uint32_t (*mapId)();
    bool (*prefFlag)(unsigned id);
    // Agent views of a type mask in a rectangle (x0, y0, x1, y1), or
    // everywhere with no rectangle.
    unsigned (*enumAgents)(const float* rect, uint32_t mask, uint32_t* out, unsigned max);
    void (*showText)(const char16_t* text);
};

// The services in use; GmCamSetServices (null: the program's own) returns the
// previous table.
const GmCamServices* GmCamGetServices();
const GmCamServices* GmCamSetServices(const GmCamServices* services);

GmCamState* GmCamGetState();
GmCamFirstPerson* GmCamGetFirstPerson();
float GmCamGetFlySpeedScale();

// State.
void GmCamStateInit();
void GmCamStateClear();
void GmCamRebuildController();
void GmCamReplayHeldActions();
bool GmCamIsPairAction(uint32_t actionId);
GmCamController* GmCamBuildController(unsigned kind, GmCamState* state);

// Smoothing and maths.
float MathWrapAngle(float a);
float GmCamApproach(float value, float target, float rate, float dt);
float GmCamApproachAngle(float angle, float target, float rate, float dt, float* delta = nullptr);
void GmCamRigWrapYaw(GmCamRig* rig);
void GmCamSmoothPoint(GmCamSmoothed* point, float dt, float maxSpeed, float rate,
                      const CVec3& target, bool snapCheck);
void GmCamSmoothOrbit(GmCamSmoothed* point, float dt, const CVec3& target, const CVec3& centre);
void GmCamSmoothValue(float* value, float* stored, float dt, float target);
void VecHermite(float t, const CVec3& p0, const CVec3& p1, const CVec3& p2, CVec3* out);
void VecReplaceInfinite(CVec3* v, float value);

// Rig.
void GmCamRigDefaults(GmCamRig* rig);
void GmCamRigReset(GmCamRig* rig);
float GmCamPitchForDistance(const GmCamRig* rig, float d);
void GmCamRigRotateYaw(GmCamRig* rig, float delta, bool atOnce);
void GmCamRigRotatePitch(GmCamRig* rig, float delta, bool atOnce);
// The yaw the rig turns to (kept as the persistent angle on a persistent rig).
void GmCamRigSetYaw(GmCamRig* rig, float yaw);
void GmCamRigSetYawFromDir(GmCamRig* rig, const CVec2& dir);
// No camera input and no reset in the last quarter second: the camera may
// turn on its own.
bool GmCamRigSettled(const GmCamRig* rig);
void GmCamRigAddDistance(GmCamRig* rig, float delta, bool atOnce);
bool GmCamIsYawOnFacing(const GmCamRig* rig);
bool GmCamKeepViewYaw(const GmCamRig* rig);
bool GmCamFaceFocus(GmCamRig* rig, uint32_t agent, uint32_t focusAgent, float* tension);
// The angle of look - eye (unknown components read as -infinity).
float GmCamViewYaw(const GmCamRig* rig);
void GmCamControllerUpdate(GmCamRig* rig, float dt, float tension, const CVec3& lookAt,
                           const CVec2& facing, float fov);
float GmCamTerrainPitch(GmCamRig* rig, const CVec2& dir, float pitch, float distance,
                        const CVec3& lookAt);
float GmCamTerrainSlope(GmCamRig* rig, const CVec2& dir, float s0, float distance,
                        const CVec3& lookAt, bool* valid);
CVec3 GmCamTerrainClearance(const CVec3& eye, float radius);
// The first contact distance of the moving sphere with the triangle, or a
// negative value.
float GmCamSweepSphereTriangle(const CVec3& centre, float radius, const CVec3& dir, float length,
                               const CVec3& a, const CVec3& b, const CVec3& c);
void GmCamStep(float dt, CVec3* position, CVec3* target, float* fov, bool* produced);
void GmCamComputeView(bool useLookBack, CVec3* position, CVec3* target, float* fov);
void GmCamBaseMouseMove(GmCamRig* rig, uint32_t buttons, const float delta[2]);
void GmCamBaseWheel(GmCamRig* rig, int steps);
