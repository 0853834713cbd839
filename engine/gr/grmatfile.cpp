// Binary materials read from material files ("TMAT", version 4: a header and
// tagged chunks), the file cache and its per-frame loader, and device
// programs with the names of the constants they read.
//
// Material files come with downloaded content: every chunk must lie inside
// the data, every array of the layer table inside its chunk and every
// texture index below the collage's texture count. A file that breaks any of
// these makes its materials invalid (they draw nothing) and is reported once.
#include <climits>
#include <cstring>
#include <list>
#include <map>

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grmatint.h"

namespace {

// Turns a byte block or a named file into a material handle, and serves its passes and raw chunks
// to the back end. Both creation functions find or make a CIGrMaterialData, then build an interned
// shader and material around it. Embedded data resolves at once; file data waits in s_pending
// until a non-blocking load finishes or a resolve forces it. IGrMaterialResolve then parses the
// chunks, checks header and layer table, and gives the material its own CBinaryShader. The global
// maps hold uncounted pointers, so destructors must remove their entries. Programs are interned
// separately by a key of their whole content.
const uint32_t TMAT_VERSION = 4;
const unsigned MAX_LAYERS = 64;
const unsigned MAX_RANGE = 9;

// Packs the letters in the byte order Le32 reads, so a tag in the data compares as one integer.
// The char[5] parameter accepts only literals of four letters plus terminator, and the uint8_t
// casts stop a negative char from spreading sign bits.
constexpr uint32_t Tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

const uint32_t TAG_HEADER = Tag("GRMT");
const uint32_t TAG_LAYERS = Tag("GRSN");

// Assembles the value byte by byte, so it works at unaligned addresses and on either host byte
// order. The caller must have checked that four bytes are there.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// A chunk is a 4-byte tag, a 4-byte body length and the body. With offset 8 and bytes 24 the body
// starts at 16 and the next chunk at 40.
struct Chunk
{
    uint32_t offset; // of the tag
    uint32_t bytes;  // of the body
};

struct MatFile;

} // namespace

class CIGrMaterialData : public CRefObj
{
  public:
    ~CIGrMaterialData() override;

    // Walks the chunks once; false when one runs past the end of the data.
    bool Parse();
    // The pointer goes into m_chunks, so it stays good as long as the list is not rebuilt. Before
    // Parse has run the list is empty and nothing is found.
    const Chunk* Find(uint32_t tag) const;
    std::string Name() const;

    std::vector<uint8_t> m_bytes;
    // Owned by this object and deleted in its destructor; null for embedded data.
    MatFile* m_file = nullptr;
    // Filled when a material using this data resolves. Until then all bits are set, which selects
    // all textures.
    uint32_t m_headerValues[4] = {~0u, ~0u, ~0u, ~0u};
    // True when s_dataCache holds this object under m_bytes; the bytes must then stay unchanged,
    // because the destructor erases by them.
    bool m_interned = false;
    // Parse runs once and keeps its result in m_chunksValid, so it must not be called before the
    // bytes have arrived.
    bool m_parsed = false;
    bool m_chunksValid = false;
    bool m_reported = false;
    std::vector<Chunk> m_chunks;
};

