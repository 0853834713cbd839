/*
 * Turns a model's stored chunks into the form the runtime loads and writes the result to two
 * streams, one for the runtime chunks and one for collision. MdlBloatFile drives it and keeps its
 * state between calls; MdlBloatChunks converts chunk by chunk and carries on after a bad one.
 * Geometry and skeleton have expanders that check each stored section against the bytes left, grow
 * packed data and patch counts into a zeroed header tail. The skeleton step also reads the
 * animation files a model lists, recursively, and merges their sequences with the model's own. UI
 * images are copied unchanged to streams of their own.
 */
#include "engine/model/mdlbloat.h"

#include "base/rtl/file.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> MdlBuf;

// The bytes go in as they lie in memory, so a struct with padding must be written field by field,
// as MdlSeqWrite does.
void MdlAppend(MdlBuf* out, const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + bytes);
}
template <typename T>
void MdlAppendValue(MdlBuf* out, T value)
{
    MdlAppend(out, &value, sizeof(T));
}
// Overwrites bytes that are already in the output. The offset counts from the start of the chunk,
// so the header must have been written at position 0 before a section patches its count into it.
template <typename T>
void MdlSet(TArray<uint8_t>* out, unsigned offset, T value)
{
    MdlPokeValue(out, offset, value);
}

// Copies `bytes` bytes from the cursor to the output; false when short.
bool MdlCopy(MdlCursor* cursor, TArray<uint8_t>* out, size_t bytes)
{
    const uint8_t* p = cursor->Take(bytes);
    if (!p)
        return false;
    // An empty run is a success that writes nothing, so callers can pass a count of 0 without a
    // test of their own.
    if (bytes)
        MdlPut(out, p, bytes);
    return true;
}
bool MdlCopy(MdlCursor* cursor, MdlBuf* out, size_t bytes)
{
    const uint8_t* p = cursor->Take(bytes);
    if (!p)
        return false;
    MdlAppend(out, p, bytes);
    return true;
}

// Key track lists: u32 count, then {u32 hash, u32 n, n x valueBytes}.
bool MdlCopyTracks(MdlCursor* cursor, MdlBuf* out, unsigned valueBytes, uint32_t* count)
{
    if (!cursor->Read(count))
        return false;
    for (uint32_t i = 0; i < *count; ++i) {
        uint32_t head[2];
        if (!cursor->Read(&head))
            return false;
        // The hash and key count stay in front of the values, because the runtime track lists have
        // the same layout as the stored ones.
        MdlAppend(out, head, 8);
        // The count is widened before the multiplication so that a huge key count doesn't wrap in
        // 32 bits and pass as a short run. Three keys of 8 bytes copy 24 bytes.
        if (!MdlCopy(cursor, out, size_t(head[1]) * valueBytes))
            return false;
    }
    return true;
}

// ---- geometry ------------------------------------------------------------

bool MdlExpandGeometry(MdlCursor cursor, TArray<uint8_t>* out, uint32_t* classFlags)
{
    // Up to 4 bytes count as no geometry: the call succeeds, the output stays empty and the class
    // flags keep the caller's value.
    if (cursor.Left() < 5)
        return true;
    const uint8_t* header = cursor.Take(48);
    if (!header)
        return false;
    *classFlags = MdlRead<uint32_t>(header + 36);
    // Each bit announces one optional section. The sections follow in the fixed order of the tests
    // below, which isn't the order of the bits, so moving a test would read one section as
    // another.
    const uint32_t flags = MdlRead<uint32_t>(header + 8);
    // The runtime header is these 48 bytes plus 36 zero bytes, 84 in all. The zero part receives
    // the section counts through MdlSet at offsets 48 to 83; a section that is absent leaves its
    // count at 0.
    MdlPut(out, header, 48);
    for (unsigned i = 0; i < 36; ++i)
        MdlPutValue(out, uint8_t(0));

    uint32_t lightCount = 0;
    // At most 4 records of 28 bytes. The count is kept for the next section, which refers to these
    // records by number.
    if (flags & 0x2) {
        if (!cursor.Read(&lightCount) || lightCount > 4 || !MdlCopy(&cursor, out, lightCount * 28))
            return false;
        MdlSet(out, 48, uint8_t(lightCount));
    }
    if (flags & 0x40) {
        uint32_t count;
        if (!cursor.Read(&count) || count > 0xFFFF)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* head = cursor.Take(24);
            if (!head)
                return false;
            const uint32_t light = MdlRead<uint32_t>(head);
            // The counts are held in 64 bits so that the size computed from them below can't wrap:
            // even four counts of 0xFFFFFFFF fit.
            const uint64_t n = MdlRead<uint32_t>(head + 8), a = MdlRead<uint32_t>(head + 12),
                           b = MdlRead<uint32_t>(head + 16), c = MdlRead<uint32_t>(head + 20);
            // The number starts at 1, so 0 is refused as well as anything above lightCount.
            // Without the 0x2 section lightCount is 0 and no record here can pass.
            if (!light || light > lightCount)
                return false;
            MdlPut(out, head, 24);
            // Example: n = 10, a = 2, b = 1, c = 1 gives 70 + 32 = 102 bytes after the 24-byte
            // head.
            if (!MdlCopy(&cursor, out, n * 7 + (a + b + c) * 8))
                return false;
        }
        MdlSet(out, 80, uint16_t(count));
    }
    // These counts sit in the stored header, which has already been copied whole, so the material
    // sections need no MdlSet of their own.
    const uint8_t layeredCount = header[24], binaryCount = header[25], layers = header[28],
                  texSlots = header[29];
    const uint16_t constants = MdlRead<uint16_t>(header + 26),
                   uvAnims = MdlRead<uint16_t>(header + 30);
    const uint32_t option = MdlRead<uint32_t>(header + 32);
    if (layeredCount == 255 || layers >= 128 || option > 7)
        return false;
    // A nonzero option adds one byte to each layer record. Example: 2 layered records and 3 layers
    // take 16 + 27 = 43 bytes with option 0 and 16 + 30 = 46 otherwise.
    if (layeredCount &&
        !MdlCopy(&cursor, out, size_t(layeredCount) * 8 + size_t(layers) * (option ? 10 : 9)))
        return false;
    if (binaryCount == 255 || constants >= 256 || uvAnims >= 256)
        return false;
    // With a binaryCount of 0 nothing is read for the slots, constants and uvAnims either,
    // whatever their header counts say.
    if (binaryCount) {
        if (!MdlCopy(&cursor, out,
                     size_t(binaryCount) * 9 + size_t(texSlots) * (option ? 4 : 3) +
                         size_t(constants) * 8))
            return false;
        // One zero-terminated string per constant, copied with its terminator. The search is
        // limited to the bytes left, so a string without an end fails instead of running past the
        // chunk.
        for (unsigned i = 0; i < constants; ++i) {
            const uint8_t* start = cursor.m_pos;
            const uint8_t* end = static_cast<const uint8_t*>(std::memchr(start, 0, cursor.Left()));
            if (!end || !MdlCopy(&cursor, out, size_t(end - start) + 1))
                return false;
        }
        if (!MdlCopy(&cursor, out, size_t(uvAnims) * 8))
            return false;
    }
    if (flags & 0x20) {
        uint32_t size, count;
        if (!cursor.Read(&size) || !cursor.Read(&count) || !count)
            return false;
        const uint8_t* records = cursor.Take(size);
        if (!records)
            return false;
        // A position is remembered and not a pointer, because the output can move in memory while
        // the cloth data is added to it.
        const unsigned at = out->Count();
        MdlPutValue(out, uint32_t(0));
        MdlPutValue(out, count);
        if (!MdlDecompCloths(count, size, records, out))
            return false;
        // The expanded size is known only now. The 8 bytes taken off are the size and count words
        // themselves: with at = 100 and an end at 340 the size is 232.
        MdlSet(out, at, uint32_t(out->Count() - at - 8));
    }
    if (flags & 0x80) {
        const uint8_t* head = cursor.Take(12);
        if (!head)
            return false;
        const uint32_t systems = MdlRead<uint32_t>(head), sources = MdlRead<uint32_t>(head + 4),
                       targets = MdlRead<uint32_t>(head + 8);
        if (!systems || !sources || !targets)
            return false;
        const uint8_t* records = cursor.Take(size_t(systems) * 48);
        if (!records)
            return false;
        // Summed in 64 bits, so that per-system counts which overflow 32 bits can't come out equal
        // to the stated totals.
        uint64_t sumSources = 0, sumTargets = 0;
        for (uint32_t i = 0; i < systems; ++i) {
            sumSources += MdlRead<uint32_t>(records + 48 * size_t(i) + 40);
            sumTargets += MdlRead<uint32_t>(records + 48 * size_t(i) + 44);
        }
        // The sources and targets of all systems lie in two shared arrays behind the system
        // records; the totals in the head must match what the systems claim to own.
        if (sumSources != sources || sumTargets != targets)
            return false;
        MdlPut(out, records, size_t(systems) * 48);
        if (!MdlCopy(&cursor, out, size_t(sources) * 24 + size_t(targets) * 16))
            return false;
        MdlSet(out, 82, uint16_t(systems));
    }
    // Geosets are the one section besides cloth that is expanded and not copied, so its size in
    // the output has no fixed relation to the stored size.
    if (flags & 0x8) {
        uint32_t count;
        if (!cursor.Read(&count) || count > 254)
            return false;
        // Two floats of the stored header apply to every geoset and are handed to each expansion.
        const float reduce1 = MdlRead<float>(header + 40), reduce2 = MdlRead<float>(header + 44);
        for (uint32_t i = 0; i < count; ++i)
            if (!MdlExpandGeoset(&cursor, out, (flags & 0x1) != 0, reduce1, reduce2))
                return false;
        MdlSet(out, 68, count);
    }
    if (flags & 0x10) {
        uint32_t count;
        if (!cursor.Read(&count) || count > 0xFFFF)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t head[2];
            // A record in which either count is 0 is refused, unlike the sections above that
            // accept empty parts.
            if (!cursor.Read(&head) || !head[0] || !head[1])
                return false;
            MdlPut(out, head, 8);
            if (!MdlCopy(&cursor, out, size_t(head[0]) * 2 + size_t(head[1]) * 12))
                return false;
        }
        MdlSet(out, 76, uint16_t(count));
    }
    if (flags & 0x400) {
        // The runtime form has no place for this section: loading would read
        // its bytes as the sections after it.
        LogMsg(2, "Model geometry holds second collision layers, which are not supported");
        return false;
    }
    if (flags & 0x200) {
        uint32_t systems, emitters;
        if (!cursor.Read(&systems) || !cursor.Read(&emitters) || systems < 1 || systems > 32 ||
            emitters < 1 || emitters > 255 ||
            !MdlCopy(&cursor, out, size_t(systems) * 16 + size_t(emitters) * 84))
            return false;
        MdlSet(out, 49, uint8_t(systems));
        MdlSet(out, 50, uint8_t(emitters));
    }
    if (flags & 0x100) {
        uint32_t count;
        if (!cursor.Read(&count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t n;
            if (!cursor.Read(&n))
                return false;
            // The length is repeated in front of each list, since the lists differ in size and a
            // reader couldn't find the next one without it.
            MdlPutValue(out, n);
            if (!MdlCopy(&cursor, out, size_t(n) * 8))
                return false;
        }
        MdlSet(out, 72, count);
    }
    if (flags & 0x4) {
        uint32_t head[4];
        if (!cursor.Read(&head) || !head[1] || !head[2])
            return false;
        // The stated byte size must equal the sum of the three arrays exactly, worked out in 64
        // bits. Example: counts 1, 1 and 2 need 88 + 80 + 48 = 216 bytes in head[0].
        const uint64_t need =
            uint64_t(head[1]) * 88 + uint64_t(head[2]) * 80 + uint64_t(head[3]) * 24;
        if (need != head[0] || !MdlCopy(&cursor, out, head[0]))
            return false;
        MdlSet(out, 52, head[0]);
        MdlSet(out, 56, head[1]);
        MdlSet(out, 60, head[2]);
        MdlSet(out, 64, head[3]);
    }
    // Every byte must belong to a section. A remainder means that the flags and the data disagree,
    // so what was read may be misaligned too.
    if (cursor.Left())
        return false;
    // Sections copied as stored (material records and layers) and geosets
    // the codecs take may still break the loader's rules: a runtime chunk
    // that would not load is not written.
    if (const unsigned code = MdlCheckGeometry(out->Ptr(), out->Count())) {
        LogMsg(2, "Model geometry would not load (%u)", code);
        return false;
    }
    return true;
}

