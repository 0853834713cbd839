// The back end's test fixture: the recording Direct3D layer, a small stand-in
// for the graphics layer's callbacks (metrics, mode, geosets, dynamic
// geometry, counters) and a builder of command buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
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
