// Per-frame work on what an instance carries besides its bones: submodel
// colours and the binary materials' animated constants, the lights the bone
// pass places and the light animations, the particle clouds (stepped at most
// every 5 ms of model time), cloths, lightning and streaks, and the
// visibility actions that switch lights, clouds and cloths.
#include "engine/model/mdlanim.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"

#include "engine/gr/grcloth.h"
#include "engine/gr/greffect.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"

#include "base/rtl/rtllog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Clouds step at most once per this much model time (5 ms).
const int32_t MDLFRAME_CLOUD_STEP = 500;
// Model time units per second.
const float MDLFRAME_UNIT_SECONDS = 0.00001f;

// A keyed track of a light animation: n times, then n values of `size`
// bytes. Usable when it has at least two keys at increasing times; a
// track that is not plays as one without keys.
struct MdlFrameTrack
{
    // The pointers go straight into the record and may be unaligned: after a colour track's 3-byte
    // values the next times can start at an odd address, so both are read through MdlRead or
    // memcpy.
    const uint8_t* m_times;
    const uint8_t* m_values;
    uint32_t m_count;
};

// Two equal neighbours fail as well: times 0, 500, 500 are refused. A single key is also refused,
// since the callers blend key k with key k + 1.
bool MdlFrameTrackUsable(const MdlFrameTrack& track)
{
    if (track.m_count < 2)
        return false;
    for (uint32_t k = 1; k < track.m_count; ++k)
        if (MdlRead<int32_t>(track.m_times + 4 * size_t(k)) <=
            MdlRead<int32_t>(track.m_times + 4 * size_t(k - 1)))
            return false;
    return true;
}

// The interpolation position of a usable track at t.
float MdlFrameTrackFind(const MdlFrameTrack& track, int32_t t, unsigned* index)
{
    // Copied because the record's times may not be aligned for int32_t access. The callers read
    // keys index and index + 1, so the track must have passed MdlFrameTrackUsable first.
    std::vector<int32_t> times(track.m_count);
    std::memcpy(times.data(), track.m_times, 4 * size_t(track.m_count));
    return AnimKeyFind(times.data(), track.m_count, t, index);
}

// Where a skeleton track stands at a time: two keys and the position
// between them. A track of one key, or whose times do not increase (logged),
// stays at its first key.
struct MdlFrameKeyPos
{
    unsigned m_first = 0;
    unsigned m_second = 0;
    float m_fraction = 0.0f;
};

int32_t MdlFrameKeyTime(const MdlTrack& track, unsigned k)
{
    return MdlRead<int32_t>(track.m_times + 4 * size_t(k));
}

// The time a track is read at: the primary slot's, or for clock-driven
// uses the model clock over the track's length.
int32_t MdlFrameTrackTime(const MdlTrack& track, bool slotTime, int32_t slot)
{
    if (slotTime)
        return slot;
    const int32_t first = MdlFrameKeyTime(track, 0);
    // Computed in 64 bits because the distance between two 32-bit times can exceed the 32-bit
    // range. A period of zero or less, as from a single key, returns early and so keeps the modulo
    // below from dividing by zero.
    const int64_t period = int64_t(MdlFrameKeyTime(track, track.m_keyCount - 1)) - first;
    if (period <= 0)
        return first;
    // The second modulo keeps the remainder non-negative for a negative clock. With keys from 100
    // to 600 the period is 500: a clock of 1250 leaves 250 and gives 350, a clock of -30 leaves
    // 470 and gives 570. The last key's time itself is not reached.
    return int32_t(first + ((int64_t(ModelClockGet()) % period) + period) % period);
}

// False for a track without keys.
bool MdlFrameLocate(const MdlTrack& track, bool slotTime, int32_t slot, MdlFrameKeyPos* out)
{
    *out = MdlFrameKeyPos{};
    if (!track.m_keyCount)
        return false;
    if (track.m_keyCount < 2)
        return true;
    std::vector<int32_t> times(track.m_keyCount);
    std::memcpy(times.data(), track.m_times, 4 * size_t(track.m_keyCount));
    // The search below runs on strictly rising times. A track that fails here still returns true,
    // so it holds its first key instead of dropping out.
    for (size_t k = 1; k < times.size(); ++k) {
        if (times[k] <= times[k - 1]) {
            static unsigned s_badTimes;
            if (s_badTimes++ < 8)
                LogMsg(2, "Model: a track (hash %#x) without increasing key times stays at its "
                          "first key",
                       unsigned(track.m_hash));
            return true;
        }
    }
    const float f = AnimKeyFind(times.data(), track.m_keyCount,
                                MdlFrameTrackTime(track, slotTime, slot), &out->m_first);
    out->m_second = out->m_first + 1;
    out->m_fraction = f;
    return true;
}

// The colour (0xAARRGGBB) of a colour track with its alpha scaled by x.
bool MdlFrameTrackColour(const MdlTrack& track, bool slotTime, int32_t slot, float x,
                         uint32_t* colour)
{
    // On false the output is left as it was, so the caller's default stays in force.
    MdlFrameKeyPos at;
    if (!MdlFrameLocate(track, slotTime, slot, &at))
        return false;
    // The two keys are laid side by side in one buffer, with byte 0 of a key as the lowest colour
    // byte and byte 3 as alpha.
    uint8_t keys[8], c[4];
    std::memcpy(keys, track.m_values + 4 * size_t(at.m_first), 4);
    std::memcpy(keys + 4, track.m_values + 4 * size_t(at.m_second), 4);
    AnimInterpColor(keys, 0, at.m_fraction, x, c);
    *colour = (uint32_t(c[3]) << 24) | (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | c[0];
    return true;
}

void MdlFrameLogBadTracks()
{
    static unsigned s_badTracks;
    if (s_badTracks++ < 8)
        LogMsg(2, "Model: a light animation track without increasing key times plays as "
                  "one without keys");
}

} // namespace

