// The game view's input: the key actions it binds and what each does when
// pressed and released, the mouse (clicks, drags and drops), the start
// menu, the selection of agents in the world, the notifications of its
// children, the party window and the world map; and the first key bound
// to a key action, for the bars' key labels.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Selection flags of 0x100000b1 and 0x100000b2.
const uint32_t GM_SELECT_FLAG_DBL_CLICK = 0x1;
const uint32_t GM_SELECT_FLAG_DUE_TO_CLICK = 0x2;
const uint32_t GM_SELECT_FLAG_NO_INTERACT = 0x4;

// Key actions named in the view.
const uint32_t CONST_KEY_ACTION_CANCEL = 175;
const uint32_t CONST_KEY_COMMAND_HENCHMEN = 214;
const uint32_t CONST_KEY_COMMAND_PARTY_CANCEL = 219;

// The core action "none".
const uint32_t GM_CORE_ACTION_NONE = 6;
// Clicks in a row on region 7 and 11 maps before the hint shows.
const float GM_SELECT_PRESSURE_HINT = 5;
// How long after a trade request another one gets the "recent" notice.
const uint32_t GM_TRADE_NOTICE_MS = 60000;

// World map states (the map child's user value).
const uint32_t GM_WORLD_MAP_OPENING = 0;
const uint32_t GM_WORLD_MAP_CLOSING = 1;
const uint32_t GM_WORLD_MAP_OPEN = 2;

// The first key bound to the key action, CONST_INPUT_KEYS when none is.
uint32_t GmKeyFirstBound(uint32_t action);

// Binds the view's key actions as its hotkeys.
void GmViewBindKeys(uint32_t view);
// Key bindings changed: hotkeys bound again, start-menu icons renewed.
void GmViewOnKeysChanged(uint32_t view);
void GmViewOnKeyAction(uint32_t view, const FrameKeyRec& rec);
void GmViewOnKeyRelease(uint32_t view, const FrameKeyRec& rec);
void GmViewOnClick(uint32_t view, const FrameMouseRec& rec);
// Message 40: writes the answer to rec.result when it has one.
void GmViewOnDragQuery(uint32_t view, const FrameDragRec& rec);
// Message 38; sourceKind from the drag's source.
void GmViewOnDrop(uint32_t view, const FrameDragRec& rec);
void GmViewOnNotify(uint32_t view, const FrameNotifyRec& rec);
void GmViewOnWorldSelect(uint32_t view, uint32_t agent, uint32_t secondary, uint32_t selectFlags);
void GmViewSelectPartyMember(uint32_t agent, uint32_t player);
void StartMenuActivate(uint32_t view, uint32_t item);
void GmViewApplyTargetMarkers();
void GmViewShowItemSplit(uint32_t view, uint32_t item);
void GmViewOpenWorldMap(uint32_t view, bool open);
void GmViewToggleWorldMap(uint32_t view);
// The world-map timer of the view fired: the map is fully open.
void GmViewOnWorldMapOpened(uint32_t view);
void GmViewOpenParty(uint32_t view, bool open);
void GmViewToggleParty(uint32_t view);
