// Prop queries: segment intersections against the collision layers of the
// props drawn this frame, the altitude of a prop's walkable layer, the
// developer pick's two tests, and accessors of a prop's model.
#include "engine/map/props/props.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"

#include <cmath>

namespace {

// A prop named by a caller's index: null when out of range or empty.
IProps::Prop* PropsQueryProp(CProps* props, unsigned propIndex)
{
    if (propIndex >= props->propArray.size()) {
        LOG_AT(2, "Props: query names prop %u of %u", propIndex,
               unsigned(props->propArray.size()));
        return nullptr;
    }
    return props->propArray[propIndex].get();
}

} // namespace

// Props in mainList without a model are skipped, so the answer depends on the last PropsUpdate and
// on PropsRender having loaded them. Prop 0, layer 0 is both the reset value and a possible hit;
// only the return value tells them apart.
bool PropsIntersect(CProps* props, const CVec3& start, const CVec3& direction, float* distance,
                    unsigned* propIndex, unsigned* propLayer)
{
    ASSERT_MSG(distance, "distance");
    ASSERT_MSG(propIndex, "propIndex");
    ASSERT_MSG(propLayer, "propLayer");
    *propIndex = 0;
    *propLayer = 0;
    if (!props)
        return false;
    const float from[3] = {start.x, start.y, start.z};
    const float along[3] = {direction.x, direction.y, direction.z};
    bool hit = false;
    for (const IProps::Prop* prop : props->mainList) {
        if (!prop->model)
            continue;
        unsigned layer = 0;
        // One distance is passed through all the tests, and the outputs name the last prop whose
        // test succeeded.
        if (ModelCollisionRayTest(prop->model, from, along, 0, distance, &layer)) {
            hit = true;
            *propIndex = prop->index;
            *propLayer = layer;
        }
    }
    return hit;
}

bool PropsQueryAltitude(CProps* props, unsigned propIndex, unsigned layer, const CVec3& point,
                        float radius, float* altitude)
{
    ASSERT_MSG(altitude, "altitude");
    *altitude = 0;
    if (!props)
        return false;
    IProps::Prop* prop = PropsQueryProp(props, propIndex);
    if (!prop || !prop->model)
        return false;
    const float at[3] = {point.x, point.y, point.z};
    return ModelCollisionHeight(prop->model, at, layer + 1, radius, altitude);
}

// The handle returned is a duplicate that the caller must close; a prop not yet loaded gives null.
HModel PropsGetModel(CProps* props, unsigned propIndex)
{
    if (!props)
        return nullptr;
    IProps::Prop* prop = PropsQueryProp(props, propIndex);
    return prop && prop->model ? HandleDuplicate(prop->model) : nullptr;
}

// Lends a pointer into m_modelNames, so it must not be used after the props are destroyed.
const char16_t* PropsGetModelName(CProps* props, unsigned propIndex)
{
    ASSERT_MSG(props, "props");
    IProps::Prop* prop = PropsQueryProp(props, propIndex);
    return prop && prop->model ? props->m_modelNames[prop->modelName].c_str() : nullptr;
}

// Treats the prop as an upright cylinder of its model's scaled bounds, so it needs no loaded
// model. On a miss the distance is left as it was.
bool PropsIntersectBounds(CProps* props, unsigned propIndex, const CVec3& start,
                          const CVec3& direction, float* distance)
{
    ASSERT_MSG(props, "props");
    ASSERT_MSG(distance, "dist");
    if (*distance < 0.1f)
        return false;
    IProps::Prop* prop = PropsQueryProp(props, propIndex);
    if (!prop)
        return false;
    const IProps::PropModelData& data = props->m_modelData[prop->modelName];
    const float d[3] = {direction.x * *distance, direction.y * *distance,
                        direction.z * *distance};
    const CCircle circle = {{prop->position[0], prop->position[1]}, prop->scale * data.radius};
    float t0, t1;
    if (!MathIntersectSegmentCircle(circle, {start.x, start.y}, {d[0], d[1]}, &t0, &t1))
        return false;
    const float top = prop->position[2] - prop->scale * data.top;
    const float bottom = prop->position[2] - prop->scale * data.bottom;
    // Heights at the two crossings of the circle. For a prop at z 0 with scale 2, model top 50 and
    // model bottom 0, top is -100: heights -120 and -110 both pass above it and miss, while -120
    // and -80 hit.
    const float z0 = start.z + d[2] * t0, z1 = start.z + d[2] * t1;
    // Up is -z: above the top means not greater than its z.
    if ((z0 <= top && z1 <= top) || (z0 >= bottom && z1 >= bottom))
        return false;
    // Measured along the ground: d of (30, 40) with t0 0.5 gives (15, 20), so about 25.
    const float ex = d[0] * t0, ey = d[1] * t0;
    *distance = MathFastSqrt(ex * ex + ey * ey);
    return true;
}

bool PropsIntersectGrModels(CProps* props, unsigned propIndex, const CVec3& start,
                            const CVec3& direction, float* distance)
{
    ASSERT_MSG(props, "props");
    ASSERT_MSG(distance, "dist");
    IProps::Prop* prop = PropsQueryProp(props, propIndex);
    // grIndex and grCount describe grModels only as the latest main pass rebuilt it; with an older
    // stamp they would point at other props' models.
    if (!prop || !prop->model || !prop->grCount || prop->renderStamp != props->renderStamp)
        return false;
    ASSERT_MSG(prop->grIndex + prop->grCount <= props->grModels.Count(),
               "prop->grIndex + prop->grCount <= props->grModels.Count()");
    const GrVec3 from = {start.x, start.y, start.z};
    const GrVec3 along = {direction.x, direction.y, direction.z};
    bool hit = false;
    // The sweep stands before "|| hit" so that it runs for each model; the other order would stop
    // after the first hit.
    for (unsigned i = 0; i < prop->grCount; ++i)
        hit = GrModelSweep(props->grModels[prop->grIndex + i], from, along, 0, distance, 0) || hit;
    return hit;
}
