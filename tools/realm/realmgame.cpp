/*
 * Plays scripted game sessions to clients. RunSession takes the connect data, completes the
 * handshake, picks a script and works through its steps on one connection, whose output passes
 * through SendToSocket. Incoming bytes go to MsgConnReceive, which calls OnClientMessage; that
 * logs the message and sends the answers the session has enabled. The log, counters and script
 * state are shared under m_mutex, so that tests can follow a session through WaitFor, WaitIdle and
 * the getters. The logging, counting and note methods take that mutex themselves, so it must not
 * be held while messages are sent or received.
 */
#include "tools/realm/realmgame.h"

#include "engine/agent/agentmsg.h"
#include "game/account/accountcli.h"
#include "game/char/cli/charmsg.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemclimsg.h"
#include "game/mission/missionmsg.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/trade/tradecli.h"
#include "net/msg/msgconn.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmchar.h"
#include "tools/realm/realmchat.h"
#include "tools/realm/realmcreate.h"
#include "tools/realm/realmguild.h"
#include "tools/realm/realmmission.h"
#include "tools/realm/realmnet.h"
#include "tools/realm/realmwalk.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// An observable game of the list the observer browser shows.
const uint32_t REALM_MSG_OBSERVABLE_GAME = 0x19c;

// Every scenario plays the demo account's first character, at the level
// character select shows and a little into it: level 20 runs from 140,600
// to 154,000 experience.
const unsigned REALM_PLAYED_CHARACTER = 0;
const uint32_t REALM_PLAYED_EXPERIENCE = 146000;

// The game server's channel: the client's tables the other way round.
const char s_owner = 0;

// The state of one connection, on RunSession's stack; SendToSocket and OnClientMessage get it as
// their parameter. RunSession initialises the first six fields by position, so their order must
// not change.
struct CSession
{
    CRealmGameServer* server;
    unsigned number;
    int fd;
    bool split;
    bool failed;
    const CMsgChannel* channel;
    // Null until RunSession has created the connection; the handler checks it before answering.
    MsgConn* conn = nullptr;
    // While the script sends a run of messages, their bytes gather here and
    // leave in one write at its end: the client takes the run in one read,
    // however this thread is scheduled between the sends.
    bool holding = false;
    std::string held{};
    bool echoChat = false;
    bool chatTravel = false;
    bool guildAnswer = false;
    uint32_t guildCode = 0;
    uint32_t gameType = 0; // of the connect data, kept for hand-offs
    // The games the script listed for observing (0x19c): key to map. An
    // observe request (0x8c) for one of them hands the client on to its map.
    std::map<uint32_t, uint32_t> observable{};
    // A creation connection: its ticket, whose requests are answered.
    CRealmCreations* creations = nullptr;
    // 0 for an ordinary connection; anything else selects the creation script and turns on the
    // creation answers.
    uint32_t ticket = 0;
    // The character the client walks, once a script names it.
    CRealmWalk walk{};
    // The played character's level, sent once the script creates it.
    CRealmPlayedLevel level{RealmCharacterLevel(REALM_PLAYED_CHARACTER), REALM_PLAYED_EXPERIENCE};
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // Milliseconds since the session began, the time base handed to the walk; it wraps after about
    // 49 days.
    uint32_t NowMs() const
    {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
    }

    // The size of a received record, worked out from the channel's own definition of the message.
    // An id without a definition counts as 4 bytes, the id word alone, so that nothing past it is
    // read.
    unsigned RecordBytes(unsigned id) const
    {
        const MsgRecvRow* row = MsgChannelGetRecvDef(channel, id);
        return row ? MsgDefValidate(row->cmds, row->count, MSG_FIELD_LIMIT_LARGE) : 4;
    }
};

