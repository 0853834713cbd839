// Performance counters with a frame history of a little over one second, and
// the performance graphs the back end draws over the frame.
#include "engine/gr/grperf.h"

#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grdev.h"

namespace {

const uint32_t PERF_WINDOW_MS = 1000;

// A snapshot of the running totals at a frame's end, not the amounts of that frame. The amount for
// any span is the difference of two records, and the unsigned subtraction stays right when a
// counter wraps.
struct FrameRec
{
    uint32_t counter[GR_COUNTERS];
    uint32_t timeMs;
    FrameRec* next;
};

// The live totals grow without being cleared at a frame's end. Records run from head to tail in
// time order, and count covers that list only, not the spare records in free.
struct PerfState
{
    uint32_t counter[GR_COUNTERS] = {};
    FrameRec* head = nullptr; // oldest
    FrameRec* tail = nullptr; // newest
    FrameRec* free = nullptr;
    unsigned count = 0;
};

// Seeds the history with one zeroed record whenever head is null, so callers can use head and tail
// without a null test. That record is the base from which the first frame is measured.
PerfState& State()
{
    static PerfState s_state;
    if (!s_state.head) {
        auto* rec = static_cast<FrameRec*>(MEM_ALLOC_ZERO(sizeof(FrameRec)));
        rec->timeMs = TimeGetMs();
        s_state.head = s_state.tail = rec;
        s_state.count = 1;
    }
    return s_state;
}

// Only next is set here. A reused record still holds its old counters and time, and a new one is
// not cleared, so the caller must fill in both.
FrameRec* TakeRecord(PerfState& state)
{
    FrameRec* rec = state.free;
    if (rec)
        state.free = rec->next;
    else
        rec = static_cast<FrameRec*>(MEM_ALLOC(sizeof(FrameRec)));
    rec->next = nullptr;
    return rec;
}

// The counters that DdiPerfAddCounter accepts. A new counter fed by the back end must be added
// here and in that assertion's text.
bool OwnedByBackEnd(unsigned counter)
{
    switch (counter) {
        case GR_COUNTER_DRAW_CALLS:
        case GR_COUNTER_MATERIALS:
        case GR_COUNTER_MATERIAL_PASSES:
        case GR_COUNTER_VERTICES_HARDWARE_TRANSFORM:
        case GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM:
        case GR_COUNTER_VIDMEM_RESOURCES:
        case GR_COUNTER_VIDMEM_TOTAL:
            return true;
        default:
            return false;
    }
}

char16_t* CopyText(const char16_t* text)
{
    return text ? StrDup(text) : nullptr;
}

CGrPerfGraph* GraphFromHandle(HGrPerfGraph graph)
{
    return static_cast<CGrPerfGraph*>(IGrIdFromHandle(reinterpret_cast<HandleRec*>(graph),
                                                      HANDLE_KEY_GR_PERF_GRAPH, DDI_ID_PERF_GRAPH));
}

} // namespace

// Each period but the current one is answered from closed records, so amounts added since the last
// frame end show up only under GR_PERIOD_CURRENT.
uint32_t GrPerfGetCounter(unsigned counter, unsigned period)
{
    ASSERT_MSG(counter < GR_COUNTERS, "counter < GR_COUNTERS");
    ASSERT_MSG(period < GR_PERIODS, "period < GR_PERIODS");
    PerfState& state = State();
    const FrameRec* newest = state.tail;
    const FrameRec* oldest = state.head;
    switch (period) {
        case GR_PERIOD_AVERAGE: {
            // The number of frames between the two ends of the history. It is 0 while only the
            // seed record exists, so an average needs at least one closed frame.
            uint32_t frames =
                newest->counter[GR_COUNTER_FRAMES] - oldest->counter[GR_COUNTER_FRAMES];
            ASSERT_MSG(frames, "frames");
            // Half the divisor is added to round to nearest: 7 over 2 frames gives (7 + 1) / 2 =
            // 4.
            return (newest->counter[counter] - oldest->counter[counter] + frames / 2) / frames;
        }
        case GR_PERIOD_CURRENT:
            return state.counter[counter] - newest->counter[counter];
        case GR_PERIOD_LAST_FRAME: {
            // With the seed record alone no frame has been closed yet.
            if (state.count < 2)
                return 0;
            const FrameRec* before = oldest;
            // The list is linked forward only, so the record before the newest is found by walking
            // from the oldest.
            while (before->next != newest)
                before = before->next;
            return newest->counter[counter] - before->counter[counter];
        }
        case GR_PERIOD_WINDOW:
            return newest->counter[counter] - oldest->counter[counter];
        case GR_PERIOD_TOTAL:
            return newest->counter[counter];
            DEFAULT_FATAL(period);
    }
}

