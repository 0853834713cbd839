// Paths and folders. Paths are wide strings of at most MAX_PATH characters
// with backslash separators; "/" is accepted wherever a separator is read.
// On this platform a full path has no drive: it begins with a backslash.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"

// Each part of a split path (drive, folder, name, extension) fits in a buffer
// of this many characters.
const unsigned PATH_PART_CHARS = 256;

// The normalised full path of src (see OsGetFullPathName); dst may be src.
// False, with dst emptied, when the result is empty or does not fit.
bool PathFromString(char16_t* dst, const char16_t* src, unsigned dstChars);

// The full path of a loaded module's file (null: the program), of the
// program, and of the program instance's module. On failure the destination
// is emptied and the failure logged.
void PathGetModulePath(void* module, char16_t* dst, unsigned dstChars);
void PathGetProgramPath(char16_t* dst, unsigned dstChars);
void PathGetInstancePath(char16_t* dst, unsigned dstChars);

// The user's documents folder (created if needed); emptied and logged on failure.
void GetPersonalDir(char16_t* dst, unsigned dstChars);

// The temporary folder, ending in a backslash; "\tmp\" when the system gives
// none that fits.
void PathGetTempDir(char16_t* dst, unsigned dstChars);

// The full path of path taken relative to the base folder, which must be an
// existing folder (else false with dst emptied). The process's current
// folder is neither used for nor changed by a relative path: the two are
// joined as text. An absolute path is only normalised.
bool GetDir(char16_t* dst, const char16_t* path, unsigned dstChars, const char16_t* baseDir);

// Joins drive, folder, file name and extension (any may be null or empty):
// "/" becomes "\", the folder gets a closing "\", the name loses leading
// slashes and the extension gets a leading ".". Cut to dstChars. Returns 0.
int PathMake(char16_t* dst, unsigned dstChars, const char16_t* drive, const char16_t* dir,
             const char16_t* fname, const char16_t* ext);

// The inverse of PathMake. Each output may be null and otherwise holds
// PATH_PART_CHARS characters; a longer part is cut.
void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname,
               char16_t* ext);

// The position after the last separator or ":" (a leading server and share
// are passed over), and the position of the extension's "." or the end.
const char16_t* PathFindFilename(const char16_t* path);
const char16_t* PathFindExt(const char16_t* path);
inline char16_t* PathFindFilename(char16_t* path)
{
    return const_cast<char16_t*>(PathFindFilename(static_cast<const char16_t*>(path)));
}
inline char16_t* PathFindExt(char16_t* path)
{
    return const_cast<char16_t*>(PathFindExt(static_cast<const char16_t*>(path)));
}

// An empty path is relative; one that begins with a separator or a drive is not.
bool PathIsRelative(const char16_t* path);

// True when the path names something that is not a folder.
bool PathFileExists(const char16_t* path);
bool PathDeleteFile(const char16_t* path);

// PathCreateDirectory / PathRemoveDirectory flags.
const unsigned PATH_CREATE_ALL = 0x1;          // every missing parent too (remove: parents too)
const unsigned PATH_CREATE_FAIL_EXISTS = 0x2;  // an existing folder is an error
const unsigned PATH_CREATE_SYSTEM_ERROR = 0x4; // return the system's error number
const unsigned PATH_CREATE_FILE_PATH = 0x8;    // the path names a file: use its folder

// PathCreateDirectory results without PATH_CREATE_SYSTEM_ERROR.
const int PATH_CREATE_OK = 0; // created, or already there as a folder
const int PATH_CREATE_FAILED = 1;
const int PATH_CREATE_ACCESS_DENIED = 2;
const int PATH_CREATE_FILE_EXISTS = 3;
const int PATH_CREATE_DIR_EXISTS = 4;

int PathCreateDirectory(const char16_t* path, unsigned flags);

// Removes the folder when it is a real folder (not a link) and empty; with
// PATH_CREATE_ALL then its parents while that succeeds. True when the folder
// itself was removed.
bool PathRemoveDirectory(const char16_t* path, unsigned flags);

// One entry found by PathFindFiles.
const uint32_t PATH_FIND_FILE = 0x1;
const uint32_t PATH_FIND_FOLDER = 0x2;
const uint32_t PATH_FIND_HIDDEN = 0x4;
const uint32_t PATH_FIND_SYSTEM = 0x8;
const uint32_t PATH_FIND_RECURSE = 0x10; // flags only: search every sub-folder too

struct PathFindEntry
{
    uint32_t kind;          // PATH_FIND_FILE or _FOLDER, with _HIDDEN and _SYSTEM
    uint32_t unused;        // not set
    uint64_t size;          // bytes
    uint64_t lastWriteTime; // 100-nanosecond units since 1601-01-01 UTC
    char16_t path[MAX_PATH];
};

// Appends an entry for each match of the wildcard pattern ("*", "?") in the
// pattern's folder. Flags: PATH_FIND_FILE and PATH_FIND_FOLDER choose the
// kinds listed ("." and ".." never), PATH_FIND_HIDDEN and PATH_FIND_SYSTEM
// let hidden and system ones in, PATH_FIND_RECURSE (or "**" in the pattern)
// searches the sub-folders too, depth first after their parent's matches
// and with the same name pattern; linked folders are not entered. The
// entries hold full paths.
void PathFindFiles(TArray<PathFindEntry>* entries, const char16_t* pattern, unsigned flags);

// The relative path from the folder of from (from itself with
// PATH_REL_FOLDER) to to. False when the two share no leading component.
const unsigned PATH_REL_FOLDER = 0x2;
bool PathMakeRelative(char16_t* dst, const char16_t* from, unsigned fromFlags, const char16_t* to,
                      unsigned toFlags, unsigned dstChars);

// Makes the program's folder the current folder.
void OsSetCurrentDirToProgram();
