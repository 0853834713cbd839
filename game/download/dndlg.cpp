/*
 * Two page machines sit behind the downloader's windows. Each round the caller passes the file
 * client's state to Update, which moves the current page on, paints, pumps messages and paints
 * again. Button presses and close requests act on the same m_page, and the closed page is what
 * makes Update return false. Progress tracking is one state shared by both dialogs: creating
 * either restarts it and DownloadDialogDestroy stops it, so a second dialog would disturb the
 * first. Without a display, pages that would wait for the player end the run instead.
 */
#include "game/download/dndlg.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/install/ininstall.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "game/download/dnctl.h"
#include "game/download/dntrack.h"

namespace {

const uint32_t CONNECT_MIN_MS = 750; // the connecting page shows at least this long
const uint32_t SWEEP_MS = 500;       // then the logo's highlight runs this long
const uint32_t REFRESH_MS = 200;     // loading texts change at most this often
// Without a display nobody sees the connecting page: a file server not
// reached in this time ends the run with the connect error.
const uint32_t NO_DISPLAY_CONNECT_MS = 20000;

bool IsConnected(EFileCliState state)
{
    return state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE;
}

// The connect error without a display: no server reached in time.
bool GiveUpWithoutDisplay(KitWindow* window, EFileCliState state, uint32_t now, uint32_t* since,
                          bool* connected)
{
    if (window->GetWindow())
        return false;
    // The flag latches: once a server has been reached, a later fall back to another state can no
    // longer run into this time limit.
    if (IsConnected(state))
        *connected = true;
    if (*connected)
        return false;
    // Zero means "not started"; the odd start may lie a millisecond ahead of
    // now, so the wait is measured as a signed difference.
    if (!*since)
        *since = now | 1;
    // With now = 1000 the start becomes 1001 and this first difference is -1; unsigned, it would
    // be 4294967295 and end the wait at once. The limit is met at 21001.
    return int32_t(now - *since) >= int32_t(NO_DISPLAY_CONNECT_MS) &&
           DownloadEndWithoutDisplay(window, DownloadConnectErrorText());
}

// The connect error page has been built: the run ends with it (when the
// player has read it, or at once without a display), which the log says.
// Shown once a dialog, so the line comes once a start-up.
bool ConnectErrorEnds(KitWindow* window)
{
    // The exit code is set before the display is tested, so it applies both to an immediate end
    // and to a page the player closes later.
    ExeSetExitCode(1);
    if (DownloadEndWithoutDisplay(window, DownloadConnectErrorText()))
        return true;
    LogMsg(2, "No file server could be reached: the connect error waits for the player");
    return false;
}

const char* WindowTitle()
{
    // Static, because the returned pointer must outlive the call; the name is converted while the
    // buffer is still empty.
    static char s_title[64];
    if (!s_title[0])
        StrToUtf8(s_title, ProductGetName(), sizeof(s_title));
    return s_title;
}

// ---------------------------------------------------------------------------

class CInstallDialog : public DownloadWindow
{
  public:
    // Keeps the caller's buffer rather than a copy: it must hold DOWNLOAD_PATH_CHARS characters
    // and outlive the dialog.
    explicit CInstallDialog(char16_t* folder) : m_folder(folder) {}

    void Command(unsigned id) override
    {
        switch (id) {
            case DOWNLOAD_ID_CHANGE_FOLDER:
                // A changed path is shown by building the page anew; a false result leaves the
                // page as it stands.
                if (InBrowseForFolder(DOWNLOAD_PATH_CHARS, m_folder))
                    ShowPage(INSTALL_PAGE_FOLDER);
                break;
            case DOWNLOAD_ID_FOLDER_OK:
                // The folder is not tested here: the next Update does that from the check page.
                ShowPage(INSTALL_PAGE_CHECK_FOLDER);
                break;
            case DOWNLOAD_ID_INSTALL_ERROR_OK:
                // Setting the page is enough to close: Update sees it and returns false, and the
                // dialog's owner destroys the window.
                m_page = INSTALL_PAGE_CLOSED;
                break;
            default:
                break;
        }
    }
    void CloseRequest() override { m_page = INSTALL_PAGE_CLOSED; }
    // Holds back the driver's write until the folder has passed the check, since m_folder may
    // change before that.
    bool IsReady() const override { return m_page == INSTALL_PAGE_DOWNLOADING; }

