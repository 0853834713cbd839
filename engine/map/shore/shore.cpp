// Shores: the chunk's chains, the light, and the per-frame wave animation.
#include "engine/map/shore/shore.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mstag.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float SHORE_PI = 3.14159265358979f;
// The second copy of the wave runs shifted sideways by this many texture
// widths.
const float SHORE_SECOND_OFFSET = -0.65f;

// Reads one chain record; false when it does not fit or is not valid.
bool ShoreReadChain(const uint8_t** cursor, const uint8_t* end,
                    const std::vector<std::u16string>& names, ShoreChain* chain)
{
    // Works on a copy of the cursor, which is written back only when the whole record is valid.
    // The fixed part is 20 bytes: flags, height, alpha, frequency and point count, 4 bytes each.
    const uint8_t* p = *cursor;
    if (end - p < 20)
        return false;
    const uint32_t flags = MsGetU32(p);
    chain->height = MsGetF32(p + 4);
    chain->alpha = MsGetF32(p + 8);
    chain->frequency = MsGetF32(p + 12);
    const uint32_t count = MsGetU32(p + 16);
    p += 20;
    // Written as a negated range test so that a NaN alpha, which fails both comparisons, is
    // rejected too.
    if (!(chain->alpha >= 0.0f && chain->alpha <= 1.0f)) {
        LogMsg(2, "Shore: chain alpha %f out of range", double(chain->alpha));
        return false;
    }
    // A strip needs a segment: the format asks for at least two points.
    if (count < 2) {
        LogMsg(2, "Shore: chain of %u points", unsigned(count));
        return false;
    }
    // Each point takes 8 bytes and the texture index 4. The sum is done in 64 bits because a count
    // of 0x20000000 times 8 would wrap to 0 in 32 bits, and it is checked before the resize so
    // that a bad count cannot cause a huge allocation.
    if (uint64_t(end - p) < uint64_t(count) * 8 + 4)
        return false;
    chain->loop = (flags & SHORE_CHAIN_LOOP) != 0;
    chain->points.resize(count);
    for (uint32_t i = 0; i < count; ++i, p += 8)
        chain->points[i] = {MsGetF32(p), MsGetF32(p + 4)};
    const uint32_t texture = MsGetU32(p);
    p += 4;
    if (texture >= names.size()) {
        LogMsg(2, "Shore: texture name %u of %u", unsigned(texture), unsigned(names.size()));
        return false;
    }
    chain->texture = names[texture];
    // The box starts from the first point, not from zero, which would stretch it to the origin.
    // ShoreCellBuild uses it to pass over chains that do not reach a cell.
    chain->bounds[0] = chain->bounds[2] = chain->points[0].x;
    chain->bounds[1] = chain->bounds[3] = chain->points[0].y;
    for (const CVec2& point : chain->points) {
        chain->bounds[0] = std::min(chain->bounds[0], point.x);
        chain->bounds[1] = std::min(chain->bounds[1], point.y);
        chain->bounds[2] = std::max(chain->bounds[2], point.x);
        chain->bounds[3] = std::max(chain->bounds[3], point.y);
    }
    *cursor = p;
    return true;
}

// Overwrites the top of the texture transform stack without restoring it, so the caller has to
// push and pop around it, as ShoreUpdate does. A null model is accepted because a cell may lack
// its second copy.
void ShoreAnimate(HGrModel model, unsigned strip, float phase, float offset, const uint8_t color[3])
{
    if (!model)
        return;
    float alpha, v;
    ShoreWave(phase, &alpha, &v);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{offset, v, 0});
    GrModelSetTextureTransform(model, strip);
    const float a = std::floor(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
    // The colour bytes go in from the lowest byte up, with the wave's alpha in the top byte.
    const uint32_t word =
        uint32_t(color[0]) | uint32_t(color[1]) << 8 | uint32_t(color[2]) << 16 | uint32_t(a) << 24;
    GrModelSetSubmodelColor(model, strip, word);
}

} // namespace

void ShoreWave(float c, float* alpha, float* v)
{
    float s;
    if (c < 0.5f) {
        *alpha = 0.5f + 0.4f * std::pow(2.0f * c, 8.0f);
        s = std::sin(SHORE_PI * c);
    } else {
        *alpha = 0.9f * std::cos((c - 0.5f) * SHORE_PI);
        s = std::cos((c - 0.5f) * SHORE_PI * 0.5f);
    }
    *v = 1.0625f * s - 1.0f;
}

