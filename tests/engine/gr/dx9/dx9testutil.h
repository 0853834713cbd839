// The back end's test fixture: the recording Direct3D layer, a small stand-in
// for the graphics layer's callbacks (metrics, mode, geosets, dynamic
// geometry, counters) and a builder of command buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/gr/dx9/dx9.h"
#include "tests/support/d3d9/d3d9record.h"

namespace Dx9Test {

struct Geoset
{
    uint32_t fvf;
    std::vector<uint8_t> vertices;
    unsigned vertexCount;
    std::vector<uint16_t> indices;
    unsigned drawVertexCount;
};

struct Dynamic
{
    uint32_t fvf;
    unsigned vertexCount;
    unsigned indexCount;
};

// A texture of the layer: level bytes are filled with `fill`.
struct Texture
{
    uint32_t width = 4, height = 4;
    unsigned levels = 1;
    uint32_t flags = 0;
    unsigned type = 0;
    std::vector<unsigned> formats = {0}; // candidates, in order
    unsigned bits = 32;
};

struct Layer
{
    uint32_t metrics[GR_MODES][26] = {};
    bool metricSet[GR_MODES][26] = {};
    uint32_t dirty = 0;
    unsigned mode = GR_MODE_WINDOWED;
    void* parent = nullptr;
    unsigned resets = 0;
    std::vector<uint32_t> marked; // geoset ids marked resident
    uint64_t counters[32] = {};
    std::map<uint32_t, Geoset> geosets;
    std::map<uint32_t, Dynamic> dynamics;
    unsigned converts = 0;
    float matrices[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    float plane[4] = {0, 0, 1, 0}; // depth = z
    // Stage shaders: the passes of a shader id, each a list of stage
    // definitions (the last the frame-buffer blend); a pass is planned when
    // its stages fit the budget. Shader flags by id.
    std::map<uint32_t, std::vector<std::vector<DdiStageDef>>> passes;
    std::map<uint32_t, uint32_t> shaderFlags;
    std::vector<unsigned> budgets; // the budget of every planning call
    // Compiled shaders: the material data chunk of an id, and its
    // coordinate table.
    std::map<uint32_t, std::vector<uint32_t>> chunks;
    std::vector<int32_t> coordTable;
    std::vector<std::string> matConsts;                  // registered material constant names
    std::vector<float> deviceConstants;                  // four floats a constant
    std::map<uint32_t, std::vector<uint32_t>> materials; // texture ids by layer
    std::map<uint32_t, Texture> textures;
    std::vector<uint32_t> markedShaders, markedTextures;
    std::vector<std::string> reports;
    std::vector<unsigned> filled; // texture ids, once per filled level
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    unsigned modelMatrixCount = 1;

    void Set(unsigned m, unsigned metric, uint32_t value)
    {
        metrics[m][metric] = value;
        metricSet[m][metric] = true;
    }
    uint32_t Get(unsigned m, unsigned metric) const { return metrics[m][metric]; }
};

Layer& L();
const DdiCallbacks* Callbacks();

// Command buffers.
class Buffer
{
  public:
    template <class T>
    Buffer& Add(const T& record)
    {
        size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        std::memcpy(m_bytes.data() + at, &record, sizeof(T));
        return *this;
    }
    Buffer& AddBytes(const void* data, size_t bytes)
    {
        if (!bytes)
            return *this;
        size_t at = m_bytes.size();
        m_bytes.resize(at + bytes);
        std::memcpy(m_bytes.data() + at, data, bytes);
        return *this;
    }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    const void* Data() const { return m_bytes.data(); }
    uint8_t* At(size_t offset) { return m_bytes.data() + offset; }

  private:
    std::vector<uint8_t> m_bytes;
};

unsigned Exec(uint32_t device, const Buffer& buffer);
template <class T>
unsigned Run1(uint32_t device, const T& record)
{
    return IDx9DdiExecute(device, sizeof(T), &record);
}

DdiCmdCreateDevice CreateCmd();
DdiCmdValidate ValidateCmd(uint32_t flags);
DdiCmdClear ClearCmd();
DdiCmdPresent PresentCmd();
DdiCmdDestroyDevice DestroyCmd();
// A batch header covering `itemBytes` of items after it.
DdiCmdDrawBatch BatchCmd(uint32_t itemBytes);
DxCmdDrawItem GeosetItem(uint32_t geosetId, uint32_t flags = 0);
DxCmdDrawShader ShaderCmd(uint32_t shaderId, uint32_t flags = 0);
DxCmdDrawMaterial MaterialCmd(uint32_t materialId);
// A stage definition: inputs, colour op, alpha op, texture flags, layer,
// coordinate set and transform; programs -1.
DdiStageDef Stage(int32_t inputs, int32_t colorOp, int32_t alphaOp, int32_t texFlags = 0,
                  int32_t layer = -1, int32_t coords = 0, int32_t transform = -1);
// A one-stage modulate pass over layer 0, then the blend `blend`.
std::vector<DdiStageDef> SimplePass(int32_t blend);

// A geoset of `count` vertices of `fvf` (positions z = vertex index) and
// the given triangle list.
void AddGeoset(uint32_t id, uint32_t fvf, unsigned count, std::vector<uint16_t> indices);

// Every test starts from a fresh recorder and a fresh layer, with Direct3D
// not loaded; the fixture checks at the end that no device or object leaked.
class Fixture : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Creates device `device` and runs its first validation; the context.
    IDx9::DxContext* MakeDevice(uint32_t device = 1);
    void DestroyDevice(uint32_t device = 1);
};

} // namespace Dx9Test
