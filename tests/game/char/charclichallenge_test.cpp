// The quest log played from the realm's scripts into the character client.
#include "game/char/charclichallenge.h"
#include "game/char/charclitext.h"
#include "game/char/cli/charclichallengeint.h"
#include "tests/game/char/charcliplay.h"

#include <cmath>

namespace {

class CharCliChallenge : public CCharCliPlayTest
{
  protected:
    CharCliChallenge() : CCharCliPlayTest(CharCliChallengeReset) {}
};

std::vector<uint32_t> CharclichallengeTestIds()
{
    std::vector<uint32_t> ids;
    unsigned iter = 0;
    for (uint32_t id; (id = CharCliChallengeEnum(&iter)) != uint32_t(-1);)
        ids.push_back(id);
    return ids;
}

} // namespace

// A challenge added again keeps its flags but takes the new names and
// location and becomes the selection; descriptions and locations set their
// flags; a finished challenge leaves the log and its bit is set; removals of
// ids the log lacks are announced all the same.
TEST_F(CharCliChallenge, TheLogFollowsItsMessages)
{
    CharCliPlayFile("char-challenge-log.txt");
    EXPECT_EQ(CharclichallengeTestIds(), (std::vector<uint32_t>{7, 9}));

    CharCliChallengeInfo info;
    CharCliChallengeGetInfo(7, &info);
    EXPECT_EQ(std::u16string(info.name), u"Seven2");
    EXPECT_EQ(info.flags, CHAR_CHALLENGE_FLAG_DESC_FILLED);
    CharCliChallengeDesc desc;
    ASSERT_TRUE(CharCliChallengeGetDesc(7, &desc));
    EXPECT_EQ(std::u16string(desc.desc), u"Desc");
    EXPECT_EQ(std::u16string(desc.thirdName), u"Third2");
    EXPECT_EQ(desc.value, 6u);

    uint32_t selected = 0, map = 0;
    CharCliChallengeLocation at;
    ASSERT_TRUE(CharCliChallengeGetSelected(&selected, &at, &map));
    EXPECT_EQ(selected, 7u);
    EXPECT_EQ(at.x, 11.0f);
    EXPECT_EQ(at.plane, 2u);
    EXPECT_EQ(map, 101u);

    CharCliChallengeGetInfo(9, &info);
    EXPECT_EQ(info.flags, CHAR_CHALLENGE_FLAG_LOCATION_FILLED);
    EXPECT_FALSE(CharCliChallengeGetDesc(9, &desc));
    EXPECT_EQ(CharCliPlayUiOf(0x1000014a).size(), 1u); // 0x53 without descriptions
    EXPECT_TRUE(CharCliPlayUiOf(0x1000014c).empty());  // 0x50 of an unselected one

    const std::vector<CCharCliPlayUi> removed = CharCliPlayUiOf(0x1000014d);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].As<uint32_t>(), 12u);
    EXPECT_EQ(removed[1].As<uint32_t>(), 40u);
    EXPECT_EQ(CharCliGetChallengeDoneBits(), (std::vector<uint32_t>{1, 2}));

    // 0x4d's completion: a simple reward unless its three numbers are 0.
    const std::vector<CCharCliPlayUi> offers = CharCliPlayUiOf(0x10000150);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].As<CharCliCompletionUi>().rewardCount, 0u);
    ASSERT_EQ(offers[1].As<CharCliCompletionUi>().rewardCount, 1u);
}

// Removing the selected challenge leaves no selection; selecting one
// without location announces nothing; selecting none announces it.
TEST_F(CharCliChallenge, SelectionFollowsRemovalAndRequests)
{
    CharCliPlay("send 0x48 3 1.0 2.0 0 4 0 \"A\" \"\" \"\" 0\n"
                "send 0x4f 0 5 \"B\" \"\" \"\" 0\n"
                "send 0x51 3\n");
    uint32_t id = 1, map = 0;
    CharCliChallengeLocation at = {};
    EXPECT_FALSE(CharCliChallengeGetSelected(&id, &at, &map));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(std::isinf(at.x) && std::isinf(at.y));
    EXPECT_EQ(map, CHAR_CHALLENGE_NO_MAP);

    CharCliPlayUi().clear();
    CharCliChallengeSelect(5);
    EXPECT_TRUE(CharCliPlayUi().empty());
    EXPECT_TRUE(CharCliChallengeGetSelected(&id, nullptr, nullptr));
    EXPECT_EQ(id, 5u);
    CharCliChallengeSelectNone();
    EXPECT_EQ(CharCliPlayUiOf(0x1000014b).size(), 1u);
    EXPECT_FALSE(CharCliChallengeGetSelected(nullptr, nullptr, nullptr));
}

// Bad values are dropped: the log keeps only the last, good challenge.
TEST_F(CharCliChallenge, BadValuesAreDropped)
{
    CharCliPlayFile("char-challenge-bad.txt");
    EXPECT_EQ(CharclichallengeTestIds(), std::vector<uint32_t>{13});
    EXPECT_TRUE(CharCliGetChallengeDoneBits().empty());
}