// The one handler for every client message. The features below are independent of each other, so a
// single message can draw answers from several of them; only chat travel and chat echo exclude
// each other.
int OnClientMessage(const void* record, void* param)
{
    CSession* session = static_cast<CSession*>(param);
    uint32_t id;
    std::memcpy(&id, record, 4);
    const unsigned bytes = session->RecordBytes(id);
    // Logged before any answer goes out, so that a test that sees the answer also finds the
    // message.
    session->server->OnMessage(session->number, id, record, bytes);
    // The key is the second word, so the record must hold at least 8 bytes.
    if (id == MISSION_MSG_OBSERVE && session->conn && bytes >= 8) {
        uint32_t key;
        std::memcpy(&key, static_cast<const char*>(record) + 4, 4);
        const auto game = session->observable.find(key);
        if (game == session->observable.end()) {
            session->server->Note("realm: an observe request for game " + std::to_string(key) +
                                  ", which was not listed, dropped");
        } else {
            const std::string handoff =
                session->server->TravelRecord(session->gameType, game->second);
            MsgConnSend(session->conn, unsigned(handoff.size()), handoff.data());
            MsgConnFlush(session->conn);
        }
    }
    uint32_t travelMap = 0;
    // A line that names a map hands the client on and is not echoed. Other lines fall through to
    // the echo if that is enabled as well.
    if (session->chatTravel && session->conn && id == COMM_MSG_SEND_TEXT &&
        RealmChatTravelMap(record, bytes, &travelMap)) {
        const std::string handoff = session->server->TravelRecord(session->gameType, travelMap);
        MsgConnSend(session->conn, unsigned(handoff.size()), handoff.data());
        MsgConnFlush(session->conn);
    } else if (session->echoChat && session->conn && id == COMM_MSG_SEND_TEXT) {
        for (const std::string& reply : RealmChatEchoRecords(record, bytes))
            MsgConnSend(session->conn, unsigned(reply.size()), reply.data());
        MsgConnFlush(session->conn);
    }
    if (session->guildAnswer && session->conn) {
        const std::vector<std::string> answers =
            RealmGuildAnswerRecords(id, record, bytes, session->guildCode);
        for (const std::string& answer : answers)
            MsgConnSend(session->conn, unsigned(answer.size()), answer.data());
        // Nothing is flushed for a message that drew no answer.
        if (!answers.empty())
            MsgConnFlush(session->conn);
    }
    if (session->walk.Walker() && session->conn) {
        const std::vector<std::string> answers =
            session->walk.Answer(id, record, bytes, session->NowMs());
        for (const std::string& answer : answers)
            MsgConnSend(session->conn, unsigned(answer.size()), answer.data());
        if (!answers.empty())
            MsgConnFlush(session->conn);
        // Where a walk ended, coarsely: a session proves the walk with it
        // however fast the machine let the character go.
        if (id == CHAR_MSG_POSITION)
            session->server->Note(std::string("realm: the character stopped ") +
                                  (session->walk.FromStart(session->NowMs()) >= 100.0f
                                       ? "100 units or more from"
                                       : "within 100 units of") +
                                  " where it entered");
    }
    // The ticket tells the creations which account the request is for; they get a copy of the
    // whole record, id included.
    if (session->ticket && session->conn) {
        const std::string rec(static_cast<const char*>(record), bytes);
        const std::vector<std::string> answers =
            session->creations->Answer(session->ticket, id, rec);
        for (const std::string& answer : answers)
            MsgConnSend(session->conn, unsigned(answer.size()), answer.data());
        if (!answers.empty())
            MsgConnFlush(session->conn);
    }
    return 1;
}

// Ends a run of the script's sends: what it gathered leaves in one write.
void ReleaseHeld(CSession* session)
{
    // Cleared even when nothing was gathered, so that later answers go straight to the socket.
    session->holding = false;
    if (session->held.empty())
        return;
    if (!session->failed)
        session->failed =
            !RealmSendAll(session->fd, session->held.data(), unsigned(session->held.size()));
    // After a failed send the bytes are dropped, since the connection is no longer usable.
    session->held.clear();
}

