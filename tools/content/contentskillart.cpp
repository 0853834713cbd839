// The placeholder art of skills.
#include "tools/content/contentskillart.h"

#include "tools/content/contentcanvas.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t INK = 0xFF101418, PALE = 0xFFE8E0C8;
const uint32_t SKILL_ICON_FILE_BASE = 0x80000; // the icon of skill n is file 0x80000 + n
const uint32_t SKILL_FRAMES_FILE = 265556;     // 256 x 256 of 56 x 56 cells
const uint32_t SKILL_EMPTY_ICON_FILE = 265559;
const uint32_t ICON_COLORS[] = {0xFF8A4A3A, 0xFF3A5A8A, 0xFF4A7A3A, 0xFF7A6A2A,
                                0xFF6A3A7A, 0xFF2A6A6A, 0xFF7A3A5A, 0xFF5A5A5A};

// The skills of the test realm's characters and their effects: the skill
// bars hold ids below 41, the effects 100 and 200.
bool ContentSkillHasIcon(uint32_t skill)
{
    return (skill >= 1 && skill <= 40) || skill == 100 || skill == 200;
}

// A 64 x 64 icon: a shaded square in one of eight colours with the skill's
// number on it.
std::vector<uint8_t> SkillIcon(uint32_t skill)
{
    CArtCanvas c(64, 64);
    const uint32_t color = ICON_COLORS[skill % 8];
    c.Fill(0, 0, 64, 64, color);
    c.Fill(0, 0, 64, 20, color + 0x00181818);
    c.Outline(0, 0, 64, 64, 2, INK);
    unsigned digits[3], count = 0;
    for (uint32_t n = skill; count == 0 || n; n /= 10)
        digits[count++] = n % 10;
    const int scale = 4, width = int(count) * 4 * scale - scale;
    for (unsigned i = 0; i < count; ++i)
        c.Digit(digits[count - 1 - i], 32 - width / 2 + int(i) * 4 * scale, 22, scale, PALE, INK);
    return c.Tga();
}

std::vector<uint8_t> EmptyIcon()
{
    CArtCanvas c(64, 64);
    c.Fill(0, 0, 64, 64, 0xFF202428);
    c.Outline(0, 0, 64, 64, 2, 0xFF505860);
    return c.Tga();
}

// The frame sheet: twelve 56 x 56 cells (rows at 0, 56 and 112), each a
// border around a clear middle that the icon shows through.
std::vector<uint8_t> Frames()
{
    CArtCanvas c(256, 256);
    const uint32_t borders[3] = {0xFF8C7A50, 0xFFE0C070, 0xFF70A0D0};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            const int x = col * 56, y = row * 56;
            c.Outline(x, y, x + 56, y + 56, 4, borders[row]);
            c.Outline(x + 4, y + 4, x + 52, y + 52, 1, INK);
        }
    return c.Tga();
}

// The skill slots' effect art, by file id.
const uint32_t SKILL_CAPTURE_FILE = 85012;       // 128 x 128: two squares
const uint32_t SKILL_UNUSABLE_FILE = 122685;     // 64 x 64: a shade over the slot
const uint32_t SKILL_ADRENALINE_FILE = 143772;   // 256 x 256: 16 steps of 64 x 64
const uint32_t SKILL_PENDING_FILE = 143774;      // 256 x 256: 16 steps of 64 x 64
const uint32_t SKILL_IDLE_FILE = 143776;         // 64 x 64
const uint32_t SKILL_HOVER_FILE = 144753;        // 64 x 64
const uint32_t SKILL_WEAPONS_FILE = 158160;      // 128 x 128: 9 weapon marks of 21 x 64
const uint32_t SKILL_FAILED_FILE = 158162;       // 64 x 64 (56 x 56 used)
const uint32_t SKILL_PROVIDED_FILE = 164476;     // 128 x 64: 6 combo links of 32 x 32
const uint32_t SKILL_REQUIRED_FILE = 164477;     // 128 x 64
const uint32_t SKILL_FRAME_FILE = 265557;        // 64 x 64 (56 x 56 used)
const uint32_t SKILL_SELECTED_FILE = 265562;     // 64 x 64 (56 x 56 used)
const uint32_t GOLD = 0xFFE0C070, RED = 0xFFD04040, MID_GREY = 0xFF808080;
const float SKILL_TURN = 6.2831853f;

uint32_t WithAlpha(uint32_t color, float alpha)
{
    const auto a = uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    return a << 24 | (color & 0xFFFFFF);
}

// An outline `width` texels wide whose alpha falls off inwards.
void Glow(CArtCanvas& c, int x0, int y0, int x1, int y1, int width, uint32_t color)
{
    for (int i = 0; i < width; ++i)
        c.Outline(x0 + i, y0 + i, x1 - i, y1 - i, 1, WithAlpha(color, 1.0f - float(i) / width));
}

// The capture effect: a gold square in the top left (texels 0..51, 3..55)
// and a pale one in the bottom right (50..128, 48..128), each turning and
// scaling on its own.
std::vector<uint8_t> Capture()
{
    CArtCanvas c(128, 128);
    Glow(c, 2, 5, 50, 54, 6, GOLD);
    Glow(c, 54, 52, 126, 126, 8, PALE);
    return c.Tga();
}

