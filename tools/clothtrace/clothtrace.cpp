// clothtrace: steps a cloth hanging from a moving frame and prints, per
// update, whether a step ran, the accumulator and the drawing's
// interpolation factor, the vertex and index counts a draw would take and
// the cloth's bounds (in the frame's space).
//
// Usage: clothtrace [--width N] [--height N] [--updates N] [--dt S]
//                   [--double-sided] [--jump UPDATE] [--check]
//   --width, --height  the sheet's vertices (2 to 100 each; 10 x 10)
//   --updates          updates to run (1 to 10000; 12)
//   --dt               seconds per update (0.01)
//   --double-sided     a back side with reversed normals
//   --jump             at that update the frame moves 41 units at once
//   --check            also checks the fixed step against its worked example:
//                      four updates of 0.01 s step on the 1st and 4th, leave
//                      0.0233, 0.0133, 0.0033 and 0.0267 and draw at t = 0.3,
//                      0.6, 0.9 and 0.2; a 10 x 10 double-sided sheet of 30
//                      indices draws 200 vertices and 60 indices
//
// Exit code 0 (checks held), 1 (a check failed), 2 (bad arguments).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gr/cloth/clothint.h"

namespace {

struct Options
{
    unsigned width = 10, height = 10, updates = 12;
    float dt = 0.01f;
    bool doubleSided = false, check = false;
    int jump = -1;
};

bool ParseUnsigned(const char* text, unsigned lo, unsigned hi, unsigned* out)
{
    char* end = nullptr;
    const unsigned long v = strtoul(text, &end, 10);
    if (!*text || *end || v < lo || v > hi)
        return false;
    *out = unsigned(v);
    return true;
}

bool Parse(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned n = 0;
        if (!strcmp(a, "--double-sided")) {
            o->doubleSided = true;
        } else if (!strcmp(a, "--check")) {
            o->check = true;
        } else if (v && !strcmp(a, "--width") && ParseUnsigned(v, 2, 100, &o->width)) {
            ++i;
        } else if (v && !strcmp(a, "--height") && ParseUnsigned(v, 2, 100, &o->height)) {
            ++i;
        } else if (v && !strcmp(a, "--updates") && ParseUnsigned(v, 1, 10000, &o->updates)) {
            ++i;
        } else if (v && !strcmp(a, "--jump") && ParseUnsigned(v, 0, 10000, &n)) {
            o->jump = int(n);
            ++i;
        } else if (v && !strcmp(a, "--dt")) {
            char* end = nullptr;
            o->dt = strtof(v, &end);
            if (*end || !(o->dt > 0.0f) || o->dt > 10.0f)
                return false;
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// A sheet in the x-z plane hanging from its locked top row.
HGrCloth MakeSheet(unsigned w, unsigned h, unsigned indexLimit, bool doubleSided)
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (unsigned r = 0; r < h; ++r)
        for (unsigned c = 0; c < w; ++c)
            vertices.insert(vertices.end(), {float(c), 0.0f, -float(r), float(c), float(r)});
    for (unsigned r = 0; r + 1 < h; ++r) {
        for (unsigned c = 0; c + 1 < w; ++c) {
            const uint16_t a = uint16_t(r * w + c), d = uint16_t(a + w);
            indices.insert(indices.end(),
                           {a, d, uint16_t(a + 1), uint16_t(a + 1), d, uint16_t(d + 1)});
        }
    }
    if (indexLimit && indices.size() > indexLimit)
        indices.resize(indexLimit);
    HGrCloth cloth = GrClothCreate(
        1, w * h, vertices.data(), unsigned(indices.size()), indices.data(), w, nullptr, 1, nullptr,
        0, nullptr, doubleSided ? GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE : GR_CLOTH_NORMALIZE);
    std::vector<uint16_t> pairs;
    std::vector<float> rest;
    for (unsigned r = 0; r < h; ++r) {
        for (unsigned c = 0; c < w; ++c) {
            const uint16_t a = uint16_t(r * w + c);
            if (c + 1 < w) {
                pairs.insert(pairs.end(), {a, uint16_t(a + 1)});
                rest.push_back(1.0f);
            }
            if (r + 1 < h) {
                pairs.insert(pairs.end(), {a, uint16_t(a + w)});
                rest.push_back(1.0f);
            }
        }
    }
    GrClothSetConstraints(cloth, 0, unsigned(rest.size()),
                          reinterpret_cast<const uint16_t(*)[2]>(pairs.data()), rest.data());
    return cloth;
}

int g_failures;

void Expect(bool ok, const char* what)
{
    if (!ok) {
        printf("CHECK FAILED: %s\n", what);
        ++g_failures;
    }
}

void CheckWorkedExample()
{
    HGrCloth cloth = MakeSheet(3, 3, 0, false);
    CIGrCloth* c = IGrClothFromHandle(cloth);
    GrMatrix frame;
    GrMatrixIdentity(&frame);
    const float accumulators[4] = {0.0233f, 0.0133f, 0.0033f, 0.0267f};
    const float factors[4] = {0.3f, 0.6f, 0.9f, 0.2f};
    for (int i = 0; i < 4; ++i) {
        IGrClothStep(c, 0.01f, 4, &frame, 1, 0, GrVec3{0, 0, -30.0f}, 1.0f);
        Expect(std::fabs(c->m_accumulator - accumulators[i]) < 1e-4f, "accumulator");
        Expect(std::fabs(1.0f - c->m_accumulator / CLOTH_STEP - factors[i]) < 1e-3f, "t");
    }
    HandleClose(cloth);
    cloth = MakeSheet(10, 10, 30, true);
    c = IGrClothFromHandle(cloth);
    Expect(c->GetVertexCount() == 200 && c->GetIndexCount() == 60, "double-sided counts");
    HandleClose(cloth);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, &o)) {
        fprintf(stderr, "usage: clothtrace [--width N] [--height N] [--updates N] [--dt S] "
                        "[--double-sided] [--jump UPDATE] [--check]\n");
        return 2;
    }
    HGrCloth cloth = MakeSheet(o.width, o.height, 0, o.doubleSided);
    CIGrCloth* c = IGrClothFromHandle(cloth);
    GrMatrix frame;
    GrMatrixIdentity(&frame);
    printf("cloth %u x %u%s: %u vertices, %u indices, fvf 0x%x\n", o.width, o.height,
           o.doubleSided ? " double-sided" : "", c->GetVertexCount(), c->GetIndexCount(),
           c->GetFvf());
    printf("update  step  accumulator  t      vertices  indices  centre                     "
           "radius   extent\n");
    for (unsigned u = 0; u < o.updates; ++u) {
        if (int(u) == o.jump)
            frame.m[0][3] += 41.0f;
        else
            frame.m[0][3] += 0.2f; // walking along x
        const GrVec3 before = c->m_cps[c->m_lodLevel].current[c->m_vertexCount[0] - 1];
        IGrClothStep(c, o.dt, 4, &frame, 1, 0, GrVec3{0, 0, -30.0f}, 1.0f);
        const GrVec3 after = c->m_cps[c->m_lodLevel].current[c->m_vertexCount[0] - 1];
        const bool stepped = memcmp(&before, &after, sizeof(before)) != 0;
        const GrBounds& b = c->m_bounds;
        printf("%6u  %-4s  %11.4f  %5.3f  %8u  %7u  (%7.3f, %7.3f, %7.3f)  %7.3f  (%.3f, %.3f, "
               "%.3f)\n",
               u + 1, stepped ? "yes" : "no", double(c->m_accumulator),
               double(1.0f - c->m_accumulator / CLOTH_STEP), c->GetVertexCount(),
               c->GetIndexCount(), double(b.m_center.x), double(b.m_center.y), double(b.m_center.z),
               double(b.m_sphereRadius), double(b.m_boxExtent.x), double(b.m_boxExtent.y),
               double(b.m_boxExtent.z));
    }
    HandleClose(cloth);
    if (o.check)
        CheckWorkedExample();
    return g_failures ? 1 : 0;
}
