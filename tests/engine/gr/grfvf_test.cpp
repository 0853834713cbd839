// Vertex format conversion: every fast converter against the per-component
// rule, the general path, packing and texture transforms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"

namespace {

// Checks vertex conversion by comparing its output with a slow, plain model written here. Sample
// makes a vertex by meaning, Write lays it out in any format, and Expected applies the conversion
// rule to one vertex; Convert runs the code under test on the same samples. Pairs with a fast
// converter must match the model without reaching the trace procedure, and other pairs must match
// it and trace once. The trace counter and the installed procedure are shared by the tests, so
// each use sets the counter to zero first and removes the procedure afterwards. The remaining
// tests cover strides, packing, texture transforms and plane distances.
const uint32_t P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL, D = GR_FVF_DIFFUSE,
               TG = GR_FVF_TANGENT, BT = GR_FVF_BITANGENT, F = GR_FVF_TANGENT_FRAME;

// A source vertex by its meaning; written into any format.
struct Vertex
{
    float pos[3];
    uint32_t group;
    float normal[3];
    uint32_t diffuse;
    float tangent[3];
    float bitangent[3];
    uint32_t frame[3];
    float tex[8][2];
};

Vertex Sample(unsigned i)
{
    Vertex v = {};
    float b = float(i) * 10.0f;
    v.pos[0] = b + 1, v.pos[1] = b + 2, v.pos[2] = b + 3;
    // Odd vertices use group 1 and even ones group 0, so any run of two or more needs both
    // matrices.
    v.group = i % 2;
    // Normal, tangent and bitangent have unit length and are at right angles to each other: 0.6 *
    // 0.8 - 0.8 * 0.6 is 0.
    v.normal[0] = 0, v.normal[1] = 0.6f, v.normal[2] = 0.8f;
    v.diffuse = 0xFF102030 + i;
    v.tangent[0] = 1, v.tangent[1] = 0, v.tangent[2] = 0;
    v.bitangent[0] = 0, v.bitangent[1] = 0.8f, v.bitangent[2] = -0.6f;
    v.frame[0] = 0x11, v.frame[1] = 0x22, v.frame[2] = 0x33 + i;
    // Each set differs from the others and from vertex to vertex, so a mixed-up set shows. Vertex
    // 1, set 2 holds 10.5 and -12.
    for (unsigned t = 0; t < 8; ++t)
        v.tex[t][0] = b + 0.25f * float(t), v.tex[t][1] = -b - float(t);
    return v;
}

void GrfvfPut(std::vector<uint8_t>* out, const void* p, size_t n)
{
    out->insert(out->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

// Fields are written in a fixed order and without padding. The results are compared byte for byte,
// so this order must stay that of the formats themselves.
std::vector<uint8_t> Write(const Vertex& v, uint32_t fvf)
{
    std::vector<uint8_t> out;
    if (fvf & P)
        GrfvfPut(&out, v.pos, 12);
    if (fvf & G)
        GrfvfPut(&out, &v.group, 4);
    if (fvf & N)
        GrfvfPut(&out, v.normal, 12);
    if (fvf & D)
        GrfvfPut(&out, &v.diffuse, 4);
    if (fvf & TG)
        GrfvfPut(&out, v.tangent, 12);
    if (fvf & BT)
        GrfvfPut(&out, v.bitangent, 12);
    if (fvf & F)
        GrfvfPut(&out, v.frame, 12);
    for (unsigned t = 0; t < 8; ++t)
        if (fvf & (GR_FVF_TEXCOORD0 << t))
            GrfvfPut(&out, v.tex[t], 8);
    return out;
}

// Uses three rows of four values; the fourth column is the translation, which moves points but
// must not move directions. Directions are not brought back to unit length: a scale of 2 turns the
// normal 0, 0.6, 0.8 into 0, 1.2, 1.6.
void Apply(const GrMatrix& m, const float in[3], float out[3], bool point)
{
    for (unsigned r = 0; r < 3; ++r)
        out[r] =
            m.m[r][0] * in[0] + m.m[r][1] * in[1] + m.m[r][2] * in[2] + (point ? m.m[r][3] : 0.0f);
}

// What the destination must hold, by the conversion rule.
std::vector<uint8_t> Expected(const Vertex& s, uint32_t src, uint32_t dst, bool transform,
                              const GrMatrix* matrices)
{
    Vertex d = {};
    // The low byte of the group picks the matrix. A source without groups uses the first one, and
    // without a transform the matrices are not touched and may be null.
    const GrMatrix* m = transform ? &matrices[(src & G) ? (s.group & 0xFF) : 0] : nullptr;
    if (src & P) {
        if (m)
            Apply(*m, s.pos, d.pos, true);
        else
            std::memcpy(d.pos, s.pos, 12);
    }
    d.group = (src & G) ? s.group : 0;
    auto vec = [&](uint32_t bit, const float* in, float* out) {
        if (!(src & bit))
            return;
        if (m)
            Apply(*m, in, out, false);
        else
            std::memcpy(out, in, 12);
    };
    vec(N, s.normal, d.normal);
    vec(TG, s.tangent, d.tangent);
    vec(BT, s.bitangent, d.bitangent);
    d.diffuse = (src & D) ? s.diffuse : 0;
    if (src & F) {
        // A frame that is already packed is copied as it stands, even under a transform. Otherwise
        // it is packed from the three vectors after their transform, and only if the source has
        // all three; if one is absent the frame stays zero.
        std::memcpy(d.frame, s.frame, 12);
    } else if ((src & (N | TG | BT)) == (N | TG | BT)) {
        d.frame[0] = GrFvfPackUnitVector(d.normal[0], d.normal[1], d.normal[2]);
        d.frame[1] = GrFvfPackUnitVector(d.tangent[0], d.tangent[1], d.tangent[2]);
        d.frame[2] = GrFvfPackUnitVector(d.bitangent[0], d.bitangent[1], d.bitangent[2]);
    }
    for (unsigned t = 0; t < 8; ++t)
        if (src & (GR_FVF_TEXCOORD0 << t))
            std::memcpy(d.tex[t], s.tex[t], 8);
    // Fields the source lacks are still zero from the initialisation above, and fields the
    // destination lacks are left out by the writer.
    return Write(d, dst);
}

struct Pair
{
    // The destination comes first, so a row reads like an assignment from right to left.
    uint32_t dest, source;
    bool transform;
};

// Every pair with a fast converter.
const Pair s_pairs[] = {
    {0x001, 0x005, false}, {0x005, 0x001, false}, {0x005, 0x007, true},  {0x101, 0x105, false},
    {0x105, 0x101, false}, {0x105, 0x105, true},  {0x101, 0x103, true},  {0x105, 0x107, true},
    {0x301, 0x305, false}, {0x305, 0x301, false}, {0x305, 0x305, true},  {0x305, 0x307, true},
    {0x701, 0x705, false}, {0x705, 0x701, false}, {0x705, 0x705, true},  {0x705, 0x707, true},
    {0xF01, 0xF05, false}, {0xF05, 0xF01, false}, {0xF05, 0xF05, true},  {0xF05, 0xF07, true},
    {0x005, 0x105, false}, {0x005, 0x305, false}, {0x005, 0x705, false}, {0x005, 0xF05, false},
    {0x005, 0x107, true},  {0x005, 0x307, true},  {0x005, 0x707, true},  {0x005, 0xF07, true},
    {0x705, 0x105, false}, {0x705, 0x305, false}, {0x105, 0x305, false}, {0x705, 0x105, true},
    {0x705, 0x305, true},  {0x105, 0x305, true},  {0x141, 0x135, false}, {0x341, 0x335, false},
    {0x341, 0x337, true},  {0x343, 0x337, false}, {0x741, 0x735, false}, {0x741, 0x737, true},
    {0x743, 0x737, false}, {0xF41, 0xF37, true},  {0xF43, 0xF37, false}, {0xF41, 0xF35, false},
};

// Both matrices move and turn or scale points in ways that cannot be confused. Sample 0 at 1, 2, 3
// goes to 3, 7, 10 through the first; sample 1 at 11, 12, 13 goes to 21, 22, 23 through the
// second.
void Matrices(GrMatrix out[2])
{
    // Group 0: rotation about z by 90 degrees and a translation; group 1: a
    // scale of 2 and another translation.
    out[0] = {{{0, -1, 0, 5}, {1, 0, 0, 6}, {0, 0, 1, 7}}, GR_MATRIX_ROTATION};
    out[1] = {{{2, 0, 0, -1}, {0, 2, 0, -2}, {0, 0, 2, -3}}, GR_MATRIX_SCALE};
}

std::vector<uint8_t> Convert(uint32_t dst, uint32_t src, bool transform, unsigned count,
                             const GrMatrix* matrices, unsigned firstDest = 0)
{
    std::vector<uint8_t> source;
    for (unsigned i = 0; i < count; ++i) {
        std::vector<uint8_t> v = Write(Sample(i), src);
        source.insert(source.end(), v.begin(), v.end());
    }
    // Space for the skipped vertices comes first, and the fill value makes any byte that the
    // conversion did not write visible.
    std::vector<uint8_t> dest(size_t(GrFvfGetStride(dst)) * (count + firstDest), 0xCD);
    ConvertFvf(dest.data(), firstDest, dst, source.data(), src, count, matrices, transform);
    return dest;
}

unsigned s_traces;
void CountTrace(uint32_t, uint32_t, bool)
{
    ++s_traces;
}

} // namespace

TEST(GrFvf, StrideAndLayout)
{
    EXPECT_EQ(GrFvfGetStride(0x001), 12u);
    EXPECT_EQ(GrFvfGetStride(GR_FVF_BUILD), 32u);
    // With every field present: position, group, normal, diffuse, three 12-byte fields and eight
    // sets of 8 bytes, 132 in all.
    EXPECT_EQ(GrFvfGetStride(0xFF7F), 12u + 4 + 12 + 4 + 36 + 64);
    EXPECT_EQ(GR_FVF_TEXCOORDS(8), 0xFF00u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0705), 3u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0005), 0u);
    unsigned stride = 0;
    // Position, normal and two sets give 12 + 12 + 16 = 40 bytes. The group field appears in the
    // other call, where the last number is 3 and not 1.
    EXPECT_EQ(GrFvfMakeFormat(true, 2, 1, &stride), 0x305u);
    EXPECT_EQ(stride, 40u);
    EXPECT_EQ(GrFvfMakeFormat(false, 0, 3, &stride), 0x003u);
}

