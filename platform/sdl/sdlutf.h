// SDL's text is UTF-8 with whole code points; the program's is UTF-16.
#pragma once

#include "base/rtl/array.h"

// Appends the UTF-16 units of the UTF-8 text (malformed sequences skipped),
// without a terminator.
void OsSdlUtf8ToUtf16(const char* utf8, TArray<char16_t>* out);
// The UTF-8 form of `count` UTF-16 units, terminated (an unpaired surrogate
// becomes U+FFFD).
void OsSdlUtf16ToUtf8(const char16_t* text, unsigned count, TArray<char>* out);
