/*
 * Sends reports by SMTP to a server in a child process and compares what the server wrote down
 * with what was handed in. The server prints its port to a pipe, the test passes that loopback
 * address to the mail code, and the received envelope and message are read from mail.txt once the
 * mail has finished. The dialog's sending is driven with made-up clock values, so deadlines pass
 * without waiting. Mail server and dialog texts are settings of the whole process, so tests that
 * change them put them back at their end.
 */
#include "base/os/win32/exe/errdump/eddialog.h"

#include "tests/base/os/win32/exe/errdump/crashtest.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/wait/testwait.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace {

// The loopback SMTP test server (Python's smtpd) in a child process.
class CSmtpServer
{
  public:
    // Blocks until the child prints its port line or closes the pipe. On any failure the port
    // stays 0, which START_SERVER turns into a skipped test.
    CSmtpServer(const std::string& output, const char* mode)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        std::string script =
            std::string(TL_SOURCE_DIR) + "/tests/base/os/win32/exe/errdump/smtp_test_server.py";
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execlp("python3", "python3", script.c_str(), output.c_str(), mode, (char*)nullptr);
            // Reached only when python3 could not be started. Leaving at once closes the pipe, and
            // the parent reads end of file instead of a port.
            _exit(127);
        }
        // The parent's copy of the write end must go first: while it is open, fgets would never
        // see end of file from a child that died without printing.
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {};
        if (in && fgets(line, sizeof(line), in))
            m_port = unsigned(atoi(line));
        if (in)
            fclose(in);
    }
    ~CSmtpServer()
    {
        // The pid is -1 when the pipe or the fork failed, and kill with -1 would signal every
        // process this user may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Reaps the child, so that no zombie stays for the rest of the test run.
            waitpid(m_pid, nullptr, 0);
        }
    }
    unsigned Port() const { return m_port; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(m_port); }

  private:
    pid_t m_pid = -1;
    unsigned m_port = 0;
};

bool MailHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A free port with nothing listening on it.
unsigned ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 was left in the address, so the system picks a free one and getsockname tells which.
    // The socket never listens, and after the close a connection to that port is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace

// googletest builds a new fixture for each test, so one test's mail.txt cannot be taken for
// another's.
class ErrMailTest : public testing::Test
{
  protected:
    CTestDir m_dir;
};

// The server needs python3 with its smtpd module.
#define START_SERVER(name, mode)                                                                   \
    CSmtpServer name(m_dir.Posix("mail.txt"), mode);                                               \
    if (!name.Port())                                                                              \
    GTEST_SKIP() << "python3 with smtpd is needed for the SMTP test server"

TEST_F(ErrMailTest, ReportReachesTheServerDotStuffed)
{
    // A macro, because GTEST_SKIP returns from the function it stands in and must therefore stand
    // in the test itself.
    START_SERVER(server, "accept");
    ASSERT_TRUE(ErrMailSetSender(u"player@example.org"));
    // Covers a dot before text, two dots, and a dot alone, which would end the message in SMTP if
    // it were sent as it is. The last line has no line end, and the notes begin with a dot too.
    const char* report = "*--> Crash <--*\r\n.leading dot\r\n..two dots\r\n.\r\nlast line";
    ErrMail* mail =
        ErrMailSend("Zv.exe", server.Server().c_str(), "Assertion", "engine/frame/frame.cpp", 42,
                    ".my note\nsecond", report, true, true);
    ASSERT_TRUE(mail);
    EXPECT_EQ(ErrMailGetResult(mail), ERR_MAIL_SENT);
    ErrMailClose(mail);

    // The server's own SMTP handling took the dots back off.
    std::string got = ReadWholeFile(m_dir.Posix("mail.txt"));
    // The envelope carries the fixed sender even though a player address was set; that address
    // appears only in the body.
    EXPECT_TRUE(MailHas(got, std::string("FROM ") + ERR_MAIL_SENDER + "\n")) << got;
    EXPECT_TRUE(MailHas(got, std::string("RCPT ") + ERR_MAIL_RECIPIENTS + "\n"));
    // The path is cut to its file name, and "(notes)" marks a mail that has user notes.
    EXPECT_TRUE(MailHas(got, "Subject: Error:Assertion Zv.exe (frame.cpp:42) (notes)\n"));
    // One long string, so that the order is checked as well: blank line after the headers, report,
    // sender, notes. The report's last line gains the line end it lacked.
    EXPECT_TRUE(MailHas(got, "Content-Type: text/plain; charset=\"utf-8\"\n\n*--> Crash <--*\n"
                         ".leading dot\n..two dots\n.\nlast line\n"
                         "*--> Email from <--*\nplayer@example.org\n\n"
                         "User notes:\n.my note\nsecond\n"))
        << got;
}

