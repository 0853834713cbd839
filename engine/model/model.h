// The model module's global switches and its start-up and shut-down
// services: culling and detail overrides, the cache of unused model data,
// the release of everything unused at shut-down, and the expansion of
// downloaded model files.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

// A model instance; closing the handle drops its reference.
HANDLE_DECLARE(HModel);

// Slots of an instance's replaceable textures.
const unsigned MODEL_NUM_TEX_BLITIDS = 6;

// Global overrides counted up and down (delta +1 or -1); active while the
// count is above 0.
void ModelSetNoCull(int delta);
void ModelForceHighDetail(int delta);
bool ModelIsNoCull();
bool ModelIsHighDetailForced();

// Keeps the data of models whose last instance is released, for reuse.
void ModelSetKeepUnused(bool on);
bool ModelGetKeepUnused();

// Releases every cached model object and the model texture module; called
// once at client shut-down.
void ModelFlushUnused();
// The shut-down flush under its start-up name.
inline void ModelShutdown()
{
    ModelFlushUnused();
}

// Rebuilds a downloaded model file (chunk files of types 2 and 5) into its
// runtime and collision streams (MdlBloatFile): 0 when a chunk failed to
// convert. With a step state a type-5 file takes two calls (the state is
// cleared when finished).
unsigned ModelBloat(uint32_t fileId, uint32_t bytes, const void* data, void** stepState);

// Model texture detail: the level the model textures are built at, and a
// counted override that builds them at full detail.
// Sets the level (0 or 1); a change flushes the model texture cache.
void ModelSetTextureDetail(unsigned level);
unsigned ModelGetTextureDetail();
// Counts the full-detail override up (+1) or down (-1).
void ModelForceTextureDetail(int delta);
// Whether the override is counted above zero.
bool ModelIsTextureDetailForced();

// ---------------------------------------------------------------------------
// Instances

// Loads a model file (a file-id name or a path) and makes an instance at
// `position`. `textures` is null or six textures (each may be null) that
// override the file's blit textures. A file that fails to load gives an
// instance that is not loaded (ModelIsLoaded false).
HModel ModelLoad(const char16_t* fileName, const float position[3], uint32_t flags,
                 const HGrTexture* textures);
HModel ModelLoadDefault(const char16_t* fileName, const float position[3]);

// Ground cover for zones: per model file its level-0 geoset (a new handle,
// or none when the file is not one geoset with one plain material), the
// index of its texture among `textures`, and flags (0x1 the model sways,
// 0x2 its vertices carry texture coordinates). `textures` takes the distinct
// textures (new handles, `*textureCount` of them; room for one per file, the
// rest set to none).
void GetClusterInfo(unsigned fileNameCount, const char16_t* const* fileNames, HGrGeoset* geosets,
                    unsigned* textureCount, unsigned* textureIndices, HGrTexture* textures,
                    uint32_t* clusterFlags);

// The lighting mode of model materials (set by the map and the pre-game
// screens): lit layers draw with the alternative lighting operations.
void ModelSetLightingMode(bool mode);
bool ModelGetLightingMode();
// Brackets drawing models into a snapshot (counted).
void ModelSetSnapshotPass(bool begin);

// Blit textures of an instance (blit ids below MODEL_NUM_TEX_BLITIDS).
// Replaces one (null restores the file's own) and rebuilds the materials.
void ModelSetBlitTexture(HModel model, uint32_t blitId, HGrTexture texture);
// New handles (or null) of the instance's blit texture and the file's
// secondary texture of the id; the caller closes them.
void ModelGetTexture(HModel model, uint32_t blitId, HGrTexture* texture, HGrTexture* secondary);
// Copies the file's own texture of the id over the instance's blit texture.
void ModelClearTexture(HModel model, uint32_t blitId);

// Links `child` to the parent's first action point with `key`.
void ModelLink(HModel parent, uint32_t key, HModel child, uint32_t linkFlags);
void ModelUnlink(HModel parent, uint32_t key, HModel child);

