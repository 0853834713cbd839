// The feat board against the mission client's feat cache: the offered
// board's lists fill the pages with medals for the first three places and
// place texts after them, entry styles by place, and the page asked again
// every 30 seconds.
#include "game/ui/game/feat/featboard.h"
#include "game/char/cli/charcliapi.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "tests/game/ui/uitest.h"

#include <array>
#include <string>

namespace {

// Puts feat lists into the mission client's cache and checks what the board, its pages and the
// detail tooltip make of them. Fill enters a page's records and closes the list; Open creates the
// board and offers it this board id, whereupon it requests a page and the cache answers with a
// completion message. A hidden listener counts those messages, and the tests read the count as the
// number of requests. Lists therefore have to be filled before Open, and the counter cleared just
// before the stretch being measured.
const uint32_t FEATTEST_BOARD = 9;

unsigned s_featTestHeard = 0;

int32_t FeatTestListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == MISSION_UI_MSG_FEAT_GROUP_COMPLETE) {
        // The counter is static because a frame procedure has no fixture to write to; SetUp has to
        // zero it, or counts would carry over from test to test.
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
        // The board is missing when a test stopped before Open, so it is destroyed only if it was
        // made.
        if (m_board)
            FrameDestroy(m_board);
        Step();
        // The cache is global and outlives the board; without the reset the next test would find
        // this one's lists.
        MissionCliFeatsReset(MissionCliFeatGet());
        UiTest::TearDown();
    }

    // A closed list of `count` entries of the page.
    static void Fill(uint32_t page, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            // The letter wraps after 26 entries, so entry 26 is "Party A" again; names are not
            // unique in a long list.
            const std::u16string party = u"Party " + std::u16string(1, char16_t(u'A' + i % 26));
            const char16_t* names[1] = {u"Ann"};
            // i is the place counted from zero, and the score falls with it: entry 49 gets 951. A
            // count above 1001 would wrap the unsigned score.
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
        // The board id is the second word here, while in the completion message it is the first.
        const uint32_t offer[2] = {0, FEATTEST_BOARD};
        FrameSendMessage(m_board, CHAR_UI_MSG_OFFER_FEAT_BOARD, const_cast<uint32_t*>(offer),
                         nullptr);
        Step();
    }

    uint32_t m_listener = 0;
    uint32_t m_board = 0;
};

TEST(FeatEntry, TextStyleByPlace)
{
    // Places count from zero: the first has a style of its own, the second and third share one,
    // and the rest use 0.
    EXPECT_EQ(FeatEntryTextStyle(0), 8);
    EXPECT_EQ(FeatEntryTextStyle(1), 7);
    EXPECT_EQ(FeatEntryTextStyle(2), 7);
    EXPECT_EQ(FeatEntryTextStyle(3), 0);
    EXPECT_EQ(FeatBoardGetDescription(FEATTEST_BOARD), 58567u);
    // FEAT_BOARDS is one past the last board id and gets the fallback text.
    EXPECT_EQ(FeatBoardGetDescription(FEAT_BOARDS), 100298u);
}

TEST_F(FeatBoardTest, AListOfFiftyShowsMedalsThenPlaces)
{
    Fill(0, 50);
    // Filling may itself be heard by the listener, so the count starts again here and covers only
    // the board's request.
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
    // 3 is the first place without a medal and 49 the last of the list, so both ends of the range
    // are covered.
    for (uint32_t place : {3u, 49u}) {
        const uint32_t entry = CtlFrameListGetItemFrameId(list, place);
        ASSERT_TRUE(entry) << place;
        EXPECT_FALSE(FrameGetChild(entry, FEAT_ENTRY_CHILD_MEDAL));
        TArray<char16_t> coded;
        CtlTextGetCoded(FrameGetChild(entry, FEAT_ENTRY_CHILD_PLACE), &coded);
        // The text counts from one: the entry at index 49 shows 50.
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
    // 29 seconds stay short of the interval and the next two bring it to 31, so exactly one more
    // request is due.
    Step(29);
    EXPECT_EQ(s_featTestHeard, 0u);
    Step(2);
    EXPECT_EQ(s_featTestHeard, 1u);
}

// Another tab asks for its page at once and starts the thirty seconds anew.
TEST_F(FeatBoardTest, AnotherTabAsksForItsPageAtOnce)
{
    Fill(0, 10);
    Fill(1, 5);
    Open();
    // Twenty seconds of the first interval are used up before the tab changes, so that a timer
    // which was not restarted would show.
    Step(20);
    s_featTestHeard = 0;
    const uint32_t pages = FrameGetChild(m_board, FEAT_CHILD_PAGES);
    ASSERT_TRUE(pages);
    // The player's click on the tab: the page shows and the tabs notify.
    CtlPageSelect(pages, 1);
    FrameNotifyParent(pages, CTLPAGE_NOTIFY_SELECTED, 1, 0);
    Step();
    EXPECT_EQ(s_featTestHeard, 1u);
    const uint32_t list = FeatBoardGetList(m_board, 1);
    ASSERT_TRUE(list);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 4));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 5));
    // Forty seconds have now passed since Open but only twenty since the click. A timer still
    // running from Open would have fired by now.
    Step(20);
    EXPECT_EQ(s_featTestHeard, 1u);
    // This makes 31 seconds since the click, so the new interval has just run out.
    Step(11);
    EXPECT_EQ(s_featTestHeard, 2u);
}