    bool Update(EFileCliState state, const FileCliProgress& progress) override
    {
        const uint32_t now = ExeTimeGetMs();
        switch (m_page) {
            case INSTALL_PAGE_NEW:
                ShowPage(INSTALL_PAGE_CONNECTING);
                // The minimum display time counts from the page's appearance, not from the moment
                // a server answers.
                m_t0 = now;
                break;
            case INSTALL_PAGE_CONNECTING:
                // Both ways of ending are tested before Animate, which sets controls that belong
                // to the connecting page and must not run once another page has replaced it.
                if (GiveUpWithoutDisplay(this, state, now, &m_waitSince, &m_connected))
                    m_page = INSTALL_PAGE_CLOSED;
                else if (state == FILECLI_STATE_CONNECT_FAILURE)
                    ShowPage(INSTALL_PAGE_CONNECT_ERROR);
                else if (Animate(state, now))
                    ShowPage(StoredPath() ? INSTALL_PAGE_CHECK_FOLDER : INSTALL_PAGE_FOLDER);
                break;
            case INSTALL_PAGE_CHECK_FOLDER:
                // On success the page word is set without ShowPage: the check page and the
                // downloading page have the same controls, so nothing needs rebuilding. On failure
                // the player is back at the folder choice.
                if (InShowInstallError(nullptr, DOWNLOAD_PATH_CHARS, m_folder))
                    m_page = INSTALL_PAGE_DOWNLOADING;
                else
                    ShowPage(INSTALL_PAGE_FOLDER);
                break;
            case INSTALL_PAGE_DOWNLOADING:
                // The client can still report a failure after the connecting page is over, so this
                // page handles it too.
                if (state == FILECLI_STATE_CONNECT_FAILURE) {
                    ShowPage(INSTALL_PAGE_CONNECT_ERROR);
                } else {
                    TrackOutput out;
                    DownloadTrack(state, progress, &out);
                    if (out.position != m_bar) {
                        m_bar = out.position;
                        KitSetControlValue(this, DOWNLOAD_ID_INSTALL_BAR, m_bar);
                    }
                }
                break;
            default:
                break;
        }
        // A page change above may already have closed the dialog, so this comes before any
        // painting or pumping.
        if (m_page == INSTALL_PAGE_CLOSED)
            return false;
        PaintIfDirty();
        // Never blocks: the driver's own 10 ms step paces the rounds.
        OsWindowPumpMessages(0);
        // Commands handled by the pump may have built another page; this paint shows it in the
        // same round.
        PaintIfDirty();
        return m_page != INSTALL_PAGE_CLOSED;
    }

    void ShowPage(unsigned page)
    {
        // Set before the page is built, because the tests below may replace it with the closed
        // page; setting it last would undo that.
        m_page = page;
        KitWindowClear(this);
        switch (page) {
            case INSTALL_PAGE_CONNECTING:
                DownloadPageConnecting(this);
                break;
            case INSTALL_PAGE_FOLDER:
                DownloadPageFolder(this, m_folder);
                break;
            case INSTALL_PAGE_CHECK_FOLDER:
            case INSTALL_PAGE_DOWNLOADING:
                DownloadPageDownloading(this);
                // The remembered position must match the newly built bar. If an old value stayed,
                // an equal position would count as unchanged and never reach the new control.
                m_bar = 0;
                break;
            case INSTALL_PAGE_CONNECT_ERROR:
                DownloadPageConnectError(this);
                break;
            case INSTALL_PAGE_INSTALL_ERROR:
                DownloadPageInstallError(this);
                break;
            default:
                break;
        }
        if (page == INSTALL_PAGE_CONNECT_ERROR) {
            // This page has its own ending, with exit code and log line, so it returns before the
            // general test below.
            if (ConnectErrorEnds(this))
                m_page = INSTALL_PAGE_CLOSED;
            return;
        }
        // The other pages that wait for the player.
        const char* reason = page == INSTALL_PAGE_INSTALL_ERROR ? DownloadInstallErrorText()
                             : page == INSTALL_PAGE_FOLDER
                                 ? "Installing needs a display to choose the folder."
                                 : nullptr;
        // Without a display the folder page can't be answered, so an installation that reaches it,
        // by having no stored path or by failing the check, ends here. Pages with a null reason go
        // on.
        if (reason && DownloadEndWithoutDisplay(this, reason))
            m_page = INSTALL_PAGE_CLOSED;
    }

