// The passes' programs, written token by token, and their material data: a
// material file ("TMAT", version 4) with the header chunk and a compiled
// shader chunk ("DX9S") of sampler-state blocks, the two program records and
// one technique of one pass.
//
// Every vertex program maps the geoset position (u, v) to the screen as
// (2u - 1, 1 - 2v, 0, 1); the texture coordinates are derived from (u, v).
#include "engine/services/postproc/pppass.h"

#include <cstring>
#include <string>

#include "base/rtl/rtlcore.h"
#include "engine/gr/grprogwrite.h"

// Assembles the shader token streams for the full-screen passes and wraps each vertex and pixel
// pair in material data. The program builders run together on the first lookup, inside Programs,
// which keeps the results until the program ends, so returned references stay valid. Material data
// is built separately, per pass, when first asked for, and then cached. The registers written into
// the tokens and those listed in the Programs table have to agree, because the table is what ties
// a named constant to its register. The names below are indexed by EPostProcConst, so both must
// keep the same order.
const char* const POSTPROC_CONST_NAMES[POSTPROC_CONSTS] = {
    "BloomAmount",
    "BlurParams",
    "DistortAFT",
    "MotionBlur",
    "Levels",
    "PostProcSaturation",
    "ScreenDimsInv",
    "PostProcTintColor",
    "PostProcTintColorComp",
    "TransferAmount",
};

