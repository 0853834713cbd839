// The realm's sounds.
#include "tools/content/contentsound.h"

#include "tests/engine/sound/mp3/mp3framewriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// MPEG-1 mono at 32 kHz and 64 kbit/s: two granules of 576 samples a frame,
// 267 bytes of main data, room for a tone or a band of noise.
const unsigned CONTENTSOUND_RATE_INDEX = 2;
const unsigned CONTENTSOUND_BITRATE_INDEX = 5;
// The flag's tick: one frame at 56 kbit/s, 252 bytes.
const unsigned CONTENTSOUND_TICK_BITRATE_INDEX = 4;
const unsigned CONTENTSOUND_MONO = 3;
// The tone's top value (table 15 codes values up to 15 without escape bits)
// and the noise band's width in quadruples of lines (lines 0 to 191, up to
// about 5.3 kHz).
const int32_t CONTENTSOUND_TONE_VALUE = 12;
const unsigned CONTENTSOUND_NOISE_QUADS = 48;
const unsigned CONTENTSOUND_TABLE = 15;
// The level at the start (the spectrum's RMS, as the frame writer's own
// granules have it) and the fall over the sound, in steps of the global
// gain (4 steps halve the amplitude).
const double CONTENTSOUND_LEVEL = 0.03;
// The music's level: steady, well under the sounds'.
const double CONTENTSOUND_MUSIC_LEVEL = 0.006;
const unsigned CONTENTSOUND_FADE_STEPS = 24;

// The sounds the screens and the world play, by file id: the pre-game's
// start, the compass's ping, the card pickers' highlight, flip and choice,
// the creation's and the select screen's buttons, the body scale and the
// name, the world's messages (an error, falling and rising again, a trade
// prompt, a whisper, a notice's blurb, a character's line), the items' and
// the quest's, the vendor's pages'; and the pre-game's music.
const std::vector<ContentSoundRow> s_contentSoundSpecs = {
    {63533, 64, 10},  // compass: a ping
    {91607, 40, 6},   // an item appears
    {91608, 30, 6},   // an item is applied
    {91614, 44, 4},   // an item is picked up
    {91625, 0, 4},    // an item is moved
    {96693, 12, 24},  // the pre-game's start
    {122702, 56, 16}, // the quest's arrival burst
    // The pre-game's music: two seconds of a low tone.
    {134812, 14, 112, true},
    {134899, 34, 8},  // a trade prompt
    {134907, 8, 10},  // a trade cancelled
    {134909, 52, 10}, // a trade completed
    {144759, 46, 6},  // a vendor's purchase, a skill learnt, an unlock
    {144760, 38, 8},  // a craft done
    {144761, 42, 6},  // a vendor's sale
    {144762, 34, 6},  // a customization done
    {144773, 50, 8},  // a notice's blurb
    {152357, 60, 6},  // a whisper
    {175322, 28, 8},  // a character's line
    {175324, 40, 4},  // a card's highlight
    {175326, 0, 8},   // a card flips up
    {175328, 48, 4},  // a button
    {175330, 36, 6},  // a choice
    {175332, 44, 4},  // the body scale
    {175334, 52, 4},  // the name
    {230194, 20, 10}, // an error
    {265625, 16, 12}, // the character fell
    {265626, 24, 12}, // the character rose again; the game is left
    // A book's pages: a leaf that falls back, a leaf turned and a riffle
    // of leaves.
    {332785, 0, 6},
    {332789, 0, 8},
    {332791, 0, 14},
};

Mp3WriterFrame ContentsoundFrame()
{
    Mp3WriterFrame f;
    f.version = MP3_WRITER_MPEG1;
    f.samplingFrequency = CONTENTSOUND_RATE_INDEX;
    f.bitrateIndex = CONTENTSOUND_BITRATE_INDEX;
    f.mode = CONTENTSOUND_MONO;
    return f;
}

// The global gain that gives the values' spectrum the level (as the frame
// writer's own granules reckon it).
unsigned ContentsoundGain(const Mp3WriterGranule& g, double level)
{
    double energy = 0;
    for (int32_t v : g.values)
        energy += std::pow(double(std::abs(v)), 8.0 / 3.0);
    if (energy <= 0)
        return 0;
    const double rms = std::sqrt(energy / 576.0);
    const long gain = 210 + std::lround(4 * std::log2(level / rms));
    return unsigned(std::clamp(gain, 0L, 255L));
}

