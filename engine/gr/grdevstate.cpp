// Device modes, metrics and render state: the per-mode metric tables, the
// pending-change flags that travel with validation, viewport, clip rectangles,
// render target, cursor, fog, shader constants, debug mode, title, input-method
// commands and capability switches; and the device callbacks of the back end.
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/space.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtexint.h"

namespace {

// The pending-change bits a change of each metric of the current mode adds.
const uint32_t s_metricChanges[GR_METRICS] = {
    0x1,    0x4,    0x8,    0x10,   0x20,   0x100,   0x400, 0x400,   0x800,
    0x1000, 0x2000, 0x2000, 0x4000, 0x8000, 0x20000, 0x800, 0x82400, 0,
    0,      0,      0,      0,      0,      0,       0,     0,
};

// Takes room for one command from the given queue and stamps its type. T must begin with a
// DdiCmdHeader, because the type is written through a cast to it; the remaining fields are the
// caller's to fill. A caller with data behind the fixed record passes a larger byte count, as
// GrDeviceSetClipRects does.
template <class T>
T* GrdevstateAllocCmd(CGrDevice* device, unsigned queue, unsigned type, unsigned bytes = sizeof(T))
{
    auto* cmd = static_cast<T*>(IGrDeviceAllocCommand(device, queue, bytes));
    reinterpret_cast<DdiCmdHeader*>(cmd)->type = type;
    return cmd;
}

// Outside a frame the command only takes effect through the next validation.
uint32_t AppliedNow(CGrDevice* device, uint32_t change)
{
    // The result goes into the command's appliedNow field: 1 inside a frame, where no change bit
    // is needed.
    if (device->InFrame())
        return 1;
    // The bit stays set until the pending changes are sent, so the state is not lost when the
    // command itself has no immediate effect.
    device->m_changes |= change;
    return 0;
}

// The mode and metric getters run this before they read, so that pending changes go out first.
// Inside a frame, or with no bit pending, it does nothing.
void ValidateIfOutsideFrame(CGrDevice* device)
{
    if (!device->InFrame() && device->m_changes)
        IGrDeviceSendChanges(device);
}

// Sends only the colour, start and end of a fog record; the range pair travels separately through
// WriteFogRange. Both share GR_CHANGE_FOG, so outside a frame either one marks the whole fog state
// as changed.
void WriteFog(CGrDevice* device, const GrFogRec& fog)
{
    auto* cmd = GrdevstateAllocCmd<DdiCmdSetFog>(device, GR_QUEUE_FRAME, DDI_CMD_SET_FOG);
    cmd->color = fog.color;
    cmd->start = fog.start;
    cmd->end = fog.end;
    cmd->appliedNow = AppliedNow(device, GR_CHANGE_FOG);
}

void WriteFogRange(CGrDevice* device, const GrFogRec& fog)
{
    auto* cmd =
        GrdevstateAllocCmd<DdiCmdSetFogRange>(device, GR_QUEUE_FRAME, DDI_CMD_SET_FOG_RANGE);
    cmd->start = fog.rangeStart;
    cmd->end = fog.rangeEnd;
    cmd->appliedNow = AppliedNow(device, GR_CHANGE_FOG);
}

// Gives the id object behind a texture handle without taking a reference. A null handle is a
// program error, so callers for whom the texture is optional test it first.
CIGrIdObj* TextureFromHandle(HGrTexture texture)
{
    ASSERT_MSG(texture, "texturePtr");
    return IGrTextureFromHandle(texture)->m_data;
}

void MoveTextureRef(CIGrIdObj** slot, CIGrIdObj* texture)
{
    // The new reference is taken before the old one is dropped. If the slot already holds this
    // texture and owns its last reference, the other order would destroy it before it is stored
    // again.
    if (texture)
        texture->IncRef();
    if (*slot)
        (*slot)->DecRef();
    *slot = texture;
}

} // namespace

// Every metric write ends here, from the public setter and from the back end alike. The mask holds
// one bit per metric, so metric 5 sets 0x20, and GR_METRICS must not exceed 32. The bit is what
// separates a stored 0 from a metric that was never set.
void IGrDeviceStoreMetric(CGrDevice* device, unsigned mode, unsigned metric, uint32_t value,
                          bool notify)
{
    ASSERT_MSG(mode < GR_MODES, "mode < GR_MODES");
    ASSERT_MSG(metric < GR_METRICS, "metric < GR_METRICS");
    device->m_metrics[mode][metric] = value;
    device->m_metricMasks[mode] |= 1u << metric;
    // Only the current mode's values are in use, so a write to another mode marks nothing;
    // GrDeviceSetMode marks everything when that mode is chosen. For example, metric 2 of the
    // current mode adds 0x8, while metrics whose table entry is 0 add no bit at all.
    if (notify && mode == device->m_mode)
        device->m_changes |= s_metricChanges[metric];
}

