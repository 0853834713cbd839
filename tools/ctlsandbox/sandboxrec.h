// The recording device of the sandboxes' trace builds: a scene that draws
// opens it on the event context's start, before StartFrames, and closes it
// once Main has returned. The GL builds hold their real device instead.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "tools/ctlsandbox/sandbox.h"
#ifndef CTLSANDBOX_GL
#include "engine/gr/record/grddirecord.h"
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

inline void CloseRecordingDevice()
{
#ifndef CTLSANDBOX_GL
    if (g_device)
        HandleClose(g_device);
    g_device = nullptr;
#endif
}

} // namespace Sandbox