// ---- skeleton ------------------------------------------------------------

// A sequence record of the runtime form (23 bytes).
struct MdlSeq
{
    // The skeleton the sequence's data comes from: 0 for the model itself, otherwise the position
    // in the merged list of animation files, counted from 1.
    uint8_t m_source;
    uint32_t m_id;
    int32_t m_start, m_end;
    // A half-open range [first, last) in the skeleton's time table; equal values mean no times.
    // Being bytes, they limit the table that a merge may build.
    uint8_t m_first, m_last;
    int32_t m_b;
    float m_a;
};

// Reads field by field because the 23-byte record has no padding and its members aren't aligned.
// The order of m_b and m_a here is that of the runtime form; the stored form has them the other
// way round.
MdlSeq MdlSeqRead(const uint8_t* p)
{
    MdlSeq s;
    s.m_source = p[0];
    s.m_id = MdlRead<uint32_t>(p + 1);
    s.m_start = MdlRead<int32_t>(p + 5);
    s.m_end = MdlRead<int32_t>(p + 9);
    s.m_first = p[13];
    s.m_last = p[14];
    s.m_b = MdlRead<int32_t>(p + 15);
    s.m_a = MdlRead<float>(p + 19);
    return s;
}

// Must keep the exact order and widths of MdlSeqRead, since a written skeleton may later be read
// back as an animation source of another model.
void MdlSeqWrite(MdlBuf* out, const MdlSeq& s)
{
    MdlAppendValue(out, s.m_source);
    MdlAppendValue(out, s.m_id);
    MdlAppendValue(out, s.m_start);
    MdlAppendValue(out, s.m_end);
    MdlAppendValue(out, s.m_first);
    MdlAppendValue(out, s.m_last);
    MdlAppendValue(out, s.m_b);
    MdlAppendValue(out, s.m_a);
}

// One skeleton taking part in a sequence merge (source 0 is the model).
struct MdlAnimSource
{
    // The resolved name, compared with later list entries to detect a file that has already been
    // taken in.
    std::u16string m_name;
    // Equals the position in the source list; the merge uses it to find the times of a picked
    // sequence.
    unsigned m_index = 0;
    MdlBuf m_data; // a runtime skeleton chunk (the model's: its header only)
    uint32_t m_timeCount = 0;
    // Points into m_data, or for the model into a buffer of MdlExpandSkeleton. Moving a source
    // keeps the pointer good because a moved vector hands over its storage; a copied source would
    // still point into the old one.
    const uint8_t* m_times = nullptr; // count x i32 then count x byte
    std::vector<MdlSeq> m_seqs;
};

// Shared by the whole recursion over animation files. An accepted file adds one entry to m_sources
// and one to m_names; as the model has no name entry, m_names[i - 1] belongs to source i.
struct MdlMergeCtx
{
    const char16_t* m_rootName;
    uint32_t m_modelSignature, m_visSignature, m_geoAnimCount;
    std::vector<MdlAnimSource>* m_sources;
    std::vector<std::u16string> m_names; // accepted, for chunk 4008
    // Set when a list itself is cut short, refused or too long, which fails the whole model. A
    // listed file that is missing or doesn't match is only skipped and leaves this false.
    bool m_failed = false;
};

// A name from which no file id can be made is taken as a path.
bool MdlNameIsPath(const char16_t* name)
{
    return FileIdFromName(name) == 0;
}