TEST_F(FeatBoardTest, EntriesWithDetailsShowTheirMembersFlowingInRows)
{
    // Place 1 with details and eight members; place 2 without.
    const char16_t* names[8] = {u"Ann Ashdown", u"Bram Birchley", u"Cora Coldwell",
                                u"Dev Dunmore", u"Edda Elmhurst", u"Finn Foxley",
                                u"Gil Greaves", u"Hana Holloway"};
    // The word after the board id says whether the entry has details: 1 here, 0 for the next. The
    // tooltip check below depends on it.
    MissionCliFeatOnEntry(MissionCliFeatGet(), FEATTEST_BOARD, 1, 1, 0, 900, u"Wardens", 8, names);
    MissionCliFeatOnEntry(MissionCliFeatGet(), FEATTEST_BOARD, 0, 1, 1, 800, u"Rovers", 1, names);
    MissionCliFeatOnClosed(MissionCliFeatGet(), FEATTEST_BOARD, 1);
    Open();
    // Sent by hand for page 1, which Open does not select. The temporary array lives until the end
    // of the whole statement, so its pointer is good during the send.
    FrameSendMessage(m_board, MISSION_UI_MSG_FEAT_GROUP_COMPLETE,
                     const_cast<uint32_t*>(std::array<uint32_t, 2>{FEATTEST_BOARD, 1}.data()),
                     nullptr);
    const uint32_t list = FeatBoardGetList(m_board, 1);
    ASSERT_TRUE(list);
    EXPECT_TRUE(FrameHasTooltip(CtlFrameListGetItemFrameId(list, 0)));
    EXPECT_FALSE(FrameHasTooltip(CtlFrameListGetItemFrameId(list, 1)));

    // The key holds board, page and place from zero; it is all the tooltip gets, and it looks the
    // entry up in the cache by it.
    FeatDetailKey key{FEATTEST_BOARD, 1, 0};
    const uint32_t tip = FrameCreate(0, 0, 31, FeatDetailProc, &key, u"Tip");
    ASSERT_TRUE(tip);
    EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CHILD_MEDAL));
    TArray<char16_t> coded;
    CtlTextGetCoded(FrameGetChild(tip, FEAT_DETAIL_CHILD_PLACE), &coded);
    // The expected text nests a coded place in a coded line: place 0 of the key is written as 1,
    // next to the score 900.
    EXPECT_EQ(
        std::u16string(coded.Ptr()),
        UiTestCoded(TextEncode(34034, TEXT_PARAM_CODED_1, TextEncodeId(31843), TEXT_PARAM_CODED_2,
                               TextEncode(27505, TEXT_PARAM_NUMBER_1, 1u, TEXT_PARAM_END),
                               TEXT_PARAM_NUMBER_1, 900u, TEXT_PARAM_END)));
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CHILD_NAME_FIRST + i)) << i;
    // Bullets stand between names, so eight names have seven of them, numbered 0 to 6.
    EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + 6));
    EXPECT_FALSE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + 7));

    const FramePoint size = FrameMeasure(tip, FramePoint{1000, 1000});
    EXPECT_GE(size.x, FEAT_DETAIL_MIN_WIDTH + 68);
    EXPECT_GE(size.y, FEAT_DETAIL_MIN_HEIGHT);
    FrameSetRect(tip, FramePoint{0, 0}, size);
    Step();
    // Eight names do not fit one row: a later row starts at the left edge of
    // the first, without a bullet before it.
    FramePoint first{0, 0};
    FrameGetGeometry(FrameGetChild(tip, FEAT_DETAIL_CHILD_NAME_FIRST), &first, nullptr, nullptr,
                     nullptr);
    unsigned wrapped = 0;
    for (uint32_t i = 1; i < 8; ++i) {
        FramePoint pos{0, 0};
        FrameGetGeometry(FrameGetChild(tip, FEAT_DETAIL_CHILD_NAME_FIRST + i), &pos, nullptr,
                         nullptr, nullptr);
        // Bullet i - 1 belongs to the gap before name i; it exists either way and is only hidden
        // at a row break.
        const bool bullet =
            FrameIsShown(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + i - 1));
        // y grows upward, so a later row has a smaller y; the 1 allows for rounding. After a
        // break, first moves to the new row, and the next break is measured from there.
        if (pos.y < first.y - 1 && pos.x == first.x) {
            ++wrapped;
            EXPECT_FALSE(bullet) << i;
            first = pos;
        } else {
            EXPECT_TRUE(bullet) << i;
        }
    }
    // With all the names in one row the loop would pass without having tested a break.
    EXPECT_GT(wrapped, 0u);
    // TearDown knows nothing of this frame, so the test has to destroy it.
    FrameDestroy(tip);
}
