// The pre-game camera: presets, mouse control, smoothing and framing.
#include "game/ui/uipregamecam.h"

#include "base/rtl/rtlcore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const float UIPREGAMECAM_PI = std::numbers::pi_v<float>;
const float UIPREGAMECAM_PITCH_SELECT = 0.0190058f;
const float UIPREGAMECAM_FOV_CLOSE = 0.8726647f;
// The slow turn of the log-in preset, radians a second.
const float UIPREGAMECAM_TURN = 0.01f;
// Drawn back to fit a band, the character takes at most this share of it,
// leaving room over its head and for the base under its feet.
const float UIPREGAMECAM_BAND_FILL = 0.85f;

void UipregamecamSet(CSmoothValue* s, float value)
{
    s->value = value;
    s->target = value;
}

// An angle brought back into (-pi, pi] after one step.
float UipregamecamWrap(float y)
{
    if (y > UIPREGAMECAM_PI)
        y -= 2 * UIPREGAMECAM_PI;
    else if (y < -UIPREGAMECAM_PI)
        y += 2 * UIPREGAMECAM_PI;
    return y;
}

} // namespace

uint32_t UiPregameCamPermissions(uint32_t preset)
{
    switch (preset) {
        case 0:
            return 0;
        case 1:
            return UI_PREGAME_ALLOW_YAW;
        case 2:
        case 3:
            return UI_PREGAME_ALLOW_PITCH | UI_PREGAME_ALLOW_YAW | UI_PREGAME_ALLOW_ZOOM;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'preset'");
            return 0;
    }
}

void UiPregameComputeCamera(const CUiPregameCamera& cam, bool useTargets, CVec3* eye, CVec3* lookAt)
{
    ASSERT(eye && lookAt);
    const float y = useTargets ? cam.yaw.target : cam.yaw.value;
    const float r = useTargets ? cam.distance.target : cam.distance.value;
    const float p = useTargets ? cam.pitch.target : cam.pitch.value;
    const float a = useTargets ? cam.lookOffset.target[0] : cam.lookOffset.value[0];
    const float b = useTargets ? cam.lookOffset.target[1] : cam.lookOffset.value[1];
    const float sy = std::sin(y), cy = std::cos(y);
    *lookAt = {cam.stand.x + a * sy, cam.stand.y + a * cy, cam.stand.z - b};
    const float cp = std::cos(p);
    *eye = {lookAt->x + r * cp * sy, lookAt->y + r * cp * cy, lookAt->z - r * std::sin(p)};
}

void UiPregameCamSetPreset(CUiPregameCamera* cam, uint32_t preset)
{
    ASSERT(cam);
    ASSERT_MSG(preset < UI_PREGAME_PRESETS, "preset < UI_PREGAME_PRESETS");
    switch (preset) {
        case 0:
            cam->pitch.target = 0;
            cam->distance.target = 100;
            cam->fov.target = UI_PREGAME_FOV;
            cam->blend.target = 1;
            break;
        case 1:
            cam->pitch.target = UIPREGAMECAM_PITCH_SELECT;
            cam->distance.target = 120.00001f;
            cam->fov.target = UI_PREGAME_FOV;
            cam->blend.target = 0;
            break;
        case 2:
            cam->pitch.target = UIPREGAMECAM_PITCH_SELECT;
            cam->distance.target = 85;
            cam->fov.target = UIPREGAMECAM_FOV_CLOSE;
            cam->yaw.target = 0;
            cam->blend.target = 0;
            break;
        case 3:
            cam->fov.target = UI_PREGAME_FOV;
            cam->blend.target = 0;
            // Coming from the log-in view the player's own turn is reset;
            // between the other views it is kept.
            if (cam->preset == 0) {
                cam->pitch.target = UIPREGAMECAM_PITCH_SELECT;
                cam->distance.target = 100;
                cam->yaw.target = 0;
            }
            break;
        default:
            break;
    }
    cam->preset = preset;
}

void UiPregameCamStep(CUiPregameCamera* cam, float seconds)
{
    ASSERT(cam);
    if (cam->preset == 0) {
        float y = cam->yaw.value + UIPREGAMECAM_TURN * seconds;
        if (y > UIPREGAMECAM_PI)
            y -= 2 * UIPREGAMECAM_PI;
        UipregamecamSet(&cam->yaw, y);
    }
    SmoothCdStep(&cam->pitch, seconds);
    SmoothCdStep2(&cam->lookOffset, seconds);
    SmoothCdStep(&cam->distance, seconds);
    SmoothCdStep(&cam->fov, seconds);
    SmoothCdStep(&cam->yaw, seconds);
    SmoothCdStep(&cam->blend, seconds);
}

