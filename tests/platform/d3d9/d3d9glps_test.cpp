// Pixel shaders on the OpenGL Direct3D 9 layer: per-instruction quads of
// ps_1_1 to ps_1_4 and ps_2_0 programs whose colours must agree with the
// CPU interpreter (instructions, source and result modifiers, the 1.x
// ranges, texture addressing, co-issue and the phases of ps_1_4), and the
// programs the layer refuses.
#include <cmath>
#include <map>
#include <random>

#include "platform/d3d9/d3d9glint.h"
#include "tests/platform/d3d9/d3d9gltest.h"
#include "tests/support/vshader/pshader.h"

namespace d3d9test {
namespace {

// Register types of pixel programs.
const uint32_t PS_R = 0, PS_V = 1, PS_C = 2, PS_T = 3, PS_OC = 8, PS_S = 10;
// Source modifiers.
const uint32_t PS_NEG = 1, PS_BIAS = 2, PS_BX2 = 4, PS_COMP = 6, PS_X2 = 7, PS_DZ = 9, PS_DW = 10;
// Result shifts.
const int PS_X4 = 2, PS_D2 = -1, PS_X8 = 3, PS_D8 = -3;

// The register type is split over two fields: its low three bits go to bits 28 to 30 and the next
// two to bits 11 and 12. PS_OC, which is 8, therefore gives 0 in the upper field and 1 in the
// lower one, so PsDst(PS_OC, 0) is 0x800F0800. The shift is kept as four bits of two's complement:
// PS_D2, -1, is stored as 0xF and PS_D8, -3, as 0xD.
uint32_t PsDst(uint32_t type, uint32_t number, uint32_t mask = 0xF, bool sat = false, int shift = 0)
{
    return 0x80000000u | (type & 7) << 28 | (type >> 3 & 3) << 11 | mask << 16 |
           (sat ? 0x100000u : 0u) | uint32_t(shift & 0xF) << 24 | number;
}

// The swizzle holds two bits for each component, x in the lowest pair. 0xE4 is the identity, and a
// value that repeats one pair replicates a component: 0x00 is x, 0x55 y, 0xAA z and 0xFF w. The
// type is split as in PsDst.
uint32_t PsSrc(uint32_t type, uint32_t number, uint8_t swizzle = 0xE4, uint32_t modifier = 0)
{
    return 0x80000000u | (type & 7) << 28 | (type >> 3 & 3) << 11 | uint32_t(swizzle) << 16 |
           modifier << 24 | number;
}

// Builds a token stream by appending, so calls must come in program order. The building methods
// return the program to allow chaining, while End and Finish hand out a finished copy.
struct PsProgram
{
    std::vector<uint32_t> tokens;
    // The minor version comes first, so PsProgram(4) is ps_1_4 and PsProgram(0, 2) is ps_2_0.
    explicit PsProgram(unsigned minor, unsigned major = 1)
    {
        tokens.push_back(0xFFFF0000u | major << 8 | minor);
    }
    // Decides the encoding of what follows: Op and Def write a length into bits 24 and up only
    // when this holds, and Finish picks its output register by it.
    bool V2() const { return tokens[0] >= 0xFFFF0200u; }
    // An instruction; 2.0 programs carry its length.
    PsProgram& Op(uint32_t opcode, std::initializer_list<uint32_t> params, bool coissue = false,
                  uint32_t control = 0)
    {
        // The length counts the parameter tokens and not the instruction token itself. Bit 30
        // marks the second half of a co-issued pair, and control, from bit 16 up, selects variants
        // such as the projected and biased texld of 2.0.
        uint32_t token = opcode | control << 16 | (coissue ? 0x40000000u : 0u);
        if (V2())
            token |= uint32_t(params.size()) << 24;
        tokens.push_back(token);
        tokens.insert(tokens.end(), params);
        return *this;
    }
    PsProgram& Def(uint32_t reg, float x, float y, float z, float w)
    {
        // The length of 5 is the destination plus four floats. The floats go in as raw bit
        // patterns through memcpy, since a token is an integer.
        tokens.push_back(81 | (V2() ? 5u << 24 : 0u));
        tokens.push_back(PsDst(PS_C, reg));
        for (float f : {x, y, z, w}) {
            uint32_t bits;
            memcpy(&bits, &f, 4);
            tokens.push_back(bits);
        }
        return *this;
    }
    PsProgram& DclT(uint32_t reg) { return Op(31, {0x80000000u, PsDst(PS_T, reg)}); }
    PsProgram& DclV(uint32_t reg) { return Op(31, {0x80000000u, PsDst(PS_V, reg)}); }
    PsProgram& DclS(uint32_t reg, uint32_t kind = 2)
    {
        // The texture kind sits from bit 27 up. The tests use 2 for a 2D texture, 3 for a cube and
        // 4 for a volume.
        return Op(31, {0x80000000u | kind << 27, PsDst(PS_S, reg)});
    }
    PsProgram& Phase()
    {
        tokens.push_back(0xFFFD);
        return *this;
    }
    // The result in r0 (1.x) or oC0 (2.0), mapped from -2..2 into 0..1
    // through c6 = 0.25 and c7 = 0.5.
    std::vector<uint32_t> Finish()
    {
        // Appends a mad to the program itself, so each further call adds another mapping on top of
        // the last. An r0 of -2 gives 0, 0 gives 0.5 and 2 gives 1, which lets signed results
        // survive an 8-bit target. It relies on the caller having loaded c6 and c7, as RunCases
        // does.
        Op(4, {V2() ? PsDst(PS_OC, 0) : PsDst(PS_R, 0), PsSrc(PS_R, 0), PsSrc(PS_C, 6),
               PsSrc(PS_C, 7)});
        return End();
    }
    std::vector<uint32_t> End()
    {
        // Works on a copy, so the program is unchanged and End can be called again for the same
        // tokens, as the depth test for 1.x does.
        std::vector<uint32_t> out = tokens;
        out.push_back(0x0000FFFF);
        return out;
    }
};

// A pre-transformed vertex with two colours and six four-component
// coordinate sets.
struct PsVertex
{
    // The member order and sizes must match the offsets in s_psElements: 16 bytes of position, 32
    // of colours and 96 of coordinates make a stride of 144.
    float pos[4];
    float color[2][4];
    float t[6][4];
};

// POSITIONT marks the position as already in screen space, so the vertices reach the rasteriser
// without a vertex shader and the tests can place quads by pixel.
const D3d9VertexElement s_psElements[] = {
    {0, 0, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_POSITIONT, 0},
    {0, 16, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_COLOR, 0},
    {0, 32, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_COLOR, 1},
    {0, 48, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_TEXCOORD, 0},
    {0, 64, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_TEXCOORD, 1},
    {0, 80, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_TEXCOORD, 2},
    {0, 96, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_TEXCOORD, 3},
    {0, 112, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_TEXCOORD, 4},
    {0, 128, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_TEXCOORD, 5},
    D3D9_DECL_END,
};

const unsigned PS_TEX = 16;           // edge of the 2D textures
const uint32_t PS_CLEAR = 0x80402010; // what a killed pixel leaves

// Smooth, periodic texels, so that bilinear lookups agree closely with the
// CPU's; each texture has its own phase.
uint32_t PsTexel(unsigned texture, unsigned x, unsigned y)
{
    // k makes one full turn over the 16 texels of an edge. The waves swing 0.4 around 0.5, so the
    // bytes stay between about 25 and 230 and the conversion to unsigned never meets a negative
    // value or one above 255.
    const float k = 6.2831853f / float(PS_TEX), p = float(texture) * 1.7f;
    auto v = [](float f) { return unsigned(std::lround((0.5f + 0.4f * f) * 255.0f)); };
    return Argb(v(std::cos(k * float(x - y) + p)), v(std::sin(k * float(x) + p)),
                v(std::cos(k * float(y) + 2 * p)), v(std::sin(k * float(x + y) - p)));
}

// The faces' colours of the cube texture.
const uint32_t s_psFaces[6] = {0xFFFF4020, 0xFF20FF40, 0xFF4020FF,
                               0xFFFFFF20, 0xFF20FFFF, 0xFFFF20FF};

// The CPU's 2D lookup with wrapped addressing, giving red, green, blue, alpha in 0..1. It computes
// its texels with PsTexel, the same function that filled the textures, so it needs no copy of
// them.
void PsBilinear(unsigned texture, const float coord[4], bool point, float out[4])
{
    // Texel centres lie at half coordinates, hence the 0.5. A coordinate of 0.5 gives 7.5, that is
    // texels 7 and 8 at equal weight.
    float u = coord[0] * float(PS_TEX) - 0.5f, v = coord[1] * float(PS_TEX) - 0.5f;
    float fu = std::floor(u), fv = std::floor(v);
    float au = u - fu, av = v - fv;
    // Adding the 0.5 back makes the floor pick the texel that contains the coordinate: 0.5 gives
    // texel 8. With both weights at zero, only the x0, y0 texel counts in the sum below.
    if (point) {
        fu = std::floor(u + 0.5f);
        fv = std::floor(v + 0.5f);
        au = av = 0.0f;
    }
    auto wrap = [](float f) {
        // The remainder of a negative number is negative in C++, so it is moved up by one edge: -4
        // % 16 is -4 and becomes texel 12. Coordinates below zero do occur, as RunCases draws them
        // from -0.2 up.
        long i = long(f) % long(PS_TEX);
        return unsigned(i < 0 ? i + long(PS_TEX) : i);
    };
    unsigned x0 = wrap(fu), x1 = wrap(fu + 1), y0 = wrap(fv), y1 = wrap(fv + 1);
    // Bit positions of red, green, blue and alpha in the packed colour, so out follows the
    // component order of a shader register.
    const unsigned shifts[4] = {16, 8, 0, 24};
    for (unsigned c = 0; c < 4; ++c) {
        auto at = [&](unsigned x, unsigned y) {
            return float(Channel(PsTexel(texture, x, y), shifts[c])) / 255.0f;
        };
        out[c] = (at(x0, y0) * (1 - au) + at(x1, y0) * au) * (1 - av) +
                 (at(x0, y1) * (1 - au) + at(x1, y1) * au) * av;
    }
}

// Selects a face by the axis of largest magnitude and its sign; ties go to x, then to y. (0.3,
// -0.9, 0.5) picks face 3, the negative y one. As each face has a single colour, the position
// within the face need not be computed.
void PsCube(const float coord[4], float out[4])
{
    float ax = std::fabs(coord[0]), ay = std::fabs(coord[1]), az = std::fabs(coord[2]);
    unsigned face = ax >= ay && ax >= az ? (coord[0] >= 0 ? 0 : 1)
                    : ay >= az           ? (coord[1] >= 0 ? 2 : 3)
                                         : (coord[2] >= 0 ? 4 : 5);
    const unsigned shifts[4] = {16, 8, 0, 24};
    for (unsigned c = 0; c < 4; ++c)
        out[c] = float(Channel(s_psFaces[face], shifts[c])) / 255.0f;
}

// The tests fill this with brace lists, so the order of the members matters: a third value is the
// cube mask and a fourth the projection mask.
struct PsCase
{
    const char* name;
    std::vector<uint32_t> tokens;
    uint8_t cubeMask = 0;  // stages given the cube texture
    uint8_t projMask = 0;  // 1.x stages with projected lookups
    bool nearZero = false; // coordinates around zero (texkill)
};

// Holds the device objects that the pixel shader tests share and runs a program on both sides: the
// layer draws it and the interpreter computes the expected colour from the same registers,
// matrices and texels. What SetUp binds must stay in step with what DrawCell tells the
// interpreter.
class D3d9GlPs : public GlDevice
{
  protected:
    void SetUp() override
    {
        GlDevice::SetUp();
        // Without a device nothing is created. The members stay null, which TearDown checks for
        // before it releases them.
        if (!m_device)
            return;
        ASSERT_EQ(m_device->CreateVertexDeclaration(s_psElements, &m_decl), D3D9_OK);
        m_device->SetVertexDeclaration(m_decl);
        ASSERT_EQ(
            m_device->CreateRenderTarget(SIZE, SIZE, D3D9_FMT_A8R8G8B8, 0, 0, false, &m_target),
            D3D9_OK);
        m_device->SetRenderTarget(0, m_target);
        for (unsigned n = 0; n < 3; ++n) {
            ASSERT_EQ(m_device->CreateTexture(PS_TEX, PS_TEX, 1, 0, D3D9_FMT_A8R8G8B8,
                                              D3D9_POOL_MANAGED, &m_textures[n]),
                      D3D9_OK);
            D3d9LockedRect locked;
            ASSERT_EQ(m_textures[n]->LockRect(0, &locked, nullptr, 0), D3D9_OK);
            for (unsigned y = 0; y < PS_TEX; ++y)
                for (unsigned x = 0; x < PS_TEX; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                y * unsigned(locked.pitch))[x] = PsTexel(n, x, y);
            m_textures[n]->UnlockRect(0);
        }
        ASSERT_EQ(
            m_device->CreateCubeTexture(4, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &m_cube),
            D3D9_OK);
        // The face index used here is the one PsCube computes, so both sides must keep the order
        // +x, -x, +y, -y, +z, -z.
        for (unsigned face = 0; face < 6; ++face) {
            D3d9LockedRect locked;
            ASSERT_EQ(m_cube->LockRect(face, 0, &locked, nullptr, 0), D3D9_OK);
            for (unsigned y = 0; y < 4; ++y)
                for (unsigned x = 0; x < 4; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                y * unsigned(locked.pitch))[x] = s_psFaces[face];
            m_cube->UnlockRect(face, 0);
        }
        // Stage 0 samples exact texels: dependent reads take their offsets
        // from it, and a filtered texel's rounding would move them.
        for (unsigned s = 1; s < 8; ++s) {
            // Both filter states have to agree with DrawCell, which asks PsBilinear for a point
            // lookup on sampler 0 and a bilinear one on the others.
            m_device->SetSamplerState(s, 5, D3D9_TEXF_LINEAR);
            m_device->SetSamplerState(s, 6, D3D9_TEXF_LINEAR);
        }
        // Bump matrices and luminance of every stage.
        for (unsigned s = 0; s < 8; ++s) {
            // The first and last entries differ from stage to stage, so a program that used
            // another stage's matrix would give a different colour. Stage 1, for example, has 0.6,
            // -0.25, 0.3, 0.7.
            const float m[4] = {0.5f + 0.1f * float(s), -0.25f, 0.3f, 0.75f - 0.05f * float(s)};
            for (unsigned k = 0; k < 4; ++k) {
                // Stage states take integers, so the float's bits are passed unchanged; a numeric
                // cast would turn 0.6 into 0. The value is also kept in m_bump for the
                // interpreter.
                uint32_t bits;
                memcpy(&bits, &m[k], 4);
                m_device->SetTextureStageState(s, 7 + k, bits);
                m_bump[s][k] = m[k];
            }
            // Scale and offset of the luminance that texbeml applies. The offset grows with the
            // stage, from 0 at stage 0 to 0.7 at stage 7.
            m_bumpL[s][0] = 0.8f;
            m_bumpL[s][1] = 0.1f * float(s);
            uint32_t bits;
            memcpy(&bits, &m_bumpL[s][0], 4);
            m_device->SetTextureStageState(s, 22, bits);
            memcpy(&bits, &m_bumpL[s][1], 4);
            m_device->SetTextureStageState(s, 23, bits);
        }
    }
    void TearDown() override
    {
        // Shader, textures and render target are unbound before their references are given up
        // below, so the device no longer has the fixture's objects in use.
        if (m_device) {
            m_device->SetPixelShader(nullptr);
            for (unsigned s = 0; s < 8; ++s)
                m_device->SetTexture(s, nullptr);
            ID3d9Surface* back = nullptr;
            if (m_device->GetBackBuffer(0, 0, &back) == D3D9_OK) {
                m_device->SetRenderTarget(0, back);
                // GetBackBuffer returned a reference of its own, which is dropped once the surface
                // is bound.
                back->Release();
            }
        }
        // m_shaders holds the one reference to release for each shader. The pointers in m_byCase
        // refer to the same objects and must not be released as well.
        for (ID3d9PixelShader* shader : m_shaders)
            shader->Release();
        for (ID3d9Texture* texture : m_textures)
            if (texture)
                texture->Release();
        if (m_cube)
            m_cube->Release();
        if (m_target)
            m_target->Release();
        if (m_decl)
            m_decl->Release();
        // The base class goes last, after the objects made from its device have been released.
        GlDevice::TearDown();
    }

