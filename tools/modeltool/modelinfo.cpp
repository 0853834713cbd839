/*
 * Splits a chunk file image into chunks, decodes the geometry and skeleton chunks section by
 * section, and prints what it found as text. The fixed header at the front of such a chunk holds
 * counts and flags, read by offset, while a cursor walks the variable sections behind it, so each
 * section's size has to be right for the next one to be found. A failed read sticks in the cursor,
 * and a result is marked good only if the cursor also stops exactly at the chunk's end. MiDescribe
 * ties the steps together: split, find by id, decode, list.
 */
#include "tools/modeltool/modelinfo.h"

#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"

#include <cstdio>
#include <cstring>

namespace {

// Bounded forward reader over bytes it does not own. The position never passes the end. A read
// that does not fit clears the flag and jumps to the end, so later reads of one byte or more fail
// too, and callers may read a whole record before testing the flag.
struct MiCursor
{
    const uint8_t* m_pos;
    const uint8_t* m_end;
    bool m_ok = true;

    template <typename T>
    T Get()
    {
        // Zeroed first, so a failed read hands back 0 and a count taken from it adds no further
        // work.
        T value{};
        if (size_t(m_end - m_pos) < sizeof(T)) {
            m_ok = false;
            m_pos = m_end;
            return value;
        }
        // Copied rather than cast, because fields lie packed and may start at an odd address.
        std::memcpy(&value, m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }
    template <typename T>
    std::vector<T> Array(size_t count)
    {
        std::vector<T> values;
        // Dividing the bytes left, instead of multiplying the count, keeps a huge count from
        // overflowing and is tested before anything is allocated. With 10 bytes left and 4-byte
        // values, 10 / 4 = 2, so a count of 3 fails.
        if (size_t(m_end - m_pos) / sizeof(T) < count) {
            m_ok = false;
            m_pos = m_end;
            return values;
        }
        values.resize(count);
        // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
        if (count)
            std::memcpy(values.data(), m_pos, count * sizeof(T));
        m_pos += count * sizeof(T);
        return values;
    }
    void Skip(size_t bytes)
    {
        if (size_t(m_end - m_pos) < bytes) {
            m_ok = false;
            m_pos = m_end;
        } else {
            m_pos += bytes;
        }
    }
};

// Reads a field at a fixed offset without a bounds check: the caller must have made sure that the
// offset plus the field's size lies inside the buffer.
template <typename T>
T MiAt(const uint8_t* p, size_t offset)
{
    T value;
    std::memcpy(&value, p + offset, sizeof(T));
    return value;
}

// Reads one expanded cloth record: a run of packed counts, then the arrays those counts size. The
// order of the reads is the file layout, so values that are not kept must still be read or
// skipped. The caller has to test the cursor afterwards, since a cut-off record comes back partly
// filled.
MiCloth MiReadCloth(MiCursor* c)
{
    MiCloth cl{};
    const uint32_t countA = c->Get<uint32_t>(), countB = c->Get<uint32_t>();
    c->Get<uint32_t>();
    cl.m_flags = c->Get<uint8_t>();
    c->Get<float>();
    c->Get<uint8_t>();
    c->Get<uint8_t>();
    const uint8_t texSets = c->Get<uint8_t>();
    cl.m_vertexCount = c->Get<uint16_t>();
    cl.m_indexCount = c->Get<uint32_t>();
    cl.m_lockCount = c->Get<uint32_t>();
    const uint32_t shapes = c->Get<uint32_t>();
    cl.m_softLockCount = c->Get<uint16_t>();
    cl.m_edges0 = c->Get<uint16_t>();
    cl.m_edges1 = c->Get<uint16_t>();
    cl.m_reducedVertexCount = c->Get<uint16_t>();
    cl.m_reducedIndexCount = c->Get<uint32_t>();
    // The skipped table has one 4-byte entry per vertex when flag 0x40 is set, otherwise one per
    // locked vertex.
    const unsigned binding = (cl.m_flags & 0x40) ? cl.m_vertexCount : cl.m_lockCount;
    c->Skip(size_t(countA) * 4 + size_t(countB) * 4 + size_t(binding) * 4);
    // Three floats per vertex plus two for each texture set: 100 vertices with one set take 100 *
    // 5 = 500 floats, or 2000 bytes.
    cl.m_vertices = c->Array<float>(size_t(cl.m_vertexCount) * (3 + 2 * texSets));
    cl.m_indices = c->Array<uint16_t>(cl.m_indexCount);
    c->Skip(size_t(shapes) * 36);
    cl.m_softLock = c->Array<float>(cl.m_softLockCount);
    cl.m_edgePairs0 = c->Array<uint16_t>(size_t(cl.m_edges0) * 2);
    cl.m_lengths0 = c->Array<float>(cl.m_edges0);
    cl.m_edgePairs1 = c->Array<uint16_t>(size_t(cl.m_edges1) * 2);
    cl.m_lengths1 = c->Array<float>(cl.m_edges1);
    cl.m_reducedIndices = c->Array<uint16_t>(cl.m_reducedIndexCount);
    // The vertices that the reduced mesh drops each carry three weights and three indices; 100
    // vertices reduced to 40 give 60 such entries. Flag 0x02 means none are stored. A reduced
    // count above the full one wraps to a huge number, which the array read then rejects.
    const unsigned transitions =
        (cl.m_flags & 0x02) ? 0 : cl.m_vertexCount - cl.m_reducedVertexCount;
    cl.m_barycentric = c->Array<float>(size_t(transitions) * 3);
    cl.m_barycentricIndex = c->Array<uint16_t>(size_t(transitions) * 3);
    return cl;
}

} // namespace

std::vector<MiCloth> MiReadCloths(const uint8_t* data, size_t bytes, unsigned count)
{
    MiCursor c{data, data + bytes};
    std::vector<MiCloth> cloths;
    for (unsigned i = 0; i < count && c.m_ok; ++i)
        cloths.push_back(MiReadCloth(&c));
    // All or nothing: a short record or bytes left over empty the list, so a caller never sees
    // part of it.
    if (!c.m_ok || c.m_pos != c.m_end)
        cloths.clear();
    return cloths;
}

MiGeometry MiReadGeometry(const uint8_t* data, size_t bytes)
{
    MiGeometry g;
    // The header is 84 bytes, and the offset reads below rely on this test. Returning here leaves
    // the result marked as not good.
    if (bytes < 84)
        return g;
    MiCursor c{data + 84, data + bytes};
    g.m_flags = MiAt<uint32_t>(data, 8);
    g.m_lights = data[48];
    c.Skip(size_t(g.m_lights) * 28);
    // The early returns here and below leave the result marked as not good but keep what was read
    // so far, because the cursor cannot step over a section whose size it does not know.
    if (g.m_flags & 0x40) // light animations are not written by the project's writer
        return g;
    if (data[24] || data[25]) // nor materials
        return g;
    if (g.m_flags & 0x20) {
        const uint32_t size = c.Get<uint32_t>(), count = c.Get<uint32_t>();
        const uint8_t* start = c.m_pos;
        for (uint32_t i = 0; i < count && c.m_ok; ++i)
            g.m_cloths.push_back(MiReadCloth(&c));
        // The stored size counts the bytes after the size and count words, so the records read
        // must add up to exactly that.
        if (size_t(c.m_pos - start) != size)
            c.m_ok = false;
    }
    if (g.m_flags & 0x80)
        return g;
    const uint32_t geosets = MiAt<uint32_t>(data, 68);
    for (uint32_t i = 0; i < geosets && c.m_ok; ++i) {
        MiGeoset s{};
        s.m_material = c.Get<uint16_t>();
        s.m_flags = c.Get<uint16_t>();
        s.m_n0 = c.Get<uint32_t>();
        s.m_n1 = c.Get<uint32_t>();
        s.m_n2 = c.Get<uint32_t>();
        s.m_vertexCount = c.Get<uint32_t>();
        s.m_fvf = c.Get<uint32_t>();
        s.m_groups = c.Get<uint32_t>();
        s.m_transforms = c.Get<uint32_t>();
        s.m_seams = c.Get<uint32_t>();
        s.m_ib0 = c.Array<uint16_t>(s.m_n0);
        // An index list is stored only when its count differs from the one before. With counts
        // 300, 300 and 120, the first list has 300 indices, the second stays empty and stands for
        // the first, and the third has 120.
        if (s.m_n1 != s.m_n0)
            s.m_ib1 = c.Array<uint16_t>(s.m_n1);
        if (s.m_n2 != s.m_n1)
            s.m_ib2 = c.Array<uint16_t>(s.m_n2);
        // The stored vertex format is converted before its stride is asked for; a wrong stride
        // would shift every later section.
        const unsigned stride = GrFvfGetStride(MdlConvertFileFvf(s.m_fvf));
        s.m_vertices = c.Array<uint8_t>(size_t(stride) * s.m_vertexCount);
        c.Skip(size_t(s.m_groups) * 4 + size_t(s.m_transforms) * 4 + size_t(s.m_seams) * 12);
        // Added even if a read above failed, so the last geoset may be incomplete when the result
        // is not good.
        g.m_geosets.push_back(std::move(s));
    }
    g.m_collisionLayers = MiAt<uint16_t>(data, 76);
    for (unsigned i = 0; i < g.m_collisionLayers && c.m_ok; ++i) {
        const uint32_t n = c.Get<uint32_t>(), v = c.Get<uint32_t>();
        c.Skip(size_t(n) * 2 + size_t(v) * 12);
    }
    c.Skip(size_t(data[49]) * 16 + size_t(data[50]) * 84);
    const uint32_t visLists = MiAt<uint32_t>(data, 72);
    for (uint32_t i = 0; i < visLists && c.m_ok; ++i)
        c.Skip(size_t(c.Get<uint32_t>()) * 8);
    c.Skip(MiAt<uint32_t>(data, 52));
    g.m_ok = c.m_ok && c.m_pos == c.m_end;
    return g;
}

MiSkeleton MiReadSkeleton(const uint8_t* data, size_t bytes)
{
    MiSkeleton s;
    if (bytes < 88)
        return s;
    const uint8_t* h = data;
    MiCursor c{data + 88, data + bytes};
    s.m_flags = MiAt<uint32_t>(h, 8);
    s.m_cylinders = MiAt<uint32_t>(h, 20);
    s.m_actionPoints = MiAt<uint32_t>(h, 52);
    s.m_geoAnimCount = MiAt<uint32_t>(h, 44);
    c.Skip(size_t(s.m_cylinders) * 16 + size_t(s.m_actionPoints) * 24 +
           size_t(s.m_geoAnimCount) * 16);
    for (uint32_t i = 0; i < s.m_geoAnimCount && c.m_ok; ++i) {
        // Separate declarators run left to right, so the three counts come off in file order; as
        // arguments of one call their order would not be fixed.
        const uint16_t t = c.Get<uint16_t>(), r = c.Get<uint16_t>(), sc = c.Get<uint16_t>();
        c.Skip(size_t(t) * 16);
        // Rotation times and values are two separate arrays, unlike the 16-byte keys skipped on
        // either side. Counts of 2, 3 and 0 take 6 + 32 + 12 + 48 = 98 bytes.
        s.m_rotTimes.push_back(c.Array<uint32_t>(r));
        s.m_rotations.push_back(c.Array<float>(size_t(r) * 4));
        c.Skip(size_t(sc) * 16);
    }
    s.m_visTracks = MiAt<uint32_t>(h, 56);
    for (uint32_t i = 0; i < s.m_visTracks && c.m_ok; ++i) {
        c.Get<uint32_t>();
        const uint32_t n = c.Get<uint32_t>();
        c.Get<uint32_t>();
        c.Skip(size_t(n) * 4);
    }
    const uint16_t timeCount = MiAt<uint16_t>(h, 60);
    s.m_times = c.Array<int32_t>(timeCount);
    s.m_timeValues = c.Array<uint8_t>(timeCount);
    const uint32_t seqCount = MiAt<uint32_t>(h, 24);
    for (uint32_t i = 0; i < seqCount && c.m_ok; ++i) {
        // Read field by field because the stored record is 23 packed bytes, while the struct has
        // padding and another field order.
        MiSequence q;
        q.m_source = c.Get<uint8_t>();
        q.m_id = c.Get<uint32_t>();
        q.m_start = c.Get<int32_t>();
        q.m_end = c.Get<int32_t>();
        q.m_first = c.Get<uint8_t>();
        q.m_last = c.Get<uint8_t>();
        q.m_b = c.Get<int32_t>();
        q.m_a = c.Get<float>();
        s.m_sequences.push_back(q);
    }
    const uint16_t deformers = MiAt<uint16_t>(h, 82);
    for (unsigned i = 0; i < deformers && c.m_ok; ++i) {
        c.Skip(12);
        c.Skip(size_t(c.Get<uint32_t>()) * 4);
    }
    const uint32_t events = MiAt<uint32_t>(h, 64);
    // The sequence numbers of all events come first, then the 18-byte event records. If this array
    // does not fit, the loop below does not start, so indexing it stays in range.
    const std::vector<uint32_t> indexes = c.Array<uint32_t>(events);
    for (uint32_t i = 0; i < events && c.m_ok; ++i) {
        MiSoundEvent e;
        e.m_sequence = indexes[i];
        e.m_time = c.Get<int32_t>();
        e.m_path = c.Get<uint32_t>();
        e.m_value = c.Get<float>();
        for (int16_t& p : e.m_pos)
            p = c.Get<int16_t>();
        s.m_soundEvents.push_back(e);
    }
    s.m_soundKeys = MiAt<uint32_t>(h, 68);
    c.Skip(size_t(s.m_soundKeys) * 12);
    const uint32_t texAnims = MiAt<uint32_t>(h, 72);
    c.Skip(size_t(texAnims) * 20);
    for (uint32_t i = 0; i < texAnims && c.m_ok; ++i) {
        const uint16_t f = c.Get<uint16_t>(), g = c.Get<uint16_t>();
        c.Skip(size_t(f) * 16 + size_t(g) * 16);
    }
    // Steps over tracks made of an ignored word, a count and that many values of the given size;
    // three 5-byte values take 8 + 15 = 23 bytes. The calls below must keep their order, which is
    // that of the file.
    auto tracks = [&](unsigned count, unsigned valueBytes) {
        for (unsigned i = 0; i < count && c.m_ok; ++i) {
            c.Get<uint32_t>();
            c.Skip(size_t(c.Get<uint32_t>()) * valueBytes);
        }
    };
    tracks(MiAt<uint16_t>(h, 80), 8);
    tracks(h[84], 8);
    tracks(h[85], 8);
    tracks(h[86], 5);
    tracks(h[87], 20);
    c.Skip(size_t(MiAt<uint16_t>(h, 62)) * 12);
    s.m_ok = c.m_ok && c.m_pos == c.m_end;
    return s;
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>>
MiReadChunks(const std::vector<uint8_t>& image)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
    if (image.size() < 5 || std::memcmp(image.data(), "fflt", 4))
        return chunks;
    // Chunks start after the four signature bytes and one more byte.
    size_t at = 5;
    while (at + 8 <= image.size()) {
        const uint32_t id = MiAt<uint32_t>(image.data(), at),
                       size = MiAt<uint32_t>(image.data(), at + 4);
        // The loop condition keeps this subtraction from going below zero. A chunk that runs past
        // the image ends the walk, and the chunks before it are kept.
        if (size > image.size() - at - 8)
            break;
        chunks.emplace_back(id, std::vector<uint8_t>(image.begin() + long(at + 8),
                                                     image.begin() + long(at + 8 + size)));
        at += 8 + size;
    }
    return chunks;
}

// Returns the first chunk with the id, or null. The pointer leads into the caller's list and is
// good only while that list lives unchanged.
const std::vector<uint8_t>*
MiFindChunk(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks, uint32_t id)
{
    for (const auto& chunk : chunks)
        if (chunk.first == id)
            return &chunk.second;
    return nullptr;
}

std::string MiDescribe(const std::vector<uint8_t>& runtime, const std::vector<uint8_t>& collision)
{
    std::string text;
    char line[256];
    const auto chunks = MiReadChunks(runtime);
    if (const auto* g = MiFindChunk(chunks, 4000)) {
        // A chunk that fails to decode is still listed as far as it was read, with the mark on its
        // summary line.
        const MiGeometry geometry = MiReadGeometry(g->data(), g->size());
        std::snprintf(line, sizeof(line), "geometry: %zu geosets, %zu cloths%s\n",
                      geometry.m_geosets.size(), geometry.m_cloths.size(),
                      geometry.m_ok ? "" : " (unreadable)");
        text += line;
        for (size_t i = 0; i < geometry.m_geosets.size(); ++i) {
            const MiGeoset& s = geometry.m_geosets[i];
            std::snprintf(line, sizeof(line),
                          "  geoset %zu: N0 %u N1 %u N2 %u, %u vertices, format %#x\n", i, s.m_n0,
                          s.m_n1, s.m_n2, s.m_vertexCount, s.m_fvf);
            text += line;
        }
        for (size_t i = 0; i < geometry.m_cloths.size(); ++i) {
            const MiCloth& c = geometry.m_cloths[i];
            std::snprintf(
                line, sizeof(line),
                "  cloth %zu: %u vertices, %u locked, %u edges; reduced: %u vertices, %u edges%s\n",
                i, c.m_vertexCount, c.m_lockCount, c.m_edges0, c.m_reducedVertexCount, c.m_edges1,
                (c.m_flags & 0x02) ? " (none)" : "");
            text += line;
        }
    } else {
        text += "geometry: none\n";
    }
    if (const auto* k = MiFindChunk(chunks, 4001)) {
        const MiSkeleton s = MiReadSkeleton(k->data(), k->size());
        std::snprintf(line, sizeof(line),
                      "skeleton: %u geo-anims, %zu sequences, %zu sound events%s\n",
                      s.m_geoAnimCount, s.m_sequences.size(), s.m_soundEvents.size(),
                      s.m_ok ? "" : " (unreadable)");
        text += line;
        for (const MiSequence& q : s.m_sequences) {
            std::snprintf(line, sizeof(line),
                          "  sequence %#x from source %u: %d..%d, times %u..%u\n", q.m_id,
                          q.m_source, q.m_start, q.m_end, q.m_first, q.m_last);
            text += line;
        }
        for (const MiSoundEvent& e : s.m_soundEvents) {
            std::snprintf(line, sizeof(line), "  sound event: sequence %#x at %d, path %u\n",
                          e.m_sequence, e.m_time, e.m_path);
            text += line;
        }
    } else {
        text += "skeleton: none\n";
    }
    if (const auto* lineage = MiFindChunk(chunks, 4008)) {
        std::snprintf(line, sizeof(line), "animation files merged: %u\n",
                      lineage->size() >= 4 ? MiAt<uint32_t>(lineage->data(), 0) : 0u);
        text += line;
    }
    // Collision chunks are listed by id and size only; an image without the signature adds no
    // lines.
    for (const auto& chunk : MiReadChunks(collision)) {
        std::snprintf(line, sizeof(line), "collision chunk %u: %zu bytes\n", chunk.first,
                      chunk.second.size());
        text += line;
    }
    return text;
}
