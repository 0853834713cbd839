// The decoder's frame layer: shared tables, frame search, side information,
// bit reservoir and the Layer III frame routine.
#include "engine/sound/mp3/mp3decode.h"

#include "base/rtl/rtlcore.h"
#include "engine/sound/mp3/mp3spectral.h"
#include "engine/sound/mp3/mp3synth.h"

#include <cstring>

namespace {

// Set after all tables are built and cleared after they are freed. Mp3Open and Mp3Decode assert
// it.
bool s_mp3Started;

// Indexed by ID * 4 + MPEG-2.5 flag * 8 + sampling_frequency. The last row
// serves the reserved version code, which decodes as MPEG-1.
const uint32_t s_sampleRates[16] = {
    22050, 24000, 16000, 22050, 44100, 48000, 32000, 44100,
    11025, 12000, 8000,  11025, 44100, 48000, 32000, 44100,
};

// Layer III bitrates in kbit/s, indexed by ID * 15 + bitrate_index.
const uint32_t s_bitrates[30] = {
    0, 8,  16, 24, 32, 40, 48, 56, 64,  80,  96,  112, 128, 144, 160,
    0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320,
};

// When the reservoir would fill up to here, its older half is dropped.
const uint32_t RESERVOIR_HIGH_WATER = MP3_RESERVOIR_BYTES - 4;
// Half of the reservoir, 4,096 bytes, which is also the size of the part that is moved down.
const uint32_t RESERVOIR_DROP = MP3_RESERVOIR_BYTES / 2;

// Takes all of the bytes or none, and moves both positions together. The room is tested by
// subtraction, which cannot wrap as long as m_inputPos is not beyond m_inputSize; the frame
// routine keeps that rule too.
bool ReadInput(Mp3Decoder* mp, uint8_t* dst, uint32_t bytes)
{
    if (mp->m_inputSize - mp->m_inputPos < bytes)
        return false;
    memcpy(dst, mp->m_inputData + mp->m_inputPos, bytes);
    mp->m_inputPos += bytes;
    mp->m_streamPos += bytes;
    return true;
}

} // namespace

bool Mp3IsStarted()
{
    return s_mp3Started;
}

void Mp3Startup()
{
    if (s_mp3Started)
        return;
    // The spectral tables are allocated, so a second build without the test above would leak the
    // first.
    Mp3SpectralStartup();
    Mp3SynthStartup();
    s_mp3Started = true;
}

void Mp3Shutdown()
{
    if (!s_mp3Started)
        return;
    Mp3SpectralShutdown();
    s_mp3Started = false;
}

// Slides a four-byte window over the input one byte at a time until it holds an acceptable header,
// then reads the CRC and side information. On success the input stands at the frame's main data,
// where Mp3DecodeFrameL3 goes on.
bool Mp3SyncFrame(Mp3Decoder* mp, int32_t startPos)
{
    if (startPos >= 0) {
        mp->m_inputPos = uint32_t(startPos);
        mp->m_streamPos = uint32_t(startPos);
    }
    // The limit counts from here for each call, so a long stream can be searched again after every
    // frame.
    const uint32_t searchStart = mp->m_streamPos;
    uint32_t window = 0;
    uint32_t windowBytes = 0;
    for (;;) {
        if (mp->m_streamPos - searchStart > MP3_SEARCH_LIMIT)
            return false;
        if (mp->m_inputPos >= mp->m_inputSize)
            return false;
        window = (window << 8) | mp->m_inputData[mp->m_inputPos++];
        ++mp->m_streamPos;
        // The window starts empty in each call, so bytes of the previous frame cannot form part of
        // a header.
        if (++windowBytes < 4)
            continue;
        // A header starts with 11 set bits. A rejected window moves on by a single byte, so a true
        // header that overlaps a false one is still found.
        if ((window >> 21) != 0x7ff)
            continue;

        // The version bit is inverted: clear means MPEG-2.5. The bytes FF FB 90 00 give mpeg25 0,
        // id 1, layer 1 (Layer III), bitrate index 9 and sampling_frequency 0.
        const uint32_t mpeg25 = ((window >> 20) & 1) ^ 1;
        const uint32_t id = (window >> 19) & 1;
        const uint32_t layer = (window >> 17) & 3;
        const uint32_t bitrateIndex = (window >> 12) & 15;
        const uint32_t samplingFrequency = (window >> 10) & 3;
        // Only Layer III is decoded. Free-format frames (bitrate index 0)
        // carry no length, so their main data cannot be found: passed over.
        if (bitrateIndex == 15 || bitrateIndex == 0 || samplingFrequency == 3 || layer != 1)
            continue;
        // Audio data can look like a header. Comparing version and rate with the first accepted
        // header rejects many such matches, while the bitrate stays free to change between frames.
        // Mp3Open clears the lock with the rest of the record.
        if (mp->m_headerLocked) {
            if (id != mp->m_lockedID || mpeg25 != mp->m_lockedMpeg25 ||
                samplingFrequency != mp->m_lockedSamplingFrequency)
                continue;
        } else {
            mp->m_headerLocked = 1;
            mp->m_lockedID = id;
            mp->m_lockedMpeg25 = mpeg25;
            mp->m_lockedSamplingFrequency = samplingFrequency;
        }

        mp->ID = id;
        mp->m_mpeg25 = mpeg25;
        mp->layer = layer;
        mp->protection_bit = (window >> 16) & 1;
        mp->bitrate_index = bitrateIndex;
        mp->sampling_frequency = samplingFrequency;
        mp->padding_bit = (window >> 9) & 1;
        mp->mode = (window >> 6) & 3;
        mp->mode_extension = (window >> 4) & 3;

        mp->m_headerBuffer[0] = uint8_t(window >> 24);
        mp->m_headerBuffer[1] = uint8_t(window >> 16);
        mp->m_headerBuffer[2] = uint8_t(window >> 8);
        mp->m_headerBuffer[3] = uint8_t(window);
        mp->m_headerBytes = 4;
        if (mp->protection_bit == 0) {
            // The CRC is not checked: damaged frames decode as they come.
            if (!ReadInput(mp, mp->m_headerBuffer + 4, 2))
                return false;
            mp->m_headerBytes = 6;
        }
        const bool single = mp->mode == 3;
        // The size follows from version and channel count and equals the bits that Mp3ReadSideInfo
        // takes: MPEG-1 stereo has 9 + 3 + 8 + 4 * 59 = 256 bits, which are 32 bytes.
        mp->m_sideInfoBytes = id ? (single ? 17 : 32) : (single ? 9 : 17);
        if (!ReadInput(mp, mp->m_headerBuffer + mp->m_headerBytes, mp->m_sideInfoBytes))
            return false;
        mp->m_frameProc = Mp3DecodeFrameL3;
        Mp3ReadSideInfo(mp);
        return true;
    }
}

