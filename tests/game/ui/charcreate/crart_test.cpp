// The art that character creation draws is in the realm's content, at the
// sizes the pages cut it by, and not blank.
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgtga.h"
#include "tools/content/contentart.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// How many texels of a w x h cell at (x0, y0) are not fully clear.
unsigned CrartOpaque(const std::vector<uint8_t>& argb, unsigned width, unsigned x0, unsigned y0,
                     unsigned w, unsigned h)
{
    unsigned count = 0;
    for (unsigned y = y0; y < y0 + h; ++y)
        for (unsigned x = x0; x < x0 + w; ++x)
            count += argb[(size_t(y) * width + x) * 4 + 3] != 0;
    return count;
}

TEST(CrArt, CreationArtIsInTheContentAtItsCutSizes)
{
    struct Art
    {
        uint32_t fileId;
        unsigned width, height, cell; // cell: the image list's image size (0: one picture)
    };
    const Art arts[] = {
        {144533, 64, 64, 32},  // step marks
        {164424, 64, 32, 0},   // the current step's bar
        {164437, 128, 128, 0}, // picker panel
        {164435, 64, 64, 0},   // cell border
        {164439, 256, 64, 0},  // label plate
        {122641, 128, 64, 32}, // download icons
        {175120, 64, 128, 0},  // camera help
    };
    const std::vector<ContentArtFile> files = ContentArtBuild();
    for (const Art& art : arts) {
        SCOPED_TRACE(art.fileId);
        unsigned found = 0;
        for (const ContentArtFile& file : files) {
            if (file.fileId != art.fileId)
                continue;
            ++found;
            uint32_t format = 0, levels = 0;
            ImgDims dims{};
            ASSERT_TRUE(ImgTgaProbe(file.bytes.data(), uint32_t(file.bytes.size()), &format, &dims,
                                    &levels));
            EXPECT_EQ(dims.x, art.width);
            EXPECT_EQ(dims.y, art.height);
            std::vector<uint8_t> argb(size_t(dims.x) * dims.y * 4);
            uint8_t* bits[1] = {argb.data()};
            ASSERT_EQ(format, uint32_t(GR_FORMAT_ARGB8888));
            ImgTgaRead(file.bytes.data(), uint32_t(file.bytes.size()), format, dims, 1, bits,
                       nullptr);
            if (!art.cell) {
                EXPECT_GT(CrartOpaque(argb, dims.x, 0, 0, dims.x, dims.y), 0u);
                continue;
            }
            // Every image the pages use is drawn: the steps use 1 and 2, the
            // icons 2 to 6.
            const unsigned perRow = dims.x / art.cell;
            const unsigned first = art.fileId == 144533 ? 1 : 2,
                           last = art.fileId == 144533 ? 2 : 6;
            for (unsigned i = first; i <= last; ++i)
                EXPECT_GT(CrartOpaque(argb, dims.x, (i % perRow) * art.cell,
                                      (i / perRow) * art.cell, art.cell, art.cell),
                          0u)
                    << "image " << i;
        }
        EXPECT_EQ(found, 1u);
    }
}

} // namespace
