// The party client: the client's copy of the parties the game server
// describes (the own party, the other parties of the outpost or match, the
// parties asking to join or being asked), the battle guide's entries, the
// requests the local player has open, and the party search listings. Its
// state lives in a context record in slot 19 of the thread's property
// context. The server's party messages change it and broadcast UI messages;
// the windows read it through the queries and ask for changes through the
// requests, which send party messages.
//
// A party index in a query or UI record is 0 for the own party, else the
// party's id. Everything runs on the thread of the client's event context.
#pragma once

#include "game/mission/missiontourn.h"
#include "game/party/partysearch.h"

#include <cstdint>
#include <vector>

// UI messages of the party client.
const uint32_t PARTY_UI_MSG_OWN_PARTY = 0x10000112;        // PartyCliOwnPartyRec
const uint32_t PARTY_UI_MSG_MARK = 0x10000113;             // PartyCliMarkRec
// none: the battle entries changed. It is the id the tournaments broadcast
// when the registrations change, so a window that follows one follows both.
const uint32_t PARTY_UI_MSG_BATTLES = MISSION_UI_MSG_TOURN_REGISTRATIONS;
const uint32_t PARTY_UI_MSG_BATTLE_STATUS = 0x10000115;    // PartyCliStatusRec
const uint32_t PARTY_UI_MSG_BATTLE_ACTIVE = 0x10000116;    // uint32 on
const uint32_t PARTY_UI_MSG_REQUEST_STATUS = 0x10000117;   // PartyCliStatusRec
const uint32_t PARTY_UI_MSG_MISSION_FLAG = 0x10000118;     // uint32 on
const uint32_t PARTY_UI_MSG_HENCHMAN_ADD = 0x10000119;     // PartyCliEntryRec
const uint32_t PARTY_UI_MSG_HENCHMAN_REMOVE = 0x1000011a;  // PartyCliIdRec
const uint32_t PARTY_UI_MSG_HENCHMEN_CLEAR = 0x1000011b;   // uint32 index
const uint32_t PARTY_UI_MSG_HERO_ADD = 0x1000011c;         // PartyCliEntryRec
const uint32_t PARTY_UI_MSG_HERO_REMOVE = 0x1000011d;      // PartyCliHeroRemoveRec
const uint32_t PARTY_UI_MSG_INCOMING_ADD = 0x1000011e;     // uint32 index
const uint32_t PARTY_UI_MSG_OUTGOING_ADD = 0x1000011f;     // uint32 index
const uint32_t PARTY_UI_MSG_LEADER = 0x10000120;           // none
const uint32_t PARTY_UI_MSG_PLAYER_ADD = 0x10000121;       // PartyCliEntryRec
const uint32_t PARTY_UI_MSG_PLAYER_READY = 0x10000122;     // PartyCliEntryRec (flag 0x1 set)
const uint32_t PARTY_UI_MSG_PLAYER_FLAG4_OFF = 0x10000123; // PartyCliEntryRec
const uint32_t PARTY_UI_MSG_PLAYER_UNREADY = 0x10000124;   // PartyCliEntryRec (flag 0x1 clear)
const uint32_t PARTY_UI_MSG_PLAYER_FLAG4_ON = 0x10000125;  // PartyCliEntryRec
const uint32_t PARTY_UI_MSG_PLAYER_REMOVE = 0x10000126;    // PartyCliIdRec
const uint32_t PARTY_UI_MSG_PLAYER_MEMBER = 0x10000127;    // PartyCliEntryRec (flag 0x2)
const uint32_t PARTY_UI_MSG_MEMBERSHIP_LOCK = 0x10000128;  // uint32 locked
const uint32_t PARTY_UI_MSG_OBSERVED_PARTIES = 0x10000129; // none: parties to observe are there
const uint32_t PARTY_UI_MSG_A1_STATUS = 0x1000012a;        // PartyCliStatusRec
const uint32_t PARTY_UI_MSG_NOTICE = 0x1000012b;           // PartyCliNoticeRec
const uint32_t PARTY_UI_MSG_FORMATIONS = 0x1000012c;       // PartyCliFormationsRec
const uint32_t PARTY_UI_MSG_OBSERVE_OFFERED = 0x1000012d;  // none
const uint32_t PARTY_UI_MSG_GAME_STATE = 0x1000012e;       // uint32 on
const uint32_t PARTY_UI_MSG_UNLINK = 0x1000012f;           // PartyCliIdRec {index, way}
const uint32_t PARTY_UI_MSG_VALUE = 0x10000130;            // PartyCliIdRec {index, value}
const uint32_t PARTY_UI_MSG_JOIN_STATUS = 0x10000138;      // PartyCliJoinStatusRec
const uint32_t PARTY_UI_MSG_MINION_ADD = 0x10000139;       // PartyCliEntryRec (the agent id)
const uint32_t PARTY_UI_MSG_MINION_REMOVE = 0x1000013a;    // PartyCliIdRec
const uint32_t PARTY_UI_MSG_RESULT = 0x1000013c;           // PartyCliStatusRec

