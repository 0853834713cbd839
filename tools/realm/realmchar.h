// Step builders of the test realm's game server for the character messages
// (and the agent creation that makes a character): each gives one SEND step
// with the record the client's tables define.
#pragma once

#include "tools/realm/realmgame.h"

#include <cstdint>
#include <string>
#include <vector>

// 0x55: monster class index with its five words, profession, level and
// coded name (at most 7 characters).
RealmStep RealmStepCharMonsterClass(uint32_t index, const uint32_t words[5], uint32_t profession,
                                    uint32_t level, const std::u16string& name);
// 0x57: a player's name.
RealmStep RealmStepCharPlayerName(uint32_t player, const std::u16string& name);
// 0x58: a player's record.
RealmStep RealmStepCharPlayer(uint32_t player, uint32_t agent, uint32_t appearance,
                              uint32_t byteValue, uint32_t classFlags, const std::u16string& name);
// 0x5a: the local player.
RealmStep RealmStepCharLocalPlayer(uint32_t player);
// 0xf1: the local player's team token.
RealmStep RealmStepCharTeamToken(uint32_t token);
// 0xe8: all 15 stats.
RealmStep RealmStepCharStats(const uint32_t stats[15]);
// 0xed: a change of one stat.
RealmStep RealmStepCharStatDelta(uint32_t stat, int32_t delta);
// 0xef: an agent's status flags.
RealmStep RealmStepCharStatus(uint32_t agent, uint32_t flags);
// 0xb4: the character's preference block (at most 256 bytes).
RealmStep RealmStepCharPrefBlock(const std::string& bytes);
// 32: a character of the class standing at (x, y) on plane 0, facing east,
// of the team, at full speed 200.
RealmStep RealmStepCharCreate(uint32_t agent, uint32_t classId, float x, float y, uint32_t team,
                              uint32_t time);

// The played character's level and experience as the game server sends them
// when the character enters: its level (event 36, quietly: no level-up
// flash) and the stats twice, first at level 1 and then at the level with
// the experience, since the client announces only a stat that changes from
// a value other than 0 (the experience bar shows the announced one).
std::vector<RealmStep> RealmStepsCharLevel(uint32_t agent, uint32_t level, uint32_t experience);

// Every scenario's character enters at the level character select shows:
// the game server hands every record it sends to OnSent, which returns the
// level's steps (RealmStepsCharLevel) once the local player's character is
// created (an agent creation with the local player's class id, after 0x5a
// named the local player), and nothing before or after.
class CRealmPlayedLevel
{
  public:
    CRealmPlayedLevel(uint32_t level, uint32_t experience) : m_level(level), m_experience(experience)
    {
    }
    std::vector<RealmStep> OnSent(const std::string& record);

  private:
    uint32_t m_level;
    uint32_t m_experience;
    uint32_t m_localPlayer = 0;
    bool m_sent = false;
};
