// The commanders' placeholder art.
#include "tools/content/contentcommander.h"

#include "tools/content/contentcanvas.h"

namespace {

const uint32_t HIGHLIGHT_ART = 0x0102573B;
const uint32_t AI_ART = 0x0104125A;
const uint32_t TARGET_ART = 0x0104125B;
const int CELL = 32, COLUMNS = 4;
const uint32_t INK = 0xFF101418, PALE = 0xFFD8D0B8, FRAME = 0xFF8C7A50, GOLD = 0xFFE0C070;
// Attack, guard, avoid combat.
const uint32_t MODE_COLORS[3] = {0xFF8A3A32, 0xFF3A5A8A, 0xFF3A7A4A};

void Cell(int index, int* x, int* y)
{
    *x = (index % COLUMNS) * CELL;
    *y = (index / COLUMNS) * CELL;
}

// A button face: a square of the colour, a gold edge when lit.
void Face(CArtCanvas* c, int x, int y, uint32_t color, bool lit)
{
    c->Fill(x + 2, y + 2, x + CELL - 2, y + CELL - 2, color);
    c->Outline(x + 2, y + 2, x + CELL - 2, y + CELL - 2, lit ? 2 : 1, lit ? GOLD : FRAME);
}

// Six images, two a mode (plain, then the hero's current mode): attack a
// blade, guard a shield, avoid combat two parallel bars.
std::vector<uint8_t> AiButtons()
{
    CArtCanvas c(128, 64);
    for (int mode = 0; mode < 3; ++mode)
        for (int lit = 0; lit < 2; ++lit) {
            int x, y;
            Cell(mode * 2 + lit, &x, &y);
            Face(&c, x, y, MODE_COLORS[mode], lit != 0);
            const uint32_t mark = lit ? GOLD : PALE;
            if (mode == 0) {
                c.Fill(x + 15, y + 6, x + 17, y + 22, mark);
                c.Fill(x + 10, y + 20, x + 22, y + 22, mark);
                c.Fill(x + 15, y + 22, x + 17, y + 27, mark);
            } else if (mode == 1) {
                c.Fill(x + 9, y + 8, x + 23, y + 20, mark);
                c.Fill(x + 12, y + 20, x + 20, y + 24, mark);
                c.Fill(x + 12, y + 11, x + 20, y + 17, MODE_COLORS[mode]);
            } else {
                c.Fill(x + 9, y + 11, x + 23, y + 14, mark);
                c.Fill(x + 9, y + 18, x + 23, y + 21, mark);
            }
        }
    return c.Tga();
}

// No target locked, a target locked, disabled, a bundle carried.
std::vector<uint8_t> TargetButton()
{
    CArtCanvas c(128, 32);
    const uint32_t faces[4] = {0xFF4A4A52, 0xFF8A3A32, 0xFF2A2A2E, 0xFF7A5A2A};
    for (int state = 0; state < 4; ++state) {
        int x, y;
        Cell(state, &x, &y);
        Face(&c, x, y, faces[state], state == 1);
        const uint32_t mark = state == 2 ? 0xFF606060 : state == 1 ? GOLD : PALE;
        if (state == 3) {
            c.Fill(x + 9, y + 11, x + 23, y + 24, mark);
            c.Outline(x + 9, y + 11, x + 23, y + 24, 1, INK);
            c.Fill(x + 13, y + 7, x + 19, y + 11, mark);
        } else {
            c.Outline(x + 9, y + 9, x + 23, y + 23, 2, mark);
            c.Fill(x + 15, y + 5, x + 17, y + 27, mark);
            c.Fill(x + 5, y + 15, x + 27, y + 17, mark);
        }
    }
    return c.Tga();
}

// A pale edge over the button under the mouse.
std::vector<uint8_t> Highlight()
{
    CArtCanvas c(CELL, CELL);
    c.Outline(1, 1, CELL - 1, CELL - 1, 2, 0xC0F0E8D0);
    return c.Tga();
}

} // namespace

std::vector<ContentArtFile> ContentCommanderBuild()
{
    return {{HIGHLIGHT_ART, Highlight()}, {AI_ART, AiButtons()}, {TARGET_ART, TargetButton()}};
}