// Ways a party leaves the incoming or outgoing list (PARTY_UI_MSG_UNLINK).
const uint32_t PARTY_UNLINK_OUTGOING = 1;   // 0x1c5
const uint32_t PARTY_UNLINK_INCOMING = 0;   // 0x1c6
const uint32_t PARTY_UNLINK_INCOMING_2 = 2; // 0x1c7
const uint32_t PARTY_UNLINK_OUTGOING_2 = 3; // 0x1c8

// Flag bits of PartyClient::flags.
const uint32_t PARTY_FLAG_BATTLE_WAIT = 0x1;
const uint32_t PARTY_FLAG_A1_WAIT = 0x2;
const uint32_t PARTY_FLAG_JOIN_WAIT = 0x4;
const uint32_t PARTY_FLAG_WAITING = 0x7;
const uint32_t PARTY_FLAG_NOTICE = 0x8;
const uint32_t PARTY_FLAG_MISSION = 0x10;
const uint32_t PARTY_FLAG_OBSERVE = 0x20;
const uint32_t PARTY_FLAG_BATTLE_ACTIVE = 0x40;
const uint32_t PARTY_FLAG_LEADER = 0x80;
const uint32_t PARTY_FLAG_OBSERVED_PARTIES = 0x100;

// Player flag bits.
const uint32_t PARTY_PLAYER_READY = 0x1;
const uint32_t PARTY_PLAYER_MEMBER = 0x2;
const uint32_t PARTY_PLAYER_FLAG4 = 0x4;

// Status codes the client uses itself, and the table's size.
const uint32_t PARTY_STATUS_WAITING = 2;
const uint32_t PARTY_STATUS_NOT_NOW = 42;
const uint32_t PARTY_STATUS_NOT_LEADER = 55;
const uint32_t PARTY_STATUS_ACCEPTED = 80;
const uint32_t PARTY_STATUS_CODES = 88;
const uint32_t PARTY_RESULT_ROW = 80; // results of 0x1e3 and 0x1e4: rows 80 to 87

const unsigned PARTY_BATTLE_SLOTS = 20;
const unsigned PARTY_BATTLE_NAME_CHARS = 32;
const unsigned PARTY_HENCHMAN_NAME_CHARS = 20;
// A party holds at most this many players, heroes and henchmen of each kind
// (no game party comes near it); members past it are dropped.
const unsigned PARTY_MEMBERS_MAX = 64;
const uint32_t PARTY_BATTLE_KIND_REGISTERED = 6; // shown to registered players
const uint32_t PARTY_COMM_TYPE_STATUS = 10;

struct PartyCliPlayer
{
    uint32_t playerId;
    uint32_t markedAgent;
    uint32_t flags;
};

