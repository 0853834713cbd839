// The guild client: the guilds the game server has told the client about and
// the local player's own guild. Its state lives in a context record in slot
// 15 of the thread's property context. Until the guild client handles its
// messages, tests fill the context; nothing else writes it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// A guild's cape: the tabard that composites and vendor windows draw.
struct GuildCliCape
{
    uint32_t baseColour = 0; // packed guild colours
    uint32_t secondColour = 0;
    uint32_t emblemColour = 0;
    uint32_t pattern = 0;
    uint32_t layerImage = 0;
    uint32_t emblem = 0;
    uint32_t trim = 0; // 0 none, 1 to 13
};

// From this status on a guild shows its cape.
const uint32_t GUILD_STATUS_CAPE = 20;

struct GuildCliGuild
{
    std::u16string tag; // empty: none
    uint32_t flags = 0;
    uint32_t memberFlags = 0;
    uint32_t status = 0;
    GuildCliCape cape;
};

struct GuildCliContext
{
    uint32_t playerGuildId = 0;
    std::map<uint32_t, GuildCliGuild> guilds; // by guild id
};

// The current thread's context, created on first use.
GuildCliContext* GuildCliGetContext();

// Queries by guild id; id 0 stands for the local player's own guild, and a
// guild the client does not know gives the stated default.
uint32_t GuildCliGetPlayerGuildId();
// The guild's tag, or null.
const char16_t* GuildCliGetTag(uint32_t guildId);
// 0 for an unknown guild.
uint32_t GuildCliGetMemberFlags(uint32_t guildId);
// Bit 0 of the guild's flags.
bool GuildCliIsFlagged(uint32_t guildId);
// The cape when the guild's status is at least GUILD_STATUS_CAPE, else null.
const GuildCliCape* GuildCliGetCape(uint32_t guildId);
