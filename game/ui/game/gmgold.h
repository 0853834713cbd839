// The gold display: an amount as platinum (thousands) and gold (the rest),
// the character's or the storage's gold, or an amount given; red when the
// player cannot afford it.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t GoldDisplayProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Styles.
const uint32_t GOLD_DISPLAY_STYLE_LEFT = 0x1000;
const uint32_t GOLD_DISPLAY_STYLE_ALWAYS_PLATINUM = 0x2000;
const uint32_t GOLD_DISPLAY_STYLE_NO_DRAG = 0x4000;
const uint32_t GOLD_DISPLAY_STYLE_CHARACTER = 0x8000;
const uint32_t GOLD_DISPLAY_STYLE_STORAGE = 0x10000;
const uint32_t GOLD_DISPLAY_STYLE_AFFORD = 0x20000;
const uint32_t GOLD_DISPLAY_STYLE_AFFORD_WITH_STORAGE = 0x40000;
const uint32_t GOLD_DISPLAY_STYLE_SINGLE = 0x80000;
// Message 70: the amount shown.
const uint32_t GOLD_DISPLAY_MSG_SET_AMOUNT = 70;
// Children.
const uint32_t GOLD_DISPLAY_CHILD_GOLD_ICON = 0;
const uint32_t GOLD_DISPLAY_CHILD_PLATINUM_ICON = 1;
const uint32_t GOLD_DISPLAY_CHILD_GOLD = 2;
const uint32_t GOLD_DISPLAY_CHILD_PLATINUM = 3;
const uint32_t GOLD_DISPLAY_CHILD_LABEL = 4;
const uint32_t GOLD_DISPLAY_COLOR = 0xffffeab8;
const uint32_t GOLD_DISPLAY_COLOR_SHORT = 0xfffc423b;

// What the display shows of an amount.
struct GoldDisplayParts
{
    bool showPlatinum;
    uint32_t platinum;
    uint32_t gold; // the whole amount with GOLD_DISPLAY_STYLE_SINGLE
};
GoldDisplayParts GoldDisplaySplit(uint32_t amount, uint32_t styles);
// The amount's colour for the available gold.
uint32_t GoldDisplayColor(uint32_t amount, uint32_t styles, uint32_t characterGold,
                          uint32_t storageGold);
