// The game channel as the client registers it: every message id of the base
// rows, the agents and the client-state modules once per direction, each
// table holding exactly its own ids, and every definition carried through
// the real message layer (a client and a server connection in memory) with
// its largest and its smallest values.
#include "game/char/cli/charmsgmodules.h"

#include "base/rtl/rtllog.h"
#include "engine/map/map.h"
#include "engine/agent/agentmsg.h"
#include "game/account/accountcli.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charmsg.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemclimsg.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmsg.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcsrv.h"
#include "game/trade/tradecli.h"
#include "net/msg/msgconn.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A table of the game channel and the ids it must hold.
struct CharmsgtablesTable
{
    std::string name;
    bool send;
    std::vector<unsigned> ids;      // as registered
    std::vector<unsigned> expected; // its messages
};

// Both ends are included, and the ids in without are left out: 0x63 to 0x85 without 0x74 gives 34
// ids. The result is ascending, which the comparison with sorted ids relies on.
std::vector<unsigned> CharmsgtablesRange(unsigned first, unsigned last,
                                         std::initializer_list<unsigned> without = {})
{
    std::vector<unsigned> ids;
    for (unsigned id = first; id <= last; ++id)
        if (std::find(without.begin(), without.end(), id) == without.end())
            ids.push_back(id);
    return ids;
}

template <class Row>
std::vector<unsigned> CharmsgtablesIds(const Row* rows, unsigned count)
{
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < count; ++i)
        ids.push_back(rows[i].cmds[0]);
    return ids;
}

std::vector<CharmsgtablesTable> CharmsgtablesAll()
{
    std::vector<CharmsgtablesTable> tables;
    std::vector<unsigned> baseRecv;
    for (unsigned i = 0; i < GC_GAME_RECV_DEF_COUNT; ++i)
        baseRecv.push_back(GC_GAME_RECV_DEFS[i].cmds[0]);
    // The base and agent ranges are written in decimal and the others in hex. The agents' 30 to 47
    // is 0x1e to 0x2f, so it ends right below the character's 0x30.
    tables.push_back({"base", true, CharmsgtablesIds(GC_GAME_SEND_ROWS, GC_GAME_SEND_ROW_COUNT),
                      CharmsgtablesRange(8, 9)});
    tables.push_back({"base", false, baseRecv, CharmsgtablesRange(10, 14)});
    tables.push_back({"agents", true, CharmsgtablesIds(AGENT_SEND_ROWS, AGENT_SEND_ROW_COUNT),
                      CharmsgtablesRange(10, 11)});
    tables.push_back({"agents", false, CharmsgtablesIds(AGENT_RECV_ROWS, AGENT_RECV_ROW_COUNT),
                      CharmsgtablesRange(30, 47)});
    // The last two ids lie apart from the main range, just past the guild's 0xb1 to 0xbd. They are
    // added at the end so that the list stays ascending.
    std::vector<unsigned> charSend = CharmsgtablesRange(0x0c, 0x60, {0x2b});
    charSend.insert(charSend.end(), {0xbe, 0xbf});
    tables.push_back(
        {"character", true, CharmsgtablesIds(CHAR_SEND_ROWS, CHAR_SEND_ROW_COUNT), charSend});
    tables.push_back({"character", false, CharmsgtablesIds(CHAR_RECV_ROWS, CHAR_RECV_ROW_COUNT),
                      CharmsgtablesRange(0x30, 0xfc, {0x4e, 0x54, 0x7e})});
    // The account ids come in two runs with 0x13 to 0x15 between them, and start right after the
    // base messages, which end at 14, or 0x0e.
    std::vector<unsigned> accountRecv = CharmsgtablesRange(0x0f, 0x12);
    const std::vector<unsigned> accountLater = CharmsgtablesRange(0x16, 0x1d);
    accountRecv.insert(accountRecv.end(), accountLater.begin(), accountLater.end());
    tables.push_back({"account", false, CharmsgtablesIds(ACCOUNT_RECV_ROWS, ACCOUNT_RECV_ROW_COUNT),
                      accountRecv});
    tables.push_back({"comm", true, CharmsgtablesIds(COMM_SEND_ROWS, 1), {0x62}});
    tables.push_back({"comm", false, CharmsgtablesIds(COMM_RECV_ROWS, 1), {0x105}});
    tables.push_back({"item", true, CharmsgtablesIds(ITEM_SEND_ROWS, ITEM_SEND_ROW_COUNT),
                      CharmsgtablesRange(0x63, 0x85, {0x74})});
    tables.push_back({"item", false, CharmsgtablesIds(ITEM_RECV_ROWS, ITEM_RECV_ROW_COUNT),
                      CharmsgtablesRange(0x134, 0x16c, {0x149})});
    tables.push_back({"guild", true, CharmsgtablesIds(GUILD_SEND_ROWS, GUILD_SEND_ROW_COUNT),
                      CharmsgtablesRange(0xb1, 0xbd)});
    tables.push_back({"guild", false, CharmsgtablesIds(GUILD_RECV_ROWS, GUILD_RECV_ROW_COUNT),
                      CharmsgtablesRange(0x115, 0x133)});
    tables.push_back({"trade", true, CharmsgtablesIds(TRADE_SEND_ROWS, TRADE_SEND_ROW_COUNT),
                      CharmsgtablesRange(0x0, 0x7)});
    tables.push_back({"trade", false, CharmsgtablesIds(TRADE_RECV_ROWS, TRADE_RECV_ROW_COUNT),
                      CharmsgtablesRange(0x0, 0x9)});
    // These lists are matched to CHAR_MSG_MODULE_TABLES by position, so a module moved or added
    // there needs the same change in both arrays. The second module sends nothing.
    const std::vector<unsigned> moduleSend[CHAR_MSG_MODULE_COUNT] = {
        CharmsgtablesRange(0x61, 0x61),
        {},
        CharmsgtablesRange(0x86, 0x94),
        CharmsgtablesRange(0x96, 0xb0)};
    const std::vector<unsigned> moduleRecv[CHAR_MSG_MODULE_COUNT] = {
        CharmsgtablesRange(0xfd, 0x104), CharmsgtablesRange(0x106, 0x114),
        CharmsgtablesRange(0x16d, 0x1b0), CharmsgtablesRange(0x1b1, 0x1e4)};
    for (unsigned m = 0; m < CHAR_MSG_MODULE_COUNT; ++m) {
        const CharMsgModuleTables& module = CHAR_MSG_MODULE_TABLES[m];
        tables.push_back({module.name, true, CharmsgtablesIds(module.sendRows, module.sendCount),
                          moduleSend[m]});
        tables.push_back({module.name, false, CharmsgtablesIds(module.recvRows, module.recvCount),
                          moduleRecv[m]});
    }
    return tables;
}

