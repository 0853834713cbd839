// The skill list context: default states, toggles, stored states per user
// and the attribute groups that follow the ranks.
#include "game/ui/controls/uictlskillctx.h"

#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictlskilltest.h"

#include <vector>

namespace {

std::vector<SkillListGroupOpenRec> s_ctxBroadcasts;

int32_t CtxListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == UI_MSG_SKILL_LIST_GROUP_OPEN) {
        s_ctxBroadcasts.push_back(*static_cast<const SkillListGroupOpenRec*>(msg));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class UiCtlSkillCtxTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        SkillTest::Install();
        SkillTest::W().controlled = 7;
        SkillTest::W().heroes[20] = 0;
        SkillTest::W().heroes[21] = 38; // no hero
        s_ctxBroadcasts.clear();
        FrameRegisterMessage(Make(0, CtxListenerProc, 0, 0, 0, 10, 10), UI_MSG_SKILL_LIST_GROUP_OPEN);
    }
    void TearDown() override
    {
        SkillListContextClear();
        SkillTest::Reset();
        CtlFixture::TearDown();
    }
    SkillListContext& Ctx() { return SkillListContext::Get(); }
};

} // namespace

TEST_F(UiCtlSkillCtxTest, DefaultsTogglesAndQuietDefaultSets)
{
    // Attribute groups of pref type 1 grouped by attribute start closed.
    EXPECT_FALSE(Ctx().IsGroupOpen(7, 1, 0, 50));
    EXPECT_TRUE(Ctx().IsGroupOpen(7, 1, 0, 51));
    EXPECT_TRUE(Ctx().IsGroupOpen(7, 2, 0, 50));
    EXPECT_TRUE(Ctx().IsGroupOpen(0, 1, 0, 50)); // no agent
    EXPECT_TRUE(Ctx().IsGroupOpen(7, 5, 0, 50)); // no kind
    // Setting the default makes no entry and tells nobody.
    Ctx().SetGroupOpen(0, 1, 0, 50, false, 7);
    EXPECT_EQ(Ctx().GetEntryCount(0), 0u);
    EXPECT_TRUE(s_ctxBroadcasts.empty());
    // Two toggles: two broadcasts, an entry equal to the default.
    Ctx().ToggleGroup(7, 1, 0, 50);
    EXPECT_TRUE(Ctx().IsGroupOpen(7, 1, 0, 50));
    Ctx().ToggleGroup(7, 1, 0, 50);
    ASSERT_EQ(s_ctxBroadcasts.size(), 2u);
    EXPECT_EQ(s_ctxBroadcasts[0].open, 1u);
    EXPECT_EQ(s_ctxBroadcasts[1].open, 0u);
    EXPECT_EQ(s_ctxBroadcasts[1].groupValue, 50u);
    EXPECT_EQ(Ctx().GetEntryCount(0), 1u);
    EXPECT_FALSE(Ctx().IsGroupOpen(7, 1, 0, 50));
    // Users are kept apart: the hero's state is its own.
    Ctx().ToggleGroup(20, 2, 3, 1);
    EXPECT_FALSE(Ctx().IsGroupOpen(20, 2, 3, 1));
    EXPECT_TRUE(Ctx().IsGroupOpen(7, 2, 3, 1));
    EXPECT_EQ(Ctx().GetEntryCount(1), 1u);
    SkillListContextClear();
    EXPECT_EQ(Ctx().GetEntryCount(1), 0u);
    EXPECT_TRUE(Ctx().IsGroupOpen(20, 2, 3, 1));
}

TEST_F(UiCtlSkillCtxTest, AttributeGroupsFollowTheRanks)
{
    auto& ranks = SkillTest::W().ranks;
    ranks[uint64_t(7) << 32 | 40] = 2;
    SkillListContextRefresh();
    ASSERT_EQ(s_ctxBroadcasts.size(), 1u);
    EXPECT_EQ(s_ctxBroadcasts[0].groupValue, 40u);
    EXPECT_TRUE(Ctx().IsGroupOpen(7, 1, 0, 40));
    EXPECT_EQ(Ctx().GetAttributeWordCount(0), 2u);
    // 2 to 3: nothing changes.
    ranks[uint64_t(7) << 32 | 40] = 3;
    SkillListContextAttributeChanged(7, 40);
    EXPECT_EQ(s_ctxBroadcasts.size(), 1u);
    // 3 to 0: the group closes and the trailing word goes.
    ranks[uint64_t(7) << 32 | 40] = 0;
    SkillListContextAttributeChanged(7, 40);
    ASSERT_EQ(s_ctxBroadcasts.size(), 2u);
    EXPECT_EQ(s_ctxBroadcasts[1].open, 0u);
    EXPECT_FALSE(Ctx().IsGroupOpen(7, 1, 0, 40));
    EXPECT_EQ(Ctx().GetAttributeWordCount(0), 0u);
    // Agents that are neither the character nor a hero are ignored.
    ranks[uint64_t(21) << 32 | 3] = 1;
    ranks[uint64_t(99) << 32 | 3] = 1;
    SkillListContextAttributeChanged(21, 3);
    SkillListContextAttributeChanged(99, 3);
    EXPECT_EQ(s_ctxBroadcasts.size(), 2u);
    // A hero's rank reaches its own user; the player's record refreshes it.
    ranks[uint64_t(20) << 32 | 5] = 1;
    SkillTest::W().playerId = 3;
    const uint32_t ids[2] = {20, 3};
    struct
    {
        uint32_t word0;
        const uint32_t* ids;
    } rec{0, ids};
    SkillListContextRefreshAgent(&rec);
    EXPECT_TRUE(Ctx().IsGroupOpen(20, 1, 0, 5));
    EXPECT_FALSE(Ctx().IsGroupOpen(7, 1, 0, 5));
}
