// The party client's own helpers and its handlers of the server's party
// messages, which the receive stubs call with the decoded fields.
#pragma once

#include "game/party/partycli.h"

#include <cstdint>

PartyClient* PartyCliClient();
// The party of an id, the own party for 0; null when there is none.
PartyCliParty* PartyCliFindParty(uint32_t partyId);
// The index UI records carry: 0 for the own party, else the party's id.
uint32_t PartyCliUiIndex(const PartyCliParty* party);
void PartyCliBroadcast(uint32_t msgId, const void* data, unsigned bytes);
void PartyCliBroadcastValue(uint32_t msgId, uint32_t value);
void PartyCliMarkDirty(PartyCliParty* party);
// A refusal of the battle family: UI 0x10000117 and a chat line.
void PartyCliPostRequestStatus(uint32_t code);

// Handlers of the received party messages.
void PartyCliOnOwnParty(uint32_t partyId, uint32_t leader);
void PartyCliOnBattleAdd(uint32_t index, uint32_t kind, const char16_t* name, uint32_t value1,
                         uint32_t value2, uint32_t tournamentId, bool notify);
void PartyCliOnBattlesClear();
void PartyCliOnBattlesChanged();
void PartyCliOnBattleRemove(uint32_t index);
void PartyCliOnBattleStatus(uint32_t code);
void PartyCliOnBattleActive(bool on);
void PartyCliOnNotice(uint32_t value, uint32_t flag, const char16_t* text);
void PartyCliOnRequestStatus(uint32_t code);
void PartyCliOnFlags2(uint32_t value);
void PartyCliOnMissionFlag(uint32_t on);
void PartyCliOnHenchmanAdd(uint32_t partyId, uint32_t agentId, const char16_t* name,
                           uint32_t value1, uint32_t value2);
void PartyCliOnHenchmanRemove(uint32_t partyId, uint32_t agentId);
void PartyCliOnHenchmenClear(uint32_t partyId);
void PartyCliOnHeroAdd(uint32_t partyId, uint32_t ownerPlayerId, uint32_t heroAgentId,
                       uint32_t value1, uint32_t value2);
void PartyCliOnHeroRemove(uint32_t partyId, uint32_t value, uint32_t heroAgentId);
void PartyCliOnLink(uint32_t partyId, EPartyLink list);
void PartyCliOnUnlink(uint32_t partyId, EPartyLink list, uint32_t way);
void PartyCliOnLeader(uint32_t on);
void PartyCliOnPlayerAdd(uint32_t partyId, uint32_t playerId, uint32_t flags);
// Sets (on) or clears player flag bits and broadcasts msgId.
void PartyCliOnPlayerFlag(uint32_t partyId, uint32_t playerId, uint32_t flag, bool on,
                          uint32_t msgId);
void PartyCliOnPlayerRemove(uint32_t partyId, uint32_t playerId);
void PartyCliOnDescribeStart(uint32_t partyId);
void PartyCliOnDescribeEnd(uint32_t partyId);
void PartyCliOnFlag100();
void PartyCliOnA1Status(uint32_t code);
void PartyCliOnFormations(const uint16_t* values, unsigned valueCount,
                          const PartyCliTriple* triples, unsigned tripleCount);
void PartyCliOnObserveOffered();
void PartyCliOnGameState(uint32_t state, uint32_t flag, const char16_t* text);
void PartyCliOnPartyValue(uint32_t partyId, uint32_t value);
void PartyCliOnJoinStatus(uint32_t code);
void PartyCliOnJoinText(const char16_t* text);
void PartyCliOnJoinResult(uint32_t result);
void PartyCliOnResult(uint32_t result);

// Party search handlers.
void PartySearchOnListing(const PartySearchListing& listing);
void PartySearchOnOwnListing(uint32_t id);
void PartySearchOnListingRemove(uint32_t id);
void PartySearchOnListingValues(uint32_t id, uint32_t d, uint32_t e);
void PartySearchOnListingCounts(uint32_t id, uint32_t a, uint32_t b);
void PartySearchOnAsk(uint32_t from, uint32_t to);
void PartySearchOnUnask(uint32_t from, uint32_t to);
