// Scheduled tournaments: the list the game server publishes (replaced in
// batches, shown at once when a batch ends), the player's registrations, the
// parties playing in each instance, and the HUD notice of the player's next
// tournament event. Kept in the mission context; everything runs on the
// thread of the client's event context.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

const unsigned MISSION_TOURN_NAME_CHARS = 32; // 31 and a terminator
const unsigned MISSION_TOURN_TAG_CHARS = 5;   // 4 and a terminator
const uint32_t MISSION_TOURN_INFO_NONE = 100298;

// Instance lists are asked for at most this often; after the longer time the
// request no longer names the list it has.
const uint32_t MISSION_TOURN_REQUEST_MS = 2000;
const uint32_t MISSION_TOURN_STALE_MS = 60001;

const uint32_t MISSION_MSG_TOURN_INSTANCE = 0x94;

// UI messages.
const uint32_t MISSION_UI_MSG_TOURN_REGISTRATIONS = 0x10000114; // none
const uint32_t MISSION_UI_MSG_TOURN_LIST = 0x1000015b;          // none
const uint32_t MISSION_UI_MSG_TOURN_MATCHES = 0x1000015c;       // {tournament id, instance}
const uint32_t MISSION_UI_MSG_TOURN_NOTICE = 0x1000013b;        // MissionCliTournNoticeRec

// One party's entry in an instance list.
struct MissionCliTournMatch
{
    uint32_t uiWord0 = 0;
    char16_t name[MISSION_TOURN_NAME_CHARS] = {};
    char16_t tag[MISSION_TOURN_TAG_CHARS] = {};
    int32_t opponent = -1;
    uint32_t uiBytes1[4] = {};
    uint32_t uiWords1[2] = {};
    uint32_t uiBytes2[4] = {};
    uint32_t uiWords2[2] = {};
    uint32_t uiValues[3] = {};
    uint32_t sequence = 0;
    uint32_t status = 0;
};

struct MissionCliTournInstance
{
    uint32_t time = 0;  // of the last match list or request (TimeGetMs)
    uint32_t value = 0; // the server's value, sent back with the next request
    std::vector<std::unique_ptr<MissionCliTournMatch>> matches;
};

// The fields of 0x170 and 0x173 in order, as the tournament keeps them
// (serverTime only gives clockOffset).
struct MissionCliTournFields
{
    uint32_t tournamentId;
    uint32_t type;
    uint32_t nameTextId;
    uint32_t infoTextId;
    uint32_t serverTime;
    uint32_t startTime;
    uint32_t endTime;
    uint32_t nextTime;
    uint32_t uiByte1, uiByte2;
    uint32_t param1;
    uint32_t format;
    uint32_t param2;
    uint32_t uiWord1;
    uint32_t instanceCount;
    uint32_t typeParam1, typeParam2;
    uint32_t uiWord5;
    uint32_t detailValue;
    uint32_t labelValue, labelKind; // the message's second byte, then its first
    uint32_t uiValue;
    uint32_t period;
};

struct MissionCliTournament : MissionCliTournFields
{
    uint32_t clockOffset = 0; // local seconds minus server seconds
    std::unordered_map<uint32_t, std::unique_ptr<MissionCliTournInstance>> instances;
};

struct MissionCliTournRegistration
{
    uint32_t tournamentId = 0;
    uint32_t instance = 0;
    uint32_t status = 0;
    char16_t name[MISSION_TOURN_NAME_CHARS] = {};
};

// A table of tournaments by id, in id order.
typedef std::map<uint32_t, std::unique_ptr<MissionCliTournament>> MissionCliTournTable;

struct MissionCliTournaments
{
    MissionCliTournTable tables[2];
    unsigned current = 0;   // the table the UI reads
    unsigned receiving = 0; // the table messages write
    bool noticeShown = false;
    std::vector<std::unique_ptr<MissionCliTournRegistration>> registrations;
    std::vector<std::unique_ptr<MissionCliTournMatch>> pendingMatches;

    bool IsBatching() const { return current != receiving; }
};

struct MissionCliTournNoticeRec
{
    const char16_t* text;
    uint32_t kind;
    uint32_t tournamentId;
    uint32_t remaining; // seconds
};

// The disconnect reset: both tables, the registrations and queued matches go.
void MissionCliTournReset();

// Queries of the shown list.
const MissionCliTournament* MissionCliGetTournament(uint32_t id);
// The first tournament with an id >= *index; *index moves past it (wide
// enough to move past the last id).
const MissionCliTournament* MissionCliNextTournament(uint64_t* index);
unsigned MissionCliGetTournamentCount();
uint32_t MissionCliGetRegisteredInstance(uint32_t tournamentId);
const MissionCliTournMatch* MissionCliGetTournamentMatch(uint32_t tournamentId, uint32_t instance,
                                                         unsigned index);
// The parties of an instance the windows show: none while the instance's
// value is 0.
unsigned MissionCliGetTournamentPartyCount(uint32_t tournamentId, uint32_t instance);
uint32_t MissionCliGetInstanceValue(uint32_t tournamentId, uint32_t instance);
// Asks for an instance's matches: 0 when sent (or when the tournament is not
// shown), or the milliseconds since the last ask when that was too recent.
uint32_t MissionCliTournamentRequestInstance(uint32_t tournamentId, uint32_t instance);
void MissionCliTournamentRefreshNotice();

// The messages (their handlers take the decoded fields). Unbalanced batch
// ends, and replace, remove and clear of an unknown id are dropped with a
// log line.
void MissionCliOnTournBatchBegin();
void MissionCliOnTournBatchEnd();
void MissionCliOnTournAdd(const MissionCliTournFields& fields);
void MissionCliOnTournReplace(const MissionCliTournFields& fields);
void MissionCliOnTournRemove(uint32_t id);
void MissionCliOnTournClear(uint32_t id);
void MissionCliOnTournRegAdd(uint32_t tournamentId, uint32_t instance, uint32_t status,
                             const char16_t* name);
void MissionCliOnTournRegRemove(uint32_t tournamentId, uint32_t instance);
void MissionCliOnTournRegChange(uint32_t tournamentId, uint32_t instance, uint32_t status,
                                const char16_t* name);
// Takes the match with its name and tag; the rest is filled by the caller.
void MissionCliOnTournMatch(MissionCliTournMatch match, const char16_t* name, const char16_t* tag);
void MissionCliOnTournMatches(uint32_t tournamentId, uint32_t instance, uint32_t value);
