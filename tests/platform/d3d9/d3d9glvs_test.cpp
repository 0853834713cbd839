// vs_1_1 programs on the OpenGL Direct3D 9 layer: per-instruction quads
// whose colours must agree with the CPU interpreter, address-register
// flooring and clamped relative reads, and Direct3D's clip-space
// conventions (depth 0..w, pixel centres, rows from the top).
#include <cmath>
#include <map>
#include <random>

#include "tests/platform/d3d9/d3d9gltest.h"
#include "tests/support/vshader/vshader.h"

namespace d3d9test {
namespace {

// Register types.
const uint32_t R = 0, V = 1, C = 2, A = 3, RAST = 4, OD = 5, OT = 6;

// Builds a destination token: bit 31 set, the register type split between bits 28..30 and 11..12,
// the write mask from bit 16 with x lowest, and the number in the low bits. Dst(OD, 0) is
// 0xD00F0000. The split matters for types above 7, which the version 2 programs use: type 18 puts
// 2 in both fields.
uint32_t Dst(uint32_t type, uint32_t number, uint32_t mask = 0xF)
{
    return 0x80000000u | (type & 7) << 28 | (type >> 3 & 3) << 11 | mask << 16 | number;
}

// A swizzle holds two bits per component, x in the lowest: 0xE4 reads x, y, z, w in place, 0xFF
// repeats w and 0x1B reverses the order. The relative flag adds the address register to the
// number.
uint32_t Src(uint32_t type, uint32_t number, uint8_t swizzle = 0xE4, bool negate = false,
             bool relative = false)
{
    return 0x80000000u | (type & 7) << 28 | (type >> 3 & 3) << 11 | uint32_t(swizzle) << 16 |
           (negate ? 1u << 24 : 0u) | (relative ? 0x2000u : 0u) | number;
}

// Builds vs_1_1 token streams. The calls return the object so that they chain, and tokens land in
// the order of the calls, so declarations and definitions must come before instructions.
struct Program
{
    std::vector<uint32_t> tokens{0xFFFE0101};
    // An instruction is the bare opcode followed by its parameters. This version stores no length
    // in the opcode token, unlike Vs2Program below.
    Program& Op(uint32_t opcode, std::initializer_list<uint32_t> params)
    {
        tokens.push_back(opcode);
        tokens.insert(tokens.end(), params);
        return *this;
    }
    // Ties an input register to a usage and usage index of the vertex declaration. Dcl(5, 1, 2)
    // emits 31, 0x80010005 and the token of v2, linking v2 to the second set of texture
    // coordinates.
    Program& Dcl(uint32_t usage, uint32_t index, uint32_t reg)
    {
        tokens.push_back(31);
        tokens.push_back(0x80000000u | usage | index << 16);
        tokens.push_back(Dst(V, reg));
        return *this;
    }
    Program& Def(uint32_t reg, float x, float y, float z, float w)
    {
        tokens.push_back(81);
        tokens.push_back(Dst(C, reg));
        for (float f : {x, y, z, w}) {
            // The token carries the float's bit pattern, not a converted integer.
            uint32_t bits;
            memcpy(&bits, &f, 4);
            tokens.push_back(bits);
        }
        return *this;
    }
    // The end token goes onto a copy, so a program can be ended repeatedly or extended afterwards.
    std::vector<uint32_t> End()
    {
        std::vector<uint32_t> out = tokens;
        out.push_back(0x0000FFFF);
        return out;
    }
};

// A program with the standard inputs (v0 position, v1..v3 data), running
// `body` into r0 and writing oD0 = r0 * c90 + c91.
Program Standard()
{
    Program p;
    // The usage pairs must match those in s_elements: position, then texture coordinate sets 0 to
    // 2.
    p.Dcl(0, 0, 0).Dcl(5, 0, 1).Dcl(5, 1, 2).Dcl(5, 2, 3);
    // The position passes through unchanged, so tests give their corners directly in clip space.
    p.Op(1, {Dst(RAST, 0), Src(V, 0)});
    return p;
}

// With the fixture's 0.2 and 0.5 in c90 and c91, results from -2.5 to 2.5 map to 0..1. Negative
// results thus stay visible in a colour; r0 = -1 shows as 0.3.
void Finish(Program* p)
{
    p->Op(4, {Dst(OD, 0), Src(R, 0), Src(C, 90), Src(C, 91)});
}

// 64 bytes without gaps; the offsets 0, 16, 32 and 48 in s_elements depend on this layout.
struct Vertex
{
    float pos[4];
    float data[3][4];
};

const D3d9VertexElement s_elements[] = {
    {0, 0, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_POSITION, 0},
    {0, 16, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_TEXCOORD, 0},
    {0, 32, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_TEXCOORD, 1},
    {0, 48, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_TEXCOORD, 2},
    D3D9_DECL_END,
};

// Runs a program both on the device and in the CPU interpreter with equal constants and inputs.
// SetUp binds the declaration and loads the constants, Create makes shaders the fixture owns, and
// DrawCell draws one cell and returns the interpreter's colour. A test sets the shader before
// calling DrawCell and reads the target back once its cells are drawn.
class D3d9GlVs : public GlDevice
{
  protected:
    void SetUp() override
    {
        GlDevice::SetUp();
        // The base fixture may leave no device, and nothing below can run without one.
        if (!m_device)
            return;
        ASSERT_EQ(m_device->CreateVertexDeclaration(s_elements, &m_decl), D3D9_OK);
        m_device->SetVertexDeclaration(m_decl);
        // Colour from the diffuse output alone.
        m_device->SetTextureStageState(0, 1, 2);
        m_device->SetTextureStageState(0, 2, 0);
        m_device->SetTextureStageState(0, 5, 0);
        std::mt19937 random(11);
        // Small constants keep most sums and products inside the range that Finish can show.
        std::uniform_real_distribution<float> value(-0.5f, 0.5f);
        for (auto& reg : m_constants)
            for (float& f : reg)
                f = value(random);
        const float scale[4] = {0.2f, 0.2f, 0.2f, 0.2f}, bias[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        // Scale and bias overwrite two of the random registers, so this must follow the fill and
        // precede the upload.
        memcpy(m_constants[90], scale, sizeof scale);
        memcpy(m_constants[91], bias, sizeof bias);
        ASSERT_EQ(m_device->SetVertexShaderConstantF(0, &m_constants[0][0], 256), D3D9_OK);
    }
    void TearDown() override
    {
        // The shader is unbound before the fixture gives up its own references.
        if (m_device)
            m_device->SetVertexShader(nullptr);
        for (ID3d9VertexShader* shader : m_shaders)
            shader->Release();
        // Null when SetUp stopped early or a test has already released the declaration and cleared
        // the pointer.
        if (m_decl)
            m_decl->Release();
        GlDevice::TearDown();
    }

    // One shader per distinct program: cells of one case share it (and its
    // GL program).
    ID3d9VertexShader* Create(const std::vector<uint32_t>& tokens)
    {
        // The whole token stream is the key. A shader that could not be created is not remembered
        // and null is returned. The fixture holds the reference, so callers must not release the
        // result.
        auto known = m_byTokens.find(tokens);
        if (known != m_byTokens.end())
            return known->second;
        ID3d9VertexShader* shader = nullptr;
        EXPECT_EQ(m_device->CreateVertexShader(tokens.data(), &shader), D3D9_OK)
            << vshader::Disassemble(tokens);
        if (shader) {
            m_shaders.push_back(shader);
            m_byTokens[tokens] = shader;
        }
        return shader;
    }

    // Draws cell n (8 x 8 cells of 8 pixels) with the inputs; returns the
    // interpreter's oD0 as a colour.
    uint32_t DrawCell(unsigned n, const std::vector<uint32_t>& tokens, const float data[3][4],
                      bool* ok)
    {
        // Cells run row by row: n = 10 is column 2, row 1. The target holds 64 cells, so n must
        // stay below 64.
        unsigned cx = n % 8, cy = n / 8;
        // The quad is inset by one pixel on every side so that neighbours never touch. In clip
        // space 32 pixels are one unit: column 2 spans pixels 17 to 23, x from 17/32 - 1 to 23/32
        // - 1.
        float x0 = float(cx * 8 + 1) / 32.0f - 1.0f, x1 = float(cx * 8 + 7) / 32.0f - 1.0f;
        // Subtracted from 1 because clip-space y points up while rows count down from the top.
        float y0 = 1.0f - float(cy * 8 + 1) / 32.0f, y1 = 1.0f - float(cy * 8 + 7) / 32.0f;
        Vertex quad[4];
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        for (unsigned i = 0; i < 4; ++i) {
            quad[i].pos[0] = corners[i][0];
            quad[i].pos[1] = corners[i][1];
            quad[i].pos[2] = 0.5f;
            quad[i].pos[3] = 1.0f;
            // The four vertices carry the same data, so the colour is flat over the quad and one
            // interpreter run stands for all its pixels.
            memcpy(quad[i].data, data, sizeof quad[i].data);
        }
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)),
                  D3D9_OK);
        std::vector<vshader::Instr> program;
        std::string error;
        *ok = vshader::Decode(tokens.data(), tokens.size(), &program, &error);
        EXPECT_TRUE(*ok) << error;
        vshader::Machine m;
        // The interpreter gets the fixture's copy of the constants. A test that changes the
        // device's constants alone cannot rely on the returned colour.
        memcpy(m.c, m_constants, sizeof m.c);
        memcpy(m.v[0], quad[0].pos, sizeof m.v[0]);
        // Twelve floats fill v1, v2 and v3 in one copy.
        memcpy(m.v[1], data, sizeof(float) * 12);
        if (*ok) {
            *ok = vshader::Run(program, &m, &error);
            // A program that decodes but fails to run is an error unless the test has said
            // otherwise. In either case ok is false and the returned colour must not be used.
            EXPECT_TRUE(*ok || !m_interpreterMustRun) << error << "\n"
                                                      << vshader::Disassemble(program);
        }
        unsigned c[4];
        // Same conversion as an 8-bit target: clamp to 0..1, then round to nearest.
        for (unsigned i = 0; i < 4; ++i)
            c[i] = unsigned(std::lround(std::clamp(m.oD[0][i], 0.0f, 1.0f) * 255.0f));
        return Argb(c[3], c[0], c[1], c[2]);
    }

