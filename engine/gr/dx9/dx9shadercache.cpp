// Vertex shader cache: the registry of the shader records materials carry
// (deduplicated by content, reference counted, small reusable ids) and one
// Direct3D vertex shader per key, made on first request and kept with its
// constant layout.
#include <atomic>
#include <cstring>
#include <utility>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

const unsigned TEXGEN_MAX = 8;
// Marks a request for a generated shader; registered records have ids that index m_shaderData.
const uint32_t NO_DATA_ID = 0xFFFFFFFF;

// Two kinds of request share this key. With a material program, vertexShaderId holds the record id
// and the other fields stay zero, so lighting, vertex format and coordinate entries do not split
// it into several shaders. With NO_DATA_ID the remaining fields describe the program to generate.
struct VsKey
{
    uint32_t lighting;
    uint32_t fvf;
    uint32_t vertexShaderId;
    uint32_t texGenCount;
    uint32_t texGen[TEXGEN_MAX];

    bool operator==(const VsKey& other) const
    {
        if (lighting != other.lighting || fvf != other.fvf ||
            vertexShaderId != other.vertexShaderId || texGenCount != other.texGenCount)
            return false;
        for (unsigned i = 0; i < texGenCount; ++i)
            if (texGen[i] != other.texGen[i])
                return false;
        return true;
    }
};

// The entry hangs in the cache's hash table through hashLink and, if it comes from a material
// program, also in its record's entries list through dataLink. shader stays null when the device
// refused it, and the entry is then still a valid answer for its key.
struct VsEntry
{
    VsKey key;
    TArray<uint32_t> layout;
    ID3d9VertexShader* shader = nullptr;
    TLink<VsEntry> dataLink;
    CHashLink hashLink;
    bool operator==(const VsKey& other) const { return key == other; }
};

typedef THashTable<VsEntry, VsKey> VsTable;

// Lowers a lighting word by one step: a point light, else a directional
// light, else haze. False when nothing is left to take away.
bool ReduceLighting(uint32_t* lighting)
{
    // The low three bits count directional lights and the next three count point lights, so
    // subtracting 1 or 8 drops one light. For example 0x12, two of each, goes 0x0A, 0x02, 0x01,
    // 0x00 and then loses its haze as 0x80.
    uint32_t word = *lighting;
    if (word & 0x38) {
        *lighting = word - 0x8;
        return true;
    }
    if (word & 0x7) {
        *lighting = word - 1;
        return true;
    }
    if (((word >> DX_LIGHT_HAZE_SHIFT) & 3) == 2)
        return false;
    *lighting = (word & ~0x7Fu) | 0x80;
    return true;
}

// A registered shader record: a private copy of its tokens, registers and
// names, shared by every material that carries equal bytes.
struct DxShaderData
{
    std::atomic<uint32_t> m_refCount{0};
    uint32_t id = 0;
    uint32_t isPixelShader = 0;
    TArray<uint32_t> tokens;
    TArray<uint32_t> regs;
    TArray<char> names; // each name with its terminator, in order
    // Pixel shaders: made on first use.
    TArray<uint32_t> layout;
    ID3d9PixelShader* pixelShader = nullptr;
    bool pixelTried = false;
    // Vertex shaders: the entries made from this record.
    LIST_DECLARE(VsEntry, dataLink) entries;
    CHashLink hashLink;

    ~DxShaderData() { ASSERT_MSG(!m_refCount, "!m_refCount"); }
    bool operator==(const DxShaderRecordView& r) const
    {
        if (tokens.Count() != r.tokenCount || regs.Count() != r.constCount)
            return false;
        if (memcmp(tokens.Ptr(), r.tokens, r.tokenCount * 4))
            return false;
        if (r.constCount && memcmp(regs.Ptr(), r.constRegs, r.constCount * 4))
            return false;
        const char* at = names.Ptr();
        for (unsigned i = 0; i < r.constCount; ++i) {
            size_t n = strlen(r.constNames[i]) + 1;
            if (memcmp(at, r.constNames[i], n))
                return false;
            at += n;
        }
        return true;
    }
};

