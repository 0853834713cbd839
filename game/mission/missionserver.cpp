// The current game server's address.
#include "game/mission/missionserver.h"

#include <cstring>

namespace {

ExeAddr s_serverAddress = {};

} // namespace

void MissionCliGetServerAddress(ExeAddr* address)
{
    *address = s_serverAddress;
}

void MissionCliSetServerAddress(const ExeAddr* address)
{
    // Null clears the address instead of being read through, so the getter then returns the same
    // zeros as before the first set.
    if (address)
        s_serverAddress = *address;
    else
        std::memset(&s_serverAddress, 0, sizeof(s_serverAddress));
}
