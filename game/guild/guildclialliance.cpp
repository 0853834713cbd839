// The guild client's alliance (the guilds allied with the player's guild)
// and the location owner list (the locations guilds hold).
#include "base/rtl/rtllog.h"
#include "game/guild/guildcliint.h"

#include <algorithm>

namespace {

typedef std::list<GuildCliAllianceEntry>::iterator GuildallianceIt;

// Compares keys and not guild ids, since ids can be 0 after GuildCliAllianceForgetIds while the
// key stays with the entry.
GuildallianceIt GuildallianceFind(GuildCliContext* context, const GuildCliKey& key)
{
    return std::find_if(context->alliance.begin(), context->alliance.end(),
                        [&](const GuildCliAllianceEntry& entry) { return entry.key == key; });
}

// The message data is the address of this parameter, a pointer to the entry, and is good only
// during the call.
void GuildallianceBroadcastEntry(const GuildCliAllianceEntry* entry)
{
    GuildCliBroadcast(GUILD_UI_MSG_ALLIANCE_ENTRY, &entry,
                      {entry->guildId, entry->role, entry->value});
}

// Takes the id by value, so the address sent does not point into a list entry that the caller is
// about to erase.
void GuildallianceBroadcastRemoved(uint32_t guildId)
{
    GuildCliBroadcast(GUILD_UI_MSG_ALLIANCE_REMOVED, &guildId, {guildId});
}

// The entry of a guild id (0: the own), list first; null when none.
const GuildCliAllianceEntry* GuildallianceByGuild(uint32_t guildId)
{
    GuildCliContext* context = GuildCliGetContext();
    if (!guildId)
        guildId = context->playerGuildId;
    for (const GuildCliAllianceEntry& entry : context->alliance)
        if (entry.guildId == guildId)
            return &entry;
    const GuildCliAllianceEntry* own = context->allianceOwn.get();
    return own && own->guildId == guildId ? own : nullptr;
}

} // namespace

// Adds or replaces the entry with this key. The guild's record must already be known, or nothing
// changes. An existing entry is announced as removed and erased before the new one goes in, so a
// key appears once in the list.
void GuildCliAllianceAdd(uint32_t guildId, const GuildCliKey& key, uint32_t role, uint32_t value)
{
    GuildCliContext* context = GuildCliGetContext();
    GuildCliGuild* guild = context->guilds.count(guildId) ? &context->guilds[guildId] : nullptr;
    if (!guild) {
        LOG_AT(2, "Guild: %u Rank: %u", guildId, role);
        return;
    }
    if (role == 2)
        GuildCliInviteDropKind(0, true);
    const GuildCliAllianceEntry* own = context->allianceOwn.get();
    GuildallianceIt old = GuildallianceFind(context, key);
    if (old != context->alliance.end()) {
        const uint32_t oldRole = old->role;
        GuildallianceBroadcastRemoved(old->guildId);
        context->alliance.erase(old);
        // With the allied head gone, GuildCliGetAllianceHeadId falls back to the own entry, so
        // that entry is shown again.
        if (oldRole == GUILD_ALLIANCE_ROLE_HEAD && own)
            GuildallianceBroadcastEntry(own);
    } else if (context->alliance.size() >= GUILD_ALLIANCE_MAX) {
        // The cap is tested only for a new key. Replacing at 256 entries first drops to 255, so it
        // can go ahead.
        LOG_AT(1, "Guild: more than %u allied guilds; the new one dropped", GUILD_ALLIANCE_MAX);
        return;
    }
    const GuildCliAllianceEntry entry = {guildId, value, role, key};
    const GuildCliAllianceEntry* added;
    // A head goes to the front because GuildCliGetAllianceHeadId and GuildCliGetPlayerInfo look
    // only there for it. It takes the place of the own entry, which is therefore announced as
    // removed.
    if (role == GUILD_ALLIANCE_ROLE_HEAD) {
        if (own)
            GuildallianceBroadcastRemoved(own->guildId);
        added = &context->alliance.emplace_front(entry);
    } else {
        added = &context->alliance.emplace_back(entry);
    }
    GuildallianceBroadcastEntry(added);
    guild->flags |= GUILD_FLAG_ALLIED;
}