    unsigned m_page = INSTALL_PAGE_NEW;

  private:
    static bool StoredPath()
    {
        // Zeroed, so that a look-up that writes nothing reads as no stored path. The path only
        // decides whether the folder page is skipped; the check itself works on m_folder.
        char16_t path[DOWNLOAD_PATH_CHARS] = {};
        InGetInstallPath(DOWNLOAD_PATH_CHARS, path);
        return path[0] != 0;
    }

    // The connecting animation; true when the page is done.
    bool Animate(EFileCliState state, uint32_t now)
    {
        const bool connected = state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE;
        // Both conditions must hold. A server reached 300 ms after m_t0 still leaves the page in
        // this branch until 750 ms have passed.
        if (!connected || now - m_t0 < CONNECT_MIN_MS) {
            KitSetControlValue(this, DOWNLOAD_ID_INSTALL_BAR,
                               DownloadTrackConnectingBar(now - m_t0));
            return false;
        }
        // Runs once: without the flag each round would add another logo and sweep and restart
        // m_t1.
        if (!m_sweeping) {
            m_sweeping = true;
            m_t1 = now;
            KitAddControls(this, {KitCreateImage(0, {415, 292, 495, 356}, DownloadPictureLogo()),
                                  KitCreateSweep(DOWNLOAD_ID_SWEEP, {415, 292, 495, 356},
                                                 0xFFE0E0E0u, 0xFF6A6A6Au, 0xFF404040u)});
        }
        // The sweep advances one unit every two milliseconds, so it reaches 250 when SWEEP_MS is
        // over. A server reached early thus leaves the page about 750 + 500 = 1250 ms after it
        // opened.
        KitSetControlValue(this, DOWNLOAD_ID_SWEEP, (now - m_t1) / 2);
        KitSetControlValue(this, DOWNLOAD_ID_INSTALL_BAR, TRACK_POSITION_MAX);
        return now - m_t1 >= SWEEP_MS;
    }

    char16_t* m_folder;
    uint32_t m_waitSince = 0;
    bool m_connected = false;
    uint32_t m_t0 = 0, m_t1 = 0;
    bool m_sweeping = false;
    uint32_t m_bar = 0;
};

// ---------------------------------------------------------------------------

class CPlainDialog : public DownloadWindow
{
  public:
    void Command(unsigned id) override
    {
        if (id == DOWNLOAD_ID_LOAD_ERROR_OK)
            m_page = PLAIN_PAGE_CLOSED;
    }
    void CloseRequest() override { m_page = PLAIN_PAGE_CLOSED; }
    bool IsReady() const override { return m_page == PLAIN_PAGE_LOADING; }

    bool Update(EFileCliState state, const FileCliProgress& progress) override
    {
        switch (m_page) {
            case PLAIN_PAGE_NEW:
                KitWindowClear(this);
                DownloadPageLoading(this);
                // A notice set before the first Update was merely stored, as its control did not
                // exist yet; it is applied here.
                KitSetControlText(this, DOWNLOAD_ID_NOTICE, m_notice);
                m_page = PLAIN_PAGE_LOADING;
                // The new controls hold no progress texts, so the first Refresh must write them
                // whatever the earlier values were.
                m_haveChange = false;
                PaintIfDirty();
                break;
            case PLAIN_PAGE_LOADING:
                if (GiveUpWithoutDisplay(this, state, ExeTimeGetMs(), &m_waitSince, &m_connected)) {
                    m_page = PLAIN_PAGE_CLOSED;
                } else if (state == FILECLI_STATE_CONNECT_FAILURE) {
                    KitWindowClear(this);
                    DownloadPageConnectFailure(this);
                    m_page = PLAIN_PAGE_CONNECT_ERROR;
                    if (ConnectErrorEnds(this))
                        m_page = PLAIN_PAGE_CLOSED;
                } else {
                    Refresh(state, progress);
                }
                break;
            default:
                break;
        }
        if (m_page == PLAIN_PAGE_CLOSED)
            return false;
        PaintIfDirty();
        OsWindowPumpMessages(0);
        PaintIfDirty();
        return m_page != PLAIN_PAGE_CLOSED;
    }

