// Codecs of the stored model chunks: signed delta and delta-delta codes,
// packed unit vectors, rotation keys, texture coordinate runs, the expansion
// of one stored geoset into its runtime form with its two lower levels of
// detail, and the failure log of a chunk conversion. Every read goes through
// a cursor that stops at the end of its chunk.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>
#include <cstring>

// A read position inside one stored chunk.
struct MdlCursor
{
    const uint8_t* m_pos;
    const uint8_t* m_end;

    unsigned Left() const { return unsigned(m_end - m_pos); }
    // The next `bytes` bytes (advancing), or null when they run past the end.
    const uint8_t* Take(size_t bytes)
    {
        if (bytes > size_t(m_end - m_pos))
            return nullptr;
        const uint8_t* p = m_pos;
        m_pos += bytes;
        return p;
    }
    template <typename T>
    bool Read(T* value)
    {
        const uint8_t* p = Take(sizeof(T));
        if (!p)
            return false;
        std::memcpy(value, p, sizeof(T));
        return true;
    }
};

// Appends plain bytes or one value to a byte array.
inline void MdlPut(TArray<uint8_t>* out, const void* data, size_t bytes)
{
    out->Append(static_cast<const uint8_t*>(data), unsigned(bytes));
}
template <typename T>
inline void MdlPutValue(TArray<uint8_t>* out, T value)
{
    MdlPut(out, &value, sizeof(T));
}
template <typename T>
inline void MdlPokeValue(TArray<uint8_t>* out, unsigned offset, T value)
{
    std::memcpy(out->Ptr() + offset, &value, sizeof(T));
}

// The largest index count of a lower level of detail.
const unsigned MDL_GEOSET_MAX_INDICES = 65535;

// One signed delta code against `base`.
bool ExpandSignedDeltaVLEToWord(MdlCursor* cursor, uint16_t* out, uint16_t base);
// A block of `count` non-decreasing values, each coded against the linear
// prediction from the two before; appended to `out` as u32.
bool ExpandUnsignedDeltaDeltaVLEToDword(TArray<uint8_t>* out, MdlCursor* cursor, unsigned count);
// Packed unit vectors to float triples; false when a vector's length is
// broken (its code cannot come from a unit vector).
bool MdlDecodeUnitVectors(unsigned count, const uint8_t* packed, float* out);
// A rotation key block: count key times then count quaternions (x, y, z, w),
// appended to `out`; false on a parse error or a broken quaternion.
bool MdlDecodeRotationKeys(TArray<uint8_t>* out, MdlCursor* cursor, unsigned count);
// Quaternion (x, y, z, w) of a 3 x 3 rotation matrix m[row][column].
void MdlMatrixToQuaternion(const float m[3][3], float q[4]);

// Converts one stored geoset into one runtime geoset appended to `out`.
bool MdlExpandGeoset(MdlCursor* cursor, TArray<uint8_t>* out, bool vertexFormatOption,
                     float reduce1, float reduce2);

// The lower levels of detail of a geoset: `n1`/`n2` are the index counts
// kept (n0 when a level is off or reduces too little) and `ib1`/`ib2` their
// lists. False when a reduced list holds too many indices to store.
bool MdlReduceGeosetIndices(float reduce1, float reduce2, uint32_t grFvf, unsigned vertexCount,
                            const void* vertices, unsigned indexCount, const uint16_t* indices,
                            unsigned seamCount, const uint8_t* seams, unsigned* n1, unsigned* n2,
                            TArray<uint16_t>* ib1, TArray<uint16_t>* ib2);

// The diagnostic checksum of a stored chunk's bytes.
uint32_t MdlDecompChecksum(unsigned bytes, const void* data);
// Logs a failed chunk conversion and empties `out`.
void MdlDecompLogFailure(const char16_t* modelName, uint32_t chunkId, TArray<uint8_t>* out,
                         unsigned bytes, const void* data, uint32_t flags);
