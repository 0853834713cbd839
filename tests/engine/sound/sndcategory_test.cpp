// Sound categories: loading the category profile and the current limits.
#include "tests/engine/sound/sndtestutil.h"

namespace {

// Category profiles are written as small ini files, loaded, and checked through the fields of the
// categories found by key. One test loads an absent file, and one skips loading and sets a
// category's limits by hand. Only the solo test starts a device, since it reads the limits after
// the engine has advanced. Teardown runs the base class first and then destroys the categories, so
// that none carry over into the next test.
class SndCategories : public SndEngineTest
{
  protected:
    void TearDown() override
    {
        SndEngineTest::TearDown();
        SndCategoriesDestroy();
    }
};

TEST_F(SndCategories, LoadsSectionsAndSkipsLongNames)
{
    std::u16string path = SndTestContent::Get().WriteProfile(
        "cat1.ini", u"[default]\nMaxSounds=6\nMinSounds=2\nVolume=-300\n"
                    u"[voices]\nSoundType=4\n3DMode=2\nEffects=-500\n"
                    u"[toolongx]\nMaxSounds=3\n");
    SndTestLog log;
    SndLoadCategories(path.c_str());
    EXPECT_FALSE(SndCategoryFileMissing());
    EXPECT_TRUE(log.Contains("Category name 'toolongx' is longer than seven characters"));
    // The name has eight characters, one too many. It must be dropped whole, not cut to seven and
    // stored under the shorter key.
    EXPECT_EQ(SndCategoryFind(SndNameToKey("toolong")), nullptr);
    SndCategory* d = SndCategoryFind(SND_CATEGORY_DEFAULT);
    ASSERT_NE(d, nullptr);
    // Right after loading, the current limit equals the section's MaxSounds.
    EXPECT_EQ(d->m_limit, 6u);
    EXPECT_EQ(d->m_volume, -300);
    EXPECT_STREQ(d->m_name, "default");
    SndCategory* v = SndCategoryFind(SndNameToKey("voices"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_soundType, SND_TYPE_DIALOG);
    EXPECT_EQ(v->m_mode3d, 2u);
    EXPECT_EQ(v->m_effects, -500);
    EXPECT_EQ(v->m_maxSounds, 8u); // defaults for absent keys
    EXPECT_EQ(v->m_minSounds, 4u);
    // With the file loaded, an unknown category gets no sounds; lookups of
    // unknown keys fall back to the default category.
    EXPECT_EQ(SndCategoryCreate(SndNameToKey("other"))->m_limit, 0u);
    EXPECT_EQ(SndCategoryGet(SndNameToKey("nothing")), d);
    // Mode 2, the value [voices] set above, expands to these three flags.
    EXPECT_EQ(SndCategory3dFlags(2), SND_FLAG_3D | SND_FLAG_MOVING | SND_FLAG_RANGE);
}

TEST_F(SndCategories, MissingFileGivesDefaultsOnDemand)
{
    SndTestLog log;
    std::u16string path = SndTestWide(SndTestContent::Get().Dir() + "absent.ini");
    SndLoadCategories(path.c_str());
    EXPECT_TRUE(log.Contains("Failed to load category init file"));
    EXPECT_TRUE(SndCategoryFileMissing());
    // Without a file a new category can play sounds at once, unlike the limit of 0 it gets when a
    // file is loaded.
    SndCategory* c = SndCategoryCreate(SndNameToKey("any"));
    EXPECT_EQ(c->m_minSounds, 4u);
    EXPECT_EQ(c->m_limit, 8u);
    EXPECT_EQ(c->m_maxSounds, 12u);
}

TEST_F(SndCategories, LimitFollowsTheLoadFactorWithHysteresis)
{
    struct Case
    {
        uint32_t limit;
        float load;
        // The target is min + load * (max - min), so load 0.5 gives 4 + 0.5 * 8 = 8. Limits of 7
        // and 9 are one away and stay; 5 is three away and moves to 8.
        uint32_t expected;
    } cases[] = {{7, 0.5f, 7}, {5, 0.5f, 8}, {9, 0.5f, 9}, {12, 0.0f, 4}, {4, 1.0f, 12}};
    SndCategory* c = SndCategoryCreate(SndNameToKey("limit"));
    c->m_minSounds = 4;
    c->m_maxSounds = 12;
    for (const Case& k : cases) {
        c->m_limit = k.limit;
        SndSetLoadFactor(k.load);
        c->UpdateLimit();
        EXPECT_EQ(c->m_limit, k.expected) << k.limit << " " << k.load;
    }
    // The load factor does not belong to the category and outlives it, so it is left at 1
    // whichever case ran last.
    SndSetLoadFactor(1.0f);
}

TEST_F(SndCategories, SoloSilencesEveryOtherCategoryAndMuteItself)
{
    std::u16string path = SndTestContent::Get().WriteProfile(
        "cat2.ini", u"[default]\nMaxSounds=8\n[focus]\nSolo=1\nMaxSounds=5\n[quiet]\nMute=1\n");
    SndLoadCategories(path.c_str());
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    Advance(20);
    // The default section allows 8 sounds but drops to 0 because [focus] is solo, while [focus]
    // keeps its own 5. [quiet] is silent on two counts: it is muted, and it is not the solo one.
    EXPECT_EQ(SndCategoryFind(SND_CATEGORY_DEFAULT)->m_limit, 0u);
    EXPECT_EQ(SndCategoryFind(SndNameToKey("focus"))->m_limit, 5u);
    EXPECT_EQ(SndCategoryFind(SndNameToKey("quiet"))->m_limit, 0u);
}

} // namespace
