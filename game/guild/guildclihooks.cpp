/*
 * Forgets the own guild by zeroing its id, which matches no guild.
 */
#include "game/guild/guildclihooks.h"

#include "game/guild/guildcli.h"

uint32_t GuildCliGetMaxValue()
{
    return 0;
}

void GuildCliClearPlayerGuild()
{
    GuildCliGetContext()->playerGuildId = 0;
}

void GuildCliRefresh() {}

void GuildCliResetForMap() {}