bool ModelIsLoaded(HModel model);
bool ModelIsPosed(HModel model);
void ModelGetFileName(HModel model, unsigned chars, char16_t* buffer);
uint32_t ModelGetFileValue(HModel model);
uint32_t ModelGetSkeletonValue(HModel model);
float ModelGetSkeletonFactor(HModel model);
uint32_t ModelGetClassFlags(HModel model);
void ModelGetBoundingCylinder(HModel model, unsigned index, float* radius, float* low, float* high);
void ModelGetActionPointKeys(HModel model, TArray<uint32_t>* keys);
// Appends the sound paths whose sound file key equals `key`.
void ModelGetFilesForKey(HModel model, uint32_t key, TArray<const char16_t*>* files);
// Appends the position (and direction) of every action point with `key`:
// its posed place, or the model's position and forward before a pose.
void ModelGetKeyedTransforms(HModel model, uint32_t key, TArray<float>* positions,
                             TArray<float>* directions);
// The action point key of a model's target point.
const uint32_t MODEL_KEY_POINT_TARGET = 0x64B0B3FA;
// Kind 2 only: the single target point and bounding cylinder 2's radius.
bool ModelGetKeyedPoint(HModel model, uint32_t kind, float point[3], float* radius);
// The flag word of the model's effects as the agent view reads it: 0x8
// pitches the model with the ground slope, 0x10 the effect follows its
// owner, 0x20 it faces its target.
uint32_t ModelGetGhostFlags(HModel model);
// The scale attachments to this model take: 1.0 unless the skeleton gives
// one.
float ModelGetAttachScale(HModel model);
// Anchor points 1 and 2 stretch a linked effect between two points
// (x, y, z and a fourth word 0).
void ModelSetAnchor(HModel model, unsigned index, const float point[4]);
// False while the anchor was never set.
bool ModelGetAnchor(HModel model, unsigned index, float point[3]);
// Texture variants an owner holds on the instance (ids 3, 5, 8 and 10; 5 is
// the highlight); holds are counted.
const uint32_t MODEL_TEXTURE_IDS = 16;
void ModelGetTextureId(HModel model, uint32_t id);
void ModelReleaseTextureId(HModel model, uint32_t id);
unsigned ModelGetTextureIdHolds(HModel model, uint32_t id);
// The colour (RGBA floats) of the held tint texture; index 0.
void ModelSetTintColor(HModel model, unsigned index, const float rgba[4]);
void ModelGetTintColor(HModel model, float rgba[4]);
void ModelSetSort(HModel model, unsigned sortGroup);
// The distance beyond which an impostor may stand in (0: the skeleton's;
// infinity: never). Only for skeletons that may use impostors.
void ModelSetLodDistance(HModel model, float distance);
// Stores material parameter `index` (0..3) of the instance.
void ModelSetMaterialParam(HModel model, unsigned index, const float value[4]);
void ModelSetTargetAlpha(HModel model, uint8_t alpha);

// Asks for a model ahead of use: true when nothing is left to wait for
// (made, already loaded, not an archive file, or without a runtime stream).
bool ModelPreload(const char16_t* fileName);
// Once a frame: makes the models whose data arrived and keeps at most 32
// made ones, dropping the least recently asked for.
void ModelPreloadUpdate();
// Drops every preload record.
void ModelPreloadFlush();
// Preload records alive (waiting or made).
unsigned ModelPreloadGetCount();

// Collision data of a model file (stream 11; rebuilt from the stored form
// when missing); logs and returns null when it cannot be opened.
HFile MdlOpenCollisionData(const char16_t* fileName, unsigned* error);
// Reads the class flags (0 unless present), and appends the 16-byte
// collision records and bounding cylinders, of an opened collision file;
// nothing happens unless it is a chunk file of type 2. The file stays open.
void ModelReadCollisionData(HFile file, uint32_t* skeletonClassFlags, uint32_t* geometryClassFlags,
                            TArray<uint8_t>* records, TArray<uint8_t>* cylinders);
// Appends the collision plane sets: kind (12, 13, 14, 4 or 8), plane count
// and the 16-byte planes; a set of unknown kind is logged and skipped.
unsigned ModelReadCollisionPlanes(HFile file, TArray<uint32_t>* kinds,
                                  TArray<uint32_t>* planeCounts, TArray<uint8_t>* planes);

// The triangles of collision layer `layer` (from 1) met by a vertical
// cylinder of the radius through the point, in world space, as a
// position-only geoset kept by the caller with its checksum: remade only
// when the triangles changed (*changed true); none found releases it (and
// counts as a change).
void ModelGetCollisionGeoset(HModel model, const float point[3], unsigned layer, float radius,
                             HGrGeoset* geoset, uint32_t* checksum, bool* changed);

// The orientation matrix of a position, forward and up vector, its 3 x 3
// part scaled by `scale` (rows of a 3 x 4 matrix).
void ModelBuildOrientationMatrix(const float position[3], const float forward[3], const float up[3],
                                 float scale, float row0[4], float row1[4], float row2[4]);

