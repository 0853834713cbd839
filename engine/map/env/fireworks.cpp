/*
 * Simulates fireworks as particles and draws them as quads facing the camera. Timers in
 * FireworksUpdate start flashes and rockets, which put particles into the rows through
 * CFireworks::Add; the update then writes the rows into dynamic vertex and index sets. The bursts
 * share one directional light: a particle claims it in Add, drives it while it lives and frees it
 * when it dies. Within an update, particles age before the fireworks run, so particles added in
 * that update are first drawn at age 0.
 */
#include "engine/map/env/fireworks.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/map/env/envlight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const float FW_PI = 3.14159265f;
const uint32_t FW_FVF = 265;
const uint8_t s_black[4] = {0, 0, 0, 255};
// The two ends of the launch delay for each kind, in the units of the elapsed time;
// FireworksUpdate mixes them with random factors.
const float s_bounds[FIREWORK_KINDS][2] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};
const uint32_t s_sparks[2][6] = {
    {0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF, 0xFFEE4500, 0xFFC82900, 0xFFF79E00},
    {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F, 0xFF298906, 0xFF2CB983, 0xFFA36990}};

// The layout written straight into the locked vertices, so it has to stay in step with FW_FVF, the
// format the sets are created with.
struct Vertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Picks a point on a cylinder around the origin: the horizontal distance is the full
// FIREWORK_SKY_DISTANCE whatever the height. Up is negative z, and b runs from 11.25 to 72
// degrees, so the height lies between about 2738 and 13349.
void SkyPoint(float out[3])
{
    const float a = RandGetFloatRange(-FW_PI, 0);
    const float b = RandGetFloatRange(FW_PI / 16, 2 * FW_PI / 5);
    out[0] = FIREWORK_SKY_DISTANCE * std::cos(a);
    out[1] = FIREWORK_SKY_DISTANCE * std::sin(a);
    out[2] = -FIREWORK_SKY_DISTANCE * std::sin(b);
}

void RandomDirection(float out[3])
{
    float len2 = 0;
    for (unsigned i = 0; i < 3; ++i) {
        // Maps a rand() value of 0 to 32767 onto -1 to 1.
        out[i] = std::rand() * 2.0f / 32767 - 1;
        len2 += out[i] * out[i];
    }
    // A vector shorter than 0.1 is replaced by straight up, which also keeps the division below
    // away from zero.
    if (len2 < 0.01f) {
        out[0] = out[1] = 0;
        out[2] = -1;
        len2 = 1;
    }
    const float len = std::sqrt(len2);
    for (unsigned i = 0; i < 3; ++i)
        out[i] /= len;
}

// Reorders a colour with alpha in its high byte into blue, green, red bytes for the lights. Its
// own alpha is dropped: 0x30FFFFFF gives 255 four times.
void FireworksColor4(uint32_t argb, uint8_t out[4])
{
    out[0] = uint8_t(argb);
    out[1] = uint8_t(argb >> 8);
    out[2] = uint8_t(argb >> 16);
    out[3] = 255;
}

// Does all its work in the first update and returns false, so it is deleted at once while its
// growing white particle lives on in row 0.
class CFlash : public CFirework
{
  public:
    bool Update(CFireworks* owner, float) override
    {
        float at[3];
        SkyPoint(at);
        owner->Add(0, at, 0.6f, 250, 5000, 0xFFFFFFFF, 0.1f, 0, true);
        return false;
    }
};

// Climbs in a straight line from height 0 to a sky point directly above, leaving trail particles
// in row 2, and ends in a ring or sphere burst.
class CRocket : public CFirework
{
  public:
    explicit CRocket(bool ring) : m_ring(ring)
    {
        SkyPoint(m_end);
        m_start[0] = m_end[0];
        m_start[1] = m_end[1];
        m_start[2] = 0;
    }

