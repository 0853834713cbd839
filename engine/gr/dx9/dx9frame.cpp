// Frame commands around the draw batches: clears (which begin the scene and
// with it recovery from loss), user clip planes, the viewport, fog and haze
// parameters, and present, which ends the frame, detects loss and driver
// errors, reports the frame's video memory and paces frames.
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

const uint32_t COMPAT_CLEAR_TARGET = 0x80000;

unsigned BytesPerPixel(uint32_t format)
{
    return format == D3D9_FMT_R8G8B8 || format == D3D9_FMT_A8R8G8B8 ||
                   format == D3D9_FMT_X8R8G8B8
               ? 4
               : 2;
}

} // namespace

unsigned IDx9::DxCmdClear(DxContext* context, const DdiCmdClear& cmd)
{
    unsigned result = IDxDeviceBeginScene(context);
    if (result)
        return result;
    uint32_t flags = 0;
    if ((cmd.flags & 1) || (context->devRenderTarget == DDI_INVALID_ID &&
                            (context->adapter.compatFlags & COMPAT_CLEAR_TARGET)))
        flags |= D3D9_CLEAR_TARGET;
    if (cmd.flags & 2) {
        ASSERT_MSG(!context->depthDisabled, "!context->depthDisabled");
        flags |= D3D9_CLEAR_ZBUFFER;
    }
    if ((cmd.flags & 4) && context->stencilPresent) {
        ASSERT_MSG(!context->depthDisabled, "!context->depthDisabled");
        flags |= D3D9_CLEAR_STENCIL;
    }
    context->device->Clear(flags, cmd.color, 1.0f, 0);
    return DDI_RESULT_OK;
}

unsigned IDx9::IDxFrameApplyClipPlanes(DxContext* context, const float (*matrix)[4])
{
    unsigned count = context->clipPlaneArray.Count() / 4;
    context->clipPlanes = count;
    if (context->adapter.compatFlags & COMPAT_NO_CLIP_PLANES)
        return DDI_RESULT_OK;
    if (!matrix)
        context->frustumId = DDI_INVALID_ID;
    bool failed = false;
    const float* planes = context->clipPlaneArray.Ptr();
    for (unsigned i = 0; i < count; ++i) {
        const float* p = planes + 4 * i;
        float out[4] = {p[0], p[1], p[2], p[3]};
        if (matrix)
            for (unsigned j = 0; j < 4; ++j)
                out[j] = p[0] * matrix[0][j] + p[1] * matrix[1][j] + p[2] * matrix[2][j] +
                         p[3] * matrix[3][j];
        failed |= D3d9Failed(context->device->SetClipPlane(i, out));
    }
    uint32_t enable = count >= 32 ? 0xFFFFFFFF : (1u << count) - 1;
    failed |= D3d9Failed(context->device->SetRenderState(D3D9_RS_CLIPPLANEENABLE, enable));
    return failed ? DDI_RESULT_UNSUPPORTED : DDI_RESULT_OK;
}

void IDx9::IDxFrameSetFrustum(DxContext* context, uint32_t frustumId, const float (*matrix)[4])
{
    ASSERT_MSG(frustumId == DDI_INVALID_ID || matrix, "frustumId == DDI_INVALID_ID || matrix");
    context->frustumId = frustumId;
    IDxFrameApplyClipPlanes(context, matrix);
}

