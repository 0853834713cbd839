// Incoming messages of the cinematic module (0xfd to 0x104), one handler per
// message, named by its id. They take the decoded record and return 1; until
// the cinematic client acts on them they log and drop the message.
#pragma once

int CinematicMsgRecvFD(const void* record, void* param);
int CinematicMsgRecvFE(const void* record, void* param);
int CinematicMsgRecvFF(const void* record, void* param);
int CinematicMsgRecv100(const void* record, void* param);
int CinematicMsgRecv101(const void* record, void* param);
int CinematicMsgRecv102(const void* record, void* param);
int CinematicMsgRecv103(const void* record, void* param);
int CinematicMsgRecv104(const void* record, void* param);
