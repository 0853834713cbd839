// The composite texture tables, read apart from the model headers (the
// tables name the blit-id count the same way the model layer does).
#include "game/composite/compositeconst.h"

#include "game/const/tool/constcomposite.h"

static_assert(sizeof(ConstCompositeBlit) == sizeof(CompositeConstRect), "rectangle rows");

const CompositeConstRect* CompositeConstGetBlit(unsigned profession, unsigned sex, unsigned blitId,
                                                unsigned component, unsigned* count)
{
    const ConstCompositeBlit* rows =
        ConstCompositeGetBlit(profession, sex, blitId, component, count);
    return reinterpret_cast<const CompositeConstRect*>(rows);
}

void CompositeConstGetDims(unsigned blitId, uint32_t* width, uint32_t* height)
{
    const ConstCompositeDims* dims = ConstCompositeGetDims(blitId);
    *width = dims->width;
    *height = dims->height;
}

uint32_t CompositeConstGetFormat(unsigned blitId)
{
    return ConstCompositeGetFormat(blitId);
}

unsigned CompositeConstGetComponent(unsigned type)
{
    return type < COMPOSITE_CONST_TYPES ? ConstCompositeGetComponent(type) : COMPOSITE_COMPONENTS;
}
