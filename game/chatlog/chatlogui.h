// What the root frame asks of the chat log and the comm client: clearing
// and resetting the log, adding a line, holding new whispers while no game
// view shows them and handing them on once one does, and forgetting the
// chat texts saved for the next game.
#pragma once

#include "game/comm/commcli.h"

#include <cstdint>

void ChatLogClear();
void ChatLogReset();
void ChatLogAdd(uint32_t channel, const char16_t* codedText);
// The lines held since ChatLogQueueWhispers are delivered; later ones go
// through at once.
void ChatLogEnableWhispers();
void ChatLogQueueWhispers();
// The number of lines in the log, and of those held back.
unsigned ChatLogGetCount();
unsigned ChatLogGetHeldCount();
