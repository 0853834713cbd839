// The party client's handling of the server's party messages. The server's
// messages are expected to be consistent (a party is described before its
// members, the own party before it is named); a message that is not is
// dropped with a log line and changes nothing.
#include "base/rtl/rtllog.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/comm/commcli.h"
#include "game/mission/missiontourn.h"
#include "game/party/partycliint.h"

#include <algorithm>
#include <cstring>

namespace {

// A text field of a stored entry: at most chars - 1 units and the terminator.
void PartyCliCopyName(char16_t* field, unsigned chars, const char16_t* text)
{
    // Copying stops with one unit to spare, so a field of 4 given "abcdef" holds "abc" and a
    // terminator. The zero fill covers the whole rest of the field, which matters when a reused
    // entry held a longer name before. The text must not be null.
    unsigned n = 0;
    for (; n + 1 < chars && text[n]; ++n)
        field[n] = text[n];
    std::memset(field + n, 0, (chars - n) * sizeof(char16_t));
}

// The party a member message adds to: the party being described when it has
// that id, else the described party; null (logged) when there is none.
PartyCliParty* PartyCliMemberTarget(uint32_t partyId, const char* what, bool* building)
{
    // The open description wins over a stored party of the same id, so members sent during a new
    // description collect there and leave the stored party untouched until the description ends.
    // The building flag is set on every path, and callers use it to hold back UI messages.
    PartyCliParty* built = PartyCliClient()->m_partyBuilding;
    *building = built && built->partyId == partyId;
    if (*building)
        return built;
    PartyCliParty* party = PartyCliFindParty(partyId);
    if (!party)
        LOG_AT(1, "Party: %s for unknown party %u dropped", what, partyId);
    return party;
}

// Whether a member list takes the member with this key: one already listed
// or a full list is logged and the member dropped.
template <class TEntry, class TKey>
bool PartyCliMemberFits(const PartyCliParty* party, const std::vector<TEntry>& list, TKey key,
                        uint32_t id, const char* what)
{
    // The duplicate test comes before the size test, so a repeated member of a full list is logged
    // as a repeat. The key callable lets the three entry types share this check although their id
    // fields differ.
    for (const TEntry& entry : list)
        if (key(entry) == id) {
            LOG_AT(1, "Party: %s %u listed twice in party %u; dropped", what, id, party->partyId);
            return false;
        }
    if (list.size() < PARTY_MEMBERS_MAX)
        return true;
    LOG_AT(1, "Party: party %u holds %u of each member kind; further %ss dropped",
           party->partyId, PARTY_MEMBERS_MAX, what);
    return false;
}

// A party that the message requires; null (logged) when it is unknown.
PartyCliParty* PartyCliRequireParty(uint32_t partyId, const char* what)
{
    PartyCliParty* party = PartyCliFindParty(partyId);
    if (!party)
        LOG_AT(1, "Party: %s for unknown party %u dropped", what, partyId);
    return party;
}

// Finds the player by a linear search and logs a miss. The returned pointer refers into the
// party's player vector, so it is valid only until that vector grows or loses an entry.
PartyCliPlayer* PartyCliRequirePlayer(PartyCliParty* party, uint32_t playerId, const char* what)
{
    for (PartyCliPlayer& player : party->players)
        if (player.playerId == playerId)
            return &player;
    LOG_AT(1, "Party: %s for unknown player %u of party %u dropped", what, playerId,
           party->partyId);
    return nullptr;
}

// The record carries the address of the entry and no copy of it. Callers pass an element of a
// member vector, so the address holds only until that vector next changes.
void PartyCliBroadcastEntry(uint32_t msgId, const PartyCliParty* party, const void* entry)
{
    const PartyCliEntryRec rec{PartyCliUiIndex(party), entry};
    PartyCliBroadcast(msgId, &rec, sizeof(rec));
}

// Sends a party index with one number whose meaning depends on the message: an agent id, a player
// id, the way of an unlink or the party's value.
void PartyCliBroadcastId(uint32_t msgId, const PartyCliParty* party, uint32_t id)
{
    const PartyCliIdRec rec{PartyCliUiIndex(party), id};
    PartyCliBroadcast(msgId, &rec, sizeof(rec));
}

// Reports a status code twice, as a UI record with its text and as a chat line with the same text.
void PartyCliBroadcastStatus(uint32_t msgId, uint32_t code)
{
    const PartyCliStatusRec rec{code, PartyCliStatusText(code)};
    PartyCliBroadcast(msgId, &rec, sizeof(rec));
    CommCliShowCodedText(PARTY_COMM_TYPE_STATUS, rec.text);
}

// Unlike PartyCliBroadcastStatus this writes no chat line, and the caller chooses the text, which
// need not belong to the code.
void PartyCliBroadcastJoin(uint32_t code, uint32_t kind, const char16_t* text)
{
    const PartyCliJoinStatusRec rec{code, kind, text};
    PartyCliBroadcast(PARTY_UI_MSG_JOIN_STATUS, &rec, sizeof(rec));
}

// The status row of a 0x1e3 or 0x1e4 result; a result past the table gives
// a row past it too, which reads as code 42.
uint32_t PartyCliResultCode(uint32_t result)
{
    // The bound is subtracted on the constant side because adding the row to a huge result could
    // wrap round to a valid row. Result 0 gives PARTY_RESULT_ROW, and the last result in range
    // gives PARTY_STATUS_CODES - 1.
    return result < PARTY_STATUS_CODES - PARTY_RESULT_ROW ? PARTY_RESULT_ROW + result
                                                          : PARTY_STATUS_CODES;
}

// A counted lock, taken when a battle becomes active and when a game state begins. The UI hears
// only the edges: two takes move the count 0, 1, 2 and send one message, and two releases send one
// more when the count is back at 0.
void PartyCliLockTake()
{
    if (PartyCliClient()->m_membershipLockRefCount++ == 0)
        PartyCliBroadcastValue(PARTY_UI_MSG_MEMBERSHIP_LOCK, 1);
}

void PartyCliLockRelease()
{
    uint32_t& count = PartyCliClient()->m_membershipLockRefCount;
    // Without this test a release at 0 would wrap the unsigned count to its maximum, and the next
    // take would bring it back to 0 without telling the UI.
    if (!count) {
        LOG_AT(1, "Party: membership lock released while not held; ignored");
        return;
    }
    if (--count == 0)
        PartyCliBroadcastValue(PARTY_UI_MSG_MEMBERSHIP_LOCK, 0);
}

// The battle list owns its entries, so they are deleted before the vector is emptied. No UI
// message goes out here; PartyCliOnBattlesClear adds it.
void PartyCliDeleteBattles()
{
    for (PartyCliBattle*& battle : PartyCliClient()->battles) {
        MEM_DELETE(battle);
        battle = nullptr;
    }
    PartyCliClient()->battles.clear();
}

// Changes just the given bits of the client's flag word and leaves the others as they were.
void PartyCliSetFlag(uint32_t flag, bool on)
{
    uint32_t& flags = PartyCliClient()->flags;
    flags = on ? flags | flag : flags & ~flag;
}

// A player entry of the own party left or moved: the marks follow the
// entries that stay.
void PartyCliMarksOnRemove(uint32_t entry)
{
    // Marks are indexes into the own party's player list. With marks 1, 3, 4 and entry 3 removed,
    // the erase leaves 1, 4 and the loop gives 1, 3. The erase has to come first: otherwise 4
    // would drop to 3 and be erased too.
    std::vector<uint32_t>& marks = PartyCliClient()->marks;
    std::erase(marks, entry);
    for (uint32_t& mark : marks)
        if (mark > entry)
            --mark;
}

} // namespace

