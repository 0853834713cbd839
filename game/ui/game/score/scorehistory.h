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
