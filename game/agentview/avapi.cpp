// The agent view module: start and end with a map, the frame step and
// render, the map context, the UI broadcasts and the public operations that
// reach the views.
#include "game/agentview/agentview.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/map/terrain/terrain.h"
#include "engine/text/text.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avgadget.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmannequin.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avmusic.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avsound.h"
#include "game/agentview/avtrigger.h"
#include "game/agentview/avui.h"
#include "game/composite/composite.h"
#include "game/char/charcliexplore.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Id of the text that AvLogCoded wraps around the caller's coded text and its formatted details.
const uint32_t AV_TEXT_LOG = 1864;
// Size of the log buffers in characters, the terminating zero included.
const unsigned AV_LOG_CHARS = 256;

// What the module keeps between calls. AvShutdown resets the map fields and the initialised flag;
// the text preference, the saved shadow detail, the marker and the observer keep their values from
// one map to the next.
struct AvModuleState
{
    bool initialised = false;
    uint32_t mapKind = AV_MAP_NONE;
    // Null when the mission's map id is not below MISSIONS; AvMapGetFlags and AvMapGetType then
    // answer 0.
    const ConstMissionClientData* missionRow = nullptr;
    bool hasTerrain = false;
    AvMapTerrain terrain = {};
    uint32_t skillTextPref = 0;
    // Room for one value, so each AvCinematicBegin needs its AvCinematicEnd before the next begin.
    uint32_t savedShadowDetail = 0;
    uint32_t marker = 0;
    AvUiObserver observer = nullptr;
};

AvModuleState s_av;

// On false, out is left untouched, so the caller must test the result before reading it.
bool AvAccessGetView(uint32_t agent, AvViewState* out)
{
    AvAgent* view = ManagerFindAgent(agent);
    if (!view)
        return false;
    for (unsigned i = 0; i < 3; ++i)
        out->pos[i] = view->m_pos[i];
    out->height = view->Height();
    out->dir[0] = view->m_dir[0];
    out->dir[1] = view->m_dir[1];
    out->rendered = (view->m_flags & VIEW_FLAG_RENDERED) != 0;
    return true;
}

// The model is asked only when it is loaded and the view carries its rendered flag; on the early
// exit the point is not written.
bool AvAccessActionPoint(uint32_t agent, uint32_t key, float out[3])
{
    AvAgent* view = ManagerFindAgent(agent);
    if (!view || !(view->m_flags & VIEW_FLAG_RENDERED) || !view->m_model ||
        !ModelIsLoaded(view->m_model))
        return false;
    return ModelGetActionPoint(view->m_model, key, out);
}

// A trigger whose agent has no view any more is passed to nobody.
void AvAccessDispatch(uint32_t agent, IAgentView::CTrigger* trigger)
{
    if (AvAgent* view = ManagerFindAgent(agent))
        view->OnTrigger(trigger);
}

bool AvAccessSuspended()
{
    return !ManagerIsActive();
}

// The entries stand in the member order of AvViewAccess. The table is static, so the pointer that
// AvInit installs stays valid until AvShutdown withdraws it.
const AvViewAccess s_access = {AvAccessGetView, AvAccessActionPoint, AvAccessDispatch,
                               AvAccessSuspended};

// For the queries that have no sensible answer without a view, such as position or height: a
// missing view is an assertion. AvGetType, AvMatchMask and AvValidate look the view up themselves
// and answer 0 or false instead.
AvAgent* AvRequireView(uint32_t agent)
{
    AvAgent* view = ManagerFindAgent(agent);
    ASSERT_MSG(view, "ptr");
    return view;
}

// Puts a character view under the agent id, first removing whatever view held it, so that the id
// does not lead to two views. The relation is read here and handed to the constructor; player id 0
// means the character is no player.
void AvCreateCharView(uint32_t agent, uint32_t classId, uint32_t playerId)
{
    ASSERT_MSG(agent, "agent");
    if (AvAgent* old = ManagerFindAgent(agent)) {
        LogMsg(2, "Agentview type %u replaced by character", old->m_type);
        ManagerRemoveAgent(old);
    }
    AvChar* view = new AvChar(agent, classId, CharCliAgentGetRelation(agent), playerId);
    ManagerAddAgent(view);
    // Control may have been given before this view existed, or to the view it replaces, so the new
    // one is told here.
    if (agent == ManagerGetControlledAgent())
        view->SetControlled(true);
    AvSelectOnCreate(agent);
    // Sent last, so that a listener looking the agent up finds a view that is already added and
    // knows whether it is controlled.
    AvBroadcastValue(AV_MSG_CHAR_CREATED, agent);
}