// Sixteen steps of an animation in a 4 x 4 sheet of 64 x 64 cells: the
// adrenaline's warm band rising, or the pending glint running round.
std::vector<uint8_t> Sheet(bool adrenaline)
{
    CArtCanvas c(256, 256);
    for (int k = 0; k < 16; ++k) {
        const int x0 = (k % 4) * 64, y0 = (k / 4) * 64;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (adrenaline) {
                    const float wave = std::sin(SKILL_TURN * (float(y) / 64 + float(k) / 16));
                    c.Set(x0 + x, y0 + y, WithAlpha(0xE06020, 0.35f + 0.2f * wave));
                    continue;
                }
                const int edge = std::min(std::min(x, 63 - x), std::min(y, 63 - y));
                if (edge > 3)
                    continue;
                const float angle = std::atan2(float(y) - 31.5f, float(x) - 31.5f) / SKILL_TURN;
                const float near = std::fabs(std::remainder(angle - float(k) / 16, 1.0f));
                c.Set(x0 + x, y0 + y, WithAlpha(GOLD, 1.0f - near * 4));
            }
    }
    return c.Tga();
}

// A slot's border in the 56 x 56 corner of a 64 x 64 image.
std::vector<uint8_t> Border(int width, uint32_t color)
{
    CArtCanvas c(64, 64);
    c.Outline(0, 0, 56, 56, width, color);
    return c.Tga();
}

// A glow round the whole 64 x 64 image around a centre of `centre`.
std::vector<uint8_t> Ring(uint32_t color, int width, uint32_t centre = 0)
{
    CArtCanvas c(64, 64);
    c.Fill(width, width, 64 - width, 64 - width, centre);
    Glow(c, 0, 0, 64, 64, width, color);
    return c.Tga();
}

// A red cross over the 56 x 56 slot.
std::vector<uint8_t> Failed()
{
    CArtCanvas c(64, 64);
    for (int i = 8; i < 48; ++i) {
        c.Fill(i, i, i + 3, i + 3, RED);
        c.Fill(55 - i - 3, i, 55 - i, i + 3, RED);
    }
    return c.Tga();
}

std::vector<uint8_t> Unusable()
{
    CArtCanvas c(64, 64);
    c.Fill(0, 0, 64, 64, 0xA0000000);
    return c.Tga();
}

// Six combo link marks of 32 x 32 (four per row): a ring with k + 1 notches
// (the sixth: none).
std::vector<uint8_t> Links(uint32_t color)
{
    CArtCanvas c(128, 64);
    for (int k = 0; k < 5; ++k) {
        const int x0 = (k % 4) * 32, y0 = (k / 4) * 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float turn = std::atan2(dy, dx) / SKILL_TURN + 0.5f;
                const bool notch = int(turn * float(2 * (k + 1))) % 2 == 0;
                if (d < 13 && d > (notch ? 7 : 10))
                    c.Set(x0 + x, y0 + y, color);
            }
    }
    return c.Tga();
}

// Nine weapon marks of 21 x 64 (six per row): a blade k + 1 fifths long.
std::vector<uint8_t> Weapons()
{
    CArtCanvas c(128, 128);
    for (int k = 0; k < 9; ++k) {
        const int x0 = (k % 6) * 21, y0 = (k / 6) * 64;
        const int length = 12 + k * 5;
        c.Fill(x0 + 9, y0 + 60 - length, x0 + 12, y0 + 60, PALE);
        c.Fill(x0 + 5, y0 + 48, x0 + 16, y0 + 50, GOLD);
    }
    return c.Tga();
}

} // namespace

std::vector<ContentArtFile> ContentSkillArtBuild()
{
    std::vector<ContentArtFile> files;
    for (uint32_t skill = 1; skill <= 200; ++skill)
        if (ContentSkillHasIcon(skill))
            files.push_back({SKILL_ICON_FILE_BASE + skill, SkillIcon(skill)});
    files.push_back({SKILL_FRAMES_FILE, Frames()});
    files.push_back({SKILL_EMPTY_ICON_FILE, EmptyIcon()});
    files.push_back({SKILL_CAPTURE_FILE, Capture()});
    files.push_back({SKILL_UNUSABLE_FILE, Unusable()});
    files.push_back({SKILL_ADRENALINE_FILE, Sheet(true)});
    files.push_back({SKILL_PENDING_FILE, Sheet(false)});
    // The idle highlight is drawn with modulate-2x: a mid-grey centre leaves
    // the icon under it as it is.
    files.push_back({SKILL_IDLE_FILE, Ring(PALE, 6, MID_GREY)});
    files.push_back({SKILL_HOVER_FILE, Ring(GOLD, 4)});
    files.push_back({SKILL_WEAPONS_FILE, Weapons()});
    files.push_back({SKILL_FAILED_FILE, Failed()});
    files.push_back({SKILL_PROVIDED_FILE, Links(0xFF60C060)});
    files.push_back({SKILL_REQUIRED_FILE, Links(0xFFC0A040)});
    files.push_back({SKILL_FRAME_FILE, Border(3, 0xFF8C7A50)});
    files.push_back({SKILL_SELECTED_FILE, Border(4, GOLD)});
    // The small marks of the skill cards (16 x 16) and skill lists (24 x 24
    // and one of 32 x 32) that the trainer's and unlock pages show.
    const unsigned colors = unsigned(sizeof(ICON_COLORS) / sizeof(ICON_COLORS[0]));
    files.push_back({9131, ContentMarkSheet(128, 32, 16, 11, ICON_COLORS, colors)});
    files.push_back({293022, ContentMarkSheet(64, 64, 24, 3, ICON_COLORS, colors)});
    files.push_back({277156, ContentMarkSheet(256, 128, 24, 36, ICON_COLORS, colors)});
    files.push_back({152636, ContentMarkSheet(32, 32, 32, 1, ICON_COLORS, colors)});
    // The crafter's skill-point mark (16 x 16).
    files.push_back({329774, ContentMarkSheet(16, 16, 16, 1, ICON_COLORS, colors)});
    return files;
}
