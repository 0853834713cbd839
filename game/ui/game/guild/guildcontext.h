// The guild window's context beside the game UI's: the page last chosen in
// the navigation and which member and alliance groups are collapsed. It
// survives closing the window and changing maps, and is zeroed when the
// game UI's context is reset.
#pragma once

#include <cstdint>

// The navigation's pages, in tab order.
enum : uint32_t
{
    GUILD_PAGE_ROSTER = 0,
    GUILD_PAGE_STATUS = 1,
    GUILD_PAGE_INVITES = 2,
    GUILD_PAGE_ALLIANCE = 3,
    GUILD_PAGES = 4,
};

struct GuildContext
{
    uint32_t selectedPage = GUILD_PAGE_ROSTER;
    uint32_t collapsedAlliance = 0; // bit n: the alliance group of kind n
    uint32_t collapsedMembers = 0;  // bit n: the member group of rank n
};

void GuildContextCreate();
void GuildContextDestroy();
void GuildContextReset();
// The current context (there must be one).
GuildContext* GuildContextGet();

// Sets or clears bit n of a collapse mask (n past the mask: nothing).
void GuildContextSetCollapsed(uint32_t* mask, uint32_t n, bool collapsed);
bool GuildContextIsCollapsed(uint32_t mask, uint32_t n);