// Every fast converter writes exactly what the per-component rule gives,
// for vertices of both groups, starting past the first destination vertex.
TEST(GrFvf, EveryFastConverterFollowsTheRule)
{
    GrMatrix matrices[2];
    Matrices(matrices);
    for (const Pair& p : s_pairs) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << p.dest << " <- 0x" << p.source
                                        << (p.transform ? " transform" : ""));
        EXPECT_TRUE(IGrFvfHasFastPath(p.dest, p.source, p.transform));
        s_traces = 0;
        IGrFvfSetTraceProc(CountTrace);
        std::vector<uint8_t> got = Convert(p.dest, p.source, p.transform, 4, matrices, 1);
        IGrFvfSetTraceProc(nullptr);
        EXPECT_EQ(s_traces, 0u);
        const unsigned stride = GrFvfGetStride(p.dest);
        // The conversion starts at destination vertex 1, so the bytes of vertex 0 must still hold
        // the fill value.
        for (unsigned i = 0; i < stride; ++i)
            ASSERT_EQ(got[i], 0xCD) << "vertex before the first one was written";
        for (unsigned i = 0; i < 4; ++i) {
            std::vector<uint8_t> want =
                Expected(Sample(i), p.source, p.dest, p.transform, matrices);
            std::vector<uint8_t> have(got.begin() + long((i + 1) * stride),
                                      got.begin() + long((i + 2) * stride));
            // Bytes are compared, not values within a tolerance, so a fast converter must give the
            // same floats as the model down to the last bit.
            EXPECT_EQ(have, want) << "vertex " << i;
        }
    }
}

