// Every picture the realm's content writes for the controls, the screens,
// the skills, the items and the world's figures is one the program's image
// reader takes: a known format, at least 4 x 4 texels and a power of two on
// each side (else the program logs it as unreadable and draws a stand-in).
#include "base/rtl/rtlmath.h"
#include "engine/gr/grimage.h"
#include "tools/content/contentart.h"
#include "tools/content/contentcharsel.h"
#include "tools/content/contentitemart.h"
#include "tools/content/contentskillart.h"
#include "tools/content/contentstartmenu.h"

#include <gtest/gtest.h>

namespace {

TEST(UiArtContent, EveryArtFileReadsAsATextureOfTheProgram)
{
    std::vector<ContentArtFile> files = ContentArtBuild();
    for (std::vector<ContentArtFile> (*more)() :
         {ContentSkillArtBuild, ContentItemArtBuild, ContentCharSelArtBuild, ContentStartMenuBuild})
        for (ContentArtFile& file : more())
            files.push_back(std::move(file));
    ASSERT_FALSE(files.empty());
    unsigned cubes = 0;
    for (const ContentArtFile& file : files) {
        SCOPED_TRACE(file.fileId);
        const auto bytes = uint32_t(file.bytes.size());
        unsigned format = 0, levels = 0;
        GrDims dims{0, 0};
        const bool cube = GrImageLoadCubeDds(bytes, file.bytes.data(), nullptr, &format, &dims,
                                             &levels);
        cubes += cube;
        // A cube comes with its whole mip chain (the program's cube
        // textures keep every level).
        if (cube) {
            EXPECT_EQ(1u << (levels - 1), dims.x);
        }
        if (!cube) {
            GrImageBits bits = nullptr;
            ASSERT_TRUE(GrImageLoadFromMemory(bytes, file.bytes.data(), &bits, nullptr, &format,
                                              &dims, &levels));
            EXPECT_TRUE(bits);
            GrImageFree(bits);
        }
        EXPECT_GE(dims.x, 4u);
        EXPECT_GE(dims.y, 4u);
        EXPECT_TRUE(MathIsPow2(dims.x) && MathIsPow2(dims.y)) << dims.x << " x " << dims.y;
        EXPECT_GE(levels, 1u);
    }
    // The figures' reflection cube is read by the cube reader.
    EXPECT_EQ(cubes, 1u);
}

// The skill slot's idle highlight is drawn with modulate-2x over the icon:
// its middle is mid-grey (the icon shows as it is; black would blot it out)
// and its glow brightens the rim.
TEST(UiArtContent, IdleHighlightLeavesTheIconShowing)
{
    const uint32_t IDLE_FILE = 143776;
    for (const ContentArtFile& file : ContentSkillArtBuild()) {
        if (file.fileId != IDLE_FILE)
            continue;
        GrImageBits bits = nullptr;
        unsigned format = 0, levels = 0;
        GrDims dims{0, 0};
        ASSERT_TRUE(GrImageLoadFromMemory(uint32_t(file.bytes.size()), file.bytes.data(), &bits,
                                          nullptr, &format, &dims, &levels));
        ASSERT_EQ(format, unsigned(GR_FORMAT_ARGB8888));
        const auto* texels = static_cast<const uint32_t*>(bits[0]);
        for (const unsigned at : {8u, 32u, 55u})
            EXPECT_EQ(texels[at * dims.x + at] & 0xFFFFFF, 0x808080u) << at;
        EXPECT_GT(texels[0] & 0xFF, 0x80u); // the rim
        GrImageFree(bits);
        return;
    }
    FAIL() << "no idle highlight art";
}

} // namespace
