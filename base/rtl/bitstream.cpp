/*
 * Packs and unpacks bit fields through a 64-bit rack. The reader adds bytes above the bits it
 * still holds and hands out values from the bottom; the writer adds values above its pending bits
 * and moves whole bytes from the bottom to the target array. Writing has to end with a flush, or
 * the last bits that do not fill a byte stay in the rack.
 */
#include "base/rtl/bitstream.h"

namespace {

// The low bitCount bits set (bitCount 0 to 32).
inline uint64_t MathBitMaskCreate(unsigned bitCount)
{
    // The 64-bit shift keeps a count of 32 defined and gives 0xFFFFFFFF.
    return (uint64_t(1) << bitCount) - 1;
}

} // namespace

void BitReaderClear(BitReader* reader)
{
    // A cleared reader counts as being at its end, so asking it for bits returns 0 and sets the
    // error flag.
    reader->m_error = 0;
    reader->m_rackBitCount = 0;
    reader->m_rackData = 0;
    reader->m_current = nullptr;
    reader->m_start = nullptr;
    reader->m_end = nullptr;
}

void BitReaderInit(BitReader* reader, const void* data, unsigned bytes)
{
    ASSERT(data || !bytes);
    reader->m_error = 0;
    reader->m_rackBitCount = 0;
    reader->m_rackData = 0;
    reader->m_current = (const uint8_t*)data;
    reader->m_start = reader->m_current;
    reader->m_end = reader->m_current + bytes;
}

void BitReaderInitArray(BitReader* reader, const TArray<uint8_t>& bytes)
{
    BitReaderInit(reader, bytes.Ptr(), bytes.Count());
}

uint32_t BitReaderRead(BitReader* reader, unsigned bitCount)
{
    ASSERT(bitCount <= 32);
    if (!reader->m_rackBitCount && reader->m_current == reader->m_end) {
        // Reading 0 bits at the end is not an error.
        if (bitCount)
            reader->m_error = 1;
        return 0;
    }
    // From bytes 0xB5 0x01, reading 3 bits gives 5 and leaves 0x16 in 5 bits. Reading 6 more adds
    // the second byte above those, gives 0x36 and leaves 7 bits.
    while (reader->m_rackBitCount < bitCount) {
        if (reader->m_current == reader->m_end) {
            reader->m_error = 1; // the missing bits read as 0
            break;
        }
        ASSERT(reader->m_rackBitCount + 8 <= 8 * sizeof(reader->m_rackData));
        reader->m_rackData |= uint64_t(*reader->m_current++) << reader->m_rackBitCount;
        reader->m_rackBitCount += 8;
    }
    const uint32_t value = uint32_t(reader->m_rackData & MathBitMaskCreate(bitCount));
    reader->m_rackData >>= bitCount;
    // After a short read the rack held fewer bits than were asked for, and a plain subtraction
    // would wrap.
    reader->m_rackBitCount =
        reader->m_rackBitCount > bitCount ? reader->m_rackBitCount - bitCount : 0;
    return value;
}

unsigned BitReaderGetBytesRead(const BitReader& reader)
{
    return unsigned(reader.m_current - reader.m_start);
}

bool BitReaderAtEnd(const BitReader& reader)
{
    return !reader.m_rackBitCount && reader.m_current == reader.m_end;
}

void BitWriterClear(BitWriter* writer)
{
    writer->m_rackBitCount = 0;
    writer->m_rackData = 0;
    writer->m_targetArray = nullptr;
}

void BitWriterInit(BitWriter* writer, TArray<uint8_t>* target)
{
    writer->m_rackBitCount = 0;
    writer->m_rackData = 0;
    writer->m_targetArray = target;
}

void BitWriterWrite(BitWriter* writer, unsigned bitCount, uint32_t value)
{
    ASSERT(bitCount <= 32);
    // Stray high bits would be ORed into the values written next.
    ASSERT(!(value & ~MathBitMaskCreate(bitCount)));
    ASSERT(writer->m_targetArray);
    ASSERT(writer->m_rackBitCount + bitCount <= 8 * sizeof(writer->m_rackData));
    writer->m_rackData |= uint64_t(value) << writer->m_rackBitCount;
    writer->m_rackBitCount += bitCount;

    // At most 7 pending bits plus 32 new ones make 39, so no more than 4 whole bytes come out of
    // one call.
    uint8_t bytes[8];
    unsigned count = 0;
    for (; writer->m_rackBitCount >= 8; writer->m_rackBitCount -= 8) {
        bytes[count++] = uint8_t(writer->m_rackData);
        writer->m_rackData >>= 8;
    }
    writer->m_targetArray->Append(bytes, count);
}

void BitWriterFlush(BitWriter* writer)
{
    ASSERT(writer->m_targetArray);
    ASSERT(writer->m_rackBitCount < 8);
    // An empty rack adds no byte. After a flush the next value starts on a byte boundary.
    if (writer->m_rackBitCount) {
        writer->m_targetArray->Push(uint8_t(writer->m_rackData));
        writer->m_rackData = 0;
        writer->m_rackBitCount = 0;
    }
}