    // The fixture owns the shader it returns, so callers don't release it. On failure the test is
    // marked as failed and null comes back, which callers have to check before using it.
    ID3d9PixelShader* Create(const std::vector<uint32_t>& tokens)
    {
        ID3d9PixelShader* shader = nullptr;
        EXPECT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), D3D9_OK);
        if (shader)
            m_shaders.push_back(shader);
        return shader;
    }

    // Binds the textures a case wants: 2D texture s % 3 on stage s, or the
    // cube.
    void BindTextures(uint8_t cubeMask)
    {
        for (unsigned s = 0; s < 8; ++s) {
            if (cubeMask & (1u << s))
                m_device->SetTexture(s, m_cube);
            else
                m_device->SetTexture(s, m_textures[s % 3]);
        }
    }

    // Draws cell n (8 x 8 cells of 8 pixels) with the pixel's inputs and
    // returns the interpreter's colour (the clear colour when it kills).
    uint32_t DrawCell(unsigned n, const PsCase& c, pshader::Pixel* px, bool* ok)
    {
        // Cells run row by row. Cell 10 is column 2, row 1: its quad spans x 17 to 23 and y 9 to
        // 15, and RunCases reads the pixel at 20, 12. The free pixel at the edges keeps neighbours
        // apart.
        unsigned cx = n % 8, cy = n / 8;
        float x0 = float(cx * 8 + 1), x1 = float(cx * 8 + 7);
        float y0 = float(cy * 8 + 1), y1 = float(cy * 8 + 7);
        PsVertex quad[4];
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        for (unsigned i = 0; i < 4; ++i) {
            const float pos[4] = {corners[i][0], corners[i][1], 0.5f, 1.0f};
            memcpy(quad[i].pos, pos, sizeof pos);
            // All four vertices get the same colours and coordinates, so interpolation leaves them
            // constant and each pixel of the quad runs with the registers the interpreter gets.
            memcpy(quad[i].color, px->v, sizeof quad[i].color);
            memcpy(quad[i].t, px->t, sizeof quad[i].t);
        }
        // Uploads c0 to c31, more than the eight constants of 1.x. A constant set by a def inside
        // the program takes its value from there instead.
        m_device->SetPixelShaderConstantF(0, &px->c[0][0], 32);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof(PsVertex)),
                  D3D9_OK);
        memcpy(px->bump, m_bump, sizeof m_bump);
        memcpy(px->bumpL, m_bumpL, sizeof m_bumpL);
        px->cubeMask = c.cubeMask;
        px->projMask = c.projMask;
        // The callback stays in px after the return and refers to c, so c must still exist if px
        // is run again. The bias is ignored because the test textures have a single level.
        px->sample = [&c](unsigned sampler, bool cube, const float coord[4], float /*bias*/,
                          float out[4]) {
            // A 2.0 program declares its sampler's kind, which arrives as cube. In 1.x the bound
            // texture decides, so the case's mask is consulted as well.
            bool is2_0 = c.tokens[0] >= 0xFFFF0200u;
            if (cube || (!is2_0 && (c.cubeMask >> sampler) & 1))
                PsCube(coord, out);
            else
                PsBilinear(sampler % 3, coord, sampler == 0, out);
        };
        std::string error;
        *ok = pshader::Run(c.tokens.data(), c.tokens.size(), px, &error);
        EXPECT_TRUE(*ok) << c.name << ": " << error;
        // A killed pixel writes nothing, so the target still shows what Clear left there.
        if (px->killed)
            return PS_CLEAR;
        unsigned v[4];
        for (unsigned i = 0; i < 4; ++i)
            v[i] = unsigned(std::lround(px->color[i] * 255.0f));
        // Registers hold red, green, blue, alpha, while Argb takes alpha first.
        return Argb(v[3], v[0], v[1], v[2]);
    }

    // Runs every case on `perCase` cells with random inputs and compares
    // the centre of each cell with the interpreter.
    void RunCases(const std::vector<PsCase>& cases, unsigned perCase = 2)
    {
        // A fixed seed gives the same inputs on each run, so a failing cell can be reproduced.
        // Adding a case or changing the order of the draws below shifts the numbers for the cases
        // after it.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), wide(-1.3f, 1.3f),
            coord(-0.2f, 1.2f), w(0.6f, 1.8f);
        // Rounds up to whole frames of 64 cells: 31 cases at two cells are 62 and fit one frame,
        // while 33 cases are 66 and need two.
        unsigned frames = unsigned((cases.size() * perCase + 63) / 64);
        for (unsigned frame = 0; frame < frames; ++frame) {
            m_device->Clear(D3D9_CLEAR_TARGET, PS_CLEAR, 1.0f, 0);
            struct Want
            {
                unsigned cell;
                uint32_t color;
                const char* name;
            };
            std::vector<Want> wants;
            for (unsigned n = 0; n < 64; ++n) {
                // Consecutive cells share a case: with two per case, cells 4 and 5 of the first
                // frame are case 2, and cell 0 of the second frame is case 32.
                size_t index = (frame * 64 + n) / perCase;
                if (index >= cases.size())
                    break;
                const PsCase& c = cases[index];
                // A case's shader is created once and reused for its other cells, also across
                // frames. The key is only the index, so a second RunCases with another list in the
                // same test would find the first list's shaders.
                if (!m_byCase.count(index))
                    m_byCase[index] = Create(c.tokens);
                ID3d9PixelShader* shader = m_byCase[index];
                ASSERT_NE(shader, nullptr) << c.name;
                m_device->SetPixelShader(shader);
                BindTextures(c.cubeMask);
                for (unsigned s = 0; s < 8; ++s)
                    m_device->SetTextureStageState(s, 24, (c.projMask >> s) & 1 ? 0x100u : 0u);
                pshader::Pixel px;
                for (auto& reg : px.v)
                    for (float& f : reg)
                        f = unit(random);
                for (auto& reg : px.t) {
                    // The ordinary range passes both ends of 0..1, so wrapping is exercised. Near
                    // zero the range is -0.3 to 0.7: each component is negative about three times
                    // in ten, so texkill both kills and keeps pixels.
                    for (float& f : reg)
                        f = c.nearZero ? unit(random) - 0.3f : coord(random);
                    // Gives z a range of 0.4 to 1.6, and w below gets 0.6 to 1.8, so the quotients
                    // of the projected lookups stay bounded. For texkill z keeps its value around
                    // zero, as it is one of the components tested.
                    reg[2] = c.nearZero ? reg[2] : w(random) - 0.2f; // kept away from 0 (_dz)
                    reg[3] = w(random);
                }
                for (auto& reg : px.c)
                    for (float& f : reg)
                        f = wide(random);
                const float scale[4] = {0.25f, 0.25f, 0.25f, 0.25f},
                            bias[4] = {0.5f, 0.5f, 0.5f, 0.5f};
                // Must follow the random fill, which also wrote c6 and c7. Without these values
                // the mapping that Finish appends would be random too.
                memcpy(px.c[6], scale, sizeof scale);
                memcpy(px.c[7], bias, sizeof bias);
                bool ok = false;
                uint32_t want = DrawCell(n, c, &px, &ok);
                // When the interpreter failed there is no colour to compare. DrawCell has already
                // reported the error, so the cell is left out.
                if (ok)
                    wants.push_back({n, want, c.name});
            }
            // The target is read once per frame, after all cells are drawn, and before the next
            // Clear wipes them.
            Image got = ReadTarget();
            for (const Want& want : wants) {
                unsigned n = want.cell;
                uint32_t g = got.At((n % 8) * 8 + 4, (n / 8) * 8 + 4);
                // Each channel may differ by 2 of 255, which allows for rounding and filter
                // precision. Since Finish scales by 0.25, this corresponds to about 0.03 in r0.
                for (unsigned shift = 0; shift < 32; shift += 8)
                    EXPECT_LE(std::abs(int(Channel(g, shift)) - int(Channel(want.color, shift))), 2)
                        << want.name << " in cell " << n << ": got " << std::hex << g << ", want "
                        << want.color;
            }
        }
    }

    ID3d9VertexDeclaration* m_decl = nullptr;
    ID3d9Surface* m_target = nullptr;
    ID3d9Texture* m_textures[3] = {};
    ID3d9CubeTexture* m_cube = nullptr;
    std::vector<ID3d9PixelShader*> m_shaders;
    std::map<size_t, ID3d9PixelShader*> m_byCase;
    // Per stage, in the order the states are set. Entries 0 and 2 weigh du and dv for the u
    // offset, entries 1 and 3 for the v offset.
    float m_bump[8][4] = {};
    float m_bumpL[8][2] = {};
};

