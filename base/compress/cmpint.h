// Shared constants of the compressed stream format.
#pragma once

#include "base/rtl/rtlcore.h"

// Method nibble.
const unsigned CMP_METHOD_PLAIN = 0;
const unsigned CMP_METHOD_DELTA = 1;

// Minimum match lengths the writer puts in the header.
const unsigned CMP_WINDOW_MIN = 3;
const unsigned CMP_DELTA_MIN = 6;

// Symbol alphabets.
const unsigned CMP_LITERALS = 256;
const unsigned CMP_LENGTH_CODES = 29;
const unsigned CMP_PLAIN_SYMBOLS = CMP_LITERALS + CMP_LENGTH_CODES;     // 285
const unsigned CMP_DELTA_SYMBOLS = CMP_LITERALS + 2 * CMP_LENGTH_CODES; // 314
const unsigned CMP_WINDOW_DIST_SYMBOLS = 32; // codes 30 and 31 never occur
const unsigned CMP_WINDOW_DIST_CODES = 30;
const unsigned CMP_DELTA_DIST_SYMBOLS = 124; // 62 magnitude codes times two signs
const unsigned CMP_MAX_SYMBOLS = CMP_DELTA_SYMBOLS;

const unsigned CMP_MAX_MATCH_EXTRA = 255; // length - minimum
const unsigned CMP_WINDOW_SIZE = 32768;
const unsigned CMP_MAX_CODE_BITS = 31;

// A block holds at most (k + 1) * 4,096 symbols for its 4-bit k.
const unsigned CMP_BLOCK_UNIT = 4096;
const unsigned CMP_BLOCK_MAX = 16 * CMP_BLOCK_UNIT;

// Length codes: length - minimum = base[j] + (extra[j] bits).
extern const uint8_t g_cmpLengthBase[CMP_LENGTH_CODES];
extern const uint8_t g_cmpLengthExtra[CMP_LENGTH_CODES];

// Distance codes c: dextra(c) = 0 below 4, else c / 2 - 1;
// dbase(c) = c below 4, else (2 + (c & 1)) << (c / 2 - 1).
inline unsigned CmpDistExtra(unsigned code)
{
    return code < 4 ? 0 : code / 2 - 1;
}

inline uint32_t CmpDistBase(unsigned code)
{
    return code < 4 ? code : (2u + (code & 1)) << (code / 2 - 1);
}
