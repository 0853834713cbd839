// Stored model files made by the project's own writer: the inverse of the
// stored chunk codecs (signed delta, delta-delta, packed unit vectors,
// texture coordinate runs, rotation angles) and builders for the stored
// chunks 3000-3009 of chunk files of type 2 and 5. Tests, benchmarks and
// the model tool build their models with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> MwBytes;

// ---- codecs --------------------------------------------------------------

// One signed delta code of `value` against `base` (the shorter direction).
void MwPutSignedDelta(MwBytes* out, uint16_t value, uint16_t base);
// A block of non-decreasing values in the delta-delta code.
void MwPutDeltaDelta(MwBytes* out, const std::vector<uint32_t>& values);
// A unit vector in four bytes.
void MwPackUnitVector(const float v[3], uint8_t out[4]);
// The angle word of an angle in radians (-pi..pi).
uint16_t MwAngleWord(float radians);
// A rotation block: key times then three angle words per key.
void MwPutRotationKeys(MwBytes* out, const std::vector<uint32_t>& times,
                       const std::vector<std::array<uint16_t, 3>>& angles);

// ---- geometry --------------------------------------------------------------

struct MwSeam
{
    uint32_t m_vertex;
    uint32_t m_key1, m_key2;
};

struct MwGeoset
{
    uint32_t m_flags = 0; // 0x2 no level 1, 0x4 no level 2, 0x20 detail only
    uint32_t m_material = 0;
    std::vector<uint16_t> m_indices;
    std::vector<float> m_positions;        // 3 per vertex
    std::vector<float> m_normals;          // 3 per vertex, unit length
    std::vector<float> m_frame1, m_frame2; // optional, 3 per vertex
    unsigned m_texSets = 1;
    std::vector<float> m_uvs; // 2 per set per vertex, the sets of a vertex together
    std::vector<uint16_t> m_groupSizes;
    std::vector<uint8_t> m_groupTransforms;
    std::vector<uint8_t> m_transforms;
    std::vector<MwSeam> m_seams;
};

struct MwCollisionLayer
{
    std::vector<uint16_t> m_indices;
    std::vector<float> m_positions;
};

struct MwClothWeight
{
    uint16_t m_vertex;
    uint8_t m_weight;
};

// A stored cloth record.
struct MwCloth
{
    uint32_t m_wordC = 0;
    uint8_t m_flags = 0;
    float m_scale = 1.0f;
    uint8_t m_rigidness = 8;
    bool m_bending = false;
    unsigned m_texSets = 0;
    std::vector<uint32_t> m_listA, m_listB, m_binding;
    std::vector<float> m_vertices; // 3 + 2 x texSets floats per vertex
    std::vector<uint16_t> m_indices;
    uint16_t m_lockCount = 1;
    std::vector<std::array<uint8_t, 36>> m_shapes;
    std::vector<MwClothWeight> m_weights;
};

// A layer of a layered material: texture word (index, 0x80 cube) and blit
// word (id, 0x20 secondary texture).
struct MwLayer
{
    uint16_t m_flags = 0;
    uint8_t m_texture = 0;
    uint32_t m_transformHash = 0;
    uint8_t m_op = 0;
    uint8_t m_value = 0;
    uint8_t m_blit = 0xFF;
};

struct MwLayeredMaterial
{
    uint8_t m_flags = 0;
    uint8_t m_shader = 0;
    uint32_t m_word = 0;
    uint8_t m_pixelShader = 0;
    std::vector<MwLayer> m_layers;
};

// A lightning system record with its bolts and branches (the writer fills
// the record's bolt and branch counts at offsets 40 and 44).
struct MwLightning
{
    std::array<uint8_t, 48> m_record{};
    std::vector<std::array<uint8_t, 24>> m_bolts;
    std::vector<std::array<uint8_t, 16>> m_branches;
};

// A cloud record with its emitters and obstacle planes (the writer fills
// the record's emitter and key counts at offsets 80 and 84).
struct MwCloud
{
    std::array<uint8_t, 88> m_record{};
    std::vector<std::array<uint8_t, 80>> m_emitters;
    std::vector<std::array<float, 4>> m_planes;
    std::vector<float> m_drags;
    std::vector<uint32_t> m_types;
};

// A binary material: its material file (index into the file's material
// names), texture slots {flags, texture word, blit word} and named constants.
struct MwBinaryMaterial
{
    uint8_t m_flags = 0;
    uint8_t m_fileIndex = 0;
    uint32_t m_word = 0;
    std::vector<std::array<uint8_t, 4>> m_slots; // flags (low, high), texture, blit
    std::vector<std::string> m_constants;
    // Per constant {flags, track hash}; constants past its end write zeros.
    std::vector<std::array<uint32_t, 2>> m_constantWords;
};

