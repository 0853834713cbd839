// The start menu's placeholder art.
#include "tools/content/contentstartmenu.h"

#include "tools/content/contentcanvas.h"

namespace {

const uint32_t POPUP_ART = 143778;
const uint32_t BAR_ART = 143780;
const uint32_t ICON_ART = 143781;
const uint32_t INK = 0xFF101418, PALE = 0xFFD8D0B8, FRAME = 0xFF8C7A50, GOLD = 0xFFE0C070;
const uint32_t PANEL = 0xE0182028;
const int BAR_FACE_W = 128, BAR_FACE_H = 27, BAR_FACES = 4;
const int ICON = 24, ICON_COLUMNS = 256 / 24, ICONS = 18, ICON_STATES = 4;
const uint32_t ICON_COLORS[] = {0xFF8A4A3A, 0xFF3A5A8A, 0xFF4A7A3A, 0xFF7A6A2A,
                                0xFF6A3A7A, 0xFF2A6A6A, 0xFF7A3A5A, 0xFF5A5A5A};

uint32_t Lighter(uint32_t color, int delta)
{
    uint32_t out = color & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        int c = int((color >> shift) & 0xFF) + delta;
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        out |= uint32_t(c) << shift;
    }
    return out;
}

// Four faces stacked from the top: normal, hot, checked, checked and hot.
// Each is a panel with three lines (a menu mark) at its left end.
std::vector<uint8_t> BarFaces()
{
    CArtCanvas c(128, 128);
    for (int face = 0; face < BAR_FACES; ++face) {
        const int y = face * BAR_FACE_H;
        const bool hot = face & 1, checked = face >= 2;
        c.Fill(0, y + 3, BAR_FACE_W, y + BAR_FACE_H - 3, Lighter(PANEL, hot ? 28 : 0));
        c.Outline(0, y + 3, BAR_FACE_W, y + BAR_FACE_H - 3, 2, checked ? GOLD : FRAME);
        for (int line = 0; line < 3; ++line)
            c.Fill(6, y + 8 + line * 4, 18, y + 10 + line * 4, checked ? GOLD : PALE);
    }
    return c.Tga();
}

// Eighteen icons of four states each (normal, hot, pushed, pushed and hot),
// row by row, ten to a row: a square of the icon's colour with its number.
std::vector<uint8_t> Icons()
{
    CArtCanvas c(256, 256);
    for (int icon = 0; icon < ICONS; ++icon)
        for (int state = 0; state < ICON_STATES; ++state) {
            const int index = icon * ICON_STATES + state;
            const int x = (index % ICON_COLUMNS) * ICON, y = (index / ICON_COLUMNS) * ICON;
            const bool hot = state & 1, pushed = state >= 2;
            const uint32_t color =
                Lighter(ICON_COLORS[icon % 8], (hot ? 40 : 0) - (pushed ? 30 : 0));
            const int inset = pushed ? 2 : 1;
            c.Fill(x + inset, y + inset, x + ICON - inset, y + ICON - inset, color);
            c.Outline(x + inset, y + inset, x + ICON - inset, y + ICON - inset, 1,
                      hot ? GOLD : INK);
            const int tens = icon / 10, ones = icon % 10, scale = 2;
            if (tens)
                c.Digit(unsigned(tens), x + 5, y + 7, scale, PALE, INK);
            c.Digit(unsigned(ones), x + (tens ? 13 : 9), y + 7, scale, PALE, INK);
        }
    return c.Tga();
}

// The popup's frame: a dark panel with a double edge, nine-sliced.
std::vector<uint8_t> PopupBorder()
{
    CArtCanvas c(128, 128);
    c.Fill(0, 0, 128, 128, PANEL);
    c.Outline(0, 0, 128, 128, 2, FRAME);
    c.Outline(4, 4, 124, 124, 1, Lighter(FRAME, -40));
    return c.Tga();
}

} // namespace

std::vector<ContentArtFile> ContentStartMenuBuild()
{
    return {{POPUP_ART, PopupBorder()}, {BAR_ART, BarFaces()}, {ICON_ART, Icons()}};
}
