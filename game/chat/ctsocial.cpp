// The chat modules' view of the guild and trade clients.
#include "game/chat/ctsocial.h"

namespace {

// LEAD: once the guild and trade clients' getters are on main, these
// defaults become the real sources:
//   playerName      -> GuildCliGetPlayerName()
//   nextMember      -> GuildCliNextMember(index): member->name, member->online
//   isTradePartner  -> TradeCliIsPartner(name)
ChatSocialSources s_chatSocial;

} // namespace

void ChatSetSocialSources(const ChatSocialSources& sources)
{
    s_chatSocial = sources;
}

const char16_t* ChatSocialPlayerName()
{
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
