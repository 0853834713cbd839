// Model loading: the table that makes every model file loaded once, the
// opening of a model's runtime stream (rebuilt from the stored form when it
// is missing or unreadable), and the parse of the runtime skeleton and
// geometry chunks into the shared file objects.
#include "engine/model/mdlint.h"

#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlfvf.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"

#include "base/rtl/riff.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <algorithm>
#include <cstring>

namespace {

// Every live file object, by (type, name).
std::vector<CModelFile*> s_files;

// The runtime model file must be a chunk file of these types.
bool MdlIsModelType(unsigned type)
{
    return type == 2 || type == 5;
}

// Reads the whole runtime stream; empty when it cannot be read.
bool MdlReadStream(HFile file, std::vector<uint8_t>* out)
{
    out->clear();
    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
    // The bytes are copied so that the buffer from FileReadAll can be given back at once. A failed
    // read leaves the vector empty, even when the caller passes one that still holds an earlier
    // stream.
    if (data && bytes)
        out->assign(data, data + bytes);
    FileRelease(file, data);
    return !out->empty();
}

// Rebuilds the runtime streams of a file id from its stored form.
bool MdlRebuild(uint32_t fileId)
{
    // True means only that the stored form was read and handed to MdlBloatFile. Whether a runtime
    // stream came of it shows when the caller opens that stream again.
    unsigned error = 0;
    HFile stored = FileOpenStream(nullptr, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, &error);
    if (!stored)
        return false;
    std::vector<uint8_t> data;
    const bool read = MdlReadStream(stored, &data);
    HandleClose(stored);
    if (!read)
        return false;
    MdlBloatFile(fileId, uint32_t(data.size()), data.data(), nullptr);
    return true;
}

// A cursor over a runtime chunk with a load code for running short.
struct MdlSection
{
    MdlCursor m_cursor;
    // Gives the start of count records and moves past them, or null when they do not fit. The
    // section holds no load code itself: each caller turns a null into the code of the section it
    // was reading.
    const uint8_t* Take(size_t count, size_t size)
    {
        // Without this check the product could wrap where size_t has 32 bits: 0x10000000 records
        // of 16 bytes would come to 0 and seem to fit.
        if (size && count > size_t(-1) / size)
            return nullptr;
        return m_cursor.Take(count * size);
    }
};

} // namespace

// Searches the table from front to back and returns null when nothing matches. No reference is
// added, so a caller that keeps the object must take its own.
CModelFile* MdlFindFile(uint32_t type, const char16_t* name)
{
    const uint32_t hash = StrHashI(name);
    for (CModelFile* file : s_files) {
        // The hash and type are compared first because they are cheap. The names still have to be
        // compared, ignoring case, since two different names can share a hash.
        if (file->m_nameHash == hash && file->m_type == type &&
            !StrCmpI(file->m_name.c_str(), name))
            return file;
    }
    return nullptr;
}

// Looks for a geometry object only, so a model known just by its skeleton counts as not loaded.
// MdlLoadFile enters objects before it reads them, so true does not mean that the parse succeeded.
bool MdlIsFileLoaded(const char16_t* name)
{
    return MdlFindFile(MODEL_FILE_GEOMETRY, name) != nullptr;
}

// Takes the object out of the table without deleting it. The last entry fills the gap, so the
// order of the table is not kept, and an object that is not in the table is ignored.
void MdlForgetFile(CModelFile* object)
{
    auto it = std::find(s_files.begin(), s_files.end(), object);
    if (it != s_files.end()) {
        *it = s_files.back();
        s_files.pop_back();
    }
}

void MdlLogLoadFailure(const char16_t* name, unsigned code)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    LogMsgW(2, u"Model: load failed on '%s' (%u)", FileGetDisplayName(name, display), code);
}

// A name that yields no file id is opened as a plain path and has no rebuild. A file id is looked
// up in the default archive, and a missing runtime stream is rebuilt once unless the flags forbid
// it.
HFile MdlOpenRuntimeStream(const char16_t* name, unsigned openFlags)
{
    unsigned error = 0;
    const uint32_t fileId = FileIdFromName(name);
    if (!fileId)
        return FileOpen(name, FILE_OPEN_READ, &error);
    if (!FileHasDefaultArchive())
        return nullptr;
    HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_RUNTIME, FILE_OPEN_READ, &error);
    if (file || (openFlags & MDL_OPEN_NO_REBUILD))
        return file;
    if (!MdlRebuild(fileId))
        return nullptr;
    // The second open is the real test of the rebuild: it gives null if there is still no runtime
    // stream.
    return FileOpenStream(nullptr, fileId, MDL_STREAM_RUNTIME, FILE_OPEN_READ, &error);
}

