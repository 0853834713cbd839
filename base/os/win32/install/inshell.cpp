// Starting programs and opening web pages for the installer, and setting
// dialog texts from the install texts.
#include "base/os/win32/install/ininstall.h"

#include "base/os/win32/osansi.h"
#include "base/os/win32/osshell.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts programs and hands web addresses to the desktop's opener, and copies install texts into
// dialog controls through a callback. InShellExecute sorts each request: a web address goes to
// OsOpenWebAddress, while a path must pass OsPathToPosix and IsProgram before StartProgram spawns
// it. The child's process id then goes either to the caller, who has to wait for it, or to a
// detached thread that collects it. The callback is the state shared between calls, and
// InSetDlgItemTextProc has to store it before InStrSetDlgTexts has any effect.
extern char** environ;

namespace {

const unsigned IN_SHELL_ARGUMENTS_MAX = 64;
const unsigned IN_SHELL_ARGUMENT_BYTES = 4 * 1024;

// Atomic, so one thread can install the callback while another fills a dialog; InStrSetDlgTexts
// loads it once and uses that value for the whole list.
std::atomic<InDlgItemTextProc> s_setItemTextProc{nullptr};

bool IsWebAddress(const char16_t* file)
{
    // StrCmpI gives 0 on a match, and 7 and 8 are the prefix lengths, so what follows the prefix
    // is not looked at here.
    return !StrCmpI(file, u"http://", 7) || !StrCmpI(file, u"https://", 8);
}

// A program to start: an executable regular file given by its full path.
bool IsProgram(const char* posix)
{
    // A relative name is refused before stat, which would look it up in whatever the current
    // folder happens to be.
    if (posix[0] != '/')
        return false;
    struct stat st;
    return stat(posix, &st) == 0 && S_ISREG(st.st_mode) && access(posix, X_OK) == 0;
}

bool StartProgram(InShellExecuteInfo* info, const char* posix)
{
    // UTF-8 copies of the arguments, one block each, kept until started.
    TArray<char> texts[IN_SHELL_ARGUMENTS_MAX];
    // Room for the program's path, 64 arguments and the closing null: 66 entries.
    char* argv[IN_SHELL_ARGUMENTS_MAX + 2];
    unsigned argc = 0;
    argv[argc++] = const_cast<char*>(posix);
    for (const char16_t* const* arg = info->arguments; arg && *arg; ++arg) {
        if (argc - 1 == IN_SHELL_ARGUMENTS_MAX) {
            LOG_AT(2, "Shell: Refusing to start %s: more than %u arguments", posix,
                   IN_SHELL_ARGUMENTS_MAX);
            return false;
        }
        TArray<char>& text = texts[argc - 1];
        text.SetCount(IN_SHELL_ARGUMENT_BYTES);
        // A UTF-16 unit takes at most three bytes in UTF-8. 1365 characters still pass (1365 * 3 +
        // 1 = 4096); 1366 are refused rather than passed on cut short.
        if (StrLen(*arg) * 3 + 1 > IN_SHELL_ARGUMENT_BYTES) {
            LOG_AT(2, "Shell: Refusing to start %s: an argument is too long", posix);
            return false;
        }
        StrToUtf8(text.Ptr(), *arg, IN_SHELL_ARGUMENT_BYTES);
        argv[argc++] = text.Ptr();
    }
    argv[argc] = nullptr;

    char directory[OS_POSIX_PATH_BYTES] = "";
    if (info->directory && info->directory[0] &&
        !OsPathToPosix(directory, info->directory, sizeof(directory))) {
        LOG_AT(2, "Shell: Refusing to start %s: its folder cannot be named", posix);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads end-of-file from its standard input instead of competing for this process's
    // input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (directory[0])
        posix_spawn_file_actions_addchdir_np(&actions, directory);
    pid_t pid = 0;
    int error = posix_spawn(&pid, posix, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error) {
        LOG_AT(2, "Shell: Cannot start %s: %s", posix, std::strerror(error));
        return false;
    }
    if (info->mask & IN_SEE_MASK_NOCLOSEPROCESS) {
        info->process = int32_t(pid);
        return true;
    }
    // Nobody waits for it: collect its exit status so it never stays a zombie.
    std::thread([pid] {
        int status;
        // A signal can interrupt the wait before the child has ended, so EINTR means waiting
        // again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

void InSetDlgItemTextProc(InDlgItemTextProc proc)
{
    s_setItemTextProc.store(proc);
}

void InStrSetDlgTexts(void* dialog, unsigned count, const unsigned* ids, const unsigned* indexes)
{
    ASSERT(dialog);
    ASSERT(!count || (ids && indexes));
    InDlgItemTextProc proc = s_setItemTextProc.load();
    for (unsigned i = 0; i < count; ++i) {
        const char* text = InStrGet(indexes[i]);
        if (proc)
            proc(dialog, ids[i], text);
    }
}

bool InShellExecute(InShellExecuteInfo* info)
{
    ASSERT(info);
    ASSERT(info->verb);
    ASSERT(info->mask & IN_SEE_MASK_UNICODE);
    // Cleared first: the caller reads 0 after a refusal, a web address, or a start without
    // IN_SEE_MASK_NOCLOSEPROCESS.
    info->process = 0;
    if (StrCmpI(info->verb, u"open")) {
        char verb[64];
        StrToUtf8(verb, info->verb, sizeof(verb));
        LOG_AT(2, "Shell: Refusing the verb \"%s\": only \"open\" is carried out", verb);
        return false;
    }
    if (!info->file || !info->file[0])
        return false;
    if (IsWebAddress(info->file)) {
        TArray<char> url;
        url.SetCount(StrLen(info->file) * 3 + 1);
        StrToUtf8(url.Ptr(), info->file, url.Count());
        return OsOpenWebAddress(url.Ptr());
    }
    char posix[OS_POSIX_PATH_BYTES];
    if (!OsPathToPosix(posix, info->file, sizeof(posix)) || !IsProgram(posix)) {
        char name[OS_POSIX_PATH_BYTES];
        StrToUtf8(name, info->file, sizeof(name));
        LOG_AT(2, "Shell: Refusing to open \"%s\": not a web address or a program's full path",
               name);
        return false;
    }
    return StartProgram(info, posix);
}
