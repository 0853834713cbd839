// The score history chart's geometry: the ribbon of one team's series, the
// time labels and the rule by which the chart window's scroll bar follows
// new samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Chart units between two samples on the ribbon, and the label spacing.
const float SCORE_HISTORY_SAMPLE_STEP = 2.1333334f;
const uint32_t SCORE_HISTORY_LABEL_STEP = 32;
// Half the ribbon's thickness.
const float SCORE_HISTORY_HALF_WIDTH = 1.5f;

struct ScoreHistoryVertex
{
    float x, y, z, u, v;
};

// The vertex and index counts of a ribbon over `samples` samples seen from
// sample `start` in a chart `width` units wide: no triangles for fewer than
// two visible samples.
unsigned ScoreHistoryRibbonVertexCount(float width, unsigned samples, unsigned start);
unsigned ScoreHistoryRibbonIndexCount(unsigned vertexCount);

// The ribbon of a series (values 0..255 from the bottom at 12 to the top at
// height) seen from the even scroll offset; replaces the arrays' contents.
void ScoreHistoryBuildRibbon(const std::vector<uint32_t>& samples, float width, float height,
                             uint32_t scroll, std::vector<ScoreHistoryVertex>* vertices,
                             std::vector<uint16_t>* indices);

// A time label: "h:mm:ss" from an hour on, else "mm:ss".
std::u16string ScoreHistoryLabel(uint32_t seconds);

// The scroll bar's range follows the chart's overflow; the view follows too
// when it showed the end. Returns true when the position moved (to *position).
struct ScoreChartScroll
{
    uint32_t maximum;
    uint32_t position;
};
bool ScoreChartFollow(ScoreChartScroll* scroll, uint32_t overflow);

// ---------------------------------------------------------------------------
// The chart control ("History") and the score chart window ("ScoreChart").

#include "engine/frame/frame.h"

// Score kinds (the columns of the score samples) and the one last chosen.
const uint32_t SCORE_KINDS = 3;
extern uint32_t s_lastScoreType;

// Chart control messages.
enum : uint32_t
{
    SCORE_HISTORY_MSG_ENABLE = 70, // msg: const uint32_t[2] {series, enabled}
    SCORE_HISTORY_MSG_KIND = 71,   // msg: the score kind as a value
    SCORE_HISTORY_MSG_SCROLL = 72, // msg: the scroll offset as a value
};
// The chart's notification to the window: its overflow width (param).
const uint32_t SCORE_HISTORY_NOTIFY_OVERFLOW = 6;

// Children of the window.
enum : uint32_t
{
    SCORE_CHART_CHILD_HISTORY = 0,
    SCORE_CHART_CHILD_KINDS = 1,
    SCORE_CHART_CHILD_SCROLL = 2,
};
// The window's message: passed to the chart as its message 70.
const uint32_t SCORE_CHART_MSG_ENABLE = 70;

// What a chart shows now: its series (teams) in chart order, the vertex
// count of each ribbon, the seconds of the labels in view, the scroll offset
// and size.
struct ScoreHistoryState
{
    std::vector<uint32_t> series;
    std::vector<unsigned> vertices;
    std::vector<uint32_t> labels;
    uint32_t scroll = 0;
    uint32_t kind = 0;
    float width = 0, height = 0;
};
bool ScoreHistoryGetState(uint32_t frameId, ScoreHistoryState* state);

// The chart control; create parameter the score kind as a value.
int32_t ScoreHistoryProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The window.
int32_t ScoreChartProc(const FrameMsgHdr* hdr, void* msg, void* out);
