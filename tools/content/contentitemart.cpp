// The neutral art of the item slots and the colour picker.
#include "tools/content/contentitemart.h"

#include "tools/content/contentcanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const uint32_t FRAME = 0xFF8C7A50, PALE = 0xFFD8D0B8, GLOW = 0xFFE0C070, GREY = 0xFF606060;
const uint32_t INK = 0xFF101418;

uint32_t Shade(uint32_t color, int delta)
{
    auto ch = [&](int shift) {
        return uint32_t(std::clamp(int((color >> shift) & 0xFF) + delta, 0, 255)) << shift;
    };
    return (color & 0xFF000000) | ch(16) | ch(8) | ch(0);
}

// Slot backgrounds: 2 x 2 tiles of 52 x 64 (plain, unused, alternate,
// selected); the plain one light, so that the rarity colours tint it.
std::vector<uint8_t> Backgrounds()
{
    CArtCanvas c(128, 128);
    const uint32_t fills[4] = {0xFF8A9098, 0xFF6A7078, 0xFF50647A, 0xFF8A7A50};
    for (int tile = 0; tile < 4; ++tile) {
        const int x = (tile % 2) * 52, y = (tile / 2) * 64;
        c.Fill(x + 2, y + 2, x + 50, y + 62, fills[tile]);
        c.Fill(x + 2, y + 2, x + 50, y + 12, Shade(fills[tile], 24));
    }
    return c.Tga();
}

// Slot borders: plain, highlighted, dimmed, selected; clear inside.
std::vector<uint8_t> Borders()
{
    CArtCanvas c(128, 128);
    const uint32_t edges[4] = {FRAME, PALE, GREY, GLOW};
    const int widths[4] = {2, 2, 2, 3};
    for (int tile = 0; tile < 4; ++tile) {
        const int x = (tile % 2) * 52, y = (tile / 2) * 64;
        c.Outline(x + 1, y + 1, x + 51, y + 63, widths[tile], edges[tile]);
    }
    return c.Tga();
}

// Key labels: 24 x 24 cells, five a row; keys 1 to 9 and 0, then marks.
std::vector<uint8_t> Keys()
{
    CArtCanvas c(128, 128);
    for (int cell = 0; cell < 25; ++cell) {
        const int x = (cell % 5) * 24, y = (cell / 5) * 24;
        c.Fill(x + 5, y + 5, x + 19, y + 19, 0xE0202830);
        c.Outline(x + 5, y + 5, x + 19, y + 19, 1, PALE);
        if (cell < 10)
            c.Digit(unsigned((cell + 1) % 10), x + 9, y + 7, 2, PALE, INK);
        else
            c.Fill(x + 10, y + 10, x + 14, y + 14, PALE);
    }
    return c.Tga();
}

// Stack digits: 20 x 20 cells, six a row; cell 11 the small badge.
std::vector<uint8_t> Digits()
{
    CArtCanvas c(128, 64);
    for (unsigned digit = 0; digit < 10; ++digit) {
        const int x = int(digit % 6) * 20, y = int(digit / 6) * 20;
        c.Digit(digit, x + 5, y + 3, 3, 0xFFF0F0F0, INK);
    }
    const int bx = (11 % 6) * 20, by = (11 / 6) * 20;
    c.Fill(bx + 4, by + 4, bx + 16, by + 16, INK);
    c.Fill(bx + 5, by + 5, bx + 15, by + 15, 0xFF40C060);
    return c.Tga();
}

// A gold diamond badge.
std::vector<uint8_t> Badge()
{
    CArtCanvas c(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int d = std::abs(x - 16) + std::abs(y - 16);
            if (d <= 12)
                c.Set(x, y, d >= 11 ? INK : GLOW);
        }
    return c.Tga();
}

// The fixed icon: a grey box with a cross, in the slot's 52 columns.
std::vector<uint8_t> FixedIcon()
{
    CArtCanvas c(64, 64);
    c.Fill(8, 10, 44, 54, 0xFF505860);
    c.Outline(8, 10, 44, 54, 2, PALE);
    for (int i = 0; i < 26; ++i) {
        c.Fill(13 + i, 19 + i, 15 + i, 21 + i, PALE);
        c.Fill(37 - i, 19 + i, 39 - i, 21 + i, PALE);
    }
    return c.Tga();
}

// The loading image: a ring of eight segments fading round, in the top-left
// 56 x 56.
std::vector<uint8_t> Loading()
{
    CArtCanvas c(64, 64);
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 56; ++x) {
            const float dx = float(x) + 0.5f - 28, dy = float(y) + 0.5f - 28;
            const float r = std::hypot(dx, dy);
            if (r < 12 || r > 20)
                continue;
            const float turn = (std::atan2(dy, dx) + 3.1415927f) / 6.2831853f;
            const int segment = int(turn * 8) % 8;
            if (std::fmod(turn * 8, 1.0f) > 0.75f)
                continue;
            const auto alpha = uint32_t(64 + segment * 27);
            c.Set(x, y, alpha << 24 | (PALE & 0xFFFFFF));
        }
    return c.Tga();
}

