// The recording device of the sandboxes' trace builds: a scene that draws
// opens it on the event context's start, before StartFrames. The GL builds
// already hold their real device.
#pragma once

#include "engine/gr/gr.h"
#include "tools/ctlsandbox/sandbox.h"
#ifndef CTLSANDBOX_GL
#include "tests/support/grddi/ddirecord.h"
#endif

namespace Sandbox {

inline void OpenRecordingDevice()
{
#ifndef CTLSANDBOX_GL
    if (!g_device) {
        DdiRecord::Install();
        g_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceValidate(g_device);
    }
#endif
}

} // namespace Sandbox
