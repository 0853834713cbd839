// Agent sounds through a recorder of the sound engine's calls: the crowd
// layer of many hits and its window, the choice of hit files, the flight
// sound's parameter, armour by sound quality and footsteps from the keys
// that a written model carries.
#include "game/agentview/avchar.h"
#include "game/agentview/avsound.h"
#include "game/agentview/avtrigger.h"
#include "tests/game/agentview/avtest.h"
#include "tests/support/model/mdlplaceholder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::pair<uint32_t, int32_t>> Params;

struct SoundCall
{
    std::u16string name;
    uint32_t flags;
    float point[3];
    float range;
    Params params;
    bool detached = false, closed = false;
};

std::vector<SoundCall> s_calls;
int s_quality = 4;

HSound RecPlay(const char16_t* name, uint32_t flags, const float point[3], float range)
{
    s_calls.push_back({name, flags, {point[0], point[1], point[2]}, range, {}});
    // The handle is the call's number; fire-and-forget sounds get none.
    return (flags & SND_FLAG_NO_HANDLE) ? nullptr : reinterpret_cast<HSound>(s_calls.size());
}

SoundCall& Of(HSound sound)
{
    return s_calls.at(reinterpret_cast<size_t>(sound) - 1);
}

const AvSoundCalls s_recorder = {
    RecPlay, [](HSound s, uint32_t key, int32_t value) { Of(s).params.emplace_back(key, value); },
    [](HSound s) { Of(s).detached = true; }, [](HSound s) { Of(s).closed = true; },
    [] { return s_quality; }};

std::u16string FileName(uint32_t id)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(id, name);
    return name;
}

class AvSoundTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        s_calls.clear();
        s_quality = 4;
        AvSoundSetCalls(&s_recorder);
        SetRect(-3000, -3000, 3000, 3000);
        Start();
    }
    void TearDown() override
    {
        AvTest::TearDown();
        AvSoundSetCalls(nullptr);
    }
    static unsigned Count(uint32_t fileId)
    {
        unsigned n = 0;
        for (const SoundCall& c : s_calls)
            n += c.name == FileName(fileId);
        return n;
    }
    static void Hit(uint32_t set, uint32_t material = 0x1)
    {
        const float at[3] = {1, 2, 3};
        AvSoundPlayHit(nullptr, set, material, at, 0, false, false, false);
    }
};

TEST_F(AvSoundTest, TheCrowdJoinsFromTheSixteenthHitInTheWindow)
{
    const uint32_t crowd = 78952; // set 2
    for (unsigned i = 0; i < 15; ++i)
        Hit(2);
    EXPECT_EQ(Count(crowd), 0u);
    EXPECT_EQ(AvSoundGetHitTotal(), 15u);
    // From the 16th hit on, one chance in six each.
    for (unsigned i = 0; i < 1200; ++i)
        Hit(2);
    EXPECT_GT(Count(crowd), 130u);
    EXPECT_LT(Count(crowd), 280u);
    for (const SoundCall& c : s_calls) {
        if (c.name == FileName(crowd)) {
            EXPECT_EQ(c.flags, SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE);
        }
    }
    // A set without a crowd sound never adds one.
    s_calls.clear();
    for (unsigned i = 0; i < 200; ++i)
        Hit(1);
    EXPECT_EQ(s_calls.size(), 200u);
}

TEST_F(AvSoundTest, TheWindowSlidesBySlotsAndStartsOverAfterTwelveSeconds)
{
    for (unsigned i = 0; i < 10; ++i)
        Hit(1);
    AvTriggerAdvance(4.6f); // the window's last slot
    Hit(1);
    EXPECT_EQ(AvSoundGetHitTotal(), 11u);
    AvTriggerAdvance(1.5f); // one slot on: the first slot leaves the window
    Hit(1);
    EXPECT_EQ(AvSoundGetHitTotal(), 2u);
    AvTriggerAdvance(12.0f);
    Hit(1);
    EXPECT_EQ(AvSoundGetHitTotal(), 1u);
}

