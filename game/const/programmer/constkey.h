// Names of the input keys (codes 0..116) and of the key commands (codes
// 128..297), and the default binding of every input key.
#pragma once

#include "game/const/const.h"

const unsigned CONST_INPUT_KEYS = 117;
const unsigned CONST_KEY_UNBOUND = 116;
const unsigned CONST_KEY_FIRST = 128;
const unsigned CONST_KEY_TERM = 298;

struct ConstKeyInfo
{
    uint32_t shortName;
    uint32_t longName;
};

// The character a key position produces (0 for none); the names ask for the
// United States English layout.
typedef char16_t (*ConstKeyLookupProc)(unsigned key);
// Replaces the look-up (null restores the built-in United States English
// layout); the platform layer's input translation can answer it.
void ConstKeySetLookup(ConstKeyLookupProc proc);
char16_t ConstKeyLookupUsEnglish(unsigned key);

// Coded strings in the calling thread's text buffer.
const char16_t* ConstKeyGetLongName(unsigned key);
const char16_t* ConstKeyGetName(unsigned key);
// The description of a key command (128..297) the key binding page shows.
const char16_t* ConstKeyGetInfo(unsigned key);
// CONST_INPUT_KEYS codes: the command (or key) each input key performs.
const int32_t* ConstKeyGetDefaultBindings();
