// The observer handlers.
#pragma once

#include "game/char/charcliobserver.h"

int CharCliOnObserveAgent(const void* record, void* param);  // 0xab
int CharCliOnObserveMarker(const void* record, void* param); // 0xac
void CharCliObserverReset();
