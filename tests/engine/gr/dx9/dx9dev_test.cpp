// Device creation, the mode update, reset and the lost-device protocol, the
// device window's procedure.
#include <cmath>

#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

// Packs four version parts into one number, 16 bits each with the first on top: Driver(6, 14, 11,
// 0) is 0x0006000E000B0000. Plain comparison then orders versions part by part. Nothing masks the
// parts, so each must stay below 65536 or it runs into the one above it.
constexpr uint64_t Driver(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return uint64_t(a) << 48 | uint64_t(b) << 32 | uint64_t(c) << 16 | d;
}

// Adds two helpers to the common fixture. Both work on slot 1, so a test using them must create
// its device there.
class Dx9Dev : public Fixture
{
  protected:
    // One record through the dispatcher, so that results 2 and 3 show.
    template <class T>
    unsigned Dispatch(const T& record, uint32_t* advance = nullptr)
    {
        // Starts at 0 and is handed out only on request; most callers check just the result.
        uint32_t step = 0;
        unsigned result = IDx9DdiDispatch(1, DxContextGet(1),
                                          reinterpret_cast<const DdiCmdHeader*>(&record), &step);
        if (advance)
            *advance = step;
        return result;
    }

    // Brings up a working device and loses it through a presentation that fails once. That failure
    // is then used up, so a later Reset succeeds unless the test makes it fail too. The helper's
    // Present also moves frameNumber from 1 to 2.
    DxContext* MakeLostDevice()
    {
        DxContext* context = MakeDevice();
        D3d9Record::Fail("Present", D3D9_ERR_DEVICE_LOST, 1);
        Run1(1, PresentCmd());
        EXPECT_TRUE(context->devLost);
        // Calls made while setting up are dropped, so the counts in a test start from the lost
        // state.
        D3d9Record::ClearCalls();
        return context;
    }
};

// Creation and validation are checked apart: the create command opens a window and fills the
// context but leaves the device null, and only the validation calls CreateDevice.
TEST_F(Dx9Dev, CreationMakesTheWindowAndTheFirstValidationTheDevice)
{
    // Gamma is 16.16 fixed point, so this is 1.0. It is set before creation because the ramp calls
    // are counted below.
    L().Set(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x10000);
    EXPECT_EQ(Run1(1, CreateCmd()), DDI_RESULT_OK);
    DxContext* context = DxContextGet(1);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(D3d9Record::LiveWindows(), 1u);
    EXPECT_EQ(context->device, nullptr);
    EXPECT_EQ(context->devMode, GR_MODE_WINDOWED);
    EXPECT_EQ(context->frameNumber, 1u);
    EXPECT_EQ(context->devRenderTarget, DDI_INVALID_ID);
    // 53 of the 256 constants are kept back and a matrix takes three: 203 / 3 gives 67 by integer
    // division, with two constants left over. Valid matrix indices are thus 0 to 66.
    EXPECT_EQ(context->boneMatrixCount, (256u - 53) / 3);
    EXPECT_EQ(IDxDeviceWindowCount(), 1);
    EXPECT_EQ(D3d9Record::CountCalls("CreateDevice("), 0u);

    EXPECT_EQ(Run1(1, ValidateCmd(0x7FFFF)), DDI_RESULT_OK);
    ASSERT_NE(context->device, nullptr);
    std::vector<std::string> creates = D3d9Record::CallsStartingWith("CreateDevice(");
    ASSERT_EQ(creates.size(), 1u);
    // Hardware vertex processing on a pure device, D24S8, windowed, the
    // client area of a window over the work area.
    EXPECT_EQ(creates[0], "CreateDevice(0, 1, window, 0x6, 1912x1012, fmt 3, depth 7, ms 0/0, "
                          "windowed 1, refresh 0, interval 0x0)");
    EXPECT_TRUE(context->stencilPresent);
    // The adapter's identity and memory size are written to the metrics of every mode, not only
    // the current one.
    for (unsigned mode = 0; mode < GR_MODES; ++mode) {
        EXPECT_EQ(L().Get(mode, GR_METRIC_DEVICE_ID), 0x0100u);
        EXPECT_EQ(L().Get(mode, GR_METRIC_VENDOR_ID), 0x1AF4u);
        EXPECT_EQ(L().Get(mode, GR_METRIC_VIDEO_MEMORY), 256u << 20);
    }
    // The reported caps must carry the stencil bit because a depth format with stencil was
    // obtained.
    EXPECT_EQ(L().Get(GR_MODE_WINDOWED, GR_METRIC_CAPS),
              context->adapter.devCaps | DX_CAPS_STENCIL);
    // The framed window covers the 1920x1040 work area; its frame takes 8 columns and 28 rows,
    // which leaves the 1912x1012 client area the device was created with.
    EXPECT_EQ(L().Get(GR_MODE_WINDOWED, GR_METRIC_WIDTH), 1912u);
    EXPECT_EQ(D3d9Record::CountCalls("SetRenderState(143, 1)"), 1u); // normalise normals
    EXPECT_EQ(D3d9Record::CountCalls("SetRenderState(26, 0)"), 1u);  // no dither at 32 bits
    // Gamma: once by the device's creation, once more by the update's flag.
    EXPECT_EQ(D3d9Record::CountCalls("SetGammaRamp("), 2u);
    EXPECT_TRUE(D3d9Record::WindowVisible(context->devWindow));
    EXPECT_EQ(D3d9Record::WindowStyle(context->devWindow), D3D9_WS_OVERLAPPEDWINDOW);
    EXPECT_FALSE(D3d9Record::ImeFocus());
    // No reset of an existing device happened: nothing told.
    EXPECT_EQ(L().resets, 0u);
    EXPECT_EQ(D3d9Record::CountInputs(DX9_MSG_DEVICE_RESET), 0u);

    // The last visible window's destruction ends the message loop.
    DestroyDevice();
    EXPECT_TRUE(D3d9Record::QuitPosted());
    EXPECT_TRUE(D3d9Record::NormalPriority());
    EXPECT_EQ(IDxDeviceWindowCount(), 0);
}

