// The UI root's services to the game controls: web pages, the shared art,
// the anchor sides of a placed window and the tip procedures (each in its
// own header), and the player's preference flags as the controls read them.
#pragma once

#include "game/ui/uiart.h"
#include "game/ui/uitip.h"
#include "game/ui/uiurl.h"

// The player's preference flags as the controls read them: through the
// reader that the UI root installs at its start (every flag reads 0 while
// none is installed). A change of a flag reaches the frames registered for
// PREF_MSG_FLAG_CHANGED.
typedef int (*UiPrefFlagFunc)(unsigned pref);
void UiSetPrefFlagFunc(UiPrefFlagFunc func);
int UiPrefGetFlag(unsigned pref);
