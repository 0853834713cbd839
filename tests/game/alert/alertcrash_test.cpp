// The crash dialog of the crash-dialog process: its controls, the notes
// box, the details, and the one mail it may send.
#include "game/alert/alert.h"
#include "game/alert/alertcrash.h"

#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/osinput.h"
#include "tests/support/sdl/sdlevents.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The loopback SMTP test server of the crash-report tests, in a child.
class CCrashDlgSmtp
{
  public:
    // The server prints its port as the first line of its output, and the parent blocks on the
    // pipe until that line arrives. Every failure, from pipe() to a script that cannot start,
    // leaves m_port at 0, which the test takes as its cue to skip.
    explicit CCrashDlgSmtp(const std::string& output)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        const std::string script =
            std::string(TL_SOURCE_DIR) + "/tests/base/os/win32/exe/errdump/smtp_test_server.py";
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execlp("python3", "python3", script.c_str(), output.c_str(), "accept", (char*)nullptr);
            // Reached only when execlp fails. _exit ends the child without running the exit
            // handlers or flushing the stdio buffers it copied from the test process.
            _exit(127);
        }
        // The parent gives up its write end before reading. While it held one, a child that died
        // without printing would never bring end of file, and fgets would block.
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {};
        if (in && fgets(line, sizeof(line), in))
            m_port = unsigned(atoi(line));
        if (in)
            fclose(in);
    }
    ~CCrashDlgSmtp()
    {
        // A failed pipe or fork leaves -1 here, and kill(-1) would signal every process the user
        // may signal.
        if (m_pid > 0) {
            // A stopped process keeps SIGTERM pending until it is continued, so both signals are
            // needed for waitpid to return.
            kill(m_pid, SIGTERM);
            kill(m_pid, SIGCONT); // in case a test held it
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t m_pid = -1;
    unsigned m_port = 0;
};

// The message box hook captures nothing, so what it records has to live outside the fixture. SetUp
// empties the list, which lets a test count its own boxes.
std::vector<std::string> s_crashDlgBoxes;

class AlertCrashTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { SdlTestUseDummyDriver(); }
    void SetUp() override
    {
        s_crashDlgBoxes.clear();
        ErrSetMessageBoxProc([](const char* text, const char* caption, unsigned) {
            s_crashDlgBoxes.push_back(std::string(caption) + ": " + text);
        });
        m_dialog.caption = "tallowin";
        m_dialog.kind = "Exception";
        m_dialog.path = "base/os/win32/exe/errdump/ederror.cpp";
        m_dialog.line = 1085;
        m_dialog.capacity = 0x80000;
        m_dialog.text = "*--> Crash <--*\r\nException: c0000005 \r\nline 3\r\nline 4\r\n";
        m_dialog.mailText = "*--> Crash <--*\r\nException: c0000005 \r\n";
        m_output = "/tmp/tl-crashdlg-" + std::to_string(getpid()) + ".txt";
    }
    void TearDown() override
    {
        ErrSetMessageBoxProc(nullptr);
        ErrMailSetServer(nullptr);
        std::remove(m_output.c_str());
    }
    // Sends one message per UTF-16 unit, straight to the window. A character outside the basic
    // plane thus arrives as two messages, one per surrogate, which the notes box has to join.
    static void Type(KitWindow* w, const char16_t* text)
    {
        for (const char16_t* p = text; *p; ++p) {
            OsMsg m = {};
            m.kind = OS_MSG_CHAR;
            m.value = *p;
            w->Message(&m);
        }
    }
    static void Key(KitWindow* w, unsigned key)
    {
        OsMsg m = {};
        m.kind = OS_MSG_KEY_DOWN;
        m.value = int32_t(key);
        w->Message(&m);
        m.kind = OS_MSG_KEY_UP;
        w->Message(&m);
    }
    static std::string TextOf(KitWindow* w, unsigned id)
    {
        KitControl* c = KitFindControl(w, id);
        return c ? c->Text() : "<none>";
    }
    ErrCrashDialog m_dialog = {};
    std::string m_output;
};

} // namespace

