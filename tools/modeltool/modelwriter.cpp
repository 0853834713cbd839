/*
 * Turns model descriptions held in memory into the bytes of stored model files, and builds the
 * sample models that feed that path. A maker fills an MwFile, MwBuildFile has the geometry and the
 * skeleton built as separate buffers, and then it writes each buffer as a chunk with its id and
 * size. The builders work out presence flags from the lists that are not empty and append the
 * sections in a fixed order; a reader finds its place only by flags and counts, so each count must
 * match the data written after it. Material effect files are a format of their own, in which
 * self-relative offsets are filled in after everything has been placed.
 */
#include "tools/modeltool/modelwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// The type of the argument decides how many bytes are written, which is why callers cast sizes to
// a fixed width first. Changing a field's type moves everything after it in the file. Bytes go out
// in the machine's own order.
template <typename T>
void MwPut(MwBytes* out, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out->insert(out->end(), p, p + sizeof(T));
}

void MwPutBytes(MwBytes* out, const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + bytes);
}

// Writes the elements only, without a count. The caller has to store the count elsewhere, and an
// empty vector adds nothing at all.
template <typename T>
void MwPutVector(MwBytes* out, const std::vector<T>& values)
{
    if (!values.empty())
        MwPutBytes(out, values.data(), values.size() * sizeof(T));
}

// Takes three floats at a time and writes four bytes, so 25 normals shrink from 300 bytes to 100.
// One or two left-over floats at the end are ignored.
void MwPutPacked(MwBytes* out, const std::vector<float>& vectors)
{
    for (size_t i = 0; i + 2 < vectors.size(); i += 3) {
        uint8_t packed[4];
        MwPackUnitVector(&vectors[i], packed);
        MwPutBytes(out, packed, 4);
    }
}

// Each string goes out as UTF-16 with its terminator, so a two-letter name takes 6 bytes. The
// terminators are the only separators; no lengths are stored.
void MwPutStrings(MwBytes* out, const std::vector<std::u16string>& strings)
{
    for (const std::u16string& s : strings)
        MwPutBytes(out, s.c_str(), (s.size() + 1) * 2);
}

} // namespace

// Stores the step from base to value in one to three bytes. The first byte holds the low 6 bits,
// 0x40 for subtract and 0x80 for "more follows"; the second holds the next 7 bits and another
// 0x80, the third the rest. A step of +100 becomes 0xA4 0x01: 100 & 0x3F is 36, or 0x24, plus the
// 0x80, and 100 >> 6 is 1.
void MwPutSignedDelta(MwBytes* out, uint16_t value, uint16_t base)
{
    // Both differences wrap at 16 bits and the shorter way round is used. From base 10 to value
    // 65530, up is 65520 but down is 16, so the single byte 0x50 is written. A reader has to wrap
    // in the same way.
    const uint16_t up = uint16_t(value - base), down = uint16_t(base - value);
    const bool subtract = down < up;
    const uint32_t d = subtract ? down : up;
    uint8_t b0 = uint8_t(d & 0x3F) | (subtract ? 0x40 : 0);
    if (d < 64) {
        out->push_back(b0);
        return;
    }
    out->push_back(b0 | 0x80);
    const uint8_t b1 = uint8_t((d >> 6) & 0x7F);
    // 8192 is 2 to the 13th, the limit of the 6 + 7 bits in two bytes. The shorter way round is at
    // most 32768, so the third byte is at most 4 and needs no continuation bit.
    if (d < 8192) {
        out->push_back(b1);
        return;
    }
    out->push_back(b1 | 0x80);
    out->push_back(uint8_t(d >> 13));
}

// Codes each value as its distance from a straight line through the two before it, so evenly
// spaced key times cost one zero byte each. For 0, 3333, 6666 the bytes are 00, C5 34, 00: the
// second value misses its prediction of 0 by 3333, and the third is predicted exactly. No count is
// written, so the caller has to store it.
void MwPutDeltaDelta(MwBytes* out, const std::vector<uint32_t>& values)
{
    uint32_t last1 = 0, last2 = 0;
    for (uint32_t value : values) {
        const uint32_t prediction = 2 * last1 - last2;
        const uint32_t up = value - prediction, down = prediction - value;
        const bool add = up <= down;
        const uint32_t code = add ? up : down;
        // Here 0x40 means add, the opposite of MwPutSignedDelta, and it is left out for an exact
        // hit so that the code is a plain zero.
        uint8_t b0 = uint8_t(code & 0x3F) | ((add && code) ? 0x40 : 0);
        uint32_t rest = code >> 6;
        if (!rest) {
            out->push_back(b0);
        } else {
            out->push_back(b0 | 0x80);
            // After the first 6 bits, up to three bytes carry 7 bits each, 27 bits in total. A
            // 32-bit code can have 5 bits left, which go into a fifth byte without a continuation
            // flag.
            for (unsigned n = 0; n < 3 && rest; ++n) {
                const uint8_t b = uint8_t(rest & 0x7F);
                rest >>= 7;
                out->push_back(rest ? b | 0x80 : b);
            }
            if (rest)
                out->push_back(uint8_t(rest));
        }
        last2 = last1;
        last1 = value;
    }
}

// x is spread over 16 bits and y over 15, which leaves the top bit of the second word for the sign
// of z. An x of -1 gives 0 and 1 gives 65535; a y of 1 gives 32767. The size of z is not stored,
// so the input must have unit length for it to be recovered.
void MwPackUnitVector(const float v[3], uint8_t out[4])
{
    const long x = std::lround((v[0] + 1.0f) / 3.0518044e-05f);
    const long y = std::lround((v[1] + 1.0f) / 6.103702e-05f);
    const uint16_t codeX = uint16_t(std::clamp(x, 0L, 65535L));
    // The clamp also keeps a y slightly above 1 from running over into the bit that holds the sign
    // of z.
    const uint16_t codeY = uint16_t(std::clamp(y, 0L, 32767L) | (v[2] < 0 ? 0x8000 : 0));
    std::memcpy(out, &codeX, 2);
    std::memcpy(out + 2, &codeY, 2);
}

// Maps -pi to pi onto 0 to 65535, so 0.5 radians become 37983. Angles outside that range are
// clamped, not wrapped, so callers have to bring them into range first.
uint16_t MwAngleWord(float radians)
{
    const long w = std::lround((radians + 3.1415927f) / 9.5875264e-05f);
    return uint16_t(std::clamp(w, 0L, 65535L));
}

// All the times come first and then the angles, each component coded against the same component of
// the key before it and the first key against zero. Both lists need the same length, since the
// skeleton writer stores only the number of times.
void MwPutRotationKeys(MwBytes* out, const std::vector<uint32_t>& times,
                       const std::vector<std::array<uint16_t, 3>>& angles)
{
    MwPutDeltaDelta(out, times);
    uint16_t previous[3] = {0, 0, 0};
    for (const std::array<uint16_t, 3>& key : angles)
        for (unsigned c = 0; c < 3; ++c) {
            MwPutSignedDelta(out, key[c], previous[c]);
            previous[c] = key[c];
        }
}

