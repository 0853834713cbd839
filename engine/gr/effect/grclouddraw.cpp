// Drawing particle clouds: colour and size ramps baked into tables over
// particle life, sheet animation, and one camera-facing triangle or quad per
// particle, optionally sorted back to front.
#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/effect/greffectint.h"

using namespace IGrEffect;

namespace {

// Blends each 8-bit channel by itself, so the order of the channels does not matter. Rounding
// instead of truncating keeps a blend of two equal colours unchanged.
uint32_t BlendColor(uint32_t a, uint32_t b, float f)
{
    uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        float ca = float((a >> shift) & 0xFF);
        float cb = float((b >> shift) & 0xFF);
        float c = std::nearbyint(ca * (1 - f) + cb * f);
        out |= uint32_t(std::clamp(c, 0.0f, 255.0f)) << shift;
    }
    return out;
}

float BlendFloat(float a, float b, float f)
{
    return a * (1 - f) + b * f;
}

// Entry i of the table stands for age i / rate.
template <class T, class Blend>
void Bake(unsigned keyCount, const float* times, const T* values, unsigned count, float rate,
          T* out, Blend blend)
{
    // A rate of zero comes with a single entry; the step is then zero instead of a division by
    // zero.
    const float step = rate > 0 ? 1 / rate : 0;
    // Ages before the first key blend its value with itself, so the first value holds from birth.
    float previousTime = 0;
    T previous = values[0];
    unsigned next = 0;
    float age = 0;
    for (unsigned i = 0; i < count; ++i, age += step) {
        // Moves on to the first key not before this age, so key times must ascend. The second test
        // stops at the last key and keeps the index in range.
        while (times[next] < age && next + 1 < keyCount) {
            previousTime = times[next];
            previous = values[next];
            ++next;
        }
        float f;
        // Covers a key at time zero and keys sharing one time, where the division below would be
        // by zero.
        if (times[next] <= previousTime)
            f = 0;
        else if (times[next] <= age)
            f = 1;
        else
            f = (age - previousTime) / (times[next] - previousTime);
        // With keys at 1 and 3, an entry for age 2 gets f = 0.5 and lies halfway between their
        // values.
        out[i] = blend(previous, values[next], f);
    }
}

void Put(CloudVertex* v, const GrVec3& p, uint32_t color, float u, float tv)
{
    v->x = p.x;
    v->y = p.y;
    v->z = p.z;
    v->color = color;
    v->u = u;
    v->v = tv;
}

// The particles back to front along the view direction d (largest depth
// first); positions that are not numbers go last.
void SortBackToFront(TArray<GrParticle>* particles, const GrVec3& d)
{
    auto depth = [&d](const GrParticle& p) {
        float k = p.position.x * d.x + p.position.y * d.y + p.position.z * d.z;
        // std::sort needs a consistent order, which comparisons with a value that is not a number
        // would break.
        return std::isnan(k) ? -INFINITY : k;
    };
    // Moves the particles themselves, so their indices change. Nothing else in the cloud refers to
    // a particle by index between calls.
    std::sort(particles->Ptr(), particles->Term(),
              [&depth](const GrParticle& a, const GrParticle& b) { return depth(a) > depth(b); });
}

} // namespace

// The box comes first in each call on purpose: std::min and std::max return their first argument
// when the comparison fails, so a coordinate that is not a number leaves the box as it was.
void IGrEffect::Widen(GrVec3* boxMin, GrVec3* boxMax, const GrVec3& p)
{
    boxMin->x = std::min(boxMin->x, p.x);
    boxMin->y = std::min(boxMin->y, p.y);
    boxMin->z = std::min(boxMin->z, p.z);
    boxMax->x = std::max(boxMax->x, p.x);
    boxMax->y = std::max(boxMax->y, p.y);
    boxMax->z = std::max(boxMax->z, p.z);
}

