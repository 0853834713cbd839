// The HUD's drag cursors.
#include "game/ui/game/hud/gmcursor.h"

#include "base/rtl/file.h"

namespace {

const uint32_t GMCURSOR_ACCEPT = 9075;
const uint32_t GMCURSOR_PLAIN = 8957;
const uint32_t GMCURSOR_HAND = 134684;
// The hot spot inside the hand's art; the other art cursors here use the corner, 0, 0.
const GrPos GMCURSOR_HAND_HOT = {7, 14};
const uint32_t GMCURSOR_REFUSE_FILE = 89820;

} // namespace

// Turns the file id into a name in a local buffer and sets the art by that name.
void GmCursorArt(uint32_t frameId, uint32_t fileId, GrPos hotSpot)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    FrameSetCursorArt(frameId, name, hotSpot);
}

void GmCursorHand(uint32_t frameId)
{
    GmCursorArt(frameId, GMCURSOR_HAND, GMCURSOR_HAND_HOT);
}

void GmCursorPlain(uint32_t frameId)
{
    GmCursorArt(frameId, GMCURSOR_PLAIN, GrPos{0, 0});
}

// Accepting needs the art alone. Refusing sets two things: the plain art and then the refuse file,
// so a change to one branch should consider both.
void GmCursorDragMove(uint32_t frameId, bool accepted)
{
    if (accepted) {
        GmCursorArt(frameId, GMCURSOR_ACCEPT, GrPos{0, 0});
        return;
    }
    GmCursorPlain(frameId);
    GmCursorFile(frameId, GMCURSOR_REFUSE_FILE);
}

void GmCursorFile(uint32_t frameId, uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    FrameSetCursorFile(frameId, name);
}