// The chunk holds a 32-bit count and then that many zero-terminated UTF-16 strings. The list is
// all or nothing: with a count of 2 and only one complete string it ends up empty. A missing chunk
// also gives an empty list.
void MdlReadStringList(HRiff riff, uint32_t chunkId, MdlStringList* list)
{
    list->m_strings.clear();
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(riff, chunkId, &bytes));
    if (!data)
        return;
    MdlCursor cursor{data, data + bytes};
    uint32_t count = 0;
    bool ok = cursor.Read(&count);
    std::vector<std::u16string> strings;
    // The count comes from the file, so no memory is reserved for it. Too large a count simply
    // stops at the first read past the end.
    for (uint32_t i = 0; ok && i < count; ++i) {
        std::u16string text;
        for (;;) {
            uint16_t ch = 0;
            if (!cursor.Read(&ch)) {
                ok = false;
                break;
            }
            if (!ch)
                break;
            text.push_back(char16_t(ch));
        }
        if (ok)
            strings.push_back(std::move(text));
    }
    RiffChunkUnlock(riff, chunkId);
    if (ok)
        list->m_strings = std::move(strings);
}

// The sections follow each other without stored offsets, so each must be taken in this order, even
// when its bytes are not kept, or the next one starts in the wrong place. The lineage names must
// already be read, because the sequences are checked against them. Fields are filled along the
// way, so after an error the caller has to free the contents.
unsigned MdlParseSkeleton(CModelSkel* skel, const uint8_t* data, unsigned bytes)
{
    if (!bytes)
        return MDL_LOAD_OK;
    if (bytes < 88)
        return MDL_LOAD_HEADER;
    const uint8_t* h = data;
    MdlSection s{MdlCursor{data + 88, data + bytes}};

    // Bounding cylinders: a slot takes the next record made for it, else the
    // first record.
    const uint32_t cylinderCount = MdlRead<uint32_t>(h + 20);
    const uint8_t* cylinders = s.Take(cylinderCount, 16);
    if (!cylinders)
        return MDL_LOAD_CYLINDERS;
    unsigned next = 0;
    // Records are matched in rising slot order. With records for slots 0 and 2, slot 0 takes
    // record 0, slot 1 finds a record made for 2 and falls back to record 0, and slot 2 takes
    // record 1. The index moves on only after a match.
    for (unsigned slot = 0; slot < 3; ++slot) {
        // With no records there is no first one to fall back on, so every slot gets the same
        // default that MdlLoadSkeleton sets after a failed parse.
        if (!cylinderCount) {
            skel->m_cylinders[slot] = {36.0f, 72.0f, 0.0f};
            continue;
        }
        const uint8_t* record = cylinders;
        if (next < cylinderCount && MdlRead<uint32_t>(cylinders + next * 16) == slot)
            record = cylinders + (next++) * 16;
        skel->m_cylinders[slot] = {MdlRead<float>(record + 4), MdlRead<float>(record + 8),
                                   MdlRead<float>(record + 12)};
    }

    const uint32_t actionCount = MdlRead<uint32_t>(h + 52);
    const uint8_t* actions = s.Take(actionCount, 24);
    if (!actions)
        return MDL_LOAD_ACTION_POINTS;
    skel->m_actionPoints.resize(actionCount);
    // The 24 bytes are copied as they stand, so the element type must keep the size and field
    // order of the file record.
    for (uint32_t i = 0; i < actionCount; ++i)
        std::memcpy(&skel->m_actionPoints[i], actions + i * 24, 24);
    skel->m_skeletonValue = MdlRead<uint32_t>(h + 36);
    skel->m_skeletonFactor = MdlRead<float>(h + 40);

    const uint32_t geoAnimCount = MdlRead<uint32_t>(h + 44);
    // At least one record is required. The 16-byte records come first, then the keys of each one.
    if (!geoAnimCount || !s.Take(geoAnimCount, 16))
        return MDL_LOAD_GEO_ANIMS;
    bool keyless = true;
    for (uint32_t i = 0; i < geoAnimCount; ++i) {
        uint16_t counts[3];
        // Each record has three 16-bit counts followed by its keys: counts 0 and 2 are of 16-byte
        // keys, count 1 of 20-byte keys. Counts of 2, 1 and 3 take 6 + 5 * 16 + 20 = 106 bytes.
        if (!s.m_cursor.Read(&counts) || !s.Take(size_t(counts[0]) + counts[2], 16) ||
            !s.Take(counts[1], 20))
            return MDL_LOAD_GEO_ANIMS;
        keyless = keyless && !counts[0] && !counts[1] && !counts[2];
    }
    skel->m_geoAnimCount = geoAnimCount;

    const uint32_t visCount = MdlRead<uint32_t>(h + 56);
    // Each track is a 12-byte head with its entry count at offset 4, then 4 bytes for each entry.
    for (uint32_t i = 0; i < visCount; ++i) {
        const uint8_t* head = s.Take(1, 12);
        if (!head || !s.Take(MdlRead<uint32_t>(head + 4), 4))
            return MDL_LOAD_VIS_TRACKS;
    }
    skel->m_visTrackCount = visCount;

    const uint16_t timeCount = MdlRead<uint16_t>(h + 60);
    const uint8_t* times = s.Take(timeCount, 4);
    const uint8_t* timeValues = times ? s.Take(timeCount, 1) : nullptr;
    // A null pointer is an error only when there should be times; a file without any is accepted.
    if (!timeValues && timeCount)
        return MDL_LOAD_SEQUENCE_TIMES;
    // This vector must have its final size before the sequences are read, because they keep
    // pointers into it. Resizing it later could leave those pointers dangling.
    skel->m_seqTimes.resize(timeCount);
    // Times are stored as integers in steps of 0.00001, so 250000 becomes 2.5. The byte that goes
    // with each time comes from the second array.
    for (unsigned i = 0; i < timeCount; ++i)
        skel->m_seqTimes[i] = {timeValues[i], float(MdlRead<int32_t>(times + i * 4)) * 0.00001f};

    const uint32_t seqCount = MdlRead<uint32_t>(h + 24);
    const uint8_t* seqs = s.Take(seqCount, 23);
    if (!seqCount || !seqs)
        return MDL_LOAD_SEQUENCES;
    skel->m_sequences.resize(seqCount);
    for (uint32_t i = 0; i < seqCount; ++i) {
        // Records are 23 bytes long with fields at odd offsets, so the values are read through
        // MdlRead and not through a struct laid over the data.
        const uint8_t* r = seqs + i * 23;
        // The time range is half open: bytes 3 and 5 give two times, at indexes 3 and 4. Equal
        // bytes give an empty range. A source equal to the number of lineage names is still
        // accepted.
        const unsigned first = r[13];
        const unsigned end = r[14];
        const unsigned source = r[0];
        // Time ranges and sources outside the file would be read out of
        // bounds later: refuse them here.
        if (first > end || end > timeCount || source > skel->m_lineageNames.Count())
            return MDL_LOAD_SEQUENCES;
        MdlSequence& seq = skel->m_sequences[i];
        seq.m_id = MdlRead<uint32_t>(r + 1);
        seq.m_source = source;
        seq.m_start = MdlRead<int32_t>(r + 5);
        seq.m_end = MdlRead<int32_t>(r + 9);
        seq.m_loopStart = MdlRead<int32_t>(r + 15);
        seq.m_a = MdlRead<float>(r + 19);
        seq.m_timeCount = end - first;
        seq.m_times = skel->m_seqTimes.data() + first;
    }

    const uint16_t deformerCount = MdlRead<uint16_t>(h + 82);
    // Deformers are only stepped over: a 16-byte head with a count at offset 12, then 4 bytes for
    // each entry.
    for (unsigned i = 0; i < deformerCount; ++i) {
        const uint8_t* head = s.Take(1, 16);
        if (!head || !s.Take(MdlRead<uint32_t>(head + 12), 4))
            return MDL_LOAD_DEFORMERS;
    }

    const uint32_t eventCount = MdlRead<uint32_t>(h + 64);
    const uint32_t keyCount = MdlRead<uint32_t>(h + 68);
    // Three arrays lie one after the other. Each take depends on the one before, so testing the
    // last pointer covers all three.
    const uint8_t* eventSeqs = s.Take(eventCount, 4);
    const uint8_t* events = eventSeqs ? s.Take(eventCount, 18) : nullptr;
    const uint8_t* keys = events ? s.Take(keyCount, 12) : nullptr;
    if (!keys)
        return MDL_LOAD_SOUND_EVENTS;
    skel->m_soundEventSeqs.resize(eventCount);
    // The data pointer of an empty vector may be null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (eventCount)
        std::memcpy(skel->m_soundEventSeqs.data(), eventSeqs, size_t(eventCount) * 4);
    skel->m_soundEvents.assign(events, events + size_t(eventCount) * 18);
    skel->m_soundFileKeys.resize(keyCount);
    if (keyCount)
        std::memcpy(skel->m_soundFileKeys.data(), keys, size_t(keyCount) * 12);

    // The offset of the texture animations from the start of the chunk, for MdlKeepSkeleton. It
    // has to be noted before the next take moves the cursor.
    const unsigned trackOffset = unsigned(s.m_cursor.m_pos - data);
    const uint32_t texAnimCount = MdlRead<uint32_t>(h + 72);
    if (!s.Take(texAnimCount, 20))
        return MDL_LOAD_TEX_ANIMS;
    for (uint32_t i = 0; i < texAnimCount; ++i) {
        uint16_t counts[2];
        if (!s.m_cursor.Read(&counts) || !s.Take(size_t(counts[0]) + counts[1], 16))
            return MDL_LOAD_TEX_ANIMS;
    }

    // Steps over a group of tracks, each an 8-byte head with its entry count at offset 4 and then
    // entries of valueBytes. A colour track with 3 entries takes 8 + 3 * 8 = 32 bytes.
    auto tracks = [&](unsigned count, unsigned valueBytes) {
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t* head = s.Take(1, 8);
            if (!head || !s.Take(MdlRead<uint32_t>(head + 4), valueBytes))
                return false;
        }
        return true;
    };
    if (!tracks(MdlRead<uint16_t>(h + 80), 8))
        return MDL_LOAD_COLOUR_TRACKS;
    if (!tracks(h[84], 8))
        return MDL_LOAD_CLOUD_TRACKS;
    if (!tracks(h[85], 8))
        return MDL_LOAD_FLOAT_TRACKS;
    if (!tracks(h[86], 5))
        return MDL_LOAD_BYTE_TRACKS;
    if (!tracks(h[87], 20))
        return MDL_LOAD_VECTOR_TRACKS;

    const uint16_t eventKeyCount = MdlRead<uint16_t>(h + 62);
    const uint8_t* eventTimes = s.Take(eventKeyCount, 4);
    if (!eventTimes || !s.Take(eventKeyCount, 8))
        return MDL_LOAD_EVENT_KEYS;

    // The stable sort keeps file order among sequences with the same id. From here on, an index
    // into m_sequences is no longer the position in the file. The time pointers stay good because
    // only the sequences move.
    std::stable_sort(skel->m_sequences.begin(), skel->m_sequences.end(),
                     [](const MdlSequence& a, const MdlSequence& b) { return a.m_id < b.m_id; });

    const uint32_t flags = MdlRead<uint32_t>(h + 8);
    skel->m_skeletonFlags = 0;
    if (flags & 0x1)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    // Either of the two bits is enough. The animated flag below is set for every skeleton at first
    // and taken away again near the end if the model turns out to be static.
    if (flags & 0x6)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
    const float distance = MdlRead<float>(h + 32);
    // A stored distance that is zero, negative or not a number is replaced by a default worked out
    // from the first cylinder, which was filled above.
    if (distance > 0.0f) {
        skel->m_impostorDistance = distance;
    } else {
        const float first[2] = {skel->m_cylinders[0].m_radius, skel->m_cylinders[0].m_low};
        skel->m_impostorDistance = MdlGetDefaultImpostorDistance(1, first);
    }
    skel->m_modelSignature = MdlRead<uint32_t>(h + 12);
    skel->m_visSignature = MdlRead<uint32_t>(h + 16);
    skel->m_classFlags = MdlRead<uint32_t>(h + 28);

    // Static means one sequence, no visibility tracks, a single geoset animation without keys, no
    // colour tracks (offset 80) and no texture animations (offset 72). The top bit of the value at
    // offset 48 also rules it out.
    const bool isStatic = seqCount == 1 && !visCount && geoAnimCount == 1 && keyless &&
                          int32_t(MdlRead<uint32_t>(h + 48)) >= 0 && !MdlRead<uint16_t>(h + 80) &&
                          !MdlRead<uint32_t>(h + 72);
    if (isStatic)
        skel->m_skeletonFlags &= ~MODEL_SKELETON_FLAG_ANIMATED;
    // The raw chunk is handed on only after all the sections above have fitted, and after the
    // sequences have been sorted.
    MdlKeepSkeleton(skel, data, bytes, trackOffset);
    MdlParseSkeletonAnimation(skel, data, bytes);
    return MDL_LOAD_OK;
}

