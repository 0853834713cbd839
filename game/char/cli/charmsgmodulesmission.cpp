/*
 * Builds the constant tables that describe the mission messages: which ones are sent, which are
 * received, and which function is paired with each received one. Each message has a uint32_t array
 * holding its id, followed by descriptors of its fields in order. Those arrays are private to this
 * file and leave it only through the two row tables at the end, which pair each array with its
 * size and, on the receive side, a handler. Nothing runs here, so a change is a matter of keeping
 * the array, its row and its handler in step.
 */
#include "game/char/cli/charmsgmodulesint.h"
#include "game/mission/missionmsg.h"

using namespace charmsgmodules;

namespace {

// The first element is the message id, and a message without fields consists of the id alone, so
// the shortest array has one element and not zero. The send ids of this group run from 0x86 to
// 0x94 without a gap.
const uint32_t DEF_MISSION_SEND_86[] = {0x86};
const uint32_t DEF_MISSION_SEND_87[] = {0x87};
const uint32_t DEF_MISSION_SEND_88[] = {0x88};
// Descriptors go by position: no field carries a name, so inserting or swapping one shifts the
// place of the fields behind it. The pair Text(20), Bytes(8) also closes the received message
// 0x1a3.
const uint32_t DEF_MISSION_SEND_89[] = {0x89, Text(20), Bytes(8)};
const uint32_t DEF_MISSION_SEND_8A[] = {0x8a};
const uint32_t DEF_MISSION_SEND_8B[] = {0x8b, Int(2), Int(1)};
const uint32_t DEF_MISSION_SEND_8C[] = {0x8c, Int(4)};
const uint32_t DEF_MISSION_SEND_8D[] = {0x8d};
const uint32_t DEF_MISSION_SEND_8E[] = {0x8e, Bytes(16)};
const uint32_t DEF_MISSION_SEND_8F[] = {0x8f, Int(1), Int(1)};
// ArrayCount stands directly before ARRAY_DATA, here and in the received messages 0x187 and 0x195;
// keep the two together and in this order. The first argument belongs to the single message: it is
// 112 here and 1024 in the other two.
const uint32_t DEF_MISSION_SEND_90[] = {0x90, ArrayCount(112, 0), ARRAY_DATA};
const uint32_t DEF_MISSION_SEND_91[] = {0x91, Int(2)};
const uint32_t DEF_MISSION_SEND_92[] = {0x92, Int(1)};
const uint32_t DEF_MISSION_SEND_93[] = {0x93, Int(1)};
const uint32_t DEF_MISSION_SEND_94[] = {0x94, Int(4), Int(2), Int(1)};
// Received messages take their ids from a separate range, 0x16d to 0x1b0, which does not overlap
// the send ids 0x86 to 0x94. Within this group an id therefore also tells the direction.
const uint32_t DEF_MISSION_RECV_16D[] = {0x16d, Int(1)};
const uint32_t DEF_MISSION_RECV_16E[] = {0x16e};
const uint32_t DEF_MISSION_RECV_16F[] = {0x16f};
// These 23 descriptors match those of 0x173 in kind, argument and order. The two messages still
// have their own ids and handlers, and the list is written out twice, so a field changed here does
// not change in 0x173.
const uint32_t DEF_MISSION_RECV_170[] = {
    0x170,  Int(4), Int(1), Int(4), Int(4), Int(4), Int(4), Int(4), Int(4), Int(1), Int(1), Int(1),
    Int(1), Int(1), Int(2), Int(2), Int(2), Int(2), Int(2), Int(4), Int(1), Int(1), Int(4), Int(1)};
const uint32_t DEF_MISSION_RECV_171[] = {0x171, Int(4)};
const uint32_t DEF_MISSION_RECV_172[] = {0x172, Int(4)};
const uint32_t DEF_MISSION_RECV_173[] = {
    0x173,  Int(4), Int(1), Int(4), Int(4), Int(4), Int(4), Int(4), Int(4), Int(1), Int(1), Int(1),
    Int(1), Int(1), Int(2), Int(2), Int(2), Int(2), Int(2), Int(4), Int(1), Int(1), Int(4), Int(1)};
// 0x174 and 0x176 share one layout. 0x178 is that layout without the closing Text(64), and 0x175
// has just its first two fields. The handlers are separate, so what sets 0x174 and 0x176 apart is
// the id.
const uint32_t DEF_MISSION_RECV_174[] = {0x174, Int(4), Int(2), Int(1), Text(64)};
const uint32_t DEF_MISSION_RECV_175[] = {0x175, Int(4), Int(2)};
const uint32_t DEF_MISSION_RECV_176[] = {0x176, Int(4), Int(2), Int(1), Text(64)};
const uint32_t DEF_MISSION_RECV_177[] = {0x177,  Int(2), Text(64), Text(6), Int(2), Int(1), Int(1),
                                         Int(1), Int(1), Int(2),   Int(2),  Int(1), Int(1), Int(1),
                                         Int(1), Int(2), Int(2),   Int(4),  Int(4), Int(4), Int(1)};
const uint32_t DEF_MISSION_RECV_178[] = {0x178, Int(4), Int(2), Int(1)};
const uint32_t DEF_MISSION_RECV_179[] = {0x179, Int(1)};
const uint32_t DEF_MISSION_RECV_17A[] = {0x17a};
const uint32_t DEF_MISSION_RECV_17B[] = {0x17b, Int(1), Int(1), Int(1), Int(1)};
const uint32_t DEF_MISSION_RECV_17C[] = {0x17c, Text(20)};
const uint32_t DEF_MISSION_RECV_17D[] = {0x17d};
const uint32_t DEF_MISSION_RECV_17E[] = {0x17e, Int(4)};
// The first two fields are the whole of message 0x181; the two Int(4) fields are what this one
// adds.
const uint32_t DEF_MISSION_RECV_17F[] = {0x17f, Text(122), Int(1), Int(4), Int(4)};
const uint32_t DEF_MISSION_RECV_180[] = {0x180, Int(4)};
const uint32_t DEF_MISSION_RECV_181[] = {0x181, Text(122), Int(1)};
// 0x182, 0x183 and 0x184 all start with Text(128). The outer two have the same layout, while 0x183
// carries a second, longer text in place of the Int(4).
const uint32_t DEF_MISSION_RECV_182[] = {0x182, Text(128), Int(4)};
const uint32_t DEF_MISSION_RECV_183[] = {0x183, Text(128), Text(256)};
const uint32_t DEF_MISSION_RECV_184[] = {0x184, Text(128), Int(4)};
const uint32_t DEF_MISSION_RECV_185[] = {0x185};
const uint32_t DEF_MISSION_RECV_186[] = {0x186, Int(4)};
// The fixed fields come first and the counted array closes the message, so the fixed fields keep
// their place whatever the number of elements.
const uint32_t DEF_MISSION_RECV_187[] = {0x187,  Bytes(16),           Text(20),
                                         Int(2), ArrayCount(1024, 0), ARRAY_DATA};
const uint32_t DEF_MISSION_RECV_188[] = {0x188};
const uint32_t DEF_MISSION_RECV_189[] = {0x189};
const uint32_t DEF_MISSION_RECV_18A[] = {0x18a, Int(4)};
const uint32_t DEF_MISSION_RECV_18B[] = {0x18b, Int(1)};
const uint32_t DEF_MISSION_RECV_18C[] = {0x18c, Int(2)};
const uint32_t DEF_MISSION_RECV_18D[] = {0x18d};
const uint32_t DEF_MISSION_RECV_18E[] = {0x18e, Int(2), Int(2), Int(4)};
// 0x190 is listed before 0x18f, and the receive rows below repeat that order. Neither list is
// sorted by id throughout.
const uint32_t DEF_MISSION_RECV_190[] = {0x190, Int(2)};
const uint32_t DEF_MISSION_RECV_18F[] = {0x18f, Int(1), Int(4)};
// Group(8) is followed by a single descriptor, so its argument is not the number of descriptors
// behind it. No closing mark follows either, which means that a field appended at the end would
// also stand behind the Group. An ordinary field is less ambiguous when placed before it, like the
// six here.
const uint32_t DEF_MISSION_RECV_191[] = {0x191,  Int(2),   Int(1),   Int(1),  Int(1),
                                         Int(4), Text(64), Group(8), Text(20)};
const uint32_t DEF_MISSION_RECV_192[] = {0x192, Int(2), Int(1)};
const uint32_t DEF_MISSION_RECV_193[] = {0x193, Int(1)};
const uint32_t DEF_MISSION_RECV_194[] = {0x194, Int(4), POINT, Int(2), Int(1), Int(1), Bytes(8)};
const uint32_t DEF_MISSION_RECV_195[] = {0x195, ArrayCount(1024, 0), ARRAY_DATA};
const uint32_t DEF_MISSION_RECV_196[] = {0x196, Int(1), Int(2), Int(4)};
const uint32_t DEF_MISSION_RECV_197[] = {0x197, Int(1)};
const uint32_t DEF_MISSION_RECV_198[] = {0x198, PLAYER_ID, Int(2), Int(1), Int(4), Int(1), Int(1)};
const uint32_t DEF_MISSION_RECV_199[] = {0x199, Int(4), Int(4)};
const uint32_t DEF_MISSION_RECV_19A[] = {0x19a, Int(2)};
// The single Text(122) is also the whole layout of the party message 0x1d3, and the party table
// names this message's handler, MissionMsgRecv19B, for it. A change to this layout or to the
// handler has to be carried through to that message too.
const uint32_t DEF_MISSION_RECV_19B[] = {0x19b, Text(122)};
// Group(2) stands in the middle: six ordinary descriptors come before it and ten after it. As in
// 0x191, nothing in the list marks where the group ends, so take care when adding fields behind
// it.
const uint32_t DEF_MISSION_RECV_19C[] = {0x19c,  Int(4),   Int(2), Int(2), Int(1), Int(1),
                                         Int(1), Group(2), Int(1), Int(1), Int(1), Int(1),
                                         Int(1), Int(1),   Int(1), Int(2), Int(1), Text(48)};
const uint32_t DEF_MISSION_RECV_19D[] = {0x19d};
const uint32_t DEF_MISSION_RECV_19E[] = {0x19e, Group(16), Int(2), Int(4)};
// 0x1a1 and 0x1a2 each carry a part of this message. Its first three fields, Int(1) and two
// Text(122), are the whole of 0x1a2; with the two texts taken out, what remains, two Int(1) and
// four Int(4), is the whole of 0x1a1.
const uint32_t DEF_MISSION_RECV_19F[] = {0x19f,  Int(1), Text(122), Text(122), Int(1),
                                         Int(4), Int(4), Int(4),    Int(4)};
const uint32_t DEF_MISSION_RECV_1A0[] = {0x1a0, Int(1)};
const uint32_t DEF_MISSION_RECV_1A1[] = {0x1a1, Int(1), Int(1), Int(4), Int(4), Int(4), Int(4)};
const uint32_t DEF_MISSION_RECV_1A2[] = {0x1a2, Int(1), Text(122), Text(122)};
const uint32_t DEF_MISSION_RECV_1A5[] = {0x1a5,  Int(1),    Int(1), Int(4), Text(122),
                                         Int(4), Text(122), Int(4), Int(1), Int(1)};
const uint32_t DEF_MISSION_RECV_1A6[] = {0x1a6, Int(1)};
const uint32_t DEF_MISSION_RECV_1A7[] = {0x1a7, Int(1), Int(4)};
const uint32_t DEF_MISSION_RECV_1A8[] = {0x1a8, Int(1), Int(4)};
// Joins two other layouts: the first six fields are those of 0x198, and the rest are those of
// 0x194 with a Text(20) inserted before the closing Bytes(8). The fields are repeated and not
// shared, so a change to either of those messages does not reach this one.
const uint32_t DEF_MISSION_RECV_1A3[] = {0x1a3,  PLAYER_ID, Int(2),   Int(1),  Int(4),
                                         Int(1), Int(1),    Int(4),   POINT,   Int(2),
                                         Int(1), Int(1),    Text(20), Bytes(8)};
const uint32_t DEF_MISSION_RECV_1A4[] = {0x1a4, Bytes(24), Int(4), Int(1), Int(2), Int(1), Int(4)};
const uint32_t DEF_MISSION_RECV_1A9[] = {0x1a9, Int(1)};
const uint32_t DEF_MISSION_RECV_1AA[] = {0x1aa, Int(4)};
const uint32_t DEF_MISSION_RECV_1AB[] = {0x1ab, Int(2), Int(4), Int(4), Text(20)};
const uint32_t DEF_MISSION_RECV_1AC[] = {0x1ac, Int(2), Int(4), Int(1), Int(1), Int(1), Text(20)};
const uint32_t DEF_MISSION_RECV_1AD[] = {0x1ad,  Int(2), Int(1), Int(1), Int(1),   Int(1), Int(1),
                                         Int(2), Int(1), Int(4), Int(4), Text(32), Text(6)};
const uint32_t DEF_MISSION_RECV_1AE[] = {0x1ae, Text(122)};
const uint32_t DEF_MISSION_RECV_1AF[] = {0x1af, Int(4)};
const uint32_t DEF_MISSION_RECV_1B0[] = {0x1b0, Int(2), Int(1), Int(4)};

} // namespace

