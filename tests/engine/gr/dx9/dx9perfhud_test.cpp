// The performance overlay: graph geometry, samples, labels, selection,
// toggles and drawing at present.
#include <algorithm>
#include <cmath>

#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

// Drives the performance overlay through device commands and checks the recorded Direct3D calls,
// the graph's rectangle and the masks passed to the toggle callback. Enabling debug makes the
// overlay, the first sample of a known graph id renders its text from what GraphInfo supplies, and
// the first present lays the graph out, after which samples fill its columns. The callbacks are
// plain functions, so they share the value range and the log of masks with the tests through file
// statics, which SetUp resets.
typedef std::vector<std::string> Calls;

const char16_t* const s_series[2] = {u"cpu", u"gpu"};
const uint32_t s_colors[2] = {0xFFFF0000, 0xFF00FF00};
const char16_t* const s_toggles[1] = {u"smooth"};
float s_range[2] = {0, 100};
std::vector<uint32_t> s_setToggles;

void GraphInfo(uint32_t id, DdiPerfGraphInfo* info)
{
    // For other ids info stays as it was passed in, and a sample for such an id, 9 in the first
    // test, must add no text.
    if (id != 3 && id != 5)
        return;
    info->title = u"Frame";
    info->seriesCount = 2;
    info->seriesNames = s_series;
    info->seriesColors = s_colors;
    info->range[0] = s_range[0];
    info->range[1] = s_range[1];
    info->toggleCount = 1;
    info->toggleNames = s_toggles;
    info->toggleState = 0;
}

void SetToggles(uint32_t, uint32_t bits)
{
    s_setToggles.push_back(bits);
}

class Dx9PerfHud : public Fixture
{
  protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // Copied so that two callbacks can be replaced without changing the shared table. As a
        // member the copy outlives the device, which TearDown destroys.
        m_callbacks = *Callbacks();
        m_callbacks.perfGraphGetInfo = GraphInfo;
        m_callbacks.perfGraphSetToggles = SetToggles;
        DdiCmdCreateDevice create = CreateCmd();
        create.callbacks = &m_callbacks;
        EXPECT_EQ(Run1(1, create), DDI_RESULT_OK);
        EXPECT_EQ(Run1(1, ValidateCmd(0x7FFFF)), DDI_RESULT_OK);
        m_context = DxContextGet(1);
        // Statics outlive a test: the fractional test leaves the range at 0 to 1, and old masks
        // would break the exact comparison of s_setToggles.
        s_setToggles.clear();
        s_range[0] = 0;
        s_range[1] = 100;
    }
    void TearDown() override
    {
        DestroyDevice();
        Fixture::TearDown();
    }
    unsigned Sample(uint32_t id, float a, float b)
    {
        const float values[2] = {a, b};
        DdiCmdDrawPerfGraph cmd = {{sizeof(cmd), DDI_CMD_DRAW_PERF_GRAPH}, id, values};
        return Run1(1, cmd);
    }
    unsigned Enable(uint32_t on)
    {
        DdiCmdSetDebug cmd = {{sizeof(cmd), DDI_CMD_SET_DEBUG}, on};
        return Run1(1, cmd);
    }
    DdiCallbacks m_callbacks;
    DxContext* m_context = nullptr;
};

TEST_F(Dx9PerfHud, GeometryLabelsAndSamples)
{
    EXPECT_EQ(Sample(3, 1, 1), DDI_RESULT_OK); // no overlay yet: nothing
    EXPECT_EQ(Enable(1), DDI_RESULT_OK);
    ASSERT_NE(m_context->perfHud, nullptr);
    D3d9Record::ClearCalls();
    EXPECT_EQ(Sample(3, 50, 50), DDI_RESULT_OK);
    EXPECT_EQ(Sample(9, 50, 50), DDI_RESULT_OK); // not a live graph
    Calls text = D3d9Record::CallsStartingWith("RenderTextLines");
    EXPECT_EQ(text, (Calls{"RenderTextLines(cpu|gpu, 128x32)", "RenderTextLines(smooth, 128x16)",
                           "RenderTextLines(Frame|Legend|Toggles, 128x64)"}));

    // The geometry is made at the first draw for the back buffer's size.
    uint32_t w = m_context->backBufferDesc.width, h = m_context->backBufferDesc.height;
    EXPECT_EQ(Run1(1, PresentCmd()), DDI_RESULT_OK);
    float rect[4];
    unsigned perSeries = 0;
    float firstY = 0;
    ASSERT_TRUE(IDxPerfHudGetRect(m_context->perfHud, 3, rect, &perSeries, &firstY));
    float height = std::floor(60.0f * float(h) / 100.0f);
    EXPECT_EQ(rect[0], 4.0f);
    EXPECT_EQ(rect[2], float(w) - 188);
    EXPECT_EQ(rect[1], float((h - uint32_t(height)) / 2));
    // The rectangle runs from 4 to w - 188, so it is w - 192 wide and a sample takes two pixels.
    EXPECT_EQ(perSeries, (w - 192) / 2);
    Calls labels = D3d9Record::CallsStartingWith("RenderTextLines");
    EXPECT_EQ(labels.back(), "RenderTextLines(10|20|30|40|50|60|70|80|90|100, 128x256)");
    EXPECT_EQ(D3d9Record::CountCalls("DrawPrimitiveUP(3"), 2u); // a strip a series

    // Values below the minimum sit at the bottom, above the maximum at the top.
    EXPECT_EQ(Sample(3, -5, 500), DDI_RESULT_OK);
    ASSERT_TRUE(IDxPerfHudGetRect(m_context->perfHud, 3, rect, &perSeries, &firstY));
    // This is the first series' first column, so the 50 sent before the present took no column.
    EXPECT_EQ(firstY, rect[3]);
    // The -5 filled the first column and these perSeries - 1 samples fill the rest; the one after
    // them replaces the -5 with 100, the top of the range.
    for (unsigned i = 1; i < perSeries; ++i)
        Sample(3, 100, 100);
    ASSERT_TRUE(IDxPerfHudGetRect(m_context->perfHud, 3, rect, &perSeries, &firstY));
    EXPECT_EQ(firstY, rect[3]); // the cursor came round
    Sample(3, 100, 100);
    ASSERT_TRUE(IDxPerfHudGetRect(m_context->perfHud, 3, rect, &perSeries, &firstY));
    EXPECT_EQ(firstY, rect[1]);
}

