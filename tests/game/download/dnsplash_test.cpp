// The update driver's decisions against a stand-in file client that names
// a program file id and scripts the states of requests, and the state
// machines of the plain and install dialogs.
#include "game/download/dnsplash.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/install/ininstall.h"
#include "game/const/constmisc.h"
#include "game/download/dnctl.h"
#include "game/download/dndlg.h"
#include "game/download/dnerror.h"
#include "game/download/dnhooks.h"
#include "tests/support/sdl/sdlevents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the update driver and its windows against a scripted file client, so that each decision is
// reached by setting states, without a network. The fixture fills a hook table with plain
// functions that have no context argument, so they reach the running test's script through the
// file-scope pointer s_fake. The pump hook calls back into the test, which lets it act while
// DownloadUpdateDriver has not yet returned. The dialog tests add a replaced clock and step Update
// by hand. The modal tests set no hooks and queue SDL input from a holder window instead.
const uint32_t BUILD_ID = 0x200012;

// The defaults describe the shortest successful run: the program id equals BUILD_ID and a request
// is complete at its first query. A test changes just the fields its case turns on, and the
// counters and lists record what the driver asked for.
struct FakeFileClient
{
    uint32_t programId = BUILD_ID;
    EFileCliState programState = FILECLI_STATE_COMPLETE;
    EFileCliState overall = FILECLI_STATE_CONNECTED;
    // States a request reports, one per query; the last one repeats.
    std::deque<EFileCliState> requestStates{FILECLI_STATE_COMPLETE};
    unsigned programRequests = 0;
    // Grows in step with requestCounts, one entry for each content request. A request for the
    // program is counted in programRequests and adds nothing here.
    std::vector<uint32_t> requestFlags;
    std::vector<unsigned> requestCounts;
    unsigned seeds = 0;
    unsigned seedResult = 1;
    unsigned programReads = 0;
    std::function<void()> onPump;
    bool quit = false; // the program was asked to end
};

// Valid only between SetUp and TearDown. The fakes dereference it without a check, so no hook may
// run outside that span.
FakeFileClient* s_fake;

unsigned SplashPump()
{
    if (s_fake->onPump)
        s_fake->onPump();
    return 0;
}
// Hands out the id only together with the complete state and writes 0 otherwise, so a driver that
// used the id too early would compare a wrong value.
EFileCliState ProgramId(uint32_t* id)
{
    *id = s_fake->programState == FILECLI_STATE_COMPLETE ? s_fake->programId : 0;
    return s_fake->programState;
}
EFileCliState Progress(FileCliProgress* p)
{
    *p = {};
    p->totalFileCount = 4;
    return s_fake->overall;
}
// Ignores the request id, so program and content requests draw from the same script in the order
// of the queries. With {CONNECTED, COMPLETE} the first query gives connected and later ones give
// complete. The script must not be empty, because front() is called unchecked.
EFileCliState State(uint32_t)
{
    const EFileCliState state = s_fake->requestStates.front();
    if (s_fake->requestStates.size() > 1)
        s_fake->requestStates.pop_front();
    return state;
}
uint32_t RequestProgram()
{
    ++s_fake->programRequests;
    return 100;
}
uint32_t SplashRequest(const uint32_t*, unsigned count, uint32_t flags)
{
    s_fake->requestFlags.push_back(flags);
    s_fake->requestCounts.push_back(count);
    return 200;
}
unsigned Seed()
{
    ++s_fake->seeds;
    return s_fake->seedResult;
}
// The block comes from MEM_ALLOC and passes to the caller, as the fake keeps no pointer to free it
// by. The null signature of length 0 leaves the driver nothing to verify the image with.
bool ReadProgram(uint32_t, void** image, uint32_t* bytes, void** signature, uint32_t* sigBytes)
{
    ++s_fake->programReads;
    // An image without a detached signature.
    *image = MEM_ALLOC(16);
    std::memset(*image, 0x5a, 16);
    *bytes = 16;
    *signature = nullptr;
    *sigBytes = 0;
    return true;
}
void IgnoreOption(uint32_t) {}
bool QuitAsked()
{
    return s_fake->quit;
}

class DownloadDriverTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { SdlTestUseDummyDriver(); }
    void SetUp() override
    {
        s_fake = &m_fake;
        // Zeroed first, so that a hook not assigned below is null instead of an indeterminate
        // pointer.
        DownloadHooks hooks = {};
        hooks.pump = SplashPump;
        hooks.getProgramFileId = ProgramId;
        hooks.getProgress = Progress;
        hooks.getState = State;
        hooks.requestProgram = RequestProgram;
        hooks.request = SplashRequest;
        hooks.seedFromDisc = Seed;
        hooks.readProgram = ReadProgram;
        hooks.archiveSetOption = IgnoreOption;
        hooks.quitAsked = QuitAsked;
        DownloadSetHooks(&hooks);
        // Equal to the fake's default program id, so a test starts with an up-to-date program
        // unless it changes one of the two.
        DownloadSetBuildFileId(BUILD_ID);
    }
    void TearDown() override
    {
        // A driver run that returned 1 leaves its dialog open. It is closed while the hooks and
        // s_fake are still in place, and s_fake is cleared last because the fakes need it.
        DownloadCloseDialog();
        DownloadSetHooks(nullptr);
        DownloadSetBuildFileId(0);
        s_fake = nullptr;
    }
    // Takes the count from the manifest table itself, so the expectation still holds when entries
    // are added.
    unsigned ManifestCount()
    {
        unsigned count = 0;
        ConstManifestGet(0, &count);
        return count;
    }
    // Gives an empty string for a missing dialog or control as well as for an empty notice, so a
    // test that expects no notice has to check separately that the dialog exists.
    std::string Notice()
    {
        DownloadWindow* dialog = DownloadGetDialog();
        KitControl* notice = dialog ? KitFindControl(dialog, DOWNLOAD_ID_NOTICE) : nullptr;
        return notice ? notice->Text() : "";
    }

    FakeFileClient m_fake;
};

} // namespace

TEST_F(DownloadDriverTest, ACurrentProgramGoesStraightToTheBaseContent)
{
    // The manifest's request falls back from connected to looking up (a
    // server change) before it completes: the driver keeps waiting.
    m_fake.requestStates = {FILECLI_STATE_CONNECTED, FILECLI_STATE_LOOKUP, FILECLI_STATE_CONNECTING,
                            FILECLI_STATE_CONNECTED, FILECLI_STATE_COMPLETE};
    EXPECT_EQ(DownloadUpdateDriver(false, false, false, 0), 1u);
    EXPECT_EQ(m_fake.programRequests, 0u);
    EXPECT_EQ(m_fake.seeds, 0u);
    ASSERT_EQ(m_fake.requestFlags.size(), 1u);
    // The image mode test expects this same value with FILECLI_FLAG_ALL_FILES added.
    EXPECT_EQ(m_fake.requestFlags[0], 2u);
    // The whole manifest goes out as one request, not one request per file.
    EXPECT_EQ(m_fake.requestCounts[0], ManifestCount());
    // The dialog stays until start-up closes it.
    ASSERT_NE(DownloadGetDialog(), nullptr);
    EXPECT_EQ(DownloadDialogGetPage(DownloadGetDialog()), unsigned(PLAIN_PAGE_LOADING));
    EXPECT_EQ(Notice(), "");
    DownloadCloseDialog();
    EXPECT_EQ(DownloadGetDialog(), nullptr);
}

// Nothing but the quit ends a wait for a manifest that never completes:
// the start-up stops and the dialog goes.
TEST_F(DownloadDriverTest, AQuitAskedWhileWaitingEndsTheStartUpAndClosesTheDialog)
{
    // A single entry repeats for good, so the manifest's request never gets past connecting.
    m_fake.requestStates = {FILECLI_STATE_CONNECTING};
    unsigned pumps = 0;
    // Pumps 1 to 4 leave quit false and the fifth sets it. The exact count of 5 below shows that
    // the driver notices the quit before it pumps again.
    m_fake.onPump = [&] { m_fake.quit = ++pumps >= 5; };
    EXPECT_EQ(DownloadUpdateDriver(false, false, false, 0), 0u);
    EXPECT_EQ(pumps, 5u);
    EXPECT_EQ(m_fake.requestFlags.size(), 1u); // it was waiting for the manifest
    EXPECT_EQ(DownloadGetDialog(), nullptr);
}

