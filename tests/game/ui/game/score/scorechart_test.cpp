// The score chart window in the game view: key action 189 opens it over the
// character client's score history; a ribbon per team, the time labels in
// view, a new sample that lengthens the ribbons and moves the scroll bar
// while the view shows the end, and another score kind that rebuilds the
// ribbons where the view stands.
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlscroll.h"
#include "game/char/cli/charcliscoreint.h"
#include "game/ui/game/score/scorehistory.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <cstring>
#include <vector>

namespace {

class ScoreChartTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        CharCliScoreReset();
        s_lastScoreType = 2;
        Create();
    }
    void TearDown() override
    {
        CharCliScoreReset();
        GmMsgTest::TearDown();
    }

    // The server's values (0xbe), then the message that uses them: the
    // history of `slices` slices (0xc0) or one slice appended (0xc1).
    static void Values(const std::vector<uint32_t>& values)
    {
        for (size_t at = 0; at < values.size(); at += 64) {
            struct
            {
                uint32_t msgId, count;
                uint32_t values[64];
            } m = {0xbe, uint32_t(std::min<size_t>(64, values.size() - at)), {}};
            std::memcpy(m.values, values.data() + at, m.count * sizeof(uint32_t));
            CharCliOnScoreValues(&m, nullptr);
        }
    }
    // Two teams (columns 1 and 2) rising and falling, three values a slice.
    static void History(uint32_t slices)
    {
        std::vector<uint32_t> values;
        for (uint32_t team = 1; team <= 2; ++team)
            for (uint32_t s = 0; s < slices; ++s)
                for (uint32_t kind = 0; kind < 3; ++kind)
                    values.push_back(team == 1 ? (s * 7 + kind * 40) % 256 : 255 - s % 200);
        Values(values);
        const uint32_t m[3] = {0xc0, slices, 0x6};
        CharCliOnScores(m, nullptr);
    }
    static void Sample(uint32_t slice)
    {
        Values({slice % 256, 10, 20, 100, 110, 120});
        const uint32_t m[3] = {0xc1, slice, 0x6};
        CharCliOnScores(m, nullptr);
    }
    void Render()
    {
        float seconds = 1.0f / 60;
        FrMsgBroadcast(FRAME_MSG_RENDER, &seconds, nullptr);
        Step();
    }
    uint32_t Window() { return Dialog(GM_DLG_SCORE_CHART); }
    uint32_t Chart() { return FrameGetChild(Window(), SCORE_CHART_CHILD_HISTORY); }
    uint32_t Scroll() { return FrameGetChild(Window(), SCORE_CHART_CHILD_SCROLL); }
    ScoreHistoryState State()
    {
        ScoreHistoryState state;
        EXPECT_TRUE(ScoreHistoryGetState(Chart(), &state));
        return state;
    }
};

} // namespace

TEST_F(ScoreChartTest, KeyOpensTheChartWithARibbonPerTeamAndTimeLabels)
{
    History(20);
    Press(189);
    Step();
    ASSERT_TRUE(Window());
    ASSERT_TRUE(Chart());
    Render();
    const ScoreHistoryState state = State();
    EXPECT_EQ(state.series, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(state.kind, 2u);
    // Twenty samples: 58 vertices a ribbon (three a joint, two at each end).
    EXPECT_EQ(state.vertices, (std::vector<unsigned>{58, 58}));
    // A label every 32 units across the view and one more: 30 seconds apart.
    ASSERT_GE(state.labels.size(), 2u);
    EXPECT_EQ(state.labels.size(), unsigned(std::floor(state.width)) / 32 + 1 +
                                       (unsigned(std::floor(state.width)) % 32 != 0));
    EXPECT_EQ(state.labels[0], 0u);
    EXPECT_EQ(state.labels[1], 30u);
    // The drop list shows the kind last chosen.
    const uint32_t kinds = FrameGetChild(Window(), SCORE_CHART_CHILD_KINDS);
    EXPECT_EQ(CtlDropListGetItemData(kinds, CtlDropListGetSelection(kinds)), 2u);
}

TEST_F(ScoreChartTest, ASampleLengthensTheRibbonsAndTheScrollBarFollowsTheEnd)
{
    History(10);
    Press(189);
    Step();
    Render();
    ASSERT_TRUE(Chart());
    const float width = State().width;
    ASSERT_GT(width, 64);
    EXPECT_EQ(State().vertices, (std::vector<unsigned>{28, 28}));
    Sample(10);
    Render();
    EXPECT_EQ(State().vertices, (std::vector<unsigned>{31, 31}));

    // Samples past the view's width: the range grows with the overflow and
    // the view, which showed the end, follows it (in steps of 64 units).
    const uint32_t fill = uint32_t(width) / 2 + 8;
    for (uint32_t s = 11; s < fill; ++s)
        Sample(s);
    Render();
    const uint32_t overflow = 2 * (fill)-uint32_t(std::floor(width));
    EXPECT_EQ(CtlScrollGetRange(Scroll()).max, overflow + 32);
    EXPECT_GT(State().scroll + 64, overflow);
    EXPECT_LE(State().scroll, overflow + 64);

    // Scrolled back by the player: a new sample widens the range only.
    FrameNotifyParent(Scroll(), CTLSCROLL_NOTIFY_SET_POS, 3, 0);
    EXPECT_EQ(State().scroll, 2u); // odd offsets are taken as the even one below
    Sample(fill);
    Render();
    EXPECT_EQ(CtlScrollGetRange(Scroll()).max, overflow + 34);
    EXPECT_EQ(State().scroll, 2u);

    // Another score kind rebuilds the ribbons where the view stands.
    const uint32_t kinds = FrameGetChild(Window(), SCORE_CHART_CHILD_KINDS);
    CtlDropListSetSelection(kinds, 1);
    FrameNotifyParent(kinds, CTL_DROPLIST_NOTIFY_SELECTION, 1, 0);
    Render();
    EXPECT_EQ(State().kind, 0u);
    EXPECT_EQ(s_lastScoreType, 0u);
    EXPECT_EQ(State().scroll, 2u);
    EXPECT_GT(State().vertices[0], 0u);
}
