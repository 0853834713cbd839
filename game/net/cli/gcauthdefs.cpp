/*
 * Describes the layout of each log-in message and finds fields inside a record by walking that
 * layout. A definition is an array whose first word is the message id and whose other words each
 * describe one field; ROW pairs it with its length. GcAuthFindDef picks the row by direction and
 * id, GcAuthRowField adds up field sizes until it reaches the wanted one, and GcAuthRecordWord
 * reads a number there. Changing a definition shifts the fields after it, so callers that pass
 * field numbers must change with it.
 */
#include "game/net/cli/gcauthcmd.h"

#include "base/rtl/rtllog.h"

#include <cstring>

namespace {

#define I4 MSG_FIELD(MSG_FIELD_INT, 0, 4)
#define I2 MSG_FIELD(MSG_FIELD_INT, 0, 2)
// The size given here does not change the space in a record: GcAuthRowField counts 4 bytes for I1
// and I2 as well.
#define I1 MSG_FIELD(MSG_FIELD_INT, 0, 1)
#define B(n) MSG_FIELD(MSG_FIELD_BYTES, 0, n)
#define DG MSG_FIELD(MSG_FIELD_BYTES_B, 0, 20)
// n counts 16-bit characters, so W(20) takes 40 bytes in a record.
#define W(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
// Expands to two words and so uses two field numbers: the count first, then the data.
#define AB(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 0, n), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)
// Like AB, but the count is in elements of 4 bytes (shift 2): AD(128) reserves 512 bytes.
#define AD(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, n), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)

// Client to server.
const uint32_t S0[] = {0, I4};
const uint32_t S1[] = {1, W(32), W(32)};
const uint32_t S2[] = {2, I4, B(16)};
const uint32_t S15[] = {15, AB(92), B(16)};
const uint32_t S3[] = {3, I4, W(64), DG};
const uint32_t S56[] = {56, I4, B(16), B(16), W(20)};
const uint32_t S5[] = {5, I4, I4, DG, DG, W(64)};
const uint32_t S23[] = {23, I4};
const uint32_t S24[] = {24, I4, W(64)};
const uint32_t S25[] = {25, I4, I4, DG, DG};
const uint32_t S33[] = {33, I4, I4};
const uint32_t S32[] = {32, I4, AB(512)};
const uint32_t S6[] = {6, I4, I4};
const uint32_t S38[] = {38, I1};
const uint32_t S40[] = {40, I4, W(28), W(28), W(32), W(32), W(12), W(28), W(28)};
const uint32_t S34[] = {34, I4};
const uint32_t S21[] = {21, I4};
const uint32_t S7[] = {7, I4, W(20)};
const uint32_t S8[] = {8, I4, W(20)};
const uint32_t S9[] = {9, I4, W(20), AB(64)};
const uint32_t S10[] = {10, I4, W(20)};
const uint32_t S42[] = {42, I4, W(20), W(20)};
const uint32_t S55[] = {55, I4, W(20), W(20)};
const uint32_t S49[] = {49, I4};
const uint32_t S11[] = {11, I4, I4, I4, I4};
const uint32_t S37[] = {37, I4, I4, I4, I4, I4, B(16)};
const uint32_t S41[] = {41, I4, I4, I4, I4, I4, I4};
const uint32_t S12[] = {12, I4, I4, B(16)};
const uint32_t S26[] = {26, I4, I4, W(20), W(20)};
const uint32_t S27[] = {27, I4, B(16), W(20)};
// A message of only its id: the row's count is 1 and it has no field to ask for.
const uint32_t S46[] = {46};
const uint32_t S13[] = {13, I4};
const uint32_t S14[] = {14, I4};
const uint32_t S17[] = {17, W(256)};
const uint32_t S22[] = {22, I4};
const uint32_t S35[] = {35, I4};
const uint32_t S16[] = {16, I4};
const uint32_t S20[] = {20, I4, I4, W(64), W(64), W(256)};
const uint32_t S29[] = {29, I4, I4};
const uint32_t S31[] = {31,    I4,     I4,    I4,    I4,    I4,    I4,    W(64),
                        W(16), W(256), W(32), W(28), W(28), W(32), W(32), W(28),
                        W(4),  W(32),  W(4),  W(28), W(12), W(20), W(64)};
const uint32_t S36[] = {36, I4, W(64), W(16)};
const uint32_t S39[] = {39, I4};
const uint32_t S48[] = {48, I4};
const uint32_t S52[] = {52, I4, I4, I4};
const uint32_t S44[] = {44,    I4,    I4,    I4,    I4,   I4,      I4,     W(32),
                        W(64), W(64), W(28), W(4),  W(4), W(12),   W(8),   W(32),
                        W(28), W(64), W(64), W(10), W(6), AD(128), AD(128)};
const uint32_t S43[] = {43, I4, AD(128), AD(128)};
const uint32_t S51[] = {51, I4, I4, I4, I4, W(18)};
const uint32_t S54[] = {54,    I4,    I4,    I4,    I4,    I4,      I4,     B(256),
                        W(32), W(64), W(64), W(28), W(4),  W(4),    W(12),  W(8),
                        W(32), W(28), W(64), W(64), W(10), AD(128), AD(128)};
const uint32_t S45[] = {45, I4};
const uint32_t S53[] = {53, I4};
const uint32_t S50[] = {50, I4, W(10)};

// Server to client.
const uint32_t R0[] = {0, I4};
const uint32_t R1[] = {1, I4, I4, I4};
const uint32_t R3[] = {3, I4, I4};
// 2048 characters are 4096 bytes, the same size as the buffer OnReply copies them into.
const uint32_t R4[] = {4, I4, W(2048)};
// AB takes field numbers 8 and 9, so the I1 is field 10. Its offset is 272: the count is at 68,
// and the 200 bytes of data start at 72. The last field follows at 276, since the I1 takes 4
// bytes.
const uint32_t R17[] = {17, I4, I4, I4, B(8), B(8), B(16), B(16), I4, AB(200), I1, I4};
const uint32_t R20[] = {20, I4, I4};
const uint32_t R22[] = {22, I4, AB(2048)};
const uint32_t R14[] = {14, I4, I4, AB(32)};
const uint32_t R24[] = {24, I4, B(8), B(8), AB(200)};
const uint32_t R7[] = {7, I4, B(16), I4, W(20), AB(64)};
const uint32_t R10[] = {10, I4, I4, B(16), W(20)};
const uint32_t R11[] = {11, I4, B(16), W(20), W(20)};
const uint32_t R32[] = {32, I4, I2, I1, I1, W(20)};
const uint32_t R33[] = {33, I4, I2, I1, I1, W(20)};
const uint32_t R26[] = {26, I4, MSG_FIELD(MSG_FIELD_STRUCT, 0, 11), I1, I1};
const uint32_t R9[] = {9, I4, I4, I4, B(24), I4};
const uint32_t R12[] = {12, I4, W(20), W(256)};
const uint32_t R13[] = {13, I4, I4, W(256), W(256)};
const uint32_t R16[] = {16, I4, I4, B(16), W(20), W(20), W(256)};
const uint32_t R19[] = {19, I4};
const uint32_t R18[] = {18, I4, I4, B(16), W(20), W(20), W(256)};
// The serial is at offset 4, the number at 8, the 24 address bytes at 12 and the error at 36;
// OnReply asks for the last three as fields 1, 2 and 3.
const uint32_t R8[] = {8, I4, I4, B(24), I4};
const uint32_t R27[] = {27, I4, I4, I4, I4};
// Starts with the chunk's byte count where the other received messages have a 4-byte number of
// their own, so it cannot go through OnReply.
const uint32_t R23[] = {23, AB(4096)};
const uint32_t R2[] = {2, I4, I4};
const uint32_t R28[] = {28, I4, I4};
const uint32_t R29[] = {29, I4, I4, I4};
const uint32_t R35[] = {35, I4, I4, B(16), B(16), B(16), W(16)};
const uint32_t R30[] = {30, I4, I4, I4, I4, I4, I4, I4, I4, I4};
const uint32_t R36[] = {36, I4, I4, I4, W(4), W(20), W(16)};
const uint32_t R31[] = {31, I4, AD(16), AD(16)};
const uint32_t R38[] = {38, I4, I4};
const uint32_t R34[] = {34, I4, B(12)};

// d must be the array itself, not a pointer, for arrsize to work. The length includes the id word.
#define ROW(d)                                                                                     \
    {                                                                                              \
        d, arrsize(d)                                                                              \
    }

} // namespace