void IGrPerfAddCounter(unsigned counter, uint32_t amount)
{
    ASSERT_MSG(counter < GR_COUNTERS, "counter < GR_COUNTERS");
    State().counter[counter] += amount;
}

void DdiPerfAddCounter(unsigned counter, uint32_t amount)
{
    ASSERT_MSG(OwnedByBackEnd(counter),
               "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || "
               "(counter == GR_COUNTER_MATERIAL_PASSES) || "
               "(counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || "
               "(counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || "
               "(counter == GR_COUNTER_VIDMEM_RESOURCES) || (counter == GR_COUNTER_VIDMEM_TOTAL)");
    State().counter[counter] += amount;
}

void IGrPerfFrameEnd()
{
    IGrPerfFrameEndAt(TimeGetMs());
}

// Closes a frame in three steps: count it, append a snapshot of the totals, then drop records from
// the old end. The frame counter must rise before the copy, because the assertion expects the new
// record to be exactly one frame ahead of the tail.
void IGrPerfFrameEndAt(uint32_t nowMs)
{
    PerfState& state = State();
    ++state.counter[GR_COUNTER_FRAMES];
    FrameRec* rec = TakeRecord(state);
    MemCopy(rec->counter, state.counter, sizeof(rec->counter));
    rec->timeMs = nowMs;
    ASSERT_MSG(rec->counter[GR_COUNTER_FRAMES] == state.tail->counter[GR_COUNTER_FRAMES] + 1,
               "counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1");
    state.tail->next = rec;
    state.tail = rec;
    ++state.count;

    // Keep the newest record that is at least one window old, and all after it.
    for (;;) {
        FrameRec* next = state.head->next;
        ASSERT_MSG(next, "next");
        // The signed difference keeps working when the millisecond clock wraps. With records at 0,
        // 400, 900, 1500 and 2000 and nowMs 2000, the ones at 0 and 400 go, since 900 is already
        // 1100 ms old; 1500 is only 500 ms old, so 900 stays as head. The record just added has
        // age 0, so the loop stops before the list runs out.
        if (int32_t(nowMs - next->timeMs) < int32_t(PERF_WINDOW_MS))
            break;
        FrameRec* old = state.head;
        state.head = next;
        // Dropped records go to the free list, so a steady frame rate soon needs no new
        // allocations.
        old->next = state.free;
        state.free = old;
        --state.count;
    }
}

unsigned IGrPerfGetFrameRecordCount()
{
    return State().count;
}

// Frees the used and the spare records, leaving head null. Tail and count are stale until State()
// is called again.
void IGrPerfReset(uint32_t nowMs)
{
    PerfState& state = State();
    while (state.head) {
        FrameRec* next = state.head->next;
        MEM_FREE(state.head);
        state.head = next;
    }
    while (state.free) {
        FrameRec* next = state.free->next;
        MEM_FREE(state.free);
        state.free = next;
    }
    for (uint32_t& value : state.counter)
        value = 0;
    // Calls State() afresh instead of using the reference: the call is what makes the new seed
    // record.
    State().head->timeMs = nowMs;
}

// ---------------------------------------------------------------------------
// Graphs

CGrPerfGraph::~CGrPerfGraph()
{
    // The arrays hold plain pointers, so the strings copied at creation have to be freed one by
    // one.
    MEM_FREE(m_title);
    for (unsigned i = 0; i < m_seriesNames.Count(); ++i)
        MEM_FREE(m_seriesNames[i]);
    for (unsigned i = 0; i < m_toggleNames.Count(); ++i)
        MEM_FREE(m_toggleNames[i]);
}