// ---------------------------------------------------------------------------
// Sequences and animation

// Slot flags of the sequence calls.
const uint32_t MODEL_SEQFLAG_FROM_END = 0x1; // start at the end
const uint32_t MODEL_SEQFLAG_CUT = 0x2;      // no cross-fade
const uint32_t MODEL_SEQFLAG_ONCE = 0x4;     // stop at the end
const uint32_t MODEL_SEQFLAG_HOLD = 0x8;     // time does not advance
const uint32_t MODEL_SEQFLAG_KEEP = 0x10;    // no restart when already playing

// A sequence time (trigger) of ModelGetSequenceList: its stored key byte and
// its seconds.
struct MdlSeqTime
{
    uint32_t m_value;
    float m_seconds;
};

// What ModelQuerySequence reports of one sequence.
struct ModelSequenceInfo
{
    uint32_t key;
    float seconds;
    float value;
};

// Plays the first sequence with `key` (or with its fallback key, else the
// skeleton's first) on the primary slot, cross-fading from the current one.
void ModelPlaySequence(HModel model, uint32_t key, uint32_t flags);
void ModelStartSequenceIndex(HModel model, uint32_t seqIndex, uint32_t flags);
// Blends a second sequence over the current one for a while.
void ModelBlendSequence(HModel model, uint32_t seqIndex, float startOffset, float blendTime,
                        float rampInTime, float rampOutTime, float blendRatio);
void ModelGetSequences(HModel model, uint32_t key, uint32_t* seqCount, uint32_t* seqStartIndex);
void ModelQuerySequence(HModel model, uint32_t seqIndex, ModelSequenceInfo* data);
const MdlSeqTime* ModelGetSequenceList(HModel model, uint32_t seqIndex, uint32_t* count);
void ModelListSequenceKeys(HModel model, TArray<uint32_t>* sequenceArray);
// Partial-body sequences on the geo-anims of the sequence's deformer record.
void ModelPlayDeformer(HModel model, uint32_t key, float weight, uint32_t flags);
void ModelSetDeformerPhase(HModel model, uint32_t key, float phase);
void ModelStopDeformer(HModel model, uint32_t key);
// The fallback keys of missing sequences: `count` pairs {key, fallback}.
// Set once per run.
void ModelSetSequenceFallbacks(uint32_t count, const uint32_t (*pairs)[2]);

// Advances an instance's sequences by `seconds` and poses it at the
// instance's world transform, without drawing: returns the secondary slot's
// blend weight. The model render runs the same steps for drawn instances.
float ModelAnimate(HModel model, float seconds);
// A checksum over the last pose's transform slots.
uint32_t ModelGetPoseChecksum(HModel model);

// The model view: eye point and view direction of the camera that draws
// models; billboards, level of detail and impostors read the top entry.
// A straight vertical direction keeps the billboard rotations.
void ModelViewSet(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ);
// Views that draw with another camera push, set, draw and pop.
void ModelViewPush();
void ModelViewPop();

// ---------------------------------------------------------------------------
// Per-frame render

// Draw flags of ModelRender (passed down to linked children).
const uint32_t MODEL_DRAW_NO_IMPOSTOR_FADE = 0x1;
const uint32_t MODEL_DRAW_KEEP_DETAIL = 0x2;
const uint32_t MODEL_DRAW_HIDE_CLOUDS = 0x4;
const uint32_t MODEL_DRAW_UPDATE_ONLY = 0x8;
const uint32_t MODEL_DRAW_HIDE_MAIN = 0x10;

// Advances the module once a frame: the model clock, the loader, the
// release of unused model data every ten seconds and the material sets.
void ModelUpdate(float seconds);
// Advances an instance by `seconds`, selects its level of detail, animates
// it and its linked children, and appends its graphics models to `queue`
// (none: animate only).
void ModelRender(HModel model, float seconds, TArray<HGrModel>* queue, uint32_t drawFlags);
// Position and forward (unit); the default up.
void ModelSetPosition(HModel model, const float position[3], const float forward[3]);
// Position, forward and up (unit; others give the defaults).
void ModelSetPositionUp(HModel model, const float position[3], const float forward[3],
                        const float up[3]);
