/*
 * Decodes vertex shader token streams into instruction records, prints those records as assembly
 * text, and executes them on one vertex. Decode validates the tokens and builds the list that both
 * Disassemble and Run work from, so most malformed input is turned away before anything executes.
 * Run scans the list once to collect integer and boolean constants, labels and block ends, then
 * steps through it with a Runner holding the temporaries and address registers. The caller fills
 * the inputs and constants of the Machine beforehand and reads its outputs and written bits
 * afterwards. Failures travel as a false return with text in the error string.
 */
#include "tests/support/vshader/vshader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vshader {

namespace {

// One row of the opcode table. srcCount leaves out the destination, and is 0 for dcl, def, defi
// and defb because Decode unpacks their payload separately.
struct OpInfo
{
    uint32_t opcode;
    const char* name;
    unsigned srcCount;
};

// Searched linearly, so the order of rows is free. An opcode without a row is rejected by Decode.
// sgn and sincos list three sources because their extra operands are present in the tokens even
// though Run ignores them.
const OpInfo s_ops[] = {
    {0, "nop", 0},     {1, "mov", 1},     {2, "add", 2},     {3, "sub", 2},      {4, "mad", 3},
    {5, "mul", 2},     {6, "rcp", 1},     {7, "rsq", 1},     {8, "dp3", 2},      {9, "dp4", 2},
    {10, "min", 2},    {11, "max", 2},    {12, "slt", 2},    {13, "sge", 2},     {14, "exp", 1},
    {15, "log", 1},    {19, "frc", 1},    {20, "m4x4", 2},   {21, "m4x3", 2},    {22, "m3x4", 2},
    {23, "m3x3", 2},   {24, "m3x2", 2},   {31, "dcl", 0},    {81, "def", 0},     {16, "lit", 1},
    {17, "dst", 2},    {18, "lrp", 3},    {32, "pow", 2},    {33, "crs", 2},     {34, "sgn", 3},
    {35, "abs", 1},    {36, "nrm", 1},    {37, "sincos", 3}, {46, "mova", 1},    {25, "call", 1},
    {26, "callnz", 2}, {27, "loop", 2},   {28, "ret", 0},    {29, "endloop", 0}, {30, "label", 1},
    {38, "rep", 1},    {39, "endrep", 0}, {40, "if", 1},     {42, "else", 0},    {43, "endif", 0},
    {47, "defb", 0},   {48, "defi", 0},   {78, "expp", 1},   {79, "logp", 1},
};

// Flow instructions carry no destination: Decode puts all their operands in src, so a label or
// loop register is found there and not in dst.
bool IsFlow(uint32_t opcode)
{
    return (opcode >= 25 && opcode <= 30) || (opcode >= 38 && opcode <= 43);
}

// Returns null for an unlisted opcode, which Decode turns into an error. Disassemble uses the
// result unchecked and therefore needs instructions with listed opcodes.
const OpInfo* FindOp(uint32_t opcode)
{
    for (const OpInfo& op : s_ops)
        if (op.opcode == opcode)
            return &op;
    return nullptr;
}

// Serves destinations and sources alike. The write mask and the swizzle share bits from 16 up, so
// both are extracted and the caller uses the one that fits the operand's role.
Param DecodeParam(uint32_t token)
{
    Param p;
    // The register type is split: its low three bits sit at 28 to 30 and its high two at 11 and
    // 12. For 0xA0E41003 that gives 2 | 16 = 18, a label, with number 3.
    p.type = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    p.number = token & 0x7FF;
    p.mask = (token >> 16) & 0xF;
    // Two bits per slot, lowest slot first, so 0xE4 is the identity xyzw and 0x1B is wzyx.
    p.swizzle = uint8_t(token >> 16);
    p.modifier = (token >> 24) & 0xF;
    // Covers the plain negate alone. Modifier 12, negated absolute value, leaves this false, so
    // Read and SrcText test for it separately.
    p.negate = p.modifier == 1;
    p.relative = token & 0x2000;
    return p;
}

std::string RegName(const Param& p)
{
    char text[32];
    static const char* const s_rast[] = {"oPos", "oFog", "oPts"};
    switch (p.type) {
        case 0:
            snprintf(text, sizeof text, "r%u", p.number);
            break;
        case 1:
            snprintf(text, sizeof text, "v%u", p.number);
            break;
        case 2:
            if (p.relative)
                snprintf(text, sizeof text, "c[a0.x + %u]", p.number);
            else
                snprintf(text, sizeof text, "c%u", p.number);
            break;
        case 3:
            snprintf(text, sizeof text, "a%u", p.number);
            break;
        case 4:
            // The bound keeps the name lookup inside its three entries; higher numbers print as a
            // placeholder.
            snprintf(text, sizeof text, "%s", p.number < 3 ? s_rast[p.number] : "o?");
            break;
        case 5:
            snprintf(text, sizeof text, "oD%u", p.number);
            break;
        case 6:
            snprintf(text, sizeof text, "oT%u", p.number);
            break;
        case 7:
            snprintf(text, sizeof text, "i%u", p.number);
            break;
        case 14:
            snprintf(text, sizeof text, "b%u", p.number);
            break;
        case 15:
            snprintf(text, sizeof text, "aL");
            break;
        case 18:
            snprintf(text, sizeof text, "l%u", p.number);
            break;
        default:
            snprintf(text, sizeof text, "?%u_%u", p.type, p.number);
            break;
    }
    return text;
}

std::string DstText(const Param& p)
{
    std::string s = RegName(p);
    // A full mask is left out of the text. Mask 0x5 has bits 0 and 2 set and prints as ".xz".
    if (p.mask != 0xF) {
        s += '.';
        for (unsigned i = 0; i < 4; ++i)
            if (p.mask & (1u << i))
                s += "xyzw"[i];
    }
    return s;
}

std::string SrcText(const Param& p)
{
    std::string s = p.negate || p.modifier == 12 ? "-" : "";
    s += RegName(p);
    if (p.modifier == 11 || p.modifier == 12)
        s += "_abs";
    // The identity swizzle is left out, and four equal letters shrink to one: 0xFF prints as ".w",
    // 0x1B as ".wzyx".
    if (p.swizzle != 0xE4) {
        char c[4];
        for (unsigned i = 0; i < 4; ++i)
            c[i] = "xyzw"[(p.swizzle >> (2 * i)) & 3];
        s += '.';
        if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3])
            s += c[0];
        else
            s.append(c, 4);
    }
    return s;
}

