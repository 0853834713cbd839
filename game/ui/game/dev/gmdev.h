// Developer commands of the game view: the extra keys of game masters (with
// control and shift) for debug switches, the developer windows, a
// post-processing preset cycle, the skill-use log, the concise-description
// quick toggle, the fly camera and two chat commands.
#pragma once

#include <cstdint>
#include <string>

// The developer windows' child codes.
const uint32_t GM_DEV_CHILD_SOUND = 16;
const uint32_t GM_DEV_CHILD_TEXT = 17;
// The modifiers every developer key needs (control and shift).
const uint32_t GM_DEV_MODIFIERS = 6;
const uint32_t GM_DEV_KEY_QUICK_CONCISE = 68;
const uint32_t GM_DEV_KEY_PRESET = 38;

// Registers the developer keys on the view (game masters only).
void GmViewRegisterDevKeys(uint32_t view);
// Runs a developer key; true when it was one.
bool GmViewDevCommand(uint32_t view, uint32_t key, uint32_t modifiers);
// The release of a developer key; true when it was one.
bool GmViewDevKeyRelease(uint32_t view, uint32_t key);
// The post-processing preset in use (-1: normal).
int32_t GmViewDevGetPreset();
// The log line of the developer prop probe for the hit prop's model file:
// its id when the name is a file id's, else the name in quotes.
std::string GmViewDevDescribeProp(const char16_t* fileName);
