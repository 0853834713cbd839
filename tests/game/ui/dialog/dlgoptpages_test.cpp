// The graphics, sound and key binding pages of the options dialog.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frfind.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/services/postproc/ppcontrol.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndoptions.h"
#include "game/agentview/agentview.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/dialog/dlgdev.h"
#include "game/ui/dialog/dlgoptgfx.h"
#include "game/ui/dialog/dlgoptkeys.h"
#include "game/ui/dialog/dlgoptsound.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/uinetwait.h"
#include "tests/game/ui/dialog/dlgopttest.h"
#include "engine/gr/record/grddirecord.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Result of one build: each entry names its slice of the shared `refresh` pool by `firstRefresh`
// and `refreshCount`, so an entry means nothing without the pool it was built with.
struct Resolutions
{
    std::vector<DlgOptResolution> entries;
    std::vector<uint32_t> refresh;
};

// Runs the builder on a plain vector and copies both output arrays out, because the `TArray`
// locals end with this call.
Resolutions Build(const std::vector<DlgOptDisplayMode>& modes)
{
    TArray<DlgOptResolution> entries;
    TArray<uint32_t> refresh;
    DlgOptGfxBuildResolutions(modes.data(), unsigned(modes.size()), &entries, &refresh);
    return Resolutions{{entries.Ptr(), entries.Term()}, {refresh.Ptr(), refresh.Term()}};
}

// Cuts out one entry's rates as the half-open range from `firstRefresh` to `firstRefresh +
// refreshCount`. The index must be below `entries.size()`; nothing checks it here.
std::vector<uint32_t> RatesOf(const Resolutions& r, unsigned index)
{
    const DlgOptResolution& e = r.entries[index];
    return {r.refresh.begin() + e.firstRefresh, r.refresh.begin() + e.firstRefresh + e.refreshCount};
}

TEST(DlgOptGfxResolutionTest, WithoutAUsableModeOnlyTheWindowedEntries)
{
    // Each mode fails by one property. 800 x 600 is accepted at 24 bits in the next test, so here
    // the 16 bits rule it out; 640 x 480 is too small, and 1024 x 599 is one line short of 600.
    const Resolutions r = Build({{800, 600, 16, 60}, {640, 480, 32, 60}, {1024, 599, 32, 60}});
    ASSERT_EQ(r.entries.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.entries[i].mode, GR_MODE_WINDOWED);
        EXPECT_EQ(r.entries[i].windowStyle, i);
        // A windowed entry still owns a slice of the pool, holding the single rate 0.
        EXPECT_EQ(RatesOf(r, i), std::vector<uint32_t>{0});
    }
}

TEST(DlgOptGfxResolutionTest, OneEntryPerSizeWithTheDefaultAndItsRatesAscending)
{
    // The input is out of order on purpose, and 1280 x 1024 comes three times: at 75, at 60, and
    // at 60 again with 24 bits. Sorting and merging both have to happen for the checks below to
    // hold.
    const Resolutions r = Build({{1280, 1024, 32, 75},
                                 {800, 600, 24, 60},
                                 {1280, 1024, 32, 60},
                                 {1280, 1024, 24, 60},
                                 {1280, 960, 32, 60}});
    // Three windowed entries come first, then one for each of the three distinct sizes, so the
    // full-screen sizes start at index 3.
    ASSERT_EQ(r.entries.size(), 6u);
    // Ascending by width, then by height: 1280 x 960 comes before 1280 x 1024.
    const uint32_t sizes[][2] = {{800, 600}, {1280, 960}, {1280, 1024}};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(r.entries[3 + i].mode, GR_MODE_FULLSCREEN);
        EXPECT_EQ(r.entries[3 + i].width, sizes[i][0]);
        EXPECT_EQ(r.entries[3 + i].height, sizes[i][1]);
    }
    // Entry 5 is 1280 x 1024. Its rates begin with the default, 0, and the 60 that was given at
    // two colour depths is listed once.
    EXPECT_EQ(RatesOf(r, 5), (std::vector<uint32_t>{0, 60, 75}));
}

TEST(DlgOptGfxGammaTest, SliderAndFixedPointMetric)
{
    // The metric is gamma times 65536, and the slider's 0 to 1000 spans 0.5 to 3.5, or 196.608 a
    // step. Position 166 gives 32768 + 32636.9, cut to 65404, a little under the exact 65536 of
    // gamma one.
    EXPECT_EQ(DlgOptGfxGammaFromSlider(166), 65404u);
    EXPECT_EQ(DlgOptGfxGammaFromSlider(0), 32768u);
    EXPECT_EQ(DlgOptGfxGammaFromSlider(1000), 229376u);
    // A metric of 0 maps to the default position 166 and is not clamped to the slider's low end.
    EXPECT_EQ(DlgOptGfxSliderFromGamma(0), 166);
    // (65536 - 32768) / 196.608 is 166.67, which is cut to 166. Gamma one therefore does not
    // survive a round trip exactly: it comes back as 65404.
    EXPECT_EQ(DlgOptGfxSliderFromGamma(65536), 166);
    EXPECT_EQ(DlgOptGfxSliderFromGamma(229376), 1000);
}