std::string FloatText(float f)
{
    char text[32];
    // %g drops trailing zeros, so 1.0 prints as "1", and keeps six significant digits, so the text
    // may not give back the exact float.
    snprintf(text, sizeof text, "%g", double(f));
    return text;
}

const char* UsageName(uint32_t usage)
{
    switch (usage) {
        case 0:
            return "position";
        case 1:
            return "blendweight";
        case 2:
            return "blendindices";
        case 3:
            return "normal";
        case 5:
            return "texcoord";
        case 6:
            return "tangent";
        case 7:
            return "binormal";
        case 10:
            return "color";
        default:
            return "usage?";
    }
}

} // namespace

// On failure, out keeps the instructions decoded before the bad one, so callers must check the
// result before using it.
bool Decode(const uint32_t* tokens, size_t count, std::vector<Instr>* out, std::string* error)
{
    out->clear();
    // The count is tested first so that an empty program never reads tokens[0].
    if (!count || (tokens[0] != 0xFFFE0101 && tokens[0] != 0xFFFE0200)) {
        *error = "not a vs_1_1 or vs_2_0 program";
        return false;
    }
    bool v2 = tokens[0] == 0xFFFE0200;
    size_t i = 1;
    while (i < count) {
        uint32_t opcode = tokens[i];
        // The whole token is compared, and whatever follows the end token is ignored.
        if (opcode == 0x0000FFFF)
            return true;
        const OpInfo* op = FindOp(opcode & 0xFFFF);
        // A 1.1 program may use table entries 0 to 15, 19 to 24, 31, 78, 79 and 81. The remaining
        // entries pass under the 2.0 version token alone.
        if (!op ||
            (!v2 && op->opcode >= 16 && op->opcode != 19 && op->opcode != 31 && op->opcode != 81 &&
             !(op->opcode >= 20 && op->opcode <= 24) && op->opcode != 78 && op->opcode != 79)) {
            *error = "unknown opcode " + std::to_string(opcode) + " at token " + std::to_string(i);
            return false;
        }
        Instr in;
        in.opcode = op->opcode;
        // Length in tokens including the opcode token: dcl has a usage token and a register, def a
        // register and four floats, the others a destination plus their sources. mad is thus 2 + 3
        // = 5.
        size_t need = op->opcode == 31 ? 3 : op->opcode == 81 ? 6 : 2 + op->srcCount;
        if (op->opcode == 0)
            need = 1;
        // 2.0 stores the operand token count in bits 24 to 27, which replaces the table's figure
        // because relative addressing adds tokens. An add of 0x03000002 gives 1 + 3 = 4.
        if (v2)
            need = 1 + ((opcode >> 24) & 0xF);
        // Must come before the operands are unpacked. A three-token mov at index 2 of a four-token
        // program gives 5 > 4 and fails here.
        if (i + need > count) {
            *error = "truncated instruction at token " + std::to_string(i);
            return false;
        }
        if (op->opcode == 31) {
            // The usage is in the low five bits and its index in bits 16 to 19: 0x80010005 is
            // usage 5, index 1, printed as dcl_texcoord1.
            in.usage = tokens[i + 1] & 0x1F;
            in.usageIndex = (tokens[i + 1] >> 16) & 0xF;
            in.dst = DecodeParam(tokens[i + 2]);
        } else if (op->opcode == 81) {
            in.dst = DecodeParam(tokens[i + 1]);
            // The tokens hold raw float bit patterns, so they are copied as bytes and not
            // converted as integers.
            memcpy(in.values, tokens + i + 2, sizeof in.values);
        } else if (op->opcode == 48 || op->opcode == 47) {
            in.dst = DecodeParam(tokens[i + 1]);
            memcpy(in.ints, tokens + i + 2, sizeof(int32_t) * (op->opcode == 48 ? 4 : 1));
        } else if (op->opcode != 0) {
            size_t k = 1;
            if (!IsFlow(op->opcode))
                in.dst = DecodeParam(tokens[i + k++]);
            while (k < need) {
                Param p = DecodeParam(tokens[i + k++]);
                // In 2.0 a relative source is followed by a token naming the address register. It
                // is consumed here so that it does not count as an operand. In 1.1 there is no
                // such token and the defaults of Param stand, meaning a0.x.
                if (p.relative && v2 && k < need) {
                    Param r = DecodeParam(tokens[i + k++]);
                    p.relType = r.type;
                    p.relComp = r.swizzle & 3;
                }
                in.src.push_back(p);
            }
            // The 2.0 length comes from the token itself and may disagree with the table. Run
            // indexes src by opcode without checking its size, so it depends on this test.
            if (in.src.size() != op->srcCount) {
                *error = "wrong operand count at token " + std::to_string(i);
                return false;
            }
        }
        // Register tokens have bit 31 set. The constant-defining instructions are exempt because
        // their payload is plain data: 1.0f is 0x3F800000, with that bit clear.
        for (size_t k = 1; k < need; ++k)
            if (op->opcode != 81 && op->opcode != 48 && op->opcode != 47 &&
                !(tokens[i + k] & 0x80000000)) {
                *error = "parameter token without its top bit at " + std::to_string(i + k);
                return false;
            }
        out->push_back(in);
        i += need;
    }
    *error = "no end token";
    // Reached when the instructions fill the token array exactly and no end token was met.
    return false;
}

