// Sockets: non-blocking TCP sockets served by one thread, "W9xSock".
//
// The thread waits in epoll on every socket and on an eventfd that wakes it
// for posted messages (connect checks, command runs, close events, quit). It
// receives into each socket's buffer, sends what the system would not take
// at once, and calls the owner's notification procedure: connect failed,
// connected, data, disconnected, command. Owners send from any thread;
// sending never blocks.
//
// Locks: the socket lock guards the table, the counters and the thread's
// start and stop; each socket's own lock guards its send buffer, command
// list and state. A socket's lock may be held while the socket lock or the
// message queue's lock is entered, never the reverse. No lock is held while
// a notification procedure runs.
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

const unsigned SOCKET_SEND_GROW_STEP = 256;
const unsigned SOCKET_FLAG_CONNECTED = 0x1;
const unsigned SOCKET_FLAG_DISCONNECTED = 0x2;
const unsigned SOCKET_MESSAGE_FIRST = 0x8000;
// Message ids run from 0x8000 to 0xBFFF and then repeat: the 16385th socket gets 0x8000 again.
// Lookups by message id therefore compare the descriptor as well.
const unsigned SOCKET_MESSAGE_COUNT = 0x4000;
const unsigned COMMAND_CONNECT = 0;
const unsigned COMMAND_RUN = 1;
const unsigned EPOLL_EVENTS_MAX = 64;
// Cannot collide with a socket's epoll data: there the low 32 bits hold a message id of at most
// 0xBFFF, here they are all ones.
const uint64_t WAKE_TOKEN = ~uint64_t(0);

// Messages posted to the socket thread.
enum SockMsgKind
{
    SOCK_MSG_CONNECT_CHECK, // run the connect completion of a socket id
    SOCK_MSG_RUN_COMMANDS,  // run the commands of a socket id
    SOCK_MSG_CLOSE,         // a close event for a message id and system socket
    SOCK_MSG_QUIT,
};

struct SockMsg
{
    SockMsgKind kind;
    unsigned id; // socket id, or message id for SOCK_MSG_CLOSE
    // Compared only for SOCK_MSG_CLOSE, together with the message id; the other kinds ignore it.
    int fd;
};

struct SocketCommand
{
    TLink<SocketCommand> m_link;
    unsigned m_code;
    void* m_param;
    uint32_t m_firstByte;
    // The caller's pointer, not a copy. It is handed back to the procedure later, so the buffer
    // must still be valid then if the procedure reads it.
    const void* m_data;
    unsigned m_bytes;
};

} // namespace

struct ExeSocket
{
    CritSect m_lock;
    LIST_DECLARE(SocketCommand, m_link) m_commands;
    TArray<uint8_t> m_send{SOCKET_SEND_GROW_STEP};
    unsigned m_messageId = 0;
    ExeSocketNotifyProc m_notifyProc = nullptr;
    unsigned m_socketId = 0;
    int m_fd = -1;
    // No bit set means the connect is still pending. CONNECTED is never cleared, so a connection
    // that has ended carries both bits.
    unsigned m_flags = 0;
    // Zero means not registered, which makes UpdateInterest add the descriptor instead of
    // modifying it.
    uint32_t m_epollEvents = 0; // the interest registered for m_fd
    // Bytes at the front of m_receive that the procedure has not consumed yet. Only the socket
    // thread uses the count and the buffer, so they need no lock.
    unsigned m_receiveFill = 0;
    uint8_t m_receive[EXE_SOCKET_RECEIVE_BYTES];
    void* m_userData = nullptr;

    bool IsConnected() const { return m_flags & SOCKET_FLAG_CONNECTED; }
    bool IsDisconnected() const { return m_flags & SOCKET_FLAG_DISCONNECTED; }
};

