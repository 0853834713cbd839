// Download requests over a recording file client: batches, the kept lists,
// suspension and callbacks.
#include "game/download/dnapi.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct Issued
{
    std::vector<uint32_t> ids;
    uint32_t flags;
};
std::vector<Issued> s_issued;
std::vector<uint32_t> s_cancelled;
std::map<uint32_t, EFileCliState> s_states;
FileCliProgress s_progress;
EFileCliState s_progressState = FILECLI_STATE_CONNECTED;
uint32_t s_options;

uint32_t Request(const uint32_t* ids, unsigned count, uint32_t flags)
{
    // The ids are copied, so a test can still compare them after the request has returned.
    s_issued.push_back({std::vector<uint32_t>(ids, ids + count), flags});
    // Sequences start at 1 and follow the number of recorded batches, so clearing s_issued
    // restarts the numbering.
    const uint32_t sequence = uint32_t(s_issued.size());
    s_states[sequence] = FILECLI_STATE_CONNECTED;
    return sequence;
}
void Cancel(uint32_t sequence)
{
    s_cancelled.push_back(sequence);
}
EFileCliState GetState(uint32_t sequence)
{
    // The count check keeps the lookup from inserting an entry for an unknown sequence.
    return s_states.count(sequence) ? s_states[sequence] : FILECLI_STATE_NONE;
}
EFileCliState GetProgress(FileCliProgress* progress)
{
    *progress = s_progress;
    return s_progressState;
}
unsigned Pump()
{
    return 0;
}
void SetOptions(uint32_t options)
{
    s_options = options;
}
const DownloadFileCliOps s_ops = {Request, Cancel, GetState, GetProgress, Pump, SetOptions};

// Which callback ran (1 for First, 2 for Second) and the index it was given, in call order.
std::vector<std::pair<int, unsigned>> s_calls;
void First(unsigned index)
{
    s_calls.push_back({1, index});
}
void Second(unsigned index)
{
    s_calls.push_back({2, index});
}

class DownloadApiTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_issued.clear();
        s_cancelled.clear();
        s_states.clear();
        s_calls.clear();
        s_progress = {};
        s_progressState = FILECLI_STATE_CONNECTED;
        // The table goes in first, because setting the mode already calls SetOptions.
        DownloadSetFileCliOps(&s_ops);
        DownloadEnable(true);
        DownloadSetMode(0);
        // Settles what earlier tests left: nothing downloading.
        TrackOutput out = {};
        DownloadGetLoadingProgress(&out);
        s_issued.clear();
    }
    void TearDown() override
    {
        // Resuming can reissue kept requests, so it comes before the cancelling that empties both
        // lists. The table is removed last, since the calls before it may still reach the client.
        DownloadSuspend(false);
        DownloadCancelAll();
        DownloadSetMode(0);
        DownloadSetFileCliOps(nullptr);
    }
};

const uint32_t A[] = {0x2000, 0x2001};
const uint32_t B[] = {0x2005};

} // namespace

TEST_F(DownloadApiTest, FlagsBecomeFileClientPrioritiesAndOptions)
{
    // The priority is 1 by default, 2 for high and 0 for low, and high wins when both are given.
    // The remaining flags are added to that number.
    struct Case
    {
        uint32_t flags;
        uint32_t cli;
    } cases[] = {
        {0, 1},
        {DOWNLOAD_FLAG_HIGH_PRIORITY, 2},
        {DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_CANCELABLE, 0},
        {DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_CANCELABLE, 2},
        {DOWNLOAD_FLAG_NO_DEPENDENCIES, 1 | FILECLI_FLAG_NO_DEPENDENCIES},
        {DOWNLOAD_FLAG_ALL_FILES, 1 | FILECLI_FLAG_ALL_FILES},
    };
    for (const Case& c : cases) {
        // Restarts the numbering, so each case expects sequence 1 and finds its batch at index 0.
        s_issued.clear();
        EXPECT_EQ(DownloadRequest(2, A, c.flags), 1u);
        ASSERT_EQ(s_issued.size(), 1u);
        EXPECT_EQ(s_issued[0].flags, c.cli) << c.flags;
    }
    EXPECT_TRUE(DownloadIsActive());
    DownloadSetMode(4);
    EXPECT_EQ(s_options, FILECLI_OPTION_CLASS | FILECLI_OPTION_DEFER | 2);
    DownloadSetMode(3);
    EXPECT_EQ(s_options, 1u);
    DownloadSetMode(0);
    EXPECT_DEATH(DownloadSetMode(5), "No valid case for switch variable 'mode'");
    // Low priority is accepted only together with the cancelable flag; alone it ends the program.
    EXPECT_DEATH(DownloadRequest(1, B, DOWNLOAD_FLAG_LOW_PRIORITY), "LOW_PRIORITY");
}

