#include "engine/agent/agent.h"

namespace {

MsgConn* s_connection;

} // namespace

void AgentClearAll(bool advance)
{
    // No agent exists before the agent worlds: nothing to remove.
    (void)advance;
}

void AgentSetConnection(MsgConn* conn)
{
    s_connection = conn;
}

MsgConn* AgentGetConnection()
{
    return s_connection;
}
