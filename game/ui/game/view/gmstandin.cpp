// The least of the game windows' services that the game view and the
// game-UI context call, until their modules land: contexts without state,
// no descriptions, no tables, and floating children that are empty frames.
#include "game/ui/game/agenttext.h"
#include "game/ui/game/gmservices.h"
#include "game/ui/uigamescreen.h"

namespace {

void GmstandinNoTable(const uint32_t** outTable, unsigned* outCount)
{
    *outTable = nullptr;
    *outCount = 0;
}

} // namespace

void SkillImageGetOverlayTable(uint32_t, const uint32_t** outTable, unsigned* outCount)
{
    GmstandinNoTable(outTable, outCount);
}

int32_t AgentTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiScreenStandInProc(hdr, msg, out);
}