    ID3d9VertexDeclaration* m_decl = nullptr;
    std::vector<ID3d9VertexShader*> m_shaders;
    // Looks shaders up by their tokens; the references themselves are counted in m_shaders.
    std::map<std::vector<uint32_t>, ID3d9VertexShader*> m_byTokens;
    // Cleared by a test whose program the interpreter is expected to refuse.
    bool m_interpreterMustRun = true;
    // CPU copy of what SetUp uploads, read by DrawCell for the interpreter.
    float m_constants[256][4];
};

// Puts every case through three sets of random inputs, one cell for each set, and compares the
// cell centres with the interpreter's colours.
TEST_F(D3d9GlVs, EveryInstructionAgreesWithTheInterpreter)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> tokens;
        bool positive; // inputs kept away from zero (reciprocals)
    };
    // The swizzle lets scalar instructions name the one component they read: rcp takes w and rsq
    // takes y.
    auto unary = [](uint32_t opcode, uint8_t swizzle = 0xE4) {
        Program p = Standard();
        p.Op(opcode, {Dst(R, 0), Src(V, 1, swizzle)});
        Finish(&p);
        return p.End();
    };
    auto binary = [](uint32_t opcode) {
        Program p = Standard();
        p.Op(opcode, {Dst(R, 0), Src(V, 1), Src(V, 2)});
        Finish(&p);
        return p.End();
    };
    auto matrix = [](uint32_t opcode) {
        Program p = Standard();
        p.Op(1, {Dst(R, 0), Src(V, 3)}); // rows a matrix op leaves alone
        // The mask follows the number of rows the instruction produces: four for m4x4 and m3x4,
        // two for m3x2 and three for the others. The rows are read from c20 onwards.
        p.Op(opcode, {Dst(R, 0,
                          opcode == 20 || opcode == 22 ? 0xF
                          : opcode == 24               ? 0x3
                                                       : 0x7),
                      Src(V, 1), Src(C, 20)});
        Finish(&p);
        return p.End();
    };
    std::vector<Case> cases = {
        {"mov", unary(1), false},    {"add", binary(2), false},     {"sub", binary(3), false},
        {"mul", binary(5), false},   {"dp3", binary(8), false},     {"dp4", binary(9), false},
        {"min", binary(10), false},  {"max", binary(11), false},    {"slt", binary(12), false},
        {"sge", binary(13), false},  {"rcp", unary(6, 0xFF), true}, {"rsq", unary(7, 0x55), true},
        {"frc", unary(19), false},   {"m4x4", matrix(20), false},   {"m4x3", matrix(21), false},
        {"m3x4", matrix(22), false}, {"m3x3", matrix(23), false},   {"m3x2", matrix(24), false},
    };
    {
        Program p = Standard();
        p.Op(4, {Dst(R, 0), Src(V, 1), Src(V, 2), Src(V, 3)});
        Finish(&p);
        cases.push_back({"mad", p.End(), false});
    }
    {
        // Swizzles, negation and write masks.
        Program p = Standard();
        // Gives r0.y a known value, since neither masked instruction below writes it.
        p.Op(1, {Dst(R, 0), Src(V, 3)});
        // Writes x and z only: v1 reversed minus v2.z, so r0.x = v1.w - v2.z and r0.z = v1.y -
        // v2.z.
        p.Op(2, {Dst(R, 0, 0x5), Src(V, 1, 0x1B), Src(V, 2, 0xAA, true)});
        // Writes w only, as r0.x times -c7.w, and so depends on the x written just before.
        p.Op(5, {Dst(R, 0, 0x8), Src(R, 0, 0x00), Src(C, 7, 0xE4, true)});
        Finish(&p);
        cases.push_back({"swizzle", p.End(), false});
    }
    {
        // A def overrides the constant file for this program.
        Program p = Standard();
        // SetUp has put a random value in c30, so a definition that is ignored shows up as a wrong
        // colour.
        p.Def(30, 0.25f, -0.75f, 1.5f, -2.0f);
        p.Op(5, {Dst(R, 0), Src(V, 1), Src(C, 30)});
        Finish(&p);
        cases.push_back({"def", p.End(), false});
    }
    {
        // Relative reads through a floored address register.
        Program p = Standard();
        // In vs_1_1 a mov to a0 rounds down: -0.5 gives -1, where cutting off the fraction would
        // give 0. With -1 the two reads below fetch c39 and c40.
        p.Op(1, {Dst(A, 0, 0x1), Src(V, 1, 0xFF)});
        p.Op(1, {Dst(R, 0), Src(C, 40, 0xE4, false, true)});
        p.Op(2, {Dst(R, 0), Src(R, 0), Src(C, 41, 0xE4, false, true)});
        Finish(&p);
        cases.push_back({"relative", p.End(), false});
    }

    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const unsigned perCase = 3;
    // Rounds up to whole frames of 64 cells: 22 cases make 66 cells and (66 + 63) / 64 = 2 frames.
    unsigned frames = unsigned((cases.size() * perCase + 63) / 64);
    for (unsigned frame = 0; frame < frames; ++frame) {
        m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
        std::vector<std::pair<unsigned, uint32_t>> expected;
        std::vector<std::string> names;
        for (unsigned n = 0; n < 64; ++n) {
            // A case's cells may continue in the next frame: cell 63 of the first and cells 0 and
            // 1 of the second belong to case 21.
            size_t index = (frame * 64 + n) / perCase;
            if (index >= cases.size())
                break;
            const Case& c = cases[index];
            ID3d9VertexShader* shader = Create(c.tokens);
            ASSERT_NE(shader, nullptr) << c.name;
            m_device->SetVertexShader(shader);
            float data[3][4];
            for (auto& reg : data)
                for (float& f : reg) {
                    f = value(random);
                    // Keeps the magnitude between 0.6 and 1.6, so reciprocals stay within the
                    // range that Finish can show.
                    if (c.positive)
                        f = 0.6f + std::fabs(f);
                }
            if (std::string(c.name) == "relative")
                data[0][3] = float(n % 7) * 7.3f - 0.5f; // a0 from -1 to 43
            bool ok = false;
            uint32_t want = DrawCell(n, c.tokens, data, &ok);
            if (ok) {
                expected.push_back({n, want});
                names.push_back(c.name);
            }
        }
        // One read-back serves the whole frame, after all its cells are drawn.
        Image got = ReadTarget();
        for (size_t i = 0; i < expected.size(); ++i) {
            unsigned n = expected[i].first;
            // Samples the middle of the cell, well inside the inset quad: cell 10 is read at (20,
            // 12). Alpha is left out of the comparison below.
            uint32_t g = got.At((n % 8) * 8 + 4, (n / 8) * 8 + 4), w = expected[i].second;
            for (unsigned shift = 0; shift < 24; shift += 8)
                EXPECT_LE(std::abs(int(Channel(g, shift)) - int(Channel(w, shift))), 2)
                    << names[i] << " in cell " << n << ": got " << std::hex << g << ", want " << w;
        }
    }
}

