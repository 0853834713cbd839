// Text archive files per language, the per-string bits, fonts, text styles
// and chapter texts.
#pragma once

#include "game/const/const.h"

const unsigned CONST_TEXT_LANGUAGES = 18;
const unsigned CONST_TEXT_FILES = 99;
const unsigned CONST_FONTS = 120;
const unsigned CONST_FONT_FILES = 13;
const unsigned CONST_TEXT_STYLES = 15;

struct ConstFont
{
    uint8_t group;    // 0..8
    uint8_t style;    // 0..2
    uint8_t sizeStep; // 0..7
    uint8_t zero;
    uint32_t cellHeight;
    uint32_t cellWidth;
    ConstFileRef files[CONST_FONT_FILES]; // file 0: none
};

struct ConstTextStyle
{
    uint32_t id;
    uint32_t font;
    uint32_t flags;
    uint32_t red, green, blue;
    const char16_t* name;
};

// The 99 text file references of a language slot (slots 11 to 16 empty).
const ConstFileRef* ConstTextGetFileIds(unsigned index);
// One bit per string id (CONST_TEXT_NONE bits): the protected strings.
const uint32_t* ConstTextGetFileTable();
const ConstFont* ConstFontGet(unsigned index);
ConstFont* ConstFontGetTable();
// The file a font row draws a character range (of the 13) with: its own, or
// for a range the row has no file for, the file of the row of its set
// nearest in cell height that has one (0 when none has), so that no font
// draws a script as boxes that its set covers.
uint32_t ConstFontGetFile(unsigned row, unsigned range);
const ConstTextStyle* ConstTextStyleGet(unsigned index);
uint32_t ConstChapterGetA(unsigned chapter);
uint32_t ConstChapterGetB(unsigned chapter);
uint32_t ConstChapterGetC(unsigned chapter);