TEST_F(Dx9PerfHud, FractionalScalesGetTwoDecimals)
{
    s_range[1] = 1;
    EXPECT_EQ(Enable(1), DDI_RESULT_OK);
    Sample(3, 0.5f, 0.5f);
    EXPECT_EQ(Run1(1, PresentCmd()), DDI_RESULT_OK);
    EXPECT_EQ(D3d9Record::CallsStartingWith("RenderTextLines").back(),
              "RenderTextLines(0.10|0.20|0.30|0.40|0.50|0.60|0.70|0.80|0.90|1.00, 128x256)");
}

TEST_F(Dx9PerfHud, SelectionTogglesAndFreeing)
{
    EXPECT_EQ(Enable(1), DDI_RESULT_OK);
    Sample(3, 1, 1);
    DxPerfHud* hud = m_context->perfHud;
    for (bool back : {false, true}) {
        IDxPerfHudSelect(hud, back);
        IDxPerfHudToggle(hud, 'c');
    }
    // Keys count the digits first and then the letters, so 'c' is 10 + 2, bit 12. Selecting in
    // either direction keeps the only graph, so the second press clears the bit the first one set.
    EXPECT_EQ(s_setToggles, (std::vector<uint32_t>{1u << 12, 0}));
    IDxPerfHudToggle(hud, 'w');
    // By the same count 'w' is 10 + 22 = 32, which comes round to bit 0.
    EXPECT_EQ(s_setToggles.back(), 1u);
    // Tab through the window: the only graph stays selected.
    D3d9Record::Send(m_context->devWindow, D3D9_WM_CHAR, '\t', 0);
    D3d9Record::Send(m_context->devWindow, D3D9_WM_SYSCHAR, '1', 0);
    EXPECT_EQ(s_setToggles.back(), 3u);

    Sample(5, 1, 1);
    DdiCmdFreeId free = {{sizeof(DdiCmdFreeId), DDI_CMD_FREE_ID}, DDI_ID_PERF_GRAPH, 3};
    EXPECT_EQ(Run1(1, free), DDI_RESULT_OK);
    float rect[4];
    unsigned perSeries;
    float firstY;
    EXPECT_FALSE(IDxPerfHudGetRect(hud, 3, rect, &perSeries, &firstY));
    IDxPerfHudToggle(hud, '0');
    // Graph 5 starts from its own empty mask; flipping bit 0 of graph 3's mask of 3 would have
    // given 2.
    EXPECT_EQ(s_setToggles.back(), 1u); // graph 5 is shown now

    // Disabled: nothing is drawn, samples still arrive.
    EXPECT_EQ(Enable(0), DDI_RESULT_OK);
    D3d9Record::ClearCalls();
    EXPECT_EQ(Run1(1, PresentCmd()), DDI_RESULT_OK);
    EXPECT_EQ(D3d9Record::CountCalls("DrawPrimitiveUP"), 0u);
    // With the device marked lost even the debug command must report the loss. The mark is taken
    // off again before TearDown destroys the device.
    m_context->devLost = 1;
    DdiCmdSetDebug on = {{sizeof(on), DDI_CMD_SET_DEBUG}, 1};
    uint32_t advance = 0;
    EXPECT_EQ(IDx9DdiDispatch(1, m_context, &on.hdr, &advance), DDI_RESULT_DEVICE_LOST);
    m_context->devLost = 0;
}

} // namespace
