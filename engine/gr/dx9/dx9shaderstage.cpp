// Stage shaders: a material drawn with the fixed-function texture stages.
// At creation the layer plans each pass within the device's stage budget and
// every pass is compiled into a small program of words (coordinate, layer
// and transform words, then the state lists); drawing a pass replays them.
#include <climits>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Direct3D values used by the stage lists.
const uint32_t TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4,
               TOP_MODULATE2X = 5, TOP_ADD = 7, TOP_ADDSMOOTH = 11, TOP_BLENDTEXTUREALPHA = 13,
               TOP_BLENDTEXTUREALPHAPM = 15, TOP_BLENDCURRENTALPHA = 16,
               TOP_MODULATEALPHA_ADDCOLOR = 18, TOP_BUMPENVMAP = 22;
const uint32_t TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3, TA_COMPLEMENT = 0x10;
const uint32_t TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4,
               TSS_ALPHAARG1 = 5, TSS_ALPHAARG2 = 6, TSS_TEXTURETRANSFORMFLAGS = 24;
const uint32_t TTFF_PROJECTED = 256;
const uint32_t SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6,
               SAMP_MIPFILTER = 7, SAMP_MIPMAPLODBIAS = 8, SAMP_MAXANISOTROPY = 10;
const uint32_t TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3;
const uint32_t TADDRESS_CLAMP = 3;
const uint32_t RS_FILLMODE = 8, RS_ALPHATESTENABLE = 15, RS_SRCBLEND = 19, RS_DESTBLEND = 20,
               RS_CULLMODE = 22, RS_ALPHAREF = 24, RS_ALPHAFUNC = 25, RS_ALPHABLENDENABLE = 27,
               RS_FOGCOLOR = 34, RS_STENCILPASS = 55, RS_STENCILFUNC = 56;
const uint32_t FILL_WIREFRAME = 2;
const uint32_t CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3;
const uint32_t CMP_LESS = 2, CMP_LESSEQUAL = 4, CMP_GREATEREQUAL = 7;
const uint32_t STENCILOP_REPLACE = 3, STENCILOP_INCRSAT = 4, STENCILOP_DECRSAT = 5;
const uint32_t BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCCOLOR = 3, BLEND_INVSRCCOLOR = 4,
               BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6, BLEND_DESTCOLOR = 9;

const uint32_t TEXFLAG_CLAMP_U = 0x80, TEXFLAG_CLAMP_V = 0x100, TEXFLAG_PROJECTED = 0x1000,
               TEXFLAG_ANISOTROPIC = 0x2000, TEXFLAG_BIAS_UP = 0x4000, TEXFLAG_BIAS_DOWN = 0x8000,
               TEXFLAG_MIP_POINT = 0x10000, TEXFLAG_MIP_LINEAR = 0x20000,
               TEXFLAG_ALPHA_REF = 0x40000, TEXFLAG_KEEP_EQUAL = 0x80000,
               TEXFLAG_WIREFRAME = 0x400000, TEXFLAG_BUMP = 0x800000,
               TEXFLAG_PROCEDURAL_3D = 0x1000000;
const uint32_t COMPAT_NO_BUMP = 0x400;
const uint32_t FOG_KEEP = 0x12345678; // the blend mode keeps the fog colour

struct TexOp
{
    uint32_t op;
    bool swap;
    bool complement;
};

const TexOp s_ops[24] = {
    {TOP_SELECTARG1, false, false},       {TOP_DISABLE, false, false},
    {TOP_DISABLE, false, false},          {TOP_ADD, false, false},
    {TOP_DISABLE, false, false},          {TOP_MODULATEALPHA_ADDCOLOR, false, false},
    {TOP_ADDSMOOTH, false, false},        {TOP_BLENDTEXTUREALPHA, false, false},
    {TOP_DISABLE, false, false},          {TOP_DISABLE, false, false},
    {TOP_DISABLE, false, false},          {TOP_BLENDTEXTUREALPHAPM, false, false},
    {TOP_DISABLE, false, false},          {TOP_MODULATE, false, false},
    {TOP_MODULATE2X, false, false},       {TOP_MODULATE, false, true},
    {TOP_SELECTARG2, false, false},       {TOP_DISABLE, false, false},
    {TOP_DISABLE, false, false},          {TOP_MODULATEALPHA_ADDCOLOR, true, false},
    {TOP_DISABLE, false, false},          {TOP_BLENDCURRENTALPHA, false, false},
    {TOP_BLENDCURRENTALPHA, true, false}, {TOP_BUMPENVMAP, false, false},
};

