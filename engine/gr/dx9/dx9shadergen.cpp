// Vertex shader generator: writes a vs_1_1 token program for one key (vertex
// format, lighting word, texture-coordinate generation entries, bone count).
// Engine constants get registers in order of first use; literal values are
// referenced through placeholder registers from 512 up and placed after the
// last engine constant by the final pass.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Register types of vs_1_1 parameter tokens.
const uint32_t REG_TEMP = 0;
const uint32_t REG_INPUT = 1;
const uint32_t REG_CONST = 2;
const uint32_t REG_ADDR = 3;
const uint32_t REG_RASTOUT = 4;
const uint32_t REG_ATTROUT = 5;
const uint32_t REG_TEXCRDOUT = 6;

const uint32_t OP_MOV = 1, OP_ADD = 2, OP_MAD = 4, OP_MUL = 5, OP_RCP = 6, OP_RSQ = 7, OP_DP3 = 8,
               OP_DP4 = 9, OP_MIN = 10, OP_MAX = 11, OP_SLT = 12, OP_M4X4 = 20, OP_M4X3 = 21,
               OP_M3X3 = 23, OP_DCL = 31, OP_DEF = 81;

const uint32_t VERSION_VS_11 = 0xFFFE0101;
const uint32_t END_TOKEN = 0x0000FFFF;
const uint32_t UNSET = 0xFFFFFFFF;

const uint32_t MX = 1, MY = 2, MZ = 4, MW = 8, MXY = 3, MXYZ = 7, MZW = 12, MALL = 15;

// Two bits per component, x lowest: 0xE4 reads 3, 2, 1, 0 from w down to x and leaves the order
// alone, 0x55 repeats y.
const uint8_t SWZ_ALL = 0xE4, SWZ_X = 0x00, SWZ_Y = 0x55, SWZ_Z = 0xAA, SWZ_W = 0xFF;
const uint8_t SWZ_WYZX = 0x27;

// Packs a register into the type and number bits of a parameter token: c5 is 0x20000005. A
// temporary has type 0, so its bare number is already valid and the code passes it straight to Src
// and Dst.
uint32_t Reg(uint32_t type, uint32_t number)
{
    return (type << 28) | number;
}

// A source operand: the register with its swizzle and sign, turned into a token when emitted. The
// modifiers return changed copies, so one Src can be reused in several instructions with different
// components.
struct Src
{
    uint32_t param;
    uint8_t swizzle = SWZ_ALL;
    bool negate = false;
    bool relative = false;

    Src(uint32_t p) : param(p) {}
    Src Swz(uint8_t s) const
    {
        Src r = *this;
        r.swizzle = s;
        return r;
    }
    Src X() const { return Swz(SWZ_X); }
    Src Y() const { return Swz(SWZ_Y); }
    Src Z() const { return Swz(SWZ_Z); }
    Src W() const { return Swz(SWZ_W); }
    Src operator-() const
    {
        Src r = *this;
        r.negate = !r.negate;
        return r;
    }
    Src operator+(unsigned n) const
    {
        Src r = *this;
        r.param += n;
        return r;
    }
    // The parts sit in separate bits: -c5.w gives 0x80000000 | 0x20000005 | 0xFF0000 | 0x1000000 =
    // 0xA1FF0005. The relative bit adds the address register a0 to the register number.
    uint32_t Token() const
    {
        return 0x80000000 | param | uint32_t(swizzle) << 16 | (negate ? 1u << 24 : 0) |
               (relative ? 0x2000u : 0);
    }
};

struct Dst
{
    uint32_t param;
    uint32_t mask;
    Dst(uint32_t p, uint32_t m = MALL) : param(p), mask(m) {}
    uint32_t Token() const { return 0x80000000 | param | mask << 16; }
};

// Registers holding values the program has already computed. A derived-vector method fills its
// field on the first call and later calls return at once, so the instructions appear once and the
// register stays taken to the end of the program. tangent, binormal and normal may name input
// registers instead of temporaries.
struct Temps
{
    uint32_t spare = UNSET;
    uint32_t binormal = UNSET;
    uint32_t normalDotEye = UNSET;
    uint32_t eyeDirTangent = UNSET;
    uint32_t eyeDirView = UNSET;
    uint32_t eyeDirWorld = UNSET;
    uint32_t halfAngleTangent = UNSET;
    uint32_t halfAngleView = UNSET;
    uint32_t halfAngleWorld = UNSET;
    uint32_t lightAccum = UNSET;
    uint32_t lightAccumDual = UNSET;
    uint32_t lightDirObject = UNSET;
    uint32_t lightDirTangent = UNSET;
    uint32_t lightDirWorld = UNSET;
    uint32_t normal = UNSET;
    uint32_t normalTangent = UNSET;
    uint32_t normalView = UNSET;
    uint32_t normalWorld = UNSET;
    uint32_t oPos = UNSET;
    uint32_t posView = UNSET;
    uint32_t posWorld = UNSET;
    uint32_t tangent = UNSET;
};

// Builds one program: Generate emits the sections in order, the sections ask the derived-vector
// methods for what they need, and those draw on AllocConst, Lit and AllocTemp. vs_1_1 lets an
// instruction read just one constant register, which shapes much of the emitted code: a second
// constant is first moved to a temporary.
class DxShaderGen
{
  public:
    DxShaderGen(TArray<uint32_t>* tokens, TArray<uint32_t>* layout, uint32_t lighting, uint32_t fvf,
                unsigned boneCount)
        : m_tokens(tokens), m_layout(layout), m_fvf(fvf), m_lighting(lighting),
          m_boneCount(boneCount), m_skinned((fvf & D3D9_FVF_POSITION_MASK) == D3D9_FVF_XYZB1)
    {
        for (uint32_t& entry : m_slots)
            entry = UNSET;
    }

    bool Generate(unsigned count, const uint32_t* entries);

  private:
    // allocation
    Src AllocConst(unsigned slot, unsigned size);
    Src Lit(float value);
    uint32_t AllocTemp();
    void FreeTemp(uint32_t reg);

