// Props: the placed models of a map (buildings, rocks, bridges, doors...).
// The props chunk in its two stored stages, the collision outlines that the
// path build reads, the placements that the line-of-sight build reads, and
// the props' share of the map facade's queries.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/collision/collision.h"
#include "engine/model/model.h"
#include "engine/services/partition.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Progress;
struct CMap;

// A gadget's texture callback: the prop's blit texture (blit 2 when the
// model has one, else blit 1), the key it was set with, and which blit.
typedef void (*PropTextureCallback)(HGrTexture texture, uint32_t key, bool isBlit2);

const uint32_t PROPS_SIGNATURE = 0x39583392;
const uint8_t PROPS_VERSION = 17;
const uint8_t PROPS_VERSION_ALT = 18;
const unsigned PROPS_STRIP_RECORD_BYTES = 20;
const unsigned PROPS_BLOAT_RECORD_BYTES = 48;
const unsigned PROPS_HEADER_BYTES = 5;

// Record tags of the payload.
const unsigned PROPS_TAG_RECORDS = 0;
const unsigned PROPS_TAG_COLLISION = 1;
const unsigned PROPS_TAG_LAYER_OWNERS = 2;
const unsigned PROPS_TAG_PORTALS = 3;
const unsigned PROPS_TAG_IDS = 4;
const unsigned PROPS_TAG_TEXTURES = 6;

// Prop flags.
const uint32_t PROP_FLAG_NO_COLLISION = 0x01; // the model's collision points are not used
const uint32_t PROP_FLAG_GLOBAL = 0x02;       // drawn every frame, outside the partition
const uint32_t PROP_FLAG_ID_KEEPS_LOD = 0x04; // an id does not add PROP_FLAG_HAS_ID
const uint32_t PROP_FLAG_MODEL_FLAG = 0x08;   // loaded with model flag 0x40
const uint32_t PROP_FLAG_HAS_ID = 0x10;       // never switches to an impostor
const uint32_t PROP_FLAG_CUBE_MAP = 0x20;
const uint32_t PROP_FLAG_POST_TARGET = 0x40;
const uint32_t PROP_FLAG_NO_SIGHT = 0x80; // left out of the line-of-sight build

const uint32_t PROP_MODEL_BOUNDS_READ = 0x1;
const uint32_t PROP_MODEL_NO_FADE = 0x2;

// Run-time constants.
const float PROPS_VIEW_DISTANCE = 21504.0f;
const float PROPS_VIEW_DISTANCE_MAX = 36864.0f;
const unsigned PROPS_CHUNK_TILES = 16;
const float PROPS_CHUNK_UNITS = 1536.0f; // 16 tiles of 96 units
const unsigned PROPS_VIS_LEVEL = 3;      // one level-3 vis cell per chunk
const float PROPS_DEFAULT_RADIUS = 200.0f;
const unsigned PROPS_VIS_MODES = 7;
const float PROPS_FADE_DELAY = 1.5f;   // seconds in front before fading
const float PROPS_FADE_RETURN = 0.5f;  // seconds clear before coming back
const float PROPS_FADE_FLOOR = 0.2f;   // lowest opacity
const float PROPS_FADE_MIN_TOP = 36.0f; // models this low never fade

// Flag bit of a model's collision point: a seed point, not part of an
// outline.
const uint8_t PROP_MODEL_POINT_SEED = 0x1;
const uint8_t PROP_MODEL_POINT_LAST = 0x2;

namespace IProps {

struct PropId
{
    uint32_t id;
    uint32_t propIndex;
};

struct Prop
{
    // The partition's record of the prop (props outside the partition keep
    // it empty).
    IPartition::Record partitionRecord;
    unsigned index = 0;
    unsigned modelName = 0; // index into CProps::m_modelNames
    float position[3] = {};
    float forward[3] = {};
    float up[3] = {};
    float scale = 1.0f;
    float radius = 0; // the stored bounding radius
    uint32_t flags = 0;
    float opacity = 1.0f;
    float fadeTimer = 1.5f;
    unsigned outlineCount = 0;
    unsigned firstOutline = 0; // index of the first point in m_vertexArray
    const PropId* id = nullptr;
    std::u16string texture; // empty: none