// Returns how many ids there are, not how many were written: with 5 ids and max 3 it writes 3 and
// returns 5. Callers must bound their loop by max; max 0 just counts and leaves out untouched.
unsigned AvCopyIds(const TArray<uint32_t>& ids, uint32_t* out, unsigned max)
{
    for (unsigned i = 0; i < ids.Count() && i < max; ++i)
        out[i] = ids[i];
    return ids.Count();
}

// The decoder's callback for AvLogCoded. The log level travels in the pointer value itself, so
// there is nothing to free, and the text goes through %s so that percent signs in it are not read
// as a format.
void AvLogCodedResult(void* param, const char16_t* text)
{
    LogMsgW(int(reinterpret_cast<uintptr_t>(param)), u"%s", text);
}

} // namespace

// UI broadcasts.

void AvSetUiObserver(AvUiObserver observer)
{
    s_av.observer = observer;
}

// The data is only borrowed for the call: AvBroadcastValue passes the address of its own
// parameter, so a receiver that needs the record later must copy it. The frame message carries no
// size; the observer does get it.
void AvBroadcast(uint32_t msgId, const void* data, unsigned bytes)
{
    FrameBroadcastMessage(msgId, const_cast<void*>(data), nullptr);
    if (s_av.observer)
        s_av.observer(msgId, data, bytes);
}

void AvBroadcastValue(uint32_t msgId, uint32_t value)
{
    AvBroadcast(msgId, &value, sizeof(value));
}

// The map context.

uint32_t AvMapGetKind()
{
    return s_av.mapKind;
}

uint32_t AvMapGetFlags()
{
    return s_av.missionRow ? s_av.missionRow->flags : 0;
}

uint32_t AvMapGetType()
{
    return s_av.missionRow ? s_av.missionRow->mapType : 0;
}

// Points into the module's own state, so the pointer must not be kept past the next AvInit or
// AvShutdown.
const AvMapTerrain* AvMapGetTerrain()
{
    return s_av.hasTerrain ? &s_av.terrain : nullptr;
}

// Answers 0 when no map is created. The altitude starts at 0 so that the result is defined on that
// path too.
float AvMapGround(float x, float y, uint32_t plane)
{
    float altitude = 0;
    if (MapIsCreated())
        MapQueryAltitude({x, y, plane, nullptr}, 1.0f, &altitude, nullptr);
    return altitude;
}

namespace {

// Reads the terrain grids of the current map into the map context.
void AvMapReadTerrain()
{
    // Cleared first, so that either early return leaves no grids of the previous map behind;
    // hasTerrain is set as the last step, and AvMapGetTerrain gives null until then.
    s_av.hasTerrain = false;
    s_av.terrain = {};
    if (!MapHasTerrain())
        return;
    float rect[4];
    MapGetRect(rect);
    AvMapTerrain& terrain = s_av.terrain;
    const TrnWorldRect world = {rect[0], rect[1], rect[2], rect[3]};
    if (!MapQueryTerrainVertexRect(world, 1, &terrain.vertexRect))
        return;
    // Both iterators are set up over vertexRect, so the rectangle query above has to succeed
    // first.
    MapTerrainBitRectInit(&terrain.bits, terrain.vertexRect);
    MapTerrainRectInit(&terrain.heights, terrain.vertexRect);
    terrain.tiles = MapGetTerrainTiles(&terrain.tileCount);
    s_av.hasTerrain = true;
}

} // namespace

// Module and frame.

void AvInit()
{
    ManagerInit();
    AvViewAccessSet(&s_access);
    // The map kind, mission row and terrain are filled before the module inits below, so the
    // AvMapGet functions already answer for the new map while those run.
    s_av.mapKind = MissionCliGetMap();
    const uint32_t mapId = MissionCliGetMapId();
    s_av.missionRow = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    AvMapReadTerrain();
    AvFootprintInit();
    AvShadowInit();
    AvCharInit();
    AvSelectInit();
    AvSoundInit();
    AvMusicInit();
    AvTriggerInit();
    // AvResetAll and AvClearAll read this flag to decide whether there is anything to shut down.
    s_av.initialised = true;
}