TEST_F(D3d9GlVs, RelativeReadsAreClampedToTheConstantFile)
{
    // a0 = -50 and +300 read c0 and c255; the interpreter refuses them, so
    // the expectation is written out.
    Program p = Standard();
    p.Op(1, {Dst(A, 0, 0x1), Src(V, 1, 0xFF)});
    // The base register is c0, so a0 alone decides which constant is read.
    p.Op(1, {Dst(R, 0), Src(C, 0, 0xE4, false, true)});
    Finish(&p);
    ID3d9VertexShader* shader = Create(p.End());
    ASSERT_NE(shader, nullptr);
    m_device->SetVertexShader(shader);
    const float low[4] = {0.9f, 0.1f, -1.0f, 1.0f}, high[4] = {-1.0f, 1.0f, 0.5f, 1.0f};
    // Only c0 and c255 are replaced; c90 and c91 must keep the scale and bias that Finish uses.
    m_device->SetVertexShaderConstantF(0, low, 1);
    m_device->SetVertexShaderConstantF(255, high, 1);
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    float data[3][4] = {};
    bool ok;
    // Must come before the DrawCell calls, which would otherwise report the interpreter's refusal
    // as a failure. Their returned colours are ignored for the same reason.
    m_interpreterMustRun = false;
    data[0][3] = -50.0f;
    DrawCell(0, p.End(), data, &ok);
    data[0][3] = 300.0f;
    DrawCell(1, p.End(), data, &ok);
    Image got = ReadTarget();
    // Repeats the program's scale and bias on the CPU: 0.9 becomes 0.68, stored as 173.
    auto expect = [](const float* c) {
        unsigned v[3];
        for (unsigned i = 0; i < 3; ++i)
            v[i] = unsigned(std::lround(std::clamp(c[i] * 0.2f + 0.5f, 0.0f, 1.0f) * 255.0f));
        return Argb(255, v[0], v[1], v[2]);
    };
    std::string first;
    Image want;
    want.width = 2;
    want.height = 1;
    want.pixels = {expect(low), expect(high)};
    // The centres of cells 0 and 1 are gathered into a two-pixel image so that CountDifferences
    // can compare them and describe the first mismatch.
    Image cells;
    cells.width = 2;
    cells.height = 1;
    cells.pixels = {got.At(4, 4), got.At(12, 4)};
    EXPECT_EQ(CountDifferences(cells, want, 2, false, &first), 0u) << first;
}

