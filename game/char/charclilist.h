// The character's bit lists (challenges, markers, earned names) and the maps
// it has visited, as the game interface reads them.
#pragma once

#include "base/rtl/bitarray.h"

#include <cstdint>

// Null while the character has no such list.
const CBitArray* CharCliGetChallengeList();
const CBitArray* CharCliGetMarkerList();
const CBitArray* CharCliGetNameList();
bool CharCliMapTestVisited(uint32_t mapId);
