// What the mission client asks of the guild client around a game
// connection. The guild client receives no guild values yet: the largest
// is 0.
#pragma once

#include <cstdint>

// The largest guild value received (handed to every game-server connect).
uint32_t GuildCliGetMaxValue();
// A new connection: the player's guild is not known yet.
void GuildCliClearPlayerGuild();
// Before a reconnect.
void GuildCliRefresh();
// The disconnect reset.
void GuildCliResetForMap();
