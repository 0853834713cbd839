// The text buttons of the appearance windows (dye, stylist, mercenaries)
// and the row of equal buttons along the bottom edge of such a window.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlbtn.h"

#include <cstdint>

const uint32_t GM_APPEAR_BUTTON_STYLES = FRAME_STYLE_PARENT_RELAYOUT | UI_CTL_BTN_STYLE_BACKGROUND;

// A button (child `code` of `parent`) showing the string `textId`.
uint32_t GmAppearButton(uint32_t parent, uint32_t code, uint32_t textId,
                        const char16_t* name = nullptr,
                        uint32_t styles = GM_APPEAR_BUTTON_STYLES);
// The children `codes` side by side from the left, each an equal share of
// `width` and `height` tall, their lower edge at the parent's.
void GmAppearButtonRow(uint32_t parent, const uint32_t* codes, unsigned count, float width,
                       float height);
