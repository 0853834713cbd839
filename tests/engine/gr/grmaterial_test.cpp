// Materials: layered, multi-pass and program-pass materials, their sharing,
// flags, sort orders and the passes the back end reads for stage limits 2 to
// 8; named shader constants.
#include <climits>
#include <vector>

#include "engine/gr/grmatint.h"
#include "tests/engine/gr/grtestutil.h"

namespace {

// Builds a 4 x 4 texture with one level, all texels the same 32-bit value. The caller owns the
// returned handle and has to close it.
HGrTexture SolidTexture(uint32_t color)
{
    GrImageBits bits = GrImageAlloc(0, {4, 4}, 1, nullptr);
    // 4 x 4 texels of one uint32_t each make the 16 writes.
    for (unsigned i = 0; i < 16; ++i)
        static_cast<uint32_t*>(bits[0])[i] = color;
    HGrTexture t = GrTextureCreate(bits, 0, {4, 4}, 1, 0);
    // The bits still belong to this function after the texture is created, so they are freed here
    // and not by the texture's owner.
    GrImageFree(bits);
    return t;
}

// One pass as the back end reports it: a record for each stage, then a terminator record that says
// how the pass blends into the frame. Two stages therefore give three records.
struct Pass
{
    std::vector<DdiStageDef> records;
};

// Every pass of the material's shader as the back end reads them, each pass
// allowed `limit` records.
std::vector<Pass> ReadPasses(HGrMaterial material, unsigned limit, bool* fallback = nullptr)
{
    GrMaterialDrawInfo info;
    EXPECT_TRUE(IGrMaterialGetDrawInfo(IGrMaterialFromHandle(material), &info));
    std::vector<Pass> passes;
    std::vector<unsigned> counts;
    if (fallback)
        *fallback = false;
    // The bound of 16 ends the loop even if a shader never reports its last pass.
    for (unsigned p = 0; p < 16; ++p) {
        // The call takes the whole array of counts, one entry per pass so far. The entry for pass
        // p goes in as the limit and comes back as the number of records, so earlier entries must
        // stay in place and the pointer is fetched again after each push.
        counts.push_back(limit);
        // There is room for at least two records whatever the limit, which is the size of the
        // fallback pass.
        std::vector<DdiStageDef> records(std::max(limit, 2u));
        uint32_t flags;
        bool last = false;
        bool ok = DdiShaderGetPass(info.shaderId, p, counts.data(), records.data(), &flags, &last);
        if (!ok && fallback)
            *fallback = true;
        // Cuts the buffer down to what was reported. This happens before the failure check below,
        // so the records of a fallback pass are kept for the caller too.
        records.resize(counts[p]);
        passes.push_back({records});
        if (last || !ok)
            break;
    }
    return passes;
}

// The number of ops sets the number of layers, so textures needs at least as many entries, and
// flags either as many or none at all. Empty flags are passed on as a null pointer.
HGrMaterial Layered(const std::vector<HGrTexture>& textures, const std::vector<unsigned>& ops,
                    const std::vector<uint32_t>& flags = {}, uint32_t materialFlags = 0,
                    unsigned sort = 0)
{
    return GrMaterialCreate(unsigned(ops.size()), textures.data(), ops.data(),
                            flags.empty() ? nullptr : flags.data(), nullptr, nullptr, materialFlags,
                            sort);
}

} // namespace

// Gives each test eight textures that differ in the lowest byte of their color, 0xFF000000 to
// 0xFF000007. The fixture owns them; tests close only the handles they create themselves.
class GrMaterial : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        for (uint32_t i = 0; i < 8; ++i)
            m_tex.push_back(SolidTexture(0xFF000000u + i));
    }
    // The textures are closed before the base class takes down what its SetUp prepared.
    void TearDown() override
    {
        for (HGrTexture t : m_tex)
            HandleClose(t);
        CGrTest::TearDown();
    }
    // Copies the first n handles, with n at most 8. The copies are still the fixture's, so a test
    // must not close them.
    std::vector<HGrTexture> Tex(unsigned n) const
    {
        return std::vector<HGrTexture>(m_tex.begin(), m_tex.begin() + n);
    }
    std::vector<HGrTexture> m_tex;
};

