/*
 * Blends the environment records around the camera target into one look and hands it to fog,
 * post-processing, wind, lights, sky, clouds and water. Creation ends in Attach, which copies the
 * global record to current, fills the area partition and sends the first fog. EnvUpdate then
 * gathers candidates from the partition, weighs them, sums their groups, compares the result with
 * current to decide much of what to send, and stores it as current. Most getters read current, so
 * they show the last update. The fog scale, wind clock and candidate list are statics shared
 * between environments.
 */
#include "engine/map/env/environment.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/map/env/fireworks.h"
#include "engine/map/water/water.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/ppcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The requested scale; an environment keeps the one it last applied in fogScale, and EnvUpdate
// sends the fog again when the two differ.
float s_fogScale = 1.0f;
const float ENV_MIN_FOG_SCALE = 0.1f;
// Advances only in frames that recompute the wind, so the gust pattern pauses while the wind is
// steady.
float s_windClock = 0;
std::vector<CEnvRecord*> s_candidates;

// The first byte goes lowest: {0x10, 0x20, 0x30} with alpha 0xFF gives 0xFF302010.
uint32_t Color32(const uint8_t bgr[3], uint32_t alpha)
{
    return uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16 | alpha << 24;
}

// Only the end is scaled: start 100, end 1000 and scale 2 give fog from 100 to 2000.
void SetDeviceFog(const EnvFog& fog, float scale)
{
    const uint32_t color = Color32(fog.color, 0xFF);
    GrDeviceSetFog(nullptr, &color, fog.start, fog.end * scale);
}

// Blended sums of the groups that are weighed.
struct Sums
{
    double bloom[3] = {}, bloomColor[3] = {};
    double fogColor[3] = {}, fog[4] = {};
    double ambient[3] = {}, sun[3] = {}, light[2] = {};
    double sky[6] = {};
    double water[ENV_WATER_PARAMS] = {}, absorption[4] = {}, surface[4] = {};
    double wind[4] = {};

    // Each group comes from rec if its override bit is set and from global otherwise. So w counts
    // in full for every group, and one common total can divide them all.
    void Add(const CEnvProps& rec, const CEnvProps& global, uint32_t bits, double w)
    {
        const CEnvProps& b = bits & ENV_OVERRIDE_BLOOM ? rec : global;
        bloom[0] += w * b.bloom.strength;
        bloom[1] += w * b.bloom.param2;
        bloom[2] += w * b.bloom.param3;
        for (unsigned i = 0; i < 3; ++i)
            bloomColor[i] += w * b.bloom.color[i];
        const CEnvProps& f = bits & ENV_OVERRIDE_FOG ? rec : global;
        for (unsigned i = 0; i < 3; ++i)
            fogColor[i] += w * f.fog.color[i];
        fog[0] += w * f.fog.start;
        fog[1] += w * f.fog.end;
        fog[2] += w * f.fog.range[0];
        fog[3] += w * f.fog.range[1];
        const CEnvProps& l = bits & ENV_OVERRIDE_LIGHTS ? rec : global;
        for (unsigned i = 0; i < 3; ++i) {
            ambient[i] += w * l.light.ambient[i];
            sun[i] += w * l.light.sun[i];
        }
        light[0] += w * l.light.ambientIntensity;
        light[1] += w * l.light.sunIntensity;
        const CEnvProps& s = bits & ENV_OVERRIDE_SKY ? rec : global;
        sky[0] += w * s.sky.domeScale;
        sky[1] += w * s.sky.hazeOffset;
        sky[2] += w * s.sky.hazeHeight;
        sky[3] += w * s.sky.scroll[0];
        sky[4] += w * s.sky.scroll[1];
        sky[5] += w * s.sky.sunSize;
        const CEnvProps& a = bits & ENV_OVERRIDE_WATER ? rec : global;
        for (unsigned i = 0; i < ENV_WATER_PARAMS; ++i)
            water[i] += w * a.water.params[i];
        for (unsigned i = 0; i < 4; ++i) {
            absorption[i] += w * a.water.absorption[i];
            surface[i] += w * a.water.surface[i];
        }
        const CEnvProps& d = bits & ENV_OVERRIDE_WIND ? rec : global;
        wind[0] += w * d.wind.azimuth;
        wind[1] += w * d.wind.elevation;
        wind[2] += w * d.wind.gust;
        wind[3] += w * d.wind.speed;
    }
};

