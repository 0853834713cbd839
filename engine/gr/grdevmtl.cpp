// Asking a device whether it can draw a material: the material's shader
// goes to the back end, which answers after the flush.
#include "engine/gr/gr.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatint.h"

#include "base/rtl/rtlcore.h"

bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material)
{
    CGrDevice* devicePtr = IGrDeviceFromHandle(device);
    ASSERT_MSG(devicePtr, "devicePtr");
    CIGrMaterial* materialPtr = IGrMaterialFromHandle(material);
    ASSERT_MSG(materialPtr, "materialPtr");
    ASSERT_MSG(!devicePtr->InSubFrame(), "!devicePtr->InSubFrame()");
    if (!IGrMaterialIsReady(materialPtr))
        return false;
    GrMaterialDrawInfo info;
    if (!IGrMaterialGetDrawInfo(materialPtr, &info))
        return false;
    IGrDeviceSendChanges(devicePtr);
    auto* cmd = static_cast<DdiCmdValidateShader*>(
        IGrDeviceAllocCommand(devicePtr, GR_QUEUE_FRAME, sizeof(DdiCmdValidateShader)));
    cmd->hdr.type = DDI_CMD_VALIDATE_SHADER;
    cmd->shaderId = info.shaderId;
    return IGrDeviceFlushQueues(devicePtr);
}