// Sharing goes by content: the two equal materials are built from separate vectors, yet both
// handles lead to one object.
TEST_F(GrMaterial, EqualMaterialsAreSharedAndLoadDropsLayersBeneath)
{
    HGrMaterial a = Layered(Tex(2), {GR_TEXOP_LOAD, GR_TEXOP_MODULATE});
    HGrMaterial b = Layered(Tex(2), {GR_TEXOP_LOAD, GR_TEXOP_MODULATE});
    EXPECT_EQ(IGrMaterialFromHandle(a), IGrMaterialFromHandle(b));
    // The third of four layers loads: only layers three and four are kept.
    HGrMaterial c = Layered(Tex(4), {GR_TEXOP_ADD, GR_TEXOP_ADD, GR_TEXOP_LOAD, GR_TEXOP_MODULATE});
    CIGrMaterial* ptr = IGrMaterialFromHandle(c);
    ASSERT_EQ(ptr->m_collage->m_textures.size(), 2u);
    // Indices are counted again after the drop, so the third texture is now entry 0 and the fourth
    // layer reads texLayer 1.
    EXPECT_EQ(ptr->m_collage->m_textures[0], IGrTextureFromHandle(m_tex[2]));
    std::vector<Pass> passes = ReadPasses(c, 8);
    ASSERT_EQ(passes.size(), 1u);
    // Two kept layers and the terminator.
    ASSERT_EQ(passes[0].records.size(), 3u);
    EXPECT_EQ(passes[0].records[1].colorOp, int(GR_TEXOP_MODULATE));
    EXPECT_EQ(passes[0].records[1].texLayer, 1);
    // Each creation gave a handle of its own, so a and b are both closed although they share a
    // material.
    for (HGrMaterial m : {a, b, c})
        HandleClose(m);
}

// Checks how the ops decide translucency, order dependence and the sort group. Asking for 0 takes
// the default without a message, 11 for translucent and 2 for opaque materials. A group that does
// not suit the material, such as 5 for a plain load, is replaced by that default and logged.
TEST_F(GrMaterial, TranslucencyOrderAndSortGroups)
{
    struct Case
    {
        std::vector<unsigned> ops;
        unsigned sortAsked;
        unsigned sortGot;
        // Pure addition gives the same sum in either order, so it is translucent but not order
        // dependent. A modulate after the add, or an alpha blend, makes the order matter.
        bool translucent, orderDependent, message;
    };
    const Case cases[] = {
        {{GR_TEXOP_ADD}, 0, 11, true, false, false},
        {{GR_TEXOP_ADD, GR_TEXOP_MODULATE}, 0, 11, true, true, false},
        {{GR_TEXOP_BLEND_ALPHA}, 2, 11, true, true, true},
        {{GR_TEXOP_LOAD}, 12, 12, false, false, false},
        {{GR_TEXOP_LOAD}, 5, 2, false, false, true},
        {{GR_TEXOP_LOAD_ALPHA_TEST}, 0, 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ops[0] * 100 + c.sortAsked);
        // A new capture for each row, made before the material, so that the count covers this row
        // alone.
        CGrLogCapture log;
        HGrMaterial m = Layered(Tex(unsigned(c.ops.size())), c.ops, {}, 0, c.sortAsked);
        GrMaterialDrawInfo info;
        ASSERT_TRUE(IGrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info));
        EXPECT_EQ(info.sortOrder, c.sortGot);
        EXPECT_EQ((info.shaderFlags & GR_SHADER_TRANSLUCENT) != 0, c.translucent);
        EXPECT_EQ((info.shaderFlags & GR_SHADER_ORDER_DEPENDENT) != 0, c.orderDependent);
        EXPECT_EQ(log.Count("not valid for"), c.message ? 1u : 0u);
        HandleClose(m);
    }
    // Public flags: no culling, and reversed culling with its default group.
    HGrMaterial noCull = Layered(Tex(1), {GR_TEXOP_LOAD}, {}, GR_MATERIAL_DISABLE_CULLING);
    HGrMaterial reversed = Layered(Tex(1), {GR_TEXOP_LOAD}, {}, 0x200000);
    GrMaterialDrawInfo info;
    IGrMaterialGetDrawInfo(IGrMaterialFromHandle(noCull), &info);
    // The mask 0x1C picks bits 2 to 4, which hold the culling mode and are compared without
    // shifting.
    EXPECT_EQ(info.shaderFlags & 0x1C, GR_CULL_NONE);
    IGrMaterialGetDrawInfo(IGrMaterialFromHandle(reversed), &info);
    EXPECT_EQ(info.shaderFlags & 0x1C, GR_CULL_REVERSED);
    EXPECT_EQ(info.sortOrder, 13u);
    HandleClose(noCull);
    HandleClose(reversed);
}

