/*
 * Keeps a process-wide registry of message channels and checks the definitions put into them. Rows
 * are registered under a key and owner, validated, and stored in tables indexed by message id,
 * while the channel remembers its largest receive record. Users then acquire the channel, look
 * rows up by id and release it. One lock guards the registry and the taking of references; the row
 * lookups take no lock and rely on the tables staying unchanged while a channel is held.
 */
#include "net/msg/msgchannel.h"

#include "base/os/win32/oscritsect.h"

namespace {

// The registry: every channel of the process. The lock is constant-
// initialised, so registrations from static initialisers can take it.
CritSect s_msgchannelLock;
// Created by the first registration. A plain pointer is null before any static initialiser runs,
// so their order does not matter.
TArray<CMsgChannel*>* s_channels;

// Drops the registry's own reference to each channel when statics are destroyed. Clearing the
// pointer makes later lookups find nothing.
struct CRegistryCleanup
{
    ~CRegistryCleanup()
    {
        CCritSectLock lock(&s_msgchannelLock);
        if (!s_channels)
            return;
        for (unsigned i = 0; i < s_channels->Count(); ++i)
            (*s_channels)[i]->DecRef();
        MEM_DELETE(s_channels);
        s_channels = nullptr;
    }
} s_cleanup;

// Key and owner together identify a channel. The caller must hold s_msgchannelLock for as long as
// it uses the index, since a removal can change it.
int FindChannel(uint32_t channelKey, const void* owner)
{
    if (!s_channels)
        return -1;
    for (unsigned i = 0; i < s_channels->Count(); ++i) {
        const CMsgChannel* channel = (*s_channels)[i];
        if (channel->m_channelKey == channelKey && channel->m_owner == owner)
            return int(i);
    }
    return -1;
}

// The field limits of the two directions: a client's channel (no owner)
// sends small fields and receives large ones, a server's the other way
// round; keys with bit 7 set allow large fields both ways.
unsigned LimitOf(uint32_t channelKey, const void* owner, bool send)
{
    if (channelKey & 0x80)
        return MSG_FIELD_LIMIT_LARGE;
    bool small = owner ? !send : send;
    return small ? MSG_FIELD_LIMIT_SMALL : MSG_FIELD_LIMIT_LARGE;
}

// The first pass finds the highest id so that the table grows once; the second copies and
// validates. Ids 3 and 7 in an empty table give 8 slots, six of them blank. Returns the largest
// record size for receive rows and 0 for send rows.
template <class Row>
unsigned AddRows(TArray<Row>* table, const Row* rows, unsigned count, unsigned maxFieldBytes,
                 bool receive)
{
    unsigned largest = 0;
    unsigned top = 0;
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(rows[i].count);
        if constexpr (requires { rows[i].dispatch; })
            ASSERT_MSG(rows[i].dispatch, "src->dispatch");
        if (rows[i].cmds[0] + 1 > top)
            top = rows[i].cmds[0] + 1;
    }
    if (top > table->Count()) {
        unsigned old = table->Count();
        table->SetCount(top);
        // A count of 0 marks a slot without a message; the duplicate test below and both lookups
        // depend on it.
        for (unsigned i = old; i < top; ++i)
            (*table)[i] = Row{};
    }
    for (unsigned i = 0; i < count; ++i) {
        Row* dst = &(*table)[rows[i].cmds[0]];
        ASSERT_MSG(!dst->count, "!dst->count");
        *dst = rows[i];
        unsigned bytes = MsgDefValidate(rows[i].cmds, rows[i].count, maxFieldBytes);
        ASSERT_MSG(bytes <= MSG_MAX_BUFFER_SIZE, "bytes <= MSG_MAX_BUFFER_SIZE");
        if (receive && bytes > largest)
            largest = bytes;
    }
    return largest;
}

// Record bytes of one descriptor given the pending type-11 maximum.
unsigned FieldRecordBytes(uint32_t cmd, unsigned pendingVarMax)
{
    switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD1:
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_B:
        case MSG_FIELD_VAR_COUNT:
        case MSG_FIELD_STRUCT:
            return 4;
        case MSG_FIELD_DWORD2:
            return 8;
        case MSG_FIELD_DWORD3:
            return 12;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_B:
            return MSG_FIELD_COUNT_GET(cmd);
        case MSG_FIELD_STRING:
            return MSG_FIELD_COUNT_GET(cmd) * 2;
        case MSG_FIELD_VAR_BYTES:
        case MSG_FIELD_VAR_BYTES_B:
            return pendingVarMax;
        default:
            return 0;
    }
}

} // namespace