class CharmsgtablesTest : public ::testing::Test
{
  protected:
    // The tables are registered once for a whole suite and not for each test. Fixtures derived
    // from this one inherit the pair, so each of those suites registers and unregisters the tables
    // anew.
    static void SetUpTestSuite() { GcGameChannelRegister(); }
    static void TearDownTestSuite() { GcGameChannelUnregister(); }

    void SetUp() override { m_channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, nullptr); }
    void TearDown() override
    {
        // A test may release the channel early and set the pointer to null; without the check it
        // would be released twice.
        if (m_channel)
            MsgChannelRelease(m_channel);
    }

    CMsgChannel* m_channel = nullptr;
};

TEST_F(CharmsgtablesTest, EveryIdIsRegisteredOncePerDirectionByItsOwnTable)
{
    ASSERT_TRUE(m_channel);
    std::map<unsigned, std::string> owners[2]; // receive, send
    for (const CharmsgtablesTable& table : CharmsgtablesAll()) {
        std::vector<unsigned> ids = table.ids;
        std::sort(ids.begin(), ids.end());
        // Comparing the sorted copy with the full expected list catches a missing id, a foreign id
        // and one that occurs twice within the table.
        EXPECT_EQ(ids, table.expected) << table.name << (table.send ? " send" : " receive");
        for (unsigned id : ids) {
            // emplace leaves an existing entry alone, so on a clash at->second still names the
            // table that had the id first.
            auto [at, added] = owners[table.send].emplace(id, table.name);
            EXPECT_TRUE(added) << "id " << id << " in " << table.name << " and " << at->second;
        }
    }
    // The channel holds exactly these ids, each with its table's definition.
    for (unsigned id = 0; id < m_channel->m_sendMsgs.Count(); ++id)
        EXPECT_EQ(m_channel->m_sendMsgs[id].count != 0, owners[1].count(id) == 1) << id;
    for (unsigned id = 0; id < m_channel->m_recvMsgs.Count(); ++id)
        EXPECT_EQ(m_channel->m_recvMsgs[id].count != 0, owners[0].count(id) == 1) << id;
    // The map is ordered, so its last key is the highest id, and the array must end right after
    // it. The send ids reach 0xbf, which makes 0xc0 entries.
    EXPECT_EQ(m_channel->m_sendMsgs.Count(), owners[1].rbegin()->first + 1);
    EXPECT_EQ(m_channel->m_recvMsgs.Count(), owners[0].rbegin()->first + 1);
    for (const CharMsgModuleTables& module : CHAR_MSG_MODULE_TABLES) {
        for (unsigned i = 0; i < module.recvCount; ++i) {
            const MsgRecvRow& row = module.recvRows[i];
            const MsgRecvRow* registered = MsgChannelGetRecvDef(m_channel, row.cmds[0]);
            ASSERT_TRUE(registered);
            // This compares pointers, not words: the channel refers to the module's own table.
            // Such a table therefore has to stay in place for as long as it is registered.
            EXPECT_EQ(registered->cmds, row.cmds);
            EXPECT_EQ(registered->dispatch, row.dispatch);
        }
        for (unsigned i = 0; i < module.sendCount; ++i)
            EXPECT_EQ(MsgChannelGetSendDef(m_channel, module.sendRows[i].cmds[0])->cmds,
                      module.sendRows[i].cmds);
    }
}

// Every message the character client receives reaches a handler of its
// own: none is left on the placeholder that logs and drops.
TEST_F(CharmsgtablesTest, EveryCharacterMessageHasItsOwnHandler)
{
    for (unsigned i = 0; i < CHAR_RECV_ROW_COUNT; ++i)
        EXPECT_NE(CHAR_RECV_ROWS[i].dispatch, &CharCliOnPending)
            << "message 0x" << std::hex << CHAR_RECV_ROWS[i].cmds[0];
}

TEST_F(CharmsgtablesTest, AnIdRegisteredTwiceStopsTheProgram)
{
    // The test gives up its hold on the channel before trying to register again. Setting the
    // pointer to null tells TearDown that there is nothing left to release.
    MsgChannelRelease(m_channel);
    m_channel = nullptr;
    // The suite has already registered these modules, so the first repeated id meets an entry that
    // is in use and the assertion on its count fails.
    EXPECT_DEATH(CharMsgModulesRegister(), "!dst->count");
}

TEST_F(CharmsgtablesTest, SharedMessagesShareTheirHandler)
{
    // 0x1d3 lies in the fourth module's range, 0x1b1 to 0x1e4, yet its row names a handler of the
    // mission client. The same function then serves a message whichever module's table lists it.
    const MsgRecvRow* party = MsgChannelGetRecvDef(m_channel, 0x1d3);
    ASSERT_TRUE(party);
    EXPECT_EQ(party->dispatch, MissionMsgRecv19B);
}

