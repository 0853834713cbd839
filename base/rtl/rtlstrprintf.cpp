// The runtime's printf engine, one template for wide and narrow output.
//
// The format language is C's, with the system's rules for strings and
// characters: the plain %s / %c take text of the format's own width and the
// capital %S / %C text of the other width; an h modifier forces narrow, l or w
// forces wide. Text that changes width is converted as UTF-8 <-> UTF-16.
// Floating values are turned into digits by the standard library's
// locale-independent conversions; everything else is done here.
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtlcore.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// These bits are OR-ed together by Format, so flags may come in any order and repeat. Conflicts
// are settled where the field is laid out: '-' beats '0', and '+' beats ' '.
const unsigned FMT_LEFT = 0x01;  // '-'
const unsigned FMT_PLUS = 0x02;  // '+'
const unsigned FMT_SPACE = 0x04; // ' '
const unsigned FMT_ALT = 0x08;   // '#'
const unsigned FMT_ZERO = 0x10;  // '0'

enum EFmtLength
{
    FMT_LEN_NONE,
    FMT_LEN_HH,
    FMT_LEN_H,
    FMT_LEN_L,
    FMT_LEN_LL,
    FMT_LEN_J,
    FMT_LEN_Z,
    FMT_LEN_T,
    FMT_LEN_LONG_DOUBLE,
    FMT_LEN_I32,
    FMT_LEN_I64,
    FMT_LEN_W,
};

// Widths and precisions beyond this are clamped; floating conversions keep
// at most FMT_MAX_FLOAT_PRECISION digits after the point.
const int FMT_MAX_FIELD = 0x7FFFFFF;
// The stack buffer in EmitFloat is sized from this, 400 + 512 characters. Digits beyond the limit
// are not replaced by zeros, so %.600f gives 512 digits after the point.
const int FMT_MAX_FLOAT_PRECISION = 512;

// One parsed directive, filled in by Format and handed to the emitters as const. Code that needs
// other rules, such as %p and EmitChar, changes a copy.
struct CFmtDirective
{
    unsigned m_flags;
    // 0 means no width. It is never negative, because Format turns a negative '*' argument into
    // FMT_LEFT and a positive width; the casts to size_t depend on this.
    int m_width;
    int m_precision; // -1: none given
    EFmtLength m_length;
};

// Output into a bounded buffer that keeps counting past its end.
template <class T>
struct CFmtOut
{
    // May be null when m_cap is 0, since every store is guarded by m_len < m_cap.
    T* m_dst;
    size_t m_cap; // characters that may be written, terminator excluded
    size_t m_len; // characters produced so far

    // The count advances even when nothing is stored. That is how callers learn the full length of
    // text that did not fit.
    void Put(T ch)
    {
        if (m_len < m_cap)
            m_dst[m_len] = ch;
        ++m_len;
    }

    void Put(const T* s, size_t n)
    {
        // Tested before the subtraction: once m_len has passed m_cap, the unsigned m_cap - m_len
        // would wrap to a huge room.
        if (m_len < m_cap) {
            size_t k = n < m_cap - m_len ? n : m_cap - m_len;
            std::memcpy(m_dst + m_len, s, k * sizeof(T));
        }
        m_len += n;
    }

    // ASCII text (digits, signs, prefixes) made by the engine itself.
    void PutAscii(const char* s, size_t n)
    {
        if constexpr (std::is_same_v<T, char>) {
            Put(s, n);
        } else {
            // Widening happens unit by unit, so the copy is a loop instead of a memcpy. k is 0
            // once the buffer is full.
            size_t k = m_len < m_cap ? (n < m_cap - m_len ? n : m_cap - m_len) : 0;
            for (size_t i = 0; i < k; ++i)
                m_dst[m_len + i] = T(s[i]);
            m_len += n;
        }
    }

    // Only the part that fits is looped over, so a very large width costs no more than the room
    // left. With m_cap 3, m_len 1 and n 10, two characters are stored and m_len becomes 11.
    void Fill(T ch, size_t n)
    {
        if (m_len < m_cap) {
            size_t k = n < m_cap - m_len ? n : m_cap - m_len;
            for (size_t i = 0; i < k; ++i)
                m_dst[m_len + i] = ch;
        }
        m_len += n;
    }
};

