// Agent view triggers on their own clock: due order, triggers made during
// a dispatch, cancelling from inside a dispatch, agents without a view,
// bad delays and shutdown; and the action and effect record pools.
#include "base/rtl/rtllog.h"
#include "game/agentview/avtrigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// What the receivers saw: (type, clock at dispatch).
std::vector<std::pair<uint32_t, double>> s_avtFired;
// Agent ids that have a view.
std::vector<uint32_t> s_avtViews;
std::vector<std::u16string> s_avtLogLines;
// What a callback does besides recording.
void (*s_avtOnFire)(CTrigger* trigger) = nullptr;

void AvtRecord(CTrigger* trigger)
{
    s_avtFired.emplace_back(trigger->m_type, AvTriggerGetClock());
    if (s_avtOnFire)
        s_avtOnFire(trigger);
}

void AvtDispatch(uint32_t agent, CTrigger* trigger)
{
    for (uint32_t view : s_avtViews)
        if (view == agent)
            AvtRecord(trigger);
}

const AvViewAccess AVT_ACCESS = {nullptr, nullptr, AvtDispatch, nullptr, nullptr};

void AvtLogSink(int, const char16_t* text)
{
    s_avtLogLines.push_back(text);
}

class AvTriggerTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_avtFired.clear();
        s_avtViews.clear();
        s_avtLogLines.clear();
        s_avtOnFire = nullptr;
        LogRepeatClear();
        LogAddSink(AvtLogSink);
        AvViewAccessSet(&AVT_ACCESS);
        AvTriggerInit();
    }
    void TearDown() override
    {
        AvTriggerShutdown();
        EXPECT_EQ(AvTriggerGetCount(), 0u);
        AvCharPoolsDestroy();
        AvViewAccessSet(nullptr);
        LogRemoveSink(AvtLogSink);
    }
    static std::vector<uint32_t> FiredTypes()
    {
        std::vector<uint32_t> types;
        for (const auto& f : s_avtFired)
            types.push_back(f.first);
        return types;
    }
};