// A record of a definition with edge values, and the spans of it that the
// receiver must reproduce (the rest of a text or array area is free).
struct CharmsgtablesRecord
{
    std::vector<uint8_t> bytes;
    std::vector<std::pair<unsigned, unsigned>> spans; // offset, bytes

    // Appends size bytes but marks just the first compared of them for checking. The span is noted
    // before the bytes are added, because its offset is the length of the record so far.
    void Put(const void* data, unsigned size, unsigned compared)
    {
        spans.push_back({unsigned(bytes.size()), compared});
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void Put32(uint32_t value) { Put(&value, 4, 4); }
};

// Writes the fields first to last - 1 as the program holds them in memory: each integer in a full
// word, and each text or array in an area of its greatest size. The message layer turns this into
// the shorter wire form and back, so the record's size is the same for the largest and the
// smallest values.
void CharmsgtablesFill(const uint32_t* cmds, unsigned first, unsigned last, bool largest,
                       CharmsgtablesRecord* record)
{
    for (unsigned i = first; i < last; ++i) {
        const unsigned count = MSG_FIELD_COUNT_GET(cmds[i]);
        const unsigned shift = MSG_FIELD_INDEX_GET(cmds[i]);
        // The pattern depends on the position in the record, so two blocks usually differ and a
        // swap would show. At offset 8 it is 0xa5 ^ 8 = 0xad.
        const uint8_t fill = largest ? uint8_t(0xa5 ^ record->bytes.size()) : 0;
        switch (MSG_FIELD_TYPE_GET(cmds[i])) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_DWORD1:
            case MSG_FIELD_DWORD2:
            case MSG_FIELD_DWORD3: {
                // For these types the type number is also the number of words, with at least one.
                // Counting down from 0xffffffff makes the words of one field differ, so an
                // exchange of them is noticed.
                const unsigned words = std::max(1u, MSG_FIELD_TYPE_GET(cmds[i]));
                for (unsigned w = 0; w < words; ++w)
                    record->Put32(largest ? 0xffffffffu - w : 0);
                break;
            }
            case MSG_FIELD_INT:
                // The count is the width in bytes: 1 gives 0xff, 2 gives 0xffff and 4 gives
                // 0xffffffff. These are the greatest values that survive the narrower wire form.
                // The 64-bit constant keeps the shift defined even for a count of 0.
                record->Put32(largest ? uint32_t(0xffffffffull >> (32 - 8 * count)) : 0);
                break;
            case MSG_FIELD_BYTES: {
                const std::vector<uint8_t> block(count, fill);
                record->Put(block.data(), count, count);
                break;
            }
            case MSG_FIELD_VAR_COUNT: {
                const unsigned elements = largest ? count : 0;
                record->Put32(elements);
                // The area has room for the full limit, but just the elements in use are compared.
                // For a limit of 8 with shift 1 it is 16 bytes, all of them compared in the
                // largest case and none in the smallest.
                std::vector<uint8_t> area(count << shift);
                std::fill_n(area.begin(), elements << shift, fill);
                record->Put(area.data(), unsigned(area.size()), elements << shift);
                // The count and the array after it are two descriptors but were written together
                // here, so the second must be stepped over or it would reach the default case.
                ++i; // the array itself
                break;
            }
            case MSG_FIELD_STRING: {
                std::vector<char16_t> text(count);
                // The limit includes the ending zero, so a field of 32 holds 31 characters. The
                // vector starts as zeros, which ends the text, and that ending zero is compared as
                // well.
                const unsigned chars = largest ? count - 1 : 0;
                for (unsigned c = 0; c < chars; ++c)
                    text[c] = char16_t(0xffff - c);
                record->Put(text.data(), count * 2, (chars + 1) * 2);
                break;
            }
            case MSG_FIELD_STRUCT: {
                const unsigned elements = largest ? count : 0;
                record->Put32(elements);
                const size_t start = record->bytes.size();
                // The element's fields are the descriptors from the marker to the end of the
                // definition, so each element runs through that same rest again.
                for (unsigned e = 0; e < elements; ++e)
                    CharmsgtablesFill(cmds, i + 1, last, largest, record);
                // Brings the area to the size of the full number of elements. With no elements it
                // is all padding, and none of that is marked for comparison.
                record->bytes.resize(start + count * MsgDefStructElementBytes(cmds, last, i));
                // The rest of the definition belonged to the element, so continuing the loop would
                // write those fields a second time.
                return;
            }
            default:
                FAIL() << "message " << cmds[0] << ": field type " << MSG_FIELD_TYPE_GET(cmds[i]);
        }
    }
}

struct CharmsgtablesPeer
{
    // What this side has sent and the other side has not yet been given.
    std::string wire;
    std::string got;
    // The receive callback is not told a length, so this has to be set before the bytes are handed
    // over.
    unsigned gotBytes = 0; // the record size the next message has
    unsigned messages = 0;
};

// Stands in for the socket: a connection's output is collected in its peer, and the test decides
// when the other end gets it.
void CharmsgtablesWire(void* param, const void* data, unsigned bytes)
{
    static_cast<CharmsgtablesPeer*>(param)->wire.append(static_cast<const char*>(data), bytes);
}

int CharmsgtablesCapture(const void* record, void* param)
{
    CharmsgtablesPeer* peer = static_cast<CharmsgtablesPeer*>(param);
    // Takes a copy, so the record can still be examined after the receive call has returned.
    peer->got.assign(static_cast<const char*>(record), peer->gotBytes);
    ++peer->messages;
    return 1;
}

const uint32_t CHARMSGTABLES_KEY = 0x41; // the game channel's copy, capturing
// Just the address of this variable counts. It marks the second end registered under the same
// channel key, while nullptr marks the client's end. The variable below is separate so that its
// address differs.
const char s_charmsgtablesServer = 0;
const char s_charmsgtablesGame = 0; // a game server's end of the game channel

