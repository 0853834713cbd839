// The device record and the layer's internal device operations: command
// allocation, flushing, sub-frames and the back-end entries.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grid.h"

class CGrPerfGraph;
class CIGrDebugOverride;

const unsigned GR_QUEUE_GROW_STEP = 0x10000;
const uint32_t GR_CHANGES_ALL = 0xFFF7FFFF;

// One fog record of the device's fog stack.
struct GrFogRec
{
    uint32_t color;
    float start;
    float end;
    float rangeEnd;
    float rangeStart;
};

struct GrConstantRec
{
    float v[4];
};

struct GrQueue
{
    TArray<uint8_t> data{GR_QUEUE_GROW_STEP}; // Count() is the bytes written
};

class CGrDevice : public CIGrIdObj
{
  public:
    CGrDevice();
    ~CGrDevice() override;

    bool InFrame() const { return m_inFrame; }
    bool InSubFrame() const { return m_inSubFrame; }

    unsigned m_debugMode = 0;
    bool m_resetPending = false;
    TArray<GrFogRec> m_fogStack{12};
    bool m_inFrame = false;
    bool m_inSubFrame = false;
    int m_interfaceId = -1;
    TArray<GrConstantRec> m_constants{16};
    uint32_t m_metrics[GR_MODES][GR_METRICS] = {};
    uint32_t m_metricMasks[GR_MODES] = {};
    unsigned m_mode = GR_MODES;
    void* m_parentWindow = nullptr;
    GrQueue m_queues[GR_QUEUES];
    unsigned m_queueFlushing = GR_QUEUES;
    uint32_t m_epoch = 0;
    char* m_title = nullptr;
    uint32_t m_changes = GR_CHANGES_ALL;
    uint64_t m_lastPresentTime = 0;
    CGrPerfGraph* m_frameGraph = nullptr;
    float m_groupTriangles[9] = {};
    CIGrIdObj* m_cursor = nullptr;       // the cursor image's texture, held while set
    CIGrIdObj* m_renderTarget = nullptr; // the render target's texture, held while set
    CIGrDebugOverride* m_debugOverride = nullptr; // debug modes 2 to 5, held while set
    // Device resets the back end reported.
    uint32_t m_resetCount = 0;
};

// The device of a handle, or the default device for none (null when there is
// none); a handle of another kind stops.
CGrDevice* IGrDeviceFromHandle(HGrDevice device);
CGrDevice* IGrDeviceFromId(uint32_t deviceId);
uint32_t IGrDeviceGetDefaultId();
unsigned IGrDeviceGetCount();
unsigned IGrDeviceSelectInterface();

void* IGrDeviceAllocCommand(CGrDevice* device, unsigned queue, unsigned bytes);
void* IGrDeviceAllocCommandById(uint32_t deviceId, unsigned queue, unsigned bytes);
bool IGrDeviceFlushQueues(CGrDevice* device);
void IGrDeviceBeginSubFrame(CGrDevice* device);
bool IGrDeviceEndSubFrame(CGrDevice* device);
// Writes DDI_CMD_VALIDATE with the pending changes and flushes; clears them
// when the flush succeeds. True when nothing was pending or the flush worked.
bool IGrDeviceSendChanges(CGrDevice* device);
// Sends one command straight to a back end, outside the queues.
unsigned IGrDeviceSendDirect(unsigned interfaceId, uint32_t deviceId, const void* command,
                             uint32_t bytes);

// The frame-time smoothing of the present step: from the frame's seconds,
// the raw and smoothed milliseconds the frame-time graph receives.
void IGrDeviceSmoothFrameTime(float seconds, float* rawMs, float* smoothMs);
// Restores the smoothing state of a fresh process (tests).
void IGrDeviceResetFrameTime();

// Adds a metric's pending-change bits when `mode` is current.
void IGrDeviceStoreMetric(CGrDevice* device, unsigned mode, unsigned metric, uint32_t value,
                          bool notify);

// Device callbacks of the back end.
void DdiDeviceGetConstants(uint32_t deviceId, unsigned* count, const float** records);
bool DdiDeviceGetMetric(uint32_t deviceId, unsigned metric, uint32_t* value);
bool DdiDeviceGetMode(uint32_t deviceId, unsigned* mode);
void* DdiDeviceGetParentWindow(uint32_t deviceId);
const char* DdiDeviceGetTitle(uint32_t deviceId);
void DdiDeviceSetMetric(uint32_t deviceId, unsigned mode, unsigned metric, uint32_t value,
                        bool notify);
void DdiDeviceSetMode(uint32_t deviceId, unsigned mode, bool markAll);
void DdiDeviceNotifyReset(uint32_t deviceId);