TexOp MapOp(int32_t op)
{
    if (op < 0 || op >= int32_t(arrsize(s_ops)))
        return {TOP_DISABLE, false, false};
    return s_ops[op];
}

struct Blend
{
    uint32_t src, dest;
    bool alphaTest;
    uint32_t fog;
};

const Blend s_blends[24] = {
    {0, 0, false, FOG_KEEP},
    {BLEND_ONE, BLEND_ZERO, true, FOG_KEEP},
    {BLEND_ONE, BLEND_ZERO, true, FOG_KEEP},
    {BLEND_ONE, BLEND_ONE, false, 0x00000000},
    {BLEND_SRCALPHA, BLEND_ONE, true, 0x00000000},
    {BLEND_ONE, BLEND_SRCALPHA, true, 0x00000000},
    {BLEND_ONE, BLEND_INVSRCCOLOR, false, 0x00000000},
    {BLEND_SRCALPHA, BLEND_INVSRCALPHA, true, FOG_KEEP},
    {BLEND_INVSRCALPHA, BLEND_SRCALPHA, true, FOG_KEEP},
    {BLEND_SRCCOLOR, BLEND_INVSRCCOLOR, false, 0x00000000},
    {BLEND_INVSRCCOLOR, BLEND_SRCCOLOR, false, 0xFFFFFFFF},
    {BLEND_ONE, BLEND_INVSRCALPHA, false, 0x00000000},
    {BLEND_INVSRCALPHA, BLEND_ONE, true, 0x00000000},
    {BLEND_DESTCOLOR, BLEND_ZERO, false, 0xFFFFFFFF},
    {BLEND_DESTCOLOR, BLEND_SRCCOLOR, false, 0xFF7F7F7F},
    {BLEND_ZERO, BLEND_INVSRCCOLOR, false, 0x00000000},
    {BLEND_ZERO, BLEND_ONE, false, FOG_KEEP},
    {BLEND_ONE, BLEND_ZERO, true, FOG_KEEP},
    {BLEND_ONE, BLEND_ZERO, true, FOG_KEEP},
    {BLEND_SRCALPHA, BLEND_ONE, true, 0x00000000},
    {BLEND_ONE, BLEND_SRCALPHA, true, 0x00000000},
    {BLEND_SRCALPHA, BLEND_INVSRCALPHA, true, FOG_KEEP},
    {BLEND_INVSRCALPHA, BLEND_SRCALPHA, true, FOG_KEEP},
    {BLEND_ZERO, BLEND_ZERO, false, FOG_KEEP},
};

// States collected for one list before the defaults are dropped.
struct StateSet
{
    uint64_t mask = 0;
    uint32_t values[64] = {};
    void Set(unsigned state, uint32_t value)
    {
        mask |= uint64_t(1) << state;
        values[state] = value;
    }
};

unsigned ListLength(const uint32_t* list, unsigned maskWords)
{
    unsigned bits = 0;
    for (unsigned i = 0; i < maskWords; ++i)
        bits += unsigned(__builtin_popcount(list[i]));
    return maskWords + bits;
}

uint32_t ArgFrom(int32_t flags, int32_t texture, int32_t diffuse, int32_t factor)
{
    if (flags & texture)
        return TA_TEXTURE;
    if (flags & diffuse)
        return TA_DIFFUSE;
    if (flags & factor)
        return TA_TFACTOR;
    return TA_CURRENT;
}

class DxShaderStage final : public DxShader
{
  public:
    DxShaderStage(DxContext* context, uint32_t shaderId);
    ~DxShaderStage() override;
    unsigned ApplyPass(unsigned pass, DxPassOut* out) override;
    unsigned GetPassCount() override { return m_passCount; }
    void GetPassInfo(unsigned pass, uint32_t* dataId, uint32_t* lighting, unsigned* texCoordCount,
                     const uint32_t** texGen) override;
    bool IsUsable() override { return m_passCount != 0; }

