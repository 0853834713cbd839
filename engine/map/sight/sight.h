// Line of sight: whether a segment of the world is blocked by the convex
// solids of placed models (props and zone placements), and where along it
// the first block lies. The sight chunk keeps a 2-D tree over the map whose
// nodes list placements, the placements with their world-to-model
// transforms and keys, and the models with their solids; it is rebuilt from
// the props and the zones when a map is bloated.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct CProps;

const uint32_t SIGHT_SIGNATURE = 0x53474854;
const uint32_t SIGHT_VERSION = 2;
const unsigned SIGHT_HEADER_BYTES = 8;
const unsigned SIGHT_TAG_TREE = 0;
const unsigned SIGHT_TAG_PLACEMENTS = 1;
const unsigned SIGHT_TAG_MODELS = 2;
const uint32_t SIGHT_NO_KEY = 0xFFFFFFFFu;

// Solid flags: counted only while the placement's state is 1 or 2; the
// kinds a query selects.
const uint32_t SIGHT_SOLID_STATE1 = 0x1;
const uint32_t SIGHT_SOLID_STATE2 = 0x2;
const uint32_t SIGHT_KIND_A = 0x4;
const uint32_t SIGHT_KIND_B = 0x8;
const uint32_t SIGHT_KIND_MASK = 0xC;

// A placement of record 1: its model's offset in record 2, the
// world-to-model transform (row i gives model coordinate i) and its key.
struct StPlacement
{
    uint32_t model;
    float transform[3][4];
    uint32_t key;
};
static_assert(sizeof(StPlacement) == 56);

// The records of one map's sight chunk, shared by the map's sight object.
struct CSightData
{
    uint32_t identity[4] = {};
    float bounds[4] = {};
    std::vector<uint8_t> tree;
    std::vector<StPlacement> placements;
    std::vector<uint8_t> models;
    std::unordered_map<uint32_t, unsigned> lookup; // key to placement index
};

struct CSight
{
    std::shared_ptr<CSightData> data;
    std::vector<uint32_t> stamps;
    std::vector<uint32_t> states;
    uint32_t counter = 0;
};

// A placed zone model handed to the build: model file name, position, up
// vector and scale (it faces (0, 1, 0)).
struct SightZonePlacement
{
    const char16_t* modelName;
    float position[3];
    float up[3];
    float scale;
};

CSight* SightCreate(const uint32_t identity[4], const float bounds[4]);
// Null (logged) when the chunk is malformed.
CSight* SightImport(const uint32_t identity[4], const float bounds[4], const void* bloatData,
                    unsigned bloatDataLength);
void SightDestroy(CSight* sight);
// Converts a Stripped chunk, building records 0 to 2 from the props and the
// zone placements.
bool SightBloat(const void* stripData, unsigned stripDataLength, const float bounds[4],
                const CProps* props, const std::vector<SightZonePlacement>& zones,
                TArray<uint8_t>* buffer);
// True when the segment is blocked; *fraction is then where (0 at the
// start, below 1). mask selects solid kinds (0 means SIGHT_KIND_B); radius 0
// is a thin line.
bool SightQueryLine(CSight* sight, const float start[3], const float end[3], uint32_t mask,
                    float* fraction, float radius);
// Sets the state of the placement with that key (an unknown key is
// ignored).
void SightSetPlacementState(CSight* sight, uint32_t key, uint32_t value);

// Builds records 0 (tree), 1 (placements) and 2 (models) from props and zone
// placements over the map's bounds (x0, y0, x1, y1).
void SightBuild(const CProps* props, const std::vector<SightZonePlacement>& zones,
                const float bounds[4], TArray<uint8_t>* tree, TArray<uint8_t>* placements,
                TArray<uint8_t>* models);
