// The vertex shader cache: one shader per key, and the reduction of a key the
// device refuses.
#include "tests/engine/gr/dx9/dx9testutil.h"
#include "tests/support/vshader/vshader.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

// Programs are requested from the vertex shader cache by key while a check function plays the
// driver and accepts or refuses what is offered. ShapeOf reduces each offered program to its light
// counts and haze, so a test can compare the sequence of attempts with the one it expects. Create
// and release counts from the call recorder show when an answer came from the cache. The first
// fixture makes a cache of its own, to be destroyed before the device; the last test uses the
// context's cache and follows shader records through sharing, release and reuse of their ids.
const uint32_t FVF_NORMAL = 0x12;

// What a generated program lights with: point lights (one slt each),
// directional lights (one clamp of a temporary each, besides the point
// lights') and haze.
struct Shape
{
    unsigned point, dir;
    bool haze;
    // Compares all three members; the check function and the comparisons of whole attempt lists
    // depend on it.
    bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shape& s)
{
    return out << "{" << s.point << ", " << s.dir << ", " << s.haze << "}";
}

// Expects a program closed by the end token, as the scan for its length has no other limit. The
// end token is included in what is decoded.
Shape ShapeOf(const uint32_t* tokens)
{
    size_t n = 0;
    while (tokens[n] != 0x0000FFFF)
        ++n;
    std::vector<vshader::Instr> code;
    std::string error;
    EXPECT_TRUE(vshader::Decode(tokens, n + 1, &code, &error)) << error;
    Shape s = {0, 0, false};
    unsigned clamps = 0;
    for (const vshader::Instr& in : code) {
        // Opcode 12 is slt, 11 is max with register type 0 for temporaries, and type 4 number 1 is
        // oFog, whose being written means haze.
        s.point += in.opcode == 12;
        clamps += in.opcode == 11 && in.dst.type == 0;
        s.haze |= in.dst.type == 4 && in.dst.number == 1;
    }
    // Point lights clamp once each as well, so theirs are taken off: 3 slt and 5 max give 3 point
    // and 2 directional lights.
    s.dir = clamps - s.point;
    return s;
}

class Dx9ShaderCache : public Fixture
{
  protected:
    void TearDown() override
    {
        // Goes before the device that its shaders were created on. A test that has destroyed the
        // cache itself leaves null here.
        IDxShaderCacheDestroy(m_cache);
        // The checks capture locals of the test body by reference and must not outlast it.
        D3d9Record::SetShaderCheck(nullptr);
        DestroyDevice();
        Fixture::TearDown();
    }
    DxShaderCache* Cache()
    {
        DxContext* context = MakeDevice();
        m_cache = IDxShaderCacheCreate(context->device);
        // Making the device records calls too; dropping them lets the tests compare exact counts.
        D3d9Record::ClearCalls();
        return m_cache;
    }
    DxShaderCache* m_cache = nullptr;
};

