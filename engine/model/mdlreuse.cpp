// Reuse of an instance: an effect shown again and again (a hit spark, a
// damage mark) need not be built anew each time. An instance that nothing
// shows any more is put back to how a fresh load of its file stands, as far
// as that can be done without building it again.
#include "engine/model/mdlreuse.h"

#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <cstring>

namespace {

// The material parameters a new instance starts with.
const float MDLREUSE_MATERIAL_PARAMS[4][4] = {{}, {}, {}, {0.4f, 0.4f, 0.5f, 1.0f}};

// What a reset cannot take back: parts that run a simulation of their own
// or shine and sound where the instance stood, and settings of its looks
// that the build baked into its materials.
bool MdlReuseHasOwnState(const CModel* m)
{
    if (m->m_parent || m->m_linkCount || m->m_overlayModel)
        return true;
    if (const MdlInstanceParts* parts = m->m_parts) {
        if (!parts->m_clouds.empty() || !parts->m_cloths.empty() || !parts->m_lightnings.empty() ||
            !parts->m_streaks.empty() || !parts->m_lights.empty() ||
            !parts->m_ambientSounds.empty())
            return true;
    }
    for (const MdlAttachSlot& slot : m->m_actionPoints)
        if (slot.m_links && !slot.m_links->empty())
            return true;
    if (std::any_of(std::begin(m->m_effectKey), std::end(m->m_effectKey),
                    [](uint8_t id) { return id != 0; }) ||
        std::any_of(std::begin(m->m_textureIdHolds), std::end(m->m_textureIdHolds),
                    [](uint16_t holds) { return holds != 0; }))
        return true;
    if (m->m_targetAlpha != 255 || m->m_currentAlpha != 255)
        return true;
    const float white[4] = {1, 1, 1, 1};
    return std::memcmp(m->m_tintColor, white, sizeof(white)) != 0 ||
           std::memcmp(m->m_materialParams, MDLREUSE_MATERIAL_PARAMS,
                       sizeof(MDLREUSE_MATERIAL_PARAMS)) != 0;
}

} // namespace

bool ModelResetInstance(HModel model, const float position[3])
{
    CModel* m = ModelResolve(model, "iModel");
    // Another handle still uses it as it is.
    if (m->GetRefCount() != 1 || MdlReuseHasOwnState(m))
        return false;
    // Placement as a load places it.
    const float forward[3] = {0.0f, 1.0f, 0.0f};
    const float up[3] = {0.0f, 0.0f, -1.0f};
    std::memcpy(m->m_position, position, sizeof(m->m_position));
    std::memcpy(m->m_forward, forward, sizeof(m->m_forward));
    std::memcpy(m->m_up, up, sizeof(m->m_up));
    m->m_scale = 1.0f;
    ImpostorSetPosition(m->m_impostorId, position, forward[0], forward[1], forward[2], up);
    // Playback from the first sequence's start, with nothing blending in.
    const std::vector<MdlSequence>& sequences = m->m_skel->m_sequences;
    m->m_slotA = {0, sequences.empty() ? 0 : sequences[0].m_start,
                  sequences.empty() ? nullptr : &sequences[0]};
    m->m_slotB = {0, 0, nullptr};
    m->m_blend = MdlBlendState{};
    m->m_deformers.clear();
    // Sounds its events started go on as they would after a close.
    for (MdlSoundRecord& sound : m->m_sounds)
        HandleCloseSafe(sound.m_sound);
    m->m_sounds.clear();
    m->m_soundParams.clear();
    // An ending begun is forgotten; the main geometry shows again at the
    // next render.
    m->m_endingEnd = 0;
    m->m_anchorSet = 0;
    std::memset(m->m_anchors, 0, sizeof(m->m_anchors));
    m->m_flags &= ~(MODEL_FLAG_BLENDING | MODEL_FLAG_EFFECTS_STOPPED | MODEL_FLAG_SOUNDS_ACTIVE |
                    MODEL_FLAG_POSED);
    m->m_flags |= MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY;
    return true;
}
