// Pixel shader token programs (ps_1_1 to ps_1_4 and ps_2_0) translated to
// GLSL fragment programs for the OpenGL Direct3D 9 layer.
//
// The 1.x models keep their register ranges: constants read within -1..1,
// every result within -8..8 (the layer's range for 1.x arithmetic), colour
// inputs and texcoord reads within 0..1. Texture stages of 1.x programs are
// the texture registers' numbers (1.1 to 1.3) or the destination
// registers' (1.4); ps_2_0 programs name their samplers. What a program
// leaves to the device (the kind of each bound texture, projection by stage
// state, the coordinate set of each stage) comes in the options, so one
// token program may become several GL programs.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/d3d9glint.h"

namespace D3d9Gl {

namespace {

// Opcode numbers as they stand in the low 16 bits of an instruction token. Entries without a value
// count on from the one before, so OP_TEXREG2RGB is 82 and OP_TEXDP3 is 85; inserting or
// reordering a line shifts the later ones up to the next explicit value. Instruction also relies
// on everything from OP_TEXCOORD to OP_TEXM3X3VSPEC being a texture instruction.
enum : uint32_t
{
    OP_NOP = 0,
    OP_MOV = 1,
    OP_ADD,
    OP_SUB,
    OP_MAD,
    OP_MUL,
    OP_RCP,
    OP_RSQ,
    OP_DP3,
    OP_DP4,
    OP_MIN,
    OP_MAX,
    OP_SLT,
    OP_SGE,
    OP_EXP,
    OP_LOG,
    OP_LIT,
    OP_DST,
    OP_LRP,
    OP_FRC,
    OP_M4X4,
    OP_M4X3,
    OP_M3X4,
    OP_M3X3,
    OP_M3X2,
    OP_DCL = 31,
    OP_POW = 32,
    OP_CRS,
    OP_SGN,
    OP_ABS,
    OP_NRM,
    OP_SINCOS,
    OP_TEXCOORD = 64,
    OP_TEXKILL,
    OP_TEX,
    OP_TEXBEM,
    OP_TEXBEML,
    OP_TEXREG2AR,
    OP_TEXREG2GB,
    OP_TEXM3X2PAD,
    OP_TEXM3X2TEX,
    OP_TEXM3X3PAD,
    OP_TEXM3X3TEX,
    OP_TEXM3X3SPEC = 76,
    OP_TEXM3X3VSPEC,
    OP_EXPP,
    OP_LOGP,
    OP_CND,
    OP_DEF,
    OP_TEXREG2RGB,
    OP_TEXDP3TEX,
    OP_TEXM3X2DEPTH,
    OP_TEXDP3,
    OP_TEXM3X3,
    OP_TEXDEPTH,
    OP_CMP,
    OP_BEM,
    OP_DP2ADD,
    OP_PHASE = 0xFFFD,
    OP_COMMENT = 0xFFFE,
    OP_END = 0xFFFF,
};

// Register types.
enum : uint32_t
{
    REG_TEMP = 0,
    REG_INPUT = 1,
    REG_CONST = 2,
    REG_TEXTURE = 3,
    REG_COLOROUT = 8,
    REG_DEPTHOUT = 9,
    REG_SAMPLER = 10,
};

// Source modifiers.
enum : uint32_t
{
    // The order is the encoding: the four-bit modifier field is compared with these values
    // directly, so MOD_X2 must stay 7, MOD_DZ 9 and MOD_ABSNEG 12. SourceText refuses the
    // remaining field values, 13 to 15.
    MOD_NONE,
    MOD_NEG,
    MOD_BIAS,
    MOD_BIASNEG,
    MOD_SIGN,
    MOD_SIGNNEG,
    MOD_COMP,
    MOD_X2,
    MOD_X2NEG,
    MOD_DZ,
    MOD_DW,
    MOD_ABS,
    MOD_ABSNEG,
};

// One decoded parameter token. Mask, saturate and shift mean something for a destination, swizzle
// and modifier for a source. The two sets share bits of the token, so the reader has to know which
// role the parameter plays.
struct Param
{
    uint32_t type = 0, number = 0, mask = 0xF, modifier = 0;
    // Two bits for each result component, x in the lowest pair. 0xE4 reads 0, 1, 2, 3 from the
    // bottom, which leaves xyzw in place.
    uint8_t swizzle = 0xE4;
    bool saturate = false;
    int shift = 0; // result shift: 1 x2, 2 x4, 3 x8, -1 d2, -2 d4, -3 d8
};

// Decodes the destination and the source reading of a token at once, without checking either.
// Ranges are checked later, by RegText for reads and by Write for results.
Param DecodeParam(uint32_t token)
{
    Param p;
    // The type is split: its low three bits are bits 28 to 30, its upper two are bits 11 and 12.
    // 0x800F0800 gives 0 | 8, the colour output, and 0xA0E40800 gives 2 | 8, a sampler.
    p.type = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    p.number = token & 0x7FF;
    p.mask = (token >> 16) & 0xF;
    p.swizzle = uint8_t(token >> 16);
    p.modifier = (token >> 24) & 0xF;
    p.saturate = token & 0x100000;
    int shift = int((token >> 24) & 0xF);
    // The field is a four-bit two's complement number: 1 stays 1 (x2), 15 becomes -1 (d2) and 13
    // becomes -3 (d8).
    p.shift = shift >= 8 ? shift - 16 : shift;
    return p;
}

// Operand layout of the 1.x instructions (2.0 instructions carry their
// length): whether there is a destination and how many sources follow.
struct OpShape
{
    uint32_t opcode;
    bool dst;
    unsigned sources;
};

// Looked up for 1.x programs only, whose tokens carry no length. The counts for OP_TEX and
// OP_TEXCOORD are those of 1.1 to 1.3; Run replaces them for 1.4, where both take one source.
// OP_TEXKILL has no source because the register it tests sits in the destination's place.
const OpShape s_shapes[] = {
    {OP_NOP, false, 0},       {OP_MOV, true, 1},          {OP_ADD, true, 2},
    {OP_SUB, true, 2},        {OP_MAD, true, 3},          {OP_MUL, true, 2},
    {OP_RCP, true, 1},        {OP_RSQ, true, 1},          {OP_DP3, true, 2},
    {OP_DP4, true, 2},        {OP_MIN, true, 2},          {OP_MAX, true, 2},
    {OP_SLT, true, 2},        {OP_SGE, true, 2},          {OP_EXP, true, 1},
    {OP_LOG, true, 1},        {OP_LRP, true, 3},          {OP_FRC, true, 1},
    {OP_POW, true, 2},        {OP_CRS, true, 2},          {OP_ABS, true, 1},
    {OP_NRM, true, 1},        {OP_TEXKILL, true, 0},      {OP_TEXBEM, true, 1},
    {OP_TEXBEML, true, 1},    {OP_TEXREG2AR, true, 1},    {OP_TEXREG2GB, true, 1},
    {OP_TEXM3X2PAD, true, 1}, {OP_TEXM3X2TEX, true, 1},   {OP_TEXM3X3PAD, true, 1},
    {OP_TEXM3X3TEX, true, 1}, {OP_TEXM3X3SPEC, true, 2},  {OP_TEXM3X3VSPEC, true, 1},
    {OP_CND, true, 3},        {OP_TEXREG2RGB, true, 1},   {OP_TEXDP3TEX, true, 1},
    {OP_TEXDP3, true, 1},     {OP_TEXM3X3, true, 1},      {OP_CMP, true, 3},
    {OP_BEM, true, 2},        {OP_DP2ADD, true, 3},       {OP_TEX, true, 0},
    {OP_TEXCOORD, true, 0},   {OP_TEXM3X2DEPTH, true, 1}, {OP_TEXDEPTH, true, 0},
};

// Run comes here after dealing with comments, phase, nop, def and dcl itself. A null result ends
// the translation, so an opcode left out of the table is refused in 1.x programs.
const OpShape* FindShape(uint32_t opcode)
{
    for (const OpShape& s : s_shapes)
        if (s.opcode == opcode)
            return &s;
    return nullptr;
}

// Writes the float as its bit pattern, so the GLSL constant is exact and no decimal rounding or
// locale can change it: 1.0 becomes uintBitsToFloat(0x3F800000u).
std::string FloatText(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    char text[48];
    snprintf(text, sizeof text, "uintBitsToFloat(0x%08Xu)", bits);
    return text;
}

std::string VecText(const float v[4])
{
    return "vec4(" + FloatText(v[0]) + ", " + FloatText(v[1]) + ", " + FloatText(v[2]) + ", " +
           FloatText(v[3]) + ")";
}

// Start of each generated program. The helpers settle the zero cases that plain GLSL leaves
// undefined: rcpf and rsqf give infinity, logf gives minus infinity and nrmf a zero vector. rsqf
// and logf work on the absolute value, so negative input is accepted too. nrmf scales w along with
// xyz by the length of xyz alone. The samplers are missing here because Run declares them once it
// knows which are used.
const char* const PS_HEADER = R"(#version 330 core
in vec4 vD0;
in vec4 vD1;
in vec4 vT[8];
in float vFog;
out vec4 fragColor;
uniform vec4 pc[32];
uniform vec4 uBump[8];
uniform vec4 uBumpL[8];
uniform vec4 uFogColor;
uniform vec4 uFogParams;
uniform float uAlphaRef;
const float INF = uintBitsToFloat(0x7F800000u);
float rcpf(float x) { return x == 0.0 ? INF : 1.0 / x; }
float rsqf(float x) { x = abs(x); return x == 0.0 ? INF : 1.0 / sqrt(x); }
float logf(float x) { x = abs(x); return x == 0.0 ? -INF : log2(x); }
float powf(float x, float y) { return exp2(y * logf(x)); }
vec4 nrmf(vec4 x)
{
    float l = dot(x.xyz, x.xyz);
    return l == 0.0 ? vec4(0.0) : x * inversesqrt(l);
}
)";

// Translates one token program in a single pass. Run walks the tokens, decodes the parameters and
// hands each instruction to Instruction, which builds a GLSL expression from SourceText and Sample
// and passes it to Write. The statements collect in m_body, while the set of samplers used is
// noted in the output. Only after the last token does Run put the declarations in front, since
// they depend on what the body turned out to need. An object serves one program, as nothing resets
// its state.
class CTranslator
{
  public:
    CTranslator(const uint32_t* tokens, size_t count, const PsOptions& options, PsProgram* out,
                std::string* error)
        : m_tokens(tokens), m_count(count), m_options(options), m_out(out), m_error(error)
    {
    }
    bool Run();

