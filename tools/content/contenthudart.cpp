// The HUD's placeholder art.
#include "tools/content/contenthudart.h"
#include "tools/content/contentcanvas.h"

#include <cstdlib>

namespace {

const uint32_t HUDART_ARROW = 0xFFF0F0F0; // the arrow's body, light as the bar's numbers
const uint32_t HUDART_INK = 0xC0101010;   // its outline, to stand out on any fill
const uint32_t HUDART_PAPER = 0xFF2C3C4C; // the hint picture's ground
const uint32_t HUDART_FRAME = 0xFF8C7A50; // and its border
const uint32_t HUDART_MARK = 0xFFE0C070;  // and its mark

// A chevron in the cell of texels [x0, x0 + width): its tip towards the left
// edge or the right one, as tall as the cell less a texel above and below,
// outlined so that it reads on a light fill as on a dark one.
void HudartChevron(CArtCanvas& c, int x0, bool left)
{
    const int w = int(CONTENT_HUD_RATE_ARROW_WIDTH), h = int(CONTENT_HUD_RATE_ARROW_HEIGHT);
    const int mid = h / 2;
    auto set = [&](int x, int y, uint32_t color) {
        if (x >= 0 && x < w)
            c.Set(x0 + x, y, color);
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 2; y < h - 2; ++y) {
            // A stroke 3 texels wide, from the tip (the middle rows, a texel
            // in) back to the far side (the top and bottom rows).
            const int d = y < mid ? mid - y : y - mid + 1; // 1 .. mid - 2
            const int back = 1 + (d - 1) * (w - 5) / (mid - 3);
            for (int k = 0; k < 3; ++k) {
                const int x = left ? back + k : w - 1 - back - k;
                if (pass == 0) {
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            set(x + dx, y + dy, HUDART_INK);
                } else {
                    set(x, y, HUDART_ARROW);
                }
            }
        }
    }
}

std::vector<uint8_t> HudartRateArrows()
{
    CArtCanvas c(32, CONTENT_HUD_RATE_ARROW_HEIGHT);
    HudartChevron(c, 0, true);
    HudartChevron(c, int(CONTENT_HUD_RATE_ARROW_WIDTH), false);
    return c.Tga();
}

// A framed square with an exclamation mark: plainly a placeholder.
std::vector<uint8_t> HudartHintPicture()
{
    const int size = 128;
    CArtCanvas c(size, size);
    c.Fill(4, 4, size - 4, size - 4, HUDART_PAPER);
    c.Outline(4, 4, size - 4, size - 4, 6, HUDART_FRAME);
    c.Fill(size / 2 - 8, 26, size / 2 + 8, 80, HUDART_MARK);
    c.Fill(size / 2 - 8, 90, size / 2 + 8, 106, HUDART_MARK);
    return c.Tga();
}

// A border frame for a nine-part border: an outline 6 texels wide on clear,
// in the bar's colour (bronze locked, green unlocked), a notch on the side
// that faces the screen's middle.
std::vector<uint8_t> HudartSkillBarBorder(bool unlocked, bool vertical)
{
    const int size = 64;
    const uint32_t color = unlocked ? 0xFF5C8C50 : 0xFF8C7A50;
    CArtCanvas c(size, size);
    c.Outline(2, 2, size - 2, size - 2, 6, color);
    c.Outline(2, 2, size - 2, size - 2, 1, HUDART_INK);
    if (vertical)
        c.Fill(size - 8, size / 2 - 6, size - 2, size / 2 + 6, HUDART_MARK);
    else
        c.Fill(size / 2 - 6, 2, size / 2 + 6, 8, HUDART_MARK);
    return c.Tga();
}

