// Asking a device whether it can draw a material: its shader (with the
// programs of a program material) goes to the back end, which answers.
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatint.h"

bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    CIGrMaterial* m = material ? IGrMaterialFromHandle(material) : nullptr;
    if (!ptr || !m)
        return false;
    ASSERT_MSG(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    if (!IGrMaterialIsReady(m))
        return false;
    GrMaterialDrawInfo info;
    if (!IGrMaterialGetDrawInfo(m, &info))
        return false;
    if (!IGrDeviceSendChanges(ptr))
        return false;
    auto* cmd = static_cast<DdiCmdValidateShader*>(
        IGrDeviceAllocCommand(ptr, GR_QUEUE_FRAME, sizeof(DdiCmdValidateShader)));
    cmd->hdr.type = DDI_CMD_VALIDATE_SHADER;
    cmd->shaderId = info.shaderId;
    return IGrDeviceFlushQueues(ptr);
}
