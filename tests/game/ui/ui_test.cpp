// The UI's start: the frame-rate cap, the adapter warnings, the display
// device's modes and fall-backs on a scripted device, the kept log-in record.
#include "game/ui/ui.h"

#include "engine/controls/ctltextmlicons.h"
#include "engine/gr/grtexture.h"
#include "game/const/consttext.h"
#include "game/ui/uiroot.h"
#include "tests/game/ui/uitest.h"
#include "tools/content/contentui.h"

#include <functional>

TEST(UiFrameRate, FollowsTheRequestTheOptionThePreferenceAndTheSync)
{
    struct Case
    {
        unsigned requested, fps, limit, refresh;
        bool syncs;
        unsigned expected;
    } cases[] = {
        {0, 0, 0, 60, false, 400},   // no request: the most
        {45, 0, 1, 60, false, 30},   // limit 30: a request above it gives 30
        {20, 0, 1, 60, false, 20},   // ... one below stays
        {5, 0, 1, 60, false, 15},    // ... and is clamped
        {0, 0, 1, 60, false, 30},    // no request under limit 30
        {90, 0, 2, 60, false, 60},   // limit 60
        {50, 0, 2, 60, false, 50},   //
        {200, 0, 3, 75, false, 75},  // the display's rate
        {10, 0, 3, 75, false, 15},   //
        {0, 500, 1, 60, false, 400}, // the fps option wins over the preference
        {0, 24, 0, 60, false, 24},   {0, 10, 0, 60, false, 15}, {500, 0, 0, 60, false, 400},
        {60, 0, 0, 60, true, 0},  // vertical sync paces at the rate: no cap
        {120, 0, 0, 60, true, 0}, //
        {30, 0, 1, 60, true, 30}, // below the refresh rate the cap stays
        {45, 0, 1, 30, true, 0},  // 30 is the refresh rate
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiComputeFrameRate(c.requested, c.fps, c.limit, c.refresh, c.syncs), c.expected)
            << c.requested << " " << c.fps << " " << c.limit << " " << c.refresh << " " << c.syncs;
}

TEST(UiAdapter, WarnsAboutAlwaysWarnRowsUnknownVendorsAndNewAdaptersOnce)
{
    struct Case
    {
        uint32_t vendor, device, lastDevice;
        bool warn;
        uint32_t storedAfter;
    } cases[] = {
        {0x10DE, 0x0028, 0x0028, true, 0x0028},  // always, even when stored
        {0x5333, 0x8D04, 0, true, 0},            // always-warn row of an unknown vendor
        {0x5333, 0x8D05, 0, true, 0x8D05},       // unknown vendor, first start
        {0x5333, 0x8D05, 0x8D05, false, 0x8D05}, // ... never again
        {0x10DE, 0x0105, 0, true, 0x0105},       // new-adapter row
        {0x10DE, 0x0105, 0x0105, false, 0x0105},
        {0x10DE, 0x0200, 0, false, 0x0200}, // known vendor, no row
        {0x8086, 0x7125, 7, true, 0x7125},
        {0x1002, 0x4C5A, 0, true, 0x4C5A},
        {0x1002, 0x4C5B, 0, false, 0x4C5B},
        {0, 0, 0, false, 0},     // no PCI ids and the same stored: quiet
        {0, 0, 0x1234, true, 0}, // no PCI ids: an unknown vendor
    };
    for (const Case& c : cases) {
        uint32_t last = c.lastDevice;
        EXPECT_EQ(UiAdapterNeedsWarning(c.vendor, c.device, &last), c.warn)
            << std::hex << c.vendor << ":" << c.device;
        EXPECT_EQ(last, c.storedAfter) << std::hex << c.vendor << ":" << c.device;
    }
}

namespace {

// What the device was asked to validate: (mode, full-screen width, height,
// colour bits, refresh, multi-sample).
struct UiTestValidate
{
    uint32_t mode, width, height, bits, refresh, multiSample;
};

} // namespace