void GrDeviceSetMode(HGrDevice device, unsigned mode)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(mode < GR_MODES, "mode < GR_MODES");
    // Choosing the current mode again must not mark anything, or each such call would cause a full
    // validation.
    if (mode == ptr->m_mode)
        return;
    ptr->m_mode = mode;
    // Each mode has its own metric table, so any metric may differ after the switch. Nothing is
    // sent here; the changes wait for the next validation.
    ptr->m_changes = GR_CHANGES_ALL;
}

// Returns 0 for a handle without a device, which cannot be told from mode 0.
unsigned GrDeviceGetMode(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return 0;
    ValidateIfOutsideFrame(ptr);
    return ptr->m_mode;
}

// A metric that was never set reads as 0, just like one stored as 0. DdiDeviceGetMetric is the
// call that tells the two apart.
uint32_t GrDeviceGetModeMetric(HGrDevice device, unsigned mode, unsigned metric)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return 0;
    ASSERT_MSG(mode < GR_MODES, "mode < GR_MODES");
    ASSERT_MSG(metric < GR_METRICS, "metric < GR_METRICS");
    ValidateIfOutsideFrame(ptr);
    return (ptr->m_metricMasks[mode] >> metric & 1) ? ptr->m_metrics[mode][metric] : 0;
}

uint32_t GrDeviceGetMetric(HGrDevice device, unsigned metric)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return 0;
    ASSERT_MSG(metric < GR_METRICS, "metric < GR_METRICS");
    ValidateIfOutsideFrame(ptr);
    // Read after the validation, because DdiDeviceSetMode can replace m_mode while the back end is
    // at work.
    unsigned mode = ptr->m_mode;
    // m_mode can lie outside the tables when no mode has been chosen, so the range test has to
    // come before the mask is indexed.
    if (mode >= GR_MODES || !(ptr->m_metricMasks[mode] >> metric & 1))
        return 0;
    return ptr->m_metrics[mode][metric];
}

void GrDeviceSetModeMetric(HGrDevice device, unsigned mode, unsigned metric, uint32_t value)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(mode < GR_MODES, "mode < GR_MODES");
    ASSERT_MSG(metric < GR_METRICS, "metric < GR_METRICS");
    // The two texture size limits are not for the program to set; they can still be stored through
    // DdiDeviceSetMetric, which has no such check.
    ASSERT_MSG(metric != GR_METRIC_TEXTURE_MAX_CX, "metric != GR_METRIC_TEXTURE_MAX_CX");
    ASSERT_MSG(metric != GR_METRIC_TEXTURE_MAX_CY, "metric != GR_METRIC_TEXTURE_MAX_CY");
    IGrDeviceStoreMetric(ptr, mode, metric, value, true);
}

// Reads the current mode's shader quality without validating first. The answer is 3 when no mode
// is chosen or the metric was never set; a stored 0 is returned as 0. The id must belong to a
// device, since the lookup is used unchecked.
uint32_t GrDeviceGetMaterialDetail(uint32_t deviceId)
{
    CGrDevice* ptr = IGrDeviceFromId(deviceId);
    unsigned mode = ptr->m_mode;
    if (mode < GR_MODES && (ptr->m_metricMasks[mode] >> GR_METRIC_SHADER_QUALITY & 1))
        return ptr->m_metrics[mode][GR_METRIC_SHADER_QUALITY];
    return 3;
}