    // emission
    void Op(uint32_t op, Dst d, Src a)
    {
        // In vs_1_1 the instruction token carries no length, so the opcode goes out bare and the
        // number of operands must suit it.
        m_tokens->Push(op);
        m_tokens->Push(d.Token());
        m_tokens->Push(a.Token());
    }
    void Op(uint32_t op, Dst d, Src a, Src b)
    {
        Op(op, d, a);
        m_tokens->Push(b.Token());
    }
    void Op(uint32_t op, Dst d, Src a, Src b, Src c)
    {
        Op(op, d, a, b);
        m_tokens->Push(c.Token());
    }
    void Dcl(uint32_t usage, uint32_t index, uint32_t reg);
    void Normalise(uint32_t t);
    Src Bones();
    void ToObjectSpace(uint32_t d, Src s);

    // derived vectors
    void PosWorld();
    void PosView();
    void NormalWorld();
    void NormalView();
    void NormalTangent();
    void EyeDirWorld();
    void EyeDirView();
    void EyeDirTangent();
    void HalfAngleWorld();
    void HalfAngleView();
    void HalfAngleTangent();
    void LightDirWorld();
    void LightDirTangent();
    void LightDirObject();
    uint32_t ViewDepth();

    // sections
    void EmitLighting();
    void EmitDirLights(unsigned count, uint32_t options);
    void EmitPointLights(unsigned count, bool dual);
    void EmitColorOutput();
    void EmitDualColorOutputs(unsigned lightTotal, bool diffuse);
    void EmitTexCoords(unsigned count, const uint32_t* entries);
    bool EmitTexVector(unsigned source, unsigned space, Src* vector, bool* three);
    void EmitReflect(uint32_t dest, Src vector, Src normal);
    void EmitHaze(uint32_t out);
    void EmitHeightHaze(uint32_t out);

    bool Finalize();

    uint32_t m_slots[DX_SLOT_ENGINE_COUNT];
    TArray<float> m_literals;
    unsigned m_constRegIndex = 0;
    uint32_t m_tempRegisters = 0;
    TArray<uint32_t>* m_tokens;
    TArray<uint32_t>* m_layout;
    uint32_t m_fvf;
    uint32_t m_lighting;
    unsigned m_boneCount;
    bool m_skinned;
    bool m_overflow = false; // more constants than the registers below the palette
    Temps m_temp;
};

// ---- allocation

Src DxShaderGen::AllocConst(unsigned slot, unsigned size)
{
    ASSERT(slot < DX_SLOT_ENGINE_COUNT);
    // The first request fixes the register and size of a slot; later ones get the same register
    // whatever size they pass.
    if (m_slots[slot] != UNSET)
        return Src(m_slots[slot]);
    unsigned reg;
    if (slot == DX_SLOT_BONES) {
        // The bone palette starts at a fixed register above the engine constants, so it does not
        // move m_constRegIndex.
        reg = SHADER_MAX_VS_CONST;
    } else {
        reg = m_constRegIndex;
        // Coordinate entries from material data can ask for more transforms
        // than fit: the program is then not built.
        if (reg + size > SHADER_MAX_VS_CONST) {
            // Emission carries on with c0 so that callers need no check; Finalize sees the flag
            // and reports failure.
            m_overflow = true;
            return Src(Reg(REG_CONST, 0));
        }
        m_constRegIndex += size;
    }
    // A layout pair is the slot and a word with the first register in its lower half and the count
    // in its upper half: three registers from c4 give 0x00030004.
    m_layout->Push(slot);
    m_layout->Push(reg | size << 16);
    m_slots[slot] = Reg(REG_CONST, reg);
    return Src(m_slots[slot]);
}

Src DxShaderGen::Lit(float value)
{
    // Equal values share one component. Finalize packs four literals to a register in this order,
    // so one instruction can read two different literals as long as they land in the same group of
    // four.
    unsigned index = 0;
    for (; index < m_literals.Count(); ++index)
        if (m_literals[index] == value)
            break;
    if (index == m_literals.Count())
        m_literals.Push(value);
    return Src(Reg(REG_CONST, CONST_FLOAT_OFFSET + index)).Swz(0);
}

uint32_t DxShaderGen::AllocTemp()
{
    ASSERT_MSG(m_tempRegisters != UNSET, "m_tempRegisters != (unsigned)-1");
    // The lowest clear bit is the free register: with 0b1011 in use, r2 is handed out.
    uint32_t reg = uint32_t(__builtin_ctz(~m_tempRegisters));
    m_tempRegisters |= 1u << reg;
    return reg;
}

void DxShaderGen::FreeTemp(uint32_t reg)
{
    uint32_t bit = 1u << reg;
    ASSERT_MSG(bit & m_tempRegisters, "bit & m_tempRegisters");
    m_tempRegisters &= ~bit;
}

void DxShaderGen::Dcl(uint32_t usage, uint32_t index, uint32_t reg)
{
    m_tokens->Push(OP_DCL);
    m_tokens->Push(0x80000000 | usage | index << 16);
    m_tokens->Push(Dst(Reg(REG_INPUT, reg)).Token());
}

// The squared length goes to w, RSQ turns it into 1/length and the product scales xyz. The old w
// is lost: (3, 0, 4) has w = 25, then 0.2, and becomes (0.6, 0, 0.8).
void DxShaderGen::Normalise(uint32_t t)
{
    Op(OP_DP3, Dst(t, MW), Src(t), Src(t));
    Op(OP_RSQ, Dst(t, MW), Src(t).W());
    Op(OP_MUL, Dst(t, MXYZ), Src(t), Src(t).W());
}

// The first of three rows of the object-to-world matrix. For skinned vertices the row is read
// relative to a0.x, which Generate loads before anything calls this.
Src DxShaderGen::Bones()
{
    if (!m_skinned)
        return AllocConst(DX_SLOT_WORLD, 3);
    Src bones = AllocConst(DX_SLOT_BONES, 3 * m_boneCount);
    bones.relative = true;
    return bones;
}

// Multiplies by the transpose: d = s.x * row0 + s.y * row1 + s.z * row2, which undoes the matrix
// when it is a pure rotation. s must not be d, as d is written while s is still needed, and must
// not be a constant, as the rows already take the one constant an instruction may read.
void DxShaderGen::ToObjectSpace(uint32_t d, Src s)
{
    Src b = Bones();
    Op(OP_MUL, Dst(d), s.X(), b);
    Op(OP_MAD, Dst(d), s.Y(), b + 1, Src(d));
    Op(OP_MAD, Dst(d), s.Z(), b + 2, Src(d));
}