// Keeps the trailing separator so that a name can be appended directly: "units/a.mdx" gives
// "units/". A name without a folder gives an empty string.
std::u16string MdlFolderOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Reads a whole stream or file; empty when it does not open.
bool MdlReadAll(const std::u16string& name, unsigned stream, MdlBuf* out, bool* found)
{
    // The found flag separates a file that doesn't open from one that opens but has no bytes; both
    // return false. The buffer should be empty on entry, as an empty file leaves it untouched.
    unsigned error = 0;
    const uint32_t id = FileIdFromName(name.c_str());
    // A file id can only be looked up in an archive; without one the name is reported as not found
    // before any open is tried.
    if (id && !FileHasDefaultArchive()) {
        *found = false;
        return false;
    }
    HFile file = id ? FileOpenStream(nullptr, id, stream, FILE_OPEN_READ, &error)
                    : FileOpen(name.c_str(), FILE_OPEN_READ, &error);
    *found = file != nullptr;
    if (!file)
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
    if (data && bytes)
        out->assign(data, data + bytes);
    // The bytes have been copied by now. They are released while the file is still open, as the
    // release needs its handle.
    FileRelease(file, data);
    HandleClose(file);
    return !out->empty();
}

// Walks a runtime skeleton section by section in the order MdlExpandSkeleton writes them, and
// fails if one passes the end or bytes remain. On the way it records where the time table lies and
// reads the sequences. The data must be the source's own m_data, since m_times will point into it.
bool MdlCheckAnimationSkeleton(const uint8_t* data, unsigned bytes, MdlAnimSource* source)
{
    MdlCursor c{data, data + bytes};
    const uint8_t* h = c.Take(88);
    if (!h)
        return false;
    // Skips lists of {hash, count, values}. The number of lists comes from the skeleton header and
    // isn't stored in front of them.
    auto skipTracks = [&](unsigned count, unsigned valueBytes) {
        for (unsigned i = 0; i < count; ++i) {
            uint32_t head[2];
            if (!c.Read(&head) || !c.Take(size_t(head[1]) * valueBytes))
                return false;
        }
        return true;
    };
    if (!c.Take(size_t(MdlRead<uint32_t>(h + 20)) * 16) ||
        !c.Take(size_t(MdlRead<uint32_t>(h + 52)) * 24))
        return false;
    const uint32_t geoAnims = MdlRead<uint32_t>(h + 44);
    if (!c.Take(size_t(geoAnims) * 16))
        return false;
    for (uint32_t i = 0; i < geoAnims; ++i) {
        uint16_t trs[3];
        // A key is a 4-byte time plus its value: 16 bytes for translation and scale, 20 for
        // rotation. Example: counts 2, 3 and 0 take 32 + 60 = 92 bytes.
        if (!c.Read(&trs) ||
            !c.Take(size_t(trs[0]) * 16 + size_t(trs[1]) * 20 + size_t(trs[2]) * 16))
            return false;
    }
    const uint32_t visTracks = MdlRead<uint32_t>(h + 56);
    for (uint32_t i = 0; i < visTracks; ++i) {
        uint32_t head[3];
        if (!c.Read(&head))
            return false;
        if (head[1] > 65535) {
            LogMsg(2, "PartialSkeleton decomp error");
            return false;
        }
        if (!c.Take(size_t(head[1]) * 4))
            return false;
    }
    source->m_timeCount = MdlRead<uint16_t>(h + 60);
    // Five bytes per time: all the 4-byte times first, then one byte for each.
    source->m_times = c.Take(size_t(source->m_timeCount) * 5);
    if (!source->m_times && source->m_timeCount)
        return false;
    const uint32_t seqCount = MdlRead<uint32_t>(h + 24);
    const uint8_t* seqs = c.Take(size_t(seqCount) * 23);
    if (!seqs && seqCount)
        return false;
    source->m_seqs.clear();
    // Only the record sizes are checked here. Ids and time ranges are tested when the sequences
    // are picked for the merge.
    for (uint32_t i = 0; i < seqCount; ++i)
        source->m_seqs.push_back(MdlSeqRead(seqs + 23 * size_t(i)));
    const unsigned deformers = MdlRead<uint16_t>(h + 82);
    for (unsigned i = 0; i < deformers; ++i) {
        uint32_t head[4];
        if (!c.Read(&head) || !c.Take(size_t(head[3]) * 4))
            return false;
    }
    // A resolved sound event takes 22 bytes, a 4-byte sequence index and an 18-byte body; the
    // indices come first as one block. Each sound key takes 12.
    if (!c.Take(size_t(MdlRead<uint32_t>(h + 64)) * 22 + size_t(MdlRead<uint32_t>(h + 68)) * 12))
        return false;
    const uint32_t texAnims = MdlRead<uint32_t>(h + 72);
    if (!c.Take(size_t(texAnims) * 20))
        return false;
    for (uint32_t i = 0; i < texAnims; ++i) {
        uint16_t fg[2];
        if (!c.Read(&fg) || !c.Take(size_t(fg[0]) * 16 + size_t(fg[1]) * 16))
            return false;
    }
    // The order and value sizes must match the loop that writes these track lists at the end of
    // MdlExpandSkeleton.
    if (!skipTracks(MdlRead<uint16_t>(h + 80), 8) || !skipTracks(h[84], 8) ||
        !skipTracks(h[85], 8) || !skipTracks(h[86], 5) || !skipTracks(h[87], 20))
        return false;
    if (!c.Take(size_t(MdlRead<uint16_t>(h + 62)) * 12))
        return false;
    return c.Left() == 0;
}

void MdlCombineAnimationFiles(const std::u16string& fileName, HRiff stored, MdlMergeCtx* ctx,
                              unsigned depth);

// Opens an animation file's runtime skeleton into a new source.
bool MdlReadAnimationSkeleton(const std::u16string& name, MdlAnimSource* source)
{
    bool found = false;
    MdlBuf data;
    const uint32_t id = FileIdFromName(name.c_str());
    // The result isn't used: found and the emptiness of the buffer tell the two failures apart,
    // and each has its own message.
    MdlReadAll(name, MDL_STREAM_RUNTIME, &data, &found);
    if (!found) {
        if (id)
            LogMsg(2, "MdlBloat: unable to find anim file 0x%x", id);
        else
            LogMsgW(2, u"MdlBloat: unable to find anim file %s", name.c_str());
        return false;
    }
    if (data.empty()) {
        LogMsg(2, "MdlBloat: unable to lock file %x", id);
        return false;
    }
    HRiff riff = RiffOpen(0, unsigned(data.size()), data.data());
    if (!riff) {
        LogMsg(2, "failed to create riff");
        return false;
    }
    unsigned bytes = 0;
    const uint8_t* chunk =
        static_cast<const uint8_t*>(RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes));
    bool ok = false;
    if (chunk) {
        // Copied before the check, because the check stores a pointer into this buffer that must
        // outlive the riff closed below.
        source->m_data.assign(chunk, chunk + bytes);
        ok = MdlCheckAnimationSkeleton(source->m_data.data(), bytes, source);
        RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
    }
    HandleClose(riff);
    return ok;
}

