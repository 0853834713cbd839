// Files and archives: how the rest of the program reaches files. A file of
// the content archive is opened by its file id, or by a path that encodes
// the id in two or three characters from 0x100 up; any other path names an
// operating-system file. One archive is the default, used whenever a call
// names none. Reads return the whole file in memory and start when the file
// is opened (poll FileIsReady, or let FileReadAll wait); writes replace the
// whole file.
//
// HFile and HArchive are typed handles with the access key "file"; either is
// accepted where the other is asked for. Close them with HandleClose.
#pragma once

#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/handle.h"

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HArchive);

// File-id names: the id as two characters (then the stream as a third for
// streams 1 to 255), each 0x100 or above, then 0.
const unsigned FILE_ID_NAME_CHARS = 3;         // buffer of FileIdToName
const unsigned FILE_ID_STREAM_NAME_CHARS = 4;  // buffer of FileIdStreamToName
const uint32_t FILE_ID_NAME_MAX = 4261478400u; // 65280 squared: the largest id with a name
// Characters of the text that messages show for a file (FileGetDisplayName).
const unsigned FILE_DISPLAY_NAME_CHARS = 11;

void FileIdToName(uint32_t fileId, char16_t name[FILE_ID_NAME_CHARS]);
void FileIdStreamToName(uint32_t fileId, unsigned stream, char16_t name[FILE_ID_STREAM_NAME_CHARS]);
// The file id of a file-id name, or 0 when the string is not one.
uint32_t FileIdFromName(const char16_t* name);
// As FileIdFromName, with the stream (0 without a third character).
uint32_t FileIdStreamFromName(const char16_t* name, unsigned* stream);
// The text messages show for a path: a file-id name as its id ("%#08x"),
// any other path as it is.
const char16_t* FileGetDisplayName(const char16_t* path, char16_t buffer[FILE_DISPLAY_NAME_CHARS]);

// Opens stream 0 of a file of the default archive.
HFile FileOpenById(uint32_t fileId, unsigned flags, unsigned* error);
// Opens a stream of a file of an archive (null: the default archive). An
// absent stream fails with error 2 unless FILE_OPEN_WRITE is asked, when the
// first write creates it.
HFile FileOpenStream(HArchive archive, uint32_t fileId, unsigned stream, unsigned flags,
                     unsigned* error);
// A file-id name opens that file of the default archive; any other path an
// operating-system file (error 3 when it cannot be made a full path).
HFile FileOpen(const char16_t* path, unsigned flags, unsigned* error);
HArchive FileOpenArchive(const char16_t* path, unsigned flags, unsigned* error,
                         ArchiveProgressProc progress);
// Only outside every event context (start-up and shut-down).
void FileSetDefaultArchive(HArchive archive);
// Whether a default archive is set (file-id names can be opened).
bool FileHasDefaultArchive();
// The archive or standalone file object behind a handle, for the file
// manager's own operations.
CFileObj* FileGetArchive(HFile file);
CFileObj* FileGetArchive(HArchive archive);

bool FileIsReady(HFile file);
// The whole content (waits for it); give it back with FileRelease. A corrupt
// stream gives 0 bytes.
void* FileReadAll(HFile file, uint32_t* bytes);
// The content as UTF-16 text beginning with 0xFEFF and ending with a zero
// character.
void* FileReadAllEx(HFile file, uint32_t* bytes);
void FileRelease(HFile file, const void* data);
void FileWrite(HFile file, const void* data, uint32_t bytes);
// The OS file's last-write time (for archive files: the archive's).
uint64_t FileGetInfo(HFile file);
// The content's size in bytes: 0 while an archive file's data has not arrived.
uint32_t FileGetSize(HFile file);

// Deletes a file-id name from the default archive (error 2 when absent) or
// an operating-system file.
bool FileDelete(const char16_t* path, unsigned* error);
// Whether the file exists: a file-id name in the default archive, any other
// path on the disk. Changes nothing.
bool FileExists(const char16_t* path);

bool FileArchiveDeleteFile(HArchive archive, uint32_t fileId);
bool FileArchiveQueryStream(HArchive archive, uint32_t fileId, unsigned stream);
bool FileArchiveQueryStreamByName(HArchive archive, const char16_t* name);
bool FileArchiveGetIdRange(HArchive archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
void FileArchiveSetOption(HArchive archive, bool on);

// The process is ending after a fatal error.
void RtlMarkExiting();