// The rows are not sorted by id (15 follows 2), so a row is found by searching. The number of
// entries must equal GC_AUTH_SEND_ROWS, because lookups read the first word of each row.
const MsgSendRow GC_AUTH_SEND_DEFS[GC_AUTH_SEND_ROWS] = {
    ROW(S0),  ROW(S1),  ROW(S2),  ROW(S15), ROW(S3),  ROW(S56), ROW(S5),  ROW(S23), ROW(S24),
    ROW(S25), ROW(S33), ROW(S32), ROW(S6),  ROW(S38), ROW(S40), ROW(S34), ROW(S21), ROW(S7),
    ROW(S8),  ROW(S9),  ROW(S10), ROW(S42), ROW(S55), ROW(S49), ROW(S11), ROW(S37), ROW(S41),
    ROW(S12), ROW(S26), ROW(S27), ROW(S46), ROW(S13), ROW(S14), ROW(S17), ROW(S22), ROW(S35),
    ROW(S16), ROW(S20), ROW(S29), ROW(S31), ROW(S36), ROW(S39), ROW(S48), ROW(S52), ROW(S44),
    ROW(S43), ROW(S51), ROW(S54), ROW(S45), ROW(S53), ROW(S50),
};

// GcAuthChannelRegister walks these rows and asks HandlerOf for each one's handler, so a new row
// also needs a look at that switch.
const MsgSendRow GC_AUTH_RECV_DEFS[GC_AUTH_RECV_ROWS] = {
    ROW(R0),  ROW(R1),  ROW(R3),  ROW(R4),  ROW(R17), ROW(R20), ROW(R22), ROW(R14), ROW(R24),
    ROW(R7),  ROW(R10), ROW(R11), ROW(R32), ROW(R33), ROW(R26), ROW(R9),  ROW(R12), ROW(R13),
    ROW(R16), ROW(R19), ROW(R18), ROW(R8),  ROW(R27), ROW(R23), ROW(R2),  ROW(R28), ROW(R29),
    ROW(R35), ROW(R30), ROW(R36), ROW(R31), ROW(R38), ROW(R34),
};

