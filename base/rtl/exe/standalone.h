// Standalone files: ordinary operating-system files outside the archive,
// read whole into memory in the background when opened and written whole.
// Each write replaces the content and goes through a queue that keeps at
// most one platform write in flight; the last close cuts the file to the
// length last written. Standalone files share the archive file manager's
// lock, open-file registry, data buffers and completions.
#pragma once

#include "base/rtl/exe/arcmgr.h"

// Opens (or shares) the file at a normalised full path. With FILE_OPEN_READ
// its read starts at once. Null on failure with the error: 5 when the path
// is open as an archive, the shared object's platform error when writing is
// asked of a file opened read-only, the platform's error, or 7 when the file
// is too large to be read whole.
CStandaloneFile* StandaloneOpen(const char16_t* fullPath, unsigned flags, unsigned* error);
void StandaloneClose(CStandaloneFile* file);
// The file's data (waits for the read), locked: give it back with
// ArchiveMgrReleaseData.
void* StandaloneReadAll(CStandaloneFile* file, uint32_t* bytes);
bool StandaloneIsReady(CStandaloneFile* file);
// The content's size: the file's size at open, or the length last written.
uint32_t StandaloneGetSize(CStandaloneFile* file);
uint64_t StandaloneGetTime(CStandaloneFile* file);
// Replaces the content (data may be null only with 0 bytes). With growSafe a
// longer content writes its new tail first and rewrites the old part only
// after that tail is on the disk.
void StandaloneWrite(CStandaloneFile* file, const void* data, uint32_t bytes, bool growSafe);
// Deletes a file that is not open: error 5 when it is open, 4 when the
// delete fails.
bool StandaloneDelete(const char16_t* fullPath, unsigned* error);
