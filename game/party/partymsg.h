// Incoming messages of the party module (0x1b1 to 0x1e4), one handler per
// message, named by its id. They take the decoded record and return 1; until
// the party client acts on them they log and drop the message. Message
// 0x1d3 is handled by the mission module's handler of 0x19b.
#pragma once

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
