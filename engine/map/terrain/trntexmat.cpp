// The terrain's material data: the layer plans of each material kind, the
// stored material records made from them by the material-file writer, and
// the pixel programs (ps 1.1 token streams) of the program family.
#include "base/rtl/rtllog.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trntexmat.h"
#include "engine/gr/grmatwrite.h"

namespace {

// ps 1.1 tokens.
const uint32_t PS_1_1 = 0xFFFF0101;
const uint32_t PS_END = 0x0000FFFF;
const uint32_t OP_TEX = 0x42;
const uint32_t OP_LRP = 0x12;
const uint32_t REG_TEMP = 0x00000000;
const uint32_t REG_TEXTURE = 0x30000000;

uint32_t Dest(uint32_t type, unsigned n)
{
    return 0x80000000u | 0x000F0000u | type | n;
}

uint32_t Src(uint32_t type, unsigned n, bool alpha = false)
{
    return 0x80000000u | (alpha ? 0x00FF0000u : 0x00E40000u) | type | n;
}

// Samples `textures` stages, then lays each stage after the first over
// the result by its own alpha.
TArray<uint32_t> BlendProgram(unsigned textures)
{
    TArray<uint32_t> t;
    t.Push(PS_1_1);
    for (unsigned i = 0; i < textures; ++i) {
        t.Push(OP_TEX);
        t.Push(Dest(REG_TEXTURE, i));
    }
    for (unsigned i = 1; i < textures; ++i) {
        t.Push(OP_LRP);
        t.Push(Dest(REG_TEMP, 0));
        t.Push(Src(REG_TEXTURE, i, true));
        t.Push(Src(REG_TEXTURE, i));
        t.Push(i == 1 ? Src(REG_TEXTURE, 0) : Src(REG_TEMP, 0));
    }
    t.Push(PS_END);
    return t;
}

// The material file's op numbers: the layer's ops without the screen op,
// which comes last.
uint32_t FileOp(unsigned op)
{
    if (op <= 5)
        return op;
    if (op == GR_TEXOP_SCREEN)
        return 15;
    ASSERT_MSG(op <= 15, "op <= 15");
    return op - 1;
}

// The material file's layer flag bits.
uint32_t FileFlags(uint32_t flags)
{
    static const uint32_t s_map[][2] = {
        {0x1, 0x1},         {0x2, 0x2},         {0x4, 0x200000},      {0x8, 0x4},
        {0x10, 0x8},        {0x20, 0x10},       {0x40, 0x20},         {0x80, 0x40},
        {0x100, 0x80},      {0x200, 0x100},     {0x400, 0x200},       {0x800, 0x400},
        {0x1000, 0x800},    {0x2000, 0x1000},   {0x4000, 0x2000},     {0x8000, 0x4000},
        {0x20000, 0x10000}, {0x40000, 0x20000}, {0x200000, 0x100000},
    };
    uint32_t out = 0;
    for (const auto& m : s_map)
        if (flags & m[0])
            out |= m[1];
    return out;
}

TArray<uint8_t> Record(const TrnMatPlan& plan)
{
    MatWrite::Material m;
    unsigned arrays = 1, transforms = 0;
    m.layers.clear();
    for (unsigned i = 0; i < plan.count; ++i) {
        const TrnMatLayer& l = plan.layers[i];
        MatWrite::Layer layer;
        layer.op = FileOp(l.op);
        layer.texArray = l.texArray;
        layer.transform = l.transform;
        layer.flags = FileFlags(l.flags);
        layer.texture = l.texture;
        m.layers.push_back(layer);
        if (l.texArray >= 0 && unsigned(l.texArray) + 1 > arrays)
            arrays = unsigned(l.texArray) + 1;
        if (l.transform >= 0 && unsigned(l.transform) + 1 > transforms)
            transforms = unsigned(l.transform) + 1;
    }
    m.texArrayRange = uint8_t(arrays);
    m.textureCount = uint8_t(plan.textureCount);
    m.texTransformRange = uint8_t(transforms);
    std::vector<uint8_t> bytes = MatWrite::Build(m);
    TArray<uint8_t> out;
    out.Append(bytes.data(), unsigned(bytes.size()));
    return out;
}

// Records by resolution, switch, kind and atlas layers, each kept with the
// stage flags it was made with.
struct TrnMatCache
{
    bool made[2][2][TRN_MAT_KINDS][3] = {};
    uint32_t flags[2][2][TRN_MAT_KINDS][3] = {};
    TArray<uint8_t> records[2][2][TRN_MAT_KINDS][3];
};
TrnMatCache s_cache;

} // namespace