namespace {

void MwPutGeoset(MwBytes* out, const MwGeoset& g)
{
    const uint32_t vertexCount = uint32_t(g.m_positions.size() / 3);
    // The bits 0x8 and 0x10 are cleared and set again from the two frame lists, so the flags
    // cannot announce data that is not written, whatever the caller put in m_flags.
    uint32_t flags = g.m_flags & ~uint32_t(0x18);
    if (!g.m_frame1.empty())
        flags |= 0x8;
    if (!g.m_frame2.empty())
        flags |= 0x10;
    MwPut(out, flags);
    MwPut(out, g.m_material);
    MwPut(out, uint32_t(g.m_indices.size()));
    // The vertex count comes from the positions alone. The normals and any frame lists are written
    // without counts and must describe the same number of vertices.
    MwPut(out, vertexCount);
    MwPut(out, uint32_t(g.m_texSets));
    MwPut(out, uint32_t(g.m_groupSizes.size()));
    MwPut(out, uint32_t(g.m_transforms.size()));
    MwPut(out, uint32_t(g.m_seams.size()));
    MwPutVector(out, g.m_indices);
    MwPutVector(out, g.m_positions);
    MwPutPacked(out, g.m_normals);
    MwPutPacked(out, g.m_frame1);
    MwPutPacked(out, g.m_frame2);
    // Integer parts in runs, one run list per axis.
    std::vector<uint16_t> lengths[2];
    std::vector<int16_t> ints[2];
    std::vector<uint16_t> fractions;
    // Texture coordinates are stored as pairs, set after set, so m_uvs needs 2 * m_texSets floats
    // for each vertex. The loop reads that many without looking at the vector's size.
    const size_t pairs = size_t(g.m_texSets) * vertexCount;
    for (size_t p = 0; p < pairs; ++p)
        for (unsigned axis = 0; axis < 2; ++axis) {
            const float value = g.m_uvs[2 * p + axis];
            // Rounding down keeps the fraction positive for negative coordinates too: -0.25 splits
            // into -1 and 0.75, stored as 49151.
            const float whole = std::floor(value);
            long fraction = std::lround((value - whole) * 65535.0f);
            int16_t part = int16_t(whole);
            if (fraction > 65535) {
                fraction = 0;
                ++part;
            }
            fractions.push_back(uint16_t(fraction));
            // Equal neighbouring integer parts share one run, and a new one is started when the
            // 16-bit length is full. For a grid of 2, v runs 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1,
            // which gives lengths 6 and 3 with parts 0 and 1. The fractions are not run-coded and
            // alternate between u and v.
            if (!ints[axis].empty() && ints[axis].back() == part && lengths[axis].back() < 65535)
                ++lengths[axis].back();
            else {
                ints[axis].push_back(part);
                lengths[axis].push_back(1);
            }
        }
    MwPut(out, uint16_t(lengths[0].size()));
    MwPut(out, uint16_t(lengths[1].size()));
    MwPutVector(out, lengths[0]);
    MwPutVector(out, lengths[1]);
    MwPutVector(out, ints[0]);
    MwPutVector(out, ints[1]);
    MwPutVector(out, fractions);
    MwPutVector(out, g.m_groupSizes);
    // The header has the number of groups and of transforms but no count for this list, so it must
    // have one entry for each group size.
    MwPutVector(out, g.m_groupTransforms);
    MwPutVector(out, g.m_transforms);
    for (const MwSeam& s : g.m_seams) {
        MwPut(out, s.m_vertex);
        MwPut(out, s.m_key1);
        MwPut(out, s.m_key2);
    }
}

} // namespace

MwBytes MwBuildCloth(const MwCloth& c)
{
    MwBytes out;
    // A vertex is a position followed by two floats for each texture set, so two sets make 7
    // floats. The vertex count below is the array size divided by this stride.
    const unsigned vertexFloats = 3 + 2 * c.m_texSets;
    MwPut(&out, uint32_t(c.m_listA.size()));
    MwPut(&out, uint32_t(c.m_listB.size()));
    MwPut(&out, c.m_wordC);
    MwPut(&out, c.m_flags);
    MwPut(&out, c.m_scale);
    MwPut(&out, c.m_rigidness);
    MwPut(&out, uint8_t(c.m_bending ? 1 : 0));
    MwPut(&out, uint8_t(c.m_texSets));
    MwPut(&out, uint16_t(c.m_vertices.size() / vertexFloats));
    MwPut(&out, uint32_t(c.m_indices.size()));
    MwPut(&out, c.m_lockCount);
    // This count has one byte and the weight count below has two, so a cloth can have at most 255
    // shapes and 65535 weights.
    MwPut(&out, uint8_t(c.m_shapes.size()));
    MwPut(&out, uint16_t(c.m_weights.size()));
    MwPutVector(&out, c.m_listA);
    MwPutVector(&out, c.m_listB);
    // The binding has no count of its own in the header above. The cloth sample gives it
    // m_lockCount entries.
    MwPutVector(&out, c.m_binding);
    MwPutVector(&out, c.m_vertices);
    MwPutVector(&out, c.m_indices);
    for (const auto& shape : c.m_shapes)
        MwPutBytes(&out, shape.data(), 36);
    for (const MwClothWeight& w : c.m_weights) {
        MwPut(&out, w.m_vertex);
        MwPut(&out, w.m_weight);
    }
    return out;
}