// The 15 rows cover 0x86 to 0x94 in id order. The bound comes from MISSION_SEND_ROW_COUNT and not
// from the list: a row too many fails to compile, but a row too few compiles and leaves an empty
// row at the end. Change the constant together with the list. arrsize takes the array itself, so
// the size follows the descriptors when a field is added.
const MsgSendRow MISSION_SEND_ROWS[MISSION_SEND_ROW_COUNT] = {
    {DEF_MISSION_SEND_86, arrsize(DEF_MISSION_SEND_86)},
    {DEF_MISSION_SEND_87, arrsize(DEF_MISSION_SEND_87)},
    {DEF_MISSION_SEND_88, arrsize(DEF_MISSION_SEND_88)},
    {DEF_MISSION_SEND_89, arrsize(DEF_MISSION_SEND_89)},
    {DEF_MISSION_SEND_8A, arrsize(DEF_MISSION_SEND_8A)},
    {DEF_MISSION_SEND_8B, arrsize(DEF_MISSION_SEND_8B)},
    {DEF_MISSION_SEND_8C, arrsize(DEF_MISSION_SEND_8C)},
    {DEF_MISSION_SEND_8D, arrsize(DEF_MISSION_SEND_8D)},
    {DEF_MISSION_SEND_8E, arrsize(DEF_MISSION_SEND_8E)},
    {DEF_MISSION_SEND_8F, arrsize(DEF_MISSION_SEND_8F)},
    {DEF_MISSION_SEND_90, arrsize(DEF_MISSION_SEND_90)},
    {DEF_MISSION_SEND_91, arrsize(DEF_MISSION_SEND_91)},
    {DEF_MISSION_SEND_92, arrsize(DEF_MISSION_SEND_92)},
    {DEF_MISSION_SEND_93, arrsize(DEF_MISSION_SEND_93)},
    {DEF_MISSION_SEND_94, arrsize(DEF_MISSION_SEND_94)},
};