TEST_F(D3d9GlVs, ClipSpaceFollowsDirect3D)
{
    // A full-viewport quad at depth 0.25 (of w = 2) in front of a buffer
    // cleared to 0.3 passes a less-than test; one at 0.75 does not. Rows
    // run from the top: y = +1 is row 0.
    Program p;
    p.Dcl(0, 0, 0).Dcl(5, 0, 1);
    p.Op(1, {Dst(RAST, 0), Src(V, 0)});
    p.Op(1, {Dst(OD, 0), Src(V, 1)});
    ID3d9VertexShader* shader = Create(p.End());
    ASSERT_NE(shader, nullptr);
    m_device->SetVertexShader(shader);
    m_device->SetRenderState(7, 1);  // depth test
    m_device->SetRenderState(23, 2); // less
    m_device->Clear(D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0, 0.3f, 0);
    auto draw = [&](float top, float bottom, float z, const float color[4]) {
        // Positions are given with w = 2.
        Vertex quad[4];
        const float corners[4][2] = {{-1, top}, {1, top}, {-1, bottom}, {1, bottom}};
        for (unsigned i = 0; i < 4; ++i) {
            // The division by w undoes the factor 2, so the depth is z itself. Read by OpenGL's
            // -w..w rule, 0.25 would land at 0.625 and fail against 0.3, so the test catches a
            // missing conversion.
            const float pos[4] = {corners[i][0] * 2, corners[i][1] * 2, z * 2, 2};
            memcpy(quad[i].pos, pos, sizeof pos);
            memcpy(quad[i].data[0], color, sizeof(float) * 4);
        }
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)),
                  D3D9_OK);
    };
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    draw(1.0f, 0.0f, 0.25f, red);    // the top half
    draw(0.0f, -1.0f, 0.75f, green); // the bottom half, behind the buffer
    Image got = ReadTarget();
    EXPECT_EQ(got.At(10, 0) & 0xFFFFFF, 0xFF0000u);
    // Row 31 is the last of the top half and row 32 the first of the bottom one. Checking both
    // sides catches a picture that is flipped or shifted by a row.
    EXPECT_EQ(got.At(10, 31) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(got.At(10, 32) & 0xFFFFFF, 0u);
    EXPECT_EQ(got.At(63, 63) & 0xFFFFFF, 0u);
}

