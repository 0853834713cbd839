// Texts shown before the text archive can be read (installer, content
// download, crash report window, message box, graphics start-up errors,
// network diagnostics), in 11 languages, in UTF-8.
#pragma once

#include <cstdint>

const int TEXTEMBS = 72;
const unsigned TEXTEMB_LANGUAGES = 11;

// The text of a row in the column the system's code page and the user's
// locale choose. Any id outside 0..71, negative ones included, is fatal.
const char* ConstTxtEmbGet(int textEmb);
// The column for a code-page class and a language class (0 English).
unsigned ConstTxtEmbGetColumn(int codePageClass, int languageClass);
// The text of a row in a given column.
const char* ConstTxtEmbGetIn(int textEmb, unsigned column);
