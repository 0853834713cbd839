// The page state of the paged account screens: links, going back and forth,
// replacing a state in the chain, and the misuses that are fatal.
#include "game/ui/account/actstate.h"

#include <gtest/gtest.h>

TEST(UiInterfaceState, StartsWithoutLinks)
{
    CUiInterfaceState state(7, 1);
    EXPECT_EQ(state.GetState(), 1u);
    EXPECT_EQ(state.GetNextState(), CUiInterfaceState::NONE);
    EXPECT_EQ(state.GetPrevState(), CUiInterfaceState::NONE);
    EXPECT_TRUE(state.ValidateState(6));
    EXPECT_FALSE(state.ValidateState(7));
    EXPECT_FALSE(state.ValidateState(CUiInterfaceState::NONE));
}

TEST(UiInterfaceState, NextAndBackKeepTheForwardLink)
{
    CUiInterfaceState state(7, 1);
    state.SetNextState(2);
    EXPECT_EQ(state.GoNext(), 2u);
    EXPECT_EQ(state.GetPrevState(), 1u);
    EXPECT_EQ(state.GoBack(), 1u);
    EXPECT_EQ(state.GetNextState(), 2u);
    // Entering a state again overwrites its way back.
    state.SetNextStateOf(3, 2);
    state.SetState(3);
    state.GoNext();
    EXPECT_EQ(state.GetPrevState(), 3u);
}

TEST(UiInterfaceState, ReplaceTakesThePlaceInTheChain)
{
    CUiInterfaceState state(7, 1);
    state.SetNextState(2);
    state.GoNext();
    EXPECT_TRUE(state.ReplaceState(5));
    EXPECT_EQ(state.GetState(), 5u);
    EXPECT_EQ(state.GetPrevState(), 1u);
    EXPECT_FALSE(state.ReplaceState(5));
    state.GoBack();
    EXPECT_EQ(state.GetNextState(), 5u);
    // In the first state there is no previous state to relink.
    CUiInterfaceState first(7, 0);
    EXPECT_TRUE(first.ReplaceState(4));
    EXPECT_EQ(first.GetPrevState(), CUiInterfaceState::NONE);
}

TEST(UiInterfaceStateDeathTest, MisusesAreFatal)
{
    CUiInterfaceState state(7, 1);
    // The count as next state marks a ready page: allowed, never reachable.
    state.SetNextState(7);
    EXPECT_NE(state.GetNextState(), CUiInterfaceState::NONE);
    EXPECT_DEATH(state.GoNext(), "ValidateState\\(newState\\)");
    EXPECT_DEATH(state.GoBack(), "ValidateState\\(newState\\)");
    EXPECT_DEATH(state.SetNextState(1), "fromState != toState");
    EXPECT_DEATH(CUiInterfaceState(7, 7), "ValidateState\\(newState\\)");
}
