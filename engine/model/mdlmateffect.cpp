// Model effects: the up to four material effect ids an instance wears, kept
// in descending order and read as one effect key, which selects the
// instance's material set.
#include "engine/model/mdlint.h"

#include <cstring>

int32_t MdlTexEffectKey(const CModel* model)
{
    uint32_t key;
    std::memcpy(&key, model->m_effectKey, 4);
    return int32_t(key);
}
