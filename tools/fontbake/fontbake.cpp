// fontbake: rasterises a TrueType font with FreeType into coded glyphs (glyph
// range files and the source of the built-in font), checks and lists range
// files, bakes the fixture font (the range files of every script the game
// shows), and renders a line of text with the built-in or a baked font into
// a BMP.
//
// Usage:
//   fontbake range FONT.ttf CELL_HEIGHT FIRST TERM OUT    glyphs FIRST..TERM-1
//   fontbake builtin FONT.ttf OUT.cpp                     '!'..'~', cell 18 x 21
//   fontbake list RANGEFILE FIRST                         one line per glyph
//   fontbake fixture DIR [CELL_HEIGHT]                    the fixture font in DIR
//   fontbake uifonts DIR [--cjk]                          the UI's font files in DIR
//   fontbake render OUT.bmp TEXT [--flags N] [--color AARRGGBB] [--scale N]
//                  [--font DIR [--uifont ROW] | --builtin]
// uifonts bakes the files of the game's 120 UI fonts (the constant font
// table) into DIR, each named by its decimal file id and baked at the
// smallest cell height of the fonts that draw with it, hinted both ways:
// every character range of a UI font but the Hangul syllables and the
// unified ideographs, whose tens of thousands of glyphs a font of the demo
// content does without (the font then lacks those characters) unless --cjk
// asks for them too; and the font files windows load themselves (the score
// chart's labels).
// render draws with the fixture font (the ranges the text needs, baked for
// the run), a font baked into DIR, UI font ROW of the font table from the
// files uifonts baked into DIR, or the built-in font ('!'..'~'). A
// character the font file has no glyph for is baked as the font's own
// missing-glyph box; one no range holds is drawn as a box. TEXT is UTF-8. Codes may be decimal or
// 0x hexadecimal. Exit code 0 on success, 1 on a failure (bad font, bad range file, unwritable
// output), 2 for bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include "base/rtl/rtlstr.h"
#include "game/const/consttext.h"
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/fnt/fntbuiltin.h"
#include "engine/gr/fnt/fntfont.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgfmt.h"

namespace {

const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* CJK_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const uint32_t FIXTURE_CELL_HEIGHT = 20;
// The list of a baked font's ranges in its folder: "cell WIDTH HEIGHT", then
// "FIRST TERM FILE" a line.
const char* FIXTURE_LIST = "ranges.txt";

// The fixture font's ranges and the font file each is baked from.
struct FixtureRange
{
    uint32_t first, term;
    const char* file;
    const char* font;
};
const FixtureRange FIXTURE_RANGES[] = {
    {0x20, 0x100, "latin1.rng", DEFAULT_FONT},         // ASCII and Latin-1
    {0x100, 0x180, "latinexta.rng", DEFAULT_FONT},     // Latin Extended-A
    {0x2000, 0x2070, "punctuation.rng", DEFAULT_FONT}, // general punctuation
    {0x3000, 0x3100, "kana.rng", CJK_FONT},            // CJK punctuation, hiragana, katakana
    {0x3130, 0x3190, "jamo.rng", CJK_FONT},            // Hangul compatibility jamo
    {0x4E00, 0xA000, "hanzi.rng", CJK_FONT},           // CJK unified ideographs
    {0xAC00, 0xD7A4, "hangul.rng", CJK_FONT},          // Hangul syllables
    {0xFF00, 0xFFF0, "fullwidth.rng", CJK_FONT},       // full-width forms
};

// ---------------------------------------------------------------------------
// Coding

class CNibbleWriter
{
  public:
    void Nibble(uint32_t v)
    {
        if (!m_half)
            m_bytes.push_back(uint8_t(v & 0xF));
        else
            m_bytes.back() |= uint8_t((v & 0xF) << 4);
        m_half = !m_half;
    }
    void Short(uint32_t v)
    {
        if (v < 8) {
            Nibble(v);
        } else {
            Nibble((v & 7) | 8);
            Nibble(v >> 3);
        }
    }
    void Run(uint32_t length)
    {
        if (length <= 15) {
            Nibble(length - 1);
            return;
        }
        Nibble(15);
        uint32_t rest = length - 16;
        while (rest >= 15) {
            Nibble(15);
            rest -= 15;
        }
        Nibble(rest);
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
    bool m_half = false;
};

// A glyph as coverage levels (0-15) within its ink box.
struct LevelGlyph
{
    uint32_t top = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    std::vector<uint8_t> levels = {0};
};

std::vector<uint8_t> CodeGlyphType(const LevelGlyph& g, uint32_t type)
{
    CNibbleWriter w;
    w.Short(g.top);
    w.Short(g.width - 1);
    w.Short(g.height - 1);
    w.Nibble(type);
    const std::vector<uint8_t>& p = g.levels;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = i + 1;
        if (type == 1 && p[i] != 0 && p[i] != 15) {
            w.Nibble(p[i]);
            i = j;
            continue;
        }
        while (j < p.size() && p[j] == p[i])
            ++j;
        if (type == 1)
            w.Nibble(p[i]);
        w.Run(uint32_t(j - i));
        i = j;
    }
    return w.Bytes();
}

// The smallest coding: two-level runs when every pixel is empty or full.
std::vector<uint8_t> CodeGlyph(const LevelGlyph& g)
{
    std::vector<uint8_t> best = CodeGlyphType(g, 1);
    const bool twoLevel =
        std::all_of(g.levels.begin(), g.levels.end(), [](uint8_t v) { return v == 0 || v == 15; });
    if (twoLevel) {
        std::vector<uint8_t> runs = CodeGlyphType(g, g.levels[0] == 15 ? 15 : 0);
        if (runs.size() < best.size())
            best = runs;
    }
    return best;
}

uint8_t NearestLevel(uint8_t coverage)
{
    uint32_t best = 0;
    for (uint32_t i = 1; i < 16; ++i) {
        if (std::abs(int(FONT_LEVELS[i]) - coverage) < std::abs(int(FONT_LEVELS[best]) - coverage))
            best = i;
    }
    return uint8_t(best);
}

// ---------------------------------------------------------------------------
// Rasterising

class CRasteriser
{
  public:
    ~CRasteriser()
    {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_lib)
            FT_Done_FreeType(m_lib);
    }

