// The DirectSound device has no implementation on this platform yet: the
// engine falls back to the null device when it is chosen.
#include "engine/sound/snddevice.h"

CSndDevice* SndGetDsDevice()
{
    return nullptr;
}
