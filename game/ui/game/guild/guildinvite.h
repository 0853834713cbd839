// Guild invitations: the lists of the invitations the player holds (for the
// guild to join an alliance, to visit a guild hall as a guest, to join a
// guild) with accept and decline buttons, the invitations page that hosts
// them, and the edit with which officers and leaders invite a guild, a
// guest or a member, with its gold cost and confirmation.
#pragma once

#include "engine/frame/frame.h"
#include "game/guild/guildcli.h"

#include <cstdint>

enum : uint32_t
{
    GUILD_INVITE_ALLIANCE = 0,
    GUILD_INVITE_GUEST = 1,
    GUILD_INVITE_MEMBER = 2,
};

// Children of the invitations page, a list, a row and an invite edit.
const uint32_t GUILD_INVITES_CHILD_CREATE_TITLE = 0;
const uint32_t GUILD_INVITES_CHILD_CREATE = 1;
const uint32_t GUILD_INVITES_CHILD_MEMBER = 2;
const uint32_t GUILD_INVITES_CHILD_GUEST = 3;
enum : uint32_t
{
    GUILD_INVLIST_CHILD_HEADER = 0,
    GUILD_INVLIST_CHILD_LIST = 1,
    GUILD_INVLIST_CHILD_ACCEPT = 2,
    GUILD_INVLIST_CHILD_DECLINE = 3,
};
enum : uint32_t
{
    GUILD_INVROW_CHILD_GUILD = 0,
    GUILD_INVROW_CHILD_INVITER = 1,
    GUILD_INVROW_CHILD_TIME = 2,
};
enum : uint32_t
{
    GUILD_INVEDIT_CHILD_BUTTON = 0,
    GUILD_INVEDIT_CHILD_EDIT = 1,
    GUILD_INVEDIT_CHILD_GOLD = 2,
    GUILD_INVEDIT_CHILD_ERROR = 3,
    GUILD_INVEDIT_CHILD_CONFIRM = 4,
};

int32_t GuildInvitesPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Creation parameter of a list and an edit: the invitation type.
int32_t GuildInviteListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildInvitationProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildInviteEditProc(const FrameMsgHdr* hdr, void* msg, void* out);

// What an invitation of a type costs and sends.
struct GuildInviteDef
{
    uint32_t goldCost;
    uint32_t noGoldText;
    uint32_t maxChars;
    uint32_t transaction;
    uint32_t confirmText;
};
// Null (logged) for a type of 3 or more.
const GuildInviteDef* GuildInviteGetDef(uint32_t inviteType);

// The remaining time of a guest invitation at the clock value now: the text
// and its number (hours while at least an hour is left, else minutes).
struct GuildInviteLeft
{
    uint32_t textId;
    uint32_t value;
};
GuildInviteLeft GuildInviteRemaining(const GuildCliInvitation& invite, uint32_t now);

// The coded text of the invite edit's gold check for the gold carried, or
// null when it can be afforded.
const char16_t* GuildInviteGoldShort(uint32_t inviteType, uint32_t gold, const char16_t* name);