void MsgChannelRegister(uint32_t channelKey, const void* owner, const MsgSendRow* sendRows,
                        unsigned sendCount, const MsgRecvRow* recvRows, unsigned recvCount)
{
    CCritSectLock lock(&s_msgchannelLock);
    if (!s_channels)
        s_channels = MEM_NEW(TArray<CMsgChannel*>);
    int index = FindChannel(channelKey, owner);
    CMsgChannel* channel;
    if (index < 0) {
        channel = new CMsgChannel;
        channel->m_channelKey = channelKey;
        channel->m_owner = owner;
        // This reference belongs to the registry, which gives it up in MsgChannelUnregister or at
        // cleanup.
        channel->IncRef();
        s_channels->Push(channel);
    } else {
        channel = (*s_channels)[unsigned(index)];
    }
    // Only the registry may hold the channel while rows are added: growing a table could move rows
    // to which a holder still points.
    ASSERT_MSG(channel->GetRefCount() == 1, "channel->GetRefCount() == 1");
    if (sendCount)
        AddRows(&channel->m_sendMsgs, sendRows, sendCount, LimitOf(channelKey, owner, true), false);
    if (recvCount) {
        unsigned bytes = AddRows(&channel->m_recvMsgs, recvRows, recvCount,
                                 LimitOf(channelKey, owner, false), true);
        if (bytes > channel->m_maxRecvBytes)
            channel->m_maxRecvBytes = bytes;
    }
}

void MsgChannelUnregister(uint32_t channelKey, const void* owner)
{
    CMsgChannel* channel;
    {
        CCritSectLock lock(&s_msgchannelLock);
        int index = FindChannel(channelKey, owner);
        if (index < 0)
            return;
        channel = (*s_channels)[unsigned(index)];
        // Taken out under the lock, so a later MsgChannelAcquire cannot find it. A holder's own
        // reference keeps the channel alive until MsgChannelRelease.
        s_channels->RemoveAt(unsigned(index));
    }
    channel->DecRef();
}

// Lookup and IncRef share one lock, so an unregister cannot come between them. The caller owes one
// MsgChannelRelease for each non-null result.
CMsgChannel* MsgChannelAcquire(uint32_t channelKey, const void* owner, unsigned* maxRecvBytes)
{
    CCritSectLock lock(&s_msgchannelLock);
    int index = FindChannel(channelKey, owner);
    if (index < 0) {
        if (maxRecvBytes)
            *maxRecvBytes = 0;
        return nullptr;
    }
    CMsgChannel* channel = (*s_channels)[unsigned(index)];
    channel->IncRef();
    if (maxRecvBytes)
        *maxRecvBytes = channel->m_maxRecvBytes;
    return channel;
}

void MsgChannelRelease(CMsgChannel* channel)
{
    CCritSectLock lock(&s_msgchannelLock);
    channel->DecRef();
}

// The id must be a registered one. The result points into the channel's table, so use it only
// while holding the channel.
const MsgSendRow* MsgChannelGetSendDef(const CMsgChannel* channel, unsigned messageId)
{
    ASSERT_MSG(messageId < channel->m_sendMsgs.Count(), "messageId < channel->m_sendMsgs.Count()");
    const MsgSendRow* sendMsg = &channel->m_sendMsgs[messageId];
    ASSERT_MSG(sendMsg->count, "sendMsg->count");
    return sendMsg;
}

