// GLSL for the OpenGL Direct3D 9 layer: vs_1_1 and vs_2_0 token programs translated
// with Direct3D's conventions, the fixed vertex programs, and the fragment
// programs that stand for the texture-stage pipeline.
//
// Every vertex program ends the same way: the clip-space position of
// Direct3D (depth 0..w, y up, pixel centres on integers) becomes GL's
// (depth -w..w, y flipped so that row 0 of every target is its top row,
// pixel centres half a pixel further), and the outputs go to vD0, vD1,
// vT[8] and vFog, which every fragment program reads.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/d3d9glint.h"

namespace D3d9Gl {

namespace {

// Generates GLSL source as strings; no GL call is made here. VsTranslate makes one pass over a
// token program, collecting main and subroutine text, then joins it with the common header and a
// closing call of emit, while VsFixed adds a fixed body to the same header. FsGenerate turns a
// StageKey into a fragment program by chaining stages through the GLSL variables cur, temp and
// bump, and leaves main open for FsTail to finish. The two halves meet in the varyings and uniform
// names, so a rename has to be made in both. Unsupported vertex tokens end the translation with
// false and an error text.
const char* const VS_HEADER = R"(#version 330 core
uniform vec4 c[256];
uniform vec4 uScreen; // viewport x, y, width, height
uniform vec4 uClip[6];
out vec4 vD0;
out vec4 vD1;
out vec4 vT[8];
out float vFog;
out float gl_ClipDistance[6];
const float INF = uintBitsToFloat(0x7F800000u);
float rcpf(float x) { return x == 0.0 ? INF : 1.0 / x; }
float rsqf(float x) { x = abs(x); return x == 0.0 ? INF : 1.0 / sqrt(x); }
float logf(float x) { x = abs(x); return x == 0.0 ? -INF : log2(x); }
vec4 litf(vec4 s)
{
    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);
    if (s.x > 0.0) {
        d.y = s.x;
        if (s.y > 0.0)
            d.z = pow(s.y, clamp(s.w, -127.9961, 127.9961));
    }
    return d;
}
void emit(vec4 p, vec4 d0, vec4 d1, float fog)
{
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = dot(uClip[i], p);
    gl_Position = vec4(p.x + p.w / uScreen.z, p.w / uScreen.w - p.y, 2.0 * p.z - p.w, p.w);
    vD0 = clamp(d0, 0.0, 1.0);
    vD1 = clamp(d1, 0.0, 1.0);
    vFog = fog;
}
)";

// One decoded parameter token. A destination uses the mask and a source the swizzle; both are cut
// from the same token bits, so only one of them means something for a given parameter.
struct VsParam
{
    uint32_t type = 0, number = 0, mask = 0xF;
    // Two bits per component, x lowest: 0xE4 is xyzw, the identity, and 0x1B is wzyx.
    uint8_t swizzle = 0xE4;
    bool negate = false, relative = false;
    uint32_t modifier = 0;
    // vs_2_0 relative reads: the register (3 a0, 15 aL) and its component.
    uint32_t relType = 3, relComp = 0;
};

// Splits a token into its fields. The register type is in two pieces: bits 28-30 give its low
// three bits and bits 11-12 its high two. For 0xA0001000 these are 2 and 16, so type 18, a label,
// with number 0. The modifier read here is a source's; Run replaces it for destinations, whose
// modifier sits in bits 20-23.
VsParam DecodeVsParam(uint32_t token)
{
    VsParam p;
    p.type = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    p.number = token & 0x7FF;
    p.mask = (token >> 16) & 0xF;
    p.swizzle = uint8_t(token >> 16);
    p.modifier = (token >> 24) & 0xF;
    p.negate = p.modifier == 1;
    p.relative = token & 0x2000;
    return p;
}

// Register types of vertex programs beside those of vs_1_1.
enum : uint32_t
{
    VREG_CONSTINT = 7,
    VREG_CONSTBOOL = 14,
    VREG_LOOP = 15,
    VREG_LABEL = 18,
};

// Translates one program and is then spent: the text, open blocks and constants it gathers are not
// cleared by Run. It holds only pointers to the tokens, the result and the error string, which
// must outlive the call.
class CVsTranslator
{
  public:
    CVsTranslator(const uint32_t* tokens, size_t count, VsProgram* out, std::string* error)
        : m_tokens(tokens), m_count(count), m_out(out), m_error(error)
    {
    }
    bool Run();

  private:
    // Returns false so that a caller can stop and pass the failure up in one statement.
    bool Fail(const std::string& text)
    {
        *m_error = text;
        return false;
    }
    // A constant register read; relative reads are clamped to the file.
    std::string ConstName(const VsParam& p, unsigned offset)
    {
        char text[80];
        if (p.relative) {
            std::string index;
            if (!m_v2)
                index = "a0.x";
            else if (p.relType == VREG_LOOP)
                index = m_loops ? "aL" + std::to_string(m_loops - 1) : "0";
            else
                index = std::string("a0.") + "xyzw"[p.relComp & 3];
            snprintf(text, sizeof text, "c[clamp(%s + %u, 0, 255)]", index.c_str(),
                     p.number + offset);
        } else {
            // The number field has 11 bits and can reach 2047, so a direct read is held to the
            // last register too.
            snprintf(text, sizeof text, "c[%u]", std::min(p.number + offset, 255u));
        }
        return text;
    }
    bool SourceText(const VsParam& p, unsigned offset, std::string* out);
    bool Instruction(uint32_t opcode, const VsParam& d, const VsParam* s, unsigned sources);
    bool Flow(uint32_t opcode, const VsParam* s, unsigned sources);
    // Where the next statement goes: to the open subroutine's text, or to main's. Instruction and
    // Flow write through this and need not know which one they are in.
    std::string& Code() { return m_function ? m_functions[m_label] : m_main; }