TEST_F(DownloadDriverTest, ImageModeAsksForEveryFileAndEndsWhenTheBaseContentIsComplete)
{
    // The result is 0 here although the content completed, the same value a cancelled start gives.
    // The recorded request shows that the run got as far as the content.
    EXPECT_EQ(DownloadUpdateDriver(false, true, false, 0), 0u);
    ASSERT_EQ(m_fake.requestFlags.size(), 1u);
    EXPECT_EQ(m_fake.requestFlags[0], 2u | FILECLI_FLAG_ALL_FILES);
}

TEST_F(DownloadDriverTest, AnOutdatedProgramWithoutAVerifiedImageIsReportedAndStartUpGoesOn)
{
    // 0x200012 + 0x10 is 0x200022, which differs from the build id set in SetUp and so makes the
    // program outdated.
    m_fake.programId = BUILD_ID + 0x10;
    // Both requests share this script: the first query sees connected and each later one sees
    // complete, so the second request needs no entries of its own.
    m_fake.requestStates = {FILECLI_STATE_CONNECTED, FILECLI_STATE_COMPLETE};
    EXPECT_EQ(DownloadUpdateDriver(false, false, false, 0), 1u);
    // The program was fetched and looked at, but nothing was started.
    EXPECT_EQ(m_fake.programRequests, 1u);
    EXPECT_EQ(m_fake.programReads, 1u);
    // The base content is still requested after the program's image was turned down.
    EXPECT_EQ(m_fake.requestFlags.size(), 1u);
    EXPECT_EQ(Notice(), DOWNLOAD_UPDATE_NOTICE);
}

TEST_F(DownloadDriverTest, WithoutAKnownBuildIdTheProgramCountsAsCurrent)
{
    // Replaces the id from SetUp. 0 means that no build id is known, so even the different id on
    // the next line must not trigger a program request.
    DownloadSetBuildFileId(0);
    m_fake.programId = 0x999999;
    EXPECT_EQ(DownloadUpdateDriver(false, false, false, 0), 1u);
    EXPECT_EQ(m_fake.programRequests, 0u);
}

TEST_F(DownloadDriverTest, RepairSeedsFromTheDiscsAndACancelledSeedingStopsTheStartUp)
{
    m_fake.seedResult = 0;
    EXPECT_EQ(DownloadUpdateDriver(false, false, true, 0), 0u);
    EXPECT_EQ(m_fake.seeds, 1u);
    // Seeding comes before the content request, so a cancelled seeding leaves no request behind.
    EXPECT_TRUE(m_fake.requestFlags.empty());

    m_fake.seedResult = 1;
    EXPECT_EQ(DownloadUpdateDriver(false, false, true, 0), 1u);
    // The counters run on over both driver calls: two seedings in all, but one request, since the
    // first call made none.
    EXPECT_EQ(m_fake.seeds, 2u);
    EXPECT_EQ(m_fake.requestFlags.size(), 1u);
}