TEST_F(CharmsgtablesTest, EveryDefinitionRoundTripsWithEdgeValues)
{
    // The game channel's definitions on a key of their own, both ends
    // capturing what they receive.
    std::vector<MsgSendRow> clientSend, serverSend;
    std::vector<MsgRecvRow> clientRecv, serverRecv;
    // What the client may send is what the server must receive, so each send row becomes a receive
    // row at the other end, and the loop below does the same the other way round. The handlers are
    // replaced by the capture, so no game code runs here.
    for (unsigned id = 0; id < m_channel->m_sendMsgs.Count(); ++id) {
        const MsgSendRow& row = m_channel->m_sendMsgs[id];
        // Ids without a definition leave empty rows in the array, and these must not be
        // registered.
        if (!row.count)
            continue;
        EXPECT_LE(MsgDefValidate(row.cmds, row.count, MSG_FIELD_LIMIT_SMALL), MSG_MAX_BUFFER_SIZE);
        clientSend.push_back(row);
        serverRecv.push_back({row.cmds, row.count, CharmsgtablesCapture});
    }
    for (unsigned id = 0; id < m_channel->m_recvMsgs.Count(); ++id) {
        const MsgRecvRow& row = m_channel->m_recvMsgs[id];
        if (!row.count)
            continue;
        // Messages from the server are held to the large field limit, those from the client above
        // to the small one. Both must still fit the message buffer at their greatest size.
        EXPECT_LE(MsgDefValidate(row.cmds, row.count, MSG_FIELD_LIMIT_LARGE), MSG_MAX_BUFFER_SIZE);
        serverSend.push_back({row.cmds, row.count});
        clientRecv.push_back({row.cmds, row.count, CharmsgtablesCapture});
    }
    MsgChannelRegister(CHARMSGTABLES_KEY, nullptr, clientSend.data(), unsigned(clientSend.size()),
                       clientRecv.data(), unsigned(clientRecv.size()));
    MsgChannelRegister(CHARMSGTABLES_KEY, &s_charmsgtablesServer, serverSend.data(),
                       unsigned(serverSend.size()), serverRecv.data(), unsigned(serverRecv.size()));
    const uint8_t key[MSG_CONN_KEY_BYTES] = {7, 1, 8};
    CharmsgtablesPeer client, server;
    MsgConn* clientConn =
        MsgConnCreateKeyed(CharmsgtablesWire, &client, CHARMSGTABLES_KEY, nullptr, key);
    MsgConn* serverConn = MsgConnCreateKeyed(CharmsgtablesWire, &server, CHARMSGTABLES_KEY,
                                             &s_charmsgtablesServer, key);
    ASSERT_TRUE(clientConn && serverConn);

    // Carries one message across: builds the record, sends and flushes it, hands the sender's
    // bytes to the other end, and compares the captured record with the one built.
    auto roundTrip = [&](const uint32_t* cmds, unsigned count, bool largest, MsgConn* from,
                         CharmsgtablesPeer* fromPeer, MsgConn* to, CharmsgtablesPeer* toPeer) {
        CharmsgtablesRecord record;
        record.Put32(cmds[0]);
        CharmsgtablesFill(cmds, 1, count, largest, &record);
        MsgConnSend(from, unsigned(record.bytes.size()), record.bytes.data());
        MsgConnFlush(from);
        toPeer->gotBytes = unsigned(record.bytes.size());
        const unsigned before = toPeer->messages;
        // A failed assertion inside the lambda leaves just the lambda, so the loops below go on
        // with the next message.
        ASSERT_EQ(
            MsgConnReceive(to, fromPeer->wire.data(), unsigned(fromPeer->wire.size()), toPeer), 1)
            << "message " << cmds[0];
        // Bytes already handed over must go, or the next receive would be given this message
        // again.
        fromPeer->wire.clear();
        ASSERT_EQ(toPeer->messages, before + 1) << "message " << cmds[0];
        // The unused rest of a text or array area is not part of the message, so the marked spans
        // are compared and not the whole record.
        for (auto [offset, bytes] : record.spans)
            EXPECT_EQ(std::memcmp(toPeer->got.data() + offset, record.bytes.data() + offset, bytes),
                      0)
                << "message " << cmds[0] << (largest ? " largest" : " smallest") << ", offset "
                << offset;
    };
    // Both passes use the same pair of connections, so a message that left a stream out of step
    // would also upset the ones after it.
    for (bool largest : {true, false}) {
        for (const MsgSendRow& row : clientSend)
            roundTrip(row.cmds, row.count, largest, clientConn, &client, serverConn, &server);
        for (const MsgSendRow& row : serverSend)
            roundTrip(row.cmds, row.count, largest, serverConn, &server, clientConn, &client);
    }
    MsgConnDestroy(clientConn, 0, 0);
    MsgConnDestroy(serverConn, 0, 0);
    // The rows live in the local vectors above, so both ends are unregistered before those go out
    // of scope. The connections that use the channel are destroyed first.
    MsgChannelUnregister(CHARMSGTABLES_KEY, nullptr);
    MsgChannelUnregister(CHARMSGTABLES_KEY, &s_charmsgtablesServer);
}

