// Opening web addresses through the desktop's opener.
#include "base/os/win32/osshell.h"

#include "base/os/win32/oscritsect.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

const unsigned OPEN_PROGRAM_CHARS = 256;

constinit CritSect s_osshellLock;
char s_osshellProgram[OPEN_PROGRAM_CHARS] = "xdg-open";

bool IsOpenable(const char* url)
{
    if (StrCmpIA(url, "http://", 7) && StrCmpIA(url, "https://", 8))
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p) {
        if (*p < 0x20 || *p == 0x7f)
            return false;
    }
    return true;
}

} // namespace

bool OsOpenWebAddress(const char* url)
{
    ASSERT(url);
    if (!IsOpenable(url)) {
        LOG_AT(2, "Shell: Refusing to open \"%s\": only http and https addresses are opened", url);
        return false;
    }
    char program[OPEN_PROGRAM_CHARS];
    {
        CCritSectLock lock(&s_osshellLock);
        StrCopyA(program, s_osshellProgram, sizeof(program));
    }
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error) {
        LOG_AT(2, "Shell: Cannot start %s: %s", program, std::strerror(error));
        return false;
    }
    // The opener may live as long as the browser it starts: collect its exit
    // status on a thread of its own so that it never stays a zombie.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void OsSetWebOpenProgram(const char* program)
{
    ASSERT(program && program[0]);
    CCritSectLock lock(&s_osshellLock);
    StrCopyA(s_osshellProgram, program, sizeof(s_osshellProgram));
}
