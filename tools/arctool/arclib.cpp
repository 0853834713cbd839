/*
 * Wraps the archive manager so that callers work with POSIX paths, vectors and plain booleans. An
 * archive from ArcLibOpen is passed to the other calls and ends in ArcLibClose. Reading, verifying
 * and repairing build on each other: ArcLibRepair runs ArcLibVerify, which calls ArcLibGet for
 * each record of ArcLibList, and ArcLibGet itself goes back to the list to tell an empty stream
 * from a corrupt one.
 */
#include "tools/arctool/arclib.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

bool FullPath(const std::string& posixPath, char16_t* full)
{
    char16_t wide[MAX_PATH];
    OsPathFromPosix(wide, posixPath.c_str(), MAX_PATH);
    return PathFromString(full, wide, MAX_PATH);
}

} // namespace

CArcFileObj* ArcLibOpen(const std::string& posixPath, bool writable, unsigned* error)
{
    char16_t full[MAX_PATH];
    if (!FullPath(posixPath, full)) {
        *error = FILE_ERROR_PATH;
        return nullptr;
    }
    unsigned flags = FILE_OPEN_READ | (writable ? FILE_OPEN_WRITE : FILE_OPEN_SHARED_READ);
    return ArchiveMgrOpenArchive(full, flags, error, nullptr);
}

void ArcLibClose(CArcFileObj* archive)
{
    ArchiveMgrWaitIdle(archive);
    ArchiveMgrCloseArchive(archive);
}

void ArcLibPut(CArcFileObj* archive, uint32_t fileId, unsigned stream, const void* data,
               uint32_t bytes, bool raw)
{
    CArcStream* opened = nullptr;
    ArchiveMgrWriteFile(archive, fileId, stream, data, bytes, raw, &opened);
    ArchiveMgrCloseFile(archive, fileId, stream, &opened);
}

// The manager's option has the opposite sense to bulk writing, hence the negation: on = true
// passes false.
void ArcLibSetBulk(CArcFileObj* archive, bool on)
{
    ArchiveMgrSetOption(archive, !on);
}

// The content is copied out before the manager's buffer is released, so the caller owns it.
// Whenever this returns false, data is left empty.
bool ArcLibGet(CArcFileObj* archive, uint32_t fileId, unsigned stream, std::vector<uint8_t>* data)
{
    data->clear();
    CArcStream* opened = nullptr;
    if (!ArchiveMgrOpenFile(archive, fileId, stream, FILE_OPEN_READ, &opened))
        return false;
    uint32_t bytes;
    const uint8_t* content =
        static_cast<const uint8_t*>(ArchiveMgrReadFile(archive, fileId, stream, &bytes, opened));
    data->assign(content, content + bytes);
    ArchiveMgrReleaseData(content);
    ArchiveMgrCloseFile(archive, fileId, stream, &opened);
    if (bytes)
        return true;
    // An empty result is an empty stream, or a corrupt one when bytes are
    // stored.
    uint32_t low, high;
    // The caller may name the file by any of its ids while the list is keyed by the lowest, so the
    // id is mapped to its range first.
    if (!ArchiveMgrGetIdRange(archive, fileId, &low, &high))
        return false;
    for (const ArchiveFileRec& rec : ArcLibList(archive)) {
        // A record that stores 40 bytes but read back as 0 is corrupt; one that stores 0 is a
        // genuine empty stream.
        if (rec.lowestId == low && rec.stream == stream)
            return rec.bytes == 0;
    }
    return false;
}

std::vector<ArchiveFileRec> ArcLibList(CArcFileObj* archive)
{
    TArray<ArchiveFileRec> list;
    ArchiveMgrListFiles(archive, &list);
    std::vector<ArchiveFileRec> out(list.Ptr(), list.Term());
    std::sort(out.begin(), out.end(), [](const ArchiveFileRec& a, const ArchiveFileRec& b) {
        return a.lowestId != b.lowestId ? a.lowestId < b.lowestId : a.stream < b.stream;
    });
    return out;
}

bool ArcLibRemove(CArcFileObj* archive, uint32_t fileId)
{
    return ArchiveMgrDeleteFile(archive, fileId);
}

bool ArcLibLink(CArcFileObj* archive, uint32_t linkFileId, uint32_t existingFileId)
{
    return ArchiveMgrLinkFile(archive, linkFileId, existingFileId);
}

std::vector<std::pair<uint32_t, unsigned>> ArcLibVerify(CArcFileObj* archive)
{
    std::vector<std::pair<uint32_t, unsigned>> corrupt;
    std::vector<uint8_t> data;
    for (const ArchiveFileRec& rec : ArcLibList(archive)) {
        if (!ArcLibGet(archive, rec.highestId, rec.stream, &data))
            corrupt.push_back({rec.highestId, rec.stream});
    }
    return corrupt;
}

bool ArcLibRepair(const std::string& posixPath, std::vector<std::pair<uint32_t, unsigned>>* removed,
                  unsigned* error)
{
    // Opening rebuilds damaged tables; reading every stream asks the next
    // open to verify when one is corrupt; that open removes those files.
    CArcFileObj* archive = ArcLibOpen(posixPath, true, error);
    if (!archive)
        return false;
    *removed = ArcLibVerify(archive);
    ArcLibClose(archive);
    archive = ArcLibOpen(posixPath, true, error);
    if (!archive)
        return false;
    ArcLibClose(archive);
    return true;
}

void ArcLibCopy(CArcFileObj* source, CArcFileObj* destination, const std::vector<uint32_t>& ids)
{
    TArray<ArchiveFileRec> list;
    ArchiveMgrListFiles(source, &list);
    if (!ids.empty()) {
        // Two ids of one file give the same range, so the set keeps that file once. Ids the source
        // does not know are dropped silently.
        std::set<std::pair<uint32_t, uint32_t>> wanted;
        for (uint32_t id : ids) {
            uint32_t low, high;
            if (ArchiveMgrGetIdRange(source, id, &low, &high))
                wanted.insert({low, high});
        }
        unsigned kept = 0;
        for (unsigned i = 0; i < list.Count(); ++i) {
            // Compacts in place: kept never passes i, so no unread record is overwritten. With
            // records A, B, C and B unwanted, C moves to slot 1 and the list is cut to 2.
            if (wanted.count({list[i].lowestId, list[i].highestId}))
                list[kept++] = list[i];
        }
        list.Truncate(kept);
    }
    if (!list.Count())
        return;
    bool canceled;
    ArchiveMgrCopyFiles(source, destination, &list, nullptr, nullptr, &canceled);
}