// The fallback has two levels. For one depth format the flags go from 0x6 to 0x2 to 0x1, and only
// when all three fail does the next depth format start again at 0x6. Three failures therefore end
// on the fourth call, "0x6 depth 6", which works but has no stencil.
TEST_F(Dx9Dev, CreationFallsBackThroughProcessingKindsAndDepthFormats)
{
    struct Case
    {
        const char* name;
        uint64_t driver;                   // an NVIDIA adapter's driver
        // With -1 the call goes on failing until the failures are cleared.
        int failures;                      // CreateDevice calls that fail first
        bool throws;                       // the failures throw instead
        std::vector<std::string> expected; // flags and depth of each call
        bool lost;
        bool stencil;
    } cases[] = {
        {"first try", Driver(6, 14, 11, 0), 0, false, {"0x6 depth 7"}, false, true},
        {"without pure device",
         Driver(6, 14, 11, 0),
         1,
         false,
         {"0x6 depth 7", "0x2 depth 7"},
         false,
         true},
        {"software",
         Driver(6, 14, 11, 0),
         2,
         true,
         {"0x6 depth 7", "0x2 depth 7", "0x1 depth 7"},
         false,
         true},
        {"16-bit depth",
         Driver(6, 14, 11, 0),
         3,
         false,
         {"0x6 depth 7", "0x2 depth 7", "0x1 depth 7", "0x6 depth 6"},
         false,
         false},
        {"nothing works",
         Driver(6, 14, 11, 0),
         -1,
         false,
         {"0x6 depth 7", "0x2 depth 7", "0x1 depth 7", "0x6 depth 6", "0x2 depth 6", "0x1 depth 6"},
         true,
         false},
        // An old driver: windowed devices use D16 only.
        {"windowed D16 only", Driver(5, 13, 1, 1000), 0, false, {"0x6 depth 6"}, false, false},
    };
    // Each case gets a SetUp and TearDown of its own inside the pair that the test framework
    // already runs around the body, so both functions must bear being repeated.
    for (const Case& c : cases) {
        SetUp();
        // The adapter list is replaced before the create command, so that the context is built for
        // the driver version of this case.
        D3d9Record::Adapters() = {D3d9Record::MakeAdapter(0x10DE, 0x0300, c.driver)};
        if (c.failures)
            D3d9Record::Fail("CreateDevice",
                             c.throws ? D3d9Record::RESULT_THROW : D3D9_ERR_NOT_AVAILABLE,
                             c.failures);
        Run1(1, CreateCmd());
        unsigned result = Run1(1, ValidateCmd(0x7FFFF));
        DxContext* context = DxContextGet(1);
        std::vector<std::string> seen;
        // Cuts each recorded call down to its flags and depth, such as "0x6 depth 7". The first
        // "0x" in the text is the flags argument, and the fixed lengths 3 and 7 fit one-digit
        // values only.
        for (const std::string& call : D3d9Record::CallsStartingWith("CreateDevice(")) {
            size_t flags = call.find("0x"), depth = call.find("depth ");
            seen.push_back(call.substr(flags, 3) + " " + call.substr(depth, 7));
        }
        EXPECT_EQ(seen, c.expected) << c.name;
        EXPECT_EQ(bool(context->devLost), c.lost) << c.name;
        // When every attempt fails the context stays, marked lost, and the failed mode is reported
        // even through Run1, which turns a plain "lost" into success.
        EXPECT_EQ(result, c.lost ? DDI_RESULT_MODE_FAILED : DDI_RESULT_OK) << c.name;
        EXPECT_EQ(bool(context->stencilPresent), c.stencil) << c.name;
        // The endless failure is lifted before the device is destroyed and the next case begins.
        D3d9Record::ClearFailures();
        DestroyDevice();
        TearDown();
    }
}

