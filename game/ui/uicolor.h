// Colours that windows of the whole UI share, as 0xAARRGGBB words for the
// text and frame colour calls. Constants only; any thread.
#pragma once

#include <cstdint>

// The warm light text of labels, names, titles and what is selected or
// online: the markup's "Label" colour.
const uint32_t UI_COLOR_LABEL = 0xFFFFEAB8;
// The plain light text of descriptions, notices and menu rows.
const uint32_t UI_COLOR_TEXT = 0xFFF0F0F0;