TEST_F(AvTriggerTest, DueTriggersFireEarliestFirstInTheFrameTheyFallDue)
{
    AvTriggerCreateCallback(3, 0.30f, 0, nullptr, AvtRecord);
    AvTriggerCreateCallback(1, 0.10f, 0, nullptr, AvtRecord);
    AvTriggerCreateCallback(2, 0.20f, 0, nullptr, AvtRecord);
    AvTriggerCreateCallback(4, 1.00f, 0, nullptr, AvtRecord);
    AvTriggerAdvance(0.05f);
    EXPECT_TRUE(s_avtFired.empty());
    AvTriggerAdvance(0.25f);
    EXPECT_EQ(FiredTypes(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(AvTriggerGetCount(), 1u);
    AvTriggerAdvance(1.0f);
    EXPECT_EQ(FiredTypes(), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(AvTriggerGetCount(), 0u);
}

TEST_F(AvTriggerTest, TriggerMadeWithDelayZeroDuringADispatchFiresInTheSameUpdate)
{
    // Clock values that do not convert exactly to 32-bit floats.
    AvTriggerAdvance(0.1f);
    AvTriggerAdvance(0.0333f);
    s_avtOnFire = [](CTrigger* trigger) {
        if (trigger->m_type < 3)
            AvTriggerCreateCallback(trigger->m_type + 1, 0.0f, 0, nullptr, AvtRecord);
    };
    AvTriggerCreateCallback(1, 0.01f, 0, nullptr, AvtRecord);
    AvTriggerAdvance(0.0167f);
    EXPECT_EQ(FiredTypes(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(AvTriggerGetCount(), 0u);
}

TEST_F(AvTriggerTest, CancelInsideItsOwnDispatchFreesItOnceAfterTheDispatch)
{
    // The owner keeps its triggers on a list and cancels them all when it
    // ends, as a ghost does from its own trigger's callback.
    static LIST_DECLARE(CTrigger, m_ownerLink) s_owned;
    s_avtOnFire = [](CTrigger* trigger) {
        EXPECT_TRUE(trigger->m_fired);
        while (CTrigger* t = s_owned.Head())
            AvTriggerCancel(t);
        // Still readable until the dispatch returns.
        EXPECT_EQ(trigger->m_type, 1u);
        EXPECT_FALSE(trigger->m_ownerLink.IsLinked());
    };
    s_owned.LinkTail(AvTriggerCreateCallback(1, 0.5f, 0, nullptr, AvtRecord));
    s_owned.LinkTail(AvTriggerCreateCallback(2, 0.7f, 0, nullptr, AvtRecord));
    AvTriggerAdvance(0.6f);
    EXPECT_TRUE(s_owned.Empty());
    EXPECT_EQ(AvTriggerGetCount(), 0u);
    AvTriggerAdvance(1.0f);
    EXPECT_EQ(FiredTypes(), (std::vector<uint32_t>{1}));
}

TEST_F(AvTriggerTest, AgentTriggersReachOnlyAgentsWithAView)
{
    s_avtViews = {7};
    AvTriggerCreate(1, 0.1f, 0, nullptr, 7);
    AvTriggerCreate(2, 0.1f, 0, nullptr, 8); // no view: dropped
    ActionChar* action = ActionCharAlloc();
    CTrigger* withAction = AvTriggerCreate(3, 0.1f, 0, nullptr, 9);
    withAction->m_actions.LinkTail(action);
    AvTriggerAdvance(0.2f);
    EXPECT_EQ(FiredTypes(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(AvTriggerGetCount(), 0u);
    // The trigger let go of the action without freeing it.
    EXPECT_FALSE(action->m_triggerLink.IsLinked());
    ActionCharFree(action);

    // Without the manager's access every agent trigger is dropped.
    AvViewAccessSet(nullptr);
    AvTriggerCreate(4, 0.0f, 0, nullptr, 7);
    AvTriggerAdvance(0.1f);
    EXPECT_EQ(s_avtFired.size(), 1u);
}

TEST_F(AvTriggerTest, BadDelaysFireAtOnceWithALog)
{
    const float delays[] = {-1.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    AvTriggerCreateCallback(100, 0.5f, 0, nullptr, AvtRecord);
    uint32_t type = 1;
    for (float delay : delays)
        AvTriggerCreateCallback(type++, delay, 0, nullptr, AvtRecord);
    EXPECT_EQ(s_avtLogLines.size(), 4u);
    // The heap stays ordered: the good trigger still waits for its time.
    AvTriggerAdvance(0.0f);
    EXPECT_EQ(s_avtFired.size(), 4u);
    AvTriggerAdvance(0.5f);
    EXPECT_EQ(s_avtFired.size(), 5u);
    EXPECT_EQ(s_avtFired.back().first, 100u);
}

TEST_F(AvTriggerTest, FireDispatchesNowAndShutdownFreesWithoutDispatching)
{
    s_avtViews = {5};
    CTrigger* now = AvTriggerCreate(1, 10.0f, 42, nullptr, 5);
    AvTriggerFire(now);
    EXPECT_EQ(FiredTypes(), (std::vector<uint32_t>{1}));
    static LIST_DECLARE(CTrigger, m_ownerLink) s_owned;
    s_owned.LinkTail(AvTriggerCreate(2, 1.0f, 0, nullptr, 5));
    AvTriggerCreateCallback(3, 2.0f, 0, nullptr, AvtRecord);
    EXPECT_EQ(AvTriggerGetCount(), 2u);
    AvTriggerShutdown();
    EXPECT_EQ(AvTriggerGetCount(), 0u);
    EXPECT_TRUE(s_owned.Empty());
    EXPECT_EQ(s_avtFired.size(), 1u);
    // A new map starts the clock again.
    AvTriggerInit();
    EXPECT_EQ(AvTriggerGetClock(), 0.0);
}

TEST_F(AvTriggerTest, FreeingAnActionLetsGoOfItsEffectsWithoutFreeingThem)
{
    ActionChar* action = ActionCharAlloc();
    EffectChar* effects[2] = {EffectCharAlloc(), EffectCharAlloc()};
    for (EffectChar* effect : effects)
        action->m_effects.LinkTail(effect);
    ActionCharFree(action);
    for (EffectChar* effect : effects) {
        EXPECT_FALSE(effect->m_actionLink.IsLinked());
        EffectCharFree(effect);
    }
    // Freed records come back from the pool.
    ActionChar* again = ActionCharAlloc();
    EXPECT_EQ(again, action);
    EXPECT_TRUE(again->m_effects.Empty());
    ActionCharFree(again);
}

} // namespace
