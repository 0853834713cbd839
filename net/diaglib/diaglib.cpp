// The diagnostics window: six rows with their state, the worker thread that
// runs the tests, cancelling by closing the window.
#include "net/diaglib/diaglib.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/rtlcore.h"
#include "base/os/win32/oswindow.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <thread>

namespace {

// Shows the progress of a diagnostics run in a small window while a worker thread does the tests.
// The worker reports through atomics; CDiagWindow::Idle notices the changes and redraws.
// NetDiagRun owns the window, the options and the thread, and loops until the window counts as
// closed, a quit is asked for or, without a window, the worker is done. It then sets the cancel
// flag and joins the worker before these objects go away. The labels below are indexed by the row
// number the tests report.
const char* const s_rowLabels[NETDIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Gathering system information",
};

// Dialog states: running, cancelling, finished.
enum EDiagState : unsigned
{
    DIAG_STATE_RUNNING = 0,
    DIAG_STATE_CANCELING = 1,
    DIAG_STATE_FINISHED = 2,
};

const unsigned WIDTH = 380;
const unsigned HEIGHT = 220;
const unsigned ROW_TOP = 20;
const unsigned ROW_HEIGHT = 20;

// The worker writes m_rows and m_workerDone and reads m_cancel; m_state, m_shown and m_closed are
// left to the window's side.
class CDiagWindow : public OsWindow
{
  public:
    CDiagWindow(const char* title, const char* reportPath)
        : OsWindow(title, WIDTH, HEIGHT, true), m_reportPath(reportPath)
    {
        m_font = AddFont(-13, false, false);
        for (auto& s : m_rows)
            s = 0;
    }

    void Paint(uint8_t* pixels, unsigned width) override
    {
        // The buffer has three bytes per pixel: at 380 by 220 the fill covers 250800 bytes.
        for (unsigned i = 0; i < width * GetHeight() * 3; ++i)
            pixels[i] = 0xec;
        const uint8_t black[3] = {0, 0, 0};
        const uint8_t red[3] = {0xb0, 0x20, 0x20};
        for (unsigned row = 0; row < NETDIAG_TESTS; ++row) {
            const int top = int(ROW_TOP + row * ROW_HEIGHT);
            DrawText(m_font, black, OsRect{20, top, 260, top + int(ROW_HEIGHT)}, 0,
                     s_rowLabels[row], nullptr);
            // Read once, so the colour and the word agree even if the worker changes the row
            // meanwhile. A row still at 0 has not started and shows no state.
            const unsigned state = m_rows[row];
            if (state)
                DrawText(m_font, state == NETDIAG_ROW_FAILED ? red : black,
                         OsRect{270, top, int(WIDTH) - 10, top + int(ROW_HEIGHT)}, 0,
                         state == NETDIAG_ROW_TESTING    ? "Testing..."
                         : state == NETDIAG_ROW_COMPLETE ? "Complete"
                                                         : "Failed",
                         nullptr);
        }
        const char* footer = m_state == DIAG_STATE_RUNNING     ? "Close the window to cancel"
                             : m_state == DIAG_STATE_CANCELING ? "Canceling"
                                                               : "Results written to:";
        // With six rows the footer starts at 20 + 6 * 20 + 10 = 150, which leaves 170 to 216 for
        // the wrapped report path.
        const int footerTop = int(ROW_TOP + NETDIAG_TESTS * ROW_HEIGHT) + 10;
        DrawText(m_font, black, OsRect{10, footerTop, int(WIDTH) - 10, footerTop + 20},
                 OS_TEXT_CENTER, footer, nullptr);
        if (m_state == DIAG_STATE_FINISHED)
            DrawText(m_font, black, OsRect{10, footerTop + 20, int(WIDTH) - 10, int(HEIGHT) - 4},
                     OS_TEXT_CENTER | OS_TEXT_WRAP, m_reportPath, nullptr);
    }

    // A key or a click ends the finished dialog (there is no button).
    void Message(const OsMsg* msg) override
    {
        if (m_state == DIAG_STATE_FINISHED &&
            (msg->kind == OS_MSG_KEY_DOWN || msg->kind == OS_MSG_BUTTON_UP))
            m_closed = true;
    }