  private:
    bool BuildPass(unsigned pass, unsigned stages, const DdiStageDef* defs, uint32_t materialFlags);
    bool BuildTextureStage(unsigned stage, const DdiStageDef& def, bool* alphaRef,
                           uint32_t* passFlags);
    void BuildFinalStage(const DdiStageDef& def, uint32_t materialFlags, bool alphaRef);
    void AppendList(unsigned maskWords, const StateSet& set,
                    bool (*isDefault)(unsigned, unsigned, uint32_t), unsigned stage);

    DxContext* m_context;
    unsigned m_passCount = 0;
    uint32_t m_shaderId;
    unsigned m_stageCount[SHADER_MAX_PASSES] = {};
    unsigned m_stateOffset[SHADER_MAX_PASSES] = {};
    TArray<uint32_t> m_program;
};

bool StageDefault(unsigned stage, unsigned state, uint32_t value)
{
    return value == IDxShaderGetStageStateDefault(stage, state);
}

bool SamplerDefault(unsigned, unsigned state, uint32_t value)
{
    return value == IDxShaderGetSamplerStateDefault(state);
}

bool RenderDefault(unsigned, unsigned state, uint32_t value)
{
    return value == IDxShaderGetRenderStateDefault(state);
}

DxShaderStage::DxShaderStage(DxContext* context, uint32_t shaderId)
    : m_context(context), m_shaderId(shaderId)
{
    context->shaderArray[shaderId] = this;
    const DdiCallbacks& cb = DxCallbacks();
    unsigned textureStages = context->adapter.textureStages;
    for (unsigned pass = 0;; ++pass) {
        ASSERT_MSG(pass < SHADER_MAX_PASSES, "pass < SHADER_MAX_PASSES");
        ASSERT_MSG(m_stageCount[pass] <= SHADER_MAX_STAGES,
                   "m_stageCount[pass] <= SHADER_MAX_STAGES");
        ASSERT_MSG(!m_stateOffset[pass], "!m_stateOffset[pass]");
        unsigned budget =
            textureStages + 1 < SHADER_MAX_STAGES ? textureStages + 1 : SHADER_MAX_STAGES;
        unsigned start = m_program.Count();
        bool last = false;
        for (;;) {
            if (budget < 2)
                return;
            DdiStageDef defs[SHADER_MAX_STAGES] = {};
            uint32_t materialFlags = 0;
            m_stageCount[pass] = budget;
            if (!cb.shaderGetPass(shaderId, pass, m_stageCount, defs, &materialFlags, &last))
                return;
            unsigned stages = m_stageCount[pass];
            m_stateOffset[pass] = start;
            if (stages >= 2 && stages <= budget && BuildPass(pass, stages, defs, materialFlags) &&
                stages - 1 <= textureStages)
                break;
            --budget;
            ASSERT_MSG(start <= m_program.Count(), "count <= this->m_count");
            m_program.Truncate(start);
            m_stateOffset[pass] = 0;
        }
        if (last) {
            m_passCount = pass + 1;
            break;
        }
    }
    if (cb.idMarkResident)
        cb.idMarkResident(context->deviceIndex, DDI_ID_SHADER, shaderId);
}

DxShaderStage::~DxShaderStage()
{
    ASSERT_MSG(m_context->shaderArray[m_shaderId] == this,
               "m_context->shaderArray[m_shaderId] == this");
    m_context->shaderArray[m_shaderId] = nullptr;
}

void DxShaderStage::AppendList(unsigned maskWords, const StateSet& set,
                               bool (*isDefault)(unsigned, unsigned, uint32_t), unsigned stage)
{
    uint64_t mask = 0;
    for (uint64_t m = set.mask; m; m &= m - 1) {
        unsigned state = unsigned(__builtin_ctzll(m));
        if (!isDefault(stage, state, set.values[state]))
            mask |= uint64_t(1) << state;
    }
    m_program.Push(uint32_t(mask));
    if (maskWords == 2)
        m_program.Push(uint32_t(mask >> 32));
    for (uint64_t m = mask; m; m &= m - 1)
        m_program.Push(set.values[__builtin_ctzll(m)]);
}

