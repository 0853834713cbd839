// Reverb presets and zones, occlusion without a map, and the level meter.
#include "tests/engine/sound/sndtestutil.h"

namespace {

// Checks reverb blending, occlusion and the level meter by their numbers rather than by sound.
// Presets are read from an ini file before the engine starts, and zones then refer to them by
// index, with a volume in millibels as weight. The occlusion test passes in the state a caller
// keeps between calls, and the meter test runs without an engine.
class SndReverb : public SndEngineTest
{
  protected:
    void TearDown() override
    {
        // The engine is shut down first, so the presets it blends from are freed once it has
        // stopped.
        SndEngineTest::TearDown();
        SndReverbFreePresets();
    }
};

TEST_F(SndReverb, ZonesBlendPresetsByHandleVolume)
{
    std::u16string path = SndTestContent::Get().WriteProfile(
        "reverb.ini", u"[hall]\nRoomEffect=-2000\nDecayTime=2.1\nReverbPan=0.5,-0.5,0\n"
                      u"[loud]\nReflections=5000\n");
    ASSERT_TRUE(SndLoadReverbPresets(path.c_str()));
    EXPECT_EQ(SndReverbGetPresetCount(), 2u);
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));

    SndReverbBlend({{0, 0}});
    // A reference to the live settings: later checks through r see the result of the latest blend.
    const SndReverbProps& r = SndReverbGetCurrent();
    EXPECT_EQ(r.roomEffect, -2000);
    EXPECT_FLOAT_EQ(r.decayTime, 2.1f);
    EXPECT_FLOAT_EQ(r.reverbPan[1], -0.5f);
    // A field the preset does not name keeps its default value.
    EXPECT_EQ(r.roomEffectHF, SND_REVERB_DEFAULT.roomEffectHF);

    SndReverbBlend({{1, 0}}); // clamped to the field's maximum
    EXPECT_EQ(SndReverbGetCurrent().reflections, 1000);

    SndReverbBlend({{0, -602}}); // weight one half: halfway from the minimum
    // -602 is a weight of about 0.5, and the room effect runs from -10000 to the preset's -2000:
    // -10000 + 0.5 * 8000 = -6000. The tolerance covers the rounded millibels.
    EXPECT_NEAR(r.roomEffect, -6000, 15);
    EXPECT_NEAR(r.decayTime, 0.1f + 0.5f * 2.0f, 0.01f);

    SndReverbBlend({{7, 0}}); // a zone naming no preset is ignored
    // Nothing carries over from the previous blend: without a valid zone the room effect is back
    // at its minimum.
    EXPECT_EQ(r.roomEffect, -10000);

    SndReverbOff();
    EXPECT_EQ(r.roomEffect, -10000);
    EXPECT_EQ(r.roomEffectHF, 0);
}

TEST_F(SndReverb, MissingFileLeavesNoPresets)
{
    SndTestLog log;
    std::u16string path = SndTestWide(SndTestContent::Get().Dir() + "noreverb.ini");
    EXPECT_FALSE(SndLoadReverbPresets(path.c_str()));
    EXPECT_TRUE(log.Contains("Failed to load eax init file"));
    EXPECT_EQ(SndReverbGetPresetCount(), 0u);
}

TEST_F(SndReverb, OcclusionWithoutEaxSendsNoRoom)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    Advance(20);
    SndOcclusion block = SND_OCCLUSION_DEFAULT;
    float level = 0, target = 0, nextProbe = 0;
    const float pos[3] = {600, 0, 0};
    SndComputeOcclusion(pos, -500, &block, &level, &target, &nextProbe);
    EXPECT_EQ(block.room, -10000);
    EXPECT_EQ(block.roomHF, -10000);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(block.occlusion, 0);
    // The next probe is set well over a second ahead, so a caller that honours this time does not
    // probe on every update.
    EXPECT_GT(nextProbe, SndGetTimeSeconds() + 1.4f);
}

TEST(SndMeter, FullScaleRisesWithinTheTrendLimitToItsCeiling)
{
    SndLevelMeter* meter = MEM_NEW(SndLevelMeter);
    SndWaveFormat format = {1, 1, 44100, 88200, 2, 16, 0};
    meter->SetFormat(format, 1000);
    // 13200 samples at 44.1 per millisecond last about 299.3 ms, just enough for the 299 steps of
    // one millisecond below.
    std::vector<int16_t> loud(44 * 300, 32767);
    meter->Process(loud.data(), uint32_t(loud.size() * 2));
    std::vector<float> levels;
    for (int i = 0; i < 299; ++i) {
        meter->Advance(1);
        levels.push_back(meter->Read());
    }
    float previousStep = levels[1] - levels[0];
    for (size_t i = 2; i < levels.size(); ++i) {
        float step = levels[i] - levels[i - 1];
        EXPECT_GE(step, 0.0f) << i;
        if (levels[i] < 0.4f) {
            // The rise per millisecond may itself grow by at most 0.00009, which makes the level
            // curve upward instead of jumping.
            EXPECT_LE(step - previousStep, 0.00009f + 1e-6f) << i;
        }
        previousStep = step;
    }
    EXPECT_FLOAT_EQ(levels.back(), 0.4f);
    // From rest, 51 such steps add up to at most 51 * 52 / 2 * 0.00009, about 0.12.
    EXPECT_LT(levels[50], 0.4f); // it takes its time
    meter->Release();
}

} // namespace
