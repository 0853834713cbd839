// Bit streams: reads of 0 to 32 bits at a time over any bytes, checked
// against a plain bit-by-bit reading, then written back with the writer,
// which must give the bytes read. Input: a count byte n, n read widths, then
// the stream.
#include "base/rtl/bitstream.h"
#include "fuzz/fuzzcommon.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzInput in(data, size);
    const std::vector<uint8_t> widths = in.Take(in.Byte());
    const std::vector<uint8_t> stream = in.Rest();
    const uint64_t totalBits = uint64_t(stream.size()) * 8;

    BitReader reader;
    BitReaderInit(&reader, stream.data(), unsigned(stream.size()));
    TArray<uint8_t> written;
    BitWriter writer;
    BitWriterInit(&writer, &written);
    uint64_t pos = 0;
    for (uint8_t w : widths) {
        const unsigned bits = w % 33;
        uint32_t expected = 0;
        for (unsigned i = 0; i < bits; ++i, ++pos)
            if (pos < totalBits && (stream[pos / 8] >> (pos % 8) & 1))
                expected |= 1u << i;
        const uint32_t got = BitReaderRead(&reader, bits);
        FUZZ_CHECK(got == expected);
        FUZZ_CHECK(BitReaderHasError(reader) == (pos > totalBits));
        if (pos <= totalBits) {
            FUZZ_CHECK(BitReaderGetBytesRead(reader) >= (pos + 7) / 8);
            FUZZ_CHECK(BitReaderGetBytesRead(reader) <= stream.size());
            BitWriterWrite(&writer, bits, got);
        }
    }
    if (pos >= totalBits && !BitReaderHasError(reader))
        FUZZ_CHECK(BitReaderAtEnd(reader));
    BitWriterFlush(&writer);

    // The writer gives back the bits read, the last byte padded with zeros.
    if (pos <= totalBits) {
        FUZZ_CHECK(written.Count() == (pos + 7) / 8);
        for (uint64_t i = 0; i < pos; ++i)
            FUZZ_CHECK((written[unsigned(i / 8)] >> (i % 8) & 1) == (stream[i / 8] >> (i % 8) & 1));
        if (pos % 8)
            FUZZ_CHECK((written[unsigned(pos / 8)] >> (pos % 8)) == 0);
    }
    BitWriterClear(&writer);
    return 0;
}
