// Cube textures: from DDS cube files (written by the image library's DDS
// writer and made a cube map) and from memory; the file cache, the
// transparent placeholder and the face callback.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/gr/grtexint.h"
#include "tests/engine/gr/grtestutil.h"

namespace {

const unsigned CUBE_FORMAT_ARGB8888 = 0;
const unsigned GRTEXCUBE_FORMAT_DXT1 = 15;

// A one-level ARGB DDS cube map whose face f is filled with colour + f.
std::vector<uint8_t> CubeDds(uint32_t size, uint32_t color)
{
    // A small image is saved just to obtain a valid DDS header. Its pixels are thrown away and the
    // header fields are patched below.
    GrImageBits bits = GrImageAlloc(CUBE_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    TArray<uint8_t> file;
    EXPECT_TRUE(GrImageSaveToMemory(&file, u"a.dds", bits, nullptr, CUBE_FORMAT_ARGB8888, {4, 4}, 1));
    GrImageFree(bits);
    // The first 128 bytes are the DDS magic number (4) and its header (124).
    std::vector<uint8_t> out(file.Ptr(), file.Ptr() + 128);
    // The offsets count from the start of the file, magic included. Copying bytes avoids unaligned
    // writes.
    auto put = [&](size_t at, uint32_t v) { memcpy(out.data() + at, &v, 4); };
    put(12, size);     // height
    put(16, size);     // width
    put(20, size * 4); // pitch
    put(108, 0x1008);  // caps: texture, complex
    put(112, 0xFE00);  // caps2: cube map with all six faces
    // The six faces follow one another without padding. For size 8 that is 128 + 6 * 256 = 1664
    // bytes.
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t i = 0; i < size * size; ++i) {
            uint32_t v = color + f;
            out.insert(out.end(), reinterpret_cast<uint8_t*>(&v),
                       reinterpret_cast<uint8_t*>(&v) + 4);
        }
    return out;
}

// The path is narrowed character by character, which suits plain ASCII names. The helper returns
// void because ASSERT_TRUE needs that; a failure leaves the helper, not the test.
void CubeWriteFile(const std::u16string& path, const std::vector<uint8_t>& bytes)
{
    std::string narrow(path.begin(), path.end());
    FILE* f = fopen(narrow.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

uint32_t CubeId(HGrTextureCube cube)
{
    return IGrTextureGetId(IGrTextureFromHandle(reinterpret_cast<HGrTexture>(cube)));
}

// Reads the whole top level of one face as ARGB and returns its first pixel, which is enough
// because CubeDds fills each face with one colour.
uint32_t FacePixel(HGrTextureCube cube, unsigned face)
{
    uint32_t w, h, flags;
    unsigned levels;
    DdiTextureGetInfo(CubeId(cube), &w, &h, &levels, &flags);
    std::vector<uint32_t> px(w * h);
    EXPECT_TRUE(
        DdiTextureCubeBlt(CubeId(cube), face, px.data(), CUBE_FORMAT_ARGB8888, int32_t(w * 4), 0));
    return px[0];
}

} // namespace

class GrTextureCube : public CGrTest
{
};

TEST_F(GrTextureCube, FromMemoryAndFromFile)
{
    const std::vector<uint8_t> bytes = CubeDds(8, 0xFF102030u);
    void*** faces = nullptr;
    unsigned format, levels;
    GrDims dims;
    ASSERT_TRUE(
        GrImageLoadCubeDds(uint32_t(bytes.size()), bytes.data(), &faces, &format, &dims, &levels));
    // The faces pass to the texture with this flag, so the test does not free them.
    HGrTextureCube cube =
        GrTextureCubeCreate(faces, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
    EXPECT_EQ(DdiTextureGetType(CubeId(cube)), DDI_TEXTURE_CUBE);
    EXPECT_EQ(FacePixel(cube, 0), 0xFF102030u);
    // Face 5 is filled with the base colour plus 5, so a mixed-up face order would show.
    EXPECT_EQ(FacePixel(cube, 5), 0xFF102035u);
    uint32_t w, h, flags;
    DdiTextureGetInfo(CubeId(cube), &w, &h, &levels, &flags);
    // The file has one level; 8, 4, 2 and 1 texels make four.
    EXPECT_EQ(levels, 4u); // the chain was built
    HandleClose(cube);

    CGrTempDir dir;
    std::u16string path = dir.Path("sky.dds");
    CubeWriteFile(path, bytes);
    HGrTextureCube a = GrTextureCubeCreateFromFile(path.c_str(), 0);
    HGrTextureCube b = GrTextureCubeCreateFromFile(path.c_str(), 0);
    // Both handles lead to one cached object, yet each must be closed before the live count
    // returns to 0.
    EXPECT_EQ(IGrTextureFromHandle(reinterpret_cast<HGrTexture>(a)),
              IGrTextureFromHandle(reinterpret_cast<HGrTexture>(b)));
    EXPECT_EQ(FacePixel(a, 2), 0xFF102032u);
    HandleClose(a);
    HandleClose(b);
    EXPECT_EQ(IGrTextureCubeGetLiveCount(), 0u);
}

TEST_F(GrTextureCube, MissingAndBrokenFilesShowATransparentCube)
{
    CGrTempDir dir;
    std::u16string odd = dir.Path("odd.dds");
    // Size 6 gives a well-formed file that fails the power-of-two check.
    CubeWriteFile(odd, CubeDds(6, 0xFF000000u));
    CGrLogCapture log;
    HGrTextureCube missing = GrTextureCubeCreateFromFile(dir.Path("none.dds").c_str(), 0);
    HGrTextureCube wrong = GrTextureCubeCreateFromFile(odd.c_str(), 0);
    for (HGrTextureCube cube : {missing, wrong}) {
        unsigned format, bits;
        ASSERT_TRUE(DdiTextureGetFormatCandidate(CubeId(cube), 0, &format, &bits));
        EXPECT_EQ(format, GRTEXCUBE_FORMAT_DXT1);
        EXPECT_EQ(FacePixel(cube, 3) >> 24, 0u);
    }
    // Several retry periods pass, yet each problem is logged once.
    for (unsigned i = 0; i < 3 * GR_TEXTURE_RETRY_FRAMES; ++i)
        IGrTextureCubeProcessFrame();
    EXPECT_EQ(log.Count("file not found"), 1u);
    EXPECT_EQ(log.Count("dimensions not a power of two"), 1u);
    HandleClose(missing);
    HandleClose(wrong);
}
