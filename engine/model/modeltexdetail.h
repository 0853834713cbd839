// Model texture detail: the level the model textures are built at, and a
// counted override that builds them at full detail.
#pragma once

// Sets the level (0 or 1); a change flushes the model texture cache.
void ModelSetTextureDetail(unsigned level);
unsigned ModelGetTextureDetail();
// Counts the full-detail override up (+1) or down (-1).
void ModelForceTextureDetail(int delta);
// Whether the override is counted above zero.
bool ModelIsTextureDetailForced();