TEST_F(D3d9GlVs, ProgramsItCannotRunAreRefused)
{
    ID3d9VertexShader* shader = nullptr;
    const uint32_t noVersion[] = {0xFFFE0300, 0x0000FFFF};
    EXPECT_EQ(m_device->CreateVertexShader(noVersion, &shader), D3D9_ERR_INVALID_CALL);
    Program unknown = Standard();
    // The rest of the program is well formed, so the refusal comes from this opcode.
    unknown.Op(77, {Dst(R, 0), Src(V, 1)});
    EXPECT_EQ(m_device->CreateVertexShader(unknown.End().data(), &shader), D3D9_ERR_INVALID_CALL);
    Program noPosition;
    // Writes a colour but no position output, which a vertex program must have.
    noPosition.Dcl(0, 0, 0).Op(1, {Dst(OD, 0), Src(V, 0)});
    EXPECT_EQ(m_device->CreateVertexShader(noPosition.End().data(), &shader),
              D3D9_ERR_INVALID_CALL);
    EXPECT_EQ(m_device->CreatePixelShader(noVersion, nullptr), D3D9_ERR_INVALID_CALL);
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

// A skinned, lit, fogged and textured quad: the bone index arrives as a
// colour (66 / 255), is scaled to its matrix's register and floored into
// a0, so bone 66's matrix moves the quad into view; the diffuse light, the
// texture coordinates and the fog factor come from the program too. The
// picture is the interpreter's outputs, textured and fogged on the CPU.
struct SkinVertex
{
    // The layout must match the offsets 0, 16, 28 and 32 in the declaration of the test below.
    float pos[4];
    float normal[3];
    uint32_t bone;
    float uv[2];
};

TEST_F(D3d9GlVs, SkinnedLitFoggedTexturedModel)
{
    const D3d9VertexElement elements[] = {
        {0, 0, D3D9_DECLTYPE_FLOAT4, 0, D3D9_DECLUSAGE_POSITION, 0},
        {0, 16, D3D9_DECLTYPE_FLOAT3, 0, D3D9_DECLUSAGE_NORMAL, 0},
        {0, 28, D3D9_DECLTYPE_COLOR, 0, D3D9_DECLUSAGE_BLENDINDICES, 0},
        {0, 32, D3D9_DECLTYPE_FLOAT2, 0, D3D9_DECLUSAGE_TEXCOORD, 0},
        D3D9_DECL_END,
    };
    ID3d9VertexDeclaration* decl = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &decl), D3D9_OK);
    m_device->SetVertexDeclaration(decl);

    // c0: (765.01, light scale, fog, 0); c1: light direction; bones from c4,
    // three rows each: bone k at c[4 + 3k].
    Program p;
    // Usages 0, 3, 2 and 5 stand for position, normal, blend indices and texture coordinates, in
    // the order of the elements above.
    p.Dcl(0, 0, 0).Dcl(3, 0, 1).Dcl(2, 0, 2).Dcl(5, 0, 3);
    // A bone has three registers and a colour byte arrives divided by 255, so the factor is about
    // 3 * 255 = 765. The extra 0.01 keeps rounding errors from dropping the product below the
    // whole number: 66 / 255 * 765.01 is 198.003, which floors to 198.
    p.Op(5, {Dst(R, 0, 0x1), Src(V, 2, 0xAA), Src(C, 0, 0x00)}); // index * 765.01 (.z: blue)
    p.Op(1, {Dst(A, 0, 0x1), Src(R, 0, 0x00)});
    // With a0 = 198 the three rows come from c202, c203 and c204, which is 4 + 3 * 66 onwards.
    p.Op(9, {Dst(RAST, 0, 0x1), Src(V, 0), Src(C, 4, 0xE4, false, true)});
    p.Op(9, {Dst(RAST, 0, 0x2), Src(V, 0), Src(C, 5, 0xE4, false, true)});
    p.Op(9, {Dst(RAST, 0, 0x4), Src(V, 0), Src(C, 6, 0xE4, false, true)});
    p.Op(1, {Dst(RAST, 0, 0x8), Src(C, 2, 0xFF)});          // w = 1
    p.Op(8, {Dst(R, 1), Src(V, 1), Src(C, 1)});             // n . l
    p.Op(11, {Dst(R, 1), Src(R, 1), Src(C, 2, 0x00)});      // max(0)
    p.Op(5, {Dst(OD, 0, 0x7), Src(R, 1), Src(C, 0, 0x55)}); // light
    p.Op(1, {Dst(OD, 0, 0x8), Src(C, 2, 0xFF)});            // alpha 1
    p.Op(1, {Dst(OT, 0, 0x3), Src(V, 3)});                  // uv
    p.Op(1, {Dst(RAST, 1, 0x1), Src(C, 0, 0xAA)});          // fog
    std::vector<uint32_t> tokens = p.End();
    ID3d9VertexShader* shader = Create(tokens);
    ASSERT_NE(shader, nullptr);
    m_device->SetVertexShader(shader);

    float constants[256][4] = {};
    const float c0[4] = {765.01f, 0.9f, 0.75f, 0.0f}, c1[4] = {0.0f, 0.0f, -1.0f, 0.0f},
                c2[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    memcpy(constants[0], c0, 16);
    memcpy(constants[1], c1, 16);
    memcpy(constants[2], c2, 16);
    // Every bone pushes the quad off screen but 66, which keeps it.
    for (unsigned k = 0; k < 80; ++k) {
        const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        // The fourth column adds 5 to x and y, which puts the quad outside the -1..1 view, so a
        // wrong bone leaves the target empty.
        const float away[3][4] = {{1, 0, 0, 5}, {0, 1, 0, 5}, {0, 0, 1, 0}};
        memcpy(constants[4 + 3 * k], k == 66 ? identity : away, sizeof identity);
    }
    // This replaces all the fixture's constants on the device, c90 and c91 included. The program
    // does without Finish, and the interpreter below gets this local array instead of m_constants.
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, &constants[0][0], 256), D3D9_OK);

    ID3d9Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3D9_FMT_X8R8G8B8, D3D9_POOL_MANAGED, &texture),
              D3D9_OK);
    const uint32_t texels[4] = {0xFFFF8040, 0xFF40FF80, 0xFF8040FF, 0xFFFFFFFF};
    D3d9LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D9_OK);
    // Copied row by row, because the pitch may exceed the 8 bytes of a row.
    for (unsigned y = 0; y < 2; ++y)
        memcpy(static_cast<uint8_t*>(locked.bits) + y * unsigned(locked.pitch), texels + 2 * y, 8);
    texture->UnlockRect(0);
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, 1, 4); // modulate texture and diffuse
    m_device->SetTextureStageState(0, 2, 2);
    m_device->SetTextureStageState(0, 3, 0);
    const uint32_t fogColor = 0xFF0000FF;
    m_device->SetRenderState(28, 1); // fog
    m_device->SetRenderState(34, fogColor);

    // A full-screen quad, normals tilted so that the light is 0.6.
    const float n[3] = {0.0f, 0.8f, -0.6f};
    SkinVertex quad[4];
    const float corners[4][4] = {
        {-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1}, {-1, -1, 0.5f, 1}, {1, -1, 0.5f, 1}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (unsigned i = 0; i < 4; ++i) {
        memcpy(quad[i].pos, corners[i], 16);
        memcpy(quad[i].normal, n, 12);
        quad[i].bone = 66; // blue: a colour arrives as red, green, blue, alpha
        memcpy(quad[i].uv, uvs[i], 8);
    }
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof(SkinVertex)),
              D3D9_OK);

    // The interpreter on the first vertex (all share the bone, normal, fog).
    std::vector<vshader::Instr> program;
    std::string error;
    ASSERT_TRUE(vshader::Decode(tokens.data(), tokens.size(), &program, &error)) << error;
    vshader::Machine m;
    memcpy(m.c, constants, sizeof m.c);
    memcpy(m.v[0], corners[0], 16);
    // Three floats are enough: the dot product with the light direction ignores w.
    memcpy(m.v[1], n, 12);
    // Mirrors how the colour element reaches the shader: the low byte, blue, appears in z as a
    // fraction of 255.
    const float bone[4] = {0.0f, 0.0f, 66.0f / 255.0f, 0.0f};
    memcpy(m.v[2], bone, 16);
    ASSERT_TRUE(vshader::Run(program, &m, &error)) << error;
    // A bone that pushes the quad away would give -1 + 5 = 4 here.
    EXPECT_FLOAT_EQ(m.oPos[0], -1.0f); // bone 66: in place
    const float light = m.oD[0][0], fog = m.oFog[0];
    // The normal and light direction give 0.6, times the light scale 0.9.
    EXPECT_NEAR(light, 0.54f, 1e-5);
    Image want;
    want.width = want.height = SIZE;
    want.pixels.resize(SIZE * SIZE);
    for (unsigned y = 0; y < SIZE; ++y)
        for (unsigned x = 0; x < SIZE; ++x) {
            // Without filtering a texel fills a quarter of the target, 32 x 32 pixels.
            uint32_t t = texels[(y >= SIZE / 2) * 2 + (x >= SIZE / 2)];
            uint32_t out = 0xFF000000;
            for (unsigned shift = 0; shift < 24; shift += 8) {
                float lit = float(Channel(t, shift)) / 255.0f * light;
                // Fog is blended after texturing. For the first texel's blue, 64 / 255 * 0.54 =
                // 0.136, and 0.75 * 0.136 + 0.25 = 0.352, stored as 90.
                float c = fog * lit + (1.0f - fog) * float(Channel(fogColor, shift)) / 255.0f;
                out |= uint32_t(std::lround(c * 255.0f)) << shift;
            }
            want.At(x, y) = out;
        }
    ExpectImagesMatch(ReadTarget(), want);
    m_device->SetTexture(0, nullptr);
    texture->Release();
    decl->Release();
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

