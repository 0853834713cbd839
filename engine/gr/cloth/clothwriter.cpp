// The cloth vertex writers and their registry.
#include "engine/gr/cloth/clothwriter.h"

#include <cstring>

namespace {

template <uint32_t SETS, bool BACK>
class CClothWriter final : public CClothVertexWriter
{
  public:
    constexpr CClothWriter() : CClothVertexWriter(SETS, BACK ? 1 : 0) {}
    float* Write(float* out, const GrVec3* positions, const GrVec3* normals, const float* texCoords,
                 unsigned count) const override
    {
        const float sign = BACK ? -1.0f : 1.0f;
        for (unsigned i = 0; i < count; ++i) {
            out[0] = positions[i].x;
            out[1] = positions[i].y;
            out[2] = positions[i].z;
            out[3] = sign * normals[i].x;
            out[4] = sign * normals[i].y;
            out[5] = sign * normals[i].z;
            memcpy(out + 6, texCoords + size_t(i) * 2 * SETS, 2 * SETS * sizeof(float));
            out += 6 + 2 * SETS;
        }
        return out;
    }
};

const CClothWriter<1, false> s_front1;
const CClothWriter<2, false> s_front2;
const CClothWriter<3, false> s_front3;
const CClothWriter<4, false> s_front4;
const CClothWriter<1, true> s_back1;
const CClothWriter<2, true> s_back2;
const CClothWriter<3, true> s_back3;
const CClothWriter<4, true> s_back4;

// The registrations, in order. A writer's key is its set count, shifted
// left by one for the back side, so keys of different writers can be equal:
// a look-up matches both fields.
const CClothVertexWriter* const s_writers[] = {
    &s_front1, &s_front2, &s_front3, &s_front4, &s_back1, &s_back2, &s_back3, &s_back4,
};

uint32_t KeyOf(uint32_t sets, uint32_t backSide)
{
    return backSide ? sets << 1 : sets;
}

} // namespace

const CClothVertexWriter* ClothVertexWriterFind(uint32_t sets, uint32_t backSide)
{
    const uint32_t key = KeyOf(sets, backSide);
    for (const CClothVertexWriter* w : s_writers) {
        if (KeyOf(w->m_sets, w->m_backSide) == key && w->m_sets == sets &&
            w->m_backSide == backSide)
            return w;
    }
    return nullptr;
}
