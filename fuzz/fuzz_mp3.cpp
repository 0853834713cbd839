// The MP3 decoder: any bytes are opened and decoded frame by frame, once
// with the scalar synthesis and once with the vector forms, which must give
// the same samples.
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3synth.h"
#include "fuzz/fuzzcommon.h"

#include <cstring>
#include <memory>

namespace {

// Frames decoded of one input.
const unsigned FRAME_LIMIT = 16;

std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, unsigned features)
{
    Mp3SynthSetFeatures(features);
    auto mp = std::make_unique<Mp3Decoder>();
    std::vector<uint8_t> pcm;
    Mp3WaveFormat format;
    if (!Mp3Open(mp.get(), file.data(), uint32_t(file.size()), &format))
        return pcm;
    FUZZ_CHECK(format.channels >= 1 && format.channels <= MP3_MAX_CHANNELS);
    const uint32_t frameBytes = Mp3GetFrameBytes(format.samplesPerSec, format.channels, 2);
    std::vector<uint8_t> buffer(MP3_MAX_FRAME_SAMPLES * MP3_MAX_CHANNELS * 2);
    for (unsigned n = 0; n < FRAME_LIMIT; ++n) {
        uint8_t* dst = buffer.data();
        uint32_t room = uint32_t(buffer.size());
        // Every other frame gets a room too small for it.
        if (n % 2)
            room = frameBytes / 2;
        const int result = Mp3Decode(mp.get(), &dst, &room);
        if (result == MP3_DECODE_END)
            break;
        if (result == MP3_DECODE_NO_ROOM)
            continue;
        FUZZ_CHECK(result == MP3_DECODE_OK);
        FUZZ_CHECK(dst >= buffer.data() && dst <= buffer.data() + buffer.size());
        pcm.insert(pcm.end(), buffer.data(), dst);
    }
    return pcm;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Mp3Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    const std::vector<uint8_t> scalar = Decode(file, 0);
    const std::vector<uint8_t> vector = Decode(file, Mp3GetCpuFeatures());
    FUZZ_CHECK(scalar == vector);
    return 0;
}
