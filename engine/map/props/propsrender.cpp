// Prop rendering: the reflection and the main pass over the per-frame lists,
// and the occlusion fade of tall props standing between the camera's eye and
// its target.
#include "engine/map/props/props.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"
#include "engine/services/postproc/postproc.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t PROPS_DRAW_MAIN = 0;
const uint32_t PROPS_DRAW_REFLECTION = MODEL_DRAW_KEEP_DETAIL;
// Must equal PROPS_SLOT_POST_TARGET in propsrun.cpp: PropLoadModel fills this slot on load and
// PropsRender refills it when the target changes.
const unsigned PROPS_SLOT_POST = 5;

// Neighbouring props of one model run slightly out of step.
const float s_propsSpeed[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};

// Whether the prop's graphics models of this frame stand on the segment from
// the eye to the target.
bool PropsIsOccluding(CProps* props, const IProps::Prop* prop)
{
    const IProps::PropModelData& data = props->m_modelData[prop->modelName];
    if (!props->fadeEnabled || (data.flags & PROP_MODEL_NO_FADE) || !(data.top > PROPS_FADE_MIN_TOP))
        return false;
    const float* u = props->unitView;
    const float length2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    // Written as a negated range so that a NaN length also ends here.
    if (!(length2 >= 0.8f && length2 <= 1.2f)) {
        // An eye on its target (or a broken camera) has no direction to
        // look along: nothing occludes. Reported once per props object.
        if (!props->viewLogged) {
            props->viewLogged = true;
            LogMsg(2, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", double(u[0]), double(u[1]),
                   double(u[2]), double(props->eye[0]), double(props->eye[1]),
                   double(props->eye[2]), double(props->viewLength));
        }
        return false;
    }
    const CCircle circle = {{prop->position[0], prop->position[1]}, data.radius};
    const CVec2 origin = {props->eye[0], props->eye[1]};
    const CVec2 dir = {props->view[0], props->view[1]};
    float t1, t2;
    // A flat test that spares the sweeps for props off the line; only its result matters, not t1
    // and t2.
    if (!MathIntersectSegmentCircle(circle, origin, dir, &t1, &t2))
        return false;
    const GrVec3 from = {props->eye[0], props->eye[1], props->eye[2]};
    const GrVec3 along = {u[0], u[1], u[2]};
    for (unsigned i = 0; i < prop->grCount; ++i) {
        // Starts afresh for each model, at the view length, so that the sweep reaches no further
        // than the target.
        float distance = props->viewLength;
        if (GrModelSweep(props->grModels[prop->grIndex + i], from, along, 0, &distance, 0))
            return true;
    }
    return false;
}

} // namespace

namespace Props {

// Steps the fade by one frame. fadeTimer serves both directions: while the prop occludes, it runs
// down to 0 before opacity falls, and once clear it climbs to PROPS_FADE_RETURN before opacity
// rises. With elapsed 0.1, opacity drops from 1 to 0.8 (or to the floor, if higher), but regains
// up to 0.4 a step. Reaching full opacity rearms the delay.
void UpdateOpacity(CProps* props, float elapsed, IProps::Prop* prop)
{
    const bool occluding = PropsIsOccluding(props, prop);
    const float before = prop->opacity;
    float& o = prop->opacity;
    float& f = prop->fadeTimer;
    if (occluding) {
        if (f == 0)
            o = std::max(o - 2 * elapsed, PROPS_FADE_FLOOR);
        else
            f = std::max(0.0f, f - elapsed);
    } else if (f < PROPS_FADE_RETURN) {
        f = std::min(PROPS_FADE_RETURN, f + elapsed);
    } else if (o < 1.0f) {
        o += 4 * elapsed;
        if (o >= 1.0f) {
            o = 1.0f;
            f = PROPS_FADE_DELAY;
        }
    }
    if (o != before && prop->model)
        ModelSetOpacity(prop->model, MathRoundToUnsigned(o * 255));
}

} // namespace Props

void PropsRender(CProps* props, bool reflectionPass, float elapsed, uint32_t frame,
                 TArray<HGrModel>* models, TArray<HGrModel>* secondModels)
{
    ASSERT_MSG(props, "props");
    ASSERT_MSG(models, "models");
    HGrTexture target = PostProcGetTarget(3);
    if (target != props->postTarget) {
        props->postTarget = target;
        for (const auto& prop : props->propArray) {
            if (prop && prop->model && (prop->flags & PROP_FLAG_POST_TARGET))
                ModelSetBlitTexture(prop->model, PROPS_SLOT_POST, target);
        }
    }

    if (reflectionPass) {
        for (IProps::Prop* prop : props->reflectList) {
            PropLoadModel(props, prop);
            // Whichever pass draws a prop first in a frame advances its animation; the other
            // passes 0, or the prop would advance twice.
            ModelRender(prop->model, prop->lastFrame == frame ? 0 : elapsed, models,
                        PROPS_DRAW_REFLECTION);
            prop->lastFrame = frame;
        }
        return;
    }

    // The new stamp and the emptied list go together: ranges kept by props not drawn in this pass
    // no longer match the stamp, so PropsIntersectGrModels ignores them.
    ++props->renderStamp;
    props->grModels.Truncate(0);
    // Frame 9 starts at 2, so the first prop runs at 1.01 and the next at 1.05. A prop that keeps
    // its place in the list takes each speed in turn over seven frames and averages 1.03.
    unsigned k = frame % 7;
    for (IProps::Prop* prop : props->mainList) {
        PropLoadModel(props, prop);
        prop->grIndex = props->grModels.Count();
        const float advance = prop->lastFrame == frame ? 0 : elapsed * s_propsSpeed[k];
        ModelRender(prop->model, advance, &props->grModels, PROPS_DRAW_MAIN);
        // ModelRender appends its graphics models, so growth from 12 to 15 means index 12, count
        // 3.
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastFrame = frame;
        prop->renderStamp = props->renderStamp;
        // Needs the range set just above: the occlusion test sweeps the models this prop has
        // added.
        Props::UpdateOpacity(props, elapsed, prop);
        for (unsigned i = 0; i < prop->grCount; ++i) {
            HGrModel model = props->grModels[prop->grIndex + i];
            models->Push(model);
            if (secondModels && (prop->flags & PROP_FLAG_POST_TARGET))
                secondModels->Push(model);
        }
        k = (k + 1) % 7;
    }
}
