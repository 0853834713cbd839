// Message connections: one connected socket bound to one channel. A
// connection starts in handshake mode (the key exchange of msgutil.h); once
// the server's key record arrives, both directions are RC4 streams of
// messages: a 16-bit id (bit 15 marks client-to-server messages), then the
// fields in their wire form, with no length and no padding.
//
// A connection is used on one thread only (the client's event context); it
// has no lock.
#pragma once

#include "net/msg/msgchannel.h"
#include "net/msg/msgutil.h"

#include <cstdint>

struct ExeSocket;
struct MsgQueue;

const unsigned MSGCONN_MODE_HANDSHAKE = 1;
const unsigned MSGCONN_MODE_ENCRYPTED = 2;

const unsigned MSG_SEND_BUFFER_BYTES = 1460;
// In MsgConnSend's length or MsgConnSendArgs' count: send without the marker.
const unsigned MSG_SEND_NO_MARKER = 0x80000000;
const unsigned MSG_ID_MARKER = 0x8000;

// Handshake records: {type, length including these two bytes, payload}.
const unsigned MSG_HANDSHAKE_CLIENT_KEY = 0; // client's public value
const unsigned MSG_HANDSHAKE_SERVER_KEY = 1; // 20-byte server key value
const unsigned MSG_HANDSHAKE_ERROR = 2;      // 32-bit error code, then anything
const unsigned MSG_HANDSHAKE_SERVER_KEY_BYTES = 22;

// (receiver's parameter, 0 when the handshake completed or the server's
// error code) -> non-zero on success.
typedef int (*MsgHandshakeProc)(void* param, unsigned code);
// Where the bytes of a connection without a platform socket go.
typedef void (*MsgSendProc)(void* sendParam, const void* data, unsigned bytes);
// Sees what a connection receives in its plain form, as the decoder takes
// it: each handshake record once it is whole (the server's key value
// zeroed), then the deciphered stream.
typedef void (*MsgRecvTapProc)(void* tapParam, const void* data, unsigned bytes);

struct MsgConn
{
    ExeSocket* m_socket;
    MsgSendProc m_sendProc;
    void* m_sendParam;
    uint32_t m_channelKey;
    CMsgChannel* m_channel;
    bool m_peer; // a server's end: ids arrive marked and leave unmarked
    bool m_plain; // no key exchange and no cipher (MsgConnCreatePlain)
    MsgRecvTapProc m_recvTap;
    void* m_recvTapParam;
    // The field the tap sees zeroed: message id, field index + 1 (0: none).
    uint32_t m_recvSecretId;
    uint32_t m_recvSecretCursor;

    MsgConn* m_queuePrev;
    MsgConn* m_queueNext;
    MsgQueue* m_queue;
    bool m_queued;

    // Receive decoder: resumable at any byte.
    const MsgRecvRow* m_recvRow;
    unsigned m_recvCursor;
    unsigned m_recvStructStart;
    unsigned m_recvStructCount;
    unsigned m_recvFieldOffset;
    unsigned m_recvFieldBytes;
    unsigned m_recvFieldMaxBytes;
    unsigned m_recvPhase;
    uint32_t m_recvValue;
    unsigned m_recvWrite;
    unsigned m_recvIdBytes;
    uint32_t m_recvId;
    int m_receiving;

    unsigned m_sendBytes;
    int m_marker;
    unsigned m_mode;
    MsgHandshakeProc m_handshake;
    uint8_t m_connKey[MSG_CONN_KEY_BYTES];
    MsgCipher m_recvCipher;
    MsgCipher m_sendCipher;
    uint8_t m_handshakeBuf[256];
    unsigned m_handshakeBytes;
    uint8_t m_sendBuf[MSG_SEND_BUFFER_BYTES];
    unsigned m_recvBufBytes;
    uint8_t* m_recvBuf;
};