void PartyCliOnOwnParty(uint32_t partyId, uint32_t leader)
{
    PartyClient* client = PartyCliClient();
    // Id 0 keeps the present own party and just updates the leader state. It fails like an unknown
    // id when no own party has been named yet.
    PartyCliParty* party = partyId ? PartyCliFindParty(partyId) : client->m_partyClient;
    if (!party) {
        LOG_AT(1, "Party: own party %u is not described; dropped", partyId);
        return;
    }
    client->flags &= ~PARTY_FLAG_WAITING;
    // The comparison has to precede the assignment below. Marks index the old party's players and
    // would point at unrelated entries of the new one, while naming the same party again keeps
    // them.
    if (party != client->m_partyClient)
        client->marks.clear();
    client->m_partyClient = party;
    PartyCliSetFlag(PARTY_FLAG_LEADER, leader != 0);
    const PartyCliOwnPartyRec rec{partyId, leader};
    PartyCliBroadcast(PARTY_UI_MSG_OWN_PARTY, &rec, sizeof(rec));
    // The separate leader message goes out only when the client leads; otherwise the zero in the
    // own party record carries the news.
    if (leader)
        PartyCliBroadcast(PARTY_UI_MSG_LEADER, nullptr, 0);
    AvCharUpdateAllFlags();
}