// Ends one map's views and modules. The order matters: agents and views go first, then the
// modules, and the view pools and the manager itself only after all of them.
void AvShutdown()
{
    AgentClearAll(true);
    // The views free their actions, effects, triggers and links into the
    // modules' pools: they go while every module still stands.
    ManagerRemoveAll();
    AvActionPointScratchFree();
    AvGhostShutdown();
    AvStreakShutdown();
    AvProjShutdown();
    AvMusicShutdown();
    AvSoundShutdown();
    AvTriggerShutdown();
    AvSelectShutdown();
    AvFlagShutdown();
    AvItemShutdown();
    AvCharShutdown();
    AvMannequinShutdown();
    // The cache requires that no set is still held. Character views release theirs in their
    // destructors, so this has to follow both ManagerRemoveAll and AvCharShutdown, which deletes
    // the world view.
    AnimSetCacheShutdown();
    AvGadgetShutdown();
    AvShadowShutdown();
    AvFootprintShutdown();
    s_av.mapKind = AV_MAP_NONE;
    s_av.missionRow = nullptr;
    s_av.hasTerrain = false;
    s_av.terrain = {};
    // The pools outlive every view, the world view deleted by AvCharShutdown included, because
    // dying views still return their parts to them.
    AvCharPoolsDestroy();
    ManagerShutdown();
    // Withdrawn late, so the accessors still work while views and modules are being taken down.
    AvViewAccessSet(nullptr);
    s_av.initialised = false;
}

// One step of the game side; a step of 0 seconds changes nothing at all.
void AvUpdate(float seconds)
{
    if (seconds == 0)
        return;
    // The agent clock runs in whole milliseconds, so 0.0166 seconds advances it by 17 and 0.0004
    // by 0, while the calls below get the unrounded seconds.
    AgentAdvanceTime(uint32_t(std::lround(seconds * 1000.0f)));
    AvCharPollPendingGhosts();
    AvMusicUpdate(seconds);
    AvTriggerAdvance(seconds);
    ManagerStep(seconds);
    AvSelectStep(seconds);
    AvShadowStepTransitions();
}

// Collects the frame's models into modelList, which must be a TArray of HGrModel and not null.
// Footprints and ghosts come before the manager's models, projectiles and streaks after: if the
// first two pushed 7 models, outFirst is 7. Either out pointer may be null.
void AvRender(float seconds, void* modelList, unsigned* outFirst, unsigned* outCount)
{
    auto* models = static_cast<TArray<HGrModel>*>(modelList);
    CompositeProcessPending();
    AvShadowAssignNear(ManagerGetControlledAgent());
    AvFootprintCollect(models);
    AvGhostUpdateAll(seconds, models);
    if (outFirst)
        *outFirst = models->Count();
    const unsigned count = ManagerRender(seconds, models);
    if (outCount)
        *outCount = count;
    AvProjUpdateAll(seconds, models);
    AvStreakUpdateAll(seconds, models);
}

// The shadow detail must be saved before it is set to 1, or AvCinematicEnd would have nothing to
// restore.
void AvCinematicBegin()
{
    ManagerSetFlags(MANAGER_FLAG_CINEMATIC);
    ManagerSuspend();
    s_av.savedShadowDetail = AvShadowGetDetail();
    AvShadowSetDetail(1);
}

void AvCinematicEnd()
{
    ManagerClearFlags(MANAGER_FLAG_CINEMATIC);
    ManagerResume();
    AvShadowSetDetail(s_av.savedShadowDetail);
}

bool AvIsCinematic()
{
    return ManagerTestFlags(MANAGER_FLAG_CINEMATIC);
}

void AvSuspend()
{
    ManagerSuspend();
}

void AvResume()
{
    ManagerResume();
}

// Preference 0, the shadow detail, is the one known here; any other number ends in DEFAULT_FATAL.
uint32_t AvGetPref(uint32_t pref)
{
    switch (pref) {
        case 0:
            return AvShadowGetDetail();
            DEFAULT_FATAL(pref);
    }
}