    // While the tests run, a request only raises the cancel flag and keeps the window open,
    // because the worker may still be inside a test; Idle closes it once the worker is done.
    // Further requests change nothing until then.
    bool CloseRequested() override
    {
        switch (m_state) {
            case DIAG_STATE_RUNNING:
                m_cancel = true;
                m_state = DIAG_STATE_CANCELING;
                Redraw();
                return false;
            case DIAG_STATE_CANCELING:
                return false;
            case DIAG_STATE_FINISHED:
                m_closed = true;
                return true;
                DEFAULT_FATAL(m_state);
        }
    }

    // Compares the worker's row states with those last seen, so a redraw is asked for only when
    // something changed.
    void Idle() override
    {
        bool changed = false;
        for (unsigned row = 0; row < NETDIAG_TESTS; ++row) {
            const unsigned shown = m_shown[row];
            if (shown != m_rows[row].load()) {
                m_shown[row] = m_rows[row].load();
                changed = true;
            }
        }
        if (m_workerDone && m_state != DIAG_STATE_FINISHED) {
            // A cancelled run closes the window; a finished one offers the
            // results.
            if (m_state == DIAG_STATE_CANCELING) {
                m_closed = true;
                Close();
                return;
            }
            m_state = DIAG_STATE_FINISHED;
            changed = true;
        }
        if (changed)
            Redraw();
    }

    const char* m_reportPath;
    unsigned m_font;
    std::atomic<unsigned> m_rows[NETDIAG_TESTS];
    unsigned m_shown[NETDIAG_TESTS] = {};
    unsigned m_state = DIAG_STATE_RUNNING;
    volatile bool m_cancel = false;
    std::atomic<bool> m_workerDone{false};
    bool m_closed = false;
};

// Called on the worker thread, so it stores the atomic row state and leaves the drawing to Idle.
void Progress(void* param, unsigned row, unsigned state)
{
    static_cast<CDiagWindow*>(param)->m_rows[row] = state;
}

std::atomic<bool (*)()> s_quitProc{nullptr};

bool QuitAsked()
{
    // Loaded once, so a change to null between the test and the call cannot lead to a null call.
    bool (*asked)() = s_quitProc.load();
    return asked && asked();
}

} // namespace

void NetDiagSetQuitProc(bool (*asked)())
{
    s_quitProc = asked;
}

void NetDiagRun(const char16_t* reportPath)
{
    char title[128];
    StrToUtf8(title, ProductGetName(), sizeof(title));
    // Declared before the window, and so destroyed after it, because m_reportPath keeps only the
    // pointer.
    const OsPosixPathText posix(reportPath);
    const char* shown = posix.c_str();
    CDiagWindow window(title, shown);
    LogMsg(0, "Network diagnostics running");
    NetDiagRunOptions options;
    options.cancel = &window.m_cancel;
    const bool shownWindow = window.GetWindow() != 0;
    if (shownWindow) {
        options.progress = Progress;
        options.param = &window;
    }
    // The lambda captures by reference, so the options must be complete before this point and must
    // outlive the join.
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "Diag");
        NetDiagRunReport(reportPath, options);
        window.m_workerDone = true;
    });
    // Without a display the run ends by itself; a quit request (a signal)
    // cancels it and closes the window at any time.
    bool quit = false;
    // With a window, the worker's end does not stop the loop: Idle first shows the results, which
    // stay until the user closes them.
    while (!window.m_closed && !(shownWindow ? false : window.m_workerDone.load())) {
        if (QuitAsked()) {
            quit = true;
            break;
        }
        if (shownWindow && !OsWindowPumpMessages(0))
            break;
        ExeSleep(10);
    }
    // Closing the window any other way cancels the run.
    window.m_cancel = true;
    worker.join();
    window.Close();
    if (quit)
        LogMsg(0, "Network diagnostics: asked to end");
    LogMsg(0, "Network diagnostics written to %s", shown);
}
