/*
 * Runs one message connection: the key exchange, the stream cipher, decoding received bytes into
 * records and packing records for sending. MsgConnReceive gathers handshake records until the
 * server key switches the mode to encrypted, then deciphers each block and passes it to Decode,
 * which hands every completed record to its channel's handler. Sends go through CPacker into a
 * buffer that is enciphered when it fills or is flushed. An optional MsgQueue links connections
 * with recent sends so that they can be flushed together. Decoder state lives in the connection,
 * so input may be cut at any byte.
 */
#include "net/msg/msgconn.h"

#include "base/os/win32/exe/exeio.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "net/msg/msgperf.h"
#include "net/msg/msgprop.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Deciphered bytes are decoded from a fixed block on the stack, however
// large the peer's chunk.
const unsigned RECV_BLOCK_BYTES = 1024;
// Room for the terminator the decoder may write after a received string.
const unsigned RECV_BUFFER_SLACK = 4;

// Ends the program when a record or argument list does not fit its definition. The longest text,
// with a ten-digit id, takes 21 characters and a terminator, so it fits the buffer.
[[noreturn]] void DefError(unsigned messageId)
{
    static char s_text[32];
    std::snprintf(s_text, sizeof(s_text), "MsgDefErr: %u", messageId);
    ErrAssert(s_text, __FILE__, __LINE__);
}

// Goes through memcpy because record fields are packed and p may have any alignment; a direct
// 32-bit read could fault or be undefined.
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Takes the connection off the list of pending sends but leaves m_queue and the queue's m_members
// alone, so a later send can link it again. Does nothing when it is not linked.
void QueueUnlink(MsgConn* conn)
{
    if (!conn->m_queued)
        return;
    MsgQueue* queue = conn->m_queue;
    // A missing neighbour means the connection is at that end of the list, so the queue's own head
    // or tail moves instead.
    if (conn->m_queuePrev)
        conn->m_queuePrev->m_queueNext = conn->m_queueNext;
    else
        queue->m_head = conn->m_queueNext;
    if (conn->m_queueNext)
        conn->m_queueNext->m_queuePrev = conn->m_queuePrev;
    else
        queue->m_tail = conn->m_queuePrev;
    conn->m_queuePrev = conn->m_queueNext = nullptr;
    conn->m_queued = false;
}

void QueueLeave(MsgConn* conn);

// Marks the connection as having something to flush. One that is already linked moves to the tail,
// so the list runs in order of latest send. Without a queue nothing is linked, and the bytes wait
// for a full buffer or an explicit flush.
void QueueLinkTail(MsgConn* conn)
{
    MsgQueue* queue = conn->m_queue;
    if (!queue)
        return;
    QueueUnlink(conn);
    conn->m_queuePrev = queue->m_tail;
    conn->m_queueNext = nullptr;
    if (queue->m_tail)
        queue->m_tail->m_queueNext = conn;
    else
        queue->m_head = conn;
    queue->m_tail = conn;
    conn->m_queued = true;
}

// The send procedure takes precedence over the socket. With neither, as on a plain connection, the
// bytes are dropped.
void Emit(MsgConn* conn, const void* data, unsigned bytes)
{
    if (conn->m_sendProc)
        conn->m_sendProc(conn->m_sendParam, data, bytes);
    else if (conn->m_socket)
        ExeSocketSend(conn->m_socket, data, bytes);
}

// Copies into the send buffer and flushes the moment it is full, so there is room for at least one
// byte whenever the loop starts. A message may therefore leave in several pieces; the receiver
// sees a stream and joins them.
void Put(MsgConn* conn, const void* data, unsigned bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (bytes) {
        unsigned room = MSG_SEND_BUFFER_BYTES - conn->m_sendBytes;
        unsigned n = bytes < room ? bytes : room;
        std::memcpy(conn->m_sendBuf + conn->m_sendBytes, p, n);
        conn->m_sendBytes += n;
        p += n;
        bytes -= n;
        if (conn->m_sendBytes == MSG_SEND_BUFFER_BYTES)
            MsgConnFlush(conn);
    }
}

// Writes the low bytes first and drops the rest: 0x1234 with bytes = 2 goes out as 34 12. The
// bytes argument must not exceed 4, the size of the local array.
void PutInt(MsgConn* conn, uint32_t value, unsigned bytes)
{
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                    uint8_t(value >> 24)};
    Put(conn, b, bytes);
}

// Shared first step of every kind of connection. The allocation is zeroed, so fields not set here
// start as zero or null, which the decoder and the queue code rely on. Returns null when the
// channel is not registered.
MsgConn* Create(ExeSocket* socket, MsgSendProc sendProc, void* sendParam, uint32_t channelKey,
                const void* owner)
{
    unsigned maxRecvBytes = 0;
    // The connection owns this reference until MsgConnDestroy releases it; the row pointers kept
    // while decoding depend on it.
    CMsgChannel* channel = MsgChannelAcquire(channelKey, owner, &maxRecvBytes);
    if (!channel)
        return nullptr;
    MsgConn* conn = static_cast<MsgConn*>(MEM_ALLOC_ZERO(sizeof(MsgConn)));
    conn->m_socket = socket;
    conn->m_sendProc = sendProc;
    conn->m_sendParam = sendParam;
    conn->m_channelKey = channelKey;
    conn->m_channel = channel;
    // An owner marks the server's side of a connection: it strips the marker bit from received ids
    // and never sets it on sent ones.
    conn->m_peer = owner != nullptr;
    conn->m_receiving = 1;
    conn->m_marker = 1;
    conn->m_mode = MSGCONN_MODE_HANDSHAKE;
    // At least four bytes, because Decode stores the message id there even for a channel whose
    // receive table is empty.
    conn->m_recvBufBytes = (maxRecvBytes < 4 ? 4 : maxRecvBytes) + RECV_BUFFER_SLACK;
    conn->m_recvBuf = static_cast<uint8_t*>(MEM_ALLOC_ZERO(conn->m_recvBufBytes));
    return conn;
}

