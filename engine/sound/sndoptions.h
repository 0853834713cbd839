// The options page's names of the sound engine's switches: hardware 3D sound
// on or off; the engine's defaults restored (quality preset 2, type volumes
// 0.8, the switches off); the interactive-music plug-in's state (0 not
// installed, 1 unusable, 2 loaded, 3 streaming).
#pragma once

void SndSetHardware3d(bool on);
void SndResetDefaults();
int SndGetPluginState();
