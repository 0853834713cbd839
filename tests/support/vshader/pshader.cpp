/*
 * Interprets Direct3D pixel shader bytecode, versions 1.1 to 1.4 and 2.0, on the CPU for one pixel
 * at a time. Run checks the version token and walks the instructions: Decode splits each operand
 * token, Machine::Source fetches a value with swizzle and modifier, the opcode switch computes,
 * and Machine::Store writes through shift, clamp and mask. Registers live in a Machine that lasts
 * for one Run, while inputs, constants, the sampling callback and the results are in the caller's
 * Pixel. A failing step sets the error text and returns false, which ends the run. Colour and
 * depth are written when the end token is reached.
 */
#include "tests/support/vshader/pshader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pshader {

namespace {

// Holds both readings of one token, since a source and a destination use the same bits
// differently: mask and swizzle overlap from bit 16, modifier and shift share bits 24 to 27. Use
// the fields that fit the operand's role.
struct Operand
{
    uint32_t type, number, mask, modifier;
    uint8_t swizzle;
    bool saturate;
    int shift;
};

Operand Decode(uint32_t token)
{
    Operand o;
    // The register type is split: its low three bits are at 28 to 30, its high two at 11 and 12.
    // For 0xA00F0800 that is 2 from the top and 8 from the middle, so type 10, a sampler.
    o.type = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    o.number = token & 0x7FF;
    o.mask = (token >> 16) & 0xF;
    o.swizzle = uint8_t(token >> 16);
    o.modifier = (token >> 24) & 0xF;
    o.saturate = token & 0x100000;
    int shift = int((token >> 24) & 0xF);
    // The four bits are a signed power of two: 1 stays 1 (times two), 15 becomes -1 (half).
    o.shift = shift >= 8 ? shift - 16 : shift;
    return o;
}

// Components start at 0, so a case that fills only some of them leaves the others 0. It stays an
// aggregate so that Vec{{x, y, 0, 1}} works.
struct Vec
{
    float f[4] = {};
    float& operator[](unsigned i) { return f[i]; }
    float operator[](unsigned i) const { return f[i]; }
};

Vec Splat(float x)
{
    Vec v;
    for (float& c : v.f)
        c = x;
    return v;
}

struct Machine
{
    Pixel* px;
    std::string* error;
    unsigned version = 0;
    Vec r[12], tex[8], oC0, oDepth;
    // Marks the constants set by a def instruction, which take precedence over the caller's.
    bool defined[32] = {};
    Vec defs[32];
    // The texture kind from a sampler's declaration, 0 meaning undeclared. Sample consults it for
    // version 2.0; the 1.x versions use the pixel's cubeMask.
    unsigned samplerKind[16] = {};
    // texm3x rows.
    float rows[3] = {};
    // rowCount is the number of matrix rows gathered so far and goes back to 0 when the closing
    // instruction uses them. firstRow is the register of the first row, from which opcode 77 finds
    // its eye vector.
    unsigned rowCount = 0, firstRow = 0;

    // True for 1.4 as well, so code meant for 1.1 to 1.3 has to test V14 too.
    bool V1() const { return version < 0x200; }
    bool V14() const { return version == 0x104; }
    unsigned Temps() const { return version >= 0x200 ? 12 : V14() ? 6 : 2; }
    unsigned Textures() const { return version >= 0x200 ? 8 : V14() ? 6 : 4; }

    // Returns false so that a caller can report and leave in one statement. The pixel's killed and
    // depthWritten flags may already have changed by then.
    bool Fail(const std::string& text)
    {
        *error = text;
        return false;
    }

    Vec Coord(unsigned n) const
    {
        Vec v;
        memcpy(v.f, px->t[n], sizeof v.f);
        return v;
    }

