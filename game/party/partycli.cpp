/*
 * Keeps the thread's party state in a context record in the property slot PROP_SLOT_PARTY and
 * answers queries about it. Queries that take a party go through PartyCliFindParty, where 0 stands
 * for the own party. The display list and its two indexes are derived data: a change to the
 * members marks the party dirty, and the next display query rebuilds them. A change is stored
 * first and broadcast afterwards, since UI records can point into the stored entries. Two static
 * objects hook the module up to the property system and the mission client before any of this is
 * used.
 */
#include "game/party/partycli.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliint.h"
#include "game/mission/missionclock.h"
#include "game/mission/missiontourn.h"
#include "game/net/cli/gcsrv.h"
#include "game/party/partycliint.h"
#include "game/party/partyclireset.h"
#include "net/msg/msgconn.h"

#include <algorithm>

namespace {

// Null until one is set; PartyCliSend tests it on each call, so setting null turns the observer
// off.
PartyCliSendObserver s_sendObserver;

void* PartyCliCreate()
{
    return MEM_NEW(PartyCliContext);
}

void PartyCliDestroy(void* value)
{
    PartyCliContext* context = static_cast<PartyCliContext*>(value);
    MEM_DELETE(context);
}

// The constructor of the static object below does the registering, so it happens during static
// initialization, without a call from elsewhere.
struct CPartyCliRegister
{
    CPartyCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_PARTY, PartyCliCreate);
        PropRegisterDestroy(PROP_SLOT_PARTY, PartyCliDestroy);
    }
} s_partyCliRegister;

// Lists each player followed by the heroes they own, then the henchmen, then the minions. With
// players 5 and 3, hero 40 owned by player 5 and henchman 21, the display is player 5, agent 40,
// player 3, agent 21; agentIndex becomes {21,3},{40,1} and playerIndex {3,2},{5,0}. The rebuild
// invalidates entry pointers handed out earlier.
void PartyCliRebuildDisplay(PartyCliParty* party)
{
    if (!party->dirty)
        return;
    party->display.clear();
    party->agentIndex.clear();
    party->playerIndex.clear();
    auto addAgent = [party](uint32_t agentId) {
        const uint32_t index = uint32_t(party->display.size());
        party->display.push_back({index, PARTY_DISPLAY_AGENT, agentId});
        party->agentIndex.push_back({agentId, index});
    };
    for (const PartyCliPlayer& player : party->players) {
        const uint32_t index = uint32_t(party->display.size());
        party->display.push_back({index, PARTY_DISPLAY_PLAYER, player.playerId});
        party->playerIndex.push_back({player.playerId, index});
        // A hero whose owner is not among the players gets no display entry.
        for (const PartyCliHero& hero : party->heroes)
            if (hero.ownerPlayerId == player.playerId)
                addAgent(hero.agentId);
    }
    for (const PartyCliHenchman& henchman : party->henchmen)
        addAgent(henchman.agentId);
    for (uint32_t minion : party->minions)
        addAgent(minion);
    auto byKey = [](const PartyCliIndexPair& a, const PartyCliIndexPair& b) {
        return a.key < b.key;
    };
    // PartyCliDisplayByKey searches these by bisection, so they must be sorted by key. The stable
    // sort keeps equal keys in display order, and the search then finds the earliest one.
    std::stable_sort(party->agentIndex.begin(), party->agentIndex.end(), byKey);
    std::stable_sort(party->playerIndex.begin(), party->playerIndex.end(), byKey);
    party->dirty = false;
}

const PartyCliDisplayEntry* PartyCliDisplayByKey(uint32_t partyId, uint32_t key, bool agent)
{
    PartyCliParty* party = PartyCliFindParty(partyId);
    if (!party)
        return nullptr;
    // Has to come before the search, because the positions in the index refer to the current
    // display list.
    PartyCliRebuildDisplay(party);
    const std::vector<PartyCliIndexPair>& index = agent ? party->agentIndex : party->playerIndex;
    auto found =
        std::lower_bound(index.begin(), index.end(), key,
                         [](const PartyCliIndexPair& pair, uint32_t k) { return pair.key < k; });
    // lower_bound gives the first key that is not smaller, which may be a different, larger key.
    if (found == index.end() || found->key != key)
        return nullptr;
    return &party->display[found->displayIndex];
}

// The pointer leads into the vector itself and is good only until that vector is next changed.
template <typename T>
const T* PartyCliEntryAt(const std::vector<T>& entries, unsigned i)
{
    return i < entries.size() ? &entries[i] : nullptr;
}