TEST(GrFvf, GeneralPathMatchesTheRuleAndTraces)
{
    GrMatrix matrices[2];
    Matrices(matrices);
    const Pair general[] = {
        {0x10D, 0x101, false},   // normal and diffuse appear as zeros
        {0x0041, 0x0015, false}, // no bitangent: a zero frame
        {0x0045, 0x0047, true},  // frame copied unrotated under transform
        {0x0149, 0x0337, false}, // group dropped: transforms without being asked
        {0x0303, 0x0107, false}, // group kept, normal dropped, set 1 zero
    };
    for (const Pair& p : general) {
        SCOPED_TRACE(testing::Message() << std::hex << p.dest << " <- " << p.source);
        EXPECT_FALSE(IGrFvfHasFastPath(p.dest, p.source, p.transform));
        s_traces = 0;
        IGrFvfSetTraceProc(CountTrace);
        std::vector<uint8_t> got = Convert(p.dest, p.source, p.transform, 3, matrices);
        IGrFvfSetTraceProc(nullptr);
        EXPECT_EQ(s_traces, 1u);
        // Dropping the group loses the choice of matrix, so the conversion has to apply the
        // matrices there and then even when no transform was requested. The model is given the
        // same decision.
        bool transform = p.transform || ((p.source & G) && !(p.dest & G));
        std::vector<uint8_t> want;
        for (unsigned i = 0; i < 3; ++i) {
            std::vector<uint8_t> v = Expected(Sample(i), p.source, p.dest, transform, matrices);
            want.insert(want.end(), v.begin(), v.end());
        }
        EXPECT_EQ(got, want);
    }
    // A frame from normal and tangent only is three zero words.
    std::vector<uint8_t> frame = Convert(0x0041, 0x0015, false, 1, nullptr);
    // The first 12 bytes are the position, the other 12 the frame.
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 12, frame.end()), std::vector<uint8_t>(12, 0));
}

