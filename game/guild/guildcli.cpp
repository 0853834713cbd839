/*
 * Keeps the guild state in a property slot, looks records up in it and empties it. The queries
 * reach it through GuildCliGetContext; those about one guild go on through GuildCliFindGuild,
 * where id 0 stands for the player's guild, and turn a missing record into a default.
 * GuildCliBroadcast carries changes to the frames and then to an observer kept outside the
 * context. The resets differ in depth: GuildCliClearPlayerGuild forgets id and rank,
 * GuildCliResetForMap also drops the guild records, and GuildCliReset goes on to the name, message
 * of the day, alliance, events, invitations and members.
 */
#include "game/guild/guildcli.h"

#include "base/rtl/hash.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frame.h"
#include "game/guild/guildcliint.h"
#include "game/guild/guildclihooks.h"
#include "game/mission/missioncli.h"

#include <cstring>
#include <vector>

namespace {

GuildCliUiObserver s_guildcliObserver;

void* GuildCliCreate()
{
    return MEM_NEW(GuildCliContext);
}

void GuildCliDestroy(void* value)
{
    GuildCliContext* context = static_cast<GuildCliContext*>(value);
    MEM_DELETE(context);
}

// Constructing the static object does the registration, so no explicit init call is needed.
struct CGuildCliRegister
{
    CGuildCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_GUILD, GuildCliCreate);
        PropRegisterDestroy(PROP_SLOT_GUILD, GuildCliDestroy);
    }
} s_guildCliRegister;

const char16_t GUILDCLI_EMPTY[] = u"";

// The three go together: guildKeys holds ids into guilds, and flaggedGuildId is a guild id too.
// Pointers obtained from GuildCliFindGuild dangle afterwards.
void GuildCliClearGuilds(GuildCliContext* context)
{
    context->guilds.clear();
    context->guildKeys.clear();
    context->flaggedGuildId = 0;
}

} // namespace

size_t GuildCliKeyHash::operator()(const GuildCliKey& key) const
{
    return HashBuffer(key.bytes, sizeof(key.bytes));
}

GuildCliContext* GuildCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_GUILD);
    if (!context) {
        context = GuildCliCreate();
        PropContextSetSlot(PROP_SLOT_GUILD, context);
    }
    return static_cast<GuildCliContext*>(context);
}

// Uses find rather than the index operator, so asking about an unknown id does not create a blank
// record. The pointer stays good while other guilds come and go, because map nodes do not move.
GuildCliGuild* GuildCliFindGuild(uint32_t guildId)
{
    GuildCliContext* context = GuildCliGetContext();
    if (!guildId)
        guildId = context->playerGuildId;
    auto found = context->guilds.find(guildId);
    return found == context->guilds.end() ? nullptr : &found->second;
}

GuildCliGuild* GuildCliFindGuildByKey(const GuildCliKey& key)
{
    GuildCliContext* context = GuildCliGetContext();
    auto found = context->guildKeys.find(key);
    if (found == context->guildKeys.end())
        return nullptr;
    auto guild = context->guilds.find(found->second);
    // The id found by key may by now belong to a record with another key, so the record's own key
    // has to agree; otherwise the key counts as unknown.
    return guild != context->guilds.end() && guild->second.key == key ? &guild->second : nullptr;
}

// The observer gets a pointer into the initializer list, which ends with the call, so it must copy
// any words it wants to keep.
void GuildCliBroadcast(uint32_t msgId, void* data, std::initializer_list<uint32_t> words)
{
    FrameBroadcastMessage(msgId, data, nullptr);
    if (s_guildcliObserver)
        s_guildcliObserver(msgId, words.begin(), unsigned(words.size()));
}

void GuildCliSetUiObserver(GuildCliUiObserver observer)
{
    s_guildcliObserver = observer;
}

// Clears the whole field first, so a null text leaves an empty string and a shorter text leaves
// nothing of the old one behind it.
void GuildCliCopyText(char16_t* field, unsigned chars, const char16_t* text)
{
    std::memset(field, 0, chars * sizeof(char16_t));
    if (text)
        StrCopy(field, text, chars);
}

void GuildCliRefreshPlayerName()
{
    GuildCliContext* context = GuildCliGetContext();
    GuildCliCopyText(context->playerName, GUILD_PLAYER_NAME_CHARS, MissionCliGetCharName());
}

// ---------------------------------------------------------------------------
// Queries

uint32_t GuildCliGetPlayerGuildId()
{
    return GuildCliGetContext()->playerGuildId;
}

uint32_t GuildCliGetPlayerRank()
{
    return GuildCliGetContext()->playerRank;
}

const char16_t* GuildCliGetPlayerName()
{
    const GuildCliContext* context = GuildCliGetContext();
    return context->playerName[0] ? context->playerName : nullptr;
}

const GuildCliKey* GuildCliGetHallTravelData()
{
    return &GuildCliGetContext()->playerKey;
}