  private:
    // Returns false so that callers can write "return Fail(...)". The callers pass a false result
    // straight up to Run, so the first message is the one that survives.
    bool Fail(const std::string& text)
    {
        *m_error = text;
        return false;
    }
    bool Version1() const { return m_version < 0x200; }
    bool Version14() const { return m_version == 0x104; }
    // Register counts by model: 12 temporaries for 2.0, 6 for 1.4 and 2 for 1.1 to 1.3. Run
    // declares exactly this many, so an index let through above the limit would name an undeclared
    // GLSL variable.
    unsigned Temps() const { return m_version >= 0x200 ? 12 : Version14() ? 6 : 2; }
    unsigned Textures() const { return m_version >= 0x200 ? 8 : Version14() ? 6 : 4; }
    unsigned Constants() const { return m_version >= 0x200 ? 32 : 8; }

    // The coordinate set of texture register n.
    std::string Coord(unsigned n) const
    {
        // A 1.x stage can be pointed at another coordinate set by the options; 2.0 reads the set
        // of its own number. Both masks keep the indices within the eight entries of vT.
        unsigned set = m_version >= 0x200 ? n : m_options.coord[n & 7] & 7;
        return "vT[" + std::to_string(set) + "]";
    }
    bool RegText(const Param& p, std::string* out);
    bool SourceText(const Param& p, std::string* out);
    bool Sample(unsigned sampler, const std::string& coord, bool projected, std::string* out);
    bool Instruction(uint32_t opcode, uint32_t control, const Param& d, const Param* s,
                     unsigned sources);
    bool Write(const Param& d, const std::string& value);
    // Makes the register assignments held back by Write take effect. Run calls this before an
    // instruction that is not co-issued, at a phase marker and once after the last token.
    void Flush()
    {
        m_body += m_pending;
        m_pending.clear();
    }

