// The records of the model subsystem: the file objects that every instance
// of one model file shares (geometry and skeleton), the instance record
// behind an HModel, and the loader and lifetime services that make them.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/gr.h"
#include "engine/model/mdlanimdata.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/greffect.h"
#include "engine/model/model.h"
#include "engine/sound/sndapi.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A value stored in a file at `p`, in this machine's (little-endian) order,
// read without an alignment assumption.
template <typename T>
T MdlRead(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Kinds of file object.
const uint32_t MODEL_FILE_SKELETON = 0;
const uint32_t MODEL_FILE_GEOMETRY = 1;

// Skeleton flags.
const uint32_t MODEL_SKELETON_FLAG_IMPOSTOR = 0x1;
const uint32_t MODEL_SKELETON_FLAG_ANIMATED = 0x2;
const uint32_t MODEL_SKELETON_FLAG_COMPOSITED = 0x4;

// Geometry flags.
const uint32_t MODEL_GEOMETRY_FLAG_ROOT_EFFECTS = 0x1;
const uint32_t MODEL_GEOMETRY_FLAG_EFFECTS = 0x2;
const uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4;
const uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8;
const uint32_t MODEL_GEOMETRY_FLAG_COMBINE = 0x10;
const uint32_t MODEL_GEOMETRY_FLAG_CLUSTER = 0x20;
const uint32_t MODEL_GEOMETRY_FLAG_FROM_PATH = 0x40;

// Instance flags.
const uint32_t MODEL_FLAG_NO_DEFAULT_BLITS = 0x1;
const uint32_t MODEL_FLAG_NO_IMPOSTOR = 0x2;
const uint32_t MODEL_FLAG_HIGHEST_DETAIL = 0x10;
// Creation flag passed on to the impostor (its pictures are kept apart).
const uint32_t MODEL_FLAG_IMPOSTOR_CREATE = 0x40;
// Blit textures made with texture creation flag 0x80.
const uint32_t MODEL_FLAG_TEXTURE_CREATE = 0x80;
// Colour and alpha are not applied to the submodels.
const uint32_t MODEL_FLAG_TINT = 0x1000;
const uint32_t MODEL_FLAG_FOLLOW_ALPHA = 0x2000;
const uint32_t MODEL_FLAG_FOLLOW_SEQUENCE = 0x4000;
const uint32_t MODEL_FLAG_WORLD_LINK = 0x8000;
const uint32_t MODEL_FLAG_ORIENTED = 0x20000;
const uint32_t MODEL_FLAG_TRANSIENT = 0x80000;
const uint32_t MODEL_FLAG_ALWAYS_UPDATE = 0x200000;
const uint32_t MODEL_FLAG_LINKED = 0x800000;
const uint32_t MODEL_FLAG_VALID = 0x1000000;
const uint32_t MODEL_FLAG_POSED = 0x2000000;
const uint32_t MODEL_FLAG_DIRTY = 0x4000000;
const uint32_t MODEL_FLAG_IMPOSTOR = 0x8000000;
const uint32_t MODEL_FLAG_COLOR_CHANGED = 0x20000000;
const uint32_t MODEL_FLAG_CLOUDS_ACTIVE = 0x10000000;
const uint32_t MODEL_FLAG_COLOR_ANIMATED = 0x40000000;
const uint32_t MODEL_FLAG_MUTE = 0x4;
const uint32_t MODEL_FLAG_SOUND_ALT = 0x8;
const uint32_t MODEL_FLAG_OVERLAY = 0x400;
const uint32_t MODEL_FLAG_BLENDING = 0x10000;
const uint32_t MODEL_FLAG_SOUNDS_ACTIVE = 0x400000;
const uint32_t MODEL_FLAG_READY_CHECKED = 0x20;
const uint32_t MODEL_FLAG_ANIMATED = 0x40000;
const uint32_t MODEL_FLAG_EFFECTS_STOPPED = 0x100000;
// The geometry has binary materials: their animated constants are set
// every pass.
const uint32_t MODEL_FLAG_BINARY_MATERIALS = 0x80000000;
// Flags of which any makes the render pass update an instance.
const uint32_t MODEL_FLAGS_UPDATE = 0xFC000000;

// Render flags: the level of detail (1, 2 or 4) and the pass's state.
const uint32_t MODEL_RENDER_LEVEL_MASK = 0x7;
// The cloths run their reduced level.
const uint32_t MODEL_RENDER_CLOTH_LOW = 0x8;
const uint32_t MODEL_RENDER_FADING = 0x10;
const uint32_t MODEL_RENDER_READY = 0x20;
const uint32_t MODEL_RENDER_CLOUDS_HIDDEN = 0x40;
const uint32_t MODEL_RENDER_MAIN_HIDDEN = 0x80;

// Load codes of the runtime chunks.
const unsigned MDL_LOAD_OK = 0;
const unsigned MDL_LOAD_LINEAGE_EMPTY = 2;
const unsigned MDL_LOAD_HEADER = 3;
const unsigned MDL_LOAD_LEFTOVER = 4;
const unsigned MDL_LOAD_VERSION = 6;
const unsigned MDL_LOAD_SEQUENCES = 8;
const unsigned MDL_LOAD_ACTION_POINTS = 9;
const unsigned MDL_LOAD_GEO_ANIMS = 12;
const unsigned MDL_LOAD_VIS_TRACKS = 17;
const unsigned MDL_LOAD_CYLINDERS = 19;
const unsigned MDL_LOAD_SEQUENCE_TIMES = 23;
const unsigned MDL_LOAD_TEX_ANIMS = 13;
const unsigned MDL_LOAD_MATERIALS = 11;
const unsigned MDL_LOAD_GEOSETS = 14;
const unsigned MDL_LOAD_CLOTHS = 16;
const unsigned MDL_LOAD_LIGHTS = 20;
const unsigned MDL_LOAD_LIGHTNINGS = 27;
const unsigned MDL_LOAD_CLOUD_TRACKS = 15;
const unsigned MDL_LOAD_COLOUR_TRACKS = 18;
const unsigned MDL_LOAD_SOUND_EVENTS = 25;
const unsigned MDL_LOAD_FLOAT_TRACKS = 30;
const unsigned MDL_LOAD_BYTE_TRACKS = 31;
const unsigned MDL_LOAD_VECTOR_TRACKS = 32;
const unsigned MDL_LOAD_DEFORMERS = 33;
const unsigned MDL_LOAD_EVENT_KEYS = 34;

// Milliseconds an unused file object is kept for reuse.
const uint32_t MODEL_UNUSED_KEEP_MS = 1000;

// A list of strings read from a string chunk.
struct MdlStringList
{
    std::vector<std::u16string> m_strings;
    unsigned Count() const { return unsigned(m_strings.size()); }
};

// The base of the shared file objects.
class CModelFile
{
  public:
    explicit CModelFile(uint32_t type, const char16_t* name);
    virtual ~CModelFile();
    CModelFile(const CModelFile&) = delete;
    CModelFile& operator=(const CModelFile&) = delete;

    uint32_t m_type;
    std::u16string m_name;
    uint32_t m_instanceCount = 0;
    uint32_t m_expiry = 0;
    TLink<CModelFile> m_unusedLink;
    uint32_t m_nameHash = 0;
};

// One cylinder: radius and two heights.
struct MdlCylinder
{
    float m_radius;
    float m_low;
    float m_high;
};

// The 24-byte action point record.
struct MdlActionPoint
{
    uint32_t m_key;
    float m_position[3];
    uint32_t m_geoAnim;
    uint32_t m_visibility;
};

// A sequence record, sorted by id.
struct MdlSequence
{
    uint32_t m_id;
    uint32_t m_source;
    int32_t m_start;
    int32_t m_end;
    float m_a;
    int32_t m_loopStart;
    uint32_t m_timeCount;
    const MdlSeqTime* m_times;
};

class CModelSkel : public CModelFile
{
  public:
    explicit CModelSkel(const char16_t* name);
    ~CModelSkel() override;
    // Frees what was loaded (the object stays, empty).
    void FreeContents();
    bool IsValid() const { return !m_sequences.empty(); }

    uint32_t m_skeletonFlags = 0;
    uint32_t m_modelSignature = 0;
    uint32_t m_visSignature = 0;
    uint32_t m_classFlags = 0;
    MdlCylinder m_cylinders[3];
    std::vector<MdlSequence> m_sequences;
    std::vector<MdlSeqTime> m_seqTimes;
    MdlStringList m_soundPaths;
    // The sound paths as the sequences' events play them: a relative name
    // of a model named by a path joined to the model's folder (worked out
    // at load, so that an event allocates nothing).
    std::vector<std::u16string> m_soundEventPaths;
    // Sound events: their sequence indexes, their 18-byte records, and the
    // sound file keys {name index, word, key} sorted by key.
    std::vector<uint32_t> m_soundEventSeqs;
    std::vector<uint8_t> m_soundEvents;
    std::vector<std::array<uint32_t, 3>> m_soundFileKeys;
    MdlStringList m_eventModelNames;
    std::vector<MdlActionPoint> m_actionPoints;
    uint32_t m_geoAnimCount = 0;
    uint32_t m_visTrackCount = 0;
    uint32_t m_skeletonValue = 0;
    float m_skeletonFactor = 0.0f;
    float m_impostorDistance = 0.0f;
    MdlStringList m_lineageNames;
    std::vector<CModelSkel*> m_lineage;
    CModelSkel* m_parent = nullptr;
    // Bones, tracks and events of the pose pass.
    MdlSkelAnim m_anim;
    // Kept chunk and tracks for the instance build.
    struct MdlSkelRecords* m_records = nullptr;
};

// Materials of a geometry file.
// A material draws with fewer layers than this.
const unsigned MDL_MAX_MATERIAL_LAYERS = 16;
// The blit byte of a file without blit bytes: no blit slot.
const uint8_t MDL_NO_BLIT = 0xFF;
// Texture word: index bits and the cube bit.
const uint8_t MDL_TEXWORD_INDEX = 0x7F;
const uint8_t MDL_TEXWORD_CUBE = 0x80;
// Blit word: blit id bits and the secondary-texture bit.
const uint8_t MDL_BLITWORD_ID = 0x1F;
const uint8_t MDL_BLITWORD_SECONDARY = 0x20;

struct MdlLayeredMaterial
{
    uint8_t m_flags;
    uint8_t m_shader;
    uint32_t m_word;
    uint8_t m_pixelShader;
    uint8_t m_layerCount;
    uint32_t m_firstLayer;
};

struct MdlLayer
{
    uint16_t m_flags;
    uint8_t m_texture;
    uint32_t m_transformHash;
    uint8_t m_op;
    uint8_t m_value;
    uint8_t m_blit;
};

struct MdlBinaryMaterial
{
    uint8_t m_flags;
    uint8_t m_fileIndex;
    uint32_t m_word;
    uint8_t m_slotCount;
    uint8_t m_constCount;
    uint8_t m_uvAnimCount;
    uint32_t m_firstSlot;
};

struct MdlTextureSlot
{
    uint16_t m_flags;
    uint8_t m_texture;
    uint8_t m_blit;
};

struct MdlMtlSet;

struct MdlCollisionLayer
{
    std::vector<uint16_t> indices;
    std::vector<float> positions;
    HGrGeoset geoset = nullptr; // the same triangles; closed with the geometry
};

class CModelGeom : public CModelFile
{
  public:
    explicit CModelGeom(const char16_t* name);
    ~CModelGeom() override;
    void FreeContents();

    uint32_t m_geometryFlags = 0;
    uint32_t m_modelSignature = 0;
    uint32_t m_visSignature = 0;
    uint32_t m_headerFlags = 0;
    uint32_t m_lightCount = 0;
    uint32_t m_geoCount = 0;
    uint32_t m_cloudCount = 0;
    uint32_t m_emitterCount = 0;
    uint32_t m_collisionCount = 0;
    // One position-only geoset per collision layer (null where a layer's
    // record could not be made into one).
    MdlStringList m_textureNames;
    MdlStringList m_materialFileNames;
    std::vector<MdlLayeredMaterial> m_layeredMaterials;
    std::vector<MdlLayer> m_layers;
    std::vector<MdlBinaryMaterial> m_binaryMaterials;
    std::vector<MdlTextureSlot> m_textureSlots;
    // Textures loaded on first need, shared by every instance of the file.
    std::vector<HGrTexture> m_baseTextures;
    HGrTexture m_defaultBlits[MODEL_NUM_TEX_BLITIDS] = {};
    HGrTexture m_secondaryBlits[MODEL_NUM_TEX_BLITIDS] = {};
    // Material sets of the file, least recently used first.
    std::vector<MdlMtlSet*> m_materialSets;
    // Visibility action lists.
    MdlGeomAnim m_anim;
    // Kept chunk, record places and shared build data.
    struct MdlGeomRecords* m_records = nullptr;
    // Mip-level diagnostic textures, one per texture name, made on first use.
    std::vector<HGrTexture> m_mipDebugTextures;
    // The collision layers in file order: triangle lists in model units.
    std::vector<MdlCollisionLayer> m_collisionLayers;
};

// Keeps a collision layer of the runtime geometry (u16 indices, three f32
// per vertex); triangles naming a vertex out of range are dropped.
void MdlKeepCollisionLayer(CModelGeom* geom, uint32_t indexCount, const uint8_t* indices,
                           uint32_t vertexCount, const uint8_t* positions);

// Material set keys.
const int32_t MDL_MTLSET_KEY_PLAIN = 0;
const int32_t MDL_MTLSET_KEY_TRANSLUCENT = 1;
const int32_t MDL_MTLSET_KEY_EXTRA_LAYER = 2;
const int32_t MDL_MTLSET_KEY_DIAGNOSTIC_PLAIN = -2;
const int32_t MDL_MTLSET_KEY_DIAGNOSTIC_MIP = -1;

struct MatEffectTable;

// The graphics materials of every material of one file (layered first) for
// one key, blit textures and creation flags.
struct MdlMtlSet
{
    CModelGeom* m_geom = nullptr;
    int32_t m_key = 0;
    HGrTexture m_blits[MODEL_NUM_TEX_BLITIDS] = {}; // own handles, compared by texture
    uint32_t m_creationFlags = 0;
    uint32_t m_resultFlags = 0;
    std::vector<HGrMaterial> m_materials;
    uint32_t m_refCount = 1;
    int32_t m_releaseStamp = 0;
    bool m_free = false;
    // Per material: the effect record it was built from (binary materials
    // under an effect key), or null.
    std::vector<const uint8_t*> m_effectRecords;
    const MatEffectTable* m_effectTable = nullptr;
};

// One attach slot of an instance, per action point of its skeleton.
struct MdlAttachSlot
{
    float m_position[3];
    float m_direction[3];
    uint32_t m_visible;
    uint32_t m_key;
    std::vector<class CModel*>* m_links;
};

// A sequence playback slot.
struct MdlSeqSlot
{
    uint32_t m_flags;
    int32_t m_time;
    const MdlSequence* m_sequence;
};

// The instance behind an HModel.
class CModel : public CRefObj
{
  public:
    CModel(CModelSkel* skel, CModelGeom* geom, uint32_t flags, const float position[3]);
    ~CModel() override;

    CModelGeom* m_geom;
    CModelSkel* m_skel;
    float m_position[3];
    float m_forward[3] = {0.0f, 1.0f, 0.0f};
    float m_up[3] = {0.0f, 0.0f, -1.0f};
    float m_scale = 1.0f;
    HGrModel m_grModel = nullptr;
    HGrModel m_overlayModel = nullptr;
    uint32_t m_impostorId = 0;
    float m_impostorDistanceSq;
    uint32_t m_linkCount = 0;
    MdlSeqSlot m_slotA = {0, 0, nullptr};
    MdlSeqSlot m_slotB = {0, 0, nullptr};
    std::vector<MdlAttachSlot> m_actionPoints;
    HGrTexture m_blitTextures[MODEL_NUM_TEX_BLITIDS] = {};
    uint8_t m_effectKey[4] = {};
    uint32_t m_materialMode = 0;
    uint32_t m_overlayType = 0;
    uint32_t m_visibilityBits = 0xFFFFFFFFu;
    uint32_t m_targetAlpha = 255;
    uint32_t m_currentAlpha = 255;
    uint32_t m_flags;
    uint32_t m_renderFlags = 0;
    float m_materialParams[4][4] = {};
    // The current set (its effect key) and the translucent set.
    MdlMtlSet* m_materialSet = nullptr;
    MdlMtlSet* m_translucentSet = nullptr;
    // Playback: the secondary slot's blend, deformer entries sorted by
    // geo-anim, the sounds events started and the sound variables (the
    // one list event and ambient sounds both read).
    MdlBlendState m_blend;
    std::vector<MdlDeformerEntry> m_deformers;
    std::vector<MdlSoundRecord> m_sounds;
    std::vector<std::pair<uint32_t, int32_t>> m_soundParams;
    // The parent this instance is linked under (none at the top).
    CModel* m_parent = nullptr;
    // The last pose: one matrix per transform slot, and the texture
    // transforms of the texture animations.
    std::vector<GrMatrix> m_pose;
    std::vector<GrMatrix> m_texPose;
    // A linked child's transform 0 as the parent's pose placed it.
    GrMatrix m_linkMatrix = {};
    // Model clock when the materials were found ready (0: not yet).
    int32_t m_fadeStart = 0;
    // Model clock when the ending begun by ModelStopEffects is over (0: none).
    int32_t m_endingEnd = 0;
    // Anchor points 1 and 2 (bit 0, 1 of m_anchorSet: set) that stretch a
    // linked effect between two points.
    float m_anchors[2][3] = {};
    uint8_t m_anchorSet = 0;
    // Holds of the texture variants (ids below 16) and the tint colour.
    uint16_t m_textureIdHolds[16] = {};
    float m_tintColor[4] = {1, 1, 1, 1};
    // What the instance build made.
    struct MdlInstanceParts* m_parts = nullptr;
};

// Shared file objects (lifetime).
void ModelObjectAddRef(CModelFile* object);
void ModelObjectRelease(CModelFile* object, bool destroyNow);
void ModelObjectsPurgeExpired();
// Destroys every unused object at once.
void ModelObjectsPurgeAll();
// Live instances (made and not yet destroyed).
unsigned ModelGetInstanceCount();
// Model times: seconds to units of 0.00001 s, in place.
void ModelTimesToUnits(void* values, unsigned count);

// The loader.
void MdlLoadFile(const char16_t* name, CModelGeom** geom, CModelSkel** skel, HFile* file);
CModelFile* MdlFindFile(uint32_t type, const char16_t* name);
bool MdlIsFileLoaded(const char16_t* name);
// Open flag: never rebuild the runtime stream from the stored form.
const unsigned MDL_OPEN_NO_REBUILD = 0x2;
HFile MdlOpenRuntimeStream(const char16_t* name, unsigned openFlags);
unsigned MdlLoadSkeleton(CModelSkel* skel, const char16_t* name, HRiff riff);
unsigned MdlParseGeometry(CModelGeom* geom, const uint8_t* data, unsigned bytes);
// The loader's checks of a runtime geometry chunk alone, keeping nothing
// (any thread): each section fits the chunk, the material records, layers,
// operations and sums are ones the loader takes, every geoset has indices,
// vertices, blend groups and transforms. The load code of the first section
// refused, MDL_LOAD_OK for an empty chunk or one that passes.
unsigned MdlCheckGeometry(const uint8_t* data, unsigned bytes);
unsigned MdlParseSkeleton(CModelSkel* skel, const uint8_t* data, unsigned bytes);
void MdlReadStringList(HRiff riff, uint32_t chunkId, MdlStringList* list);
void MdlLogLoadFailure(const char16_t* name, unsigned code);
// Removes a destroyed object from the name table.
void MdlForgetFile(CModelFile* object);

// Model textures.
void MdlTexInitialize();
void MdlTexDestroy();
bool MdlTexIsInitialized();
HGrTexture MdlTexLoadTexture(const char16_t* modelFileName, const char16_t* textureName, bool cube,
                             uint32_t textureFlags);
void MdlTexLoadFileTextures(CModelGeom* geom, bool creationFlag80, HGrTexture* blitTextures,
                            uint32_t instanceFlags);
// The texture one layer draws with (not a new handle).
HGrTexture MdlTexPickLayerTexture(const CModelGeom* geom, const HGrTexture* blitTextures,
                                  uint8_t textureWord, uint8_t blitWord);
void MdlTexSetBlitTexture(CModel* model, unsigned blitId, HGrTexture texture);
HGrTexture MdlTexCreatePlaceholderTexture(uint32_t textureFlags);
// Built-in textures and materials (valid while the module is initialized).
enum MdlBuiltinTexture
{
    MDL_TEX_CLEAR,
    MDL_TEX_MISSING,
    MDL_TEX_WHITE,
    MDL_TEX_RED60,
    MDL_TEX_GREEN60,
    MDL_TEX_BLUE60,
    MDL_TEX_RED,
    MDL_TEX_GREEN,
    MDL_TEX_BUILTIN_COUNT
};
enum MdlBuiltinMaterial
{
    MDL_MTL_RED,
    MDL_MTL_GREEN,
    MDL_MTL_WHITE,
    MDL_MTL_WHITE_FLAGGED,
    MDL_MTL_ERROR,
    MDL_MTL_RED60,
    MDL_MTL_GREEN60,
    MDL_MTL_BLUE60,
    MDL_MTL_PLAIN,
    MDL_MTL_BUILTIN_COUNT
};
// Built-ins are made on first use.
HGrTexture MdlTexGetBuiltin(MdlBuiltinTexture which);
HGrMaterial MdlTexGetBuiltinMaterial(MdlBuiltinMaterial which);

// Graphics materials from the file's materials.
unsigned MdlTexSortOrder(unsigned kind, unsigned firstOp);
// GrMaterialCreate after the lighting-mode rule.
HGrMaterial MdlTexCreateMaterial(unsigned layerCount, const HGrTexture* textures,
                                 const unsigned* ops, const uint32_t* texFlags, const int* coords,
                                 const int* transforms, uint32_t materialFlags, unsigned sortOrder);
HGrMaterial MdlTexCreateLayeredMaterial(const CModelGeom* geom, const MdlLayeredMaterial& record,
                                        const HGrTexture* blitTextures, uint32_t setFlags);
HGrMaterial MdlTexCreateExtraLayerMaterial(const CModelGeom* geom,
                                           const MdlLayeredMaterial& record,
                                           const HGrTexture* blitTextures, uint32_t setFlags);
HGrMaterial MdlTexCreateFileMaterial(const char16_t* modelFileName, const char16_t* materialName,
                                     unsigned textureCount, const HGrTexture* textures,
                                     unsigned transformCount, const int* transforms,
                                     uint32_t flags);
HGrMaterial MdlTexCreateBinaryMaterial(const CModelGeom* geom, const MdlBinaryMaterial& record,
                                       const HGrTexture* blitTextures, uint32_t setFlags);

// Material sets.
void MdlTexAcquireMaterialSet(CModelGeom* geom, int32_t key, const HGrTexture* blitTextures,
                              MdlMtlSet** slot, uint32_t* instanceFlags);
void MdlTexReleaseMaterialSet(CModelGeom* geom, MdlMtlSet* set);
// Advances model time (10-microsecond units) and frees sets unused for ten
// seconds of it.
void MdlTexTrimMaterialSets(int32_t elapsed);
void MdlTexFlushMaterialSets();
// Frees every set of a file (none may be in use).
void MdlTexFreeFileMaterialSets(CModelGeom* geom);
bool MdlTexIsSnapshotPass();

// The instance record of a handle (fatal when it does not resolve).
CModel* ModelResolve(HModel model, const char* expression);

// Instance-level functions of the subsystem.
void ModelLinkInternal(CModel* parent, uint32_t key, CModel* child, uint32_t linkFlags);
void ModelUnlinkInternal(CModel* parent, uint32_t key, CModel* child);
void ModelSetAlphaInternal(CModel* model, uint32_t alpha, bool target);
void ModelSetSortInternal(CModel* model, unsigned sortGroup);
// World transform from position, orientation and scale; with setModels it
// becomes transform 0 of the graphics and overlay models.
void ModelApplyWorldTransform(CModel* model, bool setModels);

// Animation data of the file objects, read from their runtime chunks after
// the loader has checked the chunks' bounds.
void MdlParseSkeletonAnimation(CModelSkel* skel, const uint8_t* data, unsigned bytes);
// Sequences: a linked child that follows its parent starts the parent's
// sequence (link flags decide the slot flags).
void ModelSeqStartOnLink(CModel* parent, CModel* child, uint32_t linkFlags);

// The model views: eye point and billboard rotations of the view that draws
// models (the top of a small stack).
struct MdlModelView
{
    float m_eye[3];
    float m_full[3][4];
    float m_upright[3][4];
};
const MdlModelView* ModelViewGetTop();
// The model clock (model time units), advanced once a frame.
int32_t ModelClockGet();
void ModelClockAdvance(int32_t units);
// Level of detail (1, 2 or 4) of a model at a squared distance, from its
// bounding cylinder.
unsigned ModelDetailLevelFor(float distanceSq, const MdlCylinder& cylinder);
// Selects the level of detail and the hidden submodels of an instance.
void ModelSelectDetailInternal(CModel* model, uint32_t drawFlags);
// ---------------------------------------------------------------------------
// Instance building

// Where the records an instance build reads lie in a geometry's runtime
// chunk (kept whole by the loader; pointers into m_chunk).
struct MdlGeomRecords
{
    std::vector<uint8_t> m_chunk;
    const uint8_t* m_lights = nullptr; // 28 bytes each
    unsigned m_lightCount = 0;
    const uint8_t* m_cloths = nullptr; // expanded cloth records
    uint32_t m_clothBytes = 0;
    uint32_t m_clothCount = 0;
    const uint8_t* m_lightnings = nullptr; // 48 bytes each
    const uint8_t* m_bolts = nullptr;      // 24 bytes each
    const uint8_t* m_branches = nullptr;   // 16 bytes each
    unsigned m_lightningCount = 0;
    std::vector<const uint8_t*> m_geosets;     // runtime geoset headers
    const uint8_t* m_streaks = nullptr; // 16 bytes each
    // 84 bytes each: flags (bit 3: colour at the slot's time), streak,
    // emitter, first and second attach slot, first and second direction
    // (three floats each, at 20 and 32), ..., lifetime, period, texture
    // scale, colour track hash (at 68, 72, 76, 80).
    const uint8_t* m_streakEmitters = nullptr;
    unsigned m_streakCount = 0;
    unsigned m_streakEmitterCount = 0;
    const uint8_t* m_clouds = nullptr;        // 88 bytes each
    const uint8_t* m_cloudEmitters = nullptr; // 80 bytes each
    const uint8_t* m_cloudPlanes = nullptr;   // planes, then drags, then types
    unsigned m_cloudPlaneCount = 0;
    unsigned m_lightAnimCount = 0;
    std::vector<const uint8_t*> m_lightAnims; // per light animation: its record
    // Transforms the geometry's geosets and effects address; the model's
    // own frame follows them.
    uint32_t m_transformCount = 0;
    // The skeleton's texture-animation count at binding: effect layers take
    // their texture transform there.
    uint32_t m_texAnimCount = 0;
    // Made by the first instance build and shared by the later ones.
    std::vector<HGrGeoset> m_lodGeosets; // 3 x geoset count
    bool m_bound = false;
    std::vector<int> m_layerTransforms;           // per layer: texture-transform index
    std::vector<uint32_t> m_layerFlags;           // per layer: flags after binding
    std::vector<int> m_layerCoords;               // per layer: texture-coordinate source
    std::vector<uint32_t> m_materialColourTracks; // per material: 1-based track, 0 none
    // Animated constants of the binary materials: m_constCount flag words,
    // then as many track hashes; their names; bound on first use: the
    // 1-based track of each in the list its flags choose (0 none) and the
    // graphics constant of its name.
    const uint8_t* m_constWords = nullptr;
    unsigned m_constCount = 0;
    std::vector<const char*> m_constNames;
    bool m_constBound = false;
    std::vector<uint32_t> m_constTracks;
    std::vector<uint32_t> m_constKeys;
};

// A skeleton's animation track: hash, key times (1e-5 s) and values.
struct MdlTrack
{
    uint32_t m_hash;
    uint32_t m_keyCount;
    const uint8_t* m_times; // i32 each
    const uint8_t* m_values;
};

// The skeleton data the instance build reads (pointers into m_chunk).
struct MdlSkelRecords
{
    std::vector<uint8_t> m_chunk;
    std::vector<uint32_t> m_texAnimHashes;
    std::vector<uint32_t> m_texAnimFlags;
    std::vector<MdlTrack> m_colourTracks;
    std::vector<MdlTrack> m_scaleTracks;
    std::vector<MdlTrack> m_floatTracks;
    std::vector<MdlTrack> m_byteTracks;
    std::vector<MdlTrack> m_vectorTracks;
};

// The kept chunks and records of the file objects (empty until loaded).
MdlGeomRecords* MdlGeomGetRecords(const CModelGeom* geom);
MdlSkelRecords* MdlSkelGetRecords(const CModelSkel* skel);
// Keeps a parsed runtime geometry chunk and locates its records: a load code.
unsigned MdlKeepGeometry(CModelGeom* geom, const uint8_t* data, unsigned bytes);
// Keeps a parsed runtime skeleton chunk; `tracks` is the offset of its
// texture-animation section.
void MdlKeepSkeleton(CModelSkel* skel, const uint8_t* data, unsigned bytes, unsigned tracks);
// Frees what the build made in and for the file objects.
void MdlFreeGeomRecords(const CModelGeom* geom);
void MdlFreeSkelRecords(const CModelSkel* skel);

// The effects an instance build makes for itself.
struct MdlInstanceParts
{
    std::vector<uint32_t> m_componentMaterials; // material index per submodel
    std::vector<HGrCloth> m_cloths;
    std::vector<std::pair<uint32_t, HGrCloud>> m_clouds;
    std::vector<HGrLightning> m_lightnings;
    std::vector<HGrStreak> m_streaks;
    std::vector<std::array<uint32_t, 7>> m_streakStates;
    std::vector<HGrLight> m_lights;
    struct Ambient
    {
        HSound m_sound;
        float m_position[3];
    };
    std::vector<Ambient> m_ambientSounds;
    unsigned m_geosetCount = 0;
    // The expanded record of each cloth in m_cloths.
    std::vector<const uint8_t*> m_clothRecords;
    // Model time gathered since the clouds last stepped.
    int32_t m_cloudTime = 0;
};

MdlInstanceParts* MdlInstanceGetParts(const CModel* model);
// Builds the instance's graphics model and effects.
void MdlInstanceBuild(CModel* model);
// Releases what the build made (the render model included).
void MdlInstanceDestroyParts(CModel* model);
// The level-of-detail geosets of a geometry (made once).
void MdlBuildLodGeosets(CModelGeom* geom);
// The instance's effect key: its four effect ids as one number.
int32_t MdlTexEffectKey(const CModel* model);
// The set the instance draws with: the translucent one while its alpha is
// below 255 (unless a tint drives it), else its current one.
const MdlMtlSet* MdlInstanceMaterialSetInUse(const CModel* model);
// Binds the set in use to the instance's render model, with the fixed
// constants of its effect records.
void ModelApplyMaterialSet(CModel* model);
// Makes one cloth of an expanded record; null (logged) when it cannot be.
HGrCloth MdlClothCreate(const uint8_t* record, uint32_t bytes);
// The size of an expanded cloth record, or 0 when it does not fit `bytes`
// or does not hold together.
uint32_t MdlClothRecordSize(const uint8_t* record, uint32_t bytes);
// The attached effects of an instance build (clouds, lightnings, streaks),
// appended to the components in that order.
void MdlBuildEffects(CModel* model, std::vector<HGrGeoset>* components,
                     std::vector<uint32_t>* materials);

// ---------------------------------------------------------------------------
// Layered material constructions

// The layers of one layered material, ready for the graphics layer.
struct MdlMtlLayers
{
    unsigned m_count = 0;
    HGrTexture m_textures[MDL_MAX_MATERIAL_LAYERS + 1];
    unsigned m_ops[MDL_MAX_MATERIAL_LAYERS + 1];
    uint32_t m_flags[MDL_MAX_MATERIAL_LAYERS + 1];
    int m_coords[MDL_MAX_MATERIAL_LAYERS + 1];
    int m_transforms[MDL_MAX_MATERIAL_LAYERS + 1];
};
// The textures and layer words of a layered material.
void MdlMtlPickLayers(const CModelGeom* geom, const MdlLayeredMaterial& record,
                      const HGrTexture* blitTextures, MdlMtlLayers* out);
// Whether the device can draw a material (true without a device).
bool MdlTexValidate(HGrMaterial material);
// The constructions; each gives null when the device cannot draw it.
// `effectFlags` are the flags of the effect entry whose layers were added.
HGrMaterial MdlTexCreateProgramMaterial(const MdlMtlLayers& layers, uint32_t flags, unsigned sort,
                                        uint32_t effectFlags, bool plain);
HGrMaterial MdlTexCreateFixedMultiPass(const MdlMtlLayers& layers, uint32_t flags, unsigned sort,
                                       uint32_t effectFlags, bool plain);
HGrMaterial MdlTexCreateSinglePass(const MdlMtlLayers& layers, uint32_t flags, unsigned kind);
HGrMaterial MdlTexCreateTranslucentLayeredMaterial(const CModelGeom* geom,
                                                   const MdlLayeredMaterial& record,
                                                   const HGrTexture* blitTextures,
                                                   uint32_t setFlags);
// The program of two-layer program materials, and the embedded material
// data (valid while the model texture module is initialized).
HGrMaterialProgram MdlTexGetGlowProgram();
// Kinds of embedded material data.
enum MdlEmbeddedMaterial
{
    MDL_EMBED_TWO_LAYERS,
    MDL_EMBED_TWO_LAYERS_SORT2,
    MDL_EMBED_THREE_LAYERS,
};
const std::vector<uint8_t>& MdlTexGetEmbeddedMaterial(MdlEmbeddedMaterial kind, bool lighting);
void MdlTexReleasePrograms();

// ---------------------------------------------------------------------------
// Material effect files and model effects

// One effect table: the whole file, its header when accepted, and the
// textures and colour textures it names.
struct MatEffectTable
{
    std::vector<uint8_t> m_data;
    const uint8_t* m_header = nullptr;
    std::vector<HGrTexture> m_textures;
    std::vector<HGrTexture> m_colourTextures;
};
// Header fields of the per-key lists: layered entries and binary blocks.
const unsigned MATFX_LAYERED_LIST = 28;
const unsigned MATFX_BINARY_LIST = 40;
// Material-set result flag: the model gets the projection texture transform.
const uint32_t MDL_SET_FLAG_PROJECTION = 0x800;

bool MatEffectReadFile(const char16_t* fileName, std::vector<uint8_t>* data,
                       const uint8_t** header);
void ModelEffectsInitialize(MatEffectTable* table, const char16_t* fileName);
void ModelEffectsRelease(MatEffectTable* table);
// Releases both tables; they load again from their last names on next use.
void ModelEffectsShutdown();
// The table a geometry's effects come from (the path table for models not
// read from the archive).
const MatEffectTable* MdlTexGetEffectTable(const CModelGeom* geom);
const char16_t* MdlTexGetArtRoot();
// The layered entry (list MATFX_LAYERED_LIST) or binary block of a key.
const uint8_t* MatEffectFindEntry(const MatEffectTable* table, uint32_t key, unsigned list);
const uint8_t* MatEffectTarget(const MatEffectTable* table, const uint8_t* field);
// Adds a key's effect layers to a layered material; false when the table
// has no entry for it.
bool MdlTexAppendEffectLayers(const MatEffectTable* table, uint32_t key, MdlMtlLayers* layers,
                              int transformBase, uint32_t* setFlags, const uint8_t** entryOut);
// The effect record of a binary material under a key, or null (logged).
const uint8_t* MdlTexFindBinaryEffect(const CModelGeom* geom, const MdlBinaryMaterial& record,
                                      uint32_t key, const MatEffectTable** tableOut);
HGrMaterial MdlTexCreateEffectBinaryMaterial(const CModelGeom* geom,
                                             const MdlBinaryMaterial& record,
                                             const HGrTexture* blitTextures, uint32_t setFlags,
                                             uint32_t key, const uint8_t** entryOut);
// The fixed (kind 3) constants of an effect record: names and values.
void MdlTexEffectConstants(const uint8_t* effect, const MatEffectTable* table,
                           std::vector<std::pair<std::string, std::array<float, 4>>>* out);
// The general builder under an effect key (key 0: no effect layers).
HGrMaterial MdlTexCreateLayeredMaterialKeyed(const CModelGeom* geom,
                                             const MdlLayeredMaterial& record, uint32_t key,
                                             const HGrTexture* blitTextures, uint32_t setFlags,
                                             uint32_t* resultFlags);
void MdlTexAddEffect(CModel* model, uint32_t id);
void MdlTexRemoveEffect(CModel* model, uint32_t id);
// Sets the effect records' fixed constants on the instance's render model.
void MdlTexApplyEffectConstants(CModel* model, const MdlMtlSet* set);
// The colour word of the instance's submodels.
uint32_t MdlInstanceColour(const CModel* model);
// A relative name that never climbs out of its folder (no drive or other
// colon, no root, no ".."): the one check of names that content gives.
bool MdlIsContainedName(const std::u16string& relative);

// ---------------------------------------------------------------------------
// Per-frame colours, lights and attached effects

// The values one light animation gives at a time.
struct MdlLightValues
{
    unsigned m_light; // index into the geometry's lights
    uint8_t m_colour[3];
    float m_intensity;
    float m_range[2];
};
// Evaluates a light animation record against the geometry's light records;
// false when it names no light (numbers run from 1 to the light count).
bool MdlFrameEvalLightAnim(const uint8_t* record, const uint8_t* lights, unsigned lightCount,
                           int32_t time, MdlLightValues* out);
// The bone pass: places the next light of the geometry through the current
// world matrix (the light cursor advances).
void MdlFramePlaceLight(CModel* model, unsigned* cursor);
// The bone pass: places the cloud emitters of action point `slot` (at
// `point` in the current bone's frame); the emitter cursor advances.
void MdlFramePlaceCloudEmitters(CModel* model, unsigned slot, const float point[3],
                                unsigned* cursor);
// Submodel colours from the instance colour and the materials' colour
// tracks (on a colour change, or every pass for animated colours).
void ModelUpdateColors(CModel* model);
// One simulation step of every cloth; with allowDetail the cloths follow
// the instance's level of detail.
void ModelUpdateCloth(CModel* model, int32_t dt, bool allowDetail);
// Light animations at the primary slot's time.
void ModelUpdateLights(CModel* model, int32_t time);
// Steps the particle clouds at most every 5 ms of model time; true while
// any emitter is enabled or any cloud has particles.
bool ModelUpdateClouds(CModel* model, int32_t dt);
// Visibility actions on the instance's lights, clouds and cloths.
void MdlFrameSetVisible(CModel* model, uint32_t type, uint32_t index, bool on);
// The bone pass: the streak emitters whose first attach slot is `slot`
// take their two directions through the current world matrix.
void MdlFramePlaceStreakEmitters(CModel* model, unsigned slot);
// The binary materials' animated constants on every submodel whose
// material in the set in use has them.
void ModelUpdateMaterials(CModel* model);
// Lightning ends at their attach slots (or the override points of material
// params 1 and 2), then one step of every lightning.
void ModelUpdateLightning(CModel* model, int32_t dt);
// Streak emitters at their attach slots with their directions and colours,
// then the bounds of every streak.
void ModelUpdateStreaks(CModel* model, int32_t dt);

// ---------------------------------------------------------------------------
// Impostors

// An instance of loaded file objects (the objects gain an instance count),
// built as ModelLoad builds its instances.
HModel ModelCreateFromObjects(CModelSkel* skel, CModelGeom* geom, uint32_t flags,
                              const float position[3]);

// ---------------------------------------------------------------------------
// Model combining

// Bone hierarchies of skeletons made for combining name each geo-anim's
// parent (1-based, bits 0 to 7 of the flag word; parents first). Rewrites
// the flag words into pop counts and sets the low byte of `lastPop` to the
// final stack depth; false when a parent does not come before its child.
bool MdlParentsToPopCounts(std::vector<uint32_t>* flags, uint32_t* lastPop);
// The parent (1-based, 0 for a root) of each geo-anim of a hierarchy in
// pop-count form.
std::vector<uint32_t> MdlPopCountsToParents(const std::vector<MdlGeoAnim>& geoAnims);

// Where the bones of an expanded cloth record lie: its groups (transform
// counts, list A), their transforms (list B) and its bone attachments (36
// bytes each, the first word a transform), as offsets into the record.
struct MdlClothBoneLists
{
    uint32_t m_groupCount, m_groups;
    uint32_t m_transformCount, m_transforms;
    uint32_t m_attachmentCount, m_attachments;
    uint32_t m_size;
};
bool MdlClothGetBoneLists(const uint8_t* record, uint32_t bytes, MdlClothBoneLists* out);
