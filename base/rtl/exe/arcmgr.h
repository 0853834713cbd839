// The archive file manager: joins archive containers to the platform's
// queued file I/O. Archive files are opened by path and shared by reference
// count; streams are opened by (file id, stream), read into memory in the
// background from the moment they are opened, decoded for readers, and
// written by encoding and queueing the whole stream. It also copies files
// between archives with a bound on the bytes in flight.
//
// One lock (the manager lock) guards every archive, stream, standalone file
// and data buffer of the process; the platform's completions take it too.
// Every operation may be called from any thread.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/exe/archive.h"

// Open flags of files and archives.
const unsigned FILE_OPEN_READ = 0x1;
const unsigned FILE_OPEN_WRITE = 0x2;
const unsigned FILE_OPEN_GROW_SAFE = 0x4;   // standalone files: grow without a hole
const unsigned FILE_OPEN_SHARED_READ = 0x8; // the OS file read-only, shared with readers

// Error codes of the opens and deletes.
const unsigned FILE_ERROR_NONE = 0;
const unsigned FILE_ERROR_NOT_FOUND = 2; // not in the archive
const unsigned FILE_ERROR_PATH = 3;      // the path cannot be made a full path
const unsigned FILE_ERROR_ACCESS = 4;
const unsigned FILE_ERROR_SHARING = 5; // open as the other kind of file, or in use
const unsigned FILE_ERROR_NOT_ARCHIVE = 6;
const unsigned FILE_ERROR_TOO_LARGE = 7; // too large to be read whole

// An archive file object or a standalone file object.
class CFileObj;
class CArcFileObj;
class CStandaloneFile;
// An open stream of an archive; callers hold it as an opaque token.
struct CArcStream;

// Copy progress: (object, bytes done, bytes in all) -> false cancels.
typedef bool (*ArchiveMgrCopyProgressProc)(void* object, uint64_t done, uint64_t total);

// Opens (or shares) the archive at a normalised full path; null on failure
// with the error: 5 when the path is open as a standalone file, the shared
// object's platform error when writing is asked of an archive opened
// read-only, the platform's error when the file cannot be opened, 6 when it
// holds no archive and cannot be written.
CArcFileObj* ArchiveMgrOpenArchive(const char16_t* fullPath, unsigned flags, unsigned* error,
                                   ArchiveProgressProc progress);
void ArchiveMgrCloseArchive(CArcFileObj* archive);
// One more holder of an open archive; it gives it back with
// ArchiveMgrCloseArchive.
void ArchiveMgrAddRef(CArcFileObj* archive);

bool ArchiveMgrQueryStream(CArcFileObj* archive, uint32_t fileId, unsigned stream);
bool ArchiveMgrLinkFile(CArcFileObj* archive, uint32_t linkFileId, uint32_t existingFileId);
bool ArchiveMgrDeleteFile(CArcFileObj* archive, uint32_t fileId);
bool ArchiveMgrGetIdRange(CArcFileObj* archive, uint32_t fileId, uint32_t* lowest,
                          uint32_t* highest);
// Automatic commit on or off; either way pending changes are committed.
void ArchiveMgrSetOption(CArcFileObj* archive, bool on);
void ArchiveMgrListFiles(CArcFileObj* archive, TArray<ArchiveFileRec>* list);
// Copies the listed files (records of ArchiveMgrListFiles of the source,
// possibly filtered; not empty) into the destination under their ids; files
// the destination already holds whole are skipped. Commits once at the end.
void ArchiveMgrCopyFiles(CArcFileObj* source, CArcFileObj* destination,
                         TArray<ArchiveFileRec>* list, ArchiveMgrCopyProgressProc progress,
                         void* object, bool* canceled);

// Opens a stream. With FILE_OPEN_READ its read starts at once and *opened
// receives the open stream (false when the stream is absent, unless
// FILE_OPEN_WRITE is asked too); with FILE_OPEN_WRITE alone nothing happens
// until the first write; with neither, the result tells whether it exists.
// *opened must be null on entry.
bool ArchiveMgrOpenFile(CArcFileObj* archive, uint32_t fileId, unsigned stream, unsigned flags,
                        CArcStream** opened);
// Closes what *opened holds (nothing when null) and clears it.
void ArchiveMgrCloseFile(CArcFileObj* archive, uint32_t fileId, unsigned stream,
                         CArcStream** opened);
// True unless the stream's read is still running. The open stream is found
// by (file id, stream) when `opened` is null.
bool ArchiveMgrIsFileReady(CArcFileObj* archive, uint32_t fileId, unsigned stream,
                           CArcStream* opened = nullptr);
// The content's size in bytes; 0 while nothing is written or the stream's
// read is still running.
uint32_t ArchiveMgrGetFileSize(CArcFileObj* archive, uint32_t fileId, unsigned stream);
// Waits for the stream's read and returns its decoded content, locked (give
// it back with ArchiveMgrReleaseData). A corrupt stream, or one whose file
// was deleted while open, gives 0 bytes.
void* ArchiveMgrReadFile(CArcFileObj* archive, uint32_t fileId, unsigned stream, uint32_t* bytes,
                         CArcStream* opened = nullptr);
void ArchiveMgrReleaseData(const void* data);
// An empty data pointer (0 bytes), locked like the result of a read.
void* ArchiveMgrNoData(uint32_t* bytes);
// Replaces the whole stream: stored compressed when that saves at least 8
// bytes, unless raw. A later read through the manager sees the new content
// at once; the disk sees it after the next commit. *opened receives the open
// stream when it was null (the caller's close releases it).
void ArchiveMgrWriteFile(CArcFileObj* archive, uint32_t fileId, unsigned stream, const void* data,
                         uint32_t bytes, bool raw, CArcStream** opened);
// The archive file's last-write time (100 ns units since 1601).
uint64_t ArchiveMgrGetTime(CArcFileObj* archive);
// Data of a read as UTF-16 text beginning with 0xFEFF: as it is, byte-swapped
// (0xFFFE), or converted from UTF-8 with the mark added; the result is locked
// and `data` is released when a new buffer is made. Narrow text too long to
// widen into one buffer gives no data (0 bytes), as a failed read does.
void* ArchiveMgrDataToText(void* data, uint32_t bytes, uint32_t* bytesOut);

// The archive object behind a file object, or null for a standalone file.
CArcFileObj* ArchiveMgrFromFileObj(CFileObj* file);
CStandaloneFile* StandaloneFromFileObj(CFileObj* file);
CFileObj* ArchiveMgrToFileObj(CArcFileObj* archive);
CFileObj* StandaloneToFileObj(CStandaloneFile* file);

// Diagnostics: bytes of reads and writes issued and not completed.
uint32_t ArchiveMgrGetBytesInFlight();
// Waits until no request of the archive is outstanding (tools and tests).
void ArchiveMgrWaitIdle(CArcFileObj* archive);
