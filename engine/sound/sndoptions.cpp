// The options page's names of the engine's switches.
#include "engine/sound/sndoptions.h"

#include "engine/sound/sndapi.h"
#include "engine/sound/sndkeyvalue.h"

void SndSetHardware3d(bool on)
{
    SndEnableHardware3d(on);
}

void SndResetDefaults()
{
    SndResetOptions();
}

int SndGetPluginState()
{
    return SndGetMusicPluginState();
}
