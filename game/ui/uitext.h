// Text ids that windows of the whole UI share: the captions of the common
// buttons of message boxes and dialogs. Constants only; any thread.
#pragma once

#include <cstdint>

const uint32_t UI_TEXT_OK = 23;
const uint32_t UI_TEXT_CANCEL = 24;
const uint32_t UI_TEXT_YES = 25;
const uint32_t UI_TEXT_NO = 26;