struct MwGeometry
{
    uint32_t m_extraFlags = 0; // property bits and the vertex format option (0x1)
    uint32_t m_modelSignature = 0x11111111;
    uint32_t m_visSignature = 0x22222222;
    uint32_t m_classFlags = 0;
    float m_reduce1 = 0, m_reduce2 = 0;
    std::vector<std::array<uint8_t, 28>> m_lights;
    // With a material option other than 0 each layer carries its blit byte.
    uint32_t m_materialOption = 0;
    std::vector<MwLayeredMaterial> m_layeredMaterials;
    std::vector<MwGeoset> m_geosets;
    std::vector<MwCollisionLayer> m_collisionLayers;
    std::vector<MwCollisionLayer> m_secondLayers;
    std::vector<MwCloth> m_cloths;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> m_visLists;
    std::vector<MwLightning> m_lightnings;
    std::vector<std::array<uint8_t, 16>> m_streakSystems;
    std::vector<std::array<uint8_t, 84>> m_streakEmitters;
    std::vector<MwCloud> m_clouds;
    std::vector<MwBinaryMaterial> m_binaryMaterials;
};

// ---- skeleton --------------------------------------------------------------

struct MwGeoAnim
{
    float m_pivot[3] = {0, 0, 0};
    uint32_t m_flags = 0;
    std::vector<uint32_t> m_transTimes;
    std::vector<float> m_translations; // 3 per key
    std::vector<uint32_t> m_rotTimes;
    std::vector<std::array<uint16_t, 3>> m_rotations; // angle words
    std::vector<uint32_t> m_scaleTimes;
    std::vector<float> m_scales; // 3 per key
};

struct MwSequence
{
    uint32_t m_id = 0;
    int32_t m_start = 0, m_end = 0;
    uint8_t m_first = 0, m_last = 0;
    float m_a = 0;
    int32_t m_b = 0;
};

struct MwSoundEvent
{
    int32_t m_time = 0;
    uint32_t m_sequence = 0;
    uint16_t m_variant = 0;
    uint8_t m_path = 0;
    float m_value = 1.0f;
    int16_t m_pos[3] = {0, 0, 0};
};

struct MwVisTrack
{
    uint32_t m_channel = 0;
    uint32_t m_initial = 1;
    std::vector<uint32_t> m_times;
};

struct MwTrack
{
    uint32_t m_hash = 0;
    std::vector<int32_t> m_times;
    std::vector<uint8_t> m_values; // value bytes per key x keys
};

struct MwDeformer
{
    uint32_t m_word = 0;
    uint32_t m_key = 0;
    uint32_t m_variant = 0;
    std::vector<uint32_t> m_geoAnims; // numbered from 1
};

struct MwEventKey
{
    int32_t m_time = 0;
    uint8_t m_kind = 0; // 0: attach a model
    uint8_t m_name = 0; // index into the event model names
};

struct MwTexAnim
{
    float m_base[3] = {0, 0, 0};
    uint32_t m_flags = 0; // 0x8000000 clock-driven, 0x20000000 projective
    uint32_t m_hash = 0;
    std::vector<uint32_t> m_transTimes;
    std::vector<float> m_translations; // 3 per key
    std::vector<uint32_t> m_scaleTimes;
    std::vector<float> m_scales; // 3 per key
};

struct MwSkeleton
{
    uint32_t m_extraFlags = 0;
    uint32_t m_modelSignature = 0x11111111;
    uint32_t m_visSignature = 0x22222222;
    uint32_t m_classFlags = 0;
    float m_impostorDistance = 0;
    uint32_t m_value = 0;
    float m_factor = 1.0f;
    std::vector<std::array<float, 4>> m_cylinders; // slot (as bits), radius, height, value
    std::vector<std::array<uint8_t, 24>> m_actionPoints;
    std::vector<MwGeoAnim> m_geoAnims;
    uint32_t m_lastPop = 0;
    std::vector<std::pair<int32_t, uint8_t>> m_seqTimes;
    std::vector<MwSequence> m_sequences;
    std::vector<MwSoundEvent> m_soundEvents;
    bool m_wideSoundEvents = false; // the 21-byte form
    std::vector<std::array<uint32_t, 3>> m_soundKeys;
    std::vector<MwTrack> m_colourTracks; // 4-byte values
    std::vector<MwVisTrack> m_visTracks;
    // In ascending (key, variant) order.
    std::vector<MwDeformer> m_deformers;
    std::vector<MwEventKey> m_eventKeys; // sorted by time
    std::vector<MwTexAnim> m_texAnims;
    std::vector<MwTrack> m_scaleTracks; // cloud scale tracks, 4-byte values
    // Tracks of animated material constants: floats, bytes, four floats.
    std::vector<MwTrack> m_floatTracks, m_byteTracks, m_vectorTracks;
};

// ---- files -------------------------------------------------------------------

