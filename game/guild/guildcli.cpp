#include "game/guild/guildcli.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlprop.h"

namespace {

void* GuildCliCreate()
{
    return MEM_NEW(GuildCliContext);
}

void GuildCliDestroy(void* value)
{
    GuildCliContext* context = static_cast<GuildCliContext*>(value);
    MEM_DELETE(context);
}

struct CGuildCliRegister
{
    CGuildCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_GUILD, GuildCliCreate);
        PropRegisterDestroy(PROP_SLOT_GUILD, GuildCliDestroy);
    }
} s_guildCliRegister;

const GuildCliGuild* GuildCliFind(uint32_t guildId)
{
    const GuildCliContext* context = GuildCliGetContext();
    if (!guildId)
        guildId = context->playerGuildId;
    auto found = context->guilds.find(guildId);
    return found == context->guilds.end() ? nullptr : &found->second;
}

} // namespace

GuildCliContext* GuildCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_GUILD);
    if (!context) {
        context = GuildCliCreate();
        PropContextSetSlot(PROP_SLOT_GUILD, context);
    }
    return static_cast<GuildCliContext*>(context);
}

uint32_t GuildCliGetPlayerGuildId()
{
    return GuildCliGetContext()->playerGuildId;
}

const char16_t* GuildCliGetTag(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFind(guildId);
    return guild && !guild->tag.empty() ? guild->tag.c_str() : nullptr;
}

uint32_t GuildCliGetMemberFlags(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFind(guildId);
    return guild ? guild->memberFlags : 0;
}

bool GuildCliIsFlagged(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFind(guildId);
    return guild && (guild->flags & 1);
}

const GuildCliCape* GuildCliGetCape(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildCliFind(guildId);
    return guild && guild->status >= GUILD_STATUS_CAPE ? &guild->cape : nullptr;
}
