// The guild context's faction value: the 32-bit word that completes the
// location owner list (message 0x11A), which contested locations of the
// divided world compare with their thresholds.
#pragma once

#include <cstdint>

uint32_t GuildCliGetFactionValue();
