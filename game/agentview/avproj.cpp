// Projectiles: the arc is solved once at launch over the terrain's profile
// between the ends, then the model follows it until the flight time is up.
#include "game/agentview/avproj.h"

#include "base/rtl/rtllog.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/agentview/avsound.h"

#include <cmath>
#include <cstring>

namespace {

// Flies missile models along parabolas. AvProjCreate samples the terrain, has AvProjSolveArc fit
// the curve and puts the record on the flying list. AvProjUpdateAll then works out each position
// from the elapsed time alone, so the step size does not bend the path. A landed missile's record
// waits on the free list for the next launch until AvProjShutdown deletes it. The sample and draw
// lists are shared scratch, so calls must not overlap.
const float PROJ_DEFAULT_AXIS = 0.57735f;
const uint32_t PROJ_LOAD_FLAGS = 0x2;
const uint32_t PROJ_PLAY_FLAGS = 6;
const uint32_t PROJ_IMPACT_EVENT = 0;

struct AvProjModule
{
    LIST_DECLARE(AvProj, m_link) flying;
    LIST_DECLARE(AvProj, m_link) free;
    TArray<CVec3> samples;
    TArray<HGrModel> drawn;
};

AvProjModule s_proj;

bool ProjFinite3(const float p[3])
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The vector must not be zero, as its length is the divisor.
void ProjNormalize(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (unsigned i = 0; i < 3; ++i)
        v[i] /= length;
}

// Places the model at the arc's point with its nose along the flight.
void ProjOrient(const AvProj* p, const float point[3])
{
    float forward[3];
    AvProjArcVelocity(p->arc, p->elapsed, forward);
    if (forward[0] == 0.0f && forward[1] == 0.0f && forward[2] == 0.0f) {
        LogMsg(2, "Projectile forward: (%g,%g,%g)", double(forward[0]), double(forward[1]),
               double(forward[2]));
        forward[0] = forward[1] = forward[2] = PROJ_DEFAULT_AXIS;
    } else {
        ProjNormalize(forward);
    }
    // The world's up (z pointing down) made perpendicular to the nose; the
    // missile tilts along its arc.
    float up[3] = {forward[0] * forward[2], forward[1] * forward[2],
                   -(forward[0] * forward[0] + forward[1] * forward[1])};
    // For a level nose (1, 0, 0) this is (0, 0, -1), straight up. A vertical nose would give a
    // zero vector; AvProjSolveArc rules that out by refusing arcs with no horizontal speed.
    ProjNormalize(up);
    ASSERT_MSG(ProjFinite3(forward), "(float)fabs(forward.x) < (float)HUGE_VAL");
    ASSERT_MSG(ProjFinite3(up), "(float)fabs(up.x) < (float)HUGE_VAL");
    ModelSetPositionUp(p->model, point, forward, up);
}

void ProjRetire(AvProj* p)
{
    // Both lists run through m_link, so a record is on one of them at a time.
    s_proj.free.LinkTail(p);
    HandleClose(p->model);
    p->model = nullptr;
}

} // namespace

bool AvProjSolveArc(const CVec3* samples, unsigned count, const float start[3], const float end[3],
                    float seconds, AvProjArc* out)
{
    if (count < 2)
        return false;
    const float T = seconds;
    auto distance = [start](const CVec3& p) {
        return std::sqrt((p.x - start[0]) * (p.x - start[0]) + (p.y - start[1]) * (p.y - start[1]));
    };
    // z points down, so the smaller value is the higher one: the arc ends at the target or on the
    // ground there, whichever is higher.
    const float h = std::fmin(samples[count - 1].z - start[2], end[2] - start[2]);
    const float c = distance(samples[count - 1]) / T;
    if (c == 0.0f)
        return false;
    float g = PROJ_CURVATURE;
    // Makes the height at T come out as h. With T = 1 and h = 0, vz is -720, and halfway the
    // missile is at -360 + 180 = -180, which is 180 units above the start.
    float vz = h / T - T * g;
    if (T > PROJ_TERRAIN_SECONDS) {
        for (unsigned i = 1; i + 1 < count; ++i) {
            const float e = distance(samples[i]);
            const float d = samples[i].z - start[2];
            const float t = e / c;
            // An arc value greater than the ground's means the missile would be below ground at
            // this sample.
            if (!(t * (g * t + vz) > d))
                continue;
            const float denominator = (e - c * T) * (e * T);
            if (denominator == 0.0f)
                continue;
            // The curvature whose arc passes through both this sample and the end. With c = 1000,
            // T = 1, h = 0 and a ridge of d = -200 at e = 500, g becomes 800 and vz -800, giving
            // -400 + 200 = -200 at the ridge. More curvature lifts the arc everywhere between its
            // ends, so samples already cleared stay clear.
            g = std::fmin(c * (T * c * d - e * h) / denominator, PROJ_CURVATURE_MAX);
            vz = h / T - T * g;
        }
    }
    const float heading = std::atan2(end[1] - start[1], end[0] - start[0]);
    out->velocity[0] = c * std::cos(heading);
    out->velocity[1] = c * std::sin(heading);
    out->vz = vz;
    out->curvature = g;
    if (out->velocity[0] == 0.0f && out->velocity[1] == 0.0f)
        return false;
    return std::fabs(g) <= PROJ_CURVATURE_MAX && std::fabs(vz) <= PROJ_VERTICAL_SPEED_MAX;
}

