// Inner records of the zones object: definitions and layers, model
// records, zone polygons with their edge BSPs and coverage, placements and
// the cells that hold them.
#pragma once

#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlrandom.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ZoneModel;
struct ZoneListModel;
struct IPartition;

struct ZoneLayer
{
    uint32_t level;
    uint32_t fadeClass;
    float fadeStart;
    float radius;
    float clearance;
    float density;
    float scale;
    uint32_t pattern;
    uint32_t modelCount;
    const float* probability;
    const uint32_t* flags;
    const std::u16string* names;
    const void** records; // ZoneModel (levels 1 to 4) or ZoneListModel (level 0)
    float* fadeDistances;
    bool resolved;
};

struct ZoneDef
{
    std::u16string name; // empty for a definition without name
    uint32_t id = 0;
    uint32_t refCount = 0;
    std::vector<ZoneLayer> layers;
    std::vector<float> probability;
    std::vector<uint32_t> flags;
    std::vector<std::u16string> names;
    std::vector<const void*> records;
    std::vector<float> fadeDistances;
};

struct ZoneModel
{
    std::u16string name;
    float collisionRadius = 0;
    float height = 0;
    float drawDistance = 3000;
    bool noFade = false;
};

struct ZoneListModel
{
    std::u16string name;
    uint32_t ordinal = 0;
    uint32_t width = 0, height = 0;
};

struct ZoneBspNode
{
    float x, y;
    float dx, dy;
    int32_t front, back;
};

namespace IZones {

struct Zone
{
    uint32_t coverageOffset = 0;
    int32_t coverageRect[4] = {};
    int32_t bspRoot = -1;
    ZoneDef* def = nullptr;
    uint32_t queryStamp = ~0u;
    uint32_t seed = 0;
    float level = 0;
    uint32_t vertexCount = 0;
    uint32_t firstVertex = 0;
    void* partitionEntry = nullptr; // the zone's entry in the spatial partition
};

struct BspSegment
{
    int32_t node;
    CVec2 origin, dir;
};

} // namespace IZones

struct ZonePlacement
{
    HModel model;     // levels 1 to 4 (null while enumerating)
    uint32_t ordinal; // level 0: the ground-cover ordinal
    uint8_t mipLevel;
    uint8_t modelIndex;
    float position[3];
    float forward[3];
    float up[3];
    float fadeTimer;
    float opacity;
    float scale;
    const ZoneLayer* layer;
    uint32_t lastFrame;
};

// A cell as the zone map holds it: its placements (count 0 for an empty
// cell) and the mask of the slots they took.
struct ZoneCellRef
{
    unsigned count = 0;
    uint8_t slotMask = 0;
    ZonePlacement* placements = nullptr;
};

// One slot of a level's ring of cells: the cell word (bits 29 to 31 the
// count, 24 to 28 the slot mask, 0 to 23 the group in the pool of that
// count) and the cell that holds it.
struct ZoneRingSlot
{
    uint32_t word = 0;
    int32_t x = 0, y = 0;
};

// Placement groups of one count, with a free list of groups (the next free
// group is kept in the first record's ordinal).
struct ZonePlacementPool
{
    std::vector<ZonePlacement> records;
    int32_t freeHead = -1;
};

// One ground-cover model of the atlas.
struct ZoneClusterModel
{
    HGrGeoset geometry = nullptr;
    float xTex[3] = {};
    float yTex[3] = {};
    uint32_t flags = 0;
};

const uint8_t ZONE_CLUSTER_MULTITEXTURED = 0x2;

// The batch of one block of 4 x 4 level-0 cells.
struct ZoneCluster
{
    float centre[2] = {};
    float height = 0;
    float lightOrigin[2] = {};
    HGrModel model = nullptr;
    uint8_t opacity = 0;
    uint8_t flags = 0;
    int32_t block[2] = {}; // the block's first cell
};

struct ZoneCoverState
{
    HGrTexture atlas = nullptr;
    std::vector<ZoneClusterModel> models; // by ground-cover ordinal
    std::vector<ZoneCluster> clusters;    // ring of (W / 4) x (H / 4) blocks
    int32_t clusterSpan = 0;              // W / 4
    uint32_t materialState = 1;
    bool swayConstants = false; // the sway's device constants are set
    uint32_t afsConstant = 0;
    float swayPhase = 0;
    HGrMaterialProgram pixelProgram = nullptr;
    HGrMaterialProgram vertexProgram = nullptr;
    // Scratch of a cluster build (kept to avoid allocating per block).
    std::vector<HGrGeoset> scratchGeosets;
    std::vector<float> scratchRows;
    std::vector<std::array<float, 4>> scratchX, scratchY, scratchZ;
    std::vector<std::array<float, 3>> scratchU, scratchV;
};

struct ZoneLevelInfo
{
    float side;
    uint32_t distance; // level distance
    int32_t radius;    // window radius in cells
    int32_t bounds[4]; // the map's cells: x0, y0, x1, y1 (x1, y1 exclusive)
    int32_t window[4]; // the active window, all zeros when empty
    float visibleRadius;
    int32_t span;                   // ring width and height: W = H = 2 r
    std::vector<ZoneRingSlot> ring; // W x H slots
};

