// The realm's sounds (tools/content/contentsound.h) as the program's decoder
// reads them: each opens as 32 kHz mono, lasts as long as it was written,
// starts at a level one hears and fades out to near silence (the music
// stays quiet and steady); a tone sounds at its line's pitch, a noise burst
// at none.
#include "engine/sound/mp3/mp3api.h"
#include "tests/engine/sound/mp3/mp3testutil.h"
#include "tools/content/contentsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

const double MP3CONTENT_PI = 3.14159265358979;

// The RMS of samples [begin, end).
double Mp3contentRms(const std::vector<int16_t>& pcm, size_t begin, size_t end)
{
    double sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += double(pcm[i]) * pcm[i];
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

// The strength of frequency hz in samples [begin, end) (Goertzel).
double Mp3contentPower(const std::vector<int16_t>& pcm, size_t begin, size_t end, double hz)
{
    const double w = 2 * MP3CONTENT_PI * hz / 32000.0, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = begin; i < end; ++i) {
        const double s0 = pcm[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(Mp3Content, EverySoundDecodesAsAToneOrNoiseThatFadesOut)
{
    Mp3Startup();
    const std::vector<ContentArtFile> files = ContentSoundBuild();
    ASSERT_EQ(files.size(), ContentSoundRows().size());
    std::set<uint32_t> ids;
    double musicLevel = 0, soundLevel = 1e9;
    for (size_t n = 0; n < files.size(); ++n) {
        const ContentSoundRow& sound = ContentSoundRows()[n];
        SCOPED_TRACE(sound.fileId);
        EXPECT_TRUE(ids.insert(sound.fileId).second);
        EXPECT_EQ(files[n].fileId, sound.fileId);
        Mp3WaveFormat format = {};
        const std::vector<int16_t> pcm = Mp3TestDecode(files[n].bytes, &format);
        EXPECT_EQ(format.samplesPerSec, 32000u);
        EXPECT_EQ(format.channels, 1u);
        // Whole frames of two granules, and the silent one after them (the
        // music, which loops, has none).
        const size_t granules = sound.granules + sound.granules % 2 + (sound.music ? 0 : 2);
        ASSERT_EQ(pcm.size(), granules * 576);
        // The first granule holds the decoder's delay: the second is heard.
        const double first = Mp3contentRms(pcm, 576, 1152);
        const double last = Mp3contentRms(pcm, (sound.granules - 1) * 576, sound.granules * 576);
        EXPECT_GT(first, 500.0);
        if (sound.music) {
            // As loud at its end as at its start.
            musicLevel = std::max(musicLevel, first);
            EXPECT_GT(last, first * 0.8);
            EXPECT_LT(last, first * 1.25);
        } else {
            soundLevel = std::min(soundLevel, first);
            EXPECT_LT(last, first / 4);
            EXPECT_LT(Mp3contentRms(pcm, pcm.size() - 576, pcm.size()), first / 16);
        }
        if (sound.line) {
            const double hz = (sound.line + 0.5) * 32000.0 / 1152.0;
            const double at = Mp3contentPower(pcm, 576, 1152, hz);
            EXPECT_GT(at, 20 * Mp3contentPower(pcm, 576, 1152, hz * 1.25));
            EXPECT_GT(at, 20 * Mp3contentPower(pcm, 576, 1152, hz * 0.75));
        }
    }
    // The music plays under the sounds, well below the quietest of them.
    EXPECT_GT(musicLevel, 0.0);
    EXPECT_LT(musicLevel, soundLevel / 3);
}

// The compass's flag sound rides in the TGA of the picture that shares its
// file: the picture's header points past the tick, whose frame the decoder
// finds and plays at its pitch, and then finds nothing in the picture's
// bytes (no 0xFF left in them to pass for a frame's sync).
TEST(Mp3Content, TheFlagSoundRidesInThePicturesIdField)
{
    Mp3Startup();
    // A 4 x 2 ARGB picture, bottom-up, half white and half clear.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 32, 8};
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned k = 0; k < 4; ++k)
            tga.push_back(i % 2 ? 0xFF : 0x00);
    const std::vector<uint8_t> joined = ContentSoundJoinFlag(tga);
    ASSERT_GT(joined.size(), tga.size());
    const size_t id = joined[0];
    ASSERT_EQ(joined.size(), tga.size() + id);
    EXPECT_TRUE(std::equal(tga.begin() + 1, tga.begin() + 18, joined.begin() + 1));
    for (size_t i = 18; i < tga.size(); ++i)
        EXPECT_EQ(joined[18 + id + i - 18], tga[i] == 0xFF ? 0xFE : tga[i]) << i;

    Mp3WaveFormat format = {};
    const std::vector<int16_t> pcm = Mp3TestDecode(joined, &format);
    EXPECT_EQ(format.samplesPerSec, 32000u);
    ASSERT_EQ(pcm.size(), 1152u);
    const double hz = (48 + 0.5) * 32000.0 / 1152.0;
    const double at = Mp3contentPower(pcm, 576, 1152, hz);
    EXPECT_GT(Mp3contentRms(pcm, 576, 1152), 500.0);
    EXPECT_GT(at, 20 * Mp3contentPower(pcm, 576, 1152, hz * 1.25));

    // A picture that already has an ID field has no room for the tick.
    tga[0] = 1;
    EXPECT_TRUE(ContentSoundJoinFlag(tga).empty());
}

} // namespace