// Clamps before narrowing, because a value outside 0 to 255 would not fit the byte. A sum of 255
// divided by 2 is 127.5 and gives 128.
uint8_t Channel(double sum, double divide)
{
    double v = std::round(sum / divide);
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

float Value(double sum, double divide)
{
    return float(sum / divide);
}

// A zero vector is left as it is, which avoids a division by zero.
void Normalise(GrVec3* v)
{
    const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    if (len > 0) {
        v->x /= len;
        v->y /= len;
        v->z /= len;
    }
}

// Compares exactly, so the smallest change in a blended value counts as a new wind.
bool SameWind(const EnvWind& a, const EnvWind& b)
{
    return a.azimuth == b.azimuth && a.elevation == b.elevation && a.gust == b.gust &&
           a.speed == b.speed;
}

// Squared distance from (x, y) to the segment a..b.
float SegmentDistance2(float x, float y, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // A segment of zero length gets t = 0, which measures to a. The clamp makes points beyond
    // either end measure to that end.
    float t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float px = ax + t * dx - x, py = ay + t * dy - y;
    return px * px + py * py;
}

// The global record and envArray must be filled before this runs, since the lights, the partition
// and the first fog are built from them.
void Attach(CEnvironment* env, const float mapRect[4], CTerrain* terrain)
{
    env->windDir = {1, 0, 0};
    env->current = env->global.p;
    env->fogScale = s_fogScale;
    env->waterPass = 0;
    EnvLightCreate(&env->light, mapRect, env->global.p.light);
    env->sky.m_env = env;
    env->sky.m_farDist = ENV_FAR_DISTANCE;
    std::memcpy(env->clouds.mapRect, mapRect, sizeof(env->clouds.mapRect));
    if (terrain)
        CloudsBuildMasks(env, terrain);

    PartitionCreate(&env->partition, mapRect, ENV_PARTITION_CHUNK);
    env->partitionMade = true;
    for (unsigned i = 0; i < env->envArray.Count(); ++i) {
        CEnvRecord* record = env->envArray[i];
        // The cloud and sky weights name a record by this index, with -1 for the global one, so it
        // must match the position in envArray.
        record->index = int(i);
        // outer2 is a squared radius, hence the root. A polygon record is entered by its circle
        // too, so that circle has to cover the polygon.
        PartitionUpdateCircle(&env->partition, record, record->p.x, record->p.y,
                              std::sqrt(record->p.outer2));
    }
    env->waterTextures[0] = env->global.p.water.pattern;
    env->waterTextures[1] = env->global.p.water.perturbation;

    SetDeviceFog(env->global.p.fog, env->fogScale);
    GrDeviceSetFogRange(nullptr, -env->global.p.fog.range[0], -env->global.p.fog.range[1]);
    env->attached = true;
}

// The blended water group to the water surface, with the sun's direction
// and colour.
void UpdateWater(CEnvironment* env, const CEnvProps& next, float elapsed, const float target[3])
{
    const EnvWater& w = next.water;
    WaterParams params;
    params.height = w.height;
    params.meshRadius = ENV_FAR_DISTANCE;
    // Pairs the entries of w.params with their fields by position, so a change of order has to be
    // made on both sides.
    float* values[ENV_WATER_PARAMS] = {&params.amplitude,       &params.perturbationScale,
                                       &params.detailScale,     &params.perturbationSpeed,
                                       &params.patternScale,    &params.patternSpeed,
                                       &params.fresnel,         &params.specularIntensity,
                                       &params.specularSize};
    for (unsigned i = 0; i < ENV_WATER_PARAMS; ++i)
        *values[i] = w.params[i];
    // The flow is the horizontal part of the steady wind at unit length, or zero when there is no
    // such part.
    const float flow = std::sqrt(env->windDir.x * env->windDir.x + env->windDir.y * env->windDir.y);
    params.flow[0] = flow > 0 ? env->windDir.x / flow : 0;
    params.flow[1] = flow > 0 ? env->windDir.y / flow : 0;
    std::memcpy(params.color1, w.absorption, 4);
    std::memcpy(params.color2, w.surface, 4);
    // Read from the light state, so EnvLightUpdate has to run earlier in the frame for the water
    // to get the current sun.
    const GrVec3 sun = EnvGetLightDirection(env);
    const float direction[3] = {sun.x, sun.y, sun.z};
    uint8_t colour[3];
    // Intensity can push a channel past a byte: 200 at 1.5 is 300 and is held at 255.
    for (unsigned i = 0; i < 3; ++i)
        colour[i] = uint8_t(std::clamp(std::lround(next.light.sun[i] * next.light.sunIntensity),
                                       0L, 255L));
    WaterUpdate(env->water, elapsed, target, direction, colour, params, &env->waterPass);
}

} // namespace

