/*
 * Offers Windows-style file calls on top of POSIX. Paths come in as UTF-16 with backslashes, pass
 * through OsPathToPosix (mostly by way of CPosixPath), and go back out through OsPathFromPosix.
 * Path results that do not fit are refused and emptied rather than cut, because a shortened path
 * would name something else. Failures are reported by the return value, with errno often giving
 * the reason. User folders come from the XDG variables with fallbacks under the home folder. A
 * folder search keeps its state in an OsFind, which starts in OsFindFirstFile and must end in
 * OsFindClose.
 */
#include "base/os/win32/osansi.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/rtlstr.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// A system path as a POSIX path on the stack.
struct CPosixPath
{
    char m_path[OS_POSIX_PATH_BYTES];
    // False when the path did not fit; m_path is then empty, and users test this before any system
    // call.
    bool m_ok;
    explicit CPosixPath(const char16_t* path)
    {
        m_ok = OsPathToPosix(m_path, path, sizeof(m_path));
    }
};

uint64_t FileTimeFromTimespec(const timespec& t)
{
    const uint64_t SECONDS_1601_TO_1970 = 11644473600ull;
    // Counts steps of 100 ns from 1601. The start of 1970 gives 116444736000000000, and 250 ns
    // more adds 2. Times before 1970 also come out right, since the unsigned sum wraps back.
    return (uint64_t(t.tv_sec) + SECONDS_1601_TO_1970) * 10000000ull + uint64_t(t.tv_nsec) / 100u;
}

uint32_t AttributesFromStat(const char* name, const struct stat& st, bool isLink)
{
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= OS_FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that nobody has a write bit: 0444 is read-only, 0644 is not. It says nothing
    // about whether this user may write.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        attributes |= OS_FILE_ATTRIBUTE_READONLY;
    // Dot files count as hidden, but "." and "..", which a folder search can report, do not.
    if (name[0] == '.' && std::strcmp(name, ".") && std::strcmp(name, ".."))
        attributes |= OS_FILE_ATTRIBUTE_HIDDEN;
    if (isLink)
        attributes |= OS_FILE_ATTRIBUTE_REPARSE_POINT;
    // NORMAL stands alone: it is returned when no other attribute applies.
    return attributes ? attributes : OS_FILE_ATTRIBUTE_NORMAL;
}

// The last component of a POSIX path.
const char* PosixName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // "/a/.b" gives ".b". A path that ends in a slash is returned whole, since nothing follows its
    // last slash.
    return slash && slash[1] ? slash + 1 : path;
}

