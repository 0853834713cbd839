// The chat echo of the test realm's game server: once a script turns it on
// (the "echo-chat" step), every chat line the client sends (0x62) comes
// back as the chat of the world's player 1 on the line's channel, so the
// run command's chat box shows what was typed.
#pragma once

#include "tools/realm/realmgame.h"

#include <string>
#include <vector>

// The player the echoed lines come from.
const unsigned REALM_CHAT_ECHO_PLAYER = 1;

// The records (id word first) that answer a 0x62 record: the line's text as
// chat fragments (0x5c) and the chat of the player on the line's channel
// (0x60). A slash command, an empty line or a line without a designator
// gets none.
std::vector<std::string> RealmChatEchoRecords(const void* record, unsigned bytes);

RealmStep RealmStepEchoChat();

// Whether a 0x62 record's line reads "travel N" after its channel
// designator (N a map id of at most 16 bits, the hand-off's field), and N.
bool RealmChatTravelMap(const void* record, unsigned bytes, uint32_t* mapId);
