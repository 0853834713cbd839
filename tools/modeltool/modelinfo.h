// Reading back the runtime geometry and skeleton chunks section by section,
// as a check of the rebuild and for the model tool's listings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MiGeoset
{
    uint16_t m_material, m_flags;
    uint32_t m_n0, m_n1, m_n2, m_vertexCount, m_fvf, m_groups, m_transforms, m_seams;
    std::vector<uint16_t> m_ib0, m_ib1, m_ib2;
    std::vector<uint8_t> m_vertices;
};

struct MiCloth
{
    uint8_t m_flags;
    uint16_t m_vertexCount;
    uint32_t m_indexCount, m_lockCount;
    uint16_t m_softLockCount, m_edges0, m_edges1, m_reducedVertexCount;
    uint32_t m_reducedIndexCount;
    std::vector<float> m_vertices;
    std::vector<uint16_t> m_indices, m_edgePairs0, m_edgePairs1, m_reducedIndices;
    std::vector<float> m_softLock, m_lengths0, m_lengths1, m_barycentric;
    std::vector<uint16_t> m_barycentricIndex;
};

struct MiGeometry
{
    bool m_ok = false; // every section read and the chunk ended there
    uint32_t m_flags = 0;
    unsigned m_lights = 0, m_collisionLayers = 0;
    std::vector<MiGeoset> m_geosets;
    std::vector<MiCloth> m_cloths;
};

struct MiSequence
{
    uint8_t m_source;
    uint32_t m_id;
    int32_t m_start, m_end;
    uint8_t m_first, m_last;
    int32_t m_b;
    float m_a;
};

struct MiSoundEvent
{
    uint32_t m_sequence;
    int32_t m_time;
    uint32_t m_path;
    float m_value;
    int16_t m_pos[3];
};

struct MiSkeleton
{
    bool m_ok = false;
    uint32_t m_flags = 0, m_cylinders = 0, m_actionPoints = 0, m_geoAnimCount = 0;
    std::vector<std::vector<uint32_t>> m_rotTimes; // per geo-anim
    std::vector<std::vector<float>> m_rotations;   // 4 per key
    std::vector<int32_t> m_times;
    std::vector<uint8_t> m_timeValues;
    std::vector<MiSequence> m_sequences;
    std::vector<MiSoundEvent> m_soundEvents;
    uint32_t m_soundKeys = 0;
    uint32_t m_visTracks = 0;
};

MiGeometry MiReadGeometry(const uint8_t* data, size_t bytes);
// Expanded cloth records back to back; empty when they do not fill the bytes.
std::vector<MiCloth> MiReadCloths(const uint8_t* data, size_t bytes, unsigned count);
MiSkeleton MiReadSkeleton(const uint8_t* data, size_t bytes);

// The chunks of a chunk file image: {id, bytes}.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>>
MiReadChunks(const std::vector<uint8_t>& image);
const std::vector<uint8_t>*
MiFindChunk(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks, uint32_t id);

// A text listing of a runtime and a collision image.
std::string MiDescribe(const std::vector<uint8_t>& runtime, const std::vector<uint8_t>& collision);
