// Device programs written token by token (vertex and pixel programs of
// shader models 1.1 and 2.0) and the material data that carries them: a
// material file ("TMAT", version 4) with the header chunk and a compiled
// shader chunk ("DX9S") of sampler-state blocks, the program records and
// one technique of one or more passes. Post-processing and the models' built-in
// materials write their programs with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace MatWrite {
struct Material;
}

namespace GrProg {

const uint32_t VERSION_VS_11 = 0xFFFE0101;
const uint32_t VERSION_PS_11 = 0xFFFF0101;
const uint32_t VERSION_VS_20 = 0xFFFE0200;
const uint32_t VERSION_PS_20 = 0xFFFF0200;
const uint32_t END_TOKEN = 0x0000FFFF;

const uint32_t OP_MOV = 1, OP_ADD = 2, OP_MAD = 4, OP_MUL = 5, OP_RSQ = 7, OP_DP3 = 8, OP_DP4 = 9,
               OP_MIN = 10, OP_MAX = 11, OP_SGE = 13, OP_LRP = 18, OP_FRC = 19, OP_DCL = 31,
               OP_TEXLD = 66, OP_DEF = 81;
// Shader model 1.x: "tex tN" shares the opcode of texld.
const uint32_t OP_TEX = OP_TEXLD;

// Register types. In a pixel program REG_INPUT holds the colours and
// REG_TEXTURE the texture registers; in a vertex program REG_RASTOUT 0 is
// the position and 1 the fog factor.
const uint32_t REG_TEMP = 0, REG_INPUT = 1, REG_CONST = 2, REG_TEXTURE = 3, REG_RASTOUT = 4,
               REG_ATTROUT = 5, REG_TEXCRDOUT = 6, REG_COLOROUT = 8, REG_SAMPLER = 10;

// Destination write masks.
const uint32_t MX = 1, MY = 2, MZ = 4, MW = 8, MXY = 3, MXYZ = 7, MZW = 12, MALL = 15;

// Source swizzles: two bits per destination component.
const uint8_t SW_XYZW = 0xE4, SW_X = 0x00, SW_Y = 0x55, SW_Z = 0xAA, SW_W = 0xFF;
const uint8_t SW_ZWZW = 0xEE; // x, y read z, w
const uint8_t SW_XXXY = 0x40; // z reads x, w reads y: (0, 1) from (0, 1, ...)
const uint8_t SW_XXYY = 0x50; // y reads x, z reads y
const uint8_t SW_YZZZ = 0xA9; // x reads y, y reads z

// Declarations: the sampler type of a shader model 2 sampler, and vertex
// input usages (the usage index sits in bits 16..19).
const uint32_t SAMPLER_2D = 2u << 27;
const uint32_t USAGE_POSITION = 0;
const uint32_t USAGE_TEXCOORD = 5;
const uint32_t USAGE_COLOR = 10;

uint32_t RegBits(uint32_t type, uint32_t number);

struct Dst
{
    uint32_t type, number, mask = MALL;
    uint32_t Token() const { return 0x80000000 | RegBits(type, number) | mask << 16; }
};

// Source modifiers beyond negation: 1 - x (shader model 1.x).
const uint8_t MOD_COMPLEMENT = 6;

struct Src
{
    uint32_t type, number;
    uint8_t swizzle = SW_XYZW;
    bool negate = false;
    uint8_t modifier = 0;
    uint32_t Token() const
    {
        return 0x80000000 | RegBits(type, number) | uint32_t(swizzle) << 16 |
               (negate ? 1u << 24 : uint32_t(modifier) << 24);
    }
};

inline Dst D(uint32_t type, uint32_t number, uint32_t mask = MALL)
{
    return Dst{type, number, mask};
}

inline Src S(uint32_t type, uint32_t number, uint8_t swizzle = SW_XYZW, bool negate = false)
{
    return Src{type, number, swizzle, negate};
}

inline Src Modified(Src s, uint8_t modifier)
{
    s.modifier = modifier;
    return s;
}

inline Dst R(uint32_t n, uint32_t mask = MALL)
{
    return D(REG_TEMP, n, mask);
}

inline Src Rs(uint32_t n, uint8_t swizzle = SW_XYZW)
{
    return S(REG_TEMP, n, swizzle);
}

inline Src NegR(uint32_t n, uint8_t swizzle = SW_XYZW)
{
    return S(REG_TEMP, n, swizzle, true);
}

inline Src C(uint32_t n, uint8_t swizzle = SW_XYZW)
{
    return S(REG_CONST, n, swizzle);
}

// One program's token stream. From shader model 2 on, every instruction
// token carries the count of tokens that follow it; before, that field is 0.
class CWriter
{
  public:
    explicit CWriter(uint32_t version);

    void Op(uint32_t op, Dst d, std::initializer_list<Src> sources);
    // "tex tN" of a 1.x pixel program.
    void Tex(uint32_t n);
    void Def(uint32_t reg, float a, float b, float c, float d);
    void Dcl(uint32_t declaration, Dst reg);
    std::vector<uint32_t> Finish();

  private:
    uint32_t Head(uint32_t op, unsigned following) const;

    std::vector<uint32_t> m_tokens;
    bool m_sized;
};

// A named constant a program reads: `rows` registers from `reg`.
struct Const
{
    uint32_t reg;
    uint32_t rows;
    const char* name;
};

struct Program
{
    std::vector<uint32_t> tokens;
    std::vector<Const> constants;
};

// One pass of a technique: its programs (no vertex program: a generated
// one), the material textures it samples in sampler order (none named: every
// texture in order), its states and its texture-coordinate sets.
struct PassDesc
{
    const Program* pixel = nullptr;
    const Program* vertex = nullptr;
    std::vector<uint32_t> samplers;
    // Render states: two state masks (0..31, 32..63), then one value per bit.
    std::vector<uint32_t> renderStates;
    // Texture-coordinate sets: the generation entry of each and the index
    // into the material's transform list it reads.
    std::vector<uint32_t> texGen;
    std::vector<uint32_t> texSources;
    uint32_t lighting = 0;
    uint32_t passFlags = 0;
};

// A material of one technique over `textures` textures, each sampled with
// the same sampler states (or with its own from `textureSamplerStates`).
// Without `passes` the technique has the one pass the material's own pass
// fields describe.
struct MaterialDesc : PassDesc
{
    const char* technique = "low";
    uint16_t pixelModel = 0x0200, vertexModel = 0x0200;
    unsigned textures = 1;
    // Sampler states: a state mask, then one value per bit.
    std::vector<uint32_t> samplerStates;
    // Per texture, when not empty: its own sampler-state list.
    std::vector<std::vector<uint32_t>> textureSamplerStates;
    std::vector<PassDesc> passes;
    // Header: texture-transform range, sort class and header flags.
    uint8_t texTransformRange = 0;
    uint8_t sortClass = 0;
    uint16_t headerFlags = 0;
};

// The compiled shader chunk's words (tag and size included); an offset
// field holds the byte distance from itself to its target.
std::vector<uint32_t> ShaderChunk(const MaterialDesc& desc);
// The whole material file.
std::vector<uint8_t> MaterialData(const MaterialDesc& desc);
// Adds the compiled shader chunk to a material file; a layer table the file
// has stays the fall-back of devices that cannot run the technique.
void AddShaderChunk(const MaterialDesc& desc, MatWrite::Material* file);

} // namespace GrProg
