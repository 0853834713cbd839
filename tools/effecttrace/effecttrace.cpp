// effecttrace: steps a particle cloud, a lightning effect and a streak with
// the effects' random generator seeded, and prints for every step the
// vertex and index counts each would draw and its bounds.
//
// Usage: effecttrace [--seed N] [--steps N]
//   --seed   seed of the effects' generator (1 by default)
//   --steps  further steps of 1/30 s after the opening ones (3 by default)
//
// Exit code 0, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/gr/effect/greffectint.h"

namespace {

// Runs three effects one after another and prints what each would draw, with no device opened. The
// generator is seeded once, so random numbers taken by an earlier trace can shift the figures of a
// later one. Each trace creates its effect, advances it through a local step lambda that prints
// one line, and closes the handle at the end. Counts and timers are read from the object behind
// the handle.
void PrintBounds(const CIGrDynamic* object)
{
    const GrBounds& b = object->m_bounds;
    if (b.m_sphereRadius == 0) {
        printf(", bounds empty\n");
        return;
    }
    // The box is held as centre and half extents: centre 1 with extent 0.5 prints as 0.5 .. 1.5.
    printf(", bounds (%.3f %.3f %.3f) .. (%.3f %.3f %.3f)\n", b.m_center.x - b.m_boxExtent.x,
           b.m_center.y - b.m_boxExtent.y, b.m_center.z - b.m_boxExtent.z,
           b.m_center.x + b.m_boxExtent.x, b.m_center.y + b.m_boxExtent.y,
           b.m_center.z + b.m_boxExtent.z);
}

// Leaves the line open; PrintBounds ends it on both of its paths.
void PrintCounts(const char* what, unsigned count, const CIGrDynamic* object)
{
    printf("%u %s, %u vertices, %u indices", count, what, object->GetVertexCount(),
           object->GetIndexCount());
    PrintBounds(object);
}

void TraceCloud(unsigned steps)
{
    printf("cloud: quads, lifetime 1.5 .. 2 s, one emitter every 0.1 s moving along x at 3 "
           "units/s, gravity -9.8\n");
    HGrCloud cloud = GrCloudCreate(0, 0.5f, {0, 0, 0}, {0, 0, -9.8f}, 0.1f, {1.5f, 2}, 0, nullptr,
                                   GR_CLOUD_QUAD_GEOMETRY);
    const unsigned emitter = GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_SPHERE, 0.1f, {0, 0.25f},
                                               {0, 0, 4}, {0, 0}, {0, 0}, {0, 1}, {1, 1});
    // The plane z = 0 faces up, below the emitter at height 1, so gravity pulls particles onto it.
    const float plane[1][4] = {{0, 0, 1, 0}};
    const uint32_t type = GR_CLOUD_OBSTACLE_BOUNCE;
    const float damping = 0.5f;
    GrCloudSetObstacles(cloud, 1, plane, &type, &damping);
    CIGrCloud* c = IGrCloudFromHandle(cloud);
    const uint32_t on = 1;
    float x = 0;
    // The emitter's place is handed over through the world transform, which goes back to identity
    // before the update. x advances first: the opening 0.35 s step puts the emitter at 1.05.
    auto step = [&](unsigned n, float t) {
        x += 3 * t;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {x, 0, 1});
        GrCloudSetEmitterTransform(cloud, emitter);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrCloudUpdate(cloud, t, nullptr, 1, &on);
        printf("  step %u (%.3f s): ", n, t);
        PrintCounts("particles", c->m_particleArray.Count(), c);
    };
    // One long step spans three whole 0.1 s intervals, and the ages printed next show how births
    // are spread inside it.
    step(1, 0.35f);
    printf("  ages:");
    for (unsigned i = 0; i < c->m_particleArray.Count(); ++i)
        printf(" %.2f", c->m_particleArray[i].age);
    printf("\n");
    for (unsigned i = 0; i < steps; ++i)
        step(2 + i, 1 / 30.0f);
    // Ten seconds outlasts the longest lifetime of 2 s. With 3 further steps, those are numbered 2
    // to 4 and this one 5.
    step(2 + steps, 10);
    printf("  longest remaining life when stopped: %.3f s\n", GrCloudStopEmitters(cloud));
    HandleClose(cloud);
}