// The direction matters because the two sides reuse ids: message 7 has two fields when the client
// sends it and six when the server does.
const MsgSendRow* GcAuthFindDef(bool clientSends, unsigned id)
{
    const MsgSendRow* rows = clientSends ? GC_AUTH_SEND_DEFS : GC_AUTH_RECV_DEFS;
    const unsigned count = clientSends ? GC_AUTH_SEND_ROWS : GC_AUTH_RECV_ROWS;
    for (unsigned i = 0; i < count; ++i)
        if (rows[i].cmds[0] == id)
            return &rows[i];
    return nullptr;
}

const uint8_t* GcAuthRecordField(bool clientSends, const void* record, unsigned field,
                                 unsigned* bytes)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    const MsgSendRow* row = GcAuthFindDef(clientSends, id);
    // The row is dereferenced next, so a record must carry an id that is defined for its
    // direction.
    ASSERT(row);
    return GcAuthRowField(*row, record, field, bytes);
}

const uint8_t* GcAuthRowField(const MsgSendRow& row, const void* record, unsigned field,
                              unsigned* bytes)
{
    // Field 0 starts right behind the 4-byte id word.
    const uint8_t* p = static_cast<const uint8_t*>(record) + 4;
    // These three carry over from a count word to the data word after it, so the two must stay
    // next to each other in a definition.
    unsigned areaBytes = 0;
    unsigned shift = 0;
    uint32_t elements = 0;
    for (unsigned i = 1, f = 0; i < row.count; ++i, ++f) {
        const uint32_t cmd = row.cmds[i];
        unsigned size;
        switch (MSG_FIELD_TYPE_GET(cmd)) {
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_B:
                size = MSG_FIELD_COUNT_GET(cmd);
                break;
            case MSG_FIELD_STRING:
                size = MSG_FIELD_COUNT_GET(cmd) * 2;
                break;
            case MSG_FIELD_VAR_COUNT:
                // For AD(128) the count itself takes 4 bytes and the area becomes 128 << 2 = 512.
                size = 4;
                shift = MSG_FIELD_INDEX_GET(cmd);
                areaBytes = MSG_FIELD_COUNT_GET(cmd) << shift;
                std::memcpy(&elements, p, 4);
                break;
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_B:
                // The whole area is skipped however much of it is in use, which keeps the offsets
                // of later fields fixed.
                size = areaBytes;
                break;
            case MSG_FIELD_DWORD2:
                size = 8;
                break;
            case MSG_FIELD_DWORD3:
                size = 12;
                break;
            default:
                size = 4;
                break;
        }
        if (f == field) {
            const unsigned type = MSG_FIELD_TYPE_GET(cmd);
            if (bytes)
                *bytes = type == MSG_FIELD_VAR_BYTES || type == MSG_FIELD_VAR_BYTES_B
                             ? elements << shift
                             : size;
            return p;
        }
        p += size;
    }
    // Reached when the field number is not below the number of fields in the definition.
    ASSERT_MSG(false, "field < fields");
    return nullptr;
}

// Copies the value out, so the field needs no alignment. A longer field yields just its first 4
// bytes.
uint32_t GcAuthRecordWord(bool clientSends, const void* record, unsigned field)
{
    uint32_t value;
    std::memcpy(&value, GcAuthRecordField(clientSends, record, field), 4);
    return value;
}
