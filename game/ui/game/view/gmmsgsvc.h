// What the game view's messages and input call of modules that have not
// landed yet. Each keeps its owner's name; the least form of each
// (gmmsgsvc.cpp) writes the call to a list that tests read and answers the
// neutral value, and goes when its owner lands.
#pragma once

#include "engine/frame/frame.h"
// The owners of the requests and look-ups the view's handlers call.
#include "game/char/cli/charcliview.h"
#include "game/ui/game/agents/gmagentactions.h"
#include "game/ui/game/hud/gmstartmenu.h"

#include <cstdint>
#include <string>
#include <vector>

// The least forms' record: each call as "Name arg arg".
const std::vector<std::string>& GmSvcRecordGet();
void GmSvcRecordClear();
// GmSvcSetDefaultAction sets the core actions' test hook: the default
// answers the action, and running a world action is recorded
// ("GmCoreActionRunWorld action agent suppressAnnounce").
void GmSvcSetDefaultAction(uint32_t action);