    bool Update(CFireworks* owner, float elapsed) override
    {
        m_age += elapsed;
        // Capped at 1, so a long frame cannot carry the rocket past its end point.
        const float t = std::min(1.0f, m_age / FIREWORK_FLIGHT);
        float at[3];
        for (unsigned i = 0; i < 3; ++i)
            at[i] = m_start[i] + (m_end[i] - m_start[i]) * t;
        m_trail += elapsed;
        // Adds at most one trail particle per update and drops the remainder. With steps of 0.016
        // the limit of 0.025 is passed on every second update.
        if (m_trail > 1.0f / 40) {
            m_trail = 0;
            owner->Add(2, at, 2.0f, 100, 2000, 0x30FFFFFF, 0.1f, 0.4f, false);
        }
        if (m_age > FIREWORK_FLIGHT) {
            if (m_ring)
                owner->RingBurst(m_end);
            else
                owner->SphereBurst(m_end);
        }
        return m_age < FIREWORK_FLIGHT;
    }

  private:
    bool m_ring;
    float m_start[3];
    float m_end[3];
    float m_age = 0;
    float m_trail = 0;
};

} // namespace

// Kept by the base constructor and destructor for the whole process, so the limit in
// FireworksUpdate spans all CFireworks objects together.
unsigned CFirework::s_live = 0;

CFirework::CFirework()
{
    ++s_live;
}

CFirework::~CFirework()
{
    --s_live;
}

// The caller owns the result. Kinds above 1 all give a sphere rocket.
CFirework* FireworkCreate(unsigned kind)
{
    if (kind == 0)
        return new CFlash;
    return new CRocket(kind == 1);
}

// Rises linearly to 1, holds, then falls linearly to 0 at the end of life. With fadeIn 0.1 and
// hold 0.3, a life of 0.05 gives 0.5, 0.2 gives 1, and 0.7 gives 1 - 0.3 / 0.6 = 0.5.
float FireworkAlphaFactor(float life, float fadeIn, float hold)
{
    if (fadeIn != 0 && life < fadeIn)
        return life / fadeIn;
    const float e = fadeIn + hold;
    if (life < e)
        return 1;
    // When fade-in and hold fill the whole life there is no span left to divide by, so the factor
    // drops straight to 0.
    return e < 1 ? 1 - (life - e) / (1 - e) : 0;
}

// The result points into the row's array; the bursts set its velocity at once, before they add the
// next particle. Velocity, acceleration and age start at zero.
FireworkParticle* CFireworks::Add(unsigned row, const float position[3], float lifetime,
                                  float startSize, float endSize, uint32_t color, float fadeIn,
                                  float hold, bool lightRequest)
{
    FireworkParticle* p = m_rows[row].New();
    *p = FireworkParticle{};
    for (unsigned i = 0; i < 3; ++i)
        p->position[i] = position[i];
    p->lifetime = lifetime;
    p->startSize = startSize;
    p->endSize = endSize;
    p->color = color;
    p->fadeIn = fadeIn;
    p->hold = hold;
    // The first request wins. Later ones still get their particle, but without the light, until
    // FireworksUpdate removes the holder.
    if (lightRequest && !m_lightInUse) {
        m_lightInUse = true;
        p->light = 1;
    }
    return p;
}

uint32_t CFireworks::SparkColor() const
{
    return s_sparks[m_mode ? 1 : 0][std::rand() % 6];
}