// Starts from the light's stored colour, intensity and range and overwrites the values that have a
// usable track. The record holds the light number at 0, the colour key count at 8, three scalar
// key counts from 12, and from 24 on the tracks packed one after another. False means a bad light
// number, and the output is then untouched.
bool MdlFrameEvalLightAnim(const uint8_t* record, const uint8_t* lights, unsigned lightCount,
                           int32_t time, MdlLightValues* out)
{
    // Light numbers run from 1 to the light count and name light n - 1.
    const uint32_t number = MdlRead<uint32_t>(record);
    if (number < 1 || number > lightCount) {
        static unsigned s_badNumbers;
        if (s_badNumbers++ < 8)
            LogMsg(2, "Model: light animation of light %u ignored (%u lights)", number,
                   lightCount);
        return false;
    }
    const uint8_t* light = lights + size_t(number - 1) * 28;
    out->m_light = number - 1;
    out->m_colour[0] = light[1];
    out->m_colour[1] = light[2];
    out->m_colour[2] = light[3];
    out->m_intensity = MdlRead<float>(light + 4);
    out->m_range[0] = MdlRead<float>(light + 8);
    out->m_range[1] = MdlRead<float>(light + 12);

    const uint8_t* cursor = record + 24;
    MdlFrameTrack colour{cursor, cursor + 4 * size_t(MdlRead<uint32_t>(record + 8)),
                         MdlRead<uint32_t>(record + 8)};
    // A colour key takes 7 bytes, 4 of time and 3 of value. With 3 keys the times fill bytes 24 to
    // 35, the values 36 to 44, and the next track starts at 45. The cursor moves before the track
    // is checked, so an unusable one does not displace those after it.
    cursor += 7 * size_t(colour.m_count);
    if (colour.m_count) {
        // A single colour key counts as unusable here and the light keeps its stored colour,
        // unlike a skeleton track, which holds its one key.
        if (MdlFrameTrackUsable(colour)) {
            unsigned k = 0;
            const float f = MdlFrameTrackFind(colour, time, &k);
            const uint8_t* a = colour.m_values + 3 * size_t(k);
            const uint8_t* b = a + 3;
            // The blend is truncated, not rounded: from 10 to 20 at 0.25 gives 12.5 and is stored
            // as 12.
            for (unsigned c = 0; c < 3; ++c)
                out->m_colour[c] = uint8_t(int(float(a[c]) + f * (float(b[c]) - float(a[c]))));
        } else {
            MdlFrameLogBadTracks();
        }
    }
    // The stored order of the scalar tracks: intensity, then the two range values. Each takes 8
    // bytes per key, and an empty or unusable one leaves the light's stored value standing.
    float* scalars[3] = {&out->m_intensity, &out->m_range[0], &out->m_range[1]};
    for (unsigned s = 0; s < 3; ++s) {
        const uint32_t count = MdlRead<uint32_t>(record + 12 + 4 * s);
        MdlFrameTrack track{cursor, cursor + 4 * size_t(count), count};
        cursor += 8 * size_t(count);
        if (!count)
            continue;
        if (!MdlFrameTrackUsable(track)) {
            MdlFrameLogBadTracks();
            continue;
        }
        unsigned k = 0;
        const float f = MdlFrameTrackFind(track, time, &k);
        const float a = MdlRead<float>(track.m_values + 4 * size_t(k));
        const float b = MdlRead<float>(track.m_values + 4 * size_t(k + 1));
        *scalars[s] = a + f * (b - a);
    }
    return true;
}

// Places the next light with the vector of its record. The caller keeps the cursor and calls once
// per light in record order; the index is used up even when nothing is placed, so a missing light
// does not shift the following ones.
void MdlFramePlaceLight(CModel* model, unsigned* cursor)
{
    const unsigned index = (*cursor)++;
    const MdlInstanceParts* parts = model->m_parts;
    const MdlGeomRecords* r = model->m_geom ? MdlGeomGetRecords(model->m_geom) : nullptr;
    if (!parts || !r || index >= parts->m_lights.size() || index >= r->m_lightCount ||
        !parts->m_lights[index])
        return;
    const uint8_t* rec = r->m_lights + size_t(index) * 28;
    const GrVec3 v{MdlRead<float>(rec + 16), MdlRead<float>(rec + 20),
                   MdlRead<float>(rec + 24)};
    // Kind 1 is a directional light; the others sit at a point.
    if (rec[0] == 1)
        GrLightSetDirection(parts->m_lights[index], v, true);
    else
        GrLightSetPosition(parts->m_lights[index], v, true);
}

