// Prop queries. Props are hit only through the models they load to be drawn;
// the map keeps none loaded, so nothing is hit.
#include "engine/map/props/props.h"

#include "base/rtl/rtllog.h"

bool PropsIntersect(CProps*, const CVec3&, const CVec3&, float* distance, unsigned* propIndex,
                    unsigned* propLayer)
{
    ASSERT_MSG(distance, "distance");
    ASSERT_MSG(propIndex, "propIndex");
    ASSERT_MSG(propLayer, "propLayer");
    *propIndex = 0;
    *propLayer = 0;
    return false;
}

bool PropsQueryAltitude(CProps*, unsigned, unsigned, const CVec3&, float, float* altitude)
{
    ASSERT_MSG(altitude, "altitude");
    *altitude = 0;
    return false;
}

HModel PropsGetModel(CProps*, unsigned)
{
    return nullptr;
}
