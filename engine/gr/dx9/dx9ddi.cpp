// The back end's single entry: walks a command buffer, routes each record to
// its handler and keeps the device contexts and the thread binding.
#include "base/os/win32/osfpu.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Zero means that no thread is bound. The first buffer executed claims the binding for its thread,
// and TrimContexts gives it up once no context is left, so another thread may then take over.
uintptr_t s_threadId;
// Indexed by device index, so contexts are never moved to close a gap. A null slot stands for an
// index without a device.
TArray<DxContext*> s_contexts;
// One table shared by all devices. Each create record copies its own table over it.
DdiCallbacks s_callbacks;

// The address of a thread-local variable differs between live threads and is never null, which
// keeps zero free to mean "unbound".
uintptr_t CurrentThreadId()
{
    static thread_local char s_marker;
    return uintptr_t(&s_marker);
}

// Drops the null slots at the end of the context array; an empty array frees
// the thread binding.
void TrimContexts()
{
    // Only the tail is cut: slots {A, null, B, null} shrink to three, and the gap at index 1 stays
    // so that B keeps its index.
    unsigned count = s_contexts.Count();
    while (count && !s_contexts[count - 1])
        --count;
    s_contexts.Truncate(count);
    if (!count) {
        s_contexts.Clear();
        s_threadId = 0;
    }
}

// The array only grows here, and the added slots are nulled so that a lookup reports no device.
// With one slot and index 3, the count becomes 4 and slots 1 to 3 are cleared.
void EnsureSlot(uint32_t deviceIndex)
{
    if (s_contexts.Count() > deviceIndex)
        return;
    unsigned old = s_contexts.Count();
    s_contexts.SetCount(deviceIndex + 1);
    for (unsigned i = old; i <= deviceIndex; ++i)
        s_contexts[i] = nullptr;
}

// The cast checks nothing, so the record's type must have been matched before the call.
template <class T>
const T& As(const DdiCmdHeader* record)
{
    return *reinterpret_cast<const T*>(record);
}

} // namespace

const DdiCallbacks& IDx9::DxCallbacks()
{
    return s_callbacks;
}

// An index past the end gives null just like an empty slot. The execute loop depends on this,
// because a destroy record can shorten the array below the current index.
DxContext* IDx9::DxContextGet(uint32_t deviceIndex)
{
    return deviceIndex < s_contexts.Count() ? s_contexts[deviceIndex] : nullptr;
}

// Counts slots, empty ones in the middle included, not live devices.
unsigned IDx9::DxContextCount()
{
    return s_contexts.Count();
}

uint32_t IDx9::IDxDeviceGetRenderTarget(const DxContext* context)
{
    return context->devRenderTarget;
}

uint32_t IDx9::IDxDeviceGetDisplayFormat(const DxContext* context)
{
    return context->deviceMode.format;
}

uint32_t IDx9::IDxDeviceGetFrustumId(const DxContext* context)
{
    return context->frustumId;
}

