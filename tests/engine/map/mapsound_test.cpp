// Map sound: import, the mix and solo channels' weights and volumes, the
// four-voice limit and disabling a channel.
#include "engine/map/sound/mapsound.h"
#include "tools/mapfile/mapfilelib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

const char16_t NAMES[] = u"mix.wav\0solo.wav\0a.wav\0b.wav\0";
const uint16_t NONE = MAP_SOUND_NONE;

struct SoundObject
{
    CMapSound* sound = nullptr;
    explicit SoundObject(const MapBytes& bytes)
        : sound(MapSoundImport(unsigned(bytes.size()), bytes.data(), NAMES))
    {
    }
    ~SoundObject() { MapSoundDestroy(sound); }
};

// Volume by key of a channel's voices; every voice has its sound started.
std::map<int, float> Volumes(const MapSoundChannel& channel)
{
    std::map<int, float> out;
    for (const MapSoundVoice& voice : channel.voices) {
        EXPECT_TRUE(voice.handle);
        out[voice.key] = voice.volume;
    }
    return out;
}

void Update(CMapSound* sound, float x, float y)
{
    const float point[3] = {x, y, 0};
    MapSoundUpdate(sound, point);
}

} // namespace

TEST(MapSound, ImportChecksRecordsAndNames)
{
    MapBytes good = MapFileSoundPayload(0, 1, {{2, 3, 0, 0, 10, 30, 20}});
    {
        SoundObject object(good);
        ASSERT_TRUE(object.sound);
        EXPECT_EQ(object.sound->emitters.Count(), 1u);
        EXPECT_EQ(object.sound->emitters[0].middle2, 400);
    }
    // Emitters with radii out of order or no inner radius are dropped.
    {
        SoundObject object(MapFileSoundPayload(NONE, NONE,
                                               {{2, NONE, 0, 0, 0, 30, 20},
                                                {2, NONE, 0, 0, 10, 30, 40},
                                                {2, NONE, 0, 0, 10, 10, 10}}));
        ASSERT_TRUE(object.sound);
        EXPECT_EQ(object.sound->emitters.Count(), 1u);
    }
    EXPECT_FALSE(SoundObject(MapFileSoundPayload(4, 1, {})).sound); // index past the list
    EXPECT_FALSE(SoundObject(MapFileSoundPayload(0, 1, {{0, 4, 0, 0, 1, 1, 1}})).sound);
    EXPECT_FALSE(SoundObject(MapBytes(good.begin(), good.end() - 1)).sound); // no end tag
    MapBytes badVersion = good;
    badVersion[4] = 1;
    EXPECT_FALSE(SoundObject(badVersion).sound);
}

TEST(MapSound, DefaultsPlayAloneAtFullVolume)
{
    SoundObject object(MapFileSoundPayload(0, 1, {}));
    Update(object.sound, 0, 0);
    EXPECT_EQ(Volumes(object.sound->mix), (std::map<int, float>{{-1, 1.0f}}));
    EXPECT_EQ(Volumes(object.sound->solo), (std::map<int, float>{{-1, 1.0f}}));
}

TEST(MapSound, MixWeightsFallWithDistance)
{
    // Inner 100, outer 300: d² halfway between 10,000 and 90,000 is 50,000.
    SoundObject half(MapFileSoundPayload(0, NONE, {{2, NONE, 0, 0, 100, 300, 200}}));
    Update(half.sound, std::sqrt(50000.0f), 0);
    std::map<int, float> volumes = Volumes(half.sound->mix);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_NEAR(volumes[0], 0.5f, 1e-4f);
    EXPECT_NEAR(volumes[-1], 0.5f, 1e-4f);

    // Three emitters inside their inner radii: the default is not needed.
    SoundObject three(MapFileSoundPayload(
        0, NONE,
        {{2, NONE, 0, 0, 50, 60, 55}, {3, NONE, 10, 0, 50, 60, 55}, {2, NONE, 0, 10, 50, 50, 50}}));
    Update(three.sound, 0, 0);
    EXPECT_EQ(Volumes(three.sound->mix),
              (std::map<int, float>{{0, 1.0f / 3}, {1, 1.0f / 3}, {2, 1.0f / 3}}));
}

TEST(MapSound, SixEmittersKeepTheFourLoudest)
{
    // Emitter i at x = 100 i with inner 1 and outer 1000: the weight falls
    // with i, so emitters 4 and 5 are the quietest.
    std::vector<MapFileEmitter> emitters;
    for (unsigned i = 0; i < 6; ++i)
        emitters.push_back({uint16_t(2 + i % 2), NONE, float(i) * 100, 0, 1, 1000, 1});
    SoundObject object(MapFileSoundPayload(NONE, NONE, emitters));
    Update(object.sound, 0, 0);
    ASSERT_EQ(object.sound->mix.voices.size(), 4u);
    float total = 0;
    for (const MapSoundVoice& voice : object.sound->mix.voices)
        total += voice.weight;
    for (unsigned i = 0; i < 4; ++i) {
        const MapSoundVoice& voice = object.sound->mix.voices[i];
        EXPECT_EQ(voice.key, int(i));
        EXPECT_NEAR(voice.volume, voice.weight / total, 1e-6f);
    }
    EXPECT_GT(total, 1.0f);
}

TEST(MapSound, SoloFadesFromTheEmitterToTheDefault)
{
    // Inner 100, middle 200, outer 300.
    SoundObject object(MapFileSoundPayload(NONE, 1, {{NONE, 2, 0, 0, 100, 300, 200}}));
    Update(object.sound, 50, 0);
    EXPECT_EQ(Volumes(object.sound->solo), (std::map<int, float>{{0, 1.0f}}));
    // Between inner and middle: the emitter's sound only, fading.
    Update(object.sound, std::sqrt(25000.0f), 0);
    std::map<int, float> volumes = Volumes(object.sound->solo);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_NEAR(object.sound->solo.voices[0].weight, 0.5f, 1e-4f);
    // Exactly on the middle radius both weights are 0.
    Update(object.sound, 200, 0);
    ASSERT_EQ(object.sound->solo.voices.size(), 1u);
    EXPECT_EQ(object.sound->solo.voices[0].key, 0);
    EXPECT_EQ(object.sound->solo.voices[0].weight, 0.0f);
    // Between middle and outer the default fades in; the emitter's sound goes.
    Update(object.sound, 250, 0);
    ASSERT_EQ(object.sound->solo.voices.size(), 1u);
    EXPECT_EQ(object.sound->solo.voices[0].key, -1);
    EXPECT_NEAR(object.sound->solo.voices[0].weight, (62500.0f - 40000) / 50000, 1e-5f);
}

TEST(MapSound, DisablingAChannelStopsItAndEnablingRestarts)
{
    SoundObject object(MapFileSoundPayload(0, 1, {}));
    Update(object.sound, 0, 0);
    ASSERT_EQ(object.sound->solo.voices.size(), 1u);
    HSound first = object.sound->solo.voices[0].handle;
    ASSERT_TRUE(first);
    MapSoundEnable(object.sound, false, true);
    EXPECT_TRUE(object.sound->solo.voices.empty());
    Update(object.sound, 0, 0);
    EXPECT_TRUE(object.sound->solo.voices.empty());
    EXPECT_EQ(object.sound->mix.voices.size(), 1u);
    MapSoundEnable(object.sound, true, true);
    Update(object.sound, 0, 0);
    ASSERT_EQ(object.sound->solo.voices.size(), 1u);
    EXPECT_TRUE(object.sound->solo.voices[0].handle); // a new start
}
