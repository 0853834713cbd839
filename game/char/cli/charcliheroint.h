// The hero handlers.
#pragma once

#include "game/char/charclihero.h"

#include <cstdint>

int CharCliOnHeroDataAdd(const void* record, void* param);   // 0x72, 0x73
int CharCliOnHeroEnable(const void* record, void* param);    // 0x75, 0x76
int CharCliOnHeroValue(const void* record, void* param);     // 0x78
int CharCliOnHeroActivate(const void* record, void* param);  // 0x71
int CharCliOnHeroDeactivate(const void* record, void* param); // 0x74
int CharCliOnHeroFlagPoint(const void* record, void* param); // 0x65
// 0x61 and 0x62 for a hero; false when the agent is no active hero.
bool CharCliHeroSetAiModeFromServer(uint32_t agent, uint32_t mode);
bool CharCliHeroSetTargetFromServer(uint32_t agent, uint32_t target);
// The agent's active record goes without a log line (0xf7).
void CharCliHeroForgetAgent(uint32_t agent);
void CharCliHeroReset();
