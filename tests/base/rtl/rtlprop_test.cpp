/*
 * Checks how a property context fills and empties its table of slots, and how each thread picks
 * its current context. The fixture registers a create and a destroy callback for three slots;
 * these append marks such as "+A" or "-A" to one shared log, so a single string comparison shows
 * which callbacks ran and in what order. Cases that end the process run as gtest death tests, in a
 * child process, so their changes do not reach the other tests.
 */
#include "base/rtl/rtlprop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Slots without an owner in the program, so the tests never disturb a
// module's own registration.
const unsigned SLOT_A = 4;
const unsigned SLOT_B = 7;
const unsigned SLOT_C = 23;
const unsigned FREE_SLOTS[] = {SLOT_A, SLOT_B, SLOT_C};

std::string s_rtlpropLog;
int s_valueA, s_valueB, s_valueC;
void* s_seenByB;
PropContext* s_currentInDestroy;

void* CreateA()
{
    s_rtlpropLog += "+A";
    return &s_valueA;
}

void* CreateB()
{
    s_rtlpropLog += "+B";
    s_seenByB = PropContextGetSlot(SLOT_A);
    return &s_valueB;
}

void* CreateC()
{
    s_rtlpropLog += "+C";
    return &s_valueC;
}

void DestroyA(void* value)
{
    EXPECT_EQ(value, &s_valueA);
    s_rtlpropLog += "-A";
}

void DestroyB(void* value)
{
    EXPECT_EQ(value, &s_valueB);
    s_currentInDestroy = PropContextGet();
    s_rtlpropLog += "-B";
}

void DestroyC(void* value)
{
    EXPECT_EQ(value, &s_valueC);
    s_rtlpropLog += "-C";
}

class PropContextTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_rtlpropLog.clear();
        s_seenByB = nullptr;
        PropRegisterCreate(SLOT_A, CreateA);
        PropRegisterCreate(SLOT_B, CreateB);
        PropRegisterCreate(SLOT_C, CreateC);
        PropRegisterDestroy(SLOT_A, DestroyA);
        PropRegisterDestroy(SLOT_B, DestroyB);
        PropRegisterDestroy(SLOT_C, DestroyC);
    }

    void TearDown() override
    {
        // Null selects the default context first, because PropContextSetSlot writes to the current
        // one: the loop then empties the default context's slots, which outlive the test.
        PropContextSet(nullptr);
        for (unsigned slot : FREE_SLOTS) {
            PropRegisterCreate(slot, nullptr);
            PropRegisterDestroy(slot, nullptr);
            PropContextSetSlot(slot, nullptr);
        }
    }
};

} // namespace

TEST_F(PropContextTest, CreatesInSlotOrderAndDestroysInReverse)
{
    int defaultA = 0;
    PropContextSetSlot(SLOT_A, &defaultA); // the default context's slot

    PropContext* context = PropContextCreate(0);
    EXPECT_EQ(s_rtlpropLog, "+A+B+C");
    // Creation ran with the new context current: the later slot saw the value
    // just made for the earlier one, not the default context's.
    EXPECT_EQ(s_seenByB, &s_valueA);
    EXPECT_EQ(context->m_slots[SLOT_A], &s_valueA);
    EXPECT_EQ(context->m_slots[SLOT_C], &s_valueC);
    EXPECT_TRUE(PropIsDefault());
    EXPECT_EQ(PropContextGetSlot(SLOT_A), &defaultA);

    s_rtlpropLog.clear();
    PropContextDestroy(context);
    EXPECT_EQ(s_rtlpropLog, "-C-B-A");
    // The default context was current before the call, so DestroyB seeing this one shows that
    // destruction switches to the context for its callbacks and then switches back. Only the
    // address is compared, as the context is already destroyed.
    EXPECT_EQ(s_currentInDestroy, context);
    EXPECT_TRUE(PropIsDefault());
}

