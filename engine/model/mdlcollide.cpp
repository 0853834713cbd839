// A model file's collision data (stream 11): opening it (rebuilding it from
// the stored form when it is missing) and reading its class flags,
// collision records, bounding cylinders and collision planes.
#include "engine/model/mdlint.h"

#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcodec.h"

#include "base/rtl/riff.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"

#include <cstring>

namespace {

// Reads a whole file and opens it as a chunk file of type 2; null otherwise.
HRiff MdlOpenCollisionRiff(HFile file, std::vector<uint8_t>* data)
{
    // The riff opened below reads this buffer in place, so the vector belongs to the caller and
    // must stay alive and unchanged until the handle is closed.
    data->clear();
    uint32_t bytes = 0;
    const uint8_t* image = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
    if (image && bytes)
        data->assign(image, image + bytes);
    // The bytes are already copied into the vector, so the file's own buffer goes back here, ahead
    // of both returns.
    FileRelease(file, image);
    if (RiffGetType(unsigned(data->size()), data->data()) != 2)
        return nullptr;
    return RiffOpen(RIFF_OPEN_NO_COPY, unsigned(data->size()), data->data());
}

// The bytes of a chunk of the given version after its version word.
MdlCursor MdlVersionedChunk(HRiff riff, uint32_t chunkId, uint32_t version, bool* present)
{
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(riff, chunkId, &bytes));
    *present = false;
    if (!data)
        return MdlCursor{nullptr, nullptr};
    // A chunk of another version still yields a cursor with a non-null end, but `present` stays
    // false. The lock is held in that case too, so callers unlock whether or not they read. On a
    // match the cursor stands just after the version word.
    MdlCursor cursor{data, data + bytes};
    uint32_t found = 0;
    if (cursor.Read(&found) && found == version)
        *present = true;
    return cursor;
}

// Gives back the lock of a chunk that MdlVersionedChunk found (a missing
// chunk holds none).
void MdlVersionedUnlock(HRiff riff, uint32_t chunkId, const MdlCursor& cursor)
{
    if (cursor.m_end)
        RiffChunkUnlock(riff, chunkId);
}

// Appends up to `count` records of `size` bytes, as far as the chunk holds them.
void MdlAppendRecords(MdlCursor* cursor, unsigned size, TArray<uint8_t>* out)
{
    uint32_t count = 0;
    if (!cursor->Read(&count))
        return;
    // Clamping keeps the Take below in range and count * size from wrapping: with 40 bytes left
    // and records of 16, a stored count of 100 becomes 2, and the last 8 bytes stay unread.
    const unsigned fit = cursor->Left() / size;
    if (count > fit)
        count = fit;
    out->Append(cursor->Take(size_t(count) * size), count * size);
}

} // namespace

// For an archive id the collision stream is tried first; if that fails, the stored stream is
// expanded and the collision stream opened again. A plain path gets a single try. The caller owns
// the returned handle. On failure the result is null and `error` has the code of the last open
// tried, or 2 without a default archive.
HFile MdlOpenCollisionData(const char16_t* name, unsigned* error)
{
    unsigned code = 0;
    HFile file = nullptr;
    const uint32_t fileId = FileIdFromName(name);
    if (!fileId) {
        file = FileOpen(name, FILE_OPEN_READ, &code);
    } else if (FileHasDefaultArchive()) {
        file = FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &code);
        if (!file) {
            HFile stored =
                FileOpenStream(nullptr, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, &code);
            if (stored) {
                uint32_t bytes = 0;
                const void* data = FileReadAll(stored, &bytes);
                if (data && bytes)
                    MdlBloatFile(fileId, bytes, data, nullptr);
                FileRelease(stored, data);
                HandleClose(stored);
                // The result of the expansion is not looked at; this second open tells whether the
                // stream now exists.
                file = FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &code);
            }
        }
    } else {
        code = 2;
    }
    if (!file) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"Model: collision data for model file '%s' could not be opened (%u)",
                FileGetDisplayName(name, display), code);
    }
    if (error)
        *error = code;
    return file;
}