// Makes the client's side: computes the key exchange, keeps only the derived connection key and
// sends the public value. The connection stays in handshake mode until the server's key record
// arrives.
MsgConn* CreateClient(ExeSocket* socket, MsgSendProc sendProc, void* sendParam, uint32_t channelKey,
                      MsgHandshakeProc handshake, unsigned paramBytes, const void* params,
                      unsigned keyBytes, const void* key)
{
    // Checked before anything is allocated, so this failure leaves nothing to undo.
    if (!MsgDhCheckParams(paramBytes, params)) {
        LOG_AT(3, "Net: the key-exchange parameters are unusable; no connection is made");
        return nullptr;
    }
    MsgConn* conn = Create(socket, sendProc, sendParam, channelKey, nullptr);
    if (!conn)
        return nullptr;
    conn->m_handshake = handshake;

    // The exponent's seed: 512 bits from the system, with the caller's bytes
    // (or the random pool's) mixed in.
    uint8_t extra[MSG_CONN_KEY_BYTES] = {};
    // Caller bytes beyond the size of extra are ignored; fewer leave its tail zero, which the XOR
    // below turns into no change.
    if (keyBytes > MSG_CONN_KEY_BYTES)
        keyBytes = MSG_CONN_KEY_BYTES;
    if (keyBytes)
        std::memcpy(extra, key, keyBytes);
    else
        RandPoolFill(sizeof(extra), extra);
    Bignum seed;
    BignumInit(&seed);
    BignumSeedFromSystem(&seed, MSG_DH_EXPONENT_BITS);
    uint8_t seedBytes[MSG_DH_VALUE_BYTES] = {};
    unsigned have = 0;
    const void* words = BignumGetData(seed, &have);
    // A number shorter than the buffer leaves zeros behind it, and a longer one is cut to fit.
    std::memcpy(seedBytes, words, have < sizeof(seedBytes) ? have : sizeof(seedBytes));
    // The words are overwritten before BignumDestroy, so the seed does not linger in freed memory.
    // The shared value below is treated the same way.
    for (unsigned i = 0; i < seed.Count(); ++i)
        seed[i] = 0;
    BignumDestroy(&seed);
    // XOR keeps the system's randomness even when the caller's bytes are predictable, because a
    // fixed value cannot reduce it.
    for (unsigned i = 0; i < sizeof(extra); ++i)
        seedBytes[i] ^= extra[i];

    Bignum shared, publicValue;
    BignumInit(&shared);
    BignumInit(&publicValue);
    MsgDhCompute(paramBytes, params, sizeof(seedBytes), seedBytes, &shared, &publicValue);
    MemWipe(seedBytes, sizeof(seedBytes));
    MemWipe(extra, sizeof(extra));
    MsgDhGetConnKey(shared, conn->m_connKey);
    for (unsigned i = 0; i < shared.Count(); ++i)
        shared[i] = 0;

    // Without a transport the exchange is still computed but no record is built.
    if (socket || sendProc) {
        unsigned bytes = 0;
        const void* data = BignumGetData(publicValue, &bytes);
        if (bytes > MSG_DH_VALUE_BYTES)
            bytes = MSG_DH_VALUE_BYTES;
        uint8_t record[2 + MSG_DH_VALUE_BYTES];
        record[0] = MSG_HANDSHAKE_CLIENT_KEY;
        // The length byte counts the two header bytes as well: a 64-byte value gives 66.
        // MsgConnReceive reads server records by the same rule.
        record[1] = uint8_t(2 + bytes);
        if (bytes)
            std::memcpy(record + 2, data, bytes);
        Emit(conn, record, 2 + bytes);
    }
    BignumDestroy(&shared);
    BignumDestroy(&publicValue);
    return conn;
}

// One handshake record; false fails the connection.
bool HandshakeRecord(MsgConn* conn, const uint8_t* record, void* param)
{
    // The caller has gathered the whole record, so both header bytes are present and length is at
    // least 2.
    const unsigned type = record[0];
    const unsigned length = record[1];
    switch (type) {
        case MSG_HANDSHAKE_SERVER_KEY: {
            // The exact length is required because the key is read from record + 2 without a
            // further check.
            if (length != MSG_HANDSHAKE_SERVER_KEY_BYTES) {
                LOG_AT(2, "Net: server key record of %u bytes", length);
                return false;
            }
            // A plain connection has no cipher to set up; the record only marks where the message
            // stream begins.
            if (conn->m_plain) {
                conn->m_mode = MSGCONN_MODE_ENCRYPTED;
                return !conn->m_handshake || conn->m_handshake(param, 0);
            }
            uint8_t streamKey[MSG_CONN_KEY_BYTES];
            MsgConnMakeStreamKey(conn->m_connKey, record + 2, streamKey);
            // The mode changes before the callback runs, so the callback can already send
            // messages; in handshake mode SendCommon would drop them.
            conn->m_mode = MSGCONN_MODE_ENCRYPTED;
            MsgCipherInit(&conn->m_recvCipher, sizeof(streamKey), streamKey);
            // Both directions start from the same cipher state, then advance separately, each by
            // the bytes that pass through it.
            conn->m_sendCipher = conn->m_recvCipher;
            MemWipe(streamKey, sizeof(streamKey));
            return !conn->m_handshake || conn->m_handshake(param, 0);
        }
        case MSG_HANDSHAKE_ERROR:
            // The code occupies bytes 2 to 5, so the length must be at least 6. Bytes 01 02 00 00
            // give 0x0201, or 513. A shorter record still ends the connection, but without a
            // callback.
            if (length > 5 && conn->m_handshake) {
                uint32_t code = uint32_t(record[2]) | uint32_t(record[3]) << 8 |
                                uint32_t(record[4]) << 16 | uint32_t(record[5]) << 24;
                conn->m_handshake(param, code);
            }
            return false;
        default:
            LOG_AT(2, "Net: handshake record of type %u", type);
            return false;
    }
}

