// The crash dialog's own process: the record that carries the dialog to it,
// and a crash that starts it.
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/errdump/ederror.h"

#include "tests/base/os/win32/exe/errdump/crashtest.h"
#include "tests/base/os/win32/ostestdir.h"

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Keeps the dialog texts and mail settings of this process while a test
// reads records that change them.
class CEdProcessSettings
{
  public:
    CEdProcessSettings()
    {
        for (unsigned i = 0; i < ERR_DIALOG_TEXTS; ++i)
            m_texts[i] = ErrGetDialogText(i);
    }
    ~CEdProcessSettings()
    {
        for (unsigned i = 0; i < ERR_DIALOG_TEXTS; ++i)
            ErrSetDialogText(i, m_texts[i]);
        ErrMailSetServer(nullptr);
    }
    const char* m_texts[ERR_DIALOG_TEXTS];
};

ErrCrashDialog EdProcessDialog(const char* text, const char* mailText)
{
    ErrCrashDialog d = {};
    d.caption = "tallowin";
    d.kind = "Exception";
    d.path = "base/os/win32/exe/errdump/ederror.cpp";
    d.line = 1085;
    d.capacity = ERR_REPORT_TEXT_CAPACITY;
    d.text = text;
    d.mailText = mailText;
    return d;
}

// Writes bytes to one end of a socket pair on a thread and reads the record
// from the other.
bool EdProcessReadBytes(const std::string& bytes, ErrCrashDialogRecord* record)
{
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    std::thread writer([&] {
        (void)!write(sv[0], bytes.data(), bytes.size());
        close(sv[0]);
    });
    bool ok = ErrReadCrashDialog(sv[1], record);
    close(sv[1]);
    writer.join();
    return ok;
}

std::string EdProcessWritten(const ErrCrashDialog& dialog)
{
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    std::string bytes;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t got; (got = read(sv[1], buffer, sizeof(buffer))) > 0;)
            bytes.append(buffer, size_t(got));
    });
    EXPECT_TRUE(ErrWriteCrashDialog(sv[0], &dialog));
    close(sv[0]);
    reader.join();
    close(sv[1]);
    return bytes;
}

} // namespace

TEST(ErrCrashProcess, RecordCarriesTheDialogTextsAndMailSettings)
{
    CEdProcessSettings settings;
    ASSERT_TRUE(ErrMailSetServer("reports.test:6112"));
    ASSERT_TRUE(ErrMailSetSender(u"player@mail.test"));
    ErrSetDialogText(ERR_TEXT_SEND, "&Senden");
    // A report longer than a socket's buffer.
    std::string report(300000, 'r');
    report += "\r\nend";
    std::string bytes = EdProcessWritten(EdProcessDialog(report.c_str(), "mailed"));

    // The receiving process starts with its own defaults.
    ErrMailSetServer(nullptr);
    ErrSetDialogText(ERR_TEXT_SEND, settings.m_texts[ERR_TEXT_SEND]);
    ErrCrashDialogRecord record;
    ASSERT_TRUE(EdProcessReadBytes(bytes, &record));
    EXPECT_STREQ(record.dialog.caption, "tallowin");
    EXPECT_STREQ(record.dialog.kind, "Exception");
    EXPECT_STREQ(record.dialog.path, "base/os/win32/exe/errdump/ederror.cpp");
    EXPECT_EQ(record.dialog.line, 1085u);
    EXPECT_EQ(record.dialog.capacity, ERR_REPORT_TEXT_CAPACITY);
    EXPECT_EQ(record.dialog.text, report);
    EXPECT_STREQ(record.dialog.mailText, "mailed");
    EXPECT_TRUE(record.dialog.mailEnabled);
    EXPECT_STREQ(ErrMailGetServer(), "reports.test:6112");
    EXPECT_STREQ(ErrGetDialogText(ERR_TEXT_SEND), "&Senden");
    EXPECT_STREQ(ErrGetDialogText(ERR_TEXT_DONT_SEND), settings.m_texts[ERR_TEXT_DONT_SEND]);

    // Every cut and every broken field is refused.
    ErrCrashDialogRecord bad;
    for (size_t cut : {size_t(0), size_t(3), size_t(16), size_t(40), bytes.size() - 1})
        EXPECT_FALSE(EdProcessReadBytes(bytes.substr(0, cut), &bad)) << cut;
    std::string wrongMagic = bytes;
    wrongMagic[0] ^= 1;
    EXPECT_FALSE(EdProcessReadBytes(wrongMagic, &bad));
    std::string hugeCaption = bytes;
    hugeCaption[16 + 3] = 0x7f; // the caption's length
    EXPECT_FALSE(EdProcessReadBytes(hugeCaption, &bad));
    std::string zeroInside = bytes;
    zeroInside[16 + 4 + 2] = 0; // inside "tallowin"
    EXPECT_FALSE(EdProcessReadBytes(zeroInside, &bad));
    ErrFreeCrashDialog(&record);
}

TEST(ErrCrashProcess, CrashStartsTheDialogProgramWithTheReport)
{
    CTestDir dir;
    // The dialog program: records its argument and what it was sent.
    const std::string program = dir.Posix("dialog.sh");
    {
        FILE* f = fopen(program.c_str(), "w");
        ASSERT_TRUE(f);
        fprintf(f, "#!/bin/sh\nprintf '%%s' \"$1\" > %s\ncat <&3 > %s\nexit 0\n",
                dir.Posix("option").c_str(), dir.Posix("record").c_str());
        fclose(f);
        chmod(program.c_str(), 0700);
    }
    CTestDir noWrite;
    int status = RunChild([&] {
        ErrSetReportFolder(dir.Path().c_str());
        ErrReportInstall();
        if (!ErrSetCrashDialogProgram(program.c_str(), "-crashdialog"))
            _exit(3);
        raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(ReadWholeFile(dir.Posix("option")), "-crashdialog");

    CEdProcessSettings settings;
    int fd = open(dir.Posix("record").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ErrCrashDialogRecord record;
    ASSERT_TRUE(ErrReadCrashDialog(fd, &record));
    close(fd);
    EXPECT_STREQ(record.dialog.kind, "Exception");
    EXPECT_FALSE(record.dialog.mailEnabled);
    const std::string text = record.dialog.text;
    EXPECT_EQ(text.rfind("*--> Crash <--*\r\n", 0), 0u) << text.substr(0, 100);
    // The same report went to the log; the mailed text leaves out the stack bytes.
    EXPECT_NE(ReadWholeFile(dir.Posix("Tallowin.log")).find(text), std::string::npos);
    EXPECT_NE(text.find("*--> Stack <--*"), std::string::npos);
    EXPECT_EQ(std::string(record.dialog.mailText).find("*--> Stack <--*"), std::string::npos);
    ErrFreeCrashDialog(&record);

    // A dialog program that cannot run: the heading goes to standard error.
    chmod(program.c_str(), 0600);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    status = RunChild([&] {
        dup2(err[1], 2);
        ErrSetReportFolder(noWrite.Path().c_str());
        ErrReportInstall();
        ErrSetCrashDialogProgram(program.c_str(), "-crashdialog");
        raise(SIGSEGV);
    });
    close(err[1]);
    std::string shown;
    char buffer[512];
    for (ssize_t got; (got = read(err[0], buffer, sizeof(buffer))) > 0;)
        shown.append(buffer, size_t(got));
    close(err[0]);
    EXPECT_NE(shown.find("Exception failed: "), std::string::npos) << shown;
}
