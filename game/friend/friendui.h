// What the screens ask of the friend client: its start and stop with the
// game frame (the friend table's FriendInit and FriendShutdown), and the
// player's own status that the friends see.
#pragma once

#include <cstdint>

void FriendCliStart();
void FriendCliStop();
// 0 offline, 1 online, 2 busy, 3 away, reported to the log-in server while
// its connection is up; a value past 3 is logged and sent as online. Not
// known (4) until set, and again after the table is cleared.
void FriendSetPlayerStatus(uint32_t status);
uint32_t FriendGetPlayerStatus();