// Sends the global textures at once, because EnvUpdate sends a texture only when it differs from
// current, which Attach set to the global record. A null water detaches the surface.
void EnvSetWater(CEnvironment* env, CWater* water)
{
    env->water = water;
    if (water && env->global.p.water.pattern)
        WaterSetPatternTexture(water, env->global.p.water.pattern);
    if (water && env->global.p.water.perturbation)
        WaterSetPerturbationTexture(water, env->global.p.water.perturbation);
}

CEnvironment::CEnvironment()
{
    PartitionInit(&partition);
    PartitionSetRecordOffset(&partition, 0);
}

// The records behind envArray and the name references are released in EnvDestroy, so an
// environment has to end there and not in a plain delete.
CEnvironment::~CEnvironment() = default;

const CEnvRecord* EnvGetRecord(const CEnvironment* env, int index)
{
    return index < 0 ? &env->global : env->envArray[unsigned(index)];
}

// The tag belongs to env->tags; the caller only borrows the pointer.
CEnvTag* EnvFindTag(const CEnvironment* env, uint32_t tag)
{
    auto it = env->tagTable.find(tag);
    return it == env->tagTable.end() ? nullptr : it->second;
}

// Without polygon points the record is a circle given by squared radii. Otherwise the points are
// x, y pairs of a closed polygon, and inner2 is the squared width of a fade band inside its
// border. The weight is written only when the result is true.
bool EnvRecordWeight(const CEnvRecord& r, float x, float y, float* weight)
{
    const unsigned n = r.polygon.Count() / 2;
    if (!n) {
        const float dx = x - r.p.x, dy = y - r.p.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 > r.p.outer2)
            return false;
        // The fade is linear in the squared distance, so no root is needed. With inner2 100 and
        // outer2 400, a point at distance 15 gets (400 - 225) / 300, about 0.58.
        if (d2 < r.p.inner2)
            *weight = 1;
        else if (r.p.outer2 > r.p.inner2)
            *weight = (r.p.outer2 - d2) / (r.p.outer2 - r.p.inner2);
        else
            *weight = 0; // on the edge of a circle without a fade band
        return true;
    }
    // Winding number test: an edge passing the point's y upwards with the point on its left adds
    // 1, one passing downwards with the point on its right takes 1 away. Each edge includes its
    // lower end but not its upper one, so a shared corner is not counted twice. In the square
    // (0,0), (10,0), (10,10), (0,10), the point (5,5) gets 1 from the right edge only. The reverse
    // point order gives -1, which is inside as well.
    int winding = 0;
    const float* v = r.polygon.Ptr();
    for (unsigned i = 0; i < n; ++i) {
        const float ax = v[2 * i], ay = v[2 * i + 1];
        const unsigned j = (i + 1) % n;
        const float bx = v[2 * j], by = v[2 * j + 1];
        const float side = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
        if (ay <= y) {
            if (by > y && side > 0)
                ++winding;
        } else if (by <= y && side < 0) {
            --winding;
        }
    }
    if (!winding)
        return false;
    // Zero means a hard border, and is caught here because the fade below divides by inner2.
    if (r.p.inner2 == 0) {
        *weight = 1;
        return true;
    }
    // The weight grows with the squared distance to the nearest edge: with inner2 400, a point 10
    // inside gets 100 / 400 = 0.25, and from 20 inwards it is 1.
    float m = INFINITY;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned j = (i + 1) % n;
        m = std::min(m, SegmentDistance2(x, y, v[2 * i], v[2 * i + 1], v[2 * j], v[2 * j + 1]));
    }
    *weight = std::min(1.0f, m / r.p.inner2);
    return true;
}

