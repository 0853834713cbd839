// The comm client: sends the lines the chat window does not handle itself
// (chat text, slash commands, commands the game view generates) to the game
// server as message 0x62, keeps the slash commands among the last 16 lines
// so that the game server can hand one on to the log-in server (0x105), and
// posts coded texts into the chat window. Its state is module static; it
// runs on the thread of the client's event context.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>

const uint32_t COMM_MSG_SEND_TEXT = 0x62;     // to the game server
const uint32_t COMM_MSG_FORWARD_LINE = 0x105; // from the game server
// Characters of 0x62's text field with its terminator.
const unsigned COMM_TEXT_CHARS = 138;
const unsigned COMM_SAVED_LINES = 16;
const int32_t COMM_TYPES = 15;

// UI message: a coded text for the chat window (CommCliCodedTextRec*).
const uint32_t COMM_UI_MSG_CODED_TEXT = 0x1000007e;

struct CommCliCodedTextRec
{
    int32_t commType;
    const char16_t* codedText; // the thread text buffer's
};

#pragma pack(push, 1)
struct CommMsgSendText
{
    uint32_t id;
    uint32_t targetAgentId; // 0 none
    char16_t text[COMM_TEXT_CHARS];
};
#pragma pack(pop)

// Sends a line (cut to 137 characters) with the target agent (0 none). The
// line takes the next of the 16 slots the game server counts; only a slash
// command is kept in it.
void CommCliSendText(const char16_t* text, uint32_t targetAgentId);
// 0x105: hands the kept slash command of the slot to the log-in server.
// A slot past 15, an empty one or one whose line was not a slash command
// sends nothing.
void CommCliHandleMessage(uint32_t slot);
// Frees the kept lines; the slot count goes on.
void CommCliClear();
// (CommCliReset, in commclireset.h: frees the lines and counts from 0.)

// Posts a coded text to the chat window (UI message 0x1000007e) with its
// player-id parameters (kinds 13 to 15) turned into the players' names. A
// text that is not a valid coded text, or a comm type out of range, is
// logged and dropped.
void CommCliShowCodedText(int32_t commType, const char16_t* codedText);
// The coded text shown for a server notice code; 0 for none.
uint32_t CommCliGetCodeTextId(uint32_t code);

// The comm messages on the client's game channel, once (a second call does
// nothing), and the other way round on a game server's channel.
void CommCliRegisterTables();
void CommCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch);
extern const MsgSendRow COMM_SEND_ROWS[1];
extern const MsgRecvRow COMM_RECV_ROWS[1];

// Tests and tools watch the module's UI messages here.
typedef void (*CommCliUiObserver)(uint32_t msgId, const void* data);
void CommCliSetUiObserver(CommCliUiObserver observer);