void PartyCliOnBattleAdd(uint32_t index, uint32_t kind, const char16_t* name, uint32_t value1,
                         uint32_t value2, uint32_t tournamentId, bool notify)
{
    std::vector<PartyCliBattle*>& battles = PartyCliClient()->battles;
    if (battles.size() >= PARTY_BATTLE_SLOTS)
        return;
    // Battles are stored at their own index, so a gap is filled with null slots: index 2 on an
    // empty list gives three slots, with 0 and 1 null. Code walking the list must expect nulls.
    if (battles.size() <= index)
        battles.resize(index + 1);
    // A reference to the slot, so that a new entry is stored in the list at once. An occupied slot
    // keeps its object and has all the fields below overwritten.
    PartyCliBattle*& battle = battles[index];
    if (!battle)
        battle = MEM_NEW(PartyCliBattle);
    battle->index = index;
    battle->kind = kind;
    PartyCliCopyName(battle->name, PARTY_BATTLE_NAME_CHARS, name);
    battle->value1 = value1;
    battle->value2 = value2;
    battle->tournamentId = tournamentId;
    // An entry of the registered kind is stored without telling the UI, whatever notify says.
    if (notify && kind != PARTY_BATTLE_KIND_REGISTERED)
        PartyCliBroadcast(PARTY_UI_MSG_BATTLES, nullptr, 0);
}

void PartyCliOnBattlesClear()
{
    PartyCliDeleteBattles();
    PartyCliBroadcast(PARTY_UI_MSG_BATTLES, nullptr, 0);
}

// Sends the list message without touching the list, which lets the UI catch up after adds made
// with notify off.
void PartyCliOnBattlesChanged()
{
    PartyCliBroadcast(PARTY_UI_MSG_BATTLES, nullptr, 0);
}

void PartyCliOnBattleRemove(uint32_t index)
{
    std::vector<PartyCliBattle*>& battles = PartyCliClient()->battles;
    if (index >= battles.size()) {
        LOG_AT(1, "Party: removal of battle entry %u past the list dropped", index);
        return;
    }
    // The slot is set to null and not erased, because erasing would shift later battles away from
    // the index the server uses for them.
    MEM_DELETE(battles[index]);
    battles[index] = nullptr;
    PartyCliBroadcast(PARTY_UI_MSG_BATTLES, nullptr, 0);
}

void PartyCliOnBattleStatus(uint32_t code)
{
    // The wait ends before the broadcast, so code that reads the flags while handling the status
    // no longer finds the request pending.
    PartyCliClient()->flags &= ~PARTY_FLAG_BATTLE_WAIT;
    PartyCliBroadcastStatus(PARTY_UI_MSG_BATTLE_STATUS, code);
}

// Switching on takes the membership lock and switching off gives it back. Switching off also
// empties the battle list, and the lock is released last, after the UI has heard that the battle
// is over.
void PartyCliOnBattleActive(bool on)
{
    PartyClient* client = PartyCliClient();
    if (on) {
        PartyCliLockTake();
        client->flags = (client->flags & ~PARTY_FLAG_BATTLE_WAIT) | PARTY_FLAG_BATTLE_ACTIVE;
        PartyCliBroadcastValue(PARTY_UI_MSG_BATTLE_ACTIVE, 1);
        return;
    }
    PartyCliOnBattlesClear();
    client->flags &= ~(PARTY_FLAG_BATTLE_WAIT | PARTY_FLAG_BATTLE_ACTIVE);
    PartyCliBroadcastValue(PARTY_UI_MSG_BATTLE_ACTIVE, 0);
    PartyCliLockRelease();
}