TEST_F(AvSoundTest, HitFilesComeFromTheTableOrTheSetsDefault)
{
    const struct
    {
        uint32_t set, material, file;
    } cases[] = {
        {1, 0x1, 79815},  {1, 0x200, 79839}, {2, 0x2, 111855}, {7, 0x100, 175320},
        {9, 0x1, 107746}, {14, 0x8, 111860}, {4, 0x40, 175294},
    };
    for (const auto& c : cases) {
        s_calls.clear();
        const float at[3] = {5, 6, 7};
        AvSoundPlayHit(nullptr, c.set, c.material, at, 2000, true, true, true);
        ASSERT_EQ(s_calls.size(), 1u) << c.set;
        const SoundCall& call = s_calls[0];
        EXPECT_EQ(call.name, FileName(c.file)) << c.set << " " << c.material;
        EXPECT_EQ(call.flags, SND_TYPE_EFFECT | SND_FLAG_PRIORITY);
        EXPECT_EQ(call.range, 2000.0f);
        EXPECT_EQ(call.params, (Params{{0xD2064289, 1}, {0xD204D98E, 1}}));
        EXPECT_TRUE(call.detached && call.closed);
    }
    // Set 0 without a model falls back to set 3's row.
    s_calls.clear();
    Hit(5, 0x1);
    Hit(0, 0x4);
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].name, FileName(205556));
    EXPECT_EQ(s_calls[1].name, FileName(78981));
    EXPECT_TRUE(s_calls[1].params.empty());
}

TEST_F(AvSoundTest, EveryStruckMaterialIsChosenAlike)
{
    unsigned counts[3] = {};
    for (unsigned i = 0; i < 900; ++i) {
        s_calls.clear();
        Hit(1, 0x1 | 0x4 | 0x100);
        const std::u16string name = s_calls.back().name;
        counts[0] += name == FileName(79815);
        counts[1] += name == FileName(79822);
        counts[2] += name == FileName(175204);
    }
    for (unsigned n : counts) {
        EXPECT_GT(n, 220u);
        EXPECT_LT(n, 380u);
    }
}

TEST_F(AvSoundTest, TheFlightSoundPlaysNearTheTargetWithItsTime)
{
    const float from[3] = {0, 0, 0}, to[3] = {100, 200, -50};
    for (const auto& c : {std::pair{0.3f, 100}, std::pair{1.0f, 780}, std::pair{0.25f, 100}}) {
        s_calls.clear();
        AvSoundPlayFlight(c.first, from, to, false);
        ASSERT_EQ(s_calls.size(), 1u);
        EXPECT_EQ(s_calls[0].name, FileName(301114));
        EXPECT_EQ(s_calls[0].flags, SND_TYPE_EFFECT);
        EXPECT_EQ(s_calls[0].params, (Params{{0xF604410C, c.second}})) << c.first;
        EXPECT_FLOAT_EQ(s_calls[0].point[0], 90);
        EXPECT_FLOAT_EQ(s_calls[0].point[1], 180);
        EXPECT_FLOAT_EQ(s_calls[0].point[2], -45);
        EXPECT_TRUE(s_calls[0].detached && s_calls[0].closed);
    }
}

TEST_F(AvSoundTest, ArmourRustlesBySoundQuality)
{
    const float at[3] = {};
    const struct
    {
        int quality;
        bool own;
        unsigned plays;
    } cases[] = {{0, true, 0}, {0, false, 0}, {1, true, 1}, {1, false, 0}, {2, false, 1}};
    for (const auto& c : cases) {
        s_calls.clear();
        s_quality = c.quality;
        AvSoundPlayArmor(0x40 | 0x2, at, c.own);
        EXPECT_EQ(s_calls.size(), c.plays) << c.quality << c.own;
    }
    // The first matching flag chooses; none of them is silent.
    s_quality = 4;
    s_calls.clear();
    AvSoundPlayArmor(0x40 | 0x2, at, false);
    AvSoundPlayArmor(0x200 | 0x40, at, true);
    AvSoundPlayArmor(0x1, at, false);
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].name, FileName(230040));
    EXPECT_EQ(s_calls[1].name, FileName(230106));
    EXPECT_EQ(s_calls[1].flags, SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE | SND_FLAG_PRIORITY);
}

