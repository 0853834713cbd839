// Class bytes of the CJK unified ideographs U+4E00 to U+9FA5, read by the
// name and chat-text rules. Each class byte has exactly one of bits 6 and 7
// set and any of bits 0 to 4 (bit 5 is never set); the rules give the bits
// their meaning.
#pragma once

#include <cstdint>

const char16_t CHAR_CJK_FIRST = 0x4E00;
const char16_t CHAR_CJK_LAST = 0x9FA5;
const unsigned CHAR_CJK_COUNT = CHAR_CJK_LAST - CHAR_CJK_FIRST + 1; // 20,902

// The class that the program carries for every ideograph while no
// classification of its own is installed: bit 6 and bits 0 to 4, so every
// ideograph counts as usable in every language.
const uint8_t CHAR_CJK_CLASS_NEUTRAL = 0x5F;

// The class byte of a CJK unified ideograph; 0 for any other character.
uint8_t CharCjkClass(char16_t ch);