TEST_F(PropContextTest, EmptySlotsAreNotDestroyed)
{
    PropContext* context = PropContextCreate(PROP_CREATE_NO_SLOTS);
    EXPECT_EQ(s_rtlpropLog, "");
    for (void* slot : context->m_slots)
        EXPECT_EQ(slot, nullptr);
    PropContextDestroy(context);
    EXPECT_EQ(s_rtlpropLog, "");

    // A slot emptied by its module is passed over as well.
    context = PropContextCreate(0);
    // Written directly, since this context is not current and PropContextSetSlot would change the
    // default one.
    context->m_slots[SLOT_B] = nullptr;
    s_rtlpropLog.clear();
    PropContextDestroy(context);
    EXPECT_EQ(s_rtlpropLog, "-C-A");
}

TEST_F(PropContextTest, CurrentContextAndItsSlots)
{
    PropContext* other = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContext* context = PropContextCreate(0);
    PropContextSet(other);
    PropContextSet(context);
    EXPECT_EQ(PropContextGet(), context);
    EXPECT_FALSE(PropIsDefault());
    EXPECT_EQ(GetContextSafe(), context);
    EXPECT_EQ(PropContextGetSlot(SLOT_B), &s_valueB);
    EXPECT_FALSE(PropIsInteractive());

    int value = 0;
    PropContextSetSlot(SLOT_B, &value);
    EXPECT_EQ(context->m_slots[SLOT_B], &value);
    // DestroyB expects its own value, so the original goes back before the context is destroyed.
    PropContextSetSlot(SLOT_B, &s_valueB);

    // Another thread has its own current pointer: the default context.
    std::thread([] {
        EXPECT_TRUE(PropIsDefault());
        EXPECT_TRUE(PropIsInteractive());
    }).join();

    // Destroying the thread's current context leaves it on the default one;
    // destroying another context keeps the current pointer.
    PropContextDestroy(context);
    EXPECT_EQ(PropContextGet(), nullptr);
    PropContextSet(other);
    EXPECT_TRUE(PropIsInteractive());
    PropContext* third = PropContextCreate(0);
    PropContextDestroy(third);
    EXPECT_EQ(PropContextGet(), other);
    PropContextDestroy(other);
    EXPECT_TRUE(PropIsInteractive());
}

TEST_F(PropContextTest, NoContextReadsNullAndRefusesWrites)
{
    // PropNoContext() is a state apart from null: null falls back on the default context, this
    // leaves the thread with none.
    PropContextSet(PropNoContext());
    EXPECT_EQ(PropContextGetSlot(SLOT_A), nullptr);
    EXPECT_DEATH(PropContextSetSlot(SLOT_A, &s_valueA), "Assertion failed: context");
    PropContextSet(nullptr);
}

TEST_F(PropContextTest, DestroyingTheDefaultContextIsFatal)
{
    EXPECT_DEATH(PropContextDestroy(GetContextSafe()), "context != GetContextSafe\\(\\)");
}

TEST_F(PropContextTest, DefaultContextIsTornDownAtExitInReverseOrder)
{
    // The child replaces the callbacks with ones that print, because the matcher reads the child's
    // stderr and cannot see the log. Slot 23 goes before slot 4, giving "-C-A"; slot 7 holds
    // nothing and adds nothing.
    EXPECT_EXIT(
        {
            PropRegisterDestroy(SLOT_A, [](void*) { std::fprintf(stderr, "-A"); });
            PropRegisterDestroy(SLOT_C, [](void*) { std::fprintf(stderr, "-C"); });
            PropContextSetSlot(SLOT_A, &s_valueA);
            PropContextSetSlot(SLOT_C, &s_valueC);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "-C-A$");
}

TEST_F(PropContextTest, ExitFromAThreadWithItsOwnContextIsFatal)
{
    // Exit runs the default context's teardown, which asserts that the exiting thread is on that
    // context; here another one is current, so the process ends with code 1.
    EXPECT_EXIT(
        {
            PropContextSet(PropContextCreate(PROP_CREATE_NO_SLOTS));
            std::exit(0);
        },
        testing::ExitedWithCode(1), "context == &s_defaultContext");
}