// The metrics of the full-screen mode are filled in before the device is made, since creation
// takes size, format, rate, interval and samples from them.
TEST_F(Dx9Dev, FullScreenPresentation)
{
    L().mode = GR_MODE_FULLSCREEN;
    L().Set(GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, 16);
    L().Set(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 75);
    L().Set(GR_MODE_FULLSCREEN, GR_METRIC_VERTICAL_SYNC, 1);
    L().Set(GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 3); // 4 samples
    DxContext* context = MakeDevice();
    EXPECT_EQ(D3d9Record::CallsStartingWith("CreateDevice(").at(0),
              "CreateDevice(0, 1, window, 0x6, 1920x1080, fmt 4, depth 7, ms 4/0, windowed 0, "
              "refresh 75, interval 0x1)");
    // The colour depth obtained is the one asked for, so the metric still reads 16.
    EXPECT_EQ(L().Get(GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS), 16u);
    EXPECT_EQ(D3d9Record::CountCalls("SetRenderState(26, 1)"), 1u); // dither at 16 bits
    EXPECT_TRUE(D3d9Record::WindowTopmost(context->devWindow));
    // Hidden until this first reconfiguration showed it.
    EXPECT_EQ(D3d9Record::WindowStyle(context->devWindow), D3D9_WS_POPUP | D3D9_WS_SYSMENU);
    // Full screen takes the input-method focus; the windowed device of the first test does not.
    EXPECT_TRUE(D3d9Record::ImeFocus());
    // The window procedure answers hit tests for the client area.
    EXPECT_EQ(D3d9Record::Send(context->devWindow, D3D9_WM_NCHITTEST, 0, 0), D3D9_HT_CLIENT);
    DestroyDevice();
}

// Both borderless fits drop the frame, so the back buffer has the full size of the area: 1 takes
// the work area, 2 the monitor, which is 40 rows higher.
TEST_F(Dx9Dev, WindowFitsTheWorkAreaOrTheMonitor)
{
    struct Case
    {
        uint32_t fit;
        const char* size;
    } cases[] = {{1, "1920x1040"}, {2, "1920x1080"}};
    for (const Case& c : cases) {
        SetUp();
        L().Set(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, c.fit);
        DxContext* context = MakeDevice();
        EXPECT_NE(D3d9Record::CallsStartingWith("CreateDevice(").at(0).find(c.size),
                  std::string::npos)
            << c.fit;
        EXPECT_EQ(D3d9Record::WindowStyle(context->devWindow), 0u); // no frame
        DestroyDevice();
        TearDown();
    }
}

