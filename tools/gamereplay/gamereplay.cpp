// gamereplay: plays a game-server script of agent messages against a map
// and prints what the client's agent worlds make of it, frame by frame.
//
//   gamereplay --script FILE (--archive ARCHIVE --map FILEID | --rect X0 Y0 X1 Y1)
//              [--frames N] [--frame-ms MS] [--agent ID]...
//              [--move FRAME AGENT X Y]... [--char [--do "FRAME COMMAND ARGS"]...]
//
// The realm's game server runs in-process on a free loopback port and the
// client connects to it through the message layer like the game does: the
// agent messages reach their handlers from the socket, and the client's
// messages 10 and 11 reach the server. Server and client go in lock step:
// before each frame the server plays its script as far as it can (up to a
// client message it waits for, or a delay past the server's clock, which
// advances by a frame each frame), the client reads all it sent, then the
// predicted world advances by the frame.
//
// Each frame prints "frame N", then the notifications as they came
// ("  notify CODE agent A other B param P"), the messages the client sent
// ("  sent 10"), the clocks ("  time sync=T predicted=T") and each live agent
// (or each --agent) as "  agent A X Y plane P facing DX DY". The map is a map file of an archive
// (written by the mapfile tool, loaded through MapCreate); --rect plays on
// an open world rectangle without a map. --move gives the player's command
// for an agent at the start of a frame (full speed, facing the travel,
// cookie the frame number), printed as "  move A X Y": the agent becomes
// client-controlled, and the server's movements of it are matched against
// the recorded prediction.
//
// --char plays the character client with its message tables: agents of
// definition 1 become character objects (the agent view's recorded calls
// print as "  av CALL ARGS"), its and the mission client's UI broadcasts as
// "  ui ID WORD" (the first word of the record, or -), the item client's as
// "  ui ID WORD..." (every word), the arguments the stubs that unpack their
// message hand their handler as "  stub ID WORD...", every message the
// client sent as "  sent ID",
// and its state, when it changed, as "  char controlled=A local=P players=N
// classes=N stats=S0,...,S14". --do gives a command at the start of a frame:
// walk-goal X Y, walk-dir DX DY SPEED FORWARD SIDE, rotate R, stop,
// position, aim DX DY, auto-facing 0|1, skill-use HOTKEY TARGET,
// can-target TYPE AGENT, prefs BYTES, pref-flag N (prints the preference
// flag), map KIND, player ID, and request NAME
// ARGS (action0..action5 AGENT FLAG, agent AGENT, agent-value AGENT V,
// dialog V, skill-place K, hero-flag AGENT X Y, hero-add H, hero-kick H,
// ai-mode AGENT M, effect V, item-split ITEM V, controlled, target KIND
// AGENT, position-key, vote NAME V, guild-b9 COOKIE, guild-invite NAME KIND
// COOKIE, trade-add ITEM N, trade-submit GOLD, trade-accept); results print
// as "  result NAME = R". The guild and trade clients' UI broadcasts print
// like the item client's.
// --composites (with --char and --rect) also builds the player characters'
// composites over the generated composite content and prints their worn
// item parts and slots when they change ("  composite AGENT worn ID...
// slots ID/DYE...").
// Exit code 2: bad arguments or a bad script; 1: the connection or the
// script failed.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/agent/agent.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/model/model.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avrecord.h"
#include "game/char/charcli.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "game/download/dnapi.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcsrv.h"
#include "game/pref/pref.h"
#include "game/trade/tradecli.h"
#include "net/msg/msgconn.h"
#include "tools/gamereplay/replaycomposite.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmnet.h"
#include "tools/realm/realmscript.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const unsigned REPLAY_WAIT_MS = 20000;

struct CReplayClient
{
    int fd = -1;
    uint64_t sent = 0;     // bytes written by the message layer
    uint64_t received = 0; // bytes read from the server
    bool handshake = false;
    bool failed = false;
};

std::set<uint32_t> s_replayLive;
bool s_replayQuiet; // the clean-up's notifications are not printed

