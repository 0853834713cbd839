// The sound page of the options dialog: volume sliders for the master
// volume and the five sound types, the quality preset, the device switches,
// the output kind, a button that restores the sound defaults and the status
// icon of the interactive-music plug-in. Every change reaches the sound
// engine and the preferences at once.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    DLG_OPT_SND_HEADER = 0,
    DLG_OPT_SND_MASTER_LABEL = 1,
    DLG_OPT_SND_MASTER_SLIDER = 2,
    DLG_OPT_SND_MUSIC_LABEL = 3,
    DLG_OPT_SND_MUSIC_SLIDER = 4,
    DLG_OPT_SND_BACKGROUND_LABEL = 5,
    DLG_OPT_SND_BACKGROUND_SLIDER = 6,
    DLG_OPT_SND_EFFECT_LABEL = 7,
    DLG_OPT_SND_EFFECT_SLIDER = 8,
    DLG_OPT_SND_DIALOG_LABEL = 9,
    DLG_OPT_SND_DIALOG_SLIDER = 10,
    DLG_OPT_SND_UI_LABEL = 11,
    DLG_OPT_SND_UI_SLIDER = 12,
    DLG_OPT_SND_CHECK_BACKGROUND = 13,
    DLG_OPT_SND_TEXT_1 = 14,
    DLG_OPT_SND_TEXT_2 = 15,
    DLG_OPT_SND_QUALITY_LABEL = 16,
    DLG_OPT_SND_QUALITY_SLIDER = 17,
    DLG_OPT_SND_CHECK_STEREO = 18,
    DLG_OPT_SND_OUTPUT_TEXT = 19,
    DLG_OPT_SND_CHECK_HARDWARE_3D = 20,
    DLG_OPT_SND_CHECK_EAX = 21,
    DLG_OPT_SND_DEFAULTS = 22,
    DLG_OPT_SND_PLUGIN_STATUS = 23,
};

// The plug-in status icon of a plug-in state: false when the state shows
// none, else the image index and the tooltip's string.
bool DlgOptSoundPluginIcon(int state, int32_t* image, uint32_t* tooltip);

int32_t DlgOptSoundProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The plug-in status frame: its icon follows the plug-in's state.
int32_t DlgOptSoundPluginProc(const FrameMsgHdr* hdr, void* msg, void* out);
