// What the back end made of a material's shader: kept apart from the map
// tests, whose graphics headers the back end's header declares again.
#include "tests/engine/map/mapdx9peek.h"

#include "engine/gr/dx9/dx9.h"

unsigned MapTestCompiledCoords(uint32_t shaderId)
{
    for (unsigned i = 0; i < IDx9::DxContextCount(); ++i) {
        IDx9::DxContext* context = IDx9::DxContextGet(i);
        if (!context || shaderId >= context->shaderArray.Count() || !context->shaderArray[shaderId])
            continue;
        IDx9::DxShader* shader = context->shaderArray[shaderId];
        if (!shader->IsUsable() || shader->GetPassCount() != 1)
            return 0;
        uint32_t vertexData = 0, lighting = 0;
        unsigned coords = 0;
        const uint32_t* texGen = nullptr;
        shader->GetPassInfo(0, &vertexData, &lighting, &coords, &texGen);
        return vertexData != IDx9::DX_NO_DATA_ID ? coords : 0;
    }
    return 0;
}
