#include "engine/map/env/skyprograms.h"

#include "engine/gr/grmaterial.h"
#include "engine/map/env/sky.h"

namespace {

// Register types.
enum : uint32_t
{
    R_TEMP = 0,
    R_INPUT = 1,
    R_CONST = 2,
    R_TEXTURE = 3,
    R_RASTOUT = 4,
    R_ATTROUT = 5,
    R_TEXCRDOUT = 6,
};

enum : uint32_t
{
    OP_MOV = 1,
    OP_ADD = 2,
    OP_MAD = 4,
    OP_MUL = 5,
    OP_DP4 = 9,
    OP_LRP = 18,
    OP_DCL = 31,
    OP_TEX = 66,
    OP_END = 0xFFFF,
};

const uint32_t M_X = 0x1, M_Y = 0x2, M_XY = 0x3, M_RGB = 0x7, M_A = 0x8, M_ALL = 0xF;
const uint32_t S_ID = 0xE4, S_X = 0x00, S_Y = 0x55, S_A = 0xFF;
const uint32_t MOD_COMP = 6;

uint32_t Type(uint32_t type)
{
    return (type & 7) << 28 | ((type >> 3) & 3) << 11;
}

uint32_t Dst(uint32_t type, uint32_t n, uint32_t mask = M_ALL)
{
    return 0x80000000u | Type(type) | mask << 16 | n;
}

uint32_t Src(uint32_t type, uint32_t n, uint32_t swizzle = S_ID, uint32_t mod = 0)
{
    return 0x80000000u | Type(type) | swizzle << 16 | mod << 24 | n;
}

struct Stream
{
    std::vector<uint32_t> t;
    void Op(uint32_t op, std::initializer_list<uint32_t> params)
    {
        t.push_back(op);
        t.insert(t.end(), params);
    }
    void Dcl(uint32_t usage, uint32_t reg)
    {
        Op(OP_DCL, {0x80000000u | usage, Dst(R_INPUT, reg)});
    }
};

const uint32_t USAGE_POSITION = 0, USAGE_TEXCOORD = 5, USAGE_COLOR = 10;

// Position from the rows c0, c1 and c2; the dome lies on the far plane.
void Position(Stream* s)
{
    s->Dcl(USAGE_POSITION, 0);
    s->Dcl(USAGE_COLOR, 5);
    s->Dcl(USAGE_TEXCOORD, 7);
    const uint32_t v0 = Src(R_INPUT, 0);
    s->Op(OP_DP4, {Dst(R_RASTOUT, 0, M_X), v0, Src(R_CONST, 0)});
    s->Op(OP_DP4, {Dst(R_RASTOUT, 0, M_Y), v0, Src(R_CONST, 1)});
    s->Op(OP_DP4, {Dst(R_RASTOUT, 0, 0x4), v0, Src(R_CONST, 2)});
    s->Op(OP_DP4, {Dst(R_RASTOUT, 0, 0x8), v0, Src(R_CONST, 2)});
}

} // namespace