// Digits 1..9 and 0 as block digits; the function keys as their number
// under a bar.
std::vector<uint8_t> HudartKeyLabels()
{
    CArtCanvas c(128, 128);
    for (unsigned glyph = 0; glyph < 22; ++glyph) {
        const int x0 = int(glyph % 5) * 24, y0 = int(glyph / 5) * 24;
        if (glyph < 10) {
            c.Digit((glyph + 1) % 10, x0 + 8, y0 + 5, 3, HUDART_ARROW, HUDART_INK);
            continue;
        }
        const unsigned number = glyph - 9;
        c.Fill(x0 + 4, y0 + 3, x0 + 20, y0 + 5, HUDART_MARK);
        if (number < 10) {
            c.Digit(number, x0 + 9, y0 + 8, 2, HUDART_ARROW, HUDART_INK);
        } else {
            c.Digit(number / 10, x0 + 5, y0 + 8, 2, HUDART_ARROW, HUDART_INK);
            c.Digit(number % 10, x0 + 13, y0 + 8, 2, HUDART_ARROW, HUDART_INK);
        }
    }
    return c.Tga();
}

// Four dots in the four 16 x 16 cells.
std::vector<uint8_t> HudartStatusDots()
{
    const uint32_t colors[4] = {0xFFE04040, 0xFFE0C040, 0xFF4080E0, 0xFFF0F0F0};
    CArtCanvas c(32, 32);
    for (int i = 0; i < 4; ++i) {
        const int x0 = (i % 2) * 16, y0 = (i / 2) * 16;
        c.Fill(x0 + 3, y0 + 3, x0 + 13, y0 + 13, HUDART_INK);
        c.Fill(x0 + 4, y0 + 4, x0 + 12, y0 + 12, colors[i]);
    }
    return c.Tga();
}

// One, two and three bars in the first three 16 x 16 cells.
std::vector<uint8_t> HudartComboStates()
{
    CArtCanvas c(32, 32);
    for (int i = 0; i < 3; ++i) {
        const int x0 = (i % 2) * 16, y0 = (i / 2) * 16;
        for (int bar = 0; bar <= i; ++bar)
            c.Fill(x0 + 2 + bar * 4, y0 + 3, x0 + 5 + bar * 4, y0 + 13, HUDART_MARK);
    }
    return c.Tga();
}

// A weapon slot: a dark rounded square with a light rim.
std::vector<uint8_t> HudartWeaponSlot()
{
    const int size = 64;
    CArtCanvas c(size, size);
    c.Fill(4, 4, size - 4, size - 4, HUDART_PAPER);
    c.Outline(4, 4, size - 4, size - 4, 3, HUDART_FRAME);
    return c.Tga();
}

// Two coins, each a ringed disc in its 32 x 32 half: platinum, then gold.
std::vector<uint8_t> HudartGoldIcons()
{
    const uint32_t faces[2] = {0xFFD8DCE4, 0xFFE8B830};
    const uint32_t rims[2] = {0xFF8890A0, 0xFF9C6C10};
    CArtCanvas c(64, 32);
    for (int coin = 0; coin < 2; ++coin) {
        const int cx = coin * 32 + 16, cy = 16;
        for (int y = 0; y < 32; ++y)
            for (int x = coin * 32; x < coin * 32 + 32; ++x) {
                const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d <= 12 * 12)
                    c.Set(x, y, d >= 10 * 10 ? rims[coin] : faces[coin]);
            }
    }
    return c.Tga();
}

// A small framed button with a downward arrow in each 32 x 16 cell: the
// enabled face, the pressed one (darker, the arrow a texel lower) and the
// disabled one (grey).
std::vector<uint8_t> HudartGuildMenuButton()
{
    struct Face
    {
        uint32_t ground, rim, arrow;
        int drop;
    };
    const Face faces[3] = {{HUDART_PAPER, HUDART_FRAME, HUDART_MARK, 0},
                           {0xFF1C2834, HUDART_FRAME, HUDART_MARK, 1},
                           {0xFF383838, 0xFF606060, 0xFF7C7C7C, 0}};
    CArtCanvas c(64, 32);
    for (int i = 0; i < 3; ++i) {
        const int x0 = (i % 2) * 32, y0 = (i / 2) * 16;
        const Face& f = faces[i];
        c.Fill(x0 + 1, y0 + 1, x0 + 31, y0 + 15, f.ground);
        c.Outline(x0 + 1, y0 + 1, x0 + 31, y0 + 15, 1, f.rim);
        for (int row = 0; row < 4; ++row)
            c.Fill(x0 + 12 + row, y0 + 6 + row + f.drop, x0 + 20 - row, y0 + 7 + row + f.drop,
                   f.arrow);
    }
    return c.Tga();
}

