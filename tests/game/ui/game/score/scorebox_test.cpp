// The match's score boxes and score summary in the game view: boxes that
// appear, update, flash and go with the mission client's score lines, the
// clock that follows whole seconds, the layout turned to the screen edge,
// the summary's coloured and single-line forms, and the server values that
// are dropped.
#include "engine/controls/ctltext.h"
#include "game/const/programmer/consttime.h"
#include "game/mission/missionmatch.h"
#include "game/ui/game/score/score.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <string>

namespace {

class ScoreBoxTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        Create();
        m_boxes = FrameGetChild(m_view, SCORE_BOXES_CONTROL);
    }
    void TearDown() override
    {
        MissionCliMatchReset();
        GmMsgTest::TearDown();
    }
    // A score line as the server sets it: `main` and `second` are text ids
    // (0 none).
    static void SetLine(unsigned index, uint32_t flags, uint32_t main, uint32_t icon,
                        uint32_t second = 0)
    {
        const std::u16string mainText = main ? TextEncodeId(main) : u"";
        const std::u16string secondText = second ? TextEncodeId(second) : u"";
        const MissionCliScoreValues values = {
            flags, 0, secondText.c_str(), 0xFFFFFFFF, mainText.c_str(), 0xFFFFEAB8, icon, 2};
        MissionCliOnScoreSet(index, values);
    }
    uint32_t Box(uint32_t index) const { return FrameGetChild(m_boxes, index); }
    bool Has(uint32_t index, uint32_t child) const
    {
        const uint32_t box = Box(index);
        return box && FrameGetChild(box, child);
    }
    static std::u16string Coded(uint32_t text)
    {
        TArray<char16_t> coded;
        CtlTextGetCoded(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    uint32_t m_boxes = 0;
};

} // namespace

TEST_F(ScoreBoxTest, BoxesAppearUpdateFlashAndGo)
{
    ASSERT_TRUE(m_boxes);
    SetLine(0, 0, 1000, 3, 1001);
    Step();
    ASSERT_TRUE(Box(0));
    EXPECT_TRUE(Has(0, SCORE_BOX_CHILD_MAIN));
    EXPECT_TRUE(Has(0, SCORE_BOX_CHILD_ICON));
    EXPECT_TRUE(Has(0, SCORE_BOX_CHILD_SECOND));
    EXPECT_FALSE(Has(0, SCORE_BOX_CHILD_CLOCK));
    // Created with its text: no flash.
    EXPECT_FALSE(Has(0, SCORE_BOX_CHILD_FLASH));
    const uint32_t box = Box(0);
    // The same text again does not flash; a changed one does.
    SetLine(0, 0, 1000, 3, 1001);
    EXPECT_FALSE(Has(0, SCORE_BOX_CHILD_FLASH));
    SetLine(0, 0, 1002, 3, 1001);
    EXPECT_EQ(Box(0), box);
    EXPECT_TRUE(Has(0, SCORE_BOX_CHILD_FLASH));
    EXPECT_EQ(Coded(FrameGetChild(box, SCORE_BOX_CHILD_MAIN)), std::u16string(TextEncodeId(1002)));
    // Icons 11 and 18 (and any beyond the sheet) show none; the texts go
    // when the server empties them.
    for (uint32_t icon : {11u, 18u, 0xFFFFFFFFu}) {
        SetLine(0, 0, 1002, icon);
        EXPECT_FALSE(Has(0, SCORE_BOX_CHILD_ICON)) << icon;
        EXPECT_FALSE(Has(0, SCORE_BOX_CHILD_SECOND));
    }
    SetLine(0, 0, 0, 17);
    EXPECT_FALSE(Has(0, SCORE_BOX_CHILD_MAIN));
    EXPECT_TRUE(Has(0, SCORE_BOX_CHILD_ICON));
    Step();
    MissionCliOnScoreRemove(0);
    Step();
    EXPECT_FALSE(Box(0));
    // A box id beyond the six the display lays out is logged and dropped.
    SetLine(6, 0, 1000, 3);
    EXPECT_FALSE(Box(6));
    EXPECT_EQ(Logged("Score box 6"), 1u);
    MissionCliOnScoreRemove(6);
}