MwBytes MwBuildGeometry(const MwGeometry& g)
{
    MwBytes out;
    // The caller's extra bits are the starting point and bits are only ever added. That is how a
    // bit no list controls, such as the 0x1 of the piece sample, gets in; an extra bit for an
    // empty section makes that section appear with zero counts.
    uint32_t flags = g.m_extraFlags;
    if (!g.m_lights.empty())
        flags |= 0x2;
    if (!g.m_geosets.empty())
        flags |= 0x8;
    if (!g.m_collisionLayers.empty())
        flags |= 0x10;
    if (!g.m_cloths.empty())
        flags |= 0x20;
    if (!g.m_visLists.empty())
        flags |= 0x100;
    if (!g.m_secondLayers.empty())
        flags |= 0x400;
    if (!g.m_lightnings.empty())
        flags |= 0x80;
    if (!g.m_streakSystems.empty())
        flags |= 0x200;
    if (!g.m_clouds.empty())
        flags |= 0x4;
    MwPut(&out, uint32_t(38));
    MwPut(&out, uint32_t(0));
    MwPut(&out, flags);
    MwPut(&out, g.m_modelSignature);
    MwPut(&out, g.m_visSignature);
    MwPut(&out, uint32_t(0));
    // The header holds layers and slots as totals over all materials, one byte each. Two materials
    // with 3 and 2 layers give 5, and a total above 255 does not fit.
    size_t layerCount = 0;
    for (const MwLayeredMaterial& m : g.m_layeredMaterials)
        layerCount += m.m_layers.size();
    size_t slotCount = 0, constCount = 0;
    for (const MwBinaryMaterial& m : g.m_binaryMaterials) {
        slotCount += m.m_slots.size();
        constCount += m.m_constants.size();
    }
    MwPut(&out, uint8_t(g.m_layeredMaterials.size())); // material counts 24-27
    MwPut(&out, uint8_t(g.m_binaryMaterials.size()));
    MwPut(&out, uint16_t(constCount));
    MwPut(&out, uint8_t(layerCount)); // 28-31
    MwPut(&out, uint8_t(slotCount));
    MwPut(&out, uint16_t(0));
    MwPut(&out, g.m_materialOption);
    MwPut(&out, g.m_classFlags);
    MwPut(&out, g.m_reduce1);
    MwPut(&out, g.m_reduce2);
    // From here the sections follow one another without markers, and their order is not that of
    // the flag bits: clouds have bit 0x4 but come last. Materials have no bit at all, their counts
    // in the header say whether they are there.
    if (flags & 0x2) {
        MwPut(&out, uint32_t(g.m_lights.size()));
        for (const auto& light : g.m_lights)
            MwPutBytes(&out, light.data(), 28);
    }
    if (!g.m_layeredMaterials.empty()) {
        // Layers are written field by field, so the layers of all materials are first gathered in
        // material order. With materials of 2 and 1 layers each array has three entries, and the
        // second material's layer is entry 2. The layer count in each record lets a reader split
        // the arrays again.
        std::vector<const MwLayer*> layers;
        for (const MwLayeredMaterial& m : g.m_layeredMaterials) {
            MwPut(&out, m.m_flags);
            MwPut(&out, m.m_shader);
            MwPut(&out, m.m_word);
            MwPut(&out, m.m_pixelShader);
            MwPut(&out, uint8_t(m.m_layers.size()));
            for (const MwLayer& layer : m.m_layers)
                layers.push_back(&layer);
        }
        for (const MwLayer* layer : layers)
            MwPut(&out, layer->m_flags);
        for (const MwLayer* layer : layers)
            MwPut(&out, layer->m_texture);
        for (const MwLayer* layer : layers)
            MwPut(&out, layer->m_transformHash);
        for (const MwLayer* layer : layers)
            MwPut(&out, layer->m_op);
        for (const MwLayer* layer : layers)
            MwPut(&out, layer->m_value);
        // This array exists only when the option byte in the header is nonzero, and the fourth
        // slot byte of the binary materials depends on the same byte.
        if (g.m_materialOption) {
            for (const MwLayer* layer : layers)
                MwPut(&out, layer->m_blit);
        }
    }
    if (!g.m_binaryMaterials.empty()) {
        std::vector<const std::array<uint8_t, 4>*> slots;
        std::vector<const std::string*> names;
        for (const MwBinaryMaterial& m : g.m_binaryMaterials) {
            MwPut(&out, m.m_flags);
            MwPut(&out, m.m_fileIndex);
            MwPut(&out, m.m_word);
            MwPut(&out, uint8_t(m.m_slots.size()));
            MwPut(&out, uint8_t(m.m_constants.size()));
            MwPut(&out, uint8_t(0));
            for (const auto& slot : m.m_slots)
                slots.push_back(&slot);
            for (const auto& name : m.m_constants)
                names.push_back(&name);
        }
        // A slot's four bytes are spread over up to three arrays: bytes 0 and 1 together, byte 2,
        // and byte 3 when the option is set.
        for (const auto* slot : slots)
            MwPutBytes(&out, slot->data(), 2);
        for (const auto* slot : slots)
            MwPut(&out, (*slot)[2]);
        if (g.m_materialOption) {
            for (const auto* slot : slots)
                MwPut(&out, (*slot)[3]);
        }
        // Constants without words of their own get two zeros, so these arrays stay as long as the
        // list of names.
        std::vector<std::array<uint32_t, 2>> words;
        for (const MwBinaryMaterial& m : g.m_binaryMaterials)
            for (size_t i = 0; i < m.m_constants.size(); ++i)
                words.push_back(i < m.m_constantWords.size() ? m.m_constantWords[i]
                                                             : std::array<uint32_t, 2>{});
        // All first words are written before all second words: {a, b} and {c, d} come out as a, c,
        // b, d.
        for (unsigned pass = 0; pass < 2; ++pass)
            for (const auto& word : words)
                MwPut(&out, word[pass]);
        for (const auto* name : names)
            MwPutBytes(&out, name->c_str(), name->size() + 1);
    }
    if (flags & 0x20) {
        // Cloth records differ in length and their total size stands in front of them, so they are
        // built in a buffer of their own first.
        MwBytes records;
        for (const MwCloth& c : g.m_cloths) {
            const MwBytes one = MwBuildCloth(c);
            records.insert(records.end(), one.begin(), one.end());
        }
        MwPut(&out, uint32_t(records.size()));
        MwPut(&out, uint32_t(g.m_cloths.size()));
        MwPutVector(&out, records);
    }
    if (flags & 0x80) {
        uint32_t bolts = 0, branches = 0;
        for (const MwLightning& l : g.m_lightnings) {
            bolts += uint32_t(l.m_bolts.size());
            branches += uint32_t(l.m_branches.size());
        }
        MwPut(&out, uint32_t(g.m_lightnings.size()));
        MwPut(&out, bolts);
        MwPut(&out, branches);
        for (const MwLightning& l : g.m_lightnings) {
            // Works on a copy because bytes 40 to 47 are overwritten with the real bolt and branch
            // counts. Whatever the caller left there is ignored.
            std::array<uint8_t, 48> record = l.m_record;
            const uint32_t counts[2] = {uint32_t(l.m_bolts.size()), uint32_t(l.m_branches.size())};
            std::memcpy(record.data() + 40, counts, 8);
            MwPutBytes(&out, record.data(), 48);
        }
        // The bolts of all the lightnings come before any branch. A reader hands them out by the
        // counts in the records, so the order of lightnings must be the same in all three loops.
        for (const MwLightning& l : g.m_lightnings)
            for (const auto& bolt : l.m_bolts)
                MwPutBytes(&out, bolt.data(), 24);
        for (const MwLightning& l : g.m_lightnings)
            for (const auto& branch : l.m_branches)
                MwPutBytes(&out, branch.data(), 16);
    }
    if (flags & 0x8) {
        MwPut(&out, uint32_t(g.m_geosets.size()));
        for (const MwGeoset& geoset : g.m_geosets)
            MwPutGeoset(&out, geoset);
    }
    if (flags & 0x10) {
        MwPut(&out, uint32_t(g.m_collisionLayers.size()));
        for (const MwCollisionLayer& layer : g.m_collisionLayers) {
            MwPut(&out, uint32_t(layer.m_indices.size()));
            MwPut(&out, uint32_t(layer.m_positions.size() / 3));
            MwPutVector(&out, layer.m_indices);
            MwPutVector(&out, layer.m_positions);
        }
    }
    if (flags & 0x400) {
        MwPut(&out, uint32_t(g.m_secondLayers.size()));
        for (const MwCollisionLayer& layer : g.m_secondLayers) {
            // This extra zero word is the only difference from the layout of the collision layers
            // above.
            MwPut(&out, uint32_t(0));
            MwPut(&out, uint32_t(layer.m_indices.size()));
            MwPut(&out, uint32_t(layer.m_positions.size() / 3));
            MwPutVector(&out, layer.m_indices);
            MwPutVector(&out, layer.m_positions);
        }
    }
    if (flags & 0x200) {
        MwPut(&out, uint32_t(g.m_streakSystems.size()));
        // The section depends on the streak systems alone. Emitters without any system are not
        // written unless the caller sets bit 0x200 itself.
        MwPut(&out, uint32_t(g.m_streakEmitters.size()));
        for (const auto& system : g.m_streakSystems)
            MwPutBytes(&out, system.data(), 16);
        for (const auto& emitter : g.m_streakEmitters)
            MwPutBytes(&out, emitter.data(), 84);
    }
    if (flags & 0x100) {
        MwPut(&out, uint32_t(g.m_visLists.size()));
        for (const auto& list : g.m_visLists) {
            MwPut(&out, uint32_t(list.size()));
            for (const auto& entry : list) {
                MwPut(&out, entry.first);
                MwPut(&out, entry.second);
            }
        }
    }
    if (flags & 0x4) {
        // Each kind of data goes to its own buffer in one pass over the clouds, because the file
        // wants all records first, then all emitters, planes, drags and types.
        MwBytes block, emitters, planes, drags, types;
        uint32_t emitterCount = 0, planeCount = 0;
        for (const MwCloud& c : g.m_clouds) {
            std::array<uint8_t, 88> record = c.m_record;
            const uint32_t counts[2] = {uint32_t(c.m_emitters.size()), uint32_t(c.m_planes.size())};
            // The last 8 of the record's 88 bytes are replaced by the real emitter and plane
            // counts, on a copy of the caller's record.
            std::memcpy(record.data() + 80, counts, 8);
            MwPutBytes(&block, record.data(), 88);
            for (const auto& e : c.m_emitters)
                MwPutBytes(&emitters, e.data(), 80);
            for (size_t i = 0; i < c.m_planes.size(); ++i) {
                MwPutBytes(&planes, c.m_planes[i].data(), 16);
                // Drags and types run parallel to the planes, so missing entries are filled with
                // zero to keep the three arrays the same length.
                MwPut(&drags, i < c.m_drags.size() ? c.m_drags[i] : 0.0f);
                MwPut(&types, i < c.m_types.size() ? c.m_types[i] : 0u);
            }
            emitterCount += counts[0];
            planeCount += counts[1];
        }
        for (const MwBytes* part : {&emitters, &planes, &drags, &types})
            block.insert(block.end(), part->begin(), part->end());
        // The size covers the cloud records and the arrays behind them, but not the three count
        // words that follow it.
        MwPut(&out, uint32_t(block.size()));
        MwPut(&out, uint32_t(g.m_clouds.size()));
        MwPut(&out, emitterCount);
        MwPut(&out, planeCount);
        MwPutVector(&out, block);
    }
    return out;
}

