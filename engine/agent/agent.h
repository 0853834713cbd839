// The agent module's services to start-up and the network client: clearing
// the agents of both worlds and the game-server connection the agents send
// their movement on.
#pragma once

struct MsgConn;

// Removes every non-persistent agent of both worlds (advance: also the
// agents queued to appear).
void AgentClearAll(bool advance);
// The game server's connection, or null when there is none.
void AgentSetConnection(MsgConn* conn);
MsgConn* AgentGetConnection();
