// Colours that windows of the whole UI share, as 0xAARRGGBB words for the
// text and frame colour calls. Constants only; any thread.
#pragma once

#include <cstdint>

// The warm light text of labels, names, titles, amounts one has and what is
// selected or online: the markup's "Label" colour.
const uint32_t UI_COLOR_LABEL = 0xFFFFEAB8;
// The plain light text of descriptions, notices and menu rows.
const uint32_t UI_COLOR_TEXT = 0xFFF0F0F0;
// The dim grey text of what is disabled, offline, done, locked, empty or
// out of play, and of a quieter label beside a value.
const uint32_t UI_COLOR_DIM = 0xFFA0A0A0;
// The lighter grey of a dim row while it is selected.
const uint32_t UI_COLOR_DIM_SELECTED = 0xFFB4B4B4;
// The red text of warnings, errors and amounts one cannot afford.
const uint32_t UI_COLOR_WARNING = 0xFFFC423B;
// The half-clear white that tints the art of what is disabled or faded (a
// panel, the trade cart).
const uint32_t UI_COLOR_FADED = 0x80FFFFFF;
// The lighter warm text of a link under the mouse (the link itself shows in
// UI_COLOR_LABEL).
const uint32_t UI_COLOR_LINK_HOVER = 0xFFFFF5DF;
