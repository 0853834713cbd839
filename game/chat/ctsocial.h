// What the chat modules read of the guild and trade clients: the player's
// own name as the guild client knows it, the guild's online members, and
// the trade partner. Until those clients offer their getters the answers
// come from hooks that tests, tools and the program's start-up set.
#pragma once

#include <cstdint>

struct ChatSocialSources
{
    // The player's name, or null.
    const char16_t* (*playerName)();
    // The member after *index (start with 0): its name and online flag;
    // false at the end.
    bool (*nextMember)(unsigned* index, const char16_t** name, bool* online);
    // Whether the named player is the current trade partner.
    bool (*isTradePartner)(const char16_t* name);
};

// Null members answer "none".
void ChatSetSocialSources(const ChatSocialSources& sources);
const char16_t* ChatSocialPlayerName();
bool ChatSocialNextMember(unsigned* index, const char16_t** name, bool* online);
bool ChatSocialIsTradePartner(const char16_t* name);
