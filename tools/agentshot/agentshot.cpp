// agentshot: plays a game-server script of the test realm over a written
// map and draws the agents' views on it through the map and the graphics
// layer (the Direct3D 9 back end over the OpenGL layer): every character of
// the script stands on the ground as a block model, and the target has its
// selection ring under it.
//
//   agentshot --script FILE [--frames N] [--frame-ms MS] [--size W H]
//             [--out IMAGE] [--trace] [--controlled AGENT] [--target AGENT]
//             [--auto] [--eye X Y Z] [--look X Y Z] [--fight A B]
//             [--shots F1,F2,...] [--shadows LEVEL]
//
// The realm's game server runs in-process on a loopback port and plays the
// script in lock step with the client, as gamereplay does; the character
// client turns its agents into character views of the agent view. The map
// is 6,144 units a side, gentle hills with one walkable path plane over it.
// --controlled makes an agent's view the controlled one once it exists,
// --target makes it the manual target once (the selection takes it again
// when its view goes and comes back on a game map), --auto turns on the automatic
// targeting of hostile characters. --trace prints per frame the views
// ("  view A X Y Z facing FX FY alpha N"), the name-plate messages
// ("  plate ID AGENT"), the targets ("  targets primary=P manual=M auto=A"),
// the messages the client sent ("  sent ID") and per character view its
// animation, sequence, scale, queued work and bar ("  char A anim N seq S
// scale K triggers T effects E actions Q bar B health H status F", B the
// fill the status bar was last built for). --fight A B
// has character A strike B once a second (attack start, impact with the
// damage, stop) as the combat client will. --out writes the last frame
// (.png, .bmp, .ppm or .tga); --shots also writes the frames listed, each
// to the --out name with "-FRAME" before its extension. --shadows sets the
// shadow detail level (0..4, 4 by default; 0 and 1 draw blobs only); every
// character leaves footprints as it moves, and --trace adds the footprint
// chunks ("  footprints chunk X Y vertices V ...") and the shadows' texture
// assignments ("  shadow I at X Y group G texture T fade F pending P ...
// lit L", L the texels of its silhouette texture the model lit).
// Exit code 0 on success, 2 for bad arguments or a bad script, 3 when no
// OpenGL device can be made, 1 when the connection, the map or the image
// fails.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/agent/agent.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapkind.h"
#include "engine/map/mapquery.h"
#include "engine/map/overlay/overlay.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avproj.h"
#include "game/char/charcli.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "game/net/cli/gcsrv.h"
#include "game/pref/pref.h"
#include "net/msg/msgconn.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#include "tools/agentshot/shotfootshadow.h"
#include "tools/mapfile/mapfilelib.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/maptile.h"
#include "tools/modeltool/modelwriter.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmnet.h"
#include "tools/realm/realmscript.h"
#include "tools/shotimage/shotimage.h"

#include <SDL2/SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const uint32_t SHOT_MAP = 0x69100;
const uint32_t SHOT_TILE = 0x69010;
const uint32_t SHOT_CHAR_MODEL = 0x69001;
const uint32_t SHOT_CHAR_TEXTURE = 0x69002;
// The selection rings' textures, by the ids the selection loads them from.
const uint32_t SHOT_RING = 9089;
const uint32_t SHOT_RING_DASHED = 9091;
const unsigned SHOT_WAIT_MS = 20000;
const float SHOT_HALF = 3072.0f;

struct ShotClient
{
    int fd = -1;
    uint64_t sent = 0;
    uint64_t received = 0;
    bool handshake = false;
    bool failed = false;
};

bool s_trace = false;

// The character views' state per frame.
void TraceChars()
{
    for (unsigned i = 0; i < ManagerTableCount(); ++i) {
        AvAgent* agent = ManagerTableAt(i);
        if (!agent || agent->m_type != AV_TYPE_CHAR)
            continue;
        AvChar* view = static_cast<AvChar*>(agent);
        unsigned triggers = 0, effects = 0, actions = 0;
        for (auto* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            ++triggers;
        for (auto* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e))
            ++effects;
        for (auto* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a))
            ++actions;
        const IAgentView::CharStat& health = view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
        std::printf("  char %u anim %d seq 0x%08x scale %.3f triggers %u effects %u actions %u "
                    "bar %.3f health %.3f status 0x%x\n",
                    view->m_agentId, view->m_animation, view->m_seqId, double(view->m_animScale),
                    triggers, effects, actions, double(view->m_statusBar.fill),
                    double(health.Fraction()), view->m_dataVisible.status);
    }
}