TEST(GrFvf, IdenticalFormatsCopyAndZeroCountsWriteNothing)
{
    std::vector<uint8_t> got = Convert(0x305, 0x305, false, 2, nullptr);
    std::vector<uint8_t> want = Write(Sample(0), 0x305);
    std::vector<uint8_t> second = Write(Sample(1), 0x305);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(got, want);

    s_traces = 0;
    IGrFvfSetTraceProc(CountTrace);
    uint8_t dest[4] = {1, 2, 3, 4};
    ConvertFvf(dest, 0, 0x105, nullptr, 0x105, 0, nullptr, false);
    // A pair without a fast converter still traces when there are no vertices, while the equal
    // formats above do not. That accounts for the single trace, and the null sources show that
    // nothing is read.
    ConvertFvf(dest, 0, 0x10D, nullptr, 0x101, 0, nullptr, false);
    IGrFvfSetTraceProc(nullptr);
    EXPECT_EQ(s_traces, 1u);
    EXPECT_EQ(dest[0], 1);
    EXPECT_EQ(dest[3], 4);
}

TEST(GrFvf, PackUnitVector)
{
    // The components take one byte each with x highest and the top byte left at 0. Here 1 becomes
    // FF, 0 becomes 80 and -1 becomes 00.
    EXPECT_EQ(GrFvfPackUnitVector(1, 0, -1), 0x00FF8000u);
    EXPECT_EQ(GrFvfPackUnitVector(0, 0, 0), 0x00808080u);
    EXPECT_EQ(GrFvfPackUnitVector(-1, 1, 0.5f), 0x0000FFBFu); // floor(256 * 0.74999976)
}

TEST(GrFvf, TransformTexCoords)
{
    struct Case
    {
        // The flags decide which entries are read, and the 9s stand where a value must be ignored.
        // With no flags 0.5, -1 just moves by 0.25 and 2; with scale the diagonal alone counts,
        // giving 2 * 0.5 + 1 = 2 and 3 * -1 = -3; with rotation the first row gives 1 + 1 = 2 and
        // the second 0.5.
        GrMatrix m;
        float u, v;
    } cases[] = {
        {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0}, 0.5f, -1.0f},     // untouched
        {{{{9, 9, 0, 0.25f}, {9, 9, 0, 2}, {0, 0, 1, 0}}, 0}, 0.75f, 1.0f}, // translation only
        {{{{2, 9, 0, 1}, {9, 3, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SCALE}, 2.0f, -3.0f},
        {{{{0, -1, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_ROTATION}, 2.0f, 0.5f},
    };
    for (const Case& c : cases) {
        // Two sets; the second is transformed, the first kept.
        float vertices[2][7] = {{0, 0, 0, 7, 8, 0.5f, -1.0f}, {1, 1, 1, 7, 8, 0.5f, -1.0f}};
        // A vertex is seven floats: three for the position and two for each set, so the second set
        // sits at 5 and 6. Vertex 0 and the first set of vertex 1 must stay as they were.
        GrFvfTransformTexCoords(vertices, 1, 0x301, 1, 1, c.m);
        EXPECT_EQ(vertices[0][5], 0.5f);
        EXPECT_EQ(vertices[1][3], 7.0f);
        EXPECT_FLOAT_EQ(vertices[1][5], c.u);
        EXPECT_FLOAT_EQ(vertices[1][6], c.v);
    }
}

TEST(GrFvf, PlaneDistancesByGroup)
{
    const float planes[8] = {1, 0, 0, -1, 0, 0, 1, 2};
    struct
    {
        float x, y, z;
        uint32_t group;
    } vertices[2] = {{3, 4, 5, 0}, {3, 4, 5, 1}};
    float out[2];
    // The group selects a plane of four floats, and the distance is the dot product with its
    // normal plus the fourth value: 3 - 1 = 2 for group 0 and 5 + 2 = 7 for group 1.
    GrFvfComputePlaneDistances(out, vertices, P | G, 2, planes);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 7.0f);
}
