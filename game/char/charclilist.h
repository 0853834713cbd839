// The character's bit lists (challenges, markers, earned names), as the game
// interface reads them. Visited maps are the world map's (charcliexplore.h).
#pragma once

#include "base/rtl/bitarray.h"

#include <cstdint>

// Null while the character has no such list.
const CBitArray* CharCliGetChallengeList();
const CBitArray* CharCliGetMarkerList();
const CBitArray* CharCliGetNameList();
