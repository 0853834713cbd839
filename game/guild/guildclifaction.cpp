// The faction value of the location owner list.
#include "game/guild/guildclifaction.h"
#include "game/guild/guildcli.h"

uint32_t GuildCliGetFactionValue()
{
    return GuildCliGetContext()->locationListWord;
}