// Position with the default orientation, translation only.
void ModelSetPositionOnly(HModel model, const float position[3]);
void ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);
// Counted: while above zero no instance draws as an impostor.
void ModelSetNoImpostor(bool on);
void ModelSetWind(const float wind[3]);
const float* ModelGetWind();
// A sound variable of the instance, passed to its playing sounds and to the
// ones it starts later.
void ModelSetSoundParam(HModel model, uint32_t key, int32_t value);
// Stops particle emission of the instance and its children; returns the
// longest particle lifetime left (seconds). With hide, the main geometry
// is hidden from the next render on.
float ModelStopEffects(HModel model, bool hide);
// Seconds until the ending begun by ModelStopEffects is over (with links,
// the longest of the instance and its linked children); 0 when none runs.
float ModelGetFadeTime(HModel model, bool withLinks);
// Material effects an instance wears (ids 1 to 255, at most four; the
// smallest drops out for a larger fifth).
void ModelAddEffect(HModel model, uint32_t id);
void ModelRemoveEffect(HModel model, uint32_t id);
// The archive's material effect file.
const uint32_t MODEL_EFFECT_FILE_ID = 206255;
// Loads the effect tables: the archive's from a file id (0: none) and one
// from a path (null: none).
void ModelEffectsReload(uint32_t fileId, const char16_t* path);

// ---------------------------------------------------------------------------
// Composite models

// An instance on a private copy of a skeleton file (creation flag 2, no
// impostor, is added); it draws the placeholder until geometries are set.
HModel ModelCreateComposite(const char16_t* skelFileName, const float position[3],
                            uint32_t flags, const HGrTexture* textures);
// Combines the geometries of the named model files (pieces made for the
// skeleton) into the composite's one geometry and rebuilds it. `out` (null,
// or one word per file) receives each piece's file flags word, 0 when the
// piece was left out.
void ModelSetGeometries(HModel model, unsigned geomCount, const char16_t* const* geomFileNames,
                        uint32_t* out);
// The same with archive file ids.
void ModelSetGeometryIds(HModel model, unsigned geomCount, const uint32_t* geomFileIds,
                         uint32_t* out);
// Attach-point entry `index` (below 3) of the model file: {radius, upper,
// lower}; upper - lower of entry 0 is the model's height.
void ModelGetAttachPoint(HModel model, unsigned index, float out[3]);
// The model file's own scale value; 1 when the file gives none.
float ModelGetBaseScale(HModel model);
// Sets a keyed switch of the instance (read by its scripts like a sound
// parameter).
void ModelSetSwitch(HModel model, uint32_t key, int32_t value);
// Instance attributes for placed scenery

// Opacity 0..255 of a model that can fade; unchanged values are ignored.
void ModelSetOpacity(HModel model, unsigned alpha);
// Distance beyond which the model may give way to its impostor: 0 the
// model's own default, infinity never.
void ModelSetDistanceLimit(HModel model, float distance);
// Developer display of the instance: 0 plain, 1 collision, 2 paths, 3 paths
// and collision, 9 lights, 10 sounds.
void ModelSetDisplayMode(HModel model, unsigned mode);
// Developer texture mode: 0 the model's textures, 2 coloured by part count.
void ModelSetTextureMode(HModel model, unsigned mode);
// The segment start + t x direction (t up to *distance) against the model's
// collision layers in their order, each from the distance given: the first
// layer hit gives its number (from 1) and shortens *distance. radius is
// accepted for the callers' sake; the test is a thin ray.
bool ModelCollisionRayTest(HModel model, const float start[3], const float direction[3],
                           float radius, float* distance, unsigned* layer);
// The z of collision layer `layer` (from 1) under the point, cast from
// 12,000 units above it (up is -z); false when the layer misses.
bool ModelCollisionHeight(HModel model, const float point[3], unsigned layer, float radius,
                          float* height);

// ---------------------------------------------------------------------------
// Material effect parameters: global values that scripted scenes set and the
// effect materials read. Scale 0 switches the scaled effect off (as when a
// scene ends).
struct MatEffectParams
{
    float fadeTime = 0; // seconds
    float amount = 0;
    float pair[2] = {};
    float scale = 0;
    float tint[2] = {};
    uint8_t tintRgb[3] = {};
};
void MatEffectSetFadeTime(float seconds);
void MatEffectSetAmount(float value);
void MatEffectSetPair(float value1, float value2);
void MatEffectSetScale(float value);
void MatEffectSetTint(float value1, const uint8_t rgb[3], float value2);
const MatEffectParams& MatEffectGetParams();