TEST_F(DownloadDriverTest, NoFileServerShowsTheConnectErrorUntilTheDialogIsClosed)
{
    m_fake.programState = FILECLI_STATE_CONNECT_FAILURE;
    m_fake.overall = FILECLI_STATE_CONNECT_FAILURE;
    unsigned rounds = 0, pumps = 0;
    unsigned pageSeen = 0;
    m_fake.onPump = [&]() {
        // After a few rounds on the error page the player closes the window.
        DownloadWindow* dialog = DownloadGetDialog();
        // The pump can also run while no dialog is open. Returning here keeps pageSeen at the last
        // page that was really shown.
        if (!dialog)
            return;
        // A stop for a dialog that ignores the close event: the 1000th pump records a failure and
        // presses OK, so that the driver can return and the test does not hang.
        if (++pumps == 1000) {
            ADD_FAILURE() << "the dialog did not close";
            dialog->Command(DOWNLOAD_ID_LOAD_ERROR_OK);
        }
        pageSeen = DownloadDialogGetPage(dialog);
        // The page is tested first, so rounds counts only pumps on the error page. Comparing with
        // == 3 sends the close once, even if more pumps follow before it is handled.
        if (pageSeen == PLAIN_PAGE_CONNECT_ERROR && ++rounds == 3) {
            // Without a native window there is nothing to send an event to, so the OK command
            // closes the page instead.
            if (dialog->GetWindow())
                SdlPushWindowEvent(dialog->GetWindow(), SDL_WINDOWEVENT_CLOSE);
            else
                dialog->Command(DOWNLOAD_ID_LOAD_ERROR_OK);
        }
    };
    EXPECT_EQ(DownloadUpdateDriver(false, false, false, 0), 0u);
    EXPECT_EQ(pageSeen, unsigned(PLAIN_PAGE_CONNECT_ERROR));
    // Not exactly 3, because the close event is queued and the page may be pumped again before the
    // dialog handles it.
    EXPECT_GE(rounds, 3u);
    EXPECT_EQ(DownloadGetDialog(), nullptr);
    EXPECT_TRUE(m_fake.requestFlags.empty());
}

// ---------------------------------------------------------------------------
// Dialog state machines.

namespace {

// Carries on from test to test without a reset, so tests may rely on differences between ticks but
// not on its value.
uint32_t s_tick = 5000000;
uint32_t Tick()
{
    return s_tick;
}

class DownloadDialogTest : public DownloadDriverTest
{
  protected:
    void SetUp() override
    {
        DownloadDriverTest::SetUp();
        // Starts from the current table, so only the clock is replaced and the other entries keep
        // working.
        ExeApi api = ExeApiGet();
        api.timeGetMs = Tick;
        m_clock = std::make_unique<CExeApiOverride>(api);
        ExeTimeResetOffset();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the real clock comes back first, then the offset is reset, so
        // nothing measured against the fake ticks is left for later tests.
        m_clock.reset();
        ExeTimeResetOffset();
        DownloadDriverTest::TearDown();
    }
    std::unique_ptr<CExeApiOverride> m_clock;
};

// Unlike Notice, tells a missing control, "(none)", from one whose text is empty.
std::string TextOf(KitWindow* w, unsigned id)
{
    KitControl* c = KitFindControl(w, id);
    return c ? c->Text() : "(none)";
}

} // namespace

TEST_F(DownloadDialogTest, PlainDialogLoadsShowsProgressAndClosesFromTheErrorPage)
{
    DownloadWindow* dialog = DownloadPlainDialogCreate();
    FileCliProgress p = {};
    p.totalFileCount = 3;
    EXPECT_EQ(DownloadDialogGetPage(dialog), unsigned(PLAIN_PAGE_NEW));
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_LOOKUP, p));
    EXPECT_EQ(DownloadDialogGetPage(dialog), unsigned(PLAIN_PAGE_LOADING));
    EXPECT_TRUE(dialog->IsReady());
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_LOOKUP, p));
    EXPECT_EQ(TextOf(dialog, DOWNLOAD_ID_LOAD_STATUS), "Connecting to Tallowin");

    s_tick += 1000;
    p.receivedBytes = 4096;
    p.downloadIndex = 1;
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_CONNECTED, p));
    // 4096 bytes are 4KB. The rate is still 0 because the tracker has one sample of received bytes
    // and needs two to measure a speed.
    EXPECT_EQ(TextOf(dialog, DOWNLOAD_ID_LOAD_STATUS), "Downloading 4KB (0KB/sec)");
    // Files count as remaining until they are expanded: downloadIndex is already 1, but bloatIndex
    // is 0, so 3 - 0 = 3 are shown.
    EXPECT_EQ(TextOf(dialog, DOWNLOAD_ID_LOAD_FILES), "3 files remaining");
    // Within 200 ms a change is not shown yet.
    s_tick += 100;
    p.bloatIndex = 1;
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_CONNECTED, p));
    EXPECT_EQ(TextOf(dialog, DOWNLOAD_ID_LOAD_FILES), "3 files remaining");
    s_tick += 100;
    // 100 + 100 ms reaches the 200 ms limit exactly, which is enough: the text now shows 3 - 1 =
    // 2.
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_CONNECTED, p));
    EXPECT_EQ(TextOf(dialog, DOWNLOAD_ID_LOAD_FILES), "2 files remaining");

    EXPECT_TRUE(dialog->Update(FILECLI_STATE_CONNECT_FAILURE, p));
    EXPECT_EQ(DownloadDialogGetPage(dialog), unsigned(PLAIN_PAGE_CONNECT_ERROR));
    EXPECT_FALSE(dialog->IsReady());
    dialog->Command(DOWNLOAD_ID_LOAD_ERROR_OK);
    // OK does not destroy the dialog. The next Update returns false to tell its caller to stop,
    // and the page can still be read until DownloadDialogDestroy.
    EXPECT_FALSE(dialog->Update(FILECLI_STATE_CONNECT_FAILURE, p));
    EXPECT_EQ(DownloadDialogGetPage(dialog), unsigned(PLAIN_PAGE_CLOSED));
    DownloadDialogDestroy(dialog);
}