struct PartyCliHenchman
{
    uint32_t agentId;
    char16_t name[PARTY_HENCHMAN_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
};

struct PartyCliHero
{
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
};

// Display list entry kinds.
const uint32_t PARTY_DISPLAY_PLAYER = 0;
const uint32_t PARTY_DISPLAY_AGENT = 1;

struct PartyCliDisplayEntry
{
    uint32_t displayIndex;
    uint32_t kind; // PARTY_DISPLAY_PLAYER or PARTY_DISPLAY_AGENT
    uint32_t id;   // player id or agent id
};

struct PartyCliIndexPair
{
    uint32_t key;
    uint32_t displayIndex;
};

struct PartyCliBattle
{
    uint32_t index;
    uint32_t kind;
    char16_t name[PARTY_BATTLE_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournamentId;
};

struct PartyCliTriple
{
    uint32_t a, b, c;
};

// Which list a party is linked into.
enum EPartyLink : uint32_t
{
    PARTY_LINK_NONE,
    PARTY_LINK_INCOMING,
    PARTY_LINK_OUTGOING,
};

struct PartyCliParty
{
    uint32_t partyId = 0;
    std::vector<PartyCliPlayer> players;
    std::vector<PartyCliHenchman> henchmen;
    std::vector<PartyCliHero> heroes;
    std::vector<uint32_t> minions; // agent ids
    std::vector<PartyCliDisplayEntry> display;
    std::vector<PartyCliIndexPair> agentIndex;
    std::vector<PartyCliIndexPair> playerIndex;
    uint32_t value = 0;
    bool dirty = true;
    EPartyLink link = PARTY_LINK_NONE;
};

struct PartyClient
{
    std::vector<PartyCliBattle*> battles; // by entry index; null slots
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    std::vector<uint32_t> incoming; // party ids, oldest first
    std::vector<uint32_t> outgoing;
    uint32_t m_membershipLockRefCount = 0;
    std::vector<PartyCliParty*> parties; // by party id; slot 0 holds none
    PartyCliParty* m_partyBuilding = nullptr;
    PartyCliParty* m_partyClient = nullptr;
    uint32_t gameState = 0;
    std::vector<uint32_t> marks; // own party's player entry indexes, oldest first
};

struct PartyCliContext
{
    uint32_t listFlags = 0; // bit 0: the formation lists arrived
    PartyClient party;
    std::vector<uint32_t> formationValues;
    std::vector<PartyCliTriple> formationTriples;
    PartySearch search;

