// Message definitions and channels: every server protocol is described by
// tables of message definitions, gathered into channels by a small key.
//
// A message definition is an array of 32-bit words: word 0 the message id
// (also its row in the channel's send or receive table), then one field
// descriptor per field: the field type in bits 0-3, an element-size shift in
// bits 4-7 and a count in bits 8-31. The in-memory message record is the id
// word followed by the fields in definition order with no padding:
//
//   type     record form                          wire form (little-endian)
//   0, 1     one 32-bit word                      4 bytes
//   2        two 32-bit words                     8 bytes
//   3        three 32-bit words                   12 bytes
//   4, 8     32-bit word holding count bytes      the low count bytes (1..4)
//   5, 9     count bytes                          count bytes
//   11       32-bit element count of the next     16-bit count
//            field (at most count)
//   6, 10    (max count << shift) bytes area      count << shift bytes
//   7        count wide characters (NUL-ended     16-bit length, then the
//            when received; at most count - 1)    UTF-16 code units
//   12       32-bit element count (at most        8-bit count, then the
//            count), then the elements             elements
//
// The fields after a type-12 descriptor form one element of a struct array.
// Definitions are program data: a bad one stops the program when it is
// registered.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

#include <cstdint>

// Field types.
const unsigned MSG_FIELD_DWORD = 0;
const unsigned MSG_FIELD_DWORD1 = 1;
const unsigned MSG_FIELD_DWORD2 = 2;
const unsigned MSG_FIELD_DWORD3 = 3;
const unsigned MSG_FIELD_INT = 4;
const unsigned MSG_FIELD_BYTES = 5;
const unsigned MSG_FIELD_VAR_BYTES = 6;
const unsigned MSG_FIELD_STRING = 7;
const unsigned MSG_FIELD_INT_B = 8;
const unsigned MSG_FIELD_BYTES_B = 9;
const unsigned MSG_FIELD_VAR_BYTES_B = 10;
const unsigned MSG_FIELD_VAR_COUNT = 11;
const unsigned MSG_FIELD_STRUCT = 12;

constexpr uint32_t MSG_FIELD(unsigned type, unsigned shift, unsigned count)
{
    return type | shift << 4 | count << 8;
}
constexpr unsigned MSG_FIELD_TYPE_GET(uint32_t cmd)
{
    return cmd & 0xF;
}
constexpr unsigned MSG_FIELD_INDEX_GET(uint32_t cmd)
{
    return (cmd >> 4) & 0xF;
}
constexpr unsigned MSG_FIELD_COUNT_GET(uint32_t cmd)
{
    return cmd >> 8;
}

// No record of a registered definition is larger.
const unsigned MSG_MAX_BUFFER_SIZE = 8192;
const unsigned MSG_FIELD_MAX_STRUCT_COUNT = 128;
// Field size limits of the two directions.
const unsigned MSG_FIELD_LIMIT_SMALL = 512;
const unsigned MSG_FIELD_LIMIT_LARGE = 4096;

// Channel keys of the client.
const uint32_t MSG_CHANNEL_GAME = 0;
const uint32_t MSG_CHANNEL_AUTH = 3;

// (decoded record, the receiver's parameter) -> non-zero on success; zero
// makes the connection stop receiving.
typedef int (*MsgDispatchProc)(const void* record, void* param);

struct MsgSendRow
{
    const uint32_t* cmds;
    unsigned count; // words of the definition; 0: empty row
};

struct MsgRecvRow
{
    const uint32_t* cmds;
    unsigned count;
    MsgDispatchProc dispatch;
};

class CMsgChannel : public CRefObj
{
  public:
    uint32_t m_channelKey = 0;
    const void* m_owner = nullptr; // null for every channel of the client
    unsigned m_maxRecvBytes = 0;
    TArray<MsgSendRow> m_sendMsgs;
    TArray<MsgRecvRow> m_recvMsgs;
};

// Finds or creates the channel of (key, owner) and adds the rows. Tables may
// only be added while no connection holds the channel.
void MsgChannelRegister(uint32_t channelKey, const void* owner, const MsgSendRow* sendRows,
                        unsigned sendCount, const MsgRecvRow* recvRows, unsigned recvCount);
// Removes the channel from the registry and drops the registry's reference.
void MsgChannelUnregister(uint32_t channelKey, const void* owner);
// The channel with one more reference and its largest receive record, or
// null (and 0).
CMsgChannel* MsgChannelAcquire(uint32_t channelKey, const void* owner, unsigned* maxRecvBytes);
void MsgChannelRelease(CMsgChannel* channel);

// The send row of an id; an unknown id stops the program.
const MsgSendRow* MsgChannelGetSendDef(const CMsgChannel* channel, unsigned messageId);
// The receive row of an id, or null when the id is unknown.
const MsgRecvRow* MsgChannelGetRecvDef(const CMsgChannel* channel, unsigned messageId);

// Checks a definition against the field limit; returns the largest record
// size in bytes (a struct array counts one element more than its maximum).
unsigned MsgDefValidate(const uint32_t* cmds, unsigned count, unsigned maxFieldBytes);
// The record bytes of one struct element: the fields after the type-12
// descriptor at index structCmd.
unsigned MsgDefStructElementBytes(const uint32_t* cmds, unsigned count, unsigned structCmd);
