/*
 * Builds the constant tables for the party messages: the layouts of those sent, and the layouts
 * and handlers of those received. Each array starts with the message id and goes on with its field
 * descriptors in order; the row tables at the end pair it with its size and, for received
 * messages, a function. The mission header is needed because one received message is given a
 * mission handler. The tables are plain data without any logic, so their correctness rests on the
 * array, the row and the handler agreeing.
 */
#include "game/char/cli/charmsgmodulesint.h"
#include "game/party/partymsg.h"
#include "game/mission/missionmsg.h"

using namespace charmsgmodules;

namespace {

// Send ids run from 0x96 to 0xb0. The mission group ends at 0x94, so 0x95 is in neither of the two
// send tables.
const uint32_t DEF_PARTY_SEND_96[] = {0x96};
// 0xa2 is listed second, between 0x96 and 0x97, and its row has the same place. The list is
// therefore not sorted by id, and 0xa1 is also out of line, after 0xa5.
const uint32_t DEF_PARTY_SEND_A2[] = {0xa2, Int(1), Text(64)};
const uint32_t DEF_PARTY_SEND_97[] = {0x97};
const uint32_t DEF_PARTY_SEND_98[] = {0x98};
const uint32_t DEF_PARTY_SEND_99[] = {0x99, Int(1)};
// 0x9a to 0x9e share one layout, a single Int(2), so the id is all that distinguishes these five
// requests. Picking the wrong one would still give a well-formed message.
const uint32_t DEF_PARTY_SEND_9A[] = {0x9a, Int(2)};
const uint32_t DEF_PARTY_SEND_9B[] = {0x9b, Int(2)};
const uint32_t DEF_PARTY_SEND_9C[] = {0x9c, Int(2)};
const uint32_t DEF_PARTY_SEND_9D[] = {0x9d, Int(2)};
const uint32_t DEF_PARTY_SEND_9E[] = {0x9e, Int(2)};
const uint32_t DEF_PARTY_SEND_9F[] = {0x9f, Text(20)};
const uint32_t DEF_PARTY_SEND_A0[] = {0xa0};
const uint32_t DEF_PARTY_SEND_A3[] = {0xa3, Int(1)};
const uint32_t DEF_PARTY_SEND_A4[] = {0xa4, Int(2), Int(4), Int(1)};
const uint32_t DEF_PARTY_SEND_A5[] = {0xa5};
const uint32_t DEF_PARTY_SEND_A1[] = {0xa1};
const uint32_t DEF_PARTY_SEND_A6[] = {0xa6, Int(2)};
const uint32_t DEF_PARTY_SEND_A7[] = {0xa7, Int(2)};
const uint32_t DEF_PARTY_SEND_A8[] = {0xa8, Int(1), Text(32), Int(2)};
const uint32_t DEF_PARTY_SEND_A9[] = {0xa9};
const uint32_t DEF_PARTY_SEND_AA[] = {0xaa, Int(2)};
const uint32_t DEF_PARTY_SEND_AB[] = {0xab, Int(2)};
const uint32_t DEF_PARTY_SEND_AC[] = {0xac, Int(1)};
const uint32_t DEF_PARTY_SEND_AD[] = {0xad, Int(1)};
const uint32_t DEF_PARTY_SEND_AE[] = {0xae, Bytes(16), Int(1)};
const uint32_t DEF_PARTY_SEND_AF[] = {0xaf, Int(2), Int(1), Int(2), Int(1), Int(1)};
const uint32_t DEF_PARTY_SEND_B0[] = {0xb0, Int(1)};
// Received ids run from 0x1b1 to 0x1e4 and start right after the last mission id, 0x1b0. A new id
// at the front of this range would collide with that group.
const uint32_t DEF_PARTY_RECV_1B1[] = {0x1b1, Int(2), Int(1)};
// 0x1b4 has exactly this layout, written out a second time. Each of the two has its own handler,
// so a field changed in one is not changed in the other.
const uint32_t DEF_PARTY_RECV_1B2[] = {0x1b2, Int(1), Int(1), Text(32), Int(4), Int(1), Int(4)};
const uint32_t DEF_PARTY_RECV_1B3[] = {0x1b3};
const uint32_t DEF_PARTY_RECV_1B4[] = {0x1b4, Int(1), Int(1), Text(32), Int(4), Int(1), Int(4)};
const uint32_t DEF_PARTY_RECV_1B5[] = {0x1b5};
const uint32_t DEF_PARTY_RECV_1B6[] = {0x1b6, Int(1)};
const uint32_t DEF_PARTY_RECV_1B7[] = {0x1b7, Int(1)};
const uint32_t DEF_PARTY_RECV_1B8[] = {0x1b8};
const uint32_t DEF_PARTY_RECV_1B9[] = {0x1b9};
const uint32_t DEF_PARTY_RECV_1BA[] = {0x1ba, Int(2), Int(1), Text(122)};
const uint32_t DEF_PARTY_RECV_1BB[] = {0x1bb, Int(1)};
const uint32_t DEF_PARTY_RECV_1BC[] = {0x1bc, Int(4)};
const uint32_t DEF_PARTY_RECV_1BD[] = {0x1bd, Int(1)};
const uint32_t DEF_PARTY_RECV_1BE[] = {0x1be, Int(2), Int(2), Text(20), Int(1), Int(1)};
const uint32_t DEF_PARTY_RECV_1BF[] = {0x1bf, Int(2), Int(2)};
const uint32_t DEF_PARTY_RECV_1C0[] = {0x1c0, Int(2)};
const uint32_t DEF_PARTY_RECV_1C1[] = {0x1c1, Int(2), Int(2), Int(2), Int(1), Int(1)};
const uint32_t DEF_PARTY_RECV_1C2[] = {0x1c2, Int(2), Int(2), Int(2)};
// From here to 0x1c7 the ids come in swapped pairs: 0x1c4 before 0x1c3, 0x1c6 before 0x1c5, 0x1c8
// before 0x1c7. All six carry one Int(2), so a mix-up between them would not show in the layout,
// only in the id and the handler.
const uint32_t DEF_PARTY_RECV_1C4[] = {0x1c4, Int(2)};
const uint32_t DEF_PARTY_RECV_1C3[] = {0x1c3, Int(2)};
const uint32_t DEF_PARTY_RECV_1C6[] = {0x1c6, Int(2)};
const uint32_t DEF_PARTY_RECV_1C5[] = {0x1c5, Int(2)};
const uint32_t DEF_PARTY_RECV_1C8[] = {0x1c8, Int(2)};
const uint32_t DEF_PARTY_RECV_1C7[] = {0x1c7, Int(2)};
const uint32_t DEF_PARTY_RECV_1C9[] = {0x1c9, Int(1)};
// 0x1cd and 0x1ce are listed ahead of 0x1ca, 0x1cb and 0x1cc. Of these five only 0x1ca has a third
// field, an Int(1) after the two Int(2).
const uint32_t DEF_PARTY_RECV_1CD[] = {0x1cd, Int(2), Int(2)};
const uint32_t DEF_PARTY_RECV_1CE[] = {0x1ce, Int(2), Int(2)};
const uint32_t DEF_PARTY_RECV_1CA[] = {0x1ca, Int(2), Int(2), Int(1)};
const uint32_t DEF_PARTY_RECV_1CB[] = {0x1cb, Int(2), Int(2)};
const uint32_t DEF_PARTY_RECV_1CC[] = {0x1cc, Int(2), Int(2)};
const uint32_t DEF_PARTY_RECV_1CF[] = {0x1cf, Int(2), Int(2)};
const uint32_t DEF_PARTY_RECV_1D0[] = {0x1d0, Int(2), Int(2), Int(1)};
const uint32_t DEF_PARTY_RECV_1D1[] = {0x1d1, Int(2)};
const uint32_t DEF_PARTY_RECV_1D2[] = {0x1d2, Int(2)};
// Received by MissionMsgRecv19B and not by a party function. That works on the layout side because
// 0x19b also consists of a single Text(122), so the two differ only in the id. Keep both layouts
// the same for as long as they share the handler.
const uint32_t DEF_PARTY_RECV_1D3[] = {0x1d3, Text(122)};
const uint32_t DEF_PARTY_RECV_1D4[] = {0x1d4};
const uint32_t DEF_PARTY_RECV_1D7[] = {0x1d7};
const uint32_t DEF_PARTY_RECV_1D5[] = {0x1d5, Int(1)};
// The counted array comes first here, with further descriptors behind it, whereas in the mission
// messages it closes the list. This is also the one layout in the two groups whose ArrayCount has
// 1 and not 0 as its second argument. The three Int(4) stand behind Group(16), and no mark shows
// where the group ends.
const uint32_t DEF_PARTY_RECV_1D6[] = {
    0x1d6, ArrayCount(16, 1), ARRAY_DATA, Group(16), Int(4), Int(4), Int(4)};
const uint32_t DEF_PARTY_RECV_1D8[] = {0x1d8, Int(1), Int(1), Text(122)};
const uint32_t DEF_PARTY_RECV_1D9[] = {0x1d9, Int(2), Int(1)};
const uint32_t DEF_PARTY_RECV_1DA[] = {0x1da, Int(2), Int(2)};
const uint32_t DEF_PARTY_RECV_1DB[] = {0x1db, Int(2), Int(2)};
// 13 descriptors, with the two texts in the middle: seven Int fields come before Text(32) and four
// after Text(20). A field added among the first seven moves both texts.
const uint32_t DEF_PARTY_RECV_1DC[] = {0x1dc,  Int(2),   Int(2),   Int(1), Int(1), Int(1), Int(1),
                                       Int(1), Text(32), Text(20), Int(1), Int(1), Int(1), Int(4)};
const uint32_t DEF_PARTY_RECV_1DD[] = {0x1dd, Int(2)};
const uint32_t DEF_PARTY_RECV_1DE[] = {0x1de, Int(2)};
// 0x1df and 0x1e0 share this layout but have separate handlers.
const uint32_t DEF_PARTY_RECV_1DF[] = {0x1df, Int(2), Int(1), Int(1)};
const uint32_t DEF_PARTY_RECV_1E0[] = {0x1e0, Int(2), Int(1), Int(1)};
const uint32_t DEF_PARTY_RECV_1E1[] = {0x1e1, Int(1)};
const uint32_t DEF_PARTY_RECV_1E2[] = {0x1e2, Text(122)};
const uint32_t DEF_PARTY_RECV_1E3[] = {0x1e3, Int(1)};
const uint32_t DEF_PARTY_RECV_1E4[] = {0x1e4, Int(1)};

} // namespace