// Walks one lost device through the commands in a fixed order. The steps build on each other:
// frameNumber, the stored gamma and the recorded calls carry over from one block to the next.
TEST_F(Dx9Dev, LostDeviceTable)
{
    DxContext* context = MakeLostDevice();
    // Without a count this failure lasts until ClearFailures, so every recovery attempt up to
    // there fails.
    D3d9Record::Fail("Reset", D3D9_ERR_DEVICE_LOST);

    // Clears and batches outside a scene try the reset and answer "lost".
    EXPECT_EQ(Dispatch(ClearCmd()), DDI_RESULT_DEVICE_LOST);
    // One attempt makes two Reset calls, one for each depth format, so the clear brings the count
    // to 2 and the batch to 4.
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 2u);
    EXPECT_EQ(Dispatch(BatchCmd(0)), DDI_RESULT_DEVICE_LOST);
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 4u);
    EXPECT_EQ(D3d9Record::CountCalls("BeginScene("), 0u);
    EXPECT_EQ(D3d9Record::CountCalls("Clear("), 0u);

    // A validation runs and tries the reset; gamma is not applied while lost.
    L().Set(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x18000);
    EXPECT_EQ(Dispatch(ValidateCmd(0x20)), DDI_RESULT_OK);
    // Flag 0x1 asks for a reconfiguration, whose failure is reported. The gamma flag 0x20 before
    // it answers OK although the ramp was held back.
    EXPECT_EQ(Dispatch(ValidateCmd(0x1)), DDI_RESULT_MODE_FAILED);
    EXPECT_EQ(D3d9Record::CountCalls("SetGammaRamp("), 0u);

    // Commands that need the device answer "lost" and change nothing.
    DdiCmdHeader header = {};
    struct
    {
        uint32_t type;
        uint32_t size;
    } needDevice[] = {{DDI_CMD_COPY_BACK_BUFFER, sizeof(DdiCmdCopyBackBuffer)},
                      {DDI_CMD_SET_DEBUG, sizeof(DdiCmdSetDebug)},
                      {DDI_CMD_READ_BACK, sizeof(DdiCmdReadBack)},
                      {DDI_CMD_SET_RENDER_TARGET, sizeof(DdiCmdSetRenderTarget)},
                      {DDI_CMD_VALIDATE_SHADER, sizeof(DdiCmdValidateShader)}};
    // From here on no call at all may be recorded until the empty check further down, which covers
    // the five rows and the commands after them.
    D3d9Record::ClearCalls();
    for (auto& row : needDevice) {
        // Only the header is filled in. The body stays zero, pointers included, so the answer has
        // to come before any of its fields is put to use.
        uint8_t record[64] = {};
        header = {row.size, row.type};
        std::memcpy(record, &header, sizeof(header));
        uint32_t step = 0;
        EXPECT_EQ(IDx9DdiDispatch(1, context, reinterpret_cast<DdiCmdHeader*>(record), &step),
                  DDI_RESULT_DEVICE_LOST)
            << row.type;
    }
    // Clip planes and the viewport are stored; textures are left alone; the
    // rest runs as usual.
    Buffer planes;
    // The size counts the 16-byte record and the one plane behind it, four floats of 4 bytes. The
    // executor steps by this size, so it must grow with the number of planes.
    planes.Add(DdiCmdSetClipRects{{16 + 16, DDI_CMD_SET_CLIP_RECTS}, 1, 1});
    const float plane[4] = {0, 1, 0, -2};
    planes.AddBytes(plane, sizeof(plane));
    EXPECT_EQ(Exec(1, planes), DDI_RESULT_OK);
    // The array holds plain floats, four to a plane; element 3 is the plane's distance.
    EXPECT_EQ(context->clipPlaneArray.Count(), 4u);
    EXPECT_EQ(context->clipPlaneArray[3], -2.0f);
    EXPECT_EQ(Dispatch(DdiCmdSetViewport{
                  {sizeof(DdiCmdSetViewport), DDI_CMD_SET_VIEWPORT}, 0.25f, 0, 1, 1, 1}),
              DDI_RESULT_OK);
    EXPECT_EQ(context->viewport[0], 0.25f);
    EXPECT_EQ(Dispatch(DdiCmdPreloadTextures{
                  {sizeof(DdiCmdPreloadTextures), DDI_CMD_PRELOAD_TEXTURES}, 0}),
              DDI_RESULT_OK);
    EXPECT_EQ(Dispatch(DdiCmdUpdateTexture{
                  {sizeof(DdiCmdUpdateTexture), DDI_CMD_UPDATE_TEXTURE}, 3, 0, 0, 1, 1}),
              DDI_RESULT_OK);
    EXPECT_EQ(Dispatch(DdiCmdSetFog{{sizeof(DdiCmdSetFog), DDI_CMD_SET_FOG}, 0, 1, 2, 0}),
              DDI_RESULT_OK);
    // The reset request only ends the scene.
    EXPECT_EQ(Dispatch(DdiCmdEndScene{{sizeof(DdiCmdEndScene), DDI_CMD_END_SCENE}}), DDI_RESULT_OK);
    EXPECT_TRUE(D3d9Record::Calls().empty());

    // Present runs every step and calls Present, which marks the loss again.
    D3d9Record::Fail("Present", D3D9_ERR_DEVICE_LOST, 1);
    // The loss is not in the answer: Present returns OK and leaves devLost set for later commands
    // to act on.
    EXPECT_EQ(Dispatch(PresentCmd()), DDI_RESULT_OK);
    EXPECT_EQ(D3d9Record::CountCalls("Present("), 1u);
    EXPECT_EQ(D3d9Record::CountCalls("InputSwapBuffers("), 1u);
    // Creation set 1, the helper's presentation made it 2 and this one 3, so frames are counted
    // even while the device is lost.
    EXPECT_EQ(context->frameNumber, 3u);
    EXPECT_TRUE(context->devLost);

    // Once Reset succeeds: states restored, the game told, the next
    // presentation skipped by the layer.
    D3d9Record::ClearFailures();
    D3d9Record::ClearCalls();
    EXPECT_EQ(Dispatch(ClearCmd()), DDI_RESULT_OK);
    EXPECT_FALSE(context->devLost);
    // The first depth format succeeds now, so there is one Reset call instead of the two of a
    // failed attempt.
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 1u);
    EXPECT_EQ(D3d9Record::CountCalls("TestCooperativeLevel("), 1u);
    EXPECT_EQ(D3d9Record::CountCalls("SetMaterial("), 1u);
    EXPECT_EQ(D3d9Record::CountCalls("SetGammaRamp("), 2u); // in the reset and the update
    EXPECT_EQ(D3d9Record::CountCalls("Clear(0x3, 0xff102030)"), 1u);
    EXPECT_EQ(D3d9Record::CountInputs(DX9_MSG_DEVICE_RESET), 1u);
    EXPECT_EQ(L().resets, 1u);
    // The clear opened a scene; presenting closes it before the device goes.
    Run1(1, PresentCmd());
    DestroyDevice();
}

