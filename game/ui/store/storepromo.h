// The promotion page's lines (children 5 to 16): the text a line shows in a
// currency (0 for no such line).
#pragma once

#include <cstdint>

const uint32_t STORE_PROMO_FIRST_LINE = 5;
const uint32_t STORE_PROMO_LINES = 12;
uint32_t StorePromoLineText(uint32_t child, uint32_t currency);
// The page's notification to the store window: its first line was clicked.
const uint32_t STORE_PROMO_NOTIFY_BACK = 6;