void PartyCliOnNotice(uint32_t value, uint32_t flag, const char16_t* text)
{
    // The flag is kept as a single bit, while the record passes on the server's full value.
    PartyCliSetFlag(PARTY_FLAG_NOTICE, flag != 0);
    const PartyCliNoticeRec rec{text, flag, value};
    PartyCliBroadcast(PARTY_UI_MSG_NOTICE, &rec, sizeof(rec));
}

void PartyCliOnRequestStatus(uint32_t code)
{
    PartyCliBroadcastStatus(PARTY_UI_MSG_REQUEST_STATUS, code);
}

// Does the same as the handler above for refusals raised by the client itself. No wait bit is
// cleared here.
void PartyCliPostRequestStatus(uint32_t code)
{
    PartyCliBroadcastStatus(PARTY_UI_MSG_REQUEST_STATUS, code);
}

// Replaces the whole word, so bits absent from the new value are cleared, and then has the
// tournament notice refreshed, after the store.
void PartyCliOnFlags2(uint32_t value)
{
    PartyCliClient()->flags2 = value;
    MissionCliTournamentRefreshNotice();
}

void PartyCliOnMissionFlag(uint32_t on)
{
    PartyCliSetFlag(PARTY_FLAG_MISSION, on != 0);
    PartyCliBroadcastValue(PARTY_UI_MSG_MISSION_FLAG, on);
}

void PartyCliOnHenchmanAdd(uint32_t partyId, uint32_t agentId, const char16_t* name,
                           uint32_t value1, uint32_t value2)
{
    bool building;
    PartyCliParty* party = PartyCliMemberTarget(partyId, "henchman", &building);
    if (!party)
        return;
    if (!PartyCliMemberFits(party, party->henchmen,
                            [](const PartyCliHenchman& h) { return h.agentId; }, agentId,
                            "henchman"))
        return;
    // The reference stays good through the broadcast below because nothing adds to the list in
    // between in this function.
    PartyCliHenchman& henchman = party->henchmen.emplace_back();
    henchman.agentId = agentId;
    PartyCliCopyName(henchman.name, PARTY_HENCHMAN_NAME_CHARS, name);
    henchman.value1 = value1;
    henchman.value2 = value2;
    PartyCliMarkDirty(party);
    // Members of an open description are not announced one by one, since the party is not yet in
    // place for the UI to look up.
    if (!building)
        PartyCliBroadcastEntry(PARTY_UI_MSG_HENCHMAN_ADD, party, &henchman);
    AvCharUpdateFlags(agentId);
}

// The agent's flags are refreshed even when the party or the henchman is unknown. Such a removal
// is otherwise ignored without a log line, unlike that of a hero.
void PartyCliOnHenchmanRemove(uint32_t partyId, uint32_t agentId)
{
    if (PartyCliParty* party = PartyCliFindParty(partyId)) {
        auto found =
            std::find_if(party->henchmen.begin(), party->henchmen.end(),
                         [agentId](const PartyCliHenchman& h) { return h.agentId == agentId; });
        if (found != party->henchmen.end()) {
            party->henchmen.erase(found);
            PartyCliMarkDirty(party);
            PartyCliBroadcastId(PARTY_UI_MSG_HENCHMAN_REMOVE, party, agentId);
        }
    }
    AvCharUpdateFlags(agentId);
}

void PartyCliOnHenchmenClear(uint32_t partyId)
{
    PartyCliParty* party = PartyCliFindParty(partyId);
    if (!party)
        return;
    party->henchmen.clear();
    PartyCliMarkDirty(party);
    PartyCliBroadcastValue(PARTY_UI_MSG_HENCHMEN_CLEAR, PartyCliUiIndex(party));
    // The cleared list no longer tells which agents left, so all agents are refreshed instead of
    // single ones.
    AvCharUpdateAllFlags();
}

void PartyCliOnHeroAdd(uint32_t partyId, uint32_t ownerPlayerId, uint32_t heroAgentId,
                       uint32_t value1, uint32_t value2)
{
    bool building;
    PartyCliParty* party = PartyCliMemberTarget(partyId, "hero", &building);
    if (!party || !PartyCliMemberFits(party, party->heroes,
                                      [](const PartyCliHero& h) { return h.agentId; },
                                      heroAgentId, "hero"))
        return;
    // The initialiser follows the field order of PartyCliHero: value1 goes third and value2 last,
    // with two zeros between. Changing that struct's order means changing this line.
    party->heroes.push_back({heroAgentId, ownerPlayerId, value1, 0, 0, value2});
    PartyCliMarkDirty(party);
    if (!building)
        PartyCliBroadcastEntry(PARTY_UI_MSG_HERO_ADD, party, &party->heroes.back());
    AvCharUpdateFlags(heroAgentId);
}

