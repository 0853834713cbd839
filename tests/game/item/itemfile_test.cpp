// Book entries and market lists: indexes from the server bounded, texts cut
// to their size, lists published, trimmed and cleared with their UI
// messages.
#include "game/item/itemfile.h"
#include "tests/game/item/itemtest.h"

#include "base/rtl/rtltime.h"

namespace {

class ItemFileTest : public ItemTest
{
  protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // Market entries are stamped with the context's clock.
        TimeSetContextTime(TIME_EPOCH_2001 + 5000 * TIME_UNITS_PER_SECOND, 0);
    }
    void TearDown() override
    {
        ItemCliBooksDestroy();
        ItemCliMarketClear();
        ItemCliFileTableReset();
        ItemTest::TearDown();
    }
};

TEST_F(ItemFileTest, BookEntries)
{
    const char16_t* sent[4] = {u"a", u"0123456789", nullptr, u""};
    EXPECT_TRUE(ItemCliSetBookEntry(2, 5, sent));
    EXPECT_FALSE(ItemCliSetBookEntry(ITEM_BOOK_ROWS, 0, sent));
    EXPECT_FALSE(ItemCliSetBookEntry(0x7FFFFFFF, 0, sent));
    EXPECT_FALSE(ItemCliSetBookEntry(0, 0xFFFFFFFF, sent));
    const char16_t* texts[4];
    ASSERT_TRUE(ItemCliBookGetEntry(2, 5, texts));
    EXPECT_EQ(std::u16string(texts[0]), u"a");
    EXPECT_EQ(std::u16string(texts[1]), u"0123456");
    EXPECT_EQ(std::u16string(texts[2]), u"");
    EXPECT_FALSE(ItemCliBookGetEntry(2, 4, texts)); // made by the growth, never sent
    EXPECT_EQ(texts[0], nullptr);
    EXPECT_FALSE(ItemCliBookGetEntry(3, 0, texts));

    // An item's book is its modifier 647; without one, row 33, which never
    // exists.
    Define(1, 43, 0, {(647u << 20) | 2u});
    Define(2, 43);
    EXPECT_TRUE(ItemCliGetBookEntry(1, 5, texts));
    EXPECT_FALSE(ItemCliGetBookEntry(2, 5, texts));
    EXPECT_FALSE(ItemCliGetBookEntry(0xFFFFFFF0, 5, texts));
}

TEST_F(ItemFileTest, MarketLists)
{
    const ItemCliMarketEntry* entries = nullptr;
    uint32_t count = 0, value = 0;
    // An empty publish makes an empty list and still tells the UI.
    EXPECT_TRUE(ItemCliMarketPublish(0, 9));
    ASSERT_TRUE(ItemCliMarketGetList(0, &entries, &count, &value));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(value, 9u);

    ItemCliMarketAdd(10, 1, 2, 100);
    ItemCliMarketAdd(11, 3, 4, 0);
    ItemCliMarketAdd(12, 5, 6, 0);
    EXPECT_FALSE(ItemCliMarketPublish(ITEM_MARKET_LISTS, 1)); // refused, entries kept
    EXPECT_TRUE(ItemCliMarketPublish(5, 1));
    ASSERT_TRUE(ItemCliMarketGetList(5, &entries, &count, &value));
    ASSERT_EQ(count, 3u);
    if (TimeGetSeconds() >= 100) {
        EXPECT_EQ(entries[0].time, TimeGetSeconds() - 100);
    }
    // Dropping an item moves the last entry into its place.
    ItemCliMarketDropItem(10);
    ASSERT_TRUE(ItemCliMarketGetList(5, &entries, &count, &value));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(entries[0].itemId, 12u);
    EXPECT_EQ(entries[1].itemId, 11u);
    ItemCliMarketDropItem(99); // in no list: nothing is told
    ItemCliMarketClear();
    EXPECT_FALSE(ItemCliMarketGetList(5, &entries, &count, &value));

    std::vector<uint32_t> lists;
    for (const ItemTestUi& ui : Ui(ITEM_UI_MSG_MARKET_LIST))
        lists.push_back(ui.values.at(0));
    EXPECT_EQ(lists, (std::vector<uint32_t>{0, 5, 5, 0, 5}));
}

TEST_F(ItemFileTest, FileTableKnowsItsFiles)
{
    const uint32_t files[] = {0x500, 0x501};
    ItemCliFileTableAdd(1, 2, files);
    EXPECT_FALSE(ItemCliFileIsReady(0x500));
    ItemCliFileTableReset();
    EXPECT_FALSE(ItemCliFileIsReady(0x500));
    EXPECT_TRUE(Ui(ITEM_UI_MSG_FILE_READY).empty()); // not watching
}

} // namespace