// ps_1_1 to ps_1_3: arithmetic with every modifier, the ranges, co-issue
// and each texture addressing instruction.
TEST_F(D3d9GlPs, Version1InstructionsAgreeWithTheInterpreter)
{
    std::vector<PsCase> cases;
    // Applies one instruction to v0, which lies in 0..1, and c1, which can be negative. Cases that
    // pass a minor of 2 use instructions ps_1_1 lacks, such as dp4 and cmp.
    auto binary = [](uint32_t opcode, unsigned minor = 1) {
        PsProgram p(minor);
        p.Op(opcode, {PsDst(PS_R, 0), PsSrc(PS_V, 0), PsSrc(PS_C, 1)});
        return p.Finish();
    };
    auto ternary = [](uint32_t opcode, unsigned minor = 1) {
        PsProgram p(minor);
        p.Op(opcode, {PsDst(PS_R, 0), PsSrc(PS_V, 0), PsSrc(PS_C, 1), PsSrc(PS_V, 1)});
        return p.Finish();
    };
    {
        PsProgram p(1);
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_C, 1)});
        cases.push_back({"mov", p.Finish()});
    }
    cases.push_back({"add", binary(2)});
    cases.push_back({"sub", binary(3)});
    cases.push_back({"mul", binary(5)});
    cases.push_back({"dp3", binary(8)});
    cases.push_back({"dp4", binary(9, 2)});
    cases.push_back({"mad", ternary(4)});
    cases.push_back({"lrp", ternary(18)});
    cases.push_back({"cmp", ternary(88, 2)});
    {
        PsProgram p(1);
        // Before ps_1_4 cnd can only test r0.a, so v1 is copied into r0 first. The result goes to
        // r1 and is moved back, because Finish reads r0.
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_V, 1)});
        p.Op(80, {PsDst(PS_R, 1), PsSrc(PS_R, 0, 0xFF), PsSrc(PS_C, 2), PsSrc(PS_V, 0)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_R, 1)});
        cases.push_back({"cnd r0.a", p.Finish()});
    }
    {
        // Every source modifier, replicate swizzles.
        PsProgram p(1);
        // With v0.x = 0.7 and v1.x = 0.25 the sources become 0.2 and -0.5, so r0.x is -0.3: bias
        // subtracts 0.5, and bx2 also doubles the result.
        p.Op(2, {PsDst(PS_R, 0), PsSrc(PS_V, 0, 0xE4, PS_BIAS), PsSrc(PS_V, 1, 0xE4, PS_BX2)});
        // Modifier 3 here and 5 below are the negated forms of PS_BIAS and PS_BX2. The replicated
        // z of r0 and w of c2 also check that the swizzle is applied together with a modifier.
        p.Op(4, {PsDst(PS_R, 1), PsSrc(PS_C, 2, 0xFF, PS_COMP), PsSrc(PS_R, 0, 0xAA, PS_NEG),
                 PsSrc(PS_C, 3, 0xE4, 3)});
        p.Op(3, {PsDst(PS_R, 0), PsSrc(PS_R, 1), PsSrc(PS_V, 0, 0xE4, 5)});
        cases.push_back({"source modifiers", p.Finish()});
    }
    {
        // Result shifts and saturation, and the -8..8 range of results.
        PsProgram p(1);
        p.Op(5, {PsDst(PS_R, 0, 0xF, false, PS_X4), PsSrc(PS_V, 0), PsSrc(PS_C, 1)});
        // Drives the value over the limit: an r0 of 4, the largest the line above can give, makes
        // 4 * 4 * 4 = 64, which is held at 8. The next line multiplies by up to 4 again, so a
        // missing clamp between the two would show.
        p.Op(5, {PsDst(PS_R, 1, 0xF, false, PS_X4), PsSrc(PS_R, 0), PsSrc(PS_R, 0)});
        p.Op(5, {PsDst(PS_R, 1, 0xF, false, PS_X4), PsSrc(PS_R, 1), PsSrc(PS_C, 2, 0xFF)});
        // Only rgb is written, so the following line still finds the earlier r0.a and can add and
        // saturate the alpha on its own.
        p.Op(2, {PsDst(PS_R, 0, 0x7, false, PS_D2), PsSrc(PS_R, 1), PsSrc(PS_R, 0)});
        p.Op(2, {PsDst(PS_R, 0, 0x8, true), PsSrc(PS_R, 1), PsSrc(PS_R, 0)});
        p.Op(5, {PsDst(PS_R, 0, 0x7, false, 1), PsSrc(PS_R, 0), PsSrc(PS_C, 3)});
        cases.push_back({"shifts and range", p.Finish()});
    }
    {
        // Constants read within -1..1 (c1 and c2 hold values beyond).
        PsProgram p(1);
        // 1.9 must be read as 1 and -3 as -1, while 0.5 and -0.25 pass unchanged. Comparing both
        // kinds shows that the clamp also covers constants defined in the program.
        p.Def(4, 1.9f, -3.0f, 0.5f, -0.25f);
        p.Op(2, {PsDst(PS_R, 0), PsSrc(PS_C, 4), PsSrc(PS_C, 1)});
        cases.push_back({"constant range", p.Finish()});
    }
    {
        // Co-issue: the pair reads r0 before either writes it.
        PsProgram p(1);
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_V, 0)});
        // With v0.x = 0.2, v0.a = 0.8, c1.x = 0.5 and c2.a = 0.1 the pair gives r0.x = 0.4 and
        // r0.a = 0.2 + 0.1 = 0.3. Run one after the other, the second instruction would see the
        // new r0.x and give 0.5.
        p.Op(5, {PsDst(PS_R, 0, 0x7), PsSrc(PS_R, 0, 0xFF), PsSrc(PS_C, 1)});
        p.Op(2, {PsDst(PS_R, 0, 0x8), PsSrc(PS_R, 0, 0x00), PsSrc(PS_C, 2)}, true);
        cases.push_back({"co-issue", p.Finish()});
    }
    {
        PsProgram p(1);
        p.Op(66, {PsDst(PS_T, 0)}).Op(66, {PsDst(PS_T, 1)});
        p.Op(4, {PsDst(PS_R, 0), PsSrc(PS_T, 0), PsSrc(PS_T, 1), PsSrc(PS_V, 0, 0xE4, PS_NEG)});
        cases.push_back({"tex", p.Finish()});
        // The mask projects stage 1 only, so t0 stays an ordinary lookup. The second Finish adds
        // another mapping to this program, which both sides run alike.
        cases.push_back({"tex projected", p.Finish(), 0, 0x2});
    }
    {
        PsProgram p(1);
        p.Op(64, {PsDst(PS_T, 2)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_T, 2)});
        cases.push_back({"texcoord", p.Finish()});
    }
    {
        PsProgram p(1);
        p.Op(65, {PsDst(PS_T, 1)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_V, 0)});
        PsCase c{"texkill", p.Finish()};
        c.nearZero = true;
        cases.push_back(c);
        // The same case twice gives four cells, which raises the chance of seeing both killed and
        // surviving pixels.
        cases.push_back(c);
    }
    for (uint32_t op : {67u, 68u}) {
        PsProgram p(1);
        p.Op(66, {PsDst(PS_T, 0)});
        // PS_BX2 turns the texel's 0..1 into a signed offset, which goes through the matrix of
        // stage 1, the destination's stage, and is added to t1 before the lookup. The second
        // opcode also scales the colour by the stage's luminance.
        p.Op(op, {PsDst(PS_T, 1), PsSrc(PS_T, 0, 0xE4, PS_BX2)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_T, 1)});
        cases.push_back({op == 67 ? "texbem" : "texbeml", p.Finish()});
    }
    for (uint32_t op : {69u, 70u, 82u}) {
        PsProgram p(op == 82 ? 2 : 1);
        p.Op(66, {PsDst(PS_T, 0)});
        p.Op(op, {PsDst(PS_T, 1), PsSrc(PS_T, 0)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_T, 1)});
        // texreg2rgb takes three components as its coordinates, so its stage 1 gets the cube; the
        // other two pick two components for a 2D lookup.
        cases.push_back({op == 69   ? "texreg2ar"
                         : op == 70 ? "texreg2gb"
                                    : "texreg2rgb",
                         p.Finish(), uint8_t(op == 82 ? 0x2 : 0)});
    }
    {
        PsProgram p(1);
        p.Op(66, {PsDst(PS_T, 0)});
        // The two instructions are rows of one matrix: the dot product with t1 becomes u, the one
        // with t2 becomes v, and the second instruction samples stage 2 with them. They have to
        // appear together and on consecutive stages.
        p.Op(71, {PsDst(PS_T, 1), PsSrc(PS_T, 0, 0xE4, PS_BX2)});
        p.Op(72, {PsDst(PS_T, 2), PsSrc(PS_T, 0, 0xE4, PS_BX2)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_T, 2)});
        cases.push_back({"texm3x2tex", p.Finish()});
    }
    for (uint32_t op : {74u, 76u, 77u, 86u}) {
        PsProgram p(op == 86 ? 2 : 1);
        p.Op(66, {PsDst(PS_T, 0)});
        p.Op(73, {PsDst(PS_T, 1), PsSrc(PS_T, 0, 0xE4, PS_BX2)});
        p.Op(73, {PsDst(PS_T, 2), PsSrc(PS_T, 0, 0xE4, PS_BX2)});
        // texm3x3spec alone takes its eye vector from a constant, hence the additional source. The
        // vspec form builds it from the w components of the three rows.
        if (op == 76)
            p.Op(op, {PsDst(PS_T, 3), PsSrc(PS_T, 0, 0xE4, PS_BX2), PsSrc(PS_C, 1)});
        else
            p.Op(op, {PsDst(PS_T, 3), PsSrc(PS_T, 0, 0xE4, PS_BX2)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_T, 3)});
        cases.push_back({op == 74   ? "texm3x3tex"
                         : op == 76 ? "texm3x3spec"
                         : op == 77 ? "texm3x3vspec"
                                    : "texm3x3",
                         p.Finish(), uint8_t(op == 86 ? 0 : 0x8)});
    }
    for (uint32_t op : {83u, 85u}) {
        PsProgram p(2);
        p.Op(66, {PsDst(PS_T, 0)});
        // Both take the dot product of t0 and t1; the first uses it as a coordinate for a lookup
        // on stage 1, the second puts it into the register directly.
        p.Op(op, {PsDst(PS_T, 1), PsSrc(PS_T, 0)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_T, 1)});
        cases.push_back({op == 83 ? "texdp3tex" : "texdp3", p.Finish()});
    }
    RunCases(cases);
}