namespace {

// Checks the sections of a runtime geometry chunk up to the visibility
// lists against their bounds and the materials' rules: the load code of the
// first that does not fit. With a geometry it keeps the materials, layers,
// geoset flags, collision layers and visibility lists; without one it only
// checks.
unsigned MdlWalkGeometry(CModelGeom* geom, const uint8_t* data, unsigned bytes)
{
    // The header is read without a length check, so callers must make sure that there are at least
    // 84 bytes.
    const uint8_t* h = data;
    const uint32_t flags = MdlRead<uint32_t>(h + 8);
    // When this is set, each material layer and each texture slot has one extra byte in the arrays
    // below.
    const bool option = MdlRead<uint32_t>(h + 32) != 0;
    MdlSection s{MdlCursor{data + 84, data + bytes}};

    if (!s.Take(h[48], 28))
        return MDL_LOAD_LIGHTS;
    const uint16_t lightAnimCount = MdlRead<uint16_t>(h + 80);
    for (unsigned i = 0; i < lightAnimCount; ++i) {
        const uint8_t* head = s.Take(1, 24);
        // The first field names a light counting from 1, so 0 and values above the light count are
        // refused. Four lists follow the head, with 7 bytes for each entry of the first and 8 for
        // the others.
        if (!head || !MdlRead<uint32_t>(head) || MdlRead<uint32_t>(head) > h[48] ||
            !s.Take(MdlRead<uint32_t>(head + 8), 7) || !s.Take(MdlRead<uint32_t>(head + 12), 8) ||
            !s.Take(MdlRead<uint32_t>(head + 16), 8) || !s.Take(MdlRead<uint32_t>(head + 20), 8))
            return MDL_LOAD_LIGHTS;
    }

    const unsigned layered = h[24];
    const unsigned layers = h[28];
    if (layered == 255 || layers >= 128 || MdlRead<uint32_t>(h + 32) > 7)
        return MDL_LOAD_MATERIALS;
    if (layered) {
        const uint8_t* records = s.Take(layered, 8);
        // The layers are stored as arrays side by side, not as records: 2 bytes of flags, 1
        // texture, 4 hash, 1 operation, 1 value and the optional blit byte. Four layers with the
        // option take 40 bytes, with the arrays at 0, 8, 12, 28, 32 and 36.
        const uint8_t* arrays = s.Take(layers, 9 + (option ? 1 : 0));
        if (!records || !arrays)
            return MDL_LOAD_MATERIALS;
        unsigned sum = 0;
        for (unsigned i = 0; i < layered; ++i) {
            // A material draws with at most 15 layers.
            if (records[i * 8 + 7] >= MDL_MAX_MATERIAL_LAYERS)
                return MDL_LOAD_MATERIALS;
            // Pixel program ids: 0 none, 1 or 2; the sort order must exist.
            if (records[i * 8 + 6] > 2 || (records[i * 8 + 1] & 0x7F) >= GR_SORTS)
                return MDL_LOAD_MATERIALS;
            sum += records[i * 8 + 7];
        }
        // The first layer of a material is found by adding up the counts before it. Counts of 2, 1
        // and 3 start at 0, 2 and 3, and need a total of exactly 6 for every layer to have one
        // owner.
        if (sum != layers)
            return MDL_LOAD_MATERIALS;
        // Operations and layer flags the graphics layer accepts: an
        // operation below the effect range, an operation argument only with
        // its argument source, at most one colour and one alpha source.
        for (unsigned i = 0; i < layers; ++i) {
            const uint32_t f = MdlRead<uint16_t>(arrays + i * 2);
            const uint8_t op = arrays[size_t(layers) * 7 + i];
            const uint32_t argBits = f & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK);
            // The negations reduce each mask to set or not set, so the layer is refused when just
            // one of the pair is present: an operation argument without a source, or a source
            // without an operation argument.
            if (op >= GR_TEXOP_FIRST_EFFECT || !(f & GR_TEXFLAG_OP_ARG_MASK) != !argBits ||
                (f & GR_TEXFLAG_ARG_COLOR_MASK) == GR_TEXFLAG_ARG_COLOR_MASK ||
                (f & GR_TEXFLAG_ARG_ALPHA_MASK) == GR_TEXFLAG_ARG_ALPHA_MASK)
                return MDL_LOAD_MATERIALS;
        }
        // Nothing is added to the geometry until every layered material and layer has passed.
        if (geom) {
            unsigned first = 0;
            for (unsigned i = 0; i < layered; ++i) {
                const uint8_t* r = records + i * 8;
                // The sort order is the low 7 bits that were checked above; the top bit is
                // dropped.
                geom->m_layeredMaterials.push_back(
                    {r[0], uint8_t(r[1] & 0x7F), MdlRead<uint32_t>(r + 2), r[6], r[7], first});
                first += r[7];
            }
            const uint8_t* texture = arrays + size_t(layers) * 2;
            const uint8_t* hash = texture + layers;
            const uint8_t* op = hash + size_t(layers) * 4;
            const uint8_t* value = op + layers;
            // Without the option this points past the layer arrays, so it must not be read; the
            // layers get MDL_NO_BLIT instead.
            const uint8_t* blit = value + layers;
            for (unsigned i = 0; i < layers; ++i)
                geom->m_layers.push_back({MdlRead<uint16_t>(arrays + i * 2), texture[i],
                                          MdlRead<uint32_t>(hash + i * 4), op[i], value[i],
                                          option ? blit[i] : MDL_NO_BLIT});
        }
    }
    const unsigned binary = h[25];
    if (binary == 255)
        return MDL_LOAD_MATERIALS;
    if (binary) {
        const unsigned constants = MdlRead<uint16_t>(h + 26);
        const unsigned uvAnims = MdlRead<uint16_t>(h + 30);
        const unsigned slots = h[29];
        const uint8_t* records = s.Take(binary, 9);
        const uint8_t* slotArrays = s.Take(slots, 3 + (option ? 1 : 0));
        if (!records || !slotArrays || !s.Take(constants, 8))
            return MDL_LOAD_MATERIALS;
        unsigned sum = 0, slotSum = 0;
        for (unsigned i = 0; i < binary; ++i) {
            sum += records[i * 9 + 7];
            slotSum += records[i * 9 + 6];
        }
        // Every texture slot belongs to exactly one material.
        if (sum != constants || slotSum != slots)
            return MDL_LOAD_MATERIALS;
        if (geom) {
            // The first slot is a running sum as well: slot counts of 2, 0 and 3 start at 0, 2 and
            // 2.
            unsigned first = 0;
            for (unsigned i = 0; i < binary; ++i) {
                const uint8_t* r = records + i * 9;
                geom->m_binaryMaterials.push_back(
                    {r[0], r[1], MdlRead<uint32_t>(r + 2), r[6], r[7], r[8], first});
                first += r[6];
            }
            const uint8_t* texture = slotArrays + size_t(slots) * 2;
            const uint8_t* blit = texture + slots;
            for (unsigned i = 0; i < slots; ++i)
                geom->m_textureSlots.push_back({MdlRead<uint16_t>(slotArrays + i * 2), texture[i],
                                                option ? blit[i] : MDL_NO_BLIT});
        }
        // Each constant also has a zero-terminated byte string after the tables. Its length is not
        // stored, so it is walked byte by byte, and a string that runs off the end is refused.
        for (unsigned i = 0; i < constants; ++i) {
            for (;;) {
                const uint8_t* ch = s.Take(1, 1);
                if (!ch)
                    return MDL_LOAD_MATERIALS;
                if (!*ch)
                    break;
            }
        }
        if (!s.Take(uvAnims, 8))
            return MDL_LOAD_MATERIALS;
    }

