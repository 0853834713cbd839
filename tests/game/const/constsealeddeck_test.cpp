// Sealed decks: counts, reproducible builds, the membership test, map sets.
#include "game/const/constskill.h"
#include "game/const/programmer/constsealeddeck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Copies the finished deck into a vector, so that the tests can compare whole decks with == and
// look at either end. The order of the entries is kept, because several tests depend on which part
// of the deck comes first or last.
std::vector<uint32_t> Build(uint32_t seed, unsigned size, unsigned selector,
                            bool skipElites = false)
{
    TArray<uint32_t> deck;
    ConstSealedDeckBuild(&deck, seed, size, selector, skipElites);
    return std::vector<uint32_t>(deck.Ptr(), deck.Ptr() + deck.Count());
}

} // namespace

TEST(ConstSealedDeck, Counts)
{
    EXPECT_EQ(ConstSealedDeckSkillCount(20, 2), 19u);
    EXPECT_EQ(ConstSealedDeckEliteCount(20, 2), 4u);
    EXPECT_EQ(ConstSealedDeckSkillCount(12, 2), 9u);
    EXPECT_EQ(ConstSealedDeckEliteCount(12, 2), 3u);
    // Entry p - 1 belongs to profession p, since profession 0 is refused. The two counts need not
    // add up to the deck size: for size 20, profession 7 gets 17 + 3 = 20, but profession 2 gets
    // 19 + 4 = 23.
    const unsigned skills[10] = {17, 19, 16, 20, 20, 20, 17, 16, 17, 17};
    const unsigned elites[10] = {3, 4, 4, 5, 5, 5, 3, 4, 3, 3};
    for (unsigned p = 1; p <= 10; ++p) {
        EXPECT_EQ(ConstSealedDeckSkillCount(20, p), skills[p - 1]);
        EXPECT_EQ(ConstSealedDeckEliteCount(20, p), elites[p - 1]);
    }
}

TEST(ConstSealedDeck, PoolsHaveTheirLengthsAndSkills)
{
    // Row 0 is a filler so that the profession can be the index. The columns are poolCount,
    // countA, countB and eliteCount, in the order they are compared below.
    const unsigned lengths[11][4] = {{},
                                     {102, 0, 0, 36},
                                     {102, 0, 0, 35},
                                     {104, 0, 0, 35},
                                     {100, 5, 0, 34},
                                     {101, 0, 0, 32},
                                     {107, 0, 0, 35},
                                     {69, 9, 5, 24},
                                     {65, 19, 0, 25},
                                     {68, 0, 0, 15},
                                     {67, 0, 0, 15}};
    for (unsigned p = 1; p <= 10; ++p) {
        const ConstSealedPools* pools = ConstSealedGetPools(p);
        EXPECT_EQ(pools->poolCount, lengths[p][0]);
        EXPECT_EQ(pools->countA, lengths[p][1]);
        EXPECT_EQ(pools->countB, lengths[p][2]);
        EXPECT_EQ(pools->eliteCount, lengths[p][3]);
        for (unsigned i = 0; i < pools->eliteCount; ++i) {
            EXPECT_TRUE(ConstSkillGet(pools->elite[i])->flags & SKILL_FLAG_ELITE);
            EXPECT_EQ(ConstSkillGet(pools->elite[i])->profession, p);
        }
        for (unsigned i = 0; i < pools->poolCount; ++i)
            EXPECT_EQ(ConstSkillGet(pools->pool[i])->profession, p);
    }
    EXPECT_EQ(ConstSealedGetPools(2)->fixed[1], 3068u);
    // A fixed slot may be unused. It then holds CONST_SKILL_NONE, which must not end up in a deck;
    // DrawFromSmallLists shows that such a slot is skipped.
    EXPECT_EQ(ConstSealedGetPools(8)->fixed[0], CONST_SKILL_NONE);
}

