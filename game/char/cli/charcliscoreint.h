// The handlers of the score history.
#pragma once

#include "game/char/charcliscore.h"

int CharCliOnScoreValues(const void* record, void* param); // 0xbe
int CharCliOnScores(const void* record, void* param);      // 0xc0, 0xc1
// Forgets the history and the collected values (with the character
// client's reset).
void CharCliScoreReset();