MwBytes MwBuildSkeleton(const MwSkeleton& s)
{
    MwBytes out;
    // Works as in the geometry writer: caller's bits first, then one for each list that has
    // entries. Cylinders and sequences get no bit, because their counts stand in the header.
    // Events and keys of sounds share bit 0x200, so either one brings in a section with both
    // counts.
    uint32_t flags = s.m_extraFlags;
    if (!s.m_actionPoints.empty())
        flags |= 0x8;
    if (!s.m_geoAnims.empty())
        flags |= 0x10;
    if (!s.m_colourTracks.empty())
        flags |= 0x40;
    if (!s.m_visTracks.empty())
        flags |= 0x80;
    if (!s.m_scaleTracks.empty())
        flags |= 0x400;
    if (!s.m_floatTracks.empty())
        flags |= 0x800;
    if (!s.m_vectorTracks.empty())
        flags |= 0x1000;
    if (!s.m_byteTracks.empty())
        flags |= 0x2000;
    if (!s.m_seqTimes.empty())
        flags |= 0x100;
    if (!s.m_soundEvents.empty() || !s.m_soundKeys.empty())
        flags |= 0x200;
    if (!s.m_deformers.empty())
        flags |= 0x4000;
    if (!s.m_eventKeys.empty())
        flags |= 0x8000;
    if (!s.m_texAnims.empty())
        flags |= 0x20;
    MwPut(&out, uint32_t(38));
    MwPut(&out, uint32_t(0));
    MwPut(&out, flags);
    MwPut(&out, s.m_modelSignature);
    MwPut(&out, s.m_visSignature);
    MwPut(&out, uint32_t(s.m_cylinders.size()));
    MwPut(&out, uint32_t(s.m_sequences.size()));
    MwPut(&out, s.m_classFlags);
    MwPut(&out, s.m_impostorDistance);
    MwPut(&out, s.m_value);
    MwPut(&out, s.m_factor);
    for (const auto& cylinder : s.m_cylinders)
        MwPutBytes(&out, cylinder.data(), 16);
    if (flags & 0x8) {
        MwPut(&out, uint32_t(s.m_actionPoints.size()));
        for (const auto& point : s.m_actionPoints)
            MwPutBytes(&out, point.data(), 24);
    }
    if (flags & 0x10) {
        MwPut(&out, uint32_t(s.m_geoAnims.size()));
        MwPut(&out, s.m_lastPop);
        // A bone is its pivot, flags and three 16-bit key counts, then translation, rotation and
        // scale data in turn. The counts come from the time lists, so each value list has to match
        // its times. A bone without keys ends after three zero counts.
        for (const MwGeoAnim& a : s.m_geoAnims) {
            MwPutBytes(&out, a.m_pivot, 12);
            MwPut(&out, a.m_flags);
            MwPut(&out, uint16_t(a.m_transTimes.size()));
            MwPut(&out, uint16_t(a.m_rotTimes.size()));
            MwPut(&out, uint16_t(a.m_scaleTimes.size()));
            MwPutDeltaDelta(&out, a.m_transTimes);
            MwPutVector(&out, a.m_translations);
            MwPutRotationKeys(&out, a.m_rotTimes, a.m_rotations);
            MwPutDeltaDelta(&out, a.m_scaleTimes);
            MwPutVector(&out, a.m_scales);
        }
    }
    if (flags & 0x100) {
        MwPut(&out, uint32_t(s.m_seqTimes.size()));
        for (const auto& t : s.m_seqTimes)
            MwPut(&out, t.first);
        for (const auto& t : s.m_seqTimes)
            MwPut(&out, t.second);
    }
    // There is no count here, since the number of sequences was already written in the header. The
    // fields go out one by one, which keeps struct padding out of the file.
    for (const MwSequence& q : s.m_sequences) {
        MwPut(&out, q.m_id);
        MwPut(&out, q.m_start);
        MwPut(&out, q.m_end);
        MwPut(&out, q.m_first);
        MwPut(&out, q.m_last);
        MwPut(&out, q.m_a);
        MwPut(&out, q.m_b);
    }
    if (flags & 0x4000) {
        MwPut(&out, uint32_t(s.m_deformers.size()));
        for (const MwDeformer& d : s.m_deformers) {
            MwPut(&out, d.m_word);
            MwPut(&out, d.m_key);
            MwPut(&out, d.m_variant);
            MwPut(&out, uint32_t(d.m_geoAnims.size()));
            MwPutVector(&out, d.m_geoAnims);
        }
    }
    if (flags & 0x200) {
        // Bit 16 of the count word says that each event's variant is written at full width instead
        // of one byte. Three wide events give 0x10003, so the count itself has to stay below
        // 65536.
        MwPut(&out, uint32_t(s.m_soundEvents.size()) | (s.m_wideSoundEvents ? 0x10000u : 0u));
        MwPut(&out, uint32_t(s.m_soundKeys.size()));
        for (const MwSoundEvent& e : s.m_soundEvents) {
            MwPut(&out, e.m_time);
            MwPut(&out, e.m_sequence);
            if (s.m_wideSoundEvents)
                MwPut(&out, e.m_variant);
            else
                MwPut(&out, uint8_t(e.m_variant));
            MwPut(&out, e.m_path);
            MwPut(&out, e.m_value);
            MwPutBytes(&out, e.m_pos, 6);
        }
        for (const auto& key : s.m_soundKeys)
            MwPutBytes(&out, key.data(), 12);
    }
    if (flags & 0x40) {
        MwPut(&out, uint32_t(s.m_colourTracks.size()));
        for (const MwTrack& t : s.m_colourTracks) {
            MwPut(&out, t.m_hash);
            MwPut(&out, uint32_t(t.m_times.size()));
            MwPutVector(&out, t.m_times);
            MwPutVector(&out, t.m_values);
        }
    }
    if (flags & 0x20) {
        MwPut(&out, uint32_t(s.m_texAnims.size()));
        MwPut(&out, uint32_t(0));
        for (const MwTexAnim& t : s.m_texAnims) {
            MwPutBytes(&out, t.m_base, 12);
            MwPut(&out, t.m_flags);
            MwPut(&out, t.m_hash);
            MwPut(&out, uint16_t(t.m_transTimes.size()));
            MwPut(&out, uint16_t(t.m_scaleTimes.size()));
            MwPutDeltaDelta(&out, t.m_transTimes);
            MwPutVector(&out, t.m_translations);
            MwPutDeltaDelta(&out, t.m_scaleTimes);
            MwPutVector(&out, t.m_scales);
        }
    }
    // Shared by the three kinds of track whose layout differs only in the type of the values. The
    // times are written plainly here, without the delta coding used for bones.
    auto tracks = [&out](const std::vector<MwTrack>& list) {
        MwPut(&out, uint32_t(list.size()));
        for (const MwTrack& t : list) {
            MwPut(&out, t.m_hash);
            MwPut(&out, uint32_t(t.m_times.size()));
            MwPutVector(&out, t.m_times);
            MwPutVector(&out, t.m_values);
        }
    };
    if (flags & 0x800)
        tracks(s.m_floatTracks);
    // Byte tracks come before vector tracks although their bit is the higher one; the reader
    // depends on this order.
    if (flags & 0x2000)
        tracks(s.m_byteTracks);
    if (flags & 0x1000)
        tracks(s.m_vectorTracks);
    if (flags & 0x8000) {
        MwPut(&out, uint32_t(s.m_eventKeys.size()));
        // Event keys are stored as three arrays, all times, then all kinds, then all names, so key
        // number i is entry i of each.
        for (const MwEventKey& k : s.m_eventKeys)
            MwPut(&out, k.m_time);
        for (const MwEventKey& k : s.m_eventKeys)
            MwPut(&out, k.m_kind);
        for (const MwEventKey& k : s.m_eventKeys)
            MwPut(&out, k.m_name);
    }
    if (flags & 0x80) {
        MwPut(&out, uint32_t(s.m_visTracks.size()));
        // A visibility track has an initial value and a list of times, with no value stored for
        // each time.
        for (const MwVisTrack& t : s.m_visTracks) {
            MwPut(&out, t.m_channel);
            MwPut(&out, uint32_t(t.m_times.size()));
            MwPut(&out, t.m_initial);
            MwPutVector(&out, t.m_times);
        }
    }
    if (flags & 0x400) {
        MwPut(&out, uint32_t(s.m_scaleTracks.size()));
        for (const MwTrack& t : s.m_scaleTracks) {
            MwPut(&out, t.m_hash);
            MwPut(&out, uint32_t(t.m_times.size()));
            MwPutVector(&out, t.m_times);
            MwPutVector(&out, t.m_values);
        }
    }
    return out;
}