namespace {

// Repeats the socket's ids, descriptor and procedure so that a search can match on them under the
// socket lock alone. Entering a socket's own lock during the search would reverse the lock order.
struct SocketEntry
{
    unsigned socketId;
    int fd;
    unsigned messageId;
    ExeSocket* object;
    ExeSocketNotifyProc notifyProc;
};

constinit CritSect s_socketLock;
TArray<SocketEntry> s_table;
unsigned s_nextSocketId;
unsigned s_socketsMade;
ExeThreadHandle* s_thread;
// Made with the first thread and kept for the life of the process, so that
// a thread started again after a stop serves the sockets still registered.
int s_epoll = -1;
// Atomic because Post reads it from the posting thread without the socket lock. It stays -1 until
// the first thread start has registered the eventfd.
std::atomic<int> s_wakeFd{-1};

// The thread's message queue, under its own lock.
constinit CritSect s_queueLock;
TArray<SockMsg> s_queue;

bool IsWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Queues first and wakes second. The thread empties the eventfd before it takes the queue, so a
// message that arrives after the queue was taken still has its own wake pending. With the order
// reversed, a message could sit in the queue while the thread sleeps.
void Post(SockMsgKind kind, unsigned id, int fd)
{
    {
        CCritSectLock lock(&s_queueLock);
        s_queue.Push(SockMsg{kind, id, fd});
    }
    int wakeFd = s_wakeFd.load();
    if (wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t written = write(wakeFd, &one, sizeof(one));
        (void)written; // a full counter still wakes the thread
    }
}

uint64_t EpollData(const ExeSocket* socket)
{
    // Message id 0x8003 with descriptor 7 gives 0x0000000700008003. HandleEvents splits the halves
    // and searches the table, so an event for a socket that has already left the table finds
    // nothing, where a stored pointer would dangle.
    return uint64_t(socket->m_messageId) | uint64_t(uint32_t(socket->m_fd)) << 32;
}

// Registers the interest the socket's state asks for. Under the socket's lock.
void UpdateInterest(ExeSocket* socket)
{
    if (socket->m_fd < 0 || socket->IsDisconnected())
        return;
    // Before the connection is up, writability is what signals that the connect has finished.
    uint32_t wanted = EPOLLOUT;
    // Once connected, EPOLLOUT is asked for only while bytes are waiting. Epoll is level-triggered
    // here, so an idle writable socket would otherwise wake the thread without end.
    if (socket->IsConnected())
        wanted = EPOLLIN | EPOLLRDHUP | (socket->m_send.Count() ? uint32_t(EPOLLOUT) : 0u);
    if (wanted == socket->m_epollEvents)
        return;
    epoll_event event = {};
    event.events = wanted;
    event.data.u64 = EpollData(socket);
    int op = socket->m_epollEvents ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(s_epoll, op, socket->m_fd, &event) == 0)
        socket->m_epollEvents = wanted;
    else
        LOG_AT(2, "W9xSock: epoll_ctl for socket %u: %s", socket->m_socketId, std::strerror(errno));
}

// Under the socket's lock: stops watching the socket.
void StopWatching(ExeSocket* socket)
{
    if (socket->m_fd >= 0 && socket->m_epollEvents) {
        epoll_ctl(s_epoll, EPOLL_CTL_DEL, socket->m_fd, nullptr);
        socket->m_epollEvents = 0;
    }
}

void RemoveEntry(const ExeSocket* socket)
{
    CCritSectLock lock(&s_socketLock);
    // Finding nothing is normal: HandleClose removes the entry, and Destroy calls this again when
    // the owner releases the socket.
    for (unsigned i = 0; i < s_table.Count(); ++i) {
        if (s_table[i].object == socket) {
            s_table.RemoveAt(i);
            return;
        }
    }
}

ExeSocket* FindByMessage(unsigned messageId, int fd)
{
    CCritSectLock lock(&s_socketLock);
    for (unsigned i = 0; i < s_table.Count(); ++i) {
        const SocketEntry& entry = s_table[i];
        if (entry.messageId == messageId && entry.fd == fd) {
            ASSERT_MSG(!entry.object || !entry.object->IsDisconnected(),
                       "!object || !object->IsDisconnected()");
            return entry.object;
        }
    }
    return nullptr;
}

ExeSocket* FindById(unsigned socketId)
{
    CCritSectLock lock(&s_socketLock);
    for (unsigned i = 0; i < s_table.Count(); ++i) {
        if (s_table[i].socketId == socketId)
            return s_table[i].object;
    }
    return nullptr;
}