// Shows the tap the handshake record gathered so far (bytes of it), with
// the server's key value zeroed: a recording never holds key material.
void TapHandshake(MsgConn* conn, unsigned bytes)
{
    if (!conn->m_recvTap)
        return;
    // Works on a copy because HandshakeRecord still needs the real key from m_handshakeBuf after
    // the tap has run.
    uint8_t record[sizeof(conn->m_handshakeBuf)];
    std::memcpy(record, conn->m_handshakeBuf, bytes);
    if (record[0] == MSG_HANDSHAKE_SERVER_KEY && bytes > 2)
        std::memset(record + 2, 0, bytes - 2);
    conn->m_recvTap(conn->m_recvTapParam, record, bytes);
}

// Copies up to need - m_recvFieldOffset bytes to dst + m_recvFieldOffset;
// true when the field's bytes are complete.
bool Take(MsgConn* conn, const uint8_t** p, const uint8_t* end, uint8_t* dst, unsigned need)
{
    // m_recvFieldOffset remembers how much of the field earlier calls delivered. For a 12-byte
    // field with 5 bytes stored, want is 7; if only 3 have arrived, the offset becomes 8 and the
    // caller returns FIELD_MORE.
    unsigned want = need - conn->m_recvFieldOffset;
    unsigned have = unsigned(end - *p);
    unsigned n = want < have ? want : have;
    std::memcpy(dst + conn->m_recvFieldOffset, *p, n);
    *p += n;
    conn->m_recvFieldOffset += n;
    if (conn->m_recvFieldOffset < need)
        return false;
    // Must be zero again before the next field, which shares this offset.
    conn->m_recvFieldOffset = 0;
    return true;
}

// A count of bytes little-endian bytes into m_recvValue.
bool TakeCount(MsgConn* conn, const uint8_t** p, const uint8_t* end, unsigned bytes)
{
    // Each byte is shifted to its place as it arrives, so 34 and 12 give 0x1234 even when they
    // come in separate calls. The caller must clear m_recvValue once it has used the result, since
    // the next count is ORed into it.
    while (conn->m_recvFieldOffset < bytes) {
        if (*p == end)
            return false;
        conn->m_recvValue |= uint32_t(**p) << (8 * conn->m_recvFieldOffset);
        ++*p;
        ++conn->m_recvFieldOffset;
    }
    conn->m_recvFieldOffset = 0;
    return true;
}

// Gives the place of the next field and checks that all of it fits the receive buffer. It does not
// advance; the caller moves m_recvWrite once the field is complete.
uint8_t* RecordAt(MsgConn* conn, unsigned bytes)
{
    ASSERT(conn->m_recvWrite + bytes <= conn->m_recvBufBytes);
    return conn->m_recvBuf + conn->m_recvWrite;
}

// Outcome of one DecodeField call. FIELD_MORE keeps the partial state for the next bytes, while
// FIELD_FAIL ends receiving. FIELD_EMPTY_STRUCT completes the message at once, since only the
// absent elements' fields would follow.
enum EField
{
    FIELD_DONE,
    FIELD_MORE,
    FIELD_FAIL,
    FIELD_EMPTY_STRUCT
};