    // Picks the largest pixel size whose line fits the cell height. Hinted
    // across too (`crisp`), stems land on whole columns: the UI's small
    // sizes would otherwise draw a thin stem as two grey columns.
    bool Open(const char* path, uint32_t cellHeight, bool crisp = false)
    {
        m_target = crisp ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_LIGHT;
        if (FT_Init_FreeType(&m_lib)) {
            fprintf(stderr, "fontbake: cannot start FreeType\n");
            return false;
        }
        // The font's own hints across too: the interpreter that follows them
        // in both directions.
        FT_UInt interpreter = TT_INTERPRETER_VERSION_35;
        if (crisp)
            FT_Property_Set(m_lib, "truetype", "interpreter-version", &interpreter);
        if (FT_New_Face(m_lib, path, 0, &m_face)) {
            fprintf(stderr, "fontbake: cannot open font %s\n", path);
            return false;
        }
        for (uint32_t size = cellHeight; size >= 4; --size) {
            if (FT_Set_Pixel_Sizes(m_face, 0, size))
                continue;
            const FT_Size_Metrics& m = m_face->size->metrics;
            const long ascent = (m.ascender + 63) >> 6;
            const long descent = (-m.descender + 63) >> 6;
            if (ascent + descent <= long(cellHeight)) {
                m_baseline = uint32_t(ascent);
                m_cellHeight = cellHeight;
                return true;
            }
        }
        fprintf(stderr, "fontbake: no size of the font fits %u rows\n", cellHeight);
        return false;
    }