std::string Disassemble(const std::vector<Instr>& program)
{
    std::string s = "vs_1_1\n";
    for (const Instr& in : program) {
        const OpInfo* op = FindOp(in.opcode);
        if (in.opcode == 31) {
            s += "dcl_";
            s += UsageName(in.usage);
            // Index 0 is implied, so the first texcoord prints as dcl_texcoord and the next as
            // dcl_texcoord1.
            if (in.usageIndex)
                s += std::to_string(in.usageIndex);
            s += " " + DstText(in.dst) + "\n";
            continue;
        }
        if (in.opcode == 81) {
            s += "def " + DstText(in.dst);
            for (float f : in.values)
                s += ", " + FloatText(f);
            s += "\n";
            continue;
        }
        s += op->name;
        if (in.opcode == 48 || in.opcode == 47) {
            s += " " + DstText(in.dst);
            for (int k = 0; k < (in.opcode == 48 ? 4 : 1); ++k)
                s += ", " + std::to_string(in.ints[k]);
        } else if (IsFlow(in.opcode)) {
            for (size_t k = 0; k < in.src.size(); ++k)
                s += (k ? ", " : " ") + SrcText(in.src[k]);
        } else if (in.opcode) {
            // A nop falls past this branch and prints its bare name, having no operands.
            s += " " + DstText(in.dst);
            for (const Param& p : in.src)
                s += ", " + SrcText(p);
        }
        s += "\n";
    }
    return s;
}

