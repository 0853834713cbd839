// Devices and their command queues: creation and destruction, command
// allocation, flushing to the back end, sub-frames, present and read-back.
#include "engine/gr/grdev.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/grimglink.h"
#include "engine/gr/grxform.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/fnt/fntband.h"

namespace {

// Collects each device's commands in one growing byte buffer per queue and hands the buffers to
// the back end that the device was created with. Operations append a command and either leave it
// for the end of the sub-frame or flush at once when they need the answer, which the back end
// writes through pointers in the command. Opening a sub-frame first sends the device's pending
// changes; presenting closes it and runs the per-frame upkeep of fonts, lights, materials and
// textures. The first device created serves callers that pass no handle, and the last one
// destroyed frees caches shared by all.
CGrDevice* s_defaultDevice;
// Counts constructed devices, including one whose creation then fails, because the constructor and
// destructor keep it.
unsigned s_deviceCount;
unsigned s_interfaceId; // 0 until chosen
// Null until GrDdiSetHardwareEntry is called; until then hardware commands answer
// DDI_RESULT_NO_DIRECT3D.
DdiExecuteProc s_hardwareEntry;

// Frame-time smoothing, process-wide.
float s_smoothTime = 0.03f;
// Real time minus smoothed time summed over the frames so far, in seconds, which later frames pay
// back.
float s_residue = 0.0f;

// The order of names and colours must match the samples array that GrDevicePresent fills: raw
// time, then smoothed.
const char16_t* const s_frameSeries[] = {u"Time", u"Smooth time"};
const uint32_t s_frameColors[] = {0xFF4040FF, 0xFFFFFF00};
const float s_frameRange[2] = {0.0f, 100.0f};

unsigned GrdevExecute(unsigned interfaceId, uint32_t deviceId, uint32_t bytes, const void* buffer)
{
    switch (interfaceId) {
        case GR_INTERFACE_HARDWARE:
            return s_hardwareEntry ? s_hardwareEntry(deviceId, bytes, buffer)
                                   : DDI_RESULT_NO_DIRECT3D;
        case GR_INTERFACE_NULL:
            return DdiNullExecute(deviceId, bytes, buffer);
            DEFAULT_FATAL(interfaceId);
    }
}

// T must begin with a DdiCmdHeader. The pointer leads into a buffer that may move when it grows,
// so fill the command before anything else is added to the queue.
template <class T>
T* AllocCmd(CGrDevice* device, unsigned queue, unsigned type, unsigned bytes = sizeof(T))
{
    auto* cmd = static_cast<T*>(IGrDeviceAllocCommand(device, queue, bytes));
    reinterpret_cast<DdiCmdHeader*>(cmd)->type = type;
    return cmd;
}

void ReleaseDeviceRefs(CGrDevice* device)
{
    if (device->m_frameGraph) {
        device->m_frameGraph->DecRef();
        device->m_frameGraph = nullptr;
    }
    // Walks the addresses of the two fields, so that each can be set to null as well as released.
    for (CIGrIdObj** texture : {&device->m_cursor, &device->m_renderTarget}) {
        if (*texture)
            (*texture)->DecRef();
        *texture = nullptr;
    }
    MEM_FREE(device->m_title);
    device->m_title = nullptr;
    IGrDebugSetDeviceOverride(device, 0);
}

} // namespace

// Refuses every command, so IGrDeviceSelectInterface passes over this interface and GrDeviceCreate
// returns null when asked for it.
unsigned DdiNullExecute(uint32_t, uint32_t, const void*)
{
    return DDI_RESULT_UNSUPPORTED;
}

void GrDdiSetHardwareEntry(DdiExecuteProc entry)
{
    s_hardwareEntry = entry;
}

CGrDevice::CGrDevice() : CIGrIdObj(DDI_ID_DEVICE)
{
    for (unsigned mode = 0; mode < GR_MODES; ++mode) {
        // The mask has one bit per metric; setting it here marks the default as a stored value in
        // each mode.
        m_metrics[mode][GR_METRIC_SHADER_QUALITY] = 3;
        m_metricMasks[mode] = 1u << GR_METRIC_SHADER_QUALITY;
    }
    m_fogStack.Push(GrFogRec{});
    m_lastPresentTime = TimeGet(); // the first frame counts from creation
    m_frameGraph = IGrPerfGraphCreate(u"Frame Time (ms)", 2, s_frameSeries, s_frameColors,
                                      s_frameRange, 0, nullptr);
    ++s_deviceCount;
}

