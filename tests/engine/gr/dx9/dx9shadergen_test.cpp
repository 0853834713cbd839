// Generated vertex shaders: token layout, constant and literal placement, and
// the lighting, texture-coordinate and haze formulas run on the interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/gr/dx9/dx9.h"
#include "tests/support/vshader/vshader.h"

using namespace IDx9;

namespace {

const uint32_t FVF_XYZ = 0x2;
const uint32_t FVF_SKIN = 0x6 | 0x8000;
const uint32_t GEN_FVF_NORMAL = 0x12;
const uint32_t HAZE_NONE = 2u << 6;

struct Prog
{
    TArray<uint32_t> tokens;
    TArray<uint32_t> layout;
    std::vector<vshader::Instr> code;
    bool built = false;

    std::vector<uint32_t> Tokens() const
    {
        return std::vector<uint32_t>(tokens.Ptr(), tokens.Ptr() + tokens.Count());
    }
    // The first register of a slot, or -1 when the program does not use it.
    int Reg(unsigned slot) const
    {
        for (unsigned i = 0; i + 1 < layout.Count(); i += 2)
            if (layout[i] == slot)
                return int(layout[i + 1] & 0xFFFF);
        return -1;
    }
    std::string Text() const { return vshader::Disassemble(Tokens()); }
};

void BuildInto(Prog* p, uint32_t lighting, uint32_t fvf, std::vector<uint32_t> entries,
               unsigned bones = 0)
{
    p->built = IDxShaderGenBuild(&p->tokens, &p->layout, lighting, fvf, unsigned(entries.size()),
                                 entries.data(), bones);
    if (!p->built)
        return;
    std::string error;
    ASSERT_TRUE(vshader::Decode(p->tokens.Ptr(), p->tokens.Count(), &p->code, &error)) << error;
}

void Set(vshader::Machine* m, const Prog& p, unsigned slot, unsigned row, float x, float y, float z,
         float w)
{
    int reg = p.Reg(slot);
    if (reg < 0)
        return;
    float* c = m->c[reg + int(row)];
    c[0] = x, c[1] = y, c[2] = z, c[3] = w;
}

// Identity transforms for every matrix slot the program uses.
void Identity(vshader::Machine* m, const Prog& p)
{
    for (unsigned slot : {DX_SLOT_VIEW, DX_SLOT_VIEW_PROJ, DX_SLOT_WORLD, DX_SLOT_WORLD_VIEW,
                          DX_SLOT_WORLD_VIEW_PROJ})
        for (unsigned row = 0; row < 4; ++row)
            Set(m, p, slot, row, row == 0, row == 1, row == 2, row == 3);
}

vshader::Machine RunOn(const Prog& p, const std::function<void(vshader::Machine*)>& fill)
{
    vshader::Machine m;
    Identity(&m, p);
    fill(&m);
    std::string error;
    EXPECT_TRUE(vshader::Run(p.code, &m, &error)) << error << "\n" << p.Text();
    return m;
}

void ExpectVec(const float* got, std::vector<float> want, const char* what)
{
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4) << what << " component " << i;
}

const uint32_t OD0 = 4, OD1 = 8, OFOG = 2;

// ---- structure

TEST(Dx9ShaderGen, PositionOnlyProgramTokenForToken)
{
    Prog p;
    BuildInto(&p, HAZE_NONE, FVF_XYZ, {});
    ASSERT_TRUE(p.built);
    std::vector<uint32_t> want = {0xFFFE0101, 31,         0x80000000, 0x900F0000, 20,
                                  0xC00F0000, 0x90E40000, 0xA0E40000, 0x0000FFFF};
    EXPECT_EQ(p.Tokens(), want) << p.Text();
    ASSERT_EQ(p.layout.Count(), 2u);
    EXPECT_EQ(p.layout[0], 5u);
    EXPECT_EQ(p.layout[1], 0x00040000u);
}

