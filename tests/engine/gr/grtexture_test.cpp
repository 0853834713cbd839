// 2D textures and their handles: creation and mips, sharing and copy on
// write, the file cache with its per-frame loader and placeholder, the
// modification budget, dirty rectangles and the back end's callbacks.
#include <cstring>
#include <vector>

#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgblt.h"
#include "tests/engine/gr/grtestutil.h"

using DdiRecord::Record;

namespace {

const unsigned TEX_FORMAT_ARGB8888 = 0;
const unsigned GRTEXTURE_FORMAT_XRGB8888 = 1;
const unsigned FORMAT_VU88 = 14;
const unsigned TEX_FORMAT_DXT1 = 15;
const unsigned FORMAT_DXT3 = 17;
const unsigned GRTEXTURE_FORMAT_RGB565 = 5;

// Fills level 0 and leaves any further levels as allocated. The caller must free the block or pass
// it to a texture that takes ownership.
GrImageBits SolidBits(GrDims dims, uint32_t color, unsigned levels = 1)
{
    GrImageBits bits = GrImageAlloc(TEX_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t i = 0; i < dims.x * dims.y; ++i)
        static_cast<uint32_t*>(bits[0])[i] = color;
    return bits;
}

// The bits are freed here after the texture was made from them, so flags must not include
// GR_TEXTURE_TRANSFER_OWNERSHIP.
HGrTexture Solid(GrDims dims, uint32_t color, uint32_t flags = 0)
{
    GrImageBits bits = SolidBits(dims, color);
    HGrTexture texture = GrTextureCreate(bits, TEX_FORMAT_ARGB8888, dims, 1, flags);
    GrImageFree(bits);
    return texture;
}

uint32_t TexId(HGrTexture texture)
{
    return IGrTextureGetId(IGrTextureFromHandle(texture));
}

// The pixels of a level as the back end reads them (ARGB, packed rows).
std::vector<uint32_t> Pixels(HGrTexture texture, unsigned level = 0)
{
    uint32_t w, h, flags;
    unsigned levels;
    DdiTextureGetInfo(TexId(texture), &w, &h, &levels, &flags);
    // Each level halves the size but never goes below 1: level 4 of a 16 x 8 texture is 1 x 1,
    // although 8 >> 4 is 0.
    w = std::max(w >> level, 1u);
    h = std::max(h >> level, 1u);
    std::vector<uint32_t> out(w * h);
    EXPECT_TRUE(DdiTextureBlt(TexId(texture), out.data(), TEX_FORMAT_ARGB8888, int32_t(w * 4), level));
    return out;
}

// Returns void because ASSERT_TRUE needs it, so a failed save ends this helper and the test goes
// on.
void WriteImageFile(const std::u16string& path, GrDims dims, uint32_t color)
{
    GrImageBits bits = SolidBits(dims, color);
    ASSERT_TRUE(GrImageSave(path.c_str(), bits, nullptr, TEX_FORMAT_ARGB8888, dims, 1));
    GrImageFree(bits);
}

} // namespace

// Checks around every test that no texture is left alive, and starts each one with the same
// modification limits. SetUp notes the number of live textures and TearDown compares it, so a test
// that forgets a HandleClose fails by itself. RunFrames plays the frames in which queued changes
// are applied and missing files are tried again.
class GrTexture : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        // One of the tests switches the limit off, and the setting is not tied to a texture, so it
        // is switched on again here. The budget is reset so that units spent by an earlier test do
        // not count.
        GrTextureSetModificationLimit(true);
        IGrTextureResetFrameBudget();
        // The number is taken as a starting point instead of expecting 0, so textures that live
        // outside the test do not disturb the check.
        m_live = IGrTextureGetLiveCount();
    }
    void TearDown() override
    {
        // Compared before the base teardown, which closes the devices.
        EXPECT_EQ(IGrTextureGetLiveCount(), m_live);
        CGrTest::TearDown();
    }
    // Enough frames for every pending file to be tried again.
    static void RunFrames(unsigned frames)
    {
        for (unsigned i = 0; i < frames; ++i) {
            // The reset comes first in each frame, because the queued changes need free units to
            // be applied.
            IGrTextureResetFrameBudget();
            IGrTextureProcessFrame();
        }
    }
    unsigned m_live = 0;
};