// ---- derived vectors

void DxShaderGen::PosWorld()
{
    if (m_temp.posWorld != UNSET)
        return;
    Src b = Bones();
    uint32_t t = m_temp.posWorld = AllocTemp();
    Op(OP_M4X3, Dst(t, MXYZ), Src(Reg(REG_INPUT, 0)), b);
    Op(OP_MOV, Dst(t, MW), Lit(1.0f));
}

void DxShaderGen::PosView()
{
    if (m_temp.posView != UNSET)
        return;
    // A skinned position gets to view space through world space because the world part differs by
    // bone; otherwise one combined matrix saves the step.
    if (m_skinned) {
        PosWorld();
        uint32_t t = m_temp.posView = AllocTemp();
        Op(OP_M4X3, Dst(t, MXYZ), Src(m_temp.posWorld), AllocConst(DX_SLOT_VIEW, 3));
    } else {
        uint32_t t = m_temp.posView = AllocTemp();
        Op(OP_M4X3, Dst(t, MXYZ), Src(Reg(REG_INPUT, 0)), AllocConst(DX_SLOT_WORLD_VIEW, 3));
    }
    Op(OP_MOV, Dst(m_temp.posView, MW), Lit(1.0f));
}

void DxShaderGen::NormalWorld()
{
    if (m_temp.normalWorld != UNSET)
        return;
    Src b = Bones();
    uint32_t t = m_temp.normalWorld = AllocTemp();
    Op(OP_M3X3, Dst(t, MXYZ), Src(m_temp.normal), b);
    Normalise(t);
}

void DxShaderGen::NormalView()
{
    if (m_temp.normalView != UNSET)
        return;
    if (m_skinned) {
        NormalWorld();
        uint32_t t = m_temp.normalView = AllocTemp();
        Op(OP_M3X3, Dst(t, MXYZ), Src(m_temp.normalWorld), AllocConst(DX_SLOT_VIEW, 3));
    } else {
        uint32_t t = m_temp.normalView = AllocTemp();
        Op(OP_M3X3, Dst(t, MXYZ), Src(m_temp.normal), AllocConst(DX_SLOT_WORLD_VIEW, 3));
    }
    Normalise(m_temp.normalView);
}

void DxShaderGen::NormalTangent()
{
    if (m_temp.normalTangent != UNSET)
        return;
    uint32_t t = m_temp.normalTangent = AllocTemp();
    Op(OP_MOV, Dst(t, MXY), Lit(0.0f));
    Op(OP_MOV, Dst(t, MZW), Lit(1.0f));
}

void DxShaderGen::EyeDirWorld()
{
    if (m_temp.eyeDirWorld != UNSET)
        return;
    PosWorld();
    uint32_t t = m_temp.eyeDirWorld = AllocTemp();
    // Camera minus position, so it points from the surface to the eye.
    Op(OP_ADD, Dst(t, MXYZ), AllocConst(DX_SLOT_CAMERA_POSITION, 1), -Src(m_temp.posWorld));
    Normalise(t);
}

void DxShaderGen::EyeDirView()
{
    if (m_temp.eyeDirView != UNSET)
        return;
    PosView();
    uint32_t t = m_temp.eyeDirView = AllocTemp();
    Src pos(m_temp.posView);
    Op(OP_DP3, Dst(t, MW), pos, pos);
    Op(OP_RSQ, Dst(t, MW), Src(t).W());
    Op(OP_MUL, Dst(t, MXYZ), -pos, Src(t).W());
}

void DxShaderGen::EyeDirTangent()
{
    if (m_temp.eyeDirTangent != UNSET)
        return;
    EyeDirWorld();
    uint32_t obj = AllocTemp();
    ToObjectSpace(obj, Src(m_temp.eyeDirWorld));
    uint32_t t = m_temp.eyeDirTangent = AllocTemp();
    // The negation makes this vector point from the eye to the surface, the reverse of the world
    // and view versions. tangent, binormal and normal serve as the rows that take object space to
    // tangent space.
    Op(OP_DP3, Dst(t, MX), Src(m_temp.tangent), -Src(obj));
    Op(OP_DP3, Dst(t, MY), Src(m_temp.binormal), -Src(obj));
    Op(OP_DP3, Dst(t, MZ), Src(m_temp.normal), -Src(obj));
    FreeTemp(obj);
    Normalise(t);
}

void DxShaderGen::HalfAngleWorld()
{
    if (m_temp.halfAngleWorld != UNSET)
        return;
    EyeDirWorld();
    uint32_t t = m_temp.halfAngleWorld = AllocTemp();
    // The light constant is subtracted, so it holds the direction the light travels; the sum of
    // the vectors towards eye and light is the half angle before scaling.
    Op(OP_ADD, Dst(t, MXYZ), Src(m_temp.eyeDirWorld), -AllocConst(DX_SLOT_LIGHT_DIR_DIR0, 1));
    Normalise(t);
}

void DxShaderGen::HalfAngleView()
{
    if (m_temp.halfAngleView != UNSET)
        return;
    HalfAngleWorld();
    uint32_t t = m_temp.halfAngleView = AllocTemp();
    Src view = AllocConst(DX_SLOT_VIEW, 3);
    Src half(m_temp.halfAngleWorld);
    Op(OP_DP3, Dst(t, MX), half, view);
    Op(OP_DP3, Dst(t, MY), half, view + 1);
    Op(OP_DP3, Dst(t, MZ), half, view + 2);
}

void DxShaderGen::HalfAngleTangent()
{
    if (m_temp.halfAngleTangent != UNSET)
        return;
    HalfAngleWorld();
    uint32_t obj = AllocTemp();
    ToObjectSpace(obj, Src(m_temp.halfAngleWorld));
    uint32_t t = m_temp.halfAngleTangent = AllocTemp();
    Op(OP_DP3, Dst(t, MX), Src(m_temp.tangent), Src(obj));
    Op(OP_DP3, Dst(t, MY), Src(m_temp.binormal), Src(obj));
    Op(OP_DP3, Dst(t, MZ), Src(m_temp.normal), Src(obj));
    FreeTemp(obj);
    Normalise(t);
}

