// Text files, per-string bits, fonts, text styles and chapter texts.
#include "game/const/consttext.h"

#include "game/const/data/text.inc"

#include <cstdlib>

// Keeps text file references, a bit set of protected string ids, fonts, text styles and chapter
// texts, mostly read by a checked index. The bit set is filled during static initialisation and
// handed out as raw words. Font files are the exception to plain indexing, since a row without a
// file for a character range borrows one from another row of its group.
static uint32_t s_stringBits[(CONST_TEXT_NONE + 31) / 32];

static bool ConstTextInit()
{
    // Id 70 sets bit 6 of word 2.
    for (uint32_t id : s_protectedText)
        s_stringBits[id / 32] |= 1u << (id & 31);
    return true;
}

static const bool s_textInit = ConstTextInit();

static const ConstTextStyle s_textStyle[CONST_TEXT_STYLES] = {
    {0, 0, 0, 240, 240, 240, u"Body"},
    {1, 1, 0, 255, 255, 255, u"Emphasis"},
    {2, 0, 0, 180, 180, 180, u"Deemphasis"},
    {3, 0, 66, 255, 234, 184, u""},
    {4, 0, 66, 160, 160, 160, u""},
    {5, 0, 66, 255, 245, 223, u""},
    {6, 2, 64, 255, 241, 215, u""},
    {7, 3, 64, 255, 245, 223, u"Header1"},
    {8, 4, 64, 255, 234, 184, u"Header2"},
    {9, 6, 16, 235, 215, 160, u"BannerSub"},
    {10, 7, 16, 255, 235, 180, u""},
    {11, 5, 64, 240, 240, 240, u""},
    {12, 0, 0, 15, 15, 15, u""},
    {13, 3, 0, 0, 10, 32, u""},
    {14, 4, 0, 0, 21, 71, u""},
};

const ConstFileRef* ConstTextGetFileIds(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_fileId), "index < arrsize(s_fileId)");
    return s_fileId[index];
}

const uint32_t* ConstTextGetFileTable()
{
    (void)s_textInit;
    return s_stringBits;
}

const ConstFont* ConstFontGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_font), "index < arrsize(s_font)");
    return &s_font[index];
}

ConstFont* ConstFontGetTable()
{
    return s_font;
}

// The row's own file wins; otherwise the whole font table is scanned for the closest row of the
// same group.
uint32_t ConstFontGetFile(unsigned row, unsigned range)
{
    ASSERT_MSG(range < CONST_FONT_FILES, "range < CONST_FONT_FILES");
    const ConstFont* font = ConstFontGet(row);
    if (font->files[range].file)
        return font->files[range].file;
    uint32_t file = 0, best = UINT32_MAX;
    for (const ConstFont& other : s_font) {
        if (other.group != font->group || !other.files[range].file)
            continue;
        // The factor 64 makes height decide first: with size steps of 0 to 7, one unit of height
        // costs 64 and the widest step gap 7. On a tie the earlier row stays.
        const uint32_t distance =
            uint32_t(std::abs(int(other.cellHeight) - int(font->cellHeight))) * 64 +
            uint32_t(std::abs(int(other.sizeStep) - int(font->sizeStep)));
        if (distance < best) {
            best = distance;
            file = other.files[range].file;
        }
    }
    return file;
}

const ConstTextStyle* ConstTextStyleGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_textStyle), "index < arrsize(s_textStyle)");
    return &s_textStyle[index];
}

uint32_t ConstChapterGetA(unsigned chapter)
{
    ASSERT_MSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterText[chapter];
}

uint32_t ConstChapterGetB(unsigned chapter)
{
    ASSERT_MSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    // The table holds three runs of CHAPTERS texts, one run per getter.
    return s_chapterText[CHAPTERS + chapter];
}

uint32_t ConstChapterGetC(unsigned chapter)
{
    ASSERT_MSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterText[2 * CHAPTERS + chapter];
}