const char* ReplayCodeName(uint32_t code)
{
    static const char* const NAMES[] = {"create",         "destroy",       "server-event",
                                        "team-token",     "move-stopped",  "move-arrived",
                                        "rotate-stopped", "rotate-arrived"};
    return code < sizeof(NAMES) / sizeof(NAMES[0]) ? NAMES[code] : "unknown";
}

void ReplayNotify(const AgentNotify* notify)
{
    if (!s_replayQuiet)
        std::printf("  notify %s agent %u other %u param %u\n", ReplayCodeName(notify->code),
                    notify->targetAgent, notify->otherAgent, notify->param);
    if (notify->code == NOTIFY_DESTROY)
        s_replayLive.erase(notify->targetAgent);
}

void ReplayFactory(uint32_t agentId, uint32_t, uint32_t, AgentFactoryResult* result)
{
    s_replayLive.insert(agentId);
    result->notifyFunc = ReplayNotify;
    result->owner = nullptr;
}

void ReplaySend(void* param, const void* data, unsigned bytes)
{
    CReplayClient* client = static_cast<CReplayClient*>(param);
    if (client->failed)
        return;
    client->failed = !RealmSendAll(client->fd, data, bytes);
    client->sent += bytes;
}

int ReplayHandshake(void* param, unsigned code)
{
    CReplayClient* client = static_cast<CReplayClient*>(param);
    client->handshake = code == 0;
    return code == 0;
}

// Reads from the server until `until` bytes came in all, never more: what
// the server sends later belongs to a later frame.
bool ReplayReceive(CReplayClient* client, MsgConn* conn, uint64_t until)
{
    uint8_t buffer[4096];
    while (client->received < until) {
        const uint64_t want = until - client->received;
        const ssize_t n =
            recv(client->fd, buffer, want < sizeof(buffer) ? size_t(want) : sizeof(buffer), 0);
        if (n <= 0)
            return false;
        client->received += uint64_t(n);
        if (!MsgConnReceive(conn, buffer, unsigned(n), client))
            return false;
    }
    return true;
}

int ReplayUsage()
{
    std::fprintf(stderr, "usage: gamereplay --script FILE (--archive A --map FILEID | --rect X0 Y0 "
                         "X1 Y1) [--frames N] [--frame-ms MS] [--agent ID]...\n");
    return 2;
}

void ReplayLogToStderr(int, const char16_t* text)
{
    char line[1024];
    StrToUtf8(line, text, sizeof(line));
    std::fprintf(stderr, "%s\n", line);
}

void ReplayUiObserver(uint32_t msgId, const void* data, unsigned bytes)
{
    if (bytes >= 4 && data) {
        uint32_t word;
        std::memcpy(&word, data, 4);
        std::printf("  ui 0x%08x %u\n", msgId, word);
    } else {
        std::printf("  ui 0x%08x -\n", msgId);
    }
}

void ReplayItemUiObserver(uint32_t msgId, const uint32_t* values, unsigned count)
{
    std::printf("  ui 0x%08x", msgId);
    for (unsigned i = 0; i < count; ++i)
        std::printf(" %u", values[i]);
    std::printf(count ? "\n" : " -\n");
}

void ReplayStubObserver(uint32_t msgId, const uint32_t* args, unsigned count)
{
    std::printf("  stub 0x%x", msgId);
    for (unsigned i = 0; i < count; ++i)
        std::printf(" %u", args[i]);
    std::printf("\n");
}

// Prints the agent view's calls since the last frame and follows the
// character views they make and remove.
void ReplayPrintRecorded(size_t* seen, bool composites)
{
    const std::vector<std::string>& calls = AvRecordGet();
    for (; *seen < calls.size(); ++*seen) {
        const std::string& call = calls[*seen];
        std::printf("  av %s\n", call.c_str());
        if (composites)
            ReplayCompositeFollow(call);
        std::istringstream words(call);
        std::string name;
        uint32_t agent = 0;
        words >> name >> agent;
        if (name == "AvCreateChar" || name == "AvCreatePlayerChar")
            s_replayLive.insert(agent);
        else if (name == "AvRemoveChar")
            s_replayLive.erase(agent);
    }
}

