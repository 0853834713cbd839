// The download-status indicator and the clock text.
#include "game/ui/uidnstat.h"

#include "base/os/win32/ostime.h"
#include "engine/controls/ctltext.h"
#include "game/const/programmer/consttime.h"
#include "game/ui/uiclock.h"
#include "tests/game/ui/uicardtest.h"

namespace {

// What the fake sources report.
struct DnStatFake
{
    uint32_t latest = 0, average = 0;
    bool busy = false;
    uint32_t received = 0;
    unsigned starts = 0, stops = 0;
    ExeAddr address{};
};
// The source functions below capture nothing, so the values they report live here at namespace
// scope; a test changes a field and the next step picks it up.
DnStatFake s_fake;

const DnStatSources s_fakeSources = {
    [](uint32_t* latest, uint32_t* average) {
        *latest = s_fake.latest;
        *average = s_fake.average;
    },
    [] { return s_fake.busy; },
    [] { return s_fake.received; },
    [] { ++s_fake.starts; },
    [] { ++s_fake.stops; },
    [](ExeAddr* address) { *address = s_fake.address; },
    [] { return uint32_t(60); },
};

// A system time (100 ns units since 1601).
const uint64_t UIDNSTAT_TEST_TIME = 134101760960000000ull;
unsigned s_clockFlags = OS_TIME_FORMAT_24_HOUR;
// The second function runs 36000000000 units of 100 ns, which is 3600 seconds or one hour, ahead
// of the first, so a clock reading the wrong source shows a different text.
const StClockSources s_fakeClock = {
    []() -> uint64_t { return UIDNSTAT_TEST_TIME; },
    []() -> uint64_t { return UIDNSTAT_TEST_TIME + 36000000000ull; },
    [] { return s_clockFlags; },
};

} // namespace

TEST(DnStatText, PicturesFollowTheRoundTripTimeAndAmountsTheirUnit)
{
    // The latest time picks the picture, with steps at 250 and 750: 749 still gives 1 although the
    // average is 900. The average matters only when the latest is 0: with both 0 the result is 3,
    // while an average of 300 gives 0.
    struct PingCase
    {
        uint32_t latest, average;
        unsigned picture;
    } pings[] = {{249, 0, 0}, {250, 0, 1}, {749, 900, 1}, {750, 0, 2}, {0, 0, 3}, {0, 300, 0}};
    for (const PingCase& c : pings)
        EXPECT_EQ(DnStatPictureFor(c.latest, c.average), c.picture) << c.latest << "/" << c.average;

    EXPECT_EQ(DnStatFormatReceived(0), nullptr);
    // Amounts are cut, not rounded, and the unit changes at 1000 kilobytes of 1024 bytes: 1023999
    // bytes give 999 kilobytes and 1024000 give 1.0 megabytes. 1024 * 2550 bytes are 2550
    // kilobytes, shown as 2 and 5.
    struct BytesCase
    {
        uint32_t bytes;
        const char16_t* text;
    } amounts[] = {
        {1023999, TextEncode(DNSTAT_TEXT_KILOBYTES, TEXT_PARAM_NUMBER_1, 999, 0)},
        {1024000,
         TextEncode(DNSTAT_TEXT_MEGABYTES, TEXT_PARAM_NUMBER_1, 1, TEXT_PARAM_NUMBER_2, 0, 0)},
        {1024 * 2550,
         TextEncode(DNSTAT_TEXT_MEGABYTES, TEXT_PARAM_NUMBER_1, 2, TEXT_PARAM_NUMBER_2, 5, 0)},
        {1023, TextEncode(DNSTAT_TEXT_KILOBYTES, TEXT_PARAM_NUMBER_1, 0, 0)},
    };
    for (const BytesCase& c : amounts)
        EXPECT_EQ(UiTestCoded(DnStatFormatReceived(c.bytes)), UiTestCoded(c.text)) << c.bytes;
}

