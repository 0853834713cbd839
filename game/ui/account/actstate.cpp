// The page state of the paged account screens.
#include "game/ui/account/actstate.h"

#include "base/os/win32/exe/errassert.h"

// Tracks the current page of a paged screen through one next and one previous link per state.
// Links start as NONE; owners set the next links, and GoNext fills in the way back as it moves.
// States are asserted to be in range before they index the links, but a link's target may lie
// outside the range until someone tries to go there.
CUiInterfaceState::CUiInterfaceState(uint32_t count, uint32_t initialState) : m_state(initialState)
{
    m_links.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        m_links[i] = Link{NONE, NONE};
    ASSERT_MSG(ValidateState(initialState), "ValidateState(newState)");
}

bool CUiInterfaceState::ValidateState(uint32_t state) const
{
    return state < m_links.Count();
}

CUiInterfaceState::Link& CUiInterfaceState::At(uint32_t index)
{
    return m_links[index];
}

const CUiInterfaceState::Link& CUiInterfaceState::At(uint32_t index) const
{
    return m_links[index];
}

uint32_t CUiInterfaceState::GetNextState() const
{
    ASSERT_MSG(ValidateState(m_state), "ValidateState(fromState)");
    return At(m_state).next;
}

uint32_t CUiInterfaceState::GetPrevState() const
{
    ASSERT_MSG(ValidateState(m_state), "ValidateState(fromState)");
    return At(m_state).prev;
}

void CUiInterfaceState::SetState(uint32_t newState)
{
    ASSERT_MSG(ValidateState(newState), "ValidateState(newState)");
    m_state = newState;
}

void CUiInterfaceState::SetNextState(uint32_t toState)
{
    SetNextStateOf(m_state, toState);
}

void CUiInterfaceState::SetNextStateOf(uint32_t fromState, uint32_t toState)
{
    ASSERT_MSG(ValidateState(fromState), "ValidateState(fromState)");
    ASSERT_MSG(fromState != toState, "fromState != toState");
    At(fromState).next = toState;
}

void CUiInterfaceState::SetPrevStateOf(uint32_t fromState, uint32_t toState)
{
    ASSERT_MSG(ValidateState(fromState), "ValidateState(fromState)");
    ASSERT_MSG(fromState != toState, "fromState != toState");
    At(fromState).prev = toState;
}

// With 0 leading to 1 and 1 current, replacing by 2 makes 0 lead to 2 and 2 lead back to 0; the
// links of 1 stay. A previous state of NONE is simply copied. Passing the current state's own
// previous state trips the self-link assertion.
bool CUiInterfaceState::ReplaceState(uint32_t newState)
{
    if (newState == m_state)
        return false;
    ASSERT_MSG(ValidateState(m_state), "ValidateState(fromState)");
    const uint32_t prev = At(m_state).prev;
    if (ValidateState(prev))
        SetNextStateOf(prev, newState);
    SetPrevStateOf(newState, prev);
    SetState(newState);
    return true;
}

uint32_t CUiInterfaceState::GoNext()
{
    const uint32_t next = GetNextState();
    ASSERT_MSG(ValidateState(next), "ValidateState(newState)");
    // Must run before m_state changes, as it records the state being left.
    SetPrevStateOf(next, m_state);
    m_state = next;
    return next;
}

uint32_t CUiInterfaceState::GoBack()
{
    const uint32_t prev = GetPrevState();
    ASSERT_MSG(ValidateState(prev), "ValidateState(newState)");
    m_state = prev;
    return prev;
}
