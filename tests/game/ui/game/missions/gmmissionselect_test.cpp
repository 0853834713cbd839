// Mission select: select stays disabled until an entry is chosen, the
// random entry and the random foe option are drawn when select is pressed,
// and a double click chooses at once.
#include "game/ui/game/missions/gmmissionselect.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "game/const/constmission.h"
#include "game/ui/uimissionimage.h"
#include "engine/gr/grtexture.h"
#include "tests/game/ui/uitest.h"
#include "tools/content/contentmap.h"

#include <vector>

namespace {

std::vector<SelectMissionResult> s_selmisChosen;
std::vector<uint32_t> s_selmisPictures;
unsigned s_selmisDraws = 0;

uint32_t SelmisTestRand()
{
    ++s_selmisDraws;
    return 4;
}

int32_t SelmisTestParent(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == SELECT_MISSION_NOTIFY_CHOSEN && rec->data)
            s_selmisChosen.push_back(*reinterpret_cast<const SelectMissionResult*>(rec->data));
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class GmMissionSelectTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_selmisChosen.clear();
        s_selmisDraws = 0;
        SelectMissionSetRandom(SelmisTestRand);
        s_selmisPictures.clear();
        UiMissionImageSetDownloadFunc([](uint32_t file) { s_selmisPictures.push_back(file); });
        // The realm's mission pictures, as its content holds them.
        for (const ContentArtFile& file : ContentMapMissionPictures()) {
            unsigned error = 0;
            HFile out = FileOpenStream(m_env.Archive(), file.fileId, 0, FILE_OPEN_WRITE, &error);
            ASSERT_TRUE(out) << file.fileId << ": " << error;
            FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
            HandleClose(out);
        }
        m_parent = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 5, SelmisTestParent, nullptr, u"Parent");
        const SelectMissionCreate rec = {m_missions, 3, m_foes, 2};
        m_window = FrameCreate(m_parent, 0, 1, SelectMissionProc,
                               const_cast<SelectMissionCreate*>(&rec), u"SelectMission");
        ASSERT_TRUE(m_window);
        FrameSetRect(m_window, FramePoint{100, 100}, FramePoint{400, 500});
        Step();
    }
    void TearDown() override
    {
        SelectMissionSetRandom(nullptr);
        UiMissionImageSetDownloadFunc(nullptr);
        FrameDestroy(m_parent);
        Step();
        UiTest::TearDown();
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_window, code); }
    uint32_t List() { return SelectMissionGetList(m_window); }

    const uint32_t m_missions[3] = {2, 3, 5};
    const SelectMissionFoe m_foes[2] = {{10, 837, 839}, {20, 838, 839}};
    uint32_t m_parent = 0, m_window = 0;
};

TEST_F(GmMissionSelectTest, TheRandomEntryAndFoeAreDrawnWhenSelectIsPressed)
{
    // The random entry first, then the missions in order.
    uint32_t code = 99;
    ASSERT_TRUE(CtlFrameListGetRelativeItem(List(), CTLFRAMELIST_FIRST, 0, &code));
    EXPECT_EQ(code, SELECT_MISSION_ENTRY_RANDOM);
    ASSERT_TRUE(CtlFrameListGetItemFrameId(List(), 5));
    // Nothing chosen: select does nothing.
    EXPECT_FALSE(FrameIsEnabled(Child(SELECT_MISSION_CHILD_SELECT)));
    CtlBtnClick(Child(SELECT_MISSION_CHILD_SELECT));
    EXPECT_TRUE(s_selmisChosen.empty());

    CtlFrameListSelect(List(), SELECT_MISSION_ENTRY_RANDOM);
    EXPECT_TRUE(FrameIsEnabled(Child(SELECT_MISSION_CHILD_SELECT)));
    EXPECT_EQ(s_selmisDraws, 0u);
    CtlBtnClick(Child(SELECT_MISSION_CHILD_SELECT));
    // 4 % 3 picks the second mission, 4 % 2 the first foe option.
    ASSERT_EQ(s_selmisChosen.size(), 1u);
    EXPECT_EQ(s_selmisChosen[0].mission, 3u);
    EXPECT_EQ(s_selmisChosen[0].foeValue, 10u);
    EXPECT_EQ(s_selmisDraws, 2u);
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(GmMissionSelectTest, ADoubleClickChoosesTheEntryAndTheChosenFoe)
{
    const uint32_t foes = Child(SELECT_MISSION_CHILD_FOES);
    CtlDropListSetSelection(FrameGetChild(foes, SELECT_MISSION_FOE_CHILD_LIST), 2);
    const uint32_t value = FrameAsk<uint32_t>(foes, SELECT_MISSION_FOE_MSG_GET_VALUE);
    EXPECT_EQ(value, 20u);
    // An entry's double click: it asks to be selected, then for select.
    const uint32_t entry = CtlFrameListGetItemFrameId(List(), 5);
    FrameNotifyParent(entry, CTLFRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    FrameNotifyParent(entry, 8, 0, 0);
    ASSERT_EQ(s_selmisChosen.size(), 1u);
    EXPECT_EQ(s_selmisChosen[0].mission, 5u);
    EXPECT_EQ(s_selmisChosen[0].foeValue, 20u);
    EXPECT_EQ(s_selmisDraws, 0u);
}

// The random entry shows its own picture, content file 164483, and each
// mission entry its mission's; the realm's content holds the random
// entry's, so it draws as the 128 x 128 die rather than the 4 x 4 stand-in
// of a missing file.
TEST_F(GmMissionSelectTest, TheRandomEntryShowsItsOwnPicture)
{
    std::vector<uint32_t> expected = {164483};
    for (uint32_t mission : m_missions)
        if (const uint32_t file = ConstMissionGetClientData(mission)->mapFile)
            expected.push_back(file);
    EXPECT_EQ(s_selmisPictures, expected);

    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(164483, name);
    HGrTexture picture = GrTextureCreateFromFile(name, 0);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(StepUntil([&] { return GrTextureIsReady(picture); }));
    GrDims dims{};
    GrTextureGetInfo(picture, &dims, nullptr, nullptr);
    EXPECT_EQ(dims.x, 128u);
    EXPECT_EQ(dims.y, 128u);
    HandleClose(picture);
}