// Opens the graphics page on a windowed device whose display offers two full-screen sizes, 1024 x
// 768 with one rate and 1280 x 1024 with two. The tests' item counts and indices follow from these
// modes.
class DlgOptGfxTest : public DlgOptTest
{
  protected:
    void SetUp() override
    {
        DlgOptTest::SetUp();
        // The modes must be in place before a page opens, since its resolution list is filled from
        // them.
        DdiRecord::SetModes({{1024, 768, 32, 60}, {1280, 1024, 32, 60}, {1280, 1024, 32, 75}});
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
    }
    void TearDown() override
    {
        // Post-processing is shut down only when a test left it running.
        if (PostProcIsInitialized())
            PostProcShutdown();
        // The recorder's modes are not part of the fixture object, so they would carry over into
        // the next test if they were not cleared.
        DdiRecord::SetModes({});
        DlgOptTest::TearDown();
    }
    uint32_t Open()
    {
        // The page has to exist before `Child` is of any use. The step of zero seconds lets the
        // page run one frame without advancing its timers.
        m_page = FrameCreate(m_parent, 0, 3, DlgOptGraphicsProc, nullptr, u"Graphics");
        Step(0);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // The resolution list's item of a full-screen size.
    uint32_t FullScreenItem(uint32_t width, uint32_t height) const
    {
        const uint32_t list = Child(DLG_OPT_GFX_RESOLUTION_LIST);
        TArray<DlgOptDisplayMode> modes;
        DlgOptGfxEnumModes(&modes);
        TArray<DlgOptResolution> entries;
        TArray<uint32_t> refresh;
        DlgOptGfxBuildResolutions(modes.Ptr(), modes.Count(), &entries, &refresh);
        for (uint32_t i = 0; i < entries.Count(); ++i)
            if (entries[i].width == width && entries[i].height == height)
                return i;
        ADD_FAILURE() << "no entry " << width << " x " << height << " in " << list;
        return 0;
    }
    // Seconds of frames of a tenth of a second each.
    void Wait(float seconds)
    {
        // The sum of tenths is inexact in floating point, so the loop can run a step more or less
        // than expected. Callers should keep clear of a time limit by more than one step.
        for (float t = 0; t < seconds; t += 0.1f)
            Step(0.1f);
    }

    uint32_t m_page = 0;
};

TEST_F(DlgOptGfxTest, TheListsShowTheDisplaysModesAndTheDevicesMode)
{
    Open();
    // Three windowed entries and the two sizes set in `SetUp`.
    EXPECT_EQ(CtlDropListGetCount(Child(DLG_OPT_GFX_RESOLUTION_LIST)), 5u);
    // The values of the windowed items are window styles, so the selected one can be compared
    // directly with the device's borderless metric.
    EXPECT_EQ(DlgOptSelectedValue(Child(DLG_OPT_GFX_RESOLUTION_LIST)),
              GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS));
    // A refresh rate can be chosen only for a full-screen entry; choosing one below enables the
    // list.
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_GFX_REFRESH_LIST)));
    Choose(Child(DLG_OPT_GFX_RESOLUTION_LIST), FullScreenItem(1280, 1024));
    // The default 0, then 60 and 75.
    EXPECT_EQ(CtlDropListGetCount(Child(DLG_OPT_GFX_REFRESH_LIST)), 3u);
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_GFX_REFRESH_LIST)));
}

TEST_F(DlgOptGfxTest, TheHeaderGoesByThePagesOwnName)
{
    Open();
    // The page's header and its advanced panel's.
    uint32_t found = 0;
    // The search returns the number of matches and hands back one of them. Either header may be
    // the one reported, so the next check accepts both.
    EXPECT_EQ(FrameFindShownByName(u"TxtHeader", &found), 2u);
    EXPECT_TRUE(found == Child(DLG_OPT_GFX_HEADER) ||
                FrameGetParent(found) == Child(DLG_OPT_GFX_ADVANCED));
    EXPECT_EQ(FrameFindShownByName(u"HeaderText", &found), 0u);
}

