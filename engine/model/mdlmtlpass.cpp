// The constructions of layered materials beyond the plain layer material:
// the program construction (a glow program, embedded material data or the
// fixed multi-pass form, by device capability), the fixed multi-pass and
// single-pass forms, and the construction list of the translucent set. Each
// construction the device cannot draw is closed and the next one is tried.
#include "engine/model/mdlint.h"

#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"

#include "base/rtl/rtllog.h"

#include <cstring>

namespace {

// Capability bits of device metric 19.
const uint32_t MDLPASS_CAPS_PROGRAMS = 0x8000;
const uint32_t MDLPASS_CAPS_GLOW = 0x200;
// Layer flags of a lit layer.
const uint32_t MDLPASS_LIT = 0x22;
const unsigned MDLPASS_SORT_LATE = 11;

// Stages of an explicit multi-pass material.
struct MdlPassStages
{
    unsigned m_passes = 0;
    unsigned m_bufferOps[4];
    unsigned m_stageCounts[4];
    unsigned m_count = 0;
    uint32_t m_inputs[8];
    HGrTexture m_textures[8];
    unsigned m_colourOps[8];
    unsigned m_alphaOps[8];
    uint32_t m_flags[8];
    int m_coords[8];
    int m_transforms[8];

    void Pass(unsigned bufferOp, unsigned stages)
    {
        m_bufferOps[m_passes] = bufferOp;
        m_stageCounts[m_passes++] = stages;
    }
    void Stage(const MdlMtlLayers& layers, unsigned layer, unsigned colourOp, unsigned alphaOp,
               uint32_t input, uint32_t flags)
    {
        m_textures[m_count] = layers.m_textures[layer];
        m_colourOps[m_count] = colourOp;
        m_alphaOps[m_count] = alphaOp;
        m_inputs[m_count] = input;
        m_flags[m_count] = flags;
        m_coords[m_count] = layers.m_coords[layer];
        m_transforms[m_count] = layers.m_transforms[layer];
        ++m_count;
    }
    // The material when the device can draw it, else null.
    HGrMaterial Create(uint32_t materialFlags, unsigned sort) const
    {
        HGrMaterial material = GrMaterialCreateMultiPass(
            m_passes, m_bufferOps, m_stageCounts, m_count, m_inputs, m_textures, m_colourOps,
            m_alphaOps, m_flags, m_coords, m_transforms, materialFlags, sort);
        if (material && !MdlTexValidate(material)) {
            HandleClose(material);
            return nullptr;
        }
        return material;
    }
};

unsigned MdlPassLightingOp()
{
    return ModelGetLightingMode() ? GR_TEXOP_MODULATE_2X : GR_TEXOP_MODULATE;
}

// ---------------------------------------------------------------------------
// Program data held by the module

HGrMaterialProgram s_glowProgram;
bool s_embeddedMade;
std::vector<uint8_t> s_embedded[3][2];

// The glow program: pixel shader 1.1 tokens of
//   tex t0; tex t1; mul r0, t0, c0; mad r0, t1, c4, r0
// (the first texture tinted by the constant colour, plus the second scaled
// by the glow colour).
const uint32_t MDLPASS_GLOW_TOKENS[] = {
    0xFFFF0101u,                                                     // ps_1_1
    0x00000042u, 0xB00F0000u,                                        // tex t0
    0x00000042u, 0xB00F0001u,                                        // tex t1
    0x00000005u, 0x800F0000u, 0xB0E40000u, 0xA0E40000u,              // mul r0, t0, c0
    0x00000004u, 0x800F0000u, 0xB0E40001u, 0xA0E40004u, 0x80E40000u, // mad r0, t1, c4, r0
    0x0000FFFFu,                                                     // end
};
const char* const MDLPASS_GLOW_CONSTANTS[] = {
    "grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",  "mdlGlowColor", "grZhot",
    "grViewProjT0", "grViewProjT1",   "grViewProjT2", "grViewProjT3", "grOne",        "grHalf",
};

void MdlPassPut32(std::vector<uint8_t>* out, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

void MdlPassPutChunk(std::vector<uint8_t>* out, const char* tag, const std::vector<uint8_t>& body)
{
    out->insert(out->end(), tag, tag + 4);
    MdlPassPut32(out, uint32_t(body.size()));
    out->insert(out->end(), body.begin(), body.end());
}

// A material file of a layer table over `textures` textures. Layers are
// {file op, texture-coordinate set, file layer flags, texture}.
std::vector<uint8_t> MdlPassMaterialFile(unsigned textures, unsigned sortClass,
                                         std::initializer_list<std::array<uint32_t, 4>> layers)
{
    std::vector<uint8_t> out{'T', 'M', 'A', 'T'};
    MdlPassPut32(&out, 4);
    std::vector<uint8_t> header{2, uint8_t(textures), 0, uint8_t(sortClass), 0, 0, 0, 0};
    for (unsigned k = 0; k < 4; ++k)
        MdlPassPut32(&header, 0xFFFFFFFFu);
    MdlPassPutChunk(&out, "GRMT", header);
    const uint32_t n = uint32_t(layers.size());
    std::vector<uint8_t> table;
    MdlPassPut32(&table, n);
    // Array offsets count from each offset's own place (12 + 4k from the tag).
    for (unsigned k = 0; k < 5; ++k)
        MdlPassPut32(&table, (8 + 24 + 4 * n * k) - (12 + 4 * k));
    for (const auto& l : layers)
        MdlPassPut32(&table, l[0]);
    for (const auto& l : layers)
        MdlPassPut32(&table, l[1]);
    for (size_t i = 0; i < layers.size(); ++i)
        MdlPassPut32(&table, 0xFFFFFFFFu); // no transform
    for (const auto& l : layers)
        MdlPassPut32(&table, l[2]);
    for (const auto& l : layers)
        MdlPassPut32(&table, l[3]);
    MdlPassPutChunk(&out, "GRSN", table);
    return out;
}

// The embedded materials: the base texture lit by the vertex colour (twice
// over in the lighting mode) with the glow texture added; the sort-2 form
// blends its glow; the three-layer form modulates a third texture in.
void MdlPassMakeEmbedded()
{
    // File ops: 0 load, 3 add, 5 add-modulate-alpha, 12 modulate, 13
    // modulate 2x; file layer flags 0x2 modulate by, 0x200000 modulate 2x
    // by, 0x10 the vertex colour.
    for (unsigned lighting = 0; lighting < 2; ++lighting) {
        const uint32_t lit = lighting ? 0x200010u : 0x12u;
        s_embedded[MDL_EMBED_TWO_LAYERS][lighting] =
            MdlPassMaterialFile(2, 1, {{0, 0, lit, 0}, {3, 1, 0, 1}});
        s_embedded[MDL_EMBED_TWO_LAYERS_SORT2][lighting] =
            MdlPassMaterialFile(2, 2, {{0, 0, lit, 0}, {5, 1, 0, 1}});
        s_embedded[MDL_EMBED_THREE_LAYERS][lighting] =
            MdlPassMaterialFile(3, 1, {{0, 0, lit, 0}, {3, 1, 0, 1}, {13, 0, 0, 2}});
    }
    s_embeddedMade = true;
}

} // namespace

HGrMaterialProgram MdlTexGetGlowProgram()
{
    if (!s_glowProgram)
        s_glowProgram = GrMaterialProgramCreate(
            0, sizeof(MDLPASS_GLOW_TOKENS), MDLPASS_GLOW_TOKENS,
            unsigned(sizeof(MDLPASS_GLOW_CONSTANTS) / sizeof(MDLPASS_GLOW_CONSTANTS[0])),
            MDLPASS_GLOW_CONSTANTS);
    return s_glowProgram;
}

const std::vector<uint8_t>& MdlTexGetEmbeddedMaterial(MdlEmbeddedMaterial kind, bool lighting)
{
    if (!s_embeddedMade)
        MdlPassMakeEmbedded();
    return s_embedded[kind][lighting ? 1 : 0];
}

void MdlTexReleasePrograms()
{
    HandleCloseSafe(s_glowProgram);
    s_glowProgram = nullptr;
}

bool MdlTexValidate(HGrMaterial material)
{
    // Without a device nothing is drawn: any construction will do.
    if (!IGrDeviceGetCount())
        return true;
    return GrDeviceValidateMaterial(nullptr, material);
}

HGrMaterial MdlTexCreateFixedMultiPass(const MdlMtlLayers& layers, uint32_t flags, unsigned sort,
                                       uint32_t effectFlags, bool plain)
{
    const unsigned n = layers.m_count;
    if (n < 2)
        return nullptr;
    const unsigned lightingOp = MdlPassLightingOp();
    const bool glow = (effectFlags & 0x1) != 0;
    const unsigned frameBlend = sort == 2 && !plain ? 0 : 7;
    auto bufferOp = [&](unsigned k) { return layers.m_ops[k] == 3 ? 4u : layers.m_ops[k]; };
    auto alphaOp = [&](unsigned k) { return layers.m_ops[k] == 7 ? 21u : 16u; };
    const uint32_t state = GR_TEXFLAG_PASS_STATE;
    MdlPassStages p;
    if (n == 2) {
        p.Pass(frameBlend, 1);
        p.Stage(layers, 1, 14, 14, 0x603, layers.m_flags[1]);
    } else if (n == 3) {
        p.Pass(frameBlend, 1);
        p.Pass(bufferOp(2), 2);
        p.Stage(layers, 1, lightingOp, 14, 0xc03, layers.m_flags[1]);
        p.Stage(layers, 2, glow ? 13 : 0, alphaOp(2), glow ? 0x303 : 3, layers.m_flags[2] | state);
        p.Stage(layers, 1, 16, 14, 2, layers.m_flags[1] | state);
    } else {
        p.Pass(frameBlend, 1);
        p.Pass(bufferOp(2), 2);
        p.Pass(bufferOp(3), 2);
        p.Stage(layers, 1, lightingOp, 14, 0xc03, layers.m_flags[1]);
        p.Stage(layers, 2, 0, alphaOp(2), 3, layers.m_flags[2] | state);
        p.Stage(layers, 1, 16, 14, 2, layers.m_flags[1] | state);
        p.Stage(layers, 3, glow ? 13 : 0, alphaOp(3), glow ? 0x303 : 3, layers.m_flags[3] | state);
        p.Stage(layers, 1, 16, 14, 2, layers.m_flags[1] | state);
    }
    return p.Create(flags, sort);
}

HGrMaterial MdlTexCreateProgramMaterial(const MdlMtlLayers& layers, uint32_t flags, unsigned sort,
                                        uint32_t effectFlags, bool plain)
{
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const unsigned n = layers.m_count;
    if (!(caps & MDLPASS_CAPS_PROGRAMS))
        return MdlTexCreateFixedMultiPass(layers, flags, sort, effectFlags, plain);
    const bool sort2 = sort == 2 && !plain;
    if (caps & MDLPASS_CAPS_GLOW) {
        if (n != 2)
            return MdlTexCreateFixedMultiPass(layers, flags, sort, effectFlags, plain);
        const HGrMaterialProgram program = MdlTexGetGlowProgram();
        const unsigned textureCount = 2;
        const unsigned frameBlend = sort2 ? 0 : 7;
        return GrMaterialCreateWithProgram(1, &program, nullptr, &textureCount, layers.m_textures,
                                           layers.m_flags, layers.m_coords, layers.m_transforms,
                                           &frameBlend, flags | 0x1800000, sort);
    }
    const bool lighting = ModelGetLightingMode();
    const std::vector<uint8_t>* data = nullptr;
    if (n == 2)
        data = &MdlTexGetEmbeddedMaterial(sort2 ? MDL_EMBED_TWO_LAYERS_SORT2 : MDL_EMBED_TWO_LAYERS,
                                          lighting);
    else if (n == 3 && layers.m_ops[2] == 14 && lighting)
        data = &MdlTexGetEmbeddedMaterial(MDL_EMBED_THREE_LAYERS, lighting);
    if (!data)
        return MdlTexCreateFixedMultiPass(layers, flags, sort, effectFlags, plain);
    return GrMaterialCreateFromData(uint32_t(data->size()), data->data(), n, layers.m_textures, 0,
                                    nullptr, flags);
}

HGrMaterial MdlTexCreateSinglePass(const MdlMtlLayers& layers, uint32_t flags, unsigned kind)
{
    const unsigned n = layers.m_count;
    if (!n || n >= 5)
        return nullptr;
    const unsigned first = layers.m_ops[0];
    if (first != 0 && first != 1 && first != 2 && first != 7 && first != 8)
        return nullptr;
    bool lit = false;
    for (unsigned i = 0; i < n; ++i) {
        if (i && layers.m_ops[i] != 13 && layers.m_ops[i] != 14)
            return nullptr;
        lit = lit || (layers.m_flags[i] & MDLPASS_LIT) == MDLPASS_LIT;
    }
    MdlPassStages p;
    const uint32_t keep = 0xfffbff84u;
    p.Stage(layers, 0, lit ? MdlPassLightingOp() : 0, 13,
            (lit ? 0x601u : 0x201u) | (first == 0 ? 0x20u : 0x02u), layers.m_flags[0] & keep);
    for (unsigned i = 1; i < n; ++i) {
        if ((layers.m_flags[i] & 0x200022u) == 0x200022u)
            continue;
        p.Stage(layers, i, layers.m_ops[i], 16, 1, layers.m_flags[i] & keep);
    }
    p.Pass(7, p.m_count);
    return p.Create(flags, MdlTexSortOrder(kind, first));
}

HGrMaterial MdlTexCreateTranslucentLayeredMaterial(const CModelGeom* geom,
                                                   const MdlLayeredMaterial& record,
                                                   const HGrTexture* blitTextures,
                                                   uint32_t setFlags)
{
    MdlMtlLayers layers;
    MdlMtlPickLayers(geom, record, blitTextures, &layers);
    const uint32_t flags = setFlags | record.m_word;
    const unsigned n = layers.m_count;
    if (record.m_pixelShader == 1 || record.m_pixelShader == 2) {
        if (HGrMaterial material = MdlTexCreateProgramMaterial(layers, flags, 15, 0, true))
            return material;
    }
    if (HGrMaterial material = MdlTexCreateSinglePass(layers, flags, record.m_shader))
        return material;
    if (n == 2 && layers.m_ops[0] == 0 && layers.m_ops[1] == 5 &&
        (layers.m_flags[1] & MDLPASS_LIT) == MDLPASS_LIT) {
        // The lit second layer first, the first layer added over it.
        MdlPassStages p;
        p.Pass(7, 2);
        p.Stage(layers, 1, MdlPassLightingOp(), 0, 0xc03, layers.m_flags[1] & 0xffffff84u);
        p.Stage(layers, 0, 19, 0, 9, layers.m_flags[0] & 0xffffff84u);
        if (HGrMaterial material = p.Create(flags, MdlTexSortOrder(record.m_shader, 0)))
            return material;
    }
    bool load = n > 0;
    for (unsigned i = 0; i < n && load; ++i)
        load = layers.m_ops[i] == 3 && !(layers.m_flags[i] & 0x07);
    if (load) {
        unsigned ops[MDL_MAX_MATERIAL_LAYERS + 1];
        uint32_t layerFlags[MDL_MAX_MATERIAL_LAYERS + 1];
        for (unsigned i = 0; i < n; ++i) {
            ops[i] = 4;
            layerFlags[i] = layers.m_flags[i] | 0x12;
        }
        if (HGrMaterial material = GrMaterialCreate(
                n, layers.m_textures, ops, layerFlags, layers.m_coords, layers.m_transforms, flags,
                record.m_shader == MDLPASS_SORT_LATE ? 15 : MDLPASS_SORT_LATE))
            return material;
    }
    return MdlTexCreateLayeredMaterial(geom, record, blitTextures, setFlags);
}
