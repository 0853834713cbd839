// The address of the game server the mission client is connected to or
// travelling to, for the screens that show it (loading screen, clock tip).
#pragma once

#include "base/os/win32/exe/exeaddr.h"

// The current game server's address; all zero (first byte 0) when unknown.
void MissionCliGetServerAddress(ExeAddr* address);
// Set by the hand-off to a game server; null forgets it.
void MissionCliSetServerAddress(const ExeAddr* address);