// Decodes one field, or as much of it as has arrived, from *p into the record and moves *p past
// what it took. Called again with the same cmd after FIELD_MORE, it resumes from the state in the
// connection.
EField DecodeField(MsgConn* conn, uint32_t cmd, const uint8_t** p, const uint8_t* end)
{
    const unsigned count = MSG_FIELD_COUNT_GET(cmd);
    switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD1:
        case MSG_FIELD_DWORD2:
        case MSG_FIELD_DWORD3: {
            static const unsigned BYTES[4] = {4, 4, 8, 12};
            unsigned bytes = BYTES[MSG_FIELD_TYPE_GET(cmd)];
            if (!Take(conn, p, end, RecordAt(conn, bytes), bytes))
                return FIELD_MORE;
            conn->m_recvWrite += bytes;
            return FIELD_DONE;
        }
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_B: {
            if (!TakeCount(conn, p, end, count))
                return FIELD_MORE;
            Store32(RecordAt(conn, 4), conn->m_recvValue);
            conn->m_recvValue = 0;
            conn->m_recvWrite += 4;
            return FIELD_DONE;
        }
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_B:
            if (!Take(conn, p, end, RecordAt(conn, count), count))
                return FIELD_MORE;
            conn->m_recvWrite += count;
            return FIELD_DONE;
        case MSG_FIELD_VAR_COUNT: {
            if (!TakeCount(conn, p, end, 2))
                return FIELD_MORE;
            const uint32_t elements = conn->m_recvValue;
            conn->m_recvValue = 0;
            // Checked before the shift, so the byte count passed to the next field cannot exceed
            // its area.
            if (elements > count) {
                LOG_AT(2, "Net: message %u: %u elements, at most %u", conn->m_recvRow->cmds[0],
                       elements, count);
                return FIELD_FAIL;
            }
            Store32(RecordAt(conn, 4), elements);
            conn->m_recvWrite += 4;
            // Carries both sizes to the data field that follows. With a maximum of 8, a shift of 2
            // and 3 elements, 12 bytes come off the wire but the area in the record is 32.
            conn->m_recvFieldBytes = elements << MSG_FIELD_INDEX_GET(cmd);
            conn->m_recvFieldMaxBytes = count << MSG_FIELD_INDEX_GET(cmd);
            return FIELD_DONE;
        }
        case MSG_FIELD_VAR_BYTES:
        case MSG_FIELD_VAR_BYTES_B:
            if (conn->m_recvFieldBytes &&
                !Take(conn, p, end, RecordAt(conn, conn->m_recvFieldMaxBytes),
                      conn->m_recvFieldBytes))
                return FIELD_MORE;
            // Moves by the maximum, not by the bytes received, so later fields keep fixed offsets.
            // Bytes past the received ones are not cleared; a handler must go by the element
            // count.
            conn->m_recvWrite += conn->m_recvFieldMaxBytes;
            conn->m_recvFieldBytes = 0;
            conn->m_recvFieldMaxBytes = 0;
            return FIELD_DONE;
        case MSG_FIELD_STRING: {
            // Phase 0 reads the length and phase 1 the text. The phase is kept in the connection
            // because both parts use m_recvFieldOffset and input may stop in either.
            if (!conn->m_recvPhase) {
                if (!TakeCount(conn, p, end, 2))
                    return FIELD_MORE;
                const uint32_t chars = conn->m_recvValue;
                conn->m_recvValue = 0;
                // Equality is refused too, to leave room for the terminator: with a count of 20,
                // 19 characters take 38 bytes of the 40-byte area.
                if (chars >= count) {
                    LOG_AT(2, "Net: message %u: string of %u characters, at most %u",
                           conn->m_recvRow->cmds[0], chars, count - 1);
                    return FIELD_FAIL;
                }
                conn->m_recvFieldBytes = chars * 2;
                conn->m_recvFieldMaxBytes = count * 2;
                conn->m_recvPhase = 1;
            }
            uint8_t* area = RecordAt(conn, conn->m_recvFieldMaxBytes);
            if (conn->m_recvFieldBytes && !Take(conn, p, end, area, conn->m_recvFieldBytes))
                return FIELD_MORE;
            ASSERT_MSG(conn->m_recvFieldBytes + sizeof(char16_t) <= conn->m_recvFieldMaxBytes,
                       "mc->recvFieldOffset + sizeof(wchar) <= mc->recvFieldMaxBytes");
            // Written as two bytes because the area may start at an odd address.
            area[conn->m_recvFieldBytes] = 0;
            area[conn->m_recvFieldBytes + 1] = 0;
            conn->m_recvWrite += conn->m_recvFieldMaxBytes;
            conn->m_recvFieldBytes = 0;
            conn->m_recvFieldMaxBytes = 0;
            conn->m_recvPhase = 0;
            return FIELD_DONE;
        }
        case MSG_FIELD_STRUCT: {
            if (!TakeCount(conn, p, end, 1))
                return FIELD_MORE;
            const uint32_t elements = conn->m_recvValue;
            conn->m_recvValue = 0;
            if (elements > count) {
                LOG_AT(2, "Net: message %u: %u struct elements, at most %u",
                       conn->m_recvRow->cmds[0], elements, count);
                return FIELD_FAIL;
            }
            Store32(RecordAt(conn, 4), elements);
            conn->m_recvWrite += 4;
            if (!elements)
                return FIELD_EMPTY_STRUCT;
            conn->m_recvStructStart = conn->m_recvCursor + 1;
            // The first element is decoded by simply going on, so only the repeats are counted.
            // For 3 elements this is 2: Decode jumps back to m_recvStructStart twice, then
            // dispatches.
            conn->m_recvStructCount = elements - 1;
            return FIELD_DONE;
        }
        default:
            return FIELD_FAIL; // registered definitions hold no other type
    }
}

// Hands the finished record to its handler; a zero result ends receiving. The record sits in the
// receive buffer, which the next message overwrites, so a handler must copy what it keeps. It must
// not destroy the connection, which Decode goes on using.
bool MsgconnDispatch(MsgConn* conn, void* param)
{
    const MsgRecvRow* row = conn->m_recvRow;
    // Cleared before the handler runs, so the decoder is already waiting for a new id.
    conn->m_recvRow = nullptr;
    conn->m_recvStructCount = 0;
    conn->m_recvStructStart = 0;
    if (!row->dispatch(conn->m_recvBuf, param)) {
        LOG_AT(2, "Net: the handler of message %u failed", row->cmds[0]);
        return false;
    }
    return true;
}

// An empty array's data takes no bytes: a message that ends with one is
// complete without waiting for the next bytes.
bool EmptyArrayPending(const MsgConn* conn)
{
    if (!conn->m_recvRow || conn->m_recvFieldBytes)
        return false;
    // Zero pending bytes at a data field mean that its count was zero, as the count field always
    // comes first and sets them.
    const unsigned type = MSG_FIELD_TYPE_GET(conn->m_recvRow->cmds[conn->m_recvCursor]);
    return type == MSG_FIELD_VAR_BYTES || type == MSG_FIELD_VAR_BYTES_B;
}