// Takes references on the default names, because EnvDestroy releases the global props whichever
// way they were made.
CEnvironment* EnvCreateDefault(const float mapRect[4])
{
    CEnvironment* env = new CEnvironment;
    env->global.p = EnvGetDefaultProps();
    EnvPropsAddRefs(env->global.p);
    Attach(env, mapRect, nullptr);
    return env;
}

CEnvironment* EnvCreate(const float mapRect[4], unsigned bytes, const void* data,
                        const char16_t* deps, CTerrain* terrain)
{
    CEnvironment* env = EnvDataImport(bytes, data, deps);
    if (env)
        Attach(env, mapRect, terrain);
    return env;
}

void EnvDestroy(CEnvironment* env)
{
    if (!env)
        return;
    // Has to come before the global props are released, since it puts the saved global record and
    // its references back.
    EnvFireworksStop(env);
    // The table holds plain pointers to the tags, so it is emptied before their owner deletes
    // them.
    env->tagTable.clear();
    env->tags.clear();
    // The partition's entries point at the records, so they go before the records are deleted.
    if (env->partitionMade)
        PartitionClear(&env->partition);
    EnvPropsRelease(env->global.p);
    for (unsigned i = 0; i < env->envArray.Count(); ++i) {
        EnvPropsRelease(env->envArray[i]->p);
        delete env->envArray[i];
    }
    env->envArray.Clear();
    PartitionReset(&env->partition);
    SkyDestroy(&env->sky);
    EnvLightDestroy(&env->light);
    CloudsDestroy(&env->clouds);
    // Set at the end of Attach, so the device fog is reset only by an environment that has set it.
    if (env->attached) {
        const uint32_t black = 0;
        GrDeviceSetFog(nullptr, &black, 0, 0);
        GrDeviceSetFogRange(nullptr, 0, 0);
        PostProcResetBase();
    }
    delete env;
}