class UiDeviceTest : public UiTest
{
  protected:
    // Runs UiCreateDevice with validations that fail until the n-th (0:
    // all fail); returns the validations seen.
    std::vector<UiTestValidate> Run(unsigned succeedAt, bool safeStart, bool* result)
    {
        std::vector<UiTestValidate> seen;
        HGrDevice device = nullptr;
        unsigned count = 0;
        DdiRecord::SetCommandHook([&](uint32_t deviceId, const DdiRecord::Record& record) {
            if (record.type != DDI_CMD_VALIDATE || !device)
                return;
            ++count;
            // The back end reads the mode being validated through the
            // layer's callbacks, as a hardware one would.
            const DdiCallbacks* cb = DdiRecord::DeviceCallbacks(deviceId);
            UiTestValidate v = {};
            cb->deviceGetMode(deviceId, &v.mode);
            cb->deviceGetMetric(deviceId, GR_METRIC_WIDTH, &v.width);
            cb->deviceGetMetric(deviceId, GR_METRIC_HEIGHT, &v.height);
            cb->deviceGetMetric(deviceId, GR_METRIC_COLOR_BITS, &v.bits);
            cb->deviceGetMetric(deviceId, GR_METRIC_REFRESH_RATE, &v.refresh);
            cb->deviceGetMetric(deviceId, GR_METRIC_MULTISAMPLE, &v.multiSample);
            seen.push_back(v);
            DdiRecord::ForceResult(DDI_CMD_VALIDATE,
                                   count + 1 == succeedAt ? 0 : DDI_RESULT_FAILURE);
        });
        DdiRecord::ForceResult(DDI_CMD_VALIDATE, succeedAt == 1 ? 0 : DDI_RESULT_FAILURE);
        // The hook reads the device of the call; it is known once created.
        HGrDevice* out = &device;
        *result = UiCreateDevice(out, safeStart);
        DdiRecord::SetCommandHook(nullptr);
        DdiRecord::ForceResult(DDI_CMD_VALIDATE, 0);
        if (device)
            HandleClose(device);
        return seen;
    }
};

TEST_F(UiDeviceTest, SafeStartAndAMissingRefreshRateAskForTheDriversDefault)
{
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    DdiRecord::SetModes({{800, 600, 24, 60}, {1280, 1024, 24, 60}, {1280, 1024, 24, 75}});
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1280);
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, 1024);
    PrefSetValue(PREF_VALUE_REFRESH, 75);
    bool ok = false;
    auto seen = Run(1, false, &ok);
    EXPECT_TRUE(ok);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().width, 1280u);
    EXPECT_EQ(seen.back().refresh, 75u);

    seen = Run(1, true, &ok); // Alt, Control and Shift held
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().width, 800u);
    EXPECT_EQ(seen.back().height, 600u);
    EXPECT_EQ(seen.back().refresh, 0u);

    PrefSetValue(PREF_VALUE_REFRESH, 70); // not listed: the default, not the nearest
    seen = Run(1, false, &ok);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().width, 1280u);
    EXPECT_EQ(seen.back().refresh, 0u);
}

TEST_F(UiDeviceTest, FallsBackThroughSmallerModesUntilOneValidates)
{
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    DdiRecord::SetModes({{1280, 1024, 24, 60}});
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1280);
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, 1024);
    PrefSetValue(PREF_VALUE_REFRESH, 60);
    PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, 2);
    bool ok = true;
    const auto all = Run(0, false, &ok);
    EXPECT_FALSE(ok);
    // The preferred mode, without multi-sampling, at the driver's refresh
    // rate, then the smaller full screens.
    const uint32_t expected[][4] = {{1280, 1024, 24, 60}, {1280, 1024, 24, 60}, {1280, 1024, 24, 0},
                                    {1024, 768, 32, 0},   {1024, 768, 16, 0},   {800, 600, 32, 0},
                                    {800, 600, 16, 0},    {640, 480, 16, 0}};
    // Validations the device made on its own (at creation) come first.
    ASSERT_GE(all.size(), std::size(expected));
    const size_t first = all.size() - std::size(expected);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const UiTestValidate& v = all[first + i];
        EXPECT_EQ(v.mode, GR_MODE_FULLSCREEN) << i;
        EXPECT_EQ(v.width, expected[i][0]) << i;
        EXPECT_EQ(v.height, expected[i][1]) << i;
        EXPECT_EQ(v.bits, expected[i][2]) << i;
        EXPECT_EQ(v.refresh, expected[i][3]) << i;
        EXPECT_EQ(v.multiSample, i == 0 ? 2u : 0u) << i;
    }

    // The first smaller mode that validates ends the chain.
    const auto some = Run(unsigned(first) + 5, false, &ok);
    EXPECT_TRUE(ok);
    ASSERT_FALSE(some.empty());
    EXPECT_EQ(some.back().width, 1024u);
    EXPECT_EQ(some.back().bits, 16u);
}

TEST_F(UiDeviceTest, TheKeptRecordLosesItsSecretsWhenWiped)
{
    MainLoginRecord record = {};
    StrCopy(record.email, u"ann@example.org", MAIN_EMAIL_CHARS);
    StrCopy(record.password, u"pa55word", MAIN_PASSWORD_CHARS);
    StrCopy(record.securityCharacterName, u"Ann Kept", MAIN_CHARACTER_CHARS);
    UiKeepLoginRecord(&record);
    ASSERT_TRUE(UiGetLoginRecord());
    EXPECT_EQ(std::u16string(UiGetLoginRecord()->password), u"pa55word");
    UiWipeLoginSecrets();
    const MainLoginRecord* kept = UiGetLoginRecord();
    EXPECT_EQ(std::u16string(kept->email), u"ann@example.org");
    for (char16_t c : kept->password)
        ASSERT_EQ(c, 0);
    for (char16_t c : kept->securityCharacterName)
        ASSERT_EQ(c, 0);
}