CGrDevice::~CGrDevice()
{
    GrFontFrameUpdate();
    // A device whose creation failed before its interface was known has
    // nothing on any back end.
    if (m_interfaceId > 0) {
        // Flushed at once, as the queues are about to go away with the device.
        AllocCmd<DdiCmdDestroyDevice>(this, GR_QUEUE_FRAME, DDI_CMD_DESTROY_DEVICE);
        IGrDeviceFlushQueues(this);
    }
    // Must follow the flush, which still works with preloads and models by this id.
    IGrIdFreeDeviceRecord(m_id);
    ReleaseDeviceRefs(this);
    // The default pointer holds no reference, so it has to be cleared here. No other device takes
    // its place.
    if (s_defaultDevice == this)
        s_defaultDevice = nullptr;
    ASSERT(s_deviceCount);
    if (!--s_deviceCount) {
        IGrTransformFreeSpares();
        FontAgeRamps(1);
    }
}

CGrDevice* IGrDeviceFromHandle(HGrDevice device)
{
    if (!device)
        return s_defaultDevice;
    return static_cast<CGrDevice*>(
        IGrIdFromHandle(reinterpret_cast<HandleRec*>(device), HANDLE_KEY_GR_DEVICE, DDI_ID_DEVICE));
}

CGrDevice* IGrDeviceFromId(uint32_t deviceId)
{
    return static_cast<CGrDevice*>(IGrIdLookup(DDI_ID_DEVICE, deviceId));
}

uint32_t IGrDeviceGetDefaultId()
{
    return s_defaultDevice ? s_defaultDevice->m_id : DDI_INVALID_ID;
}

unsigned IGrDeviceGetCount()
{
    return s_deviceCount;
}

unsigned IGrDeviceSendDirect(unsigned interfaceId, uint32_t deviceId, const void* command,
                             uint32_t bytes)
{
    return GrdevExecute(interfaceId, deviceId, bytes, command);
}

// The first choice is kept for the life of the process, even when no candidate answered.
unsigned IGrDeviceSelectInterface()
{
    if (s_interfaceId)
        return s_interfaceId;
    const unsigned candidates[] = {GR_INTERFACE_NULL, GR_INTERFACE_HARDWARE};
    // Set before the loop so that hardware is also the fallback when both queries fail.
    s_interfaceId = GR_INTERFACE_HARDWARE;
    for (unsigned candidate : candidates) {
        uint32_t caps = 0;
        DdiCmdGetAdapter cmd = {};
        cmd.hdr = {sizeof(cmd), DDI_CMD_GET_ADAPTER};
        cmd.caps = &caps;
        if (GrdevExecute(candidate, 0, sizeof(cmd), &cmd) == DDI_RESULT_OK &&
            !(caps & DDI_CAPS_NOT_USABLE)) {
            s_interfaceId = candidate;
            break;
        }
    }
    return s_interfaceId;
}