// Registers the game channel once per process, however many servers are made. The client's receive
// tables become the send tables here and its send tables the receive tables, so both ends share
// the same message definitions.
void RegisterChannel()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // The base messages and the agents' tables.
        std::vector<MsgSendRow> send;
        for (unsigned i = 0; i < GC_GAME_RECV_DEF_COUNT; ++i)
            send.push_back({GC_GAME_RECV_DEFS[i].cmds, GC_GAME_RECV_DEFS[i].count});
        for (const MsgRecvRow& row : AGENT_RECV_ROWS)
            send.push_back({row.cmds, row.count});
        // Every receive row gets the same handler, which tells messages apart by the id in the
        // record.
        std::vector<MsgRecvRow> recv;
        for (unsigned i = 0; i < GC_GAME_SEND_ROW_COUNT; ++i)
            recv.push_back(
                {GC_GAME_SEND_ROWS[i].cmds, GC_GAME_SEND_ROWS[i].count, OnClientMessage});
        for (const MsgSendRow& row : AGENT_SEND_ROWS)
            recv.push_back({row.cmds, row.count, OnClientMessage});
        // The address of s_owner identifies this side's tables. Connections must be created with
        // the same pointer, which is why RealmGameChannelOwner hands it out.
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_owner, send.data(), unsigned(send.size()),
                           recv.data(), unsigned(recv.size()));
        // The character messages.
        CharCliRegisterTablesPeer(MSG_CHANNEL_GAME, &s_owner, OnClientMessage);
        // The cinematic, gadget, mission and party modules' messages.
        CharMsgModulesRegisterPeer(MSG_CHANNEL_GAME, &s_owner, OnClientMessage);
        // The account and comm messages.
        AccountCliRegisterTablesPeer(MSG_CHANNEL_GAME, &s_owner, OnClientMessage);
        CommCliRegisterTablesPeer(MSG_CHANNEL_GAME, &s_owner, OnClientMessage);
        // The item messages.
        ItemCliRegisterTablesPeer(MSG_CHANNEL_GAME, &s_owner, OnClientMessage);
        // The guild and trade messages.
        GuildCliRegisterTablesPeer(MSG_CHANNEL_GAME, &s_owner, OnClientMessage);
        TradeCliRegisterTablesPeer(MSG_CHANNEL_GAME, &s_owner, OnClientMessage);
    });
}

// The output callback of the connection. It either gathers the bytes for one write, sends them at
// once, or in split mode sends them singly.
void SendToSocket(void* param, const void* data, unsigned bytes)
{
    CSession* session = static_cast<CSession*>(param);
    if (session->failed)
        return;
    // Counted here, before the write, so gathered bytes count as sent even if the later write
    // fails.
    session->server->CountSent(bytes);
    if (session->holding && !session->split) {
        session->held.append(static_cast<const char*>(data), bytes);
        return;
    }
    if (!session->split) {
        session->failed = !RealmSendAll(session->fd, data, bytes);
        return;
    }
    // One byte per write with a pause of 200 microseconds, so that the client meets messages cut
    // at arbitrary points. A message of 1000 bytes takes at least 0.2 seconds.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (unsigned i = 0; i < bytes && !session->failed; ++i) {
        session->failed = !RealmSendAll(session->fd, p + i, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Builds a record from 32-bit words in host byte order; a latency message is two words, 8 bytes.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t w : words)
        bytes.append(reinterpret_cast<const char*>(&w), 4);
    return bytes;
}

} // namespace

// Registers on demand, so the owner can be used before any server exists.
const void* RealmGameChannelOwner()
{
    RegisterChannel();
    return &s_owner;
}

RealmStep RealmStepPing()
{
    return {RealmStep::SEND, Words({GC_GAME_MSG_PING})};
}

RealmStep RealmStepLatency(uint32_t ms)
{
    return {RealmStep::SEND, Words({GC_GAME_MSG_LATENCY, ms})};
}

RealmStep RealmStepReason(uint32_t reason)
{
    return {RealmStep::SEND, Words({GC_GAME_MSG_REASON, reason})};
}

RealmStep RealmStepTransResult(uint32_t transCode, uint32_t result)
{
    return {RealmStep::SEND, Words({GC_GAME_MSG_TRANS_RESULT, transCode, result})};
}