TEST_F(DlgOptGfxTest, ANewFullScreenModeIsUndoneUnlessKeptWithinFifteenSeconds)
{
    Open();
    // Choosing the item switches the device at once; the box then asks whether to keep a mode that
    // is already running.
    Choose(Child(DLG_OPT_GFX_RESOLUTION_LIST), FullScreenItem(1280, 1024));
    EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_FULLSCREEN);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 1280u);
    ASSERT_TRUE(Child(DLG_OPT_GFX_CONFIRM));
    // One second short of the limit, which leaves room for the rounding in `Wait`. The further 1.5
    // seconds below bring the total to 15.5, safely past it.
    Wait(14);
    EXPECT_TRUE(Child(DLG_OPT_GFX_CONFIRM));
    EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_FULLSCREEN);
    Wait(1.5f);
    EXPECT_FALSE(Child(DLG_OPT_GFX_CONFIRM));
    EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_WINDOWED);
    // Values below `DLG_OPT_GFX_WINDOWED_ENTRIES` are the windowed items: the list has to go back
    // along with the device.
    EXPECT_LT(DlgOptSelectedValue(Child(DLG_OPT_GFX_RESOLUTION_LIST)),
              DLG_OPT_GFX_WINDOWED_ENTRIES);

    // Kept: the mode stays after the time-out would have run.
    Choose(Child(DLG_OPT_GFX_RESOLUTION_LIST), FullScreenItem(1024, 768));
    ASSERT_TRUE(Child(DLG_OPT_GFX_CONFIRM));
    // Sends the page the notification of the box's button that keeps the mode, without going
    // through the button. The box is then destroyed so that it cannot time out during the wait.
    FrameNotifyParent(Child(DLG_OPT_GFX_CONFIRM), DLG_MSG_NOTIFY_BTN_6, 0, 0);
    FrameDestroy(Child(DLG_OPT_GFX_CONFIRM));
    Wait(16);
    EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_FULLSCREEN);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 1024u);
    // Keeping the mode also stores it: the windowed preference is now off.
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_WINDOWED));
}

// In the dialog the page scrolls in a view: the keep-or-undo box shows
// whole, centred on the screen, however the view clips the page.
TEST_F(DlgOptGfxTest, TheKeepOrUndoBoxIsNotClippedByThePagesView)
{
    // The view creates the page itself from this procedure, so the page's id has to be fetched
    // from the view afterwards instead of coming from `FrameCreate`.
    CtlViewCreateRec page{0, DlgOptGraphicsProc, nullptr};
    const uint32_t view =
        FrameCreate(m_parent, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 3, UiCtlViewProc, &page, u"View");
    // Far too small an area to hold the box, and well left of the screen's centre, so a box
    // clipped to the view or centred in it fails the checks below.
    FrameSetRect(view, FramePoint{100, 100}, FramePoint{400, 120});
    Step(0);
    Step(0);
    m_page = CtlViewGetPage(view);
    ASSERT_TRUE(m_page);
    Choose(Child(DLG_OPT_GFX_RESOLUTION_LIST), FullScreenItem(1280, 1024));
    const uint32_t box = Child(DLG_OPT_GFX_CONFIRM);
    ASSERT_TRUE(box);
    // A frame has to pass after the box is created before its rectangle and clip are read.
    Step(0);
    const FrameRect rect = FrameLookup(box)->rect.m_frame;
    const FrameRect clip = FrameGetClipRect(box);
    // An empty rectangle would lie inside nearly any clip, so the width is checked first.
    EXPECT_GT(rect.right - rect.left, 0.0f);
    EXPECT_LE(clip.left, rect.left);
    // The y axis points up: bottom is the smaller value and top the larger, hence the opposite
    // comparisons.
    EXPECT_LE(clip.bottom, rect.bottom);
    EXPECT_GE(clip.right, rect.right);
    EXPECT_GE(clip.top, rect.top);
    // 512 is half of a screen 1024 wide.
    EXPECT_NEAR((rect.left + rect.right) / 2, 512.0f, 1.0f) << "centred on the screen";
}

TEST_F(DlgOptGfxTest, AModeTheDeviceRefusesIsRevertedAtOnce)
{
    Open();
    // The device refuses the next mode it is asked to validate.
    DdiRecord::ForceResult(DDI_CMD_VALIDATE, DDI_RESULT_FAILURE);
    // The hook lifts the forced failure as soon as a validate command is recorded. Without it the
    // return to windowed mode would be refused as well, and the revert could not be seen.
    DdiRecord::SetCommandHook([](uint32_t, const DdiRecord::Record& record) {
        if (record.type == DDI_CMD_VALIDATE)
            DdiRecord::ForceResult(DDI_CMD_VALIDATE, 0);
    });
    Choose(Child(DLG_OPT_GFX_RESOLUTION_LIST), FullScreenItem(1280, 1024));
    // The hook belongs to the recorder, not to this test, so it is taken off before it can affect
    // later commands.
    DdiRecord::SetCommandHook(nullptr);
    EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_WINDOWED);
    EXPECT_TRUE(Child(DLG_OPT_GFX_REFUSED));
    // A refused mode never ran, so there is nothing to keep or undo: the page shows the refusal
    // box instead.
    EXPECT_FALSE(Child(DLG_OPT_GFX_CONFIRM));
    EXPECT_LT(DlgOptSelectedValue(Child(DLG_OPT_GFX_RESOLUTION_LIST)),
              DLG_OPT_GFX_WINDOWED_ENTRIES);
}

