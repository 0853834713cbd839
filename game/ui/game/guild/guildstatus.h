// The guild's status page: the message of the day with its author, which
// officers and the leader edit in place, and the guild's history, newest
// event at the top.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const uint32_t GUILD_STATUS_CHILD_MOTD = 0;
const uint32_t GUILD_STATUS_CHILD_HISTORY = 1;
enum : uint32_t
{
    GUILD_MOTD_CHILD_TITLE = 0,
    GUILD_MOTD_CHILD_AUTHOR = 1,
    GUILD_MOTD_CHILD_EDIT = 2,
    GUILD_MOTD_CHILD_EDIT_BUTTON = 3,
    GUILD_MOTD_CHILD_CANCEL = 4,
    GUILD_MOTD_CHILD_SUBMIT = 5,
};
const uint32_t GUILD_HISTORY_CHILD_TITLE = 0;
const uint32_t GUILD_HISTORY_CHILD_LIST = 1;

int32_t GuildStatusProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildMotdProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildHistoryProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The coded line of a history event.
const char16_t* GuildHistoryText(uint32_t time, const char16_t* codedText);
