/*
 * Unpacks stored model data into the form the runtime reads: variable-length deltas, packed unit
 * vectors, rotation keys and whole geosets. The stream decoders read forward through a cursor and
 * append to a byte array, so the order of their reads is the stored order and must not change.
 * Rotation keys pass through both delta readers and the matrix conversion; a geoset passes through
 * the unit vector decoder, the vertex interleaver and the index reducer before its level counts
 * are filled in. A decoder that fails returns false and can leave bytes it has already appended,
 * which the failure logger discards by clearing the array.
 */
#include "engine/model/mdlcodec.h"

#include "base/rtl/file.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <cmath>
#include <vector>

// Reads a magnitude of up to 16 bits: 6 from the first byte, 7 from the second and 3 from the
// third. Bit 7 says that another byte follows, and bit 6 of the first byte means subtract. Bytes
// C5 02 give 5 + (2 << 6) = 133 with the subtract bit set, so a base of 1000 becomes 867. The
// result wraps at 16 bits, and `out` is left alone on failure.
bool ExpandSignedDeltaVLEToWord(MdlCursor* cursor, uint16_t* out, uint16_t base)
{
    int level = -1;
    uint32_t value = 0;
    uint8_t b0 = 0, b1 = 0, b2 = 0;
    if (!cursor->Read(&b0))
        level = 0;
    else {
        value = b0 & 0x3F;
        if (b0 & 0x80) {
            if (!cursor->Read(&b1))
                level = 1;
            else {
                value |= uint32_t(b1 & 0x7F) << 6;
                if (b1 & 0x80) {
                    if (!cursor->Read(&b2))
                        level = 2;
                    else if (b2 > 7)
                        level = 3;
                    else
                        value |= uint32_t(b2) << 13;
                }
            }
        }
    }
    // Levels 0 to 2 tell which byte was missing; level 3 is a third byte whose bits would not fit
    // in 16.
    if (level >= 0) {
        LogMsg(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
        return false;
    }
    *out = uint16_t((b0 & 0x40) ? base - value : base + value);
    return true;
}

// Each value is predicted by continuing the last step, and only the error is stored. Bytes 00 61
// 41 give 0, then 0 + 33 = 33, then a prediction of 66 plus 1 = 67. Evenly spaced values thus cost
// one byte each. Bit 6 set means add here, the reverse of the 16-bit reader above.
bool ExpandUnsignedDeltaDeltaVLEToDword(TArray<uint8_t>* out, MdlCursor* cursor, unsigned count)
{
    uint32_t last1 = 0, last2 = 0;
    for (unsigned i = 0; i < count; ++i) {
        uint8_t b0;
        if (!cursor->Read(&b0))
            return false;
        uint32_t value = b0 & 0x3F;
        int level = -1;
        bool more = (b0 & 0x80) != 0;
        // Bits already filled before each further byte: 6 from the first byte, then 7 more each
        // time.
        static const unsigned s_shift[4] = {6, 13, 20, 27};
        for (unsigned n = 0; more && n < 4; ++n) {
            uint8_t b;
            if (!cursor->Read(&b)) {
                level = int(n);
                break;
            }
            // The fifth byte has room for only 5 bits (27 + 5 = 32), so 32 or more is refused,
            // which also rules out a continuation bit.
            if (n == 3) {
                if (b >= 32) {
                    level = 4;
                    break;
                }
                value |= uint32_t(b) << 27;
                more = false;
            } else {
                value |= uint32_t(b & 0x7F) << s_shift[n];
                more = (b & 0x80) != 0;
            }
        }
        if (level < 0) {
            const uint32_t prediction = 2 * last1 - last2;
            const uint32_t next = (b0 & 0x40) ? prediction + value : prediction - value;
            // The values must not fall; equal neighbours are accepted.
            if (next < last1) {
                LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", next,
                       last1, last2, value);
                level = 5;
            } else {
                MdlPutValue(out, next);
                last2 = last1;
                last1 = next;
            }
        }
        if (level >= 0) {
            LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
            return false;
        }
    }
    return true;
}