TEST_F(DlgOptGfxTest, QualityThreeThenTwoLeavesShadowsThreeAndReflectionsTwo)
{
    Open();
    // Position 3 puts shadows at 4 and reflections at 3. Going down to 2 afterwards shows that the
    // slider lowers settings as well as raising them.
    Slide(Child(DLG_OPT_GFX_QUALITY_SLIDER), 3);
    EXPECT_EQ(AvGetPref(0), 4u);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3u);
    // The position is worked out back from the settings, so this checks that the levels just
    // written are recognised as position 3.
    EXPECT_EQ(DlgOptGfxQualityPosition(), 3u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION), 1);
    Slide(Child(DLG_OPT_GFX_QUALITY_SLIDER), 2);
    EXPECT_EQ(AvGetPref(0), 3u);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 2u);
    // The stored preferences must agree with the live values, or the next start would bring back
    // other levels.
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY), 3);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_REFLECTIONS), 2);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION), 0);
    EXPECT_EQ(DlgOptGfxQualityPosition(), 2u);
    // The advanced panel follows.
    const uint32_t advanced = Child(DLG_OPT_GFX_ADVANCED);
    EXPECT_EQ(DlgOptSelectedValue(FrameGetChild(advanced, DLG_OPT_ADV_SHADOW_LIST)), 3u);
}

// Each quality list shows a choice on opening: the stored level, or the
// nearest the list offers (terrain 0 and 4 are levels the list lacks); and
// opening changes no setting.
TEST_F(DlgOptGfxTest, TheQualityListsSelectTheStoredLevels)
{
    // Fields in order: the three levels to store, the terrain level the list should show, and the
    // slider position. In these rows the slider follows the reflections level; shadows take each
    // level from 0 to 4 without moving it.
    struct Case
    {
        uint32_t terrain, reflections, shadows;
        uint32_t shownTerrain;
        unsigned slider;
    } const cases[] = {
        {3, 2, 2, 3, 2}, {2, 1, 3, 2, 1}, {1, 0, 0, 1, 0}, {0, 0, 1, 1, 0}, {4, 3, 4, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "terrain " << c.terrain);
        // The levels are set before `Open`, because the page picks its selections when it is
        // created.
        MapSetPref(MAP_PREF_TEXTURE_QUALITY, c.terrain);
        MapSetPref(MAP_PREF_REFLECTIONS, c.reflections);
        AvSetPref(0, c.shadows);
        PrefSetFlag(PREF_FLAG_POST_PROCESS, 0);
        Open();
        const uint32_t advanced = Child(DLG_OPT_GFX_ADVANCED);
        EXPECT_EQ(DlgOptSelectedValue(FrameGetChild(advanced, DLG_OPT_ADV_TERRAIN_LIST)),
                  c.shownTerrain);
        EXPECT_EQ(DlgOptSelectedValue(FrameGetChild(advanced, DLG_OPT_ADV_REFLECT_LIST)),
                  c.reflections);
        EXPECT_EQ(DlgOptSelectedValue(FrameGetChild(advanced, DLG_OPT_ADV_SHADOW_LIST)), c.shadows);
        // No level was stored for textures or shaders here, so the check is just that some item is
        // selected.
        EXPECT_NE(DlgOptSelectedValue(FrameGetChild(advanced, DLG_OPT_ADV_TEXTURE_LIST)),
                  DLG_OPT_NONE);
        EXPECT_NE(DlgOptSelectedValue(FrameGetChild(advanced, DLG_OPT_ADV_SHADER_LIST)),
                  DLG_OPT_NONE);
        EXPECT_EQ(CtlSliderGetValue(Child(DLG_OPT_GFX_QUALITY_SLIDER)), int32_t(c.slider));
        // Where the list shows a nearby level, the stored one must stay: terrain 0 is shown as 1
        // and 4 as 3, yet 0 and 4 are read back.
        EXPECT_EQ(MapGetPref(MAP_PREF_TEXTURE_QUALITY), c.terrain);
        EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), c.reflections);
        EXPECT_EQ(AvGetPref(0), c.shadows);
        // Each row needs a fresh page, as the selections are made on opening.
        FrameDestroy(m_page);
    }
}

