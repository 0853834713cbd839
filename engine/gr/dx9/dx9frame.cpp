// Frame commands around the draw batches: clears (which begin the scene and
// with it recovery from loss), user clip planes, the viewport, fog and haze
// parameters, the hardware cursor, the input-method commands, and present,
// which ends the frame, detects loss and driver errors, reports the frame's
// video memory and paces frames.
#include <algorithm>

#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Carries a frame from its clear to its present and handles the state set in between. DxCmdClear
// begins the scene; present, read-back and back buffer copy end it before they touch the surfaces.
// Clip planes and the viewport are stored in the context first and sent to the device if asked, so
// they survive a lost device and can be applied again. DxCmdSetRenderTarget holds the back buffer
// and its depth surface for the way back, and DxCmdPresent releases both.
const uint32_t COMPAT_CLEAR_TARGET = 0x80000;
const uint32_t CURSOR_EDGE = 32;

// Gives up the caller's reference and clears its pointer, so a second Drop of the same variable,
// or one on a surface that was not created, does nothing.
void Drop(ID3d9Surface** surface)
{
    if (*surface)
        (*surface)->Release();
    *surface = nullptr;
}

// R8G8B8 is counted as 4 bytes like the 32-bit formats, and formats not listed count as 2. A 1024
// x 768 X8R8G8B8 surface thus comes to 3145728 bytes.
unsigned BytesPerPixel(uint32_t format)
{
    return format == D3D9_FMT_R8G8B8 || format == D3D9_FMT_A8R8G8B8 || format == D3D9_FMT_X8R8G8B8
               ? 4
               : 2;
}

} // namespace

unsigned IDx9::DxCmdClear(DxContext* context, const DdiCmdClear& cmd)
{
    // Must come first: a nonzero result means there is no scene to clear in, and the caller gets
    // that code back.
    unsigned result = IDxDeviceBeginScene(context);
    if (result)
        return result;
    uint32_t flags = 0;
    // Bit 1 asks for the colour clear. The compatibility flag forces it as well, but only while
    // the back buffer is the target, so a texture's contents are not wiped unasked.
    if ((cmd.flags & 1) || (context->devRenderTarget == DDI_INVALID_ID &&
                            (context->adapter.compatFlags & COMPAT_CLEAR_TARGET)))
        flags |= D3D9_CLEAR_TARGET;
    if (cmd.flags & 2) {
        ASSERT_MSG(!context->depthDisabled, "!context->depthDisabled");
        flags |= D3D9_CLEAR_ZBUFFER;
    }
    // A stencil request without a stencil buffer is ignored rather than passed on, because
    // Direct3D rejects the whole clear if a named buffer is absent.
    if ((cmd.flags & 4) && context->stencilPresent) {
        ASSERT_MSG(!context->depthDisabled, "!context->depthDisabled");
        flags |= D3D9_CLEAR_STENCIL;
    }
    context->device->Clear(flags, cmd.color, 1.0f, 0);
    return DDI_RESULT_OK;
}

// Sends the stored planes to the device, transformed by matrix if there is one. A plane that fails
// does not stop the rest; the failure shows in the result after the enable mask is set.
unsigned IDx9::IDxFrameApplyClipPlanes(DxContext* context, const float (*matrix)[4])
{
    unsigned count = context->clipPlaneArray.Count() / 4;
    // Recorded before the early return, so the context knows the number of planes even on an
    // adapter without clip plane support.
    context->clipPlanes = count;
    if (context->adapter.compatFlags & COMPAT_NO_CLIP_PLANES)
        return DDI_RESULT_OK;
    // Untransformed planes belong to no frustum, so the remembered id is dropped along with the
    // matrix.
    if (!matrix)
        context->frustumId = DDI_INVALID_ID;
    bool failed = false;
    const float* planes = context->clipPlaneArray.Ptr();
    for (unsigned i = 0; i < count; ++i) {
        const float* p = planes + 4 * i;
        // Works on a copy, leaving clipPlaneArray untransformed so that it can be applied again
        // under another matrix.
        float out[4] = {p[0], p[1], p[2], p[3]};
        if (matrix)
            for (unsigned j = 0; j < 4; ++j)
                out[j] = p[0] * matrix[0][j] + p[1] * matrix[1][j] + p[2] * matrix[2][j] +
                         p[3] * matrix[3][j];
        failed |= D3d9Failed(context->device->SetClipPlane(i, out));
    }
    // One bit per plane: 3 planes give 7. The case of 32 or more is separate because shifting a
    // 32-bit value by 32 is undefined in C++.
    uint32_t enable = count >= 32 ? 0xFFFFFFFF : (1u << count) - 1;
    failed |= D3d9Failed(context->device->SetRenderState(D3D9_RS_CLIPPLANEENABLE, enable));
    return failed ? DDI_RESULT_UNSUPPORTED : DDI_RESULT_OK;
}