    LevelGlyph Glyph(uint32_t ch, uint32_t maxWidth)
    {
        LevelGlyph g;
        // A character the font lacks gets the font's missing-glyph box
        // (glyph 0), unless it is a blank one.
        const FT_UInt index = FT_Get_Char_Index(m_face, ch);
        if ((!index && IGrFontIsBlankChar(ch)) ||
            FT_Load_Glyph(m_face, index, FT_LOAD_RENDER | m_target))
            return g;
        const FT_Bitmap& bm = m_face->glyph->bitmap;
        const int rowTop = int(m_baseline) - m_face->glyph->bitmap_top;
        // Ink box of the bitmap's rows that land inside the cell.
        int x0 = int(bm.width), x1 = -1, y0 = int(bm.rows), y1 = -1;
        for (int r = 0; r < int(bm.rows); ++r) {
            const int cellRow = rowTop + r;
            if (cellRow < 0 || cellRow >= int(m_cellHeight))
                continue;
            const uint8_t* row = bm.buffer + r * bm.pitch;
            for (int c = 0; c < int(bm.width); ++c) {
                if (NearestLevel(row[c])) {
                    x0 = std::min(x0, c);
                    x1 = std::max(x1, c);
                    y0 = std::min(y0, r);
                    y1 = std::max(y1, r);
                }
            }
        }
        if (x1 < 0)
            return g;
        x1 = std::min(x1, x0 + int(std::min(maxWidth, FONT_GLYPH_MAX_DIM)) - 1);
        y1 = std::min(y1, y0 + int(FONT_GLYPH_MAX_DIM) - 1);
        g.top = uint32_t(rowTop + y0);
        g.width = uint32_t(x1 - x0 + 1);
        g.height = uint32_t(y1 - y0 + 1);
        g.levels.clear();
        for (int r = y0; r <= y1; ++r)
            for (int c = x0; c <= x1; ++c)
                g.levels.push_back(NearestLevel(bm.buffer[r * bm.pitch + c]));
        return g;
    }

  private:
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
    uint32_t m_baseline = 0;
    uint32_t m_cellHeight = 0;
    FT_Int32 m_target = FT_LOAD_TARGET_LIGHT;
};

bool ParseCode(const char* text, uint32_t* value)
{
    char* end = nullptr;
    const unsigned long v = strtoul(text, &end, 0);
    if (!*text || *end || v > 0xFFFF)
        return false;
    *value = uint32_t(v);
    return true;
}

bool WriteFile(const std::string& path, const void* data, size_t bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "fontbake: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = fwrite(data, 1, bytes, f) == bytes;
    return (fclose(f) == 0) && ok;
}

std::vector<uint8_t> BakeRange(CRasteriser* r, uint32_t first, uint32_t term, uint32_t maxWidth)
{
    std::vector<uint8_t> out;
    for (uint32_t ch = first; ch < term; ++ch) {
        const std::vector<uint8_t> coded = CodeGlyph(r->Glyph(ch, maxWidth));
        out.insert(out.end(), coded.begin(), coded.end());
    }
    return out;
}

int CmdRange(int argc, char** argv)
{
    uint32_t cell, first, term;
    if (argc != 7 || !ParseCode(argv[3], &cell) || !ParseCode(argv[4], &first) ||
        !ParseCode(argv[5], &term) || cell < 4 || cell > FONT_GLYPH_MAX_DIM || !first ||
        term <= first)
        return 2;
    CRasteriser r;
    if (!r.Open(argv[2], cell))
        return 1;
    const std::vector<uint8_t> data = BakeRange(&r, first, term, FONT_GLYPH_MAX_DIM);
    if (!WriteFile(argv[6], data.data(), data.size()))
        return 1;
    printf("%u glyphs, %zu bytes\n", term - first, data.size());
    return 0;
}

int CmdBuiltin(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    CRasteriser r;
    if (!r.Open(argv[2], FONT_BUILTIN_CELL_Y))
        return 1;
    const std::vector<uint8_t> data = BakeRange(
        &r, FONT_BUILTIN_FIRST, FONT_BUILTIN_FIRST + FONT_BUILTIN_GLYPHS, FONT_BUILTIN_CELL_X);
    std::string text =
        "// The built-in font's coded glyphs, '!' to '~'. Written by tools/fontbake\n"
        "// (fontbake builtin) from DejaVu Sans; do not edit by hand.\n"
        "#include \"engine/gr/fnt/fntbuiltin.h\"\n\n"
        "const uint8_t FontBuiltInGlyphs[] = {";
    for (size_t i = 0; i < data.size(); ++i) {
        char item[16];
        snprintf(item, sizeof(item), "%s0x%02x,", i % 12 ? " " : "\n    ", data[i]);
        text += item;
    }
    text += "\n};\nconst uint32_t FONT_BUILTIN_BYTES = " + std::to_string(data.size()) + ";\n";
    if (!WriteFile(argv[3], text.data(), text.size()))
        return 1;
    printf("%u glyphs, %zu bytes\n", FONT_BUILTIN_GLYPHS, data.size());
    return 0;
}

