// MP3 decoder: MPEG audio Layer III of MPEG-1, MPEG-2 (half sample rates) and
// MPEG-2.5 (quarter sample rates), from a whole file in memory to interleaved
// 16-bit PCM at the stream's own rate and channel count, one frame per call.
//
// A stream's whole state is one Mp3Decoder record that the caller owns; the
// decoding tables are shared and built once by Mp3Startup. Decoding never
// allocates. Two records may be decoded on two threads at the same time.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of Mp3Decode.
const int MP3_DECODE_OK = 1;       // samples delivered
const int MP3_DECODE_END = 0;      // no further frame
const int MP3_DECODE_NO_ROOM = -2; // the frame's samples did not fit and were dropped

const unsigned MP3_MAX_CHANNELS = 2;
const unsigned MP3_GRANULE_SAMPLES = 576;      // per channel
const unsigned MP3_MAX_FRAME_SAMPLES = 1152;   // per channel
const unsigned MP3_SEARCH_LIMIT = 4096;        // bytes a frame search may pass over
const unsigned MP3_AMP_HEADER_BYTES = 11;      // "AMP", leading and trailing sample counts
const unsigned MP3_RESERVOIR_BYTES = 8192;
// Room behind the reservoir: a damaged frame can declare more bits than were
// sent, and its reads must stay inside the record.
const unsigned MP3_RESERVOIR_SLACK = 4096;
const unsigned MP3_HEADER_BUFFER_BYTES = 38;   // header, CRC and side information
const unsigned MP3_SYNTH_SLOTS = 16;           // time slots kept by the synthesis filter

// The PCM wave format of the decoded data (format tag 1, 16-bit samples).
struct Mp3WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

// Side information of one granule and channel (the standard's names).
struct Mp3GranuleInfo {
    uint32_t part2_3_length;
    uint32_t big_values;
    uint32_t global_gain;
    uint32_t scalefac_compress;
    uint32_t window_switching_flag;
    uint32_t block_type;
    uint32_t mixed_block_flag;
    uint32_t table_select[3];
    uint32_t subblock_gain[3];
    uint32_t region0_count;
    uint32_t region1_count;
    uint32_t preflag;
    uint32_t scalefac_scale;
    uint32_t count1table_select;
};

struct Mp3Decoder;
typedef void (*Mp3FrameProc)(Mp3Decoder* mp);

struct Mp3Decoder {
    // Synthesis filter history per channel: the 64 matrixed values of each of
    // the last 16 time slots, in a ring whose newest slot is m_synthSlot.
    alignas(16) float m_synthHistory[MP3_MAX_CHANNELS][MP3_SYNTH_SLOTS][64];
    // Second halves of the previous granule's inverse transforms.
    alignas(16) float m_overlap[MP3_MAX_CHANNELS][32][18];
    uint32_t m_synthSlot[MP3_MAX_CHANNELS];

    // Input: the whole file, the read position and the bytes consumed.
    const uint8_t* m_inputData;
    uint32_t m_inputSize;
    uint32_t m_inputPos;
    uint32_t m_streamPos;

    // Bit reservoir: main data of the recent frames.
    alignas(8) uint8_t m_reservoir[MP3_RESERVOIR_BYTES + MP3_RESERVOIR_SLACK];
    uint32_t m_reservoirFill;
    uint32_t m_reservoirBitPos;

    // Header, CRC and side-information bytes of the current frame.
    alignas(8) uint8_t m_headerBuffer[MP3_HEADER_BUFFER_BYTES + 10];
    uint32_t m_headerBitPos;
    uint32_t m_headerBytes;
    uint32_t m_sideInfoBytes;

    // Decoded PCM of the current frame and the part not yet handed over (bytes).
    alignas(16) int16_t m_pcm[MP3_MAX_FRAME_SAMPLES * MP3_MAX_CHANNELS];
    uint32_t m_pcmWrite;
    uint32_t m_pcmRead;

    // Header fields of the current frame.
    uint32_t ID; // 1 MPEG-1, 0 MPEG-2 or 2.5
    uint32_t m_mpeg25;
    uint32_t layer;
    uint32_t protection_bit;
    uint32_t bitrate_index;
    uint32_t sampling_frequency;
    uint32_t padding_bit;
    uint32_t mode;
    uint32_t mode_extension;

    // The first header accepted since the open: later frames must match it.
    uint32_t m_headerLocked;
    uint32_t m_lockedID;
    uint32_t m_lockedMpeg25;
    uint32_t m_lockedSamplingFrequency;

    // Side information.
    uint32_t main_data_begin;
    uint32_t scfsi[MP3_MAX_CHANNELS][4];
    Mp3GranuleInfo m_granule[2][MP3_MAX_CHANNELS];

    // Scale factors per granule and channel.
    uint8_t m_scalefacLong[2][MP3_MAX_CHANNELS][23];
    uint8_t m_scalefacShort[2][MP3_MAX_CHANNELS][13][3];

    // MPEG-2 intensity stereo of the right channel: the scale bit and each
    // band's illegal (not intensity-coded) position.
    uint32_t m_intensityScale;
    uint8_t m_illegalPosLong[23];
    uint8_t m_illegalPosShort[13];

    // Values of the current frame.
    uint32_t m_bitrate;    // bits per second
    uint32_t m_sampleRate; // Hz
    uint32_t m_frameBytes;
    uint32_t m_mainDataBytes;
    uint32_t m_channels;
    uint32_t m_granules;

    // Per channel: values decoded in the current granule, and the zeros after them.
    uint32_t m_nonzeroCount[MP3_MAX_CHANNELS];
    uint32_t m_trailingZeros[MP3_MAX_CHANNELS];

    // Where the next frame search starts: 0 after an open, -1 to go on.
    int32_t m_resumePos;
    Mp3FrameProc m_frameProc;
};

// Builds the shared tables; does nothing when they exist.
void Mp3Startup();
// Frees the shared tables (at exit); Mp3Startup may build them again.
void Mp3Shutdown();

// Opens a stream on a whole MP3 file in memory (which must stay valid while the
// state is used), optionally filling the PCM format of its first frame. Data
// that starts with an "AMP" header is read from behind it. Returns 1 when a
// frame was found, 0 otherwise. Opening again restarts the stream.
int Mp3Open(Mp3Decoder* mp, const void* data, uint32_t bytes, Mp3WaveFormat* format);

// Decodes one frame into *dstPtr, which has *dstBytes of room; on success both
// move on by the bytes written. Returns MP3_DECODE_OK, MP3_DECODE_END or
// MP3_DECODE_NO_ROOM.
int Mp3Decode(Mp3Decoder* mp, uint8_t** dstPtr, uint32_t* dstBytes);

// The PCM bytes of one frame at a sample rate; a room of this size never
// gives MP3_DECODE_NO_ROOM.
uint32_t Mp3GetFrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample);
