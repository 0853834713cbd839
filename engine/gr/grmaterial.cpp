// Materials, collages and the layered, multi-pass and program-pass shaders;
// the material handles and the back end's collage and pass callbacks.
#include <climits>
#include <map>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grmatint.h"

namespace {

// Builds materials from texture layers, explicit stages or device programs, and shares equal ones
// through three maps. A create function fills a new shader object, derives its flags and key, and
// interns it; it then interns the collage and passes both references to IGrMaterialIntern, which
// settles the sort order. The maps hold plain pointers, and each destructor takes its own object
// out. Queries that need final data resolve the material first, while the Ddi callbacks go from an
// id to the object and hand its texture ids or stage records to the back end.
const unsigned KIND_LAYERED = 1;
// The kind is the first word of a shader key, so a layered key and a record key can never compare
// equal even where the words after it happen to match.
const unsigned KIND_RECORDS = 2;

// Keys hold object addresses, with 0 for a null texture. An entry must go when its object dies, or
// a later object at the same address could match a stale key.
std::map<std::vector<uintptr_t>, CIGrCollage*> s_collages;
std::map<std::vector<uint32_t>, CIGrShader*> s_shaders;
std::map<std::vector<uintptr_t>, CIGrMaterial*> s_materials;

// The ops that may keep GR_TEXFLAG_BLEND_AS_OPAQUE; IGrMaterialCreate strips the flag from a layer
// with any other op. They are the same six values that the multi-pass table maps to.
bool IsOpaqueBlendOp(unsigned op)
{
    return op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8;
}

// Public material flags onto shader flags (layered, multi-pass and program
// kinds).
uint32_t MapPublicFlags(uint32_t f, unsigned sortOrder)
{
    uint32_t s = 0;
    if (f & 0x1)
        s |= 0x2;
    if (f & 0x8)
        s |= 0x20;
    if (f & 0x10)
        s |= 0x40;
    if (f & 0x20)
        s |= 0x80;
    if (f & 0x40)
        s |= 0x100;
    // Disabled culling wins over the reversed bit: 0x200080 gives GR_CULL_NONE, yet still sets
    // 0x1000000 below. Exactly one cull value is chosen on every path.
    if (f & GR_MATERIAL_DISABLE_CULLING)
        s |= GR_CULL_NONE;
    else if (f & 0x200000)
        s |= GR_CULL_REVERSED;
    else
        s |= GR_CULL_DEFAULT;
    if (f & 0x200000)
        s |= 0x1000000;
    if (f & 0x100000)
        s |= 0x800000;
    if (f & 0x400000)
        s |= 0x2000000;
    // This bit passes only when none of 0x100000, 0x200000 and 0x400000 is set, the three bits
    // that pick sort orders 12 to 14 in ChooseSortOrder.
    if ((f & 0x10000) && !(f & 0x700000))
        s |= 0x10000;
    if (f & 0x1000000)
        s |= 0x80000;
    if (f & 0x800000)
        s |= 0x20000;
    if (f & 0x400)
        s |= 0x800;
    if (f & 0x8000)
        s |= 0x8000;
    if (f & (0x400 | 0x8000))
        s |= 0x20000000;
    // This tests the order the caller asked for, since the create functions call here before
    // ChooseSortOrder may replace it.
    if (sortOrder == 1)
        s |= 0x2000;
    return s;
}

// Settles the sort group, so the result is never GR_SORT_DEFAULT. An explicit order that doesn't
// fit the shader's translucency is logged and replaced: a translucent shader with order 3 gets 11,
// an opaque one with order 5 gets 2, and an opaque one with order 13 keeps it.
unsigned ChooseSortOrder(uint32_t publicFlags, uint32_t shaderFlags, unsigned sortOrder)
{
    const bool translucent = (shaderFlags & GR_SHADER_TRANSLUCENT) != 0;
    if (sortOrder == GR_SORT_DEFAULT) {
        // The three flag bits are tried in this order and come before translucency, so 0x300000
        // gives 12 for opaque and translucent shaders alike.
        if (publicFlags & 0x100000)
            return 12;
        if (publicFlags & 0x200000)
            return 13;
        if (publicFlags & 0x400000)
            return 14;
        return translucent ? 11 : 2;
    }
    if (translucent && sortOrder >= 1 && sortOrder <= 3) {
        LOG_AT(2, "Sort order %u not valid for translucent material", sortOrder);
        return 11;
    }
    if (!translucent && !(sortOrder >= 1 && sortOrder <= 3) &&
        !(sortOrder >= 12 && sortOrder <= 14)) {
        LOG_AT(2, "Sort order %u not valid for opaque material", sortOrder);
        return 2;
    }
    return sortOrder;
}

// Adds a stage record to a shader key as nine words, so two shaders are equal only if every one of
// those fields is.
void AppendRecord(std::vector<uint32_t>* key, const DdiStageDef& r)
{
    // Walks the record as an array, which relies on DdiStageDef being nine consecutive int32_t
    // fields with inputs first. A change to that struct must be matched by the count here, or a
    // new field won't tell shaders apart.
    const int32_t* w = &r.inputs;
    for (unsigned i = 0; i < 9; ++i)
        key->push_back(uint32_t(w[i]));
}

// Keeps the layers as parallel vectors, one element per layer, and works out its passes anew on
// each GetPass call rather than storing them.
class CLayeredShader : public CIGrShader
{
  public:
    bool GetPass(unsigned pass, unsigned* stageCounts, DdiStageDef* records, bool* last) override
    {
        // The plan comes first because the fill below reads stageCounts[pass] as the plan left it.
        // A false result makes DdiShaderGetPass use its fallback records.
        if (!IGrStagePlan(unsigned(m_ops.size()), m_ops.data(), m_layerFlags.data(), pass,
                          stageCounts, records, last))
            return false;
        std::vector<GrStageLayerInfo> layers(m_ops.size());
        // The number is the layer's place in the collage, which matches because the collage is
        // interned from the same layers; -1 stands for an identity layer, which samples no
        // texture.
        for (size_t i = 0; i < m_ops.size(); ++i)
            layers[i] = {m_textured[i] ? int(i) : -1, m_texArray[i], m_texTransform[i]};
        IGrStageFill(records, stageCounts[pass], layers.data());
        return true;
    }

