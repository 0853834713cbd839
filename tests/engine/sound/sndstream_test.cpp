// The sound cache and the decode thread: shared entries, eviction, skipped
// loads, the stream test, the "AMP" loop header, and a stream larger than
// its ring played through the software mixer sample for sample.
#include "tests/engine/sound/sndtestutil.h"

#include "engine/sound/sndthread.h"
#include "platform/sndkit/sndmixer.h"

#include <chrono>
#include <thread>

namespace {

// Follows sound files from the play request through the cache to decoding, either whole or in
// pieces through a ring. The cache tests watch entry counts and byte totals while handles open and
// close. The stream tests compare the engine's results with a reference decode of the same bytes.
// Decoding runs beside the test, so results are awaited with WaitFor before they are checked.
// These fixtures keep no list of handles, so the tests close their own.
class SndCache : public SndEngineTest
{
  protected:
    void SetUp() override
    {
        SndEngineTest::SetUp();
        m_file = SndTestContent::Get().Mp3("cache1.mp3", 22050, 1, 1.0, 48);
    }
    std::u16string m_file;
};

TEST_F(SndCache, EntriesAreSharedByNameIgnoringCaseAndSplitByCapability)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    // Only the file name part may change case on a case-sensitive file
    // system: keep the folder, shout the name.
    std::u16string shouted = m_file.substr(0, m_file.rfind(u'/') + 1) + u"CACHE1.MP3";
    HSound a = SndPlay(m_file.c_str(), SND_TYPE_EFFECT);
    HSound b = SndPlay(shouted.c_str(), SND_TYPE_EFFECT);
    // The second request finds the entry at once, before the first decode has been waited for.
    EXPECT_EQ(SndCacheEntryCount(), 1u);
    ASSERT_TRUE(WaitFor(
        [&] { return !SndGetStat(SND_STAT_DECODES) && Sound(a) && Sound(a)->m_buffer; }, 1));
    EXPECT_TRUE(SndIsPlaying(b));
    const float pos[3] = {10, 0, 0};
    HSound c = SndPlayAt(m_file.c_str(), SND_TYPE_EFFECT, pos, 10.0f);
    // The same file asked for with a position needs a buffer of another kind, hence a second
    // entry.
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    // A unique request for an entry already playing creates nothing.
    HSound d = SndPlay(m_file.c_str(), SND_TYPE_EFFECT | SND_FLAG_UNIQUE);
    EXPECT_FALSE(SndIsPlaying(d));
    for (HSound h : {a, b, c, d})
        HandleClose(h);
}

TEST_F(SndCache, EvictionStopsOnceBelowTheBudget)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    std::vector<std::u16string> files;
    for (int i = 0; i < 4; ++i) {
        std::string name = "evict" + std::to_string(i) + ".mp3";
        // Lengths of 0.5, 0.6, 0.7 and 0.8 seconds give four files with different decoded sizes.
        files.push_back(SndTestContent::Get().Mp3(name, 22050, 1, 0.5 + 0.1 * i, 48));
    }
    std::vector<HSound> handles;
    // Looping keeps all four entries in use until their handles are closed.
    for (const std::u16string& f : files)
        handles.push_back(SndPlay(f.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING));
    ASSERT_TRUE(WaitFor(
        [&] {
            for (HSound h : handles)
                if (!Sound(h) || !Sound(h)->m_buffer)
                    return false;
            return true;
        },
        1));
    // Read once all four buffers exist, so the total covers every file.
    uint32_t all = SndGetStat(SND_STAT_CACHE_BYTES);
    // The first two end and become idle; the budget lies just below the
    // total, so the oldest idle entry alone goes.
    SndCacheSetBudget(all - 1);
    HandleClose(handles[0]);
    HandleClose(handles[1]);
    // A single update is enough to evict. Removing one entry already brings the total below the
    // budget, so the second idle entry must survive and three remain.
    Advance(20);
    EXPECT_EQ(SndCacheEntryCount(), 3u);
    EXPECT_LT(SndGetStat(SND_STAT_CACHE_BYTES), all - 1);
    HandleClose(handles[2]);
    HandleClose(handles[3]);
}

