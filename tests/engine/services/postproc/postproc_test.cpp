// The post-processing chain over the recording back end: the direct path of
// devices without pixel shaders, the targets and their sizes, the passes of
// each effect with their constants, resizes, resets and failing targets.
#include <cmath>
#include <map>

#include "tests/engine/services/postproc/pptestutil.h"

namespace {

using DdiRecord::Record;

const unsigned PP_SCENE = 3, PP_BLOOM = 1, PP_BLUR = 2, PP_BACK = 0;

class PpChain : public CPostProcTest
{
  protected:
    void SetUp() override
    {
        CPostProcTest::SetUp();
        for (unsigned k = 0; k < POSTPROC_CONSTS; ++k)
            m_ids[k] = GrMatConstRegister(POSTPROC_CONST_NAMES[k]);
    }

    // A device that can post-process, initialised through the device test.
    void MakeCapable(uint32_t width = 1024, uint32_t height = 768)
    {
        MakeDevice(PP_CAPS_PIXEL_SHADERS, width, height);
        PostProcInitialize();
        ASSERT_TRUE(PostProcGetTarget(PP_SCENE));
        DdiRecord::Reset();
    }

    // Renders a frame of one model; the constants in force at every draw are
    // kept in the order of the draws.
    void Frame(const TArray<HGrModel>* overlay = nullptr, bool clearColor = true)
    {
        m_draws.clear();
        DdiRecord::SetCommandHook([this](uint32_t deviceId, const Record& record) {
            if (record.type != DDI_CMD_DRAW_BATCH)
                return;
            unsigned count = 0;
            const float* values = nullptr;
            DdiRecord::DeviceCallbacks(deviceId)->deviceGetConstants(deviceId, &count, &values);
            std::map<unsigned, std::vector<float>> snapshot;
            for (unsigned k = 0; k < POSTPROC_CONSTS; ++k)
                if (m_ids[k] < count)
                    snapshot[k].assign(values + 4 * m_ids[k], values + 4 * m_ids[k] + 4);
            m_draws.push_back(snapshot);
        });
        m_frameModels.Truncate(0);
        m_frameModels.Push(MakeModel());
        PostProcRender(&m_frameModels, overlay, clearColor, 0xFF102030);
        DdiRecord::SetCommandHook(nullptr);
    }

    // Texture ids bound as render target, in order (DDI_INVALID_ID: the back
    // buffer), with their depth flags.
    static std::vector<std::pair<uint32_t, uint32_t>> Binds()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Record& r : DdiRecord::RecordsOfType(DDI_CMD_SET_RENDER_TARGET))
            out.push_back({r.Word(2), r.Word(3)});
        return out;
    }

    static uint32_t IdOfTarget(unsigned index)
    {
        return IGrTextureFromHandle(PostProcGetTarget(index))->m_data->m_id;
    }

    void ExpectConstant(size_t draw, EPostProcConst k, std::vector<float> want)
    {
        ASSERT_LT(draw, m_draws.size());
        ASSERT_TRUE(m_draws[draw].count(k)) << POSTPROC_CONST_NAMES[k];
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_NEAR(m_draws[draw][k][i], want[i], 1e-6f)
                << POSTPROC_CONST_NAMES[k] << "[" << i << "] of draw " << draw;
    }

    uint32_t m_ids[POSTPROC_CONSTS] = {};
    std::vector<std::map<unsigned, std::vector<float>>> m_draws;
    TArray<HGrModel> m_frameModels;
};

TEST_F(PpChain, WithoutPixelShadersTheModelsAreDrawnDirectly)
{
    MakeDevice(PP_CAPS_NO_PIXEL_SHADERS, 1024, 768);
    PostProcInitialize();
    EXPECT_EQ(PostProcGetTarget(PP_SCENE), nullptr);
    PostProcSetBaseBloom(0.5f, false);
    PostProcUpdate(1.0f / 60.0f);

    TArray<HGrModel> overlay;
    overlay.Push(MakeModel(16));
    DdiRecord::Reset();
    CPostProcLog log;
    Frame(&overlay, false);
    EXPECT_EQ(CPostProcLog::Count("not valid"), 0u); // the quad's sort order holds
    EXPECT_TRUE(Binds().empty());
    EXPECT_TRUE(FramePasses().empty());
    std::vector<Record> clears = DdiRecord::RecordsOfType(DDI_CMD_CLEAR);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].Word(2), 2u); // depth only
    EXPECT_EQ(clears[0].Word(3), 0xFF102030u);
    // The brightness quad went into the list; the models and the overlay are
    // drawn.
    ASSERT_EQ(m_frameModels.Count(), 2u);
    EXPECT_EQ(m_draws.size(), 2u);

    // No bloom: no quad.
    PostProcResetBase();
    PostProcUpdate(1.0f / 60.0f);
    Frame();
    EXPECT_EQ(m_frameModels.Count(), 1u);

    // No lists at all: only the clear.
    PostProcSetBaseBloom(0.5f, false);
    PostProcUpdate(1.0f / 60.0f);
    DdiRecord::Reset();
    PostProcRender(nullptr, nullptr, true, 0);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_CLEAR), 1u);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_DRAW_BATCH), 0u);
}

