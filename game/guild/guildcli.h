// The guild client: the client's copy of what the game server says about
// guilds. The player's own guild and rank, every guild the client has heard
// of (by guild id and by its 16-byte key), the own guild's alliance, message
// of the day, members and event history, the invitations the player holds
// and the list of locations held by guilds. Its state lives in a context
// record in slot 15 of the thread's property context; the server's guild
// messages change it and broadcast UI messages, the windows read it through
// the queries below and send their requests through the request functions.
// Everything runs on the thread of the client's event context.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct MsgConn;

const uint32_t GUILD_RANKS = 6;
const uint32_t GUILD_RANK_OFFICER = 3; // ranks 3 to 5 are officers
const uint32_t GUILD_RANK_LEADER = 5;
// From this status on a guild shows its cape; from GUILD_STATUS_HALL on its
// guild hall counts.
const uint32_t GUILD_STATUS_CAPE = 20;
const uint32_t GUILD_STATUS_HALL = 40;
const uint32_t GUILD_FACTION_NONE = 4;
const uint32_t GUILD_TERRITORY_UNKNOWN = 7;
const uint32_t GUILD_HALL_MAP_NONE = 877; // the mission count: no mission
const uint32_t GUILD_INVITE_KINDS = 3;
const uint32_t GUILD_LOCATION_SIDES = 2;
const uint32_t GUILD_ALLIANCE_ROLE_HEAD = 3;

// Text fields, in characters with the terminator.
const unsigned GUILD_NAME_CHARS = 32;
const unsigned GUILD_TAG_CHARS = 5;
const unsigned GUILD_PLAYER_NAME_CHARS = 20;
const unsigned GUILD_NOTE_CHARS = 64;
const unsigned GUILD_EVENT_TEXT_CHARS = 64;
const unsigned GUILD_MOTD_CHARS = 256;
const unsigned GUILD_KEY_BYTES = 16;

// The caps on what the server can make the client keep.
const unsigned GUILD_EVENTS_MAX = 1024;
const unsigned GUILD_LOCATIONS_MAX = 1024;
const unsigned GUILD_INVITES_MAX = 256;
const unsigned GUILD_MEMBERS_MAX = 4096;
const unsigned GUILD_ALLIANCE_MAX = 256;
const unsigned GUILD_IDS_MAX = 0x10000; // guild ids are 16-bit on the wire

// Guild record flags.
const uint32_t GUILD_FLAG_ALLIED = 0x1; // in the player's alliance
const uint32_t GUILD_FLAG_FULL = 0x2;   // a full update was received
const uint32_t GUILD_FLAG_HALL = 0x4;   // has a guild hall
const uint32_t GUILD_FLAG_FLAGGED = 0x8;

// Results of 0x100000DD that the client makes itself.
const uint32_t GUILD_RESULT_RANK_TOO_LOW = 25;
const uint32_t GUILD_RESULT_NO_INVITE = 17;