namespace {

struct MatFile
{
    std::u16string name;
    HFile file = nullptr;
    // Stays true until a load has succeeded or failed for good; a record is in s_pending exactly
    // during that time.
    bool pending = true;
    // Back pointer without a reference: the data owns this record, so counting it would keep both
    // alive forever.
    CIGrMaterialData* data = nullptr;
};

std::map<std::u16string, CIGrMaterialData*> s_fileCache;
std::list<MatFile*> s_pending;
std::map<std::vector<uint8_t>, CIGrMaterialData*> s_dataCache;
std::map<std::vector<uint32_t>, CIGrMaterialProgram*> s_programs;

// Returns a copy as std::string because the converted text lives in local buffers that end with
// the call.
std::string DisplayName(const std::u16string& path)
{
    char16_t buffer[FILE_DISPLAY_NAME_CHARS];
    const char16_t* shown = FileGetDisplayName(path.c_str(), buffer);
    char text[512];
    StrToUtf8(text, shown, sizeof(text));
    return text;
}

// Loads a pending file record; false when it failed (the data stays empty).
bool LoadFile(MatFile* file, bool blocking)
{
    // A finished record returns true even if its load failed earlier, so callers must also look at
    // the size of m_bytes.
    if (!file->pending)
        return true;
    if (!file->file) {
        unsigned error = 0;
        file->file = FileOpen(file->name.c_str(), FILE_OPEN_READ, &error);
        if (!file->file) {
            // A failed open is final: the record leaves the queue and is not tried again while
            // this data object lives.
            file->pending = false;
            s_pending.remove(file);
            if (!FileIdFromName(file->name.c_str()))
                LOG_AT(2, "Material '%s' file not found", DisplayName(file->name).c_str());
            return false;
        }
    }
    // True here means "not failed", not "loaded": the handle stays open and the record stays
    // pending for a later call.
    if (!blocking && !FileIsReady(file->file))
        return true;
    uint32_t bytes = 0;
    auto* data = static_cast<const uint8_t*>(FileReadAll(file->file, &bytes));
    const char* problem = nullptr;
    // Eight bytes hold the signature and the version, so this size test must come before the two
    // reads that follow.
    if (!data || bytes < 8)
        problem = "No or insufficient data";
    else if (memcmp(data, "TMAT", 4) != 0)
        problem = "Incorrect signature";
    else if (Le32(data + 4) != TMAT_VERSION)
        problem = "Incorrect version";
    if (problem)
        LOG_AT(2, "Failed to load material from '%s': %s", DisplayName(file->name).c_str(),
               problem);
    else
        file->data->m_bytes.assign(data, data + bytes);
    // The bytes were copied into m_bytes above, so the file's buffer can go now. The handle is
    // cleared so that the destructor does not close it again.
    FileRelease(file->file, data);
    HandleClose(file->file);
    file->file = nullptr;
    file->pending = false;
    s_pending.remove(file);
    return !problem;
}

class CBinaryShader : public CIGrShader
{
  public:
    ~CBinaryShader() override
    {
        if (m_data)
            m_data->DecRef();
    }

    bool IsBinary() const override { return true; }

    uint32_t GetHeaderValue(unsigned k) override
    {
        // Blocks until the file is read, but reading alone does not fill the header values;
        // IGrMaterialResolve does that.
        if (m_data->m_file && m_data->m_file->pending)
            LoadFile(m_data->m_file, true);
        return k < 4 ? m_data->m_headerValues[k] : ~0u;
    }

    bool GetPass(unsigned pass, unsigned* stageCounts, DdiStageDef* records, bool* last) override
    {
        // Only the shader that a resolve makes for its material gets a layer table. The interned
        // shared shader, and a file with no table or zero layers, fail here.
        if (!m_tableValid)
            return false;
        if (!IGrStagePlan(unsigned(m_ops.size()), m_ops.data(), m_layerFlags.data(), pass,
                          stageCounts, records, last))
            return false;
        // The plan leaves layer indices in the records; this step replaces them with texture,
        // coordinate set and transform, so it has to run after the plan and on its stage count.
        IGrStageFill(records, stageCounts[pass], m_layers.data());
        return true;
    }