TEST_F(ScoreBoxTest, ClockShowsWholeSecondsEveryHalfSecond)
{
    SetLine(2, SCORE_FLAG_TIMER, 0, 18);
    Step();
    ASSERT_TRUE(Has(2, SCORE_BOX_CHILD_CLOCK));
    const uint32_t clock = FrameGetChild(Box(2), SCORE_BOX_CHILD_CLOCK);
    const std::u16string zero = ConstTimeFormatDuration(0);
    EXPECT_EQ(Coded(clock), zero);
    // 0.9 s on the clock: still 0 after the tick.
    TimeAdvance(900);
    Step(0.5f);
    EXPECT_EQ(Coded(clock), zero);
    TimeAdvance(1200);
    Step(0.5f);
    EXPECT_EQ(Coded(clock), std::u16string(ConstTimeFormatDuration(2)));
    // Without the clock flag the clock goes.
    SetLine(2, 0, 1000, 18);
    EXPECT_FALSE(Has(2, SCORE_BOX_CHILD_CLOCK));
}

TEST_F(ScoreBoxTest, LayoutTurnsToTheEdgeTheContainerSitsAt)
{
    const FramePoint screen = FrameGetScreenSize();
    const struct
    {
        FramePoint pos, size;
        uint32_t layout;
        float box0x, box1x; // lower-left x of boxes 0 and 1
    } cases[] = {
        // Wide under the top edge: a row of three, centred.
        {{screen.x / 2 - 233, screen.y - 250}, {466, 208}, SCORE_BOXES_UPPER, 158, 0},
        // Tall at the right edge: the cells run from W - 150 leftwards, the
        // first row in one column.
        {{screen.x - 320, 20}, {308, 316}, SCORE_BOXES_RIGHT | SCORE_BOXES_TALL, 158, 158},
        // Tall at the left edge.
        {{10, 20}, {308, 316}, SCORE_BOXES_TALL, 0, 0},
    };
    for (uint32_t i : {0u, 1u})
        SetLine(i, 0, 1000, 3);
    Step();
    for (const auto& c : cases) {
        FrameSetRect(m_boxes, c.pos, c.size);
        Step();
        Step();
        EXPECT_EQ(ScoreBoxesGetLayout(m_boxes), c.layout) << c.layout;
        FramePoint pos0{0, 0}, pos1{0, 0}, size0{0, 0};
        FrameGetGeometry(Box(0), &pos0, &size0, nullptr, nullptr);
        FrameGetGeometry(Box(1), &pos1, nullptr, nullptr, nullptr);
        EXPECT_NEAR(pos0.x, c.box0x, 0.5f) << c.layout;
        EXPECT_NEAR(pos1.x, c.box1x, 0.5f) << c.layout;
        EXPECT_EQ(size0.x, 150) << c.layout;
        if (c.layout & SCORE_BOXES_TALL) {
            // Along the long axis box 1 sits below box 0.
            EXPECT_LT(pos1.y, pos0.y) << c.layout;
        }
    }
}

TEST_F(ScoreBoxTest, SummaryColouredSidesFlashAndTheSingleLine)
{
    ScoreSummaryRec rec = {0xbf, 1, 2, 0, {}, {}};
    const auto put = [&](uint32_t a, uint32_t b) {
        const std::u16string textA = TextEncodeId(a), textB = TextEncodeId(b);
        std::fill(std::begin(rec.textA), std::end(rec.textA), u'\0');
        std::fill(std::begin(rec.textB), std::end(rec.textB), u'\0');
        textA.copy(rec.textA, SCORE_SUMMARY_TEXT_CHARS - 1);
        textB.copy(rec.textB, SCORE_SUMMARY_TEXT_CHARS - 1);
        FrameBroadcastMessage(0x10000158, &rec, nullptr);
        Step();
    };
    put(1000, 1001);
    const uint32_t summary = FrameGetChild(m_view, GM_CONTROL_SCORE_SUMMARY);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_A));
    EXPECT_TRUE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_B));
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_LINE));
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_FLASH_A));
    // Only the side whose text changed flashes.
    put(1000, 1002);
    EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_SCORE_SUMMARY), summary);
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_FLASH_A));
    EXPECT_TRUE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_FLASH_B));
    // No team colours: one white line and no flashes.
    rec.colorA = rec.colorB = 0;
    put(1003, 1004);
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_A));
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_B));
    const uint32_t line = FrameGetChild(summary, SCORE_SUMMARY_CHILD_LINE);
    ASSERT_TRUE(line);
    EXPECT_EQ(Coded(line), std::u16string(TextEncodeId(1003)));
    // A text that fills its field without an end is shown empty and logged.
    std::fill(std::begin(rec.textA), std::end(rec.textA), u'a');
    FrameBroadcastMessage(0x10000158, &rec, nullptr);
    Step();
    EXPECT_EQ(Coded(line), u"");
    EXPECT_EQ(Logged("Score summary text malformed"), 1u);
}
