// The guild roster: every member of the guild in collapsible groups by rank
// (leader, officers, members, invited players, guests), each headed by its
// name and its online and total counts; each member a row with its action
// menu, name and online state or the time since it was last seen.
#pragma once

#include "engine/frame/frame.h"
#include "game/const/programmer/consttime.h"
#include "game/guild/guildcli.h"

#include <cstdint>
#include <vector>

// Children of the roster page and a row (a group's: guildwindow.h).
const uint32_t GUILD_ROSTER_CHILD_MEMBERS = 0;
const uint32_t GUILD_ROSTER_CHILD_TABARD = 1;
const uint32_t GUILD_ROW_CHILD_MENU = 0;
const uint32_t GUILD_ROW_CHILD_NAME = 1;
const uint32_t GUILD_ROW_CHILD_STATUS = 2;
const uint32_t GUILD_ROW_CHILD_CONFIRM = 3;
// Member row control messages.
const uint32_t GUILD_ROW_MSG_GET_ONLINE = 72; // out: uint32_t, the member's online state shown
const uint32_t GUILD_ROW_MSG_BIND = 73;       // msg: GuildCliMember, the member's new record
const uint32_t GUILD_ROW_MSG_TICK = 74;       // msg: uint32_t, the clock now (ms)

// Member ranks.
const uint32_t GUILD_RANK_INVITED = 1;
const uint32_t GUILD_RANK_GUEST = 2;
const uint32_t GUILD_RANK_MEMBER = 3;

// The roster's refresh of the offline ages.
const float GUILD_ROSTER_TICK_SECONDS = 60;

int32_t GuildRosterProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildMemberGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildMemberRowProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The member list of a roster page (0: none).
uint32_t GuildRosterGetList(uint32_t roster);

// How long a member has been offline at the clock value now: the minutes
// the server gave plus the time since they arrived (a modular difference of
// the millisecond clock; a negative one counts as 0), split into unit and
// count. A member whose offline time is not known is minutes, 0.
ConstElapsed GuildMemberOffline(const GuildCliMember& member, uint32_t now);
// Whether member a sorts after member b: online ones first by name, then the
// offline ones whose time is known, most recently seen first, then the rest
// by name.
bool GuildMemberSortsAfter(const GuildCliMember& a, const GuildCliMember& b, uint32_t now);
// A rank's place among the groups: leader, officers, members, invited,
// guests, others.
uint32_t GuildGroupOrder(uint32_t rank);
// The coded header of a group with those counts.
const char16_t* GuildGroupHeaderText(uint32_t rank, uint32_t online, uint32_t total);

// The action menu of a member's row for the player: its entries in order.
struct GuildMenuEntry
{
    uint32_t action;
    uint32_t textId;
    bool enabled;
    uint32_t group;
};
std::vector<GuildMenuEntry> GuildMemberMenu(const GuildCliMember& member);
// The coded text of a member's tooltip at the clock value now.
const char16_t* GuildMemberTipText(const GuildCliMember* member, uint32_t now);
// Whether the row's menu button is enabled.
bool GuildMemberMenuEnabled(const GuildCliMember& member);
// The confirmation text of an action (0: none, it runs at once).
uint32_t GuildMemberConfirmText(uint32_t action);
// The action's request, after its confirmation: the transaction id or 0.
uint32_t GuildMemberRunAction(uint32_t action, const GuildCliMember& member);

// Menu actions.
const uint32_t GUILD_ACTION_WHISPER = 19;