void IDx9::IDxFrameSetFrustum(DxContext* context, uint32_t frustumId, const float (*matrix)[4])
{
    ASSERT_MSG(frustumId == DDI_INVALID_ID || matrix, "frustumId == DDI_INVALID_ID || matrix");
    // The id is stored before the planes are applied. Without a matrix the callee resets it to
    // DDI_INVALID_ID, which the assertion above makes the same value.
    context->frustumId = frustumId;
    IDxFrameApplyClipPlanes(context, matrix);
}

unsigned IDx9::DxCmdSetClipPlanes(DxContext* context, const DdiCmdSetClipRects& cmd)
{
    // Never past the record, whatever its count says.
    uint32_t room = cmd.hdr.size > sizeof(cmd) ? (cmd.hdr.size - sizeof(cmd)) / 16 : 0;
    uint32_t count = cmd.count < room ? cmd.count : room;
    // The planes follow the fixed part of the record directly, four floats or 16 bytes each. With
    // 40 bytes after it there is room for 2, and a count of 5 is cut to 2.
    const auto* planes = reinterpret_cast<const float*>(&cmd + 1);
    context->clipPlaneArray.Assign(planes, count * 4);
    // Otherwise the planes are just stored. Applying them here passes no matrix and so ends any
    // frustum in force.
    if (cmd.appliedNow && !context->devLost && context->device)
        IDxFrameApplyClipPlanes(context, nullptr);
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdSetViewport(DxContext* context, const DdiCmdSetViewport& cmd)
{
    // Kept as fractions of the target, not pixels, so the same values can be applied to a target
    // of another size.
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    if (cmd.appliedNow && !context->devLost && context->device)
        IDxFrameApplyViewport(context);
    return DDI_RESULT_OK;
}

// Turns the stored fractions into pixels of the current target: the render-target texture if its
// size can be had, else the back buffer. It needs a device and reads devRenderTarget, so that must
// be up to date.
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
        // Written as a negated comparison so that NaN, which fails every ordering test, also ends
        // up as 0.
        if (!(x > 0))
            return 0u;
        if (x > float(size))
            return size;
        return MathRoundToUnsigned(x);
    };
    const float* v = context->viewport;
    D3d9Viewport vp = {};
    vp.x = nearest(v[0], width);
    // The vertical axis is flipped, so the upper edge v[3] gives the top row. With {0, 0.5, 1, 1}
    // on 640 x 480, y is 0 and bottom is 240: the viewport is the upper half, 640 x 240.
    vp.y = nearest(1.0f - v[3], height);
    // The edges are rounded, not the sizes, so two viewports that share an edge meet without a gap
    // or overlap.
    uint32_t right = nearest(v[2], width), bottom = nearest(1.0f - v[1], height);
    // Reversed edges give an empty size instead of wrapping round in unsigned arithmetic.
    vp.width = right > vp.x ? right - vp.x : 0;
    vp.height = bottom > vp.y ? bottom - vp.y : 0;
    vp.minZ = 0;
    vp.maxZ = 1;
    return D3d9Failed(context->device->SetViewport(&vp)) ? DDI_RESULT_UNSUPPORTED : DDI_RESULT_OK;
}