    const uint32_t* m_tokens;
    size_t m_count;
    VsProgram* m_out;
    std::string* m_error;
    bool m_v2 = false;
    // Inputs named by a dcl. Run turns these into vertex attributes and the others into constants.
    bool m_used[16] = {};
    std::string m_main;
    std::map<unsigned, std::string> m_functions;
    // Labels that a call was emitted for, checked against m_functions once the scan is over,
    // because a subroutine's body comes after its calls.
    std::set<unsigned> m_called;
    bool m_function = false; // emitting a subroutine's body
    bool m_mainDone = false; // the main program's ret has been seen
    unsigned m_label = 0;
    // m_loops counts open loop blocks and names their aL; m_depth counts open blocks of each kind
    // and sets the indentation; m_serial gives each loop counter a name of its own.
    unsigned m_loops = 0, m_maxLoops = 0, m_depth = 0, m_serial = 0;
    std::vector<uint32_t> m_blocks; // open blocks: 27 loop, 38 rep, 40 if
    // Filled by defi and defb during the scan and read by Flow while it emits, so a definition has
    // to come before the instruction that uses it.
    int32_t m_ints[16][4] = {};
    bool m_bools[16] = {};
};

// Builds the GLSL for a source: register, then swizzle, then modifier. The result is always in
// parentheses, so a caller can append .w or .xyz to it: a negated c5.x gives (-(c[5]).xxxx), and a
// suffix then applies to the negated value. The offset matters only for constant registers.
bool CVsTranslator::SourceText(const VsParam& p, unsigned offset, std::string* out)
{
    std::string reg;
    char text[32];
    switch (p.type) {
        case 0:
            if (p.number >= 12)
                return Fail("temporary out of range");
            snprintf(text, sizeof text, "r%u", p.number);
            reg = text;
            break;
        case 1:
            if (p.number >= 16)
                return Fail("input out of range");
            snprintf(text, sizeof text, "v%u", p.number);
            reg = text;
            break;
        case 2:
            reg = ConstName(p, offset);
            break;
        case 3:
            if (!m_v2)
                return Fail("unreadable register type 3");
            // a0 is an ivec4 in the generated program; the conversion lets it stand in float
            // expressions.
            reg = "vec4(a0)";
            break;
        default:
            return Fail("unreadable register type " + std::to_string(p.type));
    }
    std::string s = "(";
    if (p.swizzle != 0xE4) {
        // The parentheses around the register come before the swizzle so that it applies to a
        // whole expression such as vec4(a0).
        reg = "(" + reg + ").";
        for (unsigned i = 0; i < 4; ++i)
            reg += "xyzw"[(p.swizzle >> (2 * i)) & 3];
    }
    switch (p.modifier) {
        case 0:
            s += reg;
            break;
        case 1:
            s += "-" + reg;
            break;
        case 11:
            if (!m_v2)
                return Fail("abs modifier in vs_1_1");
            s += "abs(" + reg + ")";
            break;
        case 12:
            if (!m_v2)
                return Fail("abs modifier in vs_1_1");
            s += "-abs(" + reg + ")";
            break;
        default:
            return Fail("unsupported source modifier " + std::to_string(p.modifier));
    }
    s += ")";
    *out = s;
    return true;
}

// Flow control of vs_2_0: loops, repeats, conditions and subroutines.
// Integer and boolean constants are the program's own (defi, defb); the
// others read 0.
bool CVsTranslator::Flow(uint32_t opcode, const VsParam* s, unsigned sources)
{
    if (!m_v2)
        return Fail("flow control in vs_1_1");
    std::string indent(4 + 4 * m_depth, ' ');
    switch (opcode) {
        case 27:   // loop aL, i#
        case 38: { // rep i#
            // loop has aL as its first parameter and the integer register second; rep has just the
            // register.
            const VsParam& counter = s[opcode == 27 ? 1 : 0];
            if (sources != (opcode == 27 ? 2u : 1u) || counter.type != VREG_CONSTINT ||
                counter.number >= 16)
                return Fail("loop without its integer constant");
            // The limit counts each block already open, conditions included, not loops alone.
            if (m_blocks.size() >= 4)
                return Fail("loops nested too deep");
            // The components are the iteration count, aL's first value and its step. With 3, 8, 2
            // the body runs three times and aL is 8, 10, 12.
            const int32_t* i = m_ints[counter.number];
            // Direct3D runs at most 255 iterations.
            int count = std::clamp(i[0], 0, 255);
            std::string k = "k" + std::to_string(m_serial++);
            if (opcode == 27) {
                std::string aL = "aL" + std::to_string(m_loops);
                Code() += indent + "for (int " + k + " = 0, " + aL + " = " + std::to_string(i[1]) +
                          "; " + k + " < " + std::to_string(count) + "; ++" + k + ", " + aL +
                          " += " + std::to_string(i[2]) + ") {\n";
                ++m_loops;
                m_maxLoops = std::max(m_maxLoops, m_loops);
            } else {
                Code() += indent + "for (int " + k + " = 0; " + k + " < " + std::to_string(count) +
                          "; ++" + k + ") {\n";
            }
            m_blocks.push_back(opcode);
            ++m_depth;
            return true;
        }
        case 29: // endloop
        case 39: // endrep
            if (m_blocks.empty() || m_blocks.back() != (opcode == 29 ? 27u : 38u))
                return Fail("loop end without its loop");
            // The depth drops before the brace is written, so the brace lines up with the line
            // that opened the block.
            m_blocks.pop_back();
            if (opcode == 29)
                --m_loops;
            --m_depth;
            Code() += std::string(4 + 4 * m_depth, ' ') + "}\n";
            return true;
        case 40: // if b#
            if (sources != 1 || s[0].type != VREG_CONSTBOOL || s[0].number >= 16)
                return Fail("if without its boolean constant");
            Code() += indent + "if (" + (m_bools[s[0].number] ? "true" : "false") + ") {\n";
            m_blocks.push_back(40);
            ++m_depth;
            return true;
        case 42: // else
            if (m_blocks.empty() || m_blocks.back() != 40)
                return Fail("else without its if");
            // The if stays on m_blocks, since endif still has to close it. m_depth already counts
            // it, so one level less of indentation is right: at depth 1 that is 4 spaces, like the
            // if itself.
            Code() += std::string(4 * m_depth, ' ') + "} else {\n";
            return true;
        case 43: // endif
            if (m_blocks.empty() || m_blocks.back() != 40)
                return Fail("endif without its if");
            m_blocks.pop_back();
            --m_depth;
            Code() += std::string(4 + 4 * m_depth, ' ') + "}\n";
            return true;
        case 25:   // call l#
        case 26: { // callnz l#, b#
            if (sources != (opcode == 25 ? 1u : 2u) || s[0].type != VREG_LABEL ||
                s[0].number >= 16 ||
                (opcode == 26 && (s[1].type != VREG_CONSTBOOL || s[1].number >= 16)))
                return Fail("call without its label");
            // With no calls between subroutines, recursion, which GLSL forbids, cannot arise, and
            // the functions can be written out in the order of their labels.
            if (m_function)
                return Fail("calls from subroutines are not supported");
            bool taken = opcode == 25 || m_bools[s[1].number];
            // Recorded even when the condition is false: the emitted "if (false) l3();" still
            // needs a function l3 to compile.
            m_called.insert(s[0].number);
            Code() +=
                indent + (taken ? "" : "if (false) ") + "l" + std::to_string(s[0].number) + "();\n";
            return true;
        }
        case 30: // label l#
            // A label is accepted only after main's ret, outside another subroutine, and once per
            // number.
            if (sources != 1 || s[0].type != VREG_LABEL || s[0].number >= 16 || !m_mainDone ||
                m_function || m_functions.count(s[0].number))
                return Fail("misplaced label");
            m_function = true;
            m_label = s[0].number;
            // Creates the entry even if no instruction follows, so an empty subroutine is still
            // defined and its calls still resolve.
            m_functions[m_label];
            return true;
        case 28: // ret
            // A ret ends a body; it is not an early exit. The first one closes main, and each
            // later one closes the subroutine opened by the label before it.
            if (!m_blocks.empty())
                return Fail("ret inside a block");
            if (m_function)
                m_function = false;
            else if (!m_mainDone)
                m_mainDone = true;
            else
                return Fail("ret outside a subroutine");
            return true;
        default:
            return Fail("unsupported opcode " + std::to_string(opcode));
    }
}