void GuildCliAllianceRemove(const GuildCliKey& key)
{
    GuildCliContext* context = GuildCliGetContext();
    if (GuildCliGuild* guild = GuildCliFindGuildByKey(key))
        guild->flags &= ~GUILD_FLAG_ALLIED;
    const GuildCliAllianceEntry* own = context->allianceOwn.get();
    GuildallianceIt found = GuildallianceFind(context, key);
    uint32_t guildId, role;
    if (found != context->alliance.end()) {
        // Id and role are copied now because the iterator is no longer valid once the entry is
        // erased below.
        guildId = found->guildId;
        role = found->role;
    } else if (own && own->key == key) {
        guildId = own->guildId;
        role = own->role;
    } else {
        return;
    }
    if (guildId == context->playerGuildId) {
        // The player's guild left the alliance.
        context->alliance.clear();
        GuildCliBroadcast(GUILD_UI_MSG_ALLIANCE_EMPTIED, nullptr, {});
        // The own entry is not part of the list and outlives the clear, so it is announced again
        // after the emptied message.
        if (own)
            GuildallianceBroadcastEntry(own);
        return;
    }
    // When the key matched only the own entry, found is the end iterator, which must not be
    // erased.
    if (found != context->alliance.end())
        context->alliance.erase(found);
    GuildallianceBroadcastRemoved(guildId);
    if (role == GUILD_ALLIANCE_ROLE_HEAD && own)
        GuildallianceBroadcastEntry(own);
}

// Replaces any earlier own entry, so pointers to that one dangle. Its role is the head's from the
// start, which makes a guild without allies the head of its own alliance.
void GuildCliAllianceSetOwn(uint32_t guildId, const GuildCliKey& key)
{
    GuildCliContext* context = GuildCliGetContext();
    context->allianceOwn = std::make_unique<GuildCliAllianceEntry>(
        GuildCliAllianceEntry{guildId, 0, GUILD_ALLIANCE_ROLE_HEAD, key});
}

// Links a guild record to its alliance entry by key, giving the entry the id it lacks after
// GuildCliAllianceForgetIds. The own guild's record gets the allied flag here as well.
void GuildCliAllianceOnRecord(GuildCliGuild* guild)
{
    GuildCliContext* context = GuildCliGetContext();
    GuildCliAllianceEntry* entry = nullptr;
    GuildallianceIt found = GuildallianceFind(context, guild->key);
    if (found != context->alliance.end())
        entry = &*found;
    else if (context->allianceOwn && context->allianceOwn->key == guild->key)
        entry = context->allianceOwn.get();
    if (!entry)
        return;
    entry->guildId = guild->id;
    guild->flags |= GUILD_FLAG_ALLIED;
}

void GuildCliAllianceClear(bool notify)
{
    GuildCliContext* context = GuildCliGetContext();
    context->alliance.clear();
    context->allianceOwn.reset();
    if (notify)
        GuildCliBroadcast(GUILD_UI_MSG_ALLIANCE_EMPTIED, nullptr, {});
}

void GuildCliAllianceForgetIds()
{
    GuildCliContext* context = GuildCliGetContext();
    for (GuildCliAllianceEntry& entry : context->alliance)
        entry.guildId = 0;
    if (context->allianceOwn)
        context->allianceOwn->guildId = 0;
}

uint32_t GuildCliGetAllianceHeadId()
{
    const GuildCliContext* context = GuildCliGetContext();
    if (!context->alliance.empty() &&
        context->alliance.front().role == GUILD_ALLIANCE_ROLE_HEAD)
        return context->alliance.front().guildId;
    return context->allianceOwn ? context->allianceOwn->guildId : 0;
}

bool GuildCliIsAllianceLeader()
{
    const GuildCliContext* context = GuildCliGetContext();
    // The test for a nonzero id matters because forgotten ids are 0 on both sides and would
    // compare equal. For example, guild 12 at rank 5 leads while its own entry is the head, but
    // not once an allied head with id 30 is at the front.
    return context->playerGuildId && context->playerRank == GUILD_RANK_LEADER &&
           GuildCliGetAllianceHeadId() == context->playerGuildId;
}

const GuildCliKey* GuildCliGetAllianceGuid(uint32_t guildId)
{
    const GuildCliAllianceEntry* entry = GuildallianceByGuild(guildId);
    return entry ? &entry->key : nullptr;
}

uint32_t GuildCliGetAllianceRole(uint32_t guildId)
{
    const GuildCliAllianceEntry* entry = GuildallianceByGuild(guildId);
    return entry ? entry->role : 0;
}

// The own entry is returned only when the list is empty, and passing it back finds no match and
// ends the walk. The argument is compared by address and not read.
const GuildCliAllianceEntry* GuildCliAllianceNext(const GuildCliAllianceEntry* entry)
{
    const GuildCliContext* context = GuildCliGetContext();
    if (!entry)
        return context->alliance.empty() ? context->allianceOwn.get()
                                         : &context->alliance.front();
    for (auto it = context->alliance.begin(); it != context->alliance.end(); ++it)
        if (&*it == entry) {
            ++it;
            return it == context->alliance.end() ? nullptr : &*it;
        }
    return nullptr;
}

