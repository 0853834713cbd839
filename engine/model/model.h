// The model module's global switches and its start-up and shut-down
// services: culling and detail overrides, the cache of unused model data,
// the release of everything unused at shut-down, and the expansion of
// downloaded model files.
#pragma once

#include <cstdint>

// Global overrides counted up and down (delta +1 or -1); active while the
// count is above 0.
void ModelSetNoCull(int delta);
void ModelForceHighDetail(int delta);
bool ModelIsNoCull();
bool ModelIsHighDetailForced();

// Keeps the data of models whose last instance is released, for reuse.
void ModelSetKeepUnused(bool on);
bool ModelGetKeepUnused();

// Releases unused model data and model textures (shut-down).
void ModelShutdown();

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
