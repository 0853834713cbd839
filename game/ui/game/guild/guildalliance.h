// The guild's alliance page: the alliance's guilds in groups by their
// standing (head, members, invited), each with its tag, faction points and
// joining date, the alliance's tabard, the alliance actions the player's
// position allows, the incoming alliance invitations and, for the alliance
// leader, the edit that invites another guild.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const uint32_t GUILD_ALLIANCE_CHILD_GROUPS = 0;
const uint32_t GUILD_ALLIANCE_CHILD_TABARD = 1;
const uint32_t GUILD_ALLIANCE_CHILD_INCOMING = 2;
enum : uint32_t
{
    GUILD_ALLIANCE_BTN_REMOVE = 3,
    GUILD_ALLIANCE_BTN_LEAVE = 4,
    GUILD_ALLIANCE_BTN_RETURN = 5,
    GUILD_ALLIANCE_BTN_WITHDRAW = 6,
    GUILD_ALLIANCE_BTN_TRAVEL = 7,
    GUILD_ALLIANCE_CHILD_CONFIRM = 8,
};
const uint32_t GUILD_ALLIANCE_BUTTONS = 8; // codes 3 to 7 are used

int32_t GuildAlliancePageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildAllianceGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildAllianceRowProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The alliance buttons for a selection: shown and enabled, by code.
struct GuildAllianceState
{
    bool leader;       // the own guild heads the alliance and the player leads it
    uint32_t ownRank;  // the player's guild rank
    bool own;          // the selected guild is the player's
    uint32_t kind;     // the selected guild's standing (1 invited, 2 member, 3 head)
    uint32_t status;   // the selected guild's status
    bool selected;     // a guild is selected
    bool pending;      // a request is waiting for its answer
    bool returnExists; // on a guild-hall map where the own guild has no hall
    bool travelExists; // travel is possible from this map
};
struct GuildAllianceButtons
{
    bool shown[GUILD_ALLIANCE_BUTTONS];
    bool enabled[GUILD_ALLIANCE_BUTTONS];
};
GuildAllianceButtons GuildAllianceGetButtons(const GuildAllianceState& state);
// A group's place in the list: head, members, invited.
uint32_t GuildAllianceGroupOrder(uint32_t kind);
