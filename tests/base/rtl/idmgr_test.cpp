/*
 * Checks that object pointers get small ids counted from 1, and that released ids are handed out
 * again, newest first, before new ones are made.
 */
#include "base/rtl/idmgr.h"

#include <gtest/gtest.h>

namespace {

TEST(IdManager, IdsStartAtOneAndReleasedIdsComeBackFirst)
{
    TIdManager<int> ids;
    int a = 1, b = 2, c = 3, d = 4;
    EXPECT_EQ(ids.Add(&a), 1u);
    EXPECT_EQ(ids.Add(&b), 2u);
    EXPECT_EQ(ids.Add(&c), 3u);
    // Id 0 stands for no object: Get accepts it and returns null, but Validate says false and
    // Release stops.
    EXPECT_EQ(ids.Get(0), nullptr);
    EXPECT_EQ(ids.Get(2), &b);
    ids.Release(2);
    EXPECT_FALSE(ids.Validate(2));
    EXPECT_TRUE(ids.Validate(3));
    EXPECT_FALSE(ids.Validate(0));
    EXPECT_FALSE(ids.Validate(4));
    EXPECT_EQ(ids.Add(&d), 2u);
    EXPECT_EQ(ids.Get(2), &d);

    // Batch release: most recently released is handed out first.
    ids.Release(1);
    ids.Release(3);
    // After releasing 1 and then 3, the ids come back as 3, 1, and only then the new 4.
    EXPECT_EQ(ids.Add(&a), 3u);
    EXPECT_EQ(ids.Add(&a), 1u);
    EXPECT_EQ(ids.Add(&a), 4u);

    TIdManagerLocked<int> locked;
    EXPECT_EQ(locked.Add(&a), 1u);
    EXPECT_EQ(locked.Get(1), &a);
    locked.Release(1);
    EXPECT_FALSE(locked.Validate(1));
}

TEST(IdManagerDeathTest, Misuse)
{
    TIdManager<int> ids;
    int a = 1;
    ids.Add(&a);
    EXPECT_EXIT(ids.Add(nullptr), testing::ExitedWithCode(1), "object");
    EXPECT_EXIT(ids.Get(5), testing::ExitedWithCode(1), "index < m_refArray.Count\\(\\)");
    ids.Release(1);
    // The index is in range here, so it is the emptied entry that stops the call.
    EXPECT_EXIT(ids.Get(1), testing::ExitedWithCode(1), "!index \\|\\| m_refArray\\[index\\]");
    EXPECT_EXIT(ids.Release(1), testing::ExitedWithCode(1), "m_refArray\\[index\\]");
    EXPECT_EXIT(ids.Release(0), testing::ExitedWithCode(1), "m_refArray\\[index\\]");
}

} // namespace