// An option button's rim: dim, or bright under the mouse.
std::vector<uint8_t> HudartNpcBorder(bool hover)
{
    CArtCanvas c(32, 32);
    c.Outline(0, 0, 32, 32, 4, hover ? HUDART_MARK : HUDART_FRAME);
    return c.Tga();
}

// Option pictures: a framed square per cell, its number's last digit on a
// ground whose colour steps with the number, so pictures tell apart.
std::vector<uint8_t> HudartNpcIcons(int cell, int count)
{
    static const uint32_t grounds[4] = {0xFF3C6C9C, 0xFF6C9C3C, 0xFF9C3C6C, 0xFF9C7C3C};
    CArtCanvas c(unsigned(cell * 8), unsigned(cell * 4));
    for (int i = 0; i < count; ++i) {
        const int x0 = (i % 8) * cell, y0 = (i / 8) * cell;
        c.Fill(x0 + 1, y0 + 1, x0 + cell - 1, y0 + cell - 1, grounds[i % 4]);
        c.Outline(x0 + 1, y0 + 1, x0 + cell - 1, y0 + cell - 1, 1, HUDART_FRAME);
        const int scale = cell / 8;
        c.Digit(unsigned(i % 10), x0 + (cell - 3 * scale) / 2, y0 + (cell - 5 * scale) / 2, scale,
                HUDART_ARROW, HUDART_INK);
    }
    return c.Tga();
}

// A doll's border: a ring of the colour, two texels wide, with a softer
// texel inside it, on clear.
std::vector<uint8_t> HudartDollBorder(uint32_t color)
{
    CArtCanvas c(32, 32);
    c.Outline(0, 0, 32, 32, 2, color);
    c.Outline(2, 2, 30, 30, 1, (color & 0x00FFFFFF) | 0x80000000);
    return c.Tga();
}

// A sheet of paper with lines: the template glyph of the menu's button and
// of its first icon.
void HudartSheet(CArtCanvas& c, int x0, int y0, uint32_t paper, uint32_t ink)
{
    c.Fill(x0 + 6, y0 + 3, x0 + 18, y0 + 21, paper);
    c.Outline(x0 + 6, y0 + 3, x0 + 18, y0 + 21, 1, ink);
    for (int line = 0; line < 4; ++line)
        c.Fill(x0 + 8, y0 + 6 + line * 4, x0 + 16, y0 + 7 + line * 4, ink);
}

// The button at rest and open (darker, the sheet a texel lower).
std::vector<uint8_t> HudartTemplateMenuBackgrounds()
{
    CArtCanvas c(64, 32);
    for (int i = 0; i < 2; ++i) {
        const int x0 = i * 24;
        c.Fill(x0 + 1, 1, x0 + 23, 23, i ? 0xFF1C2834 : HUDART_PAPER);
        c.Outline(x0 + 1, 1, x0 + 23, 23, 1, HUDART_FRAME);
        HudartSheet(c, x0, i, 0xFFD8D0B8, 0xFF4C4030);
    }
    return c.Tga();
}