    std::vector<unsigned> m_ops;
    std::vector<uint32_t> m_layerFlags;
    std::vector<int> m_texArray;
    std::vector<int> m_texTransform;
    std::vector<bool> m_textured;
};

// Multi-pass and program-pass shaders: their records are made at creation.
class CRecordShader : public CIGrShader
{
  public:
    // Gives back the references GrMaterialCreateWithProgram took. This also runs for a duplicate
    // that IGrShaderIntern deletes, so each shader object needs its own references.
    ~CRecordShader() override
    {
        for (CIGrMaterialProgram* program : m_programs)
            if (program)
                program->DecRef();
    }

    // On entry stageCounts[pass] is the room in records, on success the number written. With pass
    // counts {3, 2}, pass 1 skips three records, copies records 3 and 4, and reports itself as the
    // last.
    bool GetPass(unsigned pass, unsigned* stageCounts, DdiStageDef* records, bool* last) override
    {
        // A pass past the end or too little room fails before anything is written.
        if (pass >= m_passCounts.size() || stageCounts[pass] < m_passCounts[pass])
            return false;
        unsigned first = 0;
        for (unsigned p = 0; p < pass; ++p)
            first += m_passCounts[p];
        for (unsigned i = 0; i < m_passCounts[pass]; ++i)
            records[i] = m_records[first + i];
        stageCounts[pass] = m_passCounts[pass];
        *last = pass + 1 == m_passCounts.size();
        return true;
    }

    // The records of all passes lie end to end, each pass closed by a terminator whose alphaOp is
    // GR_TEXOPS and whose colorOp is the frame buffer op.
    std::vector<DdiStageDef> m_records;
    // Each count includes the terminator, so a pass of two stages counts 3, and the sum is the
    // size of m_records.
    std::vector<unsigned> m_passCounts;
    // The records name programs by id only; these references keep the programs alive as long as
    // the shader.
    std::vector<CIGrMaterialProgram*> m_programs;
};

// Sets each range to the highest index used plus one, so arrays 0 and 2 give 3 and no array at all
// gives 0. Texture arrays -2 and -3 add nothing to the range but mark generated coordinates.
void SetRanges(CIGrShader* shader, const std::vector<DdiStageDef>& records)
{
    int maxArray = -1, maxTransform = -1;
    for (const DdiStageDef& r : records) {
        // Terminators describe the frame buffer blend, not a texture, and hold INT_MAX in their
        // array and transform fields.
        if (r.alphaOp == int32_t(GR_TEXOPS))
            continue;
        // INT_MAX stands for no array; letting it through would overflow the addition of one
        // below.
        if (r.texArray >= 0 && r.texArray != INT_MAX)
            maxArray = std::max(maxArray, int(r.texArray));
        if ((uint32_t(r.texFlags) & GR_TEXFLAG_TRANSFORM) && r.texTransform >= 0)
            maxTransform = std::max(maxTransform, int(r.texTransform));
        if (r.texArray == -2 || r.texArray == -3)
            shader->m_flags |= GR_SHADER_GENERATED_COORDS;
    }
    shader->m_texArrayRange = unsigned(maxArray + 1);
    shader->m_texTransformRange = unsigned(maxTransform + 1);
}

CIGrCollage* CollageOf(CIGrMaterial* material)
{
    return material->m_collage;
}

} // namespace

// ---------------------------------------------------------------------------
// Collages

CIGrCollage::~CIGrCollage()
{
    // The key is rebuilt the way IGrCollageIntern built it, in texture order with 0 for null, and
    // the entry is removed before the textures are released.
    std::vector<uintptr_t> key;
    for (CIGrTexture* t : m_textures)
        key.push_back(uintptr_t(t));
    auto found = s_collages.find(key);
    if (found != s_collages.end() && found->second == this)
        s_collages.erase(found);
    for (CIGrTexture* t : m_textures)
        if (t)
            t->DecRef();
}