TEST_F(DlgOptGfxTest, AutoDetectSetsGammaOneOnBothModes)
{
    Open();
    const uint32_t advanced = Child(DLG_OPT_GFX_ADVANCED);
    Click(FrameGetChild(advanced, DLG_OPT_ADV_AUTO_DETECT));
    // 65404 is what slider position 166 converts to, not the exact 65536. Both modes are checked
    // although the device is windowed, so that a later switch to full screen finds the same gamma.
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA), 65404u);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_GAMMA), 65404u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA), 65404u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_VERTICAL_SYNC), 1);
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(advanced, DLG_OPT_ADV_GAMMA_SLIDER)),
              DLG_OPT_GFX_GAMMA_DEFAULT);
}

// Opens the sound page. Its controls change the sound engine's own settings, which outlive the
// page, so `TearDown` resets them.
class DlgOptSoundTest : public DlgOptTest
{
  protected:
    void TearDown() override
    {
        SndResetDefaults();
        SndSetMasterVolume(1);
        DlgOptTest::TearDown();
    }
    uint32_t Open()
    {
        m_page = FrameCreate(m_parent, 0, 3, DlgOptSoundProc, nullptr, u"Sound");
        Step(0);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }

    uint32_t m_page = 0;
};

TEST_F(DlgOptSoundTest, SlidersAndSwitchesReachTheEngineAndDefaultsSetMasterToHundred)
{
    // Stored before the page opens, so the slider has to pick it up; 40 also differs from the
    // default of 100 checked at the end.
    PrefSetValue(PREF_VALUE_VOL_MASTER, 40);
    Open();
    EXPECT_EQ(CtlSliderGetValue(Child(DLG_OPT_SND_MASTER_SLIDER)), 40);
    Slide(Child(DLG_OPT_SND_MUSIC_SLIDER), 30);
    // The slider and the preference count in percent, the engine from 0 to 1: 30 becomes 0.3,
    // compared with a tolerance because it is a float.
    EXPECT_NEAR(SndGetVolume(SND_TYPE_MUSIC), 0.3f, 1e-3f);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 30u);
    Slide(Child(DLG_OPT_SND_QUALITY_SLIDER), 4);
    EXPECT_EQ(SndGetQuality(), 4);
    // This box works the other way round: clearing it turns global focus on.
    Check(Child(DLG_OPT_SND_CHECK_BACKGROUND), false);
    EXPECT_TRUE(SndGetGlobalFocus());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS), 1);

    // Master, music and quality stand at 40, 30 and 4 by now, so none of the values below can pass
    // merely by being left alone.
    Click(Child(DLG_OPT_SND_DEFAULTS));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 80u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), 2u);
    EXPECT_EQ(CtlSliderGetValue(Child(DLG_OPT_SND_MASTER_SLIDER)), 100);
    EXPECT_EQ(CtlSliderGetValue(Child(DLG_OPT_SND_MUSIC_SLIDER)), 80);
    EXPECT_TRUE(CtlBtnGetChecked(Child(DLG_OPT_SND_CHECK_BACKGROUND)));
}

TEST_F(DlgOptSoundTest, EachSwitchSetsTheEngineAndItsFlagBothWays)
{
    Open();
    struct Case
    {
        uint32_t box;
        // The engine's getter for the setting, so that one loop can check all three switches.
        bool (*engine)();
        unsigned pref;
        bool inverted; // checked while the setting is off
    };
    const Case cases[] = {
        {DLG_OPT_SND_CHECK_BACKGROUND, SndGetGlobalFocus, PREF_FLAG_SOUND_GLOBAL_FOCUS, true},
        {DLG_OPT_SND_CHECK_STEREO, SndGetOptimizeStereo, PREF_FLAG_SOUND_OPTIMIZE_STEREO, false},
        {DLG_OPT_SND_CHECK_EAX, SndIsEaxEnabled, PREF_FLAG_SOUND_EAX, false},
    };
    for (const Case& c : cases) {
        // Ending on the value it began with makes the box go through both changes, whatever state
        // it opened in.
        for (const bool checked : {true, false, true}) {
            Check(Child(c.box), checked);
            // Flips the expectation for an inverted box: background checked gives `true != true`,
            // so global focus is off.
            const bool on = checked != c.inverted;
            EXPECT_EQ(c.engine(), on) << c.box << " checked " << checked;
            EXPECT_EQ(PrefGetFlag(c.pref), on ? 1 : 0) << c.box << " checked " << checked;
        }
    }
    // A click that checks nothing changes no setting.
    FrameNotifyParent(Child(DLG_OPT_SND_CHECK_STEREO), CTLBTN_NOTIFY_CLICKED, 0, 0);
    // The loop left stereo checked and therefore on. The notification carries no checked state,
    // and the setting must not be switched off by it.
    EXPECT_TRUE(SndGetOptimizeStereo());
}