// Reads the list of animation files in a stored riff and adds each accepted file to the sources,
// then handles that file's own list in the same way. A riff without a list adds nothing. Trouble
// with the list sets m_failed; trouble with a single file is logged and the file passed over.
void MdlCombineAnimationFiles(const std::u16string& fileName, HRiff stored, MdlMergeCtx* ctx,
                              unsigned depth)
{
    unsigned bytes = 0;
    const uint8_t* list =
        static_cast<const uint8_t*>(RiffChunkLock(stored, MDL_CHUNK_ANIM_FILES, &bytes));
    if (!list)
        return;
    MdlCursor c{list, list + bytes};
    uint32_t version = 0, count = 0;
    // A list of any other version is treated as naming no files.
    if (c.Read(&version) && version == 1 && c.Read(&count)) {
        for (uint32_t i = 0; i < count; ++i) {
            // A name: UTF-16 up to its terminator, inside the chunk.
            std::u16string name;
            bool terminated = false;
            char16_t ch;
            while (c.Read(&ch)) {
                if (!ch) {
                    terminated = true;
                    break;
                }
                name.push_back(ch);
            }
            if (!terminated) {
                LogMsgW(2, u"Model '%s': animation file list is cut short", ctx->m_rootName);
                ctx->m_failed = true;
                break;
            }
            std::u16string resolved = name;
            if (MdlNameIsPath(name.c_str())) {
                // Archive models name their animation files by file id; a path
                // serves only a standalone model, relative and inside its folder.
                if (!MdlNameIsPath(ctx->m_rootName) || !MdlIsContainedName(name)) {
                    LogMsgW(2, u"Model '%s': animation file name '%s' refused", ctx->m_rootName,
                            name.c_str());
                    ctx->m_failed = true;
                    continue;
                }
                resolved = MdlFolderOf(fileName) + name;
            }
            // Compared with all sources so far, including the model and files reached through
            // nested lists. This also ends a cycle, where a file lists one that led to it.
            bool seen = false;
            for (const MdlAnimSource& s : *ctx->m_sources)
                seen |= s.m_name == resolved;
            if (seen) {
                LogMsgW(2, u"MdlBloat: animation file %s is listed twice", resolved.c_str());
                continue;
            }
            // The model takes one place in the list, so MDL_ANIM_MAX_SOURCES files are accepted
            // beside it and the next one fails the model.
            if (ctx->m_sources->size() > MDL_ANIM_MAX_SOURCES) {
                LogMsgW(2, u"Model '%s' names too many animation files", ctx->m_rootName);
                ctx->m_failed = true;
                break;
            }
            MdlAnimSource source;
            source.m_name = resolved;
            bool ok = MdlReadAnimationSkeleton(resolved, &source);
            if (!ok)
                LogMsg(2, "MdlBloat: Parse error");
            else {
                // The model signature, geo-anim count and visibility signature must all equal the
                // model's, or the file's sequences can't be applied to its skeleton.
                const uint8_t* h = source.m_data.data();
                if (MdlRead<uint32_t>(h + 12) != ctx->m_modelSignature) {
                    LogMsg(2, "MdlBloat: Model signatures differ");
                    ok = false;
                } else if (MdlRead<uint32_t>(h + 44) != ctx->m_geoAnimCount) {
                    LogMsg(2, "MdlBloat: Animation counts differ");
                    ok = false;
                } else if (MdlRead<uint32_t>(h + 16) != ctx->m_visSignature) {
                    LogMsg(2, "MdlBloat: Vis signatures differ");
                    ok = false;
                }
            }
            if (!ok) {
                LogMsgW(2, u"failed to combine skeleton %s", resolved.c_str());
                continue;
            }
            // Taken just before the push, so the index is the place the source is about to get.
            // Rejected files use up no number.
            source.m_index = unsigned(ctx->m_sources->size());
            ctx->m_sources->push_back(std::move(source));
            // Path names are kept relative to the root model's folder. If "art/a.mdx" lists
            // "walk/b.mdx", and that file lists "c.mdx", the names are "walk/b.mdx" and
            // "walk/c.mdx", though the second was given relative to "art/walk/".
            if (MdlNameIsPath(name.c_str())) {
                const std::u16string root = MdlFolderOf(ctx->m_rootName);
                ctx->m_names.push_back(resolved.compare(0, root.size(), root) == 0
                                           ? resolved.substr(root.size())
                                           : resolved);
            } else {
                ctx->m_names.push_back(name);
            }
            // Depth first: the accepted file's own list follows it.
            if (depth + 1 >= MDL_ANIM_MAX_DEPTH) {
                // The file itself stays accepted; only the list it may carry is left unread.
                LogMsgW(2, u"MdlBloat: animation files nest too deep at %s", resolved.c_str());
                continue;
            }
            MdlBuf storedData;
            bool found = false;
            // The skeleton came from the file's runtime stream, but the list of further files is
            // in its stored stream. If that one doesn't open, the file simply has no list to
            // follow.
            if (MdlReadAll(resolved, MDL_STREAM_STORED, &storedData, &found)) {
                HRiff nested = RiffOpen(0, unsigned(storedData.size()), storedData.data());
                if (nested) {
                    MdlCombineAnimationFiles(resolved, nested, ctx, depth + 1);
                    HandleClose(nested);
                }
            }
        }
    }
    RiffChunkUnlock(stored, MDL_CHUNK_ANIM_FILES);
}

struct MdlSoundEvent
{
    int32_t m_time;
    uint32_t m_seqId;
    // Counts from 0 among the sequences that have the same id.
    uint16_t m_variant;
    uint8_t m_path;
    float m_value;
    int16_t m_pos[3];
};

// Replaces the (id, variant) of each event by an index into seqs and writes the events, then the
// keys. It must get the final sequence list, since a merge reorders the records, and records of
// one id must be adjacent for the variant to count correctly.
void MdlResolveSoundEvents(const char16_t* modelName, const std::vector<MdlSeq>& seqs,
                           const std::vector<MdlSoundEvent>& events, const MdlBuf& keys,
                           uint32_t keyCount, TArray<uint8_t>* out, unsigned headerAt)
{
    struct CResolved
    {
        uint32_t m_index;
        MdlSoundEvent m_event;
    };
    std::vector<CResolved> kept;
    for (const MdlSoundEvent& e : events) {
        // An event tied to no sequence gets the reserved index, and its time is cleared, so the
        // stable sort below leaves such events in stored order.
        if (e.m_seqId == MDL_SEQUENCE_NONE) {
            CResolved r{MDL_SOUND_NO_SEQUENCE, e};
            r.m_event.m_time = 0;
            kept.push_back(r);
            continue;
        }
        // The first sequence of the id, then its variant-th record.
        size_t first = 0;
        while (first < seqs.size() && seqs[first].m_id != e.m_seqId)
            ++first;
        // Example: with ids 4, 4, 9 the event 4:1 resolves to index 1. Event 4:2 lands on index 2,
        // whose id is 9, so it is dropped with a message and the model still converts.
        const size_t at = first + e.m_variant;
        if (first < seqs.size() && at < seqs.size() && seqs[at].m_id == e.m_seqId) {
            kept.push_back({uint32_t(at), e});
        } else {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            LogMsgW(2, u"Model (%s): Sound effect missing sequence %u:%u",
                    FileGetDisplayName(modelName, display), e.m_seqId, unsigned(e.m_variant));
        }
    }
    // Groups the events by sequence and orders them by time inside it. The sort is stable, so
    // events at the same time keep their stored order.
    std::stable_sort(kept.begin(), kept.end(), [](const CResolved& a, const CResolved& b) {
        if (a.m_index != b.m_index)
            return a.m_index < b.m_index;
        return a.m_event.m_time < b.m_event.m_time;
    });
    // All indices are written first as one array and the 18-byte bodies after them, so two passes
    // over the same sorted list are needed.
    for (const CResolved& r : kept)
        MdlPutValue(out, r.m_index);
    for (const CResolved& r : kept) {
        MdlPutValue(out, r.m_event.m_time);
        MdlPutValue(out, uint32_t(r.m_event.m_path));
        MdlPutValue(out, r.m_event.m_value);
        MdlPut(out, r.m_event.m_pos, 6);
    }
    if (!keys.empty())
        MdlPut(out, keys.data(), keys.size());
    // Holds the number of events kept, which is lower than the stored number if any were dropped.
    MdlSet(out, headerAt + 64, uint32_t(kept.size()));
    MdlSet(out, headerAt + 68, keyCount);
}

