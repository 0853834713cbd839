// The animation data of a skeleton file object as the pose pass reads it:
// geo-anims (bones) with their keyed tracks, visibility tracks, deformer
// records, texture animations and model-event keys, and the per-instance
// records of playback (blend state, deformer entries, sound records).
// Everything a track points at lives in the skeleton's own arrays.
#pragma once

#include "base/rtl/handle.h"
#include "engine/sound/sndapi.h"

#include <array>
#include <cstdint>
#include <vector>

// A keyed track: `m_count` strictly increasing key times and their values
// (`components` floats each; 3 for vectors, 4 for quaternions x, y, z, w).
// A track has no keys or at least two.
struct MdlKeyTrack
{
    uint32_t m_count = 0;
    const int32_t* m_times = nullptr;
    const float* m_values = nullptr;
};

// Geo-anim flag bits.
const uint32_t MDL_GEOANIM_POP_MASK = 0xFF;
const unsigned MDL_GEOANIM_POINTS_SHIFT = 8;
const uint32_t MDL_GEOANIM_POINTS_MASK = 0x1F;
const uint32_t MDL_GEOANIM_LIGHT = 0x4000000;
const uint32_t MDL_GEOANIM_NO_SLOT = 0x10000000;
const uint32_t MDL_GEOANIM_BILLBOARD = 0x40000000;
const uint32_t MDL_GEOANIM_BILLBOARD_UPRIGHT = 0x80000000;

struct MdlGeoAnim
{
    float m_pivot[3];
    uint32_t m_flags;
    MdlKeyTrack m_translation;
    MdlKeyTrack m_rotation;
    MdlKeyTrack m_scale;
};

// Texture animation flag bits.
const uint32_t MDL_TEXANIM_CLOCK = 0x8000000;
const uint32_t MDL_TEXANIM_PROJECTIVE = 0x20000000;

struct MdlTexAnim
{
    float m_base[3];
    uint32_t m_flags;
    uint32_t m_hash;
    MdlKeyTrack m_translation;
    MdlKeyTrack m_scale;
};

struct MdlVisTrack
{
    uint32_t m_channel;
    uint32_t m_initial;
    MdlKeyTrack m_keys; // times only
};

// A deformer record: the geo-anims (numbered from 1) that the deformer of
// (sequence key, variant) moves.
struct MdlDeformerRecord
{
    uint32_t m_word;
    uint32_t m_key;
    uint32_t m_variant;
    uint32_t m_count;
    const uint32_t* m_geoAnims;
};

// Model-event key kinds.
const uint32_t MDL_EVENT_KIND_MODEL = 0;
// The time of an event key that attaches its model for good at build time.
const int32_t MDL_EVENT_TIME_PERMANENT = 0x7fffffff;

struct MdlSkelAnim
{
    uint32_t m_lastPop = 0;
    std::vector<MdlGeoAnim> m_geoAnims;
    std::vector<MdlTexAnim> m_texAnims;
    std::vector<MdlVisTrack> m_visTracks;
    std::vector<MdlDeformerRecord> m_deformers;
    std::vector<int32_t> m_eventTimes;
    std::vector<std::array<uint32_t, 2>> m_eventPairs; // kind, model name index
    // Storage the tracks and records point into.
    std::vector<int32_t> m_times;
    std::vector<float> m_values;
    std::vector<uint32_t> m_numbers;
};

// Visibility action types of the geometry's action lists.
const uint32_t MDL_VIS_GEOSET = 0;
const uint32_t MDL_VIS_LIGHT = 1;
const uint32_t MDL_VIS_CLOUD = 2;
const uint32_t MDL_VIS_ACTION_POINT = 3;
const uint32_t MDL_VIS_CLOTH = 4;
const uint32_t MDL_VIS_GEOSET_ALT = 5;

// Runtime geoset flag: shown at the two higher levels of detail only.
const uint16_t MDL_GEOSET_DETAIL_ONLY = 0x1;

struct MdlGeomAnim
{
    // Runtime flags of each geoset.
    std::vector<uint16_t> m_geosetFlags;
    // Per visibility track: {type, index} pairs.
    std::vector<std::vector<std::array<uint32_t, 2>>> m_visLists;
};

// ---------------------------------------------------------------------------
// Playback state of an instance

// Slot flags.
const uint32_t MODEL_SEQ_FROM_END = 0x1;
const uint32_t MODEL_SEQ_CUT = 0x2;
const uint32_t MODEL_SEQ_ONCE = 0x4;
const uint32_t MODEL_SEQ_HOLD = 0x8;
const uint32_t MODEL_SEQ_KEEP = 0x10;

// The secondary slot's blend (model time units, except the scale).
struct MdlBlendState
{
    int32_t m_elapsed = 0;
    float m_scale = 0.0f;
    int32_t m_total = 0;
    int32_t m_rampIn = 0;
    int32_t m_rampOut = 0;
};

struct MdlSequence;

// A partial-body sequence played on one geo-anim.
struct MdlDeformerEntry
{
    uint32_t m_flags;
    int32_t m_time;
    const MdlSequence* m_sequence;
    uint32_t m_geoAnim; // from 0
    float m_weight;
};

// A sound an animation event started, at a point of the model.
struct MdlSoundRecord
{
    HSound m_sound;
    float m_position[3];
};
