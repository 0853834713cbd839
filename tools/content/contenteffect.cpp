/*
 * Builds the splash and wake models in code, with the two flat textures they wear.
 * ContentEffectBuild lists the files, and ContenteffectSlab shapes each model from a plain block.
 * A model refers to its texture only by file id, so both must be given the same id.
 */
#include "tools/content/contenteffect.h"

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "tools/mapfile/mapworld.h"
#include "tools/modeltool/modelwriter.h"

namespace {

// A slab of half size `half` and thickness `thick` lying on z = 0, with the
// texture and the sequences given.
MwBytes ContenteffectSlab(float half, float thick, uint32_t textureFileId,
                          const std::vector<MwSequenceDesc>& sequences)
{
    // The positions, three floats a vertex, are then scaled and shifted in place: z = 1 lands on 0
    // and z = -1 on -thick. For the splash (24, 2), x = 1 becomes 24.
    MwFile file = MwMakeBlock(1.0f, thick);
    const float scale[3] = {half, half, thick / 2};
    const float centre[3] = {0, 0, -thick / 2};
    for (MwGeoset& g : file.m_geometry.m_geosets)
        for (size_t v = 0; v < g.m_positions.size(); v += 3)
            for (unsigned a = 0; a < 3; ++a)
                g.m_positions[v + a] = g.m_positions[v + a] * scale[a] + centre[a];
    // The model holds its texture as a name made from the file id, and this one name replaces the
    // block's own texture list.
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(textureFileId, name);
    file.m_textures = {name};
    file.m_geometry.m_layeredMaterials[0].m_layers[0].m_flags |=
        GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX;
    // An effect: nothing to stand on, hit or hear.
    file.m_skeleton.m_cylinders.clear();
    file.m_sounds.clear();
    file.m_skeleton.m_soundEvents.clear();
    file.m_skeleton.m_soundKeys.clear();
    MwSetSequences(&file.m_skeleton, sequences);
    return MwBuildFile(file);
}

} // namespace

std::vector<ContentArtFile> ContentEffectBuild()
{
    // These aren't in file id order: the textures' ids are higher than the models'.
    return {
        {CONTENT_EFFECT_TEXTURES, MapFileFlatTexture(0xe8f4ff)},     // foam
        {CONTENT_EFFECT_TEXTURES + 1, MapFileFlatTexture(0x9cc8e8)}, // ripples
        {CONTENT_EFFECT_SPLASH_MODEL,
         ContenteffectSlab(24, 2, CONTENT_EFFECT_TEXTURES,
                           {{CONTENT_EFFECT_SPLASH_SEQUENCE, CONTENT_EFFECT_SPLASH_SECONDS, {}}})},
        {CONTENT_EFFECT_WAKE_MODEL, ContenteffectSlab(40, 1, CONTENT_EFFECT_TEXTURES + 1,
                                                      {{CONTENT_EFFECT_WAKE_MOVING, 1.0f, {}},
                                                       {CONTENT_EFFECT_WAKE_STILL, 2.0f, {}}})},
    };
}
