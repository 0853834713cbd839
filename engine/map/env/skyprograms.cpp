/*
 * Assembles the sky's shader 1.1 token streams and delivers them in two forms. SkyCreatePrograms
 * turns all six streams into program handles, while SkyMaterialData pairs one pixel with one
 * vertex stream, names their constants, adds device states and caches the material bytes. Both
 * take their streams from SkyProgramTokens, so its register numbers must match the constant tables
 * in SkyMaterialData.
 */
#include "engine/map/env/skyprograms.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grprogwrite.h"
#include "engine/map/env/sky.h"

namespace {

using namespace GrProg;

const uint32_t SKY_MRGB = MXYZ, SKY_MA = MW;

// Device state values of the compiled materials.
const uint32_t SKY_RS_SRCBLEND = 19, SKY_RS_DESTBLEND = 20, SKY_RS_ALPHABLENDENABLE = 27;
const uint32_t SKY_BLEND_ONE = 2, SKY_BLEND_INVSRCALPHA = 6;
const uint32_t SKY_SAMP_ADDRESSV = 2, SKY_SAMP_MAGFILTER = 5, SKY_SAMP_MINFILTER = 6,
               SKY_SAMP_MIPFILTER = 7;
const uint32_t SKY_ADDRESS_CLAMP = 3, SKY_FILTER_LINEAR = 2;
// Sort classes of sort orders 3 (the dome) and 7 (the haze), and the
// header's translucent flag.
const uint8_t SKY_SORT_CLASS_DOME = 2, SKY_SORT_CLASS_HAZE = 4;
const uint16_t SKY_MTL_TRANSLUCENT = 0x80;

// Position from the rows c0, c1 and c2; the dome lies on the far plane.
void Position(CWriter* s)
{
    // SkyProgramTokens reads the haze input v5.x and the texture coordinates v7 by these register
    // numbers, so both places must change together.
    s->Dcl(USAGE_POSITION, D(REG_INPUT, 0));
    s->Dcl(USAGE_COLOR, D(REG_INPUT, 5));
    s->Dcl(USAGE_TEXCOORD, D(REG_INPUT, 7));
    const Src v0 = S(REG_INPUT, 0);
    s->Op(OP_DP4, D(REG_RASTOUT, 0, MX), {v0, C(0)});
    s->Op(OP_DP4, D(REG_RASTOUT, 0, MY), {v0, C(1)});
    // Row c2 fills both z and w, so z / w comes out as 1 and no fourth matrix row has to be bound.
    s->Op(OP_DP4, D(REG_RASTOUT, 0, MZ), {v0, C(2)});
    s->Op(OP_DP4, D(REG_RASTOUT, 0, MW), {v0, C(2)});
}

} // namespace