// Whether a batch is dropped quietly or answers with an error depends on the scene: inside an open
// one it is skipped with OK, outside one the caller gets the error.
TEST_F(Dx9Dev, BatchesInsideAnOpenSceneAreSkippedWhileLostOrBroken)
{
    DxContext* context = MakeDevice();
    EXPECT_EQ(Dispatch(ClearCmd()), DDI_RESULT_OK);
    ASSERT_TRUE(context->inScene);
    AddGeoset(1, GR_FVF_POSITION, 3, {0, 1, 2});
    Buffer batch;
    batch.Add(BatchCmd(sizeof(DxCmdDrawShader) + sizeof(DxCmdDrawItem)))
        .Add(ShaderCmd(1))
        .Add(GeosetItem(1));
    // Each flag is set by hand and cleared again at the end of its turn, so the two conditions are
    // tested one at a time.
    for (uint32_t* flag : {&context->devLost, &context->devInternalError}) {
        *flag = 1;
        D3d9Record::ClearCalls();
        uint32_t advance = 0;
        EXPECT_EQ(
            IDx9DdiDispatch(1, context, static_cast<const DdiCmdHeader*>(batch.Data()), &advance),
            DDI_RESULT_OK);
        // The step must cover the whole batch even though nothing is drawn. Stopping after the
        // batch record would hand the draw item to the dispatcher, where a draw outside a batch is
        // fatal.
        EXPECT_EQ(advance, batch.Size());
        EXPECT_TRUE(D3d9Record::Calls().empty());
        *flag = 0;
    }
    // A driver error outside a scene: the batch answers 3 until present
    // clears it and tells the game.
    Run1(1, PresentCmd());
    context->devInternalError = 1;
    uint32_t advance = 0;
    // Called directly, since the executor would turn this result into success.
    EXPECT_EQ(IDx9DdiDispatch(1, context, static_cast<const DdiCmdHeader*>(batch.Data()), &advance),
              DDI_RESULT_DRIVER_FAILURE);
    Run1(1, PresentCmd());
    EXPECT_FALSE(context->devInternalError);
    EXPECT_EQ(D3d9Record::CountInputs(DX9_MSG_DRIVER_ERROR), 1u);
    DestroyDevice();
}

// Reset is not made to fail here, so the iconic window alone holds it back. The device stays lost,
// and the first clear after the window is restored recovers it.
TEST_F(Dx9Dev, MinimisedWindowPostponesTheReset)
{
    DxContext* context = MakeLostDevice();
    D3d9Record::SetIconic(context->devWindow, true);
    EXPECT_EQ(Dispatch(ClearCmd()), DDI_RESULT_DEVICE_LOST);
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 0u);
    EXPECT_EQ(D3d9Record::CountCalls("BeginScene("), 0u);
    D3d9Record::SetIconic(context->devWindow, false);
    EXPECT_EQ(Dispatch(ClearCmd()), DDI_RESULT_OK);
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 1u);
    EXPECT_FALSE(context->devLost);
    Run1(1, PresentCmd());
    DestroyDevice();
}