// UI messages.
const uint32_t GUILD_UI_MSG_ALLIANCE_ENTRY = 0x100000c6;   // GuildCliAllianceEntry**
const uint32_t GUILD_UI_MSG_ALLIANCE_REMOVED = 0x100000c7; // uint32_t* guild id
const uint32_t GUILD_UI_MSG_ALLIANCE_EMPTIED = 0x100000c8; // none
const uint32_t GUILD_UI_MSG_OWN_GUILD = 0x100000c9;        // GuildCliOwnGuildRec*
const uint32_t GUILD_UI_MSG_OWN_GUILD_CLEARED = 0x100000ca; // none
const uint32_t GUILD_UI_MSG_LOCATIONS = 0x100000cb;        // none
const uint32_t GUILD_UI_MSG_LOADED = 0x100000cc;           // none
const uint32_t GUILD_UI_MSG_RANK = 0x100000cd;             // uint32_t*
const uint32_t GUILD_UI_MSG_GUILD_FULL = 0x100000ce;       // GuildCliGuildRec*
const uint32_t GUILD_UI_MSG_GUILD_SHORT = 0x100000cf;      // GuildCliGuildRec*
const uint32_t GUILD_UI_MSG_VALUE124 = 0x100000d0;         // uint32_t*
const uint32_t GUILD_UI_MSG_EVENT = 0x100000d1;            // GuildCliEvent*
const uint32_t GUILD_UI_MSG_FACTION = 0x100000d2;          // GuildCliFactionRec*
const uint32_t GUILD_UI_MSG_INVITE_ADDED = 0x100000d3;     // GuildCliInvitation**
const uint32_t GUILD_UI_MSG_INVITE_REMOVED = 0x100000d4;   // uint32_t* index
const uint32_t GUILD_UI_MSG_STATUS = 0x100000d5;           // GuildCliStatusRec*
const uint32_t GUILD_UI_MSG_MEMBER_ADDED = 0x100000d6;     // GuildCliMember*
const uint32_t GUILD_UI_MSG_MEMBER_REMOVED = 0x100000d7;   // uint32_t* index
const uint32_t GUILD_UI_MSG_MEMBER_CHANGED = 0x100000d8;   // GuildCliMemberChangeRec*
const uint32_t GUILD_UI_MSG_HALL_MAP = 0x100000d9;         // uint32_t*
const uint32_t GUILD_UI_MSG_MOTD = 0x100000da;             // GuildCliMotdRec*
const uint32_t GUILD_UI_MSG_VALUE40 = 0x100000db;          // uint32_t*
const uint32_t GUILD_UI_MSG_VALUE112 = 0x100000dc;         // uint32_t*
const uint32_t GUILD_UI_MSG_RESULT = 0x100000dd;           // GuildCliResultRec*
const uint32_t GUILD_UI_MSG_DE = 0x100000de;               // none: the own guild changed (0x133)

// The coded text that shows the message of the day in chat.
const uint32_t GUILD_MOTD_TEXT_ID = 532;
const int32_t GUILD_MOTD_COMM_TYPE = 10;

// A guild's cape: the tabard that composites and vendor windows draw.
struct GuildCliCape
{
    uint32_t baseColour = 0; // packed guild colours
    uint32_t secondColour = 0;
    uint32_t emblemColour = 0;
    uint32_t pattern = 0;
    uint32_t layerImage = 0;
    uint32_t emblem = 0;
    uint32_t trim = 0; // 0 none, 1 to 13
};

// 16 bytes naming a guild, an alliance entry or an invitation independently
// of the guild id the server assigns.
struct GuildCliKey
{
    uint8_t bytes[GUILD_KEY_BYTES] = {};
    bool operator==(const GuildCliKey&) const = default;
};
struct GuildCliKeyHash
{
    size_t operator()(const GuildCliKey& key) const;
};

struct GuildCliGuild
{
    GuildCliKey key;
    uint32_t id = 0;
    uint32_t m_value40 = 0;
    uint32_t status = 0;
    std::u16string name; // at most GUILD_NAME_CHARS - 1
    uint32_t m_value112 = 0;
    uint32_t faction = GUILD_FACTION_NONE; // 0 to 3, 4 none
    uint32_t factionPoints = 0;
    uint32_t m_value124 = 0;
    std::u16string tag; // at most GUILD_TAG_CHARS - 1; empty: none
    uint32_t flags = 0;       // GUILD_FLAG_*
    uint32_t memberFlags = 0; // what the agent labels read of the guild
    GuildCliCape cape;
    uint32_t territory = GUILD_TERRITORY_UNKNOWN;
};