MwBytes MwBuildFile(const MwFile& f)
{
    // Chunks are collected before anything is written, so that raw chunks can still replace built
    // ones by id.
    std::vector<std::pair<uint32_t, MwBytes>> chunks;
    auto versioned = [](uint32_t version, const std::vector<std::u16string>& strings,
                        bool counted) {
        MwBytes b;
        MwPut(&b, version);
        if (counted)
            MwPut(&b, uint32_t(strings.size()));
        MwPutStrings(&b, strings);
        return b;
    };
    if (f.m_hasGeometry)
        chunks.emplace_back(3000, MwBuildGeometry(f.m_geometry));
    if (f.m_hasSkeleton)
        chunks.emplace_back(3001, MwBuildSkeleton(f.m_skeleton));
    if (!f.m_collision.empty()) {
        MwBytes b;
        MwPut(&b, uint32_t(2));
        MwPut(&b, uint32_t(f.m_collision.size()));
        for (const auto& r : f.m_collision)
            MwPutBytes(&b, r.data(), 16);
        chunks.emplace_back(3002, b);
    }
    if (!f.m_textures.empty())
        chunks.emplace_back(3003, versioned(1, f.m_textures, true));
    if (!f.m_sounds.empty())
        chunks.emplace_back(3004, versioned(1, f.m_sounds, true));
    if (!f.m_animFiles.empty())
        chunks.emplace_back(3005, versioned(1, f.m_animFiles, true));
    if (!f.m_planes.empty()) {
        MwBytes b;
        MwPut(&b, uint32_t(1));
        MwPut(&b, uint32_t(f.m_planes.size()));
        for (const auto& set : f.m_planes) {
            MwPut(&b, set.first);
            MwPut(&b, uint32_t(set.second.size()));
            for (const auto& plane : set.second)
                MwPutBytes(&b, plane.data(), 16);
        }
        chunks.emplace_back(3007, b);
    }
    if (!f.m_materials.empty())
        chunks.emplace_back(3008, versioned(1, f.m_materials, true));
    if (!f.m_eventModels.empty())
        chunks.emplace_back(3009, versioned(1, f.m_eventModels, true));
    // The two images are dropped without notice for any other type, even if their buffers are
    // filled.
    if (f.m_type == 5) {
        if (!f.m_uiImage.empty())
            chunks.emplace_back(4003, f.m_uiImage);
        if (!f.m_uiImage2.empty())
            chunks.emplace_back(4010, f.m_uiImage2);
    }
    // A raw chunk takes the place of a built one with the same id, or goes to the end if there is
    // none. Because empty chunks are skipped below, a raw chunk 3001 without bytes removes the
    // skeleton from the file.
    for (const auto& raw : f.m_rawChunks) {
        bool replaced = false;
        for (auto& chunk : chunks)
            if (chunk.first == raw.first) {
                chunk.second = raw.second;
                replaced = true;
            }
        if (!replaced)
            chunks.push_back(raw);
    }
    // The file starts with four letters and one type byte. Each chunk then has an id, the size of
    // its contents without these 8 header bytes, and the contents.
    MwBytes out = {'f', 'f', 'l', 't', uint8_t(f.m_type)};
    for (const auto& chunk : chunks) {
        if (chunk.second.empty())
            continue;
        MwPut(&out, chunk.first);
        MwPut(&out, uint32_t(chunk.second.size()));
        MwPutVector(&out, chunk.second);
    }
    return out;
}

// Makes (n + 1) * (n + 1) vertices row by row in the z = 0 plane and two triangles for each cell.
// n must be at least 1, since it is a divisor, and at most 255, because 256 * 256 vertices use up
// the 16-bit indices.
MwGeoset MwMakeGrid(unsigned n, float size)
{
    MwGeoset g;
    const unsigned row = n + 1;
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x) {
            g.m_positions.insert(g.m_positions.end(),
                                 {size * float(x) / float(n), size * float(y) / float(n), 0.0f});
            g.m_normals.insert(g.m_normals.end(), {0.0f, 0.0f, 1.0f});
            g.m_uvs.insert(g.m_uvs.end(), {float(x) / float(n), float(y) / float(n)});
        }
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            // i is the cell's corner with the lowest x and y. For n = 2 a row has 3 vertices, and
            // the first cell gives the triangles 0, 1, 4 and 0, 4, 3.
            const uint16_t i = uint16_t(y * row + x);
            g.m_indices.insert(g.m_indices.end(), {i, uint16_t(i + 1), uint16_t(i + row + 1), i,
                                                   uint16_t(i + row + 1), uint16_t(i + row)});
        }
    return g;
}