// Destroys a socket object: its table entry, system socket, commands, send
// buffer and lock.
void Destroy(ExeSocket* socket)
{
    // A live connection must go through HandleClose before its object is destroyed; a socket that
    // never connected may be destroyed directly.
    ASSERT_MSG(socket->IsDisconnected() || !socket->IsConnected(),
               "IsDisconnected() || !IsConnected()");
    // Leaves the table first, so that later events and messages no longer find the object while it
    // is taken apart.
    RemoveEntry(socket);
    {
        CCritSectLock lock(&socket->m_lock);
        // Must come before the close, because the epoll removal needs the descriptor to be open.
        StopWatching(socket);
        if (socket->m_fd >= 0)
            close(socket->m_fd);
        socket->m_fd = -1;
        while (SocketCommand* command = socket->m_commands.Head()) {
            socket->m_commands.Unlink(command);
            MEM_DELETE(command);
        }
        socket->m_send.Clear();
    }
    // The block above has ended by now, so the guard has left the lock before it is destroyed.
    CritSectDestroy(&socket->m_lock);
    MEM_DELETE(socket);
}

void ShutdownSystemSocket(ExeSocket* socket)
{
    // Ends the traffic but keeps the descriptor open, so its number cannot be reused while
    // messages still name it. Destroy closes it.
    if (socket->m_fd >= 0)
        shutdown(socket->m_fd, SHUT_RDWR);
}

void RunCommands(ExeSocket* socket)
{
    for (;;) {
        SocketCommand* command;
        {
            CCritSectLock lock(&socket->m_lock);
            if (!socket->IsConnected() || socket->IsDisconnected())
                return;
            command = socket->m_commands.Head();
            if (!command)
                return;
            // Once unlinked, the command belongs to this call alone. The lock can then be dropped
            // for the procedure, which may itself send or queue more commands, and the loop picks
            // those up in order.
            socket->m_commands.Unlink(command);
        }
        switch (command->m_code) {
            case COMMAND_RUN: {
                ExeSocketDataRecord record = {command->m_param, 0,
                                              static_cast<const uint8_t*>(command->m_data),
                                              command->m_bytes, 0};
                // A zero result asks for the connection to end. The flags do not change here, so
                // commands still queued run before the close is handled.
                if (!socket->m_notifyProc(socket, EXE_SOCKET_COMMAND, &record, &socket->m_userData))
                    ShutdownSystemSocket(socket);
                break;
            }
                DEFAULT_FATAL(command->code);
        }
        MEM_DELETE(command);
    }
}

// The connection ended: the procedure hears it once. The owner may release
// the socket inside the procedure, so nothing touches it afterwards.
void HandleClose(ExeSocket* socket)
{
    {
        CCritSectLock lock(&socket->m_lock);
        // A close can arrive twice, once directly from HandleClosed and once through a posted
        // message. This check lets only the first one through.
        if (!socket->IsConnected() || socket->IsDisconnected())
            return;
    }
    // Commands still queued have to run now, because RunCommands returns at once when the
    // disconnected flag is set.
    RunCommands(socket);
    // The entry goes before the flag is set, since FindByMessage asserts that a socket found in
    // the table is not disconnected.
    RemoveEntry(socket);
    {
        CCritSectLock lock(&socket->m_lock);
        StopWatching(socket);
        socket->m_flags |= SOCKET_FLAG_DISCONNECTED;
    }
    socket->m_notifyProc(socket, EXE_SOCKET_DISCONNECTED, nullptr, &socket->m_userData);
}

void ConnectCompletion(ExeSocket* socket);

// A closed connection found while reading or writing.
void HandleClosed(ExeSocket* socket)
{
    bool connected;
    {
        CCritSectLock lock(&socket->m_lock);
        ShutdownSystemSocket(socket);
        connected = socket->IsConnected() && !socket->IsDisconnected();
    }
    // Posted before the handlers below run, because they may end with the socket destroyed and its
    // fields gone. The message carries ids instead of a pointer, so it finds nothing once the
    // entry has been removed.
    Post(SOCK_MSG_CLOSE, socket->m_messageId, socket->m_fd);
    if (connected)
        HandleClose(socket);
    else
        ConnectCompletion(socket);
}

