// The game-UI context and the camera's program-wide settings.
#include "game/ui/game/gmcontext.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlmem.h"

#include <algorithm>
#include <cmath>

namespace {

const float GMCAM_PI = 3.14159265358979f;
const float GMCAM_DEFAULT_FOV = 75.0f * GMCAM_PI / 180.0f;
const float GMCAM_MIN_ROTATION_SPEED = 0.001f;
// The start place: this far behind the target and this far above it.
const float GMCAM_START_DISTANCE = 700.0f;
const float GMCAM_START_HEIGHT = 350.0f;

GmContext s_gmContextStorage;
GmContext* s_gmContext;
float s_fov = GMCAM_DEFAULT_FOV;
float s_rotationSpeed = 1.0f;

} // namespace

void GmContextCreate()
{
    ASSERT_MSG(!s_gmContext, "!s_context");
    s_gmContext = &s_gmContextStorage;
    MemZero(s_gmContext, sizeof(*s_gmContext));
}

void GmContextDestroy()
{
    if (!s_gmContext)
        return;
    MemZero(s_gmContext, sizeof(*s_gmContext));
    s_gmContext = nullptr;
}

void GmContextReset()
{
    ASSERT_MSG(s_gmContext, "s_context");
    ++s_gmContext->resets;
}

GmContext* GmContextGet()
{
    return s_gmContext;
}

void GmSetCameraFov(float degrees)
{
    s_fov = degrees * GMCAM_PI / 180.0f;
}

void GmSetCameraRotationSpeed(float speed)
{
    s_rotationSpeed = std::max(speed, GMCAM_MIN_ROTATION_SPEED);
}

float GmCamGetFov()
{
    return s_fov;
}

float GmCamGetRotationSpeed()
{
    return s_rotationSpeed;
}

void GmCamPlaceForTarget(const float target[3], float yaw, float eye[3])
{
    eye[0] = target[0] - std::cos(yaw) * GMCAM_START_DISTANCE;
    eye[1] = target[1] - std::sin(yaw) * GMCAM_START_DISTANCE;
    eye[2] = target[2] - GMCAM_START_HEIGHT;
}
