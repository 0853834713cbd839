// The HUD's drag cursors.
#include "game/ui/game/hud/gmcursor.h"

#include "base/rtl/file.h"

namespace {

const uint32_t GMCURSOR_ACCEPT = 9075;
const uint32_t GMCURSOR_REFUSE = 8957;
const uint32_t GMCURSOR_REFUSE_FILE = 89820;

} // namespace

void GmCursorArt(uint32_t frameId, uint32_t fileId, GrPos hotSpot)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    FrameSetCursorArt(frameId, name, hotSpot);
}

void GmCursorDragMove(uint32_t frameId, bool accepted)
{
    if (accepted) {
        GmCursorArt(frameId, GMCURSOR_ACCEPT, GrPos{0, 0});
        return;
    }
    GmCursorArt(frameId, GMCURSOR_REFUSE, GrPos{0, 0});
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(GMCURSOR_REFUSE_FILE, name);
    FrameSetCursorFile(frameId, name);
}