TEST_F(PpChain, TargetsAreMadeForTheBackBufferAndRemadeAfterAResize)
{
    MakeDevice(PP_CAPS_PIXEL_SHADERS, 1024, 768);
    PostProcInitialize();
    EXPECT_EQ(PostProcGetTarget(PP_BACK), nullptr);
    EXPECT_EQ(PostProcGetTarget(4), nullptr); // requested by nobody
    EXPECT_EQ(TargetDims(PP_SCENE).x, 1024u);
    EXPECT_EQ(TargetDims(PP_SCENE).y, 768u);
    for (unsigned index : {PP_BLOOM, PP_BLUR}) {
        EXPECT_EQ(TargetDims(index).x, 256u);
        EXPECT_EQ(TargetDims(index).y, 192u);
    }
    // Each target was bound once to check it, then the scene ended.
    std::vector<std::pair<uint32_t, uint32_t>> binds = Binds();
    ASSERT_EQ(binds.size(), 6u);
    EXPECT_EQ(binds[0].first, IdOfTarget(PP_SCENE));
    EXPECT_EQ(binds[2].first, IdOfTarget(PP_BLOOM));
    EXPECT_EQ(binds[4].first, IdOfTarget(PP_BLUR));
    EXPECT_EQ(binds[1].first, DDI_INVALID_ID);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_END_SCENE), 1u);

    HGrTexture bloom = PostProcGetTarget(PP_BLOOM);
    Resize(800, 600);
    PostProcSetBaseBloom(0.5f, false);
    PostProcUpdate(1.0f / 60.0f);
    Frame();
    EXPECT_EQ(PostProcGetTarget(PP_BLOOM), bloom);
    EXPECT_EQ(TargetDims(PP_BLOOM).x, 200u);
    EXPECT_EQ(TargetDims(PP_BLOOM).y, 150u);
    EXPECT_EQ(TargetDims(PP_SCENE).x, 800u);
    EXPECT_EQ(FramePasses().size(), 6u);
}

