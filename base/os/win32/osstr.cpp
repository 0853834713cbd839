/*
 * Converts text between UTF-16 and UTF-8 and rebuilds the process's command line as one wide
 * string. Both conversions go character by character, measure each character before storing it,
 * and stop at the first one that would leave no room for the terminator. The command line is read
 * from /proc/self/cmdline, joined and quoted as UTF-8, and only then widened. The result sits in a
 * function-local static that a file-level initialiser fills before main, so both getters hand out
 * the same pointers for the life of the process.
 */
#include "base/os/win32/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char32_t REPLACEMENT = 0xfffd;

bool IsHighSurrogate(char32_t c)
{
    return c >= 0xd800 && c <= 0xdbff;
}

bool IsLowSurrogate(char32_t c)
{
    return c >= 0xdc00 && c <= 0xdfff;
}

unsigned Utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Decodes one UTF-8 sequence at s; returns its length in bytes (at least 1)
// and the character, U+FFFD for a byte that starts no valid sequence. Three-
// byte forms of surrogates are taken as the units they encode, so text that
// encodes each UTF-16 unit on its own reads back unchanged.
unsigned Utf8Decode(const unsigned char* s, char32_t* out)
{
    unsigned char lead = s[0];
    unsigned length;
    char32_t c, min;
    if (lead < 0x80) {
        *out = lead;
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, c = lead & 0x1f, min = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, c = lead & 0x0f, min = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        *out = REPLACEMENT;
        return 1;
    }
    // Each continuation byte adds six bits: E2 82 AC starts with c = 2, becomes 0x82 and then
    // 0x20AC, the euro sign.
    for (unsigned i = 1; i < length; ++i) {
        if ((s[i] & 0xc0) != 0x80) { // also stops at the terminator
            *out = REPLACEMENT;
            // Only the lead byte is consumed, so decoding resumes at the very next byte: E2 82 41
            // gives U+FFFD, U+FFFD and "A", and a terminator inside a broken sequence is never
            // stepped over.
            return 1;
        }
        c = (c << 6) | (s[i] & 0x3f);
    }
    // Rejects overlong forms, such as E0 80 80 for zero, and values above the Unicode range, such
    // as F4 90 80 80 (0x110000).
    if (c < min || c > 0x10ffff) {
        *out = REPLACEMENT;
        return 1;
    }
    *out = c;
    return length;
}

void Utf8Encode(char32_t c, char* out)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    switch (Utf8Length(c)) {
        case 1:
            o[0] = (unsigned char)c;
            break;
        case 2:
            o[0] = (unsigned char)(0xc0 | (c >> 6));
            o[1] = (unsigned char)(0x80 | (c & 0x3f));
            break;
        case 3:
            o[0] = (unsigned char)(0xe0 | (c >> 12));
            o[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3f));
            o[2] = (unsigned char)(0x80 | (c & 0x3f));
            break;
        default:
            o[0] = (unsigned char)(0xf0 | (c >> 18));
            o[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3f));
            o[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3f));
            o[3] = (unsigned char)(0x80 | (c & 0x3f));
            break;
    }
}

} // namespace

// The next character of UTF-16 text, joining a surrogate pair.
static char32_t NextChar(const char16_t*& s)
{
    char32_t c = *s++;
    // Looking at *s is within bounds, as at worst it is the terminator. D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is returned as it stands and
    // later takes three bytes.
    if (IsHighSurrogate(c) && IsLowSurrogate(*s))
        c = 0x10000 + ((c - 0xd800) << 10) + (*s++ - 0xdc00);
    return c;
}

// Walks the text with the same NextChar and Utf8Length as StrWideToAnsi, so a buffer of this
// result plus one always holds the whole conversion.
unsigned StrWideToAnsiBytes(const char16_t* source)
{
    ASSERT(source);
    unsigned bytes = 0;
    for (const char16_t* s = source; *s;)
        bytes += Utf8Length(NextChar(s));
    return bytes;
}

// The arguments both conversions check; false when nothing can be written.
static bool CheckConversion(const void* dest, const void* source, unsigned destChars)
{
    ASSERT_MSG(destChars != (unsigned)-1, "destChars != (unsigned)-1");
    ASSERT_MSG(dest != nullptr, "dest != NULL");
    ASSERT(source);
    // A size of 0 must end here: the callers compute destChars - 1, which would wrap to a huge
    // limit.
    return destChars != 0;
}

unsigned StrWideToAnsi(char* dest, const char16_t* source, unsigned destChars)
{
    if (!CheckConversion(dest, source, destChars))
        return 0;
    unsigned written = 0;
    for (const char16_t* s = source; *s;) {
        char32_t c = NextChar(s);
        unsigned length = Utf8Length(c);
        // One byte stays reserved for the terminator. With destChars 4, "ab" followed by a
        // two-byte character stops after "ab", since 2 + 2 exceeds 3.
        if (written + length > destChars - 1)
            break;
        Utf8Encode(c, dest + written);
        written += length;
    }
    dest[written] = 0;
    return written;
}