// Emits one assignment. The switch builds a vec4 expression in e from the sources; the code after
// it picks the destination, applies write mask and saturation, and records the output written.
// Since the expression is the whole right-hand side, a register can be both source and
// destination, as in r0.xy = r0.yx.
bool CVsTranslator::Instruction(uint32_t opcode, const VsParam& d, const VsParam* s, unsigned sources)
{
    // After main's ret only a label may start new code; without this test such statements would be
    // appended to main.
    if (m_mainDone && !m_function)
        return Fail("instruction outside every subroutine");
    std::string a[3];
    for (unsigned k = 0; k < sources && k < 3; ++k)
        if (!SourceText(s[k], 0, &a[k]))
            return false;
    std::string e;
    switch (opcode) {
        case 1:
        case 46:
            e = a[0];
            break;
        case 2:
            e = a[0] + " + " + a[1];
            break;
        case 3:
            e = a[0] + " - " + a[1];
            break;
        case 4:
            e = a[0] + " * " + a[1] + " + " + a[2];
            break;
        case 5:
            e = a[0] + " * " + a[1];
            break;
        case 6:
            // Scalar operations read w, the swizzle's last component. A source written r1.x has
            // the swizzle xxxx, so its w is r1.x. The helper returns infinity for 0 instead of
            // leaving the division to GLSL, where its result is undefined.
            e = "vec4(rcpf(" + a[0] + ".w))";
            break;
        case 7:
            e = "vec4(rsqf(" + a[0] + ".w))";
            break;
        case 8:
            e = "vec4(dot(" + a[0] + ".xyz, " + a[1] + ".xyz))";
            break;
        case 9:
            e = "vec4(dot(" + a[0] + ", " + a[1] + "))";
            break;
        case 10:
            e = "min(" + a[0] + ", " + a[1] + ")";
            break;
        case 11:
            e = "max(" + a[0] + ", " + a[1] + ")";
            break;
        case 12:
            // The conversion from booleans gives 1.0 where the comparison holds and 0.0 elsewhere,
            // per component.
            e = "vec4(lessThan(" + a[0] + ", " + a[1] + "))";
            break;
        case 13:
            e = "vec4(greaterThanEqual(" + a[0] + ", " + a[1] + "))";
            break;
        case 14:
            e = "vec4(exp2(" + a[0] + ".w))";
            break;
        case 15:
            e = "vec4(logf(" + a[0] + ".w))";
            break;
        case 16:
            // For x 0.5, y 0.5, w 2 the result is (1, 0.5, 0.25, 1). With x at or below 0 it is
            // (1, 0, 0, 1).
            e = "litf(" + a[0] + ")";
            break;
        case 17:
            e = "vec4(1.0, " + a[0] + ".y * " + a[1] + ".y, " + a[0] + ".z, " + a[1] + ".w)";
            break;
        case 18:
            // The first source is the weight of the second: at 1 the result is the second source,
            // at 0 the third. GLSL's mix takes its operands the other way round.
            e = "mix(" + a[2] + ", " + a[1] + ", " + a[0] + ")";
            break;
        case 19:
            e = "fract(" + a[0] + ")";
            break;
        case 32:
            e = "vec4(exp2(" + a[1] + ".w * logf(" + a[0] + ".w)))";
            break;
        case 33:
            e = "vec4(cross(" + a[0] + ".xyz, " + a[1] + ".xyz), 0.0)";
            break;
        case 34:
            e = "sign(" + a[0] + ")";
            break;
        case 35:
            e = "abs(" + a[0] + ")";
            break;
        case 36:
            e = "nrmf(" + a[0] + ")";
            break;
        case 37:
            e = "vec4(cos(" + a[0] + ".w), sin(" + a[0] + ".w), 0.0, 0.0)";
            break;
        case 78:
            e = "vec4(exp2(floor(" + a[0] + ".w)), fract(" + a[0] + ".w), exp2(" + a[0] +
                ".w), 1.0)";
            break;
        case 79:
            e = "vec4(logf(" + a[0] + ".w))";
            break;
        default: {
            // Only opcodes 20 to 24 may get here, as the index is opcode - 20. Run's s_ops table
            // ensures it; an opcode added there without a case above would read outside this
            // array.
            static const unsigned s_dims[5][2] = {{4, 4}, {4, 3}, {3, 4}, {3, 3}, {3, 2}};
            // width is the number of vector components used and rows the number of matrix rows.
            // Opcode 21 with c8 gives dot products with c8, c9 and c10 over four components, and
            // 0.0 for w.
            unsigned width = s_dims[opcode - 20][0], rows = s_dims[opcode - 20][1];
            e = "vec4(";
            for (unsigned row = 0; row < 4; ++row) {
                if (row)
                    e += ", ";
                if (row >= rows) {
                    e += "0.0";
                    continue;
                }
                std::string m;
                if (!SourceText(s[1], row, &m))
                    return false;
                if (width == 4)
                    e += "dot(" + a[0] + ", " + m + ")";
                else
                    e += "dot(" + a[0] + ".xyz, " + m + ".xyz)";
            }
            e += ")";
            break;
        }
    }
    // Starts after the dot: a mask of 5 becomes ".xz". The same text goes on both sides of the
    // assignment, so the component counts agree.
    char mask[8] = ".";
    unsigned n = 1;
    for (unsigned c = 0; c < 4; ++c)
        if (d.mask & (1u << c))
            mask[n++] = "xyzw"[c];
    mask[n] = 0;
    // GLSL has no empty component selection, so nothing valid could be emitted.
    if (n == 1)
        return Fail("empty write mask");
    std::string indent(4 + 4 * m_depth, ' ');
    char reg[16];
    switch (d.type) {
        case 0:
            if (d.number >= 12)
                return Fail("temporary out of range");
            snprintf(reg, sizeof reg, "r%u", d.number);
            break;
        case 3:
            if (d.number)
                return Fail("address register out of range");
            // Address writes return here and skip the saturation and the general assignment below.
            // The two versions differ in rounding: 1.7 gives 1 in vs_1_1 and 2 in vs_2_0.
            if (!m_v2) {
                // vs_1_1's mov to the address register takes the floor of x.
                Code() += indent + "a0.x = int(floor((" + e + ").x));\n";
            } else {
                // vs_2_0's mova rounds to the nearest integer.
                if (opcode != 46)
                    return Fail("the address register is written by mova");
                Code() +=
                    indent + "a0" + mask + " = ivec4(floor((" + e + ") + 0.5))" + mask + ";\n";
            }
            return true;
        case 4:
            if (d.number > 2)
                return Fail("unsupported rasteriser output");
            // Accepted and dropped, so a program that writes it still translates.
            if (d.number == 2) // point size: not drawn by the layer
                return true;
            snprintf(reg, sizeof reg, "%s", d.number ? "oFog" : "oPos");
            // These bits tell which outputs were written, and Run refuses a program without the
            // position bit. A write to oT2, further down, sets 16 << 2, or 64.
            m_out->outputs |= d.number ? 2 : 1;
            break;
        case 5:
            if (d.number > 1)
                return Fail("colour output out of range");
            snprintf(reg, sizeof reg, "oD%u", d.number);
            m_out->outputs |= 4u << d.number;
            break;
        case 6:
            if (d.number > 7)
                return Fail("texture output out of range");
            snprintf(reg, sizeof reg, "oT%u", d.number);
            m_out->outputs |= 16u << d.number;
            break;
        default:
            return Fail("unwritable register type " + std::to_string(d.type));
    }
    // Reached when the destination was not the address register, which has returned by now.
    if (opcode == 46)
        return Fail("mova writes the address register");
    // The parentheses make the mask apply to the complete expression and not to its last operand.
    std::string value = "(" + e + ")" + mask;
    if (d.modifier & 1) // saturate (bit 20 of the destination)
        value = "clamp(" + value + ", 0.0, 1.0)";
    Code() += indent + reg + mask + " = " + value + ";\n";
    return true;
}

