// The passes' programs run in the vertex and pixel interpreters against a
// CPU reference of each pass's arithmetic; and their material data as the
// graphics layer reads it.
#include <cmath>
#include <cstring>

#include "tests/engine/services/postproc/pptestutil.h"
#include "tests/support/vshader/pshader.h"
#include "tests/support/vshader/vshader.h"

namespace {

// Constants travel as pairs of an id and four floats. The two run helpers look each id up in the
// program's own constant list, copy the floats into the register named there and return the
// interpreter's outputs. The tests then work out the same result in plain C++ and compare within a
// tolerance. PppTexel serves both sides, so the sample callback and the reference colours read one
// synthetic texture. The last test needs a device instead and builds a material from each pass's
// data.
const float PPP_DIMS[4] = {1 / 1024.0f, 1 / 768.0f, 0, 0};

// The weights add up to 1, so a grey colour keeps its value: (0.5, 0.5, 0.5) gives 0.5.
float PppLum(const float c[4])
{
    return 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
}

// A texel colour that varies with the coordinate, different per sampler.
void PppTexel(unsigned sampler, const float uv[2], float out[4])
{
    // Starts at 1 so that sampler 0 still varies with uv[0] in the red channel.
    const float s = float(sampler + 1);
    out[0] = 0.5f + 0.4f * std::sin(13 * uv[0] * s + 3 * uv[1]);
    out[1] = 0.5f + 0.4f * std::cos(7 * uv[1] * s - uv[0]);
    out[2] = 0.5f + 0.3f * std::sin(5 * (uv[0] + uv[1]) + s);
    // Constant, and different from the alpha the motion blur test expects, so the two can't be
    // confused.
    out[3] = 0.75f;
}

struct PppVertexOut
{
    float pos[4];
    float tex[4][4];
};

// Decode and run failures are recorded as test failures but don't stop the helper, so the caller
// still gets a result to compare.
PppVertexOut PppRunVertex(EPostProcPass pass, float u, float v,
                          const std::vector<std::pair<unsigned, std::vector<float>>>& constants)
{
    const PostProcProgram& program = IPostProcVertexProgram(pass);
    std::vector<vshader::Instr> code;
    std::string error;
    EXPECT_TRUE(vshader::Decode(program.tokens.data(), program.tokens.size(), &code, &error))
        << error;
    vshader::Machine m;
    m.v[0][0] = u;
    m.v[0][1] = v;
    m.v[0][3] = 1;
    // A program constant with no entry in the table is skipped without a message, and if an id
    // appears twice the later entry wins. The copy takes 16 bytes, so each vector must hold at
    // least four floats.
    for (const PostProcProgramConst& k : program.constants)
        for (const auto& c : constants)
            if (c.first == k.constant)
                memcpy(m.c[k.reg], c.second.data(), 16);
    EXPECT_TRUE(vshader::Run(code, &m, &error)) << error << "\n" << vshader::Disassemble(code);
    PppVertexOut out;
    memcpy(out.pos, m.oPos, 16);
    memcpy(out.tex, m.oT, sizeof(out.tex));
    return out;
}

// Runs the pass's pixel program with texture coordinates `coords` and
// returns its colour.
std::vector<float>
PppRunPixel(EPostProcPass pass, const float (*coords)[4], unsigned coordCount,
            const std::vector<std::pair<unsigned, std::vector<float>>>& constants)
{
    const PostProcProgram& program = IPostProcPixelProgram(pass);
    pshader::Pixel px;
    // Coordinate sets from coordCount on are not written here, so pass as many as the program
    // samples.
    for (unsigned k = 0; k < coordCount; ++k)
        memcpy(px.t[k], coords[k], 16);
    for (const PostProcProgramConst& k : program.constants)
        for (const auto& c : constants)
            if (c.first == k.constant)
                memcpy(px.c[k.reg], c.second.data(), 16);
    // The filter arguments are ignored and only the first two coordinates count, so a tap reads
    // exactly the colour PppTexel gives at its position.
    px.sample = [](unsigned sampler, bool, const float coord[4], float, float out[4]) {
        PppTexel(sampler, coord, out);
    };
    std::string error;
    EXPECT_TRUE(pshader::Run(program.tokens.data(), program.tokens.size(), &px, &error)) << error;
    return {px.color[0], px.color[1], px.color[2], px.color[3]};
}

// Only the reference is clamped. A sum of 1.2 is expected as 1.0, so the program's own result must
// already be limited to that range. Alpha is not compared.
void PppExpectColor(const std::vector<float>& got, const float want[3], const char* what)
{
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], std::clamp(want[i], 0.0f, 1.0f), 1e-4f) << what << " channel " << i;
}