// The client's end of the game channel and a game server's end (the
// character and module tables the other way round), in memory.
class CharmsgtablesGameTest : public CharmsgtablesTest
{
  protected:
    void SetUp() override
    {
        // The base fixture comes first. The client's end of the channel was registered for the
        // suite, so just the server's end is added here, before a connection is opened on it.
        CharmsgtablesTest::SetUp();
        CharCliRegisterTablesPeer(MSG_CHANNEL_GAME, &s_charmsgtablesGame, CharmsgtablesCapture);
        CharMsgModulesRegisterPeer(MSG_CHANNEL_GAME, &s_charmsgtablesGame, CharmsgtablesCapture);
        const uint8_t key[MSG_CONN_KEY_BYTES] = {9};
        m_clientConn =
            MsgConnCreateKeyed(CharmsgtablesWire, &m_client, MSG_CHANNEL_GAME, nullptr, key);
        m_serverConn = MsgConnCreateKeyed(CharmsgtablesWire, &m_server, MSG_CHANNEL_GAME,
                                          &s_charmsgtablesGame, key);
        m_reader = LogQueueOpen(0);
        // The list is static because the observer is a plain function without an object, so it has
        // to be emptied of what an earlier test left.
        s_charmsgtablesUi.clear();
        CharCliSetUiObserver(CharmsgtablesOnUi);
    }
    // Takes things down in the reverse order: the observer goes first, the connections before the
    // channel end they use, and the base fixture last, which releases the channel.
    void TearDown() override
    {
        CharCliSetUiObserver(nullptr);
        LogQueueClose(m_reader);
        MsgConnDestroy(m_clientConn, 0, 0);
        MsgConnDestroy(m_serverConn, 0, 0);
        MsgChannelUnregister(MSG_CHANNEL_GAME, &s_charmsgtablesGame);
        CharmsgtablesTest::TearDown();
    }

    // Keeps the records of UI 0x100000a1 (0x7d's form: 272 bytes).
    static void CharmsgtablesOnUi(uint32_t msgId, const void* data, unsigned)
    {
        if (msgId == 0x100000a1)
            s_charmsgtablesUi.emplace_back(static_cast<const char*>(data), 272);
    }

    // Sends the records from the server's end; the client receives them all.
    void Deliver(std::initializer_list<std::vector<uint32_t>> records)
    {
        // A record is given in whole words, starting with its id, and has to be laid out as its
        // definition asks, including the full text areas.
        for (const std::vector<uint32_t>& record : records)
            MsgConnSend(m_serverConn, unsigned(record.size() * 4), record.data());
        MsgConnFlush(m_serverConn);
        // The client's end carries the real handlers, so they have run by the time this returns.
        EXPECT_EQ(MsgConnReceive(m_clientConn, m_server.wire.data(), unsigned(m_server.wire.size()),
                                 &m_client),
                  1);
        m_server.wire.clear();
    }

    std::vector<std::u16string> LogLines()
    {
        std::vector<std::u16string> lines;
        int severity;
        // Reading uses the lines up, so a second call would return just what was logged since the
        // first.
        while (const char16_t* text = LogQueueRead(m_reader, &severity))
            lines.push_back(text);
        return lines;
    }

    static inline std::vector<std::string> s_charmsgtablesUi;
    CharmsgtablesPeer m_client, m_server;
    MsgConn* m_clientConn = nullptr;
    MsgConn* m_serverConn = nullptr;
    LogQueueReader* m_reader = nullptr;
};

// A module that does not act on a message yet logs its first arrival and
// drops it; the connection stays up. Mission 0x18c is accepted silently and
// changes nothing.
TEST_F(CharmsgtablesGameTest, UnhandledMessagesAreLoggedOnceAndDropped)
{
    const MissionCliContext* mission = MissionCliGetContext();
    // The values are copied first, since the context pointer shows the live state and would hide a
    // change.
    const struct
    {
        uint32_t map, mapId, playerId, playerFlags;
    } before = {mission->map, mission->mapId, mission->playerId, mission->playerFlags};
    // A cinematic scene without a cinematic, twice.
    Deliver({{0xff, 1}, {0xff, 2}, {0x18c, 0xffff}, {0x18c, 0}});
    unsigned dropped = 0;
    for (const std::u16string& line : LogLines()) {
        dropped += line.find(u"scene without a script ignored") != std::u16string::npos;
        EXPECT_EQ(line.find(u"0x18c"), std::u16string::npos);
    }
    // Two scenes arrived but one line was logged, so a repeated message cannot flood the log.
    EXPECT_EQ(dropped, 1u);
    const MissionCliContext* after = MissionCliGetContext();
    EXPECT_EQ(after->map, before.map);
    EXPECT_EQ(after->mapId, before.mapId);
    EXPECT_EQ(after->playerId, before.playerId);
    EXPECT_EQ(after->playerFlags, before.playerFlags);
}

// Gadget 0x109 reaches the character client's handler of 0x7d, which
// announces it in 0x7d's record form: the interface reads the same fields
// whichever message brought them.
TEST_F(CharmsgtablesGameTest, Gadget109IsAnnouncedLikeCharacter7d)
{
    std::u16string text;
    // The characters run down from 0xfffe and are all different, so a shifted or shortened copy
    // would not compare equal.
    for (unsigned c = 0; c < 121; ++c) // 0x109's longest text
        text += char16_t(0xfffe - c);
    auto record = [&](uint32_t id, unsigned areaChars) {
        // The two forms differ just in the text area: 122 characters give 2 + 61 + 2 = 65 words,
        // and 128 give 2 + 64 + 2 = 68. The last two words are therefore set from the end.
        std::vector<uint32_t> words(2 + areaChars / 2 + 2);
        words[0] = id;
        words[1] = 0xfe;
        std::memcpy(&words[2], text.c_str(), (text.size() + 1) * 2);
        words[words.size() - 2] = 0xfffffffe;
        words[words.size() - 1] = 0xffff;
        return words;
    };
    Deliver({record(0x109, 122), record(0x7d, 128)});
    ASSERT_EQ(s_charmsgtablesUi.size(), 2u);
    // The fields of 0x7d's form (past a text's end the area holds anything).
    for (const std::string& ui : s_charmsgtablesUi) {
        uint32_t words[2], last[2];
        std::memcpy(words, ui.data(), 8);
        // The text area starts at byte 8 and takes 256 bytes, so the last two words begin at 264,
        // for 0x109 as well, although its own text area is shorter.
        std::memcpy(last, ui.data() + 264, 8);
        // Both announcements carry the id 0x7d, including the one that came in as 0x109.
        EXPECT_EQ(words[0], 0x7du);
        EXPECT_EQ(words[1], 0xfeu);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ui.data() + 8)), text);
        EXPECT_EQ(last[0], 0xfffffffeu);
        EXPECT_EQ(last[1], 0xffffu);
    }
}