int CmdList(int argc, char** argv)
{
    uint32_t first;
    if (argc != 4 || !ParseCode(argv[3], &first))
        return 2;
    std::vector<uint8_t> data;
    if (FILE* f = fopen(argv[2], "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            data.insert(data.end(), buf, buf + n);
        fclose(f);
    } else {
        fprintf(stderr, "fontbake: cannot read %s\n", argv[2]);
        return 1;
    }
    uint32_t count;
    if (!FontRangeCheck(data.data(), uint32_t(data.size()), 0x10000 - first, &count)) {
        printf("invalid range file\n");
        return 1;
    }
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FontGlyph g = {};
        const uint32_t size = FontGlyphGetSize(data.data(), offset, 0, &g);
        const FontGlyphDims d = FontGlyphGetDims(g, data.data());
        printf("0x%04x top %u size %ux%u bytes %u\n", first + i, d.top, d.width, d.height, size);
        offset += size;
    }
    printf("%u glyphs, %zu bytes\n", count, data.size());
    return 0;
}

// Bakes the fixture font into a folder: every range, or with a text only
// the ranges holding one of its characters. The names of the files written
// are added to `written`.
bool BakeFixture(const std::string& dir, uint32_t cell, const std::u16string* text,
                 std::vector<std::string>* written, uint32_t* glyphs)
{
    std::string list =
        "cell " + std::to_string(FONT_GLYPH_MAX_DIM) + " " + std::to_string(cell) + "\n";
    *glyphs = 0;
    for (const FixtureRange& range : FIXTURE_RANGES) {
        if (text && std::none_of(text->begin(), text->end(),
                                 [&](char16_t ch) { return ch >= range.first && ch < range.term; }))
            continue;
        CRasteriser r;
        if (!r.Open(range.font, cell))
            return false;
        const std::vector<uint8_t> data =
            BakeRange(&r, range.first, range.term, FONT_GLYPH_MAX_DIM);
        if (!WriteFile(dir + "/" + range.file, data.data(), data.size()))
            return false;
        written->push_back(range.file);
        char line[64];
        snprintf(line, sizeof(line), "0x%04x 0x%04x %s\n", range.first, range.term, range.file);
        list += line;
        *glyphs += range.term - range.first;
    }
    if (!WriteFile(dir + "/" + FIXTURE_LIST, list.data(), list.size()))
        return false;
    written->push_back(FIXTURE_LIST);
    return true;
}

int CmdFixture(int argc, char** argv)
{
    uint32_t cell = FIXTURE_CELL_HEIGHT;
    if (argc < 3 || argc > 4 || (argc == 4 && !ParseCode(argv[3], &cell)) || cell < 4 ||
        cell > FONT_GLYPH_MAX_DIM)
        return 2;
    std::vector<std::string> written;
    uint32_t glyphs = 0;
    if (!BakeFixture(argv[2], cell, nullptr, &written, &glyphs))
        return 1;
    printf("%zu ranges, %u glyphs\n", std::size(FIXTURE_RANGES), glyphs);
    return 0;
}

// The character range {first, limit} of each of a UI font's 13 files, and
// the font its glyphs come from (none: left out).
struct UiFontRange
{
    uint32_t first, limit;
    const char* font;
};
const UiFontRange UI_FONT_RANGES[CONST_FONT_FILES] = {
    {33, 127, DEFAULT_FONT},      {161, 255, DEFAULT_FONT},    {256, 384, DEFAULT_FONT},
    {913, 1120, DEFAULT_FONT},    {8208, 9835, DEFAULT_FONT},  {12288, 12320, CJK_FONT},
    {12353, 12544, CJK_FONT},     {12549, 12586, CJK_FONT},    {12593, 12687, CJK_FONT},
    {44032, 55204, nullptr},      {19968, 40870, nullptr},     {63744, 64107, CJK_FONT},
    {65281, 65511, CJK_FONT},
};
// The files of the Hangul syllables and the unified ideographs, baked only
// when asked.
const unsigned UI_FONT_HANGUL = 9;
const unsigned UI_FONT_IDEOGRAPHS = 10;

// Font files that windows load themselves, outside the font table: file id,
// cell height and character range {first, limit}.
struct UiFontExtra
{
    uint32_t file, cellHeight, first, limit;
};
const UiFontExtra UI_FONT_EXTRAS[] = {
    {0x1B49A, 7, 40, 63}, // the score chart's time labels: digits and the colon
};

