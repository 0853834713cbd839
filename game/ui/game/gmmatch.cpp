// The match overlay's stand-in.
#include "game/ui/game/gmmatch.h"

#include "engine/frame/frame.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"
#include "game/ui/uigamescreen.h"

// Creates the overlay only on a game map with game entities, and only while the view has no such
// child yet.
uint32_t GmMatchCreate(uint32_t view)
{
    if (MissionCliGetMap() != MISSION_MAP_GAME || !MissionCliGetGameEntityCount() ||
        FrameGetChild(view, GM_CONTROL_MATCH))
        return 0;
    return UiScreenCreate(view, 0, GM_CONTROL_MATCH, u"Match", nullptr);
}