TEST_F(ErrMailTest, SplitRepliesAndContinuationLinesWithoutNotes)
{
    START_SERVER(server, "split");
    ErrMail* mail =
        ErrMailSend("Zv.exe", server.Server().c_str(), "Exception",
                    "base/os/win32/exe/errdump/ederror.cpp", 1085, "", "report", false, false);
    ASSERT_TRUE(mail);
    // The wait is bounded at 30 seconds, so a reply parser that hangs fails the test instead of
    // stalling it.
    EXPECT_EQ(ErrMailWait(mail, 30000), ERR_MAIL_SENT);
    ErrMailClose(mail);
    std::string got = ReadWholeFile(m_dir.Posix("mail.txt"));
    // Empty notes leave out both the "(notes)" mark here and the notes section in the body.
    EXPECT_TRUE(MailHas(got, "Subject: Error:Exception Zv.exe (ederror.cpp:1085)\n")) << got;
    // Without the reply box ticked the fixed sender stands in the body.
    EXPECT_TRUE(MailHas(got, std::string("*--> Email from <--*\n") + ERR_MAIL_SENDER + "\n"));
    EXPECT_FALSE(MailHas(got, "User notes"));
}

TEST_F(ErrMailTest, RejectedOrUnreachableIsAFailure)
{
    START_SERVER(server, "reject");
    ErrMail* mail = ErrMailSend("Zv.exe", server.Server().c_str(), "Assertion", "a.cpp", 1, "",
                                "report", true, false);
    ASSERT_TRUE(mail);
    EXPECT_EQ(ErrMailGetResult(mail), ERR_MAIL_FAILED);
    ErrMailClose(mail);

    // The second case fails earlier, at the connection. ErrMailSend still returns a mail, so the
    // failure shows in the result and not as a null pointer.
    std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    mail =
        ErrMailSend("Zv.exe", closed.c_str(), "Assertion", "a.cpp", 1, "", "report", true, false);
    ASSERT_TRUE(mail);
    EXPECT_EQ(ErrMailGetResult(mail), ERR_MAIL_FAILED);
    ErrMailClose(mail);
}

TEST(ErrMail, ServerAndSenderSettingsAreValidated)
{
    EXPECT_EQ(ErrMailGetServer(), nullptr); // none by default
    // The port may be left out, but if given it must lie in 1 to 65535: 0 and 65536 stand just
    // outside. Trailing letters, spaces and line breaks are refused.
    struct
    {
        const char* server;
        bool ok;
    } cases[] = {
        {"reports.example.org:6112", true},
        {"127.0.0.1", true},
        {"host:0", false},
        {"host:65536", false},
        {"host:", false},
        {":25", false},
        {"bad host:25", false},
        {"host\r\n:25", false},
        {"host:25x", false},
    };
    for (const auto& c : cases) {
        // Cleared before each case, so that a server found afterwards can only come from the case
        // at hand.
        ErrMailSetServer(nullptr);
        EXPECT_EQ(ErrMailSetServer(c.server), c.ok) << c.server;
        EXPECT_EQ(ErrMailGetServer() != nullptr, c.ok) << c.server;
    }
    ErrMailSetServer(nullptr);
    EXPECT_EQ(ErrMailGetServer(), nullptr);
    EXPECT_EQ(ErrMailSend("Zv.exe", nullptr, "Assertion", "a.cpp", 1, "", "r", true, false),
              nullptr);
    EXPECT_EQ(ErrMailSend("Zv.exe", "bad host", "Assertion", "a.cpp", 1, "", "r", true, false),
              nullptr);

    EXPECT_TRUE(ErrMailSetSender(u"someone@example.org"));
    // A line break in the address would end its SMTP command and start another, so it is refused.
    EXPECT_FALSE(ErrMailSetSender(u"a@b.org\r\nRCPT TO:<x@y>"));
    EXPECT_FALSE(ErrMailSetSender(u""));
}

