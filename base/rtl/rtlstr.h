// The runtime's string library: zero-terminated wide (UTF-16, char16_t) and
// narrow (8-bit) strings handled through bounded operations, formatted
// printing, tokenising, hashing, UTF-8 conversion and character classes.
//
// Conventions of every function here:
// - A "chars" argument is the size of a destination in characters including
//   its terminator (wide: 16-bit units; narrow: bytes). Bounded operations
//   never write past it; they cut the text and terminate it.
// - A "count" argument of a comparison, search or hash bounds the number of
//   characters looked at; STR_UNBOUNDED ((unsigned)-1) means no bound.
// - Wide characters compare as unsigned 16-bit values; narrow characters are
//   signed (bytes 0x80-0xFF compare and hash as negative values).
// - Case-insensitive operations fold only A-Z; no other character is folded.
// - Surrogate pairs are not interpreted (every code unit is one character),
//   except by the UTF-8 conversions.
// - The narrow form of an operation carries the same name with an A at the end.
#pragma once

#include <cstdarg>
#include <cstdint>

const unsigned STR_UNBOUNDED = 0xFFFFFFFFu;

template <class T>
class TArray; // base/rtl/array.h

// Length and size.
unsigned StrLen(const char16_t* s);
unsigned StrLenA(const char* s);
unsigned StrBytes(const char16_t* s); // 2 * length + 2
unsigned StrBytesA(const char* s);    // length + 1
// Bytes StrToUtf8 needs for the first `count` units (stopping at the
// terminator), terminator included.
unsigned StrUtf8Bytes(const char16_t* s, unsigned count = STR_UNBOUNDED);

// Comparison: 1 when a is greater, -1 when smaller, 0 when equal within count.
int StrCmp(const char16_t* a, const char16_t* b, unsigned count = STR_UNBOUNDED);
int StrCmpA(const char* a, const char* b, unsigned count = STR_UNBOUNDED);
int StrCmpI(const char16_t* a, const char16_t* b, unsigned count = STR_UNBOUNDED);
int StrCmpIA(const char* a, const char* b, unsigned count = STR_UNBOUNDED);

// Copy and concatenation.
void StrCopy(char16_t* dst, const char16_t* src, unsigned chars);
void StrCopyA(char* dst, const char* src, unsigned chars);
unsigned StrCopyLen(char16_t* dst, const char16_t* src, unsigned chars); // characters copied
// Copies folding A-Z to lower case; returns the terminator written (dst when
// chars is 0 and nothing was written).
char16_t* StrCopyLower(char16_t* dst, const char16_t* src, unsigned chars);
void StrCat(char16_t* dst, const char16_t* src, unsigned chars);
void StrCatA(char* dst, const char* src, unsigned chars);
char16_t* StrDup(const char16_t* s); // tracked allocation; the caller frees it (MEM_FREE)
char* StrDupA(const char* s);
void StrLower(char16_t* s, unsigned chars);

// Search. StrChr finds the terminator when asked for 0; StrRChr never does.
const char16_t* StrChr(const char16_t* s, char16_t ch, unsigned count = STR_UNBOUNDED);
const char* StrChrA(const char* s, char ch, unsigned count = STR_UNBOUNDED);
const char16_t* StrRChr(const char16_t* s, char16_t ch);
const char* StrRChrA(const char* s, char ch);
const char16_t* StrStr(const char16_t* s, const char16_t* sub);
const char* StrStrA(const char* s, const char* sub);
const char16_t* StrStrI(const char16_t* s, const char16_t* sub);
const char* StrStrIA(const char* s, const char* sub);

inline char16_t* StrChr(char16_t* s, char16_t ch, unsigned count = STR_UNBOUNDED)
{
    return const_cast<char16_t*>(StrChr(static_cast<const char16_t*>(s), ch, count));
}
inline char* StrChrA(char* s, char ch, unsigned count = STR_UNBOUNDED)
{
    return const_cast<char*>(StrChrA(static_cast<const char*>(s), ch, count));
}
inline char16_t* StrRChr(char16_t* s, char16_t ch)
{
    return const_cast<char16_t*>(StrRChr(static_cast<const char16_t*>(s), ch));
}
inline char* StrRChrA(char* s, char ch)
{
    return const_cast<char*>(StrRChrA(static_cast<const char*>(s), ch));
}
inline char16_t* StrStr(char16_t* s, const char16_t* sub)
{
    return const_cast<char16_t*>(StrStr(static_cast<const char16_t*>(s), sub));
}
inline char16_t* StrStrI(char16_t* s, const char16_t* sub)
{
    return const_cast<char16_t*>(StrStrI(static_cast<const char16_t*>(s), sub));
}

// Packed lists of terminated strings laid one after another: returns the
// string at *cursor and moves the cursor past its terminator; null when no
// terminator lies before `end`.
const char16_t* StrListNext(const char16_t** cursor, const char16_t* end);
const char* StrListNextA(const char** cursor, const char* end);

// Text to number, with the C library's rules for 32-bit long values: leading
// white space, an optional sign, base 0 reads a 0x prefix as hexadecimal and
// another leading 0 as octal. Out-of-range values clamp; endOut (may be null)
// receives the first character not used (the text itself when no digits).
int32_t StrToInt(const char16_t* text, const char16_t** endOut, int base);
int32_t StrToIntA(const char* text, const char** endOut, int base);
uint32_t StrToUnsigned(const char16_t* text, const char16_t** endOut, int base);
uint32_t StrToUnsignedA(const char* text, const char** endOut, int base);
// The nearest single-precision value of the number at the head of the text.
float StrToFloat(const char16_t* text, const char16_t** endOut);

