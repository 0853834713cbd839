// The map view's footprint dots come from the agent view.
#include "game/agentview/avfootprint.h"
#include "game/ui/game/map/gmmapview.h"

void MapViewUseAgentFootprints()
{
    MapViewSetFootprintGridFunc(AvFootprintGetVisitedGrid);
}