// Sends the pending changes and passes on whether that worked. A handle without a device also
// gives false.
bool GrDeviceValidate(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return false;
    ASSERT_MSG(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    return IGrDeviceSendChanges(ptr);
}

// The rectangle is given in fractions of the target, from 0 to 1, so (0, 0, 1, 1) covers all of it
// and (0.5, 0, 1, 1) its half with the larger x. Equal edges, and thus an empty viewport, are
// accepted.
void GrDeviceSetViewport(HGrDevice device, const GrRect& viewport)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(viewport.x0 >= 0, "viewport.x0 >= 0");
    ASSERT_MSG(viewport.y0 >= 0, "viewport.y0 >= 0");
    ASSERT_MSG(viewport.x1 >= viewport.x0, "viewport.x1 >= viewport.x0");
    ASSERT_MSG(viewport.y1 >= viewport.y0, "viewport.y1 >= viewport.y0");
    ASSERT_MSG(viewport.x1 <= 1, "viewport.x1 <= 1");
    ASSERT_MSG(viewport.y1 <= 1, "viewport.y1 <= 1");
    auto* cmd = GrdevstateAllocCmd<DdiCmdSetViewport>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_VIEWPORT);
    cmd->x0 = viewport.x0;
    cmd->y0 = viewport.y0;
    cmd->x1 = viewport.x1;
    cmd->y1 = viewport.y1;
    cmd->appliedNow = AppliedNow(ptr, GR_CHANGE_VIEWPORT);
}

void GrDeviceSetClipRects(HGrDevice device, unsigned count, const int32_t (*rects)[4])
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(!count || rects, "rects");
    // The rectangles follow the fixed record in the same allocation, four 32-bit words each: 3
    // rectangles add 48 bytes.
    auto* cmd = GrdevstateAllocCmd<DdiCmdSetClipRects>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_CLIP_RECTS,
                                                       sizeof(DdiCmdSetClipRects) + 16 * count);
    cmd->appliedNow = AppliedNow(ptr, GR_CHANGE_CLIP_RECTS);
    cmd->count = count;
    // A count of 0 still sends the command, with no data behind it, and rects may then be null.
    if (count)
        MemCopy(cmd + 1, rects, size_t(count) * 16);
}

// The floats are passed on bit for bit and not converted to integers: 1.0f arrives as the word
// 0x3F800000.
void GrDeviceSetClipPlanes(HGrDevice device, unsigned count, const float (*planes)[4])
{
    // The back end takes the same record: four words a plane.
    GrDeviceSetClipRects(device, count, reinterpret_cast<const int32_t(*)[4]>(planes));
}

// Switches rendering to a texture, or back when texture is null. The call must name a texture, the
// depth buffer or both. The device holds a reference to the current target until the next call
// replaces it.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(texture || useDepthBuffer, "texture || useDepthBuffer");
    CIGrIdObj* texturePtr = nullptr;
    if (texture) {
        texturePtr = TextureFromHandle(texture);
        ASSERT_MSG(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    }
    // Pending changes and queued commands belong to the target in use until now, so they are sent
    // before the switch. The flush also comes before the old target's reference is dropped, while
    // queued commands may still name that texture.
    IGrDeviceSendChanges(ptr);
    IGrDeviceFlushQueues(ptr);
    MoveTextureRef(&ptr->m_renderTarget, texturePtr);
    auto* cmd =
        GrdevstateAllocCmd<DdiCmdSetRenderTarget>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_RENDER_TARGET);
    // The back end knows textures by id, and DDI_INVALID_ID stands for no texture.
    cmd->textureId = texturePtr ? texturePtr->m_id : DDI_INVALID_ID;
    cmd->useDepthBuffer = useDepthBuffer;
    IGrDeviceBeginSubFrame(ptr);
    // With a texture the sub-frame stays open on return, so the calls that assert !InSubFrame()
    // are barred meanwhile. Without one it is closed again at once.
    if (!texture)
        IGrDeviceEndSubFrame(ptr);
}

// Keeps a reference to the cursor texture until another call replaces it; a null texture releases
// it and sends DDI_INVALID_ID. The command itself stays queued on return, unlike that of
// GrDeviceCopyBackBuffer.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, GrPos hotSpot)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    CIGrIdObj* texturePtr = nullptr;
    if (texture) {
        texturePtr = TextureFromHandle(texture);
        ASSERT_MSG(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    }
    // The same order as in GrDeviceSetRenderTarget: earlier commands are handed on before the old
    // cursor texture can go away.
    IGrDeviceSendChanges(ptr);
    IGrDeviceFlushQueues(ptr);
    MoveTextureRef(&ptr->m_cursor, texturePtr);
    auto* cmd = GrdevstateAllocCmd<DdiCmdSetCursor>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_CURSOR);
    cmd->textureId = texturePtr ? texturePtr->m_id : DDI_INVALID_ID;
    cmd->hotSpotX = int32_t(hotSpot.x);
    cmd->hotSpotY = int32_t(hotSpot.y);
}

