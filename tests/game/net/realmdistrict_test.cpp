// The test realm's log-in server answers a district population query over
// loopback: a client connection of the log-in channel (the client's own
// message tables and handshake) asks, and reads the answer's record.
#include "game/net/cli/gcauthcmd.h"

#include "net/msg/msgconn.h"
#include "net/msg/msgutil.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmnet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned REALMDISTRICT_QUERY = 11;
const unsigned REALMDISTRICT_ANSWER = 26;

// Passed as the param of the send, handshake and record callbacks, so all of them work on this one
// object.
struct CRealmDistrictClient
{
    int fd = -1;
    bool keyed = false;
    // Starts at a value other than 0, because 0 is the code that marks a successful handshake.
    unsigned handshakeCode = ~0u;
    std::vector<std::string> records;
};

// The connection only produces bytes; the socket belongs to the test, which opens and closes it.
void RealmdistrictSend(void* param, const void* data, unsigned bytes)
{
    RealmSendAll(static_cast<CRealmDistrictClient*>(param)->fd, data, bytes);
}

int RealmdistrictOnHandshake(void* param, unsigned code)
{
    auto* client = static_cast<CRealmDistrictClient*>(param);
    client->handshakeCode = code;
    client->keyed = code == 0;
    return 1;
}

// No length comes with a record. Its first word is the message id, which selects the definition,
// and validating against that gives the byte count to copy.
int RealmdistrictOnRecord(const void* record, void* param)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    const MsgSendRow* row = GcAuthFindDef(false, id);
    const unsigned bytes = MsgDefValidate(row->cmds, row->count, MSG_FIELD_LIMIT_LARGE);
    static_cast<CRealmDistrictClient*>(param)->records.emplace_back(
        static_cast<const char*>(record), bytes);
    return 1;
}

// Reads from the socket until done() holds; false when the connection ended
// or failed first, or after a minute (a guard against a hang).
template <class F>
bool RealmdistrictReadUntil(MsgConn* conn, CRealmDistrictClient* client, F done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    uint8_t buffer[4096];
    // The condition is tested before any read, so a record that an earlier receive already
    // delivered is returned without waiting on the socket.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Waiting in short slices lets the loop get back to the deadline check even when the
        // server stays silent.
        if (!RealmWaitReadable(client->fd, 100))
            continue;
        const ssize_t n = recv(client->fd, buffer, sizeof(buffer), 0);
        // Zero means the peer closed and a negative value means an error; both are caught before n
        // is converted to unsigned.
        if (n <= 0 || !MsgConnReceive(conn, buffer, unsigned(n), client))
            return false;
    }
    return true;
}

} // namespace

TEST(RealmDistrict, AQueryIsAnsweredWithTheFixedCountsOfEveryLanguage)
{
    // The client's side of the log-in channel, with handlers that keep the
    // records as they arrive.
    MsgRecvRow recv[GC_AUTH_RECV_ROWS];
    for (unsigned i = 0; i < GC_AUTH_RECV_ROWS; ++i)
        recv[i] = {GC_AUTH_RECV_DEFS[i].cmds, GC_AUTH_RECV_DEFS[i].count, RealmdistrictOnRecord};
    // The channel is registered before the connection that names it is created, and unregistered
    // only after that connection is destroyed.
    MsgChannelRegister(MSG_CHANNEL_AUTH, nullptr, GC_AUTH_SEND_DEFS, GC_AUTH_SEND_ROWS, recv,
                       GC_AUTH_RECV_ROWS);

    CRealmAccounts accounts;
    CRealmAuthServer server(RealmAuthOptions{}, &accounts);
    ASSERT_TRUE(server.Start());
    CRealmDistrictClient client;
    client.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // The port is asked of the server, so Start has to come first.
    address.sin_port = htons(uint16_t(server.Port()));
    address.sin_addr.s_addr = htonl(0x7F000001);
    ASSERT_EQ(connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const uint8_t connectData[16] = {};
    // These 16 bytes go straight to the socket, ahead of anything the message connection sends for
    // its handshake.
    ASSERT_TRUE(RealmSendAll(client.fd, connectData, sizeof(connectData)));
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    MsgConn* conn = MsgConnCreateProc(RealmdistrictSend, &client, MSG_CHANNEL_AUTH,
                                      RealmdistrictOnHandshake, paramBytes, params, 0, nullptr);
    ASSERT_TRUE(conn);
    // Queries wait until the handshake callback has reported code 0.
    EXPECT_TRUE(RealmdistrictReadUntil(conn, &client, [&] { return client.keyed; }));

    // Two maps of two territories: the same counts for each, under the
    // query's serial.
    for (uint32_t serial : {5u, 6u}) {
        // Serial 5 gives the fields 11, 5, 1, 25, 1 and serial 6 gives 11, 6, 1, 26, 2, so the two
        // queries differ in more than their serial.
        const uintptr_t query[] = {REALMDISTRICT_QUERY, serial, 1, 20 + serial, serial - 4};
        MsgConnSendArgs(conn, query, 5);
        MsgConnFlush(conn);
        ASSERT_TRUE(RealmdistrictReadUntil(conn, &client, [&] { return !client.records.empty(); }));
        // Taken as a copy, since the erase below would leave a reference dangling.
        const std::string record = client.records.front();
        client.records.erase(client.records.begin());
        // Id, serial and language count, then one pair of language and population per language;
        // language 2, for example, sits in words 7 and 8.
        uint32_t words[2 + 1 + 2 * REALM_DISTRICT_LANGUAGES];
        // Stops the test before the copy could read past a short record.
        ASSERT_GE(record.size(), sizeof(words));
        std::memcpy(words, record.data(), sizeof(words));
        EXPECT_EQ(words[0], REALMDISTRICT_ANSWER);
        EXPECT_EQ(words[1], serial);
        ASSERT_EQ(words[2], REALM_DISTRICT_LANGUAGES);
        for (unsigned language = 0; language < REALM_DISTRICT_LANGUAGES; ++language) {
            EXPECT_EQ(words[3 + 2 * language], language);
            EXPECT_EQ(words[4 + 2 * language], REALM_DISTRICT_COUNTS[language]);
        }
    }
    ASSERT_TRUE(server.WaitFor(REALMDISTRICT_QUERY, 2, 60000));
    // The connection goes before its socket, because its send callback writes to client.fd.
    MsgConnDestroy(conn, 0, 0);
    close(client.fd);
    server.Stop();
    MsgChannelUnregister(MSG_CHANNEL_AUTH, nullptr);
}