TEST_F(AvSoundTest, FootstepsPlayTheModelsFilesUpToSurfaceTwelve)
{
    // The model carries the left and right footstep of footwear 2 on
    // surface 1, the left one on surface 12, and a pain sound.
    MwFile file = MwMakeCharacter(1, 1, 1);
    file.m_sounds = {u"dirtL.wav", u"dirtR.wav", u"stoneL.wav", u"pain.wav"};
    std::vector<std::array<uint32_t, 3>> keys = {
        {0, 0, AvSoundFootstepKey(1, 2, 0)}, {1, 0, AvSoundFootstepKey(1, 2, 1)},
        {2, 0, AvSoundFootstepKey(12, 2, 0)}, {3, 0, 0x9D240AA8}};
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a[2] < b[2]; });
    file.m_skeleton.m_soundKeys = keys;
    HModel model = MdlStoreAndLoad(m_archive, 0x31020, file);
    ASSERT_TRUE(model);
    // The table's given keys; surface 12 shares surface 2's.
    EXPECT_EQ(AvSoundFootstepKey(1, 1, 0), 0xD5197425u);
    EXPECT_EQ(AvSoundFootstepKey(1, 1, 1), 0xD51974AFu);
    EXPECT_EQ(AvSoundFootstepKey(1, 2, 0), 0xD5197636u);
    EXPECT_EQ(AvSoundFootstepKey(1, 2, 1), 0xD51976C0u);
    EXPECT_EQ(AvSoundFootstepKey(2, 1, 0), 0x3634EAA8u);
    EXPECT_EQ(AvSoundFootstepKey(2, 1, 1), 0x3634EB32u);
    EXPECT_EQ(AvSoundFootstepKey(12, 3, 1), AvSoundFootstepKey(2, 3, 1));
    EXPECT_EQ(AvSoundFootstepKey(13, 1, 0), 0u);
    const float at[3] = {};
    AvSoundPlayFootstep(model, 0, 0, 1, at, true); // footwear 0 stands for 2
    AvSoundPlayFootstep(model, 1, 2, 1, at, false);
    AvSoundPlayFootstep(model, 0, 2, 12, at, false);
    AvSoundPlayFootstep(model, 0, 2, 13, at, false);
    AvSoundPlayFootstep(model, 0, 2, 40, at, false);
    AvSoundPlayFootstep(model, 0, 5, 1, at, false); // the model has no such key
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].name, u"dirtL.wav");
    EXPECT_EQ(s_calls[0].flags, SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE | SND_FLAG_PRIORITY);
    EXPECT_EQ(s_calls[1].name, u"dirtR.wav");
    EXPECT_EQ(s_calls[2].name, u"stoneL.wav");
    // Model events: the pain of event 2 plays, event 3 finds nothing.
    EXPECT_TRUE(AvSoundPlayModelEvent(model, 2, at, false));
    EXPECT_FALSE(AvSoundPlayModelEvent(model, 3, at, false));
    EXPECT_FALSE(AvSoundPlayModelEvent(nullptr, 2, at, false));
    EXPECT_EQ(s_calls.back().name, u"pain.wav");
    HandleClose(model);
}

TEST_F(AvSoundTest, AFootstepWithoutASurfaceIsSilent)
{
    // A party member's step where the map has no surface (here: no map at
    // all) plays no footstep and does not stop the program.
    auto* view = static_cast<AvChar*>(MakeChar(5, 100, 100));
    view->Footstep(0);
    for (const SoundCall& c : s_calls)
        EXPECT_NE(c.name.find(u".wav"), 0u);
    EXPECT_LE(s_calls.size(), 1u); // at most the armour
}

TEST_F(AvSoundTest, ParamsAndWeaponSets)
{
    const float at[3] = {};
    AvSoundPlayParams(7, 0x24, 2, at, true);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].name, FileName(276806));
    EXPECT_EQ(s_calls[0].flags, SND_TYPE_EFFECT | SND_FLAG_PRIORITY);
    EXPECT_EQ(s_calls[0].params, (Params{{0x590BA63D, 7}, {0x590BC47E, 2}, {0x590BC668, 5}}));
    const uint32_t sets[][2] = {{3, 9},  {4, 12},  {5, 13},  {6, 8}, {7, 10},
                                {8, 14}, {11, 11}, {13, 10}, {1, 3}, {99, 3}};
    for (const auto& s : sets)
        EXPECT_EQ(AvSoundSetForWeapon(s[0]), s[1]) << s[0];
}

} // namespace
