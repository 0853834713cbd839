// Textures: format choice and placeholders, fills, binding and stamping,
// preloading, updates, sizes, levels of detail and the frame budget.
#include <algorithm>

#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

typedef std::vector<std::string> Calls;

class Dx9Texture : public Fixture
{
  protected:
    // The base set-up must come first, since it replaces the recorder and the layer that the
    // device is created on. Clearing the calls last keeps device creation out of the first `Take`.
    void SetUp() override
    {
        Fixture::SetUp();
        m_context = MakeDevice();
        D3d9Record::ClearCalls();
    }
    // The device goes before the base tear-down, which checks that no device or object is left.
    void TearDown() override
    {
        DestroyDevice();
        Fixture::TearDown();
    }
    // Returns the recorded calls that start with `prefix`, in order, but empties the whole log. A
    // second `Take` with another prefix therefore sees only calls made after the first one.
    static Calls Take(const std::string& prefix)
    {
        Calls out;
        for (const std::string& c : D3d9Record::Calls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        D3d9Record::ClearCalls();
        return out;
    }
    DxContext* m_context = nullptr;
};

TEST_F(Dx9Texture, FormatsWithoutADeviceFormatGetAPlaceholder)
{
    Texture t;
    t.width = t.height = 64;
    t.levels = 7;
    t.formats = {10}; // AL8
    L().textures[3] = t;
    DxTexture* tex = IDxTextureGet(m_context, 3);
    EXPECT_EQ(Take("CreateTexture"), (Calls{"CreateTexture(4, 4, 1, 0x0, 0x9, 1)"}));
    // The 64 x 64, seven-level request shrinks to one 4 x 4 level, and the layer is not asked to
    // fill it.
    EXPECT_TRUE(L().filled.empty());
    EXPECT_EQ(tex->m_format, unsigned(GR_FORMATS)); // no candidate fits
    EXPECT_EQ(L().markedTextures, (std::vector<uint32_t>{3}));
}

TEST_F(Dx9Texture, FirstSupportedCandidateIsTakenAndEveryLevelFilled)
{
    D3d9Record::SetFormatSupport(D3D9_FMT_DXT5, false, false);
    // Formats are probed at device creation: probe again.
    IDxTextureCheckFormats(m_context);
    // Bit n stands for format n, so the first candidate below, 19, is now refused and 2 is next.
    EXPECT_FALSE(m_context->texSupportedFormats & (1u << 19));
    Texture t;
    t.width = 16;
    t.height = 8;
    // A full chain: 16x8, 8x4, 4x2, 2x1 and 1x1, hence five fills.
    t.levels = 5;
    t.formats = {19, 2};
    t.bits = 16;
    L().textures[4] = t;
    DxTexture* tex = IDxTextureGet(m_context, 4);
    EXPECT_EQ(tex->m_format, 2u);
    EXPECT_EQ(L().filled.size(), 5u);
    // Cubes fill six faces a level.
    Texture cube;
    cube.type = DDI_TEXTURE_CUBE;
    cube.levels = 1;
    L().textures[5] = cube;
    L().filled.clear();
    IDxTextureGet(m_context, 5);
    EXPECT_EQ(L().filled.size(), 6u);
}

TEST_F(Dx9Texture, ByteSizesAndLevelsOfDetail)
{
    Texture t;
    t.width = t.height = 256;
    t.levels = 9;
    L().textures[1] = t;
    DxTexture* big = IDxTextureGet(m_context, 1);
    // The full chain adds a third to the top level: 262144 * 4 / 3 = 349525 in whole bytes.
    EXPECT_EQ(big->byteSize, 256u * 256 * 4 * 4 / 3);
    Texture small;
    small.width = small.height = 4;
    small.levels = 3;
    L().textures[2] = small;
    Texture wide;
    wide.width = 8;
    wide.height = 4;
    wide.levels = 4;
    L().textures[3] = wide;
    DxTexture* s = IDxTextureGet(m_context, 2);
    DxTexture* w = IDxTextureGet(m_context, 3);
    // All three textures already exist, so the new global level has to reach them and not just
    // later ones.
    IDxTextureSetGlobalLod(m_context, 1);
    EXPECT_EQ(big->lod, 1u);
    // Level 1 is 128 x 128: 65536 * 4 / 3, rounded down.
    EXPECT_EQ(big->byteSize, 87381u);
    EXPECT_EQ(s->lod, 0u); // 4 x 4 never changes
    // One side above 4 is enough for the level to apply.
    EXPECT_EQ(w->lod, 1u);
    // Only drops made by the budget count as reduced, not the global level.
    EXPECT_EQ(m_context->reducedCount, 0u);
    // One-level textures ignore their level of detail in their size.
    Texture one;
    one.width = one.height = 32;
    L().textures[6] = one;
    // The global level is still 1 here, yet the size is the full 4096 bytes, without the third for
    // a chain.
    EXPECT_EQ(IDxTextureGet(m_context, 6)->byteSize, 32u * 32 * 4);
}

TEST_F(Dx9Texture, BindingStampsOncePerFrameAndSkipsUnchangedSamplers)
{
    L().textures[1] = Texture{};
    L().textures[2] = Texture{};
    const uint32_t ids[2] = {1, 2};
    IDxTextureBindSamplers(m_context, 2, ids, 5.0f);
    EXPECT_EQ(Take("SetTexture").size(), 2u);
    uint32_t bytes = m_context->textureBytesFrame;
    IDxTextureBindSamplers(m_context, 2, ids, 1.0f);
    EXPECT_EQ(Take("SetTexture").size(), 0u);
    EXPECT_EQ(m_context->textureBytesFrame, bytes);
    // Fewer samplers: the rest are cleared, highest first.
    IDxTextureBindSamplers(m_context, 1, ids, 1.0f);
    EXPECT_EQ(Take("SetTexture"), (Calls{"SetTexture(1, (nil))"}));
    IDxTextureUnbindAll(m_context);
    EXPECT_EQ(Take("SetTexture"), (Calls{"SetTexture(0, (nil))"}));
    // Next frame: binding stamps and counts the bytes again.
    Run1(1, PresentCmd());
    IDxTextureBindSamplers(m_context, 2, ids, 3.0f);
    // Two 4 x 4 textures of 4 bytes a texel make 128; the previous frame's bytes are gone.
    EXPECT_EQ(m_context->textureBytesFrame, 2u * 4 * 4 * 4);
    // The first binding of a frame replaces the distance left by earlier frames, here 5 and then
    // 1.
    EXPECT_EQ(IDxTextureGet(m_context, 1)->distance, 3.0f);
    IDxTextureUnbindAll(m_context);
}

TEST_F(Dx9Texture, PreloadAndUpdate)
{
    Texture t;
    t.width = t.height = 8;
    t.levels = 2;
    L().textures[37] = t;
    struct
    {
        DdiCmdPreloadTextures cmd;
        // Id 37 is word 1, bit 5 (32 + 5). The words must directly follow the command, whose size
        // covers them.
        uint32_t mask[2];
    } preload = {{{sizeof(preload), DDI_CMD_PRELOAD_TEXTURES}, 2}, {0, 1u << 5}};
    EXPECT_EQ(Run1(1, preload), DDI_RESULT_OK);
    ASSERT_GT(m_context->texArray.Count(), 37u);
    EXPECT_NE(m_context->texArray[37], nullptr);
    preload.cmd.wordCount = 0;
    EXPECT_EQ(Run1(1, preload), DDI_RESULT_OK);

    L().filled.clear();
    // The right edge, 100, lies far outside the 8-texel width, so the rectangle has to be clipped.
    // That is also why `x0 = 8` below leaves it empty.
    DdiCmdUpdateTexture update = {{sizeof(update), DDI_CMD_UPDATE_TEXTURE}, 37, 2, 2, 100, 6};
    EXPECT_EQ(Run1(1, update), DDI_RESULT_OK);
    EXPECT_EQ(L().filled.size(), 2u);
    // Both levels are refilled, but a single dirty rectangle is recorded.
    EXPECT_EQ(Take("AddDirtyRect").size(), 1u);
    // An empty rectangle, or an id without a texture, does nothing.
    update.x0 = 8;
    EXPECT_EQ(Run1(1, update), DDI_RESULT_OK);
    update.textureId = 900;
    EXPECT_EQ(Run1(1, update), DDI_RESULT_OK);
    EXPECT_EQ(L().filled.size(), 2u);
    // While the device is lost an update frees the texture.
    m_context->devLost = 1;
    // `x0` is still 8, so the texture is freed even though the rectangle is empty.
    update.textureId = 37;
    EXPECT_EQ(Run1(1, update), DDI_RESULT_OK);
    EXPECT_EQ(m_context->texArray[37], nullptr);
    m_context->devLost = 0;
}

TEST_F(Dx9Texture, BudgetDropsDetailByLevelThenDistance)
{
    for (uint32_t id = 1; id <= 3; ++id) {
        Texture t;
        t.width = t.height = 256;
        t.levels = 9;
        L().textures[id] = t;
    }
    // The ids are bound in turn to the same sampler; what matters is the distance each leaves on
    // its texture: 10, 30 and 20.
    const uint32_t a = 1, b = 2, c = 3;
    IDxTextureBindSamplers(m_context, 1, &a, 10.0f);
    IDxTextureBindSamplers(m_context, 1, &b, 30.0f);
    IDxTextureBindSamplers(m_context, 1, &c, 20.0f);
    IDxTextureUnbindAll(m_context);
    IDxTextureGet(m_context, 1)->lod = 0;
    DxTexture* tb = IDxTextureGet(m_context, 2);
    DxTexture* tc = IDxTextureGet(m_context, 3);
    // Stamped this frame at creation: counted now.
    m_context->textureBytesFrame = 3 * tb->byteSize;
    // Taken before any drop, because `byteSize` shrinks with the level of detail.
    uint32_t one = tb->byteSize;

    // Other bytes at seven eighths of the budget: nothing changes.
    m_context->textureBudget = 0x40000000;
    IDxTextureBudget(m_context, 0x38000000);
    EXPECT_EQ(tb->lod, 0u);

    // Over budget by a little: the farthest texture at the finest level goes.
    m_context->textureBudget = 3 * one - 1;
    IDxTextureBudget(m_context, 0);
    EXPECT_EQ(tb->lod, 1u);
    EXPECT_EQ(tc->lod, 0u);
    EXPECT_EQ(m_context->reducedCount, 1u);
    EXPECT_EQ(m_context->lastOverBudgetFrame, m_context->frameNumber);

    // Well under budget after 600 quiet frames: detail comes back.
    m_context->textureBudget = 64 * one;
    // The over-budget frame was recorded above, so 601 more puts it beyond the 600-frame wait.
    m_context->frameNumber += 601;
    // No binding runs in this new frame, so the stamp and the frame's bytes are set by hand.
    tb->lastUsedFrame = m_context->frameNumber;
    m_context->textureBytesFrame = one;
    IDxTextureBudget(m_context, 0);
    EXPECT_EQ(tb->lod, 0u);
    EXPECT_EQ(m_context->reducedCount, 0u);
}

TEST_F(Dx9Texture, ResetRebuildsRenderTargetsOnly)
{
    Texture target;
    target.flags = DDI_TEXTURE_RENDER_TARGET;
    target.width = target.height = 32;
    L().textures[1] = target;
    L().textures[2] = Texture{};
    DxTexture* rt = IDxTextureGet(m_context, 1);
    DxTexture* managed = IDxTextureGet(m_context, 2);
    ID3d9BaseTexture* kept = managed->texture;
    // Pool 0 is Direct3D's default pool, whose resources must be released before a device reset;
    // managed ones survive it.
    EXPECT_EQ(rt->pool, 0u);
    D3d9Record::ClearCalls();
    DdiCmdEndScene reset = {{sizeof(DdiCmdEndScene), DDI_CMD_END_SCENE}};
    EXPECT_EQ(Run1(1, reset), DDI_RESULT_OK);
    EXPECT_EQ(Take("CreateTexture"), (Calls{"CreateTexture(32, 32, 1, 0x1, 0x2, 0)"}));
    // The same pointer shows that the managed texture was kept, not created again.
    EXPECT_EQ(m_context->texArray[2]->texture, kept);
    EXPECT_NE(m_context->texArray[1]->texture, nullptr);
}

} // namespace
