/*
 * Drives the agent module the way a server and a frame loop would, against agent worlds that start
 * fresh for each test. SetUp makes a private property context current and registers definitions 1
 * to 3; their factory points agents at a callback that appends to the static s_notes, which Count
 * and Last then read. Create, ServerTime and ServerSetTime build a record and give it to Send,
 * which picks the handler by the record's id. Frames moves the frame clock alone, while Steps
 * sends the server's time before each frame.
 */
#include "tests/engine/agent/agenttest.h"

#include "base/rtl/rtlprop.h"
#include "engine/agent/agentint.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"

#include <bit>
#include <cmath>
#include <cstring>

std::vector<AgentNotify> AgentTest::s_notes;
unsigned AgentTest::s_created;

namespace {

const uint32_t AGENTTEST_MAP_ID = 0x24690;

void AgenttestNotify(const AgentNotify* notify)
{
    AgentTest::s_notes.push_back(*notify);
}

// The owner is a made-up address, the agent id times 16, so a test can work out what to expect:
// agent 4 has owner 64.
void AgenttestFactory(uint32_t agentId, uint32_t, uint32_t serverData, AgentFactoryResult* result)
{
    EXPECT_EQ(serverData, 0u);
    ++AgentTest::s_created;
    result->notifyFunc = AgenttestNotify;
    result->owner = reinterpret_cast<void*>(uintptr_t(agentId) * 16);
}

} // namespace

void AgentTest::SetUp()
{
    MapTest::SetUp();
    // Only the agent slot is filled, when the agent module first asks.
    m_context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_SLOTS);
    // This must come before the agent calls below, because the agent state they touch lives in the
    // current context.
    PropContextSet(m_context);
    s_notes.clear();
    s_created = 0;
    for (unsigned def = 1; def <= 3; ++def)
        AgentRegisterDef(def, AgenttestFactory);
    AgentSetIdLimit(AGENT_ID_LIMIT_DEFAULT);
}

void AgentTest::TearDown()
{
    // Agents go first, then the map, then the context: clearing needs the context current.
    AgentClearAll(true);
    if (m_map)
        MapDestroy();
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    MapTest::TearDown();
}

void AgentTest::LoadMap(AgentTestMap kind, float side,
                        const std::vector<MapFilePathObstacle>& obstacles)
{
    const float h = side / 2;
    MapFilePathDesc d;
    d.rect[0] = d.rect[1] = -h;
    d.rect[2] = d.rect[3] = h;
    if (kind == AGENT_TEST_BRIDGE) {
        // Room A (-2000..-1000) and room B (1000..2000) on the ground, a
        // bridge (-1000..1000, -100..100) on map index 1 between them.
        d.maps.resize(2);
        // The coordinates are fixed, so side must be at least 4000 to hold them. Portals come in
        // pairs across the two maps, with the same fourth value and opposite flags.
        d.maps[0].rects = {{-2000, -500, -1000, 500}, {1000, -500, 2000, 500}};
        d.maps[0].portals = {{{0}, true, 1, 1, 0}, {{1}, false, 1, 2, 0}};
        d.maps[1].rects = {{-1000, -100, 1000, 100}};
        d.maps[1].portals = {{{0}, false, 0, 1, 0}, {{0}, true, 0, 2, 0}};
        d.maps[1].prop = 3;
        d.starts = {-1500, 0};
    } else {
        d.maps.resize(1);
        d.maps[0].rects = {{-h, -h, h, h}};
        d.starts = {0, 0};
        if (kind == AGENT_TEST_OBSTACLES)
            d.obstacles = obstacles;
    }
    CMapFile file = MapFileSample(MAP_STAGE_BLOAT, side, side, 3, Name(AGENTTEST_MAP_ID));
    file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFilePathPayload(d));
    Put(AGENTTEST_MAP_ID, 1, file.Serialize());
    // A failure returns from here with m_map still false, so TearDown destroys no map.
    ASSERT_TRUE(MapCreate(Name(AGENTTEST_MAP_ID).c_str(), 0, nullptr, nullptr));
    m_map = true;
    float rect[4];
    MapGetRect(rect);
    AgentSetWorldRect(rect[0], rect[1], rect[2], rect[3]);
}

void AgentTest::SetRect(float x0, float y0, float x1, float y1)
{
    AgentSetWorldRect(x0, y0, x1, y1);
}

int AgentTest::Send(const void* record)
{
    uint32_t id;
    // The id is the first four bytes of a record, so it can be read before the type is known.
    std::memcpy(&id, record, 4);
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == id)
            return row.dispatch(record, nullptr);
    ADD_FAILURE() << "no agent message " << id;
    return 0;
}

AgentMsgCreate AgentTest::CreateRecord(uint32_t agent, float x, float y, float radius,
                                       float maxSpeed)
{
    AgentMsgCreate m = {};
    m.id = AGENT_MSG_CREATE;
    m.agent = agent;
    m.creationKey = agent * 100;
    m.agentDef = 1;
    m.flags = AGENT_FLAG_COLLIDE;
    m.x = x;
    m.y = y;
    m.dx = 1;
    m.facing = 1;
    m.maxSpeed = maxSpeed;
    m.moveSpeed = 1;
    // The field carries the float's bit pattern: a radius of 20 is stored as 0x41A00000, not as
    // the integer 20.
    m.boundingRadiusBits = std::bit_cast<uint32_t>(radius);
    m.teamRadiusBits = std::bit_cast<uint32_t>(radius);
    m.pointTime = AgentGetTime();
    // Infinite coordinates stand for no target, which leaves the agent standing.
    m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
    return m;
}

void AgentTest::Create(uint32_t agent, float x, float y, float radius, float maxSpeed)
{
    EXPECT_EQ(Send(CreateRecord(agent, x, y, radius, maxSpeed)), 1);
    EXPECT_TRUE(AgentIsValid(agent));
}

void AgentTest::ServerTime(uint32_t elapsedMs)
{
    EXPECT_EQ(Send(AgentMsgTime{AGENT_MSG_TIME, elapsedMs}), 1);
}

void AgentTest::ServerSetTime(uint32_t ms)
{
    EXPECT_EQ(Send(AgentMsgTime{AGENT_MSG_SET_TIME, ms}), 1);
}

void AgentTest::Frames(unsigned count, uint32_t frameMs)
{
    for (unsigned i = 0; i < count; ++i)
        AgentAdvanceTime(frameMs);
}

void AgentTest::Steps(unsigned count, uint32_t ms)
{
    for (unsigned i = 0; i < count; ++i) {
        ServerTime(ms);
        AgentAdvanceTime(ms);
    }
}

Agent* AgentTest::Predicted(uint32_t id)
{
    return AgentFind(AgentContextGet(), WORLD_ASYNC, id);
}

Agent* AgentTest::Server(uint32_t id)
{
    return AgentFind(AgentContextGet(), WORLD_SYNC, id);
}

unsigned AgentTest::Count(uint32_t code, uint32_t agent)
{
    unsigned n = 0;
    // Agent 0 matches notifications for any agent.
    for (const AgentNotify& note : s_notes)
        n += note.code == code && (!agent || note.targetAgent == agent);
    return n;
}

const AgentNotify* AgentTest::Last(uint32_t code)
{
    // The test comes before the decrement, so index 0 is still visited and the unsigned index ends
    // the loop safely. The returned pointer lasts until s_notes next grows or is cleared.
    for (size_t i = s_notes.size(); i-- > 0;)
        if (s_notes[i].code == code)
            return &s_notes[i];
    return nullptr;
}