// Sends what the send buffer holds. False when the connection broke (it is
// then handled as closed).
bool HandleWrite(ExeSocket* socket)
{
    bool broken = false;
    {
        CCritSectLock lock(&socket->m_lock);
        if (!socket->IsConnected() || socket->IsDisconnected())
            return true;
        unsigned sent = 0;
        while (sent < socket->m_send.Count()) {
            ssize_t n = send(socket->m_fd, socket->m_send.Ptr() + sent,
                             socket->m_send.Count() - sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // A full system buffer is not a failure: the rest stays in m_send and goes out on
                // a later EPOLLOUT.
                broken = !IsWouldBlock(errno);
                break;
            }
            sent += unsigned(n);
        }
        if (sent == socket->m_send.Count())
            socket->m_send.Clear();
        else if (sent) {
            // With 1000 bytes buffered and 600 taken, the remaining 400 move to the front and stay
            // first in line for the next send.
            unsigned left = socket->m_send.Count() - sent;
            MemMove(socket->m_send.Ptr(), socket->m_send.Ptr() + sent, left);
            socket->m_send.Truncate(left);
        }
        // Drops EPOLLOUT when the buffer has emptied and keeps it while bytes remain.
        if (!broken)
            UpdateInterest(socket);
    }
    // Runs outside the block above because HandleClosed takes the same lock and can call the
    // procedure.
    if (broken)
        HandleClosed(socket);
    return !broken;
}

void HandleRead(ExeSocket* socket)
{
    for (;;) {
        if (socket->m_fd < 0)
            return;
        unsigned room = EXE_SOCKET_RECEIVE_BYTES - socket->m_receiveFill;
        ssize_t n = recv(socket->m_fd, socket->m_receive + socket->m_receiveFill, room, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && IsWouldBlock(errno))
            return;
        if (n <= 0) {
            // The peer closed, an error, or a full buffer that the
            // procedure never consumed.
            HandleClosed(socket);
            return;
        }
        socket->m_receiveFill += unsigned(n);
        // The procedure is offered the whole unconsumed buffer from its start, older bytes
        // included, so it can wait for a complete record by consuming nothing.
        ExeSocketDataRecord record = {nullptr, 0, socket->m_receive, socket->m_receiveFill, 0};
        int result = socket->m_notifyProc(socket, EXE_SOCKET_DATA, &record, &socket->m_userData);
        ASSERT_MSG(record.consumed <= socket->m_receiveFill, "consumed <= bytes");
        if (record.consumed == socket->m_receiveFill) {
            socket->m_receiveFill = 0;
        } else if (record.consumed) {
            // If 100 bytes were offered and 60 consumed, 40 move to the front. The next recv
            // writes at offset 40, and the procedure then sees those 40 again with the new bytes
            // behind them.
            socket->m_receiveFill -= record.consumed;
            MemMove(socket->m_receive, socket->m_receive + record.consumed, socket->m_receiveFill);
        }
        // A zero result only shuts the system socket down. The close is reported later, when the
        // thread reads the end of the stream.
        if (!result) {
            CCritSectLock lock(&socket->m_lock);
            ShutdownSystemSocket(socket);
            return;
        }
    }
}