    // Fetches a whole register before swizzle and modifier, checking the number against the
    // version's limits. On failure the output is left as it was.
    bool Register(const Operand& o, Vec* out)
    {
        switch (o.type) {
            case 0:
                if (o.number >= Temps())
                    return Fail("temporary out of range");
                *out = r[o.number];
                return true;
            case 1:
                if (o.number >= 2)
                    return Fail("colour out of range");
                memcpy(out->f, px->v[o.number], sizeof out->f);
                return true;
            case 2: {
                if (o.number >= (V1() ? 8u : 32u))
                    return Fail("constant out of range");
                Vec c;
                // A constant defined in the shader hides the value the caller supplied under the
                // same number.
                if (defined[o.number])
                    c = defs[o.number];
                else
                    memcpy(c.f, px->c[o.number], sizeof c.f);
                // Version 1.x constants are limited to -1..1, those from def included: 2.5 reads
                // as 1.
                if (V1())
                    for (float& x : c.f)
                        x = std::clamp(x, -1.0f, 1.0f);
                *out = c;
                return true;
            }
            // In 1.1 to 1.3 a texture register holds what an earlier texture instruction stored
            // there; in 1.4 and 2.0 it reads as the interpolated coordinate.
            case 3:
                if (o.number >= Textures())
                    return Fail("texture register out of range");
                *out = V1() && !V14() ? tex[o.number] : Coord(o.number);
                return true;
            default:
                return Fail("unreadable register type");
        }
    }

    bool Source(const Operand& o, Vec* out)
    {
        Vec reg;
        if (!Register(o, &reg))
            return false;
        Vec v;
        for (unsigned i = 0; i < 4; ++i) {
            // Each component has a two-bit selector, lowest first. 0xE4 is 11 10 01 00 in binary
            // and keeps the order; 0xFF copies the fourth component everywhere.
            float x = reg[(o.swizzle >> (2 * i)) & 3];
            switch (o.modifier) {
                // Modifiers 9 and 10 ask for a division by z or w. It needs the whole coordinate,
                // so the texture opcodes do it and the value passes through here unchanged.
                case 0:
                case 9:
                case 10:
                    break;
                case 1:
                    x = -x;
                    break;
                case 2:
                    x = x - 0.5f;
                    break;
                case 3:
                    x = 0.5f - x;
                    break;
                case 4:
                    // Expands 0..1 to -1..1, so 0.75 becomes 0.5.
                    x = 2.0f * x - 1.0f;
                    break;
                case 5:
                    x = 1.0f - 2.0f * x;
                    break;
                case 6:
                    x = 1.0f - x;
                    break;
                case 7:
                    x = 2.0f * x;
                    break;
                case 8:
                    x = -2.0f * x;
                    break;
                case 11:
                    x = std::fabs(x);
                    break;
                case 12:
                    x = -std::fabs(x);
                    break;
                default:
                    return Fail("unknown source modifier");
            }
            v[i] = x;
        }
        *out = v;
        return true;
    }

    // Takes the coordinate by value because projection changes it. Whether the texture is a cube
    // comes from the pixel's mask in 1.x and from the declaration in 2.0.
    bool Sample(unsigned sampler, Vec coord, bool projected, float bias, Vec* out)
    {
        if (sampler >= 8)
            return Fail("sampler out of range");
        bool cube;
        if (V1()) {
            cube = (px->cubeMask >> sampler) & 1;
        } else {
            if (!samplerKind[sampler])
                return Fail("undeclared sampler");
            cube = samplerKind[sampler] == 3;
        }
        // Projection divides x and y by w, so (2, 4, 0, 2) samples at (1, 2). A cube lookup uses a
        // direction and skips it.
        if (projected && !cube) {
            coord[0] /= coord[3];
            coord[1] /= coord[3];
        }
        if (!px->sample)
            return Fail("no sampler");
        px->sample(sampler, cube, coord.f, bias, out->f);
        return true;
    }

