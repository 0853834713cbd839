// The handlers of the world-map records: exploration, progress, markers,
// titles, factions and file requests.
#pragma once

#include "game/char/charcliexplore.h"

int CharCliOnMapData(const void* record, void* param);      // 0x89
int CharCliOnMapHeader(const void* record, void* param);    // 0x8a
int CharCliOnMapExplore(const void* record, void* param);   // 0x8b
int CharCliOnMarker(const void* record, void* param);       // 0x8c to 0x8f
int CharCliOnProgressSets(const void* record, void* param); // 0x93
int CharCliOnProgressBit(const void* record, void* param);  // 0x94, 0x98
int CharCliOnTitle(const void* record, void* param);        // 0xf2, 0xf4, 0xf5
int CharCliOnFactionBits(const void* record, void* param);  // 0xf9, 0xfa
int CharCliOnFileRequest(const void* record, void* param);  // 0x69
// Forgets the records (with the character client's reset).
void CharCliExploreReset();