void AvProjArcPoint(const AvProjArc& arc, const float start[3], float t, float out[3])
{
    out[0] = start[0] + arc.velocity[0] * t;
    out[1] = start[1] + arc.velocity[1] * t;
    out[2] = start[2] + arc.vz * t + arc.curvature * t * t;
}

void AvProjArcVelocity(const AvProjArc& arc, float t, float out[3])
{
    out[0] = arc.velocity[0];
    out[1] = arc.velocity[1];
    out[2] = arc.vz + 2.0f * arc.curvature * t;
}

AvProj* AvProjCreate(const char16_t* fileName, const float from[3], const float to[3],
                     float seconds)
{
    if (seconds == 0.0f)
        return nullptr;
    // The flight time comes from the server: a time that is not one would
    // keep the missile flying for ever.
    if (!std::isfinite(seconds) || seconds < 0.0f || seconds >= PROJ_SECONDS_MAX) {
        LOG_AT(2, "Projectile with a flight time of %g seconds refused", double(seconds));
        return nullptr;
    }
    if (!ModelPreload(fileName))
        return nullptr;
    if (!ProjFinite3(from) || !ProjFinite3(to))
        return nullptr;
    const float dx = to[0] - from[0], dy = to[1] - from[1];
    const float d2 = dx * dx + dy * dy;
    if (d2 > PROJ_DISTANCE_MAX * PROJ_DISTANCE_MAX || d2 < PROJ_DISTANCE_MIN * PROJ_DISTANCE_MIN)
        return nullptr;
    // A reused record still holds its last flight, so each field is set again below.
    AvProj* p = s_proj.free.Head();
    if (p)
        p->m_link.Unlink();
    else
        p = new AvProj{};
    p->model = ModelLoad(fileName, from, PROJ_LOAD_FLAGS, nullptr);
    std::memcpy(p->start, from, sizeof(p->start));
    std::memcpy(p->end, to, sizeof(p->end));
    p->duration = seconds;
    p->elapsed = 0.0f;
    p->streakClass = 0;
    s_proj.samples.SetCount(0);
    const bool solved = MapIsCreated() && MapHasTerrain() &&
                        MapQueryTerrainLine({from[0], from[1]}, {to[0], to[1]}, &s_proj.samples) &&
                        AvProjSolveArc(s_proj.samples.Ptr(), s_proj.samples.Count(), p->start,
                                       p->end, seconds, &p->arc);
    // The model is already loaded here, so failure goes through ProjRetire, which closes it and
    // keeps the record for reuse.
    if (!solved) {
        ProjRetire(p);
        return nullptr;
    }
    ModelPlaySequence(p->model, PROJ_SEQUENCE, PROJ_PLAY_FLAGS);
    s_proj.flying.LinkTail(p);
    return p;
}

void AvProjSetStreakClass(AvProj* proj, uint32_t streakClass)
{
    ASSERT_MSG(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
    proj->streakClass = streakClass;
}

void AvProjUpdateAll(float seconds, TArray<HGrModel>* out)
{
    for (AvProj* p = s_proj.flying.Head(); p;) {
        // Read before ProjRetire can move the record to the free list, from where the walk would
        // leave the flying one.
        AvProj* next = s_proj.flying.Next(p);
        const bool first = p->elapsed == 0.0f;
        p->elapsed += seconds;
        float point[3];
        if (p->elapsed > p->duration) {
            // The impact sounds at the arc's end, not where this step overshot to. With a duration
            // of 2 and a step reaching 3.5, the landing is 1.5 late and stays silent.
            if (p->elapsed - p->duration < PROJ_LATE_IMPACT) {
                AvProjArcPoint(p->arc, p->start, p->duration, point);
                AvSoundPlayModelEvent(p->model, PROJ_IMPACT_EVENT, point, false);
            }
            ProjRetire(p);
        } else {
            AvProjArcPoint(p->arc, p->start, p->elapsed, point);
            ProjOrient(p, point);
            // The list's models are the caller's references.
            s_proj.drawn.SetCount(0);
            ModelRender(p->model, seconds, &s_proj.drawn, 0);
            for (unsigned i = 0; i < s_proj.drawn.Count(); ++i)
                out->Push(reinterpret_cast<HGrModel>(
                    HandleDuplicate(reinterpret_cast<HandleRec*>(s_proj.drawn[i]))));
            // The streak lasts for the rest of the flight: 1.4 seconds for a flight of 1.5 after a
            // first step of 0.1.
            if (first && p->streakClass)
                AvStreakCreate(p->streakClass, p->model, std::fmax(p->duration - p->elapsed, 0.0f),
                               STREAK_FLAG_NO_HANDLE);
        }
        p = next;
    }
}

void AvProjShutdown()
{
    // Flying missiles go first, since ProjRetire only moves their records to the free list, which
    // the second loop deletes.
    while (AvProj* p = s_proj.flying.Head())
        ProjRetire(p);
    while (AvProj* p = s_proj.free.Head()) {
        p->m_link.Unlink();
        delete p;
    }
    s_proj.samples.Clear();
    s_proj.drawn.Clear();
}

unsigned AvProjCount()
{
    unsigned n = 0;
    for (AvProj* p = s_proj.flying.Head(); p; p = s_proj.flying.Next(p))
        ++n;
    return n;
}

const AvProj* AvProjGet(unsigned index)
{
    // Counts the index down along the list; an index past the last missile gives null.
    for (AvProj* p = s_proj.flying.Head(); p; p = s_proj.flying.Next(p))
        if (!index--)
            return p;
    return nullptr;
}