void PartyCliOnHeroRemove(uint32_t partyId, uint32_t value, uint32_t heroAgentId)
{
    PartyCliParty* party = PartyCliFindParty(partyId);
    if (!party)
        return;
    auto found =
        std::find_if(party->heroes.begin(), party->heroes.end(),
                     [heroAgentId](const PartyCliHero& h) { return h.agentId == heroAgentId; });
    if (found == party->heroes.end()) {
        LOG_AT(1, "Party: removal of unknown hero %u of party %u dropped", heroAgentId, partyId);
        return;
    }
    // Read before the erase, which invalidates the iterator. A hero whose value1 is 0 leaves the
    // list without a UI message, though the party is still marked dirty and the agent refreshed.
    const uint32_t heroValue = found->value1;
    party->heroes.erase(found);
    PartyCliMarkDirty(party);
    if (heroValue) {
        const PartyCliHeroRemoveRec rec{PartyCliUiIndex(party), heroAgentId, value, heroValue};
        PartyCliBroadcast(PARTY_UI_MSG_HERO_REMOVE, &rec, sizeof(rec));
    }
    AvCharUpdateFlags(heroAgentId);
}

// Puts a party in the incoming or the outgoing list. The party's link field records which one, so
// a party already linked is refused and has to be unlinked before it can change lists.
void PartyCliOnLink(uint32_t partyId, EPartyLink list)
{
    PartyCliParty* party = PartyCliRequireParty(partyId, "link");
    if (!party)
        return;
    if (party->link != PARTY_LINK_NONE) {
        LOG_AT(1, "Party: link of the linked party %u dropped", partyId);
        return;
    }
    PartyClient* client = PartyCliClient();
    party->link = list;
    const bool incoming = list == PARTY_LINK_INCOMING;
    (incoming ? client->incoming : client->outgoing).push_back(party->partyId);
    PartyCliBroadcastValue(incoming ? PARTY_UI_MSG_INCOMING_ADD : PARTY_UI_MSG_OUTGOING_ADD,
                           PartyCliUiIndex(party));
}

void PartyCliOnUnlink(uint32_t partyId, EPartyLink list, uint32_t way)
{
    PartyCliParty* party = PartyCliRequireParty(partyId, "unlink");
    if (!party)
        return;
    // The named list must match the recorded link; otherwise the field would be reset while the id
    // stayed behind in the other list.
    if (party->link != list) {
        LOG_AT(1, "Party: unlink of party %u, which is not in that list, dropped", partyId);
        return;
    }
    PartyClient* client = PartyCliClient();
    party->link = PARTY_LINK_NONE;
    std::erase(list == PARTY_LINK_INCOMING ? client->incoming : client->outgoing, party->partyId);
    PartyCliBroadcastId(PARTY_UI_MSG_UNLINK, party, way);
}

void PartyCliOnLeader(uint32_t on)
{
    PartyCliSetFlag(PARTY_FLAG_LEADER, on != 0);
    PartyCliBroadcast(PARTY_UI_MSG_LEADER, nullptr, 0);
}

void PartyCliOnPlayerAdd(uint32_t partyId, uint32_t playerId, uint32_t flags)
{
    bool building;
    PartyCliParty* party = PartyCliMemberTarget(partyId, "player", &building);
    if (!party || !PartyCliMemberFits(party, party->players,
                                      [](const PartyCliPlayer& p) { return p.playerId; },
                                      playerId, "player"))
        return;
    // Only the ready and member bits are taken from the message; any other bit is dropped.
    party->players.push_back({playerId, 0, flags & (PARTY_PLAYER_READY | PARTY_PLAYER_MEMBER)});
    PartyCliMarkDirty(party);
    if (!building)
        PartyCliBroadcastEntry(PARTY_UI_MSG_PLAYER_ADD, party, &party->players.back());
}

