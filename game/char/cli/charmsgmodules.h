// The message tables of the client-state modules that share the game channel
// with the character client: the cinematic, gadget, mission and party
// modules. Message ids are unique across every table of the game channel;
// each incoming row calls its handler in the module's own folder.
//
// A game server (the test realm's) registers the same tables the other way
// round with CharMsgModulesRegisterPeer.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>

const unsigned CINEMATIC_SEND_ROW_COUNT = 1; // 0x61
const unsigned CINEMATIC_RECV_ROW_COUNT = 8; // 0xfd to 0x104
const unsigned GADGET_RECV_ROW_COUNT = 15;   // 0x106 to 0x114 (no send table)
const unsigned MISSION_SEND_ROW_COUNT = 15;  // 0x86 to 0x94
const unsigned MISSION_RECV_ROW_COUNT = 68;  // 0x16d to 0x1b0
const unsigned PARTY_SEND_ROW_COUNT = 27;    // 0x96 to 0xb0
const unsigned PARTY_RECV_ROW_COUNT = 52;    // 0x1b1 to 0x1e4

extern const MsgSendRow CINEMATIC_SEND_ROWS[CINEMATIC_SEND_ROW_COUNT];
extern const MsgRecvRow CINEMATIC_RECV_ROWS[CINEMATIC_RECV_ROW_COUNT];
extern const MsgRecvRow GADGET_RECV_ROWS[GADGET_RECV_ROW_COUNT];
extern const MsgSendRow MISSION_SEND_ROWS[MISSION_SEND_ROW_COUNT];
extern const MsgRecvRow MISSION_RECV_ROWS[MISSION_RECV_ROW_COUNT];
extern const MsgSendRow PARTY_SEND_ROWS[PARTY_SEND_ROW_COUNT];
extern const MsgRecvRow PARTY_RECV_ROWS[PARTY_RECV_ROW_COUNT];

// One module's pair of tables.
struct CharMsgModuleTables
{
    const char* name;
    const MsgSendRow* sendRows;
    unsigned sendCount;
    const MsgRecvRow* recvRows;
    unsigned recvCount;
};
const unsigned CHAR_MSG_MODULE_COUNT = 4;
// Cinematic, gadget, mission, party.
extern const CharMsgModuleTables CHAR_MSG_MODULE_TABLES[CHAR_MSG_MODULE_COUNT];

// Adds the four modules' tables to the client's game channel (key 0, no
// owner); called where the game channel's base rows are registered.
void CharMsgModulesRegister();
// Adds them the other way round to (channel key, owner): the modules' send
// rows are received, each by dispatch, and their receive rows are sent (a
// game server).
void CharMsgModulesRegisterPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch);

// The handler of a message whose module does not act on it yet: logs the
// first arrival of each message id ("<module>: message 0x... dropped") and
// drops the message; returns 1, so the connection stays up.
int CharMsgModulesDrop(const char* module, const void* record);