// The decoder of the plain stream. With a secret copy of the same bytes, the
// connection's secret field is zeroed there as it is taken.
bool Decode(MsgConn* conn, const uint8_t* p, const uint8_t* end, void* param,
            uint8_t* secret = nullptr)
{
    const uint8_t* const base = p;
    // The second condition keeps the loop going with no input left, so that a trailing empty array
    // still reaches its dispatch.
    while (p < end || EmptyArrayPending(conn)) {
        if (!conn->m_recvRow) {
            while (conn->m_recvIdBytes < 2 && p < end)
                conn->m_recvId |= uint32_t(*p++) << (8 * conn->m_recvIdBytes++);
            // Half an id stays in m_recvId until the next call brings the other byte.
            if (conn->m_recvIdBytes < 2)
                return true;
            unsigned id = conn->m_recvId;
            conn->m_recvId = 0;
            conn->m_recvIdBytes = 0;
            if (conn->m_peer)
                id &= ~MSG_ID_MARKER;
            const MsgRecvRow* row = MsgChannelGetRecvDef(conn->m_channel, id);
            if (!row) {
                LOG_AT(2, "Net: unknown message id %u on channel %u", id, conn->m_channelKey);
                return false;
            }
            // Every field must leave this state at zero when it completes; a leftover would shift
            // or resize the first field of the new message.
            ASSERT_MSG(!conn->m_recvFieldOffset, "!mc->recvFieldOffset");
            ASSERT_MSG(!conn->m_recvFieldBytes, "!mc->recvFieldBytes");
            ASSERT_MSG(!conn->m_recvFieldMaxBytes, "!mc->recvFieldMaxBytes");
            ASSERT_MSG(!conn->m_recvStructCount, "!mc->recvStructCount");
            conn->m_recvRow = row;
            Store32(conn->m_recvBuf, id);
            conn->m_recvWrite = 4;
            conn->m_recvCursor = 1;
            // A definition of one word has no fields, so the id alone completes the message.
            if (row->count == 1) {
                if (!MsgconnDispatch(conn, param))
                    return false;
                continue;
            }
        }
        const MsgRecvRow* row = conn->m_recvRow;
        const uint8_t* const field = p;
        EField result = DecodeField(conn, row->cmds[conn->m_recvCursor], &p, end);
        // Tested before the cursor moves on, so it still names the field just decoded. Only the
        // bytes taken in this call are zeroed; when the field spans several blocks, each call
        // clears its own part.
        if (secret && conn->m_recvSecretCursor == conn->m_recvCursor &&
            row->cmds[0] == conn->m_recvSecretId)
            std::memset(secret + (field - base), 0, size_t(p - field));
        if (result == FIELD_MORE)
            return true;
        if (result == FIELD_FAIL)
            return false;
        bool complete = result == FIELD_EMPTY_STRUCT;
        // At the end of the definition, either another struct element remains and the cursor goes
        // back to the first element field, or the message is complete.
        if (!complete && ++conn->m_recvCursor == row->count) {
            if (conn->m_recvStructCount) {
                --conn->m_recvStructCount;
                conn->m_recvCursor = conn->m_recvStructStart;
            } else {
                complete = true;
            }
        }
        if (complete && !MsgconnDispatch(conn, param))
            return false;
    }
    return true;
}

// Packs the fields [first, last) of a definition from a record (args false)
// or from argument words (args true).
struct CPacker
{
    MsgConn* m_conn;
    unsigned m_id;
    bool m_args;
    const uint8_t* m_p;   // record form
    const uint8_t* m_end; // record form
    const uintptr_t* m_a; // argument form
    const uintptr_t* m_aEnd;

    // Next 32-bit value, from the arguments or the record. Running out of either stops the program
    // instead of reading past the end.
    uintptr_t Word()
    {
        if (m_args) {
            if (m_a >= m_aEnd)
                DefError(m_id);
            return *m_a++;
        }
        if (m_p + 4 > m_end)
            DefError(m_id);
        uint32_t v = Load32(m_p);
        m_p += 4;
        return v;
    }

    // In argument form the area is a pointer passed as one word; in record form it lies inline,
    // and the read position skips its full size however much of it is used.
    const uint8_t* Area(unsigned recordBytes)
    {
        if (m_args)
            return reinterpret_cast<const uint8_t*>(Word());
        if (m_p + recordBytes > m_end)
            DefError(m_id);
        const uint8_t* area = m_p;
        m_p += recordBytes;
        return area;
    }