    // Run-time state.
    uint16_t colourIndex = 0;   // into CProps::colours; 0 none
    uint16_t callbackIndex = 0; // into CProps::callbacks; 0 none
    uint32_t mainStamp = 0xFFFFFFFFu;
    uint32_t reflectStamp = 0xFFFFFFFFu;
    HModel model = nullptr; // loaded when first drawn
    uint32_t lastFrame = 0xFFFFFFFFu;
    uint32_t renderStamp = 0;
    unsigned grIndex = 0; // its graphics models in CProps::grModels this frame
    unsigned grCount = 0;
    uint32_t sequence[2] = {};
};

// What the props know of one model file: its bounding cylinder (model
// units, upwards from the origin) once a prop of it has loaded.
struct PropModelData
{
    float radius = 0;
    float top = 0;
    float bottom = 0;
    uint32_t flags = 0; // PROP_MODEL_BOUNDS_READ, PROP_MODEL_NO_FADE
};

struct PropColour
{
    uint32_t hash;
    float params[5]; // brightness, contrast, hue, saturation, value
};

struct PropCallback
{
    uint32_t key;
    PropTextureCallback callback;
};

// A model's collision point as its collision data stores it (16 bytes).
struct ModelPoint
{
    uint8_t layer;
    uint8_t flags;
    uint8_t link;
    uint8_t linkLayer;
    float x, y, z;
};
static_assert(sizeof(ModelPoint) == 16);

} // namespace IProps

// One prop's placement, for the line-of-sight build.
struct PropPlacement
{
    const char16_t* modelName;
    float position[3];
    float forward[3];
    float up[3];
    float scale;
    uint32_t id; // 0xFFFFFFFF: none
    uint32_t flags;
    uint32_t propIndex;
};

struct CProps
{
    float mapRect[4] = {};
    // By prop index; a slot may be empty.
    std::vector<std::unique_ptr<IProps::Prop>> propArray;
    // Outline points of all props, (x, y) pairs.
    TArray<float> m_vertexArray;
    std::vector<std::unique_ptr<IProps::PropId>> ids;
    // HashKey32 of an id to its record.
    std::unordered_multimap<uint32_t, const IProps::PropId*> idTable;
    // Model file names, one per distinct name (compared without case).
    std::vector<std::u16string> m_modelNames;
    std::unordered_multimap<uint32_t, unsigned> m_modelIndex; // StrHashI of a name
    // Kept by an import with keepDerived.
    TArray<PropCollisionPoint> collisionPoints;
    TArray<uint16_t> layerOwners;
    TArray<float> portalPoints; // (x, y) pairs

    // Run time. Model data by model name index (as m_modelNames).
    std::vector<IProps::PropModelData> m_modelData;
    IPartition partition;
    std::vector<IProps::Prop*> globals; // flag PROP_FLAG_GLOBAL, outside the partition
    float viewDistance = PROPS_VIEW_DISTANCE;
    unsigned queryRange = 0; // chunks
    bool fadeEnabled = true;
    unsigned visMode = 6;
    // Camera of the last update.
    float eye[3] = {};
    float view[3] = {};
    float viewLength = 0;
    float unitView[3] = {};
    bool viewLogged = false;
    std::vector<IProps::Prop*> mainList;
    std::vector<IProps::Prop*> reflectList;
    uint32_t listStamp = 0;
    TArray<HGrModel> grModels{64};
    uint32_t renderStamp = 1;
    HGrTexture postTarget = nullptr; // not owned
    std::vector<IProps::PropColour> colours;     // entry 0 reserved
    std::vector<IProps::PropCallback> callbacks; // entry 0 reserved
    TArray<uint8_t> chunkMarks{64};
    // The map whose cube maps props with PROP_FLAG_CUBE_MAP wear (may be
    // null).
    const CMap* map = nullptr;
};

// The up and forward vectors of three angle bytes (256ths of a turn).
void PropAnglesToAxes(uint8_t angleX, uint8_t angleY, uint8_t angleZ, float up[3],
                      float forward[3]);
// The scale of a scale code: 0.0078125 + code x 1.9921875 / 256.
float PropScaleFromCode(uint8_t code);

// Splits a name list (zero-terminated names ended by an empty one).
void PropsSplitNames(const char16_t* names, std::vector<std::u16string>* out);

CProps* PropsCreate(const float mapRect[4]);
void PropsDestroy(CProps* props);
// Adds a prop record during an import: its model data, its radius and its
// place in the partition (or among the global props).
void PropsPlace(CProps* props, IProps::Prop* prop);

// ---------------------------------------------------------------------------
// Run time