    // The order matters: scale, then clamp, then mask. With shift 1 and saturate, 0.6 becomes 1.2
    // and is stored as 1.
    bool Store(const Operand& d, Vec v)
    {
        if (d.shift) {
            float scale = d.shift > 0 ? float(1 << d.shift) : 1.0f / float(1 << -d.shift);
            for (float& x : v.f)
                x *= scale;
        }
        // Without saturate, 1.x results are held to -8..8 and 2.0 results pass unclamped.
        for (float& x : v.f)
            x = d.saturate ? std::clamp(x, 0.0f, 1.0f) : V1() ? std::clamp(x, -8.0f, 8.0f) : x;
        Vec* reg;
        switch (d.type) {
            case 0:
                if (d.number >= Temps())
                    return Fail("temporary out of range");
                reg = &r[d.number];
                break;
            // Texture registers can be written in 1.1 to 1.3 only; elsewhere they are inputs.
            case 3:
                if (!V1() || V14() || d.number >= Textures())
                    return Fail("texture register written");
                reg = &tex[d.number];
                break;
            case 8:
                reg = &oC0;
                break;
            case 9:
                reg = &oDepth;
                px->depthWritten = true;
                break;
            default:
                return Fail("unwritable register type");
        }
        // Components outside the mask keep their old value: mask 8 changes alpha alone.
        for (unsigned i = 0; i < 4; ++i)
            if (d.mask & (1u << i))
                (*reg)[i] = v[i];
        return true;
    }
};

float Dot(const Vec& a, const Vec& b, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

// Uses the magnitude of x and gives minus infinity for 0, so that the power opcode yields 0 for a
// zero base and a positive exponent.
float Log2(float x)
{
    x = std::fabs(x);
    return x == 0 ? -INFINITY : std::log2(x);
}

} // namespace

// Succeeds only by reaching the end token; running out of tokens is an error. The flags are reset
// on entry, so one Pixel can be used for several runs.
bool Run(const uint32_t* tokens, size_t count, Pixel* px, std::string* error)
{
    Machine m;
    m.px = px;
    m.error = error;
    // The count is tested first, so an empty stream is refused without reading a token. A pixel
    // shader's version token has 0xFFFF in its upper half.
    if (!count || (tokens[0] & 0xFFFF0000) != 0xFFFF0000)
        return m.Fail("not a pixel shader");
    m.version = tokens[0] & 0xFFFF;
    if (m.version < 0x101 || (m.version > 0x104 && m.version != 0x200))
        return m.Fail("unsupported version");
    // A shader that writes no depth ends with depth 0; depthWritten tells this from a depth of 0
    // that was computed.
    m.oDepth = Splat(0);
    px->killed = false;
    px->depthWritten = false;
    // Co-issued pairs: the second's sources are read before the first writes.
    struct Pending
    {
        Operand d;
        Vec v;
        bool set = false;
    } pending;
    // Stores the held first half of a pair, if there is one. With nothing held it succeeds and
    // does nothing.
    auto flush = [&]() {
        if (pending.set && !m.Store(pending.d, pending.v))
            return false;
        pending.set = false;
        return true;
    };
    size_t i = 1;
    while (i < count) {
        uint32_t token = tokens[i];
        uint32_t op = token & 0xFFFF;
        // The end is matched on the whole token. The result is r0 in 1.x and the colour output in
        // 2.0, and a held write must land before it is read.
        if (token == 0x0000FFFF) {
            if (!flush())
                return false;
            Vec out = m.V1() ? m.r[0] : m.oC0;
            for (unsigned k = 0; k < 4; ++k)
                px->color[k] = std::clamp(out[k], 0.0f, 1.0f);
            px->depth = std::clamp(m.oDepth[0], 0.0f, 1.0f);
            return true;
        }
        // A comment carries its length in tokens in bits 16 to 30: 0x0003FFFE skips itself and
        // three more.
        if (op == 0xFFFE) {
            i += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        // The phase marker and the no-op are single tokens. Registers keep their contents across a
        // phase.
        if (op == 0xFFFD || op == 0) {
            if (!flush())
                return false;
            ++i;
            continue;
        }
        bool coissue = m.V1() && (token & 0x40000000);
        // An ordinary instruction must see the previous result in its register, so a held one is
        // stored now. The second half of a pair leaves it held until its own sources are read.
        if (!coissue && !flush())
            return false;
        // Operand tokens after the instruction token.
        unsigned n;
        // Version 2.0 tokens state their length in bits 24 to 27, so 0x03000002, an add, has three
        // operands. 1.x tokens carry none, so the count comes from the opcode. def and dcl have
        // fixed counts in both and are tested first.
        if (op == 81)
            n = 5;
        else if (op == 31)
            n = 2;
        else if (!m.V1())
            n = (token >> 24) & 0xF;
        else if (op == 66 || op == 64)
            n = m.V14() ? 2 : 1;
        else if (op == 65 || op == 87)
            n = 1;
        else if (op == 4 || op == 18 || op == 80 || op == 88 || op == 90)
            n = 4;
        else if (op == 76 || (op >= 2 && op <= 13 && op != 6 && op != 7) || op == 89 || op == 32 ||
                 op == 33)
            n = 3;
        else
            n = 2;
        // i + n is the last operand, so passing this test keeps the reads of n operands inside the
        // stream.
        if (i + n >= count)
            return m.Fail("truncated");
        if (op == 81) {
            Operand d = Decode(tokens[i + 1]);
            if (d.type != 2 || d.number >= 32)
                return m.Fail("bad def");
            // The four tokens after the register are the raw bits of floats, so they are copied
            // without conversion.
            memcpy(m.defs[d.number].f, tokens + i + 2, 16);
            m.defined[d.number] = true;
            i += 1 + n;
            continue;
        }
        // The usage token comes first and the register second. Only samplers matter here:
        // 0x98000000 shifted down by 27 and masked gives kind 3, a cube. Other declarations are
        // skipped.
        if (op == 31) {
            Operand d = Decode(tokens[i + 2]);
            if (d.type == 10)
                m.samplerKind[d.number & 15] = (tokens[i + 1] >> 27) & 0xF;
            i += 1 + n;
            continue;
        }
        Operand d = Decode(tokens[i + 1]);
        Operand so[3] = {};
        unsigned ns = n - 1;
        for (unsigned k = 0; k < ns && k < 3; ++k)
            so[k] = Decode(tokens[i + 2 + k]);
        Vec s[3];
        // Texture opcodes fetch their own sources, because an operand may be a sampler, which
        // Register refuses, or may need the raw coordinate.
        bool texOp = (op >= 64 && op <= 77) || (op >= 82 && op <= 87);
        if (!texOp)
            for (unsigned k = 0; k < ns && k < 3; ++k) {
                // The further operands of sincos are helper constants for a series expansion; the
                // library functions make them unnecessary.
                if (op == 37 && k > 0)
                    break;
                if (!m.Source(so[k], &s[k]))
                    return false;
            }
        Vec v;
        // Cleared by opcodes that have no register result: texkill, the depth writers and the rows
        // that only collect.
        bool write = true;
        switch (op) {
            case 1:
                v = s[0];
                break;
            case 2:
            case 3:
            case 5:
            case 10:
            case 11:
            case 12:
            case 13:
                for (unsigned k = 0; k < 4; ++k) {
                    float a = s[0][k], b = s[1][k];
                    v[k] = op == 2    ? a + b
                           : op == 3  ? a - b
                           : op == 5  ? a * b
                           : op == 10 ? std::fmin(a, b)
                           : op == 11 ? std::fmax(a, b)
                           : op == 12 ? (a < b ? 1.0f : 0.0f)
                                      : (a >= b ? 1.0f : 0.0f);
                }
                break;
            case 4:
                for (unsigned k = 0; k < 4; ++k)
                    v[k] = s[0][k] * s[1][k] + s[2][k];
                break;
            case 6:
                // Scalar opcodes read the first component after the swizzle and copy the result to
                // all four. Zero gives infinity here instead of a division.
                v = Splat(s[0][0] == 0 ? INFINITY : 1.0f / s[0][0]);
                break;
            case 7: {
                float x = std::fabs(s[0][0]);
                v = Splat(x == 0 ? INFINITY : 1.0f / std::sqrt(x));
                break;
            }
            case 8:
                v = Splat(Dot(s[0], s[1], 3));
                break;
            case 9:
                v = Splat(Dot(s[0], s[1], 4));
                break;
            case 14:
                v = Splat(std::exp2(s[0][0]));
                break;
            case 15:
                v = Splat(Log2(s[0][0]));
                break;
            case 18:
                // The first source is the weight of the second: weight 0.25 between 8 and 4 gives
                // 2 + 3 = 5.
                for (unsigned k = 0; k < 4; ++k)
                    v[k] = s[0][k] * s[1][k] + (1.0f - s[0][k]) * s[2][k];
                break;
            case 19:
                // Subtracting the floor keeps the result non-negative: -0.25 gives 0.75.
                for (unsigned k = 0; k < 4; ++k)
                    v[k] = s[0][k] - std::floor(s[0][k]);
                break;
            case 32:
                v = Splat(std::exp2(s[1][0] * Log2(s[0][0])));
                break;
            case 33:
                v[0] = s[0][1] * s[1][2] - s[0][2] * s[1][1];
                v[1] = s[0][2] * s[1][0] - s[0][0] * s[1][2];
                v[2] = s[0][0] * s[1][1] - s[0][1] * s[1][0];
                break;
            case 35:
                for (unsigned k = 0; k < 4; ++k)
                    v[k] = std::fabs(s[0][k]);
                break;
            case 36: {
                // The length comes from x, y and z, but w is scaled by it too. A zero vector gives
                // zeros and avoids dividing by 0.
                float l = Dot(s[0], s[0], 3);
                for (unsigned k = 0; k < 4; ++k)
                    v[k] = l == 0 ? 0.0f : s[0][k] / std::sqrt(l);
                break;
            }
            case 37:
                v[0] = std::cos(s[0][0]);
                v[1] = std::sin(s[0][0]);
                break;
            case 80:
            case 88:
                // Chosen per component. The limits differ: exactly 0.5 picks the third source for
                // opcode 80, exactly 0 picks the second for opcode 88.
                for (unsigned k = 0; k < 4; ++k)
                    v[k] = (op == 80 ? s[0][k] > 0.5f : s[0][k] >= 0.0f) ? s[1][k] : s[2][k];
                break;
            case 89: {
                // The 2x2 matrix is chosen by the destination register's number and stored so that
                // entries 0 and 2 make x, 1 and 3 make y.
                const float* b = m.px->bump[d.number & 7];
                v[0] = s[0][0] + b[0] * s[1][0] + b[2] * s[1][1];
                v[1] = s[0][1] + b[1] * s[1][0] + b[3] * s[1][1];
                break;
            }
            case 90:
                v = Splat(s[0][0] * s[1][0] + s[0][1] * s[1][1] + s[2][0]);
                break;
            case 64: // texcoord, texcrd
                // 1.4 passes the source's coordinate on unclamped, divided by z or w if the
                // modifier asks. Earlier versions use the destination's own number and clamp to
                // 0..1.
                if (m.V14()) {
                    Vec c = m.Coord(so[0].number);
                    if (so[0].modifier == 9)
                        v = Vec{{c[0] / c[2], c[1] / c[2], 1.0f, 1.0f}};
                    else if (so[0].modifier == 10)
                        v = Vec{{c[0] / c[3], c[1] / c[3], 1.0f, 1.0f}};
                    else
                        v = Vec{{c[0], c[1], c[2], 1.0f}};
                } else {
                    Vec c = m.Coord(d.number);
                    for (unsigned k = 0; k < 3; ++k)
                        v[k] = std::clamp(c[k], 0.0f, 1.0f);
                    v[3] = 1.0f;
                }
                break;
            case 65: { // texkill
                Vec c;
                if (m.V1() && !m.V14())
                    c = m.Coord(d.number);
                else {
                    Operand o = d;
                    o.swizzle = 0xE4;
                    o.modifier = 0;
                    if (!m.Register(o, &c))
                        return false;
                }
                // 1.x tests three components and 2.0 four; exactly 0 survives. The run goes on
                // after a kill, so colour is still computed and the caller must look at the flag.
                for (unsigned k = 0; k < (m.V1() ? 3u : 4u); ++k)
                    if (c[k] < 0)
                        px->killed = true;
                write = false;
                break;
            }
            case 66: // tex, texld
                // The sampler is the second source in 2.0 but the destination's number in 1.x.
                // Bits 16 and 17 of a 2.0 token ask for projection and for w as the bias; 1.1 to
                // 1.3 take projection from projMask.
                if (!m.V1()) {
                    Vec c;
                    if (!m.Source(so[0], &c))
                        return false;
                    uint32_t control = (token >> 16) & 0xFF;
                    if (!m.Sample(so[1].number, c, control & 1, control & 2 ? c[3] : 0.0f, &v))
                        return false;
                } else if (m.V14()) {
                    Operand o = so[0];
                    uint32_t modifier = o.modifier;
                    // The divide is taken off the operand and applied to the whole coordinate
                    // afterwards: by z just below, by w inside Sample.
                    o.modifier = 0;
                    Vec c;
                    if (!m.Source(o, &c))
                        return false;
                    if (modifier == 9)
                        c = Vec{{c[0] / c[2], c[1] / c[2], 0.0f, 1.0f}};
                    if (!m.Sample(d.number, c, modifier == 10, 0.0f, &v))
                        return false;
                } else if (!m.Sample(d.number, m.Coord(d.number), (px->projMask >> d.number) & 1,
                                     0.0f, &v)) {
                    return false;
                }
                break;
            case 67:
            case 68: { // texbem, texbeml
                Vec src;
                if (!m.Source(so[0], &src))
                    return false;
                const float* b = px->bump[d.number];
                Vec c = m.Coord(d.number);
                // Shifts the coordinate by the source through the stage's matrix. With matrix
                // {0.1, 0, 0, 0.1} and source (1, -1), (0.5, 0.5) becomes (0.6, 0.4).
                Vec at{{c[0] + b[0] * src[0] + b[2] * src[1], c[1] + b[1] * src[0] + b[3] * src[1],
                        0.0f, 1.0f}};
                if (!m.Sample(d.number, at, false, 0.0f, &v))
                    return false;
                // The luminance form also scales the colour by the source's z, times a factor plus
                // an offset, held to 0..1. Alpha is left alone.
                if (op == 68) {
                    float l = std::clamp(src[2] * px->bumpL[d.number][0] + px->bumpL[d.number][1],
                                         0.0f, 1.0f);
                    for (unsigned k = 0; k < 3; ++k)
                        v[k] *= l;
                }
                break;
            }
            case 69:
            case 70:
            case 82: { // texreg2ar, texreg2gb, texreg2rgb
                Vec src;
                if (!m.Source(so[0], &src))
                    return false;
                // Reuses components of an earlier result as the coordinate: alpha and red, green
                // and blue, or all three colours.
                Vec at = op == 69   ? Vec{{src[3], src[0], 0.0f, 1.0f}}
                         : op == 70 ? Vec{{src[1], src[2], 0.0f, 1.0f}}
                                    : Vec{{src[0], src[1], src[2], 1.0f}};
                if (!m.Sample(d.number, at, false, 0.0f, &v))
                    return false;
                break;
            }
            case 83:
            case 85: { // texdp3tex, texdp3
                Vec src;
                if (!m.Source(so[0], &src))
                    return false;
                float dot = Dot(m.Coord(d.number), src, 3);
                if (op == 85)
                    v = Splat(dot);
                else if (!m.Sample(d.number, Vec{{dot, 0.0f, 0.0f, 1.0f}}, false, 0.0f, &v))
                    return false;
                break;
            }
            case 87: { // texdepth r5
                // Depth is r5.x / r5.y, with 1 for a zero divisor. The end token clamps it to
                // 0..1.
                float y = m.r[5][1];
                m.oDepth = Splat(y == 0 ? 1.0f : m.r[5][0] / y);
                px->depthWritten = true;
                write = false;
                break;
            }
            case 71:
            case 72:
            case 73:
            case 74:
            case 76:
            case 77:
            case 84:
            case 86: { // texm3x2, texm3x3
                Vec src;
                if (!m.Source(so[0], &src))
                    return false;
                // Each instruction of the sequence adds one row, the dot product of its coordinate
                // and the source. Opcodes 71 and 73 only collect; the others add the last row and
                // use the result.
                if (!m.rowCount)
                    m.firstRow = d.number;
                if (m.rowCount >= 3)
                    return m.Fail("too many rows");
                m.rows[m.rowCount++] = Dot(m.Coord(d.number), src, 3);
                if (op == 71 || op == 73) {
                    write = false;
                    break;
                }
                // Two opcodes 73 followed by a 76 make the three rows wanted; a 76 after one 73
                // fails.
                unsigned want = op == 72 || op == 84 ? 2 : 3;
                if (m.rowCount != want)
                    return m.Fail("rows missing");
                m.rowCount = 0;
                if (op == 84) { // texm3x2depth
                    m.oDepth = Splat(m.rows[1] == 0 ? 1.0f : m.rows[0] / m.rows[1]);
                    px->depthWritten = true;
                    write = false;
                    break;
                }
                Vec nv{{m.rows[0], m.rows[1], want == 3 ? m.rows[2] : 0.0f, 1.0f}};
                if (op == 86) {
                    v = nv;
                    break;
                }
                // Opcode 76 takes the eye vector from its second source, opcode 77 from the w
                // components of the three rows' coordinates.
                if (op == 76 || op == 77) {
                    Vec e;
                    if (op == 76) {
                        if (!m.Source(so[1], &e))
                            return false;
                    } else {
                        e = Vec{{m.Coord(m.firstRow)[3], m.Coord(m.firstRow + 1)[3],
                                 m.Coord(d.number)[3], 0.0f}};
                    }
                    // Reflects the eye vector about the normal; dividing by nn spares normalising
                    // it. Normal (0, 0, 2) and eye (1, 0, 1) give nn 4, ne 2 and the result (-1,
                    // 0, 1).
                    float nn = Dot(nv, nv, 3), ne = Dot(nv, e, 3);
                    Vec rv;
                    for (unsigned k = 0; k < 3; ++k)
                        rv[k] = nn == 0 ? 0.0f : 2.0f * nv[k] * ne / nn - e[k];
                    rv[3] = 1.0f;
                    nv = rv;
                }
                if (!m.Sample(d.number, nv, false, 0.0f, &v))
                    return false;
                break;
            }
            default:
                return m.Fail("unsupported opcode " + std::to_string(op));
        }
        if (write) {
            // Looks ahead: if the next instruction has the co-issue bit, this result is held.
            // Opcodes from 0xFFFD up are markers, not instructions, and do not count.
            if (coissue || (i + 1 + n < count && m.V1() && (tokens[i + 1 + n] & 0x40000000) &&
                            (tokens[i + 1 + n] & 0xFFFF) < 0xFFFD)) {
                // Part of a pair: the other half writes after this one's
                // sources are read.
                if (coissue) {
                    // The first half is stored before the second, so if both write the same
                    // component the second one stays.
                    if (!flush() || !m.Store(d, v))
                        return false;
                } else {
                    pending = {d, v, true};
                }
            } else if (!m.Store(d, v)) {
                return false;
            }
        }
        i += 1 + n;
    }
    return m.Fail("no end token");
}

} // namespace pshader
