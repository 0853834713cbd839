// Cinematic effects: the letterbox height, the skip button and vote count
// of a running cut-scene, subtitles, fades and the letterbox key of players
// with extended access; the server's starts and ends out of turn.
#include "game/ui/game/gmcinematic.h"

#include "engine/controls/ctltext.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinescript.h"
#include "game/mission/missioncli.h"
#include "tests/game/ui/uitest.h"

class GmCinematicTest : public UiTest
{
  protected:
    void TearDown() override
    {
        if (m_frame)
            FrameDestroy(m_frame);
        Step();
        *MissionCliGetContext() = MissionCliContext();
        UiTest::TearDown();
    }
    void Create(uint32_t styles = FRAME_STYLE_FILL_PARENT)
    {
        m_frame = FrameCreate(0, styles, 1, CinematicEffectsProc, nullptr, u"CinematicEffects");
        Step(0);
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_frame, code); }
    // The cinematic client's start: the flag is the message's word.
    void Start(uint32_t flag)
    {
        FrameBroadcastMessage(CINEMATIC_UI_START, reinterpret_cast<void*>(uintptr_t(flag)), nullptr);
        Step(0);
    }
    void PressB()
    {
        // Control and shift with the key.
        const FrameKeyRec key{GM_CINEMATIC_KEY_LETTERBOX, 0, 6};
        FrameOnKeyDown(key);
        FrameOnKeyUp(key);
    }
    void StepFor(float seconds)
    {
        for (float t = 0; t + 0.125f < seconds; t += 0.25f)
            Step(0.25f);
    }
    uint32_t m_frame = 0;
};

TEST(GmCinematicBars, EachBarIsHalfTheLetterboxOfTheScreen)
{
    EXPECT_FLOAT_EQ(GmCinematicGetBarInsets(1920, 1080).top, 67.5f);
    EXPECT_FLOAT_EQ(GmCinematicGetBarInsets(1920, 1080).bottom, 67.5f);
    EXPECT_NEAR(GmCinematicGetBarInsets(1024, 768).top, 107.3f, 0.06f);
    // Never more than a quarter of the screen each.
    EXPECT_FLOAT_EQ(GmCinematicGetBarInsets(100, 1000).top, 250);
}

TEST_F(GmCinematicTest, ARunningCutSceneHasBarsSkipButtonVotesAndSubtitles)
{
    Create();
    Start(1);
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_SKIP));
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM) && Child(GM_CINEMATIC_CHILD_BAR_TOP));
    FramePoint pos, size;
    FrameGetGeometry(Child(GM_CINEMATIC_CHILD_BAR_TOP), &pos, &size, nullptr, nullptr);
    EXPECT_NEAR(size.y, GmCinematicGetBarInsets(1024, 768).top, 0.5f);
    EXPECT_FALSE(FrameIsShown(Child(GM_CINEMATIC_CHILD_SKIP_COUNT)));
    CinematicUiNotifyRec votes{2, 5};
    FrameBroadcastMessage(CINEMATIC_UI_NOTIFY, &votes, nullptr);
    EXPECT_TRUE(FrameIsShown(Child(GM_CINEMATIC_CHILD_SKIP_COUNT)));

    // A subtitle replaces the one before and goes after its own time.
    const std::u16string first = TextEncodeId(100), second = TextEncodeId(101);
    CineUiTextRec one{first.c_str(), 10000};
    FrameBroadcastMessage(CINE_UI_SUBTITLE, &one, nullptr);
    const uint32_t shown = Child(GM_CINEMATIC_CHILD_SUBTITLE);
    CineUiTextRec two{second.c_str(), 2000};
    FrameBroadcastMessage(CINE_UI_SUBTITLE, &two, nullptr);
    Step(0);
    EXPECT_FALSE(FrameIsValid(shown));
    EXPECT_TRUE(Child(GM_CINEMATIC_CHILD_SUBTITLE));
    StepFor(2.25f);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_SUBTITLE));

    // A second start from the server starts over; the end takes everything
    // away, and an end without a cut-scene changes nothing.
    Start(1);
    EXPECT_EQ(Logged("Cinematic started while one runs"), 1u);
    EXPECT_TRUE(Child(GM_CINEMATIC_CHILD_SKIP));
    FrameBroadcastMessage(CINEMATIC_UI_END, nullptr, nullptr);
    Step(0);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_SKIP));
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_BAR_TOP));
    FrameBroadcastMessage(CINEMATIC_UI_END, nullptr, nullptr);
    EXPECT_EQ(Logged("Cinematic ended while none runs"), 1u);
}

TEST_F(GmCinematicTest, AZeroSecondFadeIsOpaqueAtOnceAndTheOpeningStartsBlack)
{
    Create(FRAME_STYLE_FILL_PARENT | GM_CINEMATIC_STYLE_OPENING);
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_FADE));
    EXPECT_EQ(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_FADE)), 1.0f);
    CineUiSecondsRec fadeIn{1};
    FrameBroadcastMessage(CINE_UI_OVERLAY_FADE, &fadeIn, nullptr);
    StepFor(1.5f);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_FADE));

    CineUiFadeRec fade{0, 0xFFFFFFFF, 7};
    FrameBroadcastMessage(CINE_UI_FADE, &fade, nullptr);
    EXPECT_EQ(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_FADE)), 1.0f);
    fade.seconds = 2;
    FrameBroadcastMessage(CINE_UI_FADE, &fade, nullptr);
    StepFor(1);
    EXPECT_LT(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_FADE)), 0.8f);

    // Without the opening flag the start shows its label until the end.
    Start(0);
    EXPECT_TRUE(Child(GM_CINEMATIC_CHILD_LABEL));
    FrameBroadcastMessage(CINEMATIC_UI_END, nullptr, nullptr);
    Step(0);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_LABEL));
}

TEST_F(GmCinematicTest, TheLetterboxKeyWorksOnlyWithExtendedAccess)
{
    Create();
    PressB();
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM));
    // The permissions change: the key is taken from now on.
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_EXTENDED;
    PressB();
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM));
    FrameBroadcastMessage(GM_CINEMATIC_UI_PERMISSIONS, nullptr, nullptr);
    PressB();
    EXPECT_TRUE(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM));
    MissionCliGetContext()->playerFlags = 0;
    PressB();
    EXPECT_TRUE(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM));
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_EXTENDED;
    PressB();
    Step(0);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM));
}