    // Walks the descriptors in order, checking each value against its limit before it goes out.
    // Calls itself for struct elements, with the range narrowed to the element's fields.
    void Pack(const uint32_t* cmds, unsigned first, unsigned last)
    {
        unsigned varBytes = 0;
        unsigned varMaxBytes = 0;
        for (unsigned i = first; i < last; ++i) {
            const uint32_t cmd = cmds[i];
            const unsigned count = MSG_FIELD_COUNT_GET(cmd);
            if (!m_args && m_p >= m_end)
                DefError(m_id);
            switch (MSG_FIELD_TYPE_GET(cmd)) {
                case MSG_FIELD_DWORD:
                case MSG_FIELD_DWORD1:
                    PutInt(m_conn, uint32_t(Word()), 4);
                    break;
                case MSG_FIELD_DWORD2:
                case MSG_FIELD_DWORD3:
                    for (unsigned n = MSG_FIELD_TYPE_GET(cmd); n; --n)
                        PutInt(m_conn, uint32_t(Word()), 4);
                    break;
                case MSG_FIELD_INT:
                case MSG_FIELD_INT_B:
                    PutInt(m_conn, uint32_t(Word()), count);
                    break;
                case MSG_FIELD_BYTES:
                case MSG_FIELD_BYTES_B:
                    Put(m_conn, Area(count), count);
                    break;
                case MSG_FIELD_VAR_COUNT: {
                    uint32_t elements = uint32_t(Word());
                    if (m_args)
                        ASSERT_MSG(elements <= count, "*msg <= MSG_FIELD_COUNT_GET(*cmd)");
                    // Sizes for the data field that follows: only varBytes are sent, while
                    // varMaxBytes is what the record form skips.
                    varBytes = elements << MSG_FIELD_INDEX_GET(cmd);
                    varMaxBytes = count << MSG_FIELD_INDEX_GET(cmd);
                    ASSERT_MSG(varBytes <= varMaxBytes, "varBytes <= maxVarBytes");
                    PutInt(m_conn, elements, 2);
                    break;
                }
                case MSG_FIELD_VAR_BYTES:
                case MSG_FIELD_VAR_BYTES_B:
                    Put(m_conn, Area(varMaxBytes), varBytes);
                    varBytes = varMaxBytes = 0;
                    break;
                case MSG_FIELD_STRING: {
                    // Records are packed: the text may sit at any address.
                    const uint8_t* text = Area(count * 2);
                    unsigned length = 0;
                    // A character ends the text only when both of its bytes are zero, so 41 00
                    // counts as a character. The search stops at count, and the assertion below
                    // then rejects text without a terminator.
                    while (length < count && (text[2 * length] | text[2 * length + 1]))
                        ++length;
                    ASSERT_MSG(length < count, "strLen < MSG_FIELD_COUNT_GET(*cmd)");
                    PutInt(m_conn, length, 2);
                    Put(m_conn, text, length * 2);
                    break;
                }
                case MSG_FIELD_STRUCT: {
                    uint32_t elements = uint32_t(Word());
                    ASSERT_MSG(elements <= count, "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
                    PutInt(m_conn, elements, 1);
                    const uint8_t* start = m_p;
                    for (uint32_t e = 0; e < elements; ++e)
                        Pack(cmds, i + 1, last);
                    // With at most 8 elements of 12 bytes and 3 in use, packing reads 36 bytes,
                    // and the position then moves to 96 from the start. Argument lists hold only
                    // the elements in use, so they need no skip.
                    if (!m_args) {
                        // The record always holds the maximum element area.
                        m_p = start + count * MsgDefStructElementBytes(cmds, last, i);
                    }
                    // The recursive calls have already consumed every remaining descriptor.
                    return;
                }
                default:
                    DefError(m_id);
            }
        }
    }
};

// Sends one message from either form. Before the handshake is complete the message is dropped
// without an error.
void SendCommon(MsgConn* conn, bool noMarker, CPacker* packer)
{
    if (noMarker)
        conn->m_marker = 0;
    if (conn->m_mode != MSGCONN_MODE_ENCRYPTED) {
        conn->m_marker = 1;
        return;
    }
    const unsigned id = unsigned(packer->Word());
    packer->m_id = id;
    const MsgSendRow* row = MsgChannelGetSendDef(conn->m_channel, id);
    // A request to omit the marker lasts for one message: m_marker is set back to 1 as soon as the
    // id is written, or when the message is dropped.
    const bool marked = conn->m_marker && !conn->m_peer;
    PutInt(conn, (id & 0xFFFF) | (marked ? MSG_ID_MARKER : 0), 2);
    conn->m_marker = 1;
    packer->Pack(row->cmds, 1, row->count);
    // Everything supplied must have been used; a surplus means that the caller's layout differs
    // from the definition.
    if (packer->m_args ? packer->m_a != packer->m_aEnd : packer->m_p != packer->m_end)
        DefError(id);
    QueueLinkTail(conn);
}

} // namespace

MsgConn* MsgConnCreate(ExeSocket* socket, uint32_t channelKey, MsgHandshakeProc handshake,
                       unsigned paramBytes, const void* params, unsigned keyBytes, const void* key)
{
    return CreateClient(socket, nullptr, nullptr, channelKey, handshake, paramBytes, params,
                        keyBytes, key);
}

MsgConn* MsgConnCreateProc(MsgSendProc sendProc, void* sendParam, uint32_t channelKey,
                           MsgHandshakeProc handshake, unsigned paramBytes, const void* params,
                           unsigned keyBytes, const void* key)
{
    return CreateClient(nullptr, sendProc, sendParam, channelKey, handshake, paramBytes, params,
                        keyBytes, key);
}

// Starts directly in encrypted mode from a ready stream key, with no key exchange. A non-null
// owner makes it the server's side.
MsgConn* MsgConnCreateKeyed(MsgSendProc sendProc, void* sendParam, uint32_t channelKey,
                            const void* owner, const uint8_t streamKey[MSG_CONN_KEY_BYTES])
{
    MsgConn* conn = Create(nullptr, sendProc, sendParam, channelKey, owner);
    if (!conn)
        return nullptr;
    conn->m_mode = MSGCONN_MODE_ENCRYPTED;
    MsgCipherInit(&conn->m_recvCipher, MSG_CONN_KEY_BYTES, streamKey);
    conn->m_sendCipher = conn->m_recvCipher;
    return conn;
}

// Has no transport and no cipher, and is for receiving a stream that is already clear. It still
// starts in handshake mode and needs a server key record before messages are decoded.
MsgConn* MsgConnCreatePlain(uint32_t channelKey, MsgHandshakeProc handshake)
{
    MsgConn* conn = Create(nullptr, nullptr, nullptr, channelKey, nullptr);
    if (!conn)
        return nullptr;
    conn->m_plain = true;
    conn->m_handshake = handshake;
    return conn;
}

