// Float rectangles and the pair array's resize.
#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"

#include <gtest/gtest.h>

#include <string>

TEST(MathRect, EmptinessAndUnion)
{
    EXPECT_TRUE(MathRectIsEmpty({1, 0, 1, 5})); // left = right
    EXPECT_TRUE(MathRectIsEmpty({0, 4, 2, 3})); // top below bottom
    EXPECT_FALSE(MathRectIsEmpty({0, 0, 1, 1}));
    CMathRect a = {0, 1, 2, 3};
    const CMathRect b = {-1, 2, 1, 5};
    EXPECT_EQ(MathRectUnion(&a, a, b), &a);
    EXPECT_EQ(a.left, -1);
    EXPECT_EQ(a.top, 1);
    EXPECT_EQ(a.right, 2);
    EXPECT_EQ(a.bottom, 5);
}

namespace {

char16_t* RtlrectText(const char16_t* text)
{
    return StrDup(text);
}

std::u16string At(const TArray<ArrayPair>& pairs, unsigned i)
{
    return static_cast<const char16_t*>(pairs[i].block);
}

} // namespace

TEST(ArrayPairs, ResizeFreesDroppedAndCopiesMovedBlocks)
{
    TArray<ArrayPair> pairs;
    ArrayResizePairs(&pairs, 4, 4);
    const char16_t* texts[] = {u"zero", nullptr, u"two", u"three"};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(pairs[i].block, nullptr);
        pairs[i].value = i * 10;
        pairs[i].block = texts[i] ? RtlrectText(texts[i]) : nullptr;
    }
    // Smaller count, same capacity: only the dropped element's block goes
    // (the allocator's leak check and ASan see any other).
    void* kept = pairs[2].block;
    ArrayResizePairs(&pairs, 4, 3);
    EXPECT_EQ(pairs.Count(), 3u);
    EXPECT_EQ(pairs[2].block, kept);

    // A much larger capacity moves the storage: separate, equal copies.
    ArrayPair* before = pairs.Ptr();
    ArrayResizePairs(&pairs, 4096, 5);
    if (pairs.Ptr() != before) {
        EXPECT_NE(pairs[2].block, kept);
    }
    EXPECT_EQ(pairs.Capacity(), 4096u);
    EXPECT_EQ(pairs.Count(), 5u);
    EXPECT_EQ(At(pairs, 0), u"zero");
    EXPECT_EQ(pairs[1].block, nullptr);
    EXPECT_EQ(At(pairs, 2), u"two");
    EXPECT_EQ(pairs[2].value, 20u);
    EXPECT_EQ(pairs[3].block, nullptr);
    EXPECT_EQ(pairs[4].block, nullptr);

    ArrayResizePairs(&pairs, 0, 0);
    EXPECT_EQ(pairs.Ptr(), nullptr);
}
