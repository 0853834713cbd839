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