namespace {

using namespace GrProg;

// ---------------------------------------------------------------------------
// Vertex programs (vs_2_0). c0 holds ScreenDimsInv or BlurParams, c1
// MotionBlur or DistortAFT; literals sit from c10 up.

const unsigned VC_DIMS = 0, VC_EXTRA = 1;
const unsigned VL_SCREEN = 10; // (2, -2, -1, 1)
// The swizzle XXXY of this literal puts 0 in z and 1 in w, which is how outputs get their unused
// components filled.
const unsigned VL_UNIT = 11;   // (0, 1, 0.5, 0.125)

Dst OT(uint32_t n, uint32_t mask)
{
    return D(REG_TEXCRDOUT, n, mask);
}

Src V0(uint8_t swizzle = SW_XYZW)
{
    return S(REG_INPUT, 0, swizzle);
}

// Occupies c10 and c11 in each vertex program, so a program's own literals have to start at c12 or
// later.
void VsBegin(CWriter* p)
{
    p->Dcl(USAGE_POSITION, D(REG_INPUT, 0));
    p->Def(VL_SCREEN, 2, -2, -1, 1);
    p->Def(VL_UNIT, 0, 1, 0.5f, 0.125f);
}

// oPos from the (u, v) in `uv`'s x and y.
void VsPosition(CWriter* p, Src uv)
{
    // The literal's xy is the scale and its zw the bias: (0.25, 0.25) becomes (0.25 x 2 - 1, 0.25
    // x -2 + 1) = (-0.5, 0.5). The negative y scale is needed because v runs down and clip-space y
    // runs up.
    p->Op(OP_MAD, D(REG_RASTOUT, 0, MXY), {uv, C(VL_SCREEN), C(VL_SCREEN, SW_ZWZW)});
    p->Op(OP_MOV, D(REG_RASTOUT, 0, MZW), {C(VL_UNIT, SW_XXXY)});
}

// oTn = uv + scale x c0, with z and w 0 and 1.
void VsCoord(CWriter* p, uint32_t n, Src scale)
{
    p->Op(OP_MAD, OT(n, MXY), {C(VC_DIMS), scale, V0()});
    p->Op(OP_MOV, OT(n, MZW), {C(VL_UNIT, SW_XXXY)});
}

std::vector<uint32_t> VsCopy()
{
    CWriter p(VERSION_VS_20);
    VsBegin(&p);
    VsPosition(&p, V0());
    // Half a texel is added because Direct3D 9 puts pixel centres on whole coordinates but texel
    // centres on halves; without it the bilinear filter would blend neighbours and soften the
    // copy.
    VsCoord(&p, 0, C(VL_UNIT, SW_Z));
    return p.Finish();
}

std::vector<uint32_t> VsDownsample()
{
    CWriter p(VERSION_VS_20);
    VsBegin(&p);
    // The four scales are (1, 1), (3, 1), (1, 3) and (3, 3). With c0 as one source texel and uv on
    // a texel edge, each tap lands on a corner shared by four texels, so the bilinear filter
    // averages them and four taps cover a 4 x 4 block.
    p.Def(12, 1, 1, 3, 1);
    p.Def(13, 1, 3, 3, 3);
    VsPosition(&p, V0());
    VsCoord(&p, 0, C(12));
    VsCoord(&p, 1, C(12, SW_ZWZW));
    VsCoord(&p, 2, C(13));
    VsCoord(&p, 3, C(13, SW_ZWZW));
    return p.Finish();
}

std::vector<uint32_t> VsBlur(bool vertical)
{
    CWriter p(VERSION_VS_20);
    VsBegin(&p);
    // Tap positions in texels, paired by index with the weights in PsBlur. At scale 1 each
    // fractional position makes the bilinear filter mix two texels, so four taps act as a
    // symmetric seven-texel kernel. Position -2.24766 with weight 0.147914 gives texel -3 a share
    // of 0.24766 x 0.147914 = 0.0366, the same as the single tap at +3. Changing a position or a
    // weight alone shifts or skews the blur.
    p.Def(14, -2.24766f, -0.444672f, 1.33924f, 3.0f);
    VsPosition(&p, V0());
    // r0 = uv + half a texel; r1.x = one texel along the axis times the scale.
    p.Op(OP_MAD, R(0, MXY), {C(VC_DIMS), C(VL_UNIT, SW_Z), V0()});
    // BlurParams carries the texel size in x and y and the spread in w. A w other than 1 stretches
    // the tap distances and leaves the weights as they are.
    p.Op(OP_MUL, R(1, MX), {C(VC_DIMS, vertical ? SW_Y : SW_X), C(VC_DIMS, SW_W)});
    const uint32_t along = vertical ? MY : MX, across = vertical ? MX : MY;
    const uint8_t alongSw = vertical ? SW_Y : SW_X, acrossSw = vertical ? SW_X : SW_Y;
    static const uint8_t offsets[4] = {SW_X, SW_Y, SW_Z, SW_W};
    for (uint32_t k = 0; k < 4; ++k) {
        // Only the blurred axis gets the offset; the other one keeps the plain half-texel
        // position, so the two passes stay separable.
        p.Op(OP_MAD, OT(k, along), {Rs(1, SW_X), C(14, offsets[k]), Rs(0, alongSw)});
        p.Op(OP_MOV, OT(k, across), {Rs(0, acrossSw)});
        p.Op(OP_MOV, OT(k, MZW), {C(VL_UNIT, SW_XXXY)});
    }
    return p.Finish();
}

std::vector<uint32_t> VsMotionBlur()
{
    CWriter p(VERSION_VS_20);
    VsBegin(&p);
    VsPosition(&p, V0());
    // (uv + half a texel) x (2 - zoom) + (zoom - 1) / 2
    p.Op(OP_MAD, R(0, MXY), {C(VC_DIMS), C(VL_UNIT, SW_Z), V0()});
    // MotionBlur sits in c1 here, with the bias in x and the scale in y. For a zoom of 1.02 they
    // are 0.01 and 0.98, so 0.5 maps to 0.5 while 0 and 1 map to 0.01 and 0.99: the picture grows
    // about its centre.
    p.Op(OP_MAD, OT(0, MXY), {Rs(0), C(VC_EXTRA, SW_Y), C(VC_EXTRA, SW_X)});
    p.Op(OP_MOV, OT(0, MZW), {C(VL_UNIT, SW_XXXY)});
    return p.Finish();
}

// Scene at uv + half a texel, bloom at uv + an eighth of a scene texel.
void VsCombineCoords(CWriter* p)
{
    VsCoord(p, 0, C(VL_UNIT, SW_Z));
    VsCoord(p, 1, C(VL_UNIT, SW_W));
}

std::vector<uint32_t> VsCombine()
{
    CWriter p(VERSION_VS_20);
    VsBegin(&p);
    VsPosition(&p, V0());
    VsCombineCoords(&p);
    return p.Finish();
}

// The grid vertex displaced by three travelling sine waves (a radial one and
// two along the diagonals), faded out towards the screen's edges.
std::vector<uint32_t> VsFullCombine()
{
    CWriter p(VERSION_VS_20);
    VsBegin(&p);
    const float pi = 3.14159265358979f;
    // c15 holds 1 / 2pi, 2pi, -pi and the square root of 2; c16 holds the fade slope, the edge
    // cut-off, the average over three waves and the guard against a zero length.
    p.Def(15, 0.5f / pi, 2 * pi, -pi, 1.41421356f);
    p.Def(16, 10, 0.001f, 1.0f / 3.0f, 1e-12f);
    // sin x = x (1 + x^2 (c3 + x^2 (c5 + ...))) on [-pi, pi)
    p.Def(17, -1.0f / 6.0f, 1.0f / 120.0f, -1.0f / 5040.0f, 1.0f / 362880.0f);
    p.Def(18, -1.0f / 39916800.0f, 1.0f / 6227020800.0f, 0, 0);
    VsCombineCoords(&p);
    const unsigned AFT = VC_EXTRA;
    // r0.xy = d = (u, v) - 0.5; r1 = (|d|^2, 1 / |d|, |d|)
    p.Op(OP_ADD, R(0, MXY), {V0(), S(REG_CONST, VL_UNIT, SW_Z, true)});
    p.Op(OP_MUL, R(1, MX), {Rs(0, SW_X), Rs(0, SW_X)});
    p.Op(OP_MAD, R(1, MX), {Rs(0, SW_Y), Rs(0, SW_Y), Rs(1, SW_X)});
    // At the exact centre d is zero and the reciprocal square root would be infinite. The tiny
    // addend keeps it finite, and d / |d| then comes out as zero.
    p.Op(OP_ADD, R(1, MX), {Rs(1, SW_X), C(16, SW_W)});
    p.Op(OP_RSQ, R(1, MY), {Rs(1, SW_X)});
    p.Op(OP_MUL, R(1, 4), {Rs(1, SW_X), Rs(1, SW_Y)});
    // Angles: r2 = (F |d| + P, F sqrt2 (dx + dy) + P, F sqrt2 (dy - dx) + P)
    p.Op(OP_MAD, R(2, MX), {C(AFT, SW_Y), Rs(1, SW_Z), C(AFT, SW_Z)});
    p.Op(OP_ADD, R(3, MX), {Rs(0, SW_X), Rs(0, SW_Y)});
    p.Op(OP_ADD, R(3, MY), {Rs(0, SW_Y), NegR(0, SW_X)});
    p.Op(OP_MUL, R(3, MXY), {Rs(3), C(15, SW_W)});
    // Mask 6 writes y and z, which read the second and third letters of XXYY, so y gets the (dx +
    // dy) term and z the (dy - dx) term.
    p.Op(OP_MAD, R(2, 6), {Rs(3, SW_XXYY), C(AFT, SW_Y), C(AFT, SW_Z)});
    // Each angle into [-pi, pi): frac(a / 2pi + 0.5) x 2pi - pi.
    p.Op(OP_MAD, R(4, MXYZ), {Rs(2), C(15, SW_X), C(VL_UNIT, SW_Z)});
    p.Op(OP_FRC, R(4, MXYZ), {Rs(4)});
    p.Op(OP_MAD, R(4, MXYZ), {Rs(4), C(15, SW_Y), C(15, SW_Z)});
    // r6 = A sin(angle)
    p.Op(OP_MUL, R(5, MXYZ), {Rs(4), Rs(4)});
    // Evaluates the series from the highest power inwards, starting with the x^13 and x^11
    // coefficients; the loop adds x^9 down to x^3. The first term left out is at most about
    // 0.00002 at pi.
    p.Op(OP_MAD, R(6, MXYZ), {Rs(5), C(18, SW_Y), C(18, SW_X)});
    for (uint8_t coefficient : {SW_W, SW_Z, SW_Y, SW_X})
        p.Op(OP_MAD, R(6, MXYZ), {Rs(6), Rs(5), C(17, coefficient)});
    p.Op(OP_MAD, R(6, MXYZ), {Rs(6), Rs(5), C(VL_UNIT, SW_Y)});
    p.Op(OP_MUL, R(6, MXYZ), {Rs(6), Rs(4)});
    p.Op(OP_MUL, R(6, MXYZ), {Rs(6), C(AFT, SW_X)});
    // offset = w1 d / |d| + sqrt2 w2 (1, 1) + sqrt2 w3 (-1, 1)
    p.Op(OP_MUL, R(7, MXY), {Rs(0), Rs(1, SW_Y)});
    p.Op(OP_MUL, R(7, MXY), {Rs(7), Rs(6, SW_X)});
    // YZZZ moves the two diagonal waves from y and z into x and y. Their difference then gives the
    // x offset and their sum the y offset.
    p.Op(OP_MUL, R(8, MXY), {Rs(6, SW_YZZZ), C(15, SW_W)});
    p.Op(OP_ADD, R(9, MX), {Rs(8, SW_X), NegR(8, SW_Y)});
    p.Op(OP_ADD, R(9, MY), {Rs(8, SW_X), Rs(8, SW_Y)});
    p.Op(OP_ADD, R(7, MXY), {Rs(7), Rs(9)});
    // fade = min(10 u', 1) x min(10 v', 1), a distance below 0.001 giving 0
    p.Op(OP_ADD, R(10, MXY), {C(VL_UNIT, SW_Y), S(REG_INPUT, 0, SW_XYZW, true)});
    p.Op(OP_MIN, R(10, MXY), {Rs(10), V0()});
    p.Op(OP_SGE, R(11, MXY), {Rs(10), C(16, SW_Y)});
    p.Op(OP_MUL, R(10, MXY), {Rs(10), C(16, SW_X)});
    p.Op(OP_MIN, R(10, MXY), {Rs(10), C(VL_UNIT, SW_Y)});
    p.Op(OP_MUL, R(10, MXY), {Rs(10), Rs(11)});
    p.Op(OP_MUL, R(10, MX), {Rs(10, SW_X), Rs(10, SW_Y)});
    // Dividing by three averages the waves. At (0.05, 0.5) the fade is 0.5 x 1, so the summed
    // offset is scaled by 0.167.
    p.Op(OP_MUL, R(10, MX), {Rs(10, SW_X), C(16, SW_Z)});
    // Only the position is displaced. The texture coordinates written earlier still come from the
    // original uv, so each vertex carries its piece of the picture with it.
    p.Op(OP_MAD, R(3, MXY), {Rs(7), Rs(10, SW_X), V0()});
    VsPosition(&p, Rs(3));
    return p.Finish();
}

// ---------------------------------------------------------------------------
// Pixel programs (ps_2_0). Named constants from c0; literals from c8.

const unsigned PL_LUMINANCE = 8; // (0.2125, 0.7154, 0.0721, 0)
const unsigned PL_UNIT = 9;      // (1, 0.25, 2, 0)

// Takes c8 and c9 for shared literals, which keeps them clear of the named constants from c0. The
// counts must cover each coordinate and sampler that the program reads.
void PsBegin(CWriter* p, unsigned coords, unsigned samplers)
{
    p->Def(PL_LUMINANCE, 0.2125f, 0.7154f, 0.0721f, 0);
    p->Def(PL_UNIT, 1, 0.25f, 2, 0);
    for (uint32_t t = 0; t < coords; ++t)
        p->Dcl(0, D(REG_TEXTURE, t));
    for (uint32_t s = 0; s < samplers; ++s)
        p->Dcl(SAMPLER_2D, D(REG_SAMPLER, s));
}

void Texld(CWriter* p, uint32_t dest, uint32_t coord, uint32_t sampler)
{
    p->Op(OP_TEXLD, R(dest), {S(REG_TEXTURE, coord), S(REG_SAMPLER, sampler)});
}

void PsOut(CWriter* p, uint32_t reg)
{
    p->Op(OP_MOV, D(REG_COLOROUT, 0), {Rs(reg)});
}

std::vector<uint32_t> PsCopy()
{
    CWriter p(VERSION_PS_20);
    PsBegin(&p, 1, 1);
    Texld(&p, 0, 0, 0);
    PsOut(&p, 0);
    return p.Finish();
}

std::vector<uint32_t> PsDownsample()
{
    CWriter p(VERSION_PS_20);
    PsBegin(&p, 4, 1);
    for (uint32_t k = 0; k < 4; ++k)
        Texld(&p, k, k, 0);
    for (uint32_t k = 1; k < 4; ++k)
        p.Op(OP_ADD, R(0), {Rs(0), Rs(k)});
    p.Op(OP_MUL, R(0), {Rs(0), C(PL_UNIT, SW_Y)});
    // Multiplying the average by its own luminance favours bright areas: white stays at 1, while a
    // grey of 0.5 drops to 0.25. The bloom is therefore fed mostly by highlights without a hard
    // threshold.
    p.Op(OP_DP3, R(1, MX), {Rs(0), C(PL_LUMINANCE)});
    p.Op(OP_MUL, R(0), {Rs(0), Rs(1, SW_X)});
    PsOut(&p, 0);
    return p.Finish();
}

std::vector<uint32_t> PsBlur()
{
    CWriter p(VERSION_PS_20);
    PsBegin(&p, 4, 1);
    // These weights add up to 1, so blurring keeps the overall brightness, and c4 is free because
    // this program reads no named constants.
    p.Def(4, 0.147914f, 0.487427f, 0.328026f, 0.0366328f);
    for (uint32_t k = 0; k < 4; ++k)
        Texld(&p, k, k, 0);
    p.Op(OP_MUL, R(4), {Rs(0), C(4, SW_X)});
    p.Op(OP_MAD, R(4), {Rs(1), C(4, SW_Y), Rs(4)});
    p.Op(OP_MAD, R(4), {Rs(2), C(4, SW_Z), Rs(4)});
    p.Op(OP_MAD, R(4), {Rs(3), C(4, SW_W), Rs(4)});
    PsOut(&p, 4);
    return p.Finish();
}

std::vector<uint32_t> PsMotionBlur()
{
    CWriter p(VERSION_PS_20);
    PsBegin(&p, 1, 1);
    Texld(&p, 0, 0, 0);
    // The blend state of this pass uses source alpha, so replacing the sampled alpha with
    // MotionBlur's w sets how strongly the old picture covers the target.
    p.Op(OP_MOV, R(0, 8), {C(0, SW_W)});
    PsOut(&p, 0);
    return p.Finish();
}

// r0 the scene, r1 the bloom; c0 BloomAmount.
void PsCombineBegin(CWriter* p)
{
    PsBegin(p, 2, 2);
    Texld(p, 0, 0, 0);
    Texld(p, 1, 1, 1);
    // r2 is twice BloomAmount, so an amount of 0.5 adds the bloom at full strength. Programs that
    // start this way have to leave r0 to r2 intact until their final sum.
    p->Op(OP_ADD, R(2), {C(0), C(0)});
}

std::vector<uint32_t> PsAdd()
{
    CWriter p(VERSION_PS_20);
    PsCombineBegin(&p);
    p.Op(OP_MAD, R(0), {Rs(1), Rs(2), Rs(0)});
    PsOut(&p, 0);
    return p.Finish();
}

std::vector<uint32_t> PsSmoothAdd()
{
    CWriter p(VERSION_PS_20);
    PsCombineBegin(&p);
    const Src one = C(PL_UNIT, SW_X);
    // Computes 1 - (1 - scene)(1 - bloom). A scene of 0.8 and a scaled bloom of 0.5 give 0.9,
    // where the plain add gives 1.3, so highlights level off instead of clipping.
    p.Op(OP_MUL, R(2), {Rs(1), Rs(2)});
    p.Op(OP_ADD, R(3), {one, NegR(0)});
    p.Op(OP_ADD, R(4), {one, NegR(2)});
    p.Op(OP_MUL, R(3), {Rs(3), Rs(4)});
    p.Op(OP_ADD, R(0), {one, NegR(3)});
    PsOut(&p, 0);
    return p.Finish();
}

std::vector<uint32_t> PsSaturation()
{
    CWriter p(VERSION_PS_20);
    PsCombineBegin(&p);
    // c1 PostProcSaturation, clamped to 0..1
    p.Op(OP_DP3, R(3, MX), {Rs(0), C(PL_LUMINANCE)});
    p.Op(OP_MAX, R(5, MX), {C(1, SW_X), C(PL_UNIT, SW_W)});
    p.Op(OP_MIN, R(5, MX), {Rs(5, SW_X), C(PL_UNIT, SW_X)});
    // Blends from grey at 0 to the unchanged scene at 1; the clamp above stops values outside that
    // range from extrapolating.
    p.Op(OP_LRP, R(4, MXYZ), {Rs(5, SW_X), Rs(0), Rs(3, SW_X)});
    // The blend wrote only the colour, and the final sum reads all four components, so alpha is
    // taken from the scene.
    p.Op(OP_MOV, R(4, 8), {Rs(0, SW_W)});
    p.Op(OP_MAD, R(4), {Rs(1), Rs(2), Rs(4)});
    PsOut(&p, 4);
    return p.Finish();
}

std::vector<uint32_t> PsTint()
{
    CWriter p(VERSION_PS_20);
    PsCombineBegin(&p);
    // c1 PostProcSaturation, c2 PostProcTintColor, c3 PostProcTintColorComp
    const Src one = C(PL_UNIT, SW_X);
    // The luminance is taken before desaturation and also drives the choice between the multiplied
    // and the screened tint.
    p.Op(OP_DP3, R(3, MX), {Rs(0), C(PL_LUMINANCE)});
    // Saturation is used without a clamp here, unlike in PsSaturation, so the value set for it has
    // to be in range already.
    p.Op(OP_LRP, R(4, MXYZ), {C(1, SW_X), Rs(0), Rs(3, SW_X)}); // s
    p.Op(OP_MUL, R(5, MXYZ), {Rs(4), C(2)});                    // multiply
    p.Op(OP_ADD, R(6, MXYZ), {one, NegR(4)});
    // c3 has to hold 1 minus the tint colour for this to be a screen blend, so c2 and c3 must be
    // set together.
    p.Op(OP_MUL, R(6, MXYZ), {Rs(6), C(3)});
    p.Op(OP_ADD, R(6, MXYZ), {one, NegR(6)});              // screen
    p.Op(OP_MUL, R(7, MX), {Rs(3, SW_X), Rs(3, SW_X)});    // m = L^2
    // Dark pixels lean to the multiplied tint and bright ones to the screened tint: a luminance of
    // 0.5 gives m = 0.25, so a quarter screened and three quarters multiplied.
    p.Op(OP_LRP, R(8, MXYZ), {Rs(7, SW_X), Rs(6), Rs(5)}); // tinted
    // The tint colour's w is the strength; at 0 only the saturation change is left.
    p.Op(OP_LRP, R(9, MXYZ), {C(2, SW_W), Rs(8), Rs(4)});
    p.Op(OP_MOV, R(9, 8), {Rs(0, SW_W)});
    p.Op(OP_MAD, R(9), {Rs(1), Rs(2), Rs(9)});
    PsOut(&p, 9);
    return p.Finish();
}

// ---------------------------------------------------------------------------
// Material data

const uint32_t RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHABLENDENABLE = 27;
const uint32_t BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
const uint32_t SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6,
               SAMP_MIPFILTER = 7;
const uint32_t ADDRESS_CLAMP = 3, FILTER_NONE = 0, FILTER_LINEAR = 2;

GrProg::Program Named(const PostProcProgram& program)
{
    GrProg::Program out{program.tokens, {}};
    for (const PostProcProgramConst& k : program.constants)
        out.constants.push_back({k.reg, 1, POSTPROC_CONST_NAMES[k.constant]});
    return out;
}

// Every source texture clamped and bilinear; the motion blur blends by alpha.
std::vector<uint8_t> BuildMaterial(EPostProcPass pass)
{
    // The description keeps pointers to these two locals, so they have to live until MaterialData
    // has returned.
    const GrProg::Program pixel = Named(IPostProcPixelProgram(pass));
    const GrProg::Program vertex = Named(IPostProcVertexProgram(pass));
    GrProg::MaterialDesc m;
    m.pixel = &pixel;
    m.vertex = &vertex;
    m.textures = IPostProcPassTextures(pass);
    // The first word has one bit per state number, and the values follow in rising order of that
    // number. A new state needs its bit and its value in the matching place.
    m.samplerStates = {1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV | 1u << SAMP_MAGFILTER |
                           1u << SAMP_MINFILTER | 1u << SAMP_MIPFILTER,
                       ADDRESS_CLAMP, ADDRESS_CLAMP, FILTER_LINEAR, FILTER_LINEAR, FILTER_NONE};
    if (pass == POSTPROC_PASS_MOTION_BLUR)
        m.renderStates = {1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE, 0,
                          BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1};
    else
        m.renderStates = {1u << RS_ALPHABLENDENABLE, 0, 0};
    return GrProg::MaterialData(m);
}

// The programs are filled in together, but a material only on request, with materialMade telling
// the finished ones from the empty ones.
struct PassPrograms
{
    PostProcProgram vertex[POSTPROC_PASSES];
    PostProcProgram pixel[POSTPROC_PASSES];
    std::vector<uint8_t> material[POSTPROC_PASSES];
    bool materialMade[POSTPROC_PASSES] = {};
};

PassPrograms& Programs()
{
    static PassPrograms* s_programs = [] {
        auto* p = new PassPrograms;
        // These register numbers repeat the choices made in the builders, such as VC_DIMS and
        // VC_EXTRA, and must change along with them.
        const PostProcProgramConst dims = {POSTPROC_CONST_SCREEN_DIMS_INV, 0};
        const PostProcProgramConst bloom = {POSTPROC_CONST_BLOOM_AMOUNT, 0};
        const PostProcProgramConst saturation = {POSTPROC_CONST_SATURATION, 1};
        const PostProcProgramConst tint[2] = {{POSTPROC_CONST_TINT_COLOR, 2},
                                              {POSTPROC_CONST_TINT_COLOR_COMP, 3}};
        p->vertex[POSTPROC_PASS_COPY] = {VsCopy(), {dims}};
        p->pixel[POSTPROC_PASS_COPY] = {PsCopy(), {}};
        p->vertex[POSTPROC_PASS_DOWNSAMPLE] = {VsDownsample(), {dims}};
        p->pixel[POSTPROC_PASS_DOWNSAMPLE] = {PsDownsample(), {}};
        for (EPostProcPass blur : {POSTPROC_PASS_BLUR_H, POSTPROC_PASS_BLUR_V}) {
            p->vertex[blur] = {VsBlur(blur == POSTPROC_PASS_BLUR_V),
                               {{POSTPROC_CONST_BLUR_PARAMS, 0}}};
            p->pixel[blur] = {PsBlur(), {}};
        }
        p->vertex[POSTPROC_PASS_MOTION_BLUR] = {VsMotionBlur(),
                                                {dims, {POSTPROC_CONST_MOTION_BLUR, 1}}};
        // The same constant feeds both stages from different registers: c1 in the vertex program
        // and c0 in the pixel program.
        p->pixel[POSTPROC_PASS_MOTION_BLUR] = {PsMotionBlur(), {{POSTPROC_CONST_MOTION_BLUR, 0}}};
        p->vertex[POSTPROC_PASS_ADD] = {VsCombine(), {dims}};
        p->pixel[POSTPROC_PASS_ADD] = {PsAdd(), {bloom}};
        p->vertex[POSTPROC_PASS_SMOOTH_ADD] = {VsCombine(), {dims}};
        p->pixel[POSTPROC_PASS_SMOOTH_ADD] = {PsSmoothAdd(), {bloom}};
        p->vertex[POSTPROC_PASS_SATURATION] = {VsCombine(), {dims}};
        p->pixel[POSTPROC_PASS_SATURATION] = {PsSaturation(), {bloom, saturation}};
        p->vertex[POSTPROC_PASS_TINT] = {VsCombine(), {dims}};
        p->pixel[POSTPROC_PASS_TINT] = {PsTint(), {bloom, saturation, tint[0], tint[1]}};
        p->vertex[POSTPROC_PASS_FULL] = {VsFullCombine(), {dims, {POSTPROC_CONST_DISTORT_AFT, 1}}};
        // Copies the tint program, so this line has to stay after the one that fills it in.
        p->pixel[POSTPROC_PASS_FULL] = p->pixel[POSTPROC_PASS_TINT];
        return p;
    }();
    return *s_programs;
}

} // namespace