char StrHexDigit(unsigned v); // "0123456789ABCDEF"[v & 15]
// A-Z, U+00C0-U+00D6 and U+00D9-U+00DD to lower case; all else unchanged.
char16_t StrCharToLower(char16_t ch);

// UTF-8: a surrogate pair is encoded as one 4-byte sequence, a lone
// surrogate as U+FFFD, any other unit as 1, 2 or 3 bytes. Stops before a
// character that would leave no room for the terminator; terminates when
// dstBytes > 0; returns the bytes written without the terminator.
unsigned StrToUtf8(char* dst, const char16_t* src, unsigned dstBytes);
// Decodes into at most dstChars - 1 units and terminates (dstChars > 0); a
// 4-byte sequence becomes a surrogate pair (U+FFFD when out of range), 3-byte
// encodings of single surrogates read as before; a sequence cut short by the
// terminator ends the decoding. Returns the units written.
unsigned StrFromUtf8(char16_t* dst, const char* src, unsigned dstChars);

// Formatted printing with the runtime's own printf engine. The format
// language is C's printf with these rules for strings and characters: in a
// wide format %s / %c take a wide string / character and %S / %C a narrow
// one; in a narrow format the reverse. An h modifier always means narrow, l
// or w always wide. Narrow text crossing into wide text (and back) is UTF-8.
// A null string prints "(null)"; %n is not supported (it writes nothing).
//
// The compiler checks the narrow functions' arguments against their format
// as the C library's printf: a narrow format whose conversions mean the same
// there (%s narrow, %d, %u, %x, %p, ...). Wide text goes through a wide
// format (%s) or is converted first, since the C library's %S and %ls take
// 32-bit wchar_t text. The wide functions are not checked.
#define STR_NARROW_FORMAT(formatArg, firstArg) __attribute__((format(printf, formatArg, firstArg)))
//
// StrPrintf: chars 0 returns 0 and writes nothing; text that fits returns its
// length; longer text is cut, terminated in the last character and chars - 1
// is returned.
int StrPrintf(char16_t* buf, unsigned chars, const char16_t* format, ...);
int StrPrintfA(char* buf, unsigned chars, const char* format, ...) STR_NARROW_FORMAT(3, 4);
int StrPrintfV(char16_t* buf, unsigned chars, const char16_t* format, va_list args);
int StrPrintfVA(char* buf, unsigned chars, const char* format, va_list args)
    STR_NARROW_FORMAT(3, 0);
// The bounded engine underneath: writes at most `count` characters; returns
// the length when it fits (terminated when shorter than count), else -1.
int StrVsnprintf(char16_t* buf, unsigned count, const char16_t* format, va_list args);
int StrVsnprintfA(char* buf, unsigned count, const char* format, va_list args)
    STR_NARROW_FORMAT(3, 0);
// The full length the text would have, whatever the size of the buffer;
// writes at most chars - 1 characters and terminates when chars > 0.
unsigned StrFormatV(char16_t* buf, unsigned chars, const char16_t* format, va_list args);
unsigned StrFormatVA(char* buf, unsigned chars, const char* format, va_list args)
    STR_NARROW_FORMAT(3, 0);

// Printing appended to a growable character array (base/rtl/array.h) that
// holds a string with its terminator counted: the terminator at its end is
// replaced by the printed text and a new one. Returns the characters printed,
// or -1 when the array would grow past 1 GiB; the string is then left as it
// was.
int StrBufPrintf(TArray<char16_t>* dest, const char16_t* format, ...);
int StrBufPrintfA(TArray<char>* dest, const char* format, ...) STR_NARROW_FORMAT(2, 3);
int StrBufPrintfV(TArray<char16_t>* dest, const char16_t* format, va_list args);
int StrBufPrintfVA(TArray<char>* dest, const char* format, va_list args) STR_NARROW_FORMAT(2, 0);

// Tokenising: takes the next token from *cursor into dst (at most
// dstChars - 1 characters kept, the rest passed over), advances *cursor and
// returns true when a token was found. Leading delimiters are skipped; when
// the double quote is a delimiter, a token that begins with it runs to the
// closing quote whatever it holds (so "" is an empty token). A null dst with
// dstChars 0 only skips the token.
bool StrTokenize(const char16_t** cursor, char16_t* dst, unsigned dstChars,
                 const char16_t* delimiters);
// The same into an empty growable array, which receives the whole token and
// its terminator (an empty string when no token was found).
bool StrTokenizeToArray(const char16_t** cursor, TArray<char16_t>* destArray,
                        const char16_t* delimiters);

// The 32-bit string hash of hash tables and token tables. StrHashI folds
// a-z to A-Z first. Equal for wide and narrow ASCII text; the narrow form
// sign-extends bytes 0x80-0xFF.
uint32_t StrHash(const char16_t* s, unsigned count = STR_UNBOUNDED);
uint32_t StrHashA(const char* s, unsigned count = STR_UNBOUNDED);
uint32_t StrHashI(const char16_t* s, unsigned count = STR_UNBOUNDED);

// Character classes.
constexpr char16_t CharToLowerAscii(char16_t ch)
{
    return (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch;
}
constexpr char16_t CharToUpperAscii(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
}
constexpr char CharToLowerAscii(char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch;
}
constexpr char CharToUpperAscii(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
}
// Latin (with Latin-1 and Extended-A), Greek, Cyrillic, Hangul, Bopomofo,
// kana, CJK ideographs and full-width Latin letters.
bool CharIsLetter(char16_t ch);
// Index 0-16 of the script range holding ch, or -1.
int CharScriptOf(char16_t ch);