// The swatch strip: the frame at rest, a spare, the highlighted frame and
// the colour mask (a saturated red that the dye adjustments turn).
std::vector<uint8_t> Swatches()
{
    CArtCanvas c(128, 32);
    c.Outline(1, 1, 31, 31, 2, FRAME);
    c.Outline(33, 1, 63, 31, 2, FRAME);
    c.Outline(65, 1, 95, 31, 3, GLOW);
    c.Fill(100, 4, 124, 28, 0xFFB03838);
    c.Fill(100, 4, 124, 8, 0xFFD05050);
    return c.Tga();
}

// The picture an item shows when its file has no interface texture: a
// grey tile with a dark rim and a pale cross.
std::vector<uint8_t> MissingIcon()
{
    CArtCanvas c(64, 64);
    c.Fill(0, 0, 64, 64, GREY);
    c.Outline(0, 0, 64, 64, 4, INK);
    for (int i = 12; i < 52; ++i) {
        c.Fill(i - 2, i - 2, i + 2, i + 2, PALE);
        c.Fill(i - 2, 62 - i, i + 2, 66 - i, PALE);
    }
    return c.Tga();
}

// Its dye mask: clear, so no dye shows on it.
std::vector<uint8_t> MissingMask()
{
    CArtCanvas c(64, 64);
    return c.Tga();
}

// The guild services' icons: 14 of 64 x 64 in a 256 x 256 sheet, each a
// shield of its own colour with its number in block digits.
std::vector<uint8_t> GuildServiceIcons()
{
    CArtCanvas c(256, 256);
    for (unsigned i = 0; i < 14; ++i) {
        const int x = int(i % 4) * 64, y = int(i / 4) * 64;
        const uint32_t color = 0xFF000000 | ((0x40 + i * 11) << 16) | ((0xA0 - i * 5) << 8) |
                               (0x30 + i * 13);
        c.Fill(x + 8, y + 6, x + 56, y + 44, color);
        for (int row = 44; row < 58; ++row)
            c.Fill(x + 8 + (row - 44) * 2, y + row, x + 56 - (row - 44) * 2, y + row + 1, color);
        c.Outline(x + 6, y + 4, x + 58, y + 46, 2, INK);
        if (i >= 10)
            c.Digit(1, x + 14, y + 14, 4, Shade(color, 80), INK);
        c.Digit(i % 10, x + 32, y + 14, 4, Shade(color, 80), INK);
    }
    return c.Tga();
}

// The equipment panel's background behind the doll: a dark pane with a
// rim, a lighter stand in the doll's place and a plinth at its feet; the
// hero's in green, the own character's in blue.
std::vector<uint8_t> EquipmentBackground(uint32_t pane)
{
    CArtCanvas c(256, 256);
    c.Fill(0, 0, 256, 256, pane);
    c.Outline(0, 0, 256, 256, 3, FRAME);
    c.Fill(52, 8, 204, 160, Shade(pane, 14));
    c.Outline(52, 8, 204, 160, 1, Shade(pane, 40));
    for (int row = 0; row < 8; ++row)
        c.Fill(84 - row * 2, 146 + row, 172 + row * 2, 147 + row, Shade(pane, 30 - row * 2));
    return c.Tga();
}

// The visibility menus' button: at rest and open (darker), 24 x 24 each.
std::vector<uint8_t> VisibilityBackgrounds()
{
    CArtCanvas c(64, 32);
    for (int i = 0; i < 2; ++i) {
        const int x0 = i * 24;
        c.Fill(x0 + 1, 1, x0 + 23, 23, i ? 0xFF1C2834 : 0xFF34465A);
        c.Outline(x0 + 1, 1, x0 + 23, 23, 1, FRAME);
    }
    return c.Tga();
}

// An eye in a 24 x 24 cell: the lids as a lens, the iris in its middle.
void VisibilityEye(CArtCanvas& c, int x0, int y0, uint32_t ink)
{
    for (int x = 3; x < 21; ++x) {
        const int half = 6 - std::abs(x - 12) * 2 / 3;
        c.Set(x0 + x, y0 + 12 - half, ink);
        c.Set(x0 + x, y0 + 12 + half, ink);
    }
    c.Fill(x0 + 10, y0 + 9, x0 + 14, y0 + 15, ink);
}