// The realm's sample of every stub that unpacks its fields, played from the
// server's end: each handler gets the arguments the stub makes of the
// fields.
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_charmsgtablesStubs;

void CharmsgtablesOnStub(uint32_t msgId, const uint32_t* args, unsigned count)
{
    // The arguments are copied, so the test can compare them after the handlers have returned.
    s_charmsgtablesStubs.push_back({msgId, std::vector<uint32_t>(args, args + count)});
}

TEST_F(CharmsgtablesGameTest, UnpackingStubsHandTheirHandlersTheUnpackedFields)
{
    std::ifstream in(std::string(TL_REALM_SCRIPTS) + "/char-stubs.txt");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<RealmStep> steps;
    std::string error;
    ASSERT_TRUE(
        RealmScriptParse(text.str(), &steps, &error, MSG_CHANNEL_GAME, &s_charmsgtablesGame))
        << error;
    CharCliContext* context = CharCliContextGet();
    // Both lists are checked for their exact contents at the end, so anything collected earlier
    // has to go first.
    context->accumIntList[0].clear();
    context->accumIntList[1].clear();
    s_charmsgtablesStubs.clear();
    CharCliSetStubObserver(CharmsgtablesOnStub);
    for (const RealmStep& step : steps) {
        // The script may hold other kinds of steps, but here a step is used just for its bytes, so
        // it must be a send.
        ASSERT_EQ(step.kind, RealmStep::SEND);
        MsgConnSend(m_serverConn, unsigned(step.bytes.size()), step.bytes.data());
    }
    MsgConnFlush(m_serverConn);
    EXPECT_EQ(MsgConnReceive(m_clientConn, m_server.wire.data(), unsigned(m_server.wire.size()),
                             &m_client),
              1);
    m_server.wire.clear();
    CharCliSetStubObserver(nullptr);

    // One entry takes 30 words in the handler's arguments. The lambda fills the few words the
    // sample sets, and the others stay 0.
    auto offer = [](uint32_t hero, uint32_t byte, uint32_t v1, uint32_t v2, uint32_t word8) {
        std::vector<uint32_t> entry(30, 0);
        entry[0] = hero, entry[2] = 20, entry[3] = byte, entry[5] = v1, entry[6] = v2;
        entry[8] = word8;
        return entry;
    };
    // The 2 is the number of entries that follow, so the whole argument list is 2 + 2 * 30 = 62
    // words long.
    std::vector<uint32_t> offers = {9, 2};
    for (const std::vector<uint32_t>& entry :
         {offer(4, 7, 1000, 2000, 0), offer(5, 8, 3000, 4000, 2)})
        offers.insert(offers.end(), entry.begin(), entry.end());
    const uint32_t minus1 = 0xFFFFFFFF;
    // The rows stand in the order the sample plays its messages, not by id, so a change to the
    // script needs the same change here. In the two 0xdf rows the arguments are the list chosen,
    // the number of values and the values.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> expected = {
        {0x3a, {5, 2, 1, 2, 10, 11, 20, 21}},
        {0x56, {3, 3, 0x2211, 0x33, 0x44}},
        {0x58, {7, 0, 0x900001, 9, 2, 0x800}},
        {0x72, {4, 20, 1, 2, 100, 200, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x73, {5, 15, 1, 2, 100, 200, 3, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 'K', 'o', 's', 's'}},
        {0x77, offers},
        {0x90, {7, 42, 2, 1, minus1, minus1, 2}},
        {0x91, {3, 2, 77}},
        {0x93, {4, 1, 0, 8, 2, 3, 0, 4, minus1}},
        {0xc6, {1, 500, 3, 10, 20, 30}},
        {0xdf, {1, 1, 5}},
        {0xdf, {0, 2, 6, 7}},
        {0x9e, {41, 5, 0, 300}},
        {0xa1, {33, 5, 0, 0x3f000000}},
    };
    // The sizes must agree before the loop, which reads both lists with the same index.
    ASSERT_EQ(s_charmsgtablesStubs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s_charmsgtablesStubs[i].first, expected[i].first) << i;
        EXPECT_EQ(s_charmsgtablesStubs[i].second, expected[i].second)
            << "message 0x" << std::hex << expected[i].first;
    }
    // 0xdf of kind 2 collects into the second list, any other kind into the
    // first.
    EXPECT_EQ(context->accumIntList[1], std::vector<uint32_t>{5});
    // The parentheses around the list are needed: the macro would otherwise take the comma between
    // 6 and 7 as the start of another argument.
    EXPECT_EQ(context->accumIntList[0], (std::vector<uint32_t>{6, 7}));
}

// Server values the client cannot use, each from the server's end: lists
// of no elements collect nothing, map and sound file ids that name no file
// fail the load or play nothing, a server time at the end of the range is
// clamped, and environment messages before any map are dropped.
std::vector<uint32_t> s_charmsgtablesMissionSent;

