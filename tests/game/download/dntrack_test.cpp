// The download progress tracker: the bar position estimator, the transfer
// rate and the status texts, with the file client's progress and the clock
// replaced.
#include "game/download/dnhooks.h"
#include "game/download/dntrack.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t s_trackTick = 1000000;
FileCliProgress s_trackProgress;
bool s_enabled = true;
std::vector<uint32_t> s_trackOptions;

uint32_t FakeTick()
{
    return s_trackTick;
}
unsigned FakePump()
{
    return 0;
}
EFileCliState FakeProgress(FileCliProgress* p)
{
    *p = s_trackProgress;
    return FILECLI_STATE_CONNECTED;
}
bool FakeEnabled()
{
    return s_enabled;
}
void FakeOption(uint32_t value)
{
    s_trackOptions.push_back(value);
}

class DownloadTrackTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ExeApi api = ExeApiGet();
        api.timeGetMs = FakeTick;
        m_clock = std::make_unique<CExeApiOverride>(api);
        ExeTimeResetOffset();
        s_trackProgress = {};
        s_enabled = true;
        s_trackOptions.clear();
        DownloadHooks hooks = {};
        hooks.pump = FakePump;
        hooks.getProgress = FakeProgress;
        hooks.isEnabled = FakeEnabled;
        hooks.archiveSetOption = FakeOption;
        DownloadSetHooks(&hooks);
    }
    void TearDown() override
    {
        DownloadTrackStop();
        DownloadSetHooks(nullptr);
        m_clock.reset();
        ExeTimeResetOffset();
    }
    TrackOutput Track(EFileCliState state = FILECLI_STATE_CONNECTED, uint32_t advanceMs = 1000)
    {
        s_trackTick += advanceMs;
        TrackOutput out;
        DownloadTrack(state, s_trackProgress, &out);
        return out;
    }

    std::unique_ptr<CExeApiOverride> m_clock;
};

} // namespace

TEST_F(DownloadTrackTest, PositionStopsAtTheCapOfExpandedFilesAndEndsWhenAllAreExpanded)
{
    DownloadTrackStart(false, false);
    EXPECT_EQ(s_trackOptions, std::vector<uint32_t>{0}); // the archive holds its writes
    // Ten files, none expanded: plenty of bytes arrived, but the bar may
    // only reach the share of one file: (1 x 4096 + 5) / 10.
    s_trackProgress.totalFileCount = 10;
    s_trackProgress.downloadIndex = 5;
    s_trackProgress.receivedBytes = 50000000;
    TrackOutput out = Track();
    EXPECT_EQ(out.position, 410u);
    EXPECT_EQ(out.percent, 410u * 100 / 4096);
    EXPECT_EQ(out.kind, TRACK_KIND_DOWNLOADING);
    EXPECT_EQ(out.filesRemaining, 10);

    // Everything downloaded, nine expanded: the bar climbs to 4095 and stays.
    s_trackProgress.downloadIndex = 10;
    s_trackProgress.bloatIndex = 9;
    out = Track();
    EXPECT_EQ(out.position, 4095u);
    EXPECT_EQ(out.kind, TRACK_KIND_DECOMPRESSING);
    s_trackProgress.receivedBytes += 100000000;
    EXPECT_EQ(Track().position, 4095u);

    s_trackProgress.bloatIndex = 10;
    out = Track();
    EXPECT_EQ(out.position, 4096u);
    EXPECT_EQ(out.percent, 100u);
    EXPECT_EQ(out.kind, TRACK_KIND_LOADING);
    EXPECT_EQ(out.filesRemaining, 0);
}

TEST_F(DownloadTrackTest, NoFilesCountedYetIsNotADownloadFinished)
{
    DownloadTrackStart(false, false);
    // Before the file list arrives every count is 0: the bar stays empty,
    // and the real totals move it as usual once they come.
    EXPECT_EQ(Track().position, 0u);
    s_trackProgress.totalFileCount = 10;
    s_trackProgress.downloadIndex = 5;
    s_trackProgress.receivedBytes = 50000000;
    EXPECT_EQ(Track().position, 410u);
    // A finished client with nothing to fetch is all done.
    DownloadTrackStop();
    DownloadTrackStart(false, false);
    s_trackProgress = {};
    EXPECT_EQ(Track(FILECLI_STATE_COMPLETE).position, 4096u);
}

