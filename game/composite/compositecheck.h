// Checks of what composites read from outside: tabard records from the
// guild messages and the interface image chunk (4003) of model files.
#pragma once

#include <cstdint>

struct GuildCliCape;

// Index values of a tabard record that draw nothing.
const uint32_t COMPOSITE_TABARD_NONE = 0xFFFFFFFF;

// Checks a tabard record from the server: a trim kind above 13, an emblem
// of 174 or more, a layer image of 32 or more, a pattern beyond its table or
// a colour of 256 or more is logged (rate-limited) and set to none. True
// when the record was sound.
bool CompositeTabardCheck(GuildCliCape* tabard);

// The image of an interface image chunk: a 16-byte header {1, any, 1,
// offset} whose offset word (at least 16, inside the chunk) says where the
// image begins; it runs to the chunk's end. False for a chunk that does not
// hold one.
bool CompositeUiImageFind(const void* chunk, unsigned bytes, unsigned* offset, unsigned* length);
