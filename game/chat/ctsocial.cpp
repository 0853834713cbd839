// The chat modules' view of the guild and trade clients.
#include "game/chat/ctsocial.h"

#include "game/guild/guildcli.h"
#include "game/trade/tradecli.h"

namespace {

// Adapts the guild client's iterator to the nextMember hook. The index is written back even at the
// end, while name and online are set only when a member is found.
bool CtsocialNextGuildMember(unsigned* index, const char16_t** name, bool* online)
{
    uint32_t at = *index;
    const GuildCliMember* member = GuildCliNextMember(&at);
    *index = at;
    if (!member)
        return false;
    *name = member->name;
    *online = member->online != 0;
    return true;
}

// The guild and trade clients; tests set their own.
ChatSocialSources s_chatSocial = {GuildCliGetPlayerName, CtsocialNextGuildMember,
                                  TradeCliIsPartner};

} // namespace

// Replaces all three hooks together, so a caller that wants to change one must pass the other two
// as well.
void ChatSetSocialSources(const ChatSocialSources& sources)
{
    s_chatSocial = sources;
}

const char16_t* ChatSocialPlayerName()
{
    // A null hook is legal and answers as if there were no name.
    return s_chatSocial.playerName ? s_chatSocial.playerName() : nullptr;
}

bool ChatSocialNextMember(unsigned* index, const char16_t** name, bool* online)
{
    return s_chatSocial.nextMember && s_chatSocial.nextMember(index, name, online);
}

bool ChatSocialIsTradePartner(const char16_t* name)
{
    return s_chatSocial.isTradePartner && s_chatSocial.isTradePartner(name);
}