typedef THashTable<DxShaderData, DxShaderRecordView> DataTable;

uint32_t HashStep(uint32_t h, const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        h += HASH_BYTE_TABLE[h >> 24] ^ HASH_BYTE_TABLE[p[i]] ^ (h >> 6);
    return h;
}

} // namespace

// m_shaderData maps an id to its record, with null in the slots listed in freeIds. The two data
// tables find the same records by content. tokens is scratch space reused by generated programs.
struct IDx9::DxShaderCache
{
    TArray<uint32_t> tokens;
    ID3d9Device* device;
    VsTable vertexShaders{LINK_OFFSET(VsEntry, hashLink)};
    TArray<DxShaderData*> m_shaderData;
    TArray<uint32_t> freeIds;
    DataTable pixelData{LINK_OFFSET(DxShaderData, hashLink)};
    DataTable vertexData{LINK_OFFSET(DxShaderData, hashLink)};
};

namespace {

// The entry has to leave both containers before its memory goes. Generated entries are in no
// record's list, hence the test on dataLink.
void DestroyEntry(DxShaderCache* cache, VsEntry* entry)
{
    cache->vertexShaders.Remove(entry);
    if (entry->dataLink.IsLinked())
        entry->dataLink.Unlink();
    if (entry->shader)
        entry->shader->Release();
    MEM_DELETE(entry);
}

void DestroyData(DxShaderData* data)
{
    if (data->pixelShader)
        data->pixelShader->Release();
    MEM_DELETE(data);
}

// The constant layout of a record: engine slots by name, material constants
// registered with the layer; pairs sorted by slot id.
void FillConstLayout(const DxShaderData* data, TArray<uint32_t>* layout)
{
    const char* name = data->names.Ptr();
    for (unsigned i = 0; i < data->regs.Count(); ++i) {
        uint32_t word = data->regs[i];
        unsigned slot = IDxShaderFindConstant(name);
        // A name the engine does not know becomes a material constant, numbered from DX_SLOT_NONE
        // upwards; the upper half of the register word is passed along with the name.
        if (slot == DX_SLOT_NONE)
            slot = DX_SLOT_NONE + DxCallbacks().matConstRegister(name, word >> 16);
        layout->Push(slot);
        layout->Push(word);
        name += strlen(name) + 1;
    }
    unsigned pairs = layout->Count() / 2;
    uint32_t* p = layout->Ptr();
    // Insertion sort that moves a slot and its register word together: pairs (5,a), (2,b), (9,c)
    // become (2,b), (5,a), (9,c). Equal slots keep their order.
    for (unsigned i = 1; i < pairs; ++i)
        for (unsigned j = i; j && p[2 * (j - 1)] > p[2 * j]; --j) {
            std::swap(p[2 * j], p[2 * (j - 1)]);
            std::swap(p[2 * j + 1], p[2 * (j - 1) + 1]);
        }
}

DxShaderData* GetData(DxShaderCache* cache, uint32_t id)
{
    ASSERT_MSG(id < cache->m_shaderData.Count(), "id < m_shaderData.Count()");
    DxShaderData* data = cache->m_shaderData[id];
    ASSERT_MSG(data, "ptr");
    return data;
}

} // namespace

DxShaderCache* IDx9::IDxShaderCacheCreate(ID3d9Device* device)
{
    DxShaderCache* cache = MEM_NEW(DxShaderCache);
    cache->device = device;
    return cache;
}

