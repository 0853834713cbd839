// The buff handlers.
#pragma once

#include "game/char/charclibuff.h"

#include <cstdint>

int CharCliOnBuffSourceAdd(const void* record, void* param);    // 0x3e
int CharCliOnBuffSourceRemove(const void* record, void* param); // 0x3f
int CharCliOnBuffTargetAdd(const void* record, void* param);    // 0x40, 0x41
int CharCliOnBuffTargetExtend(const void* record, void* param); // 0x42
int CharCliOnBuffTargetRemove(const void* record, void* param); // 0x43
// The agent's buffs go (0xf7).
void CharCliBuffForgetAgent(uint32_t agent);
void CharCliBuffReset();
