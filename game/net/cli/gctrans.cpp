/*
 * Runs queued requests one after another as small state machines. Constructing a transaction
 * appends it to the shared list, and GcTransactionReap steps the head through connecting, sending
 * and waiting until it must wait or has been posted and deleted. Progress comes from outside:
 * connection events cause another step, while replies, cancellation and GcTransactionComplete
 * change the state or error that the next step reads.
 */
#include "game/net/cli/gctrans.h"

#include "base/rtl/rtllog.h"
#include "engine/event/event.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"

namespace {

LIST_DECLARE(CGcTransaction, m_link) s_transactions;
uint32_t s_nextSerial = 1;
GcTransStatusProc s_authStatus;
uint32_t (*s_sessionProc)();

// Zero is never handed out: after 0xFFFFFFFF the counter wraps to 0 and is moved on to 1.
uint32_t NextSerial()
{
    uint32_t serial = s_nextSerial++;
    if (!s_nextSerial)
        s_nextSerial = 1;
    return serial;
}

// Gives -1 while connecting, 0 when usable, else an error. The serial tells one log-in connection
// from the next; the game protocol reports 0 throughout.
int Status(const CGcTransaction* trans, uint32_t* serial)
{
    switch (trans->m_protocol) {
        case GC_TRANS_PROTOCOL_AUTH:
            if (s_authStatus)
                return s_authStatus(serial);
            *serial = 0;
            return GcConnGetAuthError();
        case GC_TRANS_PROTOCOL_GAME:
            *serial = 0;
            if (GcGameIsConnectPending())
                return -1;
            return int(GcGameGetStatus());
            DEFAULT_FATAL(protocol);
    }
}

} // namespace

CGcTransaction::CGcTransaction(uint32_t code, uint32_t protocol)
    : m_code(code), m_protocol(protocol), m_serial(NextSerial())
{
    s_transactions.LinkTail(this);
}

CGcTransaction::~CGcTransaction() = default;

// Only starts the log-in connection; the waiting happens in GC_TRANS_CONNECTING. A transaction of
// another protocol has to override this, as the default is fatal for it.
bool CGcTransaction::Connect()
{
    switch (m_protocol) {
        case GC_TRANS_PROTOCOL_AUTH:
            break;
            DEFAULT_FATAL(protocol);
    }
    ExeAddr preferred;
    GcConnGetPreferredAddress(&preferred);
    GcConnSetAuthTarget(GC_AUTH_TARGET_NONE, &preferred);
    return true;
}

bool GcTransactionStep(CGcTransaction* trans)
{
    for (;;) {
        const uint32_t oldState = trans->m_state;
        // An error skips the states, so a transaction cancelled while new is posted without
        // connecting or sending.
        if (!trans->m_error) {
            uint32_t serial = 0;
            switch (trans->m_state) {
                case GC_TRANS_NEW:
                    if (!trans->Connect())
                        return false;
                    trans->m_state = GC_TRANS_CONNECTING;
                    break;
                case GC_TRANS_CONNECTING: {
                    int status = Status(trans, &serial);
                    if (status == -1)
                        return false;
                    if (status) {
                        trans->m_error = uint32_t(status);
                        break;
                    }
                    trans->m_connSerial = serial;
                    // Set before Send. The loop then checks the connection once more and returns
                    // false if it still stands.
                    trans->m_state = GC_TRANS_SENT;
                    trans->Send();
                    break;
                }
                case GC_TRANS_SENT: {
                    // The connection that carried the request is gone or was
                    // replaced: the reply can never come. A connection that
                    // failed gives its own error; one being made again or a
                    // new one is a lost connection.
                    int status = Status(trans, &serial);
                    if (!status && serial == trans->m_connSerial)
                        return false;
                    // A status of 5 is kept as error 5. Both -1 and a status of 0 with a different
                    // serial become GC_TRANS_ERROR_CONNECTION.
                    trans->m_error =
                        status && status != -1 ? uint32_t(status) : GC_TRANS_ERROR_CONNECTION;
                    break;
                }
                case GC_TRANS_DONE:
                    break;
                    DEFAULT_FATAL(state);
            }
            // Anything not done goes round again, including a state that has just set an error,
            // which is then posted on the next pass.
            if (trans->m_state != GC_TRANS_DONE) {
                ASSERT_MSG(trans->m_error || trans->m_state != oldState,
                           "m_error || (m_state != oldState)");
                continue;
            }
        }
        trans->PostResult();
        if (trans->m_error == GC_TRANS_ERROR_SESSION ||
            (trans->m_code & GC_TRANS_SESSION_CHANGED)) {
            uint32_t active = s_sessionProc ? s_sessionProc() : 0;
            GcNotifyPost(GC_NOTIFY_SESSION_STATE, &active, sizeof(active));
        }
        delete trans;
        return true;
    }
}

void GcTransactionReap()
{
    // The head is read afresh each time, because a step that returns true has deleted it.
    while (CGcTransaction* head = s_transactions.Head()) {
        if (!GcTransactionStep(head))
            return;
    }
}

CGcTransaction* GcTransactionFind(uint32_t serial)
{
    for (CGcTransaction* t = s_transactions.Head(); t; t = s_transactions.Next(t))
        if (t->m_serial == serial)
            return t;
    return nullptr;
}

CGcTransaction* GcTransactionHead()
{
    return s_transactions.Head();
}

unsigned GcTransactionCount()
{
    unsigned n = 0;
    for (CGcTransaction* t = s_transactions.Head(); t; t = s_transactions.Next(t))
        ++n;
    return n;
}

void GcTransactionsCancelMatching(uint32_t mask)
{
    // Only marks the error; the results are posted as each one reaches the head and is stepped.
    // The world class contains the auth bit, so a mask with 0x80000000 matches both classes.
    for (CGcTransaction* t = s_transactions.Head(); t; t = s_transactions.Next(t))
        if ((t->m_code & mask & 0xffff0000) || t->Kind() == (mask & GC_TRANS_KIND_MASK))
            t->m_error = GC_TRANS_ERROR_CANCELLED;
    if (mask & GC_TRANS_CANCEL_LEAVES_GAME)
        GcGameLeave();
}

void GcTransactionsDestroyAll()
{
    while (CGcTransaction* t = s_transactions.Head())
        delete t;
}

void GcTransactionComplete(uint32_t code, uint32_t result)
{
    // Takes the oldest match only. Moving straight to GC_TRANS_DONE means Send is not called, and
    // a result of 0 is posted as success by the next step.
    for (CGcTransaction* t = s_transactions.Head(); t; t = s_transactions.Next(t))
        if (t->m_code == code && t->m_state == GC_TRANS_CONNECTING) {
            t->m_error = result;
            t->m_state = GC_TRANS_DONE;
            return;
        }
}

void GcTransactionSetAuthStatusProc(GcTransStatusProc proc)
{
    s_authStatus = proc;
}

void GcTransactionSetSessionProc(uint32_t (*proc)())
{
    s_sessionProc = proc;
}

void GcNotifyPost(uint32_t code, const void* data, unsigned bytes)
{
    // Without an active context the notification is dropped.
    if (EventContext* context = EventContextGetActive())
        EventPostMessage(context, 0, code, data, bytes);
}