TEST(Dx9ShaderGen, SkinnedProgramAddressesThePaletteFromC53)
{
    Prog p;
    BuildInto(&p, HAZE_NONE, FVF_SKIN, {}, 4);
    ASSERT_TRUE(p.built);
    EXPECT_EQ(p.Text(), "vs_1_1\n"
                        "def c4, 768, 1, 0, 0\n"
                        "dcl_position v0\n"
                        "dcl_blendindices v1\n"
                        "mul r0.x, v1.z, c4.x\n"
                        "mov a0.x, r0.x\n"
                        "m4x3 r0.xyz, v0, c[a0.x + 53]\n"
                        "mov r0.w, c4.y\n"
                        "m4x4 oPos, r0, c0\n");
    std::vector<uint32_t> layout(p.layout.Ptr(), p.layout.Ptr() + p.layout.Count());
    EXPECT_EQ(layout, (std::vector<uint32_t>{53, 53 | 12u << 16, 2, 0 | 4u << 16}));
}

// The bone index is a colour byte scaled by 768: bone 66 reads 198.77, which
// only a floor of the address register turns into 3 x 66.
TEST(Dx9ShaderGen, BoneIndexFloorsToThePaletteEntry)
{
    Prog p;
    BuildInto(&p, HAZE_NONE, FVF_SKIN, {}, 67);
    ASSERT_TRUE(p.built);
    vshader::Machine m = RunOn(p, [&](vshader::Machine* m) {
        for (unsigned b = 0; b < 67; ++b)
            for (unsigned row = 0; row < 3; ++row) {
                float* c = m->c[53 + 3 * b + row];
                c[0] = row == 0, c[1] = row == 1, c[2] = row == 2;
                c[3] = row == 0 ? float(b) * 10.0f : 0.0f;
            }
        float in[4] = {1, 2, 3, 1};
        memcpy(m->v[0], in, sizeof in);
        m->v[1][2] = 66.0f / 255.0f;
    });
    ExpectVec(m.oPos, {661, 2, 3, 1}, "oPos");
}

TEST(Dx9ShaderGen, LiteralsArePooledIntoDefsAfterTheSlots)
{
    // Tangent frame and wrapped lighting use 2, -1, 0, 0.5 and 1.
    Prog p;
    BuildInto(&p, 1 | DX_LIGHT_DIFFUSE | DX_LIGHT_WRAPPED | HAZE_NONE, 0x40002, {});
    ASSERT_TRUE(p.built);
    std::vector<vshader::Instr> defs;
    unsigned lastSlotEnd = 0;
    for (unsigned i = 0; i + 1 < p.layout.Count(); i += 2)
        lastSlotEnd = std::max(lastSlotEnd, (p.layout[i + 1] & 0xFFFF) + (p.layout[i + 1] >> 16));
    for (const vshader::Instr& in : p.code)
        if (in.opcode == 81)
            defs.push_back(in);
    ASSERT_EQ(defs.size(), 2u) << p.Text();
    EXPECT_EQ(defs[0].dst.number, lastSlotEnd);
    EXPECT_EQ(defs[1].dst.number, lastSlotEnd + 1);
    EXPECT_EQ(std::vector<float>(defs[0].values, defs[0].values + 4),
              (std::vector<float>{2, -1, 0, 0.5f}));
    EXPECT_EQ(std::vector<float>(defs[1].values, defs[1].values + 4),
              (std::vector<float>{1, 0, 0, 0}));
    // The frame is expanded with replicated literal reads: v3 x 2 - 1.
    EXPECT_NE(p.Text().find("mad r0.xyz, v3, c" + std::to_string(lastSlotEnd) + ".x, c" +
                            std::to_string(lastSlotEnd) + ".y\n"),
              std::string::npos)
        << p.Text();
    EXPECT_EQ(p.Reg(DX_SLOT_BONES), -1);
}

