// The item module's messages on the game channel: 34 send and 56 receive
// definitions, their handlers, and the player's item requests. A request
// that the client's own state refuses sends nothing and answers false.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>

struct MsgConn;

const unsigned ITEM_SEND_ROW_COUNT = 34;
const unsigned ITEM_RECV_ROW_COUNT = 56;
extern const MsgSendRow ITEM_SEND_ROWS[ITEM_SEND_ROW_COUNT];
extern const MsgRecvRow ITEM_RECV_ROWS[ITEM_RECV_ROW_COUNT];

const unsigned ITEM_NAME_CHARS = 64;
const unsigned ITEM_CUSTOM_NAME_CHARS = 32;

// The item messages on the client's game channel, once (a second call does
// nothing), and the other way round on a game server's channel.
void ItemCliRegisterTables();
void ItemCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch);
// The connection requests go to (the game connection when null).
void ItemCliSetConnectionProc(MsgConn* (*connection)());

// Requests.
bool ItemCliSendItem63(uint32_t itemId);
bool ItemCliSendItemPair64(uint32_t sourceItemId, uint32_t targetItemId, uint8_t value);
bool ItemCliSendItemPage(uint32_t itemId, uint32_t page, int bagSlot, uint8_t value);
bool ItemCliDestroyItem(uint32_t itemId);
bool ItemCliDyeMix(uint32_t targetItemId, unsigned dyeItemCount, const uint32_t* dyeItemIds);
bool ItemCliEquipBag(uint32_t itemId, uint32_t position);
bool ItemCliApplyItem(uint32_t sourceItemId, uint32_t targetItemId);
bool ItemCliUseItemWith(uint32_t itemId, uint32_t value);
bool ItemCliRemove(uint32_t itemId);
bool ItemCliMoveItem(uint32_t itemId, int bagSlot, uint32_t slot);
bool ItemCliSendSlot6Bag(int bagSlot);
bool ItemCliSendBagSlot(int bagSlot, int value);
bool ItemCliMoveQuantity(uint32_t itemId, uint32_t quantity, int bagSlot, uint32_t slot);
bool ItemCliTransferItem(uint32_t targetInventoryId, uint32_t sourceItemId, uint32_t targetItemId);
void ItemCliSendRequest76();
void ItemCliSendRequest77();
void ItemCliSendRequest78();
void ItemCliSendRequest79(uint8_t value);
void ItemCliSendRequest7A(uint32_t a, uint32_t b);
bool ItemCliApplyUpgrade(uint8_t value, uint32_t upgradeItemId);
bool ItemCliSendToInventory(uint32_t targetInventoryId, uint32_t targetItemId);
void ItemCliSendRequest7F();
void ItemCliSendRequest80();
bool ItemCliOpenBag(uint32_t itemId, int bagSlot, uint32_t position);
bool ItemCliSendRequest7C(uint32_t itemId);
bool ItemCliSetSlotColor(uint32_t equipSlot, uint32_t color);
bool ItemCliClearEquipSpec(uint32_t inventoryId);
bool ItemCliRequestPvpItem(uint32_t inventoryId, uint32_t pvpItemIndex, unsigned unlockCount,
                           const uint32_t* unlockIds, uint8_t value1, uint32_t equipSlot,
                           uint8_t value2);

// UI messages that relay a message's fields.
const uint32_t ITEM_UI_MSG_F1 = 0x100000f1;
const uint32_t ITEM_UI_MSG_F2 = 0x100000f2;
const uint32_t ITEM_UI_MSG_E8 = 0x100000e8;
const uint32_t ITEM_UI_MSG_F5 = 0x100000f5;
const uint32_t ITEM_UI_MSG_REMOVED_F6 = 0x100000f6;
const uint32_t ITEM_UI_MSG_REMOVED_F7 = 0x100000f7;
const uint32_t ITEM_UI_MSG_F9 = 0x100000f9;
const uint32_t ITEM_UI_MSG_FB = 0x100000fb;
const uint32_t ITEM_UI_MSG_FC = 0x100000fc;
const uint32_t ITEM_UI_MSG_FD = 0x100000fd;
const uint32_t ITEM_UI_MSG_FE = 0x100000fe;
const uint32_t ITEM_UI_MSG_FF = 0x100000ff;
const uint32_t ITEM_UI_MSG_101 = 0x10000101;
const uint32_t ITEM_UI_MSG_106 = 0x10000106;
const uint32_t ITEM_UI_MSG_107 = 0x10000107;
const uint32_t ITEM_UI_MSG_108 = 0x10000108;
const uint32_t ITEM_UI_MSG_109 = 0x10000109;
const uint32_t ITEM_UI_MSG_10A = 0x1000010a;