// 27 rows for the 27 ids from 0x96 to 0xb0, in the order of the arrays above. The position does
// not give the id: index 1 holds 0xa2, index 2 holds 0x97 and index 15 holds 0xa1.
// PARTY_SEND_ROW_COUNT has to match the list, since a bound that is too large compiles and leaves
// empty rows at the end.
const MsgSendRow PARTY_SEND_ROWS[PARTY_SEND_ROW_COUNT] = {
    {DEF_PARTY_SEND_96, arrsize(DEF_PARTY_SEND_96)},
    {DEF_PARTY_SEND_A2, arrsize(DEF_PARTY_SEND_A2)},
    {DEF_PARTY_SEND_97, arrsize(DEF_PARTY_SEND_97)},
    {DEF_PARTY_SEND_98, arrsize(DEF_PARTY_SEND_98)},
    {DEF_PARTY_SEND_99, arrsize(DEF_PARTY_SEND_99)},
    {DEF_PARTY_SEND_9A, arrsize(DEF_PARTY_SEND_9A)},
    {DEF_PARTY_SEND_9B, arrsize(DEF_PARTY_SEND_9B)},
    {DEF_PARTY_SEND_9C, arrsize(DEF_PARTY_SEND_9C)},
    {DEF_PARTY_SEND_9D, arrsize(DEF_PARTY_SEND_9D)},
    {DEF_PARTY_SEND_9E, arrsize(DEF_PARTY_SEND_9E)},
    {DEF_PARTY_SEND_9F, arrsize(DEF_PARTY_SEND_9F)},
    {DEF_PARTY_SEND_A0, arrsize(DEF_PARTY_SEND_A0)},
    {DEF_PARTY_SEND_A3, arrsize(DEF_PARTY_SEND_A3)},
    {DEF_PARTY_SEND_A4, arrsize(DEF_PARTY_SEND_A4)},
    {DEF_PARTY_SEND_A5, arrsize(DEF_PARTY_SEND_A5)},
    {DEF_PARTY_SEND_A1, arrsize(DEF_PARTY_SEND_A1)},
    {DEF_PARTY_SEND_A6, arrsize(DEF_PARTY_SEND_A6)},
    {DEF_PARTY_SEND_A7, arrsize(DEF_PARTY_SEND_A7)},
    {DEF_PARTY_SEND_A8, arrsize(DEF_PARTY_SEND_A8)},
    {DEF_PARTY_SEND_A9, arrsize(DEF_PARTY_SEND_A9)},
    {DEF_PARTY_SEND_AA, arrsize(DEF_PARTY_SEND_AA)},
    {DEF_PARTY_SEND_AB, arrsize(DEF_PARTY_SEND_AB)},
    {DEF_PARTY_SEND_AC, arrsize(DEF_PARTY_SEND_AC)},
    {DEF_PARTY_SEND_AD, arrsize(DEF_PARTY_SEND_AD)},
    {DEF_PARTY_SEND_AE, arrsize(DEF_PARTY_SEND_AE)},
    {DEF_PARTY_SEND_AF, arrsize(DEF_PARTY_SEND_AF)},
    {DEF_PARTY_SEND_B0, arrsize(DEF_PARTY_SEND_B0)},
};

