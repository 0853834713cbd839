#include "base/os/win32/osinstance.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

static std::atomic<OsInstanceWindowProc> s_windowProc{nullptr};

void OsSetInstanceWindowProc(OsInstanceWindowProc proc)
{
    s_windowProc.store(proc);
}

// The lock file's path: the name is the title after a fixed prefix, with the
// characters a file name cannot hold replaced.
static bool InstanceLockPath(const char16_t* title, char16_t* path, unsigned chars)
{
    char name[256];
    StrCopyA(name, "TL-Mutex-Window-", sizeof(name));
    unsigned prefix = StrLenA(name);
    StrWideToAnsi(name + prefix, title, sizeof(name) - prefix);
    for (char* c = name + prefix; *c; ++c) {
        if (*c == '/' || *c == '\\')
            *c = '_';
    }
    char16_t folder[MAX_PATH];
    if (!OsGetUserFolder(OS_FOLDER_RUNTIME, folder, MAX_PATH, true))
        return false;
    unsigned length = StrLen(folder);
    StrCopy(path, folder, chars);
    StrCopy(path + length, u"\\", chars - length);
    StrAnsiToWide(path + length + 1, name, chars - length - 1);
    // The whole name must have fit.
    char back[256];
    StrWideToAnsi(back, path + length + 1, sizeof(back));
    return !StrCmpA(back, name);
}

// Tries to take the lock for up to ms milliseconds.
static bool OsinstanceTakeLock(int fd, unsigned ms)
{
    const unsigned STEP_MS = 10;
    for (unsigned waited = 0;; waited += STEP_MS) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (waited >= ms)
            return false;
        ExeSleep(STEP_MS);
    }
}

bool OsCheckSingleInstance(const char16_t* title, unsigned* timedOut)
{
    ASSERT(title);
    ASSERT(timedOut);
    *timedOut = 0;

    char16_t path[MAX_PATH];
    int fd = -1;
    if (InstanceLockPath(title, path, MAX_PATH))
        fd = OsOpenFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LOG_AT(2, "CreateMutexA() failed with GetLastError() %x", unsigned(errno));
        *timedOut = 1;
        return true;
    }

    // This process is the single instance: the descriptor stays open, and
    // the lock held, until the process ends.
    if (OsinstanceTakeLock(fd, 0))
        return false;

    const unsigned STEPS = 240;
    const unsigned STEP_MS = 250;
    for (unsigned step = 0; step < STEPS; ++step) {
        OsInstanceWindowProc proc = s_windowProc.load();
        if (proc && proc(title)) {
            close(fd);
            return true;
        }
        // The running copy ended: this process takes over.
        if (OsinstanceTakeLock(fd, STEP_MS))
            return false;
    }
    close(fd);
    *timedOut = 1;
    return true;
}
