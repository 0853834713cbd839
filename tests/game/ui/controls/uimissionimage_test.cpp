// The mission image: empty until a mission is set, the picture file of the
// mission's row asked of the downloader and shown, the magenta square of a
// mission without one, its square size and its optional caption and border.
#include "game/ui/uimissionimage.h"

#include "engine/controls/ctlimage.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlbtn.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictltest.h"

#include <vector>

namespace {

std::vector<uint32_t> s_missionImageDownloads;

// The first mission with a picture file.
uint32_t MissionImageWithPicture()
{
    for (uint32_t m = 1; m < MISSIONS; ++m)
        if (ConstMissionGetClientData(m)->mapFile)
            return m;
    return MISSIONS;
}

class UiMissionImageTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_missionImageDownloads.clear();
        UiMissionImageSetDownloadFunc(
            [](uint32_t file) { s_missionImageDownloads.push_back(file); });
    }
    void TearDown() override
    {
        UiMissionImageSetDownloadFunc(nullptr);
        CtlFixture::TearDown();
    }
    uint32_t Create(uint32_t styles, uint32_t mission)
    {
        m_control = Make(Parent(), UiMissionImageProc, styles, 10, 10, 128, 128, 0, &mission);
        Step();
        return m_control;
    }
    uint32_t Image() const { return FrameGetChild(m_control, UI_MISSION_IMAGE_CHILD_IMAGE); }
    // The picture's model (null while none shows).
    HGrModel Picture()
    {
        Step();
        const std::vector<HGrModel> models = Layer(Image(), CTLIMG_LAYER);
        return models.empty() ? nullptr : models.back();
    }
    void Show(uint32_t mission)
    {
        FrameSendMessage(m_control, UI_MISSION_IMAGE_MSG_SET,
                         reinterpret_cast<void*>(uintptr_t(mission)), nullptr);
    }
    uint32_t m_control = 0;
};

} // namespace

TEST_F(UiMissionImageTest, EmptyUntilAMissionIsSetThenItsPictureOrTheMagentaSquare)
{
    Create(0, UI_MISSION_IMAGE_NONE);
    EXPECT_EQ(Picture(), nullptr);
    EXPECT_TRUE(s_missionImageDownloads.empty());

    const uint32_t withPicture = MissionImageWithPicture();
    ASSERT_LT(withPicture, MISSIONS);
    const uint32_t file = ConstMissionGetClientData(withPicture)->mapFile;
    Show(withPicture);
    EXPECT_EQ(s_missionImageDownloads, std::vector<uint32_t>{file});
    EXPECT_EQ(UiCtlTest::ArtOf(Picture()), UiCtlTest::ArtName(file));

    // Mission 0 names its picture itself.
    Show(0);
    EXPECT_EQ(UiCtlTest::ArtOf(Picture()), UiCtlTest::ArtName(UI_MISSION_IMAGE_FILE_MISSION_0));

    // No picture (no mission, or a number past the table): the magenta
    // square, and nothing asked of the downloader.
    for (const uint32_t none : {UI_MISSION_IMAGE_NONE, MISSIONS + 5}) {
        Show(none);
        EXPECT_EQ(UiCtlTest::SolidColorOf(Picture()), UI_MISSION_IMAGE_COLOR_MISSING);
    }
    EXPECT_EQ(s_missionImageDownloads.size(), 2u);
}

TEST_F(UiMissionImageTest, ACreatedMissionShowsAtOnceAndTheStylesDropCaptionAndBorder)
{
    const uint32_t mission = MissionImageWithPicture();
    Create(0, mission);
    EXPECT_EQ(UiCtlTest::ArtOf(Picture()),
              UiCtlTest::ArtName(ConstMissionGetClientData(mission)->mapFile));
    EXPECT_NE(FrameGetChild(m_control, UI_MISSION_IMAGE_CHILD_CAPTION), 0u);
    EXPECT_TRUE(FrameHasClass(Image(), UiCtlPanelProc));
    const FramePoint size = FrameMeasure(m_control, FramePoint{200, 90});
    EXPECT_FLOAT_EQ(size.x, size.y);
    EXPECT_LE(size.x, 90.0f);
    FrameDestroy(m_control);

    Create(UI_MISSION_IMAGE_STYLE_NO_BORDER | UI_MISSION_IMAGE_STYLE_NO_CAPTION, mission);
    EXPECT_EQ(FrameGetChild(m_control, UI_MISSION_IMAGE_CHILD_CAPTION), 0u);
    EXPECT_FALSE(FrameHasClass(Image(), UiCtlPanelProc));
}

// The picture lies over the game's scene (the world map, the observer's
// card): its material must neither test nor write depth, or the scene's depth
// hides it and only the caption shows. 402 are the picture layer's stage flags.
TEST_F(UiMissionImageTest, ThePictureDrawsOverTheSceneLikeTheFramesArt)
{
    const uint32_t noDepthTest = 0x20, noDepthWrite = 0x40, layerFlags = 402;
    Create(0, MissionImageWithPicture());
    const HGrModel picture = Picture();
    ASSERT_NE(picture, nullptr);
    const GrRecord::ModelInfo* info = GrRecord::GetModel(picture);
    ASSERT_NE(info, nullptr);
    const GrRecord::MaterialInfo* material = GrRecord::GetMaterialBySerial(info->materialSerial);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->flags & (noDepthTest | noDepthWrite), noDepthTest | noDepthWrite);
    EXPECT_EQ(material->layerFlags, std::vector<uint32_t>{layerFlags});
}
