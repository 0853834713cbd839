// The sandbox page's district list: the district selector over a made-up
// client (a map with three districts of English, the player in the second).
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>

// Installs the made-up client and creates the selector in the parent at the
// place given; returns the selector's frame.
uint32_t GmCtlSandboxBuildDistrictList(uint32_t parent, uint32_t childCode, FramePoint pos,
                                       FramePoint size);
// The selector's state for the trace: its entries (territory, language,
// kind, number), the chosen one marked with '*', and whether it is enabled.
std::string GmCtlSandboxDistrictState(uint32_t selector);
// Drops the made-up client.
void GmCtlSandboxDistrictShutdown();