TrnMatPlan TrnMaterialPlan(bool hires, unsigned kind, bool alternate, uint32_t stageFlags,
                           unsigned atlasLayers)
{
    ASSERT_MSG(atlasLayers >= 1 && atlasLayers <= 3, "atlasLayers >= 1 && atlasLayers <= 3");
    TrnMatPlan plan = {};
    auto add = [&](unsigned op, int texArray, uint32_t flags, int transform = -1) {
        ASSERT_MSG(plan.count < TRN_MAT_MAX_LAYERS, "plan.count < TRN_MAT_MAX_LAYERS");
        plan.layers[plan.count++] = {op, texArray, transform, flags | stageFlags,
                                     plan.textureCount++};
    };
    // The chunk texture's own coordinates: set 3 of the high-resolution
    // vertices, set 0 of the low-resolution ones.
    const int chunkArray = hires ? 3 : 0;
    add(GR_TEXOP_LOAD, 0, 0);
    if (hires)
        for (int layer = 1; layer < int(atlasLayers); ++layer)
            add(GR_TEXOP_BLEND_ALPHA, layer, 0);
    if (kind == TRN_MAT_OVERLAY) {
        add(GR_TEXOP_ADD, chunkArray, GR_TEXFLAG_TRANSFORM, 0);
        return plan;
    }
    // The light texture: the shadow colour laid over by darkness. The
    // alternate set leaves the ground unlit.
    if (!alternate)
        add(GR_TEXOP_BLEND_ALPHA, chunkArray, 0);
    if (kind == TRN_MAT_SHINY)
        add(GR_TEXOP_ADD_MODULATE_ALPHA, chunkArray, 0);
    return plan;
}

const TArray<uint8_t>& TrnMaterialRecord(bool hires, bool alternate, unsigned kind,
                                         uint32_t stageFlags, unsigned atlasLayers)
{
    ASSERT_MSG(kind < TRN_MAT_KINDS, "kind < TRN_MAT_KINDS");
    ASSERT_MSG(atlasLayers >= 1 && atlasLayers <= 3, "atlasLayers >= 1 && atlasLayers <= 3");
    const unsigned l = hires ? atlasLayers - 1 : 2;
    bool& made = s_cache.made[hires][alternate][kind][l];
    uint32_t& flags = s_cache.flags[hires][alternate][kind][l];
    TArray<uint8_t>& record = s_cache.records[hires][alternate][kind][l];
    if (!made || flags != stageFlags) {
        record = Record(TrnMaterialPlan(hires, kind, alternate, stageFlags, l + 1));
        flags = stageFlags;
        made = true;
    }
    return record;
}

TArray<uint32_t> TrnMaterialProgramTokens(bool hires, unsigned kind, unsigned atlasLayers)
{
    unsigned textures = hires ? atlasLayers + 1 : 2;
    if (kind == TRN_MAT_SHINY)
        ++textures;
    return BlendProgram(textures);
}

HGrMaterialProgram TrnMaterialProgram(bool hires, unsigned kind, unsigned atlasLayers)
{
    static const char* const s_names[] = {"trnShinyScale", "trnShinyStrength", "trnShinyHeight",
                                          "trnNScale",     "trnConst0",        "trnShinyStep"};
    TArray<uint32_t> tokens = TrnMaterialProgramTokens(hires, kind, atlasLayers);
    const bool shiny = kind == TRN_MAT_SHINY;
    return GrMaterialProgramCreate(0, tokens.Count() * 4, tokens.Ptr(), shiny ? 6 : 0,
                                   shiny ? s_names : nullptr);
}
