// The developer windows the game view opens for game masters: "DlgDevSound"
// tunes the 3D sound roll-off and shows a slider per sound category;
// "DlgDevText" previews every text style and the mark-up colour tags.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>

// Sound dialog children: label, slider, value of the four roll-off
// settings (0..11), the two derived distances (12, 13), then three per
// sound category from 14.
enum : uint32_t
{
    DLG_DEV_SOUND_FALLOFF_SLIDER = 1,
    DLG_DEV_SOUND_MIN_SLIDER = 4,
    DLG_DEV_SOUND_MAX_SLIDER = 7,
    DLG_DEV_SOUND_DEF_SLIDER = 10,
    DLG_DEV_SOUND_DEF_MIN_TEXT = 12,
    DLG_DEV_SOUND_DEF_MAX_TEXT = 13,
    DLG_DEV_SOUND_CATEGORY_FIRST = 14,
};
const unsigned DLG_DEV_SOUND_CATEGORIES = 23;
const uint32_t DLG_DEV_TEXT_CHILD_LIST = 0;
const unsigned DLG_DEV_TEXT_STYLES = 15;

int32_t DlgDevSoundProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DlgDevTextProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The description of a text style the text dialog shows under its sample.
std::string DlgDevTextDescribe(unsigned style);
// Its effects line: the bits and the names of the known ones.
std::string DlgDevTextDescribeEffects(uint32_t effects);
// The roll-off settings {fall-off, min %, max %, default distance}.
void DlgDevSoundGetSettings(int32_t out[4]);