void DxShaderGen::LightDirWorld()
{
    if (m_temp.lightDirWorld != UNSET)
        return;
    uint32_t t = m_temp.lightDirWorld = AllocTemp();
    Op(OP_MOV, Dst(t), AllocConst(DX_SLOT_LIGHT_DIR_DIR0, 1));
    Op(OP_MOV, Dst(t), -Src(t));
}

void DxShaderGen::LightDirTangent()
{
    if (m_temp.lightDirTangent != UNSET)
        return;
    uint32_t t = m_temp.lightDirTangent = AllocTemp();
    // The constant goes to a temporary first: ToObjectSpace reads a matrix row in each
    // instruction, and a second constant would break the one-constant rule. t can take the result
    // afterwards because obj holds the object-space copy by then.
    Op(OP_MOV, Dst(t), AllocConst(DX_SLOT_LIGHT_DIR_DIR0, 1));
    uint32_t obj = AllocTemp();
    ToObjectSpace(obj, -Src(t));
    Op(OP_DP3, Dst(t, MX), Src(m_temp.tangent), Src(obj));
    Op(OP_DP3, Dst(t, MY), Src(m_temp.binormal), Src(obj));
    Op(OP_DP3, Dst(t, MZ), Src(m_temp.normal), Src(obj));
    FreeTemp(obj);
    Normalise(t);
}

void DxShaderGen::LightDirObject()
{
    if (m_temp.lightDirObject != UNSET)
        return;
    uint32_t t = m_temp.lightDirObject = AllocTemp();
    uint32_t dir = AllocTemp();
    Op(OP_MOV, Dst(dir), AllocConst(DX_SLOT_LIGHT_DIR_DIR0, 1));
    ToObjectSpace(t, -Src(dir));
    FreeTemp(dir);
}

// The view-space position, or a new temporary holding the view depth in .z
// (the caller frees it unless it is posView).
uint32_t DxShaderGen::ViewDepth()
{
    if (m_temp.posView != UNSET)
        return m_temp.posView;
    uint32_t t = AllocTemp();
    // Depth needs just the third row of the matrix. In a skinned program Generate has already made
    // posWorld, so the last branch is reached only for unskinned vertices, where the combined
    // matrix fits.
    if (m_temp.posWorld != UNSET)
        Op(OP_DP4, Dst(t, MZ), Src(m_temp.posWorld), AllocConst(DX_SLOT_VIEW, 3) + 2);
    else
        Op(OP_DP4, Dst(t, MZ), Src(Reg(REG_INPUT, 0)), AllocConst(DX_SLOT_WORLD_VIEW, 3) + 2);
    return t;
}

// ---- lighting

void DxShaderGen::EmitLighting()
{
    uint32_t options = m_lighting >> 8;
    bool diffuse = m_lighting & DX_LIGHT_DIFFUSE;
    bool dual = m_lighting & DX_LIGHT_DUAL;
    if (!diffuse && !dual)
        return;
    if ((m_lighting & DX_LIGHT_EYE_FACING) && m_temp.normalDotEye == UNSET) {
        NormalWorld();
        EyeDirWorld();
        uint32_t t = m_temp.normalDotEye = AllocTemp();
        Op(OP_DP3, Dst(t, MX), Src(m_temp.eyeDirWorld), Src(m_temp.normalWorld));
    }
    if (m_fvf & D3D9_FVF_DIFFUSE) {
        if (diffuse)
            Op(OP_MOV, Dst(Reg(REG_ATTROUT, 0)), Src(Reg(REG_INPUT, 5)));
        if (dual)
            Op(OP_MOV, Dst(Reg(REG_ATTROUT, 1)), Src(Reg(REG_INPUT, 5)));
        return;
    }
    if (!(m_fvf & (D3D9_FVF_NORMAL | D3DFVF_TANGENT_FRAME))) {
        if (diffuse)
            Op(OP_MOV, Dst(Reg(REG_ATTROUT, 0)), Lit(1.0f));
        if (dual)
            Op(OP_MOV, Dst(Reg(REG_ATTROUT, 1)), Lit(1.0f));
        return;
    }
    Src ambient = AllocConst(DX_SLOT_LIGHT_AMBIENT, 1);
    Src zero = Lit(0.0f);
    if (diffuse)
        m_temp.lightAccum = AllocTemp();
    if (dual)
        m_temp.lightAccumDual = AllocTemp();
    // With both outputs in use the first accumulator collects directional light 0 alone, starting
    // from black, while the second starts from ambient and takes the remaining directional lights
    // and the point lights. With one output in use, ambient starts there.
    if (dual) {
        if (diffuse)
            Op(OP_MOV, Dst(m_temp.lightAccum), zero);
        Op(OP_MOV, Dst(m_temp.lightAccumDual), ambient);
    } else {
        Op(OP_MOV, Dst(m_temp.lightAccum), ambient);
    }
    unsigned dirCount = m_lighting & DX_LIGHT_DIR_COUNT_MASK;
    unsigned ptCount = (m_lighting >> DX_LIGHT_PT_COUNT_SHIFT) & 7;
    if (dirCount)
        EmitDirLights(dirCount, options);
    if (ptCount)
        EmitPointLights(ptCount, dual);
    if (dual)
        EmitDualColorOutputs(dirCount + ptCount, diffuse);
    else
        EmitColorOutput();
    if (diffuse)
        FreeTemp(m_temp.lightAccum);
    if (dual)
        FreeTemp(m_temp.lightAccumDual);
    m_temp.lightAccum = UNSET;
    m_temp.lightAccumDual = UNSET;
}