const PostProcProgram& IPostProcVertexProgram(EPostProcPass pass)
{
    ASSERT_MSG(pass < POSTPROC_PASSES, "pass < POSTPROC_PASSES");
    return Programs().vertex[pass];
}

const PostProcProgram& IPostProcPixelProgram(EPostProcPass pass)
{
    ASSERT_MSG(pass < POSTPROC_PASSES, "pass < POSTPROC_PASSES");
    return Programs().pixel[pass];
}

unsigned IPostProcPassTextures(EPostProcPass pass)
{
    // Relies on the enum order: the combine passes must stay together at the end, from
    // POSTPROC_PASS_ADD on.
    return pass >= POSTPROC_PASS_ADD ? 2 : 1;
}

bool IPostProcPassUsesGrid(EPostProcPass pass)
{
    // Only this pass moves vertices inside the screen, so it alone needs more than the corners of
    // a quad.
    return pass == POSTPROC_PASS_FULL;
}

const std::vector<uint8_t>& IPostProcMaterialData(EPostProcPass pass)
{
    ASSERT_MSG(pass < POSTPROC_PASSES, "pass < POSTPROC_PASSES");
    PassPrograms& p = Programs();
    if (!p.materialMade[pass]) {
        p.material[pass] = BuildMaterial(pass);
        p.materialMade[pass] = true;
    }
    return p.material[pass];
}