// The tap runs inside MsgConnReceive, and the bytes it gets may be a stack copy, so it must not
// keep the pointer. A null proc turns it off.
void MsgConnSetRecvTap(MsgConn* conn, MsgRecvTapProc proc, void* tapParam)
{
    conn->m_recvTap = proc;
    conn->m_recvTapParam = tapParam;
}

void MsgConnSetRecvSecret(MsgConn* conn, unsigned messageId, unsigned field)
{
    conn->m_recvSecretId = messageId;
    // Stored as an index into the definition, where word 0 is the id: field 0 is at cursor 1. The
    // initial zero matches no field, because the cursor starts at 1.
    conn->m_recvSecretCursor = field + 1;
}

// Accepts null. The socket is released only on request, so a caller can keep using it.
void MsgConnDestroy(MsgConn* conn, int releaseSocket, unsigned playerId)
{
    if (!conn)
        return;
    MsgChannelRelease(conn->m_channel);
    if (releaseSocket && conn->m_socket)
        ExeSocketRelease(conn->m_socket);
    if (playerId)
        MsgPropDetachConn(conn, playerId);
    // Must come before the memory is freed, or the queue would keep a dangling pointer in its list
    // and its members.
    QueueLeave(conn);
    MEM_FREE(conn->m_recvBuf);
    MemWipe(conn, sizeof(*conn)); // keys and cipher states
    MEM_FREE(conn);
}

void MsgConnSend(MsgConn* conn, unsigned bytes, const void* record)
{
    // The flag shares the word with the byte count and has to be masked off before the count is
    // used.
    const bool noMarker = bytes & MSG_SEND_NO_MARKER;
    bytes &= ~MSG_SEND_NO_MARKER;
    ASSERT_MSG(bytes >= sizeof(uint32_t), "bytes >= sizeof(dword)");
    CPacker packer = {conn,
                      0,
                      false,
                      static_cast<const uint8_t*>(record),
                      static_cast<const uint8_t*>(record) + bytes,
                      nullptr,
                      nullptr};
    SendCommon(conn, noMarker, &packer);
}

void MsgConnSendArgs(MsgConn* conn, const uintptr_t* args, unsigned argCount)
{
    const bool noMarker = argCount & MSG_SEND_NO_MARKER;
    argCount &= ~MSG_SEND_NO_MARKER;
    ASSERT_MSG(argCount, "count");
    CPacker packer = {conn, 0, true, nullptr, nullptr, args, args + argCount};
    SendCommon(conn, noMarker, &packer);
}

// Returns 1 while the connection can go on and 0 once it has failed. After a failure m_receiving
// stays 0, so later calls ignore their data.
int MsgConnReceive(MsgConn* conn, const void* data, unsigned bytes, void* param)
{
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_RECEIVED, bytes + MSG_PERF_PACKET_OVERHEAD);
    if (!conn->m_receiving)
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + bytes;

    // Handshake records may arrive cut anywhere: they are gathered first.
    while (conn->m_mode == MSGCONN_MODE_HANDSHAKE) {
        if (p == end)
            return 1;
        // Two header bytes are read first, then the record's own length decides how many more.
        // Bytes after the record are left for the next round or for the message stream.
        unsigned need = conn->m_handshakeBytes < 2 ? 2 : conn->m_handshakeBuf[1];
        unsigned n = need - conn->m_handshakeBytes;
        if (n > unsigned(end - p))
            n = unsigned(end - p);
        std::memcpy(conn->m_handshakeBuf + conn->m_handshakeBytes, p, n);
        conn->m_handshakeBytes += n;
        p += n;
        // The length includes the header, so a value below 2 is invalid; left in place, need -
        // m_handshakeBytes would wrap to a huge count.
        if (conn->m_handshakeBytes >= 2 && conn->m_handshakeBuf[1] < 2) {
            TapHandshake(conn, 2);
            LOG_AT(2, "Net: handshake record of length %u", conn->m_handshakeBuf[1]);
            conn->m_receiving = 0;
            return 0;
        }
        if (conn->m_handshakeBytes < 2 || conn->m_handshakeBytes < conn->m_handshakeBuf[1])
            continue;
        TapHandshake(conn, conn->m_handshakeBytes);
        // Reset before the record is handled, so another handshake record can follow; the record's
        // bytes themselves stay in the buffer.
        conn->m_handshakeBytes = 0;
        if (!HandshakeRecord(conn, conn->m_handshakeBuf, param)) {
            conn->m_receiving = 0;
            return 0;
        }
    }

    if (conn->m_plain) {
        if (p < end && conn->m_recvTap)
            conn->m_recvTap(conn->m_recvTapParam, p, unsigned(end - p));
        if (p < end && !Decode(conn, p, end, param)) {
            conn->m_receiving = 0;
            return 0;
        }
        return 1;
    }
    // 2500 bytes are handled as 1024, 1024 and 452. Every byte must pass through the cipher once
    // and in order, since its state carries over between blocks and calls.
    while (p < end) {
        uint8_t plain[RECV_BLOCK_BYTES];
        unsigned n = unsigned(end - p) < RECV_BLOCK_BYTES ? unsigned(end - p) : RECV_BLOCK_BYTES;
        MsgCipherProcess(&conn->m_recvCipher, n, p, plain);
        p += n;
        if (!conn->m_recvTap) {
            if (!Decode(conn, plain, plain + n, param)) {
                conn->m_receiving = 0;
                return 0;
            }
            continue;
        }
        // The tap sees the block once it is decoded, its secret zeroed.
        uint8_t tapped[RECV_BLOCK_BYTES];
        std::memcpy(tapped, plain, n);
        // Handlers of messages in this block run before the tap sees it. The result is held back
        // so that a block that fails to decode is still shown.
        const bool decoded = Decode(conn, plain, plain + n, param, tapped);
        conn->m_recvTap(conn->m_recvTapParam, tapped, n);
        if (!decoded) {
            conn->m_receiving = 0;
            return 0;
        }
    }
    return 1;
}

