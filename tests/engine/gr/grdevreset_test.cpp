// The device's reset count: it moves with the resets the back end reports,
// never with an end of scene (which moves the epoch).
#include "tests/engine/gr/grtestutil.h"

namespace {

class GrDevResetCount : public CGrTest
{
};

TEST_F(GrDevResetCount, GrowsWithResetsOnlyNotWithEndsOfScene)
{
    HGrDevice device = MakeDevice();
    const uint32_t epoch = GrDeviceGetEpoch(device);
    EXPECT_EQ(GrDeviceGetResetCount(device), 0u);

    GrDeviceEndScene(device);
    GrDeviceEndScene(device);
    EXPECT_EQ(GrDeviceGetEpoch(device), epoch + 2);
    EXPECT_EQ(GrDeviceGetResetCount(device), 0u);

    DdiRecord::DeviceCallbacks(IdOf(device))->deviceNotifyReset(IdOf(device));
    EXPECT_EQ(GrDeviceGetResetCount(device), 1u);
    EXPECT_EQ(GrDeviceGetEpoch(device), epoch + 3);
    GrDeviceEndScene(device);
    EXPECT_EQ(GrDeviceGetResetCount(device), 1u);

}

} // namespace