TEST_F(D3d9GlVs, TheDeviceKeepsWhatIsBound)
{
    // The caller lets go of the shader and the declaration it bound: the
    // device keeps them until something else is bound.
    Program p;
    p.Dcl(0, 0, 0).Dcl(5, 0, 1);
    p.Op(1, {Dst(RAST, 0), Src(V, 0)});
    p.Op(1, {Dst(OD, 0), Src(V, 1)});
    std::vector<uint32_t> tokens = p.End();
    ID3d9VertexShader* shader = nullptr;
    // Created directly rather than through Create, whose extra reference in m_shaders would keep
    // the shader alive and hide what is tested.
    ASSERT_EQ(m_device->CreateVertexShader(tokens.data(), &shader), D3D9_OK);
    m_device->SetVertexShader(shader);
    shader->Release();
    ID3d9VertexDeclaration* decl = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(s_elements, &decl), D3D9_OK);
    m_device->SetVertexDeclaration(decl);
    decl->Release();
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    float data[3][4] = {{0.0f, 1.0f, 0.0f, 1.0f}};
    Vertex quad[4];
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (unsigned i = 0; i < 4; ++i) {
        const float pos[4] = {corners[i][0], corners[i][1], 0.5f, 1.0f};
        memcpy(quad[i].pos, pos, sizeof pos);
        memcpy(quad[i].data, data, sizeof data);
    }
    // Draws with a shader and a declaration to which the test no longer holds a reference.
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D9_OK);
    EXPECT_EQ(ReadTarget().At(32, 32) & 0xFFFFFF, 0x00FF00u);
    // Binding something else makes the device let go of the shader, and SetFVF does the same for
    // the declaration.
    m_device->SetVertexShader(nullptr);
    m_device->SetFVF(TL_FVF);
    m_decl->Release();
    // Cleared so that TearDown does not release the declaration a second time.
    m_decl = nullptr;
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

