/*
 * Splits, joins, normalises and searches wide-character paths and creates or removes folders,
 * leaving the file system work to the Os calls. The text functions lean on SkipServerShare, which
 * keeps a leading \\server\share from being taken for folders, and on CPathWriter, which cuts at
 * the buffer's end and keeps the result terminated. The writer cuts silently, so GetDir and
 * PathMakeRelative compare lengths themselves before they report success. Creating and removing
 * folders both start from the full form made by FolderOfCall, while the recursive search extends
 * and cuts back one shared folder buffer.
 */
#include "base/os/win32/ospath.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <cerrno>

namespace {

bool IsSlash(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The end of a leading \\server\share, or path itself when it has none.
const char16_t* SkipServerShare(const char16_t* path)
{
    if (!IsSlash(path[0]) || !IsSlash(path[1]))
        return path;
    // In \\srv\share\dir the first pass stops after srv; the second steps over one separator and
    // stops after share, so the result points at the separator before dir. With no share it points
    // at the terminating zero.
    const char16_t* c = path + 2;
    for (int part = 0; part < 2; ++part) {
        if (part && IsSlash(*c))
            ++c;
        while (*c && !IsSlash(*c))
            ++c;
    }
    return c;
}

// Appends up to count characters (all with STR_UNBOUNDED), turning "/" into
// "\" when asked, within the destination's size.
struct CPathWriter
{
    char16_t* m_dst;
    unsigned m_chars;
    // Characters written, not counting the terminating zero. It stays below m_chars whenever
    // m_chars is not zero, so m_dst[m_length] is a valid place for the zero.
    unsigned m_length = 0;

    CPathWriter(char16_t* dst, unsigned chars) : m_dst(dst), m_chars(chars)
    {
        if (chars)
            dst[0] = 0;
    }

    void Append(const char16_t* s, unsigned count, bool fixSlashes)
    {
        // Comparing m_length + 1 keeps a place for the terminating zero: a buffer of 4 takes 3
        // characters and the rest is dropped without telling the caller. With m_chars 0 nothing is
        // written.
        for (unsigned i = 0; i < count && s[i] && m_length + 1 < m_chars; ++i)
            m_dst[m_length++] = fixSlashes && s[i] == u'/' ? u'\\' : s[i];
        if (m_chars)
            m_dst[m_length] = 0;
    }
    char16_t Last() const { return m_length ? m_dst[m_length - 1] : 0; }
};

// begin and end must lie in the same string. An empty range still writes an empty string, so a
// part the path lacks does not leave old text in the buffer.
void CopyPart(char16_t* dst, const char16_t* begin, const char16_t* end)
{
    if (!dst)
        return;
    unsigned count = unsigned(end - begin);
    CPathWriter writer(dst, PATH_PART_CHARS);
    writer.Append(begin, count, false);
}

} // namespace

bool PathFromString(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    ASSERT_MSG(dst, "dst");
    ASSERT_MSG(src, "src");
    ASSERT_MSG(dstChars, "dstChars");
    return OsGetFullPathName(dst, src, dstChars) != 0;
}

void PathGetModulePath(void* module, char16_t* dst, unsigned dstChars)
{
    ASSERT_MSG(dst, "dst");
    ASSERT_MSG(dstChars, "dstChars");
    char16_t path[MAX_PATH];
    if (!OsGetModuleFileName(module, path, ArraySize(path))) {
        LOG_AT_W(2, u"GetModuleName() failed %#x", errno);
        dst[0] = 0;
        return;
    }
    if (!PathFromString(dst, path, dstChars)) {
        LOG_AT_W(2, u"GetFullPathName() failed %#x", errno);
        dst[0] = 0;
    }
}

void PathGetProgramPath(char16_t* dst, unsigned dstChars)
{
    PathGetModulePath(nullptr, dst, dstChars);
}

void PathGetInstancePath(char16_t* dst, unsigned dstChars)
{
    // The program instance's module is the program file itself.
    PathGetModulePath(nullptr, dst, dstChars);
}

void GetPersonalDir(char16_t* dst, unsigned dstChars)
{
    ASSERT_MSG(dst, "dst");
    if (!OsGetPersonalFolder(dst, dstChars)) {
        LOG_AT_W(2, u"GetPersonalDir() failed %#x", errno);
        dst[0] = 0;
    }
}

void PathGetTempDir(char16_t* dst, unsigned dstChars)
{
    ASSERT_MSG(dst, "dst");
    ASSERT_MSG(dstChars, "dstChars");
    if (!OsGetTempPath(dst, dstChars))
        StrCopy(dst, u"\\tmp\\", dstChars);
}

bool GetDir(char16_t* dst, const char16_t* path, unsigned dstChars, const char16_t* baseDir)
{
    ASSERT_MSG(dst, "dst");
    ASSERT_MSG(path, "path");
    ASSERT_MSG(baseDir, "baseDir");
    ASSERT_MSG(dstChars, "dstChars");

    // The base is checked before path is looked at, so even an absolute path fails when the base
    // folder is missing.
    uint32_t attributes = OsGetFileAttributes(baseDir);
    if (attributes == OS_INVALID_FILE_ATTRIBUTES || !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY)) {
        dst[0] = 0;
        return false;
    }
    if (!PathIsRelative(path))
        return PathFromString(dst, path, dstChars);

