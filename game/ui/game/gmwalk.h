// Walking input: turns keys, mouse buttons, clicks on the ground and the
// gamepad's stick into movement of the controlled character. The game view
// starts it for the player when it is created, advances it each frame and
// ends it when it goes.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

void GmWalkBegin(uint32_t playerId);
void GmWalkEnd();
void GmWalkSetDoubleTap(bool on);
void GmWalkUpdate(float seconds);
// Mouse button messages of the view (left released).
void GmWalkMouseButton(const FrameMouseRec& rec);
void GmWalkMouseUpdate(uint32_t buttonState, uint32_t flags);
void GmWalkSetAnalog(const float stick[2]);
// The player the walking input moves; 0 when none.
uint32_t GmWalkGetPlayer();