TEST_F(DlgOptSoundTest, WithoutHardwareThreeDBothDeviceBoxesStayOff)
{
    Open();
    const uint32_t hw = Child(DLG_OPT_SND_CHECK_HARDWARE_3D);
    const uint32_t eax = Child(DLG_OPT_SND_CHECK_EAX);
    // The rest of the test depends on a sound device without hardware 3D.
    EXPECT_FALSE(SndHasHardware3d());
    EXPECT_FALSE(FrameIsEnabled(hw));
    EXPECT_FALSE(FrameIsEnabled(eax));
    // Checking hardware 3D enables effects only on a device that has them;
    // clearing it clears and disables them.
    Check(hw, true);
    // Compared with what the device reports rather than with a fixed value.
    EXPECT_EQ(FrameIsEnabled(eax), SndHasEax());
    // Checks the effects box directly, so that clearing hardware 3D has a mark to remove.
    CtlBtnSetChecked(eax, true);
    Check(hw, false);
    EXPECT_FALSE(FrameIsEnabled(eax));
    EXPECT_FALSE(CtlBtnGetChecked(eax));
    EXPECT_FALSE(SndIsHardware3dEnabled());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D), 0);
}

TEST(DlgOptSoundPluginTest, AnIconOnlyForStatesOneToThree)
{
    const struct
    {
        int state;
        bool shown;
        int32_t image;
        uint32_t tooltip;
    } cases[] = {{-1, false, 0, 0}, {0, false, 0, 0}, {1, true, 1, 481},
                 {2, true, 3, 482}, {3, true, 0, 483}, {4, false, 0, 0}};
    for (const auto& c : cases) {
        // Neither start value occurs in the table, so a call that returns true without writing its
        // outputs is caught. For hidden states the outputs are not looked at.
        int32_t image = -7;
        uint32_t tooltip = 7;
        EXPECT_EQ(DlgOptSoundPluginIcon(c.state, &image, &tooltip), c.shown) << c.state;
        if (c.shown) {
            EXPECT_EQ(image, c.image) << c.state;
            EXPECT_EQ(tooltip, c.tooltip) << c.state;
        }
    }
}

// The key table as the page edits it.
std::vector<uint32_t> Defaults()
{
    // The table is indexed by key and holds the action that key triggers, with `PREF_KEYS`
    // entries.
    const int32_t* defaults = ConstKeyGetDefaultBindings();
    return {defaults, defaults + PREF_KEYS};
}

TEST(DlgOptKeyTableTest, ABoundKeyMovesTheReservedKeyNeverAndUndoFollowsDefaults)
{
    std::vector<uint32_t> start = Defaults();
    // Key 5 bound to 130, key 6 to 140: key 6 moves to 130.
    start[5] = 130;
    start[6] = 140;
    CDlgOptKeyTable table;
    table.Open(start.data());
    // `CanAssign` turns down a pair that would change nothing, the reserved key, and indices just
    // outside the table on both sides: -1 and `PREF_KEYS`.
    EXPECT_FALSE(table.CanAssign(5, 130)) << "already bound to it";
    EXPECT_FALSE(table.CanAssign(int32_t(DLG_OPT_KEYS_RESERVED), 130));
    EXPECT_FALSE(table.CanAssign(-1, 130));
    EXPECT_FALSE(table.CanAssign(int32_t(PREF_KEYS), 130));
    ASSERT_TRUE(table.CanAssign(6, 130));
    table.Assign(6, 130);
    EXPECT_EQ(table.Get(6), 130u);
    EXPECT_TRUE(table.DiffersFromSaved());

    table.Remove(5);
    // A removed key holds its own number, which is how the table marks a key with no action.
    EXPECT_EQ(table.Get(5), 5u);

    table.RestoreDefaults();
    EXPECT_FALSE(table.DiffersFromDefaults());
    EXPECT_TRUE(table.DiffersFromSaved());
    // Undo goes back to the table given to `Open`, including its changed keys 5 and 6, and not to
    // the defaults restored just before.
    table.Undo();
    EXPECT_EQ(std::vector<uint32_t>(table.Table(), table.Table() + PREF_KEYS), start);
}

