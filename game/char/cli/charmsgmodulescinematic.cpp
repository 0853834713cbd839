/*
 * Describes the field layout of the cinematic messages and ties each incoming one to its handler.
 * A definition is an array of 32-bit words: the message id, then the field descriptors in order.
 * The rows point at these arrays and take their lengths from arrsize, so a field can be added
 * without touching a count. A peer registers the same definitions, which keeps both directions in
 * step.
 */
#include "game/char/cli/charmsgmodulesint.h"
#include "game/cinematic/cinematicmsg.h"

using namespace charmsgmodules;

namespace {

const uint32_t DEF_CINEMATIC_SEND_61[] = {0x61};
const uint32_t DEF_CINEMATIC_RECV_FD[] = {0xfd};
const uint32_t DEF_CINEMATIC_RECV_FE[] = {0xfe, Int(1), Int(1)};
const uint32_t DEF_CINEMATIC_RECV_FF[] = {0xff, Int(1)};
const uint32_t DEF_CINEMATIC_RECV_100[] = {0x100, Int(1)};
const uint32_t DEF_CINEMATIC_RECV_101[] = {0x101, Int(4), Int(2), Text(80)};
const uint32_t DEF_CINEMATIC_RECV_102[] = {0x102};
// The count descriptor must stand directly before ARRAY_DATA, whose size it gives: at most 1024
// elements of 2^0 = 1 byte, so up to 1024 bytes.
const uint32_t DEF_CINEMATIC_RECV_103[] = {0x103, ArrayCount(1024, 0), ARRAY_DATA};
const uint32_t DEF_CINEMATIC_RECV_104[] = {0x104};

} // namespace

const MsgSendRow CINEMATIC_SEND_ROWS[CINEMATIC_SEND_ROW_COUNT] = {
    {DEF_CINEMATIC_SEND_61, arrsize(DEF_CINEMATIC_SEND_61)},
};

const MsgRecvRow CINEMATIC_RECV_ROWS[CINEMATIC_RECV_ROW_COUNT] = {
    {DEF_CINEMATIC_RECV_FD, arrsize(DEF_CINEMATIC_RECV_FD), CinematicMsgRecvFD},
    {DEF_CINEMATIC_RECV_FE, arrsize(DEF_CINEMATIC_RECV_FE), CinematicMsgRecvFE},
    {DEF_CINEMATIC_RECV_FF, arrsize(DEF_CINEMATIC_RECV_FF), CinematicMsgRecvFF},
    {DEF_CINEMATIC_RECV_100, arrsize(DEF_CINEMATIC_RECV_100), CinematicMsgRecv100},
    {DEF_CINEMATIC_RECV_101, arrsize(DEF_CINEMATIC_RECV_101), CinematicMsgRecv101},
    {DEF_CINEMATIC_RECV_102, arrsize(DEF_CINEMATIC_RECV_102), CinematicMsgRecv102},
    {DEF_CINEMATIC_RECV_103, arrsize(DEF_CINEMATIC_RECV_103), CinematicMsgRecv103},
    {DEF_CINEMATIC_RECV_104, arrsize(DEF_CINEMATIC_RECV_104), CinematicMsgRecv104},
};