// vs_2_0 programs: every instruction carries its length, relative reads
// name their address register's component (or the loop counter).
struct Vs2Program
{
    std::vector<uint32_t> tokens{0xFFFE0200};
    Vs2Program& Op(uint32_t opcode, std::initializer_list<uint32_t> params)
    {
        // The parameter count goes into the opcode token from bit 24: a mov with two parameters is
        // 0x02000001. Address tokens of relative reads count as parameters.
        tokens.push_back(opcode | uint32_t(params.size()) << 24);
        tokens.insert(tokens.end(), params);
        return *this;
    }
    // The standard inputs of the vs_1_1 cases, and the position.
    Vs2Program()
    {
        // Pairs of usage and usage index for v0 to v3, matching s_elements.
        const uint32_t usages[4][2] = {{0, 0}, {5, 0}, {5, 1}, {5, 2}};
        for (uint32_t v = 0; v < 4; ++v)
            Op(31, {0x80000000u | usages[v][0] | usages[v][1] << 16, Dst(V, v)});
        Op(1, {Dst(RAST, 0), Src(V, 0)});
    }
    // An integer register for loop and rep: x is the iteration count, y the loop counter's start
    // and z its step. The values are stored as integers, unlike the floats of Def.
    Vs2Program& Defi(uint32_t reg, int32_t x, int32_t y, int32_t z)
    {
        return Op(48, {Dst(7, reg), uint32_t(x), uint32_t(y), uint32_t(z), 0});
    }
    Vs2Program& Defb(uint32_t reg, bool value) { return Op(47, {Dst(14, reg), value ? 1u : 0u}); }
    // Appends the colour output to the program itself, so unlike Program::End it may be called
    // only once.
    std::vector<uint32_t> Finish()
    {
        Op(4, {Dst(OD, 0), Src(R, 0), Src(C, 90), Src(C, 91)});
        std::vector<uint32_t> out = tokens;
        out.push_back(0x0000FFFF);
        return out;
    }
};

// A relative source: the constant, then its address token.
uint32_t Vs2Relative(uint32_t type, uint32_t component)
{
    // Multiplying by 0x55 repeats the two-bit component number in all four swizzle fields:
    // component 1 gives 0x55, which reads y everywhere.
    return 0x80000000u | (type & 7) << 28 | (type >> 3 & 3) << 11 | (component * 0x55u) << 16;
}

