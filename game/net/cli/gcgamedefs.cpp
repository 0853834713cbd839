/*
 * Defines the wire layout of the base messages: each definition starts with the message id,
 * followed by one field for each remaining member of the matching struct in the header.
 */
#include "game/net/cli/gcgamecmd.h"

namespace {

const uint32_t INT4 = MSG_FIELD(MSG_FIELD_INT, 0, 4);
const uint32_t TEXT = MSG_FIELD(MSG_FIELD_STRING, 1, GC_GAME_TEXT_CHARS);

const uint32_t DEF_LEAVE[] = {GC_GAME_MSG_LEAVE};
const uint32_t DEF_FPS[] = {GC_GAME_MSG_FPS, INT4};
const uint32_t DEF_REASON[] = {GC_GAME_MSG_REASON, INT4};
const uint32_t DEF_TRANS_RESULT[] = {GC_GAME_MSG_TRANS_RESULT, INT4, INT4};
const uint32_t DEF_TEXT[] = {GC_GAME_MSG_TEXT, INT4, INT4, TEXT, TEXT};
const uint32_t DEF_PING[] = {GC_GAME_MSG_PING};
const uint32_t DEF_LATENCY[] = {GC_GAME_MSG_LATENCY, INT4};

} // namespace

const MsgSendRow GC_GAME_SEND_ROWS[2] = {
    {DEF_LEAVE, arrsize(DEF_LEAVE)},
    {DEF_FPS, arrsize(DEF_FPS)},
};
const unsigned GC_GAME_SEND_ROW_COUNT = 2;

// The client attaches its handlers to these entries by position, so a new or moved entry needs the
// same change in that handler table.
const GcGameRecvDef GC_GAME_RECV_DEFS[5] = {
    {DEF_REASON, arrsize(DEF_REASON)},   {DEF_TRANS_RESULT, arrsize(DEF_TRANS_RESULT)},
    {DEF_TEXT, arrsize(DEF_TEXT)},       {DEF_PING, arrsize(DEF_PING)},
    {DEF_LATENCY, arrsize(DEF_LATENCY)},
};
const unsigned GC_GAME_RECV_DEF_COUNT = 5;