TEST_F(PpChain, BloomRunsDownsampleFourBlursAndTheAddWithTheirConstants)
{
    MakeCapable();
    PostProcSetBaseBloom(0.5f, false);
    PostProcUpdate(1.0f / 60.0f);
    Frame();
    const std::vector<std::vector<unsigned>> want = {
        {POSTPROC_PASS_DOWNSAMPLE, PP_SCENE, PP_SCENE, PP_BLOOM},
        {POSTPROC_PASS_BLUR_H, PP_BLOOM, PP_BLOOM, PP_BLUR},
        {POSTPROC_PASS_BLUR_V, PP_BLUR, PP_BLUR, PP_BLOOM},
        {POSTPROC_PASS_BLUR_H, PP_BLOOM, PP_BLOOM, PP_BLUR},
        {POSTPROC_PASS_BLUR_V, PP_BLUR, PP_BLUR, PP_BLOOM},
        {POSTPROC_PASS_ADD, PP_SCENE, PP_BLOOM, PP_BACK},
    };
    EXPECT_EQ(FramePasses(), want);
    // The scene went into target 3 with depth; the passes bound their
    // destinations without; the back buffer last.
    std::vector<std::pair<uint32_t, uint32_t>> binds = Binds();
    ASSERT_EQ(binds.size(), 7u);
    EXPECT_EQ(binds[0], std::make_pair(IdOfTarget(PP_SCENE), 1u));
    EXPECT_EQ(binds[1], std::make_pair(IdOfTarget(PP_BLOOM), 0u));
    EXPECT_EQ(binds[2], std::make_pair(IdOfTarget(PP_BLUR), 0u));
    EXPECT_EQ(binds[6].first, DDI_INVALID_ID);
    EXPECT_EQ(DdiRecord::RecordsOfType(DDI_CMD_CLEAR).size(), 1u);

    // One draw for the scene, one per pass.
    ASSERT_EQ(m_draws.size(), 7u);
    ExpectConstant(1, POSTPROC_CONST_SCREEN_DIMS_INV, {1 / 1024.0f, 1 / 768.0f, 0, 0});
    for (size_t draw = 2; draw < 6; ++draw)
        ExpectConstant(draw, POSTPROC_CONST_BLUR_PARAMS, {1 / 256.0f, 1 / 192.0f, 0, 1});
    ExpectConstant(6, POSTPROC_CONST_BLOOM_AMOUNT, {0.498f, 0.498f, 0.498f, 0.498f});
    ExpectConstant(6, POSTPROC_CONST_SCREEN_DIMS_INV, {1 / 1024.0f, 1 / 768.0f, 0, 0});

    // A bloom of 0.001 is off: the frame is drawn directly, with the quad.
    PostProcSetBaseBloom(0.001f, false);
    PostProcUpdate(1.0f / 60.0f);
    DdiRecord::Reset();
    Frame();
    EXPECT_TRUE(FramePasses().empty());
    EXPECT_TRUE(Binds().empty());
    EXPECT_EQ(m_frameModels.Count(), 2u);

    // Smooth add picks its own combine.
    PostProcSetBaseBloom(0.5f, true);
    PostProcUpdate(1.0f / 60.0f);
    Frame();
    ASSERT_EQ(FramePasses().size(), 6u);
    EXPECT_EQ(FramePasses()[5][0], unsigned(POSTPROC_PASS_SMOOTH_ADD));
}

TEST_F(PpChain, ColourGradingIgnoresSmoothAddWithOneLogLine)
{
    MakeCapable();
    CPostProcLog log;
    const uint8_t color[4] = {0x40, 0x80, 0xFF, 0xFF}; // blue, green, red, alpha
    PostProcSetBaseBloom(0.5f, true);
    PostProcSetBaseTint(0.25f, color, 0.5f);
    PostProcUpdate(1.0f / 60.0f);
    for (int frame = 0; frame < 2; ++frame) {
        Frame();
        ASSERT_EQ(FramePasses().size(), 6u);
        EXPECT_EQ(FramePasses()[5][0], unsigned(POSTPROC_PASS_TINT));
    }
    EXPECT_EQ(CPostProcLog::Count("smooth-add bloom is ignored"), 1u);
    const float saturation = 0.5f * 0.98f + 0.008f;
    ExpectConstant(6, POSTPROC_CONST_SATURATION, {saturation, saturation, saturation, saturation});
    ExpectConstant(6, POSTPROC_CONST_TINT_COLOR, {1, 128 / 255.0f, 64 / 255.0f, 0.25f});
    ExpectConstant(6, POSTPROC_CONST_TINT_COLOR_COMP,
                   {0, 1 - 128 / 255.0f, 1 - 64 / 255.0f, 0.25f});

    // Without tint strength: the saturation combine.
    PostProcSetBaseTint(0, color, 0.5f);
    PostProcUpdate(1.0f / 60.0f);
    Frame();
    ASSERT_EQ(FramePasses().size(), 6u);
    EXPECT_EQ(FramePasses()[5][0], unsigned(POSTPROC_PASS_SATURATION));

    // The pulse switches on the distortion: the full combine on the grid.
    PostProcFadeIn(0);
    PostProcSetPulse(0.02f, 3.0f, 2.0f);
    PostProcUpdate(0.25f);
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    Frame();
    ASSERT_EQ(FramePasses().size(), 6u);
    EXPECT_EQ(FramePasses()[5][0], unsigned(POSTPROC_PASS_FULL));
    ExpectConstant(6, POSTPROC_CONST_DISTORT_AFT,
                   {o.pulseAmplitude, 3.0f * 3.14159265f, o.pulsePhase, 0});
    EXPECT_FLOAT_EQ(o.pulsePhase, 0.5f);
}

