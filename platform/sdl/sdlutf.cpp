/*
 * Converts text both ways one code point at a time, appending to the caller's array. Bad UTF-8 is
 * dropped, whereas a lone surrogate is replaced, so neither direction can fail. Only the UTF-8
 * result gets a terminator.
 */
#include "platform/sdl/sdlutf.h"

void OsSdlUtf8ToUtf16(const char* utf8, TArray<char16_t>* out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t cp;
        unsigned extra;
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xe0) == 0xc0) {
            cp = *p & 0x1f;
            extra = 1;
        } else if ((*p & 0xf0) == 0xe0) {
            cp = *p & 0x0f;
            extra = 2;
        } else if ((*p & 0xf8) == 0xf0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            ++p; // not a lead byte
            continue;
        }
        ++p;
        bool ok = true;
        for (unsigned i = 0; i < extra; ++i, ++p) {
            // The terminating zero fails this test too, so a cut-off sequence never reads past the
            // end. The offending byte is not consumed and is tried next as a lead byte.
            if ((*p & 0xc0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3f);
        }
        // Smallest code point each length may carry; C0 80 decodes to 0, below 0x80, and is
        // dropped as overlong.
        static const uint32_t s_min[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < s_min[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000))
            continue;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xf600, which splits into 0xd83d and 0xde00.
            cp -= 0x10000;
            out->Push(char16_t(0xd800 + (cp >> 10)));
            out->Push(char16_t(0xdc00 + (cp & 0x3ff)));
        } else {
            out->Push(char16_t(cp));
        }
    }
}

void OsSdlUtf16ToUtf8(const char16_t* text, unsigned count, TArray<char>* out)
{
    for (unsigned i = 0; i < count; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < count && text[i + 1] >= 0xdc00 &&
            text[i + 1] < 0xe000) {
            // The reverse: 0xd83d and 0xde00 give 0x10000 + 0xf400 + 0x200 = 0x1f600.
            cp = 0x10000 + ((cp - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            ++i;
        } else if (cp >= 0xd800 && cp < 0xe000) {
            cp = 0xfffd;
        }
        if (cp < 0x80) {
            out->Push(char(cp));
        } else if (cp < 0x800) {
            out->Push(char(0xc0 | (cp >> 6)));
            out->Push(char(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out->Push(char(0xe0 | (cp >> 12)));
            out->Push(char(0x80 | ((cp >> 6) & 0x3f)));
            out->Push(char(0x80 | (cp & 0x3f)));
        } else {
            out->Push(char(0xf0 | (cp >> 18)));
            out->Push(char(0x80 | ((cp >> 12) & 0x3f)));
            out->Push(char(0x80 | ((cp >> 6) & 0x3f)));
            out->Push(char(0x80 | (cp & 0x3f)));
        }
    }
    // Written even when count is 0.
    out->Push('\0');
}
