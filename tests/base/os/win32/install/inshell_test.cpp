/*
 * Starts real scripts through the shell call and reads back what they recorded, then checks how
 * dialog texts are taken from the install texts. A recorder writes its script into its own test
 * folder; a test hands the script's path to InShellExecute and polls for the record, because the
 * started program may still be running when the call returns. A refused launch shows as a record
 * that stays absent. The web opener, the install texts and the dialog text procedure outlive a
 * single call, so the tests that change them set them back at the end.
 */
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osshell.h"

#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

// A program that writes its working folder and its arguments, one a line,
// to a file beside it.
class InShellRecorder
{
  public:
    InShellRecorder()
    {
        m_program = m_dir.Posix() + "/record";
        m_record = m_dir.Posix() + "/args";
        // The script writes to "args.tmp" and renames it when done, so Wait can't read a
        // half-written record. The temporary stream closes at the end of this statement, which
        // matters because Linux refuses to run a file that is still open for writing.
        std::ofstream(m_program) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                    "done; } > "
                                 << m_record << ".tmp\nmv " << m_record << ".tmp " << m_record
                                 << "\n";
        chmod(m_program.c_str(), 0700);
        OsPathFromPosix(m_programPath, m_program.c_str(), MAX_PATH);
    }

    // What the last run recorded, waiting up to 10 seconds for it.
    std::string Wait()
    {
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(m_record);
            if (in) {
                std::stringstream text;
                text << in.rdbuf();
                // Removing the record lets the same recorder be run again: the next Wait or Ran
                // can only see a later run.
                std::remove(m_record.c_str());
                return text.str();
            }
            usleep(10000);
        }
        // Can't be mistaken for a real record, which begins with the absolute path printed by pwd.
        return "<not run>";
    }
    // Looks once, without waiting, so a caller must first give a started program time to finish.
    // Records already read by Wait no longer count.
    bool Ran() const { return access(m_record.c_str(), F_OK) == 0; }

    CTestDir m_dir;
    std::string m_program, m_record;
    char16_t m_programPath[MAX_PATH];
};

// Stores the pointers as given, so the strings and the argument array must outlive the result. The
// array ends with a null pointer; fields not set here stay zero.
InShellExecuteInfo InShellInfo(const char16_t* verb, const char16_t* file,
                               const char16_t* const* arguments = nullptr,
                               const char16_t* directory = nullptr)
{
    InShellExecuteInfo info = {};
    info.mask = IN_SEE_MASK_UNICODE;
    info.verb = verb;
    info.file = file;
    info.arguments = arguments;
    info.directory = directory;
    return info;
}

} // namespace

TEST(InShell, ProgramGetsEachArgumentUntouchedInItsFolder)
{
    InShellRecorder recorder;
    // The third argument would be expanded, split or redirected if a shell parsed it again; it
    // must arrive as one line. The last one must arrive as UTF-8, C3 A9.
    const char16_t* args[] = {u"-uninstall", u"a b", u"$(touch pwned); `id` 'q' \"x\" | y > z",
                              u"\u00e9", nullptr};
    InShellExecuteInfo info = InShellInfo(u"open", recorder.m_programPath, args, u"/tmp");
    info.mask |= IN_SEE_MASK_NOCLOSEPROCESS;
    ASSERT_TRUE(InShellExecute(&info));
    ASSERT_GT(info.process, 0);
    int status = 0;
    // With the process flag the child is left to the caller, so waitpid must still find it and
    // return its number.
    ASSERT_EQ(waitpid(info.process, &status, 0), info.process);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(recorder.Wait(),
              "/tmp\n-uninstall\na b\n$(touch pwned); `id` 'q' \"x\" | y > z\n\xC3\xA9\n");
    // A stray "touch" would have left its file in the script's folder or in the working folder, so
    // both are looked at.
    EXPECT_NE(access((recorder.m_dir.Posix() + "/pwned").c_str(), F_OK), 0);
    EXPECT_NE(access("/tmp/pwned", F_OK), 0);

    // Without the process flag the program is collected here.
    InShellExecuteInfo plain = InShellInfo(u"OPEN", recorder.m_programPath);
    EXPECT_TRUE(InShellExecute(&plain));
    EXPECT_EQ(plain.process, 0);
    EXPECT_NE(recorder.Wait(), "<not run>");
}