// 52 rows for the ids 0x1b1 to 0x1e4 (0x1e4 - 0x1b1 + 1 = 52). Position and id part ways in
// places: index 18 holds 0x1c4 and index 36 holds 0x1d7, while 0x1d8 at index 39 is back in line.
// Apart from 0x1d3, which goes to MissionMsgRecv19B, the handler suffix equals the id, which makes
// a mismatched row easy to spot. An array defined above but left out here would have no handler,
// as nothing outside this file can name it.
const MsgRecvRow PARTY_RECV_ROWS[PARTY_RECV_ROW_COUNT] = {
    {DEF_PARTY_RECV_1B1, arrsize(DEF_PARTY_RECV_1B1), PartyMsgRecv1B1},
    {DEF_PARTY_RECV_1B2, arrsize(DEF_PARTY_RECV_1B2), PartyMsgRecv1B2},
    {DEF_PARTY_RECV_1B3, arrsize(DEF_PARTY_RECV_1B3), PartyMsgRecv1B3},
    {DEF_PARTY_RECV_1B4, arrsize(DEF_PARTY_RECV_1B4), PartyMsgRecv1B4},
    {DEF_PARTY_RECV_1B5, arrsize(DEF_PARTY_RECV_1B5), PartyMsgRecv1B5},
    {DEF_PARTY_RECV_1B6, arrsize(DEF_PARTY_RECV_1B6), PartyMsgRecv1B6},
    {DEF_PARTY_RECV_1B7, arrsize(DEF_PARTY_RECV_1B7), PartyMsgRecv1B7},
    {DEF_PARTY_RECV_1B8, arrsize(DEF_PARTY_RECV_1B8), PartyMsgRecv1B8},
    {DEF_PARTY_RECV_1B9, arrsize(DEF_PARTY_RECV_1B9), PartyMsgRecv1B9},
    {DEF_PARTY_RECV_1BA, arrsize(DEF_PARTY_RECV_1BA), PartyMsgRecv1BA},
    {DEF_PARTY_RECV_1BB, arrsize(DEF_PARTY_RECV_1BB), PartyMsgRecv1BB},
    {DEF_PARTY_RECV_1BC, arrsize(DEF_PARTY_RECV_1BC), PartyMsgRecv1BC},
    {DEF_PARTY_RECV_1BD, arrsize(DEF_PARTY_RECV_1BD), PartyMsgRecv1BD},
    {DEF_PARTY_RECV_1BE, arrsize(DEF_PARTY_RECV_1BE), PartyMsgRecv1BE},
    {DEF_PARTY_RECV_1BF, arrsize(DEF_PARTY_RECV_1BF), PartyMsgRecv1BF},
    {DEF_PARTY_RECV_1C0, arrsize(DEF_PARTY_RECV_1C0), PartyMsgRecv1C0},
    {DEF_PARTY_RECV_1C1, arrsize(DEF_PARTY_RECV_1C1), PartyMsgRecv1C1},
    {DEF_PARTY_RECV_1C2, arrsize(DEF_PARTY_RECV_1C2), PartyMsgRecv1C2},
    {DEF_PARTY_RECV_1C4, arrsize(DEF_PARTY_RECV_1C4), PartyMsgRecv1C4},
    {DEF_PARTY_RECV_1C3, arrsize(DEF_PARTY_RECV_1C3), PartyMsgRecv1C3},
    {DEF_PARTY_RECV_1C6, arrsize(DEF_PARTY_RECV_1C6), PartyMsgRecv1C6},
    {DEF_PARTY_RECV_1C5, arrsize(DEF_PARTY_RECV_1C5), PartyMsgRecv1C5},
    {DEF_PARTY_RECV_1C8, arrsize(DEF_PARTY_RECV_1C8), PartyMsgRecv1C8},
    {DEF_PARTY_RECV_1C7, arrsize(DEF_PARTY_RECV_1C7), PartyMsgRecv1C7},
    {DEF_PARTY_RECV_1C9, arrsize(DEF_PARTY_RECV_1C9), PartyMsgRecv1C9},
    {DEF_PARTY_RECV_1CD, arrsize(DEF_PARTY_RECV_1CD), PartyMsgRecv1CD},
    {DEF_PARTY_RECV_1CE, arrsize(DEF_PARTY_RECV_1CE), PartyMsgRecv1CE},
    {DEF_PARTY_RECV_1CA, arrsize(DEF_PARTY_RECV_1CA), PartyMsgRecv1CA},
    {DEF_PARTY_RECV_1CB, arrsize(DEF_PARTY_RECV_1CB), PartyMsgRecv1CB},
    {DEF_PARTY_RECV_1CC, arrsize(DEF_PARTY_RECV_1CC), PartyMsgRecv1CC},
    {DEF_PARTY_RECV_1CF, arrsize(DEF_PARTY_RECV_1CF), PartyMsgRecv1CF},
    {DEF_PARTY_RECV_1D0, arrsize(DEF_PARTY_RECV_1D0), PartyMsgRecv1D0},
    {DEF_PARTY_RECV_1D1, arrsize(DEF_PARTY_RECV_1D1), PartyMsgRecv1D1},
    {DEF_PARTY_RECV_1D2, arrsize(DEF_PARTY_RECV_1D2), PartyMsgRecv1D2},
    {DEF_PARTY_RECV_1D3, arrsize(DEF_PARTY_RECV_1D3), MissionMsgRecv19B},
    {DEF_PARTY_RECV_1D4, arrsize(DEF_PARTY_RECV_1D4), PartyMsgRecv1D4},
    {DEF_PARTY_RECV_1D7, arrsize(DEF_PARTY_RECV_1D7), PartyMsgRecv1D7},
    {DEF_PARTY_RECV_1D5, arrsize(DEF_PARTY_RECV_1D5), PartyMsgRecv1D5},
    {DEF_PARTY_RECV_1D6, arrsize(DEF_PARTY_RECV_1D6), PartyMsgRecv1D6},
    {DEF_PARTY_RECV_1D8, arrsize(DEF_PARTY_RECV_1D8), PartyMsgRecv1D8},
    {DEF_PARTY_RECV_1D9, arrsize(DEF_PARTY_RECV_1D9), PartyMsgRecv1D9},
    {DEF_PARTY_RECV_1DA, arrsize(DEF_PARTY_RECV_1DA), PartyMsgRecv1DA},
    {DEF_PARTY_RECV_1DB, arrsize(DEF_PARTY_RECV_1DB), PartyMsgRecv1DB},
    {DEF_PARTY_RECV_1DC, arrsize(DEF_PARTY_RECV_1DC), PartyMsgRecv1DC},
    {DEF_PARTY_RECV_1DD, arrsize(DEF_PARTY_RECV_1DD), PartyMsgRecv1DD},
    {DEF_PARTY_RECV_1DE, arrsize(DEF_PARTY_RECV_1DE), PartyMsgRecv1DE},
    {DEF_PARTY_RECV_1DF, arrsize(DEF_PARTY_RECV_1DF), PartyMsgRecv1DF},
    {DEF_PARTY_RECV_1E0, arrsize(DEF_PARTY_RECV_1E0), PartyMsgRecv1E0},
    {DEF_PARTY_RECV_1E1, arrsize(DEF_PARTY_RECV_1E1), PartyMsgRecv1E1},
    {DEF_PARTY_RECV_1E2, arrsize(DEF_PARTY_RECV_1E2), PartyMsgRecv1E2},
    {DEF_PARTY_RECV_1E3, arrsize(DEF_PARTY_RECV_1E3), PartyMsgRecv1E3},
    {DEF_PARTY_RECV_1E4, arrsize(DEF_PARTY_RECV_1E4), PartyMsgRecv1E4},
};
