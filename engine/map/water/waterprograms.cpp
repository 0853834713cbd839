// The water's programs as token streams, and the compiled material that runs
// them on devices without program materials.
#include "engine/map/water/waterprograms.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grprogwrite.h"

// Constant registers of the vertex programs: the named constants by their
// place in the list (c0 .. c24). The pixel programs read no constants: the
// vertex programs hand the water's colours on in their colour outputs.
const char* const WATER_CONSTANT_NAME_LIST[WATER_CONSTANT_NAMES] = {
    "grWorldViewProjT0",  "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3",
    "grWorldViewT0",      "grWorldViewT1",     "grWorldViewT2",     "grZhot",
    "grTexTrans0T0",      "grTexTrans0T1",     "grTexTrans1T0",     "grTexTrans1T1",
    "grTexTrans1T2",      "grTexTrans3T0",     "grTexTrans3T1",     "grWorldT0",
    "grWorldT1",          "grWorldT2",         "grCamera",          "waterFresnel",
    "waterPattern",       "waterAbsorption",   "grFogColor",        "grOne",
    "waterSpecularColor",
};

namespace {

using namespace GrProg;

const uint32_t WVC_WORLD_VIEW_PROJ = 0; // 4 rows
const uint32_t WVC_WORLD_VIEW = 4;      // 3 rows
const uint32_t WVC_FOG = 7;             // fog (start, end, 1 / (end - start), end / (end - start))
const uint32_t WVC_PERTURB = 8;         // 2 rows: the perturbation's coordinates
const uint32_t WVC_SCREEN = 10;         // pass 1: 2 rows, the reflection's screen lookup
const uint32_t WVC_GLINT = 10;          // pass 2: 2 rows, the glint's place
const uint32_t WVC_HALF = 12;           // pass 2: (0.5, 0.5, 0, 1)
const uint32_t WVC_PATTERN = 13;        // pass 1: 2 rows, the pattern's coordinates
const uint32_t WVC_WORLD = 15;          // 3 rows
const uint32_t WVC_CAMERA = 18;
const uint32_t WVC_FRESNEL = 19;
const uint32_t WVC_PATTERN_COLOR = 20;
const uint32_t WVC_ABSORPTION = 21;
const uint32_t WVC_ONE = 23;
const uint32_t WVC_SPECULAR = 24;

const uint32_t WATER_OP_RCP = 6, WATER_OP_TEXBEM = 67;
const uint32_t WATER_USAGE_NORMAL = 3;

// The start of both vertex programs: the position, the world position in
// r0 (w = 1), the unit vector towards the camera in r1, the view depth in
// r2.z, the fog factor and the perturbation's coordinates (t0).
void WaterVertexHead(CWriter* s)
{
    s->Dcl(USAGE_POSITION, D(REG_INPUT, 0));
    s->Dcl(WATER_USAGE_NORMAL, D(REG_INPUT, 3));
    s->Def(WVC_ONE, 1, 1, 1, 1);
    const Src v0 = S(REG_INPUT, 0);
    for (uint32_t k = 0; k < 4; ++k)
        s->Op(OP_DP4, D(REG_RASTOUT, 0, 1u << k), {v0, C(WVC_WORLD_VIEW_PROJ + k)});
    for (uint32_t k = 0; k < 3; ++k)
        s->Op(OP_DP4, R(0, 1u << k), {v0, C(WVC_WORLD + k)});
    s->Op(OP_MOV, R(0, MW), {C(WVC_ONE)});
    s->Op(OP_ADD, R(1, MXYZ), {C(WVC_CAMERA), NegR(0)});
    s->Op(OP_DP3, R(1, MW), {Rs(1), Rs(1)});
    s->Op(OP_RSQ, R(1, MW), {Rs(1, SW_W)});
    s->Op(OP_MUL, R(1, MXYZ), {Rs(1), Rs(1, SW_W)});
    s->Op(OP_DP4, R(2, MZ), {v0, C(WVC_WORLD_VIEW + 2)});
    s->Op(OP_MAD, D(REG_RASTOUT, 1, MX), {NegR(2, SW_Z), C(WVC_FOG, SW_Z), C(WVC_FOG, SW_W)});
    s->Op(OP_DP4, D(REG_TEXCRDOUT, 0, MX), {Rs(0), C(WVC_PERTURB)});
    s->Op(OP_DP4, D(REG_TEXCRDOUT, 0, MY), {Rs(0), C(WVC_PERTURB + 1)});
    // t2: the fresnel term's lookup, the cosine of the view angle.
    s->Op(OP_DP3, D(REG_TEXCRDOUT, 2, MX), {Rs(1), S(REG_INPUT, 3)});
    s->Op(OP_MOV, D(REG_TEXCRDOUT, 2, MY), {C(WVC_ONE)});
}

// Pass 1: t1 the reflection where the screen shows the point (the view
// position divided by its depth through the screen transform), t3 the
// pattern; the colours: the pattern colour with the absorption's alpha, and
// the absorption colour with the fresnel value in alpha.
std::vector<uint32_t> WaterVertex1()
{
    CWriter s(VERSION_VS_11);
    WaterVertexHead(&s);
    const Src v0 = S(REG_INPUT, 0);
    s.Op(OP_DP4, R(2, MX), {v0, C(WVC_WORLD_VIEW)});
    s.Op(OP_DP4, R(2, MY), {v0, C(WVC_WORLD_VIEW + 1)});
    s.Op(WATER_OP_RCP, R(3, MX), {Rs(2, SW_Z)});
    s.Op(OP_MUL, R(2, MXY), {Rs(2), Rs(3, SW_X)});
    s.Op(OP_MOV, R(2, MZW), {C(WVC_ONE)});
    s.Op(OP_DP4, D(REG_TEXCRDOUT, 1, MX), {Rs(2), C(WVC_SCREEN)});
    s.Op(OP_DP4, D(REG_TEXCRDOUT, 1, MY), {Rs(2), C(WVC_SCREEN + 1)});
    s.Op(OP_DP4, D(REG_TEXCRDOUT, 3, MX), {Rs(0), C(WVC_PATTERN)});
    s.Op(OP_DP4, D(REG_TEXCRDOUT, 3, MY), {Rs(0), C(WVC_PATTERN + 1)});
    s.Op(OP_MOV, D(REG_ATTROUT, 0, MXYZ), {C(WVC_PATTERN_COLOR)});
    s.Op(OP_MOV, D(REG_ATTROUT, 0, MW), {C(WVC_ABSORPTION, SW_W)});
    s.Op(OP_MOV, D(REG_ATTROUT, 1, MXYZ), {C(WVC_ABSORPTION)});
    s.Op(OP_MOV, D(REG_ATTROUT, 1, MW), {C(WVC_FRESNEL, SW_W)});
    return s.Finish();
}

// Pass 2: t1 the glint, from the point's place on the screen (half its
// projected position) through the glint transform, centred on the specular
// texture; the colour: the specular colour.
std::vector<uint32_t> WaterVertex2()
{
    CWriter s(VERSION_VS_11);
    WaterVertexHead(&s);
    s.Def(WVC_HALF, 0.5f, 0.5f, 0, 1);
    const Src v0 = S(REG_INPUT, 0);
    s.Op(OP_DP4, R(3, MX), {v0, C(WVC_WORLD_VIEW_PROJ)});
    s.Op(OP_DP4, R(3, MY), {v0, C(WVC_WORLD_VIEW_PROJ + 1)});
    s.Op(OP_DP4, R(3, MW), {v0, C(WVC_WORLD_VIEW_PROJ + 3)});
    s.Op(WATER_OP_RCP, R(3, MZ), {Rs(3, SW_W)});
    s.Op(OP_MUL, R(3, MXY), {Rs(3), Rs(3, SW_Z)});
    s.Op(OP_MUL, R(3, MXY), {Rs(3), C(WVC_HALF)});
    s.Op(OP_MOV, R(3, MZW), {C(WVC_HALF)});
    s.Op(OP_DP4, R(4, MX), {Rs(3), C(WVC_GLINT)});
    s.Op(OP_DP4, R(4, MY), {Rs(3), C(WVC_GLINT + 1)});
    s.Op(OP_ADD, D(REG_TEXCRDOUT, 1, MXY), {Rs(4), C(WVC_HALF)});
    s.Op(OP_MOV, D(REG_ATTROUT, 0), {C(WVC_SPECULAR)});
    return s.Finish();
}

// Pass 1, ps 1.1, premultiplied by its alpha: the surface reflects the
// reflection (moved by the perturbation) by the fresnel term F (the texture
// times the fresnel value); what passes the surface is absorbed by the
// absorption colour's alpha A, in its colour, and the rest shows the frame
// below; the pattern in the pattern colour lies on top. Colour: F * reflection
// + (1 - F) * A * absorption + pattern; alpha: 1 - (1 - F)(1 - A).
std::vector<uint32_t> WaterPixel1()
{
    CWriter s(VERSION_PS_11);
    auto t = [](uint32_t n, uint8_t sw = SW_XYZW) { return S(REG_TEXTURE, n, sw); };
    const Src pattern = S(REG_INPUT, 0), absorption = S(REG_INPUT, 1);
    const Src A = S(REG_INPUT, 0, SW_W), fresnel = S(REG_INPUT, 1, SW_W);
    s.Tex(0);
    s.Op(WATER_OP_TEXBEM, D(REG_TEXTURE, 1), {t(0)});
    s.Tex(2);
    s.Tex(3);
    s.Op(OP_MUL, R(1, MXYZ), {absorption, A});
    s.Op(OP_MUL, R(1, MW), {t(2, SW_W), fresnel});
    s.Op(OP_LRP, R(0, MXYZ), {Rs(1, SW_W), t(1), Rs(1)});
    s.Op(OP_MAD, R(0, MXYZ), {t(3), pattern, Rs(0)});
    s.Op(OP_MUL, R(0, MW), {Modified(Rs(1, SW_W), MOD_COMPLEMENT), Modified(A, MOD_COMPLEMENT)});
    s.Op(OP_MOV, R(0, MW), {Modified(Rs(0, SW_W), MOD_COMPLEMENT)});
    return s.Finish();
}

// Pass 2, ps 1.1: the glint moved by the perturbation, in the specular
// colour, weighted by the fresnel term.
std::vector<uint32_t> WaterPixel2()
{
    CWriter s(VERSION_PS_11);
    auto t = [](uint32_t n, uint8_t sw = SW_XYZW) { return S(REG_TEXTURE, n, sw); };
    s.Tex(0);
    s.Op(WATER_OP_TEXBEM, D(REG_TEXTURE, 1), {t(0)});
    s.Tex(2);
    s.Op(OP_MUL, R(0), {t(1), S(REG_INPUT, 0)});
    s.Op(OP_MUL, R(0), {Rs(0), t(2, SW_W)});
    return s.Finish();
}

} // namespace