void PartyCliOnPlayerFlag(uint32_t partyId, uint32_t playerId, uint32_t flag, bool on,
                          uint32_t msgId)
{
    PartyCliParty* party = PartyCliRequireParty(partyId, "player flag");
    if (!party)
        return;
    PartyCliPlayer* player = PartyCliRequirePlayer(party, playerId, "player flag");
    if (!player)
        return;
    // The entry is broadcast under the caller's message id even when the bit already had the
    // wanted value. The party is not marked dirty, as its membership is unchanged.
    player->flags = on ? player->flags | flag : player->flags & ~flag;
    PartyCliBroadcastEntry(msgId, party, player);
}

void PartyCliOnPlayerRemove(uint32_t partyId, uint32_t playerId)
{
    PartyCliParty* party = PartyCliRequireParty(partyId, "player removal");
    if (!party)
        return;
    PartyCliPlayer* player = PartyCliRequirePlayer(party, playerId, "player removal");
    if (!player)
        return;
    // The index is worked out while the pointer is still valid; the erase shifts later players
    // down, so neither player nor older entry pointers may be used after it. Marks need the same
    // index, and only those of the own party exist.
    const uint32_t entry = uint32_t(player - party->players.data());
    party->players.erase(party->players.begin() + entry);
    if (party == PartyCliClient()->m_partyClient)
        PartyCliMarksOnRemove(entry);
    PartyCliMarkDirty(party);
    PartyCliBroadcastId(PARTY_UI_MSG_PLAYER_REMOVE, party, playerId);
    // A player without an agent gives 0 here, and then there are no flags to refresh.
    if (const uint32_t agent = CharCliPlayerGetAgent(playerId))
        AvCharUpdateFlags(agent);
}

void PartyCliOnDescribeStart(uint32_t partyId)
{
    PartyClient* client = PartyCliClient();
    // One description can be open at a time. A second start is refused, because replacing the
    // pointer would lose the party already being built.
    if (client->m_partyBuilding) {
        LOG_AT(1, "Party: description of party %u while party %u is open dropped", partyId,
               client->m_partyBuilding->partyId);
        return;
    }
    // The new party is reachable through m_partyBuilding alone until its end message, so a
    // half-filled party does not show up among the stored ones.
    client->m_partyBuilding = MEM_NEW(PartyCliParty);
    client->m_partyBuilding->partyId = partyId;
}

void PartyCliOnDescribeEnd(uint32_t partyId)
{
    PartyClient* client = PartyCliClient();
    PartyCliParty* built = client->m_partyBuilding;
    if (!built || built->partyId != partyId) {
        LOG_AT(1, "Party: end of a description of party %u that was not started dropped", partyId);
        return;
    }
    PartyCliParty* existing = PartyCliFindParty(partyId);
    if (existing) {
        // A known party keeps its object and takes over just the three member lists. Pointers to
        // it, such as m_partyClient, stay valid, and its link and value survive.
        existing->players = std::move(built->players);
        existing->henchmen = std::move(built->henchmen);
        existing->heroes = std::move(built->heroes);
        // The player list was replaced, so marks that index it have lost their meaning.
        if (existing == client->m_partyClient)
            client->marks.clear();
        PartyCliMarkDirty(existing);
        MEM_DELETE(built);
    } else if (!partyId) {
        LOG_AT(1, "Party: description of the own party before it is named dropped");
        MEM_DELETE(built);
    } else {
        // Parties are stored at their id: id 5 with three slots grows the vector to six and leaves
        // 3 and 4 null. The list takes over the built object, so it is not deleted on this path.
        if (client->parties.size() <= partyId)
            client->parties.resize(partyId + 1);
        client->parties[partyId] = built;
    }
    // On each path above the built party has been deleted or handed over, so the pointer is
    // dropped to let the next description start.
    client->m_partyBuilding = nullptr;
    AvCharUpdateAllFlags();
}

void PartyCliOnFlag100()
{
    PartyCliClient()->flags |= PARTY_FLAG_OBSERVED_PARTIES;
    PartyCliBroadcast(PARTY_UI_MSG_OBSERVED_PARTIES, nullptr, 0);
}

void PartyCliOnA1Status(uint32_t code)
{
    PartyCliClient()->flags &= ~PARTY_FLAG_A1_WAIT;
    PartyCliBroadcastStatus(PARTY_UI_MSG_A1_STATUS, code);
}

