// The maps the character has unlocked, as the world map reads them: the
// maps the server reports reached (progress set 4, message 0x98), a bit per
// map id, lowest bit of the first word first.
#pragma once

#include <cstdint>
#include <vector>

const std::vector<uint32_t>& CharCliGetUnlockedMaps();
// A map id beyond the set counts as locked.
bool CharCliIsMapUnlocked(uint32_t map);