// Each output may be null to skip it, and the arrays are appended to, not cleared. If the file is
// no chunk file of type 2, no output is touched. Once it is open the flags start at 0, so a
// missing chunk or one of another version reads as 0.
void ModelReadCollisionData(HFile file, uint32_t* skeletonClassFlags, uint32_t* geometryClassFlags,
                            TArray<uint8_t>* records, TArray<uint8_t>* cylinders)
{
    std::vector<uint8_t> data;
    HRiff riff = MdlOpenCollisionRiff(file, &data);
    if (!riff)
        return;
    if (skeletonClassFlags)
        *skeletonClassFlags = 0;
    if (geometryClassFlags)
        *geometryClassFlags = 0;
    bool present = false;
    MdlCursor flags = MdlVersionedChunk(riff, MDL_CHUNK_CLASS_FLAGS, 1, &present);
    uint32_t words[2];
    // The stored pair has the geometry word first and the skeleton word second, the reverse of the
    // parameter order.
    if (present && flags.Read(&words)) {
        if (geometryClassFlags)
            *geometryClassFlags = words[0];
        if (skeletonClassFlags)
            *skeletonClassFlags = words[1];
    }
    MdlVersionedUnlock(riff, MDL_CHUNK_CLASS_FLAGS, flags);
    if (records) {
        MdlCursor cursor = MdlVersionedChunk(riff, MDL_CHUNK_COLLISION, 2, &present);
        if (present)
            MdlAppendRecords(&cursor, 16, records);
        MdlVersionedUnlock(riff, MDL_CHUNK_COLLISION, cursor);
    }
    if (cylinders) {
        MdlCursor cursor = MdlVersionedChunk(riff, MDL_CHUNK_CYLINDERS, 1, &present);
        if (present)
            MdlAppendRecords(&cursor, 16, cylinders);
        MdlVersionedUnlock(riff, MDL_CHUNK_CYLINDERS, cursor);
    }
    // The handle still refers to `data`, so it is closed before the vector goes out of scope.
    HandleClose(riff);
}

// Appends one kind and one count for each kept set, and the planes of the kept sets end to end, 16
// bytes each. Starting from empty arrays, counts of 2 and 3 put the second set at byte 32. The
// result is 0 on every path, so what was read shows only in the arrays.
unsigned ModelReadCollisionPlanes(HFile file, TArray<uint32_t>* kinds,
                                  TArray<uint32_t>* planeCounts, TArray<uint8_t>* planes)
{
    ASSERT_MSG(kinds, "flags");
    ASSERT_MSG(planeCounts, "planeCounts");
    ASSERT_MSG(planes, "planes");
    std::vector<uint8_t> data;
    HRiff riff = MdlOpenCollisionRiff(file, &data);
    if (!riff)
        return 0;
    bool present = false;
    MdlCursor cursor = MdlVersionedChunk(riff, MDL_CHUNK_PLANES, 1, &present);
    uint32_t count = 0;
    if (present && cursor.Read(&count)) {
        // Indexed by the stored kind: 0 becomes 12, 3 becomes 4, and 5 or more is unknown.
        static const uint32_t s_kindMap[] = {12, 13, 14, 4, 8};
        for (uint32_t i = 0; i < count; ++i) {
            // Dividing the bytes left, not multiplying the count, keeps a huge count from
            // wrapping: with 40 bytes left, a set of 3 planes fails because 40 / 16 is 2.
            uint32_t head[2];
            const uint8_t* set = nullptr;
            // A set running past the chunk ends the list at the last whole one.
            if (!cursor.Read(&head) || head[1] > cursor.Left() / 16 ||
                !(set = cursor.Take(size_t(head[1]) * 16)))
                break;
            // Tested after the planes are taken, so that skipping a set leaves the cursor on the
            // head of the next one.
            if (head[0] >= sizeof(s_kindMap) / sizeof(s_kindMap[0])) {
                LOG_AT(2, "Model: collision plane set of unknown kind %u skipped", head[0]);
                continue;
            }
            kinds->Push(s_kindMap[head[0]]);
            planeCounts->Push(head[1]);
            planes->Append(set, head[1] * 16);
        }
    }
    MdlVersionedUnlock(riff, MDL_CHUNK_PLANES, cursor);
    HandleClose(riff);
    return 0;
}