// ps_1_4: texld and texcrd with their projections, the second phase's
// dependent reads and colour inputs, bem, per-component cnd, _x2 sources
// and the wider shifts.
TEST_F(D3d9GlPs, Version14InstructionsAgreeWithTheInterpreter)
{
    std::vector<PsCase> cases;
    {
        PsProgram p(4);
        p.Op(66, {PsDst(PS_R, 0), PsSrc(PS_T, 0)});
        // In ps_1_4 the destination's number selects the stage and the source any coordinate set,
        // so this reads stage 1 with t2. With z as low as 0.4 a coordinate of 1.2 becomes 3, which
        // wraps.
        p.Op(66, {PsDst(PS_R, 1), PsSrc(PS_T, 2, 0xE4, PS_DZ)});
        p.Op(66, {PsDst(PS_R, 2), PsSrc(PS_T, 3, 0xE4, PS_DW)});
        p.Op(4, {PsDst(PS_R, 0), PsSrc(PS_R, 0), PsSrc(PS_R, 1), PsSrc(PS_R, 2, 0xE4, PS_NEG)});
        cases.push_back({"texld", p.Finish()});
    }
    {
        PsProgram p(4);
        p.Op(64, {PsDst(PS_R, 0, 0x7), PsSrc(PS_T, 1)});
        p.Op(64, {PsDst(PS_R, 1, 0x7), PsSrc(PS_T, 4, 0xE4, PS_DZ)});
        p.Op(64, {PsDst(PS_R, 2, 0x7), PsSrc(PS_T, 5, 0xE4, PS_DW)});
        p.Op(2, {PsDst(PS_R, 0, 0x7), PsSrc(PS_R, 0), PsSrc(PS_R, 1, 0xE4, PS_NEG)});
        p.Op(3, {PsDst(PS_R, 0, 0x7, false, PS_D2), PsSrc(PS_R, 0), PsSrc(PS_R, 2)});
        // The instructions above write rgb only, so alpha needs a value of its own before Finish
        // reads all of r0.
        p.Op(1, {PsDst(PS_R, 0, 0x8), PsSrc(PS_C, 1)});
        cases.push_back({"texcrd", p.Finish()});
    }
    {
        // Phase 1 computes coordinates; phase 2 reads through them.
        PsProgram p(4);
        p.Op(66, {PsDst(PS_R, 1), PsSrc(PS_T, 1)});
        p.Op(64, {PsDst(PS_R, 2, 0x7), PsSrc(PS_T, 2)});
        // Adds r1, made signed and multiplied by the matrix of stage 2, to the coordinates in r2.
        // Only x and y are written.
        p.Op(89, {PsDst(PS_R, 2, 0x3), PsSrc(PS_R, 2), PsSrc(PS_R, 1, 0xE4, PS_BX2)});
        p.Op(5, {PsDst(PS_R, 3), PsSrc(PS_R, 1), PsSrc(PS_C, 2)});
        p.Phase();
        p.Op(66, {PsDst(PS_R, 2), PsSrc(PS_R, 2)});
        p.Op(66, {PsDst(PS_R, 4), PsSrc(PS_R, 3)});
        // Chooses per component: where v0 is above 0.5 it takes r2, elsewhere twice r4. The
        // colours v0 and v1 are read only after the phase marker.
        p.Op(80, {PsDst(PS_R, 0), PsSrc(PS_V, 0), PsSrc(PS_R, 2), PsSrc(PS_R, 4, 0xE4, PS_X2)});
        // The difference lies in -1..2, so times 8 it can reach 16 and meets the limit of 8. The
        // line below divides by 8 again, which makes that clamp visible in the result.
        p.Op(2, {PsDst(PS_R, 0, 0x7, false, PS_X8), PsSrc(PS_R, 0), PsSrc(PS_V, 1, 0xE4, PS_NEG)});
        p.Op(5, {PsDst(PS_R, 0, 0x7, false, PS_D8), PsSrc(PS_R, 0), PsSrc(PS_R, 3)});
        p.Op(1, {PsDst(PS_R, 0, 0x8), PsSrc(PS_R, 1)}, true);
        cases.push_back({"phases, bem, cnd", p.Finish()});
    }
    {
        PsProgram p(4);
        p.Op(64, {PsDst(PS_R, 1, 0x7), PsSrc(PS_T, 1)});
        p.Op(65, {PsDst(PS_R, 1)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_C, 1)});
        PsCase c{"texkill r", p.Finish()};
        c.nearZero = true;
        cases.push_back(c);
        cases.push_back(c);
    }
    {
        // A cube lookup through texld, the stage's texture deciding.
        PsProgram p(4);
        p.Op(64, {PsDst(PS_R, 0, 0x7), PsSrc(PS_T, 0)});
        // The constants turn the coordinates into a signed direction, so different faces can be
        // hit. The lookup in the second phase writes r1 and therefore uses stage 1, the one the
        // case's mask gives the cube.
        p.Op(4, {PsDst(PS_R, 0, 0x7), PsSrc(PS_R, 0), PsSrc(PS_C, 1), PsSrc(PS_C, 2)});
        p.Phase();
        p.Op(66, {PsDst(PS_R, 1), PsSrc(PS_R, 0)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_R, 1)});
        cases.push_back({"texld cube", p.Finish(), 0x2});
    }
    RunCases(cases);
}