TEST(ConstSealedDeck, BuildsAreReproducibleAndIndependentOfTheSelector)
{
    const std::vector<uint32_t> all = Build(12345, 20, SEALED_DECK_ALL);
    EXPECT_EQ(Build(12345, 20, SEALED_DECK_ALL), all);
    EXPECT_NE(Build(12346, 20, SEALED_DECK_ALL), all);
    // Every profession's skills and elites and the two common skills, all
    // different.
    unsigned total = 2;
    for (unsigned p = 1; p <= 10; ++p)
        total += ConstSealedDeckSkillCount(20, p) + ConstSealedDeckEliteCount(20, p);
    // For size 20 the skills add up to 179 and the elites to 39, which with the two common skills
    // makes 220 entries.
    ASSERT_EQ(all.size(), total);
    // A set drops repeats, so equal sizes mean that no skill occurs twice, not even across two
    // professions.
    EXPECT_EQ(std::set<uint32_t>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(all[all.size() - 2], 0u);
    EXPECT_EQ(all.back(), 2u);
    // Profession 7 comes first in deck order: its part is the first 20.
    const std::vector<uint32_t> seven = Build(12345, 20, 7);
    ASSERT_EQ(seven.size(), 20u);
    // The part built for one profession alone must equal its part of the full deck. That holds
    // only if the draws of a profession do not depend on which others are built along with it.
    EXPECT_TRUE(std::equal(seven.begin(), seven.end(), all.begin()));
    EXPECT_EQ(seven[0], 814u); // its fixed skill
    // Profession 9 comes last.
    const std::vector<uint32_t> nine = Build(12345, 20, 9);
    // The two common skills close the full deck, so the 17 + 3 = 20 entries of profession 9 start
    // 22 before its end.
    EXPECT_TRUE(std::equal(nine.begin(), nine.end(), all.end() - 2 - 20));

    // Selector 0 gives just the common skills, while seed 0 gives an empty deck whatever the
    // selector asks for.
    EXPECT_EQ(Build(12345, 20, 0), (std::vector<uint32_t>{0, 2}));
    EXPECT_TRUE(Build(0, 20, SEALED_DECK_ALL).empty());
    // The same part as above without its 3 elites: 20 - 3 = 17.
    EXPECT_EQ(Build(12345, 20, 7, true).size(), 17u);
    EXPECT_EQ(Build(12345, 12, 2).size(), 12u);
    // A deck too small for the fixed skills keeps them and draws nothing more.
    EXPECT_EQ(Build(12345, 1, 2, true), (std::vector<uint32_t>{446, 3068}));
}

TEST(ConstSealedDeck, MembershipReplaysTheDraws)
{
    // The membership test gets the seed and the profession but no deck, so it has to come to the
    // same draws as the builder. It takes no deck size either; its answers are compared here with
    // decks of size 20.
    for (uint32_t seed : {1u, 99u, 0xDEADBEEFu}) {
        for (unsigned p = 1; p <= 10; ++p) {
            const std::vector<uint32_t> deck = Build(seed, 20, p);
            const std::set<uint32_t> inDeck(deck.begin(), deck.end());
            for (uint32_t skill : deck) {
                const bool elite = ConstSkillGet(skill)->flags & SKILL_FLAG_ELITE;
                EXPECT_TRUE(ConstSealedDeckHasSkill(skill, seed, p, elite)) << skill;
            }
            const ConstSealedPools* pools = ConstSealedGetPools(p);
            for (unsigned i = 0; i < pools->poolCount; ++i) {
                // Only the pool skills left out of the deck are asked for, as the loop above has
                // already covered those in it.
                if (!inDeck.count(pools->pool[i])) {
                    EXPECT_FALSE(ConstSealedDeckHasSkill(pools->pool[i], seed, p, false));
                }
            }
            // For elites one comparison covers both answers: yes for those drawn, no for the rest
            // of the list.
            for (unsigned i = 0; i < pools->eliteCount; ++i)
                EXPECT_EQ(ConstSealedDeckHasSkill(pools->elite[i], seed, p, true),
                          inDeck.count(pools->elite[i]) == 1);
        }
    }
    // With seed 0 the answer is yes, although Build returns an empty deck for that seed.
    EXPECT_TRUE(ConstSealedDeckHasSkill(1234, 0, 3, false));
    EXPECT_TRUE(ConstSealedDeckHasSkill(2, 5, 0, false));
    EXPECT_FALSE(ConstSealedDeckHasSkill(3, 5, 0, false));
    // Profession 11 is answered with no here, whereas the count functions stop the process on it.
    EXPECT_FALSE(ConstSealedDeckHasSkill(1, 5, 11, false));
}

TEST(ConstSealedDeck, DrawFromSmallLists)
{
    const uint32_t pool[4] = {10, 11, 12, 13};
    const uint32_t listA[3] = {20, 21, 22};
    TArray<uint32_t> deck;
    // The last two arguments are the seed, 7, and the number wanted, 3. The pick from list A
    // counts towards those 3, which leaves two draws.
    ConstSealedDeckDraw(&deck, pool, 4, listA, 3, nullptr, 0, 7, 3);
    ASSERT_EQ(deck.Count(), 3u); // one pick of list A and two draws
    EXPECT_TRUE(deck[0] >= 20 && deck[0] <= 22);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(ConstSealedDeckWouldDraw(deck[i], pool, 4, listA, 3, nullptr, 0, 7, 3));
    unsigned notDrawn = 0;
    for (uint32_t skill : {10u, 11u, 12u, 13u, 20u, 21u, 22u, 99u}) {
        const bool drawn = std::find(deck.Ptr(), deck.Term(), skill) != deck.Term();
        EXPECT_EQ(ConstSealedDeckWouldDraw(skill, pool, 4, listA, 3, nullptr, 0, 7, 3), drawn);
        notDrawn += !drawn;
    }
    // Eight skills were asked about, the seven candidates and 99, which is in neither list. Three
    // were drawn, so 8 - 3 = 5 remain.
    EXPECT_EQ(notDrawn, 5u);
    // More wanted than there are candidates: everything, once.
    deck.Truncate(0);
    ConstSealedDeckDraw(&deck, pool, 4, nullptr, 0, nullptr, 0, 7, 10);
    EXPECT_EQ(deck.Count(), 4u);
    const uint32_t fixed[3] = {5, CONST_SKILL_NONE, 6};
    // Slots 0 and 2 are appended and the empty slot 1 is passed over, so 2 is returned and 6 ends
    // up on top.
    EXPECT_EQ(ConstSealedDeckAddFixed(&deck, 3, fixed), 2u);
    EXPECT_EQ(deck.Top(), 6u);
}

TEST(ConstSealedDeck, MapSets)
{
    // The pairs 822/823 and 836/837 lie on both sides of an edge of set A, so a bound that is off
    // by one shows up here.
    EXPECT_TRUE(ConstSealedIsMapSetA(830));
    EXPECT_TRUE(ConstSealedIsMapSetA(796));
    EXPECT_TRUE(ConstSealedIsMapSetA(823));
    EXPECT_TRUE(ConstSealedIsMapSetA(836));
    EXPECT_FALSE(ConstSealedIsMapSetA(822));
    EXPECT_FALSE(ConstSealedIsMapSetA(837));
    EXPECT_TRUE(ConstSealedIsMapSetB(723));
    EXPECT_FALSE(ConstSealedIsMapSetB(726));
    EXPECT_FALSE(ConstSealedIsMapSetB(720));
}

TEST(ConstSealedDeckDeathTest, Professions)
{
    // Together the two checks limit a profession to 1 to 10.
    EXPECT_DEATH(ConstSealedDeckSkillCount(20, 0), "profession != CHAR_PROFESSION_NONE");
    EXPECT_DEATH(ConstSealedDeckEliteCount(20, 11), "profession < CHAR_PROFESSIONS");
}
