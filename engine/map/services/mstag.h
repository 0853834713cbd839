// Map stages and the tagged records that chunk payloads are written in: a tag
// byte, then (Raw and Bloated stages) a u32 byte count of the payload. The
// Stripped stage keeps the tag alone.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

const unsigned MAP_STAGE_RAW = 0;
const unsigned MAP_STAGE_STRIP = 1;
const unsigned MAP_STAGE_BLOAT = 2;
const unsigned MAP_STAGES = 3;

// The tag that ends a list of records.
const unsigned MS_TAG_END = 255;

// True when a record header tagged `tag` fits before `end` and (except in the
// Stripped stage) its payload fits as well; the cursor moves past the header.
bool MsChunkReadTag(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned tag,
                    uint32_t* outBytes);
// As MsChunkReadTag for whatever tag comes next.
bool MsChunkReadAnyTag(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned* outTag,
                       uint32_t* outBytes);
// Moves past a whole record; true when it fits. Not for the Stripped stage.
bool MsChunkSkipRecord(unsigned stage, const uint8_t** cursor, const uint8_t* end);
// Appends a record header; `outLengthPos` receives the offset of its length
// field (not in the Stripped stage).
void MsChunkWriteTag(unsigned stage, unsigned tag, uint32_t bytes, unsigned* outLengthPos,
                     TArray<uint8_t>* buffer);
// Sets the length field at `lengthPos` to the bytes appended after it.
void MsChunkPatchLength(unsigned stage, unsigned lengthPos, TArray<uint8_t>* buffer);

// Little-endian field helpers of the chunk readers and writers.
inline uint16_t MsGetU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t MsGetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float MsGetF32(const uint8_t* p);
void MsPutU8(TArray<uint8_t>* buffer, uint8_t value);
void MsPutU16(TArray<uint8_t>* buffer, uint16_t value);
void MsPutU32(TArray<uint8_t>* buffer, uint32_t value);
void MsPutF32(TArray<uint8_t>* buffer, float value);
void MsSetU32(uint8_t* p, uint32_t value);
