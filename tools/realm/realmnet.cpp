/*
 * Runs the TCP side of the realm's servers: it listens, accepts connections and passes each one to
 * the virtual ServeSession, either on a thread of its own or one after another on the accept
 * thread. A session can use the helpers here to move whole buffers and to answer the client's key
 * exchange, which ends in a stream key or a refusal. The session lists and counters are shared
 * between threads under m_mutex, and m_changed is notified when a counter moves. Stopping wakes
 * blocked calls by shutting sockets down, joins the threads and closes the listed descriptors
 * last.
 */
#include "tools/realm/realmnet.h"

#include "tools/realm/realmkeys.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

// Returns the listening descriptor, or -1 on failure. *port is both input and output: with 0 the
// system picks a free port, which getsockname reads back.
int RealmListen(uint32_t ip, unsigned* port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    // Lets a restarted server bind its port again while old connections still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(uint16_t(*port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// False means an error or that the peer closed before all bytes came; the buffer may then be
// partly filled.
bool RealmRecvAll(int fd, void* data, unsigned bytes)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    while (bytes) {
        ssize_t n = recv(fd, p, bytes, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= unsigned(n);
    }
    return true;
}

bool RealmSendAll(int fd, const void* data, unsigned bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the process by default.
        ssize_t n = send(fd, p, bytes, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= unsigned(n);
    }
    return true;
}

// Also true when the peer hung up, since poll reports that as an event; the next recv then tells.
// A signal restarts the wait with the full ms.
bool RealmWaitReadable(int fd, unsigned ms)
{
    pollfd entry = {fd, POLLIN, 0};
    for (;;) {
        int n = poll(&entry, 1, int(ms));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

// Raises the client's public value to the realm's private exponent modulo the prime and derives
// the connection key from the result. On false connKey is left untouched.
bool RealmComputeConnKey(const uint8_t* publicValue, unsigned bytes,
                         uint8_t connKey[MSG_CONN_KEY_BYTES])
{
    if (!bytes || bytes > MSG_DH_VALUE_BYTES)
        return false;
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    Bignum prime, client, exponent, shared, primeLess1, two;
    BignumInit(&prime);
    BignumInit(&client);
    BignumInit(&exponent);
    BignumInit(&shared);
    BignumInit(&primeLess1);
    BignumInit(&two);
    BignumSetBytes(&prime, MSG_DH_VALUE_BYTES, params + 8);
    BignumSetBytes(&client, bytes, publicValue);
    BignumSetBytes(&exponent, sizeof(REALM_DH_PRIVATE), REALM_DH_PRIVATE);
    BignumFromInt(&two, 2);
    BignumCopy(&primeLess1, prime);
    // The prime is odd, so clearing its lowest bit subtracts one. With a prime of 23 this gives
    // 22, and the check below accepts 2 to 21; 1 and 22 would give a shared value of 1 or 22
    // whatever the exponent.
    primeLess1[0] &= ~1u;
    bool ok = BignumCompare(client, two) >= 0 && BignumCompare(client, primeLess1) < 0;
    if (ok) {
        BignumModExp(&shared, client, exponent, prime);
        MsgDhGetConnKey(shared, connKey);
    }
    BignumDestroy(&prime);
    BignumDestroy(&client);
    BignumDestroy(&exponent);
    BignumDestroy(&shared);
    BignumDestroy(&primeLess1);
    BignumDestroy(&two);
    return ok;
}

namespace {

bool ReadClientRecord(int fd, uint8_t* payload, unsigned* bytes)
{
    uint8_t header[2];
    if (!RealmRecvAll(fd, header, 2))
        return false;
    // The second byte counts the whole record, header included, so a length of 34 announces 32
    // payload bytes. The upper bound keeps the read inside the caller's payload buffer.
    if (header[0] != 0 || header[1] < 2 || header[1] - 2u > MSG_DH_VALUE_BYTES)
        return false;
    *bytes = header[1] - 2u;
    return RealmRecvAll(fd, payload, *bytes);
}

} // namespace

// Both outputs are optional and are filled before the send, as is streamKey, so they can hold
// values even when the result is false.
bool RealmAcceptHandshake(int fd, uint8_t streamKey[MSG_CONN_KEY_BYTES], std::string* clientPublic,
                          std::string* serverKeyOut)
{
    uint8_t payload[MSG_DH_VALUE_BYTES];
    unsigned bytes = 0;
    uint8_t connKey[MSG_CONN_KEY_BYTES];
    if (!ReadClientRecord(fd, payload, &bytes) || !RealmComputeConnKey(payload, bytes, connKey))
        return false;
    uint8_t record[MSG_HANDSHAKE_SERVER_KEY_BYTES] = {MSG_HANDSHAKE_SERVER_KEY,
                                                      MSG_HANDSHAKE_SERVER_KEY_BYTES};
    Bignum fresh;
    BignumInit(&fresh);
    BignumSeedFromSystem(&fresh, 160);
    unsigned have = 0;
    const void* words = BignumGetData(fresh, &have);
    // Takes at most 20 bytes; if the number is shorter, the rest of the zeroed record stays 0.
    std::memcpy(record + 2, words, have < 20 ? have : 20);
    BignumDestroy(&fresh);
    // The key is mixed from the same 20 bytes that go to the client, so they must not change
    // between here and the send.
    MsgConnMakeStreamKey(connKey, record + 2, streamKey);
    if (clientPublic)
        clientPublic->assign(reinterpret_cast<char*>(payload), bytes);
    if (serverKeyOut)
        serverKeyOut->assign(reinterpret_cast<char*>(record + 2), 20);
    return RealmSendAll(fd, record, sizeof(record));
}

bool RealmRefuseHandshake(int fd, uint32_t code)
{
    uint8_t payload[MSG_DH_VALUE_BYTES];
    unsigned bytes = 0;
    // The client's record is read in full before the error goes out, though its value is not used.
    if (!ReadClientRecord(fd, payload, &bytes))
        return false;
    // The code goes out lowest byte first: 0x0102 becomes 02 01 00 00.
    uint8_t record[6] = {MSG_HANDSHAKE_ERROR, 6,
                         uint8_t(code),       uint8_t(code >> 8),
                         uint8_t(code >> 16), uint8_t(code >> 24)};
    return RealmSendAll(fd, record, sizeof(record));
}

// ServeSession is virtual and the derived part is already destroyed here, so a derived class has
// to stop serving in its own destructor.
CRealmServer::~CRealmServer()
{
    StopServing();
}

bool CRealmServer::StartServing(uint32_t ip, unsigned port, bool oneAtATime)
{
    m_port = port;
    m_oneAtATime = oneAtATime;
    m_listen = RealmListen(ip, &m_port);
    if (m_listen < 0)
        return false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CRealmServer::StopServing()
{
    if (m_listen < 0)
        return;
    // Set before the shutdown, so that the accept call it wakes finds the flag and leaves the
    // loop.
    m_stop = true;
    shutdown(m_listen, SHUT_RDWR);
    // After this join no new session can be added, so the steps below see the complete lists.
    m_acceptThread.join();
    DropConnections();
    std::vector<std::thread> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moved out so that the joins run without the lock: each session thread takes m_mutex at
        // its end and would otherwise deadlock with this one.
        sessions.swap(m_sessions);
    }
    for (std::thread& t : sessions)
        t.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_sessionFds)
            close(fd);
        m_sessionFds.clear();
    }
    close(m_listen);
    m_listen = -1;
}

void CRealmServer::DropConnections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int fd : m_sessionFds)
        shutdown(fd, SHUT_RDWR);
}