TEST_F(CharmsgtablesGameTest, ServerValuesOutsideTheirRangeAreRefused)
{
    const std::string script = "send 0x83 -\n"
                               "send 0xd6 -\n"
                               "send 0xd7 -\n"
                               "send 0xf8 -\n"
                               "send 0xdf 2 -\n"
                               "send 0x1a3 1 100 0 3 0 0 0xffffffff 1.0 2.0 0 64 0 \"Ada\" 00\n"
                               "send 0x194 0 1.0 2.0 0 255 3 0000000000000080\n"
                               "send 0xa7 10.0 20.0 0 0\n"
                               "send 0x18e 1 2 1000\n"
                               "send 0x1a9 0\n"
                               "send 0x1a9 2\n";
    std::vector<RealmStep> steps;
    std::string error;
    ASSERT_TRUE(RealmScriptParse(script, &steps, &error, MSG_CHANNEL_GAME, &s_charmsgtablesGame))
        << error;
    // The environment lines expected below depend on there being no map, so a map left over from
    // another test must stop this one at once.
    ASSERT_EQ(MapGetCurrent(), nullptr);
    CharCliContext* context = CharCliContextGet();
    context->accumIntList[0].clear();
    context->accumIntList[1].clear();
    s_charmsgtablesMissionSent.clear();
    // The lambda captures nothing, so it can serve as a plain callback. That is why the ids go
    // into a variable outside the test.
    MissionCliSetSendObserver([](uint32_t id, const void*, unsigned) {
        s_charmsgtablesMissionSent.push_back(id);
    });
    // Some lines are logged just once, so the memory of earlier repeats is cleared; otherwise a
    // line already logged by another test might be missing here.
    LogRepeatClear();
    // The whole script goes over in one delivery, and the receive below must still return 1. A
    // refused value does not end the connection, and the messages after it are handled.
    for (const RealmStep& step : steps)
        MsgConnSend(m_serverConn, unsigned(step.bytes.size()), step.bytes.data());
    MsgConnFlush(m_serverConn);
    EXPECT_EQ(MsgConnReceive(m_clientConn, m_server.wire.data(), unsigned(m_server.wire.size()),
                             &m_client),
              1);
    m_server.wire.clear();
    MissionCliSetSendObserver(nullptr);

    EXPECT_TRUE(context->accumIntList[0].empty());
    EXPECT_TRUE(context->accumIntList[1].empty());
    // Both map loads fail towards the server.
    EXPECT_EQ(s_charmsgtablesMissionSent,
              (std::vector<uint32_t>{MISSION_MSG_MAP_FAILED, MISSION_MSG_MAP_FAILED}));
    // The time sent is the least 64-bit value. It is clamped and not reset to 0, so the result
    // stays negative.
    EXPECT_LT(MissionCliGetServerTime(), 0);
    const std::vector<std::u16string> lines = LogLines();
    for (const char16_t* logged :
         {u"map file 0 is no file id", u"map file 0xffffffff is no file id",
          u"server time -9223372036854775808 out of range", u"sound 0 is no file id",
          u"environment fade with no map", u"environment effect 0 with no map",
          u"environment effect 2 with no map"}) {
        // The texts are searched for anywhere in a line and in any order, so other lines in the
        // log do not disturb the check.
        bool found = false;
        for (const std::u16string& line : lines)
            found = found || line.find(logged) != std::u16string::npos;
        EXPECT_TRUE(found) << std::string(logged, logged + std::u16string(logged).size());
    }
    // The messages above changed the mission state, which later tests would otherwise start from.
    MissionCliResetContext();
}

// The builders on the client's end of the in-memory game channel: the
// record the game server decodes from each.
MsgConn* s_charmsgtablesBuilderConn;

// The builders ask this function for a connection each time instead of being handed one, so it has
// to answer from a variable outside the fixture.
MsgConn* CharmsgtablesBuilderConn()
{
    return s_charmsgtablesBuilderConn;
}

class CharmsgtablesBuilderTest : public CharmsgtablesGameTest
{
  protected:
    void SetUp() override
    {
        // The base fixture creates the client connection, so it must run before the pointer is
        // taken.
        CharmsgtablesGameTest::SetUp();
        s_charmsgtablesBuilderConn = m_clientConn;
        CharMsgSetConnectionProc(CharmsgtablesBuilderConn);
    }
    void TearDown() override
    {
        // The builders lose their connection before the base fixture destroys it, so none of them
        // can reach it afterwards.
        CharMsgSetConnectionProc(nullptr);
        CharmsgtablesGameTest::TearDown();
    }

    // The words of the one message the server got (bytes of its record),
    // or none when nothing was sent.
    std::vector<uint32_t> Sent(unsigned bytes)
    {
        MsgConnFlush(m_clientConn);
        m_server.got.clear();
        // bytes must be a multiple of 4 and no more than the record holds, because that many are
        // copied from it. A smaller number gives just the start of the record.
        m_server.gotBytes = bytes;
        const unsigned before = m_server.messages;
        // With nothing on the wire the receive is left out, and the unchanged message count below
        // gives the empty result.
        if (!m_client.wire.empty()) {
            EXPECT_EQ(MsgConnReceive(m_serverConn, m_client.wire.data(),
                                     unsigned(m_client.wire.size()), &m_server),
                      1);
        }
        m_client.wire.clear();
        if (m_server.messages == before)
            return {};
        EXPECT_EQ(m_server.messages, before + 1);
        std::vector<uint32_t> words(bytes / 4);
        std::memcpy(words.data(), m_server.got.data(), bytes);
        return words;
    }
};

TEST_F(CharmsgtablesBuilderTest, TextsAreCutToTheirFieldAndEnded)
{
    const std::u16string name(40, u'n'), tag(10, u't'), account(200, u'a');
    CharMsgSendGuildRegister(7, name.c_str(), tag.c_str());
    // The id and one word, then 64 bytes for 32 characters of name and 12 bytes for 6 characters
    // of tag: 84 bytes or 21 words. The tag therefore starts at byte 72, which is word 18.
    std::vector<uint32_t> words = Sent(4 + 4 + 64 + 12);
    ASSERT_EQ(words.size(), 21u);
    EXPECT_EQ(words[0], 0x34u);
    const char16_t* sentName = reinterpret_cast<const char16_t*>(&words[2]);
    const char16_t* sentTag = reinterpret_cast<const char16_t*>(&words[18]);
    // One place of each field is kept for the ending zero, so 40 characters are cut to 31 and a
    // tag of 10 to 5. The account name's 122 places hold 121.
    EXPECT_EQ(std::u16string(sentName), name.substr(0, 31));
    EXPECT_EQ(std::u16string(sentTag), tag.substr(0, 5));
    CharMsgSendAccountName(1, account.c_str());
    words = Sent(4 + 4 + 244);
    ASSERT_EQ(words.size(), 63u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&words[2])), account.substr(0, 121));
}