// The smallest case: one stage and the terminator just fill a limit of two.
TEST_F(GrMaterial, OneLoadLayerIsOnePass)
{
    HGrMaterial m = Layered(Tex(1), {GR_TEXOP_LOAD});
    std::vector<Pass> passes = ReadPasses(m, 2);
    ASSERT_EQ(passes.size(), 1u);
    const std::vector<DdiStageDef>& r = passes[0].records;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].colorOp, int(GR_TEXOP_LOAD));
    EXPECT_EQ(r[0].alphaOp, int(GR_TEXOP_KEEP));
    EXPECT_EQ(r[0].texLayer, 0);
    EXPECT_EQ(r[0].inputs, DDI_STAGE_INPUT_TEXTURE_COLOR);
    EXPECT_EQ(r[0].texArray, 0);
    // The terminator is known by its alphaOp of GR_TEXOPS, one past the real ops. Its colorOp is
    // the frame blend, and a load there means the pass replaces what is in the frame.
    EXPECT_EQ(r[1].colorOp, int(GR_TEXOP_LOAD));
    EXPECT_EQ(r[1].alphaOp, int(GR_TEXOPS));
    EXPECT_EQ(r[1].texArray, INT_MAX);
    HandleClose(m);
}

TEST_F(GrMaterial, AddLayersSplitIntoPassesForEveryStageLimit)
{
    // Parentheses make five copies of the op; braces would make a vector of the two numbers.
    HGrMaterial m = Layered(Tex(5), std::vector<unsigned>(5, GR_TEXOP_ADD));
    for (unsigned limit = 2; limit <= 8; ++limit) {
        SCOPED_TRACE(limit);
        std::vector<Pass> passes = ReadPasses(m, limit);
        // Each pass loads one layer and adds as many more as fit, then
        // blends by addition.
        const unsigned perPass = limit - 1;
        // Division rounded up. A limit of 3 leaves two layers per pass, (5 + 1) / 2 = 3 passes
        // with 2, 2 and 1 layers; a limit of 8 gives (5 + 6) / 7 = 1 pass.
        ASSERT_EQ(passes.size(), (5 + perPass - 1) / perPass);
        unsigned layer = 0;
        for (const Pass& pass : passes) {
            const unsigned stages = unsigned(pass.records.size()) - 1;
            EXPECT_EQ(stages, std::min(perPass, 5 - layer));
            // The stage starts again in each pass while the layer runs on across passes, so a
            // layer left out or repeated at a split fails the check.
            for (unsigned s = 0; s < stages; ++s, ++layer) {
                EXPECT_EQ(pass.records[s].texLayer, int(layer));
                // The first stage has nothing in its own pass to add to, so it loads; the
                // terminator's add brings in the earlier passes.
                EXPECT_EQ(pass.records[s].colorOp, int(s ? GR_TEXOP_ADD : GR_TEXOP_LOAD));
            }
            EXPECT_EQ(pass.records.back().colorOp, int(GR_TEXOP_ADD));
            EXPECT_EQ(pass.records.back().alphaOp, int(GR_TEXOPS));
        }
        EXPECT_EQ(layer, 5u);
    }
    HandleClose(m);
}

