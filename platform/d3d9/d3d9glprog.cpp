// GLSL for the OpenGL Direct3D 9 layer: vs_1_1 token programs translated
// with Direct3D's conventions, the fixed vertex programs, and the fragment
// programs that stand for the texture-stage pipeline.
//
// Every vertex program ends the same way: the clip-space position of
// Direct3D (depth 0..w, y up, pixel centres on integers) becomes GL's
// (depth -w..w, y flipped so that row 0 of every target is its top row,
// pixel centres half a pixel further), and the outputs go to vD0, vD1,
// vT[8] and vFog, which every fragment program reads.
#include <cstdio>
#include <cstring>

#include "platform/d3d9/d3d9glint.h"

namespace D3d9Gl {

namespace {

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

struct Param
{
    uint32_t type = 0, number = 0, mask = 0xF;
    uint8_t swizzle = 0xE4;
    bool negate = false, relative = false;
};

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

// A constant register read; relative reads are clamped to the file.
std::string ConstName(const Param& p, unsigned offset)
{
    char text[64];
    if (p.relative)
        snprintf(text, sizeof text, "c[clamp(a0.x + %u, 0, 255)]", p.number + offset);
    else
        snprintf(text, sizeof text, "c[%u]", std::min(p.number + offset, 255u));
    return text;
}

bool SourceText(const Param& p, unsigned offset, std::string* out, std::string* error)
{
    std::string reg;
    char text[32];
    switch (p.type) {
        case 0:
            if (p.number >= 12) {
                *error = "temporary out of range";
                return false;
            }
            snprintf(text, sizeof text, "r%u", p.number);
            reg = text;
            break;
        case 1:
            if (p.number >= 16) {
                *error = "input out of range";
                return false;
            }
            snprintf(text, sizeof text, "v%u", p.number);
            reg = text;
            break;
        case 2:
            reg = ConstName(p, offset);
            break;
        default:
            *error = "unreadable register type " + std::to_string(p.type);
            return false;
    }
    std::string s = "(";
    if (p.negate)
        s += "-";
    s += reg;
    if (p.swizzle != 0xE4) {
        s += '.';
        for (unsigned i = 0; i < 4; ++i)
            s += "xyzw"[(p.swizzle >> (2 * i)) & 3];
    }
    s += ")";
    *out = s;
    return true;
}

} // namespace

bool VsTranslate(const uint32_t* tokens, VsProgram* out, std::string* error)
{
    if (!tokens || tokens[0] != 0xFFFE0101) {
        *error = "not a vs_1_1 program";
        return false;
    }
    memset(out->inputUsage, 0xFF, sizeof out->inputUsage);
    memset(out->inputIndex, 0, sizeof out->inputIndex);
    out->outputs = 0;
    out->defs.clear();
    std::string body;
    bool used[16] = {};
    const size_t LIMIT = 1u << 16;
    size_t i = 1;
    for (;;) {
        if (i >= LIMIT) {
            *error = "no end token";
            return false;
        }
        uint32_t token = tokens[i];
        if (token == 0x0000FFFF)
            break;
        uint32_t opcode = token & 0xFFFF;
        if (opcode == 0xFFFE) { // comment: its length in bits 16-30
            i += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        if (opcode == 0) {
            ++i;
            continue;
        }
        if (opcode == 31) { // dcl
            uint32_t usage = tokens[i + 1] & 0x1F;
            Param d = DecodeParam(tokens[i + 2]);
            if (d.type != 1 || d.number >= 16) {
                *error = "dcl of a register that is no input";
                return false;
            }
            out->inputUsage[d.number] = uint8_t(usage);
            out->inputIndex[d.number] = uint8_t((tokens[i + 1] >> 16) & 0xF);
            used[d.number] = true;
            i += 3;
            continue;
        }
        if (opcode == 81) { // def
            Param d = DecodeParam(tokens[i + 1]);
            std::array<float, 4> values;
            memcpy(values.data(), tokens + i + 2, sizeof(float) * 4);
            if (d.number < 256)
                out->defs.push_back({d.number, values});
            i += 6;
            continue;
        }
        static const struct
        {
            uint32_t opcode;
            unsigned sources;
        } s_ops[] = {{1, 1},  {2, 2},  {3, 2},  {4, 3},  {5, 2},  {6, 1},  {7, 1},
                     {8, 2},  {9, 2},  {10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 1},
                     {15, 1}, {16, 1}, {17, 2}, {19, 1}, {20, 2}, {21, 2}, {22, 2},
                     {23, 2}, {24, 2}, {78, 1}, {79, 1}};
        unsigned sources = ~0u;
        for (const auto& op : s_ops)
            if (op.opcode == opcode)
                sources = op.sources;
        if (sources == ~0u) {
            *error = "unsupported opcode " + std::to_string(opcode);
            return false;
        }
        Param d = DecodeParam(tokens[i + 1]);
        Param s[3];
        std::string a[3];
        for (unsigned k = 0; k < sources; ++k) {
            s[k] = DecodeParam(tokens[i + 2 + k]);
            if (!SourceText(s[k], 0, &a[k], error))
                return false;
        }
        std::string e;
        bool matrix = opcode >= 20 && opcode <= 24;
        switch (opcode) {
            case 1:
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
                e = "litf(" + a[0] + ")";
                break;
            case 17:
                e = "vec4(1.0, " + a[0] + ".y * " + a[1] + ".y, " + a[0] + ".z, " + a[1] + ".w)";
                break;
            case 19:
                e = "fract(" + a[0] + ")";
                break;
            case 78:
                e = "vec4(exp2(floor(" + a[0] + ".w)), fract(" + a[0] + ".w), exp2(" + a[0] +
                    ".w), 1.0)";
                break;
            case 79:
                e = "vec4(logf(" + a[0] + ".w))";
                break;
            default: {
                static const unsigned s_dims[5][2] = {{4, 4}, {4, 3}, {3, 4}, {3, 3}, {3, 2}};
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
                    if (!SourceText(s[1], row, &m, error))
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
        (void)matrix;
        char mask[8] = ".";
        unsigned n = 1;
        for (unsigned c = 0; c < 4; ++c)
            if (d.mask & (1u << c))
                mask[n++] = "xyzw"[c];
        mask[n] = 0;
        if (n == 1) {
            *error = "empty write mask";
            return false;
        }
        char reg[16];
        switch (d.type) {
            case 0:
                if (d.number >= 12) {
                    *error = "temporary out of range";
                    return false;
                }
                snprintf(reg, sizeof reg, "r%u", d.number);
                break;
            case 3:
                // The address register takes the floor of x.
                body += "    a0.x = int(floor((" + e + ").x));\n";
                i += 2 + sources;
                continue;
            case 4:
                if (d.number > 1) {
                    *error = "unsupported rasteriser output";
                    return false;
                }
                snprintf(reg, sizeof reg, "%s", d.number ? "oFog" : "oPos");
                out->outputs |= d.number ? 2 : 1;
                break;
            case 5:
                if (d.number > 1) {
                    *error = "colour output out of range";
                    return false;
                }
                snprintf(reg, sizeof reg, "oD%u", d.number);
                out->outputs |= 4u << d.number;
                break;
            case 6:
                if (d.number > 7) {
                    *error = "texture output out of range";
                    return false;
                }
                snprintf(reg, sizeof reg, "oT%u", d.number);
                out->outputs |= 16u << d.number;
                break;
            default:
                *error = "unwritable register type " + std::to_string(d.type);
                return false;
        }
        body += std::string("    ") + reg + mask + " = (" + e + ")" + mask + ";\n";
        i += 2 + sources;
    }
    if (!(out->outputs & 1)) {
        *error = "the program writes no position";
        return false;
    }
    std::string glsl = VS_HEADER;
    for (unsigned v = 0; v < 16; ++v) {
        char line[64];
        snprintf(line, sizeof line, "layout(location = %u) in vec4 v%u;\n", v, v);
        if (used[v])
            glsl += line;
        else
            glsl += "const vec4 v" + std::to_string(v) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    glsl += "void main()\n{\n    ivec4 a0 = ivec4(0);\n";
    for (unsigned r = 0; r < 12; ++r)
        glsl += "    vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
    glsl += "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oFog = vec4(1.0);\n"
            "    vec4 oD0 = vec4(1.0), oD1 = vec4(0.0);\n";
    for (unsigned t = 0; t < 8; ++t)
        glsl += "    vec4 oT" + std::to_string(t) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    glsl += body;
    for (unsigned t = 0; t < 8; ++t)
        glsl += "    vT[" + std::to_string(t) + "] = oT" + std::to_string(t) + ";\n";
    glsl += "    emit(oPos, oD0, oD1, oFog.x);\n}\n";
    out->glsl = glsl;
    return true;
}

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
        if (s.texture && UsesTexture(s))
            g += std::string("uniform ") + (s.texture == 2 ? "samplerCube" : "sampler2D") + " s" +
                 std::to_string(i) + ";\n";
    }
    g += "void main()\n{\n    vec4 cur = vD0, temp = vec4(0.0);\n    vec2 bump = vec2(0.0);\n";
    for (unsigned i = 0; i < key.stageCount; ++i) {
        const StageKey::Stage& s = key.stages[i];
        std::string n = std::to_string(i);
        std::string coord = "vT[" + std::to_string(s.texCoord & 7) + "]";
        g += "    // stage " + n + "\n";
        if (s.texture && UsesTexture(s)) {
            if (s.texture == 2) {
                g += "    vec4 t" + n + " = texture(s" + n + ", " + coord + ".xyz);\n";
            } else if (s.projected) {
                g += "    vec4 t" + n + " = textureProj(s" + n + ", vec3(" + coord +
                     ".xy + bump, " + coord + ".w));\n";
            } else {
                g += "    vec4 t" + n + " = texture(s" + n + ", " + coord + ".xy + bump);\n";
            }
        } else {
            g += "    vec4 t" + n + " = vec4(1.0);\n";
        }
        g += "    bump = vec2(0.0);\n";
        if (s.colorOp == TOP_BUMPENVMAP || s.colorOp == TOP_BUMPENVMAPLUMINANCE) {
            // The next stage's coordinates move by this stage's du, dv
            // through the stage's matrix.
            g += "    bump = vec2(uBump[" + n + "].x * t" + n + ".r + uBump[" + n + "].z * t" + n +
                 ".g, uBump[" + n + "].y * t" + n + ".r + uBump[" + n + "].w * t" + n + ".g);\n";
            continue;
        }
        std::string c = Op(s.colorOp, Arg(s.colorArg0, i, false), Arg(s.colorArg1, i, false),
                           Arg(s.colorArg2, i, false), i);
        std::string a = s.alphaOp == TOP_DISABLE
                            ? "cur"
                            : Op(s.alphaOp, Arg(s.alphaArg0, i, true), Arg(s.alphaArg1, i, true),
                                 Arg(s.alphaArg2, i, true), i);
        std::string dest = s.resultArg == 5 ? "temp" : "cur";
        g += "    {\n        vec4 rc = " + c + ";\n        vec4 ra = " + a + ";\n        " + dest +
             " = clamp(vec4(rc.rgb, ra.a), 0.0, 1.0);\n    }\n";
    }
    if (key.specular)
        g += "    cur.rgb = clamp(cur.rgb + vD1.rgb, 0.0, 1.0);\n";
    g += FsTail(key);
    return g;
}

std::string FsTail(const StageKey& key)
{
    std::string g;
    if (key.alphaFunc) {
        static const char* const s_cmp[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        std::string cmp = s_cmp[key.alphaFunc];
        g += "    float alpha8 = floor(cur.a * 255.0 + 0.5);\n";
        if (cmp == "false")
            g += "    discard;\n";
        else if (cmp != "true")
            g += "    if (!(alpha8 " + cmp + " uAlphaRef))\n        discard;\n";
    }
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
