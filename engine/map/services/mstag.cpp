/*
 * Reads and writes tagged records in byte buffers. The reading side checks each size against the
 * bytes left and moves the caller's cursor only on success, so after a failed read the same
 * position can be tried with another tag. The writing side appends to an array; a length not yet
 * known is written as a placeholder and patched once the payload is in. Multi-byte values are put
 * together with shifts, so their byte order does not depend on the machine.
 */
#include "engine/map/services/mstag.h"

#include <cstring>

bool MsChunkReadAnyTag(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned* outTag,
                       uint32_t* outBytes)
{
    ASSERT(cursor && *cursor && end);
    const uint8_t* p = *cursor;
    if (p >= end)
        return false;
    unsigned tag = *p++;
    if (stage == MAP_STAGE_STRIP) {
        ASSERT_MSG(outBytes == nullptr, "bytes == NULL");
    } else {
        if (size_t(end - p) < 4)
            return false;
        uint32_t bytes = MsGetU32(p);
        p += 4;
        // Comparing the count with the bytes left, instead of adding it to p, keeps a huge count
        // from overflowing the pointer.
        if (size_t(end - p) < bytes)
            return false;
        if (outBytes)
            *outBytes = bytes;
    }
    if (outTag)
        *outTag = tag;
    *cursor = p;
    return true;
}

bool MsChunkReadTag(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned tag,
                    uint32_t* outBytes)
{
    ASSERT_MSG(tag < 256, "tag < 256");
    const uint8_t* p = *cursor;
    unsigned found;
    uint32_t bytes = 0;
    // The Stripped stage has no length and MsChunkReadAnyTag asserts on a length pointer there, so
    // null goes in and the caller's outBytes receives 0.
    if (!MsChunkReadAnyTag(stage, &p, end, &found, stage == MAP_STAGE_STRIP ? nullptr : &bytes))
        return false;
    if (found != tag)
        return false;
    if (outBytes)
        *outBytes = bytes;
    *cursor = p;
    return true;
}

bool MsChunkSkipRecord(unsigned stage, const uint8_t** cursor, const uint8_t* end)
{
    ASSERT_MSG(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    const uint8_t* p = *cursor;
    uint32_t bytes;
    if (!MsChunkReadAnyTag(stage, &p, end, nullptr, &bytes))
        return false;
    *cursor = p + bytes;
    return true;
}

void MsChunkWriteTag(unsigned stage, unsigned tag, uint32_t bytes, unsigned* outLengthPos,
                     TArray<uint8_t>* buffer)
{
    ASSERT_MSG(tag < 256, "tag < 256");
    ASSERT(buffer);
    MsPutU8(buffer, uint8_t(tag));
    if (stage == MAP_STAGE_STRIP)
        return;
    if (outLengthPos)
        *outLengthPos = buffer->Count();
    MsPutU32(buffer, bytes);
}

void MsChunkPatchLength(unsigned stage, unsigned lengthPos, TArray<uint8_t>* buffer)
{
    ASSERT_MSG(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    ASSERT(lengthPos + 4 <= buffer->Count());
    // With the tag at offset 0 the length sits at 1; after a 10-byte payload Count() is 15, and 15
    // - 1 - 4 = 10 is stored. Call this before anything that follows the record is appended.
    MsSetU32(buffer->Ptr() + lengthPos, buffer->Count() - lengthPos - 4);
}

float MsGetF32(const uint8_t* p)
{
    uint32_t bits = MsGetU32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void MsPutU8(TArray<uint8_t>* buffer, uint8_t value)
{
    buffer->Push(value);
}

void MsPutU16(TArray<uint8_t>* buffer, uint16_t value)
{
    uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    buffer->Append(bytes, 2);
}

void MsPutU32(TArray<uint8_t>* buffer, uint32_t value)
{
    uint8_t bytes[4];
    MsSetU32(bytes, value);
    buffer->Append(bytes, 4);
}

void MsPutF32(TArray<uint8_t>* buffer, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    MsPutU32(buffer, bits);
}

void MsSetU32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}