RealmStep RealmStepText(uint32_t value1, uint32_t value2, const std::u16string& text1,
                        const std::u16string& text2)
{
    // Zeroed first because copy adds no terminator: at most GC_GAME_TEXT_CHARS - 1 characters are
    // taken and the last one stays 0. Longer texts are cut.
    GcGameMsgText record = {};
    record.id = GC_GAME_MSG_TEXT;
    record.value1 = value1;
    record.value2 = value2;
    text1.copy(record.text1, GC_GAME_TEXT_CHARS - 1);
    text2.copy(record.text2, GC_GAME_TEXT_CHARS - 1);
    return {RealmStep::SEND, std::string(reinterpret_cast<const char*>(&record), sizeof(record))};
}

RealmStep RealmStepWait(unsigned id)
{
    // The step's third value means something different for each kind: a message id here,
    // milliseconds for a delay, a map for a travel and an agent for a walk or an answer.
    return {RealmStep::WAIT, {}, id};
}

RealmStep RealmStepRaw(const std::string& plain)
{
    return {RealmStep::RAW, plain};
}

RealmStep RealmStepClose()
{
    return {RealmStep::CLOSE, {}};
}

RealmStep RealmStepDelay(unsigned ms)
{
    return {RealmStep::DELAY, {}, ms};
}

RealmStep RealmStepTravel(uint32_t mapId)
{
    return {RealmStep::TRAVEL, {}, mapId};
}

RealmStep RealmStepChatTravel()
{
    return {RealmStep::CHAT_TRAVEL, {}, 0};
}

RealmStep RealmStepWalk(uint32_t agent)
{
    return {RealmStep::WALK, {}, agent};
}

RealmStep RealmStepAnswer(uint32_t agent, const std::string& record)
{
    return {RealmStep::ANSWER, record, agent};
}

std::vector<RealmStep> RealmGameDemoScript()
{
    // After the ping the script holds until the client sends message 9; a client that does not
    // send it gets nothing more.
    std::vector<RealmStep> script = {RealmStepPing(), RealmStepWait(9), RealmStepLatency(42),
                                     RealmStepText(1, 2, u"Welcome", u"Test realm")};
    // A latency sample every quarter second for two seconds: steady traffic.
    for (unsigned i = 0; i < 8; ++i) {
        script.push_back(RealmStepDelay(250));
        script.push_back(RealmStepLatency(40 + i));
    }
    return script;
}

CRealmGameServer::CRealmGameServer(const RealmGameOptions& options) : m_options(options)
{
    // The tables must be registered before RunSession creates a connection on the channel.
    RegisterChannel();
}

CRealmGameServer::~CRealmGameServer()
{
    // Ends the sessions while the members they use still exist.
    Stop();
}

bool CRealmGameServer::Start()
{
    return StartServing(m_options.ip, m_options.port);
}

void CRealmGameServer::Stop()
{
    StopServing();
}

void CRealmGameServer::ServeSession(int fd, unsigned number)
{
    RunSession(fd, number);
}