TEST_F(Dx9ShaderCache, RefusedProgramsAreReducedStepByStep)
{
    DxShaderCache* cache = Cache();
    std::vector<Shape> tried;
    Shape accept = {0, 1, true};
    D3d9Record::SetShaderCheck([&](const uint32_t* tokens) {
        tried.push_back(ShapeOf(tokens));
        return tried.back() == accept ? D3D9_OK : D3D9_ERR_INVALID_CALL;
    });
    // Directional lights sit in the low three bits, point lights in the next three and the haze
    // mode from bit 6, so the first attempt has the shape {3, 2, true}.
    uint32_t lighting = 2 | 3 << 3 | 1 << 6 | DX_LIGHT_DIFFUSE;
    const TArray<uint32_t>* layout = nullptr;
    ID3d9VertexShader* shader = IDxShaderCacheGetVertexShader(cache, &layout, DX_NO_DATA_ID,
                                                              lighting, FVF_NORMAL, 0, nullptr, 0);
    ASSERT_NE(shader, nullptr);
    // Point lights are given up one at a time, then directional lights, and haze is still there
    // when the fifth program is accepted.
    std::vector<Shape> want = {
        {3, 2, true}, {2, 2, true}, {1, 2, true}, {0, 2, true}, {0, 1, true}};
    EXPECT_EQ(tried, want);
    // The layout is the accepted program's: no point light, one directional.
    bool pointSlot = false, secondDir = false;
    // Steps by two because the layout alternates slot and register word, and only the slots matter
    // here.
    for (unsigned i = 0; i < layout->Count(); i += 2) {
        pointSlot |= (*layout)[i] >= DX_SLOT_LIGHT_PT_DIFFUSE0 && (*layout)[i] < DX_SLOT_TEX_TRANS0;
        secondDir |= (*layout)[i] == DX_SLOT_LIGHT_DIR_DIR0 + 1;
    }
    EXPECT_FALSE(pointSlot);
    EXPECT_FALSE(secondDir);

    // The key asked for now answers the reduced shader at once.
    const TArray<uint32_t>* again = nullptr;
    EXPECT_EQ(IDxShaderCacheGetVertexShader(cache, &again, DX_NO_DATA_ID, lighting, FVF_NORMAL, 0,
                                            nullptr, 0),
              shader);
    EXPECT_EQ(again, layout);
    // All five belong to the first request; the second one created nothing.
    EXPECT_EQ(D3d9Record::CountCalls("CreateVertexShader"), 5u);
}

TEST_F(Dx9ShaderCache, FullyReducedRefusalIsRememberedAsNull)
{
    DxShaderCache* cache = Cache();
    std::vector<Shape> tried;
    D3d9Record::SetShaderCheck([&](const uint32_t* tokens) {
        tried.push_back(ShapeOf(tokens));
        return D3D9_ERR_INVALID_CALL;
    });
    // Haze mode 0 writes fog as well, so there are three things to give up: the point light, the
    // directional light and last the haze.
    uint32_t lighting = 1 | 1 << 3 | 0 << 6 | DX_LIGHT_DIFFUSE;
    const TArray<uint32_t>* layout = nullptr;
    EXPECT_EQ(IDxShaderCacheGetVertexShader(cache, &layout, DX_NO_DATA_ID, lighting, FVF_NORMAL, 0,
                                            nullptr, 0),
              nullptr);
    std::vector<Shape> want = {{1, 1, true}, {0, 1, true}, {0, 0, true}, {0, 0, false}};
    EXPECT_EQ(tried, want);
    EXPECT_EQ(IDxShaderCacheGetVertexShader(cache, &layout, DX_NO_DATA_ID, lighting, FVF_NORMAL, 0,
                                            nullptr, 0),
              nullptr);
    // The second request offered no program, so the refusal itself is kept under the key.
    EXPECT_EQ(tried.size(), want.size());
}

TEST_F(Dx9ShaderCache, SkinnedProgramOverlappingThePaletteIsReduced)
{
    DxShaderCache* cache = Cache();
    std::vector<uint32_t> entries(6, 0x10000 | 0x400 | 0x38);
    // Seven lights of each kind, haze off. Together with the six transformed entries this needs
    // more constants than fit below the bone palette.
    uint32_t lighting = 7 | 7 << 3 | 2 << 6 | DX_LIGHT_DIFFUSE | DX_LIGHT_WRAPPED;
    const TArray<uint32_t>* layout = nullptr;
    ID3d9VertexShader* shader =
        IDxShaderCacheGetVertexShader(cache, &layout, DX_NO_DATA_ID, lighting,
                                      0x6 | 0x8000 | 0x10 | 0x40000, 6, entries.data(), 2);
    EXPECT_NE(shader, nullptr);
    // Only programs that fit below the palette reach the device.
    EXPECT_EQ(D3d9Record::CountCalls("CreateVertexShader"), 1u);
}

