/*
 * Runs EventDispatch over a table of handler lists and checks who is called, in what order, and
 * what happens when handlers stop the walk, edit the list or dispatch again. Each handler appends
 * its letter to s_calls, so one string shows the whole sequence. Handlers get no table argument,
 * so those that change the list reach the fixture's table through s_table, which SetUp must set
 * before any dispatch. The last test expects bad arguments to end the process.
 */
#include "engine/event/evtint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string s_calls;
EventHandlerList* s_table;

void A(const EventHdr*, const void*)
{
    s_calls += 'A';
}
void B(const EventHdr*, const void*)
{
    s_calls += 'B';
}
void C(const EventHdr*, const void*)
{
    s_calls += 'C';
}
void High(const EventHdr* header, const void* data)
{
    s_calls += 'H';
    EXPECT_EQ(header->id, EVENT_KEY_DOWN);
    // Three bytes: "ab" and its terminator, as Dispatch passes them.
    EXPECT_EQ(header->bytes, 3u);
    EXPECT_EQ(header->flags, EVENT_HDR_SOURCE);
    EXPECT_STREQ(static_cast<const char*>(data), "ab");
}
void Stopper(const EventHdr* header, const void*)
{
    s_calls += 'S';
    *header->stop = 1;
}
void RemovesC(const EventHdr*, const void*)
{
    s_calls += 'R';
    EventHandlerRemove(s_table, EVENT_KEY_DOWN, C);
}
void AddsC(const EventHdr*, const void*)
{
    s_calls += '+';
    EventHandlerRemove(s_table, EVENT_KEY_DOWN, AddsC); // itself
    EventHandlerAdd(s_table, EVENT_KEY_DOWN, C, 0);
}
// Nonzero while Nested's inner dispatch runs, so that the inner call of Nested returns at once and
// doesn't recurse without end.
int s_depth;
void Nested(const EventHdr*, const void*)
{
    s_calls += 'N';
    if (s_depth)
        return;
    ++s_depth;
    s_calls += '(';
    EventDispatch(s_table, 0, EVENT_KEY_DOWN, 0, nullptr, nullptr);
    s_calls += ')';
    --s_depth;
}

class EventDispatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_calls.clear();
        s_table = m_table;
    }
    void TearDown() override { EventHandlerFreeAll(m_table); }
    void Dispatch() { EventDispatch(m_table, EVENT_HDR_SOURCE, EVENT_KEY_DOWN, 3, "ab", nullptr); }
    EventHandlerList m_table[EVENTS];
};

} // namespace

TEST_F(EventDispatchTest, HigherPrioritiesFirstEqualOnesInRegistrationOrder)
{
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, A, 0);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, B, 0);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, High, 1);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, C, -1);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, A, 0); // the same handler twice
    Dispatch();
    // Priority 1 gives H, the three at priority 0 run as added (A, B, A), and -1 puts C last
    // although the second A was added after it.
    EXPECT_EQ(s_calls, "HABAC");

    EventHandlerRemove(m_table, EVENT_KEY_DOWN, A); // the first of the two
    s_calls.clear();
    Dispatch();
    EXPECT_EQ(s_calls, "HBAC");
    // Other ids have their own lists.
    s_calls.clear();
    EventDispatch(m_table, 0, EVENT_KEY_UP, 0, nullptr, nullptr);
    EXPECT_EQ(s_calls, "");
}

TEST_F(EventDispatchTest, TheStopWordEndsTheDispatch)
{
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, A, 1);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, Stopper, 0);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, B, 0);
    Dispatch();
    // B has Stopper's own priority and is still skipped: the stop word is looked at between
    // handlers, not between priorities.
    EXPECT_EQ(s_calls, "AS");
}

TEST_F(EventDispatchTest, HandlersChangeTheListWhileItIsWalked)
{
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, RemovesC, 0);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, C, 0);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, A, 0);
    Dispatch();
    EXPECT_EQ(s_calls, "RA"); // C removed before its turn

    EventHandlerFreeAll(m_table);
    s_calls.clear();
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, AddsC, 0);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, A, 0);
    Dispatch();
    // AddsC unlinks itself while it is running, and the walk still goes on to A and then to the
    // new C.
    EXPECT_EQ(s_calls, "+AC"); // C landed behind the cursor
    s_calls.clear();
    Dispatch();
    EXPECT_EQ(s_calls, "AC");
}

TEST_F(EventDispatchTest, ANestedDispatchOfTheSameIdStopsAtTheOuterPosition)
{
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, A, 0);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, Nested, 0);
    EventHandlerAdd(m_table, EVENT_KEY_DOWN, B, 0);
    Dispatch();
    // The inner walk calls A and N and ends there, where the outer walk stands. B is left to the
    // outer walk and so runs once, not twice.
    EXPECT_EQ(s_calls, "AN(AN)B");
}

TEST_F(EventDispatchTest, ArgumentErrorsAreAssertions)
{
    // EXPECT_EXIT runs its statement in a child process, so m_table here stays as it was. The last
    // argument is a regular expression, hence the escaped parentheses further down.
    EXPECT_EXIT(EventHandlerAdd(m_table, EVENT_TIMER, A, 0), testing::ExitedWithCode(1),
                "id != EVENT_TIMER");
    EXPECT_EXIT(EventHandlerAdd(m_table, EVENTS, A, 0), testing::ExitedWithCode(1), "id < EVENTS");
    EXPECT_EXIT(EventHandlerAdd(m_table, 0, nullptr, 0), testing::ExitedWithCode(1), "handler");
    EXPECT_EXIT(EventDispatch(m_table, 0, EVENT_SIGNAL, 0, nullptr, nullptr),
                testing::ExitedWithCode(1), "id < arrsize\\(m_handler\\)");
    EXPECT_EXIT(EventSetHandler(EVENT_UPDATE, A, 0), testing::ExitedWithCode(1), "context");
}