void DxShaderGen::EmitDirLights(unsigned count, uint32_t options)
{
    bool diffuse = options & (DX_LIGHT_DIFFUSE >> 8);
    bool dual = options & (DX_LIGHT_DUAL >> 8);
    if (diffuse)
        ASSERT_MSG(m_temp.lightAccum != UNSET, "m_temp.lightAccum != (unsigned)-1");
    if (dual)
        ASSERT_MSG(m_temp.lightAccumDual != UNSET, "m_temp.lightAccumDual != (unsigned)-1");
    NormalWorld();
    uint32_t t = AllocTemp();
    Src zero = Lit(0.0f);
    // Light 0 belongs to the first accumulator, so it is skipped when that one is not in use.
    for (unsigned i = diffuse ? 0 : 1; i < count; ++i) {
        Src dir = AllocConst(DX_SLOT_LIGHT_DIR_DIR0 + i, 1);
        Src color = AllocConst(DX_SLOT_LIGHT_DIR_DIFFUSE0 + i, 1);
        Op(OP_DP3, Dst(t, MX), Src(m_temp.normalWorld), -dir);
        if (options & (DX_LIGHT_WRAPPED >> 8)) {
            Src half = Lit(0.5f);
            // Wrapped lighting maps the cosine c to (c/2 + 1/2) squared, which lets light reach
            // past the edge of the lit side: 1 stays 1, 0 gives 0.25, -0.5 gives 0.0625 and -1
            // gives 0.
            Op(OP_MAD, Dst(t, MX), Src(t).X(), half, half);
            Op(OP_MUL, Dst(t, MX), Src(t).X(), Src(t).X());
        }
        if (m_temp.normalDotEye == UNSET)
            Op(OP_MAX, Dst(t, MX), Src(t).X(), zero);
        else
            Op(OP_MUL, Dst(t, MX), Src(t).X(), Src(m_temp.normalDotEye).X());
        uint32_t acc = (dual && i) ? m_temp.lightAccumDual : m_temp.lightAccum;
        Op(OP_MAD, Dst(acc), Src(t).X(), color, Src(acc));
    }
    FreeTemp(t);
}

void DxShaderGen::EmitPointLights(unsigned count, bool dual)
{
    uint32_t out = dual ? m_temp.lightAccumDual : m_temp.lightAccum;
    ASSERT_MSG(out != UNSET, "outReg != (unsigned)-1");
    PosWorld();
    NormalWorld();
    uint32_t m = AllocTemp();
    uint32_t s = AllocTemp();
    uint32_t d = AllocTemp();
    Src zero = Lit(0.0f);
    for (unsigned i = 0; i < count; ++i) {
        Src pos = AllocConst(DX_SLOT_LIGHT_PT_POS0 + i, 1);
        Src color = AllocConst(DX_SLOT_LIGHT_PT_DIFFUSE0 + i, 1);
        Op(OP_ADD, Dst(d), pos, -Src(m_temp.posWorld));
        // After these three steps d.xyz is the unit direction to the light and d.w is 1/distance.
        Op(OP_DP3, Dst(d, MW), Src(d), Src(d));
        Op(OP_RSQ, Dst(d, MW), Src(d).W());
        Op(OP_MUL, Dst(d, MXYZ), Src(d), Src(d).W());
        Op(OP_DP3, Dst(s), Src(m_temp.normalWorld), Src(d));
        if (m_temp.normalDotEye == UNSET)
            Op(OP_MAX, Dst(s), Src(s), zero);
        else
            Op(OP_MUL, Dst(s), Src(s), Src(m_temp.normalDotEye).X());
        // The fall-off is pos.w / distance and ends at the range in color.w, where SLT yields 0;
        // RCP turns d.w back into the distance for that test. With a cosine of 1, pos.w = 2 and
        // range 10, distance 4 gives 0.5 and distance 10 gives 0.
        Op(OP_MUL, Dst(s), Src(s), Src(d).W());
        Op(OP_RCP, Dst(d, MW), Src(d).W());
        Op(OP_MUL, Dst(s), Src(s), pos.W());
        Op(OP_SLT, Dst(m, MX), Src(d).W(), color.W());
        Op(OP_MUL, Dst(s), Src(s), Src(m).X());
        Op(OP_MAD, Dst(out), Src(s), color, Src(out));
    }
    FreeTemp(m);
    FreeTemp(s);
    FreeTemp(d);
}

void DxShaderGen::EmitColorOutput()
{
    ASSERT_MSG(m_temp.lightAccum != UNSET, "m_temp.lightAccum != (unsigned)-1");
    Src one = Lit(1.0f);
    uint32_t od0 = Reg(REG_ATTROUT, 0);
    if (m_lighting & DX_LIGHT_HALVED)
        Op(OP_MUL, Dst(od0, MXYZ), Src(m_temp.lightAccum), Lit(0.5f));
    else
        Op(OP_MOV, Dst(od0, MXYZ), Src(m_temp.lightAccum));
    Op(OP_MOV, Dst(od0, MW), one);
}

void DxShaderGen::EmitDualColorOutputs(unsigned lightTotal, bool diffuse)
{
    bool halved = m_lighting & DX_LIGHT_HALVED;
    Src half(0);
    if (halved)
        half = Lit(0.5f);
    if (diffuse)
        ASSERT_MSG(m_temp.lightAccum != UNSET, "m_temp.lightAccum != (unsigned)-1");
    ASSERT_MSG(m_temp.lightAccumDual != UNSET, "m_temp.lightAccumDual != (unsigned)-1");
    uint32_t od0 = Reg(REG_ATTROUT, 0), od1 = Reg(REG_ATTROUT, 1);
    if (diffuse) {
        if (lightTotal == 1) {
            if (halved)
                Op(OP_MUL, Dst(od0), Src(m_temp.lightAccum), half);
            else
                Op(OP_MOV, Dst(od0), Src(m_temp.lightAccum));
        } else {
            // MIN keeps just the negative part of the second sum, so a positive one adds nothing:
            // 0.8 with -0.3 gives 0.5, with 0.3 it stays 0.8. With one light in total the step is
            // left out.
            uint32_t t = AllocTemp();
            Op(OP_MIN, Dst(t), Src(m_temp.lightAccumDual), Lit(0.0f));
            if (halved) {
                Op(OP_ADD, Dst(t), Src(m_temp.lightAccum), Src(t));
                Op(OP_MUL, Dst(od0), Src(t), half);
            } else {
                Op(OP_ADD, Dst(od0), Src(m_temp.lightAccum), Src(t));
            }
            FreeTemp(t);
        }
    }
    if (halved)
        Op(OP_MUL, Dst(od1, MXYZ), Src(m_temp.lightAccumDual), half);
    else
        Op(OP_MOV, Dst(od1, MXYZ), Src(m_temp.lightAccumDual));
    Op(OP_MOV, Dst(od1, MW), Lit(1.0f));
}

