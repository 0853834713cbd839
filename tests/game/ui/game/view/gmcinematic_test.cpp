// Cinematic effects: the letterbox height, the skip button and vote count
// of a running cut-scene, subtitles, fades and the letterbox key of players
// with extended access; the server's starts and ends out of turn.
#include "game/ui/game/view/gmcinematic.h"

#include "engine/controls/ctltext.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatint.h"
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

// What a material draws with: its shader's key (the texture operations) and
// its flags.
std::pair<std::vector<uint32_t>, uint32_t> CinematicTestShader(HGrMaterial material)
{
    GrMaterialDrawInfo info{};
    CIGrMaterial* ptr = IGrMaterialFromHandle(material);
    EXPECT_TRUE(IGrMaterialGetDrawInfo(ptr, &info));
    return {ptr->m_shader->m_key, info.materialFlags};
}

// The fade draws its colour with the operation its mode names; a mode past
// the plain operations (from a damaged script or message) is logged and
// blends, and the fade still covers the screen.
TEST_F(GmCinematicTest, TheFadeDrawsWithItsModeAndAnUnknownModeBlends)
{
    auto shaderOf = [](uint32_t mode) {
        HGrMaterial material = GmCinematicFadeMaterial(0xFF336699, mode);
        const auto shader = CinematicTestShader(material);
        HandleClose(material);
        return shader;
    };
    auto reference = [](unsigned op) {
        HGrTexture texture = GrBuildColorTexture(0xFF102030);
        const uint32_t flags = 0;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 18, GR_SORT_DEFAULT);
        HandleClose(texture);
        const auto shader = CinematicTestShader(material);
        HandleClose(material);
        return shader;
    };
    for (unsigned op : {GR_TEXOP_LOAD, GR_TEXOP_ADD, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_MODULATE})
        EXPECT_TRUE(shaderOf(op) == reference(op)) << op;
    EXPECT_FALSE(reference(GR_TEXOP_ADD) == reference(GR_TEXOP_BLEND_ALPHA));
    EXPECT_TRUE(shaderOf(GR_TEXOP_FIRST_EFFECT) == reference(GR_TEXOP_BLEND_ALPHA));
    EXPECT_TRUE(shaderOf(0xFFFFFFFF) == reference(GR_TEXOP_BLEND_ALPHA));
    EXPECT_EQ(Logged("Cinematic fade mode"), 2u);

    Create();
    CineUiFadeRec fade{0, 0xFF000000, 0x7777};
    FrameBroadcastMessage(CINE_UI_FADE, &fade, nullptr);
    EXPECT_EQ(Logged("Cinematic fade mode 30583"), 1u);
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_FADE));
    EXPECT_EQ(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_FADE)), 1.0f);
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
    FrameBroadcastMessage(MISSION_UI_MSG_PERMISSIONS, nullptr, nullptr);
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
