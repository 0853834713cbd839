#include "tools/content/contentbook.h"

#include "tools/content/contentcanvas.h"
#include "tools/content/contenttrophy.h"
#include "tools/mapfile/mapworld.h"

#include <cstdint>

namespace {

const uint32_t PAPER = 0xFFF1E4C4;
const uint32_t PAPER_DARK = 0xFFE2CFA4;
const uint32_t INK = 0xFF4A3A28;
const uint32_t LEATHER = 0xFF6E2E1E;
const uint32_t GOLD = 0xFFC89A3A;
const uint32_t CLEAR = 0x00000000;

// Paper of w x h with a faint rule inside its used part (uw x uh from the
// top left), darker towards the fold (at the left or right edge).
std::vector<uint8_t> ContentbookPaper(unsigned w, unsigned h, unsigned uw, unsigned uh,
                                      int foldSide)
{
    CArtCanvas c(w, h);
    c.Fill(0, 0, int(uw), int(uh), PAPER);
    if (foldSide != 0)
        for (int i = 0; i < 12; ++i) {
            const int x = foldSide < 0 ? i : int(uw) - 1 - i;
            c.Fill(x, 0, x + 1, int(uh), i < 6 ? PAPER_DARK : PAPER);
        }
    c.Outline(10, 10, int(uw) - 10, int(uh) - 10, 1, PAPER_DARK);
    return c.Tga();
}

// Shading of the fold: dark at the fold edge fading out.
std::vector<uint8_t> ContentbookFold(bool before)
{
    CArtCanvas c(128, 512);
    for (int x = 0; x < 128; ++x) {
        const int fromFold = before ? 127 - x : x;
        const uint32_t alpha = uint32_t(std::max(0, 96 - fromFold * 3));
        c.Fill(x, 0, x + 1, 512, (alpha << 24) | 0x302010);
    }
    return c.Tga();
}

// The page corner: a turned-down triangle at the top right.
std::vector<uint8_t> ContentbookCorner()
{
    CArtCanvas c(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 64 - y; x < 64; ++x)
            c.Set(x, y, x + y == 64 ? INK : PAPER_DARK);
    return c.Tga();
}

// A picture of a page: a framed panel with the page's number.
std::vector<uint8_t> ContentbookPicture(unsigned w, unsigned h, uint32_t color, unsigned number)
{
    CArtCanvas c(w, h);
    c.Fill(0, 0, int(w), int(h), color);
    c.Outline(0, 0, int(w), int(h), 3, INK);
    const int scale = int(std::min(w, h)) / 12;
    const int x = int(w) / 2 - (number >= 10 ? 4 : 2) * scale + scale / 2;
    const int y = int(h) / 2 - 5 * scale / 2;
    if (number >= 10) {
        c.Digit(number / 10, x, y, scale, PAPER, INK);
        c.Digit(number % 10, x + 4 * scale, y, scale, PAPER, INK);
    } else {
        c.Digit(number, x, y, scale, PAPER, INK);
    }
    return c.Tga();
}

// A cipher symbol: a ring with a bar, on nothing.
std::vector<uint8_t> ContentbookSymbol(unsigned k)
{
    CArtCanvas c(64, 64);
    const uint32_t colors[] = {0xFF2E6B8C, 0xFF8C2E4E, 0xFF3C7A34, 0xFF7A5A1E};
    const uint32_t color = colors[k % 4];
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32, dy = y - 32, d = dx * dx + dy * dy;
            if (d <= 26 * 26 && d >= 18 * 18)
                c.Set(x, y, color);
        }
    if (k % 2)
        c.Fill(29, 8, 35, 56, color);
    else
        c.Fill(8, 29, 56, 35, color);
    return c.Tga();
}

// The scroll bar's four buttons (down, up, down pressed, up pressed).
std::vector<uint8_t> ContentbookScrollButtons()
{
    CArtCanvas c(64, 16);
    for (int k = 0; k < 4; ++k) {
        const int x0 = k * 16;
        c.Fill(x0 + 1, 1, x0 + 15, 15, k >= 2 ? PAPER_DARK : PAPER);
        c.Outline(x0 + 1, 1, x0 + 15, 15, 1, INK);
        const bool up = k % 2 == 1;
        for (int row = 0; row < 4; ++row) {
            const int y = up ? 6 + row : 9 - row;
            c.Fill(x0 + 8 - row - 1, y, x0 + 8 + row + 1, y + 1, INK);
        }
    }
    return c.Tga();
}

// Buttons of three states stacked: 64 x 36 each in a 64 x 128 sheet.
std::vector<uint8_t> ContentbookButtons(bool close)
{
    CArtCanvas c(64, 128);
    const uint32_t faces[3] = {LEATHER, 0xFF8A3E2A, 0xFF4E2014};
    for (int k = 0; k < 3; ++k) {
        const int y0 = k * 36;
        c.Fill(2, y0 + 2, 62, y0 + 34, faces[k]);
        c.Outline(2, y0 + 2, 62, y0 + 34, 2, GOLD);
        if (close)
            for (int i = 0; i < 16; ++i) {
                c.Fill(24 + i, y0 + 10 + i, 26 + i, y0 + 12 + i, GOLD);
                c.Fill(38 - i, y0 + 10 + i, 40 - i, y0 + 12 + i, GOLD);
            }
        else
            for (int line = 0; line < 3; ++line)
                c.Fill(18, y0 + 10 + line * 6, 46, y0 + 12 + line * 6, GOLD);
    }
    return c.Tga();
}

