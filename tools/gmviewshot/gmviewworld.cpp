// The world of gmviewshot and of the world-frame benchmark: the game view on
// the run command's world as the map tool's library writes it (flat ground,
// a slope up to a plateau, a wall and a prop under a sky dome), the player
// and one other character standing on it as block models, seen from the
// game camera behind the player, and the HUD's placeholder frames.
#include "tools/gmviewshot/gmviewworld.h"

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
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/uigame.h"
#include "tools/arctool/arclib.h"
#include "tools/ctlsandbox/sandbox.h"
#include "tools/mapfile/mapfilelib.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/mapworld.h"
#include "tools/mapfile/maptile.h"
#include "tools/modeltool/modelwriter.h"
#include "tools/ctlsandbox/sandboxrec.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

const unsigned GMVIEWSHOT_STEPS = 60;
const char* const GMVIEWSHOT_ARCHIVE = "gmviewshot.arc";
const uint32_t GMVIEWSHOT_MAP = 0x69100;
const uint32_t GMVIEWSHOT_WALL_MODEL = 0x69003;
const uint32_t GMVIEWSHOT_PROP_MODEL = 0x69004;
const uint32_t GMVIEWSHOT_WORLD_TEXTURES = 0x69010;  // and the next
const uint32_t GMVIEWSHOT_GROUND_TEXTURES = 0x69012; // and the next two
const uint32_t GMVIEWSHOT_CHAR_MODEL = 0x69001;
const uint32_t GMVIEWSHOT_CHAR_TEXTURE = 0x69002;
const uint32_t GMVIEWSHOT_AGENT = 1;
const uint32_t GMVIEWSHOT_OTHER = 2;
const uint32_t GMVIEWSHOT_PLAYER = 7;
const unsigned GMVIEWSHOT_AGENT_DEF = 2;

HArchive s_archive = nullptr;
MapBytes s_stripped;
uint32_t s_view = 0;
uint32_t s_connectFlags = 0;
bool s_water = false;
float s_waterHeight = 0;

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

// The run command's world: flat ground, a slope up to a plateau, a wall and
// a prop under a sky dome; where the player starts and the models' and
// textures' files.
MapFileWorldDesc WorldDesc()
{
    MapFileWorldDesc desc;
    desc.wallModel = GMVIEWSHOT_WALL_MODEL;
    desc.propModel = GMVIEWSHOT_PROP_MODEL;
    desc.groundTextures = GMVIEWSHOT_GROUND_TEXTURES;
    if (s_water)
        desc.waterHeight = s_waterHeight;
    return desc;
}

