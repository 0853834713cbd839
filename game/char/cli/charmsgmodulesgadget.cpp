/*
 * Describes the field layout of the incoming gadget messages and binds each to its handler. Each
 * definition starts with the message id, followed by its field descriptors, and one row joins it
 * to its length and handler. This module has no send rows, so on the client it only receives; a
 * peer that registers the tables swapped only sends these.
 */
#include "game/char/cli/charmsgmodulesint.h"
#include "game/gadget/gadgetmsg.h"

using namespace charmsgmodules;

namespace {

const uint32_t DEF_GADGET_RECV_106[] = {0x106, AGENT_ID, Int(4), Int(4), Int(1), Text(32)};
const uint32_t DEF_GADGET_RECV_107[] = {0x107, AGENT_ID};
// The text limit excludes its own value: Text(122) admits at most 121 characters.
const uint32_t DEF_GADGET_RECV_108[] = {0x108, Int(4), Text(122)};
const uint32_t DEF_GADGET_RECV_109[] = {0x109, Int(1), Text(122), Int(4), Int(2)};
const uint32_t DEF_GADGET_RECV_10A[] = {0x10a, Text(122)};
const uint32_t DEF_GADGET_RECV_10B[] = {0x10b, Int(4)};
const uint32_t DEF_GADGET_RECV_10D[] = {0x10d, Int(2), Int(1), Int(4)};
const uint32_t DEF_GADGET_RECV_10E[] = {0x10e, Int(2), Int(1)};
const uint32_t DEF_GADGET_RECV_10F[] = {0x10f, Int(2), Int(4)};
const uint32_t DEF_GADGET_RECV_110[] = {0x110, Int(2), Int(4), Int(4)};
const uint32_t DEF_GADGET_RECV_111[] = {0x111, Int(4), Int(1)};
const uint32_t DEF_GADGET_RECV_112[] = {0x112, Int(4), Text(32)};
const uint32_t DEF_GADGET_RECV_113[] = {0x113, Int(4), Int(4)};
const uint32_t DEF_GADGET_RECV_114[] = {0x114, Int(4), Int(4)};
// This id stands last here and in the row table, so rows are not in id order. Row 6 holds 0x10d,
// not 0x10c, which is at row 14; find a row by the id in its definition, never by id - 0x106.
const uint32_t DEF_GADGET_RECV_10C[] = {0x10c, Int(4)};

} // namespace

// The header fixes the size at 15. An extra row fails to compile, but a missing one compiles and
// leaves a zeroed row that is still counted and registered, so change the constant together with
// the rows.
const MsgRecvRow GADGET_RECV_ROWS[GADGET_RECV_ROW_COUNT] = {
    {DEF_GADGET_RECV_106, arrsize(DEF_GADGET_RECV_106), GadgetMsgRecv106},
    {DEF_GADGET_RECV_107, arrsize(DEF_GADGET_RECV_107), GadgetMsgRecv107},
    {DEF_GADGET_RECV_108, arrsize(DEF_GADGET_RECV_108), GadgetMsgRecv108},
    {DEF_GADGET_RECV_109, arrsize(DEF_GADGET_RECV_109), GadgetMsgRecv109},
    {DEF_GADGET_RECV_10A, arrsize(DEF_GADGET_RECV_10A), GadgetMsgRecv10A},
    {DEF_GADGET_RECV_10B, arrsize(DEF_GADGET_RECV_10B), GadgetMsgRecv10B},
    {DEF_GADGET_RECV_10D, arrsize(DEF_GADGET_RECV_10D), GadgetMsgRecv10D},
    {DEF_GADGET_RECV_10E, arrsize(DEF_GADGET_RECV_10E), GadgetMsgRecv10E},
    {DEF_GADGET_RECV_10F, arrsize(DEF_GADGET_RECV_10F), GadgetMsgRecv10F},
    {DEF_GADGET_RECV_110, arrsize(DEF_GADGET_RECV_110), GadgetMsgRecv110},
    {DEF_GADGET_RECV_111, arrsize(DEF_GADGET_RECV_111), GadgetMsgRecv111},
    {DEF_GADGET_RECV_112, arrsize(DEF_GADGET_RECV_112), GadgetMsgRecv112},
    {DEF_GADGET_RECV_113, arrsize(DEF_GADGET_RECV_113), GadgetMsgRecv113},
    {DEF_GADGET_RECV_114, arrsize(DEF_GADGET_RECV_114), GadgetMsgRecv114},
    {DEF_GADGET_RECV_10C, arrsize(DEF_GADGET_RECV_10C), GadgetMsgRecv10C},
};
