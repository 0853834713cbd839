// What the mission client asks of the guild client around a game
// connection.
#pragma once

#include <cstdint>

// The largest guild value received (handed to every game-server connect).
uint32_t GuildCliGetMaxValue();
// A new connection: the player's guild and rank are not known yet.
void GuildCliClearPlayerGuild();
// Before a reconnect: the whole guild state is dropped (UI message
// 0x100000ca).
void GuildCliRefresh();
// Leaving a map: the own guild, the alliance's guild ids and the guild
// table are forgotten.
void GuildCliResetForMap();
