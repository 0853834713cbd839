// The checks of the agent ids the view's operations are given, shared by
// the view and its recording form.
#include "game/agentview/agentview.h"

#include "base/os/win32/exe/errassert.h"

bool AvNeedMet(AvNeed need, uint32_t agent, uint32_t viewType)
{
    switch (need) {
        case AV_NEED_NOTHING:
            return true;
        case AV_NEED_ID:
            return agent != 0;
        case AV_NEED_CHAR_VIEW:
            return agent && viewType == AV_TYPE_CHAR;
        case AV_NEED_GADGET_VIEW:
            return agent && viewType == AV_TYPE_GADGET;
    }
    return false;
}

void AvNeedCheck(AvNeed need, uint32_t agent, uint32_t viewType)
{
    if (need == AV_NEED_GADGET_VIEW) {
        ASSERT_MSG(AvNeedMet(need, agent, viewType), "ptr");
        return;
    }
    if (need != AV_NEED_NOTHING)
        ASSERT_MSG(agent, "agent");
    ASSERT_MSG(AvNeedMet(need, agent, viewType), "agentPtr");
}

bool AvMeets(uint32_t agent, AvNeed need)
{
    return AvNeedMet(need, agent, agent ? AvGetType(agent) : 0);
}