// The cell height each UI font file is baked at, by file id, with its range
// (of the 13): the smallest of the font rows that draw with it. A row may
// draw a range with the file of another row of its set (ConstFontGetFile);
// a glyph baked for a taller cell would lose its tail below the baseline (the
// underscore all of it) at the bottom of a shorter one.
struct UiFontFile
{
    uint32_t cellHeight;
    unsigned range;
};
std::map<uint32_t, UiFontFile> UiFontFiles()
{
    std::map<uint32_t, UiFontFile> files;
    for (unsigned row = 0; row < CONST_FONTS; ++row) {
        const uint32_t cell = ConstFontGet(row)->cellHeight;
        for (unsigned k = 0; k < CONST_FONT_FILES && cell; ++k) {
            if (const uint32_t file = ConstFontGetFile(row, k)) {
                const auto [it, added] = files.try_emplace(file, UiFontFile{cell, k});
                it->second.cellHeight = std::min(it->second.cellHeight, cell);
            }
        }
    }
    return files;
}

int CmdUiFonts(int argc, char** argv)
{
    const bool cjk = argc == 4 && !strcmp(argv[3], "--cjk");
    if (argc != 3 && !cjk)
        return 2;
    const std::string dir = argv[2];
    uint32_t files = 0, glyphs = 0;
    for (const auto& [fileId, file] : UiFontFiles()) {
        const UiFontRange& range = UI_FONT_RANGES[file.range];
        const char* fontFile =
            cjk && (file.range == UI_FONT_HANGUL || file.range == UI_FONT_IDEOGRAPHS) ? CJK_FONT
                                                                                       : range.font;
        if (!fontFile)
            continue;
        CRasteriser r;
        if (!r.Open(fontFile, file.cellHeight, true))
            return 1;
        const std::vector<uint8_t> data =
            BakeRange(&r, range.first, range.limit, FONT_GLYPH_MAX_DIM);
        if (!WriteFile(dir + "/" + std::to_string(fileId), data.data(), data.size()))
            return 1;
        ++files;
        glyphs += range.limit - range.first;
    }
    for (const UiFontExtra& extra : UI_FONT_EXTRAS) {
        CRasteriser r;
        if (!r.Open(DEFAULT_FONT, extra.cellHeight, true))
            return 1;
        const std::vector<uint8_t> data =
            BakeRange(&r, extra.first, extra.limit, FONT_GLYPH_MAX_DIM);
        if (!WriteFile(dir + "/" + std::to_string(extra.file), data.data(), data.size()))
            return 1;
        ++files;
        glyphs += extra.limit - extra.first;
    }
    printf("%u files, %u glyphs\n", files, glyphs);
    return 0;
}

