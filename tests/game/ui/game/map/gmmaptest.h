// Shared pieces of the map windows' tests: mission rows replaced for a
// test and put back after it, and the character client's world-map
// records played from script lines.
#pragma once

#include "game/const/constint.h"
#include "game/const/constmission.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/char/cli/charclichallengeint.h"
#include "game/mission/missioncli.h"
#include "tests/game/char/charcliplay.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// Mission rows changed by a test, restored in its destructor.
class CMapTestRows
{
  public:
    ~CMapTestRows()
    {
        for (const auto& [mission, row] : m_saved)
            ConstMissionLoadRows(mission, 1, &row);
    }
    ConstMissionClientData& Row(uint32_t mission)
    {
        if (!m_saved.count(mission))
            m_saved[mission] = *ConstMissionGetClientData(mission);
        m_rows[mission] = *ConstMissionGetClientData(mission);
        return m_rows[mission];
    }
    // A plain location of a world: a point, no flags, general type.
    ConstMissionClientData& Location(uint32_t mission, uint32_t world, uint32_t x, uint32_t y)
    {
        ConstMissionClientData& row = Row(mission);
        row = ConstMissionClientData{};
        row.world = world;
        row.mapType = 1;
        row.successor = MISSIONS;
        row.position[0] = x;
        row.position[1] = y;
        return row;
    }
    void Apply()
    {
        for (const auto& [mission, row] : m_rows)
            ConstMissionLoadRows(mission, 1, &row);
    }

  private:
    std::map<uint32_t, ConstMissionClientData> m_saved;
    std::map<uint32_t, ConstMissionClientData> m_rows;
};

// Forgets the world-map records, the quest log and the mission state.
inline void MapTestResetClients()
{
    CharCliExploreReset();
    CharCliChallengeReset();
    *MissionCliGetContext() = MissionCliContext();
}

// An explored map of width x height blocks with the 3 x 3 blocks around
// each point marked.
inline void MapTestExplore(uint32_t width, uint32_t height,
                           const std::vector<std::pair<uint32_t, uint32_t>>& points)
{
    std::string script = "send 0x8a 0 " + std::to_string(width) + " " + std::to_string(height) + "\n";
    for (const auto& [x, y] : points)
        script += "send 0x8b " + std::to_string(x) + " " + std::to_string(y) + "\n";
    CharCliPlay(script);
}
