// The account-feature table: one row per feature id the game server names.
#pragma once

#include "game/const/const.h"

const uint32_t ACCOUNT_FEATURES = 132;

// The feature's name text id (CONST_TEXT_NONE for features without one).
uint32_t ConstAccountFeatureTest(uint32_t feature);