// Removes the files of a temporary folder and the folder.
void RemoveFolder(const std::string& dir, const std::vector<std::string>& files)
{
    if (dir.empty())
        return;
    for (const std::string& name : files)
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

// A font of the range files a folder lists (see FIXTURE_LIST); null, with a
// message, when the list cannot be read.
CIGrFont* OpenBakedFont(const std::string& dir)
{
    FILE* f = fopen((dir + "/" + FIXTURE_LIST).c_str(), "r");
    if (!f) {
        fprintf(stderr, "fontbake: no %s in %s (make it with fontbake fixture)\n", FIXTURE_LIST,
                dir.c_str());
        return nullptr;
    }
    unsigned cellW = 0, cellH = 0;
    CIGrFont* font = nullptr;
    if (fscanf(f, "cell %u %u", &cellW, &cellH) == 2 && cellW && cellH &&
        cellH <= FONT_GLYPH_MAX_DIM) {
        font = IGrFontCreate(false, cellW, cellH);
        unsigned first, term;
        char name[256];
        while (fscanf(f, "%x %x %255s", &first, &term, name) == 3) {
            const std::string path = dir + "/" + name;
            IGrFontAddRange(font, uint16_t(first), uint16_t(term),
                            std::u16string(path.begin(), path.end()).c_str());
        }
    } else {
        fprintf(stderr, "fontbake: %s/%s does not start with the cell size\n", dir.c_str(),
                FIXTURE_LIST);
    }
    fclose(f);
    return font;
}

// UI font ROW of the font table as the game builds it: its cell and the
// files it draws its ranges with, from a folder that fontbake uifonts baked.
CIGrFont* OpenUiFont(const std::string& dir, uint32_t row)
{
    const ConstFont* data = ConstFontGet(row);
    if (!data->cellHeight || data->cellHeight > FONT_GLYPH_MAX_DIM) {
        fprintf(stderr, "fontbake: UI font %u has no cell height\n", row);
        return nullptr;
    }
    CIGrFont* font = IGrFontCreate(false, data->cellWidth, data->cellHeight);
    for (unsigned k = 0; k < CONST_FONT_FILES; ++k) {
        if (const uint32_t file = ConstFontGetFile(row, k)) {
            const std::string path = dir + "/" + std::to_string(file);
            IGrFontAddRange(font, uint16_t(UI_FONT_RANGES[k].first),
                            uint16_t(UI_FONT_RANGES[k].limit),
                            std::u16string(path.begin(), path.end()).c_str());
        }
    }
    return font;
}

// ---------------------------------------------------------------------------
// Rendering a line with the built-in font or a baked one

int CmdRender(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string out = argv[2];
    const std::string text = argv[3];
    uint32_t flags = 0, color = 0xFFFFFFFF, scale = 2;
    std::string fontDir;
    bool builtIn = false;
    uint32_t uiFont = CONST_FONTS;
    for (int i = 4; i < argc; i += 2) {
        if (!strcmp(argv[i], "--builtin")) {
            builtIn = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            return 2;
        if (!strcmp(argv[i], "--font")) {
            fontDir = argv[i + 1];
            continue;
        }
        if (!strcmp(argv[i], "--uifont")) {
            if (!ParseCode(argv[i + 1], &uiFont) || uiFont >= CONST_FONTS)
                return 2;
            continue;
        }
        char* end = nullptr;
        const unsigned long v = strtoul(argv[i + 1], &end, !strcmp(argv[i], "--color") ? 16 : 0);
        if (*end)
            return 2;
        if (!strcmp(argv[i], "--flags"))
            flags = uint32_t(v);
        else if (!strcmp(argv[i], "--color"))
            color = uint32_t(v);
        else if (!strcmp(argv[i], "--scale") && v >= 1 && v <= 8)
            scale = uint32_t(v);
        else
            return 2;
    }
    if (text.empty() || (uiFont < CONST_FONTS && (builtIn || fontDir.empty())))
        return 2;

    // The text as UTF-16.
    std::u16string wide(text.size() + 1, u'\0');
    wide.resize(StrFromUtf8(wide.data(), text.c_str(), unsigned(wide.size())));
    // Without a font named, the fixture font's ranges that the text needs,
    // baked into a folder of its own for this run.
    std::string tempDir;
    std::vector<std::string> tempFiles;
    if (!builtIn && fontDir.empty()) {
        char pattern[] = "/tmp/fontbake-XXXXXX";
        const char* made = mkdtemp(pattern);
        uint32_t glyphs = 0;
        if (!made) {
            fprintf(stderr, "fontbake: cannot make a folder for the font\n");
            return 1;
        }
        tempDir = fontDir = made;
        if (!BakeFixture(fontDir, FIXTURE_CELL_HEIGHT, &wide, &tempFiles, &glyphs))
            fontDir.clear();
    }
    CIGrFont* font =
        builtIn                 ? IGrFontCreateBuiltIn()
        : uiFont < CONST_FONTS ? OpenUiFont(fontDir, uiFont)
        : fontDir.empty()       ? nullptr
                                : OpenBakedFont(fontDir);
    if (!font) {
        RemoveFolder(tempDir, tempFiles);
        return 1;
    }
    const char16_t* begin = wide.data();
    const char16_t* end = begin + wide.size();
    const FontTextSize measured = IGrFontMeasureText(font, begin, end, 0xFFFFFFFF, flags, nullptr);
    const uint32_t w = measured.width, h = measured.height;
    CFontBand band;
    const FontClipRect clip = {-1e6f, -1e6f, 1e6f, 1e6f};
    band.Init(float(h), 0.0f, 0.0f, clip, w, h);

    // The converted line: 16-bit pixels, one margin column on each side.
    const uint32_t lineW = w + 2 + FONT_MAX_CX;
    const uint32_t lineH = band.BandDims().y;
    std::vector<uint8_t> line(size_t(lineW) * lineH * 2, 0);
    uint8_t* lineLevels[1] = {line.data()};
    const uint8_t* lv = font->m_levels;
    const uint8_t alphaLevels[2] = {lv[FONT_LEVEL_ALPHA_START], lv[FONT_LEVEL_ALPHA_FULL]};
    const uint8_t colorLevels[2] = {lv[FONT_LEVEL_COLOR], lv[FONT_LEVEL_HIGHLIGHT]};
    const uint32_t* ramp = FontGetRamp(GR_FORMAT_ARGB4444, color, alphaLevels, colorLevels);

    FontRenderState state;
    IGrFontRenderBegin(&state, begin);
    uint32_t bands = 0, minTop = FONT_MAX_CY, maxBottom = 0;
    FontDims size;
    FontBandWindow win;
    while (IGrFontRenderBand(font, &band, bands, end, flags, &state, &minTop, &maxBottom, &size,
                             &win)) {
        uint8_t* const* bandLevels = band.Levels();
        FontConvert(lineLevels, uint32_t(win.left + 1), 0, lineW, bandLevels, size, 1, flags, ramp,
                    2);
        ++bands;
    }
    font->DecRef();
    RemoveFolder(tempDir, tempFiles);

    // Over a dark background, scaled up, with a margin.
    const uint32_t margin = 4;
    const uint32_t imgW = (w + 2 * margin) * scale, imgH = (h + 2 * margin) * scale;
    std::vector<uint32_t> img(size_t(imgW) * imgH);
    const uint32_t bg[3] = {0x30, 0x28, 0x20}; // blue, green, red
    for (uint32_t y = 0; y < imgH; ++y) {
        for (uint32_t x = 0; x < imgW; ++x) {
            const int64_t tx = int64_t(x / scale) - margin + 1, ty = int64_t(y / scale) - margin;
            uint32_t argb = 0;
            if (tx >= 0 && ty >= 0 && tx < int64_t(lineW) && ty < int64_t(h)) {
                const uint8_t* p = &line[(size_t(ty) * lineW + size_t(tx)) * 2];
                argb = ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444,
                                          uint32_t(p[0]) | uint32_t(p[1]) << 8);
            }
            const uint32_t a = argb >> 24;
            uint32_t pixel = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t fg = (argb >> (8 * c)) & 0xFF;
                pixel |= ((fg * a + bg[c] * (255 - a)) / 255) << (8 * c);
            }
            img[size_t(y) * imgW + x] = pixel;
        }
    }
    FontAgeRamps(1);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(img.data())};
    TArray<uint8_t> bytes;
    if (!ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, ImgDims{imgW, imgH}, 1, false, &bytes) ||
        !WriteFile(out, bytes.Ptr(), bytes.Count()))
        return 1;
    printf("%zu characters, %u x %u pixels of text, %u bands, %u x %u image\n", wide.size(), w, h,
           bands, imgW, imgH);
    return 0;
}

