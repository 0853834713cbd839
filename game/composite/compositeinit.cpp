/*
 * Loads the composite data at client start; when that fails, shows the reason in an alert and asks
 * the client to quit.
 */
#include "game/composite/composite.h"

#include "engine/event/event.h"
#include "game/alert/alert.h"
#include "game/composite/compositedata.h"

#include <cstdio>

bool CompositeInit()
{
    const char* reason = nullptr;
    if (CompositeStartup(&reason))
        return true;
    char text[160];
    std::snprintf(text, sizeof(text), "%s. The game cannot start.", reason);
    AlertShow(text, 0);
    EventQuit();
    return false;
}
