// The device's reset count: it moves with the resets the back end reports,
// never with an end of scene (which moves the epoch). Render targets of a
// window's size: any dims, not only powers of two.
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

TEST_F(GrDevResetCount, RenderTargetsTakeTheWindowsSize)
{
    HGrTexture target = GrTextureCreateRenderTargetEx({1024, 768}, 1, false);
    GrDims dims;
    unsigned levels;
    GrTextureGetInfo(target, &dims, &levels, nullptr);
    EXPECT_EQ(dims.x, 1024u);
    EXPECT_EQ(dims.y, 768u);
    EXPECT_EQ(levels, 1u);
    GrTextureResizeRenderTarget(target, {250, 3}, 1);
    GrTextureGetInfo(target, &dims, &levels, nullptr);
    EXPECT_EQ(dims.x, 250u);
    EXPECT_EQ(dims.y, 3u);
    EXPECT_DEATH(GrTextureResizeRenderTarget(target, {0, 4}, 1), "dims.x >= 1");
    HandleClose(target);
}

} // namespace
