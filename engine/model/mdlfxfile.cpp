// Material effect files ("TMET"): for each combination of effect ids, the
// layers to add to layered materials and the replacement material files,
// textures and constants of binary materials. Two tables exist: the
// archive's (loaded at start-up) and one read from a path (tools). Every
// self-relative offset and count of a file is checked when it is accepted,
// so the lookups read only inside the data.
#include "engine/model/mdlint.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"

#include "base/os/win32/osansi.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <cstdlib>
#include <cstring>

namespace {

MatEffectTable s_archiveTable;
MatEffectTable s_pathTable;
// Shared by both tables and set again by each successful ModelEffectsInitialize. Texture and
// replacement paths are joined to it, and MdlTexFindBinaryEffect strips it from material paths.
char16_t s_artRoot[MAX_PATH];
// What the tables were last loaded from: they are loaded again on first
// use after the texture module was shut down.
uint32_t s_reloadId = 0;
std::u16string s_reloadPath;
// Set by ModelEffectsShutdown, acted on by MdlTexGetEffectTable and cleared by ModelEffectsReload.
bool s_reloadPending = false;

// The last header field read is the offset at 72, so 76 bytes cover all the fixed fields.
const unsigned MATFX_HEADER_BYTES = 76;
// Flags, a layer count and five array offsets: 7 words of 4 bytes.
const unsigned MATFX_ENTRY_BYTES = 28;
// A replacement name, a texture count with two array offsets, and a constant count with three: 8
// words.
const unsigned MATFX_BINARY_BYTES = 32;
const uint32_t MATFX_FLAG_FILE_IDS = 0x1;

// Copies the bytes instead of casting the pointer, because the offsets in a file are not required
// to be aligned.
uint32_t MatFxRead(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// A checked view of an accepted file.
struct MatFxView
{
    const uint8_t* m_data;
    size_t m_size;

    // Does no bounds check: the caller must already have shown that at + 4 lies within m_size,
    // usually through Target.
    uint32_t U32(size_t at) const { return MatFxRead(m_data + at); }
    // The target of the self-relative offset at `at` holding `count` entries
    // of `size` bytes; false when it leaves the data.
    bool Target(size_t at, uint64_t count, uint64_t size, size_t* out) const
    {
        if (at + 4 > m_size)
            return false;
        // The offset is signed and counts from the field itself, so a field at 20 that holds 56
        // points to 76, and a negative value points backwards.
        const int64_t target = int64_t(at) + int32_t(U32(at));
        // The target is compared with the size before the subtraction, which would otherwise wrap.
        // The 64-bit product cannot overflow for a 32-bit count and the small entry sizes used
        // here. A target at the very end is accepted when the list is empty.
        if (target < 0 || uint64_t(target) > m_size || count * size > m_size - uint64_t(target))
            return false;
        *out = size_t(target);
        return true;
    }
    // A zero-terminated string of `unit` bytes per character at the
    // self-relative offset at `at`.
    bool String(size_t at, unsigned unit, size_t* out) const
    {
        size_t start;
        if (!Target(at, 0, 0, &start))
            return false;
        // Steps by whole characters, so the zero must fall on a character boundary. With unit 2,
        // the bytes 41 00 00 01 are two non-zero characters and do not end the string.
        for (size_t p = start; p + unit <= m_size; p += unit) {
            bool zero = true;
            for (unsigned k = 0; k < unit; ++k)
                zero = zero && !m_data[p + k];
            if (zero) {
                *out = start;
                return true;
            }
        }
        return false;
    }
    // The same in a file already accepted, whose offsets and strings were all
    // checked on reading: a miss is a fault of this module.
    size_t CheckedTarget(size_t at, uint64_t count, uint64_t size) const
    {
        size_t out = 0;
        const bool inside = Target(at, count, size, &out);
        ASSERT_MSG(inside, "accepted target");
        return out;
    }
    size_t CheckedString(size_t at, unsigned unit) const
    {
        size_t out = 0;
        const bool inside = String(at, unit, &out);
        ASSERT_MSG(inside, "accepted string");
        return out;
    }
};

// A file id a name can encode.
bool MatFxValidId(uint32_t id)
{
    return id && id <= FILE_ID_NAME_MAX;
}

// The operations and flags of an effect's layers must be ones the model
// loader accepts of a model file's own layers.
bool MatFxLayerAccepted(uint32_t op, uint32_t flags)
{
    // The operation-argument field and the colour and alpha argument fields must be both empty or
    // both in use, which is what comparing the two negations tests. An argument field with all of
    // its bits set is refused too.
    const uint32_t argBits = flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK);
    return op < GR_TEXOP_FIRST_EFFECT && !(flags & GR_TEXFLAG_OP_ARG_MASK) == !argBits &&
           (flags & GR_TEXFLAG_ARG_COLOR_MASK) != GR_TEXFLAG_ARG_COLOR_MASK &&
           (flags & GR_TEXFLAG_ARG_ALPHA_MASK) != GR_TEXFLAG_ARG_ALPHA_MASK;
}

// Whether every offset and count of the file stays inside it.
bool MatFxCheck(const MatFxView& v)
{
    // Comes first because the header reads below use U32, which does not check its position.
    if (v.m_size < MATFX_HEADER_BYTES)
        return false;
    const bool ids = v.U32(12) & MATFX_FLAG_FILE_IDS;
    const uint32_t keys = v.U32(16), names = v.U32(32), textures = v.U32(52), colours = v.U32(60);
    size_t keyList, entries, nameList, blocks, textureList, colourList;
    // Once these six lists are known to lie inside the data, the loops below can index them with
    // U32 directly.
    if (!v.Target(20, keys, 4, &keyList) || !v.Target(28, keys, 4, &entries) ||
        !v.Target(36, names, 4, &nameList) || !v.Target(40, keys, 4, &blocks) ||
        !v.Target(56, textures, 4, &textureList) || !v.Target(64, colours, 4, &colourList))
        return false;
    // Keys must be strictly ascending. MatEffectFindEntry searches them by halves, and a duplicate
    // would leave one of its entries unreachable.
    for (uint32_t i = 1; i < keys; ++i) {
        if (v.U32(keyList + i * 4) <= v.U32(keyList + (i - 1) * 4))
            return false;
    }
    size_t text;
    // With file ids the list holds the ids themselves, so there are no strings to check.
    for (uint32_t i = 0; !ids && i < names; ++i) {
        if (!v.String(nameList + i * 4, 2, &text))
            return false;
    }
    for (uint32_t i = 0; i < textures; ++i) {
        // A texture names an archive file (id 0 names none) or a path.
        if (ids ? !MatFxValidId(v.U32(textureList + i * 4))
                : !v.String(textureList + i * 4, 2, &text))
            return false;
    }
    for (uint32_t k = 0; k < keys; ++k) {
        size_t entry;
        if (!v.Target(entries + k * 4, 1, MATFX_ENTRY_BYTES, &entry))
            return false;
        const uint32_t layers = v.U32(entry + 4);
        size_t arrays[5];
        for (unsigned a = 0; a < 5; ++a) {
            if (!v.Target(entry + 8 + a * 4, layers, 4, &arrays[a]))
                return false;
        }
        for (uint32_t l = 0; l < layers; ++l) {
            // Kind 0 indexes the colours and kind 1 the textures, while kind 2 uses no index and
            // has none checked. MdlTexAppendEffectLayers relies on these bounds when it indexes
            // the opened textures.
            const uint32_t kind = v.U32(arrays[1] + l * 4), index = v.U32(arrays[2] + l * 4);
            if ((kind == 0 && index >= colours) || (kind == 1 && index >= textures) || kind > 2 ||
                !MatFxLayerAccepted(v.U32(arrays[0] + l * 4), v.U32(arrays[3] + l * 4)))
                return false;
        }
        size_t block;
        // Each key has a full row of records, one per material name, so a name's index also
        // selects its record: name 2 is at byte 64 of the block.
        if (!v.Target(blocks + k * 4, names, MATFX_BINARY_BYTES, &block))
            return false;
        for (uint32_t n = 0; n < names; ++n) {
            const size_t record = block + n * MATFX_BINARY_BYTES;
            // Unlike a texture, a replacement material may have id 0. MdlTexFindBinaryEffect
            // treats that as having no replacement for this name.
            if (ids ? v.U32(record) && !MatFxValidId(v.U32(record)) : !v.String(record, 2, &text))
                return false;
            const uint32_t texCount = v.U32(record + 4), constCount = v.U32(record + 16);
            size_t kinds, indexes, constNames, constKinds, values;
            if (!v.Target(record + 8, texCount, 4, &kinds) ||
                !v.Target(record + 12, texCount, 4, &indexes) ||
                !v.Target(record + 20, constCount, 4, &constNames) ||
                !v.Target(record + 24, constCount, 4, &constKinds) ||
                !v.Target(record + 28, constCount, 4, &values))
                return false;
            for (uint32_t t = 0; t < texCount; ++t) {
                const uint32_t kind = v.U32(kinds + t * 4);
                // Kind 2 refers to a slot of the material being replaced. The number of slots is
                // not known here, so MdlTexCreateEffectBinaryMaterial checks that index itself.
                if ((kind != 1 && kind != 2) || (kind == 1 && v.U32(indexes + t * 4) >= textures))
                    return false;
            }
            for (uint32_t c = 0; c < constCount; ++c) {
                const uint32_t kind = v.U32(constKinds + c * 4);
                size_t list, name, value;
                if ((kind != 3 && kind != 4) ||
                    !v.Target(48, uint64_t(v.U32(constNames + c * 4)) + 1, 4, &list) ||
                    !v.String(list + size_t(v.U32(constNames + c * 4)) * 4, 1, &name))
                    return false;
                // The value index is checked for kind 3 alone, so code that reads constants must
                // not follow the index of a kind 4.
                if (kind == 3 && !v.Target(72, uint64_t(v.U32(values + c * 4)) + 1, 16, &value))
                    return false;
            }
        }
    }
    return true;
}

// Has no end limit and stops only at a zero character, so the position must have passed
// MatFxView::String. Characters are put together low byte first.
std::u16string MatFxWide(const uint8_t* p)
{
    std::u16string out;
    for (;; p += 2) {
        const char16_t ch = char16_t(p[0] | p[1] << 8);
        if (!ch)
            return out;
        out.push_back(ch);
    }
}

} // namespace

