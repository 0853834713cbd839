// The quest log's message handlers.
#pragma once

#include "game/char/charclichallenge.h"

int CharCliOnChallengeAdd(const void* record, void* param);      // 0x48, 0x4f
int CharCliOnChallengeDone(const void* record, void* param);     // 0x49
int CharCliOnChallengeDoneBits(const void* record, void* param); // 0x4a
int CharCliOnChallengeDesc(const void* record, void* param);     // 0x4b, 0x53
int CharCliOnChallengeLocation(const void* record, void* param); // 0x4c, 0x50, 0x52
int CharCliOnChallengeRemove(const void* record, void* param);   // 0x51
// Forgets the quest log (with the character client's reset).
void CharCliChallengeReset();