// Five icons, each plain and then highlighted (brighter), five to a row:
// a sheet, load (an arrow into a tray), save (a disk), a folder and code
// (brackets round a line).
std::vector<uint8_t> HudartTemplateMenuIcons()
{
    CArtCanvas c(128, 64);
    for (int image = 0; image < 10; ++image) {
        const int x0 = (image % 5) * 24, y0 = (image / 5) * 24;
        const bool hot = image % 2;
        const uint32_t ink = hot ? 0xFFFFF0C0 : HUDART_MARK;
        const uint32_t body = hot ? 0xFF7090C0 : 0xFF4C6C98;
        switch (image / 2) {
            case 0:
                HudartSheet(c, x0, y0, hot ? 0xFFF8F0D8 : 0xFFD8D0B8, 0xFF4C4030);
                break;
            case 1: // load
                c.Fill(x0 + 10, y0 + 3, x0 + 14, y0 + 12, ink);
                for (int row = 0; row < 5; ++row)
                    c.Fill(x0 + 6 + row, y0 + 12 + row, x0 + 18 - row, y0 + 13 + row, ink);
                c.Fill(x0 + 3, y0 + 18, x0 + 21, y0 + 21, body);
                break;
            case 2: // save
                c.Fill(x0 + 4, y0 + 3, x0 + 20, y0 + 21, body);
                c.Fill(x0 + 7, y0 + 3, x0 + 17, y0 + 9, ink);
                c.Fill(x0 + 7, y0 + 13, x0 + 17, y0 + 21, 0xFFE8E8E8);
                break;
            case 3: // folder
                c.Fill(x0 + 3, y0 + 5, x0 + 11, y0 + 8, ink);
                c.Fill(x0 + 3, y0 + 8, x0 + 21, y0 + 20, ink);
                c.Outline(x0 + 3, y0 + 8, x0 + 21, y0 + 20, 1, 0xFF6C5020);
                break;
            default: // code
                c.Fill(x0 + 4, y0 + 4, x0 + 6, y0 + 20, ink);
                c.Fill(x0 + 4, y0 + 4, x0 + 8, y0 + 6, ink);
                c.Fill(x0 + 4, y0 + 18, x0 + 8, y0 + 20, ink);
                c.Fill(x0 + 18, y0 + 4, x0 + 20, y0 + 20, ink);
                c.Fill(x0 + 16, y0 + 4, x0 + 20, y0 + 6, ink);
                c.Fill(x0 + 16, y0 + 18, x0 + 20, y0 + 20, ink);
                c.Fill(x0 + 9, y0 + 11, x0 + 15, y0 + 13, body);
                break;
        }
    }
    return c.Tga();
}

// A folder, a folder with an arrow up, a sheet: 16 x 16 each.
std::vector<uint8_t> HudartTemplateListIcons()
{
    CArtCanvas c(64, 16);
    for (int i = 0; i < 2; ++i) {
        const int x0 = i * 16;
        c.Fill(x0 + 1, 3, x0 + 7, 5, HUDART_MARK);
        c.Fill(x0 + 1, 5, x0 + 15, 14, HUDART_MARK);
        c.Outline(x0 + 1, 5, x0 + 15, 14, 1, 0xFF6C5020);
    }
    c.Fill(16 + 7, 7, 16 + 9, 12, 0xFF2C3C4C);
    c.Fill(16 + 5, 8, 16 + 11, 9, 0xFF2C3C4C);
    c.Fill(16 + 6, 7, 16 + 10, 8, 0xFF2C3C4C);
    c.Fill(32 + 3, 1, 32 + 13, 15, 0xFFD8D0B8);
    c.Outline(32 + 3, 1, 32 + 13, 15, 1, 0xFF4C4030);
    for (int line = 0; line < 3; ++line)
        c.Fill(32 + 5, 4 + line * 3, 32 + 11, 5 + line * 3, 0xFF4C4030);
    return c.Tga();
}

// A light rim, softer inside, on clear.
std::vector<uint8_t> HudartTemplateMenuHighlight()
{
    CArtCanvas c(32, 32);
    c.Outline(0, 0, 32, 32, 2, 0xC0FFF0C0);
    c.Outline(2, 2, 30, 30, 2, 0x60FFF0C0);
    return c.Tga();
}