// A limit of 8 has room for all four layers and a terminator, so it is not the stage limit that
// splits this material.
TEST_F(GrMaterial, NewPassFlagEndsThePassAndIsCarried)
{
    HGrMaterial m = Layered(
        Tex(4), {GR_TEXOP_LOAD, GR_TEXOP_MODULATE, GR_TEXOP_LOAD_ALPHA_TEST, GR_TEXOP_MODULATE},
        {0, 0, GR_TEXFLAG_NEW_PASS, 0});
    std::vector<Pass> passes = ReadPasses(m, 8);
    ASSERT_GE(passes.size(), 2u);
    ASSERT_EQ(passes[0].records.size(), 3u); // the first run, then its terminator
    // The flag was set on a layer of the second run, and it shows up on that pass's terminator,
    // not on the one before it.
    EXPECT_EQ(passes[0].records[2].texFlags & GR_TEXFLAG_NEW_PASS, 0);
    EXPECT_EQ(passes[1].records[0].texLayer, 2);
    EXPECT_NE(passes[1].records.back().texFlags & GR_TEXFLAG_NEW_PASS, 0);
    GrMaterialDrawInfo info;
    IGrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info);
    EXPECT_NE(info.shaderFlags & GR_SHADER_NEW_PASS, 0u);
    HandleClose(m);
}

TEST_F(GrMaterial, MultiPassRecordsAndTheFallback)
{
    const unsigned bufferOp[] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA_REVERSED};
    // The arrays below are flat, one entry per stage over all passes: the first pass takes entries
    // 0 to 2, the second entry 3. The counts must add up to the 4 passed to the create call.
    const unsigned stageCount[] = {3, 1};
    const uint32_t inputs[] = {1, 1, 0x10, 1};
    HGrTexture textures[] = {m_tex[0], m_tex[1], nullptr, m_tex[2]};
    const unsigned colorOp[] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE, GR_TEXOP_MODULATE, GR_TEXOP_LOAD};
    const unsigned alphaOp[] = {GR_TEXOP_KEEP, GR_TEXOP_KEEP, GR_TEXOP_KEEP, GR_TEXOP_LOAD};
    HGrMaterial m = GrMaterialCreateMultiPass(2, bufferOp, stageCount, 4, inputs, textures, colorOp,
                                              alphaOp, nullptr, nullptr, nullptr, 0, 0);
    bool fallback;
    // Three stages and the terminator exactly fill a limit of 4.
    std::vector<Pass> passes = ReadPasses(m, 4, &fallback);
    EXPECT_FALSE(fallback);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].records.size(), 4u);
    EXPECT_EQ(passes[0].records[2].texLayer, -1);
    // The stage without a texture reads -1 and uses up no index, so the next texture is 2 and not
    // 3.
    EXPECT_EQ(passes[1].records[0].texLayer, 2);
    EXPECT_EQ(passes[1].records[1].colorOp, int(GR_TEXOP_BLEND_INV_ALPHA)); // 22 stored as 8
    EXPECT_EQ(passes[0].records[3].inputs, INT_MAX);
    // A pass of four records on a device allowing three: the fallback.
    passes = ReadPasses(m, 3, &fallback);
    EXPECT_TRUE(fallback);
    ASSERT_EQ(passes[0].records.size(), 2u);
    // The single stage of the fallback uses the same input value, 0x10, as the stage without a
    // texture above.
    EXPECT_EQ(passes[0].records[0].inputs, 0x10);
    EXPECT_EQ(passes[0].records[1].alphaOp, int(GR_TEXOPS));
    HandleClose(m);
}

