// The graphics settings behind the graphics page: the resolution list of
// the display's modes, gamma on the slider and the overall quality presets.
#include "game/ui/dialog/dlgoptgfx.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/services/postproc/ppcontrol.h"
#include "game/agentview/agentview.h"
#include "game/pref/pref.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

// Holds the logic behind the graphics page that needs no controls. Display modes flow from
// DlgOptGfxEnumModes into DlgOptGfxBuildResolutions, which yields entries that index a shared
// refresh array. Two functions convert gamma between slider steps and 16.16 fixed point. A preset
// table turns a quality position into engine settings and preferences, and
// DlgOptGfxQualityPosition works back from current settings to a position. No state is kept here.
const uint32_t DLGOPTGFXSET_MIN_WIDTH = 800;
const uint32_t DLGOPTGFXSET_MIN_HEIGHT = 600;
const uint32_t DLGOPTGFXSET_MIN_BITS = 24;
// Bounds the enumeration, so that it ends even if the device never reports the end of its modes.
const unsigned DLGOPTGFXSET_MAX_MODES = 4096;
const double DLGOPTGFXSET_GAMMA_MIN = 0.5;
const double DLGOPTGFXSET_GAMMA_RANGE = 3.0;
const double DLGOPTGFXSET_FIXED_ONE = 65536.0;

// The settings of each position of the quality slider.
struct DlgoptgfxsetQuality
{
    uint32_t terrain, reflections, shader, filtering, shadows, texture;
    bool postProcess, playerResolution;
};
// Indexed by slider position. DlgOptGfxQualityPosition relies on these values: terrain 1, 2, 3,
// post-processing from row 2 on, and reflections 3 with shadows 4 in the last row alone. Change
// the two together.
const DlgoptgfxsetQuality DLGOPTGFXSET_QUALITY[] = {
    {1, 0, 1, 0, 1, 1, false, false},
    {2, 1, 2, 0, 2, 0, false, false},
    {3, 2, 3, 0, 3, 0, true, false},
    {3, 3, 3, 1, 4, 0, true, true},
};

void DlgoptgfxsetSetBothModes(unsigned metric, uint32_t value)
{
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
}

} // namespace

// Rebuilds both arrays from nothing. With 1920 x 1080 at 60 and 144 as the sole size, refresh
// becomes {0, 0, 0, 0, 60, 144} and the full-screen entry has firstRefresh 3 and refreshCount 3.
void DlgOptGfxBuildResolutions(const DlgOptDisplayMode* modes, unsigned count,
                               TArray<DlgOptResolution>* entries, TArray<uint32_t>* refresh)
{
    ASSERT_MSG(entries && refresh, "entries && refresh");
    entries->Clear();
    refresh->Clear();
    for (uint32_t style = 0; style < DLG_OPT_GFX_WINDOWED_ENTRIES; ++style) {
        // Count is read before the push below, so it is the index that the entry's 0 is about to
        // take.
        entries->Push(DlgOptResolution{GR_MODE_WINDOWED, style, 0, 0, refresh->Count(), 1});
        refresh->Push(0);
    }

    // Sizes by width, then height; each with the default rate and its own.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const DlgOptDisplayMode& mode = modes[i];
        if (mode.colorBits < DLGOPTGFXSET_MIN_BITS || mode.width < DLGOPTGFXSET_MIN_WIDTH ||
            mode.height < DLGOPTGFXSET_MIN_HEIGHT)
            continue;
        std::vector<uint32_t>& rates = sizes[{mode.width, mode.height}];
        // The default rate is added once, when a size is first met.
        if (rates.empty())
            rates.push_back(0);
        rates.push_back(mode.refreshRate);
    }
    for (auto& [size, rates] : sizes) {
        // Modes that differ only in their colour depth repeat a rate.
        std::sort(rates.begin(), rates.end());
        // Needs the sorted order, as unique drops only neighbouring repeats: {0, 60, 144, 60}
        // sorts to {0, 60, 60, 144} and ends as {0, 60, 144}. The 0 stays in front because rates
        // are unsigned.
        rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
        entries->Push(DlgOptResolution{GR_MODE_FULLSCREEN, 0, size.first, size.second,
                                       refresh->Count(), uint32_t(rates.size())});
        refresh->Append(rates.data(), unsigned(rates.size()));
    }
}