uint32_t GuildCliIsLoaded()
{
    return GuildCliGetContext()->loaded;
}

const char16_t* GuildCliGetName(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild ? guild->name.c_str() : nullptr;
}

const char16_t* GuildCliGetTag(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild && !guild->tag.empty() ? guild->tag.c_str() : nullptr;
}

uint32_t GuildCliGetStatus(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild ? guild->status : 0;
}

const GuildCliCape* GuildCliGetCape(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    // A status of 19 gives null and 20 gives the cape, so callers need no status test of their
    // own.
    return guild && guild->status >= GUILD_STATUS_CAPE ? &guild->cape : nullptr;
}

uint32_t GuildCliHasHall(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild && (guild->flags & GUILD_FLAG_HALL) ? 1 : 0;
}

uint32_t GuildCliIsAllied(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild && (guild->flags & GUILD_FLAG_ALLIED) ? 1 : 0;
}

bool GuildCliIsFlagged(uint32_t guildId)
{
    return GuildCliIsAllied(guildId) != 0;
}

uint32_t GuildCliGetMemberFlags(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild ? guild->memberFlags : 0;
}

void GuildCliGetFaction(uint32_t guildId, uint32_t* faction, uint32_t* points)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    *faction = guild ? guild->faction : GUILD_FACTION_NONE;
    *points = guild ? guild->factionPoints : 0;
}

uint32_t GuildCliGetValue40(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild ? guild->m_value40 : 0;
}

uint32_t GuildCliGetValue112(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild ? guild->m_value112 : 0;
}

uint32_t GuildCliGetValue124(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild ? guild->m_value124 : 0;
}

uint32_t GuildCliGetTerritory(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    return guild ? guild->territory : GUILD_TERRITORY_UNKNOWN;
}

uint32_t GuildCliGetFlaggedGuildId()
{
    return GuildCliGetContext()->flaggedGuildId;
}

uint32_t GuildCliGetHallMapId()
{
    const GuildCliContext* context = GuildCliGetContext();
    // Status is 0 when the own guild's record is missing, so a stored hall map is not reported
    // until that record has arrived.
    return GuildCliGetStatus(0) >= GUILD_STATUS_HALL ? context->hallMapId : GUILD_HALL_MAP_NONE;
}

uint32_t GuildCliGetHallGuildId(uint32_t mapId)
{
    const uint32_t own = GuildCliGetPlayerGuildId();
    // GUILD_HALL_MAP_NONE is ruled out first because GuildCliGetHallMapId returns that same value
    // for a guild without a hall, and the comparison would then match.
    return own && mapId != GUILD_HALL_MAP_NONE && GuildCliGetHallMapId() == mapId ? own : 0;
}

const char16_t* GuildCliGetMotd()
{
    return GuildCliGetContext()->motd;
}

const char16_t* GuildCliGetMotdAuthor()
{
    const GuildCliContext* context = GuildCliGetContext();
    return context->motd[0] ? context->motdAuthor : GUILDCLI_EMPTY;
}

uint32_t GuildCliGetMaxValue()
{
    return GuildCliGetContext()->m_maxValue;
}

// ---------------------------------------------------------------------------
// Resets

void GuildCliClearPlayerGuild()
{
    GuildCliContext* context = GuildCliGetContext();
    context->playerGuildId = 0;
    context->playerRank = 0;
}

// Alliance entries survive with their keys and roles but lose their guild ids;
// GuildCliAllianceOnRecord fills the ids in again as guild records arrive.
void GuildCliResetForMap()
{
    GuildCliContext* context = GuildCliGetContext();
    context->playerGuildId = 0;
    context->playerRank = 0;
    GuildCliAllianceForgetIds();
    GuildCliClearGuilds(context);
}

void GuildCliReset()
{
    GuildCliContext* context = GuildCliGetContext();
    std::memset(context->playerName, 0, sizeof(context->playerName));
    context->loaded = 0;
    context->playerGuildId = 0;
    context->m_maxValue = 0;
    context->playerRank = 0;
    context->hallMapId = GUILD_HALL_MAP_NONE;
    std::memset(context->motd, 0, sizeof(context->motd));
    std::memset(context->motdAuthor, 0, sizeof(context->motdAuthor));
    context->playerKey = {};
    // This broadcasts in the middle of the reset: the player's guild id and rank are already 0,
    // while the guild records, invitations and members are still to be cleared below.
    GuildCliAllianceClear(true);
    GuildCliEventsClear();
    GuildCliClearGuilds(context);
    GuildCliInvitesClear();
    GuildCliMembersClear();
}

// Two UI messages result: the emptied alliance from within GuildCliReset, then this one once all
// the clearing is done.
void GuildCliRefresh()
{
    GuildCliReset();
    GuildCliBroadcast(GUILD_UI_MSG_OWN_GUILD_CLEARED, nullptr, {});
}
