// Incoming messages of the gadget module (0x106 to 0x114), one handler per
// message, named by its id. They take the decoded record, hand its fields to
// the gadget client (gadgetcli.h) and return 1. Message
// 0x109 brings the fields of character message 0x7d (a shorter text, a 16-bit
// last value) and goes to the character client's handler of 0x7d in that
// message's record form.
#pragma once

int GadgetMsgRecv106(const void* record, void* param);
int GadgetMsgRecv107(const void* record, void* param);
int GadgetMsgRecv108(const void* record, void* param);
int GadgetMsgRecv109(const void* record, void* param);
int GadgetMsgRecv10A(const void* record, void* param);
int GadgetMsgRecv10B(const void* record, void* param);
int GadgetMsgRecv10D(const void* record, void* param);
int GadgetMsgRecv10E(const void* record, void* param);
int GadgetMsgRecv10F(const void* record, void* param);
int GadgetMsgRecv110(const void* record, void* param);
int GadgetMsgRecv111(const void* record, void* param);
int GadgetMsgRecv112(const void* record, void* param);
int GadgetMsgRecv113(const void* record, void* param);
int GadgetMsgRecv114(const void* record, void* param);
int GadgetMsgRecv10C(const void* record, void* param);