void* IGrDeviceAllocCommand(CGrDevice* device, unsigned queue, unsigned bytes)
{
    ASSERT_MSG(queue < GR_QUEUES, "type < GR_QUEUES");
    ASSERT_MSG(bytes >= sizeof(DdiCmdHeader) && !(bytes & 3), "bytes");
    // The back end is reading the buffer being flushed, which is emptied afterwards, so a command
    // issued meanwhile goes to the next queue. That one is still to come in the same flush, except
    // after the last queue, which wraps to queue 0 and waits for the next flush.
    if (queue == device->m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    TArray<uint8_t>& data = device->m_queues[queue].data;
    unsigned at = data.Count();
    data.SetCount(at + bytes);
    auto* header = reinterpret_cast<DdiCmdHeader*>(data.Ptr() + at);
    // Commands lie back to back, and the size is what leads from one to the next.
    header->size = bytes;
    return header;
}

void* IGrDeviceAllocCommandById(uint32_t deviceId, unsigned queue, unsigned bytes)
{
    ASSERT_MSG(queue < GR_QUEUES, "type < GR_QUEUES");
    return IGrDeviceAllocCommand(IGrDeviceFromId(deviceId), queue, bytes);
}

bool IGrDeviceFlushQueues(CGrDevice* device)
{
    // GR_QUEUES means that no flush is running. A nested flush would send a buffer that is already
    // being read.
    ASSERT_MSG(device->m_queueFlushing == GR_QUEUES, "m_queueFlushing == GR_QUEUES");
    // Done before any queue is marked as flushing, so commands added here go to the queue they
    // name and leave with this flush.
    IGrIdSendPreloads(device->m_id);
    IGrTextureFlushDirtyRects();
    bool result = true;
    for (unsigned queue = 0; queue < GR_QUEUES; ++queue) {
        device->m_queueFlushing = queue;
        TArray<uint8_t>& data = device->m_queues[queue].data;
        if (!data.Count())
            continue;
        unsigned code = GrdevExecute(device->m_interfaceId, device->m_id, data.Count(), data.Ptr());
        // The commands are dropped whether or not they succeeded; nothing is sent twice.
        data.Truncate(0);
        result = code == DDI_RESULT_OK;
    }
    device->m_queueFlushing = GR_QUEUES;
    IGrIdClearPreloads(device->m_id);
    // The back end has consumed the sub-frame: its models may change again
    // and every light is sent anew on its next use.
    IGrModelReleaseRenderQueue(device->m_id);
    IGrLightForgetSlots();
    return result;
}

bool IGrDeviceSendChanges(CGrDevice* device)
{
    if (!device->m_changes)
        return true;
    auto* cmd = AllocCmd<DdiCmdValidate>(device, GR_QUEUE_FRAME, DDI_CMD_VALIDATE);
    cmd->changes = device->m_changes;
    if (!IGrDeviceFlushQueues(device))
        return false;
    device->m_changes = 0;
    return true;
}

// May be called before every operation: only the call that opens the sub-frame sends changes. The
// sending flushes by itself, so it comes before the sub-frame is marked open.
void IGrDeviceBeginSubFrame(CGrDevice* device)
{
    device->m_inFrame = true;
    if (device->m_inSubFrame)
        return;
    IGrDeviceSendChanges(device);
    device->m_inSubFrame = true;
}

// The frame itself stays open until GrDevicePresent, so one frame can hold several sub-frames.
bool IGrDeviceEndSubFrame(CGrDevice* device)
{
    bool result = IGrDeviceFlushQueues(device);
    device->m_inSubFrame = false;
    return result;
}

HGrDevice GrDeviceCreate(unsigned interfaceId, void* window, HGrDevice source)
{
    // Tested here because IGrDeviceFromHandle would turn a null source into the default device,
    // and its settings would be copied unasked.
    CGrDevice* sourcePtr = source ? IGrDeviceFromHandle(source) : nullptr;
    auto* device = new CGrDevice;
    device->IncRef();
    device->m_interfaceId = int(interfaceId ? interfaceId : IGrDeviceSelectInterface());
    if (sourcePtr) {
        MemCopy(device->m_metrics, sourcePtr->m_metrics, sizeof(device->m_metrics));
        MemCopy(device->m_metricMasks, sourcePtr->m_metricMasks, sizeof(device->m_metricMasks));
        device->m_mode = sourcePtr->m_mode;
        ASSERT_MSG(!device->m_title, "!m_title");
        // Duplicated because each device frees its own title.
        if (sourcePtr->m_title)
            device->m_title = StrDupA(sourcePtr->m_title);
    }

    auto* cmd = AllocCmd<DdiCmdCreateDevice>(device, GR_QUEUE_FRAME, DDI_CMD_CREATE_DEVICE);
    cmd->window = window;
    cmd->callbacks = GrDdiGetCallbacks();
    if (!IGrDeviceFlushQueues(device)) {
        // Drops the only reference. The interface is already known, so the destructor still sends
        // a destroy command.
        device->DecRef();
        return nullptr;
    }
    if (!s_defaultDevice)
        s_defaultDevice = device;
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    HGrDevice handle = HandleCreate<HGrDevice>(device, "HGrDevice", HANDLE_KEY_GR_DEVICE);
    // From here the handle keeps the device alive; the reference taken above served only during
    // creation.
    device->DecRef();
    return handle;
}

void GrDeviceSetDefault(HGrDevice device)
{
    ASSERT_MSG(device, "device");
    s_defaultDevice = IGrDeviceFromHandle(device);
}

bool GrDeviceExists()
{
    return s_defaultDevice != nullptr;
}

unsigned GrDeviceGetInterface(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    return ptr ? unsigned(ptr->m_interfaceId) : GR_INTERFACE_NONE;
}

bool GrDeviceGetAdapterInfo(unsigned interfaceId, unsigned adapter, unsigned nameChars,
                            char16_t* name, uint32_t* capsOut, uint64_t* videoMemoryOut)
{
    // Outputs are cleared first, so a failed query leaves an empty name and zeros.
    if (nameChars && name)
        name[0] = 0;
    if (capsOut)
        *capsOut = 0;
    if (videoMemoryOut)
        *videoMemoryOut = 0;
    DdiCmdGetAdapter cmd = {};
    cmd.hdr = {sizeof(cmd), DDI_CMD_GET_ADAPTER};
    cmd.adapter = adapter;
    // Without a buffer the length is forced to 0, whatever the caller passed.
    cmd.nameChars = name ? nameChars : 0;
    cmd.name = name;
    cmd.caps = capsOut;
    cmd.videoMemory = videoMemoryOut;
    unsigned chosen = interfaceId ? interfaceId : IGrDeviceSelectInterface();
    return GrdevExecute(chosen, 0, sizeof(cmd), &cmd) == DDI_RESULT_OK;
}

// Describes one mode per call and needs no device. All four outputs are required.
bool GrDeviceEnumModes(unsigned interfaceId, unsigned adapter, unsigned modeIndex, uint32_t* width,
                       uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate)
{
    ASSERT_MSG(width, "width");
    ASSERT_MSG(height, "height");
    ASSERT_MSG(refreshRate, "refreshRate");
    ASSERT_MSG(colorBits, "colorBits");
    DdiCmdEnumModes cmd = {};
    cmd.hdr = {sizeof(cmd), DDI_CMD_ENUM_MODES};
    cmd.adapter = adapter;
    cmd.modeIndex = modeIndex;
    cmd.width = width;
    cmd.height = height;
    cmd.colorBits = colorBits;
    cmd.refreshRate = refreshRate;
    unsigned chosen = interfaceId ? interfaceId : IGrDeviceSelectInterface();
    return GrdevExecute(chosen, 0, sizeof(cmd), &cmd) == DDI_RESULT_OK;
}

void GrDeviceClear(HGrDevice device, uint32_t clearFlags, const uint32_t* color)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    // Comes before the clear is queued, because opening a sub-frame may flush.
    IGrDeviceBeginSubFrame(ptr);
    uint32_t clearColor = color ? *color : 0;
    if (ptr->m_debugOverride)
        IGrDebugAdjustClear(ptr->m_debugOverride, &clearFlags, &clearColor);
    auto* cmd = AllocCmd<DdiCmdClear>(ptr, GR_QUEUE_FRAME, DDI_CMD_CLEAR);
    cmd->flags = clearFlags;
    cmd->color = clearColor;
}