// Checks the version, scans the tokens to the end token while the bodies are collected, then
// assembles the source. The register declarations can only be written last, since the scan decides
// which inputs are attributes. On failure the GLSL string is left as it was, but the input tables,
// outputs and constants may already hold part of the program.
bool CVsTranslator::Run()
{
    if (!m_tokens || !m_count || (m_tokens[0] != 0xFFFE0101 && m_tokens[0] != 0xFFFE0200))
        return Fail("not a vs_1_1 or vs_2_0 program");
    m_v2 = m_tokens[0] == 0xFFFE0200;
    // 0xFF marks a register without a declaration; dcl overwrites it.
    memset(m_out->inputUsage, 0xFF, sizeof m_out->inputUsage);
    memset(m_out->inputIndex, 0, sizeof m_out->inputIndex);
    m_out->outputs = 0;
    m_out->defs.clear();
    // How many sources each arithmetic opcode takes. It is the list of what Instruction may be
    // given, and in vs_1_1 it also yields the instruction's length. Opcodes 34 and 37 are listed
    // with their extra operands, because those are present in the tokens.
    static const struct
    {
        uint32_t opcode;
        unsigned sources;
    } s_ops[] = {{1, 1},  {2, 2},  {3, 2},  {4, 3},  {5, 2},  {6, 1},  {7, 1},  {8, 2},  {9, 2},
                 {10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 1}, {15, 1}, {16, 1}, {17, 2}, {19, 1},
                 {20, 2}, {21, 2}, {22, 2}, {23, 2}, {24, 2}, {78, 1}, {79, 1}, {18, 3}, {32, 2},
                 {33, 2}, {34, 3}, {35, 1}, {36, 1}, {37, 3}, {46, 1}};
    // Bounds the scan even when the caller gave no count, so a program without an end token stops
    // with an error.
    const size_t LIMIT = std::min<size_t>(1u << 16, m_count);
    size_t i = 1;
    for (;;) {
        if (i >= LIMIT)
            return Fail("no end token");
        uint32_t token = m_tokens[i];
        if (token == 0x0000FFFF)
            break;
        uint32_t opcode = token & 0xFFFF;
        if (opcode == 0xFFFE) { // comment: its length in bits 16-30
            // Skips the comment token and its payload. A length running past the end is caught by
            // the test at the top of the loop.
            i += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        if (opcode == 0) {
            ++i;
            continue;
        }
        // vs_2_0 instructions carry their length; vs_1_1's follow from the
        // opcode.
        unsigned length = (token >> 24) & 0xF;
        unsigned sources = ~0u;
        for (const auto& op : s_ops)
            if (op.opcode == opcode)
                sources = op.sources;
        if (!m_v2) {
            if (opcode == 31)
                length = 2;
            else if (opcode == 81)
                length = 5;
            else if (sources != ~0u &&
                     ((opcode < 32 && opcode != 18) || opcode == 78 || opcode == 79))
                length = 1 + sources;
            else
                return Fail("unsupported opcode " + std::to_string(opcode));
        }
        // The parameters occupy i + 1 to i + length, and at least one more token, the end token,
        // has to follow. After this test each t[0] to t[length - 1] can be read.
        if (i + 1 + length >= LIMIT)
            return Fail("no end token");
        const uint32_t* t = m_tokens + i + 1;
        if (opcode == 31) { // dcl
            if (length != 2)
                return Fail("malformed dcl");
            // The usage is in the low five bits and its index in bits 16-19: 0x80010005 is usage
            // 5, index 1. The register follows in the second token.
            uint32_t usage = t[0] & 0x1F;
            VsParam d = DecodeVsParam(t[1]);
            if (d.type != 1 || d.number >= 16)
                return Fail("dcl of a register that is no input");
            m_out->inputUsage[d.number] = uint8_t(usage);
            m_out->inputIndex[d.number] = uint8_t((t[0] >> 16) & 0xF);
            m_used[d.number] = true;
        } else if (opcode == 81) { // def
            if (length != 5)
                return Fail("malformed def");
            VsParam d = DecodeVsParam(t[0]);
            std::array<float, 4> values;
            // The values are raw float bits, copied without conversion. They do not go into the
            // GLSL but to the caller through defs, to be placed in the constant file before a
            // draw.
            memcpy(values.data(), t + 1, sizeof(float) * 4);
            if (d.type == 2 && d.number < 256)
                m_out->defs.push_back({d.number, values});
        } else if (opcode == 48 || opcode == 47) { // defi, defb
            VsParam d = DecodeVsParam(t[0]);
            if (!m_v2 || length != (opcode == 48 ? 5u : 2u) || d.number >= 16 ||
                d.type != (opcode == 48 ? VREG_CONSTINT : VREG_CONSTBOOL))
                return Fail("malformed integer or boolean constant");
            if (opcode == 48)
                memcpy(m_ints[d.number], t + 1, sizeof m_ints[0]);
            else
                m_bools[d.number] = t[1] != 0;
        } else {
            // Parameters: the destination (if any), then the sources, each
            // followed in vs_2_0 by its relative-address token.
            bool flow = (opcode >= 25 && opcode <= 30) || (opcode >= 38 && opcode <= 43);
            VsParam d;
            VsParam s[4];
            unsigned k = 0, count = 0;
            if (!flow) {
                if (!length)
                    return Fail("instruction without a destination");
                d = DecodeVsParam(t[k++]);
                // Bits 20-23 replace the source modifier that DecodeVsParam took from bits 24-27.
                // Its lowest bit asks for saturation.
                d.modifier = (t[0] >> 20) & 0xF;
                if (d.relative)
                    return Fail("relative destinations are not supported");
            }
            while (k < length) {
                if (count >= 4)
                    return Fail("too many sources");
                VsParam p = DecodeVsParam(t[k++]);
                // vs_2_0 names the index register in a token of its own. Reading c[a0.y + 4] into
                // r0 has length 3 (destination, source, address) but counts as one source. In
                // vs_1_1 the flag alone means a0.x.
                if (p.relative && m_v2) {
                    if (k >= length)
                        return Fail("relative address token missing");
                    VsParam r = DecodeVsParam(t[k++]);
                    p.relType = r.type;
                    p.relComp = r.swizzle & 3;
                    if ((r.type != 3 && r.type != VREG_LOOP) || r.number)
                        return Fail("relative address through an unknown register");
                }
                if (p.relative && p.type != 2)
                    return Fail("relative read of a register that is no constant");
                s[count++] = p;
            }
            // Parameter tokens have their top bit set and instruction tokens do not, so a wrong
            // length shows up here. Constant definitions are handled in a branch of their own
            // because their values are raw data: 1.0 is 0x3F800000, with the bit clear.
            for (unsigned m = 0; m < length; ++m)
                if (!(t[m] & 0x80000000))
                    return Fail("parameter token without its top bit");
            if (flow) {
                if (!Flow(opcode, s, count))
                    return false;
            } else {
                if (sources == ~0u)
                    return Fail("unsupported opcode " + std::to_string(opcode));
                // In vs_2_0 the length comes from the token, so it may disagree with the opcode.
                // Instruction relies on this count when it uses a[1] and a[2].
                if (count != sources)
                    return Fail("wrong number of sources for opcode " + std::to_string(opcode));
                if ((opcode == 34 || opcode == 37) && m_v2)
                    count = 1; // the scratch or constant operands
                if (!Instruction(opcode, d, s, count))
                    return false;
            }
        }
        i += 1 + length;
    }
    // Ending here would leave a brace open, or a subroutine without its ret.
    if (!m_blocks.empty() || m_function)
        return Fail("a block or subroutine is not closed");
    for (unsigned label : m_called)
        if (!m_functions.count(label))
            return Fail("call of a missing subroutine");
    if (!(m_out->outputs & 1))
        return Fail("the program writes no position");
    // The header must stay first, because #version has to precede other GLSL statements.
    std::string glsl = VS_HEADER;
    for (unsigned v = 0; v < 16; ++v) {
        char line[64];
        // Register n is attribute location n, so vertex arrays have to be bound by register
        // number. An undeclared input becomes a constant, which lets a program that reads it
        // compile without needing an attribute.
        snprintf(line, sizeof line, "layout(location = %u) in vec4 v%u;\n", v, v);
        if (m_used[v])
            glsl += line;
        else
            glsl += "const vec4 v" + std::to_string(v) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    // The registers are the program's globals, which its subroutines share.
    glsl += "ivec4 a0 = ivec4(0);\n";
    for (unsigned r = 0; r < 12; ++r)
        glsl += "vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
    // What an output holds if the program never writes it: white diffuse, black specular and a fog
    // factor of 1, which leaves the colour unfogged.
    glsl += "vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oFog = vec4(1.0);\n"
            "vec4 oD0 = vec4(1.0), oD1 = vec4(0.0);\n";
    for (unsigned t = 0; t < 8; ++t)
        glsl += "vec4 oT" + std::to_string(t) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // Scales all four components by the length of xyz alone, so w is scaled as well. A zero vector
    // stays zero instead of being multiplied by infinity.
    glsl += "vec4 nrmf(vec4 x)\n{\n    float l = dot(x.xyz, x.xyz);\n"
            "    return l == 0.0 ? vec4(0.0) : x * inversesqrt(l);\n}\n";
    // Written after the registers and nrmf, which the bodies use, and before main, which calls
    // them: GLSL needs each name declared before its use.
    for (const auto& f : m_functions)
        glsl += "void l" + std::to_string(f.first) + "()\n{\n" + f.second + "}\n";
    glsl += "void main()\n{\n";
    glsl += m_main;
    for (unsigned t = 0; t < 8; ++t)
        glsl += "    vT[" + std::to_string(t) + "] = oT" + std::to_string(t) + ";\n";
    // emit takes Direct3D's clip space and the clip planes are tested there, before the
    // conversion. In a viewport 640 wide it adds w / 640 to x; a pixel spans 2 / 640 after the
    // divide, so that is half a pixel. A depth of 0 becomes -w and a depth of w stays w.
    glsl += "    emit(oPos, oD0, oD1, oFog.x);\n}\n";
    m_out->glsl = glsl;
    return true;
}

} // namespace

// Uses a fresh translator for each call. Both out and error must point to objects, as they are
// written without a test.
bool VsTranslate(const uint32_t* tokens, VsProgram* out, std::string* error, size_t count)
{
    return CVsTranslator(tokens, count, out, error).Run();
}

// Inputs have fixed locations: position 0, diffuse 1, specular 2, and the coordinate array 3 to
// 10, one for each element. The fog factor comes from the specular alpha.
std::string VsFixed(bool pretransformed)
{
    std::string glsl = VS_HEADER;
    glsl += R"(layout(location = 0) in vec4 inPos;
layout(location = 1) in vec4 inDiffuse;
layout(location = 2) in vec4 inSpecular;
layout(location = 3) in vec4 inTex[8];
void main()
{
    for (int i = 0; i < 8; ++i)
        vT[i] = inTex[i];
)";
    // For a 640 x 480 viewport at the origin, x 320 and y 240 give 0, 0. If the fourth component
    // is 0.5, w is 2 and the position is scaled by it; GL's divide undoes the scaling, but the
    // varyings are interpolated with perspective. A zero there counts as w = 1.
    if (pretransformed) {
        // Screen positions with 1/w: back to Direct3D clip space of the
        // viewport (the half-pixel and the flip follow in emit).
        glsl += R"(    float w = inPos.w == 0.0 ? 1.0 : 1.0 / inPos.w;
    vec2 ndc = vec2((inPos.x - uScreen.x) * 2.0 / uScreen.z - 1.0,
                    1.0 - (inPos.y - uScreen.y) * 2.0 / uScreen.w);
    emit(vec4(ndc, inPos.z, 1.0) * w, inDiffuse, inSpecular, inSpecular.a);
}
)";
    } else {
        glsl += "    emit(inPos, inDiffuse, inSpecular, inSpecular.a);\n}\n";
    }
    return glsl;
}

