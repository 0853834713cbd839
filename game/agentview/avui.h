// What the UI asks of the agent views beyond their module's calls:
// resetting and clearing them with the map.
#pragma once

#include "game/agentview/agentview.h"

void AvResetAll();
void AvClearAll();