TEST(Dx9ShaderGen, DerivedVectorsAreEmittedOnce)
{
    // Two entries using the tangent-space eye vector, one the world one.
    Prog p;
    BuildInto(&p, HAZE_NONE, 0x40002 | 0x100, {0x18, 0x18, 0x38});
    ASSERT_TRUE(p.built);
    std::string text = p.Text();
    std::string camera = "c" + std::to_string(p.Reg(DX_SLOT_CAMERA_POSITION));
    size_t first = text.find(camera);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(camera, first + 1), std::string::npos) << text;
    // Without a tangent frame the members alias the inputs even undeclared.
    Prog q;
    BuildInto(&q, HAZE_NONE, FVF_XYZ, {0x0B});
    EXPECT_NE(q.Text().find("mov oT0.xy, v2\n"), std::string::npos) << q.Text();
}

TEST(Dx9ShaderGen, SkinnedLiteralsReachingThePaletteFailTheBuild)
{
    // Slots up to c51 leave one register: two literal groups would reach c53.
    std::vector<uint32_t> entries;
    for (unsigned i = 0; i < 6; ++i)
        entries.push_back(0x10000 | 0x400 | 0x38); // transformed sphere map
    uint32_t lighting = 7 | 7 << 3 | DX_LIGHT_DIFFUSE | DX_LIGHT_WRAPPED | HAZE_NONE;
    Prog full;
    BuildInto(&full, lighting, FVF_SKIN | 0x10 | 0x40000, entries, 2);
    EXPECT_FALSE(full.built);
    // The same key with fewer lights fits.
    Prog fits;
    BuildInto(&fits, 1 | DX_LIGHT_DIFFUSE | DX_LIGHT_WRAPPED | HAZE_NONE, FVF_SKIN | 0x10 | 0x40000,
              entries, 2);
    EXPECT_TRUE(fits.built);
}

// ---- lighting

vshader::Machine Lit(const Prog& p, const std::function<void(vshader::Machine*)>& more = {})
{
    return RunOn(p, [&](vshader::Machine* m) {
        m->v[0][3] = 1;
        m->v[2][2] = 1; // normal +z
        Set(m, p, DX_SLOT_LIGHT_AMBIENT, 0, 0.1f, 0.2f, 0.3f, 0.4f);
        // Light 0 straight down onto the normal, light 1 at 60 degrees, light 2
        // from behind.
        Set(m, p, DX_SLOT_LIGHT_DIR_DIR0, 0, 0, 0, -1, 0);
        Set(m, p, DX_SLOT_LIGHT_DIR_DIFFUSE0, 0, 1, 0, 0, 1);
        Set(m, p, DX_SLOT_LIGHT_DIR_DIR0 + 1, 0, -std::sqrt(0.75f), 0, -0.5f, 0);
        Set(m, p, DX_SLOT_LIGHT_DIR_DIFFUSE0 + 1, 0, 0, 1, 0, 1);
        Set(m, p, DX_SLOT_LIGHT_DIR_DIR0 + 2, 0, 0, 0, 1, 0);
        Set(m, p, DX_SLOT_LIGHT_DIR_DIFFUSE0 + 2, 0, 0, 0, 1, 1);
        if (more)
            more(m);
    });
}

