// Bit streams: values of 0 to 32 bits packed into bytes least significant
// bit first (within a byte the first stream bit is bit 0). Both sides keep a
// 64-bit rack of pending bits between the bytes and the caller.
#pragma once

#include "base/rtl/array.h"

// Reads from the caller's bytes, which it does not own. Reading past the end
// is not an error of the program: the missing bits read as 0 and the error
// flag is set until the reader is started again; callers test it after
// reading a record.
struct BitReader
{
    uint32_t m_error;
    uint32_t m_rackBitCount;
    uint64_t m_rackData; // the next bit to hand out in bit 0
    const uint8_t* m_current;
    const uint8_t* m_start;
    const uint8_t* m_end;
};

void BitReaderClear(BitReader* reader);
void BitReaderInit(BitReader* reader, const void* data, unsigned bytes);
void BitReaderInitArray(BitReader* reader, const TArray<uint8_t>& bytes);
// The next bitCount (0 to 32) bits as an unsigned value.
uint32_t BitReaderRead(BitReader* reader, unsigned bitCount);
// Bytes taken from the data so far, including bytes still partly in the rack.
unsigned BitReaderGetBytesRead(const BitReader& reader);
// True when the rack is empty and every byte has been taken.
bool BitReaderAtEnd(const BitReader& reader);
inline bool BitReaderHasError(const BitReader& reader)
{
    return reader.m_error != 0;
}

// Appends whole bytes to a byte array that belongs to the caller.
struct BitWriter
{
    uint32_t m_rackBitCount; // below 8 between calls
    uint64_t m_rackData;
    TArray<uint8_t>* m_targetArray;
};

void BitWriterClear(BitWriter* writer);
void BitWriterInit(BitWriter* writer, TArray<uint8_t>* target);
// Appends the low bitCount (0 to 32) bits of value; value has no other bits.
void BitWriterWrite(BitWriter* writer, unsigned bitCount, uint32_t value);
// Writes the rack's last bits (fewer than 8) as one byte padded with zeros.
void BitWriterFlush(BitWriter* writer);
