// The gadget and item views' base.
#include "game/agentview/avobject.h"

// Gives gadget and item views one model to draw; while culled or fully transparent, the model
// still gets the frame's time but no list to draw into.
AvObject::AvObject(uint32_t agentId, uint32_t type, uint32_t value)
    : AvAgent(agentId, type), m_value(value)
{
    m_bounds[1][0] = 20.0f;
    m_bounds[1][1] = 40.0f;
}

bool AvObject::Render(bool culled, float seconds, TArray<HGrModel>* out)
{
    Fade();
    if (!m_model || !ModelIsLoaded(m_model))
        return false;
    ModelRender(m_model, seconds, culled || !m_alpha ? nullptr : out, 0);
    if (culled || !m_alpha)
        return false;
    m_flags |= VIEW_FLAG_RENDERED;
    return true;
}