// The two digits of a value v below 100 start at index 2 * v: for 42 they are at 84 and 85.
const char s_digitPairs[] = "00010203040506070809"
                            "10111213141516171819"
                            "20212223242526272829"
                            "30313233343536373839"
                            "40414243444546474849"
                            "50515253545556575859"
                            "60616263646566676869"
                            "70717273747576777879"
                            "80818283848586878889"
                            "90919293949596979899";

// Writes the digits of v ending at `end`; returns where they begin.
char* FormatDigits(char* end, uint64_t v, unsigned base, bool upper)
{
    // Digits come out lowest first, so they are written backwards from `end`. No terminator is
    // added, and the caller must leave enough room before `end`: 22 characters for a 64-bit value
    // in octal.
    char* p = end;
    if (base == 10) {
        // Two digits per division. For 1234 the first round writes "34" and leaves 12, which the
        // code after the loop writes as one more pair.
        while (v >= 100) {
            unsigned pair = unsigned(v % 100) * 2;
            v /= 100;
            *--p = s_digitPairs[pair + 1];
            *--p = s_digitPairs[pair];
        }
        // v is below 100 here. A single digit is handled apart, because the pair table would give
        // it a leading zero, "05" for 5.
        if (v >= 10) {
            *--p = s_digitPairs[v * 2 + 1];
            *--p = s_digitPairs[v * 2];
        } else {
            *--p = char('0' + v);
        }
        return p;
    }
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The body runs before the test so that 0 still gives one digit.
    do {
        *--p = digits[v % base];
        v /= base;
    } while (v);
    return p;
}

// Lays out one field: sign or prefix, zero fill, body, with the width met by
// spaces on the left or right, or by zeros after the prefix.
template <class T>
void EmitField(CFmtOut<T>& out, const CFmtDirective& directive, const char* prefix,
               size_t prefixLen, size_t zeros, const char* body, size_t bodyLen, bool zeroPad)
{
    size_t total = prefixLen + zeros + bodyLen;
    size_t width = size_t(directive.m_width);
    // Zero padding is added to `zeros`, which go out after the prefix, so the sign stays in front.
    // For %+06d with 42 the total is 3, three zeros are added and the field reads "+00042".
    if (zeroPad && total < width) {
        zeros += width - total;
        total = width;
    }
    size_t pad = total < width ? width - total : 0;
    if (!(directive.m_flags & FMT_LEFT))
        out.Fill(T(' '), pad);
    out.PutAscii(prefix, prefixLen);
    out.Fill(T('0'), zeros);
    out.PutAscii(body, bodyLen);
    if (directive.m_flags & FMT_LEFT)
        out.Fill(T(' '), pad);
}

// Takes sign and magnitude apart, so that one digit routine serves signed and unsigned values.
// Precision becomes a count of leading zeros, and the width is left to EmitField.
template <class T>
void EmitInteger(CFmtOut<T>& out, const CFmtDirective& directive, uint64_t magnitude, bool negative,
                 bool isSigned, unsigned base, bool upper)
{
    char buf[32];
    char* end = buf + sizeof(buf);
    char* digits = end;
    // By C's rule a value of 0 with an explicit precision of 0 has no digits at all. The sign and
    // the width padding are still put out.
    if (magnitude || directive.m_precision != 0)
        digits = FormatDigits(end, magnitude, base, upper);
    size_t digitCount = size_t(end - digits);
    // An integer precision is a minimum number of digits: %.5d with 42 has two digits and gets
    // three zeros, "00042". The comparison comes first so that the subtraction cannot wrap.
    size_t zeros = directive.m_precision > 0 && size_t(directive.m_precision) > digitCount
                       ? size_t(directive.m_precision) - digitCount
                       : 0;

    // Two characters are enough: a sign is added only for signed conversions, which Format calls
    // with base 10, and 0x only for base 16.
    char prefix[2];
    size_t prefixLen = 0;
    if (isSigned) {
        if (negative)
            prefix[prefixLen++] = '-';
        else if (directive.m_flags & FMT_PLUS)
            prefix[prefixLen++] = '+';
        else if (directive.m_flags & FMT_SPACE)
            prefix[prefixLen++] = ' ';
    }
    if (directive.m_flags & FMT_ALT) {
        // '#' in octal asks for a leading 0, which precision zeros or the value 0 may already
        // supply. With %#.0o and 0 there are no digits, so a zero is added here. Testing
        // digitCount first also keeps *digits from being read at the end of buf.
        if (base == 8 && !zeros && (!digitCount || *digits != '0'))
            zeros = 1;
        // A value of 0 gets no 0x, as in C.
        if (base == 16 && magnitude) {
            prefix[prefixLen++] = '0';
            prefix[prefixLen++] = upper ? 'X' : 'x';
        }
    }
    // For integers a given precision switches the '0' flag off: %08.3d with 5 is padded with
    // spaces to "     005".
    bool zeroPad = (directive.m_flags & FMT_ZERO) && !(directive.m_flags & FMT_LEFT) &&
                   directive.m_precision < 0;
    EmitField(out, directive, prefix, prefixLen, zeros, digits, digitCount, zeroPad);
}