TEST(Dx9ShaderGen, DirectionalLightingOutputs)
{
    struct Case
    {
        uint32_t lighting;
        uint32_t written;
        std::vector<float> od0, od1;
    } cases[] = {
        // ambient + light 0 + half of light 1
        {2 | DX_LIGHT_DIFFUSE, OD0, {1.1f, 0.7f, 0.3f, 1}, {}},
        // light 0 alone in oD0 (all four), ambient in oD1
        {1 | DX_LIGHT_DIFFUSE | DX_LIGHT_DUAL, OD0 | OD1, {1, 0, 0, 1}, {0.1f, 0.2f, 0.3f, 1}},
        // light 0 skipped; light 2 from behind clamps to zero
        {3 | DX_LIGHT_DUAL, OD1, {}, {0.1f, 0.7f, 0.3f, 1}},
        // wrapped: (0.5 x + 0.5)^2 gives 1, 0.5625 and 0
        {3 | DX_LIGHT_DIFFUSE | DX_LIGHT_WRAPPED, OD0, {1.1f, 0.7625f, 0.3f, 1}, {}},
        // halved
        {2 | DX_LIGHT_DIFFUSE | DX_LIGHT_HALVED, OD0, {0.55f, 0.35f, 0.15f, 1}, {}},
    };
    for (const Case& c : cases) {
        Prog p;
        BuildInto(&p, c.lighting | HAZE_NONE, GEN_FVF_NORMAL, {});
        vshader::Machine m = Lit(p);
        SCOPED_TRACE(testing::Message() << std::hex << c.lighting);
        EXPECT_EQ(m.written & (OD0 | OD1), c.written);
        ExpectVec(m.oD[0], c.od0, "oD0");
        ExpectVec(m.oD[1], c.od1, "oD1");
    }
}

TEST(Dx9ShaderGen, DualLightingNegativeSecondSumDarkensTheFirst)
{
    for (bool halved : {false, true}) {
        Prog p;
        BuildInto(&p,
                  2 | DX_LIGHT_DIFFUSE | DX_LIGHT_DUAL | HAZE_NONE | (halved ? DX_LIGHT_HALVED : 0),
                  GEN_FVF_NORMAL, {});
        vshader::Machine m = Lit(p, [&](vshader::Machine* m) {
            // Ambient zero, light 1 negative: dual sum = (-0.5, 0, 0, -0.5).
            Set(m, p, DX_SLOT_LIGHT_AMBIENT, 0, 0, 0, 0, 0);
            Set(m, p, DX_SLOT_LIGHT_DIR_DIFFUSE0 + 1, 0, -1, 0.5f, 0, -1);
        });
        float k = halved ? 0.5f : 1.0f;
        ExpectVec(m.oD[0], {0.5f * k, 0, 0, 0.5f * k}, "oD0");
        ExpectVec(m.oD[1], {-0.5f * k, 0.25f * k, 0, 1}, "oD1");
    }
}

TEST(Dx9ShaderGen, EyeFacingFactorReplacesTheClamp)
{
    Prog p;
    BuildInto(&p, 3 | DX_LIGHT_DIFFUSE | DX_LIGHT_EYE_FACING | HAZE_NONE, GEN_FVF_NORMAL, {});
    vshader::Machine m = Lit(p, [&](vshader::Machine* m) {
        // Eye at 60 degrees above the surface: N.E = 0.5.
        Set(m, p, DX_SLOT_CAMERA_POSITION, 0, std::sqrt(3.0f), 0, 1, 1);
    });
    // Terms 1, 0.5 and -1 (unclamped), each halved.
    ExpectVec(m.oD[0], {0.6f, 0.45f, -0.2f, 1}, "oD0");
}

TEST(Dx9ShaderGen, PointLightsFallOffAndStopAtTheirRange)
{
    Prog p;
    BuildInto(&p, 2 << 3 | DX_LIGHT_DIFFUSE | HAZE_NONE, GEN_FVF_NORMAL, {});
    struct Case
    {
        float range;
        float red;
    } cases[] = {{5, 0.1f + 3.0f / 2.0f}, {2, 0.1f}, {1.5f, 0.1f}};
    for (const Case& c : cases) {
        vshader::Machine m = Lit(p, [&](vshader::Machine* m) {
            // Light 0 two units above the vertex, numerator 3; light 1 below.
            Set(m, p, DX_SLOT_LIGHT_PT_POS0, 0, 0, 0, 2, 3);
            Set(m, p, DX_SLOT_LIGHT_PT_DIFFUSE0, 0, 1, 0, 0, c.range);
            Set(m, p, DX_SLOT_LIGHT_PT_POS0 + 1, 0, 0, 0, -2, 3);
            Set(m, p, DX_SLOT_LIGHT_PT_DIFFUSE0 + 1, 0, 0, 1, 0, 100);
        });
        SCOPED_TRACE(c.range);
        ExpectVec(m.oD[0], {c.red, 0.2f, 0.3f, 1}, "oD0");
    }
}