// ps_2_0: declarations, texld with projection and bias, and the
// arithmetic instructions of the model.
TEST_F(D3d9GlPs, Version2InstructionsAgreeWithTheInterpreter)
{
    std::vector<PsCase> cases;
    // Puts the same declarations before each list of instructions, whether or not the program uses
    // them all. The tokens are written here rather than through Op, because Op takes an
    // initializer list and these are vectors; the length is encoded the same way.
    auto program = [](std::initializer_list<std::pair<uint32_t, std::vector<uint32_t>>> ops) {
        PsProgram p(0, 2);
        p.DclV(0).DclV(1).DclT(0).DclT(1).DclS(0).DclS(1).DclS(2, 3);
        for (const auto& op : ops) {
            std::vector<uint32_t> params = op.second;
            p.tokens.push_back(op.first | uint32_t(params.size()) << 24);
            p.tokens.insert(p.tokens.end(), params.begin(), params.end());
        }
        return p.Finish();
    };
    const uint32_t r0 = PsDst(PS_R, 0), x = PsDst(PS_R, 0, 0x1);
    const uint32_t v0 = PsSrc(PS_V, 0), v1 = PsSrc(PS_V, 1), c1 = PsSrc(PS_C, 1),
                   c2 = PsSrc(PS_C, 2);
    cases.push_back({"add sub mul", program({{2, {r0, v0, c1}},
                                             {3, {r0, PsSrc(PS_R, 0), v1}},
                                             {5, {r0, PsSrc(PS_R, 0), c2}}})});
    cases.push_back(
        {"mad lrp", program({{4, {r0, v0, c1, c2}}, {18, {r0, v1, PsSrc(PS_R, 0), c1}}})});
    // Each instruction writes its own components of r0: dp3 goes to x, dp4 to y and dp2add to z
    // and w, so one pixel shows all three results.
    cases.push_back(
        {"dp3 dp4 dp2add", program({{8, {x, v0, c1}},
                                    {9, {PsDst(PS_R, 0, 0x2), v1, c2}},
                                    {90, {PsDst(PS_R, 0, 0xC), v0, c1, PsSrc(PS_C, 2, 0xAA)}}})});
    // The comparisons give 0 or 1 per component. Their product added to r1 keeps both results
    // visible, together with one of the two operands.
    cases.push_back(
        {"min max slt sge", program({{10, {PsDst(PS_R, 1), v0, c1}},
                                     {11, {PsDst(PS_R, 2), v1, c2}},
                                     {12, {PsDst(PS_R, 3), PsSrc(PS_R, 1), PsSrc(PS_R, 2)}},
                                     {13, {PsDst(PS_R, 4), v0, v1}},
                                     {4, {r0, PsSrc(PS_R, 3), PsSrc(PS_R, 4), PsSrc(PS_R, 1)}}})});
    // Reciprocals can grow large, so r0 is multiplied by c6, 0.25, before Finish scales it again.
    // Values up to 8 then stay below the top: 8 * 0.25 * 0.25 + 0.5 = 1.
    cases.push_back({"rcp rsq", program({{6, {PsDst(PS_R, 0, 0x3), PsSrc(PS_V, 0, 0xFF, 11)}},
                                         {7, {PsDst(PS_R, 0, 0xC), PsSrc(PS_C, 1, 0x55)}},
                                         {5, {r0, PsSrc(PS_R, 0), PsSrc(PS_C, 6)}}})});
    cases.push_back(
        {"exp log pow",
         program({{14, {PsDst(PS_R, 0, 0x1), PsSrc(PS_C, 1, 0x00)}},
                  {15, {PsDst(PS_R, 0, 0x2), PsSrc(PS_V, 0, 0x55)}},
                  {32, {PsDst(PS_R, 0, 0xC), PsSrc(PS_V, 1, 0xAA), PsSrc(PS_C, 2, 0xFF)}}})});
    // The cross product fills rgb only, so the alpha is free to carry the absolute value of c2.a.
    cases.push_back({"nrm crs abs", program({{36, {PsDst(PS_R, 1), c1}},
                                             {33, {PsDst(PS_R, 0, 0x7), PsSrc(PS_R, 1), c2}},
                                             {35, {PsDst(PS_R, 0, 0x8), c2}}})});
    cases.push_back(
        {"sincos frc",
         program({{37, {PsDst(PS_R, 0, 0x3), PsSrc(PS_C, 1, 0xAA), PsSrc(PS_C, 8), PsSrc(PS_C, 9)}},
                  {19, {PsDst(PS_R, 0, 0xC), PsSrc(PS_C, 2)}}})});
    cases.push_back({"cmp sat", program({{88, {PsDst(PS_R, 0, 0xF, true), c1, v0, c2}}})});
    cases.push_back({"texld", program({{66, {PsDst(PS_R, 1), PsSrc(PS_T, 0), PsSrc(PS_S, 0)}},
                                       {66, {PsDst(PS_R, 2), PsSrc(PS_T, 1), PsSrc(PS_S, 1)}},
                                       {3, {r0, PsSrc(PS_R, 1), PsSrc(PS_R, 2)}}})});
    {
        PsProgram p(0, 2);
        p.DclT(0).DclT(1).DclS(0).DclS(2, 3);
        p.Op(66, {PsDst(PS_R, 1), PsSrc(PS_T, 0), PsSrc(PS_S, 0)}, false, 1); // texldp
        p.Op(66, {PsDst(PS_R, 2), PsSrc(PS_T, 1), PsSrc(PS_S, 0)}, false, 2); // texldb
        p.Op(66, {PsDst(PS_R, 3), PsSrc(PS_T, 1), PsSrc(PS_S, 2)});           // cube
        p.Op(4, {r0, PsSrc(PS_R, 1), PsSrc(PS_R, 2), PsSrc(PS_R, 3, 0xE4, PS_NEG)});
        // The mask binds the cube to stage 2 to fit the declaration of s2 as a cube. The other
        // lookups both use s0, whose texels are read exactly.
        cases.push_back({"texldp texldb cube", p.Finish(), 0x4});
    }
    {
        PsProgram p(0, 2);
        p.DclT(1);
        p.Op(65, {PsDst(PS_T, 1)});
        p.Op(1, {r0, c1});
        PsCase c{"texkill", p.Finish()};
        c.nearZero = true;
        cases.push_back(c);
        cases.push_back(c);
    }
    {
        // A def beyond the file's first eight constants, unclamped.
        PsProgram p(0, 2);
        p.Def(20, 1.75f, -1.5f, 0.25f, 3.0f);
        // A 2.0 program doesn't clamp constants: for v0.x = 0.4 the product is 1.75 * 0.4 = 0.7,
        // whereas a constant held to 1 would give 0.4.
        p.Op(5, {r0, PsSrc(PS_C, 20), PsSrc(PS_V, 0)});
        cases.push_back({"def", p.Finish()});
    }
    RunCases(cases);
}