// Rebuilds the cached texture ids and cube mask when the global texture generation has moved on.
// Code that hands out m_ids calls this first.
void CIGrCollage::Refresh()
{
    if (m_generation == IGrTextureGetGeneration() && m_ids.size() == m_textures.size())
        return;
    m_ids.clear();
    m_cubeMask = 0;
    for (size_t i = 0; i < m_textures.size(); ++i) {
        CIGrTexture* t = m_textures[i];
        m_ids.push_back(t ? IGrTextureGetId(t) : DDI_INVALID_ID);
        // The mask has one bit per texture, so only the first 32 can be marked; a larger shift
        // would be undefined for a 32-bit value.
        if (t && IGrTextureGetType(t) == DDI_TEXTURE_CUBE && i < 32)
            m_cubeMask |= 1u << i;
    }
    m_generation = IGrTextureGetGeneration();
}

// Returns the shared collage for this exact texture list with one reference for the caller. Order
// counts, so {A, B} and {B, A} are two collages, and a count of 0 gives one shared empty collage
// without touching the textures pointer.
CIGrCollage* IGrCollageIntern(unsigned count, const HGrTexture* textures)
{
    std::vector<uintptr_t> key;
    for (unsigned i = 0; i < count; ++i)
        key.push_back(textures[i] ? uintptr_t(IGrTextureFromHandle(textures[i])) : 0);
    auto found = s_collages.find(key);
    if (found != s_collages.end()) {
        found->second->IncRef();
        return found->second;
    }
    auto* collage = new CIGrCollage;
    for (uintptr_t t : key) {
        auto* texture = reinterpret_cast<CIGrTexture*>(t);
        // The collage holds its own reference on each texture, so the addresses in its key stay
        // valid for as long as its entry is in the map.
        if (texture)
            texture->IncRef();
        collage->m_textures.push_back(texture);
    }
    // Starting one generation behind forces the Refresh below to do its work. The size test there
    // wouldn't do so for an empty collage, where both sizes are 0.
    collage->m_generation = IGrTextureGetGeneration() - 1;
    collage->Refresh();
    collage->IncRef();
    s_collages[key] = collage;
    return collage;
}

// ---------------------------------------------------------------------------
// Shaders

CIGrShader::~CIGrShader()
{
    // An empty key means the shader isn't in the map: it was never given a key, or IGrShaderIntern
    // cleared it before deleting a duplicate.
    if (!m_key.empty()) {
        auto found = s_shaders.find(m_key);
        if (found != s_shaders.end() && found->second == this)
            s_shaders.erase(found);
    }
}

// Takes over the given shader, whose key must be complete, and returns the shared one with a
// reference for the caller. The argument may be deleted here, so callers must go on with the
// returned pointer only.
CIGrShader* IGrShaderIntern(CIGrShader* shader)
{
    auto found = s_shaders.find(shader->m_key);
    if (found != s_shaders.end()) {
        shader->m_key.clear();
        delete shader;
        found->second->IncRef();
        return found->second;
    }
    // The id is assigned only once the shader is known to be new, so duplicates use up no ids; a
    // shader that already has one keeps it.
    if (shader->m_id == DDI_INVALID_ID)
        IGrIdAssign(shader, DDI_ID_SHADER);
    shader->IncRef();
    s_shaders[shader->m_key] = shader;
    return shader;
}

// ---------------------------------------------------------------------------
// Material objects

CIGrMaterial::~CIGrMaterial()
{
    // The entry goes before the collage and shader are released, because the key contains their
    // addresses and those may be reused once they are freed.
    auto found = s_materials.find(m_key);
    if (found != s_materials.end() && found->second == this)
        s_materials.erase(found);
    if (m_collage)
        m_collage->DecRef();
    if (m_shader)
        m_shader->DecRef();
    if (m_internedShader)
        m_internedShader->DecRef();
}

// Consumes one reference each to collage and shader: a new material keeps them, and a match drops
// them. The result carries one reference for the caller. On a match the existing material's
// resolved state stands, as that argument isn't part of the key.
CIGrMaterial* IGrMaterialIntern(CIGrCollage* collage, CIGrShader* shader, uint32_t flags,
                                unsigned sortOrder, bool resolved)
{
    // Clearing these bits where the order of drawing makes no difference lets materials that
    // differ only in them share one object.
    if (!(shader->m_flags & GR_SHADER_ORDER_DEPENDENT))
        flags &= ~uint32_t(0x20000 | 0x40000 | 0x80000);
    if (!shader->IsBinary())
        sortOrder = ChooseSortOrder(flags, shader->m_flags, sortOrder);
    // The key uses the settled order, so an opaque shader with flags 0 gives the same material for
    // GR_SORT_DEFAULT and for 2. Binary shaders skip that choice and always enter 0 here, whatever
    // order was asked for.
    std::vector<uintptr_t> key{uintptr_t(collage), uintptr_t(shader), flags,
                               shader->IsBinary() ? 0u : sortOrder};
    auto found = s_materials.find(key);
    if (found != s_materials.end()) {
        // The material found already holds references to this same collage and shader, so dropping
        // the caller's can't destroy them.
        collage->DecRef();
        shader->DecRef();
        found->second->IncRef();
        return found->second;
    }
    auto* material = new CIGrMaterial;
    material->m_collage = collage;
    material->m_shader = shader;
    material->m_flags = flags;
    material->m_sortOrder = sortOrder;
    material->m_resolved = resolved;
    material->m_key = key;
    material->IncRef();
    s_materials[key] = material;
    return material;
}

