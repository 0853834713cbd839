// Particle clouds: emitters that give births along their motion between
// frames, particles moved by force, gravity and drag, and planes that
// bounce, damp, stop or kill them.
#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/effect/greffectint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"

using namespace IGrEffect;

namespace {

const float CLOUD_TWO_PI = 6.28318530718f;
// Each emitter reserves room for this many particles at most.
const unsigned CLOUD_RESERVE_PER_EMITTER = 128;

// Minimum and range both zero means the range can only yield zero, so callers skip the random draw
// and the term it would scale.
bool IsZero(const GrRandRange& range)
{
    return range.min == 0 && range.range == 0;
}

// x := x - k (n . x) n
void RemoveNormal(GrVec3* x, const GrVec3& n, float k)
{
    *x = Sub(*x, Scale(n, k * Dot(n, *x)));
}

GrVec3 GrcloudTranslation(const GrMatrix& m)
{
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

// The particle after a step from old position p0 and old velocity q; false
// when a plane kills it.
bool TestObstacles(const CIGrCloud* cloud, GrParticle* particle, const GrVec3& p0, GrVec3 q,
                   float t)
{
    GrVec3& p = particle->position;
    GrVec3& v = particle->velocity;
    GrVec3& a = particle->acceleration;
    // Planes are handled in list order, and each one sees the position and velocity the planes
    // before it left behind. An earlier plane is not tested again after a later one has moved the
    // particle.
    for (unsigned i = 0; i < cloud->m_obstacles.Count(); ++i) {
        const GrCloudObstacle& obstacle = cloud->m_obstacles[i];
        const GrVec3& n = obstacle.normal;
        float dn = Dot(n, p) + obstacle.d;
        float d0 = Dot(n, p0) + obstacle.d;
        // Acts only on a crossing from the front (positive side) to the plane or behind it. A
        // particle that starts on or behind the plane is left alone, and a distance that is not a
        // number fails the test too.
        if (!(dn <= 0 && d0 > 0))
            continue;
        if (obstacle.type == GR_CLOUD_OBSTACLE_KILL)
            return false;
        // Fraction of the step done at contact: from 3 in front to 1 behind gives 3 / (3 + 1) =
        // 0.75. The divisor is above zero because d0 > 0 and dn <= 0.
        float f = d0 / (d0 - dn);
        // The contact point is taken on the straight line between the old and new positions, and
        // the velocity is blended at the same fraction.
        p = Add(p0, Scale(Sub(p, p0), f));
        v = Add(q, Scale(Sub(v, q), f));
        // Drag or acceleration can turn the velocity back to the front before the contact point.
        // Mirroring such a velocity would send the particle into the plane, so its normal part is
        // dropped. The acceleration belongs to the particle, so that change lasts beyond this
        // step.
        if (Dot(n, v) > 0) {
            RemoveNormal(&v, n, 1);
            RemoveNormal(&q, n, 1);
            RemoveNormal(&a, n, 1);
        }
        switch (obstacle.type) {
            case GR_CLOUD_OBSTACLE_BOUNCE:
                // A factor of 2 mirrors the velocity about the plane where 1 would only flatten
                // it, so the normals must have unit length. q is turned along with v because the
                // next plane blends between the two.
                RemoveNormal(&v, n, 2);
                RemoveNormal(&q, n, 2);
                break;
            // The direction is kept and only the damping below applies, so a particle still
            // heading into the plane passes through it slowed.
            case GR_CLOUD_OBSTACLE_DAMP:
                break;
            case GR_CLOUD_OBSTACLE_STOP:
                // With velocity and acceleration zero the particle stays at the contact point. Its
                // age still runs, so it is removed at the end of its lifetime.
                v = q = a = {0, 0, 0};
                continue;
            default:
                // Unknown planes are left out when set.
                continue;
        }
        // Damping is the share of speed lost at contact: 0.25 keeps three quarters and 0 keeps all
        // of it.
        float keep = 1 - obstacle.damping;
        v = Scale(v, keep);
        q = Scale(q, keep);
        // The rest of the step is travelled at the new velocity: with t = 0.1 and f = 0.75 that is
        // another 0.025. Acceleration is not applied to this remainder.
        p = Add(p, Scale(v, t * (1 - f)));
    }
    return true;
}

// The emitter's path over one update: the cubic through the previous and
// the current position with the two velocities as tangents.
struct CloudPath
{
    // Coefficients of a u^3 + b u^2 + c u + d, with u running from 0 at the start of the update to
    // 1 at its end.
    GrVec3 a, b, c, d;

    // The tangents are per unit of u, not per second, so the caller multiplies velocities by the
    // update's length first. The result gives p0 and t0 at u = 0, p1 and t1 at u = 1.
    CloudPath(const GrVec3& p0, const GrVec3& p1, const GrVec3& t0, const GrVec3& t1)
    {
        a = Add(Add(Sub(Scale(p0, 2), Scale(p1, 2)), t0), t1);
        b = Sub(Sub(Sub(Scale(p1, 3), Scale(p0, 3)), Scale(t0, 2)), t1);
        c = t0;
        d = p0;
    }
    GrVec3 At(float u) const { return Add(Scale(Add(Scale(Add(Scale(a, u), b), u), c), u), d); }
    // The derivative by u; Birth divides it by the update's length to get a velocity per second.
    GrVec3 Tangent(float u) const { return Add(Scale(Add(Scale(a, 3 * u), Scale(b, 2)), u), c); }
};

// ConvertFvf writes straight into an array of these, so the members must stay in step with the
// position and normal format that GatherModelVertices asks for.
struct ModelVertex
{
    GrVec3 position;
    GrVec3 normal;
};

// The vertices of one random submodel of the emitter's model in world
// space; empty when it has no geometry set.
void GatherModelVertices(const GrCloudEmitter& emitter, std::vector<ModelVertex>* out)
{
    // The list must not be empty or the remainder divides by zero; RunEmitter checks this before
    // calling.
    unsigned k = Rand15() % unsigned(emitter.submodels.size());
    unsigned submodel = emitter.submodels[k];
    CIGrModel* model = emitter.model;
    // Submodel numbers are stored unchecked by GrCloudSetEmitterModel, so they are tested here
    // against the model. On failure the list stays empty and births fall back to the path.
    if (submodel >= model->m_submodel.size()) {
        LogMsg(2, "GrCloud: emitter submodel %u of a model of %u", submodel,
               unsigned(model->m_submodel.size()));
        return;
    }
    CIGrIdObj* geometry = IGrModelGetSubmodelGeometry(model, submodel);
    // The type has to be tested before the static_cast below, since a submodel's geometry need not
    // be a geoset.
    if (!geometry || geometry->GetType() != DDI_ID_GEOSET)
        return;
    unsigned matrixCount = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetSubmodelTransforms(model, submodel, &matrixCount, &matrices);
    const CIGrGeosetData* data = static_cast<CIGrGeoset*>(geometry)->m_data;
    out->resize(data->m_vertexCount);
    if (data->m_vertexCount)
        ConvertFvf(out->data(), 0, GR_FVF_POSITION | GR_FVF_NORMAL, data->m_vertex.Ptr(),
                   data->m_fvf, data->m_vertexCount, matrices, false);
}

// Makes one particle as it was at its moment of birth, then simulates it for the time since, so
// that it ends the update level with the older ones. Needs t above zero and room in the particle
// array.
void Birth(CIGrCloud* cloud, const GrCloudEmitter& emitter, const CloudPath& path, float t,
           float sinceBirth, const std::vector<ModelVertex>& modelVertices, GrVec3* boxMin,
           GrVec3* boxMax)
{
    // Place of the birth on the path: a birth 0.01 before the end of an update of 0.04 gives u =
    // 0.75.
    float u = (t - sinceBirth) / t;
    GrParticle* particle = cloud->m_particleArray.New();
    GrVec3 position = path.At(u);
    GrVec3 offset = {0, 0, 0};
    const GrMatrix& m = emitter.world;
    const GrVec3 r0 = {m.m[0][0], m.m[0][1], m.m[0][2]};
    const GrVec3 r1 = {m.m[1][0], m.m[1][1], m.m[1][2]};
    // With a zero size the offset stays zero, and the outward speed below, which scales the
    // offset, then adds nothing either.
    if (!IsZero(emitter.size)) {
        switch (emitter.shape) {
            case GR_CLOUD_SHAPE_DISC: {
                float angle = float(Rand15()) / 32767.0f * CLOUD_TWO_PI;
                // The size is the range of radii, so a minimum above zero leaves a hole and gives
                // a ring.
                float radius = GrRandRangeDraw(emitter.size);
                offset =
                    Add(Scale(r0, radius * std::cos(angle)), Scale(r1, radius * std::sin(angle)));
                break;
            }
            case GR_CLOUD_SHAPE_LINE:
                offset = Scale(r0, GrRandRangeDraw(emitter.size));
                break;
            case GR_CLOUD_SHAPE_MODEL:
                // The vertex is already in world space and replaces the path position. Without
                // vertices the particle is born on the path with no offset.
                if (!modelVertices.empty()) {
                    const ModelVertex& vertex =
                        modelVertices[Rand15() % unsigned(modelVertices.size())];
                    position = vertex.position;
                    offset = GrRandomHemisphereVector(emitter.size, vertex.normal);
                }
                break;
            // Here the size is not a range to draw from: its maximum is the half extent along r0
            // and its minimum the one along r1. For unit rows, a minimum of 1 and a range of 2
            // give a rectangle of 6 by 2.
            case GR_CLOUD_SHAPE_RECT: {
                float a = 2 * (float(Rand15()) / 32767.0f - 0.5f);
                float b = 2 * (float(Rand15()) / 32767.0f - 0.5f);
                float sizeMax = emitter.size.min + emitter.size.range;
                offset = Add(Scale(r0, sizeMax * a), Scale(r1, emitter.size.min * b));
                break;
            }
            case GR_CLOUD_SHAPE_SPHERE:
                offset = GrRandomVector(emitter.size);
                break;
            default:
                // Logged when the emitter was added: births at the path.
                break;
        }
        position = Add(position, offset);
    }
    particle->position = position;

    GrVec3 velocity = emitter.velocity;
    // The tangent covers the whole update, so dividing by t turns it into speed: 2 units in an
    // update of 0.5 make 4 per second. The drawn factor is the share the particle takes over.
    if (!IsZero(emitter.inherit))
        velocity = Add(velocity, Scale(path.Tangent(u), GrRandRangeDraw(emitter.inherit) / t));
    // Scaled by the offset itself, not its direction, so particles born further out also leave
    // faster.
    if (!IsZero(emitter.outward))
        velocity = Add(velocity, Scale(offset, GrRandRangeDraw(emitter.outward)));
    if (!IsZero(emitter.randomSpeed))
        velocity = Add(velocity, GrRandomVector(emitter.randomSpeed));
    particle->velocity = velocity;

    // GrCloudAddEmitter asserts that the smallest mass is above zero, which keeps this division
    // defined.
    particle->inverseMass = 1 / GrRandRangeDraw(emitter.mass);
    particle->age = 0;
    particle->lifetime = GrRandRangeDraw(cloud->m_lifetime);
    // Force is divided by mass and gravity is not. Drag depends on the current velocity, so
    // IGrCloudSimulate adds it at each step instead.
    particle->acceleration = Add(Scale(cloud->m_force, particle->inverseMass), cloud->m_gravity);
    // A number from 0 to 15 that selects one of the 16 turns used when drawing randomly rotated
    // quads.
    particle->randomBits = Rand15() & 15;
    // Starting at the last index moves only the new particle. It can be removed again at once by a
    // kill plane, so the count need not have grown on return.
    IGrCloudSimulate(cloud, cloud->m_particleArray.Count() - 1, sinceBirth, boxMin, boxMax);
}

void RunEmitter(CIGrCloud* cloud, GrCloudEmitter* emitter, float t, GrVec3* boxMin, GrVec3* boxMax)
{
    // No birth falls into this update, so only the waiting time is carried on.
    if (emitter->sinceBirth + t < emitter->period) {
        emitter->sinceBirth += t;
        return;
    }
    const GrVec3 c = GrcloudTranslation(emitter->world);
    // Mean velocity over the update. GrCloudUpdate returns early when no time has passed, so t is
    // not zero here.
    const GrVec3 vc = Scale(Sub(c, emitter->previousPosition), 1 / t);
    std::vector<ModelVertex> modelVertices;
    if (emitter->shape == GR_CLOUD_SHAPE_MODEL && emitter->model && !emitter->submodels.empty())
        GatherModelVertices(*emitter, &modelVertices);
    // Both velocities are multiplied by t because the path runs from 0 to 1 over the update.
    const CloudPath path(emitter->previousPosition, c, Scale(emitter->previousVelocity, t),
                         Scale(vc, t));

    emitter->sinceBirth += t;
    const float longest = cloud->m_lifetime.min + cloud->m_lifetime.range;
    // Whole periods are taken off, so the rhythm of births is kept. With a longest life of 2, a
    // period of 0.5 and 10 waited, 16 periods go and 2 remain.
    if (emitter->sinceBirth > longest) {
        // Births whose particles would already be dead are skipped.
        emitter->sinceBirth -=
            emitter->period * std::nearbyint((emitter->sinceBirth - longest) / emitter->period);
    }
    // Birth k of n is due `sinceBirth - k x period` before the end of the
    // update; counting them at once keeps rounding from losing births.
    const float period = emitter->period;
    const float since = emitter->sinceBirth;
    // With a period of 0.1 and 0.35 waited, 3 births are due, made 0.25, 0.15 and 0.05 before the
    // end of the update, and 0.05 is carried over.
    const float due = std::floor(since / period);
    if (due >= 1) { // (not a number fails too)
        // Births beyond what the cloud holds are dropped, the oldest first.
        const unsigned room = GR_CLOUD_MAX_PARTICLES - cloud->m_particleArray.Count();
        // Compared as floats first, because converting a float too large for an unsigned is
        // undefined.
        const unsigned count = due > float(room) ? room : unsigned(due);
        for (unsigned i = 0; i < count; ++i) {
            if (cloud->m_particleArray.Count() >= GR_CLOUD_MAX_PARTICLES)
                break;
            // Runs up to due, so with 10 births due and room for 3 it takes the values 8, 9 and
            // 10, the most recent ones.
            const float k = due - float(count - 1 - i);
            // Rounding can push the difference slightly below zero, which would simulate the
            // particle backwards.
            Birth(cloud, *emitter, path, t, std::max(since - k * period, 0.0f), modelVertices,
                  boxMin, boxMax);
        }
        // Uses all due births, including those dropped for lack of room, so they are not made up
        // for in later updates.
        emitter->sinceBirth = std::max(since - due * period, 0.0f);
    }
    emitter->previousPosition = c;
    emitter->previousVelocity = vc;
}

// Gives back the reference taken in GrCloudSetEmitterModel. The pointer is cleared, so a second
// call does nothing.
void DropEmitterModel(GrCloudEmitter* emitter)
{
    if (emitter->model) {
        emitter->model->DecRef();
        emitter->model = nullptr;
    }
}

// Rejects infinities, which remain when nothing widened the box, values that are not numbers, and
// positions too far out for a useful bound.
bool IsUsableBound(float v)
{
    return std::isfinite(v) && std::fabs(v) < 1e6f;
}

} // namespace

CIGrCloud::CIGrCloud(unsigned transformIndex) : CIGrDynamic(transformIndex)
{
    // The colour table must never be empty: drawing subtracts one from its count and
    // GrCloudSetScaleRamp reads its first entry. White is the colour until a ramp is set.
    m_colorTable.Push(0xFFFFFFFF);
}

CIGrCloud::~CIGrCloud()
{
    // Matches the IncRef in GrCloudCreate.
    if (m_rebirthCloud)
        m_rebirthCloud->DecRef();
    for (GrCloudEmitter& emitter : m_emitters)
        DropEmitterModel(&emitter);
    delete m_animation;
}

CIGrCloud* IGrCloudFromHandle(HGrCloud cloud)
{
    CIGrIdObj* object = IGrIdFromHandle(reinterpret_cast<HandleRec*>(cloud), HANDLE_KEY_GR_GEOMETRY,
                                        DDI_ID_DYNAMIC);
    // The handle key and id type are shared with other dynamic objects, so only the dynamic_cast
    // tells whether this one is a cloud.
    auto* ptr = dynamic_cast<CIGrCloud*>(object);
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

// Ages and moves the particles from index first to the end by t, removes the dead and widens the
// box by the survivors. The box is not reset here, so several calls can gather into one. Removal
// changes the order of the particles.
void IGrCloudSimulate(CIGrCloud* cloud, unsigned first, float t, GrVec3* boxMin, GrVec3* boxMax)
{
    TArray<GrParticle>& particles = cloud->m_particleArray;
    const float drag = cloud->m_drag;
    const bool obstacles = cloud->m_obstacles.Count() != 0;
    // Walks downward so that the last particle, which fills the gap of a dead one, has already
    // been moved and is not moved twice.
    for (unsigned i = particles.Count(); i-- > first;) {
        GrParticle& p = particles[i];
        p.age += t;
        bool live = p.age <= p.lifetime;
        if (live) {
            // The state before the step is kept because TestObstacles needs it to find the
            // crossing and the velocity there.
            const GrVec3 p0 = p.position;
            const GrVec3 q = p.velocity;
            // Change of velocity over the step, with drag taken from the old velocity. Half of it
            // goes into the move below: velocity 10 and acceleration -10 without drag over t = 1
            // move the particle by 5 and leave it at rest.
            GrVec3 u = Scale(Sub(p.acceleration, Scale(p.velocity, drag)), t);
            p.position = Add(p.position, Scale(Add(p.velocity, Scale(u, 0.5f)), t));
            p.velocity = Add(p.velocity, u);
            if (obstacles)
                live = TestObstacles(cloud, &p, p0, q, t);
        }
        if (!live) {
            // The last particle was simulated already.
            p = particles[particles.Count() - 1];
            particles.Truncate(particles.Count() - 1);
            continue;
        }
        Widen(boxMin, boxMax, p.position);
    }
}

// Size of the tables baked over particle life and the entries per second that put the last entry
// at the longest lifetime. Both ramps must use it, because drawing looks up colour and size with
// one index.
void IGrCloudGetRampSize(const CIGrCloud* cloud, unsigned* count, float* rate)
{
    float longest = cloud->m_lifetime.min + cloud->m_lifetime.range;
    // A longest life of 2 gives 121 entries at a rate of 60; a life of 10 is cut to 256 entries at
    // 25.5. A life under a sixtieth of a second gives one entry and a rate of 0.
    float entries = std::floor(60 * std::min(longest, 10.0f)) + 1;
    *count = unsigned(std::min(entries, 256.0f));
    *rate = float(*count - 1) / longest;
}

HGrCloud GrCloudCreate(unsigned transformIndex, float particleSize, const GrVec3& force,
                       const GrVec3& gravity, float drag, const GrRange& particleLifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags)
{
    CIGrDynamic* rebirthCloudPtr = nullptr;
    if (rebirthCloud)
        rebirthCloudPtr = static_cast<CIGrDynamic*>(IGrIdFromHandle(
            reinterpret_cast<HandleRec*>(rebirthCloud), HANDLE_KEY_GR_GEOMETRY, DDI_ID_DYNAMIC));
    ASSERT_MSG(rebirthCloudPtr || !rebirthProbability, "rebirthCloudPtr || !rebirthProbability");
    GrRandRange lifetime = GrRandRangeMake(particleLifetime);
    // Lifetimes above zero also keep the division in IGrCloudGetRampSize defined.
    ASSERT_MSG(particleLifetime.min > 0, "particleLifetime.min > 0");
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");

    auto* cloud = new CIGrCloud(transformIndex);
    cloud->m_particleSize = particleSize;
    cloud->m_force = force;
    cloud->m_gravity = gravity;
    cloud->m_drag = drag;
    cloud->m_lifetime = lifetime;
    if (rebirthCloudPtr) {
        float p = std::clamp(rebirthProbability, 0.0f, 1.0f);
        // Stored on a scale of 0 to 32767, so 0.5 becomes 16384.
        cloud->m_rebirthProbability = uint32_t(std::lround(p * 32767));
        rebirthCloudPtr->IncRef();
        cloud->m_rebirthCloud = rebirthCloudPtr;
    }
    // Only quads are drawn turned; the triangle path ignores the rotation flag.
    if (flags & GR_CLOUD_RANDOM_ROTATION)
        flags |= GR_CLOUD_QUAD_GEOMETRY;
    cloud->m_flags = flags;
    return HandleCreate<HGrCloud>(cloud, "HGrCloud", HANDLE_KEY_GR_GEOMETRY);
}

// Returns the index by which the other emitter calls name this emitter. It holds until
// GrCloudStopEmitters clears the list.
unsigned GrCloudAddEmitter(HGrCloud handle, unsigned shape, float period, const GrRange& size,
                           const GrVec3& baseVelocity, const GrRange& inherit,
                           const GrRange& outward, const GrRange& randomSpeed,
                           const GrRange& particleMass)
{
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    // RunEmitter divides by the period and counts births with it.
    ASSERT_MSG(period > 0, "period > 0");
    ASSERT_MSG(particleMass.min > 0, "particleMass.min > 0");
    if (shape >= GR_CLOUD_SHAPES)
        LogMsg(2, "GrCloud: unknown emitter shape %u; its particles are born on its path", shape);
    GrCloudEmitter& emitter = cloud->m_emitters.emplace_back();
    emitter.shape = shape;
    emitter.sinceBirth = period; // the first update gives a birth
    emitter.period = period;
    emitter.size = GrRandRangeMake(size);
    emitter.velocity = baseVelocity;
    emitter.inherit = GrRandRangeMake(inherit);
    emitter.outward = GrRandRangeMake(outward);
    emitter.randomSpeed = GrRandRangeMake(randomSpeed);
    emitter.mass = GrRandRangeMake(particleMass);
    GrMatrixIdentity(&emitter.world);

    const float longest = cloud->m_lifetime.min + cloud->m_lifetime.range;
    unsigned reserve = cloud->m_particleArray.Count();
    for (const GrCloudEmitter& e : cloud->m_emitters) {
        // About how many particles of one emitter live at once: a longest life of 2 and a period
        // of 0.1 give 21. The cap is applied before the conversion, so a tiny period cannot
        // overflow it.
        double perEmitter = std::nearbyint(double(longest) / e.period) + 1;
        reserve += unsigned(std::min(perEmitter, double(CLOUD_RESERVE_PER_EMITTER)));
    }
    cloud->m_particleArray.Reserve(std::min(reserve, GR_CLOUD_MAX_PARTICLES));
    return unsigned(cloud->m_emitters.size() - 1);
}

void GrCloudSetEmitterModel(HGrCloud handle, unsigned emitter, HGrModel model,
                            unsigned submodelCount, const uint32_t* submodel)
{
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    // A null model is allowed and detaches the current one.
    CIGrModel* modelPtr = model ? IGrModelFromHandle(model) : nullptr;
    ASSERT_MSG(!model || modelPtr, "!model || modelPtr");
    ASSERT_MSG(emitter != (unsigned)-1, "emitter != (unsigned)-1");
    ASSERT_MSG(submodelCount && submodel, "submodelCount && submodel");
    // An unknown emitter is ignored before a reference is taken, so none is leaked.
    if (emitter >= cloud->m_emitters.size())
        return;
    GrCloudEmitter& e = cloud->m_emitters[emitter];
    // The new reference is taken before the old one is dropped; setting the same model again could
    // otherwise destroy it in between.
    if (modelPtr)
        modelPtr->IncRef();
    DropEmitterModel(&e);
    e.model = modelPtr;
    e.submodels.assign(submodel, submodel + submodelCount);
}

void GrCloudSetEmitterTransform(HGrCloud handle, unsigned emitter)
{
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (emitter >= cloud->m_emitters.size())
        return;
    GrCloudEmitter& e = cloud->m_emitters[emitter];
    // Copies the top of the world transform stack as it is now, so the caller must have set it up
    // before this call.
    e.world = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    // Until the first update the previous position follows the emitter, so the first births are
    // not strung out from the origin. Afterwards RunEmitter keeps it.
    if (!cloud->m_updated)
        e.previousPosition = GrcloudTranslation(e.world);
}

void GrCloudSetObstacles(HGrCloud handle, unsigned count, const float (*planes)[4],
                         const uint32_t* types, const float* dampings)
{
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    // Each call replaces the whole set, and a count of zero removes all planes. A plane is its
    // normal followed by its distance term, and its front is where n . p + d is above zero.
    cloud->m_obstacles.Truncate(0);
    for (unsigned i = 0; i < count; ++i) {
        if (types[i] >= GR_CLOUD_OBSTACLES) {
            LogMsg(2, "GrCloud: obstacle %u has unknown type %u and is left out", i, types[i]);
            continue;
        }
        cloud->m_obstacles.Push(
            {{planes[i][0], planes[i][1], planes[i][2]}, planes[i][3], types[i], dampings[i]});
    }
}

// Moves the old particles, then runs the enabled emitters, then sets the bounds from the box both
// steps widened. Returns whether any particle is left.
bool GrCloudUpdate(HGrCloud handle, float elapsed, const void*, unsigned enableCount,
                   const uint32_t* enables)
{
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    // Set even when no time has passed, which ends the period in which GrCloudSetEmitterTransform
    // also moves the previous position.
    cloud->m_updated = 1;
    IGrPerfAddCounter(GR_COUNTER_PARTICLES, cloud->m_particleArray.Count());
    if (elapsed == 0)
        return cloud->m_particleArray.Count() != 0;

    // An inverted box, so the first position added sets both corners.
    GrVec3 boxMin = {INFINITY, INFINITY, INFINITY};
    GrVec3 boxMax = {-INFINITY, -INFINITY, -INFINITY};
    if (cloud->m_particleArray.Count())
        boxMin = boxMax = cloud->m_particleArray[0].position;
    // Must come before the emitters: Birth already moves each new particle by its share of the
    // update, and this would move it again.
    IGrCloudSimulate(cloud, 0, elapsed, &boxMin, &boxMax);
    // The caller may pass fewer switches than there are emitters; those without one do not run. A
    // disabled emitter does not gather waiting time either.
    unsigned n = std::min(enableCount, unsigned(cloud->m_emitters.size()));
    for (unsigned i = n; i-- > 0;) {
        if (enables[i])
            RunEmitter(cloud, &cloud->m_emitters[i], elapsed, &boxMin, &boxMax);
    }

    const bool usable = IsUsableBound(boxMin.x) && IsUsableBound(boxMin.y) &&
                        IsUsableBound(boxMin.z) && IsUsableBound(boxMax.x) &&
                        IsUsableBound(boxMax.y) && IsUsableBound(boxMax.z);
    if (usable && cloud->m_particleArray.Count()) {
        // The furthest corner of a particle's triangle lies 1.5 sizes from its centre. With a size
        // ramp m_particleSize holds the largest key, so grown particles fit too.
        const float margin = 1.5f * cloud->m_particleSize;
        IGrDynamicSetBounds(cloud, Sub(boxMin, {margin, margin, margin}),
                            Add(boxMax, {margin, margin, margin}));
    } else {
        GrBoundsClear(&cloud->m_bounds);
    }
    return cloud->m_particleArray.Count() != 0;
}

// Ends births but lets living particles run on. Returns the longest time any of them has left, or
// 0 for an empty cloud, so a caller can tell how long the cloud will still show.
float GrCloudStopEmitters(HGrCloud handle)
{
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    for (GrCloudEmitter& emitter : cloud->m_emitters)
        DropEmitterModel(&emitter);
    cloud->m_emitters.clear();
    float longest = 0;
    for (unsigned i = 0; i < cloud->m_particleArray.Count(); ++i) {
        const GrParticle& p = cloud->m_particleArray[i];
        longest = std::max(longest, p.lifetime - p.age);
    }
    return longest;
}