struct GuildCliInvitation
{
    char16_t guildName[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    char16_t inviter[GUILD_NAME_CHARS];
    uint32_t valueA;
    uint32_t valueB;
    uint32_t received; // TimeGetMs when it arrived
    uint32_t index;
    uint32_t kind; // 0 to 2
    GuildCliKey key;
};

// A member of the own guild (the data block the windows receive).
struct GuildCliMember
{
    char16_t name[GUILD_PLAYER_NAME_CHARS]; // the character name
    char16_t secondName[GUILD_PLAYER_NAME_CHARS]; // shown and sorted by
    char16_t thirdName[GUILD_PLAYER_NAME_CHARS];
    char16_t note[GUILD_NOTE_CHARS];
    uint32_t minutesOffline;
    uint32_t received; // TimeGetMs when the minutes were last set
    uint32_t valueB;
    uint32_t rank;
    uint32_t online;
    uint32_t index;
};

// Parts of a member update staged by 0x128, 0x12a, 0x12b and 0x12c until
// 0x129 names the member.
const uint32_t GUILD_UPDATE_SECOND_NAME = 0x1;
const uint32_t GUILD_UPDATE_NOTE = 0x2;
const uint32_t GUILD_UPDATE_MINUTES = 0x4; // minutes offline and online
const uint32_t GUILD_UPDATE_RANK = 0x8;
struct GuildCliMemberUpdate
{
    uint32_t flags = 0;
    char16_t secondName[GUILD_PLAYER_NAME_CHARS] = {};
    char16_t note[GUILD_NOTE_CHARS] = {};
    uint32_t minutes = 0;
    uint32_t rank = 0;
    uint32_t online = 0;
};

struct GuildCliEvent
{
    uint32_t value;
    char16_t text[GUILD_EVENT_TEXT_CHARS];
    uint32_t index; // its position in the history, from 0
};

struct GuildCliAllianceEntry
{
    uint32_t guildId = 0; // 0 until the guild's record is known
    uint32_t value = 0;
    uint32_t role = 0; // the own entry's is 3
    GuildCliKey key;
};

struct GuildCliLocation
{
    uint32_t valueA;
    uint32_t side; // 0 or 1
    uint32_t valueB;
    char16_t name[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    GuildCliCape cape;
    uint32_t mapId; // the sort key
};

// A table whose index 0 is never used: a new record takes the most recently
// freed index, or the next one at the end.
template <class T>
struct GuildCliSparseTable
{
    std::vector<std::unique_ptr<T>> slots = std::vector<std::unique_ptr<T>>(1);
    std::vector<uint32_t> freed;
};

struct GuildCliContext
{
    // Alliance: the own entry (none while the player has no guild) and the
    // allied entries, those of role 3 at the front.
    std::unique_ptr<GuildCliAllianceEntry> allianceOwn;
    std::list<GuildCliAllianceEntry> alliance;

    char16_t playerName[GUILD_PLAYER_NAME_CHARS] = {};
    uint32_t loaded = 0;
    uint32_t playerGuildId = 0;
    GuildCliKey playerKey;
    uint32_t hallMapId = GUILD_HALL_MAP_NONE;
    char16_t motd[GUILD_MOTD_CHARS] = {};
    char16_t motdAuthor[GUILD_PLAYER_NAME_CHARS] = {};
    uint32_t playerRank = 0;
    uint32_t m_maxValue = 0;

    // Location owner list.
    std::vector<GuildCliLocation> locations;
    uint32_t locationSideCounts[GUILD_LOCATION_SIDES] = {};
    uint32_t locationListValue = 0;
    uint32_t locationListWord = 0;
    bool locationsComplete = true;

    std::vector<GuildCliEvent> events; // in arrival order, by index

    // Guild table: by guild id, and ids by key.
    std::map<uint32_t, GuildCliGuild> guilds;
    std::unordered_map<GuildCliKey, uint32_t, GuildCliKeyHash> guildKeys;
    uint32_t flaggedGuildId = 0;

    GuildCliSparseTable<GuildCliInvitation> invites;
    uint32_t inviteCounts[GUILD_INVITE_KINDS] = {};

