// Chunk files: open any bytes, lock every chunk found, serialise the image
// and open that again, which must give the same chunks.
#include "base/rtl/riff.h"
#include "fuzz/fuzzcommon.h"

#include <cstring>

namespace {

struct CChunk
{
    uint32_t id;
    std::vector<uint8_t> data;
    bool operator==(const CChunk&) const = default;
};

// Non-empty chunks in the order their ids first appear (the last of a
// repeated id wins).
std::vector<CChunk> Walk(HRiff riff, const uint8_t* data, size_t size)
{
    std::vector<CChunk> chunks;
    for (size_t pos = RIFF_HEADER_BYTES; pos + RIFF_CHUNK_HEADER_BYTES <= size;) {
        uint32_t id, bytes;
        memcpy(&id, data + pos, 4);
        memcpy(&bytes, data + pos + 4, 4);
        pos += RIFF_CHUNK_HEADER_BYTES;
        if (bytes > size - pos)
            break;
        pos += bytes;
        if (!bytes)
            continue; // skipped by the reader
        unsigned locked = 0;
        const void* chunk = RiffChunkLock(riff, id, &locked);
        if (chunk) {
            const uint8_t* p = static_cast<const uint8_t*>(chunk);
            bool seen = false;
            for (CChunk& c : chunks)
                seen |= c.id == id;
            if (!seen)
                chunks.push_back({id, std::vector<uint8_t>(p, p + locked)});
            RiffChunkUnlock(riff, id);
        } else {
            FUZZ_CHECK(locked == 0);
        }
    }
    return chunks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the end shows.
    std::vector<uint8_t> bytes(data, data + size);
    const void* image = size ? bytes.data() : data;
    const unsigned type = RiffGetType(unsigned(size), image);
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(size), image);
    FUZZ_CHECK(!riff == (type == RIFF_TYPE_INVALID));
    if (!riff)
        return 0;
    FUZZ_CHECK(RiffGetImageType(riff) == type);
    const std::vector<CChunk> chunks = Walk(riff, bytes.data(), size);

    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    FUZZ_CHECK(out.Count() == RiffGetBytes(riff));
    HandleClose(riff);

    HRiff again = RiffOpen(0, out.Count(), out.Ptr());
    FUZZ_CHECK(again);
    FUZZ_CHECK(Walk(again, out.Ptr(), out.Count()) == chunks);
    HandleClose(again);
    return 0;
}