// Sends 59 sparks outwards in the plane at right angles to a random axis d0, all at one speed, so
// they form a widening ring. The same random number sets speed and flash size: 0.5 gives 1850 and
// 5750.
void CFireworks::RingBurst(const float at[3])
{
    const float r = RandGetFloat();
    const float speed = 1200 + (2500 - 1200) * r;
    float d0[3];
    RandomDirection(d0);
    Add(0, at, 0.6f, 250, 5000 * (0.8f + 0.7f * r), 0xFFFFFFFF, RandGetFloatRange(0.05f, 0.15f),
        RandGetFloatRange(0, 0.6f), false);
    const uint32_t color = SparkColor();
    for (unsigned i = 0; i < 60; ++i) {
        // The last particle has no size and no velocity: it is never seen, but it carries the
        // light at the burst's centre for its lifetime.
        if (i == 59) {
            Add(0, at, 2.0f, 0, 0, color, 0.1f, 0.3f, true);
            break;
        }
        float c[3];
        RandomDirection(c);
        float dot = c[0] * d0[0] + c[1] * d0[1] + c[2] * d0[2];
        // A direction within about 18 degrees of the axis leaves little after the projection
        // below, so it is drawn again, once.
        if (dot >= 0.95f) {
            RandomDirection(c);
            dot = c[0] * d0[0] + c[1] * d0[1] + c[2] * d0[2];
        }
        float v[3], len2 = 0;
        for (unsigned k = 0; k < 3; ++k) {
            // Taking away the part along the unit axis leaves the part in the ring's plane, which
            // is then scaled to the common speed.
            v[k] = c[k] - dot * d0[k];
            len2 += v[k] * v[k];
        }
        const float len = std::sqrt(len2);
        FireworkParticle* p = Add(0, at, 2.0f, 100, 500, color, 0.1f, 0.3f, false);
        for (unsigned k = 0; k < 3; ++k)
            p->velocity[k] = len > 0 ? v[k] / len * speed : 0;
    }
}

// Sends 99 sparks out along random unit vectors at speed 2000 without acceleration, so at any
// moment they lie on one sphere: radius 1000 at age 0.5. The hundredth particle is an unseen light
// carrier as in RingBurst.
void CFireworks::SphereBurst(const float at[3])
{
    const uint32_t color = SparkColor();
    for (unsigned i = 0; i < 100; ++i) {
        if (i == 99) {
            Add(1, at, 2.0f, 0, 0, color, 0.1f, 0.3f, true);
            break;
        }
        float d[3];
        RandomDirection(d);
        FireworkParticle* p = Add(1, at, 2.0f, 100, 1000, color, 0.1f, 0.3f, false);
        for (unsigned k = 0; k < 3; ++k)
            p->velocity[k] = d[k] * 2000;
    }
}

CFireworks* FireworksCreate(const char16_t* const particles[FIREWORK_ROWS], const char16_t* sound,
                            unsigned mode)
{
    CFireworks* f = new CFireworks;
    f->m_mode = mode;
    HGrGeoset geosets[FIREWORK_ROWS];
    for (unsigned row = 0; row < FIREWORK_ROWS; ++row) {
        f->m_sets[row] = GrDynasetCreate(FW_FVF, 0);
        geosets[row] = IGrGeometryHandle(f->m_sets[row]);
        HGrTexture texture =
            particles && particles[row] ? GrTextureCreateFromFile(particles[row], 0) : nullptr;
        // Row 2, the rocket trails, gets its own texture operation and its own last material
        // argument below.
        const unsigned op = row == 2 ? 7 : 4;
        const uint32_t word = 0x1E2;
        f->m_materials[row] = GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, 0x1C0,
                                               row == 2 ? 9 : 10);
        HandleCloseSafe(texture);
    }
    f->m_model = GrModelCreate(FIREWORK_ROWS, geosets, f->m_materials, nullptr, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (f->m_model)
        GrModelSetTransform(f->m_model, 0);
    // Starts black with zero intensity, so it adds nothing until a particle claims it.
    f->m_light = GrLightCreate(GR_LIGHT_DIRECTIONAL, s_black, 0);
    if (f->m_light)
        GrLightSetDirection(f->m_light, GrVec3{0, 0, 1}, true);
    if (sound && *sound)
        f->m_sound = SndPlay(sound, 1);
    return f;
}

