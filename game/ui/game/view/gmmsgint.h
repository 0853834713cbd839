// The game view's handlers of the item client's messages (item use,
// confirmations, skill tomes, storage moves), kept apart from the other
// handlers; the view's message table calls them.
#pragma once

#include <cstdint>

void GmmsgItemUse(uint32_t view, void* msg, void* out);
void GmmsgItemConfirmed(uint32_t view, void* msg, void* out);
void GmmsgItemPair(uint32_t view, void* msg, void* out);
void GmmsgSkillTome(uint32_t view, void* msg, void* out);
void GmmsgStorageMove(uint32_t view, void* msg, void* out);
void GmmsgStorageUpgrade(uint32_t view, void* msg, void* out);
void GmmsgStorageOpen(uint32_t view, void* msg, void* out);
// The notifications of the item confirmations (children 98 and 99).
void GmViewOnItemConfirmNotify(uint32_t code, uint32_t notify);
