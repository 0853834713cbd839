// mp3towav: decodes an MP3 file (Layer III) into a 16-bit PCM WAV file.
//
//   mp3towav INPUT.mp3 OUTPUT.wav
#include "base/rtl/rtlcore.h"
#include "engine/sound/mp3/mp3api.h"

#include <cstdio>
#include <cstring>

namespace {

// Reads the whole file into one heap buffer that starts at 64 KiB and doubles whenever it is full.
// On success the caller owns the buffer and must release it with MEM_FREE; on failure the outputs
// stay untouched. An empty file succeeds with size 0.
bool ReadFile(const char* path, uint8_t** data, uint32_t* bytes)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    uint32_t size = 0;
    uint32_t capacity = 1 << 16;
    uint8_t* buffer = static_cast<uint8_t*>(MEM_ALLOC(capacity));
    for (;;) {
        if (size == capacity) {
            // A buffer already full at 1 GiB ends the read, so only smaller files are accepted and
            // the doubled capacity always fits in 32 bits.
            if (capacity >= 0x40000000u) {
                MEM_FREE(buffer);
                std::fclose(f);
                return false;
            }
            capacity *= 2;
            buffer = static_cast<uint8_t*>(MEM_REALLOC(buffer, capacity));
        }
        const size_t got = std::fread(buffer + size, 1, capacity - size, f);
        if (!got)
            break;
        size += uint32_t(got);
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart, and it
    // has to be asked before fclose.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        MEM_FREE(buffer);
        return false;
    }
    *data = buffer;
    *bytes = size;
    return true;
}

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Stores the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12. Put16
// ignores the upper half of v, so the first call needs no mask.
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The 44-byte RIFF header of a PCM WAV file.
void MakeWavHeader(uint8_t* h, const Mp3WaveFormat& fmt, uint32_t dataBytes)
{
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8-byte tag and size field: 44 - 8 = 36 header bytes plus
    // the samples.
    Put32(h + 4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, fmt.formatTag);
    Put16(h + 22, fmt.channels);
    Put32(h + 24, fmt.samplesPerSec);
    Put32(h + 28, fmt.avgBytesPerSec);
    Put16(h + 32, fmt.blockAlign);
    Put16(h + 34, fmt.bitsPerSample);
    memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mp3towav INPUT.mp3 OUTPUT.wav\n");
        return 2;
    }
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!ReadFile(argv[1], &data, &size)) {
        std::fprintf(stderr, "mp3towav: cannot read %s\n", argv[1]);
        return 1;
    }

    Mp3Startup();
    Mp3Decoder* mp = MEM_NEW(Mp3Decoder);
    Mp3WaveFormat fmt;
    if (!Mp3Open(mp, data, size, &fmt)) {
        std::fprintf(stderr, "mp3towav: %s holds no MP3 frame\n", argv[1]);
        MEM_DELETE(mp);
        MEM_FREE(data);
        return 1;
    }

    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "mp3towav: cannot create %s\n", argv[2]);
        MEM_DELETE(mp);
        MEM_FREE(data);
        return 1;
    }
    uint8_t header[44];
    // The data size is not known yet, so this header only reserves the first 44 bytes; it is
    // overwritten after the loop.
    MakeWavHeader(header, fmt, 0);
    bool ok = std::fwrite(header, sizeof(header), 1, out) == 1;

    // Frames that switch between one and two channels keep the opened format:
    // a mono frame is doubled, a stereo frame mixed down.
    const uint32_t frameRoom = MP3_MAX_FRAME_SAMPLES * MP3_MAX_CHANNELS * 2;
    uint8_t* frame = static_cast<uint8_t*>(MEM_ALLOC(frameRoom));
    int16_t* converted = static_cast<int16_t*>(MEM_ALLOC(frameRoom));
    uint64_t dataBytes = 0;
    for (;;) {
        uint8_t* dst = frame;
        uint32_t room = frameRoom;
        if (Mp3Decode(mp, &dst, &room) != MP3_DECODE_OK)
            break;
        // Mp3Decode moves dst past what it wrote, so the difference is the frame's size in bytes.
        // This is why dst and room are set anew on each pass.
        const uint32_t bytes = uint32_t(dst - frame);
        const int16_t* pcm = reinterpret_cast<const int16_t*>(frame);
        const uint32_t frameChannels = mp->m_channels;
        uint32_t outBytes = bytes;
        const void* src = frame;
        if (frameChannels != fmt.channels) {
            // Samples per channel: a mono frame of 2304 bytes gives 2304 / 2 / 1 = 1152, and
            // doubled to stereo it takes 1152 * 2 * 2 = 4608 bytes.
            const uint32_t count = bytes / 2 / frameChannels;
            for (uint32_t i = 0; i < count; ++i) {
                if (fmt.channels == 2) {
                    converted[2 * i] = converted[2 * i + 1] = pcm[i];
                } else {
                    // The sum is formed in int, so two samples of 32767 average to 32767 without
                    // overflow.
                    converted[i] = int16_t((pcm[2 * i] + pcm[2 * i + 1]) / 2);
                }
            }
            outBytes = count * fmt.channels * 2;
            src = converted;
        }
        if (std::fwrite(src, 1, outBytes, out) != outBytes) {
            ok = false;
            break;
        }
        dataBytes += outBytes;
    }
    // Beyond this limit 36 + dataBytes would wrap in the 32-bit RIFF size. The 64-bit total makes
    // the test possible.
    if (dataBytes > 0xffffffffu - 36)
        ok = false;
    MakeWavHeader(header, fmt, uint32_t(dataBytes));
    ok = ok && std::fseek(out, 0, SEEK_SET) == 0 &&
         std::fwrite(header, sizeof(header), 1, out) == 1;
    // fclose comes first in the expression so that it runs even after a failure; it also reports
    // errors from flushing buffered data.
    ok = std::fclose(out) == 0 && ok;

    MEM_FREE(converted);
    MEM_FREE(frame);
    MEM_DELETE(mp);
    MEM_FREE(data);
    Mp3Shutdown();
    if (!ok) {
        std::fprintf(stderr, "mp3towav: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
