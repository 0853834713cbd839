// The mission module's messages: the ids and records of what the client
// sends, and one handler per incoming message (0x16d to 0x1b0), named by its
// id. A handler takes the decoded record, hands its fields to the mission
// client and returns 1; a message the client does not act on yet is logged
// once and dropped.
#pragma once

#include <cstdint>

// Client to server (the content manifests and feats send their own).
const uint32_t MISSION_MSG_ALT_READY = 0x87;
const uint32_t MISSION_MSG_CREATE_ACK = 0x88;
const uint32_t MISSION_MSG_CHAR_CREATE = 0x89;
const uint32_t MISSION_MSG_MAP_FAILED = 0x8a;
const uint32_t MISSION_MSG_OBSERVE = 0x8c;
const uint32_t MISSION_MSG_OBSERVE_LIST = 0x8d;
const uint32_t MISSION_MSG_MAP_LOADED = 0x8e;
const uint32_t MISSION_MSG_READY = 0x8f;

// UI messages of the stateless handlers.
const uint32_t MISSION_UI_MSG_CREATE_ALLOWED = 0x10000093; // none
const uint32_t MISSION_UI_MSG_CHAR_CREATED = 0x10000094;   // MissionCliCharCreatedRec
const uint32_t MISSION_UI_MSG_CREATE_FAILED = 0x10000095;  // {error code}
const uint32_t MISSION_UI_MSG_VALUE = 0x10000097;          // {value}
const uint32_t MISSION_UI_MSG_FLAG = 0x10000098;           // {0, value == 2}
const uint32_t MISSION_UI_MSG_SUMMARY = 0x10000099;        // {map id, byte, word}
const uint32_t MISSION_UI_MSG_TEXT = 0x100000a8;           // const char16_t*
// none: the account's mission values (its chapter data, which character
// creation, the character list and the store's unlocks read) changed.
const uint32_t MISSION_UI_MSG_ACCOUNT_VALUES = 0x10000006;

struct MissionMsgSendLoginKey
{
    uint32_t id;
    uint8_t key[16];
};

// 0x187 as the character-creation screen takes it.
struct MissionCliCharCreatedRec
{
    uint32_t key[4];
    const char16_t* name;
    uint32_t value;
    uint32_t summaryBytes;
    const uint8_t* summary;
};

// 0x89: the character-creation screen submits a name (at most 19
// characters) and an 8-byte value.
void MissionCliCharCreateSend(const char16_t* name, const uint8_t value[8]);

int MissionMsgRecv16D(const void* record, void* param);
int MissionMsgRecv16E(const void* record, void* param);
int MissionMsgRecv16F(const void* record, void* param);
int MissionMsgRecv170(const void* record, void* param);
int MissionMsgRecv171(const void* record, void* param);
int MissionMsgRecv172(const void* record, void* param);
int MissionMsgRecv173(const void* record, void* param);
int MissionMsgRecv174(const void* record, void* param);
int MissionMsgRecv175(const void* record, void* param);
int MissionMsgRecv176(const void* record, void* param);
int MissionMsgRecv177(const void* record, void* param);
int MissionMsgRecv178(const void* record, void* param);
int MissionMsgRecv179(const void* record, void* param);
int MissionMsgRecv17A(const void* record, void* param);
int MissionMsgRecv17B(const void* record, void* param);
int MissionMsgRecv17C(const void* record, void* param);
int MissionMsgRecv17D(const void* record, void* param);
int MissionMsgRecv17E(const void* record, void* param);
int MissionMsgRecv17F(const void* record, void* param);
int MissionMsgRecv180(const void* record, void* param);
int MissionMsgRecv181(const void* record, void* param);
int MissionMsgRecv182(const void* record, void* param);
int MissionMsgRecv183(const void* record, void* param);
int MissionMsgRecv184(const void* record, void* param);
int MissionMsgRecv185(const void* record, void* param);
int MissionMsgRecv186(const void* record, void* param);
int MissionMsgRecv187(const void* record, void* param);
int MissionMsgRecv188(const void* record, void* param);
int MissionMsgRecv189(const void* record, void* param);
int MissionMsgRecv18A(const void* record, void* param);
int MissionMsgRecv18B(const void* record, void* param);
int MissionMsgRecv18C(const void* record, void* param);
int MissionMsgRecv18D(const void* record, void* param);
int MissionMsgRecv18E(const void* record, void* param);
int MissionMsgRecv18F(const void* record, void* param);
int MissionMsgRecv190(const void* record, void* param);
int MissionMsgRecv191(const void* record, void* param);
int MissionMsgRecv192(const void* record, void* param);
int MissionMsgRecv193(const void* record, void* param);
int MissionMsgRecv194(const void* record, void* param);
int MissionMsgRecv195(const void* record, void* param);
int MissionMsgRecv196(const void* record, void* param);
int MissionMsgRecv197(const void* record, void* param);
int MissionMsgRecv198(const void* record, void* param);
int MissionMsgRecv199(const void* record, void* param);
int MissionMsgRecv19A(const void* record, void* param);
int MissionMsgRecv19B(const void* record, void* param);
int MissionMsgRecv19C(const void* record, void* param);
int MissionMsgRecv19D(const void* record, void* param);
int MissionMsgRecv19E(const void* record, void* param);
int MissionMsgRecv19F(const void* record, void* param);
int MissionMsgRecv1A0(const void* record, void* param);
int MissionMsgRecv1A1(const void* record, void* param);
int MissionMsgRecv1A2(const void* record, void* param);
int MissionMsgRecv1A3(const void* record, void* param);
int MissionMsgRecv1A4(const void* record, void* param);
int MissionMsgRecv1A5(const void* record, void* param);
int MissionMsgRecv1A6(const void* record, void* param);
int MissionMsgRecv1A7(const void* record, void* param);
int MissionMsgRecv1A8(const void* record, void* param);
int MissionMsgRecv1A9(const void* record, void* param);
int MissionMsgRecv1AA(const void* record, void* param);
int MissionMsgRecv1AB(const void* record, void* param);
int MissionMsgRecv1AC(const void* record, void* param);
int MissionMsgRecv1AD(const void* record, void* param);
int MissionMsgRecv1AE(const void* record, void* param);
int MissionMsgRecv1AF(const void* record, void* param);
int MissionMsgRecv1B0(const void* record, void* param);
