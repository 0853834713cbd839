// The neutral art of character creation.
#include "tools/content/contentcreate.h"
#include "tools/content/contentcanvas.h"

#include <algorithm>
#include <cstdlib>

namespace {

const uint32_t CLEAR = 0x00000000, DARK = 0xFF202830, GOLD = 0xFF8C7A50, PALE = 0xFFD8D0B8,
               LIT = 0xFFE0C070, GREY = 0xFF606060;

// A disc of radius r around (cx, cy) with a rim of `rim` pixels.
void Disc(CArtCanvas& c, int cx, int cy, int r, int rim, uint32_t fill, uint32_t edge)
{
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 <= r * r)
                c.Set(x, y, d2 > (r - rim) * (r - rim) ? edge : fill);
        }
}

// A tick with its corner at (x0, y0), `size` pixels wide.
void Tick(CArtCanvas& c, int x0, int y0, int size, uint32_t color)
{
    const int short_ = size / 3;
    for (int i = 0; i <= short_; ++i)
        c.Fill(x0 - short_ + i, y0 - short_ + i, x0 - short_ + i + 3, y0 - short_ + i + 3, color);
    for (int i = 0; i <= size - short_; ++i)
        c.Fill(x0 + i, y0 - i, x0 + i + 3, y0 - i + 3, color);
}

// The step marks, four 32 x 32 images in a 64 x 64 sheet: an open ring, the
// done tick (drawn over a step), a step and a lit step.
std::vector<uint8_t> StepMarks()
{
    CArtCanvas c(64, 64);
    Disc(c, 16, 16, 10, 2, CLEAR, PALE);
    Tick(c, 46, 20, 12, LIT);
    Disc(c, 16, 48, 10, 2, DARK, GOLD);
    Disc(c, 48, 48, 10, 2, LIT, PALE);
    return c.Tga();
}

// The current step's bar (64 x 32: 16-pixel caps, a stretched middle): a
// dark band with rounded ends between gold lines.
std::vector<uint8_t> StepBar()
{
    CArtCanvas c(64, 32);
    for (int y = 2; y < 30; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x < 14 ? 14 - x : (x > 49 ? x - 49 : 0), dy = std::abs(2 * y - 31);
            const int d2 = dx * dx * 4 + dy * dy;
            if (d2 > 28 * 28)
                continue;
            c.Set(x, y, d2 > 24 * 24 ? LIT : 0xE0283848);
        }
    return c.Tga();
}

// A panel: a fill inside an outline and a darker inner line.
std::vector<uint8_t> Panel(unsigned w, unsigned h, int inset, uint32_t fill, uint32_t edge)
{
    CArtCanvas c(w, h);
    const int x1 = int(w) - inset, y1 = int(h) - inset;
    c.Fill(inset, inset, x1, y1, fill);
    c.Outline(inset, inset, x1, y1, 2, edge);
    c.Outline(inset + 2, inset + 2, x1 - 2, y1 - 2, 1, 0xFF404040);
    return c.Tga();
}

// The download icons, eight 32 x 32 images in a 128 x 64 sheet: an arrow
// pointing down into a tray, one colour per equipment slot.
std::vector<uint8_t> DownloadIcons()
{
    static const uint32_t colors[8] = {GREY,       GREY,       0xFF5080C0, 0xFF50A060,
                                       0xFFC0A040, 0xFFB06040, 0xFF9060B0, GREY};
    CArtCanvas c(128, 64);
    for (int i = 0; i < 8; ++i) {
        const int x0 = (i % 4) * 32, y0 = (i / 4) * 32;
        c.Fill(x0 + 2, y0 + 2, x0 + 30, y0 + 30, 0xC0101418);
        c.Outline(x0 + 2, y0 + 2, x0 + 30, y0 + 30, 1, colors[i]);
        c.Fill(x0 + 14, y0 + 6, x0 + 18, y0 + 16, PALE);
        for (int r = 0; r < 7; ++r)
            c.Fill(x0 + 16 - (7 - r), y0 + 16 + r, x0 + 16 + (7 - r), y0 + 17 + r, PALE);
        c.Fill(x0 + 7, y0 + 25, x0 + 25, y0 + 27, colors[i]);
    }
    return c.Tga();
}

// The camera help picture (64 x 128, opaque: it is drawn as it is): a mouse
// with its right button lit (drag to turn) over a curved arrow.
std::vector<uint8_t> CameraHelp()
{
    CArtCanvas c(64, 128);
    c.Fill(0, 0, 64, 128, 0xFF182028);
    for (int y = 8; y < 88; ++y)
        for (int x = 8; x < 56; ++x) {
            const int dx = std::abs(2 * x - 63), dy = y < 32 ? 32 - y : (y > 64 ? y - 64 : 0);
            const int d2 = dx * dx + dy * dy * 4;
            if (d2 > 46 * 46)
                continue;
            const bool rim = d2 > 42 * 42;
            const bool button = y < 40 && x > 33;
            c.Set(x, y, rim ? PALE : (button ? LIT : DARK));
        }
    c.Fill(31, 10, 33, 40, PALE);
    c.Fill(10, 40, 54, 42, PALE);
    for (int x = 10; x < 54; ++x) {
        const int y = 110 - (x - 32) * (x - 32) / 40;
        c.Fill(x, y, x + 1, y + 3, PALE);
    }
    for (int r = 0; r < 6; ++r) {
        c.Fill(48 + r, 96 + r, 50 + r, 98 + r, PALE);
        c.Fill(48 + r, 108 - r, 50 + r, 110 - r, PALE);
    }
    return c.Tga();
}