    // The base folder joined with the path as text; the result is made full
    // (a relative base is itself taken against the current folder).
    char16_t joined[2 * MAX_PATH + 1];
    CPathWriter writer(joined, ArraySize(joined));
    writer.Append(baseDir, STR_UNBOUNDED, false);
    // An empty base gets no separator, since that would turn the relative path into one that
    // starts at the root.
    if (writer.m_length && !IsSlash(writer.Last()))
        writer.Append(u"\\", 1, false);
    writer.Append(path, STR_UNBOUNDED, false);
    // The writer has already cut a result that was too long, so the fit is judged from the input
    // lengths. The 1 stands for the separator and is counted even when the base already ends in
    // one.
    if (StrLen(baseDir) + 1 + StrLen(path) >= ArraySize(joined)) {
        dst[0] = 0;
        return false;
    }
    return PathFromString(dst, joined, dstChars);
}

int PathMake(char16_t* dst, unsigned dstChars, const char16_t* drive, const char16_t* dir,
             const char16_t* fname, const char16_t* ext)
{
    ASSERT_MSG(dst, "path");
    ASSERT_MSG(dst != drive, "path != drive");
    ASSERT_MSG(dst != dir, "path != dir");
    ASSERT_MSG(dst != fname, "path != fname");
    ASSERT_MSG(dst != ext, "path != ext");

    // The constructor empties dst before any part is read, which is why dst may not be one of the
    // parts. As an example, "C:", "a/b", "/x" and "txt" give C:a\b\x.txt; no separator is put
    // between drive and folder.
    CPathWriter writer(dst, dstChars);
    if (drive && *drive) {
        writer.Append(drive, STR_UNBOUNDED, false);
        ASSERT_MSG(!IsSlash(writer.Last()), "!IsSlash(path[-1])");
    }
    if (dir && *dir) {
        writer.Append(dir, STR_UNBOUNDED, true);
        if (!IsSlash(writer.Last()))
            writer.Append(u"\\", 1, false);
    }
    if (fname && *fname) {
        while (IsSlash(*fname))
            ++fname;
        writer.Append(fname, STR_UNBOUNDED, true);
    }
    if (ext && *ext) {
        if (*ext != u'.')
            writer.Append(u".", 1, false);
        writer.Append(ext, STR_UNBOUNDED, true);
    }
    return 0;
}

void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname, char16_t* ext)
{
    ASSERT_MSG(path, "path");
    const char16_t* rest = SkipServerShare(path);
    // A drive is looked for only when there was no server and share. For \\srv\share\dir\a.txt the
    // drive output is \\srv\share, for C:\dir\a.txt it is C: and the folder output starts with the
    // separator.
    if (rest == path && path[0] && path[1] == u':')
        rest = path + 2;
    CopyPart(drive, path, rest);

    const char16_t* name = rest;
    // name ends up after the last separator, so the folder part keeps its closing slash; without a
    // separator the folder part is empty.
    for (const char16_t* c = rest; *c; ++c) {
        if (IsSlash(*c))
            name = c + 1;
    }
    CopyPart(dir, rest, name);

    const char16_t* end = name + StrLen(name);
    // Only the last dot of the name counts, and it goes with the extension: file.tar.gz splits
    // into file.tar and .gz, and .profile into an empty name and .profile.
    const char16_t* dot = StrRChr(name, u'.');
    if (!dot)
        dot = end;
    CopyPart(fname, name, dot);
    CopyPart(ext, dot, end);
}

const char16_t* PathFindFilename(const char16_t* path)
{
    ASSERT_MSG(path, "path");
    const char16_t* name = SkipServerShare(path);
    // A path that ends in a separator gives its terminating zero, not its last folder. The same
    // goes for a bare \\srv\share, whose share is not taken as a file name.
    for (const char16_t* c = name; *c; ++c) {
        if (IsSlash(*c) || *c == u':')
            name = c + 1;
    }
    return name;
}