// The view-distance multiplier of props created from now on (0 counts as 1).
void PropsSetDistanceScale(float multiplier);
// false stops the occlusion test (faded props come back).
void PropsEnableFade(CProps* props, bool enable);
// Once a frame before rendering: the props near the eye that the vis grid
// shows, in the main and the reflection list.
void PropsUpdate(CProps* props, const float eye[3], const float target[3], float viewRange);
// Appends the graphics models of the reflection (reflectionPass) or the main
// list, loading models on first use; the main pass also runs the occlusion
// fade, and appends props with PROP_FLAG_POST_TARGET to secondModels too.
void PropsRender(CProps* props, bool reflectionPass, float elapsed, uint32_t frame,
                 TArray<HGrModel>* models, TArray<HGrModel>* secondModels);
void PropsClearTexture(CProps* props, unsigned propIndex, uint32_t blitId);
void PropsPlaySequence(CProps* props, unsigned propIndex, uint32_t a, uint32_t b);
void PropsSetColour(CProps* props, unsigned propIndex, const float colour[5]);
void PropsSetTextureCallback(CProps* props, unsigned propIndex, uint32_t key,
                             PropTextureCallback callback);
void PropsCycleVisMode(CProps* props);
// Loads the prop's model now (drawing does it on first use).
void PropLoadModel(CProps* props, IProps::Prop* prop);
namespace Props {
// The occlusion fade of one prop in the main pass.
void UpdateOpacity(CProps* props, float elapsed, IProps::Prop* prop);
} // namespace Props
// Builds a props object from a Bloated payload; null (logged) for a bad one.
// keepDerived keeps the collision points, layer owners and portal points.
CProps* PropsImport(const float mapRect[4], unsigned dataBytes, const void* data,
                    const char16_t* names, bool keepDerived);
// Converts a Stripped payload to the Bloated stage, appending it to buffer.
bool PropsBloat(unsigned dataBytes, const void* data, const char16_t* names, Progress* progress,
                TArray<uint8_t>* buffer);

// The collision build of a bloat over the Bloated prop records just written
// (each followed by its outline points): writes each record's radius and
// produces the collision points, layer owners and portal points ((x, y, z)
// triples, two per portal).
bool PropsBuildCollision(unsigned propCount, unsigned recordBytes, uint8_t* records,
                         const char16_t* names, Progress* progress,
                         TArray<PropCollisionPoint>* collisionPoints, TArray<uint16_t>* layerOwners,
                         TArray<float>* portalPoints);

// Appends the collision points (tag 1) and the portal points (tag 3, (x, y)
// pairs) of an object imported with keepDerived.
void PropsGetCollision(const CProps* props, TArray<PropCollisionPoint>* collisionPoints,
                       TArray<float>* portalPoints);
// The prop index per global layer number (entry 0 unused).
const uint16_t* PropsGetLayerOwners(const CProps* props, unsigned* count);
// One placement per prop in prop index order (empty slots left out).
void PropsGetPlacements(const CProps* props, std::vector<PropPlacement>* placements);
unsigned PropsGetCount(const CProps* props);
// The prop index of an id, or -1.
int PropsFindById(const CProps* props, uint32_t id);

// The nearest prop hit within *distance along the ray (shortening it), with
// the prop's index and the hit layer (numbered from 1). Props are hit only
// once their models are loaded for drawing.
bool PropsIntersect(CProps* props, const CVec3& start, const CVec3& direction, float* distance,
                    unsigned* propIndex, unsigned* propLayer);
// The altitude of the prop's collision layer (numbered from 0) under the
// point; false while the prop's model is not loaded.
bool PropsQueryAltitude(CProps* props, unsigned propIndex, unsigned layer, const CVec3& point,
                        float radius, float* altitude);
// A reference to the prop's model (the caller closes it), null when it is
// not loaded.
HModel PropsGetModel(CProps* props, unsigned propIndex);
// The model file name, null while the prop's model is not loaded.
const char16_t* PropsGetModelName(CProps* props, unsigned propIndex);
// The developer pick's two tests: the prop's bounding cylinder (distance
// becomes the 2D distance to its entry) and its graphics models of the last
// main pass (distance shortens on a nearer hit).
bool PropsIntersectBounds(CProps* props, unsigned propIndex, const CVec3& start,
                          const CVec3& direction, float* distance);
bool PropsIntersectGrModels(CProps* props, unsigned propIndex, const CVec3& start,
                            const CVec3& direction, float* distance);
