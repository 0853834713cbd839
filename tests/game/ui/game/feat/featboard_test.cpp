// The feat board against the mission client's feat cache: the offered
// board's lists fill the pages with medals for the first three places and
// place texts after them, entry styles by place, and the page asked again
// every 30 seconds.
#include "game/ui/game/feat/featboard.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "tests/game/ui/uitest.h"

#include <string>

namespace {

const uint32_t FEATTEST_BOARD = 9;

unsigned s_featTestHeard = 0;

int32_t FeatTestListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == MISSION_UI_MSG_FEAT_GROUP_COMPLETE) {
        ++s_featTestHeard;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class FeatBoardTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        MissionCliFeatsReset(MissionCliFeatGet());
        s_featTestHeard = 0;
        m_listener =
            FrameCreate(0, FRAME_STYLE_HIDDEN, 900, FeatTestListenerProc, nullptr, u"Listener");
        FrameRegisterMessage(m_listener, MISSION_UI_MSG_FEAT_GROUP_COMPLETE);
    }
    void TearDown() override
    {
        FrameDestroy(m_listener);
        if (m_board)
            FrameDestroy(m_board);
        Step();
        MissionCliFeatsReset(MissionCliFeatGet());
        UiTest::TearDown();
    }

    // A closed list of `count` entries of the page.
    static void Fill(uint32_t page, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            const std::u16string party = u"Party " + std::u16string(1, char16_t(u'A' + i % 26));
            const char16_t* names[1] = {u"Ann"};
            MissionCliFeatOnEntry(MissionCliFeatGet(), FEATTEST_BOARD, 1, page, i, 1000 - i,
                                  party.c_str(), 1, names);
        }
        MissionCliFeatOnClosed(MissionCliFeatGet(), FEATTEST_BOARD, page);
    }

    void Open()
    {
        m_board = FrameCreate(0, 0, 30, FeatBoardProc, nullptr, u"FeatBoard");
        ASSERT_TRUE(m_board);
        FrameSetRect(m_board, FramePoint{100, 100}, FramePoint{400, 500});
        const uint32_t offer[2] = {0, FEATTEST_BOARD};
        FrameSendMessage(m_board, 0x10000042, const_cast<uint32_t*>(offer), nullptr);
        Step();
    }

    uint32_t m_listener = 0;
    uint32_t m_board = 0;
};

TEST(FeatEntry, TextStyleByPlace)
{
    EXPECT_EQ(FeatEntryTextStyle(0), 8);
    EXPECT_EQ(FeatEntryTextStyle(1), 7);
    EXPECT_EQ(FeatEntryTextStyle(2), 7);
    EXPECT_EQ(FeatEntryTextStyle(3), 0);
    EXPECT_EQ(FeatBoardGetDescription(FEATTEST_BOARD), 58567u);
    EXPECT_EQ(FeatBoardGetDescription(FEAT_BOARDS), 100298u);
}

TEST_F(FeatBoardTest, AListOfFiftyShowsMedalsThenPlaces)
{
    Fill(0, 50);
    s_featTestHeard = 0;
    Open();
    // The fresh cache answers the board's request at once.
    EXPECT_EQ(s_featTestHeard, 1u);
    const uint32_t list = FeatBoardGetList(m_board, 0);
    ASSERT_TRUE(list);
    for (uint32_t place : {0u, 1u, 2u}) {
        const uint32_t entry = CtlFrameListGetItemFrameId(list, place);
        ASSERT_TRUE(entry) << place;
        EXPECT_TRUE(FrameGetChild(entry, FEAT_ENTRY_CHILD_MEDAL));
        EXPECT_FALSE(FrameGetChild(entry, FEAT_ENTRY_CHILD_PLACE));
    }
    for (uint32_t place : {3u, 49u}) {
        const uint32_t entry = CtlFrameListGetItemFrameId(list, place);
        ASSERT_TRUE(entry) << place;
        EXPECT_FALSE(FrameGetChild(entry, FEAT_ENTRY_CHILD_MEDAL));
        TArray<char16_t> coded;
        CtlTextGetCoded(FrameGetChild(entry, FEAT_ENTRY_CHILD_PLACE), &coded);
        EXPECT_EQ(std::u16string(coded.Ptr()),
                  UiTestCoded(TextEncode(27505, TEXT_PARAM_NUMBER_1, place + 1, TEXT_PARAM_END)));
    }
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 50));
    // A list of another board leaves the pages alone.
    const uint32_t other[2] = {FEATTEST_BOARD + 1, 0};
    FrameSendMessage(m_board, MISSION_UI_MSG_FEAT_GROUP_COMPLETE, const_cast<uint32_t*>(other),
                     nullptr);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 49));
}

TEST_F(FeatBoardTest, TheShownPageIsAskedAgainEveryThirtySeconds)
{
    Fill(0, 10);
    Open();
    s_featTestHeard = 0;
    Step(29);
    EXPECT_EQ(s_featTestHeard, 0u);
    Step(2);
    EXPECT_EQ(s_featTestHeard, 1u);
}