    if (flags & 0x20) {
        const uint8_t* head = s.Take(1, 8);
        if (!head || !MdlRead<uint32_t>(head + 4) || !s.Take(MdlRead<uint32_t>(head), 1))
            return MDL_LOAD_CLOTHS;
    }

    const uint16_t systems = MdlRead<uint16_t>(h + 82);
    if (systems) {
        const uint8_t* records = s.Take(systems, 48);
        if (!records)
            return MDL_LOAD_LIGHTNINGS;
        // The sums use 64 bits so that many large counts cannot wrap. Comparing them with the
        // chunk size before the cast keeps the cast from cutting anything off.
        uint64_t sources = 0, targets = 0;
        for (unsigned i = 0; i < systems; ++i) {
            sources += MdlRead<uint32_t>(records + i * 48 + 40);
            targets += MdlRead<uint32_t>(records + i * 48 + 44);
        }
        if (!sources || !targets || sources > bytes || targets > bytes ||
            !s.Take(size_t(sources), 24) || !s.Take(size_t(targets), 16))
            return MDL_LOAD_LIGHTNINGS;
    }

    const uint32_t geosets = MdlRead<uint32_t>(h + 68);
    if (geosets > 254)
        return MDL_LOAD_GEOSETS;
    for (uint32_t i = 0; i < geosets; ++i) {
        const uint8_t* head = s.Take(1, 36);
        if (!head)
            return MDL_LOAD_GEOSETS;
        // The flags are kept before the rest of the geoset is checked. After an error the geometry
        // may hold some leftovers, which MdlLoadFile clears through FreeContents.
        if (geom)
            geom->m_anim.m_geosetFlags.push_back(MdlRead<uint16_t>(head + 2));
        const uint32_t n0 = MdlRead<uint32_t>(head + 4), n1 = MdlRead<uint32_t>(head + 8),
                       n2 = MdlRead<uint32_t>(head + 12), vertices = MdlRead<uint32_t>(head + 16),
                       groups = MdlRead<uint32_t>(head + 24),
                       transforms = MdlRead<uint32_t>(head + 28);
        if (!n0 || !vertices || !groups || !transforms)
            return MDL_LOAD_GEOSETS;
        const unsigned stride = GrFvfGetStride(MdlConvertFileFvf(MdlRead<uint32_t>(head + 20)));
        // An index list is stored only when its count differs from the one before. Counts of 300,
        // 300 and 120 take 600 bytes, nothing, and 240 bytes. A vertex format with no stride is
        // refused, since the size of the vertices would be unknown.
        if (!stride || !s.Take(n0, 2) || (n1 != n0 && !s.Take(n1, 2)) ||
            (n2 != n1 && !s.Take(n2, 2)) || !s.Take(vertices, stride) || !s.Take(groups, 4) ||
            !s.Take(transforms, 4) || !s.Take(MdlRead<uint32_t>(head + 32), 12))
            return MDL_LOAD_GEOSETS;
    }

