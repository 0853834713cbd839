// Shared fixture of the agent tests: a property context of its own (fresh
// agent worlds), optionally a map with path data written by the map tool's
// library and loaded through MapCreate, a notification recorder, and the
// server's agent messages handed to their handlers as the message layer does.
#pragma once

#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "tests/engine/map/maptest.h"
#include "tools/mapfile/mappath.h"

#include <vector>

// Kinds of test map.
enum AgentTestMap
{
    AGENT_TEST_NO_MAP,
    AGENT_TEST_OPEN,      // one walkable plane over the whole map
    AGENT_TEST_OBSTACLES, // the open plane with disc obstacles
    AGENT_TEST_BRIDGE,    // two rooms joined by a bridge on map index 1
};

struct PropContext;
class Agent;

class AgentTest : public MapTest
{
  public:
    // Recorded notifications.
    static std::vector<AgentNotify> s_notes;
    static unsigned s_created;

  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads a map of the kind (side: the map's width and height) and gives
    // its rectangle to the agent worlds.
    void LoadMap(AgentTestMap kind, float side = 6144,
                 const std::vector<MapFilePathObstacle>& obstacles = {});
    // The map's rectangle without a map.
    void SetRect(float x0, float y0, float x1, float y1);

    // Hands a decoded record to the handler of its id; the handler's answer.
    static int Send(const void* record);
    template <class T>
    static int Send(const T& record)
    {
        return Send(static_cast<const void*>(&record));
    }
    // Creates a standing agent (definition 1, colliding) through message 32.
    static AgentMsgCreate CreateRecord(uint32_t agent, float x, float y, float radius = 20,
                                       float maxSpeed = 200);
    static void Create(uint32_t agent, float x, float y, float radius = 20, float maxSpeed = 200);
    static void ServerTime(uint32_t elapsedMs);
    static void ServerSetTime(uint32_t ms);
    // Advances the predicted world by whole frames of frameMs.
    static void Frames(unsigned count, uint32_t frameMs);
    // Frames in which the server's clock and the predicted clock both
    // advance by ms (at most 250): the clock rate stays at 32/32.
    static void Steps(unsigned count, uint32_t ms);
    static void Step(uint32_t ms) { Steps(1, ms); }
    // The twins of an agent (null when there is none).
    static Agent* Predicted(uint32_t id);
    static Agent* Server(uint32_t id);

    static unsigned Count(uint32_t code, uint32_t agent = 0);
    static const AgentNotify* Last(uint32_t code);

  private:
    PropContext* m_context = nullptr;
    bool m_map = false;
};
