// What the game view and the game-UI context use of the game windows that
// keep their own state (tournaments, guild, help guide, observer, person
// list, skill list, skill descriptions and images, start
// menu, map label). Each module's owner keeps these names.
#pragma once

#include "game/ui/controls/uictlskillctx.h"
#include "game/ui/game/autotourn/atncontext.h"
#include "game/ui/game/guild/guildcontext.h"

#include <cstdint>

// Help guide.
#include "game/ui/game/dialogue/gmhelpguide.h"
// Observer browser.
void ObContextCreate();
void ObContextDestroy();
void ObContextReset();
// Person and friends list.
void PersonCreate();
void PersonDestroy();
void PersonReset();
void PersonUpdate(float seconds);
// Skill list windows.
// Skill image overlays (skill descriptions: game/ui/uiskillsvc.h).
void SkillImageGetOverlayTable(uint32_t kind, const uint32_t** outTable, unsigned* outCount);
// Start menu: items shown on the bar and their icons on the view.
bool StartMenuItemIsShown(uint32_t item);
bool StartMenuHasIcon(uint32_t item);
void StartMenuCreateIcon(uint32_t view, uint32_t item);
