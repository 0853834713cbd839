// The install folder: the proposed folder, the check of a chosen one with
// its message, and the hand-over to the window layer's folder browser.
#include "base/os/win32/install/ininstall.h"

#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Proposes an install folder, proves that a folder can be used, and passes folder browsing to a
// registered callback. The proof is practical: InCheckFolder makes the folder and writes a probe
// file in it, and its callers here then remove the new folders with the help of the created path
// it hands back. InGetDefaultInstallDir prefers the recorded installation, then the running
// program's folder, then fresh candidates that go through the same check. The product name has to
// be set before that, since candidates are named after it. The callback is the only state kept
// here.
std::atomic<InBrowseForFolderProc> s_browseProc{nullptr};

// Names of the setup program, which proposes a fresh folder.
const char16_t* const SETUP_NAMES[] = {u"ZvSetup", u"ZvSetup.exe", u"ZvSetupFull",
                                       u"ZvSetupFull.exe"};

// Creates the folder with its missing parents; created receives the
// outermost folder made. 0 or the system's error.
unsigned CreateFolderChain(const char16_t* folder, char16_t* created)
{
    // Walks up before anything is made, because afterwards new and old folders look alike. With
    // only C:\a present, C:\a\b\c leaves created at C:\a\b; a folder that already exists leaves it
    // empty.
    created[0] = 0;
    char16_t probe[MAX_PATH];
    StrCopy(probe, folder, MAX_PATH);
    for (;;) {
        if (OsGetFileAttributes(probe) != OS_INVALID_FILE_ATTRIBUTES)
            break;
        StrCopy(created, probe, MAX_PATH);
        char16_t* slash = StrRChr(probe, u'\\');
        if (!slash || slash == probe)
            break;
        *slash = 0;
    }
    int result = PathCreateDirectory(folder, PATH_CREATE_ALL | PATH_CREATE_SYSTEM_ERROR);
    return unsigned(result);
}

// Removes the folders a check made, from the folder up to the outermost
// one made, while they are empty.
void RemoveCreated(const char16_t* folder, const char16_t* created)
{
    // An empty created means the check made nothing, so a folder that was there before stays.
    if (!created[0])
        return;
    char16_t path[MAX_PATH];
    StrCopy(path, folder, MAX_PATH);
    for (;;) {
        // Ends at the first folder that can't be removed, or once the outermost new one is gone,
        // so older parents aren't touched.
        if (!PathRemoveDirectory(path, 0) || !StrCmp(path, created))
            return;
        char16_t* slash = StrRChr(path, u'\\');
        if (!slash || slash == path)
            return;
        *slash = 0;
    }
}

// Keeps the first character, so a lone separator isn't cut down to an empty path.
void StripSeparator(char16_t* folder)
{
    for (unsigned length = StrLen(folder); length > 1 && folder[length - 1] == u'\\';)
        folder[--length] = 0;
}

// Writes dest only on success, so the caller can go on to the next root after a false.
bool CheckCandidate(const char16_t* root, char16_t* dest, unsigned chars)
{
    char16_t folder[MAX_PATH], created[MAX_PATH];
    PathAddFilename(folder, root, IInStrGetLocalizedGameName(), MAX_PATH);
    unsigned error = InCheckFolder(MAX_PATH, folder, created);
    RemoveCreated(folder, created);
    if (error)
        return false;
    StrCopy(dest, folder, chars);
    return true;
}

} // namespace