void TraceLightning(unsigned steps)
{
    printf("lightning: 1 segment, bolts live 0.3 s, one source every 0.2 s at two targets\n");
    HGrLightning lightning =
        GrLightningCreate(0, {0.3f, 0.3f}, 10, 1, 1, 2, 0.25f, 0.2f, GR_LIGHTNING_PHASE);
    GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_SPHERE, {0, 0.5f}, {-2, 0, 5});
    GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_CIRCLE, {1, 1}, {2, 0, 5});
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_HEMISPHERE, 0.2f, {0, 0.25f}, {0, 0, 0},
                         0x3);
    CIGrLightning* l = IGrLightningFromHandle(lightning);
    // Overwrites the timer so that the first step starts from a known 0.1 s.
    l->m_sources[0].timer = 0.1f;
    auto step = [&](unsigned n, float t) {
        GrLightningUpdate(lightning, t, 1, 3);
        printf("  step %u (%.3f s): ", n, t);
        PrintCounts("bolts", l->m_bolts.Count(), l);
    };
    step(1, 0.5f);
    printf("  source timer %.3f s\n", l->m_sources[0].timer);
    for (unsigned i = 0; i < steps; ++i)
        step(2 + i, 1 / 30.0f);
    // Both closing steps are longer than the 0.3 s a bolt lives.
    step(2 + steps, 5);
    step(3 + steps, 1);
    HandleClose(lightning);
}

void TraceStreak(unsigned steps)
{
    printf("streak: life 1 s, a drop every 0.25 s, edges moving along x at 10 units/s\n");
    HGrStreak streak = GrStreakCreate(0);
    const unsigned emitter = GrStreakAddEmitter(streak, 1, 0.25f, 1, 0);
    CIGrStreak* s = IGrStreakFromHandle(streak);
    printf("  ring of %zu drops\n", s->m_emitters[emitter].ring.size());
    float x = 0;
    auto step = [&](unsigned n, float t) {
        x += 10 * t;
        GrStreakUpdateEmitter(streak, emitter, t, {x, 0, 0}, {0, 0, 0}, {x, 0, 1}, {0, 0, 0});
        // Bounds are updated by a separate call, which has to come before the print that reads
        // them.
        GrStreakUpdateBounds(streak);
        printf("  step %u (%.3f s): ", n, t);
        PrintCounts("drops", s->m_totalSegments, s);
    };
    step(1, 0.1f);
    // Starts the next step from a known timer; its 0.6 s holds two whole 0.25 s drop intervals.
    s->m_emitters[emitter].dropTimer = 0;
    step(2, 0.6f);
    for (unsigned i = 0; i < steps; ++i)
        step(3 + i, 1 / 30.0f);
    // Twice the 1 s life, so drops laid earlier have run out.
    step(3 + steps, 2);
    HandleClose(streak);
}

} // namespace

int main(int argc, char** argv)
{
    unsigned seed = 1;
    unsigned steps = 3;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value fails this test and ends in the usage message.
        // Base 0 also accepts hexadecimal, so 0x10 is 16.
        if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
            seed = unsigned(strtoul(argv[++i], nullptr, 0));
        } else if (!strcmp(argv[i], "--steps") && i + 1 < argc) {
            steps = unsigned(strtoul(argv[++i], nullptr, 0));
            // A negative count is caught here too: -1 wraps to the largest unsigned value.
            if (steps > 1000) {
                fprintf(stderr, "effecttrace: at most 1000 steps\n");
                return 2;
            }
        } else {
            fprintf(stderr, "usage: effecttrace [--seed N] [--steps N]\n");
            return 2;
        }
    }
    Rand15Seed(seed);
    TraceCloud(steps);
    TraceLightning(steps);
    TraceStreak(steps);
    return 0;
}