// Granule k of n: the tone's line and its octave at half its value, or
// noise of -1, 0 and 1 in the low quadruples, fading as k grows.
Mp3WriterGranule ContentsoundGranule(const ContentSoundRow& sound, unsigned k, std::mt19937* rng)
{
    Mp3WriterGranule g;
    Mp3GranuleInfo& s = g.side;
    s.region0_count = 15;
    s.region1_count = 7;
    for (unsigned r = 0; r < 3; ++r)
        s.table_select[r] = CONTENTSOUND_TABLE;
    if (sound.line) {
        const unsigned octave = std::min(2 * sound.line, 574u);
        g.values[sound.line] = CONTENTSOUND_TONE_VALUE;
        g.values[octave] = CONTENTSOUND_TONE_VALUE / 2;
        g.bigPairs = octave / 2 + 1;
        g.count1End = 2 * g.bigPairs;
    } else {
        g.count1End = 4 * CONTENTSOUND_NOISE_QUADS;
        for (unsigned i = 0; i < g.count1End; ++i)
            g.values[i] = int32_t((*rng)() % 3) - 1;
    }
    const unsigned start =
        ContentsoundGain(g, sound.music ? CONTENTSOUND_MUSIC_LEVEL : CONTENTSOUND_LEVEL);
    const unsigned fall =
        sound.granules > 1 && !sound.music ? k * CONTENTSOUND_FADE_STEPS / (sound.granules - 1) : 0;
    s.global_gain = start > fall ? start - fall : 0;
    return g;
}

} // namespace

const std::vector<ContentSoundRow>& ContentSoundRows()
{
    return s_contentSoundSpecs;
}

std::vector<uint8_t> ContentSoundWrite(const ContentSoundRow& sound)
{
    std::mt19937 rng(sound.fileId);
    std::vector<Mp3WriterFrame> frames;
    // The sound's granules two a frame, then (but for the music, which
    // loops) a silent frame that lets the last one's overlap die away.
    const unsigned granules = sound.granules + sound.granules % 2 + (sound.music ? 0 : 2);
    for (unsigned k = 0; k < granules; k += 2) {
        Mp3WriterFrame f = ContentsoundFrame();
        for (unsigned gr = 0; gr < 2; ++gr)
            if (k + gr < sound.granules)
                f.granule[gr][0] = ContentsoundGranule(sound, k + gr, &rng);
        frames.push_back(f);
    }
    std::vector<uint8_t> bytes;
    if (!Mp3WriteFrames(frames, Mp3WriterOptions(), &bytes))
        bytes.clear();
    return bytes;
}

std::vector<ContentArtFile> ContentSoundBuild()
{
    std::vector<ContentArtFile> files;
    for (const ContentSoundRow& sound : s_contentSoundSpecs)
        files.push_back({sound.fileId, ContentSoundWrite(sound)});
    return files;
}

std::vector<uint8_t> ContentSoundJoinFlag(const std::vector<uint8_t>& tga)
{
    // The TGA header: 18 bytes, the ID field's length first.
    const size_t header = 18;
    if (tga.size() <= header || tga[0] != 0)
        return {};
    const ContentSoundRow tick = {CONTENT_SOUND_FLAG, 48, 2};
    std::mt19937 rng(tick.fileId);
    Mp3WriterFrame f = ContentsoundFrame();
    f.bitrateIndex = CONTENTSOUND_TICK_BITRATE_INDEX;
    for (unsigned gr = 0; gr < 2; ++gr)
        f.granule[gr][0] = ContentsoundGranule(tick, gr, &rng);
    std::vector<uint8_t> sound;
    if (!Mp3WriteFrames({f}, Mp3WriterOptions(), &sound) || sound.empty() || sound.size() > 255)
        return {};
    std::vector<uint8_t> out(tga.begin(), tga.begin() + header);
    out[0] = uint8_t(sound.size());
    out.insert(out.end(), sound.begin(), sound.end());
    for (size_t i = header; i < tga.size(); ++i)
        out.push_back(tga[i] == 0xFF ? 0xFE : tga[i]);
    return out;
}
