// The terrain fly-over: its low and high camera pictures with their default
// options match the golden images (no seams along the chunk borders).
#include "tests/tools/toolshot.h"
#include "tests/tools/tooltest.h"

#include <cstdlib>
#include <string>

namespace {

class TrnFlyTool : public CToolTest
{
};

// Pixels of thin dark lines: darker by more than 12 levels than both
// neighbours across the line, horizontally or vertically (the grey of a
// seam along a chunk border on the smooth shaded ground).
unsigned TrnFlyThinLines(const std::string& rgb, unsigned w, unsigned h)
{
    auto level = [&](unsigned x, unsigned y) {
        return int(uint8_t(rgb[(size_t(y) * w + x) * 3 + 1]));
    };
    unsigned lines = 0;
    for (unsigned y = 1; y + 1 < h; ++y)
        for (unsigned x = 1; x + 1 < w; ++x) {
            const int v = level(x, y);
            const bool across = v + 12 < level(x - 1, y) && v + 12 < level(x + 1, y);
            const bool down = v + 12 < level(x, y - 1) && v + 12 < level(x, y + 1);
            lines += across || down ? 1 : 0;
        }
    return lines;
}

} // namespace

TEST_F(TrnFlyTool, DrawsTheLowAndHighCamerasAsTheGoldenImages)
{
    std::string out;
    const int code = ToolRun("trnfly", {Path("fly")}, &out);
    if (code == 77)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    unsigned w = 0, h = 0;
    const std::string high = ToolShotRgb(Path("fly-high.bmp"), &w, &h);
    ASSERT_FALSE(high.empty());
    EXPECT_LT(TrnFlyThinLines(high, w, h), 20u);
    for (const char* camera : {"low", "high"}) {
        SCOPED_TRACE(camera);
        EXPECT_EQ(ToolShotCompare(Path(std::string("fly-") + camera + ".bmp"),
                                  std::string("trnfly-") + camera + ".png"),
                  "");
    }
}