std::vector<uint32_t> SkyProgramTokens(bool pixel, unsigned number)
{
    const Src w0 = C(7, SW_W);
    if (!pixel) {
        CWriter s(VERSION_VS_11);
        Position(&s);
        const Src uv = S(REG_INPUT, 7);
        const Src haze[3] = {S(REG_INPUT, 5, SW_X), C(4, SW_X), C(4, SW_Y)};
        // Pixel shader 1.1 samples stage n with coordinate set n, so coordinates are repeated per
        // stage: 0 and 2 stay fixed, 1 and 3 scroll by c3. The haze factor v5.x * c4.x + c4.y goes
        // to the fog register.
        if (number == 2) {
            s.Op(OP_MOV, D(REG_TEXCRDOUT, 0, MXY), {uv});
            s.Op(OP_ADD, D(REG_TEXCRDOUT, 1, MXY), {uv, C(3)});
            s.Op(OP_MOV, D(REG_TEXCRDOUT, 2, MXY), {uv});
            s.Op(OP_ADD, D(REG_TEXCRDOUT, 3, MXY), {uv, C(3)});
            s.Op(OP_MAD, D(REG_RASTOUT, 1, MX), {haze[0], haze[1], haze[2]});
        } else {
            // Both sets are written even for one layer, so this program serves pixel programs 3
            // and 4 alike. The haze factor travels in the colour's alpha here.
            s.Op(OP_ADD, D(REG_TEXCRDOUT, 0, MXY), {uv, C(5)});
            s.Op(OP_ADD, D(REG_TEXCRDOUT, 1, MXY), {uv, C(5)});
            s.Op(OP_MOV, D(REG_ATTROUT, 0, SKY_MRGB), {C(6)});
            s.Op(OP_MAD, D(REG_ATTROUT, 0, SKY_MA), {haze[0], haze[1], haze[2]});
        }
        return s.Finish();
    }
    CWriter s(VERSION_PS_11);
    // Must agree with m.textures in SkyMaterialData: 2 or 4 for the dome, 1 or 2 for the haze.
    const unsigned textures = number == 2 ? 4 : number == 4 ? 2 : number == 1 ? 2 : 1;
    for (unsigned i = 0; i < textures; ++i)
        s.Tex(i);
    auto t = [](unsigned n, uint8_t sw = SW_XYZW) { return S(REG_TEXTURE, n, sw); };
    auto r = [](unsigned n, uint8_t sw = SW_XYZW) { return S(REG_TEMP, n, sw); };
    auto tOut = [](unsigned n, uint32_t mask = MALL) { return D(REG_TEXTURE, n, mask); };
    auto rOut = [](unsigned n, uint32_t mask = MALL) { return D(REG_TEMP, n, mask); };
    const Src fog = S(REG_INPUT, 0), fogA = S(REG_INPUT, 0, SW_W);
    switch (number) {
        case 1: // L0 premultiplied, then L1 over it by L1's alpha
            s.Op(OP_MUL, rOut(0), {t(0), t(0, SW_W)});
            s.Op(OP_LRP, rOut(0), {t(1, SW_W), t(1), r(0)});
            break;
        case 2: // both layers mixed by w0, clouds over sky
            s.Op(OP_MUL, rOut(0), {t(0), t(0, SW_W)});
            s.Op(OP_MUL, rOut(1), {t(2), t(2, SW_W)});
            s.Op(OP_LRP, rOut(0), {w0, r(0), r(1)});
            // This shader model has only r0 and r1 as temporaries, so the premultiplied clouds go
            // back into t1 and t3. The mask keeps their alpha, which the next mix needs as
            // coverage.
            s.Op(OP_MUL, tOut(1, SKY_MRGB), {t(1), t(1, SW_W)});
            s.Op(OP_MUL, tOut(3, SKY_MRGB), {t(3), t(3, SW_W)});
            s.Op(OP_LRP, rOut(1), {w0, t(1), t(3)});
            // With w0 = 0.75 and cloud alphas 0.4 and 0, r1.w is 0.3, so 0.7 of the sky remains
            // under the clouds.
            s.Op(OP_MAD, rOut(0), {r(0), Modified(r(1, SW_W), MOD_COMPLEMENT), r(1)});
            break;
        case 3: // haze: towards the fog colour by the vertex alpha
            // Vertex alpha 1 keeps the texture and 0 gives the pure haze colour; at 0.25 a quarter
            // of the texture remains.
            s.Op(OP_LRP, rOut(0, SKY_MRGB), {fogA, t(0), fog});
            s.Op(OP_MUL, rOut(0, SKY_MRGB), {r(0), t(0, SW_W)});
            s.Op(OP_MOV, rOut(0, SKY_MA), {t(0, SW_W)});
            break;
        default: // haze of two layers
            s.Op(OP_MUL, tOut(0, SKY_MRGB), {t(0), t(0, SW_W)});
            s.Op(OP_MUL, tOut(1, SKY_MRGB), {t(1), t(1, SW_W)});
            s.Op(OP_LRP, rOut(0), {w0, t(0), t(1)});
            // The mixed layers are already premultiplied, so the haze colour needs the same alpha
            // before the two are blended.
            s.Op(OP_MUL, rOut(1, SKY_MRGB), {fog, r(0, SW_W)});
            s.Op(OP_LRP, rOut(0, SKY_MRGB), {fogA, r(0), r(1)});
            break;
    }
    return s.Finish();
}

