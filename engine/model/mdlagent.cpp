// What the agent view reads and sets on a model beyond drawing it: the flag
// word of its effects, the scale of attachments, the ending's time left,
// the anchor points of a stretched effect, the held texture variants and
// the tint colour.
#include "engine/model/mdlint.h"
#include "engine/model/model.h"

#include <algorithm>
#include <cmath>

// Reads and writes small pieces of state on a model, each reached through the caller's handle, so
// nothing is kept between calls. The ending time is the one value worked out here, by a walk over
// the linked children. Anchors carry one bit per point set, which the getter checks first. Texture
// holds are plain counters, so takes and releases must pair up.
uint32_t ModelGetGhostFlags(HModel model)
{
    return ModelResolve(model, "iModel")->m_skel->m_classFlags;
}

float ModelGetAttachScale(HModel model)
{
    return ModelGetSkeletonFactor(model);
}

namespace {

// Gives the longest ending in the tree, not the sum: a model with 2 s left and a child with 3 s
// gives 3. Times count in units of 1/100000 s, so 250000 units are 2.5 s; an end of zero or in the
// past counts as 0.
float MdlEndingLeft(const CModel* m, bool withLinks)
{
    float left = 0.0f;
    if (m->m_endingEnd) {
        const int32_t units = m->m_endingEnd - ModelClockGet();
        if (units > 0)
            left = float(units) * 0.00001f;
    }
    if (!withLinks)
        return left;
    for (const MdlAttachSlot& slot : m->m_actionPoints) {
        if (!slot.m_links)
            continue;
        for (const CModel* child : *slot.m_links)
            left = std::max(left, MdlEndingLeft(child, true));
    }
    return left;
}

} // namespace

float ModelGetFadeTime(HModel model, bool withLinks)
{
    return MdlEndingLeft(ModelResolve(model, "iModel"), withLinks);
}

void ModelSetAnchor(HModel model, unsigned index, const float point[4])
{
    ASSERT_MSG(index == 1 || index == 2, "index == 1 || index == 2");
    CModel* m = ModelResolve(model, "iModel");
    for (unsigned i = 0; i < 3; ++i)
        m->m_anchors[index - 1][i] = point[i];
    // Index 2 fills row 1 and sets the bit of value 2. The fourth float of the point is not read.
    m->m_anchorSet |= uint8_t(1u << (index - 1));
    m->m_flags |= MODEL_FLAG_DIRTY;
}

bool ModelGetAnchor(HModel model, unsigned index, float point[3])
{
    ASSERT_MSG(index == 1 || index == 2, "index == 1 || index == 2");
    const CModel* m = ModelResolve(model, "iModel");
    if (!(m->m_anchorSet & (1u << (index - 1))))
        return false;
    for (unsigned i = 0; i < 3; ++i)
        point[i] = m->m_anchors[index - 1][i];
    return true;
}

void ModelGetTextureId(HModel model, uint32_t id)
{
    ASSERT_MSG(id < MODEL_TEXTURE_IDS, "id < MODEL_TEXTURE_IDS");
    uint16_t& holds = ModelResolve(model, "iModel")->m_textureIdHolds[id];
    // The check comes before the increment because a 16-bit count would wrap to 0 and lose the
    // holds already taken.
    ASSERT_MSG(holds != 0xFFFF, "holds != 0xFFFF");
    ++holds;
}

void ModelReleaseTextureId(HModel model, uint32_t id)
{
    ASSERT_MSG(id < MODEL_TEXTURE_IDS, "id < MODEL_TEXTURE_IDS");
    uint16_t& holds = ModelResolve(model, "iModel")->m_textureIdHolds[id];
    ASSERT_MSG(holds, "holds");
    --holds;
}

unsigned ModelGetTextureIdHolds(HModel model, uint32_t id)
{
    ASSERT_MSG(id < MODEL_TEXTURE_IDS, "id < MODEL_TEXTURE_IDS");
    return ModelResolve(model, "iModel")->m_textureIdHolds[id];
}

void ModelSetTintColor(HModel model, unsigned index, const float rgba[4])
{
    ASSERT_MSG(index == 0, "index == 0");
    CModel* m = ModelResolve(model, "iModel");
    for (unsigned i = 0; i < 4; ++i)
        m->m_tintColor[i] = rgba[i];
}

void ModelGetTintColor(HModel model, float rgba[4])
{
    const CModel* m = ModelResolve(model, "iModel");
    for (unsigned i = 0; i < 4; ++i)
        rgba[i] = m->m_tintColor[i];
}