// A detail set during a cinematic lasts until AvCinematicEnd puts the saved value back.
void AvSetPref(uint32_t pref, uint32_t value)
{
    switch (pref) {
        case 0:
            AvShadowSetDetail(value);
            return;
            DEFAULT_FATAL(pref);
    }
}

void AvSetCamera(const AvPoint3& eye, const AvPoint3& target)
{
    const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z};
    AvSelectSetCamera(e, t);
}

void AvSetSkillTextPref(uint32_t value)
{
    s_av.skillTextPref = value;
}

void AvLogSaved()
{
    LogMsg(2, "AgentView log saved to disk");
}

// Formats into a fixed buffer, so a message is cut after 255 characters. The finished text is
// logged through %s, which keeps percent signs in it from being read a second time.
void AvLog(unsigned level, const char* format, ...)
{
    char text[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogMsg(int(level), "%s", text);
}

// Logs a coded text together with printf-style details: the details are formatted, widened to
// UTF-16 and encoded with the coded text into one text, whose decoded form reaches the log through
// AvLogCodedResult.
void AvLogCoded(unsigned level, const char16_t* text, const char* format, ...)
{
    char formatted[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    std::vsnprintf(formatted, sizeof(formatted), format, args);
    va_end(args);
    // As many units as the UTF-8 buffer has bytes is enough, since no UTF-8 byte yields more than
    // one UTF-16 unit.
    char16_t wide[AV_LOG_CHARS];
    StrFromUtf8(wide, formatted, AV_LOG_CHARS);
    const char16_t* coded = TextEncode(AV_TEXT_LOG, 10, text, 8, wide, 0);
    TextDecode(coded, AvLogCodedResult, reinterpret_cast<void*>(uintptr_t(level)));
}

// View creation, removal and queries.

void AvCreateChar(uint32_t agent, uint32_t classId)
{
    AvCreateCharView(agent, classId, 0);
}

void AvCreatePlayerChar(uint32_t agent, uint32_t classId, uint32_t playerId)
{
    AvCreateCharView(agent, classId, playerId);
}

// Looks up character views only, so a gadget or item that has taken over the id is not removed.
// The broadcast goes out even when there was no view.
void AvRemoveChar(uint32_t agent)
{
    if (AvAgent* view = ManagerFindChar(agent))
        ManagerRemoveAgent(view);
    AvBroadcastValue(AV_MSG_CHAR_REMOVED, agent);
}

void AvCreateGadget(uint32_t agent, uint32_t gadgetIndex)
{
    // An item being picked up keeps its view after its agent went, and the
    // server may give the id to a gadget before the pick-up ends.
    if (AvAgent* old = ManagerFindAgent(agent)) {
        LogMsg(2, "Agentview type %d replaced by gadget", int(old->m_type));
        ManagerRemoveAgent(old);
    }
    ManagerAddAgent(new AvGadget(agent, gadgetIndex));
}

// Unlike AvRemoveChar, this expects the view to exist; a missing one is an assertion.
void AvRemoveGadget(uint32_t agent)
{
    AvAgent* view = ManagerFindGadget(agent);
    ASSERT_MSG(view, "ptr");
    ManagerRemoveAgent(view);
}

void AvCreateItem(uint32_t agent, uint32_t itemId)
{
    if (AvAgent* old = ManagerFindAgent(agent)) {
        LogMsg(2, "Agentview type %d replaced by item", int(old->m_type));
        ManagerRemoveAgent(old);
    }
    ManagerAddAgent(new AvItem(agent, itemId));
}

// Both tests are needed: a view can outlast its agent, as an item's does while it is being picked
// up.
bool AvValidate(uint32_t agent)
{
    return ManagerFindAgent(agent) && AgentIsValid(agent);
}

// 0 means that the agent has no view.
uint32_t AvGetType(uint32_t agent)
{
    AvAgent* view = ManagerFindAgent(agent);
    return view ? view->m_type : 0;
}

void AvGetPosition(AvPoint3* point, uint32_t agent)
{
    AvAgent* view = AvRequireView(agent);
    *point = {view->m_pos[0], view->m_pos[1], view->m_pos[2]};
}

void AvGetFacing(float* x, float* y, uint32_t agent)
{
    AvAgent* view = AvRequireView(agent);
    *x = view->m_dir[0];
    *y = view->m_dir[1];
}

float AvGetHeight(uint32_t agent)
{
    return AvRequireView(agent)->Height();
}

void AvGetVelocity(AvPoint3* point, uint32_t agent)
{
    float v[3];
    AvRequireView(agent)->GetVelocity(v);
    *point = {v[0], v[1], v[2]};
}

void AvSetAlphaMax(uint32_t agent, uint8_t alpha)
{
    AvRequireView(agent)->SetAlphaMax(alpha);
}

// MatchMask also reports a penalty for ranking candidates; here just the yes or no counts.
bool AvMatchMask(uint32_t agent, uint32_t mask)
{
    AvAgent* view = ManagerFindAgent(agent);
    float penalty = 0;
    return view && view->MatchMask(mask, &penalty);
}

unsigned AvEnumAgents(uint32_t mask, uint32_t* out, unsigned max)
{
    // Kept between calls: the compass asks every frame.
    static TArray<uint32_t> s_ids;
    // Emptied before each use. As the array is shared by all calls, this function must not be
    // entered again while it runs; the caller gets a copy of the ids.
    s_ids.Truncate(0);
    ManagerEnumAgents(mask, &s_ids);
    return AvCopyIds(s_ids, out, max);
}

unsigned AvQueryRect(const float rect[4], uint32_t mask, uint32_t* out, unsigned max)
{
    TArray<uint32_t> ids;
    ManagerQueryRect(rect, mask, &ids);
    return AvCopyIds(ids, out, max);
}

// Picks along a ray from the eye, which is the origin taken back through the view transform, so
// the frame's view must be on top of the transform stack. Returns 0 when nothing is hit.
uint32_t AvPickAgent(uint32_t mask, float x, float y)
{
    AvRay ray;
    const GrMatrix* view = GrTransformGetTop(GR_TRANSFORM_VIEW);
    ray.start = GrMatrixInvTransformPoint(*view, 0, 0, 0);
    GrTransformScreenToDirection(&ray.dir, x, y);
    AvAgent* picked = ManagerPickAgent(mask, ray);
    return picked ? picked->m_agentId : 0;
}

uint32_t AvGetControlledAgent()
{
    return ManagerGetControlledAgent();
}

// The manager changes first, so listeners that ask for the controlled agent get the new one.
void AvSetControlledAgent(uint32_t agent)
{
    ManagerSetControlledAgent(agent);
    AvBroadcastValue(AV_MSG_CONTROLLED, agent);
}

// Sets the marker as the view's focus and tells the UI. A marker that cannot be looked up changes
// nothing and sends nothing.
void AvSetMarker(uint32_t marker)
{
    CharCliMarker record;
    if (!CharCliMarkerGet(marker, &record)) {
        AvLog(2, "Marker %u is not one the character holds; the view keeps its focus", marker);
        return;
    }
    const float point[2] = {record.x, record.y};
    ManagerSetMarker(marker, point, record.plane);
    s_av.marker = marker;
    // The record is five words: id, x, y, plane and the record's zero field. The coordinates are
    // copied bit for bit, not converted, so an x of 1.0 arrives as 0x3F800000.
    uint32_t msg[5] = {marker, 0, 0, record.plane, record.zero};
    std::memcpy(&msg[1], &record.x, 4);
    std::memcpy(&msg[2], &record.y, 4);
    AvBroadcast(AV_MSG_MARKER, msg, sizeof(msg));
}

uint32_t AvGetMarker()
{
    return ManagerGetMarker();
}

void AvSetFilterA(uint32_t mask)
{
    ManagerSetFilterA(mask);
}

void AvSetFilterB(uint32_t mask)
{
    ManagerSetFilterB(mask);
}

const uint16_t* AvGetVisitedGrid(unsigned* width, unsigned* height)
{
    return AvFootprintGetVisitedGrid(width, height);
}

void AvMusicSetTheme(uint32_t theme, uint32_t value)
{
    AvMusicSelectTheme(theme, value);
}

// Resetting and clearing the agent views with the map.

void AvResetAll()
{
    // The first call finds nothing to shut down and just initialises.
    if (s_av.initialised)
        AvShutdown();
    AvInit();
}

// Calling it again without an AvInit in between does nothing.
void AvClearAll()
{
    if (s_av.initialised)
        AvShutdown();
}