const std::vector<uint8_t>& SkyMaterialData(bool haze, unsigned layers)
{
    ASSERT_MSG(layers == 1 || layers == 2, "layers == 1 || layers == 2");
    static std::vector<uint8_t> s_data[2][2];
    // Each variant is built on its first request and kept, so the returned reference stays valid
    // for later use.
    std::vector<uint8_t>& data = s_data[haze][layers - 1];
    if (!data.empty())
        return data;
    // The compiled programs name their constants: the engine's rows of the
    // world-view-projection matrix and haze colour, and the sky's own.
    const unsigned pixelNumber = haze ? 2 + layers : layers;
    Program pixel{SkyProgramTokens(true, pixelNumber), {}};
    // The one-layer programs never read c7.
    if (layers == 2)
        pixel.constants.push_back({7, 1, "skyBlendWeights0"});
    Program vertex{SkyProgramTokens(false, haze ? 1 : 2), {{0, 3, "grWorldViewProj"}}};
    if (haze) {
        vertex.constants.push_back({4, 1, "skyHazeScale"});
        vertex.constants.push_back({5, 1, "skyCloudScroll2"});
        vertex.constants.push_back({6, 1, "grHazeColor"});
    } else {
        vertex.constants.push_back({3, 1, "skyCloudScroll1"});
        vertex.constants.push_back({4, 1, "skyHazeScale"});
    }
    MaterialDesc m;
    m.pixel = &pixel;
    m.vertex = &vertex;
    m.technique = "low";
    m.pixelModel = 0x0101;
    m.vertexModel = 0x0101;
    m.textures = haze ? layers : 2 * layers;
    // Linear filtering; the dome's v runs from the zenith to the horizon
    // and does not repeat.
    m.samplerStates = {1u << SKY_SAMP_ADDRESSV | 1u << SKY_SAMP_MAGFILTER |
                           1u << SKY_SAMP_MINFILTER | 1u << SKY_SAMP_MIPFILTER,
                       SKY_ADDRESS_CLAMP, SKY_FILTER_LINEAR, SKY_FILTER_LINEAR, SKY_FILTER_LINEAR};
    // A state list begins with a bit mask of state numbers, and the values follow in ascending
    // state order, so a new bit needs its value inserted at the matching place. Below, 19, 20 and
    // 27 pair with ONE, INVSRCALPHA and 1.
    if (haze) {
        // Premultiplied by its alpha over the dome.
        m.renderStates = {1u << SKY_RS_SRCBLEND | 1u << SKY_RS_DESTBLEND |
                              1u << SKY_RS_ALPHABLENDENABLE,
                          0, SKY_BLEND_ONE, SKY_BLEND_INVSRCALPHA, 1};
        m.sortClass = SKY_SORT_CLASS_HAZE;
        m.headerFlags = SKY_MTL_TRANSLUCENT;
    } else {
        m.renderStates = {0, 0};
        m.sortClass = SKY_SORT_CLASS_DOME;
    }
    data = MaterialData(m);
    return data;
}

void SkyCreatePrograms(HGrMaterialProgram pixel[4], HGrMaterialProgram vertex[2])
{
    for (unsigned i = 0; i < 4; ++i) {
        const std::vector<uint32_t> tokens = SkyProgramTokens(true, i + 1);
        // The size is in bytes, four per token; the leading argument is 0 for pixel and 1 for
        // vertex programs.
        pixel[i] = GrMaterialProgramCreate(0, uint32_t(tokens.size() * 4), tokens.data(), 8,
                                           SKY_CONSTANT_NAMES);
    }
    for (unsigned i = 0; i < 2; ++i) {
        const std::vector<uint32_t> tokens = SkyProgramTokens(false, i + 1);
        vertex[i] = GrMaterialProgramCreate(1, uint32_t(tokens.size() * 4), tokens.data(), 8,
                                            SKY_CONSTANT_NAMES);
    }
}