TEST_F(DownloadTrackTest, UntransferredFilesCountFifteenKilobytesAndMeasuredSizesTakeOver)
{
    // The bar shows the share of the received bytes in the bytes expected:
    // those received, the files still to come at the average file size and
    // 131,072 bytes while more files are to come. Nearly everything is
    // expanded, so the cap stays out of the way.
    struct Case
    {
        uint32_t transferred, received, total;
        uint32_t averageBytes; // what each remaining file counts for
    };
    const Case cases[] = {
        {0, 284672, 10, 15360}, // nothing transferred: 15,360 bytes a file
        {16, 16000, 64, 8180},  // half way to 32: a blend of both
        {32, 32000, 64, 1000},  // 32 transferred: the measured size alone
        {40, 40000, 64, 1000},
    };
    for (const Case& c : cases) {
        s_trackProgress = {};
        DownloadTrackStart(false, false);
        s_trackProgress.totalFileCount = c.total;
        s_trackProgress.downloadIndex = c.transferred;
        s_trackProgress.bloatIndex = c.total - 1;
        s_trackProgress.receivedBytes = c.received;
        const double expected =
            c.received + double(c.total - c.transferred) * c.averageBytes + 131072;
        EXPECT_NEAR(double(Track().position), 4096.0 * c.received / expected, 8.0) << c.transferred;
    }
}

TEST_F(DownloadTrackTest, HoldAndPendingTotalsKeepThePositionStill)
{
    DownloadTrackStart(true, true);
    EXPECT_TRUE(ITrackIsLoadingScreenActive());
    s_trackProgress.totalFileCount = 4;
    s_trackProgress.downloadIndex = 2;
    s_trackProgress.bloatIndex = 2;
    s_trackProgress.receivedBytes = 1000000;
    TrackOutput out = Track();
    EXPECT_EQ(out.position, 0u);
    EXPECT_EQ(out.filesRemaining, -1);

    DownloadTrackReleaseHold();
    s_trackProgress.countPending = 1;
    EXPECT_EQ(Track().position, 0u);
    s_trackProgress.countPending = 0;
    out = Track();
    EXPECT_GT(out.position, 0u);
    EXPECT_EQ(out.filesRemaining, 2);

    DownloadTrackStop();
    EXPECT_FALSE(ITrackIsLoadingScreenActive());
    EXPECT_EQ(s_trackOptions.back(), 1u); // pending writes flow again
}

TEST_F(DownloadTrackTest, RateFollowsTheSamplesAndSlowsDownInAStall)
{
    DownloadTrackStart(false, false);
    s_trackProgress.totalFileCount = 100;
    EXPECT_EQ(Track(FILECLI_STATE_CONNECTED, 0).rate, 0u);
    s_trackProgress.receivedBytes = 1000;
    EXPECT_EQ(Track().rate, 0u); // one sample
    s_trackProgress.receivedBytes = 2000;
    EXPECT_EQ(Track().rate, 1000u);
    s_trackProgress.receivedBytes = 3000;
    EXPECT_EQ(Track().rate, 1000u);
    // Nothing new for 3 s: the usual gap is 2 x 2000 / 2; the extra second
    // counts: 2000 bytes over 3 s.
    EXPECT_EQ(Track(FILECLI_STATE_CONNECTED, 3000).rate, 667u);
    EXPECT_EQ(DownloadTrackSpeedBytes(FILECLI_STATE_CONNECTED, s_trackProgress), 3000u);
    EXPECT_EQ(DownloadTrackSpeedBytes(FILECLI_STATE_CONNECTING, s_trackProgress), 0u);

    // Large transfers do not overflow the figure.
    for (int i = 1; i <= 8; ++i) {
        s_trackProgress.receivedBytes = 3000 + uint32_t(i) * 50000000u;
        Track();
    }
    EXPECT_EQ(Track(FILECLI_STATE_CONNECTED, 0).rate, 50000000u);
}

