// Post-processing controls: the master fade, the smoothed effect values and
// their mask, the brightness quad's grey and the device test.
#include "tests/engine/services/postproc/pptestutil.h"

#include <cmath>

namespace {

class PpControls : public CPostProcTest
{
  protected:
    static PostProcOutputs Out()
    {
        PostProcOutputs o;
        PostProcGetOutputs(&o);
        return o;
    }
    // Runs `seconds` of 60 frames a second.
    static void Run(float seconds)
    {
        for (int frames = int(seconds * 60 + 0.5f); frames > 0; --frames)
            PostProcUpdate(1.0f / 60.0f);
    }
};

TEST_F(PpControls, FadeOutWithZeroTurnsEverythingOffInTheSameFrame)
{
    PostProcFadeIn(0.25f);
    PostProcSetBrightness(2);
    PostProcSetTone(0.5f, 1.02f);
    PostProcSetTint(0.6f, 0x00FF8040, 0.5f);
    Run(3);
    PostProcOutputs o = Out();
    EXPECT_NEAR(o.master, 1.0f, 1e-3f);
    EXPECT_EQ(o.effectMask,
              POSTPROC_ACTIVE_BRIGHTNESS | POSTPROC_ACTIVE_TONE | POSTPROC_ACTIVE_TINT);
    EXPECT_NEAR(o.brightness, 2.0f, 1e-3f);
    // Red from byte 2, green from byte 1, blue from byte 0.
    EXPECT_NEAR(o.tintColor[0], 1.0f, 1e-3f);
    EXPECT_NEAR(o.tintColor[1], 128 / 255.0f, 1e-3f);
    EXPECT_NEAR(o.tintColor[2], 64 / 255.0f, 1e-3f);

    PostProcFadeOut(0);
    PostProcUpdate(1.0f / 60.0f);
    o = Out();
    EXPECT_EQ(o.effectMask, 0u);
    EXPECT_EQ(o.activeEffects, 0u);
    EXPECT_EQ(o.brightness, 0.0f);
    EXPECT_EQ(o.tint[0], 0.0f);
    EXPECT_EQ(o.tint[1], 1.0f);
}

TEST_F(PpControls, FadeOutOverTwoSecondsAndTheNextSetterStartsFromTheBase)
{
    PostProcFadeIn(0); // at once
    PostProcSetBrightness(2);
    Run(2);
    PostProcFadeOut(2);
    // The master is stepped twice a frame while live: about two seconds of
    // smoothing, (1 + t) e^-t of the way after t seconds of doubled steps.
    Run(1);
    EXPECT_NEAR(Out().master, 3 * std::exp(-2.0f), 0.02f);
    EXPECT_EQ(Out().activeEffects, POSTPROC_ACTIVE_BRIGHTNESS);
    Run(5);
    EXPECT_LT(Out().master, POSTPROC_EPSILON);
    EXPECT_EQ(Out().activeEffects, 0u);
    EXPECT_EQ(Out().effectMask, 0u);

    // Not active any more: the brightness starts again from the base value.
    PostProcSetBaseBloom(1.0f, false);
    PostProcSetBrightness(3);
    PostProcFadeIn(0);
    PostProcUpdate(0);
    EXPECT_FLOAT_EQ(Out().brightness, 1.0f);
    Run(3);
    EXPECT_NEAR(Out().brightness, 3.0f, 1e-3f);
}

TEST_F(PpControls, ASecondTintKeepsTheFirstStartAndMovesOnlyTheTarget)
{
    PostProcFadeIn(0);
    PostProcSetTint(0.5f, 0x00000000, 0.7f);
    PostProcSetTint(0.9f, 0x00FFFFFF, 0.2f);
    PostProcUpdate(1.0f / 60.0f);
    PostProcOutputs o = Out();
    EXPECT_GT(o.tint[0], 0.5f);
    EXPECT_LT(o.tint[0], 0.55f);
    EXPECT_LT(o.tint[1], 0.7f);
    EXPECT_GT(o.tint[1], 0.65f);
    Run(4);
    o = Out();
    EXPECT_NEAR(o.tint[0], 0.9f, 1e-3f);
    EXPECT_NEAR(o.tint[1], 0.2f, 1e-3f);
    EXPECT_NEAR(o.tintColor[1], 1.0f, 1e-3f);
}

TEST_F(PpControls, MaskThresholdsAndThePulse)
{
    PostProcFadeIn(0);
    // A tint of strength 0 counts only with a saturation below 0.98.
    PostProcSetTint(0, 0x00FFFFFF, 0.99f);
    PostProcSetBrightness(0.001f);
    Run(3);
    EXPECT_EQ(Out().effectMask, 0u);
    PostProcSetTint(0, 0x00FFFFFF, 0.9f);
    PostProcSetBrightness(0.5f);
    Run(3);
    EXPECT_EQ(Out().effectMask, POSTPROC_ACTIVE_BRIGHTNESS | POSTPROC_ACTIVE_TINT);

    // The pulse starts at amplitude 0 and phase 0 and advances by its rate.
    PostProcSetPulse(0.02f, 4.0f, 2.0f);
    EXPECT_EQ(Out().activeEffects & POSTPROC_ACTIVE_PULSE, POSTPROC_ACTIVE_PULSE);
    PostProcUpdate(0.5f);
    PostProcOutputs o = Out();
    EXPECT_FLOAT_EQ(o.pulsePhase, 1.0f);
    EXPECT_GT(o.pulseAmplitude, 0.0f);
    EXPECT_LT(o.pulseAmplitude, 0.02f);
    EXPECT_FLOAT_EQ(o.pulseLevel, 4.0f);
}

TEST_F(PpControls, BrightnessQuadGrey)
{
    const struct
    {
        float brightness;
        bool smooth;
        uint32_t grey;
    } cases[] = {
        {0, false, 128}, {4, false, 255}, {1, false, 191},  {1, true, 159},
        {-1, false, 64}, {-8, false, 0},  {100, true, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PostProcBrightnessGrey(c.brightness, c.smooth), c.grey) << c.brightness;
}

TEST_F(PpControls, TheDeviceTestDecidesTheCapabilityMask)
{
    const struct
    {
        uint32_t caps;
        uint64_t memory;
        uint32_t mask;
    } cases[] = {
        {PP_CAPS_PIXEL_SHADERS, PP_VIDEO_MEMORY, 0xFFFFFFFF},
        {PP_CAPS_NO_PIXEL_SHADERS, PP_VIDEO_MEMORY, 0},
        {PP_CAPS_PIXEL_SHADERS | 0x200, PP_VIDEO_MEMORY, 0},
        {PP_CAPS_PIXEL_SHADERS, 0x1FFFFFF, 0},
        {PP_CAPS_PIXEL_SHADERS, 0x2000000, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        MakeDevice(c.caps, 640, 480, c.memory);
        EXPECT_FALSE(PostProcIsInitialized());
        PostProcInitialize();
        EXPECT_TRUE(PostProcIsInitialized());
        EXPECT_EQ(Out().capabilityMask, c.mask) << std::hex << c.caps;
        EXPECT_EQ(PostProcGetTarget(3) != nullptr, c.mask != 0);
        PostProcShutdown();
        EXPECT_FALSE(PostProcIsInitialized());
        EXPECT_EQ(PostProcGetTarget(3), nullptr);
        HandleClose(m_device);
        m_device = nullptr;
    }
}

} // namespace