// The 68 rows cover every id from 0x16d to 0x1b0 (0x1b0 - 0x16d + 1 = 68), but the position does
// not always follow from the id. Index 34 holds 0x190 and not 0x18f, and index 54 holds 0x1a5 and
// not 0x1a3; from 0x1a9 at index 60 the two agree again. The id is the first element of the
// layout. The compiler does not check that layout and handler belong together, so compare the
// suffixes of the three names in a row when editing.
const MsgRecvRow MISSION_RECV_ROWS[MISSION_RECV_ROW_COUNT] = {
    {DEF_MISSION_RECV_16D, arrsize(DEF_MISSION_RECV_16D), MissionMsgRecv16D},
    {DEF_MISSION_RECV_16E, arrsize(DEF_MISSION_RECV_16E), MissionMsgRecv16E},
    {DEF_MISSION_RECV_16F, arrsize(DEF_MISSION_RECV_16F), MissionMsgRecv16F},
    {DEF_MISSION_RECV_170, arrsize(DEF_MISSION_RECV_170), MissionMsgRecv170},
    {DEF_MISSION_RECV_171, arrsize(DEF_MISSION_RECV_171), MissionMsgRecv171},
    {DEF_MISSION_RECV_172, arrsize(DEF_MISSION_RECV_172), MissionMsgRecv172},
    {DEF_MISSION_RECV_173, arrsize(DEF_MISSION_RECV_173), MissionMsgRecv173},
    {DEF_MISSION_RECV_174, arrsize(DEF_MISSION_RECV_174), MissionMsgRecv174},
    {DEF_MISSION_RECV_175, arrsize(DEF_MISSION_RECV_175), MissionMsgRecv175},
    {DEF_MISSION_RECV_176, arrsize(DEF_MISSION_RECV_176), MissionMsgRecv176},
    {DEF_MISSION_RECV_177, arrsize(DEF_MISSION_RECV_177), MissionMsgRecv177},
    {DEF_MISSION_RECV_178, arrsize(DEF_MISSION_RECV_178), MissionMsgRecv178},
    {DEF_MISSION_RECV_179, arrsize(DEF_MISSION_RECV_179), MissionMsgRecv179},
    {DEF_MISSION_RECV_17A, arrsize(DEF_MISSION_RECV_17A), MissionMsgRecv17A},
    {DEF_MISSION_RECV_17B, arrsize(DEF_MISSION_RECV_17B), MissionMsgRecv17B},
    {DEF_MISSION_RECV_17C, arrsize(DEF_MISSION_RECV_17C), MissionMsgRecv17C},
    {DEF_MISSION_RECV_17D, arrsize(DEF_MISSION_RECV_17D), MissionMsgRecv17D},
    {DEF_MISSION_RECV_17E, arrsize(DEF_MISSION_RECV_17E), MissionMsgRecv17E},
    {DEF_MISSION_RECV_17F, arrsize(DEF_MISSION_RECV_17F), MissionMsgRecv17F},
    {DEF_MISSION_RECV_180, arrsize(DEF_MISSION_RECV_180), MissionMsgRecv180},
    {DEF_MISSION_RECV_181, arrsize(DEF_MISSION_RECV_181), MissionMsgRecv181},
    {DEF_MISSION_RECV_182, arrsize(DEF_MISSION_RECV_182), MissionMsgRecv182},
    {DEF_MISSION_RECV_183, arrsize(DEF_MISSION_RECV_183), MissionMsgRecv183},
    {DEF_MISSION_RECV_184, arrsize(DEF_MISSION_RECV_184), MissionMsgRecv184},
    {DEF_MISSION_RECV_185, arrsize(DEF_MISSION_RECV_185), MissionMsgRecv185},
    {DEF_MISSION_RECV_186, arrsize(DEF_MISSION_RECV_186), MissionMsgRecv186},
    {DEF_MISSION_RECV_187, arrsize(DEF_MISSION_RECV_187), MissionMsgRecv187},
    {DEF_MISSION_RECV_188, arrsize(DEF_MISSION_RECV_188), MissionMsgRecv188},
    {DEF_MISSION_RECV_189, arrsize(DEF_MISSION_RECV_189), MissionMsgRecv189},
    {DEF_MISSION_RECV_18A, arrsize(DEF_MISSION_RECV_18A), MissionMsgRecv18A},
    {DEF_MISSION_RECV_18B, arrsize(DEF_MISSION_RECV_18B), MissionMsgRecv18B},
    {DEF_MISSION_RECV_18C, arrsize(DEF_MISSION_RECV_18C), MissionMsgRecv18C},
    {DEF_MISSION_RECV_18D, arrsize(DEF_MISSION_RECV_18D), MissionMsgRecv18D},
    {DEF_MISSION_RECV_18E, arrsize(DEF_MISSION_RECV_18E), MissionMsgRecv18E},
    {DEF_MISSION_RECV_190, arrsize(DEF_MISSION_RECV_190), MissionMsgRecv190},
    {DEF_MISSION_RECV_18F, arrsize(DEF_MISSION_RECV_18F), MissionMsgRecv18F},
    {DEF_MISSION_RECV_191, arrsize(DEF_MISSION_RECV_191), MissionMsgRecv191},
    {DEF_MISSION_RECV_192, arrsize(DEF_MISSION_RECV_192), MissionMsgRecv192},
    {DEF_MISSION_RECV_193, arrsize(DEF_MISSION_RECV_193), MissionMsgRecv193},
    {DEF_MISSION_RECV_194, arrsize(DEF_MISSION_RECV_194), MissionMsgRecv194},
    {DEF_MISSION_RECV_195, arrsize(DEF_MISSION_RECV_195), MissionMsgRecv195},
    {DEF_MISSION_RECV_196, arrsize(DEF_MISSION_RECV_196), MissionMsgRecv196},
    {DEF_MISSION_RECV_197, arrsize(DEF_MISSION_RECV_197), MissionMsgRecv197},
    {DEF_MISSION_RECV_198, arrsize(DEF_MISSION_RECV_198), MissionMsgRecv198},
    {DEF_MISSION_RECV_199, arrsize(DEF_MISSION_RECV_199), MissionMsgRecv199},
    {DEF_MISSION_RECV_19A, arrsize(DEF_MISSION_RECV_19A), MissionMsgRecv19A},
    {DEF_MISSION_RECV_19B, arrsize(DEF_MISSION_RECV_19B), MissionMsgRecv19B},
    {DEF_MISSION_RECV_19C, arrsize(DEF_MISSION_RECV_19C), MissionMsgRecv19C},
    {DEF_MISSION_RECV_19D, arrsize(DEF_MISSION_RECV_19D), MissionMsgRecv19D},
    {DEF_MISSION_RECV_19E, arrsize(DEF_MISSION_RECV_19E), MissionMsgRecv19E},
    {DEF_MISSION_RECV_19F, arrsize(DEF_MISSION_RECV_19F), MissionMsgRecv19F},
    {DEF_MISSION_RECV_1A0, arrsize(DEF_MISSION_RECV_1A0), MissionMsgRecv1A0},
    {DEF_MISSION_RECV_1A1, arrsize(DEF_MISSION_RECV_1A1), MissionMsgRecv1A1},
    {DEF_MISSION_RECV_1A2, arrsize(DEF_MISSION_RECV_1A2), MissionMsgRecv1A2},
    {DEF_MISSION_RECV_1A5, arrsize(DEF_MISSION_RECV_1A5), MissionMsgRecv1A5},
    {DEF_MISSION_RECV_1A6, arrsize(DEF_MISSION_RECV_1A6), MissionMsgRecv1A6},
    {DEF_MISSION_RECV_1A7, arrsize(DEF_MISSION_RECV_1A7), MissionMsgRecv1A7},
    {DEF_MISSION_RECV_1A8, arrsize(DEF_MISSION_RECV_1A8), MissionMsgRecv1A8},
    {DEF_MISSION_RECV_1A3, arrsize(DEF_MISSION_RECV_1A3), MissionMsgRecv1A3},
    {DEF_MISSION_RECV_1A4, arrsize(DEF_MISSION_RECV_1A4), MissionMsgRecv1A4},
    {DEF_MISSION_RECV_1A9, arrsize(DEF_MISSION_RECV_1A9), MissionMsgRecv1A9},
    {DEF_MISSION_RECV_1AA, arrsize(DEF_MISSION_RECV_1AA), MissionMsgRecv1AA},
    {DEF_MISSION_RECV_1AB, arrsize(DEF_MISSION_RECV_1AB), MissionMsgRecv1AB},
    {DEF_MISSION_RECV_1AC, arrsize(DEF_MISSION_RECV_1AC), MissionMsgRecv1AC},
    {DEF_MISSION_RECV_1AD, arrsize(DEF_MISSION_RECV_1AD), MissionMsgRecv1AD},
    {DEF_MISSION_RECV_1AE, arrsize(DEF_MISSION_RECV_1AE), MissionMsgRecv1AE},
    {DEF_MISSION_RECV_1AF, arrsize(DEF_MISSION_RECV_1AF), MissionMsgRecv1AF},
    {DEF_MISSION_RECV_1B0, arrsize(DEF_MISSION_RECV_1B0), MissionMsgRecv1B0},
};