// Runs one connection from connect data to close. The result is false when the handshake or the
// script ended early, which includes a CLOSE step; a peer that leaves after the script is done
// does not change it.
bool CRealmGameServer::RunSession(int fd, unsigned number)
{
    // Read as one block of fixed size; a client that sends less and closes ends the session here.
    std::string connect(m_options.connectBytes, '\0');
    if (!RealmRecvAll(fd, connect.data(), unsigned(connect.size())))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connectData = connect;
    }
    // The connect data are stored by now, so a test can inspect them for a refused connection too.
    if (m_options.refuseCode)
        return RealmRefuseHandshake(fd, m_options.refuseCode);
    uint8_t streamKey[MSG_CONN_KEY_BYTES];
    if (!RealmAcceptHandshake(fd, streamKey))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_handshakes;
        m_changed.notify_all();
    }
    CSession session = {this, number, fd, m_options.splitWrites, false, nullptr};
    // A connection made for character creation plays the creation scenario.
    if (m_options.creations) {
        session.creations = m_options.creations;
        session.ticket = m_options.creations->Ticket(connect);
    }
    uint32_t mapId = 0;
    // Shorter connect data leave the game type and the map at 0.
    if (connect.size() >= REALM_GAME_CONNECT_MAP_OFFSET + 4) {
        std::memcpy(&session.gameType, connect.data() + REALM_GAME_CONNECT_GAME_TYPE_OFFSET, 4);
        std::memcpy(&mapId, connect.data() + REALM_GAME_CONNECT_MAP_OFFSET, 4);
    }
    const auto mapScript = m_options.mapScripts.find(mapId);
    // A ticket comes first, then the script of the requested map, then the default one. The
    // reference points at the stored script, so that must stay unchanged during the session.
    const std::vector<RealmStep>& script = session.ticket ? m_options.creations->Script()
                                           : mapScript != m_options.mapScripts.end()
                                               ? mapScript->second
                                               : m_options.script;
    MsgConn* conn =
        MsgConnCreateKeyed(SendToSocket, &session, MSG_CHANNEL_GAME, &s_owner, streamKey);
    std::memset(streamKey, 0, sizeof(streamKey));
    // RecordBytes needs the channel, so it is set before the first receive.
    session.channel = conn->m_channel;
    session.conn = conn;

    // Receives until message `waitId` arrived (none: until the peer closes,
    // or with `delay` until the stepped clock reached delayEnd). Waits take
    // the session's messages in order: a message that came in with the bytes
    // of an earlier one still counts for the next wait. Message 0 is a
    // message like any other.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Starting at the end of the log keeps messages of earlier sessions from satisfying this
        // one's waits. These members describe the session that started last, and WaitIdle reports
        // on that one.
        m_cursor = m_messages.size();
        m_session = number;
        m_state = SCRIPT_RUNNING;
    }
    // True once the awaited message or time has come; false on a stop, a failed send, a closed
    // peer or a message the connection rejects.
    auto receive = [&](std::optional<unsigned> waitId, bool delay = false,
                       uint32_t delayEnd = 0) {
        uint8_t buffer[2048];
        while (!m_stop && !session.failed) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The signed difference keeps the comparison right when the 32-bit clock wraps. A
                // delay of 0x20 begun at 0xFFFFFFF0 ends at 0x10; at the start the difference is
                // -32, so it still waits.
                if (delay && int32_t(m_clock - delayEnd) >= 0)
                    return true;
                // The log is searched before the socket is read, because the awaited message may
                // have come in with earlier bytes and no more data may follow.
                if (waitId && FindMessage(number, *waitId, &m_cursor))
                    return true;
            }
            // A stepped delay polls every millisecond to notice a clock advance quickly; otherwise
            // 50 ms bounds the time until a stop is seen.
            if (!RealmWaitReadable(fd, delay ? 1 : 50))
                continue;
            ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            // Called without the lock, because the handler it reaches takes m_mutex to log the
            // message.
            if (!MsgConnReceive(conn, buffer, unsigned(n), &session))
                return false;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bytesReceived += uint64_t(n);
        }
        return false;
    };
    // Changes the state and its arguments under one lock, so WaitIdle cannot pair a new state with
    // an old message id or end time.
    auto setState = [&](EScriptState state, unsigned waitId = 0, uint32_t delayEnd = 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = state;
        m_waitId = waitId;
        m_delayEnd = delayEnd;
        m_changed.notify_all();
    };

    bool ok = true;
    for (size_t index = 0; index < script.size(); ++index) {
        const RealmStep& step = script[index];
        if (!ok || session.failed)
            break;
        // Gathering goes on only while the next step also sends. In SEND, SEND, WAIT the first
        // send is held and the second releases both, so the client has everything before the
        // script waits for its reply.
        const bool runGoesOn = index + 1 < script.size() &&
                               (script[index + 1].kind == RealmStep::SEND ||
                                script[index + 1].kind == RealmStep::RAW);
        switch (step.kind) {
            case RealmStep::SEND:
                session.holding = true;
                MsgConnSend(conn, unsigned(step.bytes.size()), step.bytes.data());
                // A creation connection has no character in the world yet.
                if (!session.ticket)
                    for (const RealmStep& levelStep : session.level.OnSent(step.bytes))
                        MsgConnSend(conn, unsigned(levelStep.bytes.size()), levelStep.bytes.data());
                // Flushed before the release, so that bytes still in the connection reach the
                // gathered run first.
                MsgConnFlush(conn);
                if (!runGoesOn)
                    ReleaseHeld(&session);
                // The walk sees each sent record, so that a later WALK step can find the agent the
                // script created.
                session.walk.OnCreate(step.bytes);
                // The id, key and map take 12 bytes. Listing a key again replaces its map.
                if (step.bytes.size() >= 12) {
                    uint32_t sent, key, map;
                    std::memcpy(&sent, step.bytes.data(), 4);
                    std::memcpy(&key, step.bytes.data() + 4, 4);
                    std::memcpy(&map, step.bytes.data() + 8, 4);
                    if (sent == REALM_MSG_OBSERVABLE_GAME)
                        session.observable[key] = map;
                }
                break;
            case RealmStep::RAW:
                session.holding = true;
                MsgConnSendRaw(conn, unsigned(step.bytes.size()), step.bytes.data());
                MsgConnFlush(conn);
                if (!runGoesOn)
                    ReleaseHeld(&session);
                break;
            case RealmStep::WAIT:
                // Published before receiving, so that WaitIdle can tell a script waiting for the
                // client from a busy one.
                setState(SCRIPT_WAIT, step.id);
                ok = receive(step.id);
                setState(SCRIPT_RUNNING);
                break;
            case RealmStep::CLOSE:
                // Ends the loop at the next step and skips the final receive, so the connection is
                // closed without waiting for the peer.
                ok = false;
                break;
            case RealmStep::DELAY:
                // With the stepped clock a delay ends only when AdvanceClock has moved far enough;
                // otherwise it runs in real time.
                if (m_options.steppedClock) {
                    uint32_t end;
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        // The lock is released before setState, which takes it again.
                        end = m_clock + step.id;
                    }
                    setState(SCRIPT_DELAY, 0, end);
                    ok = receive(std::nullopt, true, end);
                    setState(SCRIPT_RUNNING);
                } else {
                    // What the client sends meanwhile arrives (the trace
                    // shows it); the lines typed and the steps walked are
                    // answered at once.
                    const auto end =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(step.id);
                    uint8_t buffer[2048];
                    // The state stays SCRIPT_RUNNING during a real delay, so WaitIdle does not
                    // take it for idle.
                    for (;;) {
                        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now());
                        if (m_stop || left.count() <= 0)
                            break;
                        // Waits at most 50 ms at a time, so a stop is noticed during a long delay.
                        if (!RealmWaitReadable(fd, unsigned(std::min<int64_t>(left.count(), 50))))
                            continue;
                        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
                        if (n <= 0 || !MsgConnReceive(conn, buffer, unsigned(n), &session)) {
                            ok = false;
                            break;
                        }
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_bytesReceived += uint64_t(n);
                    }
                }
                break;
            // This step and the chat travel and guild reply steps only set flags. OnClientMessage
            // acts on them for messages received afterwards, so they belong before the wait or
            // delay in which the client speaks.
            case RealmStep::ECHO_CHAT:
                session.echoChat = true;
                break;
            case RealmStep::TRAVEL: {
                // A run of sends before this step has been released, so the hand-off follows it on
                // the wire.
                const std::string handoff = TravelRecord(session.gameType, step.id);
                MsgConnSend(conn, unsigned(handoff.size()), handoff.data());
                MsgConnFlush(conn);
                break;
            }
            case RealmStep::CHAT_TRAVEL:
                session.chatTravel = true;
                break;
            case RealmStep::GUILD_REPLY:
                session.guildAnswer = true;
                session.guildCode = step.id;
                break;
            case RealmStep::WALK:
                // The agent must have been created by an earlier SEND. Otherwise the error is
                // reported and the script goes on.
                if (!session.walk.SetWalker(step.id, session.NowMs()))
                    fprintf(stderr, "realm: walk %u: the script created no such agent\n",
                            step.id);
                break;
            case RealmStep::ANSWER:
                session.walk.AddAnswer(step.id, step.bytes);
                break;
            case RealmStep::LOGIN_NOTICES:
                if (m_options.onLoginNotices)
                    m_options.onLoginNotices();
                else
                    fprintf(stderr, "realm: login-notices: no log-in server holds notices\n");
                break;
        }
    }
    // Also turns gathering off when the loop was left in the middle of a run.
    ReleaseHeld(&session);
    setState(SCRIPT_DONE);
    // A finished script keeps the connection open and answers the client until it leaves or the
    // server stops. The result is ignored, since this receive has no goal to reach.
    if (ok && !session.failed)
        receive(std::nullopt);
    MsgConnDestroy(conn, 0, 0);
    return ok;
}