// Puts bytes into the stream without an id, a definition check or a marker; the caller must supply
// whole messages in wire form.
void MsgConnSendRaw(MsgConn* conn, unsigned bytes, const void* data)
{
    ASSERT_MSG(conn->m_mode == MSGCONN_MODE_ENCRYPTED, "mc->mode == MSGCONN_MODE_ENCRYPTED");
    Put(conn, data, bytes);
    QueueLinkTail(conn);
}

void MsgConnFlush(MsgConn* conn)
{
    ASSERT_MSG(conn->m_mode == MSGCONN_MODE_ENCRYPTED, "mc->mode == MSGCONN_MODE_ENCRYPTED");
    const unsigned bytes = conn->m_sendBytes;
    if (!bytes)
        return;
    // The count is taken and reset first, so the buffer is empty again by the time the bytes go
    // out.
    conn->m_sendBytes = 0;
    // A plain connection sends nothing: its buffered bytes are only wiped.
    if (!conn->m_plain) {
        uint8_t cipher[MSG_SEND_BUFFER_BYTES];
        MsgCipherProcess(&conn->m_sendCipher, bytes, conn->m_sendBuf, cipher);
        Emit(conn, cipher, bytes);
    }
    // The clear copy may hold a password or a card's block: nothing of it
    // stays behind once it is enciphered.
    MemWipe(conn->m_sendBuf, bytes);
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_SENT, bytes + MSG_PERF_PACKET_OVERHEAD);
}

void MsgConnFlushPending(MsgConn* conn)
{
    if (conn->m_sendBytes)
        MsgConnFlush(conn);
}

void MsgConnSetNoDelay(MsgConn* conn, int value)
{
    if (conn->m_socket)
        ExeSocketSetNoDelay(conn->m_socket, value != 0);
}

namespace {

// Ends membership as well as any pending link. Bytes still in the send buffer are neither sent nor
// lost; they stay with the connection.
void QueueLeave(MsgConn* conn)
{
    QueueUnlink(conn);
    if (MsgQueue* old = conn->m_queue)
        for (unsigned i = 0; i < old->m_members.Count(); ++i)
            if (old->m_members[i] == conn) {
                old->m_members.RemoveAt(i);
                break;
            }
    conn->m_queue = nullptr;
}

} // namespace

// Moves the connection from its old queue to a new one, or to none when queue is null. If bytes
// are already buffered it is linked at once, as otherwise they would wait for the next send.
void MsgConnSetQueue(MsgConn* conn, MsgQueue* queue)
{
    QueueLeave(conn);
    conn->m_queue = queue;
    if (queue)
        queue->m_members.Push(conn);
    if (queue && conn->m_sendBytes)
        QueueLinkTail(conn);
}

// Combines the two keys byte by byte with XOR, for example 0x5A ^ 0x0F = 0x55, so the result
// depends on both sides.
void MsgConnMakeStreamKey(const uint8_t connKey[MSG_CONN_KEY_BYTES],
                          const uint8_t serverKey[MSG_CONN_KEY_BYTES],
                          uint8_t streamKey[MSG_CONN_KEY_BYTES])
{
    for (unsigned i = 0; i < MSG_CONN_KEY_BYTES; ++i)
        streamKey[i] = uint8_t(serverKey[i] ^ connKey[i]);
}

MsgQueue* MsgQueueCreate(unsigned delayMs)
{
    MsgQueue* queue = MEM_NEW(MsgQueue);
    queue->m_head = queue->m_tail = nullptr;
    queue->m_delay = delayMs;
    // Makes the first wait come out as -1 ms, so the first message queued is due at once.
    queue->m_lastFlush = TimeGetMs() - delayMs - 1;
    return queue;
}

void MsgQueueDestroy(MsgQueue* queue)
{
    if (!queue)
        return;
    // QueueLeave removes the entry from m_members, so index 0 is a new connection each time and
    // the loop ends. The connections survive without a queue.
    while (queue->m_members.Count())
        QueueLeave(queue->m_members[0]);
    MEM_DELETE(queue);
}

void MsgQueueFlush(MsgQueue* queue)
{
    // An empty queue keeps its old flush time, so the first message after a quiet spell is already
    // due.
    if (!queue->m_head)
        return;
    queue->m_lastFlush = TimeGetMs();
    while (MsgConn* conn = queue->m_head) {
        // Unlinked before the flush, so the head advances on each round. The connection may have
        // an empty buffer, if its last message just filled it; MsgConnFlushPending then does
        // nothing.
        QueueUnlink(conn);
        MsgConnFlushPending(conn);
    }
}

float MsgQueueGetWaitSeconds(MsgQueue* queue)
{
    if (!queue->m_head)
        return INFINITY;
    // The signed difference stays correct when the millisecond clock wraps. With a delay of 50 and
    // a flush at 1000, the wait at 1020 is 30 ms; at 1080 it is -30, meaning overdue.
    int32_t ms = int32_t(queue->m_delay + queue->m_lastFlush - TimeGetMs());
    return float(ms) * 0.001f;
}

// The new delay counts from the last flush, so it also applies to connections that are already
// waiting.
void MsgQueueSetDelay(MsgQueue* queue, unsigned delayMs)
{
    queue->m_delay = delayMs;
}