// Settles a pending connect, whichever way it is reached: an epoll event, a posted check or a
// close message. It ends in exactly one of two notifications, connected or failed. Calls for a
// connect that is already settled return early.
void ConnectCompletion(ExeSocket* socket)
{
    SocketCommand* connect = nullptr;
    {
        CCritSectLock lock(&socket->m_lock);
        if (socket->IsConnected())
            return;
        SocketCommand* head = socket->m_commands.Head();
        // The connect record is linked ahead of later commands, so it stands at the head until the
        // result is reported. Unlinking it is what makes the report happen once.
        if (!head || head->m_code != COMMAND_CONNECT)
            return;
        socket->m_commands.Unlink(head);
        connect = head;
    }
    int error = socket->m_fd < 0 ? EBADF : 0;
    socklen_t length = sizeof(error);
    // SO_ERROR holds the outcome of a non-blocking connect that has finished.
    if (!error && getsockopt(socket->m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    ExeSocketConnectRecord record = {};
    record.param = connect->m_param;
    record.firstByte = connect->m_firstByte;
    if (!error) {
        sockaddr_in peer = {};
        socklen_t peerLength = sizeof(peer);
        // Also fails while the connect is still in progress. W9xSocketCancel relies on this: its
        // posted check turns a pending connect into a failed one.
        if (getpeername(socket->m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            error = errno; // not connected counts as an error
        else if (peer.sin_family == AF_INET)
            ExeAddrSet(&record.peer, ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port));
    }
    MEM_DELETE(connect);

    if (error) {
        // The procedure gets null in place of the socket, because the object is destroyed right
        // after the call and the owner must not keep or release it.
        socket->m_notifyProc(nullptr, EXE_SOCKET_CONNECT_FAILED, &record, &socket->m_userData);
        Destroy(socket);
        return;
    }
    int result = socket->m_notifyProc(socket, EXE_SOCKET_CONNECTED, &record, &socket->m_userData);
    {
        CCritSectLock lock(&socket->m_lock);
        // Set only after the procedure has returned. Until then W9xSocketSend just appends to
        // m_send, so whatever the procedure sends lines up behind the initial data.
        socket->m_flags |= SOCKET_FLAG_CONNECTED;
        UpdateInterest(socket);
    }
    if (!result) {
        HandleClosed(socket);
        return;
    }
    // The initial data and whatever was sent meanwhile leave first.
    HandleWrite(socket);
}

void HandleEvents(unsigned messageId, int fd, uint32_t events)
{
    ExeSocket* socket = FindByMessage(messageId, fd);
    if (!socket)
        return;
    bool connected;
    {
        CCritSectLock lock(&socket->m_lock);
        connected = socket->IsConnected();
    }
    // While the connect is pending, every event means it has ended, errors and hang-ups included,
    // so the event bits need no closer look.
    if (!connected) {
        ConnectCompletion(socket);
        return;
    }
    // False means the close was already handled and the owner may have released the socket, so it
    // must not be touched again.
    if ((events & EPOLLOUT) && !HandleWrite(socket))
        return;
    // Hang-ups and errors also go to the read path, where recv first delivers the bytes that are
    // left and then reports the end.
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
        HandleRead(socket);
}

// Returns false on the quit message.
bool HandleMessage(const SockMsg& message)
{
    switch (message.kind) {
        case SOCK_MSG_CONNECT_CHECK:
            // Looked up by id because the socket may have been destroyed between the post and this
            // point.
            if (ExeSocket* socket = FindById(message.id))
                ConnectCompletion(socket);
            return true;
        case SOCK_MSG_RUN_COMMANDS:
            if (ExeSocket* socket = FindById(message.id))
                RunCommands(socket);
            return true;
        case SOCK_MSG_CLOSE:
            if (ExeSocket* socket = FindByMessage(message.id, message.fd)) {
                bool connected;
                {
                    CCritSectLock lock(&socket->m_lock);
                    connected = socket->IsConnected();
                }
                if (connected)
                    HandleClose(socket);
                else
                    ConnectCompletion(socket);
            }
            return true;
        case SOCK_MSG_QUIT:
            return false;
            DEFAULT_FATAL(message.kind);
    }
}

unsigned SocketThreadProc(ExeThread*)
{
    epoll_event events[EPOLL_EVENTS_MAX];
    TArray<SockMsg> messages;
    for (;;) {
        // An interrupted wait returns -1, which skips the event loop and just goes on to the
        // queue.
        int count = epoll_wait(s_epoll, events, EPOLL_EVENTS_MAX, -1);
        if (count < 0 && errno != EINTR)
            ExeFatal("epoll_wait %#x", unsigned(errno));
        for (int i = 0; i < count; ++i) {
            if (events[i].data.u64 == WAKE_TOKEN) {
                uint64_t value;
                // Resets the counter, without which the level-triggered eventfd would wake the
                // thread again at once.
                ssize_t got = read(s_wakeFd, &value, sizeof(value));
                (void)got;
                continue;
            }
            HandleEvents(unsigned(events[i].data.u64), int(events[i].data.u64 >> 32),
                         events[i].events);
        }
        {
            CCritSectLock lock(&s_queueLock);
            // Takes the whole queue in one step and leaves the empty array in its place. Messages
            // are then handled without the queue lock, which the handlers need when they post.
            messages.Swap(s_queue);
        }
        for (unsigned i = 0; i < messages.Count(); ++i) {
            if (HandleMessage(messages[i]))
                continue;
            // Quit: what came after it waits for a thread started later.
            CCritSectLock lock(&s_queueLock);
            // For messages A, quit, B, C the loop puts B at index 0 and C at index 1, ahead of
            // whatever was posted in the meantime, so the order is kept.
            for (unsigned j = i + 1; j < messages.Count(); ++j)
                s_queue.Insert(j - i - 1, messages[j]);
            return 0;
        }
        messages.Truncate(0);
    }
}

// Under the socket lock.
void StartThread()
{
    if (s_thread)
        return;
    if (s_epoll < 0) {
        s_epoll = epoll_create1(EPOLL_CLOEXEC);
        int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (s_epoll < 0 || wakeFd < 0)
            ExeFatal("CreateWindow %#x", unsigned(errno));
        epoll_event wake = {};
        wake.events = EPOLLIN;
        wake.data.u64 = WAKE_TOKEN;
        if (epoll_ctl(s_epoll, EPOLL_CTL_ADD, wakeFd, &wake) != 0)
            ExeFatal("CreateWindow %#x", unsigned(errno));
        // Published only after the eventfd is registered with epoll, so a Post that sees the
        // descriptor can wake the thread through it.
        s_wakeFd = wakeFd;
    }
    s_thread = ExeThreadCreate(SocketThreadProc, nullptr, u"W9xSock");
}

} // namespace

// Returns 0, EINPROGRESS or an error number, but the final outcome reaches the procedure on the
// socket thread in each case. Even when no system socket could be made, an object with descriptor
// -1 is created so that the failure can be reported that way.
int W9xSocketConnect(unsigned* socketId, const ExeAddr* address, ExeSocketNotifyProc notifyProc,
                     unsigned flags, void* param, const void* initialData, unsigned initialBytes,
                     unsigned reserved1, unsigned reserved2, unsigned sendBufferBytes,
                     unsigned receiveBufferBytes)
{
    (void)flags;
    (void)reserved1;
    (void)reserved2;
    ASSERT(socketId && address && notifyProc);
    ASSERT(!initialBytes || initialData);

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        int size = int(sendBufferBytes);
        if (size)
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        size = int(receiveBufferBytes);
        if (size)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }

    ExeSocket* socket = MEM_NEW(ExeSocket);
    CritSectInit(&socket->m_lock);
    socket->m_notifyProc = notifyProc;
    socket->m_fd = fd;
    {
        CCritSectLock lock(&s_socketLock);
        StartThread();
        // Id 0 is skipped when the counter wraps, because W9xSocketCancel takes 0 to mean all
        // sockets of a procedure.
        if (++s_nextSocketId == 0)
            s_nextSocketId = 1;
        socket->m_socketId = s_nextSocketId;
        socket->m_messageId = SOCKET_MESSAGE_FIRST | (s_socketsMade++ % SOCKET_MESSAGE_COUNT);
        *socketId = socket->m_socketId;
        s_table.Push(SocketEntry{socket->m_socketId, fd, socket->m_messageId, socket, notifyProc});
    }

    // Held to the end of the function. The connect may finish as soon as epoll watches the
    // descriptor, and ConnectCompletion then waits here until the state is complete.
    CCritSectLock lock(&socket->m_lock);
    ASSERT_MSG(!socket->IsConnected() && !socket->IsDisconnected(),
               "!IsConnected() && !IsDisconnected()");
    SocketCommand* record = MEM_NEW(SocketCommand);
    record->m_code = COMMAND_CONNECT;
    record->m_param = param;
    record->m_firstByte = initialBytes ? *static_cast<const uint8_t*>(initialData) : 0;
    record->m_data = nullptr;
    record->m_bytes = 0;
    socket->m_commands.LinkTail(record);
    // The initial data waits in m_send and leaves with the HandleWrite that follows the connected
    // notification.
    if (initialBytes)
        socket->m_send.Append(static_cast<const uint8_t*>(initialData), initialBytes);

    if (!error) {
        sockaddr_in peer = {};
        peer.sin_family = AF_INET;
        // Port and address are copied without conversion, so ExeAddr has to hold both in network
        // byte order.
        peer.sin_port = address->port;
        peer.sin_addr.s_addr = address->ip;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) != 0)
            error = errno;
        // A connect that succeeds at once takes the same path as a pending one: the socket is
        // writable, so epoll reports it and the thread completes it.
        if (!error || error == EINPROGRESS)
            UpdateInterest(socket);
    }
    // A connect that failed at once is reported through the notification
    // like any other failure.
    if (error && error != EINPROGRESS)
        Post(SOCK_MSG_CONNECT_CHECK, socket->m_socketId, fd);
    return error;
}