std::string Disassemble(const std::vector<uint32_t>& tokens)
{
    std::vector<Instr> program;
    std::string error;
    // A decoding failure becomes the returned text, prefixed with "error: ", so a caller comparing
    // strings sees the reason directly.
    if (!Decode(tokens.data(), tokens.size(), &program, &error))
        return "error: " + error;
    return Disassemble(program);
}

namespace {

// Register state of one run that is not part of Machine, with checked access to all registers. Run
// initialises it by position, so adding or reordering a field means changing that initialiser too.
struct Runner
{
    Machine* m;
    float r[12][4] = {};
    uint32_t rValid[12] = {}; // written components per temporary
    int a0[4] = {};
    // One flag for the whole register: a write to a0 sets it whatever the mask.
    bool a0Valid = false;
    int aL = 0;
    // True while a loop is active; a rep on its own does not set it.
    bool aLValid = false;
    std::string* error;

    // Range-checks the register, then applies swizzle, absolute value and negation in that order.
    // It does not check that a temporary was written; Run calls CheckTemp first for that.
    bool Read(const Param& p, float out[4])
    {
        const float* reg = nullptr;
        switch (p.type) {
            case 0:
                if (p.number >= 12)
                    return Fail("temporary out of range");
                reg = r[p.number];
                break;
            case 1:
                if (p.number >= 16)
                    return Fail("input out of range");
                reg = m->v[p.number];
                break;
            case 2: {
                int index = int(p.number);
                if (p.relative && p.relType == 15) {
                    if (!aLValid)
                        return Fail("aL read outside a loop");
                    index += aL;
                } else if (p.relative) {
                    if (!a0Valid)
                        return Fail("a0 read before it was written");
                    index += a0[p.relComp & 3];
                }
                // Tested after the offset is added, since the sum is what addresses the file: c250
                // with an offset of 10 gives 260 and fails, as does c2 with an offset of -3.
                if (index < 0 || index >= 256)
                    return Fail("constant address " + std::to_string(index) + " outside the file");
                reg = m->c[index];
                break;
            }
            default:
                return Fail("unreadable register type " + std::to_string(p.type));
        }
        for (unsigned i = 0; i < 4; ++i) {
            unsigned comp = (p.swizzle >> (2 * i)) & 3;
            out[i] = reg[comp];
            // Absolute value precedes negation, so modifier 12 yields -|x| for either sign of x.
            if (p.modifier == 11 || p.modifier == 12)
                out[i] = std::fabs(out[i]);
            if (p.negate || p.modifier == 12)
                out[i] = -out[i];
        }
        return true;
    }

