// Bounded string operations, conversions, tokenising and hashing.
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtlcore.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Characters as the comparisons and hashes see them: wide units unsigned,
// narrow bytes signed.
inline int CharValue(char16_t ch)
{
    return int(ch);
}
inline int CharValue(char ch)
{
    // The cast fixes the sign on platforms where plain char is unsigned: byte 0xE9 becomes -23 and
    // sorts below every ASCII character.
    return int(static_cast<signed char>(ch));
}

template <class T>
unsigned Length(const T* s)
{
    ASSERT(s);
    const T* p = s;
    while (*p)
        ++p;
    return unsigned(p - s);
}

template <class T, bool FOLD>
int Compare(const T* a, const T* b, unsigned count)
{
    ASSERT(a && b);
    for (unsigned i = 0; i < count; ++i) {
        int ca = CharValue(FOLD ? CharToLowerAscii(a[i]) : a[i]);
        int cb = CharValue(FOLD ? CharToLowerAscii(b[i]) : b[i]);
        if (ca != cb)
            return ca > cb ? 1 : -1;
        // The two characters are equal here, so testing one for the terminator is enough, and
        // neither string is read past its end.
        if (!ca)
            break;
    }
    return 0;
}

// Copies at most chars - 1 characters and terminates; returns the count.
template <class T>
unsigned Copy(T* dst, const T* src, unsigned chars)
{
    if (!chars)
        return 0;
    ASSERT(dst && src);
    unsigned i = 0;
    // The bound keeps one place for the terminator: with chars 4, "hello" is cut to "hel" and 3 is
    // returned.
    for (; i + 1 < chars && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return i;
}

template <class T>
void Concat(T* dst, const T* src, unsigned chars)
{
    if (!chars)
        return;
    ASSERT(dst && src);
    unsigned end = 0;
    while (end + 1 < chars && dst[end])
        ++end;
    // The scan can stop at the last place whether or not it holds the terminator; only a non-zero
    // character there means dst is already full.
    if (dst[end] && end + 1 == chars) {
        // No terminator within the first chars - 1 characters.
        dst[chars - 1] = 0;
        return;
    }
    // end is the place of dst's terminator, which the copy overwrites. With chars 8 and "abc" in
    // dst, 5 places remain: four characters and a new terminator.
    Copy(dst + end, src, chars - end);
}

template <class T>
T* Duplicate(const T* s)
{
    ASSERT(s);
    // Widened to size_t before adding and multiplying, so that the size of a long string is not
    // computed in 32 bits.
    size_t bytes = (size_t(Length(s)) + 1) * sizeof(T);
    return static_cast<T*>(MEM_ALLOC_COPY(s, bytes));
}

template <class T>
const T* FindChar(const T* s, T ch, unsigned count)
{
    ASSERT(s);
    for (unsigned i = 0; i < count; ++i) {
        // The match is tested before the terminator; this order is what lets a search for 0
        // succeed.
        if (s[i] == ch)
            return s + i;
        if (!s[i])
            break;
    }
    return nullptr;
}

template <class T>
const T* FindLastChar(const T* s, T ch)
{
    ASSERT(s);
    const T* found = nullptr;
    for (; *s; ++s) {
        if (*s == ch)
            found = s;
    }
    return found;
}

template <class T, bool FOLD>
const T* FindSub(const T* s, const T* sub)
{
    ASSERT(s && sub);
    // An empty sub matches at the start. The code below relies on sub having a first character.
    if (!*sub)
        return s;
    const T first = FOLD ? CharToLowerAscii(*sub) : *sub;
    for (; *s; ++s) {
        if ((FOLD ? CharToLowerAscii(*s) : *s) != first)
            continue;
        // Character 0 has already matched. If s ends first, its terminator differs from sub[i] and
        // stops the loop, so s is not read past its end. Only reaching sub's own terminator counts
        // as a match.
        unsigned i = 1;
        for (; sub[i]; ++i) {
            T a = FOLD ? CharToLowerAscii(s[i]) : s[i];
            T b = FOLD ? CharToLowerAscii(sub[i]) : sub[i];
            if (a != b)
                break;
        }
        if (!sub[i])
            return s;
    }
    return nullptr;
}

template <class T>
const T* ListNext(const T** cursor, const T* end)
{
    ASSERT(cursor);
    const T* s = *cursor;
    if (!s || s >= end)
        return nullptr;
    for (const T* p = s; p < end; ++p) {
        // Two terminators in a row yield an empty string, not the end of the list. When no
        // terminator is found the cursor stays where it was, so the call can be repeated with the
        // same result.
        if (!*p) {
            *cursor = p + 1;
            return s;
        }
    }
    return nullptr;
}

// String hash over the first `count` characters.
const uint32_t s_hashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// Folds to upper case while Compare folds to lower; both change the same 26 letters, so strings
// that compare equal without case also hash equal. The arithmetic is unsigned and wraps by design.
template <class T, bool FOLD>
uint32_t Hash(const T* s, unsigned count)
{
    ASSERT(s);
    uint32_t h = 0xE2C15C9D;
    uint32_t acc = 0x2170A28A;
    uint32_t result = 0x325D1EAE;
    for (unsigned i = 0; i < count && s[i]; ++i) {
        T ch = FOLD ? CharToUpperAscii(s[i]) : s[i];
        uint32_t c = uint32_t(CharValue(ch));
        // Each step shifts older characters up by three bits, so a character has left h entirely
        // after eleven more; acc and result still carry its effect.
        h = (h << 3) ^ c;
        // The index takes its low three bits from this character alone, and its fourth from this
        // character and the previous h.
        acc += s_hashTable[h & 15];
        result ^= acc + h;
    }
    return result;
}

// Text to integer with the C library's rules, over 32-bit long values.
inline bool RtlstrIsSpace(unsigned ch)
{
    // The range from tab to carriage return also covers line feed, vertical tab and form feed. The
    // process locale plays no part.
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

inline int DigitValue(unsigned ch)
{
    if (ch >= '0' && ch <= '9')
        return int(ch - '0');
    if (ch >= 'a' && ch <= 'z')
        return int(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'Z')
        return int(ch - 'A' + 10);
    // Larger than any permitted base, so every other character, the terminator included, ends the
    // digit loop in ParseInt.
    return 99;
}

// What ParseInt read, before any clamping. Sign and magnitude stay apart because ToInt and
// ToUnsigned have different limits and treat the sign differently.
struct CParsedInt
{
    uint64_t m_magnitude; // saturated above 0xFFFFFFFF
    bool m_negative;
    bool m_valid;
};

template <class T>
CParsedInt ParseInt(const T* text, const T** endOut, int base)
{
    ASSERT(text);
    CParsedInt parsed = {0, false, false};
    const T* p = text;
    // Only base 0 and bases 2 to 36 are accepted; any other reads nothing and gives 0 with endOut
    // at the start.
    if (base < 0 || base == 1 || base > 36) {
        if (endOut)
            *endOut = text;
        return parsed;
    }
    while (RtlstrIsSpace(unsigned(*p)))
        ++p;
    if (*p == '+' || *p == '-') {
        parsed.m_negative = *p == '-';
        ++p;
    }
    // A 0x prefix counts only when a hexadecimal digit follows; otherwise the
    // 0 alone is the number.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        DigitValue(unsigned(p[2])) < 16) {
        base = 16;
        // In base 0 or 16, "0x1F" goes on at the 1 and gives 31, while "0xg" gives 0 and leaves
        // endOut at the x.
        p += 2;
    }
    // The leading 0 is not skipped: it is itself an octal digit, so that a lone "0" still counts
    // as a number.
    if (base == 0)
        base = (*p == '0') ? 8 : 10;

    const T* digits = p;
    for (int d; (d = DigitValue(unsigned(*p))) < base; ++p) {
        // Growth stops once the value passes 0xFFFFFFFF, which keeps it below 2^38 and clear of
        // 64-bit overflow. The loop still runs over the remaining digits, so endOut lands after
        // the whole number.
        if (parsed.m_magnitude <= 0xFFFFFFFFull)
            parsed.m_magnitude = parsed.m_magnitude * unsigned(base) + unsigned(d);
    }
    parsed.m_valid = p != digits;
    if (endOut)
        *endOut = parsed.m_valid ? p : text;
    if (!parsed.m_valid)
        parsed.m_negative = false;
    return parsed;
}

template <class T>
int32_t ToInt(const T* text, const T** endOut, int base)
{
    CParsedInt parsed = ParseInt(text, endOut, base);
    if (parsed.m_negative) {
        // A magnitude of exactly 0x80000000 is taken here too, because it does not fit int32_t and
        // could not be negated below.
        if (parsed.m_magnitude >= 0x80000000ull)
            return INT32_MIN;
        return -int32_t(parsed.m_magnitude);
    }
    if (parsed.m_magnitude > 0x7FFFFFFFull)
        return INT32_MAX;
    return int32_t(parsed.m_magnitude);
}

template <class T>
uint32_t ToUnsigned(const T* text, const T** endOut, int base)
{
    CParsedInt parsed = ParseInt(text, endOut, base);
    // The clamp comes before the sign is looked at, so "-4294967296" also gives 0xFFFFFFFF.
    if (parsed.m_magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    uint32_t value = uint32_t(parsed.m_magnitude);
    // A negative number wraps as in strtoul: "-1" gives 4294967295.
    return parsed.m_negative ? uint32_t(0u - value) : value;
}

locale_t CLocale()
{
    // Created on the first call, once even when threads race for it, and kept for the life of the
    // process.
    static locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_cLocale;
}

} // namespace

unsigned StrLen(const char16_t* s)
{
    return Length(s);
}

unsigned StrLenA(const char* s)
{
    return Length(s);
}

unsigned StrBytes(const char16_t* s)
{
    return 2 * Length(s) + 2;
}

unsigned StrBytesA(const char* s)
{
    return Length(s) + 1;
}

namespace {

const char32_t UTF_REPLACEMENT = 0xFFFD;

bool IsHighSurrogate(unsigned unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool IsLowSurrogate(unsigned unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

// The character at s[i] (a surrogate pair read as one, a lone surrogate as
// U+FFFD) and the units it takes, looking at no more than `count` units.
char32_t NextCodePoint(const char16_t* s, unsigned i, unsigned count, unsigned* units)
{
    const unsigned unit = s[i];
    *units = 1;
    // The bound is tested before s[i + 1] is read, so a pair split by count is treated as a lone
    // surrogate. Without a bound, a terminator after a high surrogate fails the low surrogate
    // test.
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(s[i + 1])) {
        *units = 2;
        // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
        return UTF_REPLACEMENT;
    return unit;
}

unsigned Utf8Length(char32_t ch)
{
    return ch < 0x80 ? 1 : (ch < 0x800 ? 2 : (ch < 0x10000 ? 3 : 4));
}

} // namespace

unsigned StrUtf8Bytes(const char16_t* s, unsigned count)
{
    ASSERT(s);
    // Starts at 1 for the terminator. The sizes come from the same two helpers StrToUtf8 uses, so
    // the total matches what it writes; keep the two in step.
    unsigned bytes = 1;
    unsigned units;
    for (unsigned i = 0; i < count && s[i]; i += units)
        bytes += Utf8Length(NextCodePoint(s, i, count, &units));
    return bytes;
}

int StrCmp(const char16_t* a, const char16_t* b, unsigned count)
{
    return Compare<char16_t, false>(a, b, count);
}

int StrCmpA(const char* a, const char* b, unsigned count)
{
    return Compare<char, false>(a, b, count);
}

int StrCmpI(const char16_t* a, const char16_t* b, unsigned count)
{
    return Compare<char16_t, true>(a, b, count);
}

int StrCmpIA(const char* a, const char* b, unsigned count)
{
    return Compare<char, true>(a, b, count);
}

void StrCopy(char16_t* dst, const char16_t* src, unsigned chars)
{
    Copy(dst, src, chars);
}

void StrCopyA(char* dst, const char* src, unsigned chars)
{
    Copy(dst, src, chars);
}

unsigned StrCopyLen(char16_t* dst, const char16_t* src, unsigned chars)
{
    return Copy(dst, src, chars);
}

char16_t* StrCopyLower(char16_t* dst, const char16_t* src, unsigned chars)
{
    if (!chars)
        return dst;
    ASSERT(dst && src);
    unsigned i = 0;
    for (; i + 1 < chars && src[i]; ++i)
        dst[i] = CharToLowerAscii(src[i]);
    dst[i] = 0;
    // The returned place lets a caller append without measuring the string again.
    return dst + i;
}

void StrCat(char16_t* dst, const char16_t* src, unsigned chars)
{
    Concat(dst, src, chars);
}

void StrCatA(char* dst, const char* src, unsigned chars)
{
    Concat(dst, src, chars);
}

char16_t* StrDup(const char16_t* s)
{
    return Duplicate(s);
}

char* StrDupA(const char* s)
{
    return Duplicate(s);
}

void StrLower(char16_t* s, unsigned chars)
{
    ASSERT(s || !chars);
    // Written as i + 1 < chars because chars - 1 would wrap for chars 0, the one case where s may
    // be null. The character in the last place is left as it is, and no terminator is added.
    for (unsigned i = 0; i + 1 < chars && s[i]; ++i)
        s[i] = CharToLowerAscii(s[i]);
}

const char16_t* StrChr(const char16_t* s, char16_t ch, unsigned count)
{
    return FindChar(s, ch, count);
}

const char* StrChrA(const char* s, char ch, unsigned count)
{
    return FindChar(s, ch, count);
}

const char16_t* StrRChr(const char16_t* s, char16_t ch)
{
    return FindLastChar(s, ch);
}

const char* StrRChrA(const char* s, char ch)
{
    return FindLastChar(s, ch);
}

const char16_t* StrStr(const char16_t* s, const char16_t* sub)
{
    return FindSub<char16_t, false>(s, sub);
}

const char* StrStrA(const char* s, const char* sub)
{
    return FindSub<char, false>(s, sub);
}

const char16_t* StrStrI(const char16_t* s, const char16_t* sub)
{
    return FindSub<char16_t, true>(s, sub);
}

const char* StrStrIA(const char* s, const char* sub)
{
    return FindSub<char, true>(s, sub);
}

const char16_t* StrListNext(const char16_t** cursor, const char16_t* end)
{
    return ListNext(cursor, end);
}

const char* StrListNextA(const char** cursor, const char* end)
{
    return ListNext(cursor, end);
}

int32_t StrToInt(const char16_t* text, const char16_t** endOut, int base)
{
    return ToInt(text, endOut, base);
}

int32_t StrToIntA(const char* text, const char** endOut, int base)
{
    return ToInt(text, endOut, base);
}

uint32_t StrToUnsigned(const char16_t* text, const char16_t** endOut, int base)
{
    return ToUnsigned(text, endOut, base);
}

uint32_t StrToUnsignedA(const char* text, const char** endOut, int base)
{
    return ToUnsigned(text, endOut, base);
}

float StrToFloat(const char16_t* text, const char16_t** endOut)
{
    ASSERT(text);
    // The number is read by the C library from a narrow copy of the text's
    // leading ASCII characters, in the C locale whatever the process uses.
    char narrow[1024];
    unsigned n = 0;
    // Leaves room for the terminator and stops at the first character outside ASCII, so at most
    // 1023 characters take part.
    while (n + 1 < sizeof(narrow) && text[n] && text[n] < 0x80) {
        narrow[n] = char(text[n]);
        ++n;
    }
    narrow[n] = 0;
    // One narrow byte stands for one wide unit, so the offset of end in narrow is also the offset
    // in text. With no number to read, strtod_l sets end to narrow and endOut becomes text.
    char* end = narrow;
    double value = strtod_l(narrow, &end, CLocale());
    if (endOut)
        *endOut = text + (end - narrow);
    return float(value);
}

char StrHexDigit(unsigned v)
{
    return "0123456789ABCDEF"[v & 15];
}

char16_t StrCharToLower(char16_t ch)
{
    // In these ranges the lower-case form lies 32 above the capital: U+00C4 becomes U+00E4.
    if ((ch >= u'A' && ch <= u'Z') || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD))
        return char16_t(ch + 32);
    return ch;
}

unsigned StrToUtf8(char* dst, const char16_t* src, unsigned dstBytes)
{
    ASSERT(src);
    ASSERT(dst || !dstBytes);
    unsigned written = 0;
    unsigned units;
    for (unsigned i = 0; src[i]; i += units) {
        const char32_t ch = NextCodePoint(src, i, STR_UNBOUNDED, &units);
        const unsigned bytes = Utf8Length(ch);
        // A character is written whole or not at all. With dstBytes 4, a 2-byte character fits,
        // but a 3-byte one after it would need 2 + 3 + 1 = 6. With dstBytes 0 this stops at once,
        // so a null dst is not touched.
        if (written + bytes + 1 > dstBytes)
            break;
        if (bytes == 1) {
            dst[written++] = char(ch);
        } else if (bytes == 2) {
            dst[written++] = char(0xC0 | (ch >> 6));
            dst[written++] = char(0x80 | (ch & 0x3F));
        } else if (bytes == 3) {
            // U+20AC, for example, splits into 2, 2 and 0x2C and is written as E2 82 AC.
            dst[written++] = char(0xE0 | (ch >> 12));
            dst[written++] = char(0x80 | ((ch >> 6) & 0x3F));
            dst[written++] = char(0x80 | (ch & 0x3F));
        } else {
            dst[written++] = char(0xF0 | (ch >> 18));
            dst[written++] = char(0x80 | ((ch >> 12) & 0x3F));
            dst[written++] = char(0x80 | ((ch >> 6) & 0x3F));
            dst[written++] = char(0x80 | (ch & 0x3F));
        }
    }
    if (dstBytes)
        dst[written] = 0;
    return written;
}

unsigned StrFromUtf8(char16_t* dst, const char* src, unsigned dstChars)
{
    ASSERT(src);
    if (!dstChars)
        return 0;
    ASSERT(dst);
    // Read as unsigned so that bytes from 0x80 up stay positive for the lead < 0x80 test.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    unsigned out = 0;
    while (out + 1 < dstChars && *s) {
        unsigned lead = *s++;
        unsigned follow;
        unsigned value;
        // Each mask includes the zero bit that ends the length prefix, so a lead byte matches only
        // its own length; the bits after the prefix start the value.
        if ((lead & 0xF8) == 0xF0) {
            follow = 3;
            value = lead & 0x07;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            value = lead & 0x1F;
        } else if (lead < 0x80) {
            follow = 0;
            value = lead;
        } else {
            continue; // a stray continuation byte or a lead of four bytes or more
        }
        bool cut = false;
        for (unsigned k = 0; k < follow; ++k) {
            unsigned next = *s;
            // The terminator is seen but not stepped over, so a sequence cut short cannot carry
            // the reading past the end of src.
            if (!next) {
                cut = true;
                break;
            }
            ++s;
            if ((next & 0xC0) == 0x80)
                value = (value << 6) | (next & 0x3F);
        }
        if (cut)
            break;
        if (follow == 3) {
            // A character above U+FFFF becomes a surrogate pair, which needs
            // room for both units; one out of range becomes U+FFFD.
            if (value < 0x10000 || value > 0x10FFFF) {
                dst[out++] = char16_t(UTF_REPLACEMENT);
                continue;
            }
            // Two units and the terminator need three places: with dstChars 3 a pair fits at out
            // 0, but not at out 1.
            if (out + 2 >= dstChars)
                break;
            // The 20 bits left are split in half: U+1F600 leaves 0xF600, which gives 0xD83D and
            // 0xDE00.
            value -= 0x10000;
            dst[out++] = char16_t(0xD800 + (value >> 10));
            dst[out++] = char16_t(0xDC00 + (value & 0x3FF));
            continue;
        }
        // At most two bytes followed the lead here, so the value has no more than 4 + 6 + 6 = 16
        // bits and fits one unit.
        dst[out++] = char16_t(value);
    }
    dst[out] = 0;
    return out;
}

bool StrTokenize(const char16_t** cursor, char16_t* dst, unsigned dstChars,
                 const char16_t* delimiters)
{
    ASSERT(cursor && *cursor && delimiters);
    ASSERT(dst || !dstChars);
    const char16_t* p = *cursor;
    bool quoted = false;
    // *p must be tested first: StrChr finds the terminator when asked for 0, and the loop would
    // run past the text. A quote is noticed only if delimiters contains it.
    for (; *p && StrChr(delimiters, *p); ++p) {
        if (*p == u'"') {
            quoted = true;
            ++p;
            break;
        }
    }
    unsigned taken = 0;
    unsigned offset = 0;
    for (; *p; ++p) {
        // Inside quotes the other delimiters are plain text. With space and quote as delimiters,
        // "a b" in quotes is one token, while ab"cd" yields ab and then cd.
        if (quoted ? *p == u'"' : StrChr(delimiters, *p) != nullptr)
            break;
        if (offset + 1 < dstChars) {
            ASSERT_MSG(offset < dstChars, "offset < chars");
            dst[offset++] = *p;
        }
        // Counts characters that did not fit as well, so the cursor passes the whole token and a
        // call with dstChars 0 still reports it.
        ++taken;
    }
    // The closing quote is consumed here; left in place, it would open a new quoted token on the
    // next call.
    if (quoted && *p == u'"')
        ++p;
    if (dstChars)
        dst[offset] = 0;
    *cursor = p;
    return taken || quoted;
}

uint32_t StrHash(const char16_t* s, unsigned count)
{
    return Hash<char16_t, false>(s, count);
}

uint32_t StrHashA(const char* s, unsigned count)
{
    return Hash<char, false>(s, count);
}

// Strings that StrCmpI finds equal over the same count get the same value here, so the two can
// serve together as a table's hash and comparison.
uint32_t StrHashI(const char16_t* s, unsigned count)
{
    return Hash<char16_t, true>(s, count);
}