// The options' icons, each plain then highlighted (brighter), five to a
// row: always shown (an eye), in towns (a house), outside them (a sword)
// and hidden (an eye struck through).
std::vector<uint8_t> VisibilityIcons()
{
    CArtCanvas c(128, 64);
    for (int image = 0; image < 8; ++image) {
        const int x0 = (image % 5) * 24, y0 = (image / 5) * 24;
        const uint32_t ink = image % 2 ? 0xFFFFF0C0 : PALE;
        switch (image / 2) {
            case 0:
                VisibilityEye(c, x0, y0, ink);
                break;
            case 1: // a house
                for (int row = 0; row < 7; ++row)
                    c.Fill(x0 + 11 - row, y0 + 4 + row, x0 + 13 + row, y0 + 5 + row, ink);
                c.Fill(x0 + 6, y0 + 11, x0 + 18, y0 + 20, ink);
                c.Fill(x0 + 10, y0 + 14, x0 + 14, y0 + 20, INK);
                break;
            case 2: // a sword
                c.Fill(x0 + 11, y0 + 3, x0 + 13, y0 + 16, ink);
                c.Fill(x0 + 7, y0 + 16, x0 + 17, y0 + 18, ink);
                c.Fill(x0 + 11, y0 + 18, x0 + 13, y0 + 21, GLOW);
                break;
            default: // hidden
                VisibilityEye(c, x0, y0, ink);
                for (int i = 0; i < 16; ++i)
                    c.Fill(x0 + 4 + i, y0 + 19 - i, x0 + 6 + i, y0 + 21 - i, 0xFFD04040);
                break;
        }
    }
    return c.Tga();
}

// A line of square dots `width` texels across from (x0, y0) to (x1, y1).
void ArtLine(CArtCanvas* c, int x0, int y0, int x1, int y1, int width, uint32_t color)
{
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const int x = steps ? x0 + (x1 - x0) * i / steps : x0;
        const int y = steps ? y0 + (y1 - y0) * i / steps : y0;
        c->Fill(x - width / 2, y - width / 2, x - width / 2 + width, y - width / 2 + width, color);
    }
}

void ArtDisc(CArtCanvas* c, int cx, int cy, int r, uint32_t color)
{
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r)
                c->Set(cx + x, cy + y, color);
}

// The silhouette of an item unlock type button's type in a 32 x 32 cell
// whose top left is (x, y), in `ink`: a sword for any weapon and for
// swords, an axe, a hammer, a bow, a staff, two daggers, a scythe, a spear,
// a star for any named item, an orb for off-hand items and a wand.
void UnlockTypeGlyph(CArtCanvas* c, unsigned type, int x, int y, uint32_t ink)
{
    auto line = [&](int x0, int y0, int x1, int y1, int w) {
        ArtLine(c, x + x0, y + y0, x + x1, y + y1, w, ink);
    };
    switch (type) {
        case 0:
        case 27: // sword
            line(9, 23, 23, 9, 3);
            line(7, 19, 13, 25, 2);
            line(5, 27, 8, 24, 3);
            break;
        case 2: // axe
            line(9, 26, 21, 8, 2);
            c->Fill(x + 17, y + 6, x + 26, y + 15, ink);
            break;
        case 15: // hammer
            line(10, 26, 19, 11, 2);
            c->Fill(x + 14, y + 5, x + 27, y + 13, ink);
            break;
        case 5: // bow
            for (int a = 0; a <= 20; ++a) {
                const int dy = a - 10;
                c->Fill(x + 10 + dy * dy / 10, y + 6 + a, x + 13 + dy * dy / 10, y + 7 + a, ink);
            }
            line(20, 6, 20, 26, 1);
            break;
        case 26: // staff
            line(16, 27, 16, 10, 2);
            ArtDisc(c, x + 16, y + 7, 4, ink);
            break;
        case 32: // daggers
            line(8, 24, 15, 10, 2);
            line(24, 24, 17, 10, 2);
            line(6, 21, 12, 24, 2);
            line(26, 21, 20, 24, 2);
            break;
        case 35: // scythe
            line(12, 27, 18, 5, 2);
            line(18, 5, 27, 9, 2);
            line(27, 9, 25, 14, 2);
            break;
        case 36: // spear
            line(7, 27, 22, 10, 2);
            for (int r = 0; r < 6; ++r)
                line(22 + r / 2, 10 - r, 26 - r / 2, 6 + r / 2, 1);
            break;
        case 40: // star
            line(16, 5, 16, 27, 3);
            line(5, 16, 27, 16, 3);
            line(9, 9, 23, 23, 2);
            line(23, 9, 9, 23, 2);
            break;
        case 12: // orb
            ArtDisc(c, x + 16, y + 15, 8, ink);
            c->Fill(x + 12, y + 24, x + 21, y + 27, ink);
            break;
        case 22: // wand
            line(8, 25, 20, 13, 2);
            ArtDisc(c, x + 22, y + 10, 3, ink);
            break;
        default:
            break;
    }
}

