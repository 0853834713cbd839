// Coded strings: zero-terminated arrays of 16-bit words that name a string of
// the text archive by its string id and carry the values to put into it
// (numbers, literal text and further coded strings). They are ordinary wide
// strings (UTF-16 units taken as words).
//
// A number (string id, numeric parameter) is written in base 32,512, most
// significant digit first; each digit d is the word d + 256, every word but
// the last with bit 15 set. A segment is a string id, its parameters (a kind
// word 256 + kind, then the kind's content) and one of the words 0 to 3.
#pragma once

#include "base/rtl/array.h"

#include <cstdarg>
#include <cstdint>

const char16_t TERM_FINAL = 0;        // ends the whole coded string
const char16_t TERM_INTERMEDIATE = 1; // ends a literal run, literal text or nested string
const char16_t CONCAT_CODED = 2;      // another segment follows
const char16_t CONCAT_LITERAL = 3;    // a literal run follows
const char16_t STRING_CHAR_FIRST = 10;
const char16_t WORD_VALUE_BASE = 256;
const char16_t WORD_BIT_MORE = 0x8000;
const uint32_t TEXT_NUMBER_RADIX = 32512;

// The string ids the text archive holds; an id of this value names no text.
const uint32_t TEXT_STRING_COUNT = 100298;
const uint32_t TEXT_STRING_NONE = TEXT_STRING_COUNT;

// Parameter kinds of the encoders' (kind, value) lists, ended by kind 0.
enum ETextParam : unsigned
{
    TEXT_PARAM_END = 0,
    TEXT_PARAM_NUMBER_1 = 1, // 1 to 6: a number (uint32_t)
    TEXT_PARAM_NUMBER_2,
    TEXT_PARAM_NUMBER_3,
    TEXT_PARAM_NUMBER_4,
    TEXT_PARAM_NUMBER_5,
    TEXT_PARAM_NUMBER_6,
    TEXT_PARAM_LITERAL_1 = 7, // 7 to 9: zero-terminated wide text (const char16_t*)
    TEXT_PARAM_LITERAL_2,
    TEXT_PARAM_LITERAL_3,
    TEXT_PARAM_CODED_1 = 10, // 10 to 12: a valid coded string (const char16_t*)
    TEXT_PARAM_CODED_2,
    TEXT_PARAM_CODED_3,
    TEXT_PARAM_RESOLVE_1 = 13, // 13 to 15: a number resolved before display
    TEXT_PARAM_RESOLVE_2,
    TEXT_PARAM_RESOLVE_3,
};
const unsigned TEXT_PARAM_KINDS = 15;

// A caller-owned coded-string buffer; its count includes the final word.
typedef TArray<char16_t> CTextBuffer;

// Encoders. The forms without a buffer write into a buffer of the calling
// thread's text context, valid until the next TextBufferRecycle. A string id
// marked protected (TextSetEncryptedStrings) is encoded as id 0 with a
// warning. Every result is validated strictly (fatal when broken).
const char16_t* TextEncode(uint32_t stringId, ...);
const char16_t* TextEncodeV(uint32_t stringId, va_list params);
const char16_t* TextEncodeId(uint32_t stringId);
const char16_t* TextEncodeToBuffer(CTextBuffer* buffer, uint32_t stringId, ...);
const char16_t* TextEncodeIdToBuffer(CTextBuffer* buffer, uint32_t stringId);
// Appends a segment to a buffer holding nothing or a valid coded string.
const char16_t* TextBufferAppend(CTextBuffer* buffer, uint32_t stringId, ...);
const char16_t* TextBufferAppendId(CTextBuffer* buffer, uint32_t stringId);
// A copy of `existing` followed by a new segment; an empty existing string
// (first word 0) gives the new segment alone.
const char16_t* TextEncodeAppend(const char16_t* existing, uint32_t stringId, ...);
const char16_t* TextEncodeAppendId(const char16_t* existing, uint32_t stringId);

// True when the text is a well-formed coded string that begins with a string
// id. The text must not be null.
bool TextValidateCoded(const char16_t* text);

class CParser
{
  public:
    // Checks the words [begin, term) (term one past the final word). Returns
    // term on success; on failure null, or a fatal assertion when strict.
    static const char16_t* Validate(const char16_t* begin, const char16_t* term, bool strict);
};

// Declares which string ids are protected: one bit per id (bit id & 31 of word
// id / 32). A later call must give the same count.
void TextSetEncryptedStrings(uint32_t count, const uint32_t* bits);

// Buffers handed out since the last call become free for reuse.
void TextBufferRecycle();