// Each program breaks one rule of its version and must be turned down when it is created, not when
// it is drawn with. The call has to return an error and also clear the output pointer.
TEST_F(D3d9GlPs, ProgramsItCannotRunAreRefused)
{
    auto refused = [&](const std::vector<uint32_t>& tokens, const char* what) {
        // Starts from a non-null pointer, so that the null check below proves the call wrote to
        // it. The value is only compared and never used as a shader.
        ID3d9PixelShader* shader = reinterpret_cast<ID3d9PixelShader*>(this);
        EXPECT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), D3D9_ERR_INVALID_CALL)
            << what;
        EXPECT_EQ(shader, nullptr) << what;
    };
    refused({0xFFFF0300, 0x0000FFFF}, "ps_3_0");
    refused({0xFFFE0101, 0x0000FFFF}, "a vertex shader");
    {
        PsProgram p(1);
        p.Op(1, {PsDst(PS_R, 2), PsSrc(PS_V, 0)});
        refused(p.End(), "r2 in ps_1_1");
    }
    {
        PsProgram p(0, 2);
        p.Op(66, {PsDst(PS_R, 0), PsSrc(PS_T, 0), PsSrc(PS_S, 0)});
        refused(p.End(), "an undeclared sampler");
    }
    {
        PsProgram p(0, 2);
        // The declaration alone is enough for the refusal; no instruction reads the sampler.
        p.DclS(0, 4);
        refused(p.End(), "a volume sampler");
    }
    {
        PsProgram p(4);
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_V, 0)});
        refused(p.End(), "a colour read in the first phase of ps_1_4");
    }
    {
        PsProgram p(1);
        // This is the first row of a matrix whose second row never comes, so the program has no
        // lookup to finish it.
        p.Op(71, {PsDst(PS_T, 1), PsSrc(PS_T, 0)});
        p.Op(1, {PsDst(PS_R, 0), PsSrc(PS_V, 0)});
        refused(p.End(), "an unfinished matrix");
    }
    {
        PsProgram p(1);
        p.Op(77 + 1000, {PsDst(PS_R, 0), PsSrc(PS_V, 0)});
        refused(p.End(), "an unknown instruction");
    }
    {
        // CreatePixelShader is given a pointer and no length, so the translator has to give up by
        // itself. The long run of zero tokens, which are nops, leaves it room to do so inside the
        // vector.
        std::vector<uint32_t> noEnd(70000, 0);
        noEnd[0] = 0xFFFF0101;
        refused(noEnd, "no end token");
    }
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

// A full-target quad of PsVertex with coordinates 0..1 in every set and one
// diffuse colour.
void PsFullQuad(ID3d9Device* device, const float diffuse[4], float x0 = 0, float y0 = 0,
                float x1 = float(SIZE), float y1 = float(SIZE))
{
    // Zeroing leaves the second colour at 0 in all components; the fog case further down depends
    // on its alpha being 0.
    PsVertex quad[4] = {};
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (unsigned i = 0; i < 4; ++i) {
        // Direct3D 9 puts pixel centres on whole coordinates, so the half pixel shift makes a quad
        // from 0 to SIZE cover exactly pixels 0 to SIZE - 1. Pixel x then gets the coordinate (x +
        // 0.5) / SIZE, which the CPU pictures use.
        const float pos[4] = {corners[i][0] - 0.5f, corners[i][1] - 0.5f, 0.5f, 1.0f};
        memcpy(quad[i].pos, pos, sizeof pos);
        memcpy(quad[i].color[0], diffuse, sizeof quad[i].color[0]);
        for (auto& t : quad[i].t) {
            t[0] = uvs[i][0];
            t[1] = uvs[i][1];
            t[2] = 0.0f;
            t[3] = 1.0f;
        }
    }
    EXPECT_EQ(device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof(PsVertex)), D3D9_OK);
}

// Clamps before rounding, as the target does, because lit or summed colours may exceed 1.
uint32_t PsColour(const float c[4])
{
    unsigned v[4];
    for (unsigned i = 0; i < 4; ++i)
        v[i] = unsigned(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
    return Argb(v[3], v[0], v[1], v[2]);
}

// A bump-mapped material: a signed du, dv map on stage 0 moves the lookups
// of the base texture on stage 1 through the stage's matrix, and the
// diffuse colour lights the result.
TEST_F(D3d9GlPs, BumpMappedMaterialMatchesItsCpuPicture)
{
    const unsigned edge = 8;
    ID3d9Texture* bump = nullptr;
    ASSERT_EQ(m_device->CreateTexture(edge, edge, 1, 0, D3D9_FMT_V8U8, D3D9_POOL_MANAGED, &bump),
              D3D9_OK);
    int8_t texels[edge][edge][2];
    D3d9LockedRect locked;
    ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D9_OK);
    for (unsigned y = 0; y < edge; ++y)
        for (unsigned x = 0; x < edge; ++x) {
            // The amplitudes of 90 and 110 stay within a signed byte, and the two waves differ so
            // that swapped du and dv would change the picture.
            texels[y][x][0] = int8_t(std::lround(90.0 * std::sin(0.8 * x + 0.3 * y)));
            texels[y][x][1] = int8_t(std::lround(-110.0 * std::cos(0.5 * x - 0.9 * y)));
            memcpy(static_cast<uint8_t*>(locked.bits) + y * unsigned(locked.pitch) + 2 * x,
                   texels[y][x], 2);
        }
    bump->UnlockRect(0);
    PsProgram p(1);
    p.Op(66, {PsDst(PS_T, 0)});
    // No PS_BX2 here, unlike in the texbem case above: V8U8 texels already arrive as signed
    // values.
    p.Op(67, {PsDst(PS_T, 1), PsSrc(PS_T, 0)});
    p.Op(5, {PsDst(PS_R, 0), PsSrc(PS_T, 1), PsSrc(PS_V, 0)});
    ID3d9PixelShader* shader = Create(p.End());
    ASSERT_NE(shader, nullptr);
    m_device->SetPixelShader(shader);
    m_device->SetTexture(0, bump);
    m_device->SetTexture(1, m_textures[1]);
    const float diffuse[4] = {0.9f, 0.8f, 0.7f, 1.0f};
    m_device->Clear(D3D9_CLEAR_TARGET, PS_CLEAR, 1.0f, 0);
    PsFullQuad(m_device, diffuse);

    Image want;
    want.width = want.height = SIZE;
    want.pixels.resize(SIZE * SIZE);
    for (unsigned y = 0; y < SIZE; ++y)
        for (unsigned x = 0; x < SIZE; ++x) {
            float u = (float(x) + 0.5f) / float(SIZE), v = (float(y) + 0.5f) / float(SIZE);
            // The integer division picks the texel that contains the pixel, which matches the
            // unfiltered lookups of stage 0.
            const int8_t* b = texels[y * edge / SIZE][x * edge / SIZE];
            float du = std::max(float(b[0]) / 127.0f, -1.0f),
                  dv = std::max(float(b[1]) / 127.0f, -1.0f);
            // Stage 1, because the matrix belongs to texbem's destination. For du = 0.5 and dv =
            // -0.5 the offsets are 0.3 - 0.15 = 0.15 in u and -0.125 - 0.35 = -0.475 in v.
            const float* m = m_bump[1];
            float at[4] = {u + m[0] * du + m[2] * dv, v + m[1] * du + m[3] * dv, 0.0f, 1.0f};
            float c[4];
            PsBilinear(1, at, false, c);
            for (unsigned k = 0; k < 4; ++k)
                c[k] *= diffuse[k];
            want.At(x, y) = PsColour(c);
        }
    ExpectImagesMatch(ReadTarget(), want, true);
    m_device->SetTexture(0, nullptr);
    bump->Release();
}

