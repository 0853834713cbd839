// The decoder's API: opening a stream, handing out one frame of PCM per call.
#include "engine/sound/mp3/mp3api.h"

#include "base/rtl/rtlcore.h"
#include "engine/sound/mp3/mp3decode.h"

#include <cstring>

int Mp3Open(Mp3Decoder* mp, const void* data, uint32_t bytes, Mp3WaveFormat* format)
{
    ASSERT_MSG(Mp3IsStarted(), "s_mp3Started");
    ASSERT_MSG(mp, "mp");
    memset(static_cast<void*>(mp), 0, sizeof(*mp));

    const uint8_t* input = static_cast<const uint8_t*>(data);
    if (!input)
        bytes = 0;
    // The optional loop header: "AMP", then leading and trailing sample counts.
    if (bytes >= MP3_AMP_HEADER_BYTES && memcmp(input, "AMP", 3) == 0) {
        input += MP3_AMP_HEADER_BYTES;
        bytes -= MP3_AMP_HEADER_BYTES;
    }
    mp->m_inputData = input;
    mp->m_inputSize = bytes;

    if (!Mp3SyncFrame(mp, 0))
        return 0;
    mp->m_resumePos = 0;

    if (format) {
        format->formatTag = 1;
        format->channels = uint16_t(mp->m_channels);
        format->samplesPerSec = mp->m_sampleRate;
        format->avgBytesPerSec = mp->m_channels * mp->m_sampleRate * 2;
        format->blockAlign = uint16_t(mp->m_channels * 2);
        format->bitsPerSample = 16;
        format->extraSize = 0;
    }
    return 1;
}

int Mp3Decode(Mp3Decoder* mp, uint8_t** dstPtr, uint32_t* dstBytes)
{
    ASSERT_MSG(Mp3IsStarted(), "s_mp3Started");
    ASSERT_MSG(mp, "mp");
    ASSERT_MSG(dstPtr, "dstPtr");
    ASSERT_MSG(dstBytes, "dstBytes");

    // A frame whose main data reaches back before the start of the stream
    // (the first frames of a cut stream) gives no samples: the next frame is
    // decoded in the same call, so that only the end of the data ends a stream.
    do {
        mp->m_pcmWrite = 0;
        mp->m_pcmRead = 0;
        if (!mp->m_inputData || !Mp3SyncFrame(mp, mp->m_resumePos))
            return MP3_DECODE_END;
        mp->m_resumePos = -1;
        mp->m_frameProc(mp);
    } while (mp->m_pcmWrite == mp->m_pcmRead);

    const uint32_t bytes = mp->m_pcmWrite - mp->m_pcmRead;
    if (bytes > *dstBytes)
        return MP3_DECODE_NO_ROOM;
    memcpy(*dstPtr, reinterpret_cast<const uint8_t*>(mp->m_pcm) + mp->m_pcmRead, bytes);
    mp->m_pcmRead += bytes;
    *dstPtr += bytes;
    *dstBytes -= bytes;
    return MP3_DECODE_OK;
}

uint32_t Mp3GetFrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample)
{
    ASSERT_MSG(channels == 1 || channels == 2, "channels==1 || channels==2");
    ASSERT_MSG(bytesPerSample == 2, "bytesPerSample == 2");
    return (sampleRate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}
