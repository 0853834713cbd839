/*
 * Drives the environment's directional lights from light records. Creation makes the sun, zone 1's
 * fill light and zone 2's copy of the sun; each update then compares the previous record with the
 * next, sends the values that differ and turns the fill light with the view. The handles and the
 * last sun direction live in EnvLightState, so creation comes before updates and zone selection,
 * and destruction closes what creation made.
 */
#include "engine/map/env/envlight.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"

#include <cmath>
#include <cstring>

namespace {

const uint8_t s_white[4] = {255, 255, 255, 255};
const unsigned ENV_LIGHT_PARTITION_TILES = 32;

// Widens a three-byte colour to the four bytes the light calls take, keeping the byte order and
// setting alpha to opaque.
void Color4(const uint8_t bgr[3], uint8_t out[4])
{
    out[0] = bgr[0];
    out[1] = bgr[1];
    out[2] = bgr[2];
    out[3] = 255;
}

} // namespace

// Turns the angle, in radians, into a unit vector in the x-z plane: 0 gives (1, 0, 0), a quarter
// turn gives (0, 0, 1).
GrVec3 EnvLightSunDirection(float angle)
{
    return GrVec3{std::cos(angle), 0, std::sin(angle)};
}

// Rotates the reversed view about a horizontal axis at right angles to it. For v = (1, 0, 0) the
// axis is (0, -1, 0) and the result is (-0.5, 0, 0.866).
GrVec3 EnvLightFillDirection(const float v[3])
{
    float ax = v[1], ay = -v[0], az = 0;
    float len = std::sqrt(ax * ax + ay * ay);
    if (len <= 1e-6f) {
        // Looking straight up or down: any horizontal axis will do.
        ax = 1;
        ay = 0;
    } else {
        ax /= len;
        ay /= len;
    }
    const float wx = -v[0], wy = -v[1], wz = -v[2];
    // Cosine and sine of 60 degrees, and one minus the cosine, for the axis-angle rotation matrix
    // below. It needs a unit axis, hence the normalising above.
    const float c = 0.5f, s = 0.8660254f, o = 1 - c;
    GrVec3 d;
    d.x = wx * (c + o * ax * ax) + wy * (o * ax * ay + s * az) + wz * (o * ax * az - s * ay);
    d.y = wx * (o * ax * ay - s * az) + wy * (c + o * ay * ay) + wz * (o * ay * az + s * ax);
    d.z = wx * (o * ax * az + s * ay) + wy * (o * ay * az - s * ax) + wz * (c + o * az * az);
    return d;
}

void EnvLightCreate(EnvLightState* light, const float mapRect[4], const EnvLight& g)
{
    light->sunDirection = EnvLightSunDirection(g.sunAngle);
    uint8_t sun[4], ambient[4];
    Color4(g.sun, sun);
    Color4(g.ambient, ambient);
    light->sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, sun, g.sunIntensity);
    GrLightSetDirection(light->sun, light->sunDirection, true);
    GrLightSetSecondaryColor(light->sun, ambient, g.ambientIntensity);

    light->zone1 = GrLightZoneCreate(0);
    // A sun intensity of 2 gives a fill intensity of 0.7.
    light->fillIntensity = g.sunIntensity * ENV_FILL_SCALE;
    light->zone1Light =
        GrLightZoneCreateLight(light->zone1, GR_LIGHT_DIRECTIONAL, s_white, light->fillIntensity);

    light->zone2 = GrLightZoneCreate(1);
    light->zone2Light = GrLightZoneCreateLight(light->zone2, GR_LIGHT_DIRECTIONAL, sun,
                                               g.sunIntensity);
    GrLightSetDirection(light->zone2Light, light->sunDirection, true);
    GrLightSetSecondaryColor(light->zone2Light, ambient, g.ambientIntensity);

    if (HGrLightZone global = GrLightZoneSelectGlobal()) {
        const GrRect rect = {mapRect[0], mapRect[1], mapRect[2], mapRect[3]};
        GrLightZoneCreatePartition(global, rect, ENV_LIGHT_PARTITION_TILES);
        // Selecting the global zone gave a handle of our own.
        HandleClose(global);
    }
}

void EnvLightUpdate(EnvLightState* light, const float view[3], const EnvLight& prev,
                    const EnvLight& next)
{
    light->sunDirection = EnvLightSunDirection(next.sunAngle);
    uint8_t sun[4], ambient[4];
    Color4(next.sun, sun);
    Color4(next.ambient, ambient);
    // Zone 2 repeats the sun, and the fill intensity derives from the sun's, so all three lights
    // are sent together.
    if (std::memcmp(prev.sun, next.sun, 3) != 0 || prev.sunIntensity != next.sunIntensity) {
        GrLightSetColor(light->sun, sun, next.sunIntensity);
        GrLightSetColor(light->zone2Light, sun, next.sunIntensity);
        light->fillIntensity = next.sunIntensity * ENV_FILL_SCALE;
        GrLightSetColor(light->zone1Light, s_white, light->fillIntensity);
        ++light->colorSends;
    }
    if (std::memcmp(prev.ambient, next.ambient, 3) != 0 ||
        prev.ambientIntensity != next.ambientIntensity) {
        GrLightSetSecondaryColor(light->sun, ambient, next.ambientIntensity);
        GrLightSetSecondaryColor(light->zone2Light, ambient, next.ambientIntensity);
        ++light->secondarySends;
    }
    if (prev.sunAngle != next.sunAngle) {
        GrLightSetDirection(light->sun, light->sunDirection, true);
        GrLightSetDirection(light->zone2Light, light->sunDirection, true);
        ++light->directionSends;
    }
    // The fill light depends on the view and not on the records, so it is sent on every call and
    // left out of directionSends.
    light->fillDirection = EnvLightFillDirection(view);
    GrLightSetDirection(light->zone1Light, light->fillDirection, true);
}

void EnvLightSelectZone(EnvLightState* light, unsigned zone)
{
    HGrLightZone selected = nullptr;
    switch (zone) {
        case 0:
            selected = GrLightZoneSelectGlobal();
            break;
        case 1:
            selected = GrLightZoneSelect(light->zone1);
            break;
        case 2:
            selected = GrLightZoneSelect(light->zone2);
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'zone'");
            return;
    }
    // Only the global selection is closed here; the results for zones 1 and 2 are left alone.
    if (zone == 0)
        HandleCloseSafe(selected);
}

GrVec3 EnvLightGetDirection(const EnvLightState* light)
{
    return light->sunDirection;
}

// EnvClose sets each handle to null, so a second call finds nothing to close.
void EnvLightDestroy(EnvLightState* light)
{
    EnvClose(&light->sun);
    EnvClose(&light->zone1);
    EnvClose(&light->zone1Light);
    EnvClose(&light->zone2);
    EnvClose(&light->zone2Light);
}