// A member list of a party (0: the own party): its size and entry i, 0 and
// null without the party.
template <typename T>
unsigned PartyCliMemberCount(uint32_t party, std::vector<T> PartyCliParty::*list)
{
    const PartyCliParty* p = PartyCliFindParty(party);
    return p ? unsigned((p->*list).size()) : 0;
}

template <typename T>
const T* PartyCliMemberAt(uint32_t party, std::vector<T> PartyCliParty::*list, unsigned i)
{
    const PartyCliParty* p = PartyCliFindParty(party);
    return p ? PartyCliEntryAt(p->*list, i) : nullptr;
}

// Deletes what the vectors own through raw pointers. The party being built is deleted separately,
// so it must not also sit in the parties table. The own party is only forgotten here, not deleted,
// so it has to be one of the parties in the table.
void PartyCliFreeParties(PartyClient* client)
{
    for (PartyCliParty*& party : client->parties) {
        MEM_DELETE(party);
        party = nullptr;
    }
    client->parties.clear();
    if (client->m_partyBuilding)
        MEM_DELETE(client->m_partyBuilding);
    client->m_partyBuilding = nullptr;
    client->m_partyClient = nullptr;
    for (PartyCliBattle*& battle : client->battles) {
        MEM_DELETE(battle);
        battle = nullptr;
    }
    client->battles.clear();
}

} // namespace

// The vectors would release only their arrays of pointers, not the parties and battles behind
// them.
PartyCliContext::~PartyCliContext()
{
    PartyCliFreeParties(&party);
}

// Creates and stores the record when the slot is empty, so callers need no set-up call first.
PartyCliContext* PartyCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_PARTY);
    if (!context) {
        context = PartyCliCreate();
        PropContextSetSlot(PROP_SLOT_PARTY, context);
    }
    return static_cast<PartyCliContext*>(context);
}

PartyClient* PartyCliClient()
{
    return &PartyCliGetContext()->party;
}

// The table is indexed by party id and can have gaps, so null comes back both for an id past its
// end and for an unused slot. Id 0 gives null as well while there is no own party.
PartyCliParty* PartyCliFindParty(uint32_t partyId)
{
    PartyClient* client = PartyCliClient();
    if (!partyId)
        return client->m_partyClient;
    return partyId < client->parties.size() ? client->parties[partyId] : nullptr;
}

// Turns a party into the index UI records use: the own party gives 0 whatever its id, so windows
// need not know that id; party 15, if not the own one, gives 15.
uint32_t PartyCliUiIndex(const PartyCliParty* party)
{
    return party == PartyCliClient()->m_partyClient ? 0 : party->partyId;
}

void PartyCliBroadcast(uint32_t msgId, const void* data, unsigned bytes)
{
    CharCliBroadcast(msgId, data, bytes);
}

void PartyCliBroadcastValue(uint32_t msgId, uint32_t value)
{
    // The data is the address of this call's parameter, so receivers must not keep the pointer.
    PartyCliBroadcast(msgId, &value, sizeof(value));
}

// Needed after a change to the players, henchmen, heroes or minions; without it the display
// queries go on returning the old list. Marks and player flags are not part of the display and do
// not need it.
void PartyCliMarkDirty(PartyCliParty* party)
{
    party->dirty = true;
}

void PartyCliSetSendObserver(PartyCliSendObserver observer)
{
    s_sendObserver = observer;
}

// The observer comes first and does not depend on a connection, so it sees records that are then
// dropped for want of one. Nothing is returned, so the caller cannot tell whether the record went
// out.
void PartyCliSend(const void* record, unsigned bytes)
{
    if (s_sendObserver)
        s_sendObserver(record, bytes);
    if (MsgConn* conn = GcApiGetGameConnection())
        MsgConnSend(conn, bytes, record);
}

// Queries.

uint32_t PartyCliGetPlayerPartyId()
{
    const PartyCliParty* own = PartyCliClient()->m_partyClient;
    return own ? own->partyId : 0;
}

unsigned PartyCliGetPlayerCount(uint32_t party)
{
    return PartyCliMemberCount(party, &PartyCliParty::players);
}

const PartyCliPlayer* PartyCliGetPlayer(uint32_t party, unsigned i)
{
    return PartyCliMemberAt(party, &PartyCliParty::players, i);
}

unsigned PartyCliGetHenchmanCount(uint32_t party)
{
    return PartyCliMemberCount(party, &PartyCliParty::henchmen);
}

