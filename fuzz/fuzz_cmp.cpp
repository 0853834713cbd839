// The compressed stream format: decoding any stream, and the round trip of
// any data through the compressor, plain (no old version given) or as a
// delta against an old version. Input: content size (32 bits), old version size (32 bits), the
// old version, then the stream (which is also the data compressed).
#include "base/compress/cmpapi.h"
#include "fuzz/fuzzcommon.h"

#include <cstring>

namespace {

const uint32_t OUTPUT_LIMIT = 1u << 16;

void RoundTrip(const std::vector<uint8_t>& data, const std::vector<uint8_t>& old)
{
    const uint32_t bytes = uint32_t(data.size());
    std::vector<uint8_t> packed(bytes + 1);
    uint32_t packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, data.data(), bytes, old.empty() ? nullptr : old.data(),
                uint32_t(old.size()), 0);
    FUZZ_CHECK(packedBytes <= bytes);
    std::vector<uint8_t> back(bytes + 1);
    FUZZ_CHECK(CmpDecompress(back.data(), bytes, packed.data(), packedBytes,
                             old.empty() ? nullptr : old.data(), uint32_t(old.size())));
    FUZZ_CHECK(!bytes || !memcmp(back.data(), data.data(), bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzInput in(data, size);
    const uint32_t outputBytes = in.U32() % (OUTPUT_LIMIT + 1);
    const std::vector<uint8_t> old = in.Take(in.U32() % (OUTPUT_LIMIT + 1));
    const std::vector<uint8_t> stream = in.Rest();

    // Exactly sized buffers, so that any over-read or over-write shows.
    std::vector<uint8_t> output(outputBytes);
    std::vector<uint8_t> compressed(stream);
    CmpDecompress(output.data(), outputBytes, compressed.data(), uint32_t(compressed.size()),
                  old.empty() ? nullptr : old.data(), uint32_t(old.size()));

    RoundTrip(stream, old);
    return 0;
}
