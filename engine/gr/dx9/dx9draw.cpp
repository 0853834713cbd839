// Draw batches: begin the scene, then give every geometry item its vertex and
// index ranges and bind them. Drawing the ranges with the item's material is
// the next step of this file.
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

unsigned IDx9::DxCmdDrawBatch(DxContext* context, const DdiCmdDrawBatch& cmd)
{
    unsigned result = IDxDeviceBeginScene(context);
    if (result)
        return result;
    if (context->devInternalError)
        return DDI_RESULT_DRIVER_FAILURE;
    context->drawInBatch = 1;
    const auto* at = reinterpret_cast<const uint8_t*>(&cmd) + cmd.hdr.size;
    const auto* end = reinterpret_cast<const uint8_t*>(&cmd) + cmd.batchBytes;
    uint32_t shaderFlags = 0;
    while (at < end) {
        const auto* header = reinterpret_cast<const DdiCmdHeader*>(at);
        ASSERT_MSG(header->size >= sizeof(DdiCmdHeader), "cmd.size");
        if (header->type == DDI_CMD_SET_MATERIAL) {
            shaderFlags = reinterpret_cast<const uint32_t*>(at)[3];
        } else if ((header->type == DDI_CMD_DRAW_STATIC || header->type == DDI_CMD_DRAW_DYNAMIC) &&
                   header->size >= sizeof(DxCmdDrawItem)) {
            const auto& item = *reinterpret_cast<const DxCmdDrawItem*>(at);
            DxBufferPrepared ranges = {};
            if (header->type == DDI_CMD_DRAW_STATIC)
                IDxBufferPrepareGeoset(context, shaderFlags, item, &ranges);
            else
                IDxBufferPrepareDynamic(context, item, &ranges);
            if (ranges.vertex && ranges.vertex->buffer) {
                if (ranges.fvf != context->drawState.fvf) {
                    IDxFvfSet(context, ranges.fvf);
                    context->drawState.fvf = ranges.fvf;
                }
                IDxBufferSetStreamSource(context, &context->drawState, ranges.vertex);
                if (ranges.index && ranges.index->buffer)
                    IDxBufferSetIndices(context, &context->drawState, ranges.index);
            }
        }
        at += header->size;
    }
    context->drawInBatch = 0;
    return DDI_RESULT_OK;
}

void IDx9::IDxMatrixMultiply(const float a[4][4], const float b[4][4], float out[4][4])
{
    float r[4][4];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            out[i][j] = r[i][j];
}

void IDx9::IDxMatrixTranspose(const float m[4][4], float out[4][4])
{
    float r[4][4];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            r[j][i] = m[i][j];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            out[i][j] = r[i][j];
}

namespace {

// Determinant of the 3 x 3 minor of `m` without row `row` and column `col`.
float Minor(const float m[4][4], unsigned row, unsigned col)
{
    float e[3][3];
    for (unsigned i = 0, r = 0; i < 4; ++i) {
        if (i == row)
            continue;
        for (unsigned j = 0, c = 0; j < 4; ++j)
            if (j != col)
                e[r][c++] = m[i][j];
        ++r;
    }
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
           e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

} // namespace

void IDx9::IDxMatrixInvert(const float m[4][4], float out[4][4])
{
    float cof[4][4];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            cof[i][j] = ((i + j) & 1 ? -1.0f : 1.0f) * Minor(m, i, j);
    float det =
        m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2] + m[0][3] * cof[0][3];
    // By its size: a mirrored camera has a negative determinant.
    float size = det < 0 ? -det : det;
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            out[j][i] = size > 1e-8f ? cof[i][j] / det : 0.0f;
}