class DnStatTest : public UiCardTest
{
  protected:
    void SetUp() override
    {
        UiCardTest::SetUp();
        // The fake outlives each test, so its counters and values are reset before the indicator
        // is created and can read them.
        s_fake = DnStatFake{};
        DnStatSetSources(&s_fakeSources);
        DnStatSetEnabled(true);
        m_stat = FrameCreate(m_parent, 0, 3, DnStatProc, nullptr, u"DnStat");
        ASSERT_TRUE(m_stat);
        Step(0);
    }
    void TearDown() override
    {
        // The indicator is destroyed while the fake sources are still installed; the real ones
        // return only after it is gone.
        if (m_stat && FrameIsValid(m_stat))
            FrameDestroy(m_stat);
        DnStatSetSources(nullptr);
        // The switch belongs to no single frame, so a test that turned it off would otherwise
        // leave it off for later ones.
        DnStatSetEnabled(true);
        UiCardTest::TearDown();
    }
    DnStatInfo Info()
    {
        DnStatInfo info{};
        EXPECT_TRUE(DnStatGetInfo(m_stat, &info));
        return info;
    }
    bool IconShown() { return FrameIsShown(FrameGetChild(m_stat, 0)); }

    uint32_t m_stat = 0;
};

TEST_F(DnStatTest, TheDownloadIconShowsWhileDownloadingAndThreeSecondsAfter)
{
    EXPECT_FALSE(IconShown());
    EXPECT_EQ(Info().picture, DNSTAT_PICTURE_NONE);

    s_fake.busy = true;
    Step(0.1f);
    EXPECT_TRUE(IconShown());
    EXPECT_TRUE(Info().tracking);
    EXPECT_EQ(s_fake.starts, 1u);

    // The downloader goes idle after the last bytes: the icon stays three
    // seconds after the last change, then hides and tracking ends.
    s_fake.received = 5000;
    // The indicator has to see the new amount while the source is still busy; the three seconds
    // count from this step.
    Step(0.1f);
    s_fake.busy = false;
    Step(2.9f);
    EXPECT_TRUE(IconShown());
    // 2.9 + 0.2 makes 3.1 seconds since the amount last changed, just past the limit.
    Step(0.2f);
    EXPECT_FALSE(IconShown());
    EXPECT_FALSE(Info().tracking);
    EXPECT_EQ(s_fake.stops, 1u);
    EXPECT_EQ(Info().received, 5000u);
}

TEST_F(DnStatTest, WithTheDisplaySwitchOffTheIconNeverShowsAndTrackingStops)
{
    s_fake.busy = true;
    Step(0.1f);
    ASSERT_TRUE(Info().tracking);
    DnStatSetEnabled(false);
    // No step lies between the switch and this check: tracking ends inside the call itself.
    EXPECT_FALSE(Info().tracking);
    EXPECT_EQ(s_fake.stops, 1u);
    // The source stays busy and the amount grows, yet tracking must not begin again, so the start
    // count remains 1.
    s_fake.received = 9000;
    Step(0.1f);
    Step(0.1f);
    EXPECT_FALSE(IconShown());
    EXPECT_EQ(s_fake.starts, 1u);
}