struct CZones
{
    float m_rect[4] = {};
    uint32_t m_flags = 0;
    unsigned m_distanceScale = 1;
    bool m_dataOnly = false;
    bool m_propsInvalid = true;
    CTerrain* m_terrain = nullptr;
    ZoneLevelInfo m_levels[ZONE_LEVEL_COUNT] = {};

    // Definitions.
    std::vector<ZoneDef*> m_defArray{nullptr};
    std::unordered_map<std::u16string, ZoneDef*> m_defNames;
    std::vector<uint32_t> m_freeIds;
    uint32_t m_defChanges = 0;
    std::unordered_map<std::u16string, std::unique_ptr<ZoneModel>> m_models;
    std::unordered_map<std::u16string, std::unique_ptr<ZoneListModel>> m_listModels;

    // Zone store.
    std::vector<CVec2> m_vertices;
    std::vector<ZoneBspNode> m_nodes;
    std::vector<uint8_t> m_coverage;
    std::vector<IZones::Zone*> m_zones;
    IPartition* m_partition = nullptr; // null in a conversion's temporary object
    uint32_t m_queryCounter = 0;
    std::vector<uint32_t> m_nodeStack;
    std::vector<IZones::BspSegment> m_segmentStack;

    // Population.
    std::vector<IZones::Zone*> m_reusableZoneArray;
    struct LayerEntry
    {
        IZones::Zone* zone;
        const ZoneLayer* layer;
        unsigned code;
    };
    std::vector<LayerEntry> m_reusableLayerArray;
    ZonePlacementPool m_pools[SLOTS_PER_CHUNK];
    std::vector<ZonePlacementRecord>* m_recorder = nullptr;
    bool m_skipZeroRadius = false;
    std::unordered_map<uint64_t, bool> m_markers;
    float m_camera[3] = {};
    float m_target[3] = {};
    float m_direction[3] = {};
    float m_targetDistance = 0;
    bool m_fadeEnabled = true;
    // The frame's visible placements of levels 1 to 4 and clusters of
    // level 0: main and reflection.
    std::vector<ZonePlacement*> m_visible[2];
    std::vector<ZoneCluster*> m_visibleClusters[2];
    ZoneCoverState m_cover;
};

// Case-blind (ASCII) key of a name.
std::u16string ZoneNameKey(const std::u16string& name);
// Level distance of a level at the distance scale.
uint32_t ZoneLevelDistance(unsigned level, unsigned scale);

// Definitions and model records.
ZoneDef* ZoneDefCreate(CZones* zones, uint32_t id, const char16_t* name, unsigned n,
                       const uint32_t* fadeClass, const float* radius, const float* clearance,
                       const float* density, const float* scale, const uint8_t* pattern,
                       const uint32_t* modelCount, const float* probability,
                       const uint32_t* modelFlags, const std::u16string* names);
void ZoneDefAddRef(ZoneDef* def);
void ZoneDefRelease(ZoneDef* def);
void ZoneDefsPurge(CZones* zones);
void ZoneDefsDestroy(CZones* zones);
void ZoneDefsCollectGroundCover(CZones* zones, bool referencedOnly,
                                std::vector<std::u16string>* names);
void ZoneModelsSetList(CZones* zones, unsigned count, const std::u16string* names,
                       const uint8_t* sizeCodes);
// Width and height of a ground-cover size code.
void ZoneSizeFromCode(unsigned code, uint32_t* width, uint32_t* height);
// False for a name the ground-cover list does not hold.
bool ZoneModelsGetSizes(CZones* zones, unsigned count, const std::u16string* names,
                        uint32_t (*sizes)[2]);
ZoneListModel* ZoneListModelFind(CZones* zones, const std::u16string& name);
ZoneModel* ZoneModelGet(CZones* zones, const std::u16string& name);
// A model record from the model file's type field and its 16-byte bound
// entries (kind, a, b, unused).
void ZoneModelApplyBounds(ZoneModel* model, uint32_t typeField, const uint8_t* bounds,
                          unsigned count);

// Zone store.
IZones::Zone* ZoneAdd(CZones* zones, ZoneDef* def, unsigned vertexCount, const CVec2* vertices,
                      uint32_t seed, float level, uint32_t coverageOffset,
                      const int32_t coverageRect[4]);
void ZonePartitionInsert(CZones* zones, IZones::Zone* zone);
void ZonesReleaseAll(CZones* zones);
void ZoneStoreTrim(CZones* zones);
bool ZoneContainsPoint(CZones* zones, const IZones::Zone* zone, const CVec2& point);
bool ZoneContains(CZones* zones, const IZones::Zone* zone, const CVec2& point, float margin);
void ZoneClassifySegment(CZones* zones, const IZones::Zone* zone, const CVec2& start,
                         const CVec2& dir, bool* someInside, bool* allInside);
