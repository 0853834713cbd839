// The archive tool's operations as a library: make content archives and
// change them through the program's own archive file manager. The arctool
// program is a thin command line over these; tests and later tools link the
// library to write the archives they need.
#pragma once

#include "base/rtl/exe/arcmgr.h"

#include <string>
#include <utility>
#include <vector>

// Opens an archive by POSIX path; writable archives are created when missing
// (and a file that holds no archive becomes an empty one). Null on failure
// with the manager's error code.
CArcFileObj* ArcLibOpen(const std::string& posixPath, bool writable, unsigned* error);
// Waits until the last commit is on the disk, then closes.
void ArcLibClose(CArcFileObj* archive);
// A bulk write commits nothing until it ends (on: from now, off: commits
// everything written). Space a write frees is reused only once a commit has
// landed, so an archive written in bulk has the same bytes on every run,
// however quick the disk, and takes one commit instead of one a write.
void ArcLibSetBulk(CArcFileObj* archive, bool on);

// Stores a stream (compressed when that saves at least 8 bytes, unless raw).
void ArcLibPut(CArcFileObj* archive, uint32_t fileId, unsigned stream, const void* data,
               uint32_t bytes, bool raw);
inline void ArcLibPut(CArcFileObj* archive, uint32_t fileId, unsigned stream,
                      const std::vector<uint8_t>& data, bool raw = false)
{
    ArcLibPut(archive, fileId, stream, data.data(), uint32_t(data.size()), raw);
}
// The decoded content of a stream; false when the stream is absent or
// corrupt.
bool ArcLibGet(CArcFileObj* archive, uint32_t fileId, unsigned stream, std::vector<uint8_t>* data);
// One record per stored stream, sorted by (lowest id, stream).
std::vector<ArchiveFileRec> ArcLibList(CArcFileObj* archive);
bool ArcLibRemove(CArcFileObj* archive, uint32_t fileId);
bool ArcLibLink(CArcFileObj* archive, uint32_t linkFileId, uint32_t existingFileId);
// Reads every stream; returns the (file id, stream) pairs that are corrupt.
// In a writable archive each one also asks the next open to repair.
std::vector<std::pair<uint32_t, unsigned>> ArcLibVerify(CArcFileObj* archive);
// Verifies the archive and reopens it, so that damaged tables are rebuilt
// and files with damaged streams are removed. Returns the pairs that were
// corrupt; false when the archive cannot be opened for writing.
bool ArcLibRepair(const std::string& posixPath, std::vector<std::pair<uint32_t, unsigned>>* removed,
                  unsigned* error);
// Copies files into the destination under their ids: the files named by
// `ids` (by any of their ids), or every file when `ids` is empty.
void ArcLibCopy(CArcFileObj* source, CArcFileObj* destination, const std::vector<uint32_t>& ids);