void EnvUpdate(CEnvironment* env, float elapsed, const float target[3], const float direction[3])
{
    if (env->fireworks)
        FireworksUpdate(env->fireworks, elapsed, target, direction);

    // The AddWeight calls below rebuild both lists; without this, weights of the last frame would
    // pile up.
    env->clouds.weights.SetCount(0);
    env->sky.m_selectArray.SetCount(0);
    s_candidates.clear();
    if (env->partitionMade && env->envArray.Count()) {
        // A record can lie in several chunks and turn up more than once. The stamp admits it only
        // the first time, so its weight is not added twice.
        const uint32_t stamp = ++env->visitStamp;
        const float rect[4] = {target[0], target[1], target[0] + 16, target[1] + 16};
        PartitionQueryRect(&env->partition, PartitionGetChunkRect(&env->partition, rect));
        for (unsigned c = 0; c < env->partition.m_result.Count(); ++c)
            for (IPartition::Tag* tag = env->partition.m_result[c]->tags; tag;
                 tag = tag->chunkNext) {
                CEnvRecord* record = static_cast<CEnvRecord*>(tag->object);
                if (record->visit != stamp) {
                    record->visit = stamp;
                    s_candidates.push_back(record);
                }
            }
    }

    const CEnvProps& global = env->global.p;
    Sums sums;
    double total = 0;
    const CEnvRecord* domCloud = &env->global;
    const CEnvRecord* domSky = &env->global;
    const CEnvRecord* domWater = &env->global;
    // Starting below zero lets a record of weight 0 take the place. Ties keep the record met
    // first, and the global record stays only if no counted record overrides the group.
    float wCloud = -1, wSky = -1, wWater = -1;
    for (CEnvRecord* record : s_candidates) {
        float w = 0;
        if (!EnvRecordWeight(*record, target[0], target[1], &w))
            continue;
        // Templates stay out of the blend, but EnvFade can still copy from them, as it finds
        // records by tag.
        if (record->tag && (record->tag->flags & ENV_TAG_TEMPLATE))
            continue;
        const uint32_t bits = record->p.override;
        if ((bits & ENV_OVERRIDE_CLOUDS) && w > wCloud) {
            domCloud = record;
            wCloud = w;
        }
        if ((bits & ENV_OVERRIDE_SKY) && w > wSky) {
            domSky = record;
            wSky = w;
        }
        if ((bits & ENV_OVERRIDE_WATER) && w > wWater) {
            domWater = record;
            wWater = w;
        }
        // A record that does not override the group gives its weight to the global one, as
        // Sums::Add does.
        CloudsAddWeight(&env->clouds, bits & ENV_OVERRIDE_CLOUDS ? record->index : -1, w);
        SkyAddWeight(&env->sky, bits & ENV_OVERRIDE_SKY ? record->index : -1, w);
        sums.Add(record->p, global, bits, w);
        total += w;
    }
    // The global record fills what the locals leave: one local of weight 0.25 with fog end 1000
    // against a global 3000 gives 250 + 2250 = 2500. From a total of 1 upwards it gets no rest and
    // the sums are divided instead, so weights 1 and 0.5 become shares of 2/3 and 1/3.
    if (total < 1) {
        const double rest = 1 - total;
        CloudsAddWeight(&env->clouds, -1, float(rest));
        SkyAddWeight(&env->sky, -1, float(rest));
        sums.Add(global, global, 0xFFFFFFFF, rest);
    } else {
        CloudsScaleWeights(&env->clouds, float(total));
        SkyScaleWeights(&env->sky, float(total));
    }
    const double div = std::max(total, 1.0);

    // Fields that are neither blended nor chosen below, such as the sun angle, keep their global
    // value.
    CEnvProps next = global;
    next.bloom.strength = Value(sums.bloom[0], div);
    next.bloom.param2 = Value(sums.bloom[1], div);
    next.bloom.param3 = Value(sums.bloom[2], div);
    for (unsigned i = 0; i < 3; ++i) {
        next.bloom.color[i] = Channel(sums.bloomColor[i], div);
        next.fog.color[i] = Channel(sums.fogColor[i], div);
        next.light.ambient[i] = Channel(sums.ambient[i], div);
        next.light.sun[i] = Channel(sums.sun[i], div);
    }
    next.fog.start = Value(sums.fog[0], div);
    next.fog.end = Value(sums.fog[1], div);
    next.fog.range[0] = Value(sums.fog[2], div);
    next.fog.range[1] = Value(sums.fog[3], div);
    next.light.ambientIntensity = Value(sums.light[0], div);
    next.light.sunIntensity = Value(sums.light[1], div);
    next.sky.domeScale = Value(sums.sky[0], div);
    next.sky.hazeOffset = Value(sums.sky[1], div);
    next.sky.hazeHeight = Value(sums.sky[2], div);
    next.sky.scroll[0] = Value(sums.sky[3], div);
    next.sky.scroll[1] = Value(sums.sky[4], div);
    next.sky.sunSize = Value(sums.sky[5], div);
    for (unsigned i = 0; i < ENV_WATER_PARAMS; ++i)
        next.water.params[i] = Value(sums.water[i], div);
    for (unsigned i = 0; i < 4; ++i) {
        next.water.absorption[i] = Channel(sums.absorption[i], div);
        next.water.surface[i] = Channel(sums.surface[i], div);
    }
    next.wind.azimuth = Value(sums.wind[0], div);
    next.wind.elevation = Value(sums.wind[1], div);
    next.wind.gust = Value(sums.wind[2], div);
    next.wind.speed = Value(sums.wind[3], div);
    // These values are not averaged. They come whole from the heaviest overriding record, so they
    // switch in one step when another takes over.
    next.cloud = domCloud->p.cloud;
    next.sky.sunTexture = domSky->p.sky.sunTexture;
    next.water.type = domWater->p.water.type;
    next.water.flags = domWater->p.water.flags;
    next.water.height = domWater->p.water.height;
    next.water.pattern = domWater->p.water.pattern ? domWater->p.water.pattern : global.water.pattern;
    next.water.perturbation =
        domWater->p.water.perturbation ? domWater->p.water.perturbation : global.water.perturbation;

    // A reference, not a copy: whatever compares old with new must run before current is
    // overwritten at the end.
    const CEnvProps& prev = env->current;

    // Bloom: post-processing's base bloom and tint.
    PostProcSetBaseBloom(next.bloom.strength, false);
    const uint8_t tint[4] = {next.bloom.color[0], next.bloom.color[1], next.bloom.color[2], 255};
    PostProcSetBaseTint(next.bloom.param3, tint, next.bloom.param2);
    // The chain draws this frame from the controls' outputs: they take the
    // new base values now.
    PostProcUpdate(elapsed);
    env->bloom.strength = next.bloom.strength;
    env->bloom.param2 = next.bloom.param2;
    env->bloom.param3 = next.bloom.param3;
    std::memcpy(env->bloom.color, next.bloom.color, 3);
    ++env->bloom.sends;

    // The scale is checked too, because EnvSetFogScale changes only the static and sends nothing
    // itself.
    if (s_fogScale != env->fogScale || std::memcmp(prev.fog.color, next.fog.color, 3) != 0 ||
        prev.fog.start != next.fog.start || prev.fog.end != next.fog.end) {
        SetDeviceFog(next.fog, s_fogScale);
        ++env->fogSends;
    }
    if (prev.fog.range[0] != next.fog.range[0] || prev.fog.range[1] != next.fog.range[1]) {
        GrDeviceSetFogRange(nullptr, -next.fog.range[0], -next.fog.range[1]);
        ++env->fogRangeSends;
    }

    // With gusts the vector changes over time and is recomputed every frame; without them only a
    // changed wind needs it.
    if (next.wind.gust > 0 || !SameWind(prev.wind, next.wind)) {
        s_windClock += elapsed;
        const float a = std::sin(3.223f * s_windClock + 0.1243123f);
        const float b = std::sin(2.223f * s_windClock);
        // The gust heading wanders in the horizontal plane, driven by two sines of different
        // speed.
        GrVec3 gust = {b, a, 0};
        Normalise(&gust);
        const float ce = std::cos(next.wind.elevation);
        GrVec3 wind = {std::cos(next.wind.azimuth) * ce, std::sin(next.wind.azimuth) * ce,
                       std::sin(next.wind.elevation)};
        // The steady direction without the gust, which the clouds and the water flow follow; only
        // the models get the gusty vector.
        env->windDir = wind;
        const float g = next.wind.gust;
        // Mixes the steady and gust directions, 0 for steady and 1 for gust alone, then
        // renormalises so that speed alone sets the length. Steady (1,0,0), gust (0,1,0), g 0.5
        // and speed 100 give about (70.7, 70.7, 0).
        GrVec3 v = {wind.x + (gust.x - wind.x) * g, wind.y + (gust.y - wind.y) * g,
                    wind.z + (gust.z - wind.z) * g};
        Normalise(&v);
        env->windVector = {v.x * next.wind.speed, v.y * next.wind.speed, v.z * next.wind.speed};
        const float vector[3] = {env->windVector.x, env->windVector.y, env->windVector.z};
        ModelSetWind(vector);
        ++env->windSends;
    }

    // Runs after the wind block so that the clouds move with this frame's windDir.
    CloudsUpdate(env, elapsed, env->windDir);
    EnvLightUpdate(&env->light, direction, prev.light, next.light);
    SkyUpdate(&env->sky, elapsed, prev, next);

    // The water's textures, kept for the water surface.
    if (next.water.pattern != prev.water.pattern) {
        env->waterTextures[0] = next.water.pattern;
        if (env->water)
            WaterSetPatternTexture(env->water, next.water.pattern);
    }
    if (next.water.perturbation != prev.water.perturbation) {
        env->waterTextures[1] = next.water.perturbation;
        if (env->water)
            WaterSetPerturbationTexture(env->water, next.water.perturbation);
    }
    if (env->water)
        UpdateWater(env, next, elapsed, target);

    // From here the getters show the new look, and the next frame is compared against it.
    env->current = next;
    env->fogScale = s_fogScale;
}