CShore* ShoreCreate(const float mapRect[4])
{
    CShore* shore = new CShore;
    ShoreMapInit(&shore->map, mapRect);
    return shore;
}

CShore* ShoreImport(const float mapRect[4], unsigned dataBytes, const void* data,
                    const char16_t* names)
{
    ASSERT_MSG(!dataBytes || data, "!bloatDataLength || bloatData");
    CShore* shore = ShoreCreate(mapRect);
    std::vector<std::u16string> nameList;
    PropsSplitNames(names, &nameList);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + dataBytes;
    // The size test comes first, so the header is not read from an empty or null payload; such a
    // payload is refused like any other bad one.
    bool ok = dataBytes >= 12 && MsGetU32(p) == SHORE_SIGNATURE && MsGetU32(p + 4) == SHORE_VERSION;
    if (ok) {
        const uint32_t count = MsGetU32(p + 8);
        p += 12;
        for (uint32_t i = 0; ok && i < count; ++i) {
            ShoreChain chain;
            ok = ShoreReadChain(&p, end, nameList, &chain);
            if (ok)
                shore->chains.push_back(std::move(chain));
        }
        // The end record must follow the last chain directly, and in this stage it carries a
        // length field as well.
        ok = ok && MsChunkReadTag(MAP_STAGE_BLOAT, &p, end, MS_TAG_END, nullptr);
    }
    if (!ok) {
        LogMsg(2, "Shore: the chunk is not valid");
        ShoreDestroy(shore);
        return nullptr;
    }
    return shore;
}

void ShoreDestroy(CShore* shore)
{
    if (!shore)
        return;
    ShoreMapRelease(&shore->map);
    delete shore;
}

void ShoreSetLight(CShore* shore, const float lightDirection[3], const uint8_t lightColor[3],
                   float lightIntensity, const uint8_t ambientColor[3], float ambientIntensity)
{
    ASSERT_MSG(shore, "shore");
    std::memcpy(shore->map.lightDirection, lightDirection, sizeof(shore->map.lightDirection));
    // The light counts by the z part of its direction, which is not clamped by itself: a negative
    // z takes light away from the ambient part, and the final clamp stops at 0. Light 200 at
    // intensity 1 with z = 0.5, plus ambient 100 at intensity 0.5, gives about 100 + 50 = 150.
    const float e = lightDirection[2];
    for (unsigned c = 0; c < 3; ++c) {
        const float value =
            std::floor(255.0f * (float(lightColor[c]) / 255.0f * lightIntensity * e +
                                 float(ambientColor[c]) / 255.0f * ambientIntensity));
        shore->map.color[c] = uint8_t(std::clamp(value, 0.0f, 255.0f));
    }
}

void ShoreUpdate(CShore* shore, float elapsed, float waterLevel, const float eye[3])
{
    ASSERT_MSG(shore, "shore");
    ShoreMap& map = shore->map;
    // The window moves before the loop below so that cells built by this call get their transform
    // and wave in the same frame.
    ShoreMapSetCamera(shore, eye);
    map.time += double(elapsed);
    // A level of -20 moves the strips to z = -20, while a level of 20 leaves them at 0.
    const float lift = std::min(waterLevel, 0.0f);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{0, 0, lift});
    for (ShoreCell& cell : map.cells) {
        if (!cell.modelA)
            continue;
        GrModelSetTransform(cell.modelA, 0);
        if (cell.modelB)
            GrModelSetTransform(cell.modelB, 0);
        for (unsigned k = 0; k < cell.frequencies.size(); ++k) {
            const double f = cell.frequencies[k];
            // The second copy runs half a cycle ahead: at time 3 with f = 0.25 the phases are 0.75
            // and 0.25. A chain of frequency 0 stands still at phase 0.5, where the wave is
            // strongest.
            const float phaseA = f == 0 ? 0.5f : float(std::fmod(map.time * f, 1.0));
            const float phaseB = f == 0 ? 0.5f : float(std::fmod(map.time * f + 0.5, 1.0));
            ShoreAnimate(cell.modelA, k, phaseA, 0.0f, map.color);
            ShoreAnimate(cell.modelB, k, phaseB, SHORE_SECOND_OFFSET, map.color);
        }
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void ShoreRender(CShore* shore, TArray<HGrModel>* models)
{
    ASSERT_MSG(shore, "shore");
    ShoreMapGetVisible(&shore->map, models);
}
