// The guild window: the floating dialog in which the player sees and manages
// the guild. Its body is rebuilt whenever the player's guild membership
// changes: empty until the guild data arrived, the navigation (guild name,
// status line, hall travel button and the four pages) for a member of a
// guild, the invitations page for a player without one. The window owns the
// transaction manager for as long as it exists.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children of the window and of the navigation.
const uint32_t GUILD_CHILD_BODY = 0;
enum : uint32_t
{
    GUILD_NAV_CHILD_NAME = 0,
    GUILD_NAV_CHILD_STATUS = 1,
    GUILD_NAV_CHILD_TRAVEL = 2,
    GUILD_NAV_CHILD_PAGES = 3,
};

// Hall travel: by the guild's key (record: the key), and back out.
const uint32_t GUILD_UI_MSG_TRAVEL_HALL = 0x10000177;
const uint32_t GUILD_UI_MSG_TRAVEL_RETURN = 0x10000179;
// The map type of a guild hall.
const uint32_t GUILD_MAP_TYPE_HALL = 4;

int32_t GuildProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildNavProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Makes the window's procedure known by its dialog name.
void GuildRegister();

// The coded status line of the own guild.
const char16_t* GuildStatusLineText();
// The region code's name text.
uint32_t GuildRegionText(int32_t regionCode);
// Whether the travel button is shown, and whether it returns from the hall
// (else it travels to it).
bool GuildTravelShown();
bool GuildTravelReturns();
// Whether hall travel may be offered: the map's region type is not the one
// without halls. While observing a game, the map that counts is the one the
// player himself is in, not the observed one.
bool GuildHallTravelAllowed();
// While observing a game the guild is shown but not managed: no invitations,
// no explanations of them, no alliance leadership.
bool GuildIsObserving();

// A confirmation box (Yes reports notification 11, No 9 to the parent)
// with the coded text; 0 when it could not be made.
uint32_t GuildConfirmCreate(uint32_t parent, uint32_t childCode, const char16_t* body);

// Stacks a child of the given height from the top of a frame of that
// height; returns the new top. Hidden or missing children take no place.
float GuildStackTop(uint32_t child, float left, float top, float width, float height,
                    float frameHeight);
float GuildMeasureHeight(uint32_t child, float width);
