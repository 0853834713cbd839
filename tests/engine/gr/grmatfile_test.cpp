// Binary materials from material files written by the matwrite tool's
// library: sharing, resolution against the collage, broken files (invalid,
// reported once, never read outside their data) and the chunk callback.
#include <cstdio>
#include <vector>

#include "engine/gr/grmatint.h"
#include "tests/engine/gr/grtestutil.h"
#include "engine/gr/grmatwrite.h"

using MatWrite::Break;

namespace {

// Every texture made here has the same gray content, so the tests tell textures apart by index,
// not by color.
HGrTexture GrmatfileSolidTexture()
{
    GrImageBits bits = GrImageAlloc(0, {4, 4}, 1, nullptr);
    for (unsigned i = 0; i < 16; ++i)
        static_cast<uint32_t*>(bits[0])[i] = 0xFF808080u;
    HGrTexture t = GrTextureCreate(bits, 0, {4, 4}, 1, 0);
    GrImageFree(bits);
    return t;
}

// The well-formed file the tests start from; each then changes a field or two, so a failure can be
// traced to that change. The numbers are the file's own encoding and differ from the engine's: op
// 12 reads back as GR_TEXOP_MODULATE and sort class 4 as group 7.
MatWrite::Material TwoLayers()
{
    MatWrite::Material m;
    m.textureCount = 2;
    m.layers.resize(2);
    m.layers[1].op = 12; // the file's modulate
    m.layers[1].texture = 1;
    m.layers[1].texArray = 1;
    // One more than the highest texArray used, which is 1.
    m.texArrayRange = 2;
    m.sortClass = 4; // sort group 7
    // An additional chunk that the first test reads back byte for byte.
    m.extra.push_back({"TECH", {9, 8, 7}});
    return m;
}

void WriteFile(const std::u16string& path, const std::vector<uint8_t>& bytes)
{
    // Each UTF-16 unit is cut to one char, so this works for plain ASCII paths only.
    std::string narrow(path.begin(), path.end());
    FILE* f = fopen(narrow.c_str(), "wb");
    // A fatal assertion leaves only this function, which must return void for it; the calling test
    // goes on.
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

} // namespace

// Holds three textures, one more than the file of TwoLayers uses, so that a test can pass too many
// as well as too few.
class GrMatFile : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        for (unsigned i = 0; i < 3; ++i)
            m_tex.push_back(GrmatfileSolidTexture());
    }
    void TearDown() override
    {
        for (HGrTexture t : m_tex)
            HandleClose(t);
        CGrTest::TearDown();
    }
    // Passes no transform list. The texture count is handed over separately from the array and may
    // be at most 3, the number of handles the fixture holds.
    HGrMaterial FromBytes(const std::vector<uint8_t>& bytes, unsigned textures = 2)
    {
        return GrMaterialCreateFromData(uint32_t(bytes.size()), bytes.data(), textures,
                                        m_tex.data(), 0, nullptr, 0);
    }
    // The stage records of the material's first pass (up to four).
    static bool FirstPass(HGrMaterial material, DdiStageDef records[4])
    {
        // Returns false for a material without draw info, leaving the records untouched, and
        // otherwise whatever the back end answers for a limit of four.
        GrMaterialDrawInfo info;
        if (!IGrMaterialGetDrawInfo(IGrMaterialFromHandle(material), &info))
            return false;
        unsigned counts[1] = {4};
        uint32_t flags;
        bool last;
        return DdiShaderGetPass(info.shaderId, 0, counts, records, &flags, &last);
    }
    std::vector<HGrTexture> m_tex;
};

TEST_F(GrMatFile, WholeFileResolvesAndPlansItsLayers)
{
    std::vector<uint8_t> bytes = MatWrite::Build(TwoLayers());
    HGrMaterial a = FromBytes(bytes);
    HGrMaterial b = FromBytes(bytes);
    CIGrMaterial* ptr = IGrMaterialFromHandle(a);
    // Two creations from the same bytes share one material.
    EXPECT_EQ(ptr, IGrMaterialFromHandle(b));
    GrMaterialDrawInfo info;
    ASSERT_TRUE(IGrMaterialGetDrawInfo(ptr, &info));
    EXPECT_EQ(info.sortOrder, 7u);
    EXPECT_TRUE(DdiShaderIsBinary(info.shaderId));
    EXPECT_EQ(IGrMaterialGetTexArrayRange(ptr), 2u);

    // Goes in as the room available and comes back as the records used: two layers and the
    // terminator.
    unsigned counts[1] = {4};
    DdiStageDef records[4];
    uint32_t flags;
    bool last;
    ASSERT_TRUE(DdiShaderGetPass(info.shaderId, 0, counts, records, &flags, &last));
    EXPECT_TRUE(last);
    ASSERT_EQ(counts[0], 3u);
    EXPECT_EQ(records[1].colorOp, int(GR_TEXOP_MODULATE));
    EXPECT_EQ(records[1].texLayer, 1);
    EXPECT_EQ(records[1].texArray, 1);

    uint32_t chunkBytes;
    unsigned transforms;
    const int32_t* list;
    // The tag is packed with its first letter in the lowest byte, so TECH becomes 0x48434554.
    const auto* tech = static_cast<const uint8_t*>(
        DdiShaderGetChunk(info.shaderId, 'T' | 'E' << 8 | 'C' << 16 | 'H' << 24, &chunkBytes,
                          &flags, &transforms, &list));
    ASSERT_TRUE(tech);
    // The exact length of the data given to the writer, without padding.
    EXPECT_EQ(chunkBytes, 3u);
    EXPECT_EQ(tech[0], 9);
    // A tag the file does not contain gives a null pointer.
    EXPECT_FALSE(
        DdiShaderGetChunk(info.shaderId, 0x58585858, &chunkBytes, &flags, &transforms, &list));
    HandleClose(a);
    HandleClose(b);
}

