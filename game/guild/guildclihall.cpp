/*
 * Keeps one string per kind in file-local state; an empty string stands for no text, so the getter
 * answers null for it.
 */
#include "game/guild/guildclihall.h"

#include <string>

namespace {

struct GuildHallContext
{
    std::u16string texts[GUILD_HALL_INFO_KINDS];
};

GuildHallContext s_guildHall;

} // namespace

const char16_t* GuildCliGetHallInfo(uint32_t kind)
{
    if (kind >= GUILD_HALL_INFO_KINDS || s_guildHall.texts[kind].empty())
        return nullptr;
    // The pointer is good until this kind is set again.
    return s_guildHall.texts[kind].c_str();
}

void GuildCliSetHallInfo(uint32_t kind, const char16_t* text)
{
    if (kind >= GUILD_HALL_INFO_KINDS)
        return;
    std::u16string& slot = s_guildHall.texts[kind];
    slot.clear();
    for (unsigned i = 0; text && text[i] && i < GUILD_HALL_INFO_CHARS; ++i)
        slot += text[i];
}