bool EnvSkyCoversView(const CEnvironment* env)
{
    return SkyCoversView(&env->sky);
}

void EnvCollectRenderModels(CEnvironment* env, const float camera[3], TArray<HGrModel>* models)
{
    CloudsCollectRenderModels(env, camera, models);
    SkyCollectRenderModels(&env->sky, env->current.sky.domeScale, env->current.sky.hazeOffset,
                           env->current.sky.hazeHeight, models);
    if (env->fireworks)
        FireworksCollectRenderModels(env->fireworks, models);
}

// Copies the target's groups into the source's record, which the next EnvUpdate then blends. An
// unknown source, or one whose index lies past envArray, stands for the global record, while the
// target has to be a local one.
void EnvFade(CEnvironment* env, uint32_t sourceTag, uint32_t targetTag, float)
{
    CEnvTag* target = EnvFindTag(env, targetTag);
    if (!target) {
        LogMsg(2, "EnvFade() could not find tagged environment %u", targetTag);
        return;
    }
    CEnvTag* source = EnvFindTag(env, sourceTag);
    if (source != target) {
        if (target->index >= env->envArray.Count()) {
            // The global record has no local record to copy from.
            LogMsg(2, "EnvFade() tagged environment %u is the global one", targetTag);
            return;
        }
        CEnvRecord* dst = source && source->index < env->envArray.Count()
                              ? env->envArray[source->index]
                              : &env->global;
        EnvPropsCopyGroups(&dst->p, env->envArray[target->index]->p);
    }
    // Also reached when both tags are the same, where only the copy is skipped.
    CloudsReset(&env->clouds);
    SkyReset(&env->sky);
}