// Works in three steps: read all stored sections into separate buffers, merge the sequences of the
// listed animation files, then write everything in the order of the runtime form. On failure the
// output and the cylinder results may be partly filled, and the caller has to discard them.
bool MdlExpandSkeleton(const char16_t* modelName, HRiff stored, MdlCursor cursor,
                       TArray<uint8_t>* out, uint32_t* classFlags, MdlBuf* cylinders,
                       uint32_t* cylinderCount, std::vector<std::u16string>* animNames)
{
    if (cursor.Left() <= 4)
        return true;
    const uint8_t* header = cursor.Take(44);
    if (!header)
        return false;
    *classFlags = MdlRead<uint32_t>(header + 28);
    const uint32_t flags = MdlRead<uint32_t>(header + 8);
    // As with geometry, a zero tail is added for counts to be patched in: 44 stored bytes plus 44
    // make the 88-byte header that MdlCheckAnimationSkeleton expects.
    MdlPut(out, header, 44);
    for (unsigned i = 0; i < 44; ++i)
        MdlPutValue(out, uint8_t(0));

    *cylinderCount = MdlRead<uint32_t>(header + 20);
    // The cylinders go into the skeleton and are also handed back, because the caller writes them
    // to the collision riff as well.
    const uint8_t* cyl = cursor.Take(size_t(*cylinderCount) * 16);
    if (!cyl && *cylinderCount)
        return false;
    if (*cylinderCount) {
        MdlPut(out, cyl, size_t(*cylinderCount) * 16);
        cylinders->assign(cyl, cyl + size_t(*cylinderCount) * 16);
    }
    if (flags & 0x8) {
        uint32_t count;
        if (!cursor.Read(&count) || !MdlCopy(&cursor, out, size_t(count) * 24))
            return false;
        MdlSet(out, 52, count);
    }
    // Geo-anims: 16-byte headers, then the key blocks.
    TArray<uint8_t> geoHeads, geoBodies;
    uint32_t geoAnimCount = 0;
    if (flags & 0x10) {
        uint32_t lastPop;
        if (!cursor.Read(&geoAnimCount) || !cursor.Read(&lastPop))
            return false;
        for (uint32_t i = 0; i < geoAnimCount; ++i) {
            const uint8_t* head = cursor.Take(22);
            if (!head)
                return false;
            MdlPut(&geoHeads, head, 16);
            const uint16_t t = MdlRead<uint16_t>(head + 16), r = MdlRead<uint16_t>(head + 18),
                           s = MdlRead<uint16_t>(head + 20);
            // The three key counts stay in front of the keys, not in the 16-byte head, so the body
            // can be walked on its own.
            MdlPut(&geoBodies, head + 16, 6);
            // Key times are stored packed and grow to 4 bytes each, so the cursor advances by an
            // amount known only after expansion. Each part must therefore be expanded in turn, and
            // none can be skipped by size.
            if (!ExpandUnsignedDeltaDeltaVLEToDword(&geoBodies, &cursor, t) ||
                !MdlCopy(&cursor, &geoBodies, size_t(t) * 12) ||
                !MdlDecodeRotationKeys(&geoBodies, &cursor, r) ||
                !ExpandUnsignedDeltaDeltaVLEToDword(&geoBodies, &cursor, s) ||
                !MdlCopy(&cursor, &geoBodies, size_t(s) * 12))
                return false;
        }
        MdlSet(out, 44, geoAnimCount);
        MdlSet(out, 48, lastPop);
    }
    MdlBuf times;
    uint32_t timeCount = 0;
    if (flags & 0x100) {
        // The runtime header holds this count in 16 bits, hence the limit.
        if (!cursor.Read(&timeCount) || timeCount > 0xFFFF ||
            !MdlCopy(&cursor, &times, size_t(timeCount) * 5))
            return false;
    }
    const uint32_t seqCount = MdlRead<uint32_t>(header + 24);
    std::vector<MdlSeq> seqs;
    for (uint32_t i = 0; i < seqCount; ++i) {
        // The stored record is 22 bytes, one less than the runtime one: it has no source byte, and
        // its float comes before the last integer.
        const uint8_t* p = cursor.Take(22);
        if (!p)
            return false;
        MdlSeq s;
        s.m_source = 0;
        s.m_id = MdlRead<uint32_t>(p);
        s.m_start = MdlRead<int32_t>(p + 4);
        s.m_end = MdlRead<int32_t>(p + 8);
        s.m_first = p[12];
        s.m_last = p[13];
        s.m_a = MdlRead<float>(p + 14);
        s.m_b = MdlRead<int32_t>(p + 18);
        // The last index is exclusive, so it may equal timeCount: with 4 times, 0..4 is valid and
        // covers all of them, while 0..5 is refused.
        if (!s.m_id || s.m_first > s.m_last || s.m_last > timeCount) {
            LogMsg(2, "Model sequence %u has id %#x or times %u..%u of %u", i, s.m_id,
                   unsigned(s.m_first), unsigned(s.m_last), timeCount);
            return false;
        }
        seqs.push_back(s);
    }
    MdlBuf deformers;
    uint32_t deformerCount = 0;
    if (flags & 0x4000) {
        if (!cursor.Read(&deformerCount) || deformerCount > 0xFFFF)
            return false;
        for (uint32_t i = 0; i < deformerCount; ++i) {
            uint32_t head[4];
            if (!cursor.Read(&head))
                return false;
            MdlAppend(&deformers, head, 16);
            if (!MdlCopy(&cursor, &deformers, size_t(head[3]) * 4))
                return false;
        }
    }
    std::vector<MdlSoundEvent> events;
    MdlBuf soundKeys;
    uint32_t soundKeyCount = 0;
    if (flags & 0x200) {
        uint32_t word;
        if (!cursor.Read(&word) || !cursor.Read(&soundKeyCount))
            return false;
        // The low 16 bits are the event count and bit 0x10000 selects the wide record with a
        // 16-bit variant. Example: 0x10003 means 3 events of 21 bytes, 0x3 means 3 of 20.
        const unsigned count = word & 0xFFFF;
        const bool wide = (word & 0x10000) != 0;
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t* p = cursor.Take(wide ? 21 : 20);
            if (!p)
                return false;
            MdlSoundEvent e;
            e.m_time = MdlRead<int32_t>(p);
            e.m_seqId = MdlRead<uint32_t>(p + 4);
            unsigned at = 8;
            if (wide) {
                e.m_variant = MdlRead<uint16_t>(p + 8);
                at = 10;
            } else {
                e.m_variant = p[8];
                at = 9;
            }
            e.m_path = p[at];
            e.m_value = MdlRead<float>(p + at + 1);
            std::memcpy(e.m_pos, p + at + 5, 6);
            events.push_back(e);
        }
        if (!MdlCopy(&cursor, &soundKeys, size_t(soundKeyCount) * 12))
            return false;
    }
    // These sections can't go straight to the output because the stored order differs from the
    // runtime order: the cloud scale tracks come last here but are written second among the track
    // lists.
    MdlBuf colour, texHeads, texBodies, floats, bytesTracks, vectors, eventKeys, visTracks,
        cloudScale;
    uint32_t colourCount = 0, texCount = 0, texSecond = 0, floatCount = 0, byteCount = 0,
             vectorCount = 0, eventKeyCount = 0, visCount = 0, cloudScaleCount = 0;
    // The colour count has a 16-bit field in the runtime header, while the other four track lists
    // have one byte each, hence their limit of 255.
    if ((flags & 0x40) &&
        (!MdlCopyTracks(&cursor, &colour, 8, &colourCount) || colourCount > 0xFFFF))
        return false;
    if (flags & 0x20) {
        if (!cursor.Read(&texCount) || !cursor.Read(&texSecond))
            return false;
        TArray<uint8_t> body;
        for (uint32_t i = 0; i < texCount; ++i) {
            const uint8_t* head = cursor.Take(24);
            if (!head)
                return false;
            MdlAppend(&texHeads, head, 20);
            const uint16_t f = MdlRead<uint16_t>(head + 20), g = MdlRead<uint16_t>(head + 22);
            // The two key counts lead the body, as with the geo-anims, and the 20-byte heads are
            // collected separately.
            MdlPut(&body, head + 20, 4);
            if (!ExpandUnsignedDeltaDeltaVLEToDword(&body, &cursor, f) ||
                !MdlCopy(&cursor, &body, size_t(f) * 12) ||
                !ExpandUnsignedDeltaDeltaVLEToDword(&body, &cursor, g) ||
                !MdlCopy(&cursor, &body, size_t(g) * 12))
                return false;
        }
        if (body.Count())
            MdlAppend(&texBodies, body.Ptr(), body.Count());
    }
    if ((flags & 0x800) && (!MdlCopyTracks(&cursor, &floats, 8, &floatCount) || floatCount > 255))
        return false;
    if ((flags & 0x2000) &&
        (!MdlCopyTracks(&cursor, &bytesTracks, 5, &byteCount) || byteCount > 255))
        return false;
    if ((flags & 0x1000) &&
        (!MdlCopyTracks(&cursor, &vectors, 20, &vectorCount) || vectorCount > 255))
        return false;
    if (flags & 0x8000) {
        if (!cursor.Read(&eventKeyCount) || eventKeyCount > 0xFFFF)
            return false;
        // Stored as three parallel arrays, 6 bytes per key. The runtime form has the times first
        // and then a {kind, name} pair of 32-bit words for each key, 12 bytes in all.
        const uint8_t* keyTimes = cursor.Take(size_t(eventKeyCount) * 4);
        const uint8_t* kinds = cursor.Take(eventKeyCount);
        const uint8_t* names = cursor.Take(eventKeyCount);
        if (eventKeyCount && (!keyTimes || !kinds || !names))
            return false;
        if (eventKeyCount)
            MdlAppend(&eventKeys, keyTimes, size_t(eventKeyCount) * 4);
        for (uint32_t i = 0; i < eventKeyCount; ++i) {
            MdlAppendValue(&eventKeys, uint32_t(kinds[i]));
            MdlAppendValue(&eventKeys, uint32_t(names[i]));
        }
    }
    if (flags & 0x80) {
        if (!cursor.Read(&visCount))
            return false;
        for (uint32_t i = 0; i < visCount; ++i) {
            uint32_t head[3];
            // The same limit that MdlCheckAnimationSkeleton enforces, so a skeleton written here
            // can be read back as an animation source.
            if (!cursor.Read(&head) || head[1] > 65535)
                return false;
            MdlAppend(&visTracks, head, 12);
            if (!MdlCopy(&cursor, &visTracks, size_t(head[1]) * 4))
                return false;
        }
    }
    if ((flags & 0x400) &&
        (!MdlCopyTracks(&cursor, &cloudScale, 8, &cloudScaleCount) || cloudScaleCount > 255))
        return false;
    if (cursor.Left())
        return false;

    // Animation sources: the model first, then the files it lists.
    std::vector<MdlAnimSource> sources(1);
    sources[0].m_name = modelName;
    sources[0].m_timeCount = timeCount;
    // The pointer is used during the merge, so the times buffer must not change from here on.
    sources[0].m_times = times.data();
    sources[0].m_seqs = seqs;
    MdlMergeCtx ctx{modelName,
                    MdlRead<uint32_t>(header + 12),
                    MdlRead<uint32_t>(header + 16),
                    geoAnimCount,
                    &sources,
                    {},
                    false};
    if (stored)
        MdlCombineAnimationFiles(modelName, stored, &ctx, 0);
    // A fault in the lists fails the skeleton. Files that were merely skipped don't, and the merge
    // goes on with the sources that were accepted.
    if (ctx.m_failed)
        return false;

    std::vector<MdlSeq> finalSeqs = seqs;
    // A copy, because the merge clears and refills this table while source 0 still reads from the
    // first one.
    MdlBuf finalTimes = times;
    uint32_t finalTimeCount = timeCount;
    // Without an accepted file the model's sequences keep their stored order and time ranges.
    if (sources.size() > 1) {
        struct CPick
        {
            MdlSeq m_seq;
            unsigned m_source;
        };
        std::vector<CPick> picks;
        // Takes only sequences that a file owns itself. Records with another source number were
        // merged into it from further files, whose numbers mean nothing in this model's list.
        for (const MdlAnimSource& s : sources)
            for (const MdlSeq& q : s.m_seqs)
                if (q.m_source == 0) {
                    if (!q.m_id || q.m_first > q.m_last || q.m_last > s.m_timeCount) {
                        LogMsgW(2, u"MdlBloat: bad sequence in %s", s.m_name.c_str());
                        return false;
                    }
                    picks.push_back({q, s.m_index});
                }
        if (picks.empty()) {
            LogMsgW(2, u"Model '%s': no sequences to merge", modelName);
            return false;
        }
        // Sorted by id, then by source, with the model lowest. The stable sort keeps the variants
        // of one id in their order within a source, on which sound events rely.
        std::stable_sort(picks.begin(), picks.end(), [](const CPick& a, const CPick& b) {
            return a.m_seq.m_id != b.m_seq.m_id ? a.m_seq.m_id < b.m_seq.m_id
                                                : a.m_source < b.m_source;
        });
        std::vector<CPick> kept;
        // For each id the lowest source that has it wins and contributes all its variants.
        // Example: the model has 5, 5 and file 1 has 5, 7; kept are the model's two 5s and the 7
        // of file 1.
        for (const CPick& p : picks)
            if (kept.empty() || kept.back().m_seq.m_id != p.m_seq.m_id ||
                kept.back().m_source == p.m_source)
                kept.push_back(p);
        if (kept.size() > 65535) {
            LogMsg(2, "skeleton exceeds maximum sequences after combination");
            kept.resize(65535);
        }
        finalSeqs.clear();
        finalTimes.clear();
        std::vector<uint8_t> values;
        uint32_t first = 0;
        for (const CPick& p : kept) {
            const MdlAnimSource& s = sources[p.m_source];
            MdlSeq q = p.m_seq;
            q.m_source = uint8_t(p.m_source);
            const uint32_t n = uint32_t(q.m_last - q.m_first);
            // The indices are bytes. With first = 250, 5 more times end at 255 and fit; 6 would
            // not, and the merge fails instead of wrapping.
            if (first + n > 255) {
                LogMsg(2, "Model merged sequence times exceed their byte index");
                return false;
            }
            // Each sequence gets its own copy of its times, even where two shared a range before,
            // so the new table can be longer than its sources. The byte of time t follows all
            // 4-byte times: with 10 times, t = 3 is read at offset 43.
            for (uint32_t t = q.m_first; t < q.m_last; ++t) {
                MdlAppend(&finalTimes, s.m_times + 4 * size_t(t), 4);
                values.push_back(s.m_times[4 * size_t(s.m_timeCount) + t]);
            }
            q.m_first = uint8_t(first);
            q.m_last = uint8_t(first + n);
            first += n;
            finalSeqs.push_back(q);
        }
        finalTimeCount = first;
        ASSERT_MSG(values.size() == finalTimeCount, "count == newTimes.Count()");
        // Added only after all times are in, to restore the layout of 4-byte times first and bytes
        // behind them.
        finalTimes.insert(finalTimes.end(), values.begin(), values.end());
        // Replaces the stored sequence count, which was copied with the header and covers only the
        // model's own.
        MdlSet(out, 24, uint32_t(finalSeqs.size()));
        // Every accepted file is named, even one that gave no sequence, because the source numbers
        // in the sequence records count through this list.
        for (size_t i = 1; i < sources.size(); ++i)
            animNames->push_back(ctx.m_names[i - 1]);
    }
    MdlSet(out, 60, uint16_t(finalTimeCount));

    // Runtime order.
    if (geoHeads.Count())
        MdlPut(out, geoHeads.Ptr(), geoHeads.Count());
    if (geoBodies.Count())
        MdlPut(out, geoBodies.Ptr(), geoBodies.Count());
    if (!visTracks.empty())
        MdlPut(out, visTracks.data(), visTracks.size());
    MdlSet(out, 56, visCount);
    if (!finalTimes.empty())
        MdlPut(out, finalTimes.data(), finalTimes.size());
    MdlBuf seqBytes;
    for (const MdlSeq& q : finalSeqs)
        MdlSeqWrite(&seqBytes, q);
    if (!seqBytes.empty())
        MdlPut(out, seqBytes.data(), seqBytes.size());
    if (!deformers.empty())
        MdlPut(out, deformers.data(), deformers.size());
    MdlSet(out, 82, uint16_t(deformerCount));
    // Must come after the deformers in the output, and needs the merged list so that the indices
    // it writes match the sequence records.
    MdlResolveSoundEvents(modelName, finalSeqs, events, soundKeys, soundKeyCount, out, 0);
    if (!texHeads.empty())
        MdlPut(out, texHeads.data(), texHeads.size());
    if (!texBodies.empty())
        MdlPut(out, texBodies.data(), texBodies.size());
    MdlSet(out, 72, texCount);
    MdlSet(out, 76, texSecond);
    // This order is part of the runtime form and must stay in step with MdlCheckAnimationSkeleton.
    for (const MdlBuf* b : {&colour, &cloudScale, &floats, &bytesTracks, &vectors, &eventKeys})
        if (!b->empty())
            MdlPut(out, b->data(), b->size());
    MdlSet(out, 80, uint16_t(colourCount));
    MdlSet(out, 84, uint8_t(cloudScaleCount));
    MdlSet(out, 85, uint8_t(floatCount));
    MdlSet(out, 86, uint8_t(byteCount));
    MdlSet(out, 87, uint8_t(vectorCount));
    MdlSet(out, 62, uint16_t(eventKeyCount));
    return true;
}

