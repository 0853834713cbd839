// Incoming messages of the cinematic module (0xfd to 0x104), one handler per
// message, named by its id. Each takes the decoded record, hands the fields
// to the cinematic client and returns 1.
#pragma once

#include <cstdint>

const uint32_t CINEMATIC_MSG_SKIP_REQUEST = 0x61;

int CinematicMsgRecvFD(const void* record, void* param);
int CinematicMsgRecvFE(const void* record, void* param);
int CinematicMsgRecvFF(const void* record, void* param);
int CinematicMsgRecv100(const void* record, void* param);
int CinematicMsgRecv101(const void* record, void* param);
int CinematicMsgRecv102(const void* record, void* param);
int CinematicMsgRecv103(const void* record, void* param);
int CinematicMsgRecv104(const void* record, void* param);