class DlgOptKeysTest : public DlgOptTest
{
  protected:
    uint32_t Open()
    {
        m_page = FrameCreate(m_parent, 0, 3, DlgOptKeysProc, nullptr, u"Keys");
        Step(0);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    void Capture(int32_t key)
    {
        // Reports a key to the page as the capture control would. Casting through `intptr_t` keeps
        // the sign of a negative key.
        FrameNotifyParent(Child(DLG_OPT_KEYS_CAPTURE), DLG_KEY_CAPTURE_NOTIFY_KEY,
                          uintptr_t(intptr_t(key)), 0);
    }
    void PickAction(uint32_t action)
    {
        // The action list sits inside a scrolling view, so the child found by code is the view and
        // the list is its page.
        const uint32_t list = CtlViewGetPage(Child(DLG_OPT_KEYS_ACTIONS));
        CtlFrameListSelect(list, action);
    }

    uint32_t m_page = 0;
};

TEST_F(DlgOptKeysTest, AssignRemoveDefaultsAndUndoAreStoredAtOnce)
{
    // With the defaults stored first, the table equals both the defaults and the saved state,
    // which is why both buttons start disabled.
    PrefSetKeys(PREF_KEYS, reinterpret_cast<const uint32_t*>(ConstKeyGetDefaultBindings()));
    Open();
    ASSERT_TRUE(DlgOptKeysGetTable());
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_KEYS_DEFAULTS)));
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_KEYS_UNDO)));
    // An action no key triggers by default.
    uint32_t action = DLG_OPT_KEYS_FIRST_ACTION;
    const std::vector<uint32_t> defaults = Defaults();
    // An action that already had a key would show rows in the bound list and upset the counts of 0
    // and 1 below. The assertion after the loop stops the test if no free action is left.
    while (std::find(defaults.begin(), defaults.end(), action) != defaults.end())
        ++action;
    ASSERT_LE(action, DLG_OPT_KEYS_LAST_ACTION);
    PickAction(action);
    EXPECT_EQ(CtlListGetRowCount(Child(DLG_OPT_KEYS_BOUND)), 0u);

    // The reserved key leaves the button disabled with an action picked, so enabling it for key 50
    // depends on the key alone.
    Capture(int32_t(DLG_OPT_KEYS_RESERVED));
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_KEYS_ASSIGN)));
    Capture(50);
    ASSERT_TRUE(FrameIsEnabled(Child(DLG_OPT_KEYS_ASSIGN)));
    Click(Child(DLG_OPT_KEYS_ASSIGN));
    EXPECT_EQ(PrefGetKeys()[50], action);
    // Key 50 now has this action, and the same pair cannot be assigned twice.
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_KEYS_ASSIGN)));
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_KEYS_DEFAULTS)));
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_KEYS_UNDO)));
    ASSERT_EQ(CtlListGetRowCount(Child(DLG_OPT_KEYS_BOUND)), 1u);

    const uint32_t bound = Child(DLG_OPT_KEYS_BOUND);
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_KEYS_REMOVE)));
    // Selects the row and then sends the page the list's selection notification, so that Remove
    // has a row to work on when it is clicked.
    CtlListSelect(bound, 0);
    FrameNotifyParent(bound, CTL_LIST_NOTIFY_SELECTION, 0, 0);
    Click(Child(DLG_OPT_KEYS_REMOVE));
    // Back to its own number, the mark of an unbound key, and stored without any further
    // confirmation.
    EXPECT_EQ(PrefGetKeys()[50], 50u);
    EXPECT_EQ(CtlListGetRowCount(bound), 0u);

    Click(Child(DLG_OPT_KEYS_DEFAULTS));
    EXPECT_EQ(PrefGetKeys()[50], uint32_t(ConstKeyGetDefaultBindings()[50]));
    // The saved table was the defaults, so restoring them leaves nothing to undo.
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_KEYS_UNDO)));
}

// ---------------------------------------------------------------------------
// The developer sound dialog: its rows of label, slider and value, and what
// a slider's move changes.