TEST(ErrDialog, TextsAndLayout)
{
    EXPECT_STREQ(ErrGetDialogText(ERR_TEXT_CANCEL_SEND), "Cancel send:%u");
    ErrSetDialogText(ERR_TEXT_SEND, "&Senden");
    // ERR_DIALOG_TEXTS is one past the last index, and the call must change nothing.
    ErrSetDialogText(ERR_DIALOG_TEXTS, "ignored");
    EXPECT_STREQ(ErrGetDialogText(ERR_TEXT_SEND), "&Senden");
    // The texts belong to the process, so the default is put back for later tests.
    ErrSetDialogText(ERR_TEXT_SEND, "&Send report to Tallowin");
    const ErrDialogControl* controls = ErrDialogGetControls();
    bool sawReply = false;
    for (unsigned i = 0; i < ERR_DIALOG_CONTROLS; ++i) {
        if (controls[i].id == ERR_ID_INCLUDE_REPLY) {
            sawReply = true;
            EXPECT_EQ(controls[i].x, 212);
            EXPECT_EQ(controls[i].textIndex, ERR_TEXT_INCLUDE_REPLY);
        }
    }
    EXPECT_TRUE(sawReply);
}

TEST_F(ErrMailTest, DialogSendCountsDownAndMakesOneAttempt)
{
    START_SERVER(server, "accept");
    ErrCrashDialog dialog = {};
    dialog.caption = "Zv.exe";
    dialog.kind = "Assertion";
    dialog.path = "a.cpp";
    dialog.line = 3;
    dialog.mailText = "report";
    CErrCrashSend send;
    ErrMailSetServer(nullptr);
    // A start refused for want of a server does not use up the single attempt: the same object
    // starts successfully below.
    EXPECT_FALSE(send.Start(&dialog, "", false, 0)); // no server: Send is not offered

    ASSERT_TRUE(ErrMailSetServer(server.Server().c_str()));
    std::string notes(2000, 'n');
    ASSERT_TRUE(send.Start(&dialog, notes.c_str(), false, 1000));
    EXPECT_FALSE(send.Start(&dialog, "", false, 1000)); // one attempt per dialog
    char text[64];
    bool changed;
    int result = send.Tick(1000, text, sizeof(text), &changed);
    // The mail may already be done at the first tick, so the countdown is checked only while it
    // runs. No time has passed since the start at 1000, so it shows the full 60 seconds.
    if (result == ERR_MAIL_RUNNING) {
        EXPECT_STREQ(text, "Cancel send:60");
        EXPECT_TRUE(changed);
    }
    TestWaitUntil(
        [&] {
            // Tested before the next tick, so that a final result is kept and the finished send is
            // not ticked again.
            if (result != ERR_MAIL_RUNNING)
                return true;
            result = send.Tick(1000, text, sizeof(text), &changed); // the clock stands still
            return false;
        },
        std::chrono::milliseconds(10));
    EXPECT_EQ(result, ERR_MAIL_SENT);
    ErrMailSetServer(nullptr);
    // The notes were cut to what the dialog allows.
    std::string got = ReadWholeFile(m_dir.Posix("mail.txt"));
    // The line end right after the last 'n' proves that the 2000 characters were cut to exactly
    // the limit.
    EXPECT_NE(got.find("User notes:\n" + std::string(ERR_NOTES_UTF8_BYTES, 'n') + "\n"),
              std::string::npos);
}

TEST(ErrMail, DialogSendFailsWhenTheDeadlinePasses)
{
    // A listener that never answers: the mail waits for its greeting.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The system completes connections for a listening socket even if nobody accepts them, so the
    // connect succeeds and the mail then waits for a greeting.
    ASSERT_EQ(listen(fd, 1), 0);
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    std::string silent = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ASSERT_TRUE(ErrMailSetServer(silent.c_str()));
    ErrCrashDialog dialog = {};
    dialog.caption = "Zv.exe";
    dialog.kind = "Assertion";
    dialog.path = "a.cpp";
    dialog.mailText = "report";
    {
        CErrCrashSend send;
        ASSERT_TRUE(send.Start(&dialog, "", false, 5000));
        // The deadline counts from the start time 5000: one millisecond before 5000 +
        // ERR_MAIL_TIMEOUT_MS the mail still runs, and at that value it has failed. The text and
        // changed outputs may be null.
        EXPECT_EQ(send.Tick(5000 + ERR_MAIL_TIMEOUT_MS - 1, nullptr, 0, nullptr), ERR_MAIL_RUNNING);
        EXPECT_EQ(send.Tick(5000 + ERR_MAIL_TIMEOUT_MS, nullptr, 0, nullptr), ERR_MAIL_FAILED);
    } // the dialog goes: the mail is stopped
    ErrMailSetServer(nullptr);
    close(fd);
}
