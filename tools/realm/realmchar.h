// Step builders of the test realm's game server for the character messages
// (and the agent creation that makes a character): each gives one SEND step
// with the record the client's tables define.
#pragma once

#include "tools/realm/realmgame.h"

#include <cstdint>
#include <string>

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