std::vector<uint32_t> SkyProgramTokens(bool pixel, unsigned number)
{
    Stream s;
    const uint32_t w0 = Src(R_CONST, 7, S_A);
    if (!pixel) {
        s.t.push_back(0xFFFE0101);
        Position(&s);
        const uint32_t uv = Src(R_INPUT, 7);
        const uint32_t haze[3] = {Src(R_INPUT, 5, S_X), Src(R_CONST, 4, S_X),
                                  Src(R_CONST, 4, S_Y)};
        if (number == 2) {
            s.Op(OP_MOV, {Dst(R_TEXCRDOUT, 0, M_XY), uv});
            s.Op(OP_ADD, {Dst(R_TEXCRDOUT, 1, M_XY), uv, Src(R_CONST, 3)});
            s.Op(OP_MOV, {Dst(R_TEXCRDOUT, 2, M_XY), uv});
            s.Op(OP_ADD, {Dst(R_TEXCRDOUT, 3, M_XY), uv, Src(R_CONST, 3)});
            s.Op(OP_MAD, {Dst(R_RASTOUT, 1, M_X), haze[0], haze[1], haze[2]});
        } else {
            s.Op(OP_ADD, {Dst(R_TEXCRDOUT, 0, M_XY), uv, Src(R_CONST, 5)});
            s.Op(OP_ADD, {Dst(R_TEXCRDOUT, 1, M_XY), uv, Src(R_CONST, 5)});
            s.Op(OP_MOV, {Dst(R_ATTROUT, 0, M_RGB), Src(R_CONST, 6)});
            s.Op(OP_MAD, {Dst(R_ATTROUT, 0, M_A), haze[0], haze[1], haze[2]});
        }
        s.t.push_back(OP_END);
        return s.t;
    }
    s.t.push_back(0xFFFF0101);
    const unsigned textures = number == 2 ? 4 : number == 4 ? 2 : number == 1 ? 2 : 1;
    for (unsigned i = 0; i < textures; ++i)
        s.Op(OP_TEX, {Dst(R_TEXTURE, i)});
    auto t = [](unsigned n, uint32_t sw = S_ID) { return Src(R_TEXTURE, n, sw); };
    auto r = [](unsigned n, uint32_t sw = S_ID, uint32_t mod = 0) {
        return Src(R_TEMP, n, sw, mod);
    };
    const uint32_t fog = Src(R_INPUT, 0), fogA = Src(R_INPUT, 0, S_A);
    switch (number) {
        case 1: // L0 premultiplied, then L1 over it by L1's alpha
            s.Op(OP_MUL, {Dst(R_TEMP, 0), t(0), t(0, S_A)});
            s.Op(OP_LRP, {Dst(R_TEMP, 0), t(1, S_A), t(1), r(0)});
            break;
        case 2: // both layers mixed by w0, clouds over sky
            s.Op(OP_MUL, {Dst(R_TEMP, 0), t(0), t(0, S_A)});
            s.Op(OP_MUL, {Dst(R_TEMP, 1), t(2), t(2, S_A)});
            s.Op(OP_LRP, {Dst(R_TEMP, 0), w0, r(0), r(1)});
            s.Op(OP_MUL, {Dst(R_TEXTURE, 1, M_RGB), t(1), t(1, S_A)});
            s.Op(OP_MUL, {Dst(R_TEXTURE, 3, M_RGB), t(3), t(3, S_A)});
            s.Op(OP_LRP, {Dst(R_TEMP, 1), w0, t(1), t(3)});
            s.Op(OP_MAD, {Dst(R_TEMP, 0), r(0), r(1, S_A, MOD_COMP), r(1)});
            break;
        case 3: // haze: towards the fog colour by the vertex alpha
            s.Op(OP_LRP, {Dst(R_TEMP, 0, M_RGB), fogA, t(0), fog});
            s.Op(OP_MUL, {Dst(R_TEMP, 0, M_RGB), r(0), t(0, S_A)});
            s.Op(OP_MOV, {Dst(R_TEMP, 0, M_A), t(0, S_A)});
            break;
        default: // haze of two layers
            s.Op(OP_MUL, {Dst(R_TEXTURE, 0, M_RGB), t(0), t(0, S_A)});
            s.Op(OP_MUL, {Dst(R_TEXTURE, 1, M_RGB), t(1), t(1, S_A)});
            s.Op(OP_LRP, {Dst(R_TEMP, 0), w0, t(0), t(1)});
            s.Op(OP_MUL, {Dst(R_TEMP, 1, M_RGB), fog, r(0, S_A)});
            s.Op(OP_LRP, {Dst(R_TEMP, 0, M_RGB), fogA, r(0), r(1)});
            break;
    }
    s.t.push_back(OP_END);
    return s.t;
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
