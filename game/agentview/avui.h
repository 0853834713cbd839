// What the UI asks of the agent views beyond their module's calls:
// resetting them for a new map (shutting the module down when it runs, then
// starting it) and clearing them when the map goes.
#pragma once

#include "game/agentview/agentview.h"

void AvResetAll();
void AvClearAll();