// Four bytes hold x in 16 bits and y in 15, both scaled to -1 to 1, and the sign of z in the top
// bit of the second word. The size of z is worked out from x and y. Words 8000 and 4000 (hex) give
// about (0, 0, 1), and C000 as the second word turns z to -1.
bool MdlDecodeUnitVectors(unsigned count, const uint8_t* packed, float* out)
{
    for (unsigned i = 0; i < count; ++i) {
        uint16_t codeX, codeY;
        std::memcpy(&codeX, packed + 4 * size_t(i), 2);
        std::memcpy(&codeY, packed + 4 * size_t(i) + 2, 2);
        const float x = float(codeX) * 3.0518044e-05f - 1.0f;
        const float y = float(codeY & 0x7FFF) * 6.103702e-05f - 1.0f;
        // The corners of the x-y square lie outside the unit circle: x = y = 1 sums to 2. Holding
        // the sum at 1 keeps the root below from going negative.
        const float s = std::fmin(x * x + y * y, 1.0f);
        float z = std::sqrt(1.0f - s);
        if (codeY & 0x8000)
            z = -z;
        // Content that is no unit vector fails the conversion.
        if (!(std::fabs(z * z + s - 1.0f) < 0.14f))
            return false;
        out[3 * size_t(i)] = x;
        out[3 * size_t(i) + 1] = y;
        out[3 * size_t(i) + 2] = z;
    }
    return true;
}

// Expects a rotation matrix and writes x, y, z, w. The branch follows the trace if it is positive
// and otherwise the largest diagonal element, so for a true rotation r is about 1 or more and the
// division stays accurate. The identity has trace 3, r = 2 and w = 1; diag(1, -1, -1) has trace -1
// and takes the next branch, with r = 2 and x = 1.
void MdlMatrixToQuaternion(const float m[3][3], float q[4])
{
    const float t = m[0][0] + m[1][1] + m[2][2];
    float& x = q[0];
    float& y = q[1];
    float& z = q[2];
    float& w = q[3];
    if (t > 0) {
        const float r = std::sqrt(t + 1.0f);
        w = r / 2;
        const float k = 0.5f / r;
        x = k * (m[1][2] - m[2][1]);
        y = k * (m[2][0] - m[0][2]);
        z = k * (m[0][1] - m[1][0]);
    } else if (m[1][1] < m[0][0] && m[0][0] > m[2][2]) {
        const float r = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0f);
        x = r / 2;
        // A zero root, which no true rotation gives here, yields zero components instead of a
        // division by zero.
        const float k = r == 0 ? r : 0.5f / r;
        w = k * (m[1][2] - m[2][1]);
        y = k * (m[1][0] + m[0][1]);
        z = k * (m[2][0] + m[0][2]);
    } else if (m[1][1] > m[2][2]) {
        const float r = std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1.0f);
        y = r / 2;
        const float k = r == 0 ? r : 0.5f / r;
        w = k * (m[2][0] - m[0][2]);
        z = k * (m[2][1] + m[1][2]);
        x = k * (m[1][0] + m[0][1]);
    } else {
        const float r = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0f);
        z = r / 2;
        const float k = r == 0 ? r : 0.5f / r;
        w = k * (m[0][1] - m[1][0]);
        x = k * (m[2][0] + m[0][2]);
        y = k * (m[2][1] + m[1][2]);
    }
}

