#include "tests/support/vshader/vshader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vshader {

namespace {

struct OpInfo
{
    uint32_t opcode;
    const char* name;
    unsigned srcCount;
};

const OpInfo s_ops[] = {
    {0, "nop", 0},   {1, "mov", 1},   {2, "add", 2},   {3, "sub", 2},   {4, "mad", 3},
    {5, "mul", 2},   {6, "rcp", 1},   {7, "rsq", 1},   {8, "dp3", 2},   {9, "dp4", 2},
    {10, "min", 2},  {11, "max", 2},  {12, "slt", 2},  {13, "sge", 2},  {14, "exp", 1},
    {15, "log", 1},  {19, "frc", 1},  {20, "m4x4", 2}, {21, "m4x3", 2}, {22, "m3x4", 2},
    {23, "m3x3", 2}, {24, "m3x2", 2}, {31, "dcl", 0},  {81, "def", 0},
};

const OpInfo* FindOp(uint32_t opcode)
{
    for (const OpInfo& op : s_ops)
        if (op.opcode == opcode)
            return &op;
    return nullptr;
}

Param DecodeParam(uint32_t token)
{
    Param p;
    p.type = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    p.number = token & 0x7FF;
    p.mask = (token >> 16) & 0xF;
    p.swizzle = uint8_t(token >> 16);
    p.negate = ((token >> 24) & 0xF) == 1;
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
            snprintf(text, sizeof text, "%s", p.number < 3 ? s_rast[p.number] : "o?");
            break;
        case 5:
            snprintf(text, sizeof text, "oD%u", p.number);
            break;
        case 6:
            snprintf(text, sizeof text, "oT%u", p.number);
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
    std::string s = p.negate ? "-" : "";
    s += RegName(p);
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

bool Decode(const uint32_t* tokens, size_t count, std::vector<Instr>* out, std::string* error)
{
    out->clear();
    if (!count || tokens[0] != 0xFFFE0101) {
        *error = "not a vs_1_1 program";
        return false;
    }
    size_t i = 1;
    while (i < count) {
        uint32_t opcode = tokens[i];
        if (opcode == 0x0000FFFF)
            return true;
        const OpInfo* op = FindOp(opcode & 0xFFFF);
        if (!op) {
            *error = "unknown opcode " + std::to_string(opcode) + " at token " + std::to_string(i);
            return false;
        }
        Instr in;
        in.opcode = op->opcode;
        size_t need = op->opcode == 31 ? 3 : op->opcode == 81 ? 6 : 2 + op->srcCount;
        if (op->opcode == 0)
            need = 1;
        if (i + need > count) {
            *error = "truncated instruction at token " + std::to_string(i);
            return false;
        }
        if (op->opcode == 31) {
            in.usage = tokens[i + 1] & 0x1F;
            in.usageIndex = (tokens[i + 1] >> 16) & 0xF;
            in.dst = DecodeParam(tokens[i + 2]);
        } else if (op->opcode == 81) {
            in.dst = DecodeParam(tokens[i + 1]);
            memcpy(in.values, tokens + i + 2, sizeof in.values);
        } else if (op->opcode != 0) {
            in.dst = DecodeParam(tokens[i + 1]);
            for (unsigned s = 0; s < op->srcCount; ++s)
                in.src.push_back(DecodeParam(tokens[i + 2 + s]));
        }
        for (size_t k = 1; k < need; ++k)
            if (op->opcode != 81 && !(tokens[i + k] & 0x80000000)) {
                *error = "parameter token without its top bit at " + std::to_string(i + k);
                return false;
            }
        out->push_back(in);
        i += need;
    }
    *error = "no end token";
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
        if (in.opcode) {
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
    if (!Decode(tokens.data(), tokens.size(), &program, &error))
        return "error: " + error;
    return Disassemble(program);
}

namespace {

struct Runner
{
    Machine* m;
    float r[12][4] = {};
    uint32_t rValid[12] = {}; // written components per temporary
    int a0 = 0;
    bool a0Valid = false;
    std::string* error;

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
                if (p.relative) {
                    if (!a0Valid)
                        return Fail("a0 read before it was written");
                    index += a0;
                }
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
            if (p.negate)
                out[i] = -out[i];
        }
        return true;
    }

    // Components of a temporary that an instruction reads: the mask of
    // swizzle slots it uses, checked against the written ones.
    bool CheckTemp(const Param& p, unsigned slots)
    {
        if (p.type != 0)
            return true;
        for (unsigned i = 0; i < 4; ++i) {
            if (!(slots & (1u << i)))
                continue;
            unsigned comp = (p.swizzle >> (2 * i)) & 3;
            if (!(rValid[p.number] & (1u << comp)))
                return Fail("r" + std::to_string(p.number) + "." + "xyzw"[comp] +
                            " read before it was written");
        }
        return true;
    }

    bool Fail(const std::string& text)
    {
        *error = text;
        return false;
    }

    bool Write(const Param& d, const float value[4])
    {
        float* reg;
        uint32_t bit = 0;
        switch (d.type) {
            case 0:
                reg = r[d.number];
                rValid[d.number] |= d.mask;
                break;
            case 3:
                // mov a0.x floors its source, as vs_1_1 hardware does.
                a0 = int(std::floor(value[0]));
                a0Valid = true;
                return true;
            case 4:
                if (d.number > 1)
                    return Fail("unsupported rasteriser output");
                reg = d.number ? m->oFog : m->oPos;
                bit = d.number ? 2 : 1;
                break;
            case 5:
                if (d.number > 1)
                    return Fail("colour output out of range");
                reg = m->oD[d.number];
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

bool Run(const std::vector<Instr>& program, Machine* m, std::string* error)
{
    Runner run{m, {}, {}, 0, false, error};
    for (const Instr& in : program) {
        if (in.opcode == 31 || in.opcode == 0)
            continue;
        if (in.opcode == 81) {
            memcpy(m->c[in.dst.number], in.values, sizeof in.values);
            continue;
        }
        float s[3][4] = {};
        unsigned rows = 0, width = 0;
        bool matrix = in.opcode >= 20 && in.opcode <= 24;
        if (matrix) {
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
            else if (in.opcode == 6 || in.opcode == 7)
                slots = 0x8; // rcp/rsq read one replicated component
            if (!run.CheckTemp(in.src[k], slots))
                return false;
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
            default:
                if (!matrix)
                    return run.Fail("unsupported opcode " + std::to_string(in.opcode));
                for (unsigned row = 0; row < rows; ++row) {
                    Param p = in.src[1];
                    p.number += row;
                    float mrow[4];
                    if (!run.Read(p, mrow))
                        return false;
                    d[row] = Dot(s[0], mrow, width);
                }
                break;
        }
        if (!run.Write(in.dst, d))
            return false;
    }
    return true;
}

} // namespace vshader