// Reads the fields strictly in stream order, so moving one read shifts every later field. ID,
// mode, the header sizes and the bitrate fields must already be set by Mp3SyncFrame.
void Mp3ReadSideInfo(Mp3Decoder* mp)
{
    const uint8_t* buf = mp->m_headerBuffer;
    uint32_t pos = mp->m_headerBytes * 8;
    const bool mpeg1 = mp->ID != 0;
    mp->m_channels = mp->mode == 3 ? 1 : 2;
    mp->m_granules = mpeg1 ? 2 : 1;
    const uint32_t channels = mp->m_channels;

    if (mpeg1) {
        mp->main_data_begin = Mp3GetBits(buf, &pos, 9);
        // Private bits: read only to step over them.
        Mp3GetBits(buf, &pos, channels == 1 ? 5 : 3);
        for (uint32_t ch = 0; ch < channels; ++ch)
            for (uint32_t band = 0; band < 4; ++band)
                mp->scfsi[ch][band] = Mp3GetBits(buf, &pos, 1);
    } else {
        mp->main_data_begin = Mp3GetBits(buf, &pos, 8);
        Mp3GetBits(buf, &pos, channels == 1 ? 1 : 2);
    }

    for (uint32_t gr = 0; gr < mp->m_granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
            gi.part2_3_length = Mp3GetBits(buf, &pos, 12);
            gi.big_values = Mp3GetBits(buf, &pos, 9);
            gi.global_gain = Mp3GetBits(buf, &pos, 8);
            gi.scalefac_compress = Mp3GetBits(buf, &pos, mpeg1 ? 4 : 9);
            gi.window_switching_flag = Mp3GetBits(buf, &pos, 1);
            // Both branches take 22 bits. A switched window sends block type and subblock gains in
            // place of the third table and the region counts; Mp3GetRegionEnds uses fixed borders
            // for it.
            if (gi.window_switching_flag) {
                gi.block_type = Mp3GetBits(buf, &pos, 2);
                gi.mixed_block_flag = Mp3GetBits(buf, &pos, 1);
                gi.table_select[0] = Mp3GetBits(buf, &pos, 5);
                gi.table_select[1] = Mp3GetBits(buf, &pos, 5);
                gi.table_select[2] = 0;
                for (uint32_t w = 0; w < 3; ++w)
                    gi.subblock_gain[w] = Mp3GetBits(buf, &pos, 3);
                gi.region0_count = 0;
                gi.region1_count = 0;
            } else {
                gi.block_type = 0;
                gi.mixed_block_flag = 0;
                for (uint32_t r = 0; r < 3; ++r)
                    gi.table_select[r] = Mp3GetBits(buf, &pos, 5);
                for (uint32_t w = 0; w < 3; ++w)
                    gi.subblock_gain[w] = 0;
                gi.region0_count = Mp3GetBits(buf, &pos, 4);
                gi.region1_count = Mp3GetBits(buf, &pos, 3);
            }
            gi.preflag = mpeg1 ? Mp3GetBits(buf, &pos, 1) : 0;
            gi.scalefac_scale = Mp3GetBits(buf, &pos, 1);
            gi.count1table_select = Mp3GetBits(buf, &pos, 1);
        }
    }
    mp->m_headerBitPos = pos;

    mp->m_bitrate = s_bitrates[mp->ID * 15 + mp->bitrate_index] * 1000;
    mp->m_sampleRate = s_sampleRates[mp->ID * 4 + mp->m_mpeg25 * 8 + mp->sampling_frequency];
    // Example: 128 kbit/s at 44,100 Hz gives 144 * 128000 / 44100 = 417 bytes, rounded down. In
    // stereo without CRC or padding, 417 - (4 + 32) = 381 bytes of main data follow. The padding
    // byte is not part of m_frameBytes.
    mp->m_frameBytes = (mpeg1 ? 144 : 72) * mp->m_bitrate / mp->m_sampleRate;
    const int32_t mainBytes = int32_t(mp->m_frameBytes + mp->padding_bit) -
                              int32_t(mp->m_headerBytes + mp->m_sideInfoBytes);
    mp->m_mainDataBytes = mainBytes > 0 ? uint32_t(mainBytes) : 0;
}

