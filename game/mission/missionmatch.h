// The match on a game map: its teams (one per party taking part, named by a
// team token and by the party id, with the account or guild each stands for)
// and the score lines the score window shows. Kept in the mission context;
// everything runs on the thread of the client's event context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Team flags.
const uint32_t TEAM_PARTY_FLAG_ACCOUNT = 0x1;
const uint32_t TEAM_PARTY_FLAG_GUILD = 0x2;
const uint32_t TEAM_PARTY_FLAG_EMBLEM = 0x4; // the guild data carries an emblem

// The territory of a team without one.
const uint32_t MISSION_TEAM_NO_TERRITORY = 7;

const unsigned MISSION_TEAM_NAME_CHARS = 20;  // 19 and a terminator
const unsigned MISSION_GUILD_NAME_CHARS = 32; // 31 and a terminator
const unsigned MISSION_GUILD_TAG_CHARS = 5;   // 4 and a terminator
const unsigned MISSION_EMBLEM_WORDS = 7;

// Score line flags.
const uint32_t SCORE_FLAG_TIMER = 0x2;
const uint32_t SCORE_FLAG_RUNNING = 0x8;

// UI messages of the score lines.
const uint32_t MISSION_UI_MSG_SCORE_SET = 0x100000af;    // MissionCliScoreRec
const uint32_t MISSION_UI_MSG_SCORE_REMOVE = 0x100000b0; // {score index}

struct MissionCliTeamAccount
{
    uint32_t rank = 0;
    uint32_t rating = 0;
    char16_t name[MISSION_TEAM_NAME_CHARS] = {};
};

struct MissionCliTeamGuild
{
    uint32_t rank = 0;
    uint32_t rating = 0;
    uint32_t emblem[MISSION_EMBLEM_WORDS] = {};
    char16_t name[MISSION_GUILD_NAME_CHARS] = {};
    char16_t tag[MISSION_GUILD_TAG_CHARS] = {};
};

struct MissionCliTeam
{
    uint32_t token = 0;
    uint32_t partyId = 0;
    uint32_t flags = 0;
    uint32_t colour = 0;
    uint32_t territory = MISSION_TEAM_NO_TERRITORY;
    char16_t name[MISSION_TEAM_NAME_CHARS] = {};
    std::unique_ptr<MissionCliTeamAccount> accountInfo;
    std::unique_ptr<MissionCliTeamGuild> guildInfo;
};

struct MissionCliTeams
{
    std::vector<std::unique_ptr<MissionCliTeam>> list; // arrival order
    std::unordered_map<uint32_t, MissionCliTeam*> m_tableByPartyId;
};

struct MissionCliScoreLine
{
    uint32_t flags = 0;
    uint32_t value = 0;
    std::u16string text1;
    uint32_t text1Colour = 0;
    std::u16string text2;
    uint32_t text2Colour = 0;
    uint32_t icon = 0;
    uint32_t iconColour = 0;
    uint32_t timer = 0;
};

// A score line as MISSION_UI_MSG_SCORE_SET carries it.
struct MissionCliScoreValues
{
    uint32_t flags;
    uint32_t value;
    const char16_t* text1;
    uint32_t text1Colour;
    const char16_t* text2;
    uint32_t text2Colour;
    uint32_t icon;
    uint32_t iconColour;
};
struct MissionCliScoreRec
{
    uint32_t index;
    const MissionCliScoreValues* values; // valid during the broadcast
};

typedef std::vector<std::unique_ptr<MissionCliScoreLine>> MissionCliScores;

// The disconnect reset: teams and score lines go.
void MissionCliMatchReset();

// The team of a party id, or null (any map kind).
const MissionCliTeam* MissionCliFindTeam(uint32_t partyId);
// The first team with a token, or null.
const MissionCliTeam* MissionCliFindTeamByToken(uint32_t teamToken);

// Team queries; all but MissionCliValidateTeam are asked only on a game map.
// The party id of the team with the token after skipping n others with the
// same token, or 0.
uint32_t MissionCliGetGameAgent(uint32_t teamToken, unsigned n);
unsigned MissionCliGetGameEntityCount();
void MissionCliCollectEntities(std::vector<uint32_t>* tokens);
// The team's coded display name (thread text buffer).
const char16_t* MissionCliGetPartyName(uint32_t partyId);
// The team's colour id, or 0 without a team.
uint32_t MissionCliGetGameEntityValue(uint32_t partyId);
// The rank and rating of the account or guild the team stands for; 0 without
// a team or before the server sent that record.
uint32_t MissionCliGetPartyInfo(uint32_t partyId);
uint32_t MissionCliGetPartyInfo2(uint32_t partyId);
// The team's guild emblem (seven words), or null.
const void* MissionCliGetGameEntityData(uint32_t partyId);
// The team's territory, or MISSION_TEAM_NO_TERRITORY.
uint32_t MissionCliGetPartyTerritory(uint32_t partyId);
// True when a team with the token exists.
bool MissionCliValidateTeam(uint32_t teamToken);

// What a timer shows: running, stamp is the millisecond time at which it
// stood at 0, stopped, its elapsed milliseconds; a countdown (non-zero
// length) shows the time left, never below 0.
uint32_t MissionCliTimerShown(bool running, uint32_t stamp, uint32_t countdown);

// The displayed milliseconds of a score line's timer (0 without one).
uint32_t MissionCliGetScoreTime(unsigned index);
const MissionCliScoreLine* MissionCliGetScoreLine(unsigned index);

// The messages (their handlers take the decoded fields). A second team for a
// party id, and account or guild data for a missing team or one of the
// other kind, are dropped with a log line.
void MissionCliOnTeamAdd(uint32_t partyId, uint32_t token, uint32_t flags, uint32_t colour,
                         uint32_t territory, const char16_t* name);
void MissionCliOnTeamAccount(uint32_t partyId, uint32_t rank, uint32_t rating,
                             const char16_t* name);
void MissionCliOnTeamGuild(uint32_t partyId, const uint32_t emblem[MISSION_EMBLEM_WORDS],
                           uint32_t rank, uint32_t rating, const char16_t* name,
                           const char16_t* tag);
void MissionCliOnScoreSet(unsigned index, const MissionCliScoreValues& values);
void MissionCliOnScoreRemove(unsigned index);
void MissionCliOnScoreStart(unsigned index);
void MissionCliOnScoreStop(unsigned index, uint32_t elapsed);
