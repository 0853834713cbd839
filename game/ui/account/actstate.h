// The page state of the paged account screens (and the store window): which
// page shows, which page "next" leads to and which page "back" returns to.
// One link record {next, previous} per state; history is one link per state,
// not a stack. States are 0 to count - 1; NONE stands for no state. A next
// state of count (or another number outside the states) enables an owner's
// "next" button without being reachable by GoNext: the page is ready.
// Every misuse (going where no valid state is, a self link) is a fatal
// assertion; owners enable their buttons by GetNextState / GetPrevState.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>
#include <initializer_list>

// The mask of the states: bit s for each state s (a page row's states).
constexpr uint32_t ActStateMask(std::initializer_list<uint32_t> states)
{
    uint32_t mask = 0;
    for (uint32_t state : states)
        mask |= 1u << state;
    return mask;
}

class CUiInterfaceState
{
  public:
    static constexpr uint32_t NONE = 0xffffffff;

    CUiInterfaceState(uint32_t count, uint32_t initialState);

    // True for 0 to count - 1 (NONE is no state).
    bool ValidateState(uint32_t state) const;
    uint32_t GetCount() const { return m_links.Count(); }
    uint32_t GetState() const { return m_state; }
    uint32_t GetNextState() const;
    uint32_t GetPrevState() const;

    // Makes newState current; no link changes.
    void SetState(uint32_t newState);
    void SetNextState(uint32_t toState);
    void SetNextStateOf(uint32_t fromState, uint32_t toState);
    void SetPrevStateOf(uint32_t fromState, uint32_t toState);
    // Puts newState in the current state's place in the chain: the previous
    // state's next link and newState's previous link meet. False, nothing
    // changed, when newState is already current.
    bool ReplaceState(uint32_t newState);
    // Moves to the next state and records the way back.
    uint32_t GoNext();
    // Moves to the previous state; the links stay.
    uint32_t GoBack();

  private:
    struct Link
    {
        uint32_t next;
        uint32_t prev;
    };
    Link& At(uint32_t index);
    const Link& At(uint32_t index) const;

    uint32_t m_state;
    TArray<Link> m_links;
};