TEST_F(DownloadTrackTest, KindsByStateAndTheChangeValueMovesWithWhatIsShown)
{
    DownloadTrackStart(false, false);
    s_trackProgress.totalFileCount = 3;
    s_trackProgress.downloadIndex = 1;
    EXPECT_EQ(Track(FILECLI_STATE_LOOKUP).kind, TRACK_KIND_CONNECTING);
    EXPECT_EQ(Track(FILECLI_STATE_CONNECT_FAILURE).kind, TRACK_KIND_FAILED);
    const TrackOutput a = Track(FILECLI_STATE_CONNECTED);
    EXPECT_EQ(a.kind, TRACK_KIND_DOWNLOADING);
    s_trackProgress.receivedBytes = 5;
    const TrackOutput b = Track(FILECLI_STATE_CONNECTED, 0);
    EXPECT_NE(a.changeValue, b.changeValue);

    // Downloading switched off: loading, full unless held.
    s_enabled = false;
    TrackOutput out = Track();
    EXPECT_EQ(out.kind, TRACK_KIND_LOADING);
    EXPECT_EQ(out.percent, 100u);
    EXPECT_EQ(out.position, 4096u);
    DownloadTrackStart(true, false);
    out = Track();
    EXPECT_EQ(out.percent, 0u);
    EXPECT_EQ(out.position, 0u);
}

TEST_F(DownloadTrackTest, ArchiveWritesAreHeldAgainEveryFiveSeconds)
{
    DownloadTrackStart(false, false);
    s_trackOptions.clear();
    Track(FILECLI_STATE_CONNECTED, 4999);
    EXPECT_TRUE(s_trackOptions.empty());
    Track(FILECLI_STATE_CONNECTED, 1);
    EXPECT_EQ(s_trackOptions, std::vector<uint32_t>{0});
}

TEST(DownloadTrackText, StatusAndFileTexts)
{
    struct Case
    {
        TrackKind kind;
        uint32_t bytes, rate;
        int files;
        const char* status;
        const char* filesText;
    };
    const Case cases[] = {
        {TRACK_KIND_DOWNLOADING, 1023999, 2048, 1, "Downloading 999KB (2KB/sec)",
         "1 file remaining"},
        {TRACK_KIND_DOWNLOADING, 1024000, 511, 0, "Downloading 1.0MB (0KB/sec)",
         "0 files remaining"},
        {TRACK_KIND_DOWNLOADING, 5324800, 512, 7, "Downloading 5.2MB (1KB/sec)",
         "7 files remaining"},
        {TRACK_KIND_CONNECTING, 0, 0, -1, "Connecting to Tallowin", ""},
        {TRACK_KIND_DECOMPRESSING, 0, 0, -1, "Decompressing", ""},
        {TRACK_KIND_LOADING, 0, 0, -1, "Loading", ""},
        {TRACK_KIND_FAILED, 0, 0, -1, "Download failed!", ""},
    };
    for (const Case& c : cases) {
        TrackOutput out = {};
        out.kind = c.kind;
        out.bytes = c.bytes;
        out.rate = c.rate;
        out.filesRemaining = c.files;
        char status[TRACK_TEXT_CHARS], files[TRACK_TEXT_CHARS];
        DownloadTrackFormatStatus(out, status, files);
        EXPECT_STREQ(status, c.status);
        EXPECT_STREQ(files, c.filesText);
    }
}

TEST(DownloadTrackText, ConnectingBarFillsEverMoreSlowly)
{
    EXPECT_EQ(DownloadTrackConnectingBar(0), 0u);
    uint32_t last = 0, lastGain = 100000;
    for (uint32_t ms = 250; ms <= 8000; ms += 250) {
        const uint32_t bar = DownloadTrackConnectingBar(ms);
        EXPECT_GE(bar, last);
        EXPECT_LE(bar, 4096u);
        if (ms >= 1000) {
            EXPECT_LE(bar - last, lastGain + 1) << ms; // integer steps
            lastGain = bar - last;
        }
        last = bar;
    }
    EXPECT_GT(last, 0u);
}
