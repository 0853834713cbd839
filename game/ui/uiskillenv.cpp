// The skill controls' client queries over the game's own modules.
#include "game/ui/uiskillenv.h"

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "game/agentview/agentview.h"
#include "game/char/charcliattrib.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/charcliprof.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/uiskillsvc.h"

namespace {

// Doubles as the upper bound of the index handed out: hero 5 gives 5, hero 40 gives 38.
const unsigned UISKILLENV_HERO_NONE = 38;

// False means the agent is no hero, and then heroIndex is left unwritten.
bool UiskillenvHeroIndex(uint32_t agent, unsigned* heroIndex)
{
    const CharCliHeroActive* hero = CharCliHeroGetByAgent(agent);
    if (!hero)
        return false;
    *heroIndex = hero->hero < UISKILLENV_HERO_NONE ? hero->hero : UISKILLENV_HERO_NONE;
    return true;
}

unsigned UiskillenvHeroAgents(uint32_t* agents, unsigned max)
{
    // The cursor carries the position between calls of the enumeration. Once the array is full the
    // loop still runs to the end but stores nothing more, so the count returned is at most max.
    unsigned cursor = 0, count = 0;
    while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor)) {
        if (count < max)
            agents[count++] = hero->agent;
    }
    return count;
}

uint32_t UiskillenvRank(uint32_t agent, unsigned attribute)
{
    const CharCliAttrib* state = CharCliAttribGet(agent, attribute);
    // An agent without an entry for the attribute reads as rank 0.
    return state ? state->baseValue : 0;
}

uint32_t UiskillenvInventory(uint32_t agent)
{
    // The test for 0 comes first so that agent 0 cannot match a controlled agent id of 0. Agents
    // that are neither controlled nor a hero get inventory 0.
    if (agent && agent == CharCliAgentGetControlled())
        return ItemCliGetInventoryId();
    const CharCliHeroActive* hero = CharCliHeroGetByAgent(agent);
    return hero ? hero->inventory : 0;
}

// Writes itemType only when it returns true. An unknown inventory, an empty slot 0 and an item
// without data all give false.
bool UiskillenvWeapon(uint32_t agent, uint32_t* itemType)
{
    const uint32_t inventory = UiskillenvInventory(agent);
    if (!inventory || !ItemCliFindInventory(inventory))
        return false;
    bool visible = false;
    // The call wants the visible flag, but the answer does not depend on it.
    const uint32_t item = ItemCliGetEquipped(inventory, 0, &visible);
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    if (!data)
        return false;
    *itemType = data->type;
    return true;
}

uint32_t UiskillenvRelation(uint32_t agent)
{
    return AvCharGetRelation(agent);
}

uint32_t UiskillenvCaps()
{
    // The device may not exist yet; the capabilities then read as 0.
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

bool UiskillenvInArchive(uint32_t fileId)
{
    return FileArchiveQueryStream(nullptr, fileId, 0);
}

} // namespace

void UiSkillInstallClientEnv()
{
    // Queries not assigned below stay null. The skill code tests its pointers before calling them:
    // without skillUsableHere, GmSkillIsUsableHere applies its own rules.
    UiSkillEnv env{};
    env.controlledAgent = CharCliAgentGetControlled;
    env.heroIndexOf = UiskillenvHeroIndex;
    env.heroAgents = UiskillenvHeroAgents;
    env.attributeRank = UiskillenvRank;
    env.profPrimary = CharCliAgentGetProfPrimary;
    env.profSecondary = CharCliAgentGetProfSecondary;
    env.target = AvGetTarget;
    env.targetHasView = AvValidate;
    env.relation = UiskillenvRelation;
    env.charFlags = AvCharGetFlags;
    env.isObserver = MissionCliIsObserver;
    env.agentInventory = UiskillenvInventory;
    env.equippedWeaponType = UiskillenvWeapon;
    env.mapId = MissionCliGetMapId;
    env.playerId = MissionCliGetPlayerId;
    env.prefGetValue = PrefGetValue;
    env.prefSetValue = PrefSetValue;
    env.deviceCaps = UiskillenvCaps;
    env.fileInArchive = UiskillenvInArchive;
    env.mapIsPvp = MissionCliIsMapPvp;
    // The struct is copied, so the local may go out of scope.
    UiSkillSetEnv(&env);
}
