// The coast screenshot: a map loaded through the map facade with an island
// in the sea reflected in it, surf along its coastline and a selection
// overlay on its beach, drawn through the back end and the OpenGL layer.
#include "tests/tools/toolshot.h"
#include "tests/tools/tooltest.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class PropShotTool : public CToolTest
{
};

} // namespace

TEST_F(PropShotTool, ShowsTheSeaSurfAlongTheCoastAndASelectionOverlay)
{
    std::string out;
    const int code = ToolRun("propshot", {Path("c.tga"), "--size", "320", "200", "--coast"}, &out);
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("12 props loaded"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 0 shore cells built"), std::string::npos) << out;
    unsigned w = 0, h = 0;
    const std::string rgb = ToolShotRgb(Path("c.tga"), &w, &h);
    ASSERT_EQ(w, 320u);
    ASSERT_EQ(h, 200u);
    auto at = [&](unsigned x, unsigned y, unsigned c) {
        return unsigned(uint8_t(rgb[(size_t(y) * w + x) * 3 + c]));
    };
    // The sea fills the bottom rows in front of the island: water tinted
    // blue with the sky mirrored in it, not the sand of the sea floor under
    // it.
    unsigned sea = 0, seaArea = 0;
    for (unsigned y = h * 9 / 10; y < h; ++y)
        for (unsigned x = 0; x < w; ++x, ++seaArea) {
            const unsigned r = at(x, y, 0), g = at(x, y, 1), b = at(x, y, 2);
            sea += b > r + 40 && b > g + 20 && g > r ? 1 : 0;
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
    // tinted by the water, greyer than the open sea that mirrors the sky.
    unsigned mirrored = 0;
    for (unsigned y = h * 7 / 10; y < h * 9 / 10; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const unsigned r = at(x, y, 0), g = at(x, y, 1), b = at(x, y, 2);
            mirrored += r > 110 && g > r && b > r + 10 && b < r + 50 ? 1 : 0;
        }
    EXPECT_GT(mirrored, w * h / 100) << mirrored;
}

// The default picture: the hills under a sky, the props on them, matching
// the golden image; no holes (nothing near black), ground out to the bottom
// corners and sky above the ground. The props' model loads without a
// complaint about its animation.
TEST_F(PropShotTool, DrawsTheHillsUnderASkyAsTheGoldenImage)
{
    std::string out;
    const int code = ToolRunWithErrors("propshot", {Path("hills.bmp")}, &out);
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("24 props loaded"), std::string::npos) << out;
    EXPECT_EQ(out.find("Model '"), std::string::npos) << out;
    unsigned w = 0, h = 0;
    const std::string rgb = ToolShotRgb(Path("hills.bmp"), &w, &h);
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 400u);
    unsigned dark = 0, sky = 0;
    for (size_t p = 0; p < rgb.size(); p += 3) {
        const unsigned r = uint8_t(rgb[p]), g = uint8_t(rgb[p + 1]), b = uint8_t(rgb[p + 2]);
        dark += r < 24 && g < 24 && b < 24 ? 1 : 0;
    }
    for (unsigned x = 0; x < w; ++x) {
        const size_t p = (size_t(h / 8) * w + x) * 3;
        const unsigned r = uint8_t(rgb[p]), b = uint8_t(rgb[p + 2]);
        sky += b > r + 60 ? 1 : 0;
    }
    EXPECT_LT(dark, w * h / 500) << dark;
    EXPECT_GT(sky, w * 9 / 10) << sky;
    // The bottom corners show ground, not the dark beyond the map's sides.
    unsigned cornerDark = 0;
    for (unsigned y = h - 12; y < h; ++y)
        for (unsigned x = 0; x < 48; ++x)
            for (const unsigned cx : {x, w - 1 - x}) {
                const size_t p = (size_t(y) * w + cx) * 3;
                const unsigned r = uint8_t(rgb[p]), g = uint8_t(rgb[p + 1]), b = uint8_t(rgb[p + 2]);
                cornerDark += r + g + b < 90 ? 1 : 0;
            }
    EXPECT_LT(cornerDark, 20u) << cornerDark;
    EXPECT_EQ(ToolShotCompare(Path("hills.bmp"), "propshot-hills.png"), "");
}

// The coast: a sky above the horizon rather than black, and a sea with
// waves (the noise layers over its pattern) rather than one flat colour,
// matching the golden image.
TEST_F(PropShotTool, DrawsTheCoastWithSkyAndWavesAsTheGoldenImage)
{
    std::string out;
    const int code = ToolRun("propshot", {Path("coast.bmp"), "--coast"}, &out);
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    unsigned w = 0, h = 0;
    const std::string rgb = ToolShotRgb(Path("coast.bmp"), &w, &h);
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 400u);
    auto at = [&](unsigned x, unsigned y, unsigned c) {
        return unsigned(uint8_t(rgb[(size_t(y) * w + x) * 3 + c]));
    };
    unsigned sky = 0;
    for (unsigned y = 0; y < h / 8; ++y)
        for (unsigned x = 0; x < w; ++x)
            sky += at(x, y, 2) > 150 && at(x, y, 2) > at(x, y, 0) + 40 ? 1 : 0;
    EXPECT_GT(sky, w * h / 8 * 9 / 10) << sky;
    // Waves: the open sea in the bottom rows varies in brightness.
    double sum = 0, squares = 0;
    unsigned n = 0;
    for (unsigned y = h * 9 / 10; y < h; ++y)
        for (unsigned x = 0; x < w / 5; ++x, ++n) {
            const double v = at(x, y, 2);
            sum += v;
            squares += v * v;
        }
    const double mean = sum / n, spread = std::sqrt(squares / n - mean * mean);
    EXPECT_GT(spread, 3.0) << mean;
    EXPECT_EQ(ToolShotCompare(Path("coast.bmp"), "propshot-coast.png"), "");
}

TEST_F(PropShotTool, TheMapsTorchLightsThePropsAroundIt)
{
    std::string out;
    const int code = ToolRun("propshot", {Path("l.tga"), "--size", "320", "200", "--light"}, &out);
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("24 props loaded"), std::string::npos) << out;
    unsigned w = 0, h = 0;
    const std::string rgb = ToolShotRgb(Path("l.tga"), &w, &h);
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