struct MwFile
{
    unsigned m_type = 2;
    bool m_hasGeometry = false, m_hasSkeleton = false;
    MwGeometry m_geometry;
    MwSkeleton m_skeleton;
    std::vector<std::array<uint8_t, 16>> m_collision;
    std::vector<std::pair<uint32_t, std::vector<std::array<float, 4>>>> m_planes;
    std::vector<std::u16string> m_textures, m_sounds, m_materials, m_eventModels, m_animFiles;
    MwBytes m_uiImage, m_uiImage2; // type 5
    // Chunks written as given (replacing a built one of the same id).
    std::vector<std::pair<uint32_t, MwBytes>> m_rawChunks;
};

MwBytes MwBuildGeometry(const MwGeometry& geometry);
MwBytes MwBuildSkeleton(const MwSkeleton& skeleton);
MwBytes MwBuildCloth(const MwCloth& cloth);
// The stored chunk file.
MwBytes MwBuildFile(const MwFile& file);

// ---- procedural meshes ---------------------------------------------------

// A flat grid of n x n quads in the z = 0 plane, with texture coordinates.
MwGeoset MwMakeGrid(unsigned n, float size);
// A cube of 8 shared corners or 24 vertices split at its faces.
MwGeoset MwMakeCube(bool split);
// Puts all of the geoset's vertices in one blend group of one transform,
// the given one (the grid and the cube come without any, which the loader
// refuses).
void MwBindToTransform(MwGeoset* geoset, uint8_t transform);
// A small character-sized model: a skeleton with geo-anims, sequences and
// sound events, and a geometry of several geosets.
MwFile MwMakeCharacter(unsigned geosets, unsigned gridSize, unsigned keys);
// A two-bone arm for animation tests: an upper arm turning about z and a
// forearm (pivot at x = 10) bending, an action point at the hand, sequences
// 0x10 (0..1 s, looping from 0.3 s), 0x20 (1..2 s), 0x30 (2..2.5 s, a loop
// long enough for seam smoothing) and 0x40 (three variants); a deformer on
// the forearm for 0x20, model events at 0.5 and 0.8 s of 0x10 and one at
// 0x7fffffff, sound events at 0.1 s of 0x10, two visibility tracks and a
// texture animation.
MwFile MwMakeArm();
// Takes every key off the skeleton's geo-anims: the bones keep their rest
// pose (a track of one key is not a valid animation).
void MwMakeStill(MwSkeleton* skeleton);
// One sequence of MwSetSequences: its code, its length and its triggers
// {seconds from the sequence's start, key byte}.
struct MwSequenceDesc
{
    uint32_t m_code = 0;
    float m_seconds = 1.0f;
    std::vector<std::pair<float, uint8_t>> m_triggers;
};
// Replaces the skeleton's sequences (and the sound events that named the
// old ones) with the given ones, ordered by code as models store them (equal
// codes keep their order) and laid out back to back on the model's clock.
// At most 255 triggers in all.
void MwSetSequences(MwSkeleton* skeleton, const std::vector<MwSequenceDesc>& sequences);
// Adds an action point with a key at a point of a bone's frame.
void MwAddActionPoint(MwSkeleton* skeleton, uint32_t key, const float at[3], uint32_t bone);
// A placed block for scenery tests: the character's skeleton, standing
// still, with one cube geoset of half size `halfSize` about the origin on
// transform 0, one plain material, and bounding cylinder 0 of that radius
// with top height `top`.
MwFile MwMakeBlock(float halfSize, float top);

// ---- material effect files -------------------------------------------------

// A layer an effect adds: texture kind 0 a colour, 1 a texture, 2 none.
struct MwEffectLayer
{
    uint32_t m_op = 0;
    uint32_t m_texKind = 2;
    uint32_t m_texIndex = 0;
    uint32_t m_flags = 0;
    int32_t m_coords = 0;
};

// A constant of a binary effect record: kind 3 a fixed value (index into
// the value list), 4 an animated constant of the model.
struct MwEffectConstant
{
    uint32_t m_name = 0;
    uint32_t m_kind = 3;
    uint32_t m_value = 0;
};

// The replacement of one binary material (id form: file id, 0 none; path
// form: the path, empty none), its textures {kind, index} and constants.
struct MwEffectBinary
{
    uint32_t m_replacementId = 0;
    std::u16string m_replacementPath;
    std::vector<std::pair<uint32_t, uint32_t>> m_textures;
    std::vector<MwEffectConstant> m_constants;
};

struct MwEffectKey
{
    uint32_t m_key = 0;
    uint32_t m_flags = 0;
    std::vector<MwEffectLayer> m_layers;
    std::vector<MwEffectBinary> m_binary; // one per material name
};

// A "TMET" effect file; keys and names must be given in ascending order.
struct MwEffectFile
{
    bool m_ids = true;
    std::vector<uint32_t> m_nameIds;
    std::vector<std::u16string> m_namePaths;
    std::vector<uint32_t> m_textureIds;
    std::vector<std::u16string> m_texturePaths;
    std::vector<uint32_t> m_colours;
    std::vector<std::string> m_constNames;
    std::vector<std::array<float, 4>> m_constValues;
    std::vector<MwEffectKey> m_keys;
};

MwBytes MwBuildEffectFile(const MwEffectFile& file);
