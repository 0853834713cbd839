// Run-length coding of the terrain's shadow masks: each row is a sequence of
// run bytes alternating clear and set runs, starting with clear bits. 1..254
// ends a run of that length, 255 adds 254 bits to the current run, 0 is an
// empty run (a row that starts with a set bit).
#pragma once

#include <cstdint>

// A chunk's shadow mask: 272 rows of 272 bits, 34 bytes per row.
const unsigned TRN_SHADOW_BITS = 272;
const unsigned TRN_SHADOW_ROW_BYTES = 34;
const unsigned TRN_SHADOW_MASK_BYTES = TRN_SHADOW_BITS * TRN_SHADOW_ROW_BYTES;
const unsigned TRN_SHADOW_QUAD_BYTES = 128;

// Codes `rows` rows of `bits` bits (`rowBytes` apart) into [out, limit);
// bytes beyond the limit are dropped. Returns the bytes written.
unsigned TrnShadowEncode(const uint8_t* grid, unsigned rows, unsigned bits, unsigned rowBytes,
                         uint8_t* out, uint8_t* limit);
// Decodes `count` run bytes into the grid; false when a row's runs do not add
// up to exactly `bits` or the run bytes end early.
bool TrnShadowDecode(const uint8_t* runs, unsigned count, uint8_t* grid, unsigned bits,
                     unsigned rowBytes, unsigned rows);