// One blow of the scripted fight: the attacker's swing, its impact with the
// damage on the defender, and the end of the attack.
void FightBlow(uint32_t attacker, uint32_t defender)
{
    if (!ManagerFindChar(attacker) || !ManagerFindChar(defender))
        return;
    AvCharAttackStart(attacker, defender, 0);
    AvCharAttackImpact(attacker);
    AvCharChangeHealth(defender, attacker, -0.15f, 0, 0);
    AvCharAttackStop(attacker);
}

// The --out name with "-FRAME" before its extension.
std::string ShotPath(const std::string& out, unsigned frame)
{
    const std::filesystem::path path(out);
    std::filesystem::path named =
        path.parent_path() /
        (path.stem().string() + "-" + std::to_string(frame) + path.extension().string());
    return named.string();
}

int Usage()
{
    std::fprintf(stderr, "usage: agentshot --script FILE [--frames N] [--frame-ms MS] [--size W H] "
                         "[--out IMAGE] [--trace] [--controlled AGENT] [--target AGENT] [--auto] "
                         "[--eye X Y Z] [--look X Y Z] [--fight A B] [--shots F1,F2,...] "
                         "[--shadows LEVEL]\n");
    return 2;
}

void LogToStderr(int severity, const char16_t* text)
{
    std::string line;
    for (const char16_t* p = text; *p; ++p)
        line += *p < 128 ? char(*p) : '?';
    std::fprintf(stderr, "[%d] %s\n", severity, line.c_str());
}

void UiObserver(uint32_t msgId, const void* data, unsigned bytes)
{
    if (!s_trace || msgId < 0x10000019 || msgId > 0x1000001B)
        return;
    uint32_t agent = 0;
    if (bytes >= 4)
        std::memcpy(&agent, data, 4);
    std::printf("  plate 0x%08x %u\n", msgId, agent);
}

std::u16string NameOf(uint32_t id)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(id, name);
    return name;
}