// Prints the absolute value into a local buffer and keeps the sign, and 0x for %a, in the prefix.
// EmitField can then put padding zeros between the two.
template <class T>
void EmitFloat(CFmtOut<T>& out, const CFmtDirective& directive, double value, char conv)
{
    bool upper = conv == 'E' || conv == 'F' || conv == 'G' || conv == 'A';
    char lower = char(conv | 0x20);
    // signbit, unlike value < 0, also sees the sign of -0.0, which is printed as "-0.000000" by
    // %f.
    bool negative = std::signbit(value);
    double magnitude = std::fabs(value);

    char prefix[3];
    size_t prefixLen = 0;
    if (negative)
        prefix[prefixLen++] = '-';
    else if (directive.m_flags & FMT_PLUS)
        prefix[prefixLen++] = '+';
    else if (directive.m_flags & FMT_SPACE)
        prefix[prefixLen++] = ' ';

    if (!std::isfinite(magnitude)) {
        const char* body =
            std::isnan(magnitude) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        // The '0' flag is ignored here, so infinities and NaNs are padded with spaces and never
        // read as "00inf".
        EmitField(out, directive, prefix, prefixLen, 0, body, 3, false);
        return;
    }

    bool alt = (directive.m_flags & FMT_ALT) != 0;
    int precision = directive.m_precision;
    if (precision > FMT_MAX_FLOAT_PRECISION)
        precision = FMT_MAX_FLOAT_PRECISION;

    // Room for 309 integer digits, the point, the clamped fraction and an exponent.
    char buf[400 + FMT_MAX_FLOAT_PRECISION];
    // One character is held back from to_chars, because its output has no terminator and one is
    // stored at `last` afterwards.
    char* end = buf + sizeof(buf) - 1;
    char* last = buf;
    switch (lower) {
        case 'f':
            last = std::to_chars(buf, end, magnitude, std::chars_format::fixed,
                                 precision < 0 ? 6 : precision)
                       .ptr;
            break;
        case 'e':
            last = std::to_chars(buf, end, magnitude, std::chars_format::scientific,
                                 precision < 0 ? 6 : precision)
                       .ptr;
            break;
        case 'g': {
            // %g counts significant digits, so a precision of 0 is taken as 1.
            int p = precision < 0 ? 6 : (precision == 0 ? 1 : precision);
            if (!alt) {
                last = std::to_chars(buf, end, magnitude, std::chars_format::general, p).ptr;
                break;
            }
            // With '#' the trailing zeros stay: choose the style as %g does
            // from the decimal exponent, then print with that style.
            char* e = std::to_chars(buf, end, magnitude, std::chars_format::scientific, p - 1).ptr;
            *e = 0;
            // The exponent is read from the printed text because rounding can raise it. With %#g,
            // 100.0 prints as "1.00000e+02"; 2 is below 6, so it is printed again as fixed with 6
            // - 1 - 2 = 3 digits, "100.000". But 999999.7 rounds to "1.00000e+06" and stays
            // scientific.
            int exponent = std::atoi(std::strchr(buf, 'e') + 1);
            if (exponent < p && exponent >= -4)
                last =
                    std::to_chars(buf, end, magnitude, std::chars_format::fixed, p - 1 - exponent)
                        .ptr;
            else
                last = e;
            break;
        }
        case 'a':
            // to_chars gives hexadecimal digits without 0x. It goes into the prefix so that zero
            // padding comes after it.
            prefix[prefixLen++] = '0';
            prefix[prefixLen++] = upper ? 'X' : 'x';
            last = precision < 0
                       ? std::to_chars(buf, end, magnitude, std::chars_format::hex).ptr
                       : std::to_chars(buf, end, magnitude, std::chars_format::hex, precision).ptr;
            break;
        default:
            FATAL("unknown floating conversion");
    }
    *last = 0;
    if (alt && !std::memchr(buf, '.', size_t(last - buf))) {
        // '#': the point stays even without digits after it.
        char* at = buf;
        // The point belongs before the exponent, if there is one: %#.0e with 5.0 turns "5e+00"
        // into "5.e+00".
        while (at < last && *at != 'e' && *at != 'p')
            ++at;
        // The extra character moved is the terminator.
        std::memmove(at + 1, at, size_t(last - at) + 1);
        *at = '.';
        ++last;
    }
    // to_chars writes lower case only, so the exponent letter and the hexadecimal digits are
    // raised here.
    if (upper) {
        for (char* c = buf; c < last; ++c) {
            if (*c >= 'a' && *c <= 'z')
                *c = char(*c - 32);
        }
    }
    // Unlike in EmitInteger, a precision does not cancel the '0' flag: %08.2f with -3.14159 has
    // prefix "-" and body "3.14", and becomes "-0003.14".
    bool zeroPad = (directive.m_flags & FMT_ZERO) && !(directive.m_flags & FMT_LEFT);
    EmitField(out, directive, prefix, prefixLen, 0, buf, size_t(last - buf), zeroPad);
}

