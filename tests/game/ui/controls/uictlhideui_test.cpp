// The hide-UI toggle in a live event context: the UI hides 11 seconds after
// the toggle is checked with no input, any input shows it again, and
// unchecking during the countdown stops it.
#include "game/ui/controls/uictlsmall.h"

#include "base/rtl/rtlprop.h"
#include "engine/controls/ctlbutton.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictlbtn.h"
#include "tests/engine/controls/ctltestutil.h"

#include <gtest/gtest.h>

namespace {

uint32_t s_hideUiToggle;

void HideUiStart(const EventHdr*, const void*)
{
    FrameInitialize(reinterpret_cast<HGrDevice>(uintptr_t(1)));
    const uint32_t parent = FrameCreate(0, 0, 1, CtlTest::ParentProc, nullptr, nullptr);
    FrameSetRect(parent, FramePoint{0, 0}, FramePoint{1024, 768});
    s_hideUiToggle = FrameCreate(parent, UI_CTL_BTN_STYLE_BACKGROUND, 1, UiCtlHideUiProc, nullptr,
                                 nullptr);
    FrameSetRect(s_hideUiToggle, FramePoint{10, 10}, FramePoint{150, 30});
}

// Steps of 16 ms; true when the UI was hidden after them.
class UiCtlHideUiTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, HideUiStart, 0, nullptr, nullptr, nullptr);
        m_now = m_context->m_now;
        Run(2);
    }
    void TearDown() override
    {
        PropContextSet(m_context->m_property);
        EventContextPostQuit();
        EventContextStep(m_context, m_now += 16);
        FrameShutdown();
        PropContextSet(nullptr);
    }
    void Run(unsigned steps)
    {
        for (unsigned i = 0; i < steps; ++i)
            EventContextStep(m_context, m_now += 16);
    }
    // Steps until the UI is hidden; the steps it took, or `limit`.
    unsigned RunUntilHidden(unsigned limit)
    {
        for (unsigned i = 0; i < limit; ++i) {
            if (UiCtlHideUiIsHiding())
                return i;
            Run(1);
        }
        return limit;
    }
    void KeyPress()
    {
        const FrameKeyRec rec{CTL_KEY_SPACE, 0, 0};
        EventQueueAppend(&m_context->m_queue, EVENT_KEY_DOWN, sizeof(rec), &rec);
        EventQueueAppend(&m_context->m_queue, EVENT_KEY_UP, sizeof(rec), &rec);
        Run(1);
    }
    EventContext* m_context = nullptr;
    uint32_t m_now = 0;
};

} // namespace

TEST_F(UiCtlHideUiTest, HidesElevenSecondsAfterCheckingAndShowsOnInput)
{
    CtlBtnSetChecked(s_hideUiToggle, true);
    // 1 s of delay and 10 s of countdown: 687.5 steps of 16 ms.
    const unsigned took = RunUntilHidden(800);
    EXPECT_GE(took, 680u);
    EXPECT_LE(took, 700u);
    EXPECT_FALSE(FrameIsInterfaceShown());

    KeyPress();
    EXPECT_FALSE(UiCtlHideUiIsHiding());
    EXPECT_TRUE(FrameIsInterfaceShown());
    // The delay starts again with the input.
    const unsigned again = RunUntilHidden(800);
    EXPECT_GE(again, 680u);
    EXPECT_LE(again, 700u);
    KeyPress();
}

TEST_F(UiCtlHideUiTest, UncheckingDuringTheCountdownStopsIt)
{
    CtlBtnSetChecked(s_hideUiToggle, true);
    Run(300); // in the countdown
    CtlBtnSetChecked(s_hideUiToggle, false);
    EXPECT_EQ(RunUntilHidden(800), 800u);
    EXPECT_TRUE(FrameIsInterfaceShown());
}

TEST_F(UiCtlHideUiTest, ANewToggleReplacesTheOldOne)
{
    const uint32_t old = s_hideUiToggle;
    const uint32_t parent = FrameGetParent(old);
    const uint32_t fresh =
        FrameCreate(parent, UI_CTL_BTN_STYLE_BACKGROUND, 2, UiCtlHideUiProc, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(old));
    EXPECT_TRUE(FrameIsValid(fresh));
    s_hideUiToggle = fresh;
}