bool Put(HArchive archive, uint32_t id, unsigned stream, const uint8_t* data, size_t bytes)
{
    unsigned error = 0;
    HFile file = FileOpenStream(archive, id, stream, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    FileWrite(file, data, uint32_t(bytes));
    HandleClose(file);
    return true;
}

// A TGA of ARGB pixels into the archive.
bool PutImage(HArchive archive, uint32_t id, GrDims dims, const std::vector<uint32_t>& pixels)
{
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    std::memcpy(bits[0], pixels.data(), pixels.size() * 4);
    TArray<uint8_t> bytes;
    const bool ok =
        GrImageSaveToMemory(&bytes, u"art.tga", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1) &&
        Put(archive, id, 0, bytes.Ptr(), bytes.Count());
    GrImageFree(bits);
    return ok;
}

// A white ring, clear inside and out, that the overlay tints: solid, or in
// eight dashes.
bool PutRing(HArchive archive, uint32_t id, bool dashed)
{
    const GrDims dims{64, 64};
    std::vector<uint32_t> p(size_t(dims.x) * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            const bool gap =
                dashed && int(std::floor((std::atan2(dy, dx) + 3.1415927f) * 8 / 6.2831855f)) % 2;
            p[y * dims.x + x] = d > 22 && d < 31 && !gap ? 0xFFFFFFFFu : 0;
        }
    return PutImage(archive, id, dims, p);
}

// The status bar's art, four rows of 32 texels: the fill (row 0, brighter
// row 1 when highlighted) and the frame over the filled part (row 2, white
// inside) and over the rest (row 3, dark and half clear inside); each frame
// has a black border. The target marker: a white arrow pointing down.
bool PutBarArt(HArchive archive)
{
    const GrDims bar{256, 128};
    std::vector<uint32_t> p(size_t(bar.x) * bar.y, 0);
    for (uint32_t y = 0; y < bar.y; ++y)
        for (uint32_t x = 0; x < bar.x; ++x) {
            const uint32_t row = y / 32, v = y % 32;
            if (x < 2 || x >= 254 || v < 2 || v >= 30)
                continue;
            const bool border = x < 5 || x >= 251 || v < 5 || v >= 27;
            uint32_t c = 0;
            if (row < 2) {
                const uint32_t shade = (row ? 255 : 235) - (v - 2) * 2;
                c = 0xFF000000u | shade << 16 | shade << 8 | shade;
            } else if (border) {
                c = 0xFF000000u;
            } else {
                c = row == 2 ? 0xFFFFFFFFu : 0xA0303030u;
            }
            p[size_t(y) * bar.x + x] = c;
        }
    const GrDims marker{32, 32};
    std::vector<uint32_t> m(size_t(marker.x) * marker.y, 0);
    for (uint32_t y = 4; y < 28; ++y) {
        const uint32_t half = (28 - y) / 2;
        for (uint32_t x = 16 - half; x < 16 + half; ++x)
            m[size_t(y) * marker.x + x] = 0xFFFFFFFFu;
    }
    return PutImage(archive, AVCHAR_BAR_TEXTURE_FILE, bar, p) &&
           PutImage(archive, AVCHAR_MARKER_TEXTURE_FILE, marker, m);
}

// The map (gentle hills, one tile texture, one walkable plane over it all),
// the characters' block model and the ring, status bar and marker textures.
bool WriteContent(HArchive archive)
{
    MapFileTile tile;
    for (unsigned q = 0; q < 4; ++q)
        tile.colors[q] = uint16_t(0x3CE6 ^ (q * 0x0821));
    const MapBytes ground = MapFileTileDds(tile);
    MapFileTile skin;
    for (unsigned q = 0; q < 4; ++q)
        skin.colors[q] = uint16_t(0xC618 ^ (q * 0x1082));
    const MapBytes skinDds = MapFileTileDds(skin);
    // A cube of 48 units standing for a character, its bounding cylinder
    // (the view's radius, and its ring's) wider than the cube.
    MwFile model = MwMakeBlock(24, 160);
    model.m_skeleton.m_cylinders[0][1] = 70;
    // The cube stands on the ground (z points down) rather than half in it,
    // so that its silhouette shadow starts at its foot.
    for (size_t v = 2; v < model.m_geometry.m_geosets[0].m_positions.size(); v += 3)
        model.m_geometry.m_geosets[0].m_positions[v] -= 24;
    model.m_textures = {NameOf(SHOT_CHAR_TEXTURE)};
    const MwBytes mw = MwBuildFile(model);
    if (!Put(archive, SHOT_TILE, 0, ground.data(), ground.size()) ||
        !Put(archive, SHOT_CHAR_TEXTURE, 0, skinDds.data(), skinDds.size()) ||
        !Put(archive, SHOT_CHAR_MODEL, 0, mw.data(), mw.size()) ||
        !PutRing(archive, SHOT_RING, false) || !PutRing(archive, SHOT_RING_DASHED, true) ||
        !PutBarArt(archive))
        return false;

    MapFileTerrain terrain = MapFileTerrainHills(64, 64);
    for (uint32_t y = 0; y < terrain.dimsY; ++y)
        for (uint32_t x = 0; x < terrain.dimsX; ++x) {
            const size_t i = size_t(y) * terrain.dimsX + x;
            terrain.heights[i] =
                std::round(-200.0f * std::sin(float(x) / 9.0f) * std::cos(float(y) / 7.0f));
            terrain.tileIds[i] = 0;
        }
    for (auto& mask : terrain.shadowMasks)
        mask.clear();
    MapFilePathDesc paths;
    paths.rect[0] = paths.rect[1] = -SHOT_HALF;
    paths.rect[2] = paths.rect[3] = SHOT_HALF;
    paths.maps.resize(1);
    paths.maps[0].rects = {{-SHOT_HALF, -SHOT_HALF, SHOT_HALF, SHOT_HALF}};
    paths.starts = {0, 0};
    CMapFile file =
        MapFileSample(MAP_STAGE_BLOAT, 2 * SHOT_HALF, 2 * SHOT_HALF, 3, NameOf(SHOT_MAP));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(terrain));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT,
             MapFileDepsPayload({NameOf(SHOT_TILE)}));
    file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFilePathPayload(paths));
    const MapBytes bytes = file.Serialize();
    return Put(archive, SHOT_MAP, 1, bytes.data(), bytes.size());
}

