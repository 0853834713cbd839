// The diagnostics window: six rows with their state, the worker thread that
// runs the tests, cancelling by closing the window.
#include "net/diaglib/diaglib.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/rtlcore.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <thread>

namespace {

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
const unsigned HEIGHT = 200;
const unsigned ROW_TOP = 20;
const unsigned ROW_HEIGHT = 20;

class CDiagWindow : public OsWindow
{
  public:
    explicit CDiagWindow(const char* title) : OsWindow(title, WIDTH, HEIGHT, true)
    {
        m_font = AddFont(-13, false, false);
        for (auto& s : m_rows)
            s = 0;
    }

    void Paint(uint8_t* pixels, unsigned width) override
    {
        for (unsigned i = 0; i < width * GetHeight() * 3; ++i)
            pixels[i] = 0xec;
        const uint8_t black[3] = {0, 0, 0};
        for (unsigned row = 0; row < NETDIAG_TESTS; ++row) {
            const int top = int(ROW_TOP + row * ROW_HEIGHT);
            DrawText(m_font, black, OsRect{20, top, 260, top + int(ROW_HEIGHT)}, 0,
                     s_rowLabels[row], nullptr);
            const unsigned state = m_rows[row];
            if (state)
                DrawText(m_font, black, OsRect{270, top, int(WIDTH) - 10, top + int(ROW_HEIGHT)}, 0,
                         state == 1 ? "Testing..." : "Complete", nullptr);
        }
        const char* footer = m_state == DIAG_STATE_RUNNING ? "Close the window to cancel"
                             : m_state == DIAG_STATE_CANCELING
                                 ? "Canceling"
                                 : "Results written: close the window";
        DrawText(m_font, black, OsRect{20, int(HEIGHT) - 40, int(WIDTH) - 20, int(HEIGHT) - 10},
                 OS_TEXT_CENTER, footer, nullptr);
    }

    // A key or a click ends the finished dialog (there is no button).
    void Message(const OsMsg* msg) override
    {
        if (m_state == DIAG_STATE_FINISHED &&
            (msg->kind == OS_MSG_KEY_DOWN || msg->kind == OS_MSG_BUTTON_UP))
            m_closed = true;
    }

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

    unsigned m_font;
    std::atomic<unsigned> m_rows[NETDIAG_TESTS];
    unsigned m_shown[NETDIAG_TESTS] = {};
    unsigned m_state = DIAG_STATE_RUNNING;
    volatile bool m_cancel = false;
    std::atomic<bool> m_workerDone{false};
    bool m_closed = false;
};

void Progress(void* param, unsigned row, bool done)
{
    static_cast<CDiagWindow*>(param)->m_rows[row] = done ? 2 : 1;
}

} // namespace

void NetDiagRun(const char16_t* reportPath)
{
    char title[128];
    StrToUtf8(title, ProductGetName(), sizeof(title));
    CDiagWindow window(title);
    NetDiagRunOptions options;
    options.cancel = &window.m_cancel;
    if (!window.GetWindow()) {
        // No display: the tests run and the report is written all the same.
        NetDiagRunReport(reportPath, options);
        LogMsgW(0, u"Network diagnostics written to %s", reportPath);
        return;
    }
    options.progress = Progress;
    options.param = &window;
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "Diag");
        NetDiagRunReport(reportPath, options);
        window.m_workerDone = true;
    });
    while (!window.m_closed && OsWindowPumpMessages(0))
        ExeSleep(10);
    // Closing the window any other way cancels the run.
    window.m_cancel = true;
    worker.join();
    window.Close();
    LogMsgW(0, u"Network diagnostics written to %s", reportPath);
}