// Places the emitters of one slot and leaves the cursor at the first emitter of another. Slots
// must be passed in the order the emitters are stored, since an emitter whose slot is not the
// present one ends the walk; the cursor has to start at 0 for a pass and be kept between calls.
void MdlFramePlaceCloudEmitters(CModel* model, unsigned slot, const float point[3],
                                 unsigned* cursor)
{
    const MdlInstanceParts* parts = model->m_parts;
    const MdlGeomRecords* r = model->m_geom ? MdlGeomGetRecords(model->m_geom) : nullptr;
    if (!parts || !r || !r->m_cloudEmitters || !model->m_grModel)
        return;
    const CIGrModel* grModel = IGrModelFromHandle(model->m_grModel);
    // Emitters are stored in slot order; each cloud owns the next ones.
    for (;;) {
        // Finds the cloud owning the emitter by adding up the counts before it. With counts 2, 0
        // and 3 and the cursor at 2, the first two clouds are passed, cloud 2 is found and first
        // is 2, so the emitter is that cloud's number 0.
        unsigned cloud = 0, first = 0;
        while (cloud < parts->m_clouds.size()) {
            const uint32_t own = MdlRead<uint32_t>(r->m_clouds + size_t(cloud) * 88 + 80);
            if (*cursor < first + own)
                break;
            first += own;
            ++cloud;
        }
        if (cloud >= parts->m_clouds.size())
            return;
        const uint8_t* emitter = r->m_cloudEmitters + size_t(*cursor) * 80;
        if (MdlRead<uint32_t>(emitter + 16) != slot)
            return;
        // The emitter's frame in the space the cloud is drawn in:
        // S^-1 (B T(point)), with S the cloud's stored transform slot.
        const int32_t attach = MdlRead<int32_t>(r->m_clouds + size_t(cloud) * 88 + 4);
        const unsigned drawnIn = attach < 0 ? r->m_transformCount : unsigned(attach);
        HGrCloud handle = parts->m_clouds[cloud].second;
        if (handle && drawnIn < grModel->m_combiner.m_worldToCombined.size()) {
            // The lower entry becomes the emitter's frame, B T(point); the upper one is scratch
            // for S. Popping S as an inverse applies it to the entry below, which the cloud then
            // takes, and the last pop gives the caller its matrix back.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{point[0], point[1], point[2]});
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrModelLoadTransform(model->m_grModel, drawnIn);
            GrTransformPopInverse(GR_TRANSFORM_WORLD);
            GrCloudSetEmitterTransform(handle, *cursor - first);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
        ++*cursor;
    }
}

void ModelUpdateColors(CModel* model)
{
    if (!(model->m_flags & (MODEL_FLAG_COLOR_CHANGED | MODEL_FLAG_COLOR_ANIMATED)))
        return;
    // Read before the flag is cleared. With a change, submodels without a track are set again;
    // otherwise the call writes just the animated ones.
    const bool changed = (model->m_flags & MODEL_FLAG_COLOR_CHANGED) != 0;
    model->m_flags &= ~MODEL_FLAG_COLOR_CHANGED;
    const CModelGeom* geom = model->m_geom;
    const MdlInstanceParts* parts = model->m_parts;
    const MdlGeomRecords* r = geom ? MdlGeomGetRecords(geom) : nullptr;
    if ((model->m_flags & MODEL_FLAG_TINT) || !parts || !r || !model->m_grModel)
        return;
    // Submodel colour tracks come from the primary slot's source.
    const CModelSkel* source = ModelAnimSource(model, model->m_slotA.m_sequence);
    if (!source)
        source = model->m_skel;
    const MdlSkelRecords* sr = MdlSkelGetRecords(source);
    const float x = float(std::min(model->m_currentAlpha, 255u)) / 255.0f;
    const uint32_t base = MdlInstanceColour(model);
    const size_t layered = geom->m_layeredMaterials.size();
    // Geosets, clouds, cloths and lightnings; the streaks come after them.
    const size_t count =
        std::min(parts->m_componentMaterials.size(),
                 size_t(parts->m_geosetCount) + parts->m_clouds.size() + parts->m_cloths.size() +
                     parts->m_lightnings.size());
    const size_t submodels = IGrModelFromHandle(model->m_grModel)->m_submodel.size();
    // Submodel i uses the material in entry i; the bounds stop the loop before the streaks, whose
    // colours ModelUpdateStreaks sets per emitter.
    for (size_t i = 0; i < count && i < submodels; ++i) {
        const uint32_t material = parts->m_componentMaterials[i];
        if (material >= r->m_materialColourTracks.size() || !r->m_materialColourTracks[material]) {
            if (changed)
                GrModelSetSubmodelColor(model->m_grModel, unsigned(i), base);
            continue;
        }
        const bool isLayered = material < layered;
        const uint8_t flags = isLayered ? geom->m_layeredMaterials[material].m_flags
                                        : geom->m_binaryMaterials[material - layered].m_flags;
        // The track is looked up by hash because its number in m_materialColourTracks refers to
        // the instance's own skeleton, while the source may be another one with its own track
        // order.
        const uint32_t hash = isLayered ? geom->m_layeredMaterials[material].m_word
                                        : geom->m_binaryMaterials[material - layered].m_word;
        // Stays in use when the source has no colour tracks at all: white with the instance's
        // alpha, 0xFFFFFFFF at full alpha.
        uint32_t colour = 0x00FFFFFFu | (uint32_t(255.0f * x) << 24);
        const MdlTrack* track = nullptr;
        if (sr)
            for (const MdlTrack& candidate : sr->m_colourTracks)
                if (candidate.m_hash == hash)
                    track = &candidate;
        if (track && track->m_keyCount) {
            // Flag 0x4 reads the track at the primary slot's time; without it the model clock runs
            // the track in a loop.
            MdlFrameTrackColour(*track, (flags & 0x4) != 0, model->m_slotA.m_time, x, &colour);
        } else if (sr && !sr->m_colourTracks.empty()) {
            // A source with colour tracks but not this one: as without a track.
            if (changed)
                GrModelSetSubmodelColor(model->m_grModel, unsigned(i), base);
            continue;
        }
        GrModelSetSubmodelColor(model->m_grModel, unsigned(i), colour);
    }
}

void ModelUpdateCloth(CModel* model, int32_t dt, bool allowDetail)
{
    const MdlInstanceParts* parts = model->m_parts;
    if (!parts || parts->m_cloths.empty() || !model->m_grModel)
        return;
    if (allowDetail) {
        const uint32_t level = model->m_renderFlags & MODEL_RENDER_LEVEL_MASK;
        // The detail is switched when the wanted state differs from the one kept in
        // MODEL_RENDER_CLOTH_LOW, so the cloths are not told again on each call. Levels 2 and 4
        // use the low detail. Without allowDetail the present state stays.
        const bool low = level == 2 || level == 4;
        if (low != ((model->m_renderFlags & MODEL_RENDER_CLOTH_LOW) != 0)) {
            for (HGrCloth cloth : parts->m_cloths)
                GrClothSetLod(cloth, low ? 1 : 0);
            if (low)
                model->m_renderFlags |= MODEL_RENDER_CLOTH_LOW;
            else
                model->m_renderFlags &= ~MODEL_RENDER_CLOTH_LOW;
        }
    }
    const float seconds = float(dt) * MDLFRAME_UNIT_SECONDS;
    const float* wind = ModelGetWind();
    // Cloth submodels follow the geosets and the clouds.
    const size_t first = parts->m_geosetCount + parts->m_clouds.size();
    for (size_t i = 0; i < parts->m_cloths.size() && i < parts->m_clothRecords.size(); ++i) {
        const uint8_t* record = parts->m_clothRecords[i];
        const float scale = MdlRead<float>(record + 13);
        const uint8_t rigidness = record[17];
        // Written as a negated comparison so that a NaN scale is refused along with zero and
        // negative ones; the scale is a divisor below.
        if (rigidness < 1 || rigidness > 31 || !(scale > 0.0f)) {
            static unsigned s_badCloths;
            if (s_badCloths++ < 8)
                LogMsg(2, "Model: cloth of rigidness %u and scale %g not simulated",
                       unsigned(rigidness), double(scale));
            continue;
        }
        // Gravity is +z, 980 units per second squared.
        const GrVec3 force{wind[0] / scale, wind[1] / scale, wind[2] / scale + 980.0f * scale};
        // Wind is divided by the scale and gravity multiplied by it: at scale 2 a wind of 10 along
        // x gives a force of 5 there and 1960 along z. A skipped cloth still counts in i, so the
        // submodel number stays right.
        GrClothUpdate(parts->m_cloths[i], seconds, rigidness, model->m_grModel,
                      unsigned(first + i), force, scale);
    }
}

void ModelUpdateLights(CModel* model, int32_t time)
{
    const MdlInstanceParts* parts = model->m_parts;
    const MdlGeomRecords* r = model->m_geom ? MdlGeomGetRecords(model->m_geom) : nullptr;
    if (!parts || !r)
        return;
    for (const uint8_t* record : r->m_lightAnims) {
        MdlLightValues values;
        if (!MdlFrameEvalLightAnim(record, r->m_lights, r->m_lightCount, time, &values) ||
            values.m_light >= parts->m_lights.size() || !parts->m_lights[values.m_light])
            continue;
        HGrLight light = parts->m_lights[values.m_light];
        // The light takes its colour bytes in the order the build gave it.
        const uint8_t colour[4] = {values.m_colour[2], values.m_colour[1], values.m_colour[0],
                                   255};
        GrLightSetColor(light, colour, values.m_intensity);
        if (values.m_range[1] != 0.0f)
            GrLightSetRange(light, values.m_range[0], values.m_range[1]);
    }
}

// Returns true while an emitter is on, a cloud update reports activity, or time is still being
// gathered for a step; false when there is nothing to run. The time is collected over calls, so
// frames of 300 units do nothing at first and then step once by 600, which is 0.006 seconds.
bool ModelUpdateClouds(CModel* model, int32_t dt)
{
    MdlInstanceParts* parts = model->m_parts;
    const MdlGeomRecords* r = model->m_geom ? MdlGeomGetRecords(model->m_geom) : nullptr;
    if (!parts || !r || parts->m_clouds.empty())
        return false;
    // Summed in 64 bits and capped, so a long pause cannot wrap the counter to a negative time.
    parts->m_cloudTime = int32_t(std::min<int64_t>(int64_t(parts->m_cloudTime) + dt, INT32_MAX));
    if (parts->m_cloudTime < MDLFRAME_CLOUD_STEP)
        return true;
    const float seconds = float(parts->m_cloudTime) * MDLFRAME_UNIT_SECONDS;
    parts->m_cloudTime = 0;
    bool active = false;
    unsigned emitter = 0;
    std::vector<uint32_t> enables;
    for (size_t i = 0; i < parts->m_clouds.size(); ++i) {
        const uint32_t own = MdlRead<uint32_t>(r->m_clouds + i * 88 + 80);
        enables.assign(own, 0);
        for (uint32_t k = 0; k < own; ++k, ++emitter) {
            const uint32_t slot =
                MdlRead<uint32_t>(r->m_cloudEmitters + size_t(emitter) * 80 + 16);
            // A slot number past the action points counts as visible, so such an emitter depends
            // on the cloud's own switch alone.
            const bool visible =
                slot >= model->m_actionPoints.size() || model->m_actionPoints[slot].m_visible;
            enables[k] = parts->m_clouds[i].first && visible ? 1 : 0;
            active = active || enables[k];
        }
        HGrCloud cloud = parts->m_clouds[i].second;
        // The update is called before active is consulted; testing active first would skip the
        // remaining clouds once one was active. A cloud switched off is still stepped, with its
        // emitters disabled.
        if (cloud && GrCloudUpdate(cloud, seconds, ModelGetWind(), own, enables.data()))
            active = true;
    }
    return active;
}

// Lights and cloths change at once, while a cloud just has its switch stored for the next step in
// ModelUpdateClouds. Numbers out of range and other types are ignored.
void MdlFrameSetVisible(CModel* model, uint32_t type, uint32_t index, bool on)
{
    MdlInstanceParts* parts = model->m_parts;
    if (!parts)
        return;
    switch (type) {
        case MDL_VIS_LIGHT:
            if (index < parts->m_lights.size() && parts->m_lights[index]) {
                if (on)
                    GrLightEnable(parts->m_lights[index]);
                else
                    GrLightDisable(parts->m_lights[index]);
            }
            break;
        case MDL_VIS_CLOUD:
            if (index < parts->m_clouds.size())
                parts->m_clouds[index].first = on ? 1 : 0;
            break;
        case MDL_VIS_CLOTH: {
            // Cloth submodels follow the geosets and the clouds.
            const size_t submodel = parts->m_geosetCount + parts->m_clouds.size() + index;
            if (index < parts->m_cloths.size() && model->m_grModel &&
                submodel < IGrModelFromHandle(model->m_grModel)->m_submodel.size())
                GrModelSetSubmodelFlagIndexed(model->m_grModel, unsigned(submodel), on ? 1 : 0);
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Animated material constants

namespace {

// Animated-constant flags: bit 0 reads the track at the slot's time; bits
// 1 and 2 choose the kind of track.
const uint32_t MDLFRAME_CONST_SLOT_TIME = 0x1;
const uint32_t MDLFRAME_CONST_KIND_MASK = 0x6;
const uint32_t MDLFRAME_CONST_BYTE = 0x6;
const uint32_t MDLFRAME_CONST_FLOAT = 0x2;
const uint32_t MDLFRAME_CONST_COLOUR = 0x4;
// Constant kind of an effect record that names an animated constant.
const uint32_t MDLFRAME_EFFECT_ANIMATED = 4;

// With both kind bits clear the constant uses a vector track of four floats. Binding and reading
// must choose the list through this function alike, since a track number has meaning within one
// list.
const std::vector<MdlTrack>* MdlFrameConstTrackList(const MdlSkelRecords& sr, uint32_t flags)
{
    switch (flags & MDLFRAME_CONST_KIND_MASK) {
        case MDLFRAME_CONST_BYTE:
            return &sr.m_byteTracks;
        case MDLFRAME_CONST_FLOAT:
            return &sr.m_floatTracks;
        case MDLFRAME_CONST_COLOUR:
            return &sr.m_colourTracks;
        default:
            return &sr.m_vectorTracks;
    }
}

// Binds the geometry's animated constants to the skeleton's tracks by hash
// and to the graphics constants of their names (once per geometry).
void MdlFrameBindConstants(MdlGeomRecords* r, const MdlSkelRecords* sr)
{
    // Set first and kept for the geometry, so later instances reuse these numbers without a new
    // search. Track numbers start at 1, and 0 stands for no track.
    r->m_constBound = true;
    r->m_constTracks.assign(r->m_constCount, 0);
    r->m_constKeys.assign(r->m_constCount, 0);
    for (unsigned i = 0; i < r->m_constCount && r->m_constWords; ++i) {
        // The key is registered before the hash is tested, because a constant without a track is
        // still sent, with zeros.
        if (i < r->m_constNames.size())
            r->m_constKeys[i] = GrMatConstRegister(r->m_constNames[i]);
        const uint32_t flags = MdlRead<uint32_t>(r->m_constWords + 4 * size_t(i));
        // The word array holds the flags of all constants and then their hashes: with 3 constants,
        // the hash of constant 1 is word 4.
        const uint32_t hash = MdlRead<uint32_t>(r->m_constWords + 4 * size_t(r->m_constCount + i));
        if (!hash || !sr)
            continue;
        const std::vector<MdlTrack>& tracks = *MdlFrameConstTrackList(*sr, flags);
        for (size_t t = 0; t < tracks.size(); ++t) {
            if (tracks[t].m_hash == hash) {
                r->m_constTracks[i] = uint32_t(t + 1);
                break;
            }
        }
    }
}

// The value of one animated constant now (zeros without a track).
std::array<float, 4> MdlFrameConstValue(const CModel* model, const MdlGeomRecords& r,
                                        const MdlSkelRecords* sr, unsigned index)
{
    std::array<float, 4> value{};
    const uint32_t number = r.m_constTracks[index];
    if (!number || !sr)
        return value;
    const uint32_t flags = MdlRead<uint32_t>(r.m_constWords + 4 * size_t(index));
    const std::vector<MdlTrack>& tracks = *MdlFrameConstTrackList(*sr, flags);
    // The numbers were bound once for the geometry, while the records come from this instance's
    // skeleton, so the number is checked against this list.
    if (number > tracks.size())
        return value;
    const MdlTrack& track = tracks[number - 1];
    const bool slotTime = (flags & MDLFRAME_CONST_SLOT_TIME) != 0;
    const int32_t slot = model->m_slotA.m_time;
    MdlFrameKeyPos at;
    if (!MdlFrameLocate(track, slotTime, slot, &at))
        return value;
    const float f = at.m_fraction;
    switch (flags & MDLFRAME_CONST_KIND_MASK) {
        case MDLFRAME_CONST_BYTE: {
            // The blended byte is truncated before scaling: 100 and 201 halfway give 150.5, then
            // 150, then about 0.588 in all four components.
            const float a = track.m_values[at.m_first], b = track.m_values[at.m_second];
            value.fill(float(int(a + f * (b - a))) / 255.0f);
            break;
        }
        case MDLFRAME_CONST_FLOAT: {
            const float a = MdlRead<float>(track.m_values + 4 * size_t(at.m_first));
            const float b = MdlRead<float>(track.m_values + 4 * size_t(at.m_second));
            value.fill(a + f * (b - a));
            break;
        }
        case MDLFRAME_CONST_COLOUR: {
            uint32_t colour = 0;
            // Alpha is scaled by 1 here, so the instance's transparency does not enter the
            // constant. The components are put in red, green, blue, alpha order: 0xFF800000 gives
            // about 0.5, 0, 0 and 1.
            MdlFrameTrackColour(track, slotTime, slot, 1.0f, &colour);
            value = {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                     float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
            break;
        }
        default:
            for (unsigned c = 0; c < 4; ++c) {
                const float a = MdlRead<float>(track.m_values + 16 * size_t(at.m_first) + 4 * c);
                const float b = MdlRead<float>(track.m_values + 16 * size_t(at.m_second) + 4 * c);
                value[c] = a + f * (b - a);
            }
            break;
    }
    return value;
}

// The animated constants a material has in a set: under an effect record
// the record's animated entries (counted from the material's first
// constant), else the material's whole range; the extra-layer and plain
// diagnostic sets have none.
void MdlFrameSetConstants(const MdlMtlSet& set, const MdlGeomRecords& r, uint32_t material,
                          unsigned first, unsigned count, std::vector<unsigned>* out)
{
    out->clear();
    if (set.m_key == MDL_MTLSET_KEY_EXTRA_LAYER || set.m_key == MDL_MTLSET_KEY_DIAGNOSTIC_PLAIN)
        return;
    const uint8_t* record =
        material < set.m_effectRecords.size() ? set.m_effectRecords[material] : nullptr;
    if (!record || !set.m_effectTable) {
        for (unsigned i = 0; i < count; ++i)
            out->push_back(first + i);
        return;
    }
    const uint32_t entries = MdlRead<uint32_t>(record + 16);
    const uint8_t* kinds = MatEffectTarget(set.m_effectTable, record + 24);
    const uint8_t* values = MatEffectTarget(set.m_effectTable, record + 28);
    for (uint32_t i = 0; i < entries; ++i) {
        if (MdlRead<uint32_t>(kinds + 4 * size_t(i)) != MDLFRAME_EFFECT_ANIMATED)
            continue;
        // The stored number counts from the material's first constant: with first at 5, a stored 2
        // means constant 7.
        unsigned index = first + MdlRead<uint32_t>(values + 4 * size_t(i));
        if (index >= r.m_constCount) {
            // The translucent set leaves such an entry out; the others
            // read the first constant.
            if (set.m_key == MDL_MTLSET_KEY_TRANSLUCENT)
                continue;
            index = 0;
        }
        out->push_back(index);
    }
}

} // namespace

void ModelUpdateMaterials(CModel* model)
{
    if (!(model->m_flags & MODEL_FLAG_BINARY_MATERIALS))
        return;
    const CModelGeom* geom = model->m_geom;
    MdlGeomRecords* r = geom ? geom->m_records : nullptr;
    const MdlInstanceParts* parts = model->m_parts;
    if (!r || !parts || !model->m_grModel || !r->m_constCount || !r->m_constWords)
        return;
    const MdlSkelRecords* sr = MdlSkelGetRecords(model->m_skel);
    if (!r->m_constBound)
        MdlFrameBindConstants(r, sr);
    const MdlMtlSet* set = MdlInstanceMaterialSetInUse(model);
    if (!set)
        return;

    // Each constant is worked out once per call, and submodels sharing a material then take the
    // same value.
    std::vector<std::array<float, 4>> values(r->m_constCount);
    for (unsigned i = 0; i < r->m_constCount; ++i)
        values[i] = MdlFrameConstValue(model, *r, sr, i);
    // Each binary material owns the constants after those of the ones
    // before it.
    const size_t layered = geom->m_layeredMaterials.size();
    // Running sums of the constant counts: materials with 2, 0 and 3 constants start at 0, 2 and
    // 2.
    std::vector<unsigned> firsts(geom->m_binaryMaterials.size());
    unsigned running = 0;
    for (size_t b = 0; b < firsts.size(); ++b) {
        firsts[b] = running;
        running += geom->m_binaryMaterials[b].m_constCount;
    }
    const size_t submodels = IGrModelFromHandle(model->m_grModel)->m_submodel.size();
    std::vector<unsigned> indexes;
    for (size_t i = 0; i < parts->m_componentMaterials.size() && i < submodels; ++i) {
        const uint32_t material = parts->m_componentMaterials[i];
        if (material < layered || material - layered >= firsts.size())
            continue;
        const size_t b = material - layered;
        MdlFrameSetConstants(*set, *r, material, firsts[b], geom->m_binaryMaterials[b].m_constCount,
                             &indexes);
        for (unsigned index : indexes) {
            // A material's range is built from its own count, which may run past the constants the
            // geometry holds, so the index is tested before use.
            if (index < r->m_constCount)
                GrModelSetSubmodelConstant(model->m_grModel, unsigned(i), r->m_constKeys[index],
                                           values[index].data());
        }
    }
}

// ---------------------------------------------------------------------------
// Lightning and streaks

namespace {

const uint32_t MDLFRAME_LIGHTNING_OVERRIDE = 0x2;
const uint32_t MDLFRAME_LIGHTNING_GROUND = 0x1;
const uint32_t MDLFRAME_STREAK_SLOT_TIME = 0x8;

// The matrix of a transform slot of the instance's render model (false when
// the model has no such slot).
bool MdlFrameSlotMatrix(const CModel* model, unsigned slot, GrMatrix* out)
{
    const CIGrModel* gr = IGrModelFromHandle(model->m_grModel);
    if (slot >= gr->m_combiner.m_worldToCombined.size())
        return false;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelLoadTransform(model->m_grModel, slot);
    *out = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return true;
}

// A world point in a slot's space.
GrVec3 MdlFrameIntoSlot(const GrMatrix& slot, const float p[3])
{
    return GrMatrixInvTransformPoint(slot, p[0], p[1], p[2]);
}

const MdlAttachSlot* MdlFrameAttachSlot(const CModel* model, uint32_t index)
{
    if (index < model->m_actionPoints.size())
        return &model->m_actionPoints[index];
    static unsigned s_badSlots;
    if (s_badSlots++ < 8)
        LogMsg(2, "Model: effect attached to slot %u of %zu ignored", unsigned(index),
               model->m_actionPoints.size());
    return nullptr;
}

unsigned MdlFrameLightningShape(uint32_t mode)
{
    return mode < GR_LIGHTNING_SHAPES ? mode : 0;
}

} // namespace

// For each lightning the ends are set first, then the update runs with one bit per visible end.
// The positions of the action points must be current for this frame, because they are read as
// world positions here.
void ModelUpdateLightning(CModel* model, int32_t dt)
{
    const MdlInstanceParts* parts = model->m_parts;
    const MdlGeomRecords* r = model->m_geom ? MdlGeomGetRecords(model->m_geom) : nullptr;
    if (!parts || !r || parts->m_lightnings.empty() || !model->m_grModel)
        return;
    // Lightning draws in the model's own frame (the slot after the bones):
    // the attach slots' world positions and the override points of material
    // params 1 and 2 (world positions too) go into its space.
    GrMatrix frame;
    if (!MdlFrameSlotMatrix(model, r->m_transformCount, &frame))
        return;
    const GrVec3 source = MdlFrameIntoSlot(frame, model->m_materialParams[1]);
    const GrVec3 target = MdlFrameIntoSlot(frame, model->m_materialParams[2]);
    const float seconds = float(dt) * MDLFRAME_UNIT_SECONDS;
    const uint8_t* bolt = r->m_bolts;
    const uint8_t* branch = r->m_branches;
    // The bolt and branch cursors run on over the lightnings as in the build, and advance in the
    // loop headers so that a skipped end still moves them.
    for (size_t j = 0; j < parts->m_lightnings.size() && j < r->m_lightningCount; ++j) {
        const uint8_t* rec = r->m_lightnings + j * 48;
        HGrLightning lightning = parts->m_lightnings[j];
        ASSERT_MSG(lightning, "m_iLightnings[i]");
        const uint32_t flags = MdlRead<uint32_t>(rec);
        const uint32_t bolts = MdlRead<uint32_t>(rec + 40);
        const uint32_t branches = MdlRead<uint32_t>(rec + 44);
        // Bit k stands for end k: ends visible, hidden, visible give 5. Ends from number 32 on are
        // still positioned but have no bit in the mask.
        uint32_t boltMask = 0, branchMask = 0;
        for (uint32_t k = 0; k < bolts; ++k, bolt += 24) {
            const MdlAttachSlot* slot = MdlFrameAttachSlot(model, MdlRead<uint32_t>(bolt));
            if (slot && slot->m_visible && k < 32)
                boltMask |= 1u << k;
            GrVec3 point;
            // With the override the point does not depend on the slot, so an end with a bad slot
            // number is positioned too, though its mask bit stays clear.
            if (flags & MDLFRAME_LIGHTNING_OVERRIDE)
                point = source;
            else if (slot)
                point = MdlFrameIntoSlot(frame, slot->m_position);
            else
                continue;
            GrLightningSetSource(lightning, k, MdlFrameLightningShape(MdlRead<uint32_t>(bolt + 4)),
                                 MdlRead<float>(bolt + 8),
                                 GrRange{MdlRead<float>(bolt + 12), MdlRead<float>(bolt + 16)},
                                 point, MdlRead<uint32_t>(bolt + 20));
        }
        for (uint32_t k = 0; k < branches; ++k, branch += 16) {
            const MdlAttachSlot* slot = MdlFrameAttachSlot(model, MdlRead<uint32_t>(branch));
            if (slot && slot->m_visible && k < 32)
                branchMask |= 1u << k;
            GrVec3 point;
            if (flags & MDLFRAME_LIGHTNING_OVERRIDE) {
                point = target;
            } else if (slot) {
                point = MdlFrameIntoSlot(frame, slot->m_position);
                // Grounded: the slot's x and y at the height of param 2.
                if (flags & MDLFRAME_LIGHTNING_GROUND)
                    point.z = target.z;
            } else {
                continue;
            }
            GrLightningSetTarget(lightning, k,
                                 MdlFrameLightningShape(MdlRead<uint32_t>(branch + 4)),
                                 GrRange{MdlRead<float>(branch + 8), MdlRead<float>(branch + 12)},
                                 point);
        }
        GrLightningUpdate(lightning, seconds, boltMask, branchMask);
    }
}

// Turns the two stored directions of the emitters on this slot into world space, so the world
// transform must be the slot's when it is called, and it must run before ModelUpdateStreaks. Both
// directions follow the first slot at byte 12, though the second point is taken from the slot at
// byte 16.
void MdlFramePlaceStreakEmitters(CModel* model, unsigned slot)
{
    MdlInstanceParts* parts = model->m_parts;
    const MdlGeomRecords* r = model->m_geom ? MdlGeomGetRecords(model->m_geom) : nullptr;
    if (!parts || !r || !r->m_streakEmitters)
        return;
    for (unsigned i = 0; i < r->m_streakEmitterCount && i < parts->m_streakStates.size(); ++i) {
        const uint8_t* e = r->m_streakEmitters + size_t(i) * 84;
        if (MdlRead<uint32_t>(e + 12) != slot)
            continue;
        GrVec3 directions[2] = {
            {MdlRead<float>(e + 20), MdlRead<float>(e + 24), MdlRead<float>(e + 28)},
            {MdlRead<float>(e + 32), MdlRead<float>(e + 36), MdlRead<float>(e + 40)}};
        GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, directions);
        const float world[6] = {directions[0].x, directions[0].y, directions[0].z,
                                directions[1].x, directions[1].y, directions[1].z};
        std::memcpy(parts->m_streakStates[i].data() + 1, world, sizeof(world));
    }
}

void ModelUpdateStreaks(CModel* model, int32_t dt)
{
    const MdlInstanceParts* parts = model->m_parts;
    const MdlGeomRecords* r = model->m_geom ? MdlGeomGetRecords(model->m_geom) : nullptr;
    if (!parts || !r || parts->m_streaks.empty() || !r->m_streakEmitters || !model->m_grModel)
        return;
    const MdlSkelRecords* sr = MdlSkelGetRecords(model->m_skel);
    const float seconds = float(dt) * MDLFRAME_UNIT_SECONDS;
    const float x = float(std::min(model->m_currentAlpha, 255u)) / 255.0f;
    // The build added each streak's emitters in record order.
    std::vector<unsigned> added(parts->m_streaks.size(), 0);
    // An emitter's number within its streak is recovered by counting: records naming streaks 0, 1
    // and 0 are emitter 0 of streak 0, emitter 0 of streak 1 and emitter 1 of streak 0.
    for (unsigned i = 0; i < r->m_streakEmitterCount && i < parts->m_streakStates.size(); ++i) {
        const uint8_t* e = r->m_streakEmitters + size_t(i) * 84;
        const uint32_t number = MdlRead<uint32_t>(e + 4);
        if (number >= parts->m_streaks.size())
            continue;
        // Counted before the tests below, so an emitter left out this time does not renumber the
        // later ones.
        const unsigned emitter = added[number]++;
        HGrStreak streak = parts->m_streaks[number];
        const MdlAttachSlot* a = MdlFrameAttachSlot(model, MdlRead<uint32_t>(e + 12));
        const MdlAttachSlot* b = MdlFrameAttachSlot(model, MdlRead<uint32_t>(e + 16));
        const int32_t attach = MdlRead<int32_t>(r->m_streaks + size_t(number) * 16 + 8);
        GrMatrix frame;
        if (!a || !b ||
            !MdlFrameSlotMatrix(model, attach < 0 ? r->m_transformCount : unsigned(attach),
                                &frame))
            continue;
        float directions[6];
        std::memcpy(directions, parts->m_streakStates[i].data() + 1, sizeof(directions));
        // World positions go through the inverse point transform and directions through the
        // inverse vector transform, since a direction must not take up the frame's translation.
        GrStreakUpdateEmitter(
            streak, emitter, seconds, MdlFrameIntoSlot(frame, a->m_position),
            GrMatrixInvTransformVector(frame, directions[0], directions[1], directions[2]),
            MdlFrameIntoSlot(frame, b->m_position),
            GrMatrixInvTransformVector(frame, directions[3], directions[4], directions[5]));
        const uint32_t track = parts->m_streakStates[i][0];
        uint32_t colour = 0;
        // The number starts at 1, hence the minus one. Without a track or keys the emitter's
        // colour is not touched.
        if (track && sr && track <= sr->m_colourTracks.size() &&
            MdlFrameTrackColour(sr->m_colourTracks[track - 1],
                                (MdlRead<uint32_t>(e) & MDLFRAME_STREAK_SLOT_TIME) != 0,
                                model->m_slotA.m_time, x, &colour))
            GrStreakSetEmitterColor(streak, emitter, colour);
    }
    // Done after the loop because the emitters of one streak may be scattered among the records.
    for (HGrStreak streak : parts->m_streaks)
        GrStreakUpdateBounds(streak);
}