// With split, each face gets its own four vertices and a flat normal, 24 in all. Without it, the
// faces share 8 corner vertices whose normals point along the diagonals. Both forms have 36
// indices and reach from -1 to 1.
MwGeoset MwMakeCube(bool split)
{
    MwGeoset g;
    // The faces come in pairs, negative side first, in the order z, y, x; the normal code below
    // takes axis and sign from the face number. The corners run so that the right-hand rule gives
    // an outward normal, which new or reordered entries have to keep.
    static const int s_faces[6][4][3] = {
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}, // -z
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     // +z
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, // -y
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     // +y
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}, // -x
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     // +x
    };
    static const float s_uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Turns a corner into a number with x worth 4, y worth 2 and z worth 1, so (1, -1, 1) is 5.
    // The loop that makes the shared vertices reads the same bits, and the two have to agree.
    auto cornerIndex = [](const int* c) {
        return uint16_t(((c[0] + 1) / 2) * 4 + ((c[1] + 1) / 2) * 2 + (c[2] + 1) / 2);
    };
    if (!split)
        for (unsigned i = 0; i < 8; ++i) {
            const float p[3] = {(i & 4) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                (i & 1) ? 1.0f : -1.0f};
            const float r = 1.0f / std::sqrt(3.0f);
            g.m_positions.insert(g.m_positions.end(), p, p + 3);
            g.m_normals.insert(g.m_normals.end(), {p[0] * r, p[1] * r, p[2] * r});
            g.m_uvs.insert(g.m_uvs.end(), {p[0] > 0 ? 1.0f : 0.0f, p[1] > 0 ? 1.0f : 0.0f});
        }
    for (unsigned f = 0; f < 6; ++f) {
        uint16_t v[4];
        for (unsigned k = 0; k < 4; ++k) {
            const int* c = s_faces[f][k];
            if (split) {
                v[k] = uint16_t(g.m_positions.size() / 3);
                g.m_positions.insert(g.m_positions.end(), {float(c[0]), float(c[1]), float(c[2])});
                float n[3] = {0, 0, 0};
                n[f / 2] = 0; // replaced below
                // Faces 0 and 1 lie on z, 2 and 3 on y, 4 and 5 on x; the odd one of each pair is
                // the positive side.
                const int axis = f < 2 ? 2 : f < 4 ? 1 : 0;
                n[axis] = (f % 2) ? 1.0f : -1.0f;
                g.m_normals.insert(g.m_normals.end(), n, n + 3);
                g.m_uvs.insert(g.m_uvs.end(), s_uv[k], s_uv[k] + 2);
            } else {
                v[k] = cornerIndex(c);
            }
        }
        g.m_indices.insert(g.m_indices.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    }
    return g;
}

// Puts all vertices in one group that uses one transform, replacing any earlier binding. The group
// size is taken from the positions at the time of the call, so bind after the mesh is complete. It
// has 16 bits, which limits a geoset bound this way to 65535 vertices.
void MwBindToTransform(MwGeoset* geoset, uint8_t transform)
{
    geoset->m_groupSizes = {uint16_t(geoset->m_positions.size() / 3)};
    geoset->m_groupTransforms = {1};
    geoset->m_transforms = {transform};
}

MwFile MwMakeCharacter(unsigned geosets, unsigned gridSize, unsigned keys)
{
    MwFile f;
    f.m_hasGeometry = f.m_hasSkeleton = true;
    f.m_geometry.m_reduce1 = 1.5f;
    f.m_geometry.m_reduce2 = 4.0f;
    for (unsigned i = 0; i < geosets; ++i) {
        MwGeoset g = MwMakeGrid(gridSize, 100.0f);
        // A gentle hill, so that reduction has work to do.
        for (size_t v = 0; v < g.m_positions.size(); v += 3)
            g.m_positions[v + 2] = 10.0f * std::sin(g.m_positions[v] * 0.05f + float(i)) *
                                   std::cos(g.m_positions[v + 1] * 0.04f);
        g.m_material = i;
        // The geosets share out the four bones made below in turn, so geoset 5 would go on bone 1.
        MwBindToTransform(&g, uint8_t(i % 4));
        f.m_geometry.m_geosets.push_back(std::move(g));
    }
    MwSkeleton& s = f.m_skeleton;
    s.m_cylinders.push_back({0.0f, 30.0f, 90.0f, 0.0f});
    for (unsigned a = 0; a < 4; ++a) {
        MwGeoAnim anim;
        anim.m_flags = a ? 1 : 0;
        for (unsigned k = 0; k < keys; ++k) {
            // Evenly spaced times suit MwPutDeltaDelta: from the third key on, each time costs one
            // byte. With 8 keys the last time is 7 * 3333 = 23331.
            const uint32_t t = k * 3333;
            anim.m_transTimes.push_back(t);
            anim.m_translations.insert(anim.m_translations.end(), {float(k), 0.0f, float(a)});
            anim.m_rotTimes.push_back(t);
            anim.m_rotations.push_back(
                {MwAngleWord(0.01f * float(k)), MwAngleWord(0.5f), MwAngleWord(-0.02f * float(k))});
        }
        anim.m_scaleTimes = {0};
        anim.m_scales = {1.0f, 1.0f, 1.0f};
        s.m_geoAnims.push_back(std::move(anim));
    }
    s.m_seqTimes = {{0, 1}, {50000, 2}, {100000, 3}, {150000, 4}};
    // The fourth and fifth numbers pick entries of m_seqTimes with the end excluded: 0 to 2 for
    // the first sequence, then 2 to 3 and 3 to 4, so each of the four entries belongs to one
    // sequence.
    s.m_sequences = {{0x100, 0, 50000, 0, 2, 1.0f, 0},
                     {0x200, 50000, 100000, 2, 3, 2.0f, 0},
                     {0x300, 100000, 150000, 3, 4, 3.0f, 0}};
    s.m_soundEvents = {{2000, 0x200}, {100, 0x100}, {0, 0xD3BDF2C9u}};
    s.m_soundKeys = {{{0, 0, 5}}};
    f.m_textures = {u"body.tex"};
    f.m_sounds = {u"step.wav"};
    return f;
}

// Removes the keys but keeps the bones with their pivots and flags, as geosets still refer to them
// by index. Times and values must go together: the writer counts only the times, and left-over
// values would shift everything after them.
void MwMakeStill(MwSkeleton* skeleton)
{
    for (MwGeoAnim& anim : skeleton->m_geoAnims) {
        anim.m_transTimes.clear();
        anim.m_translations.clear();
        anim.m_rotTimes.clear();
        anim.m_rotations.clear();
        anim.m_scaleTimes.clear();
        anim.m_scales.clear();
    }
}

