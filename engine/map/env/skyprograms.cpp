#include "engine/map/env/skyprograms.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grprogwrite.h"
#include "engine/map/env/sky.h"

namespace {

using namespace GrProg;

const uint32_t SKY_MRGB = MXYZ, SKY_MA = MW;

// Position from the rows c0, c1 and c2; the dome lies on the far plane.
void Position(CWriter* s)
{
    s->Dcl(USAGE_POSITION, D(REG_INPUT, 0));
    s->Dcl(USAGE_COLOR, D(REG_INPUT, 5));
    s->Dcl(USAGE_TEXCOORD, D(REG_INPUT, 7));
    const Src v0 = S(REG_INPUT, 0);
    s->Op(OP_DP4, D(REG_RASTOUT, 0, MX), {v0, C(0)});
    s->Op(OP_DP4, D(REG_RASTOUT, 0, MY), {v0, C(1)});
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
        if (number == 2) {
            s.Op(OP_MOV, D(REG_TEXCRDOUT, 0, MXY), {uv});
            s.Op(OP_ADD, D(REG_TEXCRDOUT, 1, MXY), {uv, C(3)});
            s.Op(OP_MOV, D(REG_TEXCRDOUT, 2, MXY), {uv});
            s.Op(OP_ADD, D(REG_TEXCRDOUT, 3, MXY), {uv, C(3)});
            s.Op(OP_MAD, D(REG_RASTOUT, 1, MX), {haze[0], haze[1], haze[2]});
        } else {
            s.Op(OP_ADD, D(REG_TEXCRDOUT, 0, MXY), {uv, C(5)});
            s.Op(OP_ADD, D(REG_TEXCRDOUT, 1, MXY), {uv, C(5)});
            s.Op(OP_MOV, D(REG_ATTROUT, 0, SKY_MRGB), {C(6)});
            s.Op(OP_MAD, D(REG_ATTROUT, 0, SKY_MA), {haze[0], haze[1], haze[2]});
        }
        return s.Finish();
    }
    CWriter s(VERSION_PS_11);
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
            s.Op(OP_MUL, tOut(1, SKY_MRGB), {t(1), t(1, SW_W)});
            s.Op(OP_MUL, tOut(3, SKY_MRGB), {t(3), t(3, SW_W)});
            s.Op(OP_LRP, rOut(1), {w0, t(1), t(3)});
            s.Op(OP_MAD, rOut(0), {r(0), Modified(r(1, SW_W), MOD_COMPLEMENT), r(1)});
            break;
        case 3: // haze: towards the fog colour by the vertex alpha
            s.Op(OP_LRP, rOut(0, SKY_MRGB), {fogA, t(0), fog});
            s.Op(OP_MUL, rOut(0, SKY_MRGB), {r(0), t(0, SW_W)});
            s.Op(OP_MOV, rOut(0, SKY_MA), {t(0, SW_W)});
            break;
        default: // haze of two layers
            s.Op(OP_MUL, tOut(0, SKY_MRGB), {t(0), t(0, SW_W)});
            s.Op(OP_MUL, tOut(1, SKY_MRGB), {t(1), t(1, SW_W)});
            s.Op(OP_LRP, rOut(0), {w0, t(0), t(1)});
            s.Op(OP_MUL, rOut(1, SKY_MRGB), {fog, r(0, SW_W)});
            s.Op(OP_LRP, rOut(0, SKY_MRGB), {fogA, r(0), r(1)});
            break;
    }
    return s.Finish();
}

void SkyCreatePrograms(HGrMaterialProgram pixel[4], HGrMaterialProgram vertex[2])
{
    for (unsigned i = 0; i < 4; ++i) {
        const std::vector<uint32_t> tokens = SkyProgramTokens(true, i + 1);
        pixel[i] = GrMaterialProgramCreate(0, uint32_t(tokens.size() * 4), tokens.data(), 8,
                                           SKY_CONSTANT_NAMES);
    }
    for (unsigned i = 0; i < 2; ++i) {
        const std::vector<uint32_t> tokens = SkyProgramTokens(false, i + 1);
        vertex[i] = GrMaterialProgramCreate(1, uint32_t(tokens.size() * 4), tokens.data(), 8,
                                            SKY_CONSTANT_NAMES);
    }
}