// Here the device is healthy: the request resets it all the same, and both the layer's callback
// and the input queue are told once.
TEST_F(Dx9Dev, ResetRequest)
{
    DxContext* context = MakeDevice();
    D3d9Record::ClearCalls();
    Run1(1, DdiCmdEndScene{{sizeof(DdiCmdEndScene), DDI_CMD_END_SCENE}});
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 1u);
    EXPECT_EQ(L().resets, 1u);
    EXPECT_EQ(D3d9Record::CountInputs(DX9_MSG_DEVICE_RESET), 1u);
    // Drivers that must not be reset (NVIDIA on Vista).
    context->adapter.compatFlags |= COMPAT_NO_RESET;
    Run1(1, DdiCmdEndScene{{sizeof(DdiCmdEndScene), DDI_CMD_END_SCENE}});
    // The count is still the one from the first request, so the second made no Reset call.
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 1u);
    DestroyDevice();
}

// Moving the window makes the hook send a display change while the update is still running. Its
// work is stored in pendingFlags instead of starting a second update inside the first.
TEST_F(Dx9Dev, DisplayChangeDuringAnUpdateIsDeferred)
{
    DxContext* context = MakeDevice();
    D3d9Record::SetMoveHook(
        [](D3d9Window window) { D3d9Record::Send(window, D3D9_WM_DISPLAYCHANGE, 0, 0); });
    D3d9Record::ClearCalls();
    EXPECT_EQ(Run1(1, ValidateCmd(0x400)), DDI_RESULT_OK);
    // The hook has to go before the next update, or another move could queue the same flags again.
    D3d9Record::SetMoveHook(nullptr);
    // 0x2005 is 0x2000, 0x4 and 0x1 together; 0x1 is the bit that brings the reset in the next
    // update.
    EXPECT_EQ(context->pendingFlags, 0x2005u);
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 0u);
    // The next update consumes them: a reconfiguration.
    EXPECT_EQ(Run1(1, ValidateCmd(0x10)), DDI_RESULT_OK);
    EXPECT_EQ(context->pendingFlags, 0u);
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 1u);
    // The same flag once more makes no further reset, which shows that the earlier one came from
    // the pending bits and that they were used only once.
    EXPECT_EQ(Run1(1, ValidateCmd(0x10)), DDI_RESULT_OK);
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 1u);
    DestroyDevice();
}

// Alt+Enter arrives as a key-menu system command with character 13. The two failures use up both
// depth formats at 75 Hz, and the third call succeeds with refresh 0, the default rate.
TEST_F(Dx9Dev, AltEnterRetriesFullScreenWithTheDefaultRefreshRate)
{
    DxContext* context = MakeDevice();
    L().Set(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 75);
    D3d9Record::ClearCalls();
    D3d9Record::Fail("Reset", D3D9_ERR_INVALID_CALL, 2); // both depth formats at 75 Hz
    EXPECT_EQ(D3d9Record::Send(context->devWindow, D3D9_WM_SYSCOMMAND, D3D9_SC_KEYMENU, 13), 0);
    std::vector<std::string> resets = D3d9Record::CallsStartingWith("Reset(");
    ASSERT_EQ(resets.size(), 3u);
    EXPECT_NE(resets[0].find("windowed 0, refresh 75"), std::string::npos);
    EXPECT_NE(resets[2].find("windowed 0, refresh 0"), std::string::npos);
    EXPECT_EQ(context->devMode, GR_MODE_FULLSCREEN);
    EXPECT_FALSE(context->devLost);

    // Back to windowed; a failure there switches back to full screen.
    D3d9Record::Fail("Reset", D3D9_ERR_INVALID_CALL, 2);
    // Both depth formats fail for the windowed mode this time, and the next reset, back to full
    // screen, goes through.
    D3d9Record::Send(context->devWindow, D3D9_WM_SYSCOMMAND, D3D9_SC_KEYMENU, 13);
    EXPECT_EQ(L().mode, GR_MODE_FULLSCREEN);
    DestroyDevice();
}

// Four failures cover two depth formats at 75 Hz and two at the default rate. The fifth reset
// returns to windowed mode and succeeds, so the device is not lost, and the stored rate must read
// 75 again after the retry without it.
TEST_F(Dx9Dev, AltEnterThatFailsEverywhereRestoresTheRefreshRate)
{
    DxContext* context = MakeDevice();
    L().Set(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 75);
    D3d9Record::Fail("Reset", D3D9_ERR_INVALID_CALL, 4);
    D3d9Record::Send(context->devWindow, D3D9_WM_SYSCOMMAND, D3D9_SC_KEYMENU, 13);
    EXPECT_EQ(L().mode, GR_MODE_WINDOWED);
    EXPECT_EQ(L().Get(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), 75u);
    EXPECT_FALSE(context->devLost);
    DestroyDevice();
}