// ---------------------------------------------------------------------------
// The texture-stage pipeline

bool StageKey::operator<(const StageKey& other) const
{
    return memcmp(this, &other, sizeof *this) < 0;
}

namespace {

enum : uint8_t
{
    // The values run on from 1 and are compared with the numbers held in StageKey, so the order is
    // fixed: TOP_MODULATE is 4 and TOP_LERP 26. An entry inserted in the middle would shift those
    // after it.
    TOP_DISABLE = 1,
    TOP_SELECTARG1,
    TOP_SELECTARG2,
    TOP_MODULATE,
    TOP_MODULATE2X,
    TOP_MODULATE4X,
    TOP_ADD,
    TOP_ADDSIGNED,
    TOP_ADDSIGNED2X,
    TOP_SUBTRACT,
    TOP_ADDSMOOTH,
    TOP_BLENDDIFFUSEALPHA,
    TOP_BLENDTEXTUREALPHA,
    TOP_BLENDFACTORALPHA,
    TOP_BLENDTEXTUREALPHAPM,
    TOP_BLENDCURRENTALPHA,
    TOP_PREMODULATE,
    TOP_MODULATEALPHA_ADDCOLOR,
    TOP_MODULATECOLOR_ADDALPHA,
    TOP_MODULATEINVALPHA_ADDCOLOR,
    TOP_MODULATEINVCOLOR_ADDALPHA,
    TOP_BUMPENVMAP,
    TOP_BUMPENVMAPLUMINANCE,
    TOP_DOTPRODUCT3,
    TOP_MULTIPLYADD,
    TOP_LERP,
};

// The low four bits choose the source and the two flags above change it. Each result is a name, a
// constructor call or a parenthesised expression, so Op can append .a or multiply it without
// adding parentheses.
std::string Arg(uint8_t arg, unsigned stage, bool alpha)
{
    std::string v;
    switch (arg & 0xF) {
        case 0:
            v = "vD0";
            break;
        case 1:
            v = "cur";
            break;
        case 2:
            v = "t" + std::to_string(stage);
            break;
        case 3:
            v = "uTFactor";
            break;
        case 4:
            v = "vD1";
            break;
        case 5:
            v = "temp";
            break;
        case 6:
            v = "uStageConst[" + std::to_string(stage) + "]";
            break;
        default:
            v = "vec4(1.0)";
            break;
    }
    // Replication comes before the complement: 0x31 gives (vec4(1.0) - vec4(cur.a)), one minus the
    // current alpha in each component.
    if (arg & 0x20) // alpha replicate
        v = "vec4(" + v + ".a)";
    if (arg & 0x10) // complement
        v = "(vec4(1.0) - " + v + ")";
    (void)alpha;
    return v;
}

// The operation on arguments a0, a1, a2 (strings of vec4s).
std::string Op(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2,
               unsigned stage)
{
    std::string t = "t" + std::to_string(stage);
    switch (op) {
        case TOP_SELECTARG1:
        case TOP_PREMODULATE:
            return a1;
        case TOP_SELECTARG2:
            return a2;
        case TOP_MODULATE:
            return a1 + " * " + a2;
        case TOP_MODULATE2X:
            return "2.0 * " + a1 + " * " + a2;
        case TOP_MODULATE4X:
            return "4.0 * " + a1 + " * " + a2;
        case TOP_ADD:
            return a1 + " + " + a2;
        case TOP_ADDSIGNED:
            return a1 + " + " + a2 + " - vec4(0.5)";
        case TOP_ADDSIGNED2X:
            return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
        case TOP_SUBTRACT:
            return a1 + " - " + a2;
        case TOP_ADDSMOOTH:
            return a1 + " + " + a2 + " - " + a1 + " * " + a2;
        case TOP_BLENDDIFFUSEALPHA:
            // mix returns its second operand at weight 1, so argument 1 is passed second: full
            // alpha shows argument 1, zero alpha argument 2. The other blends follow the same
            // order.
            return "mix(" + a2 + ", " + a1 + ", vD0.a)";
        case TOP_BLENDTEXTUREALPHA:
            return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
        case TOP_BLENDFACTORALPHA:
            return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
        case TOP_BLENDTEXTUREALPHAPM:
            return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
        case TOP_BLENDCURRENTALPHA:
            return "mix(" + a2 + ", " + a1 + ", cur.a)";
        case TOP_MODULATEALPHA_ADDCOLOR:
            return a1 + " + " + a1 + ".a * " + a2;
        case TOP_MODULATECOLOR_ADDALPHA:
            return a1 + " * " + a2 + " + " + a1 + ".a";
        case TOP_MODULATEINVALPHA_ADDCOLOR:
            return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
        case TOP_MODULATEINVCOLOR_ADDALPHA:
            return "(vec4(1.0) - " + a1 + ") * " + a2 + " + " + a1 + ".a";
        case TOP_DOTPRODUCT3:
            // Maps the arguments from 0..1 to signed values around 0.5. For two colours of (1,
            // 0.5, 0.5) the dot product is 0.25, and times 4 that is 1 in each component.
            return "vec4(clamp(4.0 * dot((" + a1 + ").rgb - 0.5, (" + a2 +
                   ").rgb - 0.5), 0.0, 1.0))";
        case TOP_MULTIPLYADD:
            return a0 + " + " + a1 + " * " + a2;
        case TOP_LERP:
            return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        default:
            return "cur";
    }
}

// Whether the stage needs its lookup, through an argument or through an operation that reads the
// texture by itself. It may say yes for an argument the operation ignores, which costs a lookup
// but does not change the result.
bool UsesTexture(const StageKey::Stage& s)
{
    auto tex = [](uint8_t arg) { return (arg & 0xF) == 2; };
    if (s.colorOp == TOP_BLENDTEXTUREALPHA || s.colorOp == TOP_BLENDTEXTUREALPHAPM ||
        s.colorOp == TOP_BUMPENVMAP || s.colorOp == TOP_BUMPENVMAPLUMINANCE)
        return true;
    if (s.alphaOp == TOP_BLENDTEXTUREALPHA || s.alphaOp == TOP_BLENDTEXTUREALPHAPM)
        return true;
    return tex(s.colorArg0) || tex(s.colorArg1) || tex(s.colorArg2) ||
           (s.alphaOp != TOP_DISABLE && (tex(s.alphaArg0) || tex(s.alphaArg1) || tex(s.alphaArg2)));
}

} // namespace