// ---- texture coordinates

// The vector of a source and space; false (with `vector` untouched) when the
// pair has none.
bool DxShaderGen::EmitTexVector(unsigned source, unsigned space, Src* vector, bool* three)
{
    // three is raised for some pairs and otherwise left as the entry set it. The returned register
    // belongs to the cached fields or the inputs, so the caller must not free it.
    if (space > 3)
        return false;
    switch (source) {
        case 8:
            if (space == 0)
                return false;
            if (space == 1) {
                EyeDirTangent();
                *vector = Src(m_temp.eyeDirTangent);
                *three = true;
            } else if (space == 2) {
                EyeDirView();
                *vector = Src(m_temp.eyeDirView);
            } else {
                EyeDirWorld();
                *vector = Src(m_temp.eyeDirWorld);
            }
            return true;
        case 9:
            if (space == 0)
                return false;
            if (space == 1) {
                HalfAngleTangent();
                *vector = Src(m_temp.halfAngleTangent);
            } else if (space == 2) {
                HalfAngleView();
                *vector = Src(m_temp.halfAngleView);
            } else {
                HalfAngleWorld();
                *vector = Src(m_temp.halfAngleWorld);
            }
            *three = true;
            return true;
        case 10:
            if (space == 2)
                return false;
            if (space == 0) {
                LightDirObject();
                *vector = Src(m_temp.lightDirObject);
            } else if (space == 1) {
                LightDirTangent();
                *vector = Src(m_temp.lightDirTangent);
            } else {
                LightDirWorld();
                *vector = Src(m_temp.lightDirWorld);
            }
            *three = true;
            return true;
        case 11:
            if (space == 0) {
                *vector = Src(m_temp.normal);
            } else if (space == 1) {
                NormalTangent();
                *vector = Src(m_temp.normalTangent);
            } else if (space == 2) {
                NormalView();
                *vector = Src(m_temp.normalView);
            } else {
                NormalWorld();
                *vector = Src(m_temp.normalWorld);
            }
            return true;
        default: // 12
            if (space <= 1) {
                *vector = Src(Reg(REG_INPUT, 0));
            } else if (space == 2) {
                PosView();
                *vector = Src(m_temp.posView);
            } else {
                PosWorld();
                *vector = Src(m_temp.posWorld);
            }
            return true;
    }
}

// Computes 2 * (v.n) * n - v with n taken as unit length: v = (0.6, 0, 0.8) and n = (0, 0, 1) give
// (-0.6, 0, 0.8). The two negations cancel in the first term. dest is written first, so it must
// differ from vector and normal.
void DxShaderGen::EmitReflect(uint32_t dest, Src vector, Src normal)
{
    Op(OP_DP3, Dst(dest), -vector, normal);
    Op(OP_ADD, Dst(dest), Src(dest), Src(dest));
    Op(OP_MAD, Dst(dest, MXYZ), -Src(dest), normal, -vector);
}

void DxShaderGen::EmitTexCoords(unsigned count, const uint32_t* entries)
{
    // Texture and colour outputs are counted apart: t picks oT, c picks oD, and both can lag
    // behind the entry number i.
    unsigned t = 0, c = 0;
    unsigned texCount = (m_fvf >> D3D9_FVF_TEXCOUNT_SHIFT) & 0xF;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t entry = entries[i];
        // A blank entry still takes an output, so the entries after it keep their places.
        if (entry == DX_TEXGEN_BLANK) {
            Op(OP_MOV, Dst(Reg(REG_TEXCRDOUT, t++), MXY), Lit(0.0f));
            continue;
        }
        unsigned source = entry & 0xF;
        unsigned space = (entry >> 4) & 0xF;
        bool three = entry & DX_TEXGEN_WRITE3;
        // True while v sits in a temporary of this iteration. Such a register is freed when v
        // moves on; inputs and cached vectors have owned false and stay.
        bool owned = false;
        Src v(0);
        if (source < 8) {
            // The format has no such coordinate set and its input was not declared, so the output
            // is zeroed instead.
            if (source >= texCount) {
                Src zero = Lit(0.0f);
                if (entry & DX_TEXGEN_COLOR)
                    Op(OP_MOV, Dst(Reg(REG_ATTROUT, c++)), zero);
                else
                    Op(OP_MOV, Dst(Reg(REG_TEXCRDOUT, t++), MXY), zero);
                continue;
            }
            v = Src(Reg(REG_INPUT, 7 + source));
        } else if (source == 13) {
            // Depth after the perspective divide: d.y holds 1/w for the moment and d.x becomes z /
            // w, read from the copy of the position that Generate keeps for source 13.
            uint32_t d = AllocTemp();
            ASSERT_MSG(m_temp.oPos != UNSET, "m_temp.oPos != (unsigned)-1");
            Op(OP_RCP, Dst(d, MY), Src(m_temp.oPos).W());
            Op(OP_MUL, Dst(d, MX), Src(m_temp.oPos).Z(), Src(d).Y());
            v = Src(d);
            owned = true;
        } else if (source <= 12) {
            if (!EmitTexVector(source, space, &v, &three)) {
                v = Lit(0.0f);
                LogMsg(2, "Unhandled vector / space combination %u, %u.", source, space);
            }
        } else {
            ASSERT_MSG(false, "No valid case for switch variable 'coordIndex'");
        }
        if ((entry & DX_TEXGEN_REFLECT) && space <= 3) {
            uint32_t r = AllocTemp();
            Src n(0);
            if (space == 0) {
                n = Src(m_temp.normal);
            } else if (space == 1) {
                NormalTangent();
                n = Src(m_temp.normalTangent);
            } else if (space == 2) {
                NormalView();
                n = Src(m_temp.normalView);
            } else {
                NormalWorld();
                n = Src(m_temp.normalWorld);
            }
            EmitReflect(r, v, n);
            if (owned)
                FreeTemp(v.param);
            v = Src(r);
            owned = true;
        }
        if (entry & DX_TEXGEN_SPHERE) {
            Src half = Lit(0.5f);
            uint32_t s = AllocTemp();
            // Maps -1..1 to 0..1 with y flipped: (1, 1) becomes (1, 0).
            Op(OP_MAD, Dst(s, MX), v.X(), half, half);
            Op(OP_MAD, Dst(s, MY), -v.Y(), half, half);
            if (owned)
                FreeTemp(v.param);
            v = Src(s);
            owned = true;
            three = false;
        }
        if (entry & (DX_TEXGEN_TRANSFORM2 | DX_TEXGEN_TRANSFORM3)) {
            // The matrix goes by the entry number, not by the output number, since colour entries
            // do not advance t.
            Src x = AllocConst(DX_SLOT_TEX_TRANS0 + i, 3);
            Src one = Lit(1.0f);
            uint32_t a = AllocTemp();
            uint32_t b = AllocTemp();
            // Two-component input is padded to (u, v, 1, 1), so a translation works from the third
            // or fourth column: u = 0.5 with a row (2, 0, 0.25, 0) gives 1.25.
            if (entry & DX_TEXGEN_TRANSFORM2) {
                Op(OP_MOV, Dst(a, MXY), v);
                Op(OP_MOV, Dst(a, MZW), one);
                three = false;
            } else {
                Op(OP_MOV, Dst(a, MXYZ), v);
                Op(OP_MOV, Dst(a, MW), one);
            }
            Op(OP_DP4, Dst(b, MX), Src(a), x);
            Op(OP_DP4, Dst(b, MY), Src(a), x + 1);
            // The third row goes to both z and w, so a four-component output carries it as the
            // divisor for a projective lookup.
            if (three || (entry & DX_TEXGEN_WRITE4))
                Op(OP_DP4, Dst(b, MZW), Src(a), x + 2);
            if (owned)
                FreeTemp(v.param);
            FreeTemp(a);
            v = Src(b);
            owned = true;
        }
        // Colour outputs hold 0..1, so a signed vector is halved and shifted: -1 becomes 0 and 1
        // stays 1.
        if (entry & DX_TEXGEN_COLOR) {
            Src half = Lit(0.5f);
            Src in = (entry & DX_TEXGEN_SWAP_XW) ? v.Swz(SWZ_WYZX) : v;
            Op(OP_MAD, Dst(Reg(REG_ATTROUT, c++)), in, half, half);
        } else {
            uint32_t mask = (entry & DX_TEXGEN_WRITE4) ? MALL : three ? MXYZ : MXY;
            Op(OP_MOV, Dst(Reg(REG_TEXCRDOUT, t++), mask), v);
        }
        if (owned)
            FreeTemp(v.param);
    }
}