// The maximise command is taken over as a mode switch. The second half repeats it on a fresh
// fixture with a failing reset, so that nothing of the full-screen state remains.
TEST_F(Dx9Dev, MaximiseSwitchesToFullScreenOrBack)
{
    DxContext* context = MakeDevice();
    EXPECT_EQ(D3d9Record::Send(context->devWindow, D3D9_WM_SYSCOMMAND, D3D9_SC_MAXIMIZE, 0), 0);
    EXPECT_EQ(context->devMode, GR_MODE_FULLSCREEN);
    // Activation confines the cursor to a full-screen window.
    D3d9Record::ClearCalls();
    D3d9Record::Send(context->devWindow, D3D9_WM_ACTIVATEAPP, 1, 0);
    ASSERT_EQ(D3d9Record::Calls().size(), 1u);
    // Both counts are needed: the shorter text below would also match the call that frees the
    // cursor.
    EXPECT_EQ(D3d9Record::CountCalls("ClipCursor(null)"), 0u);
    EXPECT_EQ(D3d9Record::CountCalls("ClipCursor("), 1u);
    // Losing activation frees the cursor, so that it can leave for other windows.
    D3d9Record::Send(context->devWindow, D3D9_WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(D3d9Record::CountCalls("ClipCursor(null)"), 1u);
    Run1(1, PresentCmd());
    DestroyDevice();
    TearDown();

    SetUp();
    context = MakeDevice();
    // No refresh rate was set in this half. Two failures, one for each depth format, are enough to
    // end the attempt and go back to windowed mode.
    D3d9Record::Fail("Reset", D3D9_ERR_INVALID_CALL, 2);
    D3d9Record::Send(context->devWindow, D3D9_WM_SYSCOMMAND, D3D9_SC_MAXIMIZE, 0);
    EXPECT_EQ(context->devMode, GR_MODE_WINDOWED);
    EXPECT_EQ(L().mode, GR_MODE_WINDOWED);
    EXPECT_FALSE(context->devLost);
    DestroyDevice();
}

TEST_F(Dx9Dev, WindowMessagesUpdateTheMetrics)
{
    DxContext* context = MakeDevice();
    D3d9Window window = context->devWindow;
    // Cleared so that the mask below shows only the bits set by the two messages.
    L().dirty = 0;
    D3d9Record::Send(window, D3D9_WM_MOVE, 0, intptr_t(uint32_t(0xFFF6) | 20u << 16)); // (-10, 20)
    // The low word 0xFFF6 must be read as signed 16 bits; taken as unsigned, the position would be
    // 65526 instead of -10.
    EXPECT_EQ(int32_t(L().Get(GR_MODE_WINDOWED, GR_METRIC_WINDOW_X)), -10);
    EXPECT_EQ(L().Get(GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y), 20u);
    D3d9Record::Send(window, D3D9_WM_SIZE, D3D9_SIZE_RESTORED, intptr_t(640 | 480 << 16));
    EXPECT_EQ(L().Get(GR_MODE_WINDOWED, GR_METRIC_WIDTH), 640u);
    // Four metrics changed, two by the move and two by the size, so four bits are set: 0xCC0.
    EXPECT_EQ(L().dirty, 1u << 6 | 1u << 7 | 1u << 10 | 1u << 11);
    D3d9Record::Send(window, D3D9_WM_SIZE, D3D9_SIZE_MINIMIZED, 0);
    // A minimised window reports size 0; the last real size has to survive it.
    EXPECT_EQ(L().Get(GR_MODE_WINDOWED, GR_METRIC_WIDTH), 640u);
    // Closing is the game's business; the background is never erased.
    EXPECT_EQ(D3d9Record::Send(window, D3D9_WM_ERASEBKGND, 0, 0), 1);
    D3d9Record::Send(window, D3D9_WM_CLOSE, 0, 0);
    EXPECT_EQ(D3d9Record::LiveWindows(), 1u);
    // Every message of a visible device window reaches the input queue.
    EXPECT_GE(D3d9Record::CountInputs(D3D9_WM_MOVE), 1u);
    DestroyDevice();
}

// Taking away vertex shaders also takes away the bit that says they are usable, while the pixel
// shader bit goes alone. The reported metric must follow the context's caps.
TEST_F(Dx9Dev, DisableCaps)
{
    struct Case
    {
        uint32_t bits;
        uint32_t removed;
    } cases[] = {{DX_CAPS_VS_11, DX_CAPS_VS_11 | DX_CAPS_VS_USABLE},
                 {DX_CAPS_PS_11, DX_CAPS_PS_11}};
    for (const Case& c : cases) {
        SetUp();
        DxContext* context = MakeDevice();
        // Read before the command, so that the expected value is the adapter's own caps less the
        // removed bits.
        uint32_t before = context->adapter.devCaps;
        Run1(1, DdiCmdDisableCaps{{sizeof(DdiCmdDisableCaps), DDI_CMD_DISABLE_CAPS}, c.bits});
        EXPECT_EQ(context->adapter.devCaps, before & ~c.removed);
        EXPECT_EQ(L().Get(GR_MODE_WINDOWED, GR_METRIC_CAPS),
                  (before & ~c.removed) | DX_CAPS_STENCIL);
        DestroyDevice();
        TearDown();
    }
}

TEST_F(Dx9Dev, CreationWithoutAWindowAnswersFour)
{
    D3d9Record::Fail("CreateDeviceWindow", D3D9_ERR_INVALID_CALL, 1);
    EXPECT_EQ(Run1(1, CreateCmd()), DDI_RESULT_NO_DEVICE);
    // A failed creation still needs this call: destroying an absent device releases the context
    // array and the thread binding.
    DestroyDevice();
    D3d9SetWindowSystem(nullptr);
    EXPECT_EQ(Run1(1, CreateCmd()), DDI_RESULT_NO_DEVICE);
    DestroyDevice();
    // Puts the recording window system back, so that the last creation fails for want of an
    // adapter and not of a window.
    D3d9Record::Install();
    // An adapter index past the list: the layer's device runs on adapter 0,
    // which a machine without hardware adapters lacks.
    D3d9Record::Adapters().clear();
    IDxBindAcquire();
    IDxBindRelease();
    EXPECT_EQ(Run1(1, CreateCmd()), DDI_RESULT_NO_DEVICE);
    DestroyDevice();
}

// The window can go while the context and its device remain. Validation then has nothing to
// configure and returns OK without a single call, even with all its flags set.
TEST_F(Dx9Dev, ValidationWithoutAWindowChangesNothing)
{
    DxContext* context = MakeDevice();
    Run1(1, DdiCmdHeader{sizeof(DdiCmdHeader), DDI_CMD_DESTROY_WINDOW});
    EXPECT_EQ(context->devWindow, nullptr);
    EXPECT_TRUE(D3d9Record::QuitPosted());
    D3d9Record::ClearCalls();
    EXPECT_EQ(Run1(1, ValidateCmd(0x7FFFF)), DDI_RESULT_OK);
    EXPECT_TRUE(D3d9Record::Calls().empty());
    DestroyDevice();
}

// Checks the curve first and then how it is applied. Gamma 0 gives the straight ramp of i * 257,
// from 0 to 65535, with 128 at 32896.
TEST_F(Dx9Dev, GammaRamp)
{
    D3d9GammaRamp ramp;
    IDxDeviceComputeGammaRamp(0, &ramp);
    for (unsigned i : {0u, 1u, 128u, 255u})
        EXPECT_EQ(ramp.red[i], i * 257u) << i;
    IDxDeviceComputeGammaRamp(0x20000, &ramp); // 2.0
    // The exponent is 1 / gamma, here 0.5, which lifts entry 128 from 32896 to about 46431.
    EXPECT_EQ(ramp.green[128], uint16_t(std::floor(std::pow(128.0f / 255.0f, 0.5f) * 65535.0f)));

    // Applying the ramp the device already holds changes its last entries:
    // creation applies it, the update's gamma flag applies it again.
    L().Set(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x10000);
    MakeDevice();
    // The second, equal ramp had its last entries lowered from 65535 to 65534 so that it differs
    // from the one held; entry 254 keeps its value.
    EXPECT_EQ(D3d9Record::DeviceGammaRamp().red[255], 65534u);
    EXPECT_EQ(D3d9Record::DeviceGammaRamp().blue[255], 65534u);
    EXPECT_EQ(D3d9Record::DeviceGammaRamp().red[254], 254u * 257u);
    Run1(1, ValidateCmd(0x20));
    // The device now holds 65534, so the computed ramp already differs and goes in unchanged, with
    // 65535 at the end.
    EXPECT_EQ(D3d9Record::DeviceGammaRamp().red[255], 65535u);
    DestroyDevice();
}

using Dx9DevDeathTest = Dx9Dev;

// The command accepts only the shader bits; any other bit stops the program through an assertion.
// The device is made inside the death statement, which runs in a child process, so none is left to
// destroy here.
TEST_F(Dx9DevDeathTest, DisablingOtherCapsIsFatal)
{
    EXPECT_DEATH(
        {
            MakeDevice();
            Run1(1, DdiCmdDisableCaps{{sizeof(DdiCmdDisableCaps), DDI_CMD_DISABLE_CAPS}, 0x1});
        },
        "cmd.disabledDevCaps & allowDisable");
}

} // namespace
