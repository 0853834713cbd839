// The test realm's game server: accepts game connections on a loopback
// address, reads the 64-byte connect data, runs the server's side of the
// handshake and then a script of steps over the game channel's messages
// (the base messages, the agents' and the character messages), with
// scripted faults. It runs in-process on its own threads (tests) or inside
// the gamesrv tool.
#pragma once

#include "tools/realm/realmnet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RealmStep
{
    enum EKind
    {
        SEND,          // a message record (id word first) of the game channel
        RAW,           // plain bytes written into the enciphered stream as they are
        WAIT,          // until the client sent message `id`
        CLOSE,         // closes the connection
        DELAY,         // waits `id` milliseconds
        ECHO_CHAT,     // from now on every chat line comes back (realmchat.h)
        TRAVEL,        // hands the client on to this server for map `id` (0x1a4)
        CHAT_TRAVEL,   // from now on a chat line "travel N" hands the client on to map N
        WALK,          // from now on the client's walking moves agent `id` (realmwalk.h)
        ANSWER,        // the record `bytes` answers an interaction with agent `id`
        GUILD_REPLY,   // from now on guild requests are answered with code `id` (realmguild.h)
        LOGIN_NOTICES, // the log-in server pushes its held notices (onLoginNotices)
    };
    EKind kind;
    std::string bytes;
    unsigned id = 0;
};

class CRealmCreations;

struct RealmGameOptions
{
    uint32_t ip = 0x7F000001; // host order
    unsigned port = 0;        // 0: a free port
    unsigned connectBytes = 64;
    uint32_t refuseCode = 0;  // non-zero: answer the handshake with this error
    bool splitWrites = false; // every byte of the stream in its own write
    // Delays count the milliseconds given to AdvanceClock instead of real
    // time, and the connection's messages are received meanwhile: a replay
    // steps the server frame by frame.
    bool steppedClock = false;
    std::vector<RealmStep> script;
    // A connection for a map named here (the map id of its connect data)
    // plays that map's script instead of `script`.
    std::map<uint32_t, std::vector<RealmStep>> mapScripts;
    // Character creation (realmcreate.h): a connection whose connect data
    // carries one of its tickets plays its scenario instead of `script`.
    CRealmCreations* creations = nullptr;
    // Called by a script's `login-notices` step: the launcher pushes the log-in
    // server's held notices (a friend who logs in while the player plays).
    std::function<void()> onLoginNotices;
};

// The owner key of the realm's game channel (the client's tables the other
// way round), registered on first use. Scripts read their messages against
// its definitions (realmscript.h).
const void* RealmGameChannelOwner();

// Step helpers for the base messages.
RealmStep RealmStepPing();
RealmStep RealmStepLatency(uint32_t ms);
RealmStep RealmStepReason(uint32_t reason);
RealmStep RealmStepTransResult(uint32_t transCode, uint32_t result);
RealmStep RealmStepText(uint32_t value1, uint32_t value2, const std::u16string& text1,
                        const std::u16string& text2);
RealmStep RealmStepWait(unsigned id);
RealmStep RealmStepRaw(const std::string& plain);
RealmStep RealmStepClose();
RealmStep RealmStepDelay(unsigned ms);
RealmStep RealmStepTravel(uint32_t mapId);
RealmStep RealmStepChatTravel();
RealmStep RealmStepWalk(uint32_t agent);
RealmStep RealmStepAnswer(uint32_t agent, const std::string& record);

// Where the connect data (GC_GAME_CONNECT_BYTES) names the game type and the
// map the client connects for.
const unsigned REALM_GAME_CONNECT_GAME_TYPE_OFFSET = 12;
const unsigned REALM_GAME_CONNECT_MAP_OFFSET = 16;

// The demo scenario of a game connection: a ping (answered by the client's
// frame rate), a latency sample, a server text and then a latency sample
// every 250 ms for two seconds; the server then waits for the client to
// leave.
std::vector<RealmStep> RealmGameDemoScript();

class CRealmGameServer : public CRealmServer
{
  public:
    struct Message
    {
        unsigned session;
        unsigned id;
        std::string record;
    };

    explicit CRealmGameServer(const RealmGameOptions& options);
    ~CRealmGameServer();
    bool Start();
    void Stop();

    std::vector<Message> Messages();
    // What the server noticed of the play, a line each ("the character
    // stopped ..."), for the realm's log.
    std::vector<std::string> Notes();
    std::string ConnectData();
    unsigned Handshakes(); // handshakes completed
    bool WaitFor(unsigned id, unsigned count, unsigned ms);

    // The stepped clock (options.steppedClock), for one connection at a time.
    void AdvanceClock(uint32_t ms);
    // Waits until the script can go no further without the client or the
    // clock: it waits for a client message that has not come, delays past
    // the clock, or has ended (all it sent is then counted). False after ms.
    bool WaitIdle(unsigned ms);
    // Bytes written to the connections so far.
    uint64_t BytesSent();
    // Bytes read from the connections and handled so far (the handshake's
    // included): every message in them is in Messages().
    uint64_t BytesReceived();

    // Used by the session threads.
    void OnMessage(unsigned session, unsigned id, const void* record, unsigned bytes);
    void CountSent(unsigned bytes);
    void Note(const std::string& line);
    // The hand-off (0x1a4) that sends the client to this server again for a
    // map, with the game type it connected with; the territory stays, and
    // the new map is not one to reconnect to.
    std::string TravelRecord(uint32_t gameType, uint32_t mapId) const;

  private:
    enum EScriptState
    {
        SCRIPT_NONE, // no connection has played its script yet
        SCRIPT_RUNNING,
        SCRIPT_WAIT,
        SCRIPT_DELAY,
        SCRIPT_DONE,
    };
    // The first message `id` of the session at or after *cursor, which then
    // moves past it. Called with m_mutex held.
    bool FindMessage(unsigned session, unsigned id, size_t* cursor) const;

    void ServeSession(int fd, unsigned number) override;
    bool RunSession(int fd, unsigned number);

    RealmGameOptions m_options;
    std::vector<Message> m_messages;
    std::vector<std::string> m_notes;
    std::string m_connectData;
    unsigned m_handshakes = 0;
    // The script of the latest connection, guarded by m_mutex.
    EScriptState m_state = SCRIPT_NONE;
    unsigned m_session = 0;
    size_t m_cursor = 0;
    unsigned m_waitId = 0;
    uint32_t m_clock = 0;
    uint32_t m_delayEnd = 0;
    uint64_t m_bytesSent = 0;
    uint64_t m_bytesReceived = 0;
};
