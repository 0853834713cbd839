// The party module's messages on the game channel. Incoming (0x1b1 to
// 0x1e4): one receive stub per message, named by its id; each reads the
// decoded record's fields in order, hands them to the party client or party
// search, and returns 1. Message 0x1d3 is handled by the mission module's
// handler of 0x19b. Outgoing (0x96 to 0xb0): builders that fill the message
// record and send it on the game connection; the party client's requests
// decide when they run.
#pragma once

#include <cstdint>

const uint32_t PARTY_DESTINATION_WORDS = 9; // the game frame's destination record
const unsigned PARTY_INVITE_NAME_CHARS = 20;
const unsigned PARTY_JOIN_TEXT_CHARS = 64;
const unsigned PARTY_LISTING_INVITE_NAME_CHARS = 32;

void PartyMsgSendBattleRequest();
void PartyMsgSendBattleCancel();
void PartyMsgSendFormationsRequest();
void PartyMsgSendMissionFlag(uint32_t on);
void PartyMsgSendAccept(uint32_t partyId);
void PartyMsgSendCancelOutgoing(uint32_t partyId);
void PartyMsgSendDecline(uint32_t partyId);
void PartyMsgSendInvitePlayer(uint32_t playerId);
void PartyMsgSendInviteAgent(uint32_t agentId);
void PartyMsgSendInviteByName(const char16_t* name);
void PartyMsgSendLeave();
void PartyMsgSendA1();
void PartyMsgSendJoinBattle(uint32_t battleIndex, const char16_t* text);
void PartyMsgSendTravelAny(uint32_t value);
void PartyMsgSendTravel(uint32_t mission, uint32_t value, uint32_t value2);
void PartyMsgSendObserve();
void PartyMsgSendHenchmanAdd(uint32_t agentId);
void PartyMsgSendHenchmanKick(uint32_t agentId);
void PartyMsgSendInviteListing(uint32_t value, const char16_t* name, uint32_t listingId);
void PartyMsgSendSearchRequest();
void PartyMsgSendListingRequest(uint32_t listingId);
void PartyMsgSendListingAnswer(uint32_t listingId);
void PartyMsgSendListingPost(uint32_t value);
void PartyMsgSendPlayerRequest(uint32_t value);
// The game frame's destination request: kind 0 sends the record's first 16
// bytes (0xae), kind 1 its words 6, 7, 4 and 5 (0xaf), kind 2 nothing of it
// (0xb0); each with the value. Another kind sends nothing.
void PartyMsgSendDestination(uint32_t kind, const uint32_t destination[PARTY_DESTINATION_WORDS],
                             uint32_t value);

int PartyMsgRecv1B1(const void* record, void* param);
int PartyMsgRecv1B2(const void* record, void* param);
int PartyMsgRecv1B3(const void* record, void* param);
int PartyMsgRecv1B4(const void* record, void* param);
int PartyMsgRecv1B5(const void* record, void* param);
int PartyMsgRecv1B6(const void* record, void* param);
int PartyMsgRecv1B7(const void* record, void* param);
int PartyMsgRecv1B8(const void* record, void* param);
int PartyMsgRecv1B9(const void* record, void* param);
int PartyMsgRecv1BA(const void* record, void* param);
int PartyMsgRecv1BB(const void* record, void* param);
int PartyMsgRecv1BC(const void* record, void* param);
int PartyMsgRecv1BD(const void* record, void* param);
int PartyMsgRecv1BE(const void* record, void* param);
int PartyMsgRecv1BF(const void* record, void* param);
int PartyMsgRecv1C0(const void* record, void* param);
int PartyMsgRecv1C1(const void* record, void* param);
int PartyMsgRecv1C2(const void* record, void* param);
int PartyMsgRecv1C4(const void* record, void* param);
int PartyMsgRecv1C3(const void* record, void* param);
int PartyMsgRecv1C6(const void* record, void* param);
int PartyMsgRecv1C5(const void* record, void* param);
int PartyMsgRecv1C8(const void* record, void* param);
int PartyMsgRecv1C7(const void* record, void* param);
int PartyMsgRecv1C9(const void* record, void* param);
int PartyMsgRecv1CD(const void* record, void* param);
int PartyMsgRecv1CE(const void* record, void* param);
int PartyMsgRecv1CA(const void* record, void* param);
int PartyMsgRecv1CB(const void* record, void* param);
int PartyMsgRecv1CC(const void* record, void* param);
int PartyMsgRecv1CF(const void* record, void* param);
int PartyMsgRecv1D0(const void* record, void* param);
int PartyMsgRecv1D1(const void* record, void* param);
int PartyMsgRecv1D2(const void* record, void* param);
int PartyMsgRecv1D4(const void* record, void* param);
int PartyMsgRecv1D7(const void* record, void* param);
int PartyMsgRecv1D5(const void* record, void* param);
int PartyMsgRecv1D6(const void* record, void* param);
int PartyMsgRecv1D8(const void* record, void* param);
int PartyMsgRecv1D9(const void* record, void* param);
int PartyMsgRecv1DA(const void* record, void* param);
int PartyMsgRecv1DB(const void* record, void* param);
int PartyMsgRecv1DC(const void* record, void* param);
int PartyMsgRecv1DD(const void* record, void* param);
int PartyMsgRecv1DE(const void* record, void* param);
int PartyMsgRecv1DF(const void* record, void* param);
int PartyMsgRecv1E0(const void* record, void* param);
int PartyMsgRecv1E1(const void* record, void* param);
int PartyMsgRecv1E2(const void* record, void* param);
int PartyMsgRecv1E3(const void* record, void* param);
int PartyMsgRecv1E4(const void* record, void* param);