unsigned IDx9::DxCmdSetFog(DxContext* context, const DdiCmdSetFog& cmd)
{
    float s = cmd.start, e = cmd.end;
    context->fogColorWord = cmd.color;
    // The factor is 1/255, which maps a colour byte to 0..1; red sits in bits 16 to 23.
    context->fogColor[0] = float((cmd.color >> 16) & 0xFF) * 0.003921569f;
    context->fogColor[1] = float((cmd.color >> 8) & 0xFF) * 0.003921569f;
    context->fogColor[2] = float(cmd.color & 0xFF) * 0.003921569f;
    context->fogColor[3] = 1.0f;
    // Fog needs an end that is nonzero and beyond the start. This also keeps the divisions below
    // away from zero.
    context->fogEnabled = e != 0 && e >= s && e != s;
    if (context->fogEnabled) {
        context->fogParams[0] = s;
        context->fogParams[1] = e;
        // For start 100 and end 500 the last two values are 0.0025 and 1.25. At distance d, 1.25 -
        // 0.0025 * d then falls from 1 at the start to 0 at the end. When fog is off the old
        // parameters stay, so fogEnabled has to be tested first.
        context->fogParams[2] = 1.0f / (e - s);
        context->fogParams[3] = e / (e - s);
    }
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdSetHaze(DxContext* context, const DdiCmdSetFogRange& cmd)
{
    // The command succeeds without touching the haze state on adapters that cannot show it.
    if (context->adapter.compatFlags & COMPAT_NO_HAZE)
        return DDI_RESULT_OK;
    float s = cmd.start, e = cmd.end;
    // Unlike fog, an end of 0 is accepted if the start is negative.
    context->hazeEnabled = e > s;
    if (context->hazeEnabled) {
        context->hazeParams[0] = s;
        // Half the slope stored in the next element: for 100 to 500 it is 0.00125 against 0.0025.
        context->hazeParams[1] = 1.0f / (2.0f * (e - s));
        context->hazeParams[2] = 1.0f / (e - s);
        context->hazeParams[3] = e / (e - s);
    }
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdPresent(DxContext* context, const DdiCmdPresent& cmd)
{
    // Without a window nothing of the frame's bookkeeping runs, and the frame number stays as it
    // is.
    if (!context->devWindow)
        return DDI_RESULT_OK;
    // Direct3D requires the scene to be closed before Present.
    IDxDeviceEndScene(context);
    const DdiCallbacks& cb = DxCallbacks();
    // Counts one surface of the display mode's size; it serves both the total counter and the
    // texture budget below.
    uint32_t surfaceBytes = context->deviceMode.width * context->deviceMode.height *
                            BytesPerPixel(context->deviceMode.format);
    if (cb.perfAddCounter) {
        cb.perfAddCounter(GR_COUNTER_VIDMEM_RESOURCES, context->textureBytesFrame);
        cb.perfAddCounter(GR_COUNTER_VIDMEM_TOTAL, context->textureBytesFrame + surfaceBytes);
    }
    // Surfaces held for render-target switches are not kept across frames.
    Drop(&context->backBuffer);
    Drop(&context->savedDepth);
    // Drawn after the rest of the frame so that it lies on top.
    if (context->perfHud && !context->devLost && context->device) {
        IDxShaderSetOverlayState(context);
        IDxPerfHudDraw(context->perfHud, context->device);
    }
    IDxDrawForgetFormat(context);
    // A pending reset skips the presentation and the pacing, but the per-frame upkeep further down
    // still runs.
    if (context->device && !cmd.resetPending) {
        D3d9Result result = context->device->Present();
        // The loss is only noted here. Other commands test devLost and hold back from the device,
        // and recovery starts with the scene of a later clear.
        if (result == D3D9_ERR_DEVICE_LOST)
            context->devLost = 1;
        if (context->minFramePeriod) {
            uint64_t now = ExeTimeGetSystemTime();
            // The clock counts in units of 100 ns, so dividing by 10000 gives milliseconds: 100000
            // units are 10 ms, and a minimum period of 16 leaves 6 to sleep.
            uint64_t elapsed = (now - context->lastPresentTime) / 10000;
            if (elapsed < context->minFramePeriod)
                ExeSleep(unsigned(context->minFramePeriod - elapsed));
            context->lastPresentTime = now;
        }
    }
    IDxBufferTick(context);
    IDxTextureBudget(context, surfaceBytes);
    // When the counter wraps to 0 it moves on to 1, so 0 does not occur as the number of a frame
    // that follows a present.
    if (!++context->frameNumber)
        context->frameNumber = 1;
    // Cleared after the counters have reported it, ready for the next frame's sum.
    context->textureBytesFrame = 0;
    ID3d9WindowSystem* windows = D3d9GetWindowSystem();
    windows->InputSwapBuffers(context->devWindow);
    if (context->devInternalError) {
        // Cleared before the message goes out, so one error is reported once and not again on the
        // next present.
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
    // The section is added once per process; later calls return without asking the adapter again.
    if (s_written)
        return;
    s_written = true;
    D3d9AdapterIdentifier id = {};
    DX_CHECK(IDxBindGetDirect3D()->GetAdapterIdentifier(context->adapter.ordinal, 0, &id));
    id.description[sizeof(id.description) - 1] = 0;
    TArray<char> text;
    // The version packs four 16-bit fields, highest first: 0x0006000E000A249B prints as
    // 6.14.0010.9371.
    uint64_t v = id.driverVersion;
    StrBufPrintfA(
        &text,
        "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
        "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
        id.vendorId, id.deviceId, unsigned(v >> 48), unsigned((v >> 32) & 0xFFFF),
        unsigned((v >> 16) & 0xFFFF), unsigned(v & 0xFFFF), id.description,
        context->adapter.compatFlags,
        unsigned((uint64_t(context->adapter.videoMemory) + 0x80000) >> 20));
    ErrReportAddSection("DirectX Device Info", text.Ptr());
}

namespace {

// The image library's format of a back buffer in `format`.
uint32_t ReadBackFormat(uint32_t format)
{
    // Formats with an unused top part share the code of their alpha twins, so the converter cannot
    // tell the two apart. A format not listed ends in DEFAULT_FATAL.
    switch (format) {
        case D3D9_FMT_R8G8B8:
            return 4;
        case D3D9_FMT_A8R8G8B8:
        case D3D9_FMT_X8R8G8B8:
            return 0;
        case D3D9_FMT_R5G6B5:
            return 5;
        case D3D9_FMT_X1R5G5B5:
        case D3D9_FMT_A1R5G5B5:
            return 3;
        case D3D9_FMT_A4R4G4B4:
            return 2;
            DEFAULT_FATAL(format);
    }
}

} // namespace

// Copies the finished picture into a texture of exactly the same size. The back buffer must be the
// current target, and a lost device is refused before anything is touched.
unsigned IDx9::DxCmdCopyBackBuffer(DxContext* context, const DdiCmdCopyBackBuffer& cmd)
{
    ASSERT_MSG(context->device, "context->device");
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    IDxDeviceEndScene(context);
    ASSERT_MSG(context->devRenderTarget == DDI_INVALID_ID,
               "context->devRenderTarget == DDI_INVALID_ID");
    ID3d9Surface* back = nullptr;
    DX_CHECK(context->device->GetBackBuffer(0, 0, &back));
    D3d9SurfaceDesc backDesc = {};
    back->GetDesc(&backDesc);
    uint32_t format = 0, width = 0, height = 0;
    ID3d9Surface* dest = nullptr;
    IDxTextureGetSurface(context, cmd.textureId, false, false, &format, &width, &height, &dest);
    // Stays in force if the texture has no surface or its size differs, as no scaling is
    // attempted.
    unsigned result = DDI_RESULT_UNSUPPORTED;
    if (dest && width == backDesc.width && height == backDesc.height) {
        // A multisampled back buffer is resolved by this copy. No filter is needed because the
        // sizes match.
        D3d9Result r = context->device->StretchRect(back, nullptr, dest, nullptr, D3D9_TEXF_NONE);
        if (r == D3D9_ERR_DEVICE_LOST) {
            result = DDI_RESULT_DEVICE_LOST;
        } else {
            if (D3d9Failed(r)) {
                D3d9SurfaceDesc destDesc = {};
                dest->GetDesc(&destDesc);
                LogMsg(2, "Failed to copy %u to %u.\n", backDesc.format, destDesc.format);
            }
            DX_CHECK(r);
            result = DDI_RESULT_OK;
        }
    }
    // GetBackBuffer added a reference that has to be returned, or the device could not be reset
    // later.
    Drop(&back);
    Drop(&dest);
    return result;
}

// Hands the pixels of the current target, back buffer or texture, to the caller's converter. Both
// branches leave a lockable surface, its size and its format code for the shared lock step at the
// end.
unsigned IDx9::DxCmdReadBack(DxContext* context, const DdiCmdReadBack& cmd)
{
    ASSERT_MSG(context->device, "context->device");
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    IDxDeviceEndScene(context);
    ID3d9Device* device = context->device;
    // Drawn here as well as in DxCmdPresent, since the picture is read before the present that
    // would add it.
    if (context->perfHud) {
        IDxShaderSetOverlayState(context);
        IDxPerfHudDraw(context->perfHud, device);
        IDxDrawForgetFormat(context);
    }
    ID3d9Surface* surface = nullptr;
    uint32_t sourceFormat = 0, width = 0, height = 0;
    unsigned result = DDI_RESULT_OK;
    if (context->devRenderTarget == DDI_INVALID_ID) {
        ID3d9Surface* back = nullptr;
        DX_CHECK(device->GetBackBuffer(0, 0, &back));
        ASSERT_MSG(back, "backBuffer");
        D3d9SurfaceDesc desc = {};
        back->GetDesc(&desc);
        width = desc.width;
        height = desc.height;
        // An empty picture counts as success, and the converter is not called.
        if (!width || !height) {
            Drop(&back);
            return DDI_RESULT_OK;
        }
        uint32_t display = context->deviceMode.format;
        sourceFormat = ReadBackFormat(display);
        // The system-memory copy is kept between calls and made anew only when size or format
        // changes, because GetRenderTargetData demands an exact match of both.
        if (!context->readBack || context->readBackWidth != width ||
            context->readBackHeight != height || context->readBackFormat != display) {
            Drop(&context->readBack);
            D3d9Result r = device->CreateOffscreenPlainSurface(
                width, height, display, D3D9_POOL_SYSTEMMEM, &context->readBack);
            if (r == D3D9_ERR_INVALID_CALL)
                LogMsg(2, "(%u, %u, %u)\n", width, height, display);
            DX_CHECK(r);
            context->readBackWidth = width;
            context->readBackHeight = height;
            context->readBackFormat = display;
        }
        ID3d9Surface* temp = nullptr;
        // GetRenderTargetData does not take a multisampled source, so the picture is first
        // resolved into a plain render target.
        if (context->multisampleType) {
            D3d9Result r = device->CreateRenderTarget(width, height, display, 0, 0, false, &temp);
            if (D3d9Failed(r)) {
                // Managed resources can be restored from their system copies, so evicting them may
                // free enough memory for one more try.
                device->EvictManagedResources();
                r = device->CreateRenderTarget(width, height, display, 0, 0, false, &temp);
            }
            if (D3d9Failed(r)) {
                temp = nullptr;
                LogMsg(2,
                       "Unable to create temp resolving surface for anti-aliased back buffer. "
                       "(%u, %u) %u 0x%08x",
                       width, height, display, unsigned(r));
            } else if (D3d9Failed(r = device->StretchRect(back, nullptr, temp, nullptr,
                                                          D3D9_TEXF_POINT))) {
                LogMsg(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", width,
                       height, display, unsigned(r));
                Drop(&temp);
            }
        }
        // Falls back to the back buffer itself if no resolve surface was needed or could be made.
        // An error is only recorded: the converter still runs, so the result code tells the caller
        // whether the read succeeded.
        D3d9Result r = device->GetRenderTargetData(temp ? temp : back, context->readBack);
        if (r == D3D9_ERR_DEVICE_LOST)
            result = DDI_RESULT_DEVICE_LOST;
        else if (r == D3D9_ERR_NOT_AVAILABLE)
            result = DDI_RESULT_UNSUPPORTED;
        else if (D3d9Failed(r))
            result = DDI_RESULT_FAILURE;
        Drop(&temp);
        Drop(&back);
        surface = context->readBack;
    } else {
        result = IDxTextureGetSurface(context, context->devRenderTarget, true, false, &sourceFormat,
                                      &width, &height, &surface);
        if (result)
            return result;
        if (!width || !height) {
            Drop(&surface);
            return DDI_RESULT_OK;
        }
    }
    D3d9LockedRect locked = {};
    if (!D3d9Failed(surface->LockRect(&locked, nullptr, D3D9_LOCK_READONLY))) {
        cmd.converter(cmd.bits, cmd.format, cmd.width, cmd.height, locked.bits, sourceFormat, width,
                      height, locked.pitch);
        DX_CHECK(surface->UnlockRect());
    } else {
        // The converter is called even if the lock fails, with null bits and a pitch of 0, and has
        // to cope with that.
        cmd.converter(cmd.bits, cmd.format, cmd.width, cmd.height, nullptr, sourceFormat, width,
                      height, 0);
    }
    // A texture's surface was obtained for this call and is released; the cached one stays with
    // the context.
    if (surface != context->readBack)
        Drop(&surface);
    return result;
}

unsigned IDx9::DxCmdSetRenderTarget(DxContext* context, const DdiCmdSetRenderTarget& cmd)
{
    ASSERT_MSG(context->device, "context->device");
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    ID3d9Device* device = context->device;
    // Both surfaces are fetched before the first switch replaces them; they are the way back to
    // the window's own target.
    if (!context->backBuffer)
        DX_CHECK(device->GetBackBuffer(0, 0, &context->backBuffer));
    if (!context->savedDepth)
        DX_CHECK(device->GetDepthStencilSurface(&context->savedDepth));
    // Set ahead of IDxFrameApplyViewport, which picks the target's size by it.
    context->devRenderTarget = cmd.textureId;
    if (cmd.textureId == DDI_INVALID_ID) {
        context->depthDisabled = 0;
        DX_CHECK(device->SetRenderTarget(0, context->backBuffer));
        DX_CHECK(device->SetDepthStencilSurface(context->savedDepth));
        // Direct3D resets the viewport to the full target on SetRenderTarget, so the stored one
        // has to be applied again.
        IDxFrameApplyViewport(context);
        return DDI_RESULT_OK;
    }
    uint32_t format = 0, width = 0, height = 0;
    ID3d9Surface* target = nullptr;
    unsigned result = IDxTextureGetSurface(context, cmd.textureId, false, true, &format, &width,
                                           &height, &target);
    if (!target)
        return result;
    context->depthDisabled = cmd.useDepthBuffer == 0;
    ID3d9Surface* depth = nullptr;
    result = DDI_RESULT_OK;
    // The compatibility bit binds a depth surface even if none was asked for; depthDisabled still
    // follows the command.
    if (cmd.useDepthBuffer || (context->adapter.compatFlags & 0x800000)) {
        D3d9SurfaceDesc back = {};
        context->backBuffer->GetDesc(&back);
        // Direct3D wants a depth surface at least as large as the target and with the same
        // multisampling. The window's own therefore serves only smaller or equal targets without
        // anti-aliasing.
        if (width > back.width || height > back.height || context->multisampleType) {
            if (!context->extraDepth || context->extraDepthWidth < width ||
                context->extraDepthHeight < height) {
                // Each dimension grows on its own and does not shrink: after 512 x 256, a target
                // of 256 x 512 leads to 512 x 512, which then fits both.
                uint32_t w = std::max(context->extraDepthWidth, width);
                uint32_t h = std::max(context->extraDepthHeight, height);
                Drop(&context->extraDepth);
                // Zeroed before the attempt, so a failed creation does not leave the size of a
                // released surface behind.
                context->extraDepthWidth = context->extraDepthHeight = 0;
                device->EvictManagedResources();
                D3d9Result r = device->CreateDepthStencilSurface(w, h, context->depthFormat, 0, 0,
                                                                 true, &context->extraDepth);
                if (r == D3D9_ERR_OUT_OF_VIDEO_MEMORY) {
                    context->extraDepth = nullptr;
                    // The switch still goes ahead without a depth surface, and the caller learns
                    // of it from this code.
                    result = DDI_RESULT_OUT_OF_VIDEO_MEMORY;
                } else {
                    DX_CHECK(r);
                    context->extraDepthWidth = w;
                    context->extraDepthHeight = h;
                }
            }
            depth = context->extraDepth;
        } else {
            depth = context->savedDepth;
        }
    }
    if (device->SetRenderTarget(0, target) == D3D9_ERR_DRIVER_INTERNAL) {
        // The reference is given back before the error is raised.
        Drop(&target);
        IDxDeviceRaiseInternalError(context);
        return DDI_RESULT_DRIVER_FAILURE;
    }
    device->SetDepthStencilSurface(depth);
    // The device holds its own reference to a bound target, so this one can go.
    Drop(&target);
    return result;
}

unsigned IDx9::DxCmdPerfHud(DxContext* context, const DdiCmdSetDebug& cmd)
{
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    if (cmd.perfDisplay) {
        ASSERT_MSG(context->device, "context->device");
        // Switching off merely disables the overlay; the object is kept and enabled again here
        // rather than created twice.
        if (context->perfHud)
            IDxPerfHudEnable(context->perfHud, true);
        else
            context->perfHud = IDxPerfHudCreate(context->device);
    } else if (context->perfHud) {
        IDxPerfHudEnable(context->perfHud, false);
    }
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdSetCursor(DxContext* context, const DdiCmdSetCursor& cmd)
{
    if (!(context->adapter.devCaps & DX_CAPS_HAL))
        return DDI_RESULT_UNSUPPORTED;
    // Image and hot spot are remembered so that IDxFrameRebuildCursor can make the cursor again
    // without a new command.
    context->cursorTexture = cmd.textureId;
    context->cursorHotX = cmd.hotSpotX;
    context->cursorHotY = cmd.hotSpotY;
    IDxFrameRebuildCursor(context);
    return DDI_RESULT_OK;
}

void IDx9::IDxFrameRebuildCursor(DxContext* context)
{
    ID3d9WindowSystem* windows = D3d9GetWindowSystem();
    if (!windows || !context->devWindow)
        return;
    // The previous cursor belongs to the context and is destroyed before its handle is
    // overwritten.
    if (context->cursor)
        windows->DestroyCursor(context->cursor);
    context->cursor = nullptr;
    // The 32 x 32 image as ARGB; pixels with alpha below 128 are
    // transparent, the others opaque.
    uint32_t pixels[CURSOR_EDGE * CURSOR_EDGE] = {};
    const DdiCallbacks& cb = DxCallbacks();
    if (context->cursorTexture != DDI_INVALID_ID && cb.textureBlt &&
        cb.textureBlt(context->cursorTexture, pixels, GR_FORMAT_ARGB8888,
                      int32_t(CURSOR_EDGE * sizeof(uint32_t)), 0)) {
        // For example, 0x80FF0000 becomes 0xFFFF0000 while 0x7FFFFFFF becomes 0.
        for (uint32_t& pixel : pixels)
            pixel = (pixel >> 24) < 128 ? 0 : pixel | 0xFF000000u;
        context->cursor =
            windows->CreateColorCursor(pixels, context->cursorHotX, context->cursorHotY);
    }
    // Without an image the pointer is hidden over the window.
    if (!context->cursor)
        context->cursor = windows->CreateTransparentCursor();
    // Also reached when the colour cursor could not be created, in which case the transparent one
    // is set.
    windows->SetCursor(context->cursor);
}

unsigned IDx9::DxCmdIme(DxContext* context, const DdiCmdIme& cmd)
{
    ASSERT_MSG(cmd.subCommand < D3D9_IME_COMMANDS, "No valid case for switch variable 'command'");
    ID3d9WindowSystem* windows = D3d9GetWindowSystem();
    // Without a window system or window the command is dropped and still reported as done.
    if (windows && context->devWindow)
        windows->ImeCommand(context->devWindow, cmd.subCommand, cmd.arg0, cmd.arg1);
    return DDI_RESULT_OK;
}