    const uint16_t layersCount = MdlRead<uint16_t>(h + 76);
    for (unsigned i = 0; i < layersCount; ++i) {
        uint32_t counts[2];
        const uint8_t* indices = s.m_cursor.Read(&counts) ? s.Take(counts[0], 2) : nullptr;
        const uint8_t* positions = indices ? s.Take(counts[1], 12) : nullptr;
        if (!positions)
            return MDL_LOAD_GEOSETS;
        if (geom)
            MdlKeepCollisionLayer(geom, counts[0], indices, counts[1], positions);
    }
    // The second collision layers (kept by the rebuild, used by nothing
    // here) are passed over by their record sizes.
    const uint16_t secondLayers = MdlRead<uint16_t>(h + 78);
    for (unsigned i = 0; i < secondLayers; ++i) {
        uint32_t counts[2];
        if (!s.m_cursor.Read(&counts) || !s.Take(counts[0], 2) || !s.Take(counts[1], 12))
            return MDL_LOAD_GEOSETS;
    }
    // Streaks are passed over; the visibility action lists are kept.
    if (!s.Take(h[49], 16) || !s.Take(h[50], 84))
        return MDL_LOAD_LEFTOVER;
    const uint32_t visLists = MdlRead<uint32_t>(h + 72);
    for (uint32_t i = 0; i < visLists; ++i) {
        uint32_t n = 0;
        const uint8_t* pairs = s.m_cursor.Read(&n) ? s.Take(n, 8) : nullptr;
        if (!pairs)
            return MDL_LOAD_LEFTOVER;
        if (!geom)
            continue;
        // The list is allocated after its pairs were found to fit, so the chunk size limits it.
        // Empty lists are kept too, so that the indexes match the file.
        std::vector<std::array<uint32_t, 2>> list(n);
        if (n)
            std::memcpy(list.data(), pairs, size_t(n) * 8);
        geom->m_anim.m_visLists.push_back(std::move(list));
    }
    return MDL_LOAD_OK;
}

} // namespace

