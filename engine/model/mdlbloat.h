// Rebuilding a stored model file into its runtime form: every stored chunk
// is expanded into its runtime chunk, the sequences of the animation files
// the model lists are merged into its skeleton, and the results are written
// back under the same file id as stream 2 (runtime model) and stream 11
// (collision data), plus streams 1 and 12 (copies of the two interface
// images) for stored files of chunk file type 5.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/riff.h"

#include <cstdint>

// Chunk ids of the stored form (stream 0).
const uint32_t MDL_CHUNK_GEOMETRY_STORED = 3000;
const uint32_t MDL_CHUNK_SKELETON_STORED = 3001;
const uint32_t MDL_CHUNK_COLLISION_STORED = 3002;
const uint32_t MDL_CHUNK_TEXTURES_STORED = 3003;
const uint32_t MDL_CHUNK_SOUNDS_STORED = 3004;
const uint32_t MDL_CHUNK_ANIM_FILES = 3005;
const uint32_t MDL_CHUNK_EXTRA_STORED = 3006;
const uint32_t MDL_CHUNK_PLANES_STORED = 3007;
const uint32_t MDL_CHUNK_MATERIALS_STORED = 3008;
const uint32_t MDL_CHUNK_EVENT_MODELS_STORED = 3009;
// Chunk ids of the runtime form (stream 2), the collision form (stream 11)
// and the interface images of type-5 stored files.
const uint32_t MDL_CHUNK_GEOMETRY = 4000;
const uint32_t MDL_CHUNK_SKELETON = 4001;
const uint32_t MDL_CHUNK_UI_IMAGE = 4003;
const uint32_t MDL_CHUNK_COLLISION = 4004;
const uint32_t MDL_CHUNK_TEXTURES = 4005;
const uint32_t MDL_CHUNK_SOUNDS = 4006;
const uint32_t MDL_CHUNK_CYLINDERS = 4007;
const uint32_t MDL_CHUNK_LINEAGE = 4008;
const uint32_t MDL_CHUNK_EXTRA = 4009;
const uint32_t MDL_CHUNK_UI_IMAGE2 = 4010;
const uint32_t MDL_CHUNK_PLANES = 4011;
const uint32_t MDL_CHUNK_CLASS_FLAGS = 4012;
const uint32_t MDL_CHUNK_MATERIALS = 4013;
const uint32_t MDL_CHUNK_EVENT_MODELS = 4014;

// Streams of a model file id.
const unsigned MDL_STREAM_STORED = 0;
const unsigned MDL_STREAM_UI_IMAGE = 1;
const unsigned MDL_STREAM_RUNTIME = 2;
const unsigned MDL_STREAM_COLLISION = 11;
const unsigned MDL_STREAM_UI_IMAGE2 = 12;

// The format version of the geometry and skeleton chunks.
const uint32_t MDL_FORMAT_VERSION = 38;
// Sequence id of sound events that belong to no sequence, and the sequence
// index they get.
const uint32_t MDL_SEQUENCE_NONE = 0xD3BDF2C9;
const uint32_t MDL_SOUND_NO_SEQUENCE = 0x10000;
// Animation files are merged at most this deep (a list naming itself again,
// directly or through others, is cut there too).
const unsigned MDL_ANIM_MAX_DEPTH = 8;
// A model's skeleton takes at most this many animation sources besides its own.
const unsigned MDL_ANIM_MAX_SOURCES = 255;

struct MdlBloatState;

// Rebuilds streams 2 and 11 (and 1 and 12 for type 5) of a file id from its
// stored bytes; false only when a chunk conversion failed. With a state
// pointer, a type-5 file takes two calls with the same state: the first
// writes streams 2 and 11, the second streams 1 and 12 and clears the state.
bool MdlBloatFile(uint32_t fileId, uint32_t bytes, const void* data, void** state);

// The chunk conversions of an opened stored file into a runtime and a
// collision chunk file. `modelName` is the file-id name or the path of the
// model (animation files named by path are accepted only for a path). A
// geometry the loader's checks would refuse fails its conversion.
bool MdlBloatChunks(const char16_t* modelName, HRiff stored, HRiff runtime, HRiff collision);

// Copies chunk 4003 to stream 1 and 4010 to stream 12; false without 4003.
bool MdlCopyUiImages(uint32_t fileId, HRiff stored);
// Opens the stored file of an id and copies its interface images.
bool IMdlDecompUnpackUiImpostor(uint32_t fileId);
