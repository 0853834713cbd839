// The frame commands as far as the device's life needs them: clears begin
// the scene (and with it recovery from loss), present ends the frame and
// detects loss and driver errors; clip planes and the viewport are kept for
// the device.
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

unsigned IDx9::DxCmdClear(DxContext* context, const DdiCmdClear& cmd)
{
    unsigned result = IDxDeviceBeginScene(context);
    if (result)
        return result;
    uint32_t flags = 0;
    if (cmd.flags & 1)
        flags |= D3D9_CLEAR_TARGET;
    if ((cmd.flags & 2) && !context->depthDisabled)
        flags |= D3D9_CLEAR_ZBUFFER;
    if ((cmd.flags & 4) && context->stencilPresent && !context->depthDisabled)
        flags |= D3D9_CLEAR_STENCIL;
    if (flags)
        context->device->Clear(flags, cmd.color, 1.0f, 0);
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdPresent(DxContext* context, const DdiCmdPresent& cmd)
{
    IDxDeviceEndScene(context);
    if (context->device && !cmd.resetPending) {
        D3d9Result result = context->device->Present();
        if (result == D3D9_ERR_DEVICE_LOST)
            context->devLost = 1;
    }
    ID3d9WindowSystem* windows = D3d9GetWindowSystem();
    if (context->devInternalError) {
        context->devInternalError = 0;
        if (context->devWindow)
            windows->InputHandleMsg(context->devWindow, DX9_MSG_DRIVER_ERROR, 0, 0);
    }
    IDxBufferTick(context);
    context->drawState.fvf = 0;
    context->textureBytesFrame = 0;
    if (!++context->frameNumber)
        context->frameNumber = 1;
    if (context->devWindow)
        windows->InputSwapBuffers(context->devWindow);
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdSetClipPlanes(DxContext* context, const DdiCmdSetClipRects& cmd)
{
    // Never past the record, whatever its count says.
    uint32_t room = cmd.hdr.size > sizeof(cmd) ? (cmd.hdr.size - sizeof(cmd)) / 16 : 0;
    uint32_t count = cmd.count < room ? cmd.count : room;
    const auto* planes = reinterpret_cast<const float*>(&cmd + 1);
    context->clipPlaneArray.Assign(planes, count * 4);
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdSetViewport(DxContext* context, const DdiCmdSetViewport& cmd)
{
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    return DDI_RESULT_OK;
}