// Opens a sub-frame if there is none, so pending changes are sent even when nothing was drawn.
bool GrDeviceFlush(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return false;
    IGrDeviceBeginSubFrame(ptr);
    return IGrDeviceEndSubFrame(ptr);
}

unsigned GrDeviceEndScene(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return DDI_RESULT_NO_DEVICE;
    // The end of the scene bypasses the queues so that its own result code can be returned;
    // everything queued must therefore go first.
    IGrDeviceFlushQueues(ptr);
    DdiCmdEndScene cmd = {{sizeof(cmd), DDI_CMD_END_SCENE}};
    unsigned code = GrdevExecute(ptr->m_interfaceId, ptr->m_id, sizeof(cmd), &cmd);
    // Advances even when the back end reports a failure.
    ++ptr->m_epoch;
    return code;
}

uint32_t GrDeviceGetEpoch(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    return ptr ? ptr->m_epoch : 0;
}

uint32_t GrDeviceGetResetCount(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    return ptr ? ptr->m_resetCount : 0;
}

void IGrDeviceSmoothFrameTime(float seconds, float* rawMs, float* smoothMs)
{
    float value;
    if (seconds < 0.25f) {
        // Moves an eighth of the way to the new time and pays back an eighth of the residue. From
        // a fresh state, a frame of 0.046 s gives 0.03 + 0.016 / 8 = 0.032 s and leaves a residue
        // of 0.014 s.
        s_smoothTime += (seconds - s_smoothTime) * 0.125f;
        value = s_smoothTime + s_residue * 0.125f;
        s_residue += seconds - value;
    } else {
        // A frame of 0.25 s or more is passed through with the whole residue added, and the
        // running average is left alone so that one stall does not distort it.
        value = seconds + s_residue;
        s_residue = 0.0f;
    }
    *rawMs = seconds * 1000.0f;
    *smoothMs = value * 1000.0f;
}