std::string ReplayCharState()
{
    std::string line = "  char controlled=" + std::to_string(CharCliAgentGetControlled()) +
                       " local=" + std::to_string(CharCliGetLocalPlayerId()) +
                       " players=" + std::to_string(CharCliPlayerGetCount()) +
                       " classes=" + std::to_string(CharCliMonsterClassGetCount()) + " stats=";
    for (unsigned i = 0; i < CHAR_STATS; ++i)
        line += (i ? "," : "") + std::to_string(int32_t(CharCliGetStat(i)));
    return line;
}

float ReplayFloat(std::istringstream& in)
{
    std::string word;
    in >> word;
    return std::strtof(word.c_str(), nullptr);
}

uint32_t ReplayUint(std::istringstream& in)
{
    std::string word;
    in >> word;
    return uint32_t(std::strtoul(word.c_str(), nullptr, 0));
}

int ReplayRequest(const std::string& name, std::istringstream& in, bool* known)
{
    *known = true;
    if (name.rfind("action", 0) == 0 && name.size() == 7) {
        const uint32_t agent = ReplayUint(in), flag = ReplayUint(in);
        return CharCliWorldAction(unsigned(name[6] - '0'), agent, flag);
    }
    if (name == "agent")
        return CharCliAgentRequest(ReplayUint(in));
    if (name == "agent-value") {
        const uint32_t agent = ReplayUint(in);
        return CharCliAgentValueRequest(agent, ReplayUint(in));
    }
    if (name == "dialog")
        return CharCliDialogAnswer(ReplayUint(in));
    if (name == "skill-place")
        return CharCliSkillPlace(ReplayUint(in));
    if (name == "hero-flag") {
        const uint32_t agent = ReplayUint(in);
        const float x = ReplayFloat(in), y = ReplayFloat(in);
        return CharCliHeroFlag(agent, {x, y, 0, 0});
    }
    if (name == "hero-add")
        return CharCliHeroAddToParty(ReplayUint(in));
    if (name == "hero-kick")
        return CharCliHeroKickFromParty(ReplayUint(in));
    if (name == "ai-mode") {
        const uint32_t agent = ReplayUint(in);
        return CharCliHeroSetAiMode(agent, ReplayUint(in));
    }
    if (name == "effect")
        return CharCliEffectRequest(ReplayUint(in));
    if (name == "item-split") {
        const uint32_t item = ReplayUint(in);
        return CharCliItemSplit(item, ReplayUint(in));
    }
    if (name == "controlled")
        return CharCliControlledRequest();
    if (name == "target") {
        const uint32_t kind = ReplayUint(in);
        return CharCliSendTarget(kind, ReplayUint(in));
    }
    if (name == "position-key")
        return CharCliSendPositionKey();
    if (name == "guild-b9")
        return GuildCliRequestB9(ReplayUint(in));
    if (name == "guild-invite") {
        std::string who;
        const uint32_t kind = (in >> who, ReplayUint(in));
        const std::u16string wide(who.begin(), who.end());
        return GuildCliInvite(wide.c_str(), kind, ReplayUint(in));
    }
    if (name == "trade-add") {
        const uint32_t item = ReplayUint(in);
        return TradeCliAddItem(item, ReplayUint(in));
    }
    if (name == "trade-submit")
        return TradeCliSubmitOffer(ReplayUint(in));
    if (name == "trade-accept")
        return TradeCliAccept();
    if (name == "vote") {
        std::string who;
        in >> who;
        const std::u16string wide(who.begin(), who.end());
        return CharCliSendVote(wide.c_str(), ReplayUint(in));
    }
    *known = false;
    return 0;
}