TEST_F(Dx9ShaderCache, KeysMatchOnTheirSignificantEntriesOnly)
{
    DxShaderCache* cache = Cache();
    const TArray<uint32_t>* layout = nullptr;
    // The arrays differ only in their third entry: with a count of 2 they make the same key, with
    // a count of 3 they do not.
    uint32_t a[3] = {0x0, 0x1, 0x2}, b[3] = {0x0, 0x1, 0x7};
    ID3d9VertexShader* first =
        IDxShaderCacheGetVertexShader(cache, &layout, DX_NO_DATA_ID, 2 << 6, 0x202, 2, a, 0);
    EXPECT_EQ(IDxShaderCacheGetVertexShader(cache, &layout, DX_NO_DATA_ID, 2 << 6, 0x202, 2, b, 0),
              first);
    EXPECT_NE(IDxShaderCacheGetVertexShader(cache, &layout, DX_NO_DATA_ID, 2 << 6, 0x202, 3, b, 0),
              first);
    // The same entries with one texture coordinate set in the vertex format instead of two, which
    // is a key of its own.
    EXPECT_NE(IDxShaderCacheGetVertexShader(cache, &layout, DX_NO_DATA_ID, 2 << 6, 0x102, 2, a, 0),
              first);
    EXPECT_EQ(D3d9Record::CountCalls("CreateVertexShader"), 3u);
    IDxShaderCacheDestroy(cache);
    // Keeps TearDown from destroying the same cache a second time.
    m_cache = nullptr;
    EXPECT_EQ(D3d9Record::CountCalls("ReleaseVS"), 3u);
}

} // namespace

namespace {

using namespace IDx9;

class Dx9ShaderData : public Dx9Test::Fixture
{
};

TEST_F(Dx9ShaderData, RecordsAreSharedCountedAndTheirIdsReused)
{
    DxContext* context = MakeDevice();
    DxShaderCache* cache = context->shaderCache;
    D3d9Record::ClearCalls();

    const uint32_t vs[] = {0xFFFE0101, 0x0000FFFF};
    // One register from c54 and four from c0, matched by position with the names below.
    const uint32_t regs[] = {54 | 1 << 16, 0 | 4 << 16};
    const char* names[] = {"matTint", "grProjection"};
    DxShaderRecordView record = {vs, 2, 2, regs, names};
    // Both calls take a reference to the same record, so it needs two releases before it goes.
    uint32_t a = IDxShaderCacheAddData(cache, record);
    uint32_t b = IDxShaderCacheAddData(cache, record);
    EXPECT_EQ(a, b);
    EXPECT_EQ(IDxShaderCacheDataCount(cache), 1u);

    // The layout names the material constant after the engine slots.
    const TArray<uint32_t>* layout = nullptr;
    ID3d9VertexShader* shader =
        IDxShaderCacheGetVertexShader(cache, &layout, a, 0, 0, 0, nullptr, 0);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(layout->Count(), 4u);
    // The pairs do not follow the record: grProjection is second there and comes first here.
    EXPECT_EQ((*layout)[0], uint32_t(DX_SLOT_PROJECTION));
    EXPECT_EQ((*layout)[2], 54u);
    // Lighting words and entries are not part of a material program's key.
    const uint32_t entries[1] = {3};
    EXPECT_EQ(IDxShaderCacheGetVertexShader(cache, &layout, a, 0x123, 0x12, 1, entries, 0), shader);
    EXPECT_EQ(D3d9Record::CountCalls("CreateVertexShader"), 1u);

    // One release keeps it; the last destroys it and its shaders.
    IDxShaderCacheReleaseData(cache, a);
    EXPECT_EQ(IDxShaderCacheDataCount(cache), 1u);
    IDxShaderCacheReleaseData(cache, b);
    EXPECT_EQ(IDxShaderCacheDataCount(cache), 0u);
    EXPECT_EQ(D3d9Record::CountCalls("ReleaseVS"), 1u);
    // A new record takes the freed id.
    const uint32_t other[] = {0xFFFE0101, 0x00000000, 0x0000FFFF};
    DxShaderRecordView second = {other, 3, 0, nullptr, nullptr};
    EXPECT_EQ(IDxShaderCacheAddData(cache, second), a);

    DestroyDevice();
}

} // namespace