// Unlike the send lookup, an id past the table or in a gap is answered with null, which callers
// must test for.
const MsgRecvRow* MsgChannelGetRecvDef(const CMsgChannel* channel, unsigned messageId)
{
    if (messageId >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgRecvRow* row = &channel->m_recvMsgs[messageId];
    return row->count ? row : nullptr;
}

// Adds up the record size a definition needs at its largest and asserts its form on the way.
// cmds[0] is the message id and accounts for the first 4 bytes; the fields begin at index 1.
unsigned MsgDefValidate(const uint32_t* cmds, unsigned count, unsigned maxFieldBytes)
{
    ASSERT(count >= 1);
    unsigned bytes = 4;
    unsigned lastFieldMaxVarBytes = 0;
    unsigned structCmdStartBytes = 0;
    unsigned structMaxCount = 0;
    for (unsigned i = 1; i < count; ++i) {
        const uint32_t cmd = cmds[i];
        const unsigned type = MSG_FIELD_TYPE_GET(cmd);
        const unsigned fieldCount = MSG_FIELD_COUNT_GET(cmd);
        // Has to come before the switch, which clears lastFieldMaxVarBytes at the very data this
        // call sizes with it.
        bytes += FieldRecordBytes(cmd, lastFieldMaxVarBytes);
        switch (type) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_DWORD1:
            case MSG_FIELD_DWORD2:
            case MSG_FIELD_DWORD3:
                ASSERT_MSG(!lastFieldMaxVarBytes, "!lastFieldMaxVarBytes");
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_B: {
                ASSERT_MSG(!lastFieldMaxVarBytes, "!lastFieldMaxVarBytes");
                const unsigned cmdBytes = fieldCount;
                ASSERT_MSG(cmdBytes && (cmdBytes <= maxFieldBytes),
                           "cmdBytes && (cmdBytes <= maxFieldBytes)");
                ASSERT_MSG(cmdBytes <= sizeof(uint32_t), "cmdBytes <= sizeof(dword)");
                break;
            }
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_B: {
                ASSERT_MSG(!lastFieldMaxVarBytes, "!lastFieldMaxVarBytes");
                const unsigned cmdBytes = fieldCount;
                ASSERT_MSG(cmdBytes && (cmdBytes <= maxFieldBytes),
                           "cmdBytes && (cmdBytes <= maxFieldBytes)");
                break;
            }
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_B:
                ASSERT_MSG(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes),
                           "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)");
                lastFieldMaxVarBytes = 0;
                break;
            case MSG_FIELD_STRING: {
                ASSERT_MSG(!lastFieldMaxVarBytes, "!lastFieldMaxVarBytes");
                const unsigned strChars = fieldCount;
                ASSERT_MSG(strChars && (strChars <= maxFieldBytes / sizeof(char16_t)),
                           "strChars && (strChars <= maxFieldBytes / sizeof(wchar))");
                // An even count keeps the string a whole number of dwords: 20 characters are 40
                // bytes, while 21 would be 42.
                ASSERT_MSG(!(strChars & (sizeof(uint32_t) / sizeof(char16_t) - 1)),
                           "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))");
                ASSERT_MSG(1u << MSG_FIELD_INDEX_GET(cmd) == sizeof(char16_t),
                           "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)");
                break;
            }
            case MSG_FIELD_VAR_COUNT: {
                ASSERT_MSG(!lastFieldMaxVarBytes, "!lastFieldMaxVarBytes");
                // Widened to 64 bits so that the shift cannot lose high bits before the limit
                // test. Count 16 with index 2 gives 64 bytes, held for the next descriptor; the
                // other field types assert that nothing is held, so the data must follow at once.
                const uint64_t currFieldMaxVarBytes = uint64_t(fieldCount)
                                                      << MSG_FIELD_INDEX_GET(cmd);
                ASSERT_MSG(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes),
                           "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)");
                ASSERT_MSG(i + 1 < count, "!lastFieldMaxVarBytes");
                lastFieldMaxVarBytes = unsigned(currFieldMaxVarBytes);
                break;
            }
            case MSG_FIELD_STRUCT:
                ASSERT_MSG(!lastFieldMaxVarBytes, "!lastFieldMaxVarBytes");
                ASSERT_MSG(!structCmdStartBytes, "!structCmdStartBytes");
                structMaxCount = fieldCount;
                ASSERT_MSG(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT),
                           "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)");
                // Taken after the struct field's own 4 bytes, so it is never 0 and doubles as the
                // mark that a struct was seen. All later fields belong to its element.
                structCmdStartBytes = bytes;
                break;
            default:
                ErrAssert("No valid case for switch variable 'cmds[i]'", __FILE__, __LINE__);
        }
    }
    ASSERT_MSG(!lastFieldMaxVarBytes, "!lastFieldMaxVarBytes");
    if (structCmdStartBytes) {
        // Take the id, a struct of at most 10, and fields of 4 and 8 bytes: bytes is 20, the start
        // 8, the element 12. One element is already in bytes and 10 more are added, giving 140.
        const unsigned structItemBytes = bytes - structCmdStartBytes;
        ASSERT_MSG(structItemBytes, "structItemBytes");
        bytes += structMaxCount * structItemBytes;
    }
    return bytes;
}

// Sums the fields after structCmd up to the end as MsgDefValidate does, 12 bytes in the example
// there, but asserts nothing, so it relies on a validated definition.
unsigned MsgDefStructElementBytes(const uint32_t* cmds, unsigned count, unsigned structCmd)
{
    unsigned bytes = 0;
    unsigned pending = 0;
    for (unsigned i = structCmd + 1; i < count; ++i) {
        bytes += FieldRecordBytes(cmds[i], pending);
        // Kept for one descriptor only, which suffices because variable data directly follows its
        // count.
        pending = MSG_FIELD_TYPE_GET(cmds[i]) == MSG_FIELD_VAR_COUNT
                      ? MSG_FIELD_COUNT_GET(cmds[i]) << MSG_FIELD_INDEX_GET(cmds[i])
                      : 0;
    }
    return bytes;
}