// A nonzero socketId selects that one socket, and 0 selects those made with notifyProc. Only
// pending connects are affected: the posted check finds them without a peer and reports failure,
// while a socket already marked connected is left alone.
void W9xSocketCancel(ExeSocketNotifyProc notifyProc, unsigned socketId)
{
    TArray<unsigned> ids;
    {
        CCritSectLock lock(&s_socketLock);
        for (unsigned i = 0; i < s_table.Count(); ++i) {
            const SocketEntry& entry = s_table[i];
            if (socketId ? entry.socketId == socketId : entry.notifyProc == notifyProc)
                ids.Push(entry.socketId);
        }
    }
    for (unsigned i = 0; i < ids.Count(); ++i)
        Post(SOCK_MSG_CONNECT_CHECK, ids[i], -1);
}

// Returns false only when the socket is already marked disconnected. Before the connection is up
// the bytes are just buffered.
bool W9xSocketSend(ExeSocket* socket, const void* data, unsigned bytes)
{
    ASSERT(!bytes || data);
    CCritSectLock lock(&socket->m_lock);
    if (socket->IsDisconnected())
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Sending directly is allowed only while the buffer is empty; otherwise new bytes would
    // overtake older ones still waiting.
    if (socket->IsConnected() && !socket->m_send.Count()) {
        while (bytes) {
            ssize_t n = send(socket->m_fd, p, bytes, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (!IsWouldBlock(errno))
                    return true; // dropped: the broken connection is reported as closed
                break;
            }
            // If the system takes 3000 of 5000 bytes and then would block, the last 2000 are
            // appended to m_send and EPOLLOUT is requested for them.
            p += n;
            bytes -= unsigned(n);
        }
    }
    if (bytes) {
        socket->m_send.Append(p, bytes);
        UpdateInterest(socket);
    }
    return true;
}