// Does nothing while the night look is already on. It overwrites the global record in place, so
// local records still blend over it.
void EnvFireworksStart(CEnvironment* env, const char16_t* const particles[4],
                       const char16_t* skyTexture, const char16_t* sound, unsigned mode)
{
    if (env->fireworks || env->saved)
        return;
    env->fireworks = FireworksCreate(particles, sound, mode);
    env->saved = std::make_unique<CEnvProps>(env->global.p);
    // The copy holds references of its own, so the names released from the global record below
    // stay alive for the restore.
    EnvPropsAddRefs(*env->saved);

    CEnvProps& g = env->global.p;
    g.bloom.strength = 0.6f;
    std::memset(g.fog.color, 0, 3);
    const uint8_t ambient[3] = {118, 116, 105};
    const uint8_t sun[3] = {255, 127, 118};
    std::memcpy(g.light.ambient, ambient, 3);
    std::memcpy(g.light.sun, sun, 3);
    g.light.ambientIntensity = 0.2f;
    g.light.sunIntensity = 0.896094f;
    g.sky.hazeHeight = 1.0f;
    g.sky.sunSize = 0;
    // Slot 0 keeps its texture. The others are cleared after their release so that
    // EnvFireworksStop does not release them again.
    for (unsigned i = 1; i < ENV_SKY_SLOTS; ++i) {
        EnvNameRelease(g.sky.textures[i]);
        g.sky.textures[i] = nullptr;
    }
    SkyReset(&env->sky);
    if (skyTexture && *skyTexture)
        SkyPreloadTexture(&env->sky, skyTexture);
}