const char16_t* PathFindExt(const char16_t* path)
{
    // The search starts at the name, so a dot in a folder does not count: \a.b\c has no extension
    // and gives the end of the string, not null.
    const char16_t* name = PathFindFilename(path);
    const char16_t* dot = StrRChr(name, u'.');
    return dot ? dot : name + StrLen(name);
}

bool PathIsRelative(const char16_t* path)
{
    ASSERT_MSG(path, "src");
    if (!path[0])
        return true;
    // Reading path[1] relies on the empty path having been handled above. C:x counts as not
    // relative although no separator follows the colon.
    return !IsSlash(path[0]) && path[1] != u':';
}

bool PathFileExists(const char16_t* path)
{
    ASSERT_MSG(path, "path");
    uint32_t attributes = OsGetFileAttributes(path);
    return attributes != OS_INVALID_FILE_ATTRIBUTES && !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
}

bool PathDeleteFile(const char16_t* path)
{
    ASSERT_MSG(path, "path");
    return OsDeleteFile(path);
}

// The full path of the folder a PathCreateDirectory / PathRemoveDirectory
// call works on, without a closing backslash (except for the root).
static bool FolderOfCall(char16_t* folder, const char16_t* path, unsigned flags)
{
    if (!PathFromString(folder, path, MAX_PATH))
        return false;
    if (flags & PATH_CREATE_FILE_PATH)
        *PathFindFilename(folder) = 0;
    unsigned length = StrLen(folder);
    const char16_t* root = SkipServerShare(folder);
    unsigned rootLength = unsigned(root - folder) + (IsSlash(*root) ? 1 : 0);
    if (folder[0] && folder[1] == u':')
        rootLength = IsSlash(folder[2]) ? 3 : 2;
    while (length > rootLength && IsSlash(folder[length - 1]))
        folder[--length] = 0;
    return length != 0;
}

int PathCreateDirectory(const char16_t* path, unsigned flags)
{
    ASSERT_MSG(path, "path");
    bool systemError = flags & PATH_CREATE_SYSTEM_ERROR;
    char16_t folder[MAX_PATH];
    // A zero errno is replaced by ENOENT because returning 0 would read as PATH_CREATE_OK.
    if (!FolderOfCall(folder, path, flags))
        return systemError ? (errno ? errno : ENOENT) : PATH_CREATE_FAILED;

    if (flags & PATH_CREATE_ALL) {
        // Each parent from the root down; only the last folder's result counts.
        char16_t* first = const_cast<char16_t*>(SkipServerShare(folder));
        if (first == folder && folder[0] && folder[1] == u':')
            first += 2;
        // Starting one past first steps over the root separator, so the root itself is not
        // created. For \a\b\c the loop creates \a and \a\b by ending the string at each separator
        // in turn; \a\b\c is left to the call below.
        for (char16_t* c = first + 1; *c; ++c) {
            if (!IsSlash(*c))
                continue;
            char16_t keep = *c;
            *c = 0;
            // The result is ignored because a parent that already exists also fails here. A parent
            // that really could not be made shows up as the failure of the last folder.
            OsCreateDirectory(folder);
            *c = keep;
        }
    }
    if (OsCreateDirectory(folder))
        return PATH_CREATE_OK;

    // Kept in a local because the attribute lookup below may change errno.
    int error = errno;
    if (error == EEXIST) {
        uint32_t attributes = OsGetFileAttributes(folder);
        bool isFolder =
            attributes != OS_INVALID_FILE_ATTRIBUTES && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
        if (!isFolder)
            return systemError ? error : PATH_CREATE_FILE_EXISTS;
        if (!(flags & PATH_CREATE_FAIL_EXISTS))
            return PATH_CREATE_OK;
        return systemError ? error : PATH_CREATE_DIR_EXISTS;
    }
    if (systemError)
        return error;
    // Refused permission and a read-only file system share one result; other errors, such as a
    // missing parent without PATH_CREATE_ALL, give PATH_CREATE_FAILED.
    return error == EACCES || error == EPERM || error == EROFS ? PATH_CREATE_ACCESS_DENIED
                                                               : PATH_CREATE_FAILED;
}

