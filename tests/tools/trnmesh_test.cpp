// The terrain triangulation picture: the window around a camera over a
// generated terrain, its mean triangle counts per ring and its BMP.
#include "tests/tools/tooltest.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

class TrnMeshTool : public CToolTest
{
};

uint32_t TrnMeshGetU32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// The "ring R: N chunks, T triangles each" lines, T by ring.
std::vector<unsigned> TrnMeshRings(const std::string& output)
{
    std::vector<unsigned> rings;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        unsigned ring, chunks, triangles;
        if (std::sscanf(line.c_str(), "ring %u: %u chunks, %u triangles each", &ring, &chunks,
                        &triangles) == 3 &&
            ring == rings.size())
            rings.push_back(triangles);
    }
    return rings;
}

} // namespace

TEST_F(TrnMeshTool, DetailFallsOffWithDistance)
{
    std::string output;
    ASSERT_EQ(ToolRun("trnmesh",
                      {Path("m.bmp"), "--chunks", "16", "--size", "256", "--eye", "24676", "-24676",
                       "-3000"},
                      &output),
              0);
    EXPECT_NE(output.find("terrain 16 x 16 chunks\n"), std::string::npos) << output;
    EXPECT_NE(output.find("window 0 0 16 16\n"), std::string::npos) << output;
    // The camera's chunk is at full detail; every ring further out is
    // coarser, down to a few dozen triangles a chunk.
    std::vector<unsigned> rings = TrnMeshRings(output);
    ASSERT_GE(rings.size(), 8u) << output;
    EXPECT_EQ(rings[0], 2048u);
    for (size_t r = 1; r < rings.size(); ++r)
        EXPECT_LT(rings[r], rings[r - 1]) << r;
    EXPECT_LT(rings.back() * 50, rings[0]);

    // A 256 x 256 bitmap of 32-bit pixels, bottom-up, the camera's cross
    // yellow in the middle.
    const std::string bmp = Read("m.bmp");
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.compare(0, 2, "BM"), 0);
    EXPECT_EQ(TrnMeshGetU32(bmp, 18), 256u);
    EXPECT_EQ(TrnMeshGetU32(bmp, 22), 256u);
    const uint32_t offset = TrnMeshGetU32(bmp, 10);
    ASSERT_EQ(bmp.size(), offset + 256u * 256u * 4u);
    const size_t centre = offset + (size_t(255 - 128) * 256 + 130) * 4;
    EXPECT_EQ(uint8_t(bmp[centre + 2]), 0xFF); // red
    EXPECT_EQ(uint8_t(bmp[centre + 1]), 0xE0); // green
    EXPECT_EQ(uint8_t(bmp[centre]), 0x00);     // blue
}

TEST_F(TrnMeshTool, OutsideCameraAndBadArguments)
{
    std::string output;
    ASSERT_EQ(ToolRun("trnmesh", {Path("o.bmp"), "--chunks", "4", "--eye", "-90000", "0", "-100"},
                      &output),
              0);
    EXPECT_NE(output.find("window 0 0 0 0\nempty window\n"), std::string::npos) << output;
    EXPECT_EQ(ToolRun("trnmesh", {Path("b.bmp"), "--chunks", "0"}), 2);
    EXPECT_EQ(ToolRun("trnmesh", {Path("b.bmp"), "--eye", "1", "2"}), 2);
    EXPECT_EQ(ToolRun("trnmesh", {Path("b.bmp"), "--quality", "5"}), 2);
    EXPECT_EQ(ToolRun("trnmesh", {Path("none/b.bmp"), "--chunks", "2"}), 1);
}
