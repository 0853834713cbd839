// Shared fixture of the agent view's tests: the agent tests' worlds (a
// property context of their own, agents made through the server's
// messages, optionally a map of the map tool), the agent view module
// started over them, and the UI messages it broadcasts.
#pragma once

#include "game/agentview/agentview.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avmgr.h"
#include "tests/engine/agent/agenttest.h"

#include <cstring>
#include <vector>

struct AvTestMsg
{
    uint32_t id;
    std::vector<uint8_t> bytes;
    template <class T>
    T As() const
    {
        T value = {};
        std::memcpy(&value, bytes.data(), std::min(sizeof(T), bytes.size()));
        return value;
    }
    uint32_t Word(unsigned index) const
    {
        uint32_t word = 0;
        if ((index + 1) * 4 <= bytes.size())
            std::memcpy(&word, bytes.data() + index * 4, 4);
        return word;
    }
};

class AvTest : public AgentTest
{
  public:
    static std::vector<AvTestMsg> s_msgs;

  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the module (after the map, if any, is loaded).
    void Start();
    // Creates a standing agent the character client holds no record of.
    static void MakeAgent(uint32_t agent, float x, float y);
    // Creates a standing agent and its character view.
    static AvAgent* MakeChar(uint32_t agent, float x, float y, uint32_t relation = 3);
    // UI messages with the id so far (all when 0).
    static unsigned MsgCount(uint32_t id, uint32_t agent = 0);
    static void ClearMsgs() { s_msgs.clear(); }
    // The camera: eye and target.
    static void Camera(float ex, float ey, float ez, float tx, float ty, float tz);

    bool m_started = false;
};