// Replaces the sequence list and lays the new sequences end to end on one timeline, sorted by
// code. The sort is stable, so sequences with the same code keep the order in which they were
// given.
void MwSetSequences(MwSkeleton* skeleton, const std::vector<MwSequenceDesc>& sequences)
{
    std::vector<MwSequenceDesc> sorted(sequences);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MwSequenceDesc& a, const MwSequenceDesc& b) {
                         return a.m_code < b.m_code;
                     });
    skeleton->m_sequences.clear();
    skeleton->m_seqTimes.clear();
    // Sound events name a sequence, so those that belonged to the old list are removed with it.
    skeleton->m_soundEvents.clear();
    int32_t start = 0;
    for (const MwSequenceDesc& desc : sorted) {
        // One second is 100000 ticks, so 1.5 seconds become 150000. The rounded length also moves
        // the start of the next sequence, which leaves no gap between them.
        const int32_t length = int32_t(std::lround(double(desc.m_seconds) * 100000.0));
        MwSequence seq;
        seq.m_id = desc.m_code;
        seq.m_start = start;
        seq.m_end = start + length;
        seq.m_first = uint8_t(skeleton->m_seqTimes.size());
        // Trigger times are converted as given, without adding the sequence's start.
        for (const auto& trigger : desc.m_triggers)
            skeleton->m_seqTimes.push_back(
                {int32_t(std::lround(double(trigger.first) * 100000.0)), trigger.second});
        // The range ends are single bytes, so the total over all sequences is limited to 255. The
        // check comes before the cast to m_last, and if it throws, the skeleton has already lost
        // its old list and holds part of the new one.
        if (skeleton->m_seqTimes.size() > 255)
            throw std::length_error("more than 255 sequence triggers");
        seq.m_last = uint8_t(skeleton->m_seqTimes.size());
        seq.m_a = 1.0f;
        skeleton->m_sequences.push_back(seq);
        start += length;
    }
}

// Packs a 24-byte record: the key in bytes 0 to 3, the position in 4 to 15, the bone in 16 to 19
// and zeros in the rest. The bone index is not checked against the skeleton.
void MwAddActionPoint(MwSkeleton* skeleton, uint32_t key, const float at[3], uint32_t bone)
{
    std::array<uint8_t, 24> point{};
    std::memcpy(point.data(), &key, 4);
    std::memcpy(point.data() + 4, at, 12);
    std::memcpy(point.data() + 16, &bone, 4);
    skeleton->m_actionPoints.push_back(point);
}

MwFile MwMakeBlock(float halfSize, float top)
{
    // Starts from the smallest character to get bones, sequences and names, then replaces its
    // mesh, material and cylinder. The sequences remain, but without keys the bones do not move.
    MwFile file = MwMakeCharacter(1, 1, 1);
    MwMakeStill(&file.m_skeleton);
    MwGeoset cube = MwMakeCube(true);
    // Scaling the cube about the origin makes it reach from -halfSize to halfSize on every axis.
    // top goes only into the cylinder below and does not change the mesh.
    for (float& v : cube.m_positions)
        v *= halfSize;
    MwBindToTransform(&cube, 0);
    file.m_geometry.m_geosets = {cube};
    MwLayeredMaterial material;
    material.m_shader = 2;
    material.m_layers.push_back(MwLayer{});
    file.m_geometry.m_layeredMaterials = {material};
    file.m_skeleton.m_cylinders = {{0.0f, halfSize, top, 0.0f}};
    return file;
}

MwFile MwMakeArm()
{
    MwFile f;
    f.m_hasGeometry = f.m_hasSkeleton = true;
    // Two boxes: the upper arm on bone 0, the forearm on bone 1.
    for (unsigned i = 0; i < 2; ++i) {
        MwGeoset g = MwMakeCube(false);
        // Maps x from -1..1 to 0..10 for the first box and 10..20 for the second, so they meet at
        // x = 10, where the forearm has its pivot. y and z stay between -1 and 1.
        for (size_t v = 0; v < g.m_positions.size(); v += 3)
            g.m_positions[v] = g.m_positions[v] * 5.0f + 5.0f + 10.0f * float(i);
        g.m_material = 0;
        MwBindToTransform(&g, uint8_t(i));
        f.m_geometry.m_geosets.push_back(std::move(g));
    }
    // Track 0 shows the hand's action point and geoset 0, track 1 geoset 1.
    f.m_geometry.m_visLists = {{{3, 0}, {0, 0}}, {{0, 1}}};

    MwSkeleton& s = f.m_skeleton;
    s.m_cylinders.push_back({0.0f, 20.0f, 40.0f, 0.0f});
    std::array<uint8_t, 24> hand{};
    const uint32_t handKey = 0xAA01;
    // Action points lie in their bone's frame, from its pivot.
    const float handAt[3] = {10.0f, 0.0f, 0.0f};
    // The hand is 10 units along x from the forearm's pivot at 10, which puts it at x = 20 at
    // rest, the far end of the second box.
    const uint32_t handBone = 1;
    std::memcpy(hand.data(), &handKey, 4);
    std::memcpy(hand.data() + 4, handAt, 12);
    std::memcpy(hand.data() + 16, &handBone, 4);
    s.m_actionPoints.push_back(hand);

    // The last key falls on 280000, where the last sequence below ends, so the keys cover the
    // whole timeline.
    const std::vector<uint32_t> times = {0, 100000, 200000, 280000};
    const float upper[4] = {0.0f, 1.0f, 0.5f, 0.0f};
    const float fore[4] = {0.0f, -0.5f, 1.0f, 0.0f};
    MwGeoAnim upperArm;
    MwGeoAnim foreArm;
    foreArm.m_pivot[0] = 10.0f;
    foreArm.m_flags = 1u << 8; // child of the upper arm, one action point
    for (unsigned k = 0; k < 4; ++k) {
        upperArm.m_rotTimes.push_back(times[k]);
        upperArm.m_rotations.push_back({MwAngleWord(0), MwAngleWord(0), MwAngleWord(upper[k])});
        foreArm.m_rotTimes.push_back(times[k]);
        foreArm.m_rotations.push_back({MwAngleWord(0), MwAngleWord(0), MwAngleWord(fore[k])});
    }
    // A marker on the upper arm that faces the camera.
    MwGeoAnim marker;
    marker.m_pivot[0] = 5.0f;
    marker.m_flags = 1u | 0x40000000u;
    s.m_geoAnims = {upperArm, foreArm, marker};
    s.m_lastPop = 2;

    // The sequences join without gaps from 0 to 280000, and the last three share the id 0x40,
    // which makes this a sample for looking up a key with several matches. Their entry ranges are
    // empty because this skeleton has no m_seqTimes.
    s.m_sequences = {{0x10, 0, 100000, 0, 0, 1.0f, 30000},
                     {0x20, 100000, 200000, 0, 0, 2.0f, 0},
                     {0x30, 200000, 250000, 0, 0, 3.0f, 0},
                     {0x40, 250000, 260000, 0, 0, 4.0f, 0},
                     {0x40, 260000, 270000, 0, 0, 4.5f, 0},
                     {0x40, 270000, 280000, 0, 0, 5.0f, 0}};
    // The deformer keys 0x20 and 0x30 equal sequence ids from the list above, so the two lists
    // have to be changed together.
    s.m_deformers = {{0, 0x20, 0, {2}}, {0, 0x30, 1, {1, 2}}};
    // The last key has the largest signed 32-bit value as its time, later than the end of every
    // sequence here.
    s.m_eventKeys = {{50000, 0, 0}, {80000, 0, 0}, {0x7fffffff, 0, 0}};
    s.m_soundEvents = {{10000, 0x10, 0, 0, 1.0f, {1, 2, 3}}};
    s.m_visTracks = {{31, 0, {20000, 60000}}, {31, 1, {0, 150000}}};
    MwTexAnim tex;
    tex.m_transTimes = {0, 100000};
    // Three floats for each of the two times: the offset goes from 0 to 1 along the first axis in
    // 100000 ticks.
    tex.m_translations = {0, 0, 0, 1, 0, 0};
    s.m_texAnims = {tex};
    f.m_sounds = {u"swing.wav"};
    return f;
}

// ---- material effect files -------------------------------------------------

