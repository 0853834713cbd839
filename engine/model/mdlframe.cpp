// Per-frame work on what an instance carries besides its bones: the lights
// the bone pass places and the light animations, the particle clouds
// (stepped at most every 5 ms of model time) and the visibility actions
// that switch lights, clouds and cloths.
#include "engine/model/mdlanim.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"

#include "engine/gr/grcloth.h"
#include "engine/gr/greffect.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmodelint.h"

#include "base/rtl/rtllog.h"

#include <algorithm>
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
    const uint8_t* m_times;
    const uint8_t* m_values;
    uint32_t m_count;
};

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
    std::vector<int32_t> times(track.m_count);
    std::memcpy(times.data(), track.m_times, 4 * size_t(track.m_count));
    return AnimKeyFind(times.data(), track.m_count, t, index);
}

void MdlFrameLogBadTracks()
{
    static unsigned s_badTracks;
    if (s_badTracks++ < 8)
        LogMsg(2, "Model: a light animation track without increasing key times plays as "
                  "one without keys");
}

} // namespace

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
    cursor += 7 * size_t(colour.m_count);
    if (colour.m_count) {
        if (MdlFrameTrackUsable(colour)) {
            unsigned k = 0;
            const float f = MdlFrameTrackFind(colour, time, &k);
            const uint8_t* a = colour.m_values + 3 * size_t(k);
            const uint8_t* b = a + 3;
            for (unsigned c = 0; c < 3; ++c)
                out->m_colour[c] = uint8_t(int(float(a[c]) + f * (float(b[c]) - float(a[c]))));
        } else {
            MdlFrameLogBadTracks();
        }
    }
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
        const uint32_t hash = isLayered ? geom->m_layeredMaterials[material].m_word
                                        : geom->m_binaryMaterials[material - layered].m_word;
        uint32_t colour = 0x00FFFFFFu | (uint32_t(255.0f * x) << 24);
        const MdlTrack* track = nullptr;
        if (sr)
            for (const MdlTrack& candidate : sr->m_colourTracks)
                if (candidate.m_hash == hash)
                    track = &candidate;
        if (track && track->m_keyCount) {
            std::vector<int32_t> times(track->m_keyCount);
            std::memcpy(times.data(), track->m_times, 4 * size_t(track->m_keyCount));
            int32_t t = model->m_slotA.m_time;
            if (!(flags & 0x4)) {
                // Clock-driven: the model clock over the track's length.
                const int64_t period = int64_t(times.back()) - times.front();
                t = period > 0 ? int32_t(times.front() + ((int64_t(ModelClockGet()) % period) +
                                                          period) % period)
                               : times.front();
            }
            bool increasing = true;
            for (size_t k = 1; k < times.size(); ++k)
                increasing = increasing && times[k] > times[k - 1];
            uint8_t c[4];
            if (times.size() >= 2 && increasing) {
                unsigned k = 0;
                const float f = AnimKeyFind(times.data(), unsigned(times.size()), t, &k);
                AnimInterpColor(track->m_values, k, f, x, c);
            } else {
                AnimInterpColor(track->m_values, 0, 0.0f, x, c);
            }
            colour = (uint32_t(c[3]) << 24) | (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | c[0];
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
        if (rigidness < 1 || rigidness > 31 || !(scale > 0.0f)) {
            static unsigned s_badCloths;
            if (s_badCloths++ < 8)
                LogMsg(2, "Model: cloth of rigidness %u and scale %g not simulated",
                       unsigned(rigidness), double(scale));
            continue;
        }
        // Gravity is +z, 980 units per second squared.
        const GrVec3 force{wind[0] / scale, wind[1] / scale, wind[2] / scale + 980.0f * scale};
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

bool ModelUpdateClouds(CModel* model, int32_t dt)
{
    MdlInstanceParts* parts = model->m_parts;
    const MdlGeomRecords* r = model->m_geom ? MdlGeomGetRecords(model->m_geom) : nullptr;
    if (!parts || !r || parts->m_clouds.empty())
        return false;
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
            const bool visible =
                slot >= model->m_actionPoints.size() || model->m_actionPoints[slot].m_visible;
            enables[k] = parts->m_clouds[i].first && visible ? 1 : 0;
            active = active || enables[k];
        }
        HGrCloud cloud = parts->m_clouds[i].second;
        if (cloud && GrCloudUpdate(cloud, seconds, ModelGetWind(), own, enables.data()))
            active = true;
    }
    return active;
}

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