// ---- haze

void DxShaderGen::EmitHaze(uint32_t out)
{
    switch ((m_lighting >> DX_LIGHT_HAZE_SHIFT) & 3) {
        case 0: {
            Src params = AllocConst(DX_SLOT_HAZE_PARAMS, 1);
            uint32_t z = ViewDepth();
            // The value falls linearly with depth: params.z = 0.01 and params.w = 1.5 give 0.5 at
            // depth 100.
            Op(OP_MAD, Dst(out), -Src(z).Z(), params.Z(), params.W());
            if (z != m_temp.posView)
                FreeTemp(z);
            break;
        }
        case 1:
            EmitHeightHaze(out);
            break;
        case 2:
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'hazeMode'");
    }
}

void DxShaderGen::EmitHeightHaze(uint32_t out)
{
    PosWorld();
    Src params = AllocConst(DX_SLOT_HAZE_PARAMS, 1);
    Src height = AllocConst(DX_SLOT_HAZE_HEIGHT, 1);
    Src one = Lit(1.0f);
    uint32_t t = AllocTemp();
    uint32_t z = ViewDepth();
    Op(OP_MAD, Dst(t, MX), -Src(z).Z(), params.Z(), params.W());
    Op(OP_MAD, Dst(t, MY), -Src(m_temp.posWorld).Z(), height.Z(), height.W());
    // The 1 is moved into t.w because the next instruction already reads height, and a literal
    // would be a second constant register.
    Op(OP_MOV, Dst(t, MW), one);
    Op(OP_MAD, Dst(t, MZ), -Src(z).Z(), height.Y(), Src(t).W());
    // The lower of the depth and height values wins, but not below the floor in t.z, which is 1
    // minus depth times height.y: 0.3 and 0.8 with a floor of 0.4 give 0.4.
    Op(OP_MIN, Dst(t, MX), Src(t).X(), Src(t).Y());
    Op(OP_MAX, Dst(out), Src(t).X(), Src(t).Z());
    FreeTemp(t);
    if (z != m_temp.posView)
        FreeTemp(z);
}

// ---- frame