namespace {

// An effect file under construction: self-relative offsets are patched in
// once their targets are placed.
struct MwFx
{
    MwBytes m_out;
    // Places are kept as offsets into m_out, not as pointers, because the buffer may move each
    // time something is appended.
    std::vector<std::pair<size_t, size_t>> m_links; // field, target

    // Returns the offset of the new space, which is filled with zeros, so a header field that is
    // not set later reads as zero.
    size_t Reserve(size_t bytes)
    {
        const size_t at = m_out.size();
        m_out.resize(at + bytes);
        return at;
    }
    void Set(size_t at, uint32_t value) { std::memcpy(m_out.data() + at, &value, 4); }
    // Only records the pair. The field may be filled before or after other data is appended, but
    // it has to lie in reserved space by the time Finish runs.
    void Link(size_t field, size_t target) { m_links.push_back({field, target}); }
    size_t Wide(const std::u16string& text)
    {
        const size_t at = m_out.size();
        for (char16_t ch : text)
            MwPut(&m_out, uint16_t(ch));
        MwPut(&m_out, uint16_t(0));
        return at;
    }
    size_t Narrow(const std::string& text)
    {
        const size_t at = m_out.size();
        m_out.insert(m_out.end(), text.begin(), text.end());
        m_out.push_back(0);
        return at;
    }
    // An empty list adds nothing and returns the current end, so its link points at whatever is
    // placed next. A reader has to go by the count stored beside the link.
    size_t Words(const std::vector<uint32_t>& words)
    {
        const size_t at = m_out.size();
        for (uint32_t w : words)
            MwPut(&m_out, w);
        return at;
    }
    // Each offset counts from the field that holds it, not from the start of the file. The key
    // list of an effect file begins right behind the 76-byte header, so its field at 20 receives
    // 76 - 20 = 56.
    MwBytes Finish()
    {
        for (const auto& link : m_links)
            Set(link.first, uint32_t(int32_t(int64_t(link.second) - int64_t(link.first))));
        return m_out;
    }
};

} // namespace

// Writes the header with its counts, then the lists, then the records of each key and finally the
// strings. Nearly every placement is followed by a Link from the field that refers to it, and
// Finish turns these into offsets. m_ids decides for the whole file whether names and textures are
// given as ids or as paths.
MwBytes MwBuildEffectFile(const MwEffectFile& f)
{
    MwFx fx;
    fx.Reserve(76);
    std::memcpy(fx.m_out.data(), "TMET", 4);
    fx.Set(4, 1);
    fx.Set(8, 76);
    fx.Set(12, f.m_ids ? 1 : 0);
    const uint32_t keys = uint32_t(f.m_keys.size());
    const uint32_t names = uint32_t(f.m_ids ? f.m_nameIds.size() : f.m_namePaths.size());
    const uint32_t textures = uint32_t(f.m_ids ? f.m_textureIds.size() : f.m_texturePaths.size());
    fx.Set(16, keys);
    fx.Set(32, names);
    fx.Set(52, textures);
    fx.Set(60, uint32_t(f.m_colours.size()));

    std::vector<uint32_t> keyWords;
    for (const MwEffectKey& k : f.m_keys)
        keyWords.push_back(k.m_key);
    fx.Link(20, fx.Words(keyWords));
    // One word for each key, linked in the loop below as the entries are placed. The list for the
    // binary records works the same way.
    const size_t layeredList = fx.Reserve(keys * 4);
    fx.Link(28, layeredList);
    const size_t binaryList = fx.Reserve(keys * 4);
    fx.Link(40, binaryList);
    // With ids the list holds the numbers themselves. With paths the same words are reserved now
    // and become links once the strings are written near the end.
    const size_t nameList = f.m_ids ? fx.Words(f.m_nameIds) : fx.Reserve(names * 4);
    fx.Link(36, nameList);
    const size_t textureList = f.m_ids ? fx.Words(f.m_textureIds) : fx.Reserve(textures * 4);
    fx.Link(56, textureList);
    fx.Link(64, fx.Words(f.m_colours));
    const size_t constNameList = fx.Reserve(f.m_constNames.size() * 4);
    fx.Link(48, constNameList);
    const size_t values = fx.m_out.size();
    for (const auto& v : f.m_constValues)
        MwPutBytes(&fx.m_out, v.data(), 16);
    fx.Link(72, values);

    for (uint32_t k = 0; k < keys; ++k) {
        const MwEffectKey& key = f.m_keys[k];
        // The 28 bytes are the flags, the layer count and five links at offsets 8 to 24, one for
        // each array of layer fields gathered below.
        const size_t entry = fx.Reserve(28);
        fx.Link(layeredList + k * 4, entry);
        fx.Set(entry, key.m_flags);
        fx.Set(entry + 4, uint32_t(key.m_layers.size()));
        std::vector<uint32_t> arrays[5];
        for (const MwEffectLayer& l : key.m_layers) {
            arrays[0].push_back(l.m_op);
            arrays[1].push_back(l.m_texKind);
            arrays[2].push_back(l.m_texIndex);
            arrays[3].push_back(l.m_flags);
            arrays[4].push_back(uint32_t(l.m_coords));
        }
        for (unsigned a = 0; a < 5; ++a)
            fx.Link(entry + 8 + a * 4, fx.Words(arrays[a]));

        // Every key gets a full row of records, one of 32 bytes for each name, so the record of
        // name n is found at n * 32 without a search.
        const size_t block = fx.Reserve(size_t(names) * 32);
        fx.Link(binaryList + k * 4, block);
        for (uint32_t n = 0; n < names; ++n) {
            const size_t record = block + n * 32;
            // Stands in when the key has fewer binary entries than there are names, so the row
            // keeps its length. It must be declared ahead of the reference that may bind to it.
            const MwEffectBinary empty;
            const MwEffectBinary& b = n < key.m_binary.size() ? key.m_binary[n] : empty;
            if (f.m_ids)
                fx.Set(record, b.m_replacementId);
            else
                fx.Link(record, fx.Wide(b.m_replacementPath));
            fx.Set(record + 4, uint32_t(b.m_textures.size()));
            // Textures and constants are split into one array for each field, all linked from the
            // record; the two counts at offsets 4 and 16 tell how long they are.
            std::vector<uint32_t> kinds, indexes, constNames, constKinds, constValues;
            for (const auto& t : b.m_textures) {
                kinds.push_back(t.first);
                indexes.push_back(t.second);
            }
            for (const MwEffectConstant& c : b.m_constants) {
                constNames.push_back(c.m_name);
                constKinds.push_back(c.m_kind);
                constValues.push_back(c.m_value);
            }
            fx.Link(record + 8, fx.Words(kinds));
            fx.Link(record + 12, fx.Words(indexes));
            fx.Set(record + 16, uint32_t(b.m_constants.size()));
            fx.Link(record + 20, fx.Words(constNames));
            fx.Link(record + 24, fx.Words(constKinds));
            fx.Link(record + 28, fx.Words(constValues));
        }
    }
    if (!f.m_ids) {
        for (uint32_t n = 0; n < names; ++n)
            fx.Link(nameList + n * 4, fx.Wide(f.m_namePaths[n]));
        for (uint32_t t = 0; t < textures; ++t)
            fx.Link(textureList + t * 4, fx.Wide(f.m_texturePaths[t]));
    }
    // Constant names are narrow strings and are linked this way in both modes, since m_ids applies
    // only to names and textures.
    for (size_t c = 0; c < f.m_constNames.size(); ++c)
        fx.Link(constNameList + c * 4, fx.Narrow(f.m_constNames[c]));
    return fx.Finish();
}