// A relative name that never climbs out of its folder.
bool MdlIsContainedName(const std::u16string& relative)
{
    // Refuses names that start at a root, and a colon anywhere, which covers drive prefixes such
    // as "c:x".
    if (relative.empty() || relative[0] == u'/' || relative[0] == u'\\' ||
        relative.find(u':') != std::u16string::npos)
        return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of(u"/\\", start);
        if (end == std::u16string::npos)
            end = relative.size();
        // Compares whole path pieces, so "a/../b" is refused while "a/..b/c" passes. The last
        // piece runs to the end of the string, after which start moves past the size and ends the
        // loop.
        if (relative.compare(start, end - start, u"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

namespace {

// A path of the file inside the art root: relative and without "..".
bool MatFxJoinArtPath(const std::u16string& relative, char16_t out[MAX_PATH])
{
    // On refusal `out` is left unwritten, so callers must not use it after a false result.
    if (!MdlIsContainedName(relative))
        return false;
    PathAddFilename(out, s_artRoot, relative.c_str(), MAX_PATH);
    return true;
}

void MatFxSetArtRoot()
{
    // The environment variable takes precedence over the user's data folder. If neither gives a
    // root it stays empty, and MdlTexFindBinaryEffect then finds no effect for files that use
    // paths.
    if (const char* env = std::getenv("ArtRoot")) {
        OsPathFromPosix(s_artRoot, env, MAX_PATH);
        return;
    }
    if (!OsGetUserFolder(OS_FOLDER_DATA, s_artRoot, MAX_PATH, false))
        s_artRoot[0] = 0;
}

// Expects m_header to be set and the file to have passed MatFxCheck, since the checked accessors
// assert instead of reporting a bad offset.
void MatFxOpenTextures(MatEffectTable* table)
{
    const MatFxView v{table->m_header, table->m_data.size()};
    const bool ids = v.U32(12) & MATFX_FLAG_FILE_IDS;
    size_t list = v.CheckedTarget(56, v.U32(52), 4);
    for (uint32_t i = 0; i < v.U32(52); ++i) {
        HGrTexture texture = nullptr;
        if (ids) {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(v.U32(list + i * 4), name);
            texture = GrTextureCreateFromFile(name, 0);
        } else {
            const size_t at = v.CheckedString(list + i * 4, 2);
            char16_t path[MAX_PATH];
            if (MatFxJoinArtPath(MatFxWide(table->m_header + at), path))
                texture = GrTextureCreateFromFile(path, 0);
            else
                LogMsg(2, "Model effects: texture path %u refused", unsigned(i));
        }
        // Pushed even when the path was refused and the handle is null, so that position i here
        // remains texture index i of the file.
        table->m_textures.push_back(texture);
    }
    list = v.CheckedTarget(64, v.U32(60), 4);
    for (uint32_t i = 0; i < v.U32(60); ++i)
        table->m_colourTextures.push_back(GrBuildColorTexture(v.U32(list + i * 4)));
}

} // namespace

// Appends the file to `data` but tests the signature at the start of the buffer, so the buffer
// should be empty on entry. On success `header` points into the vector and is valid only until the
// vector changes. On failure it is null, though bytes may remain in `data`.
bool MatEffectReadFile(const char16_t* fileName, std::vector<uint8_t>* data, const uint8_t** header)
{
    ASSERT_MSG(fileName, "filename");
    ASSERT_MSG(data, "dataBuffer");
    ASSERT_MSG(header, "data");
    *header = nullptr;
    unsigned error = 0;
    HFile file = FileOpen(fileName, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const uint8_t* read = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
    if (read && bytes)
        data->insert(data->end(), read, read + bytes);
    FileRelease(file, read);
    HandleClose(file);
    // The size test comes first so that the words at 4 and 8 can be read. The word at 8 must be
    // smaller than the number of bytes loaded.
    if (data->size() <= 12 || std::memcmp(data->data(), "TMET", 4) ||
        MatFxRead(data->data() + 4) != 1 || MatFxRead(data->data() + 8) >= data->size())
        return false;
    *header = data->data();
    return true;
}

void ModelEffectsInitialize(MatEffectTable* table, const char16_t* fileName)
{
    // Emptying the table first means a failed load leaves no older effects behind: m_header stays
    // null and lookups find nothing.
    ModelEffectsRelease(table);
    const uint8_t* header = nullptr;
    // The archive's file names archive files only: content opens nothing
    // outside the archive.
    const bool archive = FileIdFromName(fileName) != 0;
    // The order matters: the header is non-null only after a successful read, and its flags are
    // read only after MatFxCheck has confirmed the header's size.
    if (!MatEffectReadFile(fileName, &table->m_data, &header) ||
        !MatFxCheck(MatFxView{header, table->m_data.size()}) ||
        (archive && !(MatFxRead(header + 12) & MATFX_FLAG_FILE_IDS))) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"ModelEffectsInitialize() failed on file '%s'",
                FileGetDisplayName(fileName, display));
        table->m_data.clear();
        return;
    }
    // Points into m_data, which must not be resized from here until ModelEffectsRelease. It has to
    // be set before MatFxOpenTextures, which reads through it.
    table->m_header = header;
    // Must precede the opening of textures, whose relative paths are joined to this root.
    MatFxSetArtRoot();
    MatFxOpenTextures(table);
}

void ModelEffectsRelease(MatEffectTable* table)
{
    for (HGrTexture texture : table->m_textures)
        HandleCloseSafe(texture);
    for (HGrTexture texture : table->m_colourTextures)
        HandleCloseSafe(texture);
    table->m_textures.clear();
    table->m_colourTextures.clear();
    // Would dangle once m_data is cleared; null is also how MatEffectFindEntry recognises an empty
    // table.
    table->m_header = nullptr;
    table->m_data.clear();
}

void ModelEffectsReload(uint32_t fileId, const char16_t* path)
{
    // Both tables are dropped even when one source is given, so an id of 0 or a null path leaves
    // the matching table empty.
    ModelEffectsRelease(&s_archiveTable);
    ModelEffectsRelease(&s_pathTable);
    s_reloadId = fileId;
    s_reloadPath = path ? path : u"";
    // Cleared before loading, so a file that fails to load is not tried again on each lookup.
    s_reloadPending = false;
    if (fileId) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(fileId, name);
        ModelEffectsInitialize(&s_archiveTable, name);
    }
    if (path)
        ModelEffectsInitialize(&s_pathTable, path);
}

void ModelEffectsShutdown()
{
    // Has to be read before the releases below reset both headers.
    const bool loaded = s_archiveTable.m_header || s_pathTable.m_header;
    ModelEffectsRelease(&s_archiveTable);
    ModelEffectsRelease(&s_pathTable);
    // The remembered id and path are kept, which lets MdlTexGetEffectTable repeat the load later.
    s_reloadPending = loaded || s_reloadId || !s_reloadPath.empty();
}

const MatEffectTable* MdlTexGetEffectTable(const CModelGeom* geom)
{
    if (s_reloadPending) {
        // A copy is needed because ModelEffectsReload assigns s_reloadPath while it is still using
        // the path passed to it.
        const std::u16string path = s_reloadPath;
        ModelEffectsReload(s_reloadId, path.empty() ? nullptr : path.c_str());
    }
    return (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_FROM_PATH) ? &s_pathTable : &s_archiveTable;
}

const char16_t* MdlTexGetArtRoot()
{
    return s_artRoot;
}

// ---------------------------------------------------------------------------
// Lookups (over accepted files only)

const uint8_t* MatEffectFindEntry(const MatEffectTable* table, uint32_t key, unsigned list)
{
    if (!table->m_header)
        return nullptr;
    const MatFxView v{table->m_header, table->m_data.size()};
    const size_t keys = v.CheckedTarget(20, v.U32(16), 4);
    // `list` is the header position of an offset whose list runs parallel to the keys, so the
    // index found for a key is valid in the layered and the binary list alike.
    const size_t entries = v.CheckedTarget(list, v.U32(16), 4);
    // Finds the first key not less than the wanted one. For keys 10, 20, 30 and key 20 the range
    // shrinks from 0..3 to 0..1 to 1..1, giving index 1. A missing key ends at a larger key or at
    // the count, which the test after the loop catches.
    uint32_t lo = 0, hi = v.U32(16);
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (v.U32(keys + mid * 4) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= v.U32(16) || v.U32(keys + lo * 4) != key)
        return nullptr;
    // The record's size depends on the list, so only its start is checked here; MatFxCheck has
    // already covered its extent.
    return table->m_header + v.CheckedTarget(entries + lo * 4, 0, 0);
}

const uint8_t* MatEffectTarget(const MatEffectTable*, const uint8_t* field)
{
    // Follows a self-relative offset without a bounds check, so `field` must be an offset field
    // inside an accepted file.
    return field + int32_t(MatFxRead(field));
}

bool MdlTexAppendEffectLayers(const MatEffectTable* table, uint32_t key, MdlMtlLayers* layers,
                              int transformBase, uint32_t* setFlags, const uint8_t** entryOut)
{
    *entryOut = nullptr;
    const uint8_t* entry = MatEffectFindEntry(table, key, MATFX_LAYERED_LIST);
    if (!entry)
        return false;
    const uint32_t flags = MatFxRead(entry);
    const uint32_t count = MatFxRead(entry + 4);
    const uint8_t* ops = MatEffectTarget(table, entry + 8);
    const uint8_t* kinds = MatEffectTarget(table, entry + 12);
    const uint8_t* indexes = MatEffectTarget(table, entry + 16);
    const uint8_t* texFlags = MatEffectTarget(table, entry + 20);
    const uint8_t* coords = MatEffectTarget(table, entry + 24);
    // Layers go after those already present, and any that exceed MDL_MAX_MATERIAL_LAYERS are
    // dropped without an error.
    for (uint32_t i = 0; i < count && layers->m_count < MDL_MAX_MATERIAL_LAYERS; ++i) {
        const unsigned at = layers->m_count++;
        const uint32_t kind = MatFxRead(kinds + i * 4), index = MatFxRead(indexes + i * 4);
        switch (kind) {
            case 0:
                ASSERT_MSG(index < table->m_colourTextures.size(),
                           "effect->texIndex[layerIndex]<effectData->colorCount");
                // The handle still belongs to the table, and ModelEffectsRelease closes it.
                layers->m_textures[at] = table->m_colourTextures[index];
                break;
            case 1:
                ASSERT_MSG(index < table->m_textures.size(),
                           "effect->texIndex[layerIndex]<effectData->texCount");
                layers->m_textures[at] = table->m_textures[index];
                break;
            case 2:
                layers->m_textures[at] = nullptr;
                break;
            default:
                ASSERT_MSG(false, "No valid case for switch variable 'effect->texType'");
        }
        layers->m_ops[at] = MatFxRead(ops + i * 4);
        layers->m_flags[at] = MatFxRead(texFlags + i * 4);
        layers->m_coords[at] = int32_t(MatFxRead(coords + i * 4));
        // Flag 0x2 applies to the whole effect: all its added layers share the caller's transform
        // base, and without it they use transform 0.
        layers->m_transforms[at] = (flags & 0x2) ? transformBase : 0;
    }
    if (flags & 0x1)
        *setFlags |= MODEL_FLAG_TINT;
    if (flags & 0x2)
        *setFlags |= MDL_SET_FLAG_PROJECTION;
    *entryOut = entry;
    return true;
}

const uint8_t* MdlTexFindBinaryEffect(const CModelGeom* geom, const MdlBinaryMaterial& record,
                                      uint32_t key, const MatEffectTable** tableOut)
{
    const MatEffectTable* table = MdlTexGetEffectTable(geom);
    *tableOut = table;
    const uint8_t* block = MatEffectFindEntry(table, key, MATFX_BINARY_LIST);
    if (!block) {
        LogMsg(2, "Model: no effect found for 0x%x", unsigned(key));
        return nullptr;
    }
    const MatFxView v{table->m_header, table->m_data.size()};
    const bool ids = v.U32(12) & MATFX_FLAG_FILE_IDS;
    const uint32_t count = v.U32(32);
    const size_t names = v.CheckedTarget(36, count, 4);
    const std::u16string& fileName = geom->m_materialFileNames.m_strings[record.m_fileIndex];
    // The count doubles as the "not found" value, since it is one past the last valid index.
    uint32_t found = count;
    std::u16string wanted;
    if (ids) {
        const uint32_t id = FileIdFromName(fileName.c_str());
        uint32_t lo = 0, hi = count;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (v.U32(names + mid * 4) < id)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < count && v.U32(names + lo * 4) == id)
            found = lo;
        // The first test protects the second, because index `count` would read beyond the key's
        // row of records.
        if (found == count || !v.U32(size_t(block - table->m_header) + found * 32)) {
            LogMsg(1, "binary material 0x%x lacks effect entry for for 0x%x", unsigned(id),
                   unsigned(key));
            return nullptr;
        }
    } else {
        // The material's path relative to the art root, lower-cased.
        char16_t folder[MAX_PATH], full[MAX_PATH];
        PathGetDir(folder, geom->m_name.c_str(), MAX_PATH);
        PathAddFilename(full, folder, fileName.c_str(), MAX_PATH);
        // Both sides with one separator and in lower case.
        auto normal = [](const char16_t* text) {
            std::u16string out(text);
            for (char16_t& ch : out) {
                if (ch == u'/')
                    ch = u'\\';
                else if (ch >= u'A' && ch <= u'Z')
                    ch = char16_t(ch + 32);
            }
            // Trailing separators are removed so that a root given with or without one compares
            // the same.
            while (!out.empty() && out.back() == u'\\')
                out.pop_back();
            return out;
        };
        const std::u16string root = normal(s_artRoot), path = normal(full);
        // The length test leaves at least one character after the separator and makes
        // path[root.size()] a valid index. The separator test keeps a sibling folder from
        // matching: with root "d:\art", "d:\art\m\a.x" gives "m\a.x", while "d:\art2\a.x" is
        // refused.
        if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) ||
            path[root.size()] != u'\\' || !MdlIsContainedName(path.substr(root.size() + 1))) {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            LogMsgW(1, u"unable to create effect key for model %s",
                    FileGetDisplayName(geom->m_name.c_str(), display));
            return nullptr;
        }
        wanted = path.substr(root.size() + 1);
        uint32_t lo = 0, hi = count;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            const size_t at = v.CheckedString(names + mid * 4, 2);
            if (StrCmpI(MatFxWide(table->m_header + at).c_str(), wanted.c_str()) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < count) {
            const size_t at = v.CheckedString(names + lo * 4, 2);
            // The search ignores case but the final comparison does not, so names in the file must
            // be stored as lower case with backslashes to match `wanted`.
            if (!StrCmp(MatFxWide(table->m_header + at).c_str(), wanted.c_str()))
                found = lo;
        }
        const size_t replacement =
            found != count ? v.CheckedString(size_t(block - table->m_header) + found * 32, 2) : 0;
        if (found == count || !table->m_header[replacement]) {
            LogMsgW(1, u"binary material '%s' lacks effect entry for 0x%x", wanted.c_str(),
                    unsigned(key));
            return nullptr;
        }
    }
    return block + size_t(found) * MATFX_BINARY_BYTES;
}