// ---- chunk conversions -----------------------------------------------------

struct MdlChunk
{
    HRiff m_riff;
    uint32_t m_id;
    const uint8_t* m_data;
    unsigned m_bytes;

    // Locks the chunk for the life of the object; m_data is null if the riff doesn't have it. The
    // object must not be copied, as each copy would unlock the chunk, and it must go before the
    // riff is closed.
    MdlChunk(HRiff riff, uint32_t id) : m_riff(riff), m_id(id), m_bytes(0)
    {
        m_data = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &m_bytes));
    }
    ~MdlChunk()
    {
        if (m_data)
            RiffChunkUnlock(m_riff, m_id);
    }
    // The cursor points into the locked chunk, so it may not be used after this object is gone.
    MdlCursor Cursor() const { return {m_data, m_data + m_bytes}; }
};

} // namespace

// Converts each known chunk in turn and returns false if any failed, after trying them all. For
// most chunks a missing stored one still yields an empty output chunk; the lineage and cylinder
// chunks are written only when they have content.
bool MdlBloatChunks(const char16_t* modelName, HRiff stored, HRiff runtime, HRiff collision)
{
    bool ok = true;
    auto fail = [&](const MdlChunk& chunk, TArray<uint8_t>* out, uint32_t flags) {
        MdlDecompLogFailure(modelName, chunk.m_id, out, chunk.m_bytes, chunk.m_data, flags);
        ok = false;
    };

    // Stay 0 when the stored chunk is absent or too short. They are set early in the expansion, so
    // a later failure still leaves the value read.
    uint32_t geometryClass = 0, skeletonClass = 0;
    {
        MdlChunk chunk(stored, MDL_CHUNK_GEOMETRY_STORED);
        TArray<uint8_t>* out = RiffChunkBeginWrite(runtime, MDL_CHUNK_GEOMETRY);
        if (chunk.m_data && !MdlExpandGeometry(chunk.Cursor(), out, &geometryClass))
            fail(chunk, out, geometryClass);
        RiffChunkEndWrite(runtime, MDL_CHUNK_GEOMETRY);
    }
    static const uint32_t s_lists[4][2] = {{MDL_CHUNK_TEXTURES_STORED, MDL_CHUNK_TEXTURES},
                                           {MDL_CHUNK_SOUNDS_STORED, MDL_CHUNK_SOUNDS},
                                           {MDL_CHUNK_MATERIALS_STORED, MDL_CHUNK_MATERIALS},
                                           {MDL_CHUNK_EVENT_MODELS_STORED, MDL_CHUNK_EVENT_MODELS}};
    for (const auto& pair : s_lists) {
        MdlChunk chunk(stored, pair[0]);
        TArray<uint8_t>* out = RiffChunkBeginWrite(runtime, pair[1]);
        if (chunk.m_data) {
            // These lists lose their version word in the runtime form; any version but 1 is a
            // failure.
            if (chunk.m_bytes >= 4 && MdlRead<uint32_t>(chunk.m_data) == 1)
                MdlPut(out, chunk.m_data + 4, chunk.m_bytes - 4);
            else
                fail(chunk, out, 0);
        }
        RiffChunkEndWrite(runtime, pair[1]);
    }
    {
        MdlChunk chunk(stored, MDL_CHUNK_EXTRA_STORED);
        TArray<uint8_t>* out = RiffChunkBeginWrite(runtime, MDL_CHUNK_EXTRA);
        if (chunk.m_data) {
            // Unlike the lists above, this chunk keeps its version word.
            if (chunk.m_bytes >= 4 && MdlRead<uint32_t>(chunk.m_data) == 1)
                MdlPut(out, chunk.m_data, chunk.m_bytes);
            else
                fail(chunk, out, 0);
        }
        RiffChunkEndWrite(runtime, MDL_CHUNK_EXTRA);
    }
    MdlBuf cylinders;
    uint32_t cylinderCount = 0;
    std::vector<std::u16string> animNames;
    {
        MdlChunk chunk(stored, MDL_CHUNK_SKELETON_STORED);
        TArray<uint8_t>* out = RiffChunkBeginWrite(runtime, MDL_CHUNK_SKELETON);
        if (chunk.m_data &&
            !MdlExpandSkeleton(modelName, stored, chunk.Cursor(), out, &skeletonClass, &cylinders,
                               &cylinderCount, &animNames)) {
            fail(chunk, out, skeletonClass);
            // A failed skeleton must not leave its cylinders in the collision riff or its file
            // names in the lineage chunk.
            cylinders.clear();
            cylinderCount = 0;
            animNames.clear();
        }
        RiffChunkEndWrite(runtime, MDL_CHUNK_SKELETON);
    }
    if (!animNames.empty()) {
        TArray<uint8_t>* out = RiffChunkBeginWrite(runtime, MDL_CHUNK_LINEAGE);
        MdlPutValue(out, uint32_t(animNames.size()));
        // The extra character is the terminator, and each UTF-16 unit takes 2 bytes: a name of 5
        // characters is written as 12 bytes.
        for (const std::u16string& name : animNames)
            MdlPut(out, name.c_str(), (name.size() + 1) * 2);
        RiffChunkEndWrite(runtime, MDL_CHUNK_LINEAGE);
    }
    {
        TArray<uint8_t>* out = RiffChunkBeginWrite(collision, MDL_CHUNK_CLASS_FLAGS);
        MdlPutValue(out, uint32_t(1));
        MdlPutValue(out, geometryClass);
        MdlPutValue(out, skeletonClass);
        RiffChunkEndWrite(collision, MDL_CHUNK_CLASS_FLAGS);
    }
    {
        MdlChunk chunk(stored, MDL_CHUNK_COLLISION_STORED);
        TArray<uint8_t>* out = RiffChunkBeginWrite(collision, MDL_CHUNK_COLLISION);
        // The size test covers both reads below. A shorter chunk counts as empty and isn't a
        // failure.
        if (chunk.m_data && chunk.m_bytes >= 8) {
            MdlCursor c = chunk.Cursor();
            uint32_t version, count;
            c.Read(&version);
            c.Read(&count);
            // The product is formed in 64 bits so that a huge count can't wrap and pass. Bytes
            // beyond the counted records are tolerated but not copied.
            if (version == 2 && c.Left() >= uint64_t(count) * 16) {
                MdlPutValue(out, version);
                MdlPutValue(out, count);
                MdlPut(out, c.m_pos, size_t(count) * 16);
            } else {
                fail(chunk, out, 0);
            }
        }
        RiffChunkEndWrite(collision, MDL_CHUNK_COLLISION);
    }
    if (cylinderCount) {
        TArray<uint8_t>* out = RiffChunkBeginWrite(collision, MDL_CHUNK_CYLINDERS);
        MdlPutValue(out, uint32_t(1));
        MdlPutValue(out, cylinderCount);
        MdlPut(out, cylinders.data(), cylinders.size());
        RiffChunkEndWrite(collision, MDL_CHUNK_CYLINDERS);
    }
    {
        MdlChunk chunk(stored, MDL_CHUNK_PLANES_STORED);
        TArray<uint8_t>* out = RiffChunkBeginWrite(collision, MDL_CHUNK_PLANES);
        if (chunk.m_data && chunk.m_bytes >= 5) {
            MdlCursor c = chunk.Cursor();
            uint32_t version = 0, count = 0;
            // Once the chunk has 5 bytes or more it must be of version 1 and hold at least one
            // record; a count of 0 is a failure.
            bool good = c.Read(&version) && version == 1 && c.Read(&count) && count;
            for (uint32_t i = 0; good && i < count; ++i) {
                uint32_t head[2];
                // A dry run over the records: a first word of at most 4, then 16 bytes for each
                // item counted by the second. Only if the walk ends exactly at the end is the
                // chunk copied whole.
                good = c.Read(&head) && head[0] <= 4 && c.Take(size_t(head[1]) * 16);
            }
            if (good && !c.Left())
                MdlPut(out, chunk.m_data, chunk.m_bytes);
            else
                fail(chunk, out, 0);
        }
        RiffChunkEndWrite(collision, MDL_CHUNK_PLANES);
    }
    return ok;
}

