// The neutral art of the card picker and the small pre-game controls.
#include "tools/content/contentcards.h"

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgtga.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const uint32_t GOLD = 0xFF8C7A50, PALE = 0xFFD8D0B8, GLOW = 0xFFE0C070;

// An image whose texel (x, y) is the colour the function gives, as a TGA file.
std::vector<uint8_t> Paint(unsigned w, unsigned h, const std::function<uint32_t(int, int)>& at)
{
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const uint32_t c = at(int(x), int(y));
            uint8_t* p = &bytes[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = uint8_t(c >> 24);
        }
    }
    const uint8_t* levels[1] = {bytes.data()};
    TArray<uint8_t> out(unsigned(bytes.size()) + 64);
    ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{w, h}, 1, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Distance of (x, y) from the nearest edge of a w x h image.
int EdgeDistance(int x, int y, int w, int h)
{
    return std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
}

// The card frame: a gold rim with a pale line, clear inside.
uint32_t CardFrame(int x, int y)
{
    const int d = EdgeDistance(x, y, 128, 128);
    if (d == 3 || d == 4)
        return PALE;
    return d < 12 ? GOLD : 0x00000000;
}

// The glow: brightest across the middle of the ring, pulsing along it.
uint32_t BorderGlow(int x, int y)
{
    const float across = 1 - std::fabs((float(y) + 0.5f) / 32 - 1); // 0 at the edges, 1 inside
    const float along = 0.6f + 0.4f * std::sin(float(x) / 64 * 6.2831853f * 2);
    const auto alpha = uint32_t(std::clamp(255 * across * along, 0.0f, 255.0f));
    return alpha << 24 | (GLOW & 0xFFFFFF);
}

// A picture: a flat field with an outline and an emblem in the middle.
uint32_t Picture(int x, int y, uint32_t field, uint32_t emblem, bool swords)
{
    const int d = EdgeDistance(x, y, 128, 128);
    if (d < 2)
        return PALE;
    const int cx = x - 64, cy = y - 64;
    bool mark;
    if (swords) // two crossed blades
        mark = (std::abs(cx - cy) < 4 || std::abs(cx + cy) < 4) && std::abs(cx) < 36;
    else // a sun over a hill
        mark = cx * cx + (cy + 14) * (cy + 14) < 18 * 18 || (cy > 20 && cy > 40 - cx * cx / 60);
    return mark ? emblem : field;
}

// The reconnect dialog's three icons (64 x 64 each in a 256 x 64 strip):
// rings in blue, yellow and red.
uint32_t DialogIcon(int x, int y)
{
    static const uint32_t colors[] = {0xFF4070C0, 0xFFD0B040, 0xFFC04040, 0x00000000};
    const int cell = x / 64, cx = x % 64 - 32, cy = y - 32;
    const int r2 = cx * cx + cy * cy;
    if (r2 > 28 * 28)
        return 0x00000000;
    return r2 > 22 * 22 || (std::abs(cx) < 4 && cy > -14 && cy < 16 && cy != 6 && cy != 7)
               ? colors[cell]
               : 0xC0101418;
}

// The connection pictures (16 x 16 each in a 64 x 16 strip): bars in green,
// yellow and red.
uint32_t StatusIcon(int x, int y)
{
    static const uint32_t colors[] = {0xFF40C040, 0xFFD0C040, 0xFFD04040, 0x00000000};
    const int cell = x / 16, bx = x % 16;
    const int bar = bx / 5, height = 4 + bar * 4;
    return (bx % 5) < 4 && y >= 15 - height && y < 15 ? colors[cell] : 0x00000000;
}

// The download icon: a pale arrow pointing down.
uint32_t DownloadIcon(int x, int y)
{
    const bool stem = x >= 6 && x <= 9 && y >= 1 && y <= 8;
    const bool head = y >= 8 && y <= 14 && std::abs(x * 2 - 15) <= 2 * (14 - y);
    return stem || head ? PALE : 0x00000000;
}

// The observer browser's game icons: 31 cells of 24 x 24, ten a row; each
// a disc with a pale rim in a colour of its own.
uint32_t ObserveIcon(int x, int y)
{
    const int cell = (y / 24) * 10 + x / 24;
    if (x >= 240 || cell >= 31)
        return 0x00000000;
    const int dx = x % 24 * 2 - 23, dy = y % 24 * 2 - 23;
    const int r2 = dx * dx + dy * dy;
    if (r2 > 22 * 22)
        return 0x00000000;
    if (r2 > 18 * 18)
        return PALE;
    static const uint32_t colors[] = {0xFF4068B0, 0xFFB04848, 0xFF48A058, 0xFFA08838,
                                      0xFF7850A8, 0xFF389898, 0xFFB06830};
    return colors[cell % 7];
}

// Party search's request marks: three cells of 32 x 16, an arrow in (the
// party asked the player's), an arrow out (the player's asked it), both.
uint32_t RequestMark(int x, int y)
{
    const int cell = x / 32, cx = x % 32, dy = std::abs(y * 2 - 15);
    const bool in = cx < 16 && dy <= 2 * (cx - 1) && cx >= 1 && (cell == 0 || cell == 2);
    const bool out = cx >= 16 && dy <= 2 * (30 - cx) && (cell == 1 || cell == 2);
    const bool shaft = dy <= 3 && cx >= 4 && cx <= 27 && cell < 3;
    if (cell >= 3)
        return 0x00000000;
    return in || out ? 0xFFF0C040 : shaft ? PALE : 0x00000000;
}

// The battle guide's icons: four cells of 64 x 64, a ringed disc in a colour
// each.
uint32_t BattleIcon(int x, int y)
{
    const int cell = (y / 64) * 2 + x / 64;
    const int dx = x % 64 * 2 - 63, dy = y % 64 * 2 - 63;
    const int r2 = dx * dx + dy * dy;
    if (r2 > 58 * 58)
        return 0x00000000;
    if (r2 > 50 * 50)
        return PALE;
    static const uint32_t colors[] = {0xFF8A4A2A, 0xFF3A6A9A, 0xFFB08A30, 0xFF6A3A8A};
    return colors[cell % 4];
}

} // namespace

std::vector<ContentArtFile> ContentCardArtBuild()
{
    using namespace std::placeholders;
    std::vector<ContentArtFile> files = {
        {8976, Paint(16, 16, DownloadIcon)},
        {144535, Paint(256, 64, DialogIcon)},
        {144560, Paint(256, 128, ObserveIcon)},
        {164307, Paint(128, 128, CardFrame)},
        {164397, Paint(64, 64, BorderGlow)},
        {164471, Paint(128, 128, std::bind(Picture, _1, _2, 0xFF2E6B3A, 0xFFE8D070, false))},
        {164473, Paint(128, 128, std::bind(Picture, _1, _2, 0xFF6B2E2E, 0xFFD8D8E0, true))},
        {277147, Paint(64, 16, StatusIcon)},
        {265576, Paint(128, 16, RequestMark)},
        {265577, Paint(128, 128, BattleIcon)},
    };
    return files;
}