HGrMaterial MdlTexCreateEffectBinaryMaterial(const CModelGeom* geom,
                                             const MdlBinaryMaterial& record,
                                             const HGrTexture* blitTextures, uint32_t setFlags,
                                             uint32_t key, const uint8_t** entryOut)
{
    *entryOut = nullptr;
    const MatEffectTable* table = nullptr;
    const uint8_t* effect = MdlTexFindBinaryEffect(geom, record, key, &table);
    if (!effect)
        return HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_ERROR));
    *entryOut = effect;
    const uint32_t textureCount = MatFxRead(effect + 4);
    const uint8_t* kinds = MatEffectTarget(table, effect + 8);
    const uint8_t* indexes = MatEffectTarget(table, effect + 12);
    std::vector<HGrTexture> textures(textureCount);
    for (uint32_t i = 0; i < textureCount; ++i) {
        const uint32_t index = MatFxRead(indexes + i * 4);
        switch (MatFxRead(kinds + i * 4)) {
            case 1:
                // Needs no bounds check: MatFxCheck limited the index to the file's texture count,
                // and MatFxOpenTextures pushed one handle for each of those textures.
                textures[i] = table->m_textures[index];
                break;
            case 2:
                // A slot index comes from the effect file but refers to this model's material, so
                // a material with fewer slots gets the missing-texture image.
                if (index < record.m_slotCount) {
                    const MdlTextureSlot& slot = geom->m_textureSlots[record.m_firstSlot + index];
                    textures[i] =
                        MdlTexPickLayerTexture(geom, blitTextures, slot.m_texture, slot.m_blit);
                } else {
                    textures[i] = MdlTexGetBuiltin(MDL_TEX_MISSING);
                }
                break;
            default:
                ASSERT_MSG(false, "No valid case for switch variable '(*effect)->texType[i]'");
        }
    }
    const bool ids = MatFxRead(table->m_header + 12) & MATFX_FLAG_FILE_IDS;
    const uint32_t flags = record.m_word | setFlags;
    if (ids) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(MatFxRead(effect), name);
        return MdlTexCreateFileMaterial(nullptr, name, textureCount, textures.data(), 0, nullptr,
                                        flags);
    }
    char16_t path[MAX_PATH];
    if (!MatFxJoinArtPath(MatFxWide(MatEffectTarget(table, effect)), path)) {
        LogMsg(2, "Model effects: replacement material path refused");
        *entryOut = nullptr;
        // The entry was cleared above so that the caller does not pair this effect's constants
        // with the error material.
        return HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_ERROR));
    }
    return MdlTexCreateFileMaterial(nullptr, path, textureCount, textures.data(), 0, nullptr,
                                    flags);
}