TEST_F(DnStatTest, TheTooltipListsTheRoundTripTimesTheServerAndTheAmount)
{
    s_fake.latest = 250;
    s_fake.average = 240;
    ExeAddrSet(&s_fake.address, 0x7f000001, 6112);
    s_fake.received = 1024000;
    Step(1.1f); // timer 0 reads the round-trip times once a second
    Step(0);
    EXPECT_EQ(Info().picture, 1u);
    ASSERT_TRUE(Info().tooltip);

    CTextBuffer expected{64};
    TextBufferAppend(&expected, DNSTAT_TEXT_FRAMES, TEXT_PARAM_NUMBER_1, 60, 0);
    // The buffer is captured by reference, so each call extends the same expected text.
    const auto lineBreak = [&expected] {
        TextBufferAppendId(&expected, 2);
        TextBufferAppendId(&expected, 2);
    };
    lineBreak();
    TextBufferAppend(&expected, DNSTAT_TEXT_PING, TEXT_PARAM_NUMBER_1, 250, TEXT_PARAM_NUMBER_2,
                     240, 0);
    lineBreak();
    TextBufferAppend(&expected, DNSTAT_TEXT_SERVER, TEXT_PARAM_LITERAL_1, u"127.0.0.1:6112", 0);
    lineBreak();
    // The amount is itself an encoded text, so it is nested as a coded parameter, unlike the
    // literal address above.
    TextBufferAppend(&expected, 8, TEXT_PARAM_CODED_1, DnStatFormatReceived(1024000), 0);
    EXPECT_EQ(UiTestCoded(Info().tooltip), UiTestCoded(expected.Ptr()));

    s_fake.latest = s_fake.average = 0;
    Step(1.1f);
    EXPECT_EQ(Info().picture, DNSTAT_PICTURE_NONE);
}

class StClockTest : public UiCardTest
{
  protected:
    void SetUp() override
    {
        UiCardTest::SetUp();
        StClockSetSources(&s_fakeClock);
        m_clock = FrameCreate(m_parent, 0, 77, StClockProc, nullptr, u"StClock");
        ASSERT_TRUE(m_clock);
    }
    void TearDown() override
    {
        if (m_clock && FrameIsValid(m_clock))
            FrameDestroy(m_clock);
        StClockSetSources(nullptr);
        UiCardTest::TearDown();
    }
    // The preference is stored before the broadcast, so a frame that reads it while handling the
    // message finds the new mode.
    void SetMode(uint32_t mode)
    {
        PrefSetValue(STCLOCK_PREF_MODE, mode);
        struct
        {
            uint32_t id;
            uintptr_t value;
        } payload = {STCLOCK_PREF_MODE, mode};
        FrameBroadcastMessage(PREF_MSG_VALUE_CHANGED, &payload, nullptr);
    }
    std::u16string Shown()
    {
        const uint32_t text = FrameGetChild(m_clock, 0);
        // A marker keeps a hidden clock apart from one that is shown with an empty text.
        if (!FrameIsShown(text))
            return u"(hidden)";
        TArray<char16_t> coded{16};
        CtlTextGetCoded(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    uint32_t m_clock = 0;
};

TEST_F(StClockTest, TheClockFollowsTheChosenModeAndRedrawsAtOnceWhenItChanges)
{
    SetMode(STCLOCK_MODE_LOCAL);
    Step(1.05f);
    EXPECT_EQ(Shown(),
              UiTestCoded(ConstTimeFormatClockOpt(UIDNSTAT_TEST_TIME, CONST_TIME_24_HOUR)));

    // The change reaches the clock without waiting for the next second.
    s_clockFlags = OS_TIME_FORMAT_AM_PM | OS_TIME_FORMAT_LEADING_ZERO;
    // The format flags change first, so the redraw caused by the new mode uses both.
    SetMode(STCLOCK_MODE_SERVER);
    // A hundredth of a second is too short for the next one-second update, so a new text here
    // comes from the broadcast.
    Step(0.01f);
    EXPECT_EQ(Shown(), UiTestCoded(ConstTimeFormatClockOpt(
                           UIDNSTAT_TEST_TIME + 36000000000ull,
                           CONST_TIME_AM_PM | CONST_TIME_TWO_DIGIT_HOUR | CONST_TIME_UNCONVERTED)));

    SetMode(0);
    Step(0.01f);
    EXPECT_EQ(Shown(), u"(hidden)");
    // The fixture does not reset the flags, so the test puts back the value it started with.
    s_clockFlags = OS_TIME_FORMAT_24_HOUR;
}
