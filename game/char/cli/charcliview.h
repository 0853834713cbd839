// The character client's requests of the game view and its walking input:
// trade, drops, cancel, party selection, and the controlled character's
// facing and stop. Each acts on the controlled character and does nothing
// (a non-zero refusal for the requests) while there is none or it is dead.
#pragma once

#include <cstdint>

// Requests. 0: sent; non-zero: refused (the map kind for a request of game
// maps on an outpost, as CharCliSkillUse).
int CharCliRequestTrade(uint32_t agent);
// The whole stack of an item, or count of it (at most 255: the count
// travels as one byte; a larger one is logged and refused).
int CharCliDropItem(uint32_t item);
int CharCliDropItemCount(uint32_t item, uint32_t count);
int CharCliDropGold(uint32_t amount);
// Cancels the current action and reports the position.
int CharCliCancelAction();
int CharCliSelectPartyPlayer(uint32_t player);
int CharCliSelectPartyAgent(uint32_t agent);

// The direction the controlled character faces, (0, 0) without one. Setting
// it turns a standing character toward it (the character's aim).
void CharCliGetFacing(float out[2]);
void CharCliSetFacing(const float direction[2]);
// True while the controlled character may not turn in place.
bool CharCliIsMoveLocked();
// Stops the controlled character where it stands and reports its position
// unless that position was the last one sent.
void CharCliWalkStop();