// `effect` must be a record of this same table, as returned by MdlTexFindBinaryEffect, because its
// names and values are indexes into lists in the table's header.
void MdlTexEffectConstants(const uint8_t* effect, const MatEffectTable* table,
                           std::vector<std::pair<std::string, std::array<float, 4>>>* out)
{
    const uint32_t count = MatFxRead(effect + 16);
    const uint8_t* names = MatEffectTarget(table, effect + 20);
    const uint8_t* kinds = MatEffectTarget(table, effect + 24);
    const uint8_t* values = MatEffectTarget(table, effect + 28);
    const uint8_t* nameList = MatEffectTarget(table, table->m_header + 48);
    const uint8_t* valueList = MatEffectTarget(table, table->m_header + 72);
    for (uint32_t i = 0; i < count; ++i) {
        // Skipping other kinds is required as well as selective, since MatFxCheck verified the
        // value index for kind 3 alone.
        if (MatFxRead(kinds + i * 4) != 3)
            continue;
        // Takes two steps: the index selects a 4-byte entry, and that entry is itself an offset
        // relative to its own position. Index 2 reads the offset at byte 8 of the list and follows
        // it from there.
        const uint8_t* name = MatEffectTarget(table, nameList + MatFxRead(names + i * 4) * 4);
        std::array<float, 4> value;
        // A value is four floats, 16 bytes, so value index 3 starts at byte 48 of the list.
        std::memcpy(value.data(), valueList + size_t(MatFxRead(values + i * 4)) * 16, 16);
        // The name is copied into a string, so the results remain valid after the table is
        // released. Entries already in `out` are kept.
        out->push_back({reinterpret_cast<const char*>(name), value});
    }
}
