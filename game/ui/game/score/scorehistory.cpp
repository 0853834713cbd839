// The score history chart: a dark background, dashed level lines, a time
// axis labelled every 32 units and one ribbon per team along its score
// samples: a band 3 units thick, mitred at each joint so that the band keeps
// its thickness where the line turns, with an extra triangle filling the
// outer side of a sharp turn. The chart draws itself in an orthographic view
// of its own that scrolls horizontally.
#include "game/ui/game/score/scorehistory.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "game/char/charcliscore.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uicolor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Turns score samples into ribbon triangles and draws them with a grid and time labels. The
// geometry, label and follow functions work on plain values; CScoreHistory wraps them as a
// control. Loading creates one dynaset and model per team, while a new slice, kind, scroll or size
// sets m_dirty, and the next OnFrameRender refills the dynasets. Ribbon joints, grid and labels
// have x positions counted from the start of the history, so scrolling shifts the projection.
// Frame ids map to live controls so that ScoreHistoryGetState can report on one.
struct CScorePoint
{
    float x, y;
};

// Unit normal of the direction (a, d), turned a quarter to the left: (3, 4) gives (-0.8, 0.6). For
// a positive a it points upwards, which is why sign 1 means the upper edge in the ribbon code. A
// zero or NaN length yields straight up instead of a division by zero.
CScorePoint ScorehistoryNormal(float a, float d)
{
    const float length = std::sqrt(a * a + d * d);
    if (!(length > 0))
        return CScorePoint{0, 1};
    return CScorePoint{-d / length, a / length};
}

// Moves p half a band along the unit normal n; sign 1 and -1 give the two edges, so together they
// lie one full band thickness apart.
CScorePoint ScorehistoryOffset(CScorePoint p, CScorePoint n, float sign)
{
    return CScorePoint{p.x + sign * SCORE_HISTORY_HALF_WIDTH * n.x,
                       p.y + sign * SCORE_HISTORY_HALF_WIDTH * n.y};
}

// Where the line through a along i meets the line through b along o, as a
// point on the first line between a and a + i.
CScorePoint ScorehistoryCut(CScorePoint a, CScorePoint i, CScorePoint b, CScorePoint o)
{
    // Solves a + t * i = b + s * o for t by cross products. With a (0, 0), i (2, 0), b (2, 1) and
    // o (2, 2), cross is 4 and t is (4 - 2) / 4 = 0.5, which gives the point (1, 0).
    const float cross = i.x * o.y - i.y * o.x;
    // Nearly parallel lines have no usable crossing, so t stays 1 and the cut falls on the end of
    // the first line.
    float t = 1;
    if (std::fabs(cross) > 1e-6f)
        t = ((b.x - a.x) * o.y - (b.y - a.y) * o.x) / cross;
    // Keeps a steep turn from throwing the cut far outside the segment, where it would show as a
    // spike.
    t = std::clamp(t, 0.0f, 1.0f);
    return CScorePoint{a.x + t * i.x, a.y + t * i.y};
}

} // namespace

// Each sample from start on accounts for three vertices, less two for the ends, capped by the
// width. For 100 samples, start 0 and width 512 this is min(1534, 298) = 298. Fewer than two
// samples left to draw, or a width under 1 or NaN, give 0.
unsigned ScoreHistoryRibbonVertexCount(float width, unsigned samples, unsigned start)
{
    if (samples <= start + 1 || !(width >= 1))
        return 0;
    // The cap is applied as a float, before the conversion to unsigned. 21000 columns make at most
    // 62998 vertices, which 16-bit indices can address.
    const unsigned columns = unsigned(std::min(std::floor(width), 21000.0f));
    return std::min(3 * columns - 2, 3 * (samples - start) - 2);
}

