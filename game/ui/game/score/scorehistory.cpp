// The score history chart's ribbons: a band 3 units thick along the samples,
// mitred at each joint so that the band keeps its thickness where the line
// turns, with an extra triangle filling the outer side of a sharp turn.
#include "game/ui/game/score/scorehistory.h"

#include "base/os/win32/exe/errassert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct CScorePoint
{
    float x, y;
};

CScorePoint ScorehistoryNormal(float a, float d)
{
    const float length = std::sqrt(a * a + d * d);
    if (!(length > 0))
        return CScorePoint{0, 1};
    return CScorePoint{-d / length, a / length};
}

CScorePoint ScorehistoryOffset(CScorePoint p, CScorePoint n, float sign)
{
    return CScorePoint{p.x + sign * SCORE_HISTORY_HALF_WIDTH * n.x,
                       p.y + sign * SCORE_HISTORY_HALF_WIDTH * n.y};
}

// Where the line through a along i meets the line through b along o, as a
// point on the first line between a and a + i.
CScorePoint ScorehistoryCut(CScorePoint a, CScorePoint i, CScorePoint b, CScorePoint o)
{
    const float cross = i.x * o.y - i.y * o.x;
    float t = 1;
    if (std::fabs(cross) > 1e-6f)
        t = ((b.x - a.x) * o.y - (b.y - a.y) * o.x) / cross;
    t = std::clamp(t, 0.0f, 1.0f);
    return CScorePoint{a.x + t * i.x, a.y + t * i.y};
}

} // namespace

unsigned ScoreHistoryRibbonVertexCount(float width, unsigned samples, unsigned start)
{
    if (samples <= start + 1 || !(width >= 1))
        return 0;
    const unsigned columns = unsigned(std::min(std::floor(width), 21000.0f));
    return std::min(3 * columns - 2, 3 * (samples - start) - 2);
}

unsigned ScoreHistoryRibbonIndexCount(unsigned vertexCount)
{
    return vertexCount < 4 ? 0 : 3 * (vertexCount - 2);
}

void ScoreHistoryBuildRibbon(const std::vector<uint32_t>& samples, float width, float height,
                             uint32_t scroll, std::vector<ScoreHistoryVertex>* vertices,
                             std::vector<uint16_t>* indices)
{
    vertices->clear();
    indices->clear();
    scroll &= ~1u;
    const unsigned start = scroll / 2;
    const unsigned n = unsigned(samples.size());
    const unsigned vertexCount = ScoreHistoryRibbonVertexCount(width, n, start);
    const unsigned indexCount = ScoreHistoryRibbonIndexCount(vertexCount);
    // 16-bit indices: a chart wider than they reach draws what they reach.
    if (!indexCount || vertexCount > 0xFFFF)
        return;
    vertices->reserve(vertexCount);
    indices->reserve(indexCount);
    const auto y = [&](unsigned k) {
        return 12 + (height - 12) * float(std::min<uint32_t>(samples[k], 255)) / 255;
    };
    const auto put = [&](CScorePoint p) {
        vertices->push_back(ScoreHistoryVertex{p.x, p.y, 0, 0, 0});
        return uint16_t(vertices->size() - 1);
    };
    const auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
        indices->push_back(a);
        indices->push_back(b);
        indices->push_back(c);
    };
    const float step = SCORE_HISTORY_SAMPLE_STEP;
    float m = y(start + 1) - y(start);
    const CScorePoint opening = ScorehistoryNormal(2, m);
    uint16_t upperPrev = put(ScorehistoryOffset(CScorePoint{0, y(start + 1)}, opening, 1));
    uint16_t lowerPrev = put(ScorehistoryOffset(CScorePoint{0, y(start + 1)}, opening, -1));
    const unsigned points = (vertexCount + 2) / 3 - 1;
    for (unsigned k = 0; k < points; ++k) {
        const bool last = k + 1 == points;
        const CScorePoint p{float(scroll) + step * float(k), y(start + 1 + k)};
        const CScorePoint q{p.x - step, y(start + k)};
        const float d = (start + 2 + k < n ? y(start + 2 + k) : p.y) - p.y;
        const CScorePoint in{step, m}, out{step, d};
        const CScorePoint nIn = ScorehistoryNormal(in.x, in.y);
        const CScorePoint nOut = ScorehistoryNormal(out.x, out.y);
        const CScorePoint qUp = ScorehistoryOffset(q, nIn, 1),
                          qDown = ScorehistoryOffset(q, nIn, -1);
        const CScorePoint pUp = ScorehistoryOffset(p, nOut, 1),
                          pDown = ScorehistoryOffset(p, nOut, -1);
        CScorePoint upper, lower, extra;
        const bool falling = d <= m - step;
        if (std::fabs(d - m) < step) {
            upper = pUp;
            lower = pDown;
            extra = pDown;
        } else if (d > m) {
            upper = ScorehistoryCut(qUp, in, pUp, out);
            lower = ScorehistoryCut(qDown, in, pUp, out);
            extra = pDown;
        } else {
            upper = ScorehistoryCut(qUp, in, pDown, out);
            lower = ScorehistoryCut(qDown, in, pDown, out);
            extra = pUp;
        }
        uint16_t u, l;
        if (falling) {
            u = put(upper);
            l = put(lower);
        } else {
            l = put(lower);
            u = put(upper);
        }
        triangle(upperPrev, u, l);
        triangle(upperPrev, l, lowerPrev);
        if (last)
            break;
        const uint16_t e = put(extra);
        triangle(l, u, e);
        if (falling) {
            upperPrev = e;
            lowerPrev = l;
        } else {
            upperPrev = u;
            lowerPrev = e;
        }
        m = d;
    }
    ASSERT_MSG(indices->size() == indexCount, "pi == piTerm");
    ASSERT_MSG(vertices->size() == vertexCount, "vertices written == vertices locked");
}

std::u16string ScoreHistoryLabel(uint32_t seconds)
{
    char text[32];
    if (seconds > 3599)
        std::snprintf(text, sizeof(text), "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof(text), "%02u:%02u", seconds / 60, seconds % 60);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

bool ScoreChartFollow(ScoreChartScroll* scroll, uint32_t overflow)
{
    const uint32_t maximum = overflow + SCORE_HISTORY_LABEL_STEP;
    if (maximum == scroll->maximum)
        return false;
    const bool atEnd = scroll->position + SCORE_HISTORY_LABEL_STEP >= scroll->maximum;
    scroll->maximum = maximum;
    if (atEnd && maximum > scroll->position + SCORE_HISTORY_LABEL_STEP) {
        scroll->position = overflow + 2 * SCORE_HISTORY_LABEL_STEP;
        return true;
    }
    return false;
}
