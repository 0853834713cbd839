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

// A new coded string (thread buffer) with the string id and key of the given
// coded string's head and the given parameters.
const char16_t* TextEncodeFromCoded(const char16_t* codedString, ...);
// The existing string, CONCAT_CODED and the second string (thread buffer); an
// empty existing string gives the second string alone.
const char16_t* TextConcatCoded(const char16_t* existing, const char16_t* codedString);
// Appends a valid coded string to a buffer holding nothing or a valid coded
// string.
const char16_t* TextBufferAppendCoded(CTextBuffer* buffer, const char16_t* codedString);

// Turns a number of a resolvable parameter into a coded string, or null.
typedef const char16_t* (*TextResolveFunc)(uint32_t value);
// A copy of the coded string (thread buffer) in which each numeric parameter
// of a kind in [firstKind, lastKind] becomes the nested coded string the
// resolve function gives for its value (kind 10 + kind - firstKind), or an
// empty literal text (kind 7 + kind - firstKind) when it gives null. A result
// that does not validate becomes the encoding of string id 0.
const char16_t* TextResolveParams(const char16_t* codedString, unsigned firstKind,
                                  unsigned lastKind, TextResolveFunc resolve);

// Nested coded strings deeper than this are refused by the validator.
const unsigned TEXT_NESTING_MAX = 32;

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

//============================================================================
// Decoding
//============================================================================

// Languages: 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish,
// 6 and 7 Chinese, 8 Japanese, 9 Polish, 10 Russian, 17.
const unsigned LANGUAGES = 18;
const unsigned TEXT_LANGUAGE_ENGLISH = 0;
const unsigned TEXT_LANGUAGE_KOREAN = 1;
const unsigned TEXT_LANGUAGE_FRENCH = 2;
const unsigned TEXT_LANGUAGE_GERMAN = 3;
const unsigned TEXT_LANGUAGE_ITALIAN = 4;
const unsigned TEXT_LANGUAGE_SPANISH = 5;
const unsigned TEXT_LANGUAGE_CHT = 6; // traditional Chinese
const unsigned TEXT_LANGUAGE_CHS = 7; // simplified Chinese
const unsigned TEXT_LANGUAGE_JAPANESE = 8;

// Receives the display text of a decode; the text is valid during the call.
typedef void (*TextResultFunc)(void* param, const char16_t* text);
struct TextDecodeRec;

// Starts decoding a valid coded string that begins with a string id (it is
// copied). resultFunc(param, text) is called once, inside this call when
// every string is cached or its string file is present, otherwise inside a
// later TextCacheUpdate, always on this thread.
TextDecodeRec* TextDecode(const char16_t* codedString, TextResultFunc resultFunc, void* param);
// TextDecode for coded strings from outside the program (servers, content):
// a malformed one is reported (rate-limited) and answered at once with the
// empty text instead of stopping the program.
void TextDecodeChecked(const char16_t* codedString, TextResultFunc resultFunc, void* param);
// Every decode under way with this pair runs on without calling anything.
void TextDecodeCancel(TextResultFunc resultFunc, void* param);

unsigned TextGetLanguage();
// Decodes already started keep their language.
void TextSetLanguage(unsigned language);
// Non-zero when the player's character is female.
void TextSetGender(unsigned female);

// Asks the file servers for a missing string file (its result is unused).
typedef void (*TextDownloadFunc)(uint32_t fileId);
void TextSetDownloadFunc(TextDownloadFunc downloadFunc, unsigned stringsPerFile);
// The string files of a language, in string-id order (once per language,
// after TextSetDownloadFunc). Names are archive file names (file-id names).
void TextSetLanguageFiles(unsigned language, unsigned count, const char16_t* const* fileNames);
// Advances the string cache by the elapsed milliseconds: evicts old strings,
// polls the string files waited for and delivers loaded strings.
void TextCacheUpdate(uint32_t elapsedMs);

// Where the string cache reads its files. The default reads the default
// archive through the file layer; tests put in their own.
struct TextFileSource
{
    // Null when the file cannot be opened (not present yet).
    void* (*open)(const char16_t* name);
    // 0 while the content has not arrived.
    uint32_t (*getSize)(void* file);
    const void* (*readAll)(void* file, uint32_t* bytes);
    void (*release)(void* file, const void* data);
    void (*close)(void* file);
};
// Null restores the default.
void TextSetFileSource(const TextFileSource* source);

// String files: records back to back in string-id order, each a header
// {u16 size with the header, i16 character base, u8 bits per code, u8 unused}
// and size - 6 bytes of payload.
const unsigned TEXT_RECORD_HEADER_BYTES = 6;