// The ribbon has two triangles fewer than vertices: 298 vertices make 296 triangles or 888
// indices. A single column gives one vertex and so no triangle.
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
    // Samples lie two units apart, so an odd scroll is rounded down to land on one: scroll 65
    // becomes 64 and start 32. ScorehistoryScroll rounds the same way, which keeps the ribbons in
    // step with the view.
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
    // Maps scores 0 to 255 onto y 12 to height, with larger scores held at the top. At height 256
    // a score of 51 lands at 12 + 244 * 0.2 = 60.8. The 12 has to equal SCOREHISTORY_BASE, from
    // which the level lines are measured.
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
    // Undoes the vertex formula: 298 vertices give 300 / 3 - 1 = 99 joints. Two opening vertices
    // plus three per joint, less the extra one that the last joint skips, make 298 again.
    const unsigned points = (vertexCount + 2) / 3 - 1;
    // Each pass draws the segment from q to p and prepares the start of the next. upperPrev and
    // lowerPrev hold the edge where the previous joint ended; m is the rise into p and d the rise
    // out of it.
    for (unsigned k = 0; k < points; ++k) {
        const bool last = k + 1 == points;
        const CScorePoint p{float(scroll) + step * float(k), y(start + 1 + k)};
        const CScorePoint q{p.x - step, y(start + k)};
        // After the newest sample the line is taken to run on level, so d is 0 and no sample past
        // the end is read.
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
        // A change of slope under one step counts as straight. At height 256 one score point is
        // about 0.96 units, so a change of two points (1.91) passes straight through and one of
        // three (2.87) is mitred. The extra vertex repeats the lower one, which makes the joint
        // triangle empty but keeps three vertices per joint.
        if (std::fabs(d - m) < step) {
            upper = pUp;
            lower = pDown;
            extra = pDown;
        } else if (d > m) {
            // The line turns upwards, so the upper side is the inner one. Both incoming edges are
            // cut at the upper outgoing edge, and the gap that opens below is closed by the
            // triangle to pDown.
            upper = ScorehistoryCut(qUp, in, pUp, out);
            lower = ScorehistoryCut(qDown, in, pUp, out);
            extra = pDown;
        } else {
            // The mirror case: the lower side is the inner one, both edges are cut at the lower
            // outgoing edge and the gap above is closed by the triangle to pUp.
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
        // These two triangles fill the segment between the previous joint's edge and this one's.
        triangle(upperPrev, u, l);
        triangle(upperPrev, l, lowerPrev);
        // The last joint has no segment after it, so it needs no filler triangle; the vertex and
        // index formulas count on this early exit.
        if (last)
            break;
        const uint16_t e = put(extra);
        triangle(l, u, e);
        // The next segment starts at the extra vertex on the outer side and at the mitred vertex
        // on the inner side.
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

// Hours appear only from 3600 seconds on: 3599 gives 59:59 and 3661 gives 1:01:01. The text is
// plain ASCII, so widening it character by character is enough.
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

// Updates the maximum to the overflow plus one label step and reports whether the position moved
// as well. False therefore does not mean that nothing changed; the caller has to compare the
// maximum itself.
bool ScoreChartFollow(ScoreChartScroll* scroll, uint32_t overflow)
{
    const uint32_t maximum = overflow + SCORE_HISTORY_LABEL_STEP;
    if (maximum == scroll->maximum)
        return false;
    // Judged against the old maximum, before it is replaced; the new one would make a view at the
    // end look as if it had fallen behind. One label step of slack still counts as the end.
    const bool atEnd = scroll->position + SCORE_HISTORY_LABEL_STEP >= scroll->maximum;
    scroll->maximum = maximum;
    // With maximum 32 and position 0, an overflow of 2 gives maximum 34, which passes 0 + 32, so
    // the position becomes 2 + 64 = 66. A view further back, or a maximum still within one step of
    // the position, stays where it is.
    if (atEnd && maximum > scroll->position + SCORE_HISTORY_LABEL_STEP) {
        scroll->position = overflow + 2 * SCORE_HISTORY_LABEL_STEP;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The chart control

namespace {

const float SCOREHISTORY_WIDTH = 512, SCOREHISTORY_HEIGHT = 256;
const float SCOREHISTORY_BASE = 12;
// The chart font: digits and the colon, 7 units high.
const uint32_t SCOREHISTORY_FONT_FILE = 0x1B49A;
const GrDims SCOREHISTORY_FONT_CELL = {7, 7};
// Character codes 48 to 57 are the digits and 58 is the colon, so this range covers whatever
// ScoreHistoryLabel can write.
const char16_t SCOREHISTORY_FONT_FIRST = 40, SCOREHISTORY_FONT_TERM = 63;
const float SCOREHISTORY_LABEL_HEIGHT = 7;
const float SCOREHISTORY_LABEL_INSET = 2;
const uint32_t SCOREHISTORY_BACKGROUND_COLOR = 0xC0000000;
const uint32_t SCOREHISTORY_LEVEL_COLOR = 0xFF808080;
const uint32_t SCOREHISTORY_AXIS_COLOR = 0xFFFFFFFF;
// Replaces the top byte of a team's colour, so ribbons are about three quarters opaque (192 of
// 255) and crossing ones show through each other.
const uint32_t SCOREHISTORY_SERIES_ALPHA = 0xC0000000;
const unsigned SCOREHISTORY_OP = GR_TEXOP_BLEND_ALPHA;
// With the bits 0x200 and 0x400, which the graphics layer leaves unnamed.
const uint32_t SCOREHISTORY_LAYER_FLAGS = 0x600 | UI_CTL_IMAGE_FLAGS_TINTED;
const uint32_t SCOREHISTORY_DASH_FLAGS = GR_TEXFLAG_NEW_PASS | SCOREHISTORY_LAYER_FLAGS;
const unsigned SCOREHISTORY_SORT_BACKGROUND = 4, SCOREHISTORY_SORT_GRID = 5,
               SCOREHISTORY_SORT_SERIES = 6;
const uint32_t SCOREHISTORY_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
// The axis strip and its texture: a tick in the first column, a line along
// row 4.
const float SCOREHISTORY_AXIS_Y0 = 7, SCOREHISTORY_AXIS_Y1 = 15;

class CScoreHistory : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnRender(void* msg) override;
    void OnSize(void* msg) override;
    void OnFrameRender(void* msg) override;

    float m_width = SCOREHISTORY_WIDTH, m_height = SCOREHISTORY_HEIGHT;
    // Set when the ribbons no longer match the samples, kind, scroll or size; cleared once
    // OnFrameRender has refilled them.
    bool m_dirty = true;
    // True until the first usable size arrives. The overflow depends on the width, so the first
    // notice to the parent waits for it.
    bool m_needData = true;
    HGrFont m_font = nullptr;
    HGrModel m_background = nullptr;
    HGrModel m_grid = nullptr;
    // Borrowed handles of the labels to draw; m_labelCache owns the models, so these must not be
    // released as well.
    std::vector<HGrModel> m_labels;
    std::vector<uint32_t> m_labelSeconds;
    std::unordered_map<uint32_t, HGrModel> m_labelCache;
    std::vector<HGrModel> m_renderList;
    std::vector<uint32_t> m_samples;
    uint32_t m_kind = 0;
    uint32_t m_scroll = 0;
    // The dynasets, models, ids, enable flags and vertex counts are parallel: one index means the
    // same series in each of them.
    std::vector<HGrDynaset> m_dynasets;
    std::vector<HGrModel> m_seriesModel;
    std::vector<uint32_t> m_seriesIds;
    std::vector<uint8_t> m_teamEnable;
    std::vector<unsigned> m_vertexCounts;
    // Scratch buffers, together with m_indices and m_samples, refilled for each series so that a
    // rebuild can reuse their memory.
    std::vector<ScoreHistoryVertex> m_vertices;
    std::vector<uint16_t> m_indices;
};

std::unordered_map<uint32_t, CScoreHistory*>& ScorehistoryInstances()
{
    static std::unordered_map<uint32_t, CScoreHistory*> s_instances;
    return s_instances;
}

// A texture of ARGB texels, rows from the top.
HGrTexture ScorehistoryTexture(GrDims dims, const uint32_t* texels)
{
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    // Copies all rows in one block, which relies on the image rows lying next to each other
    // without padding.
    std::memcpy(bits[0], texels, size_t(dims.x) * dims.y * sizeof(uint32_t));
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
    GrImageFree(bits);
    return texture;
}

// Takes over the texture: its handle is closed here once the material is made, so callers pass a
// fresh texture and do not close it themselves.
HGrMaterial ScorehistoryMaterial(HGrTexture texture, uint32_t layerFlags, unsigned sort)
{
    const unsigned op = SCOREHISTORY_OP;
    const int texSet = 0, transform = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, &texSet, &transform,
                                            GR_MATERIAL_FLAGS_SCREEN, sort);
    HandleClose(texture);
    return material;
}

// The model's transform: a translation.
void ScorehistoryPlace(HGrModel model, GrVec3 offset)
{
    // The world matrix stack serves only to hand the translation to the model. Starting from
    // identity makes the offset absolute, so placing a model again replaces its old position
    // instead of adding to it.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Rebuilds the backdrop at the size of the view and places it at the exact scroll position, so it
// stays behind the visible part.
void ScorehistoryBackground(CScoreHistory* chart)
{
    UiCtlRelease(&chart->m_background);
    HGrMaterial material =
        ScorehistoryMaterial(GrBuildColorTextureEx(SCOREHISTORY_BACKGROUND_COLOR, 0),
                             SCOREHISTORY_LAYER_FLAGS, SCOREHISTORY_SORT_BACKGROUND);
    chart->m_background =
        GrBuildQuadModel(GrRect{0, 0, chart->m_width, chart->m_height}, 0, 0, material);
    HandleClose(material);
    if (chart->m_background) {
        GrModelSetSort(chart->m_background, SCOREHISTORY_SORT_BACKGROUND);
        ScorehistoryPlace(chart->m_background, GrVec3{float(chart->m_scroll), 0, 0});
    }
}

// A quad from (x0, y0) to (x1, y1) with its texture coordinates; u0/v0 at the
// lower left.
HGrGeoset ScorehistoryQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                           float v1)
{
    // The corners run upper left, upper right, lower left, lower right; the two triangles share
    // the edge between corners 1 and 2.
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const ScoreHistoryVertex vertices[4] = {
        {x0, y1, 0, u0, v1}, {x1, y1, 0, u1, v1}, {x0, y0, 0, u0, v0}, {x1, y0, 0, u1, v0}};
    return GrGeosetCreate(4, SCOREHISTORY_FVF, vertices, 6, indices, 0);
}

void ScorehistoryGrid(CScoreHistory* chart)
{
    UiCtlRelease(&chart->m_grid);
    const float W = chart->m_width, H = chart->m_height;
    // The grid is placed at the scroll rounded down to a label step, so it needs one step of spare
    // width. At scroll 70 and width 512 it starts at 64 and reaches 608, past the view's right
    // edge at 582.
    const float right = W + SCORE_HISTORY_LABEL_STEP;
    // Level lines: dashes of four grey texels and four clear ones.
    uint32_t dash[4 * 8];
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned col = 0; col < 8; ++col)
            dash[row * 8 + col] = col < 4 ? SCOREHISTORY_LEVEL_COLOR : 0;
    // The axis: a tick down the first column (rows 0-6) and a line on row 4.
    uint32_t axis[8 * 32] = {};
    for (unsigned row = 0; row < 8; ++row)
        for (unsigned col = 0; col < 32; ++col)
            if ((col == 0 && row < 7) || row == 4)
                axis[row * 32 + col] = SCOREHISTORY_AXIS_COLOR;

    std::vector<ScoreHistoryVertex> levels;
    std::vector<uint16_t> levelIndices;
    // Levels at a quarter, half and three quarters of the score range: y 73, 134 and 195 at height
    // 256.
    for (unsigned k = 1; k <= 3; ++k) {
        // A line one unit thick centred on its level.
        const float y = SCOREHISTORY_BASE + (H - SCOREHISTORY_BASE) * float(k) / 4;
        const uint16_t first = uint16_t(levels.size());
        // Eight texels span eight units, so a dash is four units long. Label steps are a multiple
        // of eight, so the pattern does not shift when the grid jumps by one. The v values 0.125
        // and 0.875 are the centres of the first and last of the four rows.
        levels.push_back({0, y + 0.5f, 0, 0, 0.125f});
        levels.push_back({right, y + 0.5f, 0, right / 8, 0.125f});
        levels.push_back({0, y - 0.5f, 0, 0, 0.875f});
        levels.push_back({right, y - 0.5f, 0, right / 8, 0.875f});
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            levelIndices.push_back(uint16_t(first + i));
    }
    // Geosets and materials pair up by index: level lines first, then the axis strip, whose
    // texture repeats once per label step and so draws one tick at each label.
    HGrGeoset geosets[2] = {GrGeosetCreate(unsigned(levels.size()), SCOREHISTORY_FVF, levels.data(),
                                           unsigned(levelIndices.size()), levelIndices.data(), 0),
                            ScorehistoryQuad(0, SCOREHISTORY_AXIS_Y0, right, SCOREHISTORY_AXIS_Y1,
                                             0, 0.9375f, right / SCORE_HISTORY_LABEL_STEP,
                                             0.0625f)};
    HGrMaterial materials[2] = {
        ScorehistoryMaterial(ScorehistoryTexture(GrDims{8, 4}, dash), SCOREHISTORY_DASH_FLAGS,
                             SCOREHISTORY_SORT_GRID),
        ScorehistoryMaterial(ScorehistoryTexture(GrDims{32, 8}, axis), SCOREHISTORY_LAYER_FLAGS,
                             SCOREHISTORY_SORT_GRID)};
    chart->m_grid = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    for (unsigned i = 0; i < 2; ++i) {
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
    if (chart->m_grid) {
        GrModelSetSort(chart->m_grid, SCOREHISTORY_SORT_GRID);
        ScorehistoryPlace(chart->m_grid, GrVec3{float(chart->m_scroll / SCORE_HISTORY_LABEL_STEP *
                                                      SCORE_HISTORY_LABEL_STEP),
                                                0, 0});
    }
}

// Returns the label for a time, building it on first use. The cache keeps ownership, so callers
// only place and draw the model.
HGrModel ScorehistoryLabelModel(CScoreHistory* chart, uint32_t seconds)
{
    const auto found = chart->m_labelCache.find(seconds);
    if (found != chart->m_labelCache.end())
        return found->second;
    HGrModel model = nullptr;
    if (chart->m_font) {
        const std::u16string text = ScoreHistoryLabel(seconds);
        model = GrFontBuildModel(chart->m_font, text.c_str(), unsigned(text.size()),
                                 SCOREHISTORY_LABEL_HEIGHT, GrVec3{SCOREHISTORY_LABEL_INSET, 0, 0},
                                 GrRect{0, 0, chart->m_width, chart->m_height}, UI_COLOR_LABEL, 0);
    }
    // A null model is cached too, so a label that could not be built is not tried again until a
    // resize empties the cache.
    chart->m_labelCache[seconds] = model;
    return model;
}

void ScorehistoryLabels(CScoreHistory* chart)
{
    chart->m_labels.clear();
    chart->m_labelSeconds.clear();
    const uint32_t step = SCORE_HISTORY_LABEL_STEP;
    // Starts at the last label step at or before the view's left edge. A step stands for 30
    // seconds, so scroll 70 gives first 64 and a label of 60 seconds.
    const uint32_t first = chart->m_scroll / step * step;
    // The extra step covers the part lost by rounding first down: width 512 gives 17 labels, at
    // first to first + 512.
    const uint32_t end = first + uint32_t(std::floor(chart->m_width)) + step;
    uint32_t seconds = first * 30 / step;
    for (uint32_t off = first; off < end; off += step, seconds += 30) {
        chart->m_labelSeconds.push_back(seconds);
        HGrModel model = ScorehistoryLabelModel(chart, seconds);
        if (!model)
            continue;
        ScorehistoryPlace(model, GrVec3{float(off), 0, 0});
        chart->m_labels.push_back(model);
    }
}

void ScorehistoryReleaseSeries(CScoreHistory* chart)
{
    for (HGrModel& model : chart->m_seriesModel)
        UiCtlRelease(&model);
    for (HGrDynaset& dynaset : chart->m_dynasets)
        UiCtlRelease(&dynaset);
    chart->m_seriesModel.clear();
    chart->m_dynasets.clear();
    chart->m_vertexCounts.clear();
}

// Fetches the series again and builds its ribbon for the current kind, scroll and size. The vertex
// count is stored even when there is no dynaset, so ScoreHistoryGetState still reports it.
void ScorehistoryBuildRibbon(CScoreHistory* chart, unsigned i)
{
    chart->m_samples.clear();
    CharCliScoreGetSeries(chart->m_seriesIds[i], chart->m_kind, &chart->m_samples);
    ScoreHistoryBuildRibbon(chart->m_samples, chart->m_width, chart->m_height, chart->m_scroll,
                            &chart->m_vertices, &chart->m_indices);
    chart->m_vertexCounts[i] = unsigned(chart->m_vertices.size());
    const HGrDynaset dynaset = chart->m_dynasets[i];
    if (!dynaset)
        return;
    // An empty ribbon also goes through lock and unlock with a count of zero; just the copies are
    // skipped, as an empty vector may have no data pointer.
    void* vertices = GrDynasetLockVertices(dynaset, unsigned(chart->m_vertices.size()));
    if (!chart->m_vertices.empty())
        std::memcpy(vertices, chart->m_vertices.data(),
                    chart->m_vertices.size() * sizeof(ScoreHistoryVertex));
    uint16_t* indices = GrDynasetLockIndices(dynaset, unsigned(chart->m_indices.size()));
    if (!chart->m_indices.empty())
        std::memcpy(indices, chart->m_indices.data(), chart->m_indices.size() * sizeof(uint16_t));
    GrDynasetUnlockIndices(dynaset);
    const float x = float(chart->m_scroll);
    GrDynasetUnlockVertices(dynaset, GrVec3{x, 0, 0},
                            GrVec3{x + chart->m_width, chart->m_height, 0});
}

// Drops the old series and creates a set for each listed id, then fills the ribbons at once
// without waiting for m_dirty. The enable flags start again at 1, so teams switched off before are
// shown after a reload.
void ScorehistoryLoadSeries(CScoreHistory* chart)
{
    ScorehistoryReleaseSeries(chart);
    chart->m_seriesIds.clear();
    chart->m_teamEnable.clear();
    unsigned cursor = 0;
    // An id of zero ends the listing, so the ids stored here are never zero.
    while (const uint32_t series = CharCliScoreEnumColumns(&cursor)) {
        chart->m_seriesIds.push_back(series);
        chart->m_teamEnable.push_back(1);
    }
    for (const uint32_t series : chart->m_seriesIds) {
        uint32_t color = 0;
        ConstColorTeamGet(&color, series);
        HGrMaterial material = ScorehistoryMaterial(
            GrBuildColorTextureEx((color & 0xFFFFFF) | SCOREHISTORY_SERIES_ALPHA, 0),
            SCOREHISTORY_LAYER_FLAGS, SCOREHISTORY_SORT_SERIES);
        const HGrDynaset dynaset = GrDynasetCreate(SCOREHISTORY_FVF, 0);
        HGrGeoset geoset = IGrGeometryHandle(dynaset);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(material);
        if (model) {
            GrModelSetSort(model, SCOREHISTORY_SORT_SERIES);
            ScorehistoryPlace(model, GrVec3{0, 0, 0});
        }
        // Stored even when null, to keep the indices aligned; the code that uses these handles
        // checks for null.
        chart->m_dynasets.push_back(dynaset);
        chart->m_seriesModel.push_back(model);
        chart->m_vertexCounts.push_back(0);
    }
    ASSERT_MSG(chart->m_seriesModel.size() == chart->m_dynasets.size(),
               "m_seriesModel.Count() == m_seriesDynaset.Count()");
    for (unsigned i = 0; i < chart->m_seriesIds.size(); ++i)
        ScorehistoryBuildRibbon(chart, i);
}

// The chart's overflow width past its view for n samples a series.
uint32_t ScorehistoryOverflow(const CScoreHistory* chart, size_t samples)
{
    // Two units per sample, less the view: 300 samples at width 512 overflow by 600 - 512 = 88.
    // The signed type lets 100 samples give -312, which becomes 0.
    const int64_t overflow = int64_t(2 * samples) - int64_t(std::floor(chart->m_width));
    return uint32_t(std::max<int64_t>(0, overflow));
}

// Moves the view without touching the ribbons, which are left to the next OnFrameRender. Labels,
// backdrop and grid are placed again at once to match the new scroll.
void ScorehistoryScroll(CScoreHistory* chart, uint32_t scroll)
{
    ASSERT_MSG(int32_t(scroll) >= 0, "(int)scroll >= 0");
    chart->m_dirty = true;
    chart->m_scroll = scroll & ~1u;
    ScorehistoryLabels(chart);
    if (chart->m_background)
        ScorehistoryPlace(chart->m_background, GrVec3{float(chart->m_scroll), 0, 0});
    if (chart->m_grid)
        ScorehistoryPlace(chart->m_grid, GrVec3{float(chart->m_scroll / SCORE_HISTORY_LABEL_STEP *
                                                      SCORE_HISTORY_LABEL_STEP),
                                                0, 0});
}

void ScorehistoryResize(CScoreHistory* chart, float width, float height)
{
    if (width != chart->m_width || height != chart->m_height) {
        chart->m_width = width;
        chart->m_height = height;
        // Grid and backdrop are built from m_width and m_height, so both fields must be updated
        // before this call.
        ScorehistoryGrid(chart);
        ScorehistoryBackground(chart);
        // Labels are laid out for a size: those cached are made again.
        for (auto& entry : chart->m_labelCache)
            UiCtlRelease(&entry.second);
        chart->m_labelCache.clear();
        // m_labels still holds handles from the emptied cache; scrolling to the same position
        // refills it with new models and marks the ribbons for a rebuild.
        ScorehistoryScroll(chart, chart->m_scroll);
    }
    if (chart->m_needData) {
        // Cleared before the parent is told, so a further size change does not repeat the first
        // notice. Later notices come from the slice message.
        chart->m_needData = false;
        chart->m_samples.clear();
        // The first series stands for all of them here: its sample count alone sets the overflow.
        // Without any series the count is 0.
        if (!chart->m_seriesIds.empty())
            CharCliScoreGetSeries(chart->m_seriesIds[0], chart->m_kind, &chart->m_samples);
        chart->m_dirty = true;
        FrameNotifyParent(chart->m_frameId, SCORE_HISTORY_NOTIFY_OVERFLOW,
                          ScorehistoryOverflow(chart, chart->m_samples.size()), 0);
    }
}

// Sets up a projection whose left edge is the scroll position, so one model unit is one chart
// unit. View and projection are both pushed first and popped last, which leaves the caller's
// matrices as they were.
void ScorehistoryRender(CScoreHistory* chart)
{
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const float x = float(chart->m_scroll);
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{x, 0, x + chart->m_width, chart->m_height},
                        1);
    std::vector<HGrModel>& list = chart->m_renderList;
    list.clear();
    if (chart->m_background)
        list.push_back(chart->m_background);
    if (chart->m_grid)
        list.push_back(chart->m_grid);
    list.insert(list.end(), chart->m_labels.begin(), chart->m_labels.end());
    // A disabled team is merely left out of the list; its ribbon is still rebuilt, so enabling it
    // again needs no reload.
    for (size_t i = 0; i < chart->m_seriesModel.size(); ++i)
        if (chart->m_teamEnable[i] && chart->m_seriesModel[i])
            list.push_back(chart->m_seriesModel[i]);
    if (!list.empty()) {
        // Must run while the chart's own view and projection are still on the stacks.
        GrModelsCaptureTransforms(unsigned(list.size()), list.data());
        GrDeviceRenderModels(nullptr, unsigned(list.size()), list.data(), 0);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void ScorehistoryCreate(CScoreHistory* chart)
{
    // The font comes before the labels: without it ScorehistoryLabelModel would cache null models
    // for the times shown first.
    chart->m_font = GrFontCreate(false, SCOREHISTORY_FONT_CELL);
    if (chart->m_font) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(SCOREHISTORY_FONT_FILE, name);
        GrFontAddRange(chart->m_font, SCOREHISTORY_FONT_FIRST, SCOREHISTORY_FONT_TERM, name);
    }
    ScorehistoryBackground(chart);
    ScorehistoryGrid(chart);
    ScorehistoryLabels(chart);
    ScorehistoryLoadSeries(chart);
    FrameRegisterMessage(chart->m_frameId, FRAME_MSG_RENDER);
    FrameRegisterMessage(chart->m_frameId, FRAME_MSG_CACHE_LAYER);
    FrameRegisterMessage(chart->m_frameId, CHAR_UI_MSG_SCORE_HISTORY);
    FrameRegisterMessage(chart->m_frameId, CHAR_UI_MSG_SCORE_SLICE);
}

// Releases the label models through the cache, their one owner, and the font after the models made
// from it.
void ScorehistoryDestroy(CScoreHistory* chart)
{
    ScorehistoryReleaseSeries(chart);
    UiCtlRelease(&chart->m_background);
    UiCtlRelease(&chart->m_grid);
    for (auto& entry : chart->m_labelCache)
        UiCtlRelease(&entry.second);
    UiCtlRelease(&chart->m_font);
}

} // namespace

// Copies the chart's state for a frame id. An unknown id returns false and leaves the output as it
// was.
bool ScoreHistoryGetState(uint32_t frameId, ScoreHistoryState* state)
{
    const auto found = ScorehistoryInstances().find(frameId);
    if (found == ScorehistoryInstances().end())
        return false;
    const CScoreHistory* chart = found->second;
    state->series = chart->m_seriesIds;
    state->vertices = chart->m_vertexCounts;
    state->labels = chart->m_labelSeconds;
    state->scroll = chart->m_scroll;
    state->kind = chart->m_kind;
    state->width = chart->m_width;
    state->height = chart->m_height;
    return true;
}

void CScoreHistory::OnCreate(void* msg)
{
    const uintptr_t kind = uintptr_t(FrameCreateParam<void>(msg));
    // Checked at full pointer width before narrowing, so a large value cannot wrap into a valid
    // kind; anything out of range falls back to kind 0.
    m_kind = kind < SCORE_KINDS ? uint32_t(kind) : 0;
    ScorehistoryInstances()[m_frameId] = this;
    ScorehistoryCreate(this);
}

void CScoreHistory::OnDestroy()
{
    // Taken out of the map before the resources go, so a lookup cannot find a chart that is being
    // torn down.
    ScorehistoryInstances().erase(m_frameId);
    ScorehistoryDestroy(this);
}

void CScoreHistory::OnRender(void*)
{
    ScorehistoryRender(this);
    KeepFromBase();
}

void CScoreHistory::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // A height of 12 or less would leave no room above the base line, and a width under 1 gives no
    // ribbon; such sizes are ignored and the last usable one stays.
    if (size.x >= 1 && size.y > SCOREHISTORY_BASE)
        ScorehistoryResize(this, size.x, size.y);
}

void CScoreHistory::OnFrameRender(void*)
{
    // Several changes between two frames cost a single rebuild this way.
    if (m_dirty) {
        for (unsigned i = 0; i < m_seriesIds.size(); ++i)
            ScorehistoryBuildRibbon(this, i);
        m_dirty = false;
    }
    KeepFromBase();
}

int32_t ScoreHistoryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            FrameGetBaseAddStyles(msg, FRAME_STYLE_OWN_PROJECTION);
            return 0;
        case SCORE_HISTORY_MSG_ENABLE: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (!rec)
                return 0;
            auto* chart = UiCtlInstanceOf<CScoreHistory>(hdr);
            // The payload is a position in the series list, not a team id, followed by the on/off
            // value. It must be below the number of loaded series, as it indexes the array
            // directly.
            ASSERT_MSG(rec[0] < chart->m_teamEnable.size(), "msg.series < m_teamEnable.Count()");
            chart->m_teamEnable[rec[0]] = rec[1] ? 1 : 0;
            return 0;
        }
        case SCORE_HISTORY_MSG_KIND: {
            const uintptr_t kind = uintptr_t(msg);
            ASSERT_MSG(kind < SCORE_KINDS, "s_lastScoreType < CHAR_SCORES_TEAM");
            auto* chart = UiCtlInstanceOf<CScoreHistory>(hdr);
            // Just the kind changes: the series, their models and enable flags stay, and m_dirty
            // makes the next rebuild fetch the samples of the new kind.
            chart->m_kind = uint32_t(kind);
            chart->m_dirty = true;
            ScorehistoryLabels(chart);
            return 0;
        }
        case SCORE_HISTORY_MSG_SCROLL:
            ScorehistoryScroll(UiCtlInstanceOf<CScoreHistory>(hdr), uint32_t(uintptr_t(msg)));
            return 0;
        case CHAR_UI_MSG_SCORE_HISTORY:
            ScorehistoryLoadSeries(UiCtlInstanceOf<CScoreHistory>(hdr));
            return 0;
        case CHAR_UI_MSG_SCORE_SLICE: {
            auto* chart = UiCtlInstanceOf<CScoreHistory>(hdr);
            // The payload is the sample count, from which the new overflow is worked out for the
            // parent. A null payload counts as 0 and so reports no overflow; the samples
            // themselves are fetched later, by the rebuild.
            const uint32_t samples = msg ? *static_cast<const uint32_t*>(msg) : 0;
            chart->m_dirty = true;
            FrameNotifyParent(hdr->frameId, SCORE_HISTORY_NOTIFY_OVERFLOW,
                              ScorehistoryOverflow(chart, samples), 0);
            return 0;
        }
        default:
            return UiCtlBoundProc<CScoreHistory>(hdr, msg, out);
    }
}