// A post-processed frame: a scene drawn into a texture target, then a
// ps_2_0 bloom pass over the back buffer that adds four taps' bright parts
// (above 0.7) to the scene.
TEST_F(D3d9GlPs, BloomPassOverARenderedScene)
{
    ID3d9Texture* scene = nullptr;
    ID3d9Surface* level = nullptr;
    MakeTargetTexture(SIZE, &scene, &level);
    // A fatal assertion inside the helper only leaves the helper, so the test has to stop here
    // itself.
    if (HasFatalFailure())
        return;
    m_device->SetRenderTarget(0, level);
    PsProgram flat(0, 2);
    flat.DclV(0).Op(1, {PsDst(PS_OC, 0), PsSrc(PS_V, 0)});
    ID3d9PixelShader* flatShader = Create(flat.End());
    ASSERT_NE(flatShader, nullptr);
    m_device->SetPixelShader(flatShader);
    const float dark[4] = {0.1f, 0.15f, 0.3f, 1.0f}, bright[4] = {1.0f, 0.95f, 0.8f, 1.0f};
    PsFullQuad(m_device, dark);
    PsFullQuad(m_device, bright, 24, 28, 40, 36);
    level->Release();
    // The scene has to stop being the render target before the bloom pass samples it as a texture.
    m_device->SetRenderTarget(0, m_target);

    // Taps two texels left, right, up and down.
    const float step = 2.0f / float(SIZE);
    PsProgram bloom(0, 2);
    bloom.DclT(0).DclS(0);
    // c0.x is the threshold and c0.y the strength of the glow. The offsets follow in c1 to c4, so
    // the loop below can use the tap number as the constant's number.
    bloom.Def(0, 0.7f, 0.5f, 0.0f, 0.0f);
    bloom.Def(1, -step, 0.0f, 0.0f, 0.0f).Def(2, step, 0.0f, 0.0f, 0.0f);
    bloom.Def(3, 0.0f, -step, 0.0f, 0.0f).Def(4, 0.0f, step, 0.0f, 0.0f);
    bloom.Op(66, {PsDst(PS_R, 0), PsSrc(PS_T, 0), PsSrc(PS_S, 0)});
    bloom.Op(1, {PsDst(PS_R, 3), PsSrc(PS_C, 5)}); // c5 = 0: the sum
    for (uint32_t tap = 1; tap <= 4; ++tap) {
        bloom.Op(2, {PsDst(PS_R, 1), PsSrc(PS_T, 0), PsSrc(PS_C, tap)});
        bloom.Op(66, {PsDst(PS_R, 2), PsSrc(PS_R, 1), PsSrc(PS_S, 0)});
        // The threshold is subtracted and the result cut at zero, so dark taps add nothing. A red
        // of 1.0 adds (1.0 - 0.7) * 0.5 = 0.15, and four such taps add 0.6.
        bloom.Op(3, {PsDst(PS_R, 2), PsSrc(PS_R, 2), PsSrc(PS_C, 0, 0x00)});
        bloom.Op(11, {PsDst(PS_R, 2), PsSrc(PS_R, 2), PsSrc(PS_C, 5)});
        bloom.Op(4, {PsDst(PS_R, 3), PsSrc(PS_R, 2), PsSrc(PS_C, 0, 0x55), PsSrc(PS_R, 3)});
    }
    bloom.Op(2, {PsDst(PS_OC, 0, 0x7), PsSrc(PS_R, 0), PsSrc(PS_R, 3)});
    // Alpha is copied from the scene separately, so the glow changes rgb only; the CPU version
    // leaves it out for k = 3 likewise.
    bloom.Op(1, {PsDst(PS_OC, 0, 0x8), PsSrc(PS_R, 0)});
    ID3d9PixelShader* bloomShader = Create(bloom.End());
    ASSERT_NE(bloomShader, nullptr);
    m_device->SetPixelShader(bloomShader);
    const float zero[4] = {};
    m_device->SetPixelShaderConstantF(5, zero, 1);
    m_device->SetTexture(0, scene);
    m_device->Clear(D3D9_CLEAR_TARGET, PS_CLEAR, 1.0f, 0);
    PsFullQuad(m_device, zero);

    auto sceneAt = [&](int x, int y, unsigned k) {
        x = std::clamp(x, 0, int(SIZE) - 1); // the border is left out below
        y = std::clamp(y, 0, int(SIZE) - 1);
        bool inside = x >= 24 && x < 40 && y >= 28 && y < 36;
        // Rounds to a byte first, because the pass reads the scene back from an 8-bit texture and
        // not the original floats.
        return std::lround((inside ? bright : dark)[k] * 255.0f) / 255.0f;
    };
    Image want;
    want.width = want.height = SIZE;
    want.pixels.resize(SIZE * SIZE);
    const int taps[4][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
    for (unsigned y = 2; y < SIZE - 2; ++y)
        for (unsigned x = 2; x < SIZE - 2; ++x) {
            float c[4];
            for (unsigned k = 0; k < 4; ++k) {
                float sum = 0;
                for (const auto& t : taps)
                    sum += std::max(sceneAt(int(x) + t[0], int(y) + t[1], k) - 0.7f, 0.0f) * 0.5f;
                c[k] = sceneAt(int(x), int(y), k) + (k < 3 ? sum : 0.0f);
            }
            want.At(x, y) = PsColour(c);
        }
    Image got = ReadTarget();
    // The frame's border reads wrapped taps: compared inside it.
    for (unsigned y = 0; y < SIZE; ++y)
        for (unsigned x = 0; x < SIZE; ++x)
            if (x < 2 || y < 2 || x >= SIZE - 2 || y >= SIZE - 2)
                want.At(x, y) = got.At(x, y);
    ExpectImagesMatch(got, want, true);
    // Pixel 23 is just left of the bright block, so its right tap lands on column 25 and lifts red
    // from about 0.1 to 0.25. Around column 10 all taps are dark.
    EXPECT_GT(Channel(got.At(23, 32), 16), Channel(got.At(10, 32), 16)); // the glow
    m_device->SetTexture(0, nullptr);
    scene->Release();
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

// What follows a ps_2_0 program: its depth output meets the depth test,
// its alpha the alpha test, and fog mixes its colour.
TEST_F(D3d9GlPs, DepthOutputAlphaTestAndFogFollowTheProgram)
{
    PsProgram p(0, 2);
    p.DclV(0);
    p.Op(1, {PsDst(PS_OC, 0), PsSrc(PS_V, 0)});
    // Register type 9 is the depth output. Only its x component is written, so a new constant
    // between draws is enough to move a quad in depth.
    p.Op(1, {PsDst(9, 0, 0x1), PsSrc(PS_C, 0, 0x00)}); // oDepth = c0.x
    ID3d9PixelShader* shader = Create(p.End());
    ASSERT_NE(shader, nullptr);
    m_device->SetPixelShader(shader);
    m_device->SetRenderState(7, 1);  // depth test
    m_device->SetRenderState(23, 2); // less
    m_device->Clear(D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, near[4] = {0.3f, 0, 0, 0},
                far[4] = {0.7f, 0, 0, 0};
    // The quads' own depth is 0.5: only the program's depth decides.
    m_device->SetPixelShaderConstantF(0, near, 1);
    // The buffer was cleared to 0.5, so 0.3 passes the test and 0.7 fails, leaving the second
    // square black.
    PsFullQuad(m_device, red, 0, 0, 16, 16);
    m_device->SetPixelShaderConstantF(0, far, 1);
    PsFullQuad(m_device, red, 16, 0, 32, 16);
    // Each test is switched off before the next part, so that a square's outcome depends on one
    // feature only.
    m_device->SetRenderState(7, 0);

    // Alpha test: greater than 128 passes.
    m_device->SetRenderState(15, 1);
    m_device->SetRenderState(24, 128);
    m_device->SetRenderState(25, 5);
    const float opaque[4] = {0.0f, 1.0f, 0.0f, 0.6f}, clear[4] = {0.0f, 1.0f, 0.0f, 0.4f};
    // An alpha of 0.6 is 153 and passes the reference of 128, while 0.4 is 102 and is dropped.
    PsFullQuad(m_device, opaque, 0, 16, 16, 32);
    PsFullQuad(m_device, clear, 16, 16, 32, 32);
    m_device->SetRenderState(15, 0);

    // Vertex fog of 0 (the specular alpha, here 0) is all fog colour.
    m_device->SetRenderState(28, 1);
    m_device->SetRenderState(34, 0xFF0000FF);
    PsFullQuad(m_device, red, 0, 32, 16, 48);
    m_device->SetRenderState(28, 0);

    Image got = ReadTarget();
    // Alpha is masked out, since only the colours tell which squares were drawn.
    EXPECT_EQ(got.At(8, 8) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(got.At(24, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(got.At(8, 24) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(got.At(24, 24) & 0xFFFFFF, 0u);
    EXPECT_EQ(got.At(8, 40) & 0xFFFFFF, 0x0000FFu);
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

// An impostor: a shape drawn into a texture target with a clear (alpha 0)
// background, then a vs_2_0 billboard with a ps_1_4 program that tints the
// texture, and the alpha test keeping only the shape.
TEST_F(D3d9GlPs, ImpostorBillboardKeepsItsShape)
{
    ID3d9Texture* impostor = nullptr;
    ASSERT_EQ(m_device->CreateTexture(SIZE, SIZE, 1, D3D9_USAGE_RENDERTARGET, D3D9_FMT_A8R8G8B8,
                                      D3D9_POOL_DEFAULT, &impostor),
              D3D9_OK);
    ID3d9Surface* level = nullptr;
    ASSERT_EQ(impostor->GetSurfaceLevel(0, &level), D3D9_OK);
    m_device->SetRenderTarget(0, level);
    m_device->Clear(D3D9_CLEAR_TARGET, 0x00000000, 1.0f, 0);
    PsProgram flat(4);
    // The phase marker comes first because ps_1_4 programs can read the colour registers only
    // after it.
    flat.Phase().Op(1, {PsDst(PS_R, 0), PsSrc(PS_V, 0)});
    ID3d9PixelShader* flatShader = Create(flat.End());
    ASSERT_NE(flatShader, nullptr);
    m_device->SetPixelShader(flatShader);
    const float shape[4] = {0.8f, 0.6f, 0.2f, 1.0f};
    PsFullQuad(m_device, shape, 16, 16, 48, 48);
    level->Release();
    m_device->SetRenderTarget(0, m_target);

    // The billboard: corners (-1..1) scaled by c1 around c0; coordinates
    // pass through.
    const D3d9VertexElement elements[] = {
        {0, 0, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_POSITION, 0},
        {0, 16, D3D9_DECLTYPE_FLOAT2, 0, D3D9_DECLUSAGE_TEXCOORD, 0},
        D3D9_DECL_END,
    };
    ID3d9VertexDeclaration* decl = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &decl), D3D9_OK);
    m_device->SetVertexDeclaration(decl);
    std::vector<uint32_t> vs = {0xFFFE0200};
    // Like PsProgram's Op for 2.0, with the length in each instruction; PsDst and PsSrc serve here
    // too, as vertex programs use the same parameter layout.
    auto op = [&](uint32_t opcode, std::initializer_list<uint32_t> params) {
        vs.push_back(opcode | uint32_t(params.size()) << 24);
        vs.insert(vs.end(), params);
    };
    const uint32_t V = 1, C = 2, R = 0, RAST = 4, OT = 6;
    op(31, {0x80000000u, PsDst(V, 0)});
    op(31, {0x80000005u, PsDst(V, 1)});
    // Only x and y are scaled and moved; z and w come from c0 in the next instruction. With w at 1
    // there is no perspective, and the corner (1, 1) lands at (0.7, 0.4).
    op(4, {PsDst(R, 0, 0x3), PsSrc(V, 0), PsSrc(C, 1), PsSrc(C, 0)});
    op(1, {PsDst(R, 0, 0xC), PsSrc(C, 0)});
    op(1, {PsDst(RAST, 0), PsSrc(R, 0)});
    op(1, {PsDst(OT, 0), PsSrc(V, 1)});
    vs.push_back(0x0000FFFF);
    ID3d9VertexShader* billboard = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(vs.data(), &billboard), D3D9_OK);
    m_device->SetVertexShader(billboard);
    const float centre[4] = {0.2f, -0.1f, 0.5f, 1.0f}, size[4] = {0.5f, 0.5f, 0.0f, 0.0f};
    m_device->SetVertexShaderConstantF(0, centre, 1);
    m_device->SetVertexShaderConstantF(1, size, 1);

    PsProgram tint(4);
    tint.Op(66, {PsDst(PS_R, 0), PsSrc(PS_T, 0)});
    // Tints rgb only. The alpha must reach the alpha test as it was stored: 1 on the shape and 0
    // around it.
    tint.Op(5, {PsDst(PS_R, 0, 0x7), PsSrc(PS_R, 0), PsSrc(PS_C, 0)});
    ID3d9PixelShader* tintShader = Create(tint.End());
    ASSERT_NE(tintShader, nullptr);
    m_device->SetPixelShader(tintShader);
    const float tintColour[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    m_device->SetPixelShaderConstantF(0, tintColour, 1);
    m_device->SetTexture(0, impostor);
    m_device->SetRenderState(15, 1);
    m_device->SetRenderState(24, 0x80);
    m_device->SetRenderState(25, 5); // greater
    m_device->Clear(D3D9_CLEAR_TARGET, PS_CLEAR, 1.0f, 0);
    struct
    {
        float pos[4];
        float uv[2];
    } quad[4] = {{{-1, 1, 0, 1}, {0, 0}},
                 {{1, 1, 0, 1}, {1, 0}},
                 {{-1, -1, 0, 1}, {0, 1}},
                 {{1, -1, 0, 1}, {1, 1}}};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D9_OK);
    m_device->SetRenderState(15, 0);

    Image want;
    want.width = want.height = SIZE;
    want.pixels.resize(SIZE * SIZE);
    float tinted[4];
    for (unsigned k = 0; k < 4; ++k)
        tinted[k] = std::lround(shape[k] * 255.0f) / 255.0f * tintColour[k];
    for (unsigned y = 0; y < SIZE; ++y)
        for (unsigned x = 0; x < SIZE; ++x) {
            // Direct3D's pixel centres lie on whole screen coordinates.
            float cx = float(x) / 32.0f - 1.0f, cy = 1.0f - float(y) / 32.0f;
            // Undoes the vertex program: a cx of 0.2, the billboard's centre, gives u = 0.5. The
            // sign of v is reversed because screen y runs down while clip space y runs up.
            float u = (cx - centre[0]) / size[0] * 0.5f + 0.5f,
                  v = 0.5f - (cy - centre[1]) / size[1] * 0.5f;
            bool inside = u > 0 && u < 1 && v > 0 && v < 1;
            int tx = int(std::floor(u * float(SIZE))), ty = int(std::floor(v * float(SIZE)));
            // The same rectangle, 16 to 48, that was drawn into the impostor. Whatever falls
            // outside it has alpha 0, fails the test and keeps the clear colour.
            bool kept = inside && tx >= 16 && tx < 48 && ty >= 16 && ty < 48;
            want.At(x, y) = kept ? PsColour(tinted) : PS_CLEAR;
        }
    ExpectImagesMatch(ReadTarget(), want, true);
    m_device->SetTexture(0, nullptr);
    m_device->SetVertexShader(nullptr);
    // The fixture's declaration is bound again before the local one is released.
    m_device->SetVertexDeclaration(m_decl);
    billboard->Release();
    decl->Release();
    impostor->Release();
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

// The 1.x depth instructions: texm3x2depth divides its two rows, ps_1_4's
// texdepth r5's red by its green; the quotient meets the depth test.
TEST_F(D3d9GlPs, DepthInstructionsOfVersion1)
{
    PsProgram matrix(3);
    matrix.Op(64, {PsDst(PS_T, 0)});
    // With t0 = (1, 0, 0) each row's product is just its x: t1 gives the wanted depth and t2 gives
    // 1, so the quotient is the depth itself. The 0.5 and 0.25 in their y must not count.
    matrix.Op(71, {PsDst(PS_T, 1), PsSrc(PS_T, 0)});
    matrix.Op(84, {PsDst(PS_T, 2), PsSrc(PS_T, 0)});
    matrix.Op(1, {PsDst(PS_R, 0), PsSrc(PS_V, 0)});
    PsProgram quotient(4);
    quotient.Phase();
    // c1 holds the depth in red and 1 in green, so the division again yields the depth.
    quotient.Op(1, {PsDst(PS_R, 5), PsSrc(PS_C, 1)});
    quotient.Op(87, {PsDst(PS_R, 5)});
    quotient.Op(1, {PsDst(PS_R, 0), PsSrc(PS_V, 0)});
    ID3d9PixelShader* byMatrix = Create(matrix.End());
    ID3d9PixelShader* byQuotient = Create(quotient.End());
    ASSERT_NE(byMatrix, nullptr);
    ASSERT_NE(byQuotient, nullptr);
    m_device->SetRenderState(7, 1);  // depth test
    m_device->SetRenderState(23, 2); // less
    m_device->Clear(D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    auto draw = [&](unsigned cell, float depth) {
        pshader::Pixel px;
        memcpy(px.v[0], green, sizeof green);
        const float t0[4] = {1.0f, 0.0f, 0.0f, 1.0f}, t1[4] = {depth, 0.5f, 0.0f, 1.0f},
                    t2[4] = {1.0f, 0.25f, 0.0f, 1.0f};
        memcpy(px.t[0], t0, 16);
        memcpy(px.t[1], t1, 16);
        memcpy(px.t[2], t2, 16);
        const float c1[4] = {depth, 1.0f, 0.0f, 0.0f};
        memcpy(px.c[1], c1, 16);
        PsCase c{"depth", {}};
        // Even cells are interpreted with the matrix program and odd ones with the quotient
        // program. The shader bound on the device has to match, which is why the draws below are
        // grouped by shader and not by cell number.
        c.tokens = cell % 2 ? quotient.End() : matrix.End();
        bool ok = false;
        DrawCell(cell, c, &px, &ok);
        EXPECT_TRUE(ok && px.depthWritten);
        EXPECT_NEAR(px.depth, depth, 1e-6);
    };
    m_device->SetPixelShader(byMatrix);
    draw(0, 0.3f);
    draw(2, 0.7f);
    m_device->SetPixelShader(byQuotient);
    draw(1, 0.3f);
    draw(3, 0.7f);
    m_device->SetRenderState(7, 0);
    Image got = ReadTarget();
    // Cells 0 and 1 were drawn at 0.3 and pass against 0.5; cells 2 and 3, at 0.7, fail and stay
    // black.
    for (unsigned cell = 0; cell < 4; ++cell)
        EXPECT_EQ(got.At(cell * 8 + 4, 4) & 0xFFFFFF, cell < 2 ? 0x00FF00u : 0u) << cell;
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

// Where the caller knows how many tokens there are, the translators read
// none past them: a comment or an instruction that runs past the count is
// refused (the vectors are exactly that long, so a read past shows).
TEST(D3d9GlTranslate, ReadsNoTokenPastTheCount)
{
    D3d9Gl::PsOptions options;
    memset(&options, 0, sizeof options);
    D3d9Gl::PsProgram ps;
    D3d9Gl::VsProgram vs;
    std::string error;
    // The comment token claims 100 tokens, but one follows. Trusting the claim would skip far past
    // the end of the vector.
    const std::vector<uint32_t> psComment = {0xFFFF0200, 0xFFFE | 100u << 16, 0x0000FFFF};
    EXPECT_FALSE(D3d9Gl::PsTranslate(psComment.data(), options, &ps, &error, psComment.size()));
    // An add needs two sources and has one here. A 1.x instruction carries no length, so the
    // shortage shows only when the translator compares the opcode's needs with the count.
    const std::vector<uint32_t> psShort = {0xFFFF0101, 2, PsDst(PS_R, 0), PsSrc(PS_V, 0)};
    EXPECT_FALSE(D3d9Gl::PsTranslate(psShort.data(), options, &ps, &error, psShort.size()));
    const std::vector<uint32_t> vsComment = {0xFFFE0101, 0xFFFE | 7u << 16, 0x0000FFFF};
    EXPECT_FALSE(D3d9Gl::VsTranslate(vsComment.data(), &vs, &error, vsComment.size()));
    // In 2.0 the instruction states its own length of 2, and only one parameter token is left.
    const std::vector<uint32_t> vsShort = {0xFFFE0200, 1 | 2u << 24, PsDst(4, 0)};
    EXPECT_FALSE(D3d9Gl::VsTranslate(vsShort.data(), &vs, &error, vsShort.size()));
    // The same programs whole are translated.
    const std::vector<uint32_t> psWhole = {
        0xFFFF0101, 2, PsDst(PS_R, 0), PsSrc(PS_V, 0), PsSrc(PS_V, 1), 0x0000FFFF};
    EXPECT_TRUE(D3d9Gl::PsTranslate(psWhole.data(), options, &ps, &error, psWhole.size())) << error;
    const std::vector<uint32_t> vsWhole = {0xFFFE0200, 1 | 2u << 24, PsDst(4, 0), PsSrc(PS_V, 0),
                                           0x0000FFFF};
    EXPECT_TRUE(D3d9Gl::VsTranslate(vsWhole.data(), &vs, &error, vsWhole.size())) << error;
}

} // namespace
} // namespace d3d9test
