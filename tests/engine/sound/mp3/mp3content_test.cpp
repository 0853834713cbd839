// The realm's sounds (tools/content/contentsound.h) as the program's decoder
// reads them: each opens as 32 kHz mono, lasts as long as it was written,
// starts at a level one hears and fades out to near silence; a tone sounds
// at its line's pitch, a noise burst at none.
#include "engine/sound/mp3/mp3api.h"
#include "tests/engine/sound/mp3/mp3testutil.h"
#include "tools/content/contentsound.h"

#include <gtest/gtest.h>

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
    for (size_t n = 0; n < files.size(); ++n) {
        const ContentSoundRow& sound = ContentSoundRows()[n];
        SCOPED_TRACE(sound.fileId);
        EXPECT_TRUE(ids.insert(sound.fileId).second);
        EXPECT_EQ(files[n].fileId, sound.fileId);
        Mp3WaveFormat format = {};
        const std::vector<int16_t> pcm = Mp3TestDecode(files[n].bytes, &format);
        EXPECT_EQ(format.samplesPerSec, 32000u);
        EXPECT_EQ(format.channels, 1u);
        // Whole frames of two granules, and the silent one after them.
        const size_t granules = sound.granules + sound.granules % 2 + 2;
        ASSERT_EQ(pcm.size(), granules * 576);
        // The first granule holds the decoder's delay: the second is heard.
        const double first = Mp3contentRms(pcm, 576, 1152);
        const double last = Mp3contentRms(pcm, (sound.granules - 1) * 576, sound.granules * 576);
        EXPECT_GT(first, 500.0);
        EXPECT_LT(last, first / 4);
        EXPECT_LT(Mp3contentRms(pcm, pcm.size() - 576, pcm.size()), first / 16);
        if (sound.line) {
            const double hz = (sound.line + 0.5) * 32000.0 / 1152.0;
            const double at = Mp3contentPower(pcm, 576, 1152, hz);
            EXPECT_GT(at, 20 * Mp3contentPower(pcm, 576, 1152, hz * 1.25));
            EXPECT_GT(at, 20 * Mp3contentPower(pcm, 576, 1152, hz * 0.75));
        }
    }
}

} // namespace
