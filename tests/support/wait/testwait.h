// Waiting in tests for what another thread, process or peer does.
#pragma once

#include <chrono>
#include <thread>

// The longest a test waits for something that should happen at once. It only
// ends a hang: a run on a machine loaded many times past its cores is that
// many times slower, and must still pass.
inline constexpr std::chrono::seconds TEST_WAIT_GUARD{300};

// Polls done() until it holds; false once the guard has run out.
template <typename F>
bool TestWaitUntil(F done, std::chrono::milliseconds poll = std::chrono::milliseconds(5),
                   std::chrono::seconds guard = TEST_WAIT_GUARD)
{
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}
