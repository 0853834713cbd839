// What the game view's messages and input call of modules that have not
// landed yet: the walking input's key and mouse entry points, the start
// menu's look-ups, labels, the split dialogs' procedures and item moves,
// and the character client's trade, drop and party-selection requests. Each keeps its owner's name;
// the least form of each (gmmsgsvc.cpp) writes the call to a list that tests read and answers the
// neutral value, and goes when its owner lands.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/game/gmcore.h"

#include <cstdint>
#include <string>
#include <vector>

// Walking input.
void GmWalkOnKeyDown(uint32_t action, bool* handled);
void GmWalkOnKeyUp(uint32_t action, bool* handled);
void GmWalkMouseMove(float x, float y);
void GmWalkClickGround(float x, float y);
void GmWalkBeginBothButtons();
void GmWalkCancelAutoRun();
void GmWalkSuspendKeys();
void GmWalkBindKeys(uint32_t view);
// Start menu: the next item bound to the key action at or after *iter
// (moving it on), GM_START_MENU_ITEMS when none is left.
uint32_t StartMenuFindByKeyAction(uint32_t action, unsigned* iter);
bool StartMenuItemIsAvailable(uint32_t item);
// Labels.
void GmLabelHideAll(uint32_t view);
// Item functions of the game UI and the split dialogs' procedures.
// Character client requests.
void CharCliRequestTrade(uint32_t agent);
void CharCliDropItem(uint32_t item);
void CharCliDropItemCount(uint32_t item, uint32_t count);
void CharCliDropGold(uint32_t amount);
void CharCliCancelAction();
void CharCliSelectPartyPlayer(uint32_t player);
void CharCliSelectPartyAgent(uint32_t agent);
// The owner of a pet (its agent, and its hero id when a hero owns it);
// false when the agent has no summary.
bool CharCliAgentGetOwner(uint32_t agent, uint32_t* ownerAgent, uint32_t* ownerHero);
// Trade client.

// The least forms' record: each call as "Name arg arg".
const std::vector<std::string>& GmSvcRecordGet();
void GmSvcRecordClear();
// What the least forms answer (tests set them): the start-menu item a key
// action opens (GM_START_MENU_ITEMS for none) and whether it is available.
// GmSvcSetDefaultAction sets the core actions' test hook: the default
// answers the action, and running a world action is recorded
// ("GmCoreActionRunWorld action agent suppressAnnounce").
void GmSvcSetStartMenuKey(uint32_t action, uint32_t item, bool available);
void GmSvcSetDefaultAction(uint32_t action);