unsigned IDx9::DxCmdSetClipPlanes(DxContext* context, const DdiCmdSetClipRects& cmd)
{
    // Never past the record, whatever its count says.
    uint32_t room = cmd.hdr.size > sizeof(cmd) ? (cmd.hdr.size - sizeof(cmd)) / 16 : 0;
    uint32_t count = cmd.count < room ? cmd.count : room;
    const auto* planes = reinterpret_cast<const float*>(&cmd + 1);
    context->clipPlaneArray.Assign(planes, count * 4);
    if (cmd.appliedNow && !context->devLost && context->device)
        IDxFrameApplyClipPlanes(context, nullptr);
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdSetViewport(DxContext* context, const DdiCmdSetViewport& cmd)
{
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    if (cmd.appliedNow && !context->devLost && context->device)
        IDxFrameApplyViewport(context);
    return DDI_RESULT_OK;
}

unsigned IDx9::IDxFrameApplyViewport(DxContext* context)
{
    uint32_t width = context->backBufferDesc.width, height = context->backBufferDesc.height;
    if (context->devRenderTarget != DDI_INVALID_ID) {
        uint32_t w = 0, h = 0;
        if (IDxTextureGetDims(context, context->devRenderTarget, &w, &h)) {
            width = w;
            height = h;
        }
    }
    if (int32_t(width) < 0 || int32_t(height) < 0) {
        LogMsg(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u",
               context->devRenderTarget, width, height, context->backBufferDesc.width,
               context->backBufferDesc.height);
        ASSERT_MSG(int32_t(width) >= 0, "(int)width >= 0");
        ASSERT_MSG(int32_t(height) >= 0, "(int)height >= 0");
    }
    // The layer's viewport runs upward from the bottom of the target. Values
    // are clamped to the target so that a stray one cannot reach the
    // rounding's limits.
    auto nearest = [](float v, uint32_t size) {
        float x = v * float(size);
        if (!(x > 0))
            return 0u;
        if (x > float(size))
            return size;
        return MathRoundToUnsigned(x);
    };
    const float* v = context->viewport;
    D3d9Viewport vp = {};
    vp.x = nearest(v[0], width);
    vp.y = nearest(1.0f - v[3], height);
    uint32_t right = nearest(v[2], width), bottom = nearest(1.0f - v[1], height);
    vp.width = right > vp.x ? right - vp.x : 0;
    vp.height = bottom > vp.y ? bottom - vp.y : 0;
    vp.minZ = 0;
    vp.maxZ = 1;
    return D3d9Failed(context->device->SetViewport(&vp)) ? DDI_RESULT_UNSUPPORTED
                                                         : DDI_RESULT_OK;
}

unsigned IDx9::DxCmdSetFog(DxContext* context, const DdiCmdSetFog& cmd)
{
    float s = cmd.start, e = cmd.end;
    context->fogColorWord = cmd.color;
    context->fogColor[0] = float((cmd.color >> 16) & 0xFF) * 0.003921569f;
    context->fogColor[1] = float((cmd.color >> 8) & 0xFF) * 0.003921569f;
    context->fogColor[2] = float(cmd.color & 0xFF) * 0.003921569f;
    context->fogColor[3] = 1.0f;
    context->fogEnabled = e != 0 && e >= s && e != s;
    if (context->fogEnabled) {
        context->fogParams[0] = s;
        context->fogParams[1] = e;
        context->fogParams[2] = 1.0f / (e - s);
        context->fogParams[3] = e / (e - s);
    }
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdSetHaze(DxContext* context, const DdiCmdSetFogRange& cmd)
{
    if (context->adapter.compatFlags & COMPAT_NO_HAZE)
        return DDI_RESULT_OK;
    float s = cmd.start, e = cmd.end;
    context->hazeEnabled = e > s;
    if (context->hazeEnabled) {
        context->hazeParams[0] = s;
        context->hazeParams[1] = 1.0f / (2.0f * (e - s));
        context->hazeParams[2] = 1.0f / (e - s);
        context->hazeParams[3] = e / (e - s);
    }
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdPresent(DxContext* context, const DdiCmdPresent& cmd)
{
    if (!context->devWindow)
        return DDI_RESULT_OK;
    IDxDeviceEndScene(context);
    const DdiCallbacks& cb = DxCallbacks();
    uint32_t surfaceBytes = context->deviceMode.width * context->deviceMode.height *
                            BytesPerPixel(context->deviceMode.format);
    if (cb.perfAddCounter) {
        cb.perfAddCounter(GR_COUNTER_VIDMEM_RESOURCES, context->textureBytesFrame);
        cb.perfAddCounter(GR_COUNTER_VIDMEM_TOTAL, context->textureBytesFrame + surfaceBytes);
    }
    IDxDrawForgetFormat(context);
    if (context->device && !cmd.resetPending) {
        D3d9Result result = context->device->Present();
        if (result == D3D9_ERR_DEVICE_LOST)
            context->devLost = 1;
        if (context->minFramePeriod) {
            uint64_t now = ExeTimeGetSystemTime();
            uint64_t elapsed = (now - context->lastPresentTime) / 10000;
            if (elapsed < context->minFramePeriod)
                ExeSleep(unsigned(context->minFramePeriod - elapsed));
            context->lastPresentTime = now;
        }
    }
    IDxBufferTick(context);
    IDxTextureBudget(context, surfaceBytes);
    if (!++context->frameNumber)
        context->frameNumber = 1;
    context->textureBytesFrame = 0;
    ID3d9WindowSystem* windows = D3d9GetWindowSystem();
    windows->InputSwapBuffers(context->devWindow);
    if (context->devInternalError) {
        context->devInternalError = 0;
        windows->InputHandleMsg(context->devWindow, DX9_MSG_DRIVER_ERROR, 0, 0);
        if (cb.report)
            cb.report("device internal error");
    }
    return DDI_RESULT_OK;
}

void IDx9::IDxFrameWriteCrashSection(DxContext* context)
{
    static bool s_written;
    if (s_written)
        return;
    s_written = true;
    D3d9AdapterIdentifier id = {};
    DX_CHECK(IDxBindGetDirect3D()->GetAdapterIdentifier(context->adapter.ordinal, 0, &id));
    id.description[sizeof(id.description) - 1] = 0;
    TArray<char> text;
    uint64_t v = id.driverVersion;
    StrBufPrintfA(&text,
                  "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
                  "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
                  id.vendorId, id.deviceId, unsigned(v >> 48), unsigned((v >> 32) & 0xFFFF),
                  unsigned((v >> 16) & 0xFFFF), unsigned(v & 0xFFFF), id.description,
                  context->adapter.compatFlags,
                  unsigned((uint64_t(context->adapter.videoMemory) + 0x80000) >> 20));
    ErrReportAddSection("DirectX Device Info", text.Ptr());
}