void IGrDeviceResetFrameTime()
{
    // Must equal the initial values of the two variables.
    s_smoothTime = 0.03f;
    s_residue = 0.0f;
}

void GrDevicePresent(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    IGrDeviceBeginSubFrame(ptr);
    ASSERT_MSG(ptr->InFrame(), "InFrame()");
    if (ptr->m_frameGraph) {
        uint64_t now = TimeGet();
        uint64_t elapsed = now - ptr->m_lastPresentTime;
        // The clock counts in units of 100 ns: 166667 of them make about 16.67 ms.
        float ms = float(elapsed) / 10000.0f;
        float samples[2];
        IGrDeviceSmoothFrameTime(ms / 1000.0f, &samples[0], &samples[1]);
        // Replaces the raw value with the one not converted to seconds and back, which avoids
        // rounding.
        samples[0] = ms;
        ptr->m_lastPresentTime = now;
        IGrPerfGraphAddSample(ptr->m_frameGraph, samples);
    }
    auto* cmd = AllocCmd<DdiCmdPresent>(ptr, GR_QUEUE_FRAME, DDI_CMD_PRESENT);
    // Reported with this one present, then cleared.
    cmd->resetPending = ptr->m_resetPending;
    ptr->m_resetPending = false;
    if (ptr->m_inSubFrame)
        IGrDeviceEndSubFrame(ptr);
    ptr->m_inFrame = false;
    // The upkeep runs after the flush, when this frame's commands have left the queues.
    GrFontFrameUpdate();
    IGrLightFrameStat();
    IGrPerfFrameEnd();
    IGrTextureResetFrameBudget();
    IGrMaterialLoadPending();
    IGrTextureProcessFrame();
    IGrTextureCubeProcessFrame();
    FontAgeRamps(0);
}

void GrDeviceReadBack(HGrDevice device, unsigned format, GrDims dims, void* bits)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT_MSG(bits, "bits");
    ASSERT_MSG(!IGrReadBackIsCompressed(format), "!(flags & IMG_FMT_COMPRESSED)");
    // Ends the open sub-frame first, so that everything drawn so far reaches the back end before
    // the read.
    if (ptr->m_inSubFrame)
        IGrDeviceEndSubFrame(ptr);
    auto* cmd = AllocCmd<DdiCmdReadBack>(ptr, GR_QUEUE_FRAME, DDI_CMD_READ_BACK);
    cmd->converter = IGrReadBackConvert;
    cmd->format = format;
    cmd->width = dims.x;
    cmd->height = dims.y;
    cmd->bits = bits;
    // The flush runs the command, so the caller's buffer is needed only until this returns.
    IGrDeviceFlushQueues(ptr);
}

void* GrDeviceGetWindow(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return nullptr;
    ASSERT_MSG(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    IGrDeviceSendChanges(ptr);
    // The command holds the address of this local, so it must be flushed before returning. It
    // stays null when the back end writes nothing.
    void* window = nullptr;
    auto* cmd = AllocCmd<DdiCmdGetWindow>(ptr, GR_QUEUE_FRAME, DDI_CMD_GET_WINDOW);
    cmd->window = &window;
    IGrDeviceFlushQueues(ptr);
    return window;
}