TEST(Dx9ShaderGen, VertexColourOrNoNormalReplacesLighting)
{
    uint32_t lighting = 3 | 2 << 3 | DX_LIGHT_DIFFUSE | DX_LIGHT_DUAL | HAZE_NONE;
    Prog coloured;
    BuildInto(&coloured, lighting, GEN_FVF_NORMAL | 0x40, {});
    vshader::Machine m = RunOn(coloured, [](vshader::Machine* m) {
        float colour[4] = {0.25f, 0.5f, 0.75f, 1};
        memcpy(m->v[5], colour, sizeof colour);
    });
    ExpectVec(m.oD[0], {0.25f, 0.5f, 0.75f, 1}, "oD0");
    ExpectVec(m.oD[1], {0.25f, 0.5f, 0.75f, 1}, "oD1");
    EXPECT_EQ(coloured.Reg(DX_SLOT_LIGHT_AMBIENT), -1);

    // No normal: white, and the eye-facing bit is dropped instead of reading
    // an undeclared normal.
    Prog bare;
    BuildInto(&bare, lighting | DX_LIGHT_EYE_FACING, FVF_XYZ, {});
    ASSERT_TRUE(bare.built);
    EXPECT_EQ(bare.Text().find("v2"), std::string::npos) << bare.Text();
    m = RunOn(bare, [](vshader::Machine*) {});
    ExpectVec(m.oD[0], {1, 1, 1, 1}, "oD0");
    ExpectVec(m.oD[1], {1, 1, 1, 1}, "oD1");
}

// ---- texture coordinates

TEST(Dx9ShaderGen, TextureAndColourOutputsAreNumberedInEntryOrder)
{
    // Two coordinate sets; entries: set 1, blank, set 0, set 3 (missing),
    // colour from set 0 with x and w exchanged.
    Prog p;
    BuildInto(&p, HAZE_NONE, FVF_XYZ | 0x200, {0x1, DX_TEXGEN_BLANK, 0x100, 0x3, 0x60000});
    vshader::Machine m = RunOn(p, [](vshader::Machine* m) {
        float t0[4] = {0.1f, 0.2f, 0.3f, 0.4f}, t1[4] = {5, 6, 7, 8};
        memcpy(m->v[7], t0, sizeof t0);
        memcpy(m->v[8], t1, sizeof t1);
        for (auto& t : m->oT)
            t[0] = t[1] = t[2] = t[3] = 9;
    });
    ExpectVec(m.oT[0], {5, 6, 9, 9}, "oT0");
    ExpectVec(m.oT[1], {0, 0, 9, 9}, "oT1");
    ExpectVec(m.oT[2], {0.1f, 0.2f, 0.3f, 0.4f}, "oT2");
    ExpectVec(m.oT[3], {0, 0, 9, 9}, "oT3");
    ExpectVec(m.oD[0], {0.7f, 0.6f, 0.65f, 0.55f}, "oD0");
    EXPECT_EQ(m.written, 1u | OD0 | 0xF0u); // oPos, oD0 and oT0-3 only
}