TEST(InShell, WebAddressesGoToTheOpenerAndNothingElseRuns)
{
    InShellRecorder recorder;
    InShellRecorder opener;
    OsSetWebOpenProgram(opener.m_program.c_str());
    InShellExecuteInfo web = InShellInfo(u"open", u"https://support.test/a?b=1&c=$(id)");
    EXPECT_TRUE(InShellExecute(&web));
    std::string opened = opener.Wait();
    // The newlines on both sides demand that the address is one whole argument, with "$(id)" still
    // unexpanded.
    EXPECT_NE(opened.find("\nhttps://support.test/a?b=1&c=$(id)\n"), std::string::npos) << opened;

    // Names a script that does exist, but without its folder; the document below also exists but
    // is no program.
    std::u16string relative = u"record";
    std::u16string document = recorder.m_dir.Path(u"notes.txt");
    std::ofstream(recorder.m_dir.Posix() + "/notes.txt") << "text";
    for (const char16_t* file :
         {u"file:///etc/passwd", u"mailto:a@b.test", u"javascript:x", relative.c_str(),
          document.c_str(), u"/nonexistent/program", u"https://a.test/\nb", u""}) {
        InShellExecuteInfo info = InShellInfo(u"open", file);
        EXPECT_FALSE(InShellExecute(&info));
    }
    // Never elevated, nor any other verb.
    for (const char16_t* verb : {u"runas", u"edit", u"print", u""}) {
        // The program is the one that ran under "open" in the test above, so only the verb can
        // cause the refusal.
        InShellExecuteInfo info = InShellInfo(verb, recorder.m_programPath);
        EXPECT_FALSE(InShellExecute(&info));
    }
    // Gives a wrongly started script time to write its record, as the checks below look only once.
    // The opener's earlier record was removed by Wait.
    usleep(50000);
    EXPECT_FALSE(recorder.Ran());
    EXPECT_FALSE(opener.Ran());
    OsSetWebOpenProgram("xdg-open");
}

namespace {

// Kept at namespace level because the text procedure is a lambda without captures and has nowhere
// else to store what it gets.
std::vector<std::pair<unsigned, std::string>> s_inShellTexts;

} // namespace

TEST(InShell, DialogTextsComeFromTheInstallTexts)
{
    const char* texts[IN_STRINGS] = {"Game",           "&Location", "&Folders", "Select",
                                     "Invalid",        "Cannot",    "OK!",      "Cancel!",
                                     "/opt",           "Web",       "Support",  "https://w.test",
                                     "https://s.test", "%u %u",     "Done"};
    const uint8_t guid[16] = {};
    s_inShellTexts.clear();
    InResetRegistryFolder();
    InSetRegistryFolder(texts, guid);
    int dialog = 0;
    // Paired by position with the indexes below: id 1 goes with IN_TEXT_OK and so must receive
    // "OK!".
    const unsigned ids[] = {0, 1, 2};
    const unsigned indexes[] = {IN_TEXT_SELECT_FOLDER, IN_TEXT_OK, IN_TEXT_CANCEL};
    // Without a window layer nothing happens.
    InStrSetDlgTexts(&dialog, 3, ids, indexes);
    InSetDlgItemTextProc([](void* d, unsigned id, const char* text) {
        EXPECT_NE(d, nullptr);
        s_inShellTexts.push_back({id, text});
    });
    InStrSetDlgTexts(&dialog, 3, ids, indexes);
    InSetDlgItemTextProc(nullptr);
    InResetRegistryFolder();
    ASSERT_EQ(s_inShellTexts.size(), 3u);
    EXPECT_EQ(s_inShellTexts[0], std::make_pair(0u, std::string("Select")));
    EXPECT_EQ(s_inShellTexts[1], std::make_pair(1u, std::string("OK!")));
    EXPECT_EQ(s_inShellTexts[2], std::make_pair(2u, std::string("Cancel!")));
}