// Rounds to the nearest index from 0 to limit, with limit itself included, so callers with a table
// pass the last index and not the count.
unsigned IGrEffectRoundIndex(float value, unsigned limit)
{
    // Written as a negation so that a value that is not a number gives 0 as well as a negative
    // one.
    if (!(value > 0))
        return 0;
    // Tested before the conversion, which would be undefined for a float beyond the range of an
    // unsigned.
    if (value >= float(limit))
        return limit;
    return std::min(unsigned(std::nearbyint(value)), limit);
}

void IGrRampBakeColors(unsigned keyCount, const float* times, const uint32_t* colors,
                       unsigned count, float rate, uint32_t* out)
{
    Bake(keyCount, times, colors, count, rate, out, BlendColor);
}

void IGrRampBakeFloats(unsigned keyCount, const float* times, const float* values, unsigned count,
                       float rate, float* out)
{
    Bake(keyCount, times, values, count, rate, out, BlendFloat);
}

void GrCloudSetColorRamp(HGrCloud handle, unsigned rampKeyCount, const float* rampTime,
                         const uint32_t* rampColor)
{
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    ASSERT_MSG(rampKeyCount, "rampKeyCount");
    ASSERT_MSG(rampTime, "rampTime");
    ASSERT_MSG(rampColor, "rampColor");
    // A single colour needs one entry, and a rate of zero sends every age to it. With a size table
    // present this shortcut is not allowed, since it would reset the rate that table is read with.
    if (rampKeyCount < 2 && !cloud->m_sizeTable.Count()) {
        cloud->m_colorTable.SetCount(1);
        cloud->m_colorTable[0] = rampColor[0];
        cloud->m_rampRate = 0;
        return;
    }
    unsigned count;
    // The count depends only on the cloud's lifetime, so it matches a size table baked earlier.
    IGrCloudGetRampSize(cloud, &count, &cloud->m_rampRate);
    cloud->m_colorTable.SetCount(count);
    IGrRampBakeColors(rampKeyCount, rampTime, rampColor, count, cloud->m_rampRate,
                      cloud->m_colorTable.Ptr());
}

void GrCloudSetScaleRamp(HGrCloud handle, unsigned rampKeyCount, const float* rampTime,
                         const float* rampScale)
{
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    ASSERT_MSG(rampKeyCount, "rampKeyCount");
    ASSERT_MSG(rampTime, "rampTime");
    ASSERT_MSG(rampScale, "rampScale");
    // One key means a fixed size: with the size table empty, drawing goes back to m_particleSize.
    if (rampKeyCount < 2) {
        cloud->m_sizeTable.Clear();
        cloud->m_particleSize = rampScale[0];
        return;
    }
    unsigned count;
    IGrCloudGetRampSize(cloud, &count, &cloud->m_rampRate);
    // Colour and size share one index and one rate, so a colour table of another length, such as
    // the single entry of a plain colour, is refilled to the same count with its first colour.
    if (cloud->m_colorTable.Count() != count) {
        const uint32_t first = cloud->m_colorTable[0];
        cloud->m_colorTable.SetCount(count);
        std::fill(cloud->m_colorTable.Ptr(), cloud->m_colorTable.Term(), first);
    }
    cloud->m_sizeTable.SetCount(count);
    IGrRampBakeFloats(rampKeyCount, rampTime, rampScale, count, cloud->m_rampRate,
                      cloud->m_sizeTable.Ptr());
    // The size table now drives drawing, and m_particleSize becomes the largest key so that
    // GrCloudUpdate leaves enough margin in the bounds.
    float largest = 0;
    for (unsigned i = 0; i < rampKeyCount; ++i)
        largest = std::max(largest, rampScale[i]);
    cloud->m_particleSize = largest;
}