// Sends the data and then queues a command that hands param, data and bytes back to the procedure
// on the socket thread. The command does not wait for m_send to empty, so it is no sign that the
// bytes have left. The socket must not be disconnected yet.
bool W9xSocketSendCommand(ExeSocket* socket, const void* data, unsigned bytes, void* param)
{
    bool result = W9xSocketSend(socket, data, bytes);
    {
        CCritSectLock lock(&socket->m_lock);
        ASSERT_MSG(!socket->IsDisconnected(), "!IsDisconnected()");
        SocketCommand* command = MEM_NEW(SocketCommand);
        command->m_code = COMMAND_RUN;
        command->m_param = param;
        command->m_firstByte = 0;
        command->m_data = data;
        command->m_bytes = bytes;
        socket->m_commands.LinkTail(command);
    }
    Post(SOCK_MSG_RUN_COMMANDS, socket->m_socketId, socket->m_fd);
    return result;
}

// With post set, the close is queued for the thread as well instead of being left for epoll to
// report. The id and descriptor are copied under the lock, since the message is posted after it is
// released.
void W9xSocketShutdown(ExeSocket* socket, bool post)
{
    int fd;
    unsigned messageId;
    {
        CCritSectLock lock(&socket->m_lock);
        if (socket->m_fd < 0)
            return;
        ShutdownSystemSocket(socket);
        fd = socket->m_fd;
        messageId = socket->m_messageId;
    }
    if (post)
        Post(SOCK_MSG_CLOSE, messageId, fd);
}

void W9xSocketRelease(ExeSocket* socket)
{
    Destroy(socket);
}

void W9xSocketSetNotifyProc(ExeSocket*, ExeSocketNotifyProc)
{
    FATAL("SocketSetNotifyProc");
}

void W9xSocketSetNoDelay(ExeSocket* socket, bool delay)
{
    CCritSectLock lock(&socket->m_lock);
    // The parameter has the opposite sense of the option: delay true clears TCP_NODELAY, so small
    // writes may be held back and joined.
    int noDelay = delay ? 0 : 1;
    if (socket->m_fd >= 0)
        setsockopt(socket->m_fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
}

void ExeSocketStop(unsigned ms)
{
    ExeThreadHandle* thread;
    {
        CCritSectLock lock(&s_socketLock);
        thread = s_thread;
    }
    if (!thread)
        return;
    // Quit travels through the same queue as the other messages, so those posted earlier are
    // handled first.
    Post(SOCK_MSG_QUIT, 0, -1);
    // Waits without the socket lock, which the thread enters for its table lookups; holding it
    // here could keep the thread from ever reaching the quit message.
    if (!ExeThreadWait(thread, ms)) {
        // Stuck in a notification procedure: it ends when that returns.
        LogMsg(2, "W9xSock did not stop within %u ms", ms);
        // s_thread stays set after a timeout, so StartThread does not put a second thread beside
        // the one still running.
        return;
    }
    CCritSectLock lock(&s_socketLock);
    ExeThreadClose(thread);
    s_thread = nullptr;
    if (s_table.Count())
        LogMsg(1, "W9xSock stopped with %u sockets not released", s_table.Count());
}