// On success folder is replaced by its full path. On failure it stays as given, but created may
// already be filled, so callers clean up after both outcomes. created needs room for MAX_PATH
// characters, whatever chars is.
unsigned InCheckFolder(unsigned chars, char16_t* folder, char16_t* created)
{
    ASSERT(folder && created);
    created[0] = 0;
    if (!folder[0])
        return IN_ERROR_INVALID_FOLDER;
    char16_t full[MAX_PATH];
    if (!OsGetFullPathName(full, folder, MAX_PATH))
        return IN_ERROR_INVALID_FOLDER;
    if (unsigned error = CreateFolderChain(full, created))
        return error;
    char16_t probe[MAX_PATH];
    PathAddFilename(probe, full, u"_temp$.dat", MAX_PATH);
    // O_EXCL makes an existing file of this name fail the check; otherwise it would be deleted
    // below.
    int fd = OsOpenFile(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A zero errno becomes EACCES, since returning 0 would mean success.
    if (fd < 0)
        return unsigned(errno ? errno : EACCES);
    close(fd);
    OsDeleteFile(probe);
    StrCopy(folder, full, chars);
    return 0;
}

bool InShowInstallError(void*, unsigned chars, char16_t* folder)
{
    ASSERT(folder);
    char message[1024] = {};
    char16_t created[MAX_PATH];
    unsigned error = InCheckFolder(chars, folder, created);
    if (error) {
        // IN_ERROR_INVALID_FOLDER is this module's own code, so the system text of ENOENT stands
        // in for it.
        const char* reason =
            error == IN_ERROR_INVALID_FOLDER ? std::strerror(ENOENT) : std::strerror(int(error));
        StrPrintfA(message, sizeof(message), "%s %s (%u)",
                   InStrGet(error == IN_ERROR_INVALID_FOLDER ? IN_TEXT_INVALID_FOLDER
                                                             : IN_TEXT_CANNOT_CREATE),
                   reason, error);
    } else {
        // Millions of bytes, rounded down: 1,999,999 free bytes count as 1. The text below is
        // itself the format and has to take two unsigned numbers, required then free.
        uint64_t freeMb = OsGetDiskFreeSpace(folder) / 1000000u;
        if (freeMb < IN_REQUIRED_MB)
            StrPrintfA(message, sizeof(message), InStrGet(IN_TEXT_NO_SPACE),
                       unsigned(IN_REQUIRED_MB), unsigned(freeMb));
    }
    // Comes after the free-space query, which needs the folder's path while the folder still
    // exists.
    RemoveCreated(folder, created);
    if (!message[0])
        return true;
    ErrMessageBox(message, InStrGet(IN_TEXT_INVALID_FOLDER), ERR_MB_OK);
    return false;
}

void InGetDefaultInstallDir(unsigned chars, char16_t* dest)
{
    ASSERT_MSG(chars, "chars");
    ASSERT_MSG(dest, "directory");
    ASSERT_MSG(*IInStrGetLocalizedGameName(), "*IInStrGetLocalizedGameName()");

    char16_t path[MAX_PATH];
    InGetInstallPath(MAX_PATH, path);
    if (path[0]) {
        PathGetDir(dest, path, chars);
        StripSeparator(dest);
        return;
    }
    char16_t program[MAX_PATH], name[MAX_PATH];
    bool isSetup = false;
    if (OsGetModuleFileName(nullptr, program, MAX_PATH)) {
        PathGetFilename(name, program, MAX_PATH);
        for (const char16_t* setup : SETUP_NAMES)
            isSetup |= !StrCmp(name, setup);
        // Any program not named as a setup counts as installed where it runs, so its own folder is
        // proposed.
        if (!isSetup) {
            PathGetDir(dest, program, chars);
            StripSeparator(dest);
            return;
        }
    }
    // A fresh installation goes into the user's own folders: programs of a
    // user live in the XDG data folder, else the documents folder.
    char16_t root[MAX_PATH];
    if (OsGetUserFolder(OS_FOLDER_DATA, root, MAX_PATH, false) && CheckCandidate(root, dest, chars))
        return;
    if (OsGetPersonalFolder(root, MAX_PATH) && CheckCandidate(root, dest, chars))
        return;
    // Last resort, proposed without a check; a HOME that is unset or not absolute gives way to
    // /tmp.
    const char* home = getenv("HOME");
    OsPathFromPosix(root, home && home[0] == '/' ? home : "/tmp", MAX_PATH);
    PathAddFilename(dest, root, IInStrGetLocalizedGameName(), chars);
}

void InSetBrowseForFolderProc(InBrowseForFolderProc proc)
{
    s_browseProc.store(proc);
}

bool InBrowseForFolder(unsigned chars, char16_t* folder)
{
    ASSERT(folder);
    // Loaded once, so the pointer tested is also the pointer called.
    InBrowseForFolderProc proc = s_browseProc.load();
    return proc && proc(chars, folder);
}
