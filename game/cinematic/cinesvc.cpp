/*
 * Forwards what a cinematic asks for to the map, agent view, sound, UI, download and mission
 * modules through one table of function pointers. Callers fetch the table in force with CineSvcGet
 * and call its entries; CineSvcSet swaps the whole table at once. Module functions sit in the
 * program's table directly or behind a small adapter, which may also check for a map or join two
 * calls.
 */
#include "game/cinematic/cinesvc.h"

#include "base/rtl/rtllog.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "engine/map/mapquery.h"
#include "game/download/dnapi.h"
#include "game/mission/missioncli.h"

namespace {

void CineSvcSetOpacity(uint32_t agent, float opacity, uint32_t ms)
{
    AvCharFadeTo(agent, opacity, ms);
}

void CineSvcPlayAnimation(uint32_t agent, uint32_t animation, bool loop, uint32_t offset)
{
    AvCharPlayScripted(agent, animation, loop, offset);
}

void CineSvcPlaySequence(uint32_t agent, uint32_t sequence, bool looping)
{
    AvCharStartLayer(agent, sequence, looping);
}

void CineSvcSetHeldItems(uint32_t agent, bool stow)
{
    AvCharApplyEquipment(agent, stow);
}

// The server may start a cinematic or send its statements while no map is
// loaded: the map's part is then left out.
void CineSvcMapBegin()
{
    if (MapIsCreated())
        MapBeginCinematic();
    else
        LOG_AT(2, "Cinematic: no map to switch to cinematic mode");
}

// A request made without a map is dropped, not kept for the next map.
void CineSvcTerrainUpdate(bool enable)
{
    if (MapIsCreated())
        MapEnableTerrainUpdate(enable);
}

uint32_t CineSvcMapId()
{
    // 0 stands for no map.
    return MapIsCreated() ? MapGetId() : 0;
}

float CineSvcTerrainAltitude(float x, float y)
{
    return MapIsCreated() ? MapQueryTerrainAltitude(x, y, 0.0f) : 0.0f;
}

HSound CineSvcPlay(const char16_t* name, uint32_t flags, const float* position)
{
    return position ? SndPlayAt(name, flags, position, 0.0f) : SndPlay(name, flags);
}

void CineSvcRelease(HSound sound, uint32_t fadeMs)
{
    // The stop needs the handle still open, so the close comes second; the caller must not use the
    // handle afterwards.
    SndStop(sound, fadeMs);
    HandleClose(sound);
}

void CineSvcSetPosition(HSound sound, const float position[3])
{
    SndSetPosition(sound, position);
}

void CineSvcSetVariable(uint32_t key, int32_t value)
{
    SndSetVariable(key, value);
}

void CineSvcBroadcast(uint32_t msgId, void* record)
{
    FrameBroadcastMessage(msgId, record, nullptr);
}

// Filled by position, so the order must match the fields of CineServices. Neighbours such as
// mapGetId and missionMapId share a signature, and swapping them would still compile.
const CineServices s_cineProgramServices = {
    CineSvcMapBegin,        MapEndCinematic,      CineSvcTerrainUpdate, MapEnvFade,
    CineSvcTerrainAltitude, CineSvcMapId,         MissionCliGetMapId,   AvValidate,
    AvGetPosition,          AvGetHeight,          AvCinematicBegin,     AvCinematicEnd,
    CineSvcSetOpacity,      CineSvcPlayAnimation, AvCharEndScripted,    CineSvcPlaySequence,
    AvCharStopLayer,        AvCharSetLayerWeight, CineSvcSetHeldItems,  CineSvcPlay,
    CineSvcRelease,         SndSetHandleVolume,   CineSvcSetPosition,   SndGetVolume,
    SndSetVolume,           SndScaleType,         SndRegisterEvent,     SndUnregisterEvent,
    CineSvcSetVariable,     CineSvcBroadcast,     DownloadSuspend,      MissionCliSend,
};

// Never null, because CineSvcSet turns null into the program's table.
const CineServices* s_cineServices = &s_cineProgramServices;

} // namespace

const CineServices* CineSvcGet()
{
    return s_cineServices;
}

void CineSvcSet(const CineServices* services)
{
    // Only the pointer is kept, so the caller's table must outlive its use here.
    s_cineServices = services ? services : &s_cineProgramServices;
}

const CineServices* CineSvcGetProgram()
{
    return &s_cineProgramServices;
}