// The observe switch's party buttons (32 x 32 cells, 4 a row): frames
// plain, checked, pushed and under the mouse over a clear middle where the
// team's colour shows, then the menu button plain and pushed (three dots).
std::vector<uint8_t> HudartObserveButtons()
{
    CArtCanvas c(128, 64);
    const uint32_t frames[4] = {0xFF707070, HUDART_MARK, 0xFF505050, 0xFFE0E0E0};
    for (int i = 0; i < 4; ++i)
        c.Outline(i * 32, 0, i * 32 + 32, 32, i == 1 ? 3 : 2, frames[i]);
    for (int i = 0; i < 2; ++i) {
        const int x = i * 32, y = 32;
        c.Fill(x + 2, y + 2, x + 30, y + 30, i ? 0xFF303030 : 0xFF484848);
        c.Outline(x, y, x + 32, y + 32, 2, 0xFF909090);
        for (int dot = 0; dot < 3; ++dot)
            c.Fill(x + 8 + dot * 7 + i, y + 14 + i, x + 11 + dot * 7 + i, y + 17 + i,
                   0xFFE0E0E0);
    }
    return c.Tga();
}

// The score boxes' icons (52 x 52 cells, 9 a row, 18 in all): a light
// mark on clear that the team colour tints, each cell's number in dots.
std::vector<uint8_t> HudartScoreIcons()
{
    CArtCanvas c(512, 128);
    for (int i = 0; i < 18; ++i) {
        const int x = (i % 9) * 52, y = (i / 9) * 52;
        c.Fill(x + 10, y + 10, x + 42, y + 42, 0xFFE8E8E8);
        c.Outline(x + 10, y + 10, x + 42, y + 42, 2, 0xFF606060);
        for (int dot = 0; dot <= i % 9; ++dot)
            c.Fill(x + 14 + dot * 3, y + 34 - (i / 9) * 6, x + 16 + dot * 3, y + 37 - (i / 9) * 6,
                   0xFF404040);
    }
    return c.Tga();
}

// The deck builder's toggle: a tab narrowing upward, its chevron up at rest
// and down when pressed, brighter under the pointer.
std::vector<uint8_t> HudartDeckToggle()
{
    CArtCanvas c(64, 64);
    for (int image = 0; image < 4; ++image) {
        const int y0 = image * 16;
        const bool hot = image & 1, pressed = image & 2;
        const uint32_t body = hot ? 0xFF6C5C38 : 0xFF4C4030;
        const uint32_t ink = hot ? 0xFFFFF0C0 : HUDART_MARK;
        for (int row = 0; row < 14; ++row) {
            const int inset = (13 - row) / 2;
            c.Fill(6 + inset, y0 + 1 + row, 58 - inset, y0 + 2 + row, body);
            c.Set(6 + inset, y0 + 1 + row, HUDART_FRAME);
            c.Set(57 - inset, y0 + 1 + row, HUDART_FRAME);
        }
        c.Fill(12, y0 + 1, 52, y0 + 2, HUDART_FRAME);
        for (int k = 0; k < 4; ++k) {
            const int y = pressed ? y0 + 5 + k : y0 + 11 - k;
            c.Fill(28 - 3 + k, y, 36 + 3 - k, y + 1, ink);
        }
    }
    return c.Tga();
}

// The trash can: a grey bin outline (lid with a handle, a body narrowing
// to its foot, three ribs) at rest on the left; the same bin in warning red
// on a dark red ground on the right, lit while an item is held over it.
std::vector<uint8_t> HudartTrash()
{
    CArtCanvas c(64, 32);
    for (int image = 0; image < 2; ++image) {
        const int x0 = image * 32;
        const uint32_t ink = image ? 0xFFFF7060 : 0xFFA8A8A8;
        if (image)
            c.Fill(x0 + 1, 1, x0 + 31, 31, 0x80601010);
        c.Fill(x0 + 13, 3, x0 + 19, 5, ink);     // handle
        c.Fill(x0 + 6, 5, x0 + 26, 8, ink);      // lid
        for (int y = 9; y < 29; ++y) {           // the body's sides
            const int inset = (y - 9) / 5;
            c.Fill(x0 + 8 + inset, y, x0 + 10 + inset, y + 1, ink);
            c.Fill(x0 + 22 - inset, y, x0 + 24 - inset, y + 1, ink);
        }
        c.Fill(x0 + 11, 28, x0 + 21, 30, ink);   // foot
        for (int rib = 0; rib < 3; ++rib)
            c.Fill(x0 + 13 + rib * 3, 11, x0 + 14 + rib * 3, 26, ink);
    }
    return c.Tga();
}

