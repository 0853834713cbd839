// Measures of windows and controls of several folders, sent through the
// frame's class chain as the frame system sends them: each answers a record
// that offers room with the size it wants, and leaves a record that asks for no
// size alone (a window forwarding a measure may send one).
#include "engine/controls/ctlprogress.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/missions/gmmissionselect.h"
#include "game/ui/game/trade/gmtradecart.h"
#include "game/ui/uimissionimage.h"
#include "tests/game/ui/uitest.h"

namespace {

struct UiMeasureCase
{
    const char* name;
    FrameProc proc;
    void* createParam;
    FramePoint offered;
    FramePoint wanted;
};

SelectMissionCreate s_uimeasureNoFoes{nullptr, 0, nullptr, 0};

} // namespace

class UiMeasureTest : public UiTest
{
  protected:
    void TearDown() override
    {
        for (const uint32_t frame : m_frames)
            FrameDestroy(frame);
        Step();
        UiTest::TearDown();
    }

    uint32_t Create(FrameProc proc, void* createParam)
    {
        const uint32_t frame = FrameCreate(0, 0, 0, proc, createParam, nullptr);
        if (frame)
            m_frames.push_back(frame);
        return frame;
    }

    // Sends a record that asks for no size (nothing to write into: the
    // answer must not try), then one that does: its answer.
    static FramePoint Measure(uint32_t frame, FramePoint offered)
    {
        FrameMeasureRec unasked{offered.x, offered.y, nullptr};
        FrameLookup(frame)->msg.Send(FRAME_MSG_MEASURE, &unasked, nullptr);
        FramePoint size{0, 0};
        FrameMeasureRec asked{offered.x, offered.y, &size};
        FrameLookup(frame)->msg.Send(FRAME_MSG_MEASURE, &asked, nullptr);
        return size;
    }

    std::vector<uint32_t> m_frames;
};

TEST_F(UiMeasureTest, AWindowAnswersTheRoomOfferedAndLeavesARecordWithoutASize)
{
    const UiMeasureCase cases[] = {
        // The picture is square, as large as the shorter side offered.
        {"mission image", UiMissionImageProc, nullptr, {300, 200}, {200, 200}},
        {"trade cart slot",
         TradeCartSlotProc,
         nullptr,
         {300, 200},
         {TRADE_CART_SLOT_WIDTH, TRADE_CART_SLOT_HEIGHT}},
        // A row: as wide as it is offered.
        {"mission foes", SelectMissionFoeProc, &s_uimeasureNoFoes, {300, 500}, {300, 160}},
        {"toggle", UiCtlToggleProc, nullptr, {300, 20}, {20, 20}},
        {"toggle, capped", UiCtlToggleProc, nullptr, {300, 200}, {24, 24}},
    };
    for (const UiMeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t frame = Create(c.proc, c.createParam);
        ASSERT_TRUE(frame);
        const FramePoint size = Measure(frame, c.offered);
        EXPECT_EQ(size.x, c.wanted.x);
        EXPECT_EQ(size.y, c.wanted.y);
    }

    // A progress bar is a row one and a half lines high.
    const uint32_t bar = Create(CtlProgressProc, nullptr);
    ASSERT_TRUE(bar);
    const FramePoint size = Measure(bar, FramePoint{300, 200});
    EXPECT_EQ(size.x, 300);
    EXPECT_EQ(size.y, 1.5f * FrameGetFontHeight(bar));

    // The plus button widens its base's answer, and only an answer it was
    // asked for.
    const uint32_t plus = Create(UiCtlPlusBtnProc, nullptr);
    ASSERT_TRUE(plus);
    EXPECT_GT(Measure(plus, FramePoint{300, 200}).x, 16);
}
