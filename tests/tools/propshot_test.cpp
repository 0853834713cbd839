// The coast screenshot: a map loaded through the map facade with an island
// in the sea reflected in it, surf along its coastline and a selection
// overlay on its beach, drawn through the back end and the OpenGL layer.
#include "tests/tools/tooltest.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class PropShotTool : public CToolTest
{
};

// An uncompressed or run-length TGA of 24-bit pixels as rows from the top,
// red, green, blue; empty when the file is not one.
std::string PropShotTgaRgb(const std::string& tga, unsigned* width, unsigned* height)
{
    if (tga.size() < 18)
        return {};
    auto u8 = [&](size_t i) { return unsigned(uint8_t(tga[i])); };
    const unsigned type = u8(2), w = u8(12) | u8(13) << 8, h = u8(14) | u8(15) << 8;
    if ((type != 2 && type != 10) || u8(16) != 24)
        return {};
    std::string bgr;
    size_t p = 18 + u8(0);
    const size_t bytes = size_t(w) * h * 3;
    while (bgr.size() < bytes && p < tga.size()) {
        if (type == 2) {
            bgr = tga.substr(p, bytes);
            break;
        }
        const unsigned head = u8(p++), count = (head & 0x7F) + 1;
        if (head & 0x80) {
            for (unsigned i = 0; i < count && p + 3 <= tga.size(); ++i)
                bgr += tga.substr(p, 3);
            p += 3;
        } else {
            bgr += tga.substr(p, size_t(count) * 3);
            p += size_t(count) * 3;
        }
    }
    if (bgr.size() != bytes)
        return {};
    const bool topDown = (u8(17) & 0x20) != 0;
    std::string rgb(bytes, '\0');
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const size_t from = (size_t(topDown ? y : h - 1 - y) * w + x) * 3;
            const size_t to = (size_t(y) * w + x) * 3;
            rgb[to] = bgr[from + 2];
            rgb[to + 1] = bgr[from + 1];
            rgb[to + 2] = bgr[from];
        }
    *width = w;
    *height = h;
    return rgb;
}

} // namespace

TEST_F(PropShotTool, ShowsTheSeaSurfAlongTheCoastAndASelectionOverlay)
{
    // The GL driver keeps a few allocations until the process ends.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::string out;
    const int code = ToolRun("propshot", {Path("c.tga"), "--size", "320", "200", "--coast"}, &out);
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("12 props loaded"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 0 shore cells built"), std::string::npos) << out;
    unsigned w = 0, h = 0;
    const std::string rgb = PropShotTgaRgb(Read("c.tga"), &w, &h);
    ASSERT_EQ(w, 320u);
    ASSERT_EQ(h, 200u);
    auto at = [&](unsigned x, unsigned y, unsigned c) {
        return unsigned(uint8_t(rgb[(size_t(y) * w + x) * 3 + c]));
    };
    // The sea fills the bottom rows in front of the island: dark water
    // tinted blue, not the sand of the sea floor under it.
    unsigned sea = 0, seaArea = 0;
    for (unsigned y = h * 9 / 10; y < h; ++y)
        for (unsigned x = 0; x < w; ++x, ++seaArea) {
            const unsigned r = at(x, y, 0), g = at(x, y, 1), b = at(x, y, 2);
            sea += b > r + 15 && g > r && r < 100 ? 1 : 0;
        }
    EXPECT_GT(sea, seaArea * 9 / 10) << sea;

    // The selection overlay: magenta blended over the beach in the middle of
    // the picture (between the camera and the island's top), nowhere near
    // the picture's edges.
    unsigned ring = 0, ringOutside = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const unsigned r = at(x, y, 0), g = at(x, y, 1), b = at(x, y, 2);
            if (!(r > g + 80 && b > g + 20))
                continue;
            const bool middle = x > w / 3 && x < w * 2 / 3 && y > h * 2 / 5 && y < h * 3 / 4;
            ++(middle ? ring : ringOutside);
        }
    EXPECT_GT(ring, w * h / 100) << ring;
    EXPECT_EQ(ringOutside, 0u);

    // The surf: a pale band along the coastline, below the overlay and
    // above the open sea, in the lower half of the picture (the props, also
    // pale, stand higher up on the island).
    unsigned surf = 0;
    for (unsigned y = h * 3 / 5; y < h * 4 / 5; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const unsigned r = at(x, y, 0), g = at(x, y, 1), b = at(x, y, 2);
            surf += r > 150 && g > 150 && b > 120 && (r > g ? r - g : g - r) < 40 ? 1 : 0;
        }
    EXPECT_GT(surf, w / 2) << surf;

    // The reflection: the pale props mirrored in the sea below the beach,
    // tinted by the water, where the open sea is dark.
    unsigned mirrored = 0;
    for (unsigned y = h * 7 / 10; y < h * 9 / 10; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const unsigned r = at(x, y, 0), g = at(x, y, 1), b = at(x, y, 2);
            mirrored += r > 60 && g > r && b > r + 10 && b > 90 ? 1 : 0;
        }
    EXPECT_GT(mirrored, w * h / 100) << mirrored;
}

TEST_F(PropShotTool, TheMapsTorchLightsThePropsAroundIt)
{
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::string out;
    const int code = ToolRun("propshot", {Path("l.tga"), "--size", "320", "200", "--light"}, &out);
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("24 props loaded"), std::string::npos) << out;
    unsigned w = 0, h = 0;
    const std::string rgb = PropShotTgaRgb(Read("l.tga"), &w, &h);
    ASSERT_EQ(w, 320u);
    ASSERT_EQ(h, 200u);
    // At dusk, the props near the torch (the prop in front of the camera,
    // in the lower middle, and its neighbours) glow orange; the far ones in
    // the upper half stay dark.
    unsigned lit = 0, litFar = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            const unsigned r = uint8_t(rgb[i]), g = uint8_t(rgb[i + 1]), b = uint8_t(rgb[i + 2]);
            if (r > 120 && r > b + 80 && r > g + 15)
                ++(y > h / 2 ? lit : litFar);
        }
    EXPECT_GT(lit, 60u) << lit;
    EXPECT_LT(litFar, lit / 4) << litFar;
}