    GuildCliSparseTable<GuildCliMember> members;
    std::unordered_map<std::u16string, uint32_t> memberNames; // index by name
    uint32_t memberCount = 0;
    uint32_t rankCounts[GUILD_RANKS] = {};
    std::unique_ptr<GuildCliMemberUpdate> memberUpdate;
};

// UI message records.
struct GuildCliOwnGuildRec
{
    const char16_t* name;
    const char16_t* tag;
    GuildCliCape cape;
};
struct GuildCliGuildRec
{
    uint32_t guildId;
    const GuildCliGuild* guild;
};
struct GuildCliFactionRec
{
    uint32_t faction;
    uint32_t points;
};
struct GuildCliStatusRec
{
    uint32_t guildId;
    uint32_t status;
};
struct GuildCliMemberChangeRec
{
    const GuildCliMember* member;
    uint32_t previousReceived;
    uint32_t previousOnline;
};
struct GuildCliMotdRec
{
    const char16_t* message;
    const char16_t* author; // empty when there is no message
};
struct GuildCliResultRec
{
    uint32_t cookie;
    uint32_t code;
};

// The current thread's context, created on first use.
GuildCliContext* GuildCliGetContext();

// ---------------------------------------------------------------------------
// Guild records and the player's guild. A query by guild id takes 0 for the
// player's own guild; a guild the client does not know gives the stated
// default.

uint32_t GuildCliGetPlayerGuildId();
uint32_t GuildCliGetPlayerRank();
// The character name stored with the guild data, or null when empty.
const char16_t* GuildCliGetPlayerName();
// The own membership key, which the travel windows send.
const GuildCliKey* GuildCliGetHallTravelData();
uint32_t GuildCliIsLoaded();
// Null for an unknown guild.
const char16_t* GuildCliGetName(uint32_t guildId);
// The guild's tag, or null.
const char16_t* GuildCliGetTag(uint32_t guildId);
uint32_t GuildCliGetStatus(uint32_t guildId);
// The cape when the guild's status is at least GUILD_STATUS_CAPE, else null.
const GuildCliCape* GuildCliGetCape(uint32_t guildId);
uint32_t GuildCliHasHall(uint32_t guildId);
uint32_t GuildCliIsAllied(uint32_t guildId);
// Bit 0 of the guild's flags (the agent labels' name for GuildCliIsAllied).
bool GuildCliIsFlagged(uint32_t guildId);
// 0 for an unknown guild.
uint32_t GuildCliGetMemberFlags(uint32_t guildId);
// GUILD_FACTION_NONE and 0 points for an unknown guild.
void GuildCliGetFaction(uint32_t guildId, uint32_t* faction, uint32_t* points);
uint32_t GuildCliGetValue40(uint32_t guildId);
uint32_t GuildCliGetValue112(uint32_t guildId);
uint32_t GuildCliGetValue124(uint32_t guildId);
// GUILD_TERRITORY_UNKNOWN for an unknown guild.
uint32_t GuildCliGetTerritory(uint32_t guildId);
uint32_t GuildCliGetFlaggedGuildId();
// The hall's map when the own guild's status is at least GUILD_STATUS_HALL,
// else GUILD_HALL_MAP_NONE.
uint32_t GuildCliGetHallMapId();
// The guild whose hall the map is, as far as the guild messages tell: the
// own guild when the map is its hall (GuildCliGetHallMapId), else 0 (no
// guild, or one the client has not been told of).
uint32_t GuildCliGetHallGuildId(uint32_t mapId);
// Empty strings when there is no message.
const char16_t* GuildCliGetMotd();
const char16_t* GuildCliGetMotdAuthor();
// (GuildCliGetMaxValue, GuildCliClearPlayerGuild, GuildCliResetForMap and
// GuildCliRefresh: guildclihooks.h.)
// Drops the whole guild state (the alliance with UI message 0x100000c8).
void GuildCliReset();

// ---------------------------------------------------------------------------
// Invitations, members and events.

// Null when the index is out of the table or empty.
const GuildCliInvitation* GuildCliGetInvite(uint32_t index);
const GuildCliKey* GuildCliGetInviteKey(uint32_t index);
uint32_t GuildCliGetInviteCount(uint32_t kind);
// The first invitation at or after *index, *index advanced past it; null at
// the end.
const GuildCliInvitation* GuildCliNextInvite(uint32_t* index);
const GuildCliMember* GuildCliGetMember(uint32_t index);
// The next member at or after *index, *index advanced past it; null at the
// end. Start with *index = 0.
const GuildCliMember* GuildCliNextMember(uint32_t* index);
uint32_t GuildCliGetMemberCount();
// Members of ranks 3 to 5.
uint32_t GuildCliGetOfficerCount();
// Members of one rank (0 for a rank past the table).
uint32_t GuildCliGetRankCount(uint32_t rank);
const GuildCliEvent* GuildCliGetEvent(uint32_t index);

// ---------------------------------------------------------------------------
// Alliance and location owners.

// The guild id of the first allied entry when its role is 3, else of the
// own entry; 0 when neither exists.
uint32_t GuildCliGetAllianceHeadId();
bool GuildCliIsAllianceLeader();
// The key and role of the entry with that guild id (0: the own), list
// first; null and 0 when there is none.
const GuildCliKey* GuildCliGetAllianceGuid(uint32_t guildId);
uint32_t GuildCliGetAllianceRole(uint32_t guildId);
// Null: the first allied entry, or the own entry when there is none; an
// entry: the next allied entry, or null.
const GuildCliAllianceEntry* GuildCliAllianceNext(const GuildCliAllianceEntry* entry);
// The alliance's faction and its points.
void GuildCliGetPlayerInfo(uint32_t* faction, uint32_t* points);
// The holder of a location (its mission id), or null.
const GuildCliLocation* GuildCliFindLocation(uint32_t mapId);
uint32_t GuildCliGetLocationListValue();

// ---------------------------------------------------------------------------
// Requests. Each takes its operand and a cookie that the server's answer
// (and a local refusal) carries in UI message 0x100000dd; false when the
// client refused it (rank too low: code 25, no such invitation: 17).

bool GuildCliRequestB1(const char16_t* name, uint32_t cookie); // rank 5
bool GuildCliRequestB2(const char16_t* name, uint32_t cookie); // rank 5
// Kind 0 a guild (rank 5), 1 a guest and 2 a member (rank 4 or 5), as the
// invitation records number them.
bool GuildCliInvite(const char16_t* name, uint32_t kind, uint32_t cookie);
bool GuildCliAcceptInvite(uint32_t index, uint32_t cookie);
bool GuildCliDeclineInvite(uint32_t index, uint32_t cookie);
bool GuildCliRequestB6(const char16_t* name, uint32_t cookie); // rank 4 or 5
bool GuildCliRequestB7(uint32_t value, uint32_t cookie);       // rank 5
bool GuildCliRequestB8(const char16_t* name, uint32_t cookie); // rank 4 or 5
bool GuildCliRequestB9(uint32_t cookie);
// Sends nothing (and no answer follows) while the own guild heads the
// alliance.
bool GuildCliRequestBA(uint32_t cookie);
bool GuildCliRequestBB(const char16_t* name, uint32_t cookie); // rank 4 or 5
bool GuildCliSetMotd(const char16_t* text, uint32_t cookie);   // rank 4 or 5
// Kind 0 or 2 (rank 4 or 5).
bool GuildCliRequestBD(uint32_t kind, const char16_t* name, uint32_t cookie);

// ---------------------------------------------------------------------------
// Message tables and hooks for tests and tools.

const unsigned GUILD_SEND_ROW_COUNT = 13; // 0xb1 to 0xbd
const unsigned GUILD_RECV_ROW_COUNT = 31; // 0x115 to 0x133
extern const MsgSendRow GUILD_SEND_ROWS[GUILD_SEND_ROW_COUNT];
extern const MsgRecvRow GUILD_RECV_ROWS[GUILD_RECV_ROW_COUNT];
// The guild messages on the client's game channel, once (a second call does
// nothing), and the other way round on a game server's channel.
void GuildCliRegisterTables();
void GuildCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch);

// The connection requests go on (null: the game connection).
void GuildCliSetConnectionProc(MsgConn* (*connection)());
// Opens the log-in server connection when the guild data first arrives
// (null: the log-in client's).
void GuildCliSetAuthConnectProc(void (*connect)());
// Every UI message, as words: the first words of its record, with the
// pointers replaced by what they point to (an entry's guild id, role and
// value; a member's index, rank and online; an invitation's index and kind;
// an event's index and value; a guild update's id, status, faction and flags).
typedef void (*GuildCliUiObserver)(uint32_t msgId, const uint32_t* values, unsigned count);
void GuildCliSetUiObserver(GuildCliUiObserver observer);