// The chat's open and close button: a plus (the chat closed, image 0, the
// top 40 x 32) and a minus (open, image 1, below it), light on clear.
std::vector<uint8_t> HudartChatState()
{
    CArtCanvas c(64, 64);
    for (int image = 0; image < 2; ++image) {
        const int y0 = image * 32;
        c.Fill(10, y0 + 13, 30, y0 + 19, HUDART_INK);
        c.Fill(11, y0 + 14, 29, y0 + 18, HUDART_ARROW);
        if (image == 0) {
            c.Fill(17, y0 + 6, 23, y0 + 26, HUDART_INK);
            c.Fill(18, y0 + 7, 22, y0 + 25, HUDART_ARROW);
            c.Fill(11, y0 + 14, 29, y0 + 18, HUDART_ARROW);
        }
    }
    return c.Tga();
}

} // namespace

std::vector<ContentArtFile> ContentHudArtBuild()
{
    return {{CONTENT_HUD_RATE_ARROWS, HudartRateArrows()},
            {CONTENT_HUD_STATUS_DOTS, HudartStatusDots()},
            {CONTENT_HUD_KEY_LABELS, HudartKeyLabels()},
            {CONTENT_HUD_SKILL_BAR_LOCKED_HORZ, HudartSkillBarBorder(false, false)},
            {CONTENT_HUD_SKILL_BAR_LOCKED_VERT, HudartSkillBarBorder(false, true)},
            {CONTENT_HUD_SKILL_BAR_UNLOCKED_HORZ, HudartSkillBarBorder(true, false)},
            {CONTENT_HUD_SKILL_BAR_UNLOCKED_VERT, HudartSkillBarBorder(true, true)},
            {CONTENT_HUD_WEAPON_SLOT, HudartWeaponSlot()},
            {CONTENT_HUD_COMBO_STATES, HudartComboStates()},
            {CONTENT_HUD_HINT_PICTURE, HudartHintPicture()},
            {CONTENT_HUD_TEMPLATE_MENU_BACKGROUNDS, HudartTemplateMenuBackgrounds()},
            {CONTENT_HUD_TEMPLATE_MENU_ICONS, HudartTemplateMenuIcons()},
            {CONTENT_HUD_TEMPLATE_MENU_HIGHLIGHT, HudartTemplateMenuHighlight()},
            {CONTENT_HUD_TEMPLATE_LIST_ICONS, HudartTemplateListIcons()},
            {CONTENT_HUD_GOLD_ICONS, HudartGoldIcons()},
            {CONTENT_HUD_GUILD_MENU_BUTTON, HudartGuildMenuButton()},
            {CONTENT_HUD_DOLL_HIGHLIGHT, HudartDollBorder(0xFFF0F0F0)},
            {CONTENT_HUD_DOLL_SELECT, HudartDollBorder(HUDART_MARK)},
            {CONTENT_HUD_OBSERVE_BUTTONS, HudartObserveButtons()},
            {CONTENT_HUD_SCORE_ICONS, HudartScoreIcons()},
            {CONTENT_HUD_NPC_BORDER, HudartNpcBorder(false)},
            {CONTENT_HUD_NPC_BORDER_HOVER, HudartNpcBorder(true)},
            {CONTENT_HUD_NPC_ICONS_LARGE, HudartNpcIcons(32, 26)},
            {CONTENT_HUD_NPC_ICONS_SMALL, HudartNpcIcons(16, 22)},
            {CONTENT_HUD_DECK_TOGGLE, HudartDeckToggle()},
            {CONTENT_HUD_TRASH, HudartTrash()},
            {CONTENT_HUD_CHAT_STATE, HudartChatState()}};
}