void IDx9::IDxShaderCacheDestroy(DxShaderCache* cache)
{
    if (!cache)
        return;
    // Entries go before the records, because unlinking an entry touches the list inside its
    // record.
    while (VsEntry* entry = cache->vertexShaders.Head())
        DestroyEntry(cache, entry);
    for (DataTable* table : {&cache->pixelData, &cache->vertexData}) {
        while (DxShaderData* data = table->Head()) {
            table->Remove(data);
            // The records go whatever references are still held; the count is cleared to satisfy
            // the check in the destructor.
            data->m_refCount = 0;
            DestroyData(data);
        }
        table->Destroy();
    }
    cache->vertexShaders.Destroy();
    MEM_DELETE(cache);
}

uint32_t IDx9::IDxShaderCacheAddData(DxShaderCache* cache, const DxShaderRecordView& record)
{
    ASSERT_MSG(record.tokens && record.tokenCount, "shader && shader->tokenCount");
    // The upper half of the version token tells the kinds apart: 0xFFFF for a pixel shader, 0xFFFE
    // for a vertex shader, so 0xFFFE0101 goes to the vertex table.
    bool pixel = (record.tokens[0] & 0xFFFF0000) == 0xFFFF0000;
    uint32_t hash = HashStep(HASH_BUFFER_SEED, record.tokens, record.tokenCount * 4);
    if (record.constCount)
        hash = HashStep(hash, record.constRegs, record.constCount * 4);
    // The terminators are not hashed, so the names "ab", "c" and "a", "bc" give the same hash; the
    // comparison in the table lookup tells them apart.
    for (unsigned i = 0; i < record.constCount; ++i)
        hash = HashStep(hash, record.constNames[i], strlen(record.constNames[i]));
    DataTable& table = pixel ? cache->pixelData : cache->vertexData;
    DxShaderData* data = table.Find(hash, record);
    if (!data) {
        data = MEM_NEW(DxShaderData);
        data->isPixelShader = pixel;
        data->tokens.Assign(record.tokens, record.tokenCount);
        if (record.constCount)
            data->regs.Assign(record.constRegs, record.constCount);
        for (unsigned i = 0; i < record.constCount; ++i)
            for (const char* c = record.constNames[i];; ++c) {
                data->names.Push(*c);
                if (!*c)
                    break;
            }
        // A released id is taken again before the array grows, which keeps ids small: after ids 0,
        // 1 and 2 are given out and 1 is released, the next new record gets 1.
        if (cache->freeIds.Count()) {
            data->id = cache->freeIds.Pop();
        } else {
            data->id = cache->m_shaderData.Count();
            cache->m_shaderData.Push(nullptr);
        }
        cache->m_shaderData[data->id] = data;
        table.Add(data, hash);
    }
    // Each call counts as one reference, also when the content was already registered, so it needs
    // its own IDxShaderCacheReleaseData.
    ++data->m_refCount;
    return data->id;
}

void IDx9::IDxShaderCacheReleaseData(DxShaderCache* cache, uint32_t dataId)
{
    DxShaderData* data = GetData(cache, dataId);
    // On the last reference the shaders made from this record must go as well: the id can be given
    // to another record, and a leftover entry would answer for it with the old program.
    if (data->m_refCount == 1) {
        cache->m_shaderData[dataId] = nullptr;
        cache->freeIds.Push(dataId);
        while (VsEntry* entry = data->entries.Head())
            DestroyEntry(cache, entry);
    }
    uint32_t prevCount = data->m_refCount--;
    ASSERT_MSG(prevCount, "prevCount");
    if (prevCount == 1) {
        (data->isPixelShader ? cache->pixelData : cache->vertexData).Remove(data);
        DestroyData(data);
    }
}

unsigned IDx9::IDxShaderCacheDataCount(const DxShaderCache* cache)
{
    unsigned count = 0;
    for (unsigned i = 0; i < cache->m_shaderData.Count(); ++i)
        count += cache->m_shaderData[i] != nullptr;
    return count;
}