void ClientSend(void* param, const void* data, unsigned bytes)
{
    auto* client = static_cast<ShotClient*>(param);
    if (client->failed)
        return;
    client->failed = !RealmSendAll(client->fd, data, bytes);
    client->sent += bytes;
}

int ClientHandshake(void* param, unsigned code)
{
    static_cast<ShotClient*>(param)->handshake = code == 0;
    return code == 0;
}

// Reads from the server until `until` bytes came in all, never more.
bool ClientReceive(ShotClient* client, MsgConn* conn, uint64_t until)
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

MsgConn* ClientConnect(ShotClient* client, unsigned port)
{
    client->fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(0x7F000001);
    const int one = 1;
    setsockopt(client->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(client->fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return nullptr;
    const std::string connectData(64, '\0');
    ClientSend(client, connectData.data(), unsigned(connectData.size()));
    client->sent = 0;
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    const uint8_t key[20] = {};
    MsgConn* conn = MsgConnCreateProc(ClientSend, client, MSG_CHANNEL_GAME, ClientHandshake,
                                      paramBytes, params, sizeof(key), key);
    if (!conn || !ClientReceive(client, conn, MSG_HANDSHAKE_SERVER_KEY_BYTES) ||
        !client->handshake) {
        if (conn)
            MsgConnDestroy(conn, 0, 0);
        return nullptr;
    }
    return conn;
}

// Gives every character view that has no model yet the block model.
void DressViews()
{
    const std::u16string name = NameOf(SHOT_CHAR_MODEL);
    for (unsigned i = 0; i < ManagerTableCount(); ++i) {
        AvAgent* view = ManagerTableAt(i);
        if (!view || view->m_model)
            continue;
        HModel model = ModelLoad(name.c_str(), view->m_pos, 0x2, nullptr);
        if (model && ModelIsLoaded(model))
            view->SetModel(model);
        if (model)
            HandleClose(model);
    }
}

void TraceViews()
{
    for (unsigned i = 0; i < ManagerTableCount(); ++i) {
        const AvAgent* view = ManagerTableAt(i);
        if (!view)
            continue;
        std::printf("  view %u %.1f %.1f %.1f facing %.3f %.3f alpha %u", view->m_agentId,
                    double(view->m_pos[0]), double(view->m_pos[1]), double(view->m_pos[2]),
                    double(view->m_dir[0]), double(view->m_dir[1]), unsigned(view->m_alpha));
        if (view->m_selectOverlay) {
            MapOverlayInfo info;
            MapOverlayGetInfo(view->m_selectOverlay, &info);
            std::printf(" ring %.1f%s", double(info.radius), info.model ? " drawn" : "");
        }
        std::printf("\n");
    }
    std::printf("  targets primary=%u manual=%u auto=%u\n", AvGetTarget(), AvGetManualTarget(),
                AvGetAutoTarget());
}

// ---- Missiles and trails ----------------------------------------------------
// With --fight each blow also looses a missile with a trail at the
// defender; --trace adds per frame the missiles ("  proj I X Y Z elapsed E
// of D") and the streaks ("  streak I class C segments N allocated M").

const uint32_t SHOT_MISSILE_MODEL = 0x69003;
const uint32_t SHOT_MISSILE_STREAK = 4; // a plain-coloured trail
const float SHOT_MISSILE_SECONDS = 0.8f;

// A small block with the two streak points along its length, for the
// fight's missiles.
bool PutMissile(HArchive archive)
{
    MwFile model = MwMakeBlock(6, 12);
    model.m_textures = {NameOf(SHOT_CHAR_TEXTURE)};
    const float nose[3] = {10, 0, -6}, tail[3] = {-10, 0, -6};
    MwAddActionPoint(&model.m_skeleton, STREAK_POINT_KEY, nose, 0);
    MwAddActionPoint(&model.m_skeleton, STREAK_POINT_KEY, tail, 0);
    model.m_skeleton.m_geoAnims[0].m_flags |= 2u << 8; // the bone places both points
    const MwBytes mw = MwBuildFile(model);
    return Put(archive, SHOT_MISSILE_MODEL, 0, mw.data(), mw.size());
}

// With each blow the attacker also looses a missile at the defender, which
// trails a streak.
void FightMissile(uint32_t attacker, uint32_t defender)
{
    AvAgent* from = ManagerFindChar(attacker);
    AvAgent* to = ManagerFindChar(defender);
    if (!from || !to)
        return;
    const std::u16string name = NameOf(SHOT_MISSILE_MODEL);
    ModelPreloadUpdate();
    const float start[3] = {from->m_pos[0], from->m_pos[1], from->m_pos[2] - 100};
    const float end[3] = {to->m_pos[0], to->m_pos[1], to->m_pos[2] - 60};
    if (AvProj* missile = AvProjCreate(name.c_str(), start, end, SHOT_MISSILE_SECONDS))
        AvProjSetStreakClass(missile, SHOT_MISSILE_STREAK);
}

// The missiles' points and the streaks' segments of the frame.
void TraceMissiles()
{
    for (unsigned i = 0; i < AvProjCount(); ++i) {
        const AvProj* p = AvProjGet(i);
        float at[3];
        AvProjArcPoint(p->arc, p->start, p->elapsed, at);
        std::printf("  proj %u %.1f %.1f %.1f elapsed %.3f of %.3f\n", i, double(at[0]),
                    double(at[1]), double(at[2]), double(p->elapsed), double(p->duration));
    }
    AvStreakState streak;
    for (unsigned i = 0; AvStreakGetState(i, &streak); ++i)
        std::printf("  streak %u class %u segments %u allocated %u\n", i, streak.streakClass,
                    streak.created, streak.allocated);
}

bool ParseFloats(int argc, char** argv, int* i, float out[3])
{
    if (*i + 3 >= argc)
        return false;
    for (unsigned k = 0; k < 3; ++k)
        out[k] = std::strtof(argv[++*i], nullptr);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scriptPath, outPath;
    unsigned frames = 60, frameMs = 33;
    // --fight: the two fighters (0: no fight) and a blow a second.
    uint32_t fighter[2] = {0, 0};
    std::vector<unsigned> shots;
    uint32_t width = 640, height = 400;
    uint32_t controlled = 0, target = 0;
    bool autoTarget = false, targeted = false;
    float eye[3] = {0, -900, -700}, look[3] = {0, 100, 0};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--script" && more) {
            scriptPath = argv[++i];
        } else if (arg == "--out" && more) {
            outPath = argv[++i];
        } else if (arg == "--frames" && more) {
            frames = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--frame-ms" && more) {
            frameMs = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--size" && i + 2 < argc) {
            width = uint32_t(std::atoi(argv[++i]));
            height = uint32_t(std::atoi(argv[++i]));
            if (width < 16 || height < 16 || width > 4096 || height > 4096)
                return Usage();
        } else if (bool bad = false; ShotShadowsParse(argc, argv, &i, &bad)) {
            if (bad)
                return Usage();
        } else if (arg == "--trace") {
            s_trace = true;
        } else if (arg == "--controlled" && more) {
            controlled = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--target" && more) {
            target = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--auto") {
            autoTarget = true;
        } else if (arg == "--eye") {
            if (!ParseFloats(argc, argv, &i, eye))
                return Usage();
        } else if (arg == "--look") {
            if (!ParseFloats(argc, argv, &i, look))
                return Usage();
        } else if (arg == "--fight" && i + 2 < argc) {
            fighter[0] = uint32_t(std::strtoul(argv[++i], nullptr, 0));
            fighter[1] = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--shots" && more) {
            const char* text = argv[++i];
            while (*text) {
                char* end = nullptr;
                shots.push_back(unsigned(std::strtoul(text, &end, 10)));
                if (end == text)
                    return Usage();
                text = *end == ',' ? end + 1 : end;
            }
        } else {
            return Usage();
        }
    }
    if (scriptPath.empty() || !frameMs || (!shots.empty() && outPath.empty()))
        return Usage();
    const unsigned fightFrames = std::max(1u, 1000 / frameMs);

    LogAddSink(LogToStderr);
    RealmGameOptions options;
    options.steppedClock = true;
    std::string error;
    if (!RealmScriptLoad(scriptPath, &options.script, &error)) {
        std::fprintf(stderr, "agentshot: %s\n", error.c_str());
        return 2;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("agentshot-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    unsigned archiveError = 0;
    HArchive archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &archiveError, nullptr);
    if (!archive) {
        std::fprintf(stderr, "agentshot: no archive (error %u)\n", archiveError);
        return 1;
    }
    FileSetDefaultArchive(archive);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeSetContextTime(1, 0);
    const char* x11 = std::getenv("DISPLAY");
    if (!x11 || !*x11)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    std::string why;
    if (!OsWndInit() || !D3d9GlHeadlessAvailable(&why)) {
        std::fprintf(stderr, "agentshot: no OpenGL 3.3 device: %s\n", why.c_str());
        return 3;
    }
    D3d9GlInstall();
    Dx9Install();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (!device) {
        std::fprintf(stderr, "agentshot: no device\n");
        return 3;
    }
    GrDeviceSetDefault(device);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);

    // The client: the game channel, the character client on the default
    // property context, the map and the agent view over it.
    GcGameChannelRegister();
    CharCliInit();
    CharMsgSetConnectionProc(AgentGetConnection);
    PrefLoad();
    ModelSetTextureDetail(0);
    bool ok = WriteContent(archive) && PutMissile(archive) &&
              ShotFootShadowContent(archive, PutImage) &&
              MapCreate(NameOf(SHOT_MAP).c_str(), 0, nullptr, nullptr);
    if (!ok) {
        std::fprintf(stderr, "agentshot: the map could not be made\n");
        return 1;
    }
    if (MapGetCurrent()->terrain)
        TrnSetBudget(MapGetCurrent()->terrain, 2);
    float rect[4];
    MapGetRect(rect);
    AgentSetWorldRect(rect[0], rect[1], rect[2], rect[3]);
    AvSetUiObserver(UiObserver);
    AvInit();
    ShotShadowsStart(s_trace);
    if (autoTarget)
        AvSelectSetModeA(1);

    CRealmGameServer server(options);
    ShotClient client;
    MsgConn* conn = nullptr;
    if (server.Start())
        conn = ClientConnect(&client, server.Port());
    if (!conn) {
        std::fprintf(stderr, "agentshot: no connection to the game server\n");
        ok = false;
    }
    if (conn)
        AgentSetConnection(conn);
    const uint64_t clientHandshakeBytes = client.sent;
    size_t serverSeen = 0;
    TArray<HGrModel> models{256};
    const uint32_t sky = 0xFF8098C0;
    const float up[3] = {0, 0, -1};
    for (unsigned frame = 1; ok && frame <= frames; ++frame) {
        if (s_trace)
            std::printf("frame %u\n", frame);
        ok = server.WaitIdle(SHOT_WAIT_MS) &&
             ClientReceive(&client, conn, MSG_HANDSHAKE_SERVER_KEY_BYTES + server.BytesSent());
        if (!ok)
            break;
        if (controlled && ManagerFindAgent(controlled) && AvGetControlledAgent() != controlled)
            AvSetControlledAgent(controlled);
        // The target is chosen once; when its view goes and comes back, the
        // selection takes it again.
        if (target && ManagerFindAgent(target) && !targeted) {
            AvSetManualTarget(target);
            targeted = true;
        }
        // The camera of the frame, for the views' fades and the drawing.
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 40000,
                                  float(width) / float(height), GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {look[0], look[1], look[2]},
                          {up[0], up[1], up[2]});
        AvSetCamera({eye[0], eye[1], eye[2]}, {look[0], look[1], look[2]});
        if (fighter[0] && frame % fightFrames == 0)
            FightBlow(fighter[0], fighter[1]);
        if (fighter[0] && frame % fightFrames == 0)
            FightMissile(fighter[0], fighter[1]);
        AvUpdate(float(frameMs) / 1000.0f);
        DressViews();
        ShotFootprintsStep(NameOf(SHOT_CHAR_MODEL).c_str());
        MsgConnFlush(conn);
        for (unsigned tries = 0; ok && server.BytesReceived() < client.sent - clientHandshakeBytes;
             ++tries) {
            if (tries > SHOT_WAIT_MS) {
                ok = false;
                break;
            }
            usleep(1000);
        }
        const std::vector<CRealmGameServer::Message> got = server.Messages();
        for (; serverSeen < got.size(); ++serverSeen)
            if (s_trace)
                std::printf("  sent 0x%x\n", got[serverSeen].id);
        server.AdvanceClock(frameMs);

        float direction[3];
        MapUpdate(float(frameMs) / 1000.0f, eye, look, up, direction);
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.SetCount(0);
        MapPrepareRender(float(frameMs) / 1000.0f, 0, nullptr);
        MapRender(float(frameMs) / 1000.0f, &models, nullptr, nullptr, nullptr);
        // The map's models are its own; the agent view's are new references.
        const unsigned mapModels = models.Count();
        TArray<HGrModel> agents{64};
        unsigned first = 0, count = 0;
        AvRender(float(frameMs) / 1000.0f, &agents, &first, &count);
        GrModelsCaptureTransforms(agents.Count(), agents.Ptr());
        for (unsigned i = 0; i < agents.Count(); ++i)
            models.Push(agents[i]);
        GrDeviceClear(device, 3, &sky);
        GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(device);
        for (unsigned i = mapModels; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.SetCount(0);
        if (s_trace) {
            TraceViews();
            TraceChars();
            TraceMissiles();
            ShotFootShadowTrace();
        }
        for (unsigned shot : shots) {
            if (shot != frame || !ok)
                continue;
            std::vector<uint32_t> pixels(size_t(width) * height);
            GrDeviceReadBack(device, GR_FORMAT_ARGB8888, GrDims{width, height}, pixels.data());
            const std::string error =
                ShotImageWrite(ShotPath(outPath, frame), width, height, pixels);
            if (!error.empty()) {
                std::fprintf(stderr, "agentshot: %s\n", error.c_str());
                ok = false;
            }
        }
        if (frame < frames)
            GrDevicePresent(device);
    }
    std::fflush(stdout);
    std::string saveError;
    if (ok && !outPath.empty()) {
        std::vector<uint32_t> pixels(size_t(width) * height);
        GrDeviceReadBack(device, GR_FORMAT_ARGB8888, GrDims{width, height}, pixels.data());
        saveError = ShotImageWrite(outPath, width, height, pixels);
        ok = saveError.empty();
    }
    unsigned views = 0;
    for (unsigned i = 0; i < ManagerTableCount(); ++i)
        views += ManagerTableAt(i) ? 1 : 0;
    std::printf("agentshot: %u views, target %u\n", views, AvGetTarget());

    AgentSetConnection(nullptr);
    AvShutdown();
    AvSetUiObserver(nullptr);
    CharMsgSetConnectionProc(nullptr);
    if (conn)
        MsgConnDestroy(conn, 0, 0);
    if (client.fd >= 0)
        close(client.fd);
    server.Stop();
    MapDestroy();
    HandleClose(device);
    GrDdiSetHardwareEntry(nullptr);
    D3d9SetFactory(nullptr);
    D3d9SetWindowSystem(nullptr);
    OsWndQuit();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
    std::filesystem::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "agentshot: %s\n",
                     saveError.empty() ? "the game server's connection failed" : saveError.c_str());
        return 1;
    }
    return 0;
}