// Text conversion between the two widths, one character at a time. Each step
// reads a few source units and gives a few output units; `limit` bounds both
// the units read and the units given (a precision), so text that is not
// terminated within the precision is never read past it.
const char16_t FMT_REPLACEMENT = 0xFFFD;

// One UTF-8 character at s (at most `avail` bytes may be read) as UTF-16.
// Returns the bytes used, 0 when the character does not lie within `avail`.
// A terminator inside a sequence makes it malformed, so nothing past the
// terminator is read.
size_t DecodeUtf8(const unsigned char* s, size_t avail, char16_t* units, size_t* unitCount)
{
    // Read without a check, so avail must be at least 1; the loop in Transcode ensures it.
    unsigned lead = s[0];
    if (lead < 0x80) {
        units[0] = char16_t(lead);
        *unitCount = 1;
        return 1;
    }
    size_t need;
    uint32_t cp;
    // The range allowed for the next byte. Some lead bytes narrow it for the second byte only,
    // which rejects bad code points before they are built.
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII; they fall to
    // the replacement branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (lead == 0xED)
            hi = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        cp = lead & 0x07;
        // After F0 a second byte below 0x90 would be an overlong form; after F4 one above 0x8F
        // would pass U+10FFFF, the last code point.
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    } else {
        units[0] = FMT_REPLACEMENT;
        *unitCount = 1;
        return 1;
    }
    for (size_t k = 1; k < need; ++k) {
        if (k >= avail)
            return 0;
        unsigned next = s[k];
        if (next < lo || next > hi) {
            // A malformed sequence: one replacement for the lead byte, and
            // the next byte starts afresh.
            units[0] = FMT_REPLACEMENT;
            *unitCount = 1;
            return 1;
        }
        // Bytes after the second have the full continuation range again.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Code points above U+FFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
    // ten bits are 0x3D and its lower ten 0x200, giving D83D DE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        units[0] = char16_t(0xD800 + (cp >> 10));
        units[1] = char16_t(0xDC00 + (cp & 0x3FF));
        *unitCount = 2;
    } else {
        units[0] = char16_t(cp);
        *unitCount = 1;
    }
    return need;
}

