// Resetting and clearing the agent views with the map: nothing to do until
// the views exist.
#include "game/agentview/avui.h"

void AvResetAll() {}

void AvClearAll() {}
