// Shared by the item client's sources.
#pragma once

#include "game/item/itemcli.h"

#include <cstdint>

// Logs a message dropped for naming something the state does not hold; the
// first lines only, so a flood cannot fill the log. Answers false.
bool ItemCliDrop(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs a server value the client kept within its range, under the same cap.
void ItemCliWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Broadcasts a UI message whose record is `count` 32-bit values.
void ItemCliBroadcast(uint32_t msgId, std::initializer_list<uint32_t> values);
// Empties the inventories and bags (the reset's first step).
void ItemCliInventoryResetAll();
// Hook for the agent view's refresh of the agent showing an item.
using ItemCliAgentRefreshProc = void (*)(uint32_t agentId);
void ItemCliSetAgentRefreshProc(ItemCliAgentRefreshProc proc);
