#include "game/mission/missioncli.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlprop.h"
#include "game/const/const.h"

namespace {

void* MissionCliCreate()
{
    return MEM_NEW(MissionCliContext);
}

void MissionCliDestroy(void* value)
{
    MissionCliContext* context = static_cast<MissionCliContext*>(value);
    MEM_DELETE(context);
}

struct CMissionCliRegister
{
    CMissionCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_MISSION, MissionCliCreate);
        PropRegisterDestroy(PROP_SLOT_MISSION, MissionCliDestroy);
    }
} s_missionCliRegister;

MissionCliContext* MissionCliGameContext()
{
    MissionCliContext* context = MissionCliGetContext();
    ASSERT_MSG(context->map == MISSION_MAP_GAME, "context->map == MISSION_MAP_GAME");
    return context;
}

const MissionCliTeam* MissionCliFindTeam(const MissionCliContext* context, uint32_t partyId)
{
    for (const MissionCliTeam& team : context->teams)
        if (team.partyId == partyId)
            return &team;
    return nullptr;
}

} // namespace

MissionCliContext::MissionCliContext() : mapId(MISSIONS) {}

MissionCliContext* MissionCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_MISSION);
    if (!context) {
        context = MissionCliCreate();
        PropContextSetSlot(PROP_SLOT_MISSION, context);
    }
    return static_cast<MissionCliContext*>(context);
}

uint32_t MissionCliGetMap()
{
    return MissionCliGetContext()->map;
}

uint32_t MissionCliGetMapId()
{
    return MissionCliGetContext()->mapId;
}

uint32_t MissionCliGetPlayerId()
{
    return MissionCliGetContext()->playerId;
}

bool MissionCliIsExplorable()
{
    return MissionCliGetContext()->explorable;
}

bool MissionCliIsObserver()
{
    return (MissionCliGetContext()->playerFlags & PLAYER_FLAG_OBSERVER) != 0;
}

uint32_t MissionCliGetGameAgent(uint32_t teamToken, unsigned n)
{
    for (const MissionCliTeam& team : MissionCliGameContext()->teams)
        if (team.teamToken == teamToken && !n--)
            return team.partyId;
    return 0;
}

unsigned MissionCliGetGameEntityCount()
{
    return unsigned(MissionCliGameContext()->teams.size());
}

const void* MissionCliGetGameEntityData(uint32_t partyId)
{
    const MissionCliTeam* team = MissionCliFindTeam(MissionCliGameContext(), partyId);
    return team && !team->emblem.empty() ? team->emblem.data() : nullptr;
}

uint32_t MissionCliGetGameEntityValue(uint32_t partyId)
{
    const MissionCliTeam* team = MissionCliFindTeam(MissionCliGameContext(), partyId);
    return team ? team->colour : 0;
}

bool MissionCliValidateTeam(uint32_t teamToken)
{
    for (const MissionCliTeam& team : MissionCliGetContext()->teams)
        if (team.teamToken == teamToken)
            return true;
    return false;
}
