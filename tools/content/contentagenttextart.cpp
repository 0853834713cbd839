// Placeholder art of the texts over agents.
#include "tools/content/contentagenttextart.h"
#include "tools/content/contentcanvas.h"

#include <cstdlib>

namespace {

const uint32_t ATART_INK = 0xFF181818;
const uint32_t ATART_PAPER = 0xF0F4F0E4;
// The bubble's words are drawn white: a dark bubble with a light edge.
const uint32_t ATART_BUBBLE_EDGE = 0xFFE8E0C8;
const uint32_t ATART_BUBBLE_FILL = 0xE0202428;

std::vector<uint8_t> AtartBubble()
{
    CArtCanvas c(64, 64);
    c.Fill(0, 0, 64, 54, ATART_BUBBLE_EDGE);
    c.Fill(2, 2, 62, 52, ATART_BUBBLE_FILL);
    // The tail: a wedge narrowing from the box's bottom edge.
    for (int row = 0; row < 10; ++row) {
        // Integer division steps the half width through 4, 4, 4, 3, 3, 2, 2, 2, 1, 1, so the tail
        // goes from 8 texels wide to 2.
        const int half = 4 - row * 4 / 10;
        // Starting at row 52 lays the tail over the box's two-row bottom rim, so the inner fill
        // opens the box into the tail.
        c.Fill(32 - half, 52 + row, 32 + half, 53 + row, ATART_BUBBLE_EDGE);
        // At half width 1 the inner span would be empty; those last two rows stay solid edge and
        // close the tip.
        if (half > 1)
            c.Fill(33 - half, 52 + row, 31 + half, 53 + row, ATART_BUBBLE_FILL);
    }
    return c.Tga();
}

std::vector<uint8_t> AtartMark()
{
    CArtCanvas c(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Summing the two axis distances gives a diamond: up to 9 is gold, 10 to 12 the dark
            // rim.
            const int d = std::abs(x - 16) + std::abs(y - 16);
            if (d <= 12)
                c.Set(x, y, d >= 10 ? ATART_INK : 0xFFE8C040);
        }
    return c.Tga();
}

std::vector<uint8_t> AtartPartyIcon()
{
    CArtCanvas c(16, 16);
    c.Fill(2, 1, 14, 15, ATART_INK);
    c.Fill(3, 2, 13, 14, 0xFF4080E0);
    c.Fill(7, 4, 9, 12, ATART_PAPER);
    c.Fill(5, 6, 11, 8, ATART_PAPER);
    return c.Tga();
}

std::vector<uint8_t> AtartDigits(uint32_t color)
{
    CArtCanvas c(128, 128);
    for (unsigned g = 0; g < 12; ++g) {
        // Glyph 11, the plus, lands in column 3 of row 2, at 96, 64; the fourth row of cells stays
        // unused.
        const int x0 = int(g % 4) * 32, y0 = int(g / 4) * 32;
        if (g < 10) {
            c.Digit(g, x0 + 9, y0 + 4, 5, color, ATART_INK);
            continue;
        }
        // Both signs share this bar; glyph 11 then adds the upright.
        c.Fill(x0 + 5, y0 + 13, x0 + 27, y0 + 19, ATART_INK);
        c.Fill(x0 + 6, y0 + 14, x0 + 26, y0 + 18, color);
        if (g == 11) {
            c.Fill(x0 + 13, y0 + 5, x0 + 19, y0 + 27, ATART_INK);
            c.Fill(x0 + 14, y0 + 6, x0 + 18, y0 + 26, color);
        }
    }
    return c.Tga();
}

} // namespace

std::vector<ContentArtFile> ContentAgentTextArtBuild()
{
    const uint32_t colors[5] = {0xFF60E060, 0xFF60A0F0, 0xFFF0E060, 0xFFF04040, 0xFFF09030};
    std::vector<ContentArtFile> files = {{CONTENT_AGENT_TEXT_PARTY_ICON, AtartPartyIcon()},
                                         {CONTENT_AGENT_TEXT_BUBBLE, AtartBubble()},
                                         {CONTENT_AGENT_TEXT_MARK, AtartMark()}};
    // Colours pair with sheets by index, not by ascending id: index 3, the red, goes to 265567.
    for (unsigned i = 0; i < 5; ++i)
        files.push_back({CONTENT_AGENT_TEXT_DIGITS[i], AtartDigits(colors[i])});
    return files;
}
