// The clipboard's text, through SDL (the window layer must be started;
// without it the clipboard reads empty and takes nothing).
#pragma once

#include "base/rtl/array.h"

// Appends at most maxChars - 1 characters of the clipboard's text and a
// terminating 0 to the empty array `text` (maxChars > 0).
void OsClipboardGetText(unsigned maxChars, TArray<char16_t>* text);
// Puts a copy of the text on the clipboard; failures change nothing and are
// not reported.
void OsClipboardSetText(const char16_t* text);