TEST_F(SndCache, DroppableSoundsAreNotDecodedAtVolumeZero)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    SndSetVolume(SND_TYPE_EFFECT, 0.0f);
    HSound h = SndPlay(m_file.c_str(), SND_TYPE_EFFECT);
    // Checked before any update: the request itself must not have queued a decode.
    EXPECT_EQ(SndGetStat(SND_STAT_DECODES), 0u);
    Advance(100);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(SndGetStat(SND_STAT_CACHE_BYTES), 0u);
    // A looping sound is loaded all the same.
    HSound loop = SndPlay(m_file.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    ASSERT_TRUE(WaitFor([&] { return SndGetStat(SND_STAT_CACHE_BYTES) > 0; }, 1));
    HandleClose(h);
    HandleClose(loop);
}

TEST(SndStreamTest, WhichDataIsStreamed)
{
    // Copies 11 bytes by count, because the header contains zeros that would end a C string early.
    auto data = [](uint32_t kib, const char* amp) {
        std::vector<uint8_t> d(kib * 1024, 0);
        if (amp)
            std::copy(amp, amp + 11, d.begin());
        return d;
    };
    const char noCounts[] = "AMP\0\0\0\0\0\0\0\0";
    // After "AMP" come two 32-bit counts, low byte first: here 16 and 32.
    const char counts[] = "AMP\x10\0\0\0\x20\0\0\0";
    // Exactly 256 KiB is still decoded whole; streaming starts above that. Larger data is decoded
    // whole if its header has nonzero counts and the sound is looping or timed. The same data
    // without those flags is streamed, and so is looping data whose counts are both zero.
    struct Case
    {
        uint32_t kib;
        const char* amp;
        uint32_t flags;
        bool streamed;
    } cases[] = {{200, nullptr, SND_FLAG_LOOPING, false},
                 {256, nullptr, 0, false},
                 {300, nullptr, 0, true},
                 {300, nullptr, SND_FLAG_LOOPING, true},
                 {300, noCounts, SND_FLAG_LOOPING, true},
                 {300, counts, SND_FLAG_LOOPING, false},
                 {300, counts, SND_FLAG_TIMED, false},
                 {300, counts, 0, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> d = data(c.kib, c.amp);
        EXPECT_EQ(SndIsStreamWorthy(d.data(), uint32_t(d.size()), c.flags), c.streamed)
            << c.kib << " " << (c.amp != nullptr) << " " << c.flags;
    }
}

class SndStream : public SndEngineTest
{
  protected:
    void TearDown() override
    {
        SndEngineTest::TearDown();
        // The long-file test changes this mixer setting, which lies outside the fixture, so it is
        // put back once the engine is down.
        SndKitSetOutput(SNDMIX_SINK_NONE, nullptr, true);
    }
};

TEST_F(SndStream, AmpHeaderTrimsAWholeFileDecode)
{
    std::u16string plain = SndTestContent::Get().Mp3("amp0.mp3", 22050, 1, 1.0, 48);
    // Leading 100 and trailing 200 samples.
    std::string header("AMP\x64\0\0\0\xC8\0\0\0", 11);
    std::u16string amp = SndTestContent::Get().Mp3("amp1.mp3", 22050, 1, 1.0, 48, header);
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    HSound a = SndPlay(plain.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    HSound b = SndPlay(amp.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    ASSERT_TRUE(WaitFor([&] { return Sound(a)->m_buffer && Sound(b)->m_buffer; }, 1));
    // 100 + 200 trimmed samples of 2 bytes each, in mono, make the 600 bytes.
    EXPECT_EQ(Sound(a)->m_cache->m_bufferSize, Sound(b)->m_cache->m_bufferSize + 600);
    std::vector<int16_t> reference = Mp3TestDecode(SndTestContent::Get().Bytes(plain));
    EXPECT_EQ(Sound(a)->m_cache->m_bufferSize, reference.size() * 2);
    HandleClose(a);
    HandleClose(b);
}

TEST_F(SndStream, LongFilePlaysThroughItsRingSampleForSample)
{
    std::u16string file = SndTestContent::Get().Mp3("long.mp3", 44100, 2, 8.0, 320);
    // 8 seconds at 320 kbit/s are about 320000 bytes, above the 262144 where streaming begins.
    ASSERT_GT(SndTestContent::Get().Bytes(file).size(), 0x40000u);
    std::vector<int16_t> reference = Mp3TestDecode(SndTestContent::Get().Bytes(file));

    SndKitSetOutput(SNDMIX_SINK_NONE, nullptr, false);
    ASSERT_TRUE(Start(SND_DEVICE_FMOD));
    SndSetVolume(SND_TYPE_EFFECT, 1.0f);
    Advance(100); // the type scales settle at full level
    HSound h = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    ASSERT_TRUE(WaitFor([&] { return Sound(h) && Sound(h)->m_buffer; }, 1));
    EXPECT_EQ(SndGetStat(SND_STAT_STREAMS), 1u);
    // 0 is full level. Any attenuation would change the samples and spoil the exact comparison
    // below.
    EXPECT_EQ(Sound(h)->m_info.effectiveVolume, 0);

    std::vector<int16_t> out;
    // Half a second in frames; a stereo frame takes two samples, hence block * 2 below.
    const uint32_t block = 44100 / 2;
    for (int i = 0; i < 14; ++i) { // 7 seconds, well past the 4-second ring
        std::vector<int16_t> part(block * 2);
        SndMixRender(part.data(), block);
        out.insert(out.end(), part.begin(), part.end());
        // The ring must be refilled before the next block is rendered, or the mixer could overtake
        // the decoder and the output would depend on thread timing.
        SndThreadWake();
        ASSERT_TRUE(WaitFor([] { return SndThreadStreamsCaughtUp(); }, 1)) << i;
    }
    ASSERT_LE(out.size(), reference.size());
    // Counting first gives one failure with a total instead of one for each of some 617000
    // samples.
    size_t mismatches = 0;
    for (size_t i = 0; i < out.size(); ++i)
        mismatches += out[i] != reference[i];
    EXPECT_EQ(mismatches, 0u);

    // Stopping mid-play ends the stream task at its next step.
    SndStop(h, 0);
    HandleClose(h);
    SndThreadWake();
    // Large steps of 200 ms move the engine clock on quickly while the stream task winds down.
    EXPECT_TRUE(WaitFor([] { return SndThreadTaskCount() == 0; }, 200));
}

} // namespace

namespace {

TEST_F(SndCache, DamagedDataIsLoggedAndNeverPlays)
{
    // The two sizes lie on either side of the 256 KiB limit, so one file fails in the whole decode
    // and the other in the stream, each with its own message.
    struct Case
    {
        const char* name;
        uint32_t bytes;
        const char* log;
    } cases[] = {{"junk-small.mp3", 5000, "could not be decoded"},
                 {"junk-large.mp3", 300 * 1024, "could not be streamed"}};
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    for (const Case& c : cases) {
        std::vector<uint8_t> junk(c.bytes);
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = uint8_t((i * 7919) >> 3); // no frame sync anywhere
        std::u16string path = SndTestContent::Get().WriteFile(c.name, junk);
        // Must exist before SndPlay, or an early message would be missed. Its constructor also
        // clears the lines of the previous case.
        SndTestLog log;
        HSound h = SndPlay(path.c_str(), SND_TYPE_EFFECT);
        EXPECT_TRUE(WaitFor([&] { return !SndIsPlaying(h); }, 20)) << c.name;
        EXPECT_TRUE(WaitFor([&] { return log.Contains(c.log); }, 20)) << c.name;
        HandleClose(h);
    }
}

} // namespace