std::string FsGenerate(const StageKey& key)
{
    std::string g = R"(#version 330 core
in vec4 vD0;
in vec4 vD1;
in vec4 vT[8];
in float vFog;
out vec4 fragColor;
uniform vec4 uTFactor;
uniform vec4 uFogColor;
uniform vec4 uFogParams; // start, end, density
uniform float uAlphaRef;
uniform vec4 uBump[8];
uniform vec4 uStageConst[8];
)";
    for (unsigned i = 0; i < key.stageCount; ++i) {
        const StageKey::Stage& s = key.stages[i];
        // The same condition guards the lookup below. The two have to stay equal, or main would
        // use a sampler that was never declared.
        if (s.texture && UsesTexture(s))
            g += std::string("uniform ") + (s.texture == 2 ? "samplerCube" : "sampler2D") + " s" +
                 std::to_string(i) + ";\n";
    }
    // cur starts as the diffuse colour, so with no active stage the fragment shows just that.
    g += "void main()\n{\n    vec4 cur = vD0, temp = vec4(0.0);\n    vec2 bump = vec2(0.0);\n";
    for (unsigned i = 0; i < key.stageCount; ++i) {
        const StageKey::Stage& s = key.stages[i];
        std::string n = std::to_string(i);
        std::string coord = "vT[" + std::to_string(s.texCoord & 7) + "]";
        g += "    // stage " + n + "\n";
        if (s.texture && UsesTexture(s)) {
            // 1 is a 2D texture and 2 a cube. Cube lookups take a direction, so neither the
            // projection nor the bump offset applies to them. textureProj divides by the last
            // component of its vec3: xy of (2, 4) with w 2 reads at (1, 2).
            if (s.texture == 2) {
                g += "    vec4 t" + n + " = texture(s" + n + ", " + coord + ".xyz);\n";
            } else if (s.projected) {
                g += "    vec4 t" + n + " = textureProj(s" + n + ", vec3(" + coord +
                     ".xy + bump, " + coord + ".w));\n";
            } else {
                g += "    vec4 t" + n + " = texture(s" + n + ", " + coord + ".xy + bump);\n";
            }
        } else {
            // Gives tN a value in each stage, so an argument naming the texture still compiles,
            // and reads as white.
            g += "    vec4 t" + n + " = vec4(1.0);\n";
        }
        // The order matters: this stage's lookup has used the offset left by the stage before, and
        // it is cleared so that it reaches no further. A bump stage then sets a new one for its
        // successor.
        g += "    bump = vec2(0.0);\n";
        if (s.colorOp == TOP_BUMPENVMAP || s.colorOp == TOP_BUMPENVMAPLUMINANCE) {
            // The next stage's coordinates move by this stage's du, dv
            // through the stage's matrix.
            g += "    bump = vec2(uBump[" + n + "].x * t" + n + ".r + uBump[" + n + "].z * t" + n +
                 ".g, uBump[" + n + "].y * t" + n + ".r + uBump[" + n + "].w * t" + n + ".g);\n";
            // A bump stage produces only the offset; cur and temp go on to the next stage
            // untouched.
            continue;
        }
        std::string c = Op(s.colorOp, Arg(s.colorArg0, i, false), Arg(s.colorArg1, i, false),
                           Arg(s.colorArg2, i, false), i);
        // A disabled alpha operation keeps the current alpha, also when the colour goes to temp.
        std::string a = s.alphaOp == TOP_DISABLE
                            ? "cur"
                            : Op(s.alphaOp, Arg(s.alphaArg0, i, true), Arg(s.alphaArg1, i, true),
                                 Arg(s.alphaArg2, i, true), i);
        std::string dest = s.resultArg == 5 ? "temp" : "cur";
        // Colour and alpha are both computed before the destination is written, so an alpha
        // operation that reads cur sees the value from before this stage. The braces let each
        // stage use the names rc and ra again.
        g += "    {\n        vec4 rc = " + c + ";\n        vec4 ra = " + a + ";\n        " + dest +
             " = clamp(vec4(rc.rgb, ra.a), 0.0, 1.0);\n    }\n";
    }
    // Added after the last stage and to the colour alone, so the alpha test in FsTail is not
    // affected by it.
    if (key.specular)
        g += "    cur.rgb = clamp(cur.rgb + vD1.rgb, 0.0, 1.0);\n";
    g += FsTail(key);
    return g;
}