void GuildCliGetPlayerInfo(uint32_t* faction, uint32_t* points)
{
    const GuildCliContext* context = GuildCliGetContext();
    *faction = GUILD_FACTION_NONE;
    *points = 0;
    if (context->alliance.empty()) {
        const GuildCliGuild* guild =
            context->allianceOwn ? GuildCliFindGuild(context->allianceOwn->guildId) : nullptr;
        // The entry's id is tested as well as the record, because GuildCliFindGuild takes 0 as the
        // player's guild and could return a record for an entry whose id is unknown.
        if (context->allianceOwn && context->allianceOwn->guildId && guild) {
            *faction = guild->faction;
            *points = guild->factionPoints;
        }
        return;
    }
    const uint32_t headId = context->alliance.front().guildId;
    const GuildCliGuild* head = headId ? GuildCliFindGuild(headId) : nullptr;
    if (!head)
        return;
    *faction = head->faction;
    // Sums the points of entries with role 2 or more whose faction matches the front entry's. A
    // head of faction 1 with 500 points, an ally of faction 1 with 200 and one of faction 0 with
    // 900 give 700.
    for (const GuildCliAllianceEntry& entry : context->alliance) {
        if (entry.role < 2 || !entry.guildId)
            continue;
        const GuildCliGuild* guild = GuildCliFindGuild(entry.guildId);
        if (guild && guild->faction == head->faction)
            *points += guild->factionPoints;
    }
}

// ---------------------------------------------------------------------------
// Location owners

void GuildCliLocationAdd(const GuildCliLocation& location)
{
    GuildCliContext* context = GuildCliGetContext();
    // Checked before anything else, since side indexes locationSideCounts; a rejected location
    // does not start a new list either.
    if (location.side >= GUILD_LOCATION_SIDES) {
        LOG_AT(1, "Guild: location %u of side %u dropped", location.mapId, location.side);
        return;
    }
    // The first location after a completed list starts a new one, so the old contents are dropped
    // here; later ones append until GuildCliLocationsComplete.
    if (context->locationsComplete) {
        GuildCliLocationsClear();
        context->locationsComplete = false;
    }
    if (context->locations.size() >= GUILD_LOCATIONS_MAX) {
        LOG_AT(1, "Guild: more than %u locations; location %u dropped", GUILD_LOCATIONS_MAX,
               location.mapId);
        return;
    }
    context->locations.push_back(location);
    ++context->locationSideCounts[location.side];
}

void GuildCliLocationsComplete(uint32_t word, uint32_t value)
{
    GuildCliContext* context = GuildCliGetContext();
    context->locationListWord = word;
    context->locationListValue = value;
    context->locationsComplete = true;
    // GuildCliFindLocation searches by halves and needs this order. Equal map ids keep their
    // arrival order, so the earliest is the one found.
    std::stable_sort(context->locations.begin(), context->locations.end(),
                     [](const GuildCliLocation& a, const GuildCliLocation& b) {
                         return a.mapId < b.mapId;
                     });
    GuildCliBroadcast(GUILD_UI_MSG_LOCATIONS, nullptr, {uint32_t(context->locations.size())});
}

void GuildCliLocationsClear()
{
    GuildCliContext* context = GuildCliGetContext();
    context->locations.clear();
    context->locationSideCounts[0] = context->locationSideCounts[1] = 0;
}

const GuildCliLocation* GuildCliFindLocation(uint32_t mapId)
{
    const GuildCliContext* context = GuildCliGetContext();
    // A list still arriving is unsorted, so lookups give null until it is complete.
    if (!context->locationsComplete)
        return nullptr;
    auto found = std::lower_bound(
        context->locations.begin(), context->locations.end(), mapId,
        [](const GuildCliLocation& location, uint32_t id) { return location.mapId < id; });
    // The search stops at the first map id not below the one wanted: with 3, 5 and 9, asking for 7
    // stops at 9, which the equality test rejects. The pointer leads into the vector and lasts
    // only until the list next changes.
    return found != context->locations.end() && found->mapId == mapId ? &*found : nullptr;
}

// While a new list is arriving this is still the value of the previous one.
uint32_t GuildCliGetLocationListValue()
{
    return GuildCliGetContext()->locationListValue;
}