// Converts a POSIX path into a system path that must fit whole; otherwise
// the destination is emptied and errno is ENAMETOOLONG.
bool SystemPathFromPosix(char16_t* dest, const char* path, unsigned chars)
{
    char16_t wide[OS_POSIX_PATH_BYTES];
    OsPathFromPosix(wide, path, OS_POSIX_PATH_BYTES);
    // The length excludes the terminator, so a destination of 260 characters takes at most 259.
    // The full-size buffer above allows this test before anything is cut.
    if (StrLen(wide) >= chars) {
        dest[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    StrCopy(dest, wide, chars);
    return true;
}

} // namespace

OsPosixPathText::OsPosixPathText(const char16_t* path)
{
    // A path that cannot be converted still gives some text: its UTF-8 form with the backslashes
    // left in. Null gives an empty text.
    if (!path || !OsPathToPosix(m_text, path, sizeof(m_text))) {
        m_text[0] = 0;
        if (path)
            StrToUtf8(m_text, path, sizeof(m_text));
    }
}

bool OsPathToPosix(char* dest, const char16_t* path, unsigned destBytes)
{
    ASSERT(dest && path && destBytes);
    // Equality is refused too, because the terminator needs a byte of its own.
    if (StrWideToAnsiBytes(path) >= destBytes) {
        dest[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    StrWideToAnsi(dest, path, destBytes);
    // Every backslash becomes a slash, so a POSIX file name that contains a backslash cannot be
    // reached through these calls; FindNext leaves such names out for that reason.
    for (char* c = dest; *c; ++c) {
        if (*c == '\\')
            *c = '/';
    }
    return true;
}

void OsPathFromPosix(char16_t* dest, const char* path, unsigned destChars)
{
    StrAnsiToWide(dest, path, destChars);
    for (char16_t* c = dest; *c; ++c) {
        if (*c == u'/')
            *c = u'\\';
    }
}

bool OsCreateDirectory(const char16_t* path)
{
    CPosixPath posix(path);
    // The process's umask takes bits off 0777. Parents are not made, and an existing folder is a
    // failure with EEXIST.
    return posix.m_ok && mkdir(posix.m_path, 0777) == 0;
}

bool OsRemoveDirectory(const char16_t* path)
{
    CPosixPath posix(path);
    return posix.m_ok && rmdir(posix.m_path) == 0;
}

bool OsDeleteFile(const char16_t* path)
{
    CPosixPath posix(path);
    // Removes the name only: a file that is open or running lives on until its last user closes
    // it, and a link is removed rather than its target.
    return posix.m_ok && unlink(posix.m_path) == 0;
}

bool OsMoveFile(const char16_t* from, const char16_t* to)
{
    CPosixPath posixFrom(from), posixTo(to);
    if (!posixFrom.m_ok || !posixTo.m_ok)
        return false;
    // RENAME_NOREPLACE lets the kernel refuse an existing target in the same step as the rename,
    // whereas plain rename would replace it silently.
    if (renameat2(AT_FDCWD, posixFrom.m_path, AT_FDCWD, posixTo.m_path, RENAME_NOREPLACE) == 0)
        return true;
    // These two errors mean that the flag is not supported. Any other, such as EEXIST or a move to
    // another file system, is the final answer.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse the replacement itself.
    struct stat st;
    // lstat rather than stat, so that a dangling link at the target counts as existing.
    if (lstat(posixTo.m_path, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(posixFrom.m_path, posixTo.m_path) == 0;
}

int OsOpenFile(const char16_t* path, int posixFlags, unsigned mode)
{
    CPosixPath posix(path);
    // Descriptors are close-on-exec whatever the caller passes, so started programs do not inherit
    // them. The mode matters only when the flags create a file.
    return posix.m_ok ? open(posix.m_path, posixFlags | O_CLOEXEC, mode) : -1;
}

uint32_t OsGetFileAttributes(const char16_t* path)
{
    CPosixPath posix(path);
    struct stat st, lst;
    if (!posix.m_ok || lstat(posix.m_path, &lst) != 0)
        return OS_INVALID_FILE_ATTRIBUTES;
    // A link is described by its target plus the REPARSE_POINT mark, so a link to a folder has
    // both DIRECTORY and REPARSE_POINT.
    bool isLink = S_ISLNK(lst.st_mode);
    if (isLink && stat(posix.m_path, &st) != 0)
        st = lst; // a dangling link is reported as itself
    else if (!isLink)
        st = lst;
    // The hidden test uses the name in the given path, not the name of a link's target.
    return AttributesFromStat(PosixName(posix.m_path), st, isLink);
}

bool OsSetFileAttributes(const char16_t* path, uint32_t attributes)
{
    CPosixPath posix(path);
    struct stat st;
    if (!posix.m_ok || stat(posix.m_path, &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // READONLY is the one attribute stored; others are ignored. Setting it turns 0644 into 0444.
    // Clearing it gives 0444 the owner's write bit back (0644) and leaves a mode that already has
    // a write bit alone, so 0664 set and then cleared ends as 0644.
    if (attributes & OS_FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (!(mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        mode |= S_IWUSR;
    return chmod(posix.m_path, mode) == 0;
}

bool OsGetCurrentDirectory(char16_t* dest, unsigned chars)
{
    ASSERT(dest && chars);
    dest[0] = 0;
    char cwd[OS_POSIX_PATH_BYTES];
    // The current folder can be deeper than the caller's buffer allows; that is a failure with an
    // empty result.
    return getcwd(cwd, sizeof(cwd)) && SystemPathFromPosix(dest, cwd, chars);
}

bool OsSetCurrentDirectory(const char16_t* dir)
{
    ASSERT_MSG(dir, "dir");
    CPosixPath posix(dir);
    return posix.m_ok && chdir(posix.m_path) == 0;
}

unsigned OsGetFullPathName(char16_t* dest, const char16_t* path, unsigned chars)
{
    ASSERT(dest && path && chars);
    if (!*path) {
        dest[0] = 0;
        return 0;
    }

    // A relative path is taken against the current folder.
    char16_t source[2 * MAX_PATH + 2];
    unsigned sourceLength = 0;
    // "C:x" does not count as relative: there is no current folder per drive, so it becomes
    // "C:\x".
    bool relative = !IsSeparator(path[0]) && path[1] != u':';
    if (relative) {
        if (!OsGetCurrentDirectory(source, MAX_PATH)) {
            dest[0] = 0;
            return 0;
        }
        sourceLength = StrLen(source);
        source[sourceLength++] = u'\\';
    }
    unsigned pathLength = StrLen(path);
    if (sourceLength + pathLength >= ArraySize(source)) {
        dest[0] = 0;
        return 0;
    }
    StrCopy(source + sourceLength, path, ArraySize(source) - sourceLength);

    // The root that ".." never climbs above: \\server\share, a drive, or "\".
    // The result can be one character longer than the source (the "\" after
    // a bare drive or server); every store goes through Put all the same,
    // which refuses what would not fit with its terminator.
    char16_t full[ArraySize(source) + 1];
    unsigned length = 0;
    bool fits = true;
    auto Put = [&](char16_t c) {
        if (length + 1 < ArraySize(full))
            full[length++] = c;
        else
            fits = false;
    };
    const char16_t* rest = source;
    // Three or more leading separators are not a server name and fall through to the plain root.
    if (IsSeparator(source[0]) && IsSeparator(source[1]) && source[2] && !IsSeparator(source[2])) {
        Put(u'\\');
        Put(u'\\');
        rest = source + 2;
        // Copies the server and the share into the root, so "\\srv\share\..\x" gives
        // "\\srv\share\x". A missing share leaves the server alone as the root.
        for (int part = 0; part < 2 && *rest; ++part) {
            if (part)
                Put(u'\\');
            while (*rest && !IsSeparator(*rest))
                Put(*rest++);
            while (IsSeparator(*rest))
                ++rest;
        }
    } else if (source[1] == u':' && !IsSeparator(source[0])) { // a drive
        Put(source[0]);
        Put(u':');
        rest = source + 2;
    }
    // Everything before this length is fixed. It is 0 for a path that starts with a single
    // separator.
    unsigned rootLength = length;

    // Components, with "." dropped and ".." taking back the one before.
    while (*rest) {
        while (IsSeparator(*rest))
            ++rest;
        const char16_t* start = rest;
        while (*rest && !IsSeparator(*rest))
            ++rest;
        unsigned partLength = unsigned(rest - start);
        // An empty part comes from closing separators; repeated ones were already skipped above.
        if (!partLength || (partLength == 1 && start[0] == u'.'))
            continue;
        if (partLength == 2 && start[0] == u'.' && start[1] == u'.') {
            while (length > rootLength && full[length - 1] != u'\\')
                --length;
            if (length > rootLength)
                --length;
            continue;
        }
        Put(u'\\');
        for (unsigned i = 0; i < partLength; ++i)
            Put(start[i]);
    }
    // A closing separator is kept, and the root alone is "\".
    bool trailing = IsSeparator(path[pathLength - 1]);
    // The second test reads full[length - 1] without risk: a length of 0 equals rootLength, which
    // the first test has already caught. A bare "C:" becomes "C:\" here.
    if (length == rootLength || (trailing && full[length - 1] != u'\\'))
        Put(u'\\');
    full[length] = 0;

    if (!fits || length >= chars) {
        dest[0] = 0;
        errno = ENAMETOOLONG;
        return 0;
    }
    StrCopy(dest, full, chars);
    return length;
}

bool OsGetModuleFileName(void* module, char16_t* dest, unsigned chars)
{
    ASSERT(dest && chars);
    dest[0] = 0;
    char path[OS_POSIX_PATH_BYTES];
    if (!module) {
        // The link names the running file and follows a rename, so a program moved aside while it
        // runs gets its new name here. readlink writes no terminator, hence the spare byte.
        ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (length <= 0)
            return false;
        path[length] = 0;
    } else {
        link_map* map = nullptr;
        // The main program has an empty name in the loader's list; it is asked for with a null
        // module instead.
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name[0])
            return false;
        StrCopyA(path, map->l_name, sizeof(path));
    }
    return SystemPathFromPosix(dest, path, chars);
}

// The user's home folder as a POSIX path; null when unknown.
static const char* HomeFolder()
{
    // HOME wins over the password database, so a user or a test can redirect it. The result points
    // into storage owned by the system and must not be freed or kept for long.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : nullptr;
}

// An environment value that names an absolute folder, else null.
static const char* AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

// The XDG_DOCUMENTS_DIR line of the user-dirs file: "$HOME/..." or an
// absolute path, in double quotes.
static bool DocumentsFromUserDirs(const char* configFolder, const char* home, char* out,
                                  size_t outBytes)
{
    char file[OS_POSIX_PATH_BYTES];
    if (std::snprintf(file, sizeof(file), "%s/user-dirs.dirs", configFolder) >= int(sizeof(file)))
        return false;
    FILE* f = std::fopen(file, "re");
    if (!f)
        return false;
    bool found = false;
    char line[1024];
    // The opening quote is part of the key, and the comparison starts at the first column, so
    // commented lines do not match.
    const char key[] = "XDG_DOCUMENTS_DIR=\"";
    while (!found && std::fgets(line, sizeof(line), f)) {
        if (std::strncmp(line, key, sizeof(key) - 1))
            continue;
        char* value = line + sizeof(key) - 1;
        char* end = std::strchr(value, '"');
        if (!end)
            break;
        *end = 0;
        int written = -1;
        // With the home "/home/u", "$HOME/Docs" gives "/home/u/Docs"; the 6 skips "$HOME/". Other
        // forms are not expanded and leave written at -1.
        if (!std::strncmp(value, "$HOME/", 6))
            written = std::snprintf(out, outBytes, "%s/%s", home, value + 6);
        else if (value[0] == '/')
            written = std::snprintf(out, outBytes, "%s", value);
        // snprintf returns the length it needed, so a value that was cut is not accepted.
        found = written > 0 && size_t(written) < outBytes;
    }
    std::fclose(f);
    return found;
}

// Makes a folder and its missing parents.
static bool MakeFolders(char* path, mode_t mode)
{
    // Ends the string at each slash in turn, makes that folder and puts the character back: "/a/b"
    // makes "/a", then "/a/b". Starting at path + 1 skips the root. The path must therefore be
    // writable, and it is unchanged on return.
    for (char* c = path + 1;; ++c) {
        if (*c == '/' || !*c) {
            char keep = *c;
            *c = 0;
            bool ok = mkdir(path, mode) == 0 || errno == EEXIST;
            *c = keep;
            if (!ok)
                return false;
            if (!keep)
                break;
        }
    }
    struct stat st;
    // EEXIST is also what mkdir reports for a plain file of that name, so the final path is
    // checked to be a folder.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A runtime folder of the session that only this user can use.
static bool IsPrivateFolder(const char* path)
{
    struct stat st;
    // Owned by this user, with no permission bits for group or others: 0700 passes, 0750 does not.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           !(st.st_mode & 077);
}

bool OsGetUserFolder(OsFolder folder, char16_t* dest, unsigned chars, bool create)
{
    ASSERT(dest && chars);
    dest[0] = 0;
    const char* home = HomeFolder();
    char path[OS_POSIX_PATH_BYTES];
    int written = -1;
    mode_t mode = 0777;
    const char* env;

    switch (folder) {
        case OS_FOLDER_DATA:
            written = (env = AbsoluteEnv("XDG_DATA_HOME"))
                          ? std::snprintf(path, sizeof(path), "%s", env)
                      : home ? std::snprintf(path, sizeof(path), "%s/.local/share", home)
                             : -1;
            break;
        case OS_FOLDER_CONFIG:
            written = (env = AbsoluteEnv("XDG_CONFIG_HOME"))
                          ? std::snprintf(path, sizeof(path), "%s", env)
                      : home ? std::snprintf(path, sizeof(path), "%s/.config", home)
                             : -1;
            break;
        case OS_FOLDER_CACHE:
            written = (env = AbsoluteEnv("XDG_CACHE_HOME"))
                          ? std::snprintf(path, sizeof(path), "%s", env)
                      : home ? std::snprintf(path, sizeof(path), "%s/.cache", home)
                             : -1;
            break;
        case OS_FOLDER_RUNTIME: {
            env = AbsoluteEnv("XDG_RUNTIME_DIR");
            // A session folder that others could enter is passed over in favour of one below the
            // cache folder.
            if (env && IsPrivateFolder(env)) {
                written = std::snprintf(path, sizeof(path), "%s", env);
                break;
            }
            char16_t cache[MAX_PATH];
            if (!OsGetUserFolder(OS_FOLDER_CACHE, cache, MAX_PATH, false))
                return false;
            char posixCache[OS_POSIX_PATH_BYTES];
            OsPathToPosix(posixCache, cache, sizeof(posixCache));
            written = std::snprintf(path, sizeof(path), "%s/tallowin-runtime", posixCache);
            mode = 0700;
            // The fallback belongs to this program, so nobody else would make it; it is created
            // even when the caller did not ask.
            create = true;
            break;
        }
        case OS_FOLDER_DOCUMENTS: {
            if (!home)
                return false;
            char16_t config[MAX_PATH];
            char posixConfig[OS_POSIX_PATH_BYTES];
            if (OsGetUserFolder(OS_FOLDER_CONFIG, config, MAX_PATH, false) &&
                OsPathToPosix(posixConfig, config, sizeof(posixConfig)) &&
                DocumentsFromUserDirs(posixConfig, home, path, sizeof(path)))
                written = int(StrLenA(path));
            else
                written = std::snprintf(path, sizeof(path), "%s/Documents", home);
            break;
        }
            DEFAULT_FATAL(folder);
    }
    // -1 means that no variable and no home folder was found. A length of at least the buffer size
    // means snprintf cut the path.
    if (written <= 0 || size_t(written) >= sizeof(path)) {
        errno = written < 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    // Without a trailing slash, except for the root.
    while (written > 1 && path[written - 1] == '/')
        path[--written] = 0;

    if (create && !MakeFolders(path, mode))
        return false;
    // A fallback folder that already existed with wider rights is narrowed to 0700. If that is
    // refused, the folder is not used.
    if (folder == OS_FOLDER_RUNTIME && !IsPrivateFolder(path) && chmod(path, 0700) != 0)
        return false;

    return SystemPathFromPosix(dest, path, chars);
}

bool OsGetPersonalFolder(char16_t* dest, unsigned chars)
{
    // The buffer must hold any path of the system's length, so a short one is a programming error
    // rather than a failed call.
    ASSERT_MSG(chars >= MAX_PATH, "chars>=MAX_PATH");
    return OsGetUserFolder(OS_FOLDER_DOCUMENTS, dest, chars, true);
}

bool OsGetTempPath(char16_t* dest, unsigned chars)
{
    ASSERT(dest && chars);
    const char* tmp = AbsoluteEnv("TMPDIR");
    struct stat st;
    // TMPDIR counts only while it names an existing folder; otherwise "/tmp" is used.
    if (!tmp || stat(tmp, &st) != 0 || !S_ISDIR(st.st_mode))
        tmp = "/tmp";
    char path[OS_POSIX_PATH_BYTES];
    size_t length = StrLenA(tmp);
    // The result always ends in a separator, so callers can append a file name directly.
    const char* slash = length && tmp[length - 1] == '/' ? "" : "/";
    if (std::snprintf(path, sizeof(path), "%s%s", tmp, slash) >= int(sizeof(path))) {
        dest[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    return SystemPathFromPosix(dest, path, chars);
}

uint64_t OsGetDiskFreeSpace(const char16_t* folder)
{
    CPosixPath posix(folder);
    struct statvfs vfs;
    // 0 means either a full disk or a folder that cannot be examined. The folder has to exist
    // already.
    if (!posix.m_ok || statvfs(posix.m_path, &vfs) != 0)
        return 0;
    // The bytes available to this user are never more than the free bytes.
    uint64_t available = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    uint64_t free = uint64_t(vfs.f_bfree) * vfs.f_frsize;
    return available < free ? available : free;
}

bool OsMatchWildcard(const char16_t* name, const char16_t* pattern)
{
    // Following the Windows custom, "*.*" matches names without a dot as well.
    if (!StrCmp(pattern, u"*.*"))
        return true;
    // Greedy matching that returns to the last "*" on a mismatch.
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*name) {
        if (*pattern == u'*') {
            // Remembers the star and where its match began, at first taking no characters for it.
            star = pattern++;
            resume = name;
        } else if (*pattern == u'?' ||
                   (*pattern && CharToLowerAscii(*pattern) == CharToLowerAscii(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // Lets the last star take one more character and tries again. For "abcc" and "a*c",
            // the first "c" ends the pattern too early, so the star grows to "bc" and the last "c"
            // matches. Earlier stars need no second try.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over at the end match nothing, so "abc*" matches "abc".
    while (*pattern == u'*')
        ++pattern;
    return !*pattern;
}

struct OsFind
{
    // Owned by the search and closed in OsFindClose.
    DIR* m_dir;
    // The name part of the search, compared with each entry by OsMatchWildcard.
    char16_t m_pattern[MAX_PATH];
    char m_folder[OS_POSIX_PATH_BYTES];
};

// The next entry of the folder that matches, with its details.
static bool FindNext(OsFind* find, OsFindData* data)
{
    while (dirent* entry = readdir(find->m_dir)) {
        if (std::strchr(entry->d_name, '\\'))
            continue;
        // Only names that a system path can hold, and that read back as the
        // same bytes, can be opened again by the name reported.
        char16_t name[MAX_PATH];
        char back[OS_POSIX_PATH_BYTES];
        StrAnsiToWide(name, entry->d_name, MAX_PATH);
        StrWideToAnsi(back, name, sizeof(back));
        if (StrCmpA(back, entry->d_name))
            continue;
        if (!OsMatchWildcard(name, find->m_pattern))
            continue;

        struct stat st, lst;
        if (fstatat(dirfd(find->m_dir), entry->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was listed
        bool isLink = S_ISLNK(lst.st_mode);
        // For a link the second call fills st with the target's details; a dangling link keeps its
        // own, like in OsGetFileAttributes.
        if (!isLink || fstatat(dirfd(find->m_dir), entry->d_name, &st, 0) != 0)
            st = lst;

        data->attributes = AttributesFromStat(entry->d_name, st, isLink);
        data->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
        data->lastWriteTime = FileTimeFromTimespec(st.st_mtim);
        StrCopy(data->name, name, MAX_PATH);
        return true;
    }
    return false;
}

OsFind* OsFindFirstFile(const char16_t* pattern, OsFindData* data)
{
    ASSERT(pattern && data);
    // The folder part opens the folder; the name part is the pattern.
    const char16_t* name = pattern;
    // Finds the character after the last separator. Wildcards are honoured in that last part only;
    // the folder part is opened as written.
    for (const char16_t* c = pattern; *c; ++c) {
        if (IsSeparator(*c))
            name = c + 1;
    }
    char16_t folder[MAX_PATH];
    unsigned folderLength = unsigned(name - pattern);
    if (folderLength >= MAX_PATH) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // For "\data\*.sav" the folder part is "\data\", 6 characters, and the size of 7 makes room
    // for the terminator. A pattern without a folder searches the current one.
    StrCopy(folder, pattern, folderLength + 1);
    if (!folderLength)
        StrCopy(folder, u".", MAX_PATH);

    OsFind* find = MEM_NEW(OsFind);
    if (!OsPathToPosix(find->m_folder, folder, sizeof(find->m_folder)) ||
        !(find->m_dir = opendir(find->m_folder))) {
        // Freeing the search may change errno, so the reason of the failure is saved across it.
        int error = errno;
        MEM_DELETE(find);
        errno = error;
        return nullptr;
    }
    StrCopy(find->m_pattern, name, MAX_PATH);
    errno = 0;
    if (!FindNext(find, data)) {
        // readdir leaves errno alone at the end of a folder, so the 0 set above means that nothing
        // matched, which is reported as ENOENT.
        int error = errno ? errno : ENOENT;
        OsFindClose(find);
        errno = error;
        return nullptr;
    }
    return find;
}

bool OsFindNextFile(OsFind* find, OsFindData* data)
{
    ASSERT(find && data);
    // Cleared so that after false a caller can tell the end of the folder (0) from a read error.
    errno = 0;
    return FindNext(find, data);
}

void OsFindClose(OsFind* find)
{
    if (!find)
        return;
    closedir(find->m_dir);
    MEM_DELETE(find);
}
