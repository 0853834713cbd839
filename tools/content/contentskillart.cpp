// The placeholder art of skills.
#include "tools/content/contentskillart.h"

#include "tools/content/contentcanvas.h"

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

} // namespace

std::vector<ContentArtFile> ContentSkillArtBuild()
{
    std::vector<ContentArtFile> files;
    for (uint32_t skill = 1; skill <= 200; ++skill)
        if (ContentSkillHasIcon(skill))
            files.push_back({SKILL_ICON_FILE_BASE + skill, SkillIcon(skill)});
    files.push_back({SKILL_FRAMES_FILE, Frames()});
    files.push_back({SKILL_EMPTY_ICON_FILE, EmptyIcon()});
    return files;
}