// Returns the end of main including its closing brace, so the caller must leave main open, with
// cur in scope and the fog and alpha uniforms and vFog declared where the key uses them. The alpha
// test comes before fog, and fog leaves alpha alone.
std::string FsTail(const StageKey& key)
{
    std::string g;
    if (key.alphaFunc) {
        // Indexed by alphaFunc directly, so the key must hold 0 to 8. Entry 0 is never used, as 0
        // means no test.
        static const char* const s_cmp[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        std::string cmp = s_cmp[key.alphaFunc];
        // Compares in whole 8-bit steps, so uAlphaRef has to be on the 0 to 255 scale. An alpha of
        // 0.5 becomes floor(128.0), or 128, and passes ">=" against 128, while 0.498 becomes 127
        // and is discarded.
        g += "    float alpha8 = floor(cur.a * 255.0 + 0.5);\n";
        if (cmp == "false")
            g += "    discard;\n";
        else if (cmp != "true")
            g += "    if (!(alpha8 " + cmp + " uAlphaRef))\n        discard;\n";
    }
    // Each mode computes the share of the fragment's own colour: 1 is no fog and 0 only the fog
    // colour. The depth modes use the window depth; in the linear one, start 0.2, end 0.8 and
    // depth 0.5 give 0.3 / 0.6, or 0.5.
    switch (key.fog) {
        case 1:
            g += "    float fog = clamp(vFog, 0.0, 1.0);\n";
            break;
        case 2:
            g += "    float fog = clamp((uFogParams.y - gl_FragCoord.z) / (uFogParams.y - "
                 "uFogParams.x), 0.0, 1.0);\n";
            break;
        case 3:
            g += "    float fog = exp(-uFogParams.z * gl_FragCoord.z);\n";
            break;
        case 4:
            g += "    float fog = exp(-pow(uFogParams.z * gl_FragCoord.z, 2.0));\n";
            break;
        default:
            break;
    }
    if (key.fog)
        g += "    cur.rgb = mix(uFogColor.rgb, cur.rgb, fog);\n";
    g += "    fragColor = cur;\n}\n";
    return g;
}

} // namespace D3d9Gl
