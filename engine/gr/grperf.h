// Performance counters, their one-second frame history and performance graphs
// (the layer's side).
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/grid.h"
#include "engine/gr/grimglink.h"

class CGrPerfGraph : public CIGrIdObj
{
  public:
    CGrPerfGraph() : CIGrIdObj(DDI_ID_PERF_GRAPH) {}
    ~CGrPerfGraph() override;

    char16_t* m_title = nullptr;
    TArray<char16_t*> m_seriesNames;
    TArray<uint32_t> m_seriesColors;
    float m_range[2] = {};
    TArray<char16_t*> m_toggleNames;
    uint32_t m_toggleState = 0;
    TArray<float> m_samples;
};

// The layer's own creator: no handle, no argument checks; one reference.
CGrPerfGraph* IGrPerfGraphCreate(const char16_t* title, unsigned seriesCount,
                                 const char16_t* const* seriesNames, const uint32_t* seriesColors,
                                 const float range[2], unsigned toggleCount,
                                 const char16_t* const* toggleNames);
void IGrPerfGraphAddSample(CGrPerfGraph* graph, const float* samples);

// The present step: closes the frame's counter record at the current time.
void IGrPerfFrameEnd();
// The same at a given millisecond time.
void IGrPerfFrameEndAt(uint32_t nowMs);
// Adds to one of the layer's own counters.
void IGrPerfAddCounter(unsigned counter, uint32_t amount);
// Records in the frame history (diagnostics and tests).
unsigned IGrPerfGetFrameRecordCount();
// Forgets the counters and the history; the history restarts with one record
// stamped `nowMs` (tests).
void IGrPerfReset(uint32_t nowMs);

void DdiPerfAddCounter(unsigned counter, uint32_t amount);
void DdiPerfGraphGetInfo(uint32_t graphId, DdiPerfGraphInfo* info);
void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t toggles);