    const uint32_t* m_tokens;
    size_t m_count;
    // Held by reference, so the options have to outlive the translator.
    const PsOptions& m_options;
    PsProgram* m_out;
    std::string* m_error;
    uint32_t m_version = 0;
    // m_body is the finished text of main so far. m_pending holds register assignments whose
    // values are already computed in m_body but which must not be visible yet to a co-issued
    // partner.
    std::string m_body, m_pending;
    // Shared by the q and b variables and never reset, so no generated name is declared twice.
    unsigned m_serial = 0;
    // Constants set by def. RegText consults this while translating, so a def counts only for the
    // instructions that come after it.
    bool m_defined[32] = {};
    float m_defs[32][4] = {};
    // ps_2_0 sampler declarations: 0 none, 2 2D, 3 cube.
    uint8_t m_samplerDecl[16] = {};
    // Set by each path that assigns oDepth; it decides whether gl_FragDepth is written at all.
    bool m_writesDepth = false;
    // texm3x2/texm3x3 rows computed so far, and the first row's register.
    unsigned m_padRow = 0;
    // Needed by texm3x3vspec, which takes its eye vector from the w components of all three rows'
    // coordinates and is itself only the last row.
    unsigned m_firstRow = 0;
};

// Gives the GLSL text for reading a register, before swizzle and modifier. Only type and number
// matter here. Samplers and outputs are not readable and end in the default case.
bool CTranslator::RegText(const Param& p, std::string* out)
{
    char text[32];
    switch (p.type) {
        case REG_TEMP:
            if (p.number >= Temps())
                return Fail("temporary out of range");
            snprintf(text, sizeof text, "r%u", p.number);
            break;
        case REG_INPUT:
            if (p.number >= 2)
                return Fail("colour input out of range");
            snprintf(text, sizeof text, "v%u", p.number);
            break;
        case REG_CONST:
            if (p.number >= Constants())
                return Fail("constant out of range");
            // Constants from def are compiled into the program as d0, d1 and so on; the others
            // come from the uniform array. The device's value for a defined constant is therefore
            // ignored.
            if (m_defined[p.number])
                snprintf(text, sizeof text, "d%u", p.number);
            else
                snprintf(text, sizeof text, "pc[%u]", p.number);
            // Clamped at each read, not at upload, which also covers constants from def: a 1.x
            // program that defines 2.0 reads 1.0.
            if (Version1()) {
                *out = std::string("clamp(") + text + ", -1.0, 1.0)";
                return true;
            }
            break;
        case REG_TEXTURE:
            if (p.number >= Textures())
                return Fail("texture register out of range");
            // ps_1_4 and ps_2_0 read coordinates; 1.1 to 1.3 their registers.
            if (Version14() || !Version1()) {
                *out = Coord(p.number);
                return true;
            }
            snprintf(text, sizeof text, "t%u", p.number);
            break;
        default:
            return Fail("unreadable register type " + std::to_string(p.type));
    }
    *out = text;
    return true;
}

// Applies the swizzle first and the modifier to its result. The text comes back in parentheses or
// as a call to abs, so callers may append ".x" or put an operator beside it without changing the
// meaning.
bool CTranslator::SourceText(const Param& p, std::string* out)
{
    std::string reg;
    if (!RegText(p, &reg))
        return false;
    if (p.swizzle != 0xE4) {
        // The components are picked from the lowest bit pair up: swizzle 0xFF on r0 gives
        // (r0).wwww, and 0xE4 never gets here. The parentheses let the selection follow a clamp
        // call as well as a plain name.
        reg = "(" + reg + ").";
        for (unsigned i = 0; i < 4; ++i)
            reg += "xyzw"[(p.swizzle >> (2 * i)) & 3];
    }
    switch (p.modifier) {
        // The two divide modifiers leave the text unchanged, because the division belongs to the
        // coordinate: the texcrd and ps_1_4 texld cases look at the modifier and build it
        // themselves.
        case MOD_NONE:
        case MOD_DZ:
        case MOD_DW:
            *out = "(" + reg + ")";
            break;
        case MOD_NEG:
            *out = "(-" + reg + ")";
            break;
        case MOD_BIAS:
            *out = "(" + reg + " - 0.5)";
            break;
        case MOD_BIASNEG:
            *out = "(0.5 - " + reg + ")";
            break;
        // Spreads 0..1 over -1..1: 0.75 becomes 0.5 and 0.25 becomes -0.5. MOD_SIGNNEG gives the
        // same values negated.
        case MOD_SIGN:
            *out = "(2.0 * " + reg + " - 1.0)";
            break;
        case MOD_SIGNNEG:
            *out = "(1.0 - 2.0 * " + reg + ")";
            break;
        case MOD_COMP:
            *out = "(1.0 - " + reg + ")";
            break;
        case MOD_X2:
            *out = "(2.0 * " + reg + ")";
            break;
        case MOD_X2NEG:
            *out = "(-2.0 * " + reg + ")";
            break;
        case MOD_ABS:
            *out = "abs(" + reg + ")";
            break;
        case MOD_ABSNEG:
            *out = "(-abs(" + reg + "))";
            break;
        default:
            return Fail("unknown source modifier " + std::to_string(p.modifier));
    }
    return true;
}

bool CTranslator::Sample(unsigned sampler, const std::string& coord, bool projected,
                         std::string* out)
{
    if (sampler >= 8)
        return Fail("sampler out of range");
    unsigned kind;
    if (Version1()) {
        // In 1.x nothing in the tokens tells a cube map from a 2D texture, so one bit for each
        // stage in the options decides. This is one reason why a program has to be translated
        // again for other bindings.
        kind = (m_options.cubeMask >> sampler) & 1 ? 3 : 2;
    } else {
        kind = m_samplerDecl[sampler];
        if (!kind)
            return Fail("sampler used without its declaration");
    }
    // Recording the kind is what makes Run declare the uniform; a lookup emitted without it would
    // name an undeclared sampler.
    m_out->samplerKind[sampler] = uint8_t(kind);
    std::string s = "s" + std::to_string(sampler);
    // A cube map is read by direction, where dividing by w would change nothing for positive w, so
    // projection is left out.
    if (kind == 3)
        *out = "texture(" + s + ", (" + coord + ").xyz)";
    else if (projected)
        *out = "texture(" + s + ", (" + coord + ").xy / (" + coord + ").w)";
    else
        *out = "texture(" + s + ", (" + coord + ").xy)";
    return true;
}

// Emits a result in two steps: the value goes into a fresh variable in m_body at once, the masked
// assignment waits in m_pending. A co-issued pair such as "mov r0.rgb, r1" with "mov r1.a, r0.a"
// thus reads both registers as they were before the pair, whatever the order of the halves.
bool CTranslator::Write(const Param& d, const std::string& value)
{
    std::string reg;
    char text[32];
    switch (d.type) {
        case REG_TEMP:
            if (d.number >= Temps())
                return Fail("temporary out of range");
            snprintf(text, sizeof text, "r%u", d.number);
            break;
        case REG_TEXTURE:
            // Only 1.1 to 1.3 treat texture registers as writable; in 1.4 and 2.0 the same type
            // names the coordinates, for which no t variable is declared.
            if (!Version1() || Version14() || d.number >= Textures())
                return Fail("texture register written");
            snprintf(text, sizeof text, "t%u", d.number);
            break;
        case REG_COLOROUT:
            if (Version1() || d.number >= 1)
                return Fail("colour output out of range");
            snprintf(text, sizeof text, "oC%u", d.number);
            break;
        case REG_DEPTHOUT:
            if (Version1() || d.number)
                return Fail("depth output out of range");
            snprintf(text, sizeof text, "oDepth");
            m_writesDepth = true;
            break;
        default:
            return Fail("unwritable register type " + std::to_string(d.type));
    }
    reg = text;
    if (!d.mask)
        return Fail("empty write mask");
    std::string v = value;
    if (d.shift) {
        if (!Version1() || d.shift > 3 || d.shift < -3)
            return Fail("result shift out of range");
        static const char* const s_scale[] = {"0.125", "0.25", "0.5", "", "2.0", "4.0", "8.0"};
        // The table is indexed from -3, so a shift of -1 takes entry 2, "0.5", and a shift of 1
        // takes entry 4, "2.0". Entry 3 is never used, since a zero shift skips this block.
        v = "(" + v + ") * " + s_scale[d.shift + 3];
    }
    // The scale comes before the clamp: 0.7 with x2 and saturate is 1.4, then 1.0. Without
    // saturate a 1.x result is held within -8..8, while a 2.0 result goes through as it is.
    if (d.saturate)
        v = "clamp(" + v + ", 0.0, 1.0)";
    else if (Version1())
        v = "clamp(" + v + ", -8.0, 8.0)";
    std::string q = "q" + std::to_string(m_serial++);
    m_body += "    vec4 " + q + " = " + v + ";\n";
    std::string mask = ".";
    for (unsigned c = 0; c < 4; ++c)
        if (d.mask & (1u << c))
            mask += "xyzw"[c];
    // The mask stands on both sides, so each component keeps its place: mask 0x7 gives "r0.xyz =
    // q0.xyz" and leaves r0.w alone.
    m_pending += "    " + reg + mask + " = " + q + mask + ";\n";
    return true;
}

// Turns one instruction into an expression e of type vec4 and ends in Write. Scalar operations
// fill all four components, so the destination mask can pick any of them. Instructions that write
// no register (texkill, texdepth, the matrix pads and texm3x2depth) add their statements to m_body
// and return before that.
bool CTranslator::Instruction(uint32_t opcode, uint32_t control, const Param& d, const Param* s,
                              unsigned sources)
{
    std::string a[3];
    // Texture instructions read their sources themselves.
    bool texture = (opcode >= OP_TEXCOORD && opcode <= OP_TEXM3X3VSPEC) ||
                   opcode == OP_TEXREG2RGB || opcode == OP_TEXDP3TEX || opcode == OP_TEXDP3 ||
                   opcode == OP_TEXM3X3 || opcode == OP_TEXM3X2DEPTH || opcode == OP_TEXDEPTH;
    // Converting the sources of texture instructions here would fail on a valid texld of 2.0,
    // whose second source is a sampler that RegText cannot read.
    if (!texture)
        for (unsigned k = 0; k < sources; ++k)
            if (!SourceText(s[k], &a[k]))
                return false;
    // Rows of texm3x2/texm3x3 must follow one another.
    bool pad = opcode == OP_TEXM3X2PAD || opcode == OP_TEXM3X3PAD;
    bool last = opcode == OP_TEXM3X2TEX || opcode == OP_TEXM3X2DEPTH || opcode == OP_TEXM3X3TEX ||
                opcode == OP_TEXM3X3SPEC || opcode == OP_TEXM3X3VSPEC || opcode == OP_TEXM3X3;
    // The rows share the one mrow array and a single counter, so another instruction between them
    // is refused. Comments, nop and def are consumed by Run and do not count as an interruption.
    if (!pad && !last && m_padRow)
        return Fail("matrix rows interrupted");
    std::string e;
    switch (opcode) {
        case OP_MOV:
            e = a[0];
            break;
        case OP_ADD:
            e = a[0] + " + " + a[1];
            break;
        case OP_SUB:
            e = a[0] + " - " + a[1];
            break;
        case OP_MAD:
            e = a[0] + " * " + a[1] + " + " + a[2];
            break;
        case OP_MUL:
            e = a[0] + " * " + a[1];
            break;
        case OP_RCP:
            // The source's own swizzle has chosen the component by now: a source swizzled to wwww
            // puts w into .x. The other scalar operations read their operand in the same way.
            e = "vec4(rcpf(" + a[0] + ".x))";
            break;
        case OP_RSQ:
            e = "vec4(rsqf(" + a[0] + ".x))";
            break;
        case OP_DP3:
            e = "vec4(dot(" + a[0] + ".xyz, " + a[1] + ".xyz))";
            break;
        case OP_DP4:
            e = "vec4(dot(" + a[0] + ", " + a[1] + "))";
            break;
        case OP_MIN:
            e = "min(" + a[0] + ", " + a[1] + ")";
            break;
        case OP_MAX:
            e = "max(" + a[0] + ", " + a[1] + ")";
            break;
        case OP_SLT:
            // Converting the comparison's booleans to vec4 gives 1.0 for true and 0.0 for false in
            // each component.
            e = "vec4(lessThan(" + a[0] + ", " + a[1] + "))";
            break;
        case OP_SGE:
            e = "vec4(greaterThanEqual(" + a[0] + ", " + a[1] + "))";
            break;
        case OP_EXP:
            e = "vec4(exp2(" + a[0] + ".x))";
            break;
        case OP_LOG:
            e = "vec4(logf(" + a[0] + ".x))";
            break;
        case OP_LRP:
            // GLSL's mix takes the weight last and the value for weight 0 first, hence the
            // reversed operands. With a weight of 0.25, a second source of 1.0 and a third of 0.0
            // the result is 0.25.
            e = "mix(" + a[2] + ", " + a[1] + ", " + a[0] + ")";
            break;
        case OP_FRC:
            e = "fract(" + a[0] + ")";
            break;
        case OP_POW:
            e = "vec4(powf(" + a[0] + ".x, " + a[1] + ".x))";
            break;
        case OP_CRS:
            e = "vec4(cross(" + a[0] + ".xyz, " + a[1] + ".xyz), 0.0)";
            break;
        case OP_ABS:
            e = "abs(" + a[0] + ")";
            break;
        case OP_NRM:
            e = "nrmf(" + a[0] + ")";
            break;
        case OP_SINCOS:
            e = "vec4(cos(" + a[0] + ".x), sin(" + a[0] + ".x), 0.0, 0.0)";
            break;
        case OP_CND:
            // With a boolean selector mix returns its second argument where the condition holds,
            // so the second source is taken above 0.5 and the third at exactly 0.5 or below. It
            // chooses without blending, so an infinity in the unused operand does no harm.
            e = "mix(" + a[2] + ", " + a[1] + ", greaterThan(" + a[0] + ", vec4(0.5)))";
            break;
        case OP_CMP:
            // Zero counts as passing: a first source of 0.0 selects the second source.
            e = "mix(" + a[2] + ", " + a[1] + ", greaterThanEqual(" + a[0] + ", vec4(0.0)))";
            break;
        case OP_DP2ADD:
            e = "vec4(dot(" + a[0] + ".xy, " + a[1] + ".xy) + " + a[2] + ".x)";
            break;
        case OP_BEM: {
            // Phase 1 of ps_1_4: the destination's stage matrix moves the
            // first source by the second.
            if (d.type != REG_TEMP || d.mask != 0x3)
                return Fail("bem writes a temporary's .rg");
            std::string m = "uBump[" + std::to_string(d.number) + "]";
            // The matrix is stored as x, y, z, w with x and z feeding the first coordinate, y and
            // w the second. For a matrix of (0.5, 0, 0, 0.25), a first source of (0.3, 0.4) and a
            // second of (0.2, -0.4) the result is (0.4, 0.3). The last two zeros are never stored,
            // as the mask is .rg.
            e = "vec4(" + a[0] + ".x + " + m + ".x * " + a[1] + ".x + " + m + ".z * " + a[1] +
                ".y, " + a[0] + ".y + " + m + ".y * " + a[1] + ".x + " + m + ".w * " + a[1] +
                ".y, 0.0, 0.0)";
            break;
        }
        case OP_TEXCOORD: {
            if (Version14()) { // texcrd rN, tM
                if (d.type != REG_TEMP || s[0].type != REG_TEXTURE || s[0].number >= Textures())
                    return Fail("texcrd reads a texture coordinate into a temporary");
                std::string c = Coord(s[0].number);
                if (s[0].modifier == MOD_DZ)
                    e = "vec4((" + c + ").xy / (" + c + ").z, 1.0, 1.0)";
                else if (s[0].modifier == MOD_DW)
                    e = "vec4((" + c + ").xy / (" + c + ").w, 1.0, 1.0)";
                else if (s[0].modifier == MOD_NONE)
                    e = "vec4((" + c + ").xyz, 1.0)";
                else
                    return Fail("texcrd modifier");
                break;
            }
            if (d.type != REG_TEXTURE || d.number >= Textures())
                return Fail("texcoord writes a texture register");
            // Texture registers of 1.1 to 1.3 receive the coordinate as a colour: xyz is cut to
            // 0..1 and alpha is 1.0.
            e = "vec4(clamp((" + Coord(d.number) + ").xyz, 0.0, 1.0), 1.0)";
            break;
        }
        case OP_TEXDEPTH: {
            // ps_1_4: r5's red over its green becomes the depth.
            if (!Version14() || d.type != REG_TEMP || d.number != 5)
                return Fail("texdepth reads r5 of ps_1_4");
            // Goes straight into m_body and not through Write, so the quotient escapes the -8..8
            // range of 1.x results; the end of main clamps it to 0..1. A zero green gives the far
            // depth 1.0 in place of a division by zero.
            m_body += "    oDepth = vec4(r5.y == 0.0 ? 1.0 : r5.x / r5.y);\n";
            m_writesDepth = true;
            return true;
        }
        case OP_TEXKILL: {
            std::string v;
            // In 1.1 to 1.3 the register number stands for its coordinate set, not for the
            // register's contents. The later models test the register they name, which for 1.4 may
            // be a temporary.
            if (d.type == REG_TEXTURE && Version1() && !Version14()) {
                if (d.number >= Textures())
                    return Fail("texture register out of range");
                v = Coord(d.number);
            } else {
                Param p = d;
                p.swizzle = 0xE4;
                p.modifier = 0;
                if (!RegText(p, &v))
                    return false;
            }
            // The 1.x models test three components and 2.0 tests four. One negative component is
            // enough to discard the pixel.
            std::string comps = Version1() ? ".xyz" : "";
            m_body += "    if (any(lessThan((" + v + ")" + comps + ", vec" +
                      (Version1() ? "3" : "4") + "(0.0))))\n        discard;\n";
            return true;
        }
        case OP_TEX: {
            std::string coord;
            bool projected = false;
            unsigned sampler;
            if (!Version1()) { // texld r, coordinate, sampler
                if (sources != 2 || s[1].type != REG_SAMPLER)
                    return Fail("texld needs a coordinate and a sampler");
                sampler = s[1].number;
                if (!SourceText(s[0], &coord))
                    return false;
                projected = control & 1;
                // Control bit 1 asks for a level-of-detail bias, taken from the coordinate's w.
                // GLSL expects it as a third argument, which Sample does not produce, so this
                // branch repeats the declaration check and records the sampler kind itself.
                if (control & 2) {
                    if (sampler >= 8 || !m_samplerDecl[sampler])
                        return Fail("sampler used without its declaration");
                    m_out->samplerKind[sampler] = m_samplerDecl[sampler];
                    std::string sn = "s" + std::to_string(sampler);
                    std::string comps = m_samplerDecl[sampler] == 3 ? ".xyz" : ".xy";
                    e = "texture(" + sn + ", " + coord + comps + ", " + coord + ".w)";
                    break;
                }
            } else if (Version14()) { // texld rN, tM or rM
                if (d.type != REG_TEMP || sources != 1)
                    return Fail("texld writes a temporary");
                sampler = d.number;
                Param c = s[0];
                uint32_t modifier = c.modifier;
                // Taken off before SourceText, so that only the plain or divide forms are handled
                // below and any other modifier is refused.
                c.modifier = 0;
                if (c.type != REG_TEXTURE && c.type != REG_TEMP)
                    return Fail("texld reads a coordinate or a temporary");
                if (!SourceText(c, &coord))
                    return false;
                if (modifier == MOD_DZ)
                    coord = "vec4(" + coord + ".xy / " + coord + ".z, 0.0, 1.0)";
                else if (modifier == MOD_DW)
                    projected = true;
                else if (modifier != MOD_NONE)
                    return Fail("texld modifier");
            } else { // tex tN
                if (d.type != REG_TEXTURE || d.number >= Textures())
                    return Fail("tex writes a texture register");
                sampler = d.number;
                coord = Coord(d.number);
                projected = (m_options.projMask >> sampler) & 1;
            }
            if (!Sample(sampler, coord, projected, &e))
                return false;
            break;
        }
        case OP_TEXBEM:
        case OP_TEXBEML: {
            // The source must have a lower number because stages are worked through in order and
            // its contents supply the offset.
            if (d.type != REG_TEXTURE || s[0].type != REG_TEXTURE || s[0].number >= d.number ||
                d.number >= Textures())
                return Fail("texbem reads an earlier texture register into a later one");
            std::string src;
            if (!SourceText(s[0], &src))
                return false;
            std::string m = "uBump[" + std::to_string(d.number) + "]";
            std::string c = Coord(d.number);
            // Same matrix layout as bem, but the offset is added to this stage's own coordinate
            // and the sum is used for the lookup at once. The w of 1.0 goes with the unprojected
            // sample.
            std::string coord = "vec4(" + c + ".x + " + m + ".x * " + src + ".x + " + m + ".z * " +
                                src + ".y, " + c + ".y + " + m + ".y * " + src + ".x + " + m +
                                ".w * " + src + ".y, 0.0, 1.0)";
            std::string t;
            if (!Sample(d.number, coord, false, &t))
                return false;
            if (opcode == OP_TEXBEML) {
                std::string l = "uBumpL[" + std::to_string(d.number) + "]";
                // The sample is read twice: keep it in one variable.
                std::string q = "b" + std::to_string(m_serial++);
                m_body += "    vec4 " + q + " = " + t + ";\n";
                // Luminance is the source's z times the stage's scale plus its offset, cut to
                // 0..1: z of 1.0 with a scale of 0.5 and an offset of 0.25 darkens the colour to
                // 0.75. Alpha is kept as sampled.
                e = "vec4(" + q + ".rgb * clamp(" + src + ".z * " + l + ".x + " + l +
                    ".y, 0.0, 1.0), " + q + ".a)";
            } else {
                e = t;
            }
            break;
        }
        case OP_TEXREG2AR:
        case OP_TEXREG2GB:
        case OP_TEXREG2RGB: {
            if (d.type != REG_TEXTURE || s[0].type != REG_TEXTURE || d.number >= Textures())
                return Fail("texreg2 reads and writes texture registers");
            std::string src;
            if (!SourceText(s[0], &src))
                return false;
            // The letters name the channels used as coordinates: alpha and red for AR, green and
            // blue for GB. The RGB form passes all three, so it can also address a cube map.
            std::string coord =
                opcode == OP_TEXREG2AR   ? "vec4(" + src + ".w, " + src + ".x, 0.0, 1.0)"
                : opcode == OP_TEXREG2GB ? "vec4(" + src + ".y, " + src + ".z, 0.0, 1.0)"
                                         : "vec4(" + src + ".xyz, 1.0)";
            if (!Sample(d.number, coord, false, &e))
                return false;
            break;
        }
        case OP_TEXDP3:
        case OP_TEXDP3TEX: {
            if (d.type != REG_TEXTURE || s[0].type != REG_TEXTURE || d.number >= Textures())
                return Fail("texdp3 reads and writes texture registers");
            std::string src;
            if (!SourceText(s[0], &src))
                return false;
            std::string dot = "dot((" + Coord(d.number) + ").xyz, " + src + ".xyz)";
            if (opcode == OP_TEXDP3) {
                e = "vec4(" + dot + ")";
            } else if (!Sample(d.number, "vec4(" + dot + ", 0.0, 0.0, 1.0)", false, &e)) {
                return false;
            }
            break;
        }
        case OP_TEXM3X2PAD:
        case OP_TEXM3X3PAD:
        case OP_TEXM3X2TEX:
        case OP_TEXM3X3TEX:
        case OP_TEXM3X3SPEC:
        case OP_TEXM3X3VSPEC:
        case OP_TEXM3X3:
        case OP_TEXM3X2DEPTH: {
            if (d.type != REG_TEXTURE || s[0].type != REG_TEXTURE || d.number >= Textures())
                return Fail("texm reads and writes texture registers");
            // One path serves the two-row and the three-row forms. For a three-row lookup ending
            // in t3, the pads on t1 and t2 fill mrow[0] and mrow[1], the last instruction fills
            // mrow[2], and the texture of stage 3 is sampled with the result.
            bool three =
                opcode != OP_TEXM3X2PAD && opcode != OP_TEXM3X2TEX && opcode != OP_TEXM3X2DEPTH;
            unsigned rows = three ? 3 : 2;
            std::string src;
            if (!SourceText(s[0], &src))
                return false;
            m_body += "    mrow[" + std::to_string(m_padRow) + "] = dot((" + Coord(d.number) +
                      ").xyz, " + src + ".xyz);\n";
            if (m_padRow == 0)
                m_out->usesMatrixRows = true;
            if (m_padRow == 0)
                m_firstRow = d.number;
            // Counted before the checks below, so m_padRow is now the number of rows present. A
            // pad must leave room for the final row; the final instruction must complete the count
            // exactly.
            ++m_padRow;
            if (pad) {
                if (m_padRow >= rows)
                    return Fail("too many matrix rows");
                return true;
            }
            if (m_padRow != rows)
                return Fail("matrix rows missing");
            m_padRow = 0;
            std::string n =
                three ? "vec4(mrow[0], mrow[1], mrow[2], 1.0)" : "vec4(mrow[0], mrow[1], 0.0, 1.0)";
            if (opcode == OP_TEXM3X2DEPTH) {
                // The depth is the rows' quotient; the register is not
                // written.
                m_body += "    oDepth = vec4(mrow[1] == 0.0 ? 1.0 : mrow[0] / mrow[1]);\n";
                m_writesDepth = true;
                return true;
            }
            if (opcode == OP_TEXM3X3) {
                e = n;
                break;
            }
            if (opcode == OP_TEXM3X3SPEC || opcode == OP_TEXM3X3VSPEC) {
                // Reflect the eye vector about the normal N: 2 N (N.E) / (N.N) - E.
                std::string eye;
                if (opcode == OP_TEXM3X3SPEC) {
                    if (s[1].type != REG_CONST)
                        return Fail("texm3x3spec reads its eye vector from a constant");
                    if (!SourceText(s[1], &eye))
                        return false;
                    eye += ".xyz";
                } else {
                    // The second row is taken to be the register right after the first, while the
                    // last is the destination itself.
                    eye = "vec3((" + Coord(m_firstRow) + ").w, (" + Coord(m_firstRow + 1) +
                          ").w, (" + Coord(d.number) + ").w)";
                }
                // The braces keep nv, ev and nn local, so several such instructions can stand in
                // one main. Dividing by N.N means the normal need not have unit length: N (0, 0,
                // 2) and E (0, 0.6, 0.8) give (0, -0.6, 0.8). A zero normal yields a zero vector,
                // not a division by zero.
                m_body += "    {\n        vec3 nv = vec3(mrow[0], mrow[1], mrow[2]), ev = " + eye +
                          ";\n        float nn = dot(nv, nv);\n        rv = vec4(nn == 0.0 ? "
                          "vec3(0.0) : 2.0 * nv * dot(nv, ev) / nn - ev, 1.0);\n    }\n";
                m_out->usesMatrixRows = true;
                n = "rv";
            }
            if (!Sample(d.number, n, false, &e))
                return false;
            break;
        }
        default:
            return Fail("unsupported instruction " + std::to_string(opcode));
    }
    return Write(d, e);
}

// Checks the version, walks the tokens once and then assembles the program. Failures up to the
// version check leave *m_out untouched; later ones may leave it partly filled, with glsl and
// tokenCount set only on success.
bool CTranslator::Run()
{
    if (!m_tokens || !m_count)
        return Fail("no program");
    uint32_t version = m_tokens[0];
    // The high word 0xFFFF marks a pixel shader; the low word is the model, major number in the
    // upper byte.
    if ((version & 0xFFFF0000) != 0xFFFF0000)
        return Fail("not a pixel shader");
    m_version = version & 0xFFFF;
    if (m_version != 0x101 && m_version != 0x102 && m_version != 0x103 && m_version != 0x104 &&
        m_version != 0x200)
        return Fail("unsupported pixel shader version");
    *m_out = PsProgram();
    m_out->version = m_version;
    // No index at or past this is read, so a stream without an end token stops with an error after
    // the given count or 65536 tokens, whichever is less.
    const size_t LIMIT = std::min<size_t>(1u << 16, m_count);
    size_t i = 1;
    bool phase = false;
    for (;;) {
        if (i >= LIMIT)
            return Fail("no end token");
        uint32_t token = m_tokens[i];
        if (token == 0x0000FFFF)
            break;
        uint32_t opcode = token & 0xFFFF;
        if (opcode == OP_COMMENT) {
            // A comment carries its length in tokens in bits 16 to 30. A length that runs past the
            // end is caught at the top of the loop.
            i += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        if (opcode == OP_PHASE) {
            if (!Version14() || phase)
                return Fail("phase outside ps_1_4");
            phase = true;
            Flush();
            ++i;
            continue;
        }
        if (opcode == OP_NOP) {
            ++i;
            continue;
        }
        // Bit 30 marks the second half of a co-issued pair in 1.x. Skipping the flush keeps the
        // first half's result pending, so this half still reads the old register values.
        bool coissue = Version1() && (token & 0x40000000);
        if (!coissue)
            Flush();
        // Operand count: given by 2.0 instructions, by the opcode in 1.x.
        unsigned length;
        if (opcode == OP_DEF) {
            length = 5;
        } else if (opcode == OP_DCL) {
            length = 2;
        } else if (!Version1()) {
            // Instructions of 2.0 hold their parameter count in bits 24 to 27: 0x03000005 is a mul
            // with three, one destination and two sources.
            length = (token >> 24) & 0xF;
        } else {
            const OpShape* shape = FindShape(opcode);
            if (!shape)
                return Fail("unsupported instruction " + std::to_string(opcode));
            length = 1 + shape->sources;
            if (opcode == OP_TEX && Version14())
                length = 2;
            else if (opcode == OP_TEX)
                length = 1;
            else if (opcode == OP_TEXCOORD)
                length = Version14() ? 2 : 1;
        }
        // The last parameter is at i + length, so this has to come before any read of the
        // parameters.
        if (i + length >= LIMIT)
            return Fail("no end token");
        // The values of a def are raw floats and are exempt: 1.0 is 0x3F800000, with its top bit
        // clear.
        for (unsigned k = 1; k <= length; ++k)
            if (opcode != OP_DEF && !(m_tokens[i + k] & 0x80000000))
                return Fail("parameter token without its top bit");
        if (opcode == OP_DEF) {
            Param d = DecodeParam(m_tokens[i + 1]);
            if (d.type != REG_CONST || d.number >= Constants())
                return Fail("def of a register that is no constant");
            // Copies the four values bit for bit, past the destination token; FloatText later
            // writes the same bits out.
            memcpy(m_defs[d.number], m_tokens + i + 2, sizeof m_defs[0]);
            m_defined[d.number] = true;
            i += 1 + length;
            continue;
        }
        if (opcode == OP_DCL) {
            if (Version1())
                return Fail("dcl in a 1.x program");
            Param d = DecodeParam(m_tokens[i + 2]);
            if (d.type == REG_SAMPLER) {
                // The first parameter holds the texture kind in bits 27 to 30: 0x90000000 gives 2,
                // a 2D texture, and 0x98000000 gives 3, a cube map. Input declarations are only
                // checked, as the inputs are always present in the header.
                uint32_t kind = (m_tokens[i + 1] >> 27) & 0xF;
                if (d.number >= 8)
                    return Fail("sampler out of range");
                if (kind != 2 && kind != 3)
                    return Fail("unsupported sampler kind");
                m_samplerDecl[d.number] = uint8_t(kind);
            } else if (!((d.type == REG_TEXTURE && d.number < 8) ||
                         (d.type == REG_INPUT && d.number < 2))) {
                return Fail("dcl of an unknown input");
            }
            i += 1 + length;
            continue;
        }
        if (opcode == OP_SINCOS && !Version1()) {
            // ps_2_0: the two further sources are the emulation constants.
            if (length != 4)
                return Fail("sincos needs three sources");
        }
        if (length < 1)
            return Fail("instruction without a destination");
        Param d = DecodeParam(m_tokens[i + 1]);
        unsigned sources = length - 1;
        // A 2.0 length field can claim up to 15 parameters; without this check the loop below
        // would write past s.
        if (sources > 3)
            return Fail("too many sources");
        Param s[3];
        for (unsigned k = 0; k < sources; ++k)
            s[k] = DecodeParam(m_tokens[i + 2 + k]);
        // GLSL has its own sine and cosine, so the constants are dropped before Instruction would
        // turn them into text.
        if (opcode == OP_SINCOS)
            sources = 1;
        // 1.4's first phase reads no colour inputs; texture coordinates are
        // read only by texld and texcrd.
        if (Version14())
            for (unsigned k = 0; k < sources; ++k) {
                if (s[k].type == REG_INPUT && !phase && opcode != OP_TEX)
                    return Fail("colour inputs are read in the second phase");
                if (s[k].type == REG_TEXTURE && opcode != OP_TEX && opcode != OP_TEXCOORD)
                    return Fail("texture coordinates are read by texld and texcrd");
            }
        if (!Instruction(opcode, (token >> 16) & 0xFF, d, s, sources))
            return false;
        i += 1 + length;
    }
    // The stream may end between the rows, where no later instruction would notice.
    if (m_padRow)
        return Fail("matrix rows missing");
    // The final instruction's assignments are still pending here and would be lost, often
    // including the one to the output colour.
    Flush();

    std::string g = PS_HEADER;
    // Only samplers that were actually sampled are declared, with the type recorded at the lookup;
    // a 2.0 declaration alone adds nothing.
    for (unsigned n = 0; n < 8; ++n) {
        if (!m_out->samplerKind[n])
            continue;
        g += std::string("uniform ") + (m_out->samplerKind[n] == 3 ? "samplerCube" : "sampler2D") +
             " s" + std::to_string(n) + ";\n";
    }
    for (unsigned n = 0; n < 32; ++n)
        if (m_defined[n])
            g += "const vec4 d" + std::to_string(n) + " = " + VecText(m_defs[n]) + ";\n";
    g += "void main()\n{\n    vec4 v0 = vD0, v1 = vD1;\n";
    // Starting at zero gives a defined value to registers that the program reads before writing,
    // or writes only in part.
    for (unsigned n = 0; n < Temps(); ++n)
        g += "    vec4 r" + std::to_string(n) + " = vec4(0.0);\n";
    if (Version1() && !Version14())
        for (unsigned n = 0; n < Textures(); ++n)
            g += "    vec4 t" + std::to_string(n) + " = vec4(0.0);\n";
    // Starts as the pixel's own depth. It is always declared, even though only programs that write
    // depth use it.
    g += "    vec4 oDepth = vec4(gl_FragCoord.z);\n";
    if (!Version1())
        g += "    vec4 oC0 = vec4(0.0);\n";
    if (m_out->usesMatrixRows)
        g += "    float mrow[3];\n    vec4 rv;\n";
    g += m_body;
    // The 1.x models return their colour in r0, 2.0 in oC0. The text stops with main still open
    // and the clamped colour in cur, so the user of glsl has to add the write to fragColor and the
    // closing brace.
    g += Version1() ? "    vec4 cur = clamp(r0, 0.0, 1.0);\n"
                    : "    vec4 cur = clamp(oC0, 0.0, 1.0);\n";
    // Left out when not needed, since a shader that assigns gl_FragDepth generally loses the early
    // depth test.
    if (m_writesDepth)
        g += "    gl_FragDepth = clamp(oDepth.x, 0.0, 1.0);\n";
    m_out->glsl = g;
    // Counts the version token and the end token: with the end at index 9 the program is 10 tokens
    // long.
    m_out->tokenCount = i + 1;
    return true;
}

} // namespace

// Each call uses a fresh translator, so nothing carries over between programs. Both out and error
// must point to valid objects; on a false return error holds the reason. A null token pointer or a
// zero count is reported as an error.
bool PsTranslate(const uint32_t* tokens, const PsOptions& options, PsProgram* out,
                 std::string* error, size_t count)
{
    return CTranslator(tokens, count, options, out, error).Run();
}

} // namespace D3d9Gl