void PartyCliOnFormations(const uint16_t* values, unsigned valueCount,
                          const PartyCliTriple* triples, unsigned tripleCount)
{
    PartyCliContext* context = PartyCliGetContext();
    // The arrays are copied into the context, and the record below points at those copies and not
    // at the message's buffers. The next formations message may move them. Zero counts leave empty
    // lists.
    context->formationValues.assign(values, values + valueCount);
    context->formationTriples.assign(triples, triples + tripleCount);
    context->listFlags |= 1;
    const PartyCliFormationsRec rec{
        context->formationValues.data(), uint32_t(context->formationValues.size()),
        context->formationTriples.data(), uint32_t(context->formationTriples.size())};
    PartyCliBroadcast(PARTY_UI_MSG_FORMATIONS, &rec, sizeof(rec));
}

void PartyCliOnObserveOffered()
{
    PartyCliClient()->flags |= PARTY_FLAG_OBSERVE;
    PartyCliBroadcast(PARTY_UI_MSG_OBSERVE_OFFERED, nullptr, 0);
}

void PartyCliOnGameState(uint32_t state, uint32_t flag, const char16_t* text)
{
    PartyClient* client = PartyCliClient();
    // The waits end and the notice bit is set before the test for an unchanged state, so a
    // repeated state still updates the flags.
    client->flags &= ~(PARTY_FLAG_A1_WAIT | PARTY_FLAG_JOIN_WAIT);
    PartyCliSetFlag(PARTY_FLAG_NOTICE, state && flag);
    if (state == client->gameState)
        return;
    // The lock is held once for the whole time the state is nonzero. Going 0, 2, 3, 0 takes it at
    // 2, does neither lock nor UI message at 3, and releases it at the end. The text is announced
    // only on entering from 0.
    if (!client->gameState) {
        PartyCliLockTake();
        PartyCliBroadcastValue(PARTY_UI_MSG_GAME_STATE, 1);
        if (text && text[0]) {
            const PartyCliNoticeRec rec{text, flag, 0};
            PartyCliBroadcast(PARTY_UI_MSG_NOTICE, &rec, sizeof(rec));
        }
    } else if (!state) {
        PartyCliBroadcastValue(PARTY_UI_MSG_GAME_STATE, 0);
        PartyCliLockRelease();
    }
    // Stored after the broadcasts, which therefore still run with the old state, but before the
    // refresh, so the tournament notice sees the new one.
    client->gameState = state;
    MissionCliTournamentRefreshNotice();
}

// A value for an unknown party is ignored without a log line.
void PartyCliOnPartyValue(uint32_t partyId, uint32_t value)
{
    PartyCliParty* party = PartyCliFindParty(partyId);
    if (!party)
        return;
    party->value = value;
    PartyCliBroadcastId(PARTY_UI_MSG_VALUE, party, value);
}

void PartyCliOnJoinStatus(uint32_t code)
{
    PartyCliClient()->flags &= ~PARTY_FLAG_JOIN_WAIT;
    PartyCliBroadcastJoin(code, 8, PartyCliStatusText(code));
}

// The text comes ready from the server, so the code is fixed to PARTY_STATUS_ACCEPTED and no
// status text is looked up.
void PartyCliOnJoinText(const char16_t* text)
{
    PartyCliClient()->flags &= ~PARTY_FLAG_JOIN_WAIT;
    PartyCliBroadcastJoin(PARTY_STATUS_ACCEPTED, 8, text);
}

// The result travels in the kind field, with the code fixed to PARTY_STATUS_ACCEPTED; the result's
// own row supplies just the text.
void PartyCliOnJoinResult(uint32_t result)
{
    PartyCliClient()->flags &= ~PARTY_FLAG_JOIN_WAIT;
    PartyCliBroadcastJoin(PARTY_STATUS_ACCEPTED, result,
                          PartyCliStatusText(PartyCliResultCode(result)));
}

void PartyCliOnResult(uint32_t result)
{
    // The record keeps the raw result as its code, while the text comes from the shifted row, so
    // looking up the text again from that code would give a different row. No chat line is
    // written.
    const PartyCliStatusRec rec{result, PartyCliStatusText(PartyCliResultCode(result))};
    PartyCliBroadcast(PARTY_UI_MSG_RESULT, &rec, sizeof(rec));
}