// One --do command of the character client; false when it is unknown.
bool ReplayCharCommand(const std::string& text)
{
    std::istringstream in(text);
    std::string command;
    in >> command;
    if (command == "walk-goal") {
        const float x = ReplayFloat(in), y = ReplayFloat(in);
        const uint32_t controlled = CharCliAgentGetControlled();
        const uint32_t plane = controlled ? AgentGetPoint(controlled).plane : 0;
        CharCliWalkToGoal({x, y, plane, 0});
    } else if (command == "walk-dir") {
        const float direction[2] = {ReplayFloat(in), ReplayFloat(in)};
        const float speed = ReplayFloat(in), forward = ReplayFloat(in), side = ReplayFloat(in);
        CharCliWalkDirection(direction, speed, forward, side, true);
    } else if (command == "rotate") {
        CharCliRotate(ReplayFloat(in));
    } else if (command == "stop") {
        CharCliStop();
    } else if (command == "position") {
        CharCliSendPosition();
    } else if (command == "aim") {
        const float direction[2] = {ReplayFloat(in), ReplayFloat(in)};
        std::printf("  result aim = %d\n", CharCliSetControlledAim(direction));
    } else if (command == "auto-facing") {
        CharCliSetControlledAutoFacing(ReplayUint(in) != 0);
    } else if (command == "skill-use") {
        const uint32_t hotKey = ReplayUint(in), target = ReplayUint(in);
        std::printf("  result skill-use = %d\n",
                    CharCliSkillUse(CharCliAgentGetControlled(), hotKey, target, 0));
    } else if (command == "can-target") {
        const uint32_t type = ReplayUint(in), agent = ReplayUint(in);
        std::printf("  result can-target %u %u = %d\n", type, agent,
                    CharCliSkillCanTarget(type, agent));
    } else if (command == "prefs") {
        std::vector<uint8_t> bytes(ReplayUint(in));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i);
        CharCliUploadPrefs(unsigned(bytes.size()), bytes.data());
    } else if (command == "pref-flag") {
        const unsigned pref = ReplayUint(in);
        std::printf("  result pref-flag %u = %d\n", pref, PrefGetFlag(pref));
    } else if (command == "map") {
        MissionCliGetContext()->map = ReplayUint(in);
    } else if (command == "player") {
        MissionCliGetContext()->playerId = ReplayUint(in);
    } else if (command == "request") {
        std::string name;
        in >> name;
        bool known = false;
        const int result = ReplayRequest(name, in, &known);
        if (!known)
            return false;
        std::printf("  result %s = %d\n", name.c_str(), result);
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scriptPath, archivePath;
    long mapId = -1;
    float rect[4] = {};
    bool haveRect = false;
    unsigned frames = 100, frameMs = 33;
    std::vector<uint32_t> agents;
    struct CReplayMove
    {
        unsigned frame;
        uint32_t agent;
        float x, y;
    };
    std::vector<CReplayMove> moves;
    bool playChar = false;
    bool composites = false;
    std::vector<std::pair<unsigned, std::string>> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--script" && more) {
            scriptPath = argv[++i];
        } else if (arg == "--archive" && more) {
            archivePath = argv[++i];
        } else if (arg == "--map" && more) {
            mapId = std::strtol(argv[++i], nullptr, 0);
        } else if (arg == "--rect" && i + 4 < argc) {
            for (float& v : rect)
                v = std::strtof(argv[++i], nullptr);
            haveRect = true;
        } else if (arg == "--frames" && more) {
            frames = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--frame-ms" && more) {
            frameMs = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--move" && i + 4 < argc) {
            CReplayMove move;
            move.frame = unsigned(std::strtoul(argv[++i], nullptr, 10));
            move.agent = uint32_t(std::strtoul(argv[++i], nullptr, 10));
            move.x = std::strtof(argv[++i], nullptr);
            move.y = std::strtof(argv[++i], nullptr);
            moves.push_back(move);
        } else if (arg == "--char") {
            playChar = true;
        } else if (arg == "--composites") {
            composites = true;
        } else if (arg == "--do" && more) {
            char* rest = nullptr;
            const unsigned frame = unsigned(std::strtoul(argv[++i], &rest, 10));
            commands.emplace_back(frame, rest ? rest : "");
        } else if (arg == "--agent" && more) {
            agents.push_back(uint32_t(std::strtoul(argv[++i], nullptr, 10)));
        } else {
            return ReplayUsage();
        }
    }
    if (scriptPath.empty() || haveRect == (mapId >= 0) || (mapId >= 0 && archivePath.empty()) ||
        !frameMs || (!commands.empty() && !playChar) || (composites && (!playChar || !haveRect)))
        return ReplayUsage();

    LogAddSink(ReplayLogToStderr);
    RealmGameOptions options;
    options.steppedClock = true;
    std::string error;
    if (!RealmScriptLoad(scriptPath, &options.script, &error)) {
        std::fprintf(stderr, "gamereplay: %s\n", error.c_str());
        return 2;
    }

    // The default archive is set from the default property context.
    HArchive archive = nullptr;
    if (mapId >= 0) {
        unsigned code = 0;
        archive = FileOpenArchive(std::filesystem::path(archivePath).u16string().c_str(),
                                  FILE_OPEN_READ, &code, nullptr);
        if (!archive) {
            std::fprintf(stderr, "gamereplay: cannot open %s (error %u)\n", archivePath.c_str(),
                         code);
            return 2;
        }
        FileSetDefaultArchive(archive);
    }
    // The client: its game channel, a property context of its own and the map.
    GcGameChannelRegister();
    // The character client plays in the default context, where the modules
    // it uses (coded texts among them) make their state on first use.
    PropContext* context = nullptr;
    if (!playChar) {
        context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_SLOTS);
        PropContextSet(context);
    }
    for (unsigned def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
        AgentRegisterDef(def, ReplayFactory);
    if (playChar) {
        // The character client takes definition 1 and sends on this
        // connection; the preference store takes the server's records.
        CharCliInit();
        CharCliSetUiObserver(ReplayUiObserver);
        MissionCliSetUiObserver(ReplayUiObserver);
        ItemCliSetUiObserver(ReplayItemUiObserver);
        GuildCliSetUiObserver(ReplayItemUiObserver);
        TradeCliSetUiObserver(ReplayItemUiObserver);
        CharCliSetStubObserver(ReplayStubObserver);
        CharMsgSetConnectionProc(AgentGetConnection);
        GuildCliSetConnectionProc(AgentGetConnection);
        TradeCliSetConnectionProc(AgentGetConnection);
        // No file servers here: the files items want are not fetched.
        DownloadEnable(false);
        PrefLoad();
    }
    if (composites && !ReplayCompositeStart()) {
        std::fprintf(stderr, "gamereplay: cannot make the composite content\n");
        return 1;
    }
    if (archive) {
        ModelSetTextureDetail(0);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(uint32_t(mapId), name);
        if (!MapCreate(name, 0, nullptr, nullptr)) {
            std::fprintf(stderr, "gamereplay: map %ld cannot be loaded\n", mapId);
            return 2;
        }
        MapGetRect(rect);
    }
    AgentSetWorldRect(rect[0], rect[1], rect[2], rect[3]);

    CRealmGameServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "gamereplay: the game server cannot listen\n");
        return 1;
    }
    CReplayClient client;
    client.fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server.Port()));
    address.sin_addr.s_addr = htonl(0x7F000001);
    const int one = 1;
    setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    const std::string connectData(64, '\0');
    MsgConn* conn = nullptr;
    bool ok = connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (ok) {
        ReplaySend(&client, connectData.data(), unsigned(connectData.size()));
        client.sent = 0;
        unsigned paramBytes = 0;
        const uint8_t* params = MsgDhGetParams(&paramBytes);
        const uint8_t key[20] = {};
        conn = MsgConnCreateProc(ReplaySend, &client, MSG_CHANNEL_GAME, ReplayHandshake, paramBytes,
                                 params, sizeof(key), key);
        // The server's key record comes before the stream the server counts.
        ok = conn && ReplayReceive(&client, conn, MSG_HANDSHAKE_SERVER_KEY_BYTES) &&
             client.handshake;
    }
    if (!ok) {
        std::fprintf(stderr, "gamereplay: no connection to the game server\n");
        return 1;
    }
    AgentSetConnection(conn);
    const uint64_t handshakeBytes = MSG_HANDSHAKE_SERVER_KEY_BYTES;
    // The client's bytes the server counts come after its handshake record.
    const uint64_t clientHandshakeBytes = client.sent;
    size_t serverSeen = 0;
    size_t avSeen = 0;
    std::string lastState;

    for (unsigned frame = 1; ok && frame <= frames; ++frame) {
        std::printf("frame %u\n", frame);
        ok = server.WaitIdle(REPLAY_WAIT_MS) &&
             ReplayReceive(&client, conn, handshakeBytes + server.BytesSent());
        if (!ok)
            break;
        for (const CReplayMove& move : moves) {
            if (move.frame != frame)
                continue;
            std::printf("  move %u %.1f %.1f\n", move.agent, double(move.x), double(move.y));
            float dims[4];
            AgentGetWorldDims(dims);
            if (!AgentIsValid(move.agent) || !(move.x >= dims[0] && move.x <= dims[2] &&
                                               move.y >= dims[1] && move.y <= dims[3])) {
                std::printf("  move refused\n");
                continue;
            }
            AgentPoint target = AgentGetPoint(move.agent);
            target.x = move.x;
            target.y = move.y;
            AgentMoveTo(move.agent, target, AGENT_MAX_MOVE_SPEED, 1, frame);
        }
        if (playChar) {
            ReplayPrintRecorded(&avSeen, composites);
            for (const auto& [at, command] : commands) {
                if (at != frame)
                    continue;
                std::printf("  do%s\n", command.c_str());
                if (!ReplayCharCommand(command)) {
                    std::fprintf(stderr, "gamereplay: unknown command%s\n", command.c_str());
                    ok = false;
                }
            }
            AvUpdate(float(frameMs) / 1000.0f);
            ReplayPrintRecorded(&avSeen, composites);
            if (composites)
                ReplayCompositePrint();
        } else {
            AgentAdvanceTime(frameMs);
        }
        MsgConnFlush(conn);
        // Every message the client sent this frame has reached the server.
        for (unsigned tries = 0; ok && server.BytesReceived() < client.sent - clientHandshakeBytes;
             ++tries) {
            if (tries > REPLAY_WAIT_MS) {
                ok = false;
                break;
            }
            usleep(1000);
        }
        const std::vector<CRealmGameServer::Message> got = server.Messages();
        for (; serverSeen < got.size(); ++serverSeen)
            std::printf("  sent %u\n", got[serverSeen].id);
        if (playChar) {
            const std::string state = ReplayCharState();
            if (state != lastState)
                std::printf("%s\n", state.c_str());
            lastState = state;
        }
        server.AdvanceClock(frameMs);
        std::printf("  time sync=%u predicted=%u\n", AgentGetTime(), AgentGetPredictedTime());
        std::vector<uint32_t> shown = agents;
        if (shown.empty())
            shown.assign(s_replayLive.begin(), s_replayLive.end());
        for (uint32_t id : shown) {
            if (!AgentIsValid(id)) {
                std::printf("  agent %u none\n", id);
                continue;
            }
            const AgentPoint p = AgentGetPoint(id);
            float dx, dy;
            AgentGetFacing(id, &dx, &dy);
            std::printf("  agent %u %.1f %.1f plane %u facing %.3f %.3f\n", id, double(p.x),
                        double(p.y), p.plane, double(dx), double(dy));
        }
    }
    std::fflush(stdout);
    if (!ok)
        std::fprintf(stderr, "gamereplay: the game server's connection failed\n");

    AgentSetConnection(nullptr);
    s_replayQuiet = true;
    AgentClearAll(true);
    if (playChar) {
        CharMsgSetConnectionProc(nullptr);
        CharCliSetUiObserver(nullptr);
        MissionCliSetUiObserver(nullptr);
        ItemCliSetUiObserver(nullptr);
        GuildCliSetUiObserver(nullptr);
        TradeCliSetUiObserver(nullptr);
        GuildCliSetConnectionProc(nullptr);
        TradeCliSetConnectionProc(nullptr);
        CharCliSetStubObserver(nullptr);
    }
    MsgConnDestroy(conn, 0, 0);
    close(client.fd);
    server.Stop();
    if (composites)
        ReplayCompositeStop();
    if (archive)
        MapDestroy();
    if (context) {
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    if (archive)
        HandleClose(archive);
    return ok ? 0 : 1;
}
