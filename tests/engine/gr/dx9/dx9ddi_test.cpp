// The command executor: result mapping, stepping, the context array and the
// thread binding.
#include <thread>

#include "base/os/win32/osfpu.h"
#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;

namespace {

class Dx9Ddi : public Fixture
{
};

struct Unknown
{
    DdiCmdHeader hdr;
};

Unknown UnknownCmd(uint32_t type)
{
    return {{sizeof(Unknown), type}};
}

TEST_F(Dx9Ddi, EmptyBufferDispatchesNothing)
{
    EXPECT_EQ(IDx9DdiExecute(2, 0, nullptr), DDI_RESULT_OK);
    EXPECT_EQ(IDx9::DxContextGet(2), nullptr);
    EXPECT_TRUE(D3d9Record::Calls().empty());
    // The null back end refuses everything, an empty buffer too.
    EXPECT_EQ(DdiNullExecute(0, 0, nullptr), DDI_RESULT_UNSUPPORTED);
    DdiCmdClear clear = ClearCmd();
    EXPECT_EQ(DdiNullExecute(1, sizeof(clear), &clear), DDI_RESULT_UNSUPPORTED);
    // The precision the caller had is back after a buffer.
    OsSetFpuControlWord(OS_FPU_PRECISION_DOUBLE);
    Run1(0, UnknownCmd(19));
    EXPECT_EQ(OsGetFpuPrecision(), OS_FPU_PRECISION_DOUBLE);
    // The buffers grew the context array with empty slots; destruction of
    // the (absent) device trims it and frees the thread binding.
    EXPECT_EQ(IDx9::DxContextCount(), 3u);
    Run1(2, DestroyCmd());
}

TEST_F(Dx9Ddi, ReturnsTheLastRecordsResultWithLossAndDriverErrorsAsSuccess)
{
    MakeDevice();
    // A lost device whose reset keeps failing: a clear answers "lost".
    D3d9Record::Fail("Present", D3D9_ERR_DEVICE_LOST, 1);
    Run1(1, PresentCmd());
    D3d9Record::Fail("Reset", D3D9_ERR_DEVICE_LOST);
    // A copy of the back buffer into a texture of another size.
    L().textures[5] = Texture{};
    Buffer lostReadBack;
    lostReadBack.Add(
        DdiCmdCopyBackBuffer{{sizeof(DdiCmdCopyBackBuffer), DDI_CMD_COPY_BACK_BUFFER}, 5});

    struct Case
    {
        const char* name;
        Buffer buffer;
        unsigned expected;
    } cases[] = {
        {"lost clear last", Buffer().Add(UnknownCmd(19)).Add(ClearCmd()), DDI_RESULT_OK},
        {"unknown last", Buffer().Add(ClearCmd()).Add(UnknownCmd(19)), DDI_RESULT_FAILURE},
        {"mode update failed", Buffer().Add(ValidateCmd(0x1)), DDI_RESULT_MODE_FAILED},
        {"lost read-back", lostReadBack, DDI_RESULT_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Exec(1, c.buffer), c.expected) << c.name;

    // Every record runs whatever the one before answered.
    D3d9Record::ClearCalls();
    Exec(1, Buffer().Add(ClearCmd()).Add(UnknownCmd(31)).Add(ClearCmd()));
    EXPECT_EQ(D3d9Record::CountCalls("Reset("), 4u); // two depth formats per clear

    D3d9Record::ClearFailures();
    EXPECT_EQ(Run1(1, ClearCmd()), DDI_RESULT_OK);
    EXPECT_EQ(Exec(1, lostReadBack), DDI_RESULT_UNSUPPORTED); // not lost: not available here
    DestroyDevice();
}

TEST_F(Dx9Ddi, UnknownTypesAnswerNine)
{
    MakeDevice();
    for (uint32_t type : {19u, uint32_t(DDI_CMD_SET_MATERIAL), 31u, 35u, 200u})
        EXPECT_EQ(Run1(1, UnknownCmd(type)), DDI_RESULT_FAILURE) << type;
    DestroyDevice();
}

TEST_F(Dx9Ddi, DrawBatchesAreSteppedOverByTheirLength)
{
    IDx9::DxContext* context = MakeDevice();
    DdiCmdGetWindow getWindow = {{sizeof(DdiCmdGetWindow), DDI_CMD_GET_WINDOW}, nullptr};
    void* window = nullptr;
    getWindow.window = &window;

    // An empty batch, then a record that must run.
    EXPECT_EQ(Exec(1, Buffer().Add(BatchCmd(0)).Add(getWindow)), DDI_RESULT_OK);
    EXPECT_EQ(window, context->devWindow);

    // A batch with one draw item: the executor resumes after the item.
    AddGeoset(5, GR_FVF_POSITION, 3, {0, 1, 2});
    window = nullptr;
    Run1(1, PresentCmd());
    EXPECT_EQ(Exec(1, Buffer()
                          .Add(BatchCmd(sizeof(DxCmdDrawShader) + sizeof(DxCmdDrawItem)))
                          .Add(ShaderCmd(1))
                          .Add(GeosetItem(5))
                          .Add(getWindow)),
              DDI_RESULT_OK);
    EXPECT_EQ(window, context->devWindow);
    EXPECT_EQ(D3d9Record::CountCalls("SetStreamSource("), 1u);
    Run1(1, PresentCmd());
    DestroyDevice();
}

TEST_F(Dx9Ddi, AdapterQueryBeforeAnyDeviceLeavesNothingBound)
{
    uint32_t caps = 0;
    DdiCmdGetAdapter query = {};
    query.hdr = {sizeof(query), DDI_CMD_GET_ADAPTER};
    query.caps = &caps;
    EXPECT_EQ(Run1(3, query), DDI_RESULT_OK);
    EXPECT_NE(caps, 0u);
    EXPECT_EQ(IDx9::DxContextCount(), 0u);

    // No thread is bound: another thread may use the back end now.
    unsigned result = 99;
    std::thread other([&] { result = Run1(3, query); });
    other.join();
    EXPECT_EQ(result, DDI_RESULT_OK);

    // The mode query grows the array and keeps the binding; it needs
    // a device-less slot only.
    uint32_t w, h, bits, rate;
    DdiCmdEnumModes modes = {{sizeof(modes), DDI_CMD_ENUM_MODES}, 0, 0, &w, &h, &bits, &rate};
    EXPECT_EQ(Run1(2, modes), DDI_RESULT_OK);
    EXPECT_EQ(IDx9::DxContextCount(), 3u);
    // Destroying the only device (here: none) releases the array and binding.
    Run1(2, DestroyCmd());
    EXPECT_EQ(IDx9::DxContextCount(), 0u);
}

TEST_F(Dx9Ddi, DestroyingTheOnlyDeviceReleasesTheThread)
{
    MakeDevice(2);
    EXPECT_EQ(IDx9::DxContextCount(), 3u);
    DestroyDevice(2);
    EXPECT_EQ(IDx9::DxContextCount(), 0u);
    std::thread other([&] {
        MakeDevice(1);
        DestroyDevice(1);
    });
    other.join();
}

using Dx9DdiDeathTest = Dx9Ddi;

TEST_F(Dx9DdiDeathTest, MisuseIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            MakeDevice();
            std::thread other([] { Run1(1, PresentCmd()); });
            other.join();
        },
        "s_threadId == threadId");
    EXPECT_DEATH(
        {
            MakeDevice();
            Run1(1, GeosetItem(1));
        },
        "Encountered draw command outside of draw batch");
    EXPECT_DEATH(
        {
            MakeDevice();
            Run1(1, DdiCmdFreeId{{sizeof(DdiCmdFreeId), DDI_CMD_FREE_ID}, 3, 1});
        },
        "No valid case for switch variable 'cmd.type'");
}

} // namespace