// One UTF-16 character at s (at most `avail` units may be read) as UTF-8.
size_t EncodeUtf8(const char16_t* s, size_t avail, char* bytes, size_t* byteCount)
{
    uint32_t cp = s[0];
    size_t used = 1;
    // avail is tested before s[1] is read. If the precision cuts a pair in half, the lone half
    // becomes a replacement of three bytes, which no longer fits Transcode's limit, so nothing is
    // printed for it.
    if (cp >= 0xD800 && cp <= 0xDBFF && avail >= 2 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
        // The reverse of the split in DecodeUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (s[1] - 0xDC00);
        used = 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        cp = FMT_REPLACEMENT; // an unpaired surrogate
    }
    if (cp < 0x80) {
        bytes[0] = char(cp);
        *byteCount = 1;
    } else if (cp < 0x800) {
        bytes[0] = char(0xC0 | (cp >> 6));
        bytes[1] = char(0x80 | (cp & 0x3F));
        *byteCount = 2;
    } else if (cp < 0x10000) {
        // Four bits go in the lead byte and six in each of the other two: U+20AC becomes E2 82 AC.
        bytes[0] = char(0xE0 | (cp >> 12));
        bytes[1] = char(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = char(0x80 | (cp & 0x3F));
        *byteCount = 3;
    } else {
        bytes[0] = char(0xF0 | (cp >> 18));
        bytes[1] = char(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = char(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = char(0x80 | (cp & 0x3F));
        *byteCount = 4;
    }
    return used;
}

// Converts source text of the other width into the output (or only counts
// when out is null); returns the output units.
template <class T, class S>
size_t Transcode(CFmtOut<T>* out, const S* src, size_t limit)
{
    size_t read = 0;
    size_t given = 0;
    // The limit is tested before the source is read, so unterminated text is fine as long as the
    // precision covers no more than its length.
    while (read < limit && src[read]) {
        T units[4];
        size_t count = 0;
        size_t used;
        if constexpr (std::is_same_v<S, char>)
            used = DecodeUtf8(reinterpret_cast<const unsigned char*>(src + read), limit - read,
                              units, &count);
        else
            used = EncodeUtf8(src + read, limit - read, units, &count);
        // A character goes out whole or not at all. With a limit of 4, U+00E9 takes two bytes and
        // a following U+20AC needs three; 2 + 3 exceeds 4, so the result is 2.
        if (!used || given + count > limit)
            break;
        if (out)
            out->Put(units, count);
        read += used;
        given += count;
    }
    return given;
}

// Precision limits output units, not characters of the source. Padding on the left must be written
// before the text, so the length has to be known first.
template <class T, class S>
void EmitText(CFmtOut<T>& out, const CFmtDirective& directive, const S* src)
{
    static const char s_null[] = "(null)";
    size_t limit = directive.m_precision < 0 ? SIZE_MAX : size_t(directive.m_precision);
    size_t width = size_t(directive.m_width);
    // A null pointer prints as "(null)", cut by the precision like other text: %.3s gives "(nu".
    if (!src) {
        size_t n = limit < 6 ? limit : 6;
        size_t pad = n < width ? width - n : 0;
        if (!(directive.m_flags & FMT_LEFT))
            out.Fill(T(' '), pad);
        out.PutAscii(s_null, n);
        if (directive.m_flags & FMT_LEFT)
            out.Fill(T(' '), pad);
        return;
    }
    if constexpr (std::is_same_v<T, S>) {
        size_t n = 0;
        while (n < limit && src[n])
            ++n;
        size_t pad = n < width ? width - n : 0;
        if (!(directive.m_flags & FMT_LEFT))
            out.Fill(T(' '), pad);
        out.Put(src, n);
        if (directive.m_flags & FMT_LEFT)
            out.Fill(T(' '), pad);
    } else {
        size_t pad = 0;
        // The text is converted twice only when a width is given: once to count, once to write.
        // Both passes stop at the same place because they run the same code with the same limit.
        if (width) {
            size_t n = Transcode<T, S>(nullptr, src, limit);
            pad = n < width ? width - n : 0;
        }
        if (!(directive.m_flags & FMT_LEFT))
            out.Fill(T(' '), pad);
        Transcode(&out, src, limit);
        if (directive.m_flags & FMT_LEFT)
            out.Fill(T(' '), pad);
    }
}

template <class T, class S>
void EmitChar(CFmtOut<T>& out, const CFmtDirective& directive, S ch)
{
    size_t width = size_t(directive.m_width);
    // A 0 must not reach EmitText, which would take it for the end of the text and print nothing.
    // Here it is put out and counted as one character.
    if (!ch || std::is_same_v<T, S>) {
        // A character of the output's own width, or a 0, goes out as it is.
        size_t pad = width > 1 ? width - 1 : 0;
        if (!(directive.m_flags & FMT_LEFT))
            out.Fill(T(' '), pad);
        out.Put(T(ch));
        if (directive.m_flags & FMT_LEFT)
            out.Fill(T(' '), pad);
        return;
    }
    // A character of the other width is printed as a one-character string, so one UTF-16 unit may
    // become up to three bytes, and the width is measured against those.
    S text[2] = {ch, 0};
    CFmtDirective textSpec = directive;
    // Precision has no meaning for characters; left in place it could cut the converted text.
    textSpec.m_precision = -1;
    EmitText(out, textSpec, text);
}

// Copies plain text up to each '%', then reads flags, width, precision, length and conversion in
// that order and calls an emitter. Arguments are consumed in that same order, '*' values before
// the value they apply to. Returns the full length, whether or not it fitted.
template <class T>
size_t Format(CFmtOut<T>& out, const T* format, va_list args)
{
    ASSERT(format);
    va_list ap;
    // Works on a copy, so the caller's list is not advanced by the reads below.
    va_copy(ap, args);
    const T* p = format;
    for (;;) {
        const T* run = p;
        while (*p && *p != T('%'))
            ++p;
        if (p != run)
            out.Put(run, size_t(p - run));
        if (!*p)
            break;
        // Remembered so that an unknown directive can be printed exactly as written.
        const T* start = p++;

        CFmtDirective directive = {0, 0, -1, FMT_LEN_NONE};
        // A '0' here is always a flag, so a width in digits starts with 1 to 9.
        for (;; ++p) {
            if (*p == T('-'))
                directive.m_flags |= FMT_LEFT;
            else if (*p == T('+'))
                directive.m_flags |= FMT_PLUS;
            else if (*p == T(' '))
                directive.m_flags |= FMT_SPACE;
            else if (*p == T('#'))
                directive.m_flags |= FMT_ALT;
            else if (*p == T('0'))
                directive.m_flags |= FMT_ZERO;
            else
                break;
        }
        if (*p == T('*')) {
            int w = va_arg(ap, int);
            if (w < 0) {
                directive.m_flags |= FMT_LEFT;
                // INT32_MIN has no positive counterpart in an int, so negating it would overflow.
                w = w == INT32_MIN ? FMT_MAX_FIELD : -w;
            }
            directive.m_width = w > FMT_MAX_FIELD ? FMT_MAX_FIELD : w;
            ++p;
        } else {
            for (; *p >= T('0') && *p <= T('9'); ++p) {
                // Checked before multiplying: the largest result is 134217726 * 10 + 9 =
                // 1342177269, which still fits an int. Further digits are passed over.
                if (directive.m_width < FMT_MAX_FIELD)
                    directive.m_width = directive.m_width * 10 + int(*p - T('0'));
            }
        }
        if (*p == T('.')) {
            ++p;
            if (*p == T('*')) {
                int prec = va_arg(ap, int);
                // A negative precision argument counts as none given, so the conversion's default
                // applies.
                directive.m_precision =
                    prec < 0 ? -1 : (prec > FMT_MAX_FIELD ? FMT_MAX_FIELD : prec);
                ++p;
            } else {
                // A point with no digits after it means precision 0, which differs from -1: %.f
                // prints no fraction, %f six digits.
                directive.m_precision = 0;
                for (; *p >= T('0') && *p <= T('9'); ++p) {
                    if (directive.m_precision < FMT_MAX_FIELD)
                        directive.m_precision = directive.m_precision * 10 + int(*p - T('0'));
                }
            }
        }
        switch (*p) {
            case T('h'):
                ++p;
                directive.m_length = FMT_LEN_H;
                if (*p == T('h')) {
                    ++p;
                    directive.m_length = FMT_LEN_HH;
                }
                break;
            case T('l'):
                ++p;
                directive.m_length = FMT_LEN_L;
                if (*p == T('l')) {
                    ++p;
                    directive.m_length = FMT_LEN_LL;
                }
                break;
            case T('q'):
                ++p;
                directive.m_length = FMT_LEN_LL;
                break;
            case T('j'):
                ++p;
                directive.m_length = FMT_LEN_J;
                break;
            case T('z'):
                ++p;
                directive.m_length = FMT_LEN_Z;
                break;
            case T('t'):
                ++p;
                directive.m_length = FMT_LEN_T;
                break;
            case T('L'):
                ++p;
                directive.m_length = FMT_LEN_LONG_DOUBLE;
                break;
            case T('w'):
                ++p;
                directive.m_length = FMT_LEN_W;
                break;
            case T('I'):
                // I64, I32, or I alone for a pointer-sized integer.
                if (p[1] == T('6') && p[2] == T('4')) {
                    // The tests run left to right and stop at a mismatch, so p[2] is not read when
                    // p[1] is the terminator.
                    p += 3;
                    directive.m_length = FMT_LEN_I64;
                } else if (p[1] == T('3') && p[2] == T('2')) {
                    p += 3;
                    directive.m_length = FMT_LEN_I32;
                } else {
                    ++p;
                    directive.m_length = FMT_LEN_Z;
                }
                break;
            default:
                break;
        }

        T conv = *p;
        switch (conv) {
            case T('d'):
            case T('i'): {
                int64_t v;
                // Types smaller than int are promoted when passed through '...', so they are read
                // as int and then cut down: %hhd with 300 prints 44.
                switch (directive.m_length) {
                    case FMT_LEN_HH:
                        v = static_cast<signed char>(va_arg(ap, int));
                        break;
                    case FMT_LEN_H:
                        v = static_cast<short>(va_arg(ap, int));
                        break;
                    case FMT_LEN_L:
                        v = va_arg(ap, long);
                        break;
                    case FMT_LEN_LL:
                    case FMT_LEN_I64:
                        v = va_arg(ap, long long);
                        break;
                    case FMT_LEN_J:
                        v = va_arg(ap, intmax_t);
                        break;
                    case FMT_LEN_Z:
                    case FMT_LEN_T:
                        v = va_arg(ap, ptrdiff_t);
                        break;
                    default:
                        v = va_arg(ap, int);
                        break;
                }
                // Negated as unsigned, since -v would overflow for the smallest int64_t; its
                // magnitude comes out as 2^63.
                uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
                EmitInteger(out, directive, magnitude, v < 0, true, 10, false);
                break;
            }
            case T('u'):
            case T('o'):
            case T('x'):
            case T('X'): {
                uint64_t v;
                switch (directive.m_length) {
                    case FMT_LEN_HH:
                        v = static_cast<unsigned char>(va_arg(ap, unsigned));
                        break;
                    case FMT_LEN_H:
                        v = static_cast<unsigned short>(va_arg(ap, unsigned));
                        break;
                    case FMT_LEN_L:
                        v = va_arg(ap, unsigned long);
                        break;
                    case FMT_LEN_LL:
                    case FMT_LEN_I64:
                        v = va_arg(ap, unsigned long long);
                        break;
                    case FMT_LEN_J:
                        v = va_arg(ap, uintmax_t);
                        break;
                    case FMT_LEN_Z:
                    case FMT_LEN_T:
                        v = va_arg(ap, size_t);
                        break;
                    default:
                        v = va_arg(ap, unsigned);
                        break;
                }
                unsigned base = conv == T('u') ? 10 : (conv == T('o') ? 8 : 16);
                EmitInteger(out, directive, v, false, false, base, conv == T('X'));
                break;
            }
            case T('p'): {
                CFmtDirective ptrSpec = directive;
                // Pointers are printed as upper-case hexadecimal without 0x, filled with zeros to
                // two digits per byte: 16 digits where pointers have 8 bytes. The precision does
                // the filling, so '0' is dropped.
                ptrSpec.m_flags &= ~(FMT_ALT | FMT_ZERO);
                ptrSpec.m_precision = int(2 * sizeof(void*));
                uint64_t v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
                EmitInteger(out, ptrSpec, v, false, false, 16, true);
                break;
            }
            case T('e'):
            case T('E'):
            case T('f'):
            case T('F'):
            case T('g'):
            case T('G'):
            case T('a'):
            case T('A'): {
                // A long double must be fetched as its own type to keep the list in step, but is
                // printed with the precision of a double.
                double v = directive.m_length == FMT_LEN_LONG_DOUBLE
                               ? double(va_arg(ap, long double))
                               : va_arg(ap, double);
                EmitFloat(out, directive, v, char(conv));
                break;
            }
            case T('c'):
            case T('C'): {
                // The last test compares two facts: a lower-case letter and a wide format. When
                // they agree the argument is wide, so %c in a wide format and %C in a narrow one
                // both take a char16_t.
                bool wide = directive.m_length == FMT_LEN_L || directive.m_length == FMT_LEN_W ||
                            (directive.m_length != FMT_LEN_H &&
                             (conv == T('c')) == std::is_same_v<T, char16_t>);
                if (wide)
                    EmitChar(out, directive, char16_t(va_arg(ap, unsigned)));
                else
                    EmitChar(out, directive, char(va_arg(ap, int)));
                break;
            }
            case T('s'):
            case T('S'): {
                bool wide = directive.m_length == FMT_LEN_L || directive.m_length == FMT_LEN_W ||
                            (directive.m_length != FMT_LEN_H &&
                             (conv == T('s')) == std::is_same_v<T, char16_t>);
                if (wide)
                    EmitText(out, directive, va_arg(ap, const char16_t*));
                else
                    EmitText(out, directive, va_arg(ap, const char*));
                break;
            }
            case T('n'):
                // Writing through an argument is never done; the pointer is
                // passed over so that the arguments after it stay in place.
                (void)va_arg(ap, void*);
                break;
            // Flags, width and precision before the second '%' are accepted but have no effect.
            case T('%'):
                out.Put(T('%'));
                break;
            default:
                // Not a conversion: the text stands as written.
                if (!conv) {
                    // The format ended inside a directive. Returning here avoids the ++p below,
                    // which would step past the terminator.
                    out.Put(start, size_t(p - start));
                    va_end(ap);
                    return out.m_len;
                }
                // Includes the unknown letter itself, so %5y prints as "%5y". An argument taken by
                // a '*' stays consumed.
                out.Put(start, size_t(p + 1 - start));
                break;
        }
        ++p;
    }
    va_end(ap);
    return out.m_len;
}

// Cuts the text to fit and terminates it, but returns the length it would have had. A null buffer
// with 0 chars therefore just measures.
template <class T>
unsigned FormatInto(T* buf, unsigned chars, const T* format, va_list args)
{
    ASSERT(buf || !chars);
    // One place is kept for the terminator; for chars 0 the capacity is 0, not a wrapped -1.
    CFmtOut<T> out = {buf, chars ? chars - 1u : 0u, 0};
    size_t len = Format(out, format, args);
    if (chars)
        buf[len < out.m_cap ? len : out.m_cap] = 0;
    // Capped one below the largest unsigned, so that adding 1 for a terminator does not wrap to 0.
    return len < 0xFFFFFFFFu ? unsigned(len) : 0xFFFFFFFEu;
}

// Printing "abc" shows the three results: a count of 4 gives 3 and a terminator, 3 gives 3 without
// one, and 2 gives -1 with "ab" left unterminated in the buffer.
template <class T>
int RtlstrprintfVsnprintf(T* buf, unsigned count, const T* format, va_list args)
{
    ASSERT(buf || !count);
    // The whole count may be written; the terminator only when it fits.
    CFmtOut<T> out = {buf, count, 0};
    size_t len = Format(out, format, args);
    if (len > count || len > 0x7FFFFFFF)
        return -1;
    if (len < count)
        buf[len] = 0;
    return int(len);
}

// Wraps the function above so that a buffer with any room ends up terminated and the result is the
// length stored. "hello" into 4 chars leaves "hel" and returns 3.
template <class T>
int PrintV(T* buf, unsigned chars, const T* format, va_list args)
{
    // Without this the chars - 1 below would wrap and write outside the buffer.
    if (!chars)
        return 0;
    int result = RtlstrprintfVsnprintf(buf, chars, format, args);
    ASSERT_MSG(result <= (int)chars, "result <= (int)count");
    // Covers both cases without a terminator: text too long, and text that exactly fills the
    // buffer and so loses its last character.
    if (result < 0 || unsigned(result) >= chars) {
        buf[chars - 1] = 0;
        result = int(chars - 1);
    }
    return result;
}

} // namespace

// A result of chars or more means the text was cut. The growable-array printer calls this with no
// buffer to learn how much room it needs.
unsigned StrFormatV(char16_t* buf, unsigned chars, const char16_t* format, va_list args)
{
    return FormatInto(buf, chars, format, args);
}

unsigned StrFormatVA(char* buf, unsigned chars, const char* format, va_list args)
{
    return FormatInto(buf, chars, format, args);
}

// A result equal to count means the text is complete but not terminated, so callers that need a
// terminator must check for result < count.
int StrVsnprintf(char16_t* buf, unsigned count, const char16_t* format, va_list args)
{
    return RtlstrprintfVsnprintf(buf, count, format, args);
}

int StrVsnprintfA(char* buf, unsigned count, const char* format, va_list args)
{
    return RtlstrprintfVsnprintf(buf, count, format, args);
}

// Cutting cannot be told from an exact fit here: both return chars - 1. Use StrFormatV when the
// full length matters.
int StrPrintfV(char16_t* buf, unsigned chars, const char16_t* format, va_list args)
{
    return PrintV(buf, chars, format, args);
}

int StrPrintfVA(char* buf, unsigned chars, const char* format, va_list args)
{
    return PrintV(buf, chars, format, args);
}

int StrPrintf(char16_t* buf, unsigned chars, const char16_t* format, ...)
{
    va_list args;
    // The list is started and ended in this function, as C requires; PrintV only borrows it.
    va_start(args, format);
    int result = PrintV(buf, chars, format, args);
    va_end(args);
    return result;
}

int StrPrintfA(char* buf, unsigned chars, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = PrintV(buf, chars, format, args);
    va_end(args);
    return result;
}