// The map with its models and textures and the characters' block model, in
// an archive in the working folder made the default archive. The map is
// stored as delivered; the scene expands it as the client does before its
// load.
bool OpenContent()
{
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(GMVIEWSHOT_ARCHIVE, true, &error);
    if (!archive)
        return false;
    MapFileTile skin;
    for (unsigned q = 0; q < 4; ++q)
        skin.colors[q] = uint16_t(0xC618 ^ (q * 0x1082));
    Put(archive, GMVIEWSHOT_CHAR_TEXTURE, 0, MapFileTileDds(skin));
    MwFile model = MwMakeBlock(40, 160);
    model.m_textures = {NameOf(GMVIEWSHOT_CHAR_TEXTURE)};
    const MwBytes mw = MwBuildFile(model);
    Put(archive, GMVIEWSHOT_CHAR_MODEL, 0, std::vector<uint8_t>(mw.begin(), mw.end()));
    const MapFileWorldDesc desc = WorldDesc();
    for (const auto& [fileId, bytes] : MapFileWorldModels(desc, GMVIEWSHOT_WORLD_TEXTURES))
        Put(archive, fileId, 0, bytes);
    const std::u16string mapName = NameOf(GMVIEWSHOT_MAP);
    const MapBytes stripped = MapFileWorld(desc, mapName).Serialize();
    Put(archive, GMVIEWSHOT_MAP, 0, stripped);
    s_stripped = stripped;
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

// The game server's creation of an agent, as its message.
void CreateAgent(uint32_t agent, float x, float y)
{
    AgentMsgCreate m = {};
    m.id = AGENT_MSG_CREATE;
    m.agent = agent;
    m.agentDef = GMVIEWSHOT_AGENT_DEF;
    m.x = x;
    m.y = y;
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

// The characters and where they stand: the player at the world's start
// facing the slope, the other character ahead to its left, then the crowd's
// in rows ahead of the player.
struct GmViewShotDress
{
    uint32_t agent;
    float x, y;
};
const GmViewShotDress s_dress[] = {{GMVIEWSHOT_AGENT, -800, 0}, {GMVIEWSHOT_OTHER, -500, 180}};
const uint32_t GMVIEWSHOT_CROWD_AGENT = 100; // and on
const unsigned GMVIEWSHOT_CROWD_ROW = 8;
unsigned s_crowd = 0;
std::vector<GmViewShotDress> s_cast;
std::vector<bool> s_dressed;

void CastCharacters()
{
    s_cast.assign(std::begin(s_dress), std::end(s_dress));
    for (unsigned k = 0; k < s_crowd; ++k) {
        const float row = float(k / GMVIEWSHOT_CROWD_ROW), col = float(k % GMVIEWSHOT_CROWD_ROW);
        s_cast.push_back({GMVIEWSHOT_CROWD_AGENT + k, -650 + row * 120,
                          (col - (GMVIEWSHOT_CROWD_ROW - 1) / 2.0f) * 100});
    }
    s_dressed.assign(s_cast.size(), false);
}

// Gives each character's view the block model once it can.
void DressViews()
{
    for (size_t k = 0; k < s_cast.size(); ++k) {
        AvAgent* view = ManagerFindAgent(s_cast[k].agent);
        if (!view || s_dressed[k])
            continue;
        const std::u16string name = NameOf(GMVIEWSHOT_CHAR_MODEL);
        HModel model = ModelLoad(name.c_str(), view->m_pos, 0x2, nullptr);
        if (model && ModelIsLoaded(model)) {
            view->SetModel(model);
            s_dressed[k] = true;
        }
        if (model)
            HandleClose(model);
    }
}

// Every frame gives the view its model once the model can load.
int32_t KeeperProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_UPDATE:
            DressViews();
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
    s_dressed.assign(s_dressed.size(), false);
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
    // The map expanded once, as after its download.
    static bool s_expanded;
    if (s_archive && !s_expanded) {
        TArray<uint8_t> bloated;
        s_expanded = MapRebloatFile(GMVIEWSHOT_MAP, MAP_TYPE_CLIENT, unsigned(s_stripped.size()),
                                    s_stripped.data(), &bloated, nullptr);
    }
    if (!s_expanded || !MapCreate(NameOf(GMVIEWSHOT_MAP).c_str(), 0, nullptr, nullptr))
        return;
    float rect[4];
    MapGetRect(rect);
    AgentSetWorldRect(rect[0], rect[1], rect[2], rect[3]);
    AgentRegisterDef(GMVIEWSHOT_AGENT_DEF, AgentFactory);
    AvInit();
    CastCharacters();
    for (const GmViewShotDress& d : s_cast) {
        CreateAgent(d.agent, d.x, d.y);
        AvCreateChar(d.agent, 0);
    }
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

bool GmViewWorldOpenContent()
{
    return OpenContent();
}

void GmViewWorldSetCrowd(unsigned characters)
{
    s_crowd = characters;
}

void GmViewWorldSetWater(float height)
{
    s_water = true;
    s_waterHeight = height;
}

void GmViewWorldCloseContent()
{
    FileSetDefaultArchive(nullptr);
    if (s_archive)
        HandleClose(s_archive);
    s_archive = nullptr;
}

const Sandbox::Program& GmViewWorldProgram()
{
    static const Sandbox::Program s_program{"gmviewshot", OnStart, Script, GMVIEWSHOT_STEPS,
                                            Trace,        nullptr, nullptr};
    return s_program;
}