TEST_F(DownloadDialogTest, InstallDialogAnimatesWhileConnectingThenAsksForTheFolder)
{
    // Install texts without a registry store: nothing is installed.
    const char* texts[IN_STRINGS];
    // The array starts uninitialized, so each slot is filled before the table is handed over.
    for (const char*& text : texts)
        text = "Embervale";
    const uint8_t guid[16] = {1};
    InSetRegistryFolder(texts, guid);
    InSetRegStore(nullptr);
    // Sized by DOWNLOAD_PATH_CHARS and not by its text, because the dialog receives the buffer
    // without a length.
    char16_t folder[DOWNLOAD_PATH_CHARS] = u"/tmp/embervale-test";
    DownloadWindow* dialog = DownloadInstallDialogCreate(folder);
    FileCliProgress p = {};
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_LOOKUP, p));
    EXPECT_EQ(DownloadDialogGetPage(dialog), unsigned(INSTALL_PAGE_CONNECTING));
    // Connected at once, but the page shows at least 750 ms.
    s_tick += 400;
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_CONNECTED, p));
    const uint32_t early = KitFindControl(dialog, DOWNLOAD_ID_INSTALL_BAR)->GetValue();
    EXPECT_GT(early, 0u);
    EXPECT_LT(early, 4096u);
    EXPECT_EQ(KitFindControl(dialog, DOWNLOAD_ID_SWEEP), nullptr);
    // Then the logo's highlight runs for 500 ms with a full bar.
    s_tick += 400;
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_CONNECTED, p));
    ASSERT_NE(KitFindControl(dialog, DOWNLOAD_ID_SWEEP), nullptr);
    EXPECT_EQ(KitFindControl(dialog, DOWNLOAD_ID_INSTALL_BAR)->GetValue(), 4096u);
    s_tick += 300;
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_CONNECTED, p));
    // The sweep is timed from the Update that created its control, at 800 ms, and not from the 750
    // ms mark: 300 ms have passed and give 150.
    EXPECT_EQ(KitFindControl(dialog, DOWNLOAD_ID_SWEEP)->GetValue(), 150u);
    EXPECT_EQ(DownloadDialogGetPage(dialog), unsigned(INSTALL_PAGE_CONNECTING));
    // 300 + 200 ms is exactly the sweep's 500 ms, so this Update already leaves the page.
    s_tick += 200;
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_CONNECTED, p));
    // Nothing installed yet: the folder page, not ready to write.
    EXPECT_EQ(DownloadDialogGetPage(dialog), unsigned(INSTALL_PAGE_FOLDER));
    EXPECT_FALSE(dialog->IsReady());
    DownloadDialogDestroy(dialog);

    // A connect failure shows its page; its OK closes the dialog.
    dialog = DownloadInstallDialogCreate(folder);
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_LOOKUP, p));
    // The clock has not moved since the dialog was made, so a failure does not wait for the 750 ms
    // minimum.
    EXPECT_TRUE(dialog->Update(FILECLI_STATE_CONNECT_FAILURE, p));
    EXPECT_EQ(DownloadDialogGetPage(dialog), unsigned(INSTALL_PAGE_CONNECT_ERROR));
    dialog->Command(DOWNLOAD_ID_INSTALL_ERROR_OK);
    EXPECT_FALSE(dialog->Update(FILECLI_STATE_CONNECT_FAILURE, p));
    DownloadDialogDestroy(dialog);
    // texts and guid are locals of this test, so the registration is undone before they go out of
    // scope.
    InResetRegistryFolder();
}