TEST_F(D3d9GlVs, Version2InstructionsAgreeWithTheInterpreter)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> tokens;
    };
    std::vector<Case> cases;
    const uint32_t r0 = Dst(R, 0), v1 = Src(V, 1), v2 = Src(V, 2), v3 = Src(V, 3);
    // The cross product replaces x, y and z, so the interpolation stays visible in w and also
    // feeds the product.
    cases.push_back(
        {"lrp crs",
         Vs2Program().Op(18, {r0, v1, v2, v3}).Op(33, {Dst(R, 0, 0x7), Src(R, 0), v2}).Finish()});
    cases.push_back({"pow sgn abs", Vs2Program()
                                        .Op(32, {Dst(R, 0, 0x1), Src(V, 1, 0xFF), Src(V, 2, 0x00)})
                                        .Op(34, {Dst(R, 0, 0x6), v3, Src(R, 1), Src(R, 2)})
                                        .Op(35, {Dst(R, 0, 0x8), v2})
                                        .Finish()});
    // sincos overwrites x and y of the normalised vector; the sum with v3 then shows nrm in z and
    // w, and sincos in x and y.
    cases.push_back(
        {"nrm sincos", Vs2Program()
                           .Op(36, {Dst(R, 1), v1})
                           .Op(37, {Dst(R, 1, 0x3), Src(V, 2, 0xAA), Src(C, 10), Src(C, 11)})
                           .Op(2, {r0, Src(R, 1), v3})
                           .Finish()});
    // The four scalar instructions write one component apiece, so a wrong channel points to one of
    // them.
    cases.push_back({"exp log expp logp", Vs2Program()
                                              .Op(14, {Dst(R, 0, 0x1), Src(V, 1, 0xFF)})
                                              .Op(15, {Dst(R, 0, 0x2), Src(V, 2, 0xFF)})
                                              .Op(78, {Dst(R, 0, 0x4), Src(V, 3, 0xFF)})
                                              .Op(79, {Dst(R, 0, 0x8), Src(V, 1, 0x55)})
                                              .Finish()});
    cases.push_back(
        {"lit dst", Vs2Program().Op(16, {Dst(R, 1), v1}).Op(17, {r0, Src(R, 1), v2}).Finish()});
    // mova rounds to the nearest integer. Inputs within -3..3 keep the two reads between c37 and
    // c48, inside the constant file.
    cases.push_back({"mova, relative through a0.y",
                     Vs2Program()
                         .Op(46, {Dst(A, 0, 0x3), Src(V, 1)})
                         .Op(1, {r0, Src(C, 40, 0xE4, false, true), Vs2Relative(A, 1)})
                         .Op(2, {r0, Src(R, 0), Src(C, 45, 0xE4, false, true), Vs2Relative(A, 0)})
                         .Finish()});
    // Four rounds with the counter at 10, 13, 16 and 19 add c10, c13, c16 and c19 to v1.
    cases.push_back({"loop with aL",
                     Vs2Program()
                         .Defi(0, 4, 10, 3)
                         .Op(1, {r0, v1})
                         .Op(27, {Src(15, 0), Src(7, 0)})
                         .Op(2, {r0, Src(R, 0), Src(C, 0, 0xE4, false, true), Vs2Relative(15, 0)})
                         .Op(29, {})
                         .Finish()});
    // The rep body runs three times. The false boolean takes the else branch and subtracts c7; the
    // true one then multiplies by v3.
    cases.push_back({"rep, if, else", Vs2Program()
                                          .Defi(1, 3, 0, 0)
                                          .Defb(0, true)
                                          .Defb(1, false)
                                          .Op(1, {r0, v1})
                                          .Op(38, {Src(7, 1)})
                                          .Op(4, {r0, Src(R, 0), Src(C, 5), v2})
                                          .Op(39, {})
                                          .Op(40, {Src(14, 1)})
                                          .Op(2, {r0, Src(R, 0), Src(C, 6)})
                                          .Op(42, {})
                                          .Op(3, {r0, Src(R, 0), Src(C, 7)})
                                          .Op(43, {})
                                          .Op(40, {Src(14, 0)})
                                          .Op(5, {r0, Src(R, 0), v3})
                                          .Op(43, {})
                                          .Finish()});
    {
        // Subroutines share the registers; a callnz on a false boolean does
        // not call.
        Vs2Program p;
        p.Defb(2, false);
        p.Op(1, {r0, v1});
        p.Op(25, {Src(18, 0)});
        p.Op(26, {Src(18, 1), Src(14, 2)});
        // Written out here because Finish would append it after the subroutines, outside the main
        // program.
        p.Op(4, {Dst(OD, 0), Src(R, 0), Src(C, 90), Src(C, 91)});
        // Ends the main program; without it execution would run on into the first subroutine.
        p.Op(28, {});
        p.Op(30, {Src(18, 0)});
        p.Op(5, {r0, Src(R, 0), v2});
        p.Op(28, {});
        // Must not be reached, as b2 is false: the expected r0 is v1 * v2 with no c3 added.
        p.Op(30, {Src(18, 1)});
        p.Op(2, {r0, Src(R, 0), Src(C, 3)});
        p.Op(28, {});
        std::vector<uint32_t> tokens = p.tokens;
        tokens.push_back(0x0000FFFF);
        cases.push_back({"call callnz label ret", tokens});
    }

    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    std::vector<std::pair<unsigned, uint32_t>> expected;
    std::vector<std::string> names;
    const unsigned perCase = 3;
    // Nine cases make 27 cells, so a single frame is enough; more than 21 cases would not fit its
    // 64 cells.
    for (unsigned n = 0; n < cases.size() * perCase; ++n) {
        const Case& c = cases[n / perCase];
        ID3d9VertexShader* shader = Create(c.tokens);
        ASSERT_NE(shader, nullptr) << c.name;
        m_device->SetVertexShader(shader);
        float data[3][4];
        for (auto& reg : data)
            for (float& f : reg)
                f = value(random) * 3.0f;
        bool ok = false;
        uint32_t want = DrawCell(n, c.tokens, data, &ok);
        if (ok) {
            expected.push_back({n, want});
            names.push_back(c.name);
        }
    }
    // A cell the interpreter could not answer would be missing from the comparison, so the count
    // is checked too.
    EXPECT_EQ(expected.size(), cases.size() * perCase);
    Image got = ReadTarget();
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned n = expected[i].first;
        uint32_t g = got.At((n % 8) * 8 + 4, (n / 8) * 8 + 4), w = expected[i].second;
        for (unsigned shift = 0; shift < 24; shift += 8)
            EXPECT_LE(std::abs(int(Channel(g, shift)) - int(Channel(w, shift))), 2)
                << names[i] << " in cell " << n << ": got " << std::hex << g << ", want " << w;
    }
}

TEST_F(D3d9GlVs, Version2ProgramsItCannotRunAreRefused)
{
    // Takes the tokens by value and adds the end token to its copy. The Vs2Program constructor has
    // already written the position, so a missing position cannot be the reason for a refusal.
    auto refused = [&](std::vector<uint32_t> tokens, const char* what) {
        tokens.push_back(0x0000FFFF);
        ID3d9VertexShader* shader = nullptr;
        EXPECT_EQ(m_device->CreateVertexShader(tokens.data(), &shader), D3D9_ERR_INVALID_CALL)
            << what;
    };
    refused(Vs2Program().Op(29, {}).tokens, "endloop without loop");
    refused(Vs2Program().Op(38, {Src(7, 0)}).tokens, "rep without endrep");
    refused(Vs2Program().Op(25, {Src(18, 3)}).tokens, "call of a missing label");
    // In vs_1_1 a mov loads a0, as in the relative case above; from version 2 on that is left to
    // mova.
    refused(Vs2Program().Op(1, {Dst(A, 0), Src(V, 1)}).tokens, "a0 written by mov");
    refused(Vs2Program().Op(2, {Dst(R, 0), Src(V, 1)}).tokens, "add with one source");
    Vs2Program p;
    // Assembled by hand with a stated length of two, which covers the destination and the source
    // but leaves no room for the address token.
    p.tokens.push_back(1 | 2u << 24);
    p.tokens.push_back(Dst(R, 0));
    p.tokens.push_back(Src(C, 4, 0xE4, false, true)); // its address token is missing
    refused(p.tokens, "a truncated relative read");
}

} // namespace
} // namespace d3d9test
