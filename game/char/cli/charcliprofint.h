// The handlers of professions, pets and morale.
#pragma once

#include "game/char/charcliprof.h"

#include <cstdint>

int CharCliOnProfessionSet(const void* record, void* param);  // 0xb6
int CharCliOnProfessionBits(const void* record, void* param); // 0xb5
int CharCliOnPetAdd(const void* record, void* param);         // 0xb1
int CharCliOnPetRemove(const void* record, void* param);      // 0xb2
int CharCliOnPetRename(const void* record, void* param);      // 0xb3
int CharCliOnMorale(const void* record, void* param);         // 0x9b
// 0x61 and 0x62: a hero's or a pet's AI mode and target.
int CharCliOnAiMode(const void* record, void* param);
int CharCliOnAiTarget(const void* record, void* param);
void CharCliProfForgetAgent(uint32_t agent);
void CharCliPetForgetAgent(uint32_t agent);
void CharCliProfReset();
