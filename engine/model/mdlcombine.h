// Combining the pieces of a composite model (a character's body parts and
// equipment, each a geometry-only model file made for one skeleton) into
// the one geometry of the model, and adapting the model's private copy of
// the skeleton to it.
#pragma once

#include "engine/model/mdlint.h"

#include <cstdint>
#include <string>
#include <vector>

// Combines `pieceCount` piece geometries into `geom` (which must be empty)
// on `skel` (the model's private copy, rewritten). `blitTextures` holds the
// instance's six blit textures (null entries: none given). For each piece
// `out` receives its file flags word, or 0 when the piece was skipped.
void MdlCombineGeometry(CModelGeom* geom, unsigned pieceCount, CModelGeom* const* pieces,
                        CModelSkel* skel, const HGrTexture* blitTextures, uint32_t* out);

// What the last combining pass did, for the model tool and diagnostics.
struct MdlCombineReport
{
    struct Combo
    {
        bool m_binary;
        uint32_t m_visibility; // 0, or the visibility track + 1
        uint32_t m_hash;
        unsigned m_geosets, m_clouds;
        unsigned m_vertices;                           // written
        std::vector<std::vector<uint32_t>> m_palette; // per group: its matrix indices
    };
    std::vector<Combo> m_combos;
    std::vector<std::u16string> m_texturePaths;
    std::vector<std::u16string> m_effectPaths;
    unsigned m_blitIdsUsed = 0;
    unsigned m_seamVertices = 0;  // distinct seam keys
    unsigned m_weldedVertices = 0; // seam vertices that joined another one's output vertex
    // Per skeleton geo-anim: its new index (-1 dropped) and matrix (-1 none).
    std::vector<int32_t> m_geoAnimIndex;
    std::vector<int32_t> m_geoAnimMatrix;
    unsigned m_matrixCount = 0;
    std::vector<MdlActionPoint> m_actionPoints;
};
const MdlCombineReport& MdlCombineGetReport();

// A private copy of a shared skeleton (and of its lineage), for one
// composite instance; the copy holds an instance count on its parent.
CModelSkel* MdlSkelCreateCopy(CModelSkel* parent);
// Copies the data of the copy's parent into it again.
void MdlSkelResetCopy(CModelSkel* copy);