namespace {

// `out` must not be `a` or `b`, since their elements are still read after the first results are
// written.
void MdlMatMul(const float a[3][3], const float b[3][3], float out[3][3])
{
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

} // namespace

// Appends all `count` dwords first and then all quaternions of four floats, 20 bytes per key in
// total. The stream has the same order, so the dwords must be read before the angles.
bool MdlDecodeRotationKeys(TArray<uint8_t>* out, MdlCursor* cursor, unsigned count)
{
    if (!ExpandUnsignedDeltaDeltaVLEToDword(out, cursor, count))
        return false;
    uint16_t words[3] = {0, 0, 0};
    float previous[4] = {0, 0, 0, 1};
    for (unsigned key = 0; key < count; ++key) {
        float angle[3];
        for (unsigned c = 0; c < 3; ++c) {
            // Each angle is stored as the change from the same angle of the key before, starting
            // from word 0. The base is passed by value, so the word can be updated in place.
            if (!ExpandSignedDeltaVLEToWord(cursor, &words[c], words[c]))
                return false;
            // Maps 0 to 65535 onto -pi to pi, so word 0 is -pi and 32768 is almost zero.
            angle[c] = float(words[c]) * 9.5875264e-05f - 3.1415927f;
        }
        const float cx = std::cos(angle[0]), sx = std::sin(angle[0]);
        const float cy = std::cos(angle[1]), sy = std::sin(angle[1]);
        const float cz = std::cos(angle[2]), sz = std::sin(angle[2]);
        const float rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
        const float ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
        const float rz[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
        float rxy[3][3], m[3][3];
        // The product is x, then y, then z, and another order would give other rotations. The sign
        // layout matches MdlMatrixToQuaternion: a small turn a about x alone gives (sin(a/2), 0,
        // 0, cos(a/2)).
        MdlMatMul(rx, ry, rxy);
        MdlMatMul(rxy, rz, m);
        float q[4];
        MdlMatrixToQuaternion(m, q);
        const float magSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // Written as a negated test so that a NaN is refused too.
        if (!(std::fabs(1.0f - magSq) <= 0.1f)) {
            LogMsg(2, "Model rotation key %u has a broken quaternion", key);
            return false;
        }
        // q and -q are the same rotation. The first key gets a w that is not negative, and each
        // later key the sign nearer to the key before, so that blending neighbours takes the short
        // way. After (0, 0, 0, 1), a key of (0, 0, 0, -1) is negated.
        const bool flip = key ? q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] +
                                        q[3] * previous[3] <
                                    0
                              : q[3] < 0;
        if (flip)
            for (float& v : q)
                v = -v;
        std::memcpy(previous, q, sizeof(q));
        MdlPut(out, q, sizeof(q));
    }
    return true;
}

// Makes up to two shorter index lists over the same vertices. An empty list means that the level
// has none of its own: n1 then equals indexCount, and n2 equals n1. Both levels are reduced from
// the full indices, not one from the other.
bool MdlReduceGeosetIndices(float reduce1, float reduce2, uint32_t grFvf, unsigned vertexCount,
                            const void* vertices, unsigned indexCount, const uint16_t* indices,
                            unsigned seamCount, const uint8_t* seams, unsigned* n1, unsigned* n2,
                            TArray<uint16_t>* ib1, TArray<uint16_t>* ib2)
{
    *n1 = *n2 = indexCount;
    ib1->Clear();
    ib2->Clear();
    if (reduce1 == 0 && reduce2 == 0)
        return true;
    // A seam entry is 12 bytes and starts with a vertex index; these vertices are handed to the
    // reducer as locked.
    std::vector<uint16_t> locked(seamCount);
    for (unsigned i = 0; i < seamCount; ++i)
        std::memcpy(&locked[i], seams + 12 * size_t(i), 2);
    MeshAdjacency adjacency;
    MeshBuildAdjacency(GrFvfGetStride(grFvf), vertexCount, vertices, indexCount, indices, 0.1f,
                       &adjacency);
    // A level must save more than a tenth to be worth storing. Of 3000 indices, a list of 2697 is
    // kept and one of 2700 is dropped.
    auto keep = [&](const TArray<uint16_t>& list) {
        const double count = list.Count();
        return count < 0.9 * double(indexCount);
    };
    if (reduce1 != 0) {
        MeshReduce(grFvf, vertexCount, vertices, indexCount, indices, seamCount, locked.data(),
                   adjacency, reduce1, 100.0f, 100.0f, ib1);
        if (ib1->Count() >= MDL_GEOSET_MAX_INDICES) {
            LogMsg(2, "Model geoset level 1 keeps %u indices", ib1->Count());
            return false;
        }
        if (keep(*ib1))
            *n1 = ib1->Count();
        else
            ib1->Clear();
    }
    *n2 = *n1;
    if (reduce2 != 0) {
        MeshReduce(grFvf, vertexCount, vertices, indexCount, indices, seamCount, locked.data(),
                   adjacency, reduce2, 100.0f, 100.0f, ib2);
        if (ib2->Count() >= MDL_GEOSET_MAX_INDICES) {
            LogMsg(2, "Model geoset level 2 keeps %u indices", ib2->Count());
            return false;
        }
        if (keep(*ib2))
            *n2 = ib2->Count();
        else
            ib2->Clear();
    }
    return true;
}

// Reads one packed geoset and appends a 36-byte header, the index lists, the interleaved vertices,
// the group transforms, the transform list and the seams. Failures after the header is written
// leave it in `out`, so the caller has to discard the output.
bool MdlExpandGeoset(MdlCursor* cursor, TArray<uint8_t>* out, bool vertexFormatOption,
                     float reduce1, float reduce2)
{
    uint32_t header[8];
    if (!cursor->Read(&header))
        return false;
    const uint32_t flags = header[0], material = header[1], indexCount = header[2],
                   vertexCount = header[3], texSets = header[4], groupCount = header[5],
                   transformCount = header[6], seamCount = header[7];
    // Indices are 16 bits wide and so reach at most 65536 vertices; eight sets is the size of
    // texStreams below.
    if (!indexCount || !vertexCount || indexCount % 3 || vertexCount > 65536 || texSets > 8)
        return false;
    const uint8_t* indexBytes = cursor->Take(size_t(indexCount) * 2);
    const uint8_t* positions = cursor->Take(size_t(vertexCount) * 12);
    const uint8_t* normals = cursor->Take(size_t(vertexCount) * 4);
    const uint8_t* stream2 = (flags & 0x8) ? cursor->Take(size_t(vertexCount) * 4) : nullptr;
    const uint8_t* stream3 = (flags & 0x10) ? cursor->Take(size_t(vertexCount) * 4) : nullptr;
    if (!indexBytes || !positions || !normals || ((flags & 0x8) && !stream2) ||
        ((flags & 0x10) && !stream3))
        return false;
    uint16_t runsU, runsV;
    if (!cursor->Read(&runsU) || !cursor->Read(&runsV))
        return false;
    const uint8_t* lengthsU = cursor->Take(size_t(runsU) * 2);
    const uint8_t* lengthsV = cursor->Take(size_t(runsV) * 2);
    const uint8_t* intsU = cursor->Take(size_t(runsU) * 2);
    const uint8_t* intsV = cursor->Take(size_t(runsV) * 2);
    const uint8_t* fractions = cursor->Take(size_t(texSets) * vertexCount * 4);
    const uint8_t* groupSizes = cursor->Take(size_t(groupCount) * 2);
    const uint8_t* groupTransforms = cursor->Take(groupCount);
    const uint8_t* transforms = cursor->Take(transformCount);
    const uint8_t* seams = cursor->Take(size_t(seamCount) * 12);
    // A null array is accepted only where its count is zero.
    if ((runsU && (!lengthsU || !intsU)) || (runsV && (!lengthsV || !intsV)) ||
        (texSets && !fractions) || (groupCount && (!groupSizes || !groupTransforms)) ||
        (transformCount && !transforms) || (seamCount && !seams))
        return false;
    // Texture coordinates need a run for each axis.
    if (texSets && (!runsU || !runsV))
        return false;
    // The loader takes only groups that fit their transforms.
    if (!MdlFvfGroupsFit(groupTransforms, groupCount, 1, transformCount)) {
        LogMsg(2, "Model geoset groups do not fit its %u transforms", transformCount);
        return false;
    }

    std::vector<uint16_t> indices(indexCount);
    std::memcpy(indices.data(), indexBytes, size_t(indexCount) * 2);
    // Must come before the reducer, which is given these indices to use on the vertex buffer.
    for (uint16_t index : indices)
        if (index >= vertexCount) {
            LogMsg(2, "Model geoset index %u beyond its %u vertices", index, vertexCount);
            return false;
        }

    uint32_t modelFvf;
    unsigned stride;
    MdlFvfFromDesc(true, stream2 != nullptr, stream3 != nullptr, vertexFormatOption, texSets,
                   groupCount, &modelFvf, &stride);
    // The record stores the file's format code, while the vertices are laid out by the converted
    // one, so both must agree on the stride.
    const uint32_t grFvf = MdlConvertFileFvf(modelFvf);
    ASSERT_MSG(stride == GrFvfGetStride(grFvf), "mdlVertexStride==grVertexStride");

    // An offset from the start of `out`, as the array may already hold data and may move while it
    // grows.
    const unsigned headerAt = out->Count();
    MdlPutValue(out, uint16_t(material));
    MdlPutValue(out, uint16_t((flags & 0x20) ? 1 : 0));
    MdlPutValue(out, indexCount);
    // The two zeros, at offsets 8 and 12 of the header, hold places for the level 1 and level 2
    // index counts, known only after the reduction.
    MdlPutValue(out, uint32_t(0));
    MdlPutValue(out, uint32_t(0));
    MdlPutValue(out, vertexCount);
    MdlPutValue(out, modelFvf);
    MdlPutValue(out, groupCount);
    MdlPutValue(out, transformCount);
    MdlPutValue(out, seamCount);

    std::vector<float> pos(size_t(vertexCount) * 3), norm(size_t(vertexCount) * 3);
    std::vector<float> f1, f2;
    std::memcpy(pos.data(), positions, pos.size() * 4);
    bool ok = MdlDecodeUnitVectors(vertexCount, normals, norm.data());
    if (stream2) {
        f1.resize(size_t(vertexCount) * 3);
        ok = ok && MdlDecodeUnitVectors(vertexCount, stream2, f1.data());
    }
    if (stream3) {
        f2.resize(size_t(vertexCount) * 3);
        ok = ok && MdlDecodeUnitVectors(vertexCount, stream3, f2.data());
    }
    if (!ok) {
        LogMsg(2, "Model geoset holds a broken unit vector");
        return false;
    }

    // Texture coordinates: integer parts from runs, fractions per pair.
    std::vector<std::vector<float>> tex(texSets, std::vector<float>(size_t(vertexCount) * 2));
    unsigned runU = 0, runV = 0, countU = 0, countV = 0;
    auto u16At = [](const uint8_t* p, unsigned i) {
        uint16_t v;
        std::memcpy(&v, p + 2 * size_t(i), 2);
        return v;
    };
    // Fractions are stored vertex by vertex with the sets side by side: with two sets, pair 5 is
    // set 1 of vertex 2. U and V have separate runs of integer parts, each shared by consecutive
    // pairs. Integer -1 with fraction 16384 gives about -0.75.
    for (unsigned pair = 0; pair < texSets * vertexCount; ++pair) {
        const int16_t intU = int16_t(u16At(intsU, runU)), intV = int16_t(u16At(intsV, runV));
        const float u = float(u16At(fractions, 2 * pair)) * 1.5259022e-05f + float(intU);
        const float v = float(u16At(fractions, 2 * pair + 1)) * 1.5259022e-05f + float(intV);
        tex[pair % texSets][2 * size_t(pair / texSets)] = u;
        tex[pair % texSets][2 * size_t(pair / texSets) + 1] = v;
        // The last run is never left, so it covers all remaining pairs and the run index stays in
        // range. Lengths 3 and 5 over 10 pairs give the second integer to the last 7.
        if (++countU == u16At(lengthsU, runU) && runU + 1 < runsU) {
            ++runU;
            countU = 0;
        }
        if (++countV == u16At(lengthsV, runV) && runV + 1 < runsV) {
            ++runV;
            countV = 0;
        }
    }
    std::vector<unsigned> groups(groupCount);
    for (unsigned g = 0; g < groupCount; ++g)
        groups[g] = u16At(groupSizes, g);

    std::vector<uint8_t> vertexBuffer(size_t(stride) * vertexCount, 0);
    const float* texStreams[8] = {};
    for (unsigned s = 0; s < texSets; ++s)
        texStreams[s] = tex[s].data();
    MdlFvfInterleave(vertexBuffer.data(), grFvf, stride, vertexCount, pos.data(), norm.data(),
                     stream2 ? f1.data() : nullptr, stream3 ? f2.data() : nullptr, texStreams,
                     groupCount, groups.data());

    // Each flag turns off one level; a factor of zero makes the reducer skip it. Level 2 can still
    // be made without level 1.
    if (flags & 0x2)
        reduce1 = 0;
    if (flags & 0x4)
        reduce2 = 0;
    unsigned n1, n2;
    TArray<uint16_t> ib1, ib2;
    if (!MdlReduceGeosetIndices(reduce1, reduce2, grFvf, vertexCount, vertexBuffer.data(),
                                indexCount, indices.data(), seamCount, seams, &n1, &n2, &ib1, &ib2))
        return false;
    MdlPokeValue(out, headerAt + 8, uint32_t(n1));
    MdlPokeValue(out, headerAt + 12, uint32_t(n2));
    MdlPut(out, indices.data(), indices.size() * 2);
    // A level is written only if its count differs from the level before, so the counts alone tell
    // which lists are present. Counts of 3000, 1500 and 1500 store 4500 indices, and level 2 uses
    // the list of level 1.
    if (n1 != indexCount)
        MdlPut(out, ib1.Ptr(), ib1.Bytes());
    if (n2 != n1)
        MdlPut(out, ib2.Ptr(), ib2.Bytes());
    MdlPut(out, vertexBuffer.data(), vertexBuffer.size());
    // Group and transform entries are single bytes in the stream and become dwords here.
    for (unsigned g = 0; g < groupCount; ++g)
        MdlPutValue(out, uint32_t(groupTransforms[g]));
    for (unsigned t = 0; t < transformCount; ++t)
        MdlPutValue(out, uint32_t(transforms[t]));
    if (seamCount)
        MdlPut(out, seams, size_t(seamCount) * 12);
    return true;
}

// Gives a number for the log to tell inputs apart. The single byte 1 turns the start value into
// A20B56F0, and doubling in 32 bits gives 4416ADE0. With no bytes, the start value is returned and
// `data` is not touched.
uint32_t MdlDecompChecksum(unsigned bytes, const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = 0xA20B56F5;
    for (unsigned i = 0; i < bytes; ++i) {
        const uint32_t c = p[i];
        h ^= c ^ (c * 4);
        h *= 2;
    }
    return h;
}

// Accepts a null name or null data, but `out` must exist. Clearing it at the end keeps
// half-expanded data from being used.
void MdlDecompLogFailure(const char16_t* modelName, uint32_t chunkId, TArray<uint8_t>* out,
                         unsigned bytes, const void* data, uint32_t flags)
{
    ASSERT_MSG(out, "dst");
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    LogMsgW(2, u"Model Decomp failed on '%s' chunk %u size %u flags %x",
            modelName ? FileGetDisplayName(modelName, display) : u"", chunkId, bytes, flags);
    LogMsg(2, "checksum %x", data ? MdlDecompChecksum(bytes, data) : MdlDecompChecksum(0, nullptr));
    out->Clear();
}