    CIGrMaterialData* m_data = nullptr;
    std::vector<int32_t> m_transforms;
    // The layer table, checked against the collage when the material resolved.
    bool m_tableValid = false;
    std::vector<unsigned> m_ops;
    std::vector<uint32_t> m_layerFlags;
    std::vector<GrStageLayerInfo> m_layers;
};

// File operations 0 to 5 keep their number and 6 to 14 move up by one, so 6 becomes 7 and 14
// becomes 15. Value 15 is the screen operation, and anything larger falls back to load, so no file
// value gets through unmapped.
unsigned MapFileOp(uint32_t op)
{
    if (op <= 5)
        return op;
    if (op <= 14)
        return op + 1;
    if (op == 15)
        return GR_TEXOP_SCREEN;
    return GR_TEXOP_LOAD;
}

uint32_t MapFileLayerFlags(uint32_t in)
{
    // Pairs of file bit and layer bit. File bit 0x200000 takes the place 0x4, which shifts the
    // bits after it up by one: 0x4 becomes 0x8 and 0x200 becomes 0x400. Bits without a pair, such
    // as 0x8000, are dropped.
    static const uint32_t map[][2] = {
        {0x1, 0x1},         {0x2, 0x2},         {0x200000, 0x4},      {0x4, 0x8},
        {0x8, 0x10},        {0x10, 0x20},       {0x20, 0x40},         {0x40, 0x80},
        {0x80, 0x100},      {0x100, 0x200},     {0x200, 0x400},       {0x400, 0x800},
        {0x800, 0x1000},    {0x1000, 0x2000},   {0x2000, 0x4000},     {0x4000, 0x8000},
        {0x10000, 0x20000}, {0x20000, 0x40000}, {0x100000, 0x200000},
    };
    in &= 0xFFFFFF;
    uint32_t f = 0;
    for (const auto& m : map)
        if (in & m[0])
            f |= m[1];
    const uint32_t opArg = f & GR_TEXFLAG_OP_ARG_MASK;
    // Clearing the lowest set bit leaves something only if two or more were set. Such a choice is
    // ambiguous, so none of them is kept.
    if (opArg & (opArg - 1))
        f &= ~GR_TEXFLAG_OP_ARG_MASK;
    if ((f & GR_TEXFLAG_ARG_COLOR_MASK) == GR_TEXFLAG_ARG_COLOR_MASK)
        f &= ~GR_TEXFLAG_ARG_COLOR_MASK;
    if ((f & GR_TEXFLAG_ARG_ALPHA_MASK) == GR_TEXFLAG_ARG_ALPHA_MASK)
        f &= ~GR_TEXFLAG_ARG_ALPHA_MASK;
    // This test follows the removal of contradictory argument bits, so it judges what is left: an
    // operation argument with none of the bits 0x78 is dropped.
    if ((f & GR_TEXFLAG_OP_ARG_MASK) && !(f & 0x78))
        f &= ~GR_TEXFLAG_OP_ARG_MASK;
    // Must stay last, since the steps above can remove the operation argument; without one the low
    // seven bits are cleared as well.
    if (!(f & GR_TEXFLAG_OP_ARG_MASK))
        f &= ~uint32_t(0x7F);
    return f;
}

// Translates header bits into shader flags. Bits 0x2 and 0x4 give the same flag, and 0x8 includes
// the flag that 0x40 sets alone. For example 0x12 gives 0x80000 | 0x40000000.
uint32_t MapHeaderFlags(uint16_t h)
{
    uint32_t s = 0;
    if (h & 0x1)
        s |= 0x4000;
    if (h & 0x6)
        s |= 0x80000;
    if (h & 0x8)
        s |= 0x300000;
    if (h & 0x10)
        s |= 0x40000000;
    if (h & 0x20)
        s |= 0x20000;
    if (h & 0x40)
        s |= 0x100000;
    if (h & 0x80)
        s |= GR_SHADER_TRANSLUCENT;
    if (h & 0x100)
        s |= GR_SHADER_ORDER_DEPENDENT;
    return s;
}

// Reports a broken file once per material data; the material is invalid.
bool Broken(CIGrMaterialData* data, const char* what)
{
    // The mark sits on the shared data, so several materials made from one file log only the first
    // fault. The constant false lets a check return this call directly.
    if (!data->m_reported) {
        data->m_reported = true;
        LOG_AT(2, "Material '%s' is broken: %s", data->Name().c_str(), what);
    }
    return false;
}

// Reads and checks the layer table into the shader.
bool ReadLayerTable(CBinaryShader* shader, CIGrMaterialData* data, unsigned textureCount)
{
    const Chunk* chunk = data->Find(TAG_LAYERS);
    if (!chunk)
        return true; // no table: passes fail and draw the fallback
    const uint8_t* base = data->m_bytes.data();
    // The fixed part is a layer count and five array offsets, 4 bytes each, 24 in all.
    if (chunk->bytes < 24)
        return Broken(data, "layer table too short");
    // Positions are 64-bit so that adding a file's offset or array size cannot wrap around and
    // slip past the range test.
    const int64_t chunkStart = chunk->offset;
    const int64_t chunkEnd = int64_t(chunk->offset) + 8 + chunk->bytes;
    const uint32_t count = Le32(base + chunk->offset + 8);
    if (count > MAX_LAYERS)
        return Broken(data, "too many layers");
    const uint8_t* arrays[5];
    for (unsigned k = 0; k < 5; ++k) {
        const int64_t position = int64_t(chunk->offset) + 12 + 4 * k;
        // Each offset is signed and counts from its own position. With the chunk at 8, the first
        // offset field is at 20; a stored 20 gives 40, the first byte after the fixed part. Two
        // layers then take bytes 40 to 47.
        const int64_t target = position + int32_t(Le32(base + position));
        if (target < chunkStart || target + int64_t(4) * count > chunkEnd)
            return Broken(data, "layer array outside its chunk");
        arrays[k] = base + target;
    }
    shader->m_ops.clear();
    shader->m_layerFlags.clear();
    shader->m_layers.clear();
    for (uint32_t i = 0; i < count; ++i) {
        // The arrays hold, in order, operation, coordinate set, transform index, flags and texture
        // index, one 32-bit value per layer.
        const uint32_t texIndex = Le32(arrays[4] + 4 * i);
        if (texIndex >= textureCount)
            return Broken(data, "texture index beyond the collage");
        int32_t texArray = int32_t(Le32(arrays[1] + 4 * i));
        // Of the negative sets only -1 and -3 keep their value; others become -2, so a file cannot
        // bring in further special values.
        if (texArray < 0 && texArray != -1 && texArray != -3)
            texArray = -2;
        const int32_t transformIndex = int32_t(Le32(arrays[2] + 4 * i));
        int32_t transform = -1;
        // The file stores a position in the material's own transform list, not a transform. With
        // the list {4, 7}, index 1 gives 7 and index 2 breaks the file; a negative index means no
        // transform.
        if (transformIndex >= 0) {
            if (size_t(transformIndex) >= shader->m_transforms.size())
                return Broken(data, "transform index beyond the material's list");
            transform = shader->m_transforms[size_t(transformIndex)];
        }
        shader->m_ops.push_back(MapFileOp(Le32(arrays[0] + 4 * i)));
        shader->m_layerFlags.push_back(
            IGrLayerFlagsForTexArray(MapFileLayerFlags(Le32(arrays[3] + 4 * i)), texArray));
        shader->m_layers.push_back({int(texIndex), texArray, transform});
    }
    shader->m_tableValid = count > 0;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Material data

CIGrMaterialData::~CIGrMaterialData()
{
    // Must come first, while m_bytes still equals the cache key. The cache holds no reference, so
    // an entry left behind would point to a deleted object.
    if (m_interned)
        s_dataCache.erase(m_bytes);
    if (m_file) {
        // The name is still needed as key here, so the record is deleted last. A load in progress
        // is taken off the queue and its handle closed.
        s_fileCache.erase(m_file->name);
        if (m_file->pending)
            s_pending.remove(m_file);
        if (m_file->file)
            HandleClose(m_file->file);
        delete m_file;
    }
}

bool CIGrMaterialData::Parse()
{
    if (m_parsed)
        return m_chunksValid;
    m_parsed = true;
    m_chunks.clear();
    const uint32_t size = uint32_t(m_bytes.size());
    // Chunks start after signature and version. Testing size >= 16 first keeps size - offset from
    // wrapping for short data, which simply has no chunks.
    uint32_t offset = 8;
    while (size >= 16 && size - offset >= 8) {
        const uint32_t bytes = Le32(m_bytes.data() + offset + 4);
        // Compares with the space left instead of adding to offset, because offset + 8 + bytes
        // could overflow for a huge length. Fewer than 8 trailing bytes cannot form a chunk and
        // are ignored.
        if (bytes > size - offset - 8) {
            m_chunksValid = false;
            return false;
        }
        m_chunks.push_back({offset, bytes});
        offset += 8 + bytes;
    }
    m_chunksValid = true;
    return true;
}

const Chunk* CIGrMaterialData::Find(uint32_t tag) const
{
    // With duplicate tags the first chunk wins.
    for (const Chunk& c : m_chunks)
        if (Le32(m_bytes.data() + c.offset) == tag)
            return &c;
    return nullptr;
}

std::string CIGrMaterialData::Name() const
{
    return m_file ? DisplayName(m_file->name) : std::string("(embedded)");
}

// ---------------------------------------------------------------------------
// Binary shaders and materials

CIGrShader* IGrBinaryShaderCreate(CIGrMaterialData* data, unsigned transformCount,
                                  const int* transforms, uint32_t flags)
{
    auto* shader = new CBinaryShader;
    shader->m_data = data;
    // The shader's own reference, given back in ~CBinaryShader; it lets creators drop theirs
    // afterwards.
    data->IncRef();
    int maxIndex = -1;
    for (unsigned i = 0; i < transformCount; ++i) {
        shader->m_transforms.push_back(transforms[i]);
        maxIndex = std::max(maxIndex, transforms[i]);
    }
    // One more than the highest transform index: {0, 2} gives 3, while an empty list or only
    // negative entries give 0.
    shader->m_texTransformRange = unsigned(maxIndex + 1);
    shader->m_flags = flags;
    IGrIdAssign(shader, DDI_ID_SHADER);
    // The key uses the address of the data as its identity, which works because the shader keeps
    // that data alive. The address is widened before the shift, as shifting a 32-bit value by 32
    // is undefined.
    shader->m_key = {3u, uint32_t(uintptr_t(data)), uint32_t(uint64_t(uintptr_t(data)) >> 32),
                     flags & GR_SHADER_IDENTITY_MASK, transformCount};
    for (int t : shader->m_transforms)
        shader->m_key.push_back(uint32_t(t));
    return IGrShaderIntern(shader);
}

namespace {

// Each flag set here lies inside GR_SHADER_IDENTITY_MASK, so materials that differ in one of them
// get different shader keys.
uint32_t MapBinaryFlags(uint32_t f)
{
    ASSERT_MSG(!(f & 0x718418), "!(flags & 0x718418)");
    uint32_t s = 0;
    if (f & 0x1)
        s |= 0x2;
    if (f & GR_MATERIAL_DISABLE_CULLING)
        s |= GR_CULL_NONE;
    if (f & 0x20)
        s |= 0x80;
    if (f & 0x40)
        s |= 0x100;
    if (f & 0x4000)
        s |= 0x1000;
    return s;
}

// Interns shader, collage and material in turn. With resolved false, as for files, the checks wait
// until something calls IGrMaterialResolve, so creation does not block on reading.
HGrMaterial MakeBinary(CIGrMaterialData* data, unsigned textureCount, const HGrTexture* textures,
                       unsigned texTransformCount, const int* texTransform, uint32_t flags,
                       bool resolved)
{
    ASSERT_MSG(!textureCount || textures, "textures");
    ASSERT_MSG(!texTransformCount || texTransform, "texTransform");
    CIGrShader* shader =
        IGrBinaryShaderCreate(data, texTransformCount, texTransform, MapBinaryFlags(flags));
    CIGrCollage* collage = IGrCollageIntern(textureCount, textures);
    CIGrMaterial* material = IGrMaterialIntern(collage, shader, flags, 2, false);
    if (resolved)
        IGrMaterialResolve(material);
    return IGrMaterialMakeHandle(material);
}

} // namespace

void IGrMaterialResolve(CIGrMaterial* material)
{
    if (material->m_resolved)
        return;
    // Set before the work, so a material that fails is not tried or logged again.
    material->m_resolved = true;
    // The cast requires a material built by MakeBinary; no other shader class may arrive here
    // unresolved.
    auto* shader = static_cast<CBinaryShader*>(material->m_shader);
    CIGrMaterialData* data = shader->m_data;
    if (data->m_file && data->m_file->pending && !LoadFile(data->m_file, true))
        data->m_bytes.clear();
    // Invalid until the last line of this function, so each early return leaves a material that
    // draws nothing.
    material->m_valid = false;
    if (data->m_bytes.size() < 8)
        return;
    if (!data->Parse()) {
        Broken(data, "a chunk runs past the end of the data");
        return;
    }
    const Chunk* header = data->Find(TAG_HEADER);
    if (!header) {
        Broken(data, "no header chunk");
        return;
    }
    // The fields below run from h[8], the first body byte, to h + 31, which is 24 bytes.
    if (header->bytes < 24) {
        Broken(data, "header chunk too short");
        return;
    }
    const uint8_t* h = data->m_bytes.data() + header->offset;
    const unsigned texArrayRange = h[8], textureCount = h[9], texTransformRange = h[10];
    if (texArrayRange >= MAX_RANGE) {
        LOG_AT(2, "Material texArrayRange %u invalid.", texArrayRange);
        return;
    }
    if (texTransformRange >= MAX_RANGE) {
        LOG_AT(2, "Material texTransformRange %u invalid.", texTransformRange);
        return;
    }
    CIGrCollage* collage = material->m_collage;
    collage->Refresh();
    const unsigned haveTextures = unsigned(collage->m_textures.size());
    if (textureCount != haveTextures) {
        LOG_AT(2, "Material expected %u textures but got %u.", textureCount, haveTextures);
        // Surplus textures are only logged, but missing ones are fatal because layers may refer to
        // them. Transforms below follow the same rule.
        if (haveTextures < textureCount)
            return;
    }
    const uint32_t cubeMask = Le16(h + 14);
    // A mismatch of texture types is only reported; the material stays usable.
    if (cubeMask != (collage->m_cubeMask & 0xFFFF)) {
        if (data->m_file)
            LOG_AT(2, "Material '%s' texture types 0x%x don't match collage 0x%x!",
                   data->Name().c_str(), cubeMask, collage->m_cubeMask);
        else
            LOG_AT(2, "Embedded material texture types 0x%x don't match collage 0x%x!", cubeMask,
                   collage->m_cubeMask);
    }
    const unsigned haveTransforms = unsigned(shader->m_transforms.size());
    if (texTransformRange != haveTransforms) {
        LOG_AT(2, "Material %s expected %u texture transform indices but got %u.",
               data->Name().c_str(), texTransformRange, haveTransforms);
        if (haveTransforms < texTransformRange)
            return;
    }
    for (unsigned k = 0; k < 4; ++k)
        data->m_headerValues[k] = Le32(h + 16 + 4 * k);

    // The material takes a shader of its own: the header's state and the
    // checked layer table belong to this collage and transform list.
    auto* own = new CBinaryShader;
    own->m_data = data;
    data->IncRef();
    // Must precede ReadLayerTable, which looks transform indices up in this list.
    own->m_transforms = shader->m_transforms;
    own->m_texTransformRange = shader->m_texTransformRange;
    own->m_flags = shader->m_flags | MapHeaderFlags(Le16(h + 12));
    own->m_texArrayRange = texArrayRange;
    if (!ReadLayerTable(own, data, haveTextures)) {
        // The destructor gives back the data reference taken above. The material still points to
        // the interned shader, which keeps the data alive.
        delete own;
        return;
    }
    IGrIdAssign(own, DDI_ID_SHADER);
    own->IncRef();
    material->m_shader = own;
    // The material keeps its hold on the interned shader here, while m_shader now carries the new
    // shader's reference.
    material->m_internedShader = shader;
    static const unsigned sortOfClass[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
    const unsigned sortClass = h[11];
    // The class byte indexes the table, so class 4 gives 7 and class 11 gives 9; 12 and above use
    // the default 2.
    material->m_sortOrder = sortClass < 12 ? sortOfClass[sortClass] : 2;
    material->m_valid = true;
}

HGrMaterial GrMaterialCreateFromData(uint32_t byteCount, const void* data, unsigned textureCount,
                                     const HGrTexture* textures, unsigned texTransformCount,
                                     const int* texTransform, uint32_t flags)
{
    ASSERT_MSG(byteCount && data, "byteCount && data");
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                               static_cast<const uint8_t*>(data) + byteCount);
    CIGrMaterialData* materialData;
    auto found = s_dataCache.find(bytes);
    if (found != s_dataCache.end()) {
        materialData = found->second;
        materialData->IncRef();
    } else {
        materialData = new CIGrMaterialData;
        materialData->m_bytes = bytes;
        materialData->m_interned = true;
        // Holds the data during creation; the DecRef below ends this, leaving the shader's
        // reference to keep it alive.
        materialData->IncRef();
        s_dataCache[bytes] = materialData;
    }
    HGrMaterial material = MakeBinary(materialData, textureCount, textures, texTransformCount,
                                      texTransform, flags & 0x00FFFFFF, true);
    materialData->DecRef();
    return material;
}

HGrMaterial GrMaterialCreateFromFile(const char16_t* fileName, unsigned textureCount,
                                     const HGrTexture* textures, unsigned texTransformCount,
                                     const int* texTransform, uint32_t flags)
{
    ASSERT_MSG(fileName, "fileName");
    CIGrMaterialData* data;
    auto found = s_fileCache.find(fileName);
    if (found != s_fileCache.end()) {
        data = found->second;
        data->IncRef();
    } else {
        data = new CIGrMaterialData;
        data->IncRef();
        auto* file = new MatFile;
        file->name = fileName;
        file->data = data;
        data->m_file = file;
        s_fileCache[fileName] = data;
        // Queued before the first attempt, because LoadFile takes the record off the list when it
        // finishes or fails.
        s_pending.push_back(file);
        LoadFile(file, false);
    }
    HGrMaterial material =
        MakeBinary(data, textureCount, textures, texTransformCount, texTransform, flags, false);
    data->DecRef();
    return material;
}

void IGrMaterialLoadPending()
{
    // Works on a copy, since LoadFile removes entries from s_pending and would invalidate an
    // iterator into it.
    std::vector<MatFile*> pending(s_pending.begin(), s_pending.end());
    for (MatFile* file : pending)
        LoadFile(file, false);
}

const void* DdiShaderGetChunk(uint32_t shaderId, uint32_t tag, uint32_t* bytes,
                              uint32_t* shaderFlags, unsigned* transformCount,
                              const int32_t** transforms)
{
    auto* shader = static_cast<CIGrShader*>(IGrIdLookup(DDI_ID_SHADER, shaderId));
    *bytes = 0;
    *shaderFlags = shader->m_flags;
    *transformCount = 0;
    *transforms = nullptr;
    if (!shader->IsBinary())
        return nullptr;
    // The transform list is handed out even if the chunk is then not found. It belongs to the
    // shader and lives no longer than it does.
    auto* binary = static_cast<CBinaryShader*>(shader);
    *transformCount = unsigned(binary->m_transforms.size());
    *transforms = binary->m_transforms.data();
    CIGrMaterialData* data = binary->m_data;
    if (data->m_file && data->m_file->pending && !LoadFile(data->m_file, true))
        data->m_bytes.clear();
    if (data->m_bytes.size() < 8 || !data->Parse())
        return nullptr;
    const Chunk* chunk = data->Find(tag);
    if (!chunk)
        return nullptr;
    *bytes = chunk->bytes;
    // Points past tag and length straight into m_bytes, so the caller must not free it or use it
    // after the data is gone.
    return data->m_bytes.data() + chunk->offset + 8;
}

// ---------------------------------------------------------------------------
// Programs

CIGrMaterialProgram::~CIGrMaterialProgram()
{
    auto found = s_programs.find(m_key);
    // The comparison with this keeps an object that was never entered in the map from removing
    // another program's entry.
    if (found != s_programs.end() && found->second == this)
        s_programs.erase(found);
}

HGrMaterialProgram GrMaterialProgramCreate(unsigned kind, uint32_t byteCount, const void* byteCode,
                                           unsigned constantCount, const char* const* constantNames)
{
    ASSERT_MSG(byteCount && byteCode, "byteCount && byteCode");
    ASSERT_MSG(!constantCount || constantNames, "constantNames");
    const unsigned normalKind = kind ? 1 : 0;
    std::vector<uint32_t> key{normalKind, constantCount};
    const auto* code = static_cast<const uint8_t*>(byteCode);
    // Each code byte and name character takes one 32-bit element, so none can equal the 0xFFFFFFFF
    // before each name. Kind 1, code {0x10} and name "a" give {1, 1, 0x10, 0xFFFFFFFF, 0x61}.
    key.insert(key.end(), code, code + byteCount);
    for (unsigned i = 0; i < constantCount; ++i) {
        key.push_back(0xFFFFFFFF);
        for (const char* c = constantNames[i]; *c; ++c)
            key.push_back(uint8_t(*c));
    }
    CIGrMaterialProgram* program;
    auto found = s_programs.find(key);
    if (found != s_programs.end()) {
        program = found->second;
    } else {
        program = new CIGrMaterialProgram;
        program->m_kind = kind;
        program->m_byteCode.assign(code, code + byteCount);
        for (unsigned i = 0; i < constantCount; ++i)
            program->m_names.push_back(constantNames[i]);
        // A separate loop, because adding to m_names can move the strings and leave earlier
        // pointers dangling. For the same reason m_names must not change afterwards.
        for (const std::string& name : program->m_names)
            program->m_namePtrs.push_back(name.c_str());
        program->m_key = key;
        IGrIdAssign(program, normalKind ? DDI_ID_VERTEX_PROGRAM : DDI_ID_PIXEL_PROGRAM);
        s_programs[key] = program;
    }
    return HandleCreate<HGrMaterialProgram>(program, "HGrMaterialProgram",
                                            HANDLE_KEY_GR_MATERIAL_PROGRAM);
}

namespace {

// Hands out pointers into the program's own vectors, valid while the program lives. The type must
// match the one its id was assigned under, vertex for a nonzero kind and pixel for zero.
void ProgramData(unsigned type, uint32_t programId, uint32_t* bytes, const void** byteCode,
                 unsigned* nameCount, const char* const** names)
{
    auto* program = static_cast<CIGrMaterialProgram*>(IGrIdLookup(type, programId));
    *bytes = uint32_t(program->m_byteCode.size());
    *byteCode = program->m_byteCode.data();
    *nameCount = unsigned(program->m_namePtrs.size());
    *names = program->m_namePtrs.data();
}

} // namespace

void DdiPixelProgramGetData(uint32_t programId, uint32_t* bytes, const void** byteCode,
                            unsigned* nameCount, const char* const** names)
{
    ProgramData(DDI_ID_PIXEL_PROGRAM, programId, bytes, byteCode, nameCount, names);
}

void DdiVertexProgramGetData(uint32_t programId, uint32_t* bytes, const void** byteCode,
                             unsigned* nameCount, const char* const** names)
{
    ProgramData(DDI_ID_VERTEX_PROGRAM, programId, bytes, byteCode, nameCount, names);
}