bool DxShaderStage::BuildPass(unsigned pass, unsigned stages, const DdiStageDef* defs,
                              uint32_t materialFlags)
{
    const DdiStageDef& final = defs[stages - 1];
    unsigned base = m_program.Count();
    m_program.Push(uint32_t(final.colorOp));
    if (final.pixelProgramId != -1 || final.vertexProgramId != -1)
        return false;
    m_program.Push(0);
    m_program.Push(0);

    uint32_t passFlags = 0;
    if (pass > 0 && (materialFlags & 0x44000000))
        passFlags |= DX_PASS_DEPTH_LESSEQUAL;
    if (materialFlags & 0x1800020)
        passFlags |= DX_PASS_NO_COLOR;
    else if (materialFlags & 0x40)
        passFlags |= DX_PASS_ALPHA_ONLY;
    uint32_t lighting = 0;

    for (unsigned i = 0; i < stages; ++i) {
        const DdiStageDef& d = defs[i];
        uint32_t texFlags = uint32_t(d.texFlags);
        if (texFlags & TEXFLAG_KEEP_EQUAL)
            passFlags &= ~DX_PASS_DEPTH_LESSEQUAL;
        if ((d.inputs & 0x30) || (texFlags & 0x60))
            lighting |= 1;
        if (d.texLayer == -1) {
            m_program.Push(DX_TEXGEN_BLANK);
            continue;
        }
        uint32_t word;
        bool generated = d.texArray < 0;
        switch (d.texArray) {
            case -1:
                word = 44;
                break;
            case -2:
                word = 43;
                break;
            case -3:
                word = 0x2028;
                break;
            default:
                ASSERT_MSG(d.texArray >= 0, "No valid case for switch variable 'texArray'");
                word = uint32_t(d.texArray);
                break;
        }
        if (texFlags & TEXFLAG_PROJECTED) {
            ASSERT_MSG(texFlags & TEXFLAG_PROCEDURAL_3D, "texFlags & DDI_TEXFLAG_PROCEDURAL_3D");
            ASSERT_MSG(d.texArray < 0, "texArray < 0");
            word |= DX_TEXGEN_WRITE4;
        }
        if (d.texTransform != -1)
            word |=
                (texFlags & TEXFLAG_PROCEDURAL_3D) ? DX_TEXGEN_TRANSFORM3 : DX_TEXGEN_TRANSFORM2;
        else if (generated)
            word |= DX_TEXGEN_WRITE3;
        m_program.Push(word);
    }
    for (unsigned i = 0; i < stages; ++i)
        m_program.Push(uint32_t(defs[i].texLayer));
    for (unsigned i = 0; i < stages; ++i) {
        const DdiStageDef& d = defs[i];
        if (d.texTransform == -1) {
            m_program.Push(DX_TEXGEN_BLANK);
            continue;
        }
        passFlags |= DX_PASS_TEX_TRANSFORMS;
        uint32_t word = uint32_t(d.texTransform);
        if (uint32_t(d.texFlags) & TEXFLAG_BUMP) {
            word |= 0x100;
            passFlags |= DX_PASS_BUMP_MATRICES;
        }
        m_program.Push(word);
    }

    bool alphaRef = false;
    for (unsigned stage = 0; stage + 1 < stages; ++stage)
        if (!BuildTextureStage(stage, defs[stage], &alphaRef, &passFlags))
            return false;
    BuildFinalStage(final, materialFlags, alphaRef);
    m_program[base + 1] |= passFlags;
    m_program[base + 2] = lighting;
    return true;
}