bool GrDeviceCopyBackBuffer(HGrDevice device, HGrTexture texture)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return false;
    ASSERT_MSG(texture, "texture");
    CIGrIdObj* texturePtr = TextureFromHandle(texture);
    ASSERT_MSG(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    auto* cmd =
        GrdevstateAllocCmd<DdiCmdCopyBackBuffer>(ptr, GR_QUEUE_FRAME, DDI_CMD_COPY_BACK_BUFFER);
    cmd->textureId = texturePtr->m_id;
    // No reference to the texture is kept here, so the command is flushed before control returns
    // to the caller, who may then close the handle. The result is that of the flush.
    return IGrDeviceFlushQueues(ptr);
}

void GrDevicePreloadTextures(HGrDevice device, unsigned count, const HGrTexture* textures)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr || !count)
        return;
    // A temporary list of ids, as the back end does not take handles. It is freed only after the
    // flush below has returned.
    auto* ids = static_cast<uint32_t*>(SpaceAlloc(count * sizeof(uint32_t), false));
    for (unsigned i = 0; i < count; ++i)
        ids[i] = TextureFromHandle(textures[i])->m_id;
    IGrIdPreloadTextures(ptr->m_id, count, ids, 0xFFFFFFFF, 0);
    IGrDeviceFlushQueues(ptr);
    SpaceFree(ids);
}

void GrDevicePushFog(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(ptr->m_fogStack.Count(), "m_count");
    // The copy equals the record in force, so no command is needed. Later GrDeviceSetFog calls
    // change only the copy.
    ptr->m_fogStack.Push(ptr->m_fogStack.Top());
}

void GrDevicePopFog(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(ptr->m_fogStack.Count(), "this->m_count");
    ptr->m_fogStack.Pop();
    // The bottom record must stay, because the setters write to the top without a check; a pop
    // therefore needs at least two records.
    ASSERT_MSG(ptr->m_fogStack.Count(), "m_count");
    GrFogRec top = ptr->m_fogStack.Top();
    // The uncovered record may differ from the popped one in either part, so both commands are
    // sent.
    WriteFog(ptr, top);
    WriteFogRange(ptr, top);
}

void GrDeviceSetFog(HGrDevice device, const uint32_t* color, float start, float end)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(color, "color");
    // The top record is edited in place, so the matching GrDevicePopFog brings back what was there
    // before the push.
    GrFogRec& top = ptr->m_fogStack.Top();
    top.color = *color;
    top.start = start;
    top.end = end;
    WriteFog(ptr, top);
}

void GrDeviceSetFogRange(HGrDevice device, float start, float end)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    GrFogRec& top = ptr->m_fogStack.Top();
    top.rangeStart = start;
    top.rangeEnd = end;
    WriteFogRange(ptr, top);
}

// Only stores the values: no command is queued and no change bit is set. The back end fetches the
// whole array through DdiDeviceGetConstants.
void GrDeviceSetConstant(HGrDevice device, unsigned index, const float values[4])
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    TArray<GrConstantRec>& constants = ptr->m_constants;
    // Gaps are filled with default records so that the index always exists: index 5 on an empty
    // array adds six records. A high index therefore costs storage for all those below it.
    while (constants.Count() <= index)
        constants.Push(GrConstantRec{});
    MemCopy(constants[index].v, values, sizeof(GrConstantRec));
}

void GrDeviceSetDebugMode(HGrDevice device, unsigned mode)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(mode < GR_DEBUGS, "debugMode < GR_DEBUGS");
    auto* cmd = GrdevstateAllocCmd<DdiCmdSetDebug>(ptr, GR_QUEUE_RESOURCE, DDI_CMD_SET_DEBUG);
    // Only mode 1 shows the performance display; any other mode sends false and so turns it off
    // again.
    cmd->perfDisplay = mode == 1;
    ptr->m_debugMode = mode;
    IGrDebugSetDeviceOverride(ptr, mode);
}

unsigned GrDeviceGetDebugMode(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    return ptr ? ptr->m_debugMode : 0;
}

void GrDeviceSetTitle(HGrDevice device, const char16_t* title)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(title, "title");
    unsigned bytes = StrUtf8Bytes(title);
    char* text = static_cast<char*>(MEM_ALLOC(bytes));
    StrToUtf8(text, title, bytes);
    // The device owns its title as UTF-8. The new text is complete before the old one is released,
    // and the old pointer handed out by DdiDeviceGetTitle is dead from here on.
    MEM_FREE(ptr->m_title);
    ptr->m_title = text;
    // No command carries the title. The bit makes the next validation deal with it, and the back
    // end reads the text through DdiDeviceGetTitle.
    ptr->m_changes |= GR_CHANGE_TITLE;
}

