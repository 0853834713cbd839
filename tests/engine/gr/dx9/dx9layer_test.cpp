// The back end under the graphics layer itself: the layer's own command
// records and callback table drive device creation, frames and destruction.
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;

namespace {

class Dx9Layer : public Fixture
{
  protected:
    void SetUp() override
    {
        // The fixture is set up before the back end is installed, and TearDown undoes this in
        // reverse, clearing the layer's hardware entry before the fixture goes.
        Fixture::SetUp();
        Dx9Install();
    }
    void TearDown() override
    {
        GrDdiSetHardwareEntry(nullptr);
        Fixture::TearDown();
    }
};

TEST_F(Dx9Layer, DeviceLifeThroughTheLayer)
{
    uint32_t caps = 0;
    uint64_t memory = 0;
    char16_t name[64] = {};
    ASSERT_TRUE(GrDeviceGetAdapterInfo(GR_INTERFACE_HARDWARE, 0, 64, name, &caps, &memory));
    EXPECT_EQ(std::u16string(name), u"Recorder 1AF4:0100");
    EXPECT_EQ(memory, 256u << 20);

    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(D3d9Record::LiveWindows(), 1u);
    uint32_t color = 0xFF000000;
    // One colour for one target; the recorder must show the same value, 0xff000000, in its Clear
    // call.
    GrDeviceClear(device, 1, &color);
    // The calls are counted only after the flush, once the queued commands have been carried out.
    EXPECT_TRUE(GrDeviceFlush(device));
    EXPECT_EQ(D3d9Record::CountCalls("CreateDevice("), 1u);
    EXPECT_EQ(D3d9Record::CountCalls("Clear(0x1, 0xff000000)"), 1u);
    // Closing the handle must destroy the device and, with it, the one live window.
    HandleClose(device);
    EXPECT_EQ(D3d9Record::LiveWindows(), 0u);
}

} // namespace