class DlgDevSoundTest : public DlgOptTest
{
  protected:
    void SetUp() override
    {
        DlgOptTest::SetUp();
        DlgDevSoundGetSettings(m_saved);
    }
    void TearDown() override
    {
        // The settings outlive the dialog: put back what the test found.
        if (m_dialog && FrameIsValid(m_dialog)) {
            // In the order of the settings array, since `m_saved[row]` goes to `sliders[row]`.
            // Moving a slider is what writes the setting, so this has to happen while the dialog
            // still exists, before the base class tears down.
            const uint32_t sliders[4] = {DLG_DEV_SOUND_FALLOFF_SLIDER, DLG_DEV_SOUND_MIN_SLIDER,
                                         DLG_DEV_SOUND_MAX_SLIDER, DLG_DEV_SOUND_DEF_SLIDER};
            for (unsigned row = 0; row < 4; ++row)
                Slide(Child(sliders[row]), m_saved[row]);
        }
        DlgOptTest::TearDown();
    }
    uint32_t Open()
    {
        m_dialog = FrameCreate(m_parent, 0, 5, DlgDevSoundProc, nullptr, u"DlgDevSound");
        FrameSetRect(m_dialog, FramePoint{0, 0}, FramePoint{404, 700});
        Step(0);
        return m_dialog;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    // The literal a text child shows.
    std::u16string Shown(uint32_t code) const
    {
        TArray<char16_t> text;
        CtlTextGetCoded(Child(code), &text);
        // An empty array has no terminator to read up to, so it is turned into an empty string
        // separately.
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static std::u16string Literal(const std::u16string& text)
    {
        // Text controls hand back coded text, so the expected string is encoded the same way
        // before the two are compared.
        return TextEncode(8, TEXT_PARAM_LITERAL_1, text.c_str(), TEXT_PARAM_END);
    }

    uint32_t m_dialog = 0;
    int32_t m_saved[4] = {};
};

TEST_F(DlgDevSoundTest, EachRowShowsItsLabelSliderAndValue)
{
    Open();
    struct Row
    {
        // Code of the row's label; the slider is at `base + 1` and the value text at `base + 2`.
        uint32_t base;
        std::u16string label;
        int32_t min, max, value;
        std::string shown;
    };
    int32_t settings[4];
    DlgDevSoundGetSettings(settings);
    char falloff[16];
    // The roll-off is kept in hundredths: a setting of 250 reads "2.50".
    std::snprintf(falloff, sizeof(falloff), "%.2f", double(settings[0]) / 100);
    // Each row takes three codes, so the last category's label lies three codes times the number
    // of categories less one past the first.
    const uint32_t lastCategory = DLG_DEV_SOUND_CATEGORY_FIRST + 3 * (DLG_DEV_SOUND_CATEGORIES - 1);
    const Row rows[] = {
        {0, u"FallOff", 0, 1000, settings[0], falloff},
        {3, u"MinDist", 0, 100, settings[1], std::to_string(settings[1]) + "%"},
        {9, u"DefDist", 1, 500, settings[3], std::to_string(settings[3]) + "'"},
        {DLG_DEV_SOUND_CATEGORY_FIRST, u"default", -4000, 0, 0, "0"},
        {lastCategory, u"speech", -4000, 0, 0, "0"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Shown(row.base), Literal(row.label)) << row.base;
        EXPECT_EQ(Shown(row.base + 2), Literal(std::u16string(row.shown.begin(), row.shown.end())))
            << row.base;
        const uint32_t slider = Child(row.base + 1);
        ASSERT_TRUE(slider) << row.base;
        EXPECT_EQ(CtlSliderGetValue(slider), row.value) << row.base;
        // Both ends of the range are the slider's.
        CtlSliderSetValue(slider, row.max);
        // A slider with a narrower range would clamp the value and read back something else.
        EXPECT_EQ(CtlSliderGetValue(slider), row.max) << row.base;
        CtlSliderSetValue(slider, row.min);
        EXPECT_EQ(CtlSliderGetValue(slider), row.min) << row.base;
        CtlSliderSetValue(slider, row.value);
        // Label, slider and value stand side by side on one row.
        FramePoint label{}, value{}, at{};
        FrameGetGeometry(Child(row.base), &label, nullptr, nullptr, nullptr);
        FrameGetGeometry(slider, &at, nullptr, nullptr, nullptr);
        FrameGetGeometry(Child(row.base + 2), &value, nullptr, nullptr, nullptr);
        EXPECT_EQ(label.y, at.y) << row.base;
        EXPECT_EQ(value.y, at.y) << row.base;
        EXPECT_LT(label.x, at.x) << row.base;
        EXPECT_LT(at.x, value.x) << row.base;
    }
}

TEST_F(DlgDevSoundTest, ASliderMoveShowsItsValueAndKeepsTheSetting)
{
    Open();
    Slide(Child(DLG_DEV_SOUND_FALLOFF_SLIDER), 250);
    // The value text follows its slider by one code.
    EXPECT_EQ(Shown(DLG_DEV_SOUND_FALLOFF_SLIDER + 1), Literal(u"2.50"));
    Slide(Child(DLG_DEV_SOUND_CATEGORY_FIRST + 1), -1200);
    EXPECT_EQ(Shown(DLG_DEV_SOUND_CATEGORY_FIRST + 2), Literal(u"-1200"));
    int32_t settings[4];
    DlgDevSoundGetSettings(settings);
    EXPECT_EQ(settings[0], 250);

    // Opened again, the dialog starts from the kept roll-off.
    FrameDestroy(m_dialog);
    // The new dialog can know the value only from the kept setting, as the old one and its slider
    // are gone.
    Open();
    EXPECT_EQ(CtlSliderGetValue(Child(DLG_DEV_SOUND_FALLOFF_SLIDER)), 250);
    EXPECT_EQ(Shown(DLG_DEV_SOUND_FALLOFF_SLIDER + 1), Literal(u"2.50"));
    // Category volumes are not kept: the -1200 set above is back at 0.
    EXPECT_EQ(CtlSliderGetValue(Child(DLG_DEV_SOUND_CATEGORY_FIRST + 1)), 0);
}

} // namespace