TEST_F(CharmsgtablesBuilderTest, MinimapKnotsArePackedAsHalfWords)
{
    const int32_t knots[3][2] = {{-1, 2}, {1, -1}, {0x12345, -0x8000}};
    CharMsgSendMinimapDraw(9, 3, knots);
    // Three words and three knots of 4 bytes are asked for, so the part of the knot area that was
    // not used is left out.
    const std::vector<uint32_t> words = Sent(4 + 4 + 4 + 12);
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], 0x29u);
    EXPECT_EQ(words[1], 9u);
    EXPECT_EQ(words[2], 3u);
    // x goes into the low half and y into the high half. For {-1, 2} x becomes 0xFFFF, and it is
    // cut to 16 bits first, or its sign would run into y.
    EXPECT_EQ(words[3], 0x0002FFFFu);
    EXPECT_EQ(words[4], 0xFFFF0001u);
    EXPECT_EQ(words[5], 0x80002345u); // x keeps its low half
}

// 0x4b's record: kind, gold, items given (count, 16), their quantities
// (count, 16 bytes), gold, items received, their quantities.
TEST_F(CharmsgtablesBuilderTest, TransactionsCarryQuantitiesOnlyWhenGiven)
{
    const uint32_t give[1] = {100}, recv[2] = {200, 201}, three[1] = {3};
    // Quantities are given for one side here, and that is enough to choose the form that carries
    // them for both.
    EXPECT_TRUE(CharMsgSendTransact(1, 50, 1, give, three, 0, 2, recv, nullptr));
    // The words are: 0 to 2 id, kind and gold, 3 a count, 4 to 19 the items, 20 a count, 21 to 24
    // the 16 quantity bytes, and 25 the other gold. Then 26 to 47 repeat the same order for the
    // received side, 48 words in all.
    std::vector<uint32_t> words = Sent(192);
    ASSERT_EQ(words.size(), 48u);
    EXPECT_EQ(words[0], 0x4bu);
    EXPECT_EQ(words[3], 1u);
    EXPECT_EQ(words[4], 100u);
    EXPECT_EQ(words[20], 1u);
    EXPECT_EQ(words[21] & 0xFF, 3u);
    EXPECT_EQ(words[26], 2u);
    EXPECT_EQ(words[27], 200u);
    EXPECT_EQ(words[43], 2u);
    EXPECT_EQ(words[44] & 0xFFFF, 0x0101u); // 1 for each received item

    EXPECT_TRUE(CharMsgSendTransact(1, 50, 1, give, nullptr, 7, 2, recv, nullptr));
    // With no quantities on either side the shorter 0x48 is sent. It leaves out both quantity
    // lists, 2 * 5 words, so the second gold moves from word 25 to 20 and the record has 38 words.
    words = Sent(4 * 38);
    ASSERT_EQ(words.size(), 38u);
    EXPECT_EQ(words[0], 0x48u);
    EXPECT_EQ(words[3], 1u);
    EXPECT_EQ(words[20], 7u);
    EXPECT_EQ(words[21], 2u);

    // A quantity that does not fit its byte sends nothing.
    const uint32_t many[2] = {1, 256};
    // The first quantity is fine and the second is one too large. The message is refused as a
    // whole, and nothing of it is left waiting to be sent.
    EXPECT_FALSE(CharMsgSendTransact(1, 0, 1, give, nullptr, 0, 2, recv, many));
    EXPECT_TRUE(Sent(4).empty());
    // 255 is the greatest quantity a byte can hold, and it must still go through.
    const uint32_t most[1] = {255};
    EXPECT_TRUE(CharMsgSendTransact(1, 0, 1, give, most, 0, 0, nullptr, nullptr));
    words = Sent(192);
    ASSERT_EQ(words.size(), 48u);
    EXPECT_EQ(words[21] & 0xFF, 255u);
}

TEST(CharMsgBuilders, ALoadedBarNumbersTheCopiesOfEachSkill)
{
    const uint32_t skills[8] = {5, 5, 7, 0, 0, 0, 0, 0};
    uint32_t copies[8];
    // Each place gets the number of equal skills before it. The second 5 gets 1 and the 7 gets 0.
    // Empty places count like any other skill, so the five zeros get 0 to 4.
    CharMsgBarCopies(8, skills, copies);
    EXPECT_EQ(std::vector<uint32_t>(copies, copies + 8),
              (std::vector<uint32_t>{0, 1, 0, 0, 1, 2, 3, 4}));
}

TEST(CharMsgBuilders, WalkDirectionCodesFollowTheAxes)
{
    // Just the signs of the two axes matter: 0.25 and -0.5 give the same code as 1 and -1. No
    // movement at all has no code of its own and gives 1, the same as straight forward.
    const struct
    {
        float forward, side;
        uint32_t code;
    } cases[] = {
        {1, -1, 2}, {1, 0, 1},   {1, 1, 3},  {0, -1, 7}, {0, 0, 1},
        {0, 1, 8},  {-1, -1, 5}, {-1, 0, 4}, {-1, 1, 6}, {0.25f, -0.5f, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharMsgWalkDirectionCode(c.forward, c.side), c.code)
            << c.forward << " " << c.side;
}

} // namespace
