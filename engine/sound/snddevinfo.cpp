// The crash report's section about the sound output, written once per run by
// each device when it first starts: the output device and its driver when
// there is one (the DirectSound device), then the voice counts, the reverb
// extension and the number of output devices.
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/sound/sndint.h"
#include "platform/sndkit/sndmixer.h"

#include <atomic>

namespace {

// Indexed by describeDevice: the DirectSound device's report, or the kit's.
std::atomic<bool> s_reported[2];

const char* EaxText(unsigned level)
{
    static const char* const texts[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    return texts[level < 6 ? level : 0];
}

} // namespace

void SndReportDeviceInfo(bool describeDevice, unsigned voices3d, unsigned voices2d,
                         unsigned eaxLevel)
{
    if (s_reported[describeDevice ? 1 : 0].exchange(true))
        return;
    SndMixOutputInfo info;
    SndMixGetOutputInfo(&info);
    char text[1024];
    text[0] = 0;
    unsigned used = 0;
    if (describeDevice && info.sink == SNDMIX_SINK_AUDIO && info.device[0]) {
        // The audio layer's version stands in for the driver module's.
        StrPrintfA(text, sizeof(text),
                   "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\n"
                   "Version (LS) = 0x%08x\r\n",
                   info.device, info.driver,
                   unsigned((info.version >> 16) << 16 | ((info.version >> 8) & 0xFF)),
                   unsigned((info.version & 0xFF) << 16));
        used = StrLenA(text);
    }
    StrPrintfA(
        text + used, sizeof(text) - used,
        "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
        int(voices3d), int(voices2d), EaxText(eaxLevel), int(info.deviceCount));
    ErrReportAddSection("DirectSound Device Info", text);
}

void SndResetDeviceInfoReport()
{
    s_reported[0] = false;
    s_reported[1] = false;
}