TEST_F(PpChain, MotionBlurDrawsThePreviousFrameOverTheBackBufferAndKeepsTheNew)
{
    MakeCapable();
    PostProcFadeIn(0);
    PostProcSetTone(0.5f, 1.02f);
    PostProcUpdate(1.0f / 60.0f);
    Frame();
    const std::vector<std::vector<unsigned>> want = {
        {POSTPROC_PASS_MOTION_BLUR, PP_SCENE, PP_SCENE, PP_BACK},
        {POSTPROC_PASS_COPY, PP_BACK, PP_BACK, PP_SCENE},
    };
    EXPECT_EQ(FramePasses(), want);
    // The scene went to the back buffer: no target bound at all.
    EXPECT_TRUE(Binds().empty());
    std::vector<Record> copies = DdiRecord::RecordsOfType(DDI_CMD_COPY_BACK_BUFFER);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].Word(2), IdOfTarget(PP_SCENE));
    ASSERT_EQ(m_draws.size(), 2u);
    ExpectConstant(1, POSTPROC_CONST_MOTION_BLUR, {0.01f, 0.98f, 0, 0.5f});
}

TEST_F(PpChain, OverlayAloneCopiesTheSceneThenDrawsTheOverlay)
{
    MakeCapable();
    PostProcUpdate(1.0f / 60.0f);
    TArray<HGrModel> overlay;
    overlay.Push(MakeModel(16));
    Frame(&overlay);
    const std::vector<std::vector<unsigned>> want = {
        {POSTPROC_PASS_COPY, PP_SCENE, PP_SCENE, PP_BACK},
    };
    EXPECT_EQ(FramePasses(), want);
    // Scene, copy, overlay.
    EXPECT_EQ(m_draws.size(), 3u);
    ExpectConstant(1, POSTPROC_CONST_SCREEN_DIMS_INV, {1 / 1024.0f, 1 / 768.0f, 0, 0});
    ASSERT_FALSE(Binds().empty());
    EXPECT_EQ(Binds().back().first, DDI_INVALID_ID);

    // An empty overlay list is no overlay: nothing to post-process.
    overlay.Truncate(0);
    DdiRecord::Reset();
    Frame(&overlay);
    EXPECT_TRUE(FramePasses().empty());
    EXPECT_TRUE(Binds().empty());
}

TEST_F(PpChain, DebugModesFromTwoDrawDirectlyWithoutTheQuad)
{
    MakeCapable();
    PostProcSetBaseBloom(0.5f, false);
    PostProcUpdate(1.0f / 60.0f);
    GrDeviceSetDebugMode(m_device, 2);
    Frame();
    EXPECT_TRUE(FramePasses().empty());
    EXPECT_TRUE(Binds().empty());
    EXPECT_EQ(m_frameModels.Count(), 1u);
    GrDeviceSetDebugMode(m_device, 1);
    Frame();
    EXPECT_EQ(FramePasses().size(), 6u);
    GrDeviceSetDebugMode(m_device, 0);
}

TEST_F(PpChain, AResetRechecksTheTargetsAndAFailedCheckSwitchesOff)
{
    MakeCapable();
    PostProcSetBaseBloom(0.5f, false);
    PostProcUpdate(1.0f / 60.0f);
    Frame();
    const size_t plainBinds = Binds().size();
    // An end of scene is no reset: nothing is checked again.
    GrDeviceEndScene(m_device);
    DdiRecord::Reset();
    Frame();
    EXPECT_EQ(Binds().size(), plainBinds);

    DdiRecord::DeviceCallbacks(DeviceId())->deviceNotifyReset(DeviceId());
    DdiRecord::Reset();
    Frame();
    EXPECT_EQ(Binds().size(), plainBinds + 6); // three targets bound and left
    EXPECT_EQ(FramePasses().size(), 6u);

    // The next reset's check fails: the targets go and frames are drawn
    // directly until the next start-up.
    DdiRecord::DeviceCallbacks(DeviceId())->deviceNotifyReset(DeviceId());
    DdiRecord::ForceResult(DDI_CMD_SET_RENDER_TARGET, DDI_RESULT_FAILURE);
    Frame();
    DdiRecord::ForceResult(DDI_CMD_SET_RENDER_TARGET, 0);
    EXPECT_TRUE(FramePasses().empty());
    EXPECT_EQ(PostProcGetTarget(PP_SCENE), nullptr);
    EXPECT_EQ(m_frameModels.Count(), 2u); // the quad stands in for the bloom
    Frame();
    EXPECT_TRUE(FramePasses().empty());

    PostProcStartup(POSTPROC_TARGET_BLOOM | POSTPROC_TARGET_BLUR | POSTPROC_TARGET_SCENE);
    Frame();
    EXPECT_EQ(FramePasses().size(), 6u);
}

} // namespace