ID3d9VertexShader* IDx9::IDxShaderCacheGetVertexShader(DxShaderCache* cache,
                                                       const TArray<uint32_t>** layout,
                                                       uint32_t dataId, uint32_t lighting,
                                                       uint32_t fvf, unsigned texGenCount,
                                                       const uint32_t* texGen, unsigned boneCount)
{
    // Zeroing matters because the hash and the comparison read lighting, fvf and texGenCount also
    // for material programs, where they are not set below.
    VsKey key = {};
    key.vertexShaderId = dataId;
    if (dataId == NO_DATA_ID) {
        ASSERT_MSG(texGenCount < TEXGEN_MAX, "texGenCount < arrsize(key.texGen)");
        key.lighting = lighting;
        key.fvf = fvf;
        key.texGenCount = texGenCount;
        for (unsigned i = 0; i < texGenCount; ++i)
            key.texGen[i] = texGen[i];
    }
    uint32_t hash = key.vertexShaderId ^ key.fvf ^ key.lighting;
    for (unsigned i = 0; i < key.texGenCount; ++i)
        hash ^= key.texGen[i];
    if (VsEntry* found = cache->vertexShaders.Find(hash, key)) {
        *layout = &found->layout;
        return found->shader;
    }
    VsEntry* entry = MEM_NEW(VsEntry);
    entry->key = key;
    // The entry is filed before the shader is made, so a refused key is answered with null next
    // time instead of being tried again. The layout pointer given to the caller points into the
    // entry and lasts as long as the entry does.
    cache->vertexShaders.Add(entry, hash);
    *layout = &entry->layout;

    if (dataId != NO_DATA_ID) {
        DxShaderData* data = GetData(cache, dataId);
        ASSERT_MSG(!data->isPixelShader, "!vsData->isPixelShader");
        ASSERT_MSG(data->id == dataId, "data->id == vertexShaderId");
        data->entries.LinkTail(entry);
        FillConstLayout(data, &entry->layout);
        // Material programs come from content: a refusal leaves the entry
        // without a shader, and the material does not use it.
        if (D3d9Failed(cache->device->CreateVertexShader(data->tokens.Ptr(), &entry->shader)))
            entry->shader = nullptr;
        return entry->shader;
    }

    // The entry stays filed under the key asked for, reduced or not.
    for (;;) {
        // A failed attempt may have left tokens and layout pairs behind, so both start empty each
        // round. Between rounds only the lighting word shrinks.
        cache->tokens.SetCount(0);
        entry->layout.SetCount(0);
        if (IDxShaderGenBuild(&cache->tokens, &entry->layout, lighting, fvf, texGenCount,
                              key.texGen, boneCount) &&
            !D3d9Failed(cache->device->CreateVertexShader(cache->tokens.Ptr(), &entry->shader)))
            break;
        entry->shader = nullptr;
        LogMsg(2, "Failed to create vertex shader, reducing complexity.\n");
        if (!ReduceLighting(&lighting)) {
            entry->layout.SetCount(0);
            break;
        }
    }
    return entry->shader;
}

ID3d9PixelShader* IDx9::IDxShaderCacheGetPixelShader(DxShaderCache* cache,
                                                     const TArray<uint32_t>** layout,
                                                     uint32_t dataId)
{
    ASSERT_MSG(dataId < cache->m_shaderData.Count(), "pixelShaderId < m_shaderData.Count()");
    DxShaderData* data = GetData(cache, dataId);
    ASSERT_MSG(data->id == dataId, "ptr->id == pixelShaderId");
    ASSERT_MSG(data->isPixelShader, "ptr->isPixelShader");
    if (!data->pixelTried) {
        // Set before the attempt, so a refused program is not sent to the device again. The layout
        // is filled once in either case, as FillConstLayout appends.
        data->pixelTried = true;
        if (D3d9Failed(cache->device->CreatePixelShader(data->tokens.Ptr(), &data->pixelShader)))
            data->pixelShader = nullptr;
        FillConstLayout(data, &data->layout);
    }
    *layout = &data->layout;
    return data->pixelShader;
}
