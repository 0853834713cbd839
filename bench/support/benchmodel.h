// The character model the model benchmarks load: eight geosets on a grid of
// 16, ten keys, and a two-layered material each (the second layer
// modulated), as the model writer builds it.
#pragma once

#include "tools/modeltool/modelwriter.h"

inline MwBytes BenchCharacterModelBytes()
{
    MwFile file = MwMakeCharacter(8, 16, 10);
    for (unsigned i = 0; i < 8; ++i) {
        MwLayeredMaterial material;
        material.m_shader = 2;
        material.m_layers.resize(2);
        material.m_layers[1].m_op = 13;
        file.m_geometry.m_layeredMaterials.push_back(material);
    }
    return MwBuildFile(file);
}