TEST_F(AlertCrashTest, NotesTakeTextAndTheDetailsShowTheReportInATallerWindow)
{
    CAlertCrashDialog* d = AlertCrashDialogCreate(&m_dialog);
    KitWindow* w = AlertCrashDialogGetWindow(d);
    if (!w->GetWindow()) {
        // GTEST_SKIP returns from the test at once, so the dialog is destroyed first.
        AlertCrashDialogDestroy(d);
        GTEST_SKIP() << "no window";
    }
    // Without a report server there is nothing to send.
    EXPECT_EQ(KitFindControl(w, ERR_ID_SEND), nullptr);
    EXPECT_EQ(KitFindControl(w, ERR_ID_INCLUDE_REPLY), nullptr);
    EXPECT_EQ(TextOf(w, ERR_ID_DONT_SEND), "Don't send");
    EXPECT_EQ(TextOf(w, ERR_ID_DETAILS), "Show details >>"); // mnemonic marks are not drawn
    EXPECT_NE(KitFindControl(w, ERR_ID_NOTES)->m_style & KIT_STYLE_FOCUS, 0u);

    // Typing, Enter, a character outside the basic plane, Backspace.
    Type(w, u"It crashed\u00e9");
    Key(w, OS_KEY_ENTER);
    Type(w, u"x\U0001F600y");
    Key(w, 18);
    // Enter is stored as CR LF, and the key press after the y removed only the y. The surrogate
    // pair comes out as one four-byte UTF-8 sequence.
    EXPECT_STREQ(AlertCrashDialogGetNotes(d), "It crashed\xC3\xA9\r\nx\xF0\x9F\x98\x80");
    EXPECT_EQ(TextOf(w, ERR_ID_NOTES), AlertCrashDialogGetNotes(d));
    EXPECT_TRUE(AlertCrashDialogStep(d, 0)); // Enter in the notes pressed nothing

    // At most 512 characters.
    Type(w, std::u16string(600, u'n').c_str());
    // The limit counts characters, not bytes, and a line break counts as one. Before this there
    // are 11 + 1 + 2 = 14 characters in 12 + 2 + 5 = 19 bytes, so 498 of the 600 n's fit and the
    // notes end at 517 bytes.
    EXPECT_EQ(std::string(AlertCrashDialogGetNotes(d)).size(), 12u + 2 + 5 + (512 - 14));

    w->Command(ERR_ID_DETAILS);
    EXPECT_TRUE(AlertCrashDialogStep(d, 0));
    // The window is asked for again after the step that opens the details, and the old pointer is
    // not used from here on.
    KitWindow* tall = AlertCrashDialogGetWindow(d);
    EXPECT_EQ(tall->GetHeight(), ALERT_CRASH_DETAILS_HEIGHT);
    EXPECT_EQ(TextOf(tall, ERR_ID_DETAILS_TEXT), m_dialog.text);
    EXPECT_EQ(KitFindControl(tall, ERR_ID_DETAILS), nullptr);
    EXPECT_EQ(TextOf(tall, ERR_ID_NOTES), AlertCrashDialogGetNotes(d));
    tall->PaintIfDirty();

    tall->Command(ERR_ID_DONT_SEND);
    EXPECT_FALSE(AlertCrashDialogStep(d, 0));
    AlertCrashDialogDestroy(d);
    EXPECT_TRUE(s_crashDlgBoxes.empty());
}

TEST_F(AlertCrashTest, SendMailsTheReportWithTheNotesOnceAndSaysSo)
{
    CCrashDlgSmtp server(m_output);
    if (!server.m_port)
        GTEST_SKIP() << "python3 with smtpd is needed for the SMTP test server";
    ASSERT_TRUE(ErrMailSetServer(("127.0.0.1:" + std::to_string(server.m_port)).c_str()));
    ASSERT_TRUE(ErrMailSetSender(u"player@mail.test"));
    // Set before the dialog is created, since the buttons are looked up right after creation. The
    // fixture's zeroed struct leaves it false, which is the case the test above relies on.
    m_dialog.mailEnabled = true;
    CAlertCrashDialog* d = AlertCrashDialogCreate(&m_dialog);
    KitWindow* w = AlertCrashDialogGetWindow(d);
    if (!w->GetWindow()) {
        AlertCrashDialogDestroy(d);
        GTEST_SKIP() << "no window";
    }
    EXPECT_EQ(TextOf(w, ERR_ID_SEND), "Send report to Tallowin");
    // The reply address box starts unticked; the player ticks it.
    w->Command(ERR_ID_INCLUDE_REPLY);
    Type(w, u".dotted note");
    // The server is held while the dialog shows the sending state: left to
    // run, the mail thread may be done before the dialog's next step.
    kill(server.m_pid, SIGSTOP);
    w->Command(ERR_ID_SEND);
    uint32_t now = 1000;
    EXPECT_TRUE(AlertCrashDialogStep(d, now));
    EXPECT_EQ(KitFindControl(w, ERR_ID_DONT_SEND), nullptr);
    EXPECT_EQ(KitFindControl(w, ERR_ID_INCLUDE_REPLY), nullptr);
    // rfind from position 0 is a prefix test; the seconds that follow are left open.
    EXPECT_EQ(TextOf(w, ERR_ID_SEND).rfind("Cancel send:", 0), 0u);
    Type(w, u"ignored"); // the notes are read and disabled
    EXPECT_STREQ(AlertCrashDialogGetNotes(d), ".dotted note");
    kill(server.m_pid, SIGCONT);

    // The mail thread ends by itself; the clock stays before the deadline.
    TestWaitUntil([&] { return !AlertCrashDialogStep(d, now); }, std::chrono::milliseconds(10));
    EXPECT_FALSE(AlertCrashDialogStep(d, now));
    // An assertion that ends the test, because the next line indexes the list.
    ASSERT_EQ(s_crashDlgBoxes.size(), 1u);
    EXPECT_EQ(s_crashDlgBoxes[0],
              "tallowin: Your error log has been sent to Tallowin. Your help is appreciated!");
    AlertCrashDialogDestroy(d);

    std::ifstream in(m_output);
    std::stringstream mail;
    mail << in.rdbuf();
    // The subject joins the kind, the caption, the file name without its folders, the line and a
    // mark that notes were written.
    EXPECT_NE(mail.str().find("Subject: Error:Exception tallowin (ederror.cpp:1085) (notes)"),
              std::string::npos)
        << mail.str();
    EXPECT_NE(mail.str().find("player@mail.test"), std::string::npos);
    // The note starts with a dot on purpose. SMTP doubles a dot at the start of a line and the
    // receiver removes one, so a sender that skipped the doubling would lose it here.
    EXPECT_NE(mail.str().find("User notes:\n.dotted note"), std::string::npos) << mail.str();
}

