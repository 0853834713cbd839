// The agent messages over a real game connection: the test realm's game
// server writes them into the enciphered stream, the client's message layer
// decodes them by the agent tables and the handlers run on the client's
// event context; the game hand-off gives the agents its connection.
#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "tools/realm/realmgame.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

const unsigned AGENTNET_WAIT_MS = 20000;

// The wire form of a record by its definition: the 16-bit id, then every
// field (integers of their byte count, one or two 32-bit words).
std::string AgentnetWire(const void* record)
{
    uint32_t words[64];
    std::memcpy(words, record, 4);
    const MsgRecvRow* row = nullptr;
    for (const MsgRecvRow& r : AGENT_RECV_ROWS)
        if (r.cmds[0] == words[0])
            row = &r;
    EXPECT_TRUE(row);
    std::memcpy(words, record, MsgDefValidate(row->cmds, row->count, MSG_FIELD_LIMIT_LARGE));
    std::string wire(reinterpret_cast<const char*>(words), 2);
    unsigned w = 1;
    for (unsigned i = 1; i < row->count; ++i) {
        const uint32_t cmd = row->cmds[i];
        const unsigned type = MSG_FIELD_TYPE_GET(cmd);
        const unsigned bytes = type == MSG_FIELD_INT      ? MSG_FIELD_COUNT_GET(cmd)
                               : type == MSG_FIELD_DWORD2 ? 8
                                                          : 4;
        for (unsigned b = 0; b < bytes; ++b)
            wire.push_back(char(words[w + b / 4] >> (8 * (b % 4))));
        w += bytes > 4 ? 2 : 1;
    }
    return wire;
}

template <class T>
RealmStep AgentnetStep(const T& record)
{
    return RealmStepRaw(AgentnetWire(&record));
}

unsigned s_agentnetNotes;

void AgentnetNotify(const AgentNotify*)
{
    ++s_agentnetNotes;
}

void AgentnetFactory(uint32_t, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = AgentnetNotify;
}

void AgentnetOnStart(const EventHdr*, const void*) {}

class AgentNetTest : public testing::Test
{
  protected:
    // The game channel's tables for the suite, taken out after it so that a
    // later suite in the binary can register them again.
    static void SetUpTestSuite() { GcGameChannelRegister(); }
    static void TearDownTestSuite() { GcGameChannelUnregister(); }
    void SetUp() override
    {
        m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, AgentnetOnStart, 0, nullptr,
                                     nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        GcSrvInit();
        GcGameSetAgentConnectionProc(AgentSetConnection);
        AgentRegisterDef(1, AgentnetFactory);
        AgentSetWorldRect(-4000, -4000, 4000, 4000);
        s_agentnetNotes = 0;
    }

    void TearDown() override
    {
        AgentClearAll(true);
        GcGameLeave();
        GcConnCloseKind(GC_CONN_KIND_GAME);
        StepUntil([] { return !GcApiGetGameConnection() && !GcGameIsConnectPending(); });
        GcConnShutdown();
        GcSrvShutdown();
        GcConnWaitIdle();
        GcGameSetAgentConnectionProc(nullptr);
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
    }

    bool StepUntil(const std::function<bool()>& done)
    {
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(AGENTNET_WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_context, ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void Connect(unsigned port)
    {
        GcConnInit(port);
        ExeAddr address;
        ExeAddrSet(&address, 0x7F000001, port);
        uint8_t handOff[GC_GAME_CONNECT_BYTES] = {};
        GcGameConnect(0x99, &address, sizeof(handOff), handOff);
    }

    EventContext* m_context = nullptr;
};

} // namespace

TEST_F(AgentNetTest, ServerMessagesDriveTheAgentsOverTheConnection)
{
    AgentMsgCreate create = {};
    create.id = AGENT_MSG_CREATE;
    create.agent = 5;
    create.creationKey = 0x12345678;
    create.agentDef = 1;
    create.flags = AGENT_FLAG_COLLIDE;
    create.x = -100;
    create.y = 250.5f;
    create.plane = 0;
    create.dx = 1;
    create.facing = 1;
    create.maxSpeed = 300;
    create.moveSpeed = 0.5f;
    create.boundingRadiusBits = std::bit_cast<uint32_t>(20.0f);
    create.teamToken = 0x616E696D;
    create.teamRadiusBits = std::bit_cast<uint32_t>(12.5f);
    create.targetX = create.targetY = create.segmentX = create.segmentY = INFINITY;
    AgentMsgCreate bad = create;
    bad.agent = 0;

    RealmGameOptions options;
    options.script = {AgentnetStep(bad), AgentnetStep(create),
                      AgentnetStep(AgentMsgRotate{AGENT_MSG_ROTATE, 5, 0, 0}), // rate 0: dropped
                      AgentnetStep(AgentMsgMove{AGENT_MSG_MOVE, 5, 50, 250.5f, 0, 0, 0}),
                      AgentnetStep(AgentMsgTime{AGENT_MSG_TIME, 1000})};
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    Connect(server.Port());
    ASSERT_TRUE(StepUntil([] { return AgentGetConnection() != nullptr; }));
    EXPECT_EQ(AgentGetConnection(), GcApiGetGameConnection());
    ASSERT_TRUE(StepUntil([] { return AgentGetTime() == 1000; }));
    ASSERT_TRUE(AgentIsValid(5));
    EXPECT_EQ(s_agentnetNotes, 1u); // the creation
    EXPECT_EQ(AgentGetTeamToken(5), 0x616E696Du);
    // 150 units at 150 units per second.
    unsigned def;
    void* owner;
    ASSERT_TRUE(AgentGetUserData(5, &def, &owner));
    EXPECT_EQ(def, 1u);
    // The predicted twin follows on the predicted clock.
    AgentAdvanceTime(1000);
    const AgentPoint p = AgentGetPoint(5);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 250.5f);
    // The connection stayed up through the bad messages.
    EXPECT_TRUE(GcApiGetGameConnection());
    GcGameLeave();
    ASSERT_TRUE(StepUntil([] { return !GcApiGetGameConnection(); }));
    EXPECT_EQ(AgentGetConnection(), nullptr);
}