    void SetNotice(const char* text)
    {
        // The text is kept so that it can be applied when the loading page is built; null clears
        // the notice.
        StrCopyA(m_notice, text ? text : "", sizeof(m_notice));
        if (m_page == PLAIN_PAGE_LOADING)
            KitSetControlText(this, DOWNLOAD_ID_NOTICE, m_notice);
    }

    unsigned m_page = PLAIN_PAGE_NEW;

  private:
    void Refresh(EFileCliState state, const FileCliProgress& progress)
    {
        TrackOutput out;
        DownloadTrack(state, progress, &out);
        const uint32_t now = ExeTimeGetMs();
        // An unchanged value needs no work. A change within 200 ms of the last refresh is put off,
        // not lost: m_lastChange stays old, so a later round tries again. After a refresh at 1000,
        // a change at 1100 waits and is shown at 1200. At 100 percent the limit is skipped, so the
        // final texts appear at once.
        if (m_haveChange && out.changeValue == m_lastChange)
            return;
        if (m_haveChange && out.percent != 100 && now - m_lastRefresh < REFRESH_MS)
            return;
        m_haveChange = true;
        m_lastChange = out.changeValue;
        m_lastRefresh = now;
        char status[TRACK_TEXT_CHARS], files[TRACK_TEXT_CHARS];
        DownloadTrackFormatStatus(out, status, files);
        KitSetControlValue(this, DOWNLOAD_ID_LOAD_PERCENT, out.percent);
        KitSetControlText(this, DOWNLOAD_ID_LOAD_STATUS, status);
        KitSetControlText(this, DOWNLOAD_ID_LOAD_FILES, files);
    }

    uint32_t m_waitSince = 0;
    bool m_connected = false;
    bool m_haveChange = false;
    uint32_t m_lastChange = 0;
    uint32_t m_lastRefresh = 0;
    char m_notice[256] = {};
};

} // namespace

DownloadWindow::DownloadWindow()
    : KitWindow(WindowTitle(), DOWNLOAD_WINDOW_WIDTH, DOWNLOAD_WINDOW_HEIGHT, KIT_WINDOW_SYSMENU)
{
}

DownloadWindow::~DownloadWindow() = default;

DownloadWindow* DownloadWindowCreate()
{
    return MEM_NEW(DownloadWindow);
}

// For windows from DownloadWindowCreate. It leaves progress tracking alone, so it can't stand in
// for DownloadDialogDestroy.
void DownloadWindowDestroy(DownloadWindow* window)
{
    if (window)
        MEM_DELETE(window);
}

DownloadWindow* DownloadInstallDialogCreate(char16_t* installFolder)
{
    // Tracking restarts before the dialog exists, so its first rounds don't start from an earlier
    // dialog's figures.
    DownloadTrackStart(false, false);
    return MEM_NEW(CInstallDialog, installFolder);
}

DownloadWindow* DownloadPlainDialogCreate()
{
    DownloadTrackStart(false, false);
    return MEM_NEW(CPlainDialog);
}

void DownloadDialogDestroy(DownloadWindow* dialog)
{
    // Null returns before the stop, so destroying no dialog does not touch the tracking.
    if (!dialog)
        return;
    DownloadTrackStop();
    MEM_DELETE(dialog);
}

// The two dialogs number their pages separately: 1 is connecting for one and loading for the
// other, so the caller must know which kind it holds. Null or another window gives 0, the same
// value as a new page.
unsigned DownloadDialogGetPage(const DownloadWindow* dialog)
{
    if (auto* install = dynamic_cast<const CInstallDialog*>(dialog))
        return install->m_page;
    if (auto* plain = dynamic_cast<const CPlainDialog*>(dialog))
        return plain->m_page;
    return 0;
}

void DownloadInstallDialogFail(DownloadWindow* dialog)
{
    // The cast turns null and other window kinds into null, so they are ignored. Without a display
    // ShowPage may close the dialog at once, which the next Update reports.
    if (auto* install = dynamic_cast<CInstallDialog*>(dialog))
        install->ShowPage(INSTALL_PAGE_INSTALL_ERROR);
}

void DownloadPlainDialogSetNotice(DownloadWindow* dialog, const char* text)
{
    if (auto* plain = dynamic_cast<CPlainDialog*>(dialog))
        plain->SetNotice(text);
}