// Copies up to two UI image chunks to their own streams. The result tells only whether the first
// image was handled; the second has no influence on it.
bool MdlCopyUiImages(uint32_t fileId, HRiff stored)
{
    bool result = false;
    static const uint32_t s_copies[2][2] = {{MDL_CHUNK_UI_IMAGE, MDL_STREAM_UI_IMAGE},
                                            {MDL_CHUNK_UI_IMAGE2, MDL_STREAM_UI_IMAGE2}};
    for (const auto& copy : s_copies) {
        MdlChunk chunk(stored, copy[0]);
        if (!chunk.m_data)
            continue;
        unsigned error = 0;
        HFile file = FileHasDefaultArchive()
                         ? FileOpenStream(nullptr, fileId, copy[1], FILE_OPEN_WRITE, &error)
                         : nullptr;
        if (!file) {
            LogMsg(2, "Model %#x: stream %u could not be opened for writing", fileId, copy[1]);
            continue;
        }
        FileWrite(file, chunk.m_data, chunk.m_bytes);
        HandleClose(file);
        if (copy[0] == MDL_CHUNK_UI_IMAGE)
            result = true;
    }
    return result;
}

// Does the UI image step alone, from the stored stream of the model, without rebuilding any other
// chunk. False also covers a model whose stream can't be read or has no first image.
bool IMdlDecompUnpackUiImpostor(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    MdlBuf data;
    bool found = false;
    if (!MdlReadAll(name, MDL_STREAM_STORED, &data, &found))
        return false;
    HRiff riff = RiffOpen(0, unsigned(data.size()), data.data());
    if (!riff)
        return false;
    const bool result = MdlCopyUiImages(fileId, riff);
    HandleClose(riff);
    return result;
}

