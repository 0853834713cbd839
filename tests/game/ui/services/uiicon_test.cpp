// The icon caches over the recording graphics layer: least recently shown
// icons go first, a key's texture is made once, missing pictures are asked
// for again, the program's caches and the overlays of composed skills.
#include "game/ui/uiicon.h"

#include "engine/gr/grtexture.h"
#include "game/const/constskill.h"
#include "tests/engine/controls/ctltestutil.h"

#include <string>
#include <vector>

namespace {

std::vector<uint32_t> s_iconMade;

HGrTexture UiIconTestMake(uint32_t key)
{
    s_iconMade.push_back(key);
    const std::string name = "icon" + std::to_string(key);
    return key == 1000
               ? nullptr
               : GrTextureCreateFromFile(std::u16string(name.begin(), name.end()).c_str(), 0);
}

std::vector<uint32_t> UiIconTestKeys(const UiIconCache* cache)
{
    TArray<uint32_t> keys;
    UiIconCacheGetKeys(cache, &keys);
    return std::vector<uint32_t>(keys.Ptr(), keys.Ptr() + keys.Count());
}

class UiIconTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_iconMade.clear();
    }
    void TearDown() override
    {
        UiIconDestroy();
        UiIconSetEnv(UiIconEnv{});
        CtlFixture::TearDown();
    }
};

} // namespace

TEST_F(UiIconTest, TheLeastRecentlyShownIconGoesFirst)
{
    UiIconCache* cache = UiIconCacheCreate(3, UiIconTestMake);
    for (uint32_t key : {1u, 2u, 3u})
        UiIconCacheGet(cache, key);
    const unsigned textures = GrRecord::LiveTextures();
    // Shown again: made once, now the most recent.
    HGrTexture one = UiIconCacheGet(cache, 1);
    EXPECT_EQ(GrRecord::GetTexture(one)->fileName, u"icon1");
    EXPECT_EQ(UiIconTestKeys(cache), (std::vector<uint32_t>{2, 3, 1}));
    // The fourth evicts 2, not 1 which was made first; its texture is closed.
    UiIconCacheGet(cache, 4);
    EXPECT_EQ(UiIconTestKeys(cache), (std::vector<uint32_t>{3, 1, 4}));
    EXPECT_EQ(GrRecord::LiveTextures(), textures);
    EXPECT_EQ(s_iconMade, (std::vector<uint32_t>{1, 2, 3, 4}));
    // A picture that cannot be made is not kept, and asked for again.
    EXPECT_EQ(UiIconCacheGet(cache, 1000), nullptr);
    EXPECT_EQ(UiIconCacheGet(cache, 1000), nullptr);
    EXPECT_EQ(UiIconCacheGetCount(cache), 3u);
    EXPECT_EQ(s_iconMade.size(), 6u);
    UiIconCacheForget(cache, 1);
    EXPECT_EQ(UiIconTestKeys(cache), (std::vector<uint32_t>{3, 4}));
    UiIconCacheDestroy(cache);
    EXPECT_EQ(GrRecord::LiveTextures(), textures - 3);
}

TEST_F(UiIconTest, TheItemCacheKeepsFiftyFourIcons)
{
    UiIconEnv env = {};
    env.itemIconTexture = UiIconTestMake;
    UiIconSetEnv(env);
    for (uint32_t item = 1; item <= UI_ICON_ITEMS; ++item)
        HandleClose(UiIconGetItemTexture(item));
    // Item 1 shown again: the 55th distinct item evicts item 2.
    HandleClose(UiIconGetItemTexture(1));
    HGrTexture kept = UiIconGetItemTexture(55);
    const std::vector<uint32_t> keys = UiIconTestKeys(UiIconGetItemCache());
    ASSERT_EQ(keys.size(), UI_ICON_ITEMS);
    EXPECT_EQ(keys[0], 3u);
    EXPECT_EQ(keys[UI_ICON_ITEMS - 2], 1u);
    // The caller's duplicate outlives the cache's entry.
    UiIconForgetItem(55);
    EXPECT_EQ(GrRecord::GetTexture(kept)->fileName, u"icon55");
    HandleClose(kept);
    EXPECT_EQ(s_iconMade.size(), UI_ICON_ITEMS + 1);
}

TEST_F(UiIconTest, SkillsGetTheirFrameAndEliteSkillsTheEliteFrame)
{
    unsigned plain = 0, elite = 0;
    const TConstView<ConstSkill> skills = ConstSkillGetTable();
    for (unsigned id = 1; id < skills.count && (!plain || !elite); ++id)
        ((ConstSkillGet(id)->flags & SKILL_FLAG_ELITE) ? elite : plain) = id;
    ASSERT_TRUE(plain && elite);
    struct Case
    {
        unsigned skill;
        uint32_t flags;
        std::vector<unsigned> overlays;
    };
    const Case cases[] = {
        {0, 0, {UI_ICON_OVERLAY_EMPTY}},
        {plain, 0, {UI_ICON_OVERLAY_FRAME}},
        {elite, 0, {UI_ICON_OVERLAY_FRAME, UI_ICON_OVERLAY_ELITE}},
        {elite, UI_ICON_SPECIAL, {UI_ICON_OVERLAY_FRAME}},
        {plain,
         UI_ICON_MARK_A | UI_ICON_MARK_B,
         {UI_ICON_OVERLAY_FRAME, UI_ICON_OVERLAY_MARK_B, UI_ICON_OVERLAY_MARK_A}},
    };
    for (const Case& c : cases) {
        unsigned overlays[4];
        const unsigned count = UiIconSkillOverlays(c.skill, c.flags, overlays);
        EXPECT_EQ(std::vector<unsigned>(overlays, overlays + count), c.overlays) << c.skill;
    }
    // Composing draws the skill's icon file once through the skill cache.
    UiIconInitialize();
    HFrameImageList list = UiIconCreateImage(1);
    const unsigned slot = FrameImageListAllocIndex(list);
    UiIconComposeSkill(list, slot, plain, UI_ICON_DIMMED);
    UiIconComposeSkill(list, slot, plain, 0);
    EXPECT_EQ(UiIconCacheGetCount(UiIconGetSkillCache()), 1u);
    HandleClose(list);
}