// The item unlock page's type buttons: for each of the twelve types in
// button order a 32 x 32 picture and its pushed picture (darker, the
// silhouette a texel lower), eight a row in a 256 x 128 sheet.
std::vector<uint8_t> UnlockTypes()
{
    static const unsigned types[12] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 40, 12, 22};
    static const uint32_t fills[12] = {0xFF6A5A48, 0xFF5A6A80, 0xFF7A5A40, 0xFF6A6A6A,
                                       0xFF4A6A48, 0xFF6A4A7A, 0xFF7A4848, 0xFF4A5A6A,
                                       0xFF5A7A6A, 0xFF8A7A40, 0xFF48607A, 0xFF6A5A7A};
    CArtCanvas c(256, 128);
    for (unsigned i = 0; i < 12; ++i)
        for (unsigned pushed = 0; pushed < 2; ++pushed) {
            const unsigned k = 2 * i + pushed;
            const int x = int(k % 8) * 32, y = int(k / 8) * 32;
            const uint32_t fill = pushed ? Shade(fills[i], -30) : fills[i];
            c.Fill(x + 1, y + 1, x + 31, y + 31, fill);
            c.Outline(x + 1, y + 1, x + 31, y + 31, 1, pushed ? INK : FRAME);
            UnlockTypeGlyph(&c, types[i], x, y + int(pushed), PALE);
        }
    return c.Tga();
}

// Its check mark: a green tick in the lower right corner, and its
// highlight: a pale rim, both clear elsewhere.
std::vector<uint8_t> UnlockCheck()
{
    CArtCanvas c(32, 32);
    ArtLine(&c, 18, 24, 22, 28, 3, 0xFF40C040);
    ArtLine(&c, 22, 28, 29, 19, 3, 0xFF40C040);
    return c.Tga();
}

std::vector<uint8_t> UnlockHighlight()
{
    CArtCanvas c(32, 32);
    c.Outline(0, 0, 32, 32, 2, GLOW);
    return c.Tga();
}

const uint32_t ELEMENT_COLORS[] = {0xFF9A7A4A, 0xFF6A8AA0, 0xFF8AA04A, 0xFFA05A4A,
                                   0xFF7A5AA0, 0xFFA0A0A0, 0xFF4A8A7A};

} // namespace

std::vector<ContentArtFile> ContentItemArtBuild()
{
    std::vector<ContentArtFile> files = {
        {107278, Digits()},   {108152, Backgrounds()}, {108154, Borders()}, {143031, Keys()},
        {175123, Swatches()}, {197730, FixedIcon()},   {257172, Loading()}, {337391, Badge()},
        {54560, MissingIcon()}, {54561, MissingMask()}, {175137, GuildServiceIcons()},
        // The item unlock page's type buttons (VN_UNLOCK_ITEM_ART_*).
        {175150, UnlockTypes()}, {175151, UnlockCheck()}, {175152, UnlockHighlight()},
        // The account storage's 18 tab icons, 32 x 32 in a 256 x 256 sheet.
        {175141, ContentMarkSheet(256, 256, 32, 18, ELEMENT_COLORS,
                                  unsigned(sizeof(ELEMENT_COLORS) / sizeof(ELEMENT_COLORS[0])))},
        // The crafter's 41 element pictures, 16 x 16 in a 128 x 128 sheet.
        {143027, ContentMarkSheet(128, 128, 16, 41, ELEMENT_COLORS,
                                  unsigned(sizeof(ELEMENT_COLORS) / sizeof(ELEMENT_COLORS[0])))},
        // The equipment panel: backgrounds of the own character and of a
        // hero, the visibility menus' buttons and option icons (their
        // highlight is the template menu's).
        {0x7b1c0, EquipmentBackground(0xFF1A2430)},
        {0x7b1c1, EquipmentBackground(0xFF1A2A20)},
        {0x7b1c2, VisibilityBackgrounds()},
        {0x7b1c3, VisibilityIcons()},
    };
    std::sort(files.begin(), files.end(),
              [](const ContentArtFile& a, const ContentArtFile& b) { return a.fileId < b.fileId; });
    return files;
}

ContentArtFile ContentItemArtIcon(uint32_t fileId, uint32_t color)
{
    CArtCanvas c(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 52; ++x) {
            const int d = std::abs(x - 26) + std::abs(y - 34);
            if (d > 20)
                continue;
            const uint32_t shade = x < 26 ? Shade(color, 30) : Shade(color, -20);
            c.Set(x, y, d >= 19 ? INK : shade);
        }
    return ContentArtFile{fileId, c.Tga()};
}
