// The environment screenshots: the default map under a sky with clouds by
// day, with fireworks at night and under risen water, drawn through the back
// end and the OpenGL layer.
#include "tests/tools/toolshot.h"
#include "tests/tools/tooltest.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class EnvShotTool : public CToolTest
{
  protected:
    // Pixels of the frame's clear colour (magenta, from --clear FF00FF) in a
    // picture: what neither the sky nor the ground covers.
    unsigned ClearPixels(const std::string& shot)
    {
        unsigned w = 0, h = 0;
        const std::string rgb = ToolShotRgb(Path(shot), &w, &h);
        EXPECT_FALSE(rgb.empty()) << shot;
        unsigned count = 0;
        for (size_t p = 0; p + 2 < rgb.size(); p += 3)
            count += uint8_t(rgb[p]) > 240 && uint8_t(rgb[p + 1]) < 16 && uint8_t(rgb[p + 2]) > 240;
        return count;
    }

    // The mean of the channels over the night picture.
    double NightBrightness()
    {
        unsigned w = 0, h = 0;
        const std::string night = ToolShotRgb(Path("envshot_night.tga"), &w, &h);
        EXPECT_FALSE(night.empty());
        double sum = 0;
        for (char c : night)
            sum += uint8_t(c);
        return night.empty() ? 255 : sum / double(night.size());
    }
};

} // namespace

// The day and water pictures match their golden images: no seam
// through the clouds, a meadow fading into the haze rather than white ground
// ending short of the horizon. The night shows the fireworks: bursts of
// saturated colour in the sky. The frames are cleared with magenta: the dome
// closes under the horizon, where the ground ends, so none of it shows (and
// the pictures are those of the haze colour's clear).
TEST_F(EnvShotTool, DrawsDayWaterAndNightAsTheGoldenImages)
{
    std::string out;
    const int code = ToolRunWithErrors("envshot", {m_dir, "--clear", "FF00FF"}, &out);
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    // The sky draws through its compiled materials: the back end takes
    // their data and the device keeps them.
    EXPECT_EQ(out.find("Invalid shader"), std::string::npos) << out;
    EXPECT_EQ(out.find("rejects the sky"), std::string::npos) << out;
    for (const char* shot : {"day", "water"}) {
        SCOPED_TRACE(shot);
        EXPECT_EQ(ToolShotCompare(Path(std::string("envshot_") + shot + ".tga"),
                                  std::string("envshot-") + shot + ".png"),
                  "");
    }
    unsigned w = 0, h = 0;
    const std::string night = ToolShotRgb(Path("envshot_night.tga"), &w, &h);
    ASSERT_FALSE(night.empty());
    unsigned sparks = 0;
    double brightness = 0;
    for (size_t p = 0; p < night.size(); p += 3) {
        const int r = uint8_t(night[p]), g = uint8_t(night[p + 1]), b = uint8_t(night[p + 2]);
        // Orange, red or green sparks: the sky and clouds are blue or grey.
        sparks += r > b + 60 || g > b + 40 ? 1 : 0;
        brightness += (r + g + b) / 3.0;
    }
    EXPECT_GT(sparks, w * h / 2000) << sparks;
    // The night sky is dark: the haze closes in black from the horizon up
    // (with the day's dome the picture averages about 90).
    brightness /= double(w) * h;
    EXPECT_LT(brightness, 40.0);
    for (const char* shot : {"envshot_day.tga", "envshot_night.tga"})
        EXPECT_EQ(ClearPixels(shot), 0u) << shot;
}

// With the fixed-function stages of devices without shaders the dome meets
// the ground too, leaving no band of the clear colour; there the dome's
// colours carry the haze, so the night darkens it as the programs do.
TEST_F(EnvShotTool, TheDomeMeetsTheGroundAndTheFixedFunctionNightIsDark)
{
    std::string out;
    const int code = ToolRunWithErrors("envshot", {m_dir, "--clear", "FF00FF", "--fixed"}, &out);
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    for (const char* shot : {"envshot_day.tga", "envshot_night.tga"})
        EXPECT_EQ(ClearPixels(shot), 0u) << shot;
    // The daylit dome at night averages about 120.
    EXPECT_LT(NightBrightness(), 40.0);
}

TEST_F(EnvShotTool, RejectsAnUnknownOptionAndABadClearColour)
{
    std::string out;
    EXPECT_EQ(ToolRunWithErrors("envshot", {m_dir, "--clear", "red"}, &out), 2) << out;
    EXPECT_NE(out.find("--clear takes a colour"), std::string::npos) << out;
    EXPECT_EQ(ToolRunWithErrors("envshot", {m_dir, "--fixd"}, &out), 2) << out;
}
