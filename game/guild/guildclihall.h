// The guild hall's three texts that the game view prints when the player
// enters a town: kind 0, 1 and 2. The server sends none of them yet, so every
// kind reads as none until a message carries them and sets them here.
#pragma once

#include <cstdint>

const uint32_t GUILD_HALL_INFO_KINDS = 3;
// The longest text kept, in characters without the terminator; a longer one
// is cut.
const unsigned GUILD_HALL_INFO_CHARS = 255;

// The literal text of that kind, or null when there is none (or the kind is
// out of range).
const char16_t* GuildCliGetHallInfo(uint32_t kind);
// Sets (or, with null or an empty text, clears) the text of that kind; a kind
// out of range is ignored.
void GuildCliSetHallInfo(uint32_t kind, const char16_t* text);