// The saved copy marks the night look as on, so EnvDestroy can call this at any time.
void EnvFireworksStop(CEnvironment* env)
{
    if (!env->saved)
        return;
    FireworksDestroy(env->fireworks);
    env->fireworks = nullptr;
    EnvPropsRelease(env->global.p);
    // The references held by the copy pass to the global record, so none are added. Changes made
    // to that record in the meantime are dropped.
    env->global.p = *env->saved;
    env->saved.reset();
    SkyReset(&env->sky);
}

void EnvSelectLightZone(CEnvironment* env, unsigned zone)
{
    EnvLightSelectZone(&env->light, zone);
}

// Kind 1 gives the global record's lights and 0 the blended ones; the packed colours have alpha 0.
void EnvGetLights(const CEnvironment* env, unsigned kind, EnvLightParams* out)
{
    ASSERT_MSG(kind < 2, "No valid case for switch variable 'type'");
    const EnvLight& l = kind == 1 ? env->global.p.light : env->current.light;
    out->ambient = Color32(l.ambient, 0);
    out->ambientIntensity = l.ambientIntensity;
    out->sun = Color32(l.sun, 0);
    out->sunIntensity = l.sunIntensity;
    out->sunAngle = l.sunAngle;
}

GrVec3 EnvGetLightDirection(const CEnvironment* env)
{
    return EnvLightGetDirection(&env->light);
}

uint32_t EnvGetFogColor(const CEnvironment* env)
{
    return Color32(env->current.fog.color, 0);
}

// Scales above 1 get an extra 0.5: with fog end 1000, scale 1 gives 1000 and scale 2 gives 2500,
// while the device fog ends at 2000.
float EnvGetDrawDistance(const CEnvironment* env)
{
    const float scale = env->fogScale > 1 ? env->fogScale + 0.5f : env->fogScale;
    return env->current.fog.end * scale;
}

float EnvGetWaterLevel(const CEnvironment* env)
{
    return env->current.water.height;
}

uint32_t EnvGetWaterType(const CEnvironment* env)
{
    return env->current.water.type;
}

uint32_t EnvGetWaterFlags(const CEnvironment* env)
{
    return env->current.water.flags;
}

uint32_t EnvGetWaterPassFlag(const CEnvironment* env)
{
    return env->waterPass;
}

// Relative to a speed of 800, so 400 gives 0.5; faster winds go above 1.
float EnvGetWindStrength(const CEnvironment* env)
{
    return env->current.wind.speed / 800.0f;
}

// Takes effect at the next EnvUpdate. Smaller values are raised to 0.1.
void EnvSetFogScale(float scale)
{
    s_fogScale = std::max(scale, ENV_MIN_FOG_SCALE);
}

float EnvGetFogScale()
{
    return s_fogScale;
}
