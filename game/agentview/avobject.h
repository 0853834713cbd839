// The gadget and item views' base: a view of type 512 or 1024 that draws
// its model. Their own behaviour comes with the gadget and item views.
#pragma once

#include "game/agentview/avview.h"

class AvObject : public AvAgent
{
  public:
    AvObject(uint32_t agentId, uint32_t type, uint32_t value);
    bool Render(bool culled, float seconds, TArray<HGrModel>* out) override;

    uint32_t m_value; // the gadget index or the item id
};