bool DxShaderGen::Generate(unsigned count, const uint32_t* entries)
{
    // Just the tokens are cleared; the layout has to come in empty, as
    // IDxShaderCacheGetVertexShader provides.
    m_tokens->SetCount(0);
    m_tokens->Reserve(m_tokens->Count() + 512);
    m_tokens->Push(VERSION_VS_11);

    // Input registers have fixed numbers that the rest of the class uses directly: 0 position, 1
    // blend indices, 2 normal, 3 tangent, 4 binormal, 5 colour, 7 onwards the coordinate sets. A
    // register read later must be declared here.
    Dcl(D3D9_DECLUSAGE_POSITION, 0, 0);
    if (m_skinned)
        Dcl(D3D9_DECLUSAGE_BLENDINDICES, 0, 1);
    if (m_fvf & (D3D9_FVF_NORMAL | D3DFVF_TANGENT_FRAME))
        Dcl(D3D9_DECLUSAGE_NORMAL, 0, 2);
    if (m_fvf & (D3DFVF_TANGENT | D3DFVF_TANGENT_FRAME))
        Dcl(D3D9_DECLUSAGE_TANGENT, 0, 3);
    if (m_fvf & (D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME))
        Dcl(D3D9_DECLUSAGE_BINORMAL, 0, 4);
    if (m_fvf & D3D9_FVF_DIFFUSE)
        Dcl(D3D9_DECLUSAGE_COLOR, 0, 5);
    unsigned texCount = (m_fvf >> D3D9_FVF_TEXCOUNT_SHIFT) & 0xF;
    for (unsigned k = 0; k < texCount; ++k)
        Dcl(D3D9_DECLUSAGE_TEXCOORD, k, 7 + k);

    if (m_skinned) {
        Src scale = Lit(768.0f);
        uint32_t t = AllocTemp();
        // In vs_1_1 a0 can be written by MOV alone, so the scaled index is worked out in a
        // temporary. This has to precede the first use of Bones.
        Op(OP_MUL, Dst(t, MX), Src(Reg(REG_INPUT, 1)).Z(), scale);
        Op(OP_MOV, Dst(Reg(REG_ADDR, 0), MX), Src(t).X());
        FreeTemp(t);
    }

    if (m_fvf & D3DFVF_TANGENT_FRAME) {
        // The packed frame is stored as 0..1 and spread to -1..1, so 0.75 becomes 0.5. One
        // instruction reads both the 2 and the -1, which works because they fall in the same group
        // of four literals.
        Src two = Lit(2.0f);
        Src minusOne = Lit(-1.0f);
        m_temp.tangent = AllocTemp();
        m_temp.binormal = AllocTemp();
        m_temp.normal = AllocTemp();
        Op(OP_MAD, Dst(m_temp.tangent, MXYZ), Src(Reg(REG_INPUT, 3)), two, minusOne);
        Op(OP_MAD, Dst(m_temp.binormal, MXYZ), Src(Reg(REG_INPUT, 4)), two, minusOne);
        Op(OP_MAD, Dst(m_temp.normal, MXYZ), Src(Reg(REG_INPUT, 2)), two, minusOne);
    } else {
        m_temp.tangent = Reg(REG_INPUT, 3);
        m_temp.binormal = Reg(REG_INPUT, 4);
        m_temp.normal = Reg(REG_INPUT, 2);
    }

    bool keepPos = false;
    for (unsigned i = 0; i < count; ++i)
        if ((entries[i] & 0xF) == 13)
            keepPos = true;

    // oPos is write-only, so a position that is needed again is built in a temporary and then
    // copied.
    uint32_t pos = keepPos ? AllocTemp() : Reg(REG_RASTOUT, 0);
    if (m_skinned) {
        PosWorld();
        Op(OP_M4X4, Dst(pos), Src(m_temp.posWorld), AllocConst(DX_SLOT_VIEW_PROJ, 4));
    } else {
        Op(OP_M4X4, Dst(pos), Src(Reg(REG_INPUT, 0)), AllocConst(DX_SLOT_WORLD_VIEW_PROJ, 4));
    }
    if (keepPos) {
        Op(OP_MOV, Dst(Reg(REG_RASTOUT, 0)), Src(pos));
        m_temp.oPos = pos;
    }

    EmitLighting();
    if (count)
        EmitTexCoords(count, entries);
    EmitHaze(Reg(REG_RASTOUT, 1));
    m_tokens->Push(END_TOKEN);
    return Finalize();
}

bool DxShaderGen::Finalize()
{
    if (m_overflow)
        return false;
    // Pads to whole registers, since a DEF writes four floats. Five literals become eight, in two
    // groups.
    while (m_literals.Count() % 4)
        m_literals.Push(0.0f);
    unsigned base = m_constRegIndex;
    unsigned groups = m_literals.Count() / 4;
    m_constRegIndex += groups;
    ASSERT_MSG(m_constRegIndex <= CONST_FLOAT_OFFSET, "m_constRegIndex <= CONST_FLOAT_OFFSET");
    // The literals may not reach the bone palette of a skinned program.
    if (m_skinned && m_constRegIndex > SHADER_MAX_VS_CONST)
        return false;

    static const uint32_t s_replicate[4] = {0x000000, 0x550000, 0xAA0000, 0xFF0000};
    uint32_t* tok = m_tokens->Ptr();
    for (unsigned i = 0; i < m_tokens->Count(); ++i) {
        uint32_t v = tok[i];
        uint32_t type = ((v >> 28) & 7) | ((v >> 8) & 0x18);
        uint32_t number = v & 0x7FF;
        // The test needs bit 31, the constant type and a number from CONST_FLOAT_OFFSET up, which
        // opcodes, declarations and the version token do not meet. The raw floats of a DEF might,
        // so the DEFs are inserted after this scan.
        if ((v & 0x80000000) && type == REG_CONST && number >= CONST_FLOAT_OFFSET) {
            unsigned k = number - CONST_FLOAT_OFFSET;
            // With base 20, literal 1 becomes c20.y, 0xA0550014, and literal 4 becomes c21.x,
            // 0xA0000015. The token is built anew, so a sign or component asked for on a literal
            // is dropped; a negative value needs its own literal, as -1 has.
            tok[i] = 0xA0000000 | (base + k / 4) | s_replicate[k % 4];
        }
    }
    unsigned total = m_tokens->Count() + groups * 6;
    unsigned tail = m_tokens->Count() - 1;
    m_tokens->SetCount(total);
    // Fetched again because growing the array may relocate it. The DEFs go right after the version
    // token, six tokens to a register, and the rest moves up; the ranges can overlap, which calls
    // for a move, not a copy.
    tok = m_tokens->Ptr();
    MemMove(tok + 1 + groups * 6, tok + 1, size_t(tail) * sizeof(uint32_t));
    for (unsigned g = 0; g < groups; ++g) {
        uint32_t* def = tok + 1 + g * 6;
        def[0] = OP_DEF;
        def[1] = 0xA00F0000 | (base + g);
        MemCopy(def + 2, m_literals.Ptr() + g * 4, 4 * sizeof(float));
    }
    return true;
}

} // namespace

// Returns false when the constants do not fit, and the cache then tries again with a simpler
// lighting word. No state is kept between calls, as each builds its own generator.
bool IDx9::IDxShaderGenBuild(TArray<uint32_t>* tokens, TArray<uint32_t>* layout, uint32_t lighting,
                             uint32_t fvf, unsigned texGenCount, const uint32_t* texGen,
                             unsigned boneCount)
{
    // The eye-facing factor needs a normal; without one it is left out
    // rather than reading an undeclared input.
    if (!(fvf & (D3D9_FVF_NORMAL | D3DFVF_TANGENT_FRAME)))
        lighting &= ~DX_LIGHT_EYE_FACING;
    DxShaderGen gen(tokens, layout, lighting, fvf, boneCount);
    return gen.Generate(texGenCount, texGen);
}
