/*
 * Passes one hold flag to event recording, screenshots, frame capture and crash memory, so all
 * four switch together.
 */
#include "game/ui/store/storeprivacy.h"

#include "engine/event/evtrec.h"
#include "engine/frame/frame.h"
#include "game/ui/uishot.h"
#include "platform/dbghelp/dbghelp.h"

void StorePrivacyHold(bool hold)
{
    EventRecordHoldPrivateInput(hold);
    UiScreenshotBlock(hold);
    FrameBlockCapture(hold);
    DbgHoldPrivateMemory(hold);
}