// Everything that has to survive between the two calls of MdlBloatFile. MdlBloatCleanup closes the
// handles and frees it.
struct MdlBloatState
{
    unsigned m_type = 0;
    HRiff m_stored = nullptr;
    HRiff m_runtime = nullptr;
    HRiff m_collision = nullptr;
    HFile m_runtimeFile = nullptr;
    HFile m_collisionFile = nullptr;
    char16_t m_name[FILE_ID_NAME_CHARS] = {};
    // Set once both streams have been written, so that the second call goes straight to the UI
    // images.
    bool m_written = false;
    bool m_failed = false;
    MdlBuf m_data; // the stored bytes, kept for the second call
};

namespace {

void MdlBloatCleanup(MdlBloatState* state)
{
    // All handles are closed before the delete: the stored riff was opened without a copy and
    // reads from m_data, which is freed with the state.
    if (state->m_stored)
        HandleClose(state->m_stored);
    if (state->m_runtime)
        HandleClose(state->m_runtime);
    if (state->m_collision)
        HandleClose(state->m_collision);
    if (state->m_runtimeFile)
        HandleClose(state->m_runtimeFile);
    if (state->m_collisionFile)
        HandleClose(state->m_collisionFile);
    delete state;
}

} // namespace

// For type 5 with a statePtr the work takes two calls: the first rebuilds the streams and leaves
// the state in *statePtr, the second copies the UI images and frees it. Type 2, or a null
// statePtr, does it all in one call. The pointer behind statePtr must be null before the first
// call.
bool MdlBloatFile(uint32_t fileId, uint32_t bytes, const void* data, void** statePtr)
{
    MdlBloatState* state = statePtr ? static_cast<MdlBloatState*>(*statePtr) : nullptr;
    if (!state) {
        state = new MdlBloatState;
        if (statePtr)
            *statePtr = state;
    }
    // Ends the job on every path but the pause between the two calls, and clears the caller's
    // pointer so that a freed state isn't used again.
    auto finish = [&](bool result) {
        MdlBloatCleanup(state);
        if (statePtr)
            *statePtr = nullptr;
        return result;
    };
    // No runtime file yet means this is the first call; the second one skips the setup and doesn't
    // read the data passed in.
    if (!state->m_runtimeFile) {
        // Data of any other type is left alone, which counts as success.
        const unsigned type = RiffGetType(bytes, data);
        if (type != 2 && type != 5)
            return finish(true);
        state->m_type = type;
        // Without an archive there is nowhere to write the rebuilt streams.
        if (!FileHasDefaultArchive()) {
            LogMsg(2, "Model %#x: no archive to rebuild into", fileId);
            return finish(true);
        }
        unsigned error = 0;
        state->m_runtimeFile =
            FileOpenStream(nullptr, fileId, MDL_STREAM_RUNTIME, FILE_OPEN_WRITE, &error);
        FileIdToName(fileId, state->m_name);
        // The caller's bytes need not outlive the first call, and the riff opened below uses this
        // copy in place.
        state->m_data.assign(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + bytes);
        // Each step runs only if the one before it succeeded, so a null collision file at the end
        // stands for a failure anywhere in the chain.
        state->m_stored =
            state->m_runtimeFile
                ? RiffOpen(RIFF_OPEN_NO_COPY, unsigned(state->m_data.size()), state->m_data.data())
                : nullptr;
        state->m_runtime = state->m_stored ? RiffCreate(type) : nullptr;
        state->m_collisionFile =
            state->m_runtime
                ? FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, &error)
                : nullptr;
        if (!state->m_collisionFile) {
            LogMsg(2, "Model %#x could not be opened for rebuilding", fileId);
            return finish(true);
        }
        state->m_collision = RiffCreate(2);
    }
    if (!state->m_written) {
        state->m_failed =
            !MdlBloatChunks(state->m_name, state->m_stored, state->m_runtime, state->m_collision);
        TArray<uint8_t> out;
        // Both streams are written even when a chunk failed to convert; the failure shows only in
        // the return value.
        RiffSerialize(state->m_runtime, &out);
        FileWrite(state->m_runtimeFile, out.Ptr(), out.Count());
        out.Clear();
        RiffSerialize(state->m_collision, &out);
        FileWrite(state->m_collisionFile, out.Ptr(), out.Count());
        state->m_written = true;
        // Returns without cleanup, whether or not the conversion failed, so the caller has to call
        // again to get the state freed.
        if (statePtr && state->m_type == 5)
            return !state->m_failed;
    }
    if (state->m_type == 5)
        MdlCopyUiImages(fileId, state->m_stored);
    return finish(!state->m_failed);
}
