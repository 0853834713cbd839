// The least of the game windows' services that the game view and the
// game-UI context call, until their modules land: contexts without state,
// no descriptions, no tables, walking that only remembers its player, and
// floating children that are empty frames.
#include "game/ui/game/agenttext.h"
#include "game/ui/game/gmservices.h"
#include "game/ui/game/gmwalk.h"
#include "game/ui/uigamescreen.h"

namespace {

// Answers its callers with empty results, so they can run their normal order of calls with nothing
// behind them. The one piece of state is this player id: GmWalkBegin sets it, GmWalkGetPlayer
// returns it and GmWalkEnd sets it back to 0. The three AgentText frame procedures pass each
// message on to UiScreenStandInProc.
uint32_t s_walkPlayer;

// Writes both results, so a caller that loops over the count reads nothing from the null table.
// Neither pointer may be null.
void GmstandinNoTable(const uint32_t** outTable, unsigned* outCount)
{
    *outTable = nullptr;
    *outCount = 0;
}

} // namespace

void AtnContextCreate() {}
void AtnContextDestroy() {}
void AtnContextReset() {}
void AtnGetPreloadTable(uint32_t, const uint32_t** outTable, unsigned* outCount)
{
    GmstandinNoTable(outTable, outCount);
}
void GuildContextCreate() {}
void GuildContextDestroy() {}
void GuildContextReset() {}
void HelpGuideCreate() {}
void HelpGuideDestroy() {}
void HelpGuideReset() {}
void HelpGuideNoteMission(uint32_t, uint32_t) {}
void ObContextCreate() {}
void ObContextDestroy() {}
void ObContextReset() {}
void PersonCreate() {}
void PersonDestroy() {}
void PersonReset() {}
void PersonUpdate(float) {}
// Callers must be ready for null here, which is not the same as an empty text.
const char16_t* GmSkillGetDescription(uint32_t, uint32_t, uint32_t)
{
    return nullptr;
}
void SkillImageGetOverlayTable(uint32_t, const uint32_t** outTable, unsigned* outCount)
{
    GmstandinNoTable(outTable, outCount);
}
bool StartMenuItemIsShown(uint32_t)
{
    return false;
}
bool StartMenuHasIcon(uint32_t)
{
    return false;
}
void StartMenuCreateIcon(uint32_t, uint32_t) {}
void GmLabelShowMapName(uint32_t) {}

// A second begin without an end simply replaces the player.
void GmWalkBegin(uint32_t playerId)
{
    s_walkPlayer = playerId;
}
void GmWalkEnd()
{
    s_walkPlayer = 0;
}
void GmWalkSetDoubleTap(bool) {}
void GmWalkUpdate(float) {}
void GmWalkMouseButton(const FrameMouseRec&) {}
void GmWalkMouseUpdate(uint32_t, uint32_t) {}
void GmWalkSetAnalog(const float*) {}
// Returns 0 before the first begin and after an end.
uint32_t GmWalkGetPlayer()
{
    return s_walkPlayer;
}

void AgentTextInit() {}
void AgentTextDestroy() {}
void AgentTextAvoidUpdate() {}
void AgentTextResetPartyMarkers() {}
// Keeps no state of its own in the frame; the return value is whatever the shared procedure gives.
int32_t AgentTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiScreenStandInProc(hdr, msg, out);
}
int32_t AgentTextMonologueProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiScreenStandInProc(hdr, msg, out);
}
int32_t AgentTextPartyMarkerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiScreenStandInProc(hdr, msg, out);
}
