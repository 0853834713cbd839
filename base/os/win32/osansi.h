// The file and folder calls of the operating system. Paths inside the system
// are wide, with backslash separators; these calls are the one place where
// they become POSIX paths (UTF-8, forward slashes) and back. On failure the
// system's error number is left in errno.
#pragma once

#include "base/rtl/rtlcore.h"

// A POSIX path holds at most this many bytes with its terminator: a system
// path of MAX_PATH characters, each up to three bytes of UTF-8.
const unsigned OS_POSIX_PATH_BYTES = 3 * MAX_PATH + 1;

// Converts a system path into a POSIX path; false (ENAMETOOLONG) when it does
// not fit. OsPathFromPosix cuts a path that does not fit.
bool OsPathToPosix(char* dest, const char16_t* path, unsigned destBytes);
void OsPathFromPosix(char16_t* dest, const char* path, unsigned destChars);
// A system path as the player knows it, for log lines and messages: its
// POSIX form (cut to fit).
struct OsPosixPathText
{
    explicit OsPosixPathText(const char16_t* path);
    const char* c_str() const { return m_text; }
    char m_text[OS_POSIX_PATH_BYTES];
};

// File attributes.
const uint32_t OS_FILE_ATTRIBUTE_READONLY = 0x1;
const uint32_t OS_FILE_ATTRIBUTE_HIDDEN = 0x2; // the name begins with a dot
const uint32_t OS_FILE_ATTRIBUTE_SYSTEM = 0x4; // never set here
const uint32_t OS_FILE_ATTRIBUTE_DIRECTORY = 0x10;
const uint32_t OS_FILE_ATTRIBUTE_NORMAL = 0x80;
const uint32_t OS_FILE_ATTRIBUTE_REPARSE_POINT = 0x400; // a symbolic link
const uint32_t OS_INVALID_FILE_ATTRIBUTES = 0xffffffffu;

bool OsCreateDirectory(const char16_t* path);
bool OsRemoveDirectory(const char16_t* path);              // an empty folder only
bool OsDeleteFile(const char16_t* path);                   // never a folder
bool OsMoveFile(const char16_t* from, const char16_t* to); // never replaces

// Opens with open(2)'s flags and mode; returns the descriptor or -1.
int OsOpenFile(const char16_t* path, int posixFlags, unsigned mode);

uint32_t OsGetFileAttributes(const char16_t* path);
// Only the read-only attribute can be changed here.
bool OsSetFileAttributes(const char16_t* path, uint32_t attributes);

// The current folder, without a trailing backslash except for the root.
bool OsGetCurrentDirectory(char16_t* dest, unsigned chars);
bool OsSetCurrentDirectory(const char16_t* dir);

// The normalised full path of a path: taken against the current folder when
// relative; "." and ".." resolved, repeated separators joined, "/" turned into
// "\". The file system is not consulted. Returns the length, or 0 when the
// path is empty or the result does not fit (the destination then empty).
unsigned OsGetFullPathName(char16_t* dest, const char16_t* path, unsigned chars);

// The file of a loaded module (null: the program). False when unknown.
bool OsGetModuleFileName(void* module, char16_t* dest, unsigned chars);

// The user's documents folder, created if needed; chars >= MAX_PATH.
bool OsGetPersonalFolder(char16_t* dest, unsigned chars);

// The temporary folder, ending in a backslash.
bool OsGetTempPath(char16_t* dest, unsigned chars);

// Free bytes available to the caller on the volume of a folder; 0 on failure.
uint64_t OsGetDiskFreeSpace(const char16_t* folder);

// Directory search by a wildcard pattern ("*" any run, "?" one character,
// A-Z matching a-z) in the file-name part of a path; "*.*" matches every
// name. Names that hold a backslash cannot be written as system paths and
// are not reported.
struct OsFindData
{
    uint32_t attributes;
    uint64_t size;
    uint64_t lastWriteTime; // 100-nanosecond units since 1601-01-01 UTC
    char16_t name[MAX_PATH];
};
struct OsFind;

// Null when nothing matches (errno ENOENT) or the folder cannot be read.
OsFind* OsFindFirstFile(const char16_t* pattern, OsFindData* data);
bool OsFindNextFile(OsFind* find, OsFindData* data); // false at the end (errno 0)
void OsFindClose(OsFind* find);

// True when the name matches the wildcard pattern.
bool OsMatchWildcard(const char16_t* name, const char16_t* pattern);

// The user's folders: XDG base folders and the documents folder. Each is an
// absolute system path without a trailing backslash; the runtime folder
// falls back to a private folder in the cache folder when the session has
// none that is the user's own.
enum OsFolder
{
    OS_FOLDER_DATA,      // $XDG_DATA_HOME, else ~/.local/share
    OS_FOLDER_CONFIG,    // $XDG_CONFIG_HOME, else ~/.config
    OS_FOLDER_CACHE,     // $XDG_CACHE_HOME, else ~/.cache
    OS_FOLDER_RUNTIME,   // $XDG_RUNTIME_DIR when private to the user
    OS_FOLDER_DOCUMENTS, // XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
};

// With create, a missing folder is made with its parents (mode 0700 for the
// runtime fallback). False when the home folder is unknown, the result does
// not fit or the folder cannot be made.
bool OsGetUserFolder(OsFolder folder, char16_t* dest, unsigned chars, bool create);
