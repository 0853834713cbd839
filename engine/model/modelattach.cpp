// The attach-point entries, the file's own scale and the keyed switches of a
// model instance, as the composites use them.
#include "engine/model/model.h"

#include "base/rtl/rtlcore.h"

void ModelGetAttachPoint(HModel model, unsigned index, float out[3])
{
    ASSERT(out);
    ModelGetBoundingCylinder(model, index, &out[0], &out[2], &out[1]);
}

float ModelGetBaseScale(HModel model)
{
    return ModelGetSkeletonFactor(model);
}

void ModelSetSwitch(HModel model, uint32_t key, int32_t value)
{
    ModelSetSoundParam(model, key, value);
}