// Asks for index 0, 1, 2 and so on until the first refusal; if index 0 is refused, the list stays
// empty.
void DlgOptGfxEnumModes(TArray<DlgOptDisplayMode>* modes)
{
    ASSERT_MSG(modes, "modes");
    modes->Clear();
    const unsigned device = GrDeviceGetInterface(nullptr);
    DlgOptDisplayMode mode{};
    for (unsigned index = 0; index < DLGOPTGFXSET_MAX_MODES; ++index) {
        if (!GrDeviceEnumModes(device, 0, index, &mode.width, &mode.height, &mode.colorBits,
                               &mode.refreshRate))
            break;
        modes->Push(mode);
    }
}

// Step 0 gives 32768 (0.5) and step 1000 gives 229376 (3.5); positions outside the range are
// clamped first.
uint32_t DlgOptGfxGammaFromSlider(int32_t slider)
{
    const int32_t s = std::clamp(slider, 0, DLG_OPT_GFX_GAMMA_STEPS);
    const double gamma =
        double(s) / DLG_OPT_GFX_GAMMA_STEPS * DLGOPTGFXSET_GAMMA_RANGE + DLGOPTGFXSET_GAMMA_MIN;
    return uint32_t(std::floor(gamma * DLGOPTGFXSET_FIXED_ONE));
}

int32_t DlgOptGfxSliderFromGamma(uint32_t gamma)
{
    // A metric of 0 is read as gamma 1.0, which gives (1.0 - 0.5) / 3 * 1000 = 166 after rounding
    // down.
    const double g = gamma ? double(gamma) / DLGOPTGFXSET_FIXED_ONE : 1.0;
    const double slider = std::floor((g - DLGOPTGFXSET_GAMMA_MIN) / DLGOPTGFXSET_GAMMA_RANGE *
                                     DLG_OPT_GFX_GAMMA_STEPS);
    return int32_t(std::clamp(slider, 0.0, double(DLG_OPT_GFX_GAMMA_STEPS)));
}

// Sets each engine value along with its preference. Gamma, vertical sync, the frame-rate limit and
// the no-LOD switch belong to no position and stay as they are.
void DlgOptGfxApplyQuality(unsigned position)
{
    ASSERT_MSG(position < std::size(DLGOPTGFXSET_QUALITY),
               "No valid case for switch variable 'quality'");
    const DlgoptgfxsetQuality& q = DLGOPTGFXSET_QUALITY[position];
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, q.terrain);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, int32_t(q.terrain));
    MapSetPref(MAP_PREF_REFLECTIONS, q.reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, int32_t(q.reflections));
    DlgoptgfxsetSetBothModes(GR_METRIC_SHADER_QUALITY, q.shader);
    PrefSetEnum(PREF_ENUM_SHADER_QUALITY, int32_t(q.shader));
    DlgoptgfxsetSetBothModes(GR_METRIC_TEXTURE_FILTER, q.filtering);
    PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, q.filtering);
    AvSetPref(0, q.shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, int32_t(q.shadows));
    DlgoptgfxsetSetBothModes(GR_METRIC_TEXTURE_LOD, q.texture);
    PrefSetValue(PREF_VALUE_TEXTURE_LOD, q.texture);
    DlgOptGfxSetPostProcess(q.postProcess);
    PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, q.playerResolution ? 1 : 0);
    // Comes after both MapSetPref calls, so that it works with the new terrain and reflection
    // levels.
    MapApplyTerrainPrefs();
}

unsigned DlgOptGfxQualityPosition()
{
    // Terrain 1, 2 and 3 are the three lower positions; a stored level
    // beyond them shows the nearest.
    const uint32_t terrain = std::clamp(MapGetPref(MAP_PREF_TEXTURE_QUALITY), 1u, 3u);
    // The clamp also keeps a stored 0 from wrapping around in this unsigned subtraction.
    unsigned position = terrain - 1;
    // Raises the position and never lowers it: terrain 2 with post-processing on shows 2 instead
    // of 1.
    if (PrefGetFlag(PREF_FLAG_POST_PROCESS))
        position = std::max(position, 2u);
    // This pair marks the top position whatever the terrain level is.
    if (MapGetPref(MAP_PREF_REFLECTIONS) == 3 && AvGetPref(0) == 4)
        position = 3;
    return position;
}

bool DlgOptGfxPostProcessAvailable()
{
    return GrDeviceExists();
}

// Stores the flag before looking for a device, so the choice is kept when there is none. The chain
// is started or stopped only if its state differs, which makes repeated calls with the same value
// harmless.
void DlgOptGfxSetPostProcess(bool on)
{
    PrefSetFlag(PREF_FLAG_POST_PROCESS, on ? 1 : 0);
    if (!DlgOptGfxPostProcessAvailable())
        return;
    if (on && !PostProcIsInitialized())
        PostProcInitialize();
    else if (!on && PostProcIsInitialized())
        PostProcShutdown();
}