// A card picture: a flat field inside a pale outline with the card's number
// as large block digits in the middle, so that every card reads apart.
std::vector<uint8_t> NumberedCard(unsigned w, unsigned h, unsigned number, uint32_t field)
{
    CArtCanvas c(w, h);
    c.Fill(0, 0, int(w), int(h), field);
    c.Outline(0, 0, int(w), int(h), 3, PALE);
    const int scale = int(std::min(w, h)) / 10;
    const int digits = number >= 10 ? 2 : 1;
    const int width = digits * 4 * scale - scale;
    int x = (int(w) - width) / 2;
    const int y = int(h) / 2 - 5 * scale / 2;
    if (number >= 10) {
        c.Digit(number / 10, x, y, scale, PALE, DARK);
        x += 4 * scale;
    }
    c.Digit(number % 10, x, y, scale, PALE, DARK);
    return c.Tga();
}

// The sex cards' stand-in where no figure can be drawn into them: a figure's
// outline (a head over a body) on a dark field.
std::vector<uint8_t> FigureCard(uint32_t figure)
{
    CArtCanvas c(128, 256);
    c.Fill(0, 0, 128, 256, 0xFF182028);
    c.Outline(0, 0, 128, 256, 3, PALE);
    Disc(c, 64, 56, 22, 3, figure, PALE);
    c.Fill(36, 86, 92, 200, PALE);
    c.Fill(39, 89, 89, 197, figure);
    return c.Tga();
}

// The body scale's strip (16 x 512, the upper 355 rows shown): a bar that
// widens from the short end at the bottom to the tall end at the top.
std::vector<uint8_t> ScaleStrip()
{
    CArtCanvas c(16, 512);
    for (int y = 0; y < 355; ++y) {
        const int half = 2 + (355 - y) * 5 / 355;
        c.Fill(8 - half, y, 8 + half, y + 1, y % 32 < 2 ? PALE : GOLD);
    }
    return c.Tga();
}

// The body scale's thumb (64 x 16), stretched from the figure to the strip
// at the height of its head: a thin pale line with a gold glow that fades
// above and below it, on clear, with faint beads along it that the thumb's
// shimmer moves.
std::vector<uint8_t> ScaleThumb()
{
    CArtCanvas c(64, 16);
    for (int y = 0; y < 16; ++y) {
        const int d = std::abs(2 * y - 15); // 1 at the middle rows, 15 at the edges
        const unsigned alpha = d <= 1 ? 0xFF : unsigned(std::max(0, 150 - d * 11));
        for (int x = 0; x < 64; ++x) {
            const uint32_t rgb = d <= 1 ? (x % 16 < 2 ? 0xFFFFFF : PALE & 0xFFFFFF) : LIT & 0xFFFFFF;
            c.Set(x, y, alpha << 24 | rgb);
        }
    }
    return c.Tga();
}

// The profession cards' fields, one colour each, by profession.
const uint32_t PROFESSION_FIELDS[10] = {0xFF5A6470, 0xFF3C6B3C, 0xFF3C5A8C, 0xFF4A3C5A, 0xFF7A3C8C,
                                        0xFF8C5A28, 0xFF8C2E2E, 0xFF2E7A7A, 0xFF6B6B2E, 0xFF2E4A6B};
// The professions' card files, by profession (1 to 10), and the chapters'.
const uint32_t PROFESSION_CARDS[10] = {164455, 164451, 164447, 164449, 164445,
                                       164443, 164441, 164453, 205464, 205462};
const uint32_t CHAPTER_CARDS[3] = {164429, 164431, 205456};
const uint32_t CHAPTER_FIELDS[3] = {0xFF8C4A28, 0xFF4A6B5A, 0xFF4A5A8C};

} // namespace

std::vector<ContentArtFile> ContentCreateArtBuild()
{
    std::vector<ContentArtFile> files = {
        {122641, DownloadIcons()},
        {144533, StepMarks()},
        {164424, StepBar()},
        {164435, Panel(64, 64, 0, CLEAR, PALE)},
        {164437, Panel(128, 128, 2, 0xC0101418, GOLD)},
        {164439, Panel(256, 64, 4, 0xD0182028, GOLD)},
        {175120, CameraHelp()},
        // The body scale: its thumb, its strip and the marker round its slot.
        {164459, ScaleThumb()},
        {164461, ScaleStrip()},
        {164463, Panel(32, 32, 0, CLEAR, LIT)},
        // The sex cards' stand-ins: male, female.
        {164465, FigureCard(0xFF8C3C5A)},
        {164467, FigureCard(0xFF3C5A8C)},
    };
    // The profession cards are drawn through 0.9 x 0.88 of their picture.
    for (unsigned i = 0; i < 10; ++i)
        files.push_back({PROFESSION_CARDS[i], NumberedCard(256, 512, i + 1, PROFESSION_FIELDS[i])});
    for (unsigned i = 0; i < 3; ++i)
        files.push_back({CHAPTER_CARDS[i], NumberedCard(128, 128, i + 1, CHAPTER_FIELDS[i])});
    std::sort(files.begin(), files.end(),
              [](const ContentArtFile& a, const ContentArtFile& b) { return a.fileId < b.fileId; });
    return files;
}