// Zones whose partition chunks meet the chunk rectangle (columns x0 to x1,
// rows y0 to y1 counted from the map's top edge, ends exclusive), each once.
void ZonesCollectNear(CZones* zones, const unsigned chunks[4], std::vector<IZones::Zone*>* out);
// The spatial partition of the zones over the map rectangle.
void ZonePartitionCreate(CZones* zones);
void ZonePartitionDestroy(CZones* zones);
unsigned ZonesClassifyZone(CZones* zones, const IZones::Zone* zone, unsigned level, int32_t cx,
                           int32_t cy);

// Population.
void ZonesPopulateCell(CZones* zones, unsigned level, int32_t cx, int32_t cy);
float ZonesNoise(int32_t ix, int32_t iy, float frequency);
unsigned ZonesTestTerrain(CZones* zones, const float position[3], float radius, float zoneLevel,
                          uint32_t flags, CVec3* normal);
bool ZonesTestClearance(CZones* zones, const float position[2], float radius, unsigned level,
                        int32_t cx, int32_t cy);
void ZonesOrient(CTerrain* terrain, const float position[3], const CVec3& normal, uint32_t flags,
                 float angle, ZonePlacement* placement);

// Cells (the zone map's store).
uint64_t ZoneCellKey(unsigned level, int32_t cx, int32_t cy);
// Sizes the rings and clears the pools (the windows must be empty).
void ZoneMapInitStore(CZones* zones);
void ZoneMapFreeStore(CZones* zones);
void ZoneMapStoreCell(CZones* zones, unsigned level, int32_t cx, int32_t cy, unsigned count,
                      uint8_t slotMask, const ZonePlacement* placements);
ZoneCellRef ZoneMapGetCell(CZones* zones, unsigned level, int32_t cx, int32_t cy);
// Number of populated cells of all levels (for tests and tools).
size_t ZoneMapCellCount(const CZones* zones);
void ZoneMapReleaseRect(CZones* zones, unsigned level, const int32_t rect[4]);
void ZoneMapPopulateRect(CZones* zones, unsigned level, const int32_t rect[4]);
// Builds the clusters of the level-0 blocks that meet a rectangle of cells.
void ZoneMapRefreshClusters(CZones* zones, const int32_t rect[4]);
// After the level-0 window moved from `old` to `next` (cells already
// released and populated): rebuilds the clusters of the blocks that changed.
void ZoneMapMoveClusters(CZones* zones, const int32_t old[4], const int32_t next[4]);
// The cluster of block (bx, by) (first cell (4 bx, 4 by)), or null.
ZoneCluster* ZoneMapGetCluster(CZones* zones, int32_t bx, int32_t by);

// Zone map: windows of cells around the camera.
void ZoneMapInit(CZones* zones);
void ZoneMapMoveWindow(CZones* zones, unsigned level, int32_t x, int32_t y);
float ZoneMapInitialOpacity(CZones* zones, const ZonePlacement* placement);
// Whether a placement of levels 2 to 4 may hide the camera's target: a tall
// model that fades, near the line from the camera to the target. The caller
// still tests the ray against its graphics models.
bool ZoneMapMayBlock(CZones* zones, const ZonePlacement* placement);
// One frame of a placement's fading: distance fade, then for levels 2 to 4
// the occlusion fade with `blocked` as found this frame.
void ZoneMapUpdateOpacity(CZones* zones, ZonePlacement* placement, float elapsed, bool blocked);

// Ground cover (level 0).
void ZonesBuildClusters(CZones* zones);
GrDims ZonesPackAtlas(unsigned count, const uint32_t (*sizes)[2], GrPos* positions);
void ZonesBuildCluster(CZones* zones, int32_t x, int32_t y, ZoneCluster* cluster);
HGrMaterial ZonesClusterMaterial(CZones* zones, HGrTexture atlas, HGrTexture lightTexture,
                                 ZoneCluster* cluster, bool sways);
// The ground cover's pixel program (ps 1.1 tokens): stage 0 the light map,
// stage 1 the atlas, c0 the model colour.
std::vector<uint32_t> ZonePixelTokens();
// The ground cover's vertex program (vs 1.1 tokens), with or without sway:
// t0 the light map's coordinates, t1 the atlas's.
std::vector<uint32_t> ZoneVertexTokens(bool sways);
// Opacity (0 to 255) of a cluster at a distance in x and y from the camera.
uint8_t ZonesClusterOpacity(unsigned scale, float distance);
void ZonesClusterUpdateOpacity(CZones* zones, ZoneCluster* cluster);
void ZonesClusterSetLightTransform(ZoneCluster* cluster);
void ZonesAdvanceSway(CZones* zones, float elapsed, float wind);
void ZonesCloseCluster(ZoneCluster* cluster);
// Lets clusters take the light-mapped materials where the device allows
// (on by default).
void ZonesEnableLightMapMaterials(bool on);
void ZonesReleaseClusters(CZones* zones);

// The 16 x 16 noise lattice.
extern const float ZONE_NOISE_LATTICE[256];
