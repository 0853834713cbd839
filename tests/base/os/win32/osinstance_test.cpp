/*
 * Checks the single-instance lock: the first call for a title takes a lock file in the runtime
 * folder, and a call that finds it held looks for the running copy's window or waits, setting
 * timedOut when it gives up. Each test has its own lock folder.
 */
#include "base/os/win32/osinstance.h"
#include "base/os/win32/exe/exeapi.h"
#include "ostestdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class OsCheckSingleInstanceTest : public testing::Test
{
  protected:
    CTestDir m_dir;
    // Declared after m_dir because it uses that folder; members are built in this order and
    // destroyed in reverse.
    CEnvOverride m_runtime{"XDG_RUNTIME_DIR", m_dir.Posix().c_str()};

    void SetUp() override { chmod(m_dir.Posix().c_str(), 0700); }
    void TearDown() override { OsSetInstanceWindowProc(nullptr); }
};

// Stands in for the real sleep so that the 240 waits pass at once.
void OsinstanceNoSleep(unsigned) {}

const char16_t* s_raisedTitle;

bool FindWindow(const char16_t* title)
{
    s_raisedTitle = title;
    return true;
}

} // namespace

TEST_F(OsCheckSingleInstanceTest, TheFirstCopyHoldsAPrivateLock)
{
    // Neither 0 nor 1, so the check below proves that the call wrote it.
    unsigned timedOut = 7;
    EXPECT_FALSE(OsCheckSingleInstance(u"Embervale", &timedOut));
    EXPECT_EQ(timedOut, 0u);

    struct stat st;
    ASSERT_EQ(stat(m_dir.Posix("TL-Mutex-Window-Embervale").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second copy (a second open of the lock) finds the first one's window.
    OsSetInstanceWindowProc(FindWindow);
    EXPECT_TRUE(OsCheckSingleInstance(u"Embervale", &timedOut));
    EXPECT_EQ(timedOut, 0u);
    EXPECT_EQ(std::u16string(s_raisedTitle), u"Embervale");

    // Without a window it gives up after its 240 waits (not slept here).
    OsSetInstanceWindowProc(nullptr);
    ExeApi api = ExeApiGet();
    api.sleep = OsinstanceNoSleep;
    CExeApiOverride over(api);
    EXPECT_TRUE(OsCheckSingleInstance(u"Embervale", &timedOut));
    EXPECT_EQ(timedOut, 1u);

    // Another title is another instance; separators cannot escape the folder.
    EXPECT_FALSE(OsCheckSingleInstance(u"Other/../x", &timedOut));
    // Each slash became an underscore, which leaves a single file name.
    EXPECT_EQ(access(m_dir.Posix("TL-Mutex-Window-Other_.._x").c_str(), F_OK), 0);
}

TEST_F(OsCheckSingleInstanceTest, TakesOverWhenTheRunningCopyEnds)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    // The child reports 'y' once it holds the lock, then keeps it for 200 ms while the parent
    // waits. _exit skips the fixture's cleanup, which belongs to the parent.
    if (child == 0) {
        unsigned timedOut;
        bool other = OsCheckSingleInstance(u"Handover", &timedOut);
        char c = other ? 'n' : 'y';
        (void)!write(ready[1], &c, 1);
        usleep(200 * 1000);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    unsigned timedOut = 7;
    EXPECT_FALSE(OsCheckSingleInstance(u"Handover", &timedOut));
    EXPECT_EQ(timedOut, 0u);
    int status;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(OsCheckSingleInstanceTest, AnUnusableLockCountsAsTimedOut)
{
    // With HOME unset and both folders under /proc, no place is left to create a lock.
    CEnvOverride home("HOME", nullptr);
    CEnvOverride runtime("XDG_RUNTIME_DIR", "/proc/no-such-folder");
    CEnvOverride cache("XDG_CACHE_HOME", "/proc/no-such-folder");
    unsigned timedOut = 0;
    EXPECT_TRUE(OsCheckSingleInstance(u"Nowhere", &timedOut));
    EXPECT_EQ(timedOut, 1u);
}