// The start-up's frame content over the realm's UI files: every UI font,
// text style and the forms reach the frame system, and the forms file
// places the root's window buttons where the root's own anchors put them.
class UiStartTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (const ContentArtFile& file : ContentUiBuild()) {
            unsigned error = 0;
            HFile out = FileOpenStream(m_env.Archive(), file.fileId, 0, FILE_OPEN_WRITE, &error);
            ASSERT_TRUE(out) << error;
            FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
            HandleClose(out);
        }
    }

    void TearDown() override
    {
        CtlTextMlSetIconSheet(nullptr, GrDims{0, 0}, GrPos{0, 0}, GrDims{0, 0}, FramePoint{0, 0});
        FrFontResetTable();
        FrTextStyleReset();
        UiTest::TearDown();
    }
};

TEST_F(UiStartTest, RegistersTheFontsStylesIconSheetAndForms)
{
    UiRegisterFrameContent();
    EXPECT_EQ(Logged("Failed to load form file"), 0u);
    EXPECT_TRUE(FrameSetForm(0, u"SCREEN"));
    for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTextStyle* style = ConstTextStyleGet(i);
        if (style->name[0]) {
            EXPECT_EQ(FrTextStyleFindByTag(style->name), int32_t(style->id)) << i;
        }
    }
    // Every index of every set and scale level answers with a font, also
    // where the font table has a hole.
    for (unsigned set = 0; set <= 8; ++set) {
        for (int32_t level = 0; level <= 2; ++level) {
            FrameSetFontSet(set, 0);
            FrameSetUiScale(level);
            for (uint32_t index : {0u, 3u, 7u}) {
                float height = 0;
                FrFontGet(index, nullptr, &height, nullptr);
                EXPECT_GT(height, 0.0f) << set << " " << level << " " << index;
            }
        }
    }
    FrameSetFontSet(0, 0);
    FrameSetUiScale(0);
    const CtlTextMlIconSheet& sheet = CtlTextMlGetIconSheet();
    ASSERT_TRUE(sheet.texture);
    // The sheet read from the realm's file, not the placeholder of a
    // missing one.
    for (unsigned i = 0; i < 100 && !GrTextureIsReady(sheet.texture); ++i)
        Step();
    GrDims dims = {0, 0};
    GrTextureGetInfo(sheet.texture, &dims, nullptr, nullptr);
    EXPECT_EQ(dims.x, 256u);
    EXPECT_EQ(dims.y, 256u);
    EXPECT_EQ(sheet.cell.x, 16u);
    EXPECT_EQ(sheet.offset.y, 3.0f);

    // The root's buttons under the form, against the same buttons placed by
    // their anchors alone.
    MainLoginRecord record = {};
    UiKeepLoginRecord(&record);
    UiContextCreate();
    UiRootCreate();
    const uint32_t root = FrameGetChild(0, 0);
    Step();
    for (uint32_t code : {UI_ROOT_CHILD_EXIT, UI_ROOT_CHILD_RESTORE, UI_ROOT_CHILD_MINIMIZE}) {
        FramePoint pos, size;
        FrameGetGeometry(FrameGetChild(root, code), &pos, &size, nullptr, nullptr);
        EXPECT_EQ(size.x, 21.0f) << code;
        EXPECT_EQ(pos.y + size.y, 766.0f) << code;
    }
    FramePoint exitPos, restorePos, minPos;
    FrameGetGeometry(FrameGetChild(root, UI_ROOT_CHILD_EXIT), &exitPos, nullptr, nullptr, nullptr);
    FrameGetGeometry(FrameGetChild(root, UI_ROOT_CHILD_RESTORE), &restorePos, nullptr, nullptr,
                     nullptr);
    FrameGetGeometry(FrameGetChild(root, UI_ROOT_CHILD_MINIMIZE), &minPos, nullptr, nullptr,
                     nullptr);
    EXPECT_EQ(exitPos.x, 1001.0f);
    EXPECT_EQ(restorePos.x, 978.0f);
    EXPECT_EQ(minPos.x, 955.0f);
    FrameDestroy(root);
    Step();
    UiContextDestroy();
}

TEST(UiFonts, EveryFontDrawsTheRangesItsSetCoversAndKeepsItsOwnFiles)
{
    for (unsigned row = 0; row < CONST_FONTS; ++row) {
        const ConstFont* font = ConstFontGet(row);
        for (unsigned range = 0; range < CONST_FONT_FILES; ++range) {
            bool setHasRange = false;
            for (unsigned i = 0; i < CONST_FONTS; ++i)
                setHasRange = setHasRange || (ConstFontGet(i)->group == font->group &&
                                              ConstFontGet(i)->files[range].file);
            const uint32_t file = UiFontGetFile(row, range);
            if (font->files[range].file)
                EXPECT_EQ(file, font->files[range].file) << row << " " << range;
            else
                EXPECT_EQ(file != 0, setHasRange) << row << " " << range;
        }
    }
}