TEST_F(DownloadApiTest, BatchesGatherRequestsOfEqualFlagsUntilTheNextFlush)
{
    // In mode 1 requests are held back, while in mode 0 each one is issued at once.
    DownloadSetMode(1);
    DownloadRequest(2, A, DOWNLOAD_FLAG_CANCELABLE);
    DownloadRequest(1, B, DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_TRUE(s_issued.empty());
    DownloadFlush();
    ASSERT_EQ(s_issued.size(), 1u);
    EXPECT_EQ(s_issued[0].ids, (std::vector<uint32_t>{0x2000, 0x2001, 0x2005}));
    // The two requests went out as one batch, so they count as one kept entry.
    EXPECT_EQ(DownloadGetKeptCount(false), 1u);

    // Other flags issue the open batch first.
    DownloadRequest(1, B, 0);
    DownloadRequest(2, A, DOWNLOAD_FLAG_HIGH_PRIORITY);
    // Only B has gone out here: the high-priority request closed B's batch and now waits in a new
    // one.
    ASSERT_EQ(s_issued.size(), 2u);
    EXPECT_EQ(s_issued[1].ids, (std::vector<uint32_t>{0x2005}));
    DownloadSetMode(0); // flushes
    ASSERT_EQ(s_issued.size(), 3u);
    EXPECT_EQ(s_issued[2].flags, 2u);

    // Disabled: nothing is issued; disabling forgets the kept requests.
    DownloadEnable(false);
    EXPECT_EQ(DownloadRequest(2, A, 0), DOWNLOAD_NO_SEQUENCE);
    EXPECT_EQ(s_issued.size(), 3u);
    EXPECT_EQ(DownloadGetKeptCount(false), 0u);
    DownloadEnable(true);
    // A request without ids is turned down even while downloading is enabled.
    EXPECT_EQ(DownloadRequest(0, A, 0), DOWNLOAD_NO_SEQUENCE);
}

TEST_F(DownloadApiTest, CancelableRequestsAreKeptInOneListAndReissuedAfterSuspension)
{
    DownloadRequest(2, A, DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    // The extra flag moves the request to the other list; it is not counted in both.
    EXPECT_EQ(DownloadGetKeptCount(true), 1u);
    EXPECT_EQ(DownloadGetKeptCount(false), 0u);
    DownloadRequest(1, B, DOWNLOAD_FLAG_CANCELABLE); // sequence 2
    DownloadRequest(1, B, 0);                        // sequence 3: not kept
    s_states[2] = FILECLI_STATE_COMPLETE;

    DownloadSuspend(true);
    // Only sequence 1 is cancelled: 2 has finished, and 3 was not cancelable and goes on.
    EXPECT_EQ(s_cancelled, (std::vector<uint32_t>{1}));
    EXPECT_EQ(DownloadGetKeptCount(true), 1u);
    EXPECT_EQ(DownloadGetKeptCount(false), 0u); // finished: dropped
    // While suspended, cancelable requests are not issued.
    EXPECT_EQ(DownloadRequest(1, B, DOWNLOAD_FLAG_CANCELABLE), DOWNLOAD_NO_SEQUENCE);
    EXPECT_EQ(s_issued.size(), 3u);

    DownloadSuspend(false);
    // The request refused during suspension was kept all the same. Resuming issues it as sequence
    // 4, then the extra list's request as 5, which makes 3 + 2 = 5 batches.
    ASSERT_EQ(s_issued.size(), 5u);
    uint32_t extra = 0, plain = 0;
    DownloadGetKeptSequences(true, &extra, 1);
    DownloadGetKeptSequences(false, &plain, 1);
    EXPECT_EQ(plain, 4u); // new sequences
    EXPECT_EQ(extra, 5u);
    EXPECT_EQ(s_issued[4].ids, (std::vector<uint32_t>{0x2000, 0x2001}));

    s_cancelled.clear();
    DownloadCancelAll();
    // The plain list is cancelled before the extra one.
    EXPECT_EQ(s_cancelled, (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(DownloadGetKeptCount(true) + DownloadGetKeptCount(false), 0u);
}

TEST_F(DownloadApiTest, CallbacksRunWhenDownloadingEnds)
{
    DownloadAddCallback(First, false); // nothing downloading: at once
    EXPECT_EQ(s_calls, (std::vector<std::pair<int, unsigned>>{{1, 0}}));
    s_calls.clear();

    DownloadRequest(2, A, DOWNLOAD_FLAG_CANCELABLE);
    DownloadAddCallback(First, false);
    DownloadAddCallback(First, false); // kept once
    DownloadAddCallback(Second, false);
    // The same function with true is a separate entry, one that waits for the complete state.
    DownloadAddCallback(Second, true);
    s_progress.totalFileCount = 4;
    // With 3 of 4 files done the download still runs, so no callback may fire yet.
    s_progress.downloadIndex = 3;
    TrackOutput out = {};
    DownloadGetLoadingProgress(&out);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_TRUE(DownloadIsActive());

    s_progress.downloadIndex = 4; // downloaded, not yet complete
    DownloadGetLoadingProgress(&out);
    // Four were added but two run: the repeated First was kept once, and the Second added with
    // true still waits.
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_FALSE(DownloadIsActive());
    EXPECT_EQ(DownloadGetKeptCount(false), 1u);

    s_calls.clear();
    s_progressState = FILECLI_STATE_COMPLETE;
    DownloadGetLoadingProgress(&out);
    EXPECT_EQ(s_calls, (std::vector<std::pair<int, unsigned>>{{2, 0}}));
    // The overall complete state empties the list, although sequence 1 itself still reports
    // connected.
    EXPECT_EQ(DownloadGetKeptCount(false), 0u);
}
