// Between the files of the constant tables: the loader hook's row copies.
#pragma once

#include "game/const/const.h"

// Each copies `count` rows over the rows from `first` (range checked by the
// hook) and rebuilds what depends on them.
void ConstSkillLoadRows(unsigned first, unsigned count, const void* rows);
void ConstMissionLoadRows(unsigned first, unsigned count, const void* rows);
void ConstStoreLoadRows(unsigned first, unsigned count, const void* rows);
void ConstAttribLoadRows(unsigned first, unsigned count, const void* rows);
void ConstEffectLoadRows(unsigned first, unsigned count, const void* rows);
void ConstTitleLoadRows(unsigned first, unsigned count, const void* rows);
void ConstHeroLoadRows(unsigned first, unsigned count, const void* rows);
