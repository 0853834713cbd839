// Prop queries while the map keeps no props: no hit, no layer, no model.
#include "engine/map/props/props.h"

#include "base/rtl/rtllog.h"

bool PropsIntersect(CMapPlaceholder*, const CVec3&, const CVec3&, float* distance,
                    unsigned* propIndex, unsigned* propLayer)
{
    ASSERT_MSG(distance, "distance");
    ASSERT_MSG(propIndex, "propIndex");
    ASSERT_MSG(propLayer, "propLayer");
    *propIndex = 0;
    *propLayer = 0;
    return false;
}

bool PropsQueryAltitude(CMapPlaceholder*, unsigned, unsigned, const CVec3&, float, float* altitude)
{
    ASSERT_MSG(altitude, "altitude");
    *altitude = 0;
    return false;
}

HModel PropsGetModel(CMapPlaceholder*, unsigned)
{
    return nullptr;
}