unsigned StrAnsiToWide(char16_t* dest, const char* source, unsigned destChars)
{
    if (!CheckConversion(dest, source, destChars))
        return 0;
    unsigned written = 0;
    auto* s = reinterpret_cast<const unsigned char*>(source);
    while (*s) {
        char32_t c;
        unsigned length = Utf8Decode(s, &c);
        // Characters from 0x10000 up need a surrogate pair; both units must fit, or neither is
        // written.
        unsigned units = c >= 0x10000 ? 2 : 1;
        if (written + units > destChars - 1)
            break;
        if (units == 2) {
            dest[written++] = char16_t(0xd800 + ((c - 0x10000) >> 10));
            dest[written++] = char16_t(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            dest[written++] = char16_t(c);
        }
        s += length;
    }
    dest[written] = 0;
    return written;
}

void OsGetErrorText(int error, char16_t* dest, unsigned chars)
{
    ASSERT(dest);
    ASSERT_MSG(chars, "chars");
    char text[256];
    // This is the GNU form of strerror_r: the message may lie in static storage instead of in
    // text, so only the returned pointer is used.
    const char* message = strerror_r(error, text, sizeof(text));
    StrAnsiToWide(dest, message, chars);
    for (char16_t* c = dest; *c; ++c) {
        if (*c == u'\r' || *c == u'\n')
            *c = u' ';
    }
}

char16_t* OsBuildCommandLine(const char* block, unsigned bytes, char16_t** refused)
{
    ASSERT(block || !bytes);
    ASSERT(refused);
    *refused = nullptr;
    // Joined: at most two quotes and a space per argument besides its text.
    char* joined = static_cast<char*>(MEM_ALLOC(size_t(bytes) * 3 + 1));
    size_t length = 0;
    for (size_t at = 0; at < bytes;) {
        const char* arg = block + at;
        // Bounded by the rest of the block, because the last argument may lack its zero byte.
        size_t argLength = strnlen(arg, bytes - at);
        const bool program = at == 0;
        at += argLength + 1;
        // The program's own token only has to keep its place: its quotes
        // are left out.
        if (program && std::memchr(arg, '"', argLength)) {
            // The quotes around the token keep a program path with blanks in one piece once its
            // own quotes are dropped.
            joined[length++] = '"';
            for (size_t i = 0; i < argLength; ++i) {
                if (arg[i] != '"')
                    joined[length++] = arg[i];
            }
            joined[length++] = '"';
            continue;
        }
        // Joining stops at this argument, so the ones after it are left out too. It is copied
        // first because the conversion needs a terminated source; argLength + 1 units suffice, as
        // no character takes more UTF-16 units than UTF-8 bytes.
        if (std::memchr(arg, '"', argLength)) {
            char* text = static_cast<char*>(MEM_ALLOC(argLength + 1));
            std::memcpy(text, arg, argLength);
            text[argLength] = 0;
            *refused = static_cast<char16_t*>(MEM_ALLOC((argLength + 1) * sizeof(char16_t)));
            StrAnsiToWide(*refused, text, unsigned(argLength + 1));
            MEM_FREE(text);
            break;
        }
        // An empty argument needs quotes to exist at all: the block "a", "", "b c" becomes a "" "b
        // c".
        bool quote = !argLength;
        for (size_t i = 0; i < argLength && !quote; ++i)
            quote = std::strchr(" \t\r\n\x1A", arg[i]) != nullptr;
        if (length)
            joined[length++] = ' ';
        if (quote)
            joined[length++] = '"';
        std::memcpy(joined + length, arg, argLength);
        length += argLength;
        if (quote)
            joined[length++] = '"';
    }
    joined[length] = 0;

    auto* wide = static_cast<char16_t*>(MEM_ALLOC((length + 1) * sizeof(char16_t)));
    StrAnsiToWide(wide, joined, unsigned(length + 1));
    MEM_FREE(joined);
    return wide;
}

namespace {

struct CCommandLine
{
    char16_t* m_line;
    char16_t* m_refused;
};

// The command line, read whole from the process's argument block before
// the entry.
CCommandLine ReadCommandLine()
{
    TArray<char> block;
    block.SetCount(32768);
    size_t size = 0;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        for (;;) {
            // The size of a /proc file is not known beforehand, so the buffer doubles whenever it
            // is full and reading goes on until read returns 0.
            if (size == block.Count())
                block.SetCount(block.Count() * 2);
            ssize_t got = read(fd, block.Ptr() + size, block.Count() - size);
            if (got < 0 && errno == EINTR)
                continue;
            // An error ends the loop like the end of the file. If nothing was read, size is 0 and
            // the line becomes an empty string, not null.
            if (got <= 0)
                break;
            size += size_t(got);
        }
        close(fd);
    }
    CCommandLine line;
    line.m_line = OsBuildCommandLine(block.Ptr(), unsigned(size), &line.m_refused);
    return line;
}

const CCommandLine& CommandLine()
{
    // Being local, the static is built on first use, so an initialiser in another file that asks
    // earlier still gets the complete line. Its two buffers are never freed.
    static const CCommandLine s_commandLine = ReadCommandLine();
    return s_commandLine;
}

} // namespace

const char16_t* OsGetCommandLine()
{
    return CommandLine().m_line;
}

const char16_t* OsGetCommandLineRefused()
{
    return CommandLine().m_refused;
}

// Saved before the entry function runs.
static const char16_t* s_savedCommandLine = OsGetCommandLine();
