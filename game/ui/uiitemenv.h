// Installs the item, composite, preference and tooltip queries that the item
// image reads (game/ui/controls/uictlitemimage.h); the UI calls it when it
// starts, next to the skill controls' queries.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

void UiItemImageInstallClientEnv();

// The tooltip of an item of the item client shown with another stack count
// than its own (record: UiCtlItemImageTipCount {item id, count, name
// flags}): the item tooltip with the count's name and description.
int32_t UiItemTipCountProc(const FrameMsgHdr* hdr, void* msg, void* out);
