// gmviewshot: the game view on a map written by the map tool's library
// (hills with one tile texture) with one character standing on it as a
// block model, seen from the game camera behind it, and the HUD's
// placeholder frames. gmviewshot prints the view's frame tree and compares
// it with a golden trace; gmviewshotgl draws it through the real graphics
// layer and writes the screenshot of the last step.
#include "base/os/win32/osansi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapkind.h"
#include "engine/map/mapquery.h"
#include "engine/model/model.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avview.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmview.h"
#include "game/ui/uigame.h"
#include "tools/arctool/arclib.h"
#include "tools/ctlsandbox/sandbox.h"
#include "tools/mapfile/mapfilelib.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/maptile.h"
#include "tools/modeltool/modelwriter.h"
#include "tools/ctlsandbox/sandboxrec.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const unsigned GMVIEWSHOT_STEPS = 60;
const char* const GMVIEWSHOT_ARCHIVE = "gmviewshot.arc";
const uint32_t GMVIEWSHOT_MAP = 0x69100;
const uint32_t GMVIEWSHOT_TILE = 0x69010;
const uint32_t GMVIEWSHOT_CHAR_MODEL = 0x69001;
const uint32_t GMVIEWSHOT_CHAR_TEXTURE = 0x69002;
const float GMVIEWSHOT_HALF = 3072.0f;
const uint32_t GMVIEWSHOT_AGENT = 1;
const uint32_t GMVIEWSHOT_PLAYER = 7;
const unsigned GMVIEWSHOT_AGENT_DEF = 2;

HArchive s_archive = nullptr;
uint32_t s_view = 0;
uint32_t s_connectFlags = 0;

std::u16string NameOf(uint32_t id)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(id, name);
    return name;
}

void Put(CArcFileObj* archive, uint32_t id, unsigned stream, const std::vector<uint8_t>& bytes)
{
    ArcLibPut(archive, id, stream, bytes.data(), uint32_t(bytes.size()), false);
}

// The map (hills, one tile texture) and the character's block model, in an
// archive in the working folder made the default archive.
bool OpenContent()
{
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(GMVIEWSHOT_ARCHIVE, true, &error);
    if (!archive)
        return false;
    MapFileTile tile;
    for (unsigned q = 0; q < 4; ++q)
        tile.colors[q] = uint16_t(0x3CE6 ^ (q * 0x0821));
    Put(archive, GMVIEWSHOT_TILE, 0, MapFileTileDds(tile));
    MapFileTile skin;
    for (unsigned q = 0; q < 4; ++q)
        skin.colors[q] = uint16_t(0xC618 ^ (q * 0x1082));
    Put(archive, GMVIEWSHOT_CHAR_TEXTURE, 0, MapFileTileDds(skin));
    MwFile model = MwMakeBlock(40, 160);
    model.m_textures = {NameOf(GMVIEWSHOT_CHAR_TEXTURE)};
    const MwBytes mw = MwBuildFile(model);
    Put(archive, GMVIEWSHOT_CHAR_MODEL, 0, std::vector<uint8_t>(mw.begin(), mw.end()));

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
    CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 2 * GMVIEWSHOT_HALF, 2 * GMVIEWSHOT_HALF, 3,
                                  NameOf(GMVIEWSHOT_MAP));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(terrain));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT,
             MapFileDepsPayload({NameOf(GMVIEWSHOT_TILE)}));
    Put(archive, GMVIEWSHOT_MAP, 1, file.Serialize());
    ArcLibClose(archive);

    char16_t name[MAX_PATH];
    OsPathFromPosix(name, GMVIEWSHOT_ARCHIVE, MAX_PATH);
    s_archive = FileOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!s_archive)
        return false;
    FileSetDefaultArchive(s_archive);
    return true;
}

void AgentNotifyNone(const AgentNotify*) {}

void AgentFactory(uint32_t agentId, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = AgentNotifyNone;
    result->owner = reinterpret_cast<void*>(uintptr_t(agentId) * 16);
}