void UiPregameCamDrag(CUiPregameCamera* cam, float dx, float dy)
{
    ASSERT(cam);
    const uint32_t allowed = UiPregameCamPermissions(cam->preset);
    if (dx != 0 && (allowed & UI_PREGAME_ALLOW_YAW))
        UipregamecamSet(&cam->yaw, UipregamecamWrap(cam->yaw.value + dx * UI_PREGAME_DRAG_RADIANS));
    if (dy != 0 && (allowed & UI_PREGAME_ALLOW_PITCH)) {
        const float p = cam->pitch.value - dy * UI_PREGAME_DRAG_RADIANS;
        UipregamecamSet(&cam->pitch, std::clamp(p, UI_PREGAME_PITCH_MIN, UI_PREGAME_PITCH_MAX));
    }
}

void UiPregameZoom(CUiPregameCamera* cam, float x)
{
    ASSERT(cam);
    if (!(UiPregameCamPermissions(cam->preset) & UI_PREGAME_ALLOW_ZOOM))
        return;
    UipregamecamSet(&cam->distance,
                    std::clamp(cam->distance.value + x, UI_PREGAME_ZOOM_MIN, UI_PREGAME_ZOOM_MAX));
}

void UiPregameCamWheel(CUiPregameCamera* cam, int32_t delta)
{
    ASSERT(cam);
    if (delta == 0 || cam->preset == 0)
        return;
    UiPregameZoom(cam, (-float(delta) / 120.0f) * UI_PREGAME_WHEEL_STEP);
}

void UiPregameCamSetHeights(CUiPregameCamera* cam, const float refHeights[2], float height)
{
    ASSERT(cam && refHeights);
    if (refHeights[0] == 0 && refHeights[1] == 0) {
        cam->charHeight = UI_PREGAME_DEFAULT_HEIGHT;
        cam->refHeights[0] = cam->refHeights[1] = UI_PREGAME_DEFAULT_HEIGHT;
        return;
    }
    cam->refHeights[0] = refHeights[0];
    cam->refHeights[1] = refHeights[1];
    cam->charHeight = height;
}

void UiPregameCamFrame(CUiPregameCamera* cam, float span)
{
    ASSERT(cam);
    if (cam->preset == 0) {
        cam->lookOffset.target[0] = -50;
        cam->lookOffset.target[1] = 75;
        return;
    }
    float f = cam->charHeight;
    if (cam->preset == 1) {
        f = cam->refHeights[1];
        span *= 0.8f;
    }
    // A character that fits in the band has its middle at the band's middle,
    // a taller one its top at the band's top; the view's centre line is the
    // aim, half a span below the view's top. A view not laid out yet measures
    // nothing: the character's middle is aimed at.
    cam->lookOffset.target[0] = 0;
    const bool measured = span > 0 && std::isfinite(span);
    if (!measured) {
        cam->lookOffset.target[1] = f / 2;
        return;
    }
    const float top = std::clamp(cam->band[0], 0.0f, 1.0f);
    const float bottom = std::clamp(cam->band[1], top, 1.0f);
    const float share = bottom - top;
    // The span at the stand point grows with the camera's distance.
    if (share < 1 && f > span * share * UIPREGAMECAM_BAND_FILL && cam->distance.target > 0) {
        const float wanted = cam->distance.target * f / (span * share * UIPREGAMECAM_BAND_FILL);
        const float distance = std::clamp(wanted, UI_PREGAME_ZOOM_MIN, UI_PREGAME_ZOOM_MAX);
        span *= distance / cam->distance.target;
        cam->distance.target = distance;
    }
    if (span * share < f)
        cam->lookOffset.target[1] = f - span * (0.5f - top);
    else
        cam->lookOffset.target[1] = f / 2 - span * (0.5f - (top + bottom) / 2);
}

float UiPregameCamSpan(const CUiPregameCamera& cam, const CVec3& eye, const CVec3& top,
                       const CVec3& bottom)
{
    CVec3 d1, d2;
    Vec3Normalize(&d1, {top.x - eye.x, top.y - eye.y, top.z - eye.z});
    Vec3Normalize(&d2, {bottom.x - eye.x, bottom.y - eye.y, bottom.z - eye.z});
    const float dx = top.x - cam.stand.x, dy = top.y - cam.stand.y;
    const float h = std::sqrt(dx * dx + dy * dy);
    return (d1.z * h + top.z) - (d2.z * h + bottom.z);
}