// Turns the caller's reference into a handle. The reference is dropped only after the handle
// exists, and the caller shouldn't use the pointer after that.
HGrMaterial IGrMaterialMakeHandle(CIGrMaterial* material)
{
    HGrMaterial handle = HandleCreate<HGrMaterial>(material, "HGrMaterial", HANDLE_KEY_GR_MATERIAL);
    material->DecRef();
    return handle;
}

// The pointer is borrowed: no reference is added, so it must not outlive the handle's hold on the
// material.
CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material)
{
    ASSERT_MSG(material, "material");
    auto* ptr = dynamic_cast<CIGrMaterial*>(HandleLookup(material, HANDLE_KEY_GR_MATERIAL));
    ASSERT_MSG(ptr, "materialPtr");
    return ptr;
}

// Builds a layered material and returns it with one reference. The per-layer flag, array and
// transform lists may be null, which stands for 0, 0 and -1.
CIGrMaterial* IGrMaterialCreate(unsigned layerCount, const HGrTexture* textures,
                                const unsigned* texOps, const uint32_t* texFlags,
                                const int* texArray, const int* texTransform, uint32_t flags,
                                unsigned sortOrder)
{
    ASSERT_MSG(layerCount >= 1, "layerCount");
    ASSERT_MSG(textures, "textures");
    ASSERT_MSG(texOps, "texOps");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    // A load replaces whatever lies under it, so layers below the topmost GR_TEXOP_LOAD are left
    // out. Ops {0, 13, 0, 7} give first = 2 and n = 2. The search stops above layer 0, which is
    // the start anyway if nothing else is found.
    unsigned first = 0;
    for (unsigned i = layerCount - 1; i >= 1; --i)
        if (texOps[i] == GR_TEXOP_LOAD) {
            first = i;
            break;
        }
    const unsigned n = layerCount - first;
    auto* shader = new CLayeredShader;
    bool constantArg = false;
    for (unsigned i = first; i < layerCount; ++i) {
        const unsigned op = texOps[i];
        ASSERT_MSG(op < GR_TEXOP_FIRST_EFFECT, "texOp < GR_TEXOP_FIRST_EFFECT");
        uint32_t f = texFlags ? texFlags[i] : 0;
        const uint32_t opArg = f & GR_TEXFLAG_OP_ARG_MASK;
        const uint32_t argBits = f & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK);
        ASSERT_MSG(!(f & GR_TEXFLAG_TEXTURE_IDENTITY) || opArg, "identity needs an op argument");
        ASSERT_MSG(!opArg == !argBits, "op argument and argument go together");
        ASSERT_MSG((f & GR_TEXFLAG_ARG_COLOR_MASK) != GR_TEXFLAG_ARG_COLOR_MASK &&
                       (f & GR_TEXFLAG_ARG_ALPHA_MASK) != GR_TEXFLAG_ARG_ALPHA_MASK,
                   "one colour and one alpha argument");
        ASSERT_MSG(!(f & GR_TEXFLAG_DXTL) || !opArg, "DXTL excludes op arguments");
        constantArg =
            constantArg || (f & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_ARG_ALPHA_CONSTANT));
        // Dropped before the flags are stored, so the flag affects neither the key nor the
        // allOpaque test below for ops it doesn't apply to.
        if (!IsOpaqueBlendOp(op))
            f &= ~GR_TEXFLAG_BLEND_AS_OPAQUE;
        int array = texArray ? texArray[i] : 0;
        f = IGrLayerFlagsForTexArray(f, array);
        // Without the transform flag any index passed in is ignored and stored as -1, so it can't
        // make otherwise equal shaders differ.
        int transform = (f & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[i] : -1;
        shader->m_ops.push_back(op);
        shader->m_layerFlags.push_back(f);
        shader->m_texArray.push_back(array);
        shader->m_texTransform.push_back(transform);
        shader->m_textured.push_back(!(f & GR_TEXFLAG_TEXTURE_IDENTITY));
    }
    bool dxtl = false;
    int maxArray = -1, maxTransform = -1;
    uint32_t derived = 0;
    bool allOpaque = true;
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t f = shader->m_layerFlags[i];
        if (shader->m_texArray[i] >= 0)
            maxArray = std::max(maxArray, shader->m_texArray[i]);
        if (f & GR_TEXFLAG_TRANSFORM)
            maxTransform = std::max(maxTransform, shader->m_texTransform[i]);
        if (shader->m_texArray[i] == -2 || shader->m_texArray[i] == -3)
            derived |= GR_SHADER_GENERATED_COORDS;
        if (f & GR_TEXFLAG_DXTL) {
            derived |= GR_SHADER_DXTL;
            dxtl = true;
        } else if (f & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_ARG_ALPHA_CONSTANT)) {
            derived |= GR_SHADER_CONSTANT_ARG;
        }
        if (f & (GR_TEXFLAG_ARG_COLOR_VERTEX | GR_TEXFLAG_ARG_ALPHA_VERTEX))
            derived |= GR_SHADER_VERTEX_ARG;
        if (!(f & GR_TEXFLAG_BLEND_AS_OPAQUE))
            allOpaque = false;
        if (f & GR_TEXFLAG_NEW_PASS)
            derived |= GR_SHADER_NEW_PASS;
    }
    ASSERT_MSG(!(dxtl && constantArg), "DXTL and a constant argument");
    const unsigned firstOp = shader->m_ops[0], lastOp = shader->m_ops[n - 1];
    // Without a load in the first layer the result depends on the frame buffer. It still counts as
    // opaque if the first or last op is 1 or 2, or if every layer has GR_TEXFLAG_BLEND_AS_OPAQUE.
    if (firstOp != GR_TEXOP_LOAD) {
        derived |= GR_SHADER_NOT_LOADED_FIRST;
        if (firstOp != 1 && firstOp != 2 && lastOp != 1 && lastOp != 2 && !allOpaque)
            derived |= GR_SHADER_TRANSLUCENT;
    }
    if (derived & GR_SHADER_TRANSLUCENT) {
        // Drawing order is irrelevant only when all layers add or all modulate, since sums and
        // products can be taken in any order. Ops {3, 3} are independent, while {3, 13} and {7}
        // are not.
        bool orderDependent = firstOp != GR_TEXOP_ADD && firstOp != GR_TEXOP_MODULATE;
        for (unsigned i = 1; i < n; ++i)
            orderDependent = orderDependent || shader->m_ops[i] != firstOp;
        if (orderDependent)
            derived |= GR_SHADER_ORDER_DEPENDENT;
    }
    // Public flags outside the identity mask don't reach the shader, so materials that differ only
    // there still share it. The derived flags are added after the mask and are always kept.
    shader->m_flags = (MapPublicFlags(flags, sortOrder) & GR_SHADER_IDENTITY_MASK) | derived;
    shader->m_texArrayRange = unsigned(maxArray + 1);
    shader->m_texTransformRange = unsigned(maxTransform + 1);
    shader->m_key = {KIND_LAYERED, shader->m_flags, n};
    // Four words per layer. m_textured needs none, as it follows from the layer flags.
    for (unsigned i = 0; i < n; ++i) {
        shader->m_key.push_back(shader->m_ops[i]);
        shader->m_key.push_back(shader->m_layerFlags[i]);
        shader->m_key.push_back(uint32_t(shader->m_texArray[i]));
        shader->m_key.push_back(uint32_t(shader->m_texTransform[i]));
    }
    CIGrShader* interned = IGrShaderIntern(shader);
    // Starts at the same first layer as the shader's vectors, so layer i of the shader reads
    // texture i of the collage.
    CIGrCollage* collage = IGrCollageIntern(n, textures + first);
    return IGrMaterialIntern(collage, interned, flags, sortOrder, true);
}

HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* textures,
                             const unsigned* texOps, const uint32_t* texFlags, const int* texArray,
                             const int* texTransform, uint32_t flags, unsigned sortOrder)
{
    return IGrMaterialMakeHandle(IGrMaterialCreate(layerCount, textures, texOps, texFlags, texArray,
                                                   texTransform, flags, sortOrder));
}

HGrMaterial GrMaterialCreateMultiPass(unsigned passCount, const unsigned* bufferOp,
                                      const unsigned* stageCount, unsigned stageTotalCount,
                                      const uint32_t* stageInputs, const HGrTexture* textures,
                                      const unsigned* texColorOp, const unsigned* texAlphaOp,
                                      const uint32_t* texFlags, const int* texArray,
                                      const int* texTransform, uint32_t flags, unsigned sortOrder)
{
    ASSERT_MSG(passCount && bufferOp && stageCount && stageInputs && textures && texColorOp &&
                   texAlphaOp,
               "multi-pass arguments");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    static const unsigned equivalent[] = {1, 2, 4, 5, 7, 8}; // of 17 .. 22
    auto* shader = new CRecordShader;
    std::vector<HGrTexture> collageTextures;
    unsigned stage = 0;
    for (unsigned p = 0; p < passCount; ++p) {
        // Pass-wide flags found on one stage spread to the later stages of that pass and to its
        // terminator, but not back to earlier stages. Each pass starts afresh.
        uint32_t carried = 0;
        for (unsigned s = 0; s < stageCount[p]; ++s, ++stage) {
            ASSERT_MSG(stage < stageTotalCount, "stage < stageTotalCount");
            ASSERT_MSG(texColorOp[stage] <= GR_TEXOPS && texAlphaOp[stage] <= GR_TEXOPS,
                       "op <= GR_TEXOPS");
            uint32_t f = (texFlags ? texFlags[stage] : 0) | carried;
            int array = texArray ? texArray[stage] : 0;
            f = IGrLayerFlagsForTexArray(f, array);
            if (texColorOp[stage] == GR_TEXOP_BUMP_ENV_MAP ||
                texAlphaOp[stage] == GR_TEXOP_BUMP_ENV_MAP)
                f |= GR_TEXFLAG_BUMP_STAGE;
            carried |= f & (GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_PASS_STATE);
            // Only real textures enter the collage, so the index counts those seen so far:
            // textures {A, null, B} give layers 0, -1 and 1 and a collage of two.
            int layer = -1;
            if (textures[stage]) {
                layer = int(collageTextures.size());
                collageTextures.push_back(textures[stage]);
            }
            const int transform =
                (f & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[stage] : -1;
            shader->m_records.push_back({int32_t(stageInputs[stage]), int32_t(texColorOp[stage]),
                                         int32_t(texAlphaOp[stage]), int32_t(f), layer, array,
                                         transform, -1, -1});
        }
        unsigned op = bufferOp[p];
        // The reversed ops are replaced by their plain counterparts before they are stored: op 21
        // takes entry 4 of the table and becomes 7.
        if (op >= 17 && op <= 22)
            op = equivalent[op - 17];
        // The terminator carries the pass's frame buffer op in colorOp; GR_TEXOPS in alphaOp is
        // what every later loop recognises it by.
        shader->m_records.push_back({INT_MAX, int32_t(op), int32_t(GR_TEXOPS), int32_t(carried), -1,
                                     INT_MAX, INT_MAX, -1, -1});
        shader->m_passCounts.push_back(stageCount[p] + 1);
    }
    uint32_t derived = 0;
    // Translucency is judged over the terminators in pass order. A pass that loads ends the walk
    // and makes the material opaque, even after blending passes: buffer ops {7, 0} end opaque,
    // while {7} alone is translucent unless lastAlphaFlags says to treat it as opaque.
    bool anyLoadTerminator = false, translucent = false, walking = true;
    uint32_t lastAlphaFlags = 0;
    bool allAdd = true, allModulate = true;
    for (const DdiStageDef& r : shader->m_records) {
        const bool terminator = r.alphaOp == int32_t(GR_TEXOPS);
        if (!terminator) {
            if (r.colorOp == int32_t(GR_TEXOP_BUMP_ENV_MAP) ||
                r.alphaOp == int32_t(GR_TEXOP_BUMP_ENV_MAP))
                derived |= GR_SHADER_BUMP;
            if (r.inputs & 0x30C)
                derived |= GR_SHADER_CONSTANT_ARG;
            if (r.inputs & 0xC30)
                derived |= GR_SHADER_VERTEX_ARG;
            // Remembers the flags of the latest stage that changes alpha. Stages with
            // GR_TEXOP_KEEP are passed over, and the value carries on into the next pass.
            if (r.alphaOp != int32_t(GR_TEXOP_KEEP))
                lastAlphaFlags = uint32_t(r.texFlags);
        } else {
            const unsigned op = unsigned(r.colorOp);
            anyLoadTerminator = anyLoadTerminator || op == GR_TEXOP_LOAD;
            allAdd = allAdd && op == GR_TEXOP_ADD;
            allModulate = allModulate && op == GR_TEXOP_MODULATE;
            if (walking) {
                if (op == GR_TEXOP_LOAD) {
                    translucent = false;
                    walking = false;
                } else if (op != 1 && op != 2 && op != 16 && op != 17 && op != 18 &&
                           !(lastAlphaFlags & GR_TEXFLAG_BLEND_AS_OPAQUE)) {
                    translucent = true;
                }
            }
        }
        if (uint32_t(r.texFlags) & GR_TEXFLAG_NEW_PASS)
            derived |= GR_SHADER_NEW_PASS;
    }
    // One loading pass anywhere is enough here, whereas a layered material looks at its first
    // remaining layer.
    if (!anyLoadTerminator)
        derived |= GR_SHADER_NOT_LOADED_FIRST;
    if (translucent) {
        derived |= GR_SHADER_TRANSLUCENT;
        // Passes that all add or all modulate give the same result in any order; a mixture doesn't
        // count as such.
        if (!allAdd && !allModulate)
            derived |= GR_SHADER_ORDER_DEPENDENT;
    }
    shader->m_flags = (MapPublicFlags(flags, sortOrder) & GR_SHADER_IDENTITY_MASK) | derived;
    SetRanges(shader, shader->m_records);
    // The pass counts go in ahead of the records because the records alone are one flat run.
    shader->m_key = {KIND_RECORDS, shader->m_flags};
    for (unsigned c : shader->m_passCounts)
        shader->m_key.push_back(c);
    for (const DdiStageDef& r : shader->m_records)
        AppendRecord(&shader->m_key, r);
    CIGrShader* interned = IGrShaderIntern(shader);
    CIGrCollage* collage =
        IGrCollageIntern(unsigned(collageTextures.size()), collageTextures.data());
    return IGrMaterialMakeHandle(IGrMaterialIntern(collage, interned, flags, sortOrder, true));
}

HGrMaterial GrMaterialCreateWithProgram(unsigned passCount, const HGrMaterialProgram* pixelProgram,
                                        const HGrMaterialProgram* vertexProgram,
                                        const unsigned* textureCount, const HGrTexture* textures,
                                        const uint32_t* texFlags, const int* texArray,
                                        const int* texTransform, const unsigned* frameBlend,
                                        uint32_t flags, unsigned sortOrder)
{
    ASSERT_MSG(passCount && pixelProgram && textureCount && frameBlend, "program arguments");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    auto* shader = new CRecordShader;
    // Runs on across the passes and is used directly as the collage index, so null textures keep
    // their place here, unlike in GrMaterialCreateMultiPass.
    unsigned index = 0;
    bool anyVertex = false;
    for (unsigned p = 0; p < passCount; ++p) {
        for (unsigned t = 0; t < textureCount[p]; ++t, ++index) {
            uint32_t f = texFlags ? texFlags[index] : 0;
            int array = texArray ? texArray[index] : 0;
            f = IGrLayerFlagsForTexArray(f, array);
            const int transform =
                (f & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[index] : -1;
            // Each texture becomes a record with the same fixed inputs and ops; only its flags,
            // index, array and transform vary.
            shader->m_records.push_back({3, int32_t(GR_TEXOP_LOAD), int32_t(GR_TEXOP_KEEP),
                                         int32_t(f), int32_t(index), array, transform, -1, -1});
        }
        ASSERT_MSG(frameBlend[p] < GR_TEXOPS, "frameBlend < GR_TEXOPS");
        auto* pixel = dynamic_cast<CIGrMaterialProgram*>(
            HandleLookup(pixelProgram[p], HANDLE_KEY_GR_MATERIAL_PROGRAM));
        ASSERT_MSG(pixel, "pixelProgram");
        CIGrMaterialProgram* vertex = nullptr;
        // Both the whole list and a single entry may be null, so some passes can have a vertex
        // program and others none.
        if (vertexProgram && vertexProgram[p]) {
            vertex = dynamic_cast<CIGrMaterialProgram*>(
                HandleLookup(vertexProgram[p], HANDLE_KEY_GR_MATERIAL_PROGRAM));
            anyVertex = true;
        }
        // The reference lasts until ~CRecordShader, because the terminator below stores only the
        // program's id.
        pixel->IncRef();
        shader->m_programs.push_back(pixel);
        if (vertex) {
            vertex->IncRef();
            shader->m_programs.push_back(vertex);
        }
        // The last two fields name the pass's programs, with -1 for no vertex program. As they are
        // part of the key, different programs give different shaders.
        shader->m_records.push_back({INT_MAX, int32_t(frameBlend[p]), int32_t(GR_TEXOPS), 0, -1,
                                     INT_MAX, INT_MAX, int32_t(pixel->m_id),
                                     vertex ? int32_t(vertex->m_id) : -1});
        shader->m_passCounts.push_back(textureCount[p] + 1);
    }
    // The mapped flags aren't cut down to the identity mask here, so every mapped bit takes part
    // in sharing.
    uint32_t s = MapPublicFlags(flags, sortOrder) | GR_SHADER_PROGRAM;
    if (anyVertex)
        s |= GR_SHADER_VERTEX_PROGRAM;
    // The first pass alone decides translucency: blends {0, 7} stay opaque, as the first pass
    // replaces what is there, while {7} is translucent and also order dependent.
    const unsigned first = frameBlend[0];
    if (first > 2) {
        s |= GR_SHADER_TRANSLUCENT;
        for (unsigned p = 0; p < passCount; ++p)
            if (frameBlend[p] != GR_TEXOP_ADD && frameBlend[p] != GR_TEXOP_MODULATE)
                s |= GR_SHADER_ORDER_DEPENDENT;
    }
    for (const DdiStageDef& r : shader->m_records)
        if (uint32_t(r.texFlags) & GR_TEXFLAG_BUMP_STAGE)
            s |= GR_SHADER_BUMP;
    shader->m_flags = s;
    SetRanges(shader, shader->m_records);
    shader->m_key = {KIND_RECORDS, shader->m_flags};
    for (unsigned c : shader->m_passCounts)
        shader->m_key.push_back(c);
    for (const DdiStageDef& r : shader->m_records)
        AppendRecord(&shader->m_key, r);
    CIGrShader* interned = IGrShaderIntern(shader);
    // With no textures in any pass index is 0, and the textures pointer isn't read.
    CIGrCollage* collage = IGrCollageIntern(index, textures);
    return IGrMaterialMakeHandle(IGrMaterialIntern(collage, interned, flags, sortOrder, true));
}

// ---------------------------------------------------------------------------
// Queries

bool IGrMaterialIsValid(CIGrMaterial* material)
{
    // Validity is settled by resolving, so this must come before m_valid is read.
    IGrMaterialResolve(material);
    return material->m_valid;
}

// Fills info only for a valid material; on false it is left untouched.
bool IGrMaterialGetDrawInfo(CIGrMaterial* material, GrMaterialDrawInfo* info)
{
    IGrMaterialResolve(material);
    if (!material->m_valid)
        return false;
    CIGrCollage* collage = CollageOf(material);
    collage->Refresh();
    info->shaderId = material->m_shader->m_id;
    info->shaderFlags = material->m_shader->m_flags;
    info->collageId = collage->m_id;
    info->materialFlags = material->m_flags;
    // Binary shaders bypass ChooseSortOrder, so their stored order can still be the default, which
    // is reported here as 2.
    info->sortOrder = material->m_sortOrder == GR_SORT_DEFAULT ? 2 : material->m_sortOrder;
    return true;
}

unsigned IGrMaterialGetTexArrayRange(CIGrMaterial* material)
{
    IGrMaterialResolve(material);
    return material->m_shader->m_texArrayRange;
}

unsigned IGrMaterialGetTexTransformRange(CIGrMaterial* material)
{
    IGrMaterialResolve(material);
    return material->m_shader->m_texTransformRange;
}

// Never resolves the material itself, so asking doesn't start that work. A material known to be
// invalid isn't ready; without GR_MATERIAL_WAIT_FOR_TEXTURES any other counts as ready at once.
bool IGrMaterialIsReady(CIGrMaterial* material)
{
    if (material->m_resolved && !material->m_valid)
        return false;
    if (!(material->m_flags & GR_MATERIAL_WAIT_FOR_TEXTURES))
        return true;
    if (!material->m_resolved)
        return false;
    CIGrCollage* collage = material->m_collage;
    // The result is kept on the collage, so all materials with the same textures benefit and the
    // loop isn't repeated after its first success.
    if (collage->m_ready)
        return true;
    for (CIGrTexture* t : collage->m_textures)
        if (t && !IGrTextureIsReady(t))
            return false;
    collage->m_ready = true;
    return true;
}

bool GrMaterialIsReady(HGrMaterial material)
{
    CIGrMaterial* ptr = IGrMaterialFromHandle(material);
    if (!ptr->m_resolved && !(ptr->m_flags & GR_MATERIAL_WAIT_FOR_TEXTURES))
        return true;
    return IGrMaterialIsReady(ptr);
}

void IGrMaterialMarkTextures(CIGrMaterial* material, uint32_t deviceId, unsigned selector,
                             int depth)
{
    CIGrCollage* collage = material->m_collage;
    // Brings the ids up to date before their array is passed on; null textures appear in it as
    // DDI_INVALID_ID.
    collage->Refresh();
    IGrIdPreloadTextures(deviceId, unsigned(collage->m_ids.size()), collage->m_ids.data(),
                         material->m_shader->GetHeaderValue(selector), depth);
}

// ---------------------------------------------------------------------------
// Callbacks

void DdiCollageGetTextures(uint32_t collageId, unsigned* count, const uint32_t** ids)
{
    auto* collage = static_cast<CIGrCollage*>(IGrIdLookup(DDI_ID_COLLAGE, collageId));
    // The caller gets a pointer into the collage's own array, which holds until a later Refresh
    // rebuilds it or the collage is destroyed.
    collage->Refresh();
    *count = unsigned(collage->m_ids.size());
    *ids = collage->m_ids.data();
}

// Passes one pass's stage records to the back end. stageCounts[pass] goes in as the room available
// and comes out as the number of records; the shader's flags are set whether or not the pass could
// be made.
bool DdiShaderGetPass(uint32_t shaderId, unsigned pass, unsigned* stageCounts, DdiStageDef* records,
                      uint32_t* shaderFlags, bool* last)
{
    auto* shader = static_cast<CIGrShader*>(IGrIdLookup(DDI_ID_SHADER, shaderId));
    *shaderFlags = shader->m_flags;
    bool isLast = false;
    if (shader->GetPass(pass, stageCounts, records, &isLast)) {
        *last = isLast;
        return true;
    }
    // When the shader can't supply the pass, two fallback records are reported as the last pass,
    // so a caller stepping through passes stops here. The false result tells it that these aren't
    // the shader's own.
    IGrStageFallback(records);
    stageCounts[pass] = 2;
    *last = true;
    return false;
}

bool DdiShaderIsBinary(uint32_t shaderId)
{
    return static_cast<CIGrShader*>(IGrIdLookup(DDI_ID_SHADER, shaderId))->IsBinary();
}
