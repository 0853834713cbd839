// Materials inside the layer: collages, shaders of the four kinds, material
// objects, programs, the stage planner and the back end's callbacks.
#pragma once

#include <string>
#include <vector>

#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexint.h"

// Shader flags the layer derives.
const uint32_t GR_SHADER_BUMP = 0x4000;
const uint32_t GR_SHADER_CONSTANT_ARG = 0x20000;
const uint32_t GR_SHADER_DXTL = 0x40000;
const uint32_t GR_SHADER_VERTEX_ARG = 0x80000;
const uint32_t GR_SHADER_GENERATED_COORDS = 0x100000;
const uint32_t GR_SHADER_ORDER_DEPENDENT = 0x400000;
const uint32_t GR_SHADER_TRANSLUCENT = 0x4000000;
const uint32_t GR_SHADER_NOT_LOADED_FIRST = 0x8000000;
const uint32_t GR_SHADER_PROGRAM = 0x10000000;
const uint32_t GR_SHADER_VERTEX_PROGRAM = 0x20000000;
const uint32_t GR_SHADER_NEW_PASS = 0x40000000;
const uint32_t GR_SHADER_IDENTITY_MASK = 0x3381B9FE;
const uint32_t GR_CULL_DEFAULT = 0x4;
const uint32_t GR_CULL_REVERSED = 0x8;
const uint32_t GR_CULL_NONE = 0x10;

class CIGrCollage : public CIGrIdObj
{
  public:
    CIGrCollage() : CIGrIdObj(DDI_ID_COLLAGE) {}
    ~CIGrCollage() override;

    // Takes the ids again when textures changed their data.
    void Refresh();

    bool m_ready = false;
    std::vector<CIGrTexture*> m_textures; // counted references; null entries allowed
    std::vector<uint32_t> m_ids;
    uint32_t m_generation = 0;
    uint32_t m_cubeMask = 0;
};

class CIGrShader : public CIGrIdObj
{
  public:
    ~CIGrShader() override;
    virtual bool GetPass(unsigned pass, unsigned* stageCounts, DdiStageDef* records,
                         bool* last) = 0;
    // Texture masks of a binary material's header; all textures otherwise.
    virtual uint32_t GetHeaderValue(unsigned) { return 0xFFFFFFFF; }
    virtual bool IsBinary() const { return false; }

    uint32_t m_flags = 0;
    unsigned m_texArrayRange = 0;
    unsigned m_texTransformRange = 0;
    std::vector<uint32_t> m_key; // the interning key; empty when not interned
};

class CIGrMaterialData;

class CIGrMaterial : public CRefObj
{
  public:
    ~CIGrMaterial() override;

    CIGrCollage* m_collage = nullptr;
    uint32_t m_flags = 0;
    bool m_resolved = true;
    CIGrShader* m_shader = nullptr;
    unsigned m_sortOrder = 2;
    bool m_valid = true;
    std::vector<uintptr_t> m_key;
    // The shared shader the material was interned with, kept while a
    // resolved binary material draws with a shader of its own.
    CIGrShader* m_internedShader = nullptr;
};

class CIGrMaterialProgram : public CIGrIdObj
{
  public:
    ~CIGrMaterialProgram() override;

    std::vector<uint8_t> m_byteCode;
    unsigned m_kind = 0;
    std::vector<std::string> m_names;
    std::vector<const char*> m_namePtrs;
    std::vector<uint32_t> m_key;
};

// The stage planner: splits texture layers into passes of at most
// stageCounts[p] records and writes the records of pass `pass` (texLayer
// holds the layer index). False when a pass cannot be made.
bool IGrStagePlan(unsigned layerCount, const unsigned* ops, const uint32_t* flags, unsigned pass,
                  unsigned* stageCounts, DdiStageDef* records, bool* last);
// Sources and texture-coordinate fields of the planned records of a pass;
// layerTex maps a record's layer to (collage texture, coordinate set,
// transform), or gives false for a layer without texture.
struct GrStageLayerInfo
{
    int texLayer, texArray, texTransform;
};
void IGrStageFill(DdiStageDef* records, unsigned count, const GrStageLayerInfo* layers);
void IGrStageFallback(DdiStageDef records[2]);
bool IGrTexOpIsAlphaConsuming(unsigned op);
// A layer's flags with the system's marks for its coordinate set: generated
// coordinates (a negative set) are marked as such, and only they keep the
// projected bit.
inline uint32_t IGrLayerFlagsForTexArray(uint32_t flags, int texArray)
{
    return texArray < 0 ? flags | GR_TEXFLAG_NO_TEX_ARRAY : flags & ~GR_TEXFLAG_HAS_TEX_ARRAY;
}

// Public flags onto a new material object with its sort order; interned.
CIGrMaterial* IGrMaterialIntern(CIGrCollage* collage, CIGrShader* shader, uint32_t flags,
                                unsigned sortOrder, bool resolved);
CIGrCollage* IGrCollageIntern(unsigned count, const HGrTexture* textures);
CIGrShader* IGrShaderIntern(CIGrShader* shader);
HGrMaterial IGrMaterialMakeHandle(CIGrMaterial* material);
CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material);
CIGrMaterial* IGrMaterialCreate(unsigned layerCount, const HGrTexture* textures,
                                const unsigned* texOps, const uint32_t* texFlags,
                                const int* texArray, const int* texTransform, uint32_t flags,
                                unsigned sortOrder);

// Binary materials (material files).
CIGrShader* IGrBinaryShaderCreate(CIGrMaterialData* data, unsigned transformCount,
                                  const int* transforms, uint32_t flags);
void IGrMaterialResolve(CIGrMaterial* material);

struct GrMaterialDrawInfo
{
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t collageId;
    uint32_t materialFlags;
    unsigned sortOrder;
};
// Resolves the material first; false when it is invalid (it draws nothing).
bool IGrMaterialGetDrawInfo(CIGrMaterial* material, GrMaterialDrawInfo* info);
unsigned IGrMaterialGetTexArrayRange(CIGrMaterial* material);
unsigned IGrMaterialGetTexTransformRange(CIGrMaterial* material);
bool IGrMaterialIsValid(CIGrMaterial* material);
bool IGrMaterialIsReady(CIGrMaterial* material);
// Marks the collage textures the shader's header value `selector` chooses
// for preloading on a device.
void IGrMaterialMarkTextures(CIGrMaterial* material, uint32_t deviceId, unsigned selector,
                             int depth);
void IGrMaterialLoadPending();

uint32_t IGrMatConstRegister(const char* name, unsigned registerCount);
unsigned IGrMatConstGetRegisters(uint32_t constantId);

// Callbacks of the back end.
void DdiCollageGetTextures(uint32_t collageId, unsigned* count, const uint32_t** ids);
bool DdiShaderGetPass(uint32_t shaderId, unsigned pass, unsigned* stageCounts, DdiStageDef* records,
                      uint32_t* shaderFlags, bool* last);
const void* DdiShaderGetChunk(uint32_t shaderId, uint32_t tag, uint32_t* bytes,
                              uint32_t* shaderFlags, unsigned* transformCount,
                              const int32_t** transforms);
void DdiPixelProgramGetData(uint32_t programId, uint32_t* bytes, const void** byteCode,
                            unsigned* nameCount, const char* const** names);
void DdiVertexProgramGetData(uint32_t programId, uint32_t* bytes, const void** byteCode,
                             unsigned* nameCount, const char* const** names);
bool DdiShaderIsBinary(uint32_t shaderId);
const char* DdiMatConstGetName(uint32_t constantId);
