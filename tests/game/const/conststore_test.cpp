// Store entries and the order of the store categories.
#include "game/const/conststore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects the entry ids of one category in display order. Both ends are inclusive, and a slot
// holds a pointer to an entry, hence the double step. Do not use it on the closing record: with
// first and last both null the loop would still run once and read through null.
std::vector<uint32_t> Category(unsigned category)
{
    const ConstStoreCategory* record = ConstStoreGetCategory(category);
    std::vector<uint32_t> ids;
    for (auto slot = record->first; slot <= record->last; ++slot)
        ids.push_back((*slot)->entryId);
    return ids;
}

} // namespace

TEST(ConstStore, CategoriesComeInTheirFixedOrder)
{
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    EXPECT_EQ(Category(0), (std::vector<uint32_t>{33, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                  12, 13, 14, 15, 16, 17, 18, 43, 65, 64, 66, 36,
                                                  0,  48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35}));
    // This list comes to 15 + 12 + 5 + 32 = 64 ids, which with the 36 of category 0 makes the 100
    // store entries.
    std::vector<uint32_t> second = {29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23};
    for (uint32_t id = 51; id <= 62; ++id)
        second.push_back(id);
    for (uint32_t id : {22, 42, 20, 19, 50})
        second.push_back(id);
    for (uint32_t id = 68; id <= 99; ++id)
        second.push_back(id);
    EXPECT_EQ(Category(1), second);
    // Steps on from the last real record, because asking for category 2 directly stops the
    // process.
    EXPECT_EQ(ConstStoreGetCategory(2 - 1)[1].first, nullptr); // the closing record
    for (unsigned i = 0; i < STORE_ENTRIES; ++i)
        EXPECT_EQ(ConstStoreGet(i)->entryId, i);
}

TEST(ConstStore, CategoriesOfASmallTable)
{
    ConstStoreEntry rows[5] = {};
    const uint8_t categories[5] = {2, 0, 2, 1, 0};
    for (unsigned i = 0; i < 5; ++i) {
        rows[i].entryId = i;
        rows[i].category = categories[i];
    }
    const ConstStoreEntry* slots[5];
    ConstStoreCategory records[6];
    // Rows 1 and 4 belong to category 0, row 3 to category 1, rows 0 and 2 to category 2. The
    // closing record is not counted.
    ASSERT_EQ(ConstStoreBuildCategories(rows, 5, slots, records), 3u);
    for (unsigned c = 0; c < 3; ++c) {
        for (auto slot = records[c].first; slot <= records[c].last; ++slot)
            EXPECT_EQ((*slot)->category, c);
    }
    EXPECT_EQ(records[3].first, nullptr);
    EXPECT_EQ(records[3].last, nullptr);
    ConstStoreEntry one = {};
    EXPECT_EQ(ConstStoreBuildCategories(&one, 1, slots, records), 1u);
    // Equal ends mean one entry, not none.
    EXPECT_EQ(records[0].first, records[0].last);
}

TEST(ConstStore, MapType)
{
    EXPECT_EQ(ConstStoreMapType(1, 3), 1u);
    EXPECT_EQ(ConstStoreMapType(2, 2), 3u);
    EXPECT_EQ(ConstStoreMapType(2, 3), 5u);
    EXPECT_EQ(ConstStoreMapType(2, 4), 4u);
    EXPECT_EQ(ConstStoreMapType(2, 5), 6u);
    EXPECT_EQ(ConstStoreMapType(2, 9), 2u);
}

TEST(ConstStoreDeathTest, OutOfRange)
{
    EXPECT_DEATH(ConstStoreGetCategory(2), "category < s_categories");
    EXPECT_DEATH(ConstStoreGet(100), "index < arrsize\\(s_store\\)");
}
