// The graphics page of the options dialog and its advanced panel. The page
// offers the screen mode (three windowed variants or a full-screen
// resolution of the display), the refresh rate, multisampling, the
// interface scale and one overall quality slider; the advanced panel the
// single quality settings, the frame-rate limit, gamma and switches. A new
// full-screen mode must be kept within DLG_OPT_GFX_CONFIRM_SECONDS or it is
// undone; a mode the device cannot use is undone at once.
// UI thread only.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

#include <cstdint>

// Graphics page children.
enum : uint32_t
{
    DLG_OPT_GFX_ADVANCED = 0,
    DLG_OPT_GFX_RESOLUTION_TEXT = 1,
    DLG_OPT_GFX_REFRESH_TEXT = 2,
    DLG_OPT_GFX_MULTISAMPLE_TEXT = 3,
    DLG_OPT_GFX_QUALITY_LABEL = 4,
    DLG_OPT_GFX_QUALITY_LOW = 5,
    DLG_OPT_GFX_QUALITY_HIGH = 6,
    DLG_OPT_GFX_SCALE_TEXT = 7,
    DLG_OPT_GFX_CONFIRM = 8, // the keep-or-undo question
    DLG_OPT_GFX_REFUSED = 9, // the message that a mode was refused
    DLG_OPT_GFX_HEADER = 10,
    DLG_OPT_GFX_RESOLUTION_LIST = 11,
    DLG_OPT_GFX_REFRESH_LIST = 12,
    DLG_OPT_GFX_MULTISAMPLE_LIST = 13,
    DLG_OPT_GFX_QUALITY_SLIDER = 14,
    DLG_OPT_GFX_SCALE_LIST = 15,
};

// Advanced panel children.
enum : uint32_t
{
    DLG_OPT_ADV_HEADER = 0,
    DLG_OPT_ADV_TERRAIN_TEXT = 1,
    DLG_OPT_ADV_REFLECT_TEXT = 2,
    DLG_OPT_ADV_TEXTURE_TEXT = 3,
    DLG_OPT_ADV_SHADOW_TEXT = 4,
    DLG_OPT_ADV_SHADER_TEXT = 5,
    DLG_OPT_ADV_FPS_TEXT = 6,
    DLG_OPT_ADV_GAMMA_TEXT = 7,
    DLG_OPT_ADV_CHECK_FILTERING = 8,
    DLG_OPT_ADV_CHECK_POST_PROCESS = 9,
    DLG_OPT_ADV_CHECK_VSYNC = 10,
    DLG_OPT_ADV_CHECK_PLAYER_RESOLUTION = 11,
    DLG_OPT_ADV_CHECK_NO_LOD = 12,
    DLG_OPT_ADV_INTERFACE_TEXT = 13,
    DLG_OPT_ADV_AUTO_DETECT = 14,
    DLG_OPT_ADV_TERRAIN_LIST = 15,
    DLG_OPT_ADV_REFLECT_LIST = 16,
    DLG_OPT_ADV_TEXTURE_LIST = 17,
    DLG_OPT_ADV_SHADOW_LIST = 18,
    DLG_OPT_ADV_SHADER_LIST = 19,
    DLG_OPT_ADV_FPS_LIST = 20,
    DLG_OPT_ADV_GAMMA_SLIDER = 21,
};

// Messages: the advanced panel synchronises its controls (70); the page
// synchronises with the device after the panel applied (notification 6).
const uint32_t DLG_OPT_ADV_MSG_SYNC = 70;
const uint32_t DLG_OPT_ADV_NOTIFY_APPLIED = 6;

const unsigned DLG_OPT_GFX_CONFIRM_SECONDS = 15;
// The gamma slider's position that auto-detect chooses (gamma about 1.0).
const int32_t DLG_OPT_GFX_GAMMA_DEFAULT = 166;

// A line of the resolution list: a windowed variant (mode 2, window style 0
// to 2) or a full-screen size (mode 0) with its refresh rates, a run of the
// refresh array that starts with 0 (the default rate) and ascends.
struct DlgOptResolution
{
    uint32_t mode;
    uint32_t windowStyle;
    uint32_t width;
    uint32_t height;
    uint32_t firstRefresh;
    uint32_t refreshCount;
};
const unsigned DLG_OPT_GFX_WINDOWED_ENTRIES = 3;

// A display mode as the device reports it.
struct DlgOptDisplayMode
{
    uint32_t width, height, colorBits, refreshRate;
};
// The resolution list of the display modes: the windowed entries, then one
// full-screen entry per size of at least 800 x 600 with 24 or more colour
// bits, by width and then height.
void DlgOptGfxBuildResolutions(const DlgOptDisplayMode* modes, unsigned count,
                               TArray<DlgOptResolution>* entries, TArray<uint32_t>* refresh);
// The default device's display modes.
void DlgOptGfxEnumModes(TArray<DlgOptDisplayMode>* modes);

// Gamma: the slider (0 to DLG_OPT_GFX_GAMMA_STEPS) against the 16.16 metric
// (0.5 to 3.5).
const int32_t DLG_OPT_GFX_GAMMA_STEPS = 1000;
uint32_t DlgOptGfxGammaFromSlider(int32_t slider);
int32_t DlgOptGfxSliderFromGamma(uint32_t gamma);

// The overall quality slider (0 to 3): applies a position's settings, and
// the position that the current settings show.
void DlgOptGfxApplyQuality(unsigned position);
unsigned DlgOptGfxQualityPosition();

// Post-processing: available while a device exists; switching it sets flag
// PostProcess and starts or stops the chain when available.
bool DlgOptGfxPostProcessAvailable();
void DlgOptGfxSetPostProcess(bool on);

// Result bits of applying a mode.
const uint32_t DLG_OPT_GFX_APPLY_REFUSED = 0x1;
const uint32_t DLG_OPT_GFX_APPLY_CONFIRM = 0x2;

int32_t DlgOptGraphicsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DlgOptAdvancedProc(const FrameMsgHdr* hdr, void* msg, void* out);