void Mp3DecodeFrameL3(Mp3Decoder* mp)
{
    const uint32_t mainBytes = mp->m_mainDataBytes;
    // A frame has at most 1,441 bytes, so the fill is over 6,700 when this happens: the
    // subtraction cannot wrap. More than 2,600 bytes of history stay, enough for the 511 that a
    // 9-bit main_data_begin can reach back.
    if (mp->m_reservoirFill + mainBytes >= RESERVOIR_HIGH_WATER) {
        memmove(mp->m_reservoir, mp->m_reservoir + RESERVOIR_DROP,
                MP3_RESERVOIR_BYTES - RESERVOIR_DROP);
        mp->m_reservoirFill -= RESERVOIR_DROP;
    }
    const uint32_t fillBefore = mp->m_reservoirFill;
    uint8_t* dst = mp->m_reservoir + fillBefore;
    const uint32_t available = mp->m_inputSize - mp->m_inputPos;
    const uint32_t copied = available < mainBytes ? available : mainBytes;
    memcpy(dst, mp->m_inputData + mp->m_inputPos, copied);
    // A frame cut off by the end of the input is filled up with zeros, so that its bit reads do
    // not meet old reservoir data. m_inputPos moves only by what was there, m_streamPos by the
    // full length.
    memset(dst + copied, 0, mainBytes - copied);
    mp->m_inputPos += copied;
    mp->m_streamPos += mainBytes;
    mp->m_reservoirFill += mainBytes;

    // The frame's main data begins main_data_begin bytes before its own; a
    // frame reaching back beyond what the reservoir holds gives no samples.
    if (fillBefore < mp->main_data_begin)
        return;
    // With 1,000 bytes held before this frame and main_data_begin 200, decoding starts at bit 800
    // * 8 = 6,400. The frame's bytes were stored before the test above, so even a frame without
    // samples serves the frames after it.
    uint32_t bitPos = (fillBefore - mp->main_data_begin) * 8;

    Mp3GranuleData data;
    const uint32_t channels = mp->m_channels;
    for (uint32_t gr = 0; gr < mp->m_granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const uint32_t start = bitPos;
            mp->m_reservoirBitPos = start;
            Mp3DecodeHuffman(mp, gr, ch, data.values[ch]);
            // The next part starts where the declared length says, not where the code reader
            // stopped. Stuffing bits are skipped this way, and an error in one part does not shift
            // the next.
            bitPos = start + mp->m_granule[gr][ch].part2_3_length;
            Mp3Requantize(mp, gr, ch, data.values[ch], data.spectrum[ch]);
        }
        // Stereo needs the spectra of both channels, hence after the channel loop.
        Mp3StereoReorder(mp, gr, &data);
        // m_pcmWrite counts bytes and m_pcm holds 16-bit samples, hence the halving: in stereo the
        // second granule starts at byte 2,304, sample 1,152.
        Mp3SynthGranule(mp, gr, &data, mp->m_pcm + mp->m_pcmWrite / 2);
        mp->m_pcmWrite += channels * MP3_GRANULE_SAMPLES * 2;
    }
    mp->m_reservoirBitPos = bitPos;
}