const PartyCliHenchman* PartyCliGetHenchman(uint32_t party, unsigned i)
{
    return PartyCliMemberAt(party, &PartyCliParty::henchmen, i);
}

unsigned PartyCliGetHeroCount(uint32_t party)
{
    return PartyCliMemberCount(party, &PartyCliParty::heroes);
}

const PartyCliHero* PartyCliGetHero(uint32_t party, unsigned i)
{
    return PartyCliMemberAt(party, &PartyCliParty::heroes, i);
}

unsigned PartyCliGetOtherCount(uint32_t party)
{
    return PartyCliMemberCount(party, &PartyCliParty::minions);
}

const uint32_t* PartyCliGetMinion(uint32_t party, unsigned i)
{
    return PartyCliMemberAt(party, &PartyCliParty::minions, i);
}

uint32_t PartyCliGetValue(uint32_t party)
{
    const PartyCliParty* p = PartyCliFindParty(party);
    return p ? p->value : 0;
}

// The index may be null when only membership matters; it is left unwritten when the player is not
// found.
bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, unsigned* index)
{
    const PartyCliParty* p = PartyCliFindParty(party);
    if (!p)
        return false;
    for (unsigned i = 0; i < p->players.size(); ++i) {
        if (p->players[i].playerId == playerId) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

bool PartyCliFindHenchman(uint32_t party, uint32_t agentId, unsigned* index)
{
    const PartyCliParty* p = PartyCliFindParty(party);
    if (!p)
        return false;
    for (unsigned i = 0; i < p->henchmen.size(); ++i) {
        if (p->henchmen[i].agentId == agentId) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

// Searches by the hero's agent id and reports the owning player through ownerPlayerId, which may
// be null and is written only on success.
bool PartyCliFindHeroByKey(uint32_t party, uint32_t heroAgentId, uint32_t* ownerPlayerId)
{
    const PartyCliParty* p = PartyCliFindParty(party);
    if (!p)
        return false;
    for (const PartyCliHero& hero : p->heroes) {
        if (hero.agentId == heroAgentId) {
            if (ownerPlayerId)
                *ownerPlayerId = hero.ownerPlayerId;
            return true;
        }
    }
    return false;
}

bool PartyCliPlayerIsMember(uint32_t party, uint32_t playerId)
{
    unsigned index;
    if (!PartyCliFindPlayer(party, playerId, &index))
        return false;
    // The index was found just above and the list has not changed since, so the entry cannot be
    // null here.
    return PartyCliGetPlayer(party, index)->flags & PARTY_PLAYER_MEMBER;
}

unsigned PartyCliGetDisplayCount(uint32_t party)
{
    // Not const, unlike in the member queries: reading the display may have to rebuild it first.
    PartyCliParty* p = PartyCliFindParty(party);
    if (!p)
        return 0;
    PartyCliRebuildDisplay(p);
    return unsigned(p->display.size());
}

const PartyCliDisplayEntry* PartyCliGetDisplayEntry(uint32_t party, unsigned i)
{
    PartyCliParty* p = PartyCliFindParty(party);
    if (!p)
        return nullptr;
    PartyCliRebuildDisplay(p);
    return PartyCliEntryAt(p->display, i);
}

const PartyCliDisplayEntry* PartyCliGetDisplayEntryOfAgent(uint32_t party, uint32_t agentId)
{
    return PartyCliDisplayByKey(party, agentId, true);
}

const PartyCliDisplayEntry* PartyCliGetDisplayEntryOfPlayer(uint32_t party, uint32_t playerId)
{
    return PartyCliDisplayByKey(party, playerId, false);
}

const PartyCliPlayer* PartyCliGetMark(unsigned i)
{
    const PartyClient* client = PartyCliClient();
    if (!client->m_partyClient || i >= client->marks.size())
        return nullptr;
    // Marks are stored oldest first, so the position is counted from the end. With marks {2,0,4},
    // i = 0 gives player entry 4 and i = 2 gives entry 2.
    const uint32_t entry = client->marks[client->marks.size() - 1 - i];
    return PartyCliEntryAt(client->m_partyClient->players, entry);
}

bool PartyCliIsInOutgoing(uint32_t playerId)
{
    for (uint32_t partyId : PartyCliClient()->outgoing)
        if (partyId && PartyCliFindPlayer(partyId, playerId, nullptr))
            return true;
    return false;
}

bool PartyCliIsLeader()
{
    return PartyCliClient()->flags & PARTY_FLAG_LEADER;
}

bool PartyCliIsRequestActive()
{
    return PartyCliClient()->flags & PARTY_FLAG_BATTLE_ACTIVE;
}

bool PartyCliIsMissionFlag()
{
    return PartyCliClient()->flags & PARTY_FLAG_MISSION;
}

bool PartyCliGetFlag100()
{
    return PartyCliClient()->flags & PARTY_FLAG_OBSERVED_PARTIES;
}

// A count rather than a flag: the lock holds until every holder has released it.
bool PartyCliIsMembershipLocked()
{
    return PartyCliClient()->m_membershipLockRefCount > 0;
}

bool PartyCliIsInParty()
{
    return PartyCliClient()->m_partyClient != nullptr;
}

bool PartyCliIsWindowEnabled()
{
    return PartyCliIsLeader();
}

bool PartyCliIsLeaderFlag()
{
    return PartyCliIsLeader();
}

uint32_t PartyCliSendPartyRequest()
{
    return PartyCliRequestBattle();
}

bool PartyCliHasGameState()
{
    return PartyCliClient()->gameState != 0;
}

bool PartyCliIsBusy()
{
    const PartyClient* client = PartyCliClient();
    return client->gameState == 3 || (client->flags & PARTY_FLAG_BATTLE_WAIT);
}

bool PartyCliHasPending()
{
    // The mask covers the three wait bits 0x1, 0x2 and 0x4; any one of them is enough.
    return (PartyCliClient()->flags & PARTY_FLAG_WAITING) != 0;
}

// Appends to the caller's vector and leaves what it already holds in place.
void PartyCliCollectIncoming(std::vector<uint32_t>* ids)
{
    const std::vector<uint32_t>& list = PartyCliClient()->incoming;
    ids->reserve(ids->size() + list.size());
    ids->insert(ids->end(), list.begin(), list.end());
}

void PartyCliCollectOutgoing(std::vector<uint32_t>* ids)
{
    const std::vector<uint32_t>& list = PartyCliClient()->outgoing;
    ids->reserve(ids->size() + list.size());
    ids->insert(ids->end(), list.begin(), list.end());
}

// A battle of a tournament shows while the mission client knows the
// tournament: the entry of kind 6 to a player not registered for it, the
// entries of kinds 7 and 8 to a registered one.
static bool PartyCliBattleShown(const PartyCliBattle& battle)
{
    // An entry without a tournament is shown whatever its kind.
    if (!battle.tournamentId)
        return true;
    if (!MissionCliGetTournament(battle.tournamentId))
        return false;
    const bool registered = MissionCliGetRegisteredInstance(battle.tournamentId) != 0;
    if (battle.kind == 6)
        return !registered;
    if (battle.kind == 7 || battle.kind == 8)
        return registered;
    return true;
}

// Start with *index at 0 and call until null comes back. Empty slots and hidden entries are
// stepped over: if slot 0 is null, 1 is hidden and 2 is shown, the first call returns entry 2 and
// leaves *index at 3. The filter is asked afresh on each call, so the shown set can change while
// the battle list stays the same.
const PartyCliBattle* PartyCliEnumBattles(unsigned* index)
{
    const std::vector<PartyCliBattle*>& battles = PartyCliClient()->battles;
    while (*index < battles.size()) {
        const PartyCliBattle* battle = battles[(*index)++];
        if (battle && PartyCliBattleShown(*battle))
            return battle;
    }
    return nullptr;
}

// Applies no filter, so it also returns hidden entries, and null for an empty slot.
const PartyCliBattle* PartyCliGetBattle(unsigned index)
{
    const std::vector<PartyCliBattle*>& battles = PartyCliClient()->battles;
    return index < battles.size() ? battles[index] : nullptr;
}

// Calls of the character client.

void PartyCliSetMark(uint32_t playerId, uint32_t agentId)
{
    // The marks list holds positions in the own party's player list, each at most once, with the
    // newest last. Whoever removes or reorders those players has to bring the marks into line,
    // since a position would otherwise name another player.
    PartyClient* client = PartyCliClient();
    unsigned entry;
    if (!client->m_partyClient || !PartyCliFindPlayer(0, playerId, &entry))
        return;
    PartyCliPlayer& player = client->m_partyClient->players[entry];
    const bool hadMark = player.markedAgent != 0;
    player.markedAgent = agentId;
    bool removedLast = false;
    // The old position goes before a new one is added, so a player who marks again moves to the
    // newest place instead of being listed twice.
    if (hadMark) {
        auto found = std::find(client->marks.begin(), client->marks.end(), entry);
        if (found != client->marks.end()) {
            // Must be worked out before the erase, which invalidates the iterator.
            removedLast = found + 1 == client->marks.end();
            client->marks.erase(found);
        }
    }
    if (agentId) {
        client->marks.push_back(entry);
        const PartyCliMarkRec rec{playerId, agentId, 0};
        PartyCliBroadcast(PARTY_UI_MSG_MARK, &rec, sizeof(rec));
        return;
    }
    PartyCliMarkRec rec{0, 0, playerId};
    // When the newest mark is cleared, the one before it takes over and is sent along with the
    // cleared player. With marks {0,2}, clearing entry 2 sends the player and agent of entry 0;
    // clearing entry 0 instead sends zeros, as the newest mark has not changed.
    if (removedLast && !client->marks.empty()) {
        const PartyCliPlayer& newest = client->m_partyClient->players[client->marks.back()];
        rec.playerId = newest.playerId;
        rec.agentId = newest.markedAgent;
    }
    PartyCliBroadcast(PARTY_UI_MSG_MARK, &rec, sizeof(rec));
}

// A minion can be added to a party not seen before, which is then created with just its id. A
// minion already listed changes nothing and sends nothing.
void PartyCliMinionAdd(uint32_t partyId, uint32_t agentId)
{
    PartyClient* client = PartyCliClient();
    PartyCliParty* party = PartyCliFindParty(partyId);
    if (!party) {
        // Id 0 means there is no own party, so there is no slot to create one in. The upper limit
        // bounds the table, which grows to the id itself: id 300 in a table of 10 makes it 301
        // long, with null slots between.
        if (!partyId || partyId > 0xffff) {
            LOG_AT(1, "Party: minion %u of unknown party %u dropped", agentId, partyId);
            return;
        }
        if (client->parties.size() <= partyId)
            client->parties.resize(partyId + 1);
        party = MEM_NEW(PartyCliParty);
        party->partyId = partyId;
        client->parties[partyId] = party;
    }
    if (std::find(party->minions.begin(), party->minions.end(), agentId) != party->minions.end())
        return;
    party->minions.push_back(agentId);
    PartyCliMarkDirty(party);
    // The record points at the new element inside the vector, so receivers must copy the id during
    // the broadcast; the next change to the list may move it.
    const PartyCliEntryRec rec{PartyCliUiIndex(party), &party->minions.back()};
    PartyCliBroadcast(PARTY_UI_MSG_MINION_ADD, &rec, sizeof(rec));
    AvCharUpdateFlags(agentId);
}

void PartyCliMinionRemove(uint32_t partyId, uint32_t agentId)
{
    if (PartyCliParty* party = PartyCliFindParty(partyId)) {
        auto found = std::find(party->minions.begin(), party->minions.end(), agentId);
        if (found != party->minions.end()) {
            party->minions.erase(found);
            PartyCliMarkDirty(party);
            const PartyCliIdRec rec{PartyCliUiIndex(party), agentId};
            PartyCliBroadcast(PARTY_UI_MSG_MINION_REMOVE, &rec, sizeof(rec));
        }
    }
    // Runs even if the party or the minion was not found, and after the removal, so the agent is
    // no longer in the list by then.
    AvCharUpdateFlags(agentId);
}

// Empties the record but keeps it in its slot, so context pointers stay valid while party and
// battle pointers do not. It broadcasts nothing itself.
void PartyCliReset()
{
    PartyCliContext* context = PartyCliGetContext();
    PartyClient* client = &context->party;
    PartyCliFreeParties(client);
    client->incoming.clear();
    client->outgoing.clear();
    // These are positions in the own party's player list and mean nothing once that party is
    // freed.
    client->marks.clear();
    client->flags = 0;
    client->gameState = 0;
    client->m_membershipLockRefCount = 0;
    context->formationValues.clear();
    context->formationTriples.clear();
    context->listFlags = 0;
    context->search.Clear();
}

// The mission client's notices ask the party client about the player.
namespace {
// The entries are matched to the structure's members by position. The last three functions have
// the same signature, so swapping two of them would still compile. The table is static because the
// mission client is handed its address.
const MissionCliPartyQueries s_partyCliQueries = {PartyCliGetPlayerPartyId, PartyCliIsBusy,
                                                  PartyCliHasGameState, PartyCliIsLeader};
// Installs the table during static initialization, in the same way as the property slot
// registration above.
struct CPartyCliQueriesInstall
{
    CPartyCliQueriesInstall() { MissionCliSetPartyQueries(&s_partyCliQueries); }
} s_partyCliQueriesInstall;
} // namespace