// Runs the same walk as a real load but keeps nothing. An empty chunk is valid; 1 to 83 bytes are
// too short for the header.
unsigned MdlCheckGeometry(const uint8_t* data, unsigned bytes)
{
    if (bytes < 84)
        return bytes ? MDL_LOAD_HEADER : MDL_LOAD_OK;
    return MdlWalkGeometry(nullptr, data, bytes);
}

// The header fields are set before the walk, so an error leaves the object partly filled and the
// caller must free it. An empty chunk succeeds and leaves the object as it was.
unsigned MdlParseGeometry(CModelGeom* geom, const uint8_t* data, unsigned bytes)
{
    if (bytes < 84)
        return MdlCheckGeometry(data, bytes);
    geom->m_headerFlags = MdlRead<uint32_t>(data + 8);
    geom->m_modelSignature = MdlRead<uint32_t>(data + 12);
    geom->m_visSignature = MdlRead<uint32_t>(data + 16);
    geom->m_lightCount = data[48];
    geom->m_cloudCount = MdlRead<uint32_t>(data + 56);
    geom->m_emitterCount = MdlRead<uint32_t>(data + 60);
    geom->m_geoCount = MdlRead<uint32_t>(data + 68);
    geom->m_collisionCount = MdlRead<uint16_t>(data + 76);
    const uint32_t flags = geom->m_headerFlags;
    const unsigned code = MdlWalkGeometry(geom, data, bytes);
    if (code)
        return code;
    // The rest of the geometry is kept only after the walk has passed, and an error here returns
    // before any of the flags below are set.
    if (const unsigned kept = MdlKeepGeometry(geom, data, bytes))
        return kept;
    if (flags & 0x1000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CLUSTER;
    if (flags & 0x10000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    if (flags & 0x8000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    // Clouds, lightning systems (the count at offset 82) or cloth data (bit 0x20) each mark the
    // model as having effects.
    if (geom->m_cloudCount || MdlRead<uint16_t>(data + 82) || (flags & 0x20))
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    return MDL_LOAD_OK;
}

// Reads the name lists, then the skeleton chunk, then the skeletons named as lineage. A nonzero
// result makes MdlLoadFile rebuild the file once if the name has a file id.
unsigned MdlLoadSkeleton(CModelSkel* skel, const char16_t* name, HRiff riff)
{
    MdlReadStringList(riff, MDL_CHUNK_SOUNDS, &skel->m_soundPaths);
    // A model named by a path finds its relative sound names in its own
    // folder; the sound module looks up every other name.
    const std::u16string owner = name;
    const size_t slash = owner.find_last_of(u"/\\");
    const bool ownerIsFileId = FileIdFromName(name) != 0;
    skel->m_soundEventPaths.clear();
    for (const std::u16string& path : skel->m_soundPaths.m_strings) {
        // Relative means no leading slash and no drive letter. For an owner "a/b/model", the name
        // "hit.wav" becomes "a/b/hit.wav". Every name adds one entry, so both lists share their
        // indexes.
        const bool relative = !path.empty() && path[0] != u'/' && path[0] != u'\\' &&
                              !(path.size() > 1 && path[1] == u':');
        if (!ownerIsFileId && slash != std::u16string::npos && relative &&
            !FileIdFromName(path.c_str()))
            skel->m_soundEventPaths.push_back(owner.substr(0, slash + 1) + path);
        else
            skel->m_soundEventPaths.push_back(path);
    }
    // This must come before the skeleton chunk, whose sequences are refused when their source
    // exceeds the number of these names.
    MdlReadStringList(riff, MDL_CHUNK_LINEAGE, &skel->m_lineageNames);
    skel->m_lineage.assign(skel->m_lineageNames.Count(), nullptr);
    MdlReadStringList(riff, MDL_CHUNK_EVENT_MODELS, &skel->m_eventModelNames);

    unsigned bytes = 0;
    const uint8_t* data =
        static_cast<const uint8_t*>(RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes));
    // A missing chunk is not an error: the lineage is still loaded. A chunk too short to hold the
    // version is reported as a wrong version.
    if (data) {
        const unsigned code = bytes > 3 && MdlRead<uint32_t>(data) == MDL_FORMAT_VERSION
                                  ? MdlParseSkeleton(skel, data, bytes)
                                  : MDL_LOAD_VERSION;
        RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
        if (code) {
            MdlLogLoadFailure(name, code);
            skel->FreeContents();
            for (MdlCylinder& cylinder : skel->m_cylinders)
                cylinder = {36.0f, 72.0f, 0.0f};
            return code;
        }
    }

    const bool fromArchive = FileIdFromName(name) != 0;
    for (unsigned i = 0; i < skel->m_lineageNames.Count(); ++i) {
        std::u16string lineageName = skel->m_lineageNames.m_strings[i];
        // A name that is a file id is used as it stands; any other has to pass the check below and
        // is then put in the folder of this model.
        if (!FileIdFromName(lineageName.c_str())) {
            // Content of the archive names only archive files; a path stays
            // inside the model's own folder.
            if (fromArchive || !MdlIsContainedName(lineageName)) {
                LogMsgW(2, u"Model: lineage name refused in '%s'", name);
                skel->FreeContents();
                return MDL_LOAD_LEFTOVER;
            }
            std::u16string own(name);
            const size_t slash = own.find_last_of(u"/\\");
            lineageName =
                (slash == std::u16string::npos ? std::u16string() : own.substr(0, slash + 1)) +
                lineageName;
        }
        CModelSkel* lineage = nullptr;
        // This comes back into MdlLoadFile for the skeleton only. A name already in the table is
        // returned without another load, which also ends a chain of names that leads back to
        // itself. The pointer is set even when the load fails, so validity is tested next.
        MdlLoadFile(lineageName.c_str(), nullptr, &lineage, nullptr);
        if (!lineage->IsValid()) {
            MdlLogLoadFailure(name, MDL_LOAD_LINEAGE_EMPTY);
            // An unused lineage object goes to the unused list like any other.
            ModelObjectAddRef(lineage);
            ModelObjectRelease(lineage, false);
            skel->FreeContents();
            return MDL_LOAD_LEFTOVER;
        }
        // The reference is taken just before the slot is filled, so each non-null slot has one
        // reference behind it.
        ModelObjectAddRef(lineage);
        skel->m_lineage[i] = lineage;
    }
    return MDL_LOAD_OK;
}

// Gives the shared objects for a name, creating and loading those not yet in the table. A failed
// load still returns an object, left in the table without contents, so callers have to test it. No
// reference is added for the caller.
void MdlLoadFile(const char16_t* name, CModelGeom** geomOut, CModelSkel** skelOut, HFile* fileOut)
{
    if (fileOut)
        *fileOut = nullptr;
    // These two stay null for an object that was already in the table, so below they mark what
    // still has to be loaded.
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    if (geomOut) {
        *geomOut = static_cast<CModelGeom*>(MdlFindFile(MODEL_FILE_GEOMETRY, name));
        if (!*geomOut) {
            geom = *geomOut = new CModelGeom(name);
            s_files.push_back(geom);
        }
    }
    if (skelOut) {
        *skelOut = static_cast<CModelSkel*>(MdlFindFile(MODEL_FILE_SKELETON, name));
        if (!*skelOut) {
            skel = *skelOut = new CModelSkel(name);
            s_files.push_back(skel);
        }
    }
    // When everything asked for is already known, no file is opened and fileOut stays null.
    if (!geom && !skel)
        return;

    HFile file = MdlOpenRuntimeStream(name, 0);
    if (!file)
        return;
    const uint32_t fileId = FileIdFromName(name);
    std::vector<uint8_t> data;
    MdlReadStream(file, &data);
    if (!MdlIsModelType(RiffGetType(unsigned(data.size()), data.data()))) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"Model: invalid model file '%s'", FileGetDisplayName(name, display));
    } else {
        // The chunk file is opened over the vector without a copy, so the vector must stay
        // unchanged until the handle is closed.
        HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(data.size()), data.data());
        // The order of the tests matters: the skeleton is loaded for paths too, and the file id
        // only decides whether a failure leads to a rebuild.
        if (skel && riff && MdlLoadSkeleton(skel, name, riff) && fileId) {
            // A skeleton that fails is rebuilt from the stored form once (a
            // path has no stored form: its result stands).
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            LogMsgW(1, u"Model: rebloating '%s'", FileGetDisplayName(name, display));
            skel->FreeContents();
            // Closed before the vector is filled again. The null below makes the geometry step
            // wait for a new chunk file, and skips it if the reopening fails.
            HandleClose(riff);
            riff = nullptr;
            MdlRebuild(fileId);
            HandleClose(file);
            // The rebuild has just been done, so the flag keeps a stream that is still missing
            // from starting another one.
            file = MdlOpenRuntimeStream(name, MDL_OPEN_NO_REBUILD);
            if (file && MdlReadStream(file, &data) &&
                MdlIsModelType(RiffGetType(unsigned(data.size()), data.data()))) {
                riff = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(data.size()), data.data());
                if (riff)
                    MdlLoadSkeleton(skel, name, riff);
            }
        }
        // After a rebuild this reads the new chunk file. A geometry that fails is logged and freed
        // but does not lead to a rebuild itself.
        if (geom && riff) {
            MdlReadStringList(riff, MDL_CHUNK_TEXTURES, &geom->m_textureNames);
            MdlReadStringList(riff, MDL_CHUNK_MATERIALS, &geom->m_materialFileNames);
            unsigned bytes = 0;
            const uint8_t* chunk =
                static_cast<const uint8_t*>(RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes));
            if (chunk) {
                const unsigned code = bytes > 3 && MdlRead<uint32_t>(chunk) == MDL_FORMAT_VERSION
                                          ? MdlParseGeometry(geom, chunk, bytes)
                                          : MDL_LOAD_VERSION;
                RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
                if (code) {
                    MdlLogLoadFailure(name, code);
                    geom->FreeContents();
                }
            }
            // Set after the parse, so that freeing the contents of a failed geometry comes first
            // and the mark is made either way.
            if (!fileId)
                geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_FROM_PATH;
        }
        HandleCloseSafe(riff);
    }
    // A caller that asked for the file now owns the handle and must close it, even if the model
    // was refused. It may be null if the reopening after a rebuild failed.
    if (fileOut)
        *fileOut = file;
    else
        HandleCloseSafe(file);
}