// The texts are copied, so the caller's arrays may go away afterwards. A null range becomes 0 to
// 0, and null toggleNames gives toggleCount null names.
CGrPerfGraph* IGrPerfGraphCreate(const char16_t* title, unsigned seriesCount,
                                 const char16_t* const* seriesNames, const uint32_t* seriesColors,
                                 const float range[2], unsigned toggleCount,
                                 const char16_t* const* toggleNames)
{
    auto* graph = new CGrPerfGraph;
    graph->IncRef();
    graph->m_title = CopyText(title);
    for (unsigned i = 0; i < seriesCount; ++i) {
        graph->m_seriesNames.Push(CopyText(seriesNames[i]));
        graph->m_seriesColors.Push(seriesColors[i]);
        // One sample per series; IGrPerfGraphAddSample takes its copy size from this array.
        graph->m_samples.Push(0.0f);
    }
    graph->m_range[0] = range ? range[0] : 0.0f;
    graph->m_range[1] = range ? range[1] : 0.0f;
    for (unsigned i = 0; i < toggleCount; ++i)
        graph->m_toggleNames.Push(CopyText(toggleNames ? toggleNames[i] : nullptr));
    // All toggles start set. The mask has 32 bits, which is why GrPerfGraphCreate refuses more
    // than 32 toggles.
    graph->m_toggleState = 0xFFFFFFFF;
    return graph;
}

HGrPerfGraph GrPerfGraphCreate(const char16_t* title, unsigned seriesCount,
                               const char16_t* const* seriesNames, const uint32_t* seriesColors,
                               const float range[2], unsigned toggleCount,
                               const char16_t* const* toggleNames)
{
    // Bad arguments are refused, not fatal: a caller gets no graph.
    if (!title || !seriesCount || !seriesNames || !seriesColors || toggleCount > 32 ||
        (toggleCount && !toggleNames))
        return nullptr;
    CGrPerfGraph* graph = IGrPerfGraphCreate(title, seriesCount, seriesNames, seriesColors, range,
                                             toggleCount, toggleNames);
    HGrPerfGraph handle =
        HandleCreate<HGrPerfGraph>(graph, "HGrPerfGraph", HANDLE_KEY_GR_PERF_GRAPH);
    // Gives back the creator's reference; from here on the graph lives through its handle.
    graph->DecRef();
    return handle;
}

// samples must hold one float for each series. They are stored even when there is no default
// device, in which case no draw command is queued.
void IGrPerfGraphAddSample(CGrPerfGraph* graph, const float* samples)
{
    MemCopy(graph->m_samples.Ptr(), samples, graph->m_samples.Bytes());
    uint32_t deviceId = IGrDeviceGetDefaultId();
    if (deviceId == DDI_INVALID_ID)
        return;
    auto* cmd = static_cast<DdiCmdDrawPerfGraph*>(
        IGrDeviceAllocCommandById(deviceId, GR_QUEUE_FRAME, sizeof(DdiCmdDrawPerfGraph)));
    cmd->hdr.type = DDI_CMD_DRAW_PERF_GRAPH;
    cmd->graphId = graph->m_id;
    // The command carries a pointer into the graph, not a copy, so its reader sees the values
    // stored last.
    cmd->samples = graph->m_samples.Ptr();
}

void GrPerfGraphAddSample(HGrPerfGraph graph, const float* samples)
{
    ASSERT_MSG(samples, "samples");
    IGrPerfGraphAddSample(GraphFromHandle(graph), samples);
}

// Lends pointers to the graph's own strings and arrays, valid only as long as the graph. An id
// that is not live leaves the info in its default state.
void DdiPerfGraphGetInfo(uint32_t graphId, DdiPerfGraphInfo* info)
{
    *info = DdiPerfGraphInfo{};
    if (!IGrIdIsLive(DDI_ID_PERF_GRAPH, graphId))
        return;
    auto* graph = static_cast<CGrPerfGraph*>(IGrIdLookup(DDI_ID_PERF_GRAPH, graphId));
    info->title = graph->m_title;
    info->seriesCount = graph->m_seriesNames.Count();
    info->seriesNames = graph->m_seriesNames.Ptr();
    info->seriesColors = graph->m_seriesColors.Ptr();
    info->range[0] = graph->m_range[0];
    info->range[1] = graph->m_range[1];
    info->toggleCount = graph->m_toggleNames.Count();
    info->toggleNames = graph->m_toggleNames.Ptr();
    info->toggleState = graph->m_toggleState;
}

// Replaces the whole mask, so the caller also passes the bits that are to stay as they are.
void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t toggles)
{
    auto* graph = static_cast<CGrPerfGraph*>(IGrIdLookup(DDI_ID_PERF_GRAPH, graphId));
    graph->m_toggleState = toggles;
}

void IGrPerfReport(const char*)
{
    // Diagnostic reports are accepted and dropped.
}
