// The event layer's hold on the graphics device. It lives with the graphics
// layer so that the event library stays free of it: the program, which links
// both, registers the device here, and the interactive context's teardown
// releases it.
#include "engine/gr/grdev.h"

namespace {

HGrDevice s_grDevice;

} // namespace

void EventSetGrDevice(HGrDevice device)
{
    ASSERT_MSG(device, "device");
    ASSERT_MSG(!s_grDevice, "!s_grDevice");
    s_grDevice = HandleDuplicate(device);
    if (!GrDeviceValidate(s_grDevice))
        FATAL("Failed to validate Gr device");
}

void EventReleaseGrDevice()
{
    ASSERT_MSG(s_grDevice, "s_grDevice");
    HandleClose(s_grDevice);
    s_grDevice = nullptr;
}