// Builds a hand-off to this server's own address and port, so a client that follows it connects
// here again, where the map in its connect data can select another script.
std::string CRealmGameServer::TravelRecord(uint32_t gameType, uint32_t mapId) const
{
    ExeAddr address;
    ExeAddrSet(&address, m_options.ip, Port());
    return RealmStepMissionHandoff(address, gameType, -3, mapId, 0, 0).bytes;
}

void CRealmGameServer::OnMessage(unsigned session, unsigned id, const void* record, unsigned bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The record is copied, because the log outlives the message. Entries are appended, so
    // positions held in cursors stay valid.
    m_messages.push_back({session, id, std::string(static_cast<const char*>(record), bytes)});
    m_changed.notify_all();
}

// The caller must hold m_mutex. A match moves the cursor just past it, so with a cursor of 3 and a
// match at 5 the next search starts at 6; without a match the cursor stays.
bool CRealmGameServer::FindMessage(unsigned session, unsigned id, size_t* cursor) const
{
    for (size_t i = *cursor; i < m_messages.size(); ++i)
        if (m_messages[i].session == session && m_messages[i].id == id) {
            *cursor = i + 1;
            return true;
        }
    return false;
}

void CRealmGameServer::CountSent(unsigned bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytesSent += bytes;
}

uint64_t CRealmGameServer::BytesSent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytesSent;
}

