// A device of the recording graphics back end for the agent view's tests.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/record/grddirecord.h"

// The recording graphics back end's device: binding models to the frame's
// transforms needs one.
struct AvTestDevice
{
    AvTestDevice()
    {
        DdiRecord::Install();
        DdiRecord::Reset();
        device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceSetDefault(device);
    }
    ~AvTestDevice()
    {
        HandleClose(device);
        DdiRecord::Reset();
    }
    HGrDevice device;
};