// Works in two stages. The first switch takes the records that can run with a null context or fail
// regardless of it; the second runs after the context has been asserted.
unsigned IDx9DdiDispatch(uint32_t deviceIndex, DxContext* context, const DdiCmdHeader* record,
                         uint32_t* advance)
{
    *advance = record->size;
    uint32_t type = record->type;
    switch (type) {
        case DDI_CMD_GET_ADAPTER: {
            unsigned result = DxCmdGetAdapter(As<DdiCmdGetAdapter>(record));
            // The execute function has already grown the array for this index. Trimming undoes
            // that, so a mere adapter query leaves neither empty slots at the end nor a bound
            // thread when no device exists.
            TrimContexts();
            return result;
        }
        case DDI_CMD_ENUM_MODES:
            return DxCmdEnumModes(As<DdiCmdEnumModes>(record));
        case DDI_CMD_CREATE_DEVICE: {
            const auto& cmd = As<DdiCmdCreateDevice>(record);
            ASSERT_MSG(!context, "!context");
            ASSERT_MSG(cmd.callbacks, "callbacks");
            // Must precede the create handler, which already asks these callbacks for the window
            // title.
            s_callbacks = *cmd.callbacks;
            context = MEM_NEW(DxContext);
            context->deviceIndex = deviceIndex;
            EnsureSlot(deviceIndex);
            // The context stays in its slot even if the handler fails; a destroy record is what
            // deletes it.
            s_contexts[deviceIndex] = context;
            return DxCmdCreateDevice(context, cmd);
        }
        case DDI_CMD_DESTROY_DEVICE:
            if (context) {
                DxCmdDestroyDevice(context);
                MEM_DELETE(context);
            }
            // The slot is nulled before trimming, since trimming recognises free slots by null and
            // would otherwise keep the deleted pointer.
            if (deviceIndex < s_contexts.Count())
                s_contexts[deviceIndex] = nullptr;
            TrimContexts();
            return DDI_RESULT_OK;
        case DDI_CMD_SET_COLLAGE:
        case DDI_CMD_DRAW_DYNAMIC:
        case DDI_CMD_DRAW_STATIC:
            FATAL("Encountered draw command outside of draw batch");
        case 19:
        case DDI_CMD_SET_MATERIAL:
        case 31:
            return DDI_RESULT_FAILURE;
        default:
            break;
    }
    // Unknown types fail before the assertion below, so they need no device.
    if (type >= DDI_CMDS)
        return DDI_RESULT_FAILURE;

    ASSERT_MSG(context, "context");
    switch (type) {
        case DDI_CMD_CLEAR:
            return DxCmdClear(context, As<DdiCmdClear>(record));
        case DDI_CMD_SET_CLIP_RECTS:
            return DxCmdSetClipPlanes(context, As<DdiCmdSetClipRects>(record));
        case DDI_CMD_DESTROY_WINDOW:
            return DxCmdDestroyWindow(context);
        case DDI_CMD_DISABLE_CAPS:
            return DxCmdDisableCaps(context, As<DdiCmdDisableCaps>(record));
        case DDI_CMD_GET_VENDOR:
            return DxCmdGetVendor(context, As<DdiCmdGetVendor>(record));
        case DDI_CMD_GET_WINDOW:
            return DxCmdGetWindow(context, As<DdiCmdGetWindow>(record));
        case DDI_CMD_END_SCENE:
            return DxCmdReset(context);
        case DDI_CMD_PRESENT:
            return DxCmdPresent(context, As<DdiCmdPresent>(record));
        case DDI_CMD_VALIDATE:
            return DxCmdValidate(context, As<DdiCmdValidate>(record));
        case DDI_CMD_SET_VIEWPORT:
            return DxCmdSetViewport(context, As<DdiCmdSetViewport>(record));
        case DDI_CMD_DRAW_BATCH: {
            const auto& cmd = As<DdiCmdDrawBatch>(record);
            *advance = cmd.batchBytes;
            // With the device lost or in error, a batch inside an open scene is dropped but
            // reported as done. The advance is already set to the batch's byte count, so the
            // caller steps over all of it.
            if ((context->devLost || context->devInternalError) && context->inScene)
                return DDI_RESULT_OK;
            return DxCmdDrawBatch(context, cmd);
        }
        case DDI_CMD_FREE_ID: {
            const auto& cmd = As<DdiCmdFreeId>(record);
            switch (cmd.idType) {
                case DDI_ID_GEOSET:
                    IDxBufferFreeGeosetIndices(context, cmd.id);
                    IDxBufferFreeGeosetVertices(context, cmd.id);
                    break;
                case DDI_ID_PERF_GRAPH:
                    IDxPerfHudFree(context, cmd.id);
                    break;
                case DDI_ID_SHADER:
                    IDxShaderFree(context, cmd.id);
                    break;
                case DDI_ID_TEXTURE:
                    IDxTextureFree(context, cmd.id);
                    break;
                    DEFAULT_FATAL(cmd.type);
            }
            return DDI_RESULT_OK;
        }
        // The two failures are kept apart here, but the execute loop turns the device-lost one
        // into success.
        case DDI_CMD_VALIDATE_SHADER:
            if (!context->device)
                return DDI_RESULT_NO_DEVICE;
            if (context->devLost)
                return DDI_RESULT_DEVICE_LOST;
            return IDxShaderValidate(context, As<DdiCmdValidateShader>(record).shaderId);
        case DDI_CMD_COPY_BACK_BUFFER:
            return DxCmdCopyBackBuffer(context, As<DdiCmdCopyBackBuffer>(record));
        case DDI_CMD_READ_BACK:
            return DxCmdReadBack(context, As<DdiCmdReadBack>(record));
        case DDI_CMD_SET_RENDER_TARGET:
            return DxCmdSetRenderTarget(context, As<DdiCmdSetRenderTarget>(record));
        case DDI_CMD_SET_DEBUG:
            return DxCmdPerfHud(context, As<DdiCmdSetDebug>(record));
        case DDI_CMD_PRELOAD_TEXTURES:
            if (context->devLost || !context->device)
                return DDI_RESULT_OK;
            return IDxTexturePreload(context, As<DdiCmdPreloadTextures>(record));
        case DDI_CMD_UPDATE_TEXTURE: {
            const auto& cmd = As<DdiCmdUpdateTexture>(record);
            if (!context->device)
                return DDI_RESULT_OK;
            // The new contents cannot be uploaded, so the texture is freed instead of being kept
            // as it was before the update.
            if (context->devLost) {
                IDxTextureFree(context, cmd.textureId);
                return DDI_RESULT_OK;
            }
            return IDxTextureUpdateRect(context, cmd);
        }
        case DDI_CMD_SET_FOG:
            return DxCmdSetFog(context, As<DdiCmdSetFog>(record));
        case DDI_CMD_SET_FOG_RANGE:
            return DxCmdSetHaze(context, As<DdiCmdSetFogRange>(record));
        case DDI_CMD_SET_LIGHT:
            return IDxDrawSetLight(context, As<DxCmdSetLight>(record));
        case DDI_CMD_DRAW_PERF_GRAPH:
            return IDxPerfHudGraph(context, As<DdiCmdDrawPerfGraph>(record));
        case DDI_CMD_SET_CURSOR:
            return DxCmdSetCursor(context, As<DdiCmdSetCursor>(record));
        case DDI_CMD_IME:
            return DxCmdIme(context, As<DdiCmdIme>(record));
            DEFAULT_FATAL(type);
    }
}