// The page state buttons: 16 images of 32 x 32 (8 by 2) in a 256 x 64 sheet.
std::vector<uint8_t> ContentbookStateButtons()
{
    const uint32_t colors[] = {0xFFB8A070, 0xFFD8C090, 0xFF907850, 0xFF8A8A8A,
                               0xFF3C7A34, 0xFF5A9A4E, 0xFF2E5A26, 0xFF8A8A8A,
                               0xFF2E6B8C, 0xFF4A8AAE, 0xFF1E4A62, 0xFF8A8A8A,
                               0xFF8C2E2E, 0xFFAE4A4A, 0xFF621E1E, 0xFF8A8A8A};
    return ContentMarkSheet(256, 64, 32, 16, colors, 16);
}

// The cipher book's model: a closed book of boxes (covers, pages and a
// clasp) with its closing sequence.
const std::vector<ContentTrophyBox> CONTENTBOOK_CIPHER_BOXES = {{{0, -6, 0}, {40, 2, 52}},
                                                                {{0, 6, 0}, {40, 2, 52}},
                                                                {{2, 0, 0}, {37, 4, 50}},
                                                                {{42, 0, 0}, {3, 8, 10}}};
const uint32_t CONTENTBOOK_CIPHER_CLOSE = 0x30502BC2;

} // namespace

std::vector<ContentArtFile> ContentBookBuild()
{
    std::vector<ContentArtFile> files;
    // The book types' art set.
    files.push_back({0x5080E, ContentbookPaper(256, 512, 256, 450, 1)});
    files.push_back({0x50810, ContentbookPaper(256, 512, 256, 450, 1)});
    files.push_back({0x50812, ContentbookPaper(256, 512, 256, 450, -1)});
    files.push_back({0x513DA, ContentbookPaper(256, 512, 256, 450, 0)});
    files.push_back({0x50828, ContentbookPaper(512, 512, 400, 500, 0)});
    files.push_back({0x50823, ContentbookPaper(128, 512, 128, 450, 1)});
    {
        CArtCanvas slot(64, 64);
        slot.Fill(0, 0, 64, 64, PAPER_DARK);
        slot.Outline(0, 0, 64, 64, 2, INK);
        files.push_back({0x51DCD, slot.Tga()});
    }
    files.push_back({0x50825, ContentbookPicture(128, 128, 0xFFB0A890, 0)});
    files.push_back({0x513DE, ContentbookFold(true)});
    files.push_back({0x513E0, ContentbookFold(false)});
    files.push_back({0x513E2, ContentbookCorner()});
    // Scroll bar: buttons, track and the sliced thumb.
    files.push_back({0x5082A, ContentbookScrollButtons()});
    {
        CArtCanvas track(16, 16);
        track.Fill(6, 0, 10, 16, PAPER_DARK);
        files.push_back({0x5082B, track.Tga()});
        CArtCanvas thumb(16, 16);
        thumb.Fill(1, 1, 15, 15, PAPER);
        thumb.Outline(1, 1, 15, 15, 1, INK);
        files.push_back({0x5082C, thumb.Tga()});
    }
    // Buttons: page states, close and contents.
    files.push_back({0x5080D, ContentbookStateButtons()});
    files.push_back({0x50827, ContentbookButtons(true)});
    files.push_back({0x513E4, ContentbookButtons(false)});
    // The page collection's background and thumbnail slot.
    {
        CArtCanvas back(256, 512);
        back.Fill(0, 0, 256, 256, 0xFF3A2A1E);
        back.Outline(0, 0, 256, 256, 3, GOLD);
        files.push_back({0x513E5, back.Tga()});
        CArtCanvas slot(64, 64);
        slot.Fill(2, 2, 62, 62, 0xFF5A4632);
        slot.Outline(2, 2, 62, 62, 1, GOLD);
        files.push_back({0x513E7, slot.Tga()});
    }
    // The reserved rows' pictures: book 0's 18, book 1's illustration and
    // its 5, the cipher book's symbols, the collection's 7 and the letter's.
    for (unsigned k = 0; k < 18; ++k)
        files.push_back({0x51520 + k, ContentbookPicture(256, 512, 0xFF7A8CA0, k + 1)});
    files.push_back({0x51540, ContentbookPicture(256, 512, 0xFF8CA07A, 0)});
    for (unsigned k = 0; k < 5; ++k)
        files.push_back({0x51550 + k, ContentbookPicture(256, 512, 0xFFA08C7A, k + 1)});
    for (unsigned k = 0; k < 4; ++k)
        files.push_back({0x51560 + k, ContentbookSymbol(k)});
    for (unsigned k = 0; k < 7; ++k)
        files.push_back({0x51570 + k, ContentbookPicture(64, 64, 0xFF9A7AA0, k + 1)});
    files.push_back({0x51578, ContentbookPicture(256, 512, 0xFFA0A07A, 1)});
    // The cipher book's model and its texture.
    const uint32_t texture = 0x51590;
    files.push_back({texture, MapFileFlatTexture(0x6E2E1E)});
    files.push_back({0x50822, ContentTrophyBoxModel(CONTENTBOOK_CIPHER_BOXES, texture,
                                                    {CONTENTBOOK_CIPHER_CLOSE}, 1.0f)});
    return files;
}
