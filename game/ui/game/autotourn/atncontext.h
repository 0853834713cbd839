// The automated-tournament context beside the game UI's: the instance the
// player last looked at in each tournament, kept while the windows close and
// the maps change, and forgotten when the game UI's context is reset.
#pragma once

#include "game/pref/pref.h"

#include <cstdint>

void AtnContextCreate();
void AtnContextDestroy();
void AtnContextReset();

// The remembered instance of a tournament (0: none) and remembering one.
uint32_t AtnContextGetInstance(uint32_t tournId);
void AtnContextSetInstance(uint32_t tournId, uint32_t instance);

// The instance a tournament's parties view shows: the wanted one when it is
// not 0, else the remembered one while it lies below the instance count,
// else the one the player's party is registered in, else 1. The choice is
// remembered.
uint32_t AtnChooseInstance(uint32_t tournId, uint32_t wanted, uint32_t instanceCount,
                           uint32_t registered);

// The value mapping of the parties view's sort preference (index 0): the
// sort mode is stored inverted. Other indexes leave the outputs as they are.
void AtnGetPrefValueMap(unsigned pref, const PrefMapping** table, unsigned* count);

// The content files the tournament window preloads (kind 0).
void AtnGetPreloadTable(uint32_t kind, const uint32_t** outTable, unsigned* outCount);