// The game server's creation of the player's agent, as its message.
void CreateAgent()
{
    AgentMsgCreate m = {};
    m.id = AGENT_MSG_CREATE;
    m.agent = GMVIEWSHOT_AGENT;
    m.agentDef = GMVIEWSHOT_AGENT_DEF;
    m.x = 300;
    m.y = 200;
    m.dx = 1;
    m.facing = 1;
    m.maxSpeed = 200;
    m.moveSpeed = 1;
    m.boundingRadiusBits = std::bit_cast<uint32_t>(10.0f);
    m.teamRadiusBits = m.boundingRadiusBits;
    m.pointTime = AgentGetTime();
    m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == m.id)
            row.dispatch(&m, nullptr);
}

// Gives the character's view the block model once it can.
void DressView()
{
    static bool s_dressed;
    AvAgent* view = ManagerFindAgent(GMVIEWSHOT_AGENT);
    if (!view || s_dressed)
        return;
    const std::u16string name = NameOf(GMVIEWSHOT_CHAR_MODEL);
    HModel model = ModelLoad(name.c_str(), view->m_pos, 0x2, nullptr);
    if (model && ModelIsLoaded(model)) {
        view->SetModel(model);
        s_dressed = true;
    }
    if (model)
        HandleClose(model);
}

// Every frame gives the view its model once the model can load.
int32_t KeeperProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = FrameDefProc;
            return 0;
        case FRAME_MSG_UPDATE:
            DressView();
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// On quit: the view, the agents and the map go.
void OnQuit(const EventHdr*, const void*)
{
    if (s_view && FrameIsValid(s_view))
        FrameDestroy(s_view);
    s_view = 0;
    AvShutdown();
    AgentClearAll(true);
    if (MapIsCreated())
        MapDestroy();
    if (GmContextExists())
        GmContextDestroy();
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::OpenRecordingDevice();
    Sandbox::StartFrames();
    if (!s_archive || !MapCreate(NameOf(GMVIEWSHOT_MAP).c_str(), 0, nullptr, nullptr))
        return;
    float rect[4];
    MapGetRect(rect);
    AgentSetWorldRect(rect[0], rect[1], rect[2], rect[3]);
    AgentRegisterDef(GMVIEWSHOT_AGENT_DEF, AgentFactory);
    AvInit();
    CreateAgent();
    AvCreateChar(GMVIEWSHOT_AGENT, 0);
    AvSetControlledAgent(GMVIEWSHOT_AGENT);
    MissionCliContext* mission = MissionCliGetContext();
    mission->playerId = GMVIEWSHOT_PLAYER;
    mission->map = MISSION_MAP_GAME;
    GmContextCreate();
    s_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_GAME_VIEW, GmViewProc, &s_connectFlags,
                         u"GameView");
    GmCamSetAgent(GMVIEWSHOT_AGENT);
    EventSetHandler(EVENT_QUIT, OnQuit, 0);
    const uint32_t keeper = FrameCreate(0, 0, 0x7000, KeeperProc, nullptr, nullptr);
    FrameRegisterMessage(keeper, FRAME_MSG_UPDATE);
}

void Script(EventQueue* queue, unsigned step)
{
    if (step)
        return;
    const uint32_t size[2] = {uint32_t(Sandbox::SCREEN_W), uint32_t(Sandbox::SCREEN_H)};
    EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
}

std::string Trace()
{
    if (!s_view)
        return "no view\n";
    std::string out;
    Sandbox::Tree(&out, s_view, 1);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const Sandbox::Program program{"gmviewshot", OnStart, Script, GMVIEWSHOT_STEPS,
                                   Trace,        nullptr, nullptr};
    if (!OpenContent()) {
        std::fprintf(stderr, "gmviewshot: cannot make %s\n", GMVIEWSHOT_ARCHIVE);
        return 2;
    }
    // The view reads the player's preferences (their defaults here).
    PrefLoad();
    const int code = Sandbox::Main(argc, argv, program);
    Sandbox::CloseRecordingDevice();
    FileSetDefaultArchive(nullptr);
    HandleClose(s_archive);
    return code;
}
