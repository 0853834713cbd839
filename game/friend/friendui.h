// What the screens ask of the friend client: its start and stop with the
// game frame, and the player's own status that the friends see.
#pragma once

#include <cstdint>

void FriendCliStart();
void FriendCliStop();
// 0 offline, 1 online, 2 busy, 3 away; the play request's 4 is sent as 1.
void FriendSetPlayerStatus(uint32_t status);
uint32_t FriendGetPlayerStatus();