unsigned CRealmServer::Sessions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

unsigned CRealmServer::SessionsEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended;
}

// The count is a running total since the start, not the number of sessions that end during the
// wait.
bool CRealmServer::WaitForEnded(unsigned count, unsigned ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                              [&] { return m_ended >= count; });
}

void CRealmServer::AcceptLoop()
{
    while (!m_stop) {
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) {
            if (m_stop)
                return;
            continue;
        }
        unsigned number;
        {
            // Held until the thread is stored, so a session that ends at once cannot count itself
            // as ended before it is listed.
            std::lock_guard<std::mutex> lock(m_mutex);
            number = ++m_accepted;
            m_changed.notify_all();
            if (!m_oneAtATime) {
                m_sessionFds.push_back(fd);
                m_sessions.emplace_back([this, fd, number] {
                    ServeSession(fd, number);
                    shutdown(fd, SHUT_RDWR);
                    // The descriptor stays open (and listed) until
                    // StopServing, so that it never shuts down a number the
                    // system handed out again.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_ended;
                    m_changed.notify_all();
                });
                continue;
            }
        }
        // Runs outside the lock, on the accept thread: later clients wait in the listen queue.
        // This descriptor is never listed, so it can be closed right away.
        ServeSession(fd, number);
        shutdown(fd, SHUT_RDWR);
        close(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_ended;
        m_changed.notify_all();
    }
}

void RealmWritePortFile(const std::string& portFile, unsigned port)
{
    if (portFile.empty())
        return;
    // Written aside and then renamed, so a process polling for the port file never reads it half
    // written.
    const std::string temp = portFile + ".tmp";
    if (FILE* file = std::fopen(temp.c_str(), "w")) {
        std::fprintf(file, "%u\n", port);
        std::fclose(file);
        std::rename(temp.c_str(), portFile.c_str());
    }
}

void RealmServeUntilStopped(const volatile std::sig_atomic_t* stop, unsigned seconds,
                            const std::string& stopFile)
{
    // Time is counted in rounds of 100 ms: 2 seconds are 20 rounds, and 0 means no limit. A stop
    // request is noticed within about one round.
    for (unsigned tenths = 0; !*stop && (!seconds || tenths < seconds * 10); ++tenths) {
        if (!stopFile.empty() && access(stopFile.c_str(), F_OK) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