std::vector<uint32_t> WaterProgramTokens(unsigned slot)
{
    switch (slot) {
        case WATER_PROGRAM_PIXEL1:
            return WaterPixel1();
        case WATER_PROGRAM_VERTEX1:
            return WaterVertex1();
        case WATER_PROGRAM_PIXEL2:
            return WaterPixel2();
        case WATER_PROGRAM_VERTEX2:
            return WaterVertex2();
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'slot'");
            return {};
    }
}

void WaterCreatePrograms(HGrMaterialProgram programs[4])
{
    for (unsigned slot = 0; slot < 4; ++slot) {
        if (programs[slot])
            continue;
        const std::vector<uint32_t> tokens = WaterProgramTokens(slot);
        const unsigned kind = slot == WATER_PROGRAM_VERTEX1 || slot == WATER_PROGRAM_VERTEX2;
        programs[slot] = GrMaterialProgramCreate(kind, uint32_t(tokens.size() * 4), tokens.data(),
                                                 WATER_CONSTANT_NAMES, WATER_CONSTANT_NAME_LIST);
    }
}

namespace {

// Device states of the compiled material.
const uint32_t WATER_RS_SRCBLEND = 19, WATER_RS_DESTBLEND = 20, WATER_RS_ALPHABLENDENABLE = 27;
const uint32_t WATER_BLEND_ONE = 2, WATER_BLEND_INVSRCALPHA = 6;
const uint32_t WATER_SAMP_ADDRESSU = 1, WATER_SAMP_ADDRESSV = 2, WATER_SAMP_MAGFILTER = 5,
               WATER_SAMP_MINFILTER = 6, WATER_SAMP_MIPFILTER = 7;
const uint32_t WATER_ADDRESS_CLAMP = 3, WATER_FILTER_LINEAR = 2;
// Coordinate sets whose matrices are whole 4 x 4 ones (the programs read
// world positions); passes that take the texture and bump matrices.
const uint32_t WATER_TEXGEN_TRANSFORM3 = 0x10000;
const uint32_t WATER_PASS_MATRICES = 0x400 | 0x800;
// A coordinate source whose transform also gives its stage's bump matrix.
const uint32_t WATER_SOURCE_BUMP = 0x100;
// The file's sort class of the water's sort order (7), after the sky dome's
// (3): the dome must be in the frame where the translucent water lets it
// through.
const uint8_t WATER_SORT_CLASS = 4;

struct WaterCompiled
{
    Program vertex1, pixel1, vertex2, pixel2;
    std::vector<uint8_t> data[2];
};

std::vector<uint32_t> WaterSamplers(bool clamp)
{
    std::vector<uint32_t> states = {1u << WATER_SAMP_MAGFILTER | 1u << WATER_SAMP_MINFILTER |
                                    1u << WATER_SAMP_MIPFILTER};
    if (clamp) {
        states[0] |= 1u << WATER_SAMP_ADDRESSU | 1u << WATER_SAMP_ADDRESSV;
        states.insert(states.end(), {WATER_ADDRESS_CLAMP, WATER_ADDRESS_CLAMP});
    }
    states.insert(states.end(), {WATER_FILTER_LINEAR, WATER_FILTER_LINEAR, WATER_FILTER_LINEAR});
    return states;
}

std::vector<uint8_t> WaterBuildCompiled(const WaterCompiled& c, unsigned technique)
{
    MaterialDesc m;
    m.technique = "low";
    m.pixelModel = 0x0101;
    m.vertexModel = 0x0101;
    m.textures = technique == 4 ? 7 : 4;
    // Perturbation and pattern repeat; the reflection, fresnel and specular
    // textures do not.
    const bool clamped[7] = {false, true, true, false, false, true, true};
    for (unsigned k = 0; k < m.textures; ++k)
        m.textureSamplerStates.push_back(WaterSamplers(clamped[k]));
    const std::vector<uint32_t> t3(4, WATER_TEXGEN_TRANSFORM3);
    PassDesc first;
    first.pixel = &c.pixel1;
    first.vertex = &c.vertex1;
    first.samplers = {0, 1, 2, 3};
    first.renderStates = {1u << WATER_RS_SRCBLEND | 1u << WATER_RS_DESTBLEND |
                              1u << WATER_RS_ALPHABLENDENABLE,
                          0, WATER_BLEND_ONE, WATER_BLEND_INVSRCALPHA, 1};
    first.texGen = t3;
    first.texSources = {WATER_XF_PERTURB, WATER_XF_DETAIL | WATER_SOURCE_BUMP, WATER_XF_SCREEN,
                        WATER_XF_PATTERN};
    first.passFlags = WATER_PASS_MATRICES;
    m.passes.push_back(first);
    if (technique == 4) {
        PassDesc second;
        second.pixel = &c.pixel2;
        second.vertex = &c.vertex2;
        second.samplers = {4, 5, 6};
        second.renderStates = {1u << WATER_RS_SRCBLEND | 1u << WATER_RS_DESTBLEND |
                                   1u << WATER_RS_ALPHABLENDENABLE,
                               0, WATER_BLEND_ONE, WATER_BLEND_ONE, 1};
        second.texGen = {t3.begin(), t3.begin() + 3};
        second.texSources = {WATER_XF_PERTURB, WATER_XF_DETAIL | WATER_SOURCE_BUMP, WATER_XF_GLINT};
        second.passFlags = WATER_PASS_MATRICES;
        m.passes.push_back(second);
    }
    m.texTransformRange = uint8_t(WATER_XF_COUNT);
    m.sortClass = WATER_SORT_CLASS;
    return MaterialData(m);
}

} // namespace