TEST_F(AlertCrashTest, AFailedSendSaysSoAndPressingCancelSendCloses)
{
    m_dialog.mailEnabled = true;
    CAlertCrashDialog* d = AlertCrashDialogCreate(&m_dialog);
    KitWindow* w = AlertCrashDialogGetWindow(d);
    if (!w->GetWindow()) {
        AlertCrashDialogDestroy(d);
        GTEST_SKIP() << "no window";
    }
    // A server that closes the connection before any reply.
    int closer = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(closer, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(closer, 1), 0);
    socklen_t length = sizeof(address);
    // The port was left 0 for the system to choose, so the real one has to be read back before the
    // address is given to the mailer.
    getsockname(closer, reinterpret_cast<sockaddr*>(&address), &length);
    // accept blocks, so it runs on its own thread while this one keeps stepping the dialog.
    std::thread closing([closer] {
        int peer = accept(closer, nullptr, nullptr);
        if (peer >= 0)
            close(peer);
    });
    ASSERT_TRUE(ErrMailSetServer(("127.0.0.1:" + std::to_string(ntohs(address.sin_port))).c_str()));
    w->Command(ERR_ID_SEND);
    TestWaitUntil(
        [&] {
            // Checked on every step: a failed send reports itself without closing the dialog.
            EXPECT_TRUE(AlertCrashDialogStep(d, 0));
            return !s_crashDlgBoxes.empty();
        },
        std::chrono::milliseconds(10));
    shutdown(closer, SHUT_RDWR); // ends a wait for a connection that never came
    closing.join();
    close(closer);
    ASSERT_EQ(s_crashDlgBoxes.size(), 1u);
    EXPECT_EQ(s_crashDlgBoxes[0],
              "tallowin: An error prevented your email from being sent to Tallowin!");
    // The dialog stays until closed; Send is gone, one attempt per dialog.
    EXPECT_TRUE(AlertCrashDialogStep(d, 0));
    EXPECT_EQ(KitFindControl(w, ERR_ID_SEND), nullptr);
    w->Command(ERR_ID_DONT_SEND);
    EXPECT_FALSE(AlertCrashDialogStep(d, 0));
    AlertCrashDialogDestroy(d);

    // A server that never answers: pressing "Cancel send" closes the dialog.
    int silent = socket(AF_INET, SOCK_STREAM, 0);
    // The address still holds the first server's port from getsockname; 0 asks for a fresh one.
    address.sin_port = 0;
    length = sizeof(address);
    bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // Nothing calls accept. The system completes the connection from the backlog, so the mailer
    // connects and then waits for a greeting that does not come.
    listen(silent, 1);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    ASSERT_TRUE(ErrMailSetServer(("127.0.0.1:" + std::to_string(ntohs(address.sin_port))).c_str()));
    d = AlertCrashDialogCreate(&m_dialog);
    w = AlertCrashDialogGetWindow(d);
    w->Command(ERR_ID_SEND);
    EXPECT_TRUE(AlertCrashDialogStep(d, 0));
    EXPECT_TRUE(AlertCrashDialogIsSending(d));
    EXPECT_EQ(TextOf(w, ERR_ID_SEND), "Cancel send:60");
    EXPECT_TRUE(AlertCrashDialogStep(d, 1500));
    // The step's time is in milliseconds and the seconds left are rounded down: 60000 - 1500 =
    // 58500, shown as 58.
    EXPECT_EQ(TextOf(w, ERR_ID_SEND), "Cancel send:58");
    // The same id now cancels, as a send is running. The step at 1600 is far from the deadline, so
    // it is the press that ends the dialog.
    w->Command(ERR_ID_SEND);
    EXPECT_FALSE(AlertCrashDialogStep(d, 1600));
    AlertCrashDialogDestroy(d);
    close(silent);
    // Still the one box from the failed send above; cancelling shows none.
    EXPECT_EQ(s_crashDlgBoxes.size(), 1u);
}