bool DxShaderStage::BuildTextureStage(unsigned stage, const DdiStageDef& d, bool* alphaRef,
                                      uint32_t*)
{
    uint32_t compat = m_context->adapter.compatFlags;
    if ((d.colorOp == 23 || d.alphaOp == 23) && (compat & COMPAT_NO_BUMP))
        return false;
    TexOp color = MapOp(d.colorOp);
    if (color.op == TOP_DISABLE)
        return false;
    StateSet tss, samp;
    int32_t f = d.inputs;
    uint32_t arg1 = ArgFrom(f, 0x1, 0x10, 0x4);
    ASSERT_MSG(stage || arg1 != TA_CURRENT, "stage");
    if (bool(f & 0x40) != color.complement)
        arg1 |= TA_COMPLEMENT;
    uint32_t arg2 = ArgFrom(f, 0, 0x400, 0x100);
    if (f & 0x1000)
        arg2 |= TA_COMPLEMENT;
    tss.Set(TSS_COLOROP, color.op);
    tss.Set(color.swap ? TSS_COLORARG2 : TSS_COLORARG1, arg1);
    tss.Set(color.swap ? TSS_COLORARG1 : TSS_COLORARG2, arg2);

    if (d.alphaOp == 16) {
        tss.Set(TSS_ALPHAOP, TOP_SELECTARG2);
    } else {
        TexOp alpha = MapOp(d.alphaOp);
        if (alpha.op == TOP_DISABLE)
            return false;
        uint32_t a1 = ArgFrom(f, 0x2, 0x20, 0x8);
        if (bool(f & 0x80) != alpha.complement)
            a1 |= TA_COMPLEMENT;
        uint32_t a2 = ArgFrom(f, 0, 0x800, 0x200);
        if (f & 0x2000)
            a2 |= TA_COMPLEMENT;
        tss.Set(TSS_ALPHAOP, alpha.op);
        tss.Set(alpha.swap ? TSS_ALPHAARG2 : TSS_ALPHAARG1, a1);
        tss.Set(alpha.swap ? TSS_ALPHAARG1 : TSS_ALPHAARG2, a2);
        *alphaRef = (uint32_t(d.texFlags) & TEXFLAG_ALPHA_REF) != 0;
    }

    uint32_t texFlags = uint32_t(d.texFlags);
    uint32_t caps = m_context->adapter.devCaps;
    uint32_t filterMetric = 0;
    bool filterWanted =
        IDxDeviceGetMetric(m_context, GR_METRIC_TEXTURE_FILTER, &filterMetric) && filterMetric == 1;
    samp.Set(SAMP_MAGFILTER, TEXF_LINEAR);
    if (((texFlags & TEXFLAG_ANISOTROPIC) || filterWanted) && (caps & DX_CAPS_ANISOTROPY_4) &&
        d.colorOp != 23 && d.alphaOp != 23) {
        samp.Set(SAMP_MINFILTER, TEXF_ANISOTROPIC);
        samp.Set(SAMP_MAXANISOTROPY, (caps & DX_CAPS_ANISOTROPY_16)  ? 16
                                     : (caps & DX_CAPS_ANISOTROPY_8) ? 8
                                                                     : 4);
    } else {
        samp.Set(SAMP_MINFILTER, TEXF_LINEAR);
    }
    bool linearMip = m_context->trilinear || (texFlags & TEXFLAG_MIP_LINEAR) || filterWanted;
    samp.Set(SAMP_MIPFILTER,
             linearMip && !(texFlags & TEXFLAG_MIP_POINT) ? TEXF_LINEAR : TEXF_POINT);
    float bias = 0;
    if (texFlags & TEXFLAG_BIAS_DOWN)
        bias = -0.5f;
    else if (texFlags & TEXFLAG_BIAS_UP)
        bias = 0.5f;
    uint32_t biasBits;
    memcpy(&biasBits, &bias, 4);
    samp.Set(SAMP_MIPMAPLODBIAS, biasBits);
    if (d.texLayer != -1) {
        if (texFlags & TEXFLAG_PROJECTED)
            tss.Set(TSS_TEXTURETRANSFORMFLAGS, TTFF_PROJECTED);
        if (texFlags & TEXFLAG_CLAMP_U)
            samp.Set(SAMP_ADDRESSU, TADDRESS_CLAMP);
        if (texFlags & TEXFLAG_CLAMP_V)
            samp.Set(SAMP_ADDRESSV, TADDRESS_CLAMP);
    }
    AppendList(1, tss, StageDefault, stage);
    AppendList(1, samp, SamplerDefault, stage);
    return true;
}