void Usage()
{
    fprintf(stderr, "usage: fontbake range FONT.ttf CELL_HEIGHT FIRST TERM OUT\n"
                    "       fontbake builtin [FONT.ttf] OUT.cpp\n"
                    "       fontbake list RANGEFILE FIRST\n"
                    "       fontbake fixture DIR [CELL_HEIGHT]\n"
                    "       fontbake uifonts DIR [--cjk]\n"
                    "       fontbake render OUT.bmp TEXT [--flags N] [--color AARRGGBB] "
                    "[--scale N] [--font DIR [--uifont ROW] | --builtin]\n");
}

} // namespace

int main(int argc, char** argv)
{
    int rc = 2;
    if (argc >= 2) {
        const std::string cmd = argv[1];
        if (cmd == "range")
            rc = CmdRange(argc, argv);
        else if (cmd == "builtin" && argc == 3) {
            char* args[] = {argv[0], argv[1], const_cast<char*>(DEFAULT_FONT), argv[2]};
            rc = CmdBuiltin(4, args);
        } else if (cmd == "builtin")
            rc = CmdBuiltin(argc, argv);
        else if (cmd == "list")
            rc = CmdList(argc, argv);
        else if (cmd == "fixture")
            rc = CmdFixture(argc, argv);
        else if (cmd == "uifonts")
            rc = CmdUiFonts(argc, argv);
        else if (cmd == "render")
            rc = CmdRender(argc, argv);
    }
    if (rc == 2)
        Usage();
    return rc;
}
