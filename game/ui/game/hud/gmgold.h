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

// The gold icons (image 0 platinum, image 1 gold): one image list shared by
// every display and edit, made with the first and closed with the last.
const int32_t GOLD_ICON_IMAGE_PLATINUM = 0;
const int32_t GOLD_ICON_IMAGE_GOLD = 1;
HFrameImageList GoldIconsAcquire();
void GoldIconsRelease();

// A gold icon (create parameter: a CtlImageRecord). With style 0x1000 it is
// a drag source of the character's gold (drag kind 3), with 0x2000 of the
// storage gold (kind 4), while that purse holds gold; otherwise disabled.
// A finished drag notifies the parent 6 with the drop result.
const uint32_t GOLD_ICON_STYLE_DRAG_CHARACTER = 0x1000;
const uint32_t GOLD_ICON_STYLE_DRAG_STORAGE = 0x2000;
const uint32_t GOLD_DRAG_KIND_CHARACTER = 3;
const uint32_t GOLD_DRAG_KIND_STORAGE = 4;
const uint32_t GOLD_ICON_NOTIFY_DROPPED = 6;
int32_t GoldIconProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Makes a gold icon of the shared list (acquired by the caller) with its
// tip, "Platinum" or "Gold" after its image; 0 where it could not be made.
uint32_t GoldIconCreate(uint32_t parent, uint32_t styles, uint32_t code, int32_t image,
                        const char16_t* name);
