// The hardware cursor from the cursor texture, the input-method commands on
// the device window, and Shift+Tab in the performance overlay.
#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

const char16_t* const s_dx9CursorSeries[1] = {u"ms"};
const uint32_t s_dx9CursorColors[1] = {0xFFFFFFFF};

void Dx9CursorGraphInfo(uint32_t id, DdiPerfGraphInfo* info)
{
    if (id != 3 && id != 5 && id != 7)
        return;
    info->title = u"Graph";
    info->seriesCount = 1;
    info->seriesNames = s_dx9CursorSeries;
    info->seriesColors = s_dx9CursorColors;
    info->range[0] = 0;
    info->range[1] = 10;
}

class Dx9CursorIme : public Fixture
{
  protected:
    void SetUp() override
    {
        Fixture::SetUp();
        m_callbacks = *Callbacks();
        m_callbacks.perfGraphGetInfo = Dx9CursorGraphInfo;
        DdiCmdCreateDevice create = CreateCmd();
        create.callbacks = &m_callbacks;
        ASSERT_EQ(Run1(1, create), DDI_RESULT_OK);
        ASSERT_EQ(Run1(1, ValidateCmd(0x7FFFF)), DDI_RESULT_OK);
        m_context = DxContextGet(1);
        D3d9Record::ClearCalls();
    }
    void TearDown() override
    {
        D3d9Record::SetShiftHeld(false);
        DestroyDevice();
        Fixture::TearDown();
    }
    unsigned SetCursor(uint32_t textureId, int32_t x, int32_t y)
    {
        DdiCmdSetCursor cmd = {{sizeof(cmd), DDI_CMD_SET_CURSOR}, textureId, x, y};
        return Run1(1, cmd);
    }
    DdiCallbacks m_callbacks;
    DxContext* m_context = nullptr;
};

TEST_F(Dx9CursorIme, TheCursorComesFromItsTextureAndHidesWithout)
{
    // The test layer fills the texture's first row with the id's byte: an
    // alpha of 0x90 shows those 32 pixels, opaque.
    EXPECT_EQ(SetCursor(0x90, 3, 4), DDI_RESULT_OK);
    EXPECT_EQ(D3d9Record::CountCalls("CreateColorCursor(3, 4, 32 opaque, 0xff909090)"), 1u);
    EXPECT_EQ(D3d9Record::CountCalls("SetCursor()"), 1u);
    EXPECT_EQ(m_context->cursorTexture, 0x90u);
    // Alpha below 128 everywhere: a fully transparent cursor.
    D3d9Record::ClearCalls();
    EXPECT_EQ(SetCursor(0x10, 0, 0), DDI_RESULT_OK);
    EXPECT_EQ(D3d9Record::CountCalls("CreateColorCursor(0, 0, 0 opaque, 0x00000000)"), 1u);
    // No texture: the pointer is hidden over the window, without an image.
    D3d9Record::ClearCalls();
    EXPECT_EQ(SetCursor(DDI_INVALID_ID, 0, 0), DDI_RESULT_OK);
    EXPECT_EQ(D3d9Record::CountCalls("CreateColorCursor"), 0u);
    EXPECT_EQ(D3d9Record::CountCalls("SetCursor()"), 1u);
    EXPECT_NE(m_context->cursor, nullptr);

    // A device that is not a hardware one has no cursor of its own.
    m_context->adapter.devCaps &= ~DX_CAPS_HAL;
    EXPECT_EQ(SetCursor(0x90, 0, 0), DDI_RESULT_UNSUPPORTED);
    m_context->adapter.devCaps |= DX_CAPS_HAL;
}

TEST_F(Dx9CursorIme, InputMethodCommandsReachTheDeviceWindow)
{
    const DdiCmdIme commands[] = {
        {{sizeof(DdiCmdIme), DDI_CMD_IME}, D3D9_IME_ENABLE, 0, 0},
        {{sizeof(DdiCmdIme), DDI_CMD_IME}, D3D9_IME_SELECT_CANDIDATE, 1, 5},
        {{sizeof(DdiCmdIme), DDI_CMD_IME}, D3D9_IME_COMPLETE_COMPOSITION, 0, 0},
    };
    for (const DdiCmdIme& cmd : commands)
        EXPECT_EQ(Run1(1, cmd), DDI_RESULT_OK);
    EXPECT_EQ(D3d9Record::CallsStartingWith("ImeCommand"),
              (std::vector<std::string>{"ImeCommand(1, 0, 0)", "ImeCommand(3, 1, 5)",
                                        "ImeCommand(6, 0, 0)"}));
}

TEST_F(Dx9CursorIme, ShiftTabStepsBackThroughTheGraphs)
{
    DdiCmdSetDebug on = {{sizeof(on), DDI_CMD_SET_DEBUG}, 1};
    ASSERT_EQ(Run1(1, on), DDI_RESULT_OK);
    DxPerfHud* hud = m_context->perfHud;
    ASSERT_NE(hud, nullptr);
    const float values[1] = {1};
    for (uint32_t id : {3u, 5u, 7u}) {
        DdiCmdDrawPerfGraph cmd = {{sizeof(cmd), DDI_CMD_DRAW_PERF_GRAPH}, id, values};
        Run1(1, cmd);
    }
    IDxPerfHudSelect(hud, false);
    ASSERT_EQ(IDxPerfHudGetCurrent(hud), 3u);
    D3d9Record::Send(m_context->devWindow, D3D9_WM_CHAR, '\t', 0);
    EXPECT_EQ(IDxPerfHudGetCurrent(hud), 5u);
    D3d9Record::Send(m_context->devWindow, D3D9_WM_CHAR, '\t', 0);
    EXPECT_EQ(IDxPerfHudGetCurrent(hud), 7u);
    D3d9Record::SetShiftHeld(true);
    D3d9Record::Send(m_context->devWindow, D3D9_WM_CHAR, '\t', 0);
    EXPECT_EQ(IDxPerfHudGetCurrent(hud), 5u);
    D3d9Record::Send(m_context->devWindow, D3D9_WM_CHAR, '\t', 0);
    D3d9Record::Send(m_context->devWindow, D3D9_WM_CHAR, '\t', 0);
    EXPECT_EQ(IDxPerfHudGetCurrent(hud), 7u); // round from the first to the last
}

} // namespace