void FireworksUpdate(CFireworks* f, float elapsed, const float[3], const float v[3])
{
    for (unsigned kind = 0; kind < FIREWORK_KINDS; ++kind) {
        f->m_timers[kind] -= elapsed;
        if (f->m_timers[kind] > 0)
            continue;
        const float a = s_bounds[kind][0], b = s_bounds[kind][1];
        const float r0 = RandGetFloat();
        // Restarts the timer even when the firework is dropped below. For kind 0, random values
        // 0.5 and 0.25 give 0.5 * (5 - 4 * 0.25) = 2. The timers begin at zero, so the first
        // update launches one of each kind.
        f->m_timers[kind] = r0 * (a + (b - a) * RandGetFloat());
        CFirework* firework = FireworkCreate(kind);
        // s_live already counts the new firework; when that brings it to FIREWORK_MAX_LIVE, the
        // new one is deleted again.
        if (CFirework::s_live < FIREWORK_MAX_LIVE) {
            firework->m_next = f->m_live;
            f->m_live = firework;
        } else {
            delete firework;
        }
    }

    // Builds the quad axes from the view: right is horizontal, up is the cross product of view and
    // right. A view of (1, 0, 0) gives right (0, -1, 0) and up (0, 0, -1). A vertical view has no
    // horizontal part, so it falls back to the x axis.
    GrVec3 right = {v[1], -v[0], 0};
    float len = std::sqrt(right.x * right.x + right.y * right.y);
    right = len > 1e-6f ? GrVec3{right.x / len, right.y / len, 0} : GrVec3{1, 0, 0};
    GrVec3 up = {v[1] * right.z - v[2] * right.y, v[2] * right.x - v[0] * right.z,
                 v[0] * right.y - v[1] * right.x};
    // Halved because the corners lie at plus and minus one axis: size 100 then gives a quad 100
    // wide.
    right = {right.x * 0.5f, right.y * 0.5f, right.z * 0.5f};
    up = {up.x * 0.5f, up.y * 0.5f, up.z * 0.5f};

    GrVec3 lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    for (auto& row : f->m_rows) {
        // Runs backwards because a dead particle is overwritten by the row's last one, which this
        // loop has already aged and moved.
        for (unsigned i = row.Count(); i-- > 0;) {
            FireworkParticle& p = row[i];
            p.age += elapsed;
            if (p.age > p.lifetime) {
                if (p.light) {
                    if (f->m_light)
                        GrLightSetColor(f->m_light, s_black, 0);
                    f->m_lightIntensity = 0;
                    f->m_lightInUse = false;
                }
                p = row[row.Count() - 1];
                row.Truncate(row.Count() - 1);
                continue;
            }
            for (unsigned k = 0; k < 3; ++k) {
                const float h = elapsed * p.acceleration[k];
                // The half step of acceleration makes the move exact for constant acceleration,
                // whatever the frame length. It has to use the velocity from before the step.
                p.position[k] += elapsed * (p.velocity[k] + 0.5f * h);
                p.velocity[k] += h;
            }
            lo = {std::min(lo.x, p.position[0]), std::min(lo.y, p.position[1]),
                  std::min(lo.z, p.position[2])};
            hi = {std::max(hi.x, p.position[0]), std::max(hi.y, p.position[1]),
                  std::max(hi.z, p.position[2])};
        }
    }

    // Walks the links rather than the nodes, so the head and a middle node are unlinked in the
    // same way.
    CFirework** link = &f->m_live;
    while (*link) {
        CFirework* firework = *link;
        if (firework->Update(f, elapsed)) {
            link = &firework->m_next;
        } else {
            *link = firework->m_next;
            delete firework;
        }
    }

    // With no particle left after ageing, the bounds are still inverted infinities; they collapse
    // to the origin.
    if (lo.x > hi.x)
        lo = hi = GrVec3{0, 0, 0};
    for (unsigned r = 0; r < FIREWORK_ROWS; ++r) {
        TArray<FireworkParticle>& row = f->m_rows[r];
        const unsigned count = row.Count();
        if (!f->m_sets[r])
            continue;
        Vertex* vertices = count ? static_cast<Vertex*>(GrDynasetLockVertices(f->m_sets[r], 4 * count)) : nullptr;
        uint16_t* indices = count ? GrDynasetLockIndices(f->m_sets[r], 6 * count) : nullptr;
        for (unsigned i = 0; i < count && vertices && indices; ++i) {
            const FireworkParticle& p = row[i];
            const float life = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
            const float n = p.startSize + life * (p.endSize - p.startSize);
            const float j = FireworkAlphaFactor(life, p.fadeIn, p.hold);
            // Scales the colour's own alpha in whole numbers: 0x30 is 48, and with a factor of 0.5
            // this gives 48 * 127 / 255 = 23.
            const uint32_t alpha = (p.color >> 24) * uint32_t(std::floor(j * 255)) / 255;
            const uint32_t color = alpha << 24 | (p.color & 0xFFFFFF);
            const float sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
            const float tu[4] = {0, 1, 1, 0}, tv[4] = {0, 0, 1, 1};
            for (unsigned c = 0; c < 4; ++c)
                vertices[4 * i + c] = {
                    p.position[0] + n * (sx[c] * right.x + sy[c] * up.x),
                    p.position[1] + n * (sx[c] * right.y + sy[c] * up.y),
                    p.position[2] + n * (sx[c] * right.z + sy[c] * up.z), color, tu[c], tv[c]};
            // Four vertices per particle and 16-bit indices put the limit at 16384 particles per
            // row. The two triangles share the edge from corner 1 to corner 3.
            const uint16_t o = uint16_t(4 * i);
            const uint16_t quad[6] = {o, uint16_t(o + 1), uint16_t(o + 3), uint16_t(o + 3),
                                      uint16_t(o + 1), uint16_t(o + 2)};
            std::copy(quad, quad + 6, indices + 6 * i);
            if (p.light) {
                // The light shines from the particle towards the origin, and its intensity follows
                // the particle's fade, up to 2.
                GrVec3 d = {-p.position[0], -p.position[1], -p.position[2]};
                const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                if (l > 0)
                    d = {d.x / l, d.y / l, d.z / l};
                uint8_t c4[4];
                FireworksColor4(p.color, c4);
                f->m_lightIntensity = 2.0f * j;
                if (f->m_light) {
                    GrLightSetDirection(f->m_light, d, true);
                    GrLightSetColor(f->m_light, c4, f->m_lightIntensity);
                }
            }
        }
        if (indices)
            GrDynasetUnlockIndices(f->m_sets[r]);
        if (vertices)
            GrDynasetUnlockVertices(f->m_sets[r], lo, hi);
    }
}

void FireworksCollectRenderModels(CFireworks* f, TArray<HGrModel>* models)
{
    if (f->m_model)
        models->Push(f->m_model);
}

// Counts this object's list only, unlike the process-wide s_live.
unsigned FireworksLiveCount(const CFireworks* f)
{
    unsigned n = 0;
    for (const CFirework* w = f->m_live; w; w = w->m_next)
        ++n;
    return n;
}

// Accepts null. Deleting the remaining fireworks also lowers s_live, which would otherwise keep
// using up the shared limit.
void FireworksDestroy(CFireworks* f)
{
    if (!f)
        return;
    while (CFirework* w = f->m_live) {
        f->m_live = w->m_next;
        delete w;
    }
    EnvClose(&f->m_light);
    EnvClose(&f->m_model);
    for (unsigned r = 0; r < FIREWORK_ROWS; ++r) {
        EnvClose(&f->m_sets[r]);
        EnvClose(&f->m_materials[r]);
        f->m_rows[r].Clear();
    }
    if (f->m_sound) {
        SndStop(f->m_sound, 0);
        EnvClose(&f->m_sound);
    }
    delete f;
}