    // Components of a temporary that an instruction reads: the mask of
    // swizzle slots it uses, checked against the written ones.
    bool CheckTemp(const Param& p, unsigned slots)
    {
        // Inputs and constants start out filled, so tracking of written components applies to
        // temporaries alone.
        if (p.type != 0)
            return true;
        for (unsigned i = 0; i < 4; ++i) {
            if (!(slots & (1u << i)))
                continue;
            // The slot is mapped through the swizzle before the test. After a write to r0.xy the
            // valid bits are 0x3, so reading r0.z in any used slot looks for bit 0x4 and fails.
            unsigned comp = (p.swizzle >> (2 * i)) & 3;
            if (!(rValid[p.number] & (1u << comp)))
                return Fail("r" + std::to_string(p.number) + "." + "xyzw"[comp] +
                            " read before it was written");
        }
        return true;
    }

    // Returns false so that a caller can store the message and leave in one statement.
    bool Fail(const std::string& text)
    {
        *error = text;
        return false;
    }

    // Stores the masked components and records which outputs were touched. round is set for mova
    // and affects the address register alone.
    bool Write(const Param& d, const float value[4], bool round = false)
    {
        float* reg;
        uint32_t bit = 0;
        switch (d.type) {
            case 0:
                reg = r[d.number];
                // Validity accumulates by component, so a temporary can be built up over several
                // partial writes.
                rValid[d.number] |= d.mask;
                break;
            case 3:
                // mov a0.x floors its source, as vs_1_1 hardware does;
                // vs_2_0's mova rounds each component to the nearest.
                if (!round) {
                    // Flooring differs from truncation below zero: -0.5 becomes -1, not 0.
                    a0[0] = int(std::floor(value[0]));
                } else {
                    for (unsigned i = 0; i < 4; ++i)
                        if (d.mask & (1u << i))
                            a0[i] = int(std::floor(value[i] + 0.5f));
                }
                a0Valid = true;
                return true;
            case 4:
                // Accepted but dropped: Machine has no field for it, and no written bit is set.
                if (d.number == 2) // point size
                    return true;
                if (d.number > 1)
                    return Fail("unsupported rasteriser output");
                reg = d.number ? m->oFog : m->oPos;
                bit = d.number ? 2 : 1;
                break;
            case 5:
                if (d.number > 1)
                    return Fail("colour output out of range");
                reg = m->oD[d.number];
                // oD0 sets bit 4 and oD1 sets bit 8; the texture outputs follow from 16 up, so oT7
                // sets 2048.
                bit = 4u << d.number;
                break;
            case 6:
                if (d.number > 7)
                    return Fail("texture output out of range");
                reg = m->oT[d.number];
                bit = 16u << d.number;
                break;
            default:
                return Fail("unwritable register type " + std::to_string(d.type));
        }
        for (unsigned i = 0; i < 4; ++i)
            if (d.mask & (1u << i))
                reg[i] = value[i];
        // bit is still 0 for a temporary, which leaves the output mask unchanged.
        m->written |= bit;
        return true;
    }
};

float Dot(const float* a, const float* b, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

} // namespace

// Works in two passes, because a call or a skipped block needs positions that lie further on. The
// written mask is added to and never cleared here, so pass a fresh Machine if it should describe
// this run alone.
bool Run(const std::vector<Instr>& program, Machine* m, std::string* error)
{
    Runner run{m, {}, {}, {}, false, 0, false, error};
    // Integer and boolean constants, and the matching ends of blocks.
    int32_t ints[16][4] = {};
    bool bools[16] = {};
    // match is indexed by instruction position: a block start maps to its else or its end, an else
    // to its endif, and an end back to what it closed. open is the stack of blocks still unclosed
    // during the scan.
    std::vector<size_t> match(program.size(), 0), open;
    // SIZE_MAX marks a label that was not defined, which a call reports as an error.
    std::vector<size_t> labels(16, SIZE_MAX);
    for (size_t pc = 0; pc < program.size(); ++pc) {
        const Instr& in = program[pc];
        if (in.opcode == 48 && in.dst.number < 16)
            memcpy(ints[in.dst.number], in.ints, sizeof ints[0]);
        if (in.opcode == 47 && in.dst.number < 16)
            bools[in.dst.number] = in.ints[0] != 0;
        if (in.opcode == 30 && !in.src.empty() && in.src[0].number < 16)
            labels[in.src[0].number] = pc;
        if (in.opcode == 27 || in.opcode == 38 || in.opcode == 40) {
            open.push_back(pc);
        } else if (in.opcode == 42) {
            if (open.empty())
                return run.Fail("else without if");
            // With if at 2, else at 5 and endif at 9, this sets match[2] = 5, and the endif later
            // sets match[5] = 9. A false condition thus lands on the else and a finished then-part
            // on the endif.
            match[open.back()] = pc;
            open.back() = pc; // endif matches the else
        } else if (in.opcode == 29 || in.opcode == 39 || in.opcode == 43) {
            if (open.empty())
                return run.Fail("block end without its start");
            match[open.back()] = pc;
            match[pc] = open.back();
            open.pop_back();
        }
    }
    if (!open.empty())
        return run.Fail("block not closed");
    // One active loop or rep. start is the position of the opening instruction, and aL is this
    // level's own counter, kept so that it can be restored when an inner loop ends.
    struct Loop
    {
        size_t start;
        int remaining, step, aL;
        bool isLoop;
    };
    std::vector<Loop> loops;
    std::vector<size_t> calls;
    // Counts executed instructions, declarations included, so that recursion or deeply nested
    // loops end in an error and not a hang.
    unsigned steps = 0;
    // The increment also runs after a jump, so the branches below set pc to an instruction already
    // dealt with and execution resumes at the one after it.
    for (size_t pc = 0; pc < program.size(); ++pc) {
        const Instr& in = program[pc];
        if (++steps > 100000)
            return run.Fail("runs too long");
        if (in.opcode == 31 || in.opcode == 0 || in.opcode == 48 || in.opcode == 47)
            continue;
        if (in.opcode == 81) {
            // def takes effect when execution reaches it and overwrites whatever the caller placed
            // in that constant.
            memcpy(m->c[in.dst.number], in.values, sizeof in.values);
            continue;
        }
        if (IsFlow(in.opcode)) {
            switch (in.opcode) {
                case 27:
                case 38: {
                    // loop names aL first and its integer register second, whereas rep has the
                    // integer register alone.
                    const int32_t* i = ints[in.src[in.opcode == 27 ? 1 : 0].number & 15];
                    int count = std::min(std::max(i[0], 0), 255);
                    // A count of zero jumps to the block's end, and the increment then steps past
                    // it. The end must not execute, as no Loop was pushed for it to pop.
                    if (!count) {
                        pc = match[pc];
                        break;
                    }
                    // The integer register holds count, start and step. With {3, 5, 2} the body
                    // runs three times with aL at 5, 7 and 9.
                    loops.push_back({pc, count, i[2], i[1], in.opcode == 27});
                    if (in.opcode == 27) {
                        run.aL = i[1];
                        run.aLValid = true;
                    }
                    break;
                }
                case 29:
                case 39: {
                    Loop& l = loops.back();
                    // The body has already run once on arrival here, so decrementing before the
                    // test gives exactly count passes.
                    if (--l.remaining > 0) {
                        l.aL += l.step;
                        // A rep inside a loop must leave the enclosing loop's aL alone, so its own
                        // counter is not published.
                        if (l.isLoop)
                            run.aL = l.aL;
                        pc = l.start;
                    } else {
                        loops.pop_back();
                        // aL becomes unreadable unless an enclosing loop remains. The search runs
                        // from the innermost level outward and passes over reps, which have no aL
                        // to restore.
                        run.aLValid = false;
                        for (auto it = loops.rbegin(); it != loops.rend(); ++it)
                            if (it->isLoop) {
                                run.aL = it->aL;
                                run.aLValid = true;
                                break;
                            }
                    }
                    break;
                }
                case 40:
                    // A boolean without a defb is false, so its then-part is skipped.
                    if (!bools[in.src[0].number & 15])
                        pc = match[pc]; // the else (run what follows) or the endif
                    break;
                case 42:
                    pc = match[pc]; // the then-part ran: skip to the endif
                    break;
                case 25:
                case 26:
                    // callnz carries its condition as second operand; call goes ahead
                    // unconditionally.
                    if (in.opcode == 25 || bools[in.src[1].number & 15]) {
                        size_t at = labels[in.src[0].number & 15];
                        if (at == SIZE_MAX)
                            return run.Fail("call of a missing label");
                        // The position of the call itself is saved; after ret restores it, the
                        // loop increment moves on to the next instruction.
                        calls.push_back(pc);
                        pc = at;
                    }
                    break;
                case 28:
                    if (calls.empty())
                        return true; // the main program's end
                    pc = calls.back();
                    calls.pop_back();
                    break;
                default:
                    break;
            }
            continue;
        }
        float s[3][4] = {};
        unsigned rows = 0, width = 0;
        bool matrix = in.opcode >= 20 && in.opcode <= 24;
        if (matrix) {
            // Each pair is the length of the dot product and the number of rows: m4x3, opcode 21,
            // takes entry 1 and makes three four-component products.
            static const unsigned s_dims[5][2] = {{4, 4}, {4, 3}, {3, 4}, {3, 3}, {3, 2}};
            width = s_dims[in.opcode - 20][0];
            rows = s_dims[in.opcode - 20][1];
        }
        for (size_t k = 0; k < in.src.size(); ++k) {
            // Component-wise instructions read the slots they write.
            unsigned slots = in.dst.mask;
            if (in.opcode == 8 || (matrix && k == 0 && width == 3))
                slots = 0x7;
            else if (in.opcode == 9 || matrix)
                slots = 0xF;
            else if (in.opcode == 6 || in.opcode == 7 || in.opcode == 14 || in.opcode == 15 ||
                     in.opcode == 32 || in.opcode == 37 || in.opcode == 78 || in.opcode == 79)
                slots = 0x8; // scalar instructions read one replicated component
            else if (in.opcode == 33 || in.opcode == 36)
                slots = 0x7;
            else if (in.opcode == 16)
                slots = 0xB;
            else if (in.opcode == 17)
                slots = k == 0 ? 0x6 : 0xA;
            // Stopping before the check matters, since a program may pass temporaries here that it
            // never wrote.
            if ((in.opcode == 34 || in.opcode == 37) && k > 0)
                break; // scratch registers and constants of the emulation
            if (!run.CheckTemp(in.src[k], slots))
                return false;
            // A matrix operand spans several registers, so it is read row by row in the default
            // case below.
            if (!matrix || k == 0)
                if (!run.Read(in.src[k], s[k]))
                    return false;
        }
        float d[4] = {};
        switch (in.opcode) {
            case 1:
                memcpy(d, s[0], sizeof d);
                break;
            case 2:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = s[0][i] + s[1][i];
                break;
            case 3:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = s[0][i] - s[1][i];
                break;
            case 4:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = s[0][i] * s[1][i] + s[2][i];
                break;
            case 5:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = s[0][i] * s[1][i];
                break;
            case 6:
            case 7: {
                // Scalar operations take the w slot, which equals the others under a replicated
                // swizzle. Zero gives infinity for both, and rsq ignores the sign, so -4 gives
                // 0.5.
                float x = s[0][3];
                float v = in.opcode == 6 ? (x == 0 ? INFINITY : 1.0f / x)
                                         : (x == 0 ? INFINITY : 1.0f / std::sqrt(std::fabs(x)));
                for (float& c : d)
                    c = v;
                break;
            }
            case 8:
            case 9: {
                float v = Dot(s[0], s[1], in.opcode == 8 ? 3 : 4);
                for (float& c : d)
                    c = v;
                break;
            }
            case 10:
            case 11:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] =
                        in.opcode == 10 ? std::fmin(s[0][i], s[1][i]) : std::fmax(s[0][i], s[1][i]);
                break;
            case 12:
            case 13:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = (in.opcode == 12 ? s[0][i] < s[1][i] : s[0][i] >= s[1][i]) ? 1.0f : 0.0f;
                break;
            case 19:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = s[0][i] - std::floor(s[0][i]);
                break;
            case 14:
            case 15:
            case 79: {
                // The logarithm ignores the sign, so -8 gives 3, and zero gives negative infinity.
                // logp is computed at the same precision as log.
                float x = s[0][3];
                float v = in.opcode == 14 ? std::exp2(x)
                          : x == 0        ? -INFINITY
                                          : std::log2(std::fabs(x));
                for (float& c : d)
                    c = v;
                break;
            }
            case 78:
                // Unlike exp, this fills the components differently: for 2.5 they are 4, 0.5,
                // about 5.657 and 1.
                d[0] = std::exp2(std::floor(s[0][3]));
                d[1] = s[0][3] - std::floor(s[0][3]);
                d[2] = std::exp2(s[0][3]);
                d[3] = 1.0f;
                break;
            case 16:
                d[0] = 1.0f;
                // A source with x = 0.5, y = 0.5 and w = 2 gives (1, 0.5, 0.25, 1). With x at or
                // below zero both middle components are 0, and the power is not evaluated.
                d[1] = s[0][0] > 0 ? s[0][0] : 0.0f;
                d[2] = s[0][0] > 0 && s[0][1] > 0
                           ? std::pow(s[0][1], std::clamp(s[0][3], -127.9961f, 127.9961f))
                           : 0.0f;
                d[3] = 1.0f;
                break;
            case 17:
                // Builds a distance vector from (_, d*d, d*d, _) and (_, 1/d, _, 1/d). For d = 2
                // that is (1, 2, 4, 0.5).
                d[0] = 1.0f;
                d[1] = s[0][1] * s[1][1];
                d[2] = s[0][2];
                d[3] = s[1][3];
                break;
            case 18:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = s[0][i] * s[1][i] + (1.0f - s[0][i]) * s[2][i];
                break;
            case 32: {
                float x = std::fabs(s[0][3]);
                // The base loses its sign. A zero base takes negative infinity as its logarithm,
                // so a positive exponent gives 0.
                float v = std::exp2(s[1][3] * (x == 0 ? -INFINITY : std::log2(x)));
                for (float& c : d)
                    c = v;
                break;
            }
            case 33:
                d[0] = s[0][1] * s[1][2] - s[0][2] * s[1][1];
                d[1] = s[0][2] * s[1][0] - s[0][0] * s[1][2];
                d[2] = s[0][0] * s[1][1] - s[0][1] * s[1][0];
                break;
            case 34:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = s[0][i] > 0 ? 1.0f : s[0][i] < 0 ? -1.0f : 0.0f;
                break;
            case 35:
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = std::fabs(s[0][i]);
                break;
            case 36: {
                // The length comes from xyz but w is scaled too: (3, 0, 4, 10) becomes (0.6, 0,
                // 0.8, 2). A zero length gives zeros and avoids the division.
                float l = Dot(s[0], s[0], 3);
                for (unsigned i = 0; i < 4; ++i)
                    d[i] = l == 0 ? 0.0f : s[0][i] / std::sqrt(l);
                break;
            }
            case 37:
                d[0] = std::cos(s[0][3]);
                d[1] = std::sin(s[0][3]);
                break;
            case 46:
                memcpy(d, s[0], sizeof d);
                break;
            default:
                if (!matrix)
                    return run.Fail("unsupported opcode " + std::to_string(in.opcode));
                for (unsigned row = 0; row < rows; ++row) {
                    Param p = in.src[1];
                    // Rows are consecutive registers, so m4x3 with c4 reads c4, c5 and c6; a
                    // relative offset is added to each by Read. Components of d beyond the last
                    // row stay 0.
                    p.number += row;
                    float mrow[4];
                    if (!run.Read(p, mrow))
                        return false;
                    d[row] = Dot(s[0], mrow, width);
                }
                break;
        }
        // The result is complete in d before it is stored, so an instruction may use one temporary
        // as both source and destination.
        if (!run.Write(in.dst, d, in.opcode == 46))
            return false;
    }
    // Running past the last instruction ends the program successfully, just as a ret outside a
    // call does.
    return true;
}

} // namespace vshader
