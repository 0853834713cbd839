// Transactions: every request of the log-in client (and the game-server
// entry) is an object that waits for a connection, sends its request,
// waits for its reply, posts its result to the client's event context and
// destroys itself. All live in one list in creation order and only the
// oldest is ever advanced, so requests are handled strictly one at a time.
// Everything here runs on the client's event context; nothing is locked.
#pragma once

#include "base/rtl/list.h"

#include <cstdint>

const uint32_t GC_TRANS_CLASS_AUTH = 0x80000000;
const uint32_t GC_TRANS_CLASS_WORLD = 0xc0000000;
const uint32_t GC_TRANS_SESSION_CHANGED = 0x10000000;
const uint32_t GC_TRANS_CANCEL_LEAVES_GAME = 0x20000000;
const uint32_t GC_TRANS_KIND_MASK = 0xffff;

const uint32_t GC_TRANS_PROTOCOL_GAME = 0;
const uint32_t GC_TRANS_PROTOCOL_AUTH = 3;

// States.
const uint32_t GC_TRANS_NEW = 0;
const uint32_t GC_TRANS_DONE = 1;
const uint32_t GC_TRANS_CONNECTING = 2;
const uint32_t GC_TRANS_SENT = 3;

// Errors of the transactions themselves (others are the server's results
// and the connection layer's errors).
const uint32_t GC_TRANS_ERROR_CANCELLED = 1;
const uint32_t GC_TRANS_ERROR_CONNECTION = 7;
const uint32_t GC_TRANS_ERROR_TOO_MANY_ROWS = 10;
const uint32_t GC_TRANS_ERROR_SESSION = 14;

// Notification posted after a transaction that changed the session.
const uint32_t GC_NOTIFY_SESSION_STATE = 43;

class CGcTransaction
{
  public:
    CGcTransaction(uint32_t code, uint32_t protocol);
    virtual ~CGcTransaction();
    // True when the request may proceed.
    virtual bool Connect();
    virtual void Send() = 0;
    // Posts the class's notification; the record starts with the error.
    virtual void PostResult() = 0;
    // The text of message 4.
    virtual void Log(const char16_t* text) { (void)text; }
    // A game-server address (24-byte record) and a value (message 8).
    virtual void SetAddress(const void* address, uint32_t value)
    {
        (void)address;
        (void)value;
    }

    // A reply of the class's own (the receive handlers call it only in state
    // 3); false makes the connection stop receiving.
    virtual bool Receive(unsigned id, const void* record)
    {
        (void)id;
        (void)record;
        return true;
    }

    uint32_t Kind() const { return m_code & GC_TRANS_KIND_MASK; }

    TLink<CGcTransaction> m_link;
    uint32_t m_code;
    uint32_t m_protocol;
    uint32_t m_state = GC_TRANS_NEW;
    uint32_t m_error = 0;
    uint32_t m_connSerial = 0;
    uint32_t m_serial;
};

// Advances one transaction; true when it was posted and destroyed.
bool GcTransactionStep(CGcTransaction* trans);
// Steps the oldest transaction until the list is empty or it waits.
void GcTransactionReap();
// The transaction of a serial, or null.
CGcTransaction* GcTransactionFind(uint32_t serial);
// The oldest transaction (the only one that can be in states 2 and 3).
CGcTransaction* GcTransactionHead();
unsigned GcTransactionCount();
// Sets error 1 on every transaction whose code shares a bit of the mask's
// upper half or whose kind equals its lower half; with bit 29 it also
// leaves the game server.
void GcTransactionsCancelMatching(uint32_t mask);
// Destroys every transaction without posting (network shut-down).
void GcTransactionsDestroyAll();
// Completion of the game-server entry (the game connection's handshake or
// message 10): the transaction of that code that waits for its connection
// is done with the result.
void GcTransactionComplete(uint32_t code, uint32_t result);

// Connection status of the log-in server for the transactions: 0 with the
// current connection's serial, -1 while a connect is pending, else an
// error. Set by the log-in connection module.
typedef int (*GcTransStatusProc)(uint32_t* serial);
void GcTransactionSetAuthStatusProc(GcTransStatusProc proc);
// Whether a character name is current and the log-in connection is logged
// in (the payload of notification 43).
void GcTransactionSetSessionProc(uint32_t (*proc)());
// Posts a notification (event 35, sender 0) to the client context.
void GcNotifyPost(uint32_t code, const void* data, unsigned bytes);