bool PathRemoveDirectory(const char16_t* path, unsigned flags)
{
    ASSERT_MSG(path, "path");
    char16_t folder[MAX_PATH];
    if (!FolderOfCall(folder, path, flags))
        return false;
    uint32_t attributes = OsGetFileAttributes(folder);
    if (attributes == OS_INVALID_FILE_ATTRIBUTES || !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT) || !OsRemoveDirectory(folder))
        return false;
    if (flags & PATH_CREATE_ALL) {
        for (;;) {
            char16_t* name = PathFindFilename(folder);
            // Stops when no separator precedes the name or when the parent would be the root.
            // After \a\b\c is removed, the loop tries \a\b and then \a, and ends there; a parent
            // that cannot be removed ends it sooner.
            if (name == folder || !IsSlash(name[-1]) || name - 1 == folder)
                break;
            name[-1] = 0;
            if (!OsRemoveDirectory(folder))
                break;
        }
    }
    return true;
}

// Lists the matches of one folder, then searches its sub-folders. folder is
// a full path ending in a backslash.
static void FindInFolder(TArray<PathFindEntry>* entries, char16_t* folder,
                         const char16_t* namePattern, unsigned flags)
{
    unsigned folderLength = StrLen(folder);
    char16_t search[MAX_PATH];
    if (folderLength + StrLen(namePattern) >= MAX_PATH)
        return;
    StrCopy(search, folder, MAX_PATH);
    StrCat(search, namePattern, MAX_PATH);

    OsFindData data;
    OsFind* find = OsFindFirstFile(search, &data);
    // A folder or match that does not exist is an ordinary empty result and is not logged.
    if (!find && errno != ENOENT && errno != ENOTDIR)
        LOG_AT_W(2, u"PathFindFiles(%s) failed %#x", search, errno);
    for (bool more = find != nullptr; more; more = OsFindNextFile(find, &data)) {
        if (!StrCmp(data.name, u".") || !StrCmp(data.name, u".."))
            continue;
        uint32_t kind =
            (data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ? PATH_FIND_FOLDER : PATH_FIND_FILE;
        if (data.attributes & OS_FILE_ATTRIBUTE_HIDDEN)
            kind |= PATH_FIND_HIDDEN;
        if (data.attributes & OS_FILE_ATTRIBUTE_SYSTEM)
            kind |= PATH_FIND_SYSTEM;
        // The first test wants the entry's type among the flags, the second rejects a hidden or
        // system mark the flags do not allow. A hidden file has kind 0x5; with flags 0x1 the
        // second test leaves 0x4, so it is skipped. Paths that would not fit are skipped too, not
        // cut.
        if (!(kind & flags & (PATH_FIND_FILE | PATH_FIND_FOLDER)) ||
            (kind & ~flags & (PATH_FIND_HIDDEN | PATH_FIND_SYSTEM)) ||
            folderLength + StrLen(data.name) >= MAX_PATH)
            continue;
        PathFindEntry* entry = entries->New();
        entry->kind = kind;
        entry->size = data.size;
        entry->lastWriteTime = data.lastWriteTime;
        StrCopy(entry->path, folder, MAX_PATH);
        StrCat(entry->path, data.name, MAX_PATH);
    }
    OsFindClose(find);

    if (!(flags & PATH_FIND_RECURSE))
        return;
    // Sub-folders need a second listing with "*", because a name pattern such as *.txt would leave
    // out most folder names.
    StrCopy(search, folder, MAX_PATH);
    StrCat(search, u"*", MAX_PATH);
    find = OsFindFirstFile(search, &data);
    for (bool more = find != nullptr; more; more = OsFindNextFile(find, &data)) {
        uint32_t attributes = data.attributes;
        // Linked folders are passed over, which keeps a link to a parent from causing endless
        // recursion. "." and ".." are left out for the same reason. The extra 1 in the length test
        // is the closing backslash added below.
        if (!(attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT) || !StrCmp(data.name, u".") ||
            !StrCmp(data.name, u"..") ||
            ((attributes & OS_FILE_ATTRIBUTE_HIDDEN) && !(flags & PATH_FIND_HIDDEN)) ||
            ((attributes & OS_FILE_ATTRIBUTE_SYSTEM) && !(flags & PATH_FIND_SYSTEM)) ||
            folderLength + StrLen(data.name) + 1 >= MAX_PATH)
            continue;
        StrCat(folder, data.name, MAX_PATH);
        StrCat(folder, u"\\", MAX_PATH);
        FindInFolder(entries, folder, namePattern, flags);
        // All levels of the recursion use the caller's buffer, so the sub-folder's name must be
        // cut off again before the next one is appended.
        folder[folderLength] = 0;
    }
    OsFindClose(find);
}

void PathFindFiles(TArray<PathFindEntry>* entries, const char16_t* pattern, unsigned flags)
{
    ASSERT_MSG(entries, "entries");
    ASSERT_MSG(pattern, "pattern");
    // Raises a small growth step, as each entry holds a whole MAX_PATH buffer; a larger step set
    // by the caller is kept.
    if (entries->GrowStep() < 64)
        entries->SetGrowStep(64);
    if (StrStr(pattern, u"**"))
        flags |= PATH_FIND_RECURSE;

    // The folder as a full path ending in a backslash; the rest is the pattern.
    const char16_t* namePattern = PathFindFilename(pattern);
    char16_t folder[MAX_PATH];
    unsigned folderChars = unsigned(namePattern - pattern);
    if (folderChars >= MAX_PATH)
        return;
    // The size folderChars + 1 makes the copy end right after the last separator: \tmp\*.log gives
    // \tmp\.
    StrCopy(folder, pattern, folderChars + 1);
    // The search ends by running into errors such as ENOENT, so the caller's errno is put back
    // afterwards.
    int savedErrno = errno;
    // A pattern without a folder searches the current one. The limit MAX_PATH - 1 leaves room for
    // the backslash appended below.
    if (PathFromString(folder, folder[0] ? folder : u".", MAX_PATH - 1)) {
        unsigned length = StrLen(folder);
        if (folder[length - 1] != u'\\')
            StrCat(folder, u"\\", MAX_PATH);
        FindInFolder(entries, folder, namePattern, flags);
    }
    errno = savedErrno;
}

bool PathMakeRelative(char16_t* dst, const char16_t* from, unsigned fromFlags, const char16_t* to,
                      unsigned toFlags, unsigned dstChars)
{
    ASSERT_MSG(dst, "dst");
    ASSERT_MSG(from, "from");
    ASSERT_MSG(to, "to");
    ASSERT_MSG(dstChars, "dstChars");
    (void)toFlags;

    // The folder of from.
    char16_t fromDir[MAX_PATH];
    StrCopy(fromDir, from, ArraySize(fromDir));
    if (!(fromFlags & PATH_REL_FOLDER))
        *PathFindFilename(fromDir) = 0;

    // The longest run of equal leading components. A component of to counts
    // only when a separator follows it, so the rest of to begins with one.
    const char16_t* f = fromDir;
    // With from \a\b\c.txt and to \a\d\e.txt, the empty component before the first separator and
    // then a match, so prefixLength goes from 0 to 2; b and d differ and end the loop. The result
    // is ..\d\e.txt.
    const char16_t* t = to;
    int prefixLength = -1;
    while (*t) {
        const char16_t* fEnd = f;
        while (*fEnd && !IsSlash(*fEnd))
            ++fEnd;
        const char16_t* tEnd = t;
        while (*tEnd && !IsSlash(*tEnd))
            ++tEnd;
        // Equal lengths are required before comparing, so that ab does not match the start of abc.
        // The comparison ignores case.
        if (!*f || !IsSlash(*tEnd) || fEnd - f != tEnd - t || StrCmpI(f, t, unsigned(fEnd - f)))
            break;
        prefixLength = int(tEnd - to);
        f = *fEnd ? fEnd + 1 : fEnd;
        t = tEnd + 1;
    }
    if (prefixLength < 0) {
        dst[0] = 0;
        return false;
    }
    ASSERT_MSG(IsSlash(to[prefixLength]), "IsSlash(to[prefixLength])");

    // One ".." per folder of from below the common beginning.
    char16_t result[2 * MAX_PATH];
    CPathWriter writer(result, ArraySize(result));
    while (*f) {
        const char16_t* fEnd = f;
        while (*fEnd && !IsSlash(*fEnd))
            ++fEnd;
        if (fEnd != f) {
            if (writer.m_length)
                writer.Append(u"\\", 1, false);
            writer.Append(u"..", 2, false);
        }
        f = *fEnd ? fEnd + 1 : fEnd;
    }
    // When to lies below the folder itself there is nothing to climb, and the "." gives a result
    // such as .\x.
    if (!writer.m_length)
        writer.Append(u".", 1, false);
    const char16_t* rest = to + prefixLength;
    // rest begins with a separator, so it is appended directly. Using >= leaves a place for the
    // terminating zero.
    if (writer.m_length + StrLen(rest) >= dstChars) {
        dst[0] = 0;
        return false;
    }
    writer.Append(rest, STR_UNBOUNDED, false);
    StrCopy(dst, result, dstChars);
    return true;
}

void OsSetCurrentDirToProgram()
{
    char16_t folder[MAX_PATH];
    PathGetProgramDir(folder, ArraySize(folder));
    // An empty folder leaves the current folder unchanged.
    if (folder[0] && !OsSetCurrentDirectory(folder))
        LOG_AT_W(2, u"SetCurrentDirectory() failed %#x", errno);
}
