// Resetting and clearing the agent views with the map, in the recording
// form: there are no views to reset.
#include "game/agentview/avui.h"

void AvResetAll() {}

void AvClearAll() {}