void DxShaderStage::BuildFinalStage(const DdiStageDef& d, uint32_t materialFlags, bool alphaRef)
{
    StateSet rs;
    uint32_t m = uint32_t(d.colorOp) < arrsize(s_blends) ? uint32_t(d.colorOp) : 0;
    if (m) {
        const Blend& b = s_blends[m];
        rs.Set(RS_ALPHABLENDENABLE, 1);
        rs.Set(RS_SRCBLEND, b.src);
        rs.Set(RS_DESTBLEND, b.dest);
        if (b.alphaTest) {
            rs.Set(RS_ALPHATESTENABLE, 1);
            if (m == 5) {
                rs.Set(RS_ALPHAFUNC, CMP_GREATEREQUAL);
                rs.Set(RS_ALPHAREF, 0);
            } else {
                uint32_t r = alphaRef ? 0xC0 : (m == 1 || m == 2) ? 0x80 : 1;
                if (m == 2 || m == 8) {
                    rs.Set(RS_ALPHAFUNC, CMP_LESSEQUAL);
                    rs.Set(RS_ALPHAREF, 255 - r);
                } else {
                    rs.Set(RS_ALPHAFUNC, CMP_GREATEREQUAL);
                    rs.Set(RS_ALPHAREF, r);
                }
            }
        }
    }
    rs.Set(RS_CULLMODE, (materialFlags & 0x4)   ? CULL_CCW
                        : (materialFlags & 0x8) ? CULL_CW
                                                : CULL_NONE);
    if (uint32_t(d.texFlags) & TEXFLAG_WIREFRAME)
        rs.Set(RS_FILLMODE, FILL_WIREFRAME);
    if (materialFlags & 0x800000)
        rs.Set(RS_STENCILPASS, STENCILOP_INCRSAT);
    else if (materialFlags & 0x1000000)
        rs.Set(RS_STENCILPASS, STENCILOP_DECRSAT);
    else if (materialFlags & 0x2000000)
        rs.Set(RS_STENCILFUNC, CMP_LESS);
    else
        rs.Set(RS_STENCILPASS, STENCILOP_REPLACE);
    m_program.Push(0);
    m_program.Push(0);
    AppendList(2, rs, RenderDefault, 0);
}

unsigned DxShaderStage::ApplyPass(unsigned pass, DxPassOut* out)
{
    if (pass >= m_passCount)
        return 0;
    unsigned stages = m_stageCount[pass];
    const uint32_t* p = m_program.Ptr() + m_stateOffset[pass];
    uint32_t blend = p[0];
    out->psConstants = nullptr;
    out->samplerCount = stages - 1;
    out->texCoordCount = stages - 1;
    out->texGen = p + 3;
    out->samplerLayers = reinterpret_cast<const int32_t*>(p + 3 + stages);
    out->transforms = p + 3 + 2 * stages;
    out->passFlags = p[1];

    DxContext* context = m_context;
    if (context->fogEnabled) {
        uint32_t fog = blend < arrsize(s_blends) ? s_blends[blend].fog : FOG_KEEP;
        if (fog == FOG_KEEP)
            fog = context->fogColorWord;
        if (fog != context->renderStates[RS_FOGCOLOR]) {
            context->renderStates[RS_FOGCOLOR] = fog;
            context->device->SetRenderState(RS_FOGCOLOR, fog);
        }
    }
    const uint32_t* list = p + 3 + 3 * stages;
    for (unsigned stage = 0; stage < stages; ++stage) {
        unsigned n = ListLength(list, 1);
        IDxShaderApplyStageStates(context, stage, n, list);
        list += n;
        n = ListLength(list, 1);
        IDxShaderApplySamplerStates(context, stage, n, list);
        list += n;
    }
    IDxShaderApplyRenderStates(context, ListLength(list, 2), list);
    if (context->pixelShaderBound)
        IDxShaderSetPixelShader(context, nullptr);
    return 1;
}

void DxShaderStage::GetPassInfo(unsigned pass, uint32_t* dataId, uint32_t* lighting,
                                unsigned* texCoordCount, const uint32_t** texGen)
{
    ASSERT(pass < m_passCount);
    const uint32_t* p = m_program.Ptr() + m_stateOffset[pass];
    *dataId = DX_NO_DATA_ID;
    *lighting = p[2];
    *texCoordCount = m_stageCount[pass] - 1;
    *texGen = p + 3;
}

} // namespace

DxShader* IDx9::IDxShaderStageCreate(DxContext* context, uint32_t shaderId)
{
    return MEM_NEW(DxShaderStage, context, shaderId);
}
