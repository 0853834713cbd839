// Vertex shader cache: one Direct3D vertex shader per generated key, made on
// first request and kept with its constant layout until the cache dies.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

const unsigned TEXGEN_MAX = 8;
const uint32_t NO_DATA_ID = 0xFFFFFFFF;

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

struct VsEntry
{
    VsKey key;
    TArray<uint32_t> layout;
    ID3d9VertexShader* shader = nullptr;
    CHashLink hashLink;
    bool operator==(const VsKey& other) const { return key == other; }
};

typedef THashTable<VsEntry, VsKey> VsTable;

// Lowers a lighting word by one step: a point light, else a directional
// light, else haze. False when nothing is left to take away.
bool ReduceLighting(uint32_t* lighting)
{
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

} // namespace

struct IDx9::DxShaderCache
{
    TArray<uint32_t> tokens;
    ID3d9Device* device;
    VsTable vertexShaders{LINK_OFFSET(VsEntry, hashLink)};
};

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
    while (VsEntry* entry = cache->vertexShaders.Head()) {
        cache->vertexShaders.Remove(entry);
        if (entry->shader)
            entry->shader->Release();
        MEM_DELETE(entry);
    }
    cache->vertexShaders.Destroy();
    MEM_DELETE(cache);
}

ID3d9VertexShader* IDx9::IDxShaderCacheGetVertexShader(DxShaderCache* cache,
                                                       const TArray<uint32_t>** layout,
                                                       uint32_t lighting, uint32_t fvf,
                                                       unsigned texGenCount, const uint32_t* texGen,
                                                       unsigned boneCount)
{
    ASSERT_MSG(texGenCount < TEXGEN_MAX, "texGenCount < arrsize(key.texGen)");
    VsKey key = {};
    key.lighting = lighting;
    key.fvf = fvf;
    key.vertexShaderId = NO_DATA_ID;
    key.texGenCount = texGenCount;
    uint32_t hash = key.vertexShaderId ^ fvf ^ lighting;
    for (unsigned i = 0; i < texGenCount; ++i) {
        key.texGen[i] = texGen[i];
        hash ^= texGen[i];
    }
    if (VsEntry* found = cache->vertexShaders.Find(hash, key)) {
        *layout = &found->layout;
        return found->shader;
    }
    VsEntry* entry = MEM_NEW(VsEntry);
    entry->key = key;
    cache->vertexShaders.Add(entry, hash);

    // The entry stays filed under the key asked for, reduced or not.
    for (;;) {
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
    *layout = &entry->layout;
    return entry->shader;
}