TEST_F(GrTexture, CreateKeepsPixelsAndBuildsTheMipChain)
{
    GrImageBits bits = SolidBits({16, 8}, 0xFF336699u);
    HGrTexture full = GrTextureCreate(bits, TEX_FORMAT_ARGB8888, {16, 8}, 1, 0);
    HGrTexture single =
        GrTextureCreate(bits, TEX_FORMAT_ARGB8888, {16, 8}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    GrImageFree(bits);
    GrDims dims;
    unsigned levels, format;
    GrTextureGetInfo(full, &dims, &levels, &format);
    EXPECT_EQ(dims.x, 16u);
    // 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1 make five levels. A single colour survives the
    // filtering unchanged, so the last level can be compared exactly.
    EXPECT_EQ(levels, 5u);
    EXPECT_EQ(format, TEX_FORMAT_ARGB8888);
    EXPECT_EQ(Pixels(full, 0), std::vector<uint32_t>(128, 0xFF336699u));
    EXPECT_EQ(Pixels(full, 4), std::vector<uint32_t>(1, 0xFF336699u));
    GrTextureGetInfo(single, nullptr, &levels, nullptr);
    EXPECT_EQ(levels, 1u);
    EXPECT_TRUE(GrTextureIsReady(full));
    EXPECT_EQ(DdiTextureGetType(TexId(full)), DDI_TEXTURE_2D);

    // Ownership of an adoptable block passes to the texture.
    GrImageBits owned = SolidBits({4, 4}, 0xFF000000u, 0);
    HGrTexture adopted =
        GrTextureCreate(owned, TEX_FORMAT_ARGB8888, {4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    // Level 2 of a 4 x 4 texture is its single last texel. The block was filled at level 0 alone,
    // so this value shows that the chain was built inside the adopted block. The test does not
    // free it.
    EXPECT_EQ(Pixels(adopted, 2), std::vector<uint32_t>(1, 0xFF000000u));
    // The id is read while the handle is still open, to ask afterwards whether the data is gone.
    const uint32_t id = TexId(adopted);
    HandleClose(adopted);
    EXPECT_FALSE(DdiTextureIsLive(id));
    HandleClose(full);
    HandleClose(single);
}

TEST_F(GrTexture, DuplicatesShareAndCopyOnWrite)
{
    HGrTexture readOnly = Solid({4, 4}, 0xFF000000u);
    HGrTexture same = GrTextureDuplicate(readOnly);
    // Without the modification flag a duplicate is a second handle to the same object.
    EXPECT_EQ(IGrTextureFromHandle(same), IGrTextureFromHandle(readOnly));

    HGrTexture mine = Solid({4, 4}, 0xFF0000FFu, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture theirs = GrTextureDuplicate(mine);
    CIGrTexture* mineObject = IGrTextureFromHandle(mine);
    CIGrTexture* theirsObject = IGrTextureFromHandle(theirs);
    // With modification enabled each handle has an object of its own, and the two share the pixel
    // data until one of them is changed.
    EXPECT_NE(mineObject, theirsObject);
    EXPECT_EQ(mineObject->m_data, theirsObject->m_data);

    // The generation rises by one when the copy splits off the shared data, so it shows whether a
    // later change made another copy.
    const uint32_t generation = IGrTextureGetGeneration();
    GrTextureCopy(mine, {0, 0}, readOnly, 0);
    EXPECT_NE(mineObject->m_data, theirsObject->m_data);
    EXPECT_EQ(IGrTextureGetGeneration(), generation + 1);
    EXPECT_EQ(Pixels(mine), std::vector<uint32_t>(16, 0xFF000000u));
    // The duplicate still shows the blue from before the change.
    EXPECT_EQ(Pixels(theirs), std::vector<uint32_t>(16, 0xFF0000FFu));
    // Now alone on its data, the next change needs no copy.
    GrTextureCopy(mine, {0, 0}, readOnly, 0);
    EXPECT_EQ(IGrTextureGetGeneration(), generation + 1);
    for (HGrTexture t : {readOnly, same, mine, theirs})
        HandleClose(t);
}

TEST_F(GrTexture, BlitsClipAndReportRectanglesOutside)
{
    HGrTexture source = Solid({8, 8}, 0xFFFF0000u);
    HGrTexture dest = GrTextureCreateEmpty(TEX_FORMAT_ARGB8888, {8, 8}, 0, 0);
    // A fresh block outside the blit is cleared to zero.
    GrTextureBlt(dest, {6, 6}, source, {0, 0, 4, 4}, 0, 0);
    // The 4 x 4 blit at (6, 6) is clipped to the 2 x 2 texels that fit into 8 x 8, so (7, 7) is
    // its last texel and (5, 5) stays zero.
    std::vector<uint32_t> px = Pixels(dest);
    EXPECT_EQ(px[6 * 8 + 6], 0xFFFF0000u);
    EXPECT_EQ(px[7 * 8 + 7], 0xFFFF0000u);
    EXPECT_EQ(px[5 * 8 + 5], 0u);
    {
        CGrLogCapture log;
        // The source is 8 x 8, so a rectangle starting at (8, 8) has no texel in common with it.
        GrTextureBlt(dest, {0, 0}, source, {8, 8, 12, 12}, 0, 0);
        EXPECT_EQ(log.Count("ProcessBlt(): Rectangle entirely outside bounds"), 1u);
        // The source has four levels, so offset 9 names one that does not exist.
        GrTextureBlt(dest, {0, 0}, source, {0, 0, 4, 4}, 9, 0);
        EXPECT_EQ(log.Count("ProcessBlt(): Level offset beyond available level data"), 1u);
    }
    // Neither refused blit may touch the pixels.
    EXPECT_EQ(Pixels(dest), px);
    // Level offset 1 copies the source's 4 x 4 level.
    GrTextureBlt(dest, {0, 0}, source, {0, 0, ~0u, ~0u}, 1, 0);
    // The open-ended rectangle is cut to the source level. Level 1 is 4 x 4, so texel (3, 3) is
    // the last one written and (4, 4) keeps its zero.
    px = Pixels(dest);
    EXPECT_EQ(px[3 * 8 + 3], 0xFFFF0000u);
    EXPECT_EQ(px[4 * 8 + 4], 0u);

    HGrTexture dxt = GrTextureCreateEmpty(TEX_FORMAT_DXT1, {4, 4}, 0, 0);
    {
        CGrLogCapture log;
        // A 4 x 4 DXT1 texture cannot give up its level; the call is logged and refused.
        GrTextureRemoveLevel(dxt, true);
        EXPECT_EQ(log.Count("ProcessRemoveLevel(): Attempted to remove last level"), 1u);
    }
    // Dropping the top level leaves 4 x 4, 2 x 2 and 1 x 1. Texel (3, 3) of the new top stands for
    // texels (6, 6) to (7, 7) of the old one, which the first blit made red.
    GrTextureRemoveLevel(dest, true);
    GrDims dims;
    unsigned levels;
    GrTextureGetInfo(dest, &dims, &levels, nullptr);
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(Pixels(dest)[3 * 4 + 3], 0xFFFF0000u);
    for (HGrTexture t : {source, dest, dxt})
        HandleClose(t);
}

TEST_F(GrTexture, PartialWritesIntoPixelsAndPairsWithoutAConversionAreRefused)
{
    // A mask into a picture's alpha (an item's dyed icon), then a colour
    // under that alpha.
    HGrTexture picture = Solid({4, 4}, 0xFF123456u, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture mask = Solid({4, 4}, 0x40FFFFFFu);
    HGrTexture colour = Solid({4, 4}, 0xFFABCDEFu);
    // Only the alpha of the mask is taken: 0xFF123456 becomes 0x40123456. The next copy does the
    // reverse and puts the colour under that alpha.
    GrTextureCopy(picture, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(Pixels(picture), std::vector<uint32_t>(16, 0x40123456u));
    GrTextureCopy(picture, {0, 0}, colour, GR_BLT_PRESERVE_DEST_ALPHA);
    EXPECT_EQ(Pixels(picture), std::vector<uint32_t>(16, 0x40ABCDEFu));

    // No converter writes alpha alone into 5:6:5 pixels: the blit is
    // refused with a log line, the pixels kept.
    HGrTexture plain = GrTextureCreateEmpty(GRTEXTURE_FORMAT_RGB565, {4, 4}, 0, 0);
    GrTextureCopy(plain, {0, 0}, colour, 0);
    // The pixels are read back after the conversion to 5:6:5, which loses low bits, so the
    // comparison below is with the stored values and not with the colour copied in.
    const std::vector<uint32_t> before = Pixels(plain);
    {
        CGrLogCapture log;
        GrTextureCopy(plain, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
        // The message names the source format, the target format and the blit flags; 0x4 is the
        // flag that keeps the target's colour.
        EXPECT_EQ(log.Count("ProcessBlt(): No conversion from format 0 to format 5 with flags 0x4"),
                  1u);
    }
    EXPECT_EQ(Pixels(plain), before);
    for (HGrTexture t : {picture, mask, colour, plain})
        HandleClose(t);
}

TEST_F(GrTexture, ModificationBudgetQueuesTheRestForLaterFrames)
{
    HGrTexture source = Solid({4, 4}, 0xFF00FF00u);
    // Wider than 64 texels, which matters for the price of the blended blits below.
    HGrTexture big = Solid({128, 4}, 0xFF00FF00u);
    HGrTexture dest = GrTextureCreateEmpty(TEX_FORMAT_ARGB8888, {4, 4}, 0, 0);
    // A plain copy costs one unit, so this loop uses up the frame's budget exactly and everything
    // is still applied at once.
    for (unsigned i = 0; i < GR_TEXTURE_MODIFICATION_BUDGET; ++i)
        GrTextureCopy(dest, {0, 0}, source, 0);
    EXPECT_TRUE(GrTextureIsReady(dest));
    GrTextureCopy(dest, {0, 0}, source, 0); // the 61st unit of the frame
    EXPECT_FALSE(GrTextureIsReady(dest));
    // The next frame starts with a fresh budget and applies the waiting copy.
    RunFrames(1);
    EXPECT_TRUE(GrTextureIsReady(dest));
    // The copy applied by that frame has used a unit, so the budget is reset before the next count
    // starts.
    IGrTextureResetFrameBudget(); // a new frame

    // A blended blit from a source wider than 64 texels counts 10 units.
    for (unsigned i = 0; i < 5; ++i)
        GrTextureBlt(dest, {0, 0}, big, {0, 0, 4, 4}, 0, 0x1);
    GrTextureCopy(dest, {0, 0}, source, 0);
    for (unsigned i = 0; i < 9; ++i)
        GrTextureCopy(dest, {0, 0}, source, 0);
    EXPECT_TRUE(GrTextureIsReady(dest));
    // The 61st unit: this copy is queued and the texture is not ready until something forces it
    // through.
    GrTextureCopy(dest, {0, 0}, source, 0);
    EXPECT_FALSE(GrTextureIsReady(dest));
    // Asking for the pixels forces the queue through.
    EXPECT_EQ(Pixels(dest)[0], 0xFF00FF00u);
    EXPECT_TRUE(GrTextureIsReady(dest));

    // Without the limit everything applies at once.
    GrTextureSetModificationLimit(false);
    // 200 copies are more than three frames' worth, yet none of them waits.
    for (unsigned i = 0; i < 200; ++i)
        GrTextureCopy(dest, {0, 0}, source, 0);
    EXPECT_TRUE(GrTextureIsReady(dest));
    for (HGrTexture t : {source, big, dest})
        HandleClose(t);
}

TEST_F(GrTexture, ChangedRectanglesReachTheDevicesThatHoldTheTexture)
{
    HGrDevice device = MakeDevice();
    GrDeviceValidate(device);
    HGrTexture source = Solid({4, 4}, 0xFF00FF00u);
    HGrTexture dest = GrTextureCreateEmpty(TEX_FORMAT_ARGB8888, {16, 16}, 0, 0);
    GrTextureCopy(dest, {0, 0}, source, 0); // fresh pixels: the device copy is released
    // Marks the texture as held by the device, so that later changes to it are sent there.
    DdiIdMarkResident(IdOf(device), DDI_ID_TEXTURE, TexId(dest));
    uint32_t w, h, flags;
    unsigned levels;
    DdiTextureGetInfo(TexId(dest), &w, &h, &levels, &flags); // the back end read it whole
    DdiRecord::Reset();
    // The two blits change (8, 4) to (12, 8) and (0, 0) to (2, 2). They are joined into one
    // rectangle around both, (0, 0) to (12, 8), and sent as a single update.
    GrTextureBlt(dest, {8, 4}, source, {0, 0, 4, 4}, 0, 0);
    GrTextureBlt(dest, {0, 0}, source, {0, 0, 2, 2}, 0, 0);
    GrDeviceFlush(device);
    std::vector<Record> updates = DdiRecord::RecordsOfType(DDI_CMD_UPDATE_TEXTURE);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Word(2), TexId(dest));
    // The rectangle starts at word 3, after the texture's id in word 2.
    EXPECT_EQ(std::vector<uint32_t>(updates[0].words.begin() + 3, updates[0].words.end()),
              (std::vector<uint32_t>{0, 0, 12, 8}));
    DdiRecord::Reset();
    // The first flush consumed the rectangle, so a second one has nothing to send.
    GrDeviceFlush(device);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_UPDATE_TEXTURE), 0u);
    HandleClose(source);
    HandleClose(dest);
}

TEST_F(GrTexture, FilesAreSharedByNameAndMipChoice)
{
    CGrTempDir dir;
    std::u16string path = dir.Path("wall.tga");
    WriteImageFile(path, {8, 8}, 0xFF102030u);
    HGrTexture a = GrTextureCreateFromFile(path.c_str(), 0);
    std::u16string upper = path;
    // Just the case of the extension changes. The same object must come back, so the cache ignores
    // case when it compares names.
    upper.replace(upper.size() - 3, 3, u"TGA");
    HGrTexture b = GrTextureCreateFromFile(upper.c_str(), 0);
    HGrTexture single = GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_NO_MIP_LEVELS);
    EXPECT_EQ(IGrTextureFromHandle(a), IGrTextureFromHandle(b));
    // The mip choice is part of the match: the same file without mip levels needs data of its own.
    EXPECT_NE(IGrTextureFromHandle(a)->m_data, IGrTextureFromHandle(single)->m_data);
    EXPECT_EQ(Pixels(a, 3), std::vector<uint32_t>(1, 0xFF102030u));
    unsigned levels;
    GrTextureGetInfo(single, nullptr, &levels, nullptr);
    EXPECT_EQ(levels, 1u);
    for (HGrTexture t : {a, b, single})
        HandleClose(t);
}

TEST_F(GrTexture, MissingOrBrokenFilesShowThePlaceholderAndMissingOnesArriveLater)
{
    CGrTempDir dir;
    std::u16string late = dir.Path("late.tga");
    std::u16string odd = dir.Path("odd.tga");
    // A width of 6 makes this file readable but unusable, as sizes must be powers of two.
    WriteImageFile(odd, {6, 4}, 0xFF000000u);
    CGrLogCapture log;
    HGrTexture missing = GrTextureCreateFromFile(late.c_str(), 0);
    HGrTexture wrong = GrTextureCreateFromFile(odd.c_str(), 0);
    GrDims dims;
    unsigned levels, format;
    // Both kinds of failure give the same 4 x 4 placeholder with a single level, so callers get a
    // texture they can draw.
    for (HGrTexture t : {missing, wrong}) {
        GrTextureGetInfo(t, &dims, &levels, &format);
        EXPECT_EQ(format, TEX_FORMAT_DXT1);
        EXPECT_EQ(dims.x, 4u);
        EXPECT_EQ(levels, 1u);
        std::vector<uint32_t> px = Pixels(t);
        EXPECT_EQ(px[0] >> 24, 0u); // transparent
    }
    EXPECT_EQ(log.Count("dimensions not a power of two"), 1u);
    // The missing file is tried again in this time, but it is reported once.
    RunFrames(3 * GR_TEXTURE_RETRY_FRAMES);
    EXPECT_EQ(log.Count("file not found"), 1u);

    // The file arrives: the next try replaces the placeholder.
    WriteImageFile(late, {4, 4}, 0xFF445566u);
    // A full retry period and one frame more, so that a try falls after the file was written
    // wherever the period stood.
    RunFrames(GR_TEXTURE_RETRY_FRAMES + 1);
    // The handle is the one made before the file existed; its contents were exchanged behind it.
    GrTextureGetInfo(missing, &dims, &levels, &format);
    EXPECT_EQ(format, TEX_FORMAT_ARGB8888);
    EXPECT_EQ(Pixels(missing)[0], 0xFF445566u);
    HandleClose(missing);
    HandleClose(wrong);
}

TEST_F(GrTexture, FormatCandidatesFollowTheFallbackList)
{
    struct Case
    {
        unsigned format;
        std::vector<unsigned> candidates;
    };
    // Each list starts with the texture's own format and goes on with what the back end may use
    // instead, in order of preference.
    const Case cases[] = {
        {TEX_FORMAT_DXT1, {TEX_FORMAT_DXT1, FORMAT_DXT3, 3, 2, 0}},
        {FORMAT_VU88, {FORMAT_VU88}},
        {GRTEXTURE_FORMAT_XRGB8888, {1, 5, 6, 3, 2, 4, 0}},
    };
    // Without pixels a texture answers the placeholder's format.
    HGrTexture empty = GrTextureCreateEmpty(GRTEXTURE_FORMAT_XRGB8888, {4, 4}, 0, 0);
    unsigned first, firstBits;
    // The empty texture was made as XRGB8888 but has no pixels yet, so its first candidate is the
    // DXT1 of the placeholder.
    ASSERT_TRUE(DdiTextureGetFormatCandidate(TexId(empty), 0, &first, &firstBits));
    EXPECT_EQ(first, TEX_FORMAT_DXT1);
    HandleClose(empty);
    for (const Case& c : cases) {
        GrImageBits pixels = GrImageAlloc(c.format, {4, 4}, 1, nullptr);
        HGrTexture t = GrTextureCreate(pixels, c.format, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
        GrImageFree(pixels);
        std::vector<unsigned> got;
        unsigned format, bits;
        // The number of formats collected so far is the next index to ask for. The loop ends when
        // the call returns false past the end of the list.
        while (DdiTextureGetFormatCandidate(TexId(t), unsigned(got.size()), &format, &bits))
            got.push_back(format);
        EXPECT_EQ(got, c.candidates) << c.format;
        HandleClose(t);
    }
    unsigned format, bits;
    HGrTexture t = Solid({4, 4}, 0);
    ASSERT_TRUE(DdiTextureGetFormatCandidate(TexId(t), 1, &format, &bits));
    // Candidate 1 of an ARGB8888 texture is a 16-bit format.
    EXPECT_EQ(bits, 16u);
    HandleClose(t);
}

TEST_F(GrTexture, RenderTargetsHaveNoPixels)
{
    HGrTexture target = GrTextureCreateRenderTarget({64, 32}, false);
    GrDims dims;
    unsigned levels, format;
    GrTextureGetInfo(target, &dims, &levels, &format);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(format, GRTEXTURE_FORMAT_XRGB8888);
    // Resizing changes both size and format behind the same handle.
    GrTextureResizeRenderTarget(target, {128, 128}, TEX_FORMAT_ARGB8888);
    GrTextureGetInfo(target, &dims, &levels, &format);
    EXPECT_EQ(dims.y, 128u);
    uint32_t px[16];
    // A render target has no pixels of its own to read, so the blit reports failure.
    EXPECT_FALSE(DdiTextureBlt(TexId(target), px, TEX_FORMAT_ARGB8888, 16, 0));
    HandleClose(target);
}

namespace {

const unsigned FORMAT_A8 = 12;
const unsigned GRTEXTURE_FORMAT_DXT5 = 19;

// Cuts one byte out of an ARGB pixel: shift 16 is red, 8 green and 0 blue.
uint32_t Channel(uint32_t pixel, unsigned shift)
{
    return (pixel >> shift) & 0xFF;
}

} // namespace

TEST_F(GrTexture, AdjustRecoloursEveryLevelOfItsOwnCopyAndKeepsAlpha)
{
    HGrTexture mine = Solid({8, 8}, 0x80B4783Cu, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture theirs = GrTextureDuplicate(mine);
    // Brightness 0.25 adds a quarter of the range to every channel.
    GrTextureAdjust(mine, 0.25f, 1, 0, 1, 1);
    // Level 3 is the 1 x 1 end of the chain. A quarter of the range is about 64, so B4, 78, 3C
    // (180, 120, 60) become 244, 184, 124, all below the limit of 255.
    for (unsigned level : {0u, 3u}) {
        const uint32_t px = Pixels(mine, level)[0];
        EXPECT_EQ(px >> 24, 0x80u);
        EXPECT_NEAR(Channel(px, 16), 0xB4 + 64, 1);
        EXPECT_NEAR(Channel(px, 8), 0x78 + 64, 1);
        EXPECT_NEAR(Channel(px, 0), 0x3C + 64, 1);
    }
    // The adjusted texture splits off the shared data first, so the duplicate keeps its old
    // colour.
    EXPECT_EQ(Pixels(theirs), std::vector<uint32_t>(64, 0x80B4783Cu));
    // Saturation 0 leaves the grey of the colour; a full turn of hue and
    // neutral values change nothing more.
    GrTextureAdjust(mine, 0, 1, 6.2831853f, 0, 1);
    // The grey is the plain mean of the channels: (244 + 184 + 124) / 3 = 184, or 0xB8. A grey
    // weighted by brightness (0.299, 0.587, 0.114) would give about 195 and fail. The hue is an
    // angle in radians.
    const uint32_t grey = Pixels(mine)[0];
    EXPECT_EQ(grey >> 24, 0x80u);
    EXPECT_NEAR(Channel(grey, 16), 0xB8, 2);
    EXPECT_NEAR(Channel(grey, 8), 0xB8, 2);
    EXPECT_NEAR(Channel(grey, 0), 0xB8, 2);
    // Contrast 0 flattens everything to the middle grey.
    GrTextureAdjust(mine, 0, 0, 0, 1, 1);
    EXPECT_NEAR(Channel(Pixels(mine, 2)[0], 8), 128, 1);
    HandleClose(mine);
    HandleClose(theirs);
}

TEST_F(GrTexture, UnpackStretchesOneHalfOfTheAlpha)
{
    struct Case
    {
        uint32_t flag;
        uint32_t alphaIn;
        uint32_t alphaOut;
    };
    // Flag 1 stretches the lower half: alpha is doubled and stops at 0xFF, so 0x30 gives 0x60 and
    // 0x80 gives 0xFF. Flag 0 stretches the upper half: 0x80 is taken off before doubling, so 0xC0
    // gives 0x80 and anything up to 0x80 gives 0. The highest result there is 0xFE, from 0xFF.
    const Case cases[] = {
        {1, 0x00, 0x00}, {1, 0x30, 0x60}, {1, 0x7F, 0xFE}, {1, 0x80, 0xFF}, {1, 0xFF, 0xFF},
        {0, 0x30, 0x00}, {0, 0x7F, 0x00}, {0, 0x80, 0x00}, {0, 0xC0, 0x80}, {0, 0xFF, 0xFE},
    };
    for (const Case& c : cases) {
        // The colour bytes are the same in all cases and must come through unchanged.
        HGrTexture t = Solid({4, 4}, (c.alphaIn << 24) | 0x123456u, GR_TEXTURE_ENABLE_MODIFICATION);
        GrTextureUnpack(t, c.flag);
        for (unsigned level : {0u, 2u})
            EXPECT_EQ(Pixels(t, level)[0], (c.alphaOut << 24) | 0x123456u)
                << c.flag << " " << c.alphaIn << " level " << level;
        HandleClose(t);
    }
}

TEST_F(GrTexture, ColourChangesWaitInTheQueueAndSkipFormatsTheyCannotChange)
{
    HGrTexture source = Solid({4, 4}, 0xFF00FF00u);
    HGrTexture dest = Solid({4, 4}, 0x40000000u, GR_TEXTURE_ENABLE_MODIFICATION);
    // Colour changes draw on the same budget as blits, one unit each here. The repeated doubling
    // has also driven alpha from 0x40 to 0xFF.
    for (unsigned i = 0; i < GR_TEXTURE_MODIFICATION_BUDGET; ++i)
        GrTextureUnpack(dest, 1);
    EXPECT_TRUE(GrTextureIsReady(dest));
    // Over the budget: the blit and the adjustment wait, in order.
    GrTextureCopy(dest, {0, 0}, source, 0);
    // Brightness -1 turns the colour black and keeps alpha.
    GrTextureAdjust(dest, -1, 1, 0, 1, 1);
    EXPECT_FALSE(GrTextureIsReady(dest));
    RunFrames(1);
    EXPECT_TRUE(GrTextureIsReady(dest));
    // The green copied first was then blackened. In the opposite order the copy would have come
    // last and left 0xFF00FF00.
    EXPECT_EQ(Pixels(dest)[0], 0xFF000000u);

    GrImageBits bits = GrImageAlloc(FORMAT_A8, {4, 4}, 1, nullptr);
    // One byte per texel, so 16 bytes cover the 4 x 4 level.
    memset(bits[0], 0x33, 16);
    HGrTexture alphaOnly =
        GrTextureCreate(bits, FORMAT_A8, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    GrImageFree(bits);
    HGrTexture opaque = GrTextureCreateEmpty(GRTEXTURE_FORMAT_XRGB8888, {4, 4}, 0, 0);
    GrTextureCopy(opaque, {0, 0}, source, 0);
    {
        CGrLogCapture log;
        // Alpha-only pixels have no colour to adjust, and the opaque format below has no alpha to
        // stretch. Each call is made twice to show that the message appears once.
        GrTextureAdjust(alphaOnly, 0.5f, 1, 0, 1, 1);
        GrTextureAdjust(alphaOnly, 0.5f, 1, 0, 1, 1);
        GrTextureUnpack(opaque, 0);
        GrTextureUnpack(opaque, 0);
        EXPECT_EQ(log.Count("ProcessAdjust(): Texture format 12 not supported"), 1u);
        EXPECT_EQ(log.Count("ProcessUnpack(): Texture format 1 not supported"), 1u);
    }
    // Read as ARGB, an alpha-only texel has white as its colour; alpha 0x33 is unchanged.
    EXPECT_EQ(Pixels(alphaOnly)[0], 0x33FFFFFFu);
    EXPECT_EQ(Pixels(opaque)[0], 0xFF00FF00u);
    for (HGrTexture t : {source, dest, alphaOnly, opaque})
        HandleClose(t);
}

TEST_F(GrTexture, SampleAlphaReadsTheTexelOfALevel)
{
    // Left half alpha 0x40, right half 0xC0, one whole block each.
    GrImageBits bits = GrImageAlloc(TEX_FORMAT_ARGB8888, {8, 8}, 1, nullptr);
    // The halves meet at x = 4, on the border of the 4 x 4 blocks, so no block of the DXT5 copy
    // mixes the two values and level 0 reads back exactly.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            static_cast<uint32_t*>(bits[0])[y * 8 + x] = (x < 4 ? 0x40FFFFFFu : 0xC0FFFFFFu);
    HGrTexture halves = GrTextureCreate(bits, TEX_FORMAT_ARGB8888, {8, 8}, 1, 0);
    GrImageFree(bits);
    HGrTexture dxt5 = GrTextureCreateEmpty(GRTEXTURE_FORMAT_DXT5, {8, 8}, 0, 0);
    GrTextureCopy(dxt5, {0, 0}, halves, 0);

    struct Case
    {
        CVec2 uv;
        unsigned level;
        uint32_t alpha;
    };
    // Coordinates run from the first to the last texel: 0.5 * 7 = 3.5 reads texel 3, still in the
    // left half, whereas 0.5 * 8 would read texel 4. Values outside 0 to 1 are clamped. Wrapping
    // would turn u = 5 into 0 and give 0x40 instead of 0xC0.
    const Case cases[] = {
        {{0, 0}, 0, 0x40}, {{1, 1}, 0, 0xC0}, {{0.5f, 0}, 0, 0x40}, {{0.6f, 0.3f}, 0, 0xC0},
        {{0, 1}, 1, 0x40}, {{1, 0}, 1, 0xC0}, {{-3, 2}, 0, 0x40},   {{5, -1}, 1, 0xC0},
    };
    // The compressed and the plain texture must answer alike.
    for (HGrTexture t : {dxt5, halves})
        for (const Case& c : cases)
            EXPECT_EQ(GrTextureSampleAlpha(t, c.uv, c.level), c.alpha)
                << c.uv.x << "," << c.uv.y << " level " << c.level;
    // Beyond the last level (1 x 1, the mean) reads the last level.
    const uint32_t last = GrTextureSampleAlpha(dxt5, {0, 0}, 3);
    // The last level mixes both halves: (0x40 + 0xC0) / 2 = 0x80, with a little room for the
    // compression.
    EXPECT_NEAR(last, 0x80, 2);
    EXPECT_EQ(GrTextureSampleAlpha(dxt5, {0, 0}, 40), last);

    // A missing file reads as the transparent placeholder.
    CGrTempDir dir;
    CGrLogCapture log;
    HGrTexture missing = GrTextureCreateFromFile(dir.Path("none.dds").c_str(), 0);
    EXPECT_EQ(GrTextureSampleAlpha(missing, {0.5f, 0.5f}, 0), 0u);
    for (HGrTexture t : {halves, dxt5, missing})
        HandleClose(t);
}