void GrCloudSetTextureAnimation(HGrCloud handle, unsigned columns, unsigned rows,
                                unsigned firstFrame, unsigned frameCount, float framesPerSecond)
{
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    // Zero columns or rows would divide by zero below.
    if (!columns || !rows) {
        LogMsg(2, "GrCloud: texture animation of %u x %u cells is drawn as one", columns, rows);
        columns = std::max(columns, 1u);
        rows = std::max(rows, 1u);
    }
    // Allocated once and reused by later calls; the cloud's destructor deletes it.
    if (!cloud->m_animation)
        cloud->m_animation = new GrCloudAnimation;
    GrCloudAnimation* a = cloud->m_animation;
    a->columns = columns;
    a->rows = rows;
    a->firstFrame = firstFrame;
    a->frameCount = frameCount;
    a->framesPerSecond = framesPerSecond;
    // Four texture corners per frame are worked out here, so drawing only picks a group by frame
    // number.
    a->corners.resize(size_t(frameCount) * 4);
    const float du = 1.0f / float(columns);
    const float dv = 1.0f / float(rows);
    for (unsigned k = 0; k < frameCount; ++k) {
        // Cells count along a row first: with 4 columns and 2 rows, cell 5 is column 1 of row 1
        // and starts at u = 0.25, v = 0.5.
        const unsigned cell = firstFrame + k;
        const float u = float(cell % columns) / float(columns);
        const float v = float(cell / columns) / float(rows);
        GrVec2* c = &a->corners[size_t(k) * 4];
        // Same corner order as QUAD_UV and the corner offsets in OutputVertices; changing one
        // alone would turn or mirror the image.
        c[0] = {u, v};
        c[1] = {u + du, v};
        c[2] = {u + du, v + dv};
        c[3] = {u, v + dv};
    }
    // The triangle path has no per-frame texture corners, so animation needs quads.
    cloud->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
}

// Must agree with what OutputVertices writes, which asserts the same counts.
unsigned CIGrCloud::GetVertexCount() const
{
    return ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3) * m_particleArray.Count();
}

// Triangles are drawn without indices, hence the zero.
unsigned CIGrCloud::GetIndexCount() const
{
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0;
}

