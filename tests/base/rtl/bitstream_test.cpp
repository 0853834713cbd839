/*
 * Checks the bit packer by writing fields through a BitWriter into a byte array and reading them
 * back with a BitReader. The writer gathers bits in a rack, passes whole bytes on to its array and
 * needs a flush for the rest; the reader must ask for the same widths in the same order. Running
 * out of input is a state the reader reports, while a wrong width or value ends the process.
 */
#include "base/rtl/bitstream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(BitStream, PacksLeastSignificantBitFirst)
{
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInit(&writer, &bytes);
    // The first field takes the low bits: 5 is 101 in bits 0-2 and 1 is 00001 in bits 3-7, so the
    // byte is 00001101, or 0x0d.
    BitWriterWrite(&writer, 3, 5);
    BitWriterWrite(&writer, 5, 1);
    BitWriterFlush(&writer); // on a byte boundary: nothing more
    ASSERT_EQ(bytes.Count(), 1u);
    EXPECT_EQ(bytes[0], 0x0d);

    BitReader reader;
    BitReaderInitArray(&reader, bytes);
    EXPECT_EQ(BitReaderRead(&reader, 3), 5u);
    EXPECT_EQ(BitReaderRead(&reader, 5), 1u);
    EXPECT_TRUE(BitReaderAtEnd(reader));
    EXPECT_FALSE(BitReaderHasError(reader));
}

TEST(BitStream, ThirtyTwoBitsAfterSevenPending)
{
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInit(&writer, &bytes);
    BitWriterWrite(&writer, 7, 0x55);
    BitWriterWrite(&writer, 32, 0xdeadbeef); // 39 bits in the rack: four bytes out
    EXPECT_EQ(bytes.Count(), 4u);
    EXPECT_EQ(writer.m_rackBitCount, 7u);
    BitWriterFlush(&writer);
    ASSERT_EQ(bytes.Count(), 5u);

    BitReader reader;
    BitReaderInitArray(&reader, bytes);
    EXPECT_EQ(BitReaderRead(&reader, 7), 0x55u);
    EXPECT_EQ(BitReaderRead(&reader, 32), 0xdeadbeefu);
    EXPECT_EQ(BitReaderRead(&reader, 1), 0u); // padding
    EXPECT_FALSE(BitReaderHasError(reader));
}

TEST(BitStream, RoundTripOfMixedFields)
{
    std::mt19937 rng(42);
    std::vector<std::pair<unsigned, uint32_t>> fields;
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInit(&writer, &bytes);
    for (int i = 0; i < 5000; ++i) {
        const unsigned bits = rng() % 33;
        // Shifting a 32-bit 1 by 32 is undefined, so the full width takes the value unmasked.
        // Narrower values are masked because the writer dies on bits above the width.
        const uint32_t value = bits == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << bits) - 1);
        fields.push_back({bits, value});
        BitWriterWrite(&writer, bits, value);
    }
    BitWriterFlush(&writer);

    BitReader reader;
    BitReaderInit(&reader, bytes.Ptr(), bytes.Count());
    for (auto [bits, value] : fields)
        ASSERT_EQ(BitReaderRead(&reader, bits), value);
    EXPECT_FALSE(BitReaderHasError(reader));
    EXPECT_EQ(BitReaderGetBytesRead(reader), bytes.Count());
}

TEST(BitStream, RunningOutOfDataSetsTheErrorFlag)
{
    const uint8_t one = 0xa7;
    BitReader reader;
    BitReaderInit(&reader, &one, 1);
    EXPECT_EQ(BitReaderRead(&reader, 0), 0u); // 0 bits never fail
    EXPECT_FALSE(BitReaderHasError(reader));
    EXPECT_EQ(BitReaderRead(&reader, 1), 1u);
    // The count is of bytes loaded, so one bit read already counts a whole byte.
    EXPECT_EQ(BitReaderGetBytesRead(reader), 1u); // the byte is in the rack

    BitReaderInit(&reader, &one, 1);
    EXPECT_EQ(BitReaderRead(&reader, 12), 0xa7u); // what was there; the rest reads 0
    EXPECT_TRUE(BitReaderHasError(reader));
    EXPECT_TRUE(BitReaderAtEnd(reader));
    EXPECT_EQ(BitReaderRead(&reader, 32), 0u);
    EXPECT_TRUE(BitReaderHasError(reader));

    // Every cut of a record reads without a crash and reports the cut.
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInit(&writer, &bytes);
    for (uint32_t i = 0; i < 40; ++i)
        BitWriterWrite(&writer, 13, i * 97);
    BitWriterFlush(&writer);
    // 40 fields of 13 bits are 520 bits, exactly 65 bytes with no padding, so even a cut of 64
    // bytes (512 bits) leaves the last field short.
    for (unsigned cut = 0; cut < bytes.Count(); ++cut) {
        BitReaderInit(&reader, bytes.Ptr(), cut);
        for (int i = 0; i < 40; ++i)
            BitReaderRead(&reader, 13);
        EXPECT_TRUE(BitReaderHasError(reader)) << cut;
    }

    BitReaderClear(&reader);
    EXPECT_EQ(BitReaderRead(&reader, 8), 0u);
    EXPECT_TRUE(BitReaderHasError(reader));
}

TEST(BitStream, MisuseIsFatal)
{
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInit(&writer, &bytes);
    // The value 8 needs four bits; three hold at most 7.
    EXPECT_DEATH(BitWriterWrite(&writer, 3, 8), "MathBitMaskCreate");
    EXPECT_DEATH(BitWriterWrite(&writer, 33, 0), "bitCount <= 32");
    BitWriterClear(&writer);
    EXPECT_DEATH(BitWriterWrite(&writer, 1, 1), "m_targetArray");
    BitReader reader;
    BitReaderClear(&reader);
    EXPECT_DEATH(BitReaderRead(&reader, 33), "bitCount <= 32");
}