// ---------------------------------------------------------------------------
// The modal windows, driven by input queued for the window they open: a
// holder window acts when the pump finds nothing to do.

namespace {

class CHolder : public OsWindow
{
  public:
    CHolder() : OsWindow("holder", 16, 16, false) {}
    // Does nothing while the holder itself is the current window, so the action waits until the
    // modal window has opened and then receives that window's id.
    void Idle() override
    {
        const OsWndId current = OsWindowGetCurrent();
        if (m_action && current && current != GetWindow()) {
            // Taken out before it is called, so that an Idle reached from within the action cannot
            // run it again. The explicit nullptr is needed because a moved-from std::function is
            // not guaranteed to be empty, and tests check that it is.
            std::function<void(uint32_t)> action = std::move(m_action);
            m_action = nullptr;
            action(current);
        }
    }
    std::function<void(uint32_t)> m_action;
};

// Queues the move before the press, so that the pointer is already at the spot when the button
// goes down. Nothing is handled until the window's loop pumps.
void Click(uint32_t window, int x, int y)
{
    SdlPushMotion(window, x, y);
    SdlPushButton(window, SDL_BUTTON_LEFT, true, x, y);
    SdlPushButton(window, SDL_BUTTON_LEFT, false, x, y);
}

class DownloadModalTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { SdlTestUseDummyDriver(); }
    void SetUp() override
    {
        m_holder = std::make_unique<CHolder>();
        // Without the holder nobody would feed the modal windows input, and a modal call could
        // wait for ever, so the test is skipped.
        if (!m_holder->GetWindow())
            GTEST_SKIP() << "no window";
    }
    void TearDown() override { m_holder.reset(); }

    std::unique_ptr<CHolder> m_holder;
};

} // namespace

TEST_F(DownloadModalTest, SplashChoicesComeFromItsLinksAndClosingQuits)
{
    struct Case
    {
        // The links are 24 pixels apart: 276, 300 and 324. The last case clicks where the first
        // one found the run link, and only the close event ends the window.
        int y;
        bool uninstallOption;
        unsigned choice;
    };
    const Case cases[] = {
        {276, false, SPLASH_RUN_INSTALLED},
        {300, false, SPLASH_REINSTALL},
        {324, true, SPLASH_UNINSTALL},
        {276, true, SPLASH_QUIT}, // no run link with the uninstall option: closed below
    };
    for (const Case& c : cases) {
        // Capturing c by reference works because the splash returns, with the action used up,
        // before the loop moves on.
        m_holder->m_action = [&c](uint32_t window) {
            Click(window, 100, c.y);
            if (c.choice == SPLASH_QUIT)
                SdlPushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
        };
        EXPECT_EQ(DownloadSplashRun(u"/opt/embervale/Zv", c.uninstallOption, false), c.choice)
            << c.y;
    }
}

TEST_F(DownloadModalTest, TheErrorWindowEndsWithItsButtonOrWhenClosed)
{
    m_holder->m_action = [](uint32_t window) { Click(window, 420, 270); };
    DownloadShowError("Unable To Connect\n\nA test message.");
    // DownloadShowError returns no value to check. The emptied action shows that the window did
    // open and received its input.
    EXPECT_FALSE(m_holder->m_action);
    m_holder->m_action = [](uint32_t window) { SdlPushWindowEvent(window, SDL_WINDOWEVENT_CLOSE); };
    DownloadShowError("Closed");
    EXPECT_FALSE(m_holder->m_action);
}