uint64_t CRealmGameServer::BytesReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytesReceived;
}

void CRealmGameServer::AdvanceClock(uint32_t ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock += ms;
    // Wakes WaitIdle to judge a pending delay again; the session itself notices the new time by
    // polling.
    m_changed.notify_all();
}

// Waits until the script cannot go on without the client or the clock, and gives false if that
// does not happen within ms.
bool CRealmGameServer::WaitIdle(unsigned ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        switch (m_state) {
            case SCRIPT_DONE:
                return true;
            case SCRIPT_DELAY:
                // A delay whose end has been reached is not idle: the session is about to take its
                // next step.
                return int32_t(m_clock - m_delayEnd) < 0;
            case SCRIPT_WAIT: {
                // Searches with a copy of the cursor, so that looking does not use up the message
                // the session waits for. If the message is already logged, the script is about to
                // continue and is not idle.
                size_t cursor = m_cursor;
                return !FindMessage(m_session, m_waitId, &cursor);
            }
            default:
                return false;
        }
    });
}

std::vector<CRealmGameServer::Message> CRealmGameServer::Messages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<std::string> CRealmGameServer::Notes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notes;
}

void CRealmGameServer::Note(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Does not wake the waiting methods; notes are read through Notes.
    m_notes.push_back(line);
}

std::string CRealmGameServer::ConnectData()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectData;
}

unsigned CRealmGameServer::Handshakes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handshakes;
}

// Counts over the whole log and all sessions, not from the time of the call: to wait for a second
// message with the same id, ask for a count of 2.
bool CRealmGameServer::WaitFor(unsigned id, unsigned count, unsigned ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        unsigned n = 0;
        for (const Message& m : m_messages)
            n += m.id == id;
        return n >= count;
    });
}