TEST(Dx9ShaderGen, GeneratedVectorsAndTransforms)
{
    // Eye in the view space at (0, 0, 0); vertex at (0, 0, -2); view normal
    // tilted: (sin 30, 0, cos 30).
    float n[3] = {0.5f, 0, std::sqrt(0.75f)};
    auto fill = [&](const Prog& p) {
        return [&](vshader::Machine* m) {
            float pos[4] = {0, 0, -2, 1};
            memcpy(m->v[0], pos, sizeof pos);
            memcpy(m->v[2], n, sizeof n);
            Set(m, p, DX_SLOT_CAMERA_POSITION, 0, 0, 0, 0, 1);
            Set(m, p, DX_SLOT_LIGHT_DIR_DIR0, 0, 0, 0, 1, 0);
            // Transform of entry 0: swap x and y, add 1 to z, w row = (0,0,0,2).
            Set(m, p, DX_SLOT_TEX_TRANS0, 0, 0, 1, 0, 0);
            Set(m, p, DX_SLOT_TEX_TRANS0, 1, 1, 0, 0, 0);
            Set(m, p, DX_SLOT_TEX_TRANS0, 2, 0, 0, 1, 1);
        };
    };
    // Reflection of the eye vector (0,0,1) about n: 2 (n.e) n - e.
    float ne = n[2];
    float r[3] = {2 * ne * n[0], 0, 2 * ne * n[2] - 1};
    struct Case
    {
        uint32_t entry;
        std::vector<float> t0;
    } cases[] = {
        {0x2428, {0.5f * r[0] + 0.5f, -0.5f * r[1] + 0.5f, 9, 9}}, // sphere map of reflection
        {0x28, {0, 0, 9, 9}},                                      // view eye, two components
        {0x238, {0, 0, 1, 9}},                                     // world eye, three
        // world half-angle (eye + light-towards = (0,0,1) + (0,0,-1)) is
        // degenerate; use the light direction instead: (0,0,-1).
        {0x10000 | 0x3A, {0, 0, 0, 9}},
        {0x10000 | 0x100 | 0x3A, {0, 0, 0, 0}},
        {0x10000 | 0x3B, {0, 0.5f, 9, 9}}, // world normal, two rows
        {0x10000 | 0x23B, {0, 0.5f, std::sqrt(0.75f) + 1, 9}},
        {0x8000 | 0x100 | 0x3B, {0, 0.5f, 2, 2}},
        {0x0D, {-2.0f, 1, 9, 9}}, // projected depth z / w in .x, 1 / w in .y
        {0x08, {0, 0, 9, 9}},     // eye in object space: none, zeros
    };
    for (const Case& c : cases) {
        Prog p;
        BuildInto(&p, HAZE_NONE, GEN_FVF_NORMAL, {c.entry});
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << "\n" << p.Text());
        vshader::Machine m = RunOn(p, [&](vshader::Machine* m) {
            fill(p)(m);
            for (auto& t : m->oT)
                t[0] = t[1] = t[2] = t[3] = 9;
        });
        ExpectVec(m.oT[0], c.t0, "oT0");
    }
}

// ---- haze

TEST(Dx9ShaderGen, HazeModes)
{
    struct Case
    {
        uint32_t mode;
        float heightScale;
        float fog;
        bool written;
    } cases[] = {
        // depth: -z x 0.1 + 0.5 at view z = -3 -> 0.8
        {0, 0, 0.8f, true},
        // height: max(min(0.8, 3 x scale + 1), 3 x -0.25 + 1 = 0.25)
        {1, -0.1f, 0.7f, true},
        {1, -0.5f, 0.25f, true},
        {1, 0.5f, 0.8f, true},
        {2, 0, 0, false},
    };
    for (const Case& c : cases) {
        Prog p;
        BuildInto(&p, c.mode << 6, FVF_XYZ, {});
        vshader::Machine m = RunOn(p, [&](vshader::Machine* m) {
            float pos[4] = {0, 0, -3, 1};
            memcpy(m->v[0], pos, sizeof pos);
            Set(m, p, DX_SLOT_HAZE_PARAMS, 0, 0, 0, 0.1f, 0.5f);
            Set(m, p, DX_SLOT_HAZE_HEIGHT, 0, 0, -0.25f, c.heightScale, 1);
        });
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.heightScale);
        EXPECT_EQ((m.written & OFOG) != 0, c.written);
        if (c.written) {
            EXPECT_NEAR(m.oFog[0], c.fog, 1e-4);
        }
    }
}

} // namespace