TEST_F(GrMaterial, ProgramPassesCarryTheProgramIds)
{
    const uint8_t code[] = {1, 2, 3, 4};
    const char* names[] = {"skyHazeScale"};
    // The first argument picks the kind, 0 for pixel and 1 for vertex, as the types checked below
    // show.
    HGrMaterialProgram pixel = GrMaterialProgramCreate(0, 4, code, 1, names);
    HGrMaterialProgram vertex = GrMaterialProgramCreate(1, 4, code, 1, names);
    HGrMaterialProgram again = GrMaterialProgramCreate(0, 4, code, 1, names);
    // The same kind, code and names give the same object, so the lookups are compared and not the
    // handles.
    EXPECT_EQ(HandleLookup(pixel, HANDLE_KEY_GR_MATERIAL_PROGRAM),
              HandleLookup(again, HANDLE_KEY_GR_MATERIAL_PROGRAM));
    auto* pixelPtr =
        static_cast<CIGrMaterialProgram*>(HandleLookup(pixel, HANDLE_KEY_GR_MATERIAL_PROGRAM));
    auto* vertexPtr =
        static_cast<CIGrMaterialProgram*>(HandleLookup(vertex, HANDLE_KEY_GR_MATERIAL_PROGRAM));
    EXPECT_EQ(pixelPtr->m_type, DDI_ID_PIXEL_PROGRAM);
    EXPECT_EQ(vertexPtr->m_type, DDI_ID_VERTEX_PROGRAM);

    uint32_t bytes;
    const void* data;
    unsigned nameCount;
    const char* const* got;
    DdiVertexProgramGetData(vertexPtr->m_id, &bytes, &data, &nameCount, &got);
    EXPECT_EQ(bytes, 4u);
    ASSERT_EQ(nameCount, 1u);
    EXPECT_STREQ(got[0], "skyHazeScale");

    const unsigned textureCount[] = {2};
    const unsigned blend[] = {GR_TEXOP_ADD};
    HGrMaterial m = GrMaterialCreateWithProgram(1, &pixel, &vertex, textureCount, m_tex.data(),
                                                nullptr, nullptr, nullptr, blend, 0, 0);
    // Two texture stages and the terminator fill the limit of 3; the program ids travel in the
    // terminator.
    std::vector<Pass> passes = ReadPasses(m, 3);
    ASSERT_EQ(passes[0].records.size(), 3u);
    EXPECT_EQ(passes[0].records[1].texLayer, 1);
    EXPECT_EQ(passes[0].records[2].pixelProgramId, int(pixelPtr->m_id));
    EXPECT_EQ(passes[0].records[2].vertexProgramId, int(vertexPtr->m_id));
    GrMaterialDrawInfo info;
    IGrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info);
    EXPECT_NE(info.shaderFlags & GR_SHADER_VERTEX_PROGRAM, 0u);
    EXPECT_EQ(info.sortOrder, 11u); // blends by addition: translucent
    for (HGrMaterialProgram p : {pixel, vertex, again})
        HandleClose(p);
    HandleClose(m);
}

TEST_F(GrMaterial, CollageCallbackAndReadiness)
{
    // Creating a texture from a file that is not there still gives a usable handle.
    HGrTexture late = GrTextureCreateFromFile(u"/nonexistent/late.tga", 0);
    std::vector<HGrTexture> textures{m_tex[0], late};
    HGrMaterial wait =
        Layered(textures, {GR_TEXOP_LOAD, GR_TEXOP_MODULATE}, {}, GR_MATERIAL_WAIT_FOR_TEXTURES);
    GrMaterialDrawInfo info;
    IGrMaterialGetDrawInfo(IGrMaterialFromHandle(wait), &info);
    unsigned count;
    const uint32_t* ids;
    DdiCollageGetTextures(info.collageId, &count, &ids);
    ASSERT_EQ(count, 2u);
    // The collage hands out texture ids in layer order.
    EXPECT_EQ(ids[0], IGrTextureGetId(IGrTextureFromHandle(m_tex[0])));
    // The missing file shows its placeholder, which counts as ready.
    EXPECT_TRUE(GrMaterialIsReady(wait));
    HandleClose(wait);
    HandleClose(late);
}

TEST(GrMatConst, IdsNamesAndRegisterConflicts)
{
    CGrLogCapture log;
    // Consecutive ids are expected below, so neither name may have been registered earlier in the
    // same process.
    const uint32_t first = GrMatConstRegister("testConstFirst");
    const uint32_t second = IGrMatConstRegister("testConstSecond", 4);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(GrMatConstRegister("testConstFirst"), first);
    EXPECT_STREQ(DdiMatConstGetName(second), "testConstSecond");
    EXPECT_STREQ(DdiMatConstGetName(0xFFFFF), "");
    // A conflicting register count is logged but still returns the same id.
    EXPECT_EQ(IGrMatConstRegister("testConstSecond", 1), second);
    EXPECT_EQ(log.Count("Constant testConstSecond already specified as 4 registers not 1."), 1u);
    EXPECT_EQ(IGrMatConstGetRegisters(second), 1u);
    IGrMatConstRegister("testConstSecond", 4);
    EXPECT_EQ(log.Count("already specified as 1 registers not 4"), 1u);
    // The smaller count stands in both directions: 4 then 1 gives 1, and asking for 4 again leaves
    // it at 1.
    EXPECT_EQ(IGrMatConstGetRegisters(second), 1u);
}