// Runs the records in order on the bound thread. A failing record does not stop the loop, and the
// value returned is that of the last record; an empty buffer gives DDI_RESULT_OK.
unsigned IDx9DdiExecute(uint32_t deviceIndex, uint32_t byteCount, const void* commands)
{
    uintptr_t threadId = CurrentThreadId();
    if (!s_threadId)
        s_threadId = threadId;
    else
        ASSERT_MSG(s_threadId == threadId, "s_threadId == threadId");

    EnsureSlot(deviceIndex);
    DxContext* context = s_contexts[deviceIndex];

    // Single precision holds for the whole buffer; the caller's control word is put back at the
    // end.
    unsigned previous = OsSetFpuControlWord(OS_FPU_PRECISION_SINGLE);
    unsigned result = DDI_RESULT_OK;
    const auto* at = static_cast<const uint8_t*>(commands);
    uint32_t remaining = byteCount;
    while (remaining) {
        uint32_t advance = 0;
        result = IDx9DdiDispatch(deviceIndex, context, reinterpret_cast<const DdiCmdHeader*>(at),
                                 &advance);
        if (result == DDI_RESULT_DEVICE_LOST || result == DDI_RESULT_DRIVER_FAILURE)
            result = DDI_RESULT_OK;
        // Creation and destruction change the context a later record runs on.
        context = DxContextGet(deviceIndex);
        // A record of size zero would keep the loop on the same spot forever.
        ASSERT_MSG(advance, "advance");
        at += advance;
        // Clamped because the count is unsigned: with 16 bytes left and an advance of 24, it drops
        // to 0 and the loop ends instead of wrapping round.
        remaining -= advance < remaining ? advance : remaining;
    }
    OsSetFpuControlWord(previous);
    return result;
}

void Dx9Install()
{
    GrDdiSetHardwareEntry(IDx9DdiExecute);
}