// A new connection in handshake mode; it sends the client's public value at
// once. params: the key-exchange block (MsgDhGetParams); key: bytes mixed
// into the exponent's seed (at most 20 used), which itself comes from the
// operating system's random source. Null when no channel has the key or the
// parameter block is unusable (a configuration error, logged): no connection
// is made.
MsgConn* MsgConnCreate(ExeSocket* socket, uint32_t channelKey, MsgHandshakeProc handshake,
                       unsigned paramBytes, const void* params, unsigned keyBytes, const void* key);
// The same with the bytes going to a procedure instead of a socket.
MsgConn* MsgConnCreateProc(MsgSendProc sendProc, void* sendParam, uint32_t channelKey,
                           MsgHandshakeProc handshake, unsigned paramBytes, const void* params,
                           unsigned keyBytes, const void* key);
// A connection that is encrypted from its first byte with a known stream
// key: a server's end after its side of the handshake (owner non-null), or a
// client's for measurements.
MsgConn* MsgConnCreateKeyed(MsgSendProc sendProc, void* sendParam, uint32_t channelKey,
                            const void* owner, const uint8_t streamKey[MSG_CONN_KEY_BYTES]);
// A client connection that takes what a tap saw (MsgConnSetRecvTap) in
// place of the socket's bytes: it makes no key exchange, deciphers nothing
// and sends nothing. The handshake records pass through MsgConnReceive as
// on the wire, so the handshake procedure runs where it ran for the tapped
// connection.
MsgConn* MsgConnCreatePlain(uint32_t channelKey, MsgHandshakeProc handshake);
void MsgConnDestroy(MsgConn* conn, int releaseSocket, unsigned playerId);
// Sets (or, with a null proc, clears) the connection's receive tap.
void MsgConnSetRecvTap(MsgConn* conn, MsgRecvTapProc proc, void* tapParam);
// The tap sees the field (0: the first behind the id) of every message of
// that id zeroed: a key the connection gets in the clear, which a recording
// must not keep. One fixed-size field, of a message without structs.
void MsgConnSetRecvSecret(MsgConn* conn, unsigned messageId, unsigned field);

// Packs a record (id word first); MSG_SEND_NO_MARKER may be or-ed into
// bytes. Nothing is sent before the handshake completed.
void MsgConnSend(MsgConn* conn, unsigned bytes, const void* record);
// The same from words: the id, then one word per field (two for type 2,
// three for type 3), pointers for types 5, 6, 7, 9 and 10, a struct count
// followed by its elements' fields once per element.
void MsgConnSendArgs(MsgConn* conn, const uintptr_t* args, unsigned argCount);
// 1: consumed (more may be needed); 0: failure, the caller closes the
// connection. param goes to every handler and the handshake procedure.
int MsgConnReceive(MsgConn* conn, const void* data, unsigned bytes, void* param);
// Writes plain bytes into the outgoing stream as they are, enciphered like
// messages (a test server's faults, measurements).
void MsgConnSendRaw(MsgConn* conn, unsigned bytes, const void* data);
void MsgConnFlush(MsgConn* conn);
void MsgConnFlushPending(MsgConn* conn);
void MsgConnSetNoDelay(MsgConn* conn, int value);
void MsgConnSetQueue(MsgConn* conn, MsgQueue* queue);

// The 20-byte stream key a server combines with the connection key.
void MsgConnMakeStreamKey(const uint8_t connKey[MSG_CONN_KEY_BYTES],
                          const uint8_t serverKey[MSG_CONN_KEY_BYTES],
                          uint8_t streamKey[MSG_CONN_KEY_BYTES]);

// Deferred flushing of several connections.
struct MsgQueue
{
    TArray<MsgConn*> m_members; // every connection set on the queue
    MsgConn* m_head;            // those with bytes waiting

    MsgConn* m_tail;
    uint32_t m_lastFlush;
    uint32_t m_delay;
};

MsgQueue* MsgQueueCreate(unsigned delayMs);
void MsgQueueDestroy(MsgQueue* queue);
void MsgQueueFlush(MsgQueue* queue);
// Seconds until the next flush is due (negative when overdue); +infinity
// with nothing queued.
float MsgQueueGetWaitSeconds(MsgQueue* queue);
void MsgQueueSetDelay(MsgQueue* queue, unsigned delayMs);
