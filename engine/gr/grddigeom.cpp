// The back end's callbacks of geometry and models in the forms its slots
// take: geoset vertices and indices, dynamic geometry, vertex conversion and
// plane distances, model tags and the combined transforms of a submodel.
#include <cstring>

#include "engine/gr/grmodelint.h"
#include "engine/gr/grxform.h"

namespace {

unsigned GeosetGetIndices(uint32_t geosetId, const uint16_t** indices, unsigned* vertexCount)
{
    unsigned count;
    DdiGeosetGetIndices(geosetId, &count, indices, vertexCount);
    return count;
}

unsigned GeosetGetVertices(uint32_t geosetId, const void** vertices, uint32_t* fvf)
{
    unsigned count;
    DdiGeosetGetVertices(geosetId, &count, vertices, fvf);
    return count;
}

uint32_t DynamicGetFvf(uint32_t id)
{
    return DdiDynamicGetFvf(id);
}

uint32_t DynamicGetIndexCount(uint32_t id)
{
    return DdiDynamicGetIndexCount(id);
}

uint32_t DynamicGetVertexCount(uint32_t id)
{
    return DdiDynamicGetVertexCount(id);
}

// Matrices travel as arrays of matrix records (12 floats and a flag word).
void DynamicOutput(unsigned vertexCount, void* vertices, uint32_t fvf, unsigned indexCount,
                   uint16_t* indices, uint32_t id, uint32_t stateId, const float* matrices,
                   uint32_t* worldSpace, uint32_t drawFlags)
{
    DdiDynamicOutput(vertexCount, vertices, fvf, indexCount, indices, id, stateId,
                     reinterpret_cast<const GrMatrix*>(matrices), worldSpace, drawFlags);
}

void FvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                unsigned count, const float* matrices)
{
    DdiFvfConvert(dest, destFvf, source, sourceFvf, count,
                  reinterpret_cast<const GrMatrix*>(matrices));
}

const float* ModelGetTransforms(uint32_t modelId, unsigned submodel)
{
    auto* model = static_cast<CIGrModel*>(IGrIdLookup(DDI_ID_MODEL, modelId));
    unsigned count;
    const GrMatrix* first;
    IGrModelGetSubmodelTransforms(model, submodel, &count, &first);
    return reinterpret_cast<const float*>(first);
}

TArray<float> s_transforms3x4;

// A model's texture transform named by a draw's transform word: the low
// byte is the index, the rest are the back end's flags.
const GrMatrix& TextureTransform(const CIGrModel* model, uint32_t id)
{
    unsigned index = id & 0xFF;
    ASSERT_MSG(index < model->m_texTransforms.size(), "index < transformCount");
    return model->m_texTransforms[index];
}

// The 2 x 2 part of each named texture transform, for bump-environment
// matrices.
void ModelGetTextureTransforms2D(uint32_t modelId, unsigned count, const uint32_t* ids, float* out)
{
    auto* model = static_cast<CIGrModel*>(IGrIdLookup(DDI_ID_MODEL, modelId));
    for (unsigned i = 0; i < count; ++i, out += 4) {
        if (ids[i] == DDI_INVALID_ID)
            continue;
        const GrMatrix& m = TextureTransform(model, ids[i]);
        out[0] = m.m[0][0];
        out[1] = m.m[1][0];
        out[2] = m.m[0][1];
        out[3] = m.m[1][1];
    }
}

// Each named texture transform as a 4 x 4 row-vector matrix: whole for
// three-component coordinates, and for two-component ones with its
// translation moved to the row that the coordinates' implicit 1 multiplies.
void ModelGetTextureMatrices(uint32_t modelId, unsigned count, const uint32_t* ids,
                             const uint32_t* threeD, float* out)
{
    auto* model = static_cast<CIGrModel*>(IGrIdLookup(DDI_ID_MODEL, modelId));
    for (unsigned i = 0; i < count; ++i, out += 16) {
        if (ids[i] == DDI_INVALID_ID)
            continue;
        const GrMatrix& m = TextureTransform(model, ids[i]);
        if (threeD[i]) {
            IGrMatrixToBackEnd(m, out);
            continue;
        }
        const float form[16] = {m.m[0][0], m.m[1][0], 0, 0, m.m[0][1], m.m[1][1], 0, 0,
                                m.m[0][3], m.m[1][3], 1, 0, 0,         0,         0, 1};
        memcpy(out, form, sizeof(form));
    }
}

template <class F>
DdiUnfilledProc Proc(F* function)
{
    return reinterpret_cast<DdiUnfilledProc>(function);
}

} // namespace

const float* DdiModelGetTransforms3x4(uint32_t modelId, unsigned submodel, unsigned* count)
{
    auto* model = static_cast<CIGrModel*>(IGrIdLookup(DDI_ID_MODEL, modelId));
    const GrMatrix* first;
    IGrModelGetSubmodelTransforms(model, submodel, count, &first);
    // The model keeps each matrix with its flag word: repack them back to
    // back so that bone palettes index them in steps of 12 floats.
    s_transforms3x4.SetCount(*count * 12);
    float* out = s_transforms3x4.Ptr();
    for (unsigned i = 0; i < *count; ++i)
        memcpy(out + 12 * i, first[i].m, sizeof(first[i].m));
    return out;
}

void IGrDdiFillGeometry(DdiCallbacks* table)
{
    table->dynamicGetFvf = Proc(DynamicGetFvf);
    table->dynamicGetIndexCount = Proc(DynamicGetIndexCount);
    table->dynamicGetVertexCount = Proc(DynamicGetVertexCount);
    table->dynamicOutput = Proc(DynamicOutput);
    table->fvfComputePlaneDistances = Proc(GrFvfComputePlaneDistances);
    table->fvfConvert = Proc(FvfConvert);
    table->geosetGetIndices = Proc(GeosetGetIndices);
    table->geosetGetVertices = Proc(GeosetGetVertices);
    table->modelGetTag = Proc(DdiModelGetTag);
    table->modelGetTransforms = Proc(ModelGetTransforms);
    // The draw code reads its world matrices and bone palettes here.
    table->modelGetTransformMatrices = Proc(DdiModelGetTransforms3x4);
    table->modelGetTextureTransforms2D = Proc(ModelGetTextureTransforms2D);
    table->modelGetTextureMatrices = Proc(ModelGetTextureMatrices);
}
