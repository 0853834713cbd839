// The PvP/PvE page "CharCreate-PvpPvm": the first page of character
// creation, where the player chooses a PvE or a PvP character on a two-card
// picker. The cards flip up each time the page is shown.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children.
enum : uint32_t
{
    UI_PVP_TITLE = 1,
    UI_PVP_PICKER = 2,
    UI_PVP_BACK = 3,
    UI_PVP_NEXT = 4,
};

// The cards.
const uint32_t UI_PVP_CARD_PVE = 0;
const uint32_t UI_PVP_CARD_PVP = 1;
const uint32_t UI_PVP_ART_PVE = 164471;
const uint32_t UI_PVP_ART_PVP = 164473;

// Notifications to the parent (the pre-game scene).
const uint32_t UI_PVP_NOTIFY_BACK = 6;
const uint32_t UI_PVP_NOTIFY_CHOICE = 7; // param: the card chosen (0 PvE, 1 PvP)

int32_t UiPvpPveProc(const FrameMsgHdr* hdr, void* msg, void* out);