const std::vector<uint8_t>& WaterMaterialFile(unsigned technique)
{
    ASSERT_MSG(technique == 3 || technique == 4, "technique == 3 || technique == 4");
    // The compiled programs name their constants: the engine's matrices,
    // fog, camera and the transforms of their coordinate sets (the pass's
    // coordinate n reads grTexTransn), and the water's own.
    static const WaterCompiled* s_compiled = [] {
        auto* c = new WaterCompiled;
        const std::vector<Const> common = {{WVC_WORLD_VIEW_PROJ, 4, "grWorldViewProj"},
                                           {WVC_WORLD_VIEW, 3, "grWorldView"},
                                           {WVC_FOG, 1, "grHazeParams"},
                                           {WVC_PERTURB, 2, "grTexTrans0"},
                                           {WVC_WORLD, 3, "grWorld"},
                                           {WVC_CAMERA, 1, "grCameraPosition"},
                                           {WVC_FRESNEL, 1, "waterFresnel"}};
        c->vertex1 = {WaterVertex1(), common};
        c->vertex1.constants.insert(c->vertex1.constants.end(),
                                    {{WVC_SCREEN, 2, "grTexTrans2"},
                                     {WVC_PATTERN, 2, "grTexTrans3"},
                                     {WVC_PATTERN_COLOR, 1, "waterPattern"},
                                     {WVC_ABSORPTION, 1, "waterAbsorption"}});
        c->vertex2 = {WaterVertex2(), common};
        c->vertex2.constants.insert(
            c->vertex2.constants.end(),
            {{WVC_GLINT, 2, "grTexTrans2"}, {WVC_SPECULAR, 1, "waterSpecularColor"}});
        c->pixel1 = {WaterPixel1(), {}};
        c->pixel2 = {WaterPixel2(), {}};
        c->data[0] = WaterBuildCompiled(*c, 3);
        c->data[1] = WaterBuildCompiled(*c, 4);
        return c;
    }();
    return s_compiled->data[technique - 3];
}
