// The tooltip of an upkeep icon: the maintained skill's name, the name of
// the agent it is kept on and a fixed hint line.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The creation parameter (attached with FrameSetTooltip).
struct UpkeepInfoCreateParam
{
    uint32_t effectId;
    uint32_t skill;
    uint32_t agent;
};

// Agents of this view type are characters: their names are shown.
const uint32_t UPKEEP_INFO_AGENT_TYPE_CHARACTER = 219;

int32_t UpkeepInfoProc(const FrameMsgHdr* hdr, void* msg, void* out);
