// A still camera for the game view until the game camera module is linked
// in its place: it looks at the followed agent from the start place.
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/agentview/agentview.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcontext.h"

#include <cmath>

namespace {

// Places the camera at a fixed distance and pitch behind the followed agent. GmCamSetAgent picks
// the agent, GmCamUpdate recomputes the shared eye and target through GmCamPlaceAt, and
// GmCamGetView and GmCamGetTargetOffset return what the last update left. Modes are merely stored,
// field of view and rotation speed are passed on, and calls such as zoom, shake and key input do
// nothing.
const float GMVIEWCAM_DISTANCE = 400;
const float GMVIEWCAM_PITCH = 0.224f;
const float GMVIEWCAM_TARGET_HEIGHT = 80;

uint32_t s_agent;
unsigned s_modes[GMCAM_MODES];
// Differs from the zero target, so the view direction is not a zero vector before the first
// update.
float s_eye[3] = {1, 1, 1};
float s_target[3];

} // namespace

// Returns false and leaves the outputs untouched when there is no valid agent.
bool GmCamUpdate(float, float position[3], float target[3], float* fov)
{
    if (!s_agent || !AvValidate(s_agent))
        return false;
    AvPoint3 at;
    AvGetPosition(&at, s_agent);
    // Facing along x, should the call leave the values unset.
    float x = 1, y = 0;
    AvGetFacing(&x, &y, s_agent);
    GmCamPlaceAt(at.x, at.y, std::atan2(y, x), s_eye, s_target);
    for (unsigned i = 0; i < 3; ++i) {
        position[i] = s_eye[i];
        target[i] = s_target[i];
    }
    *fov = GmCamGetFov();
    return true;
}

void GmCamGetView(float position[3], float target[3], float* fov)
{
    for (unsigned i = 0; i < 3; ++i) {
        position[i] = s_eye[i];
        target[i] = s_target[i];
    }
    *fov = GmCamGetFov();
}

void GmCamGetTargetOffset(float out[3], bool)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = s_target[i] - s_eye[i];
}

// Up is negative z. With ground 0, yaw 0 and x = y = 0 the target is (0, 0, -80) and the eye about
// (-390, 0, -169): 400 * cos 0.224 back and 400 * sin 0.224 up.
void GmCamPlaceAt(float x, float y, float yaw, float position[3], float target[3])
{
    const float ground = MapIsCreated() ? MapQueryTerrainAltitude(x, y, 0) : 0;
    target[0] = x;
    target[1] = y;
    target[2] = ground - GMVIEWCAM_TARGET_HEIGHT;
    const float across = GMVIEWCAM_DISTANCE * std::cos(GMVIEWCAM_PITCH);
    position[0] = x - std::cos(yaw) * across;
    position[1] = y - std::sin(yaw) * across;
    position[2] = target[2] - GMVIEWCAM_DISTANCE * std::sin(GMVIEWCAM_PITCH);
}

unsigned GmCamGetMode(unsigned mode)
{
    return mode < GMCAM_MODES ? s_modes[mode] : 0;
}

void GmCamSetMode(unsigned mode, unsigned on)
{
    if (mode < GMCAM_MODES)
        s_modes[mode] = on;
}

unsigned GmCamGetKind()
{
    return GMCAM_KIND_FOLLOW;
}

// The eye and target are kept, so GmCamGetView still returns the last view.
void GmCamReset()
{
    s_agent = 0;
    for (unsigned& mode : s_modes)
        mode = 0;
}

void GmCamSetAgent(uint32_t agent)
{
    s_agent = agent;
}

void GmCamSetMarker(uint32_t) {}
void GmCamSetFocusAgent(uint32_t) {}
uint32_t GmCamGetFocusAgent()
{
    return 0;
}
void GmCamOnAgentRemoved(uint32_t agent)
{
    if (agent == s_agent)
        s_agent = 0;
}
void GmCamSetLookBack(bool) {}
bool GmCamGetLookBack()
{
    return false;
}
void GmCamOnActionDown(const GmCamPress*) {}
void GmCamOnActionUp(uint32_t) {}
void GmCamOnMouseMove(uint32_t, const float*) {}
void GmCamZoom(int) {}
void GmCamSetStickRate(const float*) {}
void GmCamOnKeyDown(uint32_t, bool*) {}
void GmCamOnKeyUp(uint32_t, bool*) {}
void GmCamRegisterKeys(uint32_t) {}
void GmCamSetFreeLook(bool) {}
bool GmCamIsFreeLook()
{
    return false;
}
void GmCamSetInvertY(bool) {}
void GmCamMarkWalk() {}
void GmCamMarkSelect() {}
void GmCamMarkClick() {}
void GmCamSetFov(float degrees)
{
    GmSetCameraFov(degrees);
}
void GmCamSetRotationSpeed(float speed)
{
    GmSetCameraRotationSpeed(speed);
}
void GmCamShake(float, float, float) {}
void GmCamJitter(float, float) {}