// Three corners and two inner points; the inner ones have u different from v, which shows up
// swapped axes.
const float PPP_SAMPLES[][2] = {{0, 0}, {1, 1}, {0.25f, 0.75f}, {0.6f, 0.1f}, {1, 0}};

TEST(PpPassPrograms, EveryVertexProgramCoversTheScreenAndPlacesItsTaps)
{
    const std::vector<std::pair<unsigned, std::vector<float>>> k = {
        {POSTPROC_CONST_SCREEN_DIMS_INV, {PPP_DIMS[0], PPP_DIMS[1], 0, 0}},
        {POSTPROC_CONST_BLUR_PARAMS, {1 / 256.0f, 1 / 192.0f, 0, 1.5f}},
        {POSTPROC_CONST_MOTION_BLUR, {0.01f, 0.98f, 0, 0.5f}},
        {POSTPROC_CONST_DISTORT_AFT, {0, 9.4f, 0.3f, 0}},
    };
    // In texels along the blur direction, before the spread in the fourth blur parameter (1.5
    // here) is applied.
    const float blurOffsets[4] = {-2.24766f, -0.444672f, 1.33924f, 3.0f};
    for (unsigned p = 0; p < POSTPROC_PASSES; ++p) {
        const EPostProcPass pass = EPostProcPass(p);
        for (const auto& s : PPP_SAMPLES) {
            const float u = s[0], v = s[1];
            PppVertexOut o = PppRunVertex(pass, u, v, k);
            // Amplitude 0: the full combine's grid stays in place.
            EXPECT_NEAR(o.pos[0], 2 * u - 1, 1e-6f) << p;
            // v runs downwards and clip-space y upwards: v = 0.75 gives y = -0.5.
            EXPECT_NEAR(o.pos[1], 1 - 2 * v, 1e-6f) << p;
            EXPECT_EQ(o.pos[2], 0.0f);
            EXPECT_EQ(o.pos[3], 1.0f);
            // Half a screen texel is added to both coordinates, 0.5 / 1024 across and 0.5 / 768
            // down.
            const float hu = u + 0.5f * PPP_DIMS[0], hv = v + 0.5f * PPP_DIMS[1];
            switch (pass) {
                case POSTPROC_PASS_COPY:
                    EXPECT_NEAR(o.tex[0][0], hu, 1e-7f);
                    EXPECT_NEAR(o.tex[0][1], hv, 1e-7f);
                    break;
                case POSTPROC_PASS_DOWNSAMPLE: {
                    // In source texels. From a vertex on a texel edge, offsets 1 and 3 land on
                    // corners shared by four texels, so with linear filtering the four taps cover
                    // a 4 by 4 block.
                    const float taps[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
                    for (unsigned t = 0; t < 4; ++t) {
                        EXPECT_NEAR(o.tex[t][0], u + taps[t][0] * PPP_DIMS[0], 1e-7f);
                        EXPECT_NEAR(o.tex[t][1], v + taps[t][1] * PPP_DIMS[1], 1e-7f);
                    }
                    break;
                }
                case POSTPROC_PASS_BLUR_H:
                case POSTPROC_PASS_BLUR_V: {
                    const bool vertical = pass == POSTPROC_PASS_BLUR_V;
                    // The half-texel shift follows the size given in the blur parameters, 256 by
                    // 192, and not the screen's.
                    const float bu = u + 0.5f / 256, bv = v + 0.5f / 192;
                    for (unsigned t = 0; t < 4; ++t) {
                        // The last tap lies 3.0 * 1.5 = 4.5 texels away, which is 4.5 / 256 across
                        // or 4.5 / 192 down.
                        const float step = blurOffsets[t] * 1.5f;
                        EXPECT_NEAR(o.tex[t][0], vertical ? bu : bu + step / 256, 1e-6f);
                        EXPECT_NEAR(o.tex[t][1], vertical ? bv + step / 192 : bv, 1e-6f);
                    }
                    break;
                }
                case POSTPROC_PASS_MOTION_BLUR:
                    // Scale and offset together shrink the picture's coordinates about the centre:
                    // 0.5 * 0.98 + 0.01 is 0.5 again, while 0 becomes 0.01 and 1 becomes 0.99.
                    EXPECT_NEAR(o.tex[0][0], hu * 0.98f + 0.01f, 1e-6f);
                    EXPECT_NEAR(o.tex[0][1], hv * 0.98f + 0.01f, 1e-6f);
                    break;
                // The remaining passes combine two textures. The second set is shifted by an
                // eighth of a screen texel, a quarter of the first set's shift.
                default:
                    EXPECT_NEAR(o.tex[0][0], hu, 1e-7f);
                    EXPECT_NEAR(o.tex[0][1], hv, 1e-7f);
                    EXPECT_NEAR(o.tex[1][0], u + 0.125f * PPP_DIMS[0], 1e-7f);
                    EXPECT_NEAR(o.tex[1][1], v + 0.125f * PPP_DIMS[1], 1e-7f);
                    break;
            }
        }
    }
}

TEST(PpPassPrograms, TheGridIsDisplacedByThreeWavesAndFadesAtTheEdges)
{
    const float a = 0.03f, f = 2.5f * 3.14159265f, phase = 1.7f;
    const std::vector<std::pair<unsigned, std::vector<float>>> k = {
        {POSTPROC_CONST_SCREEN_DIMS_INV, {PPP_DIMS[0], PPP_DIMS[1], 0, 0}},
        {POSTPROC_CONST_DISTORT_AFT, {a, f, phase, 0}},
    };
    // Steps of 3 reach both 0 and 39, so the borders are tested along with inner points, 14 by 14
    // in total.
    for (unsigned j = 0; j < 40; j += 3)
        for (unsigned i = 0; i < 40; i += 3) {
            const float u = float(i) / 39, v = float(j) / 39;
            // The centre would need index 19.5, so len is never zero in the divisions below.
            const double dx = u - 0.5, dy = v - 0.5, len = std::sqrt(dx * dx + dy * dy);
            const double w1 = a * std::sin(f * len + phase);
            // The factor sqrt(2) makes dx + dy twice the distance along the diagonal, so the
            // diagonal waves have double the ring wave's frequency.
            const double w2 = a * std::sin(f * std::sqrt(2.0) * (dx + dy) + phase);
            const double w3 = a * std::sin(f * std::sqrt(2.0) * (dy - dx) + phase);
            // The ring wave pushes away from the centre, the second wave along (1, 1) and the
            // third along (-1, 1).
            const double ox = w1 * dx / len + std::sqrt(2.0) * (w2 - w3);
            const double oy = w1 * dy / len + std::sqrt(2.0) * (w2 + w3);
            // Zero within 0.001 of a border, then a ramp that reaches 1 at a distance of 0.1. Grid
            // index 3 gives 3 / 39 = 0.077 and so a fade of 0.77; index 6 is already at 1.
            auto edge = [](double x) {
                const double d = std::min(x, 1 - x);
                return d < 0.001 ? 0.0 : std::min(10 * d, 1.0);
            };
            const double fade = edge(u) * edge(v);
            // The three waves are averaged, and the offset is applied in 0..1 space before the
            // change to clip space.
            const double pu = u + ox * fade / 3, pv = v + oy * fade / 3;
            PppVertexOut o = PppRunVertex(POSTPROC_PASS_FULL, u, v, k);
            EXPECT_NEAR(o.pos[0], 2 * pu - 1, 2e-5) << i << "," << j;
            EXPECT_NEAR(o.pos[1], 1 - 2 * pv, 2e-5) << i << "," << j;
            // The picture is sampled where the vertex was.
            EXPECT_NEAR(o.tex[0][0], u + 0.5f * PPP_DIMS[0], 1e-7f);
        }
}

TEST(PpPassPrograms, EveryPixelProgramMatchesItsReference)
{
    // These come to 0.498 and 0.694.
    const float bloom = 0.5f * 0.98f + 0.008f, saturation = 0.7f * 0.98f + 0.008f;
    const float tint[3] = {0.9f, 0.5f, 0.2f}, strength = 0.6f;
    // Single values are repeated in all four components, so the result doesn't depend on which
    // component a program reads.
    const std::vector<std::pair<unsigned, std::vector<float>>> k = {
        {POSTPROC_CONST_BLOOM_AMOUNT, {bloom, bloom, bloom, bloom}},
        {POSTPROC_CONST_MOTION_BLUR, {0.01f, 0.98f, 0, 0.35f}},
        {POSTPROC_CONST_SATURATION, {saturation, saturation, saturation, saturation}},
        {POSTPROC_CONST_TINT_COLOR, {tint[0], tint[1], tint[2], strength}},
        {POSTPROC_CONST_TINT_COLOR_COMP, {1 - tint[0], 1 - tint[1], 1 - tint[2], strength}},
    };
    const float coords[4][4] = {
        {0.1f, 0.2f, 0, 1}, {0.3f, 0.7f, 0, 1}, {0.55f, 0.45f, 0, 1}, {0.9f, 0.05f, 0, 1}};
    // Taps of the single-source passes; the reference expects all four from sampler 0.
    float tex[4][4];
    for (unsigned t = 0; t < 4; ++t)
        PppTexel(0, coords[t], tex[t]);
    float scene[4], bl[4];
    PppTexel(0, coords[0], scene);
    PppTexel(1, coords[1], bl);

    PppExpectColor(PppRunPixel(POSTPROC_PASS_COPY, coords, 1, k), tex[0], "copy");

    float c[4] = {};
    for (unsigned t = 0; t < 4; ++t)
        for (unsigned i = 0; i < 4; ++i)
            c[i] += tex[t][i] / 4;
    float down[3];
    // The averaged colour is scaled by its own brightness, which favours bright areas: grey 0.5
    // drops to 0.25 while white stays 1.
    for (unsigned i = 0; i < 3; ++i)
        down[i] = c[i] * PppLum(c);
    PppExpectColor(PppRunPixel(POSTPROC_PASS_DOWNSAMPLE, coords, 4, k), down, "downsample");

    // One weight per blur tap; they add up to 1, so an even area keeps its brightness.
    const float weights[4] = {0.147914f, 0.487427f, 0.328026f, 0.0366328f};
    float blur[3] = {};
    for (unsigned t = 0; t < 4; ++t)
        for (unsigned i = 0; i < 3; ++i)
            blur[i] += weights[t] * tex[t][i];
    PppExpectColor(PppRunPixel(POSTPROC_PASS_BLUR_H, coords, 4, k), blur, "blur");

    std::vector<float> motion = PppRunPixel(POSTPROC_PASS_MOTION_BLUR, coords, 1, k);
    PppExpectColor(motion, tex[0], "motion blur");
    // The texel's alpha is 0.75, so 0.35 can only have come from the fourth component of the
    // constant.
    EXPECT_NEAR(motion[3], 0.35f, 1e-6f);

    float add[3], smooth[3], sat[3], tinted[3];
    const float l = PppLum(scene);
    const float satClamped = std::clamp(saturation, 0.0f, 1.0f);
    for (unsigned i = 0; i < 3; ++i) {
        const float b = 2 * bloom * bl[i];
        add[i] = scene[i] + b;
        // Unlike the plain sum this can't pass 1 for inputs up to 1: 0.5 with 0.5 gives 0.75
        // instead of 1.
        smooth[i] = 1 - (1 - scene[i]) * (1 - b);
        sat[i] = l + (scene[i] - l) * satClamped + b;
        const float s = l + (scene[i] - l) * saturation;
        const float multiply = s * tint[i], screen = 1 - (1 - s) * (1 - tint[i]);
        // Dark pixels take the multiplied tint and bright ones the screened tint. The squared
        // brightness sets the mix, so at l = 0.5 it is a quarter of the way to screen.
        const float t = multiply + (screen - multiply) * l * l;
        // Bloom is added after the tint, so it keeps its own colour.
        tinted[i] = s + (t - s) * strength + b;
    }
    PppExpectColor(PppRunPixel(POSTPROC_PASS_ADD, coords, 2, k), add, "add");
    PppExpectColor(PppRunPixel(POSTPROC_PASS_SMOOTH_ADD, coords, 2, k), smooth, "smooth add");
    PppExpectColor(PppRunPixel(POSTPROC_PASS_SATURATION, coords, 2, k), sat, "saturation");
    PppExpectColor(PppRunPixel(POSTPROC_PASS_TINT, coords, 2, k), tinted, "tint");
    // The full pass differs from the tint pass in its vertex grid, so the same colours are
    // expected here.
    PppExpectColor(PppRunPixel(POSTPROC_PASS_FULL, coords, 2, k), tinted, "full");
}

class PpPassMaterials : public CPostProcTest
{
};

TEST_F(PpPassMaterials, EveryPassMaterialIsValidForItsSources)
{
    MakeDevice(PP_CAPS_PIXEL_SHADERS, 64, 64);
    HGrTexture textures[2] = {GrTextureCreateRenderTargetEx({64, 64}, 1, false),
                              GrTextureCreateRenderTargetEx({16, 16}, 1, false)};
    CPostProcLog log;
    for (unsigned p = 0; p < POSTPROC_PASSES; ++p) {
        const std::vector<uint8_t>& data = IPostProcMaterialData(EPostProcPass(p));
        // Stops the test before the comparison below could read past a short buffer.
        ASSERT_GE(data.size(), 8u);
        EXPECT_EQ(memcmp(data.data(), "TMAT", 4), 0);
        HGrMaterial material = GrMaterialCreateFromData(uint32_t(data.size()), data.data(),
                                                        IPostProcPassTextures(EPostProcPass(p)),
                                                        textures, 0, nullptr, 0x3E0);
        EXPECT_TRUE(GrMaterialIsReady(material)) << p;
        HandleClose(material);
    }
    // The missing first letter lets the case-sensitive search match both "Material" and
    // "material".
    EXPECT_EQ(CPostProcLog::Count("aterial"), 0u);
    // The fixture closes only its models and device, so the test must release these itself, before
    // TearDown closes the device.
    for (HGrTexture t : textures)
        HandleClose(t);
}

} // namespace
