// Identity: getrandom for GUIDs, uname and the password database for the
// names, chmod for file access.
#include "base/os/win32/osident.h"

#include "base/os/win32/osansi.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const unsigned USER_NAME_BYTES = 257;

constinit CritSect s_lock;
char16_t s_dataDir[MAX_PATH];
char16_t s_appName[64];
uint32_t s_appFlags;

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop moves on
// by what it got and retries on EINTR. Any other error gives false, with the buffer perhaps partly
// filled.
bool FillRandom(void* data, size_t bytes)
{
    uint8_t* out = static_cast<uint8_t*>(data);
    while (bytes) {
        ssize_t got = getrandom(out, bytes, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        bytes -= size_t(got);
    }
    return true;
}

// With chars 0 there is no room even for the terminator, so the buffer stays untouched.
void SetFromAnsi(char16_t* buffer, unsigned chars, const char* text)
{
    if (chars)
        StrAnsiToWide(buffer, text, chars);
}

} // namespace

int OsCreateGuid(OsGuid* guid)
{
    ASSERT(guid);
    uint8_t bytes[16];
    if (!FillRandom(bytes, sizeof(bytes))) {
        std::memset(guid, 0, sizeof(*guid));
        return 0;
    }
    guid->data1 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                  uint32_t(bytes[3]) << 24;
    guid->data2 = uint16_t(bytes[4] | bytes[5] << 8);
    // The low 12 bits stay random and the top four become 4: bytes 0xAB, 0xCD give 0xCDAB, then
    // 0x0DAB, then 0x4DAB.
    guid->data3 = uint16_t(((bytes[6] | bytes[7] << 8) & 0x0FFF) | 0x4000); // version 4
    std::memcpy(guid->data4, bytes + 8, 8);
    // Forces the top two bits to 10, so 0xFF becomes 0xBF.
    guid->data4[0] = uint8_t((guid->data4[0] & 0x3F) | 0x80); // RFC 4122 variant
    return 1;
}

void OsGetComputerName(char16_t* buffer, unsigned chars)
{
    ASSERT(buffer);
    utsname names;
    char name[OS_COMPUTER_NAME_CHARS] = {};
    if (uname(&names) == 0)
        StrCopyA(name, names.nodename, sizeof(name));
    SetFromAnsi(buffer, chars, name);
}

void OsGetUserName(char16_t* buffer, unsigned chars)
{
    ASSERT(buffer);
    char name[USER_NAME_BYTES] = {};
    passwd entry;
    passwd* found = nullptr;
    char scratch[4096];
    // getpwuid_r also returns 0 when the user has no entry and then leaves found null, hence both
    // tests. The USER variable is the fallback, and without it the name stays empty.
    if (getpwuid_r(geteuid(), &entry, scratch, sizeof(scratch), &found) == 0 && found &&
        found->pw_name)
        StrCopyA(name, found->pw_name, sizeof(name));
    else if (const char* user = std::getenv("USER"))
        StrCopyA(name, user, sizeof(name));
    SetFromAnsi(buffer, chars, name);
}

void OsSetFileOpenSecurity(const char16_t* path)
{
    ASSERT(path);
    char posix[OS_POSIX_PATH_BYTES];
    struct stat info;
    if (!OsPathToPosix(posix, path, sizeof(posix)) || stat(posix, &info) != 0)
        return;
    // Bits are only added: 0444 becomes 0644, while 0644 stays as it is and needs no chmod.
    mode_t mode = (info.st_mode & 07777) | S_IRUSR | S_IWUSR;
    if (mode != (info.st_mode & 07777) && chmod(posix, mode) != 0)
        LOG_AT(2, "Os: Cannot give %s to its owner: %s", posix, std::strerror(errno));
}

void OsSetDataDir(const char16_t* dir)
{
    ASSERT(dir);
    CCritSectLock lock(&s_lock);
    // OsGetDataDir fills the same buffer when it is empty, so a set counts only if it comes before
    // the first read.
    if (s_dataDir[0])
        return;
    StrCopy(s_dataDir, dir, arrsize(s_dataDir));
    PathCreateDirectory(s_dataDir, PATH_CREATE_ALL);
}

void OsGetDataDir(char16_t* buffer, unsigned chars)
{
    ASSERT(buffer);
    CCritSectLock lock(&s_lock);
    if (!s_dataDir[0]) {
        PathGetProgramDir(s_dataDir, arrsize(s_dataDir));
        PathCreateDirectory(s_dataDir, PATH_CREATE_ALL);
    }
    StrCopy(buffer, s_dataDir, chars);
}

void OsSetAppName(const char16_t* name, uint32_t flags)
{
    ASSERT(name);
    CCritSectLock lock(&s_lock);
    StrCopy(s_appName, name, arrsize(s_appName));
    s_appFlags = flags;
}

const char16_t* OsGetAppName()
{
    // Points at the module's own buffer: the caller must not free it, and a later OsSetAppName
    // changes the text behind it.
    return s_appName;
}

uint32_t OsGetAppFlags()
{
    return s_appFlags;
}
