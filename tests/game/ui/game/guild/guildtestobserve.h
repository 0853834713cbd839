// The guild window's tests while the player observes a game.
#pragma once

#include "game/const/constmission.h"
#include "game/mission/missioncli.h"

#include <cstdint>

// The first mission of a region type without halls (or, false, with them).
inline uint32_t GuildTestMission(bool noHall)
{
    for (uint32_t id = 0; id < MISSIONS; ++id)
        if ((ConstMissionGetClientData(id)->world == 1) == noHall)
            return id;
    return MISSIONS;
}

// Observes a game on a map without halls from a map with them, for as long
// as it lives.
class CGuildTestObserving
{
  public:
    CGuildTestObserving()
    {
        MissionCliContext* mission = MissionCliGetContext();
        mission->playerFlags |= PLAYER_FLAG_OBSERVER;
        mission->mapId = GuildTestMission(true);
        mission->playerMapId = GuildTestMission(false);
    }
    ~CGuildTestObserving()
    {
        MissionCliContext* mission = MissionCliGetContext();
        mission->playerFlags = m_flags;
        mission->mapId = m_mapId;
        mission->playerMapId = m_playerMapId;
    }
    // Back in the game, on the map that was observed.
    static void End() { MissionCliGetContext()->playerFlags &= ~PLAYER_FLAG_OBSERVER; }

    CGuildTestObserving(const CGuildTestObserving&) = delete;
    CGuildTestObserving& operator=(const CGuildTestObserving&) = delete;

  private:
    const uint32_t m_flags = MissionCliGetContext()->playerFlags;
    const uint32_t m_mapId = MissionCliGetContext()->mapId;
    const uint32_t m_playerMapId = MissionCliGetContext()->playerMapId;
};