void GrDeviceDisableCaps(HGrDevice device, uint32_t caps)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    auto* cmd = GrdevstateAllocCmd<DdiCmdDisableCaps>(ptr, GR_QUEUE_FRAME, DDI_CMD_DISABLE_CAPS);
    cmd->caps = caps;
    // Flushed at once, so that the switch does not wait for later commands to fill the queue.
    IGrDeviceFlushQueues(ptr);
}

// Sends one input-method command and flushes it at once, so the return value tells whether the
// flush worked. The sub-command and its arguments are passed on unchecked.
bool GrDeviceImeCommand(HGrDevice device, unsigned subCommand, uint32_t arg0, uint32_t arg1)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return false;
    ASSERT_MSG(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    auto* cmd = GrdevstateAllocCmd<DdiCmdIme>(ptr, GR_QUEUE_FRAME, DDI_CMD_IME);
    cmd->subCommand = subCommand;
    cmd->arg0 = arg0;
    cmd->arg1 = arg1;
    return IGrDeviceFlushQueues(ptr);
}

// ---------------------------------------------------------------------------
// Back-end callbacks

void DdiDeviceGetConstants(uint32_t deviceId, unsigned* count, const float** records)
{
    // The count is in records of four floats, and the pointer leads straight into the device's
    // array. It must not be kept, since a GrDeviceSetConstant that grows the array can move it. An
    // empty array gives null instead of touching element 0.
    CGrDevice* ptr = IGrDeviceFromId(deviceId);
    *count = ptr->m_constants.Count();
    *records = ptr->m_constants.Count() ? ptr->m_constants[0].v : nullptr;
}

bool DdiDeviceGetMetric(uint32_t deviceId, unsigned metric, uint32_t* value)
{
    CGrDevice* ptr = IGrDeviceFromId(deviceId);
    unsigned mode = ptr->m_mode;
    ASSERT_MSG(mode < GR_MODES, "mode < GR_MODES");
    ASSERT_MSG(metric < GR_METRICS, "metric < GR_METRICS");
    // An unset metric leaves *value untouched, so the caller can keep a default there.
    if (!(ptr->m_metricMasks[mode] >> metric & 1))
        return false;
    *value = ptr->m_metrics[mode][metric];
    return true;
}

// False, with *mode untouched, while the device has no valid mode.
bool DdiDeviceGetMode(uint32_t deviceId, unsigned* mode)
{
    CGrDevice* ptr = IGrDeviceFromId(deviceId);
    if (ptr->m_mode >= GR_MODES)
        return false;
    *mode = ptr->m_mode;
    return true;
}

void* DdiDeviceGetParentWindow(uint32_t deviceId)
{
    return IGrDeviceFromId(deviceId)->m_parentWindow;
}

// The pointer belongs to the device and is good until the next GrDeviceSetTitle.
const char* DdiDeviceGetTitle(uint32_t deviceId)
{
    CGrDevice* ptr = IGrDeviceFromId(deviceId);
    return ptr->m_title ? ptr->m_title : "Untitled";
}

void DdiDeviceSetMetric(uint32_t deviceId, unsigned mode, unsigned metric, uint32_t value,
                        bool notify)
{
    IGrDeviceStoreMetric(IGrDeviceFromId(deviceId), mode, metric, value, notify);
}

// The back end's own way to change the mode. With markAll false the pending bits stay exactly as
// they were, whereas GrDeviceSetMode always marks everything.
void DdiDeviceSetMode(uint32_t deviceId, unsigned mode, bool markAll)
{
    CGrDevice* ptr = IGrDeviceFromId(deviceId);
    ASSERT_MSG(mode < GR_MODES, "mode < GR_MODES");
    if (mode == ptr->m_mode)
        return;
    ptr->m_mode = mode;
    if (markAll)
        ptr->m_changes = GR_CHANGES_ALL;
}

// Only records the reset, in two counters and a flag; no command is queued and no change is marked
// here.
void DdiDeviceNotifyReset(uint32_t deviceId)
{
    CGrDevice* ptr = IGrDeviceFromId(deviceId);
    ++ptr->m_epoch;
    ++ptr->m_resetCount;
    ptr->m_resetPending = true;
}
