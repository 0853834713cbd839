// The hero commander registry.
#include "game/ui/game/agents/gmhero.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/frame/frame.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/ui/game/view/gmmsg.h"

namespace {

// Gives the player's heroes their commander slots and keeps them there while the party changes.
// Two structures in the GmContext hold the state and must change together: heroCommanderSlot maps
// a slot to a hero id, 0 meaning free, and commanders holds one record per hero, sorted by hero id
// for binary search. A hero's slot stays fixed as long as it has a record, while its roster index
// follows the party list. Adding and removing handle one hero; HeroCommanderRefresh brings the
// whole registry in line with the party.
const uint32_t GMHERO_NO_ROSTER = ~0u;
const unsigned GMHERO_PREF_SPLIT = 3;

struct GmheroActive
{
    uint32_t rosterIndex;
    uint32_t heroId;
};

// The index of the first record whose hero id is not below the hero's.
unsigned GmheroLowerBound(const GmContext& context, uint32_t heroId)
{
    // With ids 10, 20 and 30, looking for 20 gives 1, 25 gives 2 and 40 gives 3, which is the
    // count. A result may therefore be past the end or name another hero, and callers must check
    // both.
    unsigned low = 0, high = context.commanders.Count();
    while (low < high) {
        const unsigned mid = (low + high) / 2;
        if (context.commanders[mid].heroId < heroId)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The hero's record, or a new one in the lowest free slot; null when every
// slot is taken.
GmHeroCommander* HeroCommanderAddSlot(uint32_t heroId)
{
    GmContext* context = GmContextGet();
    // A hero that already has a record keeps its slot, so adding it twice is harmless.
    if (GmHeroCommander* commander = HeroCommanderGetSlot(heroId))
        return commander;
    unsigned slot = 0;
    while (slot < GM_HERO_SLOTS && context->heroCommanderSlot[slot])
        ++slot;
    if (slot == GM_HERO_SLOTS) {
        LOG_AT(2, "Hero %u: every commander slot is taken; it gets none", heroId);
        return nullptr;
    }
    context->heroCommanderSlot[slot] = heroId;
    const unsigned at = GmheroLowerBound(*context, heroId);
    // Inserting at the lower bound keeps the array sorted, which the search depends on. The roster
    // index is unknown here; the callers fill it in. The pointer returned is into the array, so a
    // later insert or removal can make it name another record.
    context->commanders.Insert(at, GmHeroCommander{GMHERO_NO_ROSTER, slot, heroId});
    return &context->commanders[at];
}

void GmheroRemoveRecord(GmContext* context, unsigned index)
{
    // The slot is read and freed before the record goes, because afterwards the index names the
    // next hero.
    const uint32_t slot = context->commanders[index].slotIndex;
    ASSERT_MSG(slot < GM_HERO_SLOTS, "slotIndex < arrsize(context->heroCommanderSlot)");
    context->heroCommanderSlot[slot] = 0;
    context->commanders.RemoveAt(index);
}

// Slot 2 gives 51 + 2 = 53, while slot 3 gives 91 + 3 = 94: the slot itself is added, not its
// distance from the split.
unsigned GmheroWindowPref(uint32_t slot)
{
    return slot < GMHERO_PREF_SPLIT ? GM_PREF_WINDOW_HERO_COMMANDER_A + slot
                                    : GM_PREF_WINDOW_HERO_COMMANDER_B + slot;
}

} // namespace

GmHeroCommander* HeroCommanderGetSlot(uint32_t heroId)
{
    GmContext* context = GmContextGet();
    const unsigned at = GmheroLowerBound(*context, heroId);
    if (at < context->commanders.Count() && context->commanders[at].heroId == heroId)
        return &context->commanders[at];
    return nullptr;
}

GmHeroCommander* HeroCommanderGetSlotRecord(uint32_t slot)
{
    if (slot >= GM_HERO_SLOTS)
        return nullptr;
    const uint32_t heroId = GmContextGet()->heroCommanderSlot[slot];
    return heroId ? HeroCommanderGetSlot(heroId) : nullptr;
}

// Start with *index at 0. With slots 0 and 2 taken, the calls return slot 0 (index now 1), slot 2
// (index 3) and then null. The order is that of the slots, not of the party.
GmHeroCommander* HeroCommanderEnum(unsigned* index)
{
    ASSERT_MSG(index, "enumIndex");
    while (*index < GM_HERO_SLOTS) {
        GmHeroCommander* commander = HeroCommanderGetSlotRecord((*index)++);
        if (commander)
            return commander;
    }
    return nullptr;
}

GmHeroCommander* HeroCommanderAddHero(uint32_t heroId)
{
    const uint32_t player = MissionCliGetPlayerId();
    uint32_t roster = 0;
    for (unsigned i = 0; const PartyCliHero* hero = PartyCliGetHero(0, i); ++i) {
        if (hero->ownerPlayerId != player)
            continue;
        if (hero->agentId == heroId) {
            GmHeroCommander* commander = HeroCommanderAddSlot(heroId);
            if (commander)
                commander->rosterIndex = roster;
            return commander;
        }
        // Counts the player's own heroes alone, so heroes of other players in the list leave no
        // gaps in the roster indexes.
        ++roster;
    }
    LOG_AT(2, "Hero %u is not among the player's heroes of the party; it gets no commander slot",
           heroId);
    return nullptr;
}

void HeroCommanderRemoveHero(uint32_t heroId)
{
    GmContext* context = GmContextGet();
    const GmHeroCommander* commander = HeroCommanderGetSlot(heroId);
    if (!commander)
        return;
    // Copied first, since the removal shifts the records and the pointer would then name another
    // hero.
    const uint32_t removedRoster = commander->rosterIndex;
    GmheroRemoveRecord(context, unsigned(commander - context->commanders.Ptr()));
    for (unsigned i = 0; i < context->commanders.Count(); ++i) {
        GmHeroCommander& later = context->commanders[i];
        // GMHERO_NO_ROSTER is the largest value and would pass for a later place, so it is
        // excluded by name. Removing place 1 of 0, 1, 2 leaves 0 alone and turns 2 into 1; slots
        // do not move.
        if (removedRoster == GMHERO_NO_ROSTER || later.rosterIndex == GMHERO_NO_ROSTER ||
            later.rosterIndex <= removedRoster)
            continue;
        --later.rosterIndex;
        // The party list names heroes by their agents.
        uint32_t agent = later.heroId;
        FrameBroadcastMessage(GM_UI_MSG_HERO_ROSTER_MOVED, &agent, nullptr);
    }
}

void HeroCommanderRefresh()
{
    GmContext* context = GmContextGet();
    const uint32_t player = MissionCliGetPlayerId();
    GmheroActive active[GM_HERO_SLOTS];
    unsigned activeCount = 0;
    for (unsigned i = 0; const PartyCliHero* hero = PartyCliGetHero(0, i); ++i) {
        if (hero->ownerPlayerId != player)
            continue;
        if (activeCount == GM_HERO_SLOTS) {
            LOG_AT(2, "Hero %u is one more than the %u a player commands; it gets no slot",
                   hero->agentId, GM_HERO_SLOTS);
            continue;
        }
        active[activeCount] = {activeCount, hero->agentId};
        ++activeCount;
    }
    // Departed heroes go before new ones are added, so a full registry has free slots for
    // replacements. Walking backwards keeps the indexes still to be visited valid as records are
    // removed.
    for (unsigned i = context->commanders.Count(); i-- > 0;) {
        bool found = false;
        for (unsigned a = 0; a < activeCount && !found; ++a)
            found = active[a].heroId == context->commanders[i].heroId;
        if (!found)
            GmheroRemoveRecord(context, i);
    }
    for (unsigned a = 0; a < activeCount; ++a) {
        GmHeroCommander* commander = HeroCommanderAddSlot(active[a].heroId);
        if (!commander)
            continue;
        commander->rosterIndex = active[a].rosterIndex;
        // The saved visibility belongs to the slot, so whichever hero now holds it gets the show
        // message if that window was open.
        if (PrefGetWindowVisible(GmheroWindowPref(commander->slotIndex))) {
            uint32_t heroId = commander->heroId;
            FrameBroadcastMessage(GM_MSG_HERO_SLOT_SHOW, &heroId, nullptr);
        }
    }
}
