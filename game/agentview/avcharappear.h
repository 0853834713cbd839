// Records of a character's appearance: models linked to its bones and
// effect models waiting for their file to arrive.
#pragma once

#include "base/rtl/list.h"
#include "engine/model/model.h"

#include <cstdint>

class AvChar;

namespace IAgentView {

struct LinkObject
{
    uint32_t kind = 0;
    uint32_t key = 0;
    uint32_t releasing = 0;
    HModel model[2] = {};    // the second only for kinds 4, 5 and 7
    HModel parent = nullptr; // the character model they hang on
    uint32_t bone[2] = {};   // and their bones there
    TLink<LinkObject> m_link;
};

// Placement flags of a pending ghost.
const uint32_t PENDING_LINK_TO_OWNER = 0x1;
const uint32_t PENDING_SCALE_BY_RADIUS = 0x2;
const uint32_t PENDING_FOLLOW_OWNER = 0x4;
const uint32_t PENDING_AT_POINT = 0x8;

struct PendingGhost
{
    AvChar* owner = nullptr;
    float time = 0;
    uint32_t fileId = 0;
    char16_t fileName[64] = {}; // empty once waiting
    TLink<PendingGhost> m_link;
    uint32_t placement = 0;
    uint32_t sequence = 0;
    uint32_t teamColor = 0;
    uint32_t ghostFlags = 0;
    uint32_t createFlags = 0;
    float pos[3] = {};
    uint32_t target = 0;
};

} // namespace IAgentView