// A surplus texture is only logged and the material stays valid. With one texture too few, the
// second layer's index 1 has nothing to refer to, and the material is invalid.
TEST_F(GrMatFile, TextureCountMismatch)
{
    std::vector<uint8_t> bytes = MatWrite::Build(TwoLayers());
    CGrLogCapture log;
    HGrMaterial more = FromBytes(bytes, 3);
    EXPECT_TRUE(IGrMaterialIsValid(IGrMaterialFromHandle(more)));
    EXPECT_EQ(log.Count("Material expected 2 textures but got 3."), 1u);
    HGrMaterial fewer = FromBytes(bytes, 1);
    EXPECT_FALSE(IGrMaterialIsValid(IGrMaterialFromHandle(fewer)));
    EXPECT_FALSE(GrMaterialIsReady(fewer));
    GrMaterialDrawInfo info;
    // An invalid material has no draw info, so callers have to look at the result before they use
    // the structure.
    EXPECT_FALSE(IGrMaterialGetDrawInfo(IGrMaterialFromHandle(fewer), &info));
    HandleClose(more);
    HandleClose(fewer);
}

// Each row has the writer build one kind of damage into an otherwise good file.
TEST_F(GrMatFile, BrokenFilesAreInvalidAndReportedOnce)
{
    struct Case
    {
        const char* name;
        Break broken;
    };
    const Case cases[] = {
        {"array outside its chunk", Break::ARRAY_OUTSIDE_CHUNK},
        {"chunk past the end", Break::CHUNK_PAST_END},
        {"texture index", Break::TEXTURE_INDEX},
        {"short header", Break::SHORT_HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatWrite::Material m = TwoLayers();
        m.broken = c.broken;
        std::vector<uint8_t> bytes = MatWrite::Build(m);
        CGrLogCapture log;
        HGrMaterial a = FromBytes(bytes);
        // The same bytes with a last argument of 1 where FromBytes passes 0, so this is not simply
        // the first request repeated. Both materials are invalid, yet the damage is reported once
        // for the data.
        HGrMaterial b = GrMaterialCreateFromData(uint32_t(bytes.size()), bytes.data(), 2,
                                                 m_tex.data(), 0, nullptr, 0x1);
        EXPECT_FALSE(IGrMaterialIsValid(IGrMaterialFromHandle(a)));
        EXPECT_FALSE(IGrMaterialIsValid(IGrMaterialFromHandle(b)));
        EXPECT_EQ(log.Count("is broken"), 1u);
        HandleClose(a);
        HandleClose(b);
    }
    // Ranges above 8 make the material invalid with their own message.
    MatWrite::Material m = TwoLayers();
    // The first value above the allowed 8.
    m.texArrayRange = 9;
    std::vector<uint8_t> bytes = MatWrite::Build(m);
    CGrLogCapture log;
    HGrMaterial wide = FromBytes(bytes);
    EXPECT_FALSE(IGrMaterialIsValid(IGrMaterialFromHandle(wide)));
    EXPECT_EQ(log.Count("Material texArrayRange 9 invalid."), 1u);
    HandleClose(wide);
}

TEST_F(GrMatFile, FilesAreSharedLoadedOnceAndCheckedForSignatureAndVersion)
{
    CGrTempDir dir;
    std::u16string good = dir.Path("good.tmat");
    WriteFile(good, MatWrite::Build(TwoLayers()));
    HGrMaterial a = GrMaterialCreateFromFile(good.c_str(), 2, m_tex.data(), 0, nullptr, 0);
    HGrMaterial b = GrMaterialCreateFromFile(good.c_str(), 2, m_tex.data(), 0, nullptr, 0);
    EXPECT_EQ(IGrMaterialFromHandle(a), IGrMaterialFromHandle(b));
    // Creating from a file leaves the material unresolved; it is checked again after the pending
    // loads have run.
    EXPECT_FALSE(IGrMaterialFromHandle(a)->m_resolved);
    IGrMaterialLoadPending();
    EXPECT_TRUE(IGrMaterialIsValid(IGrMaterialFromHandle(a)));

    struct Case
    {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Each bad file differs from the good one in a single respect, so just one of the messages
    // fits it.
    MatWrite::Material v3 = TwoLayers();
    v3.version = 3;
    MatWrite::Material magic = TwoLayers();
    magic.magic[0] = 'X';
    std::vector<uint8_t> shortData = MatWrite::Build(TwoLayers());
    // Cut from a good file, so only the length is wrong.
    shortData.resize(6);
    const Case cases[] = {
        {"v3.tmat", MatWrite::Build(v3), "Incorrect version"},
        {"magic.tmat", MatWrite::Build(magic), "Incorrect signature"},
        {"short.tmat", shortData, "No or insufficient data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::u16string path = dir.Path(c.file);
        WriteFile(path, c.bytes);
        CGrLogCapture log;
        HGrMaterial m = GrMaterialCreateFromFile(path.c_str(), 2, m_tex.data(), 0, nullptr, 0);
        // Asked before the log is counted, because creation alone can leave a material unresolved
        // and its messages unwritten.
        EXPECT_FALSE(IGrMaterialIsValid(IGrMaterialFromHandle(m)));
        EXPECT_EQ(log.Count(std::string("Failed to load material from '")), 1u);
        EXPECT_EQ(log.Count(c.message), 1u);
        HandleClose(m);
    }
    CGrLogCapture log;
    std::u16string none = dir.Path("none.tmat");
    HGrMaterial missing = GrMaterialCreateFromFile(none.c_str(), 2, m_tex.data(), 0, nullptr, 0);
    // Counted before validity is asked, so the creation itself reports a file that is not there.
    EXPECT_EQ(log.Count("file not found"), 1u);
    EXPECT_FALSE(IGrMaterialIsValid(IGrMaterialFromHandle(missing)));
    for (HGrMaterial m : {a, b, missing})
        HandleClose(m);
}

// A layer stores a position in the list given at creation, not the transform itself: position 0 in
// the list {5} makes the record's texTransform 5.
TEST_F(GrMatFile, TransformListIsCheckedAndUsed)
{
    MatWrite::Material m = TwoLayers();
    // The file now asks for a list of one entry, and without it the material is invalid.
    m.texTransformRange = 1;
    m.layers[1].transform = 0;
    m.layers[1].flags = 0x400; // the file's transform bit
    std::vector<uint8_t> bytes = MatWrite::Build(m);
    const int transforms[] = {5};
    CGrLogCapture log;
    HGrMaterial none = GrMaterialCreateFromData(uint32_t(bytes.size()), bytes.data(), 2,
                                                m_tex.data(), 0, nullptr, 0);
    EXPECT_FALSE(IGrMaterialIsValid(IGrMaterialFromHandle(none)));
    EXPECT_EQ(log.Count("expected 1 texture transform indices but got 0."), 1u);
    HGrMaterial one = GrMaterialCreateFromData(uint32_t(bytes.size()), bytes.data(), 2,
                                               m_tex.data(), 1, transforms, 0);
    DdiStageDef records[4];
    ASSERT_TRUE(FirstPass(one, records));
    EXPECT_EQ(records[1].texTransform, 5);
    // Comparing with the whole constant checks that all its bits are set, not just one of them.
    EXPECT_EQ(records[1].texFlags & int(GR_TEXFLAG_TRANSFORM), int(GR_TEXFLAG_TRANSFORM));
    HandleClose(none);
    HandleClose(one);
}

// A file's layer flags follow the rules of every layer: coordinates the back
// end generates are marked as such (so a projected lookup of them is
// three-dimensional), and a layer with a coordinate set loses the projected
// bit, which only generated coordinates can have.
TEST_F(GrMatFile, ProjectedLayersAreGeneratedOnes)
{
    MatWrite::Material m = TwoLayers();
    // An index of -1 means the layer has no coordinate set; the second layer keeps set 1.
    m.layers[0].texArray = -1;
    m.layers[0].flags = 0x800; // the file's projected bit
    m.layers[1].flags = 0x800;
    std::vector<uint8_t> bytes = MatWrite::Build(m);
    HGrMaterial material = FromBytes(bytes);
    DdiStageDef records[4];
    ASSERT_TRUE(FirstPass(material, records));
    const uint32_t projected = GR_TEXFLAG_HAS_TEX_ARRAY, generated = GR_TEXFLAG_NO_TEX_ARRAY;
    // Both layers asked for the projected bit. The first ends with both bits set, the second with
    // neither.
    EXPECT_EQ(uint32_t(records[0].texFlags) & (projected | generated), projected | generated);
    EXPECT_EQ(uint32_t(records[1].texFlags) & (projected | generated), 0u);
    HandleClose(material);
}