void CIGrCloud::OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                               unsigned indexCount, uint16_t* indices,
                               const GrMatrix* worldMatrices, const GrMatrix* stateMatrices,
                               uint32_t* worldSpace, uint32_t drawFlags)
{
    const bool quads = (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0;
    ASSERT_MSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == CloudVertex::Fvf");
    ASSERT_MSG(vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count()
                                                                  : 3 * m_particleArray.Count()),
               "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() "
               ": 3 * m_particleArray.Count())");
    ASSERT_MSG(indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0),
               "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : "
               "0)");
    *worldSpace = 1;

    const GrMatrix& world = worldMatrices[0];
    const GrMatrix& view = stateMatrices[0];
    if ((drawFlags & GR_DRAW_SORT_BACK_TO_FRONT) && m_particleArray.Count() >= 2) {
        // The view's depth row carried back through the world matrix, so depth can be taken from
        // untransformed positions. The translation is left out because it shifts all depths alike
        // and does not change their order.
        const GrVec3 d = {
            world.m[0][0] * view.m[2][0] + world.m[1][0] * view.m[2][1] +
                world.m[2][0] * view.m[2][2],
            world.m[0][1] * view.m[2][0] + world.m[1][1] * view.m[2][1] +
                world.m[2][1] * view.m[2][2],
            world.m[0][2] * view.m[2][0] + world.m[1][2] * view.m[2][1] +
                world.m[2][2] * view.m[2][2],
        };
        SortBackToFront(&m_particleArray, d);
    }

    // Scale of the world matrix, measured on its first row alone, so it stands for all axes only
    // when the scale is uniform.
    const float s = MathFastSqrt(world.m[0][0] * world.m[0][0] + world.m[0][1] * world.m[0][1] +
                                 world.m[0][2] * world.m[0][2]);
    const bool sized = m_sizeTable.Count() != 0;
    const unsigned lastEntry = m_colorTable.Count() - 1;
    auto* pv = static_cast<CloudVertex*>(vertices);

    // Corner offsets in world space: view-aligned, or turned per particle.
    GrVec3 corner[4] = {};
    if (!quads) {
        // Without a size table the particle size goes into the corners here and the factor per
        // particle is 1. With one, the table supplies the size for each particle.
        const float h = sized ? s : s * m_particleSize;
        corner[0] = GrMatrixInvTransformVector(view, 0, 1.5f * h, 0);
        corner[1] = GrMatrixInvTransformVector(view, h, -0.5f * h, 0);
        corner[2] = GrMatrixInvTransformVector(view, -h, -0.5f * h, 0);
    } else if (!(m_flags & GR_CLOUD_RANDOM_ROTATION)) {
        // Half the world scale only; the quad's size is always multiplied in per particle.
        const float h = 0.5f * s;
        corner[0] = GrMatrixInvTransformVector(view, -h, h, 0);
        corner[1] = GrMatrixInvTransformVector(view, h, h, 0);
        corner[2] = GrMatrixInvTransformVector(view, h, -h, 0);
        corner[3] = GrMatrixInvTransformVector(view, -h, -h, 0);
    }
    GrVec2 turned[16];
    if (quads && (m_flags & GR_CLOUD_RANDOM_ROTATION)) {
        // Sixteen directions, pi / 8 apart, computed once per call and shared by all particles.
        for (unsigned i = 0; i < 16; ++i) {
            const float angle = float(i) * 3.14159265359f / 8;
            turned[i] = {0.5f * std::cos(angle), -0.5f * std::sin(angle)};
        }
    }
    // Chosen so that the texture's unit square falls on the square of side h around the particle's
    // centre: the top corner, 1.5 h up, has v = -1 and the lower ones, 0.5 h down, have v = 1.
    static const GrVec2 TRIANGLE_UV[3] = {{0.5f, -1}, {1.5f, 1}, {-0.5f, 1}};
    static const GrVec2 QUAD_UV[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    for (unsigned i = 0; i < m_particleArray.Count(); ++i) {
        const GrParticle& particle = m_particleArray[i];
        const GrVec3 p = GrMatrixTransformPoint(world, particle.position);
        // One index serves both tables: at a rate of 60, age 0.5 reads entry 30. Ages beyond the
        // table read its last entry.
        const unsigned e =
            std::min(IGrEffectRoundIndex(particle.age * m_rampRate, lastEntry), lastEntry);
        const uint32_t color = IGrEffectHalveColor(m_colorTable[e], drawFlags);
        if (!quads) {
            const float z = sized ? m_sizeTable[std::min(e, m_sizeTable.Count() - 1)] : 1;
            for (unsigned j = 0; j < 3; ++j)
                Put(pv++, Add(p, Scale(corner[j], z)), color, TRIANGLE_UV[j].x, TRIANGLE_UV[j].y);
            continue;
        }
        const float z = sized ? m_sizeTable[std::min(e, m_sizeTable.Count() - 1)] : m_particleSize;
        if (m_flags & GR_CLOUD_RANDOM_ROTATION) {
            for (unsigned k = 0; k < 4; ++k) {
                // Directions 4 apart are a quarter turn apart, so random bits of 3 give corners 3,
                // 7, 11 and 15.
                const GrVec2& t = turned[(particle.randomBits + 4 * k) % 16];
                corner[k] = {s * t.x, s * t.y, 0};
            }
        }
        const GrVec2* uv = QUAD_UV;
        // A frame count of zero would divide by zero in the remainder below, so the whole texture
        // is used instead.
        if (m_animation && m_animation->frameCount) {
            const float at =
                m_animation->framesPerSecond * particle.age + float(m_animation->firstFrame);
            // The remainder repeats the frames for particles that outlive one pass.
            const unsigned frame = IGrEffectRoundIndex(at, 0x3FFFFF) % m_animation->frameCount;
            uv = &m_animation->corners[size_t(frame) * 4];
        }
        for (unsigned k = 0; k < 4; ++k)
            Put(pv++, Add(p, Scale(corner[k], z)), color, uv[k].x, uv[k].y);
        // Two triangles share the diagonal from corner 1 to corner 3: particle 2 gives 8, 9, 11
        // and 11, 9, 10. Indices are 16 bits wide, so one call can address at most 16384 quads.
        const uint16_t b = uint16_t(4 * i);
        *indices++ = b;
        *indices++ = uint16_t(b + 1);
        *indices++ = uint16_t(b + 3);
        *indices++ = uint16_t(b + 3);
        *indices++ = uint16_t(b + 1);
        *indices++ = uint16_t(b + 2);
    }
}