    ~PartyCliContext();
};

// UI records.
struct PartyCliOwnPartyRec
{
    uint32_t partyId;
    uint32_t leader;
};
struct PartyCliMarkRec
{
    uint32_t playerId;
    uint32_t agentId;
    uint32_t clearedPlayerId;
};
struct PartyCliStatusRec
{
    uint32_t code;
    const char16_t* text;
};
struct PartyCliJoinStatusRec
{
    uint32_t code;
    uint32_t kind; // 8 for the client's own refusals and code messages
    const char16_t* text;
};
struct PartyCliEntryRec
{
    uint32_t index;
    const void* entry; // the stored player, henchman, hero or minion agent id
};
struct PartyCliIdRec
{
    uint32_t index;
    uint32_t id;
};
struct PartyCliHeroRemoveRec
{
    uint32_t index;
    uint32_t heroAgentId;
    uint32_t value;
    uint32_t heroValue;
};
struct PartyCliNoticeRec
{
    const char16_t* text;
    uint32_t flag;
    uint32_t value;
};
struct PartyCliFormationsRec
{
    const uint32_t* values;
    uint32_t valueCount;
    const PartyCliTriple* triples;
    uint32_t tripleCount;
};

// The current thread's context, created on first use.
PartyCliContext* PartyCliGetContext();

// Queries (party 0: the own party; an unknown party gives 0 or null).
uint32_t PartyCliGetPlayerPartyId();
unsigned PartyCliGetPlayerCount(uint32_t party);
const PartyCliPlayer* PartyCliGetPlayer(uint32_t party, unsigned i);
unsigned PartyCliGetHenchmanCount(uint32_t party);
const PartyCliHenchman* PartyCliGetHenchman(uint32_t party, unsigned i);
unsigned PartyCliGetHeroCount(uint32_t party);
const PartyCliHero* PartyCliGetHero(uint32_t party, unsigned i);
unsigned PartyCliGetOtherCount(uint32_t party);
const uint32_t* PartyCliGetMinion(uint32_t party, unsigned i);
uint32_t PartyCliGetValue(uint32_t party);
bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, unsigned* index);
bool PartyCliFindHenchman(uint32_t party, uint32_t agentId, unsigned* index);
bool PartyCliFindHeroByKey(uint32_t party, uint32_t heroAgentId, uint32_t* ownerPlayerId);
// The player's member flag (0x2); false when the player is not in the party.
bool PartyCliPlayerIsMember(uint32_t party, uint32_t playerId);
unsigned PartyCliGetDisplayCount(uint32_t party);
const PartyCliDisplayEntry* PartyCliGetDisplayEntry(uint32_t party, unsigned i);
const PartyCliDisplayEntry* PartyCliGetDisplayEntryOfAgent(uint32_t party, uint32_t agentId);
const PartyCliDisplayEntry* PartyCliGetDisplayEntryOfPlayer(uint32_t party, uint32_t playerId);
// The own party's player who made the i-th most recent mark (0 newest).
const PartyCliPlayer* PartyCliGetMark(unsigned i);
bool PartyCliIsInOutgoing(uint32_t playerId);
bool PartyCliIsLeader();
bool PartyCliIsRequestActive();
bool PartyCliIsMissionFlag();
bool PartyCliGetFlag100();
bool PartyCliIsMembershipLocked();
bool PartyCliHasGameState();
bool PartyCliIsBusy();
// A battle, enter or join request of the own party waits for its answer.
bool PartyCliHasPending();
// The windows' names of the own party's state: whether the own party is
// known, whether the party window may be used and the leader flag (both the
// flag 0x80 the server sets for the party's leader), and the request to
// start the party's game (the battle request: while one waits or is active
// it reports its status as UI message 0x10000117 instead).
bool PartyCliIsInParty();
bool PartyCliIsWindowEnabled();
bool PartyCliIsLeaderFlag();
uint32_t PartyCliSendPartyRequest();
void PartyCliCollectIncoming(std::vector<uint32_t>* ids);
void PartyCliCollectOutgoing(std::vector<uint32_t>* ids);
// The next shown battle entry from *index on; *index moves past it.
const PartyCliBattle* PartyCliEnumBattles(unsigned* index);
const PartyCliBattle* PartyCliGetBattle(unsigned index);

// The coded text of a status code (thread text buffer).
const char16_t* PartyCliStatusText(uint32_t code);

// Requests. Those returning a code give the status code (80 when sent).
uint32_t PartyCliRequestBattle();
uint32_t PartyCliCancelBattle();
void PartyCliRequestFormations();
void PartyCliSetMissionFlag(bool on);
bool PartyCliAcceptIncoming(uint32_t partyId);
bool PartyCliDeclineIncoming(uint32_t partyId);
bool PartyCliCancelOutgoing(uint32_t partyId);
bool PartyCliInvitePlayer(uint32_t playerId);
bool PartyCliInviteAgent(uint32_t agentId);
bool PartyCliInviteByName(const char16_t* name);
bool PartyCliLeave();
bool PartyCliRequestA1();
uint32_t PartyCliJoinBattle(unsigned battleIndex, const char16_t* text);
uint32_t PartyCliJoinBattleOfTournament(uint32_t tournamentId);
uint32_t PartyCliTravel(uint32_t mission, uint32_t value, uint32_t value2);
uint32_t PartyCliTravelAny(uint32_t value2);
bool PartyCliObserve();
bool PartyCliAddHenchman(uint32_t agentId);
bool PartyCliKickHenchman(uint32_t agentId);
bool PartyCliInviteListing(uint32_t value, const char16_t* name, uint32_t listingId);
bool PartyCliSearchRequest();
bool PartyCliPlayerRequest(uint32_t value);
// The game has no request that removes a player from a party: the ask is
// logged and nothing is sent.
bool PartyCliKickPlayer(uint32_t playerId);

// Calls of the character client: a player's mark on an agent (0 clears it,
// character message 0x34) and the minions of a party (0xa9, 0x3d).
void PartyCliSetMark(uint32_t playerId, uint32_t agentId);
void PartyCliMinionAdd(uint32_t partyId, uint32_t agentId);
void PartyCliMinionRemove(uint32_t partyId, uint32_t agentId);

// Tests and tools watch what the module sends (the message record as given
// to the connection) and drop the messages when no game connection is up.
typedef void (*PartyCliSendObserver)(const void* record, unsigned bytes);
void PartyCliSetSendObserver(PartyCliSendObserver observer);
// Sends a message record on the game connection (and to the observer).
void PartyCliSend(const void* record, unsigned bytes);
